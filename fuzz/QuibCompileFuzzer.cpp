// Fuzzes the Quib compiler with arbitrary text, directly or through the preprocessor as the
// runner loads loose dialogue. Every input must end in a command list or a reported error, and a
// list must survive the compiled form: written with a key and read back, it describes the same.
#include "fuzz/support/FuzzSupport.h"

#include "quib/QuibCommand.h"
#include "quib/QuibCompiler.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkStoredForm(PuxArray<QuibCommand*>* commands, int32_t key) {
    PuxData* data = QuibCompiler::writeCompiled(commands, key);
    if (data == nullptr) std::abort();
    PuxArray<QuibCommand*>* back = QuibCompiler::readCompiled(data, key);
    if (back == nullptr || back->count() != commands->count()) std::abort();
    for (int32_t index = 0; index < commands->count(); index++) {
        QuibCommand* written = commands->objectAtIndex(index);
        QuibCommand* read = back->objectAtIndex(index);
        if (written->line != read->line || written->type != read->type ||
            !written->description()->isEqualToString(read->description()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PuxAutoreleasePoolSetUpThread();
    // The first byte chooses the preprocessed road and the key; the rest is the text.
    const bool preprocess = (data[0] & 1) != 0;
    const int32_t key = data[0] >> 1;
    FuzzSupport::ExactText text(data + 1, size - 1);
    if (text.text() == nullptr) return 0;
    {
        PuxAutoreleaseScope scope;
        PuxString* source = PuxNew<PuxString>(text.text());
        PuxArray<QuibCommand*>* commands = nullptr;
        if (preprocess) {
            PuxObject* error = nullptr;
            commands = QuibCompileDialogueSource(source, PuxNew<PuxString>("fuzz"), &error);
        } else {
            commands = PuxNew<QuibCompiler>()->compile(source, PuxNew<PuxString>("fuzz.quib"));
        }
        if (commands != nullptr) {
            for (QuibCommand* command : *commands) {
                if (command->description() == nullptr) std::abort();
            }
            checkStoredForm(commands, key);
        }
    }
    // Macros defined by one input must not reach the next.
    PuxRemoveAllMacros();
    PuxAutoreleasePoolDrainAll();
    return 0;
}
