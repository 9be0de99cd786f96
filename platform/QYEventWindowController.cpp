// The application window controller: events from the window procedure wait in the controller's
// queue until its next tick takes them all and passes them to the application's handler.
#include "platform/QYEventWindowController.h"

#include "platform/QYEventQueue.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"

namespace {

// Built on the first call to QYEventWindowControllerClass and reused by every later call.
KZLazyClass eventControllerClass;

// Answers the controller as this class only when it is one, or a subclass. NULL or a controller of
// another class gives NULL, so handleEvent and tick do nothing for it.
QYEventWindowController* asEventController(QYWindowController* controller) {
    if (controller == nullptr || !KZIsKindOfClass(controller, QYEventWindowControllerClass())) return nullptr;
    return reinterpret_cast<QYEventWindowController*>(controller);
}

void installInterface(KZClass* cls) {
    // The interface starts with the window controller's selector. Only handleEvent and tick are
    // filled here.
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->handleEvent = QYEventWindowControllerHandleEvent;
    slots->tick = QYEventWindowControllerTick;
    KZInstallInterface(cls, interface);
    // Drops this function's reference from KZNewInterface once the interface is installed on the
    // class.
    KZRelease(interface);
}

} // namespace

KZClass* QYEventWindowControllerClass() {
    // The superclass getter, the instance size (which leaves room for the queue, handler and
    // context after the base), then the init, finalize and interface-installing functions.
    static const KZClassDefinition definition{"QYEventWindowController",
                                              QYWindowControllerClass,
                                              sizeof(QYEventWindowController),
                                              0,
                                              QYEventWindowControllerInit,
                                              QYEventWindowControllerFinalize,
                                              installInterface};
    return KZGetLazyClass(&eventControllerClass, definition);
}

void* QYEventWindowControllerInit(void* object) {
    // The superclass init runs first, and its NULL is passed on. The options set next replace
    // whatever the superclass put in base.options.
    auto* controller = static_cast<QYEventWindowController*>(KZSuperInit(object, QYWindowControllerClass()));
    if (controller == nullptr) return nullptr;
    controller->base.options = QYEventWindowControllerOptions;
    // The controller owns this reference; finalize releases it.
    controller->queue = static_cast<QYEventQueue*>(KZInit(KZAlloc(QYEventQueueClass(), 0)));
    return controller;
}

void QYEventWindowControllerFinalize(void* object) {
    auto* controller = static_cast<QYEventWindowController*>(object);
    KZRelease(controller->queue);
    // Cleared so that nothing later reads a released queue through the controller.
    controller->queue = nullptr;
}

void QYEventWindowControllerSetHandler(QYEventWindowController* controller,
                                       QYEventWindowControllerHandler handler, void* context) {
    if (controller == nullptr) return;
    // Handler and context change together. A NULL handler makes each tick discard what it takes.
    controller->handler = handler;
    controller->handlerContext = context;
}

QYEventQueue* QYEventWindowControllerGetQueue(QYEventWindowController* controller) {
    return controller != nullptr ? controller->queue : nullptr;
}

void QYEventWindowControllerHandleEvent(QYWindowController* controller, QYEvent* event) {
    QYEventWindowController* self = asEventController(controller);
    // The queue retains the event, so the window procedure may let go of it after this call.
    if (self != nullptr) QYEventQueuePostEvent(self->queue, event);
}

void QYEventWindowControllerTick(QYWindowController* controller) {
    QYEventWindowController* self = asEventController(controller);
    if (self == nullptr) return;
    // Count 0 takes all pending events, and false hands out the events themselves. They are taken
    // before the handler check, so without a handler they are dropped rather than left to pile up.
    // For example, if A, B and C were posted, the list is [A, B, C].
    void* events = QYEventQueueTakeEvents(self->queue, 0, false);
    if (self->handler == nullptr) return;
    const int64_t count = KZListGetCount(events);
    // Each event is borrowed for the call: the autoreleased list keeps it alive. With [A, B, C],
    // the handler sees A, then B, then C.
    for (int64_t index = 0; index < count; ++index)
        self->handler(self->handlerContext, static_cast<QYEvent*>(KZListGetObjectAtIndex(events, index)));
}
