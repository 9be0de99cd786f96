// The two debugger calls under their Win32 names: whether a debugger is attached, read from the
// tracer of this process, and the debug output line, which goes to standard error while traced.
#pragma once

#include "sys/win32/base/Win32Types.h"

// TRUE while another process traces this one (a non-zero TracerPid in /proc/self/status).
BOOL IsDebuggerPresent();
// Writes the text to standard error while a debugger is attached, else nothing; NULL is ignored.
void OutputDebugStringA(LPCSTR lpOutputString);
