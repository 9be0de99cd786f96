// Expression trees built through the compiler's factories, compiled into a unit (emitted,
// optimised, resolved and written as a real compile does) and run by the interpreter: the values
// that conditionals, && and ||, ??, match, updates through references and folding produce.
#include "SprigVMTest.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigFunctionStages.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigTokens.h"
#include "sprig/vm/SprigTable.h"

#include "engine/foundation/PuxString.h"

#include <functional>
#include <limits>

using namespace Sprig;

namespace {

// Each call makes a new PuxString from the text; every use here hands it straight to a compiler
// factory or to addLocal.
PuxString* name(const char* text) {
    return PuxNew<PuxString>(text);
}

// value, then the store sequence into the target.
class StoreStatement : public Statement {
public:
    // Retains both expressions, and the destructor releases them, so the statement keeps its parts
    // alive for as long as it sits in a body.
    StoreStatement(Expression* target, Expression* value)
        : target(PuxRetain(target)), value(PuxRetain(value)) {}
    ~StoreStatement() override {
        PuxRelease(target);
        PuxRelease(value);
    }
    // The value is emitted before the store sequence, so the store runs with the value already
    // computed; for `t.get = function...` the function is built first, then written into t.get.
    void emit(OpcodeList* list) override {
        value->emit(list);
        target->emitStore(list);
    }

    Expression* target;
    Expression* value;
};

// The expression with its value dropped.
class DropStatement : public Statement {
public:
    explicit DropStatement(Expression* expression) : expression(PuxRetain(expression)) {}
    ~DropStatement() override { PuxRelease(expression); }
    // Pops the one value the expression leaves, so an update such as `t.n += 5` can stand as a
    // statement without leaving its result behind.
    void emit(OpcodeList* list) override {
        expression->emit(list);
        list->emit(line, OP_POP, 1, nullptr);
    }

    Expression* expression;
};

// The root function's body is what the test's build step puts into the list; the functions are
// then emitted, optimised, resolved and written by the builder's stages.
class BodyStages final : public FunctionStages {
public:
    ~BodyStages() = default;
    // Takes the body from `build` instead of from source text, which is why runBody can compile an
    // empty source; `build` must be set before compile runs.
    void parseText(Compiler&) override {
        StatementList* body = newStatementList(nullptr);
        build(body);
        functions().rootFunction()->setBody(body);
    }

    std::function<void(StatementList*)> build;
};

class ExpressionRunTest : public SprigVMTest {
protected:
    // Resets the compiler's shared constants before the base fixture tears down, so one test's
    // constants do not reach the next.
    void TearDown() override {
        Compiler::clearConsts();
        SprigVMTest::TearDown();
    }

    // Compiles the body that `build` makes and runs the root function: its result, or the invalid
    // value when the compile or the run failed.
    Value runBody(const std::function<void(StatementList*)>& build) {
        // The compiler is given the address of these stages, so they must outlive the compile,
        // which finishes within this call. The compiler has no error sink, so a failure is read
        // back from lastError.
        BodyStages stages;
        stages.build = build;
        auto* compiler = PuxNew<Compiler>(nullptr, nullptr, nullptr);
        compiler->setStages(&stages);
        PuxData* unit = compiler->compile("", "run.sp", 1);
        EXPECT_NE(unit, nullptr) << (compiler->lastError() != nullptr ? compiler->lastError()->cString()
                                                                      : "");
        // The invalid value makes the caller's expectInt or expectString fail instead of reading a
        // result that was never produced.
        if (unit == nullptr) return invalidValue;
        FunctionProto* prototype = vm->loadUnit(unit);
        EXPECT_NE(prototype, nullptr);
        if (prototype == nullptr) return invalidValue;
        Value result = invalidValue;
        // Runs the root function with no arguments; any status other than ThreadReturned fails the
        // test and prints the VM's messages.
        EXPECT_EQ(callFunction(prototype, {}, &result), ThreadReturned) << testing::PrintToString(messages());
        return result;
    }

    // Runs `return <expression>`.
    Value runExpression(const std::function<Expression*()> build) {
        // `build` is called once, during the compile inside runBody, so capturing it by reference
        // holds because that compile ends before this returns.
        return runBody([&](StatementList* body) { body->add(newReturnStatement(build())); });
    }

    // A bare name: whether it reads a global or a local is decided at compile time, by what the
    // current function has declared with addLocal.
    static Expression* variable(const char* text) { return newSymbol(name(text)); }
};

// A ternary with no middle operand. z=0 gives 5, z=7 gives 7 itself, and null gives 5, so only a
// true left value is kept.
TEST_F(ExpressionRunTest, DefaultFormYieldsATrueLeftValueElseTheRight) {
    auto defaulted = [&] { return newTernaryExpression(variable("z"), nullptr, newIntConst(5)); };
    setGlobal("z", Value::makeInt(0));
    expectInt(runExpression(defaulted), 5);
    setGlobal("z", Value::makeInt(7));
    expectInt(runExpression(defaulted), 7);
    setGlobal("z", Value::makeNull());
    expectInt(runExpression(defaulted), 5);
}

// With b=3: a=0 makes && stop at 0 and || go on to 3, while a=2 makes && go on to 3 and || stop at
// 2.
TEST_F(ExpressionRunTest, AndAndOrLeaveTheDecidingValue) {
    setGlobal("b", Value::makeInt(3));
    auto both = [&] { return newBinaryExpression(variable("a"), TK_LAND, variable("b")); };
    auto either = [&] { return newBinaryExpression(variable("a"), TK_LOR, variable("b")); };
    setGlobal("a", Value::makeInt(0));
    expectInt(runExpression(both), 0);
    expectInt(runExpression(either), 3);
    setGlobal("a", Value::makeInt(2));
    expectInt(runExpression(both), 3);
    expectInt(runExpression(either), 2);
}

TEST_F(ExpressionRunTest, ConditionalsInTheirTernaryAndJumpForms) {
    auto small = [&] {
        return newTernaryExpression(variable("c"), newIntConst(1), newUnaryExpression('-', newIntConst(1)));
    };
    auto words = [&] {
        return newTernaryExpression(variable("c"), newStringConst(name("yes")), newStringConst(name("no")));
    };
    setGlobal("c", Value::makeInt(1));
    expectInt(runExpression(small), 1);
    expectString(runExpression(words), "yes");
    setGlobal("c", Value::makeInt(0));
    expectInt(runExpression(small), -1);
    expectString(runExpression(words), "no");
}

// The case lists 1 and 2.0, so the int x=2 choosing "low" shows that a float case value matches an
// equal int. The default is added before that case, yet x=2 still picks "low"; x=5 with no default
// yields x itself.
TEST_F(ExpressionRunTest, AMatchYieldsTheChosenResultOrItsSubject) {
    auto match = [&](bool withDefault) {
        // withDefault is captured by value because the returned lambda runs after match() has
        // returned and its parameter is gone.
        return [&, withDefault] {
            MatchExpression* node = newMatchExpression(variable("x"));
            auto* cases = PuxNew<PuxArray<MatchCase*>>();
            if (withDefault) cases->addObject(newMatchCase(nullptr, newStringConst(name("other"))));
            ExpressionList* values = newExpressionList(newIntConst(1));
            values->add(newFloatConst(2.0f));
            cases->addObject(newMatchCase(values, newStringConst(name("low"))));
            node->setCases(cases);
            return static_cast<Expression*>(node);
        };
    };
    setGlobal("x", Value::makeInt(2));
    expectString(runExpression(match(true)), "low");
    setGlobal("x", Value::makeInt(1));
    expectString(runExpression(match(false)), "low");
    setGlobal("x", Value::makeInt(5));
    expectString(runExpression(match(true)), "other");
    expectInt(runExpression(match(false)), 5);
}

// Trace: n goes from 1 to 6, m is incremented to 11, and get returns this.n, so 11*100 + 6 = 1106;
// this also shows that t.get() ran with this bound to t.
TEST_F(ExpressionRunTest, UpdatesGoThroughReferencesToTableElements) {
    auto* table = new Table();
    Value one = Value::makeInt(1);
    Value ten = Value::makeInt(10);
    Value zero = Value::makeInt(0);
    // All three keys are set before the run, so the body only updates slots that already exist.
    table->set(string("n"), &one);
    table->set(string("m"), &ten);
    table->set(string("get"), &zero);
    setGlobal("t", Value::makeTable(table));
    auto member = [&](const char* key) {
        return newBinaryExpression(variable("t"), '.', newStringConst(name(key)));
    };
    // t.n += 5; ++t.m; t.get = function() { return this.n }; return t.m * 100 + t.get()
    Value result = runBody([&](StatementList* body) {
        body->add(PuxNew<DropStatement>(newBinaryExpression(member("n"), TK_PLUSEQ, newIntConst(5))));
        body->add(PuxNew<DropStatement>(newUnaryExpression(TK_PLUSPLUS, member("m"))));
        DefFunctionExpression* getter = newDefFunctionExpression(nullptr);
        getter->setReturnBody(newBinaryExpression(variable("this"), '.', newStringConst(name("n"))));
        body->add(PuxNew<StoreStatement>(member("get"), getter));
        Expression* hundreds = newBinaryExpression(member("m"), '*', newIntConst(100));
        body->add(newReturnStatement(
            newBinaryExpression(hundreds, '+', newFunctionCallExpression(member("get"), nullptr))));
    });
    expectInt(result, 1106);
}

TEST_F(ExpressionRunTest, PrefixAndPostfixIncrementsGiveTheNewAndTheOldValue) {
    // local x = 5; local y = x++; local z = ++x; return x * 100 + y * 10 + z
    Value result = runBody([&](StatementList* body) {
        // Declared on the function being compiled, so x, y and z are locals. Trace: y=x++ gives
        // y=5 and x=6, z=++x gives x=z=7, and 7*100 + 5*10 + 7 = 757.
        currentFunction()->addLocal(name("x"));
        currentFunction()->addLocal(name("y"));
        currentFunction()->addLocal(name("z"));
        body->add(PuxNew<StoreStatement>(variable("x"), newIntConst(5)));
        body->add(PuxNew<StoreStatement>(variable("y"), newPostfixExpression(variable("x"), TK_PLUSPLUS)));
        body->add(PuxNew<StoreStatement>(variable("z"), newUnaryExpression(TK_PLUSPLUS, variable("x"))));
        Expression* hundreds = newBinaryExpression(variable("x"), '*', newIntConst(100));
        Expression* tens = newBinaryExpression(variable("y"), '*', newIntConst(10));
        body->add(newReturnStatement(
            newBinaryExpression(newBinaryExpression(hundreds, '+', tens), '+', variable("z"))));
    });
    expectInt(result, 757);
}

// Each case builds one operation twice: from two constants, which the factory folds, and from
// globals p and q, which only the interpreter computes. The results must match at each listed
// int32 edge.
TEST_F(ExpressionRunTest, FoldingAgreesWithTheInterpreter) {
    struct Case {
        const char* what;
        int32_t left;
        int32_t operation;
        int32_t right;
    };
    const Case cases[] = {
        {"smallest / -1", std::numeric_limits<int32_t>::min(), '/', -1},
        {"largest + 1", std::numeric_limits<int32_t>::max(), '+', 1},
        {"-7 / 2", -7, '/', 2},
        {"1 << 33", 1, TK_SHIFTL, 33},
        {"-8 >> 1", -8, TK_SHIFTR, 1},
        {"65536 * 65536", 65536, '*', 65536},
    };
    for (const Case& c : cases) {
        int32_t folded = 0;
        setGlobal("p", Value::makeInt(c.left));
        setGlobal("q", Value::makeInt(c.right));
        Value computed = runExpression([&] {
            Expression* constant =
                newBinaryExpression(newIntConst(c.left), c.operation, newIntConst(c.right));
            // Folding happens as the node is built, so the constant's value is read here, before
            // the run-time expression is returned.
            EXPECT_TRUE(constant->isConst()) << c.what;
            folded = static_cast<ConstExpression*>(constant)->intNumber;
            return newBinaryExpression(variable("p"), c.operation, variable("q"));
        });
        // folded was set inside the build lambda during the compile, so it already holds the
        // folded value when this compares.
        expectInt(computed, folded);
    }
}

} // namespace
