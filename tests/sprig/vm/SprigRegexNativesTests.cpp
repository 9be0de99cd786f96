// The regular-expression natives run from script source: group-only results, the cursor rules of
// "regexcaptureall", slash back-references of "regexreplace", empty matches that must still move
// on, results larger than twice the subject, and regexes whose pattern did not compile.
#include "tests/sprig/vm/SprigNativeResultText.h"
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"

#include <string>

namespace {

class RegexNativesTest : public SprigScriptTest {
protected:
    // Runs `return <call>` with r bound to the compiled pattern.
    std::string apply(const std::string& pattern, const std::string& call) {
        Sprig::Value result = run("local r = regexcompile(\"" + pattern + "\")\nreturn " + call + "\n");
        return resultText(result);
    }
};

struct RegexCase {
    const char* pattern;
    const char* call;
    const char* expected;
};

TEST_F(RegexNativesTest, MatchCaptureAndReplaceGiveTheGroups) {
    const RegexCase cases[] = {
        // regexmatch counts groups 1 and up only.
        {"(a+)", "regexmatch(r, \"baaa\")", "1"},
        {"a+", "regexmatch(r, \"baaa\")", "null"},
        {"(a+)", "regexmatch(r, \"xyz\")", "null"},
        {"(x)?y", "regexmatch(r, \"y\")", "null"},
        {"(a+)", "regexmatch(r, 5)", "null"},
        // regexcapture has one element per group, null for a group that took no part.
        {"([a-z]+)=([0-9]+)", "regexcapture(r, \"k=42\")", "['k', '42']"},
        {"(x)?(y)", "regexcapture(r, \"y\")", "[null, 'y']"},
        {"(a)", "regexcapture(r, \"b\")", "null"},
        {"[0-9]+", "regexcapture(r, \"42\")", "[]"},
        // regexcaptureall skips the byte after each capture.
        {"([0-9]+)", "regexcaptureall(r, \"12,34,56\")", "['12', '34', '56']"},
        {"([0-9])", "regexcaptureall(r, \"1234\")", "['1', '3']"},
        {"([0-9]+)", "regexcaptureall(r, \"none\")", "[]"},
        // regexreplace with slash back-references; other slashes stay as they are.
        {"([a-z]+)=([0-9]+)", "regexreplace(r, \"a=1 b=2\", \"/2=/1\")", "'1=a 2=b'"},
        {"(b)", "regexreplace(r, \"abc\", \"/0/x\")", "'a/0/xc'"},
        {"(b)", "regexreplace(r, \"abc\", \"</1/\")", "'a<b/c'"},
        {"(x)?b", "regexreplace(r, \"abc\", \"[/1]\")", "'a[]c'"},
        {"(a)", "regexreplace(r, \"xyz\", \"q\")", "'xyz'"},
        {"(a)", "regexreplace(r, \"a\", 5)", "null"},
        // Each continuation is searched as a new text, so ^ matches again.
        {"^a", "regexreplace(r, \"aaab\", \"\")", "'b'"},
    };
    for (const RegexCase& test : cases) {
        EXPECT_EQ(apply(test.pattern, test.call), test.expected) << test.pattern << " " << test.call;
        EXPECT_TRUE(errors().empty()) << test.call << ": " << (errors().empty() ? "" : errors().back());
        errors().clear();
    }
}

TEST_F(RegexNativesTest, EmptyMatchesStillMoveOn) {
    const RegexCase cases[] = {
        // Group 1 takes no part, or there is no group at all: the cursor moves past the match.
        {"(x)?", "regexcaptureall(r, \"abc\")", "[]"},
        {"a*", "regexcaptureall(r, \"aab\")", "[]"},
        // An empty group 1 is captured, and the cursor still advances.
        {"(x*)", "regexcaptureall(r, \"ab\")", "['', '', '']"},
        {"x*", "regexreplace(r, \"abc\", \"-\")", "'-a-b-c-'"},
        {"(b*)", "regexreplace(r, \"abba\", \"</1>\")", "'<>a<bb><>a<>'"},
        {"$", "regexreplace(r, \"ab\", \"!\")", "'ab!'"},
        {"x*", "regexreplace(r, \"\", \"-\")", "'-'"},
    };
    for (const RegexCase& test : cases) {
        EXPECT_EQ(apply(test.pattern, test.call), test.expected) << test.pattern << " " << test.call;
        EXPECT_TRUE(errors().empty()) << test.call;
        errors().clear();
    }
}

TEST_F(RegexNativesTest, ReplacementResultGrowsPastTwiceTheSubject) {
    std::string subject(500, 'a');
    std::string expected = "'" + std::string(subject.size() * 6, 'a') + "'";
    EXPECT_EQ(apply("(a)", "regexreplace(r, \"" + subject + "\", \"/1/1/1/1/1/1\")"), expected);
}

TEST_F(RegexNativesTest, NonRegexFirstArgumentsGiveNull) {
    for (const char* call :
         {"regexmatch(5, \"a\")", "regexcapture(null, \"a\")", "regexcaptureall(\"(a)\", \"a\")",
          "regexreplace({}, \"a\", \"b\")", "regexcompile(5)"}) {
        EXPECT_EQ(resultText(run(std::string("return ") + call + "\n")), "null") << call;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(RegexNativesTest, PatternThatDoesNotCompileReportsAndMatchesNothing) {
    // The reported error would stop a script before it could keep the result, so the native is
    // called directly and its result made a global.
    Sprig::NativeCallback regexcompile = nullptr;
    for (const Sprig::StandardNative& native : Sprig::regexNatives()) {
        if (std::string(native.name) == "regexcompile") regexcompile = native.callback;
    }
    ASSERT_NE(regexcompile, nullptr);
    Sprig::Thread* thread = Sprig::newThread();
    thread->pushValue(Sprig::Value::makeString(Sprig::internString("(abc")));
    ASSERT_EQ(regexcompile(thread, 1), 1);
    Sprig::Value regex;
    Sprig::popValue(&regex, thread);
    PuxRelease(thread);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "imbalanced ( and )");
    errors().clear();
    ASSERT_EQ(regex.type, Sprig::TypePointer);
    vm->root->set(Sprig::Value::makeString(Sprig::internString("bad")), &regex);

    for (const char* call : {"regexmatch(bad, \"abc\")", "regexcapture(bad, \"abc\")",
                             "regexreplace(bad, \"abc\", \"x\")", "regexcaptureall(bad, \"abc\")"}) {
        EXPECT_EQ(resultText(run(std::string("return ") + call + "\n")), "null") << call;
    }
    // A native pointer: typeof gives 0, where an undefined or null value would not.
    EXPECT_EQ(resultText(run("return typeof(bad)\n")), "0");
    EXPECT_TRUE(errors().empty());
}

} // namespace
