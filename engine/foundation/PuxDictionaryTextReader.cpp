// The relaxed reader of the dictionary text form: a tokenizer over the NUL-terminated text that
// counts lines as it goes, and a recursive parser of dictionaries, arrays, tuples and scalar
// words. A quoted token is always data: only bare tokens act as structure.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t InitialTokenBufferSize = 65536;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isStructure(char c) {
    return c != 0 && std::strchr("[]{}()=,:", c) != nullptr;
}

bool endsWord(char c) {
    return c == 0 || isBlank(c) || isStructure(c) || c == '"' || c == '\'';
}

bool isSingle(const char* token, char c) {
    return token[0] == c && token[1] == 0;
}

// The leading decimal number of the text (a '-', digits, a point, digits) as a double; 0 when
// there is none. Unlike strtod it takes no exponent, hexadecimal, infinity or NaN spelling.
double leadingDecimal(const char* text) {
    const char* end = text;
    if (*end == '-') end++;
    while (*end >= '0' && *end <= '9')
        end++;
    if (*end == '.') end++;
    while (*end >= '0' && *end <= '9')
        end++;
    return std::strtod(std::string(text, size_t(end - text)).c_str(), nullptr);
}

// The hexadecimal digits after "0x", read as 64 bits (saturating) and kept in 32.
int32_t hexadecimalValue(const char* digits) {
    uint64_t value = 0;
    for (;; digits++) {
        const char c = *digits;
        uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = uint64_t(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = uint64_t(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = uint64_t(c - 'A' + 10);
        } else {
            break;
        }
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4 | digit);
    }
    return int32_t(uint32_t(value));
}

// A bare word as a number, or as a string when it does not spell one; null for a malformed
// number (a leading digit and then something that does not belong to a number).
PuxObject* classifyWord(const char* text) {
    if (std::strcmp(text, "true") == 0) return PuxNumberWithInt(1);
    if (std::strcmp(text, "false") == 0) return PuxNumberWithInt(0);
    if (std::strcmp(text, "null") == 0) return PuxNew<PuxNullObject>();
    if (text[0] == '0' && text[1] == 'x') return PuxNumberWithInt(hexadecimalValue(text + 2));

    int32_t numeric = 0;
    int32_t dots = 0;
    int32_t percents = 0;
    int32_t others = 0;
    bool firstIsDigit = false;
    const char* cursor = text;
    for (bool first = true; *cursor != 0; first = false) {
        // A character of several bytes is never a digit, a sign, a dot or a percent, even when an
        // overlong sequence decodes to one: the number itself is read from the plain bytes.
        const bool multiByte = static_cast<unsigned char>(*cursor) >= 0x80;
        const uint16_t c = PuxUTF8DecodeNext(&cursor);
        const bool digit = !multiByte && c >= '0' && c <= '9';
        if (first) firstIsDigit = digit;
        if (digit || (!multiByte && c == '-' && first)) {
            numeric++;
        } else if (!multiByte && c == '.') {
            dots++;
        } else {
            if (!multiByte && c == '%') percents++;
            others++;
        }
    }
    const int32_t bad = others + (dots >= 2 ? dots : 0) + (percents >= 2 ? percents : 0);
    if (numeric > 0 && percents == 1) return PuxNumberWithFloat(float(leadingDecimal(text) / 100.0));
    if (numeric > 0 && dots == 0 && bad == 0)
        return PuxNumberWithInt(int32_t(uint32_t(uint64_t(std::strtoll(text, nullptr, 10)))));
    if (numeric > 0 && dots == 1 && bad == 0) return PuxNumberWithFloat(float(std::strtod(text, nullptr)));
    if (firstIsDigit && bad > 0) return nullptr;
    return PuxStringIntern(text);
}

// The text a lookup dictionary gives for a value it holds under the text, or null when it holds
// nothing usable there. Floats take the writers' positional form, so that a symbolic float
// reads back as a number.
const char* lookupText(PuxDictionary* lookup, const char* text,
                       char (&numberText)[PuxDictionaryFloatTextSize]) {
    if (lookup == nullptr) return nullptr;
    PuxObject* value = lookup->objectForCStringKey(text);
    if (value == nullptr) return nullptr;
    if (value->isString()) return value->cString();
    if (value->isFloatNumber()) {
        PuxDictionaryFloatText(value->floatValue(), numberText);
        return numberText;
    }
    if (value->isIntegerNumber()) {
        std::snprintf(numberText, sizeof numberText, "%d", int(value->intValue()));
        return numberText;
    }
    return nullptr;
}

} // namespace

PuxJsonParser::PuxJsonParser()
    : line(1), lowercaseKeys(false), lookup(nullptr), cursor(""),
      tokenBuffer(static_cast<char*>(std::malloc(InitialTokenBufferSize))),
      tokenBufferSize(InitialTokenBufferSize), depth(0) {
    if (tokenBuffer == nullptr) PuxContainerOutOfMemory();
}

PuxJsonParser::~PuxJsonParser() {
    std::free(tokenBuffer);
}

PuxObject* PuxJsonParser::error(const char* message) {
    return PuxErrorWithFormat("%s around line %d", message, line);
}

// Tokens

char* PuxJsonParser::reserveToken(char* end) {
    const int64_t used = end - tokenBuffer;
    if (tokenBufferSize - used >= 4) return end;
    const int64_t grown = int64_t(tokenBufferSize) + tokenBufferSize / 2;
    if (grown > INT32_MAX) PuxContainerOutOfMemory();
    auto* larger = static_cast<char*>(std::realloc(tokenBuffer, size_t(grown)));
    if (larger == nullptr) PuxContainerOutOfMemory();
    tokenBuffer = larger;
    tokenBufferSize = int32_t(grown);
    return tokenBuffer + used;
}

const char* PuxJsonParser::readQuoted(char quote) {
    char* out = tokenBuffer;
    for (;;) {
        out = reserveToken(out);
        const char c = *cursor;
        if (c == 0) break;
        if (c == quote) {
            cursor++;
            break;
        }
        if (c == '\n') {
            cursor++;
            line++;
            break;
        }
        if (c == '\r') {
            // CR LF leaves its LF to be counted by the next token's blank skipping.
            cursor++;
            if (*cursor != '\n') line++;
            break;
        }
        uint16_t codePoint = 0;
        if (c == '\\') {
            cursor++;
            // A backslash before a line end or the end of the text escapes nothing: the next
            // round ends the token there.
            if (*cursor == 0 || *cursor == '\n' || *cursor == '\r') continue;
            codePoint = PuxUTF8DecodeNext(&cursor);
            if (codePoint == 'n')
                codePoint = '\n';
            else if (codePoint == 'r')
                codePoint = '\r';
            else if (codePoint == 't')
                codePoint = '\t';
        } else {
            codePoint = PuxUTF8DecodeNext(&cursor);
        }
        PuxUTF8Encode(codePoint, &out);
    }
    *out = 0;
    return tokenBuffer;
}

const char* PuxJsonParser::readWord() {
    char* out = tokenBuffer;
    while (!endsWord(*cursor)) {
        out = reserveToken(out);
        *out++ = *cursor++;
    }
    *out = 0;
    return tokenBuffer;
}

const char* PuxJsonParser::nextToken(bool* quoted) {
    *quoted = false;
    for (;;) {
        while (isBlank(*cursor)) {
            if (*cursor == '\n' || (*cursor == '\r' && cursor[1] != '\n')) line++;
            cursor++;
        }
        const char c = *cursor;
        if (c == 0) return nullptr;
        if (c != '#' && c != ';' && !(c == '/' && cursor[1] == '/')) break;
        // A comment runs to the line end, which the blank skipping then counts.
        while (*cursor != 0 && *cursor != '\n' && *cursor != '\r')
            cursor++;
    }
    const char c = *cursor;
    if (isStructure(c)) {
        cursor++;
        tokenBuffer[0] = c;
        tokenBuffer[1] = 0;
        return tokenBuffer;
    }
    if (c == '"' || c == '\'') {
        cursor++;
        *quoted = true;
        return readQuoted(c);
    }
    return readWord();
}

const char* PuxJsonParser::peekToken(bool* quoted) {
    const char* savedCursor = cursor;
    const int32_t savedLine = line;
    const char* token = nextToken(quoted);
    cursor = savedCursor;
    line = savedLine;
    return token;
}

bool PuxJsonParser::nextIs(char structure) {
    bool quoted = false;
    const char* token = nextToken(&quoted);
    return token != nullptr && !quoted && isSingle(token, structure);
}

bool PuxJsonParser::peekIs(char structure) {
    bool quoted = false;
    const char* token = peekToken(&quoted);
    return token != nullptr && !quoted && isSingle(token, structure);
}

// Values

PuxObject* PuxJsonParser::parseValue() {
    bool quoted = false;
    const char* token = nextToken(&quoted);
    if (token == nullptr) return error("unknown marker");
    if (!quoted) {
        if (isSingle(token, '[')) return parseArray();
        if (isSingle(token, '{')) return parseDictionary();
        if (isSingle(token, '(')) return parseTuple();
        if (isSingle(token, '=')) return error("Unexpected =");
        if (isSingle(token, ':')) return error("Unexpected :");
    }
    char replacementBuffer[PuxDictionaryFloatTextSize];
    const char* replacement = lookupText(lookup, token, replacementBuffer);
    const char* text = replacement != nullptr ? replacement : token;
    if (quoted) return PuxStringIntern(text);
    PuxObject* value = classifyWord(text);
    return value != nullptr ? value : error("malformed number");
}

PuxObject* PuxJsonParser::parseDictionary() {
    if (depth >= PuxDictionaryMaxDepth) return error("nesting too deep");
    depth++;
    PuxDictionary* dictionary = PuxNew<PuxDictionary>();
    PuxObject* result = dictionary;
    for (;;) {
        bool quoted = false;
        const char* token = nextToken(&quoted);
        if (token == nullptr || (!quoted && isSingle(token, '}'))) break;
        if (lowercaseKeys) {
            // Every token is read into the token buffer, so the key can change in place.
            for (char* c = tokenBuffer; *c != 0; c++) {
                if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
            }
        }
        PuxString* key = PuxStringIntern(token);
        const char* separator = nextToken(&quoted);
        if (separator == nullptr || quoted || !(isSingle(separator, '=') || isSingle(separator, ':'))) {
            result = error("Missing = or :");
            break;
        }
        PuxObject* value = parseValue();
        if (PuxIsError(value)) {
            result = value;
            break;
        }
        if (peekIs(',')) nextToken(&quoted);
        if (dictionary->objectForKey(key) != nullptr) PuxLogWarning("Duplicate json key %@", key);
        dictionary->set(key, value);
    }
    depth--;
    return result;
}

PuxObject* PuxJsonParser::parseArray() {
    if (depth >= PuxDictionaryMaxDepth) return error("nesting too deep");
    depth++;
    auto* array = PuxNew<PuxArray<PuxObject*>>();
    PuxObject* result = array;
    for (;;) {
        bool quoted = false;
        const char* next = peekToken(&quoted);
        if (next != nullptr && !quoted && isSingle(next, ']')) {
            nextToken(&quoted);
            break;
        }
        if (next != nullptr && !quoted && isSingle(next, '}')) {
            result = error("Unexpected }");
            break;
        }
        PuxObject* value = parseValue();
        if (PuxIsError(value)) {
            result = value;
            break;
        }
        if (peekIs(',')) nextToken(&quoted);
        array->addObject(value);
    }
    depth--;
    return result;
}

// Tuples

float PuxJsonParser::tupleNumber() {
    bool quoted = false;
    const char* token = nextToken(&quoted);
    return token != nullptr ? float(std::strtod(token, nullptr)) : 0.0f;
}

PuxObject* PuxJsonParser::parsePoint(PuxPoint* point) {
    point->x = tupleNumber();
    if (!nextIs(',')) return error("Expected , parsing point()");
    point->y = tupleNumber();
    if (!nextIs(')')) return error("Expected ) parsing point()");
    return PuxErrorFromStatus(PuxStatusOk);
}

PuxObject* PuxJsonParser::parseTuple() {
    bool quoted = false;
    if (!peekIs('(')) {
        PuxPoint point{0, 0};
        point.x = tupleNumber();
        if (!nextIs(',')) return error("Expected , parsing ()");
        point.y = tupleNumber();
        if (!nextIs(')')) return error("Expected ) parsing ()");
        return PuxPointObjectWithPoint(point);
    }
    nextToken(&quoted);
    PuxQuad quad{};
    PuxPoint* p = quad.points;
    if (PuxIsError(parsePoint(&p[0]))) return error("Expected point parsing rect");
    if (!nextIs(',')) return error("Expected , parsing rect");
    nextToken(&quoted); // where the second pair's "(" stands, whatever it holds
    if (PuxIsError(parsePoint(&p[1]))) return error("Expected point parsing rect");
    if (!peekIs(',')) {
        if (!nextIs(')')) return error("Expected ) parsing rect");
        return PuxRectObjectWithRect(PuxRect{p[0], p[1]});
    }
    nextToken(&quoted);
    if (!nextIs('(')) return error("Expected ( parsing quad");
    if (PuxIsError(parsePoint(&p[2]))) return error("Expected point parsing quad");
    if (!nextIs(',')) return error("Expected , parsing quad");
    nextToken(&quoted); // the fourth pair's "("
    if (PuxIsError(parsePoint(&p[3]))) return error("Expected point parsing quad");
    if (!nextIs(')')) return error("Expected ) parsing quad");
    return PuxQuadObjectWithQuad(quad);
}

// Whole texts

PuxObject* PuxJson(PuxJsonParser* parser, PuxString* string, PuxDictionary* lookup, bool lowercase) {
    PuxClearLastStatus();
    if (string == nullptr) return PuxErrorWithFormat("string is nullptr");
    if (string->length == 0) PuxLogWarning("PuxJson: Empty input string");
    parser->line = 1;
    if (string->text == nullptr) return PuxErrorWithFormat("nullptr utf8 input string around line 1");
    parser->lowercaseKeys = lowercase;
    parser->lookup = lookup;
    parser->depth = 0;
    parser->cursor = string->text;
    if (std::strncmp(parser->cursor, "\xEF\xBB\xBF", 3) == 0) parser->cursor += 3;

    PuxObject* result = nullptr;
    bool quoted = false;
    const char* first = parser->peekToken(&quoted);
    if (first != nullptr && !quoted && isSingle(first, '[')) {
        parser->nextToken(&quoted);
        result = parser->parseArray();
    } else {
        if (first != nullptr && !quoted && isSingle(first, '{')) parser->nextToken(&quoted);
        result = parser->parseDictionary();
    }
    parser->lookup = nullptr;
    return result;
}

PuxObject* PuxParseText(PuxString* string, PuxDictionary* lookup, bool lowercase) {
    if (string == nullptr) return PuxErrorWithFormat("string is nullptr");
    PuxJsonParser parser;
    return PuxJson(&parser, string, lookup, lowercase);
}

PuxObject* PuxString::parse() {
    return PuxParseText(this, nullptr, false);
}
