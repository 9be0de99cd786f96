// Costs of the object model's hot paths: counting, immortal objects and autorelease.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxObject.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RetainRelease(benchmark::State& state) {
    // Kept for the whole loop; each retain is matched by one release, so the count returns to its
    // starting value after every iteration.
    PuxObject* object = PuxNewKept<PuxObject>();
    for (auto _ : state) {
        PuxRetain(object);
        PuxRelease(object);
    }
    PuxRelease(object);
}
BENCHMARK(BM_RetainRelease);

void BM_RetainReleaseImmortal(benchmark::State& state) {
    // The null object serves as the immortal case and is not released after the loop.
    PuxObject* object = PuxNull();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxRetain(object));
        PuxRelease(object);
    }
}
BENCHMARK(BM_RetainReleaseImmortal);

void BM_NewAutoreleasedObjects(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        // Each iteration makes 1000 objects, which the scope frees when it ends.
        for (int i = 0; i < 1000; i++) benchmark::DoNotOptimize(PuxNew<PuxObject>());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NewAutoreleasedObjects);

} // namespace
