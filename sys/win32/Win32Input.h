// Keyboard and mouse calls of the Win32 stand-in: virtual-key codes and key state, scan-code
// mapping, mouse capture, leave tracking and the cursor position, and the registrations that turn
// on pointer, touch and raw input (their messages: Win32Pointer.h, Win32Touch.h, Win32RawInput.h).
#pragma once

#include "sys/win32/base/Win32Types.h"

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD2 = 0x62;
constexpr int VK_NUMPAD3 = 0x63;
constexpr int VK_NUMPAD4 = 0x64;
constexpr int VK_NUMPAD5 = 0x65;
constexpr int VK_NUMPAD6 = 0x66;
constexpr int VK_NUMPAD7 = 0x67;
constexpr int VK_NUMPAD8 = 0x68;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_F13 = 0x7C;
constexpr int VK_F14 = 0x7D;
constexpr int VK_F15 = 0x7E;
constexpr int VK_F16 = 0x7F;
constexpr int VK_F17 = 0x80;
constexpr int VK_F18 = 0x81;
constexpr int VK_F19 = 0x82;
constexpr int VK_F20 = 0x83;
constexpr int VK_F21 = 0x84;
constexpr int VK_F22 = 0x85;
constexpr int VK_F23 = 0x86;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;
constexpr int VK_OEM_102 = 0xE2;

// Key and button flags of the mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
constexpr WORD XBUTTON1 = 0x0001;
constexpr WORD XBUTTON2 = 0x0002;
constexpr int WHEEL_DELTA = 120;

constexpr UINT MAPVK_VSC_TO_VK_EX = 3;

constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;

struct RAWINPUTDEVICE {
    USHORT usUsagePage;
    USHORT usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};
typedef const RAWINPUTDEVICE* PCRAWINPUTDEVICE;

// MAPVK_VSC_TO_VK_EX only: a PC set-1 scan code (0xE0 in the high byte for an extended key) to
// its virtual key on a US layout, with the left and right forms of Shift, Ctrl and Alt (0x2A to
// VK_LSHIFT, 0x36 to VK_RSHIFT, 0xE01D to VK_RCONTROL). 0 for an unknown code or another type.
UINT MapVirtualKeyW(UINT uCode, UINT uMapType);
// The high bit while the key is down, the low bit while a lock key (Caps, Num, Scroll Lock) is
// on: from SDL's keyboard state in the SDL back end, from the injected keys in the headless one.
// VK_SHIFT, VK_CONTROL and VK_MENU answer for either side.
SHORT GetKeyState(int nVirtKey);

// TME_LEAVE arms one WM_MOUSELEAVE for the window, posted when the cursor leaves its client area
// (at once when it is already outside); TME_CANCEL with TME_LEAVE disarms it.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
// Mouse messages go to the capturing window, wherever the cursor is; SDL_CaptureMouse in the SDL
// back end. SetCapture answers the window that held the capture.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
// The cursor in screen pixels.
BOOL GetCursorPos(LPPOINT lpPoint);

// With TRUE the mouse arrives as pointer messages of pointer 1 (WM_POINTERENTER, LEAVE, DOWN,
// UPDATE, UP, WHEEL, HWHEEL; screen pixels in lParam), which DefWindowProcW turns into the legacy
// mouse messages. For the whole process, until the back end stops.
BOOL EnableMouseInPointer(BOOL fEnable);
BOOL IsMouseInPointerEnabled();
// DefWindowProcW then turns the window's unhandled touch pointer messages into WM_TOUCH packets
// instead of legacy mouse messages marked with MI_WP_SIGNATURE. The flags are only stored.
BOOL RegisterTouchWindow(HWND hwnd, ULONG ulFlags);
BOOL IsTouchWindow(HWND hwnd, ULONG* pulFlags);
// Keeps one registration per usage page and usage, replacing an earlier one; RIDEV_REMOVE drops
// it. Usage page 1, usage 2 (the mouse) turns on WM_INPUT: to hwndTarget, or to the focus window
// when it is null, while that window has the focus or always with RIDEV_INPUTSINK.
BOOL RegisterRawInputDevices(PCRAWINPUTDEVICE pRawInputDevices, UINT uiNumDevices, UINT cbSize);
// With a null list or too small a count, sets the count needed and answers -1 (or 0 for none).
UINT GetRegisteredRawInputDevices(RAWINPUTDEVICE* pRawInputDevices, UINT* puiNumDevices, UINT cbSize);
