// Numbers: comparison in the first operand's type, the casts with their saturating real-to-integer
// cells, conversion of flat runs and matrix blocks, hashes, the placeholders and initialisers,
// copies, the visitors and fill functions, and the fatal undefined cells.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZHash.h"
#include "runtime/KZLock.h"
#include "runtime/KZNumber.h"
#include "runtime/KZNumberTables.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr KZEncoding matrixEncoding(uint32_t type, uint32_t rows, uint32_t columns) {
    // The matrix bit is set, the element type sits from bit 24 up, the row count from bit 12 and
    // the column count in the low 12 bits. For example, 4 rows and 4 columns put 4<<12 | 4 below
    // the type.
    return KZEncodingMatrixBit | (type << 24) | (rows << 12) | columns;
}

template <typename Value>
KZOwned<KZNumber> newNumber(uint32_t type, std::vector<Value> values) {
    // The encoding's count is the vector's size, so the number holds exactly the given values in
    // the given type.
    return own<KZNumber>(KZNumberInit(KZAlloc(KZNumberClass(), 0), values.data(),
                                      KZEncode(type, static_cast<uint32_t>(values.size()))));
}

template <typename Value>
KZOwned<KZNumber> newScalar(uint32_t type, Value value) {
    return newNumber(type, std::vector<Value>{value});
}

template <typename Value>
std::vector<Value> valuesOf(const KZNumber* number) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    // The byte size from the encoding, divided by sizeof(Value), gives the element count.
    // KZNumberGetValue gets no target type, so Value must be the number's own element type.
    std::vector<Value> values(KZEncodingGetSize(encoding) / sizeof(Value));
    KZNumberGetValue(number, values.data());
    return values;
}

// The operands are built by factories, so each run makes fresh numbers. expected is the sign of
// the comparison, -1, 0 or 1.
struct CompareCase {
    const char* name;
    KZOwned<KZNumber> (*first)();
    KZOwned<KZNumber> (*second)();
    int32_t expected;
};

// The second operand is cast to the first's type element by element. So 257 becomes int8 1 and
// ties with 1, while 2.9 truncates to 2. -56 and 200 are the same byte either way. -1 becomes the
// uint32 4294967295, which is above 1, and 1e30 saturates to the uint64 maximum. A shorter vector
// that matches the longer one's start compares lower.
const CompareCase compareCases[] = {
    {"int8 1 against int16 257 (257 becomes 1)", [] { return newScalar<int8_t>(KZEncodingTypeInt8, 1); },
     [] { return newScalar<int16_t>(KZEncodingTypeInt16, 257); }, 0},
    {"int16 257 against int8 1", [] { return newScalar<int16_t>(KZEncodingTypeInt16, 257); },
     [] { return newScalar<int8_t>(KZEncodingTypeInt8, 1); }, 1},
    {"int32 2 against float 2.9 (2.9 truncates)", [] { return newScalar<int32_t>(KZEncodingTypeInt32, 2); },
     [] { return newScalar<float>(KZEncodingTypeFloat, 2.9f); }, 0},
    {"float 2.9 against int32 2", [] { return newScalar<float>(KZEncodingTypeFloat, 2.9f); },
     [] { return newScalar<int32_t>(KZEncodingTypeInt32, 2); }, 1},
    {"uint8 200 against int8 -56", [] { return newScalar<uint8_t>(KZEncodingTypeUInt8, 200); },
     [] { return newScalar<int8_t>(KZEncodingTypeInt8, -56); }, 0},
    {"int8 -56 against uint8 200", [] { return newScalar<int8_t>(KZEncodingTypeInt8, -56); },
     [] { return newScalar<uint8_t>(KZEncodingTypeUInt8, 200); }, 0},
    {"uint32 1 against int32 -1 (unsigned row)", [] { return newScalar<uint32_t>(KZEncodingTypeUInt32, 1); },
     [] { return newScalar<int32_t>(KZEncodingTypeInt32, -1); }, -1},
    {"[1, 2] against [1, 2, 3]",
     [] {
         return newNumber<int32_t>(KZEncodingTypeInt32, {1, 2});
     },
     [] {
         return newNumber<int32_t>(KZEncodingTypeInt32, {1, 2, 3});
     },
     -1},
    {"[1, 2, 3] against [1, 2]",
     [] {
         return newNumber<int32_t>(KZEncodingTypeInt32, {1, 2, 3});
     },
     [] {
         return newNumber<int32_t>(KZEncodingTypeInt32, {1, 2});
     },
     1},
    {"[1, 3] against [1, 2, 0] (the first difference decides)",
     [] {
         // The second elements differ, 3 against 2, so that decides the result before the lengths
         // are looked at.
         return newNumber<int32_t>(KZEncodingTypeInt32, {1, 3});
     },
     [] {
         return newNumber<int32_t>(KZEncodingTypeInt32, {1, 2, 0});
     },
     1},
    {"float NaN against 5, then 1 against 2 (the scan goes on)",
     [] {
         // A NaN element compares as equal, so the scan moves on to 1 against 2 and answers -1.
         return newNumber<float>(KZEncodingTypeFloat, {std::nanf(""), 1.0f});
     },
     [] {
         return newNumber<double>(KZEncodingTypeDouble, {5.0, 2.0});
     },
     -1},
    {"double 7 against a NaN", [] { return newScalar<double>(KZEncodingTypeDouble, 7.0); },
     [] { return newScalar<double>(KZEncodingTypeDouble, std::nan("")); }, 0},
    {"uint64 max against double 1e30 (saturates to max)",
     [] { return newScalar<uint64_t>(KZEncodingTypeUInt64, std::numeric_limits<uint64_t>::max()); },
     [] { return newScalar<double>(KZEncodingTypeDouble, 1e30); }, 0},
};

TEST(KZNumber, ComparesInTheFirstOperandsType) {
    for (const CompareCase& test : compareCases) {
        SCOPED_TRACE(test.name);
        KZOwned<KZNumber> first = test.first();
        KZOwned<KZNumber> second = test.second();
        EXPECT_EQ(KZNumberCompare(first.get(), second.get()), test.expected);
        // The generic compare must agree with the number compare.
        EXPECT_EQ(KZCompare(first.get(), second.get()), test.expected);
        // Equality holds exactly when the comparison answers 0.
        EXPECT_EQ(KZNumberEqual(first.get(), second.get()), test.expected == 0);
    }
}

TEST(KZNumber, ComparisonWithSomethingElseGoesByAddress) {
    KZOwned<KZNumber> number = newScalar<int32_t>(KZEncodingTypeInt32, 0);
    KZOwned<KZMutex> mutex = own<KZMutex>(KZInit(KZAlloc(KZMutexClass(), 0)));
    EXPECT_FALSE(KZNumberEqual(number.get(), mutex.get()));
    EXPECT_FALSE(KZNumberEqual(number.get(), nullptr));
    // Against an object that is not a number, the comparison falls back to pointer order.
    EXPECT_EQ(KZNumberCompare(number.get(), mutex.get()), KZPointerCompare(number.get(), mutex.get()));
    // A null operand sorts first, whichever side it is on.
    EXPECT_EQ(KZNumberCompare(nullptr, number.get()), -1);
    EXPECT_EQ(KZNumberCompare(number.get(), nullptr), 1);
}

TEST(KZNumber, ScalarGettersConvertTheFirstElement) {
    // 0.5 reads as false and 1.9 as true, so a real is truncated toward zero before it is tested.
    EXPECT_FALSE(KZNumberGetBool(newScalar<double>(KZEncodingTypeDouble, 0.5).get()));
    EXPECT_TRUE(KZNumberGetBool(newScalar<double>(KZEncodingTypeDouble, 1.9).get()));
    // -2.9 truncates toward zero to -2.
    EXPECT_EQ(KZNumberGetInt32(newScalar<float>(KZEncodingTypeFloat, -2.9f).get()), -2);
    // Only the first element is read, and 4000000000 keeps its value in the 64-bit signed result.
    EXPECT_EQ(KZNumberGetInt64(newNumber<uint32_t>(KZEncodingTypeUInt32, {4000000000u, 1}).get()),
              4000000000);
    EXPECT_FLOAT_EQ(KZNumberGetFloat(newScalar<int16_t>(KZEncodingTypeInt16, -7).get()), -7.0f);
    EXPECT_DOUBLE_EQ(KZNumberGetDouble(newScalar<float>(KZEncodingTypeFloat, 0.25f).get()), 0.25);

    EXPECT_FALSE(KZNumberGetBool(nullptr));
    EXPECT_EQ(KZNumberGetInt32(nullptr), 0);
    // An empty number reads as 0.
    EXPECT_EQ(KZNumberGetDouble(newNumber<float>(KZEncodingTypeFloat, {}).get()), 0.0);
}

TEST(KZNumber, HashesAScalarToItsValue) {
    EXPECT_EQ(KZNumberHash(newScalar<int32_t>(KZEncodingTypeInt32, 1).get()), 1u);
    // A float scalar hashes to its bit pattern widened, and 1.0f is 0x3F800000, which is
    // 1065353216.
    EXPECT_EQ(KZNumberHash(newScalar<float>(KZEncodingTypeFloat, 1.0f).get()), 1065353216u);
    // int8 -1 sign-extends to all 64 bits set.
    EXPECT_EQ(KZNumberHash(newScalar<int8_t>(KZEncodingTypeInt8, -1).get()), UINT64_MAX);
    EXPECT_EQ(KZNumberHash(newScalar<uint16_t>(KZEncodingTypeUInt16, 65535).get()), 65535u);
    EXPECT_EQ(KZNumberHash(newScalar<double>(KZEncodingTypeDouble, 1.0).get()), 0x3FF0000000000000u);

    const std::vector<int16_t> pair{3, -4};
    KZOwned<KZNumber> vector = newNumber<int16_t>(KZEncodingTypeInt16, pair);
    // A vector of more than one element hashes its raw bytes, here 2 times 2 bytes, through
    // KZStrHash64.
    EXPECT_EQ(KZNumberHash(vector.get()), KZStrHash64(pair.data(), sizeof(int16_t) * 2));
    EXPECT_EQ(KZHash(vector.get()), KZNumberHash(vector.get()));
    EXPECT_EQ(KZNumberHash(nullptr), 0u);
}

TEST(KZNumber, ConvertsTheUpperLeftBlockOfTwoMatrices) {
    float source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<float>(i);
    double target[9] = {};
    // A 4x4 source into a 3x3 target converts only the upper left 3x3 block. Its row-major source
    // indices are 0-2, 4-6 and 8-10, and the call answers 9 elements.
    EXPECT_EQ(KZNumberConvert(source, matrixEncoding(KZEncodingTypeFloat, 4, 4), target,
                              matrixEncoding(KZEncodingTypeDouble, 3, 3)),
              9u);
    EXPECT_THAT(target, ::testing::ElementsAre(0, 1, 2, 4, 5, 6, 8, 9, 10));

    // The same count in another shape converts flat.
    int32_t flat[16] = {};
    // 2x8 is not the source's shape, so the 16 elements convert in storage order, ending with 15
    // at index 15.
    EXPECT_EQ(KZNumberConvert(source, matrixEncoding(KZEncodingTypeFloat, 4, 4), flat,
                              matrixEncoding(KZEncodingTypeInt32, 2, 8)),
              16u);
    EXPECT_EQ(flat[15], 15);
}

TEST(KZNumber, ConvertsTheShorterCountOtherwise) {
    const float source[4] = {1.5f, -2.5f, 3.0f, 4.0f};
    int32_t target[3] = {7, 7, 7};
    // The shorter count of 2 converts, with 1.5 and -2.5 truncating to 1 and -2. The third target
    // slot keeps its 7.
    EXPECT_EQ(
        KZNumberConvert(source, KZEncode(KZEncodingTypeFloat, 4), target, KZEncode(KZEncodingTypeInt32, 2)),
        2u);
    EXPECT_THAT(target, ::testing::ElementsAre(1, -2, 7));

    // A matrix against a vector is no block: storage order.
    EXPECT_EQ(KZNumberConvert(source, matrixEncoding(KZEncodingTypeFloat, 2, 2), target,
                              KZEncode(KZEncodingTypeInt32, 3)),
              3u);
    EXPECT_THAT(target, ::testing::ElementsAre(1, -2, 3));

    // A zero count, a text type and a null source each answer 0 and leave the target as the
    // previous call left it.
    EXPECT_EQ(
        KZNumberConvert(source, KZEncode(KZEncodingTypeFloat, 0), target, KZEncode(KZEncodingTypeInt32, 3)),
        0u);
    EXPECT_EQ(
        KZNumberConvert(source, KZEncode(KZEncodingTypeText, 4), target, KZEncode(KZEncodingTypeInt32, 3)),
        0u);
    EXPECT_EQ(
        KZNumberConvert(nullptr, KZEncode(KZEncodingTypeFloat, 4), target, KZEncode(KZEncodingTypeInt32, 3)),
        0u);
    EXPECT_THAT(target, ::testing::ElementsAre(1, -2, 3));
}

// One element through the cast table.
template <typename From, typename To>
To castOne(uint32_t fromType, uint32_t toType, From value) {
    To result{};
    // Looks up the cast function for the type pair and runs it on one element. The result starts
    // value-initialised.
    KZNumberGetCastFunction(fromType, toType)(&value, &result, 1);
    return result;
}

TEST(KZNumber, RealToIntegerCastsSaturateAndTakeNaNAsZero) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int8_t int8;
        int32_t int32;
        int64_t int64;
        uint8_t uint8;
        uint32_t uint32;
        uint64_t uint64;
    };
    // NaN gives 0, and anything beyond a type's range saturates to its end. 2147483648.0 is 2^31,
    // one past INT32_MAX, so it saturates int32 and int8 but fits int64 and uint32. 255.9
    // truncates to 255, which fits uint8 but not int8. -128.5 truncates to INT8_MIN, and -0.9
    // truncates to 0. 18446744073709551616.0 is 2^64, just past UINT64_MAX.
    const Case cases[] = {
        {nan, 0, 0, 0, 0, 0, 0},
        {inf, INT8_MAX, INT32_MAX, INT64_MAX, UINT8_MAX, UINT32_MAX, UINT64_MAX},
        {-inf, INT8_MIN, INT32_MIN, INT64_MIN, 0, 0, 0},
        {1e30, INT8_MAX, INT32_MAX, INT64_MAX, UINT8_MAX, UINT32_MAX, UINT64_MAX},
        {-1e30, INT8_MIN, INT32_MIN, INT64_MIN, 0, 0, 0},
        {2147483648.0, INT8_MAX, INT32_MAX, 2147483648, UINT8_MAX, 2147483648u, 2147483648u},
        {-2147483648.9, INT8_MIN, INT32_MIN, -2147483648, 0, 0, 0},
        {255.9, INT8_MAX, 255, 255, 255, 255, 255},
        {256.0, INT8_MAX, 256, 256, UINT8_MAX, 256, 256},
        {-128.5, INT8_MIN, -128, -128, 0, 0, 0},
        {-0.9, 0, 0, 0, 0, 0, 0},
        {-2.9, -2, -2, -2, 0, 0, 0},
        {18446744073709551616.0, INT8_MAX, INT32_MAX, INT64_MAX, UINT8_MAX, UINT32_MAX, UINT64_MAX},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        const double value = test.value;
        EXPECT_EQ((castOne<double, int8_t>(KZEncodingTypeDouble, KZEncodingTypeInt8, value)), test.int8);
        EXPECT_EQ((castOne<double, int32_t>(KZEncodingTypeDouble, KZEncodingTypeInt32, value)), test.int32);
        EXPECT_EQ((castOne<double, int64_t>(KZEncodingTypeDouble, KZEncodingTypeInt64, value)), test.int64);
        EXPECT_EQ((castOne<double, uint8_t>(KZEncodingTypeDouble, KZEncodingTypeUInt8, value)), test.uint8);
        EXPECT_EQ((castOne<double, uint32_t>(KZEncodingTypeDouble, KZEncodingTypeUInt32, value)),
                  test.uint32);
        EXPECT_EQ((castOne<double, uint64_t>(KZEncodingTypeDouble, KZEncodingTypeUInt64, value)),
                  test.uint64);
        // A float takes the same path; the values above stay in the same place after rounding.
        const float single = static_cast<float>(value);
        EXPECT_EQ((castOne<float, int8_t>(KZEncodingTypeFloat, KZEncodingTypeInt8, single)), test.int8);
        EXPECT_EQ((castOne<float, uint8_t>(KZEncodingTypeFloat, KZEncodingTypeUInt8, single)), test.uint8);
        EXPECT_EQ((castOne<float, uint64_t>(KZEncodingTypeFloat, KZEncodingTypeUInt64, single)), test.uint64);
    }
    // 2^31 is the first float above the int32 range; the largest float below it converts exactly.
    EXPECT_EQ((castOne<float, int32_t>(KZEncodingTypeFloat, KZEncodingTypeInt32, 2147483648.0f)), INT32_MAX);
    EXPECT_EQ((castOne<float, int32_t>(KZEncodingTypeFloat, KZEncodingTypeInt32, 2147483520.0f)), 2147483520);
}

TEST(KZNumber, IntegerCastsFollowTwosComplement) {
    // 257 keeps its low byte, 1.
    EXPECT_EQ((castOne<int16_t, int8_t>(KZEncodingTypeInt16, KZEncodingTypeInt8, 257)), 1);
    // -1 reinterpreted as 16 unsigned bits is 65535.
    EXPECT_EQ((castOne<int8_t, uint16_t>(KZEncodingTypeInt8, KZEncodingTypeUInt16, -1)), 65535);
    EXPECT_EQ((castOne<int8_t, int64_t>(KZEncodingTypeInt8, KZEncodingTypeInt64, -1)), -1);
    EXPECT_EQ((castOne<uint8_t, int16_t>(KZEncodingTypeUInt8, KZEncodingTypeInt16, 200)), 200);
    EXPECT_EQ((castOne<uint32_t, int32_t>(KZEncodingTypeUInt32, KZEncodingTypeInt32, 0xFFFFFFFFu)), -1);
    // -2 truncated to 32 unsigned bits is 0xFFFFFFFE.
    EXPECT_EQ((castOne<int64_t, uint32_t>(KZEncodingTypeInt64, KZEncodingTypeUInt32, -2)), 0xFFFFFFFEu);
    // 2^53+1 has no double, so the cast rounds it to 2^53, which is 9007199254740992.
    EXPECT_EQ((castOne<int64_t, double>(KZEncodingTypeInt64, KZEncodingTypeDouble, (int64_t{1} << 53) + 1)),
              9007199254740992.0);
    // The narrowed 0.1 must equal the float literal 0.1f.
    EXPECT_EQ((castOne<double, float>(KZEncodingTypeDouble, KZEncodingTypeFloat, 0.1)), 0.1f);
}

// All ten numeric element types. The conversion test below runs every pair of them, 100 cells.
constexpr uint32_t numericTypes[] = {
    KZEncodingTypeInt8,  KZEncodingTypeInt16,  KZEncodingTypeInt32,  KZEncodingTypeInt64,
    KZEncodingTypeUInt8, KZEncodingTypeUInt16, KZEncodingTypeUInt32, KZEncodingTypeUInt64,
    KZEncodingTypeFloat, KZEncodingTypeDouble,
};

// A number of the type holding the int32_t value, made through the cast table.
KZOwned<KZNumber> numberOfType(uint32_t type, int32_t value) {
    // The value is built as an int32 and converted through the cast table, so a value such as 100
    // arrives exactly in every type.
    KZOwned<KZNumber> source = newScalar<int32_t>(KZEncodingTypeInt32, value);
    return own<KZNumber>(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), source.get(), type));
}

TEST(KZNumber, EveryDefinedCellConvertsAndCompares) {
    for (uint32_t from : numericTypes) {
        KZOwned<KZNumber> source = numberOfType(from, 100);
        for (uint32_t to : numericTypes) {
            SCOPED_TRACE(::testing::Message() << from << " to " << to);
            KZOwned<KZNumber> converted =
                own<KZNumber>(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), source.get(), to));
            EXPECT_EQ(KZNumberGetEncoding(converted.get()), KZEncode(to, 1));
            EXPECT_EQ(KZNumberGetInt32(converted.get()), 100);
            // Comparing in the source's type makes the two equal whatever type the value was
            // converted into.
            EXPECT_EQ(KZNumberCompare(source.get(), converted.get()), 0);
            // Here the converted number is the first operand, so 101 is cast into its type, and
            // 100 < 101 gives -1.
            EXPECT_EQ(KZNumberCompare(converted.get(), numberOfType(from, 101).get()), -1);
        }
    }
}

TEST(KZNumber, MinusOneTakesTheWidthOfEachType) {
    // The hash of a scalar is its value: sign-extended, zero-extended, or the bits of a real.
    const std::pair<uint32_t, uint64_t> cases[] = {
        {KZEncodingTypeInt8, UINT64_MAX},   {KZEncodingTypeInt16, UINT64_MAX},
        {KZEncodingTypeInt32, UINT64_MAX},  {KZEncodingTypeInt64, UINT64_MAX},
        {KZEncodingTypeUInt8, 0xFF},        {KZEncodingTypeUInt16, 0xFFFF},
        {KZEncodingTypeUInt32, 0xFFFFFFFF}, {KZEncodingTypeUInt64, UINT64_MAX},
        {KZEncodingTypeFloat, 0xBF800000},  {KZEncodingTypeDouble, 0xBFF0000000000000},
    };
    // int8 -1 is converted into each type in turn.
    KZOwned<KZNumber> minusOne = newScalar<int8_t>(KZEncodingTypeInt8, -1);
    for (const auto& [type, hash] : cases) {
        SCOPED_TRACE(type);
        KZOwned<KZNumber> converted =
            own<KZNumber>(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), minusOne.get(), type));
        EXPECT_EQ(KZNumberHash(converted.get()), hash);
        // Unsigned types read back the all-ones value of their width as a positive double, for
        // example 255.0 for uint8. Signed and real types read -1.0. The range check assumes UInt8
        // through UInt64 are consecutive type values.
        EXPECT_EQ(KZNumberGetDouble(converted.get()),
                  type >= KZEncodingTypeUInt8 && type <= KZEncodingTypeUInt64 ? static_cast<double>(hash)
                                                                              : -1.0);
    }
}

TEST(KZNumber, InitWithNumberConvertsToAFlatVector) {
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(i) + 0.75f;
    KZOwned<KZNumber> matrix = own<KZNumber>(
        KZNumberInit(KZAlloc(KZNumberClass(), 0), values, matrixEncoding(KZEncodingTypeFloat, 4, 4)));
    KZOwned<KZNumber> converted =
        own<KZNumber>(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), matrix.get(), KZEncodingTypeInt32));
    ASSERT_NE(converted, nullptr);
    // 0x0B000010 matches the int32 scalar's 0x0B000001 in the new-number table below, with a count
    // of 0x10, or 16, and no matrix bit.
    EXPECT_EQ(KZNumberGetEncoding(converted.get()), 0x0B000010u);
    const std::vector<int32_t> ints = valuesOf<int32_t>(converted.get());
    ASSERT_EQ(ints.size(), 16u);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(ints[static_cast<size_t>(i)], i);
    EXPECT_TRUE(KZIsMemberOfClass(converted.get(), KZNumberClass()));
}

class KZNumberMessagesTest : public ChannelRecorderTest {};

TEST_F(KZNumberMessagesTest, InitWithSomethingElseIsReportedAndGivesNull) {
    KZOwned<KZMutex> mutex = own<KZMutex>(KZInit(KZAlloc(KZMutexClass(), 0)));
    // A mutex is not a number, so the initialiser answers null and reports an error. A null source
    // also gives null and an error, so two errors are recorded.
    EXPECT_EQ(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), mutex.get(), KZEncodingTypeInt32), nullptr);
    EXPECT_EQ(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), nullptr, KZEncodingTypeInt32), nullptr);
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("KZNumberInitWithNumber: Expected kind of class "));
}

TEST_F(KZNumberMessagesTest, AnImmutableNumberNeedsAValue) {
    // An immutable number given no value answers null and reports the failed check.
    EXPECT_EQ(KZNumberInit(KZAlloc(KZNumberClass(), 0), nullptr, KZEncode(KZEncodingTypeInt32, 1)), nullptr);
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("KZNumberInit: Failed Runtime Check( value != NULL )"));
}

TEST(KZNumber, AllocationHandsOutStaticPlaceholders) {
    // The extra size 64 is ignored. Each number class hands out its own placeholder, and the
    // number class gives the same one on every call.
    void* placeholder = KZAlloc(KZNumberClass(), 64);
    void* variablePlaceholder = KZAlloc(KZVariableNumberClass(), 0);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, variablePlaceholder);
    EXPECT_EQ(KZAlloc(KZNumberClass(), 0), placeholder);
    EXPECT_EQ(countWordOf(placeholder), KZStaticCountWord);
    // Release and dealloc leave the static count word of the placeholder untouched.
    KZRelease(placeholder);
    KZDealloc(placeholder);
    EXPECT_EQ(countWordOf(placeholder), KZStaticCountWord);
    // Placeholder allocation refuses a class that is not a number class.
    EXPECT_EQ(KZNumberAllocPlaceholder(KZMutexClass(), 0), nullptr);
    EXPECT_EQ(KZNumberInit(nullptr, nullptr, KZEncode(KZEncodingTypeInt32, 1)), nullptr);
}

TEST(KZNumber, AVariableNumberWithoutAValueStartsZeroed) {
    KZOwned<KZNumber> number =
        own<KZNumber>(KZNumberInit(KZAlloc(KZVariableNumberClass(), 0), nullptr, 0x18000004));
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(KZIsMemberOfClass(number.get(), KZVariableNumberClass()));
    EXPECT_THAT(valuesOf<float>(number.get()), ::testing::ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));

    const int32_t update[4] = {1, -2, 3, 4};
    // The int32 update is converted into the number's float elements, and the call answers the 4
    // elements written.
    EXPECT_EQ(KZNumberSetValue(number.get(), update, KZEncode(KZEncodingTypeInt32, 4)), 4u);
    EXPECT_THAT(valuesOf<float>(number.get()), ::testing::ElementsAre(1.0f, -2.0f, 3.0f, 4.0f));
}

TEST(KZNumber, NewNumbersCarryTheirEncodings) {
    const std::pair<KZOwned<KZNumber>, KZEncoding> cases[] = {
        {own<KZNumber>(KZNewNumberWithInt32(-5)), 0x0B000001},
        {own<KZNumber>(KZNewNumberWithInt64(INT64_MIN)), 0x0F000001},
        {own<KZNumber>(KZNewNumberWithUInt32(7)), 0x13000001},
        {own<KZNumber>(KZNewNumberWithUInt64(UINT64_MAX)), 0x17000001},
        {own<KZNumber>(KZNewNumberWithFloat(1.5f)), 0x18000001},
        {own<KZNumber>(KZNewNumberWithDouble(2.5)), 0x19000001},
        {own<KZNumber>(KZNewNumberWithDate(nullptr)), 0x19000001},
        {own<KZNumber>(KZNewNumberWithUUID(nullptr)), 0x10000010},
    };
    for (const auto& [number, encoding] : cases) {
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(KZNumberGetEncoding(number.get()), encoding);
        // Each new number comes back with a single reference, which the KZOwned releases.
        EXPECT_EQ(countWordOf(number.get()) & KZObjectCountMask, 1u);
        EXPECT_TRUE(KZIsMemberOfClass(number.get(), KZNumberClass()));
    }
    EXPECT_EQ(KZNumberGetInt64(cases[1].first.get()), INT64_MIN);
    EXPECT_EQ(valuesOf<uint64_t>(cases[3].first.get())[0], UINT64_MAX);

    const double seconds = 1234.5;
    EXPECT_EQ(KZNumberGetDouble(own<KZNumber>(KZNewNumberWithDate(&seconds)).get()), 1234.5);
    uint8_t bytes[16];
    for (uint8_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i * 17);
    KZOwned<KZNumber> uuid = own<KZNumber>(KZNewNumberWithUUID(bytes));
    // The UUID's 16 bytes are stored unchanged, as the memcmp against the input shows.
    EXPECT_EQ(std::memcmp(KZNumberGetValuePtr(uuid.get()), bytes, sizeof bytes), 0);
}

TEST(KZNumber, AccessorsAcceptNull) {
    // The encoding starts at 7, so the check after the call shows that null writes 0 into it.
    KZEncoding encoding = 7;
    EXPECT_EQ(KZNumberGetValueAndEncoding(nullptr, &encoding), nullptr);
    EXPECT_EQ(encoding, 0u);
    EXPECT_EQ(KZNumberGetEncoding(nullptr), 0u);
    EXPECT_EQ(KZNumberGetValuePtr(nullptr), nullptr);
    int32_t out = 3;
    EXPECT_EQ(KZNumberGetValue(nullptr, &out), 0u);
    EXPECT_EQ(KZNumberCastValue(nullptr, &out, KZEncode(KZEncodingTypeInt32, 1)), 0u);
    EXPECT_EQ(KZNumberSetValue(nullptr, &out, KZEncode(KZEncodingTypeInt32, 1)), 0u);
    // None of the null calls wrote to out.
    EXPECT_EQ(out, 3);
    EXPECT_EQ(KZNumberCopy(nullptr), nullptr);
    EXPECT_EQ(KZNumberMutableCopy(nullptr), nullptr);

    KZOwned<KZNumber> number = newNumber<int16_t>(KZEncodingTypeInt16, {-3, 9});
    // The value pointer answered here is the same one KZNumberGetValuePtr gives, and the encoding
    // comes out with it.
    EXPECT_EQ(KZNumberGetValueAndEncoding(number.get(), &encoding), KZNumberGetValuePtr(number.get()));
    EXPECT_EQ(encoding, KZEncode(KZEncodingTypeInt16, 2));
    double doubles[2] = {};
    EXPECT_EQ(KZNumberCastValue(number.get(), doubles, KZEncode(KZEncodingTypeDouble, 2)), 2u);
    EXPECT_THAT(doubles, ::testing::ElementsAre(-3.0, 9.0));
}

TEST(KZNumber, CopiesFollowMutability) {
    KZOwned<KZNumber> number = newNumber<int32_t>(KZEncodingTypeInt32, {4, 5});
    // Copying an immutable number answers the same object.
    KZOwned<KZNumber> same = own<KZNumber>(KZCopy(number.get()));
    EXPECT_EQ(same.get(), number.get());
    EXPECT_FALSE(KZIsMutable(number.get()));

    // A copy with options 2 is a distinct variable number that still compares equal to the
    // original.
    KZOwned<KZNumber> variable = own<KZNumber>(KZDefaultCopyWithOptions(number.get(), 2));
    ASSERT_NE(variable.get(), number.get());
    EXPECT_TRUE(KZIsMemberOfClass(variable.get(), KZVariableNumberClass()));
    EXPECT_TRUE(KZIsMutable(variable.get()));
    EXPECT_TRUE(KZEqual(variable.get(), number.get()));

    // Copying a variable number gives a new immutable number with the same encoding and values.
    KZOwned<KZNumber> frozen = own<KZNumber>(KZCopy(variable.get()));
    EXPECT_NE(frozen.get(), variable.get());
    EXPECT_TRUE(KZIsMemberOfClass(frozen.get(), KZNumberClass()));
    EXPECT_EQ(KZNumberGetEncoding(frozen.get()), KZEncode(KZEncodingTypeInt32, 2));
    EXPECT_THAT(valuesOf<int32_t>(frozen.get()), ::testing::ElementsAre(4, 5));

    // Every copy with options 2 of a variable number is a new variable number, even when the
    // source is already mutable.
    KZOwned<KZNumber> again = own<KZNumber>(KZDefaultCopyWithOptions(variable.get(), 2));
    EXPECT_NE(again.get(), variable.get());
    EXPECT_TRUE(KZIsMemberOfClass(again.get(), KZVariableNumberClass()));
}

struct Visit {
    int32_t value;
    uint32_t row;
    uint32_t column;
    // The defaulted equality lets ElementsAre compare whole visits.
    bool operator==(const Visit&) const = default;
};

TEST(KZNumber, MatrixVisitorWalksRowsInStorageOrder) {
    const double values[6] = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};
    KZOwned<KZNumber> matrix = own<KZNumber>(
        KZNumberInit(KZAlloc(KZNumberClass(), 0), values, matrixEncoding(KZEncodingTypeDouble, 2, 3)));
    std::vector<Visit> visits;
    // Each double is cast to int32 before the visitor sees it, so 0.5 through 5.5 arrive as 0
    // through 5 with their row and column, in row order.
    KZNumberVisitMatrixValues(
        matrix.get(), KZEncodingTypeInt32,
        [](const void* value, uint32_t row, uint32_t column, void* context) {
            static_cast<std::vector<Visit>*>(context)->push_back(
                {*static_cast<const int32_t*>(value), row, column});
        },
        &visits);
    EXPECT_THAT(visits, ::testing::ElementsAre(Visit{0, 0, 0}, Visit{1, 0, 1}, Visit{2, 0, 2}, Visit{3, 1, 0},
                                               Visit{4, 1, 1}, Visit{5, 1, 2}));

    // A vector is one row.
    visits.clear();
    KZOwned<KZNumber> vector = newNumber<uint8_t>(KZEncodingTypeUInt8, {7, 8});
    KZNumberVisitMatrixValues(
        vector.get(), KZEncodingTypeInt32,
        [](const void* value, uint32_t row, uint32_t column, void* context) {
            static_cast<std::vector<Visit>*>(context)->push_back(
                {*static_cast<const int32_t*>(value), row, column});
        },
        &visits);
    // A vector is visited as row 0 with columns in index order.
    EXPECT_THAT(visits, ::testing::ElementsAre(Visit{7, 0, 0}, Visit{8, 0, 1}));
}

TEST(KZNumber, ValueVisitorConvertsEachElement) {
    KZOwned<KZNumber> number = newNumber<int8_t>(KZEncodingTypeInt8, {-1, 2, 3});
    std::vector<std::pair<size_t, double>> seen;
    KZNumberVisitValues(
        number.get(), KZEncodingTypeDouble,
        [](const void* value, size_t index, void* context) {
            static_cast<std::vector<std::pair<size_t, double>>*>(context)->emplace_back(
                index, *static_cast<const double*>(value));
        },
        &seen);
    EXPECT_THAT(seen,
                ::testing::ElementsAre(std::pair<size_t, double>{0, -1.0}, std::pair<size_t, double>{1, 2.0},
                                       std::pair<size_t, double>{2, 3.0}));
    // With a null number the visitor is never called, since FAIL would end the test otherwise.
    KZNumberVisitValues(
        nullptr, KZEncodingTypeDouble, [](const void*, size_t, void*) { FAIL(); }, nullptr);
}

TEST(KZNumber, FillFunctionsWriteThroughTheCast) {
    // A variable 2x2 int16 matrix with no value starts zeroed.
    KZOwned<KZNumber> matrix = own<KZNumber>(KZNumberInit(KZAlloc(KZVariableNumberClass(), 0), nullptr,
                                                          matrixEncoding(KZEncodingTypeInt16, 2, 2)));
    // The filler writes doubles that are cast into int16. row*10 + column + 0.9 truncates to 0, 1,
    // 10 and 11.
    KZNumberFillMatrixValues(
        matrix.get(), KZEncodingTypeDouble,
        [](void* value, uint32_t row, uint32_t column, void*) {
            *static_cast<double*>(value) = row * 10.0 + column + 0.9;
        },
        nullptr);
    EXPECT_THAT(valuesOf<int16_t>(matrix.get()), ::testing::ElementsAre(0, 1, 10, 11));

    // 65536 + index is cast to int16 and keeps only the low 16 bits, so the stored values are the
    // indices 0 to 3.
    KZNumberFillValues(
        matrix.get(), KZEncodingTypeInt64,
        [](void* value, size_t index, void*) {
            *static_cast<int64_t*>(value) = 65536 + static_cast<int64_t>(index);
        },
        nullptr);
    EXPECT_THAT(valuesOf<int16_t>(matrix.get()), ::testing::ElementsAre(0, 1, 2, 3));
}

TEST(KZNumber, ThreadsShareThePlaceholders) {
    auto makeMany = [](int32_t seed, bool* ok) {
        for (int32_t i = 0; i < 2000; ++i) {
            // Every thread creates numbers through the one placeholder of each class. The seeds
            // are 100000 apart, so the values never overlap between threads.
            KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithInt32(seed + i));
            KZOwned<KZNumber> variable = own<KZNumber>(KZNumberMutableCopy(number.get()));
            if (KZNumberGetInt32(variable.get()) != seed + i ||
                !KZIsMemberOfClass(variable.get(), KZVariableNumberClass()) ||
                !KZIsMemberOfClass(number.get(), KZNumberClass())) {
                *ok = false;
            }
        }
    };
    // Each thread writes only its own slot, so the flags need no locking.
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back(makeMany, t * 100000, &ok[t]);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_THAT(ok, ::testing::Each(true));
}

// Descriptions are autoreleased; each test drains its own pool.
class KZNumberDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override { KZPushAutoreleasePool(); }
    void TearDown() override { KZPopAutoreleasePool(); }

    // The C string is copied into a std::string at once, so its pointer needs to live only as long
    // as the call.
    static std::string text(KZString* string) { return KZStringGetCStringPtr(string); }
};

TEST_F(KZNumberDescriptionTest, PrintsEveryElementWithTheRealRule) {
    const float squares[4] = {1.0f, 0.25f, -9.0f, 16.5f};
    KZOwned<KZNumber> matrix = own<KZNumber>(
        KZNumberInit(KZAlloc(KZNumberClass(), 0), squares, matrixEncoding(KZEncodingTypeFloat, 2, 2)));
    // Integers print plainly and reals always with a fraction, for example 1.0. 0.1234567 prints
    // as 0.123457, NaN and -infinity print as nan and -inf, and an empty number prints as nothing.
    const std::pair<KZOwned<KZNumber>, const char*> cases[] = {
        {newScalar<int8_t>(KZEncodingTypeInt8, -1), "-1"},
        {newScalar<uint8_t>(KZEncodingTypeUInt8, 255), "255"},
        {newScalar<float>(KZEncodingTypeFloat, 1.5f), "1.5"},
        {newNumber<float>(KZEncodingTypeFloat, {1, 2, 3}), "1.0 2.0 3.0"},
        {std::move(matrix), "1.0 0.25 -9.0 16.5"},
        {newNumber<double>(KZEncodingTypeDouble, {0.0, -0.0, 100.0, 0.1234567}), "0.0 -0.0 100.0 0.123457"},
        {newNumber<double>(KZEncodingTypeDouble, {std::nan(""), -std::numeric_limits<double>::infinity()}),
         "nan -inf"},
        {newNumber<int64_t>(KZEncodingTypeInt64, {INT64_MIN, 0}), "-9223372036854775808 0"},
        {newNumber<uint64_t>(KZEncodingTypeUInt64, {UINT64_MAX}), "18446744073709551615"},
        {newNumber<uint32_t>(KZEncodingTypeUInt32, {4294967295u, 1}), "4294967295 1"},
        {newNumber<int16_t>(KZEncodingTypeInt16, {-32768, 7}), "-32768 7"},
        {newNumber<int32_t>(KZEncodingTypeInt32, {}), ""},
    };
    for (const auto& [number, expected] : cases) {
        KZString* description = KZNumberGetDescription(number.get());
        EXPECT_EQ(text(description), expected);
        // Descriptions come back as mutable strings.
        EXPECT_TRUE(KZIsMemberOfClass(description, KZMutableStringClass()));
    }
}

TEST_F(KZNumberDescriptionTest, LongValuesArePrintedWhole) {
    KZOwned<KZNumber> huge = newScalar<double>(KZEncodingTypeDouble, 1e300);
    const std::string printed = text(KZNumberGetDescription(huge.get()));
    // 1e300 prints as 301 digits with no exponent, followed by ".0", for 303 characters in all.
    EXPECT_EQ(printed.size(), 303u);
    EXPECT_EQ(printed.substr(0, 4), "1000");
    EXPECT_EQ(printed.substr(printed.size() - 2), ".0");
}

TEST_F(KZNumberDescriptionTest, TakesTheSeparatorBetweenElements) {
    KZOwned<KZNumber> number = newNumber<int32_t>(KZEncodingTypeInt32, {1, -2, 3});
    EXPECT_EQ(text(KZNumberFormatValues(number.get(), ", ")), "1, -2, 3");
    // The separator goes only between elements, and null means none, so 1, -2 and 3 run together
    // as "1-23".
    EXPECT_EQ(text(KZNumberFormatValues(number.get(), nullptr)), "1-23");
    EXPECT_EQ(KZNumberFormatValues(nullptr, " "), nullptr);

    KZOwned<KZNumber> untyped =
        own<KZNumber>(KZNumberInit(KZAlloc(KZNumberClass(), 0), "ab", KZEncode(10, 2)));
    // Elements of type 10 print nothing.
    EXPECT_EQ(text(KZNumberFormatValues(untyped.get(), " ")), "");
}

TEST_F(KZNumberDescriptionTest, AnswersTheConversionInterface) {
    KZOwned<KZNumber> number = newScalar<double>(KZEncodingTypeDouble, -2.75);
    KZConversionInterface* conversion =
        reinterpret_cast<KZConversionInterface*>(KZGetInterface(number.get(), KZSelector_Conversion()));
    EXPECT_EQ(text(conversion->getString(number.get())), "-2.75");
    EXPECT_TRUE(conversion->getBool(number.get()));
    // The integer getters truncate -2.75 toward zero to -2.
    EXPECT_EQ(conversion->getInt32(number.get()), -2);
    EXPECT_EQ(conversion->getInt64(number.get()), -2);
    EXPECT_FLOAT_EQ(conversion->getFloat(number.get()), -2.75f);
    EXPECT_DOUBLE_EQ(conversion->getDouble(number.get()), -2.75);

    KZDescriptionInterface* description =
        reinterpret_cast<KZDescriptionInterface*>(KZGetInterface(number.get(), KZSelector_Description()));
    EXPECT_EQ(text(description->getDescription(number.get())), "-2.75");
    // The reported size is the size of the number object itself.
    EXPECT_EQ(description->getSizeInBytes(number.get()), sizeof(KZNumber));
    EXPECT_EQ(text(KZGetClassName(number.get())), "KZNumber");
}

TEST(KZNumberDeathTest, AnUndefinedCellEndsTheProcess) {
    // These statements also run in a freshly started copy of the binary, as in the lock death
    // test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int32_t value = 1;
    int32_t out = 0;
    // Type 10 has no cast cell into int32, so the conversion ends the process with this exact
    // message.
    EXPECT_DEATH(KZNumberConvert(&value, KZEncode(10, 1), &out, KZEncode(KZEncodingTypeInt32, 1)),
                 "^FATAL ERROR: KZNumber: Undefined cast function.\n$");
    // The compare table has no cell for the pair int32 and type 22, and fetching and calling it
    // ends the process.
    EXPECT_DEATH(KZNumberGetCompareFunction(KZEncodingTypeInt32, 22)(&value, &value, 1),
                 "^FATAL ERROR: KZNumber: Undefined compare function.\n$");
}

TEST(KZNumberDeathTest, InitOfAnotherObjectEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithInt32(1));
    const int32_t value = 1;
    // Running either initialiser on an already made number, instead of an allocated placeholder,
    // ends the process with the message of that initialiser.
    EXPECT_DEATH(KZNumberInit(number.get(), &value, KZEncode(KZEncodingTypeInt32, 1)),
                 "^FATAL ERROR: KZNumberInit: Trying to initialize a non-number object.\n$");
    EXPECT_DEATH(KZNumberInitWithNumber(number.get(), number.get(), KZEncodingTypeInt32),
                 "^FATAL ERROR: KZNumberInitWithNumber: Trying to initialize a non-number object.\n$");
}

} // namespace
