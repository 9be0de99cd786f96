// The loops: the code of while, do, for, the numeric for and foreach compared with their expected
// listings, where break and continue jump in each, the numeric for's direction, the hidden locals
// of foreach, the break and continue errors with their lines, and the label stacks.
#include "SprigStatementTestSupport.h"

#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigSwitch.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Sprig;
using SprigTest::StatementTest;
using SprigTest::call;
using SprigTest::symbol;
using SprigTest::text;
using Code = std::vector<std::string>;

namespace {

// { a(); break; continue }
StatementList* callBreakContinue() {
    // The break and continue here each emit an unconditional OP_JUMP 0 to the innermost open
    // loop's exit and continue labels. The expected listings read those two jumps to tell where
    // each kind of jump lands in each loop.
    StatementList* body = newStatementList(call("a"));
    body->add(newBreakStatement());
    body->add(newContinueStatement());
    return body;
}

} // namespace

// A while loop tests its condition at the top label and leaves through OP_JUMP_FALSE to the exit
// label. Its break goes to the exit, and its continue goes back to the top, so the condition runs
// again. The final jump to the top is the loop's own back edge.
TEST_F(StatementTest, WhileTestsFirstAndContinuesAtTheCondition) {
    // while (c) { a(); break; continue }
    ASSERT_TRUE(compileTree([](Compiler&) {
        // Pool indices in the listing follow the order of emission, so c, tested first, takes 0
        // and a takes 1.
        Expression* condition = symbol("c");
        return newStatementList(newWhileStatement(condition, callBreakContinue()));
    }));
    EXPECT_EQ(rootCode(), (Code{"$while_top000001:", "OP_PUSH_VAR 0 // c",
                                "OP_JUMP_FALSE -1 // $while_exit000002:", "OP_PUSH_VAR 1 // a", "OP_CALL 0",
                                "OP_JUMP 0 // $while_exit000002:", "OP_JUMP 0 // $while_top000001:",
                                "OP_JUMP 0 // $while_top000001:", "$while_exit000002:"}));
}

// A do loop runs its body before any test. Its continue jumps to a next label placed right after
// the body and before the condition code, so a continue still evaluates the condition. Its break
// jumps past the condition to the exit label.
TEST_F(StatementTest, DoLoopsTestAfterTheBody) {
    // This is the part every case shares, from the top label through the next label. The
    // continue's jump lands on the very next line.
    const Code body{"$dowhile_top000001:",
                    "OP_PUSH_VAR 0 // a",
                    "OP_CALL 0",
                    "OP_JUMP 0 // $dowhile_exit000002:",
                    "OP_JUMP 0 // $dowhile_next000003:",
                    "$dowhile_next000003:"};
    // Appends a case's condition code after the next label and closes the listing with the exit
    // label, so each case lists only what differs.
    auto with = [&](Code tail) {
        Code code = body;
        code.insert(code.end(), tail.begin(), tail.end());
        code.push_back("$dowhile_exit000002:");
        return code;
    };
    // Each case names the source for SCOPED_TRACE, builds a fresh condition node per compile, and
    // gives the full expected listing.
    struct Case {
        const char* source;
        std::function<Expression*()> condition;
        Code code;
    };
    // A null condition leaves no test at all, so the back jump to the top is unconditional.
    const Case cases[] = {
        {"do {...} while (c)", [] { return symbol("c"); },
         with({"OP_PUSH_VAR 1 // c", "OP_JUMP_TRUE -1 // $dowhile_top000001:"})},
        // The parser builds do {...} until (c) as do {...} while (!c).
        {"do {...} until (c)", [] { return newUnaryExpression('!', symbol("c")); },
         with({"OP_PUSH_VAR 1 // c", "OP_UNOT 0", "OP_JUMP_TRUE -1 // $dowhile_top000001:"})},
        {"do {...} with no condition", [] { return nullptr; }, with({"OP_JUMP -1 // $dowhile_top000001:"})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_TRUE(compileTree([&](Compiler&) {
            // The body is emitted first here, so a takes pool index 0 and c, read in the
            // condition, takes 1.
            StatementList* loopBody = callBreakContinue();
            Expression* condition = test.condition();
            return newStatementList(newDoWhileStatement(loopBody, condition));
        }));
        EXPECT_EQ(rootCode(), test.code);
    }
}

// A for loop stores its initial value once, before the top label. The step runs at the next label,
// so a continue also runs the step before the next test. The step's result is discarded with
// OP_POP 1.
TEST_F(StatementTest, ForRunsTheStepBeforeTheNextTest) {
    // The indices start at 2 because the initial constant 0 and the name i already take pool
    // entries 0 and 1.
    const Code loop{"$for_top000001:",
                    "OP_PUSH_VAR 2 // c",
                    "OP_JUMP_FALSE 0 // $for_exit000002:",
                    "OP_PUSH_VAR 3 // a",
                    "OP_CALL 0",
                    "OP_JUMP 0 // $for_exit000002:",
                    "OP_JUMP 0 // $for_next000003:",
                    "$for_next000003:",
                    "OP_PUSH_VAR 4 // s",
                    "OP_POP 1",
                    "OP_JUMP 0 // $for_top000001:",
                    "$for_exit000002:"};
    // for (i = 0; c; s) { a(); break; continue }
    ASSERT_TRUE(compileTree([](Compiler&) {
        Expression* target = symbol("i");
        Expression* initial = newIntConst(0);
        Expression* condition = symbol("c");
        Expression* step = symbol("s");
        return newStatementList(newForStatement(target, initial, condition, step, callBreakContinue()));
    }));
    // The initial push and store come before the top label, so they run once and are not repeated
    // by the back jump.
    Code expected{"OP_PUSH_CONST 0 // (int)0", "OP_STORE_VAR 1 // i"};
    expected.insert(expected.end(), loop.begin(), loop.end());
    EXPECT_EQ(rootCode(), expected);

    // for (local i = 0; c; s) {...}: the parser declares i in a scope around the loop.
    ASSERT_TRUE(compileTree([](Compiler&) {
        // This mirrors the parser: i is declared in a scope around the loop, so the target
        // resolves to local slot 1. Slot 0 holds this, as the foreach locals lists show.
        Function* function = currentFunction();
        function->pushScope();
        function->addLocal(text("i"));
        Expression* initial = newIntConst(0);
        Expression* condition = symbol("c");
        Expression* step = symbol("s");
        ForStatement* loop = newForStatement(text("i"), initial, condition, step, callBreakContinue());
        function->popScope();
        return newStatementList(loop);
    }));
    // Only the store matters here. It follows the initial push and shows the target is now a local
    // slot, not a variable.
    Code code = rootCode();
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[1], "OP_STORE_LOCAL 1 // i");
}

// The numeric for leaves when i > last, so both ends are included. For 1 .. 3: i = 1, 2 and 3 each
// fail 1 > 3, 2 > 3 and 3 > 3, so a runs three times. When i = 4, 4 > 3 is true and the loop
// exits. The increment goes through a reference to the local with OP_INC_REF.
TEST_F(StatementTest, NumericForCountsTowardItsLastValueBothEndsIncluded) {
    // for (local i = 1 .. 3) { a() }
    ASSERT_TRUE(compileTree([](Compiler&) {
        Function* function = currentFunction();
        function->pushScope();
        function->addLocal(text("i"));
        Expression* first = newIntConst(1);
        Expression* last = newIntConst(3);
        SimpleForStatement* loop =
            newSimpleForStatement(text("i"), first, last, nullptr, newStatementList(call("a")));
        function->popScope();
        return newStatementList(loop);
    }));
    // The step of 1 needs no pool entry of its own. OP_INC_REF 0 reuses the int 1 at entry 0, so
    // the pool has no fourth constant.
    EXPECT_EQ(rootCode(), (Code{"OP_PUSH_CONST 0 // (int)1", "OP_STORE_LOCAL 1 // i",
                                "$for_top000001:", "OP_PUSH_LOCAL 1 // i", "OP_PUSH_CONST 2 // (int)3",
                                "MATH_GT 0", "OP_JUMP_TRUE 0 // $for_exit000002:", "OP_PUSH_VAR 3 // a",
                                "OP_CALL 0", "$for_next000003:", "OP_PUSH_LOCALREF 1 // i", "OP_INC_REF 0",
                                "OP_JUMP 0 // $for_top000001:", "$for_exit000002:"}));
    // The name i enters the pool when the test reads it, although the code uses the slot.
    EXPECT_EQ(rootConstants(), (Code{"int 1", "string i", "int 3", "string a"}));
}

// When both bounds are constants and first > last, the loop counts down: it compares with MATH_LT
// and steps by -1. Otherwise it counts up with MATH_GT and +1. Any non-constant bound means up.
// Floats compare by their integer part, and null and strings count as 0. For example, 1.9 .. 1
// compares 1 with 1 and counts up, while null .. -1 compares 0 with -1 and counts down.
TEST_F(StatementTest, NumericForDirectionComesFromConstantBounds) {
    struct Case {
        const char* source;
        std::function<Expression*()> first;
        std::function<Expression*()> last;
        const char* comparison;
        // The int value expected in the pool entry that OP_INC_REF names.
        int32_t step;
    };
    const Case cases[] = {
        {"1 .. 3", [] { return newIntConst(1); }, [] { return newIntConst(3); }, "MATH_GT 0", 1},
        {"3 .. 1", [] { return newIntConst(3); }, [] { return newIntConst(1); }, "MATH_LT 0", -1},
        {"2 .. 2", [] { return newIntConst(2); }, [] { return newIntConst(2); }, "MATH_GT 0", 1},
        {"n .. 1: not constant, counts up", [] { return symbol("n"); }, [] { return newIntConst(1); },
         "MATH_GT 0", 1},
        {"3 .. n: not constant, counts up", [] { return newIntConst(3); }, [] { return symbol("n"); },
         "MATH_GT 0", 1},
        {"1.9 .. 1: compares 1 with 1", [] { return newFloatConst(1.9f); }, [] { return newIntConst(1); },
         "MATH_GT 0", 1},
        {"1 .. 0.5: compares 1 with 0", [] { return newIntConst(1); }, [] { return newFloatConst(0.5f); },
         "MATH_LT 0", -1},
        {"null .. -1: null counts as 0", [] { return newNullConst(); }, [] { return newIntConst(-1); },
         "MATH_LT 0", -1},
        {"\"s\" .. 1: a string counts as 0", [] { return newStringConst(text("s")); },
         [] { return newIntConst(1); }, "MATH_GT 0", 1},
    };
    // With an empty body, each listing has exactly 12 lines: push first, store, top label, push i,
    // push last, the comparison at index 5, the exit jump, the next label, push ref, the increment
    // at index 9, the back jump and the exit label.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_TRUE(compileTree([&](Compiler&) {
            Expression* target = symbol("i");
            Expression* first = test.first();
            Expression* last = test.last();
            return newStatementList(newSimpleForStatement(target, first, last, nullptr, nullptr));
        }));
        const Code code = rootCode();
        ASSERT_EQ(code.size(), 12u);
        EXPECT_EQ(code[5], test.comparison);
        // OP_INC_REF with the pool index of the step.
        const std::string increment = code[9];
        // rfind with position 0 is a prefix check. substr(11) skips the 11 characters of
        // "OP_INC_REF ", and stoul then reads the pool index that follows.
        ASSERT_EQ(increment.rfind("OP_INC_REF ", 0), 0u) << increment;
        const size_t index = std::stoul(increment.substr(11));
        ASSERT_LT(index, rootConstants().size());
        EXPECT_EQ(rootConstants()[index], "int " + std::to_string(test.step));
    }
}

// A given step overrides the direction the bounds would choose. 10 .. 0 with step 2 still uses
// MATH_GT, so the first test, 10 > 0, exits at once. The pool then holds 10, i, 0 and the step 2
// at entry 3.
TEST_F(StatementTest, NumericForWithAGivenStepCountsUp) {
    ASSERT_TRUE(compileTree([](Compiler&) {
        Expression* target = symbol("i");
        Expression* first = newIntConst(10);
        Expression* last = newIntConst(0);
        return newStatementList(newSimpleForStatement(target, first, last, newIntConst(2), nullptr));
    }));
    const Code code = rootCode();
    ASSERT_EQ(code.size(), 12u);
    EXPECT_EQ(code[5], "MATH_GT 0");
    EXPECT_EQ(code[9], "OP_INC_REF 3");
    EXPECT_EQ(rootConstants()[3], "int 2");
}

// foreach sets a hidden index local from the int 0 at pool entry 0. It evaluates the container
// once into a hidden container local, and pushes that local at each top. OP_ITERATE jumps to the
// exit when the container is done; otherwise it leaves the value for the store into v. Continue
// jumps to the top, so it fetches the next element. After the exit the container local is nulled.
TEST_F(StatementTest, ForeachIteratesThroughHiddenLocals) {
    struct Case {
        const char* source;
        bool withKey;
        Code code;
    };
    const Case cases[] = {
        {"foreach (v in t) {...}",
         false,
         {"OP_SET_LOCAL 0 1 // @index_var3@", "OP_PUSH_VAR 1 // t", "OP_STORE_LOCAL 2 // @container_var4@",
          "$foreach_top000001:", "OP_PUSH_LOCAL 2 // @container_var4@",
          "OP_ITERATE 1 // $foreach_exit000002:", "OP_STORE_VAR 2 // v", "OP_PUSH_VAR 3 // a", "OP_CALL 0",
          "OP_JUMP 0 // $foreach_exit000002:", "OP_JUMP 0 // $foreach_top000001:",
          "OP_JUMP 0 // $foreach_top000001:", "$foreach_exit000002:", "OP_NULL_LOCAL 2 // @container_var4@"}},
        // The key is on top: it is stored first.
        {"foreach (k, v in t) {...}",
         true,
         {"OP_SET_LOCAL 0 1 // @index_var3@", "OP_PUSH_VAR 1 // t", "OP_STORE_LOCAL 2 // @container_var4@",
          "$foreach_top000001:", "OP_PUSH_LOCAL 2 // @container_var4@",
          "OP_ITERATEKV 1 // $foreach_exit000002:", "OP_STORE_VAR 2 // k", "OP_STORE_VAR 3 // v",
          "OP_PUSH_VAR 4 // a", "OP_CALL 0",
          "OP_JUMP 0 // $foreach_exit000002:", "OP_JUMP 0 // $foreach_top000001:",
          "OP_JUMP 0 // $foreach_top000001:", "$foreach_exit000002:", "OP_NULL_LOCAL 2 // @container_var4@"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_TRUE(compileTree([&](Compiler&) {
            // A null key picks the value-only form. A key switches the code to OP_ITERATEKV and
            // two stores.
            Expression* key = test.withKey ? symbol("k") : nullptr;
            Expression* value = symbol("v");
            Expression* container = symbol("t");
            return newStatementList(newForeachStatement(key, value, container, callBreakContinue()));
        }));
        EXPECT_EQ(rootCode(), test.code);
        // The hidden locals follow this in the emitted function's locals, which is why the listing
        // uses slots 1 and 2.
        EXPECT_EQ(rootConstants()[0], "int 0");
        EXPECT_EQ(stages.emitted[0].locals, (Code{"this", "@index_var3@", "@container_var4@"}));
    }
}

// Hidden locals are allocated after every declared local of the function, even for a foreach that
// comes before the declaration of x. The first loop therefore gets slots 3 and 4, and the second
// gets 5 and 6. newStatementList(nullptr) gives each loop an empty body.
TEST_F(StatementTest, EveryForeachTakesTwoHiddenLocalsAfterTheDeclaredOnes) {
    // foreach (v in t) {}; local x; foreach (local w in t) {}
    ASSERT_TRUE(compileTree([](Compiler&) {
        Function* function = currentFunction();
        StatementList* body = newStatementList(
            newForeachStatement(nullptr, symbol("v"), symbol("t"), newStatementList(nullptr)));
        body->add(newLocalStatement(text("x"), nullptr));
        function->pushScope();
        function->addLocal(text("w"));
        Expression* value = symbol("w");
        Expression* container = symbol("t");
        body->add(newForeachStatement(nullptr, value, container, newStatementList(nullptr)));
        function->popScope();
        return body;
    }));
    // The declared x and w take slots 1 and 2 ahead of all four hidden locals.
    EXPECT_EQ(stages.emitted[0].locals, (Code{"this", "x", "w", "@index_var5@", "@container_var6@",
                                              "@index_var7@", "@container_var8@"}));
    // Index 6 is the first loop's value store: set, push t, store container, top label, push
    // container, iterate, store v. Because v is not a local, it is stored as variable 2.
    const Code code = rootCode();
    EXPECT_EQ(code[0], "OP_SET_LOCAL 0 3 // @index_var5@");
    EXPECT_EQ(code[2], "OP_STORE_LOCAL 4 // @container_var6@");
    EXPECT_EQ(code[6], "OP_STORE_VAR 2 // v");
    // The second loop stores into the declared local w.
    EXPECT_NE(std::find(code.begin(), code.end(), "OP_STORE_LOCAL 2 // w"), code.end());
    // The last line nulls the second loop's container in slot 6.
    EXPECT_EQ(code.back(), "OP_NULL_LOCAL 6 // @container_var8@");
}

// Each break jumps only to its own loop's exit. The inner break targets 000002 and the outer break
// 000004. The outer loop's labels carry the higher numbers even though its top label is emitted
// first.
TEST_F(StatementTest, BreakInTheInnerOfTwoLoopsLeavesOnlyTheInnerLoop) {
    // while (c) { while (d) { break } break }
    ASSERT_TRUE(compileTree([](Compiler&) {
        Expression* inner = symbol("d");
        WhileStatement* innerLoop = newWhileStatement(inner, newStatementList(newBreakStatement()));
        StatementList* outerBody = newStatementList(innerLoop);
        outerBody->add(newBreakStatement());
        Expression* outer = symbol("c");
        return newStatementList(newWhileStatement(outer, outerBody));
    }));
    EXPECT_EQ(rootCode(),
              (Code{"$while_top000003:", "OP_PUSH_VAR 0 // c",
                    "OP_JUMP_FALSE -1 // $while_exit000004:", "$while_top000001:", "OP_PUSH_VAR 1 // d",
                    "OP_JUMP_FALSE -1 // $while_exit000002:", "OP_JUMP 0 // $while_exit000002:",
                    "OP_JUMP 0 // $while_top000001:", "$while_exit000002:", "OP_JUMP 0 // $while_exit000004:",
                    "OP_JUMP 0 // $while_top000003:", "$while_exit000004:"}));
}

// The reported line is the token line current when the break or continue node was built, not the
// line current later. In the third case, the line moves to 9 before the if is built, yet the error
// still reports 3. A break after a finished loop is outside it, because that loop's labels are no
// longer open.
TEST_F(StatementTest, BreakAndContinueOutsideALoopAreErrorsAtTheirLine) {
    struct Case {
        const char* source;
        std::function<StatementList*(Compiler&)> build;
        const char* error;
    };
    const Case cases[] = {
        {"break",
         [](Compiler& compiler) {
             compiler.setTokenLine(4);
             return newStatementList(newBreakStatement());
         },
         "4: Using 'break' in a non-breakable block."},
        {"continue",
         [](Compiler& compiler) {
             compiler.setTokenLine(6);
             return newStatementList(newContinueStatement());
         },
         "6: Using 'continue' in a non-breakable block."},
        {"break in an if after a loop",
         [](Compiler& compiler) {
             StatementList* body =
                 newStatementList(newWhileStatement(symbol("c"), newStatementList(nullptr)));
             compiler.setTokenLine(3);
             Statement* jump = newBreakStatement();
             compiler.setTokenLine(9);
             body->add(newIfStatement(symbol("c"), jump, nullptr));
             return body;
         },
         "3: Using 'break' in a non-breakable block."},
        // A function emits on its own: the loop around its definition is not open then.
        {"while (c) { function f() { break } }",
         [](Compiler& compiler) {
             DefFunctionStatement* f = newDefFunctionStatement(text("f"), newParamList(), false);
             compiler.setTokenLine(2);
             f->setBody(newStatementList(newBreakStatement()));
             compiler.setTokenLine(3);
             return newStatementList(newWhileStatement(symbol("c"), newStatementList(f)));
         },
         "2: Using 'break' in a non-breakable block."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        // compileTree reports the failure, and reportedError gives the first error text with its
        // line.
        EXPECT_FALSE(compileTree(test.build));
        EXPECT_EQ(reportedError(), test.error);
    }
}

// The switch subject x stays on the stack during the cases: it is duplicated for each comparison.
// Before break or continue jumps to a loop label, it first pops the subject with OP_POP 1. The end
// of the switch pops it too. The case still ends with its jump to the switch exit after the break.
TEST_F(StatementTest, BreakAndContinueInsideASwitchPopTheSubjectsTheyLeave) {
    // while (c) { switch (x) { 1: break; default: continue } }
    ASSERT_TRUE(compileTree([](Compiler&) {
        SwitchStatement* choice = newSwitchStatement(symbol("x"));
        // The switch's cases are an array filled in case order. A nullptr value list makes the
        // default case.
        PuxArray<SwitchCase*>* cases = PuxNew<PuxArray<SwitchCase*>>();
        cases->addObject(newSwitchCase(newExpressionList(newIntConst(1)), newBreakStatement()));
        cases->addObject(newSwitchCase(nullptr, newContinueStatement()));
        choice->setCases(cases);
        Expression* condition = symbol("c");
        return newStatementList(newWhileStatement(condition, newStatementList(choice)));
    }));
    EXPECT_EQ(
        rootCode(),
        (Code{"$while_top000001:", "OP_PUSH_VAR 0 // c", "OP_JUMP_FALSE -1 // $while_exit000002:",
              "OP_PUSH_VAR 1 // x", "OP_DUP_TOP 0", "OP_PUSH_CONST 2 // (int)1", "OP_MATH+0x1F800000 63",
              "OP_JUMP_FALSE -1 // $switch_next000005:", "$switch_case_code000004:", "OP_POP 1",
              "OP_JUMP 0 // $while_exit000002:", "OP_JUMP -1 // $switch_exit000003:", "$switch_next000005:",
              "OP_POP 1", "OP_JUMP 0 // $while_top000001:", "$switch_exit000003:", "OP_POP 1",
              "OP_JUMP 0 // $while_top000001:", "$while_exit000002:"}));
}

// A jump out of nested switches pops all their subjects at once, as in OP_POP 2 for x and y. A
// jump inside the inner loop pops only the subjects of switches opened inside that loop, z's here,
// and leaves x and y on the stack for the outer code.
TEST_F(StatementTest, JumpsOutOfNestedSwitchesPopEverySubjectButNoneOfAnInnerLoop) {
    // while (c) { switch (x) { default: switch (y) { default: { break; while (d) { switch (z) {
    // default: { break; continue } } } } } } }
    ASSERT_TRUE(compileTree([](Compiler&) {
        // Wraps a body in a switch on one subject with a single default case.
        auto switchWith = [](const char* subject, Statement* body) {
            SwitchStatement* choice = newSwitchStatement(symbol(subject));
            PuxArray<SwitchCase*>* cases = PuxNew<PuxArray<SwitchCase*>>();
            cases->addObject(newSwitchCase(nullptr, body));
            choice->setCases(cases);
            return choice;
        };
        StatementList* innermost = newStatementList(newBreakStatement());
        innermost->add(newContinueStatement());
        WhileStatement* innerLoop =
            newWhileStatement(symbol("d"), newStatementList(switchWith("z", innermost)));
        StatementList* middle = newStatementList(newBreakStatement());
        middle->add(innerLoop);
        Statement* nested = switchWith("x", switchWith("y", middle));
        return newStatementList(newWhileStatement(symbol("c"), newStatementList(nested)));
    }));
    const Code code = rootCode();
    std::vector<std::string> jumps;
    // Keeps pops and unconditional OP_JUMP 0 lines. The prefix excludes OP_JUMP_FALSE and the
    // OP_JUMP -1 jumps to switch exits, so only the loop-bound jumps and the subject pops remain.
    for (size_t index = 0; index < code.size(); index++) {
        if (code[index].rfind("OP_POP", 0) == 0 || code[index].rfind("OP_JUMP 0", 0) == 0)
            jumps.push_back(code[index]);
    }
    EXPECT_EQ(jumps, (Code{// break out of the two switches of the outer loop
                           "OP_POP 2", "OP_JUMP 0 // $while_exit000004:",
                           // break and continue out of the one switch of the inner loop
                           "OP_POP 1", "OP_JUMP 0 // $while_exit000002:", "OP_POP 1",
                           "OP_JUMP 0 // $while_top000001:",
                           // the end of z's switch, the inner loop's back jump, the ends of y's and x's
                           "OP_POP 1", "OP_JUMP 0 // $while_top000001:", "OP_POP 1", "OP_POP 1",
                           "OP_JUMP 0 // $while_top000003:"}));
}

// Pushing skips a null name, so each stack grows only for the names given. A pop removes the top
// of each stack. Here the first push fills only the break stack and the second only the continue
// stack, so one pop empties both. A further pop on empty stacks still leaves both current labels
// null.
TEST_F(StatementTest, LabelStacksPushAndPopEachNamePresent) {
    PuxString* exit = text("$exit:");
    PuxString* top = text("$top:");
    EXPECT_EQ(currentBreakLabel(), nullptr);
    pushLoopLabels(exit, nullptr);
    EXPECT_EQ(currentBreakLabel(), exit);
    EXPECT_EQ(currentContinueLabel(), nullptr);
    pushLoopLabels(nullptr, top);
    EXPECT_EQ(currentBreakLabel(), exit);
    EXPECT_EQ(currentContinueLabel(), top);
    popLoopLabels();
    EXPECT_EQ(currentBreakLabel(), nullptr);
    EXPECT_EQ(currentContinueLabel(), nullptr);
    popLoopLabels();
    EXPECT_EQ(currentBreakLabel(), nullptr);
}

// The compile fails while the loop body emits, after the loop's labels were pushed. Afterward both
// stacks must be empty.
TEST_F(StatementTest, NoLabelOutlivesACompile) {
    // A compile that fails while a loop body emits leaves nothing on the stacks.
    EXPECT_FALSE(compileTree([](Compiler& compiler) {
        StatementList* body = newStatementList(newLocalStatement(text("g"), nullptr));
        compiler.setTokenLine(3);
        Statement* global = newGlobalStatement(text("g"), newNullConst());
        body->add(newWhileStatement(symbol("c"), newStatementList(global)));
        return body;
    }));
    EXPECT_EQ(reportedError(), "3: Can't use global with local variable 'g'.");
    EXPECT_EQ(currentBreakLabel(), nullptr);
    EXPECT_EQ(currentContinueLabel(), nullptr);

    // Labels left on the stacks before a compile never resolve a break of it.
    pushLoopLabels(text("$stale_exit:"), text("$stale_top:"));
    EXPECT_FALSE(compileTree([](Compiler& compiler) {
        compiler.setTokenLine(2);
        return newStatementList(newBreakStatement());
    }));
    EXPECT_EQ(reportedError(), "2: Using 'break' in a non-breakable block.");
    EXPECT_EQ(currentBreakLabel(), nullptr);
}
