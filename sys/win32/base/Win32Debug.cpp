// The debugger calls: a tracer is the nearest Linux has to an attached debugger, and its output
// window is the traced process's standard error, which the tracer usually shows.
#include "sys/win32/base/Win32Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

BOOL IsDebuggerPresent() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return FALSE;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0 ? TRUE : FALSE;
}

void OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString == nullptr || !IsDebuggerPresent()) return;
    std::fputs(lpOutputString, stderr);
    std::fflush(stderr);
}
