// System facts under their Win32 names: the processor count and page size (GetSystemInfo) and
// the installed memory, read from sysconf.
#pragma once

#include "sys/win32/base/Win32Types.h"

constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

// dwNumberOfProcessors is the number of online processors (at least 1), dwPageSize the page
// size; the processor mask has one bit per online processor, up to the width of the mask.
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
// Physical pages times the page size, in kilobytes. FALSE with ERROR_INVALID_PARAMETER for a null
// pointer.
BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG TotalMemoryInKilobytes);
// Stand-in control for tests, not Win32: GetPhysicallyInstalledSystemMemory answers this many
// kilobytes instead of the machine's; 0 puts the machine's answer back.
void Win32SetInstalledMemoryAnswer(ULONGLONG kilobytes);
