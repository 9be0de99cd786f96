// Message boxes under their Win32 name: shown by SDL on the owner's window, or, for runs that
// nobody watches (the headless back end, no display, GLOAMRUN_UNATTENDED set), written to standard
// error and answered at once. Every box is also kept in a log that headless tests read.
#pragma once

#include "sys/win32/base/Win32Types.h"

#include <string>
#include <vector>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// One box as it was asked for: UTF-8 title and text, the icon bits of its type, its owner.
struct Win32MessageBoxRecord {
    std::string title;
    std::string text;
    UINT icon;
    HWND owner;
};

// Shows the box and waits for its button; answers IDOK (the one button of MB_OK). A null title
// shows "Error", as Windows does; a null text shows nothing.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Stand-in control, not Win32: the boxes shown under the headless back end since the last take,
// oldest first.
std::vector<Win32MessageBoxRecord> Win32HeadlessTakeMessageBoxes();
