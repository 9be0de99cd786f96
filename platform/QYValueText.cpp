// One list walk serves every element type: it is given a reader that converts one value at the
// current position and says whether anything was consumed. The numbers themselves are left to
// the C library's scanners, so the accepted syntax (exponents, "inf", "nan", 0x) is theirs, read
// in the "C" locale: values in files mean the same whatever locale the process runs in.
#include "platform/QYValueText.h"

#include <climits>
#include <cstdlib>

namespace {

bool isSpace(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// reader(position, &end, index) answers whether it consumed text, and only then stores the value
// at index: a failed read leaves the caller's array as it was.
template <typename Reader>
uint32_t parseList(const char* text, const char** outEnd, char separator, uint32_t maximumCount,
                   Reader reader) {
    if (text == nullptr) {
        if (outEnd != nullptr) *outEnd = text;
        return 0;
    }
    const char* position = QYSkipSpace(text);
    uint32_t count = 0;
    if (*position != 0) {
        while (count < maximumCount) {
            const char* end = position;
            if (!reader(position, &end, count)) break;
            count++;
            position = QYSkipSpace(end);
            // A NUL separator would step over the terminator.
            if (separator != 0 && *position == separator) position++;
            if (*position == 0) break;
        }
    }
    if (outEnd != nullptr) *outEnd = position;
    return count;
}

float readUnitValue(const char* text, const char** outEnd, float scale) {
    char* end = nullptr;
    float value = strtof_l(text, &end, QYNumericLocale());
    if (*end == '%') {
        // strtof leaves a lone "%" unread with the value 0, which then reads as 0 per cent.
        value *= 0.01f;
        end++;
    } else if (value > 1) {
        value /= scale;
    }
    *outEnd = end;
    return value;
}

} // namespace

locale_t QYNumericLocale() {
    // The "C" locale always exists.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

uint32_t QYParseFloatList(const char* text, const char** outEnd, char separator, float* values,
                          uint32_t maximumCount) {
    if (values == nullptr) maximumCount = 0;
    return parseList(text, outEnd, separator, maximumCount,
                     [values](const char* at, const char** end, uint32_t i) {
                         char* stop = nullptr;
                         const float value = strtof_l(at, &stop, QYNumericLocale());
                         *end = stop;
                         if (stop == at) return false;
                         values[i] = value;
                         return true;
                     });
}

uint32_t QYParseIntList(const char* text, const char** outEnd, char separator, int32_t* values,
                        uint32_t maximumCount) {
    if (values == nullptr) maximumCount = 0;
    return parseList(text, outEnd, separator, maximumCount,
                     [values](const char* at, const char** end, uint32_t i) {
                         char* stop = nullptr;
                         // long is 64 bits here; out of int32 range the value stops at the limit, as strtol
                         // does where long is 32 bits.
                         const long value = std::strtol(at, &stop, 0);
                         *end = stop;
                         if (stop == at) return false;
                         values[i] = value > INT32_MAX   ? INT32_MAX
                                     : value < INT32_MIN ? INT32_MIN
                                                         : static_cast<int32_t>(value);
                         return true;
                     });
}

uint32_t QYParseInt64List(const char* text, const char** outEnd, char separator, int64_t* values,
                          uint32_t maximumCount) {
    if (values == nullptr) maximumCount = 0;
    return parseList(text, outEnd, separator, maximumCount,
                     [values](const char* at, const char** end, uint32_t i) {
                         char* stop = nullptr;
                         const long long value = std::strtoll(at, &stop, 0);
                         *end = stop;
                         if (stop == at) return false;
                         values[i] = value;
                         return true;
                     });
}

float QYParseUnitValue(const char* text, const char** outEnd, float scale) {
    if (text == nullptr) {
        if (outEnd != nullptr) *outEnd = text;
        return 0;
    }
    const char* end = text;
    const float value = readUnitValue(text, &end, scale);
    if (outEnd != nullptr) *outEnd = end;
    return value;
}

uint32_t QYParseUnitValueList(const char* text, const char** outEnd, char separator, float scale,
                              float* values, uint32_t maximumCount) {
    if (values == nullptr) maximumCount = 0;
    return parseList(text, outEnd, separator, maximumCount,
                     [values, scale](const char* at, const char** end, uint32_t i) {
                         const float value = readUnitValue(at, end, scale);
                         if (*end == at) return false;
                         values[i] = value;
                         return true;
                     });
}

const char* QYSkipSpace(const char* text) {
    if (text == nullptr) return nullptr;
    while (isSpace(*text))
        text++;
    return text;
}

const char* QYSkipSpaceAndCharacter(const char* text, char character) {
    text = QYSkipSpace(text);
    if (text != nullptr && character != 0 && *text == character) text++;
    return text;
}

size_t QYStringCopyWhile(char* destination, size_t size, const char* source, QYCharacterTest test) {
    return QYStringCopyTransformWhile(destination, size, source, nullptr, test);
}

size_t QYStringCopyTransformWhile(char* destination, size_t size, const char* source,
                                  QYCharacterTransform transform, QYCharacterTest test) {
    if (destination == nullptr || size == 0) return 0;
    size_t count = 0;
    if (source != nullptr && test != nullptr) {
        while (count + 1 < size && source[count] != 0) {
            const int byte = static_cast<signed char>(source[count]);
            if (!test(byte)) break;
            destination[count] = static_cast<char>(transform != nullptr ? transform(byte) : byte);
            count++;
        }
    }
    destination[count] = 0;
    return count;
}
