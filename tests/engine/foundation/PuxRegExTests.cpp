// PuxRegEx: capture groups, failed matches, bad patterns and their error texts, the extended
// syntax and line handling the expressions are compiled with, and the string members that match.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <regex.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Groups = std::optional<std::vector<std::string>>;

// Each test runs between setting up the thread's autorelease pool and draining all of it, so
// nothing a test leaves in the pool carries into the next test.
class RegExTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // Null, meaning no match or a failed match, becomes nullopt, while any array, even an empty
    // one, becomes a vector of its texts; this keeps a match with no groups (empty vector) apart
    // from no match at all.
    static Groups groupsOf(PuxArray<PuxString*>* array) {
        if (array == nullptr) return std::nullopt;
        std::vector<std::string> texts;
        for (PuxString* text : *array)
            texts.emplace_back(text->cString());
        return texts;
    }

    // Compiles into a fresh object, records a test failure if compiling left an error text, and
    // still runs the match, so a bad pattern also shows up as a wrong group list.
    static Groups matchOnce(const char* pattern, const char* subject) {
        PuxRegEx* expression = PuxNew<PuxRegEx>(pattern);
        EXPECT_EQ(expression->errorText, nullptr) << pattern;
        return groupsOf(expression->matchCString(subject));
    }

    // Backtracks past the library's retry limit, so matching fails with something other than
    // "no match".
    static constexpr const char* RunawayPattern = "(\\w+\\s?)*$";
    // The trailing '!' keeps $ from matching right after the run of 60 letters, so every way of
    // splitting the letters among repeats of the group gets tried.
    static std::string runawaySubject() { return std::string(60, 'a') + "!"; }
};

// One table row: expected is nullopt when the match must give null, otherwise the captured group
// texts in order.
struct MatchCase {
    const char* pattern;
    const char* subject;
    Groups expected;
};

// Only groups 1 and up appear, never the whole match. A group that matched empty text stays as ""
// (([0-9]*) on "abc"), but an optional group that took no part is dropped, so "(x)?(y)" on "y"
// gives one element, not two, and an empty pattern matches anywhere with no groups.
TEST_F(RegExTest, CapturesGroupsInOrderAndLeavesOutGroupsThatTookNoPart) {
    const MatchCase cases[] = {
        {"([a-z]+)([0-9]*)", "abc", std::vector<std::string>{"abc", ""}},
        {"([a-z]+)([0-9]*)", "x12 y", std::vector<std::string>{"x", "12"}},
        {"([a-z]+)([0-9]*)", "123", std::nullopt},
        {"(x)?(y)", "y", std::vector<std::string>{"y"}},
        {"(x)?(y)", "xy", std::vector<std::string>{"x", "y"}},
        {"(a*)b", "b", std::vector<std::string>{""}},
        {"[0-9]+", "42", std::vector<std::string>{}},
        {"[0-9]+", "abc", std::nullopt},
        {"", "anything", std::vector<std::string>{}},
        {"(b)", "", std::nullopt},
        // The two line forms of the localized text: an optional style in braces, then the text.
        {"^({[A-Za-z0-9_]+}?){0,1}(.*)$", "{shout}Hello", std::vector<std::string>{"{shout}", "Hello"}},
        {"^({[A-Za-z0-9_]+}?){0,1}(.*)$", "Hello", std::vector<std::string>{"Hello"}},
        {"^@([0-9]*):({[A-Za-z0-9_]+}?){0,1}(.*)$", "@12:{aside}Hi there",
         std::vector<std::string>{"12", "{aside}", "Hi there"}},
        {"^@([0-9]*):({[A-Za-z0-9_]+}?){0,1}(.*)$", "Hi there", std::nullopt},
        // Bytes, not characters: the group holds both bytes of the two-byte letter.
        {"x(\xC3\xA9+)", "x\xC3\xA9!", std::vector<std::string>{"\xC3\xA9"}},
    };
    // Each row gets a freshly compiled object from matchOnce; the streamed pattern and subject
    // name the row that failed.
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchOnce(c.pattern, c.subject), c.expected) << c.pattern << " on " << c.subject;
}

// Alternation, +, ?, {m,n} and bare parentheses all work without backslashes, and \d inside a
// group reads as a digit. In "(cat)|(dog)" on "hotdog" group 1 takes no part and is left out, so
// only "dog" remains.
TEST_F(RegExTest, PatternsUseTheExtendedSyntax) {
    const MatchCase cases[] = {
        {"cat|dog", "hotdog", std::vector<std::string>{}},
        {"(cat)|(dog)", "hotdog", std::vector<std::string>{"dog"}},
        {"(ab)+c", "xababc", std::vector<std::string>{"ab"}},
        {"^a{2,3}$", "aaa", std::vector<std::string>{}},
        {"^a{2,3}$", "aaaa", std::nullopt},
        {"colou?r", "color", std::vector<std::string>{}},
        {"(a|b)(\\d+)", "b17", std::vector<std::string>{"b", "17"}},
        // Unescaped parentheses group; escaped ones are literal.
        {"\\((x)\\)", "f(x)", std::vector<std::string>{"x"}},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchOnce(c.pattern, c.subject), c.expected) << c.pattern << " on " << c.subject;
}

// Newlines split the subject for the anchors: ^ and $ match at each line's start and end, and .
// does not cross a newline, so "(.+)" stops at "first" and "a.b" fails on "a\nb". After "\r\n", ^
// still finds the "c" of the next line.
TEST_F(RegExTest, AnchorsAndDotWorkLineByLine) {
    const MatchCase cases[] = {
        {"^b$", "a\nb\nc", std::vector<std::string>{}},
        {"^([a-z]+)$", "12\nxy\n34", std::vector<std::string>{"xy"}},
        {"(.+)", "first\nsecond", std::vector<std::string>{"first"}},
        {"a.b", "a\nb", std::nullopt},
        {"(b)$", "b\n", std::vector<std::string>{"b"}},
        {"^(c)", "ab\r\ncd", std::vector<std::string>{"c"}},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchOnce(c.pattern, c.subject), c.expected) << c.pattern;
}

// Besides the type tag and class name, this checks that every call builds its own array: the same
// subject matched twice gives two distinct arrays, each holding one string "bb" of length 2.
TEST_F(RegExTest, ResultIsANewArrayOfStrings) {
    PuxRegEx* expression = PuxNew<PuxRegEx>("(b+)");
    EXPECT_EQ(expression->type, uint32_t(PuxTypeRegex));
    EXPECT_STREQ(expression->className(), "PuxRegEx");
    PuxArray<PuxString*>* first = expression->matchCString("abbc");
    PuxArray<PuxString*>* second = expression->matchCString("abbc");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Distinct pointers show that the result array is not kept on the expression and handed out
    // again.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->type, uint32_t(PuxTypeArray));
    ASSERT_EQ(first->count(), 1);
    EXPECT_TRUE(first->objectAtIndex(0)->isString());
    EXPECT_EQ(first->objectAtIndex(0)->length, 2);
}

// A pattern that fails to compile keeps the library's message in errorText, and from then on every
// match gives null, even on the pattern's own text or on empty text.
TEST_F(RegExTest, BadPatternKeepsTheLibraryMessageAndNeverMatches) {
    // The regex library's own texts for these mistakes.
    const std::pair<const char*, const char*> cases[] = {
        {"(abc", "imbalanced ( and )"},
        {"abc)", "imbalanced ( and )"},
        {"*a", "? * + not preceded by valid regular expression"},
        {"[a-", "invalid character class type referenced"},
    };
    for (const auto& [pattern, message] : cases) {
        PuxRegEx* expression = PuxNew<PuxRegEx>(pattern);
        ASSERT_NE(expression->errorText, nullptr) << pattern;
        EXPECT_STREQ(expression->errorText->cString(), message);
        EXPECT_EQ(expression->matchCString(pattern), nullptr);
        EXPECT_EQ(expression->matchCString(""), nullptr);
        EXPECT_EQ(expression->matchCString("abc"), nullptr);
    }
}

// compile returns 1 on failure and 0 on success. A failed compile also drops the earlier good
// pattern, and a later good compile clears errorText, so "(go+d)" on "so good" captures "good".
TEST_F(RegExTest, CompileReportsFailureAndRecoversOnTheNextGoodPattern) {
    PuxRegEx* expression = PuxNew<PuxRegEx>("(ok)");
    EXPECT_EQ(expression->compile("(bad"), 1);
    ASSERT_NE(expression->errorText, nullptr);
    EXPECT_STREQ(expression->errorText->cString(), "imbalanced ( and )");
    // The earlier pattern is gone too: nothing matches while the error stands.
    EXPECT_EQ(expression->matchCString("ok"), nullptr);

    EXPECT_EQ(expression->compile("(go+d)"), 0);
    EXPECT_EQ(expression->errorText, nullptr);
    EXPECT_EQ(groupsOf(expression->matchCString("so good")), std::vector<std::string>{"good"});
}

// A default-built object has neither a pattern nor an error yet matches nothing. One built from a
// null string object gets an error text, and compiling null again returns 1.
TEST_F(RegExTest, ObjectsWithoutAPatternMatchNothing) {
    PuxRegEx* empty = PuxNew<PuxRegEx>();
    EXPECT_EQ(empty->errorText, nullptr);
    EXPECT_EQ(empty->matchCString("text"), nullptr);

    PuxRegEx* fromNull = PuxNew<PuxRegEx>(static_cast<PuxString*>(nullptr));
    ASSERT_NE(fromNull->errorText, nullptr);
    EXPECT_EQ(fromNull->matchCString("text"), nullptr);
    EXPECT_EQ(fromNull->compile(nullptr), 1);
}

// Null subjects, whether C text or string object, give null rather than an empty result. ".*" has
// no groups, so a real subject gives an empty vector.
TEST_F(RegExTest, NullSubjectsGiveNull) {
    PuxRegEx* expression = PuxNew<PuxRegEx>(".*");
    EXPECT_EQ(expression->matchCString(nullptr), nullptr);
    EXPECT_EQ(expression->match(nullptr), nullptr);
    EXPECT_EQ(groupsOf(expression->match(PuxNew<PuxString>("x"))), std::vector<std::string>{});
    // A mutable string made from nothing has no text and matches as the empty text.
    EXPECT_EQ(groupsOf(expression->match(PuxString::mutableCopy(nullptr))), std::vector<std::string>{});
}

// The constructor that takes a string object compiles its text. The \w in the pattern is read as a
// word character, so "key=value" fills both groups.
TEST_F(RegExTest, ConstructorFromAStringObjectCompilesItsText) {
    PuxRegEx* expression = PuxNew<PuxRegEx>(PuxNew<PuxString>("^(\\w+)=(\\w*)$"));
    EXPECT_EQ(expression->errorText, nullptr);
    EXPECT_EQ(groupsOf(expression->matchCString("key=value")), (std::vector<std::string>{"key", "value"}));
}

// "two words" matches and the group keeps its last repeat, "words". The runaway subject then makes
// the library fail for a reason other than no match: the result is null, errorText holds a message
// (checked only by its length range), and the object now refuses the subject it matched before.
TEST_F(RegExTest, FailedMatchOtherThanNoMatchGivesNullAndStopsTheObject) {
    PuxRegEx* expression = PuxNew<PuxRegEx>(RunawayPattern);
    ASSERT_EQ(expression->errorText, nullptr);
    EXPECT_EQ(groupsOf(expression->matchCString("two words")), std::vector<std::string>{"words"});

    const std::string subject = runawaySubject();
    EXPECT_EQ(expression->matchCString(subject.c_str()), nullptr);
    ASSERT_NE(expression->errorText, nullptr);
    EXPECT_GT(expression->errorText->length, 0);
    EXPECT_LT(expression->errorText->length, 200);
    EXPECT_EQ(expression->matchCString("two words"), nullptr);
}

// A pattern of exactly PuxRegExMaxGroups "(.)" groups, against as many letters cycling a to z,
// compiles and gives one group per letter, the last being the subject's last letter. One more
// group is refused at compile time with a message containing "too many", and that object matches
// nothing.
TEST_F(RegExTest, PatternsWithMoreGroupsThanTheRecordsHoldAreRefused) {
    std::string largest;
    std::string subject;
    for (int32_t group = 0; group < PuxRegExMaxGroups; group++) {
        largest += "(.)";
        subject += char('a' + group % 26);
    }
    PuxRegEx* fits = PuxNew<PuxRegEx>(largest.c_str());
    ASSERT_EQ(fits->errorText, nullptr);
    Groups groups = groupsOf(fits->matchCString(subject.c_str()));
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), size_t(PuxRegExMaxGroups));
    EXPECT_EQ(groups->back(), std::string(1, subject.back()));

    PuxRegEx* tooMany = PuxNew<PuxRegEx>((largest + "(.)").c_str());
    ASSERT_NE(tooMany->errorText, nullptr);
    EXPECT_NE(std::strstr(tooMany->errorText->cString(), "too many"), nullptr);
    EXPECT_EQ(tooMany->matchCString((subject + "z").c_str()), nullptr);
}

// matchRegEx takes a compiled object and matchPattern compiles the given string; both give the
// same groups for "file.sprig(42)". A null argument, a pattern that fails to compile or one that
// does not match all give null.
TEST_F(RegExTest, StringMatchesACompiledExpressionOrAPattern) {
    PuxString* line = PuxNew<PuxString>("file.sprig(42)");
    PuxRegEx* expression = PuxNew<PuxRegEx>("^(.+)\\(([0-9]+)\\)$");
    const std::vector<std::string> expected{"file.sprig", "42"};
    EXPECT_EQ(groupsOf(line->matchRegEx(expression)), expected);
    EXPECT_EQ(groupsOf(line->matchPattern(PuxNew<PuxString>("^(.+)\\(([0-9]+)\\)$"))), expected);

    EXPECT_EQ(line->matchRegEx(nullptr), nullptr);
    EXPECT_EQ(line->matchPattern(nullptr), nullptr);
    EXPECT_EQ(line->matchPattern(PuxNew<PuxString>("(unbalanced")), nullptr);
    EXPECT_EQ(line->matchPattern(PuxNew<PuxString>("^[0-9]+$")), nullptr);

    // Unlike PuxRegEx::match on such a string, which matched it as empty text, the string members
    // give null for a mutable string without text, even for ".*".
    PuxMutableString* withoutText = PuxString::mutableCopy(nullptr);
    EXPECT_EQ(withoutText->matchRegEx(expression), nullptr);
    EXPECT_EQ(withoutText->matchPattern(PuxNew<PuxString>(".*")), nullptr);
}

// The trace line is "re: " plus the text plus a newline, and null text leaves only the prefix and
// newline. A 400-byte text is cut to 255 bytes ending in 'x', that is 4 prefix bytes and 251 x's,
// so the newline is what gets lost.
TEST_F(RegExTest, TraceLineIsCutToItsBuffer) {
    PuxRegExTraceLine("abc");
    EXPECT_STREQ(PuxRegExTraceText(), "re: abc\n");
    PuxRegExTraceLine(nullptr);
    EXPECT_STREQ(PuxRegExTraceText(), "re: \n");

    const std::string longText(400, 'x');
    PuxRegExTraceLine(longText.c_str());
    const std::string line = PuxRegExTraceText();
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(0, 5), "re: x");
    EXPECT_EQ(line.back(), 'x');
}

// The regex library also exports the plain POSIX names; it must not take them over from the C
// library for the rest of the process (the C library reads \d as a plain d, the regex library
// as a digit).
TEST_F(RegExTest, CLibraryRegexStaysTheCLibrarys) {
    // The engine's expression reads \d as a digit, so "7" is captured.
    PuxRegEx* expression = PuxNew<PuxRegEx>("^(\\d)$");
    EXPECT_EQ(groupsOf(expression->matchCString("7")), std::vector<std::string>{"7"});

    regex_t plain;
    // REG_NOSUB with no match slots and a null match array: only the matched or not-matched result
    // is looked at.
    ASSERT_EQ(regcomp(&plain, "^\\d$", REG_EXTENDED | REG_NOSUB), 0);
    EXPECT_EQ(regexec(&plain, "d", 0, nullptr, 0), 0);
    EXPECT_EQ(regexec(&plain, "7", 0, nullptr, 0), REG_NOMATCH);
    regfree(&plain);
}

} // namespace
