// The dictionary text form: the relaxed reader (comments, bare keys and strings, optional commas,
// point/rect/quad tuples, hexadecimal and percent numbers, symbolic values resolved through a
// lookup dictionary) and the writers of the indented CR LF form and of compact one-line JSON.
#pragma once

#include <cstdint>

class PuxObject;
class PuxString;
class PuxMutableString;
class PuxDictionary;
class PuxArrayStorage;
struct PuxPoint;

// Writer flags. NoEnclosing applies to the outermost level only; the others carry inward.
enum : int32_t {
    PuxTextNoEnclosing = 1, // no braces or brackets around this level
    PuxTextSortedKeys = 2,  // keys in ascending byte order
    PuxTextScalarsFirst = 4 // with PuxTextSortedKeys: string and number entries before the others
};

// The deepest nesting of dictionaries and arrays that the readers accept and the writers write,
// the outermost container counting as 1. It bounds the readers' recursion on hostile input.
constexpr int32_t PuxDictionaryMaxDepth = 256;

// Room for the longest text PuxDictionaryFloatText writes, its NUL included.
constexpr int32_t PuxDictionaryFloatTextSize = 64;

// The text both dictionary forms store for a float: six significant digits in positional
// notation, never an exponent ("%g" digits: 2.5, 0.0001, 1000000, 0.0000123), so that the text
// reader takes it back as a number. A whole value beyond the 32-bit integers gets ".0", which
// keeps it a float on reading. Infinities and NaN are written as "%g" writes them.
void PuxDictionaryFloatText(float value, char (&text)[PuxDictionaryFloatTextSize]);

// The element slots of an array of any element class, first to last (count() of them), for the
// dictionary writers, which take arrays whatever their declared element class.
PuxObject* const* PuxArrayElementSlots(const PuxArrayStorage* array);

// The state of one parse. The token buffer starts at 64 KiB and grows for longer tokens; a token
// stays valid until the next one is read.
class PuxJsonParser {
public:
    PuxJsonParser();
    ~PuxJsonParser();
    PuxJsonParser(const PuxJsonParser&) = delete;
    PuxJsonParser& operator=(const PuxJsonParser&) = delete;

    // The next token, or null at the end of the text; quoted tells whether it was a quoted string.
    const char* nextToken(bool* quoted);
    // The same without moving past it.
    const char* peekToken(bool* quoted);

    // Each returns the value read, or an error object "... around line N". The container readers
    // start after their opening bracket (a dictionary at the top level may have none).
    PuxObject* parseValue();
    PuxObject* parseDictionary();
    PuxObject* parseArray();
    PuxObject* parseTuple();
    // One pair of a rect or a quad, its "(" already read: stores the point and gives the shared
    // ok status, or gives the error "Expected , parsing point()" or "Expected ) parsing point()"
    // at its line, which the tuple reader follows with its own ("Expected point parsing rect").
    PuxObject* parsePoint(PuxPoint* point);

    int32_t line;
    bool lowercaseKeys;
    PuxDictionary* lookup;
    const char* cursor;
    char* tokenBuffer;
    int32_t tokenBufferSize;
    // Containers open around the current position.
    int32_t depth;

private:
    // Makes room for at least four more bytes after `end`, a position in the token buffer, and
    // returns that position in the buffer that now holds the token.
    char* reserveToken(char* end);
    const char* readQuoted(char quote);
    const char* readWord();
    float tupleNumber();
    bool nextIs(char structure);
    bool peekIs(char structure);
    PuxObject* error(const char* message);
};

// Parses the string's text: an autoreleased PuxDictionary (also for a text without braces) or
// PuxArray, or an error object. The lookup dictionary, when given, stands in for values whose
// text it holds; lowercase turns ASCII capitals in keys into small letters.
PuxObject* PuxJson(PuxJsonParser* parser, PuxString* string, PuxDictionary* lookup, bool lowercase);
// PuxJson with a parser of its own; a null string gives the error "string is nullptr".
PuxObject* PuxParseText(PuxString* string, PuxDictionary* lookup, bool lowercase);

// The text of one value at an indent level (four spaces a level), as a new autoreleased string.
PuxMutableString* PuxValueToText(PuxObject* value, int32_t indent, int32_t flags);
// A dictionary file's text: the dictionary at level 0 without braces; null for anything else.
PuxMutableString* PuxDictionaryToText(PuxObject* object);
// "{ "key": value, ... }" for a flat dictionary of strings and numbers, keys and strings escaped
// as JSON; other values are left out with a warning. Null for a null dictionary.
PuxString* jsonStringFromDict(PuxDictionary* dictionary);
