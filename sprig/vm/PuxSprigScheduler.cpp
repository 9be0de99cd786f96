// The scheduler's list of thread records, the per-frame pass that resumes them, and the start,
// stop and pause operations. Records live in a std::list so that their addresses stay valid
// while the pass, the natives and the observer hold them; they are unlinked only at the end of a
// pass.
#include "sprig/vm/PuxSprigScheduler.h"

#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxObject.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <new>

namespace {

std::list<PuxSprigThreadInfo> records;
PuxSprigThreadInfo* currentRecord = nullptr;
int32_t nextThreadId = PuxSprigFirstThreadId;
PuxSprigWakeHook wakeHook = nullptr;
PuxSprigReasonNameHook reasonNameHook = nullptr;
PuxSprigThreadObserver* observer = nullptr;
// Set while a pass runs: records must not be unlinked under it.
bool passRunning = false;

int32_t takeThreadId() {
    int32_t id = nextThreadId;
    nextThreadId = id == std::numeric_limits<int32_t>::max() ? PuxSprigFirstThreadId : id + 1;
    return id;
}

// Lowers a pause count, never below 0; true when it changed.
bool lowerPause(PuxSprigThreadInfo& record) {
    if (record.pauseCount <= 0) return false;
    record.pauseCount--;
    return true;
}

void changePause(PuxSprigThreadInfo& record, bool on) {
    if (on) {
        record.pauseCount++;
    } else {
        lowerPause(record);
    }
}

// Tests the wait of a record whose timer ran out; true while it must go on waiting. Ending a
// wait leaves the record as a fresh one-frame break.
bool stillWaiting(PuxSprigThreadInfo& record) {
    if (record.breakKind == PuxSprigBreakNone) return false;
    if (record.breakCount != 0) {
        record.breakCount--;
        if (record.breakCount != 0) return true;
    }
    if (record.breakKind == PuxSprigBreakWhileRunning && record.waitId != 0 &&
        PuxSprigFindThread(record.waitId) != nullptr)
        return true;
    if (wakeHook != nullptr && wakeHook(&record) != 0) return true;
    record.breakKind = PuxSprigBreakNone;
    record.breakTime = 0.0f;
    record.breakCount = 1;
    return false;
}

// Counts the frame's time off a timed wait; true while time is left.
bool timerRunning(PuxSprigThreadInfo& record, float seconds) {
    if (record.breakKind == PuxSprigBreakUntilEvent && record.breakTime == -1.0f) record.breakTime = 0.0f;
    if (record.breakTime == 0.0f) return false;
    record.breakTime -= seconds;
    if (record.breakTime > 0.0f) return true;
    record.breakTime = 0.0f;
    if (record.breakKind == PuxSprigBreakUntilEvent) {
        const char* name = record.eventName != nullptr ? record.eventName->cString() : nullptr;
        PuxLogWarning("breakuntilevent(\"%s\") timed out.", name != nullptr ? name : "null");
    }
    return false;
}

// The end of a pass: deleted records are reported and unlinked, their objects autoreleased so
// that they stay valid until the pool drains; the others lose their resumed flag.
void removeDeletedRecords() {
    currentRecord = nullptr;
    for (auto it = records.begin(); it != records.end();) {
        PuxSprigThreadInfo& record = *it;
        if (record.deleted == 0) {
            record.resumedThisFrame = 0;
            ++it;
            continue;
        }
        if (observer != nullptr) observer->scriptThreadFinished(record.id);
        // A breakpoint held by a thread that goes away is over: the scripts run on.
        if (&record == PuxSprigBreakRecord()) PuxSprigContinue();
        PuxAutorelease(record.thread);
        PuxAutorelease(record.eventName);
        PuxAutorelease(record.waitObject);
        record.thread = nullptr;
        record.eventName = nullptr;
        record.waitObject = nullptr;
        it = records.erase(it);
    }
}

// Clears passRunning on every way out of a pass.
class PassGuard {
public:
    PassGuard() { passRunning = true; }
    ~PassGuard() { passRunning = false; }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;
};

} // namespace

PuxSprigThreadInfo::~PuxSprigThreadInfo() {
    PuxRelease(thread);
    PuxRelease(eventName);
    PuxRelease(waitObject);
}

int32_t PuxSprigUpdateThreads(float seconds) {
    // A pass started from inside a pass would unlink records the outer one still visits.
    if (passRunning) return 0;
    PassGuard guard;
    for (auto it = records.begin(); it != records.end();) {
        auto next = std::next(it);
        PuxSprigThreadInfo& record = *it;
        currentRecord = &record;
        it = next;
        if (record.resumedThisFrame != 0 || record.pauseCount != 0 || record.deleted != 0) continue;
        if (timerRunning(record, seconds) || stillWaiting(record)) continue;
        record.resumedThisFrame = 1;
        int32_t result = record.thread != nullptr ? record.thread->run(0) : Sprig::ThreadFinished;
        // The debugger holds this record: the pass ends here and it stays current.
        if (result == Sprig::ThreadBreakpoint) return 0;
        // A finished thread goes; so does a failed one, which could never run again.
        if (result == Sprig::ThreadFinished || (record.thread != nullptr && record.thread->status < 0))
            record.deleted = 1;
    }
    removeDeletedRecords();
    return 0;
}

PuxSprigThreadInfo* PuxSprigAddThread(Sprig::Thread* thread, bool atFront, bool global, bool pausable) {
    PuxSprigThreadInfo* added = nullptr;
    try {
        added = atFront ? &records.emplace_front() : &records.emplace_back();
    } catch (const std::bad_alloc&) {
        Sprig::threadOutOfMemory(thread);
        return nullptr;
    }
    PuxSprigThreadInfo& record = *added;
    record.thread = PuxRetain(thread);
    record.id = takeThreadId();
    record.global = global ? 1 : 0;
    record.pausable = pausable ? 1 : 0;
    record.resumedThisFrame = 1;
    return &record;
}

int32_t PuxSprigStartThread(Sprig::Table* thisTable, Sprig::FunctionClosure* closure,
                            const Sprig::Value* arguments, int32_t argumentCount,
                            const PuxSprigStartOptions& options) {
    if (closure == nullptr) return 0;
    Sprig::Thread* thread = Sprig::newThread();
    if (thread == nullptr) return 0;
    for (int32_t i = 0; i < argumentCount; i++)
        thread->pushValue(arguments[i]);
    PuxSprigThreadInfo* record = PuxSprigAddThread(thread, options.atFront, options.global, options.pausable);
    PuxRelease(thread);
    if (record == nullptr) return 0;
    const int32_t id = record->id;
    const int32_t callerId = currentRecord != nullptr ? currentRecord->id : 0;
    currentRecord = record;
    int32_t result = thread->callClosure(thisTable, closure, argumentCount, 0);
    if (result == Sprig::ThreadFramePushed) result = thread->run(0);
    const bool suspended =
        result == Sprig::ThreadYielded || (options.breakpointSuspends && result == Sprig::ThreadBreakpoint);
    // The run may have stopped threads, so the record is looked up again rather than trusted.
    record = PuxSprigFindThread(id);
    if (!suspended && record != nullptr && options.deleteWhenFinished) record->deleted = 1;
    if (suspended || !options.keepCurrentWhenFinished)
        currentRecord = callerId != 0 ? PuxSprigFindThread(callerId) : nullptr;
    return suspended ? id : 0;
}

int32_t PuxSprigStartClosure(const Sprig::Value* closure) {
    if (closure == nullptr || closure->type != Sprig::TypeClosure || closure->closure() == nullptr) return 0;
    PuxSprigStartOptions options;
    options.global = true;
    options.pausable = false;
    options.deleteWhenFinished = false;
    return PuxSprigStartThread(nullptr, closure->closure(), nullptr, 0, options);
}

int32_t PuxSprigStartGlobalFunction(const Sprig::Value& key, const Sprig::Value* a1, const Sprig::Value* a2,
                                    const Sprig::Value* a3, const Sprig::Value* a4, const Sprig::Value* a5) {
    Sprig::SprigVM* vm = Sprig::SprigVM::current();
    if (vm == nullptr || vm->root == nullptr) return -1;
    Sprig::Value function{};
    if (vm->root->get(key, &function) != 0 || function.type != Sprig::TypeClosure ||
        function.closure() == nullptr)
        return -1;
    Sprig::Value arguments[5];
    int32_t count = 0;
    for (const Sprig::Value* argument : {a1, a2, a3, a4, a5}) {
        if (argument != nullptr) arguments[count++] = *argument;
    }
    PuxSprigStartOptions options;
    options.atFront = false;
    options.global = true;
    options.deleteWhenFinished = false;
    options.keepCurrentWhenFinished = true;
    PuxSprigStartThread(vm->root, function.closure(), arguments, count, options);
    return 0;
}

PuxSprigThreadInfo* PuxSprigFindThread(int32_t id) {
    for (PuxSprigThreadInfo& record : records) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

PuxSprigThreadInfo* PuxSprigFindThreadInfo(Sprig::Thread* thread) {
    if (thread == nullptr) return nullptr;
    for (PuxSprigThreadInfo& record : records) {
        if (record.thread == thread) return &record;
    }
    return nullptr;
}

PuxSprigThreadInfo* PuxSprigCurrentThreadInfo() {
    return currentRecord;
}

int32_t PuxSprigThreadCount() {
    return static_cast<int32_t>(records.size());
}

void PuxSprigForEachThreadInfo(void (*visit)(PuxSprigThreadInfo* record, void* context), void* context) {
    if (visit == nullptr) return;
    for (PuxSprigThreadInfo& record : records)
        visit(&record, context);
}

PuxSprigThreadInfo* PuxSprigStopThread(int32_t id) {
    PuxSprigThreadInfo* record = PuxSprigFindThread(id);
    PuxSprigStopThreadInfo(record);
    return record;
}

void PuxSprigStopThreadInfo(PuxSprigThreadInfo* record) {
    if (record != nullptr) record->deleted = 1;
}

void PuxSprigStopLocalThreads() {
    for (PuxSprigThreadInfo& record : records) {
        if (record.global == 0) record.deleted = 1;
    }
}

void PuxSprigStopAllThreads() {
    for (PuxSprigThreadInfo& record : records)
        record.deleted = 1;
    PuxSprigUpdateThreads(0.0f);
}

void PuxSprigPauseAllThreads(bool on) {
    for (PuxSprigThreadInfo& record : records)
        changePause(record, on);
}

void PuxSprigPauseThread(int32_t id, bool on) {
    if (id != -1) {
        PuxSprigThreadInfo* record = PuxSprigFindThread(id);
        if (record != nullptr && record->pausable != 0) changePause(*record, on);
        return;
    }
    if (currentRecord == nullptr) return;
    for (PuxSprigThreadInfo& record : records) {
        if (&record != currentRecord && record.pausable != 0) changePause(record, on);
    }
}

int32_t PuxSprigPauseThreadsByScope(bool global, bool on) {
    int32_t changed = 0;
    for (PuxSprigThreadInfo& record : records) {
        if (&record == currentRecord || record.pausable == 0 || (record.global != 0) != global) continue;
        if (on) {
            record.pauseCount++;
            changed++;
        } else if (lowerPause(record)) {
            changed++;
        }
    }
    return changed;
}

void PuxSprigSetThreadObserver(PuxSprigThreadObserver* newObserver) {
    PuxObject* newObject = newObserver != nullptr ? newObserver->observerObject() : nullptr;
    PuxObject* oldObject = observer != nullptr ? observer->observerObject() : nullptr;
    PuxRetain(newObject);
    PuxRelease(oldObject);
    observer = newObserver;
}

void PuxSprigSetWakeHook(PuxSprigWakeHook hook) {
    wakeHook = hook;
}

void PuxSprigSetReasonNameHook(PuxSprigReasonNameHook hook) {
    reasonNameHook = hook;
}

PuxSprigReasonNameHook PuxSprigReasonName() {
    return reasonNameHook;
}

void PuxSprigSetNextThreadId(int32_t id) {
    nextThreadId = id;
}
