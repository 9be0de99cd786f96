// Pointer input of the Win32 stand-in: the mouse, once EnableMouseInPointer(TRUE) asked for it,
// arrives as WM_POINTER* messages of pointer 1, and every finger of a touch screen as a pointer of
// its own. These are the flags and helpers those messages are read with, and GetPointerType.
#pragma once

#include "sys/win32/base/Win32Types.h"

typedef uint32_t UINT32;

enum POINTER_INPUT_TYPE : DWORD {
    PT_POINTER = 1,
    PT_TOUCH = 2,
    PT_PEN = 3,
    PT_MOUSE = 4,
    PT_TOUCHPAD = 5,
};

// The pointer flags a pointer message carries in the high word of its wParam. Bit 15 of that word
// (bit 31 of wParam) marks a pointer whose input was cancelled, as when its window lost focus.
constexpr WORD POINTER_MESSAGE_FLAG_NEW = 0x0001;
constexpr WORD POINTER_MESSAGE_FLAG_INRANGE = 0x0002;
constexpr WORD POINTER_MESSAGE_FLAG_INCONTACT = 0x0004;
constexpr WORD POINTER_MESSAGE_FLAG_FIRSTBUTTON = 0x0010;
constexpr WORD POINTER_MESSAGE_FLAG_SECONDBUTTON = 0x0020;
constexpr WORD POINTER_MESSAGE_FLAG_THIRDBUTTON = 0x0040;
constexpr WORD POINTER_MESSAGE_FLAG_FOURTHBUTTON = 0x0080;
constexpr WORD POINTER_MESSAGE_FLAG_FIFTHBUTTON = 0x0100;
constexpr WORD POINTER_MESSAGE_FLAG_PRIMARY = 0x2000;
constexpr WORD POINTER_MESSAGE_FLAG_CONFIDENCE = 0x4000;
constexpr WORD POINTER_MESSAGE_FLAG_CANCELED = 0x8000;

// The same flags as a pointer's full 32-bit flag word; the low 16 bits are the message flags.
constexpr DWORD POINTER_FLAG_NONE = 0x00000000;
constexpr DWORD POINTER_FLAG_NEW = 0x00000001;
constexpr DWORD POINTER_FLAG_INRANGE = 0x00000002;
constexpr DWORD POINTER_FLAG_INCONTACT = 0x00000004;
constexpr DWORD POINTER_FLAG_FIRSTBUTTON = 0x00000010;
constexpr DWORD POINTER_FLAG_SECONDBUTTON = 0x00000020;
constexpr DWORD POINTER_FLAG_THIRDBUTTON = 0x00000040;
constexpr DWORD POINTER_FLAG_FOURTHBUTTON = 0x00000080;
constexpr DWORD POINTER_FLAG_FIFTHBUTTON = 0x00000100;
constexpr DWORD POINTER_FLAG_PRIMARY = 0x00002000;
constexpr DWORD POINTER_FLAG_CONFIDENCE = 0x00004000;
constexpr DWORD POINTER_FLAG_CANCELED = 0x00008000;

// The id of the mouse's pointer; touch pointers take other small numbers.
constexpr UINT32 WIN32_MOUSE_POINTER_ID = 1;

constexpr UINT32 GET_POINTERID_WPARAM(WPARAM wParam) {
    return static_cast<UINT32>(wParam & 0xFFFF);
}
constexpr bool IS_POINTER_FLAG_SET_WPARAM(WPARAM wParam, DWORD flag) {
    return ((static_cast<DWORD>(wParam >> 16) & 0xFFFF) & flag) == flag;
}
constexpr bool IS_POINTER_NEW_WPARAM(WPARAM wParam) {
    return IS_POINTER_FLAG_SET_WPARAM(wParam, POINTER_MESSAGE_FLAG_NEW);
}
constexpr bool IS_POINTER_INRANGE_WPARAM(WPARAM wParam) {
    return IS_POINTER_FLAG_SET_WPARAM(wParam, POINTER_MESSAGE_FLAG_INRANGE);
}
constexpr bool IS_POINTER_INCONTACT_WPARAM(WPARAM wParam) {
    return IS_POINTER_FLAG_SET_WPARAM(wParam, POINTER_MESSAGE_FLAG_INCONTACT);
}
constexpr bool IS_POINTER_FIRSTBUTTON_WPARAM(WPARAM wParam) {
    return IS_POINTER_FLAG_SET_WPARAM(wParam, POINTER_MESSAGE_FLAG_FIRSTBUTTON);
}
constexpr bool IS_POINTER_PRIMARY_WPARAM(WPARAM wParam) {
    return IS_POINTER_FLAG_SET_WPARAM(wParam, POINTER_MESSAGE_FLAG_PRIMARY);
}
constexpr bool IS_POINTER_CANCELED_WPARAM(WPARAM wParam) {
    return IS_POINTER_FLAG_SET_WPARAM(wParam, POINTER_MESSAGE_FLAG_CANCELED);
}

// PT_MOUSE for pointer 1, PT_TOUCH for an id a finger has been given since the back end started;
// FALSE with ERROR_INVALID_PARAMETER for any other id or a null pointer.
BOOL GetPointerType(UINT32 pointerId, POINTER_INPUT_TYPE* pointerType);
