// The device's video-memory budget: limits and the budget fraction, headrooms from the OS budget,
// the texture size limit and low-memory flag, lock-free reservations, the eviction pass and the
// memory report.
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsDevicePrivate.h"
#include "platform/graphics/QYGraphicsResource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Limit used when QYGraphicsDeviceSetMemoryBudget is given one not above 0: 2^31 bytes.
constexpr int64_t twoGiB = int64_t{1} << 31;
// Cap for a kind of memory the OS reports no budget for, and the stored headroom when budget
// tracking is off.
constexpr int64_t unlimited = std::numeric_limits<int64_t>::max();
// Fraction used when the one given is not above 0; 0.7 × 128 = 89.6, which rounds to 90.
constexpr float defaultFraction = 0.7f;
// Floor for the texture size limit, so the limit is at least 256 even when maxTextureSize is 0.
constexpr int32_t smallestTextureSizeLimit = 256;
constexpr uint32_t QYReportCodeLowVideoMemory = 4001;
constexpr double bytesPerMiB = 1048576.0;

// Budget arithmetic wraps as the 64-bit registers do, without undefined behaviour.
int64_t wrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t wrappingSubtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// The share of an OS budget: the signed 64-bit product shifted right by 7.
int64_t shareOfBudget(int64_t budget, uint32_t fraction) {
    // Example: a 1 GiB budget (1073741824) at fraction 90 gives 1073741824 × 90 >> 7 = 754974720
    // bytes, which is 720 MiB.
    return static_cast<int64_t>(static_cast<uint64_t>(budget) * fraction) >> 7;
}

std::atomic_ref<int64_t> shared(int64_t& value) {
    return std::atomic_ref<int64_t>(value);
}

QYGraphicsDeviceInterface* slots(QYGraphicsDevice* device) {
    return reinterpret_cast<QYGraphicsDeviceInterface*>(
        KZGetInterface(device, KZSelector_QYGraphicsDevice()));
}

// Evicts every unlocked tracked resource last used before the horizon and answers the horizon.
uint64_t evictBeforeHorizon(QYGraphicsDevice* device) {
    // Skips locked resources, resources already evicted, and resources last used at or after the
    // horizon. Each evicted resource is marked with the evicted serial, so later passes skip it.
    // Example: with horizon 105, a resource last used at 104 is evicted and one at 105 is kept.
    const QYDeviceMutexHold hold(device);
    const uint64_t horizon = std::atomic_ref<uint64_t>(device->evictionHorizon).load();
    void** entries = static_cast<void**>(device->resources.data);
    for (int64_t i = 1; i < device->resources.length; i++) {
        auto* resource = static_cast<QYGraphicsResource*>(entries[i]);
        if (std::atomic_ref<uint32_t>(resource->lockWord).load() != QYGraphicsResourceUnlocked) continue;
        std::atomic_ref<uint64_t> serial(resource->lastUsedSerial);
        const uint64_t lastUsed = serial.load();
        if (lastUsed == QYGraphicsResourceEvictedSerial || lastUsed >= horizon) continue;
        QYGraphicsResourceEvict(resource);
        serial.store(QYGraphicsResourceEvictedSerial);
    }
    return horizon;
}

// Always warns. It then gives the overshoot for each kind only where the OS reported a budget and
// the headroom is negative: a headroom of -5242880 prints 5.000M.
void reportOverBudget(QYGraphicsDevice* device) {
    QYReport(QYReportLevelWarning, QYReportCodeLowVideoMemory, 0,
             "Low video memory after evicting resources.");
    const int64_t localHeadroom = shared(device->localHeadroom).load();
    if (shared(device->localBudget).load() > 0 && localHeadroom < 0) {
        QYReport(QYReportLevelPlain, 0, 0, "%.3lfM over dedicated video memory budget",
                 -static_cast<double>(localHeadroom) / bytesPerMiB);
    }
    const int64_t nonLocalHeadroom = shared(device->nonLocalHeadroom).load();
    if (shared(device->nonLocalBudget).load() > 0 && nonLocalHeadroom < 0) {
        QYReport(QYReportLevelPlain, 0, 0, "%.3lfM over shared video memory budget",
                 -static_cast<double>(nonLocalHeadroom) / bytesPerMiB);
    }
}

// Lock-free fast path: fetch_sub answers the old headroom, so subtracting again gives what is
// left. Only if either kind goes negative is the budget recomputed from the OS with this request
// as pending; eviction then runs if a kind is still over. Example: 100 MiB of local headroom and a
// 120 MiB request leave -20 MiB and take the slow path.
void reserve(QYGraphicsDevice* device, int64_t local, int64_t nonLocal) {
    if (device == nullptr || (device->flags & QYGraphicsDeviceBudgetTracking) == 0) return;
    const int64_t localLeft = wrappingSubtract(shared(device->localHeadroom).fetch_sub(local), local);
    const int64_t nonLocalLeft =
        wrappingSubtract(shared(device->nonLocalHeadroom).fetch_sub(nonLocal), nonLocal);
    if (localLeft >= 0 && nonLocalLeft >= 0) return;
    const int64_t pending[2] = {local, nonLocal};
    if (QYGraphicsDeviceUpdateMemoryBudget(device, pending, nullptr) != 0)
        QYGraphicsDeviceEvictResources(device, pending, true);
}

} // namespace

// The non-local limit comes first. The fraction is stored in 1/128 units: 0.5 gives 64.
void QYGraphicsDeviceSetMemoryBudget(QYGraphicsDevice* device, int64_t nonLocalLimit, int64_t localLimit,
                                     float fraction) {
    KZ_REQUIRE(device != NULL);
    const QYDeviceMutexHold hold(device);
    device->nonLocalLimit = nonLocalLimit > 0 ? nonLocalLimit : twoGiB;
    device->localLimit = localLimit > 0 ? localLimit : twoGiB;
    device->budgetFraction =
        static_cast<uint32_t>(std::lround((fraction > 0.0f ? fraction : defaultFraction) * 128.0f));
}

uint32_t QYGraphicsDeviceUpdateMemoryBudget(QYGraphicsDevice* device, const int64_t* pending,
                                            int64_t* headroom) {
    // A null device answers 0 and zeros headroom when it is given.
    if (device == nullptr) {
        if (headroom != nullptr) headroom[0] = headroom[1] = 0;
        return 0;
    }
    const QYDeviceMutexHold hold(device);
    int64_t usage[2] = {0, 0};
    int64_t budget[2] = {0, 0};
    slots(device)->getVideoMemoryInfo(device, usage, budget);
    const int64_t limits[2] = {device->localLimit, device->nonLocalLimit};
    int64_t cap[2];
    int64_t need[2];
    // With a reported budget, cap = min(limit, share) and need = usage + pending. With no budget,
    // the cap is unlimited and the need is zero, so that kind is never over. Example: a 2048 MiB
    // limit under a 4096 MiB budget at 90 (share 2880 MiB) caps at 2048 MiB; 1900 MiB used plus
    // 200 MiB pending needs 2100 MiB, which leaves -52 MiB and sets bit 0.
    for (int kind = 0; kind < 2; kind++) {
        if (budget[kind] > 0) {
            cap[kind] = std::min(limits[kind], shareOfBudget(budget[kind], device->budgetFraction));
            need[kind] = wrappingAdd(usage[kind], pending != nullptr ? pending[kind] : 0);
        } else {
            cap[kind] = unlimited;
            need[kind] = 0;
        }
    }
    shared(device->localBudget).store(budget[0]);
    shared(device->nonLocalBudget).store(budget[1]);
    const bool tracking = (device->flags & QYGraphicsDeviceBudgetTracking) != 0;
    const int64_t left[2] = {tracking ? wrappingSubtract(cap[0], need[0]) : unlimited,
                             tracking ? wrappingSubtract(cap[1], need[1]) : unlimited};
    shared(device->localHeadroom).store(left[0]);
    shared(device->nonLocalHeadroom).store(left[1]);
    if (headroom != nullptr) {
        headroom[0] = left[0];
        headroom[1] = left[1];
    }
    // Recomputes the texture limit and the low-memory flag from the budgets just stored.
    QYGraphicsDeviceUpdateTextureSizeLimit(device);
    // The answer bits come from cap and need whether or not tracking is on; only the stored
    // headroom depends on the flag.
    return (need[0] > cap[0] ? 1u : 0u) | (need[1] > cap[1] ? 2u : 0u);
}

void QYGraphicsDeviceUpdateTextureSizeLimit(QYGraphicsDevice* device) {
    if (device == nullptr) return;
    const QYDeviceMutexHold hold(device);
    const int64_t localBudget = device->localBudget;
    const int64_t nonLocalBudget = device->nonLocalBudget;
    bool low = false;
    if ((device->flags & QYGraphicsDeviceBudgetTracking) != 0) {
        // Only pairs with both values positive count. A matching pair assigns low instead of
        // adding to it, so a later pair can clear what an earlier one set, while a local budget at
        // or above a threshold leaves low unchanged. Example: threshold 512 MiB, local budget 256
        // MiB and non-local budget 1024 MiB give low.
        for (const int32_t* pair : device->lowMemoryThresholds) {
            if (pair[0] <= 0 || pair[1] <= 0) continue;
            const int64_t threshold = int64_t{pair[0]} << 20;
            if (localBudget <= 0) {
                low = true;
            } else if (localBudget < threshold) {
                low = nonLocalBudget >= threshold || nonLocalBudget > localBudget;
            }
        }
    }
    // The limit is maxTextureSize clamped into int32_t, then raised to at least 256.
    const uint32_t maxTextureSize =
        std::min<uint32_t>(device->maxTextureSize, std::numeric_limits<int32_t>::max());
    std::atomic_ref<int32_t>(device->textureSizeLimit)
        .store(std::max(static_cast<int32_t>(maxTextureSize), smallestTextureSizeLimit));
    std::atomic_ref<uint32_t>(device->lowMemory).store(low ? 1 : 0);
}

int32_t QYGraphicsDeviceGetTextureSizeLimit(QYGraphicsDevice* device) {
    return device != nullptr ? std::atomic_ref<int32_t>(device->textureSizeLimit).load() : 0;
}

bool QYGraphicsDeviceIsLowMemory(QYGraphicsDevice* device) {
    return device != nullptr && std::atomic_ref<uint32_t>(device->lowMemory).load() != 0;
}

// Reserves the same byte count from the local and the non-local headroom.
void QYGraphicsDeviceReserveVideoMemory(QYGraphicsDevice* device, uint64_t bytes) {
    reserve(device, static_cast<int64_t>(bytes), static_cast<int64_t>(bytes));
}

// bytes[0] is charged to local headroom and bytes[1] to non-local headroom.
void QYGraphicsDeviceReserveVideoMemorySplit(QYGraphicsDevice* device, const uint64_t* bytes) {
    reserve(device, static_cast<int64_t>(bytes[0]), static_cast<int64_t>(bytes[1]));
}

// Runs only when budget tracking or eviction-only is set. Each round evicts behind the horizon,
// recomputes the budget, and returns once memory is within budget. When waiting is allowed, it
// waits for every renderer under the hold and retries only if the horizon moved; an unmoved
// horizon returns without a report. The retry runs with mayWait false, so at most two rounds run,
// and a second round that is still over ends in reportOverBudget.
void QYGraphicsDeviceEvictResources(QYGraphicsDevice* device, const int64_t* pending, bool mayWait) {
    if (device == nullptr ||
        (device->flags & (QYGraphicsDeviceBudgetTracking | QYGraphicsDeviceEvictionOnly)) == 0)
        return;
    for (;;) {
        const uint64_t horizon = evictBeforeHorizon(device);
        if (QYGraphicsDeviceUpdateMemoryBudget(device, pending, nullptr) == 0) return;
        if (!mayWait) break;
        // Renderers that finish their frames retire tokens, which may move the horizon on.
        bool horizonMoved = false;
        {
            const QYDeviceMutexHold hold(device);
            QYGraphicsDeviceWaitForRenderersLocked(device);
            horizonMoved = std::atomic_ref<uint64_t>(device->evictionHorizon).load() != horizon;
        }
        if (!horizonMoved) return;
        mayWait = false;
    }
    reportOverBudget(device);
}

// Evicts with nothing pending and waiting allowed, so it frees what the horizon allows and stops
// once current usage fits.
void QYGraphicsDeviceEvictUnusedResources(QYGraphicsDevice* device) {
    const int64_t nothing[2] = {0, 0};
    QYGraphicsDeviceEvictResources(device, nothing, true);
}

// The report is zeroed first, so a null device gives all zeros. recordCount is set to the records
// capacity before the statistics slot overwrites it with the number of records written.
void QYGraphicsDeviceGetMemoryReport(QYGraphicsDevice* device, QYGraphicsMemoryReport* report) {
    if (report == nullptr) return;
    std::memset(report, 0, sizeof(*report));
    if (device == nullptr) return;
    int64_t usage[2] = {0, 0};
    int64_t budget[2] = {0, 0};
    slots(device)->getVideoMemoryInfo(device, usage, budget);
    report->localUsage = usage[0];
    report->nonLocalUsage = usage[1];
    report->localBudget = budget[0];
    report->nonLocalBudget = budget[1];
    report->uploadBytes = std::atomic_ref<uint64_t>(device->uploadBytes).load();
    report->recordCount = sizeof(report->records) / sizeof(report->records[0]);
    slots(device)->getMemoryStatistics(device, report->records, &report->recordCount);
}
