// Growing arrays from a script: one run appends (or prepends) a million values to a fresh array
// through the "arrayappend" and "arrayprepend" natives, so that the time shows whether each
// call's growth is amortised constant (a quadratic growth takes tens of seconds here). Items
// are native calls.
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int64_t Calls = 1000000;

constexpr const char* AppendScript = R"(
local values = []
for (local i = 1 .. 1000000) {
    arrayappend(values, i)
}
)";

constexpr const char* PrependScript = R"(
local values = []
for (local i = 1 .. 1000000) {
    arrayprepend(values, i)
}
)";

void runScript(benchmark::State& state, const char* script) {
    PuxAutoreleasePoolSetUpThread();
    auto* vm = PuxNewKept<Sprig::SprigVM>();
    vm->createRootTable();
    vm->registerStandardNatives();
    auto* compiler = PuxNew<Sprig::Compiler>(nullptr, nullptr, nullptr);
    compiler->setStages(Sprig::parserStages());
    PuxData* unit = compiler->compile(script, "arrays.sprig", 1);
    Sprig::FunctionProto* run = unit != nullptr ? vm->loadUnit(unit) : nullptr;
    if (run == nullptr) {
        state.SkipWithError("the script did not load");
        PuxRelease(vm);
        return;
    }
    for (auto _ : state) {
        PuxRelease(vm->runPrototype(run, nullptr, false));
        if (vm->lastErrorCode != 0) {
            state.SkipWithError("the script failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Calls);
    PuxRelease(vm);
    PuxAutoreleasePoolDrainAll();
}

void BM_MillionArrayAppends(benchmark::State& state) {
    runScript(state, AppendScript);
}

void BM_MillionArrayPrepends(benchmark::State& state) {
    runScript(state, PrependScript);
}

BENCHMARK(BM_MillionArrayAppends)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionArrayPrepends)->Unit(benchmark::kMillisecond);

} // namespace
