// Statements compiled from syntax trees and run by the interpreter: what the loops, break and
// continue, switch and match, stores and new slots, functions and table literals do. Each test
// builds its tree with the factories (as the parser's rule actions do), compiles it through the
// builder's stages, loads the unit and runs the root function on the root table. Loops run
// hundreds of times where a value left on the stack per iteration would overflow it.
#include "SprigVMTest.h"
#include "tests/support/SprigBuildingStages.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigSwitch.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxString.h"

#include <functional>

using namespace Sprig;

namespace {

// Wraps a name or literal text in a new engine string. The tree factories take these strings as
// the text of symbols, locals, globals and string constants.
PuxString* statementRunText(const char* value) {
    return PuxNew<PuxString>(value);
}

Expression* symbol(const char* name) {
    return newSymbol(statementRunText(name));
}

Expression* number(int32_t value) {
    return newIntConst(value);
}

Expression* binary(Expression* left, int32_t operation, Expression* right) {
    return newBinaryExpression(left, operation, right);
}

// name = name * 10 + digit: the digits a loop visits, in order, as one number.
Statement* appendDigit(const char* name, Expression* digit) {
    // Worked example: with name = 12 and digit 3 this stores 12 * 10 + 3 = 123. Each test reads
    // the visit order straight off the digits.
    return newAssignStatement(symbol(name), binary(binary(symbol(name), '*', number(10)), '+', digit));
}

// name = name + 1
Statement* increment(const char* name) {
    return newAssignStatement(symbol(name), binary(symbol(name), '+', number(1)));
}

// if (condition) statement
Statement* when(Expression* condition, Statement* statement) {
    return newIfStatement(condition, statement, nullptr);
}

StatementList* block(std::initializer_list<Statement*> statements) {
    // Statements are appended in the order given, which is the order the compiled code runs them.
    StatementList* list = newStatementList(nullptr);
    for (Statement* statement : statements)
        list->add(statement);
    return list;
}

// global name = value
Statement* declareGlobal(const char* name, Expression* value) {
    return newGlobalStatement(statementRunText(name), value);
}

ExpressionList* values(std::initializer_list<Expression*> expressions) {
    ExpressionList* list = newExpressionList();
    for (Expression* expression : expressions)
        list->add(expression);
    return list;
}

Expression* array(std::initializer_list<Expression*> elements) {
    return newArrayCreateExpression(values(elements));
}

// Cases are appended in the order given, which is the order the switch tests them. A case whose
// value list is null is the default.
SwitchStatement* switchOn(Expression* subject, std::initializer_list<SwitchCase*> cases) {
    SwitchStatement* choice = newSwitchStatement(subject);
    PuxArray<SwitchCase*>* array = PuxNew<PuxArray<SwitchCase*>>();
    for (SwitchCase* each : cases)
        array->addObject(each);
    choice->setCases(array);
    return choice;
}

// for (local name = first .. last) { body }: the parser declares the name in a scope around it.
Statement* countLoop(const char* name, Expression* first, Expression* last,
                     std::function<StatementList*()> body) {
    Function* function = currentFunction();
    // The loop variable has to be a local of the current function while the loop node and its body
    // are built. That way the body's references to the name resolve to the slot. The scope closes
    // only after body() has run.
    function->pushScope();
    function->addLocal(statementRunText(name));
    Statement* loop = newSimpleForStatement(statementRunText(name), first, last, nullptr, body());
    function->popScope();
    return loop;
}

// Every test builds its tree inside the parse stage, while the compiler's current function exists,
// because helpers such as countLoop call currentFunction().
class StatementRunTest : public SprigVMTest {
protected:
    // Compiles the tree as the body of the main text and runs it on the root table: the code of
    // the run (ThreadReturned when it returned). A compile error is logged and fails the test.
    int32_t compileAndRun(std::function<StatementList*()> build) {
        SprigTest::BuildingStages stages;
        // The parse stage is replaced. Instead of parsing the empty source, the root function gets
        // the tree built here as its body.
        stages.onParse = [&](Compiler&, CompileFunctions& functions) {
            functions.rootFunction()->setBody(build());
        };
        auto* compiler = PuxNew<Compiler>(nullptr, nullptr, nullptr);
        compiler->setStages(&stages);
        PuxData* unit = compiler->compile("", "run.sprig", 1);
        // -1 never equals ThreadReturned, so a failed compile or load makes the caller's ASSERT_EQ
        // stop the test.
        if (unit == nullptr) return -1;
        FunctionProto* root = vm->loadUnit(unit);
        if (root == nullptr) return -1;
        // Runs the root with no arguments. The thread's result code is returned and compared with
        // ThreadReturned.
        return callFunction(root, {});
    }

    int32_t globalInt(const char* name) {
        Value value = global(name);
        // A non-int global fails the expectation and reports its actual type. The int value is
        // still read and returned.
        EXPECT_EQ(value.type, TypeInt) << name << " is " << typeName(&value);
        return value.intValue();
    }
};

TEST_F(StatementRunTest, NumericForVisitsBothEndsInItsDirection) {
    struct Case {
        const char* source;
        std::function<Expression*()> first;
        std::function<Expression*()> last;
        // The starting value of the global n, which the variable-start cases read.
        int32_t n;
        // The expected final s, which is the visited values written as digits.
        int32_t digits;
    };
    // A loop counts down only when both ends are constants and the first is larger: 3 .. 1 gives
    // 321. A variable or float start counts up, so n = 3 down to 1, and 1.9 down to 1, run no
    // passes and s stays 0.
    const Case cases[] = {
        {"1 .. 3", [] { return number(1); }, [] { return number(3); }, 0, 123},
        {"3 .. 1", [] { return number(3); }, [] { return number(1); }, 0, 321},
        {"2 .. 2", [] { return number(2); }, [] { return number(2); }, 0, 2},
        {"n .. 1 with n = 1: counts up", [] { return symbol("n"); }, [] { return number(1); }, 1, 1},
        {"n .. 1 with n = 3: counts up, so never", [] { return symbol("n"); }, [] { return number(1); }, 3,
         0},
        {"1.9 .. 1: counts up from 1.9, so never", [] { return newFloatConst(1.9f); },
         [] { return number(1); }, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_EQ(compileAndRun([&] {
                      StatementList* body =
                          block({declareGlobal("s", number(0)), declareGlobal("n", number(test.n))});
                      body->add(countLoop("i", test.first(), test.last(),
                                          [] { return block({appendDigit("s", symbol("i"))}); }));
                      return body;
                  }),
                  ThreadReturned);
        EXPECT_EQ(globalInt("s"), test.digits);
    }
}

TEST_F(StatementRunTest, NumericForReadsItsVariableAgainBeforeEveryTest) {
    // for (local i = 1 .. 5) { s = s * 10 + i; i = i + 1 }
    ASSERT_EQ(compileAndRun([] {
                  StatementList* body = block({declareGlobal("s", number(0))});
                  // The body's increment and the loop's own step both advance i, and the test
                  // reads i again each time. The passes are 1, 3 and 5, which gives 135.
                  body->add(countLoop("i", number(1), number(5), [] {
                      return block({appendDigit("s", symbol("i")), increment("i")});
                  }));
                  return body;
              }),
              ThreadReturned);
    EXPECT_EQ(globalInt("s"), 135);
}

TEST_F(StatementRunTest, WhileAndDoLoopsWithBreakAndContinue) {
    struct Case {
        const char* source;
        std::function<Statement*()> loop;
        int32_t digits;
    };
    // i = i + 1; if (i == 3) continue; if (i > 5) break; s = s * 10 + i
    auto steps = [] {
        return block({increment("i"), when(binary(symbol("i"), TK_EQEQ, number(3)), newContinueStatement()),
                      when(binary(symbol("i"), '>', number(5)), newBreakStatement()),
                      appendDigit("s", symbol("i"))});
    };
    const Case cases[] = {
        {"while (true) {...}", [&] { return newWhileStatement(newBoolConst(1), steps()); }, 1245},
        {"while (i < 4) {...}",
         [&] { return newWhileStatement(binary(symbol("i"), '<', number(4)), steps()); }, 124},
        {"do {...} while (i < 4)",
         [&] { return newDoWhileStatement(steps(), binary(symbol("i"), '<', number(4))); }, 124},
        {"do {...} until (i == 4)",
         [&] {
             // until is built as a do loop whose condition is the negated equality, so the loop
             // stops once i is 4.
             return newDoWhileStatement(steps(),
                                        newUnaryExpression('!', binary(symbol("i"), TK_EQEQ, number(4))));
         },
         124},
        {"do {...} with no condition", [&] { return newDoWhileStatement(steps(), nullptr); }, 1245},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_EQ(
            compileAndRun([&] {
                // Both globals are declared again in every case, so values from the previous
                // case's run do not carry over.
                StatementList* body = block({declareGlobal("s", number(0)), declareGlobal("i", number(0))});
                body->add(test.loop());
                return body;
            }),
            ThreadReturned);
        EXPECT_EQ(globalInt("s"), test.digits);
    }
}

TEST_F(StatementRunTest, ContinueInAForLoopRunsTheStep) {
    // for (i = 0; i < 5; i += 1) { if (i == 2) continue; s = s * 10 + i }
    ASSERT_EQ(compileAndRun([] {
                  StatementList* body = block({declareGlobal("s", number(0)), declareGlobal("i", number(0))});
                  Statement* loopBody =
                      block({when(binary(symbol("i"), TK_EQEQ, number(2)), newContinueStatement()),
                             appendDigit("s", symbol("i"))});
                  // Continue has to jump to the step i += 1. If it skipped the step, i would stay
                  // at 2 and the loop would never end. Skipping 2 gives 134, and the test fails
                  // with i = 5.
                  body->add(newForStatement(symbol("i"), number(0), binary(symbol("i"), '<', number(5)),
                                            binary(symbol("i"), TK_PLUSEQ, number(1)), loopBody));
                  return body;
              }),
              ThreadReturned);
    EXPECT_EQ(globalInt("s"), 134);
    EXPECT_EQ(globalInt("i"), 5);
}

TEST_F(StatementRunTest, ForeachStoresTheKeyAndTheValueThroughItsHiddenLocals) {
    // foreach (local k, v in [5, 6, 7]) { s = s * 10 + k; t = t * 10 + v }
    // foreach (a in [1, 2]) { foreach (b in [3, 4]) { u = u * 10 + a * b } }
    ASSERT_EQ(compileAndRun([] {
                  Function* function = currentFunction();
                  StatementList* body =
                      block({declareGlobal("s", number(0)), declareGlobal("t", number(0)),
                             declareGlobal("u", number(0)), declareGlobal("a", newNullConst()),
                             declareGlobal("b", newNullConst())});
                  // k and v are locals only in the scope around the first foreach. The nested
                  // loops below store into the globals a and b.
                  function->pushScope();
                  function->addLocal(statementRunText("k"));
                  function->addLocal(statementRunText("v"));
                  Expression* container = array({number(5), number(6), number(7)});
                  body->add(newForeachStatement(
                      symbol("k"), symbol("v"), container,
                      block({appendDigit("s", symbol("k")), appendDigit("t", symbol("v"))})));
                  function->popScope();
                  // A null key means the loop stores only the value on each pass.
                  Statement* inner =
                      newForeachStatement(nullptr, symbol("b"), array({number(3), number(4)}),
                                          block({appendDigit("u", binary(symbol("a"), '*', symbol("b")))}));
                  body->add(newForeachStatement(nullptr, symbol("a"), array({number(1), number(2)}),
                                                block({inner})));
                  return body;
              }),
              ThreadReturned);
    // The keys 0, 1, 2 give 012 = 12 and the values give 567. The products 1*3, 1*4, 2*3, 2*4 give
    // 3468.
    EXPECT_EQ(globalInt("s"), 12);
    EXPECT_EQ(globalInt("t"), 567);
    EXPECT_EQ(globalInt("u"), 3468);
}

TEST_F(StatementRunTest, ALocalWithoutAValueKeepsWhatItsSlotHeld) {
    // for (local i = 1 .. 3) { local x = null; if (i == 1) x = 7; s = s * 10 + x }
    ASSERT_EQ(compileAndRun([] {
                  StatementList* body = block({declareGlobal("s", number(0))});
                  body->add(countLoop("i", number(1), number(3), [] {
                      // The expected 777 shows this declaration does not clear the slot. x is set
                      // to 7 in the first pass and still holds 7 in the second and third passes.
                      Statement* declaration = newLocalStatement(statementRunText("x"), newNullConst());
                      return block({declaration,
                                    when(binary(symbol("i"), TK_EQEQ, number(1)),
                                         newAssignStatement(symbol("x"), number(7))),
                                    appendDigit("s", symbol("x"))});
                  }));
                  return body;
              }),
              ThreadReturned);
    EXPECT_EQ(globalInt("s"), 777);
}

TEST_F(StatementRunTest, BreakAndContinueLeaveASwitchWithoutLeavingItsSubjectBehind) {
    // for (local i = 1 .. 300) { switch (i) { 1, 2: s = s + 1 \n 300: break \n default: continue } }
    // s = s * 10
    // Every continue leaves the switch; a subject left on the stack each time would overflow it.
    ASSERT_EQ(compileAndRun([] {
                  StatementList* body = block({declareGlobal("s", number(0))});
                  body->add(countLoop("i", number(1), number(300), [] {
                      // Only i = 1 and 2 add one, 3 to 299 continue, and 300 breaks. s is 2 after
                      // the loop, and multiplying by 10 gives 20, which also shows the statement
                      // after the loop ran.
                      return block({switchOn(symbol("i"),
                                             {newSwitchCase(values({number(1), number(2)}), increment("s")),
                                              newSwitchCase(values({number(300)}), newBreakStatement()),
                                              newSwitchCase(nullptr, newContinueStatement())})});
                  }));
                  body->add(newAssignStatement(symbol("s"), binary(symbol("s"), '*', number(10))));
                  return body;
              }),
              ThreadReturned);
    EXPECT_EQ(globalInt("s"), 20);
}

TEST_F(StatementRunTest, JumpsOutOfNestedSwitchesPopEverySubject) {
    // for (local i = 1 .. 300) { switch (i) { default: switch (0) { default: { s = s + 1; continue } } } }
    ASSERT_EQ(compileAndRun([] {
                  StatementList* body = block({declareGlobal("s", number(0))});
                  body->add(countLoop("i", number(1), number(300), [] {
                      // Each of the 300 passes leaves two switch subjects through the continue. s
                      // = 300 shows every pass reached the continue.
                      Statement* inner =
                          switchOn(number(0),
                                   {newSwitchCase(nullptr, block({increment("s"), newContinueStatement()}))});
                      return block({switchOn(symbol("i"), {newSwitchCase(nullptr, inner)})});
                  }));
                  return body;
              }),
              ThreadReturned);
    EXPECT_EQ(globalInt("s"), 300);
}

TEST_F(StatementRunTest, SwitchTestsValuesInOrderUntilOneIsEqual) {
    struct Case {
        int32_t x;
        int32_t s;
        int32_t called;
    };
    // function f() { ::called = 1; return 2 }
    // switch (x) { 1, f(): s = 5 \n 3: s = 6 \n default: s = 7 }, run 300 times
    for (const Case& test : {Case{1, 5, 0}, Case{2, 5, 1}, Case{3, 6, 1}, Case{4, 7, 1}}) {
        SCOPED_TRACE(test.x);
        ASSERT_EQ(
            compileAndRun([&] {
                StatementList* body =
                    block({declareGlobal("s", number(0)), declareGlobal("called", number(0)),
                           declareGlobal("x", number(test.x))});
                DefFunctionStatement* f =
                    newDefFunctionStatement(statementRunText("f"), newParamList(), false);
                f->setBody(block({newAssignStatement(newGlobalSymbol(statementRunText("called")), number(1)),
                                  newReturnStatement(number(2))}));
                body->add(f);
                body->add(countLoop("i", number(1), number(300), [] {
                    // A call used as a case value runs on every pass that reaches it. It is not
                    // evaluated once in advance.
                    Expression* call = newFunctionCallExpression(symbol("f"), nullptr);
                    return block({switchOn(
                        symbol("x"),
                        {newSwitchCase(values({number(1), call}), newAssignStatement(symbol("s"), number(5))),
                         newSwitchCase(values({number(3)}), newAssignStatement(symbol("s"), number(6))),
                         newSwitchCase(nullptr, newAssignStatement(symbol("s"), number(7)))})});
                }));
                return body;
            }),
            ThreadReturned);
        EXPECT_EQ(globalInt("s"), test.s);
        EXPECT_EQ(globalInt("called"), test.called);
    }
}

TEST_F(StatementRunTest, MatchYieldsTheChosenResultTheDefaultOrTheSubject) {
    struct Case {
        const char* source;
        Value x;
        bool withDefault;
        bool withCases;
        Value expected;
    };
    // A subject that matches no case, when there is no default, is itself the result. 1.0 equals
    // 1, so the float subject picks the int case.
    const Case cases[] = {
        {"1 with a default", Value::makeInt(1), true, true, string("one")},
        {"1.0 equals 1", Value::makeFloat(1.0f), true, true, string("one")},
        {"5 with a default", Value::makeInt(5), true, true, string("other")},
        {"5 without a default is the subject", Value::makeInt(5), false, true, Value::makeInt(5)},
        {"no cases at all is the subject", Value::makeInt(5), false, false, Value::makeInt(5)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        // x is stored on the root table before the run, so the match tests a variable and not a
        // constant.
        setGlobal("x", test.x);
        // for (local i = 1 .. 300) { global y = match (x) { 1: "one" \n default: "other" } }
        ASSERT_EQ(compileAndRun([&] {
                      return block({countLoop("i", number(1), number(300), [&] {
                          MatchExpression* match = newMatchExpression(symbol("x"));
                          // Without cases, setCases is never called. This is the case that yields
                          // the subject unchanged.
                          if (test.withCases) {
                              PuxArray<MatchCase*>* array = PuxNew<PuxArray<MatchCase*>>();
                              array->addObject(
                                  newMatchCase(values({number(1)}), newStringConst(statementRunText("one"))));
                              if (test.withDefault)
                                  array->addObject(
                                      newMatchCase(nullptr, newStringConst(statementRunText("other"))));
                              match->setCases(array);
                          }
                          return block({declareGlobal("y", match)});
                      })});
                  }),
                  ThreadReturned);
        Value y = global("y");
        // A string result is compared by its text, and the subject results are compared as ints.
        if (test.expected.type == TypeString) {
            expectString(y, valueText(test.expected));
        } else {
            expectInt(y, test.expected.intValue());
        }
    }
}

TEST_F(StatementRunTest, StoresNewSlotsAndTableLiterals) {
    // global t = { a = 1, b = 2 }; t.c <- 3; t.a = 5; t.b <- delete
    // global ra = t.a; global rb = t?.b; global rc = t.c
    // x <- 8; ::x = 9 (the entry exists); function f() { return 7 }; local function g() { return 8 }
    // global r = f() + g()
    ASSERT_EQ(
        compileAndRun([] {
            TableStatementList* entries =
                newTableStatementList(newTableStatement(statementRunText("a"), number(1)));
            entries->add(newTableStatement(statementRunText("b"), number(2)));
            auto member = [](const char* key) {
                return binary(symbol("t"), '.', newStringConst(statementRunText(key)));
            };
            StatementList* body = block({declareGlobal("t", newTableCreateExpression(entries)),
                                         newNewSlotStatement(member("c"), number(3)),
                                         newAssignStatement(member("a"), number(5)),
                                         newNewSlotStatement(member("b"), nullptr)});
            body->add(declareGlobal("ra", member("a")));
            body->add(
                declareGlobal("rb", binary(symbol("t"), TK_SAFEDOT, newStringConst(statementRunText("b")))));
            body->add(declareGlobal("rc", member("c")));
            body->add(newNewSlotStatement(symbol("x"), number(8)));
            // This root assignment succeeds because the new slot statement just before it created
            // x. ARootAssignmentNeedsTheEntry shows the failing case.
            body->add(newAssignStatement(newGlobalSymbol(statementRunText("x")), number(9)));
            DefFunctionStatement* f = newDefFunctionStatement(statementRunText("f"), newParamList(), false);
            f->setBody(block({newReturnStatement(number(7))}));
            body->add(f);
            // The true flag makes g local. f, built with false, is stored on the root table as a
            // closure.
            DefFunctionStatement* g = newDefFunctionStatement(statementRunText("g"), newParamList(), true);
            g->setBody(block({newReturnStatement(number(8))}));
            body->add(g);
            body->add(declareGlobal("r", binary(newFunctionCallExpression(symbol("f"), nullptr), '+',
                                                newFunctionCallExpression(symbol("g"), nullptr))));
            return body;
        }),
        ThreadReturned);
    EXPECT_EQ(globalInt("ra"), 5);
    EXPECT_TRUE(global("rb").isNull());
    EXPECT_EQ(globalInt("rc"), 3);
    EXPECT_EQ(globalInt("x"), 9);
    // f() returns 7 and g() returns 8, so r is 15.
    EXPECT_EQ(globalInt("r"), 15);
    // g went to a local, not to the root table.
    EXPECT_NE(global("g").type, TypeClosure);
    EXPECT_EQ(global("f").type, TypeClosure);
}

TEST_F(StatementRunTest, ARootAssignmentNeedsTheEntry) {
    // ::z = 1 with no root entry z
    EXPECT_NE(compileAndRun([] {
                  return block({newAssignStatement(newGlobalSymbol(statementRunText("z")), number(1))});
              }),
              ThreadReturned);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Undefinded variable: z"}));
    // The expected error is cleared once it has been checked, so it does not stay in the error
    // list after the test.
    errors().clear();
}

} // namespace
