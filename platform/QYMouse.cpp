// Mouse operations: each is one step under the mouse's spin flag. Motion and scroll are analog
// records that accumulate, so every delta between two ticks counts once in the frame that follows.
#include "platform/QYMouse.h"

#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZSpinLock.h"

#include <cfloat>
#include <cstring>

namespace {

KZLazyClass mouseClass;

// Answers true for 0 to 15; any other number, such as -1 or 16, is reported under the calling
// operation's name, which callers pass as __func__, and answers false.
bool isButton(const char* operation, int32_t button) {
    if (button >= 0 && button < QY_MOUSE_BUTTON_COUNT) return true;
    KZIndexOutsideError(operation, button, QY_MOUSE_BUTTON_COUNT);
    return false;
}

void configureRecord(QYInputButton* record) {
    QYInputButtonConfigure(record, FLT_EPSILON, 1.0f, QYInputButtonAccumulate);
}

} // namespace

KZClass* QYMouseClass() {
    // The lambda adapts QYMouseInit's typed answer to the void* the class definition takes.
    static const KZClassDefinition definition{"QYMouse",
                                              KZObjectClass,
                                              sizeof(QYMouse),
                                              0,
                                              [](void* object) -> void* { return QYMouseInit(object); },
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&mouseClass, definition);
}

QYMouse* QYMouseInit(void* object) {
    auto* mouse = static_cast<QYMouse*>(object);
    // Only the four records are configured; locations, buttons and the lock are left as they are
    // in the given memory.
    if (mouse == nullptr) return nullptr;
    configureRecord(&mouse->motionX);
    configureRecord(&mouse->motionY);
    configureRecord(&mouse->scrollX);
    configureRecord(&mouse->scrollY);
    return mouse;
}

void QYMouseReset(QYMouse* mouse, uint32_t mask) {
    if (mouse == nullptr) return;
    // One hold of the flag covers both parts, so with a mask of 0x6 a reader never sees locations
    // cleared while buttons are not.
    const KZSpinLockGuard guard(&mouse->lock);
    if ((mask & QYMouseResetLocations) != 0) {
        mouse->frameLocation = mouse->previousFrameLocation = Vector2{0, 0};
        mouse->liveLocation = mouse->previousLiveLocation = Vector2{0, 0};
    }
    if ((mask & QYMouseResetButtons) != 0) {
        std::memset(mouse->buttons, 0, sizeof mouse->buttons);
        QYInputButtonReset(&mouse->motionX);
        QYInputButtonReset(&mouse->motionY);
        QYInputButtonReset(&mouse->scrollX);
        QYInputButtonReset(&mouse->scrollY);
    }
}

void QYMouseSetLocation(QYMouse* mouse, float x, float y) {
    if (mouse == nullptr) return;
    const KZSpinLockGuard guard(&mouse->lock);
    // Only the live pair moves here, and the frame pair follows at the next snapshot: moves to
    // (0.1, 0) then (0.2, 0) within one tick leave the previous live location at (0.1, 0), while
    // after the snapshot the frame location is (0.2, 0) and the previous frame location is the
    // frame location from before, so (0.1, 0) is seen only in the live view.
    mouse->previousLiveLocation = mouse->liveLocation;
    mouse->liveLocation = Vector2{x, y};
}

void QYMouseAddDelta(QYMouse* mouse, float dx, float dy) {
    if (mouse == nullptr) return;
    const KZSpinLockGuard guard(&mouse->lock);
    // Both axes are summed under one hold, so a reader never pairs x from one event with y from
    // another.
    QYInputButtonSetValue(&mouse->motionX, dx);
    QYInputButtonSetValue(&mouse->motionY, dy);
}

void QYMouseAddScroll(QYMouse* mouse, float sx, float sy) {
    if (mouse == nullptr) return;
    const KZSpinLockGuard guard(&mouse->lock);
    QYInputButtonSetValue(&mouse->scrollX, sx);
    QYInputButtonSetValue(&mouse->scrollY, sy);
}

void QYMouseButtonDown(QYMouse* mouse, int32_t button) {
    // The range is checked before the flag is taken, so an index error is reported without holding
    // it.
    if (mouse == nullptr || !isButton(__func__, button)) return;
    const KZSpinLockGuard guard(&mouse->lock);
    QYButtonStatePress(&mouse->buttons[button]);
}

void QYMouseButtonUp(QYMouse* mouse, int32_t button) {
    if (mouse == nullptr || !isButton(__func__, button)) return;
    const KZSpinLockGuard guard(&mouse->lock);
    QYButtonStateRelease(&mouse->buttons[button]);
}

uint8_t QYMouseGetButtonState(QYMouse* mouse, int32_t button) {
    if (mouse == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&mouse->lock);
    return QYButtonStateGetFrame(mouse->buttons[button]);
}

uint8_t QYMouseGetLiveButtonState(QYMouse* mouse, int32_t button) {
    if (mouse == nullptr || !isButton(__func__, button)) return 0;
    const KZSpinLockGuard guard(&mouse->lock);
    return QYButtonStateGetLive(mouse->buttons[button]);
}

uint16_t QYMouseGetButtons(QYMouse* mouse) {
    if (mouse == nullptr) return 0;
    const KZSpinLockGuard guard(&mouse->lock);
    // Button i sets bit i: with buttons 0 and 2 down the answer is 0x5, and the 16 buttons fill
    // the 16 bits exactly.
    uint16_t down = 0;
    for (int32_t button = 0; button < QY_MOUSE_BUTTON_COUNT; ++button) {
        if ((QYButtonStateGetFrame(mouse->buttons[button]) & QYButtonStateDown) != 0) down |= 1u << button;
    }
    return down;
}

uint16_t QYMouseGetLiveButtons(QYMouse* mouse) {
    if (mouse == nullptr) return 0;
    const KZSpinLockGuard guard(&mouse->lock);
    uint16_t down = 0;
    for (int32_t button = 0; button < QY_MOUSE_BUTTON_COUNT; ++button) {
        if ((QYButtonStateGetLive(mouse->buttons[button]) & QYButtonStateDown) != 0) down |= 1u << button;
    }
    return down;
}

// Frame getters answer what the last QYMouseSnapshot fixed, and do not change between snapshots
// however often the window procedure writes.
Vector2 QYMouseGetLocation(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return mouse->frameLocation;
}

Vector2 QYMouseGetPreviousLocation(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return mouse->previousFrameLocation;
}

Vector2 QYMouseGetLiveLocation(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return mouse->liveLocation;
}

Vector2 QYMouseGetPreviousLiveLocation(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return mouse->previousLiveLocation;
}

Vector2 QYMouseGetDelta(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return Vector2{mouse->motionX.frameValue, mouse->motionY.frameValue};
}

Vector2 QYMouseGetScroll(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return Vector2{mouse->scrollX.frameValue, mouse->scrollY.frameValue};
}

Vector2 QYMouseGetLiveDelta(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return Vector2{mouse->motionX.value, mouse->motionY.value};
}

Vector2 QYMouseGetLiveScroll(QYMouse* mouse) {
    if (mouse == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&mouse->lock);
    return Vector2{mouse->scrollX.value, mouse->scrollY.value};
}

void QYMouseSnapshot(QYMouse* mouse) {
    if (mouse == nullptr) return;
    const KZSpinLockGuard guard(&mouse->lock);
    // previousFrameLocation must take the old frame location before frameLocation takes the live
    // one; in the other order both would end up equal to the live location.
    mouse->previousFrameLocation = mouse->frameLocation;
    mouse->frameLocation = mouse->liveLocation;
    // Buttons and records are snapshotted in the same hold as the locations, so one frame's view
    // of position, buttons, motion and scroll all come from the same moment.
    for (QYButtonState& button : mouse->buttons)
        QYButtonStateSnapshot(&button);
    QYInputButtonSnapshot(&mouse->motionX);
    QYInputButtonSnapshot(&mouse->motionY);
    QYInputButtonSnapshot(&mouse->scrollX);
    QYInputButtonSnapshot(&mouse->scrollY);
}
