// Window tick scheduling: starting and stopping a window's ticks, the main loop's due-check, the
// tick task with its input snapshot, and the tick pool the tasks run on (inline without one).
// The key events the Meta fix-up raises share the window procedure's key-event form.
#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYTouch.h"
#include "platform/QYWindowController.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadPool.h"
#include "runtime/KZTime.h"
#include "sys/win32/Win32.h"

#include <atomic>

namespace {

// The virtual keys of the left and right Windows keys.
constexpr int leftWindowsKey = 0x5B;
constexpr int rightWindowsKey = 0x5C;

bool swapTicking(QYWindowController* controller, uint32_t from, uint32_t to) {
    return std::atomic_ref<uint32_t>(controller->ticking).compare_exchange_strong(from, to);
}

bool swapTickingState(QYWindowController* controller, uint32_t from, uint32_t to) {
    return std::atomic_ref<uint32_t>(controller->tickingState).compare_exchange_strong(from, to);
}

void runTickDidStartTask(void* controller) {
    QYWindowControllerTickDidStartTask(static_cast<QYWindowController*>(controller));
}

void runTickDidStopTask(void* controller) {
    QYWindowControllerTickDidStopTask(static_cast<QYWindowController*>(controller));
}

void runTickTask(void* controller) {
    QYWindowControllerTickTask(static_cast<QYWindowController*>(controller));
}

// A Windows key whose release the window never received (the shell took it, or focus moved while
// it was held) would otherwise stay pressed in the keyboard until the next reset. Only the pressed
// bit of GetKeyState counts: its low bit toggles with every press and says nothing about now.
void releaseMissedWindowsKey(QYWindowController* controller, uint32_t modifier, int virtualKey) {
    if ((QYKeyboardGetLiveModifiers(controller->keyboard) & modifier) == 0) return;
    if ((static_cast<uint16_t>(GetKeyState(virtualKey)) & 0x8000) != 0) return;
    const int32_t key = QYKeyMapLookup(virtualKey, QYKeyMapForVirtualKeys());
    QYKeyboardKeyUp(controller->keyboard, key);
    QYKeyboardClearModifiers(controller->keyboard, modifier);
    QYWindowControllerRaiseKeyEvent(controller, QYEventKeyUp, key);
}

} // namespace

void QYWindowControllerRaiseKeyEvent(QYWindowController* controller, int32_t type, int32_t key) {
    if (controller == nullptr || (controller->options & QYWindowOptionKeyEvents) == 0) return;
    QYKeyboard* keyboard = controller->keyboard;
    QYMouse* mouse = controller->mouse;
    QYEvent* event = QYEventInit(KZAlloc(QYEventClass(), 0), type, KZGetElapsedTime(), keyboard, keyboard);
    QYEventSetModifiers(event, QYKeyboardGetLiveModifiers(keyboard));
    QYEventSetMouseButtons(event, QYMouseGetLiveButtons(mouse));
    QYEventSetLocation(event, QYMouseGetLiveLocation(mouse));
    QYEventSetPreviousLocation(event, QYMouseGetPreviousLiveLocation(mouse));
    QYEventSetKeyCode(event, key);
    constexpr uint8_t held = QYButtonStateDown | QYButtonStateDownBefore;
    QYEventSetRepeat(event, (QYKeyboardGetLiveKeyState(keyboard, key) & held) == held);
    QYWindowControllerGetInterface(controller)->handleEvent(controller, event);
    KZRelease(event);
}

void QYWindowControllerSetTickThreads(QYWindowController* controller, KZThreadPool* pool) {
    if (controller == nullptr) return;
    if (std::atomic_ref<uint32_t>(controller->tickingState).load() != 0) {
        KZFailedCheck("QYWindowControllerSetTickThreads", "!KZAtomicLoad32( &_self->tickingState )");
        return;
    }
    KZThreadPool* old = controller->tickThreads;
    controller->tickThreads = static_cast<KZThreadPool*>(KZRetain(pool));
    KZRelease(old);
}

KZThreadPool* QYWindowControllerGetTickThreads(QYWindowController* controller) {
    return controller != nullptr ? controller->tickThreads : nullptr;
}

bool QYWindowControllerIsTicking(QYWindowController* controller) {
    return controller != nullptr && std::atomic_ref<uint32_t>(controller->ticking).load() != 0;
}

// The period is fixed when ticking starts; the first tick is due at once.
void QYWindowControllerStartTicking(QYWindowController* controller) {
    if (controller == nullptr || !swapTicking(controller, 0, 1)) return;
    KZThreadPoolAddTask(controller->tickThreads, runTickDidStartTask, controller);
    uint32_t rate = controller->tickRate;
    rate = rate < 1 ? 1 : (rate > 1000 ? 1000 : rate);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const KZSpinLockGuard hold(&controller->tickLock);
    controller->tickPeriod = frequency.QuadPart / rate;
    controller->nextTick = 0;
}

// The stop task is a barrier, so it runs after every tick queued before it; waiting for its group
// therefore waits for the last tick too.
void QYWindowControllerStopTicking(QYWindowController* controller, bool wait) {
    if (controller == nullptr) return;
    if (swapTicking(controller, 1, 0)) {
        {
            const KZSpinLockGuard hold(&controller->tickLock);
            controller->tickPeriod = 0;
            controller->nextTick = 0;
        }
        controller->tickGroup = static_cast<uintptr_t>(
            KZThreadPoolAddBarrierTask(controller->tickThreads, runTickDidStopTask, controller));
    }
    if (wait) KZThreadPoolWaitForGroup(controller->tickThreads, controller->tickGroup);
}

// Late ticks are not made up: the schedule restarts from the check. A due tick that finds the
// previous one still queued or running is skipped, and still answers true.
bool QYWindowControllerCheckTick(QYWindowController* controller) {
    if (controller == nullptr) return false;
    if (std::atomic_ref<uint32_t>(controller->painted).load(std::memory_order_acquire) == 0 ||
        std::atomic_ref<uint32_t>(controller->ticking).load() != 1)
        return false;
    {
        const KZSpinLockGuard hold(&controller->tickLock);
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        if (controller->tickPeriod <= 0 || now.QuadPart < controller->nextTick) return false;
        controller->nextTick = now.QuadPart + controller->tickPeriod;
    }
    if (swapTickingState(controller, 0, 1))
        KZThreadPoolAddTask(controller->tickThreads, runTickTask, controller);
    return true;
}

void QYWindowControllerTickTask(QYWindowController* controller) {
    if (controller == nullptr) return;
    releaseMissedWindowsKey(controller, QYModifierLeftMeta, leftWindowsKey);
    releaseMissedWindowsKey(controller, QYModifierRightMeta, rightWindowsKey);
    QYKeyboardSnapshot(controller->keyboard);
    QYMouseSnapshot(controller->mouse);
    QYTouchpadSnapshot(controller->touchpad);
    for (QYGamepad* gamepad : controller->gamepads) {
        if (gamepad == nullptr) continue;
        reinterpret_cast<QYGamepadInterface*>(KZGetInterface(gamepad, KZSelector_QYGamepad()))
            ->snapshot(gamepad);
    }
    QYWindowControllerGetInterface(controller)->tick(controller);
    KZDrainAutoreleasePool();
    std::atomic_ref<uint32_t>(controller->tickingState).store(0);
}

void QYWindowControllerTickDidStartTask(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYWindowControllerGetInterface(controller)->tickingDidStart(controller);
    KZDrainAutoreleasePool();
}

void QYWindowControllerTickDidStopTask(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYWindowControllerGetInterface(controller)->tickingDidStop(controller);
    KZDrainAutoreleasePool();
}
