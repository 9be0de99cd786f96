// The compiled-unit record writer: the exact bytes of an empty root function, the strings and
// constants sections, defaults and line runs, records in a row, the checks that refuse a record
// the reader could not run, a buffer that cannot grow, and the source name's last component.
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigUnitFormat.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

// Each test writes into a fresh buffer from makeUnitBuffer. The autorelease pool is set up for the
// thread first and drained afterwards, so buffers made during the test are released.
class UnitWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        unit = makeUnitBuffer();
        ASSERT_NE(unit, nullptr);
    }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    std::vector<uint8_t> bytes() const {
        return std::vector<uint8_t>(unit->bytes, unit->bytes + unit->length);
    }
    // Reads a 32-bit word at any byte position, aligned or not.
    uint32_t word(uint32_t position) const { return unit->readUInt32At(position); }

    // The root function of an empty source: no parameters, one slot for "this", OP_RETURN 0.
    FunctionRecord emptyRoot() {
        // Positional fields: a 16-character identifier, the name, the source path, 0 parameters, 1
        // local for "this", the flag that lands in the fourth count byte, no defaults, no
        // constants, the code and no line runs.
        return FunctionRecord{"ABCDEFGHIJKLMNOP", "$root$", "scripts/main.sp", 0, 1, false, {}, {},
                              returnOnly,         {}};
    }

    // Finds a section's tag at or after a position; returns the tag's position.
    uint32_t sectionAt(uint32_t tag, uint32_t from = 0) const {
        // Steps one byte at a time and stops at the first match, so a payload word equal to the
        // tag would be returned instead of the section.
        for (uint32_t at = from; at + 4 <= unit->length; at++) {
            if (word(at) == tag) return at;
        }
        ADD_FAILURE() << "no section " << std::hex << tag;
        // On a miss the test is failed and 0 is returned, which callers then use as an offset.
        return 0;
    }

    PuxData* unit = nullptr;
    // OP_RETURN with no operand bits, the only code word of the empty root.
    const std::vector<uint32_t> returnOnly = {OP_RETURN};
};

TEST_F(UnitWriterTest, EmptyRootFunctionIsTheDocumentedBytes) {
    FunctionRecord record = emptyRoot();
    ASSERT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::Written);

    // The record is 115 bytes, and its second word, 107, is the length after the first 8 bytes.
    // The header text is the identifier plus NUL, "$root$" plus NUL, and only "main.sp" plus NUL
    // from the path. The strings, constants, code, lines and end sections follow, each a tag and a
    // byte length before its body.
    std::vector<uint8_t> expected = {
        0x9C, 0x78, 0x41, 0x34, 107, 0,   0,    0,    0x25, 0xA1, 0x46, 0x7F, 0,   0,   0,   0,
        1,    0,    0,    0,    1,   4,   0x62, 0x4B, 0xF9, 0x16, 41,   0,    0,   0,   'A', 'B',
        'C',  'D',  'E',  'F',  'G', 'H', 'I',  'J',  'K',  'L',  'M',  'N',  'O', 'P', 0,   '$',
        'r',  'o',  'o',  't',  '$', 0,   'm',  'a',  'i',  'n',  '.',  's',  'p', 0,   0,   0,
        1,    0,    0,    0,    0,   0,   0xFF, 0xFA, 0x1C, 0x3F, 0x98, 0,    0,   0,   0, // strings
        0x3A, 0xC3, 0x4B, 0xFD, 0,   0,   0,    0,                                         // constants
        0x1D, 0x4D, 0xED, 0x55, 4,   0,   0,    0,    0x33, 0,    0,    0,                 // code
        0x42, 0x40, 0xD3, 0x62, 0,   0,   0,    0,                                         // lines
        0x1C, 0xA3, 0x0D, 0x47, 0,   0,   0,    0,                                         // end
    };
    ASSERT_EQ(expected.size(), 115u);
    EXPECT_EQ(bytes(), expected);
}

// Constants of every kind, including two strings and one null string, show where string bodies
// land and how each entry is encoded.
TEST_F(UnitWriterTest, ConstantsAndTheirStrings) {
    std::vector<UnitConstant> constants = {
        {ConstantString, 0, 0, "ab", -1},    {ConstantInt, -7, 0, nullptr, -1},
        {ConstantBool, 1, 0, nullptr, -1},   {ConstantFloat, 0, 1.5f, nullptr, -1},
        {ConstantString, 0, 0, "c", -1},     {ConstantBool, 0, 0, nullptr, -1},
        {ConstantString, 0, 0, nullptr, -1},
    };
    FunctionRecord record = emptyRoot();
    record.constants = constants;
    ASSERT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::Written);

    // The writer stores each string's offset back into the caller's constants: "ab" at 0, "c" at 3
    // after "ab" and its NUL, and the null string at 5, written as a lone NUL.
    EXPECT_EQ(constants[0].stringOffset, 0);
    EXPECT_EQ(constants[4].stringOffset, 3);
    EXPECT_EQ(constants[6].stringOffset, 5);

    uint32_t strings = sectionAt(UnitStringsTag);
    ASSERT_EQ(word(strings + 4), 6u);
    const uint8_t expectedStrings[] = {'a', 'b', 0, 'c', 0, 0};
    EXPECT_EQ(std::memcmp(unit->bytes + strings + 8, expectedStrings, 6), 0);

    // The constants section follows the 6-byte strings body directly, with no padding to a word
    // boundary.
    uint32_t entries = strings + 8 + 6;
    ASSERT_EQ(word(entries), UnitConstantsTag);
    // Each entry is two words, so 7 × 8 = 56 bytes.
    ASSERT_EQ(word(entries + 4), 7u * 8);
    // An entry's first word depends only on its kind. The second is the string offset, the int as
    // two's complement, the bool as 0 or 1, or the float's IEEE-754 bits, 0x3FC00000 for 1.5.
    const uint32_t expectedEntries[][2] = {
        {516, 0}, {258, static_cast<uint32_t>(-7)}, {258, 1}, {259, 0x3FC00000}, {516, 3}, {258, 0},
        {516, 5}};
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(word(entries + 8 + 8 * i), expectedEntries[i][0]) << i;
        EXPECT_EQ(word(entries + 12 + 8 * i), expectedEntries[i][1]) << i;
    }
    // The header counts the constants.
    uint32_t header = UnitHeaderBodyOffset + 17 + 7 + 8 + 4;
    EXPECT_EQ(word(header), 7u);
}

// An int-only pool still writes a strings section, with length 0 and the constants tag right after
// it.
TEST_F(UnitWriterTest, NoStringConstantsGiveAnEmptyStringsBody) {
    std::vector<UnitConstant> constants = {{ConstantInt, 4, 0, nullptr, -1}};
    FunctionRecord record = emptyRoot();
    record.constants = constants;
    ASSERT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::Written);
    uint32_t strings = sectionAt(UnitStringsTag);
    EXPECT_EQ(word(strings + 4), 0u);
    EXPECT_EQ(word(strings + 8), UnitConstantsTag);
}

TEST_F(UnitWriterTest, HeaderCountsDefaultsCodeAndLineRuns) {
    std::vector<UnitConstant> constants = {{ConstantInt, 10, 0, nullptr, -1},
                                           {ConstantInt, 20, 0, nullptr, -1}};
    std::vector<int32_t> defaults = {1, -1};
    // The bits set by 1u << 23 sit above the opcode and are copied through unchanged, as the code
    // check below shows.
    std::vector<uint32_t> code = {(1u << 23) | OP_PUSH_LOCAL, (1u << 23) | OP_RETURN, OP_RETURN};
    // Each run is three words, written in the order given.
    std::vector<LineRun> runs = {{3, 0, 1}, {4, 1, 2}};
    FunctionRecord record{
        "QWERTYUIOPASDFGH", "sum", "C:\\games\\src\\maths.sp", 3, 6, true, defaults, constants, code, runs};
    ASSERT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::Written);

    const char* texts = reinterpret_cast<const char*>(unit->bytes + UnitHeaderBodyOffset);
    EXPECT_STREQ(texts, "QWERTYUIOPASDFGH");
    EXPECT_STREQ(texts + 17, "sum");
    EXPECT_STREQ(texts + 21, "maths.sp");
    // The count bytes start at body offset 30 (17 + 4 + 9): 3 parameters, 2 defaults, 6 locals and
    // 1 for the flag.
    const uint8_t* counts = unit->bytes + UnitHeaderBodyOffset + 30;
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 6);
    EXPECT_EQ(counts[3], 1);
    // The constant count comes after the count bytes, then one word per default.
    uint32_t after = UnitHeaderBodyOffset + 34;
    EXPECT_EQ(word(after), 2u);
    EXPECT_EQ(word(after + 4), 1u);
    // A default of -1 is written as UnitNullDefault.
    EXPECT_EQ(word(after + 8), UnitNullDefault);
    EXPECT_EQ(unit->bytes[after + 12], UnitHeaderEndMarker);
    // The header length runs from the body start through the end marker byte: 34 bytes of text and
    // counts, 12 of words and 1 marker, 47 in all.
    EXPECT_EQ(word(UnitHeaderTagOffset + 4), after + 13 - UnitHeaderBodyOffset);

    uint32_t codeSection = sectionAt(UnitCodeTag);
    // 12 bytes hold the three code words.
    ASSERT_EQ(word(codeSection + 4), 12u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(word(codeSection + 8 + 4 * i), code[i]);
    // The lines section comes right after the code section's 8-byte head and its 12 bytes of code.
    uint32_t lines = codeSection + 20;
    ASSERT_EQ(word(lines), UnitLinesTag);
    ASSERT_EQ(word(lines + 4), 24u);
    const uint32_t expectedRuns[] = {3, 0, 1, 4, 1, 2};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(word(lines + 8 + 4 * i), expectedRuns[i]);
    // The end section closes the record with a zero length, and nothing follows it.
    EXPECT_EQ(word(lines + 32), UnitEndTag);
    EXPECT_EQ(word(lines + 36), 0u);
    EXPECT_EQ(unit->length, lines + 40);
    // The record length leaves out the magic and the length word themselves.
    EXPECT_EQ(word(UnitRecordLengthOffset), unit->length - 8);
}

// A second record is appended at the old length, 115, with its own magic, length and completion
// marker. The first record's marker stays complete.
TEST_F(UnitWriterTest, RecordsFollowEachOtherWithTheirOwnMarkers) {
    FunctionRecord first = emptyRoot();
    ASSERT_EQ(writeFunctionRecord(first, unit).status, RecordWriteStatus::Written);
    uint32_t second = unit->length;
    FunctionRecord other = emptyRoot();
    other.name = "helper";
    ASSERT_EQ(writeFunctionRecord(other, unit).status, RecordWriteStatus::Written);
    EXPECT_EQ(second, 115u);
    EXPECT_EQ(word(second), UnitRecordMagic);
    EXPECT_EQ(word(second + UnitRecordLengthOffset), unit->length - second - 8);
    EXPECT_EQ(word(second + UnitMarkerOffset), UnitCompletionMarker);
    EXPECT_EQ(word(UnitMarkerOffset), UnitCompletionMarker);
}

// Kinds 0, 5 and -1 fail even behind a valid first constant. The result names the offending kind
// and the buffer stays empty, so the check runs before any byte is written.
TEST_F(UnitWriterTest, IllegalConstantKindsAreRefusedBeforeWriting) {
    for (int32_t kind : {0, 5, -1}) {
        std::vector<UnitConstant> constants = {{ConstantInt, 1, 0, nullptr, -1}, {kind, 0, 0, nullptr, -1}};
        FunctionRecord record = emptyRoot();
        record.constants = constants;
        RecordWriteResult result = writeFunctionRecord(record, unit);
        EXPECT_EQ(result.status, RecordWriteStatus::IllegalConstant) << kind;
        EXPECT_EQ(result.constantKind, kind);
        EXPECT_EQ(unit->length, 0u);
    }
}

TEST_F(UnitWriterTest, RecordsTheReaderCouldNotRunAreRefused) {
    std::vector<UnitConstant> oneConstant = {{ConstantInt, 1, 0, nullptr, -1}};
    std::vector<int32_t> twoDefaults = {0, -1};
    std::vector<int32_t> outsideThePool = {1};
    std::vector<int32_t> negative = {-2};
    std::vector<uint32_t> noCode;
    struct Case {
        const char* what;
        int32_t parameters;
        int32_t locals;
        std::span<const int32_t> defaults;
        std::span<const uint32_t> code;
    };
    const std::vector<Case> cases = {
        {"no slot for this", 0, 0, {}, returnOnly},
        {"no slot for a parameter", 2, 2, {}, returnOnly},
        {"too many locals for the byte", 0, 256, {}, returnOnly},
        {"too many parameters for the byte", 256, 255, {}, returnOnly},
        {"negative parameters", -1, 1, {}, returnOnly},
        {"more defaults than parameters", 1, 3, twoDefaults, returnOnly},
        {"a default outside the pool", 1, 2, outsideThePool, returnOnly},
        {"a negative default other than null", 1, 2, negative, returnOnly},
        {"no code", 0, 1, {}, noCode},
    };
    // Each case breaks one rule. Locals must cover "this" plus every parameter. Locals and
    // parameters must fit a byte, and parameters can't be negative. Defaults can't outnumber
    // parameters and must index the one-entry pool or be -1. Code can't be empty.
    for (const Case& c : cases) {
        FunctionRecord record = emptyRoot();
        record.parameterCount = c.parameters;
        record.localCount = c.locals;
        record.defaultIndices = c.defaults;
        record.constants = oneConstant;
        record.code = c.code;
        EXPECT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::BadRecord) << c.what;
        // A refused record leaves the buffer untouched.
        EXPECT_EQ(unit->length, 0u) << c.what;
    }
}

TEST_F(UnitWriterTest, ABufferThatCannotGrowKeepsItsEarlierRecords) {
    // Room for one record and a part of the next; no growth step.
    PuxData* small = PuxDataWithLength(150);
    ASSERT_NE(small, nullptr);
    // The buffer is made 150 bytes long and its length is then set to 0. The first 115-byte record
    // fits, but a second would need 230 bytes in all.
    small->length = 0;
    FunctionRecord record = emptyRoot();
    ASSERT_EQ(writeFunctionRecord(record, small).status, RecordWriteStatus::Written);
    std::vector<uint8_t> first(small->bytes, small->bytes + small->length);
    // The failed write leaves both the length and the earlier bytes as they were.
    EXPECT_EQ(writeFunctionRecord(record, small).status, RecordWriteStatus::BufferFull);
    EXPECT_EQ(std::vector<uint8_t>(small->bytes, small->bytes + small->length), first);
    // A null buffer reports BufferFull too.
    EXPECT_EQ(writeFunctionRecord(record, nullptr).status, RecordWriteStatus::BufferFull);
}

TEST_F(UnitWriterTest, TheUnitBufferGrowsByItsStep) {
    EXPECT_EQ(unit->capacity, UnitBufferCapacity);
    EXPECT_EQ(unit->increment, UnitBufferIncrement);
    // The name replaces "$root$" and its NUL, 7 bytes, with 60000 characters and a NUL. The record
    // becomes 115 − 7 + 60001 = 60109 bytes.
    std::string longName(60000, 'n');
    FunctionRecord record = emptyRoot();
    record.name = longName.c_str();
    ASSERT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::Written);
    EXPECT_EQ(unit->length, 115u - 7 + 60001);
    // The completion marker is still written at the end of a record this long.
    EXPECT_EQ(word(UnitMarkerOffset), UnitCompletionMarker);
}

TEST(UnitSourceName, LastPathComponentForEitherSeparator) {
    struct Case {
        const char* path;
        const char* component;
    };
    const Case cases[] = {
        {"main.sp", "main.sp"},
        {"a/b", "b"},
        {"a\\b", "b"},
        {"dir\\sub/x.sp", "x.sp"},
        {"dir/sub\\x.sp", "x.sp"},
        {"a/", ""},
        {"/a", "/a"},
        {"\\a", "\\a"},
        {"", ""},
        {"C:\\games\\m.sp", "m.sp"},
    };
    // The component follows the last '/' or '\', whichever comes later. A separator at the very
    // start does not split, so "/a" comes back whole. A trailing separator gives an empty
    // component, and null gives null.
    for (const Case& c : cases)
        EXPECT_STREQ(unitSourceComponent(c.path), c.component) << c.path;
    EXPECT_EQ(unitSourceComponent(nullptr), nullptr);
}

} // namespace
