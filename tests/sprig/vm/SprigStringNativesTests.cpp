// The string natives run from Sprig source: searching, splitting, joining, slicing, case,
// trimming, hashing, random identifiers and time formatting, with their errors.
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"

#include "engine/foundation/PuxRandom.h"

#include <set>

namespace {

// Prints a value; an array as its elements between brackets, separated by "|".
const char* const ShowFunction = R"(
function show(v) {
    if (typeof(v) != 4) return v
    local s = "["
    foreach (local i, e in v) {
        if (i > 0) s += "|"
        s += e
    }
    return s + "]"
}
)";

struct StringNativesCase {
    const char* expression;
    const char* printed;
};

} // namespace

class StringNativesTest : public SprigScriptTest {
protected:
    // What the script prints for the expression, without the line end.
    std::string stringNativesShow(const std::string& expression) {
        // Clearing the captured output first keeps text printed by an earlier run out of the
        // comparison. Each run sends the show helper again, ahead of the single print statement.
        printed().clear();
        run(std::string(ShowFunction) + "print(show(" + expression + "))\n");
        std::string text = printed();
        // print ends its line, so one trailing newline is dropped. Text that has no newline is
        // returned as it is.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Each case runs on its own, with its expression as the trace label. Any error a case raises
    // fails only that case.
    void expectCases(std::initializer_list<StringNativesCase> cases) {
        for (const StringNativesCase& c : cases) {
            SCOPED_TRACE(c.expression);
            EXPECT_EQ(stringNativesShow(c.expression), c.printed);
            // GoogleTest builds the streamed message only when the expectation fails. So
            // errors().front() is read only when the error list is not empty. Clearing the list
            // afterwards keeps one case's error from counting against the next.
            EXPECT_TRUE(errors().empty()) << errors().front();
            errors().clear();
        }
    }

    // The tag of the value the expression gives.
    int32_t tagOf(const std::string& expression) { return run("return " + expression + "\n").type; }
};

TEST_F(StringNativesTest, RegistersTheTwentyTwoNativesWithTheirCounts) {
    std::set<std::string> names;
    for (const Sprig::StandardNative& native : Sprig::stringNatives()) {
        names.insert(native.name);
        // Every registered callback is called with a null thread and an argument count of -1. Each
        // one must return 0 rather than read arguments.
        EXPECT_EQ(native.callback(nullptr, -1), 0) << native.name;
    }
    EXPECT_EQ(names.size(), 22u);
    // The name is looked up exactly as it is spelled in the registration.
    EXPECT_EQ(names.count("strseperate"), 1u);
    // One argument where two are expected stops the call with the argument-count error rather than
    // giving null.
    run("strfind(\"a\")\n");
    EXPECT_EQ(vm->lastErrorCode, Sprig::ErrorArgumentCount);
}

TEST_F(StringNativesTest, Searching) {
    // A numeric pattern searches for one byte. 99 is 'c', found at index 2, and 99 + 256 finds the
    // same place, so only the low byte counts. Byte 0 matches the terminator at index 3, the
    // length of "abc". strcount counts matches that do not overlap: "aaaa" holds "aa" twice, and
    // "abcbcb" holds "bcb" once, since the second match would reuse index 3. strlen counts bytes,
    // so "h" plus the two-byte é gives 3.
    expectCases({
        {"strfind(\"abcabc\", \"bc\")", "1"},
        {"strfind(\"abcabc\", 99)", "2"},
        {"strfind(\"abcabc\", 99 + 256)", "2"},
        {"strfind(\"abcabc\", \"zz\")", "(null)"},
        {"strfind(\"abcabc\", \"\")", "0"},
        {"strfind(\"abc\", 0)", "3"},
        {"strfind(\"abc\", 1.5)", "(null)"},
        {"strfind(5, \"a\")", "(null)"},
        {"strfindi(\"HeLLo\", \"ll\")", "2"},
        {"strfindi(\"HeLLo\", \"\")", "0"},
        {"strfindi(\"HeLLo\", \"xl\")", "(null)"},
        {"strfindi(\"HeLLo\", 3)", "(null)"},
        {"strcount(\"aaaa\", \"aa\")", "2"},
        {"strcount(\"abcbcb\", \"bcb\")", "1"},
        {"strcount(\"aaaa\", 1)", "0"},
        {"strstartswith(\"hello\", \"he\")", "1"},
        {"strstartswith(\"hello\", \"\")", "1"},
        {"strstartswith(\"hello\", \"lo\")", "0"},
        {"strstartswith(\"he\", \"hello\")", "0"},
        {"strendswith(\"hello\", \"llo\")", "1"},
        {"strendswith(\"hello\", \"\")", "1"},
        {"strendswith(\"lo\", \"hello\")", "0"},
        {"strendswith(1, \"\")", "0"},
        {"strlen(\"h\\xC3\\xA9\")", "3"},
        {"strlen(12)", "0"},
    });
    // Positions and counts come back tagged as integers, not floats.
    EXPECT_EQ(tagOf("strfind(\"abc\", \"c\")"), Sprig::TypeInt);
    EXPECT_EQ(tagOf("strcount(\"abc\", \"c\")"), Sprig::TypeInt);
}

// An empty pattern matches at the same place again and again; it must neither hang nor count.
TEST_F(StringNativesTest, EmptyPatternsCountAndReplaceNothing) {
    // A pattern that is not a string leaves the text unchanged, just as an empty pattern does.
    expectCases({
        {"strcount(\"aaaa\", \"\")", "0"},
        {"strcount(\"\", \"\")", "0"},
        {"strreplace(\"abc\", \"\", \"x\")", "abc"},
        {"strreplace(\"abc\", 5, \"x\")", "abc"},
    });
}

TEST_F(StringNativesTest, HashEqualsTheInternedStringHash) {
    const Sprig::Value hashed = run("return strhash(\"gloam\")\n");
    ASSERT_EQ(hashed.type, Sprig::TypeInt);
    // strhash gives a signed integer. Cast to 32 unsigned bits it must equal the hash of the same
    // interned text.
    EXPECT_EQ(static_cast<uint32_t>(hashed.intValue()), Sprig::internString("gloam")->hash());
    EXPECT_EQ(stringNativesShow("strhash(3)"), "0");
}

TEST_F(StringNativesTest, Extracting) {
    // The end index is inclusive: (1, 3) takes indices 1 to 3, giving "ell". A negative index
    // counts from the length: -3 starts at 5 - 3 = 2, giving "llo", and an end of -2 means index
    // 3. A start past the text, or after the end, gives "". An end past the text is cut back to
    // the text. An end that is not a number is ignored. A subject that is not a string gives null.
    expectCases({
        {"strfirst(\"abc\")", "a"},
        {"strfirst(\"\")", ""},
        {"strfirst(7)", ""},
        {"strlast(\"abc\")", "c"},
        {"strlast(\"\")", ""},
        {"strslice(\"hello\", 1)", "ello"},
        {"strslice(\"hello\", 1, 3)", "ell"},
        {"strslice(\"hello\", -3)", "llo"},
        {"strslice(\"hello\", 1, -2)", "ell"},
        {"strslice(\"hello\", 10)", ""},
        {"strslice(\"hello\", 0, 100)", "hello"},
        {"strslice(\"hello\", 0, \"x\")", "hello"},
        {"strslice(\"hello\", 3, 1)", ""},
        {"strslice(\"\", 0)", ""},
        {"strslice(4, 0)", "(null)"},
    });
}

// A start before the text, even after counting from its end, begins at the first byte instead of
// reading outside the text.
TEST_F(StringNativesTest, SliceClampsAStartBeforeTheText) {
    // With a start of -10, 5 - 10 = -5 is clamped to 0, so (-10, 1) covers indices 0 to 1, giving
    // "he". An end of -10 also lands before the text, which leaves nothing.
    expectCases({
        {"strslice(\"hello\", -10)", "hello"},
        {"strslice(\"hello\", -10, 1)", "he"},
        {"strslice(\"hello\", -2147483647, -2147483647)", ""},
        {"strslice(\"hello\", -10, -10)", ""},
    });
}

TEST_F(StringNativesTest, SplittingAndJoining) {
    // strlines ends a line at "\n", "\r\n" or a lone "\r", and a final line end adds no empty
    // element. The strsplit separator is a set of single bytes. Empty fields between two
    // separators are kept. With no separator, or one that is not a string, the text splits into
    // single bytes. An empty separator string keeps the whole text as one element. strseperate
    // gives null for a separator that is not a string, where strsplit does not.
    expectCases({
        {"strlines(\"a\\nb\\r\\nc\\rd\\n\")", "[a|b|c|d]"},
        {"strlines(1)", "(null)"},
        {"strsplit(\"a,b,,c\", \",;\")", "[a|b||c]"},
        {"strsplit(\"abc\")", "[a|b|c]"},
        {"strsplit(\"abc\", 5)", "[a|b|c]"},
        {"strsplit(\"\")", "[]"},
        {"strsplit(\"a,b\", \"\")", "[a,b]"},
        {"strsplit(3, \",\")", "(null)"},
        {"strseperate(\"a,b;c\", \",;\")", "[a|b|c]"},
        {"strseperate(\"a,b\", 1)", "(null)"},
        {"strjoin([\"a\", \"b\", \"c\"], \"-\")", "a-b-c"},
        {"strjoin([\"a\"], \"-\")", "a"},
        {"strjoin([], \"-\")", ""},
    });
    // The empty field between the two commas counts, so "a,b,,c" has four elements.
    EXPECT_EQ(stringNativesShow("sizeof(strsplit(\"a,b,,c\", \",\"))"), "4");
}

TEST_F(StringNativesTest, JoinErrorsHaveTheirTexts) {
    const StringNativesCase cases[] = {
        {"strjoin(\"a\", \"-\")", "Joining non-array."},
        {"strjoin([\"a\"], 1)", "Joining with non-string."},
        {"strjoin([\"a\", 1], \"-\")", "Joining non-string."},
    };
    for (const StringNativesCase& c : cases) {
        SCOPED_TRACE(c.expression);
        errors().clear();
        // Each bad join stops the script with the argument-type error. It must record exactly one
        // message containing the expected text.
        run(std::string("print(") + c.expression + ")\n");
        EXPECT_EQ(vm->lastErrorCode, Sprig::ErrorArgumentType);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find(c.printed), std::string::npos) << errors()[0];
    }
}

TEST_F(StringNativesTest, Changing) {
    // A replacement that is not a string deletes each match, so "a-b" becomes "ab". Each "a" of
    // "aaa" becomes "aa", giving six bytes. strlower changes ASCII letters only and keeps the É
    // bytes. strtrim trims whitespace by default. A second argument gives the bytes trimmed from
    // the front, and a third argument those trimmed from the back; a front argument that is not a
    // string trims nothing at the front. strfill uses the low byte of its character, so 65 + 256
    // fills with 'A', and a zero character or zero count gives "". strfromunicode writes UTF-8:
    // 0xE9 takes two bytes, 0x20AC three. 0x1F600 yields the three-byte form of 0xF600.
    expectCases({
        {"strreplace(\"a-b-c\", \"-\", \"+\")", "a+b+c"},
        {"strreplace(\"aaa\", \"a\", \"aa\")", "aaaaaa"},
        {"strreplace(\"a-b\", \"-\", 3)", "ab"},
        {"strreplace(\"abc\", \"x\", \"y\")", "abc"},
        {"strreplace(1, \"x\", \"y\")", "(null)"},
        {"strlower(\"AbC\\xC3\\x89\")", "abc\xC3\x89"},
        {"strupper(\"aBc1\")", "ABC1"},
        {"strlower(1)", "(null)"},
        {"strtrim(\" \\t hi \\r\\n\")", "hi"},
        {"strtrim(3)", ""},
        {"strtrim(\"xxhixx\", \"x\")", "hixx"},
        {"strtrim(\"xxhixx\", \"x\", \"x\")", "hi"},
        {"strtrim(\"xxhiyy\", 1, \"y\")", "xxhi"},
        {"strtrim(3, \"x\")", "(null)"},
        {"strfill(65, 3)", "AAA"},
        {"strfill(65 + 256, 2)", "AA"},
        {"strfill(65, 0)", ""},
        {"strfill(0, 3)", ""},
        {"strfromunicode(65)", "A"},
        {"strfromunicode(0xE9)", "\xC3\xA9"},
        {"strfromunicode(0x20AC)", "\xE2\x82\xAC"},
        {"strfromunicode(0x1F600)", "\xEF\x98\x80"},
        {"strfromunicode(0)", ""},
    });
    // Nothing replaced gives the first argument itself.
    EXPECT_EQ(stringNativesShow("strreplace(\"abc\", \"x\", \"y\") == \"abc\""), "1");
}

// Counts that would build an enormous string fail with an error instead of exhausting memory.
TEST_F(StringNativesTest, HugeStringsAreRefused) {
    // The replacement case would build 4096 × 8192 = 33,554,432 bytes. The other two cases ask for
    // 2147483647 bytes outright.
    for (const char* expression : {"strfill(65, 2147483647)", "strguid(1, 2147483647)",
                                   "strreplace(strfill(65, 4096), \"A\", strfill(66, 8192))"}) {
        SCOPED_TRACE(expression);
        errors().clear();
        run(std::string("print(") + expression + ")\n");
        // Size refusals use the general error code rather than an argument error.
        EXPECT_EQ(vm->lastErrorCode, Sprig::ErrorGeneral);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find("larger than the limit"), std::string::npos) << errors()[0];
    }
}

TEST_F(StringNativesTest, GuidsHaveTheirKindsForms) {
    // Kind 7 gives 32 uppercase hex digits, with dashes at indices 8, 13, 18 and 23, making 36
    // bytes.
    const std::string dashed = stringNativesShow("strguid(7)");
    ASSERT_EQ(dashed.size(), 36u);
    for (size_t i = 0; i < dashed.size(); i++) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(dashed[i], '-');
        else
            EXPECT_NE(std::string("ABCDEF0123456789").find(dashed[i]), std::string::npos) << dashed;
    }
    struct Kind {
        const char* expression;
        size_t length;
        const char* alphabet;
    };
    // Kind 8 is always 24 lowercase hex digits, even when asked for 3. Kind 9 takes its length
    // from the argument. Kind 2 uses digits only. Kind 1 defaults to 32 letters. Kinds 4 and 5
    // leave out I, J, L and O, and kind 5 adds the digits 2 to 9. Kind 0 repeats 'X'. A length
    // that is not a number, or a length of 0, gives "".
    const Kind kinds[] = {
        {"strguid(8)", 24, "abcdef0123456789"},
        {"strguid(8, 3)", 24, "abcdef0123456789"},
        {"strguid(2, 6)", 6, "0123456789"},
        {"strguid(1)", 32, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"strguid(4, 40)", 40, "ABCDEFGHKMNPQRSTUVWXYZ"},
        {"strguid(5, 40)", 40, "ABCDEFGHKMNPQRSTUVWXYZ23456789"},
        {"strguid(9, 10)", 10, "abcdef0123456789"},
        {"strguid(0, 4)", 4, "X"},
        {"strguid(1, \"x\")", 0, ""},
        {"strguid(3, 0)", 0, ""},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.expression);
        const std::string guid = stringNativesShow(kind.expression);
        EXPECT_EQ(guid.size(), kind.length);
        for (char c : guid)
            EXPECT_NE(std::string(kind.alphabet).find(c), std::string::npos) << guid;
    }
}

// Each character costs one small draw; the other kinds draw from the last position back.
TEST_F(StringNativesTest, GuidDrawsFromTheEngineGenerator) {
    // Reseeding with the same value before the script and before the reference loop makes both see
    // the same sequence of draws.
    PuxRandomSetSeed(42);
    const std::string guid = stringNativesShow("strguid(2, 4)");
    PuxRandomSetSeed(42);
    std::string expected(4, ' ');
    for (size_t i = 4; i-- > 0;)
        expected[i] = static_cast<char>('0' + (PuxRandomStep() >> 16) % 10);
    EXPECT_EQ(guid, expected);
    const uint32_t seed = PuxRandomSeed();
    stringNativesShow("strguid(0, 5)");
    // Kind 0 fills with 'X' without drawing, so the generator's seed is left where it was.
    EXPECT_EQ(PuxRandomSeed(), seed);
}

TEST_F(StringNativesTest, TimeFormsInUtc) {
    // 86400 + 3661 is one full day plus 1 hour, 1 minute and 1 second, which gives 1970-01-02
    // 01:01:01 in UTC.
    expectCases({
        {"strtime(\"%Y\", 0, 1)", "1970"},
        {"strtime(\"%F %T\", 86400 + 3661, 1)", "1970-01-02 01:01:01"},
        {"strtime(\"\", 0, 1)", ""},
    });
    // A format that is not a string selects the date-time default, which names the zone last.
    EXPECT_EQ(stringNativesShow("strtime(5, 0, 1)").rfind("1970-01-01 12:00:00 AM ", 0), 0u);
    // Without the UTC flag the local zone applies; the year of a mid-year time is the same.
    EXPECT_EQ(stringNativesShow("strtime(\"%Y\", 15638400)"), "1970");
    // Called with no arguments, and called with only a time, the result is 10 bytes long.
    EXPECT_EQ(stringNativesShow("strlen(strtime())"), "10");
    // 15638400 is 181 × 86400, the start of 1 July 1970 in UTC, so any zone offset still lands in
    // 1970.
    EXPECT_EQ(stringNativesShow("strlen(strtime(15638400))"), "10");
}
