// The peephole passes on their exact patterns: jump threading and chains, jumps to the next
// instruction, cycles of jumps, constant index keys, set-local and add-local pairs, negated
// jumps, the flags that select them, and pass j against a plain reading of its rules on many
// generated lists.
#include "SprigBuilderTestSupport.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOptimizeFlags.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

// Helpers as in the opcode-list fixture, with op also taking optional comment text and a line.
class OptimizerTest : public BuilderTest {
protected:
    Opcode* label(const char* name) { return list.emit(1, OP_LABEL, text(name)); }
    Opcode* jump(uint32_t word, const char* name) { return list.emit(1, word, text(name)); }
    Opcode* op(uint32_t word, int32_t operand1 = 0, const char* comment = nullptr, int32_t line = 1) {
        return list.emit(line, word, operand1, comment != nullptr ? text(comment) : nullptr);
    }

    OpcodeList list{nullptr};
};

// A jump whose label is directly followed by a plain OP_JUMP takes that jump's label, followed to
// the end of the chain: a to b to c points all three at c. Nothing is removed, since an
// OP_PUSH_NULL stands between every jump and its new label.
TEST_F(OptimizerTest, AJumpChainCollapsesToTheFinalLabel) {
    Opcode* start = jump(OP_JUMP_FALSE, "a");
    op(OP_PUSH_NULL);
    label("a");
    Opcode* hop1 = jump(OP_JUMP, "b");
    op(OP_PUSH_NULL);
    label("b");
    Opcode* hop2 = jump(OP_JUMP, "c");
    op(OP_PUSH_NULL);
    label("c");
    op(OP_RETURN);

    list.optimize(OptimizeJumps);
    EXPECT_STREQ(start->text->cString(), "c");
    EXPECT_STREQ(hop1->text->cString(), "c");
    EXPECT_STREQ(hop2->text->cString(), "c");
    EXPECT_EQ(words(list),
              (std::vector<uint32_t>{OP_JUMP_FALSE, OP_PUSH_NULL, OP_LABEL, OP_JUMP, OP_PUSH_NULL, OP_LABEL,
                                     OP_JUMP, OP_PUSH_NULL, OP_LABEL, OP_RETURN}));
    EXPECT_TRUE(errors().empty());
}

// Only a label directly followed by a plain OP_JUMP passes its jumps on: not a conditional jump,
// not a jump behind a second label, not a label at the very end.
TEST_F(OptimizerTest, ThreadingFollowsOnlyPlainJumpsRightAfterTheLabel) {
    Opcode* toConditional = jump(OP_JUMP, "cond");
    Opcode* toDoubleLabel = jump(OP_JUMP_TRUE, "outer");
    Opcode* toEnd = jump(OP_JUMP_TOPFALSE, "end");
    op(OP_PUSH_NULL);
    label("cond");
    jump(OP_JUMP_TRUE, "target");
    label("outer");
    label("inner");
    jump(OP_JUMP, "target");
    label("target");
    op(OP_RETURN);
    label("end");

    // cond is followed by a conditional jump, outer by the label inner, and end by nothing, so
    // each of the three jumps keeps its label.
    list.optimize(OptimizeJumps);
    EXPECT_STREQ(toConditional->text->cString(), "cond");
    EXPECT_STREQ(toDoubleLabel->text->cString(), "outer");
    EXPECT_STREQ(toEnd->text->cString(), "end");
}

TEST_F(OptimizerTest, JumpsToTheNextInstructionGoButConditionalOnesStay) {
    jump(OP_JUMP, "next");
    label("next");
    jump(OP_JUMP_FALSE, "after");
    label("after");
    op(OP_REMOVED);
    jump(OP_JUMP, "end");
    label("end");

    // The jump to next has its label right after it and goes. The OP_JUMP_FALSE to after stays
    // even though its label is next too. The jump to end goes because OP_REMOVED counts as no
    // instruction. resolveJumps then finds every remaining label.
    list.optimize(OptimizeJumps);
    EXPECT_EQ(words(list), (std::vector<uint32_t>{OP_LABEL, OP_JUMP_FALSE, OP_LABEL, OP_REMOVED, OP_LABEL}));
    list.resolveJumps();
    EXPECT_TRUE(errors().empty());
}

// A jump becomes one to the next instruction only once the jump after it is gone.
TEST_F(OptimizerTest, RemovalsCascade) {
    // The first jump has the second between it and end, so it can go only once the second is
    // removed.
    Opcode* keep = op(OP_PUSH_NULL);
    jump(OP_JUMP, "end");
    jump(OP_JUMP, "end");
    label("end");
    op(OP_RETURN);

    list.optimize(OptimizeJumps);
    EXPECT_EQ(words(list), (std::vector<uint32_t>{OP_PUSH_NULL, OP_LABEL, OP_RETURN}));
    // The surviving head is the same OP_PUSH_NULL object, so removal unlinks opcodes and leaves
    // the others where they are.
    EXPECT_EQ(list.opcodes.head->object, keep);
}

TEST_F(OptimizerTest, BackwardAndThreadedJumpsResolveAfterTheirLabelsMoved) {
    label("top");
    op(OP_PUSH_LOCAL, 1);
    Opcode* loop = jump(OP_JUMP_TRUE, "again");
    op(OP_RETURN);
    label("again");
    jump(OP_JUMP, "top");

    // again is followed by a plain jump to top, so the conditional loop jump is rewritten to top.
    // After resolution it counts from its own number 2 back to top's 0.
    list.optimize(OptimizeJumps);
    EXPECT_STREQ(loop->text->cString(), "top");
    list.resolveJumps();
    EXPECT_EQ(Instruction::jumpOffset(loop->word), -2);
}

// The shape of `do { continue } while (true)` with the condition folded away: a label followed by
// a jump to itself. Threading must end, and leave the loop as it is.
TEST_F(OptimizerTest, AJumpToItselfEndsThreading) {
    Opcode* entry = jump(OP_JUMP_FALSE, "continue");
    label("continue");
    Opcode* self = jump(OP_JUMP, "continue");
    op(OP_RETURN);

    // Following continue gives continue back, so entry and self keep it. entry is 1 and continue
    // takes 1, giving entry offset 0; being conditional, it stays. self at 2 gives -1.
    list.optimize(OptimizeJumps);
    EXPECT_STREQ(entry->text->cString(), "continue");
    EXPECT_STREQ(self->text->cString(), "continue");
    list.resolveJumps();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(Instruction::jumpOffset(self->word), -1);
    EXPECT_EQ(Instruction::jumpOffset(entry->word), 0);
}

// Two labels that pass a jump back and forth, and a chain that runs into them: nothing of the
// cycle is threaded, and the code still loops.
TEST_F(OptimizerTest, LongerCyclesAreLeftAsTheyAre) {
    Opcode* entry = jump(OP_JUMP_TRUE, "lead");
    op(OP_PUSH_NULL);
    label("lead");
    Opcode* lead = jump(OP_JUMP, "a");
    op(OP_PUSH_NULL);
    label("a");
    Opcode* toB = jump(OP_JUMP, "b");
    op(OP_PUSH_NULL);
    label("b");
    Opcode* toA = jump(OP_JUMP, "a");
    op(OP_RETURN);

    // entry could follow lead on to a, but a and b lead back to each other, so no jump reaching
    // the cycle is rewritten. toB at 5 to b at 6 gives 1; toA at 7 to a at 4 gives -3.
    list.optimize(OptimizeJumps);
    EXPECT_STREQ(entry->text->cString(), "lead");
    EXPECT_STREQ(lead->text->cString(), "a");
    EXPECT_STREQ(toB->text->cString(), "b");
    EXPECT_STREQ(toA->text->cString(), "a");
    list.resolveJumps();
    EXPECT_EQ(Instruction::jumpOffset(toB->word), 1);
    EXPECT_EQ(Instruction::jumpOffset(toA->word), -3);
}

// Removal looks up each plain jump's label and reports one it cannot find.
TEST_F(OptimizerTest, RemovingJumpsNeedsTheirLabels) {
    jump(OP_JUMP, "gone");
    op(OP_RETURN);
    list.optimize(OptimizeJumps);
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't find label gone"});
}

// An OP_PUSH_CONST with no flag bits directly before OP_INDEX is removed and folded in: its
// operand1 goes to bit 23, ConstantKeyFlag is set, and its text moves to the index. MethodFlag and
// SoftFlag on the index survive. A flagged push isn't merged, nor is OP_PUSH_LOCAL, so nine
// opcodes become seven.
TEST_F(OptimizerTest, ConstantIndexKeysKeepTheIndexFlags) {
    op(OP_PUSH_LOCAL, 1, "t");
    op(OP_PUSH_CONST, 4, "\"name\"");
    Opcode* method = op(OP_INDEX | Instruction::MethodFlag);
    op(OP_PUSH_CONST, 5, "\"soft\"");
    Opcode* soft = op(OP_INDEX | Instruction::SoftFlag);
    op(OP_PUSH_CONST | Instruction::SoftFlag, 6);
    Opcode* notExact = op(OP_INDEX);
    op(OP_PUSH_LOCAL, 2);
    Opcode* fromStack = op(OP_INDEX);

    list.optimize(OptimizeConstantIndex);
    EXPECT_EQ(method->word, OP_INDEX | Instruction::MethodFlag | Instruction::ConstantKeyFlag | (4u << 23));
    EXPECT_STREQ(method->text->cString(), "\"name\"");
    EXPECT_EQ(soft->word, OP_INDEX | Instruction::SoftFlag | Instruction::ConstantKeyFlag | (5u << 23));
    EXPECT_EQ(notExact->word, static_cast<uint32_t>(OP_INDEX));
    EXPECT_EQ(fromStack->word, static_cast<uint32_t>(OP_INDEX));
    EXPECT_EQ(list.count(), 7);

    uint32_t packed = 0;
    ASSERT_TRUE(method->encode(&packed));
    EXPECT_TRUE(Instruction::hasConstantKey(packed));
    EXPECT_TRUE(Instruction::isMethod(packed));
    EXPECT_EQ(Instruction::operand1(packed), 4u);
}

// The pair becomes one OP_SET_LOCAL with the constant's index as operand1 and the local slot as
// operand2, taking the push's line and text. Encoded, the slot is the low 8 bits of the field at
// bit 15 and the constant sits above it: 2 | (3 << 8) is 0x302.
TEST_F(OptimizerTest, ConstantStoresBecomeSetLocal) {
    op(OP_PUSH_CONST, 3, "(int)9", 7);
    op(OP_STORE_LOCAL, 2, "x", 8);
    op(OP_RETURN);

    list.optimize(OptimizeSetLocal);
    ASSERT_EQ(list.count(), 2);
    Opcode* set = list.opcodes.head->object;
    EXPECT_EQ(set->word, static_cast<uint32_t>(OP_SET_LOCAL));
    EXPECT_EQ(set->operand1, 3);
    EXPECT_EQ(set->operand2, 2);
    EXPECT_EQ(set->line, 7);
    EXPECT_STREQ(set->text->cString(), "(int)9");
    uint32_t packed = 0;
    ASSERT_TRUE(set->encode(&packed));
    EXPECT_EQ(packed, OP_SET_LOCAL | ((2u | (3u << 8)) << 15));
}

// After a pair the scan skips one opcode, so of two adjacent pairs only the first is replaced;
// a pair further on is found again.
TEST_F(OptimizerTest, OfTwoAdjacentPairsOnlyTheFirstIsReplaced) {
    op(OP_PUSH_CONST, 1);
    op(OP_STORE_LOCAL, 1);
    op(OP_PUSH_CONST, 2);
    op(OP_STORE_LOCAL, 2);
    op(OP_PUSH_NULL);
    op(OP_PUSH_CONST, 3);
    op(OP_STORE_LOCAL, 3);
    op(OP_PUSH_CONST, 4);
    op(OP_STORE_LOCAL | Instruction::SoftFlag, 4);

    // The first pair is replaced and the second skipped. After OP_PUSH_NULL the third is replaced
    // and the fourth, next to it, is skipped with its flag bit kept.
    list.optimize(OptimizeSetLocal);
    EXPECT_EQ(words(list), (std::vector<uint32_t>{OP_SET_LOCAL, OP_PUSH_CONST, OP_STORE_LOCAL, OP_PUSH_NULL,
                                                  OP_SET_LOCAL, OP_PUSH_CONST, OP_STORE_LOCAL | 0x80}));
}

// OP_PUSH_LOCALREF directly followed by an unflagged OP_INC_REF becomes OP_ADD_LOCAL. It takes the
// increment's 6 as operand1, the slot 4 as operand2, and the push's line and text. The plain
// OP_PUSH_LOCAL before it stays, and neither the flagged increment nor OP_DEC_REF is merged.
TEST_F(OptimizerTest, PostfixIncrementsOfLocalsBecomeAddLocal) {
    op(OP_PUSH_LOCAL, 4, "i", 3);
    op(OP_PUSH_LOCALREF, 4, "i", 3);
    op(OP_INC_REF, 6, nullptr, 4);
    op(OP_PUSH_LOCALREF, 4, "i");
    op(OP_INC_REF | Instruction::SoftFlag, 6);
    op(OP_PUSH_LOCALREF, 4, "i");
    op(OP_DEC_REF, 6);

    list.optimize(OptimizeAddLocal);
    EXPECT_EQ(words(list), (std::vector<uint32_t>{OP_PUSH_LOCAL, OP_ADD_LOCAL, OP_PUSH_LOCALREF,
                                                  OP_INC_REF | 0x80, OP_PUSH_LOCALREF, OP_DEC_REF}));
    Opcode* add = list.opcodes.head->next->object;
    EXPECT_EQ(add->operand1, 6);
    EXPECT_EQ(add->operand2, 4);
    EXPECT_EQ(add->line, 3);
    EXPECT_STREQ(add->text->cString(), "i");
}

TEST_F(OptimizerTest, NegatedConditionsFlipTheirJumps) {
    struct Case {
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {{OP_UNOT, OP_JUMP_FALSE}, {OP_JUMP_TRUE}},
        {{OP_UNOT, OP_JUMP_TRUE}, {OP_JUMP_FALSE}},
        {{OP_UNOT, OP_UNOT, OP_JUMP_FALSE}, {OP_JUMP_FALSE}},
        {{OP_UNOT, OP_UNOT, OP_UNOT, OP_JUMP_TRUE}, {OP_JUMP_FALSE}},
        {{OP_UNOT, OP_JUMP_TOPFALSE}, {OP_UNOT, OP_JUMP_TOPFALSE}},
        {{OP_UNOT | Instruction::SoftFlag, OP_JUMP_FALSE}, {OP_UNOT | Instruction::SoftFlag, OP_JUMP_FALSE}},
    };
    for (const Case& c : cases) {
        OpcodeList negations(nullptr);
        for (uint32_t word : c.before)
            negations.emit(word == c.before.back() ? 9 : 8, word,
                           word == c.before.back() ? text("$else1:") : nullptr);
        negations.optimize(OptimizeNegatedJump);
        EXPECT_EQ(words(negations), c.after) << c.before.size();
        Opcode* jumpLeft = negations.last();
        EXPECT_EQ(jumpLeft->line, 9);
        EXPECT_STREQ(jumpLeft->text->cString(), "$else1:");
    }
}

// optimize(0) runs no pass, and optimize(OptimizeSetLocal) runs only that one, leaving the jump to
// next. optimize() with no argument reads the process-wide flags: "j" removes only the jump, and
// absent text, turning every flag on, does both.
TEST_F(OptimizerTest, OnlyTheSelectedPassesRun) {
    auto build = [this](OpcodeList& target) {
        target.emit(1, OP_PUSH_CONST, 3, nullptr);
        target.emit(1, OP_STORE_LOCAL, 2, nullptr);
        target.emit(1, OP_JUMP, text("next"));
        target.emit(1, OP_LABEL, text("next"));
        target.emit(1, OP_RETURN, nullptr);
    };
    OpcodeList none(nullptr);
    build(none);
    none.optimize(0);
    EXPECT_EQ(words(none),
              (std::vector<uint32_t>{OP_PUSH_CONST, OP_STORE_LOCAL, OP_JUMP, OP_LABEL, OP_RETURN}));

    OpcodeList setOnly(nullptr);
    build(setOnly);
    setOnly.optimize(OptimizeSetLocal);
    EXPECT_EQ(words(setOnly), (std::vector<uint32_t>{OP_SET_LOCAL, OP_JUMP, OP_LABEL, OP_RETURN}));

    // The process-wide flags from their preference text.
    setOptimizeFlagsFromText("j");
    OpcodeList fromFlags(nullptr);
    build(fromFlags);
    fromFlags.optimize();
    EXPECT_EQ(words(fromFlags), (std::vector<uint32_t>{OP_PUSH_CONST, OP_STORE_LOCAL, OP_LABEL, OP_RETURN}));
    setOptimizeFlagsFromText(nullptr);
    OpcodeList all(nullptr);
    build(all);
    all.optimize();
    EXPECT_EQ(words(all), (std::vector<uint32_t>{OP_SET_LOCAL, OP_LABEL, OP_RETURN}));
}

// Pass j read as plainly as it is stated, on a copy of the list: threading repeats whole scans
// until nothing changes, and removal starts again from the head after every removal. Nullopt
// when the threading does not settle (a cycle).
struct PlainOpcode {
    // The word, and the label name a jump or label carries; empty for other opcodes.
    uint32_t word;
    std::string name;
};

// The first phase gives each jump the target of the plain OP_JUMP that follows its first matching
// label, repeating until a scan changes nothing. Past 200 scans the list counts as a cycle. A
// label followed by a jump to itself sets the name to itself, counts as a change every scan, and
// so always ends in nullopt.
std::optional<std::vector<PlainOpcode>> plainPassJ(std::vector<PlainOpcode> ops) {
    // The low six bits are the opcode, so flag bits don't stop a word counting as a jump.
    auto isJump = [](uint32_t word) { return (word & 0x3F) >= OP_JUMP && (word & 0x3F) <= OP_JUMP_TOPFALSE; };
    for (int32_t scans = 0;; scans++) {
        if (scans > 200) return std::nullopt;
        bool changed = false;
        for (PlainOpcode& jump : ops) {
            if (!isJump(jump.word)) continue;
            for (size_t k = 0; k < ops.size(); k++) {
                if (ops[k].word != OP_LABEL || ops[k].name != jump.name) continue;
                if (k + 1 == ops.size()) break;
                if (ops[k + 1].word == OP_JUMP) {
                    jump.name = ops[k + 1].name;
                    changed = true;
                    break;
                }
            }
        }
        if (!changed) break;
    }
    // positions holds, for each opcode, the count of real instructions up to and including it. A
    // plain jump and its label share a count only when the label comes after it with nothing but
    // labels or OP_REMOVED between. For [OP_JUMP L0, OP_REMOVED, L0] all three count 1, so the
    // jump goes. Counts are rebuilt after every removal.
    for (bool removed = true; removed;) {
        removed = false;
        std::vector<int32_t> positions;
        int32_t counter = 0;
        for (const PlainOpcode& op : ops) {
            if (op.word != OP_LABEL && op.word != OP_REMOVED) counter++;
            positions.push_back(counter);
        }
        for (size_t i = 0; i < ops.size() && !removed; i++) {
            if ((ops[i].word & 0x3F) != OP_JUMP) continue;
            for (size_t k = 0; k < ops.size(); k++) {
                if (ops[k].word == OP_LABEL && ops[k].name == ops[i].name) {
                    if (positions[k] == positions[i]) {
                        ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(i));
                        removed = true;
                    }
                    break;
                }
            }
        }
    }
    return ops;
}

// A fixed seed makes every round repeat from run to run. Rounds the plain reading can't settle are
// skipped. At least 1000 of the 4000 must be compared, so skipping can't empty the check.
TEST_F(OptimizerTest, PassJAgreesWithItsPlainReadingOnGeneratedLists) {
    std::mt19937 random(20261213);
    // OP_JUMP fills three of the seven entries, so plain jumps, the only ones that thread or
    // vanish, come up most.
    const uint32_t jumpWords[] = {OP_JUMP,       OP_JUMP,         OP_JUMP,         OP_JUMP_TRUE,
                                  OP_JUMP_FALSE, OP_JUMP_TOPTRUE, OP_JUMP_TOPFALSE};
    int32_t compared = 0;
    for (int32_t round = 0; round < 4000; round++) {
        int32_t labelCount = 1 + static_cast<int32_t>(random() % 5);
        // Each draw adds a jump, another opcode or nothing, so a list holds at most 15 opcodes
        // before the labels go in.
        int32_t length = 2 + static_cast<int32_t>(random() % 14);
        std::vector<PlainOpcode> ops;
        for (int32_t i = 0; i < length; i++) {
            switch (random() % 3) {
            case 0:
                // Target names run from L0 to one below labelCount, so every jump has its label.
                ops.push_back({jumpWords[random() % 7], "L" + std::to_string(random() % labelCount)});
                break;
            case 1:
                // One in four of these is OP_REMOVED.
                ops.push_back({random() % 4 == 0 ? static_cast<uint32_t>(OP_REMOVED) : OP_PUSH_NULL, ""});
                break;
            default:
                break;
            }
        }
        // Every label once, each at a random place.
        for (int32_t l = 0; l < labelCount; l++) {
            size_t at = random() % (ops.size() + 1);
            ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(at),
                       PlainOpcode{OP_LABEL, "L" + std::to_string(l)});
        }
        std::optional<std::vector<PlainOpcode>> expected = plainPassJ(ops);
        if (!expected) continue;

        OpcodeList generated(nullptr);
        for (const PlainOpcode& op : ops)
            generated.emit(1, op.word, op.name.empty() ? nullptr : text(op.name.c_str()));
        generated.optimize(OptimizeJumps);
        std::vector<uint32_t> expectedWords;
        std::vector<std::string> expectedTexts;
        for (const PlainOpcode& op : *expected) {
            expectedWords.push_back(op.word);
            expectedTexts.push_back(op.name);
        }
        // Both the words and the label texts must match, opcode by opcode.
        ASSERT_EQ(words(generated), expectedWords) << "round " << round;
        ASSERT_EQ(texts(generated), expectedTexts) << "round " << round;
        compared++;
        PuxAutoreleasePoolDrain();
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_GT(compared, 1000);
}

} // namespace
