// Shared and generated strings: the two empty strings, the process-wide intern table, and the
// functions that make new strings from a format, a repeated character, random draws and the
// value records.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Keys view the texts of the table's own strings, which are never changed.
struct InternTable {
    std::mutex mutex;
    std::unordered_map<std::string_view, PuxString*> strings;
};

// Built on first use and never destroyed, so that interning works while other static objects
// are constructed or destroyed.
InternTable& internTable() {
    static InternTable* const table = new InternTable();
    return *table;
}

} // namespace

PuxString* PuxEmptyString() {
    static PuxString* const empty = PuxMakeImmortal(new PuxString(""));
    return empty;
}

PuxString* PuxStaticEmptyString() {
    // Heap-allocated and never freed, so that it outlives every static object that reads it.
    static PuxString* const empty = new PuxString("");
    return empty;
}

// Interning

PuxString* PuxStringIntern(const char* text) {
    if (text == nullptr) return nullptr;
    InternTable& table = internTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.strings.find(std::string_view(text));
    if (found != table.strings.end()) return found->second;
    PuxString* string = PuxNewKept<PuxString>(text);
    if (string == nullptr || string->text == nullptr) {
        PuxRelease(string);
        return nullptr;
    }
    table.strings.emplace(std::string_view(string->text, size_t(string->length)), string);
    return string;
}

void PuxStringPurgeInterned() {
    std::unordered_map<std::string_view, PuxString*> purged;
    {
        InternTable& table = internTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        purged.swap(table.strings);
    }
    // Released outside the lock: the keys view texts that the releases may free, so the map
    // is only walked, never searched, from here on.
    for (auto& entry : purged) {
        PuxRelease(entry.second);
    }
}

void PuxStringDumpInterned(bool verbose) {
    struct Entry {
        PuxString* string;
        uint32_t count;
    };
    std::vector<Entry> entries;
    int64_t totalLength = 0;
    size_t entryCount = 0;
    {
        InternTable& table = internTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        entryCount = table.strings.size();
        if (verbose) entries.reserve(entryCount);
        for (auto& entry : table.strings) {
            totalLength += entry.second->length;
            if (!verbose) continue;
            // The count is read before the dump takes its own reference, which keeps the string
            // alive should another thread purge the table meanwhile.
            entries.push_back({entry.second, entry.second->retainCount()});
            PuxRetain(entry.second);
        }
    }
    // Logged outside the lock, so that a log listener may intern.
    int number = 1;
    for (Entry& entry : entries) {
        PuxLogDebug("%03d - \"%@\" ref:%d", number++, entry.string, int(entry.count));
        PuxRelease(entry.string);
    }
    PuxLogDebug("Total size: %d (%d)", int(totalLength), int(entryCount));
}

// New strings

PuxString* PuxStringWithFormatV(const char* format, va_list arguments) {
    if (format == nullptr) return nullptr;
    int32_t count = 0;
    char* text = PuxVFormatAlloc(&count, format, arguments);
    if (text == nullptr) return nullptr;
    // The length stops at the first NUL, should a conversion have written one.
    return PuxString::adoptingText(text, int32_t(strnlen(text, size_t(count))));
}

PuxString* PuxStringWithFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PuxString* string = PuxStringWithFormatV(format, arguments);
    va_end(arguments);
    return string;
}

PuxString* PuxStringWithFormatString(PuxString* format, ...) {
    if (format == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, format);
    PuxString* string = PuxStringWithFormatV(format->cString(), arguments);
    va_end(arguments);
    return string;
}

PuxString* PuxStringWithChar(char character, int32_t count) {
    if (count < 0) count = 0;
    char* text = static_cast<char*>(std::malloc(size_t(count) + 1));
    if (text == nullptr) return nullptr;
    std::memset(text, character, size_t(count));
    text[count] = 0;
    PuxString* string = PuxNew<PuxString>(text, count);
    std::free(text);
    return string;
}

PuxString* PuxRandomString(int32_t kind, int32_t length) {
    static const char* const alphabets[] = {
        nullptr,
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "0123456789",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
        "ABCDEFGHKMNPQRSTUVWXYZ",
        "ABCDEFGHKMNPQRSTUVWXYZ23456789",
        "ABCDEF0123456789",
        "ABCDEF0123456789",
        "abcdef0123456789",
        "abcdef0123456789",
    };
    if (kind == 7) length = 36;
    if (kind == 8) length = 24;
    if (length < 0) length = 0;
    char* text = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (text == nullptr) return nullptr;
    text[length] = 0;
    const bool hasAlphabet = kind >= 1 && kind <= 9;
    const char* alphabet = hasAlphabet ? alphabets[kind] : nullptr;
    const int alphabetLength = hasAlphabet ? int(std::strlen(alphabet)) : 0;
    if (!hasAlphabet) {
        std::memset(text, 'X', size_t(length));
    } else if (kind == 7 || kind == 8) {
        // Identifiers are drawn first character to last; kind 7 puts its dashes in the 8-4-4-4-12 form.
        for (int32_t i = 0; i < length; i++) {
            const bool dash = kind == 7 && (i == 8 || i == 13 || i == 18 || i == 23);
            text[i] = dash ? '-' : alphabet[std::rand() % alphabetLength];
        }
    } else {
        for (int32_t i = length - 1; i >= 0; i--) {
            text[i] = alphabet[std::rand() % alphabetLength];
        }
    }
    PuxString* string = PuxNew<PuxString>(text, length);
    std::free(text);
    return string;
}

PuxArray<PuxString*>* PuxStringArrayNew() {
    return PuxNew<PuxArray<PuxString*>>();
}

// Text of the value records

PuxString* PuxStringFromPoint(PuxPoint point) {
    return PuxStringWithFormat("(%g,%g)", double(point.x), double(point.y));
}

PuxString* PuxStringFromPointObject(PuxObject* pointObject) {
    return PuxStringFromPoint(pointObject != nullptr ? pointObject->pointValue() : PuxPoint{0, 0});
}

PuxString* PuxStringFromRect(const PuxRect& rect) {
    return PuxStringWithFormat("((%g,%g),(%g,%g))", double(rect.origin.x), double(rect.origin.y),
                               double(rect.corner.x), double(rect.corner.y));
}

PuxString* PuxStringFromQuad(const PuxQuad& quad) {
    const PuxPoint* p = quad.points;
    return PuxStringWithFormat("((%g,%g),(%g,%g),(%g,%g),(%g,%g))", double(p[0].x), double(p[0].y),
                               double(p[1].x), double(p[1].y), double(p[2].x), double(p[2].y), double(p[3].x),
                               double(p[3].y));
}

PuxString* PuxStringFromColor(const PuxColor& color) {
    return PuxStringWithFormat("{%g,%g,%g,%g}", double(color.r), double(color.g), double(color.b),
                               double(color.a));
}
