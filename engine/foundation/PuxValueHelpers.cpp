// Null-safe value reading and string comparison helpers. Numbers and strings are the two kinds
// of object that carry a value; every other object, and null, falls back to the caller's default.
#include "engine/foundation/PuxValueHelpers.h"

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

namespace {

// Only numbers and strings pass this test. The readers below check it first, so any other object
// gives the caller's default and is never asked for its own value.
bool carriesValue(PuxObject* object) {
    return object != nullptr && (object->typeId() == PuxTypeNumber || object->isString());
}

// strtoll of the text in the base, saturated to the 32-bit range.
int32_t readSaturated(const char* text, int base) {
    // strtoll stops at the first character that is not a digit of the base, so "12px" reads as 12
    // and a text without digits reads as 0. The long long result is compared with the 32-bit
    // limits before it is narrowed.
    const long long value = std::strtoll(text, nullptr, base);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

} // namespace

float PuxObjectFloatValue(PuxObject* object, float defaultValue) {
    return carriesValue(object) ? object->floatValue() : defaultValue;
}

int32_t PuxObjectIntValue(PuxObject* object, int32_t defaultValue) {
    return carriesValue(object) ? object->intValue() : defaultValue;
}

float PuxObjectFloatValueOrZero(PuxObject* object) {
    return PuxObjectFloatValue(object, 0.0f);
}

int32_t PuxObjectIntValueOrZero(PuxObject* object) {
    return PuxObjectIntValue(object, 0);
}

float PuxObjectFloatOrPercent(PuxObject* object, bool* isPercent) {
    // The flag is cleared first so that it reads false on every early return.
    if (isPercent != nullptr) *isPercent = false;
    if (!carriesValue(object)) return 0.0f;
    const float value = object->floatValue();
    // The value is read before the suffix test, so a string ending in "%" answers its floatValue
    // over 100. A floatValue of 50 gives 0.5 with the flag set.
    if (object->isString() && PuxCStringHasSuffix(object->cString(), "%")) {
        if (isPercent != nullptr) *isPercent = true;
        return value / 100.0f;
    }
    return value;
}

int32_t PuxObjectParseInt(PuxObject* object, int32_t defaultValue) {
    if (object == nullptr) return defaultValue;
    // A number's cString is its class name, so it is read by value rather than by text.
    if (object->typeId() == PuxTypeNumber) return object->intValue();
    const char* text = object->cString();
    // A non-number without text answers 0, not the default; only a null object gives the default.
    if (text == nullptr) return 0;
    if (text[0] == '#') return readSaturated(text + 1, 16);
    // "#ff" and "0xff" both read base 16 after the prefix and give 255. A capital "0X" is no
    // prefix: the decimal read stops at the X and gives 0.
    if (text[0] == '0' && text[1] == 'x') return readSaturated(text + 2, 16);
    return readSaturated(text, 10);
}

bool PuxStringEqual(PuxString* a, PuxString* b) {
    // The same pointer, including two nulls, is equal without reading either.
    if (a == b) return true;
    // Testing the lengths first lets memcmp compare exactly length bytes. Unlike the strcmp
    // helpers below, a NUL inside the text is compared too.
    if (a == nullptr || b == nullptr || a->length != b->length) return false;
    return std::memcmp(a->cString(), b->cString(), size_t(a->length)) == 0;
}

bool PuxStringEqualsCString(PuxString* string, const char* text) {
    // Equal only when both are null; one null and one set pointer never match.
    if (string == nullptr || text == nullptr) return string == nullptr && text == nullptr;
    return std::strcmp(string->cString(), text) == 0;
}

bool PuxCStringEqualsObject(const char* text, PuxObject* object) {
    if (text == nullptr || object == nullptr) return text == nullptr && object == nullptr;
    const char* objectText = object->cString();
    return objectText != nullptr && std::strcmp(text, objectText) == 0;
}

int32_t PuxStringLength(PuxString* string) {
    return string != nullptr ? string->length : 0;
}

const char* PuxStringFindCString(PuxString* string, const char* pattern) {
    if (string == nullptr || pattern == nullptr) return nullptr;
    return std::strstr(string->cString(), pattern);
}

char* PuxCopyStringToBuffer(char* buffer, size_t capacity, PuxString* string) {
    if (buffer == nullptr) return nullptr;
    // A capacity of 0 leaves no room for the ending NUL, so nothing at all is written.
    if (string == nullptr || capacity == 0) return buffer;
    size_t count = size_t(string->length);
    // One byte is kept for the NUL. With capacity 4 and a 10-byte string, 3 bytes are copied and
    // buffer[3] is 0.
    if (count > capacity - 1) count = capacity - 1;
    std::memcpy(buffer, string->cString(), count);
    buffer[count] = 0;
    return buffer;
}

bool PuxCStringHasSuffix(const char* text, const char* suffix) {
    if (text == nullptr || suffix == nullptr) return false;
    const size_t textLength = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    // The length test keeps the subtraction from wrapping when the suffix is the longer one. An
    // empty suffix matches any text.
    return suffixLength <= textLength &&
           std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}
