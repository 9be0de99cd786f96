// The fixture of the interpreter and VM tests: a current VM with a root table whose errors and
// printed lines are captured, and a small assembler: functions described as plain data (code
// words, constants, parameters) and written into a compiled unit with the compiler's record
// writer, so that tests run exactly the bytes a compiler would hand the VM.
#pragma once

#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"
#include "tests/support/RecordingApp.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

// Instruction words.
namespace Asm {

inline uint32_t op1(uint32_t opcode, uint32_t first) {
    return opcode | (first << Sprig::Instruction::Operand1Shift);
}
inline uint32_t op12(uint32_t opcode, uint32_t first, uint32_t second) {
    return opcode | ((second & Sprig::Instruction::Operand2Mask) << Sprig::Instruction::Operand2Shift) |
           (first << Sprig::Instruction::Operand1Shift);
}
inline uint32_t jump(uint32_t opcode, int32_t offset) {
    return opcode | Sprig::Instruction::jumpField(offset);
}
inline uint32_t iterate(uint32_t opcode, uint32_t slot, int32_t offset) {
    return jump(opcode, offset) | (slot << Sprig::Instruction::Operand1Shift);
}
inline uint32_t math(int32_t code) {
    return op1(Sprig::OP_MATH, static_cast<uint32_t>(code));
}
// OP_INDEX with a key popped from the stack, or with constant k as its key.
inline uint32_t index(uint32_t flags = 0) {
    return Sprig::OP_INDEX | flags;
}
inline uint32_t indexConstant(uint32_t k, uint32_t flags = 0) {
    return op1(Sprig::OP_INDEX | Sprig::Instruction::ConstantKeyFlag | flags, k);
}
inline uint32_t ret(uint32_t n) {
    return op1(Sprig::OP_RETURN, n);
}

} // namespace Asm

// One function of a hand-assembled unit.
struct TestFunction {
    // The guid is 16 capital letters: up to ten from the name, then a process-wide serial, so
    // every test function has its own unless a test sets it.
    explicit TestFunction(std::string functionName) : name(std::move(functionName)) {
        static uint32_t serial = 0;
        for (char c : name) {
            if (std::isalpha(static_cast<unsigned char>(c)) && guid.size() < 10)
                guid += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        while (guid.size() < 10)
            guid += 'Q';
        uint32_t number = serial++;
        for (int i = 0; i < 6; i++, number /= 26)
            guid += static_cast<char>('A' + number % 26);
    }

    int32_t constInt(int32_t value) { return add({Sprig::ConstantInt, value, 0, nullptr, -1}); }
    int32_t constFloat(float value) { return add({Sprig::ConstantFloat, 0, value, nullptr, -1}); }
    int32_t constString(const char* text) {
        texts.emplace_back(text);
        return add({Sprig::ConstantString, 0, 0, texts.back().c_str(), -1});
    }

    std::string name;
    std::string guid;
    std::string source = "test.sp";
    int32_t parameters = 0;
    int32_t locals = 1;
    bool upvalues = false;
    std::vector<int32_t> defaults;
    std::vector<uint32_t> code;
    std::vector<Sprig::LineRun> lines;
    std::vector<Sprig::UnitConstant> constants;

private:
    int32_t add(Sprig::UnitConstant constant) {
        constants.push_back(constant);
        return static_cast<int32_t>(constants.size() - 1);
    }

    std::deque<std::string> texts;
};

// The unit of the functions in order; null when the writer refuses one.
inline PuxData* assembleUnit(std::initializer_list<TestFunction*> functions) {
    PuxData* unit = Sprig::makeUnitBuffer();
    for (TestFunction* function : functions) {
        Sprig::FunctionRecord record{function->guid.c_str(), function->name.c_str(), function->source.c_str(),
                                     function->parameters,   function->locals,       function->upvalues,
                                     function->defaults,     function->constants,    function->code,
                                     function->lines};
        if (Sprig::writeFunctionRecord(record, unit).status != Sprig::RecordWriteStatus::Written)
            return nullptr;
    }
    return unit;
}

struct ReportedError {
    std::string message;
    std::string source;
    int32_t line;
};

class SprigVMTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        errors().clear();
        printed().clear();
        vm = PuxNewKept<Sprig::SprigVM>();
        vm->createRootTable();
        vm->setErrorCallback([](Sprig::Thread*, const char* message, const char* source, int32_t line) {
            errors().push_back({message, source, line});
        });
        vm->setPrintCallback([](const char* text) { printed() += text; });
    }

    void TearDown() override {
        for (Sprig::Thread* thread : threads)
            PuxRelease(thread);
        threads.clear();
        PuxRelease(vm);
        Sprig::breakpointHook = nullptr;
        Sprig::traceHook = nullptr;
        Sprig::traceFlags = 0;
        PuxAutoreleasePoolDrainAll();
        EXPECT_TRUE(app.errors.empty()) << "unexpected logged error: " << app.errors.front();
    }

    static std::vector<ReportedError>& errors() {
        static std::vector<ReportedError> list;
        return list;
    }
    static std::string& printed() {
        static std::string text;
        return text;
    }
    // The messages reported so far, in order.
    static std::vector<std::string> messages() {
        std::vector<std::string> list;
        for (const ReportedError& error : errors())
            list.push_back(error.message);
        return list;
    }

    // Loads the functions as one unit; the first one's prototype, or null.
    Sprig::FunctionProto* load(std::initializer_list<TestFunction*> functions) {
        PuxData* unit = assembleUnit(functions);
        EXPECT_NE(unit, nullptr) << "the writer refused a test function";
        return unit != nullptr ? vm->loadUnit(unit) : nullptr;
    }

    Sprig::Thread* newThread() {
        auto* thread = PuxNewKept<Sprig::Thread>(vm);
        threads.push_back(thread);
        return thread;
    }

    // Calls a loaded prototype on the root table with the arguments, on a new thread unless one
    // is given, and runs it to its return: the code of the call or of the run (so an
    // instruction's own error code), and its result in *result when it returned.
    int32_t callFunction(Sprig::FunctionProto* prototype, std::vector<Sprig::Value> arguments,
                         Sprig::Value* result = nullptr, Sprig::Thread* thread = nullptr) {
        if (thread == nullptr) thread = newThread();
        for (const Sprig::Value& argument : arguments)
            thread->pushValue(argument);
        auto* closure = new Sprig::FunctionClosure(prototype, nullptr, vm->root);
        int32_t code = thread->callClosure(vm->root, closure, static_cast<int32_t>(arguments.size()), 1);
        if (code != Sprig::ThreadFramePushed) return code;
        code = thread->run(thread->frameCount);
        if (code == Sprig::ThreadReturned && result != nullptr) thread->pop(result);
        return code;
    }

    // Loads a single function and calls it without arguments; its result (invalid when the call
    // did not return).
    Sprig::Value run(TestFunction& function) {
        Sprig::FunctionProto* prototype = load({&function});
        EXPECT_NE(prototype, nullptr);
        if (prototype == nullptr) return Sprig::invalidValue;
        Sprig::Value result = Sprig::invalidValue;
        callFunction(prototype, {}, &result);
        return result;
    }

    Sprig::Value global(const char* name) {
        Sprig::Value value = Sprig::invalidValue;
        vm->root->getField(name, &value);
        return value;
    }
    void setGlobal(const char* name, Sprig::Value value) { Sprig::tableSetField(vm->root, name, &value); }
    static Sprig::Value string(const char* text) {
        return Sprig::Value::makeString(Sprig::internString(text));
    }

    RecordingApp app;
    Sprig::SprigVM* vm = nullptr;
    std::vector<Sprig::Thread*> threads;
};

// Expectations on values.
inline void expectInt(const Sprig::Value& value, int32_t expected) {
    EXPECT_EQ(value.type, Sprig::TypeInt) << Sprig::typeName(&value);
    EXPECT_EQ(value.intValue(), expected);
}
inline void expectFloat(const Sprig::Value& value, float expected) {
    EXPECT_EQ(value.type, Sprig::TypeFloat) << Sprig::typeName(&value);
    EXPECT_FLOAT_EQ(value.floatValue(), expected);
}
inline void expectString(const Sprig::Value& value, const char* expected) {
    ASSERT_EQ(value.type, Sprig::TypeString) << Sprig::typeName(&value);
    EXPECT_STREQ(Sprig::valueText(value), expected);
}
