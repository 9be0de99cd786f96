// Fuzzes the runtime's number scanner with text as the JSON reader meets it: the scan stays
// inside the text, an integer answer matches strtoll over the digits consumed, and a real
// answer is a number whenever strtod over the same characters gives one.
#include "fuzz/support/FuzzSupport.h"

#include "runtime/KZScanNumber.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy that ends exactly at its NUL, so any read past it is reported.
    const FuzzSupport::ExactText copy(data, size);
    if (copy.text() == nullptr) return 0;
    const char* text = copy.text();
    int64_t integer = 0;
    double real = 0;
    const char* end = nullptr;
    const bool isInteger = KZScanNumber(text, &integer, &real, &end);
    if (end < text || end > text + std::strlen(text)) std::abort();
    const std::string scanned(text, static_cast<size_t>(end - text));
    if (isInteger) {
        // Whatever comes before the digits (space, sign) is what strtoll skips too, except a lone
        // sign or nothing, which read as 0.
        errno = 0;
        char* integerEnd = nullptr;
        const long long expected = std::strtoll(scanned.c_str(), &integerEnd, 10);
        if (errno != 0) std::abort();
        if (integerEnd != scanned.c_str() && expected != integer) std::abort();
        if (integerEnd == scanned.c_str() && integer != 0) std::abort();
    } else if (std::isnan(real)) {
        std::abort();
    }
    return 0;
}
