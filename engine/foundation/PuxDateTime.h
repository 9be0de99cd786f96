// PuxDateTime: the engine's calendar time, a count of seconds since 1970-01-01 00:00 UTC with its
// calendar fields broken down in UTC or in the local time zone, formatted with strftime. The
// script time natives reach it through PuxDateTimeFormat.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>
#include <ctime>

class PuxDateTime : public PuxObject {
public:
    // A time value of -1 means now; see setTimeValue.
    PuxDateTime(int32_t utc, int64_t timeValue);

    const char* className() override { return "PuxDateTime"; }
    // The object formatted with the default format of format().
    PuxString* stringValue() override;

    // Stores the time value (-1: the current time) and the flag, and derives the calendar fields
    // in UTC (flag non-zero) or local time (flag 0). A time the calendar cannot hold leaves every
    // field 0. Returns 0.
    int32_t setTimeValue(int64_t timeValue, int32_t utc);
    int64_t timeValue() const { return seconds; }
    // Switch the zone, deriving the fields from the time value again (dropping changes made by
    // the setters); nothing when the flag already says that zone.
    void toUTC();
    void toLocal();

    // The calendar fields as stored: month 0..11, day of the month 1..31, weekday 0 = Sunday,
    // day of the year 0..365. The setters store without normalising and leave the time value
    // alone; each returns 0.
    int32_t year() const;
    int32_t setYear(int32_t year);
    int32_t month() const { return calendar.tm_mon; }
    int32_t setMonth(int32_t month);
    int32_t day() const { return calendar.tm_mday; }
    int32_t setDay(int32_t day);
    int32_t hour() const { return calendar.tm_hour; }
    int32_t setHour(int32_t hour);
    int32_t minute() const { return calendar.tm_min; }
    int32_t setMinute(int32_t minute);
    int32_t second() const { return calendar.tm_sec; }
    int32_t setSecond(int32_t second);
    int32_t weekday() const { return calendar.tm_wday; }
    int32_t dayOfYear() const { return calendar.tm_yday; }
    int32_t setDate(int32_t year, int32_t month, int32_t day);
    int32_t setTimeOfDay(int32_t hour, int32_t minute, int32_t second);
    int32_t setDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second);

    // The fields through strftime (1,024-byte buffer) as a new autoreleased string; null selects
    // "%F %r %Z". Output that is empty, or that does not fit, gives the shared empty string.
    PuxString* format(const char* format);
    // As format with the defaults "%F" and "%r".
    PuxString* formatDate(const char* format);
    PuxString* formatTime(const char* format);

private:
    void deriveFields();

    int64_t seconds;
    std::tm calendar;
    // 1: the fields are in UTC; 0: in local time.
    int32_t utc;
};

// A new autoreleased object.
PuxDateTime* PuxDateTimeCreate(int32_t utc, int64_t timeValue);
// The time formatted as PuxDateTime::format does (null format: "%F %r %Z").
PuxString* PuxDateTimeFormat(int32_t utc, int64_t timeValue, const char* format);
