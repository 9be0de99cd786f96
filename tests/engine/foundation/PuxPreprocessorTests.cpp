// The source preprocessor: a table of sources with their exact output or their error (line
// preservation, conditions, comments and strings, macro arguments, the numbered errors and every
// bound), then the macro table, the output buffer and runaway input that must end in an error.
// The macro table lasts for the process, so every case defines macros under names of its own.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The text every output-buffer overflow case expects, with no number or position, unlike the
// numbered errors.
const char* const TooSmall = "Output buffer is too small";

// Builds a numbered error as reported for the default path; internalError(510, 2) gives "Internal
// Preprocessor error: 510 (test.sprig:2)".
std::string internalError(int number, int line) {
    return "Internal Preprocessor error: " + std::to_string(number) + " (test.sprig:" + std::to_string(line) +
           ")";
}

// Each test has its own recording app, whose errors and fatals the tests inspect after a run.
class PreprocessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        // Each reported error is answered as handled; the tests then expect a null result and read
        // the recorded message.
        app.errorAnswer = PuxStatusHandled;
    }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // The output as a string, or nothing when the run failed; the buffer goes back to the ring.
    std::optional<std::string> run(const std::string& source, const char* path = "test.sprig") {
        // No buffer and a size of 0 let the preprocessor supply its own buffer, which is why the
        // result is handed to PuxTempBufferFree.
        char* result = PuxPreprocess(source.c_str(), nullptr, 0, path);
        if (result == nullptr) return std::nullopt;
        // The text is copied out first, since the returned pointer is not used once it is freed.
        std::string text(result);
        PuxTempBufferFree(result);
        return text;
    }

    RecordingApp app;
};

// One table row: error is empty exactly when output is set, and it is compared with the first
// recorded error.
struct Case {
    const char* name;
    std::string source;
    // The exact output; none when the run fails with the error below.
    std::optional<std::string> output;
    std::string error;
};

// GoogleTest shows a case by its name rather than by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::string repeated(char c, size_t count) {
    return std::string(count, c);
}

// A call of the one-parameter macro with count arguments.
std::string callWithArguments(const char* macro, int count) {
    // For example callWithArguments("MA_MANY", 3) gives "MA_MANY(1,2,3)"; with 25 the body $a$y
    // picks the first and the 25th argument and yields "125".
    std::string call = std::string(macro) + "(";
    for (int i = 1; i <= count; i++)
        call += (i > 1 ? "," : "") + std::to_string(i);
    return call + ")";
}

// Three macros that each name the one before 900 times: short texts, but a billion expansions.
std::string fanOut() {
    std::string source = "#define FO_E\n#macro FO_Z($a)\n";
    const char* const inner[] = {"FO_E", "FO_1", "FO_2"};
    for (int level = 1; level <= 3; level++) {
        source += "#define FO_" + std::to_string(level) + " ";
        for (int i = 0; i < 900; i++)
            source += std::string("FO_Z(") + inner[level - 1] + ")";
        source += "\n";
    }
    return source + "FO_3\n";
}

// Every use of an argument is parenthesised, so the output shows exactly which text each argument
// kept, including a blank before a comma.
const char* const MaxMacro = "#macro MAX($a,$b) (($a)>($b)?($a):($b))\n";
// $_ stands for all arguments joined by commas, with the blank after a comma dropped, placed
// inside a string of the body.
const char* const SayMacro = "#macro SAY($_) print(\"$_\")\n";

// Directive lines come out as empty lines, so output lines stay aligned with source lines; the
// macro names under each heading share a prefix so that no two cases clash in the process-wide
// table.
std::vector<Case> cases() {
    // In the bounds rows 999 is the longest identifier or number and 9,999 the longest body that
    // pass, each one more failing with its number, while an over-long argument, joined text or
    // expansion is reported as TooSmall.
    return {
        // Line structure.
        {"PlainLinesStayLines", "one\ntwo\n\nthree four\n", "one\ntwo\n\nthree four\n", ""},
        {"NoFinalLineFeed", "one\ntwo", "one\ntwo", ""},
        {"DirectiveLinesBecomeEmptyLines",
         "#define LP_ONE 1\n#ifdef LP_ONE\n#else\n#endif\n#macro LP_TWO 2\n", "\n\n\n\n\n", ""},
        {"DirectiveOnTheLastLineEndsTheRun", "x\n#define LP_LAST 2", "x\n", ""},
        {"LeadingBlanksBecomeOneSpace", "\t\t  indented  inside\n\r \tcr\n", " indented  inside\n cr\n", ""},
        {"AnOpenBlockAtTheEndIsSkipped", "#if 0\nhidden\n", "\n\n", ""},
        {"AMultiLineCallKeepsTheLinesAfterIt", std::string(MaxMacro) + "x MAX(1,\n  2) y\nnext\n",
         "\nx ((1)>(2)?(1):(2)) y\n\nnext\n", ""},
        {"AParameterListLeftOpenTakesTheNextLineAsBody", "#macro LP_OPEN($a\nbody $a\nLP_OPEN(1)\n",
         "\nbody 1\n", ""},

        // Conditions.
        {"IfdefOfAnEmptyBodyIsFalse", "#define CD_EMPTY\n#ifdef CD_EMPTY\nkept\n#endif\n", "\n\n\n\n", ""},
        {"IfdefOfZeroIsFalse", "#define CD_ZERO 0\n#ifdef CD_ZERO\nkept\n#endif\n", "\n\n\n\n", ""},
        {"IfdefOfOneIsTrue", "#define CD_ONE 1\n#ifdef CD_ONE\nkept\n#endif\n", "\n\nkept\n\n", ""},
        {"IfdefOfAQuotedBodyIsTrue", "#define CD_QUOTED \"0\"\n#ifdef CD_QUOTED\nkept\n#endif\n",
         "\n\nkept\n\n", ""},
        {"IfdefOfAnUndefinedNameIsFalse", "#ifdef CD_NEVER_DEFINED\nkept\n#else\nelse\n#endif\n",
         "\n\n\nelse\n\n", ""},
        {"IfndefOfAnUndefinedNameIsTrue", "#ifndef CD_NEVER_DEFINED\nkept\n#endif\n", "\nkept\n\n", ""},
        {"ConditionsRunLeftToRight",
         "#define CD_A 1\n#define CD_B 1\n#define CD_C 1\n#if CD_A && !CD_B || CD_C\nkept\n#endif\n"
         "#if 1 || 1 && 0\nhidden\n#endif\n",
         "\n\n\n\nkept\n\n\n\n\n", ""},
        {"ATermWithoutOperatorReplacesTheResult", "#if 1 0\nhidden\n#endif\n#if 0 1\nkept\n#endif\n",
         "\n\n\n\nkept\n\n", ""},
        {"SeveralNegationsCountAsOne", "#if !!1\nhidden\n#endif\n#if ! 0\nkept\n#endif\n", "\n\n\n\nkept\n\n",
         ""},
        {"NumbersAreTrueWhenNotZero", "#if 000\nhidden\n#endif\n#if 010\nkept\n#endif\n", "\n\n\n\nkept\n\n",
         ""},
        {"AnEmptyConditionIsFalse", "#if\nhidden\n#endif\n", "\n\n\n", ""},
        {"ACommentEndsACondition", "#if 1 // on\nkept\n#endif\n", "\nkept\n\n", ""},
        {"NestedBlocksInsideASkippedBlockKeepTheirNesting",
         "#if 0\n#ifdef CD_ONE\na\n#else\nb\n#endif\nc\n#else\nd\n#endif\n", "\n\n\n\n\n\n\n\nd\n\n", ""},
        {"NestedBlocksInsideAKeptBlock", "#if 1\n#if 0\na\n#else\nb\n#endif\nc\n#endif\n",
         "\n\n\n\nb\n\nc\n\n", ""},
        {"AConditionWithAParenthesisIsAnError", "ok\n#if (1)\n#endif\n", std::nullopt, internalError(170, 2)},
        {"ElseOutsideABlock", "#if 1\n#endif\n#else\n", std::nullopt, internalError(496, 3)},
        {"EndifOutsideABlock", "x\n#endif\n", std::nullopt, internalError(510, 2)},

        // Other directives.
        {"AnUnknownDirectiveBecomesABareHash", "#pragma x\n", "#\n", ""},
        {"ABlankAfterTheHashDefinesNothing", "# define OD_SPACED 1\nOD_SPACED\n", "#\nOD_SPACED\n", ""},
        {"AnUnknownDirectiveInASkippedBlockIsSkipped", "#if 0\n#pragma x\n#endif\n", "\n\n\n", ""},
        {"DefineWithoutName", "#define   \n", std::nullopt, internalError(468, 1)},
        {"MacroWithoutName", "\n#macro\n", std::nullopt, internalError(468, 2)},

        // Comments and strings.
        {"ACommentEndsTheBody", "#define CS_PATH a//b\nCS_PATH\n", "\na\n", ""},
        {"NamesInStringsAndCommentsStay", "#define CS_Q 7\n\"CS_Q\" 'CS_Q' // CS_Q\n", "\n\"CS_Q\" '7' \n",
         ""},
        {"AnEscapedQuoteDoesNotEndAString", "#define CS_E 8\n\"a\\\"CS_E\" CS_E\n", "\n\"a\\\"CS_E\" 8\n",
         ""},
        {"ACommentEndingInABackslashSwallowsTheNextLine", "a // c \\\nb\nc\n", "a \nc\n", ""},
        {"ASkippedLineEndingInABackslashJoinsTheNext", "#if 0\nx \\\n#endif\ny\n#endif\nz\n", "\n\n\n\nz\n",
         ""},

        // Macros and arguments.
        {"PositionalArguments", std::string(MaxMacro) + "MAX(1, 2) MAX(1 ,2)\n",
         "\n((1)>(2)?(1):(2)) ((1 )>(2)?(1 ):(2))\n", ""},
        {"VariadicArgumentsAreJoined", std::string(SayMacro) + "SAY(a,b) SAY(a, b) SAY(\"x\")\n",
         "\nprint(\"a,b\") print(\"a,b\") print(\"x\")\n", ""},
        {"ArgumentsAreExpandedFirst", std::string(MaxMacro) + "#define MA_N 3\nMAX(MA_N,4)\n",
         "\n\n((3)>(4)?(3):(4))\n", ""},
        {"ArgumentsNestParenthesesAndStrings",
         "#macro MA_ID($a) [$a]\nMA_ID(f(1, 2)) MA_ID(\"a,)b\") MA_ID(g(\"(\"))\n",
         "\n[f(1, 2)] [\"a,)b\"] [g(\"(\")]\n", ""},
        {"AQuotedArgumentInsideABodyString", "#macro MA_STR($a) \"<$a>\" $a\nMA_STR(\"q\") MA_STR(r)\n",
         "\n\"<q>\" \"q\" \"<r>\" r\n", ""},
        {"ADoubledDollarKeepsOneDollar", "#macro MA_DOLLAR($a) $$a\nMA_DOLLAR(x)\n", "\n$x\n", ""},
        {"ExpansionsAreRescanned", "#define MA_R1 MA_R2 + MA_R2\n#define MA_R2 done\nMA_R1\n",
         "\n\ndone + done\n", ""},
        {"TwentyFiveArguments", "#macro MA_MANY($a) $a$y\n" + callWithArguments("MA_MANY", 25) + "\n",
         "\n125\n", ""},
        {"TwentySixArguments", "#macro MA_MANY($a) $a$y\n" + callWithArguments("MA_MANY", 26) + "\n",
         std::nullopt, internalError(337, 2)},
        {"AMissingArgument", "#macro MA_Z($a) $a$z\nMA_Z(1)\n", std::nullopt, internalError(318, 2)},
        {"JoinedTextOutsideAVariadicMacro", "#macro MA_J($a) $_\nMA_J(1)\n", std::nullopt,
         internalError(318, 2)},
        {"ADollarBeforeSomethingElse", "#macro MA_BAD($a) $1\nMA_BAD(1)\n", std::nullopt,
         internalError(327, 2)},
        {"AParameterMacroWithoutArguments", "#macro MA_P($a) $a\nx MA_P y\n", std::nullopt,
         internalError(341, 2)},
        {"TheTextEndsInsideAnArgument", "#macro MA_END($a) $a\nMA_END(abc", std::nullopt,
         internalError(203, 2)},
        {"TheTextEndsBeforeTheArgumentsClose", "#macro MA_END($a) $a\nMA_END(", std::nullopt,
         internalError(337, 2)},

        // Runaway expansion.
        {"AMacroExpandingToItself", "#define RX_SELF RX_SELF\nRX_SELF\n", std::nullopt,
         internalError(345, 2)},
        {"MacrosExpandingToEachOther", "#define RX_PING RX_PONG\n#define RX_PONG x RX_PING\n\nRX_PING\n",
         std::nullopt, internalError(345, 4)},
        {"AMacroCallingItself", "#macro RX_CALL($a) RX_CALL(($a))\nRX_CALL(1)\n", std::nullopt,
         internalError(345, 2)},
        {"ExpansionsThatFanOut", fanOut(), std::nullopt, internalError(346, 6)},
        {"AMacroDoublingItself", "#define RX_TWICE RX_TWICE RX_TWICE\nRX_TWICE\n", std::nullopt,
         internalError(345, 2)},

        // Bounds: 999 characters pass, 1,000 or 10,000 do not; a 20,000-character line fails cleanly.
        {"AnIdentifierOf999Characters", "a" + repeated('b', 998) + "\n", "a" + repeated('b', 998) + "\n", ""},
        {"AnIdentifierOf1000Characters", "x\n" + repeated('b', 1000) + "\n", std::nullopt,
         internalError(154, 2)},
        {"ALineOfA20000CharacterIdentifier", repeated('n', 20000), std::nullopt, internalError(154, 1)},
        {"ANumberOf999Digits", "#if " + repeated('1', 999) + "\nkept\n#endif\n", "\nkept\n\n", ""},
        {"ANumberOf1000Digits", "#if " + repeated('1', 1000) + "\n#endif\n", std::nullopt,
         internalError(167, 1)},
        {"ABodyOf9999Characters", "#define BD_BODY " + repeated('.', 9999) + "\n", "\n", ""},
        {"ABodyOf10000Characters", "#define BD_BODY " + repeated('.', 10000) + "\n", std::nullopt,
         internalError(181, 1)},
        {"ALineOfA20000CharacterBody", "#define BD_LONG " + repeated('.', 20000), std::nullopt,
         internalError(181, 1)},
        {"AnArgumentOf9999Characters", "#macro BD_ARG($a) $a\nBD_ARG(" + repeated('.', 9999) + ")\n",
         "\n" + repeated('.', 9999) + "\n", ""},
        {"ALineOfA20000CharacterArgument", "#macro BD_ARG($a) $a\nBD_ARG(" + repeated('.', 20000) + ")\n",
         std::nullopt, TooSmall},
        {"ALineOfA20000CharacterJoinedText",
         std::string(SayMacro) + "SAY(" + repeated('.', 6000) + "," + repeated('.', 6000) + "," +
             repeated('.', 8000) + ")\n",
         std::nullopt, TooSmall},
        {"AnExpansionOfMoreThan9999Characters",
         "#define BD_E0 " + repeated('.', 3000) + "\n#define BD_E1 BD_E0 BD_E0 BD_E0 BD_E0\nBD_E1\n",
         std::nullopt, TooSmall},
    };
}

// Every row runs with a fresh fixture, so errors recorded for one case never reach another.
class PreprocessorCaseTest : public PreprocessorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PreprocessorCaseTest, GivesItsOutputOrItsError) {
    const Case& c = GetParam();
    // Runs under the default path test.sprig, so numbered errors match the strings internalError
    // builds.
    std::optional<std::string> result = run(c.source);
    if (c.output.has_value()) {
        // Errors may be empty here, so the message checks before taking front().
        ASSERT_TRUE(result.has_value()) << (app.errors.empty() ? "" : app.errors.front());
        EXPECT_EQ(*result, c.output);
        // The message is built only when the check fails, that is when errors has an element, so
        // front() is never taken on an empty list.
        EXPECT_TRUE(app.errors.empty()) << app.errors.front();
    } else {
        EXPECT_FALSE(result.has_value());
        // Asserted before front() is read, so an empty list ends the test instead.
        ASSERT_FALSE(app.errors.empty());
        EXPECT_EQ(app.errors.front(), c.error);
    }
    // No case, passing or failing, may raise a fatal; every failure must stay a handled error.
    EXPECT_TRUE(app.fatals.empty());
}

INSTANTIATE_TEST_SUITE_P(Preprocessor, PreprocessorCaseTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must all differ; the case names keep both rules.
                             return std::string(info.param.name);
                         });

TEST_F(PreprocessorTest, LongOutputs) {
    // 20,000 plain characters on one line: the buffer grows within the line.
    std::string line = repeated('.', 20000) + "\n";
    // A line far longer than any single bound still passes when it is plain text.
    EXPECT_EQ(run(line), line);
    // Many lines: the buffer grows at line ends and every line arrives.
    std::string lines;
    for (int i = 0; i < 3000; i++)
        lines += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(run(lines), lines);
    // An argument of 9,999 characters and an expansion of 9,999 characters still fit.
    std::string argument = repeated('.', 9999);
    EXPECT_EQ(run("#macro LO_ARG($a) $a\nLO_ARG(" + argument + ")\n"), "\n" + argument + "\n");
    // 4,999 + 1 + 4,999 = 9,999 characters, the longest expansion that fits; in the table, four
    // copies of 3,000 with three blanks make 12,003 and fail.
    std::string body = repeated('.', 4999);
    EXPECT_EQ(run("#define LO_HALF " + body + "\n#define LO_WHOLE LO_HALF.LO_HALF\nLO_WHOLE\n"),
              "\n\n" + body + "." + body + "\n");
    // Errors accumulate in the fixture across all four runs, so this covers every one of them.
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(PreprocessorTest, AGivenScratchBufferGrowsAndMayMove) {
    // A 16-byte buffer from the ring, far smaller than the 200 lines, so the preprocessor must
    // grow it; the result may then sit elsewhere, which is why the result and not buffer is freed.
    char* buffer = PuxTempBuffer(16);
    ASSERT_NE(buffer, nullptr);
    std::string source;
    for (int i = 0; i < 200; i++)
        source += "word" + std::to_string(i) + " \"text\"\n";
    char* result = PuxPreprocess(source.c_str(), buffer, 16, "test.sprig");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), source);
    PuxTempBufferFree(result);
}

TEST_F(PreprocessorTest, ABufferThatCannotGrowReportsInsteadOfOverrunning) {
    // Not a buffer of the ring, so it cannot grow: the sanitizer guards its exact end.
    auto buffer = std::make_unique<char[]>(64);
    std::string line = repeated('.', 20000) + "\n";
    // Over 20,000 characters against 64 bytes: the run returns null and reports TooSmall exactly
    // once.
    EXPECT_EQ(PuxPreprocess(line.c_str(), buffer.get(), 64, "test.sprig"), nullptr);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors.front(), TooSmall);
    // A text that fits is written into it as it is.
    EXPECT_EQ(PuxPreprocess("short\n", buffer.get(), 64, "test.sprig"), buffer.get());
    EXPECT_STREQ(buffer.get(), "short\n");
}

TEST_F(PreprocessorTest, NullSourceAndPath) {
    // A null source yields null quietly, with no error recorded.
    EXPECT_EQ(PuxPreprocess(nullptr, nullptr, 0, "test.sprig"), nullptr);
    EXPECT_TRUE(app.errors.empty());
    // With a null path the error names "file" in place of the path.
    EXPECT_FALSE(run("#endif\n", nullptr).has_value());
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors.front(), "Internal Preprocessor error: 510 (file:1)");
}

TEST_F(PreprocessorTest, MacroRecords) {
    // The four definitions leave four empty lines and no output of their own.
    ASSERT_EQ(run("#define MR_PLAIN  one two  // note\n#define MR_EMPTY\n#macro MR_LIST( $a, $b ) $a\n"
                  "#macro MR_ALL($_) $_\n"),
              "\n\n\n\n");
    // MR_PLAIN's body drops the blanks after the name and the comment but keeps the two blanks
    // before //; blanks inside MR_LIST's parameter list still make it positional, and a $_
    // parameter makes MR_ALL variadic.
    struct Expected {
        const char* name;
        const char* body;
        int32_t kind;
    } expected[] = {
        {"MR_PLAIN", "one two  ", PuxMacroPlain},
        {"MR_EMPTY", "", PuxMacroPlain},
        {"MR_LIST", "$a", PuxMacroPositional},
        {"MR_ALL", "$_", PuxMacroVariadic},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        PuxMacro* macro = PuxFindMacro(e.name);
        ASSERT_NE(macro, nullptr);
        EXPECT_TRUE(PuxIsMacroDefined(e.name));
        EXPECT_STREQ(macro->className(), "PuxMacro");
        EXPECT_STREQ(macro->name->cString(), e.name);
        EXPECT_STREQ(macro->body->cString(), e.body);
        EXPECT_EQ(macro->parameterKind, e.kind);
        // The table holds the only counted reference to each macro.
        EXPECT_EQ(macro->retainCount(), 1u);
    }
    // An empty body is the shared empty string itself.
    EXPECT_EQ(PuxFindMacro("MR_EMPTY")->body, PuxEmptyString());
    EXPECT_EQ(PuxFindMacro(nullptr), nullptr);
    EXPECT_FALSE(PuxIsMacroDefined("MR_NEVER_DEFINED"));
}

TEST_F(PreprocessorTest, DefineReplacesButDefineMacroDoesNot) {
    ASSERT_TRUE(run("#define MR_REDEFINED first\n").has_value());
    // Retaining the found macro raises its count to 2, so the drop to 1 after redefinition shows
    // the table released its own reference.
    PuxMacro* first = PuxRetain(PuxFindMacro("MR_REDEFINED"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->retainCount(), 2u);
    EXPECT_EQ(run("#define MR_REDEFINED second\nMR_REDEFINED\n"), "\nsecond\n");
    // The table gave up its reference to the replaced macro.
    EXPECT_EQ(first->retainCount(), 1u);
    // Balances the retain above.
    PuxRelease(first);

    // PuxDefineMacro leaves an existing name alone, so the output is still "second".
    PuxDefineMacro(PuxNew<PuxString>("MR_REDEFINED"), PuxNew<PuxString>("third"));
    EXPECT_EQ(run("MR_REDEFINED\n"), "second\n");

    PuxDefineMacro(PuxNew<PuxString>("MR_ENGINE"), PuxNew<PuxString>("1"));
    // A null body is stored as the empty string, which #ifdef treats as false; a null name defines
    // nothing.
    PuxDefineMacro(PuxNew<PuxString>("MR_NO_BODY"), nullptr);
    PuxDefineMacro(nullptr, PuxNew<PuxString>("ignored"));
    EXPECT_EQ(PuxFindMacro("MR_ENGINE")->parameterKind, PuxMacroPlain);
    EXPECT_EQ(PuxFindMacro("MR_NO_BODY")->body, PuxEmptyString());
    // 1 is true and the empty body false, so of the six lines only MR_ENGINE's line keeps text.
    EXPECT_EQ(run("#ifdef MR_ENGINE\nMR_ENGINE\n#endif\n#ifdef MR_NO_BODY\nhidden\n#endif\n"),
              "\n1\n\n\n\n\n");
}

TEST_F(PreprocessorTest, DefinitionsLastFromOneSourceToTheNext) {
    // The macro table is shared by every run, whatever path each run names.
    ASSERT_EQ(run("#define MR_SHARED shared\n", "defines.sprig"), "\n");
    EXPECT_EQ(run("MR_SHARED\n", "boot.sprig"), "shared\n");
    // A failed run keeps what it defined before the failure.
    EXPECT_FALSE(run("#define MR_BEFORE_FAILURE 1\n#endif\n#define MR_AFTER_FAILURE 1\n").has_value());
    EXPECT_TRUE(PuxIsMacroDefined("MR_BEFORE_FAILURE"));
    EXPECT_FALSE(PuxIsMacroDefined("MR_AFTER_FAILURE"));
}

TEST_F(PreprocessorTest, ErrorLinesCountEveryReadLine) {
    // Two lines of a call's arguments and a joined comment line all count.
    EXPECT_FALSE(run("#macro EL_ID($a) $a\nEL_ID(1,\n2,\n3) // c \\\nx\n#endif\n").has_value());
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors.front(), internalError(510, 6));
}

} // namespace
