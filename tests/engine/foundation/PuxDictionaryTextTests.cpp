// The dictionary text form: the relaxed reader (words and numbers, quoting, comments, tuples,
// structure and its errors with their line numbers, the lookup dictionary), the indented writer
// with its flags and escapes, the float text, compact JSON, and reading back what was written.
#include "DictionaryFormsTestSupport.h"
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>

using dictionary_forms::describe;

namespace {

class DictionaryTextTest : public ::testing::Test {
protected:
    // Each test gets a fresh thread pool before any object is made. Warnings are answered with
    // PuxStatusHandled so they are recorded in app.warnings; tests that count warnings depend on
    // that list.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        app.warningAnswer = PuxStatusHandled;
    }
    // Draining every pool here releases the autoreleased objects a test made, so they do not reach
    // the next test.
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    static PuxString* text(const std::string& value) { return PuxNew<PuxString>(value.c_str()); }
    static PuxObject* parse(const std::string& source, PuxDictionary* lookup = nullptr,
                            bool lowercase = false) {
        return PuxParseText(text(source), lookup, lowercase);
    }
    // The describe() string is the form every case table compares against, for example "{a=int 1}"
    // for a dictionary or "error <message> around line N" for a failed read.
    static std::string parsed(const std::string& source, PuxDictionary* lookup = nullptr) {
        return describe(parse(source, lookup));
    }
    // Indent level 0 is the outermost level. Flags are OR-ed bits such as PuxTextNoEnclosing and
    // PuxTextSortedKeys; some tests pass them as plain numbers.
    static std::string written(PuxDictionary* dictionary, int32_t flags) {
        return dictionary->textWithIndent(0, flags)->cString();
    }
    static PuxDictionary* dictionary() { return PuxNew<PuxDictionary>(); }
    // Keys are interned strings, the same way the rest of the file builds dictionary keys.
    static PuxString* key(const char* value) { return PuxStringIntern(value); }

    // Warnings (duplicate keys, values without text) land here instead of on standard error.
    RecordingApp app;
};

// One reader case: the input text and the describe() form it must produce.
struct ReadCase {
    const char* source;
    const char* expected;
};

TEST_F(DictionaryTextTest, ReadsScalarWords) {
    // Worked numbers: 0x1F is 31. Results wrap to 32 bits, so 0xFFFFFFFF is -1, 3000000000 -
    // 4294967296 gives -1294967296, and 4294967297 gives 1. Only a lowercase 0x prefix is hex. A
    // trailing % divides by 100, so 12.5% is 0.125. Only lowercase true, false and null are
    // keywords. A bare exponent is malformed, but with a leading '-' the word stays a string. Keys
    // are never converted, so 1abc, true and null stay string keys.
    const ReadCase cases[] = {
        {"a = 1", "{a=int 1}"},
        {"{ a: 1, }", "{a=int 1}"},
        {"[1 2 3]", "[int 1, int 2, int 3]"},
        {"[1, 2, 3,]", "[int 1, int 2, int 3]"},
        {"x = 0x1F", "{x=int 31}"},
        {"x = 0xff0000", "{x=int 16711680}"},
        {"x = 0xFFFFFFFF", "{x=int -1}"},
        {"x = 0x", "{x=int 0}"},
        {"x = 0xZZ", "{x=int 0}"},
        {"x = 0X1F", "error malformed number around line 1"},
        {"x = 50%", "{x=float 0.5}"},
        {"x = -5%", "{x=float -0.05}"},
        {"x = 12.5%", "{x=float 0.125}"},
        {"x = 5%%", "error malformed number around line 1"},
        {"x = .5", "{x=float 0.5}"},
        {"x = -.5", "{x=float -0.5}"},
        {"x = -", "{x=int 0}"},
        {"x = -7", "{x=int -7}"},
        {"x = 2.5", "{x=float 2.5}"},
        {"x = 3.0", "{x=float 3}"},
        {"x = 3000000000", "{x=int -1294967296}"},
        {"x = 4294967297", "{x=int 1}"},
        {"x = -2147483648", "{x=int -2147483648}"},
        {"x = true", "{x=int 1}"},
        {"x = false", "{x=int 0}"},
        {"x = null", "{x=null}"},
        {"x = True", "{x=string True}"},
        {"x = NULL", "{x=string NULL}"},
        {"x = ver1.2", "{x=string ver1.2}"},
        {"x = -1a", "{x=string -1a}"},
        {"x = --5", "{x=string --5}"},
        {"x = .", "{x=string .}"},
        {"x = a#b", "{x=string a#b}"},
        {"x = a;b", "{x=string a;b}"},
        {"path = /a/b", "{path=string /a/b}"},
        {"x = 1.2.3", "error malformed number around line 1"},
        {"x = 1e5", "error malformed number around line 1"},
        {"x = 1e+06", "error malformed number around line 1"},
        {"x = -1e+06", "{x=string -1e+06}"},
        {"x = 5-", "error malformed number around line 1"},
        {"x = 1a%", "{x=float 0.01}"},
        {"1abc: 2", "{1abc=int 2}"},
        {"true: 2", "{true=int 2}"},
        {"null = x", "{null=string x}"},
    };
    // Streaming the source into the failure message names the case that broke.
    for (const ReadCase& c : cases) {
        EXPECT_EQ(parsed(c.source), c.expected) << c.source;
    }
}

TEST_F(DictionaryTextTest, ReadsQuotesCommentsAndCharacters) {
    // Both quote kinds work, and the other kind sits inside unescaped. \t, \n and \r become
    // control characters, and any other escaped character stands for itself (\q gives q). An
    // unclosed quote stops at the line break, even after a backslash, or at the end of input.
    // Inside quotes the four-byte sequence and the lone 0x80 byte become ?, while the two-byte
    // sequence survives; bare words keep their bytes. #, ; and // start comments, so "#FF0000"
    // drops the rest of that line and 5 on the next line is the value. A leading byte-order mark
    // is skipped. Text after the closing brace of the top dictionary, or after a stray }, is
    // ignored.
    const ReadCase cases[] = {
        {"x = \"a b\"", "{x=string a b}"},
        {"x = 'it is'", "{x=string it is}"},
        {"x = 'say \"hi\"'", "{x=string say \"hi\"}"},
        {"x = \"a\\\"b\"", "{x=string a\"b}"},
        {"x = \"a\\qb\"", "{x=string aqb}"},
        {"x = \"a\\\\b\"", "{x=string a\\b}"},
        {"x = \"1\\t2\\n3\\r\"", "{x=string 1\t2\n3\r}"},
        {"x = \"42\"", "{x=string 42}"},
        {"x = \"true\"", "{x=string true}"},
        {"x = \"open\ny = 2", "{x=string open; y=int 2}"},
        {"x = \"open\r\ny = 2", "{x=string open; y=int 2}"},
        {"x = \"open\\\ny = 2", "{x=string open; y=int 2}"},
        {"x = \"to the end", "{x=string to the end}"},
        {"x = \"smile \xF0\x9F\x98\x80!\"", "{x=string smile ?!}"},
        {"x = smile\xF0\x9F\x98\x80", "{x=string smile\xF0\x9F\x98\x80}"},
        {"x = \"caf\xC3\xA9\"", "{x=string caf\xC3\xA9}"},
        {"x = \"a\x80z\"", "{x=string a?z}"},
        {"# comment\nx = 1\n; another\n// and another\ny = 2", "{x=int 1; y=int 2}"},
        {"x = 1 # trailing\ny = 2", "{x=int 1; y=int 2}"},
        {"color = #FF0000\n5", "{color=int 5}"},
        {"\xEF\xBB\xBFx = 1", "{x=int 1}"},
        {"x: 1 y = 2, z 3", "error Missing = or : around line 1"},
        {"", "{}"},
        {"   \r\n  # only a comment", "{}"},
        {"{a = 1} b = 2 ]]]", "{a=int 1}"},
        {"a = 1 } b = 2", "{a=int 1}"},
        {"{\"a b\": {c: [1 {d = (1,2)}]}}", "{a b={c=[int 1, {d=point (1,2)}]}}"},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(parsed(c.source), c.expected) << c.source;
    }
}

// A tuple with one pair is a point, two nested pairs make a rect, and four make a quad. Unlike
// bare values, components take exponents (2e3 is 2000), and a non-numeric component reads as 0.
// Each error names the shape being read: "()" for the outer tuple, then rect or quad once the
// first pair has decided it.
TEST_F(DictionaryTextTest, ReadsTuples) {
    const ReadCase cases[] = {
        {"(1,2)", "{v=point (1,2)}"},
        {"(-1.5, 2e3)", "{v=point (-1.5,2000)}"},
        {"(1e5,2)", "{v=point (100000,2)}"},
        {"(x,2)", "{v=point (0,2)}"},
        {"((1,2),(3,4))", "{v=rect (1,2)(3,4)}"},
        {"((1,2),x 3,4))", "{v=rect (1,2)(3,4)}"},
        {"((1,2),(3,4),(5,6),(7,8))", "{v=quad (1,2)(3,4)(5,6)(7,8)}"},
        {"(1 2)", "error Expected , parsing () around line 1"},
        {"(1,2", "error Expected ) parsing () around line 1"},
        {"((1,2),(3,4)", "error Expected ) parsing rect around line 1"},
        {"((1,2)(3,4))", "error Expected , parsing rect around line 1"},
        {"((1,2),(3 4))", "error Expected point parsing rect around line 1"},
        {"((1,2", "error Expected point parsing rect around line 1"},
        {"((1,2),(3,4),5,6)", "error Expected ( parsing quad around line 1"},
        {"((1,2),(3,4),(5 6)", "error Expected point parsing quad around line 1"},
        {"((1,2),(3,4),(5,6)(7,8))", "error Expected , parsing quad around line 1"},
        {"((1,2),(3,4),(5,6),(7,8)", "error Expected ) parsing quad around line 1"},
        {"((1,2),(3,4),(5,6),(7,8", "error Expected point parsing quad around line 1"},
    };
    for (const ReadCase& c : cases) {
        // Every source is placed as the value of key v, so the result is a one-entry dictionary.
        EXPECT_EQ(parsed(std::string("v = ") + c.source), c.expected) << c.source;
    }
}

// A pair of a rect or a quad read on its own gives its own message at the line where the reader
// stands; inside a tuple the tuple's message then follows it and is the result (above).
TEST_F(DictionaryTextTest, PointPairsReportTheirOwnErrors) {
    const ReadCase cases[] = {
        {"1, 2) rest", "point (1,2)"},
        {"-1.5,2e3)", "point (-1.5,2000)"},
        {"1 2)", "error Expected , parsing point() around line 1"},
        {"", "error Expected , parsing point() around line 1"},
        {"1\n\n2,3)", "error Expected , parsing point() around line 3"},
        {"1,\n2\n3", "error Expected ) parsing point() around line 3"},
        {"1,# no closing\n", "error Expected ) parsing point() around line 2"},
    };
    for (const ReadCase& c : cases) {
        // A new parser per case keeps cursor and line state from an earlier case out of this one.
        PuxJsonParser parser;
        parser.cursor = c.source;
        PuxPoint point{0, 0};
        PuxObject* status = parser.parsePoint(&point);
        if (PuxIsError(status)) {
            EXPECT_EQ(describe(status), c.expected) << c.source;
        } else {
            // Success is the one shared ok-status object, so the pointers are compared rather than
            // the messages.
            EXPECT_EQ(status, PuxErrorFromStatus(PuxStatusOk)) << c.source;
            EXPECT_EQ(describe(PuxPointObjectWithPoint(point)), c.expected) << c.source;
        }
    }
}

TEST_F(DictionaryTextTest, StructureErrorsNameTheirLine) {
    const ReadCase cases[] = {
        {"[1, 2}", "error Unexpected } around line 1"},
        {"x = [1,\n2,\n", "error unknown marker around line 3"},
        {"x =", "error unknown marker around line 1"},
        {"x = =", "error Unexpected = around line 1"},
        {"x = :", "error Unexpected : around line 1"},
        {"a = 1\nb = 2\nc", "error Missing = or : around line 3"},
        {"a = 1\r\nb = 1.2.3", "error malformed number around line 2"},
        {"a = 1\rb = 1.2.3", "error malformed number around line 2"},
        {"a = 1\n\r\n\rb = 1.2.3", "error malformed number around line 4"},
        {"# one\n# two\r\n// three\rb = 1.2.3", "error malformed number around line 4"},
        {"a = \"x\ny\"\nb = 1.2.3", "error Missing = or : around line 3"},
        {"a = \"two\\\nlines\" b = 1x", "error Missing = or : around line 2"},
        {"a = [\n{\nb = (1,\n2\n]", "error Expected ) parsing () around line 5"},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(parsed(c.source), c.expected) << c.source;
    }
    // Reader errors carry errorCode -1 and status PuxStatusError, besides their message.
    PuxObject* error = parse("x = 1.2.3");
    ASSERT_TRUE(PuxIsError(error));
    EXPECT_EQ(static_cast<_PuxError_class*>(error)->errorCode, -1);
    EXPECT_EQ(static_cast<_PuxError_class*>(error)->status, PuxStatusError);
}

TEST_F(DictionaryTextTest, NullAndEmptyStrings) {
    EXPECT_EQ(describe(PuxParseText(nullptr, nullptr, false)), "error string is nullptr");
    EXPECT_EQ(describe(PuxParseText(PuxNew<PuxMutableString>(), nullptr, false)),
              "error nullptr utf8 input string around line 1");
    app.warnings.clear();
    EXPECT_EQ(parsed(""), "{}");
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "PuxJson: Empty input string");
}

TEST_F(DictionaryTextTest, DuplicateKeysWarnAndTheLastWins) {
    // The later value replaces the earlier one, parsing continues, and one warning names the
    // repeated key.
    EXPECT_EQ(parsed("a = 1\nb = 2\na = 3"), "{a=int 3; b=int 2}");
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "Duplicate json key a");
}

TEST_F(DictionaryTextTest, LowercaseKeysOnly) {
    // Keys are folded at every depth, including the inner dictionary; values such as Value and X
    // keep their case.
    EXPECT_EQ(describe(parse("Name = Value\nUPPER_2 = {Inner = X}", nullptr, true)),
              "{name=string Value; upper_2={inner=string X}}");
    EXPECT_EQ(describe(parse("Name = Value", nullptr, false)), "{Name=string Value}");
}

TEST_F(DictionaryTextTest, LookupDictionaryStandsInForValuesNotKeys) {
    // Bare value words found in the lookup are replaced by the entry's text and read again, so RED
    // becomes 0xff0000 and then int 16711680. Quoted words are replaced too but stay strings, so
    // "TEN" gives string 10. Keys are never replaced, an array entry leaves the word as it is, and
    // tuple components ignore the lookup, so (TEN,TEN) is (0,0).
    PuxDictionary* lookup = dictionary();
    lookup->set(key("RED"), text("0xff0000"));
    lookup->set(key("HALF"), PuxNumberWithFloat(0.5f));
    lookup->set(key("BIG"), PuxNumberWithFloat(2500000.0f));
    lookup->set(key("TEN"), PuxNumberWithInt(10));
    lookup->set(key("LIST"), PuxNew<PuxArray<PuxObject*>>());
    EXPECT_EQ(parsed("c = RED", lookup), "{c=int 16711680}");
    EXPECT_EQ(parsed("c = \"RED\"", lookup), "{c=string 0xff0000}");
    EXPECT_EQ(parsed("RED = 1", lookup), "{RED=int 1}");
    EXPECT_EQ(parsed("h = HALF\nt = TEN\nq = \"TEN\"", lookup), "{h=float 0.5; q=string 10; t=int 10}");
    // A large float stands in as positional digits, which read as a number.
    EXPECT_EQ(parsed("b = BIG", lookup), "{b=int 2500000}");
    EXPECT_EQ(parsed("l = LIST", lookup), "{l=string LIST}");
    EXPECT_EQ(parsed("p = (TEN,TEN)", lookup), "{p=point (0,0)}");
}

TEST_F(DictionaryTextTest, QuotedTokensAreNeverStructure) {
    // Once quoted, brackets, braces, commas and colons are plain text. So "}" can be a key, and an
    // empty quoted key is allowed. A quoted ":" does not separate a key from its value, and a
    // quoted "," does not split a tuple.
    const ReadCase cases[] = {
        {"[\"]\" \"}\" \",\" \"[\"]", "[string ], string }, string ,, string []"},
        {"{\"}x\": 1, \"}\": 2}", "{}=int 2; }x=int 1}"},
        {"\"[\": 1", "{[=int 1}"},
        {"\"{\": 1", "{{=int 1}"},
        {"\"\": 1", "{=int 1}"},
        {"a \":\" 1", "error Missing = or : around line 1"},
        {"p = (1 \",\" 2)", "error Expected , parsing () around line 1"},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(parsed(c.source), c.expected) << c.source;
    }
}

TEST_F(DictionaryTextTest, NestingIsBounded) {
    // deep holds PuxDictionaryMaxDepth - 1 brackets. Under the implicit top dictionary that is
    // exactly the limit and reads, while one more bracket fails. A run of 100000 braces fails on
    // the missing separator before any depth check.
    std::string deep;
    for (int i = 1; i < PuxDictionaryMaxDepth; i++)
        deep += "[";
    EXPECT_FALSE(PuxIsError(parse("x = " + deep + std::string(size_t(PuxDictionaryMaxDepth - 1), ']'))));
    EXPECT_EQ(parsed("x = [" + deep), "error nesting too deep around line 1");
    EXPECT_EQ(parsed(std::string(100000, '[')), "error nesting too deep around line 1");
    EXPECT_EQ(parsed(std::string(100000, '{')), "error Missing = or : around line 1");
}

TEST_F(DictionaryTextTest, LongTokensGrowTheBuffer) {
    // A 200000-byte word and 70000 three-byte sequences (210000 bytes quoted) are far longer than
    // ordinary tokens. Reading c = 1 after them shows the reader carries on past both.
    const std::string word(200000, 'w');
    std::string quoted;
    for (int i = 0; i < 70000; i++)
        quoted += "\xE2\x82\xAC"; // three bytes each, decoded and encoded again
    PuxObject* result = parse("a = " + word + "\nb = \"" + quoted + "\"\nc = 1");
    ASSERT_EQ(result->typeId(), PuxTypeDictionary);
    auto* d = static_cast<PuxDictionary*>(result);
    EXPECT_EQ(d->stringForKey("a", nullptr)->cString(), word);
    EXPECT_EQ(d->stringForKey("b", nullptr)->cString(), quoted);
    EXPECT_EQ(d->intForKey("c", 0), 1);
}

// Writing

PuxDictionary* partExample() {
    // Holds one entry of each writer kind: an int, a string with a space (which must be quoted),
    // an array and a nested dictionary holding a float.
    PuxDictionary* d = PuxNew<PuxDictionary>();
    d->set(PuxStringIntern("a"), PuxNumberWithInt(1));
    d->set(PuxStringIntern("b"), PuxNew<PuxString>("x y"));
    auto* c = PuxNew<PuxArray<PuxObject*>>();
    c->addObject(PuxNumberWithInt(1));
    c->addObject(PuxNumberWithInt(2));
    d->set(PuxStringIntern("c"), c);
    PuxDictionary* inner = PuxNew<PuxDictionary>();
    inner->set(PuxStringIntern("e"), PuxNumberWithFloat(2.5f));
    d->set(PuxStringIntern("d"), inner);
    return d;
}

// The entries' lines in the order the dictionary walks them.
std::string inIterationOrder(PuxDictionary* d, const std::map<std::string, std::string>& lines) {
    // Building the expected text in the dictionary's own walk order keeps the test independent of
    // hash order; lines.at throws if a key has no expected line.
    std::string text;
    for (const PuxDictionary::iterator& entry : *d)
        text += lines.at(entry.key()->cString());
    return text;
}

TEST_F(DictionaryTextTest, WritesOneEntryPerLine) {
    // Each entry is "key: value" ending in CRLF. Strings are quoted, array items go one per line
    // without commas, and nested contents are indented four spaces. Flags 0 add the enclosing
    // braces. PuxDictionaryToText gives the unenclosed form, and nullptr for anything that is not
    // a dictionary, including null.
    PuxDictionary* d = partExample();
    const std::map<std::string, std::string> lines = {
        {"a", "a: 1\r\n"},
        {"b", "b: \"x y\"\r\n"},
        {"c", "c: [\r\n    1\r\n    2\r\n]\r\n"},
        {"d", "d: {\r\n    e: 2.5\r\n}\r\n"},
    };
    EXPECT_EQ(written(d, PuxTextNoEnclosing), inIterationOrder(d, lines));
    EXPECT_EQ(written(d, 0), "{\r\n" + inIterationOrder(d, lines) + "}\r\n");
    EXPECT_EQ(written(d, PuxTextNoEnclosing | PuxTextSortedKeys),
              "a: 1\r\nb: \"x y\"\r\nc: [\r\n    1\r\n    2\r\n]\r\nd: {\r\n    e: 2.5\r\n}\r\n");
    EXPECT_EQ(PuxDictionaryToText(d)->cString(), written(d, PuxTextNoEnclosing));
    EXPECT_EQ(PuxDictionaryToText(PuxNumberWithInt(1)), nullptr);
    EXPECT_EQ(PuxDictionaryToText(nullptr), nullptr);
}

TEST_F(DictionaryTextTest, SortedFlagsOrderKeysAndPutScalarsFirst) {
    // With flags 7, strings and numbers come before containers, points and null, and each group is
    // sorted; flags 3 sort by key alone. Sorting compares bytes, so uppercase C comes before every
    // lowercase key.
    PuxDictionary* d = dictionary();
    d->set(key("b"), PuxNew<PuxDictionary>());
    d->set(key("a"), PuxNew<PuxArray<PuxObject*>>());
    d->set(key("C"), text("s"));
    d->set(key("z"), PuxNumberWithInt(1));
    d->set(key("y"), PuxNew<PuxNullObject>());
    d->set(key("m"), PuxPointObjectWithPoint(PuxPoint{1, 2}));
    EXPECT_EQ(written(d, 7), "C: \"s\"\r\nz: 1\r\na: [\r\n]\r\nb: {\r\n}\r\nm: (1,2)\r\ny: null\r\n");
    EXPECT_EQ(written(d, 3), "C: \"s\"\r\na: [\r\n]\r\nb: {\r\n}\r\nm: (1,2)\r\ny: null\r\nz: 1\r\n");

    // Sorting carries into nested dictionaries; the outermost-level flag does not.
    PuxDictionary* outer = dictionary();
    PuxDictionary* inner = dictionary();
    inner->set(key("y"), PuxNew<PuxArray<PuxObject*>>());
    inner->set(key("x"), PuxNumberWithInt(2));
    outer->set(key("in"), inner);
    EXPECT_EQ(written(outer, 7), "in: {\r\n    x: 2\r\n    y: [\r\n    ]\r\n}\r\n");
}

TEST_F(DictionaryTextTest, WritesEveryKindOfValue) {
    struct Case {
        PuxObject* value;
        const char* text;
    };
    // The quad is four corners in order, written as four pairs.
    PuxQuad quad{{{0, 0}, {0, 1}, {2, 1}, {2, 0}}};
    // Writing a string escapes the quote, the backslash, CR and LF, but leaves the tab raw. A null
    // value writes ERROR without a warning.
    const Case cases[] = {
        {PuxPointObjectWithPoint(PuxPoint{1.5f, -2}), "(1.5,-2)\r\n"},
        {PuxRectObjectWithRect(PuxRect{{1, 2}, {3, 4}}), "((1,2),(3,4))\r\n"},
        {PuxQuadObjectWithQuad(quad), "((0,0),(0,1),(2,1),(2,0))\r\n"},
        {text("say \"hi\"\\ \r\n\tend"), "\"say \\\"hi\\\"\\\\ \\r\\n\tend\"\r\n"},
        {PuxNumberWithInt(-42), "-42\r\n"},
        {PuxNumberWithFloat(0.25f), "0.25\r\n"},
        {PuxNew<PuxNullObject>(), "null\r\n"},
        {nullptr, "ERROR\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PuxValueToText(c.value, 0, 0)->cString(), std::string(c.text)) << describe(c.value);
    }
    EXPECT_TRUE(app.warnings.empty());

    // Data and error objects also write ERROR, but each one warns; an error's message appears in
    // its warning.
    PuxDictionary* d = dictionary();
    d->set(key("blob"), PuxDataWithLength(4));
    d->set(key("failure"), PuxErrorWithFormat("disk full"));
    EXPECT_EQ(written(d, 7), "blob: ERROR\r\nfailure: ERROR\r\n");
    ASSERT_EQ(app.warnings.size(), 2u);
    EXPECT_EQ(app.warnings[0], "Error trying to emit error [not error type] in a PuxDictionary!");
    EXPECT_EQ(app.warnings[1], "Error trying to emit error disk full in a PuxDictionary!");
}

TEST_F(DictionaryTextTest, ArraysAndNestedIndentation) {
    // At indent 0 the outer array's items sit at the margin and only nested contents are indented.
    // Indent 1 shifts every level by four spaces. Reading the text back gives the same structure.
    auto* array = PuxNew<PuxArray<PuxObject*>>();
    auto* inner = PuxNew<PuxArray<PuxObject*>>();
    inner->addObject(text("x"));
    array->addObject(inner);
    PuxDictionary* d = dictionary();
    d->set(key("k"), PuxNumberWithInt(1));
    array->addObject(d);
    EXPECT_EQ(std::string(array->textWithIndent(0, 0)->cString()),
              "[\r\n[\r\n    \"x\"\r\n]\r\n{\r\n    k: 1\r\n}\r\n]\r\n");
    EXPECT_EQ(std::string(array->textWithIndent(1, 0)->cString()),
              "[\r\n    [\r\n        \"x\"\r\n    ]\r\n    {\r\n        k: 1\r\n    }\r\n]\r\n");
    EXPECT_EQ(describe(parse(array->textWithIndent(1, 0)->cString())), "[[string x], {k=int 1}]");

    // Arrays of any element class are written alike.
    PuxDictionary* holder = dictionary();
    holder->set(key("pieces"), text("a,b")->splitByChar(','));
    EXPECT_EQ(written(holder, 1), "pieces: [\r\n    \"a\"\r\n    \"b\"\r\n]\r\n");
}

// The cases show that only letters, digits and underscores stay bare. Spaces, the empty key,
// quotes, backslashes, line breaks, structure characters, # and non-ASCII bytes all force quoting
// with escapes. Every written line reads back to the same key.
TEST_F(DictionaryTextTest, KeysAreBareOnlyWhenPlainWords) {
    const struct {
        const char* key;
        const char* line;
    } cases[] = {
        {"plain_Key9", "plain_Key9: 1\r\n"},
        {"my key", "\"my key\": 1\r\n"},
        {"", "\"\": 1\r\n"},
        {"a\"b", "\"a\\\"b\": 1\r\n"},
        {"back\\slash", "\"back\\\\slash\": 1\r\n"},
        {"two\nlines\r", "\"two\\nlines\\r\": 1\r\n"},
        {"}", "\"}\": 1\r\n"},
        {"#hash", "\"#hash\": 1\r\n"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\": 1\r\n"},
    };
    for (const auto& c : cases) {
        PuxDictionary* d = dictionary();
        d->set(key(c.key), PuxNumberWithInt(1));
        const std::string line = written(d, PuxTextNoEnclosing);
        EXPECT_EQ(line, c.line) << c.key;
        EXPECT_EQ(describe(parse(line)), "{" + std::string(c.key) + "=int 1}") << c.key;
    }
}

TEST_F(DictionaryTextTest, StringsThatLookLikeStructureSurvive) {
    // These strings are structure marks, comment starts, a keyword, a number and escapes. Written
    // and read back, each is still a string because the writer quotes every string and quoted
    // tokens are never structure or keywords.
    auto* array = PuxNew<PuxArray<PuxObject*>>();
    for (const char* s :
         {"]", "}", ",", "[", "{", "=", ":", "(", ")", "", "#", "//", "null", "1.5", "a\"b\\c\nd\re"})
        array->addObject(text(s));
    PuxDictionary* d = dictionary();
    d->set(key("list"), array);
    d->set(key("close"), text("}"));
    PuxObject* back = parse(written(d, PuxTextNoEnclosing));
    EXPECT_EQ(describe(back), describe(d));
}

TEST_F(DictionaryTextTest, FloatText) {
    // Text keeps six significant digits, so 1234567 becomes 1234570 and 999999.5 rounds up to
    // 1000000, and it never uses an exponent, which a bare value could not read. A whole value
    // that does not fit a 32-bit int gets ".0", so 3e9 stays a float instead of wrapping the way
    // the bare 3000000000 does; 2147480000 fits and gets no suffix. Infinities and NaN are written
    // as words.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {2.5f, "2.5"},
        {3.0f, "3"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {0.1f, "0.1"},
        {123456.0f, "123456"},
        {1234567.0f, "1234570"},
        {1e6f, "1000000"},
        {-2.5e7f, "-25000000"},
        {2147483520.0f, "2147480000"},
        {3e9f, "3000000000.0"},
        {-3e9f, "-3000000000.0"},
        {1e10f, "10000000000.0"},
        {FLT_MAX, "340282000000000000000000000000000000000.0"},
        {0.0001f, "0.0001"},
        {0.000015f, "0.000015"},
        {-1.234567e-5f, "-0.0000123457"},
        {1e-10f, "0.0000000001"},
        {std::numeric_limits<float>::denorm_min(), "0.0000000000000000000000000000000000000000000014013"},
        {999999.5f, "1000000"},
        {std::numeric_limits<float>::infinity(), "Inf"},
        {-std::numeric_limits<float>::infinity(), "-Inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) {
        char out[PuxDictionaryFloatTextSize];
        PuxDictionaryFloatText(c.value, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
}

// Every finite float, written and read back, is the float nearest to its value rounded to six
// significant digits; whole values read back as integers where they fit.
TEST_F(DictionaryTextTest, FloatsReadBackWithinSixDigits) {
    // A fixed seed gives the same 20000 random bit patterns on every run; non-finite ones are
    // dropped because the property covers finite floats only.
    std::mt19937 random(12345);
    PuxDictionary* d = dictionary();
    std::vector<float> values;
    for (int i = 0; i < 20000; i++) {
        uint32_t bits = random();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        values.push_back(value);
    }
    // The added values are edge cases: powers of two at the int limits, the largest and smallest
    // normal floats, the smallest denormal and values whose rounding carries into a new digit.
    for (float value : {1e6f, 16777216.0f, 2147483648.0f, -2147483648.0f, 4294967296.0f, FLT_MAX, -FLT_MAX,
                        FLT_MIN, std::numeric_limits<float>::denorm_min(), 999999.5f, 0.00009999995f})
        values.push_back(value);
    for (size_t i = 0; i < values.size(); i++) {
        d->set(PuxStringWithFormat("v%d", int(i)), PuxNumberWithFloat(values[i]));
    }
    auto* back = static_cast<PuxDictionary*>(parse(written(d, PuxTextNoEnclosing)));
    ASSERT_EQ(back->typeId(), PuxTypeDictionary) << describe(back);
    for (size_t i = 0; i < values.size(); i++) {
        // %.5e gives six significant digits (1234567 gives "1.23457e+06"), and strtof turns that
        // into the nearest float, 1234570.
        char expectedText[32];
        std::snprintf(expectedText, sizeof expectedText, "%.5e", double(values[i]));
        const float expected = std::strtof(expectedText, nullptr);
        PuxObject* read = back->objectForKey(PuxStringWithFormat("v%d", int(i)));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->typeId(), PuxTypeNumber) << values[i];
        EXPECT_EQ(read->floatValue(), expected) << values[i];
        // A value read as an integer must be whole, as the ".0" rule keeps floats that would not
        // fit.
        if (read->isIntegerNumber()) {
            EXPECT_EQ(expected, std::floor(expected)) << values[i];
        }
    }
}

TEST_F(DictionaryTextTest, CompactJson) {
    // Compact JSON is one line, "{ " then entries joined by ", " then " }", with keys and strings
    // escaped. Whole floats lose their fraction, so 2.5e6 writes as 2500000. An array is left out
    // and warns once, and the length check shows nothing else was written. An empty dictionary
    // gives "{  }", and null gives nullptr.
    PuxDictionary* d = dictionary();
    d->set(key("say \"x\""), text("a\\b\n"));
    EXPECT_EQ(std::string(jsonStringFromDict(d)->cString()), "{ \"say \\\"x\\\"\": \"a\\\\b\\n\" }");

    PuxDictionary* mixed = dictionary();
    mixed->set(key("i"), PuxNumberWithInt(-3));
    mixed->set(key("f"), PuxNumberWithFloat(2.5e6f));
    mixed->set(key("skip"), PuxNew<PuxArray<PuxObject*>>());
    const std::string json = jsonStringFromDict(mixed)->cString();
    EXPECT_NE(json.find("\"i\": -3"), std::string::npos) << json;
    EXPECT_NE(json.find("\"f\": 2500000"), std::string::npos) << json;
    EXPECT_EQ(json.find("skip"), std::string::npos) << json;
    EXPECT_EQ(json.size(), std::string("{ \"i\": -3, \"f\": 2500000 }").size()) << json;
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "bad value when exporting with jsonStringFromDict()");

    EXPECT_EQ(std::string(jsonStringFromDict(dictionary())->cString()), "{  }");
    EXPECT_EQ(jsonStringFromDict(nullptr), nullptr);
    // What the compact form writes, the reader takes back.
    EXPECT_EQ(describe(parse(jsonStringFromDict(mixed)->cString())), "{f=int 2500000; i=int -3}");
}

TEST_F(DictionaryTextTest, ParserStateCanBeReused) {
    // After a failed read the same parser reads new text cleanly, and it leaves lookup cleared.
    PuxJsonParser parser;
    EXPECT_EQ(describe(PuxJson(&parser, text("a = [1\n2\n3"), nullptr, false)),
              "error unknown marker around line 3");
    EXPECT_EQ(describe(PuxJson(&parser, text("b = 1"), nullptr, false)), "{b=int 1}");
    EXPECT_EQ(parser.lookup, nullptr);
}

TEST_F(DictionaryTextTest, StringParsesItselfAsTheTextForm) {
    // Parsing a string uses this same relaxed reader, so the braces and the trailing comma are
    // accepted.
    PuxObject* parsed = PuxNew<PuxString>("{ a: 1, }")->parse();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->typeId(), uint32_t(PuxTypeDictionary));
    EXPECT_EQ(static_cast<PuxDictionary*>(parsed)->intForKey("a", 0), 1);
}

} // namespace
