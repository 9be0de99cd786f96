// Raw mouse input of the Win32 stand-in. Once RegisterRawInputDevices registered usage page 1,
// usage 2, the mouse's motion, buttons and wheels also arrive as WM_INPUT packets: a 24-byte
// header and a RAWMOUSE, read through the handle in lParam with GetRawInputData's two calls (size,
// then data). A handle stays readable for the last 1024 packets.
#pragma once

#include "sys/win32/base/Win32Types.h"

typedef struct Win32RawInputHandle* HRAWINPUT;
typedef UINT* PUINT;

// WM_INPUT's wParam: input for the foreground window, or for a window registered as a sink.
constexpr WPARAM RIM_INPUT = 0;
constexpr WPARAM RIM_INPUTSINK = 1;
constexpr WPARAM GET_RAWINPUT_CODE_WPARAM(WPARAM wParam) {
    return wParam & 0xFF;
}

constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr DWORD RIM_TYPEHID = 2;

constexpr UINT RID_INPUT = 0x10000003;
constexpr UINT RID_HEADER = 0x10000005;

constexpr DWORD RIDEV_REMOVE = 0x00000001;
constexpr DWORD RIDEV_NOLEGACY = 0x00000030;
constexpr DWORD RIDEV_INPUTSINK = 0x00000100;

constexpr USHORT MOUSE_MOVE_RELATIVE = 0x00;
constexpr USHORT MOUSE_MOVE_ABSOLUTE = 0x01;
constexpr USHORT MOUSE_VIRTUAL_DESKTOP = 0x02;
constexpr USHORT MOUSE_ATTRIBUTES_CHANGED = 0x04;

constexpr USHORT RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
constexpr USHORT RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
constexpr USHORT RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
constexpr USHORT RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
constexpr USHORT RI_MOUSE_BUTTON_4_DOWN = 0x0040;
constexpr USHORT RI_MOUSE_BUTTON_4_UP = 0x0080;
constexpr USHORT RI_MOUSE_BUTTON_5_DOWN = 0x0100;
constexpr USHORT RI_MOUSE_BUTTON_5_UP = 0x0200;
constexpr USHORT RI_MOUSE_WHEEL = 0x0400;
constexpr USHORT RI_MOUSE_HWHEEL = 0x0800;

// 24 bytes: the packet's type and whole size, the device and WM_INPUT's wParam.
struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};

// 24 bytes. usButtonData is the signed wheel delta (120 a notch) with RI_MOUSE_WHEEL or
// RI_MOUSE_HWHEEL; lLastX and lLastY are the motion, relative unless MOUSE_MOVE_ABSOLUTE (then 0
// to 65535 across the screen).
struct RAWMOUSE {
    USHORT usFlags;
    union {
        ULONG ulButtons;
        struct {
            USHORT usButtonFlags;
            USHORT usButtonData;
        };
    };
    ULONG ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
};

// A mouse packet; the stand-in makes no keyboard or HID packets.
struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
    } data;
};
typedef RAWINPUT* PRAWINPUT;

// RID_INPUT: with a null pData, puts the packet's size in *pcbSize and answers 0; else copies the
// packet when *pcbSize has room and answers the bytes copied. RID_HEADER: the same for the header
// alone. (UINT)-1 with ERROR_INVALID_HANDLE for an unknown handle, ERROR_INSUFFICIENT_BUFFER for
// too small a buffer, ERROR_INVALID_PARAMETER for another command, a null pcbSize or a
// cbSizeHeader other than sizeof(RAWINPUTHEADER).
UINT GetRawInputData(HRAWINPUT hRawInput, UINT uiCommand, LPVOID pData, PUINT pcbSize, UINT cbSizeHeader);
