// Fuzzes the LZ decoder with arbitrary streams, and checks that whatever the compressor makes
// of the same bytes expands back to them.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCompression.h"
#include "engine/foundation/PuxData.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    // A small table keeps each run cheap; the output is still a sound stream.
    PuxCompressSetHashSize(4096);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > PuxDataMaxLength / 2) return 0;
    PuxAutoreleaseScope scope;
    const auto n = static_cast<uint32_t>(size);

    uint32_t stated = PuxDecompressedLength(bytes, n);
    if (stated <= PuxDecompressLimit(n)) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[stated > 0 ? stated : 1]);
        uint32_t expanded = PuxDecompress(out.get(), stated, bytes, n);
        if (expanded != 0 && expanded != stated) std::abort();
    }
    PuxData* data = PuxDataWithLength(n);
    if (n > 0) std::memcpy(data->bytes, bytes, n);
    PuxData* expanded = data->decompressed();
    if (expanded != nullptr && expanded->length != stated) std::abort();

    PuxData* packed = data->compressed();
    if (n > 0) {
        if (packed == nullptr) std::abort();
        PuxData* back = packed->decompressed();
        if (back == nullptr || back->length != n || std::memcmp(back->bytes, bytes, n) != 0) std::abort();
    }
    return 0;
}
