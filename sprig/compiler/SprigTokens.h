// The Sprig token vocabulary: the token codes the scanner hands the parser, the 8-byte value a
// token carries, the keyword table that turns a name into its token, and the token names that
// messages print. A single-character token is its character code; the end of input is 0.
#pragma once

#include <cstdint>
#include <string_view>

class PuxString;

namespace Sprig {

// Token codes. The grammar declares its terminals with these same numbers.
constexpr int32_t TK_EOL = 10;
constexpr int32_t TK_IDENTIFIER = 258;
constexpr int32_t TK_INTEGER = 259;
constexpr int32_t TK_FLOAT = 260;
constexpr int32_t TK_STRING_LITERAL = 261;
constexpr int32_t TK_DIVEQ = 262;
constexpr int32_t TK_EQEQ = 263;
constexpr int32_t TK_3WAYSCMP = 264;
constexpr int32_t TK_LEQ = 265;
constexpr int32_t TK_NEWSLOT = 266;
constexpr int32_t TK_SHIFTL = 267;
constexpr int32_t TK_USHIFTL = 268;
constexpr int32_t TK_GEQ = 269;
constexpr int32_t TK_USHIFTR = 270;
constexpr int32_t TK_SHIFTR = 271;
constexpr int32_t TK_NEQ = 272;
constexpr int32_t TK_VARPARAMS = 273;
constexpr int32_t TK_LAND = 274;
constexpr int32_t TK_LOR = 275;
constexpr int32_t TK_DOUBLE_COLON = 276;
constexpr int32_t TK_ANDEQ = 277;
constexpr int32_t TK_OREQ = 278;
constexpr int32_t TK_MULEQ = 279;
constexpr int32_t TK_MODEQ = 280;
constexpr int32_t TK_MINUSEQ = 281;
constexpr int32_t TK_MINUSMINUS = 282;
constexpr int32_t TK_PLUSEQ = 283;
constexpr int32_t TK_PLUSPLUS = 284;
constexpr int32_t TK_CASE = 285;
constexpr int32_t TK_DEFAULT = 286;
constexpr int32_t TK_TRUE = 287;
constexpr int32_t TK_FALSE = 288;
constexpr int32_t TK_NULL = 289;
constexpr int32_t TK_IF = 290;
constexpr int32_t TK_ELSE = 291;
constexpr int32_t TK_FUNCTION = 292;
constexpr int32_t TK_LOCAL = 293;
constexpr int32_t TK_RETURN = 294;
constexpr int32_t TK_IN = 295;
constexpr int32_t TK_FOREACH = 296;
constexpr int32_t TK_FOR = 297;
constexpr int32_t TK_INDEX = 298;
constexpr int32_t TK_DO = 299;
constexpr int32_t TK_WHILE = 300;
constexpr int32_t TK_UNTIL = 301;
constexpr int32_t TK_CONST = 302;
constexpr int32_t TK_DOTDOTDOT = 303;
constexpr int32_t TK_DELETE = 304;
constexpr int32_t TK_BREAK = 305;
constexpr int32_t TK_CONTINUE = 306;
constexpr int32_t TK_INCLUDE = 307;
constexpr int32_t TK_IMPORT = 308;
constexpr int32_t TK_ADDFOLDER = 309;
constexpr int32_t TK_PRAGMA = 310;
constexpr int32_t TK_SAFEDOT = 311;
constexpr int32_t TK_SAFEINDEX = 312;
constexpr int32_t TK_GLOBAL = 313;
constexpr int32_t TK_RETURN_FUNCTION = 314;
constexpr int32_t TK_QUICK_FUNCTION = 315;
constexpr int32_t TK_BREAKPOINT = 316;
constexpr int32_t TK_SWITCH = 317;
constexpr int32_t TK_MATCH = 318;
// Precedence names of the grammar; the scanner never produces them.
constexpr int32_t TK_UNARY = 319;
constexpr int32_t TK_NOT = 320;
constexpr int32_t TK_BNOT = 321;
constexpr int32_t TK_UMINUS = 322;

// What a token carries into the parser's value slot: a new autoreleased string for
// TK_IDENTIFIER and TK_STRING_LITERAL, the value of TK_INTEGER and TK_FLOAT.
union TokenValue {
    PuxString* string;
    int32_t integer;
    float real;
};

// The token of a reserved word (case-sensitive), else TK_IDENTIFIER. "not" gives '!'.
int32_t keywordToken(std::string_view word);

// For a code below 256, the character as a one-character text in a static buffer that the next
// call overwrites; otherwise the token's name ("TK_IDENTIFIER"), or null for a code that has no
// name entry (among them the tokens only the scanner's own spellings produce, such as TK_TRUE).
const char* tokenName(int32_t code);

} // namespace Sprig
