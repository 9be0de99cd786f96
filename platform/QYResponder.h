// The responder protocol: five message selectors by which an object takes part in a responder
// chain (accepting, becoming and resigning first responder, naming its next responder, finding
// the responder under an event's location), and the chain operations that need no event queue.
#pragma once

#include <cstdint>

struct KZSelector;

// Message selectors with one method each and no parent, each made once on first use under its own
// spin flag. Handlers have the message handler shape (receiver, selector, argument). An object
// without a handler gets the runtime's default, which answers 0: it does not accept, refuses to
// become or resign, ends the chain and finds nothing.
// "QYAcceptsFirstResponder": (receiver, selector, NULL), non-zero when it may become first
// responder.
KZSelector* QYAcceptsFirstResponder();
// "QYBecomeFirstResponder": (receiver, selector, NULL), non-zero to agree to the status.
KZSelector* QYBecomeFirstResponder();
// "QYResignFirstResponder": (receiver, selector, NULL), non-zero to agree to give it up.
KZSelector* QYResignFirstResponder();
// "QYNextResponder": (receiver, selector, NULL), the next object of the chain, or 0 at its end.
KZSelector* QYNextResponder();
// "QYHitTest": (root, selector, event), the responder under the event's location searched from
// the root, or 0.
KZSelector* QYHitTest();

// The first answer along the chain from the object: the first object that has a handler for the
// selector is called with (that object, selector, argument) and its result returned; 0 when
// nobody answers. Each object is kept alive for its turn.
intptr_t QYSendToResponderChain(void* object, KZSelector* selector, void* argument);
// The object's QYNextResponder answer (borrowed); NULL for NULL.
void* QYGetNextResponder(void* object);
// True when the object has a handler for the selector, which is then called with the argument;
// otherwise false and nothing is called.
bool QYTrySend(void* object, KZSelector* selector, void* argument);
