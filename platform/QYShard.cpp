// A shard's tick runs under its recursive mutex, so handlers and updates may change the shard on
// the ticking thread; walks over its lists take a snapshot first so such changes cannot disturb
// them. The named-objects table has a read-write lock of its own, taken after the mutex and never
// before it, so that lookups by name do not wait for a tick.
#include "platform/QYShard.h"

#include "platform/QYConsole.h"
#include "platform/QYEventQueue.h"
#include "platform/QYFacades.h"
#include "platform/QYFrame.h"
#include "platform/QYPipeline.h"
#include "platform/QYReport.h"
#include "platform/QYTime.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <atomic>
#include <vector>

struct QYShard {
    KZObject header;
    KZString* name;           // owned copy
    QYEventQueue* eventQueue; // owned
    void* gamepads;           // mutable list, owned
    void* gamepadListeners;   // mutable list, owned; no duplicates
    uint32_t eventMaskA;      // changed atomically: the tick reads it on another thread
    uint32_t eventMaskB;
    double timeScale;            // changed atomically
    QYFrameClock* frameClock;    // owned
    QYStopwatch tickStopwatch;   // the last whole tick
    QYStopwatch eventsStopwatch; // event delivery and gamepad listeners of the current or last tick
    void* pipeline;              // answers QYPipeline; owned, or NULL
    KZMutex* mutex;
    void* simulatedObjects; // mutable set, owned
    void* namedObjects;     // mutable dictionary, owned; replaced whole by QYShardSyncNames
    KZReadWriteLock* namesLock;
};

namespace {

constexpr double defaultMaximumStep = 0.1;

KZLazyClass shardClass;

class MutexHold {
public:
    explicit MutexHold(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexHold() { KZMutexUnlock(mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    KZMutex* mutex_;
};

class NamesHold {
public:
    NamesHold(KZReadWriteLock* lock, bool exclusive) : lock_(lock) { KZReadWriteLockLock(lock_, exclusive); }
    ~NamesHold() { KZReadWriteLockUnlock(lock_); }
    NamesHold(const NamesHold&) = delete;
    NamesHold& operator=(const NamesHold&) = delete;

private:
    KZReadWriteLock* lock_;
};

// Retained copies of a list's members, released when the snapshot ends.
class Snapshot {
public:
    explicit Snapshot(void* list) {
        const int64_t count = KZListGetCount(list);
        objects_.resize(static_cast<size_t>(count));
        KZListGetObjectsInRange(list, KZRange{0, count}, objects_.data());
        for (void* object : objects_)
            KZRetain(object);
    }
    ~Snapshot() {
        for (void* object : objects_)
            KZRelease(object);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const std::vector<void*>& objects() const { return objects_; }

private:
    std::vector<void*> objects_;
};

KZString* currentShardKey() {
    return KZStringGetConstantString("__qy_current_shard", true);
}

KZString* nameKey() {
    return KZStringGetConstantString("name", true);
}

void finalizeShard(void* object) {
    auto* shard = static_cast<QYShard*>(object);
    shard->name = static_cast<KZString*>(KZRelease(shard->name));
    shard->eventQueue = static_cast<QYEventQueue*>(KZRelease(shard->eventQueue));
    shard->gamepads = KZRelease(shard->gamepads);
    shard->gamepadListeners = KZRelease(shard->gamepadListeners);
    shard->frameClock = static_cast<QYFrameClock*>(KZRelease(shard->frameClock));
    shard->pipeline = KZRelease(shard->pipeline);
    shard->simulatedObjects = KZRelease(shard->simulatedObjects);
    shard->namedObjects = KZRelease(shard->namedObjects);
    shard->namesLock = static_cast<KZReadWriteLock*>(KZRelease(shard->namesLock));
    shard->mutex = static_cast<KZMutex*>(KZRelease(shard->mutex));
}

bool isShard(const char* operation, QYShard* shard) {
    return shard != nullptr && KZCheckKindOfClass(operation, shard, QYShardClass());
}

void changeBits(uint32_t* mask, uint32_t bits, bool on) {
    std::atomic_ref<uint32_t> word(*mask);
    if (on)
        word.fetch_or(bits, std::memory_order_relaxed);
    else
        word.fetch_and(~bits, std::memory_order_relaxed);
}

uint32_t readBits(uint32_t* mask) {
    return std::atomic_ref<uint32_t>(*mask).load(std::memory_order_relaxed);
}

bool isSimulatedObject(void* object) {
    return KZQueryInterface(object, KZSelector_QYSimulatedObject(), nullptr);
}

struct SyncState {
    void* table; // the new named-objects table
};

int32_t syncEntry(void* key, void* object, void* context) {
    void* table = static_cast<SyncState*>(context)->table;
    if (!isSimulatedObject(object)) {
        KZDictionarySetObject(table, key, object);
        return 0;
    }
    void* name = KZGetProperty(object, nameKey(), true);
    if (name == nullptr) {
        QYReport(QYReportLevelPlain, 0, 0,
                 "'%@' no longer has a name and has been removed from the variables table.", key);
    } else if (!KZEqual(name, key)) {
        QYReport(QYReportLevelPlain, 0, 0, "'%@' has been renamed to '%@'.", key, name);
        KZDictionarySetObject(table, name, object);
    } else {
        KZDictionarySetObject(table, key, object);
    }
    return 0;
}

void callGamepadListener(void* listener, void* gamepads, const QYFrameRecord* frame) {
    KZMsgHandler* handler = nullptr;
    if (!KZQueryMsgHandler(listener, QYGamepadListener(), &handler)) return;
    // The handler slot stores every method under one type; this message's methods take four
    // arguments, so the slot goes back to its real type through the generic function pointer.
    auto method = reinterpret_cast<QYGamepadListenerFunction>(reinterpret_cast<void (*)()>(handler->method));
    method(listener, QYGamepadListener(), gamepads, frame);
}

// The environment's "GlobalTimeScale" as a double; 0 without an environment or a value. A value
// that cannot convert to a number is reported and counts as 0 rather than ending the process in
// the conversion.
double globalTimeScale() {
    void* value = QYGetEnvironmentVariable(KZStringGetConstantString("GlobalTimeScale", true));
    if (value == nullptr) return 0;
    if (!KZQueryInterface(value, KZSelector_Conversion(), nullptr)) {
        QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0,
                 "\"GlobalTimeScale\" is a %@, not a number.", KZGetClassName(value));
        return 0;
    }
    return KZGetDouble(value);
}

// Steps 3 to 10 of the tick, under the mutex; the stopwatches are the shard's own from here on.
void tickLocked(QYShard* shard) {
    const MutexHold hold(shard->mutex);
    const double scale =
        globalTimeScale() * std::atomic_ref<double>(shard->timeScale).load(std::memory_order_relaxed);
    QYFrameClockUpdate(shard->frameClock, scale);

    QYFrameRecord frame{};
    frame.eventMaskA = readBits(&shard->eventMaskA);
    frame.eventMaskB = readBits(&shard->eventMaskB);
    frame.totalTime = QYFrameClockGetTotalTime(shard->frameClock);
    frame.frameCount = QYFrameClockGetFrameCount(shard->frameClock);
    frame.frameDelta = static_cast<float>(QYFrameClockGetDelta(shard->frameClock));

    QYStopwatchStart(&shard->eventsStopwatch, true);
    QYEventQueueDispatchEvents(shard->eventQueue, frame.eventMaskA | frame.eventMaskB);
    {
        const Snapshot listeners(shard->gamepadListeners);
        for (void* listener : listeners.objects())
            callGamepadListener(listener, shard->gamepads, &frame);
    }
    QYStopwatchStop(&shard->eventsStopwatch);

    // Held across the update: an object may replace the pipeline while it runs.
    if (void* pipeline = KZRetain(shard->pipeline)) {
        QYPipelineUpdate(pipeline, &frame);
        KZRelease(pipeline);
    }
}

} // namespace

KZClass* QYShardClass() {
    static const KZClassDefinition definition{"QYShard", KZObjectClass, sizeof(QYShard), 0,
                                              nullptr,   finalizeShard, nullptr};
    return KZGetLazyClass(&shardClass, definition);
}

QYShard* QYShardInit(void* object, KZString* name) {
    auto* clock =
        static_cast<QYFrameClock*>(QYFrameClockInit(KZAlloc(QYFrameClockClass(), 0), defaultMaximumStep, 0));
    QYShard* shard = QYShardInitWithFrameClock(object, name, clock);
    KZRelease(clock);
    return shard;
}

QYShard* QYShardInitWithFrameClock(void* object, KZString* name, QYFrameClock* clock) {
    auto* shard = static_cast<QYShard*>(KZSuperInit(object, KZObjectClass()));
    if (shard == nullptr) return nullptr;
    shard->name = KZStringCopy(name);
    shard->eventQueue = QYEventQueueInit(KZAlloc(QYEventQueueClass(), 0));
    shard->gamepads = KZInit(KZAlloc(KZMutableListClass(), 0));
    shard->gamepadListeners = KZInit(KZAlloc(KZMutableListClass(), 0));
    shard->eventMaskA = 0xFFFFFFFFu;
    shard->eventMaskB = 0;
    shard->timeScale = 1.0;
    // Anything but a frame clock is refused, so that the tick never writes into a foreign object;
    // a shard without a clock reports zero times.
    if (clock != nullptr && !KZCheckKindOfClass(__func__, clock, QYFrameClockClass())) clock = nullptr;
    shard->frameClock = static_cast<QYFrameClock*>(KZRetain(clock));
    QYStopwatchInit(&shard->tickStopwatch);
    QYStopwatchInit(&shard->eventsStopwatch);
    shard->pipeline = nullptr;
    shard->mutex = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    shard->simulatedObjects = KZInit(KZAlloc(KZMutableSetClass(), 0));
    shard->namedObjects = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    shard->namesLock = static_cast<KZReadWriteLock*>(KZInit(KZAlloc(KZReadWriteLockClass(), 0)));
    return shard;
}

KZString* QYShardGetName(QYShard* shard) {
    return isShard(__func__, shard) ? shard->name : nullptr;
}

QYEventQueue* QYShardGetEventQueue(QYShard* shard) {
    return isShard(__func__, shard) ? shard->eventQueue : nullptr;
}

QYShard* QYGetCurrentShard() {
    return static_cast<QYShard*>(KZDictionaryGetObject(KZGetCurrentThreadDictionary(), currentShardKey()));
}

void QYSetCurrentShard(QYShard* shard) {
    if (shard != nullptr && !isShard(__func__, shard)) return;
    void* dictionary = KZGetCurrentThreadDictionary();
    // The previous shard may hold the last reference to the new one, or the reverse: neither goes
    // before the store is done.
    void* previous = KZRetain(KZDictionaryGetObject(dictionary, currentShardKey()));
    if (shard != nullptr)
        KZDictionarySetObject(dictionary, currentShardKey(), shard);
    else
        KZDictionaryRemoveObject(dictionary, currentShardKey());
    KZRelease(previous);
}

void QYShardLock(QYShard* shard) {
    if (isShard(__func__, shard)) KZMutexLock(shard->mutex);
}

void QYShardUnlock(QYShard* shard) {
    if (isShard(__func__, shard)) KZMutexUnlock(shard->mutex);
}

void QYShardAddGamepad(QYShard* shard, void* device) {
    if (device == nullptr || !isShard(__func__, shard)) return;
    const MutexHold hold(shard->mutex);
    KZListAddObjectToSet(shard->gamepads, device);
}

void QYShardRemoveGamepad(QYShard* shard, void* device) {
    if (device == nullptr || !isShard(__func__, shard)) return;
    const MutexHold hold(shard->mutex);
    KZListRemoveObject(shard->gamepads, device);
}

void QYShardAddGamepadListener(QYShard* shard, void* listener) {
    if (listener == nullptr || !isShard(__func__, shard)) return;
    const MutexHold hold(shard->mutex);
    KZListAddObjectToSet(shard->gamepadListeners, listener);
}

void QYShardRemoveGamepadListener(QYShard* shard, void* listener) {
    if (listener == nullptr || !isShard(__func__, shard)) return;
    const MutexHold hold(shard->mutex);
    KZListRemoveObject(shard->gamepadListeners, listener);
}

void QYShardSetEventMaskA(QYShard* shard, uint32_t bits, bool on) {
    if (isShard(__func__, shard)) changeBits(&shard->eventMaskA, bits, on);
}

void QYShardSetEventMaskB(QYShard* shard, uint32_t bits, bool on) {
    if (isShard(__func__, shard)) changeBits(&shard->eventMaskB, bits, on);
}

double QYShardGetTimeScale(QYShard* shard) {
    if (!isShard(__func__, shard)) return 1.0;
    return std::atomic_ref<double>(shard->timeScale).load(std::memory_order_relaxed);
}

void QYShardSetTimeScale(QYShard* shard, double scale) {
    if (isShard(__func__, shard))
        std::atomic_ref<double>(shard->timeScale).store(scale, std::memory_order_relaxed);
}

void* QYShardGetPipeline(QYShard* shard) {
    if (!isShard(__func__, shard)) return nullptr;
    const MutexHold hold(shard->mutex);
    return KZAutorelease(KZRetain(shard->pipeline));
}

void QYShardSetPipeline(QYShard* shard, void* pipeline) {
    if (!isShard(__func__, shard)) return;
    // Every later call on the pipeline would end the process; the mistake is refused here instead.
    if (pipeline != nullptr && !KZQueryInterface(pipeline, KZSelector_QYPipeline(), nullptr)) {
        QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0,
                 "QYShardSetPipeline: a %@ is no pipeline.", KZGetClassName(pipeline));
        return;
    }
    const MutexHold hold(shard->mutex);
    void* old = shard->pipeline;
    shard->pipeline = KZRetain(pipeline);
    KZRelease(old);
}

void QYShardAddSimulatedObject(QYShard* shard, void* object) {
    if (object == nullptr || !isShard(__func__, shard)) return;
    {
        const MutexHold hold(shard->mutex);
        if (KZSetContainsObject(shard->simulatedObjects, object)) return;
        KZSetAddObject(shard->simulatedObjects, object);
        QYPipelineAddObject(shard->pipeline, object);
    }
    if (void* name = KZGetProperty(object, nameKey(), false)) {
        const NamesHold names(shard->namesLock, true);
        KZDictionarySetObject(shard->namedObjects, name, object);
    }
}

void QYShardRemoveSimulatedObject(QYShard* shard, void* object) {
    if (object == nullptr || !isShard(__func__, shard)) return;
    // The set and the pipeline may hold the last references.
    KZRetain(object);
    {
        const MutexHold hold(shard->mutex);
        if (KZSetContainsObject(shard->simulatedObjects, object)) {
            KZSetRemoveObject(shard->simulatedObjects, object);
            QYPipelineRemoveObject(shard->pipeline, object);
        }
    }
    if (void* name = KZGetProperty(object, nameKey(), false)) {
        const NamesHold names(shard->namesLock, true);
        if (KZDictionaryGetObject(shard->namedObjects, name) == object)
            KZDictionaryRemoveObject(shard->namedObjects, name);
    }
    KZRelease(object);
}

void QYShardRemoveAllSimulatedObjects(QYShard* shard) {
    if (!isShard(__func__, shard)) return;
    void* members = nullptr;
    {
        const MutexHold hold(shard->mutex);
        // Kept until the set and the pipeline are empty, so that no finalizer runs while they change.
        members = KZListInitWithCollection(KZAlloc(KZMutableListClass(), 0), shard->simulatedObjects);
        KZSetRemoveAllObjects(shard->simulatedObjects);
        QYPipelineRemoveAllObjects(shard->pipeline);
    }
    KZRelease(members);
}

void* QYShardGetVariable(QYShard* shard, KZString* keyPath) {
    if (!isShard(__func__, shard)) return nullptr;
    const NamesHold names(shard->namesLock, false);
    return KZAutorelease(KZRetain(KZGetPropertyForKeyPath(shard->namedObjects, keyPath, false)));
}

void QYShardSetVariable(QYShard* shard, KZString* keyPath, void* value) {
    if (value == nullptr || !isShard(__func__, shard)) return;
    const NamesHold names(shard->namesLock, true);
    KZSetPropertyForKeyPath(shard->namedObjects, keyPath, value, true);
}

void QYShardSyncNames(QYShard* shard) {
    if (!isShard(__func__, shard)) return;
    void* old = nullptr;
    {
        const MutexHold hold(shard->mutex);
        const NamesHold names(shard->namesLock, true);
        old = shard->namedObjects;
        SyncState state{KZInit(KZAlloc(KZMutableDictionaryClass(), 0))};
        shard->namedObjects = state.table;
        KZForeachKeyAndObject(old, syncEntry, &state);
    }
    KZRelease(old);
}

void QYShardRestartClock(QYShard* shard) {
    if (!isShard(__func__, shard)) return;
    const MutexHold hold(shard->mutex);
    QYFrameClockRestart(shard->frameClock);
}

void QYShardTick(QYShard* shard) {
    if (!isShard(__func__, shard)) return;
    // Timed on the stack: the shard's own stopwatch may only change under its mutex, since another
    // thread may be ticking the shard meanwhile.
    QYStopwatch tick;
    QYStopwatchInit(&tick);
    QYStopwatchStart(&tick, true);

    KZRetain(shard);
    auto* previous = static_cast<QYShard*>(KZRetain(QYGetCurrentShard()));
    QYSetCurrentShard(shard);
    tickLocked(shard);
    QYSetCurrentShard(previous);
    KZRelease(previous);

    QYStopwatchStop(&tick);
    {
        const MutexHold hold(shard->mutex);
        shard->tickStopwatch = tick;
    }
    KZRelease(shard);
}

void QYShardLogStatistics(QYShard* shard) {
    if (!isShard(__func__, shard)) return;
    auto* console =
        static_cast<QYConsoleClass*>(QYGetEnvironmentVariable(KZStringGetConstantString("Console", true)));
    if (console == nullptr || !KZCheckKindOfClass(__func__, console, QYConsoleClassClass())) return;
    const MutexHold hold(shard->mutex);
    QYConsoleSetValue(console, 0, QYFrameClockGetDelta(shard->frameClock), "FPS", 1, 0.1);
    QYConsoleSetValue(console, 1, QYStopwatchGetElapsed(&shard->tickStopwatch), "Tick", 2, 0.01);
    QYConsoleSetValue(console, 5, QYStopwatchGetElapsed(&shard->eventsStopwatch), "Events", 2, 0.01);
    QYPipelineReportStatistics(shard->pipeline, console);
}
