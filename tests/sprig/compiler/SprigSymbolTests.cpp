// Name resolution: locals, "this", upvalues at any depth, names resolved again when the function
// emits (outermost scope only), the run-time lookup by name, named constants from the constant
// table, ::name, CapsGlobal names, and the lines that nodes record.
#include "SprigExpressionTestSupport.h"

#include "sprig/compiler/SprigStatement.h"

using namespace Sprig;
using SprigTest::ExpressionTest;
using SprigTest::Op;

// Slot 0 holds "this" and the added local n takes slot 1, so the array reads slot 1 and then slot
// 0. The pool still gains both names as strings, plus the element count 2 as an int, in the order
// they were met.
TEST_F(ExpressionTest, ALocalReadStillPutsItsNameIntoThePool) {
    ASSERT_TRUE(emitExpression([&] {
        current()->addLocal(name("n"));
        ExpressionList* elements = newExpressionList(newSymbol(name("n")));
        elements->add(newSymbol(name("this")));
        return newArrayCreateExpression(elements);
    }));
    EXPECT_EQ(code, (std::vector<Op>{
                        {OP_PUSH_LOCAL, 1, 0, "n"}, {OP_PUSH_LOCAL, 0, 0, "this"}, {OP_NEW_ARRAY, 2}}));
    EXPECT_EQ(pool, (std::vector<std::string>{"string n", "string this", "int 2"}));
}

TEST_F(ExpressionTest, UpvaluesCarryTheirSlotAndNestingDepth) {
    Function* innermost = nullptr;
    std::vector<Op> innermostCode;
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            // The root's slots become this 0, a 1 and b 2. "late" gets slot 3 when it is added
            // after the functions are built.
            root()->addLocal(name("a"));
            root()->addLocal(name("b"));
            // middle has "this" in slot 0 and p in slot 1. inner sits two levels below the root,
            // has no parameters and reads every name from an outer function.
            DefFunctionExpression* middle = newDefFunctionExpression(newParamList(name("p"), nullptr));
            DefFunctionExpression* inner = newDefFunctionExpression(nullptr);
            innermost = inner->function;
            ExpressionList* elements = newExpressionList(newSymbol(name("b")));
            elements->add(newSymbol(name("p")));
            // Declared in the root only after the functions were parsed: resolved when emitting.
            elements->add(newSymbol(name("late")));
            inner->setReturnBody(newArrayCreateExpression(elements));
            middle->setReturnBody(inner);
            root()->addLocal(name("late"));
        },
        [&](Compiler&) {
            innermost->emitBody();
            innermostCode = SprigTest::opsOf(innermost->opcodes);
            // Any upvalue read in the body sets usesUpvalues to 1.
            EXPECT_EQ(innermost->usesUpvalues, 1);
        }));
    // Each upvalue op carries the slot, then how many functions outward it lies: b is slot 2 two
    // levels out, p is slot 1 one level out, and late is slot 3 two levels out with an empty name
    // field. OP_RETURN 1 returns the array and comes before the function's closing OP_RETURN 0.
    EXPECT_EQ(innermostCode, (std::vector<Op>{{OP_PUSH_UPVAR, 2, 2, "b"},
                                              {OP_PUSH_UPVAR, 1, 1, "p"},
                                              {OP_PUSH_UPVAR, 3, 2, ""},
                                              {OP_NEW_ARRAY, 3},
                                              {OP_RETURN, 1},
                                              {OP_RETURN, 0}}));
}

TEST_F(ExpressionTest, OnlyTheOutermostScopeResolvesLateDeclarations) {
    Expression* early = nullptr;
    Expression* blockLocal = nullptr;
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            // Both symbols are made before any declaration, so neither can resolve when it is
            // created.
            early = newSymbol(name("x"));
            blockLocal = newSymbol(name("y"));
            // y lives in an inner block scope that is closed again before emitting, so at emit
            // time only x is visible in the root's outermost scope.
            root()->pushScope();
            root()->addLocal(name("y"));
            root()->popScope();
            root()->addLocal(name("x"));
        },
        [&](Compiler&) {
            early->emit(&root()->opcodes);
            blockLocal->emit(&root()->opcodes);
            early->emitRef(&root()->opcodes);
            blockLocal->emitRef(&root()->opcodes);
            captureRoot();
        }));
    // x resolves to slot 2, after "this" in 0 and the block's y in 1, and gets the local forms. y
    // is no longer in scope and falls back to the by-name VAR forms.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_LOCAL, 2, 0, "x"},
                                     {OP_PUSH_VAR, 1, 0, "y"},
                                     {OP_PUSH_LOCALREF, 2, 0, "x"},
                                     {OP_PUSH_VARREF, 1, 0, "y"}}));
}

TEST_F(ExpressionTest, ANamedConstantReplacesEveryReadOfItsName) {
    Compiler::defineFloatConst(name("SCALE"), 1.5f);
    ConstExpression* defined = Compiler::findConst(name("SCALE"));
    ASSERT_NE(defined, nullptr);
    ASSERT_TRUE(emitExpression([&] {
        Compiler::current()->setTokenLine(8);
        Expression* first = newSymbol(name("SCALE"));
        // Reading the name returns the very node the constant table holds, not a new symbol.
        EXPECT_EQ(first, defined);
        EXPECT_EQ(newSymbol(name("SCALE")), defined);
        // Folding sees the constant too.
        Expression* doubled = newBinaryExpression(first, '*', newIntConst(2));
        EXPECT_TRUE(doubled->isNumber());
        return newBinaryExpression(first, '<', newSymbol(name("x")));
    }));
    // The float constant is pushed from the pool like any literal, while x has no declaration and
    // is read by name.
    EXPECT_EQ(code,
              (std::vector<Op>{{OP_PUSH_CONST, 0, 0, "(float)1.5"}, {OP_PUSH_VAR, 1, 0, "x"}, {MATH_LT}}));
    EXPECT_EQ(lines, (std::vector<int32_t>{-1, 8, 8}));
}

// Naming a defined constant with :: makes the compile fail with one error, at the token line that
// was current when the node was made.
TEST_F(ExpressionTest, AGlobalNameThatIsAConstantIsAnError) {
    Compiler::defineBoolConst(name("DEBUG"), true);
    EXPECT_FALSE(compile(
        [&](Compiler& compiler) {
            compiler.setTokenLine(5);
            newGlobalSymbol(name("DEBUG"));
        },
        nullptr));
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "const DEBUG can't be a global.");
    EXPECT_EQ(machine.errors[0].line, 5);
}

TEST_F(ExpressionTest, GlobalNamesReadTheRootTable) {
    ASSERT_TRUE(emitExpression([&] {
        current()->addLocal(name("g"));
        // ::g names the root table's entry even where a local g exists.
        return newGlobalSymbol(name("g"));
    }));
    // The read goes by name to the root table, with no local slot involved.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_GLOBAL, 0, 0, "g"}}));
}

TEST_F(ExpressionTest, WithCapsGlobalACapitalisedNameIsAGlobal) {
    ASSERT_TRUE(compile(
        [&](Compiler& compiler) {
            compiler.pragma(name("CapsGlobal"));
            const std::pair<const char*, int32_t> names[] = {
                {"Score", 1}, {"Sc", 1}, {"SCORE", 0}, {"S", 0}, {"score", 0}, {"_Score", 0},
            };
            for (const auto& [text, global] : names) {
                Expression* symbol = newSymbol(name(text));
                ASSERT_TRUE(symbol->isSymbol()) << text;
                EXPECT_EQ(static_cast<Symbol*>(symbol)->global, global) << text;
            }
        },
        nullptr));
    EXPECT_TRUE(capsGlobal());
}

TEST_F(ExpressionTest, NodesRecordTheTokenLineTheyWereMadeAt) {
    ASSERT_TRUE(emitExpression([&] {
        Compiler::current()->setTokenLine(3);
        Expression* callee = newSymbol(name("f"));
        Compiler::current()->setTokenLine(4);
        Expression* argument = newSymbol(name("a"));
        Compiler::current()->setTokenLine(5);
        return newFunctionCallExpression(callee, newExpressionList(argument));
    }));
    EXPECT_EQ(lines, (std::vector<int32_t>{4, 3, 5}));
    // A node built with no compile running records -1.
    EXPECT_EQ(newIntConst(1)->line, -1) << "outside a compile";
}
