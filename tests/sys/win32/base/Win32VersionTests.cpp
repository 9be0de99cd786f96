// The version check: the stand-in is Windows 10.0 with service pack 0 (6.1 with service pack 1
// under the test switch), compared as one version number under the recorded condition.
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Version.h"

#include <gtest/gtest.h>

namespace {

// One row: the version asked for, the condition applied to all three fields, whether the
// older-system switch is on, and whether the check should hold.
struct VersionCase {
    DWORD major;
    DWORD minor;
    WORD servicePack;
    BYTE condition;
    bool older;
    bool holds;
};

// The same condition is set for major, minor and service pack, so the triple is compared as one
// number: against 10.0 sp0, asking for 6.3 sp2 with VER_GREATER_EQUAL holds, because 10 > 6
// decides before the service pack is looked at.
BOOL verify(const VersionCase& entry) {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = entry.major;
    version.dwMinorVersion = entry.minor;
    version.wServicePackMajor = entry.servicePack;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, entry.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, entry.condition);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, entry.condition);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

// With the switch off the system is 10.0 sp0; with it on it is 6.1 sp1, so 10.0 then fails
// VER_GREATER_EQUAL but passes VER_LESS.
TEST(Win32VersionTest, TheSystemComparesAsOneVersionNumber) {
    const VersionCase cases[] = {
        {10, 0, 0, VER_GREATER_EQUAL, false, true},
        {6, 3, 2, VER_GREATER_EQUAL, false, true},
        {10, 0, 1, VER_GREATER_EQUAL, false, false},
        {10, 1, 0, VER_GREATER_EQUAL, false, false},
        {11, 0, 0, VER_GREATER_EQUAL, false, false},
        {10, 0, 0, VER_EQUAL, false, true},
        {10, 0, 0, VER_GREATER, false, false},
        {10, 0, 0, VER_GREATER_EQUAL, true, false},
        {6, 1, 1, VER_GREATER_EQUAL, true, true},
        {6, 1, 1, VER_LESS, true, false},
        {10, 0, 0, VER_LESS, true, true},
    };
    for (const VersionCase& entry : cases) {
        Win32SetReportOlderSystem(entry.older ? TRUE : FALSE);
        SetLastError(0);
        EXPECT_EQ(verify(entry) != FALSE, entry.holds)
            << entry.major << "." << entry.minor << " sp" << entry.servicePack << " condition "
            << int(entry.condition) << (entry.older ? " older" : "");
        // Each check that does not hold must report ERROR_OLD_WIN_VERSION.
        if (!entry.holds) EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
    // The switch is turned off again so later tests see the 10.0 system.
    Win32SetReportOlderSystem(FALSE);
}

// Refused: a null info, a type mask of 0 or 0x80, and VER_MINORVERSION, whose condition the mask
// never sets.
TEST(Win32VersionTest, BadArgumentsAreRefused) {
    OSVERSIONINFOEXW version{};
    const ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    EXPECT_FALSE(VerifyVersionInfoW(nullptr, VER_MAJORVERSION, mask));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(VerifyVersionInfoW(&version, 0, mask));
    EXPECT_FALSE(VerifyVersionInfoW(&version, 0x80, mask));
    EXPECT_FALSE(VerifyVersionInfoW(&version, VER_MINORVERSION, mask));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
