// Event objects of the Win32 stand-in's base: manual- and auto-reset events, waiting on one with
// or without a time limit, and closing the handle. Fence completion in the Direct3D stand-in sets
// them from its worker thread, so every call is safe from any thread.
#pragma once

#include "sys/win32/base/Win32Types.h"

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// A new unnamed event; a manual-reset event stays signalled until ResetEvent, an auto-reset one
// lets exactly one wait through and turns unsignalled again. Named events are not shared between
// processes here: a name is refused with ERROR_INVALID_PARAMETER. The attributes are not read.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// WAIT_OBJECT_0 once the event is signalled, WAIT_TIMEOUT after dwMilliseconds (INFINITE waits
// without limit), WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is not an open event.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Closes an event; FALSE with ERROR_INVALID_HANDLE for anything else, including a closed one.
BOOL CloseHandle(HANDLE hObject);
