// Fuzzes the dictionary binary reader and the autodetecting entry point with arbitrary bytes:
// every input reads as a dictionary or fails with an error, never touching a byte outside the
// data (the buffer ends exactly at its last byte), and a dictionary read can be written again.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

namespace {

PuxData* copyOf(const uint8_t* bytes, size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    if (size > 0) std::memcpy(block, bytes, size);
    return PuxDataWithBytesNoCopy(block, uint32_t(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    {
        PuxAutoreleaseScope scope;
        PuxDictionary* lookup = PuxNew<PuxDictionary>();
        lookup->set(PuxStringIntern("a"), PuxNumberWithFloat(0.5f));
        lookup->set(PuxStringIntern("b"), PuxNew<PuxString>("1"));

        PuxData* data = copyOf(bytes, size);
        PuxDictionary* direct = PuxParseBinaryDictionary(data, lookup);
        if (direct != nullptr && data->cursor > data->length) std::abort();
        if (direct != nullptr && PuxDictionaryToBinaryData(direct, 100) == nullptr) std::abort();

        PuxObject* detected = PuxParseData(copyOf(bytes, size), nullptr);
        if (detected == nullptr) std::abort();
        const uint32_t kind = detected->typeId();
        if (kind != PuxTypeDictionary && kind != PuxTypeArray && kind != PuxTypeError) std::abort();
    }
    PuxStringPurgeInterned();
    return 0;
}
