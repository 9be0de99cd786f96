// Fuzzes the conversions of number text into value records, which read settings and asset
// descriptors: every string form on one outside text, the object forms on the same string, and the
// descriptions of what came out. The string points straight at a block that ends at its NUL, so a
// read past the text is reported; the records must agree with each other where their rules agree.
#include "fuzz/support/FuzzSupport.h"

#include "platform/QYConversion.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

template <typename A, typename B>
bool sameBytes(const A& a, const B& b, size_t size) {
    return std::memcmp(&a, &b, size) == 0;
}

// A description of integers reads back as the same integers.
void checkIntegerRoundTrip(const Vector4i& value) {
    const Vector4i back = QYVector4iFromString(QYVector4iGetDescription(&value));
    check(sameBytes(back, value, sizeof(value)));
}

void convertEverything(KZString* text) {
    const Vector2 vector2 = QYVector2FromString(text);
    const Vector3 vector3 = QYVector3FromString(text);
    const Vector4 vector4 = QYVector4FromString(text);
    // The lists are read the same way whatever their length, so each record begins as the shorter.
    check(sameBytes(vector2, vector3, sizeof(vector2)));
    check(sameBytes(vector3, vector4, sizeof(vector3)));

    const Vector2i vector2i = QYVector2iFromString(text);
    const Vector3i vector3i = QYVector3iFromString(text);
    const Vector4i vector4i = QYVector4iFromString(text);
    check(sameBytes(vector2i, vector3i, sizeof(vector2i)));
    check(sameBytes(vector3i, vector4i, sizeof(vector3i)));
    checkIntegerRoundTrip(vector4i);

    const Rect2 rect = QYRect2FromString(text);
    const Rect2 zeroRect = {};
    check(sameBytes(rect, zeroRect, sizeof(rect)) || sameBytes(rect, vector4, sizeof(rect)));

    const Size2 size = QYSize2FromString(text);
    const Vector3 scale = QYScaleFromString(text);
    const Matrix4 matrix = QYMatrix4FromString(text);
    const Quaternion rotation = QYQuaternionFromString(text);
    const Color4 color = QYColor4FromString(text);

    // A string object takes the string forms, and reports nothing.
    const Vector3 vector3FromObject = QYVector3FromObject(text);
    check(sameBytes(vector3FromObject, vector3, sizeof(vector3)));
    const Vector4i vector4iFromObject = QYVector4iFromObject(text);
    check(sameBytes(vector4iFromObject, vector4i, sizeof(vector4i)));
    QYRect2FromObject(text);
    QYScaleFromObject(text);
    QYSize2FromObject(text);
    QYColor4FromObject(text);

    QYVector2GetDescription(&vector2);
    QYVector4GetDescription(&vector4);
    QYVector3iGetDescription(&vector3i);
    QYRect2GetDescription(&rect);
    QYSize2GetDescription(&size);
    QYVector3GetDescription(&scale);
    QYMatrix4GetDescription(&matrix);
    QYQuaternionGetDescription(&rotation);
    const Vector4 colorValues = {color.r, color.g, color.b, color.a};
    QYNumberFromVector4(&colorValues);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        KZRuntimeInit(1);
        return true;
    }();
    check(started);
    const FuzzSupport::ExactText copy(data, size);
    if (copy.text() == nullptr) return 0;

    KZPushAutoreleasePool();
    KZString* text = KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), copy.text());
    convertEverything(text);
    KZRelease(text);
    KZPopAutoreleasePool();
    return 0;
}
