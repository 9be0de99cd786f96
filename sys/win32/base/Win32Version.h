// The version check under its Win32 names: the stand-in reports itself as Windows 10.0 with
// service pack 0, so that a program that demands Windows 10 runs; a test switch makes it report
// an older system.
#pragma once

#include "sys/win32/base/Win32Types.h"

typedef ULONGLONG DWORDLONG;

constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
typedef OSVERSIONINFOEXW* LPOSVERSIONINFOEXW;

// Records the condition for the one type bit given (the lowest, when several are given).
ULONGLONG VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
// Compares the system's (major, minor, service-pack major) with the asked values, the fields the
// type mask selects taken in that order as one version number, under the major version's
// condition (else the first selected field's). TRUE when it holds; FALSE with
// ERROR_OLD_WIN_VERSION when it does not, with ERROR_INVALID_PARAMETER for a null record, an
// empty or unsupported type mask, or a missing condition.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                        DWORDLONG dwlConditionMask);

// Stand-in control, not Win32: TRUE makes the system report Windows 6.1 with service pack 1.
void Win32SetReportOlderSystem(BOOL older);
