// Conversions between runtime values and the platform's value records: numbers (KZNumber) and
// comma-separated number text (KZString) in, numbers and "%g" / "%d" description text out. Settings,
// asset descriptors and vector-graphics attributes carry their geometry and colours this way.
#pragma once

#include "platform/QYColor.h"
#include "platform/QYVector.h"
#include "platform/QYVectorInt.h"
#include "runtime/KZEncoding.h"

struct KZNumber;
struct KZString;

// The encoding of each record's number (type in bits 24-30, count below; or bit 31 with rows in
// bits 12-23 and columns in bits 0-11). Color4 shares Vector4's.
constexpr KZEncoding QYVector2Encoding = (KZEncodingTypeFloat << 24) | 2;
constexpr KZEncoding QYSize2Encoding = QYVector2Encoding;
constexpr KZEncoding QYVector3Encoding = (KZEncodingTypeFloat << 24) | 3;
constexpr KZEncoding QYVector4Encoding = (KZEncodingTypeFloat << 24) | 4;
constexpr KZEncoding QYColor4Encoding = QYVector4Encoding;
constexpr KZEncoding QYVector2iEncoding = (KZEncodingTypeInt32 << 24) | 2;
constexpr KZEncoding QYSize2iEncoding = QYVector2iEncoding;
constexpr KZEncoding QYVector3iEncoding = (KZEncodingTypeInt32 << 24) | 3;
constexpr KZEncoding QYSize3iEncoding = QYVector3iEncoding;
constexpr KZEncoding QYVector4iEncoding = (KZEncodingTypeInt32 << 24) | 4;
constexpr KZEncoding QYRect2Encoding = KZEncodingMatrixBit | (KZEncodingTypeFloat << 24) | (2 << 12) | 2;
constexpr KZEncoding QYRect2iEncoding = KZEncodingMatrixBit | (KZEncodingTypeInt32 << 24) | (2 << 12) | 2;
constexpr KZEncoding QYBox3iEncoding = KZEncodingMatrixBit | (KZEncodingTypeInt32 << 24) | (2 << 12) | 3;

// From any object: a kind of KZNumber goes to the FromNumber form, a kind of KZString to the
// FromString form (Rect2 to QYRect2FromString). Anything else, NULL included, is reported as
// "No conversion from <class name> to <record>" (level 2, code 1006, "null" for NULL) and gives
// zeros. The scale reports as a Vector3.
Color4 QYColor4FromObject(void* object);
Rect2 QYRect2FromObject(void* object);
Vector3 QYScaleFromObject(void* object);
Size2 QYSize2FromObject(void* object);
Vector2 QYVector2FromObject(void* object);
Vector2i QYVector2iFromObject(void* object);
Vector3 QYVector3FromObject(void* object);
Vector3i QYVector3iFromObject(void* object);
Vector4 QYVector4FromObject(void* object);
Vector4i QYVector4iFromObject(void* object);

// From a number, through the runtime's cast (KZNumberCastValue): never a report, and a NULL
// number or one that does not fit gives zeros.
// The whole record must be written: 6, 4 and 4 elements (a matrix gives its upper-left block).
Box3i QYBox3iFromNumber(const KZNumber* number);
Rect2 QYRect2FromNumber(const KZNumber* number);
Rect2i QYRect2iFromNumber(const KZNumber* number);
// At most 4 elements of an integer type or float or double. Reals, and integers counted 2 to 4,
// give (v, v, v, 1), (g, g, g, a), (r, g, b, 1) or (r, g, b, a), integers unscaled; one integer
// element is a packed 0xRRGGBBAA colour, each byte divided by 255.
Color4 QYColor4FromNumber(const KZNumber* number);
// 1 element (v, v, v), 2 (x, y, 1), 3 (x, y, z), more (1, 1, 1).
Vector3 QYScaleFromNumber(const KZNumber* number);
// The first elements of a number at least as long as the record.
Size2 QYSize2FromNumber(const KZNumber* number);
Size2i QYSize2iFromNumber(const KZNumber* number);
Size3i QYSize3iFromNumber(const KZNumber* number);
Vector2i QYVector2iFromNumber(const KZNumber* number);
Vector3i QYVector3iFromNumber(const KZNumber* number);
Vector4i QYVector4iFromNumber(const KZNumber* number);
// The number must have exactly the record's element count (rows × columns for a matrix).
Vector2 QYVector2FromNumber(const KZNumber* number);
Vector3 QYVector3FromNumber(const KZNumber* number);
Vector4 QYVector4FromNumber(const KZNumber* number);

// New autoreleased numbers with the record's encoding; NULL for NULL. Colours go through
// QYNumberFromVector4.
KZNumber* QYNumberFromBox3i(const Box3i* value);
KZNumber* QYNumberFromRect2(const Rect2* value);
KZNumber* QYNumberFromRect2i(const Rect2i* value);
KZNumber* QYNumberFromSize2(const Size2* value);
KZNumber* QYNumberFromSize2i(const Size2i* value);
KZNumber* QYNumberFromSize3i(const Size3i* value);
KZNumber* QYNumberFromVector2(const Vector2* value);
KZNumber* QYNumberFromVector2i(const Vector2i* value);
KZNumber* QYNumberFromVector3(const Vector3* value);
KZNumber* QYNumberFromVector3i(const Vector3i* value);
KZNumber* QYNumberFromVector4(const Vector4* value);
KZNumber* QYNumberFromVector4i(const Vector4i* value);

// From the text of a string (NULL reads as empty): numbers separated by "," or white space, as
// QYParseFloatList and QYParseIntList (base 0) read them. No more numbers are read than the
// record holds, so later ones are ignored; nothing here reports.
// QYColor4Parse; text that is not a colour gives (0, 0, 0, 0).
Color4 QYColor4FromString(KZString* string);
// Exactly 16 numbers in storage order, else the identity.
Matrix4 QYMatrix4FromString(KZString* string);
// 4 numbers (x, y, z, w); 3 Euler degrees; 1 degrees about (0, 0, 1); else (0, 0, 0, 1).
Quaternion QYQuaternionFromString(KZString* string);
// Exactly 4 numbers, else zeros.
Rect2 QYRect2FromString(KZString* string);
// 3 (x, y, z), 2 (x, y, 1), 1 (v, v, v), none zeros.
Vector3 QYScaleFromString(KZString* string);
// 2 (w, h), 1 (v, v), none zeros.
Size2 QYSize2FromString(KZString* string);
// As many numbers as there are, over zeros ((0, 0, 0, 1) for Vector4).
Vector2 QYVector2FromString(KZString* string);
Vector3 QYVector3FromString(KZString* string);
Vector4 QYVector4FromString(KZString* string);
Vector2i QYVector2iFromString(KZString* string);
Vector3i QYVector3iFromString(KZString* string);
Vector4i QYVector4iFromString(KZString* string);

// Autoreleased text of the values separated by ", ", floats as "%g" and integers as "%d"; the
// matrix in storage order. NULL for NULL.
KZString* QYMatrix4GetDescription(const Matrix4* value);
KZString* QYQuaternionGetDescription(const Quaternion* value);
KZString* QYRect2GetDescription(const Rect2* value);
KZString* QYSize2GetDescription(const Size2* value);
KZString* QYVector2GetDescription(const Vector2* value);
KZString* QYVector3GetDescription(const Vector3* value);
KZString* QYVector4GetDescription(const Vector4* value);
KZString* QYVector2iGetDescription(const Vector2i* value);
KZString* QYVector3iGetDescription(const Vector3i* value);
KZString* QYVector4iGetDescription(const Vector4i* value);
