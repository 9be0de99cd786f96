// Reading whole and part files with their logged warnings, and replacing files, plain and
// enciphered, with the previous file kept whole when the new one cannot be written.
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds a 16-byte key whose bytes step by 7 from first (makeKey(11, m) gives 11, 18, 25, ...).
// The byte at PuxCipherKeyModeIndex is written after the loop, so mode wins over the loop's value
// there.
PuxCipherKey makeKey(uint8_t first, uint8_t mode) {
    PuxCipherKey key{};
    for (int index = 0; index < 16; ++index)
        key.bytes[index] = uint8_t(first + index * 7);
    key.bytes[PuxCipherKeyModeIndex] = mode;
    return key;
}

// Uses the data's length rather than a terminator, so embedded zero bytes are kept. A null result
// becomes the text "(null)", so a failed load fails the comparison instead of dereferencing null.
std::string fileLoadSaveBytesOf(PuxData* data) {
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data->bytes), data->length) : "(null)";
}

class LoadSaveTest : public ::testing::Test {
protected:
    // The thread's autorelease pool must exist before pathOf makes any string. An empty folder
    // path means the temporary folder was not made, and every later path would be wrong.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        ASSERT_FALSE(folder.path.empty());
    }
    // Drains every pool set up for the thread, so nothing made through the pools outlives the
    // test.
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    PuxString* pathOf(const std::string& name) { return PuxNew<PuxString>((folder / name).c_str()); }
    // The names in the folder, to see that no temporary file was left behind.
    std::vector<std::string> folderNames() {
        // Names come in directory order, unsorted; the tests compare them only with one-name
        // lists, where order cannot matter.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TemporaryFolder folder;
    // Collects the warnings and errors the engine logs, which the tests compare with exact lists.
    RecordingApp app;
};

TEST_F(LoadSaveTest, WholeFilesAndParts) {
    folder.write("ten.bin", std::string("0123456789"));
    folder.write("zero.bin", std::string("a\0b", 3));
    folder.write("empty.bin", "");

    // An offset of 0 and a length of -1 read the whole file.
    EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(pathOf("ten.bin"), nullptr, 0, -1)), "0123456789");
    EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(pathOf("ten.bin"), nullptr, 0, 8)), "01234567");
    // Offset 3 and length 4 take bytes 3 through 6 of "0123456789", that is "3456".
    EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(pathOf("ten.bin"), nullptr, 3, 4)), "3456");
    // Asking for nothing exactly at the end of the file is no failure: it gives empty data, not
    // null.
    EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(pathOf("ten.bin"), nullptr, 10, 0)), "");
    // The embedded zero byte survives, so the loaded length, not a terminator, bounds the data.
    EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(pathOf("zero.bin"), nullptr, 0, -1)),
              std::string("a\0b", 3));
    // An empty file gives a data object of length 0, not null.
    PuxData* empty = PuxLoadDataFromFile(pathOf("empty.bin"), nullptr, 0, -1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(PuxLoadDataFromFile(nullptr, nullptr, 0, -1), nullptr);
    // None of the reads above logged anything, the null-path read included.
    EXPECT_TRUE(app.warnings.empty());

    // Non-ASCII names are UTF-8 paths.
    PuxString* accented = pathOf("h\xC3\xA9ros.save");
    // The name holds the two UTF-8 bytes of an accented letter, and both the save and the load
    // find the file under it.
    ASSERT_TRUE(PuxSaveDataToFile(accented, "hi", 2, nullptr));
    EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(accented, nullptr, 0, -1)), "hi");
}

TEST_F(LoadSaveTest, FailuresLogTheirWarnings) {
    folder.write("five.bin", "12345");
    PuxString* five = pathOf("five.bin");
    PuxString* missing = pathOf("missing.bin");
    const std::string fivePath = folder / "five.bin";

    // Each failure below returns null and adds one warning in call order; the list after them
    // checks the texts.
    EXPECT_EQ(PuxLoadDataFromFile(missing, nullptr, 0, -1), nullptr);
    // Eight bytes are asked of a five-byte file: a short read fails as a whole rather than giving
    // the five.
    EXPECT_EQ(PuxLoadDataFromFile(five, nullptr, 0, 8), nullptr);
    // From offset 3 only 5 - 3 = 2 bytes remain of the 4 asked for, hence "got 2 bytes".
    EXPECT_EQ(PuxLoadDataFromFile(five, nullptr, 3, 4), nullptr);
    // A negative offset fails at the seek, before any read.
    EXPECT_EQ(PuxLoadDataFromFile(five, nullptr, -3, 2), nullptr);
    // A negative length other than -1 is taken as a count and fails at the read, with the count in
    // the warning.
    EXPECT_EQ(PuxLoadDataFromFile(five, nullptr, 2, -5), nullptr);
    const std::vector<std::string> expected{
        "Can't open file '" + (folder / "missing.bin") + "'",
        "PuxLoadDataFromFile(" + fivePath + ") wanted 8 bytes, got 5 bytes.",
        "PuxLoadDataFromFile(" + fivePath + ") wanted 4 bytes, got 2 bytes.",
        "Can't seek (-3) file '" + fivePath + "'",
        "Can't read -5 bytes from file '" + fivePath + "'",
    };
    EXPECT_EQ(app.warnings, expected);
    // These failures are logged as warnings only, never as errors.
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(LoadSaveTest, SaveReplacesTheFileAndRefusesBadArguments) {
    PuxString* path = pathOf("slot.save");
    ASSERT_TRUE(PuxSaveDataToFile(path, "a long first save", 17, nullptr));
    // The shorter save replaces the file rather than writing over its start, so no tail of the
    // 17-byte save remains after "short".
    ASSERT_TRUE(PuxSaveDataToFile(path, "short", 5, nullptr));
    EXPECT_EQ(folder.read("slot.save"), "short");
    // A zero length is allowed and leaves an empty file.
    ASSERT_TRUE(PuxSaveDataToFile(path, "", 0, nullptr));
    EXPECT_EQ(folder.read("slot.save"), "");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"slot.save"});

    // A null path, null bytes with a nonzero length, a negative length and a missing folder are
    // each refused; the check after them shows none created a file, temporary or final.
    EXPECT_FALSE(PuxSaveDataToFile(nullptr, "x", 1, nullptr));
    EXPECT_FALSE(PuxSaveDataToFile(pathOf("null.save"), nullptr, 1, nullptr));
    EXPECT_FALSE(PuxSaveDataToFile(pathOf("negative.save"), "x", -1, nullptr));
    EXPECT_FALSE(PuxSaveDataToFile(pathOf("no/such/folder.save"), "x", 1, nullptr));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"slot.save"});
}

TEST_F(LoadSaveTest, ReplacedFileKeepsItsPermissions) {
    folder.write("private.save", "old");
    // Gives the old file a mode other than the usual default, so a replacement made with fresh
    // permissions would show.
    ASSERT_EQ(chmod((folder / "private.save").c_str(), 0640), 0);
    ASSERT_TRUE(PuxSaveDataToFile(pathOf("private.save"), "new", 3, nullptr));
    struct stat status;
    ASSERT_EQ(stat((folder / "private.save").c_str(), &status), 0);
    // Only the permission bits are compared; the file-type bits of st_mode are masked off.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read("private.save"), "new");
}

TEST_F(LoadSaveTest, SavingThroughALinkReplacesTheLinkedFile) {
    folder.write("real/slot.save", "old");
    ASSERT_EQ(symlink((folder / "real/slot.save").c_str(), (folder / "link.save").c_str()), 0);
    ASSERT_TRUE(PuxSaveDataToFile(pathOf("link.save"), "new", 3, nullptr));
    // The link itself stays a link, and the new bytes land in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.save"));
    EXPECT_EQ(folder.read("real/slot.save"), "new");
}

TEST_F(LoadSaveTest, EncipheredRoundTripsWithBothMethods) {
    const std::string plain = "slot 3: the lantern is lit";
    // Modes 0 and 2 take the non-scrambler branch below.
    for (uint8_t mode : {uint8_t(0), uint8_t(2), PuxCipherModeScrambler}) {
        SCOPED_TRACE(int(mode));
        const PuxCipherKey key = makeKey(11, mode);
        // makeKey(12, mode) shifts every non-mode byte by one from the right key while keeping the
        // same mode.
        const PuxCipherKey otherKey = makeKey(12, mode);
        PuxString* path = pathOf("cipher.save");
        ASSERT_TRUE(PuxSaveDataToFile(path, plain.data(), int32_t(plain.size()), &key));
        const std::string stored = folder.read("cipher.save");
        EXPECT_EQ(stored.find("lantern"), std::string::npos);
        EXPECT_EQ(fileLoadSaveBytesOf(PuxLoadDataFromFile(path, &key, 0, -1)), plain);
        if (mode == PuxCipherModeScrambler) {
            // The scrambler stores exactly as many bytes as it was given.
            EXPECT_EQ(stored.size(), plain.size());
            // The scrambler cannot tell a wrong key: the load succeeds but gives other bytes.
            EXPECT_NE(fileLoadSaveBytesOf(PuxLoadDataFromFile(path, &otherKey, 0, -1)), plain);
        } else {
            EXPECT_EQ(PuxLoadDataFromFile(path, &otherKey, 0, -1), nullptr) << "a wrong key gives null";
        }
    }
    // Neither the wrong-key nulls nor the scrambled loads logged a warning.
    EXPECT_TRUE(app.warnings.empty());
}

// A write that runs out of room half way (the file-size limit stands in for a full disk) must
// leave the previous save whole and no partial file behind.
TEST_F(LoadSaveTest, FailedWriteLeavesThePreviousFileWhole) {
    folder.write("slot.save", "the previous save");
    const std::string larger(4096, 'n');

    // SIGXFSZ is ignored while the limit is low, so a write past the limit fails with an error
    // return instead of ending the test process.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit previousLimit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    // Copying the current limits keeps the hard limit; only the soft limit is lowered, which needs
    // no privilege.
    struct rlimit small = previousLimit;
    // 100 bytes is far below the 4,096 the save writes, so the write fails part way.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const bool saved = PuxSaveDataToFile(pathOf("slot.save"), larger.data(), int32_t(larger.size()), nullptr);

    // The limit and the handler are put back before any check, so no later expectation or test
    // runs under the 100-byte limit.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(folder.read("slot.save"), "the previous save");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"slot.save"});
}

TEST_F(LoadSaveTest, FailedRenameLeavesNoTemporaryFile) {
    // A folder stands where the file would go, so the new file cannot be renamed into place.
    folder.write("slot.save/keep", "inside");
    // The name is taken by a non-empty folder, so the rename into place fails.
    EXPECT_FALSE(PuxSaveDataToFile(pathOf("slot.save"), "new", 3, nullptr));
    EXPECT_EQ(folder.read("slot.save/keep"), "inside");
    // The only entry is still the folder: the new file written for the rename was removed.
    EXPECT_EQ(folderNames(), std::vector<std::string>{"slot.save"});
}

} // namespace
