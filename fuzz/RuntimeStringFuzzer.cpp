// Fuzzes the runtime's strings with arbitrary bytes: the conversions of the text against the C
// library's answers, copies and hashes against the original, the UTF-16 init against a round
// trip, and a script of Stream and length operations against a plain model of bytes and cursor.
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZUTF8.h"

#include "sys/win32/base/Win32Text.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborting makes libFuzzer keep the input as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

// Copies exactly the byte length, so embedded NULs survive the comparison.
std::string bytesOf(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

KZString* newMutable(const void* bytes, size_t size) {
    return KZStringInitWithBytes(KZAlloc(KZMutableStringClass(), 0), bytes, static_cast<int64_t>(size));
}

// Builds an immutable string from the raw bytes and compares its conversions with C-library
// results.
void checkConversions(const uint8_t* data, size_t size) {
    KZString* string = KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), data, static_cast<int64_t>(size));
    check(KZStringGetByteLength(string) == static_cast<int64_t>(size));
    check(std::memcmp(KZStringGetCStringPtr(string), data, size) == 0);
    const char* text = KZStringGetCStringPtr(string);
    check(KZStringGetLength(string) == KZUTF8GetLength(text));

    const char first = size > 0 ? text[0] : 0;
    // Only the first byte decides: "yes" and "7" are true, "0" and "no" false, and empty input is
    // false.
    const bool expectedBool =
        (first >= '1' && first <= '9') || first == 'T' || first == 't' || first == 'Y' || first == 'y';
    check(KZStringGetBool(string) == (size > 0 && expectedBool));
    // strtoll reads the leading decimal number, so "12abc" gives 12. The int32 getter must
    // saturate: "3000000000" gives INT32_MAX.
    const long long wide = size > 0 ? std::strtoll(text, nullptr, 10) : 0;
    check(KZStringGetInt64(string) == wide);
    check(KZStringGetInt32(string) ==
          static_cast<int32_t>(std::clamp<long long>(wide, INT32_MIN, INT32_MAX)));
    // These have no expected value; they are called only so the parse runs on the input.
    KZStringGetFloat(string);
    KZStringGetDouble(string);

    KZString* copy = KZStringCopy(string);
    KZString* mutableCopy = KZStringMutableCopy(string);
    check(KZStringEqualToString(copy, string) && KZStringEqualToString(mutableCopy, string));
    check(KZStringHash(copy) == KZStringHash(string) && KZStringHash(mutableCopy) == KZStringHash(string));
    check(KZStringCompareString(mutableCopy, string) == 0);
    check(bytesOf(mutableCopy) == bytesOf(string));
    // Lookups only: interned text must outlive the process, which this input does not.
    KZString* constant = KZStringGetConstantString(text, false);
    check(constant == nullptr || KZStringEqualToString(constant, string));
    KZRelease(mutableCopy);
    KZRelease(copy);
    KZRelease(string);
}

void checkWideText(const uint8_t* data, size_t size) {
    // Whole 16-bit units only, cut at the first zero unit: 5 bytes give 2 units, and a trailing
    // odd byte is dropped.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    KZString* string = KZStringInitWithWideString(KZAlloc(KZStringClass(), 0), units.c_str());
    const std::string text = bytesOf(string);
    check(text == Win32Utf16ToUtf8(units));
    // Well-formed UTF-16 comes back unchanged.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0) > 0 &&
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units.c_str(), -1, nullptr, 0, nullptr, nullptr) >
            0)
        check(Win32Utf8ToUtf16(text) == units);
    KZRelease(string);
}

// Each step is an operation byte and an argument byte; writes take their bytes from the input.
void checkStream(const uint8_t* data, size_t size) {
    // The model string and cursor mirror what the stream must hold after each step.
    KZString* string = newMutable(nullptr, 0);
    std::string model;
    int64_t cursor = 0;
    size_t position = 0;
    // A step needs two bytes; a lone last byte is ignored.
    while (position + 2 <= size) {
        const uint8_t operation = data[position] % 5;
        const uint8_t argument = data[position + 1];
        position += 2;
        const int64_t length = static_cast<int64_t>(model.size());
        switch (operation) {
        case 0: {
            const int32_t offset = static_cast<int8_t>(argument);
            const int32_t origin = argument % 3;
            // Origin 0 is the start, 1 the cursor, 2 the end, and the result is clamped to [0,
            // length]. With length 10, argument 0xFE gives offset -2 from the end, so the cursor
            // is 8.
            const int64_t base = origin == 0 ? 0 : origin == 1 ? cursor : length;
            check(KZStringSeek(string, offset, origin) == 0);
            cursor = std::clamp<int64_t>(base + offset, 0, length);
            break;
        }
        case 1: {
            // After a shrink at case 3 the cursor can lie past the end, so it is pulled back
            // first.
            cursor = std::min(cursor, length);
            // Up to 15 bytes, taken from the input and then skipped, overwrite from the cursor and
            // extend the text.
            const size_t count = std::min<size_t>(argument % 16, size - position);
            check(KZStringWrite(string, data + position, 1, count) == count);
            model.replace(static_cast<size_t>(cursor), std::min<size_t>(count, model.size() - cursor),
                          reinterpret_cast<const char*>(data + position), count);
            cursor =
                std::min<int64_t>(cursor + static_cast<int64_t>(count), static_cast<int64_t>(model.size()));
            position += count;
            break;
        }
        case 2: {
            cursor = std::min(cursor, length);
            const size_t elementSize = 1 + argument % 3;
            // At most 3 × 6 = 18 bytes, within buffer. Only whole elements are counted, but the
            // cursor advances by every byte read: with 3-byte elements and 8 bytes left, 2 are
            // counted and the cursor moves 8.
            const size_t count = argument % 7;
            char buffer[32];
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(elementSize * count), length - cursor);
            check(KZStringRead(string, buffer, elementSize, count) == static_cast<size_t>(n) / elementSize);
            check(model.compare(static_cast<size_t>(cursor), static_cast<size_t>(n), buffer,
                                static_cast<size_t>(n)) == 0);
            cursor += n;
            break;
        }
        case 3:
            // Lengths 0 to 39; growth pads with NUL and the cursor is left alone.
            KZStringSetByteLength(string, argument % 40);
            model.resize(argument % 40, '\0');
            break;
        default:
            // Appends up to 7 leading input bytes and moves the cursor to the end.
            KZStringAppendBytes(string, data, std::min<int64_t>(argument % 8, static_cast<int64_t>(size)));
            model.append(reinterpret_cast<const char*>(data), std::min<size_t>(argument % 8, size));
            cursor = static_cast<int64_t>(model.size());
            break;
        }
        check(bytesOf(string) == model);
        // The bytes must stay NUL-terminated after every operation.
        check(KZStringGetCStringPtr(string)[model.size()] == 0);
        check(KZStringTell(string) == std::min<int64_t>(cursor, static_cast<int64_t>(model.size())));
    }
    KZRelease(string);
}

} // namespace

// The three checks are independent and each reads the whole input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KZRuntimeInit(1);
    checkConversions(data, size);
    checkWideText(data, size);
    checkStream(data, size);
    return 0;
}
