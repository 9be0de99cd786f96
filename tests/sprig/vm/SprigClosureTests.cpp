// Closures and activations: construction and registration, inline and separate locals,
// activations sharing parent and this-table, the line record of the current instruction, and
// what marking a closure reaches through its parent chain.
#include "SprigHeapTest.h"

#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"

#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxString.h"

#include <vector>

using namespace Sprig;

namespace {

// Fixture that builds function prototypes on demand and records each in prototypes, so TearDown
// can release them after the closures that hold them are destroyed.
class ClosureTest : public SprigHeapTest {
protected:
    void TearDown() override {
        // Closures hold their prototypes, and prototypes hold strings: free in that order.
        destroyLiveObjectsOfType(TypeClosure);
        for (FunctionProto* prototype : prototypes)
            PuxRelease(prototype);
        prototypes.clear();
        SprigHeapTest::TearDown();
    }

    // Walks the registry from the end, and checks the bound again on each step because each
    // destroy can shrink the registry, which may leave the index past its end.
    static void destroyLiveObjectsOfType(int32_t type) {
        for (int32_t i = liveObjectCount() - 1; i >= 0; i--) {
            if (i < liveObjectCount() && liveObjectList()[i]->typeTag() == type)
                RefCounted::destroy(liveObjectList()[i]);
        }
    }

    // The prototype starts with one reference from PuxNewKept that TearDown gives back; a null
    // name leaves name unset, which a closure reports as the debug name "(null)".
    FunctionProto* prototype(int32_t locals, const char* name = "fn", bool usesUpvalues = false) {
        auto* made = PuxNewKept<FunctionProto>(nullptr);
        made->localCount = locals;
        made->usesUpvalues = usesUpvalues ? 1 : 0;
        if (name != nullptr) {
            made->name = internString(name);
            RefCounted::retain(made->name);
        }
        // Six instructions give the instruction pointer room to move past the start, as the
        // line-record tests do.
        made->code = {OP_NOP, OP_NOP, OP_NOP, OP_NOP, OP_NOP, OP_RETURN};
        // One record exists, but lineCount keeps its default of zero, so a lookup finds no record
        // until a test raises the count.
        made->lineRecords = {LineRecord{0, 0, 0, nullptr, nullptr}};
        prototypes.push_back(made);
        return made;
    }

    // Resets the mark on every registered object, so the next mark() call shows only what that
    // call reaches.
    static void clearMarks() {
        for (int32_t i = 0; i < liveObjectCount(); i++)
            liveObjectList()[i]->clearMark();
    }

    std::vector<FunctionProto*> prototypes;
};

TEST_F(ClosureTest, ConstructionRegistersAndRetains) {
    FunctionProto* fn = prototype(3, "walk");
    auto* table = new Table();
    auto* closure = new FunctionClosure(fn, nullptr, table);
    EXPECT_EQ(closure->typeTag(), TypeClosure);
    EXPECT_STREQ(closure->typeLabel(), "Closure");
    EXPECT_TRUE(closure->isRegistered());
    EXPECT_EQ(closure->externalRefs, 0);
    EXPECT_STREQ(closure->debugName, "walk");
    // Two references: the one PuxNewKept gives and the one the closure takes, which destroy gives
    // back.
    EXPECT_EQ(fn->retainCount(), 2u);
    EXPECT_EQ(closure->prototype, fn);
    EXPECT_EQ(closure->thisTable, table);
    EXPECT_EQ(closure->parent, nullptr);
    EXPECT_EQ(closure->savedScopeTable, nullptr);
    EXPECT_FALSE(closure->isActivation);
    EXPECT_EQ(closure->localCount, 3);
    EXPECT_EQ(closure->codeStart, fn->code.data());
    EXPECT_EQ(closure->instructionPointer, fn->code.data());

    RefCounted::destroy(closure);
    EXPECT_EQ(fn->retainCount(), 1u);

    // A prototype with no name still gives the closure a printable debug name.
    auto* unnamed = new FunctionClosure(prototype(1, nullptr), nullptr, nullptr);
    EXPECT_STREQ(unnamed->debugName, "(null)");
}

// Nine locals fit the inline slots; ten take a separate block whose slots all start as null with a
// zero payload.
TEST_F(ClosureTest, NineLocalsStayInlineTenGetTheirOwnBlock) {
    auto* small = new FunctionClosure(prototype(9), nullptr, nullptr);
    EXPECT_TRUE(small->usesInlineSlots());
    auto* large = new FunctionClosure(prototype(10), nullptr, nullptr);
    EXPECT_FALSE(large->usesInlineSlots());
    EXPECT_EQ(large->localCount, 10);
    for (int32_t i = 0; i < 10; i++) {
        EXPECT_TRUE(large->locals[i].isNull()) << i;
        EXPECT_EQ(large->locals[i].payload, 0u) << i;
    }
    for (const Value& slot : small->inlineSlots)
        EXPECT_TRUE(slot.isNull());
    // A write through locals leaves the inline slots untouched, which shows that locals points at
    // the separate block.
    large->locals[9] = Value::makeInt(4);
    EXPECT_TRUE(large->inlineSlots[9].isNull());
}

TEST_F(ClosureTest, ActivationsShareParentAndThisButNotLocals) {
    auto* table = new Table();
    auto* outer = new FunctionClosure(prototype(2), nullptr, table);
    auto* closure = new FunctionClosure(prototype(12, "inner", true), outer, table);
    // Each call makes a new registered activation; with twelve locals, each activation gets a
    // block of its own.
    FunctionClosure* first = closure->newActivation();
    FunctionClosure* second = closure->newActivation();
    for (FunctionClosure* activation : {first, second}) {
        EXPECT_TRUE(activation->isActivation);
        EXPECT_TRUE(activation->isRegistered());
        EXPECT_EQ(activation->parent, outer);
        EXPECT_EQ(activation->thisTable, table);
        EXPECT_EQ(activation->prototype, closure->prototype);
        EXPECT_STREQ(activation->debugName, "inner");
    }
    EXPECT_NE(first->locals, second->locals);
    first->locals[11] = Value::makeInt(1);
    EXPECT_TRUE(second->locals[11].isNull());
    EXPECT_FALSE(closure->isActivation);
}

TEST_F(ClosureTest, LineRecordOfTheCurrentInstruction) {
    FunctionProto* fn = prototype(1, "lines");
    fn->lineRecords = {{3, 0, 2, nullptr, nullptr}, {4, 2, 5, nullptr, nullptr}, {9, 0, 6, nullptr, nullptr}};
    // With lineCount at 2, the third record is never consulted, even though its run reaches
    // position 6; that position therefore finds no record.
    fn->lineCount = 2;
    auto* frame = new FunctionClosure(fn, nullptr, nullptr);
    struct Case {
        int32_t executed;
        int32_t line;
    };
    // The pointer stands after the executing instruction: its run's end covers it, and a
    // position shared by two runs goes to the first. Records past the line count do not count.
    const Case cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 4}, {4, 4}, {5, 4}, {6, -1}};
    for (const Case& c : cases) {
        // The pointer is set by hand to the position after the executed instruction, as it stands
        // while that instruction runs.
        frame->instructionPointer = frame->codeStart + c.executed;
        const LineRecord* record = frame->lineRecord();
        if (c.line < 0) {
            EXPECT_EQ(record, nullptr) << c.executed;
        } else {
            ASSERT_NE(record, nullptr) << c.executed;
            EXPECT_EQ(record->line, c.line) << c.executed;
        }
    }

    FunctionProto* none = prototype(1, "none");
    auto* bare = new FunctionClosure(none, nullptr, nullptr);
    EXPECT_EQ(none->lineCount, 0);
    EXPECT_EQ(bare->lineRecord(), nullptr);
    // With no counted records, moving the pointer still finds nothing.
    bare->instructionPointer++;
    EXPECT_EQ(bare->lineRecord(), nullptr);
}

TEST_F(ClosureTest, MarkingReachesTablesAndLocals) {
    auto* self = new Table();
    auto* scope = new Table();
    auto* held = new Table();
    auto* far = new Table();
    auto* frame = new FunctionClosure(prototype(12), nullptr, self);
    frame->savedScopeTable = scope;
    frame->locals[1] = Value::makeTable(held);
    frame->locals[11] = Value::makeString(internString("kept"));
    frame->locals[2] = Value::makeInt(5);
    // A table-typed slot with a zero payload sits among the locals while marking runs, next to an
    // int that marking has no object to follow for.
    frame->locals[3] = Value{TypeTable, 0};
    frame->mark();
    EXPECT_TRUE(frame->isMarked());
    EXPECT_TRUE(self->isMarked());
    EXPECT_TRUE(scope->isMarked());
    EXPECT_TRUE(held->isMarked());
    EXPECT_TRUE(frame->locals[11].string()->isMarked());
    // far is referenced by nothing the frame holds, so its mark stays clear.
    EXPECT_FALSE(far->isMarked());
    // A marked closure is not walked again.
    held->clearMark();
    frame->mark();
    EXPECT_FALSE(held->isMarked());
}

TEST_F(ClosureTest, UpvaluesKeepTheWholeParentChain) {
    auto* grandTable = new Table();
    auto* grandparent = new FunctionClosure(prototype(2, "outer"), nullptr, nullptr);
    grandparent->locals[1] = Value::makeTable(grandTable);
    // The middle function reaches no upvalues itself; its nested closure reaches two levels up.
    auto* parent = new FunctionClosure(prototype(2, "middle"), grandparent, nullptr);
    auto* user = new FunctionClosure(prototype(1, "inner", true), parent, nullptr);
    // user uses upvalues, so marking follows its parent and then the grandparent, even though
    // middle uses none, and reaches the table in the grandparent's local.
    user->mark();
    EXPECT_TRUE(parent->isMarked());
    EXPECT_TRUE(grandparent->isMarked());
    EXPECT_TRUE(grandTable->isMarked());

    clearMarks();
    // A closure without upvalues marks none of its parents, so the marks cleared above stay clear.
    auto* plain = new FunctionClosure(prototype(1, "plain", false), parent, nullptr);
    plain->mark();
    EXPECT_FALSE(parent->isMarked());
    EXPECT_FALSE(grandparent->isMarked());

    // A parent that does not use upvalues does not hold its own parent.
    clearMarks();
    parent->mark();
    EXPECT_FALSE(grandparent->isMarked());
}

} // namespace
