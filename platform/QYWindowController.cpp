// The window controller class: its interface and the default operations, init and finalize, the
// window events the defaults raise, the activation policy, the input devices and their resets,
// and the tick settings; the scheduling itself is in QYWindowTicks.cpp.
#include "platform/QYWindowController.h"

#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeyboard.h"
#include "platform/QYMouse.h"
#include "platform/QYTouch.h"
#include "platform/QYWindowProcPrivate.h"
#include "platform/QYXBoxInput.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZTime.h"
#include "sys/win32/Win32.h"

namespace {

// The lazy holders that QYWindowControllerClass and KZSelector_QYWindowController hand, together
// with their static definitions, to KZGetLazyClass and KZGetLazySelector.
KZLazyClass controllerClass;
KZLazySelector controllerSelector;

// A window event: the type, the time now, the window handle as its data and no source.
void raiseWindowEvent(QYWindowController* controller, int32_t type) {
    // The event is built fresh for each call and released as soon as handleEvent returns, so this
    // function keeps no reference to it after dispatch.
    QYEvent* event =
        QYEventInit(KZAlloc(QYEventClass(), 0), type, KZGetElapsedTime(), controller->hWnd, nullptr);
    // Dispatch goes through the installed interface rather than straight to
    // QYWindowControllerHandleEvent, so a replaced handleEvent slot receives window events; the
    // default slot does nothing with them.
    QYWindowControllerGetInterface(controller)->handleEvent(controller, event);
    KZRelease(event);
}

// The pointer's crossing of the client edge moves the mouse to the cursor, or keeps its location
// with no motion when the cursor cannot be read.
void raisePointerCrossing(QYWindowController* controller, int32_t type) {
    // Worked case: the mouse was at (0.40, 0.50) and the cursor now maps to (0.60, 0.50), so the
    // mouse is set to (0.60, 0.50) and a delta of (0.20, 0) is added and sent with the event; if
    // the cursor cannot be read, location stays at previous and the delta is (0, 0).
    const Vector2 previous = QYMouseGetLiveLocation(controller->mouse);
    Vector2 location = previous;
    POINT cursor{};
    // GetCursorPos gives screen pixels and ScreenToClient turns them into client pixels; both must
    // succeed before the point is normalized, otherwise the previous location is kept.
    if (GetCursorPos(&cursor) && ScreenToClient(controller->hWnd, &cursor)) {
        location = QYWindowControllerClientToNormalizedPoint(
            controller, Vector2{static_cast<float>(cursor.x), static_cast<float>(cursor.y)});
    }
    const Vector2 delta{location.x - previous.x, location.y - previous.y};
    // The location is set before the delta is added, and both are done before the event is raised,
    // so handlers read the already-updated mouse.
    QYMouseSetLocation(controller->mouse, location.x, location.y);
    QYMouseAddDelta(controller->mouse, delta.x, delta.y);
    QYWindowProcRaiseMouseEvent(controller, type, delta, 0);
}

// The game-controller poll's events go where every other event of the window goes.
void handGamepadEvent(void* context, QYEvent* event) {
    // The context is the controller itself, placed there as the target's first field by
    // QYWindowControllerPollGamepads.
    auto* controller = static_cast<QYWindowController*>(context);
    QYWindowControllerGetInterface(controller)->handleEvent(controller, event);
}

// A controller input for another interface starts from idle gamepads; bindings of the old one
// drop away at their next failed poll.
void useControllerAPI(QYWindowController* controller) {
    // The option bit alone selects the interface: with QYWindowOptionGameInput set it is
    // GameInput, otherwise XInput.
    const int32_t api =
        (controller->options & QYWindowOptionGameInput) != 0 ? QYXBoxInputAPIGameInput : QYXBoxInputAPIXInput;
    // An existing input object for the same interface is kept as it is, so calling
    // QYWindowControllerSetOptions repeatedly with an unchanged interface neither rebuilds it nor
    // resets the gamepads.
    if (controller->controllerInput != nullptr &&
        QYXBoxInputGetAPI(static_cast<QYXBoxInput*>(controller->controllerInput)) == api)
        return;
    KZRelease(controller->controllerInput);
    controller->controllerInput = QYXBoxInputInitWithAPI(KZAlloc(QYXBoxInputClass(), 0), api);
    // The reset follows the replacement, so the gamepads hold no state carried over from the
    // previous interface; whether they are disconnected or only reset depends on
    // QYWindowOptionDisconnectOnReset.
    QYWindowControllerResetInput(controller, QYInputResetGamepads);
}

// Builds the controller interface for the class, fills its slots with the default functions,
// installs it on cls and then drops the local reference it created with KZNewInterface.
void installInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    // The cast matches the interface size declared in KZSelector_QYWindowController's definition,
    // sizeof(QYWindowControllerInterface).
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->windowProc = QYWindowControllerWindowProc;
    slots->tickingDidStart = QYWindowControllerTickingDidStart;
    slots->tickingDidStop = QYWindowControllerTickingDidStop;
    slots->tick = QYWindowControllerTick;
    slots->handleEvent = QYWindowControllerHandleEvent;
    slots->applicationDidActivate = QYWindowControllerApplicationDidActivate;
    slots->applicationDidDeactivate = QYWindowControllerApplicationDidDeactivate;
    slots->hook7 = QYWindowControllerUnusedHook7;
    slots->hook8 = QYWindowControllerUnusedHook8;
    slots->windowDidLoad = QYWindowControllerWindowDidLoad;
    slots->windowWillClose = QYWindowControllerWindowWillClose;
    slots->windowDidActivate = QYWindowControllerWindowDidActivate;
    slots->windowDidDeactivate = QYWindowControllerWindowDidDeactivate;
    slots->windowDidRestore = QYWindowControllerWindowDidRestore;
    slots->windowDidMinimize = QYWindowControllerWindowDidMinimize;
    slots->windowDidMove = QYWindowControllerWindowDidMove;
    slots->windowDidResize = QYWindowControllerWindowDidResize;
    slots->windowDidGainFocus = QYWindowControllerWindowDidGainFocus;
    slots->windowDidLoseFocus = QYWindowControllerWindowDidLoseFocus;
    slots->mouseDidEnter = QYWindowControllerMouseDidEnter;
    slots->mouseDidExit = QYWindowControllerMouseDidExit;
    slots->windowShouldClose = QYWindowControllerWindowShouldClose;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

// The class definition names KZObjectClass as the superclass, gives the instance size, and wires
// QYWindowControllerInit, QYWindowControllerFinalize and installInterface into the class.
KZClass* QYWindowControllerClass() {
    static const KZClassDefinition definition{
        "QYWindowController",       KZObjectClass,   sizeof(QYWindowController), 0, QYWindowControllerInit,
        QYWindowControllerFinalize, installInterface};
    return KZGetLazyClass(&controllerClass, definition);
}

KZSelector* KZSelector_QYWindowController() {
    static const KZSelectorDefinition definition{"QYWindowController", sizeof(QYWindowControllerInterface),
                                                 nullptr, -1};
    return KZGetLazySelector(&controllerSelector, definition);
}

// Callers go through this lookup instead of calling the QYWindowController functions directly, so
// whatever the object's class has installed in these slots is what runs.
QYWindowControllerInterface* QYWindowControllerGetInterface(QYWindowController* controller) {
    return reinterpret_cast<QYWindowControllerInterface*>(
        KZGetInterface(controller, KZSelector_QYWindowController()));
}

// A null allocation passes straight through as null. Each gamepad slot receives its own
// QYXBoxGamepad object. controllerInput is not created here; in this file only useControllerAPI,
// which is reached from QYWindowControllerSetOptions, assigns it.
void* QYWindowControllerInit(void* object) {
    auto* controller = static_cast<QYWindowController*>(object);
    if (controller == nullptr) return nullptr;
    controller->tickRate = 60;
    controller->options = QYWindowControllerDefaultOptions;
    controller->keyboard = static_cast<QYKeyboard*>(KZInit(KZAlloc(QYKeyboardClass(), 0)));
    controller->mouse = static_cast<QYMouse*>(KZInit(KZAlloc(QYMouseClass(), 0)));
    controller->touchpad = static_cast<QYTouchpad*>(KZInit(KZAlloc(QYTouchpadClass(), 0)));
    for (QYGamepad*& gamepad : controller->gamepads)
        gamepad = static_cast<QYGamepad*>(KZInit(KZAlloc(QYXBoxGamepadClass(), 0)));
    controller->rawInputBuffer = static_cast<KZData*>(KZInit(KZAlloc(KZMutableDataClass(), 0)));
    return controller;
}

// The window is detached from the controller before it is destroyed: the messages of its
// destruction would otherwise reach a controller whose devices are already released.
void QYWindowControllerFinalize(void* object) {
    auto* controller = static_cast<QYWindowController*>(object);
    // Ticking is stopped before the devices and tick threads are released.
    QYWindowControllerStopTicking(controller, true);
    controller->keyboard = static_cast<QYKeyboard*>(KZRelease(controller->keyboard));
    controller->mouse = static_cast<QYMouse*>(KZRelease(controller->mouse));
    controller->touchpad = static_cast<QYTouchpad*>(KZRelease(controller->touchpad));
    for (QYGamepad*& gamepad : controller->gamepads)
        gamepad = static_cast<QYGamepad*>(KZRelease(gamepad));
    controller->rawInputBuffer = static_cast<KZData*>(KZRelease(controller->rawInputBuffer));
    controller->controllerInput = KZRelease(controller->controllerInput);
    controller->renderer = KZRelease(controller->renderer);
    controller->renderTarget = KZRelease(controller->renderTarget);
    controller->graphicsDevice = KZRelease(controller->graphicsDevice);
    controller->tickThreads = static_cast<KZThreadPool*>(KZRelease(controller->tickThreads));
    // The windowWillClose slot is called through the interface, so a replacement slot also runs at
    // finalization. The default slot stops ticking and releases the renderer and render target,
    // which are already released by this point.
    QYWindowControllerGetInterface(controller)->windowWillClose(controller);
    if (controller->hWnd != nullptr) {
        SetWindowLongPtrW(controller->hWnd, GWLP_USERDATA, 0);
        DestroyWindow(controller->hWnd);
    }
    controller->hWnd = nullptr;
    controller->parent = nullptr;
    controller->instance = nullptr;
    controller->menu = nullptr;
}

// The ticking notifications, tick and handleEvent do nothing by default; a class only gets
// behaviour here by installing its own slots.
void QYWindowControllerTickingDidStart(QYWindowController*) {}

void QYWindowControllerTickingDidStop(QYWindowController*) {}

void QYWindowControllerTick(QYWindowController*) {}

void QYWindowControllerHandleEvent(QYWindowController*, QYEvent*) {}

// On activation all input is reset. Fullscreen is reapplied only when the window is not minimized.
// Ticking restarts according to the policy bit that matches the minimized state. Worked case: with
// only QYTickPolicyWhileActive set, a minimized window does not tick, and an unminimized one does.
void QYWindowControllerApplicationDidActivate(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYWindowControllerResetInput(controller, QYInputResetAll);
    const bool minimized = QYWindowControllerIsMinimized(controller);
    if (controller->fullscreen && !minimized) QYWindowControllerApplyFullscreen(controller, true);
    QYWindowControllerResizeRenderTarget(controller);
    const uint32_t policy = controller->tickPolicy;
    if ((minimized && (policy & QYTickPolicyWhileMinimized) != 0) ||
        (!minimized && (policy & QYTickPolicyWhileActive) != 0))
        QYWindowControllerStartTicking(controller);
}

// The fullscreen flag stays set, so that activation returns to fullscreen.
void QYWindowControllerApplicationDidDeactivate(QYWindowController* controller) {
    if (controller == nullptr) return;
    // Leaving fullscreen is skipped when QYWindowOptionFullscreenWhenInactive is set.
    if (controller->fullscreen && (controller->options & QYWindowOptionFullscreenWhenInactive) == 0)
        QYWindowControllerApplyFullscreen(controller, false);
    // Without QYTickPolicyWhileInactive, ticking stops on deactivation; otherwise it keeps
    // whatever state it had.
    if ((controller->tickPolicy & QYTickPolicyWhileInactive) == 0)
        QYWindowControllerStopTicking(controller, false);
}

void QYWindowControllerUnusedHook7(QYWindowController*) {}

void QYWindowControllerUnusedHook8(QYWindowController*) {}

void QYWindowControllerWindowDidLoad(QYWindowController*) {}

// This is the default close step: ticking stops first, then the renderer and render target are
// released. The devices stay alive until finalization.
void QYWindowControllerWindowWillClose(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYWindowControllerStopTicking(controller, false);
    controller->renderer = KZRelease(controller->renderer);
    controller->renderTarget = KZRelease(controller->renderTarget);
}

void QYWindowControllerWindowDidActivate(QYWindowController*) {}

void QYWindowControllerWindowDidDeactivate(QYWindowController*) {}

// Restoring mirrors activation, except that fullscreen comes back whenever the flag is set. The
// tick policy is chosen by whether this window is the active window, not by the minimized state.
// Worked case: with only QYTickPolicyWhileInactive set, a restored window that is not active
// starts ticking.
void QYWindowControllerWindowDidRestore(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYWindowControllerResetInput(controller, QYInputResetAll);
    if (controller->fullscreen) QYWindowControllerApplyFullscreen(controller, true);
    QYWindowControllerResizeRenderTarget(controller);
    const bool active = controller->hWnd != nullptr && GetActiveWindow() == controller->hWnd;
    const uint32_t policy = controller->tickPolicy;
    if ((active && (policy & QYTickPolicyWhileActive) != 0) ||
        (!active && (policy & QYTickPolicyWhileInactive) != 0))
        QYWindowControllerStartTicking(controller);
}

// The fullscreen flag is left set while the window drops out of fullscreen, and
// QYWindowControllerWindowDidRestore reads that flag to bring fullscreen back.
void QYWindowControllerWindowDidMinimize(QYWindowController* controller) {
    if (controller == nullptr) return;
    if (controller->fullscreen) QYWindowControllerApplyFullscreen(controller, false);
    if ((controller->tickPolicy & QYTickPolicyWhileMinimized) == 0)
        QYWindowControllerStopTicking(controller, false);
}

void QYWindowControllerWindowDidMove(QYWindowController* controller) {
    if (controller != nullptr) raiseWindowEvent(controller, QYEventWindowMoved);
}

void QYWindowControllerWindowDidResize(QYWindowController* controller) {
    if (controller == nullptr) return;
    // The render target is resized before the event is raised, so handlers of the resize event see
    // the target at its new size.
    QYWindowControllerResizeRenderTarget(controller);
    raiseWindowEvent(controller, QYEventWindowResized);
}

void QYWindowControllerWindowDidGainFocus(QYWindowController* controller) {
    if (controller == nullptr) return;
    // Input is reset before the focus event is raised, so handlers start from cleared devices.
    QYWindowControllerResetInput(controller, QYInputResetAll);
    raiseWindowEvent(controller, QYEventWindowGainedFocus);
}

void QYWindowControllerWindowDidLoseFocus(QYWindowController* controller) {
    if (controller != nullptr) raiseWindowEvent(controller, QYEventWindowLostFocus);
}

void QYWindowControllerMouseDidEnter(QYWindowController* controller) {
    if (controller != nullptr) raisePointerCrossing(controller, QYEventMouseEntered);
}

void QYWindowControllerMouseDidExit(QYWindowController* controller) {
    if (controller != nullptr) raisePointerCrossing(controller, QYEventMouseExited);
}

bool QYWindowControllerWindowShouldClose(QYWindowController* controller) {
    if (controller == nullptr) return false;
    // With QYWindowOptionCloseEvent clear, the close is allowed. With it set, the close is refused
    // and a WindowClose event is raised in its place.
    if ((controller->options & QYWindowOptionCloseEvent) == 0) return true;
    raiseWindowEvent(controller, QYEventWindowClose);
    return false;
}

QYKeyboard* QYWindowControllerGetKeyboard(QYWindowController* controller) {
    return controller != nullptr ? controller->keyboard : nullptr;
}

QYMouse* QYWindowControllerGetMouse(QYWindowController* controller) {
    return controller != nullptr ? controller->mouse : nullptr;
}

QYTouchpad* QYWindowControllerGetTouchpad(QYWindowController* controller) {
    return controller != nullptr ? controller->touchpad : nullptr;
}

QYGamepad* QYWindowControllerGetPrimaryGamepad(QYWindowController* controller) {
    return controller != nullptr ? controller->gamepads[0] : nullptr;
}

QYGamepad* QYWindowControllerGetGamepadForPlayer(QYWindowController* controller, int32_t playerIndex) {
    if (controller == nullptr) return nullptr;
    // Valid indices are 0 to QY_MAX_GAMEPADS − 1; any index outside that range fails the KZ_CHECK
    // and returns null.
    if (!KZ_CHECK((playerIndex >= 0) && (playerIndex < QY_MAX_GAMEPADS))) return nullptr;
    return controller->gamepads[playerIndex];
}

void QYWindowControllerSetOptions(QYWindowController* controller, uint32_t options) {
    if (controller == nullptr) return;
    // Setting options re-registers raw input and re-checks the controller interface. Changing
    // QYWindowOptionGameInput therefore replaces the input object and resets the gamepads.
    controller->options = options;
    QYWindowControllerRegisterRawInput(controller);
    useControllerAPI(controller);
}

uint32_t QYWindowControllerGetOptions(QYWindowController* controller) {
    // A null controller reports the default options rather than 0.
    return controller != nullptr ? controller->options : QYWindowControllerDefaultOptions;
}

// Gamepads are disconnected rather than reset when the options ask for it.
void QYWindowControllerResetInput(QYWindowController* controller, uint32_t mask) {
    if (controller == nullptr) return;
    if ((mask & QYInputResetKeyboard) != 0) QYKeyboardReset(controller->keyboard);
    // The full mask is passed on, so QYMouseReset itself picks which of the positions and buttons
    // to clear.
    if ((mask & (QYInputResetMousePositions | QYInputResetMouseButtons)) != 0)
        QYMouseReset(controller->mouse, mask);
    if ((mask & QYInputResetTouchpad) != 0) QYTouchpadReset(controller->touchpad);
    if ((mask & QYInputResetGamepads) == 0) return;
    const bool disconnect = (controller->options & QYWindowOptionDisconnectOnReset) != 0;
    for (QYGamepad* gamepad : controller->gamepads) {
        if (gamepad == nullptr) continue;
        // Each gamepad's own interface is looked up, so the reset or disconnect that runs is the
        // one installed for that gamepad's class. Null slots are skipped.
        auto* slots = reinterpret_cast<QYGamepadInterface*>(KZGetInterface(gamepad, KZSelector_QYGamepad()));
        if (disconnect) {
            slots->disconnect(gamepad);
        } else {
            slots->reset(gamepad);
        }
    }
}

void QYWindowControllerResetInputState(QYWindowController* controller) {
    QYWindowControllerResetInput(controller, QYInputResetAll);
}

// Polling happens only while the window has focus. Only the first gamepad is polled unless
// QYWindowOptionPollAllGamepads is set, in which case all QY_MAX_GAMEPADS are. The events the poll
// produces reach handleEvent through handGamepadEvent.
void QYWindowControllerPollGamepads(QYWindowController* controller) {
    if (controller == nullptr || !QYWindowControllerHasFocus(controller)) return;
    const QYGamepadEventTarget target{controller, handGamepadEvent, controller->options};
    const int32_t count = (controller->options & QYWindowOptionPollAllGamepads) != 0 ? QY_MAX_GAMEPADS : 1;
    QYXBoxInputPoll(static_cast<QYXBoxInput*>(controller->controllerInput), controller->gamepads, count,
                    &target);
}

// The rate and the policy are only stored here; nothing in this file starts or stops ticking when
// they change.
void QYWindowControllerSetTickRate(QYWindowController* controller, uint32_t rate) {
    if (controller != nullptr) controller->tickRate = rate;
}

uint32_t QYWindowControllerGetTickRate(QYWindowController* controller) {
    return controller != nullptr ? controller->tickRate : 0;
}

void QYWindowControllerSetTickPolicy(QYWindowController* controller, uint32_t policy) {
    if (controller != nullptr) controller->tickPolicy = policy;
}

uint32_t QYWindowControllerGetTickPolicy(QYWindowController* controller) {
    return controller != nullptr ? controller->tickPolicy : 0;
}
