// The search-path list and resource resolution over the file services' existence test, and the
// path texts with their PuxString member forms. Candidates are built in the caller's buffer and
// one that does not fit is skipped, so no lookup ever tests a cut-off path.
#include "engine/foundation/PuxPaths.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"

#include <cstring>
#include <initializer_list>

namespace {

PuxArray<PuxString*>* searchPaths = nullptr;

// PuxResetSearchPaths relies on the null test here, since it clears the pointer before calling
// this to rebuild the list.
void makeSearchPathsIfNeeded() {
    if (searchPaths != nullptr) return;
    searchPaths = PuxNewKept<PuxArray<PuxString*>>();
    if (searchPaths == nullptr) PuxContainerOutOfMemory();
    // Adds itself through PuxAddSearchPath, which finds the list made.
    PuxAddResourcesFolder();
}

// Writes folder, separator, name and ".extension" into the buffer when all of it fits, then
// tests it. The length of an existing candidate, else 0.
int32_t tryCandidate(char* buffer, int32_t bufferSize, const char* folder, const char* separator,
                     const char* name, const char* extension) {
    // A null extension yields an empty dot and a null last part, and null parts are skipped. So
    // with a folder "res", the name "hero" and the extension "png", the candidate is
    // "res/hero.png".
    const char* parts[] = {folder, separator, name, extension != nullptr ? "." : "", extension};
    size_t used = 0;
    for (const char* part : parts) {
        if (part == nullptr) continue;
        size_t partLength = std::strlen(part);
        // The test keeps used below bufferSize after every part, so one byte always remains for
        // the NUL and the subtraction never wraps. For example, with bufferSize 8, "abc" then "/"
        // brings used to 4. "def" (3 < 4) fits and ends at 7 with the NUL at 7, but "defg" (4 >=
        // 4) makes the whole candidate fail.
        if (partLength >= size_t(bufferSize) - used) return 0;
        std::memcpy(buffer + used, part, partLength);
        used += partLength;
    }
    buffer[used] = 0;
    // A non-existing candidate is left in the buffer; the caller clears it.
    return PuxFileExists(buffer) ? int32_t(used) : 0;
}

bool isSeparator(char character) {
    return character == '/' || character == '\\';
}

// Index of the dot that starts the extension, searching back to the lowest index given; -1 when
// a separator or the lowest index comes first.
int32_t extensionDot(const char* text, int32_t length, int32_t lowest) {
    // A lowest index of 1 makes a leading dot no extension dot, while 0 lets ".hidden" be its own
    // extension.
    for (int32_t index = length - 1; index >= lowest; --index) {
        if (text[index] == '.') return index;
        if (isSeparator(text[index])) return -1;
    }
    return -1;
}

// Index of the last separator at index 1 or later, or -1.
int32_t lastSeparator(const char* text, int32_t length) {
    // Stopping at index 1 makes a leading separator never count. For example, "/a" has no
    // separator and "a/b" has one at 1.
    for (int32_t index = length - 1; index >= 1; --index) {
        if (isSeparator(text[index])) return index;
    }
    return -1;
}

int32_t textLength(const char* text) {
    size_t length = std::strlen(text);
    // Longer texts are clamped so that the lengths fit the int32_t that the helpers take.
    return length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length);
}

PuxString* deleteExtension(const char* text, int32_t length) {
    if (length == 0) return PuxEmptyString();
    int32_t dot = extensionDot(text, length, 1);
    // For example, "dir/file.txt" has its dot at 8 and gives "dir/file", and "a.b/c" meets '/'
    // first and comes back whole.
    return dot < 0 ? PuxNew<PuxString>(text, length) : PuxNew<PuxString>(text, dot);
}

PuxString* extension(const char* text, int32_t length) {
    int32_t dot = extensionDot(text, length, 0);
    // The extension keeps its dot: "file.txt" gives ".txt" (dot at 4, length 8 - 4).
    return dot < 0 ? PuxEmptyString() : PuxNew<PuxString>(text + dot, length - dot);
}

PuxString* lastComponent(const char* text, int32_t length) {
    if (length == 0) return PuxEmptyString();
    int32_t separator = lastSeparator(text, length);
    if (separator < 0) return PuxNew<PuxString>(text, length);
    // For example, "a/b" has its separator at 1 and gives "b". "a/" gives a new string of length
    // 0.
    return PuxNew<PuxString>(text + separator + 1, length - separator - 1);
}

PuxString* deleteLastComponent(const char* text, int32_t length) {
    if (length == 0) return PuxEmptyString();
    int32_t separator = lastSeparator(text, length);
    // For "a/b" the separator is at 1, giving "a". Without a separator the whole text is copied
    // into a new string.
    return PuxNew<PuxString>(text, separator < 0 ? length : separator);
}

PuxString* replaceExtension(const char* text, int32_t length, PuxObject* suffix) {
    PuxString* base = deleteExtension(text, length);
    // Without a suffix, the result is simply the text with its extension deleted.
    return suffix == nullptr ? base : PuxStringWithFormat("%@%@", base, suffix);
}

} // namespace

void PuxAddSearchPath(PuxString* folder) {
    // The list is created even when the folder is null, so a null call still makes PuxSearchPaths
    // non-null.
    makeSearchPathsIfNeeded();
    if (folder == nullptr) return;
    for (PuxString* entry : *searchPaths) {
        // Duplicates are judged by text, not by object, so an equal folder already in the list
        // keeps its place.
        if (entry->isEqualToString(folder)) return;
    }
    searchPaths->insertObjectAtFront(folder);
}

void PuxAddSearchPathCString(const char* folder) {
    if (folder == nullptr || folder[0] == 0) {
        PuxAddSearchPath(PuxEmptyString());
        return;
    }
    // Made with a count of 1 and released right after the call, so this path does not go through
    // the current autorelease pool.
    PuxString* text = PuxNewKept<PuxString>(folder);
    PuxAddSearchPath(text);
    PuxRelease(text);
}

void PuxResetSearchPaths() {
    // PuxRelease returns null, which empties the pointer, so the next line builds a fresh list.
    searchPaths = PuxRelease(searchPaths);
    makeSearchPathsIfNeeded();
}

PuxArray<PuxString*>* PuxSearchPaths() {
    return searchPaths;
}

int32_t PuxResolveResourcePath(const char* name, const char* extension, char* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) return 0;
    // The buffer is emptied first, so every early return of 0 leaves an empty text.
    buffer[0] = 0;
    if (name == nullptr || name[0] == 0) return 0;
    // An empty extension adds nothing, as the trailing dot it would leave means no extension.
    if (extension != nullptr && extension[0] == 0) extension = nullptr;

    int32_t found = 0;
    // An absolute name is tried only as it stands, and the search paths are not consulted.
    if (PuxIsAbsolutePath(name)) {
        found = tryCandidate(buffer, bufferSize, nullptr, nullptr, name, extension);
    } else {
        makeSearchPathsIfNeeded();
        found = tryCandidate(buffer, bufferSize, nullptr, nullptr, name, extension);
        for (PuxString* folder : *searchPaths) {
            // The check comes before each try, so a hit on the bare name, or in an earlier folder,
            // ends the search. A found length is never 0, since the name is non-empty.
            if (found != 0) break;
            found = tryCandidate(buffer, bufferSize, folder->cString(), "/", name, extension);
        }
    }
    // This removes the last tested candidate, or a partial copy of one that did not fit, whose
    // bytes carry no NUL.
    if (found == 0) buffer[0] = 0;
    return found;
}

PuxString* PuxFindResourceCString(const char* name, const char* extension) {
    char buffer[PuxResourcePathBufferSize];
    if (PuxResolveResourcePath(name, extension, buffer, sizeof buffer) == 0) return nullptr;
    // PuxResourcePathBufferSize caps the result: a path of 256 bytes or more is reported as not
    // found.
    return PuxNew<PuxString>(buffer);
}

PuxString* PuxFindResource(PuxString* name, PuxString* extension) {
    if (name == nullptr) return nullptr;
    return PuxFindResourceCString(name->cString(), extension != nullptr ? extension->cString() : nullptr);
}

PuxString* PuxPathDeleteExtension(const char* path) {
    return path == nullptr ? nullptr : deleteExtension(path, textLength(path));
}

PuxString* PuxPathDeleteExtension(PuxString* path) {
    return path == nullptr ? nullptr : deleteExtension(path->cString(), path->length);
}

PuxString* PuxPathExtension(const char* path) {
    // Unlike the PuxString overload, a null C string yields the shared empty string here, not
    // null.
    return path == nullptr ? PuxEmptyString() : extension(path, textLength(path));
}

PuxString* PuxPathExtension(PuxString* path) {
    return path == nullptr ? nullptr : extension(path->cString(), path->length);
}

PuxString* PuxPathLastComponent(const char* path) {
    return path == nullptr ? nullptr : lastComponent(path, textLength(path));
}

PuxString* PuxPathLastComponent(PuxString* path) {
    return path == nullptr ? nullptr : lastComponent(path->cString(), path->length);
}

PuxString* PuxPathDeleteLastComponent(const char* path) {
    return path == nullptr ? nullptr : deleteLastComponent(path, textLength(path));
}

PuxString* PuxPathDeleteLastComponent(PuxString* path) {
    return path == nullptr ? nullptr : deleteLastComponent(path->cString(), path->length);
}

PuxString* PuxPathReplaceExtension(const char* path, PuxObject* suffix) {
    return path == nullptr ? nullptr : replaceExtension(path, textLength(path), suffix);
}

PuxString* PuxPathReplaceExtension(PuxString* path, PuxObject* suffix) {
    return path == nullptr ? nullptr : replaceExtension(path->cString(), path->length, suffix);
}

PuxString* PuxStringWithBytes(const char* bytes, int32_t length) {
    // Both cases return a new empty string, not the shared one.
    if (bytes == nullptr || length == 0) return PuxNew<PuxString>("");
    if (length < 0) return PuxNew<PuxString>(bytes);
    // strnlen stops at the first zero byte within the length. For example, the bytes "ab\0cd" with
    // length 5 give "ab".
    return PuxNew<PuxString>(bytes, int32_t(strnlen(bytes, size_t(length))));
}

PuxString* PuxString::stringByDeletingExtension() {
    return deleteExtension(cString(), length);
}

PuxString* PuxString::pathExtension() {
    return extension(cString(), length);
}

PuxString* PuxString::lastPathComponent() {
    return lastComponent(cString(), length);
}

PuxString* PuxString::stringByDeletingLastPathComponent() {
    return deleteLastComponent(cString(), length);
}

PuxString* PuxString::stringByInsertingBeforeExtension(const char* inserted) {
    // The receiver itself is returned, unchanged, for null or empty text.
    if (inserted == nullptr || inserted[0] == 0) return this;
    // The extension is what the deletion took off, so a leading dot, which is no extension dot,
    // is not repeated after the inserted text.
    PuxString* base = deleteExtension(cString(), length);
    return PuxStringWithFormat("%@%s%s", base, inserted, cString() + base->length);
}

bool PuxString::hasCompressedTextureExtension(PuxString* path) {
    if (path == nullptr) return false;
    // This is a byte-exact, case-sensitive suffix test, so ".KTXA" does not match.
    for (const char* extension : {".ktxbz", ".ktxaz", ".ktxa", ".ktxb"}) {
        int32_t extensionLength = int32_t(std::strlen(extension));
        if (path->length >= extensionLength && std::memcmp(path->cString() + path->length - extensionLength,
                                                           extension, size_t(extensionLength)) == 0)
            return true;
    }
    return false;
}
