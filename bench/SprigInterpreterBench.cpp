// Costs of the instruction loop on hand-assembled code: a counting loop of int arithmetic on
// locals, a loop that reads and writes a table field, a loop over a global through references,
// a float loop and a loop of native calls bound to their call site. Each run executes the loop a
// fixed number of times; items are loop iterations.
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace Sprig;

constexpr int32_t Iterations = 100000;

uint32_t op1(uint32_t opcode, int32_t first) {
    return opcode | (static_cast<uint32_t>(first) << Instruction::Operand1Shift);
}
uint32_t op12(uint32_t opcode, int32_t first, int32_t second) {
    return opcode |
           ((static_cast<uint32_t>(second) & Instruction::Operand2Mask) << Instruction::Operand2Shift) |
           (static_cast<uint32_t>(first) << Instruction::Operand1Shift);
}
uint32_t jump(uint32_t opcode, int32_t offset) {
    return opcode | Instruction::jumpField(offset);
}
uint32_t math(int32_t code) {
    return op1(OP_MATH, code);
}

// One function: its constants and code, written as a one-record unit.
class Function {
public:
    explicit Function(const char* guid) : guid(guid) {}

    int32_t constInt(int32_t value) { return add({ConstantInt, value, 0, nullptr, -1}); }
    int32_t constFloat(float value) { return add({ConstantFloat, 0, value, nullptr, -1}); }
    int32_t constString(const char* text) {
        texts.emplace_back(text);
        return add({ConstantString, 0, 0, texts.back().c_str(), -1});
    }

    PuxData* unit() {
        PuxData* data = makeUnitBuffer();
        FunctionRecord record{guid, "bench", "bench.sp", 0, locals, false, {}, constants, code, {}};
        writeFunctionRecord(record, data);
        return data;
    }

    const char* guid;
    int32_t locals = 1;
    std::vector<uint32_t> code;

private:
    int32_t add(UnitConstant constant) {
        constants.push_back(constant);
        return static_cast<int32_t>(constants.size() - 1);
    }

    std::vector<UnitConstant> constants;
    std::deque<std::string> texts;
};

// A VM with a root table, the function loaded and a thread to run it on.
class Machine {
public:
    explicit Machine(Function& function) {
        PuxAutoreleasePoolSetUpThread();
        vm = PuxNewKept<SprigVM>();
        vm->createRootTable();
        vm->registerNativeExact("add", 2, [](Thread* thread, int32_t) -> int32_t {
            if (thread == nullptr) return 0;
            int32_t a = 0;
            int32_t b = 0;
            thread->getIntAt(-2, &a);
            thread->getIntAt(-1, &b);
            return thread->pushInt(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)))
                       ? 1
                       : 0;
        });
        prototype = vm->loadUnit(function.unit());
        thread = PuxNewKept<Thread>(vm);
    }
    ~Machine() {
        PuxRelease(thread);
        PuxRelease(vm);
        PuxAutoreleasePoolDrainAll();
    }

    // Runs the function once; false when it failed.
    bool run() {
        auto* closure = new FunctionClosure(prototype, nullptr, vm->root);
        if (thread->call(vm->root, closure, 0, 1) != ThreadReturned) return false;
        Value result;
        thread->pop(&result);
        benchmark::DoNotOptimize(result);
        return true;
    }

    SprigVM* vm = nullptr;
    FunctionProto* prototype = nullptr;
    Thread* thread = nullptr;
};

void runLoop(benchmark::State& state, Function& function) {
    Machine machine(function);
    if (machine.prototype == nullptr) {
        state.SkipWithError("the function did not load");
        return;
    }
    for (auto _ : state) {
        if (!machine.run()) {
            state.SkipWithError("the function failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Iterations);
}

// The loop frame shared by the loops below: local 1 counts from 0 to Iterations; body words
// go between the test and the increment. Returns local 2.
void countingLoop(Function& f, const std::vector<uint32_t>& body) {
    int32_t zero = f.constInt(0);
    int32_t limit = f.constInt(Iterations);
    int32_t one = f.constInt(1);
    f.locals = 4;
    auto bodySize = static_cast<int32_t>(body.size());
    f.code = {op12(OP_SET_LOCAL, zero, 1),
              op12(OP_SET_LOCAL, zero, 2),
              op1(OP_PUSH_LOCAL, 1),
              op1(OP_PUSH_CONST, limit),
              math(MATH_LT),
              jump(OP_JUMP_FALSE, bodySize + 2)};
    f.code.insert(f.code.end(), body.begin(), body.end());
    f.code.push_back(op12(OP_ADD_LOCAL, one, 1));
    f.code.push_back(jump(OP_JUMP, -(bodySize + 6)));
    f.code.push_back(op1(OP_PUSH_LOCAL, 2));
    f.code.push_back(op1(OP_RETURN, 1));
}

void BM_IntArithmeticLoop(benchmark::State& state) {
    // total = total + i * 3 - 1
    Function f("BENCHINTARITHMET");
    int32_t three = f.constInt(3);
    int32_t one = f.constInt(1);
    countingLoop(f, {op1(OP_PUSH_LOCAL, 2), op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_CONST, three), math(MATH_MUL),
                     math(MATH_ADD), op1(OP_PUSH_CONST, one), math(MATH_SUB), op1(OP_STORE_LOCAL, 2)});
    runLoop(state, f);
}
BENCHMARK(BM_IntArithmeticLoop);

void BM_FloatArithmeticLoop(benchmark::State& state) {
    // total = total * 0.5 + 1.25
    Function f("BENCHFLOATARITHM");
    int32_t half = f.constFloat(0.5f);
    int32_t step = f.constFloat(1.25f);
    countingLoop(f, {op1(OP_PUSH_LOCAL, 2), op1(OP_PUSH_CONST, half), math(MATH_MUL),
                     op1(OP_PUSH_CONST, step), math(MATH_ADD), op1(OP_STORE_LOCAL, 2)});
    // The total starts as the float 0.
    f.code[1] = op12(OP_SET_LOCAL, f.constFloat(0.0f), 2);
    runLoop(state, f);
}
BENCHMARK(BM_FloatArithmeticLoop);

void BM_TableFieldLoop(benchmark::State& state) {
    // t.x = t.x + i, with t = {x = 0} in local 3
    Function f("BENCHTABLEFIELDS");
    int32_t x = f.constString("x");
    int32_t zero = f.constInt(0);
    countingLoop(f, {op1(OP_PUSH_LOCAL, 3), op1(OP_INDEX | Instruction::ConstantKeyFlag, x),
                     op1(OP_PUSH_LOCAL, 1), math(MATH_ADD), op1(OP_PUSH_LOCAL, 3), op1(OP_PUSH_CONST, x),
                     op1(OP_STORE_INDEXED, 0)});
    std::vector<uint32_t> prologue = {op1(OP_NEW_TABLE, 0),  op1(OP_PUSH_CONST, zero),
                                      op1(OP_PUSH_CONST, x), op1(OP_NEW_THIS_SLOT, 0),
                                      op1(OP_NEW_TABLE, 1),  op1(OP_STORE_LOCAL, 3)};
    f.code.insert(f.code.begin(), prologue.begin(), prologue.end());
    runLoop(state, f);
}
BENCHMARK(BM_TableFieldLoop);

void BM_GlobalReferenceLoop(benchmark::State& state) {
    // counter += i through a reference to the global
    Function f("BENCHGLOBALREFER");
    int32_t counter = f.constString("counter");
    int32_t zero = f.constInt(0);
    countingLoop(f, {op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_GLOBALREF, counter),
                     op12(OP_MATH_REF, static_cast<int32_t>(Instruction::StackOperand), '+')});
    std::vector<uint32_t> prologue = {op1(OP_PUSH_CONST, zero), op12(OP_STORE_ROOT, counter, 1)};
    f.code.insert(f.code.begin(), prologue.begin(), prologue.end());
    runLoop(state, f);
}
BENCHMARK(BM_GlobalReferenceLoop);

void BM_NativeCallLoop(benchmark::State& state) {
    // total = add(total, i), bound to the native after the first call
    Function f("BENCHNATIVECALLS");
    int32_t add = f.constString("add");
    countingLoop(f, {op1(OP_PUSH_LOCAL, 2), op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_VAR, add), op1(OP_FCALL, 2),
                     op1(OP_STORE_LOCAL, 2)});
    runLoop(state, f);
}
BENCHMARK(BM_NativeCallLoop);

} // namespace
