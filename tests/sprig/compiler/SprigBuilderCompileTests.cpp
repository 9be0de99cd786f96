// The function builder inside a real compile: functions take the name of the text they come from,
// nodes take the token line, every builder error ends the compile through the compiler's error
// exit with the right file and line (also from inside a constructor), the dump pragma, the emit
// log of the compiler's verbosity, and the process-wide optimise flags deciding which passes run.
#include "SprigBuilderTestSupport.h"
#include "SprigCompilerTestSupport.h"
#include "tests/support/SprigBuildingStages.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOptimizeFlags.h"
#include "sprig/compiler/SprigStatement.h"

#include "engine/foundation/PuxData.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Sprig;
using SprigTest::BuildingStages;
using SprigTest::RecordingMachine;

namespace {

// A statement that emits what it is told, at line 5.
class Emits : public Statement {
public:
    explicit Emits(std::function<void(OpcodeList*)> emitter) : emitter(std::move(emitter)) {}
    void emit(OpcodeList* list) override { emitter(list); }
    std::function<void(OpcodeList*)> emitter;
};

// Returns the node as a Statement so that setBody can take it directly.
Statement* emits(std::function<void(OpcodeList*)> emitter) {
    return PuxNew<Emits>(std::move(emitter));
}

// The texts the include loader serves.
PuxObject* loadImport(PuxString* name) {
    // Only "lib/util.sp" is served; any other name yields nullptr.
    if (std::string(name->cString()) != "lib/util.sp") return nullptr;
    return PuxNew<PuxString>("util\nbody");
}

class BuilderCompileTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        // The machine records compile errors instead of printing them, and setStages makes the
        // compile call stages.onParse in place of the real parser.
        compiler = PuxNew<Compiler>(&machine, loadImport, nullptr);
        compiler->setStages(&stages);
    }
    void TearDown() override {
        // Releases what keep retained, then resets the process-wide optimise flags and verbosity
        // so the next test starts from the defaults.
        for (Function* function : kept)
            PuxRelease(function);
        setOptimizeFlagsFromText(nullptr);
        PuxSprigCompilerVerbose = 0;
        BuilderTest::TearDown();
    }

    // A function made and defined as the parser does it: nested in the current one, current
    // while its body is set.
    Function* define(CompileFunctions& functions, const char* name, Statement* body) {
        // The parent is set before the push, and the body is set while the function is current, so
        // nodes made for the body belong to it.
        Function* function = PuxNew<Function>(text(name), nullptr, false);
        function->parent = functions.currentFunction();
        functions.pushFunction(function);
        function->setBody(body);
        functions.popFunction();
        return keep(function);
    }
    Function* keep(Function* function) {
        // Retained because the compile lets go of its functions when it ends; TearDown releases
        // them.
        kept.push_back(PuxRetain(function));
        return function;
    }

    // Every compile names its text "scripts/main.sp" and counts lines from 1.
    PuxData* compile(const char* source) { return compiler->compile(source, "scripts/main.sp", 1); }

    RecordingMachine machine;
    BuildingStages stages;
    Compiler* compiler = nullptr;
    std::vector<Function*> kept;
};

TEST_F(BuilderCompileTest, FunctionsTakeTheNameOfTheirTextAndNodesTheTokenLine) {
    int32_t parses = 0;
    int32_t tokenLine = 0;
    ConstExpression* constant = nullptr;
    // onParse runs once per text, first for the main text and then for the queued import, so kept
    // ends as main root, helper, import root.
    stages.onParse = [&](Compiler& running, CompileFunctions& functions) {
        parses++;
        keep(functions.rootFunction());
        if (parses == 1) {
            running.queueImport(text("lib/util.sp"));
            define(functions, "helper", newStatementList(nullptr));
            tokenLine = running.tokenLine();
            // Retained so that it outlives the compile's end; released below.
            constant = PuxRetain(newIntConst(1));
        }
        // Each root needs a body for the compile to emit it.
        functions.rootFunction()->setBody(newStatementList(nullptr));
    };
    ASSERT_NE(compile("one\ntwo\nthree"), nullptr);
    EXPECT_TRUE(machine.errors.empty());
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_STREQ(kept[0]->sourceName->cString(), "scripts/main.sp");
    EXPECT_STREQ(kept[1]->sourceName->cString(), "scripts/main.sp");
    EXPECT_STREQ(kept[1]->name->cString(), "helper");
    EXPECT_EQ(kept[1]->parent, kept[0]);
    EXPECT_STREQ(kept[2]->sourceName->cString(), "lib/util.sp");
    EXPECT_STREQ(kept[2]->name->cString(), "$root$");
    EXPECT_GT(tokenLine, 0);
    EXPECT_EQ(constant->line, tokenLine);
    PuxRelease(constant);
    // The compile's functions are let go when it ends.
    EXPECT_EQ(stages.functions().functionCount(), 0);
    EXPECT_EQ(CompileFunctions::current(), nullptr);
}

// Each error ends the compile at once with its message, the name of the text of the function at
// fault and the line of the last token read.
TEST_F(BuilderCompileTest, BuilderErrorsEndTheCompile) {
    struct Case {
        const char* name;
        std::function<void(BuilderCompileTest&, CompileFunctions&)> build;
        std::string message;
        const char* fileName;
    };
    const std::vector<Case> cases = {
        {"default order",
         [](BuilderCompileTest& test, CompileFunctions& functions) {
             ParamList* parameters = newParamList(test.text("a"), newIntConst(1));
             parameters->add(test.text("b"), nullptr);
             // "a" has a default and "b" does not, so pushing f breaks the default order.
             functions.pushFunction(PuxNew<Function>(test.text("f"), parameters, false));
         },
         "Can't added normal params after default params.", "scripts/main.sp"},
        {"parameter twice",
         [](BuilderCompileTest& test, CompileFunctions& functions) {
             ParamList* parameters = newParamList(test.text("a"), nullptr);
             parameters->add(test.text("a"), nullptr);
             // The duplicate is reported from the Function constructor, so the error exit happens
             // inside the constructor.
             PuxNew<Function>(test.text("f"), parameters, false);
         },
         "local a already defined", "scripts/main.sp"},
        {"locals",
         [](BuilderCompileTest&, CompileFunctions& functions) {
             // 300 locals passes the limit of 255, and the message names the limit.
             for (int32_t i = 0; i < 300; i++)
                 functions.rootFunction()->addLocal(PuxStringWithFormat("v%d", i));
         },
         "Too many local variables: 255", "scripts/main.sp"},
        {"constants",
         [](BuilderCompileTest&, CompileFunctions& functions) {
             // 600 constants passes the limit of 512.
             for (int32_t i = 0; i < 600; i++)
                 functions.rootFunction()->addIntConst(i);
         },
         "Too many const values: 512", "scripts/main.sp"},
        {"missing label in an import",
         [](BuilderCompileTest& test, CompileFunctions& functions) {
             // While only one function exists, the case queues the import and returns. The
             // import's parse then gets a jump to a label no opcode defines, so the error carries
             // the import's file name.
             if (functions.functionCount() == 1) {
                 Compiler::current()->queueImport(test.text("lib/util.sp"));
                 return;
             }
             functions.rootFunction()->setBody(
                 emits([](OpcodeList* list) { list->emit(5, OP_JUMP, PuxNew<PuxString>("$gone:")); }));
         },
         "Can't find label $gone:", "lib/util.sp"},
        {"refused word",
         [](BuilderCompileTest&, CompileFunctions& functions) {
             // OP_LAND is refused by the writer; the message carries its numeric value.
             functions.rootFunction()->setBody(
                 emits([](OpcodeList* list) { list->emit(5, OP_LAND, nullptr); }));
         },
         "Writing unkown OPCODE: 18", "scripts/main.sp"},
    };
    for (const Case& c : cases) {
        // Errors from the previous case are cleared, so each case must add exactly one.
        machine.errors.clear();
        stages.onParse = [this, &c](Compiler&, CompileFunctions& functions) {
            // Each root gets an empty body first, so only the case's own build can fail the
            // compile.
            if (functions.rootFunction()->body == nullptr)
                functions.rootFunction()->setBody(newStatementList(nullptr));
            c.build(*this, functions);
        };
        EXPECT_EQ(compile("first\nsecond"), nullptr) << c.name;
        ASSERT_EQ(machine.errors.size(), 1u) << c.name;
        EXPECT_EQ(machine.errors[0].message, c.message) << c.name;
        EXPECT_EQ(machine.errors[0].fileName, c.fileName) << c.name;
        EXPECT_EQ(machine.errors[0].line, 2) << c.name;
        // A failed compile still lets go of its functions.
        EXPECT_EQ(stages.functions().functionCount(), 0) << c.name;
    }
}

TEST_F(BuilderCompileTest, TheDumpPragmaPrintsOnlyTheCurrentFunction) {
    stages.onParse = [this](Compiler& running, CompileFunctions& functions) {
        functions.rootFunction()->setBody(newStatementList(nullptr));
        Function* function = PuxNew<Function>(text("helper"), nullptr, false);
        functions.pushFunction(function);
        running.pragma(text("dumpFunction"));
        function->setReturnBody(newIntConst(3));
        functions.popFunction();
        keep(function);
    };
    ASSERT_NE(compile("x"), nullptr);
    // The guid differs per function, so it is read from the kept helper.
    std::string guid = kept[0]->guid->cString();
    EXPECT_EQ(infoLines(), (std::vector<std::string>{
                               "-- Function helper (" + guid + ") --",
                               "Uses upvars: NO",
                               ".local 0 this",
                               ".const 0 int 3",
                               "[1]   OP_PUSH_CONST 0 // (int)3",
                               "[1]   OP_RETURN 1",
                               "[2]   OP_RETURN 0",
                           }));
}

// Each function is logged as it is emitted, in creation order, only above verbosity 1.
TEST_F(BuilderCompileTest, EmissionIsLoggedAboveVerbosityOne) {
    // Verbosities 0 and 1 must log nothing, while 2 and 3 log both functions.
    for (int32_t verbosity : {0, 1, 2, 3}) {
        PuxSprigCompilerVerbose = verbosity;
        // Cleared each round so that only this compile's lines are compared.
        logged().clear();
        Function* root = nullptr;
        Function* helper = nullptr;
        stages.onParse = [&](Compiler&, CompileFunctions& functions) {
            root = keep(functions.rootFunction());
            root->setBody(newStatementList(nullptr));
            helper = define(functions, "helper", newStatementList(nullptr));
        };
        ASSERT_NE(compile("x"), nullptr) << verbosity;
        std::vector<std::string> expected;
        if (verbosity > 1) {
            expected = {"Emitting $root$ (" + std::string(root->guid->cString()) + ")",
                        "Emitting helper (" + std::string(helper->guid->cString()) + ")"};
        }
        EXPECT_EQ(infoLines(), expected) << verbosity;
    }
}

// With the preference at "0" the driver runs no pass at all; a letter runs its pass.
TEST_F(BuilderCompileTest, TheOptimiseFlagsChooseThePasses) {
    // "0" runs no pass and keeps the push/store pair. "s" merges the pair into OP_SET_LOCAL. None
    // of the passes for "jinc" changes this pair.
    const std::pair<const char*, std::vector<uint32_t>> cases[] = {
        {"0", {OP_PUSH_CONST, OP_STORE_LOCAL, OP_RETURN}},
        {"s", {OP_SET_LOCAL, OP_RETURN}},
        {"jinc", {OP_PUSH_CONST, OP_STORE_LOCAL, OP_RETURN}},
    };
    for (const auto& [preference, expected] : cases) {
        setOptimizeFlagsFromText(preference);
        Function* root = nullptr;
        stages.onParse = [this, &root](Compiler&, CompileFunctions& functions) {
            root = keep(functions.rootFunction());
            // x becomes local 1, since local 0 is "this", which is what OP_STORE_LOCAL 1 below
            // refers to.
            root->addLocal(text("x"));
            root->setBody(emits([](OpcodeList* list) {
                // addIntConst returns the constant's slot, which becomes the operand of
                // OP_PUSH_CONST.
                list->emit(1, OP_PUSH_CONST, list->function->addIntConst(3), nullptr);
                list->emit(1, OP_STORE_LOCAL, 1, nullptr);
            }));
        };
        ASSERT_NE(compile("x"), nullptr) << preference;
        // The trailing OP_RETURN in each expected list is the function's own closing return.
        EXPECT_EQ(words(root->opcodes), expected) << preference;
    }
}

} // namespace
