// Thread calls of the Win32 stand-in's base: the yield that the runtime's spin flags make
// between attempts.
#pragma once

#include "sys/win32/base/Win32Types.h"

// Gives the processor to another ready thread (sched_yield). POSIX cannot tell whether another
// thread ran, so the answer is always nonzero.
BOOL SwitchToThread();
