// The save folder slot and appending bytes to files in a temporary folder.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class FileServicesTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    PuxString* pathOf(const char* name) { return PuxNew<PuxString>((folder / name).c_str()); }

    TemporaryFolder folder;
};

TEST_F(FileServicesTest, AppendCreatesTheFileAndKeepsWhatWasThere) {
    const char bytes[] = {'a', 0, 'b'};
    // The first append creates the file. Its three bytes include a zero, so the length, not a
    // terminator, bounds them.
    EXPECT_TRUE(PuxAppendDataToFile(pathOf("log.bin"), bytes, 3));
    EXPECT_TRUE(PuxAppendDataToFile(pathOf("log.bin"), "cd", 2));
    // 3 + 2 = 5 bytes, with the first run kept ahead of the second.
    EXPECT_EQ(folder.read("log.bin"), std::string("a\0bcd", 5));

    // A zero-length append still creates the file.
    EXPECT_TRUE(PuxAppendDataToFile(pathOf("empty.bin"), "", 0));
    EXPECT_TRUE(std::filesystem::exists(folder / "empty.bin"));
}

TEST_F(FileServicesTest, AppendRefusesBadArgumentsAndUnopenableFiles) {
    EXPECT_FALSE(PuxAppendDataToFile(nullptr, "x", 1));
    EXPECT_FALSE(PuxAppendDataToFile(pathOf("null.bin"), nullptr, 1));
    EXPECT_FALSE(PuxAppendDataToFile(pathOf("negative.bin"), "x", -1));
    EXPECT_FALSE(PuxAppendDataToFile(pathOf("missing/folder.bin"), "x", 1));
    // The folder's own path cannot be opened for appending.
    EXPECT_FALSE(PuxAppendDataToFile(PuxNew<PuxString>(folder.path.c_str()), "x", 1));
    // The refused calls with null bytes or a negative length leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "null.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "negative.bin"));
}

TEST_F(FileServicesTest, SaveFolderHoldsItsStringUntilReplaced) {
    PuxString* previous = PuxSaveFolder();
    // Retained so the previous folder string outlives its replacement and can be put back at the
    // end.
    PuxRetain(previous);
    PuxString* saves = PuxNew<PuxString>(folder.path.c_str());
    PuxSetSaveFolder(saves);
    EXPECT_EQ(PuxSaveFolder(), saves);
    // The slot holds its own retain: 1 from creation plus 1 from the slot gives 2.
    EXPECT_EQ(saves->retainCount(), 2u);
    PuxSetSaveFolder(nullptr);
    EXPECT_EQ(PuxSaveFolder(), nullptr);
    // Clearing the slot releases that retain, back to 1.
    EXPECT_EQ(saves->retainCount(), 1u);
    PuxSetSaveFolder(previous);
    // Balances the retain above once the slot holds previous again.
    PuxRelease(previous);
}

} // namespace
