// Switch and match: the value tests in source order on a copy of the subject, the default case
// after every test, the subject popped where the paths of a switch meet or left as the value of a
// match that chose nothing, empty case lists, and the error of a second default.
#include "SprigStatementTestSupport.h"

#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigSwitch.h"

#include <string>
#include <vector>

using namespace Sprig;
using SprigTest::call;
using SprigTest::StatementTest;
using SprigTest::symbol;
using SprigTest::text;
using SwitchCode = std::vector<std::string>;

namespace {

// With one value, the second add receives nullptr. The single-value listings show a single test,
// so that null entry emits nothing.
ExpressionList* values(Expression* first, Expression* second = nullptr) {
    ExpressionList* list = newExpressionList(first);
    list->add(second);
    return list;
}

// Cases keep the order of the initializer list. An empty list gives an empty array, which is
// different from passing no array at all.
template <class Case>
PuxArray<Case*>* caseArray(std::initializer_list<Case*> cases) {
    PuxArray<Case*>* array = PuxNew<PuxArray<Case*>>();
    for (Case* each : cases)
        array->addObject(each);
    return array;
}

} // namespace

TEST_F(StatementTest, SwitchTestsValuesInOrderAndPopsTheSubjectOnEveryPath) {
    // switch (x) { 1, f(): a() \n 3: b() }
    ASSERT_TRUE(compileTree([](Compiler&) {
        SwitchStatement* choice = newSwitchStatement(symbol("x"));
        SwitchCase* first =
            newSwitchCase(values(newIntConst(1), newFunctionCallExpression(symbol("f"), nullptr)), call("a"));
        SwitchCase* second = newSwitchCase(values(newIntConst(3)), call("b"));
        choice->setCases(caseArray({first, second}));
        return newStatementList(choice);
    }));
    // The exit label takes number 1 before any case is emitted; each case then numbers its code
    // label and its next label. A second value of a case is tested after that case's body, and it
    // jumps back to the case's code label when the comparison holds.
    EXPECT_EQ(
        rootCode(),
        (SwitchCode{
            "OP_PUSH_VAR 0 // x", "OP_DUP_TOP 0", "OP_PUSH_CONST 1 // (int)1", "OP_MATH+0x1F800000 63",
            "OP_JUMP_FALSE -1 // $switch_next000003:", "$switch_case_code000002:", "OP_PUSH_VAR 2 // a",
            "OP_CALL 0", "OP_JUMP -1 // $switch_exit000001:", "$switch_next000003:",
            // f() runs only when the subject is not 1.
            "OP_DUP_TOP 0", "OP_PUSH_VAR 3 // f", "OP_FCALL 0", "OP_MATH+0x1F800000 63",
            "OP_JUMP_TRUE -1 // $switch_case_code000002:", "$switch_next000004:", "OP_DUP_TOP 0",
            "OP_PUSH_CONST 4 // (int)3", "OP_MATH+0x1F800000 63", "OP_JUMP_FALSE -1 // $switch_next000006:",
            "$switch_case_code000005:", "OP_PUSH_VAR 5 // b", "OP_CALL 0",
            "OP_JUMP -1 // $switch_exit000001:", "$switch_next000006:", "$switch_exit000001:", "OP_POP 1"}));
}

// The default is written first but is emitted after the last next label. It falls through into the
// exit label without a jump, and the subject is popped there on every path.
TEST_F(StatementTest, SwitchRunsTheDefaultAfterEveryValueTest) {
    // switch (x) { default: c() \n 1: a() }
    ASSERT_TRUE(compileTree([](Compiler&) {
        SwitchStatement* choice = newSwitchStatement(symbol("x"));
        SwitchCase* fallback = newSwitchCase(nullptr, call("c"));
        SwitchCase* one = newSwitchCase(values(newIntConst(1)), call("a"));
        choice->setCases(caseArray({fallback, one}));
        return newStatementList(choice);
    }));
    EXPECT_EQ(rootCode(), (SwitchCode{"OP_PUSH_VAR 0 // x", "OP_DUP_TOP 0", "OP_PUSH_CONST 1 // (int)1",
                                      "OP_MATH+0x1F800000 63", "OP_JUMP_FALSE -1 // $switch_next000003:",
                                      "$switch_case_code000002:", "OP_PUSH_VAR 2 // a", "OP_CALL 0",
                                      "OP_JUMP -1 // $switch_exit000001:", "$switch_next000003:",
                                      "OP_PUSH_VAR 3 // c", "OP_CALL 0", "$switch_exit000001:", "OP_POP 1"}));
}

// With no cases, or an empty case array, the switch emits nothing at all, so the call g() is never
// made. Only the following call to a appears.
TEST_F(StatementTest, SwitchWithoutCasesDoesNotEvaluateItsSubject) {
    for (bool emptyArray : {false, true}) {
        SCOPED_TRACE(emptyArray ? "empty case array" : "no case array");
        ASSERT_TRUE(compileTree([&](Compiler&) {
            SwitchStatement* choice = newSwitchStatement(newFunctionCallExpression(symbol("g"), nullptr));
            if (emptyArray) choice->setCases(caseArray<SwitchCase>({}));
            StatementList* body = newStatementList(choice);
            body->add(call("a"));
            return body;
        }));
        EXPECT_EQ(rootCode(), (SwitchCode{"OP_PUSH_VAR 0 // a", "OP_CALL 0"}));
    }
}

// The second setCases discards the first array. A switch with only a default emits no duplicate or
// test: it pushes the subject, runs b and pops the subject at the exit.
TEST_F(StatementTest, SetCasesReplacesTheCaseArray) {
    ASSERT_TRUE(compileTree([](Compiler&) {
        SwitchStatement* choice = newSwitchStatement(symbol("x"));
        choice->setCases(caseArray({newSwitchCase(values(newIntConst(1)), call("a"))}));
        choice->setCases(caseArray({newSwitchCase(nullptr, call("b"))}));
        return newStatementList(choice);
    }));
    EXPECT_EQ(rootCode(), (SwitchCode{"OP_PUSH_VAR 0 // x", "OP_PUSH_VAR 1 // b", "OP_CALL 0",
                                      "$switch_exit000001:", "OP_POP 1"}));
}

TEST_F(StatementTest, MatchYieldsTheChosenResultOrItsSubject) {
    // A chosen case pops the subject with OP_POP 0 before pushing its result and jumping to the
    // exit. On every path one value reaches the store after the exit label.
    const SwitchCode chosen{"OP_PUSH_VAR 0 // x",
                            "OP_DUP_TOP 0",
                            "OP_PUSH_CONST 1 // (int)1",
                            "OP_MATH+0x1F800000 63",
                            "OP_JUMP_FALSE -1 // $match_next000003:",
                            "$match_case_code000002:",
                            "OP_POP 0",
                            "OP_PUSH_CONST 2 // \"one\"",
                            "OP_JUMP -1 // $match_exit000001:",
                            "$match_next000003:"};
    struct Case {
        const char* source;
        bool withDefault;
        SwitchCode tail;
    };
    // The store's pool index follows the strings the cases added. "other" takes 3 when there is a
    // default, so y becomes 4; without a default, y is 3.
    const Case cases[] = {
        {"y = match (x) { 1: \"one\" default: \"other\" }",
         true,
         {"OP_POP 0", "OP_PUSH_CONST 3 // \"other\"", "$match_exit000001:", "OP_STORE_VAR 4 // y"}},
        // Without a default the subject itself is the value.
        {"y = match (x) { 1: \"one\" }", false, {"$match_exit000001:", "OP_STORE_VAR 3 // y"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ASSERT_TRUE(compileTree([&](Compiler&) {
            MatchExpression* match = newMatchExpression(symbol("x"));
            PuxArray<MatchCase*>* array =
                caseArray({newMatchCase(values(newIntConst(1)), newStringConst(text("one")))});
            if (test.withDefault) array->addObject(newMatchCase(nullptr, newStringConst(text("other"))));
            match->setCases(array);
            return newStatementList(newAssignStatement(symbol("y"), match));
        }));
        SwitchCode expected = chosen;
        expected.insert(expected.end(), test.tail.begin(), test.tail.end());
        EXPECT_EQ(rootCode(), expected);
    }
}

TEST_F(StatementTest, MatchWithoutCasesYieldsItsSubject) {
    // y = match (x) { }: the parser gives no case array.
    ASSERT_TRUE(compileTree([](Compiler&) {
        return newStatementList(newAssignStatement(symbol("y"), newMatchExpression(symbol("x"))));
    }));
    // The subject is pushed and left in place as the value; the exit label is the only label.
    EXPECT_EQ(rootCode(), (SwitchCode{"OP_PUSH_VAR 0 // x", "$match_exit000001:", "OP_STORE_VAR 1 // y"}));
}

TEST_F(StatementTest, ASecondDefaultIsAnErrorAtTheLineOfTheSwitchOrMatch) {
    EXPECT_FALSE(compileTree([](Compiler& compiler) {
        // The error takes the line current when the switch node is made, 5. It ignores the lines
        // of the two defaults and of setCases.
        compiler.setTokenLine(5);
        SwitchStatement* choice = newSwitchStatement(symbol("x"));
        compiler.setTokenLine(6);
        SwitchCase* first = newSwitchCase(nullptr, call("a"));
        compiler.setTokenLine(7);
        SwitchCase* second = newSwitchCase(nullptr, call("b"));
        compiler.setTokenLine(8);
        choice->setCases(caseArray({first, second}));
        return newStatementList(choice);
    }));
    EXPECT_EQ(reportedError(), "5: Multiple 'defaults' in a switch statement.");

    EXPECT_FALSE(compileTree([](Compiler& compiler) {
        compiler.setTokenLine(3);
        MatchExpression* match = newMatchExpression(symbol("x"));
        compiler.setTokenLine(4);
        match->setCases(
            caseArray({newMatchCase(nullptr, newIntConst(1)), newMatchCase(nullptr, newIntConst(2))}));
        return newStatementList(newAssignStatement(symbol("y"), match));
    }));
    EXPECT_EQ(reportedError(), "3: Multiple 'defaults' in a match statement.");
}
