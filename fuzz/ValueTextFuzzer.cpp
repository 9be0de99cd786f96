// Fuzzes the readers of numbers in preference texts: integers in decimal or "#"/"0x"
// hexadecimal, and floats with an optional "%". The input is copied into a block that ends
// exactly at its NUL, so any overread is reported.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxValueHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzSupport::ExactText text(data, size);
    if (text.text() == nullptr) return 0;
    {
        PuxAutoreleaseScope scope;
        PuxString* string = PuxNew<PuxString>(text.text());
        PuxObjectParseInt(string, 0);
        bool percent = false;
        PuxObjectFloatOrPercent(string, &percent);
        if (percent != PuxCStringHasSuffix(string->cString(), "%")) std::abort();
        PuxObjectIntValue(string, 0);
        char buffer[16];
        PuxCopyStringToBuffer(buffer, sizeof buffer, string);
        if (std::strlen(buffer) >= sizeof buffer) std::abort();
        PuxStringFindCString(string, "%");
        PuxStringEqualsCString(string, text.text());
    }
    return 0;
}
