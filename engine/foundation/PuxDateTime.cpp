// Calendar time: the fields are derived with the reentrant gmtime_r/localtime_r on a 64-bit time
// and formatted with strftime.
#include "engine/foundation/PuxDateTime.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <climits>

// deriveFields casts the int64_t seconds to time_t; this check keeps that cast lossless.
static_assert(sizeof(time_t) == sizeof(int64_t), "calendar times are 64-bit");

namespace {

// tm_year counts from 1900: year 2000 is stored as 100, and year() adds the base back.
constexpr int32_t YearBase = 1900;
// strftime counts the NUL against this size, so output of 1,024 bytes or more gives 0 and the
// empty string.
constexpr size_t FormatBufferSize = 1024;

// The year is stored as an offset from 1900; saturating keeps extreme years free of overflow.
int32_t clampToInt32(int64_t value) {
    // Example: setYear(INT32_MIN) gives INT32_MIN - 1900 in 64 bits, which is below the int32
    // range, so it is stored as INT32_MIN rather than wrapping.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

PuxDateTime::PuxDateTime(int32_t utc, int64_t timeValue) : seconds(0), calendar{}, utc(utc) {
    setTimeValue(timeValue, utc);
}

PuxString* PuxDateTime::stringValue() {
    return format(nullptr);
}

int32_t PuxDateTime::setTimeValue(int64_t timeValue, int32_t utcFlag) {
    // -1 means now, so the second before the epoch cannot be stored this way.
    seconds = timeValue == -1 ? int64_t(std::time(nullptr)) : timeValue;
    utc = utcFlag;
    deriveFields();
    return 0;
}

void PuxDateTime::deriveFields() {
    const time_t value = time_t(seconds);
    std::tm fields{};
    // The fields go into the local struct. A null result, as for a year that tm cannot hold,
    // zeroes the calendar.
    const std::tm* derived = utc != 0 ? gmtime_r(&value, &fields) : localtime_r(&value, &fields);
    calendar = derived != nullptr ? fields : std::tm{};
}

void PuxDateTime::toUTC() {
    // Only exactly 1 counts as UTC already: a flag of 2 from setTimeValue is derived again here
    // and becomes 1.
    if (utc == 1) return;
    utc = 1;
    deriveFields();
}

void PuxDateTime::toLocal() {
    if (utc == 0) return;
    utc = 0;
    deriveFields();
}

int32_t PuxDateTime::year() const {
    return clampToInt32(int64_t(calendar.tm_year) + YearBase);
}

int32_t PuxDateTime::setYear(int32_t year) {
    // Only the field changes. seconds keeps the old instant until setTimeValue, toUTC or toLocal
    // derives the fields again.
    calendar.tm_year = clampToInt32(int64_t(year) - YearBase);
    return 0;
}

int32_t PuxDateTime::setMonth(int32_t month) {
    calendar.tm_mon = month;
    return 0;
}

int32_t PuxDateTime::setDay(int32_t day) {
    calendar.tm_mday = day;
    return 0;
}

int32_t PuxDateTime::setHour(int32_t hour) {
    calendar.tm_hour = hour;
    return 0;
}

int32_t PuxDateTime::setMinute(int32_t minute) {
    calendar.tm_min = minute;
    return 0;
}

int32_t PuxDateTime::setSecond(int32_t second) {
    calendar.tm_sec = second;
    return 0;
}

int32_t PuxDateTime::setDate(int32_t year, int32_t month, int32_t day) {
    setYear(year);
    setMonth(month);
    return setDay(day);
}

int32_t PuxDateTime::setTimeOfDay(int32_t hour, int32_t minute, int32_t second) {
    setHour(hour);
    setMinute(minute);
    return setSecond(second);
}

int32_t PuxDateTime::setDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second) {
    setDate(year, month, day);
    return setTimeOfDay(hour, minute, second);
}

PuxString* PuxDateTime::format(const char* format) {
    if (format == nullptr) format = "%F %r %Z";
    char buffer[FormatBufferSize];
    // strftime gives 0 both for empty output and for output that does not fit.
    const size_t written = std::strftime(buffer, sizeof buffer, format, &calendar);
    if (written == 0) return PuxEmptyString();
    // The length is strftime's count, which leaves out the NUL.
    return PuxNew<PuxString>(buffer, int32_t(written));
}

PuxString* PuxDateTime::formatDate(const char* format) {
    // this-> is needed because the parameter shadows the member function.
    return this->format(format != nullptr ? format : "%F");
}

PuxString* PuxDateTime::formatTime(const char* format) {
    return this->format(format != nullptr ? format : "%r");
}

PuxDateTime* PuxDateTimeCreate(int32_t utc, int64_t timeValue) {
    return PuxNew<PuxDateTime>(utc, timeValue);
}

PuxString* PuxDateTimeFormat(int32_t utc, int64_t timeValue, const char* format) {
    PuxDateTime* dateTime = PuxDateTimeCreate(utc, timeValue);
    // Null when the object could not be created.
    return dateTime != nullptr ? dateTime->format(format) : nullptr;
}
