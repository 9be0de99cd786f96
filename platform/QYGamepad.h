// Gamepads: the base of the controller-specific gamepads, with the state records of every stick
// axis and button (live and frame views, as for the keyboard) and a rumble model of four motors,
// each driven by a time envelope. Its seven virtual operations form the interface "QYGamepad".
#pragma once

#include "platform/QYInputButton.h"
#include "platform/QYKeys.h"
#include "platform/QYVector.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct KZNumber;
struct KZSelector;
struct KZString;

// The gamepads each window controller owns.
constexpr int32_t QY_MAX_GAMEPADS = 8;
constexpr int32_t QY_GAMEPAD_MOTOR_COUNT = 4;

// Rumble motor masks: bit 0 left, bit 1 right, bit 2 low frequency, bit 3 high frequency. Each of
// the four single bits alone is widened to both motors of its side or frequency first.
enum : uint32_t {
    QYGamepadMotorLeft = 0x1,
    QYGamepadMotorRight = 0x2,
    QYGamepadMotorLowFrequency = 0x4,
    QYGamepadMotorHighFrequency = 0x8,
    QYGamepadMotorAll = 0xF,
};

// Idle while the envelope is NULL; otherwise the envelope spreads over start to end.
struct QYGamepadMotor {
    double start; // KZGetElapsedTime seconds
    double end;
    KZNumber* envelope; // retained
};

struct QYGamepad {
    KZObject header;
    uint32_t lock;                                   // spin flag around every locked operation
    int32_t playerIndex;                             // -1 while no controller is attached
    int32_t rumblePauseCount;                        // rumble is paused while above 0; never below 0
    uint64_t snapshotCount;                          // snapshots taken so far
    double snapshotTime;                             // KZGetElapsedTime seconds at the last snapshot
    double pauseStart;                               // seconds when the pause count last rose from 0
    KZString* name;                                  // retained
    void* device;                                    // retained: the object standing for the physical device
    QYInputButton sticks[QY_GAMEPAD_STICK_COUNT][2]; // x, then y
    QYInputButton buttons[QY_GAMEPAD_BUTTON_COUNT];
    QYGamepadMotor motors[QY_GAMEPAD_MOTOR_COUNT];
};

// The interface "QYGamepad", in slot order; controller-specific gamepads override slots and call
// the defaults from their overrides.
struct QYGamepadInterface {
    KZInterface base;
    void (*disconnect)(QYGamepad* gamepad);
    void (*reset)(QYGamepad* gamepad);
    void (*snapshot)(QYGamepad* gamepad);
    void (*startRumble)(QYGamepad* gamepad, uint32_t mask, double duration, KZNumber* envelope);
    void (*stopRumble)(QYGamepad* gamepad, uint32_t mask);
    void (*pauseRumble)(QYGamepad* gamepad, int32_t delta);
    float (*getMotorValue)(QYGamepad* gamepad, int32_t motor, double time, float* second);
};

KZSelector* KZSelector_QYGamepad();
// The class "QYGamepad" (init QYGamepadInit, finalize QYGamepadFinalize) with the seven defaults
// below installed; made once on first use.
KZClass* QYGamepadClass();
// Player index -1; stick axes with threshold 0.5 and buttons with threshold 1/255, both with the
// float epsilon as dead zone, driving their direction pairs. NULL gives NULL.
QYGamepad* QYGamepadInit(void* gamepad);
// Calls slot 0 on the dying gamepad, then releases the envelopes, the name and the device.
void QYGamepadFinalize(void* gamepad);

// The default operations. A null gamepad does nothing and answers 0. Calls a gamepad makes on
// itself go through its interface with its spin flag released, so an override may lock again.
//
// Slot 1 (reset, which calls slot 4 with every motor), then clears the attachment: pause, snapshot
// time, name, device and player index. The snapshot count stays.
void QYGamepadDisconnect(QYGamepad* gamepad);
// Every stick axis and button record back to idle, then slot 4 with every motor.
void QYGamepadReset(QYGamepad* gamepad);
// Snapshots every stick axis and button, counts the snapshot and notes its time.
void QYGamepadSnapshot(QYGamepad* gamepad);
// Starts the selected motors at now for the duration. A duration not above 0 or a NULL envelope
// calls slot 4 with the mask instead; while rumble is paused the request is dropped.
void QYGamepadStartRumble(QYGamepad* gamepad, uint32_t mask, double duration, KZNumber* envelope);
void QYGamepadStopRumble(QYGamepad* gamepad, uint32_t mask);
// A delta adds to the pause count (never below 0), 0 ends every pause. When the count falls back
// to 0 the running motors move on by the paused time, so each resumes where it stopped.
void QYGamepadPauseRumble(QYGamepad* gamepad, int32_t delta);
// The motor's strength at time; 0, with 0.5 as second channel, while paused or idle. A time up to
// a sixteenth of the duration before the start counts as the start; one past the end stops the
// motor. second may be NULL.
float QYGamepadGetMotorValue(QYGamepad* gamepad, int32_t motor, double time, float* second);

// No lock: the button's record, or the stick's pair of records (x then y); NULL for a null gamepad
// or a number out of range. Owners change dead zones and thresholds through them.
QYInputButton* QYGamepadGetButton(QYGamepad* gamepad, int32_t button);
QYInputButton* QYGamepadGetStick(QYGamepad* gamepad, int32_t stick);

// The operations below hold the spin flag. Button numbers outside 0-18, stick numbers outside 0-4
// and motor numbers outside 0-3 are reported as index errors and change nothing.
void QYGamepadSetButton(QYGamepad* gamepad, int32_t button, uint8_t pressed);
// Answers the button's live state word.
uint16_t QYGamepadSetButtonValue(QYGamepad* gamepad, int32_t button, float value);
void QYGamepadSetStickValue(QYGamepad* gamepad, int32_t stick, float x, float y);
void QYGamepadSetStickDirection(QYGamepad* gamepad, int32_t stick, int32_t x, int32_t y);
// The button record's frame or live state word (QYAxisStateGetWord).
uint16_t QYGamepadGetButtonState(QYGamepad* gamepad, int32_t button);
uint16_t QYGamepadGetLiveButtonState(QYGamepad* gamepad, int32_t button);
// The subset of the mask (bit n for button n) whose buttons are down in the frame or live view.
uint32_t QYGamepadGetButtons(QYGamepad* gamepad, uint32_t mask);
uint32_t QYGamepadGetLiveButtons(QYGamepad* gamepad, uint32_t mask);
float QYGamepadGetButtonValue(QYGamepad* gamepad, int32_t button);
float QYGamepadGetPreviousButtonValue(QYGamepad* gamepad, int32_t button);
float QYGamepadGetLiveButtonValue(QYGamepad* gamepad, int32_t button);
float QYGamepadGetPreviousLiveButtonValue(QYGamepad* gamepad, int32_t button);
Vector2 QYGamepadGetStickValue(QYGamepad* gamepad, int32_t stick);
Vector2 QYGamepadGetPreviousStickValue(QYGamepad* gamepad, int32_t stick);
Vector2 QYGamepadGetLiveStickValue(QYGamepad* gamepad, int32_t stick);
Vector2 QYGamepadGetPreviousLiveStickValue(QYGamepad* gamepad, int32_t stick);
// The x record's state word in the low 16 bits, the y record's in the high 16: bits 0-3 right,
// 8-11 left, 16-19 up, 24-27 down.
uint32_t QYGamepadGetStickState(QYGamepad* gamepad, int32_t stick);
uint32_t QYGamepadGetLiveStickState(QYGamepad* gamepad, int32_t stick);
// The setters retain the new object and release the old one; the getters answer it retained and
// autoreleased.
void QYGamepadSetName(QYGamepad* gamepad, KZString* name);
KZString* QYGamepadGetName(QYGamepad* gamepad);
void QYGamepadSetDevice(QYGamepad* gamepad, void* device);
void* QYGamepadGetDevice(QYGamepad* gamepad);
void QYGamepadSetPlayerIndex(QYGamepad* gamepad, int32_t index);
// -1 for a null gamepad.
int32_t QYGamepadGetPlayerIndex(QYGamepad* gamepad);
// Stores the snapshot count in the caller's counter and answers whether the old counter was
// smaller.
bool QYGamepadHasChanged(QYGamepad* gamepad, uint64_t* counter);

// No lock. The envelope's strength at t in [0, 1): a vector's samples, or a matrix's rows (column 0
// the strength, column 1 when present the second channel, else 0.5), spread evenly and
// interpolated linearly; one sample is constant. Samples of any numeric type are read converted
// to float. False, writing nothing, for a NULL envelope, a t outside [0, 1) or NaN, no samples, or
// a non-numeric element type. second may be NULL.
bool QYGamepadEvaluateEnvelope(KZNumber* envelope, float t, float* value, float* second);
