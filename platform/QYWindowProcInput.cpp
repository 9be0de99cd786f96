// The keyboard and legacy mouse rows of the window procedure: key messages become keyboard state
// and key events, WM_CHAR becomes character events, and the legacy mouse messages drive the
// hover tracking, moves, button sync with capture and scrolling that the pointer rows share.
#include "platform/QYEvent.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYWindowController.h"
#include "platform/QYWindowProcPrivate.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZTime.h"
#include "sys/win32/Win32Input.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Windows.h"

namespace {

// Bit 30 of a key message holds the previous key state. It is set when the key was already down,
// that is, on auto-repeat.
constexpr LPARAM autoRepeatBit = LPARAM{1} << 30;
// Bit 29, the context code, is set when Alt is held.
constexpr LPARAM altDownBit = LPARAM{1} << 29;
// Bit 24 marks extended keys, which tells right Ctrl and Alt from left.
constexpr LPARAM extendedKeyBit = LPARAM{1} << 24;
// Keeps the upper 24 of the low 32 bits of GetMessageExtraInfo for comparison with
// MI_WP_SIGNATURE.
constexpr LPARAM touchSignatureMask = 0xFFFFFF00;
constexpr int32_t mouseButtonCount = 5;
// This mask keeps bits 0-4, one per button in legacyButtonFlags order.
constexpr uint32_t mouseButtonMask = 0x1F;
// One wheel notch is 120 units. A delta of 240 scrolls 2.0, and a fine wheel's 30 scrolls 0.25.
constexpr float wheelNotch = 120.0f;
constexpr char32_t replacementCharacter = 0xFFFD;

// The legacy key flag of each mouse button 0-4.
constexpr WPARAM legacyButtonFlags[mouseButtonCount] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_XBUTTON1,
                                                        MK_XBUTTON2};

// The modifier flag a key sets while it is held; 0 for every other key.
uint32_t modifierOfKey(int32_t key) {
    switch (key) {
    case KeyLeftShift:
        return QYModifierLeftShift;
    case KeyRightShift:
        return QYModifierRightShift;
    case KeyLeftControl:
        return QYModifierLeftControl;
    case KeyRightControl:
        return QYModifierRightControl;
    case KeyLeftAlt:
        return QYModifierLeftAlt;
    case KeyRightAlt:
        return QYModifierRightAlt;
    case KeyLeftMeta:
        return QYModifierLeftMeta;
    case KeyRightMeta:
        return QYModifierRightMeta;
    case KeyCapsLock:
        return QYModifierCapsLock;
    case KeyNumberLock:
        return QYModifierNumberLock;
    case KeyFunction:
        return QYModifierFunction;
    default:
        return 0;
    }
}

// An event of the keyboard (data and source) with the live modifiers and mouse state.
QYEvent* newKeyboardEvent(QYWindowController* controller, int32_t type) {
    // The keyboard serves as both the event's data and its source.
    QYKeyboard* keyboard = controller->keyboard;
    QYMouse* mouse = controller->mouse;
    QYEvent* event = QYEventInit(KZAlloc(QYEventClass(), 0), type, KZGetElapsedTime(), keyboard, keyboard);
    QYEventSetModifiers(event, QYKeyboardGetLiveModifiers(keyboard));
    QYEventSetMouseButtons(event, QYMouseGetLiveButtons(mouse));
    QYEventSetLocation(event, QYMouseGetLiveLocation(mouse));
    QYEventSetPreviousLocation(event, QYMouseGetPreviousLiveLocation(mouse));
    return event;
}

void keyDown(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    const int32_t key =
        QYKeyMapLookup(QYMapVirtualKey(static_cast<UINT>(wParam), lParam), QYKeyMapForVirtualKeys());
    QYKeyboardKeyDown(controller->keyboard, key);
    const uint32_t modifier = modifierOfKey(key);
    // The modifier is set only on the first press, not on auto-repeat. The key-down event is still
    // raised for every repeat.
    if ((lParam & autoRepeatBit) == 0 && modifier != 0)
        QYKeyboardSetModifiers(controller->keyboard, modifier);
    QYWindowControllerRaiseKeyEvent(controller, QYEventKeyDown, key);
}

void keyUp(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    const int32_t key =
        QYKeyMapLookup(QYMapVirtualKey(static_cast<UINT>(wParam), lParam), QYKeyMapForVirtualKeys());
    QYKeyboardKeyUp(controller->keyboard, key);
    const uint32_t modifier = modifierOfKey(key);
    // Caps Lock and Num Lock are cleared on release too. Their modifier flags therefore show the
    // key being held, not the lock state.
    if (modifier != 0) QYKeyboardClearModifiers(controller->keyboard, modifier);
    QYWindowControllerRaiseKeyEvent(controller, QYEventKeyUp, key);
}

// Alt+Enter and Alt+F4 act before the key itself is handled.
void systemKeyDown(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    // wParam is compared as the raw virtual key, before left/right mapping.
    const bool alt = (lParam & altDownBit) != 0;
    if (alt && wParam == VK_RETURN && (controller->options & QYWindowOptionAltEnterFullscreen) != 0) {
        QYWindowControllerToggleFullscreen(controller);
    } else if (alt && wParam == VK_F4 && (controller->options & QYWindowOptionAltF4Closes) != 0) {
        // Closing may drop the window table's reference, whose pool ends with the nested WM_CLOSE;
        // the key below still needs the controller.
        KZAutorelease(KZRetain(controller));
        // SendMessageW runs the close synchronously, before the key below is handled.
        SendMessageW(controller->hWnd, WM_CLOSE, 0, 0);
    }
    // The key is raised even after a fullscreen toggle or a close, so handlers also see Alt+Enter
    // and Alt+F4.
    keyDown(controller, wParam, lParam);
}

void raiseCharacter(QYWindowController* controller, char32_t code) {
    // The buffer is zeroed and the longest encoding is 4 bytes, so the text always ends in 0. Code
    // 0 gives an empty string.
    char text[8] = {};
    if (code < 0x80) {
        text[0] = static_cast<char>(code);
    } else if (code < 0x800) {
        text[0] = static_cast<char>(0xC0 | (code >> 6));
        text[1] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text[0] = static_cast<char>(0xE0 | (code >> 12));
        text[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text[2] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // This encodes as UTF-8. U+00E9 gives C3 A9; U+1F600 gives F0 9F 98 80.
        text[0] = static_cast<char>(0xF0 | (code >> 18));
        text[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text[3] = static_cast<char>(0x80 | (code & 0x3F));
    }
    QYEvent* event = newKeyboardEvent(controller, QYEventKeyCharacter);
    QYEventSetCharacter(event, text);
    QYWindowProcDeliver(controller, event);
}

// WM_CHAR brings one UTF-16 unit at a time. A high surrogate waits for the low half that follows
// it, so that a character beyond U+FFFF arrives as one event; a half without its partner becomes
// U+FFFD rather than a broken byte sequence.
void character(QYWindowController* controller, WPARAM wParam) {
    // Only the low 16 bits carry the UTF-16 unit.
    const auto unit = static_cast<char16_t>(wParam & 0xFFFF);
    const char16_t pending = controller->pendingHighSurrogate;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low && pending != 0) {
        controller->pendingHighSurrogate = 0;
        raiseCharacter(controller,
                       0x10000 + ((char32_t{pending} - 0xD800) << 10) + (char32_t{unit} - 0xDC00));
        return;
    }
    // A pending high surrogate followed by anything but a low one becomes U+FFFD first. The
    // current unit is then handled on its own.
    if (pending != 0) {
        controller->pendingHighSurrogate = 0;
        raiseCharacter(controller, replacementCharacter);
    }
    if (high) {
        // The pending half lives in the controller, so it spans WM_CHAR messages.
        controller->pendingHighSurrogate = unit;
        return;
    }
    raiseCharacter(controller, low ? replacementCharacter : char32_t{unit});
}

// MK_LBUTTON with MK_XBUTTON1 gives bits 0 and 3, that is, 0x9.
uint32_t buttonsOfLegacyFlags(WPARAM wParam) {
    uint32_t mask = 0;
    for (int32_t button = 0; button < mouseButtonCount; ++button)
        if ((wParam & legacyButtonFlags[button]) != 0) mask |= 1u << button;
    return mask;
}

// Returns the lowest held button, so 0x9 gives 0. It returns -1 when none is held, which
// QYWindowProcMouseMove reads as no button.
int32_t firstButton(uint32_t mask) {
    for (int32_t button = 0; button < mouseButtonCount; ++button)
        if ((mask & (1u << button)) != 0) return button;
    return -1;
}

// Legacy mouse messages count only while neither raw nor pointer input owns the mouse, and never
// when Windows made them from touch or pen input.
bool legacyMouseApplies(QYWindowController* controller) {
    if ((controller->options & (QYWindowOptionRawMouse | QYWindowOptionPointerMouse)) != 0) return false;
    return (GetMessageExtraInfo() & touchSignatureMask) != MI_WP_SIGNATURE;
}

} // namespace

// Windows reports VK_SHIFT, VK_CONTROL and VK_MENU without a side. Shift's side comes from the
// scan code in bits 16-23; Ctrl's and Alt's come from the extended bit.
UINT QYMapVirtualKey(UINT virtualKey, LPARAM lParam) {
    const bool extended = (lParam & extendedKeyBit) != 0;
    switch (virtualKey) {
    case VK_SHIFT:
        return MapVirtualKeyW(static_cast<UINT>((lParam >> 16) & 0xFF), MAPVK_VSC_TO_VK_EX);
    case VK_CONTROL:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return extended ? VK_RMENU : VK_LMENU;
    default:
        return virtualKey;
    }
}

void QYWindowProcDeliver(QYWindowController* controller, QYEvent* event) {
    QYWindowControllerGetInterface(controller)->handleEvent(controller, event);
    // Drops the reference the caller built the event with, once the handler returns.
    KZRelease(event);
}

// Moves need their own option, separate from other mouse events. The caller has already updated
// the mouse state either way.
void QYWindowProcRaiseMouseEvent(QYWindowController* controller, int32_t type, Vector2 delta,
                                 int32_t button) {
    const uint32_t needed =
        type == QYEventMouseMoved ? QYWindowOptionMouseMovedEvents : QYWindowOptionMouseEvents;
    if ((controller->options & needed) == 0) return;
    QYMouse* mouse = controller->mouse;
    QYEvent* event = QYEventInit(KZAlloc(QYEventClass(), 0), type, KZGetElapsedTime(), mouse, mouse);
    QYEventSetModifiers(event, QYKeyboardGetLiveModifiers(controller->keyboard));
    QYEventSetMouseButtons(event, QYMouseGetLiveButtons(mouse));
    QYEventSetLocation(event, QYMouseGetLiveLocation(mouse));
    QYEventSetPreviousLocation(event, QYMouseGetPreviousLiveLocation(mouse));
    QYEventSetDelta(event, delta);
    QYEventSetMouseButton(event, button);
    QYWindowProcDeliver(controller, event);
}

void QYWindowProcHoverCheck(QYWindowController* controller, int32_t x, int32_t y) {
    RECT client{};
    if (!GetClientRect(controller->hWnd, &client)) return;
    // The client rectangle is half-open: x equal to right counts as outside.
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom)
        QYWindowProcMouseEntered(controller);
    else
        QYWindowProcMouseExited(controller);
}

void QYWindowProcHoverCheckAtCursor(QYWindowController* controller) {
    POINT cursor{};
    if (!GetCursorPos(&cursor) || !ScreenToClient(controller->hWnd, &cursor)) return;
    QYWindowProcHoverCheck(controller, cursor.x, cursor.y);
}

void QYWindowProcMouseEntered(QYWindowController* controller) {
    HWND window = controller->hWnd;
    // Entry counts only for the active window, and only once until an exit.
    if (GetActiveWindow() != window || controller->mouseInside) return;
    if ((controller->options & QYWindowOptionPointerMouse) == 0) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
        // TME_LEAVE asks for one WM_MOUSELEAVE, which leads to QYWindowProcMouseExited. It is
        // armed again at each entry because the exit resets mouseInside.
        TrackMouseEvent(&track);
    }
    controller->mouseInside = true;
    QYWindowControllerGetInterface(controller)->mouseDidEnter(controller);
}

void QYWindowProcMouseExited(QYWindowController* controller) {
    // A repeated exit raises nothing.
    if (!controller->mouseInside) return;
    controller->mouseInside = false;
    QYWindowControllerGetInterface(controller)->mouseDidExit(controller);
}

void QYWindowProcMouseMove(QYWindowController* controller, int32_t x, int32_t y, int32_t heldButton) {
    QYWindowProcHoverCheck(controller, x, y);
    // Outside the client area the window reports motion only while a button is held.
    if (heldButton < 0 && !controller->mouseInside) return;
    const Vector2 location = QYWindowControllerClientToNormalizedPoint(
        controller, Vector2{static_cast<float>(x), static_cast<float>(y)});
    QYMouse* mouse = controller->mouse;
    const Vector2 previous = QYMouseGetLiveLocation(mouse);
    QYMouseSetLocation(mouse, location.x, location.y);
    // The delta is in normalised units. Moving 32 pixels right in a 640-wide client gives 0.1.
    const Vector2 delta{location.x - previous.x, location.y - previous.y};
    QYMouseAddDelta(mouse, delta.x, delta.y);
    if (heldButton < 0)
        QYWindowProcRaiseMouseEvent(controller, QYEventMouseMoved, delta, 0);
    else
        QYWindowProcRaiseMouseEvent(controller, QYEventMouseDragged, delta, heldButton);
}

// Raises one down or up for each button whose bit differs from the live state, in order 0-4. From
// live 0x1 to 0x2, button 0's up comes before button 1's down.
void QYWindowProcButtonSync(QYWindowController* controller, uint32_t buttonMask) {
    QYMouse* mouse = controller->mouse;
    const uint32_t old = QYMouseGetLiveButtons(mouse) & mouseButtonMask;
    for (int32_t button = 0; button < mouseButtonCount; ++button) {
        const uint32_t bit = 1u << button;
        if ((buttonMask & bit) != 0 && (old & bit) == 0) {
            QYMouseButtonDown(mouse, button);
            QYWindowProcRaiseMouseEvent(controller, QYEventMouseDown, Vector2{0.0f, 0.0f}, button);
        } else if ((buttonMask & bit) == 0 && (old & bit) != 0) {
            QYMouseButtonUp(mouse, button);
            QYWindowProcRaiseMouseEvent(controller, QYEventMouseUp, Vector2{0.0f, 0.0f}, button);
        }
    }
    // With capture on, the first press captures the mouse and the last release frees it. Drags
    // leaving the client area keep arriving.
    if ((controller->options & QYWindowOptionCaptureMouse) == 0) return;
    // This is read after the updates above, so it reflects the new buttons.
    const uint32_t now = QYMouseGetLiveButtons(mouse) & mouseButtonMask;
    if (old == 0 && now != 0)
        SetCapture(controller->hWnd);
    else if (old != 0 && now == 0)
        ReleaseCapture();
}

void QYWindowProcScroll(QYWindowController* controller, float x, float y) {
    QYMouse* mouse = controller->mouse;
    // The scroll is added to the mouse even when scroll events are off. The event itself has no
    // source.
    QYMouseAddScroll(mouse, x, y);
    if ((controller->options & QYWindowOptionScrollEvents) == 0) return;
    QYEvent* event =
        QYEventInit(KZAlloc(QYEventClass(), 0), QYEventScroll, KZGetElapsedTime(), nullptr, mouse);
    QYEventSetModifiers(event, QYKeyboardGetLiveModifiers(controller->keyboard));
    QYEventSetMouseButtons(event, QYMouseGetLiveButtons(mouse));
    QYEventSetLocation(event, QYMouseGetLiveLocation(mouse));
    QYEventSetPreviousLocation(event, QYMouseGetPreviousLiveLocation(mouse));
    QYEventSetDelta(event, Vector2{x, y});
    QYWindowProcDeliver(controller, event);
}

bool QYWindowProcHandleKeyboardAndMouse(QYWindowController* controller, UINT message, WPARAM wParam,
                                        LPARAM lParam, LRESULT* result) {
    *result = 0;
    // Returns true when a message is taken, with result 0 unless WM_CHAR goes to DefWindowProcW.
    // Key messages ignore the key-events option; only WM_CHAR checks it.
    switch (message) {
    case WM_KEYDOWN:
        keyDown(controller, wParam, lParam);
        return true;
    case WM_SYSKEYDOWN:
        systemKeyDown(controller, wParam, lParam);
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        keyUp(controller, wParam, lParam);
        return true;
    case WM_CHAR:
        if ((controller->options & QYWindowOptionKeyEvents) == 0)
            *result = DefWindowProcW(controller->hWnd, message, wParam, lParam);
        else
            character(controller, wParam);
        return true;
    case WM_MOUSEMOVE:
        if (legacyMouseApplies(controller))
            QYWindowProcMouseMove(controller, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                                  firstButton(buttonsOfLegacyFlags(wParam)));
        // Legacy messages are taken even when ignored, so they never reach DefWindowProcW.
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        // wParam holds every button's state after the change, so one sync covers all eight
        // messages.
        if (legacyMouseApplies(controller)) QYWindowProcButtonSync(controller, buttonsOfLegacyFlags(wParam));
        return true;
    case WM_MOUSEWHEEL:
        if (legacyMouseApplies(controller))
            QYWindowProcScroll(controller, 0.0f,
                               static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / wheelNotch);
        return true;
    case WM_MOUSELEAVE:
        // This runs whatever the input options, since only tracking started at entry asks for it.
        QYWindowProcMouseExited(controller);
        return true;
    default:
        return false;
    }
}
