// Encoding words and the type table, and the generic comparison calls with their NULL rules.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZComparison.h"
#include "runtime/KZEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Matrix bit, type in bits 24 and up, rows from bit 12, columns in the low 12 bits.
KZEncoding matrix(uint32_t type, uint32_t rows, uint32_t columns) {
    return KZEncodingMatrixBit | (type << 24) | (rows << 12) | columns;
}

TEST(KZEncoding, SizesNamesAndTests) {
    struct Case {
        KZEncoding encoding;
        uint64_t size;
        const char* name;
        bool integer, number, real;
    };
    // A 4×4 float matrix is 16 × 4 = 64 bytes. A count of 0 gives size 0 and counts as no number
    // at all. Type 12 has no name or size yet still tests as an integer and a number. Type 40
    // reads as void.
    const Case cases[] = {
        {matrix(KZEncodingTypeFloat, 4, 4), 64, "float", false, true, true},
        {KZEncode(KZEncodingTypeKeyedObject, 2), 32, "key:object", false, false, false},
        {KZEncode(KZEncodingTypeInt32, 1), 4, "int32_t", true, true, false},
        {KZEncode(KZEncodingTypeUInt64, 3), 24, "uint64_t", true, true, false},
        {KZEncode(KZEncodingTypeDouble, 0), 0, "double", false, false, false},
        {KZEncode(12, 5), 0, "invalid", true, true, false},
        {KZEncode(40, 1), 0, "void", false, false, false},
        {KZEncode(KZEncodingTypeVoid, 1), 0, "void", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KZEncodingGetSize(c.encoding), c.size) << c.name;
        EXPECT_STREQ(KZEncodingGetTypeName(c.encoding), c.name);
        EXPECT_EQ(KZEncodingIsInteger(c.encoding), c.integer) << c.name;
        EXPECT_EQ(KZEncodingIsNumber(c.encoding), c.number) << c.name;
        EXPECT_EQ(KZEncodingIsReal(c.encoding), c.real) << c.name;
    }
}

// Integer codes start at 8 and at 16, each offset by size − 1: 8 + 4 − 1 = 11 has size 4.
TEST(KZEncoding, IntegerCodesFollowTheSizeRule) {
    for (uint32_t size : {1u, 2u, 4u, 8u}) {
        EXPECT_EQ(KZEncodingTypeGetSize(8 + size - 1), size);
        EXPECT_EQ(KZEncodingTypeGetSize(16 + size - 1), size);
    }
    EXPECT_EQ(KZEncodingTypeGetSize(0), 0u);
    EXPECT_EQ(KZEncodingTypeGetSize(26), 0u);
    // The type size ignores the count: seven doubles still give 8.
    EXPECT_EQ(KZEncodingGetTypeSize(KZEncode(KZEncodingTypeDouble, 7)), 8u);
}

// Null equals only null and orders before any object. Two plain objects compare and hash by their
// pointers. KZReverseCompare negates KZCompare, and a null hashes to 0.
TEST(KZComparison, NullRulesAndTheObjectsOwnComparison) {
    KZOwned<void> a = own<void>(KZInit(KZAlloc(KZObjectClass(), 0)));
    KZOwned<void> b = own<void>(KZInit(KZAlloc(KZObjectClass(), 0)));
    EXPECT_TRUE(KZEqual(nullptr, nullptr));
    EXPECT_FALSE(KZEqual(a.get(), nullptr));
    EXPECT_FALSE(KZEqual(nullptr, a.get()));
    EXPECT_FALSE(KZEqual(a.get(), b.get()));
    EXPECT_EQ(KZCompare(nullptr, a.get()), -1);
    EXPECT_EQ(KZCompare(a.get(), nullptr), 1);
    EXPECT_EQ(KZCompare(a.get(), a.get()), 0);
    EXPECT_EQ(KZCompare(a.get(), b.get()), KZPointerCompare(a.get(), b.get()));
    EXPECT_EQ(KZReverseCompare(a.get(), b.get()), -KZCompare(a.get(), b.get()));
    EXPECT_EQ(KZReverseCompare(nullptr, nullptr), 0);
    EXPECT_EQ(KZHash(nullptr), 0u);
    EXPECT_EQ(KZHash(a.get()), KZPointerHash(a.get()));
}

} // namespace
