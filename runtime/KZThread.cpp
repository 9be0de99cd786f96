// Threads over POSIX threads. A started thread is a detached pthread with the default stack; its
// object carries a "finished" event, set as the start routine ends, that joins wait on. The state
// and handle sit under the object's spin flag. A started thread that calls KZThreadExit leaves by
// pthread_exit, whose unwinding runs the start routine's closing steps (a guard's destructor).
#include "runtime/KZThread.h"

#include "runtime/KZClass.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadRecords.h"

#include <pthread.h>

#include <cstring>

namespace {

KZLazyClass threadClass;

// The finished flag starts false, and the mutex and condition made here pair with their
// destruction in threadFinalize.
void* threadInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    KZThread* thread = static_cast<KZThread*>(object);
    thread->state = KZThreadStateNew;
    thread->lock = 0;
    pthread_mutex_init(&thread->finishedMutex, nullptr);
    pthread_cond_init(&thread->finishedCondition, nullptr);
    thread->finished = false;
    return object;
}

// Destroying the mutex and condition requires that no thread is still waiting or signalling. A
// started thread keeps its own reference until after setFinishedEvent has unlocked, so its own
// signalling is finished before this runs.
void threadFinalize(void* object) {
    KZThread* thread = static_cast<KZThread*>(object);
    thread->target = KZRelease(thread->target);
    thread->argumentObject = KZRelease(thread->argumentObject);
    thread->label = static_cast<KZString*>(KZRelease(thread->label));
    pthread_cond_destroy(&thread->finishedCondition);
    pthread_mutex_destroy(&thread->finishedMutex);
}

void setState(KZThread* thread, int32_t state) {
    const KZSpinLockGuard guard(&thread->lock);
    thread->state = state;
}

// Setting the flag under the mutex and broadcasting wakes every waiter; the flag stays true, so
// later joins return without waiting.
void setFinishedEvent(KZThread* thread) {
    pthread_mutex_lock(&thread->finishedMutex);
    thread->finished = true;
    pthread_cond_broadcast(&thread->finishedCondition);
    pthread_mutex_unlock(&thread->finishedMutex);
}

// The loop absorbs spurious wakeups, and a thread already finished returns without blocking.
void waitForFinishedEvent(KZThread* thread) {
    pthread_mutex_lock(&thread->finishedMutex);
    while (!thread->finished)
        pthread_cond_wait(&thread->finishedCondition, &thread->finishedMutex);
    pthread_mutex_unlock(&thread->finishedMutex);
}

// Names the calling thread after its label, for debuggers and process listings. System thread
// names hold 15 bytes; a thread names only itself, as another thread's handle may be gone.
void applySystemName(KZThread* thread) {
    // The label is retained under the spin flag so that a concurrent KZThreadSetLabel releasing it
    // cannot free it while it is copied.
    KZString* label;
    {
        const KZSpinLockGuard guard(&thread->lock);
        label = static_cast<KZString*>(KZRetain(thread->label));
    }
    if (label == nullptr) return;
    // Example: a 21-byte label keeps its first 15 bytes; the zeroed 16th byte stays the terminator
    // because strncpy writes at most 15.
    char name[16] = {};
    std::strncpy(name, KZStringGetCStringPtr(label), sizeof name - 1);
    pthread_setname_np(pthread_self(), name);
    KZRelease(label);
}

// A function takes priority over a callback; with neither set, no work runs and the thread just
// finishes.
void runWork(KZThread* thread) {
    if (thread->function != nullptr)
        thread->function(thread->argument);
    else if (thread->callback != nullptr)
        thread->callback(thread->target, thread->argumentObject);
}

// The start routine's closing steps after its pool is gone: finished, the context taken down,
// the event set for joins, and the start reference given back (which may free the object).
void finishStartedThread(KZThread* thread, KZThreadContext* threadContext) {
    // The state is set before the event, so a woken joiner reads Finished. The release comes last
    // because it may free the object, including the mutex that setFinishedEvent uses.
    setState(thread, KZThreadStateFinished);
    KZSetCurrentThreadContext(nullptr);
    KZThreadContextFinalize(threadContext);
    setFinishedEvent(thread);
    KZRelease(thread);
}

// Closes the thread when KZThreadExit unwinds the work: every pool the work still has open is
// popped (the start routine's own among them), then the ordinary closing steps run.
class ExitUnwindGuard {
public:
    ExitUnwindGuard(KZThread* thread, KZThreadContext* threadContext)
        : thread_(thread), threadContext_(threadContext) {}
    // On a normal return workReturned has been called, so the destructor does nothing and the
    // entry point closes the thread itself. Only pthread_exit unwinding reaches the loop, which
    // pops pools while any remain.
    ~ExitUnwindGuard() {
        if (returned_) return;
        while (threadContext_->arp.top >= 0)
            KZPopAutoreleasePool();
        finishStartedThread(thread_, threadContext_);
    }
    ExitUnwindGuard(const ExitUnwindGuard&) = delete;
    ExitUnwindGuard& operator=(const ExitUnwindGuard&) = delete;
    void workReturned() { returned_ = true; }

private:
    KZThread* thread_;
    KZThreadContext* threadContext_;
    bool returned_ = false;
};

// The context lives on the new thread's own stack and is installed before any runtime call.
void* KZThreadEntryPoint(void* parameter) {
    KZThread* thread = static_cast<KZThread*>(parameter);
    KZThreadContext threadContext;
    KZThreadContextInit(&threadContext, 0);
    threadContext.threadObject = KZRetain(thread);
    KZSetCurrentThreadContext(&threadContext);
    {
        const KZSpinLockGuard guard(&thread->lock);
        if (thread->state == KZThreadStateStarting) thread->state = KZThreadStateRunning;
    }
    applySystemName(thread);
    {
        // The guard is built before the pool is pushed, so exiting anywhere inside the work still
        // drains that pool and finishes the thread.
        ExitUnwindGuard exitGuard(thread, &threadContext);
        KZPushAutoreleasePool();
        runWork(thread);
        exitGuard.workReturned();
    }
    KZPopAutoreleasePool();
    finishStartedThread(thread, &threadContext);
    return nullptr;
}

} // namespace

KZClass* KZThreadClass() {
    static const KZClassDefinition definition{"KZThread", KZObjectClass,  sizeof(KZThread), 0,
                                              threadInit, threadFinalize, nullptr};
    return KZGetLazyClass(&threadClass, definition);
}

// KZInit runs threadInit; a NULL result stops before any field is set.
KZThread* KZThreadInitWithFunction(void* object, KZThreadFunction function, void* argument) {
    KZThread* thread = static_cast<KZThread*>(KZInit(object));
    if (thread == nullptr) return nullptr;
    thread->function = function;
    thread->argument = argument;
    return thread;
}

KZThread* KZThreadInitWithTarget(void* object, void* target, KZThreadCallback callback,
                                 void* argumentObject) {
    KZThread* thread = static_cast<KZThread*>(KZInit(object));
    if (thread == nullptr) return nullptr;
    thread->target = KZRetain(target);
    thread->callback = callback;
    thread->argumentObject = KZRetain(argumentObject);
    return thread;
}

void KZThreadStart(KZThread* thread) {
    if (thread == nullptr) return;
    {
        // The check and the move to Starting share one lock hold, so concurrent starts create only
        // one system thread.
        const KZSpinLockGuard guard(&thread->lock);
        if (thread->state != KZThreadStateNew) return;
        thread->state = KZThreadStateStarting;
    }
    // This is the start reference, given back in finishStartedThread, or below when no system
    // thread is made.
    KZRetain(thread);
    pthread_t handle;
    const int result = pthread_create(&handle, nullptr, KZThreadEntryPoint, thread);
    if (result != 0) {
        // Left starting, the thread would never finish and every join would wait for good.
        KZError("KZThreadStart: Failed to create a system thread (error %d).", result);
        setState(thread, KZThreadStateFinished);
        setFinishedEvent(thread);
        KZRelease(thread);
        return;
    }
    {
        const KZSpinLockGuard guard(&thread->lock);
        thread->handle = handle;
    }
    // Detached, the system thread reclaims its own resources; joins wait on the finished event
    // instead of pthread_join.
    pthread_detach(handle);
}

KZThread* KZDetachNewThread(KZThreadFunction function, void* argument) {
    KZThread* thread = KZThreadInitWithFunction(KZAlloc(KZThreadClass(), 0), function, argument);
    KZThreadStart(thread);
    // Only the creator's reference goes; the start reference keeps a started thread alive. NULL is
    // answered because the object may already be freed by then.
    KZRelease(thread);
    return nullptr;
}

KZThread* KZDetachNewThreadWithTarget(void* target, KZThreadCallback callback, void* argumentObject) {
    KZThread* thread = KZThreadInitWithTarget(KZAlloc(KZThreadClass(), 0), target, callback, argumentObject);
    KZThreadStart(thread);
    KZRelease(thread);
    return nullptr;
}

void KZThreadSetLabel(KZThread* thread, KZString* label) {
    if (thread == nullptr) return;
    // The copy is made, and the old label released, outside the spin flag, so the lock covers only
    // the swap.
    KZString* copy = static_cast<KZString*>(KZCopy(label));
    KZString* old;
    {
        const KZSpinLockGuard guard(&thread->lock);
        old = thread->label;
        thread->label = copy;
    }
    KZRelease(old);
    KZThreadContext* threadContext = KZGetCurrentThreadContext();
    if (threadContext != nullptr && threadContext->threadObject == thread) applySystemName(thread);
}

int32_t KZThreadGetState(KZThread* thread) {
    if (thread == nullptr) thread = KZThreadGetCurrentThread();
    const KZSpinLockGuard guard(&thread->lock);
    return thread->state;
}

void KZThreadCancel(KZThread* thread) {
    if (thread == nullptr) return;
    const KZSpinLockGuard guard(&thread->lock);
    // Never-started threads are reported. Only Starting and Running become Cancelled; Cancelled,
    // Finished and Adopted are left as they are, without a report.
    if (thread->state <= KZThreadStateNew) {
        KZError("KZThreadCancel: Trying to cancel a thread that was never started.");
        return;
    }
    if (thread->state == KZThreadStateStarting || thread->state == KZThreadStateRunning)
        thread->state = KZThreadStateCancelled;
}

void KZThreadJoin(KZThread* thread) {
    if (thread == nullptr) return;
    // Waiting on a never-started thread would block for good, because nothing sets its event. An
    // adopted thread's event is set only by KZThreadExit.
    if (KZThreadGetState(thread) <= KZThreadStateNew) {
        KZError("KZThreadJoin: Trying to join a thread that was never started.");
        return;
    }
    waitForFinishedEvent(thread);
}

void KZThreadExit() {
    KZThread* thread = KZThreadGetCurrentThread();
    // No start routine runs for an adopted thread, so it sets its own finished state and event. A
    // started thread leaves it to ExitUnwindGuard during pthread_exit's unwinding.
    if (KZThreadGetState(thread) == KZThreadStateAdopted) {
        setState(thread, KZThreadStateFinished);
        setFinishedEvent(thread);
    }
    pthread_exit(nullptr);
}

KZThread* KZThreadGetCurrentThread() {
    KZThreadContext* threadContext = KZGetCurrentThreadContext();
    KZ_REQUIRE(threadContext != NULL);
    // The first request on a thread without an object adopts one: the +1 from init is kept in the
    // context, with state Adopted and the thread's own handle.
    if (threadContext->threadObject == nullptr) {
        KZThread* thread = static_cast<KZThread*>(KZInit(KZAlloc(KZThreadClass(), 0)));
        const KZSpinLockGuard guard(&thread->lock);
        thread->state = KZThreadStateAdopted;
        thread->handle = pthread_self();
        threadContext->threadObject = thread;
    }
    return static_cast<KZThread*>(threadContext->threadObject);
}

KZThread* KZThreadGetMainThread() {
    KZThreadContext* threadContext = KZGetMainThreadContext();
    KZ_REQUIRE(threadContext->threadObject != NULL);
    return static_cast<KZThread*>(threadContext->threadObject);
}

bool KZThreadIsMainThread(KZThread* thread) {
    if (thread == nullptr) {
        // The context check comes first because KZThreadGetCurrentThread requires a context.
        if (!KZThreadContextExists()) return false;
        thread = KZThreadGetCurrentThread();
    }
    return thread == KZGetMainThreadContext()->threadObject;
}
