// Functions built by the compiler's function builder, written as a unit and read back by the unit
// reader: the same header fields, defaults, constants, code words and line runs come out.
#include "SprigHeapTest.h"
#include "tests/support/SprigBuildingStages.h"

#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigUnitReader.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <vector>

using namespace Sprig;

namespace {

// Wraps a C string in a new PuxString for names, labels and operand texts.
PuxString* text(const char* value) {
    return PuxNew<PuxString>(value);
}

// A loop over lines 10 to 13 with a label on a line of its own, a conditional jump out, a jump
// back, a constant-key index after optimisation and an upvalue read.
class LoopBody : public Statement {
public:
    explicit LoopBody(Function* function) : function(function) {}

    // Each emit call names a source line, an opcode, its operands and a text; labels produce no
    // code word, so these twelve calls assemble to seven words before the closing return.
    void emit(OpcodeList* list) override {
        // Constant indices follow the order of addition: the defaults of b and d already hold 0
        // and 1, so "count" gets 2 and the int 1 added below gets 3.
        int32_t key = function->addStringConst(text("count"));
        list->emit(10, OP_LABEL, text("$top1:"));
        list->emit(10, OP_PUSH_LOCAL, 1, text("a"));
        list->emit(10, OP_JUMP_FALSE, text("$exit1:"));
        list->emit(11, OP_PUSH_UPVAR, 1, 1, text("outer"));
        list->emit(11, OP_PUSH_CONST, key, text("\"count\""));
        list->emit(11, OP_INDEX, nullptr);
        list->emit(11, OP_POP, 1, nullptr);
        list->emit(12, OP_LABEL, text("$next1:"));
        list->emit(13, OP_PUSH_LOCALREF, 2, text("b"));
        // PUSH_LOCALREF and INC_REF fold into one ADD_LOCAL word carrying local 2 and constant 3.
        list->emit(13, OP_INC_REF, function->addIntConst(1), nullptr);
        list->emit(13, OP_JUMP, text("$top1:"));
        list->emit(13, OP_LABEL, text("$exit1:"));
    }

    Function* function;
};

class BuilderRoundTripTest : public SprigHeapTest {
protected:
    // Releases the read prototypes and the retained functions before the base teardown runs.
    void TearDown() override {
        for (FunctionProto* prototype : prototypes)
            PuxRelease(prototype);
        for (Function* function : kept)
            PuxRelease(function);
        SprigHeapTest::TearDown();
    }

    // Reads one function record at position, advancing it, and checks the status: UnitRecordMore
    // before the last record, UnitRecordLast on it.
    FunctionProto* read(PuxData* unit, uint32_t* position, int32_t expected) {
        prototypes.push_back(PuxNewKept<FunctionProto>(nullptr));
        EXPECT_EQ(readFunctionRecord(prototypes.back(), unit, position), expected);
        return prototypes.back();
    }

    std::vector<FunctionProto*> prototypes;
    // The compile's functions, kept beyond its end to compare with what was read.
    std::vector<Function*> kept;
};

TEST_F(BuilderRoundTripTest, AssembledFunctionsReadBackUnchanged) {
    SprigTest::BuildingStages stages;
    // The parse stage builds the functions by hand instead of from the source text "x": a root
    // returning "hello" and a child "loop" with four parameters, three of them with defaults.
    stages.onParse = [this](Compiler&, CompileFunctions& functions) {
        Function* root = functions.rootFunction();
        ConstExpression* greeting = newStringConst(text("hello"));
        greeting->line = 1;
        root->setReturnBody(greeting);
        root->body->line = 1;

        ParamList* parameters = newParamList(text("a"), nullptr);
        parameters->add(text("b"), newFloatConst(-2.25f));
        parameters->add(text("c"), newNullConst());
        parameters->add(text("d"), newBoolConst(1));
        Function* loop = PuxNew<Function>(text("loop"), parameters, false);
        loop->parent = root;
        functions.pushFunction(loop);
        loop->addLocal(text("i"));
        loop->setBody(PuxNew<LoopBody>(loop));
        functions.popFunction();
        // Retained so they outlive the compile for comparison.
        kept = {PuxRetain(root), PuxRetain(loop)};
    };
    Compiler* compiler = PuxNew<Compiler>(nullptr, nullptr, nullptr);
    compiler->setStages(&stages);
    // The source path is stored with its directories stripped, as "intro.sp" below shows.
    PuxData* unit = compiler->compile("x", "scripts/levels/intro.sp", 1);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(kept.size(), 2u);
    Function* root = kept[0];
    Function* loop = kept[1];

    // What the builder hands to the writer, packed once more from the resolved lists.
    std::vector<uint32_t> rootCode, loopCode;
    std::vector<LineRun> rootRuns, loopRuns;
    ASSERT_TRUE(root->opcodes.assemble(rootCode, rootRuns));
    ASSERT_TRUE(loop->opcodes.assemble(loopCode, loopRuns));

    uint32_t position = 0;
    FunctionProto* first = read(unit, &position, UnitRecordMore);
    EXPECT_STREQ(first->guid->cString(), root->guid->cString());
    EXPECT_STREQ(first->name->text, "$root$");
    EXPECT_STREQ(first->source->text, "intro.sp");
    EXPECT_EQ(first->code, rootCode);
    // PUSH_CONST of constant 0, a return carrying one value in the bits from 23 up, then the
    // closing return.
    EXPECT_EQ(first->code, (std::vector<uint32_t>{OP_PUSH_CONST, (1u << 23) | OP_RETURN, OP_RETURN}));
    EXPECT_EQ(first->localCount, 1);
    ASSERT_EQ(first->constantCount, 1);
    EXPECT_STREQ(valueText(first->constants[0]), "hello");
    // The closing return's run is left out.
    ASSERT_EQ(first->lineCount, 1);
    EXPECT_EQ(first->lineRecords[0].line, 1);
    EXPECT_EQ(first->lineRecords[0].first, 0);
    EXPECT_EQ(first->lineRecords[0].end, 2);

    FunctionProto* second = read(unit, &position, UnitRecordLast);
    // The last record ends exactly at the unit's end.
    EXPECT_EQ(position, static_cast<uint32_t>(unit->length));
    EXPECT_STREQ(second->guid->cString(), loop->guid->cString());
    EXPECT_STREQ(second->name->text, "loop");
    EXPECT_EQ(second->parameterCount, 4);
    EXPECT_EQ(second->defaultCount, 3);
    EXPECT_EQ(second->localCount, 6);
    EXPECT_EQ(second->usesUpvalues, 1);
    // c's null default has no constant and is marked -1; b's float is constant 0 and d's bool is
    // stored as int constant 1.
    EXPECT_EQ(second->defaultIndices, (std::vector<int32_t>{0, -1, 1}));
    ASSERT_EQ(second->constantCount, 4);
    EXPECT_EQ(second->constants[0].type, TypeFloat);
    EXPECT_EQ(second->constants[0].floatValue(), -2.25f);
    EXPECT_EQ(second->constants[1].type, TypeInt);
    EXPECT_EQ(second->constants[1].intValue(), 1);
    EXPECT_EQ(second->constants[2].type, TypeString);
    EXPECT_STREQ(valueText(second->constants[2]), "count");
    EXPECT_EQ(second->constants[3].type, TypeInt);
    EXPECT_EQ(loop->constantAt(2)->stringOffset, 0);

    // Jump offsets are biased by 0x7FFF and count from the next word: JUMP_FALSE at word 1 targets
    // the return at word 7, giving +5; JUMP at word 6 targets word 0, giving -7.
    EXPECT_EQ(second->code, loopCode);
    // Passes c and i have folded the key and the increment; the jumps count from the next word.
    EXPECT_EQ(second->code, (std::vector<uint32_t>{
                                (1u << 23) | OP_PUSH_LOCAL,
                                OP_JUMP_FALSE | ((0x7FFFu + 5) << 7),
                                OP_PUSH_UPVAR | ((1u | (1u << 8)) << 15),
                                OP_INDEX | 0x100 | (2u << 23),
                                (1u << 23) | OP_POP,
                                OP_ADD_LOCAL | ((2u | (3u << 8)) << 15),
                                OP_JUMP | ((0x7FFFu - 7) << 7),
                                OP_RETURN,
                            }));
    ASSERT_EQ(second->lineCount, static_cast<int32_t>(loopRuns.size()));
    // Each run is a line, its first word and its end word; the closing return at word 7 has no
    // run.
    const LineRun expectedRuns[] = {{10, 0, 2}, {11, 2, 5}, {12, 5, 5}, {13, 5, 7}};
    ASSERT_EQ(loopRuns.size(), 4u);
    for (size_t i = 0; i < loopRuns.size(); i++) {
        EXPECT_EQ(second->lineRecords[i].line, expectedRuns[i].line) << i;
        EXPECT_EQ(second->lineRecords[i].first, expectedRuns[i].first) << i;
        EXPECT_EQ(second->lineRecords[i].end, expectedRuns[i].end) << i;
        EXPECT_EQ(loopRuns[i].line, expectedRuns[i].line) << i;
    }
}

} // namespace
