// The COM call of the Win32 stand-in's base that needs no COM: new GUIDs for the runtime's
// UUIDs.
#pragma once

#include "sys/win32/base/Win32Types.h"

// A random (version 4, RFC 4122 variant) GUID from the kernel's generator; E_FAIL, with the GUID
// untouched, when the generator cannot give 16 bytes.
HRESULT CoCreateGuid(GUID* pguid);
