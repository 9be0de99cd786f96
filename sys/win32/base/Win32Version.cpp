// The stand-in's version answer: Windows 10.0 with service pack 0, or 6.1 with service pack 1
// while a test asks for an older system.
#include "sys/win32/base/Win32Version.h"

#include "sys/win32/base/Win32Errors.h"

#include <atomic>
#include <bit>
#include <cstdint>

namespace {

std::atomic<bool> reportOlder{false};

// Any type bit outside these makes VerifyVersionInfoW fail with ERROR_INVALID_PARAMETER.
constexpr DWORD SupportedTypes = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR;

// Each type bit owns a 3-bit condition field at three times the bit's index. VER_SERVICEPACKMAJOR
// (0x20, index 5) reads bits 15 to 17. Callers pass a single nonzero bit.
BYTE conditionOf(DWORDLONG mask, DWORD typeBit) {
    return BYTE((mask >> (std::countr_zero(typeBit) * 3)) & 7);
}

} // namespace

ULONGLONG VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
    // An empty mask would give countr_zero 32 and a shift of 96, so the mask is returned
    // unchanged.
    if (TypeMask == 0) return ConditionMask;
    const int shift = std::countr_zero(TypeMask) * 3;
    // The field is cleared before it is set, so a second call for the same bit replaces the
    // condition. VER_MAJORVERSION (shift 3) with VER_GREATER_EQUAL gives 0x18.
    return (ConditionMask & ~(ULONGLONG(7) << shift)) | (ULONGLONG(Condition & 7) << shift);
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                        DWORDLONG dwlConditionMask) {
    if (lpVersionInformation == nullptr || dwTypeMask == 0 || (dwTypeMask & ~SupportedTypes) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool older = reportOlder.load(std::memory_order_relaxed);
    const int64_t system[3] = {older ? 6 : 10, older ? 1 : 0, older ? 1 : 0};
    const int64_t asked[3] = {lpVersionInformation->dwMajorVersion, lpVersionInformation->dwMinorVersion,
                              lpVersionInformation->wServicePackMajor};
    const DWORD bits[3] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR};
    int order = 0;
    BYTE condition = 0;
    // The condition comes from the first selected field that has one, and the first selected field
    // that differs decides the order. For example, the system's 10.0 against an asked 6.1 gives
    // order 1 at the major field.
    for (int index = 0; index < 3; ++index) {
        if ((dwTypeMask & bits[index]) == 0) continue;
        if (condition == 0) condition = conditionOf(dwlConditionMask, bits[index]);
        if (order == 0 && system[index] != asked[index]) order = system[index] < asked[index] ? -1 : 1;
    }
    bool holds = false;
    switch (condition) {
    case VER_EQUAL:
        holds = order == 0;
        break;
    case VER_GREATER:
        holds = order > 0;
        break;
    case VER_GREATER_EQUAL:
        holds = order >= 0;
        break;
    case VER_LESS:
        holds = order < 0;
        break;
    case VER_LESS_EQUAL:
        holds = order <= 0;
        break;
    // A condition of 0, meaning none was recorded for any selected field, or a value of 6 or 7.
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!holds) SetLastError(ERROR_OLD_WIN_VERSION);
    return holds ? TRUE : FALSE;
}

void Win32SetReportOlderSystem(BOOL older) {
    reportOlder.store(older != FALSE, std::memory_order_relaxed);
}
