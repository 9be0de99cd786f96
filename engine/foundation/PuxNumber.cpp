// Numbers: value conversions, the shared constants and caches, and reading a number from text.
#include "engine/foundation/PuxNumber.h"

#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"

#include <cmath>
#include <cstdlib>

namespace {

// Whole values from -255 to 255 are cached, with 511 slots each for integers and floats, at index
// value + 255: -255 lands in slot 0 and 255 in slot 510.
constexpr int32_t CacheLimit = 255;
constexpr int32_t CacheSize = 2 * CacheLimit + 1;

// The six constants that PuxNumberWithInt and PuxNumberWithFloat check before they look in the
// cache tables.
struct SharedNumbers {
    PuxNumber* integerZero = PuxMakeImmortal(new PuxNumber(int32_t{0}));
    PuxNumber* integerOne = PuxMakeImmortal(new PuxNumber(int32_t{1}));
    PuxNumber* integerMinusOne = PuxMakeImmortal(new PuxNumber(int32_t{-1}));
    PuxNumber* floatZero = PuxMakeImmortal(new PuxNumber(0.0f));
    PuxNumber* floatOne = PuxMakeImmortal(new PuxNumber(1.0f));
    PuxNumber* floatMinusOne = PuxMakeImmortal(new PuxNumber(-1.0f));
};

struct NumberCaches {
    PuxNumber* integers[CacheSize];
    PuxNumber* floats[CacheSize];
    // Both tables also hold 0, 1 and -1, but the lookups return the shared constants for those
    // values first, so the lookups never hand out those slots.
    NumberCaches() {
        for (int32_t i = 0; i < CacheSize; i++) {
            integers[i] = PuxMakeImmortal(new PuxNumber(i - CacheLimit));
            floats[i] = PuxMakeImmortal(new PuxNumber(static_cast<float>(i - CacheLimit)));
        }
    }
};

// Built once, thread-safely, on first use; never freed. The foundation's start-up order
// (PuxStartup.cpp) asks for the shared constants before main.
const SharedNumbers& sharedNumbers() {
    static const SharedNumbers* numbers = new SharedNumbers();
    return *numbers;
}

const NumberCaches& numberCaches() {
    static const NumberCaches* caches = new NumberCaches();
    return *caches;
}

} // namespace

bool PuxObject::isIntegerNumber() const {
    return typeId() == PuxTypeNumber && static_cast<const PuxNumber*>(this)->kind == PuxNumber::Integer;
}

bool PuxObject::isFloatNumber() const {
    return typeId() == PuxTypeNumber && static_cast<const PuxNumber*>(this)->kind == PuxNumber::Float;
}

int32_t PuxNumber::intValue() {
    if (kind == Integer) return bits.integer;
    if (kind == Float) {
        // Out-of-range floats have no defined result; clamp rather than invoke undefined behaviour.
        float value = bits.real;
        // The comparisons are negated so that NaN, which fails both, falls into the first test and
        // gives 0. For example, -3e9 gives INT32_MIN, 3e9 gives INT32_MAX and 2.7 truncates to 2.
        if (!(value > -2147483649.0f)) return std::isnan(value) ? 0 : INT32_MIN;
        if (!(value < 2147483648.0f)) return INT32_MAX;
        return static_cast<int32_t>(value);
    }
    return 0;
}

float PuxNumber::floatValue() {
    if (kind == Integer) return static_cast<float>(bits.integer);
    if (kind == Float) return bits.real;
    return 0.0f;
}

uint32_t PuxNumber::unsignedValue() {
    if (kind == Integer) return static_cast<uint32_t>(bits.integer);
    if (kind == Float) {
        float value = bits.real;
        // NaN and magnitudes at or beyond about 2^63 give 0. Other values pass through int64, and
        // the result keeps the low 32 bits: -1.0f gives 4294967295 and 5e9 gives 705032704.
        if (std::isnan(value) || value <= -9.2233720e18f || value >= 9.2233720e18f) return 0;
        return static_cast<uint32_t>(static_cast<int64_t>(value));
    }
    return 0;
}

PuxString* PuxNumber::stringValue() {
    // %g keeps six significant digits, so 1234567.0f comes out as 1.23457e+06.
    if (kind == Integer) return PuxStringWithFormat("%d", bits.integer);
    if (kind == Float) return PuxStringWithFormat("%g", static_cast<double>(bits.real));
    const char* name = className();
    // Any other kind falls back to the class name, or to the shared empty string when there is no
    // name.
    return (name == nullptr || name[0] == 0) ? PuxEmptyString() : PuxNew<PuxString>(name);
}

void PuxNumberBuildCaches() {
    // Builds the cache tables now instead of on the first cached lookup.
    numberCaches();
}

PuxNumber* PuxNumberWithInt(int32_t value) {
    const SharedNumbers& shared = sharedNumbers();
    if (value == 0) return shared.integerZero;
    if (value == 1) return shared.integerOne;
    if (value == -1) return shared.integerMinusOne;
    // For example, 42 returns integers[297].
    if (value >= -CacheLimit && value <= CacheLimit) return numberCaches().integers[value + CacheLimit];
    return PuxNew<PuxNumber>(value);
}

PuxNumber* PuxNumberWithFloat(float value) {
    const SharedNumbers& shared = sharedNumbers();
    if (value == 0.0f) return shared.floatZero;
    if (value == 1.0f) return shared.floatOne;
    if (value == -1.0f) return shared.floatMinusOne;
    // Only whole values are cached: 2.5 gets a new number while -3.0 returns floats[252]. NaN
    // fails the range tests and also gets a new number. Because -0.0f equals 0.0f, it returns the
    // positive float zero.
    if (value >= -CacheLimit && value <= CacheLimit && value == std::floor(value))
        return numberCaches().floats[static_cast<int32_t>(value) + CacheLimit];
    return PuxNew<PuxNumber>(value);
}

PuxNumber* PuxString::toNumber() {
    if (text == nullptr) return nullptr;
    int32_t digits = 0;
    int32_t dots = 0;
    int32_t others = 0;
    const char* cursor = text;
    bool first = true;
    while (*cursor != 0) {
        // A character spelled with more than one byte is never a digit, a sign or a dot, even
        // when an overlong sequence decodes to one: the number is read from the raw bytes.
        const bool multiByte = static_cast<unsigned char>(*cursor) >= 0x80;
        uint16_t codePoint = PuxUTF8DecodeNext(&cursor);
        if (multiByte) {
            others++;
        } else if ((codePoint >= '0' && codePoint <= '9') || (codePoint == '-' && first)) {
            digits++;
        } else if (codePoint == '.') {
            dots++;
        } else {
            others++;
        }
        first = false;
    }
    // Any character other than a digit, a dot or a leading minus rejects the text. "12.5" has
    // three digits and one dot and becomes a float, while " 7", "+5" and "1.2.3" give null.
    if (digits == 0 || others != 0) return nullptr;
    if (dots == 1) return PuxNumberWithFloat(static_cast<float>(std::strtod(text, nullptr)));
    if (dots == 0)
        return PuxNumberWithInt(static_cast<int32_t>(static_cast<uint64_t>(std::strtoll(text, nullptr, 10))));
    return nullptr;
}
