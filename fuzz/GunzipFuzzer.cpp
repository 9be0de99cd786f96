// Fuzzes zlib/gzip inflation with arbitrary streams, and checks that the gzip stream of the same
// bytes inflates back to them.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > PuxDataMaxLength / 2) return 0;
    PuxAutoreleaseScope scope;
    PuxData* data = PuxDataWithLength(static_cast<uint32_t>(size));
    std::memcpy(data->bytes, bytes, size);
    PuxData* inflated = data->gunzip();
    if (inflated != nullptr && inflated->length > inflated->capacity) std::abort();

    PuxData* packed = data->gzip();
    if (packed == nullptr) std::abort();
    PuxData* back = packed->gunzip();
    if (back == nullptr || back->length != size || std::memcmp(back->bytes, bytes, size) != 0) std::abort();
    return 0;
}
