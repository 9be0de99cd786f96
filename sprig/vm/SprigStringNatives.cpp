// The string natives of the standard library: searching, splitting, joining, slicing, case,
// trimming, hashing, random identifiers and time formatting. Script strings are byte strings:
// every length, index and character here is a byte. Results are interned strings.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigThread.h"

#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDateTime.h"
#include "engine/foundation/PuxRandom.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace Sprig {

namespace {

// The longest string a native builds from a count the script gives (strfill, strguid) or grows
// by replacing (strreplace). Longer requests fail with an error instead of exhausting memory.
constexpr int64_t MaxStringLength = 16 * 1024 * 1024;

// The end index strslice uses when its third argument is not a number.
constexpr int32_t SliceEndDefault = 99999999;
// strguid's length when no second argument is given, for the kinds that read a length.
constexpr int32_t GuidDefaultLength = 32;
// strguid kinds with a fixed form.
constexpr int32_t GuidKindDashed = 7;
// Kind 7 yields 36 uppercase hex characters with dashes at positions 8, 13, 18 and 23, and kind 8
// yields 24 lowercase hex digits; neither reads a length argument.
constexpr int32_t GuidKindShortHex = 8;

// The text of a string argument with its byte length; false for any other value.
bool stringArgument(Thread* thread, int32_t index, std::string_view& out) {
    // The view carries the stored byte length, so zero bytes inside the text stay part of it. A
    // null object or null text counts as not a string.
    const String* string = argStringObject(thread, index);
    if (string == nullptr || string->text == nullptr) return false;
    out = std::string_view(string->text, static_cast<size_t>(string->length));
    return true;
}

// Every native result goes through here, so results are interned. With no current string table,
// internString gives null and the script receives null.
int32_t pushBytes(Thread* thread, std::string_view bytes) {
    String* string = internString(bytes.data(), static_cast<int32_t>(bytes.size()));
    const Value value = string != nullptr ? Value::makeString(string) : Value::makeNull();
    return pushValue(thread, &value);
}

int32_t pushEmpty(Thread* thread) {
    return pushString(thread, "");
}

// A failed search gives null rather than -1; a found position is narrowed to int32.
int32_t pushIndex(Thread* thread, size_t found) {
    return found == std::string_view::npos ? pushNull(thread) : pushInt(thread, static_cast<int32_t>(found));
}

// Raises ErrorGeneral through threadError and returns its result, which the calling native returns
// directly.
int32_t tooLong(Thread* thread, int64_t length) {
    return threadError(thread, ErrorGeneral, "String of %lld bytes is larger than the limit of %lld.",
                       static_cast<long long>(length), static_cast<long long>(MaxStringLength));
}

// Case mapping of the "C" locale, whatever locale the process runs in.
char upperByte(char c) {
    // Only ASCII letters move; bytes 0x80 and above pass through unchanged, so UTF-8 sequences
    // survive strupper and strlower.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A new array of the pieces as interned strings.
int32_t pushPieces(Thread* thread, PuxArray<PuxString*>* pieces) {
    // One element per piece, in order. A null list gives an empty array, and a piece that cannot
    // be interned becomes a null element so later positions do not shift.
    Array* array = newArray(0);
    if (pieces != nullptr) {
        for (PuxString* piece : *pieces) {
            Value value = Value::makeNull();
            if (String* string = internString(piece->cString(), piece->length))
                value = Value::makeString(string);
            array->append(&value);
        }
    }
    return pushArray(thread, array);
}

// An engine string with a copy of the bytes, autoreleased.
PuxString* engineString(std::string_view bytes) {
    return required(PuxNew<PuxString>(bytes.data(), static_cast<int32_t>(bytes.size())));
}

// Searching and testing.

int32_t strfindNative(Thread* thread, int32_t) {
    // The second argument is either a string, searched as a substring, or an int taken as a byte
    // code by its low 8 bits (321 becomes 65, 'A'). Any other type gives null, and an empty
    // pattern is found at 0.
    if (thread == nullptr) return 0;
    std::string_view text;
    std::string_view pattern;
    if (!stringArgument(thread, -2, text)) return pushNull(thread);
    if (stringArgument(thread, -1, pattern)) return pushIndex(thread, text.find(pattern));
    if (argType(thread, -1) != TypeInt) return pushNull(thread);
    const char byte = static_cast<char>(argInt(thread, -1, 0) & 0xFF);
    const size_t found = text.find(byte);
    // The code 0 finds the terminating zero.
    return pushIndex(thread, byte == 0 && found == std::string_view::npos ? text.size() : found);
}

// Case is folded only for ASCII letters, through upperByte.
int32_t strfindiNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    std::string_view pattern;
    if (!stringArgument(thread, -2, text) || !stringArgument(thread, -1, pattern)) return pushNull(thread);
    const auto found = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                                   [](char a, char b) { return upperByte(a) == upperByte(b); });
    // An empty pattern matches at the first byte, and an empty text also ends there, so this check
    // makes an empty pattern give 0 rather than null.
    if (found == text.end() && !pattern.empty()) return pushNull(thread);
    return pushInt(thread, static_cast<int32_t>(found - text.begin()));
}

int32_t strcountNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    std::string_view pattern;
    // An empty pattern would match at the same place forever: it counts nothing.
    if (!stringArgument(thread, -2, text) || !stringArgument(thread, -1, pattern) || pattern.empty())
        return pushInt(thread, 0);
    // Matches do not overlap, because each search resumes after the previous match: "aaaa" holds
    // "aa" 2 times, not 3.
    int32_t count = 0;
    for (size_t at = text.find(pattern); at != std::string_view::npos;
         at = text.find(pattern, at + pattern.size()))
        count++;
    return pushInt(thread, count);
}

int32_t strstartswithNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    std::string_view prefix;
    // A non-string argument gives 0, and an empty prefix matches any string.
    const bool matches =
        stringArgument(thread, -2, text) && stringArgument(thread, -1, prefix) && text.starts_with(prefix);
    return pushInt(thread, matches ? 1 : 0);
}

int32_t strendswithNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    std::string_view suffix;
    const bool matches =
        stringArgument(thread, -2, text) && stringArgument(thread, -1, suffix) && text.ends_with(suffix);
    return pushInt(thread, matches ? 1 : 0);
}

int32_t strlenNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const String* string = argStringObject(thread, -1);
    // A non-string argument counts as length 0, the same as an empty string.
    return pushInt(thread, string != nullptr ? string->length : 0);
}

int32_t strhashNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The argument is the interned string of its text, so its own hash is the text's hash.
    String* string = argStringObject(thread, -1);
    // The 32-bit hash is reinterpreted as int32, so scripts can see negative values.
    return pushInt(thread, string != nullptr ? static_cast<int32_t>(string->hash()) : 0);
}

// Extracting.

int32_t strfirstNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    // An empty or non-string argument gives the empty string, not null.
    if (!stringArgument(thread, -1, text) || text.empty()) return pushEmpty(thread);
    return pushBytes(thread, text.substr(0, 1));
}

int32_t strlastNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    if (!stringArgument(thread, -1, text) || text.empty()) return pushEmpty(thread);
    return pushBytes(thread, text.substr(text.size() - 1));
}

int32_t strsliceNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    std::string_view text;
    // The text is the first argument, whether two or three arguments are given, and the start is
    // the second.
    if (!stringArgument(thread, -argc, text)) return pushNull(thread);
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t startArgument = argInt(thread, 1 - argc, 0);
    // Both ends are inclusive. With two arguments the end is -1, the last byte. Negative indices
    // count from the end: "hello" with 1 and -2 gives end 3 and "ell".
    const int64_t endArgument = argc == 3 ? argInt(thread, -1, SliceEndDefault) : -1;
    // An end past the text is clamped to its last byte, while an end still negative after counting
    // from the end stays below start and gives the empty string.
    const int64_t end = std::min(endArgument < 0 ? endArgument + length : endArgument, length - 1);
    // A start that lies before the text even after counting from its end starts at its first byte.
    const int64_t start = std::max<int64_t>(startArgument < 0 ? startArgument + length : startArgument, 0);
    // This also covers a start at or past the length, such as 7 on "hello".
    if (end < start) return pushEmpty(thread);
    return pushBytes(thread, text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)));
}

// Splitting and joining.

int32_t strlinesNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    if (!stringArgument(thread, -1, text)) return pushNull(thread);
    return pushPieces(thread, engineString(text)->splitLines());
}

int32_t strsplitNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    std::string_view text;
    if (!stringArgument(thread, -argc, text)) return pushNull(thread);
    std::string_view separator;
    // Only the first byte of the separator is used, and an empty separator splits at byte 0. With
    // one argument, or a non-string second one, the loop below splits the text into single bytes,
    // and an empty text gives an empty array.
    if (argc == 2 && stringArgument(thread, -1, separator)) {
        const char first = separator.empty() ? '\0' : separator[0];
        return pushPieces(thread, engineString(text)->splitByChar(first));
    }
    Array* array = newArray(0);
    for (size_t i = 0; i < text.size(); i++) {
        Value value = Value::makeNull();
        if (String* string = internString(text.data() + i, 1)) value = Value::makeString(string);
        array->append(&value);
    }
    return pushArray(thread, array);
}

int32_t strseperateNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    std::string_view text;
    const char* separators = argString(thread, -1);
    // The text is split at any of the separator string's bytes.
    if (!stringArgument(thread, -2, text) || separators == nullptr) return pushNull(thread);
    return pushPieces(thread, engineString(text)->splitByChars(separators));
}

int32_t strjoinNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // A non-array, a non-string separator or any non-string element raises an argument-type error
    // instead of giving null. An empty array joins to the empty string.
    const Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "Joining non-array.");
    std::string_view separator;
    if (!stringArgument(thread, -1, separator))
        return threadError(thread, ErrorArgumentType, "Joining with non-string.");
    std::string joined;
    for (int32_t i = 0; i < array->count; i++) {
        const Value* element = array->at(i);
        const String* string = element->type == TypeString ? element->string() : nullptr;
        if (string == nullptr || string->text == nullptr)
            return threadError(thread, ErrorArgumentType, "Joining non-string.");
        if (i > 0) joined += separator;
        joined.append(string->text, static_cast<size_t>(string->length));
        // The limit is checked after each element, so the buffer exceeds it by at most one element
        // and separator before the error.
        if (static_cast<int64_t>(joined.size()) > MaxStringLength)
            return tooLong(thread, static_cast<int64_t>(joined.size()));
    }
    return pushBytes(thread, joined);
}

// Changing.

int32_t strreplaceNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The arguments are read as zero-terminated texts, so matching and the length estimate stop at
    // the first zero byte.
    const char* text = argString(thread, -3);
    if (text == nullptr) return pushNull(thread);
    const char* pattern = argString(thread, -2);
    const char* replacement = argString(thread, -1);
    if (replacement == nullptr) replacement = "";
    // An empty or missing search text would match at the same place forever: nothing is
    // replaced, and the result is the first argument itself.
    if (pattern == nullptr || pattern[0] == 0) return pushValue(thread, argValue(thread, -3));
    const size_t patternLength = std::strlen(pattern);
    // Matches are counted without overlap, the same way as strcount, to predict the result size
    // before any copying.
    int64_t matches = 0;
    for (const char* match = std::strstr(text, pattern); match != nullptr;
         match = std::strstr(match + patternLength, pattern)) {
        matches++;
    }
    // With no match the first argument's own value is returned unchanged, with no new string made.
    if (matches == 0) return pushValue(thread, argValue(thread, -3));
    // For example "aXbXc" with "X" replaced by "--" is 5 + 2 × (2 − 1) = 7 bytes. A shorter
    // replacement makes the product negative.
    const int64_t resultLength =
        static_cast<int64_t>(std::strlen(text)) +
        matches * (static_cast<int64_t>(std::strlen(replacement)) - static_cast<int64_t>(patternLength));
    if (resultLength > MaxStringLength) return tooLong(thread, resultLength);
    PuxMutableString* copy = required(PuxNew<PuxMutableString>(text));
    // Should replaceAll report no replacement, the original value is pushed, as in the no-match
    // case.
    if (copy->replaceAll(pattern, replacement) == 0) return pushValue(thread, argValue(thread, -3));
    return pushBytes(thread, std::string_view(copy->cString(), static_cast<size_t>(copy->length)));
}

// Copies the text and maps each byte; a non-string argument gives null.
int32_t mapBytes(Thread* thread, char (*map)(char)) {
    std::string_view text;
    if (!stringArgument(thread, -1, text)) return pushNull(thread);
    std::string mapped(text);
    std::transform(mapped.begin(), mapped.end(), mapped.begin(), map);
    return pushBytes(thread, mapped);
}

int32_t strlowerNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return mapBytes(thread, lowerByte);
}

int32_t strupperNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return mapBytes(thread, upperByte);
}

int32_t strtrimNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    std::string_view text;
    // Without a string, one argument gives the empty string and two or three give null.
    if (!stringArgument(thread, -argc, text)) return argc == 1 ? pushEmpty(thread) : pushNull(thread);
    PuxString* trimmed = engineString(text);
    if (argc == 1) {
        trimmed = trimmed->trim();
    } else {
        // With two or three arguments, the second is the set of bytes trimmed on the left and the
        // third the set trimmed on the right. A non-string set leaves that side as it is, and with
        // two arguments the right side is never trimmed.
        if (const char* left = argString(thread, 1 - argc)) trimmed = trimmed->trimLeft(left);
        if (argc == 3) {
            if (const char* right = argString(thread, -1)) trimmed = trimmed->trimRight(right);
        }
    }
    return pushBytes(thread, std::string_view(trimmed->cString(), static_cast<size_t>(trimmed->length)));
}

int32_t strfillNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char byte = static_cast<char>(argInt(thread, -2, 0) & 0xFF);
    const int32_t count = argInt(thread, -1, 0);
    // A zero byte code (including 256, whose low 8 bits are 0) or a count below 1 gives the empty
    // string; strfill(65, 3) gives "AAA".
    if (byte == 0 || count < 1) return pushEmpty(thread);
    if (count > MaxStringLength) return tooLong(thread, count);
    return pushBytes(thread, std::string(static_cast<size_t>(count), byte));
}

int32_t strfromunicodeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Only the low 16 bits are kept, so a code above U+FFFF wraps: 0x1F600 becomes 0xF600.
    const auto codePoint = static_cast<uint16_t>(argInt(thread, -1, 0) & 0xFFFF);
    if (codePoint == 0) return pushEmpty(thread);
    char bytes[4] = {};
    char* cursor = bytes;
    // The encoder advances the cursor past the bytes it writes, and the pushed length is how far
    // it moved.
    PuxUTF8Encode(codePoint, &cursor);
    return pushBytes(thread, std::string_view(bytes, static_cast<size_t>(cursor - bytes)));
}

// Generating.

// One small draw of the engine's random generator: a step, then the seed's high 16 bits.
uint32_t smallDraw() {
    return PuxRandomStep() >> 16;
}

char drawFrom(std::string_view alphabet) {
    // Callers pass a non-empty alphabet. The index is the draw modulo its size: a draw of 40 over
    // 36 characters picks index 4.
    return alphabet[smallDraw() % alphabet.size()];
}

// The alphabet of a strguid kind drawn from the last position back; empty for an unknown kind.
std::string_view guidAlphabet(int32_t kind) {
    // Kind 4 leaves out I, J, L and O, and kind 5 also leaves out the digits 0 and 1. Kinds 7 and
    // 8 are handled by strguid itself, and any other kind, including 0, is unknown.
    switch (kind) {
    case 1:
        return "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    case 2:
        return "0123456789";
    case 3:
        return "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    case 4:
        return "ABCDEFGHKMNPQRSTUVWXYZ";
    case 5:
        return "ABCDEFGHKMNPQRSTUVWXYZ23456789";
    case 6:
        return "ABCDEF0123456789";
    case 9:
        return "abcdef0123456789";
    default:
        return {};
    }
}

int32_t strguidNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The kind is always the first argument; a length is read only as a second one.
    const int32_t kind = argInt(thread, -argc, 0);
    std::string guid;
    if (kind == GuidKindDashed) {
        for (int32_t i = 0; i < 36; i++)
            guid.push_back(i == 8 || i == 13 || i == 18 || i == 23 ? '-' : drawFrom("ABCDEF0123456789"));
    } else if (kind == GuidKindShortHex) {
        for (int32_t i = 0; i < 24; i++)
            guid.push_back(drawFrom("abcdef0123456789"));
    } else {
        const int32_t length = argc == 2 ? argInt(thread, -1, 0) : GuidDefaultLength;
        if (length < 1) return pushEmpty(thread);
        if (length > MaxStringLength) return tooLong(thread, length);
        const std::string_view alphabet = guidAlphabet(kind);
        // The text is first filled with 'X', so an unknown kind yields that many 'X's: strguid(0)
        // gives 32 of them.
        guid.assign(static_cast<size_t>(length), 'X');
        if (!alphabet.empty()) {
            // Filling from the last position back fixes which draw lands at which position, so one
            // seed always gives the same text.
            for (size_t i = guid.size(); i-- > 0;)
                guid[i] = drawFrom(alphabet);
        }
    }
    return pushBytes(thread, guid);
}

int32_t strtimeNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // With no arguments the format is "%F" and the time -1. One argument is a format when it is a
    // string and a time otherwise.
    const char* format = "%F";
    int64_t time = -1;
    int32_t utc = 0;
    if (argc == 1) {
        if (const char* text = argString(thread, -1))
            format = text;
        else
            time = argInt(thread, -1, 0);
    } else if (argc >= 2) {
        // A format argument that is not a string selects the date-time default format.
        format = argString(thread, -argc);
        time = argInt(thread, 1 - argc, 0);
        // Only a nonzero int as the third argument selects UTC; any other value keeps local time.
        if (argc == 3 && isType(thread, -1, TypeInt) && argInt(thread, -1, 0) != 0) utc = 1;
    }
    PuxString* text = PuxDateTimeFormat(utc, time, format);
    // A null from the formatter gives the empty string.
    return text != nullptr
               ? pushBytes(thread, std::string_view(text->cString(), static_cast<size_t>(text->length)))
               : pushEmpty(thread);
}

// Each record gives the name, the least and the most argument counts, and the callback. The
// registrar looks names up here, so this table's order decides nothing.
constexpr StandardNative StringNatives[] = {
    {"strreplace", 3, 3, strreplaceNative},
    {"strfind", 2, 2, strfindNative},
    {"strfindi", 2, 2, strfindiNative},
    {"strlines", 1, 1, strlinesNative},
    {"strsplit", 1, 2, strsplitNative},
    {"strseperate", 2, 2, strseperateNative},
    {"strjoin", 2, 2, strjoinNative},
    {"strfirst", 1, 1, strfirstNative},
    {"strlast", 1, 1, strlastNative},
    {"strcount", 2, 2, strcountNative},
    {"strlen", 1, 1, strlenNative},
    {"strhash", 1, 1, strhashNative},
    {"strslice", 2, 3, strsliceNative},
    {"strlower", 1, 1, strlowerNative},
    {"strupper", 1, 1, strupperNative},
    {"strfromunicode", 1, 1, strfromunicodeNative},
    {"strguid", 1, 2, strguidNative},
    {"strtime", 0, 3, strtimeNative},
    {"strstartswith", 2, 2, strstartswithNative},
    {"strendswith", 2, 2, strendswithNative},
    {"strfill", 2, 2, strfillNative},
    {"strtrim", 1, 3, strtrimNative},
};

} // namespace

std::span<const StandardNative> stringNatives() {
    return StringNatives;
}

} // namespace Sprig
