// The window procedure of every window controller: the class procedure that finds the controller
// behind a window and hands it each message inside its own autorelease pool, and the controller's
// default windowProc, which leaves every message to DefWindowProcW.
#include "platform/QYWindowController.h"

#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"

LRESULT QYWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) EnableNonClientDpiScaling(window);
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* controller = reinterpret_cast<QYWindowController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (controller == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    KZPushAutoreleasePool();
    const LRESULT result =
        QYWindowControllerGetInterface(controller)->windowProc(controller, message, wParam, lParam);
    KZPopAutoreleasePool();
    return result;
}

LRESULT QYWindowControllerWindowProc(QYWindowController* controller, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
    return DefWindowProcW(controller != nullptr ? controller->hWnd : nullptr, message, wParam, lParam);
}
