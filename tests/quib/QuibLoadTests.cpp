// Loading a dialogue: compiled data from packs, loose source through the preprocessor and the
// compiler (also past the preprocessor's default scratch size), and missing or broken files.
#include "QuibRunnerTest.h"

namespace {

using QuibLoadTest = QuibRunnerTest;

const char* const Intro = "=== start ===\nbob: \"From the pack\"\n-> exit\n";

// The compiled data is stored under the full file name; with packs on, load("intro") adds ".quib",
// reads the bytes as compiled commands and gets back the three commands.
TEST_F(QuibLoadTest, PackedDialogueLoadsThroughTheCompiledRoad) {
    PuxArray<QuibCommand*>* commands = compile(Intro, "intro.quib");
    PuxData* data = QuibCompiler::writeCompiled(commands, 5);
    loader.files["intro.quib"] = std::string(reinterpret_cast<char*>(data->bytes), data->length);
    loader.packs = true;
    Quib* runner = load("intro");
    ASSERT_NE(runner, nullptr);
    EXPECT_STREQ(runner->name->cString(), "intro.quib");
    EXPECT_EQ(runner->commands->count(), 3);
    // A null label sends the runner to "start", as the label tests show.
    runner->gotoLabel(nullptr);
    runner->run(false);
    EXPECT_EQ(takeCalls(), "say bob From the pack|");
    EXPECT_TRUE(runner->done);

    // Source text in a pack is not compiled data.
    loader.files["intro.quib"] = Intro;
    // With packs on, source text is not compiled, and the failure is reported as the file not
    // being found.
    EXPECT_EQ(load("intro"), nullptr);
    EXPECT_STREQ(PuxErrorMessage(loadError), "File 'intro.quib' not found.");
}

TEST_F(QuibLoadTest, LooseDialogueLoadsThroughTheCompiler) {
    // The "//" comment and the extra spaces after "bob:" do not stop the loose source from
    // compiling; the actors are the ones passed to load, and parrot is on after loading.
    Quib* runner = loadSource("intro", "// a note\n=== start ===\nbob:    \"Loose\"\n-> exit\n");
    ASSERT_NE(runner, nullptr);
    EXPECT_STREQ(runner->firstActor->cString(), "bob");
    EXPECT_STREQ(runner->secondActor->cString(), "amy");
    EXPECT_TRUE(runner->parrot);
    runner->gotoLabel(nullptr);
    runner->run(false);
    EXPECT_EQ(takeCalls(), "say bob Loose|");
}

TEST_F(QuibLoadTest, MissingDialogueAndCompileErrors) {
    EXPECT_EQ(load("missing"), nullptr);
    EXPECT_STREQ(PuxErrorMessage(loadError), "File 'missing.quib' not found.");
    // A compile failure leaves loadError null; its message goes to the application log with file
    // and line instead.
    EXPECT_EQ(loadSource("broken", "=== exit ===\n"), nullptr);
    EXPECT_EQ(loadError, nullptr);
    EXPECT_EQ(app.errors.back(), "broken.quib(1) Node can't be named 'exit'.");
}

TEST_F(QuibLoadTest, LongSourceKeepsAllItsLabels) {
    std::string source;
    int nodes = 0;
    // Nodes are added until the text passes 5000 bytes; every label must still be found, and the
    // last node is run to show it plays.
    while (source.size() < 5000) {
        source += "=== node" + std::to_string(nodes) + " ===\nbob: \"Line number " + std::to_string(nodes) +
                  " of a long dialogue\"\n-> exit\n";
        nodes++;
    }
    Quib* runner = loadSource("long", source);
    ASSERT_NE(runner, nullptr);
    for (int n = 0; n < nodes; n++)
        EXPECT_TRUE(runner->hasLabel(PuxStringWithFormat("node%d", n))) << n;
    runner->gotoLabel(PuxStringWithFormat("node%d", nodes - 1));
    runner->run(false);
    EXPECT_EQ(takeCalls(), "say bob Line number " + std::to_string(nodes - 1) + " of a long dialogue|");
}

} // namespace
