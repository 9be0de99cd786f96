// JSON reader and writer: the reader's relaxed dialect and its three messages, escapes and
// surrogate pairs, number vectors, the nesting limit; the writer's compact and pretty forms,
// escaping, reals that read back, null for what JSON cannot carry, and round trips.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZBoolean.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZJSON.h"
#include "runtime/KZLock.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class KZJSONTest : public ChannelRecorderTest {
protected:
    // Each test runs inside its own autorelease pool, so the strings and containers the helpers
    // autorelease stay alive until TearDown pops it.
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    static KZString* string(const std::string& text) {
        // The length is passed explicitly, so the bytes need no terminator and may contain any
        // value.
        return static_cast<KZString*>(KZAutorelease(KZStringInitWithBytes(
            KZAlloc(KZStringClass(), 0), text.data(), static_cast<int64_t>(text.size()))));
    }

    // The value; the message, if any, in error.
    static void* parse(const std::string& text, uint32_t options, std::string* error) {
        // The message starts null, so a parse that sets none reads back as an empty error.
        KZString* message = nullptr;
        void* value = KZJSONParse(string(text), options, &message);
        *error = message != nullptr ? KZStringGetCStringPtr(message) : "";
        return value;
    }

    // For input that must parse cleanly: any message fails the test, and the value may still be
    // null for "null".
    static void* parse(const std::string& text, uint32_t options = 0) {
        std::string error;
        void* value = parse(text, options, &error);
        EXPECT_EQ(error, "") << text;
        return value;
    }

    static std::string write(void* object, uint32_t options) {
        // Writes into an empty mutable string; KZJSONWrite must return 0, and the text is copied
        // out by byte length.
        KZString* out = static_cast<KZString*>(
            KZAutorelease(KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0)));
        EXPECT_EQ(KZJSONWrite(out, object, options), 0);
        return std::string(KZStringGetCStringPtr(out), static_cast<size_t>(KZStringGetByteLength(out)));
    }

    static std::string text(void* object) {
        // The type is checked first, so a value of the wrong type fails the expectation before its
        // bytes are read.
        EXPECT_TRUE(KZIsKindOfClass(object, KZStringClass()));
        return std::string(KZStringGetCStringPtr(static_cast<KZString*>(object)),
                           static_cast<size_t>(KZStringGetByteLength(static_cast<KZString*>(object))));
    }

    static std::vector<double> elements(KZNumber* number) {
        std::vector<double> values;
        // Every element is converted to double, so integer and float vectors can be compared
        // against the same kind of list.
        KZNumberVisitValues(
            number, KZEncodingTypeDouble,
            [](const void* value, size_t, void* context) {
                double real = 0;
                std::memcpy(&real, value, sizeof real);
                static_cast<std::vector<double>*>(context)->push_back(real);
            },
            &values);
        return values;
    }

    static KZNumber* vector(KZEncoding encoding, const void* values) {
        // values must hold as many elements of the encoding's type as the encoding's count says.
        return static_cast<KZNumber*>(
            KZAutorelease(KZNumberInit(KZAlloc(KZNumberClass(), 0), values, encoding)));
    }

    static void* newDictionary() { return KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0))); }
    static void* newList() { return KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0))); }
};

TEST_F(KZJSONTest, FailuresCarryTheirMessageAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Scan error on line 1"},
        {"\n\n", "Scan error on line 3"},
        {"  \t", "Scan error on line 1"},
        {"[1 2]", "Parse error on line 1"},
        {"[1,\n\n2 3]", "Parse error on line 3"},
        {"[,1]", "Parse error on line 1"},
        {"[1,2", "Parse error on line 1"},
        {"\xEF\xBB\xBF{}", "Parse error on line 1"},
        {"{\"a\" 1}", "Parse error on line 1"},
        {"{1:2}", "Parse error on line 1"},
        {"{true:2}", "Parse error on line 1"},
        {"{\"a\":}", "Parse error on line 1"},
        {"{\"a\":1,]", "Parse error on line 1"},
        {"[}", "Parse error on line 1"},
        {"[\"abc", "Parse error on line 1"},
        {"+1", "Parse error on line 1"},
        {"#[1,2]", "Parse error on line 1"},
    };
    for (const Case& item : cases) {
        std::string error;
        EXPECT_EQ(parse(item.text, 0, &error), nullptr) << item.text;
        EXPECT_EQ(error, item.message) << item.text;
    }
    // When an out message is supplied, nothing is sent to the channels.
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZJSONTest, WithoutOutErrorTheMessageIsAWarning) {
    // With no out parameter, the same failure is logged as a warning with the KZJSON prefix.
    EXPECT_EQ(KZJSONParse(string("[1 2]"), 0, nullptr), nullptr);
    EXPECT_EQ(texts(RecordedChannel::Warning),
              std::vector<std::string>{"WARNING: KZJSON: Parse error on line 1\n"});
}

TEST_F(KZJSONTest, AStrayClosingBracketFailsWithoutAMessage) {
    // A document that starts with a closing bracket yields null, leaves a supplied message
    // untouched and logs nothing in either form, exactly like a successful "null".
    for (const char* text : {"]", " }"}) {
        KZString* message = string("untouched");
        EXPECT_EQ(KZJSONParse(string(text), 0, &message), nullptr);
        EXPECT_EQ(std::string(KZStringGetCStringPtr(message)), "untouched");
        EXPECT_EQ(KZJSONParse(string(text), 0, nullptr), nullptr);
    }
    EXPECT_EQ(parse("null"), nullptr);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZJSONTest, ContainersAcceptTrailingCommasAndEmptiness) {
    // A trailing comma may close a list or an object.
    void* list = parse("[1,2,]");
    ASSERT_TRUE(KZIsKindOfClass(list, KZMutableListClass()));
    ASSERT_EQ(KZListGetCount(list), 2);
    EXPECT_EQ(KZNumberGetInt64(static_cast<KZNumber*>(KZListGetObjectAtIndex(list, 1))), 2);
    EXPECT_EQ(KZListGetCount(parse("[]")), 0);

    // For a duplicate key the last value wins, so "a" reads 3; the count is 3 because the
    // null-valued "n" still holds an entry.
    void* dictionary = parse("{\"a\" : [ ], \"b\":{},\"a\":3, \"n\":null,}");
    ASSERT_TRUE(KZIsKindOfClass(dictionary, KZMutableDictionaryClass()));
    EXPECT_EQ(KZDictionaryGetCount(dictionary), 3);
    EXPECT_EQ(KZDictionaryGetInt64(dictionary, string("a"), 0), 3);
    EXPECT_EQ(KZDictionaryGetCount(KZDictionaryGetObject(dictionary, string("b"))), 0);
    EXPECT_EQ(KZDictionaryGetObject(dictionary, string("n")), nullptr);

    // null inside a list takes up a slot and reads back as nullptr.
    void* withNull = parse("[null,true]");
    ASSERT_EQ(KZListGetCount(withNull), 2);
    EXPECT_EQ(KZListGetObjectAtIndex(withNull, 0), nullptr);
    EXPECT_EQ(KZListGetObjectAtIndex(withNull, 1), KZTrue());
}

TEST_F(KZJSONTest, BareTokensAndNumbers) {
    // Bare tokens match by prefix and ignore whatever follows, so "trueish" is true and "nullable"
    // is null.
    EXPECT_EQ(parse("trueish"), KZTrue());
    EXPECT_EQ(parse("falsehood"), KZFalse());
    EXPECT_EQ(parse("nullable"), nullptr);

    struct Case {
        const char* text;
        uint32_t type;
        double value;
    };
    // A number with a point or an exponent becomes a double, otherwise an Int64; trailing text is
    // dropped, so "12ab" gives 12, and a lone "-" yields 0.
    const Case cases[] = {
        {"12ab", KZEncodingTypeInt64, 12},
        {"-", KZEncodingTypeInt64, 0},
        {"-17", KZEncodingTypeInt64, -17},
        {"3.25", KZEncodingTypeDouble, 3.25},
        {"2e-3", KZEncodingTypeDouble, 0.002},
        {"1E+2", KZEncodingTypeDouble, 100},
        {"9223372036854775807", KZEncodingTypeInt64, 9223372036854775807.0},
    };
    for (const Case& item : cases) {
        KZNumber* number = static_cast<KZNumber*>(parse(item.text));
        ASSERT_TRUE(KZIsKindOfClass(number, KZNumberClass())) << item.text;
        EXPECT_EQ(KZNumberGetEncoding(number), KZEncode(item.type, 1)) << item.text;
        EXPECT_EQ(KZNumberGetDouble(number), item.value) << item.text;
    }
}

TEST_F(KZJSONTest, StringEscapes) {
    struct Case {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u20ac\"", "\xE2\x82\xAC"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uD83D\\uDE00!\"", "\xF0\x9F\x98\x80!"},
        {"\"a\\ud83db\"", "ab"},
        {"\"a\\ude00\\ud83db\"", "ab"},
        {"\"\\ud83d\\u0041\"", "A"},
        {"\"\\u0000x\"", "x"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
        {"\"line\nfeed\"", "line\nfeed"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {"\"unterminated", "unterminated"},
        {"\"cut \\u4", "cut \x04"},
        {"\"cut \\", "cut "},
    };
    for (const Case& item : cases)
        EXPECT_EQ(text(parse(item.text)), item.bytes) << item.text;
}

TEST_F(KZJSONTest, AnUnknownEscapeIsDroppedAndASuccessfulParseDiscardsItsMessage) {
    // The unknown escape \q disappears, and both of its neighbours are kept.
    EXPECT_EQ(text(parse("\"a\\qb\"")), "ab");
    std::string error;
    // The unknown escape does not fail a parse; only the missing bracket does, and once the list
    // is closed no message or warning remains.
    EXPECT_EQ(parse("[\"a\\qb\"", 0, &error), nullptr);
    EXPECT_EQ(error, "Parse error on line 1");
    EXPECT_EQ(text(KZListGetObjectAtIndex(parse("[\"a\\qb\"]"), 0)), "ab");
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZJSONTest, NumberVectors) {
    // With KZJSONNumberVectors, "#[" reads a vector: all integers give Int64 elements, and any
    // real makes every element Double.
    KZNumber* integers = static_cast<KZNumber*>(parse("#[1, 2,3]", KZJSONNumberVectors));
    ASSERT_NE(integers, nullptr);
    EXPECT_EQ(KZNumberGetEncoding(integers), KZEncode(KZEncodingTypeInt64, 3));
    EXPECT_EQ(elements(integers), (std::vector<double>{1, 2, 3}));

    KZNumber* reals = static_cast<KZNumber*>(parse("#[1,2.5]", KZJSONNumberVectors));
    EXPECT_EQ(KZNumberGetEncoding(reals), KZEncode(KZEncodingTypeDouble, 2));
    EXPECT_EQ(elements(reals), (std::vector<double>{1.0, 2.5}));

    // KZJSONVectorsAs32Bit narrows the element type: integers get the encoding checked below, and
    // reals become Float.
    const uint32_t narrow = KZJSONNumberVectors | KZJSONVectorsAs32Bit;
    KZNumber* integers32 = static_cast<KZNumber*>(parse("#[1,2,3]", narrow));
    EXPECT_EQ(KZNumberGetEncoding(integers32), 0x0B000003u);
    EXPECT_EQ(elements(integers32), (std::vector<double>{1, 2, 3}));
    KZNumber* floats = static_cast<KZNumber*>(parse("#[1,2.5]", narrow));
    EXPECT_EQ(KZNumberGetEncoding(floats), KZEncode(KZEncodingTypeFloat, 2));
    EXPECT_EQ(elements(floats), (std::vector<double>{1.0, 2.5}));

    // A single element still forms a vector of count 1, not a scalar.
    KZNumber* single = static_cast<KZNumber*>(parse("#[7]", KZJSONNumberVectors));
    EXPECT_EQ(KZNumberGetEncoding(single), KZEncode(KZEncodingTypeInt64, 1));

    void* inList = parse("[#[1,2],\"x\"]", KZJSONNumberVectors);
    ASSERT_EQ(KZListGetCount(inList), 2);

    // Unlike lists, vectors refuse emptiness and a trailing comma; they also require only numbers,
    // commas between them, "[" directly after "#", and no nesting.
    for (const char* bad : {"#[]", "#[1,]", "#[1,a]", "#[1 2]", "#1", "# [1]", "#[1,#[2]]", "#[\"1\"]"}) {
        std::string error;
        EXPECT_EQ(parse(bad, narrow, &error), nullptr) << bad;
        EXPECT_EQ(error, "Parse error on line 1") << bad;
    }
}

TEST_F(KZJSONTest, NestingDeeperThan512LevelsIsAParseError) {
    // Exactly 512 levels parse; one more level fails with a plain parse error, and so do far
    // deeper inputs.
    EXPECT_NE(parse(std::string(512, '[') + std::string(512, ']')), nullptr);
    for (size_t depth : {513, 600, 100000}) {
        std::string error;
        EXPECT_EQ(parse(std::string(depth, '['), 0, &error), nullptr);
        EXPECT_EQ(error, "Parse error on line 1");
    }
    std::string error;
    // Lists and objects count toward the same depth: 300 of each make 600 levels.
    EXPECT_EQ(parse(std::string(300, '[') + std::string(300, '{'), 0, &error), nullptr);
    EXPECT_EQ(error, "Parse error on line 1");
    // Vectors whose separators begin further vectors nest nothing either.
    std::string chained = "[\"a\" ";
    for (int i = 0; i < 50000; i++)
        chained += "#[1 ";
    EXPECT_EQ(parse(chained, KZJSONNumberVectors, &error), nullptr);
    EXPECT_EQ(error, "Parse error on line 1");
}

TEST_F(KZJSONTest, PrettyAndCompactForms) {
    // The 32-bit vector keeps its narrowed encoding in the dictionary before it is written.
    void* dictionary = parse("{\"b\":1,\"a\":#[1,2]}", KZJSONNumberVectors | KZJSONVectorsAs32Bit);
    EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(KZDictionaryGetObject(dictionary, string("a")))),
              0x0B000002u);
    // Options 7 give the pretty form with sorted keys and vector syntax: four-space indents, " : "
    // after keys, ", " between vector elements, and a trailing newline.
    EXPECT_EQ(write(dictionary, 7), "{\n    \"a\" : #[1, 2],\n    \"b\" : 1\n}\n");
    EXPECT_TRUE(messages().empty());
    // Without vector writing, the vector is written as a string of its elements separated by
    // spaces, and one warning is logged.
    EXPECT_EQ(write(dictionary, KZJSONSortedKeys), "{\"a\":\"1 2\",\"b\":1}");
    EXPECT_EQ(
        texts(RecordedChannel::Warning),
        std::vector<std::string>{
            "WARNING: KZJSON: Only scalar number encodings are supported. Writing vector as string.\n"});

    EXPECT_EQ(write(parse("{\"a\":[1,2]}"), KZJSONPrettyPrint),
              "{\n    \"a\" : [\n        1,\n        2\n    ]\n}\n");
    // In the pretty form, empty containers still open and close on separate lines; in the compact
    // form they close immediately.
    EXPECT_EQ(write(newDictionary(), KZJSONPrettyPrint), "{\n}\n");
    EXPECT_EQ(write(newDictionary(), 0), "{}");
    EXPECT_EQ(write(parse("[[],{}]"), KZJSONPrettyPrint), "[\n    [\n    ],\n    {\n    }\n]\n");
    EXPECT_EQ(write(parse("[true,false,null,\"s\",-3]"), 0), "[true,false,null,\"s\",-3]");
    // Null at the top level prints as null, followed by the pretty form's newline.
    EXPECT_EQ(write(nullptr, KZJSONPrettyPrint), "null\n");
}

TEST_F(KZJSONTest, RealsAreWrittenSoThatTheyReadBack) {
    KZOwned<KZNumber> half = own<KZNumber>(KZNewNumberWithFloat(1.5f));
    EXPECT_EQ(write(half.get(), 0), "1.5");
    // A whole-valued double is written with ".0" so that it reads back as a double and not as an
    // Int64.
    KZOwned<KZNumber> three = own<KZNumber>(KZNewNumberWithDouble(3));
    EXPECT_EQ(write(three.get(), 0), "3.0");

    // Each double must parse back exactly equal, across tiny, huge, negative and fractional
    // values.
    for (double value : {1e-7, 0.1234567891234, -2.5e-300, 1e20, 123456.75}) {
        KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithDouble(value));
        const std::string written = write(number.get(), 0);
        KZNumber* back = static_cast<KZNumber*>(parse(written));
        ASSERT_NE(back, nullptr) << written;
        EXPECT_EQ(KZNumberGetDouble(back), value) << written;
    }
    KZOwned<KZNumber> small = own<KZNumber>(KZNewNumberWithDouble(1e-7));
    // The exponent keeps at least two digits, as in "1e-07".
    EXPECT_EQ(write(small.get(), 0), "1e-07");

    // A float reads back as a double, which must write as the same text.
    for (float value : {1e-7f, 2.1e-8f, 0.123456789f, -3.3e-30f}) {
        KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithFloat(value));
        const std::string written = write(number.get(), 0);
        KZNumber* back = static_cast<KZNumber*>(parse(written));
        ASSERT_NE(back, nullptr) << written;
        // Narrowing the parsed double must give back the original float, and rewriting it must
        // reproduce the same text, so the written form must satisfy both.
        EXPECT_EQ(static_cast<float>(KZNumberGetDouble(back)), value) << written;
        EXPECT_EQ(write(back, 0), written);
    }
    KZOwned<KZNumber> tiny = own<KZNumber>(KZNewNumberWithFloat(2.1e-8f));
    EXPECT_EQ(write(tiny.get(), 0), "2.1e-08");

    // Float vector elements also get ".0", with ", " between them.
    const float floats[] = {1, 2, 3};
    EXPECT_EQ(write(vector(KZEncode(KZEncodingTypeFloat, 3), floats), KZJSONNumberVectors),
              "#[1.0, 2.0, 3.0]");
    const float fine[] = {0.1f, 1e-7f};
    const std::string written = write(vector(KZEncode(KZEncodingTypeFloat, 2), fine), KZJSONNumberVectors);
    KZNumber* back = static_cast<KZNumber*>(parse(written, KZJSONNumberVectors | KZJSONVectorsAs32Bit));
    ASSERT_NE(back, nullptr) << written;
    // memcmp checks the exact float bits after reading back with the 32-bit option.
    EXPECT_EQ(std::memcmp(KZNumberGetValuePtr(back), fine, sizeof fine), 0) << written;
}

TEST_F(KZJSONTest, WhatJSONCannotCarryIsWrittenAsNull) {
    // Values JSON cannot represent are written as null in place: a mutex, an infinite double, and
    // a vector with any NaN element, while the values around them are kept.
    void* list = newList();
    KZOwned<KZNumber> one = own<KZNumber>(KZNewNumberWithInt32(1));
    KZOwned<void> mutex = own<void>(KZMutexInit(KZAlloc(KZMutexClass(), 0)));
    // 1e308 * 10 exceeds the largest double, so the result is infinity.
    KZOwned<KZNumber> infinite = own<KZNumber>(KZNewNumberWithDouble(1e308 * 10));
    const double withNaN[] = {1, __builtin_nan("")};
    KZListAppendObject(list, one.get());
    KZListAppendObject(list, mutex.get());
    KZListAppendObject(list, infinite.get());
    KZListAppendObject(list, vector(KZEncode(KZEncodingTypeDouble, 2), withNaN));
    KZListAppendObject(list, one.get());
    const std::string written = write(list, KZJSONNumberVectors);
    EXPECT_EQ(written, "[1,null,null,null,1]");
    // The text written with nulls is valid JSON again.
    EXPECT_NE(parse(written), nullptr);
}

TEST_F(KZJSONTest, KeysAndStringsAreEscaped) {
    void* dictionary = newDictionary();
    // The key and value mix a quote, a backslash, control bytes, a tab, UTF-8 and a slash.
    KZDictionarySetObject(dictionary, string("a\"b\\"), string("x\x01y\x1f\t\xC3\xA9/"));
    const std::string written = write(dictionary, 0);
    EXPECT_EQ(written, "{\"a\\\"b\\\\\":\"x\\u0001y\\u001f\\t\xC3\xA9/\"}");
    // Reading the text back gives a dictionary equal to the original.
    EXPECT_TRUE(KZEqual(parse(written), dictionary));
}

TEST_F(KZJSONTest, SortedKeysFollowTheTextOrderAndThenTheBytes) {
    // Both documents hold the same pairs in different orders and must print identically, so
    // insertion order has no effect; the expected output puts the lone bytes 0x80 and 0x81 before
    // "a", and "é" last.
    for (const char* document : {"{\"b\":1,\"\xC3\xA9\":2,\"\x81\":3,\"\x80\":4,\"a\":5}",
                                 "{\"\x80\":4,\"a\":5,\"\x81\":3,\"b\":1,\"\xC3\xA9\":2}"}) {
        EXPECT_EQ(write(parse(document), KZJSONSortedKeys),
                  "{\"\x80\":4,\"\x81\":3,\"a\":5,\"b\":1,\"\xC3\xA9\":2}");
    }
}

TEST_F(KZJSONTest, WrittenDocumentsReadBackEqual) {
    const char* document =
        "{\"name\": \"Gloam\\n\\\"run\\\"\", \"list\": [1, -2, 3.5, true, false, null, [], {}],"
        " \"nested\": {\"z\": {\"y\": [\"\\u00e9\\ud83d\\ude00\"]}, \"a\": 0.001},"
        " \"vector\": #[0.25, 2, 1e-9], \"ints\": #[5, -6]}";
    void* value = parse(document, KZJSONNumberVectors);
    ASSERT_NE(value, nullptr);
    // Under each option set the text must read back equal and rewrite to the same text, so writing
    // stays stable across a round trip.
    for (uint32_t options : {4u, 5u, 6u, 7u}) {
        const std::string written = write(value, options);
        void* back = parse(written, KZJSONNumberVectors);
        EXPECT_TRUE(KZEqual(back, value)) << written;
        EXPECT_EQ(write(back, options), written);
    }
}

} // namespace
