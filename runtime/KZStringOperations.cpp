// String operations over the string record: paths and edits work on bytes ("/" and "." never
// occur inside a multi-byte sequence), searches and substrings count characters through the UTF-8
// functions, and the By forms run the mutating form on a mutable copy.
#include "runtime/KZStringOperations.h"

#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZFile.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZObject.h"
#include "runtime/KZPair.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZStringPrivate.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZUTF8.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The URL escape table is built on first use by KZStringURLPercentEscapeTable, which hands this
// slot and this lock word to KZCreateOnce together with makeURLTable; every later caller gets the
// same table back.
void* urlTable = nullptr;
uint32_t urlTableLock = 0;

const char* textOf(KZString* string) {
    return KZStringGetCStringPtr(string);
}

// The view uses the string's byte length, so it keeps any embedded NUL. It borrows the string's
// own storage, so the callers below read it before they edit the string.
std::string_view bytesOf(KZString* string) {
    return {textOf(string), static_cast<size_t>(KZStringGetByteLength(string))};
}

KZString* internedEmpty() {
    return KZStringGetConstantString("", true);
}

// A null string is refused without a report. Any other string is passed with the operation's name
// to KZCheckKindOfClass, which gives the kind-of-class error when the string is not mutable.
bool isMutable(const char* operation, KZString* string) {
    return string != nullptr && KZCheckKindOfClass(operation, string, KZMutableStringClass());
}

// Replaces the byte range without moving the cursor; the cached hash no longer holds.
void edit(KZString* string, size_t location, size_t length, const void* bytes, size_t count) {
    // Location and length are byte offsets, and every caller has already kept them within
    // text.length. The count bytes are written in their place, so a count of 0 deletes and a
    // length of 0 inserts.
    KZByteArrayReplaceBytes(&string->text,
                            KZRange{static_cast<int64_t>(location), static_cast<int64_t>(length)}, bytes,
                            static_cast<int64_t>(count));
    // Because the write goes through atomic_ref, it cannot form a data race with other atomic
    // accesses to the same hash word.
    std::atomic_ref<uint64_t>(string->hash).store(0, std::memory_order_relaxed);
}

// The whole text is replaced in one edit, from byte 0 to the current length.
void setText(KZString* string, std::string_view text) {
    edit(string, 0, static_cast<size_t>(string->text.length), text.data(), text.size());
}

// +1 immutable string of the bytes; no bytes give the interned empty string.
KZString* newString(const char* bytes, size_t length) {
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), bytes, static_cast<int64_t>(length));
}

KZString* autoreleased(KZString* string) {
    return static_cast<KZString*>(KZAutorelease(string));
}

// The By forms: the operation on a mutable copy, handed back immutable and autoreleased.
template <typename Operation>
KZString* onCopy(KZString* string, Operation operation) {
    // A null string gives null and makes no copy. Otherwise the source string is never changed,
    // and the result is in the autorelease pool, so the caller holds no reference to release.
    if (string == nullptr) return nullptr;
    KZString* copy = KZStringMutableCopy(string);
    operation(copy);
    return autoreleased(KZStringMakeImmutable(copy));
}

// The report gives the range's location and length and the length it had to fit in. Callers pass
// characters or bytes, whichever their range counts.
void reportRange(const char* operation, KZRange range, int64_t length) {
    KZError("%s: Range %ld,%ld is outside 0,%ld", operation, static_cast<long>(range.location),
            static_cast<long>(range.length), static_cast<long>(length));
}

// Only code points 0 to 255 reach std::isspace, whose argument must fit an unsigned char.
// Whitespace outside that range is never matched, and neither are negative values.
bool isWhitespace(int32_t codePoint) {
    return codePoint >= 0 && codePoint <= 255 && std::isspace(codePoint) != 0;
}

// Byte offset of a character index the caller has checked against the count.
size_t offsetOfCharacter(const char* text, int64_t index) {
    // Index 0 gives offset 0, and an index equal to the character count gives the byte length,
    // since the pointer lands on the terminator.
    return static_cast<size_t>(KZUTF8GetPointerAtIndex(text, index) - text);
}

// Bytes of the occurrence a character search found: ill-formed sequences match one another
// whatever their lengths, so the pattern's own byte length may differ.
size_t matchLength(const char* found, int64_t patternCharacters) {
    return static_cast<size_t>(KZUTF8GetPointerAtIndex(found, patternCharacters) - found);
}

// Pairs are held untyped while they are collected; applyTable and KZStringCombineQueryParameters
// check each key and object against KZStringClass before they use it as a string.
struct KeyAndObject {
    KZString* key;
    KZString* object;
};

// Each call appends one pair, so the vector ends up in the order in which KZForeachKeyAndObject
// visits the table. The callback returns 0 for every pair.
int32_t collectPair(void* key, void* object, void* context) {
    static_cast<std::vector<KeyAndObject>*>(context)->push_back(
        {static_cast<KZString*>(key), static_cast<KZString*>(object)});
    return 0;
}

// The table's pairs in its order, with a "%" key moved to the front or the back.
std::vector<KeyAndObject> escapePairs(void* table, bool percentFirst) {
    // With escaping, "%" goes first. For example "a b%" becomes "a b%25", then "a%20b%25". If " "
    // went first, the "%" pass would turn "%20" into "%2520". Unescaping puts "%" last: "a%20b%25"
    // becomes "a b%25", then "a b%".
    std::vector<KeyAndObject> pairs;
    KZForeachKeyAndObject(table, collectPair, &pairs);
    std::vector<KeyAndObject> ordered;
    std::vector<KeyAndObject> percent;
    for (const KeyAndObject& pair : pairs) {
        // The class is checked before bytesOf runs, so a key that is not a string is never read as
        // text. It simply stays among the other pairs.
        const bool isPercent = KZIsKindOfClass(pair.key, KZStringClass()) && bytesOf(pair.key) == "%";
        (isPercent ? percent : ordered).push_back(pair);
    }
    // The other pairs keep their table order; only the "%" pair moves.
    ordered.insert(percentFirst ? ordered.begin() : ordered.end(), percent.begin(), percent.end());
    return ordered;
}

// Escaping replaces each key with its object, and unescaping replaces each object with its key. A
// pair whose key or object is not a string is reported and skipped.
void applyTable(const char* operation, KZString* string, void* table, bool escaping) {
    if (string == nullptr || !isMutable(operation, string) || table == nullptr) return;
    for (const KeyAndObject& pair : escapePairs(table, escaping)) {
        if (!KZCheckKindOfClass(operation, pair.key, KZStringClass()) ||
            !KZCheckKindOfClass(operation, pair.object, KZStringClass()))
            continue;
        // Each pair is a full pass over the whole string, so each pass sees the text that earlier
        // passes made. That is why the place of the "%" pair in the order matters.
        if (escaping)
            KZStringReplaceOccurrencesOfString(string, pair.key, pair.object);
        else
            KZStringReplaceOccurrencesOfString(string, pair.object, pair.key);
    }
}

// The array comes back autoreleased, so KZStringSplit and KZStringWordWrap return lists the caller
// does not release.
void* newMutableArray() {
    return KZAutorelease(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
}

// The reference from newString is released once the piece has been appended, so the list is left
// with the piece.
void appendPiece(void* list, const char* bytes, size_t length) {
    KZString* piece = newString(bytes, length);
    KZListAppendObject(list, piece);
    KZRelease(piece);
}

KZString* constantString(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Each entry maps one character to "%" and two hex digits. The "%" entry is the one that
// escapePairs moves.
void* makeURLTable() {
    static const char* const escapes[][2] = {
        {" ", "%20"}, {"#", "%23"},  {"$", "%24"}, {"%", "%25"}, {"&", "%26"}, {"@", "%40"}, {"`", "%60"},
        {"/", "%2F"}, {":", "%3A"},  {";", "%3B"}, {"<", "%3C"}, {"=", "%3D"}, {">", "%3E"}, {"?", "%3F"},
        {"[", "%5B"}, {"\\", "%5C"}, {"]", "%5D"}, {"^", "%5E"}, {"{", "%7B"}, {"|", "%7C"}, {"}", "%7D"},
        {"~", "%7E"}, {"\"", "%22"}, {"'", "%27"}, {"+", "%2B"}, {",", "%2C"},
    };
    void* table = KZInit(KZAlloc(KZMutableHashTableClass(), 0));
    for (const auto& escape : escapes)
        KZDictionarySetObject(table, constantString(escape[0]), constantString(escape[1]));
    // The filled mutable table is copied with options 0, and that copy is the table everyone
    // shares. The mutable one is released here.
    void* immutable = KZCopyWithOptions(table, 0);
    KZRelease(table);
    return immutable;
}

bool isKindOfString(void* object) {
    return KZIsKindOfClass(object, KZStringClass());
}

// Placeholders of both immutable classes and exact mutable strings may be filled from a file.
bool isStringInitTarget(void* object) {
    return KZIsMemberOfClass(object, KZStringClass()) || KZIsMemberOfClass(object, KZConstantStringClass()) ||
           KZIsMemberOfClass(object, KZMutableStringClass());
}

// A failed read hands back no string: a mutable instance the caller allocated is released.
KZString* discard(void* object) {
    // Only an exact KZMutableString target is released. A placeholder of either immutable class is
    // just dropped.
    if (KZIsMemberOfClass(object, KZMutableStringClass())) KZRelease(object);
    return nullptr;
}

} // namespace

// Each run of "/" becomes one slash, and a trailing slash is dropped unless the path is only "/".
// For example "//a///b/" becomes "/a/b" and "///" becomes "/". "." and ".." are kept as written.
void KZStringStandardizePath(KZString* string) {
    if (!isMutable("KZStringStandardizePath", string)) return;
    const std::string_view text = bytesOf(string);
    std::string path;
    path.reserve(text.size());
    // A byte is kept unless it is a slash that comes straight after a kept slash.
    for (const char byte : text)
        if (byte != '/' || path.empty() || path.back() != '/') path.push_back(byte);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // The string is rewritten only when something changed, so a path that is already standard
    // keeps its cached hash.
    if (path != text) setText(string, path);
}

// A slash is added only when the string is not empty, and the standardize step then merges any
// doubled slashes. For example "a/" with "/b" gives "a///b", which becomes "a/b", while "" with
// "b" gives "b".
void KZStringAppendPathComponent(KZString* string, KZString* component) {
    if (!isMutable("KZStringAppendPathComponent", string)) return;
    const std::string_view added = bytesOf(component);
    const size_t end = static_cast<size_t>(string->text.length);
    if (end > 0) edit(string, end, 0, "/", 1);
    // The current length is read again because the slash edit has just moved the end.
    edit(string, static_cast<size_t>(string->text.length), 0, added.data(), added.size());
    KZStringStandardizePath(string);
}

// The path is standardized first so that a trailing slash cannot put the dot after it. For example
// "dir/" with "txt" gives "dir.txt". An empty path or "/" is reported and left as it is.
void KZStringAppendPathExtension(KZString* string, KZString* extension) {
    if (!isMutable("KZStringAppendPathExtension", string)) return;
    KZStringStandardizePath(string);
    const std::string_view path = bytesOf(string);
    if (path.empty() || path == "/") {
        KZError("%s: Cannot append path extension '%s' to path '%s'", "KZStringAppendPathExtension",
                textOf(extension), textOf(string));
        return;
    }
    const std::string_view added = bytesOf(extension);
    // Standardizing came before bytesOf, so path.size() is still the text length at this point.
    // The next edit reads the length again after the dot has been added.
    edit(string, path.size(), 0, ".", 1);
    edit(string, static_cast<size_t>(string->text.length), 0, added.data(), added.size());
}

// After standardizing, the only path that ends in a slash is "/", which returns early. For example
// "a/b" gives "a", "/a" keeps its root and gives "/", and "a" with no slash gives "".
void KZStringDeleteLastPathComponent(KZString* string) {
    if (!isMutable("KZStringDeleteLastPathComponent", string)) return;
    KZStringStandardizePath(string);
    const std::string_view path = bytesOf(string);
    if (path.empty() || path == "/") return;
    const size_t slash = path.rfind('/');
    const size_t keep = slash == std::string_view::npos ? 0 : (slash == 0 ? 1 : slash);
    edit(string, keep, path.size() - keep, nullptr, 0);
}

// The last dot counts only if no slash comes after it. For example "a/b.txt" becomes "a/b", and
// "a.b/c" stays as it is.
void KZStringDeletePathExtension(KZString* string) {
    if (!isMutable("KZStringDeletePathExtension", string)) return;
    KZStringStandardizePath(string);
    const std::string_view path = bytesOf(string);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return;
    edit(string, dot, path.size() - dot, nullptr, 0);
}

// Each By form runs the mutating operation on a copy through onCopy. A null string gives null, and
// the argument string is never changed.
KZString* KZStringByAppendingPathComponent(KZString* string, KZString* component) {
    return onCopy(string, [component](KZString* copy) { KZStringAppendPathComponent(copy, component); });
}

KZString* KZStringByAppendingPathExtension(KZString* string, KZString* extension) {
    return onCopy(string, [extension](KZString* copy) { KZStringAppendPathExtension(copy, extension); });
}

KZString* KZStringByDeletingLastPathComponent(KZString* string) {
    return onCopy(string, KZStringDeleteLastPathComponent);
}

KZString* KZStringByDeletingPathExtension(KZString* string) {
    return onCopy(string, KZStringDeletePathExtension);
}

// The path is not standardized here; trailing slashes are skipped instead. For example "a/b//"
// gives end 2 and slash 1, so the result is "b", and "b/" gives "b". An empty path or "/" gives
// the interned empty string.
KZString* KZStringGetLastPathComponent(KZString* string) {
    if (string == nullptr) return nullptr;
    const std::string_view path = bytesOf(string);
    if (path.empty() || path == "/") return internedEmpty();
    const size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return autoreleased(static_cast<KZString*>(KZCopy(string)));
    const size_t slash = path.rfind('/', end);
    // When the whole string is one component with no slash after it, a copy of the string is
    // returned instead of new bytes.
    if (slash == std::string_view::npos && end + 1 == path.size()) return autoreleased(KZStringCopy(string));
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return autoreleased(newString(path.data() + start, end + 1 - start));
}

// The extension is what follows the last dot, provided no slash comes after that dot. For example
// "a.tar.gz" gives "gz", "a.txt/" gives "", and "a." gives the empty string that newString returns
// for zero bytes.
KZString* KZStringGetPathExtension(KZString* string) {
    if (string == nullptr) return nullptr;
    const std::string_view path = bytesOf(string);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return internedEmpty();
    return autoreleased(newString(path.data() + dot + 1, path.size() - dot - 1));
}

// A null extension counts as "". A path without an extension matches only an empty extension.
// Otherwise strcmp compares the bytes after the dot, case-sensitively and up to the first NUL:
// "a.txt" has "txt" but not "TXT".
bool KZStringHasPathExtension(KZString* string, KZString* extension) {
    if (string == nullptr) return false;
    const std::string_view path = bytesOf(string);
    const size_t dot = path.rfind('.');
    const char* wanted = extension != nullptr ? textOf(extension) : "";
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return wanted[0] == '\0';
    return std::strcmp(path.data() + dot + 1, wanted) == 0;
}

// Only the first byte is tested, so "" and "a/b" are both relative.
bool KZStringIsAbsolutePath(KZString* string) {
    return string != nullptr && textOf(string)[0] == '/';
}

// The range counts characters. A length of 0 or less gives null without a report. The bound is
// written as location > count - length so that location + length never has to be computed. With a
// count of 5, {3,2} is accepted and {4,2} is reported. The result keeps newString's +1 reference
// and is not autoreleased.
KZString* KZStringCopySubstring(KZString* string, KZRange range) {
    if (string == nullptr || range.length <= 0) return nullptr;
    const int64_t count = KZStringGetLength(string);
    if (range.location < 0 || range.location > count - range.length) {
        reportRange("KZStringCopySubstring", range, count);
        return nullptr;
    }
    const char* text = textOf(string);
    const size_t start = offsetOfCharacter(text, range.location);
    const size_t end = offsetOfCharacter(text, range.location + range.length);
    return newString(text + start, end - start);
}

KZString* KZStringCopySubstringFromIndex(KZString* string, int64_t index) {
    if (string == nullptr) return nullptr;
    const int64_t count = KZStringGetLength(string);
    if (count == 0 || index < 0 || index > count) {
        KZIndexOutsideError("KZStringCopySubstringFromIndex", index, count);
        return nullptr;
    }
    const std::string_view text = bytesOf(string);
    const size_t start = offsetOfCharacter(text.data(), index);
    return newString(text.data() + start, text.size() - start);
}

// The index is converted to a byte offset that ends the copy. For example, with "héllo" and index
// 2, the offset is 3 bytes ("h" is 1 byte, "é" is 2), so the result is "hé".
KZString* KZStringCopySubstringToIndex(KZString* string, int64_t index) {
    if (string == nullptr) return nullptr;
    const int64_t count = KZStringGetLength(string);
    if (count == 0 || index < 0 || index > count) {
        KZIndexOutsideError("KZStringCopySubstringToIndex", index, count);
        return nullptr;
    }
    return newString(textOf(string), offsetOfCharacter(textOf(string), index));
}

// The start counts characters: a negative start is treated as 0, and a start past the count is
// reported. The search begins at the start character and its location is moved back by start. For
// example "abcabc" with "bc" from 2 searches "cabc", finds it at 1, and returns 3. An empty string
// on either side gives {-1,0}.
KZRange KZStringGetRangeOfString(KZString* string, KZString* substring, int64_t start) {
    const KZRange notFound{-1, 0};
    if (KZStringIsEmpty(string) || KZStringIsEmpty(substring)) return notFound;
    const int64_t count = KZStringGetLength(string);
    if (start > count) {
        KZIndexOutsideError("KZStringGetRangeOfString", start, count);
        return notFound;
    }
    if (start < 0) start = 0;
    const KZRange found =
        KZUTF8GetRangeOfString(KZUTF8GetPointerAtIndex(textOf(string), start), textOf(substring));
    if (found.location < 0) return notFound;
    return KZRange{found.location + start, found.length};
}

// The whole string is searched, and the answer is true only when the first occurrence sits at
// character 0. An empty prefix gives false.
bool KZStringHasPrefix(KZString* string, KZString* prefix) {
    return KZStringGetRangeOfString(string, prefix, 0).location == 0;
}

bool KZStringHasSubstring(KZString* string, KZString* substring) {
    return KZStringGetRangeOfString(string, substring, 0).location >= 0;
}

// The search starts m characters from the end, so only the last m characters can match. For
// example, with n 6 and m 2 it starts at 4. If either string is empty, the result is false.
bool KZStringHasSuffix(KZString* string, KZString* suffix) {
    if (KZStringIsEmpty(string) || KZStringIsEmpty(suffix)) return false;
    const int64_t n = KZStringGetLength(string);
    const int64_t m = KZStringGetLength(suffix);
    return m <= n && KZStringGetRangeOfString(string, suffix, n - m).location >= 0;
}

// Every character is decoded from the beginning so that the index stays a character count, and
// matches before start are skipped. Decoding stops at the first result of 0 bytes, the terminator
// or an embedded NUL. If nothing matches, the result is -1.
int64_t KZStringGetFirstIndexOfCharacter(KZString* string, int32_t codePoint, int64_t start) {
    if (string == nullptr) return -1;
    const char* text = textOf(string);
    int64_t index = 0;
    int32_t current = 0;
    for (int32_t bytes; (bytes = KZUTF8DecodeCharacter(text, &current)) > 0; text += bytes, index++)
        if (index >= start && current == codePoint) return index;
    return -1;
}

// Start is a lower bound, not a point from which to search backward. The whole text is scanned and
// the last match at or after start is kept.
int64_t KZStringGetLastIndexOfCharacter(KZString* string, int32_t codePoint, int64_t start) {
    if (string == nullptr) return -1;
    const char* text = textOf(string);
    int64_t index = 0;
    int64_t last = -1;
    int32_t current = 0;
    for (int32_t bytes; (bytes = KZUTF8DecodeCharacter(text, &current)) > 0; text += bytes, index++)
        if (index >= start && current == codePoint) last = index;
    return last;
}

// Unlike the substring copies, this range counts bytes. The same overflow-free bound is used, and
// an out-of-range or negative range is reported and leaves the string as it was.
void KZStringDeleteSubstring(KZString* string, KZRange byteRange) {
    if (!isMutable("KZStringDeleteSubstring", string)) return;
    const int64_t length = string->text.length;
    if (byteRange.location < 0 || byteRange.length < 0 || byteRange.location > length - byteRange.length) {
        reportRange("KZStringDeleteSubstring", byteRange, length);
        return;
    }
    edit(string, static_cast<size_t>(byteRange.location), static_cast<size_t>(byteRange.length), nullptr, 0);
}

void KZStringReplaceSubstring(KZString* string, KZRange byteRange, KZString* replacement) {
    if (!isMutable("KZStringReplaceSubstring", string)) return;
    const int64_t length = string->text.length;
    if (byteRange.location < 0 || byteRange.length < 0 || byteRange.location > length - byteRange.length) {
        reportRange("KZStringReplaceSubstring", byteRange, length);
        return;
    }
    // The replacement may be the string itself: its bytes are taken before the edit.
    const std::string added(bytesOf(replacement));
    edit(string, static_cast<size_t>(byteRange.location), static_cast<size_t>(byteRange.length), added.data(),
         added.size());
}

// The needle is copied because the pattern may be the string being edited.
void KZStringReplaceOccurrencesOfString(KZString* string, KZString* pattern, KZString* replacement) {
    if (KZStringIsEmpty(string) || KZStringIsEmpty(pattern)) return;
    const std::string needle(textOf(pattern));
    const int64_t needleCharacters = KZUTF8GetLength(needle.c_str());
    // The search runs before the mutability check, so an immutable string that holds no occurrence
    // is not reported at all.
    const char* found = KZUTF8FindString(textOf(string), needle.c_str());
    // An immutable receiver is reported once: it never changes, so there is nothing to repeat.
    if (found == nullptr || !isMutable("KZStringReplaceSubstring", string)) return;
    // For example "aaa" with "a" replaced by "aa" gives "aaaaaa": every search resumes after the
    // inserted text, so the loop cannot keep finding its own output.
    const std::string added(bytesOf(replacement));
    while (found != nullptr) {
        // The match is turned into an offset before the edit, and the next search starts from
        // textOf read afresh, so no pointer from before the edit is used after it.
        const size_t offset = static_cast<size_t>(found - textOf(string));
        edit(string, offset, matchLength(found, needleCharacters), added.data(), added.size());
        // The search goes on after the inserted text, which is never searched again.
        found = KZUTF8FindString(textOf(string) + offset + added.size(), needle.c_str());
    }
}

void KZStringEscape(KZString* string, void* table) {
    applyTable("KZStringEscape", string, table, true);
}

void KZStringUnescape(KZString* string, void* table) {
    applyTable("KZStringUnescape", string, table, false);
}

// Both URL forms below get the same shared table from this call.
void* KZStringURLPercentEscapeTable() {
    return KZCreateOnce(&urlTable, &urlTableLock, makeURLTable);
}

// For example "a b&c" gives "a%20b%26c".
KZString* KZStringByAddingURLPercentEscapes(KZString* string) {
    return onCopy(string, [](KZString* copy) { KZStringEscape(copy, KZStringURLPercentEscapeTable()); });
}

// For example "a%20b%25" gives "a b%".
KZString* KZStringByRemovingURLPercentEscapes(KZString* string) {
    return onCopy(string, [](KZString* copy) { KZStringUnescape(copy, KZStringURLPercentEscapeTable()); });
}

// A separator at the start or end, or several in a row, never makes an empty piece. For example
// "a,,b," split on "," gives ["a","b"], and an empty string gives an empty array. The separator
// must not be null.
void* KZStringSplit(KZString* string, KZString* separator) {
    if (string == nullptr) return nullptr;
    KZ_REQUIRE(separator != NULL);
    void* pieces = newMutableArray();
    const std::string_view text = bytesOf(string);
    const char* end = text.data() + text.size();
    const char* sep = textOf(separator);
    const int64_t sepCharacters = KZUTF8GetLength(sep);
    const char* p = text.data();
    // A separator right at p leaves nothing before it: it is stepped over, so no piece is empty
    // and every separator splits.
    for (const char* q = KZUTF8FindString(p, sep); q != nullptr; q = KZUTF8FindString(p, sep)) {
        if (q > p) appendPiece(pieces, p, static_cast<size_t>(q - p));
        // The separator's length is counted in characters and turned into bytes at the match,
        // since an ill-formed match may take a different number of bytes.
        p = q + matchLength(q, sepCharacters);
    }
    if (p < end) appendPiece(pieces, p, static_cast<size_t>(end - p));
    return pieces;
}

// Only the first occurrence splits the string. For example "key=value" gives ("key","value") and
// "a=" gives ("a",""). When there is no occurrence, or it sits at byte 0 as in "=x", the pair is
// the original string and null.
KZPair* KZStringSplitOnce(KZString* string, KZString* separator) {
    if (string == nullptr) return nullptr;
    KZ_REQUIRE(separator != NULL);
    const std::string_view text = bytesOf(string);
    const char* found = KZUTF8FindString(text.data(), textOf(separator));
    KZString* before = string;
    KZString* after = nullptr;
    if (found != nullptr && found != text.data()) {
        const size_t cut = static_cast<size_t>(found - text.data());
        const size_t rest = cut + matchLength(found, KZStringGetLength(separator));
        before = autoreleased(newString(text.data(), cut));
        after = autoreleased(newString(text.data() + rest, text.size() - rest));
    }
    return static_cast<KZPair*>(KZAutorelease(KZPairInit(KZAlloc(KZPairClass(), 0), before, after)));
}

// Each ";" piece must split into exactly two ":" parts, and both are trimmed. For example "color:
// red; margin:0" gives color to "red" and margin to "0", while "a:b:c" and "a" are skipped. An
// empty or null string gives null.
void* KZStringSplitCSSStyles(KZString* string) {
    if (KZStringIsEmpty(string)) return nullptr;
    void* styles = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    void* pieces = KZStringSplit(string, constantString(";"));
    for (int64_t i = 0; i < KZListGetCount(pieces); i++) {
        void* parts =
            KZStringSplit(static_cast<KZString*>(KZListGetObjectAtIndex(pieces, i)), constantString(":"));
        if (KZListGetCount(parts) != 2) continue;
        KZDictionarySetObject(
            styles, KZStringByTrimmingWhitespace(static_cast<KZString*>(KZListGetObjectAtIndex(parts, 0))),
            KZStringByTrimmingWhitespace(static_cast<KZString*>(KZListGetObjectAtIndex(parts, 1))));
    }
    return styles;
}

// Keys and values are URL-unescaped. For example "a=1&b&c=x%20y" gives a to "1", b to null and c
// to "x y". Parts after the second are ignored, so "a=1=2" gives a to "1".
void* KZStringSplitQueryParameters(KZString* string) {
    if (KZStringIsEmpty(string)) return nullptr;
    void* parameters = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    void* pieces = KZStringSplit(string, constantString("&"));
    for (int64_t i = 0; i < KZListGetCount(pieces); i++) {
        void* parts =
            KZStringSplit(static_cast<KZString*>(KZListGetObjectAtIndex(pieces, i)), constantString("="));
        const int64_t count = KZListGetCount(parts);
        // A piece made only of "=" splits into nothing and is skipped.
        if (count == 0) continue;
        KZString* key =
            KZStringByRemovingURLPercentEscapes(static_cast<KZString*>(KZListGetObjectAtIndex(parts, 0)));
        KZString* object = count >= 2 ? KZStringByRemovingURLPercentEscapes(
                                            static_cast<KZString*>(KZListGetObjectAtIndex(parts, 1)))
                                      : nullptr;
        KZDictionarySetObject(parameters, key, object);
    }
    return parameters;
}

// The separator goes in front of every element after the first, even when that element is null or
// is refused as a non-string. For example ["a", null, "b"] with "," gives "a,,b". The result stays
// mutable and is autoreleased.
KZString* KZStringCombineComponents(void* list, KZString* separator) {
    KZString* combined = autoreleased(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), nullptr));
    const int64_t count = KZListGetCount(list);
    for (int64_t i = 0; i < count; i++) {
        if (i > 0) KZStringAppendString(combined, separator);
        KZString* element = static_cast<KZString*>(KZListGetObjectAtIndex(list, i));
        if (element != nullptr && KZCheckKindOfClass("KZStringCombineComponents", element, KZStringClass()))
            KZStringAppendString(combined, element);
    }
    return combined;
}

// Pairs are written in the dictionary's visiting order, and keys and values are URL-escaped. A
// null object writes just the key. For example a to "x y" and b to null gives "a=x%20y&b". Pairs
// whose key or object is not a string are reported and skipped.
KZString* KZStringCombineQueryParameters(void* dictionary) {
    if (dictionary == nullptr) return internedEmpty();
    std::vector<KeyAndObject> pairs;
    KZForeachKeyAndObject(dictionary, collectPair, &pairs);
    KZString* text = KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), nullptr);
    for (const KeyAndObject& pair : pairs) {
        if (!KZCheckKindOfClass("KZStringCombineQueryParameters", pair.key, KZStringClass())) continue;
        if (pair.object != nullptr &&
            !KZCheckKindOfClass("KZStringCombineQueryParameters", pair.object, KZStringClass()))
            continue;
        // "&" is written only when some text has already been written, so skipped pairs never
        // leave a stray separator.
        const bool first = KZStringGetByteLength(text) == 0;
        const char* key = textOf(KZStringByAddingURLPercentEscapes(pair.key));
        if (pair.object == nullptr)
            KZSPrintf(text, first ? "%s" : "&%s", key);
        else
            KZSPrintf(text, first ? "%s=%s" : "&%s=%s", key,
                      textOf(KZStringByAddingURLPercentEscapes(pair.object)));
    }
    return autoreleased(KZStringMakeImmutable(text));
}

// Start is the byte offset of the first character that is not whitespace, and end is just past the
// last such character. For example "  hé \t" gives "hé". All-whitespace or empty text gives the
// interned empty string, and text with nothing to trim is copied whole.
KZString* KZStringByTrimmingWhitespace(KZString* string) {
    if (string == nullptr) return nullptr;
    const std::string_view text = bytesOf(string);
    size_t start = text.size();
    size_t end = 0;
    int32_t codePoint = 0;
    for (size_t offset = 0; offset < text.size();) {
        const int32_t bytes = KZUTF8DecodeCharacter(text.data() + offset, &codePoint);
        // An embedded NUL decodes as no bytes: it is kept as one byte of text.
        const size_t step = bytes > 0 ? static_cast<size_t>(bytes) : 1;
        if (bytes == 0 || !isWhitespace(codePoint)) {
            if (start == text.size()) start = offset;
            end = offset + step;
        }
        offset += step;
    }
    if (start == text.size()) return internedEmpty();
    if (start == 0 && end == text.size()) return autoreleased(static_cast<KZString*>(KZCopy(string)));
    return autoreleased(newString(text.data() + start, end - start));
}

// For each character the filter gets its index, the number of characters kept so far, its bytes
// zero-padded into 64 bits, its code point and the context. Flag bit 1 keeps the character. Bit 2
// stops the scan after this character, so a character with both bits set is kept first. The scan
// also ends at the first NUL. A null filter gives null.
KZString* KZStringByFilteringCharacters(KZString* string, KZStringFilterFunction filter, void* context) {
    if (string == nullptr || !KZ_CHECK(filter != NULL)) return nullptr;
    const char* text = textOf(string);
    std::string kept;
    int64_t index = 0;
    int64_t keptCount = 0;
    int32_t codePoint = 0;
    for (int32_t bytes; (bytes = KZUTF8DecodeCharacter(text, &codePoint)) > 0; text += bytes, index++) {
        char character[8] = {};
        std::memcpy(character, text, static_cast<size_t>(bytes));
        uint64_t packed = 0;
        std::memcpy(&packed, character, sizeof packed);
        const uint32_t flags = filter(index, keptCount, packed, codePoint, context);
        if ((flags & 1) != 0) {
            kept.append(text, static_cast<size_t>(bytes));
            keptCount++;
        }
        if ((flags & 2) != 0) break;
    }
    return autoreleased(newString(kept.data(), kept.size()));
}

// Widths count characters for words and one per byte for blank runs, and each finished line is
// trimmed. For example "aa bb cc" with width 5 gives "aa bb" at n 5, then "cc" would make 8, so
// the result is ["aa bb","cc"]. Each "\n" ends the current line and then adds an empty string, so
// "a\nb" gives ["a","","b"].
void* KZStringWordWrap(KZString* string, int64_t width) {
    if (string == nullptr) return nullptr;
    void* lines = newMutableArray();
    KZString* line = KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), nullptr);
    const std::string_view text = bytesOf(string);
    const uint64_t limit = static_cast<uint64_t>(width);
    uint64_t n = 0;
    const auto finishLine = [&] {
        KZListAppendObject(lines, KZStringByTrimmingWhitespace(line));
        KZStringSetByteLength(line, 0);
        n = 0;
    };
    const auto isBreak = [](char byte) {
        return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
    };
    size_t offset = 0;
    while (offset < text.size()) {
        size_t wordEnd = offset;
        while (wordEnd < text.size() && !isBreak(text[wordEnd]))
            wordEnd++;
        const uint64_t w = static_cast<uint64_t>(
            KZUTF8GetLengthOfBytes(text.data() + offset, static_cast<int64_t>(wordEnd - offset)));
        // A word never breaks a line that is still empty, so a word longer than the width stands
        // alone on its own line.
        if (n > 0 && n + w > limit) finishLine();
        KZStringAppendBytes(line, text.data() + offset, static_cast<int64_t>(wordEnd - offset));
        offset = wordEnd;
        n += w;
        // A "\r" is dropped. After "\r\n", the next turn finds an empty word and then takes the
        // newline branch.
        if (offset < text.size() && text[offset] == '\r') {
            offset++;
        } else if (offset < text.size() && text[offset] == '\n') {
            if (n > 0) finishLine();
            KZListAppendObject(lines, internedEmpty());
            offset++;
        } else {
            size_t runEnd = offset;
            while (runEnd < text.size() && (text[runEnd] == ' ' || text[runEnd] == '\t'))
                runEnd++;
            KZStringAppendBytes(line, text.data() + offset, static_cast<int64_t>(runEnd - offset));
            n += runEnd - offset;
            offset = runEnd;
        }
    }
    if (n > 0) finishLine();
    KZRelease(line);
    return lines;
}

// The target must be a string placeholder or an exact mutable string; anything else ends the
// process. A path string is opened with "rb" and closed here, while a KZFile is read but left
// open. Null or any other class gives null, and a mutable target is then released.
KZString* KZStringInitWithContentsOfFile(void* object, void* pathOrFile) {
    if (object == nullptr) return nullptr;
    if (!isStringInitTarget(object)) KZFatalError("KZStringInit: Trying to initialize a non-string object.");
    KZFile* opened = nullptr;
    KZFile* file = nullptr;
    if (isKindOfString(pathOrFile)) {
        opened = KZFileOpen(static_cast<KZString*>(pathOrFile), "rb");
        if (opened == nullptr) return discard(object);
        file = opened;
    } else if (KZIsKindOfClass(pathOrFile, KZFileClass())) {
        file = static_cast<KZFile*>(pathOrFile);
    } else {
        if (pathOrFile != nullptr) KZError("KZStringInitWithContentsOfFile: '%@' is not a file.", pathOrFile);
        return discard(object);
    }
    std::vector<char> bytes;
    const int64_t length = KZFileGetLength(file);
    if (length > 0) {
        bytes.resize(static_cast<size_t>(length));
        // The buffer is cut down to the count KZFileRead reports, so a short read keeps only the
        // bytes it got.
        bytes.resize(KZFileRead(file, bytes.data(), 1, bytes.size()));
    }
    // A read that fails (a folder opens as a stream on POSIX, then reads nothing) is no file's
    // contents; a read cut short by the end of the file keeps what it got.
    const bool failed = length > 0 && KZFileGetStatus(file) != 0;
    // The file is closed before the string is made, and only when it was opened here.
    if (opened != nullptr) KZFileClose(opened);
    if (failed) return discard(object);
    return KZStringInitWithBytes(object, bytes.data(), static_cast<int64_t>(bytes.size()));
}
