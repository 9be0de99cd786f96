// Status codes that engine operations and event handlers return, and their printable names.
#pragma once

#include <cstdint>

using puxstatus = int32_t;

enum : puxstatus {
    PuxStatusOk = 0,
    PuxStatusError = 1,
    PuxStatusDone = 2,
    PuxStatusHandled = 3,
    PuxStatusPassed = 4,
    PuxStatusBreak = 5,
    PuxStatusContinue = 6,
    PuxStatusAbort = 7,
    PuxStatusTimeout = 8,
};

// "[ok]", "[error]", ... "[timeout]" for the codes 0 to 8; "[unknown]" for any other.
const char* PuxStatusName(puxstatus status);
