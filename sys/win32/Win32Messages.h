// Window messages and the message queue of the Win32 stand-in: the message numbers the platform
// layer handles, the MSG record, and the calls that send, post, take and dispatch messages. Each
// thread has one queue; a window belongs to the thread that created it.
#pragma once

#include "sys/win32/base/Win32Types.h"

// Every message number the stand-in knows, written once: expanded into constants here and into
// the name table behind Win32MessageName.
#define WIN32_MESSAGE_LIST(X)                                                                                \
    X(WM_NULL, 0x0000)                                                                                       \
    X(WM_CREATE, 0x0001)                                                                                     \
    X(WM_DESTROY, 0x0002)                                                                                    \
    X(WM_MOVE, 0x0003)                                                                                       \
    X(WM_SIZE, 0x0005)                                                                                       \
    X(WM_ACTIVATE, 0x0006)                                                                                   \
    X(WM_SETFOCUS, 0x0007)                                                                                   \
    X(WM_KILLFOCUS, 0x0008)                                                                                  \
    X(WM_PAINT, 0x000F)                                                                                      \
    X(WM_CLOSE, 0x0010)                                                                                      \
    X(WM_QUIT, 0x0012)                                                                                       \
    X(WM_ACTIVATEAPP, 0x001C)                                                                                \
    X(WM_GETMINMAXINFO, 0x0024)                                                                              \
    X(WM_SETICON, 0x0080)                                                                                    \
    X(WM_NCCREATE, 0x0081)                                                                                   \
    X(WM_NCDESTROY, 0x0082)                                                                                  \
    X(WM_INPUT, 0x00FF)                                                                                      \
    X(WM_KEYDOWN, 0x0100)                                                                                    \
    X(WM_KEYUP, 0x0101)                                                                                      \
    X(WM_CHAR, 0x0102)                                                                                       \
    X(WM_SYSKEYDOWN, 0x0104)                                                                                 \
    X(WM_SYSKEYUP, 0x0105)                                                                                   \
    X(WM_GESTURE, 0x0119)                                                                                    \
    X(WM_MENUCHAR, 0x0120)                                                                                   \
    X(WM_MOUSEMOVE, 0x0200)                                                                                  \
    X(WM_LBUTTONDOWN, 0x0201)                                                                                \
    X(WM_LBUTTONUP, 0x0202)                                                                                  \
    X(WM_RBUTTONDOWN, 0x0204)                                                                                \
    X(WM_RBUTTONUP, 0x0205)                                                                                  \
    X(WM_MBUTTONDOWN, 0x0207)                                                                                \
    X(WM_MBUTTONUP, 0x0208)                                                                                  \
    X(WM_MOUSEWHEEL, 0x020A)                                                                                 \
    X(WM_XBUTTONDOWN, 0x020B)                                                                                \
    X(WM_XBUTTONUP, 0x020C)                                                                                  \
    X(WM_MOUSEHWHEEL, 0x020E)                                                                                \
    X(WM_DROPFILES, 0x0233)                                                                                  \
    X(WM_TOUCH, 0x0240)                                                                                      \
    X(WM_NCPOINTERUPDATE, 0x0241)                                                                            \
    X(WM_POINTERUPDATE, 0x0245)                                                                              \
    X(WM_POINTERDOWN, 0x0246)                                                                                \
    X(WM_POINTERUP, 0x0247)                                                                                  \
    X(WM_POINTERENTER, 0x0249)                                                                               \
    X(WM_POINTERLEAVE, 0x024A)                                                                               \
    X(WM_POINTERWHEEL, 0x024E)                                                                               \
    X(WM_POINTERHWHEEL, 0x024F)                                                                              \
    X(WM_POINTERROUTEDAWAY, 0x0252)                                                                          \
    X(WM_POINTERROUTEDRELEASED, 0x0253)                                                                      \
    X(WM_MOUSELEAVE, 0x02A3)                                                                                 \
    X(WM_DPICHANGED, 0x02E0)

#define WIN32_DECLARE_MESSAGE(name, value) constexpr UINT name = value;
WIN32_MESSAGE_LIST(WIN32_DECLARE_MESSAGE)
#undef WIN32_DECLARE_MESSAGE

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// GetMessageExtraInfo's mark on mouse messages made from touch or pen input (the low byte varies).
constexpr LPARAM MI_WP_SIGNATURE = 0xFF515700;

typedef LRESULT (*WNDPROC)(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // Stand-in field, not in the Win32 record: the value GetMessageExtraInfo answers while this
    // message is dispatched.
    LPARAM lExtraInfo;
};
typedef MSG* LPMSG;

// The word and coordinate helpers that window procedures read their parameters with.
constexpr WORD LOWORD(DWORD_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr int GET_X_LPARAM(LPARAM lParam) {
    return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
}
constexpr int GET_Y_LPARAM(LPARAM lParam) {
    return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
}
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wParam) {
    return static_cast<SHORT>(HIWORD(wParam));
}
constexpr WORD GET_XBUTTON_WPARAM(WPARAM wParam) {
    return HIWORD(wParam);
}
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wParam) {
    return LOWORD(wParam);
}

// Calls the window's procedure at once, on the calling thread, and answers its result; 0 for a
// window that does not exist.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Queues the message on the window's thread (a null window: the calling thread) and wakes that
// thread when it waits. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Never waits: takes in turn the first posted or input message that passes the filters (a message
// whose window is gone is dropped), then WM_QUIT once PostQuitMessage asked for it, then WM_PAINT
// for a window with a pending paint. FALSE when there is none. A null window filter takes the
// thread's every message; a range of 0, 0 every number.
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Waits for a message as PeekMessageW takes it: 0 for WM_QUIT, -1 when no back end was started,
// else nonzero. The headless back end never waits: an empty queue gives WM_QUIT.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Posts WM_CHAR for the key-down messages that type a control character: Backspace 8, Tab 9,
// Return 13, Escape 27, and Ctrl with A to Z as 1 to 26. Printable text arrives as WM_CHAR from
// the back end. Nonzero for key messages.
BOOL TranslateMessage(const MSG* lpMsg);
// Calls the procedure of msg.hwnd (nothing for a thread message or a window that is gone), with
// GetMessageExtraInfo answering the message's extra info meanwhile.
LRESULT DispatchMessageW(const MSG* lpMsg);
// Asks for WM_QUIT with the exit code, after every other message of the calling thread's queue.
void PostQuitMessage(int nExitCode);
// WM_CLOSE destroys the window, WM_PAINT validates it, WM_NCCREATE lets creation go on (TRUE);
// a pointer message becomes the legacy mouse messages it stands for (sent at once, a touch's
// marked with MI_WP_SIGNATURE | 0x80), or one WM_TOUCH for a touch pointer of a window registered
// with RegisterTouchWindow; WM_TOUCH and WM_GESTURE close their handles. Every message answers 0.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The extra info of the message being dispatched on this thread (0 for none), or of the legacy
// mouse message DefWindowProcW is sending.
LPARAM GetMessageExtraInfo();

// Stand-in helper, not Win32: the constant's name of a message number ("WM_KEYDOWN"), or null for
// a number the stand-in does not know.
const char* Win32MessageName(UINT message);
