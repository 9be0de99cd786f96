// QYEvent: the one record of an input or window happening (type code, time, device, modifier and
// mouse snapshot, three pairs of floats and a type-specific detail), and the message selectors by
// which objects handle each event type. The world conversions go through the graphics seam.
#pragma once

#include <cstdint>

struct KZClass;
struct KZSelector;
struct QYEvent;
struct Ray3;
struct Vector2;

// Event type codes. The bits of QYEventCategoryMask name the category; window events have none.
enum : int32_t {
    QYEventWindowMoved = 0x11,
    QYEventWindowResized = 0x12,
    QYEventWindowGainedFocus = 0x13,
    QYEventWindowLostFocus = 0x14,
    QYEventWindowClose = 0x15,
    QYEventKeyDown = 0x101,
    QYEventKeyUp = 0x102,
    QYEventKeyCharacter = 0x103,
    QYEventMouseEntered = 0x201,
    QYEventMouseExited = 0x202,
    QYEventMouseMoved = 0x203,
    QYEventMouseDown = 0x204,
    QYEventMouseDragged = 0x205,
    QYEventMouseUp = 0x206,
    QYEventTouchBegan = 0x401,
    QYEventTouchMoved = 0x402,
    QYEventTouchEnded = 0x403,
    QYEventTouchCancelled = 0x404,
    QYEventScroll = 0x801,
    QYEventTap = 0x802,
    QYEventTwoFingerTap = 0x803,
    QYEventGamepadStickMoved = 0x1001,
    QYEventGamepadButtonDown = 0x2001,
    QYEventGamepadButtonMoved = 0x2002,
    QYEventGamepadButtonUp = 0x2003,
    QYEventGamepadButtonCancelled = 0x2004,
};

enum : int32_t {
    QYEventCategoryMask = 0x3F00,
    QYEventCategoryKey = 0x0100,
    QYEventCategoryMouse = 0x0200,
    QYEventCategoryTouch = 0x0400,
    QYEventCategoryScroll = 0x0800, // scroll and the two taps
    QYEventCategoryStick = 0x1000,
    QYEventCategoryGamepadButton = 0x2000,
};

// "QYEvent", a subclass of KZObject without an init function of its class: events are made with
// KZAlloc and QYEventInit. Copy and mutable copy are both QYEventCopy.
KZClass* QYEventClass();

// Sets type, timestamp (seconds of KZGetElapsedTime) and data (the device the event belongs to),
// retains the source and sets every dispatch bit; every other field starts at zero. NULL gives
// NULL.
QYEvent* QYEventInit(void* event, int32_t type, double timestamp, void* data, void* source);
// A new event (+1) with every field copied, source and camera retained; NULL gives NULL.
QYEvent* QYEventCopy(QYEvent* event);

// These accept NULL and answer 0, 0.0 or NULL.
int32_t QYEventGetType(const QYEvent* event);
double QYEventGetTimestamp(const QYEvent* event);
void* QYEventGetData(const QYEvent* event);
void* QYEventGetSource(const QYEvent* event); // borrowed

// These need an event: NULL is reported as a failed check and answers zero.
void* QYEventGetCamera(const QYEvent* event); // borrowed
uint32_t QYEventGetDispatchMask(const QYEvent* event);
uint32_t QYEventGetModifiers(const QYEvent* event);
uint32_t QYEventGetMouseButtons(const QYEvent* event);
Vector2 QYEventGetLocation(const QYEvent* event);
Vector2 QYEventGetPreviousLocation(const QYEvent* event);
Vector2 QYEventGetDelta(const QYEvent* event);
// The detail's first 32 bits, read under each meaning.
int32_t QYEventGetKeyCode(const QYEvent* event);
int32_t QYEventGetMouseButton(const QYEvent* event);
int32_t QYEventGetTouchID(const QYEvent* event);
int32_t QYEventGetStick(const QYEvent* event);
// The detail's 8 bytes as UTF-8 text, always ended by its last byte, 0; borrowed from the event.
// NULL gives "".
const char* QYEventGetCharacter(const QYEvent* event);
// The repeat byte, the first of the detail's last 4 bytes.
bool QYEventIsRepeat(const QYEvent* event);
// The detail's last 32 bits, shared with the repeat byte.
int32_t QYEventGetGamepadButton(const QYEvent* event);

// The setters need an event too: NULL is reported as a failed check and changes nothing.
// Retains the new camera and releases the old one.
void QYEventSetCamera(QYEvent* event, void* camera);
void QYEventSetDispatchMask(QYEvent* event, uint32_t mask);
void QYEventSetModifiers(QYEvent* event, uint32_t modifiers);
void QYEventSetMouseButtons(QYEvent* event, uint32_t buttons);
void QYEventSetLocation(QYEvent* event, Vector2 location);
void QYEventSetPreviousLocation(QYEvent* event, Vector2 location);
void QYEventSetDelta(QYEvent* event, Vector2 delta);
void QYEventSetKeyCode(QYEvent* event, int32_t key);
void QYEventSetMouseButton(QYEvent* event, int32_t button);
void QYEventSetTouchID(QYEvent* event, int32_t touch);
void QYEventSetStick(QYEvent* event, int32_t stick);
// Stores the text's first 7 bytes, or fewer when its NUL comes earlier, and zeroes the rest of
// the detail, so the last byte is always 0. NULL text stores an empty text.
void QYEventSetCharacter(QYEvent* event, const char* text);
// Any non-zero value stores 1.
void QYEventSetRepeat(QYEvent* event, uint32_t repeat);
void QYEventSetGamepadButton(QYEvent* event, int32_t button);

// The location (or previous location) converted through the event's camera; without a camera,
// or when the camera cannot convert it, the window-space location itself. NULL is reported as a
// failed check and answers zero.
Vector2 QYEventGetWorldLocation(const QYEvent* event);
Vector2 QYEventGetPreviousWorldLocation(const QYEvent* event);
// The camera's ray through the location (or previous location); without a camera, or when the
// camera cannot convert it, origin (x, y, 0) and direction (0, 0, -1).
Ray3 QYEventGetWorldRay(const QYEvent* event);
Ray3 QYEventGetPreviousWorldRay(const QYEvent* event);

// The message selector of the event's type, the object its getter below answers; NULL for a NULL
// event, for the two taps and for any other code.
KZSelector* QYEventGetSelector(const QYEvent* event);

// The event message selectors: one method each (receiver, selector, event; the result is not
// used), no parent, each made once on first use under its own spin flag.
KZSelector* QYWindowMoved();
KZSelector* QYWindowResized();
KZSelector* QYWindowGainedFocus();
KZSelector* QYWindowLostFocus();
KZSelector* QYWindowClose();
KZSelector* QYKeyDown();
KZSelector* QYKeyUp();
KZSelector* QYKeyCharacter();
KZSelector* QYMouseEntered();
KZSelector* QYMouseExited();
KZSelector* QYMouseMoved();
KZSelector* QYMouseDown();
KZSelector* QYMouseDragged();
KZSelector* QYMouseUp();
KZSelector* QYTouchBegan();
KZSelector* QYTouchMoved();
KZSelector* QYTouchEnded();
KZSelector* QYTouchCancelled();
KZSelector* QYScroll();
KZSelector* QYGamepadStickMoved();
KZSelector* QYGamepadButtonDown();
KZSelector* QYGamepadButtonMoved();
KZSelector* QYGamepadButtonUp();
KZSelector* QYGamepadButtonCancelled();
// No event type maps to it.
KZSelector* QYCursorMoved();
