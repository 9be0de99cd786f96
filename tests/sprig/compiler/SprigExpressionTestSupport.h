// The fixture of the expression tests: a real compile in which a test builds syntax trees through
// the factories (as the parser's rule actions would) and then emits them into the root function
// (as the body would), reading back the opcodes, the constant pool and the reported errors.
#pragma once

#include "SprigCompilerTestSupport.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigFunctionStages.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace SprigTest {

// One opcode as the tests compare it; labels are OP_LABEL with their name as text.
struct Op {
    Op(uint32_t word, int32_t operand1 = 0, int32_t operand2 = 0, std::string text = {})
        : word(word), operand1(operand1), operand2(operand2), text(std::move(text)) {}

    uint32_t word;
    int32_t operand1;
    int32_t operand2;
    std::string text;

    bool operator==(const Op& other) const = default;
};

inline void PrintTo(const Op& op, std::ostream* out) {
    *out << "{" << op.word << ", " << op.operand1 << ", " << op.operand2 << ", \"" << op.text << "\"}";
}

inline std::vector<Op> opsOf(const Sprig::OpcodeList& list) {
    std::vector<Op> ops;
    for (Sprig::Opcode* opcode : list.opcodes)
        ops.push_back({opcode->word, opcode->operand1, opcode->operand2,
                       opcode->text != nullptr ? opcode->text->cString() : ""});
    return ops;
}

inline std::vector<int32_t> linesOf(const Sprig::OpcodeList& list) {
    std::vector<int32_t> lines;
    for (Sprig::Opcode* opcode : list.opcodes)
        lines.push_back(opcode->line);
    return lines;
}

// The constant pool as "int 2", "float 0.5", "bool 1" and "string n".
inline std::vector<std::string> poolOf(const Sprig::Function& function) {
    std::vector<std::string> pool;
    for (int32_t index = 0; index < function.constantCount(); index++) {
        Sprig::ConstExpression* constant = function.constantAt(index);
        switch (constant->kind) {
        case Sprig::ConstantInt:
            pool.push_back("int " + std::to_string(constant->intNumber));
            break;
        case Sprig::ConstantBool:
            pool.push_back("bool " + std::to_string(constant->intNumber));
            break;
        case Sprig::ConstantFloat:
            pool.push_back("float " +
                           std::string(PuxStringWithFormat("%g", double(constant->floatNumber))->cString()));
            break;
        default:
            pool.push_back("string " + std::string(constant->string->cString()));
            break;
        }
    }
    return pool;
}

// The function stages of the builder, with the parse step and the emission left to the test: a
// test's emission sees raw code, before any optimiser pass or jump resolution.
class ExpressionStages final : public Sprig::FunctionStages {
public:
    ~ExpressionStages() = default;

    void parseText(Sprig::Compiler& compiler) override {
        if (onParse) onParse(compiler);
    }
    void writeFunctions(Sprig::Compiler& compiler, PuxData*) override {
        if (onEmit) onEmit(compiler);
    }

    std::function<void(Sprig::Compiler&)> onParse;
    std::function<void(Sprig::Compiler&)> onEmit;
};

class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        Sprig::Compiler::clearConsts();
    }

    void TearDown() override {
        Sprig::Compiler::clearConsts();
        PuxAutoreleasePoolDrainAll();
    }

    static PuxString* name(const char* text) { return PuxNew<PuxString>(text); }

    Sprig::Function* root() { return stages.functions().rootFunction(); }
    Sprig::Function* current() { return Sprig::currentFunction(); }

    // Runs one compile: `parse` builds while the text is parsed, `emit` runs once parsing is
    // over with the root function current. False when the compile failed.
    bool compile(const std::function<void(Sprig::Compiler&)>& parse,
                 const std::function<void(Sprig::Compiler&)>& emit) {
        stages.onParse = parse;
        stages.onEmit = [&](Sprig::Compiler& compiler) {
            stages.functions().setCurrentFunction(root());
            if (emit) emit(compiler);
        };
        auto* compiler = PuxNew<Sprig::Compiler>(&machine, nullptr, nullptr);
        compiler->setStages(&stages);
        return compiler->compile("", "test", 1) != nullptr;
    }

    // Builds one expression while parsing and emits it into the root function; `code` and `pool`
    // then hold the root function's code and constant pool. False when the compile failed.
    bool emitExpression(const std::function<Sprig::Expression*()>& build) {
        Sprig::Expression* expression = nullptr;
        return compile([&](Sprig::Compiler&) { expression = build(); },
                       [&](Sprig::Compiler&) {
                           expression->emit(&root()->opcodes);
                           captureRoot();
                       });
    }

    void captureRoot() {
        code = opsOf(root()->opcodes);
        lines = linesOf(root()->opcodes);
        pool = poolOf(*root());
    }

    // The messages the compiles reported, in order.
    std::vector<std::string> errorMessages() const {
        std::vector<std::string> messages;
        for (const ReportedError& error : machine.errors)
            messages.push_back(error.message);
        return messages;
    }

    RecordingApp app;
    RecordingMachine machine;
    ExpressionStages stages;
    std::vector<Op> code;
    std::vector<int32_t> lines;
    std::vector<std::string> pool;
};

} // namespace SprigTest
