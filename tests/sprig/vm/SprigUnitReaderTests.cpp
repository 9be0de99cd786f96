// The compiled-unit reader over hand-made units: an empty root function, two records in a row,
// every truncation of both, the completion marker, a table of damaged fields, line records and
// the breakpoint map, the counted references a prototype holds, and units from the writer.
#include "SprigHeapTest.h"
#include "SprigUnitBytes.h"

#include "sprig/vm/SprigBreakpointMap.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigUnitReader.h"

#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <functional>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

// Every prototype a test makes through newPrototype is kept in prototypes, so it is released even
// when an assertion ends the test early. Tests that release one themselves must first take it out
// of the list.
class UnitReaderTest : public SprigHeapTest {
protected:
    void TearDown() override {
        // The prototypes are released before the base fixture's teardown runs, so the references
        // they hold on interned strings are given back while the string table still exists.
        for (FunctionProto* prototype : prototypes)
            PuxRelease(prototype);
        prototypes.clear();
        SprigHeapTest::TearDown();
    }

    FunctionProto* newPrototype() {
        // The new prototype is recorded before it is returned, so that read() can hand it to
        // readFunctionRecord and the fixture still owns it whatever the result.
        prototypes.push_back(PuxNewKept<FunctionProto>(nullptr));
        return prototypes.back();
    }

    // Each call reads into a fresh prototype, even when the read is expected to fail. *out
    // receives it in every case. position may be null, and the buffer's size is narrowed to 32
    // bits, as the reader takes it.
    int32_t read(const std::vector<uint8_t>& unit, uint32_t* position, FunctionProto** out = nullptr,
                 BreakpointMap* breakpoints = nullptr) {
        FunctionProto* prototype = newPrototype();
        if (out != nullptr) *out = prototype;
        return readFunctionRecord(prototype, unit.data(), static_cast<uint32_t>(unit.size()), position,
                                  breakpoints);
    }

    // Reads record after record from 0; true when the unit reads to its end.
    bool readsWhole(const std::vector<uint8_t>& unit) {
        // UnitRecordMore means another record follows, so the loop goes on from the advanced
        // position. UnitRecordLast accepts the unit only if nothing is left over, so trailing
        // bytes make it false. Any other result makes it false.
        uint32_t position = 0;
        for (;;) {
            int32_t result = read(unit, &position);
            if (result == UnitRecordLast) return position == unit.size();
            if (result != UnitRecordMore) return false;
        }
    }

    // A function of two parameters, one defaulted, with every kind of constant and three runs.
    static HandRecord greet() {
        HandRecord r;
        r.guid = "QWERTYUIOPASDFGH";
        r.name = "greet";
        r.source = "lib.sp";
        r.parameters = 2;
        r.defaults = 1;
        r.locals = 4;
        r.upvalues = 1;
        r.defaultIndices = {3};
        // The explicit count of 5 keeps the embedded NULs, giving "ab" at offset 0 and "c" at
        // offset 3. Without it the constructor would stop at the first NUL and keep only "ab".
        r.strings = std::string("ab\0c\0", 5);
        // These are tag and value pairs. The string constants point at offsets 0 and 3 of the body
        // above, and the test below reads -7 back from the second entry. defaultIndices {3} names
        // the fourth entry.
        r.constants = {{516, 0}, {258, static_cast<uint32_t>(-7)}, {259, 0x3FC00000}, {516, 3}, {258, 1}};
        // Each word carries its operand from bit 23 up, next to the opcode.
        r.code = {(0u << 23) | OP_PUSH_CONST, (3u << 23) | OP_PUSH_CONST, (63u << 23) | OP_MATH,
                  (1u << 23) | OP_RETURN};
        r.lines = {{5, 0, 2}, {6, 2, 3}, {5, 3, 4}};
        return r;
    }

    std::vector<FunctionProto*> prototypes;
};

// The record of an empty source's root function, byte for byte.
const std::vector<uint8_t> EmptyRoot = {
    0x9C, 0x78, 0x41, 0x34, 107,  0,    0,    0,    0x25, 0xA1, 0x46, 0x7F, 0,    0,    0,    0,    1,
    0,    0,    0,    1,    4,    0x62, 0x4B, 0xF9, 0x16, 41,   0,    0,    0,    'A',  'B',  'C',  'D',
    'E',  'F',  'G',  'H',  'I',  'J',  'K',  'L',  'M',  'N',  'O',  'P',  0,    '$',  'r',  'o',  'o',
    't',  '$',  0,    'm',  'a',  'i',  'n',  '.',  's',  'p',  0,    0,    0,    1,    0,    0,    0,
    0,    0,    0xFF, 0xFA, 0x1C, 0x3F, 0x98, 0,    0,    0,    0,    0x3A, 0xC3, 0x4B, 0xFD, 0,    0,
    0,    0,    0x1D, 0x4D, 0xED, 0x55, 4,    0,    0,    0,    0x33, 0,    0,    0,    0x42, 0x40, 0xD3,
    0x62, 0,    0,    0,    0,    0x1C, 0xA3, 0x0D, 0x47, 0,    0,    0,    0,
};

// The hand builder must reproduce the fixed bytes exactly. This ties handUnit's layout to a known
// record, and the other tests depend on that layout.
TEST_F(UnitReaderTest, EmptyRootFunction) {
    ASSERT_EQ(EmptyRoot.size(), 115u);
    ASSERT_EQ(handUnit({HandRecord{}}), EmptyRoot);

    uint32_t position = 0;
    FunctionProto* root = nullptr;
    ASSERT_EQ(read(EmptyRoot, &position, &root), UnitRecordLast);
    // The position advances over the whole record, all 115 bytes, so it lands exactly on the
    // buffer's end.
    EXPECT_EQ(position, 115u);
    EXPECT_STREQ(root->guid->text, "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(root->name->text, "$root$");
    EXPECT_STREQ(root->source->text, "main.sp");
    EXPECT_EQ(root->parameterCount, 0);
    EXPECT_EQ(root->defaultCount, 0);
    EXPECT_EQ(root->localCount, 1);
    EXPECT_EQ(root->usesUpvalues, 0);
    EXPECT_EQ(root->constantCount, 0);
    EXPECT_TRUE(root->constants.empty());
    EXPECT_EQ(root->code, std::vector<uint32_t>{0x33});
    // No runs: the line count is 0, but one record stands ready.
    EXPECT_EQ(root->lineCount, 0);
    ASSERT_EQ(root->lineRecords.size(), 1u);
    const LineRecord& record = root->lineRecords[0];
    EXPECT_EQ(record.line, 0);
    EXPECT_EQ(record.first, 0);
    EXPECT_EQ(record.end, 0);
    // EXPECT_EQ on these pointers, not STREQ, shows that each line record points at the
    // prototype's own name and source text rather than at copies.
    EXPECT_EQ(record.source, root->source->text);
    EXPECT_EQ(record.functionName, root->name->text);

    // Without a position the record is read at 0.
    EXPECT_EQ(read(EmptyRoot, nullptr), UnitRecordLast);
}

TEST_F(UnitReaderTest, TwoRecordsInOneBuffer) {
    std::vector<uint8_t> unit = handUnit({HandRecord{}, greet()});
    uint32_t position = 0;
    FunctionProto* first = nullptr;
    FunctionProto* second = nullptr;
    // The default HandRecord is EmptyRoot itself, so the second record starts at 115.
    ASSERT_EQ(read(unit, &position, &first), UnitRecordMore);
    EXPECT_EQ(position, 115u);
    ASSERT_EQ(read(unit, &position, &second), UnitRecordLast);
    EXPECT_EQ(position, unit.size());
    EXPECT_STREQ(first->name->text, "$root$");

    EXPECT_STREQ(second->guid->text, "QWERTYUIOPASDFGH");
    EXPECT_STREQ(second->name->text, "greet");
    EXPECT_STREQ(second->source->text, "lib.sp");
    EXPECT_EQ(second->parameterCount, 2);
    EXPECT_EQ(second->defaultCount, 1);
    EXPECT_EQ(second->localCount, 4);
    EXPECT_EQ(second->usesUpvalues, 1);
    EXPECT_EQ(second->defaultIndices, std::vector<int32_t>{3});
    ASSERT_EQ(second->constantCount, 5);
    ASSERT_EQ(second->constants.size(), 5u);
    EXPECT_EQ(second->constants[0].type, TypeString);
    // Offset 0 of the strings body yields "ab"; constants[3], at offset 3, yields "c".
    EXPECT_STREQ(valueText(second->constants[0]), "ab");
    EXPECT_EQ(second->constants[1].type, TypeInt);
    EXPECT_EQ(second->constants[1].intValue(), -7);
    EXPECT_EQ(second->constants[2].type, TypeFloat);
    EXPECT_EQ(second->constants[2].floatValue(), 1.5f);
    EXPECT_STREQ(valueText(second->constants[3]), "c");
    // A bool is stored as an int.
    EXPECT_EQ(second->constants[4].type, TypeInt);
    EXPECT_EQ(second->constants[4].intValue(), 1);
    EXPECT_EQ(second->code, greet().code);
    ASSERT_EQ(second->lineCount, 3);
    // lineRecords[1] comes from the middle run {6, 2, 3}, so the records keep the order of the
    // runs.
    EXPECT_EQ(second->lineRecords[1].line, 6);
    EXPECT_EQ(second->lineRecords[1].first, 2);
    EXPECT_EQ(second->lineRecords[1].end, 3);
    EXPECT_STREQ(second->lineRecords[2].source, "lib.sp");
    EXPECT_STREQ(second->lineRecords[2].functionName, "greet");

    // Reading from a record's start works wherever it lies.
    uint32_t again = 115;
    // Starting at 115 reads only the second record, which is the last one in the buffer.
    EXPECT_EQ(read(unit, &again), UnitRecordLast);
}

TEST_F(UnitReaderTest, StringsAreInternedAndCountedOnce) {
    std::vector<uint8_t> unit = handUnit({greet()});
    FunctionProto* prototype = nullptr;
    ASSERT_EQ(read(unit, nullptr, &prototype), UnitRecordLast);
    // internString returns the String the reader already interned, so pointer equality with the
    // constant shows the reader interned it. Each string has one external reference, held by the
    // prototype.
    String* ab = internString("ab");
    String* c = internString("c");
    EXPECT_EQ(prototype->constants[0].string(), ab);
    EXPECT_EQ(ab->externalRefs, 1);
    EXPECT_EQ(c->externalRefs, 1);
    EXPECT_EQ(prototype->name->externalRefs, 1);
    EXPECT_EQ(prototype->source->externalRefs, 1);

    // The prototype is the last one pushed. Removing it first keeps TearDown from releasing it a
    // second time.
    prototypes.pop_back();
    PuxRelease(prototype);
    EXPECT_EQ(ab->externalRefs, 0);
    EXPECT_EQ(c->externalRefs, 0);
    EXPECT_EQ(externalObjectCount(), 0);
}

// Every prefix of the record, down to the empty one, must be rejected, and the position must stay
// at 0.
TEST_F(UnitReaderTest, EveryTruncationIsRejected) {
    std::vector<uint8_t> one = handUnit({HandRecord{}});
    for (size_t cut = 0; cut < one.size(); cut++) {
        std::vector<uint8_t> shorter(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(cut));
        uint32_t position = 0;
        EXPECT_EQ(read(shorter, &position), UnitRecordBad) << cut;
        EXPECT_EQ(position, 0u) << cut;
    }

    // For two records, the only prefix that reads whole is the one cut at 115, the end of the
    // first record.
    std::vector<uint8_t> two = handUnit({HandRecord{}, greet()});
    for (size_t cut = 0; cut < two.size(); cut++) {
        std::vector<uint8_t> shorter(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(cut));
        // Cut exactly after the first record, what is left is a sound unit of one record.
        EXPECT_EQ(readsWhole(shorter), cut == one.size()) << cut;
    }
    EXPECT_TRUE(readsWhole(two));

    // Whatever was read before a rejection gives its references back with its prototype.
    for (FunctionProto* prototype : prototypes)
        PuxRelease(prototype);
    prototypes.clear();
    // The loops above leave many prototypes from rejected reads. Releasing them all must leave no
    // external objects, so a rejected read keeps its references only in its prototype.
    EXPECT_EQ(externalObjectCount(), 0);
}

TEST_F(UnitReaderTest, AMissingCompletionMarkerRejectsTheRecord) {
    HandRecord incomplete;
    incomplete.marker = 0;
    // A sound record after the incomplete one does not save the first read.
    EXPECT_EQ(read(handUnit({incomplete}), nullptr), UnitRecordBad);
    EXPECT_EQ(read(handUnit({incomplete, greet()}), nullptr), UnitRecordBad);

    HandRecord second = greet();
    second.marker = 0;
    std::vector<uint8_t> unit = handUnit({HandRecord{}, second});
    uint32_t position = 0;
    EXPECT_EQ(read(unit, &position), UnitRecordMore);
    EXPECT_EQ(read(unit, &position), UnitRecordBad);
    // A rejection leaves the position at the start of the failing record, 115, not somewhere
    // inside it.
    EXPECT_EQ(position, 115u);
}

TEST_F(UnitReaderTest, DamagedFieldsAreRejected) {
    struct Case {
        const char* what;
        std::function<void(HandRecord&)> damage;
    };
    // Each case damages a fresh greet(). The strings body is 5 bytes, so a length of 6 reaches the
    // constants tag and offset 5 lies at the body's end. The constant count must equal the 5
    // entries written.
    const std::vector<Case> cases = {
        {"magic", [](HandRecord& r) { r.magic = 0x3441789D; }},
        {"header tag", [](HandRecord& r) { r.headerTag = 0; }},
        {"header end marker", [](HandRecord& r) { r.headerEnd = 0xFE; }},
        {"strings tag", [](HandRecord& r) { r.stringsTag = UnitConstantsTag; }},
        {"strings length past the constants tag", [](HandRecord& r) { r.stringsLength = 6; }},
        {"strings length past the end", [](HandRecord& r) { r.stringsLength = 0xFFFFFFF0; }},
        {"constants tag", [](HandRecord& r) { r.constantsTag = UnitCodeTag; }},
        {"constant tag 257", [](HandRecord& r) { r.constants[1].first = 257; }},
        {"constant tag null", [](HandRecord& r) { r.constants[1].first = 0; }},
        {"constant tag array", [](HandRecord& r) { r.constants[1].first = 517; }},
        {"constant count above the entries", [](HandRecord& r) { r.constantCount = 6; }},
        {"constant count below the entries", [](HandRecord& r) { r.constantCount = 4; }},
        {"constant count past the end", [](HandRecord& r) { r.constantCount = 0x10000000; }},
        {"string offset at the body's end", [](HandRecord& r) { r.constants[3].second = 5; }},
        {"string offset far outside", [](HandRecord& r) { r.constants[0].second = 0xFFFFFFFF; }},
        {"string not ended inside its body",
         [](HandRecord& r) {
             // The body has no terminating NUL. There is a single constant and the default index
             // is 0, so that default stays inside the pool and only the unended string is at
             // fault.
             r.strings = "ab";
             r.constants = {{516, 0}};
             r.defaultIndices = {0};
         }},
        {"code tag", [](HandRecord& r) { r.codeTag = UnitLinesTag; }},
        {"no code", [](HandRecord& r) { r.code.clear(); }},
        {"code length past the end", [](HandRecord& r) { r.codeLength = 0x7FFFFFFC; }},
        {"lines tag", [](HandRecord& r) { r.linesTag = UnitEndTag; }},
        {"lines length past the end tag", [](HandRecord& r) { r.linesLength = 48; }},
        {"lines length past the end", [](HandRecord& r) { r.linesLength = 0xFFFFFFF4; }},
        {"end tag", [](HandRecord& r) { r.endTag = 0; }},
        {"no slot for this", [](HandRecord& r) { r.locals = 2; }},
        {"more defaults than parameters",
         [](HandRecord& r) {
             r.parameters = 0;
             r.defaults = 1;
             r.locals = 1;
         }},
        {"default outside the pool", [](HandRecord& r) { r.defaultIndices = {5}; }},
    };
    // The undamaged record must read, so each rejection below comes from its damage alone.
    ASSERT_TRUE(readsWhole(handUnit({greet()})));
    for (const Case& c : cases) {
        HandRecord damaged = greet();
        c.damage(damaged);
        std::vector<uint8_t> unit = handUnit({damaged});
        uint32_t position = 0;
        EXPECT_EQ(read(unit, &position), UnitRecordBad) << c.what;
        // A rejected read must not move the caller's position.
        EXPECT_EQ(position, 0u) << c.what;
        // Damage stays damage with sound bytes after it.
        EXPECT_FALSE(readsWhole(handUnit({damaged, HandRecord{}}))) << c.what;
    }
}

TEST_F(UnitReaderTest, SoundVariationsAreAccepted) {
    HandRecord nullDefault = greet();
    // UnitNullDefault comes back as -1 in the prototype's default indices.
    nullDefault.defaultIndices = {UnitNullDefault};
    FunctionProto* prototype = nullptr;
    ASSERT_EQ(read(handUnit({nullDefault}), nullptr, &prototype), UnitRecordLast);
    EXPECT_EQ(prototype->defaultIndices, std::vector<int32_t>{-1});

    // Lengths are only used to count whole words and records.
    HandRecord ragged = greet();
    // 19 bytes count 4 whole words and 47 bytes count 3 whole runs of 12. Only 16 and 36 bytes are
    // written, so the reader must resume right after the counted words and runs rather than
    // skipping the stated length.
    ragged.codeLength = 4 * 4 + 3;
    ragged.linesLength = 3 * 12 + 11;
    ASSERT_EQ(read(handUnit({ragged}), nullptr, &prototype), UnitRecordLast);
    EXPECT_EQ(prototype->code.size(), 4u);
    EXPECT_EQ(prototype->lineCount, 3);

    // An empty guid becomes the shared empty string.
    HandRecord noGuid;
    noGuid.guid = "";
    ASSERT_EQ(read(handUnit({noGuid}), nullptr, &prototype), UnitRecordLast);
    // Pointer equality shows that the empty guid is the shared empty string itself.
    EXPECT_EQ(prototype->guid, PuxEmptyString());
}

TEST_F(UnitReaderTest, PositionsOutsideARecord) {
    std::vector<uint8_t> unit = handUnit({HandRecord{}, greet()});
    // 1 and 114 lie inside the first record and 116 lies one byte into the second. The buffer's
    // size and 0xFFFFFFF0 lie at or past its end, so none of them starts a record.
    for (uint32_t start : {1u, 114u, 116u, static_cast<uint32_t>(unit.size()), 0xFFFFFFF0u}) {
        uint32_t position = start;
        EXPECT_EQ(read(unit, &position), UnitRecordBad) << start;
        EXPECT_EQ(position, start);
    }
    // A null buffer, a null prototype and a null PuxData are each rejected.
    EXPECT_EQ(readFunctionRecord(newPrototype(), static_cast<const uint8_t*>(nullptr), 0, nullptr),
              UnitRecordBad);
    EXPECT_EQ(readFunctionRecord(nullptr, unit.data(), static_cast<uint32_t>(unit.size()), nullptr),
              UnitRecordBad);
    EXPECT_EQ(readFunctionRecord(newPrototype(), static_cast<PuxData*>(nullptr), nullptr), UnitRecordBad);
}

TEST_F(UnitReaderTest, WithoutAStringTableNothingIsRead) {
    std::vector<uint8_t> unit = handUnit({HandRecord{}});
    // The fixture's own table is restored afterwards, since later steps of the fixture still use
    // it.
    setCurrentStringTable(nullptr);
    EXPECT_EQ(read(unit, nullptr), UnitRecordBad);
    setCurrentStringTable(strings);
}

TEST_F(UnitReaderTest, BreakpointMapTakesTheFirstRecordOfALine) {
    BreakpointMap breakpoints;
    FunctionProto* prototype = nullptr;
    std::vector<uint8_t> unit = handUnit({greet(), HandRecord{}});
    uint32_t position = 0;
    ASSERT_EQ(read(unit, &position, &prototype, &breakpoints), UnitRecordMore);
    EXPECT_EQ(breakpoints.find("lib.sp", 5), &prototype->lineRecords[0]);
    EXPECT_EQ(breakpoints.find("lib.sp", 6), &prototype->lineRecords[1]);
    EXPECT_EQ(breakpoints.find("lib.sp", 7), nullptr);
    EXPECT_EQ(breakpoints.find("main.sp", 5), nullptr);
    EXPECT_EQ(breakpoints.find(nullptr, 5), nullptr);
    // A record without runs enters nothing.
    ASSERT_EQ(read(unit, &position, nullptr, &breakpoints), UnitRecordLast);
    // The second record has no runs, so only "lib.sp" is ever entered.
    EXPECT_EQ(breakpoints.sources.size(), 1u);

    // A record that fails after its lines enters nothing either.
    BreakpointMap untouched;
    HandRecord damaged = greet();
    damaged.endTag = 0;
    // The damage lies after the lines section, yet the map stays empty, so entries are added only
    // once the record reads successfully.
    EXPECT_EQ(read(handUnit({damaged}), nullptr, nullptr, &untouched), UnitRecordBad);
    EXPECT_TRUE(untouched.sources.empty());
}

TEST_F(UnitReaderTest, UnitsFromTheWriterReadBack) {
    PuxData* unit = makeUnitBuffer();
    ASSERT_NE(unit, nullptr);
    std::vector<UnitConstant> constants = {
        {ConstantString, 0, 0, "hello", -1},
        {ConstantFloat, 0, -2.25f, nullptr, -1},
        {ConstantBool, 1, 0, nullptr, -1},
        {ConstantString, 0, 0, "", -1},
    };
    std::vector<int32_t> defaults = {-1, 1};
    std::vector<uint32_t> code = {(1u << 23) | OP_PUSH_CONST, (1u << 23) | OP_RETURN};
    std::vector<LineRun> runs = {{12, 0, 2}};
    // The fields go in order: guid, name, source, parameters, locals, upvalues, defaults,
    // constants, code, runs. The source path a\\b/c.sp is read back as c.sp.
    FunctionRecord record{"ZXCVBNMASDFGHJKL", "f", "a\\b/c.sp", 3, 5, false, defaults, constants, code, runs};
    ASSERT_EQ(writeFunctionRecord(record, unit).status, RecordWriteStatus::Written);
    FunctionRecord root{"ABCDEFGHIJKLMNOP", "$root$", "c.sp", 0, 1, false, {}, {}, code, {}};
    ASSERT_EQ(writeFunctionRecord(root, unit).status, RecordWriteStatus::Written);

    uint32_t position = 0;
    FunctionProto* f = newPrototype();
    ASSERT_EQ(readFunctionRecord(f, unit, &position), UnitRecordMore);
    EXPECT_STREQ(f->source->text, "c.sp");
    EXPECT_EQ(f->parameterCount, 3);
    EXPECT_EQ(f->defaultIndices, defaults);
    EXPECT_STREQ(valueText(f->constants[0]), "hello");
    EXPECT_EQ(f->constants[1].floatValue(), -2.25f);
    // A bool constant written with value 1 reads back as the int 1.
    EXPECT_EQ(f->constants[2].intValue(), 1);
    EXPECT_STREQ(valueText(f->constants[3]), "");
    EXPECT_EQ(f->code, code);
    ASSERT_EQ(f->lineCount, 1);
    EXPECT_EQ(f->lineRecords[0].line, 12);
    FunctionProto* second = newPrototype();
    ASSERT_EQ(readFunctionRecord(second, unit, &position), UnitRecordLast);
    // After the two written records the position lands exactly on the PuxData's length.
    EXPECT_EQ(position, unit->length);
    EXPECT_STREQ(second->name->text, "$root$");
}

} // namespace
