// The dictionary binary form: the exact bytes of small dictionaries, the string table (sharing,
// signed byte order, its 16-bit limit), numbers and symbols read back, every kind of damage
// reported as an error, the autodetecting and deciphering entry points, and text to binary to
// text round trips of a sample preferences file.
#include "DictionaryFormsTestSupport.h"
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using dictionary_forms::describe;

namespace {

using DictionaryBinaryBytes = std::vector<uint8_t>;

// Writes the value low byte first, so 23 becomes the bytes 0x17 0 0 0, the form every 32-bit field
// below takes.
void put32(DictionaryBinaryBytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

// A binary file around hand-made root bytes: header, root, then a string table of the texts in
// index order (the reader does not need them sorted).
DictionaryBinaryBytes assemble(const DictionaryBinaryBytes& root, const std::vector<std::string>& texts) {
    // Header: four fixed bytes, then a 1, then the table's offset, which is the 12 header bytes
    // plus the root's length.
    DictionaryBinaryBytes out = {1, 2, 3, 4};
    put32(out, 1);
    put32(out, uint32_t(12 + root.size()));
    out.insert(out.end(), root.begin(), root.end());
    // Index of the first offset slot, one past the 7 that leads the table.
    const size_t offsets = out.size() + 1;
    out.push_back(7);
    for (size_t i = 0; i < texts.size(); i++)
        put32(out, 0);
    // 0xFFFFFFFF ends the offset list; the 8 that follows leads the texts.
    put32(out, 0xFFFFFFFF);
    out.push_back(8);
    for (size_t i = 0; i < texts.size(); i++) {
        // The text's absolute position goes into its slot low byte first, so slot i names the i-th
        // text given.
        const uint32_t at = uint32_t(out.size());
        for (int k = 0; k < 4; k++)
            out[offsets + 4 * i + size_t(k)] = uint8_t(at >> (8 * k));
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        // Each text is NUL-terminated, which the unterminated-string case relies on when it drops
        // the last byte.
        out.push_back(0);
    }
    return out;
}

PuxData* dataOf(const DictionaryBinaryBytes& bytes) {
    PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
    // memcpy is skipped for empty input, since an empty vector's data() may be null.
    if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    return data;
}

PuxData* dataOf(const std::string& text) {
    return dataOf(DictionaryBinaryBytes(text.begin(), text.end()));
}

DictionaryBinaryBytes bytesOf(const PuxData* data) {
    return DictionaryBinaryBytes(data->bytes, data->bytes + data->length);
}

class DictionaryBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        // Warnings and errors are answered with PuxStatusHandled and recorded in app, so failing
        // writes return and the tests can count the messages.
        app.warningAnswer = PuxStatusHandled;
        app.errorAnswer = PuxStatusHandled;
    }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    static PuxDictionary* dictionary() { return PuxNew<PuxDictionary>(); }
    static PuxString* key(const char* text) { return PuxStringIntern(text); }
    static DictionaryBinaryBytes written(PuxObject* object) {
        PuxData* data = PuxDictionaryToBinaryData(object, 100);
        // A failed write gives null, which becomes an empty vector so tests can simply check for
        // emptiness.
        return data != nullptr ? bytesOf(data) : DictionaryBinaryBytes{};
    }
    static std::string readBack(PuxObject* object, PuxDictionary* lookup = nullptr) {
        // Writes, then reads back through the autodetecting entry point, optionally resolving
        // values through a lookup dictionary.
        return describe(PuxParseData(dataOf(written(object)), lookup));
    }

    RecordingApp app;
};

TEST_F(DictionaryBinaryTest, EmptyDictionaryBytes) {
    // 0x12 = 18 is the 12 header bytes plus the six root bytes, the same offset assemble would
    // compute; the table that follows holds no texts.
    const DictionaryBinaryBytes expected = {1, 2, 3, 4, 1, 0, 0, 0,    0x12, 0,    0,    0,
                                            2, 0, 0, 0, 0, 2, 7, 0xFF, 0xFF, 0xFF, 0xFF, 8};
    EXPECT_EQ(written(dictionary()), expected);
    EXPECT_EQ(readBack(dictionary()), "{}");
}

TEST_F(DictionaryBinaryTest, OneEntryBytes) {
    PuxDictionary* d = dictionary();
    d->set(key("a"), PuxNumberWithInt(1));
    const DictionaryBinaryBytes expected = {
        1, 2,    3, 4,   1, 0,    0, 0, 0x17, 0,    0,    0,          // magic, version, T = 23
        2, 1,    0, 0,   0, 0,    0, 5, 1,    0,    2,                // {a: integer text 1}
        7, 0x27, 0, 0,   0, 0x25, 0, 0, 0,    0xFF, 0xFF, 0xFF, 0xFF, // a at 39, 1 at 37
        8, '1',  0, 'a', 0,                                           // 1 sorts before a
    };
    EXPECT_EQ(written(d), expected);
    EXPECT_EQ(readBack(d), "{a=int 1}");
}

TEST_F(DictionaryBinaryTest, TextsAreSharedAndSortedAsSignedBytes) {
    PuxDictionary* d = dictionary();
    d->set(key("a"), PuxNew<PuxString>("B"));
    d->set(key("B"), PuxNew<PuxString>("a"));
    d->set(key("\xC3\xA9t\xC3\xA9"), PuxNew<PuxString>("a"));
    // Though "a" and "B" each serve as both a key and a value, the table stores each text once,
    // three texts in all.
    const DictionaryBinaryBytes bytes = written(d);
    // Three texts, each once; the one with bytes above 0x7F sorts first.
    const std::string tail(bytes.end() - 10, bytes.end());
    // Ten bytes: five of the first text, one of B, one of a, each with its NUL; as a signed byte
    // 0xC3 is negative, so that text sorts before 'B' and 'a'.
    EXPECT_EQ(tail, std::string("\xC3\xA9t\xC3\xA9\0B\0a\0", 10));
    EXPECT_EQ(readBack(d), "{\xC3\xA9t\xC3\xA9=string a; B=string a; a=string B}");
}

TEST_F(DictionaryBinaryTest, NumbersKeepTheirKind) {
    PuxDictionary* d = dictionary();
    d->set(key("half"), PuxNumberWithFloat(2.5f));
    d->set(key("whole"), PuxNumberWithFloat(3.0f));
    d->set(key("big"), PuxNumberWithFloat(3e9f));
    d->set(key("tiny"), PuxNumberWithFloat(1.5e-7f));
    d->set(key("int"), PuxNumberWithInt(-2000000000));
    d->set(key("text"), PuxNew<PuxString>("42"));
    PuxObject* back = PuxParseData(dataOf(written(d)), nullptr);
    // Floats stay floats even when whole, the int stays an int, and the string "42" stays a string
    // although it reads as a number.
    EXPECT_EQ(describe(back), "{big=float 3e+09; half=float 2.5; int=int -2000000000; text=string 42; "
                              "tiny=float 1.5e-07; whole=float 3}");
    // A whole float comes back as the shared whole-number instance.
    EXPECT_EQ(static_cast<PuxDictionary*>(back)->objectForCStringKey("whole"), PuxNumberWithFloat(3.0f));
    const DictionaryBinaryBytes bytes = written(d);
    const std::string all(bytes.begin(), bytes.end());
    // Floats are written as plain decimal text, not exponent form: 3e9 as "3000000000.0" and
    // 1.5e-7 as "0.00000015", each NUL-terminated in the table.
    EXPECT_NE(all.find(std::string("3000000000.0\0", 13)), std::string::npos);
    EXPECT_NE(all.find(std::string("0.00000015\0", 11)), std::string::npos);
}

TEST_F(DictionaryBinaryTest, GeometryAndNullRoundTrip) {
    PuxDictionary* d = dictionary();
    d->set(key("p"), PuxPointObjectWithPoint(PuxPoint{1.5f, -2}));
    d->set(key("r"), PuxRectObjectWithRect(PuxRect{{1, 2}, {3, 4}}));
    d->set(key("q"), PuxQuadObjectWithQuad(PuxQuad{{{0, 0}, {0, 1}, {2, 1}, {2, 0}}}));
    d->set(key("n"), PuxNew<PuxNullObject>());
    auto* list = PuxNew<PuxArray<PuxObject*>>();
    list->addObject(PuxNumberWithInt(1));
    list->addObject(PuxNew<PuxDictionary>());
    d->set(key("list"), list);
    d->set(key("pieces"), PuxNew<PuxString>("x;y")->splitByChar(';'));
    EXPECT_EQ(readBack(d), "{list=[int 1, {}]; n=null; p=point (1.5,-2); pieces=[string x, string y]; "
                           "q=quad (0,0)(0,1)(2,1)(2,0); r=rect (1,2)(3,4)}");
}

TEST_F(DictionaryBinaryTest, LookupResolvesValuesNeverKeys) {
    PuxDictionary* lookup = dictionary();
    // The lookup maps texts to values; only the string values of the dictionary being read are
    // replaced through it.
    lookup->set(key("42"), PuxNew<PuxString>("x"));
    lookup->set(key("SEVEN"), PuxNumberWithInt(7));
    lookup->set(key("HALF"), PuxNumberWithFloat(0.5f));
    PuxDictionary* d = dictionary();
    d->set(key("42"), PuxNew<PuxString>("42"));
    d->set(key("s"), PuxNew<PuxString>("SEVEN"));
    d->set(key("h"), PuxNew<PuxString>("HALF"));
    // The key "42" stays as written although the lookup has that text; the string values are
    // resolved and come back as strings holding the resolved value's text.
    EXPECT_EQ(readBack(d, lookup), "{42=string x; h=string 0.5; s=string 7}");

    // Number markers read the resolved text.
    const DictionaryBinaryBytes root = {2, 2, 0, 0, 0, 0, 0, 5, 1, 0, 2, 0, 6, 3, 0, 2};
    // The texts take indices 0 to 3 in the order given, and the hand-made root names them by
    // index.
    PuxObject* back = PuxParseData(dataOf(assemble(root, {"i", "SEVEN", "f", "HALF"})), lookup);
    EXPECT_EQ(describe(back), "{f=float 0.5; i=int 7}");
}

TEST_F(DictionaryBinaryTest, DetectsTheFormByItsFirstBytes) {
    // Null data gives null, while empty data reads as an empty dictionary and raises no warning.
    EXPECT_EQ(PuxParseData(nullptr, nullptr), nullptr);
    EXPECT_EQ(describe(PuxParseData(dataOf(DictionaryBinaryBytes{}), nullptr)), "{}");
    EXPECT_TRUE(app.warnings.empty());
    const struct {
        DictionaryBinaryBytes bytes;
        const char* expected;
    } cases[] = {
        {{'a'}, "error Missing = or : around line 1"},
        {{'a', '=', '1'}, "{a=int 1}"},
        {{'a', ':', '2', ' '}, "{a=int 2}"},
        {{1, 2, 3, 4}, "error Missing = or : around line 1"},
        {{'x', '=', '5', 0, 'z', 'z'}, "{x=int 5}"},
        {{1, 2, 3, 5, 0}, "error Missing = or : around line 1"},
        {{'[', '1', ']', 1, 2, 3, 4}, "[int 1]"},
    };
    // The first bytes decide the reader: the header bytes alone or a changed fourth byte go to the
    // text parser, the text reader stops at a NUL, and text followed by header bytes still reads
    // as text.
    for (const auto& c : cases) {
        // The case's size is streamed so a failure shows which row broke.
        EXPECT_EQ(describe(PuxParseData(dataOf(c.bytes), nullptr)), c.expected) << c.bytes.size();
    }
}

TEST_F(DictionaryBinaryTest, DamagedDataGivesErrors) {
    const DictionaryBinaryBytes entry = {2, 1, 0, 0, 0, 0, 0, 4, 1, 0, 2}; // {text 0: text 1}
    const struct {
        DictionaryBinaryBytes bytes;
        const char* expected;
    } cases[] = {
        {{5, 5, 5, 5, 5}, "error Missing = or : around line 1"},
        {{1, 2, 3, 4, 1, 0, 0, 0, 0xFF, 0, 0, 0, 2, 0, 0, 0, 0, 2}, "error Missing string table"},
        {{1, 2, 3, 4, 1, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 0, 2}, "error Missing string table"},
        {assemble({3, 0, 0, 0, 0, 3}, {}), "error Illegal dict start marker: 3"},
        {assemble({2, 0, 0, 0, 0, 3}, {}), "error Illegal dict end marker"},
        {assemble({2, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2, 2}, {"k"}), "error Illegal array end marker"},
        {assemble({2, 1, 0, 0, 0, 0, 0, 12, 2}, {"k"}), "error Illegal marker: 12"},
        {assemble({2, 1, 0, 0, 0, 0, 0, 7, 2}, {"k"}), "error Illegal marker: 7"},
        {assemble({2, 1, 0, 0, 0, 0, 0, 0, 2}, {"k"}), "error Illegal marker: 0"},
        {assemble(entry, {"k"}), "error String index 1 outside the table"},
        {assemble({2, 1, 0, 0, 0, 0, 0, 11, 9, 9, 2}, {"k"}), "error String index 2313 outside the table"},
        {assemble({2, 5, 0, 0, 0, 0, 0, 1}, {"k"}), "error Illegal marker: 0"},
    };
    // Each damaged form comes back through the autodetecting entry point as an error object naming
    // the fault, never as null.
    for (const auto& c : cases) {
        EXPECT_EQ(describe(PuxParseData(dataOf(c.bytes), nullptr)), c.expected) << c.expected;
    }

    // Offsets that point outside the data, or at a text without its end.
    DictionaryBinaryBytes outside = assemble(entry, {"k", "v"});
    // Byte 24 is the low byte of the first offset slot (12 header bytes, 11 root bytes, then the
    // 7), so 0xF0 points it at 240, past the data.
    outside[24] = 0xF0;
    EXPECT_EQ(describe(PuxParseData(dataOf(outside), nullptr)), "error String offset 240 outside the data");
    DictionaryBinaryBytes unterminated = assemble(entry, {"k", "v"});
    // Dropping the last byte removes the NUL after "v", which starts at 24 + 8 offset bytes + 4
    // end-marker bytes + 1 + "k\0" = 39.
    unterminated.pop_back();
    EXPECT_EQ(describe(PuxParseData(dataOf(unterminated), nullptr)),
              "error Unterminated string at offset 39");

    // A key index outside the table stores nothing for its entry; the rest reads.
    const DictionaryBinaryBytes keyOutside = {2, 2, 0, 0, 0, 9, 0, 1, 0, 0, 1, 2};
    EXPECT_EQ(describe(PuxParseData(dataOf(assemble(keyOutside, {"k"})), nullptr)), "{k=null}");

    // The reader's own entry point gives null and leaves the error as the last status.
    PuxClearLastStatus();
    // Here damage gives null instead of an error object, and PuxLastError carries the error
    // status.
    EXPECT_EQ(PuxParseBinaryDictionary(dataOf(assemble({2, 0, 0, 0, 0, 3}, {})), nullptr), nullptr);
    EXPECT_EQ(PuxLastError()->status, PuxStatusError);
    // Bytes that are not the binary form also give null: this entry point does not fall back to
    // the text parser as PuxParseData does.
    EXPECT_EQ(PuxParseBinaryDictionary(dataOf(DictionaryBinaryBytes{5, 5, 5, 5, 5}), nullptr), nullptr);
    EXPECT_EQ(PuxParseBinaryDictionary(nullptr, nullptr), nullptr);
}

TEST_F(DictionaryBinaryTest, StringTableWithoutItsEndMarkerStillReads) {
    // The texts stand before the table, whose offset list simply runs to the end of the data.
    DictionaryBinaryBytes bytes = {1, 2, 3, 4, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 4, 1, 0, 2};
    const uint32_t texts = uint32_t(bytes.size());
    for (char c : std::string("k\0v\0", 4))
        bytes.push_back(uint8_t(c));
    const uint32_t table = uint32_t(bytes.size());
    // The table starts at 27, the 23 bytes of header and root plus "k\0v\0", so its low byte alone
    // is the offset.
    bytes[8] = uint8_t(table);
    bytes.push_back(7);
    put32(bytes, texts);
    // Offsets 23 and 25 name "k" and "v"; no 0xFFFFFFFF follows, so the list ends with the data.
    put32(bytes, texts + 2);
    EXPECT_EQ(describe(PuxParseData(dataOf(bytes), nullptr)), "{k=string v}");
}

TEST_F(DictionaryBinaryTest, StringTableCannotOverlapBeyondTheData) {
    // One long text named by every offset inside it: reading it would intern ever shorter copies.
    DictionaryBinaryBytes bytes = {1, 2, 3, 4, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    const uint32_t texts = uint32_t(bytes.size());
    bytes.insert(bytes.end(), 4000, 'x');
    bytes.push_back(0);
    // With texts at 18, 4000 x's and a NUL put the table at 4019, which needs the second offset
    // byte as well.
    bytes[8] = uint8_t(bytes.size());
    bytes[9] = uint8_t(bytes.size() >> 8);
    bytes.push_back(7);
    // 4000 offsets of four bytes each, 16,000 bytes, each naming a later start inside the one
    // text.
    for (uint32_t offset = 0; offset < 4000; offset++)
        put32(bytes, texts + offset);
    EXPECT_EQ(describe(PuxParseData(dataOf(bytes), nullptr)), "error String table larger than the data");

    // Repeating one offset shares one string and reads as before.
    DictionaryBinaryBytes repeated = {1, 2, 3, 4, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1, 0, 4, 1, 0, 2};
    const uint32_t text = uint32_t(repeated.size());
    for (char c : std::string("k\0", 2))
        repeated.push_back(uint8_t(c));
    repeated[8] = uint8_t(repeated.size());
    repeated.push_back(7);
    // A thousand slots all naming the same text read as one shared string, used for both key and
    // value.
    for (int i = 0; i < 1000; i++)
        put32(repeated, text);
    EXPECT_EQ(describe(PuxParseData(dataOf(repeated), nullptr)), "{k=string k}");
}

TEST_F(DictionaryBinaryTest, ReadingLeavesTheCursorAfterTheRoot) {
    PuxDictionary* d = dictionary();
    d->set(key("a"), PuxNumberWithInt(1));
    PuxData* data = dataOf(written(d));
    ASSERT_NE(PuxParseBinaryDictionary(data, nullptr), nullptr);
    // 23 is the 12 header bytes plus the 11 root bytes, the same table offset the one-entry file's
    // header holds.
    EXPECT_EQ(data->cursor, 23u); // the root ends where the string table starts
}

// Every cut and every single changed byte of a real file reads as a dictionary or an error.
TEST_F(DictionaryBinaryTest, DamageNeverReadsOutsideTheData) {
    std::ifstream file(GLOAMRUN_FIXTURES "/Prefs.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The source comes from the text form, so the damage loops cover whatever the sample
    // preferences hold.
    PuxObject* source = PuxParseData(dataOf(text), nullptr);
    ASSERT_EQ(source->typeId(), PuxTypeDictionary) << describe(source);
    const DictionaryBinaryBytes good = written(source);
    ASSERT_FALSE(good.empty());
    // Every prefix from the empty one up to one byte short of the whole file.
    for (size_t length = 0; length < good.size(); length++) {
        // Each pass drains its own autoreleased objects, so thousands of reads do not pile up
        // until TearDown.
        PuxAutoreleaseScope scope;
        // Exactly as long as the cut, so that the sanitizer sees any read past its end.
        auto* cut = static_cast<uint8_t*>(std::malloc(length + 1));
        std::memcpy(cut, good.data(), length);
        PuxObject* result = PuxParseData(PuxDataWithBytesNoCopy(cut, uint32_t(length)), nullptr);
        // A cut only has to give a non-null result.
        ASSERT_NE(result, nullptr) << length;
    }
    for (size_t at = 0; at < good.size(); at++) {
        // Four changes per byte: zero, 0xFF, one more than before, and the top bit flipped.
        for (uint8_t change : {uint8_t(0), uint8_t(0xFF), uint8_t(good[at] + 1), uint8_t(good[at] ^ 0x80)}) {
            PuxAutoreleaseScope scope;
            DictionaryBinaryBytes damaged = good;
            damaged[at] = change;
            PuxObject* result = PuxParseData(dataOf(damaged), nullptr);
            ASSERT_NE(result, nullptr) << at;
            // An array is allowed because a changed leading byte can send the data to the text
            // parser, which reads arrays too, as the detection cases show.
            ASSERT_TRUE(result->typeId() == PuxTypeDictionary || result->typeId() == PuxTypeError ||
                        result->typeId() == PuxTypeArray)
                << at;
        }
    }
}

TEST_F(DictionaryBinaryTest, NestingIsBounded) {
    PuxDictionary* root = dictionary();
    PuxDictionary* level = root;
    // Root plus PuxDictionaryMaxDepth - 1 inner levels: the deepest nesting the writer accepts.
    for (int depth = 1; depth < PuxDictionaryMaxDepth; depth++) {
        PuxDictionary* inner = dictionary();
        level->set(key("in"), inner);
        level = inner;
    }
    const DictionaryBinaryBytes deepest = written(root);
    ASSERT_FALSE(deepest.empty());
    EXPECT_EQ(describe(PuxParseData(dataOf(deepest), nullptr)).size(), describe(root).size());

    // One more level passes the limit: the write returns null and reports exactly one warning.
    level->set(key("in"), dictionary());
    EXPECT_TRUE(written(root).empty());
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0],
              "Error trying to emit PuxDictionary nested deeper than 256 in a PuxDictionary!");

    // A hand-made file nested far deeper is refused without recursing through it.
    DictionaryBinaryBytes nested = {2, 1, 0, 0, 0, 0, 0};
    // A hundred thousand levels, far past the writer's limit.
    for (int i = 0; i < 100000; i++) {
        nested.insert(nested.end(), {3, 1, 0, 0, 0});
    }
    EXPECT_EQ(describe(PuxParseData(dataOf(assemble(nested, {"k"})), nullptr)), "error Nesting too deep");
}

TEST_F(DictionaryBinaryTest, ValuesWithoutABinaryFormFailTheWrite) {
    PuxDictionary* d = dictionary();
    d->set(key("ok"), PuxNumberWithInt(1));
    // A data object has no binary form, so the whole write fails although "ok" alone would write.
    d->set(key("blob"), PuxDataWithLength(3));
    EXPECT_EQ(PuxDictionaryToBinaryData(d, 100), nullptr);
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "Error trying to emit PuxData in a PuxDictionary!");

    // Error values have no binary form either; the warning quotes the error's text.
    PuxDictionary* failed = dictionary();
    failed->set(key("why"), PuxErrorWithFormat("disk full"));
    EXPECT_EQ(PuxDictionaryToBinaryData(failed, 100), nullptr);
    EXPECT_EQ(app.warnings.back(), "Error trying to emit error disk full in a PuxDictionary!");

    EXPECT_EQ(PuxDictionaryToBinaryData(nullptr, 100), nullptr);
    // A root that is not a dictionary fails too, with the same warning naming its class.
    EXPECT_EQ(PuxDictionaryToBinaryData(PuxNew<PuxArray<PuxObject*>>(), 100), nullptr);
    EXPECT_EQ(app.warnings.back(), "Error trying to emit PuxArray in a PuxDictionary!");

    // An error as the root is reported as fatal rather than as a warning, with its text after
    // "JSON error:".
    EXPECT_EQ(PuxDictionaryToBinaryData(PuxErrorWithFormat("bad file"), 100), nullptr);
    ASSERT_EQ(app.fatals.size(), 1u);
    EXPECT_NE(app.fatals[0].find("JSON error: bad file"), std::string::npos) << app.fatals[0];
}

TEST_F(DictionaryBinaryTest, StringTableHoldsSixteenBitIndices) {
    PuxDictionary* full = dictionary();
    // 65536 distinct key texts, the most that 16-bit indices can number, write and read back
    // without an error.
    for (int i = 0; i < 65536; i++)
        full->set(PuxStringWithFormat("k%d", i), PuxNew<PuxNullObject>());
    const DictionaryBinaryBytes bytes = written(full);
    ASSERT_FALSE(bytes.empty());
    auto* back = PuxParseData(dataOf(bytes), nullptr);
    ASSERT_EQ(back->typeId(), PuxTypeDictionary);
    EXPECT_EQ(static_cast<PuxDictionary*>(back)->count(), 65536);
    EXPECT_TRUE(app.errors.empty());

    // One more text, 65537 in all, is reported through errors rather than warnings, and the write
    // returns null.
    full->set(key("one more"), PuxNew<PuxNullObject>());
    EXPECT_EQ(PuxDictionaryToBinaryData(full, 100), nullptr);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_NE(app.errors[0].find("json string table too big."), std::string::npos) << app.errors[0];
}

std::string fixture(const char* name) {
    // A missing file gives an empty string, which the first assertion of the test catches.
    std::ifstream file(std::string(GLOAMRUN_FIXTURES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(DictionaryBinaryTest, PreferencesRoundTripByteForByte) {
    const std::string text = fixture("Prefs.json");
    ASSERT_FALSE(text.empty());
    PuxObject* fromText = PuxParseData(dataOf(text), nullptr);
    ASSERT_EQ(fromText->typeId(), PuxTypeDictionary) << describe(fromText);
    // The text writer reproduces the file byte for byte, so the later comparisons against the text
    // test the binary path alone.
    EXPECT_EQ(PuxDictionaryToText(fromText)->cString(), text);

    PuxData* binary = PuxDictionaryToBinaryData(fromText, 100);
    ASSERT_NE(binary, nullptr);
    PuxObject* fromBinary = PuxParseData(binary, nullptr);
    ASSERT_EQ(fromBinary->typeId(), PuxTypeDictionary) << describe(fromBinary);
    EXPECT_EQ(PuxDictionaryToText(fromBinary)->cString(), text);
    // Writing the dictionary read from binary again gives the very same bytes.
    EXPECT_EQ(bytesOf(PuxDictionaryToBinaryData(fromBinary, 100)), bytesOf(binary));

    // Both dictionaries, rendered with the same textWithIndent arguments, must give the same text.
    auto* sorted = static_cast<PuxDictionary*>(fromText)->textWithIndent(0, 7);
    EXPECT_EQ(static_cast<PuxDictionary*>(fromBinary)->textWithIndent(0, 7)->cString(),
              std::string(sorted->cString()));
}

TEST_F(DictionaryBinaryTest, DecipheringEntryPoint) {
    // A fixed, nonzero key built from each byte's index: byte i is i * 17 + 3.
    PuxCipherKey key{};
    for (int i = 0; i < 16; i++)
        key.bytes[i] = uint8_t(i * 17 + 3);
    PuxDictionary* d = dictionary();
    d->set(PuxStringIntern("Name"), PuxNew<PuxString>("v"));
    PuxData* binary = PuxDictionaryToBinaryData(d, 100);
    PuxData* sealedBinary = binary->encrypt(&key);
    EXPECT_EQ(describe(PuxParseDataWithKey(sealedBinary, &key, nullptr, true)), "{Name=string v}");

    // The text form is sealed as its eight raw characters, without a NUL.
    PuxData* sealedText = PuxEncryptBytes("Name = v", 8, &key);
    // With the last argument true the text form's keys come back lower-cased; the binary form kept
    // "Name" even with true.
    EXPECT_EQ(describe(PuxParseDataWithKey(sealedText, &key, nullptr, true)), "{name=string v}");
    EXPECT_EQ(describe(PuxParseDataWithKey(sealedText, &key, nullptr, false)), "{Name=string v}");
    // Plain data with a null key is parsed as is, its keys lower-cased under the same flag.
    EXPECT_EQ(describe(PuxParseDataWithKey(dataOf(std::string("Name = v")), nullptr, nullptr, true)),
              "{name=string v}");

    PuxCipherKey other = key;
    // One bit flipped in the key is enough for the sealed data to be refused with an error.
    other.bytes[0] ^= 1;
    EXPECT_EQ(describe(PuxParseDataWithKey(sealedText, &other, nullptr, false)),
              "error data does not decipher");
    // Null data gives an error object here, where PuxParseData gives null.
    EXPECT_EQ(describe(PuxParseDataWithKey(nullptr, &key, nullptr, false)), "error data is nullptr");

    app.warnings.clear();
    // Unlike PuxParseData, which took empty data quietly, this entry point warns about the empty
    // input.
    EXPECT_EQ(describe(PuxParseDataWithKey(dataOf(DictionaryBinaryBytes{}), nullptr, nullptr, false)), "{}");
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "PuxJson: Empty input string");
}

TEST_F(DictionaryBinaryTest, BytesEntryPointTakesTheBlockOver) {
    PuxDictionary* d = dictionary();
    d->set(key("a"), PuxNumberWithInt(1));
    const DictionaryBinaryBytes bytes = written(d);
    // A heap copy, since PuxParseBytes takes over a block it parses.
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    PuxObject* stored = nullptr;
    // The parsed object is returned and also stored through the out pointer.
    PuxObject* result = PuxParseBytes(block, uint32_t(bytes.size()), &stored);
    EXPECT_EQ(result, stored);
    EXPECT_EQ(describe(result), "{a=int 1}");

    // A stack array is passed only because, with a null out pointer, nothing is parsed and the
    // block is not taken.
    char text[] = "x = 2";
    EXPECT_EQ(PuxParseBytes(text, 5, nullptr), nullptr); // nothing parsed, the block stays ours
    auto* textBlock = static_cast<char*>(std::malloc(5));
    std::memcpy(textBlock, text, 5);
    EXPECT_EQ(describe(PuxParseBytes(textBlock, 5, &stored)), "{x=int 2}");
}

} // namespace
