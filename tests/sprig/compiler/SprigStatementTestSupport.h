// The fixture of the statement tests: a real compile whose parse step builds a syntax tree with
// the factories, as the parser's rule actions would, and whose last step emits every function
// and keeps its listing (before any optimisation) and its constant pool, one text line per entry.
#pragma once

#include "SprigCompilerTestSupport.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOptimizeFlags.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace SprigTest {

// One listing line: a label as its name, any other opcode as its name (with the modifier bits
// above the opcode number as "+0x..."), operand 1, operand 2 when it is not 0, and the text.
inline std::string opcodeLine(const Sprig::Opcode* opcode) {
    if (opcode->word == Sprig::OP_LABEL) return opcode->text != nullptr ? opcode->text->cString() : "(label)";
    std::string line;
    if (const char* math = Sprig::mathCodeName(static_cast<int32_t>(opcode->word))) {
        line = math;
    } else {
        line = Sprig::opcodeName(opcode->word);
        if ((opcode->word & ~0x3Fu) != 0) {
            char flags[16];
            std::snprintf(flags, sizeof flags, "+0x%X", opcode->word & ~0x3Fu);
            line += flags;
        }
    }
    line += " " + std::to_string(opcode->operand1);
    if (opcode->operand2 != 0) line += " " + std::to_string(opcode->operand2);
    if (opcode->text != nullptr) line += std::string(" // ") + opcode->text->cString();
    return line;
}

// One constant-pool line: "int 5", "float 0.5", "bool 1", "string x".
inline std::string constantLine(const Sprig::ConstExpression* constant) {
    switch (constant->kind) {
    case Sprig::ConstantInt:
        return "int " + std::to_string(constant->intNumber);
    case Sprig::ConstantFloat: {
        char text[32];
        std::snprintf(text, sizeof text, "float %g", static_cast<double>(constant->floatNumber));
        return text;
    }
    case Sprig::ConstantBool:
        return "bool " + std::to_string(constant->intNumber);
    case Sprig::ConstantString:
        return std::string("string ") + (constant->string != nullptr ? constant->string->cString() : "");
    default:
        return "null";
    }
}

// What one function of the compile looked like after it emitted.
struct EmittedFunction {
    std::string name;
    std::string guid;
    std::vector<std::string> code;
    std::vector<int32_t> lines;
    std::vector<std::string> constants;
    std::vector<std::string> locals;
};

// Compile stages without a parser: `build` makes the main text's body with the factories while
// the compile runs (the compiler is current, labels and lines come from it). `writeFunctions`
// emits each function in creation order, records it, then resolves every jump, which checks
// that each label a jump names was placed.
class TreeStages : public Sprig::CompileStages {
public:
    void beginText(Sprig::Compiler&) override {
        Sprig::CompileFunctions::setCurrent(&functions);
        functions.beginText();
    }
    void parseText(Sprig::Compiler& compiler) override {
        Sprig::Function* root = functions.rootFunction();
        if (build) root->setBody(build(compiler));
    }
    void writeFunctions(Sprig::Compiler&, PuxData*) override {
        emitted.clear();
        for (int32_t index = 0; index < functions.functionCount(); index++) {
            Sprig::Function* function = functions.functionAt(index);
            functions.setCurrentFunction(function);
            function->emitBody();
            EmittedFunction record;
            record.name = function->name->cString();
            record.guid = function->guid->cString();
            for (Sprig::Opcode* opcode : function->opcodes.opcodes) {
                record.code.push_back(opcodeLine(opcode));
                record.lines.push_back(opcode->line);
            }
            for (int32_t constant = 0; constant < function->constantCount(); constant++)
                record.constants.push_back(constantLine(function->constantAt(constant)));
            for (int32_t local = 0; local < function->localCount(); local++)
                record.locals.push_back(function->localAt(local)->name->cString());
            emitted.push_back(record);
        }
        for (int32_t index = 0; index < functions.functionCount(); index++)
            functions.functionAt(index)->resolveJumps();
    }
    void endCompile(Sprig::Compiler&) override {
        functions.clear();
        Sprig::CompileFunctions::setCurrent(nullptr);
    }
    PuxString* currentFunctionName(Sprig::Compiler&) override { return nullptr; }
    void requestDump(Sprig::Compiler&) override {}

    std::function<Sprig::StatementList*(Sprig::Compiler&)> build;
    std::vector<EmittedFunction> emitted;
    Sprig::CompileFunctions functions;
};

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        // Compile errors go to the machine; nothing else may have been logged as an error.
        EXPECT_TRUE(app.errors.empty());
        Sprig::setOptimizeFlagsFromText(nullptr);
        Sprig::Compiler::clearConsts();
        PuxAutoreleasePoolDrainAll();
    }

    // Compiles a tree: true when the compile succeeded. The emitted functions are in `stages`,
    // a reported error in `machine`.
    bool compileTree(std::function<Sprig::StatementList*(Sprig::Compiler&)> build) {
        stages.build = std::move(build);
        stages.emitted.clear();
        machine.errors.clear();
        Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(&machine, nullptr, nullptr);
        compiler->setStages(&stages);
        return compiler->compile("", "tree.sprig", 1) != nullptr;
    }

    // The listing of the main text's root function, without the closing OP_RETURN that every
    // body ends with.
    std::vector<std::string> rootCode() const { return codeOf(0); }
    std::vector<std::string> codeOf(size_t function) const {
        if (function >= stages.emitted.size()) return {"(no such function)"};
        std::vector<std::string> code = stages.emitted[function].code;
        if (!code.empty() && code.back() == "OP_RETURN 0") code.pop_back();
        return code;
    }
    std::vector<std::string> rootConstants() const {
        return stages.emitted.empty() ? std::vector<std::string>{} : stages.emitted[0].constants;
    }

    // The one error the compile reported, as "line: message".
    std::string reportedError() const {
        if (machine.errors.size() != 1) return "(" + std::to_string(machine.errors.size()) + " errors)";
        return std::to_string(machine.errors[0].line) + ": " + machine.errors[0].message;
    }

    static PuxString* name(const char* text) { return PuxNew<PuxString>(text); }

    RecordingApp app;
    RecordingMachine machine;
    TreeStages stages;
};

// Small node builders the statement, loop and switch tests share.
inline PuxString* text(const char* value) {
    return PuxNew<PuxString>(value);
}

inline Sprig::Expression* symbol(const char* name) {
    return Sprig::newSymbol(text(name));
}

inline Sprig::FunctionCallStatement* call(const char* name) {
    return Sprig::newFunctionCallStatement(symbol(name), Sprig::newExpressionList());
}

} // namespace SprigTest
