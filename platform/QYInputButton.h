// The analog input record: a value with dead zone, press threshold and history, driving a pair of
// state bytes. Devices embed it for mouse motion and scroll, stick axes and analog buttons, and
// call these functions under their own lock; nothing here locks or allocates.
#pragma once

#include "platform/QYButtonState.h"

#include <cstdint>

enum : uint8_t {
    // Updates add to the value; the snapshot moves the sum into the frame value and restarts it.
    QYInputButtonAccumulate = 0x1,
    // The value drives the direction pair, and a digital update writes +1, -1 or 0 into it.
    QYInputButtonThreshold = 0x2,
};

struct QYInputButton {
    QYAxisState state;
    uint8_t flags;
    uint8_t reserved;
    float deadZone;       // a magnitude below it counts as 0
    float pressThreshold; // a magnitude above it presses a direction (with QYInputButtonThreshold)
    float value;
    float previousValue; // before the latest update
    float frameValue;    // at the last snapshot
    float previousFrameValue;
};

// Sets dead zone, threshold and flags, then resets.
void QYInputButtonConfigure(QYInputButton* button, float deadZone, float pressThreshold, uint8_t flags);
// The pair becomes 0x8888 and the four values 0; dead zone, threshold and flags stay.
void QYInputButtonReset(QYInputButton* button);
void QYInputButtonInit(QYInputButton* button, float deadZone);
void QYGamepadButtonInit(QYInputButton* button, float pressThreshold);
void QYInputButtonSetFlags(QYInputButton* button, uint8_t mask, bool on);
// Analog update: a magnitude below the dead zone, or NaN, becomes 0; one equal to it is kept.
void QYInputButtonSetValue(QYInputButton* button, float value);
// Digital update of the pair; with QYInputButtonThreshold the value becomes the sign of direction.
void QYInputButtonSetDirection(QYInputButton* button, int32_t direction);
// Releases both directions; with QYInputButtonThreshold the value becomes 0.
void QYInputButtonCancel(QYInputButton* button);
void QYInputButtonSnapshot(QYInputButton* button);
