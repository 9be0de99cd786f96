// Keyboard operations: each is one step under the keyboard's spin flag, so a snapshot on the tick
// thread never sees half of a key update from the window procedure.
#include "platform/QYKeyboard.h"

#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZSpinLock.h"

#include <cstring>

namespace {

// Filled on the first QYKeyboardClass call and shared by every later one.
KZLazyClass keyboardClass;

// Callers pass key numbers from the key maps; anything else would write outside the keys.
bool isKey(const char* operation, int32_t key) {
    // Checked before the lock is taken, so an index error is reported without holding the spin
    // flag.
    if (key >= 0 && key < QY_KEY_COUNT) return true;
    KZIndexOutsideError(operation, key, QY_KEY_COUNT);
    return false;
}

} // namespace

KZClass* QYKeyboardClass() {
    // Static, so the definition handed to KZGetLazyClass outlives the call.
    static const KZClassDefinition definition{"QYKeyboard", KZObjectClass, sizeof(QYKeyboard), 0, nullptr,
                                              nullptr,      nullptr};
    return KZGetLazyClass(&keyboardClass, definition);
}

void QYKeyboardReset(QYKeyboard* keyboard) {
    if (keyboard == nullptr) return;
    // Clears the frame modifiers too, so a frame reader sees zeros at once, not after the next
    // snapshot.
    const KZSpinLockGuard guard(&keyboard->lock);
    keyboard->frameModifiers = 0;
    keyboard->liveModifiers = 0;
    std::memset(keyboard->keys, 0, sizeof keyboard->keys);
}

void QYKeyboardKeyDown(QYKeyboard* keyboard, int32_t key) {
    if (keyboard == nullptr || !isKey(__func__, key)) return;
    const KZSpinLockGuard guard(&keyboard->lock);
    QYButtonStatePress(&keyboard->keys[key]);
}

void QYKeyboardKeyUp(QYKeyboard* keyboard, int32_t key) {
    if (keyboard == nullptr || !isKey(__func__, key)) return;
    const KZSpinLockGuard guard(&keyboard->lock);
    QYButtonStateRelease(&keyboard->keys[key]);
}

void QYKeyboardSetModifiers(QYKeyboard* keyboard, uint32_t mask) {
    if (keyboard == nullptr) return;
    const KZSpinLockGuard guard(&keyboard->lock);
    // OR-ing in keeps the modifiers already held; setting a bit twice is the same as setting it
    // once.
    keyboard->liveModifiers |= mask;
}

void QYKeyboardClearModifiers(QYKeyboard* keyboard, uint32_t mask) {
    if (keyboard == nullptr) return;
    const KZSpinLockGuard guard(&keyboard->lock);
    // Only the bits in mask drop; a mask of 0 changes nothing.
    keyboard->liveModifiers &= ~mask;
}

uint8_t QYKeyboardGetKeyState(QYKeyboard* keyboard, int32_t key) {
    if (keyboard == nullptr || !isKey(__func__, key)) return 0;
    const KZSpinLockGuard guard(&keyboard->lock);
    // Frame and live readers take the lock too, so they never see a key byte in the middle of a
    // snapshot.
    return QYButtonStateGetFrame(keyboard->keys[key]);
}

uint8_t QYKeyboardGetLiveKeyState(QYKeyboard* keyboard, int32_t key) {
    if (keyboard == nullptr || !isKey(__func__, key)) return 0;
    const KZSpinLockGuard guard(&keyboard->lock);
    return QYButtonStateGetLive(keyboard->keys[key]);
}

uint32_t QYKeyboardGetModifiers(QYKeyboard* keyboard) {
    if (keyboard == nullptr) return 0;
    const KZSpinLockGuard guard(&keyboard->lock);
    return keyboard->frameModifiers;
}

uint32_t QYKeyboardGetLiveModifiers(QYKeyboard* keyboard) {
    if (keyboard == nullptr) return 0;
    const KZSpinLockGuard guard(&keyboard->lock);
    return keyboard->liveModifiers;
}

void QYKeyboardSnapshot(QYKeyboard* keyboard) {
    if (keyboard == nullptr) return;
    const KZSpinLockGuard guard(&keyboard->lock);
    // Modifiers and keys are copied under one hold of the lock, so the frame view never mixes
    // states from before and after a write.
    keyboard->frameModifiers = keyboard->liveModifiers;
    for (QYButtonState& key : keyboard->keys)
        QYButtonStateSnapshot(&key);
}
