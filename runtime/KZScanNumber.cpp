// The scanner finds the extent of the number itself and converts reals with strtod over exactly
// the characters it consumed, so a real is the correctly rounded value of its digits and
// strtod's own wider syntax (hexadecimal, "inf", "nan") never applies. The integer part is
// gathered as an unsigned magnitude with an overflow test; past 64 bits the number is a real.
#include "runtime/KZScanNumber.h"

#include "runtime/KZAllocator.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* skipDigits(const char* p) {
    while (isDigit(*p))
        p++;
    return p;
}

// strtod over the scanned pieces, rebuilt without the leading white space and a '+' sign, and
// with a 0 before a bare fraction so that "-." and "." still read as a signed zero.
double convertReal(bool negative, const char* digits, const char* digitsEnd, const char* exponent,
                   const char* exponentEnd) {
    const size_t digitsLength = static_cast<size_t>(digitsEnd - digits);
    const size_t exponentLength = static_cast<size_t>(exponentEnd - exponent);
    const size_t size = 2 + digitsLength + exponentLength + 1;
    char inlineBuffer[128];
    char* buffer = size <= sizeof inlineBuffer ? inlineBuffer : static_cast<char*>(kz_malloc(size));
    char* out = buffer;
    if (negative) *out++ = '-';
    if (!isDigit(*digits)) *out++ = '0';
    std::memcpy(out, digits, digitsLength);
    out += digitsLength;
    std::memcpy(out, exponent, exponentLength);
    out += exponentLength;
    *out = 0;
    const double value = std::strtod(buffer, nullptr);
    if (buffer != inlineBuffer) kz_free(buffer);
    return value;
}

} // namespace

bool KZScanNumber(const char* text, int64_t* integerOut, double* doubleOut, const char** endOut) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;

    const char* digits = p;
    uint64_t magnitude = 0;
    bool overflow = false;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; isDigit(*p); p++) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (magnitude > (limit - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
    }
    bool real = overflow;
    if (*p == '.') {
        real = true;
        p = skipDigits(p + 1);
    }
    const char* digitsEnd = p;
    const char* exponent = p;
    const char* exponentEnd = p;
    if (*p == 'e' || *p == 'E') {
        real = true;
        p++;
        // The exponent's sign counts only with digits after it; otherwise the scan ends at it.
        const char* exponentDigits = (*p == '-' || *p == '+') && isDigit(p[1]) ? p + 1 : p;
        if (isDigit(*exponentDigits)) {
            p = skipDigits(exponentDigits);
            exponentEnd = p;
        }
    }

    if (endOut != nullptr) *endOut = p;
    if (real) {
        if (doubleOut != nullptr)
            *doubleOut = convertReal(negative, digits, digitsEnd, exponent, exponentEnd);
        return false;
    }
    if (integerOut != nullptr) *integerOut = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}
