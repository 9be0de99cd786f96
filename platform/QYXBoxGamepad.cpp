// The gamepad slot class of the controller input: attaching a controller, shaping its sticks and
// triggers into the slot's records, the events each change raises, the rumble each interface is
// sent, and the three slot overrides that silence a device when its slot is reset or stopped.
#include "platform/QYXBoxInput.h"

#include "platform/QYEvent.h"
#include "platform/QYKeys.h"
#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZTime.h"
#include "sys/gameinput/GameInput.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/xinput/XInput.h"

#include <algorithm>
#include <cmath>

namespace {

// Storage for the lazily built QYXBoxGamepad class, filled on the first call to QYXBoxGamepadClass
// through KZGetLazyClass.
KZLazyClass gamepadClass;

// Tolerance under which a shaped stick or trigger value counts as unchanged, so UpdateStick and
// UpdateTrigger set nothing and post no event for smaller differences.
constexpr float nearZero = 1.1920929e-7f;

// The buttons that let a free slot take a controller: D-pad, Start or Menu, Back or View, A, B, X, Y.
constexpr WORD xinputAttachButtons = XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_DOWN |
                                     XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_RIGHT |
                                     XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_A |
                                     XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_X | XINPUT_GAMEPAD_Y;
// The GameInput counterpart of xinputAttachButtons, tested against a reading's button mask in
// QYXBoxGamepadAttachGameInputDevice.
constexpr uint32_t gameInputAttachButtons = 0x3FF;

// Full scales, dead zones and thresholds in the units of one interface.
struct Shaping {
    // The stick length that reads as 1; longer raw lengths are clamped to it before scaling.
    float stickFullScale;
    // The radius, in raw units, at or below which a stick reads as zero; the right stick uses
    // rightDeadZone instead.
    float leftDeadZone;
    float rightDeadZone;
    // A trigger at or below triggerThreshold reads 0, and one at triggerFullScale or above reads
    // 1.
    float triggerFullScale;
    float triggerThreshold;
};

constexpr Shaping xinputShaping{QYXBoxStickFullScale, QYXBoxLeftStickDeadZone, QYXBoxRightStickDeadZone,
                                QYXBoxTriggerFullScale, QYXBoxTriggerThreshold};
// The same role as xinputShaping, for GameInput's axes and triggers, which range up to 1.
constexpr Shaping gameInputShaping{1.0f, 0.23953979f, 0.26517534f, 1.0f, 0.11764706f};

// The digital buttons in the order they are updated.
constexpr int32_t buttonOrder[] = {ButtonA,
                                   ButtonB,
                                   ButtonX,
                                   ButtonY,
                                   ButtonStart,
                                   ButtonSelect,
                                   ButtonLeftStick,
                                   ButtonRightStick,
                                   ButtonLeftShoulder,
                                   ButtonRightShoulder};
// buttonOrder sets the length of both buttonBits tables and of ControllerState::buttons; adding a
// button means adding its bit at the same index in both tables, since a short table still compiles
// and leaves the extra entry at 0, so that button never reads pressed.
constexpr size_t buttonCount = sizeof buttonOrder / sizeof buttonOrder[0];

// Either interface's state in gamepad terms, raw in its own units.
struct ControllerState {
    // Raw axes in the interface's own units; the dead zone and scaling are applied later in
    // QYXBoxGamepadUpdateStick.
    float leftX, leftY, rightX, rightY;
    bool dpadLeft, dpadUp, dpadRight, dpadDown;
    // Raw trigger values; the threshold and scaling are applied in QYXBoxGamepadUpdateTrigger.
    float leftTrigger, rightTrigger;
    bool buttons[buttonCount]; // in buttonOrder
};

// Copies the axes and triggers unshaped into floats and turns each button bit into a bool at its
// buttonOrder index.
ControllerState fromXInput(const XINPUT_GAMEPAD& pad) {
    // Entry i is the bit for buttonOrder[i]: Start feeds ButtonStart and Back feeds ButtonSelect.
    constexpr WORD buttonBits[buttonCount] = {XINPUT_GAMEPAD_A,
                                              XINPUT_GAMEPAD_B,
                                              XINPUT_GAMEPAD_X,
                                              XINPUT_GAMEPAD_Y,
                                              XINPUT_GAMEPAD_START,
                                              XINPUT_GAMEPAD_BACK,
                                              XINPUT_GAMEPAD_LEFT_THUMB,
                                              XINPUT_GAMEPAD_RIGHT_THUMB,
                                              XINPUT_GAMEPAD_LEFT_SHOULDER,
                                              XINPUT_GAMEPAD_RIGHT_SHOULDER};
    // Value-initialised, so every field starts at zero or false before it is filled.
    ControllerState state{};
    state.leftX = pad.sThumbLX;
    state.leftY = pad.sThumbLY;
    state.rightX = pad.sThumbRX;
    state.rightY = pad.sThumbRY;
    state.dpadLeft = (pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) != 0;
    state.dpadUp = (pad.wButtons & XINPUT_GAMEPAD_DPAD_UP) != 0;
    state.dpadRight = (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    state.dpadDown = (pad.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    state.leftTrigger = pad.bLeftTrigger;
    state.rightTrigger = pad.bRightTrigger;
    for (size_t i = 0; i < buttonCount; ++i)
        state.buttons[i] = (pad.wButtons & buttonBits[i]) != 0;
    return state;
}

// Same mapping as fromXInput for a GameInput reading: Menu feeds ButtonStart and View feeds
// ButtonSelect.
ControllerState fromGameInput(const GameInputGamepadState& pad) {
    constexpr uint32_t buttonBits[buttonCount] = {GameInputGamepadA,
                                                  GameInputGamepadB,
                                                  GameInputGamepadX,
                                                  GameInputGamepadY,
                                                  GameInputGamepadMenu,
                                                  GameInputGamepadView,
                                                  GameInputGamepadLeftThumbstick,
                                                  GameInputGamepadRightThumbstick,
                                                  GameInputGamepadLeftShoulder,
                                                  GameInputGamepadRightShoulder};
    ControllerState state{};
    state.leftX = pad.leftThumbstickX;
    state.leftY = pad.leftThumbstickY;
    state.rightX = pad.rightThumbstickX;
    state.rightY = pad.rightThumbstickY;
    state.dpadLeft = (pad.buttons & GameInputGamepadDPadLeft) != 0;
    state.dpadUp = (pad.buttons & GameInputGamepadDPadUp) != 0;
    state.dpadRight = (pad.buttons & GameInputGamepadDPadRight) != 0;
    state.dpadDown = (pad.buttons & GameInputGamepadDPadDown) != 0;
    state.leftTrigger = pad.leftTrigger;
    state.rightTrigger = pad.rightTrigger;
    for (size_t i = 0; i < buttonCount; ++i)
        state.buttons[i] = (pad.buttons & buttonBits[i]) != 0;
    return state;
}

// Sticks, D-pad, triggers, then the buttons: the order in which listeners hear the changes.
void applyState(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, const ControllerState& state,
                const Shaping& shaping, double time) {
    // The two sticks share one full scale, but each has its own dead zone.
    QYXBoxGamepadUpdateStick(gamepad, target, LeftStick, state.leftX, state.leftY, shaping.stickFullScale,
                             shaping.leftDeadZone, time);
    QYXBoxGamepadUpdateStick(gamepad, target, RightStick, state.rightX, state.rightY, shaping.stickFullScale,
                             shaping.rightDeadZone, time);
    // The D-pad is updated as the DirectionPad stick, so its changes raise stick events rather
    // than button events.
    QYXBoxGamepadUpdateDirectionPad(gamepad, target, DirectionPad, state.dpadLeft, state.dpadUp,
                                    state.dpadRight, state.dpadDown, time);
    // Triggers become the ButtonLeftTrigger and ButtonRightTrigger analog buttons and raise button
    // events.
    QYXBoxGamepadUpdateTrigger(gamepad, target, ButtonLeftTrigger, state.leftTrigger,
                               shaping.triggerFullScale, shaping.triggerThreshold, time);
    QYXBoxGamepadUpdateTrigger(gamepad, target, ButtonRightTrigger, state.rightTrigger,
                               shaping.triggerFullScale, shaping.triggerThreshold, time);
    // Each digital button posts an event only when its pressed state differs from the slot's
    // record.
    for (size_t i = 0; i < buttonCount; ++i)
        QYXBoxGamepadUpdateButton(gamepad, target, buttonOrder[i], state.buttons[i], time);
}

// Calls made through the returned interface reach the slots the object's class installed; for a
// QYXBoxGamepad these are the overrides set up in installGamepadInterface.
QYGamepadInterface* interfaceOf(QYGamepad* gamepad) {
    return reinterpret_cast<QYGamepadInterface*>(KZGetInterface(gamepad, KZSelector_QYGamepad()));
}

// The four motors' strengths now, through slot 6 so that a subclass's motor model is heard.
void motorValues(QYXBoxGamepad* gamepad, double time, float motors[QY_GAMEPAD_MOTOR_COUNT]) {
    QYGamepadInterface* slots = interfaceOf(&gamepad->gamepad);
    for (int32_t motor = 0; motor < QY_GAMEPAD_MOTOR_COUNT; ++motor)
        motors[motor] = slots->getMotorValue(&gamepad->gamepad, motor, time, nullptr);
}

// An envelope may hold any number: a strength below 0 or not a number is silence, so the speed
// never wraps round in its 16 bits.
WORD motorSpeed(float strength) {
    // Scales a strength of 0..1 to a 16-bit speed: 0.5 gives floor(32767.5) = 32767, and 1.2 gives
    // 78642, which the clamp below caps at 65535.
    const double speed = std::floor(static_cast<double>(strength) * 65535.0);
    // Written as a negated comparison because NaN > 0 is false, so NaN lands here together with 0
    // and negatives.
    if (!(speed > 0.0)) return 0;
    return speed >= 65535.0 ? WORD{65535} : static_cast<WORD>(speed);
}

// The two speeds fill wLeftMotorSpeed and wRightMotorSpeed, in XINPUT_VIBRATION's member order.
void sendXInputVibration(uint32_t user, WORD left, WORD right) {
    XINPUT_VIBRATION vibration{left, right};
    XInputSetState(user, &vibration);
}

// Sends nothing when there is no wrapper or the wrapper holds no device.
void sendGameInputRumble(QYXBoxInputDevice* wrapper, const GameInputRumbleParams& params) {
    if (wrapper != nullptr && wrapper->device != nullptr) wrapper->device->SetRumbleState(&params);
}

// The slot's name, set and released again: the gamepad keeps its own reference.
void setName(QYXBoxGamepad* gamepad, KZString* name) {
    QYGamepadSetName(&gamepad->gamepad, name);
    // The caller passes a freshly initialised string, and this release gives up the caller's
    // reference to it.
    KZRelease(name);
}

// A live direction as the record pair reads it: positive wins when both are down.
int32_t liveDirection(uint32_t word) {
    // The half-word keeps the positive direction's state in its low byte and the negative
    // direction's in the byte above.
    if ((word & QYButtonStateDown) != 0) return 1;
    if ((word & (QYButtonStateDown << 8)) != 0) return -1;
    return 0;
}

// Sets only the disconnect, reset and stopRumble slots, then drops the local reference from
// KZNewInterface once the interface is installed on the class.
void installGamepadInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGamepad());
    auto* slots = reinterpret_cast<QYGamepadInterface*>(interface);
    slots->disconnect = QYXBoxGamepadDisconnect;
    slots->reset = QYXBoxGamepadReset;
    slots->stopRumble = QYXBoxGamepadStopRumble;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZClass* QYXBoxGamepadClass() {
    // QYGamepadClass is the superclass, and the instance size of QYXBoxGamepad places the binding
    // fields after the QYGamepad base; the lambda adapts the typed init to the void* signature,
    // and installGamepadInterface is passed as the last entry.
    static const KZClassDefinition definition{"QYXBoxGamepad",
                                              QYGamepadClass,
                                              sizeof(QYXBoxGamepad),
                                              0,
                                              [](void* object) -> void* { return QYXBoxGamepadInit(object); },
                                              QYXBoxGamepadFinalize,
                                              installGamepadInterface};
    return KZGetLazyClass(&gamepadClass, definition);
}

QYXBoxGamepad* QYXBoxGamepadInit(void* object) {
    // Runs only the QYGamepad init; the binding fields keep whatever the allocation gave them.
    return static_cast<QYXBoxGamepad*>(KZSuperInit(object, QYGamepadClass()));
}

void QYXBoxGamepadFinalize(void* object) {
    auto* gamepad = static_cast<QYXBoxGamepad*>(object);
    // Releases the wrapper, whose finalizer releases the GameInput device and any reading it
    // holds, and stores KZRelease's result back in the field.
    gamepad->gameInputDevice = static_cast<QYXBoxInputDevice*>(KZRelease(gamepad->gameInputDevice));
}

void QYXBoxGamepadDisconnect(QYGamepad* gamepad) {
    if (gamepad == nullptr) return;
    // The default disconnect runs first, and the binding fields are cleared after it; unlike
    // Reset, nothing is sent to the device here.
    QYGamepadDisconnect(gamepad);
    auto* xbox = reinterpret_cast<QYXBoxGamepad*>(gamepad);
    xbox->gameInputDevice = static_cast<QYXBoxInputDevice*>(KZRelease(xbox->gameInputDevice));
    // With xinputAttached false, xinputSlotFor treats this slot as free again; xinputUser goes
    // back to 0.
    xbox->xinputUser = 0;
    xbox->lastPacket = 0;
    xbox->xinputAttached = false;
}

void QYXBoxGamepadReset(QYGamepad* gamepad) {
    if (gamepad == nullptr) return;
    QYGamepadReset(gamepad);
    auto* xbox = reinterpret_cast<QYXBoxGamepad*>(gamepad);
    // A value-initialised GameInputRumbleParams has every motor at 0, so the device falls silent.
    if (xbox->gameInputDevice != nullptr) sendGameInputRumble(xbox->gameInputDevice, GameInputRumbleParams{});
    // The check matters because an unbound slot keeps xinputUser at 0, so sending without it would
    // silence whichever controller is user 0.
    if (xbox->xinputAttached) sendXInputVibration(xbox->xinputUser, 0, 0);
}

// The device falls silent at once instead of at the next poll.
void QYXBoxGamepadStopRumble(QYGamepad* gamepad, uint32_t mask) {
    if (gamepad == nullptr) return;
    QYGamepadStopRumble(gamepad, mask);
    auto* xbox = reinterpret_cast<QYXBoxGamepad*>(gamepad);
    // Motor values depend on time, so the current elapsed time is read once and used for both
    // interfaces.
    const double time = KZGetElapsedTime();
    // Each of the two calls returns early unless its own interface is bound, so only the attached
    // device is sent a message.
    QYXBoxGamepadApplyGameInputRumble(xbox, time);
    QYXBoxGamepadApplyXInputRumble(xbox, time);
}

void QYXBoxGamepadPollXInput(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, uint32_t user,
                             int32_t playerIndex, double time) {
    if (gamepad == nullptr) return;
    XINPUT_STATE state{};
    // Goes through the interface so the override also clears the binding; for a user with no
    // controller this runs on the free slot xinputSlotFor offered, on every poll.
    if (XInputGetState(user, &state) != ERROR_SUCCESS) {
        interfaceOf(&gamepad->gamepad)->disconnect(&gamepad->gamepad);
        return;
    }
    // A player index of -1 marks a free slot; it attaches only when the current state holds an
    // attach button and the capabilities report a standard gamepad.
    if (QYGamepadGetPlayerIndex(&gamepad->gamepad) == -1) {
        if ((state.Gamepad.wButtons & xinputAttachButtons) == 0) return;
        XINPUT_CAPABILITIES capabilities{};
        if (XInputGetCapabilities(user, XINPUT_FLAG_GAMEPAD, &capabilities) != ERROR_SUCCESS) return;
        if (capabilities.Type != XINPUT_DEVTYPE_GAMEPAD || capabilities.SubType != XINPUT_DEVSUBTYPE_GAMEPAD)
            return;
        gamepad->xinputAttached = true;
        gamepad->xinputUser = user;
        // Resetting lastPacket lets the attaching packet itself be applied below, unless its
        // packet number is 0.
        gamepad->lastPacket = 0;
        // For user 2 the name is "XInput Gamepad 2"; the player index is the slot index that
        // pollXInput passes in.
        setName(gamepad, KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "XInput Gamepad %d",
                                                static_cast<int32_t>(user)));
        QYGamepadSetPlayerIndex(&gamepad->gamepad, playerIndex);
    }
    // An unchanged packet number means the controller reported nothing new, so no records change
    // and no events are raised.
    if (state.dwPacketNumber == gamepad->lastPacket) return;
    gamepad->lastPacket = state.dwPacketNumber;
    applyState(gamepad, target, fromXInput(state.Gamepad), xinputShaping, time);
}

// Motors 0 and 3 reach the right motor with the same quarter weights as the left one, so both
// sides hear every motor and neither can pass full speed before the clamp.
void QYXBoxGamepadApplyXInputRumble(QYXBoxGamepad* gamepad, double time) {
    if (gamepad == nullptr || !gamepad->xinputAttached) return;
    float m[QY_GAMEPAD_MOTOR_COUNT];
    motorValues(gamepad, time, m);
    // With motors {0, 1, 0, 0}, left = 0.5 → 32767 and right = 0; with all four at 1, both sides
    // sum to 1.0 → 65535.
    const WORD left = motorSpeed(0.5f * m[1] + 0.25f * m[0] + 0.25f * m[3]);
    const WORD right = motorSpeed(0.5f * m[2] + 0.25f * m[0] + 0.25f * m[3]);
    sendXInputVibration(gamepad->xinputUser, left, right);
}

bool QYXBoxGamepadAttachGameInputDevice(QYXBoxGamepad* gamepad, IGameInputReading* reading,
                                        IGameInputDevice* device, int32_t playerIndex) {
    if (gamepad == nullptr || reading == nullptr || device == nullptr) return false;
    GameInputGamepadState state{};
    if (!reading->GetGamepadState(&state)) return false;
    // Refuses a slot that already has a device, and a reading with no attach button held; callers
    // may go on to apply the reading anyway, which changes nothing for a slot left without a
    // device.
    if (gamepad->gameInputDevice != nullptr || (state.buttons & gameInputAttachButtons) == 0) return false;

    const GameInputDeviceInfo* info = device->GetDeviceInfo();
    const GameInputString* displayName = info != nullptr ? info->displayName : nullptr;
    KZString* name = nullptr;
    // The display name is built from its byte count rather than read as a C string; a missing or
    // empty name falls back to the fixed name below.
    if (displayName != nullptr && displayName->data != nullptr && displayName->sizeInBytes > 0) {
        name =
            KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), displayName->data, displayName->sizeInBytes);
    } else {
        name = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "GameInput Gamepad");
    }

    // The wrapper starts with one reference, owned by the slot's field and released in Finalize or
    // Disconnect.
    auto* wrapper = static_cast<QYXBoxInputDevice*>(KZInit(KZAlloc(QYXBoxInputDeviceClass(), 0)));
    gamepad->gameInputDevice = wrapper;
    // The wrapper's finalizer releases the device, so it takes its own reference; the caller keeps
    // and later releases its own.
    device->AddRef();
    wrapper->device = device;
    gamepad->lastPacket = 0;
    setName(gamepad, name);
    QYGamepadSetPlayerIndex(&gamepad->gamepad, playerIndex);
    // The held reading is where pollGameInputDevice's GetNextReading walk starts; the caller still
    // releases its own reference.
    reading->AddRef();
    wrapper->lastReading = reading;
    return true;
}

void QYXBoxGamepadApplyGameInputReading(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target,
                                        IGameInputReading* reading, double time) {
    if (gamepad == nullptr || reading == nullptr) return;
    GameInputGamepadState state{};
    // A slot with no bound device ignores the reading, which makes applying a reading after a
    // refused attach change nothing.
    if (!reading->GetGamepadState(&state) || gamepad->gameInputDevice == nullptr) return;
    applyState(gamepad, target, fromGameInput(state), gameInputShaping, time);
}

void QYXBoxGamepadApplyGameInputRumble(QYXBoxGamepad* gamepad, double time) {
    if (gamepad == nullptr || gamepad->gameInputDevice == nullptr) return;
    float m[QY_GAMEPAD_MOTOR_COUNT];
    motorValues(gamepad, time, m);
    // Low frequency takes the stronger of motors 1 and 3 and high frequency the stronger of 0 and
    // 2, with both trigger motors at 0: motors {0.2, 0.7, 0.4, 0.1} give low 0.7 and high 0.4. The
    // values are not clamped here, unlike the XInput path.
    sendGameInputRumble(gamepad->gameInputDevice,
                        GameInputRumbleParams{std::max(m[1], m[3]), std::max(m[0], m[2]), 0.0f, 0.0f});
}

void QYXBoxGamepadUpdateStick(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t stick,
                              float x, float y, float fullScale, float deadZone, double time) {
    if (gamepad == nullptr) return;
    const Vector2 raw{x, y};
    Vector2 direction{};
    // Returns the raw length and fills direction with the unit vector.
    const float length = QYVector2Normalize(&raw, &direction);
    // Needs fullScale > deadZone. With the XInput left stick, (16000, 0) gives (16000 − 7849) /
    // (32767 − 7849) ≈ 0.327; (32767, 32767) has length ≈ 46339, which clamps to 32767 and gives
    // scale 1, so a full diagonal reads about (0.707, 0.707).
    const float scale =
        length <= deadZone ? 0.0f : (std::min(length, fullScale) - deadZone) / (fullScale - deadZone);
    const Vector2 value{direction.x * scale, direction.y * scale};
    const Vector2 live = QYGamepadGetLiveStickValue(&gamepad->gamepad, stick);
    // No event unless at least one axis moved by nearZero or more from the slot's live value.
    if (std::fabs(value.x - live.x) < nearZero && std::fabs(value.y - live.y) < nearZero) return;
    // The value is stored before posting so the event reads the new location and the record's
    // previous one.
    QYGamepadSetStickValue(&gamepad->gamepad, stick, value.x, value.y);
    QYXBoxGamepadPostStickEvent(gamepad, target, stick, time);
}

// Whether the trigger counts as down is the record's own press threshold.
void QYXBoxGamepadUpdateTrigger(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t button,
                                float value, float fullScale, float threshold, double time) {
    if (gamepad == nullptr) return;
    // With XInput units, a raw 142 gives (142 − 30) / (255 − 30) ≈ 0.498, and any raw value of 30
    // or less gives 0.
    const float shaped =
        value <= threshold ? 0.0f : (std::min(value, fullScale) - threshold) / (fullScale - threshold);
    if (std::fabs(shaped - QYGamepadGetLiveButtonValue(&gamepad->gamepad, button)) < nearZero) return;
    // The returned state word carries both the new down bit and the down-before bit, so one call
    // shows whether the press point was crossed.
    const uint16_t word = QYGamepadSetButtonValue(&gamepad->gamepad, button, shaped);
    QYXBoxGamepadPostButtonEvent(gamepad, target, QYEventGamepadButtonMoved, button, time);
    const bool down = (word & QYButtonStateDown) != 0;
    const bool downBefore = (word & QYButtonStateDownBefore) != 0;
    // A trigger that crosses the press point within one poll posts Moved first, then Down or Up.
    if (down && !downBefore) {
        QYXBoxGamepadPostButtonEvent(gamepad, target, QYEventGamepadButtonDown, button, time);
    } else if (downBefore && !down) {
        QYXBoxGamepadPostButtonEvent(gamepad, target, QYEventGamepadButtonUp, button, time);
    }
}

void QYXBoxGamepadUpdateButton(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t button,
                               bool pressed, double time) {
    if (gamepad == nullptr) return;
    const bool down = (QYGamepadGetLiveButtonState(&gamepad->gamepad, button) & QYButtonStateDown) != 0;
    if (pressed == down) return;
    // Digital buttons are stored as 1 or 0, so their events report those values as their location.
    QYGamepadSetButton(&gamepad->gamepad, button, pressed ? 1 : 0);
    QYXBoxGamepadPostButtonEvent(gamepad, target, pressed ? QYEventGamepadButtonDown : QYEventGamepadButtonUp,
                                 button, time);
}

void QYXBoxGamepadUpdateDirectionPad(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target,
                                     int32_t stick, bool left, bool up, bool right, bool down, double time) {
    if (gamepad == nullptr) return;
    const int32_t x = left ? -1 : (right ? 1 : 0);
    const int32_t y = up ? 1 : (down ? -1 : 0);
    const uint32_t word = QYGamepadGetLiveStickState(&gamepad->gamepad, stick);
    // The low half-word holds the x state and the high half-word the y state; when both decode to
    // the new x and y, no record changes and no event is raised.
    if (x == liveDirection(word & 0xFFFF) && y == liveDirection(word >> 16)) return;
    QYGamepadSetStickDirection(&gamepad->gamepad, stick, x, y);
    QYXBoxGamepadPostStickEvent(gamepad, target, stick, time);
}

void QYXBoxGamepadPostButtonEvent(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t type,
                                  int32_t button, double time) {
    // A null target or callback means the poll raises no events, though the records are still
    // updated.
    if (gamepad == nullptr || target == nullptr || target->callback == nullptr) return;
    if ((target->options & 0x80) == 0) return;
    QYGamepad* pad = &gamepad->gamepad;
    QYEvent* event = QYEventInit(KZAlloc(QYEventClass(), 0), type, time, pad, pad);
    // Only x carries data: the button's current value, with its previous value in the previous
    // location.
    QYEventSetLocation(event, Vector2{QYGamepadGetLiveButtonValue(pad, button), 0.0f});
    QYEventSetPreviousLocation(event, Vector2{QYGamepadGetPreviousLiveButtonValue(pad, button), 0.0f});
    QYEventSetGamepadButton(event, button);
    // The listener runs inside the poll, before the remaining updates of this state are applied.
    target->callback(target->context, event);
    KZRelease(event);
}

void QYXBoxGamepadPostStickEvent(QYXBoxGamepad* gamepad, const QYGamepadEventTarget* target, int32_t stick,
                                 double time) {
    if (gamepad == nullptr || target == nullptr || target->callback == nullptr) return;
    if ((target->options & 0x40) == 0) return;
    QYGamepad* pad = &gamepad->gamepad;
    // D-pad changes come through here as well, with the DirectionPad stick's -1/0/1 direction as
    // the location.
    QYEvent* event = QYEventInit(KZAlloc(QYEventClass(), 0), QYEventGamepadStickMoved, time, pad, pad);
    QYEventSetLocation(event, QYGamepadGetLiveStickValue(pad, stick));
    QYEventSetPreviousLocation(event, QYGamepadGetPreviousLiveStickValue(pad, stick));
    QYEventSetStick(event, stick);
    target->callback(target->context, event);
    KZRelease(event);
}
