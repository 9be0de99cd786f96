// Gamepad operations. Every locked step holds the gamepad's spin flag for its whole body; the
// calls a gamepad makes on itself go through its interface after the flag is released, so that an
// override of a slot may take the flag again. Objects released by an operation are released after
// the flag is given back, since their finalizers may call anything.
#include "platform/QYGamepad.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZNumber.h"
#include "runtime/KZSelector.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZTime.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Storage for the class that QYGamepadClass builds through KZGetLazyClass on its first call.
KZLazyClass gamepadClass;
// Storage for the selector that KZSelector_QYGamepad builds through KZGetLazySelector on its first
// call.
KZLazySelector gamepadSelector;

// What motor k answers to: 0 left high, 1 left low, 2 right high, 3 right low.
constexpr uint32_t motorMasks[QY_GAMEPAD_MOTOR_COUNT] = {0x9, 0x5, 0xA, 0x6};

// A motor whose t lies between this and 0 has not quite started and is read at its start, so a
// rumble asked for a moment ahead of the clock is not cut off; below it the motor stops.
constexpr float startGrace = -0.0625f;

// Thresholds that QYGamepadInit hands to QYInputButtonConfigure: half deflection for each stick
// axis, and one 8-bit step (1/255) for each button.
constexpr float stickThreshold = 0.5f;
constexpr float buttonThreshold = 1.0f / 255.0f;

// Each call a gamepad makes on itself goes through here, so an override a subclass installed in
// its "QYGamepad" interface runs in place of the default in this file.
QYGamepadInterface* interfaceOf(QYGamepad* gamepad) {
    return reinterpret_cast<QYGamepadInterface*>(KZGetInterface(gamepad, KZSelector_QYGamepad()));
}

// A single side or frequency drives both motors of it.
uint32_t widenMask(uint32_t mask) {
    // Only a mask made of one single bit is widened. For example, 0x1 (left) becomes 0xD, which
    // contains motorMasks[0] = 0x9 and motorMasks[1] = 0x5, so both left motors run. Any other
    // mask stays as given: 0x3 (left and right) selects no motor, because every motor mask also
    // needs a frequency bit, while 0xF selects all four.
    switch (mask) {
    case QYGamepadMotorLeft:
        return QYGamepadMotorLeft | QYGamepadMotorLowFrequency | QYGamepadMotorHighFrequency;
    case QYGamepadMotorRight:
        return QYGamepadMotorRight | QYGamepadMotorLowFrequency | QYGamepadMotorHighFrequency;
    case QYGamepadMotorLowFrequency:
        return QYGamepadMotorLowFrequency | QYGamepadMotorLeft | QYGamepadMotorRight;
    case QYGamepadMotorHighFrequency:
        return QYGamepadMotorHighFrequency | QYGamepadMotorLeft | QYGamepadMotorRight;
    default:
        return mask;
    }
}

// A motor is selected only when all bits of its own mask are in the widened mask. For example, 0x6
// (right, low) matches motor 3 alone, because 0x6 & 0x5 is only 0x4.
bool isSelected(uint32_t widenedMask, int32_t motor) {
    return (widenedMask & motorMasks[motor]) == motorMasks[motor];
}

// The envelope the motor held, for the caller to release once the flag is given back.
KZNumber* clearMotor(QYGamepadMotor* motor) {
    // Idles the record and hands its reference back without releasing it, so the caller can give
    // the flag back before the envelope's finalizer runs.
    KZNumber* envelope = motor->envelope;
    motor->start = 0;
    motor->end = 0;
    motor->envelope = nullptr;
    return envelope;
}

// A bad index is reported through KZIndexOutsideError under the operation's name, and callers then
// return their empty answer without touching any record.
bool isIndex(const char* operation, int32_t index, int32_t count) {
    if (index >= 0 && index < count) return true;
    KZIndexOutsideError(operation, index, count);
    return false;
}

bool isButton(const char* operation, int32_t button) {
    return isIndex(operation, button, QY_GAMEPAD_BUTTON_COUNT);
}

bool isStick(const char* operation, int32_t stick) {
    return isIndex(operation, stick, QY_GAMEPAD_STICK_COUNT);
}

// Bit n of the mask stands for button n and is kept only if that button's positive state byte has
// downBit set: 0x01 for the frame view, 0x10 for the live view. Mask bits at or above the button
// count are never examined, and the shift limits this to 32 buttons.
uint32_t downButtons(QYGamepad* gamepad, uint32_t mask, uint8_t downBit) {
    uint32_t down = 0;
    for (int32_t button = 0; button < QY_GAMEPAD_BUTTON_COUNT; ++button) {
        const uint32_t bit = 1u << button;
        if ((mask & bit) != 0 && (gamepad->buttons[button].state.positive & downBit) != 0) down |= bit;
    }
    return down;
}

// The samples of an envelope, each read converted to float whatever the element type, so that a
// number of narrow integers is never read past its storage.
class EnvelopeSamples {
public:
    // columns_ stays 0, so rows() answers 0, for a null envelope, a non-number, absent values, or
    // an element type below Int8 or of size 0. The type is taken from bits 24-30 of the encoding.
    // With the matrix bit set, rows come from bits 12-23 and columns from bits 0-11. Otherwise the
    // number is a vector whose rows come from bits 0-23, with one column, so a vector of 5 floats
    // reads as 5 rows by 1 column.
    explicit EnvelopeSamples(KZNumber* envelope) {
        if (envelope == nullptr || !KZIsKindOfClass(envelope, KZNumberClass())) return;
        values_ = static_cast<const char*>(KZNumberGetValueAndEncoding(envelope, &encoding_));
        if (values_ == nullptr) return;
        type_ = (encoding_ >> 24) & 0x7F;
        if (type_ < KZEncodingTypeInt8 || KZEncodingTypeGetSize(type_) == 0) return;
        if ((encoding_ & KZEncodingMatrixBit) != 0) {
            rows_ = (encoding_ >> 12) & 0xFFF;
            columns_ = encoding_ & 0xFFF;
        } else {
            rows_ = encoding_ & 0xFFFFFF;
            columns_ = 1;
        }
    }

    // 0 for a number without numeric samples.
    uint32_t rows() const { return columns_ == 0 ? 0 : rows_; }
    uint32_t columns() const { return columns_; }

    // Elements are stored row by row: in a 2-column matrix, row 2 column 1 is element 5, offset by
    // five element sizes. Floats are read in place, and other types are converted one element at a
    // time. There is no bounds check, so callers keep row below rows() and column below columns().
    float at(uint32_t row, uint32_t column) const {
        const size_t index = size_t{row} * columns_ + column;
        const char* element = values_ + index * KZEncodingTypeGetSize(type_);
        if (type_ == KZEncodingTypeFloat) return *reinterpret_cast<const float*>(element);
        float value = 0;
        KZNumberConvert(element, KZEncode(type_, 1), &value, KZEncode(KZEncodingTypeFloat, 1));
        return value;
    }

private:
    // All zero until the constructor accepts the envelope; a zero columns_ marks a number with no
    // readable samples.
    KZEncoding encoding_ = 0;
    uint32_t type_ = 0;
    uint32_t rows_ = 0;
    uint32_t columns_ = 0;
    const char* values_ = nullptr;
};

// The new interface gets all seven defaults from this file and is installed on the class, after
// which this function's own reference is released.
void installGamepadInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGamepad());
    auto* slots = reinterpret_cast<QYGamepadInterface*>(interface);
    slots->disconnect = QYGamepadDisconnect;
    slots->reset = QYGamepadReset;
    slots->snapshot = QYGamepadSnapshot;
    slots->startRumble = QYGamepadStartRumble;
    slots->stopRumble = QYGamepadStopRumble;
    slots->pauseRumble = QYGamepadPauseRumble;
    slots->getMotorValue = QYGamepadGetMotorValue;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZSelector* KZSelector_QYGamepad() {
    static const KZSelectorDefinition definition{"QYGamepad", sizeof(QYGamepadInterface), nullptr, -1};
    return KZGetLazySelector(&gamepadSelector, definition);
}

// The init entry is wrapped in a lambda because the class wants a function from void* to void*,
// while QYGamepadInit answers a QYGamepad*.
KZClass* QYGamepadClass() {
    static const KZClassDefinition definition{"QYGamepad",
                                              KZObjectClass,
                                              sizeof(QYGamepad),
                                              0,
                                              [](void* object) -> void* { return QYGamepadInit(object); },
                                              QYGamepadFinalize,
                                              installGamepadInterface};
    return KZGetLazyClass(&gamepadClass, definition);
}

QYGamepad* QYGamepadInit(void* object) {
    auto* gamepad = static_cast<QYGamepad*>(object);
    if (gamepad == nullptr) return nullptr;
    gamepad->playerIndex = -1;
    // Each stick is a pair of records, x then y, and each is configured on its own as one axis.
    for (QYInputButton(&stick)[2] : gamepad->sticks) {
        for (QYInputButton& axis : stick)
            QYInputButtonConfigure(&axis, FLT_EPSILON, stickThreshold, QYInputButtonThreshold);
    }
    for (QYInputButton& button : gamepad->buttons)
        QYInputButtonConfigure(&button, FLT_EPSILON, buttonThreshold, QYInputButtonThreshold);
    return gamepad;
}

// Disconnect is called through slot 0 so that a subclass's override runs during finalization. With
// the defaults, that call already stops every motor and releases the name and device, and the
// releases below handle whatever is left.
void QYGamepadFinalize(void* object) {
    auto* gamepad = static_cast<QYGamepad*>(object);
    if (gamepad == nullptr) return;
    interfaceOf(gamepad)->disconnect(gamepad);
    for (QYGamepadMotor& motor : gamepad->motors)
        KZRelease(clearMotor(&motor));
    gamepad->name = static_cast<KZString*>(KZRelease(gamepad->name));
    gamepad->device = KZRelease(gamepad->device);
}

// Reset runs first and outside the flag, because the default reset takes the flag itself and then
// calls stopRumble. snapshotCount is left as it is, so a caller's counter used with
// QYGamepadHasChanged never ends up ahead of it.
void QYGamepadDisconnect(QYGamepad* gamepad) {
    if (gamepad == nullptr) return;
    interfaceOf(gamepad)->reset(gamepad);
    KZString* name = nullptr;
    void* device = nullptr;
    {
        // The inner scope gives the flag back before the name and device are released below.
        const KZSpinLockGuard guard(&gamepad->lock);
        gamepad->rumblePauseCount = 0;
        gamepad->snapshotTime = 0;
        gamepad->pauseStart = 0;
        gamepad->playerIndex = -1;
        name = gamepad->name;
        device = gamepad->device;
        gamepad->name = nullptr;
        gamepad->device = nullptr;
    }
    KZRelease(name);
    KZRelease(device);
}

// The records are cleared under the flag, and stopRumble is called only after the scope closes,
// since it takes the flag again.
void QYGamepadReset(QYGamepad* gamepad) {
    if (gamepad == nullptr) return;
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        for (QYInputButton(&stick)[2] : gamepad->sticks) {
            for (QYInputButton& axis : stick)
                QYInputButtonReset(&axis);
        }
        for (QYInputButton& button : gamepad->buttons)
            QYInputButtonReset(&button);
    }
    interfaceOf(gamepad)->stopRumble(gamepad, QYGamepadMotorAll);
}

// The clock is read before the flag is taken, so the locked section holds only the record updates.
void QYGamepadSnapshot(QYGamepad* gamepad) {
    if (gamepad == nullptr) return;
    const double now = KZGetElapsedTime();
    const KZSpinLockGuard guard(&gamepad->lock);
    for (QYInputButton(&stick)[2] : gamepad->sticks) {
        for (QYInputButton& axis : stick)
            QYInputButtonSnapshot(&axis);
    }
    for (QYInputButton& button : gamepad->buttons)
        QYInputButtonSnapshot(&button);
    // QYGamepadHasChanged compares callers' counters against this count.
    gamepad->snapshotCount++;
    gamepad->snapshotTime = now;
}

// The test !(duration > 0) also sends a NaN duration to stopRumble. An envelope that is not a
// number is reported by KZ_CHECK_KIND_OF_CLASS and ignored. For example, duration 0.5 at now = 10
// gives each selected motor start 10 and end 10.5, and each motor takes its own retain of the
// envelope.
void QYGamepadStartRumble(QYGamepad* gamepad, uint32_t mask, double duration, KZNumber* envelope) {
    if (gamepad == nullptr) return;
    if (!(duration > 0) || envelope == nullptr) {
        interfaceOf(gamepad)->stopRumble(gamepad, mask);
        return;
    }
    if (!KZ_CHECK_KIND_OF_CLASS(envelope, KZNumberClass())) return;
    const uint32_t widened = widenMask(mask);
    const double now = KZGetElapsedTime();
    KZNumber* replaced[QY_GAMEPAD_MOTOR_COUNT] = {};
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        // The guard gives the flag back on this return, and replaced is still all null, so the
        // paused request neither changes nor releases anything.
        if (gamepad->rumblePauseCount > 0) return;
        for (int32_t index = 0; index < QY_GAMEPAD_MOTOR_COUNT; ++index) {
            if (!isSelected(widened, index)) continue;
            QYGamepadMotor& motor = gamepad->motors[index];
            replaced[index] = motor.envelope;
            motor.start = now;
            motor.end = now + duration;
            motor.envelope = static_cast<KZNumber*>(KZRetain(envelope));
        }
    }
    for (KZNumber* old : replaced)
        KZRelease(old);
}

// Unselected motors keep running, and their entries in stopped stay null.
void QYGamepadStopRumble(QYGamepad* gamepad, uint32_t mask) {
    if (gamepad == nullptr) return;
    const uint32_t widened = widenMask(mask);
    KZNumber* stopped[QY_GAMEPAD_MOTOR_COUNT] = {};
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        for (int32_t index = 0; index < QY_GAMEPAD_MOTOR_COUNT; ++index) {
            if (isSelected(widened, index)) stopped[index] = clearMotor(&gamepad->motors[index]);
        }
    }
    for (KZNumber* old : stopped)
        KZRelease(old);
}

// The count is computed in 64 bits so that previous + delta cannot overflow before it is clamped
// to [0, INT32_MAX]. Worked case: with the count at 0, a delta of +2 gives 2 and notes pauseStart;
// -1 gives 1 and returns with the motors untouched; a further -1 gives 0 and falls through, so
// every running motor shifts by now - pauseStart. A -3 applied at count 0 stays at 0 and shifts
// nothing.
void QYGamepadPauseRumble(QYGamepad* gamepad, int32_t delta) {
    if (gamepad == nullptr) return;
    const double now = KZGetElapsedTime();
    const KZSpinLockGuard guard(&gamepad->lock);
    const int32_t previous = gamepad->rumblePauseCount;
    if (delta != 0) {
        const int64_t count = std::max<int64_t>(int64_t{previous} + delta, 0);
        gamepad->rumblePauseCount = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
        if (gamepad->rumblePauseCount > 0) {
            if (previous == 0) gamepad->pauseStart = now;
            return;
        }
    } else {
        gamepad->rumblePauseCount = 0;
    }
    // Motors shift only when a pause was really in force, which also covers a delta of 0 arriving
    // with no pause.
    if (previous <= 0) return;
    const double paused = now - gamepad->pauseStart;
    for (QYGamepadMotor& motor : gamepad->motors) {
        // Idle motors are skipped; clearMotor has set their start and end to 0.
        if (motor.envelope == nullptr) continue;
        motor.start += paused;
        motor.end += paused;
    }
}

// t is the fraction of the way from start to end. For example, with start 10 and end 12, time 11
// gives t = 0.5. Time 9.9 gives t = -0.05, which is read as 0. Time 9.8 gives t = -0.1, and time
// 12 gives t = 1, and both make the evaluation fail and clear the motor. The released envelope and
// the second output are handled only after the flag is given back.
float QYGamepadGetMotorValue(QYGamepad* gamepad, int32_t motor, double time, float* second) {
    if (gamepad == nullptr || !isIndex(__func__, motor, QY_GAMEPAD_MOTOR_COUNT)) return 0;
    float strength = 0;
    float channel = 0.5f;
    KZNumber* finished = nullptr;
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        QYGamepadMotor& record = gamepad->motors[motor];
        if (gamepad->rumblePauseCount <= 0 && record.envelope != nullptr) {
            float t = static_cast<float>((time - record.start) / (record.end - record.start));
            if (t > startGrace && t < 0) t = 0;
            // Any failed evaluation clears the motor, not only one past the end, so an envelope
            // with no readable samples stops the motor instead of failing on every call.
            if (!QYGamepadEvaluateEnvelope(record.envelope, t, &strength, &channel)) {
                finished = clearMotor(&record);
                strength = 0;
                channel = 0.5f;
            }
        }
    }
    KZRelease(finished);
    if (second != nullptr) *second = channel;
    return strength;
}

// Records are stored inline in the gamepad, so the pointer stays valid for as long as the gamepad
// lives.
QYInputButton* QYGamepadGetButton(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return nullptr;
    return &gamepad->buttons[button];
}

// The array decays to its x record, and the y record is the next element.
QYInputButton* QYGamepadGetStick(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return nullptr;
    return gamepad->sticks[stick];
}

// Any nonzero pressed is passed as direction 1, and zero as direction 0.
void QYGamepadSetButton(QYGamepad* gamepad, int32_t button, uint8_t pressed) {
    if (gamepad == nullptr || !isButton(__func__, button)) return;
    const KZSpinLockGuard guard(&gamepad->lock);
    QYInputButtonSetDirection(&gamepad->buttons[button], pressed != 0 ? 1 : 0);
}

// The word is read under the same hold of the flag as the write, so it reflects this value and not
// a later writer's.
uint16_t QYGamepadSetButtonValue(QYGamepad* gamepad, int32_t button, float value) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    QYInputButtonSetValue(&gamepad->buttons[button], value);
    return QYAxisStateGetLiveWord(&gamepad->buttons[button].state);
}

// Both axes are written under one hold of the flag, so a locked reader never sees x from one call
// paired with y from another.
void QYGamepadSetStickValue(QYGamepad* gamepad, int32_t stick, float x, float y) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return;
    const KZSpinLockGuard guard(&gamepad->lock);
    QYInputButtonSetValue(&gamepad->sticks[stick][0], x);
    QYInputButtonSetValue(&gamepad->sticks[stick][1], y);
}

void QYGamepadSetStickDirection(QYGamepad* gamepad, int32_t stick, int32_t x, int32_t y) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return;
    const KZSpinLockGuard guard(&gamepad->lock);
    QYInputButtonSetDirection(&gamepad->sticks[stick][0], x);
    QYInputButtonSetDirection(&gamepad->sticks[stick][1], y);
}

uint16_t QYGamepadGetButtonState(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return QYAxisStateGetWord(&gamepad->buttons[button].state);
}

uint16_t QYGamepadGetLiveButtonState(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return QYAxisStateGetLiveWord(&gamepad->buttons[button].state);
}

// 0x01 selects the frame view's down bit; QYGamepadGetLiveButtons passes 0x10 for the live view.
uint32_t QYGamepadGetButtons(QYGamepad* gamepad, uint32_t mask) {
    if (gamepad == nullptr) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return downButtons(gamepad, mask, 0x01);
}

uint32_t QYGamepadGetLiveButtons(QYGamepad* gamepad, uint32_t mask) {
    if (gamepad == nullptr) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return downButtons(gamepad, mask, 0x10);
}

// frameValue and previousFrameValue are the frame view; value and previousValue, read by the live
// getters below, are the live view.
float QYGamepadGetButtonValue(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return gamepad->buttons[button].frameValue;
}

float QYGamepadGetPreviousButtonValue(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return gamepad->buttons[button].previousFrameValue;
}

float QYGamepadGetLiveButtonValue(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return gamepad->buttons[button].value;
}

float QYGamepadGetPreviousLiveButtonValue(QYGamepad* gamepad, int32_t button) {
    if (gamepad == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return gamepad->buttons[button].previousValue;
}

// x comes from record 0 and y from record 1, both read under one hold of the flag so they belong
// together.
Vector2 QYGamepadGetStickValue(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return Vector2{0, 0};
    const KZSpinLockGuard guard(&gamepad->lock);
    return Vector2{gamepad->sticks[stick][0].frameValue, gamepad->sticks[stick][1].frameValue};
}

Vector2 QYGamepadGetPreviousStickValue(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return Vector2{0, 0};
    const KZSpinLockGuard guard(&gamepad->lock);
    return Vector2{gamepad->sticks[stick][0].previousFrameValue,
                   gamepad->sticks[stick][1].previousFrameValue};
}

Vector2 QYGamepadGetLiveStickValue(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return Vector2{0, 0};
    const KZSpinLockGuard guard(&gamepad->lock);
    return Vector2{gamepad->sticks[stick][0].value, gamepad->sticks[stick][1].value};
}

Vector2 QYGamepadGetPreviousLiveStickValue(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return Vector2{0, 0};
    const KZSpinLockGuard guard(&gamepad->lock);
    return Vector2{gamepad->sticks[stick][0].previousValue, gamepad->sticks[stick][1].previousValue};
}

// Each word is 16 bits wide, so shifting y's word up by 16 keeps it clear of x's word.
uint32_t QYGamepadGetStickState(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return QYAxisStateGetWord(&gamepad->sticks[stick][0].state) |
           uint32_t{QYAxisStateGetWord(&gamepad->sticks[stick][1].state)} << 16;
}

uint32_t QYGamepadGetLiveStickState(QYGamepad* gamepad, int32_t stick) {
    if (gamepad == nullptr || !isStick(__func__, stick)) return 0;
    const KZSpinLockGuard guard(&gamepad->lock);
    return QYAxisStateGetLiveWord(&gamepad->sticks[stick][0].state) |
           uint32_t{QYAxisStateGetLiveWord(&gamepad->sticks[stick][1].state)} << 16;
}

// The new name is retained before the flag is taken and the old one released after it is given
// back. Retaining before releasing also means that setting the same name again never lets its
// count reach zero in between.
void QYGamepadSetName(QYGamepad* gamepad, KZString* name) {
    if (gamepad == nullptr) return;
    KZRetain(name);
    KZString* old = nullptr;
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        old = gamepad->name;
        gamepad->name = name;
    }
    KZRelease(old);
}

// The retain happens under the flag so a concurrent QYGamepadSetName cannot release the name
// between the read and the retain; the autorelease waits until the flag is given back.
KZString* QYGamepadGetName(QYGamepad* gamepad) {
    if (gamepad == nullptr) return nullptr;
    KZString* name = nullptr;
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        name = static_cast<KZString*>(KZRetain(gamepad->name));
    }
    return static_cast<KZString*>(KZAutorelease(name));
}

// The same retain-then-swap-then-release order as QYGamepadSetName, applied to the device object.
void QYGamepadSetDevice(QYGamepad* gamepad, void* device) {
    if (gamepad == nullptr) return;
    KZRetain(device);
    void* old = nullptr;
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        old = gamepad->device;
        gamepad->device = device;
    }
    KZRelease(old);
}

void* QYGamepadGetDevice(QYGamepad* gamepad) {
    if (gamepad == nullptr) return nullptr;
    void* device = nullptr;
    {
        const KZSpinLockGuard guard(&gamepad->lock);
        device = KZRetain(gamepad->device);
    }
    return KZAutorelease(device);
}

// The index is stored without a range check; -1 marks no attached controller.
void QYGamepadSetPlayerIndex(QYGamepad* gamepad, int32_t index) {
    if (gamepad == nullptr) return;
    const KZSpinLockGuard guard(&gamepad->lock);
    gamepad->playerIndex = index;
}

int32_t QYGamepadGetPlayerIndex(QYGamepad* gamepad) {
    if (gamepad == nullptr) return -1;
    const KZSpinLockGuard guard(&gamepad->lock);
    return gamepad->playerIndex;
}

// For example, a counter of 3 with snapshotCount 5 becomes 5 and answers true, and the next call
// answers false until another snapshot is taken. A fresh counter of 0 answers true once any
// snapshot exists.
bool QYGamepadHasChanged(QYGamepad* gamepad, uint64_t* counter) {
    if (gamepad == nullptr || counter == nullptr) return false;
    const KZSpinLockGuard guard(&gamepad->lock);
    const uint64_t seen = *counter;
    *counter = gamepad->snapshotCount;
    return seen < gamepad->snapshotCount;
}

// The !(t >= 0 && t < 1) form also rejects a NaN t. Worked case: with 5 rows and t = 0.6, position
// is 2.4, so index is 2 and weight is 0.4, and the strength is s2 + (s3 - s2) × 0.4. The check on
// index guards against float rounding pushing position up to rows - 1 when t is just below 1.
bool QYGamepadEvaluateEnvelope(KZNumber* envelope, float t, float* value, float* second) {
    if (envelope == nullptr || !(t >= 0 && t < 1)) return false;
    const EnvelopeSamples samples(envelope);
    const uint32_t rows = samples.rows();
    if (rows == 0) return false;
    // Only columns 0 and 1 are ever read; a matrix with three or more columns has its extra
    // columns ignored.
    const bool hasSecond = samples.columns() >= 2;
    float strength = 0;
    float channel = 0.5f;
    // A single row gives the same strength, and second channel if present, for every t in [0, 1).
    if (rows == 1) {
        strength = samples.at(0, 0);
        if (hasSecond) channel = samples.at(0, 1);
    } else {
        const float position = static_cast<float>(rows - 1) * t;
        const float floored = std::floor(position);
        const auto index = static_cast<uint32_t>(floored);
        if (index >= rows - 1) return false;
        const float weight = position - floored;
        const float first = samples.at(index, 0);
        strength = first + (samples.at(index + 1, 0) - first) * weight;
        if (hasSecond) {
            const float firstChannel = samples.at(index, 1);
            channel = firstChannel + (samples.at(index + 1, 1) - firstChannel) * weight;
        }
    }
    if (value != nullptr) *value = strength;
    if (second != nullptr) *second = channel;
    return true;
}
