// The COM calls of the Win32 stand-in's base, none of which needs COM: the apartment calls the
// main loop brackets itself with, and new GUIDs for the runtime's UUIDs.
#pragma once

#include "sys/win32/base/Win32Types.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// S_OK, unless a test has asked for failure, then E_FAIL. There is no apartment to enter.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// A random (version 4, RFC 4122 variant) GUID from the kernel's generator; E_FAIL, with the GUID
// untouched, when the generator cannot give 16 bytes.
HRESULT CoCreateGuid(GUID* pguid);

// Stand-in control, not Win32: makes every later CoInitializeEx fail (true) or succeed (false),
// so that a test can drive a caller's failure path. Safe from any thread.
void Win32SetCoInitializeFailure(bool fail);
