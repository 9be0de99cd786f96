// KZThread, the runtime's thread object: it runs a function or a target's callback on a system
// thread of its own, gives that thread a context with an autorelease pool, and keeps a state that
// other threads read and cancel cooperatively. The main thread and other threads that ask for
// their object are represented too, adopted.
#pragma once

#include <cstdint>

struct KZClass;
struct KZString;
struct KZThread;

typedef void (*KZThreadFunction)(void* argument);
typedef void (*KZThreadCallback)(void* target, void* argumentObject);

// The thread states.
enum : int32_t {
    KZThreadStateNew = 0,
    KZThreadStateStarting = 1,
    KZThreadStateRunning = 2,
    KZThreadStateCancelled = 3,
    KZThreadStateFinished = 4,
    KZThreadStateAdopted = 5,
};

KZClass* KZThreadClass();
// Both are used on a fresh KZAlloc (KZThreadClass (), 0). The target and argument object are
// retained until the thread object dies.
KZThread* KZThreadInitWithFunction(void* thread, KZThreadFunction function, void* argument);
KZThread* KZThreadInitWithTarget(void* thread, void* target, KZThreadCallback callback, void* argumentObject);

// Starts the system thread once; later calls and NULL do nothing. The running thread holds a
// reference of its own until it ends. When no system thread can be made, the error is reported
// and the thread is finished at once.
void KZThreadStart(KZThread* thread);
// Make, start and let go of a thread; the running thread keeps itself alive. Always NULL.
KZThread* KZDetachNewThread(KZThreadFunction function, void* argument);
KZThread* KZDetachNewThreadWithTarget(void* target, KZThreadCallback callback, void* argumentObject);

// Keeps a copy of the label (the old one is released); the pool names its workers with it. The
// label's first 15 bytes also name the system thread: a started thread takes it as it starts,
// and a thread labelling itself takes it at once.
void KZThreadSetLabel(KZThread* thread, KZString* label);
// NULL means the calling thread.
int32_t KZThreadGetState(KZThread* thread);
// A request only: the work polls KZThreadGetState (NULL) and returns when it reads cancelled.
void KZThreadCancel(KZThread* thread);
// Waits without a time limit until the thread has ended; any number of threads may wait, before
// or after the end.
void KZThreadJoin(KZThread* thread);
// Ends the calling thread at once. A thread the runtime started still drains its pools, finishes
// and lets go of itself on the way out; an adopted thread is marked finished and ends.
[[noreturn]] void KZThreadExit();

// The calling thread's object (borrowed), adopted on first request. Requires a thread context.
KZThread* KZThreadGetCurrentThread();
// The main thread's object (borrowed), adopted when the runtime started.
KZThread* KZThreadGetMainThread();
// Whether the thread (NULL: the calling thread) is the main thread. Never fails: a thread without
// a context is not the main thread.
bool KZThreadIsMainThread(KZThread* thread);
