// Fuzzes base85 decoding (plain and with expansion of compressed content) with arbitrary text,
// and checks that the encoding of the same bytes decodes back to them.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCompression.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    // A small table keeps each run cheap; the output is still a sound stream.
    PuxCompressSetHashSize(4096);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > PuxDataMaxLength / 4) return 0;
    PuxAutoreleaseScope scope;
    std::string text(reinterpret_cast<const char*>(bytes), size);

    PuxData* plain = PuxNew<PuxData>();
    if (!plain->decodeBase85(text.c_str(), false)) std::abort();
    PuxData* expanded = PuxNew<PuxData>();
    if (!expanded->decodeBase85(text.c_str(), true) && expanded->length != 0) std::abort();
    PuxData* base64 = PuxNew<PuxData>();
    base64->decodeBase64(PuxNew<PuxString>(text.c_str()));

    if (size == 0) return 0;
    PuxData* data = PuxDataWithLength(static_cast<uint32_t>(size));
    std::memcpy(data->bytes, bytes, size);
    for (bool compress : {false, true}) {
        PuxString* encoded = data->encodeBase85(compress, false);
        if (encoded == nullptr) std::abort();
        PuxData* back = PuxNew<PuxData>();
        if (!back->decodeBase85String(encoded, compress)) std::abort();
        if (back->length < size || std::memcmp(back->bytes, bytes, size) != 0) std::abort();
    }
    return 0;
}
