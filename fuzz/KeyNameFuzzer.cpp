// Fuzzes the key-name reader with the text of key bindings, as preference files hold them, and
// checks that whatever code it gives is written as a name that reads back as the same code. The
// input is copied into a block that ends exactly at its NUL, so any overread is reported.
#include "engine/foundation/PuxKeyNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) return 0;
    std::memcpy(text, data, size);
    text[size] = 0;
    const uint32_t code = PuxStringToKey(text);
    std::free(text);

    if (code & PuxKeyAltSecond) std::abort(); // reading never sets the second alt bit
    // A code whose key has no name is written as its prefixes alone; every other one round-trips.
    // The name is read before the next call overwrites the shared buffer.
    const bool keyHasName = PuxKeyToString(code & ~PuxKeyModifierMask)[0] != 0;
    const char* name = PuxKeyToString(code);
    if (keyHasName) {
        const size_t nameLength = std::strlen(name);
        char* copy = static_cast<char*>(std::malloc(nameLength + 1));
        if (copy == nullptr) return 0;
        std::memcpy(copy, name, nameLength + 1);
        const uint32_t readBack = PuxStringToKey(copy);
        std::free(copy);
        if (readBack != code) std::abort();
    }

    // Any 32-bit code, not only those the reader makes, has a bounded name.
    uint32_t anyCode = 0;
    std::memcpy(&anyCode, data, size < sizeof anyCode ? size : sizeof anyCode);
    if (std::strlen(PuxKeyToString(anyCode)) >= 64) std::abort();
    return 0;
}
