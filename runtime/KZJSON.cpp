// The JSON reader is a tokenizer over the NUL-terminated text and a recursive value parser whose
// results 93 and 125 stand for a bare "]" or "}", so that the container loops accept empty
// containers and trailing commas without a look-ahead. The writer walks the tree through the
// collection interfaces and writes each value with the separator its level needs.
#include "runtime/KZJSON.h"

#include "runtime/KZBoolean.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZGenericArray.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZPair.h"
#include "runtime/KZScanNumber.h"
#include "runtime/KZSelector.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZUTF8.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Results of the value parser besides 0 (a value).
constexpr int32_t closedList = 93;
constexpr int32_t closedDictionary = 125;
constexpr int32_t parseFailed = -1;

// Deeper documents would let the recursion of the parser (and of the release of what it built)
// exhaust a thread's stack.
constexpr int32_t maximumDepth = 512;

// The element count of a vector must fit the encoding's 24 bits.
constexpr int64_t maximumVectorCount = 0xFFFFFF;

struct KZJSONParser {
    const char* cursor;
    KZString* error; // autoreleased; the last message set wins
    int32_t line;
    uint32_t options;
    int32_t depth;
};

struct Token {
    const char* start;
    size_t length;
};

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDelimiter(char c) {
    return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isToken(Token token, char delimiter) {
    return token.length == 1 && token.start[0] == delimiter;
}

void setLineError(KZJSONParser* parser, const char* format) {
    parser->error = static_cast<KZString*>(
        KZAutorelease(KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), format, parser->line)));
}

int32_t failParse(KZJSONParser* parser) {
    setLineError(parser, "Parse error on line %d");
    return parseFailed;
}

void skipWhitespace(KZJSONParser* parser) {
    const char* c = parser->cursor;
    for (; isWhitespace(*c); c++) {
        if (*c == '\n') parser->line++;
    }
    parser->cursor = c;
}

Token nextToken(KZJSONParser* parser, void** objectOut);

// Four bytes (fewer when the text ends) read as strtol reads hexadecimal; count receives how many
// bytes there were.
long readHexQuad(const char* text, size_t* count) {
    char digits[5] = {};
    size_t length = 0;
    while (length < 4 && text[length] != 0) {
        digits[length] = text[length];
        length++;
    }
    *count = length;
    return std::strtol(digits, nullptr, 16);
}

// The bytes of a \u escape at text (just after the 'u'); a high surrogate directly followed by
// the escape of a low one stands for the character of the pair. Returns the position after it.
const char* scanUnicodeEscape(const char* text, KZString* string) {
    size_t count = 0;
    long codePoint = readHexQuad(text, &count);
    const char* next = text + count;
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && next[0] == '\\' && next[1] == 'u') {
        size_t lowCount = 0;
        const long low = readHexQuad(next + 2, &lowCount);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            next += 2 + lowCount;
        }
    }
    char bytes[8];
    // The encoder refuses lone surrogates and values out of range; code point 0 adds nothing, as
    // the text of a C string would not hold it.
    const int32_t length = codePoint > 0 && codePoint <= 0x10FFFF
                               ? KZUTF8EncodeCharacter(static_cast<int32_t>(codePoint), bytes, sizeof bytes)
                               : 0;
    if (string != nullptr && length > 0) KZStringAppendBytes(string, bytes, length);
    return next;
}

// The escape whose character is at text (after the backslash); returns the position after it.
const char* scanEscape(KZJSONParser* parser, const char* text, KZString* string) {
    char replacement = 0;
    switch (*text) {
    case 0:
        return text;
    case '"':
    case '/':
    case '\\':
        replacement = *text;
        break;
    case 'b':
        replacement = '\b';
        break;
    case 'f':
        replacement = '\f';
        break;
    case 'n':
        replacement = '\n';
        break;
    case 'r':
        replacement = '\r';
        break;
    case 't':
        replacement = '\t';
        break;
    case 'u':
        return scanUnicodeEscape(text + 1, string);
    default: {
        int32_t codePoint = 0;
        const int32_t length = KZUTF8DecodeCharacter(text, &codePoint);
        if (codePoint == '\n') parser->line++;
        parser->error = static_cast<KZString*>(KZAutorelease(KZStringInitWithFormat(
            KZAlloc(KZStringClass(), 0), "Invalid control character on line %ld: %c (%d)",
            static_cast<long>(parser->line), static_cast<unsigned char>(*text), codePoint)));
        return text + length;
    }
    }
    if (string != nullptr) KZStringAppendBytes(string, &replacement, 1);
    return text + 1;
}

// From the opening quote at the cursor to the closing one, or to the end of the text. Bytes go
// over unchanged in runs; multi-byte characters never hold a quote, backslash or line feed byte.
void scanString(KZJSONParser* parser, void** objectOut) {
    KZString* string =
        objectOut != nullptr ? KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0) : nullptr;
    const char* c = parser->cursor + 1;
    const char* run = c;
    for (;;) {
        const char byte = *c;
        if (byte == 0 || byte == '"' || byte == '\\') {
            if (string != nullptr && c > run) KZStringAppendBytes(string, run, c - run);
            if (byte == 0) break;
            if (byte == '"') {
                c++;
                break;
            }
            c = scanEscape(parser, c + 1, string);
            run = c;
            continue;
        }
        if (byte == '\n') parser->line++;
        c++;
    }
    parser->cursor = c;
    if (objectOut != nullptr) *objectOut = string;
}

void appendVectorElement(KZGenericArray* values, uint32_t type, int64_t integer, double real,
                         bool isInteger) {
    switch (type) {
    case KZEncodingTypeInt32: {
        const int32_t value = static_cast<int32_t>(integer);
        KZGenericArrayAppendElements(values, &value, 1);
        break;
    }
    case KZEncodingTypeInt64:
        KZGenericArrayAppendElements(values, &integer, 1);
        break;
    case KZEncodingTypeFloat: {
        const float value = isInteger ? static_cast<float>(integer) : static_cast<float>(real);
        KZGenericArrayAppendElements(values, &value, 1);
        break;
    }
    default: {
        const double value = isInteger ? static_cast<double>(integer) : real;
        KZGenericArrayAppendElements(values, &value, 1);
        break;
    }
    }
}

// The first real element turns the integers collected so far into reals, in place: both types of
// a scanner have the same size.
uint32_t switchToReal(KZGenericArray* values, uint32_t type) {
    for (int64_t index = 0; index < values->length; index++) {
        void* element = KZGenericArrayGetPointerToElementAtIndex(values, index);
        if (type == KZEncodingTypeInt32) {
            int32_t integer = 0;
            std::memcpy(&integer, element, sizeof integer);
            const float real = static_cast<float>(integer);
            std::memcpy(element, &real, sizeof real);
        } else {
            int64_t integer = 0;
            std::memcpy(&integer, element, sizeof integer);
            const double real = static_cast<double>(integer);
            std::memcpy(element, &real, sizeof real);
        }
    }
    return type == KZEncodingTypeInt32 ? KZEncodingTypeFloat : KZEncodingTypeDouble;
}

// After the '#' at the cursor: "[", numbers separated by commas, "]". The number is built only
// when the vector is complete and objectOut is given.
void scanVector(KZJSONParser* parser, void** objectOut) {
    parser->cursor++;
    if (*parser->cursor != '[') return;
    parser->cursor++;
    const bool narrow = (parser->options & KZJSONVectorsAs32Bit) != 0;
    uint32_t type = narrow ? KZEncodingTypeInt32 : KZEncodingTypeInt64;
    KZGenericArray values;
    KZGenericArrayInit(&values, narrow ? 4 : 8);
    KZGenericArrayReserve(&values, 32);
    bool complete = false;
    for (;;) {
        // A '#' cannot begin a number; stopping before it keeps "#[#[#[..." from recursing.
        skipWhitespace(parser);
        if (*parser->cursor == '#') break;
        const Token element = nextToken(parser, nullptr);
        if (element.length == 0 || (element.start[0] != '-' && !isDigit(element.start[0]))) break;
        int64_t integer = 0;
        double real = 0;
        const bool isInteger = KZScanNumber(element.start, &integer, &real, nullptr);
        if (!isInteger && (type == KZEncodingTypeInt32 || type == KZEncodingTypeInt64))
            type = switchToReal(&values, type);
        appendVectorElement(&values, type, integer, real, isInteger);
        if (values.length > maximumVectorCount) break;
        // Nor can a '#' be a separator: reading it as one would scan a vector inside this one.
        skipWhitespace(parser);
        if (*parser->cursor == '#') break;
        const Token separator = nextToken(parser, nullptr);
        if (isToken(separator, ',')) continue;
        complete = isToken(separator, ']');
        break;
    }
    if (complete && objectOut != nullptr)
        *objectOut = KZNumberInit(KZAlloc(KZNumberClass(), 0), values.data,
                                  KZEncode(type, static_cast<uint32_t>(values.length)));
    KZGenericArrayFinalize(&values);
}

// The next token from the cursor: empty at the end of the text. objectOut, when given, receives
// the new object of a string or a complete vector (+1), else stays as it is.
Token nextToken(KZJSONParser* parser, void** objectOut) {
    skipWhitespace(parser);
    const char* start = parser->cursor;
    if (*start == 0) return Token{start, 0};
    if (*start == '"') {
        scanString(parser, objectOut);
    } else if (*start == '#' && (parser->options & KZJSONNumberVectors) != 0) {
        scanVector(parser, objectOut);
    } else if (isDelimiter(*start)) {
        parser->cursor++;
    } else {
        const char* c = start;
        while (*c != 0 && !isWhitespace(*c) && !isDelimiter(*c))
            c++;
        parser->cursor = c;
    }
    return Token{start, static_cast<size_t>(parser->cursor - start)};
}

int32_t parseValue(KZJSONParser* parser, void** valueOut);

int32_t parseList(KZJSONParser* parser, void** valueOut) {
    void* list = KZInit(KZAlloc(KZMutableListClass(), 0));
    for (;;) {
        void* element = nullptr;
        const int32_t result = parseValue(parser, &element);
        if (result == closedList) break;
        if (result != 0) {
            KZRelease(list);
            return failParse(parser);
        }
        KZListAppendObject(list, element);
        KZRelease(element);
        const Token next = nextToken(parser, nullptr);
        if (isToken(next, ']')) break;
        if (!isToken(next, ',')) {
            KZRelease(list);
            return failParse(parser);
        }
    }
    *valueOut = list;
    return 0;
}

int32_t parseDictionary(KZJSONParser* parser, void** valueOut) {
    void* dictionary = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    for (;;) {
        void* key = nullptr;
        const int32_t result = parseValue(parser, &key);
        if (result == closedDictionary) break;
        void* value = nullptr;
        const bool member = result == 0 && KZIsKindOfClass(key, KZStringClass()) &&
                            isToken(nextToken(parser, nullptr), ':') && parseValue(parser, &value) == 0;
        if (!member) {
            KZRelease(key);
            KZRelease(dictionary);
            return failParse(parser);
        }
        KZDictionarySetObject(dictionary, key, value);
        KZRelease(key);
        KZRelease(value);
        const Token next = nextToken(parser, nullptr);
        if (isToken(next, '}')) break;
        if (!isToken(next, ',')) {
            KZRelease(dictionary);
            return failParse(parser);
        }
    }
    *valueOut = dictionary;
    return 0;
}

bool beginsWith(Token token, const char* word, size_t length) {
    return token.length >= length && std::memcmp(token.start, word, length) == 0;
}

// One value (+1 in valueOut, which may stay NULL for null); 0, closedList, closedDictionary or
// parseFailed.
int32_t parseValue(KZJSONParser* parser, void** valueOut) {
    *valueOut = nullptr;
    void* object = nullptr;
    const Token token = nextToken(parser, &object);
    if (token.length == 0) {
        setLineError(parser, "Scan error on line %d");
        return parseFailed;
    }
    if (object != nullptr) {
        *valueOut = object;
        return 0;
    }
    const char first = token.start[0];
    if (first == '[' || first == '{') {
        if (parser->depth >= maximumDepth) return failParse(parser);
        parser->depth++;
        const int32_t result = first == '[' ? parseList(parser, valueOut) : parseDictionary(parser, valueOut);
        parser->depth--;
        return result;
    }
    if (first == ']') return closedList;
    if (first == '}') return closedDictionary;
    if (first == '-' || isDigit(first)) {
        int64_t integer = 0;
        double real = 0;
        *valueOut = KZScanNumber(token.start, &integer, &real, nullptr) ? KZNewNumberWithInt64(integer)
                                                                        : KZNewNumberWithDouble(real);
        return 0;
    }
    if (beginsWith(token, "true", 4)) {
        *valueOut = KZTrue();
        return 0;
    }
    if (beginsWith(token, "false", 5)) {
        *valueOut = KZFalse();
        return 0;
    }
    if (beginsWith(token, "null", 4)) return 0;
    return failParse(parser);
}

struct KZJSONWriter {
    void* stream;
    uint32_t options;
    int32_t depth;
    int32_t separator; // non-zero once a value was written at the current level
};

bool isPretty(const KZJSONWriter* writer) {
    return (writer->options & KZJSONPrettyPrint) != 0;
}

void put(KZJSONWriter* writer, const char* bytes, size_t length) {
    if (length > 0) KZWrite(writer->stream, bytes, 1, length);
}

void putText(KZJSONWriter* writer, const char* text) {
    put(writer, text, std::strlen(text));
}

void putIndent(KZJSONWriter* writer) {
    static const char spaces[] = "                                                                ";
    size_t remaining = static_cast<size_t>(writer->depth) * 4;
    while (remaining > 0) {
        const size_t chunk = remaining < sizeof spaces - 1 ? remaining : sizeof spaces - 1;
        put(writer, spaces, chunk);
        remaining -= chunk;
    }
}

void putSeparator(KZJSONWriter* writer) {
    if (writer->separator == 0) return;
    if (isPretty(writer)) {
        putText(writer, ",\n");
        putIndent(writer);
    } else {
        putText(writer, ",");
    }
}

// The text in double quotes. Besides the seven named escapes, every other byte below 0x20 is
// written as \u00XX, so that the text reads back as it was.
void putQuoted(KZJSONWriter* writer, const char* text, size_t length) {
    putText(writer, "\"");
    size_t run = 0;
    for (size_t index = 0; index < length; index++) {
        const unsigned char byte = static_cast<unsigned char>(text[index]);
        const char* named = nullptr;
        switch (byte) {
        case '\\':
            named = "\\\\";
            break;
        case '"':
            named = "\\\"";
            break;
        case '\r':
            named = "\\r";
            break;
        case '\f':
            named = "\\f";
            break;
        case '\n':
            named = "\\n";
            break;
        case '\t':
            named = "\\t";
            break;
        case '\b':
            named = "\\b";
            break;
        default:
            if (byte >= 0x20) continue;
            break;
        }
        put(writer, text + run, index - run);
        run = index + 1;
        if (named != nullptr) {
            putText(writer, named);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            putText(writer, escape);
        }
    }
    put(writer, text + run, length - run);
    putText(writer, "\"");
}

void putString(KZJSONWriter* writer, KZString* string) {
    putQuoted(writer, KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

bool isRealType(uint32_t type) {
    return type == KZEncodingTypeFloat || type == KZEncodingTypeDouble;
}

// The value of a real's text as the reader will see it.
double readBack(const char* text) {
    int64_t integer = 0;
    double real = 0;
    return KZScanNumber(text, &integer, &real, nullptr) ? static_cast<double>(integer) : real;
}

bool readsBackAs(const char* text, double value, bool isFloat) {
    const double back = readBack(text);
    return isFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value;
}

// Whether the formatter's "%f" text of the value (which its trimmed form shares) reads back as
// the same value; it does not for values too small or too finely divided for six decimals.
bool fixedTextReadsBack(double value, bool isFloat) {
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return readsBackAs(text, value, isFloat);
}

// The shortest "%.*g" text that reads back as the value; nine significant digits always do for
// a float, seventeen for a double. The shortest form matters beyond length: a float's text reads
// back as a double, whose own shortest text is then the same, so a document written, read and
// written again does not change.
void putRoundTripReal(KZJSONWriter* writer, double value, bool isFloat) {
    char text[64];
    const int maximum = isFloat ? 9 : 17;
    for (int precision = 1; precision <= maximum; precision++) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (readsBackAs(text, value, isFloat)) break;
    }
    putText(writer, text);
}

struct VectorWalk {
    KZJSONWriter* writer;
    bool isFloat;
    bool finite;
};

void checkFinite(const void* value, size_t, void* context) {
    double real = 0;
    std::memcpy(&real, value, sizeof real);
    if (!std::isfinite(real)) static_cast<VectorWalk*>(context)->finite = false;
}

void putVectorReal(const void* value, size_t index, void* context) {
    const VectorWalk* walk = static_cast<const VectorWalk*>(context);
    double real = 0;
    std::memcpy(&real, value, sizeof real);
    if (index > 0) putText(walk->writer, ", ");
    if (fixedTextReadsBack(real, walk->isFloat))
        KZSPrintf(walk->writer->stream, "%f", real);
    else
        putRoundTripReal(walk->writer, real, walk->isFloat);
}

void putNumber(KZJSONWriter* writer, KZNumber* number) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    const uint32_t type = (encoding >> 24) & 0x7F;
    const uint32_t typeSize = KZEncodingGetTypeSize(encoding);
    const uint64_t count = typeSize == 0 ? 0 : KZEncodingGetSize(encoding) / typeSize;
    const bool isFloat = type == KZEncodingTypeFloat;
    if (count == 1) {
        if (!isRealType(type)) {
            KZSPrintf(writer->stream, "%@", number);
            return;
        }
        const double value = KZNumberGetDouble(number);
        if (!std::isfinite(value))
            putText(writer, "null");
        else if (fixedTextReadsBack(value, isFloat))
            KZSPrintf(writer->stream, "%@", number);
        else
            putRoundTripReal(writer, value, isFloat);
        return;
    }
    if (count == 0) {
        putText(writer, "null");
        return;
    }
    if ((writer->options & KZJSONNumberVectors) == 0) {
        KZWarning("KZJSON: Only scalar number encodings are supported. Writing vector as string.");
        KZSPrintf(writer->stream, "\"%@\"", number);
        return;
    }
    if (!isRealType(type)) {
        KZSPrintf(writer->stream, "#[%@]", KZNumberFormatValues(number, ", "));
        return;
    }
    VectorWalk walk{writer, isFloat, true};
    KZNumberVisitValues(number, KZEncodingTypeDouble, checkFinite, &walk);
    if (!walk.finite) {
        putText(writer, "null");
        return;
    }
    putText(writer, "#[");
    KZNumberVisitValues(number, KZEncodingTypeDouble, putVectorReal, &walk);
    putText(writer, "]");
}

int32_t writeValue(void* value, void* context);

int32_t writeMember(void* key, void* value, void* context) {
    KZJSONWriter* writer = static_cast<KZJSONWriter*>(context);
    putSeparator(writer);
    // A key of another class is written as the text of its description.
    putString(writer,
              KZIsKindOfClass(key, KZStringClass()) ? static_cast<KZString*>(key) : KZGetDescription(key));
    putText(writer, isPretty(writer) ? " : " : ":");
    writer->separator = 0;
    writeValue(value, writer);
    writer->separator = 1;
    return 0;
}

int32_t writeSortedMember(void* pair, void* context) {
    return writeMember(KZPairGetFirstObject(static_cast<KZPair*>(pair)),
                       KZPairGetSecondObject(static_cast<KZPair*>(pair)), context);
}

// Ascending key order by KZCompare. Texts with ill-formed UTF-8 can compare equal there while
// their bytes differ; their bytes then decide, so that the written order never depends on the
// order of the walk.
int32_t compareMembers(const void* a, const void* b) {
    void* keyA = KZPairGetFirstObject(static_cast<KZPair*>(const_cast<void*>(a)));
    void* keyB = KZPairGetFirstObject(static_cast<KZPair*>(const_cast<void*>(b)));
    int32_t order = KZCompare(keyA, keyB);
    if (order == 0 && KZIsKindOfClass(keyA, KZStringClass()) && KZIsKindOfClass(keyB, KZStringClass()))
        order = std::strcmp(KZStringGetCStringPtr(static_cast<KZString*>(keyA)),
                            KZStringGetCStringPtr(static_cast<KZString*>(keyB)));
    return order != 0 ? order : KZCompare(a, b);
}

// Opens a non-empty container, or writes an empty one whole; true when members are to follow.
bool openContainer(KZJSONWriter* writer, int64_t count, const char* open, const char* close) {
    putText(writer, open);
    if (count == 0) {
        if (isPretty(writer)) {
            putText(writer, "\n");
            putIndent(writer);
        }
        putText(writer, close);
        return false;
    }
    if (isPretty(writer)) {
        putText(writer, "\n");
        writer->depth++;
        putIndent(writer);
    }
    writer->separator = 0;
    return true;
}

void closeContainer(KZJSONWriter* writer, const char* close) {
    if (isPretty(writer)) {
        putText(writer, "\n");
        writer->depth--;
        putIndent(writer);
    }
    putText(writer, close);
}

int32_t writeValue(void* value, void* context) {
    KZJSONWriter* writer = static_cast<KZJSONWriter*>(context);
    putSeparator(writer);
    KZInterface* interface = nullptr;
    if (value == nullptr) {
        putText(writer, "null");
    } else if (KZIsKindOfClass(value, KZStringClass())) {
        putString(writer, static_cast<KZString*>(value));
    } else if (KZIsKindOfClass(value, KZNumberClass())) {
        putNumber(writer, static_cast<KZNumber*>(value));
    } else if (KZQueryInterface(value, KZSelector_KeyedCollection(), &interface)) {
        KZKeyedCollectionInterface* keyed = reinterpret_cast<KZKeyedCollectionInterface*>(interface);
        if (openContainer(writer, keyed->getCount(value), "{", "}")) {
            if ((writer->options & KZJSONSortedKeys) != 0)
                KZForeachObject(KZKeyedCollectionGetSortedKeys(value, compareMembers), writeSortedMember,
                                writer);
            else
                keyed->foreachKeyAndObject(value, writeMember, writer);
            closeContainer(writer, "}");
        }
    } else if (KZQueryInterface(value, KZSelector_Collection(), &interface)) {
        KZCollectionInterface* collection = reinterpret_cast<KZCollectionInterface*>(interface);
        if (openContainer(writer, collection->getCount(value), "[", "]")) {
            collection->foreachObject(value, writeValue, writer);
            closeContainer(writer, "]");
        }
    } else {
        // JSON has no form for it; null keeps the text readable.
        putText(writer, "null");
    }
    writer->separator = 1;
    return 0;
}

} // namespace

void* KZJSONParse(KZString* text, uint32_t options, KZString** outError) {
    const char* bytes = text != nullptr ? KZStringGetCStringPtr(text) : "";
    KZJSONParser parser{bytes, nullptr, 1, options, 0};
    void* value = nullptr;
    if (parseValue(&parser, &value) == 0) return KZAutorelease(value);
    if (parser.error != nullptr) {
        if (outError != nullptr)
            *outError = parser.error;
        else
            KZWarning("KZJSON: %@", parser.error);
    }
    return nullptr;
}

int32_t KZJSONWrite(void* stream, void* object, uint32_t options) {
    KZJSONWriter writer{stream, options, 0, 0};
    writeValue(object, &writer);
    if ((options & KZJSONPrettyPrint) != 0) putText(&writer, "\n");
    return 0;
}
