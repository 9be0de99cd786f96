// Analog and digital updates of the input record. The dead zone is applied before accumulation,
// so many tiny mouse movements each below it add nothing; the threshold compares strictly, so a
// value exactly at it leaves both directions up.
#include "platform/QYInputButton.h"

#include <cmath>

// Clears the reserved byte as well, and the reset that follows drops all history, so a
// reconfigured button starts from rest under its new settings.
void QYInputButtonConfigure(QYInputButton* button, float deadZone, float pressThreshold, uint8_t flags) {
    if (!button) return;
    button->deadZone = deadZone;
    button->pressThreshold = pressThreshold;
    button->flags = flags;
    button->reserved = 0;
    QYInputButtonReset(button);
}

void QYInputButtonReset(QYInputButton* button) {
    if (!button) return;
    QYAxisStateReset(&button->state);
    button->value = 0.0f;
    button->previousValue = 0.0f;
    button->frameValue = 0.0f;
    button->previousFrameValue = 0.0f;
}

// Sets only the dead zone; threshold and flags keep their current values.
void QYInputButtonInit(QYInputButton* button, float deadZone) {
    if (!button) return;
    button->deadZone = deadZone;
    QYInputButtonReset(button);
}

void QYGamepadButtonInit(QYInputButton* button, float pressThreshold) {
    if (!button) return;
    button->pressThreshold = pressThreshold;
    QYInputButtonReset(button);
}

// Any call resets the record, even one whose mask changes no bit, so sums and pressed directions
// from before are dropped.
void QYInputButtonSetFlags(QYInputButton* button, uint8_t mask, bool on) {
    if (!button) return;
    button->flags = static_cast<uint8_t>(on ? (button->flags | mask) : (button->flags & ~mask));
    QYInputButtonReset(button);
}

void QYInputButtonSetValue(QYInputButton* button, float value) {
    if (!button) return;
    // The NaN test is needed because fabs(NaN) < deadZone is false, so NaN would otherwise pass
    // through.
    if (std::isnan(value) || std::fabs(value) < button->deadZone) value = 0.0f;
    // The sum is built from the stored value: 0.25 stored plus an update of 0.5 gives 0.75.
    if (button->flags & QYInputButtonAccumulate) {
        value += button->value;
        button->value = 0.0f;
    }
    button->previousValue = button->value;
    button->value = value;
    if (!(button->flags & QYInputButtonThreshold)) return;
    QYAxisState* state = &button->state;
    // With threshold 0.5: 0.6 presses positive, -0.6 presses negative, and anything from -0.5 to
    // 0.5 releases both.
    if (value > button->pressThreshold) {
        QYButtonStatePress(&state->positive);
        QYButtonStateRelease(&state->negative);
    } else {
        QYButtonStateRelease(&state->positive);
        if (value < -button->pressThreshold)
            QYButtonStatePress(&state->negative);
        else
            QYButtonStateRelease(&state->negative);
    }
}

void QYInputButtonSetDirection(QYInputButton* button, int32_t direction) {
    if (!button) return;
    // The pair follows the direction whatever the flags; only the value write depends on
    // QYInputButtonThreshold.
    QYAxisStateSetDirection(&button->state, direction);
    if (!(button->flags & QYInputButtonThreshold)) return;
    button->previousValue = button->value;
    button->value = direction > 0 ? 1.0f : direction < 0 ? -1.0f : 0.0f;
}

void QYInputButtonCancel(QYInputButton* button) {
    if (!button) return;
    QYButtonStateRelease(&button->state.positive);
    QYButtonStateRelease(&button->state.negative);
    if (!(button->flags & QYInputButtonThreshold)) return;
    button->previousValue = button->value;
    button->value = 0.0f;
}

void QYInputButtonSnapshot(QYInputButton* button) {
    if (!button) return;
    button->previousFrameValue = button->frameValue;
    // The frame value is taken before the accumulate clear, so a sum gathered since the last
    // snapshot reaches frameValue and the next frame starts from 0.
    button->frameValue = button->value;
    if (button->flags & QYInputButtonAccumulate) button->value = 0.0f;
    QYAxisStateSnapshot(&button->state);
}
