// Window classes and windows of the Win32 stand-in: registration, creation and destruction,
// showing, geometry, window state, focus and activation, and the few calls that are constants
// here. Windows have no frame: every rectangle is the client area in screen pixels, which is what
// SDL positions and sizes too.
#pragma once

#include "sys/win32/Win32Messages.h"
#include "sys/win32/base/Win32Types.h"

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// The position (and size) that asks the stand-in to choose: the window is centred on the primary
// display.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCL_STYLE = -26;

constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
constexpr int BLACK_BRUSH = 4;

// An atom or resource number travels in a name pointer's low 16 bits.
inline LPCWSTR MAKEINTATOM(ATOM atom) {
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}
inline LPCWSTR MAKEINTRESOURCEW(WORD number) {
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(number));
}
inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32512));

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

// A new atom from 0xC000 up; 0 with ERROR_CLASS_ALREADY_EXISTS when the name (compared without
// regard to ASCII case) is taken, ERROR_INVALID_PARAMETER for a bad record. Classes outlive the
// back end.
ATOM RegisterClassExW(const WNDCLASSEXW* lpWndClass);
// A fixed non-null handle for the executable (a null name); null with ERROR_MOD_NOT_FOUND for
// any named module.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// Creates the window in the back end (hidden), then sends WM_NCCREATE and WM_CREATE with the
// CREATESTRUCTW whose lpCreateParams is lpParam, then WM_GETMINMAXINFO, whose ptMinTrackSize
// becomes the minimum size. A WM_NCCREATE answer of FALSE or a WM_CREATE answer of -1 destroys
// the window and answers null. x, y, nWidth and nHeight are the client area in screen pixels;
// CW_USEDEFAULT for x or y centres it on the primary display.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam);
// Takes focus and activation away from the window first (WM_ACTIVATE, WM_KILLFOCUS and
// WM_ACTIVATEAPP(0) as for a focus loss), then sends WM_DESTROY and WM_NCDESTROY; afterwards the
// handle is invalid and never reused. The window may be destroying itself from its procedure.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);

// Shows, hides, minimises, maximises or restores the window, sending at once what the change
// makes: activation for the activating commands (WM_ACTIVATEAPP(1) to every window when none was
// active, WM_ACTIVATE(WA_ACTIVE), WM_SETFOCUS), then WM_SIZE and WM_MOVE, and leaving a paint
// pending. Answers whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// Sends WM_PAINT at once when a paint is pending.
BOOL UpdateWindow(HWND hWnd);
// Moves and sizes the client area (within the minimum size from WM_GETMINMAXINFO), changes the
// topmost state unless SWP_NOZORDER, activates unless SWP_NOACTIVATE, then sends WM_SIZE and
// WM_MOVE for what changed. SWP_FRAMECHANGED asks nothing more of a window without a frame.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);

BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// Without a frame the window rectangle is the client rectangle: these leave the rectangle as it
// is and answer TRUE.
BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
BOOL AdjustWindowRectExForDpi(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle, UINT dpi);

// GWLP_USERDATA, GWL_STYLE and GWL_EXSTYLE; 0 with ERROR_INVALID_INDEX for another index.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG GetWindowLongW(HWND hWnd, int nIndex);
// GCL_STYLE and GCLP_HBRBACKGROUND of the window's class; 0 with ERROR_INVALID_INDEX for another
// index.
ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex);
// showCmd is SW_SHOWMINIMIZED while minimised, SW_SHOWMAXIMIZED while maximised, else
// SW_SHOWNORMAL; rcNormalPosition is the restored rectangle.
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
// The A form takes UTF-8.
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
// Copies at most nMaxCount - 1 units of the title and a terminating 0; answers the units copied
// (0 for an unknown window or a count below 1).
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
// The title's length in UTF-16 units; 0 for an unknown window.
int GetWindowTextLengthW(HWND hWnd);

// Gives the window the keyboard focus, activating it first when it is not the active window;
// answers the window that had the focus. A null window takes the focus away.
HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND GetActiveWindow();

// Constants and no-ops: there is no title bar to darken, no frame to scale, and stock objects are
// numbers (the system cursors are Win32Shell.cpp's).
HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD dwAttribute, LPCVOID pvAttribute, DWORD cbAttribute);
BOOL EnableNonClientDpiScaling(HWND hwnd);
// The system cursors (ids in Win32Shell.h) for a null instance; null otherwise.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
HGDIOBJ GetStockObject(int i);
