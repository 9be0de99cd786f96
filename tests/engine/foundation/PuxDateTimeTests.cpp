// PuxDateTime: calendar fields and formatting of fixed times, in UTC and in time zones set
// explicitly through TZ, the setters that leave the time value alone, and the zone switches.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDateTime.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Each test starts in UTC and leaves TZ as it found it, so zone-dependent expectations hold
// whatever the machine's own zone or the order the tests run in.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        // Only a TZ that was actually set is saved; if it was unset, TearDown removes TZ rather
        // than setting it to anything.
        if (const char* zone = std::getenv("TZ")) savedZone = zone;
        setZone("UTC");
    }
    void TearDown() override {
        if (savedZone)
            setenv("TZ", savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        // tzset makes the C library reread TZ, so the next test does not convert times with the
        // zone this test chose.
        tzset();
        PuxAutoreleasePoolDrainAll();
    }

    // setenv only changes the environment; the tzset that follows makes local-time conversions use
    // the new zone at once, which tests that switch zones mid-test depend on.
    static void setZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    // A null result prints as "<null>", so a failed format shows up in the assertion message
    // instead of being dereferenced.
    static std::string text(PuxString* string) { return string != nullptr ? string->cString() : "<null>"; }

private:
    std::optional<std::string> savedZone;
};

TEST_F(DateTimeTest, EpochInUTCFormatsAsDateAndTwelveHourClockWithZone) {
    // As the tests use it, a first argument of 1 breaks the time value down in UTC and 0 breaks it
    // down in the zone named by TZ.
    PuxDateTime* epoch = PuxDateTimeCreate(1, 0);
    EXPECT_STREQ(epoch->className(), "PuxDateTime");
    EXPECT_EQ(epoch->timeValue(), 0);
    EXPECT_EQ(text(epoch->format("%F")), "1970-01-01");
    // A null format gives the default form: date, twelve-hour clock with AM or PM, then the zone
    // name; UTC prints as GMT and midnight as 12 AM.
    EXPECT_EQ(text(epoch->format(nullptr)), "1970-01-01 12:00:00 AM GMT");
    EXPECT_EQ(text(epoch->stringValue()), "1970-01-01 12:00:00 AM GMT");
    EXPECT_EQ(text(epoch->formatDate(nullptr)), "1970-01-01");
    EXPECT_EQ(text(epoch->formatTime(nullptr)), "12:00:00 AM");
    EXPECT_EQ(text(epoch->formatDate("%d/%m/%Y")), "01/01/1970");
    EXPECT_EQ(text(epoch->formatTime("%H.%M")), "00.00");
}

// Month counts from 0 (November is 10), weekday from Sunday as 0 (the epoch's Thursday is 4), and
// dayOfYear from 0, so 29 February is 31 + 28 = 59.
struct FieldsCase {
    int64_t timeValue;
    int32_t year, month, day, hour, minute, second, weekday, dayOfYear;
    const char* formatted; // "%F %T %a"
};

TEST_F(DateTimeTest, FixedTimesBreakDownInUTC) {
    const FieldsCase cases[] = {
        {0, 1970, 0, 1, 0, 0, 0, 4, 0, "1970-01-01 00:00:00 Thu"},
        {86399, 1970, 0, 1, 23, 59, 59, 4, 0, "1970-01-01 23:59:59 Thu"},
        {-86400, 1969, 11, 31, 0, 0, 0, 3, 364, "1969-12-31 00:00:00 Wed"},
        {951782400, 2000, 1, 29, 0, 0, 0, 2, 59, "2000-02-29 00:00:00 Tue"},
        {1700000000, 2023, 10, 14, 22, 13, 20, 2, 317, "2023-11-14 22:13:20 Tue"},
        // Past the 32-bit limit of 2038.
        {32503680000, 3000, 0, 1, 0, 0, 0, 3, 0, "3000-01-01 00:00:00 Wed"},
    };
    for (const FieldsCase& c : cases) {
        PuxDateTime* time = PuxDateTimeCreate(1, c.timeValue);
        EXPECT_EQ(time->timeValue(), c.timeValue);
        EXPECT_EQ(time->year(), c.year) << c.formatted;
        EXPECT_EQ(time->month(), c.month) << c.formatted;
        EXPECT_EQ(time->day(), c.day) << c.formatted;
        EXPECT_EQ(time->hour(), c.hour) << c.formatted;
        EXPECT_EQ(time->minute(), c.minute) << c.formatted;
        EXPECT_EQ(time->second(), c.second) << c.formatted;
        EXPECT_EQ(time->weekday(), c.weekday) << c.formatted;
        EXPECT_EQ(time->dayOfYear(), c.dayOfYear) << c.formatted;
        EXPECT_EQ(text(time->format("%F %T %a")), c.formatted);
        EXPECT_EQ(text(PuxDateTimeFormat(1, c.timeValue, "%F %T %a")), c.formatted);
    }
}

TEST_F(DateTimeTest, LocalTimeFollowsTheZone) {
    // POSIX TZ offsets count west of UTC, so JST-9 is nine hours ahead and the epoch reads
    // 09:00:00.
    setZone("JST-9");
    PuxDateTime* local = PuxDateTimeCreate(0, 0);
    EXPECT_EQ(text(local->format("%F %T %Z")), "1970-01-01 09:00:00 JST");
    // 86399 is 23:59:59 UTC on the first day; nine hours on gives 08:59:59 the next morning, in
    // the default twelve-hour form.
    EXPECT_EQ(text(PuxDateTimeFormat(0, 86399, nullptr)), "1970-01-02 08:59:59 AM JST");

    // Daylight saving time in a zone given by rule: summer in UTC-4, winter in UTC-5.
    setZone("EST5EDT,M3.2.0,M11.1.0");
    // 1700000000 is 22:13:20 UTC; November falls in standard time, UTC-5, giving 17:13:20 EST.
    EXPECT_EQ(text(PuxDateTimeFormat(0, 1700000000, "%F %T %Z")), "2023-11-14 17:13:20 EST");
    // 1690000000 is 04:26:40 UTC, as the next line shows; July falls under the daylight rule,
    // UTC-4, so it reads 00:26:40 EDT on the same date.
    EXPECT_EQ(text(PuxDateTimeFormat(0, 1690000000, "%F %T %Z")), "2023-07-22 00:26:40 EDT");
    EXPECT_EQ(text(PuxDateTimeFormat(1, 1690000000, "%F %T")), "2023-07-22 04:26:40");
}

TEST_F(DateTimeTest, SwitchingZonesDerivesTheFieldsAgain) {
    setZone("JST-9");
    PuxDateTime* time = PuxDateTimeCreate(1, 0);
    EXPECT_EQ(time->hour(), 0);
    // toLocal rebuilds the fields from the unchanged time value in the TZ zone, turning hour 0
    // into 9; toUTC then rebuilds them back.
    time->toLocal();
    EXPECT_EQ(time->hour(), 9);
    EXPECT_EQ(text(time->format("%H %Z")), "09 JST");
    time->toUTC();
    EXPECT_EQ(time->hour(), 0);
    EXPECT_EQ(time->timeValue(), 0);
}

TEST_F(DateTimeTest, SettersChangeTheFieldsButNotTheTimeValue) {
    PuxDateTime* time = PuxDateTimeCreate(1, 1700000000);
    // Setters return 0 and change only the stored field; format reads the fields, so it prints
    // 2000 while the time value still means 2023.
    EXPECT_EQ(time->setYear(2000), 0);
    EXPECT_EQ(time->year(), 2000);
    EXPECT_EQ(time->timeValue(), 1700000000);
    EXPECT_EQ(text(time->format("%F")), "2000-11-14");

    // Already in UTC: the changed field stays.
    time->toUTC();
    EXPECT_EQ(time->year(), 2000);
    // A zone change derives from the time value again and drops it.
    time->toLocal();
    EXPECT_EQ(time->year(), 2023);
    EXPECT_EQ(time->timeValue(), 1700000000);
}

TEST_F(DateTimeTest, GroupSettersStoreEachFieldUnnormalised) {
    PuxDateTime* time = PuxDateTimeCreate(1, 0);
    // Months count from 0, so month 1 is February; the fields are stored as given and derived ones
    // such as the weekday are not recomputed.
    EXPECT_EQ(time->setDate(2024, 1, 29), 0);
    EXPECT_EQ(time->setTimeOfDay(13, 5, 9), 0);
    EXPECT_EQ(text(time->format("%F %T")), "2024-02-29 13:05:09");
    // The weekday is not recomputed: it is still the epoch's Thursday.
    EXPECT_EQ(time->weekday(), 4);

    EXPECT_EQ(time->setDateTime(1999, 11, 31, 23, 59, 60), 0);
    EXPECT_EQ(text(time->format("%F %T")), "1999-12-31 23:59:60");
    EXPECT_EQ(time->setMonth(14), 0);
    EXPECT_EQ(time->month(), 14);
    EXPECT_EQ(time->setDay(40), 0);
    EXPECT_EQ(time->setHour(25), 0);
    EXPECT_EQ(time->setMinute(61), 0);
    EXPECT_EQ(time->setSecond(-3), 0);
    EXPECT_EQ(time->day(), 40);
    EXPECT_EQ(time->hour(), 25);
    EXPECT_EQ(time->minute(), 61);
    EXPECT_EQ(time->second(), -3);
    EXPECT_EQ(time->timeValue(), 0);
    // Out-of-range fields still format without failing.
    EXPECT_GT(time->format("%a %b %F %T")->length, 0);
}

TEST_F(DateTimeTest, EmptyOrOverlongOutputGivesTheSharedEmptyString) {
    PuxDateTime* time = PuxDateTimeCreate(1, 0);
    EXPECT_EQ(time->format(""), PuxEmptyString());
    EXPECT_EQ(PuxDateTimeFormat(1, 0, ""), PuxEmptyString());

    std::string overlong;
    // Each %F expands to ten characters, so 120 of them need 1,200 bytes, past the output buffer,
    // and give the shared empty string.
    for (int i = 0; i < 120; i++)
        overlong += "%F";
    EXPECT_EQ(time->format(overlong.c_str()), PuxEmptyString());

    // Just inside the buffer: 1,023 bytes and the NUL.
    const std::string fits(1023, 'y');
    EXPECT_EQ(time->format(fits.c_str())->length, 1023);
}

TEST_F(DateTimeTest, MinusOneTakesTheCurrentTime) {
    const int64_t before = int64_t(std::time(nullptr));
    PuxDateTime* now = PuxDateTimeCreate(1, -1);
    const int64_t after = int64_t(std::time(nullptr));
    EXPECT_GE(now->timeValue(), before);
    EXPECT_LE(now->timeValue(), after);

    // -1 again means now; the 0 asks for the local zone, which SetUp made UTC.
    now->setTimeValue(-1, 0);
    EXPECT_GE(now->timeValue(), before);
    now->setTimeValue(5, 1);
    EXPECT_EQ(now->timeValue(), 5);
    EXPECT_EQ(now->second(), 5);
}

TEST_F(DateTimeTest, TimesOutsideTheCalendarAndExtremeYearsStayDefined) {
    // INT64_MAX lies past any year the fields can hold: the time value is kept, while the fields
    // read as year 1900 with day 0 and hour 0.
    PuxDateTime* far = PuxDateTimeCreate(1, INT64_MAX);
    EXPECT_EQ(far->timeValue(), INT64_MAX);
    EXPECT_EQ(far->year(), 1900);
    EXPECT_EQ(far->day(), 0);
    EXPECT_EQ(far->hour(), 0);
    EXPECT_EQ(text(far->format("%H:%M:%S")), "00:00:00");
    far->format(nullptr);

    PuxDateTime* time = PuxDateTimeCreate(1, 0);
    time->setYear(INT32_MIN);
    EXPECT_LE(time->year(), INT32_MIN + 1900);
    time->setYear(INT32_MAX);
    EXPECT_EQ(time->year(), INT32_MAX);
    time->format("%Y");
}

} // namespace
