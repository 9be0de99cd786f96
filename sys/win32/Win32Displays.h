// Displays and DPI in the Win32 stand-in. A monitor handle is the display's index + 1 (display 0
// is the primary); rectangles are in screen pixels. The SDL back end reads SDL's displays, the
// headless back end a configured list.
#pragma once

#include "sys/win32/base/Win32Types.h"

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;

// The current display mode: our own subset of the record, with the fields its callers read.
constexpr DWORD ENUM_CURRENT_SETTINGS = static_cast<DWORD>(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = static_cast<DWORD>(-2);
constexpr DWORD DM_POSITION = 0x00000020;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

struct DEVMODEW {
    WORD dmSize;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFrequency;
};

typedef BOOL (*MONITORENUMPROC)(HMONITOR hMonitor, HDC hdc, LPRECT lprcMonitor, LPARAM dwData);

// The display that holds the point; otherwise by the flags: none, the primary, or the nearest.
HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags);
// The display that holds the largest part of the window; otherwise by the flags.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);
// The display the rectangle overlaps most; otherwise by the flags, from the rectangle's centre.
HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags);
// The full and work rectangles and MONITORINFOF_PRIMARY; FALSE for an unknown handle or a cbSize
// below the record's.
BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi);
// Calls the procedure for each display (meeting the clip rectangle, when one is given, with the
// part inside it) until it answers FALSE. The device context is not read.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData);
// The primary display's mode (a null device name): its position from the back end's display list;
// size, depth and rate from SDL's current display mode, or under the headless back end the primary
// monitor's size at 32 bits per pixel and 60 Hz. Each
// display has the one mode, answered for ENUM_CURRENT_SETTINGS, ENUM_REGISTRY_SETTINGS and index 0;
// FALSE for a named device, another index, a null record or no display.
BOOL EnumDisplaySettingsW(LPCWSTR lpszDeviceName, DWORD iModeNum, DEVMODEW* lpDevMode);
// SM_CXSCREEN and SM_CYSCREEN: the primary display's size; SM_CXVIRTUALSCREEN and
// SM_CYVIRTUALSCREEN: the size of the union of every display. 0 for other indexes.
int GetSystemMetrics(int nIndex);

// 96 times the window's pixels per point in the SDL back end, or the value of the environment
// variable GLOAMRUN_WIN32_DPI when it holds a positive number (X11 reports no scale); the
// configured DPI in the headless back end. 0 for an unknown window.
UINT GetDpiForWindow(HWND hwnd);
// Always 96.
UINT GetDpiForSystem();
