// The Sprig scanner: the members of Sprig::Compiler that turn the current text into tokens.
// Line feeds are tokens (the grammar ends statements with them); blanks and comments are
// skipped. Names and numbers are read straight from the text; only string and character
// literals go through the compiler's reusable token buffer, so a token allocates nothing but
// its own string value. Numbers are converted without the C locale's help.
#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace Sprig {

namespace {

constexpr bool isDigit(int32_t character) {
    return character >= '0' && character <= '9';
}

constexpr bool isLetter(int32_t character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

constexpr bool isNameCharacter(int32_t character) {
    return isLetter(character) || isDigit(character) || character == '_';
}

constexpr int32_t hexDigitValue(int32_t character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// The float of a literal of digits with one or more dots; the conversion stops at the second
// dot. It is read as a double and then narrowed, as the language has always stored it.
float floatLiteralValue(const char* begin, const char* end) {
    double number = 0.0;
    std::from_chars_result result = std::from_chars(begin, end, number, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Only hundreds of digits get here: too large when a digit before the dot is not 0,
        // otherwise too small.
        bool large = false;
        for (const char* digit = begin; digit != end && *digit != '.'; digit++) {
            if (*digit != '0') large = true;
        }
        number = large ? HUGE_VAL : 0.0;
    }
    return static_cast<float>(number);
}

} // namespace

int32_t Compiler::nextToken(TokenValue* value) {
    // Scanning belongs to a running compile: only there can a scanner error end anything.
    if (!compiling) return 0;
    TokenValue unused;
    if (value == nullptr) value = &unused;
    for (;;) {
        // The token's line is that of its first character, so a token after blank lines or
        // comments names its own line.
        currentTokenLine = lineCounter;
        const int32_t character = currentChar;
        switch (character) {
        case 0:
            if (finalLineFeedGiven) return 0;
            finalLineFeedGiven = true;
            return TK_EOL;
        case '\t':
        case '\r':
        case ' ':
            readChar();
            break;
        case '\n': {
            // A run of line feeds ends one line; a blank or CR between them makes each count.
            lineCounter++;
            const bool endsLine = previousChar != '\n';
            readChar();
            if (endsLine) return TK_EOL;
            break;
        }
        case '/':
            readChar();
            if (currentChar == '*') {
                skipBlockComment();
                break;
            }
            if (currentChar == '/') {
                skipLineComment();
                break;
            }
            return acceptChar('=') ? TK_DIVEQ : '/';
        case '!':
            readChar();
            return acceptChar('=') ? TK_NEQ : '!';
        case '%':
            readChar();
            return acceptChar('=') ? TK_MODEQ : '%';
        case '&':
            readChar();
            if (acceptChar('=')) return TK_ANDEQ;
            return acceptChar('&') ? TK_LAND : '&';
        case '*':
            readChar();
            return acceptChar('=') ? TK_MULEQ : '*';
        case '+':
            readChar();
            if (acceptChar('=')) return TK_PLUSEQ;
            return acceptChar('+') ? TK_PLUSPLUS : '+';
        case '-':
            readChar();
            if (acceptChar('=')) return TK_MINUSEQ;
            return acceptChar('-') ? TK_MINUSMINUS : '-';
        case '.':
            readChar();
            return acceptChar('.') ? TK_DOTDOTDOT : '.';
        case ':':
            readChar();
            return acceptChar(':') ? TK_DOUBLE_COLON : ':';
        case '<':
            readChar();
            if (acceptChar('-')) return TK_NEWSLOT;
            if (acceptChar('<')) return TK_SHIFTL;
            if (acceptChar('=')) return acceptChar('>') ? TK_3WAYSCMP : TK_LEQ;
            return '<';
        case '=':
            readChar();
            return acceptChar('=') ? TK_EQEQ : '=';
        case '>':
            readChar();
            if (acceptChar('=')) return TK_GEQ;
            if (acceptChar('>')) return acceptChar('>') ? TK_USHIFTR : TK_SHIFTR;
            return '>';
        case '?':
            readChar();
            if (acceptChar('[')) return TK_SAFEINDEX;
            return acceptChar('.') ? TK_SAFEDOT : '?';
        case '|':
            readChar();
            if (acceptChar('=')) return TK_OREQ;
            return acceptChar('|') ? TK_LOR : '|';
        case '@':
            readChar();
            if (acceptChar('{')) return TK_QUICK_FUNCTION;
            // The parenthesis stays: it opens the parameter list of the function.
            if (currentChar == '(') return TK_FUNCTION;
            if (currentChar == '"') {
                readString('"', true);
                value->string = tokenTextString();
                return TK_STRING_LITERAL;
            }
            return TK_RETURN_FUNCTION;
        case '"':
            readString('"', false);
            value->string = tokenTextString();
            return TK_STRING_LITERAL;
        case '\'':
            readString('\'', false);
            if (tokenText.empty()) scanError("empty constant");
            if (tokenText.size() > 1) scanError("constant too long");
            value->integer = static_cast<int8_t>(tokenText[0]);
            return TK_INTEGER;
        case '(':
        case ')':
        case ',':
        case ';':
        case '[':
        case ']':
        case '^':
        case '{':
        case '}':
        case '~':
            readChar();
            return character;
        default:
            if (isDigit(character)) return scanNumber(value);
            if (isLetter(character) || character == '_') return scanName(value);
            if (character < 32 || character == 127) scanError("unexpected character(control)");
            // Outside strings and comments the language is ASCII.
            if (character >= 128) scanError("unexpected character(non-ASCII)");
            readChar();
            return character;
        }
    }
}

int32_t Compiler::scanName(TokenValue* value) {
    const int32_t start = currentOffset();
    do {
        readChar();
    } while (isNameCharacter(currentChar));
    const std::string_view name(text + start, size_t(currentOffset() - start));
    const int32_t token = keywordToken(name);
    if (token == TK_INCLUDE) return scanInclude();
    if (token != TK_IDENTIFIER) return token;
    if (name.size() > 2 && name[0] == '_' && name[1] == '_') {
        const int32_t builtIn = scanBuiltIn(name, value);
        if (builtIn != 0) return builtIn;
    }
    value->string = required(newCompileString(name.data(), int32_t(name.size())));
    return TK_IDENTIFIER;
}

int32_t Compiler::scanBuiltIn(std::string_view name, TokenValue* value) {
    if (name == "__LINE__") {
        value->string = required(PuxStringWithFormat("%d", currentTokenLine));
    } else if (name == "__FILE__") {
        value->string = required(PuxStringWithFormat("%@", currentFileName));
    } else if (name == "__FUNC__") {
        value->string = required(
            PuxStringWithFormat("%@:%d", compileStages->currentFunctionName(*this), currentTokenLine));
    } else if (name == "__LOC__") {
        value->string = required(PuxStringWithFormat("%@:%d", currentFileName, currentTokenLine));
    } else if (name == "__COMPILETIME__") {
        value->string = required(PuxStringWithFormat("%lld", static_cast<long long>(std::time(nullptr))));
    } else {
        return 0;
    }
    return TK_STRING_LITERAL;
}

// include("file") ends the current text's parse where it stands; the file itself is not read
// (the preprocessor has already put included text in place).
int32_t Compiler::scanInclude() {
    if (currentChar != '(' || peekChar() != '"') scanError("syntax error");
    readChar();
    readString('"', false);
    if (currentChar != ')') scanError("syntax error");
    return 0;
}

int32_t Compiler::scanNumber(TokenValue* value) {
    const int32_t start = currentOffset();
    const int32_t first = currentChar;
    readChar();
    if (first == '0' && (currentChar == 'x' || currentChar == 'X')) {
        readChar();
        uint32_t number = 0;
        int32_t digits = 0;
        for (int32_t digit = hexDigitValue(currentChar); digit >= 0; digit = hexDigitValue(currentChar)) {
            if (++digits > 8) scanError("too many digits for an Hex number");
            number = number * 16 + uint32_t(digit);
            readChar();
        }
        value->integer = int32_t(number);
        return TK_INTEGER;
    }
    if (first == '0' && currentChar >= '0' && currentChar <= '7') {
        uint32_t number = 0;
        while (currentChar >= '0' && currentChar <= '7') {
            number = number * 8 + uint32_t(currentChar - '0');
            readChar();
        }
        if (currentChar == '8' || currentChar == '9') scanError("invalid octal number");
        value->integer = int32_t(number);
        return TK_INTEGER;
    }
    // Decimal: digits and dots, but a dot followed by another dot begins a range ("1..5").
    bool hasDot = false;
    while (isDigit(currentChar) || (currentChar == '.' && peekChar() != '.')) {
        if (currentChar == '.') hasDot = true;
        readChar();
    }
    const char* begin = text + start;
    const char* end = text + currentOffset();
    if (hasDot) {
        value->real = floatLiteralValue(begin, end);
        return TK_FLOAT;
    }
    // Wraps modulo 2^32 like the 32-bit integer it becomes.
    uint32_t number = 0;
    for (const char* digit = begin; digit != end; digit++)
        number = number * 10 + uint32_t(*digit - '0');
    value->integer = int32_t(number);
    return TK_INTEGER;
}

void Compiler::readString(int32_t delimiter, bool verbatim) {
    tokenText.clear();
    readChar();
    if (endOfText) scanError("error parsing the string");
    for (;;) {
        while (currentChar != delimiter) {
            switch (currentChar) {
            case 0:
                scanError("unfinished string");
            case '\n':
                if (!verbatim) scanError("newline in a constant");
                lineCounter++;
                tokenText.push_back('\n');
                readChar();
                break;
            case '\\':
                if (verbatim) {
                    tokenText.push_back('\\');
                    readChar();
                } else {
                    readEscape();
                }
                break;
            default:
                tokenText.push_back(static_cast<char>(currentChar));
                readChar();
                break;
            }
        }
        readChar();
        // In a verbatim string a doubled quote stands for one quote.
        if (!verbatim || currentChar != '"') return;
        tokenText.push_back('"');
        readChar();
    }
}

void Compiler::readEscape() {
    readChar();
    char escaped = 0;
    switch (currentChar) {
    case '"':
        escaped = '"';
        break;
    case '\'':
        escaped = '\'';
        break;
    case '0':
        escaped = '\0';
        break;
    case '\\':
        escaped = '\\';
        break;
    case 'a':
        escaped = '\a';
        break;
    case 'b':
        escaped = '\b';
        break;
    case 'f':
        escaped = '\f';
        break;
    case 'n':
        escaped = '\n';
        break;
    case 'r':
        escaped = '\r';
        break;
    case 't':
        escaped = '\t';
        break;
    case 'v':
        escaped = '\v';
        break;
    case 'x':
        readHexEscape(false);
        return;
    case 'u':
        readHexEscape(true);
        return;
    default:
        scanError("unrecognised escape char");
    }
    tokenText.push_back(escaped);
    readChar();
}

// \x takes 1 or 2 hexadecimal digits and gives that byte, so "\x41b" is "Ab"; \u takes 1 to 4
// and gives the code point in UTF-8 (nothing for 0).
void Compiler::readHexEscape(bool unicode) {
    readChar();
    const int32_t maximumDigits = unicode ? 4 : 2;
    uint32_t code = 0;
    int32_t digits = 0;
    for (int32_t digit = hexDigitValue(currentChar); digit >= 0 && digits < maximumDigits;
         digit = hexDigitValue(currentChar)) {
        code = code * 16 + uint32_t(digit);
        digits++;
        readChar();
    }
    if (digits == 0) scanError("hexadecimal number expected");
    if (!unicode) {
        tokenText.push_back(static_cast<char>(code));
    } else if (code != 0) {
        char encoded[4];
        char* cursor = encoded;
        PuxUTF8Encode(static_cast<uint16_t>(code), &cursor);
        tokenText.insert(tokenText.end(), encoded, cursor);
    }
}

void Compiler::skipBlockComment() {
    readChar();
    for (;;) {
        if (endOfText) scanError("missing \"*/\" in comment");
        if (currentChar == '*' && peekChar() == '/') {
            readChar();
            readChar();
            return;
        }
        if (currentChar == '\n') lineCounter++;
        readChar();
    }
}

// The line feed that ends the comment stays, to end the line with TK_EOL.
void Compiler::skipLineComment() {
    while (!endOfText && currentChar != '\n')
        readChar();
}

PuxString* Compiler::tokenTextString() const {
    if (tokenText.empty()) return PuxEmptyString();
    // The string ends at its first NUL, so a \0 escape cuts it there.
    const void* nul = std::memchr(tokenText.data(), 0, tokenText.size());
    const size_t length =
        nul != nullptr ? size_t(static_cast<const char*>(nul) - tokenText.data()) : tokenText.size();
    if (length == 0) return PuxEmptyString();
    return required(newCompileString(tokenText.data(), int32_t(length)));
}

void Compiler::scanError(const char* message) {
    error(message);
    // error ends a running compile, and the scanner only runs inside one.
    abortCompile();
}

} // namespace Sprig
