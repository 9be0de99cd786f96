// The keyword table and the token-name table. Both are constant data, sorted or indexed at
// compile time, so a lookup never allocates and nothing has to be filled before the first use.
#include "sprig/compiler/SprigTokens.h"

#include <algorithm>
#include <array>

namespace Sprig {

namespace {

struct Keyword {
    std::string_view word;
    int32_t token;
};

// Sorted by byte value, for the binary search in keywordToken.
constexpr std::array<Keyword, 34> Keywords = {{
    {"PRAGMA", TK_PRAGMA},
    {"_breakpoint_", TK_BREAKPOINT},
    {"addfolder", TK_ADDFOLDER},
    {"and", TK_LAND},
    {"break", TK_BREAK},
    {"case", TK_CASE},
    {"const", TK_CONST},
    {"continue", TK_CONTINUE},
    {"default", TK_DEFAULT},
    {"delete", TK_DELETE},
    {"do", TK_DO},
    {"else", TK_ELSE},
    {"false", TK_FALSE},
    {"for", TK_FOR},
    {"foreach", TK_FOREACH},
    {"function", TK_FUNCTION},
    {"global", TK_GLOBAL},
    {"if", TK_IF},
    {"import", TK_IMPORT},
    {"in", TK_IN},
    {"include", TK_INCLUDE},
    {"local", TK_LOCAL},
    {"match", TK_MATCH},
    {"no", TK_FALSE},
    {"not", '!'},
    {"null", TK_NULL},
    {"or", TK_LOR},
    {"return", TK_RETURN},
    {"script", TK_FUNCTION},
    {"switch", TK_SWITCH},
    {"true", TK_TRUE},
    {"until", TK_UNTIL},
    {"while", TK_WHILE},
    {"yes", TK_TRUE},
}};

constexpr bool keywordBefore(const Keyword& a, const Keyword& b) {
    return a.word < b.word;
}
static_assert(std::is_sorted(Keywords.begin(), Keywords.end(), keywordBefore));

constexpr int32_t FirstNamedToken = TK_IDENTIFIER;
constexpr int32_t LastNamedToken = TK_MATCH;

struct NamedToken {
    int32_t code;
    const char* name;
};

// The tokens that messages name. Those that only the scanner's own spellings produce (such as
// TK_TRUE for "yes" and "true") and the grammar's precedence names have no entry.
constexpr NamedToken NamedTokens[] = {
    {TK_IDENTIFIER, "TK_IDENTIFIER"},
    {TK_INTEGER, "TK_INTEGER"},
    {TK_FLOAT, "TK_FLOAT"},
    {TK_STRING_LITERAL, "TK_STRING_LITERAL"},
    {TK_DIVEQ, "TK_DIVEQ"},
    {TK_EQEQ, "TK_EQEQ"},
    {TK_3WAYSCMP, "TK_3WAYSCMP"},
    {TK_LEQ, "TK_LEQ"},
    {TK_NEWSLOT, "TK_NEWSLOT"},
    {TK_SHIFTL, "TK_SHIFTL"},
    {TK_USHIFTL, "TK_USHIFTL"},
    {TK_GEQ, "TK_GEQ"},
    {TK_USHIFTR, "TK_USHIFTR"},
    {TK_SHIFTR, "TK_SHIFTR"},
    {TK_NEQ, "TK_NEQ"},
    {TK_VARPARAMS, "TK_VARPARAMS"},
    {TK_LAND, "TK_LAND"},
    {TK_LOR, "TK_LOR"},
    {TK_DOUBLE_COLON, "TK_DOUBLE_COLON"},
    {TK_MULEQ, "TK_MULEQ"},
    {TK_MODEQ, "TK_MODEQ"},
    {TK_MINUSEQ, "TK_MINUSEQ"},
    {TK_MINUSMINUS, "TK_MINUSMINUS"},
    {TK_PLUSEQ, "TK_PLUSEQ"},
    {TK_PLUSPLUS, "TK_PLUSPLUS"},
    {TK_CASE, "TK_CASE"},
    {TK_DEFAULT, "TK_DEFAULT"},
    {TK_NULL, "TK_NULL"},
    {TK_IF, "TK_IF"},
    {TK_ELSE, "TK_ELSE"},
    {TK_FUNCTION, "TK_FUNCTION"},
    {TK_LOCAL, "TK_LOCAL"},
    {TK_RETURN, "TK_RETURN"},
    {TK_IN, "TK_IN"},
    {TK_FOREACH, "TK_FOREACH"},
    {TK_FOR, "TK_FOR"},
    {TK_INDEX, "TK_INDEX"},
    {TK_DO, "TK_DO"},
    {TK_WHILE, "TK_WHILE"},
    {TK_UNTIL, "TK_UNTIL"},
    {TK_CONST, "TK_CONST"},
    {TK_DELETE, "TK_DELETE"},
    {TK_BREAK, "TK_BREAK"},
    {TK_INCLUDE, "TK_INCLUDE"},
    {TK_IMPORT, "TK_IMPORT"},
    {TK_PRAGMA, "TK_PRAGMA"},
    {TK_GLOBAL, "TK_GLOBAL"},
    {TK_BREAKPOINT, "TK_BREAKPOINT"},
    {TK_SWITCH, "TK_SWITCH"},
    {TK_MATCH, "TK_MATCH"},
};

// The names indexed by code - FirstNamedToken, null where a code has none.
constexpr auto TokenNames = [] {
    std::array<const char*, LastNamedToken - FirstNamedToken + 1> names{};
    for (const NamedToken& token : NamedTokens)
        names[size_t(token.code - FirstNamedToken)] = token.name;
    return names;
}();

} // namespace

int32_t keywordToken(std::string_view word) {
    const Keyword* found =
        std::lower_bound(Keywords.begin(), Keywords.end(), word,
                         [](const Keyword& entry, std::string_view key) { return entry.word < key; });
    if (found != Keywords.end() && found->word == word) return found->token;
    return TK_IDENTIFIER;
}

const char* tokenName(int32_t code) {
    if (code < 256) {
        static char character[2];
        character[0] = static_cast<char>(code);
        character[1] = '\0';
        return character;
    }
    if (code < FirstNamedToken || code > LastNamedToken) return nullptr;
    return TokenNames[code - FirstNamedToken];
}

} // namespace Sprig
