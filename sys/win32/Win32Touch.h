// Touch and gesture input of the Win32 stand-in. A window registered with RegisterTouchWindow gets
// WM_TOUCH packets (from DefWindowProcW of the touch pointer messages it leaves unhandled), each a
// handle to TOUCHINPUT records read with GetTouchInputInfo; WM_GESTURE carries a handle to one
// GESTUREINFO. Each handle lives until it is closed (DefWindowProcW closes it too).
#pragma once

#include "sys/win32/base/Win32Types.h"

typedef struct Win32TouchInputHandle* HTOUCHINPUT;
typedef struct Win32GestureInfoHandle* HGESTUREINFO;

// RegisterTouchWindow's flags.
constexpr ULONG TWF_FINETOUCH = 0x00000001;
constexpr ULONG TWF_WANTPALM = 0x00000002;

constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;
constexpr DWORD TOUCHEVENTF_INRANGE = 0x0008;
constexpr DWORD TOUCHEVENTF_PRIMARY = 0x0010;
constexpr DWORD TOUCHEVENTF_NOCOALESCE = 0x0020;
constexpr DWORD TOUCHEVENTF_PEN = 0x0040;
constexpr DWORD TOUCHEVENTF_PALM = 0x0080;

constexpr DWORD TOUCHINPUTMASKF_TIMEFROMSYSTEM = 0x0001;
constexpr DWORD TOUCHINPUTMASKF_EXTRAINFO = 0x0002;
constexpr DWORD TOUCHINPUTMASKF_CONTACTAREA = 0x0004;

// One contact of a WM_TOUCH packet (48 bytes). x and y are hundredths of a screen pixel; dwID is
// the contact's pointer id.
struct TOUCHINPUT {
    LONG x;
    LONG y;
    HANDLE hSource;
    DWORD dwID;
    DWORD dwFlags;
    DWORD dwMask;
    DWORD dwTime;
    ULONG_PTR dwExtraInfo;
    DWORD cxContact;
    DWORD cyContact;
};
typedef TOUCHINPUT* PTOUCHINPUT;

constexpr LONG TOUCH_COORD_TO_PIXEL(LONG coordinate) {
    return coordinate / 100;
}

// Copies the packet's first cInputs records (all of them when it has fewer). FALSE with
// ERROR_INVALID_HANDLE for an unknown or closed handle, ERROR_INVALID_PARAMETER for no room or a
// cbSize other than sizeof(TOUCHINPUT).
BOOL GetTouchInputInfo(HTOUCHINPUT hTouchInput, UINT cInputs, PTOUCHINPUT pInputs, int cbSize);
BOOL CloseTouchInputHandle(HTOUCHINPUT hTouchInput);

constexpr DWORD GID_BEGIN = 1;
constexpr DWORD GID_END = 2;
constexpr DWORD GID_ZOOM = 3;
constexpr DWORD GID_PAN = 4;
constexpr DWORD GID_ROTATE = 5;
constexpr DWORD GID_TWOFINGERTAP = 6;
constexpr DWORD GID_PRESSANDTAP = 7;

constexpr DWORD GF_BEGIN = 0x00000001;
constexpr DWORD GF_INERTIA = 0x00000002;
constexpr DWORD GF_END = 0x00000004;

struct POINTS {
    SHORT x;
    SHORT y;
};

// ptsLocation is in screen pixels; for a two-finger tap ullArguments is the fingers' distance.
struct GESTUREINFO {
    UINT cbSize;
    DWORD dwFlags;
    DWORD dwID;
    HWND hwndTarget;
    POINTS ptsLocation;
    DWORD dwInstanceID;
    DWORD dwSequenceID;
    ULONGLONG ullArguments;
    UINT cbExtraArgs;
};
typedef GESTUREINFO* PGESTUREINFO;

// FALSE with ERROR_INVALID_HANDLE for an unknown or closed handle, ERROR_INVALID_PARAMETER when
// cbSize is not sizeof(GESTUREINFO).
BOOL GetGestureInfo(HGESTUREINFO hGestureInfo, PGESTUREINFO pGestureInfo);
BOOL CloseGestureInfoHandle(HGESTUREINFO hGestureInfo);
