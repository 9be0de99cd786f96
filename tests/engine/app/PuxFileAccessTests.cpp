// The application's file and folder services: part reads, deletion answers, the application-data,
// desktop and locale answers under test-set environment variables, and non-ASCII paths.
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/app/PuxFileAccess.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "sys/steam/SteamAPI.h"
#include "sys/steam/SteamLocal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // The variable's name is kept as a pointer, not copied, so the caller's string must outlive
    // this object; string literals do.
    ScopedVariable(const char* name, const char* value) : name(name) {
        // The old value is copied into oldValue before setenv or unsetenv can overwrite what
        // getenv returned.
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (hadValue) oldValue = old;
        // A null value removes the variable, so a test can run as if it had never been defined.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the value seen at construction, or removes the variable if it was absent; scopes
    // unwind in reverse order, so each one restores the state from before it.
    ~ScopedVariable() {
        if (hadValue)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool hadValue = false;
    std::string oldValue;
};

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        // Errors reported during a test get the handled answer from the recording application.
        app.errorAnswer = PuxStatusHandled;
    }
    // SetUp only prepares this thread's pools; TearDown drains all of them, whatever the test's
    // calls left there.
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // Builds a full path inside the temporary folder as an engine string, the form the file
    // services take.
    PuxString* pathOf(const std::string& name) { return PuxNew<PuxString>((folder / name).c_str()); }

    TemporaryFolder folder;
    RecordingApp app;
};

TEST_F(FileAccessTest, PartReadsAndShortReads) {
    folder.write("ten.bin", "0123456789");
    folder.write("five.bin", "abcde");
    // The last argument is the byte count, so only the first 8 of the ten bytes come back.
    PuxData* part = PuxLoadDataFromFile(pathOf("ten.bin"), nullptr, 0, 8);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part->bytes), part->length), "01234567");

    // A file shorter than the count asked for gives no data at all, only a warning naming the path
    // and both counts.
    EXPECT_EQ(PuxLoadDataFromFile(pathOf("five.bin"), nullptr, 0, 8), nullptr);
    ASSERT_FALSE(app.warnings.empty());
    EXPECT_NE(app.warnings.back().find("PuxLoadDataFromFile(" + (folder / "five.bin") +
                                       ") wanted 8 bytes, got 5 bytes."),
              std::string::npos);
}

TEST_F(FileAccessTest, HandlesReadSeekAndClose) {
    folder.write("ten.bin", "0123456789");
    int64_t size = -1;
    // The size arrives through the out-parameter when the file opens.
    std::FILE* file = PuxFileOpenForReading((folder / "ten.bin").c_str(), &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size, 10);
    char buffer[4] = {};
    int32_t count = 0;
    // The handle calls answer 0 on success and 1 when given no handle, as the null checks below
    // show.
    EXPECT_EQ(PuxFileSeek(file, 6), 0);
    EXPECT_EQ(PuxFileRead(file, buffer, 4, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(PuxFileClose(file), 0);

    EXPECT_EQ(PuxFileOpenForReading((folder / "missing").c_str(), &size), nullptr);
    EXPECT_EQ(PuxFileRead(nullptr, buffer, 4, &count), 1);
    EXPECT_EQ(PuxFileSeek(nullptr, 0), 1);
    EXPECT_EQ(PuxFileClose(nullptr), 1);
    EXPECT_EQ(PuxFileSize(pathOf("ten.bin")), 10);
    // A missing file's size reads 0.
    EXPECT_EQ(PuxFileSize(pathOf("missing")), 0);
}

// Deletion answers whether the path is gone afterwards: a file that never existed counts as
// deleted, while a folder is refused and left in place.
TEST_F(FileAccessTest, DeletionAnswersWhetherTheFileIsGone) {
    folder.write("doomed.txt", "x");
    mkdir((folder / "folder").c_str(), 0700);
    EXPECT_TRUE(PuxDeleteFile(pathOf("doomed.txt")));
    EXPECT_FALSE(PuxFileExistsString(pathOf("doomed.txt")));
    EXPECT_TRUE(PuxDeleteFile(pathOf("never-there.txt")));
    EXPECT_FALSE(PuxDeleteFile(pathOf("folder")));
    EXPECT_TRUE(PuxFileExistsString(pathOf("folder")));
    // A null path is refused by both calls.
    EXPECT_FALSE(PuxDeleteFile(nullptr));
    EXPECT_FALSE(PuxFileExistsString(nullptr));
}

TEST_F(FileAccessTest, NonAsciiPathsRoundTrip) {
    // The name holds bytes above ASCII, so saving, reading, sizing and deleting must each pass it
    // through unchanged.
    PuxString* path = pathOf("Sp\xC3\xA4tsommer \xE6\x97\xA5\xE8\xA8\x98.save");
    const char bytes[] = "caf\xC3\xA9";
    // Five bytes are saved, leaving out the array's terminating zero.
    ASSERT_TRUE(PuxSaveDataToFile(path, bytes, 5, nullptr));
    EXPECT_EQ(folder.read("Sp\xC3\xA4tsommer \xE6\x97\xA5\xE8\xA8\x98.save"), "caf\xC3\xA9");
    // A count of -1 reads the whole file.
    PuxData* read = PuxLoadDataFromFile(path, nullptr, 0, -1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read->bytes), read->length), "caf\xC3\xA9");
    EXPECT_EQ(PuxFileSize(path), 5);
    EXPECT_TRUE(PuxDeleteFile(path));
}

// XDG_DATA_HOME points into the temporary folder, so the two nested folders are made there; the
// second run finds them already present and must still answer the same path.
TEST_F(FileAccessTest, AppDataFolderOnFirstAndSecondRun) {
    ScopedVariable dataHome("XDG_DATA_HOME", (folder / "data").c_str());
    for (int run = 0; run < 2; ++run) {
        PuxString* made =
            PuxCreateAppDataFolder(PuxNew<PuxString>("Brindlewick"), PuxNew<PuxString>("Gloamrun"));
        ASSERT_NE(made, nullptr) << run;
        EXPECT_EQ(std::string(made->cString()), folder / "data/Brindlewick/Gloamrun");
        struct stat status {};
        EXPECT_EQ(stat(made->cString(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
    }
    // Setting the save folder answers its path, and PuxSaveFolder then reports the same one.
    PuxString* saveFolder = PuxSetSaveFolder(PuxNew<PuxString>("Brindlewick"), PuxNew<PuxString>("Gloamrun"));
    ASSERT_NE(saveFolder, nullptr);
    EXPECT_STREQ(PuxSaveFolder()->cString(), saveFolder->cString());
    // The save folder is shared state, so it is cleared before the next test.
    PuxSetSaveFolder(nullptr);
}

TEST_F(FileAccessTest, SteamFindsItsLocalFileInTheSaveFolder) {
    ScopedVariable dataHome("XDG_DATA_HOME", (folder / "data").c_str());
    // With GLOAMRUN_STEAM_LOCAL removed, Steam looks for its local file in the save folder.
    ScopedVariable steamFile("GLOAMRUN_STEAM_LOCAL", nullptr);
    // No save folder is set yet, so there is no file to find and initialisation fails.
    EXPECT_FALSE(SteamAPI_Init());
    PuxString* saveFolder = PuxSetSaveFolder(PuxNew<PuxString>("Brindlewick"), PuxNew<PuxString>("Gloamrun"));
    ASSERT_NE(saveFolder, nullptr);
    std::string file = std::string(saveFolder->cString()) + "/SteamLocal.json";
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("{\"appId\": 480, \"loggedOn\": true}", out);
    fclose(out);
    // The same call succeeds once SteamLocal.json sits in the save folder.
    EXPECT_TRUE(SteamAPI_Init());
    SteamAPI_Shutdown();
    // Shutdown, the local folder and the save folder are all reset, so the next test starts
    // without them.
    SteamLocal_SetFolder(nullptr);
    PuxSetSaveFolder(nullptr);
}

TEST_F(FileAccessTest, MissingAppDataFolderIsAWarningNotAFatal) {
    // Both XDG_DATA_HOME and HOME are removed, leaving nothing to build the folder from.
    ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
    ScopedVariable home("HOME", nullptr);
    EXPECT_EQ(PuxCreateAppDataFolder(PuxNew<PuxString>("Brindlewick"), PuxNew<PuxString>("Gloamrun")),
              nullptr);
    // The failure is only a warning: no fatal and no error is recorded.
    EXPECT_TRUE(app.fatals.empty());
    EXPECT_TRUE(app.errors.empty());
    ASSERT_FALSE(app.warnings.empty());
    EXPECT_NE(app.warnings.back().find("Failed to retrieve the AppData folder."), std::string::npos);
}

TEST_F(FileAccessTest, DesktopFolder) {
    {
        ScopedVariable desktop("XDG_DESKTOP_DIR", "/srv/desk");
        // When XDG_DESKTOP_DIR is set, its value is the answer as given.
        EXPECT_STREQ(PuxDesktopFolder()->cString(), "/srv/desk");
    }
    ScopedVariable desktop("XDG_DESKTOP_DIR", nullptr);
    ScopedVariable home("HOME", "/home/player");
    // Without it, the answer is HOME with /Desktop appended.
    EXPECT_STREQ(PuxDesktopFolder()->cString(), "/home/player/Desktop");
}

TEST_F(FileAccessTest, LocaleNames) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG; a codeset after a dot or a modifier
    // after @ is dropped and the underscore becomes a hyphen, so de_AT@euro gives de-AT, while C,
    // POSIX, C.UTF-8 and no setting at all give en-US.
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "fr-FR"}, {nullptr, "de_AT@euro", "fr_FR.UTF-8", "de-AT"},
        {"pt_BR", "de_AT", "fr_FR", "pt-BR"},       {nullptr, nullptr, "C", "en-US"},
        {nullptr, nullptr, "POSIX", "en-US"},       {nullptr, nullptr, "C.UTF-8", "en-US"},
        {nullptr, nullptr, nullptr, "en-US"},
    };
    // Each case sets or removes all three variables, and the scopes restore them before the next
    // case starts.
    for (const Case& c : cases) {
        ScopedVariable all("LC_ALL", c.all);
        ScopedVariable messages("LC_MESSAGES", c.messages);
        ScopedVariable lang("LANG", c.lang);
        PuxString* name = PuxUserLocaleName();
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->cString(), c.expected) << (c.lang != nullptr ? c.lang : "(none)");
    }
}

TEST_F(FileAccessTest, SmallTextHelpers) {
    ScopedVariable set("GLOAMRUN_TEST_VARIABLE", "value");
    ScopedVariable empty("GLOAMRUN_TEST_EMPTY", "");
    ScopedVariable unset("GLOAMRUN_TEST_UNSET", nullptr);
    EXPECT_STREQ(PuxGetEnvironmentVariable(PuxNew<PuxString>("GLOAMRUN_TEST_VARIABLE"))->cString(), "value");
    // A variable set to the empty string answers the shared empty string object itself, compared
    // by pointer, while an unset variable or a null name answers null.
    EXPECT_EQ(PuxGetEnvironmentVariable(PuxNew<PuxString>("GLOAMRUN_TEST_EMPTY")), PuxEmptyString());
    EXPECT_EQ(PuxGetEnvironmentVariable(PuxNew<PuxString>("GLOAMRUN_TEST_UNSET")), nullptr);
    EXPECT_EQ(PuxGetEnvironmentVariable(nullptr), nullptr);

    char buffer[PuxPathBufferSize];
    // The answer is the number of characters written, 9 for dir/7.txt.
    EXPECT_EQ(PuxFormatPathBuffer(buffer, "%s/%d.txt", "dir", 7), 9);
    EXPECT_STREQ(buffer, "dir/7.txt");
    // Output that does not fit the buffer answers -1, as 300 characters do here.
    EXPECT_EQ(PuxFormatPathBuffer(buffer, "%s", std::string(300, 'a').c_str()), -1);

    EXPECT_STREQ(PuxStringFromInt(-3)->cString(), "-3");
    EXPECT_STREQ(PuxStringFromFloat(2.5f)->cString(), "2.5");
    EXPECT_STREQ(PuxPercentString(40)->cString(), "40%");
    PuxString* text = PuxString::mutableCopy(PuxNew<PuxString>("ab"));
    EXPECT_STREQ(PuxStringDropLastCharacter(text)->cString(), "a");
    // Repeated drops end at the empty string.
    EXPECT_STREQ(PuxStringDropLastCharacter(PuxStringDropLastCharacter(text))->cString(), "");
    // A null string gives back null.
    EXPECT_EQ(PuxStringDropLastCharacter(nullptr), nullptr);
    // Alerts are not suppressed in this setup.
    EXPECT_FALSE(PuxAlertsSuppressed());
}

} // namespace
