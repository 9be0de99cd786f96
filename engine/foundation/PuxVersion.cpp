// The version string is held with one reference and replaced whole, so a reader always sees a
// complete text; the unset text is one immortal string.
#include "engine/foundation/PuxVersion.h"

#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxString.h"

#include <atomic>

namespace {

PuxString* unsetVersion() {
    static PuxString* const text = PuxMakeImmortal(new PuxString("0.0.0"));
    return text;
}

std::atomic<PuxString*> versionString{nullptr};
std::atomic<int32_t> buildNumber{0};

} // namespace

void PuxSetVersion(int32_t major, int32_t minor, int32_t build) {
    char text[64];
    PuxFormatBuffer(text, sizeof text, "%d.%d.%d", major, minor, build);
    buildNumber.store(build, std::memory_order_relaxed);
    PuxRelease(versionString.exchange(PuxNewKept<PuxString>(text), std::memory_order_acq_rel));
}

PuxString* PuxVersionString() {
    PuxString* version = versionString.load(std::memory_order_acquire);
    return version != nullptr ? version : unsetVersion();
}

int32_t PuxBuildNumber() {
    return buildNumber.load(std::memory_order_relaxed);
}

void PuxSetBuildNumber(int32_t build) {
    buildNumber.store(build, std::memory_order_relaxed);
}
