// The function builder: parameters and their defaults, local slots and scopes, the upvalue search,
// the constant pool's sharing and its limit, the limit on locals, emission of the body and the
// closing return, guids, the dump text, and the functions of a compile from "$root$" to records.
#include "SprigBuilderTestSupport.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxData.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

// Builds lone functions outside any compile. It adds helpers to read local names and a statement
// that emits the words it is given.
class FunctionTest : public BuilderTest {
protected:
    Function* newFunction(const char* name, ParamList* parameters = nullptr, bool isRoot = false) {
        return PuxNew<Function>(text(name), parameters, isRoot);
    }

    static std::string localName(const Function* function, int32_t index) {
        return function->localAt(index)->name->cString();
    }

    // A statement that emits the opcodes it was given, each at its own line.
    class Emits : public Statement {
    public:
        // Each pair is a line and a word, emitted in order with no text.
        explicit Emits(std::vector<std::pair<int32_t, uint32_t>> opcodes) : opcodes(std::move(opcodes)) {}
        void emit(OpcodeList* list) override {
            for (auto [opcodeLine, word] : opcodes)
                list->emit(opcodeLine, word, nullptr);
        }
        std::vector<std::pair<int32_t, uint32_t>> opcodes;
    };
};

// The function takes this at slot 0, then one slot per parameter in order. Only the two defaults
// enter the constant pool, and each parameter records its default's pool index, or -1 when it has
// none. parameterCount counts the three parameters but not this.
TEST_F(FunctionTest, ParametersBecomeLocalsAfterThisWithTheirDefaultConstants) {
    ParamList* parameters = newParamList(text("a"), nullptr);
    parameters->add(text("b"), newIntConst(2));
    parameters->add(text("c"), newStringConst(text("x")));
    Function* function = newFunction("f", parameters);

    EXPECT_EQ(function->parameterCount, 3);
    EXPECT_EQ(function->defaultCount, 2);
    ASSERT_EQ(function->localCount(), 4);
    const char* names[] = {"this", "a", "b", "c"};
    for (int32_t slot = 0; slot < 4; slot++) {
        EXPECT_EQ(localName(function, slot), names[slot]);
        EXPECT_EQ(function->localAt(slot)->slot, slot);
    }
    EXPECT_EQ(function->nextSlot, 4);
    ASSERT_EQ(function->constantCount(), 2);
    EXPECT_EQ(function->constantAt(0)->kind, ConstantInt);
    EXPECT_EQ(function->constantAt(0)->intNumber, 2);
    EXPECT_EQ(function->constantAt(1)->kind, ConstantString);
    EXPECT_STREQ(function->constantAt(1)->string->cString(), "x");
    EXPECT_EQ(parameters->parameters.objectAtIndex(0)->defaultIndex, -1);
    EXPECT_EQ(parameters->parameters.objectAtIndex(1)->defaultIndex, 0);
    EXPECT_EQ(parameters->parameters.objectAtIndex(2)->defaultIndex, 1);
    EXPECT_TRUE(errors().empty());
}

// A plain parameter after a defaulted one is reported when the function is built.
TEST_F(FunctionTest, DefaultsAndPlainParametersInTheWrongOrder) {
    ParamList* parameters = newParamList(text("a"), newIntConst(1));
    parameters->add(text("b"), nullptr);
    newFunction("f", parameters);
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't added normal params after default params."});

    // A null default has no pool entry; it counts as a default all the same.
    app.errors.clear();
    ParamList* withNull = newParamList(text("a"), nullptr);
    withNull->add(text("b"), newNullConst());
    Function* function = newFunction("g", withNull);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(function->defaultCount, 1);
    EXPECT_EQ(function->constantCount(), 0);
    EXPECT_EQ(withNull->parameters.objectAtIndex(1)->defaultIndex, -1);

    // A default must be a constant.
    app.errors.clear();
    // A default that is not a constant is refused when added, and the list keeps its two
    // parameters.
    withNull->add(text("c"), PuxNew<Expression>());
    EXPECT_EQ(errors(), std::vector<std::string>{"Default params must evaluate to a const."});
    EXPECT_EQ(withNull->parameters.count(), 2);
}

// Locals get increasing slots that are never handed out again. The inner x takes slot 2, and after
// its scope closes y takes 3, so localCount and nextSlot include the hidden inner x. Adding a name
// already in the same scope reports an error and returns the existing local.
TEST_F(FunctionTest, ScopesNestNamesButNeverReuseSlots) {
    Function* function = newFunction("f");
    LocalVariable* outer = function->addLocal(text("x"));
    EXPECT_EQ(outer->slot, 1);
    EXPECT_EQ(function->addLocal(text("x")), outer);
    EXPECT_EQ(errors(), std::vector<std::string>{"local x already defined"});

    function->pushScope();
    // true limits the search to the innermost scope, where x is not declared yet; false searches
    // outward.
    EXPECT_EQ(function->findLocal(text("x"), true), nullptr);
    EXPECT_EQ(function->findLocal(text("x"), false), outer);
    LocalVariable* inner = function->addLocal(text("x"));
    EXPECT_EQ(inner->slot, 2);
    EXPECT_EQ(function->findLocal(text("x"), false), inner);
    // this is found from any scope, at slot 0.
    EXPECT_EQ(function->findLocal(text("this"), false)->slot, 0);
    function->popScope();

    EXPECT_EQ(function->findLocal(text("x"), false), outer);
    EXPECT_EQ(function->addLocal(text("y"))->slot, 3);
    EXPECT_EQ(function->nextSlot, 4);
    EXPECT_EQ(function->localCount(), 4);
    EXPECT_EQ(errors().size(), 1u);

    // Closing the last scope leaves nothing to find; closing more does nothing.
    function->popScope();
    function->popScope();
    EXPECT_EQ(function->scopeCount(), 0);
    EXPECT_EQ(function->findLocal(text("y"), false), nullptr);
}

// this plus v1 to v253 make 254 locals without error. The next one, which would be the 255th, is
// refused.
TEST_F(FunctionTest, The255thLocalIsRefused) {
    Function* function = newFunction("f");
    for (int32_t i = 1; i < 254; i++)
        function->addLocal(PuxStringWithFormat("v%d", i));
    EXPECT_EQ(function->localCount(), 254);
    EXPECT_TRUE(errors().empty());
    function->addLocal(text("one_too_many"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Too many local variables: 255"});
}

// outer holds shared, and also closed in a scope that is already closed; middle holds near and its
// own shared; inner holds own. A search from inner starts at its parent and stops at the nearest
// function holding the name. It returns 0 with the local and how many levels up it was found, or
// -1. A function's own locals are not upvalues, and a local of a closed scope is not found.
TEST_F(FunctionTest, UpvaluesAreFoundInTheOpenScopesOfEnclosingFunctions) {
    Function* outer = newFunction("outer");
    outer->addLocal(text("shared"));
    outer->pushScope();
    outer->addLocal(text("closed"));
    outer->popScope();
    Function* middle = newFunction("middle");
    middle->parent = outer;
    middle->addLocal(text("near"));
    middle->addLocal(text("shared"));
    Function* inner = newFunction("inner");
    inner->parent = middle;
    inner->addLocal(text("own"));

    struct Case {
        const char* name;
        int32_t result;
        Function* owner;
        int32_t depth;
    };
    const Case cases[] = {
        {"near", 0, middle, 1},     {"shared", 0, middle, 1}, {"this", 0, middle, 1},
        {"closed", -1, nullptr, 0}, {"own", -1, nullptr, 0},  {"missing", -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        LocalVariable* local = nullptr;
        int32_t depth = 0;
        EXPECT_EQ(inner->findUpvalue(text(c.name), &local, &depth), c.result) << c.name;
        if (c.result != 0) continue;
        EXPECT_EQ(local, c.owner->findLocal(text(c.name), false)) << c.name;
        EXPECT_EQ(depth, c.depth) << c.name;
    }
    LocalVariable* local = nullptr;
    int32_t depth = 0;
    // From middle, shared is outer's slot 1, one level up.
    ASSERT_EQ(middle->findUpvalue(text("shared"), &local, &depth), 0);
    EXPECT_EQ(local->slot, 1);
    EXPECT_EQ(depth, 1);
    Function* innermost = newFunction("innermost");
    innermost->parent = inner;
    ASSERT_EQ(innermost->findUpvalue(text("shared"), &local, &depth), 0);
    // Two levels up, the nearest shared is middle's, which hides outer's.
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(local, middle->findLocal(text("shared"), false));
}

// Each kind has its own entries: int 1 and bool 1 take 0 and 1, and repeats of either, through
// addConst or addIntConst, return the first index. Floats 0.0 and -0.0 share entry 2.
// addStringConst and a string constant share entry 4 for "s".
TEST_F(FunctionTest, EqualConstantsShareOneEntryOfTheirKind) {
    Function* function = newFunction("f");
    EXPECT_EQ(function->addConst(newIntConst(1)), 0);
    EXPECT_EQ(function->addConst(newBoolConst(1)), 1);
    EXPECT_EQ(function->addConst(newIntConst(1)), 0);
    EXPECT_EQ(function->addIntConst(1), 0);
    EXPECT_EQ(function->addConst(newBoolConst(true)), 1);
    EXPECT_EQ(function->addConst(newFloatConst(0.0f)), 2);
    EXPECT_EQ(function->addConst(newFloatConst(-0.0f)), 2);
    EXPECT_EQ(function->addConst(newFloatConst(1.0f)), 3);
    EXPECT_EQ(function->addConst(newStringConst(text("s"))), 4);
    EXPECT_EQ(function->addStringConst(text("s")), 4);
    EXPECT_EQ(function->addConst(newStringConst(text("s"))), 4);
    EXPECT_EQ(function->addIntConst(0), 5);
    EXPECT_EQ(function->addConst(newBoolConst(0)), 6);
    EXPECT_EQ(function->addStringConst(text("t")), 7);
    EXPECT_EQ(function->constantCount(), 8);

    // Neither the null constant nor an expression that is not a constant enter the pool.
    EXPECT_EQ(function->addConst(newNullConst()), -1);
    EXPECT_EQ(function->addConst(PuxNew<Expression>()), -1);
    EXPECT_EQ(function->addConst(nullptr), -1);
    EXPECT_EQ(function->constantCount(), 8);
    EXPECT_EQ(function->constantAt(1)->kind, ConstantBool);
    EXPECT_EQ(function->constantAt(5)->kind, ConstantInt);
    EXPECT_EQ(function->constantAt(7)->kind, ConstantString);
}

// Indices 0 to 510 are handed out with no output. The next constant, of any kind, reports "Too
// many const values: 512".
TEST_F(FunctionTest, The512thConstantIsRefusedAfterThePoolIsPrinted) {
    Function* function = newFunction("f");
    for (int32_t i = 0; i < 511; i++)
        EXPECT_EQ(function->addIntConst(i), i);
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(infoLines().empty());

    function->addStringConst(text("last straw"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Too many const values: 512"});
    // The printed pool has 512 lines, ending with the refused string at index 511.
    std::vector<std::string> lines = infoLines();
    ASSERT_EQ(lines.size(), 512u);
    EXPECT_EQ(lines[0], ".const 0 int 0");
    EXPECT_EQ(lines[510], ".const 510 int 510");
    EXPECT_EQ(lines[511], ".const 511 string \"last straw\"");
    // The pool is printed before the error is reported.
    EXPECT_EQ(logged().back().first, PuxLogLevelError);
}

TEST_F(FunctionTest, EveryBodyEndsWithAReturnOneLineAfterItsLastOpcode) {
    Function* without = newFunction("none");
    without->emitBody();
    EXPECT_EQ(without->opcodes.count(), 0);

    Function* empty = newFunction("empty");
    empty->setBody(newStatementList(nullptr));
    empty->emitBody();
    ASSERT_EQ(empty->opcodes.count(), 1);
    EXPECT_EQ(empty->opcodes.last()->word, static_cast<uint32_t>(OP_RETURN));
    EXPECT_EQ(empty->opcodes.last()->operand1, 0);
    EXPECT_EQ(empty->opcodes.last()->line, 0);

    Function* returns = newFunction("returns");
    ConstExpression* seven = newIntConst(7);
    seven->line = 12;
    returns->setReturnBody(seven);
    static_cast<ReturnStatement*>(returns->body)->line = 12;
    returns->emitBody();
    std::vector<uint32_t> expected = {OP_PUSH_CONST, OP_RETURN, OP_RETURN};
    EXPECT_EQ(words(returns->opcodes), expected);
    EXPECT_EQ(texts(returns->opcodes), (std::vector<std::string>{"(int)7", "", ""}));
    // The second opcode belongs to the return statement, which returns one value.
    EXPECT_EQ(returns->opcodes.opcodes.head->next->object->operand1, 1);
    EXPECT_EQ(returns->opcodes.last()->line, 13);
    EXPECT_EQ(returns->constantCount(), 1);
}

// Each constant pushes with a listing text: the kind in parentheses for numbers and bools, quotes
// for strings. Null pushes with no text and takes no pool entry. Five returns plus the closing
// return therefore give eleven texts but only four constants.
TEST_F(FunctionTest, ConstantsEmitTheirPushWithAListingText) {
    Function* function = newFunction("f");
    StatementList* body = newStatementList(nullptr);
    for (Expression* constant :
         {static_cast<Expression*>(newIntConst(-3)), static_cast<Expression*>(newFloatConst(2.5f)),
          static_cast<Expression*>(newBoolConst(1)), static_cast<Expression*>(newStringConst(text("hi"))),
          static_cast<Expression*>(newNullConst())})
        body->add(newReturnStatement(constant));
    function->setBody(body);
    function->emitBody();
    EXPECT_EQ(texts(function->opcodes), (std::vector<std::string>{"(int)-3", "", "(float)2.5", "", "(bool)1",
                                                                  "", "\"hi\"", "", "", "", ""}));
    // The first push, -3, uses pool index 0.
    EXPECT_EQ(function->opcodes.opcodes.head->object->operand1, 0);
    EXPECT_EQ(function->constantCount(), 4);
}

// Emitting any of the three upvalue words sets usesUpvalues on the list's function, while
// OP_PUSH_LOCAL leaves it clear. A fresh function per word makes the flag start at 0.
TEST_F(FunctionTest, UpvalueOpcodesMarkTheirFunction) {
    for (uint32_t word : {static_cast<uint32_t>(OP_PUSH_UPVAR), static_cast<uint32_t>(OP_PUSH_UPVARREF),
                          static_cast<uint32_t>(OP_STORE_UPVAR)}) {
        Function* function = newFunction("f");
        function->opcodes.emit(1, OP_PUSH_LOCAL, 1, nullptr);
        EXPECT_EQ(function->usesUpvalues, 0);
        function->opcodes.emit(1, word, 1, 1, nullptr);
        EXPECT_EQ(function->usesUpvalues, 1) << word;
    }
}

// Eight new functions each get a guid of 16 letters from A to Z, and no two are equal.
TEST_F(FunctionTest, GuidsAreSixteenCapitalsDrawnAnewForEveryFunction) {
    std::vector<std::string> guids;
    for (int32_t i = 0; i < 8; i++) {
        std::string guid = newFunction("f")->guid->cString();
        ASSERT_EQ(guid.size(), 16u);
        for (char c : guid)
            EXPECT_TRUE(c >= 'A' && c <= 'Z') << guid;
        for (const std::string& earlier : guids)
            EXPECT_NE(guid, earlier);
        guids.push_back(guid);
    }
}

// setName replaces the name given at creation; only the constructor's third argument sets isRoot.
TEST_F(FunctionTest, RenamingAndTheRootFlag) {
    Function* function = newFunction("lamda");
    function->setName(text("onClick"));
    EXPECT_STREQ(function->name->cString(), "onClick");
    EXPECT_EQ(function->isRoot, 0);
    EXPECT_EQ(newFunction("$root$", nullptr, true)->isRoot, 1);
    // Outside a compile there is no source to name.
    EXPECT_EQ(function->sourceName, nullptr);
}

// The dump prints a header with name and guid, then whether upvalues are used (YES here because of
// OP_PUSH_UPVAR), then the locals, then the pool with the parameter default 0.5 first. Each opcode
// prints as its line, name, first operand and text after //. A label prints as its text plus a
// colon, so $end000001: shows two colons.
TEST_F(FunctionTest, DumpText) {
    ParamList* parameters = newParamList(text("a"), newFloatConst(0.5f));
    Function* function = newFunction("f", parameters);
    function->addLocal(text("n"));
    function->addConst(newBoolConst(1));
    function->addIntConst(-4);
    function->addStringConst(text("key"));
    function->opcodes.emit(2, OP_PUSH_UPVAR, 1, 1, text("n"));
    function->opcodes.emit(2, OP_LABEL, text("$end000001:"));
    function->opcodes.emit(3, OP_RETURN, 1, nullptr);
    function->dump();

    std::string guid = function->guid->cString();
    EXPECT_EQ(infoLines(), (std::vector<std::string>{
                               "-- Function f (" + guid + ") --",
                               "Uses upvars: YES",
                               ".local 0 this",
                               ".local 1 a",
                               ".local 2 n",
                               ".const 0 float 0.5",
                               ".const 1 bool 1",
                               ".const 2 int -4",
                               ".const 3 string \"key\"",
                               "[2]   OP_PUSH_UPVAR 1 // n",
                               "[2] $end000001::",
                               "[3]   OP_RETURN 1",
                           }));
}

// The functions of one compile, used directly: creation order, the stack and the current function,
// each text's root, and the last stages that write the unit.
class CompileFunctionsTest : public FunctionTest {
protected:
    // Makes this functions object the one currentFunction reads; TearDown detaches it before
    // clearing it.
    void SetUp() override {
        FunctionTest::SetUp();
        CompileFunctions::setCurrent(&functions);
    }
    void TearDown() override {
        CompileFunctions::setCurrent(nullptr);
        functions.clear();
        FunctionTest::TearDown();
    }

    CompileFunctions functions;
};

// beginText creates the root $root$, registers it and makes it current. pushFunction appends a
// function and makes it current, and popFunction returns to the previous one. Popping again once
// only the root is left reports an error and leaves no current function.
TEST_F(CompileFunctionsTest, FunctionsJoinInCreationOrderAndTheStackTracksTheCurrentOne) {
    Function* root = functions.beginText();
    EXPECT_STREQ(root->name->cString(), "$root$");
    EXPECT_EQ(root->isRoot, 1);
    EXPECT_EQ(functions.rootFunction(), root);
    EXPECT_EQ(currentFunction(), root);

    Function* nested = functions.pushFunction(newFunction("helper"));
    nested->parent = root;
    EXPECT_EQ(currentFunction(), nested);
    EXPECT_EQ(functions.functionCount(), 2);
    EXPECT_EQ(functions.functionAt(1), nested);

    functions.popFunction();
    EXPECT_EQ(currentFunction(), root);
    EXPECT_TRUE(errors().empty());
    functions.popFunction();
    EXPECT_EQ(errors(), std::vector<std::string>{"function static is empty"});
    EXPECT_EQ(currentFunction(), nullptr);

    // A null function becomes current without being pushed.
    functions.pushFunction(nullptr);
    EXPECT_EQ(currentFunction(), nullptr);

    // The next text gets a root of its own; the functions of the first stay in the list.
    Function* second = functions.beginText();
    EXPECT_NE(second, root);
    EXPECT_EQ(currentFunction(), second);
    // The count of 3 shows the null function was not added.
    EXPECT_EQ(functions.functionCount(), 3);
    EXPECT_EQ(functions.functionAt(0), root);
    EXPECT_EQ(functions.functionAt(2), second);
}

// writeFunctions handles every function in creation order: it emits the body, optimises, resolves
// jumps, dumps the functions that asked for it and writes one record each. dumpRequested is set
// only on loop, so the dump output begins with loop's header.
TEST_F(CompileFunctionsTest, WriteFunctionsEmitsOptimisesResolvesDumpsAndWritesInOrder) {
    Function* root = functions.beginText();
    root->setBody(PuxNew<Emits>(std::vector<std::pair<int32_t, uint32_t>>{{1, OP_PUSH_NULL}, {1, OP_POP}}));
    Function* loop = functions.pushFunction(newFunction("loop"));
    loop->dumpRequested = 1;
    StatementList* body = newStatementList(nullptr);
    struct Loop : Statement {
        void emit(OpcodeList* list) override {
            list->emit(2, OP_LABEL, PuxNew<PuxString>("top"));
            list->emit(2, OP_PUSH_CONST, 0, nullptr);
            list->emit(2, OP_STORE_LOCAL, 1, nullptr);
            // A jump straight to the label that follows, which the optimiser removes.
            list->emit(3, OP_JUMP, PuxNew<PuxString>("next"));
            list->emit(3, OP_LABEL, PuxNew<PuxString>("next"));
            list->emit(3, OP_PUSH_LOCAL, 1, nullptr);
            list->emit(3, OP_JUMP, PuxNew<PuxString>("top"));
        }
    };
    body->add(PuxNew<Loop>());
    loop->setBody(body);
    loop->addLocal(text("i"));
    loop->addIntConst(0);
    functions.popFunction();

    PuxData* unit = makeUnitBuffer();
    ASSERT_TRUE(functions.writeFunctions(unit));
    EXPECT_TRUE(errors().empty());

    // The loop's OP_JUMP to the next instruction is gone, the constant store is one OP_SET_LOCAL,
    // and the backward jump lands on it.
    EXPECT_EQ(words(loop->opcodes), (std::vector<uint32_t>{OP_LABEL, OP_SET_LOCAL, OP_LABEL, OP_PUSH_LOCAL,
                                                           OP_JUMP | Instruction::jumpField(-3), OP_RETURN}));
    std::vector<std::string> lines = infoLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "-- Function loop (" + std::string(loop->guid->cString()) + ") --");
    EXPECT_EQ(lines.back(), "[4]   OP_RETURN 0");

    // Two records, the root first.
    ASSERT_GT(unit->length, 0);
    // The unit starts with the record magic, and the root's guid appears before loop's in the
    // bytes.
    EXPECT_EQ(unit->readUInt32At(0), UnitRecordMagic);
    std::string bytes(reinterpret_cast<const char*>(unit->bytes), static_cast<size_t>(unit->length));
    size_t rootAt = bytes.find(root->guid->cString());
    size_t loopAt = bytes.find(loop->guid->cString());
    ASSERT_NE(rootAt, std::string::npos);
    ASSERT_NE(loopAt, std::string::npos);
    EXPECT_LT(rootAt, loopAt);
}

TEST_F(CompileFunctionsTest, AFunctionWithARefusedWordIsNotWritten) {
    Function* root = functions.beginText();
    // Writing refuses OP_LOR: the call fails with one error and the unit stays empty.
    root->setBody(PuxNew<Emits>(std::vector<std::pair<int32_t, uint32_t>>{{1, OP_LOR}}));
    PuxData* unit = makeUnitBuffer();
    EXPECT_FALSE(functions.writeFunctions(unit));
    EXPECT_EQ(errors(), std::vector<std::string>{"Writing unkown OPCODE: 19"});
    EXPECT_EQ(unit->length, 0);
}

TEST_F(CompileFunctionsTest, AConstantOfAnUnknownKindIsNotWritten) {
    Function* root = functions.beginText();
    root->setBody(newStatementList(nullptr));
    ConstExpression* odd = PuxNew<ConstExpression>(7);
    root->addConst(newIntConst(1));
    root->addStringConst(text("s"));
    // A kind no factory makes: the pool takes it as it is, the record cannot hold it.
    EXPECT_EQ(root->addConst(odd), 2);
    PuxData* unit = makeUnitBuffer();
    // Writing stops on the third constant with one error, and nothing reaches the unit.
    EXPECT_FALSE(functions.writeFunctions(unit));
    EXPECT_EQ(errors(), std::vector<std::string>{"Illegal const type 7"});
    EXPECT_EQ(unit->length, 0);
}

} // namespace
