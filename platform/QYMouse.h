// The mouse of a window: pointer locations in window space, 16 button bytes and the summed motion
// and scroll records, each with a live view that the window procedure writes and a frame view
// fixed by the snapshot at the start of every window tick.
#pragma once

#include "platform/QYButtonState.h"
#include "platform/QYInputButton.h"
#include "platform/QYVector.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

constexpr int32_t QY_MOUSE_BUTTON_COUNT = 16;

// What QYMouseReset clears, by the window controller's input-reset mask bits.
enum : uint32_t {
    QYMouseResetLocations = 0x2,
    QYMouseResetButtons = 0x4,
};

// Locations run from -1 to 1 across the client area, x to the right and y upwards: (-1, 1) is the
// top left corner.
struct QYMouse {
    KZObject header;
    uint32_t lock; // spin flag around every operation
    Vector2 frameLocation;
    Vector2 previousFrameLocation;
    Vector2 liveLocation;
    Vector2 previousLiveLocation;                 // before the last move
    QYButtonState buttons[QY_MOUSE_BUTTON_COUNT]; // 0 left, 1 right, 2 middle, 3 fourth, 4 fifth
    QYInputButton motionX, motionY;               // in window-space units, summed per frame
    QYInputButton scrollX, scrollY;               // in notches (a wheel delta of 120), summed per frame
};

// The class "QYMouse" (init QYMouseInit, no finalize); made once on first use.
KZClass* QYMouseClass();
// Configures the four records to accumulate, with the float epsilon as dead zone. NULL gives NULL.
QYMouse* QYMouseInit(void* mouse);

// Each operation holds the mouse's spin flag; a null mouse does nothing and answers 0 or (0, 0).
// A button number outside 0-15 is reported as an index error and changes nothing.
//
// QYMouseResetLocations sets the four locations to (0, 0); QYMouseResetButtons clears the button
// bytes and resets the four records.
void QYMouseReset(QYMouse* mouse, uint32_t mask);
// The previous live location takes the live location, which becomes (x, y).
void QYMouseSetLocation(QYMouse* mouse, float x, float y);
// Summed into the live values until the next snapshot.
void QYMouseAddDelta(QYMouse* mouse, float dx, float dy);
void QYMouseAddScroll(QYMouse* mouse, float sx, float sy);
void QYMouseButtonDown(QYMouse* mouse, int32_t button);
void QYMouseButtonUp(QYMouse* mouse, int32_t button);
// The button's frame or live nibble in bits 0-3.
uint8_t QYMouseGetButtonState(QYMouse* mouse, int32_t button);
uint8_t QYMouseGetLiveButtonState(QYMouse* mouse, int32_t button);
// Bit i set when button i is down in the frame or the live view.
uint16_t QYMouseGetButtons(QYMouse* mouse);
uint16_t QYMouseGetLiveButtons(QYMouse* mouse);
Vector2 QYMouseGetLocation(QYMouse* mouse);
Vector2 QYMouseGetPreviousLocation(QYMouse* mouse);
Vector2 QYMouseGetLiveLocation(QYMouse* mouse);
Vector2 QYMouseGetPreviousLiveLocation(QYMouse* mouse);
// What the last frame summed.
Vector2 QYMouseGetDelta(QYMouse* mouse);
Vector2 QYMouseGetScroll(QYMouse* mouse);
// What has been summed since the last snapshot.
Vector2 QYMouseGetLiveDelta(QYMouse* mouse);
Vector2 QYMouseGetLiveScroll(QYMouse* mouse);
// Frame locations move on, then the button bytes and the four records are snapshotted.
void QYMouseSnapshot(QYMouse* mouse);
