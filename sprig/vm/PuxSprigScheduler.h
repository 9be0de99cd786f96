// The script thread scheduler: one list of records, each a script coroutine with its wait state,
// id, pause count and flags, resumed in list order once per frame by PuxSprigUpdateThreads.
// Threads wait frames, seconds, for another thread, for an event or for a game condition (the
// wake hook). Main thread only; natives and hooks run inside the pass.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxObject;

namespace Sprig {
class FunctionClosure;
class Table;
class Thread;
} // namespace Sprig

// Wait kinds of a record; the game adds its own from 100 on.
enum : int32_t {
    PuxSprigBreakNone = 0,
    PuxSprigBreakHere = 1,
    PuxSprigBreakTime = 2,
    PuxSprigBreakWhileRunning = 3,
    PuxSprigBreakUntilEvent = 4,
};

// The first id handed out, and the one after 2147483647.
constexpr int32_t PuxSprigFirstThreadId = 10000;

struct PuxSprigThreadInfo {
    PuxSprigThreadInfo() = default;
    // Releases the three objects.
    ~PuxSprigThreadInfo();
    PuxSprigThreadInfo(const PuxSprigThreadInfo&) = delete;
    PuxSprigThreadInfo& operator=(const PuxSprigThreadInfo&) = delete;

    // Retained.
    Sprig::Thread* thread = nullptr;
    // Frames still to wait; set to 1 when a wait ends.
    int32_t breakCount = 0;
    // Seconds still to wait; for kind 4, -1 means that the event arrived.
    float breakTime = 0.0f;
    // Retained: the event a kind-4 wait is for (its text names it in the timeout warning).
    PuxObject* eventName = nullptr;
    // Retained: an object a game wait holds.
    PuxObject* waitObject = nullptr;
    // Kind 3: the id waited for; game kinds: their own id.
    int32_t waitId = 0;
    int32_t breakKind = PuxSprigBreakNone;
    int32_t id = 0;
    // Removed at the end of the current pass.
    uint8_t deleted = 0;
    // Survives PuxSprigStopLocalThreads.
    uint8_t global = 0;
    // Not resumed while above 0.
    int32_t pauseCount = 0;
    // The pause natives may change pauseCount.
    uint8_t pausable = 0;
    // Started or resumed in this frame; cleared at the end of each pass.
    uint8_t resumedThisFrame = 0;
};

// Told the id of every record the scheduler removes. The base scene implements it; the object it
// names is retained while it observes.
class PuxSprigThreadObserver {
public:
    virtual void scriptThreadFinished(int32_t id) = 0;
    // The counted object behind the observer, retained while it is installed; null for none.
    virtual PuxObject* observerObject() { return nullptr; }

protected:
    ~PuxSprigThreadObserver() = default;
};

// Non-zero while the record must keep waiting (the game's wait kinds).
using PuxSprigWakeHook = int32_t (*)(PuxSprigThreadInfo* record);
// The text the threads window shows for a wait kind the host does not name, or null.
using PuxSprigReasonNameHook = const char* (*)(PuxSprigThreadInfo* record);

// The pass: resumes every record whose wait is over, then removes the deleted ones (telling the
// observer) and clears the resumed flags. Returns 0.
int32_t PuxSprigUpdateThreads(float seconds);

// Starting threads. Each new record takes the next id, has every wait field cleared and
// resumedThisFrame set, and is the current record during the thread's first run.
//
// Adds a record for a thread that is already running (the loader's suspended root function) at
// the back of the list. Returns the record, or null after the error "Out of memory" when the
// list cannot take it.
PuxSprigThreadInfo* PuxSprigAddThread(Sprig::Thread* thread, bool atFront, bool global, bool pausable);
// How a thread starts: where its record goes, its flags, and what its first run decides.
struct PuxSprigStartOptions {
    bool atFront = true;
    bool global = false;
    bool pausable = true;
    // A first run that does not suspend marks the record deleted; otherwise the record stays
    // until the next pass resumes the finished thread and removes it.
    bool deleteWhenFinished = true;
    // A first run stopped at a breakpoint counts as suspended (its id is returned).
    bool breakpointSuspends = false;
    // The new record stays current after a first run that did not suspend, until the pass ends.
    bool keepCurrentWhenFinished = false;
};
// Pushes the arguments in order onto a new thread, adds its record and runs the closure's first
// part with the this-table (null: the closure's own). Returns the record's id when the first run
// suspended, else 0. The caller's record, looked up by the caller's id, is current afterwards.
int32_t PuxSprigStartThread(Sprig::Table* thisTable, Sprig::FunctionClosure* closure,
                            const Sprig::Value* arguments, int32_t argumentCount,
                            const PuxSprigStartOptions& options);
// A closure value with its own this-table, global and not pausable, at the front. The id, or 0
// when it did not suspend or the value is not a closure; a record for a thread that finished at
// once stays until the next pass resumes it and sees it finished.
int32_t PuxSprigStartClosure(const Sprig::Value* closure);
// The function at the key of the root table (or its delegate), on the root table, with the
// non-null arguments in order; global and pausable, at the back. 0, or -1 without such a
// function.
int32_t PuxSprigStartGlobalFunction(const Sprig::Value& key, const Sprig::Value* a1 = nullptr,
                                    const Sprig::Value* a2 = nullptr, const Sprig::Value* a3 = nullptr,
                                    const Sprig::Value* a4 = nullptr, const Sprig::Value* a5 = nullptr);

// Lookups.
PuxSprigThreadInfo* PuxSprigFindThread(int32_t id);
PuxSprigThreadInfo* PuxSprigFindThreadInfo(Sprig::Thread* thread);
// The record whose thread runs at the moment; null outside scheduled threads.
PuxSprigThreadInfo* PuxSprigCurrentThreadInfo();
// The number of records in the list, deleted ones included.
int32_t PuxSprigThreadCount();
// Calls the visitor for every record in list order.
void PuxSprigForEachThreadInfo(void (*visit)(PuxSprigThreadInfo* record, void* context), void* context);

// Stopping. A stopped record is only marked deleted; the pass removes it.
PuxSprigThreadInfo* PuxSprigStopThread(int32_t id);
void PuxSprigStopThreadInfo(PuxSprigThreadInfo* record);
void PuxSprigStopLocalThreads();
// Marks every record deleted and runs a pass of 0 seconds, which removes them all. Inside a
// running pass the records are only marked: that pass removes them at its end.
void PuxSprigStopAllThreads();

// Pausing. Every record, pausable or not: on raises pauseCount, off lowers it when above 0.
void PuxSprigPauseAllThreads(bool on);
// The pause natives' forms: -1 every pausable record but the current one (nothing without a
// current record), else that record when pausable.
void PuxSprigPauseThread(int32_t id, bool on);
// Every pausable record that is global (or local), except the current one; how many changed.
int32_t PuxSprigPauseThreadsByScope(bool global, bool on);

// Hooks and the observer.
void PuxSprigSetThreadObserver(PuxSprigThreadObserver* observer);
void PuxSprigSetWakeHook(PuxSprigWakeHook hook);
void PuxSprigSetReasonNameHook(PuxSprigReasonNameHook hook);
PuxSprigReasonNameHook PuxSprigReasonName();

// The id the next record takes, for tests of the wrap after 2147483647.
void PuxSprigSetNextThreadId(int32_t id);
