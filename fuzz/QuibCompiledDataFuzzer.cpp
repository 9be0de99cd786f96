// Fuzzes the reader of compiled dialogue data with arbitrary bytes and several keys. A read
// either fails or gives a list that writes back and reads again to the same commands, and the
// caller's bytes are never changed.
#include "fuzz/support/FuzzSupport.h"

#include "quib/QuibCommand.h"
#include "quib/QuibCompiler.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PuxDataMaxLength) return 0;
    PuxAutoreleasePoolSetUpThread();
    {
        PuxAutoreleaseScope scope;
        // A buffer of exactly the input's length, so that any read past it is reported.
        auto* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
        if (bytes == nullptr) return 0;
        if (size > 0) std::memcpy(bytes, data, size);
        PuxData* input = PuxNew<PuxData>(bytes, uint32_t(size), false);
        for (int32_t key : {0, 1, 5, 1023, 1024, 7777, -3}) {
            PuxArray<QuibCommand*>* commands = QuibCompiler::readCompiled(input, key);
            if (size > 0 && std::memcmp(input->bytes, data, size) != 0) std::abort();
            if (commands == nullptr) continue;
            PuxData* written = QuibCompiler::writeCompiled(commands, key);
            if (written == nullptr) std::abort();
            PuxArray<QuibCommand*>* back = QuibCompiler::readCompiled(written, key);
            if (back == nullptr || back->count() != commands->count()) std::abort();
            for (int32_t index = 0; index < commands->count(); index++) {
                QuibCommand* first = commands->objectAtIndex(index);
                QuibCommand* second = back->objectAtIndex(index);
                if (first->line != second->line || first->value != second->value ||
                    !first->description()->isEqualToString(second->description()))
                    std::abort();
            }
        }
    }
    PuxAutoreleasePoolDrainAll();
    return 0;
}
