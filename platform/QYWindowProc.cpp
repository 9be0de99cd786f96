// The window procedure of every window controller: the class procedure that finds the controller
// behind a window and hands it each message inside its own autorelease pool, and the controller's
// default windowProc, which turns the window-state messages into calls of its interface and hands
// the input messages to its input rows.
#include "platform/QYApplication.h"
#include "platform/QYWindowController.h"
#include "platform/QYWindowProcPrivate.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Windows.h"

#include <atomic>

namespace {

// WM_MENUCHAR's answer that closes the menu without a beep (MNC_CLOSE in the high word).
constexpr LRESULT menuCharClose = 0x10000;

class AutoreleasePoolScope {
public:
    AutoreleasePoolScope() { KZPushAutoreleasePool(); }
    ~AutoreleasePoolScope() { KZPopAutoreleasePool(); }
    AutoreleasePoolScope(const AutoreleasePoolScope&) = delete;
    AutoreleasePoolScope& operator=(const AutoreleasePoolScope&) = delete;
};

struct WindowSize {
    LONG width;
    LONG height;
};

// The whole window's size for a client size, at the window's DPI, with its current styles.
WindowSize windowSizeForClient(QYWindowController* controller, LONG clientWidth, LONG clientHeight) {
    HWND window = controller->hWnd;
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(
        &rect, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), controller->menu != nullptr,
        static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), GetDpiForWindow(window));
    return WindowSize{rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT handleMinMaxInfo(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    if (controller->minWidth <= 0 && controller->minHeight <= 0)
        return DefWindowProcW(controller->hWnd, WM_GETMINMAXINFO, wParam, lParam);
    const WindowSize minimum = windowSizeForClient(controller, controller->minWidth, controller->minHeight);
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (controller->minWidth > 0) info->ptMinTrackSize.x = minimum.width;
    if (controller->minHeight > 0) info->ptMinTrackSize.y = minimum.height;
    return 0;
}

// The client size in pixels stays as it is; the suggested rectangle in lParam is not used.
LRESULT handleDpiChanged(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    HWND window = controller->hWnd;
    RECT client{};
    if (GetClientRect(window, &client)) {
        const WindowSize size =
            windowSizeForClient(controller, client.right - client.left, client.bottom - client.top);
        SetWindowPos(window, nullptr, 0, 0, size.width, size.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    QYWindowControllerResizeRenderTarget(controller);
    return DefWindowProcW(window, WM_DPICHANGED, wParam, lParam);
}

} // namespace

LRESULT QYWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        EnableNonClientDpiScaling(window);
    } else if (message == WM_CREATE) {
        auto* controller =
            static_cast<QYWindowController*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
        // The messages sent while CreateWindowExW runs (the minimum size among them) already need
        // the handle, which the controller would otherwise learn only when creation returns.
        if (controller != nullptr && controller->hWnd == nullptr) controller->hWnd = window;
    }
    auto* controller = reinterpret_cast<QYWindowController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (controller == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    const AutoreleasePoolScope pool;
    const LRESULT result =
        QYWindowControllerGetInterface(controller)->windowProc(controller, message, wParam, lParam);
    // The window is gone, also when its creation failed after WM_CREATE gave the controller its
    // handle: the controller must not keep a handle that may name nothing, or another window.
    if (message == WM_NCDESTROY && controller->hWnd == window) controller->hWnd = nullptr;
    return result;
}

LRESULT QYWindowControllerWindowProc(QYWindowController* controller, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
    QYWindowControllerInterface* slots = QYWindowControllerGetInterface(controller);
    switch (message) {
    case WM_MOVE:
        slots->windowDidMove(controller);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            controller->minimized = true;
            slots->windowDidMinimize(controller);
            return 0;
        }
        if (controller->minimized) {
            controller->minimized = false;
            slots->windowDidRestore(controller);
        }
        slots->windowDidResize(controller);
        return 0;
    case WM_ACTIVATE:
        if (wParam != 0) {
            QYWindowControllerRegisterRawInput(controller);
            slots->windowDidActivate(controller);
        } else {
            slots->windowDidDeactivate(controller);
        }
        QYWindowProcHoverCheckAtCursor(controller);
        return 0;
    case WM_SETFOCUS:
        slots->windowDidGainFocus(controller);
        return 0;
    case WM_KILLFOCUS:
        slots->windowDidLoseFocus(controller);
        return 0;
    case WM_PAINT:
        // Ticks wait for the first paint, so that a tick never renders into a window not yet shown.
        std::atomic_ref<uint32_t>(controller->painted).store(1, std::memory_order_release);
        return DefWindowProcW(controller->hWnd, message, wParam, lParam);
    case WM_CLOSE:
        if (slots->windowShouldClose(controller)) {
            // The window table may hold the last reference; this one keeps the controller alive
            // until the message's pool is popped.
            KZAutorelease(KZRetain(controller));
            QYApplicationCloseWindow(controller);
        }
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam != 0)
            slots->applicationDidActivate(controller);
        else
            slots->applicationDidDeactivate(controller);
        return 0;
    case WM_GETMINMAXINFO:
        return handleMinMaxInfo(controller, wParam, lParam);
    case WM_DPICHANGED:
        return handleDpiChanged(controller, wParam, lParam);
    case WM_MENUCHAR:
        return menuCharClose;
    default: {
        LRESULT result = 0;
        if (QYWindowProcHandleKeyboardAndMouse(controller, message, wParam, lParam, &result)) return result;
        if (QYWindowProcHandlePointerAndTouch(controller, message, wParam, lParam, &result)) return result;
        return DefWindowProcW(controller->hWnd, message, wParam, lParam);
    }
    }
}
