// Conversions of numbers and number text into the value records and back. Every number goes
// through the runtime's cast into a local array first, so a number of the wrong shape or type only
// ever leaves the record at its default; every text goes through the bounded list readers.
#include "platform/QYConversion.h"

#include "platform/QYMatrix.h"
#include "platform/QYQuaternion.h"
#include "platform/QYReport.h"
#include "platform/QYValueText.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace {

// The element type goes in the top byte and the count in the low 24 bits, the layout that typeCode
// and elementCount read back: floats(3) is the float type shifted left by 24, OR 3.
constexpr KZEncoding floats(uint32_t count) {
    return (KZEncodingTypeFloat << 24) | count;
}

// The same layout as floats, for int32 elements.
constexpr KZEncoding int32s(uint32_t count) {
    return (KZEncodingTypeInt32 << 24) | count;
}

// Rows × columns for a matrix, else the count; 0 for a NULL number.
uint32_t elementCount(const KZNumber* number) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    // A matrix encoding keeps its two dimensions in 12-bit fields, so fields of 4 and 4 give 16
    // elements; any other encoding gives its low 24 bits as the count.
    if ((encoding & KZEncodingMatrixBit) != 0) return ((encoding >> 12) & 0xFFF) * (encoding & 0xFFF);
    return encoding & 0xFFFFFF;
}

uint32_t typeCode(const KZNumber* number) {
    // Bits 24 to 30 of the encoding; the mask leaves out the top bit.
    return (KZNumberGetEncoding(number) >> 24) & 0x7F;
}

// The runtime's cast ends the process on the type codes inside the numeric range that name no
// element type (10, 12 to 14, 18, 20 to 22), and an archive may carry such a number; those are
// taken as numbers that do not fit.
uint32_t castValues(const KZNumber* number, void* values, KZEncoding encoding) {
    // A type of size 0 reports 0 values written, so every caller below treats it as too few
    // values.
    if (KZEncodingTypeGetSize(typeCode(number)) == 0) return 0;
    return KZNumberCastValue(number, values, encoding);
}

const char* textOf(KZString* string) {
    // A NULL pointer is replaced by "", so the list readers see an empty list.
    const char* text = KZStringGetCStringPtr(string);
    return text != nullptr ? text : "";
}

// The record's fields are all of one type with nothing between them, so the values are copied in
// field order.
template <typename Record, typename Value, size_t Count>
Record recordFrom(const Value (&values)[Count]) {
    // The build fails if a record's size stops matching its values, for instance through padding
    // or an extra field.
    static_assert(sizeof(Record) == sizeof(values), "a record is its values in field order");
    Record record;
    std::memcpy(&record, values, sizeof(record));
    return record;
}

template <typename Record, typename Value, size_t Count>
void valuesFrom(const Record& record, Value (&values)[Count]) {
    // The reverse of recordFrom: the record's fields are copied out into the array in field order.
    static_assert(sizeof(Record) == sizeof(values), "a record is its values in field order");
    std::memcpy(values, &record, sizeof(values));
}

// Cast to the encoding, which holds Count values; zeros unless at least `needed` were written.
template <typename Record, typename Value, size_t Count>
Record castAtLeast(const KZNumber* number, KZEncoding encoding, uint32_t needed) {
    // Every caller passes needed equal to Count, so a cast that writes fewer values than the
    // record holds yields an all-zero record.
    Value values[Count] = {};
    if (castValues(number, values, encoding) < needed) return Record{};
    return recordFrom<Record>(values);
}

template <typename Record, typename Value, size_t Count>
Record castExactly(const KZNumber* number, KZEncoding encoding) {
    Value values[Count] = {};
    // Any other count gives an all-zero record: Rect2 from a three-value number is all zeros.
    if (castValues(number, values, encoding) != Count) return Record{};
    return recordFrom<Record>(values);
}

// The float vectors take only a number of their own length, whatever its shape.
template <typename Record, size_t Count>
Record floatVectorFromNumber(const KZNumber* number) {
    // A three-element number gives Vector4 {0, 0, 0, 0}, not the w of 1 that the string reader
    // defaults to.
    if (elementCount(number) != Count) return Record{};
    return castExactly<Record, float, Count>(number, floats(Count));
}

template <typename Record>
KZNumber* newNumber(const Record* value, KZEncoding encoding) {
    // A NULL record gives NULL. Otherwise the record's bytes go into a new number with the
    // encoding, which is handed to KZAutorelease before being returned.
    if (value == nullptr) return nullptr;
    return static_cast<KZNumber*>(KZAutorelease(KZNumberInit(KZAlloc(KZNumberClass(), 0), value, encoding)));
}

template <typename Record, Record (*FromNumber)(const KZNumber*), Record (*FromString)(KZString*)>
Record fromObject(void* object, const char* recordName) {
    // Numbers are tried before strings. Anything else, NULL included, logs a warning with the
    // class name and gives an all-zero record.
    if (object != nullptr && KZIsKindOfClass(object, KZNumberClass()))
        return FromNumber(static_cast<const KZNumber*>(object));
    if (object != nullptr && KZIsKindOfClass(object, KZStringClass()))
        return FromString(static_cast<KZString*>(object));
    QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0, "No conversion from %@ to %s",
             KZGetClassName(object), recordName);
    return Record{};
}

template <typename Record, size_t Count>
Record floatsFromString(KZString* string, Record defaults) {
    float values[Count];
    // Starts from the defaults and overwrites only as many leading values as were parsed: "1,2"
    // read as a Vector4 gives {1, 2, 0, 1}.
    valuesFrom(defaults, values);
    float parsed[Count];
    const uint32_t count = QYParseFloatList(textOf(string), nullptr, ',', parsed, Count);
    std::memcpy(values, parsed, count * sizeof(float));
    return recordFrom<Record>(values);
}

template <typename Record, size_t Count>
Record intsFromString(KZString* string) {
    int32_t values[Count] = {};
    // The parse count is ignored; positions the parser leaves alone stay 0.
    QYParseIntList(textOf(string), nullptr, ',', values, Count);
    return recordFrom<Record>(values);
}

KZString* describe(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Built as a mutable string with room for 64 characters, filled, then made immutable and
    // autoreleased before it is returned.
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 64);
    KZStringAppendFormatv(text, format, arguments);
    va_end(arguments);
    return static_cast<KZString*>(KZAutorelease(KZStringMakeImmutable(text)));
}

} // namespace

Color4 QYColor4FromObject(void* object) {
    // Each FromObject entry dispatches through fromObject; the record name appears only in the
    // warning text.
    return fromObject<Color4, QYColor4FromNumber, QYColor4FromString>(object, "Color4");
}

Rect2 QYRect2FromObject(void* object) {
    return fromObject<Rect2, QYRect2FromNumber, QYRect2FromString>(object, "Rect2");
}

Vector3 QYScaleFromObject(void* object) {
    return fromObject<Vector3, QYScaleFromNumber, QYScaleFromString>(object, "Vector3");
}

Size2 QYSize2FromObject(void* object) {
    return fromObject<Size2, QYSize2FromNumber, QYSize2FromString>(object, "Size2");
}

Vector2 QYVector2FromObject(void* object) {
    return fromObject<Vector2, QYVector2FromNumber, QYVector2FromString>(object, "Vector2");
}

Vector2i QYVector2iFromObject(void* object) {
    return fromObject<Vector2i, QYVector2iFromNumber, QYVector2iFromString>(object, "Vector2i");
}

Vector3 QYVector3FromObject(void* object) {
    return fromObject<Vector3, QYVector3FromNumber, QYVector3FromString>(object, "Vector3");
}

Vector3i QYVector3iFromObject(void* object) {
    return fromObject<Vector3i, QYVector3iFromNumber, QYVector3iFromString>(object, "Vector3i");
}

Vector4 QYVector4FromObject(void* object) {
    return fromObject<Vector4, QYVector4FromNumber, QYVector4FromString>(object, "Vector4");
}

Vector4i QYVector4iFromObject(void* object) {
    return fromObject<Vector4i, QYVector4iFromNumber, QYVector4iFromString>(object, "Vector4i");
}

Box3i QYBox3iFromNumber(const KZNumber* number) {
    // Needs exactly six int32 values; anything else gives an all-zero box.
    return castExactly<Box3i, int32_t, 6>(number, QYBox3iEncoding);
}

Rect2 QYRect2FromNumber(const KZNumber* number) {
    return castExactly<Rect2, float, 4>(number, QYRect2Encoding);
}

Rect2i QYRect2iFromNumber(const KZNumber* number) {
    return castExactly<Rect2i, int32_t, 4>(number, QYRect2iEncoding);
}

// Takes one to four elements of a float, double or sized integer type. A single integer is treated
// as a packed RGBA32 value. Other integer counts become floats without scaling, so {255, 0, 0}
// gives {255, 0, 0, 1}.
Color4 QYColor4FromNumber(const KZNumber* number) {
    const uint32_t count = elementCount(number);
    const uint32_t type = typeCode(number);
    const bool real = type == KZEncodingTypeFloat || type == KZEncodingTypeDouble;
    const bool integer =
        type >= KZEncodingTypeInt8 && type <= KZEncodingTypeUInt64 && KZEncodingTypeGetSize(type) != 0;
    if (count == 0 || count > 4 || !(real || integer)) return Color4{};
    float values[4] = {};
    if (integer) {
        int32_t integers[4] = {};
        if (castValues(number, integers, int32s(count)) != count) return Color4{};
        if (count == 1) {
            Color4 color;
            QYColor4FromRGBA32(&color, static_cast<uint32_t>(integers[0]));
            return color;
        }
        for (uint32_t i = 0; i < count; i++)
            values[i] = static_cast<float>(integers[i]);
    } else if (castValues(number, values, floats(count)) != count) {
        return Color4{};
    }
    // One value gives opaque grey, two give grey and alpha, three give opaque RGB, and four give
    // RGBA.
    switch (count) {
    case 1:
        return {values[0], values[0], values[0], 1};
    case 2:
        return {values[0], values[0], values[0], values[1]};
    case 3:
        return {values[0], values[1], values[2], 1};
    default:
        return {values[0], values[1], values[2], values[3]};
    }
}

Vector3 QYScaleFromNumber(const KZNumber* number) {
    const uint32_t count = elementCount(number);
    // More than three elements of a sized numeric type give unit scale rather than zeros.
    if (count > 3 && KZEncodingIsNumber(KZNumberGetEncoding(number)) &&
        KZEncodingTypeGetSize(typeCode(number)) != 0)
        return {1, 1, 1};
    float values[3] = {};
    // Depends on how many values the cast writes: one gives a uniform scale, two get z = 1, three
    // are used as they are, and any other count gives zeros.
    switch (castValues(number, values, floats(3))) {
    case 1:
        return {values[0], values[0], values[0]};
    case 2:
        return {values[0], values[1], 1};
    case 3:
        return {values[0], values[1], values[2]};
    default:
        return {};
    }
}

Size2 QYSize2FromNumber(const KZNumber* number) {
    // Sizes and integer vectors need the cast to fill every field; otherwise they are all zeros.
    return castAtLeast<Size2, float, 2>(number, QYSize2Encoding, 2);
}

Size2i QYSize2iFromNumber(const KZNumber* number) {
    return castAtLeast<Size2i, int32_t, 2>(number, QYSize2iEncoding, 2);
}

Size3i QYSize3iFromNumber(const KZNumber* number) {
    return castAtLeast<Size3i, int32_t, 3>(number, QYSize3iEncoding, 3);
}

Vector2i QYVector2iFromNumber(const KZNumber* number) {
    return castAtLeast<Vector2i, int32_t, 2>(number, QYVector2iEncoding, 2);
}

Vector3i QYVector3iFromNumber(const KZNumber* number) {
    return castAtLeast<Vector3i, int32_t, 3>(number, QYVector3iEncoding, 3);
}

Vector4i QYVector4iFromNumber(const KZNumber* number) {
    return castAtLeast<Vector4i, int32_t, 4>(number, QYVector4iEncoding, 4);
}

Vector2 QYVector2FromNumber(const KZNumber* number) {
    // Float vectors go through the element-count check in floatVectorFromNumber.
    return floatVectorFromNumber<Vector2, 2>(number);
}

Vector3 QYVector3FromNumber(const KZNumber* number) {
    return floatVectorFromNumber<Vector3, 3>(number);
}

Vector4 QYVector4FromNumber(const KZNumber* number) {
    return floatVectorFromNumber<Vector4, 4>(number);
}

KZNumber* QYNumberFromBox3i(const Box3i* value) {
    // Each NumberFrom wraps the record's bytes with its type's encoding and returns NULL for a
    // NULL record.
    return newNumber(value, QYBox3iEncoding);
}

KZNumber* QYNumberFromRect2(const Rect2* value) {
    return newNumber(value, QYRect2Encoding);
}

KZNumber* QYNumberFromRect2i(const Rect2i* value) {
    return newNumber(value, QYRect2iEncoding);
}

KZNumber* QYNumberFromSize2(const Size2* value) {
    return newNumber(value, QYSize2Encoding);
}

KZNumber* QYNumberFromSize2i(const Size2i* value) {
    return newNumber(value, QYSize2iEncoding);
}

KZNumber* QYNumberFromSize3i(const Size3i* value) {
    return newNumber(value, QYSize3iEncoding);
}

KZNumber* QYNumberFromVector2(const Vector2* value) {
    return newNumber(value, QYVector2Encoding);
}

KZNumber* QYNumberFromVector2i(const Vector2i* value) {
    return newNumber(value, QYVector2iEncoding);
}

KZNumber* QYNumberFromVector3(const Vector3* value) {
    return newNumber(value, QYVector3Encoding);
}

KZNumber* QYNumberFromVector3i(const Vector3i* value) {
    return newNumber(value, QYVector3iEncoding);
}

KZNumber* QYNumberFromVector4(const Vector4* value) {
    return newNumber(value, QYVector4Encoding);
}

KZNumber* QYNumberFromVector4i(const Vector4i* value) {
    return newNumber(value, QYVector4iEncoding);
}

Color4 QYColor4FromString(KZString* string) {
    Color4 color = {};
    // A failed parse gives zeros, even if the parser had filled part of color.
    if (!QYColor4Parse(&color, textOf(string), nullptr)) return Color4{};
    return color;
}

Matrix4 QYMatrix4FromString(KZString* string) {
    Matrix4 matrix;
    // Needs exactly 16 floats, taken in the order of m; any other count gives the identity matrix.
    if (QYParseFloatList(textOf(string), nullptr, ',', matrix.m, 16) != 16) QYMatrix4SetIdentity(&matrix);
    return matrix;
}

Quaternion QYQuaternionFromString(KZString* string) {
    float values[4];
    Quaternion rotation = {0, 0, 0, 1};
    // Four values are x, y, z, w taken as they are; three are Euler angles in degrees; one is an
    // angle in degrees about the z axis, so "90" turns 90 degrees about z. Any other count keeps
    // {0, 0, 0, 1}.
    switch (QYParseFloatList(textOf(string), nullptr, ',', values, 4)) {
    case 4:
        rotation = recordFrom<Quaternion>(values);
        break;
    case 3: {
        const Vector3 degrees = {values[0], values[1], values[2]};
        QYQuaternionSetEulerDegrees(&rotation, &degrees);
        break;
    }
    case 1: {
        const Vector3 axis = {0, 0, 1};
        QYQuaternionFromAxisAngleDegrees(&rotation, &axis, values[0]);
        break;
    }
    default:
        break;
    }
    return rotation;
}

Rect2 QYRect2FromString(KZString* string) {
    float values[4];
    // Needs exactly four values; any other count gives an all-zero rect.
    if (QYParseFloatList(textOf(string), nullptr, ',', values, 4) != 4) return Rect2{};
    return recordFrom<Rect2>(values);
}

Vector3 QYScaleFromString(KZString* string) {
    float values[3];
    // Follows the same shapes as QYScaleFromNumber, but more than three elements never give unit
    // scale here; a text with no readable values gives zeros.
    switch (QYParseFloatList(textOf(string), nullptr, ',', values, 3)) {
    case 1:
        return {values[0], values[0], values[0]};
    case 2:
        return {values[0], values[1], 1};
    case 3:
        return {values[0], values[1], values[2]};
    default:
        return {};
    }
}

Size2 QYSize2FromString(KZString* string) {
    float values[2];
    // A single value gives a square size: "5" gives {5, 5}.
    switch (QYParseFloatList(textOf(string), nullptr, ',', values, 2)) {
    case 1:
        return {values[0], values[0]};
    case 2:
        return {values[0], values[1]};
    default:
        return {};
    }
}

Vector2 QYVector2FromString(KZString* string) {
    // Vector2 and Vector3 default to zeros, while Vector4 defaults w to 1, so "1,2,3" gives {1, 2,
    // 3, 1}.
    return floatsFromString<Vector2, 2>(string, Vector2{});
}

Vector3 QYVector3FromString(KZString* string) {
    return floatsFromString<Vector3, 3>(string, Vector3{});
}

Vector4 QYVector4FromString(KZString* string) {
    return floatsFromString<Vector4, 4>(string, Vector4{0, 0, 0, 1});
}

Vector2i QYVector2iFromString(KZString* string) {
    // Integer vectors from text fill the fields in order and leave the rest 0.
    return intsFromString<Vector2i, 2>(string);
}

Vector3i QYVector3iFromString(KZString* string) {
    return intsFromString<Vector3i, 3>(string);
}

Vector4i QYVector4iFromString(KZString* string) {
    return intsFromString<Vector4i, 4>(string);
}

KZString* QYMatrix4GetDescription(const Matrix4* value) {
    // Descriptions print the same comma-separated lists the string readers parse, and NULL gives
    // NULL. %g keeps six significant digits, so 0.1234567 prints as 0.123457.
    if (value == nullptr) return nullptr;
    const float* m = value->m;
    return describe("%g, %g, %g, %g, %g, %g, %g, %g, %g, %g, %g, %g, %g, %g, %g, %g", m[0], m[1], m[2], m[3],
                    m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
}

KZString* QYQuaternionGetDescription(const Quaternion* value) {
    if (value == nullptr) return nullptr;
    return describe("%g, %g, %g, %g", value->x, value->y, value->z, value->w);
}

KZString* QYRect2GetDescription(const Rect2* value) {
    if (value == nullptr) return nullptr;
    return describe("%g, %g, %g, %g", value->x0, value->y0, value->x1, value->y1);
}

KZString* QYSize2GetDescription(const Size2* value) {
    if (value == nullptr) return nullptr;
    return describe("%g, %g", value->width, value->height);
}

KZString* QYVector2GetDescription(const Vector2* value) {
    if (value == nullptr) return nullptr;
    return describe("%g, %g", value->x, value->y);
}

KZString* QYVector3GetDescription(const Vector3* value) {
    if (value == nullptr) return nullptr;
    return describe("%g, %g, %g", value->x, value->y, value->z);
}

KZString* QYVector4GetDescription(const Vector4* value) {
    if (value == nullptr) return nullptr;
    return describe("%g, %g, %g, %g", value->x, value->y, value->z, value->w);
}

KZString* QYVector2iGetDescription(const Vector2i* value) {
    // The integer descriptions print each field in full with %d.
    if (value == nullptr) return nullptr;
    return describe("%d, %d", value->x, value->y);
}

KZString* QYVector3iGetDescription(const Vector3i* value) {
    if (value == nullptr) return nullptr;
    return describe("%d, %d, %d", value->x, value->y, value->z);
}

KZString* QYVector4iGetDescription(const Vector4i* value) {
    if (value == nullptr) return nullptr;
    return describe("%d, %d, %d, %d", value->x, value->y, value->z, value->w);
}
