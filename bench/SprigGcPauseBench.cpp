// The collector's pause with a large live heap: a script builds about a million live objects
// (tables, each with a string of its own, held by arrays under a global) and a little garbage
// per frame; each iteration is one full collection between frames. The counters: the slowest
// collection seen in wall time (longest_pause_ms) and in the thread's processor time
// (longest_pause_cpu_ms, which other work on a shared machine inflates less), and the registry
// count the collections walked (live_objects).
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// 500 arrays of 1000 tables, each table holding a string of its own: 1,000,501 objects.
constexpr const char* HeapScript = R"(
global keep = array(500)
for (local i = 0 .. 499) {
    local row = array(1000)
    for (local j = 0 .. 999) {
        row[j] = { index = j, name = "item" + (i * 1000 + j) }
    }
    keep[i] = row
}
)";

// A frame's worth of garbage: short-lived tables and arrays.
constexpr const char* FrameScript = R"(
for (local i = 0 .. 999) {
    local t = { a = i, b = [i, i] }
}
)";

void BM_CollectMillionLiveObjects(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    auto* vm = PuxNewKept<Sprig::SprigVM>();
    vm->createRootTable();
    auto* compiler = PuxNew<Sprig::Compiler>(nullptr, nullptr, nullptr);
    compiler->setStages(Sprig::parserStages());
    PuxData* heapUnit = compiler->compile(HeapScript, "heap.sprig", 1);
    PuxData* frameUnit = compiler->compile(FrameScript, "frame.sprig", 1);
    Sprig::FunctionProto* frame = frameUnit != nullptr ? vm->loadUnit(frameUnit) : nullptr;
    Sprig::FunctionProto* heap = heapUnit != nullptr ? vm->loadUnit(heapUnit) : nullptr;
    if (frame == nullptr || heap == nullptr) {
        state.SkipWithError("the heap script did not load");
        PuxRelease(vm);
        return;
    }
    PuxRelease(vm->runPrototype(heap, nullptr, true));
    Sprig::collectGarbage(vm, nullptr, 0);
    double longest = 0.0;
    double longestProcessor = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        PuxRelease(vm->runPrototype(frame, nullptr, true));
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        double processorStart = threadSeconds();
        Sprig::collectGarbage(vm, nullptr, 0);
        std::chrono::duration<double, std::milli> pause = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, pause.count());
        longestProcessor = std::max(longestProcessor, (threadSeconds() - processorStart) * 1000.0);
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["longest_pause_cpu_ms"] = longestProcessor;
    state.counters["live_objects"] = static_cast<double>(Sprig::liveObjectCount());
    PuxRelease(vm);
    PuxAutoreleasePoolDrainAll();
}
BENCHMARK(BM_CollectMillionLiveObjects)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
