// Game controllers over XInput or GameInput: the controller input a window controller polls once
// per main-loop pass, the wrapper of an attached GameInput device, and the gamepad slot class that
// attaches controllers, shapes their sticks and triggers, raises gamepad events and sends rumble.
#pragma once

#include "platform/QYGamepad.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct QYEvent;
class IGameInput;
class IGameInputDevice;
class IGameInputReading;

// The interfaces a controller input reads.
enum : int32_t {
    QYXBoxInputAPIGameInput = 1,
    QYXBoxInputAPIXInput = 2,
};

// Shaping: sticks and triggers in XInput's raw units; GameInput's are the same fractions of 1.
constexpr float QYXBoxStickFullScale = 32767.0f;
constexpr float QYXBoxLeftStickDeadZone = 7849.0f;
constexpr float QYXBoxRightStickDeadZone = 8689.0f;
constexpr float QYXBoxTriggerFullScale = 255.0f;
constexpr float QYXBoxTriggerThreshold = 30.0f;

struct QYXBoxInput {
    KZObject header;
    int32_t api;           // QYXBoxInputAPIGameInput or QYXBoxInputAPIXInput
    IGameInput* gameInput; // owned; null for XInput or when the factory failed
};

// One attached GameInput controller.
struct QYXBoxInputDevice {
    KZObject header;
    IGameInputDevice* device;       // owned
    IGameInputReading* lastReading; // owned; null when none is held
};

// A gamepad slot: attached (player index not -1) to an XInput user or a GameInput device.
struct QYXBoxGamepad {
    QYGamepad gamepad;
    QYXBoxInputDevice* gameInputDevice; // retained; null without a GameInput controller
    bool xinputAttached;
    uint32_t xinputUser; // 0-3
    uint64_t lastPacket; // the last XInput packet number applied
};

// Where a poll's events go: the callback gets the context and each event, which it must retain to
// keep. Option 0x80 lets button events through, 0x40 stick events.
struct QYGamepadEventTarget {
    void* context;
    void (*callback)(void* context, QYEvent* event);
    uint32_t options;
};

KZClass* QYXBoxInputClass();
KZClass* QYXBoxInputDeviceClass();
// "QYXBoxGamepad", a QYGamepad whose interface overrides slots 0 (disconnect), 1 (reset) and
// 4 (stop rumble), each of which runs the default first and then silences the device.
KZClass* QYXBoxGamepadClass();

// API XInput.
QYXBoxInput* QYXBoxInputInit(void* object);
// For GameInput the factory is asked for its interface; a failure is warning 12111 and leaves an
// input that polls no readings. Any API but 1 and 2 is the fatal report 1006.
QYXBoxInput* QYXBoxInputInitWithAPI(void* object, int32_t api);
void QYXBoxInputFinalize(void* object);
// 0 for null.
int32_t QYXBoxInputGetAPI(QYXBoxInput* input);
// One poll of the first count slots (at most QY_MAX_GAMEPADS are read): attaches controllers whose
// player holds an attach button, applies their state, raises the events, detaches controllers that
// went away and sends rumble. Slots that are not QYXBoxGamepad objects are passed over. The target
// may be null for no events.
void QYXBoxInputPoll(QYXBoxInput* input, QYGamepad* const* slots, int32_t count,
                     const QYGamepadEventTarget* target);

QYXBoxInputDevice* QYXBoxInputDeviceInit(void* object);
// Releases the device and the held reading.
void QYXBoxInputDeviceFinalize(void* object);

QYXBoxGamepad* QYXBoxGamepadInit(void* object);
// Releases the GameInput device wrapper.
void QYXBoxGamepadFinalize(void* object);
// The three overrides.
void QYXBoxGamepadDisconnect(QYGamepad* gamepad);
void QYXBoxGamepadReset(QYGamepad* gamepad);
void QYXBoxGamepadStopRumble(QYGamepad* gamepad, uint32_t mask);

// XInput: reads the user's state into the slot, attaching it first when it is free and an attach
// button is held; a failed state query disconnects the slot. A packet number seen before changes
// nothing.
void QYXBoxGamepadPollXInput(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, uint32_t user,
                             int32_t playerIndex, double time);
// Left motor speed from half of motor 1 and a quarter of motors 0 and 3, right from half of motor 2
// and the same quarters; only while XInput attached.
void QYXBoxGamepadApplyXInputRumble(QYXBoxGamepad* gamepad, double time);

// GameInput: binds a free slot to the reading's device while an attach button is held, holding
// the reading as the last one; false when the slot has a device already or no button is held.
bool QYXBoxGamepadAttachGameInputDevice(QYXBoxGamepad* gamepad, IGameInputReading* reading,
                                        IGameInputDevice* device, int32_t playerIndex);
void QYXBoxGamepadApplyGameInputReading(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target,
                                        IGameInputReading* reading, double time);
// Low frequency from motors 1 and 3, high from motors 0 and 2; only with a GameInput device.
void QYXBoxGamepadApplyGameInputRumble(QYXBoxGamepad* gamepad, double time);

// The updates behind both polls, each raising its event only when the state changed.
// Radial dead zone: the length is rescaled from (dead zone, full scale) to (0, 1).
void QYXBoxGamepadUpdateStick(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t stick,
                              float x, float y, float fullScale, float deadZone, double time);
void QYXBoxGamepadUpdateTrigger(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t button,
                                float value, float fullScale, float threshold, double time);
void QYXBoxGamepadUpdateButton(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t button,
                               bool pressed, double time);
// Left wins over right and up over down.
void QYXBoxGamepadUpdateDirectionPad(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target,
                                     int32_t stick, bool left, bool up, bool right, bool down, double time);
void QYXBoxGamepadPostButtonEvent(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t type,
                                  int32_t button, double time);
void QYXBoxGamepadPostStickEvent(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t stick,
                                 double time);
