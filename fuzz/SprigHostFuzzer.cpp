// Fuzzes the script host with arbitrary source text: preprocessed, compiled through the cache,
// run at once, started as a thread, and ticked for a few frames with the system natives in
// reach. Errors are reported and taken quietly; nothing may crash or leak past the VM's stop.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include "engine/foundation/PuxAutoreleasePool.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::AreTaken);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PuxAutoreleasePoolSetUpThread();
    // The first byte chooses quiet and preprocessed runs; the rest is the text.
    const bool quiet = (data[0] & 1) != 0;
    const bool preprocess = (data[0] & 2) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        PuxAutoreleaseScope scope;
        PuxSprigStartVM(nullptr);
        PuxSprigExecString(nullptr, text.c_str(), quiet, preprocess, "fuzz", 1);
        PuxSprigStartString(text.c_str(), quiet, preprocess, "fuzz", 1);
        for (int32_t frame = 0; frame < 4; frame++) {
            PuxAutoreleaseScope framePool;
            PuxSprigTick(0.25f);
        }
        PuxSprigCollectGarbage();
        PuxSprigStopVM();
    }
    PuxAutoreleasePoolDrainAll();
    return 0;
}
