// Fuzzes the key-name reader with the text of key bindings, as preference files hold them, and
// checks that whatever code it gives is written as a name that reads back as the same code. The
// input is copied into a block that ends exactly at its NUL, so any overread is reported.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxKeyNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t code = 0;
    {
        const FuzzSupport::ExactText text(data, size);
        if (text.text() == nullptr) return 0;
        code = PuxStringToKey(text.text());
    }

    if (code & PuxKeyAltSecond) std::abort(); // reading never sets the second alt bit
    // A code whose key has no name is written as its prefixes alone; every other one round-trips.
    // The name is read before the next call overwrites the shared buffer.
    const bool keyHasName = PuxKeyToString(code & ~PuxKeyModifierMask)[0] != 0;
    const char* name = PuxKeyToString(code);
    if (keyHasName) {
        const FuzzSupport::ExactText copy(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
        if (copy.text() == nullptr) return 0;
        if (PuxStringToKey(copy.text()) != code) std::abort();
    }

    // Any 32-bit code, not only those the reader makes, has a bounded name.
    uint32_t anyCode = 0;
    std::memcpy(&anyCode, data, size < sizeof anyCode ? size : sizeof anyCode);
    if (std::strlen(PuxKeyToString(anyCode)) >= 64) std::abort();
    return 0;
}
