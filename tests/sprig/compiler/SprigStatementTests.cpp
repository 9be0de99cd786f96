// The statement nodes: the code of each kind compared with its expected listing, the stores of
// locals, globals, root entries and new slots, function definitions and the names anonymous
// functions take, constant if pruning, table literals, and the errors with their lines.
#include "SprigStatementTestSupport.h"

#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigTokens.h"

#include <string>
#include <vector>

using namespace Sprig;
using SprigTest::call;
using SprigTest::StatementTest;
using SprigTest::symbol;
using SprigTest::text;
using StatementCode = std::vector<std::string>;

namespace {

// t.k
Expression* statementMember(const char* container, const char* key) {
    // The key goes in as a string constant rather than a symbol, so the listings push it with
    // OP_PUSH_CONST ("k") instead of reading a variable named k.
    return newBinaryExpression(symbol(container), '.', newStringConst(text(key)));
}

// function () {} with an empty body.
DefFunctionExpression* anonymousFunction() {
    // The function is given no name. The tests read the name it ends up with from the second
    // emitted record, since the root function is always emitted first.
    DefFunctionExpression* function = newDefFunctionExpression(newParamList());
    function->setBody(newStatementList(nullptr));
    return function;
}

// function name() {} (local with the flag), with an empty body.
DefFunctionStatement* definedFunction(const char* name, bool isLocal) {
    // The flag stores the function into a local slot. Without the flag, a top-level definition
    // stores into the root, while one nested in another function still lands in that function's
    // locals, as the nested-function test expects.
    DefFunctionStatement* definition = newDefFunctionStatement(text(name), newParamList(), isLocal);
    definition->setBody(newStatementList(nullptr));
    return definition;
}

} // namespace

// Only declarations with a non-null initializer emit code. Neither "local x" nor "local y = null"
// pushes or stores anything, yet both still take a slot.
TEST_F(StatementTest, LocalDeclarationsStoreOnlyTheirValues) {
    // local x; local y = null; local a = 1, b = 2
    ASSERT_TRUE(compileTree([](Compiler&) {
        // A declaration without an initializer is built by passing nullptr as its value.
        StatementList* body = newStatementList(newLocalStatement(text("x"), nullptr));
        body->add(newLocalStatement(text("y"), newNullConst()));
        // A nested list, as a comma declaration builds. Its locals join the same function after x
        // and y, so a is slot 3 and b is slot 4.
        StatementList* pair = newStatementList(newLocalStatement(text("a"), newIntConst(1)));
        pair->add(newLocalStatement(text("b"), newIntConst(2)));
        body->add(pair);
        return body;
    }));
    EXPECT_EQ(rootCode(), (StatementCode{"OP_PUSH_CONST 0 // (int)1", "OP_STORE_LOCAL 3 // a",
                                         "OP_PUSH_CONST 1 // (int)2", "OP_STORE_LOCAL 4 // b"}));
    // Slot 0 is always this. The STORE_LOCAL operands 3 and 4 above are therefore the positions of
    // a and b in this list.
    EXPECT_EQ(stages.emitted[0].locals, (StatementCode{"this", "x", "y", "a", "b"}));
}

TEST_F(StatementTest, LocalDeclaredTwiceInOneScopeIsAnError) {
    EXPECT_FALSE(compileTree([](Compiler& compiler) {
        compiler.setTokenLine(2);
        StatementList* body = newStatementList(newLocalStatement(text("x"), nullptr));
        compiler.setTokenLine(3);
        body->add(newLocalStatement(text("x"), nullptr));
        return body;
    }));
    EXPECT_EQ(reportedError(), "3: local x already defined");
}

// The value is pushed first, then the name from the pool, then OP_NEW_THIS_SLOT with operand 1. A
// null value is pushed with OP_PUSH_NULL rather than from the pool, so "g" is pool entry 0.
TEST_F(StatementTest, GlobalSetsTheRootEntry) {
    // global g; global h = 5
    ASSERT_TRUE(compileTree([](Compiler&) {
        StatementList* body = newStatementList(newGlobalStatement(text("g"), newNullConst()));
        body->add(newGlobalStatement(text("h"), newIntConst(5)));
        return body;
    }));
    EXPECT_EQ(rootCode(),
              (StatementCode{"OP_PUSH_NULL 0", "OP_PUSH_CONST 0 // \"g\"", "OP_NEW_THIS_SLOT 1",
                             "OP_PUSH_CONST 1 // (int)5", "OP_PUSH_CONST 2 // \"h\"", "OP_NEW_THIS_SLOT 1"}));
}

// The check covers the whole outermost block, so a local of the same name conflicts with a global
// whether it is declared before or after. A local whose inner scope was already closed does not
// conflict.
TEST_F(StatementTest, GlobalOfANameTheOutermostBlockDeclaresIsAnError) {
    struct Case {
        const char* name;
        bool localBefore;
        bool localAfter;
        bool localInClosedBlock;
        bool fails;
    };
    const Case cases[] = {
        {"local declared before", true, false, false, true},
        {"local declared after", false, true, false, true},
        {"local of an inner block, closed by emission", false, false, true, false},
    };
    // Each case is a fresh compile, so its pool and its labels start again from 0.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const bool compiled = compileTree([&](Compiler& compiler) {
            Function* function = currentFunction();
            StatementList* body = newStatementList(nullptr);
            compiler.setTokenLine(1);
            if (test.localBefore) body->add(newLocalStatement(text("g"), nullptr));
            if (test.localInClosedBlock) {
                // The scope is pushed and popped while the tree is built. By the time the global
                // is checked, that local's scope is closed, and the case compiles to the plain
                // global listing.
                function->pushScope();
                body->add(newLocalStatement(text("g"), nullptr));
                function->popScope();
            }
            compiler.setTokenLine(4);
            body->add(newGlobalStatement(text("g"), newNullConst()));
            compiler.setTokenLine(6);
            if (test.localAfter) body->add(newLocalStatement(text("g"), nullptr));
            compiler.setTokenLine(9);
            return body;
        });
        EXPECT_EQ(compiled, !test.fails);
        if (test.fails) {
            EXPECT_EQ(reportedError(), "4: Can't use global with local variable 'g'.");
        } else {
            EXPECT_EQ(rootCode(),
                      (StatementCode{"OP_PUSH_NULL 0", "OP_PUSH_CONST 0 // \"g\"", "OP_NEW_THIS_SLOT 1"}));
        }
    }
}

// A root assignment stores with OP_STORE_ROOT and operand 2 left at 0. The top-level function's
// store carries operand 2 = 1, the form the test name ties to creating the entry.
TEST_F(StatementTest, RootAssignmentNeedsTheEntryWhileATopLevelFunctionCreatesIt) {
    // ::x = 5; function f() {}
    ASSERT_TRUE(compileTree([](Compiler&) {
        StatementList* body =
            newStatementList(newAssignStatement(newGlobalSymbol(text("x")), newIntConst(5)));
        body->add(definedFunction("f", false));
        return body;
    }));
    ASSERT_EQ(stages.emitted.size(), 2u);
    // The guid is not fixed by the test. It is read back from the emitted record and spliced into
    // both the expected listing and the expected pool.
    const std::string guid = stages.emitted[1].guid;
    EXPECT_EQ(stages.emitted[1].name, "f");
    EXPECT_EQ(rootCode(), (StatementCode{"OP_PUSH_CONST 0 // (int)5", "OP_STORE_ROOT 1 // x",
                                         "OP_PUSH_FUNCTION 2 // " + guid, "OP_STORE_ROOT 3 1 // f"}));
    // Pool entries appear in order of first use: the value 5, the name x, the function's guid,
    // then the name f. This matches the operands 0 to 3 in the listing.
    EXPECT_EQ(rootConstants(), (StatementCode{"int 5", "string x", "string " + guid, "string f"}));
}

TEST_F(StatementTest, LocalAndNestedFunctionsAreStoredInLocals) {
    // local function g() {}; function outer() { function inner() {} }
    ASSERT_TRUE(compileTree([](Compiler&) {
        StatementList* body = newStatementList(definedFunction("g", true));
        DefFunctionStatement* outer = newDefFunctionStatement(text("outer"), newParamList(), false);
        outer->setBody(newStatementList(definedFunction("inner", false)));
        body->add(outer);
        return body;
    }));
    // Functions are emitted in creation order. outer is created by its factory before inner is
    // built for its body, giving root, g, outer, inner.
    ASSERT_EQ(stages.emitted.size(), 4u);
    EXPECT_EQ(stages.emitted[1].name, "g");
    EXPECT_EQ(stages.emitted[2].name, "outer");
    EXPECT_EQ(stages.emitted[3].name, "inner");
    EXPECT_EQ(
        rootCode(),
        (StatementCode{"OP_PUSH_FUNCTION 0 // " + stages.emitted[1].guid, "OP_STORE_LOCAL 1 // g",
                       "OP_PUSH_FUNCTION 1 // " + stages.emitted[2].guid, "OP_STORE_ROOT 2 1 // outer"}));
    EXPECT_EQ(codeOf(2), (StatementCode{"OP_PUSH_FUNCTION 0 // " + stages.emitted[3].guid,
                                        "OP_STORE_LOCAL 1 // inner"}));
    // The root's locals hold only g. inner lives in outer's locals, at slot 1 after this.
    EXPECT_EQ(stages.emitted[0].locals, (StatementCode{"this", "g"}));
    EXPECT_EQ(stages.emitted[2].locals, (StatementCode{"this", "inner"}));
}

TEST_F(StatementTest, NewSlotsAndAssignments) {
    struct Case {
        const char* source;
        std::function<Statement*()> build;
        StatementCode code;
    };
    // In these expectations, operand 1 of OP_NEW_THIS_SLOT and OP_DELETE_SLOT separates x (0) from
    // ::x (1). OP_STORE_INDEXED takes 0 for =, 1 for <- and 2 for <- delete. A delete pushes no
    // value; every other store pushes its value before the target.
    const Case cases[] = {
        {"x <- 5",
         [] { return newNewSlotStatement(symbol("x"), newIntConst(5)); },
         {"OP_PUSH_CONST 0 // (int)5", "OP_PUSH_CONST 1 // \"x\"", "OP_NEW_THIS_SLOT 0"}},
        {"::x <- 5",
         [] { return newNewSlotStatement(newGlobalSymbol(text("x")), newIntConst(5)); },
         {"OP_PUSH_CONST 0 // (int)5", "OP_PUSH_CONST 1 // \"x\"", "OP_NEW_THIS_SLOT 1"}},
        {"x <- delete",
         [] { return newNewSlotStatement(symbol("x"), nullptr); },
         {"OP_PUSH_CONST 0 // \"x\"", "OP_DELETE_SLOT 0"}},
        {"::x <- delete",
         [] { return newNewSlotStatement(newGlobalSymbol(text("x")), nullptr); },
         {"OP_PUSH_CONST 0 // \"x\"", "OP_DELETE_SLOT 1"}},
        {"t.k <- 1",
         [] { return newNewSlotStatement(statementMember("t", "k"), newIntConst(1)); },
         {"OP_PUSH_CONST 0 // (int)1", "OP_PUSH_VAR 1 // t", "OP_PUSH_CONST 2 // \"k\"",
          "OP_STORE_INDEXED 1"}},
        {"t.k <- delete",
         [] { return newNewSlotStatement(statementMember("t", "k"), nullptr); },
         {"OP_PUSH_VAR 0 // t", "OP_PUSH_CONST 1 // \"k\"", "OP_STORE_INDEXED 2"}},
        {"t.k = 1",
         [] { return newAssignStatement(statementMember("t", "k"), newIntConst(1)); },
         {"OP_PUSH_CONST 0 // (int)1", "OP_PUSH_VAR 1 // t", "OP_PUSH_CONST 2 // \"k\"",
          "OP_STORE_INDEXED 0"}},
        {"x = 1",
         [] { return newAssignStatement(symbol("x"), newIntConst(1)); },
         {"OP_PUSH_CONST 0 // (int)1", "OP_STORE_VAR 1 // x"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        // Each case runs its own compile, so every listing's pool indices start at 0.
        ASSERT_TRUE(compileTree([&](Compiler&) { return newStatementList(test.build()); }));
        EXPECT_EQ(rootCode(), test.code);
    }
}

// Inside f, a is the root's local and is stored as an upvalue, b is f's own slot 1 after this, and
// c is neither, so it is stored by name. c's name is pool entry 3, after the three integers.
TEST_F(StatementTest, AssignmentsReachLocalsAndUpvalues) {
    // local a; function f() { a = 1; local b; b = 2; c = 3 }; a = 4
    ASSERT_TRUE(compileTree([](Compiler&) {
        StatementList* body = newStatementList(newLocalStatement(text("a"), nullptr));
        DefFunctionStatement* f = newDefFunctionStatement(text("f"), newParamList(), false);
        StatementList* inner = newStatementList(newAssignStatement(symbol("a"), newIntConst(1)));
        inner->add(newLocalStatement(text("b"), nullptr));
        inner->add(newAssignStatement(symbol("b"), newIntConst(2)));
        inner->add(newAssignStatement(symbol("c"), newIntConst(3)));
        f->setBody(inner);
        body->add(f);
        body->add(newAssignStatement(symbol("a"), newIntConst(4)));
        return body;
    }));
    EXPECT_EQ(codeOf(1), (StatementCode{"OP_PUSH_CONST 0 // (int)1", "OP_STORE_UPVAR 1 1 // a",
                                        "OP_PUSH_CONST 1 // (int)2", "OP_STORE_LOCAL 1 // b",
                                        "OP_PUSH_CONST 2 // (int)3", "OP_STORE_VAR 3 // c"}));
    // Defining f does not move a: the root's later assignment still stores to local slot 1.
    EXPECT_EQ(rootCode().back(), "OP_STORE_LOCAL 1 // a");
}

// A new slot is refused on any name that is a local of the outermost block, wherever it is
// declared, or a local of an enclosing function. It is also refused on a call result and on a
// const, each with its own message.
TEST_F(StatementTest, NewSlotRefusesLocalsAndPlacesThatAreNoVariable) {
    struct Case {
        const char* source;
        std::function<StatementList*(Compiler&)> build;
        const char* error;
    };
    const Case cases[] = {
        {"local y; y <- 1",
         [](Compiler& compiler) {
             StatementList* body = newStatementList(newLocalStatement(text("y"), nullptr));
             compiler.setTokenLine(4);
             body->add(newNewSlotStatement(symbol("y"), newIntConst(1)));
             compiler.setTokenLine(8);
             return body;
         },
         "4: Can't use <- with local variable 'y'."},
        {"y <- delete; local y (declared later in the outermost block)",
         [](Compiler& compiler) {
             compiler.setTokenLine(4);
             StatementList* body = newStatementList(newNewSlotStatement(symbol("y"), nullptr));
             // The local comes a line later, yet the error is reported at the new slot's line, 4,
             // and not at the declaration's line, 5.
             compiler.setTokenLine(5);
             body->add(newLocalStatement(text("y"), nullptr));
             return body;
         },
         "4: Can't use <- with local variable 'y'."},
        {"local y; function f() { y <- 1 }",
         [](Compiler& compiler) {
             StatementList* body = newStatementList(newLocalStatement(text("y"), nullptr));
             DefFunctionStatement* f = newDefFunctionStatement(text("f"), newParamList(), false);
             compiler.setTokenLine(4);
             f->setBody(newStatementList(newNewSlotStatement(symbol("y"), newIntConst(1))));
             body->add(f);
             return body;
         },
         "4: Can't use <- with local variable 'y'."},
        {"f() <- 1",
         [](Compiler& compiler) {
             compiler.setTokenLine(4);
             return newStatementList(newNewSlotStatement(
                 newFunctionCallExpression(symbol("f"), newExpressionList()), newIntConst(1)));
         },
         "4: Can't use <- on a value that is not a variable or an element."},
        {"const K = 1; K <- 2",
         [](Compiler& compiler) {
             // K is a const, so the symbol is not treated as a variable: the error is the
             // not-a-variable one, not the local-variable one.
             StatementList* body = newStatementList(newConstStatement(text("K"), newIntConst(1)));
             compiler.setTokenLine(4);
             body->add(newNewSlotStatement(symbol("K"), newIntConst(2)));
             return body;
         },
         "4: Can't use <- on a value that is not a variable or an element."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_FALSE(compileTree(test.build));
        EXPECT_EQ(reportedError(), test.error);
        // The consts table is static and outlives a single compile (TearDown clears it too). It is
        // cleared here so the K defined in one case is not already present in the next.
        Compiler::clearConsts();
    }
}

TEST_F(StatementTest, AnonymousFunctionsTakeTheNameTheyAreGivenToExceptByAssignment) {
    struct Case {
        const char* source;
        std::function<Statement*(Expression*)> build;
        const char* name;
    };
    // In these expectations only a global, a new slot on a plain name and a table entry pass their
    // name to the function. A member new slot and a plain assignment leave it as "lamda".
    const Case cases[] = {
        {"global g = function () {}", [](Expression* f) { return newGlobalStatement(text("g"), f); }, "g"},
        {"x <- function () {}", [](Expression* f) { return newNewSlotStatement(symbol("x"), f); }, "x"},
        {"t.m <- function () {}",
         [](Expression* f) { return newNewSlotStatement(statementMember("t", "m"), f); }, "lamda"},
        {"x = function () {}", [](Expression* f) { return newAssignStatement(symbol("x"), f); }, "lamda"},
        {"x = { m = function () {} }",
         [](Expression* f) {
             return newAssignStatement(symbol("x"), newTableCreateExpression(newTableStatementList(
                                                        newTableStatement(text("m"), f))));
         },
         "m"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        // The function is made inside the build, while the compile runs. It is therefore created
        // after the root and is emitted as record 1.
        ASSERT_TRUE(
            compileTree([&](Compiler&) { return newStatementList(test.build(anonymousFunction())); }));
        ASSERT_EQ(stages.emitted.size(), 2u);
        EXPECT_EQ(stages.emitted[1].name, test.name);
    }
}

TEST_F(StatementTest, TableLiteralSetsEachEntryOnACopyOfTheTable) {
    // x = { a = 1, "b": 2 }
    ASSERT_TRUE(compileTree([](Compiler&) {
        TableStatementList* entries = newTableStatementList(newTableStatement(text("a"), newIntConst(1)));
        // A null entry between the two real ones. It emits nothing and takes no pool index.
        entries->add(nullptr);
        entries->add(newTableStatement(text("b"), newIntConst(2)));
        return newStatementList(newAssignStatement(symbol("x"), newTableCreateExpression(entries)));
    }));
    // Each entry duplicates the table, pushes its value and names its key in OP_NEW_SLOT by pool
    // index. Here a is 0 with its value 1 at 1, and b is 2 with 2 at 3; x, stored last, is 4.
    EXPECT_EQ(rootCode(), (StatementCode{"OP_NEW_TABLE 0", "OP_DUP_TOP 0", "OP_PUSH_CONST 1 // (int)1",
                                         "OP_NEW_SLOT 0 // a", "OP_DUP_TOP 0", "OP_PUSH_CONST 3 // (int)2",
                                         "OP_NEW_SLOT 2 // b", "OP_NEW_TABLE 1", "OP_STORE_VAR 4 // x"}));
    // Each key enters the pool before its value.
    EXPECT_EQ(rootConstants(), (StatementCode{"string a", "int 1", "string b", "int 2", "string x"}));
}

// Listings are recorded before resolveJumps runs, so jump operands show 0 as emitted. Without an
// else branch the end label is still numbered 2, so label number 1 is used up in that case too.
TEST_F(StatementTest, IfEmitsBothBranchesOrOnlyTheOneAConstantConditionTakes) {
    const StatementCode both{"OP_PUSH_CONST 0 // (int)0",
                             "OP_JUMP_FALSE 0 // $else000001:",
                             "OP_PUSH_VAR 1 // a",
                             "OP_CALL 0",
                             "OP_JUMP 0 // $end000002:",
                             "$else000001:",
                             "OP_PUSH_VAR 2 // b",
                             "OP_CALL 0",
                             "$end000002:"};
    const StatementCode thenOnly{"OP_PUSH_VAR 0 // a", "OP_CALL 0"};
    const StatementCode elseOnly{"OP_PUSH_VAR 0 // b", "OP_CALL 0"};
    struct Case {
        const char* source;
        const char* flags;
        std::function<Expression*()> condition;
        bool withElse;
        StatementCode code;
    };
    // "d" and "*" both prune a constant condition, while "jsinc" does not, and both branches stay.
    // A float of 0.5 counts as false, an empty string as true, and "if (null)" with no else leaves
    // nothing at all.
    const Case cases[] = {
        {"if (0) a() else b(), pruned", "d", [] { return newIntConst(0); }, true, elseOnly},
        {"if (0) a() else b(), all passes", "*", [] { return newIntConst(0); }, true, elseOnly},
        {"if (0) a() else b(), not pruned", "jsinc", [] { return newIntConst(0); }, true, both},
        {"if (0.5) a() else b(): 0.5 truncates to false", "d", [] { return newFloatConst(0.5f); }, true,
         elseOnly},
        {"if (\"\") a() else b(): a string is true", "d", [] { return newStringConst(text("")); }, true,
         thenOnly},
        {"if (1) a() else b()", "d", [] { return newIntConst(1); }, true, thenOnly},
        {"if (null) a()", "d", [] { return newNullConst(); }, false, StatementCode{}},
        {"if (true) a()", "d", [] { return newBoolConst(1); }, false, thenOnly},
        {"if (c) a()", "d", [] { return symbol("c"); }, false,
         StatementCode{"OP_PUSH_VAR 0 // c", "OP_JUMP_FALSE 0 // $end000002:", "OP_PUSH_VAR 1 // a",
                       "OP_CALL 0", "$end000002:"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        // The flags stay in effect until they are set again, so every case sets its own. TearDown
        // resets them with nullptr.
        setOptimizeFlagsFromText(test.flags);
        ASSERT_TRUE(compileTree([&](Compiler&) {
            Expression* condition = test.condition();
            Statement* thenStatement = call("a");
            Statement* elseStatement = test.withElse ? call("b") : nullptr;
            return newStatementList(newIfStatement(condition, thenStatement, elseStatement));
        }));
        EXPECT_EQ(rootCode(), test.code);
    }
}

// An empty then-branch still emits its OP_JUMP to the end label, so the else code is skipped
// whenever c is true.
TEST_F(StatementTest, IfWithAnEmptyBranchStillJumpsOverTheOther) {
    // if (c) ; else b()
    ASSERT_TRUE(compileTree(
        [](Compiler&) { return newStatementList(newIfStatement(symbol("c"), nullptr, call("b"))); }));
    EXPECT_EQ(rootCode(), (StatementCode{"OP_PUSH_VAR 0 // c", "OP_JUMP_FALSE 0 // $else000001:",
                                         "OP_JUMP 0 // $end000002:", "$else000001:", "OP_PUSH_VAR 1 // b",
                                         "OP_CALL 0", "$end000002:"}));
}

TEST_F(StatementTest, EveryOpcodeOfAStatementCarriesItsLine) {
    // The condition is read on line 5, the if statement ends on line 7.
    ASSERT_TRUE(compileTree([](Compiler& compiler) {
        compiler.setTokenLine(5);
        Expression* condition = symbol("c");
        compiler.setTokenLine(6);
        Statement* thenStatement = newReturnStatement(nullptr);
        compiler.setTokenLine(7);
        return newStatementList(newIfStatement(condition, thenStatement, nullptr));
    }));
    // The condition, the jump, the return, the end label, and the closing return on the line after.
    EXPECT_EQ(stages.emitted[0].lines, (std::vector<int32_t>{5, 7, 6, 7, 8}));
}

TEST_F(StatementTest, ConstStatementsTakeEffectAtOnceAndEmitNothing) {
    // const K = 3; x = K
    ASSERT_TRUE(compileTree([](Compiler& compiler) {
        compiler.setTokenLine(2);
        StatementList* body = newStatementList(newConstStatement(text("K"), newIntConst(3)));
        compiler.setTokenLine(3);
        body->add(newAssignStatement(symbol("x"), symbol("K")));
        return body;
    }));
    // K's use is replaced by its value 3, which is pushed from this function's pool at index 0
    // like a literal. The const statement itself emits nothing.
    EXPECT_EQ(rootCode(), (StatementCode{"OP_PUSH_CONST 0 // (int)3", "OP_STORE_VAR 1 // x"}));
    // The constant's push carries the line the constant table gives it.
    EXPECT_EQ(stages.emitted[0].lines[0], -1);
    EXPECT_EQ(stages.emitted[0].lines[1], 3);
}

// A const must fold to a constant value, and a name can be defined as a const only once. Each
// error is reported at the line of the offending const statement.
TEST_F(StatementTest, ConstErrors) {
    struct Case {
        const char* source;
        std::function<StatementList*(Compiler&)> build;
        const char* error;
    };
    const Case cases[] = {
        {"const K = y",
         [](Compiler& compiler) {
             compiler.setTokenLine(3);
             return newStatementList(newConstStatement(text("K"), symbol("y")));
         },
         "3: K does not evaluate to a const."},
        {"const K = 1; const K = 2",
         [](Compiler& compiler) {
             StatementList* body = newStatementList(newConstStatement(text("K"), newIntConst(1)));
             compiler.setTokenLine(5);
             body->add(newConstStatement(text("K"), newIntConst(2)));
             return body;
         },
         "5: const K already defined."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_FALSE(compileTree(test.build));
        EXPECT_EQ(reportedError(), test.error);
        // As in the new-slot errors, the static consts table is cleared after each case so the K
        // of the first case does not leak into the second.
        Compiler::clearConsts();
    }
}

TEST_F(StatementTest, ReturnsBreakpointsCallsAndExpressionStatements) {
    struct Case {
        const char* source;
        std::function<Statement*()> build;
        StatementCode code;
    };
    // rootCode strips just the final "OP_RETURN 0", so in the "return" case the one left is the
    // statement's own. In calls, the arguments are pushed before the callee and OP_CALL takes
    // their count. A member callee is fetched with OP_INDEX carrying modifier bits 0x200. The
    // expression statement pops the result of the increment with OP_POP 1.
    const Case cases[] = {
        {"return", [] { return newReturnStatement(nullptr); }, {"OP_RETURN 0"}},
        {"return 5",
         [] { return newReturnStatement(newIntConst(5)); },
         {"OP_PUSH_CONST 0 // (int)5", "OP_RETURN 1"}},
        {"breakpoint", [] { return newBreakpointStatement(); }, {"OP_BREAKPOINT 0"}},
        {"f(1)",
         [] { return newFunctionCallStatement(symbol("f"), newExpressionList(newIntConst(1))); },
         {"OP_PUSH_CONST 0 // (int)1", "OP_PUSH_VAR 1 // f", "OP_CALL 1"}},
        {"obj.m(1, 2)",
         [] {
             ExpressionList* arguments = newExpressionList(newIntConst(1));
             arguments->add(newIntConst(2));
             return newFunctionCallStatement(statementMember("obj", "m"), arguments);
         },
         {"OP_PUSH_CONST 0 // (int)1", "OP_PUSH_CONST 1 // (int)2", "OP_PUSH_VAR 2 // obj",
          "OP_PUSH_CONST 3 // \"m\"", "OP_INDEX+0x200 0", "OP_CALL 2"}},
        {"x++ (built as ++x)",
         [] { return newExpressionStatement(newUnaryExpression(TK_PLUSPLUS, symbol("x"))); },
         {"OP_PUSH_VARREF 0 // x", "OP_INC_REF+0x80 1", "OP_POP 1"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_TRUE(compileTree([&](Compiler&) { return newStatementList(test.build()); }));
        EXPECT_EQ(rootCode(), test.code);
    }
}

// Null statements are skipped wherever they appear, including the nullptr that starts the list.
TEST_F(StatementTest, AStatementListIgnoresNullAndKeepsSourceOrder) {
    ASSERT_TRUE(compileTree([](Compiler&) {
        StatementList* body = newStatementList(nullptr);
        body->add(call("a"));
        body->add(nullptr);
        body->add(call("b"));
        return body;
    }));
    EXPECT_EQ(rootCode(),
              (StatementCode{"OP_PUSH_VAR 0 // a", "OP_CALL 0", "OP_PUSH_VAR 1 // b", "OP_CALL 0"}));
}
