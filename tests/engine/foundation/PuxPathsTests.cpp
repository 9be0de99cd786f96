// The search-path list, resolving resource names in temporary folders, and the path texts.
#include "tests/support/TemporaryFolder.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies the list's folders into std::strings, or returns an empty vector while the list has not
// been made, a case the death test checks.
std::vector<std::string> searchPathTexts() {
    std::vector<std::string> texts;
    if (PuxSearchPaths() == nullptr) return texts;
    for (PuxString* folder : *PuxSearchPaths())
        texts.push_back(folder->cString());
    return texts;
}

// PuxModuleFolder ends in '/', so this is the module folder followed by "Resources/", the entry
// the tests expect at the end of the list.
std::string resourcesFolder() {
    return std::string(PuxModuleFolder()) + "Resources/";
}

// Gives "(null)" for a null result, so EXPECT_STREQ compares text rather than a null pointer.
const char* textOf(PuxString* string) {
    return string != nullptr ? string->cString() : "(null)";
}

// The list is reset before and after each test so added folders never carry over; after a reset it
// holds only the resources folder.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxResetSearchPaths();
    }
    void TearDown() override {
        PuxResetSearchPaths();
        PuxAutoreleasePoolDrainAll();
    }
};

// Runs in a fresh process, where nothing has touched the list yet.
TEST(PuxSearchPathsDeathTest, FirstAddMakesTheListWithTheResourcesFolderLast) {
    // The threadsafe style re-executes the test binary for the death test, so the child process
    // starts with a list no other test has made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 only if the list was unmade and the first add
    // produced "dev" followed by the resources folder.
    EXPECT_EXIT(
        {
            bool unmade = PuxSearchPaths() == nullptr;
            PuxAddSearchPathCString("dev");
            std::vector<std::string> expected(1, "dev");
            expected.push_back(resourcesFolder());
            bool ordered = searchPathTexts() == expected;
            std::exit(unmade && ordered ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// New folders go to the front, and adding a folder already listed, the resources folder included,
// changes nothing. A null string is ignored.
TEST_F(PathsTest, NewestFolderFirstResourcesLastNoRepeats) {
    EXPECT_EQ(searchPathTexts(), std::vector<std::string>{resourcesFolder()});
    // The module folder's last character is '/'.
    EXPECT_STREQ(PuxModuleFolder() + std::strlen(PuxModuleFolder()) - 1, "/");

    PuxAddSearchPathCString("dev");
    PuxAddSearchPath(PuxNew<PuxString>("mods"));
    const std::vector<std::string> expected{"mods", "dev", resourcesFolder()};
    EXPECT_EQ(searchPathTexts(), expected);

    PuxAddSearchPathCString("dev");
    PuxAddSearchPath(PuxNew<PuxString>(resourcesFolder().c_str()));
    PuxAddSearchPath(nullptr);
    EXPECT_EQ(searchPathTexts(), expected);

    // A null text adds the shared empty string at the front. Adding "" after it is a repeat, so
    // the count stays at 4: empty, mods, dev and resources.
    PuxAddSearchPathCString(nullptr);
    EXPECT_EQ(PuxSearchPaths()->objectAtIndex(0), PuxEmptyString());
    PuxAddSearchPathCString("");
    EXPECT_EQ(PuxSearchPaths()->count(), 4);

    // Reset drops every added folder and leaves only the resources folder.
    PuxResetSearchPaths();
    EXPECT_EQ(searchPathTexts(), std::vector<std::string>{resourcesFolder()});
}

// PuxResourcesFolder is the same folder without its trailing '/'.
TEST_F(PathsTest, ResourcesFolderIsTheSearchPathWithoutItsSeparator) {
    std::string expected = resourcesFolder();
    expected.pop_back();
    EXPECT_STREQ(textOf(PuxResourcesFolder()), expected.c_str());
}

// Each test runs with the "work" subfolder of a fresh temporary folder as the working folder, and
// the previous working folder is put back afterwards.
class ResolveTest : public PathsTest {
protected:
    void SetUp() override {
        PathsTest::SetUp();
        ASSERT_FALSE(folder.path.empty());
        ASSERT_NE(getcwd(previousFolder, sizeof previousFolder), nullptr);
        // Writing a placeholder file creates "work" so that chdir has a folder to enter.
        folder.write("work/.keep", "");
        ASSERT_EQ(chdir((folder / "work").c_str()), 0);
    }
    void TearDown() override {
        // The working folder is restored before the base teardown resets the list.
        ASSERT_EQ(chdir(previousFolder), 0);
        PathsTest::TearDown();
    }

    // Returns "(none)" when nothing is found, so a miss compares as text.
    std::string find(const char* name, const char* extension) {
        PuxString* found = PuxFindResourceCString(name, extension);
        return found != nullptr ? found->cString() : "(none)";
    }

    TemporaryFolder folder;
    char previousFolder[4096];
};

// Lookup tries the working folder first, which gives back the bare name. It then tries the search
// folders newest first, each candidate being the folder, '/', the name, and a dot with the
// extension.
TEST_F(ResolveTest, WorkingFolderThenSearchFoldersNewestFirst) {
    folder.write("dev/hero.png", "dev");
    folder.write("mods/hero.png", "mods");
    folder.write("work/hero.png", "work");
    PuxAddSearchPathCString((folder / "dev").c_str());
    PuxAddSearchPathCString((folder / "mods").c_str());

    // hero.png exists in all three folders, and the working folder wins with a relative result.
    EXPECT_EQ(find("hero", "png"), "hero.png");
    std::remove((folder / "work/hero.png").c_str());
    EXPECT_EQ(find("hero", "png"), folder / "mods" + "/hero.png");
    std::remove((folder / "mods/hero.png").c_str());
    EXPECT_EQ(find("hero", "png"), folder / "dev" + "/hero.png");
    EXPECT_EQ(find("hero", ""), "(none)") << "an empty extension adds no dot";
    // A null extension also adds nothing, so "hero" alone is not found, while a name that already
    // carries ".png" is.
    EXPECT_EQ(find("hero", nullptr), "(none)");
    EXPECT_EQ(find("hero.png", nullptr), folder / "dev" + "/hero.png");
    EXPECT_EQ(find("hero", "jpg"), "(none)");

    PuxString* found = PuxFindResource(PuxNew<PuxString>("hero"), PuxNew<PuxString>("png"));
    EXPECT_STREQ(textOf(found), (folder / "dev" + "/hero.png").c_str());
    // A null name returns null.
    EXPECT_EQ(PuxFindResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(find("", nullptr), "(none)") << "an empty name must not find a search folder";
}

// An absolute name is tried as it stands, with the extension added, and is never joined to a
// search folder.
TEST_F(ResolveTest, AbsoluteNameIsItsOnlyCandidate) {
    folder.write("dev/hero.png", "dev");
    folder.write("dev/abs/hero.png", "nested");
    PuxAddSearchPathCString((folder / "dev").c_str());

    EXPECT_EQ(find((folder / "dev/hero").c_str(), "png"), folder / "dev/hero.png");
    // "/abs/hero.png" exists inside the search folder, but an absolute name is never searched.
    EXPECT_EQ(find("/abs/hero", "png"), "(none)");
}

// An empty search folder joins as "" + "/" + name, so a name with its leading '/' removed resolves
// to the absolute file.
TEST_F(ResolveTest, EmptySearchFolderTriesTheNameAfterARootSeparator) {
    folder.write("data/map.json", "{}");
    PuxAddSearchPathCString("");
    const std::string relativeToRoot = (folder / "data/map").substr(1);
    EXPECT_EQ(find(relativeToRoot.c_str(), "json"), folder / "data/map.json");
}

// longFolder is the temporary path plus 150 + 1 + 120 characters. With "/hero.png" its candidate
// needs at least PuxResourcePathBufferSize bytes, as the ASSERT below confirms.
TEST_F(ResolveTest, CandidateThatDoesNotFitIsSkippedNeverCut) {
    // A search folder whose candidate is longer than the lookup buffer, with the file present,
    // stands before a short folder that has it too: the lookup must find the short one.
    std::string longFolder = folder / std::string(150, 'l') + "/" + std::string(120, 'm');
    folder.write(longFolder.substr(folder.path.size() + 1) + "/hero.png", "long");
    folder.write("short/hero.png", "short");
    PuxAddSearchPathCString((folder / "short").c_str());
    // Added last, so it is searched before the short folder.
    PuxAddSearchPathCString(longFolder.c_str());
    ASSERT_GE(longFolder.size() + std::strlen("/hero.png"), size_t(PuxResourcePathBufferSize));

    EXPECT_EQ(find("hero", "png"), folder / "short" + "/hero.png");

    // With a caller's buffer: exactly the room for the text and its NUL finds it; one byte less
    // finds nothing and writes nothing past the given size.
    const std::string expected = folder / "short" + "/hero.png";
    std::vector<char> buffer(expected.size() + 8, '#');
    // A size equal to the text's length leaves no room for the NUL. The call returns 0 and leaves
    // an empty text at index 0, and every byte from that size on stays '#'.
    EXPECT_EQ(PuxResolveResourcePath("hero", "png", buffer.data(), int32_t(expected.size())), 0);
    EXPECT_EQ(buffer[0], 0);
    for (size_t index = expected.size(); index < buffer.size(); ++index)
        EXPECT_EQ(buffer[index], '#');
    // One more byte fits the text and its NUL, and the return value is the text's length without
    // the NUL.
    EXPECT_EQ(PuxResolveResourcePath("hero", "png", buffer.data(), int32_t(expected.size() + 1)),
              int32_t(expected.size()));
    EXPECT_STREQ(buffer.data(), expected.c_str());
    // A null name, a null buffer or a size of 0 each return 0.
    EXPECT_EQ(PuxResolveResourcePath(nullptr, "png", buffer.data(), int32_t(buffer.size())), 0);
    EXPECT_EQ(PuxResolveResourcePath("hero", "png", nullptr, 100), 0);
    EXPECT_EQ(PuxResolveResourcePath("hero", "png", buffer.data(), 0), 0);
}

// PuxFileExists is true for folders as well as files, and false for a missing file and for null.
TEST(PuxFileExists, FilesAndFoldersExistNullDoesNot) {
    TemporaryFolder folder;
    folder.write("a.txt", "x");
    EXPECT_TRUE(PuxFileExists((folder / "a.txt").c_str()));
    EXPECT_TRUE(PuxFileExists(folder.path.c_str()));
    EXPECT_FALSE(PuxFileExists((folder / "b.txt").c_str()));
    EXPECT_FALSE(PuxFileExists(nullptr));
}

// These cases count as absolute when they start with '/' or '\\', or with a letter followed by
// ':'. A digit before ':', nothing before it, and relative forms such as "./" and "../" do not
// count.
TEST(PuxIsAbsolutePath, RootsDrivesAndNetworkPaths) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/usr/share", true},    {"/", true},        {"C:\\Games", true}, {"c:/games", true},
        {"\\\\server\\x", true}, {"\\root", true},   {"hero.png", false}, {"data/hero.png", false},
        {"./hero", false},       {"../hero", false}, {"", false},         {"1:x", false},
        {":x", false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PuxIsAbsolutePath(entry.path), entry.absolute) << entry.path;
    EXPECT_FALSE(PuxIsAbsolutePath(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(PuxIsAbsolutePath(static_cast<PuxString*>(nullptr)));
    // This test has no fixture pool, so a scope provides one for the string made below.
    PuxAutoreleaseScope scope;
    EXPECT_TRUE(PuxIsAbsolutePath(PuxNew<PuxString>("/a")));
}

class PathTextTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

// The extension is the part of the last component from its last dot, dot included, and a name
// starting with a dot is all extension. Components split at '/' or '\\', yet "/a" is kept whole by
// both last-component operations, and "plain" has nothing to delete.
TEST_F(PathTextTest, ExtensionsAndComponents) {
    using CForm = PuxString* (*)(const char*);
    using Member = PuxString* (PuxString::*)();
    const struct {
        const char* operation;
        CForm cForm;
        Member member;
        const char* input;
        const char* expected;
    } cases[] = {
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "dir/file.txt",
         "dir/file"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "file.", "file"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, ".hidden",
         ".hidden"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "a.b/c", "a.b/c"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "a.b\\c",
         "a.b\\c"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "a.tar.gz",
         "a.tar"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, ".", "."},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "x", "x"},
        {"delete extension", PuxPathDeleteExtension, &PuxString::stringByDeletingExtension, "", ""},
        {"extension", PuxPathExtension, &PuxString::pathExtension, "file.txt", ".txt"},
        {"extension", PuxPathExtension, &PuxString::pathExtension, "a.b/c", ""},
        {"extension", PuxPathExtension, &PuxString::pathExtension, "file", ""},
        {"extension", PuxPathExtension, &PuxString::pathExtension, ".hidden", ".hidden"},
        {"extension", PuxPathExtension, &PuxString::pathExtension, "file.", "."},
        {"extension", PuxPathExtension, &PuxString::pathExtension, "", ""},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "a/b", "b"},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "a/", ""},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "/a", "/a"},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "x\\y/z.txt", "z.txt"},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "a\\b", "b"},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "plain", "plain"},
        {"last component", PuxPathLastComponent, &PuxString::lastPathComponent, "", ""},
        {"delete last", PuxPathDeleteLastComponent, &PuxString::stringByDeletingLastPathComponent,
         "a/b/c.txt", "a/b"},
        {"delete last", PuxPathDeleteLastComponent, &PuxString::stringByDeletingLastPathComponent, "a/", "a"},
        {"delete last", PuxPathDeleteLastComponent, &PuxString::stringByDeletingLastPathComponent, "/a",
         "/a"},
        {"delete last", PuxPathDeleteLastComponent, &PuxString::stringByDeletingLastPathComponent, "a\\b",
         "a"},
        {"delete last", PuxPathDeleteLastComponent, &PuxString::stringByDeletingLastPathComponent, "plain",
         "plain"},
        {"delete last", PuxPathDeleteLastComponent, &PuxString::stringByDeletingLastPathComponent, "", ""},
    };
    // Each row runs the C-text function and the PuxString method on the same input and expects the
    // same text. For empty input, the C form must return the shared empty string.
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.operation) + " of '" + entry.input + "'");
        PuxString* string = PuxNew<PuxString>(entry.input);
        EXPECT_STREQ(textOf(entry.cForm(entry.input)), entry.expected);
        EXPECT_STREQ(textOf((string->*entry.member)()), entry.expected);
        if (entry.input[0] == 0) {
            EXPECT_EQ(entry.cForm(entry.input), PuxEmptyString());
        }
    }
}

// PuxPathExtension of a null C text returns the shared empty string, while the PuxString form
// returns null. Every other call here returns null.
TEST_F(PathTextTest, NullInputs) {
    const char* nullText = nullptr;
    PuxString* nullString = nullptr;
    EXPECT_EQ(PuxPathDeleteExtension(nullText), nullptr);
    EXPECT_EQ(PuxPathLastComponent(nullText), nullptr);
    EXPECT_EQ(PuxPathDeleteLastComponent(nullText), nullptr);
    EXPECT_EQ(PuxPathReplaceExtension(nullText, nullptr), nullptr);
    EXPECT_EQ(PuxPathExtension(nullText), PuxEmptyString());
    EXPECT_EQ(PuxPathDeleteExtension(nullString), nullptr);
    EXPECT_EQ(PuxPathExtension(nullString), nullptr);
    EXPECT_EQ(PuxPathLastComponent(nullString), nullptr);
    EXPECT_EQ(PuxPathDeleteLastComponent(nullString), nullptr);
    EXPECT_EQ(PuxPathReplaceExtension(nullString, PuxNew<PuxString>(".x")), nullptr);
}

// The replacement suffix carries its own dot, a name without an extension just gains it, and a
// null suffix only deletes the extension.
TEST_F(PathTextTest, ReplacingAndInsertingBeforeTheExtension) {
    PuxString* suffix = PuxNew<PuxString>(".json");
    EXPECT_STREQ(textOf(PuxPathReplaceExtension("maps/level.tmx", suffix)), "maps/level.json");
    EXPECT_STREQ(textOf(PuxPathReplaceExtension(PuxNew<PuxString>("maps/level"), suffix)), "maps/level.json");
    EXPECT_STREQ(textOf(PuxPathReplaceExtension("maps/level.tmx", nullptr)), "maps/level");

    const struct {
        const char* text;
        const char* inserted;
        const char* expected;
    } cases[] = {
        {"text_en.tsv", "_x", "text_en_x.tsv"},
        {"hero.png", "-hd", "hero-hd.png"},
        {"dir.v2/hero", "-hd", "dir.v2/hero-hd"},
        {"hero", "-hd", "hero-hd"},
        // A leading dot is no extension dot: the text is not repeated after the insertion.
        {".hidden", "_x", ".hidden_x"},
        {"", "_x", "_x"},
    };
    for (const auto& entry : cases) {
        PuxString* string = PuxNew<PuxString>(entry.text);
        EXPECT_STREQ(textOf(string->stringByInsertingBeforeExtension(entry.inserted)), entry.expected)
            << entry.text;
    }
    // Inserting an empty or null text returns the same string object.
    PuxString* string = PuxNew<PuxString>("hero.png");
    EXPECT_EQ(string->stringByInsertingBeforeExtension(""), string);
    EXPECT_EQ(string->stringByInsertingBeforeExtension(nullptr), string);
}

// A length of -1 reads to the NUL, and a positive length stops early at an embedded NUL ("ab" from
// 4 bytes). Null bytes give an empty text, and every call here returns a new string rather than
// the shared empty one.
TEST_F(PathTextTest, StringWithBytes) {
    const char bytes[] = {'a', 'b', 0, 'c'};
    const struct {
        const char* bytes;
        int32_t length;
        const char* expected;
    } cases[] = {
        {"hello", 3, "hel"}, {"hello", -1, "hello"}, {bytes, 4, "ab"},  {bytes, 1, "a"},
        {"abc", 0, ""},      {nullptr, 5, ""},       {nullptr, -1, ""},
    };
    for (const auto& entry : cases) {
        PuxString* string = PuxStringWithBytes(entry.bytes, entry.length);
        ASSERT_NE(string, nullptr);
        EXPECT_STREQ(string->cString(), entry.expected);
        EXPECT_EQ(string->length, int32_t(std::strlen(entry.expected)));
        EXPECT_NE(string, PuxEmptyString()) << "always a new string";
    }
    // A length past the text stops at its NUL without reading beyond it.
    char* exact = static_cast<char*>(std::malloc(3));
    std::memcpy(exact, "xy", 3);
    EXPECT_STREQ(PuxStringWithBytes(exact, 1000)->cString(), "xy");
    std::free(exact);
}

} // namespace
