// The code expression nodes emit: compound assignments and increments through references,
// method calls, conditionals in their three forms, && and ||, literals, function expressions,
// match expressions, and the refusal of targets that name no place.
#include "SprigExpressionTestSupport.h"

#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigTokens.h"

using namespace Sprig;
using SprigTest::ExpressionTest;
using SprigTest::Op;

namespace {

// The update word for `+=`: OP_MATH_REF and 0x80, with the operator character placed from bit 15.
// The compound-assignment cases below build the same word from each operator's own character.
constexpr uint32_t MathRefAdd = OP_MATH_REF | 0x80 | ('+' << 15);
// The comparison word that match cases emit: OP_MATH with 63 in the field from bit 23. The emitted
// opcode also carries 63 as its operand.
constexpr uint32_t MatchEqual = OP_MATH | (63u << 23);

// Builds container.key as a '.' binary node whose key is a string constant. Depending on how it is
// used, this form emits as an element reference, a store target or a method index.
Expression* member(Expression* container, const char* key) {
    return newBinaryExpression(container, '.', newStringConst(PuxNew<PuxString>(key)));
}

} // namespace

// t.n += 2 pushes the container and key, turns them into an element reference, and applies the
// update to it. The constant 2 is never pushed: it enters the pool first, at index 0, and that
// index becomes the update word's operand.
TEST_F(ExpressionTest, CompoundAssignmentOnAnIndexUpdatesThroughAnElementReference) {
    ASSERT_TRUE(emitExpression([&] {
        current()->addLocal(name("t"));
        return newBinaryExpression(member(newSymbol(name("t")), "n"), TK_PLUSEQ, newIntConst(2));
    }));
    // The key "n" is pushed from pool index 2, after the right operand's 2 at 0 and the name "t"
    // at 1.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_LOCAL, 1, 0, "t"},
                                     {OP_PUSH_CONST, 2, 0, "\"n\""},
                                     {OP_PUSH_INDEXEDREF},
                                     {MathRefAdd, 0}}));
    EXPECT_EQ(pool, (std::vector<std::string>{"int 2", "string t", "string n"}));
}

// Any right operand that is not an int constant is pushed before the reference is taken, and the
// update word then carries 511 instead of a pool index. Null is not folded like the constant of
// the previous test: it is pushed with OP_PUSH_NULL and also gets 511.
TEST_F(ExpressionTest, CompoundAssignmentTakesAnyOtherRightOperandFromTheStack) {
    struct Case {
        const char* what;
        int32_t operation;
        char character;
        bool nullRight;
    };
    const Case cases[] = {
        {"x += y", TK_PLUSEQ, '+', false}, {"x -= y", TK_MINUSEQ, '-', false},
        {"x *= y", TK_MULEQ, '*', false},  {"x /= y", TK_DIVEQ, '/', false},
        {"x %= y", TK_MODEQ, '%', false},  {"x &= y", TK_ANDEQ, '&', false},
        {"x |= y", TK_OREQ, '|', false},   {"x += null", TK_PLUSEQ, '+', true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(emitExpression([&] {
            current()->addLocal(name("x"));
            // The cast gives both arms of the conditional the common type Expression*.
            Expression* right = c.nullRight ? static_cast<Expression*>(newNullConst()) : newSymbol(name("y"));
            return newBinaryExpression(newSymbol(name("x")), c.operation, right);
        })) << c.what;
        // y is no local, so it is read by name from pool index 0; x, the first local added, sits
        // in slot 1 after this at slot 0.
        const Op value = c.nullRight ? Op{OP_PUSH_NULL} : Op{OP_PUSH_VAR, 0, 0, "y"};
        EXPECT_EQ(code, (std::vector<Op>{value,
                                         {OP_PUSH_LOCALREF, 1, 0, "x"},
                                         {OP_MATH_REF | 0x80 | (uint32_t(c.character) << 15), 511}}))
            << c.what;
    }
}

// Prefix forms carry 0x80 on the update word and leave the new value. Postfix forms push the old
// value first and use the word without 0x80. In every form the operand is the pool index of the
// step 1, which enters the pool after the names: 2 for ++t.n, 1 in the cases with a single name.
TEST_F(ExpressionTest, IncrementsAndDecrementsUpdateThroughReferences) {
    // ++t.n: the element reference; the updated value is the result.
    ASSERT_TRUE(emitExpression([&] {
        current()->addLocal(name("t"));
        return newUnaryExpression(TK_PLUSPLUS, member(newSymbol(name("t")), "n"));
    }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_LOCAL, 1, 0, "t"},
                                     {OP_PUSH_CONST, 1, 0, "\"n\""},
                                     {OP_PUSH_INDEXEDREF},
                                     {OP_INC_REF | 0x80, 2}}));
    EXPECT_EQ(pool, (std::vector<std::string>{"string t", "string n", "int 1"}));

    // a++: the old value, then the reference and an update that pushes nothing.
    ASSERT_TRUE(emitExpression([&] {
        current()->addLocal(name("a"));
        return newPostfixExpression(newSymbol(name("a")), TK_PLUSPLUS);
    }));
    // a++ reads the local twice: once as a value that becomes the result, and once as the
    // reference that OP_INC_REF updates.
    EXPECT_EQ(code,
              (std::vector<Op>{{OP_PUSH_LOCAL, 1, 0, "a"}, {OP_PUSH_LOCALREF, 1, 0, "a"}, {OP_INC_REF, 1}}));

    // --g for a name that is no local, and --::h.
    ASSERT_TRUE(emitExpression([&] { return newUnaryExpression(TK_MINUSMINUS, newSymbol(name("g"))); }));
    // A name that is no local is referenced by name, with g at pool index 0.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VARREF, 0, 0, "g"}, {OP_DEC_REF | 0x80, 1}}));
    ASSERT_TRUE(
        emitExpression([&] { return newPostfixExpression(newGlobalSymbol(name("h")), TK_MINUSMINUS); }));
    // ::h is read and referenced through the global forms, both naming h from pool index 0.
    EXPECT_EQ(code, (std::vector<Op>{
                        {OP_PUSH_GLOBAL, 0, 0, "h"}, {OP_PUSH_GLOBALREF, 0, 0, "h"}, {OP_DEC_REF, 1}}));
}

// The arguments are pushed first, in order, and the callee last. A '.' callee is indexed with
// OP_INDEX plus 0x200, not the plain OP_INDEX of an ordinary index expression. The pool holds 1 at
// 0, 2 at 1, obj at 2 and m at 3, hence OP_PUSH_CONST 3 for the key.
TEST_F(ExpressionTest, AnIndexedCalleeBecomesAMethodCall) {
    ASSERT_TRUE(emitExpression([&] {
        current()->addLocal(name("obj"));
        ExpressionList* arguments = newExpressionList(newIntConst(1));
        arguments->add(newIntConst(2));
        // A null entry in the argument list adds no code and is not counted, so OP_FCALL carries
        // 2.
        arguments->add(nullptr);
        return newFunctionCallExpression(member(newSymbol(name("obj")), "m"), arguments);
    }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_CONST, 0, 0, "(int)1"},
                                     {OP_PUSH_CONST, 1, 0, "(int)2"},
                                     {OP_PUSH_LOCAL, 1, 0, "obj"},
                                     {OP_PUSH_CONST, 3, 0, "\"m\""},
                                     {OP_INDEX | 0x200},
                                     {OP_FCALL, 2}}));

    // A plain name as callee is pushed with OP_PUSH_VAR from pool index 1, after the argument, and
    // gets no 0x200 flag.
    ASSERT_TRUE(emitExpression(
        [&] { return newFunctionCallExpression(newSymbol(name("f")), newExpressionList(newIntConst(1))); }));
    EXPECT_EQ(code,
              (std::vector<Op>{{OP_PUSH_CONST, 0, 0, "(int)1"}, {OP_PUSH_VAR, 1, 0, "f"}, {OP_FCALL, 1}}));

    // a?.m(): the soft index keeps its flag and becomes a method index too.
    ASSERT_TRUE(emitExpression([&] {
        Expression* callee = newBinaryExpression(newSymbol(name("a")), TK_SAFEDOT, newStringConst(name("m")));
        // With no argument list the call counts 0 arguments.
        return newFunctionCallExpression(callee, nullptr);
    }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "a"},
                                     {OP_PUSH_CONST, 1, 0, "\"m\""},
                                     {OP_INDEX | 0x80 | 0x200},
                                     {OP_FCALL, 0}}));
}

// A conditional whose two branches are int constants from -127 to 127, with a unary minus folded,
// becomes one OP_TERNARY. A branch of 128, -128, a float or a bool falls back to the seven-word
// jump form: condition, jump on false, then value, jump to exit, false label, else value, exit
// label.
TEST_F(ExpressionTest, AConditionalWithTwoSmallIntsIsOneTernaryInstruction) {
    struct Case {
        const char* what;
        // The cases hold builders rather than nodes, so each case creates fresh nodes inside its
        // own compile.
        std::function<Expression*()> thenValue;
        std::function<Expression*()> elseValue;
        bool ternary;
    };
    const Case cases[] = {
        {"c ? 1 : -1", [] { return newIntConst(1); }, [] { return newUnaryExpression('-', newIntConst(1)); },
         true},
        {"c ? 127 : -127", [] { return newIntConst(127); }, [] { return newIntConst(-127); }, true},
        {"c ? 128 : 0", [] { return newIntConst(128); }, [] { return newIntConst(0); }, false},
        {"c ? -128 : 0", [] { return newIntConst(-128); }, [] { return newIntConst(0); }, false},
        {"c ? 1.0 : 0", [] { return newFloatConst(1.0f); }, [] { return newIntConst(0); }, false},
        {"c ? true : false", [] { return newBoolConst(1); }, [] { return newBoolConst(0); }, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(emitExpression([&] {
            return newTernaryExpression(newSymbol(name("c")), c.thenValue(), c.elseValue());
        })) << c.what;
        if (c.ternary) {
            ASSERT_EQ(code.size(), 2u) << c.what;
            EXPECT_EQ(code[1].word, OP_TERNARY) << c.what;
        } else {
            ASSERT_EQ(code.size(), 7u) << c.what;
            // Jumps carry -1 and a label name because the code is read before jump resolution.
            // Labels are numbered per compile: the false label is 1 and the exit is 2.
            EXPECT_EQ(code[1], (Op{OP_JUMP_FALSE, -1, 0, "$false000001:"})) << c.what;
            EXPECT_EQ(code[3], (Op{OP_JUMP, -1, 0, "$exit000002:"})) << c.what;
            EXPECT_EQ(code[4], (Op{OP_LABEL, 0, 0, "$false000001:"})) << c.what;
            EXPECT_EQ(code[6], (Op{OP_LABEL, 0, 0, "$exit000002:"})) << c.what;
        }
    }
    ASSERT_TRUE(emitExpression([&] {
        return newTernaryExpression(newSymbol(name("c")), newIntConst(1),
                                    newUnaryExpression('-', newIntConst(1)));
    }));
    // For c ? 1 : -1 the operands 129 and 127 are 1 and -1, each plus 128.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "c"}, {OP_TERNARY, 129, 127}}));
}

// c ?: 5 keeps c when it is true: a copy is tested, so the original stays on the stack as the
// result. The false path pops it before pushing 5. The exit label is numbered 2 even though no
// false label is emitted.
TEST_F(ExpressionTest, TheDefaultFormTestsTheTruthOfItsLeftValue) {
    ASSERT_TRUE(
        emitExpression([&] { return newTernaryExpression(newSymbol(name("c")), nullptr, newIntConst(5)); }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "c"},
                                     {OP_DUP_TOP},
                                     {OP_JUMP_TRUE, -1, 0, "$exit000002:"},
                                     {OP_POP, 1},
                                     {OP_PUSH_CONST, 1, 0, "(int)5"},
                                     {OP_LABEL, 0, 0, "$exit000002:"}}));
}

// && and || leave the left value on the stack when it decides the result: the jump tests the top
// without popping, and only the fall-through path pops it before evaluating b. Emitting the same
// node twice draws a new label each time, from one counter shared by both operators: land 1, land
// 2, then lor 3.
TEST_F(ExpressionTest, AndAndOrKeepTheDecidingValueAndDrawALabelAtEveryEmission) {
    Expression* both = nullptr;
    Expression* either = nullptr;
    // The nodes are built while parsing and emitted afterwards with the root current, so one node
    // can be emitted more than once.
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            both = newBinaryExpression(newSymbol(name("a")), TK_LAND, newSymbol(name("b")));
            either = newBinaryExpression(newSymbol(name("a")), TK_LOR, newSymbol(name("b")));
        },
        [&](Compiler&) {
            both->emit(&root()->opcodes);
            both->emit(&root()->opcodes);
            either->emit(&root()->opcodes);
            captureRoot();
        }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "a"},
                                     {OP_JUMP_TOPFALSE, -1, 0, "$land000001:"},
                                     {OP_POP},
                                     {OP_PUSH_VAR, 1, 0, "b"},
                                     {OP_LABEL, 0, 0, "$land000001:"},
                                     {OP_PUSH_VAR, 0, 0, "a"},
                                     {OP_JUMP_TOPFALSE, -1, 0, "$land000002:"},
                                     {OP_POP},
                                     {OP_PUSH_VAR, 1, 0, "b"},
                                     {OP_LABEL, 0, 0, "$land000002:"},
                                     {OP_PUSH_VAR, 0, 0, "a"},
                                     {OP_JUMP_TOPTRUE, -1, 0, "$lor000003:"},
                                     {OP_POP},
                                     {OP_PUSH_VAR, 1, 0, "b"},
                                     {OP_LABEL, 0, 0, "$lor000003:"}}));
}

// Each binary operator pushes a, then b, then a single word. [] is the plain OP_INDEX, while ?[]
// adds 0x80. The prefix operators below push their operand and one word.
TEST_F(ExpressionTest, OperatorsEmitTheirOperandsAndOneWord) {
    struct Case {
        const char* what;
        int32_t operation;
        uint32_t word;
    };
    const Case cases[] = {
        {"+", '+', MATH_ADD},    {"-", '-', MATH_SUB},        {"*", '*', MATH_MUL},
        {"/", '/', MATH_DIV},    {"<<", TK_SHIFTL, MATH_SHL}, {">>", TK_SHIFTR, MATH_SHR},
        {"%", '%', MATH_MOD},    {"==", TK_EQEQ, MATH_EQ},    {"!=", TK_NEQ, MATH_NE},
        {"<", '<', MATH_LT},     {">", '>', MATH_GT},         {"<=", TK_LEQ, MATH_LE},
        {">=", TK_GEQ, MATH_GE}, {"&", '&', MATH_AND},        {"|", '|', MATH_OR},
        {"in", TK_IN, MATH_IN},  {"[]", TK_INDEX, OP_INDEX},  {"?[]", TK_SAFEINDEX, OP_INDEX | 0x80},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(emitExpression([&] {
            return newBinaryExpression(newSymbol(name("a")), c.operation, newSymbol(name("b")));
        })) << c.what;
        EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "a"}, {OP_PUSH_VAR, 1, 0, "b"}, {c.word}}))
            << c.what;
    }
    const std::pair<int32_t, uint32_t> prefixes[] = {{'!', OP_UNOT}, {'~', OP_UONECOMP}, {'-', OP_UMINUS}};
    for (const auto& [operation, word] : prefixes) {
        ASSERT_TRUE(emitExpression([&] { return newUnaryExpression(operation, newSymbol(name("a"))); }));
        EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "a"}, {word}}));
    }
}

TEST_F(ExpressionTest, AnOperatorWithoutCodeIsReportedAtItsLine) {
    EXPECT_FALSE(emitExpression([&] {
        Compiler::current()->setTokenLine(4);
        Expression* node = newBinaryExpression(newSymbol(name("a")), '^', newSymbol(name("b")));
        Compiler::current()->setTokenLine(30);
        return node;
    }));
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "Unknown math operation '^'");
    EXPECT_EQ(machine.errors[0].line, 4);
}

// An array literal pushes its elements in order and then OP_NEW_ARRAY. The element count also
// enters the pool as an int, after the elements' own constants.
TEST_F(ExpressionTest, ArrayAndTableLiterals) {
    // A null element list makes an empty array with count 0.
    ASSERT_TRUE(emitExpression([&] { return newArrayCreateExpression(nullptr); }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_NEW_ARRAY, 0}}));
    EXPECT_EQ(pool, (std::vector<std::string>{"int 0"}));

    ASSERT_TRUE(emitExpression([&] {
        ExpressionList* elements = newExpressionList(newBoolConst(1));
        elements->add(newSymbol(name("x")));
        return newArrayCreateExpression(elements);
    }));
    EXPECT_EQ(code, (std::vector<Op>{
                        {OP_PUSH_CONST, 0, 0, "(bool)1"}, {OP_PUSH_VAR, 1, 0, "x"}, {OP_NEW_ARRAY, 2}}));
    EXPECT_EQ(pool, (std::vector<std::string>{"bool 1", "string x", "int 2"}));

    ASSERT_TRUE(emitExpression([&] { return newTableCreateExpression(newStatementList(nullptr)); }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_NEW_TABLE, 0}, {OP_NEW_TABLE, 1}}));
}

// Creating a function expression makes its function current; it is named lamda and has the root as
// parent. Symbols built before setReturnBody therefore resolve inside it, and setting the body
// makes the root current again.
TEST_F(ExpressionTest, AFunctionExpressionIsCurrentUntilItsBodyIsSet) {
    Function* inner = nullptr;
    std::vector<Op> innerCode;
    std::string guid;
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            root()->addLocal(name("r"));
            DefFunctionExpression* definition = newDefFunctionExpression(newParamList(name("a"), nullptr));
            inner = definition->function;
            EXPECT_TRUE(definition->isFunction());
            EXPECT_EQ(current(), inner);
            EXPECT_STREQ(inner->name->cString(), "lamda");
            EXPECT_EQ(inner->parent, root());
            EXPECT_EQ(inner->isRoot, 0);
            ExpressionList* arguments = newExpressionList(newSymbol(name("a")));
            arguments->add(newSymbol(name("r")));
            // Inside the body, a is the parameter in slot 1, r lives in the root and is reached as
            // an upvalue, and g is found nowhere and is read by name.
            definition->setReturnBody(newFunctionCallExpression(newSymbol(name("g")), arguments));
            EXPECT_EQ(current(), root());
            // The guid is kept to match the text of OP_PUSH_FUNCTION.
            guid = inner->guid->cString();
            root()->setReturnBody(definition);
        },
        [&](Compiler&) {
            // Each function's body is emitted separately; the root's code is captured before the
            // inner body is emitted.
            root()->emitBody();
            captureRoot();
            inner->emitBody();
            innerCode = SprigTest::opsOf(inner->opcodes);
        }));
    // The root's return statement pushes the function and returns one value; the body's closing
    // OP_RETURN 0 follows.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_FUNCTION, 0, 0, guid}, {OP_RETURN, 1}, {OP_RETURN, 0}}));
    // OP_PUSH_UPVAR 1 1 is slot 1 of the function one level up, and g is pool index 2, after the
    // names a and r.
    EXPECT_EQ(innerCode, (std::vector<Op>{{OP_PUSH_LOCAL, 1, 0, "a"},
                                          {OP_PUSH_UPVAR, 1, 1, "r"},
                                          {OP_PUSH_VAR, 2, 0, "g"},
                                          {OP_FCALL, 2},
                                          {OP_RETURN, 1},
                                          {OP_RETURN, 0}}));
}

TEST_F(ExpressionTest, AParameterDefaultMustBeAConstant) {
    EXPECT_FALSE(compile(
        [&](Compiler& compiler) {
            compiler.setTokenLine(6);
            ParamList* parameters = newParamList(name("a"), newIntConst(1));
            EXPECT_EQ(parameters->parameters.count(), 1);
            parameters->add(nullptr, newIntConst(2));
            EXPECT_EQ(parameters->parameters.count(), 1);
            parameters->add(name("b"), newSymbol(name("x")));
        },
        nullptr));
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "Default params must evaluate to a const.");
    EXPECT_EQ(machine.errors[0].line, 6);
}

// The cases are given as the default, then 1 or 2, then 3. The value cases are tested in source
// order and the default body comes last. Each test duplicates x and compares the copy. The first
// value of a case falls into its body on a match; later values of the same case jump back to that
// body with OP_JUMP_TRUE. Each body pops the subject before pushing its result.
TEST_F(ExpressionTest, AMatchComparesInSourceOrderAndEmitsTheDefaultLast) {
    ASSERT_TRUE(emitExpression([&] {
        MatchExpression* match = newMatchExpression(newSymbol(name("x")));
        auto* cases = PuxNew<PuxArray<MatchCase*>>();
        cases->addObject(newMatchCase(nullptr, newStringConst(name("other"))));
        ExpressionList* values = newExpressionList(newIntConst(1));
        values->add(newIntConst(2));
        cases->addObject(newMatchCase(values, newStringConst(name("low"))));
        cases->addObject(newMatchCase(newExpressionList(newIntConst(3)), newStringConst(name("three"))));
        match->setCases(cases);
        return match;
    }));
    // Labels are drawn as they are needed: exit 1, then body 2 and next 3 for the first case, next
    // 4 for the value 2, and 5 and 6 for the case 3. The pool fills during emission, so "other"
    // comes last, at index 6.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "x"},
                                     {OP_DUP_TOP},
                                     {OP_PUSH_CONST, 1, 0, "(int)1"},
                                     {MatchEqual, 63},
                                     {OP_JUMP_FALSE, -1, 0, "$match_next000003:"},
                                     {OP_LABEL, 0, 0, "$match_case_code000002:"},
                                     {OP_POP},
                                     {OP_PUSH_CONST, 2, 0, "\"low\""},
                                     {OP_JUMP, -1, 0, "$match_exit000001:"},
                                     {OP_LABEL, 0, 0, "$match_next000003:"},
                                     {OP_DUP_TOP},
                                     {OP_PUSH_CONST, 3, 0, "(int)2"},
                                     {MatchEqual, 63},
                                     {OP_JUMP_TRUE, -1, 0, "$match_case_code000002:"},
                                     {OP_LABEL, 0, 0, "$match_next000004:"},
                                     {OP_DUP_TOP},
                                     {OP_PUSH_CONST, 4, 0, "(int)3"},
                                     {MatchEqual, 63},
                                     {OP_JUMP_FALSE, -1, 0, "$match_next000006:"},
                                     {OP_LABEL, 0, 0, "$match_case_code000005:"},
                                     {OP_POP},
                                     {OP_PUSH_CONST, 5, 0, "\"three\""},
                                     {OP_JUMP, -1, 0, "$match_exit000001:"},
                                     {OP_LABEL, 0, 0, "$match_next000006:"},
                                     {OP_POP},
                                     {OP_PUSH_CONST, 6, 0, "\"other\""},
                                     {OP_LABEL, 0, 0, "$match_exit000001:"}}));
}

// Setting an empty list and then null leaves no cases. The subject alone stays as the result,
// followed only by the exit label.
TEST_F(ExpressionTest, AMatchWithoutCasesYieldsItsSubject) {
    ASSERT_TRUE(emitExpression([&] {
        MatchExpression* match = newMatchExpression(newSymbol(name("x")));
        match->setCases(PuxNew<PuxArray<MatchCase*>>());
        match->setCases(nullptr);
        return match;
    }));
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_VAR, 0, 0, "x"}, {OP_LABEL, 0, 0, "$match_exit000001:"}}));
}

TEST_F(ExpressionTest, TwoDefaultCasesInAMatchAreAnErrorAtTheMatchLine) {
    EXPECT_FALSE(emitExpression([&] {
        Compiler::current()->setTokenLine(9);
        MatchExpression* match = newMatchExpression(newSymbol(name("x")));
        auto* cases = PuxNew<PuxArray<MatchCase*>>();
        cases->addObject(newMatchCase(nullptr, newIntConst(1)));
        cases->addObject(newMatchCase(nullptr, newIntConst(2)));
        Compiler::current()->setTokenLine(11);
        match->setCases(cases);
        return match;
    }));
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "Multiple 'defaults' in a match statement.");
    EXPECT_EQ(machine.errors[0].line, 9);
}

TEST_F(ExpressionTest, TargetsThatNameNoPlaceAreRefusedAtTheirLine) {
    const char* update = "Can't update a value that is not a variable or an element.";
    const char* assign = "Can't assign to a value that is not a variable or an element.";
    struct Case {
        const char* what;
        std::function<Expression*()> target;
        bool store;
        const char* message;
    };
    const Case cases[] = {
        {"++f()", [] { return newFunctionCallExpression(newSymbol(PuxNew<PuxString>("f")), nullptr); }, false,
         update},
        {"f() = 1", [] { return newFunctionCallExpression(newSymbol(PuxNew<PuxString>("f")), nullptr); },
         true, assign},
        {"a?.b += 1",
         [] {
             return newBinaryExpression(newSymbol(PuxNew<PuxString>("a")), TK_SAFEDOT,
                                        newStringConst(PuxNew<PuxString>("b")));
         },
         false, update},
        {"a?.b = 1",
         [] {
             return newBinaryExpression(newSymbol(PuxNew<PuxString>("a")), TK_SAFEDOT,
                                        newStringConst(PuxNew<PuxString>("b")));
         },
         true, assign},
        {"(a + b) = 1",
         [] {
             return newBinaryExpression(newSymbol(PuxNew<PuxString>("a")), '+',
                                        newSymbol(PuxNew<PuxString>("b")));
         },
         true, assign},
        {"LIMIT = 1 for a named constant", [] { return newSymbol(PuxNew<PuxString>("LIMIT")); }, true,
         assign},
        {"++LIMIT", [] { return newSymbol(PuxNew<PuxString>("LIMIT")); }, false, update},
    };
    for (const Case& c : cases) {
        // The named constant is defined afresh and the errors cleared for each case, so each case
        // counts only its own error.
        Compiler::clearConsts();
        Compiler::defineIntConst(name("LIMIT"), 7);
        machine.errors.clear();
        Expression* target = nullptr;
        bool namedConstant = false;
        EXPECT_FALSE(compile(
            [&](Compiler& compiler) {
                compiler.setTokenLine(3);
                target = c.target();
                // Whether the target is a named constant decides the expected line below.
                namedConstant = target->isConst();
                compiler.setTokenLine(40);
            },
            [&](Compiler& compiler) {
                if (c.store) {
                    // A store pops its value, so one is pushed first.
                    newIntConst(1)->emit(&root()->opcodes);
                    target->emitStore(&root()->opcodes);
                } else {
                    target->emitRef(&root()->opcodes);
                }
            }))
            << c.what;
        ASSERT_EQ(machine.errors.size(), 1u) << c.what;
        EXPECT_EQ(machine.errors[0].message, c.message) << c.what;
        // A named constant carries no line of its own.
        EXPECT_EQ(machine.errors[0].line, namedConstant ? -1 : 3) << c.what;
    }
}

// Each target stores the value on top of the stack. An element uses OP_STORE_INDEXED after pushing
// container and key, ::g goes into the root by name, locals go by slot, other names go by name,
// and an enclosing function's local goes as an upvalue.
TEST_F(ExpressionTest, TheStoreSequencePopsIntoEveryKindOfPlace) {
    std::vector<Expression*> targets;
    Expression* upvalue = nullptr;
    Function* inner = nullptr;
    std::vector<Op> upvalueStore;
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            root()->addLocal(name("t"));
            root()->addLocal(name("outer"));
            targets.push_back(member(newSymbol(name("t")), "k"));
            targets.push_back(newGlobalSymbol(name("g")));
            targets.push_back(newSymbol(name("t")));
            // v is no local, so it is stored by name.
            targets.push_back(newSymbol(name("v")));
            // Declared after its use, in the function's outermost scope: found when emitting.
            targets.push_back(newSymbol(name("late")));
            root()->addLocal(name("late"));
            DefFunctionExpression* definition = newDefFunctionExpression(nullptr);
            inner = definition->function;
            // The symbol is created while the function expression is current, so outer resolves
            // from the inner function.
            upvalue = newSymbol(name("outer"));
            definition->setBody(newStatementList(nullptr));
        },
        [&](Compiler&) {
            for (Expression* target : targets)
                target->emitStore(&root()->opcodes);
            captureRoot();
            upvalue->emitStore(&inner->opcodes);
            upvalueStore = SprigTest::opsOf(inner->opcodes);
        }));
    // g and v are addressed by pool indices 2 and 3, after the names t and k. The local stores
    // carry slots instead: t is 1 and late is 3, after outer at 2.
    EXPECT_EQ(code, (std::vector<Op>{{OP_PUSH_LOCAL, 1, 0, "t"},
                                     {OP_PUSH_CONST, 1, 0, "\"k\""},
                                     {OP_STORE_INDEXED, 0},
                                     {OP_STORE_ROOT, 2, 0, "g"},
                                     {OP_STORE_LOCAL, 1, 0, "t"},
                                     {OP_STORE_VAR, 3, 0, "v"},
                                     {OP_STORE_LOCAL, 3, 0, "late"}}));
    // Slot 2 of the function one level up.
    EXPECT_EQ(upvalueStore, (std::vector<Op>{{OP_STORE_UPVAR, 2, 1, "outer"}}));
}
