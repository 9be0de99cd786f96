// The opcode list: emitting and taking back the tail, label lookup, numbering and the jump fields
// that resolution writes (forward, to the next instruction, backward, and the longest jumps each
// way), missing labels, the listing text, and packing into words and line runs.
#include "SprigBuilderTestSupport.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"

#include <string>
#include <vector>

using namespace Sprig;

namespace {

class OpcodeListTest : public BuilderTest {
protected:
    Opcode* label(const char* name, int32_t line = 1) { return list.emit(line, OP_LABEL, text(name)); }
    Opcode* jump(uint32_t word, const char* name, int32_t line = 1) {
        return list.emit(line, word, text(name));
    }
    Opcode* op(uint32_t word, int32_t operand1 = 0, int32_t line = 1) {
        return list.emit(line, word, operand1, nullptr);
    }

    OpcodeList list{nullptr};
};

// emit takes no operand, one, or two, and any operand not given is 0. last and lastOpcode follow
// the tail as removeLast takes it back, and an empty list gives null and 0.
TEST_F(OpcodeListTest, EmitAppendsAndRemoveLastTakesTheTailBack) {
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.lastOpcode(), 0u);
    // Taking back from an empty list must do nothing.
    list.removeLast();

    Opcode* first = list.emit(4, OP_PUSH_NULL, nullptr);
    Opcode* second = list.emit(5, OP_PUSH_CONST, 7, text("(int)3"));
    Opcode* third = list.emit(6, OP_STORE_UPVAR, 2, 1, text("x"));
    EXPECT_EQ(first->operand1, 0);
    EXPECT_EQ(first->operand2, 0);
    EXPECT_EQ(first->text, nullptr);
    EXPECT_EQ(second->operand1, 7);
    EXPECT_STREQ(second->text->cString(), "(int)3");
    EXPECT_EQ(third->line, 6);
    EXPECT_EQ(third->operand2, 1);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.last(), third);
    EXPECT_EQ(list.lastOpcode(), static_cast<uint32_t>(OP_STORE_UPVAR));

    list.removeLast();
    EXPECT_EQ(list.last(), second);
    EXPECT_EQ(list.lastOpcode(), static_cast<uint32_t>(OP_PUSH_CONST));
    list.removeLast();
    list.removeLast();
    EXPECT_EQ(list.count(), 0);
    // Removal also unlinks from the underlying list, so its head is null once the count reaches 0.
    EXPECT_EQ(list.opcodes.head, nullptr);
}

// findLabel skips the jump carrying the same text because it isn't OP_LABEL. Of two labels with
// equal names it returns the first, and it matches neither a longer nor a shorter name. A null
// name finds nothing.
TEST_F(OpcodeListTest, FindLabelWantsALabelOfThatExactName) {
    jump(OP_JUMP, "$end000001:");
    Opcode* end = label("$end000001:");
    label("$end000001:");
    label("$end0000011:");
    EXPECT_EQ(list.findLabel(text("$end000001:")), end);
    EXPECT_EQ(list.findLabel(text("$end00000")), nullptr);
    EXPECT_EQ(list.findLabel(nullptr), nullptr);
}

// The jump fields resolution writes, each checked through the decoder.
TEST_F(OpcodeListTest, JumpFieldsCountFromTheInstructionAfterTheJump) {
    Opcode* top = label("top");
    Opcode* iterate = list.emit(1, OP_ITERATE, 3, text("out"));
    Opcode* toNext = jump(OP_JUMP_FALSE, "next");
    Opcode* next = label("next");
    op(OP_PUSH_NULL);
    op(OP_REMOVED);
    Opcode* forward = jump(OP_JUMP_TOPTRUE, "out");
    op(OP_POP, 1);
    Opcode* back = jump(OP_JUMP, "top");
    Opcode* self = label("self");
    Opcode* toSelf = jump(OP_JUMP, "self");
    Opcode* out = label("out");
    Opcode* alsoOut = label("alsoOut");
    op(OP_RETURN);

    // resolveJumps numbers instructions from 1, leaving out labels and OP_REMOVED. Each label gets
    // the number of the last instruction before it, or 0 at the head. Every jump gets the label's
    // number minus its own.
    list.resolveJumps();
    EXPECT_TRUE(errors().empty());

    // Instructions: iterate 1, toNext 2, push 3, forward 4, pop 5, back 6, toSelf 7, return 8.
    EXPECT_EQ(top->position, 0);
    EXPECT_EQ(iterate->position, 1);
    EXPECT_EQ(next->position, 2);
    EXPECT_EQ(forward->position, 4);
    EXPECT_EQ(self->position, 6);
    EXPECT_EQ(out->position, 7);
    EXPECT_EQ(alsoOut->position, 7);

    // iterate at 1 to out at 7 gives 6; back at 6 to top at 0 gives -6; toSelf at 7 to self at 6
    // gives -1.
    EXPECT_EQ(Instruction::jumpOffset(iterate->word), 6);
    EXPECT_EQ(Instruction::jumpOffset(toNext->word), 0);
    EXPECT_EQ(Instruction::jumpOffset(forward->word), 3);
    EXPECT_EQ(Instruction::jumpOffset(back->word), -6);
    EXPECT_EQ(Instruction::jumpOffset(toSelf->word), -1);
    // The field above bit 7 holds the offset plus 0x7FFF, so offset 0 is stored as 0x7FFF and -1
    // as 0x7FFE.
    EXPECT_EQ(toNext->word, OP_JUMP_FALSE | (0x7FFFu << 7));
    EXPECT_EQ(toSelf->word, OP_JUMP | (0x7FFEu << 7));
    // The opcode number and the iterator slot stay as they were.
    EXPECT_EQ(Instruction::opcode(iterate->word), static_cast<uint32_t>(OP_ITERATE));
    uint32_t packed = 0;
    ASSERT_TRUE(iterate->encode(&packed));
    EXPECT_EQ(Instruction::operand1(packed), 3u);
    EXPECT_EQ(Instruction::jumpOffset(packed), 6);
}

TEST_F(OpcodeListTest, AMissingLabelIsACompileError) {
    Opcode* lost = jump(OP_JUMP_TRUE, "nowhere");
    op(OP_RETURN);
    list.resolveJumps();
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't find label nowhere"});
    // An unresolved jump keeps its bare word, with no field written.
    EXPECT_EQ(lost->word, static_cast<uint32_t>(OP_JUMP_TRUE));
}

// The 16-bit field reaches 32,767 instructions back and 32,768 forward; a longer jump is refused
// instead of landing somewhere else.
TEST_F(OpcodeListTest, JumpsBeyondTheFieldAreCompileErrors) {
    // between counts the instructions between jump and label. Forward, the jump is 1 and the label
    // 1 + between, so the offset equals between. Backward, the label is 0 and the jump between +
    // 1, so the offset is -(between + 1). With the 0x7FFF bias, 16 bits hold -32767 through 32768,
    // the limit each pair of cases straddles.
    struct Case {
        int32_t between;
        bool backward;
        int32_t offset;
        bool fits;
    };
    const Case cases[] = {
        {32768, false, 32768, true},
        {32769, false, 32769, false},
        {32766, true, -32767, true},
        {32767, true, -32768, false},
    };
    for (const Case& c : cases) {
        OpcodeList jumps(nullptr);
        Opcode* theJump = nullptr;
        if (c.backward) jumps.emit(1, OP_LABEL, text("far"));
        if (!c.backward) theJump = jumps.emit(1, OP_JUMP, text("far"));
        for (int32_t i = 0; i < c.between; i++)
            jumps.emit(1, OP_PUSH_NULL, nullptr);
        if (c.backward) theJump = jumps.emit(1, OP_JUMP, text("far"));
        if (!c.backward) jumps.emit(1, OP_LABEL, text("far"));
        // app.errors collects across cases, so it is emptied before each resolution to leave only
        // that case's message.
        app.errors.clear();

        jumps.resolveJumps();
        if (c.fits) {
            EXPECT_TRUE(errors().empty()) << c.between;
            EXPECT_EQ(Instruction::jumpOffset(theJump->word), c.offset);
        } else {
            EXPECT_EQ(errors(), std::vector<std::string>{"Jump to label far is too long: " +
                                                         std::to_string(c.offset) + " instructions"});
            EXPECT_EQ(theJump->word, static_cast<uint32_t>(OP_JUMP)) << c.between;
        }
    }
}

// Each line starts with the opcode's line in brackets. A label prints its name and a colon, so
// "$else000003:" ends in two colons. Other opcodes print indented with their name, operand1 and,
// if there is text, " // " and the text. The 0x200 bit doesn't change OP_INDEX's printed name.
TEST_F(OpcodeListTest, ListingLines) {
    label("$else000003:", 3);
    list.emit(3, OP_PUSH_CONST, 2, text("(int)5"));
    list.emit(3, MATH_ADD, nullptr);
    list.emit(4, OP_INDEX | 0x200, 0, text("name"));
    list.emit(5, OP_JUMP_FALSE, text("$end000004:"));
    list.emit(6, OP_RETURN, 1, nullptr);
    list.print();
    EXPECT_EQ(infoLines(), (std::vector<std::string>{
                               "[3] $else000003::",
                               "[3]   OP_PUSH_CONST 2 // (int)5",
                               "[3]   MATH_ADD 0",
                               "[4]   OP_INDEX 0 // name",
                               "[5]   OP_JUMP_FALSE 0 // $end000004:",
                               "[6]   OP_RETURN 1",
                           }));
}

// Labels and OP_REMOVED give no word; a line change starts a run even at a label, so a label of
// its own line gives an empty run; the closing run is left out.
TEST_F(OpcodeListTest, AssemblePacksWordsAndCollectsLineRuns) {
    op(OP_PUSH_CONST, 0, 1);
    op(OP_PUSH_CONST, 1, 1);
    op(MATH_ADD, 0, 1);
    label("$mid:", 2);
    op(OP_STORE_LOCAL, 1, 3);
    op(OP_REMOVED, 0, 3);
    jump(OP_JUMP, "$mid:", 3);
    op(OP_POP, 0, 3);
    op(OP_RETURN, 0, 4);
    list.resolveJumps();

    std::vector<uint32_t> code;
    std::vector<LineRun> runs;
    // Each instruction gives one word with operand1 at bit 23; MATH_ADD is written as OP_MATH with
    // MATH_ADD in that operand position. The jump field is -2: $mid takes 3 after the add, and the
    // jump is 5.
    ASSERT_TRUE(list.assemble(code, runs));
    EXPECT_EQ(code, (std::vector<uint32_t>{
                        OP_PUSH_CONST,
                        OP_PUSH_CONST | (1u << 23),
                        (static_cast<uint32_t>(MATH_ADD) << 23) | OP_MATH,
                        OP_STORE_LOCAL | (1u << 23),
                        OP_JUMP | Instruction::jumpField(-2),
                        OP_POP | (1u << 23),
                        OP_RETURN,
                    }));
    ASSERT_EQ(runs.size(), 3u);
    const LineRun expected[] = {{1, 0, 3}, {2, 3, 3}, {3, 3, 6}};
    for (size_t i = 0; i < runs.size(); i++) {
        EXPECT_EQ(runs[i].line, expected[i].line) << i;
        EXPECT_EQ(runs[i].first, expected[i].first) << i;
        EXPECT_EQ(runs[i].end, expected[i].end) << i;
    }
}

TEST_F(OpcodeListTest, AssembleRefusesWordsTheInstructionSetDoesNotWrite) {
    // For OP_LAND, OP_CALL_NATIVE and the raw word 73, assemble fails after the valid
    // OP_PUSH_NULL, with one error giving the word in decimal.
    for (uint32_t refused : {static_cast<uint32_t>(OP_LAND), static_cast<uint32_t>(OP_CALL_NATIVE), 73u}) {
        OpcodeList bad(nullptr);
        bad.emit(1, OP_PUSH_NULL, nullptr);
        bad.emit(1, refused, nullptr);
        app.errors.clear();
        std::vector<uint32_t> code;
        std::vector<LineRun> runs;
        EXPECT_FALSE(bad.assemble(code, runs));
        EXPECT_EQ(errors(), std::vector<std::string>{"Writing unkown OPCODE: " + std::to_string(refused)});
    }
}

} // namespace
