// The event queue: pending events, the context stack, the first responder and the device captures,
// all under one recursive mutex that stays held while handlers run. Handlers may re-enter the
// queue on the draining thread, so every walk works on what it took out or held beforehand, never
// on a position inside the queue's own storage across a call out.
#include "platform/QYEventQueue.h"

#include "platform/QYEvent.h"
#include "platform/QYReport.h"
#include "platform/QYResponder.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZGenericArray.h"
#include "runtime/KZLock.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

#include <vector>

namespace {

constexpr int captureCount = 10;

struct EventContext {
    void* root;                // retained; where hit testing starts, or NULL
    void* camera;              // retained; set on events delivered in this context
    void* savedFirstResponder; // retained; the first responder when the context was pushed
    int32_t passThrough;       // non-zero: hit testing goes on below when nothing here took the event
};

struct EventCapture {
    QYEvent* event;  // retained; NULL marks an empty record
    void* responder; // not retained
};

} // namespace

struct QYEventQueue {
    KZObject header;
    KZMutex* mutex;
    KZGenericArray contexts; // of EventContext, never empty
    void* firstResponder;    // retained
    void* pending;           // mutable list of retained events, oldest first
    EventCapture captures[captureCount];
};

namespace {

KZLazyClass queueClass;

class QueueLock {
public:
    explicit QueueLock(QYEventQueue* queue) : mutex_(queue->mutex) { KZMutexLock(mutex_); }
    ~QueueLock() { KZMutexUnlock(mutex_); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    KZMutex* mutex_;
};

// References a walk holds while it calls out, released when it ends.
class HeldObjects {
public:
    HeldObjects() = default;
    ~HeldObjects() {
        for (void* object : objects_)
            KZRelease(object);
    }
    HeldObjects(const HeldObjects&) = delete;
    HeldObjects& operator=(const HeldObjects&) = delete;

    // Takes over a reference the caller owns.
    void adopt(void* object) { objects_.push_back(object); }
    void* retain(void* object) {
        objects_.push_back(KZRetain(object));
        return object;
    }

private:
    std::vector<void*> objects_;
};

EventContext* topContext(QYEventQueue* queue) {
    return static_cast<EventContext*>(
        KZGenericArrayGetPointerToElementAtIndex(&queue->contexts, queue->contexts.length - 1));
}

bool ask(void* object, KZSelector* selector) {
    return KZGetMsgHandler(object, selector)->method(object, selector, nullptr) != 0;
}

// Asks the object to resign and reports a refusal with the given text; the caller overrides it.
void resignOrReport(void* object, const char* refusal) {
    if (object != nullptr && !ask(object, QYResignFirstResponder()))
        QYReport(QYReportLevelWarning, QYReportCodeInconsistentState, 0, refusal, KZGetClassName(object));
}

bool sameDevice(const QYEvent* captured, const QYEvent* event) {
    return captured != nullptr && QYEventGetData(captured) == QYEventGetData(event);
}

// Drops the element without running handlers; the record's references are the caller's now.
EventContext removeTopContext(QYEventQueue* queue) {
    const EventContext top = *topContext(queue);
    KZGenericArraySetLength(&queue->contexts, queue->contexts.length - 1);
    return top;
}

void releaseContext(const EventContext& context) {
    KZRelease(context.root);
    KZRelease(context.camera);
    KZRelease(context.savedFirstResponder);
}

void* initQueue(void* object) {
    return QYEventQueueInit(object);
}

void finalizeQueue(void* object) {
    auto* queue = static_cast<QYEventQueue*>(object);
    for (EventCapture& capture : queue->captures) {
        capture.event = static_cast<QYEvent*>(KZRelease(capture.event));
        capture.responder = nullptr;
    }
    if (void* firstResponder = queue->firstResponder) {
        queue->firstResponder = nullptr;
        resignOrReport(firstResponder,
                       "%@ refused to resign first responder status when finalizing the event queue.");
        KZRelease(firstResponder);
    }
    while (queue->contexts.length > 0)
        releaseContext(removeTopContext(queue));
    KZGenericArrayFinalize(&queue->contexts);
    queue->pending = KZRelease(queue->pending);
    queue->mutex = static_cast<KZMutex*>(KZRelease(queue->mutex));
}

// Steps 2c to 2e of the drain for one copy.
void deliver(QYEventQueue* queue, QYEvent* copy) {
    if (QYEventGetData(copy) != nullptr) {
        for (const EventCapture& capture : queue->captures) {
            if (!sameDevice(capture.event, copy)) continue;
            QYEventSetCamera(copy, QYEventGetCamera(capture.event));
            QYEventQueueDispatchEvent(queue, capture.responder, copy);
            return;
        }
    }
    if ((QYEventGetType(copy) & (QYEventCategoryMouse | QYEventCategoryTouch | QYEventCategoryScroll)) != 0) {
        QYEventQueueHitTest(queue, copy);
        return;
    }
    if (queue->firstResponder == nullptr) return;
    QYEventSetCamera(copy, topContext(queue)->camera);
    QYEventQueueDispatchEvent(queue, queue->firstResponder, copy);
}

} // namespace

KZClass* QYEventQueueClass() {
    static const KZClassDefinition definition{
        "QYEventQueue", KZObjectClass, sizeof(QYEventQueue), 0, initQueue, finalizeQueue, nullptr};
    return KZGetLazyClass(&queueClass, definition);
}

QYEventQueue* QYEventQueueInit(void* object) {
    auto* queue = static_cast<QYEventQueue*>(KZSuperInit(object, KZObjectClass()));
    if (queue == nullptr) return nullptr;
    queue->mutex = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    KZGenericArrayInit(&queue->contexts, sizeof(EventContext));
    const EventContext initial{};
    KZGenericArrayAppendElements(&queue->contexts, &initial, 1);
    queue->firstResponder = nullptr;
    queue->pending = KZInit(KZAlloc(KZMutableListClass(), 0));
    for (EventCapture& capture : queue->captures)
        capture = EventCapture{};
    return queue;
}

void QYEventQueuePostEvent(QYEventQueue* queue, QYEvent* event) {
    if (queue == nullptr || event == nullptr) return;
    const QueueLock lock(queue);
    KZListAppendObject(queue->pending, event);
}

void* QYEventQueueTakeEvents(QYEventQueue* queue, int64_t count, bool copy) {
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    if (queue == nullptr) return list;
    const QueueLock lock(queue);
    const int64_t pending = KZListGetCount(queue->pending);
    if (count <= 0 || count > pending) count = pending;
    for (int64_t i = 0; i < count; i++) {
        auto* event = static_cast<QYEvent*>(KZListGetObjectAtIndex(queue->pending, i));
        if (copy) {
            QYEvent* eventCopy = QYEventCopy(event);
            KZListAppendObject(list, eventCopy);
            KZRelease(eventCopy);
        } else {
            KZListAppendObject(list, event);
        }
    }
    KZListRemoveObjectsInRange(queue->pending, KZRange{0, count});
    return list;
}

void QYEventQueueRemoveAllEvents(QYEventQueue* queue) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    KZListRemoveAllObjects(queue->pending);
}

void QYEventQueueDispatchEvents(QYEventQueue* queue, uint32_t drainMask) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    // The batch leaves the pending list before any handler runs, so a handler that posts, takes
    // or removes events during the drain changes only what the next drain sees.
    const int64_t count = KZListGetCount(queue->pending);
    if (count == 0) return;
    std::vector<void*> batch(static_cast<size_t>(count));
    KZListGetObjectsInRange(queue->pending, KZRange{0, count}, batch.data());
    HeldObjects held;
    for (void* event : batch)
        held.retain(event);
    KZListRemoveObjectsInRange(queue->pending, KZRange{0, count});

    for (void* object : batch) {
        auto* event = static_cast<QYEvent*>(object);
        if ((QYEventGetType(event) & QYEventCategoryMask) == 0) continue;
        QYEvent* copy = QYEventCopy(event);
        QYEventSetDispatchMask(copy, QYEventGetDispatchMask(event) & drainMask);
        if (QYEventGetDispatchMask(copy) != 0) deliver(queue, copy);
        KZRelease(copy);
    }
}

namespace {

// The chain walk of a dispatch; answers the object that handled the event with a reference the
// caller owns (+1), since its handler may have let go of the last other one.
void* dispatchRetained(QYEventQueue* queue, void* responder, QYEvent* event) {
    if (queue == nullptr || event == nullptr) return nullptr;
    KZSelector* selector = QYEventGetSelector(event);
    if (selector == nullptr) return nullptr;
    const QueueLock lock(queue);
    for (void* object = responder; object != nullptr; object = QYGetNextResponder(object)) {
        KZMsgHandler* handler = nullptr;
        if (!KZQueryMsgHandler(object, selector, &handler)) continue;
        KZRetain(object);
        handler->method(object, selector, event);
        return object;
    }
    return nullptr;
}

} // namespace

void* QYEventQueueDispatchEvent(QYEventQueue* queue, void* responder, QYEvent* event) {
    void* handled = dispatchRetained(queue, responder, event);
    KZRelease(handled);
    return handled;
}

bool QYEventQueueHitTest(QYEventQueue* queue, QYEvent* event) {
    if (queue == nullptr || event == nullptr) return false;
    const QueueLock lock(queue);
    // The contexts as they stand now, held, so that a handler that pushes or pops cannot move the
    // records under the walk.
    std::vector<EventContext> contexts;
    HeldObjects held;
    for (int64_t i = queue->contexts.length - 1; i >= 0; i--) {
        const auto* context =
            static_cast<const EventContext*>(KZGenericArrayGetPointerToElementAtIndex(&queue->contexts, i));
        contexts.push_back(EventContext{held.retain(context->root), held.retain(context->camera), nullptr,
                                        context->passThrough});
    }

    KZSelector* hitTest = QYHitTest();
    for (const EventContext& context : contexts) {
        if (context.root != nullptr) {
            QYEventSetCamera(event, context.camera);
            void* hit = reinterpret_cast<void*>(
                KZGetMsgHandler(context.root, hitTest)->method(context.root, hitTest, event));
            if (void* handler = dispatchRetained(queue, hit, event)) {
                held.adopt(handler);
                const int32_t type = QYEventGetType(event);
                if (type == QYEventMouseDown || (type == QYEventTouchBegan && QYEventGetTouchID(event) == 1))
                    QYEventQueueMakeFirstResponder(queue, handler);
                return true;
            }
        }
        if (context.passThrough == 0) break;
    }
    return false;
}

void* QYEventQueueGetFirstResponder(QYEventQueue* queue) {
    if (queue == nullptr) return nullptr;
    const QueueLock lock(queue);
    return KZAutorelease(KZRetain(queue->firstResponder));
}

void QYEventQueueMakeFirstResponder(QYEventQueue* queue, void* object) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    if (object == queue->firstResponder || !ask(object, QYAcceptsFirstResponder())) return;
    if (queue->firstResponder != nullptr && !ask(queue->firstResponder, QYResignFirstResponder())) return;
    queue->firstResponder = KZRelease(queue->firstResponder);
    if (ask(object, QYBecomeFirstResponder())) {
        // Whoever a handler made first responder meanwhile gives way to the object that agreed.
        KZRelease(queue->firstResponder);
        queue->firstResponder = KZRetain(object);
    }
}

void QYEventQueuePushContext(QYEventQueue* queue, int32_t passThrough) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    const EventContext* top = topContext(queue);
    const EventContext pushed{KZRetain(top->root), KZRetain(top->camera), KZRetain(queue->firstResponder),
                              passThrough};
    KZGenericArrayAppendElements(&queue->contexts, &pushed, 1);
    // The queue's own reference goes before the question, so the status is gone whatever the
    // answer; the pushed context keeps the object alive.
    void* firstResponder = queue->firstResponder;
    queue->firstResponder = nullptr;
    resignOrReport(firstResponder, "%@ refused to resign first responder status during event context push.");
    KZRelease(firstResponder);
}

void QYEventQueuePopContext(QYEventQueue* queue) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    if (queue->contexts.length <= 1) {
        QYReport(QYReportLevelWarning, QYReportCodeInconsistentState, 0,
                 "Trying to pop the initial event context.");
        return;
    }
    // Out of the stack before any handler runs, so a handler that pushes or pops works on the
    // stack below it.
    const EventContext popped = removeTopContext(queue);
    void* current = queue->firstResponder;
    queue->firstResponder = nullptr;
    resignOrReport(current, "%@ refused to resign first responder status during event context pop.");
    if (popped.savedFirstResponder != nullptr && !ask(popped.savedFirstResponder, QYBecomeFirstResponder()))
        QYReport(QYReportLevelWarning, QYReportCodeInconsistentState, 0,
                 "%@ refused to accept first responder status during event context pop.",
                 KZGetClassName(popped.savedFirstResponder));
    KZRelease(current);
    KZRelease(queue->firstResponder);
    queue->firstResponder = KZRetain(popped.savedFirstResponder);
    releaseContext(popped);
}

void* QYEventQueueGetContextRoot(QYEventQueue* queue) {
    if (queue == nullptr) return nullptr;
    const QueueLock lock(queue);
    return KZAutorelease(KZRetain(topContext(queue)->root));
}

void QYEventQueueSetContextRoot(QYEventQueue* queue, void* root) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    EventContext* top = topContext(queue);
    void* previous = top->root;
    top->root = KZRetain(root);
    KZRelease(previous);
}

void* QYEventQueueGetContextCamera(QYEventQueue* queue) {
    if (queue == nullptr) return nullptr;
    const QueueLock lock(queue);
    return KZAutorelease(KZRetain(topContext(queue)->camera));
}

void QYEventQueueSetContextCamera(QYEventQueue* queue, void* camera) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    EventContext* top = topContext(queue);
    void* previous = top->camera;
    top->camera = KZRetain(camera);
    KZRelease(previous);
}

void QYEventQueueCaptureEvents(QYEventQueue* queue, void* responder, QYEvent* event) {
    if (queue == nullptr || event == nullptr || QYEventGetData(event) == nullptr) return;
    const QueueLock lock(queue);
    EventCapture* empty = nullptr;
    for (EventCapture& capture : queue->captures) {
        if (sameDevice(capture.event, event)) return;
        if (capture.event == nullptr && empty == nullptr) empty = &capture;
    }
    if (empty == nullptr) return;
    empty->event = static_cast<QYEvent*>(KZRetain(event));
    empty->responder = responder;
}

void QYEventQueueReleaseCapture(QYEventQueue* queue, void* /*responder*/, QYEvent* event) {
    if (queue == nullptr || event == nullptr) return;
    const QueueLock lock(queue);
    for (EventCapture& capture : queue->captures) {
        if (!sameDevice(capture.event, event)) continue;
        QYEvent* released = capture.event;
        capture = EventCapture{};
        KZRelease(released);
        return;
    }
}

void QYEventQueueReleaseCapturesForResponder(QYEventQueue* queue, void* responder) {
    if (queue == nullptr) return;
    const QueueLock lock(queue);
    for (EventCapture& capture : queue->captures) {
        if (capture.event == nullptr || capture.responder != responder) continue;
        QYEvent* released = capture.event;
        capture = EventCapture{};
        KZRelease(released);
    }
}
