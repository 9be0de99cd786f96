// Costs of the garbage collector: a full collection over a heap that survives (marking and the
// sweep that clears marks), one that frees everything it finds, and the string concatenation of
// the expression operator.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigValue.h"

#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxAutoreleasePool.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A current string table and an empty registry for the length of one benchmark.
class ScriptHeap {
public:
    ScriptHeap() {
        PuxAutoreleasePoolSetUpThread();
        Sprig::resetLiveObjects();
        Sprig::setCurrentStringTable(&strings);
    }
    ~ScriptHeap() {
        while (Sprig::liveObjectCount() > 0) {
            Sprig::RefCounted::destroy(Sprig::liveObjectList()[Sprig::liveObjectCount() - 1]);
        }
        Sprig::setCurrentStringTable(nullptr);
    }

    // A retained table holding n arrays of two strings each under keys of their own.
    Sprig::Table* reachableHeap(int32_t n) {
        auto* root = new Sprig::Table();
        Sprig::RefCounted::retain(root);
        for (int32_t i = 0; i < n; i++) {
            auto* array = new Sprig::Array(0);
            Sprig::Value text =
                Sprig::Value::makeString(Sprig::internString(("text" + std::to_string(i)).c_str()));
            array->append(&text);
            array->append(&text);
            Sprig::Value value = Sprig::Value::makeArray(array);
            Sprig::tableSetField(root, ("key" + std::to_string(i)).c_str(), &value);
        }
        return root;
    }

    Sprig::StringTable strings;
};

void BM_CollectSurvivingHeap(benchmark::State& state) {
    ScriptHeap heap;
    heap.reachableHeap(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Sprig::garbageCollect());
    state.SetItemsProcessed(state.iterations() * Sprig::liveObjectCount());
}
BENCHMARK(BM_CollectSurvivingHeap)->Arg(1000)->Arg(100000);

void BM_CollectGarbageHeap(benchmark::State& state) {
    ScriptHeap heap;
    auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < n; i++)
            new Sprig::Array(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Sprig::garbageCollect());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CollectGarbageHeap)->Arg(10000);

void BM_ConcatenateNumber(benchmark::State& state) {
    ScriptHeap heap;
    Sprig::Thread thread;
    Sprig::Value left = Sprig::Value::makeString(Sprig::internString("score: "));
    Sprig::Value right = Sprig::Value::makeInt(0);
    int32_t counter = 0;
    for (auto _ : state) {
        right = Sprig::Value::makeInt(counter++ & 1023);
        Sprig::Value out;
        benchmark::DoNotOptimize(thread._doMath(&out, &left, Sprig::MATH_ADD, &right));
    }
}
BENCHMARK(BM_ConcatenateNumber);

} // namespace
