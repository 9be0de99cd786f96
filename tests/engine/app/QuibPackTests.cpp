// Dialogue as the game ships it: compiled by quibc, packed by puxpack, loaded by the runner through
// the pack loader's compiled road; without packs the loose source goes through the compiler.
#include "PackTestSupport.h"

#include "quib/Quib.h"
#include "quib/QuibCommand.h"

#include <cstdlib>
#include <filesystem>

namespace {

const char* const Intro = "=== start ===\nbob: \"From the pack\"\n-> exit\n";

// Builds the tool's path from the directory of the running test binary, read through
// /proc/self/exe, so quibc and puxpack must sit beside it; std::filesystem::canonical throws if
// that link cannot be resolved.
std::string tool(const char* name) {
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

// Returns the raw status from std::system, which is 0 only when the shell ran and the command
// exited with status 0.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Only the dialogue name changes between calls; the two other strings stay fixed. On failure the
// result is nullptr and *error is set, as the second test checks.
Quib* loadDialogue(const char* name, PuxObject** error) {
    return Quib::load(PuxNew<PuxString>("bob"), PuxNew<PuxString>("amy"), PuxNew<PuxString>(name), error);
}

TEST_F(PackTest, DialogueCompiledByQuibcLoadsFromAPackBuiltByPuxpack) {
    folder.write("source/intro.quib", Intro);
    std::filesystem::create_directories(folder / "tree");
    // The paths are put in single quotes so that a temporary folder whose name has spaces still
    // reaches the tool as one argument.
    ASSERT_EQ(run(tool("quibc") + " compile '" + (folder / "source/intro.quib") + "' -o '" +
                  (folder / "tree/intro.quib") + "'"),
              0);
    // The pack is built from the tree folder, which holds only the compiled intro.quib and never
    // the source.
    ASSERT_EQ(run(tool("puxpack") + " build '" + (folder / "tree") + "' -o '" +
                  (folder / "Gloamrun.puxpack1") + "' > /dev/null"),
              0);
    // Opening the pack must switch the file services to pack mode, so the load below takes the
    // compiled road instead of compiling source.
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    ASSERT_TRUE(PuxUsingPackFiles());

    PuxObject* error = nullptr;
    Quib* runner = loadDialogue("intro", &error);
    ASSERT_NE(runner, nullptr) << (error != nullptr ? PuxErrorMessage(error) : "no error object");
    EXPECT_EQ(runner->commands->count(), 3);
    EXPECT_TRUE(runner->hasLabel(PuxNew<PuxString>("start")));
    PuxRelease(runner);
}

TEST_F(PackTest, WithoutPacksTheLooseSourceIsCompiledAndAMissingDialogueIsNamed) {
    // No pack is opened here, so the loose source at the top of the folder is found and compiled.
    folder.write("intro.quib", Intro);
    PuxObject* error = nullptr;
    Quib* runner = loadDialogue("intro", &error);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->commands->count(), 3);
    PuxRelease(runner);

    // The name is given without an extension; the expected message shows that the loader adds
    // .quib.
    EXPECT_EQ(loadDialogue("missing", &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(PuxErrorMessage(error), "File 'missing.quib' not found.");
}

} // namespace
