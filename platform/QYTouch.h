// Touches and the touchpad of a window: the set of touches in progress on its touch screen, each
// with the platform's pointer identifier, a small touch number for display and events, and its
// current and previous location. The window procedure begins, moves and ends them.
#pragma once

#include "platform/QYVector.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

// Copied, never shared: a touch handed out by the touchpad is the caller's own.
struct QYTouch {
    KZObject header;
    uint64_t identifier; // the platform's touch or pointer identifier
    uint32_t number;     // 1 for the first touch after the touchpad was empty, then counting up
    Vector2 location;    // window space -1..1, x to the right, y upwards
    Vector2 previousLocation;
};

// Unlike the keyboard, mouse and gamepads, a touchpad keeps no frame view.
struct QYTouchpad {
    KZObject header;
    uint32_t lock;       // spin flag around every operation
    void* touches;       // mutable list of QYTouch in the order they began; at most one per identifier
    uint32_t nextNumber; // number for the next touch
};

// The class "QYTouch" (KZObject, Copying with QYTouchCopy as copy and mutable copy) and the class
// "QYTouchpad" (init QYTouchpadInit, finalize QYTouchpadFinalize); each made once on first use.
KZClass* QYTouchClass();
KZClass* QYTouchpadClass();

// Touch accessors take no lock; a null touch gives 0 or (0, 0).
uint64_t QYTouchGetID(const QYTouch* touch);
Vector2 QYTouchGetLocation(const QYTouch* touch);
Vector2 QYTouchGetPreviousLocation(const QYTouch* touch);
// A new touch with the same four fields (+1); NULL gives NULL.
QYTouch* QYTouchCopy(const QYTouch* touch);

// Makes the empty list of touches. NULL gives NULL.
QYTouchpad* QYTouchpadInit(void* touchpad);
void QYTouchpadFinalize(void* touchpad);

// Each operation below holds the touchpad's spin flag; a null touchpad gives false, 0, -1 for the
// touch number, (0, 0) or NULL.
//
// A repeated begin replaces the touch of that identifier. The new touch takes the next number
// (1 when the touchpad was empty), and its previous location equals its location. True unless
// the touch could not be allocated.
bool QYTouchpadBeginTouch(QYTouchpad* touchpad, uint64_t identifier, Vector2 location);
// The previous location takes the location; false when no touch has the identifier.
bool QYTouchpadMoveTouch(QYTouchpad* touchpad, uint64_t identifier, Vector2 location);
// Both remove the touch: the first for touches that ended, the second for cancelled ones. True
// when a touch was removed.
bool QYTouchpadEndTouch(QYTouchpad* touchpad, uint64_t identifier);
bool QYTouchpadCancelTouch(QYTouchpad* touchpad, uint64_t identifier);
bool QYTouchpadHasTouch(QYTouchpad* touchpad, uint64_t identifier);
// -1 when no touch has the identifier.
int32_t QYTouchpadGetTouchNumber(QYTouchpad* touchpad, uint64_t identifier);
// (0, 0) when no touch has the identifier.
Vector2 QYTouchpadGetLocation(QYTouchpad* touchpad, uint64_t identifier);
Vector2 QYTouchpadGetPreviousLocation(QYTouchpad* touchpad, uint64_t identifier);
// An autoreleased copy of the touch; NULL when absent.
QYTouch* QYTouchpadCopyTouch(QYTouchpad* touchpad, uint64_t identifier);
int64_t QYTouchpadGetCount(QYTouchpad* touchpad);
// The identifier at that position in begin order; 0 when the index is outside the list.
uint64_t QYTouchpadGetIDAtIndex(QYTouchpad* touchpad, int64_t index);
// A new autoreleased mutable list of the touches themselves (retained by the list) whose
// identifiers appear in the array, in array order; identifiers without a touch are skipped. NULL
// for a count of 0.
void* QYTouchpadCopyTouches(QYTouchpad* touchpad, const uint64_t* identifiers, int64_t count);
// Writes into missing, in begin order, the identifiers of the touches in progress that are not
// among the count given ones (all of them when count is 0) and answers how many it wrote.
// missing must have room for as many identifiers as there are touches.
int64_t QYTouchpadGetMissingTouches(QYTouchpad* touchpad, const uint64_t* identifiers, int64_t count,
                                    uint64_t* missing);
// Nothing to do: the touchpad has no frame view. The window controller calls them with the other
// devices' snapshots and resets.
void QYTouchpadSnapshot(QYTouchpad* touchpad);
void QYTouchpadReset(QYTouchpad* touchpad);
