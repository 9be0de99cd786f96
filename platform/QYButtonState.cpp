// State-byte updates as bit moves on one byte: press and release touch only the live nibble, and
// the snapshot derives the whole frame nibble from the live one and the previous frame.
#include "platform/QYButtonState.h"

namespace {

// Each live bit is the matching frame mark shifted up four places, so moving the live nibble down
// by four lets QYButtonStateDown and the other frame masks read it unchanged.
constexpr uint8_t kLiveDown = 0x10;
constexpr uint8_t kLiveDownBefore = 0x20;
constexpr uint8_t kLiveWasDown = 0x40;
constexpr uint8_t kLiveWasUp = 0x80;
constexpr uint8_t kFrameNibble = 0x0F;

// Down-before remembers the down bit as it was before this update.
uint8_t shiftDownIntoDownBefore(uint8_t state) {
    // Only bit 4 moves, to bit 5: 0x10 gives 0x20, and a byte without the live down bit gives 0.
    return static_cast<uint8_t>((state & kLiveDown) << 1);
}

uint16_t stateWord(uint8_t positiveNibble, uint8_t negativeNibble) {
    return static_cast<uint16_t>(positiveNibble | (negativeNibble << 8));
}

// Positive is tested first, so a pair with both nibbles down reads +1, and neither down reads 0.
int32_t direction(uint8_t positiveNibble, uint8_t negativeNibble) {
    if (positiveNibble & QYButtonStateDown) return 1;
    if (negativeNibble & QYButtonStateDown) return -1;
    return 0;
}

} // namespace

void QYButtonStatePress(QYButtonState* state) {
    if (!state) return;
    // From the idle 0x88 a press keeps the was-up and frame bits, sets down and was-down, and
    // leaves down-before clear because the button was up: 0xD8.
    const uint8_t old = *state;
    *state = static_cast<uint8_t>((old & (kLiveWasUp | kFrameNibble)) | shiftDownIntoDownBefore(old) |
                                  kLiveDown | kLiveWasDown);
}

void QYButtonStateRelease(QYButtonState* state) {
    if (!state) return;
    // Releasing 0xD8 keeps was-down and the frame nibble, clears down, moves the old down bit into
    // down-before and sets was-up: 0xE8.
    const uint8_t old = *state;
    *state = static_cast<uint8_t>((old & (kLiveWasDown | kFrameNibble)) | shiftDownIntoDownBefore(old) |
                                  kLiveWasUp);
}

void QYButtonStateSnapshot(QYButtonState* state) {
    if (!state) return;
    // Snapshotting 0xE8 gives 0xAC: the frame nibble 0xC says the button went down and came up
    // since the last snapshot while reading up now, which is how a tap inside one tick survives.
    const uint8_t old = *state;
    const bool down = old & kLiveDown;
    // Only live down and down-before carry over; the old live was-marks are consumed into the
    // frame nibble below and then restarted.
    uint8_t next = old & (kLiveDown | kLiveDownBefore);
    if (down) next |= QYButtonStateDown;
    // Frame down-before comes from the old frame down bit, not from the live down-before bit.
    if (old & QYButtonStateDown) next |= QYButtonStateDownBefore;
    if (old & kLiveWasDown) next |= QYButtonStateWasDown;
    if (old & kLiveWasUp) next |= QYButtonStateWasUp;
    // The marks of the next interval start from the state the button is in now.
    next |= down ? kLiveWasDown : kLiveWasUp;
    *state = next;
}

uint8_t QYButtonStateGetFrame(QYButtonState state) {
    return state & kFrameNibble;
}

uint8_t QYButtonStateGetLive(QYButtonState state) {
    return static_cast<uint8_t>(state >> 4);
}

void QYAxisStateReset(QYAxisState* axis) {
    if (!axis) return;
    axis->positive = 0x88;
    axis->negative = 0x88;
}

void QYAxisStateSetDirection(QYAxisState* axis, int32_t direction) {
    if (!axis) return;
    if (direction > 0) {
        QYButtonStatePress(&axis->positive);
        QYButtonStateRelease(&axis->negative);
    } else if (direction < 0) {
        QYButtonStateRelease(&axis->positive);
        QYButtonStatePress(&axis->negative);
    } else {
        QYButtonStateRelease(&axis->positive);
        QYButtonStateRelease(&axis->negative);
    }
}

void QYAxisStateSnapshot(QYAxisState* axis) {
    if (!axis) return;
    QYButtonStateSnapshot(&axis->positive);
    QYButtonStateSnapshot(&axis->negative);
}

int32_t QYAxisStateGetDirection(const QYAxisState* axis) {
    if (!axis) return 0;
    return direction(QYButtonStateGetFrame(axis->positive), QYButtonStateGetFrame(axis->negative));
}

int32_t QYAxisStateGetLiveDirection(const QYAxisState* axis) {
    if (!axis) return 0;
    return direction(QYButtonStateGetLive(axis->positive), QYButtonStateGetLive(axis->negative));
}

uint16_t QYAxisStateGetWord(const QYAxisState* axis) {
    if (!axis) return 0;
    return stateWord(QYButtonStateGetFrame(axis->positive), QYButtonStateGetFrame(axis->negative));
}

uint16_t QYAxisStateGetLiveWord(const QYAxisState* axis) {
    if (!axis) return 0;
    return stateWord(QYButtonStateGetLive(axis->positive), QYButtonStateGetLive(axis->negative));
}
