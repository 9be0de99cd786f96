// Event handling: the platform's events turned into the application's input operations (which
// the base application forwards to the running scene), the per-frame edge detection of the
// gamepad's direction groups, and the question whether an input is held now.
#include "engine/app/PuxNativeApp.h"

#include "engine/app/PuxKeyMap.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/imgui_impl_puxnativeapp.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "platform/QYConsole.h"
#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYVector.h"
#include "platform/QYWindowController.h"

#include <imgui.h>

#include <cmath>
#include <mutex>

namespace {

using AppGuard = std::lock_guard<std::recursive_timed_mutex>;

// Engine codes of the keys that text input also receives as editing keys.
constexpr int32_t EngineEscape = 27;
constexpr int32_t EngineBackspace = 8;
// Backspace and this code both reach text input as Delete, as editingCode shows.
constexpr int32_t EngineDelete = 141;
constexpr int32_t EngineReturn = 10;
constexpr int32_t EngineUp = 147;
constexpr int32_t EngineDown = 146;
constexpr int32_t EngineLeft = 145;
constexpr int32_t EngineRight = 144;
constexpr int32_t EngineV = 'v';
// The platform's left meta bit, and the engine's meta bit a paste carries.
constexpr uint32_t PlatformMetaBit = 0x40;
// On a paste this bit replaces the whole modifier set passed to textInput.
constexpr uint32_t EngineMetaBit = 0x80000;

// Touch events pass this as the button and the touch ID as the pointer number, while mouse buttons
// pass bits 1, 2 or 4.
constexpr int32_t TouchButton = 33;
// A scroll is dropped unless at least one axis moves by more than this.
constexpr float ScrollThreshold = 0.01f;
// In isInputDown, codes without this bit are keyboard keys (or mouse codes 1, 2 and 4); codes with
// it are gamepad inputs.
constexpr int32_t GamepadCodeBit = 0x4000;
// The twelve codes 16400 to 16411 cover three direction groups of four: offset / 4 picks the group
// and offset % 4 the direction.
constexpr int32_t FirstDirectionCode = 16400;
constexpr int32_t LastDirectionCode = 16411;

// Byte of the direction-state word for each direction of a group, in the code order up, right,
// down, left; bit 0 of a byte is held now, bit 1 held at the previous poll.
constexpr int32_t DirectionBytes[4] = {2, 0, 3, 1};

// Without an ImGui context, neither the mouse nor the keyboard is held back from the game.
bool uiWantsMouse() {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
}

bool uiWantsKeyboard() {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureKeyboard;
}

// The code text input also receives for an editing key; 0 for other keys.
int32_t editingCode(int32_t engineKey, uint32_t platformModifiers, uint32_t& modifiers) {
    switch (engineKey) {
    case EngineEscape:
    case EngineReturn:
    case EngineUp:
    case EngineDown:
    case EngineLeft:
    case EngineRight:
        return engineKey;
    case EngineBackspace:
    case EngineDelete:
        return EngineDelete;
    case EngineV:
        // Only with the platform meta bit does v count as an editing key (a paste); otherwise it
        // gives 0 and reaches text input only as a character event.
        if ((platformModifiers & PlatformMetaBit) == 0) return 0;
        modifiers = EngineMetaBit;
        return EngineV;
    default:
        return 0;
    }
}

PuxPoint toPoint(Vector2 value) {
    return PuxPoint(value.x, value.y);
}

} // namespace

// The event's normalized location becomes a point in the window's client pixels.
PuxPoint PuxNativeApp::toWindowPixels(Vector2 location) {
    return toPoint(QYWindowControllerNormalizedToClientPoint(window, location));
}

void PuxNativeApp::handleEvent(QYEvent* event) {
    // The recursive mutex lets the same thread lock appLock again while a handler called below is
    // running.
    AppGuard guard(appLock);
    // Once fatalState is 1, every event is dropped.
    if (fatalState.load() == 1 || event == nullptr) return;
    // An event the overlay console consumes goes no further, not even to ImGui.
    if (overlayConsole != nullptr && QYConsoleHandleEvent(overlayConsole, event)) return;
    const int32_t type = QYEventGetType(event);
    if ((type & QYEventCategoryMask) != 0) resetIdleTime();
    // ImGui sees events only while a UI frame callback is installed.
    if (uiFrameCallback != nullptr && ImGui::GetCurrentContext() != nullptr)
        ImGui_ImplPuxNativeApp_ProcessEvent(window, event);
    // While ImGui wants the mouse, mouse and scroll events stop here; the next line does the same
    // for key events.
    if (((type & QYEventCategoryMouse) != 0 || type == QYEventScroll) && uiWantsMouse()) return;
    if ((type & QYEventCategoryKey) != 0 && uiWantsKeyboard()) return;

    PuxKeyMap* keys = PuxSharedKeyMap;
    const uint32_t platformModifiers = QYEventGetModifiers(event);
    switch (type) {
    case QYEventWindowMoved:
        // A fullscreen window's position is not stored.
        if (!isFullscreen()) storeWindowPosition(windowPosition());
        break;
    case QYEventWindowResized: {
        const PuxPoint size = windowSize();
        // The safe area is always reported as an empty rectangle at the origin.
        const PuxRect safeArea{{0, 0}, {0, 0}};
        PuxSetWindowSizeAndSafeArea(size, safeArea);
        storeWindowSize(size);
        storeSafeArea(safeArea);
        break;
    }
    case QYEventWindowClose:
        if (shouldTerminate()) quit();
        break;
    case QYEventKeyDown: {
        const int32_t platformKey = QYEventGetKeyCode(event);
        const int32_t engineKey = keys->keyFromPlatform(platformKey);
        // A key with no engine mapping is ignored completely, even in text input mode.
        if (engineKey == 0) break;
        uint32_t modifiers = keys->modifiersFromPlatform(platformModifiers);
        // Editing keys reach textInput before the repeat check, so a held key keeps editing text
        // while keyDown fires only for the first press.
        if (textInputMode != 0) {
            uint32_t textModifiers = modifiers;
            const int32_t code = editingCode(engineKey, platformModifiers, textModifiers);
            if (code != 0) textInput(nullptr, code, textModifiers);
        }
        if (QYEventIsRepeat(event)) break;
        keyDownRaw(platformKey, engineKey, QYKeyGetName(platformKey));
        keyDown(engineKey, modifiers);
        break;
    }
    case QYEventKeyUp: {
        if (QYEventIsRepeat(event)) break;
        const int32_t engineKey = keys->keyFromPlatform(QYEventGetKeyCode(event));
        if (engineKey != 0) keyUp(engineKey, keys->modifiersFromPlatform(platformModifiers));
        break;
    }
    case QYEventKeyCharacter:
        if (textInputMode != 0)
            textInput(QYEventGetCharacter(event), 0, keys->modifiersFromPlatform(platformModifiers));
        break;
    case QYEventMouseEntered:
    case QYEventMouseExited: {
        const PuxPoint point = toWindowPixels(QYEventGetLocation(event));
        // Entering or leaving reports a move only when the position changed and no button is held;
        // leaving always ends with a cancel.
        if (point.x != lastPointer.x || point.y != lastPointer.y) {
            lastPointer = point;
            if (QYMouseGetButtons(QYWindowControllerGetMouse(window)) == 0) pointerMoved(point, 0);
        }
        if (type == QYEventMouseExited) pointerCancelled(point, 0, 0);
        break;
    }
    case QYEventMouseMoved: {
        const PuxPoint point = toWindowPixels(QYEventGetLocation(event));
        // A move to the same position as the last one is not reported.
        if (point.x == lastPointer.x && point.y == lastPointer.y) break;
        lastPointer = point;
        pointerMoved(point, 0);
        break;
    }
    case QYEventMouseDown:
    case QYEventMouseUp: {
        lastPointer = toWindowPixels(QYEventGetLocation(event));
        const int32_t button = QYEventGetMouseButton(event);
        // Only buttons 0 to 2 are reported; for example, button 1 gives bit 2 and pointer number
        // 2.
        if (button < 0 || button > 2) break;
        const int32_t bits[3] = {1, 2, 4};
        if (type == QYEventMouseDown)
            pointerDown(lastPointer, bits[button], button + 1);
        else
            pointerUp(lastPointer, bits[button], button + 1);
        break;
    }
    case QYEventMouseDragged: {
        lastPointer = toWindowPixels(QYEventGetLocation(event));
        const uint32_t held = QYEventGetMouseButtons(event);
        // When several buttons are held, only the lowest is reported; for example, held 6 reports
        // bit 2 as number 2, and none held reports a move.
        if ((held & 1) != 0)
            pointerDragged(lastPointer, 1, 1);
        else if ((held & 2) != 0)
            pointerDragged(lastPointer, 2, 2);
        else if ((held & 4) != 0)
            pointerDragged(lastPointer, 4, 3);
        else
            pointerMoved(lastPointer, 0);
        break;
    }
    case QYEventTouchBegan:
    case QYEventTouchMoved:
    case QYEventTouchEnded: {
        const PuxPoint point = toWindowPixels(QYEventGetLocation(event));
        const int32_t touch = QYEventGetTouchID(event);
        if (type == QYEventTouchBegan)
            pointerDown(point, TouchButton, touch);
        else if (type == QYEventTouchMoved)
            pointerDragged(point, TouchButton, touch);
        else
            pointerUp(point, TouchButton, touch);
        break;
    }
    case QYEventTouchCancelled:
        // A cancelled touch has no location, so it is reported at (0, 0).
        pointerCancelled(PuxPoint(0, 0), TouchButton, QYEventGetTouchID(event));
        break;
    case QYEventScroll: {
        const Vector2 delta = QYEventGetDelta(event);
        if (std::fabs(delta.x) > ScrollThreshold || std::fabs(delta.y) > ScrollThreshold)
            scrollWheel(toPoint(delta), 0);
        break;
    }
    case QYEventGamepadStickMoved: {
        const int32_t stick = QYEventGetStick(event);
        // Each stick event updates one stored position and reports both; sticks other than 1 and 2
        // are ignored.
        if (stick == 1)
            stick1Position = toPoint(QYEventGetLocation(event));
        else if (stick == 2)
            stick2Position = toPoint(QYEventGetLocation(event));
        else
            break;
        gamepadStickMoved(stick1Position, stick2Position);
        break;
    }
    case QYEventGamepadButtonDown:
    case QYEventGamepadButtonUp: {
        // Gamepad buttons with no engine code are dropped.
        const int32_t code = keys->specialKeyFromPlatform(QYEventGetGamepadButton(event));
        if (code != 0) gamepadButton(code, type == QYEventGamepadButtonDown);
        break;
    }
    default:
        break;
    }
}

// Edges come from the stick-state word: a direction whose now bit is set and previous bit clear
// sends base + direction as pressed, the reverse sends released; for example, a right byte (byte
// 0) of 0x01 presses base + 1.
void PuxNativeApp::pollGamepad(int32_t group, int32_t base) {
    QYGamepad* gamepad = window != nullptr ? QYWindowControllerGetPrimaryGamepad(window) : nullptr;
    if (gamepad == nullptr) return;
    const uint32_t word = QYGamepadGetStickState(gamepad, group);
    // Left, right, up, down: the order the edges are reported in.
    const int32_t order[4] = {3, 1, 0, 2};
    for (int32_t direction : order) {
        const uint32_t state = (word >> (8 * DirectionBytes[direction])) & 0xFF;
        const bool now = (state & 1) != 0;
        const bool before = (state & 2) != 0;
        if (now && !before)
            gamepadButton(base + direction, true);
        else if (before && !now)
            gamepadButton(base + direction, false);
    }
}

bool PuxNativeApp::isInputDown(int32_t code) {
    // While ImGui wants the keyboard, every input reads as up, including mouse buttons and gamepad
    // inputs.
    if (uiWantsKeyboard() || window == nullptr) return false;
    // Mouse codes 1, 2 and 4 map to button indices 0, 1 and 2.
    if (code == 1 || code == 2 || code == 4) {
        const int32_t button = code == 1 ? 0 : code == 2 ? 1 : 2;
        return (QYMouseGetButtonState(QYWindowControllerGetMouse(window), button) & 1) != 0;
    }
    if ((code & GamepadCodeBit) == 0)
        return (QYKeyboardGetKeyState(QYWindowControllerGetKeyboard(window),
                                      PuxSharedKeyMap->platformFromKey(code)) &
                1) != 0;
    QYGamepad* gamepad = QYWindowControllerGetPrimaryGamepad(window);
    if (gamepad == nullptr) return false;
    // For example, 16409 has offset 9, which is group 2, direction 1 (right), and so byte 0 of the
    // state word.
    if (code >= FirstDirectionCode && code <= LastDirectionCode) {
        const int32_t offset = code - FirstDirectionCode;
        const uint32_t word = QYGamepadGetStickState(gamepad, offset / 4);
        return ((word >> (8 * DirectionBytes[offset % 4])) & 1) != 0;
    }
    // Other gamepad codes are mapped back to the platform button and read from bit 0 of its state.
    return (QYGamepadGetButtonState(gamepad, PuxSharedKeyMap->platformFromSpecialKey(code)) & 1) != 0;
}
