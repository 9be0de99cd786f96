// The two clocks and runtime UUIDs.
#include "runtime/KZTime.h"
#include "runtime/KZUUID.h"
#include "sys/win32/base/Win32Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

TEST(KZTime, ReferenceDateClockCountsFrom2001) {
    // before and after use the same shift of std::time, and the one-second slack covers std::time
    // dropping fractions of a second.
    const double before = static_cast<double>(std::time(nullptr) - 978307200);
    const double now = KZTimeSinceReferenceDate();
    const double after = static_cast<double>(std::time(nullptr) - 978307200);
    EXPECT_GE(now, before - 1.0);
    EXPECT_LE(now, after + 1.0);
}

TEST(KZTime, ElapsedTimeFollowsTheVirtualCounter) {
    // These expectations count the counter at 10^9 ticks a second: 5000000000 ticks read 5.0, and
    // 250000000 more add 0.25 to give 5.25.
    Win32EnableVirtualPerformanceCounter(5000000000);
    EXPECT_DOUBLE_EQ(KZGetElapsedTime(), 5.0);
    Win32AdvanceVirtualPerformanceCounter(250000000);
    EXPECT_DOUBLE_EQ(KZGetElapsedTime(), 5.25);
    // Back on the real counter only the order of two readings can be checked.
    Win32DisableVirtualPerformanceCounter();
    const double first = KZGetElapsedTime();
    EXPECT_LE(first, KZGetElapsedTime());
}

TEST(KZUUID, GeneratesDistinctVersionFourIdentifiers) {
    uint8_t first[16];
    uint8_t second[16];
    // kz_uuid_generate returns the buffer it filled.
    EXPECT_EQ(kz_uuid_generate(first), first);
    kz_uuid_generate(second);
    EXPECT_NE(std::memcmp(first, second, 16), 0);
    for (const uint8_t* uuid : {first, second}) {
        // The version sits in the high four bits of byte 6; the variant in the top two bits of
        // byte 8, which must read 1 then 0.
        EXPECT_EQ(uuid[6] >> 4, 4);      // version 4
        EXPECT_EQ(uuid[8] & 0xC0, 0x80); // RFC 4122 variant
    }
}

} // namespace
