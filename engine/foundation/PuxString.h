// PuxString: the engine's string object, an owned NUL-terminated run of UTF-8 bytes with its byte
// length and a lazily computed CRC-64 hash; PuxMutableString edits the text in place. Also the
// shared empty strings, the intern table, and the text forms of the value records.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <utility>

class PuxMutableString;
class PuxNumber;
class PuxData;
struct PuxCipherKey;
class PuxRegEx;
template <class T>
class PuxArray;

// All operations work on bytes. A null text (only a mutable string made from nothing has one,
// until its first append) reads as the empty text everywhere.
class PuxString : public PuxObject {
public:
    // Copies the bytes up to the NUL; null gives the empty text.
    explicit PuxString(const char* source);
    // Copies `count` bytes and ends them with a NUL; the length is then taken up to the first NUL.
    PuxString(const char* bytes, int32_t count);
    // Copies the other string's length bytes; null gives the empty text.
    explicit PuxString(PuxString* other);
    // Copies the buffer's bytes the same way; null, or more bytes than a string holds, gives the
    // empty text.
    explicit PuxString(PuxData* data);
    ~PuxString() override;

    const char* className() override { return "PuxString"; }
    // The text read with sscanf "%d", "%g" and "%u"; 0 when nothing is read.
    int32_t intValue() override;
    float floatValue() override;
    uint32_t unsignedValue() override;
    // "(%g,%g)" when the text begins with '(', otherwise "{%g,%g}"; the default unless both are read.
    PuxPoint pointValue(PuxPoint defaultPoint = PuxPoint{0, 0}) override;
    const char* cString() override { return text != nullptr ? text : ""; }
    // A new immutable string with a copy of the text, also for a mutable string.
    PuxString* stringValue() override;
    // The text as a quoted JSON string, with '"', '\' and control characters escaped.
    PuxString* jsonString(int32_t indent) override;

    // The CRC-64 of the text, computed on first use and kept until the text changes.
    uint64_t hash() {
        uint64_t stored = hashValue.load(std::memory_order_relaxed);
        if (stored != 0) return stored;
        stored = computeHash();
        hashValue.store(stored, std::memory_order_relaxed);
        return stored;
    }
    // CRC-32/MPEG-2 of the text; 0 for the empty text.
    uint32_t crc32();
    // The text and its NUL enciphered with the key (block cipher or byte scrambler by its mode).
    PuxData* encrypt(const PuxCipherKey* key);
    // seed, then hash * 31 + each byte as a signed value, with 'A'-'Z' as lower case; 0 for a null text.
    uint32_t caseInsensitiveHash(uint32_t seed);
    // True when the other is a string (or null, which counts as empty) with the same bytes.
    bool isEqualToString(PuxObject* other);
    // Byte offset of the first occurrence, or -1; an empty pattern is found at 0.
    int32_t find(const char* pattern, bool caseInsensitive);
    int32_t indexOfCharacter(char character);

    // The bytes from start to end, both included. A negative end counts from the end (-1 drops the
    // last byte); an empty range gives the shared empty string.
    PuxString* substring(int32_t start, int32_t end);
    PuxString* substringFrom(int32_t start);
    PuxString* substringTo(int32_t end);
    // Strip the bytes of the set (null: blank, TAB, CR, LF) from one or both ends.
    PuxString* trimLeft(const char* set = nullptr);
    PuxString* trimRight(const char* set = nullptr);
    PuxString* trim(const char* set = nullptr);

    // Splits give an array of the pieces; empty pieces are the shared empty string, the empty
    // text gives one empty piece and a null text an empty array.
    // Every occurrence of the separator ends a piece: "a,,b" gives "a", "", "b"; "a," gives "a", "".
    PuxArray<PuxString*>* splitByChar(char separator);
    // Pieces are the runs between separators; only a leading separator gives an (empty) piece:
    // ",a,,b," gives "", "a", "b". A null set gives an empty array.
    PuxArray<PuxString*>* splitByChars(const char* separators);
    PuxArray<PuxString*>* splitByCharCollapsing(char separator);
    // splitByChars with blank, TAB, LF and CR.
    PuxArray<PuxString*>* splitWhitespace();
    // LF, CR and CR LF each end a line; a line end at the very end adds no empty line.
    PuxArray<PuxString*>* splitLines();
    // (before, after) around the first occurrence; (null, null) when there is none.
    std::pair<PuxString*, PuxString*> splitAtFirst(char separator);

    // The number the text spells as a plain decimal integer or float, or null.
    PuxNumber* toNumber();

    // The capture groups of the expression's match on the text (PuxRegEx::matchCString); null for
    // a null text or expression.
    PuxArray<PuxString*>* matchRegEx(PuxRegEx* expression);
    // As matchRegEx with the pattern compiled for this one match; null for a null text or pattern.
    PuxArray<PuxString*>* matchPattern(PuxString* pattern);

    // The path texts of PuxPaths.h on this string's text.
    PuxString* stringByDeletingExtension();
    PuxString* pathExtension();
    PuxString* lastPathComponent();
    PuxString* stringByDeletingLastPathComponent();
    // The text without its extension, the inserted text, then the extension; an empty or null
    // inserted text gives this string itself.
    PuxString* stringByInsertingBeforeExtension(const char* inserted);
    // True when the path ends with ".ktxbz", ".ktxaz", ".ktxa" or ".ktxb" (case-sensitive); false for null.
    static bool hasCompressedTextureExtension(PuxString* path);
    // The text read as the relaxed dictionary text form: a dictionary, an array or an error object.
    PuxObject* parse();

    // PuxLoadDataFromFile (PuxFileServices.h) of this path with its extension replaced by the
    // suffix (PuxPathReplaceExtension), without a key record.
    PuxData* loadDataWithExtension(PuxObject* extension, int32_t offset, int32_t size);
    // Replaces the file at the path with the text (its length bytes) through PuxSaveDataToFile
    // without a key record, so a failed write leaves the old file whole. True when the new file
    // is in place; false for a null path or a path that cannot be written, a folder among them.
    bool writeToFile(PuxString* path);
    // Appends the text to the file, created when missing (PuxAppendStringToFile). True when every
    // byte was written.
    bool appendToFile(PuxString* path);

    // A new mutable string holding the object's cString; null gives an empty mutable string.
    static PuxMutableString* mutableCopy(PuxObject* object);
    PuxMutableString* mutableCopy() { return mutableCopy(this); }
    PuxMutableString* stringByAppendingString(PuxString* other);
    PuxMutableString* stringByAppendingCString(const char* other);

    char* text;
    int32_t length;
    // 0 until computed; every change of the text sets it back to 0.
    std::atomic<uint64_t> hashValue;

protected:
    struct WithoutText {};
    explicit PuxString(WithoutText);

private:
    uint64_t computeHash() const;

    // A new autoreleased string that takes over a heap text of the given length.
    static PuxString* adoptingText(char* ownedText, int32_t textLength);
    friend PuxString* PuxStringWithFormatV(const char* format, va_list arguments);
};

// The same object as a string, with operations that change the text in place. It carries the
// string type id 1 and, being mutable, its copy is itself.
class PuxMutableString : public PuxString {
public:
    // No text until the first append.
    PuxMutableString();
    explicit PuxMutableString(const char* source);

    const char* className() override { return "PuxMutableString"; }

    PuxMutableString* appendCString(const char* other);
    PuxMutableString* appendString(PuxString* other);
    // The character 0 appends nothing.
    PuxMutableString* appendCharacter(char character);
    // Formats into a 10,000-byte buffer (the text is cut at 9,999 bytes) and appends it.
    PuxMutableString* appendFormat(const char* format, ...);
    // count copies of the character; a count of 0 or less, or the character 0, appends nothing.
    PuxMutableString* appendRepeated(char character, int32_t count);
    // Replaces every occurrence left to right without rescanning inserted text; returns the count.
    int32_t replaceAll(const char* pattern, const char* replacement);
    // Removes and returns the first byte; 0 and no change for an empty text.
    uint8_t removeFirstCharacter();
    // When the first and last bytes both equal the character, removes them and returns true.
    bool removeEnclosingCharacter(char character);

private:
    PuxMutableString* appendBytes(const char* bytes, size_t count);
    void textChanged(size_t newLength);
};

// The one immortal empty string that empty results share.
PuxString* PuxEmptyString();
// A second empty string, built on first use and only ever read.
PuxString* PuxStaticEmptyString();

// New strings of formatted text (the engine formatter's conversions); a null format gives null.
PuxString* PuxStringWithFormat(const char* format, ...);
PuxString* PuxStringWithFormatV(const char* format, va_list arguments);
PuxString* PuxStringWithFormatString(PuxString* format, ...);
PuxString* PuxStringWithChar(char character, int32_t count);
// Random text drawn with the C library's rand; kind 1 capitals, 2 digits, 3 both, 4 and 5 the
// capitals (and digits) that cannot be mistaken for each other, 6 and 9 hexadecimal, 7 a 36-character
// dashed identifier, 8 24 hexadecimal characters, any other kind that many 'X'.
PuxString* PuxRandomString(int32_t kind, int32_t length);

// The table's string for the text, shared by every caller on any thread; not autoreleased, and
// the table keeps its reference. Null gives null.
PuxString* PuxStringIntern(const char* text);
void PuxStringPurgeInterned();
// Logs the table's size through PuxLogDebug, and with verbose each entry.
void PuxStringDumpInterned(bool verbose);

PuxArray<PuxString*>* PuxStringArrayNew();

// The whole file's bytes as a new string (up to a zero byte in them), read by PuxLoadDataFromFile
// without a key record; null, with that reader's warning, when the file cannot be read (a folder
// cannot). Defined with the other whole-file readers in PuxFiles.cpp.
PuxString* PuxStringWithContentsOfFile(PuxString* path);

PuxString* PuxStringFromPoint(PuxPoint point);
// A point object's point; null (or any object without a point) gives "(0,0)".
PuxString* PuxStringFromPointObject(PuxObject* pointObject);
PuxString* PuxStringFromRect(const PuxRect& rect);
PuxString* PuxStringFromQuad(const PuxQuad& quad);
PuxString* PuxStringFromColor(const PuxColor& color);
