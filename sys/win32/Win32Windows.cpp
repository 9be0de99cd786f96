// Window classes, windows, activation and focus. Every call changes the record first, then has the
// back end mirror it, then sends the messages the change makes, so that SDL's later echo of the
// same state finds nothing new to report. A procedure may destroy its window inside any of those
// messages: each later step looks the window up again.
#include "sys/win32/Win32Windows.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Text.h"

#include <algorithm>
#include <string>

using namespace Win32StandIn;

namespace {

// One registered class. findClass hands out copies of these, so callers can keep using a class's
// procedure, style and brush after the table lock is released.
struct WindowClass {
    std::u16string name;
    ATOM atom;
    WNDPROC procedure;
    UINT style;
    HBRUSH background;
};

// The lock guards both the class list and nextAtom. Atoms are handed out from 0xC000 upward and
// nextAtom only ever grows here, so an atom is never given to two classes.
struct ClassTable {
    std::mutex lock;
    std::vector<WindowClass> classes;
    ATOM nextAtom = 0xC000;
};

// A function-local static, built on first use and kept for the rest of the program, independent of
// any back end.
ClassTable& classTable() {
    static ClassTable table;
    return table;
}

// Used only when CreateWindowExW gets CW_USEDEFAULT for the width or height.
constexpr int defaultWidth = 640;
constexpr int defaultHeight = 480;

// A name pointer whose value fits in 16 bits is an atom, as MAKEINTATOM builds it. For example,
// MAKEINTATOM(0xC000) shifted right by 16 gives 0, so it is never read as text.
bool isAtom(LPCWSTR name) {
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

// Folds only A to Z. Every other unit, including non-ASCII letters, must match exactly.
char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Stops at other's terminator and fails as soon as other runs past name or a unit differs. "Main"
// against "MAINX" fails at index 4. "Main" against "MA" ends the loop at 2, and 2 is not 4, so it
// fails too.
bool sameClassName(const std::u16string& name, LPCWSTR other) {
    size_t index = 0;
    for (; other[index] != 0; ++index)
        if (index >= name.size() || lowerAscii(name[index]) != lowerAscii(other[index])) return false;
    return index == name.size();
}

// The class by name or atom, copied; false when there is no such class.
bool findClass(LPCWSTR name, WindowClass& found) {
    // A null name never matches, not even atom 0.
    if (name == nullptr) return false;
    std::lock_guard<std::mutex> guard(classTable().lock);
    for (const WindowClass& windowClass : classTable().classes) {
        // An atom is compared with the class atom. A text name is compared with the class name,
        // ignoring ASCII case.
        const bool matches = isAtom(name)
                                 ? windowClass.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                 : sameClassName(windowClass.name, name);
        if (matches) {
            found = windowClass;
            return true;
        }
    }
    return false;
}

// A null title becomes an empty string.
std::u16string wideText(LPCWSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// With no frame, the window rectangle is the client area on screen. A window at (100, 50) sized
// 640 by 480 gives {100, 50, 740, 530}.
RECT clientRectOnScreen(const WindowRecord& window) {
    return RECT{window.x, window.y, window.x + window.width, window.y + window.height};
}

// Minimised wins over maximised. A minimised window that was maximised keeps both flags, and this
// reports SIZE_MINIMIZED.
WPARAM sizeKind(const WindowRecord& window) {
    return window.minimized ? SIZE_MINIMIZED : window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// The window is looked up again, because a message sent before this one may have destroyed it. A
// window that is gone gets nothing.
void sendSize(HWND handle) {
    if (const auto window = findWindow(handle))
        send(handle, WM_SIZE, sizeKind(*window), makeLParam(window->width, window->height));
}

void sendMove(HWND handle) {
    if (const auto window = findWindow(handle)) send(handle, WM_MOVE, 0, makeLParam(window->x, window->y));
}

// Only a restored window records its rectangle. This way maximising and restoring can return to
// where it was.
void rememberNormal(WindowRecord& window) {
    if (!window.minimized && !window.maximized) window.normal = clientRectOnScreen(window);
}

void setGeometry(WindowRecord& window, const RECT& rect) {
    window.x = rect.left;
    window.y = rect.top;
    window.width = rect.right - rect.left;
    window.height = rect.bottom - rect.top;
}

// Asks the procedure for its tracking sizes; ptMinTrackSize becomes the window's minimum size.
void queryMinimumSize(HWND handle) {
    MINMAXINFO info{};
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    send(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const auto window = findWindow(handle);
    if (!window) return;
    const int width = std::max<LONG>(info.ptMinTrackSize.x, 0);
    const int height = std::max<LONG>(info.ptMinTrackSize.y, 0);
    if (width == window->minimumWidth && height == window->minimumHeight) return;
    window->minimumWidth = width;
    window->minimumHeight = height;
    backEnd()->setMinimumSize(*window);
}

// Sends to each window in windowsInOrder(), with lParam 0.
void sendToEveryWindow(UINT message, WPARAM wParam) {
    for (HWND handle : windowsInOrder())
        send(handle, message, wParam, 0);
}

// A window losing the focus loses its fingers too: each is cancelled.
void moveFocus(HWND handle) {
    InputState& state = input();
    if (state.focus == handle) return;
    const HWND previous = state.focus;
    state.focus = handle;
    if (previous != nullptr) cancelTouchesOf(previous);
    if (previous != nullptr) send(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    if (handle != nullptr && state.focus == handle)
        send(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

// WM_ACTIVATEAPP(FALSE) goes out only when no window is active and the application was still
// marked active. A deferred loss that is followed by a gain in the same pump therefore sends
// nothing. appActive is cleared before sending, so handlers see the new state.
void finishDeactivation() {
    InputState& state = input();
    state.deactivationPending = false;
    if (state.active != nullptr || !state.appActive) return;
    state.appActive = false;
    sendToEveryWindow(WM_ACTIVATEAPP, FALSE);
}

// Sets the invalid-window error and answers FALSE. Callers returning LONG_PTR or int pass this on
// as 0.
BOOL failBadWindow() {
    failInvalidWindow();
    return FALSE;
}

// The window state a ShowWindow command asks for: minimised, maximised, or neither (restored);
// SW_SHOW and SW_SHOWNA keep what the window has.
struct ShowTarget {
    bool minimized;
    bool maximized;
    bool activate;
};

// SW_HIDE never reaches here. Minimising keeps the maximised flag, so a later SW_SHOW or SW_SHOWNA
// returns to it. SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and unknown commands all restore and
// activate.
ShowTarget showTarget(const WindowRecord& window, int command) {
    switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        return {true, window.maximized, false};
    case SW_SHOWMAXIMIZED:
        return {false, true, true};
    case SW_SHOWNOACTIVATE:
        return {false, false, false};
    case SW_SHOW:
        return {window.minimized, window.maximized, true};
    case SW_SHOWNA:
        return {window.minimized, window.maximized, false};
    default:
        return {false, false, true};
    }
}

// Uses the window's monitor, or the primary monitor. An empty rectangle comes back when the
// monitor info cannot be read, and a maximise would then size the window to nothing.
RECT workAreaOf(HWND handle) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &info)) return RECT{};
    return info.rcWork;
}

} // namespace

namespace Win32StandIn {

// The new window becomes active before the old one hears WA_INACTIVE. WM_ACTIVATEAPP(TRUE) reaches
// every window only when the application was inactive. If any of those handlers moved or cleared
// the activation, the rest is skipped. Calling this on the already active window still moves the
// focus to it.
void activate(HWND handle) {
    InputState& state = input();
    if (state.active != handle) {
        const HWND previous = state.active;
        state.active = handle;
        if (previous != nullptr) send(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(handle));
        if (!state.appActive) {
            state.appActive = true;
            sendToEveryWindow(WM_ACTIVATEAPP, TRUE);
        }
        if (state.active != handle) return;
        send(handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    }
    if (state.active == handle && findWindow(handle)) moveFocus(handle);
}

// With waitForPumpEnd, WM_ACTIVATEAPP(FALSE) waits for finishPump, so focus passing between two
// windows in one pump is not reported as the application losing activation. DestroyWindow and
// SW_HIDE pass false and report it at once.
void deactivate(HWND handle, bool waitForPumpEnd) {
    InputState& state = input();
    if (state.active == handle) {
        state.active = nullptr;
        send(handle, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    if (state.focus == handle) moveFocus(nullptr);
    if (waitForPumpEnd)
        state.deactivationPending = true;
    else
        finishDeactivation();
}

// Runs a deactivation that deactivate left pending, if there is one.
void finishPump() {
    if (input().deactivationPending) finishDeactivation();
}

// A reported position equal to the record's is ignored. Otherwise the record changes, the restored
// rectangle follows when the window is restored, and WM_MOVE goes out.
void translateMoved(HWND handle, int x, int y) {
    const auto window = findWindow(handle);
    if (!window || (window->x == x && window->y == y)) return;
    window->x = x;
    window->y = y;
    rememberNormal(*window);
    sendMove(handle);
}

// A real size change also leaves a paint pending, which UpdateWindow turns into WM_PAINT.
void translateResized(HWND handle, int width, int height) {
    const auto window = findWindow(handle);
    if (!window || (window->width == width && window->height == height)) return;
    window->width = width;
    window->height = height;
    window->paintPending = true;
    rememberNormal(*window);
    sendSize(handle);
}

// kind must be one of the SIZE_ values. Leaving minimised state, or any change that does not
// minimise, needs a repaint. Becoming minimised does not.
void translateShowState(HWND handle, WPARAM kind) {
    const auto window = findWindow(handle);
    if (!window || sizeKind(*window) == kind) return;
    window->minimized = kind == SIZE_MINIMIZED;
    window->maximized = kind == SIZE_MAXIMIZED;
    if (kind != SIZE_MINIMIZED) window->paintPending = true;
    sendSize(handle);
}

// Reports for windows that no longer exist are ignored.
void translateFocusGained(HWND handle) {
    if (findWindow(handle)) activate(handle);
}

// A focus loss from the back end is deferred to the end of the pump (see deactivate).
void translateFocusLost(HWND handle) {
    deactivate(handle, true);
}

void translateExposed(HWND handle) {
    if (const auto window = findWindow(handle)) window->paintPending = true;
}

// WM_CLOSE is posted, not sent, so the procedure receives it through the queue like any other
// posted message.
void translateClose(HWND handle) {
    postTo(handle, WM_CLOSE, 0, 0, 0);
}

// The new dpi goes into both halves of wParam, for x and y. For example, dpi 144 gives 144 in the
// low half and 144 in the high half. The suggested rectangle is the current client rectangle,
// since there is no frame to rescale.
void translateDpi(HWND handle, UINT dpi) {
    const auto window = findWindow(handle);
    if (!window || window->dpi == dpi) return;
    window->dpi = dpi;
    RECT suggested = clientRectOnScreen(*window);
    send(handle, WM_DPICHANGED, static_cast<WPARAM>(makeLParam(static_cast<int>(dpi), static_cast<int>(dpi))),
         reinterpret_cast<LPARAM>(&suggested));
}

} // namespace Win32StandIn

// Rejects a record without a procedure or class name, a wrong cbSize, and an atom passed as the
// name.
ATOM RegisterClassExW(const WNDCLASSEXW* lpWndClass) {
    if (lpWndClass == nullptr || lpWndClass->cbSize != sizeof(WNDCLASSEXW) ||
        lpWndClass->lpfnWndProc == nullptr || lpWndClass->lpszClassName == nullptr ||
        isAtom(lpWndClass->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass existing;
    if (findClass(lpWndClass->lpszClassName, existing)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    std::lock_guard<std::mutex> guard(classTable().lock);
    // The first class gets 0xC000, the next 0xC001, and so on.
    const ATOM atom = classTable().nextAtom++;
    classTable().classes.push_back(WindowClass{lpWndClass->lpszClassName, atom, lpWndClass->lpfnWndProc,
                                               lpWndClass->style, lpWndClass->hbrBackground});
    // With no back end yet, the class is still registered here.
    if (BackEnd* current = backEnd())
        current->classRegistered(lpWndClass->lpszClassName, lpWndClass->style, lpWndClass->hbrBackground);
    return atom;
}

// Only the executable itself (a null name) has a handle, and it is always the same value.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x400000));
}

// The record is filled and the back end creates the window before any message is sent. Creation
// failure in the back end removes the record and reports ERROR_NOT_ENOUGH_MEMORY.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam) {
    WindowClass windowClass;
    if (!findClass(lpClassName, windowClass)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    BackEnd* current = backEnd();
    if (current == nullptr) {
        SetLastError(ERROR_NOT_READY);
        return nullptr;
    }
    const auto window = addWindow(currentQueue());
    window->procedure = windowClass.procedure;
    window->className = windowClass.name;
    window->classStyle = windowClass.style;
    window->background = windowClass.background;
    window->style = dwStyle;
    window->exStyle = dwExStyle;
    window->title = wideText(lpWindowName);
    window->x = X;
    window->y = Y;
    // CW_USEDEFAULT gives 640 by 480, and a negative size becomes 0.
    window->width = nWidth == CW_USEDEFAULT ? defaultWidth : std::max(nWidth, 0);
    window->height = nHeight == CW_USEDEFAULT ? defaultHeight : std::max(nHeight, 0);
    // The second argument asks the back end to place the window itself when X or Y is
    // CW_USEDEFAULT.
    if (!current->createWindow(*window, X == CW_USEDEFAULT || Y == CW_USEDEFAULT)) {
        removeWindow(window->handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The restored rectangle is taken after the back end created the window, so it holds the
    // position the back end chose.
    window->normal = RECT{window->x, window->y, window->x + window->width, window->y + window->height};
    window->dpi = current->windowDpi(*window);
    const HWND handle = window->handle;

    CREATESTRUCTW creation{};
    creation.lpCreateParams = lpParam;
    creation.hInstance = hInstance;
    creation.hMenu = hMenu;
    creation.hwndParent = hWndParent;
    creation.cx = window->width;
    creation.cy = window->height;
    creation.x = window->x;
    creation.y = window->y;
    creation.style = static_cast<LONG>(dwStyle);
    creation.lpszName = lpWindowName;
    creation.lpszClass = lpClassName;
    creation.dwExStyle = dwExStyle;
    // On a FALSE answer the window is torn down with WM_NCDESTROY but no WM_DESTROY, unless the
    // procedure already destroyed it.
    if (!send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&creation))) {
        if (findWindow(handle)) {
            send(handle, WM_NCDESTROY, 0, 0);
            backEnd()->destroyWindow(*window);
            removeWindow(handle);
        }
        return nullptr;
    }
    // A -1 answer goes through the full DestroyWindow path, so WM_DESTROY is sent too.
    if (send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!findWindow(handle)) return nullptr;
    queryMinimumSize(handle);
    return findWindow(handle) ? handle : nullptr;
}

// The destroying flag makes a nested DestroyWindow, for example from WM_DESTROY, fail instead of
// running twice. Capture, cursor window, activation and focus are cleared first. The record is
// removed last, so the handle still works inside WM_DESTROY and WM_NCDESTROY.
BOOL DestroyWindow(HWND hWnd) {
    const auto window = findWindow(hWnd);
    if (!window || window->destroying) return failBadWindow();
    window->destroying = true;
    InputState& state = input();
    if (state.capture == hWnd) releaseCaptureOf(hWnd);
    if (state.cursorWindow == hWnd) state.cursorWindow = nullptr;
    if (state.active == hWnd || state.focus == hWnd) deactivate(hWnd, false);
    send(hWnd, WM_DESTROY, 0, 0);
    send(hWnd, WM_NCDESTROY, 0, 0);
    forgetTouchesOf(hWnd);
    if (BackEnd* current = backEnd()) current->destroyWindow(*window);
    removeWindow(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    return findWindow(hWnd) ? TRUE : FALSE;
}

// SW_HIDE hides the window, then drops activation and focus only if it was visible. Any other
// command works out the target state first; changed compares it with the state before the update.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        window->visible = false;
        backEnd()->showWindow(*window, nCmdShow, false);
        if (wasVisible) deactivate(hWnd, false);
        return wasVisible;
    }
    const ShowTarget target = showTarget(*window, nCmdShow);
    const bool changed =
        !window->visible || window->minimized != target.minimized || window->maximized != target.maximized;
    window->visible = true;
    // Maximising saves the restored rectangle, then fills the work area. Leaving maximised state
    // puts the saved rectangle back. Minimising a maximised window changes no geometry.
    if (target.maximized && !window->maximized) {
        rememberNormal(*window);
        setGeometry(*window, workAreaOf(hWnd));
    } else if (!target.maximized && window->maximized) {
        setGeometry(*window, window->normal);
    }
    window->minimized = target.minimized;
    window->maximized = target.maximized;
    if (changed && !target.minimized) window->paintPending = true;
    backEnd()->showWindow(*window, nCmdShow, target.activate);
    // Activation messages come before WM_SIZE and WM_MOVE. A minimised window is neither activated
    // nor sent WM_MOVE.
    if (target.activate && !target.minimized) activate(hWnd);
    if (changed) {
        sendSize(hWnd);
        if (!target.minimized) sendMove(hWnd);
    }
    return wasVisible;
}

// Sends WM_PAINT only when a paint is pending. Without one it answers TRUE and sends nothing.
BOOL UpdateWindow(HWND hWnd) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    if (window->paintPending) send(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The minimum size is asked for first so cx and cy are clamped to it. For example, cx 100 with
// minimumWidth 320 gives width 320. moved and sized stay false when the values equal the current
// ones, so no message goes out.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    if (!findWindow(hWnd)) return failBadWindow();
    queryMinimumSize(hWnd);
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    const int width = std::max({cx, window->minimumWidth, 0});
    const int height = std::max({cy, window->minimumHeight, 0});
    const bool moved = (uFlags & SWP_NOMOVE) == 0 && (X != window->x || Y != window->y);
    const bool sized = (uFlags & SWP_NOSIZE) == 0 && (width != window->width || height != window->height);
    if (moved) {
        window->x = X;
        window->y = Y;
    }
    if (sized) {
        window->width = width;
        window->height = height;
        if ((uFlags & SWP_NOREDRAW) == 0) window->paintPending = true;
    }
    // Runs even without a move or size, keeping the restored rectangle current for a restored
    // window.
    rememberNormal(*window);
    if ((uFlags & SWP_NOZORDER) == 0) {
        if (hWndInsertAfter == HWND_TOPMOST) window->topmost = true;
        if (hWndInsertAfter == HWND_NOTOPMOST) window->topmost = false;
    }
    // The back end gets the caller's own arguments, not the clamped size. Insert-after values
    // other than HWND_TOPMOST and HWND_NOTOPMOST change only the back end's order.
    backEnd()->placeWindow(*window, hWndInsertAfter, X, Y, cx, cy, uFlags);
    if ((uFlags & SWP_NOACTIVATE) == 0 && window->visible) activate(hWnd);
    if (sized) sendSize(hWnd);
    if (moved) sendMove(hWnd);
    return TRUE;
}

// The client origin is always (0, 0).
BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    const auto window = findWindow(hWnd);
    if (!window || lpRect == nullptr) return failBadWindow();
    *lpRect = RECT{0, 0, window->width, window->height};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    const auto window = findWindow(hWnd);
    if (!window || lpRect == nullptr) return failBadWindow();
    *lpRect = clientRectOnScreen(*window);
    return TRUE;
}

// The client origin is the window origin. (10, 20) in a window at (100, 50) becomes (110, 70).
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    const auto window = findWindow(hWnd);
    if (!window || lpPoint == nullptr) return failBadWindow();
    lpPoint->x += window->x;
    lpPoint->y += window->y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    const auto window = findWindow(hWnd);
    if (!window || lpPoint == nullptr) return failBadWindow();
    lpPoint->x -= window->x;
    lpPoint->y -= window->y;
    return TRUE;
}

// Leaves *lpRect untouched, even when it is null.
BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
    return TRUE;
}

BOOL AdjustWindowRectExForDpi(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle, UINT dpi) {
    return TRUE;
}

// An unknown window answers 0 through failBadWindow's FALSE.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    switch (nIndex) {
    case GWLP_USERDATA:
        return window->userData;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(window->exStyle);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Only the three known indexes are stored. Any other index changes nothing.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    LONG_PTR previous = 0;
    switch (nIndex) {
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = dwNewLong;
        break;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(window->style);
        window->style = static_cast<DWORD>(dwNewLong);
        break;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(window->exStyle);
        window->exStyle = static_cast<DWORD>(dwNewLong);
        break;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // A previous value of 0 is told apart from a failure by the cleared error, as on Windows.
    if (previous == 0) SetLastError(ERROR_SUCCESS);
    return previous;
}

// The result is narrowed to LONG.
LONG GetWindowLongW(HWND hWnd, int nIndex) {
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

// length is neither checked nor written. Minimised and maximised positions are reported as (-1,
// -1).
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    const auto window = findWindow(hWnd);
    if (!window || lpwndpl == nullptr) return failBadWindow();
    lpwndpl->flags = 0;
    lpwndpl->showCmd = window->minimized   ? SW_SHOWMINIMIZED
                       : window->maximized ? SW_SHOWMAXIMIZED
                                           : SW_SHOWNORMAL;
    lpwndpl->ptMinPosition = POINT{-1, -1};
    lpwndpl->ptMaxPosition = POINT{-1, -1};
    lpwndpl->rcNormalPosition = window->normal;
    return TRUE;
}

// A null string sets an empty title. The UTF-8 text is converted before SetWindowTextW runs.
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    return SetWindowTextW(hWnd, Win32Utf8ToUtf16(lpString == nullptr ? "" : lpString).c_str());
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    window->title = wideText(lpString);
    backEnd()->setTitle(*window);
    return TRUE;
}

// With title "Hello" and nMaxCount 4, this copies "Hel", writes 0 at index 3, and answers 3.
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    if (lpString == nullptr || nMaxCount < 1) return 0;
    const size_t count = std::min(window->title.size(), static_cast<size_t>(nMaxCount - 1));
    std::copy_n(window->title.begin(), count, lpString);
    lpString[count] = 0;
    return static_cast<int>(count);
}

// Counts UTF-16 units, not characters; a surrogate pair counts 2.
int GetWindowTextLengthW(HWND hWnd) {
    const auto window = findWindow(hWnd);
    if (!window) return failBadWindow();
    return static_cast<int>(window->title.size());
}

// A null window clears the focus and answers the old one. An unknown window answers null and
// leaves the focus alone. The back end is asked to focus before any state or message changes.
HWND SetFocus(HWND hWnd) {
    const HWND previous = input().focus;
    if (hWnd == nullptr) {
        moveFocus(nullptr);
        return previous;
    }
    const auto window = findWindow(hWnd);
    if (!window) {
        failInvalidWindow();
        return nullptr;
    }
    backEnd()->focusWindow(*window);
    if (input().active != hWnd)
        activate(hWnd);
    else
        moveFocus(hWnd);
    return previous;
}

HWND GetFocus() {
    return input().focus;
}

HWND GetActiveWindow() {
    return input().active;
}

// Ignores every attribute and answers S_OK.
HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD dwAttribute, LPCVOID pvAttribute, DWORD cbAttribute) {
    return S_OK;
}

BOOL EnableNonClientDpiScaling(HWND hwnd) {
    return TRUE;
}

// Reads the class values copied into the window at creation, not the class table.
ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
    const auto window = findWindow(hWnd);
    if (!window) {
        failInvalidWindow();
        return 0;
    }
    switch (nIndex) {
    case GCL_STYLE:
        return window->classStyle;
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(window->background);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Answers a number that differs for each i rather than a real object.
HGDIOBJ GetStockObject(int i) {
    return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(0x1900010 + i));
}
