// SwitchToThread over sched_yield.
#include "sys/win32/base/Win32Threads.h"

#include <sched.h>

BOOL SwitchToThread() {
    sched_yield();
    return 1;
}
