// The scanner, driven through a compile whose stages record every token: operators and their
// longest match, keywords, line feeds and the lines tokens carry, comments, numbers, strings
// with every escape, verbatim strings, character literals, include, the built-in names and
// every scanner error with the line it names.
#include "SprigCompilerTestSupport.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

using namespace Sprig;
using SprigTest::RecordingMachine;
using SprigTest::RecordingStages;
using SprigTest::Token;

namespace {

// Each test scans through a full compile whose stages record every token. The thread's autorelease
// pool is set up before each test and drained after it.
class LexerTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // Scans the text as a compile's only text; false when a scanner error ended the compile.
    bool scan(const char* text, const char* name = "test.sprig", int32_t firstLine = 1) {
        // Fresh recorders for each scan, so tokens and errors from an earlier scan in the same
        // test are not counted again.
        machine = RecordingMachine();
        stages = RecordingStages();
        Compiler* compiler = PuxNew<Compiler>(&machine, nullptr, nullptr);
        // The recording stages capture each token the scanner hands the compile, grouped by text.
        compiler->setStages(&stages);
        // compile returns null when an error stopped it, which is how a scanner error shows here.
        return compiler->compile(text, name, firstLine) != nullptr;
    }
    // Tokens of the first text the compile recorded; at throws if the scan recorded none.
    const std::vector<Token>& tokens() const { return stages.texts.at(0).tokens; }
    std::vector<int32_t> codes() const {
        std::vector<int32_t> result;
        for (const Token& token : tokens())
            result.push_back(token.code);
        return result;
    }
    // The one token of a text that scans to that token, the line end and the end.
    Token only(const char* text) {
        EXPECT_TRUE(scan(text)) << text;
        // Every text ends with a line end and the end code 0, so a text of one token makes three.
        EXPECT_EQ(tokens().size(), 3u) << text;
        return tokens().at(0);
    }
    std::string scanError(const char* text) {
        EXPECT_FALSE(scan(text)) << text;
        // Any error count other than one gives a marker naming the count, which matches no
        // expected message and so fails the comparison.
        if (machine.errors.size() != 1) return "(" + std::to_string(machine.errors.size()) + " errors)";
        return machine.errors[0].message;
    }

    RecordingApp app;
    RecordingMachine machine;
    RecordingStages stages;
};

// Appends the line end and the end of input that every text finishes with.
std::vector<int32_t> withEnd(std::vector<int32_t> codes) {
    // Even an empty text gets these two, as the line-feed test shows.
    codes.push_back(TK_EOL);
    codes.push_back(0);
    return codes;
}

TEST_F(LexerTest, OperatorsTakeTheLongestMatch) {
    struct Case {
        const char* text;
        std::vector<int32_t> codes;
    };
    // Matching takes the longest operator with no backtracking: '...' is '..' then '.', '<<=' and
    // '>>>=' give the shift followed by '=', and '+++' is '++' then '+'. A blank splits '< =' into
    // two tokens. '@' folds into one token with a following '{', leaves a following '(' as its own
    // token, and otherwise stands alone.
    const Case cases[] = {
        {"/= / == =", {TK_DIVEQ, '/', TK_EQEQ, '='}},
        {"<=> <= <- << <", {TK_3WAYSCMP, TK_LEQ, TK_NEWSLOT, TK_SHIFTL, '<'}},
        {">= >>> >> >", {TK_GEQ, TK_USHIFTR, TK_SHIFTR, '>'}},
        {"!= ! %= %", {TK_NEQ, '!', TK_MODEQ, '%'}},
        {"&= && & |= || |", {TK_ANDEQ, TK_LAND, '&', TK_OREQ, TK_LOR, '|'}},
        {"*= * += ++ + -= -- -",
         {TK_MULEQ, '*', TK_PLUSEQ, TK_PLUSPLUS, '+', TK_MINUSEQ, TK_MINUSMINUS, '-'}},
        {".. . :: : ?[ ?. ?", {TK_DOTDOTDOT, '.', TK_DOUBLE_COLON, ':', TK_SAFEINDEX, TK_SAFEDOT, '?'}},
        {"( ) , ; [ ] ^ { } ~", {'(', ')', ',', ';', '[', ']', '^', '{', '}', '~'}},
        {"# $ \\ `", {'#', '$', '\\', '`'}},
        {"...", {TK_DOTDOTDOT, '.'}},
        {"<<= >>>= +++", {TK_SHIFTL, '=', TK_USHIFTR, '=', TK_PLUSPLUS, '+'}},
        {"a<-1", {TK_IDENTIFIER, TK_NEWSLOT, TK_INTEGER}},
        {"x<=>y", {TK_IDENTIFIER, TK_3WAYSCMP, TK_IDENTIFIER}},
        {"< =", {'<', '='}},
        {"@{ @(x) @x @",
         {TK_QUICK_FUNCTION, TK_FUNCTION, '(', TK_IDENTIFIER, ')', TK_RETURN_FUNCTION, TK_IDENTIFIER,
          TK_RETURN_FUNCTION}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        ASSERT_TRUE(scan(test.text));
        EXPECT_EQ(codes(), withEnd(test.codes));
    }
}

TEST_F(LexerTest, KeywordsAndNames) {
    struct Case {
        const char* word;
        int32_t code;
    };
    const Case cases[] = {
        {"case", TK_CASE},
        {"default", TK_DEFAULT},
        {"true", TK_TRUE},
        {"yes", TK_TRUE},
        {"false", TK_FALSE},
        {"no", TK_FALSE},
        {"null", TK_NULL},
        {"if", TK_IF},
        {"else", TK_ELSE},
        {"function", TK_FUNCTION},
        {"script", TK_FUNCTION},
        {"local", TK_LOCAL},
        {"return", TK_RETURN},
        {"in", TK_IN},
        {"foreach", TK_FOREACH},
        {"for", TK_FOR},
        {"do", TK_DO},
        {"while", TK_WHILE},
        {"until", TK_UNTIL},
        {"const", TK_CONST},
        {"delete", TK_DELETE},
        {"break", TK_BREAK},
        {"continue", TK_CONTINUE},
        {"import", TK_IMPORT},
        {"addfolder", TK_ADDFOLDER},
        {"PRAGMA", TK_PRAGMA},
        {"global", TK_GLOBAL},
        {"_breakpoint_", TK_BREAKPOINT},
        {"switch", TK_SWITCH},
        {"match", TK_MATCH},
        {"and", TK_LAND},
        {"or", TK_LOR},
        {"not", '!'},
        {"Include", TK_IDENTIFIER},
        {"pragma", TK_IDENTIFIER},
        {"True", TK_IDENTIFIER},
        {"iffy", TK_IDENTIFIER},
        {"_", TK_IDENTIFIER},
        {"a_1", TK_IDENTIFIER},
        {"__LINE", TK_IDENTIFIER},
        {"__other__", TK_IDENTIFIER},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.word);
        Token token = only(test.word);
        EXPECT_EQ(token.code, test.code);
        // Only names are checked for their text; keyword tokens are compared by code alone.
        if (test.code == TK_IDENTIFIER) {
            EXPECT_EQ(token.text, test.word);
        }
    }
    ASSERT_TRUE(scan("not x and y or z"));
    EXPECT_EQ(codes(), withEnd({'!', TK_IDENTIFIER, TK_LAND, TK_IDENTIFIER, TK_LOR, TK_IDENTIFIER}));
    // A name runs over letters, digits and underscores only.
    ASSERT_TRUE(scan("ab9_c.d"));
    // Digits and underscores may follow the first character, and the dot ends the name.
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER, '.', TK_IDENTIFIER}));
    EXPECT_EQ(tokens()[0].text, "ab9_c");
}

TEST_F(LexerTest, LineFeedsEndLinesAndTokensCarryTheirOwnLine) {
    ASSERT_TRUE(scan("a\n\n\nb"));
    // A run of line feeds gives one line end, not one per line.
    EXPECT_EQ(codes(), (std::vector<int32_t>{TK_IDENTIFIER, TK_EOL, TK_IDENTIFIER, TK_EOL, 0}));
    // The name after the blank lines is on line 4, not on the line where the scan began.
    std::vector<int32_t> lines;
    for (const Token& token : tokens())
        lines.push_back(token.line);
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 1, 4, 4, 4}));

    // With CR LF line ends every line, the empty ones included, gives its own line end.
    ASSERT_TRUE(scan("a\r\n\r\n\r\nb\r\n"));
    // The two line ends between the lines and the appended one make seven tokens, with b at index
    // 4.
    EXPECT_EQ(codes(), (std::vector<int32_t>{TK_IDENTIFIER, TK_EOL, TK_EOL, TK_EOL, TK_IDENTIFIER, TK_EOL,
                                             TK_EOL, 0}));
    EXPECT_EQ(tokens()[4].line, 4);

    // A blank between line feeds also separates them.
    ASSERT_TRUE(scan("a\n \nb"));
    EXPECT_EQ(codes(), (std::vector<int32_t>{TK_IDENTIFIER, TK_EOL, TK_EOL, TK_IDENTIFIER, TK_EOL, 0}));

    // An empty text still scans to the line end and the end code.
    ASSERT_TRUE(scan(""));
    EXPECT_EQ(codes(), (std::vector<int32_t>{TK_EOL, 0}));
    ASSERT_TRUE(scan("\n"));
    EXPECT_EQ(codes(), (std::vector<int32_t>{TK_EOL, TK_EOL, 0}));

    // Lines count from the first line the compile is given.
    ASSERT_TRUE(scan("a\nb", "piece.sprig", 40));
    // With a first line of 40, the second line's name is on 41.
    EXPECT_EQ(tokens()[0].line, 40);
    EXPECT_EQ(tokens()[2].line, 41);
}

TEST_F(LexerTest, Comments) {
    // A line comment swallows quotes and bytes above 127 up to the line feed, which still ends the
    // line.
    ASSERT_TRUE(scan("a // note ' \" \xC3\xA9\nb"));
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER, TK_EOL, TK_IDENTIFIER}));
    EXPECT_EQ(tokens()[2].line, 2);

    ASSERT_TRUE(scan("a // to the end"));
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER}));

    // Line feeds inside a block comment count lines but end none.
    ASSERT_TRUE(scan("a /* one\ntwo\n */ b"));
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER, TK_IDENTIFIER}));
    EXPECT_EQ(tokens()[1].line, 3);

    // Block comments do not nest, and "/*/" does not close one.
    ASSERT_TRUE(scan("/* /* */ x */"));
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER, '*', '/'}));
    ASSERT_TRUE(scan("/*/ x */y"));
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER}));
    EXPECT_EQ(tokens()[0].text, "y");
    ASSERT_TRUE(scan("/**/z/***/"));
    EXPECT_EQ(codes(), withEnd({TK_IDENTIFIER}));

    // '#' begins no comment.
    ASSERT_TRUE(scan("# x"));
    EXPECT_EQ(codes(), withEnd({'#', TK_IDENTIFIER}));
}

TEST_F(LexerTest, IntegerLiterals) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Hex, octal and decimal values wrap to 32 bits. 0xFFFFFFFF and 037777777777 are -1,
    // 2147483648 is INT32_MIN, and 4294967297 and 040000000001 both wrap to 1. A leading 0 means
    // octal, 017 being 15, yet 08 and 09 read as 8 and 9. A bare 0x is 0. Character literals are
    // integers, and byte 0xff reads as -1.
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0x", 0},
        {"0xFFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        {"0x00000001", 1},
        {"017", 15},
        {"00", 0},
        {"037777777777", -1},
        {"040000000001", 1},
        {"08", 8},
        {"09", 9},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},
        {"4294967297", 1},
        {"'A'", 65},
        {"'\\n'", 10},
        {"'\\0'", 0},
        {"'\\xff'", -1},
        {"'\\''", '\''},
        {"'\"'", '"'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Token token = only(test.text);
        EXPECT_EQ(token.code, TK_INTEGER);
        EXPECT_EQ(token.integer, test.value);
    }
}

TEST_F(LexerTest, FloatLiteralsAreDoublesNarrowedToFloat) {
    struct Case {
        const char* text;
        float value;
    };
    // The value is read as a double and narrowed to float. 16777217 has no float of its own and
    // becomes 16777216, and '1.2.3' is one token worth 1.2.
    const Case cases[] = {
        {"1.5", 1.5f},
        {"1.", 1.0f},
        {"0.1", static_cast<float>(0.1)},
        {"3.14159265358979", static_cast<float>(3.14159265358979)},
        {"1.2.3", static_cast<float>(1.2)},
        {"16777217.0", 16777216.0f},
        {"0.5", 0.5f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Token token = only(test.text);
        EXPECT_EQ(token.code, TK_FLOAT);
        EXPECT_EQ(token.real, test.value);
    }
    // Far too many digits: infinity above the float range, zero below it.
    std::string huge = "1" + std::string(400, '0') + ".0";
    EXPECT_TRUE(std::isinf(only(huge.c_str()).real));
    std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(only(tiny.c_str()).real, 0.0f);
}

TEST_F(LexerTest, NumbersEndWhereTheirDigitsEnd) {
    // Two dots after an integer are left for the range token.
    ASSERT_TRUE(scan("1..10"));
    EXPECT_EQ(codes(), withEnd({TK_INTEGER, TK_DOTDOTDOT, TK_INTEGER}));
    EXPECT_EQ(tokens()[0].integer, 1);
    EXPECT_EQ(tokens()[2].integer, 10);

    ASSERT_TRUE(scan("1.5..2"));
    EXPECT_EQ(codes(), withEnd({TK_FLOAT, TK_DOTDOTDOT, TK_INTEGER}));

    // No exponent form, no sign, no leading dot.
    ASSERT_TRUE(scan("1e5 -3 .5"));
    // 1e5 is the integer 1 followed by the name e5, and the minus and the dot are their own
    // tokens.
    EXPECT_EQ(codes(), withEnd({TK_INTEGER, TK_IDENTIFIER, '-', TK_INTEGER, '.', TK_INTEGER}));
    EXPECT_EQ(tokens()[1].text, "e5");

    // A number stops at the first character it cannot use: 0x1g is 1 then the name g, and 01.5 is
    // octal 1, a dot and 5.
    ASSERT_TRUE(scan("0x1g 01.5"));
    EXPECT_EQ(codes(), withEnd({TK_INTEGER, TK_IDENTIFIER, TK_INTEGER, '.', TK_INTEGER}));
    EXPECT_EQ(tokens()[0].integer, 1);
}

TEST_F(LexerTest, StringEscapes) {
    struct Case {
        const char* text;
        std::string value;
    };
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("a\x41b")", "aAb"},
        {R"("\x4")", "\x04"},
        {R"("\xff")", "\xff"},
        {R"("\x414")", "A4"},
        {R"("\u12345")", "\xE1\x88\xB4"
                         "5"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\u41")", "A"},
        {R"("a\u0g")", "ag"},
        {R"("\"\'\\")", "\"'\\"},
        {R"("\a\b\f\n\r\t\v")", "\a\b\f\n\r\t\v"},
        {R"("a\0b")", "a"},
        {"\"it's \xC3\xA9\tok\"", "it's \xC3\xA9\tok"},
        {"\"'\"", "'"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Token token = only(test.text);
        EXPECT_EQ(token.code, TK_STRING_LITERAL);
        EXPECT_EQ(token.text, test.value);
    }
}

TEST_F(LexerTest, EmptyStringsAreTheSharedEmptyString) {
    for (const char* text : {R"("")", R"("\0abc")", R"("\u0")", R"(@"")"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(scan(text));
        ASSERT_EQ(stages.stringValues.size(), 1u);
        EXPECT_EQ(stages.stringValues[0], PuxEmptyString());
    }
}

TEST_F(LexerTest, VerbatimStrings) {
    // In a verbatim string, backslashes are kept as written and a doubled quote gives one quote.
    EXPECT_EQ(only(R"(@"C:\dir\n")").text, "C:\\dir\\n");
    EXPECT_EQ(only(R"(@"say ""hi""")").text, "say \"hi\"");
    EXPECT_EQ(only(R"(@"""")").text, "\"");

    // A verbatim string keeps its line feeds and counts them.
    ASSERT_TRUE(scan("@\"one\ntwo\" x"));
    EXPECT_EQ(codes(), withEnd({TK_STRING_LITERAL, TK_IDENTIFIER}));
    EXPECT_EQ(tokens()[0].text, "one\ntwo");
    EXPECT_EQ(tokens()[0].line, 1);
    EXPECT_EQ(tokens()[1].line, 2);
}

TEST_F(LexerTest, IncludeEndsTheTextWhereItStands) {
    // Nothing after the include is scanned, neither b nor the next line, and the compile still
    // succeeds.
    ASSERT_TRUE(scan("a\ninclude(\"other.sprig\") b\nc"));
    EXPECT_EQ(codes(), (std::vector<int32_t>{TK_IDENTIFIER, TK_EOL, 0}));

    // Only the form include("...") with no blanks is accepted. A blank before either parenthesis,
    // a name in place of the quoted text, a missing close or the bare word are syntax errors.
    for (const char* text :
         {"include (\"x\")", "include(x)", "include(\"x\" )", "include(\"x\"", "include"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(scanError(text), "syntax error");
    }
}

TEST_F(LexerTest, BuiltInNamesAreStrings) {
    // Lines start at 10, so the two leading line feeds put __LINE__ on 12 and __LOC__ and __FUNC__
    // on 13. __LOC__ joins the file name and the line with a colon, as __FUNC__ does with the name
    // it gives.
    ASSERT_TRUE(scan("\n\n__LINE__ __FILE__\n__LOC__ __FUNC__", "scripts/main.sprig", 10));
    ASSERT_EQ(codes(), (std::vector<int32_t>{TK_EOL, TK_STRING_LITERAL, TK_STRING_LITERAL, TK_EOL,
                                             TK_STRING_LITERAL, TK_STRING_LITERAL, TK_EOL, 0}));
    EXPECT_EQ(tokens()[1].text, "12");
    EXPECT_EQ(tokens()[2].text, "scripts/main.sprig");
    EXPECT_EQ(tokens()[4].text, "scripts/main.sprig:13");
    EXPECT_EQ(tokens()[5].text, "walk:13");

    // The compile time is in whole seconds from the same clock as std::time, so it must fall
    // between readings taken before and after.
    const long long before = static_cast<long long>(std::time(nullptr));
    Token stamp = only("__COMPILETIME__");
    const long long after = static_cast<long long>(std::time(nullptr));
    EXPECT_EQ(stamp.code, TK_STRING_LITERAL);
    const long long seconds = std::stoll(stamp.text);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);

    // A null file name gives an empty __FILE__ text.
    ASSERT_TRUE(scan("__FILE__", nullptr));
    EXPECT_EQ(tokens()[0].text, "");
}

TEST_F(LexerTest, EveryScannerErrorText) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"a \x01", "unexpected character(control)"},
        {"\x1b", "unexpected character(control)"},
        {"\x7f", "unexpected character(control)"},
        {"\"", "error parsing the string"},
        {"x = @\"", "error parsing the string"},
        {"'", "error parsing the string"},
        {"/* open", "missing \"*/\" in comment"},
        {"/*/", "missing \"*/\" in comment"},
        {"include(x)", "syntax error"},
        {"0x123456789", "too many digits for an Hex number"},
        {"0x000000000", "too many digits for an Hex number"},
        {"019", "invalid octal number"},
        {"0778", "invalid octal number"},
        {"\"abc", "unfinished string"},
        {"@\"abc", "unfinished string"},
        {"'a", "unfinished string"},
        {"\"a\\", "unrecognised escape char"},
        {"\"a\nb\"", "newline in a constant"},
        {"'\n'", "newline in a constant"},
        {R"("\x")", "hexadecimal number expected"},
        {R"("\uZ")", "hexadecimal number expected"},
        {R"("\q")", "unrecognised escape char"},
        {R"("\e")", "unrecognised escape char"},
        {"''", "empty constant"},
        {R"('\u0')", "empty constant"},
        {"'ab'", "constant too long"},
        {R"('\u00e9')", "constant too long"},
        {"'\xC3\xA9'", "constant too long"},
        // Outside strings and comments a byte of 128 or above is refused, not taken for the end.
        {"x = \xC3\xA9", "unexpected character(non-ASCII)"},
        {"\xff", "unexpected character(non-ASCII)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(scanError(test.text), test.message);
    }
}

TEST_F(LexerTest, ErrorsNameTheLineOfTheirToken) {
    struct Case {
        const char* text;
        int32_t line;
    };
    const Case cases[] = {
        {"a\n\n\n\"abc", 4},
        {"a\n/* one\ntwo */\n\x01", 4},
        {"a\n\n/* never closed\n\n", 3},
        {"@\"one\ntwo\nthree", 1},
        {"a\n\n\n'ab'", 4},
        {"a\n\n\n\xe9", 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        ASSERT_FALSE(scan(test.text));
        ASSERT_EQ(machine.errors.size(), 1u);
        EXPECT_EQ(machine.errors[0].line, test.line);
        // The file name is the one scan passes by default.
        EXPECT_EQ(machine.errors[0].fileName, "test.sprig");
    }
}

TEST_F(LexerTest, NoTokensOutsideACompile) {
    // A compiler built with no machine and not compiling gives the end code 0 from nextToken.
    Compiler* compiler = PuxNew<Compiler>(nullptr, nullptr, nullptr);
    TokenValue value{};
    EXPECT_EQ(compiler->nextToken(&value), 0);
}

} // namespace
