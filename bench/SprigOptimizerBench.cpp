// The peephole passes and label resolution over one large function, as a long top-level script
// produces: if/else statements, loops whose continue jumps through a chain, counters and constant
// stores. The passes must stay close to linear in the function's length; reports opcodes per
// second for two sizes.
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOptimizeFlags.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

PuxString* labelName(const char* kind, int32_t number) {
    return PuxStringWithFormat("$%s%06d:", kind, number);
}

// One statement group: an if/else with a constant store and a counter, then a loop whose continue
// reaches the loop's top through a jump chain, and a negated condition.
void appendGroup(Sprig::OpcodeList& list, int32_t number) {
    using namespace Sprig;
    int32_t line = number * 4;
    PuxString* elseLabel = labelName("else", number);
    PuxString* endLabel = labelName("end", number);
    PuxString* topLabel = labelName("top", number);
    PuxString* nextLabel = labelName("next", number);
    PuxString* exitLabel = labelName("exit", number);
    list.emit(line, OP_PUSH_LOCAL, 1, nullptr);
    list.emit(line, OP_JUMP_FALSE, elseLabel);
    list.emit(line, OP_PUSH_CONST, 2, nullptr);
    list.emit(line, OP_STORE_LOCAL, 3, nullptr);
    list.emit(line, OP_JUMP, endLabel);
    list.emit(line + 1, OP_LABEL, elseLabel);
    list.emit(line + 1, OP_PUSH_LOCALREF, 3, nullptr);
    list.emit(line + 1, OP_INC_REF, 4, nullptr);
    list.emit(line + 1, OP_LABEL, endLabel);
    list.emit(line + 2, OP_LABEL, topLabel);
    list.emit(line + 2, OP_PUSH_LOCAL, 2, nullptr);
    list.emit(line + 2, OP_UNOT, nullptr);
    list.emit(line + 2, OP_JUMP_FALSE, exitLabel);
    list.emit(line + 2, OP_PUSH_LOCAL, 0, nullptr);
    list.emit(line + 2, OP_PUSH_CONST, 5, nullptr);
    list.emit(line + 2, OP_INDEX, nullptr);
    list.emit(line + 2, OP_POP, 1, nullptr);
    list.emit(line + 3, OP_JUMP, nextLabel);
    list.emit(line + 3, OP_LABEL, nextLabel);
    list.emit(line + 3, OP_JUMP, topLabel);
    list.emit(line + 3, OP_LABEL, exitLabel);
}

void optimizeAndResolve(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    const auto groups = static_cast<int32_t>(state.range(0));
    int64_t opcodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PuxAutoreleasePoolPush();
        {
            Sprig::OpcodeList list(nullptr);
            for (int32_t number = 0; number < groups; number++)
                appendGroup(list, number);
            list.emit(groups * 4, Sprig::OP_RETURN, nullptr);
            opcodes += list.count();
            state.ResumeTiming();
            list.optimize(Sprig::OptimizeAll);
            list.resolveJumps();
            benchmark::DoNotOptimize(list.count());
            state.PauseTiming();
        }
        PuxAutoreleasePoolPop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(opcodes);
}

} // namespace

BENCHMARK(optimizeAndResolve)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
