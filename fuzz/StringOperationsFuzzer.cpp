// Fuzzes the string operations that read outside text: paths, query texts, CSS styles, URL
// escapes, splitting, trimming and word wrapping. The first byte picks a separator and a wrap
// width, the rest is the text; each operation's result is checked against what it promises.
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Copies by byte length, so embedded NULs stay in the result instead of ending it.
std::string bytesOf(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

// Builds an immutable or mutable string from exactly these bytes and autoreleases it, so every
// call must fall inside the pool pushed by the entry point.
KZString* autoreleasedString(std::string_view text, bool mutableString) {
    KZClass* cls = mutableString ? KZMutableStringClass() : KZStringClass();
    return static_cast<KZString*>(KZAutorelease(
        KZStringInitWithBytes(KZAlloc(cls, 0), text.data(), static_cast<int64_t>(text.size()))));
}

KZString* elementAt(void* list, int64_t index) {
    return static_cast<KZString*>(KZListGetObjectAtIndex(list, index));
}

// Standardizing must leave no doubled slash and no trailing slash, except on a one-byte result,
// and a second pass must change nothing.
void checkPaths(KZString* text, std::string_view bytes) {
    KZString* path = autoreleasedString(bytes, true);
    KZStringStandardizePath(path);
    const std::string standard = bytesOf(path);
    check(standard.find("//") == std::string::npos);
    check(standard.size() <= 1 || standard.back() != '/');
    KZStringStandardizePath(path);
    check(bytesOf(path) == standard);

    // The appending results go unchecked. The deleting operations must give no more bytes than the
    // standardized path, the last component no more than the input, and the extension no slash.
    KZStringByAppendingPathComponent(text, text);
    KZStringByAppendingPathExtension(text, text);
    const std::string parent = bytesOf(KZStringByDeletingLastPathComponent(text));
    check(parent.size() <= standard.size());
    const std::string stem = bytesOf(KZStringByDeletingPathExtension(text));
    check(stem.size() <= standard.size());
    const std::string last = bytesOf(KZStringGetLastPathComponent(text));
    check(last.size() <= bytes.size());
    const std::string extension = bytesOf(KZStringGetPathExtension(text));
    check(extension.find('/') == std::string::npos);
    // The text must report having its own extension, except when that extension holds a NUL byte.
    check(KZStringHasPathExtension(text, KZStringGetPathExtension(text)) ||
          extension.find('\0') != std::string::npos);
}

// Adding percent escapes and then removing them must give back the exact bytes. The other calls
// only have to run.
void checkEscapes(KZString* text) {
    KZString* escaped = KZStringByAddingURLPercentEscapes(text);
    check(bytesOf(KZStringByRemovingURLPercentEscapes(escaped)) == bytesOf(text));
    KZStringByRemovingURLPercentEscapes(text);
    void* parameters = KZStringSplitQueryParameters(text);
    KZStringSplitQueryParameters(KZStringCombineQueryParameters(parameters));
    KZStringSplitCSSStyles(text);
}

// No piece may be empty. Unless the piece holds a NUL or the separator is empty, no piece may
// still contain the separator.
void checkSplitting(KZString* text, KZString* separator) {
    void* pieces = KZStringSplit(text, separator);
    const std::string sep = bytesOf(separator);
    for (int64_t i = 0; i < KZListGetCount(pieces); i++) {
        const std::string piece = bytesOf(elementAt(pieces, i));
        check(!piece.empty());
        if (piece.find('\0') == std::string::npos && !sep.empty())
            check(!KZStringHasSubstring(elementAt(pieces, i), separator));
    }
    KZStringCombineComponents(pieces, separator);
    KZStringSplitOnce(text, separator);
}

// Trimmed text and every wrapped line must start and end on a byte that isspace, taken as unsigned
// char, does not count as space.
void checkTrimAndWrap(KZString* text, int64_t width) {
    const std::string trimmed = bytesOf(KZStringByTrimmingWhitespace(text));
    const auto space = [](char byte) { return std::isspace(static_cast<unsigned char>(byte)) != 0; };
    check(trimmed.empty() || (!space(trimmed.front()) && !space(trimmed.back())));
    void* lines = KZStringWordWrap(text, width);
    for (int64_t i = 0; i < KZListGetCount(lines); i++) {
        const std::string line = bytesOf(elementAt(lines, i));
        check(line.empty() || (!space(line.front()) && !space(line.back())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KZRuntimeInit(1);
    if (size == 0) return 0;
    // Picked by control % 10. "::" and the two-byte "é" make the separator span bytes, and the
    // empty one at index 9 tests the non-empty guard.
    static const char* const separators[] = {",", "&", "=", ";", ":", "/", "::", "é", " ", ""};
    // One byte sets both the separator and the wrap width. For example, 57 picks "é" at index 7
    // and width 5, and the widest width is 255 / 10 = 25.
    const uint8_t control = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // Every string made below is autoreleased into this pool and freed when it is popped.
    KZPushAutoreleasePool();
    KZString* text = autoreleasedString(bytes, false);
    checkPaths(text, bytes);
    checkEscapes(text);
    checkSplitting(text, autoreleasedString(separators[control % 10], false));
    checkTrimAndWrap(text, control / 10);
    KZPopAutoreleasePool();
    return 0;
}
