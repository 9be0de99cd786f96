// Pointer messages: those the mouse sends in pointer mode, GetPointerType, and what DefWindowProcW
// makes of a pointer message left unhandled: the legacy mouse messages it stands for, sent at
// once, or a WM_TOUCH packet for a touch pointer of a window registered for touch.
#include "sys/win32/Win32Pointer.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Input.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/base/Win32Errors.h"

using namespace Win32StandIn;

namespace {

// Touch and pen messages carry the signature; 0x80 in the low byte tells touch from pen.
constexpr LPARAM touchExtraInfo = MI_WP_SIGNATURE | 0x80;

struct LegacyButton {
    WPARAM keyFlag;
    WORD pointerFlag;
    UINT downMessage;
    UINT upMessage;
    WORD extraButton;
};

// In the order the legacy messages report a change of several buttons at once.
constexpr LegacyButton legacyButtons[] = {
    {MK_LBUTTON, POINTER_MESSAGE_FLAG_FIRSTBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
    {MK_RBUTTON, POINTER_MESSAGE_FLAG_SECONDBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
    {MK_MBUTTON, POINTER_MESSAGE_FLAG_THIRDBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, 0},
    {MK_XBUTTON1, POINTER_MESSAGE_FLAG_FOURTHBUTTON, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1},
    {MK_XBUTTON2, POINTER_MESSAGE_FLAG_FIFTHBUTTON, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2},
};

WPARAM modifierFlags() {
    WPARAM flags = 0;
    if (GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
    return flags;
}

POINT screenPoint(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// The client point of a screen point packed as a legacy message's lParam; nothing for a window
// that is gone.
bool clientLParam(HWND window, POINT screen, LPARAM& lParam) {
    const auto record = findWindow(window);
    if (!record) return false;
    lParam = makeLParam(screen.x - record->x, screen.y - record->y);
    return true;
}

void sendMouseLegacy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    InputState& state = input();
    LPARAM client = 0;
    if (!clientLParam(window, screenPoint(lParam), client)) return;
    WPARAM buttons = state.legacyButtons;
    WPARAM wanted = 0;
    for (const LegacyButton& button : legacyButtons)
        if (IS_POINTER_FLAG_SET_WPARAM(wParam, button.pointerFlag)) wanted |= button.keyFlag;
    bool changed = false;
    for (const LegacyButton& button : legacyButtons) {
        if (((buttons ^ wanted) & button.keyFlag) == 0) continue;
        changed = true;
        const bool down = (wanted & button.keyFlag) != 0;
        buttons ^= button.keyFlag;
        state.legacyButtons = buttons;
        const WPARAM legacyWParam =
            buttons | modifierFlags() | (static_cast<WPARAM>(button.extraButton) << 16);
        sendWithExtraInfo(window, down ? button.downMessage : button.upMessage, legacyWParam, client, 0);
    }
    if (!changed && message != WM_POINTERDOWN && message != WM_POINTERUP)
        sendWithExtraInfo(window, WM_MOUSEMOVE, buttons | modifierFlags(), client, 0);
}

// A primary touch stands in for the left button of a mouse that moves to it first.
void sendTouchLegacy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IS_POINTER_PRIMARY_WPARAM(wParam)) return;
    LPARAM client = 0;
    if (!clientLParam(window, screenPoint(lParam), client)) return;
    switch (message) {
    case WM_POINTERDOWN:
        sendWithExtraInfo(window, WM_MOUSEMOVE, modifierFlags(), client, touchExtraInfo);
        sendWithExtraInfo(window, WM_LBUTTONDOWN, MK_LBUTTON | modifierFlags(), client, touchExtraInfo);
        break;
    case WM_POINTERUPDATE:
        sendWithExtraInfo(window, WM_MOUSEMOVE, MK_LBUTTON | modifierFlags(), client, touchExtraInfo);
        break;
    case WM_POINTERUP:
        sendWithExtraInfo(window, WM_LBUTTONUP, modifierFlags(), client, touchExtraInfo);
        break;
    default:
        break;
    }
}

} // namespace

namespace Win32StandIn {

WORD pointerButtonFlags(WPARAM keyFlags) {
    WORD flags = POINTER_MESSAGE_FLAG_INRANGE | POINTER_MESSAGE_FLAG_PRIMARY;
    for (const LegacyButton& button : legacyButtons)
        if ((keyFlags & button.keyFlag) != 0) flags |= button.pointerFlag | POINTER_MESSAGE_FLAG_INCONTACT;
    return flags;
}

void postMousePointer(HWND window, UINT message, WORD high, POINT screen) {
    postTo(window, message, WIN32_MOUSE_POINTER_ID | (static_cast<WPARAM>(high) << 16),
           makeLParam(screen.x, screen.y), 0);
}

LRESULT defaultPointerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT32 id = GET_POINTERID_WPARAM(wParam);
    if (message == WM_NCPOINTERUPDATE) return 0;
    if (isTouchPointer(id)) {
        if (IsTouchWindow(window, nullptr))
            sendTouchPacket(window, message, wParam, lParam);
        else
            sendTouchLegacy(window, message, wParam, lParam);
        return 0;
    }
    if (id != WIN32_MOUSE_POINTER_ID) return 0;
    if (message == WM_POINTERWHEEL || message == WM_POINTERHWHEEL) {
        const WPARAM legacyWParam =
            input().legacyButtons | modifierFlags() | (static_cast<WPARAM>(HIWORD(wParam)) << 16);
        sendWithExtraInfo(window, message == WM_POINTERWHEEL ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL, legacyWParam,
                          lParam, 0);
        return 0;
    }
    sendMouseLegacy(window, message, wParam, lParam);
    return 0;
}

} // namespace Win32StandIn

BOOL GetPointerType(UINT32 pointerId, POINTER_INPUT_TYPE* pointerType) {
    if (pointerType == nullptr || (pointerId != WIN32_MOUSE_POINTER_ID && !isTouchPointer(pointerId))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pointerType = pointerId == WIN32_MOUSE_POINTER_ID ? PT_MOUSE : PT_TOUCH;
    return TRUE;
}
