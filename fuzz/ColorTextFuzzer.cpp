// Fuzzes the readers of colour and value text that settings, asset descriptors and content feed
// with outside text: the colour parser, the terminal escapes and the number-list readers. Every
// reader must stay inside the text, report an end within it, and store no more than asked.
#include "fuzz/support/FuzzSupport.h"

#include "platform/QYColor.h"
#include "platform/QYValueText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void requireWithin(const char* end, const char* text, size_t length) {
    if (end < text || end > text + length) std::abort();
}

void fuzzLists(const char* text, size_t length, char separator) {
    const char* end = nullptr;
    float floats[4];
    if (QYParseFloatList(text, &end, separator, floats, 4) > 4) std::abort();
    requireWithin(end, text, length);
    int32_t ints[3];
    if (QYParseIntList(text, &end, separator, ints, 3) > 3) std::abort();
    requireWithin(end, text, length);
    int64_t longs[2];
    if (QYParseInt64List(text, &end, separator, longs, 2) > 2) std::abort();
    requireWithin(end, text, length);
    if (QYParseUnitValueList(text, &end, separator, 255, floats, 4) > 4) std::abort();
    requireWithin(end, text, length);
}

int acceptLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy that ends exactly at its NUL, so any read past it is reported.
    const FuzzSupport::ExactText copy(data, size);
    if (copy.text() == nullptr) return 0;
    const char* text = copy.text();
    const size_t length = copy.length();

    Color4 color;
    const char* end = nullptr;
    if (QYColor4Parse(&color, text, &end)) {
        if (end <= text) std::abort();
        requireWithin(end, text, length);
    } else if (end != nullptr) {
        std::abort();
    }

    end = nullptr;
    if (QYParseTerminalColor(text, &end, 0xFFFFFFFFu) != 0) requireWithin(end, text, length);

    fuzzLists(text, length, ',');
    fuzzLists(text, length, 0);
    if (length > 0) fuzzLists(text + 1, length - 1, text[0]);

    const char* unitEnd = nullptr;
    QYParseUnitValue(text, &unitEnd, 100);
    requireWithin(unitEnd, text, length);

    char name[8];
    if (QYStringCopyWhile(name, sizeof(name), text, acceptLetter) >= sizeof(name)) std::abort();

    return 0;
}
