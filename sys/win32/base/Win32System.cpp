// System facts from sysconf. The address range and granularity are the values a 64-bit Windows
// process sees; nothing reads them, but the record is complete.
#include "sys/win32/base/Win32System.h"

#include "sys/win32/base/Win32Errors.h"

#include <unistd.h>

#include <atomic>

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A failing sysconf (-1) or 0 falls back to one processor, and to 4096-byte pages below.
    const DWORD processors = online > 0 ? static_cast<DWORD>(online) : 1;
    SYSTEM_INFO info{};
#if defined(__x86_64__)
    info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info.dwProcessorType = 8664;
#else
    info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    info.dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFF);
    const unsigned maskBits = sizeof(DWORD_PTR) * 8;
    // One bit per processor: 4 processors give (1 << 4) - 1 = 0xF. At the mask's width or more
    // every bit is set, which avoids a shift by the full width, undefined in C++.
    info.dwActiveProcessorMask = processors >= maskBits ? ~DWORD_PTR{0} : (DWORD_PTR{1} << processors) - 1;
    info.dwNumberOfProcessors = processors;
    info.dwAllocationGranularity = 65536;
    *lpSystemInfo = info;
}

namespace {

// Kilobytes set by Win32SetInstalledMemoryAnswer; 0 means none is set and the machine is asked.
std::atomic<ULONGLONG> memoryAnswer{0};

} // namespace

void Win32SetInstalledMemoryAnswer(ULONGLONG kilobytes) {
    memoryAnswer.store(kilobytes);
}

BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG TotalMemoryInKilobytes) {
    if (TotalMemoryInKilobytes == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (const ULONGLONG answer = memoryAnswer.load(); answer != 0) {
        *TotalMemoryInKilobytes = answer;
        return TRUE;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell, which is reported as a failure rather than a size.
    if (pages <= 0 || pageSize <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *TotalMemoryInKilobytes = static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(pageSize) / 1024;
    return TRUE;
}
