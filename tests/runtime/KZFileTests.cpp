// Files: opening and existence tests, the Stream slots over an open and a closed file, the length
// from the file system, and who closes a stream the object does not own.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZFile.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Builds a runtime string from the path and hands it back in KZOwned, so no caller releases it by
// hand. In open the temporary lives to the end of the full expression, after KZFileOpen has
// returned.
KZOwned<KZString> filePathString(const std::string& path) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), path.c_str()));
}

class KZFileTest : public ::testing::Test {
protected:
    // A non-empty path shows the temporary folder was made. The autorelease pool pushed here is
    // popped in TearDown, so objects autoreleased during a test are freed once it ends.
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        KZPushAutoreleasePool();
    }
    void TearDown() override { KZPopAutoreleasePool(); }

    // Joins the name onto the temporary folder and opens it with a C stdio mode string. Answers
    // null when the path cannot be opened.
    KZFile* open(const std::string& name, const char* mode) {
        return KZFileOpen(filePathString(folder / name).get(), mode);
    }

    TemporaryFolder folder;
};

TEST_F(KZFileTest, OpenAnswersNullForAPathThatCannotBeOpened) {
    EXPECT_EQ(open("missing.txt", "rb"), nullptr);
    // A write mode still fails when the parent folders do not exist; opening creates no folders.
    EXPECT_EQ(open("no/such/folder/file.txt", "wb"), nullptr);
    // A null path gives null rather than a crash.
    EXPECT_EQ(KZFileOpen(nullptr, "rb"), nullptr);
}

TEST_F(KZFileTest, ExistsOnlyForEntriesThatAreNotFolders) {
    folder.write("present.txt", "x");
    folder.write("sub/inner.txt", "y");
    // Each path is paired with the answer KZFileExists must give. The folders, the temporary root
    // among them, answer false even though they exist.
    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {folder / "present.txt", true}, {folder / "sub/inner.txt", true}, {folder / "sub", false},
        {folder.path, false},           {folder / "missing.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZFileExists(filePathString(c.path).get()), c.exists) << c.path;
    EXPECT_FALSE(KZFileExists(nullptr));
}

TEST_F(KZFileTest, StreamSlotsReadWriteSeekAndTellThroughTheInterface) {
    KZFile* file = open("data.bin", "w+b");
    ASSERT_NE(file, nullptr);
    // "abc-42" is six bytes, and KZSPrintf answers the count it wrote.
    EXPECT_EQ(KZSPrintf(file, "%s-%d", "abc", 42), 6);
    // KZWrite answers in elements: three one-byte elements.
    EXPECT_EQ(KZWrite(file, "XYZ", 1, 3), 3u);
    EXPECT_EQ(KZFlush(file), 0);
    EXPECT_EQ(KZTell(file), 9);
    EXPECT_EQ(KZStreamGetLength(file), 9);
    // Offset 4 lands just after "abc-". A read asking for 8 one-byte elements then gets only the 5
    // that remain. That short read is not an error, so the status stays 0.
    EXPECT_EQ(KZSeek(file, 4, SEEK_SET), 0);
    char buffer[8] = {};
    EXPECT_EQ(KZRead(file, buffer, 1, 8), 5u);
    EXPECT_EQ(std::string(buffer, 5), "42XYZ");
    EXPECT_EQ(KZStreamGetStatus(file), 0);
    EXPECT_EQ(KZFileClose(file), 0);
    EXPECT_EQ(folder.read("data.bin"), "abc-42XYZ");
}

TEST_F(KZFileTest, LengthOfAFileOpenedForAppendingCountsTheBytesOnDisk) {
    folder.write("log.txt", "0123456789");
    KZFile* file = open("log.txt", "ab");
    ASSERT_NE(file, nullptr);
    // The length must be the 10 bytes already on disk, even though the file was opened for
    // appending.
    EXPECT_EQ(KZFileGetLength(file), 10);
    EXPECT_EQ(KZFileWrite(file, "ab", 1, 2), 2u);
    // The flush lets the two new bytes reach the file before the length is asked again.
    EXPECT_EQ(KZFileFlush(file), 0);
    EXPECT_EQ(KZFileGetLength(file), 12);
    EXPECT_EQ(KZFileClose(file), 0);
}

TEST_F(KZFileTest, AfterCloseEveryReferenceSeesAClosedFile) {
    folder.write("closed.txt", "content");
    KZFile* file = open("closed.txt", "rb");
    ASSERT_NE(file, nullptr);
    // Retaining gives a second reference to the same object, so what close does through one
    // reference is seen through the other.
    KZFile* other = static_cast<KZFile*>(KZRetain(file));
    EXPECT_EQ(KZFileClose(file), 0);
    // After close, each accessor answers its neutral value. The stream is null, counts are 0,
    // seek, tell and status are -1, and flush and length are 0.
    EXPECT_EQ(KZFileGetStream(other), nullptr);
    char buffer[4];
    EXPECT_EQ(KZFileRead(other, buffer, 1, 4), 0u);
    EXPECT_EQ(KZRead(other, buffer, 1, 4), 0u);
    EXPECT_EQ(KZFileWrite(other, "x", 1, 1), 0u);
    EXPECT_EQ(KZFileSeek(other, 0, SEEK_SET), -1);
    EXPECT_EQ(KZFileTell(other), -1);
    EXPECT_EQ(KZFileGetStatus(other), -1);
    EXPECT_EQ(KZFileFlush(other), 0);
    EXPECT_EQ(KZFileGetLength(other), 0);
    // A second close finds no stream; it still consumes the reference.
    EXPECT_EQ(KZFileClose(other), -1);
}

TEST_F(KZFileTest, NullFileGivesTheNeutralResults) {
    char buffer[1];
    // A null file answers like a closed one.
    EXPECT_EQ(KZFileClose(nullptr), -1);
    EXPECT_EQ(KZFileGetStream(nullptr), nullptr);
    EXPECT_EQ(KZFileRead(nullptr, buffer, 1, 1), 0u);
    EXPECT_EQ(KZFileSeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(KZFileTell(nullptr), -1);
    EXPECT_EQ(KZFileGetStatus(nullptr), -1);
    EXPECT_EQ(KZFileGetLength(nullptr), 0);
}

// A stream over a duplicate of standard output's descriptor stands in for standard output: the
// test may close it without closing the test program's own output.
TEST_F(KZFileTest, AStreamTheObjectDoesNotOwnSurvivesReleaseButNotClose) {
    // Duplicating the descriptor first means that closing the stream closes only the copy.
    FILE* stream = fdopen(dup(STDOUT_FILENO), "w");
    ASSERT_NE(stream, nullptr);
    // The false argument marks the stream as one the object does not own.
    KZFile* wrapper = KZFileInitWithStream(KZAlloc(KZFileClass(), 0), stream, false);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(KZFileGetStream(wrapper), stream);
    KZRelease(wrapper);
    // Still open: the release did not close it.
    EXPECT_EQ(std::fflush(stream), 0);
    EXPECT_NE(fileno(stream), -1);

    // A second wrapper, which also does not own the stream, closes it explicitly. KZFileClose
    // closes the stream even though the object never owned it.
    KZFile* closer = KZFileInitWithStream(KZAlloc(KZFileClass(), 0), stream, false);
    EXPECT_EQ(KZFileClose(closer), 0);
}

TEST_F(KZFileTest, AnOwnedStreamIsClosedWhenTheObjectIsReleased) {
    KZFile* file = open("owned.txt", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(KZFileWrite(file, "kept", 1, 4), 4u);
    // Finalizing closes, and so flushes, the stream.
    KZRelease(file);
    EXPECT_EQ(folder.read("owned.txt"), "kept");
}

} // namespace
