// Strings: construction, value reading, hashing, searching, pieces and splits, and the in-place
// editing of mutable strings. The shared strings, interning and the functions that make new
// strings are in PuxStringShared.cpp; the file members are in PuxFiles.cpp.
#include "engine/foundation/PuxString.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxStartup.h"
#include "engine/foundation/PuxUtilities.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every program that makes engine objects links this unit (the object model's text operations
// need it), so the foundation's start-up objects are made from here, before main, in the one
// order that PuxStartup.cpp fixes.
[[maybe_unused]] const bool startupObjectsMade = (PuxStartupMakeObjects(), true);

// Reflected CRC-64 (the polynomial in reflected form), used as the dictionary key hash.
constexpr uint64_t Crc64Polynomial = 0x95AC9329AC4BC9B5ull;

// Builds the table for a right-shifting CRC. Entry i is i run through eight shift steps, and each
// step folds in the reflected polynomial when the bit shifted out is 1.
constexpr std::array<uint64_t, 256> makeCrc64Table() {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; i++) {
        uint64_t value = i;
        for (int bit = 0; bit < 8; bit++) {
            value = (value & 1) ? (value >> 1) ^ Crc64Polynomial : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

// Being constexpr, all 256 entries are computed at compile time, so computeHash needs no start-up
// step to fill them.
constexpr std::array<uint64_t, 256> Crc64Table = makeCrc64Table();

const char* const DefaultTrimSet = " \t\r\n";
// Holds the same four bytes as DefaultTrimSet in another order. strchr only tests membership, so
// the order has no effect.
const char* const WhitespaceSet = " \t\n\r";

// A NUL is never a member: strchr would find the set's own terminator.
bool inSet(char character, const char* set) {
    return character != 0 && std::strchr(set, character) != nullptr;
}

// A heap copy of `count` bytes ended by a NUL, or null when memory is exhausted.
char* copyOfBytes(const char* bytes, size_t count) {
    // Allocates one byte beyond count for the terminator, so a count of 0 still yields a valid
    // empty C string.
    char* copy = static_cast<char*>(std::malloc(count + 1));
    if (copy == nullptr) return nullptr;
    // Skipping memcpy for a zero count lets callers pass null bytes with count 0, as the
    // constructors do for a null source.
    if (count > 0) std::memcpy(copy, bytes, count);
    copy[count] = 0;
    return copy;
}

// The split helpers keep the pieces in the array only: new pieces are made with the array's
// reference alone instead of going through the autorelease pool.
void addPiece(PuxArray<PuxString*>* pieces, const char* bytes, int32_t count) {
    // Zero-length pieces reuse the shared empty string instead of allocating one per gap; "a,,b"
    // puts it at index 1.
    if (count <= 0) {
        pieces->addObject(PuxEmptyString());
        return;
    }
    PuxString* piece = PuxNewKept<PuxString>(bytes, count);
    pieces->addObject(piece);
    // The release comes after addObject, so the piece is still alive when the array takes it in.
    PuxRelease(piece);
}

} // namespace

// Construction and the object operations

PuxString::PuxString(const char* source)
    : PuxString(source, source != nullptr ? int32_t(std::strlen(source)) : 0) {}

// hashValue starts at 0, which hash() reads as "not computed yet", so the CRC-64 is filled in on
// first use.
PuxString::PuxString(const char* bytes, int32_t count) : text(nullptr), length(0), hashValue(0) {
    // A negative count is treated like null and gives the empty text instead of a huge allocation.
    if (bytes == nullptr || count < 0) count = 0;
    text = copyOfBytes(bytes, size_t(count));
    // The length comes from strlen on the copy, not from count. Bytes "a\0b" with count 3 copy all
    // three bytes but get length 1. If the copy failed, text stays null and length stays 0.
    if (text != nullptr) length = int32_t(std::strlen(text));
    type = PuxTypeString;
}

PuxString::PuxString(PuxString* other)
    : PuxString(other != nullptr ? other->text : nullptr, other != nullptr ? other->length : 0) {}

// The size check keeps the int32_t cast from wrapping. A larger buffer is passed on as null with
// count 0.
PuxString::PuxString(PuxData* data)
    : PuxString(data != nullptr && data->length <= uint32_t(INT32_MAX)
                    ? reinterpret_cast<const char*>(data->bytes)
                    : nullptr,
                data != nullptr && data->length <= uint32_t(INT32_MAX) ? int32_t(data->length) : 0) {}

// Leaves text null for callers that install their own buffer afterwards, as adoptingText does.
PuxString::PuxString(WithoutText) : text(nullptr), length(0), hashValue(0) {
    type = PuxTypeString;
}

PuxString::~PuxString() {
    std::free(text);
}

// Takes ownership of ownedText without copying it. The caller must not free it afterwards, and
// textLength must be its byte count before the NUL.
PuxString* PuxString::adoptingText(char* ownedText, int32_t textLength) {
    PuxString* string = new PuxString(WithoutText{});
    if (string == nullptr) {
        // When no object was made, the owned buffer is freed here so it does not leak.
        std::free(ownedText);
        return nullptr;
    }
    string->text = ownedText;
    string->length = textLength;
    // The object is registered with PuxTrackObject and then handed to the autorelease pool, so the
    // caller holds no reference of its own.
    return PuxAutorelease(PuxTrackObject(string));
}

int32_t PuxString::intValue() {
    int value = 0;
    // sscanf reads a leading number and ignores what follows: "42px" gives 42, while "px" matches
    // nothing and gives 0.
    if (text == nullptr || std::sscanf(text, "%d", &value) != 1) return 0;
    return value;
}

float PuxString::floatValue() {
    float value = 0;
    if (text == nullptr || std::sscanf(text, "%g", &value) != 1) return 0;
    return value;
}

uint32_t PuxString::unsignedValue() {
    unsigned value = 0;
    if (text == nullptr || std::sscanf(text, "%u", &value) != 1) return 0;
    return value;
}

PuxPoint PuxString::pointValue(PuxPoint defaultPoint) {
    if (text == nullptr) return defaultPoint;
    PuxPoint point{0, 0};
    const char* form = text[0] == '(' ? "(%g,%g)" : "{%g,%g}";
    // "(1.5,2)" reads as x 1.5 and y 2. "1,2" is tried against the brace form, fails, and returns
    // defaultPoint.
    if (std::sscanf(text, form, &point.x, &point.y) != 2) return defaultPoint;
    return point;
}

PuxString* PuxString::stringValue() {
    // Goes through the PuxString* constructor, so a mutable receiver yields an immutable copy that
    // later edits do not touch.
    return PuxNew<PuxString>(this);
}

PuxString* PuxString::jsonString(int32_t) {
    // Worst case: every byte becomes a six-byte \u escape, plus the two quotes.
    char* json = static_cast<char*>(std::malloc(size_t(length) * 6 + 3));
    if (json == nullptr) return nullptr;
    static const char hexDigits[] = "0123456789abcdef";
    // The bytes with a two-character escape, and the letter that follows the backslash for each.
    static const char escaped[] = "\"\\\b\f\n\r\t";
    // Kept in the same order as escaped, so a byte's offset in escaped indexes its letter. '\n'
    // sits at offset 4 in both, giving a backslash followed by 'n'.
    static const char escapeLetters[] = "\"\\bfnrt";
    char* out = json;
    *out++ = '"';
    for (int32_t i = 0; i < length; i++) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // strchr gives the byte's position in escaped. Bytes 0x80 and above never match and are
        // copied unchanged, so UTF-8 sequences pass through.
        const char* shortForm = std::strchr(escaped, byte);
        if (shortForm != nullptr) {
            *out++ = '\\';
            *out++ = escapeLetters[shortForm - escaped];
        } else if (byte < 0x20) {
            std::memcpy(out, "\\u00", 4);
            out[4] = hexDigits[byte >> 4];
            out[5] = hexDigits[byte & 15];
            out += 6;
        } else {
            *out++ = char(byte);
        }
    }
    *out++ = '"';
    *out = 0;
    // out - json counts the quotes and escapes but not the terminator, which is the length
    // adoptingText expects.
    return adoptingText(json, int32_t(out - json));
}

// Hashes and comparison

uint64_t PuxString::computeHash() const {
    // Starts from all ones and applies no final inversion. Each step shifts out one byte and folds
    // in the table entry picked by the low byte xor the next text byte.
    uint64_t crc = 0xFFFFFFFFFFFFFFFFull;
    for (int32_t i = 0; i < length; i++) {
        crc = (crc >> 8) ^ Crc64Table[(crc ^ static_cast<unsigned char>(text[i])) & 0xFF];
    }
    return crc;
}

uint32_t PuxString::crc32() {
    // The empty text returns 0 without calling PuxCrc32 at all.
    if (text == nullptr || length == 0) return 0;
    return PuxCrc32(text, uint32_t(length), 0xFFFFFFFFu);
}

uint32_t PuxString::caseInsensitiveHash(uint32_t seed) {
    if (text == nullptr) return 0;
    uint32_t result = seed;
    for (int32_t i = 0; i < length; i++) {
        char byte = text[i];
        // Only ASCII capitals are folded; every other byte, including UTF-8 bytes, stays as it is.
        if (byte >= 'A' && byte <= 'Z') byte = char(byte - 'A' + 'a');
        // Each byte is sign-extended before it is added, so bytes 0x80 and up add negative
        // amounts, wrapping modulo 2^32. Example with seed 0: "Ab" gives 97, then 97 * 31 + 98 =
        // 3105.
        result = result * 31 + uint32_t(int32_t(static_cast<signed char>(byte)));
    }
    return result;
}

bool PuxString::isEqualToString(PuxObject* other) {
    if (other == nullptr) return length == 0;
    if (!other->isString()) return false;
    PuxString* string = static_cast<PuxString*>(other);
    // Lengths are compared first, so memcmp never reads past either text. Two empty texts are
    // equal without touching their pointers, which may be null.
    return string->length == length && (length == 0 || std::memcmp(string->text, text, size_t(length)) == 0);
}

int32_t PuxString::find(const char* pattern, bool caseInsensitive) {
    if (pattern == nullptr || text == nullptr) return -1;
    if (!caseInsensitive) {
        // strstr stops at the first NUL, which is also where length ends. An empty pattern matches
        // at offset 0.
        const char* found = std::strstr(text, pattern);
        return found != nullptr ? int32_t(found - text) : -1;
    }
    if (pattern[0] == 0) return 0;
    for (int32_t start = 0; start < length; start++) {
        int32_t i = 0;
        // Compares bytes through toupper from this start until the pattern ends, the text ends or
        // two bytes differ.
        while (pattern[i] != 0 && start + i < length &&
               std::toupper(static_cast<unsigned char>(pattern[i])) ==
                   std::toupper(static_cast<unsigned char>(text[start + i]))) {
            i++;
        }
        if (pattern[i] == 0) return start;
        // Example: "abc" searched for "BCD" matches "bc" from start 1, then runs out of text at 3.
        // No later start could hold the whole pattern, so the scan ends there.
        if (start + i == length) return -1; // what is left of the text is shorter than the pattern
    }
    return -1;
}

int32_t PuxString::indexOfCharacter(char character) {
    if (text == nullptr) return -1;
    const void* found = std::memchr(text, character, size_t(length));
    return found != nullptr ? int32_t(static_cast<const char*>(found) - text) : -1;
}

// Pieces

PuxString* PuxString::substring(int32_t start, int32_t end) {
    if (text == nullptr) return PuxEmptyString();
    // Widening to 64 bits keeps end + length - 1 from overflowing for extreme arguments.
    int64_t first = start;
    int64_t last = end;
    // A negative end is counted back from the last index: with length 5, end -1 becomes 3 and end
    // -2 becomes 2.
    if (last < 0) last += int64_t(length) - 1;
    if (first > last) return PuxEmptyString();
    if (first < 0) first = 0;
    // An end at or past the length takes the bytes up to the NUL.
    if (last >= length) last = int64_t(length) - 1;
    // Example: with length 3, substring(5, 9) clamps last to 2 and then returns empty, because
    // first 5 >= 3.
    if (first >= length || last < first) return PuxEmptyString();
    // The piece runs from first to last inclusive, hence the + 1: substring(1, 3) of "hello" is
    // "ell".
    return PuxNew<PuxString>(text + first, int32_t(last - first + 1));
}

PuxString* PuxString::substringFrom(int32_t start) {
    if (text == nullptr) return PuxEmptyString();
    // length - 1 is the last index, so the piece runs to the end. Passing -1 here would drop the
    // last byte instead.
    return substring(start, length - 1);
}

PuxString* PuxString::substringTo(int32_t end) {
    if (text == nullptr) return PuxEmptyString();
    // end passes through unchanged, so a negative end still counts back from the end.
    return substring(0, end);
}

PuxString* PuxString::trimLeft(const char* set) {
    if (set == nullptr) set = DefaultTrimSet;
    int32_t first = 0;
    while (first < length && inSet(text[first], set)) {
        first++;
    }
    // substring clamps an end of length to the last byte. When every byte was trimmed, first
    // equals length and the result is the empty string.
    return substring(first, length);
}

PuxString* PuxString::trimRight(const char* set) {
    if (set == nullptr) set = DefaultTrimSet;
    int32_t last = length - 1;
    while (last >= 0 && inSet(text[last], set)) {
        last--;
    }
    // Reached when every byte was in the set, including the empty text, where last starts at -1.
    if (last < 0) return PuxEmptyString();
    return substring(0, last);
}

PuxString* PuxString::trim(const char* set) {
    if (set == nullptr) set = DefaultTrimSet;
    int32_t first = 0;
    while (first < length && inSet(text[first], set)) {
        first++;
    }
    if (first == length) return PuxEmptyString();
    int32_t last = length - 1;
    // This loop needs no lower bound: the byte at index first is outside the set, so the loop
    // stops there at the latest.
    while (inSet(text[last], set)) {
        last--;
    }
    // Example: "  ab\n" gives first 2 and last 3, so the result is "ab".
    return substring(first, last);
}

PuxArray<PuxString*>* PuxString::splitByChar(char separator) {
    PuxArray<PuxString*>* pieces = PuxStringArrayNew();
    if (text == nullptr || pieces == nullptr) return pieces;
    int32_t start = 0;
    for (int32_t i = 0; i < length; i++) {
        if (text[i] != separator) continue;
        // A separator at index i closes the piece from start to i - 1. Consecutive separators give
        // zero-length pieces, which become the empty string.
        addPiece(pieces, text + start, i - start);
        start = i + 1;
    }
    // The text after the last separator is always added, so "a," ends with an empty piece and ""
    // gives one empty piece.
    addPiece(pieces, text + start, length - start);
    return pieces;
}

PuxArray<PuxString*>* PuxString::splitByChars(const char* separators) {
    PuxArray<PuxString*>* pieces = PuxStringArrayNew();
    if (text == nullptr || separators == nullptr || pieces == nullptr) return pieces;
    // This is the only place an empty piece is added: one for the empty text or for a leading
    // separator. The loop below skips later runs of separators.
    if (length == 0 || inSet(text[0], separators)) addPiece(pieces, text, 0);
    int32_t i = 0;
    while (i < length) {
        while (i < length && inSet(text[i], separators)) {
            i++;
        }
        // Trailing separators end the scan without adding a piece.
        if (i == length) break;
        int32_t start = i;
        while (i < length && !inSet(text[i], separators)) {
            i++;
        }
        addPiece(pieces, text + start, i - start);
    }
    return pieces;
}

PuxArray<PuxString*>* PuxString::splitByCharCollapsing(char separator) {
    // Builds a one-byte set, so runs of the separator collapse as in splitByChars. A separator of
    // 0 makes the set empty, and the whole text becomes one piece.
    const char set[2] = {separator, 0};
    return splitByChars(set);
}

PuxArray<PuxString*>* PuxString::splitWhitespace() {
    return splitByChars(WhitespaceSet);
}

PuxArray<PuxString*>* PuxString::splitLines() {
    PuxArray<PuxString*>* lines = PuxStringArrayNew();
    if (text == nullptr || lines == nullptr) return lines;
    int32_t start = 0;
    int32_t i = 0;
    while (i < length) {
        if (text[i] != '\n' && text[i] != '\r') {
            i++;
            continue;
        }
        addPiece(lines, text + start, i - start);
        // A CR directly followed by LF counts as one line end. Reading text[i + 1] is fine even
        // when the CR is the last byte, because it then reads the terminator.
        if (text[i] == '\r' && text[i + 1] == '\n') i++;
        i++;
        start = i;
    }
    // After a line end at the very end, start equals length, so no empty line is added. The empty
    // text still gives one empty line.
    if (start < length || length == 0) addPiece(lines, text + start, length - start);
    return lines;
}

std::pair<PuxString*, PuxString*> PuxString::splitAtFirst(char separator) {
    int32_t at = indexOfCharacter(separator);
    // Both parts are null here. When the separator sits at either end, the missing part is the
    // empty string instead.
    if (at < 0) return {nullptr, nullptr};
    PuxString* before = at == 0 ? PuxEmptyString() : PuxNew<PuxString>(text, at);
    PuxString* after =
        at == length - 1 ? PuxEmptyString() : PuxNew<PuxString>(text + at + 1, length - at - 1);
    return {before, after};
}

PuxMutableString* PuxString::mutableCopy(PuxObject* object) {
    if (object == nullptr) return PuxNew<PuxMutableString>();
    // Copies the object's cString up to its NUL, whatever kind of object it is.
    return PuxNew<PuxMutableString>(object->cString());
}

PuxMutableString* PuxString::stringByAppendingString(PuxString* other) {
    PuxMutableString* result = mutableCopy(this);
    // Returns the new mutable string after the append. It is null only when the copy could not be
    // made.
    return result != nullptr ? result->appendString(other) : nullptr;
}

PuxMutableString* PuxString::stringByAppendingCString(const char* other) {
    PuxMutableString* result = mutableCopy(this);
    return result != nullptr ? result->appendCString(other) : nullptr;
}

// Mutable strings

PuxMutableString::PuxMutableString() : PuxString(WithoutText{}) {
    type = PuxTypeString;
}

PuxMutableString::PuxMutableString(const char* source) : PuxString(source) {
    type = PuxTypeString;
}

void PuxMutableString::textChanged(size_t newLength) {
    // Writes the terminator at the new end and clears the cached hash so hash() recomputes it.
    // Every edit below ends with this call.
    text[newLength] = 0;
    length = int32_t(newLength);
    hashValue.store(0, std::memory_order_relaxed);
}

PuxMutableString* PuxMutableString::appendBytes(const char* bytes, size_t count) {
    size_t oldLength = text != nullptr ? size_t(length) : 0;
    // Lengths are 32-bit: a text that would outgrow them stays as it is.
    if (count > size_t(INT32_MAX) - oldLength) return this;
    // The bytes may be this string's own text, which the reallocation can move.
    const uintptr_t address = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t textAddress = reinterpret_cast<uintptr_t>(text);
    // The range includes the terminator's own address at offset oldLength, so a pointer there is
    // remapped too.
    const bool ownText = text != nullptr && address >= textAddress && address <= textAddress + oldLength;
    char* grown = static_cast<char*>(std::realloc(text, oldLength + count + 1));
    // After a failed realloc the old text is still valid and unchanged, so the call appends
    // nothing.
    if (grown == nullptr) return this;
    // Re-points the source at the same offset in the moved buffer. For example, appending the
    // string's own text reads from offset 0 of grown.
    if (ownText) bytes = grown + (address - textAddress);
    text = grown;
    // memmove is used rather than memcpy because the source may lie in the same buffer.
    if (count > 0) std::memmove(text + oldLength, bytes, count);
    textChanged(oldLength + count);
    return this;
}

PuxMutableString* PuxMutableString::appendCString(const char* other) {
    if (other == nullptr) return this;
    return appendBytes(other, std::strlen(other));
}

PuxMutableString* PuxMutableString::appendString(PuxString* other) {
    if (other == nullptr || other->text == nullptr) return this;
    return appendBytes(other->text, size_t(other->length));
}

PuxMutableString* PuxMutableString::appendCharacter(char character) {
    // A 0 byte would count toward length yet end the C string. Refusing it keeps length equal to
    // strlen(text).
    if (character == 0) return this;
    return appendBytes(&character, 1);
}

PuxMutableString* PuxMutableString::appendFormat(const char* format, ...) {
    if (format == nullptr) return this;
    char buffer[10000];
    va_list arguments;
    va_start(arguments, format);
    // The formatter writes into the stack buffer with its size as the limit. Its return value
    // bounds the strnlen below.
    int32_t stored = PuxVFormatBuffer(buffer, int32_t(sizeof buffer), format, arguments);
    va_end(arguments);
    // A "%c" of 0 would put a NUL inside; the text ends there.
    return appendBytes(buffer, strnlen(buffer, size_t(stored)));
}

PuxMutableString* PuxMutableString::appendRepeated(char character, int32_t count) {
    if (count <= 0 || character == 0) return this;
    size_t oldLength = text != nullptr ? size_t(length) : 0;
    // Applies the same 32-bit length guard as appendBytes.
    if (size_t(count) > size_t(INT32_MAX) - oldLength) return this;
    char* grown = static_cast<char*>(std::realloc(text, oldLength + size_t(count) + 1));
    if (grown == nullptr) return this;
    text = grown;
    std::memset(text + oldLength, character, size_t(count));
    textChanged(oldLength + size_t(count));
    return this;
}

int32_t PuxMutableString::replaceAll(const char* pattern, const char* replacement) {
    if (text == nullptr || pattern == nullptr || pattern[0] == 0 || replacement == nullptr) return 0;
    const size_t patternLength = std::strlen(pattern);
    const size_t replacementLength = std::strlen(replacement);
    // One pass to size the result, one to build it; both scan only the original text, so an
    // inserted replacement is never searched again.
    int32_t replaced = 0;
    // Counting resumes after each match, so matches never overlap: "aaa" searched for "aa" counts
    // 1.
    for (const char* match = std::strstr(text, pattern); match != nullptr;
         match = std::strstr(match + patternLength, pattern)) {
        replaced++;
    }
    if (replaced == 0) return 0;
    // Example: "aXbX" with "X" replaced by "YY" has 2 matches, giving 4 - 2 + 4 = 6 bytes,
    // "aYYbYY".
    const size_t newLength =
        size_t(length) - size_t(replaced) * patternLength + size_t(replaced) * replacementLength;
    char* result = static_cast<char*>(std::malloc(newLength + 1));
    // If allocation fails, the text is left untouched and 0 replacements are reported.
    if (result == nullptr) return 0;
    char* out = result;
    const char* rest = text;
    for (const char* match = std::strstr(rest, pattern); match != nullptr;
         match = std::strstr(rest, pattern)) {
        std::memcpy(out, rest, size_t(match - rest));
        out += match - rest;
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        rest = match + patternLength;
    }
    // Copies the tail after the last match without its NUL; textChanged then writes the terminator
    // at newLength.
    std::memcpy(out, rest, std::strlen(rest));
    std::free(text);
    text = result;
    textChanged(newLength);
    return replaced;
}

uint8_t PuxMutableString::removeFirstCharacter() {
    if (text == nullptr || length == 0) return 0;
    const uint8_t first = static_cast<uint8_t>(text[0]);
    // Moving length bytes from offset 1 carries the terminator along: "abc" becomes "bc" followed
    // by its NUL.
    std::memmove(text, text + 1, size_t(length)); // the NUL moves along
    textChanged(size_t(length) - 1);
    return first;
}

bool PuxMutableString::removeEnclosingCharacter(char character) {
    if (text == nullptr || length == 0 || text[0] != character || text[length - 1] != character) return false;
    // A single byte is both first and last, so "x" enclosed by 'x' becomes empty.
    if (length == 1) {
        textChanged(0);
        return true;
    }
    // Moves the inner length - 2 bytes to the front, and textChanged cuts off the old last byte,
    // so "\"ab\"" becomes "ab".
    std::memmove(text, text + 1, size_t(length) - 2);
    textChanged(size_t(length) - 2);
    return true;
}
