// The text of a number's values. Each element is printed by the C library into a fixed buffer
// and appended, so the strings need no formatter; reals follow the runtime's "%f" rule (trailing
// zeros removed, one digit after the point kept), as every formatted number does.
#include "runtime/KZNumber.h"

#include "runtime/KZClass.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Large enough for "%f" of the largest double (309 digits, sign, point and six decimals).
constexpr size_t elementTextSize = 512;

template <typename Type>
Type elementAt(const void* values, size_t index) {
    Type value;
    std::memcpy(&value, static_cast<const char*>(values) + index * sizeof(Type), sizeof value);
    return value;
}

// "1.500000" becomes "1.5", "3.000000" "3.0"; "nan" and "inf" have no point and stay.
size_t trimRealDigits(const char* text, size_t length) {
    const char* point = static_cast<const char*>(std::memchr(text, '.', length));
    if (point == nullptr) return length;
    const size_t lastKept = static_cast<size_t>(point - text) + 1;
    while (length > lastKept + 1 && text[length - 1] == '0')
        --length;
    return length;
}

// The element's text in buffer; its length, or 0 for a type without a format.
size_t formatElement(uint32_t type, const void* values, size_t index, char* buffer) {
    int written = 0;
    switch (type) {
    case KZEncodingTypeInt8:
        written = std::snprintf(buffer, elementTextSize, "%d", elementAt<int8_t>(values, index));
        break;
    case KZEncodingTypeInt16:
        written = std::snprintf(buffer, elementTextSize, "%d", elementAt<int16_t>(values, index));
        break;
    case KZEncodingTypeInt32:
        written = std::snprintf(buffer, elementTextSize, "%" PRId32, elementAt<int32_t>(values, index));
        break;
    case KZEncodingTypeInt64:
        written = std::snprintf(buffer, elementTextSize, "%" PRId64, elementAt<int64_t>(values, index));
        break;
    case KZEncodingTypeUInt8:
        written = std::snprintf(buffer, elementTextSize, "%u", elementAt<uint8_t>(values, index));
        break;
    case KZEncodingTypeUInt16:
        written = std::snprintf(buffer, elementTextSize, "%u", elementAt<uint16_t>(values, index));
        break;
    case KZEncodingTypeUInt32:
        written = std::snprintf(buffer, elementTextSize, "%" PRIu32, elementAt<uint32_t>(values, index));
        break;
    case KZEncodingTypeUInt64:
        written = std::snprintf(buffer, elementTextSize, "%" PRIu64, elementAt<uint64_t>(values, index));
        break;
    case KZEncodingTypeFloat:
        written = std::snprintf(buffer, elementTextSize, "%f",
                                static_cast<double>(elementAt<float>(values, index)));
        return trimRealDigits(buffer, static_cast<size_t>(written));
    case KZEncodingTypeDouble:
        written = std::snprintf(buffer, elementTextSize, "%f", elementAt<double>(values, index));
        return trimRealDigits(buffer, static_cast<size_t>(written));
    default:
        return 0;
    }
    return static_cast<size_t>(written);
}

} // namespace

KZString* KZNumberFormatValues(const KZNumber* number, const char* separator) {
    if (number == nullptr) return nullptr;
    KZString* string = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    const KZEncoding encoding = KZNumberGetEncoding(number);
    const uint32_t typeSize = KZEncodingGetTypeSize(encoding);
    // The codes inside the numeric range that name no type have size 0 and no format.
    if (KZEncodingIsNumber(encoding) && typeSize != 0) {
        const uint32_t type = (encoding >> 24) & 0x7F;
        const uint64_t count = KZEncodingGetSize(encoding) / typeSize;
        const void* values = KZNumberGetValuePtr(number);
        char text[elementTextSize];
        for (uint64_t index = 0; index < count; ++index) {
            const size_t length = formatElement(type, values, index, text);
            if (length == 0) break;
            if (index > 0 && separator != nullptr) KZStringAppendCString(string, separator);
            KZStringAppendBytes(string, text, static_cast<int64_t>(length));
        }
    }
    return static_cast<KZString*>(KZAutorelease(string));
}

KZString* KZNumberGetDescription(const KZNumber* number) {
    return KZNumberFormatValues(number, " ");
}
