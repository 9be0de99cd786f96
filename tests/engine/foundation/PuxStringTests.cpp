// Strings: value reading, hashes, searching, pieces and splits, in-place editing, the shared
// empty strings, interning from several threads, and the string builders.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test runs between setting up the thread's autorelease pool and draining all of it, so
// strings made with PuxNew do not carry over between tests.
class StringTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    static PuxString* make(const char* text) { return PuxNew<PuxString>(text); }
    // A mutable string made from nothing: its text stays null until the first append.
    static PuxMutableString* withoutText() { return PuxString::mutableCopy(nullptr); }
};

// Copies each piece's C text so that arrays can be compared by value with EXPECT_EQ.
std::vector<std::string> texts(PuxArray<PuxString*>* pieces) {
    std::vector<std::string> result;
    for (PuxString* piece : *pieces) {
        result.emplace_back(piece->cString());
    }
    return result;
}

// Empty pieces must be the shared empty string, never new objects.
void expectEmptyPiecesShared(PuxArray<PuxString*>* pieces) {
    // Only empty pieces are checked for identity; non-empty pieces may be any object.
    for (PuxString* piece : *pieces) {
        if (piece->length == 0) {
            EXPECT_EQ(piece, PuxEmptyString());
        }
    }
}

// Construction stops at the first zero byte even when a longer length is given ("ab\0cd" with 5
// gives "ab", length 2). A copy gets its own buffer and starts with hash 0, not yet computed, and
// a null source or a mutable string without text gives "".
TEST_F(StringTest, ConstructionCopiesBytesUpToTheFirstNul) {
    PuxString* fromNull = make(nullptr);
    EXPECT_STREQ(fromNull->text, "");
    EXPECT_EQ(fromNull->length, 0);

    PuxString* fromBytes = PuxNew<PuxString>("ab\0cd", 5);
    EXPECT_STREQ(fromBytes->text, "ab");
    EXPECT_EQ(fromBytes->length, 2);

    PuxString* source = make("hello");
    PuxString* copy = PuxNew<PuxString>(source);
    EXPECT_NE(copy->text, source->text);
    EXPECT_STREQ(copy->text, "hello");
    EXPECT_EQ(copy->length, 5);
    EXPECT_EQ(copy->hashValue.load(), 0u);
    EXPECT_STREQ(PuxNew<PuxString>(static_cast<PuxString*>(nullptr))->text, "");
    EXPECT_STREQ(PuxNew<PuxString>(withoutText())->text, "");

    EXPECT_EQ(source->typeId(), uint32_t(PuxTypeString));
    EXPECT_STREQ(source->className(), "PuxString");
    EXPECT_STREQ(source->description()->cString(), "PuxString");
}

// The integer readers take leading digits only, so "3.75" and "1e3" stop at '.' or 'e', while the
// float reader reads "1e3" as 1000. Leading spaces are skipped and non-numeric text gives 0; "-7"
// through the unsigned reader wraps to 2^32 - 7, and that reader also takes 4000000000, above
// INT32_MAX.
TEST_F(StringTest, ValueReadersUseTheCConversions) {
    struct Case {
        const char* text;
        int32_t intValue;
        float floatValue;
        uint32_t unsignedValue;
    };
    const Case cases[] = {
        {"12abc", 12, 12.0f, 12u}, {"-7", -7, -7.0f, uint32_t(-7)},
        {"3.75", 3, 3.75f, 3u},    {"abc", 0, 0.0f, 0u},
        {"", 0, 0.0f, 0u},         {"  42", 42, 42.0f, 42u},
        {"1e3", 1, 1000.0f, 1u},
    };
    for (const Case& c : cases) {
        PuxString* string = make(c.text);
        EXPECT_EQ(string->intValue(), c.intValue) << c.text;
        EXPECT_EQ(string->floatValue(), c.floatValue) << c.text;
        EXPECT_EQ(string->unsignedValue(), c.unsignedValue) << c.text;
    }
    EXPECT_EQ(make("4000000000")->unsignedValue(), 4000000000u);
    PuxMutableString* empty = withoutText();
    EXPECT_EQ(empty->intValue(), 0);
    EXPECT_EQ(empty->floatValue(), 0.0f);
    EXPECT_EQ(empty->unsignedValue(), 0u);
}

// An opening '(' or '{' must be followed by two numbers with a comma between; the closing
// character is never checked, so "{5,6" and "(1,2}" parse. A missing bracket, a single number or a
// non-number gives the fallback.
TEST_F(StringTest, PointValueReadsParenthesesOrBraces) {
    struct Case {
        const char* text;
        float x;
        float y;
    };
    const PuxPoint fallback{-1, -2};
    const Case cases[] = {
        {"(1.5,2)", 1.5f, 2.0f}, {"{3,-4}", 3.0f, -4.0f}, {"(1)", -1, -2}, {"1,2", -1, -2},
        {"{5,6", 5.0f, 6.0f},    {"(7,x)", -1, -2},       {"", -1, -2},    {"(1,2}", 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        PuxPoint point = make(c.text)->pointValue(fallback);
        EXPECT_EQ(point.x, c.x) << c.text;
        EXPECT_EQ(point.y, c.y) << c.text;
    }
    PuxPoint none = withoutText()->pointValue(fallback);
    EXPECT_EQ(none.x, -1.0f);
    EXPECT_EQ(none.y, -2.0f);
}

// A hash value of 0 means not yet computed: a fresh string stores 0 and the first hash() call
// stores the result. The empty text hashes to all ones.
TEST_F(StringTest, HashIsCrc64ComputedOnceAndKept) {
    struct Case {
        const char* text;
        uint64_t hash;
    };
    const Case cases[] = {
        {"abc", 0xF10896EFC03E0514ull},
        {"", 0xFFFFFFFFFFFFFFFFull},
        {"123456789", 0xCAA717168609F281ull},
    };
    for (const Case& c : cases) {
        PuxString* string = make(c.text);
        EXPECT_EQ(string->hashValue.load(), 0u);
        EXPECT_EQ(string->hash(), c.hash) << c.text;
        EXPECT_EQ(string->hashValue.load(), c.hash) << c.text;
    }
    // A stored value is returned as it is, without computing again.
    PuxString* string = make("abc");
    // Planting 42 and reading 42 back shows that hash() returns a stored nonzero value without
    // computing again.
    string->hashValue.store(42);
    EXPECT_EQ(string->hash(), 42u);
}

// Appending 'c' to "ab" resets the stored hash to 0, and the value computed again equals that of
// "abc" in the table above.
TEST_F(StringTest, EveryInPlaceChangeResetsTheHash) {
    PuxMutableString* string = PuxNew<PuxMutableString>("ab");
    const uint64_t abHash = string->hash();
    string->appendCharacter('c');
    EXPECT_EQ(string->hashValue.load(), 0u);
    EXPECT_EQ(string->hash(), 0xF10896EFC03E0514ull);

    using Change = void (*)(PuxMutableString*);
    const Change changes[] = {
        [](PuxMutableString* s) { s->appendCString("x"); },
        [](PuxMutableString* s) { s->appendString(PuxNew<PuxString>("y")); },
        [](PuxMutableString* s) { s->appendFormat("%d", 1); },
        [](PuxMutableString* s) { s->appendRepeated('z', 2); },
        [](PuxMutableString* s) { s->replaceAll("x", "w"); },
        [](PuxMutableString* s) { s->removeFirstCharacter(); },
        [](PuxMutableString* s) { s->removeEnclosingCharacter('"'); },
    };
    // Each change gets a fresh "\"xab\"" whose hash is computed first and is nonzero, so a 0
    // afterwards proves the change cleared it; the text holds an x for replaceAll and enclosing
    // quotes for removeEnclosingCharacter, so every change does something.
    for (Change change : changes) {
        PuxMutableString* changed = PuxNew<PuxMutableString>("\"xab\"");
        ASSERT_NE(changed->hash(), 0u);
        change(changed);
        EXPECT_EQ(changed->hashValue.load(), 0u) << changed->text;
    }
    EXPECT_NE(abHash, string->hash());
}

// Empty text and a string without text both give 0.
TEST_F(StringTest, Crc32IsMpeg2) {
    EXPECT_EQ(make("abc")->crc32(), 0x9B73448Cu);
    EXPECT_EQ(make("123456789")->crc32(), 0x0376E6E7u);
    EXPECT_EQ(make("")->crc32(), 0u);
    EXPECT_EQ(withoutText()->crc32(), 0u);
}

// The hash starts at the seed and becomes h * 31 + byte for each byte, with capitals folded, so
// "AbC" equals "abc" (seed 7).
TEST_F(StringTest, CaseInsensitiveHashFoldsCapitalsAndReadsSignedBytes) {
    const uint32_t abc = ((7u * 31 + 'a') * 31 + 'b') * 31 + 'c';
    EXPECT_EQ(make("abc")->caseInsensitiveHash(7), abc);
    EXPECT_EQ(make("AbC")->caseInsensitiveHash(7), abc);
    // Bytes are read signed: 0xE9 is 233, read as 233 - 256 = -23, so seed 1 gives 1 * 31 - 23 =
    // 8.
    EXPECT_EQ(make("\xE9")->caseInsensitiveHash(1), 31u + uint32_t(-23));
    // Empty text returns the seed unchanged, yet a string without text returns 0 whatever the
    // seed.
    EXPECT_EQ(make("")->caseInsensitiveHash(99), 99u);
    EXPECT_EQ(withoutText()->caseInsensitiveHash(99), 0u);
}

// Equality compares bytes, so mutable and immutable strings with the same text are equal and a
// prefix is not. Null counts as equal only to empty text, missing text counts as empty, and
// non-strings are never equal, even when the string holds the text "PuxNullObject".
TEST_F(StringTest, EqualityIsByteEqualityAmongStrings) {
    PuxString* abc = make("abc");
    PuxString* empty = make("");
    EXPECT_TRUE(abc->isEqualToString(make("abc")));
    EXPECT_TRUE(abc->isEqualToString(PuxNew<PuxMutableString>("abc")));
    EXPECT_FALSE(abc->isEqualToString(make("abd")));
    EXPECT_FALSE(abc->isEqualToString(make("ab")));
    EXPECT_FALSE(abc->isEqualToString(nullptr));
    EXPECT_TRUE(empty->isEqualToString(nullptr));
    EXPECT_TRUE(empty->isEqualToString(withoutText()));
    EXPECT_TRUE(withoutText()->isEqualToString(empty));
    EXPECT_FALSE(abc->isEqualToString(PuxNew<PuxObject>()));
    EXPECT_FALSE(make("PuxNullObject")->isEqualToString(PuxNull()));
}

// find gives the first byte index or -1, and case-insensitive search folds both sides ("aAb" and
// "AB" give 1). An empty pattern is found at 0, even in empty text, but a string without text
// gives -1, as does a null pattern.
TEST_F(StringTest, FindAndIndexOfCharacter) {
    struct Case {
        const char* text;
        const char* pattern;
        bool caseInsensitive;
        int32_t expected;
    };
    const Case cases[] = {
        {"hello", "LO", true, 3},      {"hello", "LO", false, -1},   {"hello", "lo", false, 3},
        {"hello", "", false, 0},       {"hello", "", true, 0},       {"", "", true, 0},
        {"hello", "hello!", true, -1}, {"aAb", "AB", true, 1},       {"abab", "b", true, 1},
        {"hello", nullptr, false, -1}, {"hello", nullptr, true, -1}, {"", "a", true, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(make(c.text)->find(c.pattern, c.caseInsensitive), c.expected)
            << c.text << " / " << (c.pattern ? c.pattern : "null") << " ci=" << c.caseInsensitive;
    }
    EXPECT_EQ(withoutText()->find("", false), -1);

    PuxString* hello = make("hello");
    EXPECT_EQ(hello->indexOfCharacter('l'), 2);
    EXPECT_EQ(hello->indexOfCharacter('z'), -1);
    // Searching for the zero byte gives -1 rather than the index of the terminator.
    EXPECT_EQ(hello->indexOfCharacter(0), -1);
    EXPECT_EQ(withoutText()->indexOfCharacter('a'), -1);
}

// Both ends are included ({0,2} is the whole "abc"). A negative start clamps to 0 and an end past
// the last byte clamps to it, while a negative end drops that many bytes from the back, so -1 on
// "abc" ends at index 1, giving "ab". Empty results are the shared empty string, and non-empty
// ones are new objects even for the whole text.
TEST_F(StringTest, SubstringTakesAnInclusiveRange) {
    struct Case {
        int32_t start;
        int32_t end;
        const char* expected; // null: the shared empty string
    };
    const Case cases[] = {
        {0, -1, "ab"}, {2, 1, nullptr}, {1, 10, "bc"}, {5, 9, nullptr},  {0, 2, "abc"},
        {0, 3, "abc"}, {-5, 1, "ab"},   {1, -1, "b"},  {0, -3, nullptr}, {-9, -8, nullptr},
        {0, 0, "a"},   {3, 3, nullptr}, {2, 2, "c"},   {1, -2, nullptr}, {INT32_MIN, INT32_MIN, nullptr},
    };
    PuxString* abc = make("abc");
    for (const Case& c : cases) {
        PuxString* piece = abc->substring(c.start, c.end);
        if (c.expected == nullptr) {
            EXPECT_EQ(piece, PuxEmptyString()) << c.start << ".." << c.end;
        } else {
            EXPECT_STREQ(piece->text, c.expected) << c.start << ".." << c.end;
            EXPECT_EQ(piece->length, int32_t(std::strlen(c.expected)));
            EXPECT_NE(piece, abc);
        }
    }
    EXPECT_STREQ(abc->substringFrom(1)->text, "bc");
    EXPECT_EQ(abc->substringFrom(3), PuxEmptyString());
    EXPECT_STREQ(abc->substringTo(1)->text, "ab");
    EXPECT_STREQ(abc->substringTo(-1)->text, "ab");
    EXPECT_EQ(make("")->substringFrom(0), PuxEmptyString());

    PuxMutableString* none = withoutText();
    EXPECT_EQ(none->substring(0, 5), PuxEmptyString());
    EXPECT_EQ(none->substringFrom(0), PuxEmptyString());
    EXPECT_EQ(none->substringTo(3), PuxEmptyString());
}

// With a null set, space, tab, CR and LF are stripped; a given set strips only its own bytes, and
// an empty set strips nothing. A non-empty result is always a new object, even when nothing was
// stripped, and an all-stripped result is the shared empty string.
TEST_F(StringTest, TrimsStripTheSetAndNeverReturnTheReceiver) {
    enum Side { Left, Right, Both };
    struct Case {
        Side side;
        const char* text;
        const char* set;
        const char* expected; // null: the shared empty string
    };
    const Case cases[] = {
        {Right, "   ", nullptr, nullptr}, {Both, "  a  ", nullptr, "a"},     {Left, "", nullptr, nullptr},
        {Left, " \t x ", nullptr, "x "},  {Right, " x \r\n", nullptr, " x"}, {Both, "xyaxy", "xy", "a"},
        {Both, "abc", nullptr, "abc"},    {Right, "abc", nullptr, "abc"},    {Left, "abc", nullptr, "abc"},
        {Both, "\r\n", nullptr, nullptr}, {Left, "  ", nullptr, nullptr},    {Both, " a ", "", " a "},
        {Right, "a.", ".", "a"},          {Left, "..a", ".", "a"},           {Both, "a", nullptr, "a"},
    };
    for (const Case& c : cases) {
        PuxString* string = make(c.text);
        PuxString* result = c.side == Left    ? string->trimLeft(c.set)
                            : c.side == Right ? string->trimRight(c.set)
                                              : string->trim(c.set);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, PuxEmptyString()) << '"' << c.text << "\" side " << c.side;
        } else {
            EXPECT_STREQ(result->text, c.expected) << '"' << c.text << "\" side " << c.side;
            EXPECT_NE(result, string);
        }
    }
    EXPECT_EQ(withoutText()->trim(), PuxEmptyString());
    EXPECT_EQ(withoutText()->trimLeft(), PuxEmptyString());
    EXPECT_EQ(withoutText()->trimRight(), PuxEmptyString());
}

// Every separator makes a cut, so empty pieces remain at both ends and between repeats: "," gives
// two empty pieces and "" gives one. A string without text gives an empty array, not one empty
// piece.
TEST_F(StringTest, SplitByCharKeepsEveryEmptyPiece) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {",a", {"", "a"}},          {"", {""}},
        {"abc", {"abc"}},         {",", {"", ""}},   {"a,b,c", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        PuxArray<PuxString*>* pieces = make(c.text)->splitByChar(',');
        EXPECT_EQ(texts(pieces), c.pieces) << c.text;
        expectEmptyPiecesShared(pieces);
    }
    EXPECT_EQ(withoutText()->splitByChar(',')->count(), 0);
}

// A run of any bytes from the set counts as one separator, and a trailing empty piece is dropped
// while a leading one stays: ",a,,b," gives "", "a", "b" and ",,," gives just "". A null set gives
// an empty array, and an empty set leaves the whole text.
TEST_F(StringTest, SplitByCharsCollapsesRuns) {
    struct Case {
        const char* text;
        const char* set;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {",a,,b,", ",", {"", "a", "b"}},
        {"a,,b", ",", {"a", "b"}},
        {"", ",", {""}},
        {",,,", ",", {""}},
        {"a;b,c", ",;", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
        {"abc", ",", {"abc"}},
    };
    for (const Case& c : cases) {
        PuxArray<PuxString*>* pieces = make(c.text)->splitByChars(c.set);
        EXPECT_EQ(texts(pieces), c.pieces) << c.text;
        expectEmptyPiecesShared(pieces);
    }
    EXPECT_EQ(texts(make("a,,b")->splitByCharCollapsing(',')), (std::vector<std::string>{"a", "b"}));
    // splitWhitespace behaves the same way over whitespace, so the leading space yields a first
    // empty piece and the trailing " \r\n" runs add nothing.
    EXPECT_EQ(texts(make(" a \t b\r\n c ")->splitWhitespace()),
              (std::vector<std::string>{"", "a", "b", "c"}));
    EXPECT_EQ(withoutText()->splitByChars(",")->count(), 0);
    EXPECT_EQ(make("a,b")->splitByChars(nullptr)->count(), 0);
}

// A line ends at LF, CR or CRLF, and a pair counts once. A final terminator adds no empty line
// ("x\r\n" gives "x"), but "\n\r" is two terminators and leaves an empty line, as does the lone CR
// before CRLF in "a\r\r\nb". "" gives one empty line, and a string without text gives none.
TEST_F(StringTest, SplitLinesAtLfCrAndCrLf) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\n", {"a", "b"}}, {"a\n\nb", {"a", "", "b"}}, {"", {""}},   {"x\r\n", {"x"}},
        {"x\n\r", {"x", ""}},     {"a\rb", {"a", "b"}},       {"\n", {""}}, {"a\r\r\nb", {"a", "", "b"}},
        {"no end", {"no end"}},
    };
    for (const Case& c : cases) {
        PuxArray<PuxString*>* lines = make(c.text)->splitLines();
        EXPECT_EQ(texts(lines), c.lines) << c.text;
        expectEmptyPiecesShared(lines);
    }
    EXPECT_EQ(withoutText()->splitLines()->count(), 0);
}

// Retaining only the array and then draining the pool leaves every piece readable, so the pieces
// live as long as the array holding them.
TEST_F(StringTest, SplitPiecesOutliveTheAutoreleasePool) {
    PuxArray<PuxString*>* pieces = PuxRetain(make("one two three")->splitByChar(' '));
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(texts(pieces), (std::vector<std::string>{"one", "two", "three"}));
    PuxRelease(pieces);
}

// The split is at the first '=', so "a=b=c" keeps "b=c" after it; empty sides are the shared empty
// string. Without the separator, or without text, both sides are null.
TEST_F(StringTest, SplitAtFirst) {
    struct Case {
        const char* text;
        const char* before; // "null" for no piece, "" for the shared empty string
        const char* after;
    };
    const Case cases[] = {
        {"a=b=c", "a", "b=c"}, {"=b", "", "b"},        {"a=", "a", ""},
        {"=", "", ""},         {"ab", "null", "null"}, {"", "null", "null"},
    };
    auto check = [](PuxString* piece, const char* expected, const char* text) {
        if (std::string(expected) == "null") {
            EXPECT_EQ(piece, nullptr) << text;
        } else if (expected[0] == 0) {
            EXPECT_EQ(piece, PuxEmptyString()) << text;
        } else {
            ASSERT_NE(piece, nullptr) << text;
            EXPECT_STREQ(piece->text, expected) << text;
        }
    };
    for (const Case& c : cases) {
        auto [before, after] = make(c.text)->splitAtFirst('=');
        check(before, c.before, c.text);
        check(after, c.after, c.text);
    }
    auto [before, after] = withoutText()->splitAtFirst('=');
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(after, nullptr);
}

TEST_F(StringTest, JsonStringEscapesQuotesBackslashesAndControls) {
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
        {"\x01\x1f\b\f", "\"\\u0001\\u001f\\b\\f\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        PuxString* json = make(c.text)->jsonString(3);
        EXPECT_STREQ(json->text, c.json);
        EXPECT_EQ(json->length, int32_t(std::strlen(c.json)));
    }
    EXPECT_STREQ(withoutText()->jsonString(0)->text, "\"\"");
}

// Mutable strings keep the string type id, so isString holds, but report their own class name.
// copy() hands back the receiver itself with its count unchanged, while stringValue makes a new
// immutable PuxString.
TEST_F(StringTest, MutableStringsCarryTheStringTypeAndCopyToThemselves) {
    PuxMutableString* mutableString = PuxNew<PuxMutableString>("text");
    EXPECT_EQ(mutableString->typeId(), uint32_t(PuxTypeString));
    EXPECT_TRUE(mutableString->isString());
    EXPECT_STREQ(mutableString->className(), "PuxMutableString");

    const uint32_t count = mutableString->refCount.load();
    EXPECT_EQ(mutableString->copy(), mutableString);
    EXPECT_EQ(mutableString->refCount.load(), count);

    PuxString* value = mutableString->stringValue();
    EXPECT_NE(value, mutableString);
    EXPECT_STREQ(value->className(), "PuxString");
    EXPECT_STREQ(value->text, "text");
    EXPECT_STREQ(withoutText()->stringValue()->text, "");
}

// mutableCopy(nullptr) leaves text null while cString still gives "", and the first append sets
// the text. A plain object gives the text "PuxObject". The stringByAppending calls return a new
// mutable string and leave the receiver as it was; a null argument gives just a copy of the
// receiver's text.
TEST_F(StringTest, MutableCopiesAndAppendedStrings) {
    PuxMutableString* none = withoutText();
    EXPECT_EQ(none->text, nullptr);
    EXPECT_STREQ(none->cString(), "");
    EXPECT_EQ(none->length, 0);
    none->appendCString("now");
    EXPECT_STREQ(none->text, "now");

    EXPECT_STREQ(PuxString::mutableCopy(PuxNew<PuxObject>())->text, "PuxObject");
    PuxString* base = make("base");
    PuxMutableString* copy = base->mutableCopy();
    EXPECT_NE(copy, static_cast<PuxObject*>(base));
    EXPECT_STREQ(copy->className(), "PuxMutableString");

    PuxMutableString* joined = base->stringByAppendingString(make("ball"));
    EXPECT_STREQ(joined->text, "baseball");
    EXPECT_STREQ(joined->className(), "PuxMutableString");
    EXPECT_STREQ(base->stringByAppendingCString("line")->text, "baseline");
    EXPECT_STREQ(base->stringByAppendingCString(nullptr)->text, "base");
    EXPECT_STREQ(base->stringByAppendingString(nullptr)->text, "base");
    EXPECT_STREQ(base->text, "base");
}

// A count of 0, a negative count or the zero byte adds nothing, and so do null text, a string
// without text and a null format, so the length stays 5. Each append returns the receiver, which
// lets the calls chain.
TEST_F(StringTest, AppendOperations) {
    PuxMutableString* string = PuxNew<PuxMutableString>("x");
    string->appendRepeated(' ', 4);
    EXPECT_STREQ(string->text, "x    ");
    string->appendRepeated('-', 0)->appendRepeated('-', -3)->appendRepeated(0, 2);
    string->appendCString(nullptr)->appendString(nullptr)->appendString(withoutText())->appendCharacter(0);
    EXPECT_STREQ(string->text, "x    ");
    EXPECT_EQ(string->length, 5);

    string->appendCharacter('!')->appendFormat("%d-%s", 5, "z")->appendFormat(nullptr);
    EXPECT_STREQ(string->text, "x    !5-z");
    EXPECT_EQ(string->length, 9);

    // Appending the string's own text, whole or in part, survives the buffer moving.
    PuxMutableString* self = PuxNew<PuxMutableString>("ab");
    self->appendString(self);
    EXPECT_STREQ(self->text, "abab");
    // self->text + 3 points at the last "b" of "abab", so exactly one byte is appended from the
    // string's own buffer.
    self->appendCString(self->text + 3);
    EXPECT_STREQ(self->text, "ababb");
    EXPECT_EQ(self->length, 5);
}

// Output from one format call is cut to 9999 bytes and stays terminated: "<" plus 12000 q's gives
// length 1 + 9999 = 10000, and strlen agrees.
TEST_F(StringTest, AppendFormatCutsAt9999Bytes) {
    std::string longText(12000, 'q');
    PuxMutableString* string = PuxNew<PuxMutableString>("<");
    string->appendFormat("%s", longText.c_str());
    EXPECT_EQ(string->length, 1 + 9999);
    EXPECT_EQ(std::strlen(string->text), size_t(string->length));
}

// Scanning resumes after each inserted replacement and matches do not overlap: "xx" with x to xx
// makes 2 replacements giving "xxxx", and "aaa" with aa to b replaces once giving "ba". An empty
// or null pattern or a null replacement changes nothing and returns 0, and replacing the whole
// text leaves it empty.
TEST_F(StringTest, ReplaceAllNeverRescansInsertedText) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int32_t replaced;
        const char* result;
    };
    const Case cases[] = {
        {"aaaa", "aa", "a", 2, "aa"},      {"abc", "b", "bb", 1, "abbc"},   {"xx", "x", "xx", 2, "xxxx"},
        {"a.b.c", ".", "", 2, "abc"},      {"abc", "x", "y", 0, "abc"},     {"abc", "", "y", 0, "abc"},
        {"abc", nullptr, "y", 0, "abc"},   {"abc", "b", nullptr, 0, "abc"}, {"aaa", "aa", "b", 1, "ba"},
        {"one two", "one two", "", 1, ""}, {"", "a", "b", 0, ""},
    };
    for (const Case& c : cases) {
        PuxMutableString* string = PuxNew<PuxMutableString>(c.text);
        EXPECT_EQ(string->replaceAll(c.pattern, c.replacement), c.replaced) << c.text;
        EXPECT_STREQ(string->text, c.result) << c.text;
        EXPECT_EQ(string->length, int32_t(std::strlen(c.result))) << c.text;
    }
    EXPECT_EQ(withoutText()->replaceAll("a", "b"), 0);

    // The pattern may be the string's own text.
    PuxMutableString* own = PuxNew<PuxMutableString>("abc");
    // The pattern is the buffer being rewritten, so the whole "abc" is replaced by "z" once.
    EXPECT_EQ(own->replaceAll(own->text, "z"), 1);
    EXPECT_STREQ(own->text, "z");
}

TEST_F(StringTest, RemoveFirstAndEnclosingCharacters) {
    PuxMutableString* string = PuxNew<PuxMutableString>("\xE9"
                                                        "bc");
    // The removed byte comes back unsigned, so 0xE9 is 233 rather than negative; empty text or no
    // text returns 0.
    EXPECT_EQ(string->removeFirstCharacter(), 0xE9);
    EXPECT_STREQ(string->text, "bc");
    EXPECT_EQ(string->length, 2);
    EXPECT_EQ(PuxNew<PuxMutableString>("")->removeFirstCharacter(), 0);
    EXPECT_EQ(withoutText()->removeFirstCharacter(), 0);

    struct Case {
        const char* text;
        bool removed;
        const char* result;
    };
    // Quotes are stripped only when the text both starts and ends with the character; a single '"'
    // counts as both and leaves empty text. Other quote characters and the zero byte are refused.
    const Case cases[] = {
        {"\"a\"", true, "a"},  {"\"", true, ""}, {"\"\"", true, ""},    {"\"a", false, "\"a"},
        {"a\"", false, "a\""}, {"", false, ""},  {"'a'", false, "'a'"},
    };
    for (const Case& c : cases) {
        PuxMutableString* quoted = PuxNew<PuxMutableString>(c.text);
        EXPECT_EQ(quoted->removeEnclosingCharacter('"'), c.removed) << c.text;
        EXPECT_STREQ(quoted->text, c.result) << c.text;
        EXPECT_EQ(quoted->length, int32_t(std::strlen(c.result))) << c.text;
    }
    EXPECT_FALSE(withoutText()->removeEnclosingCharacter('"'));
    EXPECT_FALSE(PuxNew<PuxMutableString>("a")->removeEnclosingCharacter(0));
}

// PuxEmptyString is one immortal object: a retain, extra releases and an autorelease leave its
// count word unchanged and put nothing in the pool. PuxStaticEmptyString is another single object,
// distinct from it, with a count of 1.
TEST_F(StringTest, SharedEmptyStrings) {
    PuxString* empty = PuxEmptyString();
    EXPECT_EQ(empty, PuxEmptyString());
    EXPECT_STREQ(empty->text, "");
    EXPECT_TRUE(empty->isImmortal());
    const uint32_t word = empty->refCount.load();
    PuxRetain(empty);
    PuxRelease(empty);
    PuxRelease(empty);
    PuxAutorelease(empty);
    EXPECT_EQ(empty->refCount.load(), word);
    EXPECT_EQ(empty->autoreleaseCount.load(), 0);

    PuxString* staticEmpty = PuxStaticEmptyString();
    EXPECT_EQ(staticEmpty, PuxStaticEmptyString());
    EXPECT_NE(staticEmpty, empty);
    EXPECT_STREQ(staticEmpty->text, "");
    EXPECT_EQ(staticEmpty->refCount.load(), 1u);
}

// Interning gives back the table's object without retaining or autoreleasing it for the caller, so
// the count stays the same across calls; null gives null.
TEST_F(StringTest, InterningReturnsTheTableObjectWithoutCounting) {
    PuxString* first = PuxStringIntern("interned text");
    ASSERT_NE(first, nullptr);
    const uint32_t count = first->retainCount();
    PuxString* second = PuxStringIntern("interned text");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->retainCount(), count);
    EXPECT_EQ(second->autoreleaseCount.load(), 0);
    EXPECT_NE(PuxStringIntern("other text"), first);
    EXPECT_EQ(PuxStringIntern(nullptr), nullptr);

    // Purging drops the table's reference; the next intern makes a new string.
    PuxRetain(first);
    // The test's own retain keeps first alive through the purge; the count equal to the one before
    // the retain shows that the purge dropped exactly the table's reference, and the release at
    // the end gives back the test's.
    PuxStringPurgeInterned();
    EXPECT_EQ(first->retainCount(), count);
    PuxString* third = PuxStringIntern("interned text");
    EXPECT_NE(third, first);
    EXPECT_STREQ(third->text, "interned text");
    PuxRelease(first);
}

// Each of 500 texts must come back as one object in every thread, with a retain count of 1, the
// table's reference alone.
TEST_F(StringTest, InterningFromSeveralThreadsGivesOneObjectPerText) {
    constexpr int Threads = 4;
    constexpr int Texts = 500;
    std::vector<std::vector<PuxString*>> results(Threads, std::vector<PuxString*>(Texts));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++) {
        threads.emplace_back([&, t] {
            // Each thread announces itself and then yields until all four have, so their interning
            // calls start together and overlap.
            ready.fetch_add(1);
            while (ready.load() < Threads) {
                std::this_thread::yield();
            }
            for (int i = 0; i < Texts; i++) {
                const std::string text = "race-" + std::to_string(i);
                results[t][i] = PuxStringIntern(text.c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < Texts; i++) {
        ASSERT_NE(results[0][i], nullptr);
        EXPECT_EQ(results[0][i]->retainCount(), 1u);
        for (int t = 1; t < Threads; t++) {
            EXPECT_EQ(results[t][i], results[0][i]) << i;
        }
    }
}

TEST_F(StringTest, DumpInternedLogsTheTotal) {
    // Purging first leaves exactly "abc" and "de" in the table: 3 + 2 = 5 bytes over 2 entries,
    // hence "Total size: 5 (2)". Only the verbose dump lists the numbered entries.
    PuxStringPurgeInterned();
    PuxStringIntern("abc");
    PuxStringIntern("de");
    testing::internal::CaptureStderr();
    PuxStringDumpInterned(false);
    const std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_NE(quiet.find("Total size: 5 (2)"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("001 - "), std::string::npos) << quiet;

    testing::internal::CaptureStderr();
    PuxStringDumpInterned(true);
    const std::string verbose = testing::internal::GetCapturedStderr();
    EXPECT_NE(verbose.find("001 - "), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("002 - "), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Total size: 5 (2)"), std::string::npos) << verbose;
}

// Formatted strings are immutable and autoreleased once; a null format gives null, while an empty
// format gives "".
TEST_F(StringTest, FormattedStrings) {
    PuxString* formatted = PuxStringWithFormat("%d:%s:%.1f", 7, "x", 2.25);
    EXPECT_STREQ(formatted->text, "7:x:2.2");
    EXPECT_EQ(formatted->length, 7);
    EXPECT_STREQ(formatted->className(), "PuxString");
    EXPECT_EQ(formatted->autoreleaseCount.load(), 1);
    EXPECT_EQ(PuxStringWithFormat(nullptr), nullptr);
    EXPECT_STREQ(PuxStringWithFormat("")->text, "");

    EXPECT_STREQ(PuxStringWithFormatString(make("<%d>"), 42)->text, "<42>");
    EXPECT_EQ(PuxStringWithFormatString(nullptr, 1), nullptr);

    // PuxStringWithChar repeats the character count times; a count of 0 or less gives "".
    PuxString* repeated = PuxStringWithChar('z', 3);
    EXPECT_STREQ(repeated->text, "zzz");
    EXPECT_EQ(repeated->length, 3);
    EXPECT_STREQ(PuxStringWithChar('z', 0)->text, "");
    EXPECT_STREQ(PuxStringWithChar('z', -2)->text, "");
}

// Points print as (x,y), rects as ((origin),(size)), quads as four points and colours as four
// components in braces, with numbers in the short form %g gives ("1e+07"). A null or plain object
// prints (0,0), while an object overriding pointValue prints its point.
TEST_F(StringTest, ValueRecordTexts) {
    EXPECT_STREQ(PuxStringFromPoint(PuxPoint{1.5f, -2})->text, "(1.5,-2)");
    EXPECT_STREQ(PuxStringFromPointObject(nullptr)->text, "(0,0)");
    EXPECT_STREQ(PuxStringFromPointObject(PuxNew<PuxObject>())->text, "(0,0)");
    EXPECT_STREQ(PuxStringFromRect(PuxRect{{0, 1}, {2.5f, 3}})->text, "((0,1),(2.5,3))");
    EXPECT_STREQ(PuxStringFromQuad(PuxQuad{{{0, 0}, {1, 0}, {1, 1}, {0, 1e7f}}})->text,
                 "((0,0),(1,0),(1,1),(0,1e+07))");
    EXPECT_STREQ(PuxStringFromColor(PuxColor{0.5f, 1, 0, 0.25f})->text, "{0.5,1,0,0.25}");

    class PointHolder : public PuxObject {
    public:
        PuxPoint pointValue(PuxPoint) override { return PuxPoint{3, 4}; }
    };
    EXPECT_STREQ(PuxStringFromPointObject(PuxNew<PointHolder>())->text, "(3,4)");
}

// The expected text comes from replaying rand() from the same seed: each character is
// alphabet[rand() % size], stored from index 4 down to 0. Kind 7 ignores the length and gives 36
// characters with dashes at 8, 13, 18 and 23, drawing only for the other places. Kind 8 gives 24
// lower-case hex digits whatever the length, an unknown kind gives 'X's, and a length of 0 or less
// gives "".
TEST_F(StringTest, RandomStringsDrawFromTheirAlphabetsInOrder) {
    struct Case {
        int32_t kind;
        const char* alphabet;
    };
    const Case cases[] = {
        {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {2, "0123456789"},
        {3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
        {4, "ABCDEFGHKMNPQRSTUVWXYZ"},
        {5, "ABCDEFGHKMNPQRSTUVWXYZ23456789"},
        {6, "ABCDEF0123456789"},
        {9, "abcdef0123456789"},
    };
    for (const Case& c : cases) {
        // Filled from the last character to the first.
        std::srand(1234);
        std::string expected(5, ' ');
        const size_t size = std::strlen(c.alphabet);
        for (int i = 4; i >= 0; i--) {
            expected[i] = c.alphabet[std::rand() % size];
        }
        std::srand(1234);
        PuxString* random = PuxRandomString(c.kind, 5);
        EXPECT_EQ(std::string(random->text), expected) << "kind " << c.kind;
    }

    std::srand(99);
    std::string expectedIdentifier;
    for (int i = 0; i < 36; i++) {
        // No rand() call is made for a dash, so the expected draws stay in step with the
        // generator.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        expectedIdentifier += dash ? '-' : "ABCDEF0123456789"[std::rand() % 16];
    }
    std::srand(99);
    EXPECT_EQ(std::string(PuxRandomString(7, 3)->text), expectedIdentifier);

    PuxString* hex = PuxRandomString(8, 100);
    EXPECT_EQ(hex->length, 24);
    EXPECT_EQ(std::string(hex->text).find_first_not_of("abcdef0123456789"), std::string::npos);
    EXPECT_STREQ(PuxRandomString(42, 4)->text, "XXXX");
    EXPECT_STREQ(PuxRandomString(1, 0)->text, "");
    EXPECT_STREQ(PuxRandomString(1, -5)->text, "");
}

// The new array is empty and has been put in the autorelease pool once.
TEST_F(StringTest, StringArrayNewIsAnEmptyAutoreleasedArray) {
    PuxArray<PuxString*>* array = PuxStringArrayNew();
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(array->typeId(), uint32_t(PuxTypeArray));
    EXPECT_EQ(array->autoreleaseCount.load(), 1);
}

// Built from data, the text stops at the zero byte, so 4 bytes give "ab" with length 2, and null
// data gives length 0.
TEST_F(StringTest, ConstructionFromByteBufferStopsAtFirstNul) {
    uint8_t bytes[] = {'a', 'b', 0, 'c'};
    PuxData* data = PuxNew<PuxData>(bytes, uint32_t(sizeof bytes), true);
    PuxString* string = PuxNew<PuxString>(data);
    EXPECT_STREQ(string->cString(), "ab");
    EXPECT_EQ(string->length, 2);
    EXPECT_EQ(PuxNew<PuxString>(static_cast<PuxData*>(nullptr))->length, 0);
}

} // namespace
