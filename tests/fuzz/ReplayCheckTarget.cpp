// A fuzz target that fails on purpose, linked with the replay main of the test configuration, so
// that the test run shows a failing seed failing it whichever way a target reports the failure:
// an abort, the address sanitizer's report of a bad read, or undefined behaviour. The first word
// of the input chooses the failure; any other input passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("abort")) std::abort();
    if (input.starts_with("read-past")) {
        char* block = new char[size];
        std::memcpy(block, data, size);
        const volatile char* end = block + size;
        const char past = *end;
        delete[] block;
        return past;
    }
    if (input.starts_with("signed-overflow")) {
        volatile int32_t largest = std::numeric_limits<int32_t>::max();
        return largest + static_cast<int32_t>(size) == 0;
    }
    return 0;
}
