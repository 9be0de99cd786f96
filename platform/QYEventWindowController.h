// QYEventWindowController: the window controller of a key press's road through an application.
// The window procedure hands it each event, which it posts into its own event queue; each tick
// takes every pending event and hands them, oldest first, to the application's event handler.
#pragma once

#include "platform/QYWindowController.h"

struct KZClass;
struct QYEvent;
struct QYEventQueue;

// The options of an application window: key, character, mouse, scroll and touch events, stick
// and gamepad-button events, the window-close event, mouse capture, Alt+Enter and Alt+F4.
constexpr uint32_t QYEventWindowControllerOptions = 0x44306DF;

// Called on the tick's thread with each taken event, borrowed for the call.
typedef void (*QYEventWindowControllerHandler)(void* context, QYEvent* event);

struct QYEventWindowController {
    QYWindowController base;
    QYEventQueue* queue; // owned
    QYEventWindowControllerHandler handler;
    void* handlerContext;
};

// "QYEventWindowController", a subclass of QYWindowController that replaces handleEvent and tick.
KZClass* QYEventWindowControllerClass();
// The controller's defaults, then QYEventWindowControllerOptions and a new empty queue.
void* QYEventWindowControllerInit(void* object);
void QYEventWindowControllerFinalize(void* object);

// Without a handler the taken events are dropped.
void QYEventWindowControllerSetHandler(QYEventWindowController* controller,
                                       QYEventWindowControllerHandler handler, void* context);
QYEventQueue* QYEventWindowControllerGetQueue(QYEventWindowController* controller);

// handleEvent: posts the event into the controller's queue.
void QYEventWindowControllerHandleEvent(QYWindowController* controller, QYEvent* event);
// tick: takes every pending event (the events themselves) and hands each to the handler.
void QYEventWindowControllerTick(QYWindowController* controller);
