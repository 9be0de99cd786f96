// Button state bytes and direction pairs: each byte keeps a live view (bits 4-7, written as input
// arrives) and a frame view (bits 0-3, fixed by the snapshot at the start of every window tick),
// so one tick reads one consistent state and a tap shorter than a tick is still seen.
#pragma once

#include <cstdint>

// Bits 0-3: down at the last snapshot, down at the one before, down at some moment between them,
// up at some moment between them. Bits 4-7: down now, down before the latest press or release,
// down since the last snapshot, up since the last snapshot.
typedef uint8_t QYButtonState;

// The marks of one nibble once it is moved to bits 0-3, so both views read with the same masks.
enum : uint8_t {
    QYButtonStateDown = 0x1,
    QYButtonStateDownBefore = 0x2,
    QYButtonStateWasDown = 0x4,
    QYButtonStateWasUp = 0x8,
};

// The two directions of an axis: positive is right, up, or pressed for a one-way button.
struct QYAxisState {
    QYButtonState positive;
    QYButtonState negative;
};

// The frame nibble never changes here; a press on a button already down is a repeat (bits 4
// and 5 both set).
void QYButtonStatePress(QYButtonState* state);
void QYButtonStateRelease(QYButtonState* state);
// The was-down and was-up marks restart from the live state, so a byte starting at 0 reads 0x80
// after one snapshot and 0x88 after two.
void QYButtonStateSnapshot(QYButtonState* state);
uint8_t QYButtonStateGetFrame(QYButtonState state);
uint8_t QYButtonStateGetLive(QYButtonState state);

// The idle pair is 0x8888: each byte up in both views.
void QYAxisStateReset(QYAxisState* axis);
// Above 0 presses positive and releases negative, below 0 the reverse, 0 releases both; the
// positive byte is updated first.
void QYAxisStateSetDirection(QYAxisState* axis, int32_t direction);
void QYAxisStateSnapshot(QYAxisState* axis);
// +1, -1 or 0; with both directions down positive wins.
int32_t QYAxisStateGetDirection(const QYAxisState* axis);
int32_t QYAxisStateGetLiveDirection(const QYAxisState* axis);
// The positive byte's nibble in bits 0-3 and the negative byte's in bits 8-11.
uint16_t QYAxisStateGetWord(const QYAxisState* axis);
uint16_t QYAxisStateGetLiveWord(const QYAxisState* axis);
