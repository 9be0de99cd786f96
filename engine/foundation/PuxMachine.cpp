// The machine's facts from sysconf, the run identifier held with one reference, and the small
// requests that go to the running application or the log.
#include "engine/foundation/PuxMachine.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <ctime>
#include <unistd.h>

namespace {

// Null until PuxInstallId draws one or PuxSetInstallId assigns one; after that it holds the one
// reference that PuxSetInstallId swaps through PuxAssign.
PuxString* installId = nullptr;

} // namespace

int32_t PuxProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when the count is unavailable, and the clamp turns that into 1; a count
    // above the int32 range saturates instead of being cut.
    return count < 1 ? 1 : count > INT32_MAX ? INT32_MAX : int32_t(count);
}

uint64_t PuxInstalledMemory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // A -1 from either sysconf call gives 0. The product is taken in 64 bits, so 4,194,304 pages
    // of 4,096 bytes give 17,179,869,184.
    if (pages <= 0 || pageSize <= 0) return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

PuxString* PuxInstallId() {
    if (installId == nullptr) {
        PuxString* drawn = PuxRandomString(1, 20);
        // A failed or empty draw keeps nothing, so the next call draws again.
        if (drawn == nullptr || drawn->length < 1) return nullptr;
        installId = PuxNewKept<PuxString>(drawn);
        if (installId != nullptr) installId->text[0] = 'W';
    }
    return installId;
}

void PuxSetInstallId(PuxString* identifier) {
    PuxAssign(installId, identifier);
}

PuxString* PuxOSName() {
    return PuxNew<PuxString>("Unknown OS");
}

void PuxOSVersion(int32_t* major, int32_t* minor, int32_t* build) {
    if (major != nullptr) *major = 0;
    if (minor != nullptr) *minor = 0;
    if (build != nullptr) *build = 0;
}

int64_t PuxTimeNow() {
    return int64_t(std::time(nullptr));
}

void PuxResetFrameClock() {
    PuxRunningApp()->resetFrameClock();
}

void PuxLogAchievementUnlocked(PuxString* name, int32_t count, int32_t total) {
    PuxLogWarning("Achievement %@ unlocked %d out of %d.", name, count, total);
}
