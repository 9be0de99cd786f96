// KZData and KZMutableData: inits (with the no-copy form that never writes the caller's bytes),
// copies, access and its range reports, ordering and hashing, mutation, the Stream, reading
// files, and the UTF-16 form of strings that data objects carry.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZBuffer.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"
#include "runtime/KZFile.h"
#include "runtime/KZNumber.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a new data object, immutable unless mutableData is set.
KZOwned<KZData> newData(const Bytes& bytes, bool mutableData = false) {
    return own<KZData>(KZDataInitWithBytes(KZAlloc(mutableData ? KZMutableDataClass() : KZDataClass(), 0),
                                           bytes.data(), static_cast<int64_t>(bytes.size())));
}

Bytes bytesOf(KZData* data) {
    // The start is taken as byte end minus length, because KZDataGetBytePtr reports an error for
    // index 0 of empty data (an index equal to the length is outside). This way empty data gives
    // an empty vector without a message.
    const uint8_t* start = static_cast<const uint8_t*>(KZDataGetByteEnd(data)) - KZDataGetLength(data);
    return Bytes(start, start + KZDataGetLength(data));
}

std::string textOf(KZString* string) {
    return KZStringGetCStringPtr(string);
}

KZString* dataConstant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The autorelease pool nests inside the recorder's set-up and tear-down, so autoreleased results
// such as descriptions and wide-char data drain at the end of each test.
class KZDataTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }
};

TEST_F(KZDataTest, InitsFillTheBytes) {
    const Bytes source{1, 2, 3};
    KZOwned<KZData> copied = newData(source);
    EXPECT_EQ(bytesOf(copied.get()), source);
    // An init with bytes takes a copy instead of pointing at the caller's vector.
    EXPECT_NE(KZDataGetBytePtr(copied.get(), 0), static_cast<const void*>(source.data()));
    // A length init gives that many zero bytes, whereas a capacity init only reserves room and
    // leaves the length at 0.
    KZOwned<KZData> zeros = own<KZData>(KZDataInitWithLength(KZAlloc(KZDataClass(), 0), 4));
    EXPECT_EQ(bytesOf(zeros.get()), (Bytes{0, 0, 0, 0}));
    KZOwned<KZData> reserved = own<KZData>(KZDataInitWithCapacity(KZAlloc(KZMutableDataClass(), 0), 100));
    EXPECT_EQ(KZDataGetLength(reserved.get()), 0);
    // Null bytes with a count of 5 give empty data, and no error is recorded (checked at the end
    // of the test).
    KZOwned<KZData> none = own<KZData>(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), nullptr, 5));
    EXPECT_EQ(KZDataGetLength(none.get()), 0);
    KZOwned<KZData> wrapped =
        own<KZData>(KZDataInitWithBytesNoCopy(KZAlloc(KZDataClass(), 0), source.data(), 3));
    // The no-copy form points straight at the caller's bytes.
    EXPECT_EQ(KZDataGetBytePtr(wrapped.get(), 0), static_cast<const void*>(source.data()));
    EXPECT_EQ(KZDataInitWithBytes(nullptr, source.data(), 3), nullptr);
    EXPECT_EQ(KZGetClass(copied.get()), KZDataClass());
    EXPECT_FALSE(KZIsMutable(copied.get()));
    EXPECT_TRUE(KZIsMutable(reserved.get()));
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZDataTest, NoCopyMutableDataNeverWritesTheCallersBytes) {
    // Each case checks both the changed contents and that the caller's vector still equals the
    // original. So every mutation of no-copy mutable data must move the bytes into storage of its
    // own before writing.
    Bytes caller{1, 2, 3, 4};
    const Bytes original = caller;
    struct Case {
        const char* name;
        void (*change)(KZData* data);
        Bytes result;
    };
    // Deleting {1, 2} removes the 2 and 3, leaving {1, 4}. The write puts one byte at the cursor,
    // which is still 0 on new data. The mutable pointer is taken at index 3, the last byte.
    const std::vector<Case> cases{
        {"append", [](KZData* d) { KZDataAppendBytes(d, "\x05", 1); }, {1, 2, 3, 4, 5}},
        {"replace",
         [](KZData* d) {
             KZDataReplaceBytes(d, KZRange{0, 1}, "\x09", 1);
         },
         {9, 2, 3, 4}},
        {"delete",
         [](KZData* d) {
             KZDataDeleteBytes(d, KZRange{1, 2});
         },
         {1, 4}},
        {"set length", [](KZData* d) { KZDataSetLength(d, 2); }, {1, 2}},
        {"write", [](KZData* d) { KZDataWrite(d, "\x07", 1, 1); }, {7, 2, 3, 4}},
        {"mutable pointer",
         [](KZData* d) { *static_cast<uint8_t*>(KZDataGetMutableBytePtr(d, 3)) = 8; },
         {1, 2, 3, 8}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A new wrapper per case, so each change starts from the caller's four bytes.
        KZOwned<KZData> data =
            own<KZData>(KZDataInitWithBytesNoCopy(KZAlloc(KZMutableDataClass(), 0), caller.data(), 4));
        item.change(data.get());
        EXPECT_EQ(bytesOf(data.get()), item.result);
        EXPECT_EQ(caller, original);
    }
}

TEST_F(KZDataTest, CopiesKeepTheSourcesMutability) {
    KZOwned<KZData> fixed = newData({1, 2});
    KZOwned<KZData> growable = newData({1, 2}, true);
    // The encoding is set on the mutable source to show that a copy carries it over.
    KZDataSetEncoding(growable.get(), 11);

    // Copying immutable data gives the same object. Copying mutable data gives a new object that
    // is still of the mutable class.
    KZOwned<KZData> sameObject = own<KZData>(KZCopy(fixed.get()));
    EXPECT_EQ(sameObject.get(), fixed.get());
    KZOwned<KZData> copy = own<KZData>(KZCopy(growable.get()));
    EXPECT_NE(copy.get(), growable.get());
    EXPECT_EQ(KZGetClass(copy.get()), KZMutableDataClass());
    EXPECT_EQ(bytesOf(copy.get()), (Bytes{1, 2}));
    EXPECT_EQ(KZDataGetEncoding(copy.get()), 11u);
    KZOwned<KZData> mutableCopy = own<KZData>(KZMutableCopy(fixed.get()));
    EXPECT_EQ(KZGetClass(mutableCopy.get()), KZMutableDataClass());
    KZDataAppendBytes(mutableCopy.get(), "\x03", 1);
    EXPECT_EQ(bytesOf(fixed.get()), (Bytes{1, 2}));

    // Making the data immutable changes the class of the object in place and returns that same
    // object.
    EXPECT_EQ(KZDataMakeImmutable(copy.get()), copy.get());
    EXPECT_EQ(KZGetClass(copy.get()), KZDataClass());
    EXPECT_EQ(KZDataCopy(nullptr), nullptr);
    EXPECT_EQ(KZDataMutableCopy(nullptr), nullptr);
}

TEST_F(KZDataTest, AccessChecksIndexesAndRanges) {
    KZOwned<KZData> data = newData({10, 11, 12});
    const uint8_t* start = static_cast<const uint8_t*>(KZDataGetBytePtr(data.get(), 0));
    // An empty range at the end (3, 0) gives null without an error; the message list is still
    // empty afterwards.
    EXPECT_EQ(KZDataGetByteRange(data.get(), KZRange{1, 2}), start + 1);
    EXPECT_EQ(KZDataGetByteRange(data.get(), KZRange{3, 0}), nullptr);
    EXPECT_TRUE(messages().empty());

    struct Case {
        KZRange range;
        std::string message;
    };
    // Each bad range is reported twice, once by KZDataGetByteRange and once by KZDataGetBytes.
    // Both messages name KZDataGetByteRange, so KZDataGetBytes checks through it.
    for (const Case& item : std::vector<Case>{
             {{3, 1}, "ERROR: KZDataGetByteRange: Range 3,1 is outside 0,3\n"},
             {{-1, 1}, "ERROR: KZDataGetByteRange: Range -1,1 is outside 0,3\n"},
             {{0, -1}, "ERROR: KZDataGetByteRange: Range 0,-1 is outside 0,3\n"},
             // "%ld" prints the low 32 bits, as in every message of the runtime.
             {{1, INT64_MAX}, "ERROR: KZDataGetByteRange: Range 1,-1 is outside 0,3\n"},
         }) {
        clearMessages();
        EXPECT_EQ(KZDataGetByteRange(data.get(), item.range), nullptr);
        uint8_t buffer[4] = {};
        EXPECT_EQ(KZDataGetBytes(data.get(), item.range, buffer), 0);
        EXPECT_EQ(texts(RecordedChannel::Error), (std::vector<std::string>{item.message, item.message}));
    }

    clearMessages();
    // Index 3 equals the length, which lies outside 0,3.
    EXPECT_EQ(KZDataGetBytePtr(data.get(), 3), nullptr);
    uint8_t buffer[2] = {};
    // Copies bytes 11 and 12, so buffer[1] is 12.
    EXPECT_EQ(KZDataGetBytes(data.get(), KZRange{1, 2}, buffer), 2);
    EXPECT_EQ(buffer[1], 12);
    // An empty range at the end copies nothing and records no error; only the null buffer and the
    // immutable data below are reported.
    EXPECT_EQ(KZDataGetBytes(data.get(), KZRange{3, 0}, buffer), 0);
    EXPECT_EQ(KZDataGetBytes(data.get(), KZRange{0, 1}, nullptr), 0);
    EXPECT_EQ(KZDataGetMutableBytePtr(data.get(), 0), nullptr);
    EXPECT_EQ(
        texts(RecordedChannel::Error),
        (std::vector<std::string>{"ERROR: KZDataGetBytePtr: Index 3 is outside 0,3\n",
                                  "ERROR: KZDataGetBytes: Trying to copy to a NULL buffer.\n",
                                  "ERROR: KZDataGetMutableBytePtr: Expected kind of class KZMutableData, "
                                  "received KZData\n"}));
    // Null data reads as length 0, null pointer and encoding 0, with no messages.
    EXPECT_EQ(KZDataGetLength(nullptr), 0);
    EXPECT_EQ(KZDataGetBytePtr(nullptr, 0), nullptr);
    EXPECT_EQ(KZDataGetEncoding(nullptr), 0u);
}

TEST_F(KZDataTest, ComparesAsBytesThenLength) {
    struct Case {
        Bytes a;
        Bytes b;
        int sign;
    };
    // Bytes decide before length. {1, 3} is greater than {1, 2, 3} because 3 > 2 at index 1, while
    // {1, 2} is less than {1, 2, 3} only because it is shorter.
    const std::vector<Case> cases{
        {{1, 2}, {1, 2, 3}, -1}, {{1, 3}, {1, 2, 3}, 1}, {{1, 2, 3}, {1, 2}, 1}, {{}, {}, 0},
        {{0x80}, {0x7F}, 1}, // bytes are unsigned
        {{5, 6}, {5, 6}, 0},
    };
    for (const Case& item : cases) {
        KZOwned<KZData> a = newData(item.a);
        // b is mutable, so the comparison also crosses the two classes.
        KZOwned<KZData> b = newData(item.b, true);
        const int32_t order = KZCompare(a.get(), b.get());
        // Only the sign of the result is compared.
        EXPECT_EQ((order > 0) - (order < 0), item.sign);
        EXPECT_EQ(KZEqual(a.get(), b.get()), item.sign == 0);
        if (item.sign == 0) {
            EXPECT_EQ(KZHash(a.get()), KZHash(b.get()));
        }
    }
    KZOwned<KZData> shorter = newData({1, 2});
    KZOwned<KZData> longer = newData({1, 2, 3});
    // KZDataCompare gives exactly -1 for the shorter prefix.
    EXPECT_EQ(KZDataCompare(shorter.get(), longer.get()), -1);
    // Data and a string with the same bytes are not equal.
    EXPECT_FALSE(KZEqual(shorter.get(), dataConstant("ab")));
    EXPECT_EQ(KZDataHash(nullptr), 0u);
}

TEST_F(KZDataTest, HashFollowsChanges) {
    KZOwned<KZData> data = newData({}, true);
    // The hash starts at 0 and becomes h * 31 + byte for each byte. "ab" gives 97 * 31 + 98 =
    // 3105.
    EXPECT_EQ(KZHash(data.get()), 0u);
    KZDataAppendBytes(data.get(), "ab", 2);
    const uint64_t before = KZHash(data.get());
    EXPECT_EQ(before, static_cast<uint64_t>('a' * 31 + 'b'));
    KZDataAppendBytes(data.get(), "\xFF", 1);
    // 0xFF is added as -1, so the hash takes bytes as signed while comparison takes them as
    // unsigned: 3105 * 31 - 1 = 96254.
    EXPECT_EQ(KZHash(data.get()), before * 31 + static_cast<uint64_t>(-1));
}

TEST_F(KZDataTest, MutationChangesOnlyMutableData) {
    KZOwned<KZData> data = newData({1, 2, 3}, true);
    // Appending null bytes with a count of 2 appends two zeros.
    KZDataAppendBytes(data.get(), nullptr, 2);
    EXPECT_EQ(bytesOf(data.get()), (Bytes{1, 2, 3, 0, 0}));
    // Deleting {0, 3} leaves {0, 0}, and growing the length by 1 adds a zero.
    KZDataDeleteBytes(data.get(), KZRange{0, 3});
    KZDataIncreaseLength(data.get(), 1);
    EXPECT_EQ(bytesOf(data.get()), (Bytes{0, 0, 0}));
    KZOwned<KZData> other = newData({7, 8});
    KZDataAppendData(data.get(), other.get());
    // After appending {7, 8}, the data is {0, 0, 0, 7, 8}. Replacing the first three bytes with
    // one byte shrinks it to {1, 7, 8}.
    KZDataReplaceBytes(data.get(), KZRange{0, 3}, "\x01", 1);
    EXPECT_EQ(bytesOf(data.get()), (Bytes{1, 7, 8}));
    KZDataSetLength(data.get(), 5);
    EXPECT_EQ(bytesOf(data.get()), (Bytes{1, 7, 8, 0, 0}));
    // Appending data to itself doubles it correctly even though the source is also the target.
    KZDataAppendData(data.get(), data.get());
    EXPECT_EQ(bytesOf(data.get()), (Bytes{1, 7, 8, 0, 0, 1, 7, 8, 0, 0}));
    EXPECT_TRUE(messages().empty());

    // Four refused changes: 9 + 2 runs past the length of 10, a range starting at 11 lies past the
    // end, other is immutable, and a string is not data. The length stays 10 and other keeps {7,
    // 8}.
    KZDataDeleteBytes(data.get(), KZRange{9, 2});
    KZDataReplaceBytes(data.get(), KZRange{11, 0}, "x", 1);
    KZDataAppendBytes(other.get(), "x", 1);
    KZDataAppendData(data.get(), static_cast<KZData*>(static_cast<void*>(dataConstant("x"))));
    EXPECT_EQ(KZDataGetLength(data.get()), 10);
    EXPECT_EQ(bytesOf(other.get()), (Bytes{7, 8}));
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: KZDataDeleteBytes: Range 9,2 is outside 0,10\n",
                  "ERROR: KZDataReplaceBytes: Range 11,0 is outside 0,10\n",
                  "ERROR: KZDataAppendBytes: Expected kind of class KZMutableData, received KZData\n",
                  "ERROR: KZDataAppendData: Expected kind of class KZData, received KZConstantString\n"}));
}

TEST_F(KZDataTest, ImmutableDataRefusesWritesThroughItsInterfaces) {
    KZOwned<KZData> data = newData({1, 2});
    // The generic write, set-length and mutable-pointer calls each report one error on immutable
    // data, and the length stays 2 through every length query.
    EXPECT_EQ(KZWrite(data.get(), "x", 1, 1), 0u);
    KZBufferSetLength(data.get(), 0);
    EXPECT_EQ(KZBufferGetMutableBytePtr(data.get(), 0), nullptr);
    EXPECT_EQ(texts(RecordedChannel::Error).size(), 3u);
    EXPECT_EQ(KZDataGetLength(data.get()), 2);
    EXPECT_EQ(KZBufferGetLength(data.get()), 2);
    EXPECT_EQ(KZStreamGetLength(data.get()), 2);
    EXPECT_EQ(KZGetSizeInBytes(data.get()), 2u);

    KZOwned<KZData> growable = newData({1, 2}, true);
    // The buffer interface grows mutable data with a zero byte.
    KZBufferSetLength(growable.get(), 3);
    EXPECT_EQ(bytesOf(growable.get()), (Bytes{1, 2, 0}));
}

TEST_F(KZDataTest, StreamSeeksReadsAndWrites) {
    KZOwned<KZData> data = newData({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true);
    // Origin 2 counts from the end, so -4 from a length of 10 puts the cursor at 6.
    EXPECT_EQ(KZSeek(data.get(), -4, 2), 0);
    EXPECT_EQ(KZTell(data.get()), 6);
    // Six one-byte elements at 6 overwrite four bytes and add two, which makes the length 12 and
    // leaves the cursor at the end.
    EXPECT_EQ(KZWrite(data.get(), "abcdef", 1, 6), 6u);
    EXPECT_EQ(KZDataGetLength(data.get()), 12);
    EXPECT_EQ(KZTell(data.get()), 12);
    EXPECT_EQ(bytesOf(data.get()), (Bytes{0, 1, 2, 3, 4, 5, 'a', 'b', 'c', 'd', 'e', 'f'}));
    // The description gives the class name and the byte count, and it follows the class switch
    // made by KZDataMakeImmutable.
    EXPECT_EQ(textOf(KZGetDescription(data.get())), "KZMutableData (12 bytes)");
    KZDataMakeImmutable(data.get());
    EXPECT_EQ(textOf(KZGetDescription(data.get())), "KZData (12 bytes)");

    struct Case {
        int32_t offset;
        int32_t origin;
        int32_t result;
        int32_t cursor;
    };
    // Origins 0, 1 and 2 are start, current and end, and targets are clamped to 0..12. -5 from the
    // start gives 0, then 2 from current 3 gives 5, then 100 from current gives 12, and -20 from
    // the end gives 0. Origin 3 returns -1 and leaves the cursor where it was.
    for (const Case& item : std::vector<Case>{
             {-5, 0, 0, 0}, {3, 0, 0, 3}, {2, 1, 0, 5}, {100, 1, 0, 12}, {-20, 2, 0, 0}, {1, 3, -1, 0}}) {
        EXPECT_EQ(KZSeek(data.get(), item.offset, item.origin), item.result);
        EXPECT_EQ(KZTell(data.get()), item.cursor);
    }
    KZSeek(data.get(), 5, 0);
    uint16_t pairs[4] = {};
    EXPECT_EQ(KZRead(data.get(), pairs, 2, 4), 3u); // 7 bytes left: three whole elements
    // The cursor ends at 12 even though the three pairs cover only six of the seven bytes.
    EXPECT_EQ(KZTell(data.get()), 12);
    // At the end, a read gives 0 elements.
    EXPECT_EQ(KZRead(data.get(), pairs, 1, 1), 0u);
    EXPECT_EQ(KZDataSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(KZDataTell(nullptr), -1);
}

// A folder of its own under the system's temporary folder, removed with its files.
class DataTestFolder {
public:
    DataTestFolder() {
        // Uses TMPDIR when set, otherwise /tmp.
        std::string pattern = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/kzdata.XXXXXX";
        // mkdtemp fills in the XXXXXX of the pattern in place. On failure the path is empty, which
        // the test checks before use.
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    // Files go first, because rmdir only removes an empty folder.
    ~DataTestFolder() {
        for (const std::string& file : files_)
            std::remove(file.c_str());
        rmdir(path_.c_str());
    }
    std::string write(const char* name, const Bytes& bytes) {
        const std::string file = path_ + "/" + name;
        FILE* stream = std::fopen(file.c_str(), "wb");
        if (stream != nullptr) {
            // With no bytes, the file is created empty and nothing is written.
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
            std::fclose(stream);
        }
        // The path is recorded even if opening failed, so the destructor still attempts its
        // removal.
        files_.push_back(file);
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Takes void* because the tests pass a path string, an open file or another object.
KZOwned<KZData> readFile(void* path) {
    return own<KZData>(KZDataInitWithContentsOfFile(KZAlloc(KZDataClass(), 0), path));
}

KZOwned<KZString> pathString(const std::string& path) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), path.c_str()));
}

TEST_F(KZDataTest, ReadsWholeFilesOrNothing) {
    DataTestFolder folder;
    ASSERT_FALSE(folder.path().empty());
    Bytes contents(1000);
    for (size_t i = 0; i < contents.size(); i++)
        contents[i] = static_cast<uint8_t>(i * 7);
    const Bytes zeroFirst{0, 1, 0};
    struct Case {
        std::string path;
        bool readable;
        Bytes bytes;
    };
    // The {0, 1, 0} case checks that zero bytes do not end the read early. A missing path and a
    // folder both give null data without any message.
    const std::vector<Case> cases{
        {folder.write("full", contents), true, contents},
        {folder.write("zeros", zeroFirst), true, zeroFirst},
        {folder.write("empty", {}), true, {}},
        {folder.path() + "/missing", false, {}},
        {folder.path(), false, {}}, // a folder is no file
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.path);
        KZOwned<KZString> path = pathString(item.path);
        KZOwned<KZData> data = readFile(path.get());
        ASSERT_EQ(data != nullptr, item.readable);
        if (data != nullptr) {
            EXPECT_EQ(bytesOf(data.get()), item.bytes);
        }
    }
    EXPECT_TRUE(messages().empty());

    // An open file reads from its position to its end.
    KZOwned<KZFile> file(KZFileOpen(pathString(cases[0].path).get(), "rb"));
    ASSERT_NE(file.get(), nullptr);
    ASSERT_EQ(KZFileSeek(file.get(), 990, SEEK_SET), 0);
    // A file positioned at 990 yields only the last 10 of its 1000 bytes.
    EXPECT_EQ(bytesOf(readFile(file.get()).get()), Bytes(contents.end() - 10, contents.end()));

    KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithInt32(1));
    // A non-file object still gives a data object, but an empty one, and the error quotes the
    // object's description, '1'.
    KZOwned<KZData> notAFile = readFile(number.get());
    EXPECT_EQ(KZDataGetLength(notAFile.get()), 0);
    EXPECT_EQ(texts(RecordedChannel::Error),
              std::vector<std::string>{"ERROR: KZDataInitWithContentsOfFile: '1' is not a file.\n"});
}

TEST_F(KZDataTest, StringsGiveTheirUtf16Units) {
    KZOwned<KZString> text =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "\xC3\xA9\xE2\x82\xAC"));
    KZData* data = KZStringGetWideCharData(text.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(KZGetClass(data), KZDataClass());
    EXPECT_EQ(KZDataGetLength(data), 6);
    const char16_t* units = KZStringGetWideCharPtr(text.get());
    EXPECT_EQ(units[0], 0x00E9);
    EXPECT_EQ(units[1], 0x20AC);
    EXPECT_EQ(units[2], 0x0000);

    // Null and empty strings give null data, while the pointer form still gives a zero-terminated
    // buffer. For "a", the zero follows the single unit.
    EXPECT_EQ(KZStringGetWideCharData(nullptr), nullptr);
    EXPECT_EQ(KZStringGetWideCharData(dataConstant("")), nullptr);
    EXPECT_EQ(KZStringGetWideCharPtr(nullptr)[0], 0);
    EXPECT_EQ(KZStringGetWideCharPtr(dataConstant(""))[0], 0);
    EXPECT_EQ(KZStringGetWideCharPtr(dataConstant("a"))[1], 0);
}

} // namespace
