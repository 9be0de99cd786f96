// The regular-expression natives of the standard library: "regexcompile" wraps a compiled
// PuxRegex in a native pointer, and the others apply it to strings. They return the capture
// groups (1 and up), never the whole match, and write back-references as "/1" to "/9".
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxRegEx.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Sprig {

namespace {

// The library's messages are cut to 255 characters.
constexpr size_t MessageSize = 256;
// Results are script strings, whose lengths are 32-bit.
constexpr size_t MaxResultLength = size_t(std::numeric_limits<int32_t>::max()) - 1;

// The compiled PuxRegex inside a native-pointer argument, or null. The engine's PuxRegEx carries
// the same type id, so the class name tells the two apart.
PuxRegex* compiledRegex(Thread* thread, int32_t index) {
    PuxObject* object = argNativeObject(thread, index);
    if (object == nullptr || object->typeId() != PuxTypeRegex ||
        std::strcmp(object->className(), "PuxRegex") != 0)
        return nullptr;
    PuxRegex* regex = static_cast<PuxRegex*>(object);
    return regex->isCompiled() ? regex : nullptr;
}

// One search of the regex in the text, with its records.
struct Search {
    std::vector<PuxRegexMatch> records;
    char message[MessageSize] = {};
    int32_t status = PuxRegexNoMatch;

    Search(PuxRegex* regex, const char* text) : records(size_t(regex->groupCount()) + 1) {
        status = regex->execute(text, records.data(), message, sizeof message);
    }
    bool matched() const { return status == 0; }
    bool failed() const { return status != 0 && status != PuxRegexNoMatch; }
    bool tookPart(int32_t group) const { return records[size_t(group)].start >= 0; }
};

Value stringValue(const char* text, int32_t length) {
    String* string = internString(text, length);
    return string != nullptr ? Value::makeString(string) : Value::makeNull();
}

int32_t regexcompileNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char* pattern = argString(thread, -1);
    if (pattern == nullptr) return 0;
    PuxRegex* regex = PuxNew<PuxRegex>();
    if (regex == nullptr) return threadError(thread, ErrorGeneral, "Out of memory compiling a regex.");
    char message[MessageSize];
    // A pattern that does not compile is reported, and its regex still handed back: the other
    // natives treat it as matching nothing.
    if (regex->compile(pattern, message, sizeof message) != 0)
        threadError(thread, ErrorGeneral, "%s", message);
    Value pointer = Value::makePointer(newNativePtr(regex));
    return pushValue(thread, &pointer);
}

int32_t regexmatchNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char* subject = argString(thread, -1);
    if (subject == nullptr) return 0;
    PuxRegex* regex = compiledRegex(thread, -2);
    if (regex == nullptr) return pushNull(thread);
    Search search(regex, subject);
    if (!search.matched()) return pushNull(thread);
    for (int32_t group = 1; group <= regex->groupCount(); group++) {
        if (search.tookPart(group)) return pushInt(thread, 1);
    }
    return pushNull(thread);
}

int32_t regexcaptureNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char* subject = argString(thread, -1);
    if (subject == nullptr) return 0;
    PuxRegex* regex = compiledRegex(thread, -2);
    if (regex == nullptr) return pushNull(thread);
    Search search(regex, subject);
    if (search.failed()) return threadError(thread, ErrorGeneral, "%s", search.message);
    if (!search.matched()) return pushNull(thread);
    const int32_t groups = regex->groupCount();
    Array* captured = newArray(groups);
    if (captured == nullptr) return threadError(thread, ErrorGeneral, "Too many groups to capture.");
    for (int32_t group = 1; group <= groups; group++) {
        if (!search.tookPart(group)) continue;
        const PuxRegexMatch& record = search.records[size_t(group)];
        Value text = stringValue(subject + record.start, record.end - record.start);
        captured->set(group - 1, &text);
    }
    return pushArray(thread, captured);
}

int32_t regexcaptureallNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    String* subject = argStringObject(thread, -1);
    if (subject == nullptr) return 0;
    PuxRegex* regex = compiledRegex(thread, -2);
    if (regex == nullptr) return pushNull(thread);
    Array* captured = newArray(0);
    const char* cursor = subject->text;
    const char* end = subject->text + subject->length;
    while (cursor <= end) {
        Search search(regex, cursor);
        if (search.failed()) return threadError(thread, ErrorGeneral, "%s", search.message);
        if (!search.matched()) break;
        int32_t advance;
        if (regex->groupCount() >= 1 && search.tookPart(1)) {
            const PuxRegexMatch& record = search.records[1];
            Value text = stringValue(cursor + record.start, record.end - record.start);
            captured->append(&text);
            // The byte after each captured text is skipped.
            advance = record.end + 1;
        } else {
            // Without a group 1 to follow, the search goes on after the whole match, and at least
            // one byte further, so that an empty match cannot hold the cursor in place.
            advance = search.records[0].end > 0 ? search.records[0].end : 1;
        }
        cursor += advance;
    }
    return pushArray(thread, captured);
}

// Appends the replacement with its back-references "/1".."/9" resolved against the match.
void appendReplacement(std::string& result, const char* replacement, const char* subject,
                       const Search& search, int32_t groups) {
    for (const char* byte = replacement; *byte != 0; byte++) {
        if (*byte != '/') {
            result += *byte;
            continue;
        }
        // A slash that ends the replacement stands for itself.
        if (byte[1] == 0) {
            result += '/';
            continue;
        }
        const int32_t group = byte[1] - '0';
        if (group >= 1 && group <= groups) {
            const PuxRegexMatch& record = search.records[size_t(group)];
            if (record.start >= 0) result.append(subject + record.start, size_t(record.end - record.start));
        } else {
            result += byte[0];
            result += byte[1];
        }
        byte++;
    }
}

int32_t regexreplaceNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    String* subject = argStringObject(thread, -2);
    const char* replacement = argString(thread, -1);
    if (subject == nullptr || replacement == nullptr) return 0;
    PuxRegex* regex = compiledRegex(thread, -3);
    if (regex == nullptr) return pushNull(thread);
    const int32_t groups = regex->groupCount();
    // The result grows as it needs: a replacement longer than its match can make it any size.
    std::string result;
    result.reserve(size_t(subject->length) * 2);
    const char* cursor = subject->text;
    const char* end = subject->text + subject->length;
    for (;;) {
        Search search(regex, cursor);
        if (search.failed()) return threadError(thread, ErrorGeneral, "%s", search.message);
        if (!search.matched()) {
            result.append(cursor, size_t(end - cursor));
            break;
        }
        const PuxRegexMatch& whole = search.records[0];
        result.append(cursor, size_t(whole.start));
        appendReplacement(result, replacement, cursor, search, groups);
        if (result.size() > MaxResultLength)
            return threadError(thread, ErrorGeneral, "The result of regexreplace is too long.");
        if (whole.end > whole.start) {
            cursor += whole.end;
            continue;
        }
        // An empty match: the byte after it is kept and the search moves past it, so that it
        // cannot match again at the same place.
        if (cursor + whole.end >= end) break;
        result += cursor[whole.end];
        cursor += whole.end + 1;
    }
    if (result.size() > MaxResultLength)
        return threadError(thread, ErrorGeneral, "The result of regexreplace is too long.");
    Value text = stringValue(result.data(), int32_t(result.size()));
    return pushValue(thread, &text);
}

constexpr StandardNative natives[] = {
    {"regexcompile", 1, 1, regexcompileNative},       {"regexmatch", 2, 2, regexmatchNative},
    {"regexreplace", 3, 3, regexreplaceNative},       {"regexcapture", 2, 2, regexcaptureNative},
    {"regexcaptureall", 2, 2, regexcaptureallNative},
};

} // namespace

std::span<const StandardNative> regexNatives() {
    return natives;
}

} // namespace Sprig
