// QYEventQueue: events posted from any thread, handed out on the thread that owns the queue either
// as a list (take) or along a responder chain (drain): to the capture of the event's device, to the
// object a hit test finds under a located event, or to the first responder. A stack of event
// contexts lets a modal layer take over hit testing and the first responder until it is popped.
#pragma once

#include <cstdint>

struct KZClass;
struct QYEvent;
struct QYEventQueue;

// Every operation takes the queue's recursive mutex, and the drain holds it while handlers run,
// so handlers may post, take, push, pop and change the first responder on the draining thread;
// another thread that posts meanwhile waits for the drain to end.

// "QYEventQueue", a subclass of KZObject. Init starts with one all-zero context, the initial
// context, which cannot be popped.
KZClass* QYEventQueueClass();
QYEventQueue* QYEventQueueInit(void* queue);

// Appends the event (retained). Any thread. NULL queue or event does nothing.
void QYEventQueuePostEvent(QYEventQueue* queue, QYEvent* event);
// An autoreleased new instance of KZMutableListClass with the first count pending events (all
// when count <= 0 or count >= the number pending), oldest first, removed from the queue; with copy
// the list holds copies (QYEventCopy), else the events themselves. NULL queue gives an empty list.
void* QYEventQueueTakeEvents(QYEventQueue* queue, int64_t count, bool copy);
// Drops every pending event.
void QYEventQueueRemoveAllEvents(QYEventQueue* queue);

// Delivers and removes the events pending when it starts; those posted meanwhile wait for the
// next drain. Each event is delivered as a copy whose dispatch mask is the event's AND the drain
// mask; window events and copies with an empty mask are dropped undelivered.
void QYEventQueueDispatchEvents(QYEventQueue* queue, uint32_t drainMask);
// The chain walk from the responder: the first object that has a handler for the event's selector
// is called with the event and returned; NULL when the chain ends or the type has no selector.
void* QYEventQueueDispatchEvent(QYEventQueue* queue, void* responder, QYEvent* event);
// Hit-tested delivery through the contexts from the top down, each context's camera set on the
// event; a context that takes nothing passes the event below only when its pass-through is
// non-zero. True when some object handled it; a handled mouse down, or a began touch number 1,
// offers the handler the first-responder status.
bool QYEventQueueHitTest(QYEventQueue* queue, QYEvent* event);

// Retained and autoreleased, or NULL.
void* QYEventQueueGetFirstResponder(QYEventQueue* queue);
// Offers the status: nothing when the object already has it or does not accept; an old first
// responder that refuses to resign keeps it; otherwise the old one loses it and the object gets it
// when it agrees to become first responder.
void QYEventQueueMakeFirstResponder(QYEventQueue* queue, void* object);

// Pushes a context with the top context's root and camera, saving the first responder, which is
// asked to resign and loses the status whatever it answers (a refusal is reported, code 1010).
void QYEventQueuePushContext(QYEventQueue* queue, int32_t passThrough);
// Pops the top context and restores its saved first responder whatever the responders answer
// (refusals are reported, code 1010). Popping the initial context is reported and does nothing.
void QYEventQueuePopContext(QYEventQueue* queue);

// The top context's root (where hit testing starts) and camera (set on events delivered in the
// context). Getters answer retained and autoreleased; setters retain the new and release the old.
void* QYEventQueueGetContextRoot(QYEventQueue* queue);
void QYEventQueueSetContextRoot(QYEventQueue* queue, void* root);
void* QYEventQueueGetContextCamera(QYEventQueue* queue);
void QYEventQueueSetContextCamera(QYEventQueue* queue, void* camera);

// Routes the event's device (its data) to the responder, which is not retained, until released.
// A device already captured keeps its first capture; an event without data, or a full table of
// ten captures, changes nothing.
void QYEventQueueCaptureEvents(QYEventQueue* queue, void* responder, QYEvent* event);
// Ends the capture of the event's device, whichever responder holds it.
void QYEventQueueReleaseCapture(QYEventQueue* queue, void* responder, QYEvent* event);
// Ends every capture that routes to the responder.
void QYEventQueueReleaseCapturesForResponder(QYEventQueue* queue, void* responder);
