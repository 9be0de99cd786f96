// Conversions of numbers, number text and other objects into the value records: the count and
// prefix rules of each record, the colour rule's packed word, the report for objects of another
// class, the matrix and quaternion text forms, numbers made from records, and descriptions.
#include "platform/QYConversion.h"

#include "platform/QYMatrix.h"
#include "platform/QYQuaternion.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZArray.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Values = std::vector<double>;

// Each test runs inside its own autorelease pool, with no reports left from earlier tests.
class QYConversion : public ::testing::Test {
protected:
    // The pool is pushed before any helper autoreleases a number or string. The recorder is
    // emptied so that a test counting reports sees only the ones its own calls raise.
    // ObjectsGoToTheirNumberOrStringForm depends on that for its empty check.
    void SetUp() override {
        KZPushAutoreleasePool();
        QYReportRecorderClear();
    }
    // Popping the pool releases every number, string and array the helpers autoreleased, so
    // pointers kept in a test's case tables are valid only until the test body returns.
    void TearDown() override { KZPopAutoreleasePool(); }
};

// A number of the encoding holding the values, converted from doubles by the runtime's cast.
KZNumber* number(KZEncoding encoding, const Values& values) {
    // The buffer is value-initialised to zeros and is eight bytes longer than the encoding's size,
    // so any bytes the cast leaves unwritten read as zero.
    std::vector<uint8_t> bytes(KZEncodingGetSize(encoding) + 8);
    // The source encoding has the same layout as vectorOf: the double type code in bits 24 and up
    // and the element count in the low bits, so three values give (KZEncodingTypeDouble << 24) |
    // 3. A matrix target therefore receives its elements as one flat run.
    const KZEncoding source = (KZEncodingTypeDouble << 24) | static_cast<uint32_t>(values.size());
    // Each double is cast to the target element type here. Rows that need values beyond int32
    // range, such as the huge-double case, therefore keep a double encoding so that the record
    // conversion's own clamping is what gets tested.
    KZNumberConvert(values.data(), source, bytes.data(), encoding);
    // The new number is autoreleased into the test's pool rather than released by the caller, so
    // case tables can hold it without owning it.
    return static_cast<KZNumber*>(
        KZAutorelease(KZNumberInit(KZAlloc(KZNumberClass(), 0), bytes.data(), encoding)));
}

// The element type goes in bits 24 and up and the count in the low 24 bits.
// vectorOf(KZEncodingTypeFloat, 3) describes three floats, and a count of 1 describes a scalar.
KZEncoding vectorOf(uint32_t type, uint32_t count) {
    return (type << 24) | count;
}

// Adds the matrix bit and puts rows at bit 12 and columns in the low 12 bits, so both must stay
// below 4096. For example, matrixOf(f, 2, 3) is two rows of three floats, six elements.
KZEncoding matrixOf(uint32_t type, uint32_t rows, uint32_t columns) {
    return KZEncodingMatrixBit | (type << 24) | (rows << 12) | columns;
}

// Wraps the C text in an autoreleased runtime string that lives until TearDown pops the pool.
KZString* string(const char* text) {
    return static_cast<KZString*>(KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text)));
}

// A null string maps to the text (null), so a failing description shows up as a mismatch; building
// std::string from a null pointer would be undefined behaviour.
std::string textOf(KZString* string) {
    return string == nullptr ? "(null)" : KZStringGetCStringPtr(string);
}

// A record's fields in order, as doubles.
template <typename Field, typename Record>
Values fieldsOf(const Record& record) {
    // The field count is the record size divided by the field size, so a Rect2 of four floats
    // gives four values. The record must consist only of Field-sized fields with no padding, or
    // the fields are misread.
    Field fields[sizeof(Record) / sizeof(Field)];
    // Copying the bytes into a typed array reads the record without casting its address to another
    // type.
    std::memcpy(fields, &record, sizeof(fields));
    // Widening every field to double lets float and int32 records share one comparison helper.
    return Values(std::begin(fields), std::end(fields));
}

// Each instantiation is an ordinary function, so it fits the NumberConversion, StringConversion or
// ObjectConversion pointer types, and every row of a table can be called the same way. Source is
// deduced from the pointer type it is assigned to.
template <typename Field, auto Convert, typename Source>
Values convert(Source source) {
    return fieldsOf<Field>(Convert(source));
}

// There is one pointer type per kind of source, each returning the record's fields as doubles.
typedef Values (*NumberConversion)(const KZNumber*);
typedef Values (*StringConversion)(KZString*);
typedef Values (*ObjectConversion)(void*);

// A count mismatch is fatal only within this helper, which returns early, so the calling loop
// still runs its later cases. Fields are then compared within an absolute 1e-6, which covers float
// rounding of values such as 128/255.
void expectValues(const Values& actual, const Values& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); i++)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << ", field " << i;
}

// One row: the number is built from values under encoding and passed to conversion, its fields are
// compared with expected, and what labels any failure.
struct NumberCase {
    const char* what;
    KZEncoding encoding;
    Values values;
    NumberConversion conversion;
    Values expected;
};

// Every row builds a fresh number through the runtime's cast and converts it. The expected values
// show which counts and shapes each record accepts, and that a rejected number gives all zeros.
TEST_F(QYConversion, NumbersFollowEachRecordsCountRule) {
    const uint32_t f = KZEncodingTypeFloat;
    const uint32_t i32 = KZEncodingTypeInt32;
    const uint32_t f64 = KZEncodingTypeDouble;
    const uint32_t i8 = KZEncodingTypeInt8;
    // Assigning to a NumberConversion fixes the deduced source as const KZNumber*; the Field
    // argument picks float or int32 to match the record's fields.
    const NumberConversion box3i = convert<int32_t, QYBox3iFromNumber>;
    const NumberConversion rect2 = convert<float, QYRect2FromNumber>;
    const NumberConversion rect2i = convert<int32_t, QYRect2iFromNumber>;
    const NumberConversion scale = convert<float, QYScaleFromNumber>;
    const NumberConversion size2 = convert<float, QYSize2FromNumber>;
    const NumberConversion size2i = convert<int32_t, QYSize2iFromNumber>;
    const NumberConversion size3i = convert<int32_t, QYSize3iFromNumber>;
    const NumberConversion vector2 = convert<float, QYVector2FromNumber>;
    const NumberConversion vector2i = convert<int32_t, QYVector2iFromNumber>;
    const NumberConversion vector3 = convert<float, QYVector3FromNumber>;
    const NumberConversion vector3i = convert<int32_t, QYVector3iFromNumber>;
    const NumberConversion vector4 = convert<float, QYVector4FromNumber>;
    const NumberConversion vector4i = convert<int32_t, QYVector4iFromNumber>;
    // The values 0 to 15 make the sixteen-element rows readable. Size2 yields {0, 1} and Vector4i
    // yields {0, 1, 2, 3}, the leading elements, while scale yields its default {1, 1, 1}.
    const Values sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Worked rows: an int32 3x3 holding 1 to 9 gives Rect2i {1, 2, 4, 5}, the first two elements
    // of each of the first two runs of three, and it gives Box3i 1 to 6, the first two whole runs.
    // A 2x1 matrix cannot cover the 2x2 block, so Rect2 is zeros. 1e12 and -1e12 become INT32_MAX
    // and INT32_MIN, and 2.7 and -3.9 truncate to 2 and -3.
    const NumberCase cases[] = {
        // The float vectors want exactly their own count, whatever the shape.
        {"float[3] as Vector2", vectorOf(f, 3), {1, 2, 3}, vector2, {0, 0}},
        {"float[3] as Vector3", vectorOf(f, 3), {1, 2, 3}, vector3, {1, 2, 3}},
        {"float[3] as Vector4", vectorOf(f, 3), {1, 2, 3}, vector4, {0, 0, 0, 0}},
        {"int32[2] as Vector2", vectorOf(i32, 2), {7, -8}, vector2, {7, -8}},
        {"float 2x2 as Vector4", matrixOf(f, 2, 2), {1, 2, 3, 4}, vector4, {1, 2, 3, 4}},
        {"float 2x2 as Vector2", matrixOf(f, 2, 2), {1, 2, 3, 4}, vector2, {0, 0}},
        {"float scalar as Vector2", vectorOf(f, 1), {4}, vector2, {0, 0}},
        // Sizes and the integer vectors take the first elements of a number long enough.
        {"float[3] as Size2", vectorOf(f, 3), {1, 2, 3}, size2, {1, 2}},
        {"float scalar as Size2", vectorOf(f, 1), {4}, size2, {0, 0}},
        {"float[16] as Size2", vectorOf(f, 16), sixteen, size2, {0, 1}},
        {"double[2] as Size2i", vectorOf(f64, 2), {2.7, -3.9}, size2i, {2, -3}},
        {"int8[1] as Size2i", vectorOf(i8, 1), {5}, size2i, {0, 0}},
        {"int16[3] as Size3i", vectorOf(KZEncodingTypeInt16, 3), {1, 2, 3}, size3i, {1, 2, 3}},
        {"float[2] as Size3i", vectorOf(f, 2), {1, 2}, size3i, {0, 0, 0}},
        {"float[3] as Vector2i", vectorOf(f, 3), {1, 2, 3}, vector2i, {1, 2}},
        {"uint8[3] as Vector3i", vectorOf(KZEncodingTypeUInt8, 3), {200, 0, 9}, vector3i, {200, 0, 9}},
        {"int32[2] as Vector3i", vectorOf(i32, 2), {1, 2}, vector3i, {0, 0, 0}},
        {"int32[4] as Vector4i", vectorOf(i32, 4), {1, -2, 3, -4}, vector4i, {1, -2, 3, -4}},
        {"float[16] as Vector4i", vectorOf(f, 16), sixteen, vector4i, {0, 1, 2, 3}},
        {"int32[3] as Vector4i", vectorOf(i32, 3), {1, 2, 3}, vector4i, {0, 0, 0, 0}},
        {"huge double as Vector2i", vectorOf(f64, 2), {1e12, -1e12}, vector2i, {INT32_MAX, INT32_MIN}},
        // The scale reads at most three elements and takes longer numbers as no scale at all.
        {"float scalar as scale", vectorOf(f, 1), {4}, scale, {4, 4, 4}},
        {"float[2] as scale", vectorOf(f, 2), {2, 3}, scale, {2, 3, 1}},
        {"int32[3] as scale", vectorOf(i32, 3), {2, 3, 4}, scale, {2, 3, 4}},
        {"float[16] as scale", vectorOf(f, 16), sixteen, scale, {1, 1, 1}},
        {"float 2x2 as scale", matrixOf(f, 2, 2), {1, 2, 3, 4}, scale, {1, 1, 1}},
        // Rectangles and boxes must be written whole by the cast; a larger matrix gives its
        // upper-left block.
        {"float[4] as Rect2", vectorOf(f, 4), {1, 2, 3, 4}, rect2, {1, 2, 3, 4}},
        {"float 2x2 as Rect2", matrixOf(f, 2, 2), {1, 2, 3, 4}, rect2, {1, 2, 3, 4}},
        {"float[3] as Rect2", vectorOf(f, 3), {1, 2, 3}, rect2, {0, 0, 0, 0}},
        {"float 2x1 as Rect2", matrixOf(f, 2, 1), {1, 2}, rect2, {0, 0, 0, 0}},
        {"int32 3x3 as Rect2i", matrixOf(i32, 3, 3), {1, 2, 3, 4, 5, 6, 7, 8, 9}, rect2i, {1, 2, 4, 5}},
        {"int32 2x3 as Box3i", matrixOf(i32, 2, 3), {1, 2, 3, 4, 5, 6}, box3i, {1, 2, 3, 4, 5, 6}},
        {"int32 3x3 as Box3i", matrixOf(i32, 3, 3), {1, 2, 3, 4, 5, 6, 7, 8, 9}, box3i, {1, 2, 3, 4, 5, 6}},
        {"int8[6] as Box3i", vectorOf(i8, 6), {-1, -2, -3, 4, 5, 6}, box3i, {-1, -2, -3, 4, 5, 6}},
        {"int32 2x2 as Box3i", matrixOf(i32, 2, 2), {1, 2, 3, 4}, box3i, {0, 0, 0, 0, 0, 0}},
        {"int32[5] as Box3i", vectorOf(i32, 5), {1, 2, 3, 4, 5}, box3i, {0, 0, 0, 0, 0, 0}},
    };
    // The row's label is attached to every failure message, including the count check inside
    // expectValues.
    for (const NumberCase& c : cases)
        expectValues(c.conversion(number(c.encoding, c.values)), c.expected, c.what);
}

// Type codes 10, 12 to 14, 18 and 20 to 22 lie in the numeric range but name no element type, so the
// runtime has no cast for them; such a number fits no record.
TEST_F(QYConversion, NullNumbersAndNumbersOfUnnamedTypesGiveZeros) {
    // This zero-filled storage is shared by the numbers of unnamed types. They are built with
    // KZNumberInit directly, because the number helper's cast has no element type to convert into
    // for them.
    const uint8_t bytes[64] = {};
    // One code comes from each span named above. The counts would fit the records if the type were
    // named: 2 suits Vector2, 16 suits Size2 and Vector4i, and 1 suits scale and grey colours.
    const KZEncoding unnamedTypes[] = {(10u << 24) | 2, (14u << 24) | 16, (22u << 24) | 1};
    // A null number heads the list, so every conversion is also run on null.
    std::vector<const KZNumber*> numbers = {nullptr};
    for (KZEncoding encoding : unnamedTypes)
        numbers.push_back(static_cast<KZNumber*>(
            KZAutorelease(KZNumberInit(KZAlloc(KZNumberClass(), 0), bytes, encoding))));
    // Fourteen conversions, Color4 included, each paired with the field type of its record.
    const NumberConversion conversions[] = {
        convert<float, QYVector2FromNumber>,    convert<float, QYVector3FromNumber>,
        convert<float, QYVector4FromNumber>,    convert<float, QYSize2FromNumber>,
        convert<float, QYScaleFromNumber>,      convert<float, QYRect2FromNumber>,
        convert<float, QYColor4FromNumber>,     convert<int32_t, QYVector2iFromNumber>,
        convert<int32_t, QYVector3iFromNumber>, convert<int32_t, QYVector4iFromNumber>,
        convert<int32_t, QYSize2iFromNumber>,   convert<int32_t, QYSize3iFromNumber>,
        convert<int32_t, QYRect2iFromNumber>,   convert<int32_t, QYBox3iFromNumber>,
    };
    // Every field of every record from every number must be exactly zero, not merely near it.
    for (const KZNumber* source : numbers) {
        for (NumberConversion conversion : conversions) {
            for (double value : conversion(source))
                EXPECT_EQ(value, 0) << KZNumberGetEncoding(source);
        }
    }
}

// The colour rows go straight to QYColor4FromNumber; the expected channels show how element count
// and integer versus real type choose the reading.
TEST_F(QYConversion, ColoursFromNumbers) {
    const uint32_t f = KZEncodingTypeFloat;
    struct ColorCase {
        const char* what;
        KZEncoding encoding;
        Values values;
        Values expected;
    };
    // Worked words: 0xFF0000FF splits into FF, 00, 00, FF and gives {1, 0, 0, 1}; 0x00FF8040 gives
    // 0, 255/255, 128/255 and 64/255. A uint8 0xFF fills only the lowest byte, the alpha. The red
    // word goes in as the negative int32 -16776961, so the cast back to int32 restores the same
    // bits. Three integers take alpha 1, not 255.
    const ColorCase cases[] = {
        // One integer element is a packed 0xRRGGBBAA word.
        {"packed red", vectorOf(KZEncodingTypeInt32, 1), {static_cast<int32_t>(0xFF0000FFu)}, {1, 0, 0, 1}},
        {"packed uint32", vectorOf(KZEncodingTypeUInt32, 1), {0x00FF8040u}, {0, 1, 128.0 / 255, 64.0 / 255}},
        {"packed uint8", vectorOf(KZEncodingTypeUInt8, 1), {0xFF}, {0, 0, 0, 1}},
        // More integers are the channels themselves, unscaled.
        {"four integers", vectorOf(KZEncodingTypeInt32, 4), {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"three integers", vectorOf(KZEncodingTypeUInt8, 3), {10, 20, 30}, {10, 20, 30, 1}},
        {"grey and alpha integers", vectorOf(KZEncodingTypeInt16, 2), {5, 7}, {5, 5, 5, 7}},
        // Reals: grey, grey and alpha, RGB, RGBA.
        {"grey", vectorOf(f, 1), {0.5}, {0.5, 0.5, 0.5, 1}},
        {"grey and alpha", vectorOf(f, 2), {0.25, 0.5}, {0.25, 0.25, 0.25, 0.5}},
        {"rgb doubles", vectorOf(KZEncodingTypeDouble, 3), {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3, 1}},
        {"rgba", vectorOf(f, 4), {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {"rgba as a matrix", matrixOf(f, 2, 2), {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        // Longer numbers are no colour.
        {"five floats", vectorOf(f, 5), {1, 1, 1, 1, 1}, {0, 0, 0, 0}},
        {"integer 3x3", matrixOf(KZEncodingTypeInt32, 3, 3), {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0}},
    };
    // fieldsOf<float> splits the colour into its four channels in the order the expected rows list
    // them.
    for (const ColorCase& c : cases)
        expectValues(fieldsOf<float>(QYColor4FromNumber(number(c.encoding, c.values))), c.expected, c.what);
}

// The text serves both as the input and as the label on failures.
struct StringCase {
    const char* text;
    StringConversion conversion;
    Values expected;
};

TEST_F(QYConversion, FloatRecordsFromText) {
    // The Source argument is written out because an auto variable gives no pointer type to deduce
    // it from.
    const auto vector2 = convert<float, QYVector2FromString, KZString*>;
    const auto vector3 = convert<float, QYVector3FromString, KZString*>;
    const auto vector4 = convert<float, QYVector4FromString, KZString*>;
    const auto size2 = convert<float, QYSize2FromString, KZString*>;
    const auto scale = convert<float, QYScaleFromString, KZString*>;
    const auto rect2 = convert<float, QYRect2FromString, KZString*>;
    // Once at least one number is read, later fields take defaults that depend on the record: 0
    // for vector components except a final 1 in Vector4, and 1 for scale. A lone number fills
    // every Size2 and scale field, so '5' gives Size2 {5, 5} but Vector2 {5, 0}, and '1,,2' gives
    // Size2 {1, 1}. Rect2 needs four numbers, so '1,2' gives zeros.
    const StringCase cases[] = {
        {"1,2", vector2, {1, 2}},
        {"1,2", size2, {1, 2}},
        {"1,2", vector3, {1, 2, 0}},
        {"1,2", scale, {1, 2, 1}},
        {"1,2", vector4, {1, 2, 0, 1}},
        {"1,2", rect2, {0, 0, 0, 0}},
        {"5", size2, {5, 5}},
        {"5", scale, {5, 5, 5}},
        {"5", vector2, {5, 0}},
        {"5", vector4, {5, 0, 0, 1}},
        // White space, a trailing separator and exponents; values past the record are not read.
        {" 1.5 , -2e1 3,", vector3, {1.5, -20, 3}},
        {"1 2 3 4 5", vector4, {1, 2, 3, 4}},
        {"1 2 3 4 5", rect2, {1, 2, 3, 4}},
        {"1,2,3", rect2, {0, 0, 0, 0}},
        {"1,2,3,4,5", scale, {1, 2, 3}},
        {"4,5,6", size2, {4, 5}},
        // A doubled separator or any other character ends the list.
        {"1,,2", vector2, {1, 0}},
        {"1,,2", size2, {1, 1}},
        {"3;4", vector2, {3, 0}},
        // Text without numbers gives the defaults.
        {"", vector2, {0, 0}},
        {"", vector4, {0, 0, 0, 1}},
        {"", scale, {0, 0, 0}},
        {"", size2, {0, 0}},
        {"abc", vector3, {0, 0, 0}},
        {",1", vector2, {0, 0}},
    };
    for (const StringCase& c : cases)
        expectValues(c.conversion(string(c.text)), c.expected, c.text);
    // A null string gives the same Vector4 as empty text, with w still 1.
    expectValues(vector4(nullptr), {0, 0, 0, 1}, "NULL string");
}

// Integer text takes each number's base from its prefix and clamps values outside the int32 range.
TEST_F(QYConversion, IntegerVectorsFromTextReadAnyBase) {
    const auto vector2i = convert<int32_t, QYVector2iFromString, KZString*>;
    const auto vector3i = convert<int32_t, QYVector3iFromString, KZString*>;
    const auto vector4i = convert<int32_t, QYVector4iFromString, KZString*>;
    // 0x10 reads as hex 16 and 010 as octal 8. A sign may precede the prefix, so -0x10 is -16, and
    // 99999999999 clamps to INT32_MAX. Fields that are not read are 0, with no default 1 for w,
    // unlike the float Vector4.
    const StringCase cases[] = {
        {"0x10,010", vector2i, {16, 8}},
        {"-0x10 7", vector2i, {-16, 7}},
        {"1,2,3,4,5", vector4i, {1, 2, 3, 4}},
        {"1,2", vector4i, {1, 2, 0, 0}},
        {"9", vector3i, {9, 0, 0}},
        {"99999999999,-99999999999", vector2i, {INT32_MAX, INT32_MIN}},
        {"x1", vector3i, {0, 0, 0}},
        {"", vector2i, {0, 0}},
    };
    for (const StringCase& c : cases)
        expectValues(c.conversion(string(c.text)), c.expected, c.text);
}

// A # with six hex digits reads as an opaque colour, here {1, 0, 0, 1}. A number list follows the
// same count rules as number colours, so '0.25, 0.5' is grey and alpha. Other text gives all
// zeros, alpha included.
TEST_F(QYConversion, ColoursFromText) {
    const auto color = convert<float, QYColor4FromString, KZString*>;
    const StringCase cases[] = {
        {"#FF0000", color, {1, 0, 0, 1}},
        {"0.25, 0.5", color, {0.25, 0.25, 0.25, 0.5}},
        {"not a colour", color, {0, 0, 0, 0}},
        {"", color, {0, 0, 0, 0}},
    };
    for (const StringCase& c : cases)
        expectValues(c.conversion(string(c.text)), c.expected, c.text);
}

// Text of sixteen numbers fills the matrix in storage order, shorter or broken text gives the
// identity, and extra numbers are ignored.
TEST_F(QYConversion, MatricesFromTextFillStorageOrder) {
    // A translation by (5, 6, 7): the 13th to 15th numbers are the translation column.
    const Matrix4 translation = QYMatrix4FromString(string("1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1"));
    // Moving the origin, as one point, through the parsed matrix shows that the last column acts
    // as a translation and does not merely sit in storage.
    const Vector3 origin = {0, 0, 0};
    Vector3 moved;
    QYMatrix4TransformVector3(&translation, &origin, 1, &moved);
    expectValues(fieldsOf<float>(moved), {5, 6, 7}, "translated origin");

    // The identity is the expected result for each text that does not yield sixteen leading
    // numbers.
    Matrix4 identity;
    QYMatrix4SetIdentity(&identity);
    const Values identityValues = fieldsOf<float>(identity);
    // The cases are empty text, three numbers, fifteen numbers, and three numbers cut off by an x,
    // which ends the list.
    const char* notSixteen[] = {"", "1,2,3", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", "1,2,3,x"};
    for (const char* text : notSixteen)
        expectValues(fieldsOf<float>(QYMatrix4FromString(string(text))), identityValues, text);

    // Eighteen numbers still give 1 to 16 in storage order; the last two are never read.
    Values counting;
    for (int i = 1; i <= 16; i++)
        counting.push_back(i);
    expectValues(fieldsOf<float>(QYMatrix4FromString(string("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18"))),
                 counting, "values past the sixteenth");
}

TEST_F(QYConversion, QuaternionsFromTextByCount) {
    Quaternion quarterTurn;
    const Vector3 euler = {0, 0, 90};
    // Euler degrees (0, 0, 90) make a quarter turn about z, which in x, y, z, w order is {0, 0,
    // sin 45°, cos 45°}; both nonzero values are sqrt(0.5).
    QYQuaternionSetEulerDegrees(&quarterTurn, &euler);
    const Values quarter = fieldsOf<float>(quarterTurn);
    const float half = std::sqrt(0.5f);
    expectValues(quarter, {0, 0, half, half}, "90 degrees about z");

    const auto quaternion = convert<float, QYQuaternionFromString, KZString*>;
    // Three numbers are read as Euler degrees, and a single number is the angle about z, so '90'
    // equals '0,0,90'. Four numbers are taken as x, y, z and w directly. Two numbers, or none,
    // give the identity {0, 0, 0, 1}.
    const StringCase cases[] = {
        {"0,0,90", quaternion, quarter},          {"90", quaternion, quarter},
        {"1, 2, 3, 4", quaternion, {1, 2, 3, 4}}, {"1,2", quaternion, {0, 0, 0, 1}},
        {"", quaternion, {0, 0, 0, 1}},           {"turn", quaternion, {0, 0, 0, 1}},
    };
    for (const StringCase& c : cases)
        expectValues(c.conversion(string(c.text)), c.expected, c.text);

    // Rotating (1, 0, 0) by the parsed quarter turn gives (0, 1, 0), so a positive angle turns x
    // toward y.
    const Quaternion fromText = QYQuaternionFromString(string("0,0,90"));
    const Vector3 xAxis = {1, 0, 0};
    Vector3 rotated;
    QYQuaternionRotateVector3(&fromText, &xAxis, &rotated);
    expectValues(fieldsOf<float>(rotated), {0, 1, 0}, "x turned a quarter about z");
}

// The object is untyped so that numbers and strings can sit in one table; each row's conversion
// receives it as void*.
struct ObjectCase {
    const char* what;
    void* object;
    ObjectConversion conversion;
    Values expected;
};

// Each object conversion gives the same result as the matching FromNumber or FromString row in the
// earlier tests, and none of these objects raises a report.
TEST_F(QYConversion, ObjectsGoToTheirNumberOrStringForm) {
    const uint32_t f = KZEncodingTypeFloat;
    const uint32_t i32 = KZEncodingTypeInt32;
    const ObjectConversion color4 = convert<float, QYColor4FromObject>;
    const ObjectConversion rect2 = convert<float, QYRect2FromObject>;
    const ObjectConversion scale = convert<float, QYScaleFromObject>;
    const ObjectConversion size2 = convert<float, QYSize2FromObject>;
    const ObjectConversion vector2 = convert<float, QYVector2FromObject>;
    const ObjectConversion vector2i = convert<int32_t, QYVector2iFromObject>;
    const ObjectConversion vector3 = convert<float, QYVector3FromObject>;
    const ObjectConversion vector3i = convert<int32_t, QYVector3iFromObject>;
    const ObjectConversion vector4 = convert<float, QYVector4FromObject>;
    const ObjectConversion vector4i = convert<int32_t, QYVector4iFromObject>;
    // The results mirror the direct rows: float[3] is still no Vector2, sixteen 2s are still no
    // scale, and '1,2,3' is still too short for a Rect2.
    const ObjectCase cases[] = {
        {"Vector2 from float[2]", number(vectorOf(f, 2), {1, 2}), vector2, {1, 2}},
        {"Vector2 from float[3]", number(vectorOf(f, 3), {1, 2, 3}), vector2, {0, 0}},
        {"Vector2 from text", string("3,4"), vector2, {3, 4}},
        {"Vector3 from text", string("1,2"), vector3, {1, 2, 0}},
        {"Vector4 from text", string("1"), vector4, {1, 0, 0, 1}},
        {"Size2 from float[3]", number(vectorOf(f, 3), {1, 2, 3}), size2, {1, 2}},
        {"Size2 from text", string("5"), size2, {5, 5}},
        {"scale from float[16]", number(vectorOf(f, 16), Values(16, 2)), scale, {1, 1, 1}},
        {"scale from text", string("2"), scale, {2, 2, 2}},
        {"Rect2 from text", string("1,2,3,4"), rect2, {1, 2, 3, 4}},
        {"Rect2 from short text", string("1,2,3"), rect2, {0, 0, 0, 0}},
        {"Color4 from a packed word",
         number(vectorOf(i32, 1), {static_cast<int32_t>(0xFF0000FFu)}),
         color4,
         {1, 0, 0, 1}},
        {"Color4 from text", string("#00FF00"), color4, {0, 1, 0, 1}},
        {"Color4 from other text", string("not a colour"), color4, {0, 0, 0, 0}},
        {"Vector2i from text", string("0x10,010"), vector2i, {16, 8}},
        {"Vector3i from int32[3]", number(vectorOf(i32, 3), {1, 2, 3}), vector3i, {1, 2, 3}},
        {"Vector4i from int32[4]", number(vectorOf(i32, 4), {4, 3, 2, 1}), vector4i, {4, 3, 2, 1}},
    };
    for (const ObjectCase& c : cases)
        expectValues(c.conversion(c.object), c.expected, c.what);
    // SetUp cleared the recorder, so an empty list means none of the number or string objects
    // produced a warning.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Objects other than numbers and strings, and null, each give a zero record and exactly one
// warning naming the source and the record.
TEST_F(QYConversion, OtherObjectsAreReportedAndGiveZeros) {
    // An empty array, built from a null C array with count 0, serves as an object of a class that
    // has no conversion.
    KZArray* list =
        static_cast<KZArray*>(KZAutorelease(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), nullptr, 0)));
    struct ReportCase {
        ObjectConversion conversion;
        const char* recordName;
    };
    // The scale conversion reports its record as Vector3.
    const ReportCase cases[] = {
        {convert<float, QYColor4FromObject>, "Color4"},
        {convert<float, QYRect2FromObject>, "Rect2"},
        {convert<float, QYScaleFromObject>, "Vector3"},
        {convert<float, QYSize2FromObject>, "Size2"},
        {convert<float, QYVector2FromObject>, "Vector2"},
        {convert<int32_t, QYVector2iFromObject>, "Vector2i"},
        {convert<float, QYVector3FromObject>, "Vector3"},
        {convert<int32_t, QYVector3iFromObject>, "Vector3i"},
        {convert<float, QYVector4FromObject>, "Vector4"},
        {convert<int32_t, QYVector4iFromObject>, "Vector4i"},
    };
    for (const ReportCase& c : cases) {
        // Each conversion runs once with the array and once with null.
        for (void* object : {static_cast<void*>(list), static_cast<void*>(nullptr)}) {
            // Clearing before each call limits the count to the one report that call raised.
            QYReportRecorderClear();
            for (double value : c.conversion(object))
                EXPECT_EQ(value, 0) << c.recordName;
            const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
            ASSERT_EQ(reports.size(), 1u) << c.recordName;
            EXPECT_EQ(reports[0].level, QYReportLevelWarning);
            EXPECT_EQ(reports[0].code, 1006u);
            // Null is named null in the text, and the array is named by its class name, KZArray.
            const std::string className = object == nullptr ? "null" : "KZArray";
            EXPECT_EQ(reports[0].text, "No conversion from " + className + " to " + c.recordName);
        }
    }
}

// The record made into a number has the record's encoding and converts back unchanged.
template <typename Field, typename Record>
void expectRoundTrip(const char* what, const Record& record, KZNumber* (*toNumber)(const Record*),
                     Record (*fromNumber)(const KZNumber*), KZEncoding encoding) {
    // toNumber takes the record by pointer. The number's encoding is checked before fromNumber
    // converts it back, and Field decides how both records are split for comparison.
    KZNumber* converted = toNumber(&record);
    EXPECT_EQ(KZNumberGetEncoding(converted), encoding) << what;
    expectValues(fieldsOf<Field>(fromNumber(converted)), fieldsOf<Field>(record), what);
}

// Every record goes to a number and back, and each number's encoding is compared against the
// record's encoding constant.
TEST_F(QYConversion, NumbersFromRecordsCarryTheirEncodingAndComeBack) {
    expectRoundTrip<float>("Vector2", Vector2{1.5f, -2}, QYNumberFromVector2, QYVector2FromNumber,
                           QYVector2Encoding);
    expectRoundTrip<float>("Vector3", Vector3{1, 2, 3}, QYNumberFromVector3, QYVector3FromNumber,
                           QYVector3Encoding);
    expectRoundTrip<float>("Vector4", Vector4{1, 2, 3, 4}, QYNumberFromVector4, QYVector4FromNumber,
                           QYVector4Encoding);
    expectRoundTrip<float>("Size2", Size2{640, 480}, QYNumberFromSize2, QYSize2FromNumber, QYSize2Encoding);
    expectRoundTrip<float>("Rect2", Rect2{-1, -2, 3, 4}, QYNumberFromRect2, QYRect2FromNumber,
                           QYRect2Encoding);
    expectRoundTrip<int32_t>("Vector2i", Vector2i{-7, 8}, QYNumberFromVector2i, QYVector2iFromNumber,
                             QYVector2iEncoding);
    expectRoundTrip<int32_t>("Vector3i", Vector3i{1, -2, 3}, QYNumberFromVector3i, QYVector3iFromNumber,
                             QYVector3iEncoding);
    // The int32 extremes survive the round trip without clamping.
    expectRoundTrip<int32_t>("Vector4i", Vector4i{INT32_MIN, INT32_MAX, 0, 1}, QYNumberFromVector4i,
                             QYVector4iFromNumber, QYVector4iEncoding);
    expectRoundTrip<int32_t>("Size2i", Size2i{1920, 1080}, QYNumberFromSize2i, QYSize2iFromNumber,
                             QYSize2iEncoding);
    expectRoundTrip<int32_t>("Size3i", Size3i{4, 5, 6}, QYNumberFromSize3i, QYSize3iFromNumber,
                             QYSize3iEncoding);
    expectRoundTrip<int32_t>("Rect2i", Rect2i{1, 2, 3, 4}, QYNumberFromRect2i, QYRect2iFromNumber,
                             QYRect2iEncoding);
    expectRoundTrip<int32_t>("Box3i", Box3i{-1, -2, -3, 4, 5, 6}, QYNumberFromBox3i, QYBox3iFromNumber,
                             QYBox3iEncoding);

    // The settings store keeps colours as Vector4 numbers and reads them back as colours.
    const Vector4 orange = {1, 0.5f, 0, 0.25f};
    // A colour read from the four-float number matches the vector field for field, as in the rgba
    // row of ColoursFromNumbers.
    expectValues(fieldsOf<float>(QYColor4FromNumber(QYNumberFromVector4(&orange))), fieldsOf<float>(orange),
                 "colour through a Vector4 number");

    // A null record gives a null number, not an empty one.
    EXPECT_EQ(QYNumberFromVector2(nullptr), nullptr);
    EXPECT_EQ(QYNumberFromBox3i(nullptr), nullptr);
}

// The vector encodings equal KZEncode of element type and count. Rectangles and boxes are
// matrices, and Box3i's int32_t[2][3] is the 2x3 shape the Box3i number rows accept.
TEST_F(QYConversion, EncodingsTable) {
    EXPECT_EQ(QYVector2Encoding, KZEncode(KZEncodingTypeFloat, 2));
    EXPECT_EQ(QYVector4Encoding, KZEncode(KZEncodingTypeFloat, 4));
    EXPECT_EQ(QYVector3iEncoding, KZEncode(KZEncodingTypeInt32, 3));
    EXPECT_EQ(textOf(KZEncodingGetDescription(QYRect2Encoding)), "float[2][2]");
    EXPECT_EQ(textOf(KZEncodingGetDescription(QYRect2iEncoding)), "int32_t[2][2]");
    EXPECT_EQ(textOf(KZEncodingGetDescription(QYBox3iEncoding)), "int32_t[2][3]");
}

// A description lists the fields as numbers separated by a comma and a space, and it is null for a
// null record.
TEST_F(QYConversion, Descriptions) {
    const Vector2 vector2 = {1.5f, -2};
    // 0.1f prints as 0.1 and 1e10f as 1e+10, so the expected text is a short number form rather
    // than every float digit.
    const Vector3 vector3 = {0.1f, 1e10f, 0};
    const Vector4 vector4 = {1, 2, 3, 4};
    const Size2 size2 = {640, 480};
    const Rect2 rect2 = {-1, -2, 3, 4.25f};
    const Quaternion quaternion = {0, 0, 0, 1};
    const Vector2i vector2i = {-7, 8};
    const Vector3i vector3i = {1, -2, 3};
    const Vector4i vector4i = {INT32_MIN, INT32_MAX, 0, 1};
    Matrix4 translation;
    QYMatrix4SetIdentity(&translation);
    // Storage element 12 is the 13th number, so the description lists sixteen values with 5 in
    // that place, the translation spot used in MatricesFromTextFillStorageOrder.
    translation.m[12] = 5;
    struct DescriptionCase {
        KZString* description;
        const char* expected;
    };
    const DescriptionCase cases[] = {
        {QYVector2GetDescription(&vector2), "1.5, -2"},
        {QYVector3GetDescription(&vector3), "0.1, 1e+10, 0"},
        {QYVector4GetDescription(&vector4), "1, 2, 3, 4"},
        {QYSize2GetDescription(&size2), "640, 480"},
        {QYRect2GetDescription(&rect2), "-1, -2, 3, 4.25"},
        {QYQuaternionGetDescription(&quaternion), "0, 0, 0, 1"},
        {QYVector2iGetDescription(&vector2i), "-7, 8"},
        {QYVector3iGetDescription(&vector3i), "1, -2, 3"},
        {QYVector4iGetDescription(&vector4i), "-2147483648, 2147483647, 0, 1"},
        {QYMatrix4GetDescription(&translation), "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1"},
    };
    for (const DescriptionCase& c : cases)
        EXPECT_EQ(textOf(c.description), c.expected);
    EXPECT_EQ(QYMatrix4GetDescription(nullptr), nullptr);
    EXPECT_EQ(QYVector2iGetDescription(nullptr), nullptr);

    // A description reads back as the same record.
    const Matrix4 back = QYMatrix4FromString(QYMatrix4GetDescription(&translation));
    expectValues(fieldsOf<float>(back), fieldsOf<float>(translation), "matrix text round trip");
}

} // namespace
