// The live-object tracker's table and switches. The switches are read without the mutex on
// every creation and final release, so they cost one load each while tracking is off.
#include "engine/foundation/PuxLiveObjects.h"

#include "engine/foundation/PuxApp.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Tracking on gates both adding and removing records. Pausing gates only adding, so objects
// released during a pause are still erased.
std::atomic<bool> trackingOn{false};
std::atomic<bool> trackingPaused{false};

std::mutex& trackerMutex() {
    static std::mutex mutex;
    return mutex;
}

PuxLiveObjectTable& trackerTable() {
    static PuxLiveObjectTable table;
    return table;
}

} // namespace

// try_emplace keeps the first record for an address. sourceFile points into the caller's path, and
// a path without '/' gives null.
void PuxLiveObjectAdd(PuxObject* object, uint64_t tag, const char* sourcePath, int32_t line) {
    if (object == nullptr || !trackingOn.load(std::memory_order_relaxed) ||
        trackingPaused.load(std::memory_order_relaxed))
        return;
    const char* baseName = nullptr;
    if (sourcePath != nullptr) {
        const char* slash = std::strrchr(sourcePath, '/');
        if (slash != nullptr) baseName = slash + 1;
    }
    std::lock_guard<std::mutex> lock(trackerMutex());
    trackerTable().try_emplace(
        object, PuxLiveObjectRecord{object, static_cast<float>(PuxAppTotalTime), tag, baseName, line});
}

void PuxLiveObjectRemove(PuxObject* object) {
    if (object == nullptr || !trackingOn.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(trackerMutex());
    trackerTable().erase(object);
}

// Switching tracking off also stops removals, so records left in the table stay until a clear.
// Switching it on without a clear keeps the older records.
void PuxLiveObjectsSetEnabled(bool on, bool clear) {
    trackingOn.store(on, std::memory_order_relaxed);
    if (clear) {
        std::lock_guard<std::mutex> lock(trackerMutex());
        trackerTable().clear();
    }
}

void PuxLiveObjectsSetPaused(bool paused) {
    trackingPaused.store(paused, std::memory_order_relaxed);
}

// Returns a copy, so the caller reads it without holding the mutex while the tracker keeps
// changing.
PuxLiveObjectTable PuxLiveObjectsTable() {
    std::lock_guard<std::mutex> lock(trackerMutex());
    return trackerTable();
}
