// Fuzzes date formatting with what a script supplies (the "strtime" native passes its format and
// time straight through): the first eight bytes are the time value, the ninth picks UTC or local
// time and the calendar fields that the setters then overwrite with the next bytes, unnormalised;
// the rest is the format. Every result fits the formatter's buffer, and a format without
// conversions comes back as it was.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDateTime.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t FormatBufferSize = 1024;
constexpr size_t MaxFormatSize = 2048;

void check(bool condition) {
    if (!condition) std::abort();
}

void checkFits(PuxString* text) {
    check(text != nullptr && text->length < FormatBufferSize);
}

void checkFormatted(PuxString* text, const char* format) {
    checkFits(text);
    const size_t formatLength = std::strlen(format);
    if (std::strchr(format, '%') == nullptr && formatLength > 0 && formatLength < size_t(FormatBufferSize))
        check(std::strcmp(text->cString(), format) == 0);
}

int32_t wordAt(const uint8_t* bytes) {
    int32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    constexpr size_t FieldBytes = 6 * 4;
    if (size < 9 || size > 9 + FieldBytes + MaxFormatSize) return 0;
    int64_t timeValue;
    std::memcpy(&timeValue, bytes, sizeof timeValue);
    const uint8_t choices = bytes[8];
    const int32_t utc = choices & 1;
    const bool setFields = (choices & 2) != 0 && size >= 9 + FieldBytes;
    const size_t formatStart = setFields ? 9 + FieldBytes : 9;
    const FuzzSupport::ExactText format(bytes + formatStart, size - formatStart);
    if (format.text() == nullptr) return 0;

    PuxAutoreleaseScope scope;
    // The native's path: a new object for the time, formatted once.
    checkFormatted(PuxDateTimeFormat(utc, timeValue, format.text()), format.text());

    PuxDateTime* date = PuxDateTimeCreate(utc, timeValue);
    if (setFields) {
        const uint8_t* fields = bytes + 9;
        date->setDateTime(wordAt(fields), wordAt(fields + 4), wordAt(fields + 8), wordAt(fields + 12),
                          wordAt(fields + 16), wordAt(fields + 20));
        date->year();
    }
    checkFormatted(date->format(format.text()), format.text());
    checkFits(date->formatDate(nullptr));
    checkFits(date->formatTime(nullptr));
    checkFits(date->stringValue());
    if ((choices & 4) != 0) {
        date->toLocal();
        date->toUTC();
        checkFormatted(date->format(format.text()), format.text());
    }
    return 0;
}
