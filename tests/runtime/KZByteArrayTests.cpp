// Byte arrays: growth steps, external storage copied out on the first change, replacing inside
// the capacity and with a source in the array itself, alignment, the four NULs after the end,
// and the Buffer wrappers over an object that embeds an array.
#include "RuntimeObjects.h"

#include "runtime/KZBuffer.h"
#include "runtime/KZByteArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string contents(const KZByteArray& array) {
    // Built from the length, so it may contain NULs, as in the case that replaces with NULL bytes.
    return std::string(reinterpret_cast<const char*>(array.bytes), static_cast<size_t>(array.length));
}

// Owned storage ends in four NULs.
bool terminated(const KZByteArray& array) {
    // Reads four bytes past the end. It needs storage the array owns with room after the length.
    static const uint8_t zeros[4] = {};
    return std::memcmp(array.bytes + array.length, zeros, 4) == 0;
}

class KZByteArrayTest : public ::testing::Test {
protected:
    // Tests call Finalize partway through and then append again. A finalized array is expected to
    // work as an empty one.
    void SetUp() override { KZByteArrayInit(&array_); }
    void TearDown() override { KZByteArrayFinalize(&array_); }
    KZByteArray array_;
};

TEST_F(KZByteArrayTest, GrowthStartsAt64AndAddsAQuarter) {
    // A fresh array points at the shared empty storage until the first byte arrives.
    EXPECT_EQ(array_.bytes, KZByteArrayEmptyStorage);
    KZByteArrayAppendBytes(&array_, "a", 1);
    EXPECT_EQ(array_.capacity, 64);
    const uint8_t* first = array_.bytes;
    for (int i = 1; i < 63; i++)
        KZByteArrayAppendBytes(&array_, "b", 1);
    EXPECT_EQ(array_.length, 63);
    EXPECT_EQ(array_.bytes, first);
    // Growth comes when the 64th byte arrives. 80 is 64 plus a quarter, 16.
    KZByteArrayAppendBytes(&array_, "c", 1);
    EXPECT_EQ(array_.capacity, 80);
    EXPECT_EQ(contents(array_), "a" + std::string(62, 'b') + "c");
    EXPECT_TRUE(terminated(array_));
    // NULL bytes append zeros. A length of 264 needs more than 80 plus a quarter (100), so the
    // capacity becomes exactly 264.
    KZByteArrayAppendBytes(&array_, nullptr, 200);
    EXPECT_EQ(array_.capacity, 264);
}

TEST_F(KZByteArrayTest, ExternalBytesAreCopiedOutAndLeftAlone) {
    // Only the first 10 bytes are viewed. The '!' at index 10 shows the array never writes past
    // its view.
    char external[] = "0123456789!";
    KZByteArrayInitWithExternalStorage(&array_, external, 10);
    EXPECT_TRUE(KZByteArrayHasExternalStorage(&array_));
    KZByteArrayAppendBytes(&array_, "x", 1);
    EXPECT_FALSE(KZByteArrayHasExternalStorage(&array_));
    EXPECT_EQ(contents(array_), "0123456789x");
    // The first change copies the bytes out, and the caller's buffer stays untouched.
    EXPECT_STREQ(external, "0123456789!");

    KZByteArrayFinalize(&array_);
    KZByteArrayInitWithExternalStorage(&array_, external, 10);
    // Shortening also leaves the external buffer as it was. The terminator check then shows the
    // four bytes come from the array's own storage.
    KZByteArraySetLength(&array_, 4);
    EXPECT_EQ(contents(array_), "0123");
    EXPECT_TRUE(terminated(array_));
    EXPECT_STREQ(external, "0123456789!");
}

TEST_F(KZByteArrayTest, ReplacingMovesTheTail) {
    struct Case {
        KZRange range;
        const char* bytes;
        std::string expected;
    };
    const Case cases[] = {
        {{2, 3}, "XY", "01XY56789"},
        {{2, 0}, "XY", "01XY23456789"},
        {{0, 10}, "", ""},
        {{9, 1}, "XYZ", "012345678XYZ"},
        {{3, 4},
         nullptr,
         std::string("012\0\0\0\0"
                     "789",
                     10)},
    };
    for (const Case& c : cases) {
        KZByteArrayFinalize(&array_);
        KZByteArrayAppendBytes(&array_, "0123456789", 10);
        const int64_t count = c.bytes != nullptr ? static_cast<int64_t>(std::strlen(c.bytes)) : 4;
        KZByteArrayReplaceBytes(&array_, c.range, c.bytes, count);
        EXPECT_EQ(contents(array_), c.expected) << c.range.location << "," << c.range.length;
        EXPECT_TRUE(terminated(array_));
    }
}

TEST_F(KZByteArrayTest, ASourceInsideTheArraySurvivesGrowthAndMoves) {
    KZByteArrayAppendBytes(&array_, "abcdefgh", 8);
    // The source "cdef" lies inside the array and shifts when the tail moves. The result shows it
    // was read correctly.
    KZByteArrayReplaceBytes(&array_, KZRange{0, 0}, array_.bytes + 2, 4);
    EXPECT_EQ(contents(array_), "cdefabcdefgh");
    KZByteArrayReserve(&array_, 200);
    for (int i = 0; i < 5; i++)
        KZByteArrayAppendBytes(&array_, array_.bytes, array_.length);
    EXPECT_EQ(array_.length, 12 * 32);
    EXPECT_EQ(contents(array_).substr(12 * 31), "cdefabcdefgh");
}

TEST_F(KZByteArrayTest, AlignAppendsZerosUpToTheMultiple) {
    struct Case {
        int64_t length;
        int64_t appended;
    };
    // Worked: 5 needs 3 zeros to reach 8. 8 and 0 are already multiples of 4 and get none.
    for (const Case& c : {Case{5, 3}, Case{8, 0}, Case{0, 0}}) {
        KZByteArrayFinalize(&array_);
        KZByteArrayAppendBytes(&array_, nullptr, c.length);
        EXPECT_EQ(KZByteArrayAlign(&array_, 4), c.appended) << c.length;
        EXPECT_EQ(array_.length, c.length + c.appended) << c.length;
    }
}

TEST_F(KZByteArrayTest, ReserveAndSetLengthKeepTheBytesAndTheTerminator) {
    // Setting length 0 on an empty array keeps the shared empty storage.
    KZByteArraySetLength(&array_, 0);
    EXPECT_EQ(array_.bytes, KZByteArrayEmptyStorage);
    KZByteArrayAppendBytes(&array_, "abc", 3);
    // Reserve never shrinks: 10 leaves 64. A reserve of 100 sets exactly 100, not a quarter step.
    KZByteArrayReserve(&array_, 10);
    EXPECT_EQ(array_.capacity, 64);
    KZByteArrayReserve(&array_, 100);
    EXPECT_EQ(array_.capacity, 100);
    EXPECT_EQ(contents(array_), "abc");
    EXPECT_TRUE(terminated(array_));
    KZByteArraySetLength(&array_, 2);
    EXPECT_EQ(contents(array_), "ab");
    EXPECT_TRUE(terminated(array_));
    // Growing the length to 150 sets the capacity to exactly 150, with the NULs still after the
    // end.
    KZByteArraySetLength(&array_, 150);
    EXPECT_EQ(array_.capacity, 150);
    EXPECT_TRUE(terminated(array_));
}

struct BufferObject {
    // The object header comes first, so an object pointer can be cast straight to BufferObject.
    KZObject header;
    KZByteArray bytes;
};

TEST(KZBuffer, TheWrappersCallTheObjectsInterface) {
    KZOwned<KZClass> cls =
        own<KZClass>(KZNewClass(nullptr, KZObjectClass(), sizeof(BufferObject), 0, nullptr,
                                [](void* o) { KZByteArrayFinalize(&static_cast<BufferObject*>(o)->bytes); }));
    KZInterface* interface = KZNewInterface(KZSelector_Buffer());
    KZBufferInterface* buffer = reinterpret_cast<KZBufferInterface*>(interface);
    buffer->getLength = [](void* o) { return static_cast<BufferObject*>(o)->bytes.length; };
    buffer->getBytePtr = [](void* o, int64_t i) -> const void* {
        return static_cast<BufferObject*>(o)->bytes.bytes + i;
    };
    buffer->setLength = [](void* o, int64_t length) {
        KZByteArraySetLength(&static_cast<BufferObject*>(o)->bytes, length);
    };
    buffer->getMutableBytePtr = [](void* o, int64_t i) -> void* {
        return static_cast<BufferObject*>(o)->bytes.bytes + i;
    };
    KZInstallInterface(cls.get(), interface);
    KZRelease(interface);

    KZOwned<BufferObject> object = own<BufferObject>(KZInit(KZAlloc(cls.get(), 0)));
    // The embedded array is set up by hand after KZInit, before any wrapper touches it.
    KZByteArrayInit(&object->bytes);
    KZBufferSetLength(object.get(), 3);
    // The mutable pointer at index 0 has room for the 3 bytes the length was set to.
    std::memcpy(KZBufferGetMutableBytePtr(object.get(), 0), "xyz", 3);
    EXPECT_EQ(KZBufferGetLength(object.get()), 3);
    EXPECT_EQ(*static_cast<const char*>(KZBufferGetBytePtr(object.get(), 2)), 'z');
}

} // namespace
