// Costs of the runtime's default containers: appending to a mutable array (retain and growth),
// reading it by index through the List interface, and finding string keys in a mutable hash table
// through the Dictionary interface, as code that does not name the classes pays them.
#include "runtime/KZArray.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Distinct strings "key0", "key1", ... (+1 each).
std::vector<void*> newKeys(int64_t count) {
    std::vector<void*> keys;
    for (int64_t index = 0; index < count; index++) {
        keys.push_back(
            KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "key%ld", static_cast<long>(index)));
    }
    return keys;
}

void releaseAll(const std::vector<void*>& objects) {
    for (void* object : objects) {
        KZRelease(object);
    }
}

void BM_ArrayAppend(benchmark::State& state) {
    KZRuntimeInit(1);
    const int64_t count = state.range(0);
    std::vector<void*> objects = newKeys(count);
    for (auto _ : state) {
        void* array = KZInit(KZAlloc(KZMutableListClass(), 0));
        for (void* object : objects) {
            KZListAppendObject(array, object);
        }
        KZRelease(array);
    }
    state.SetItemsProcessed(state.iterations() * count);
    releaseAll(objects);
}
BENCHMARK(BM_ArrayAppend)->Arg(16)->Arg(4096);

void BM_ArrayGetObjectAtIndex(benchmark::State& state) {
    KZRuntimeInit(1);
    const int64_t count = state.range(0);
    std::vector<void*> objects = newKeys(count);
    void* array = KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), objects.data(), count);
    for (auto _ : state) {
        for (int64_t index = 0; index < count; index++) {
            benchmark::DoNotOptimize(KZListGetObjectAtIndex(array, index));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    KZRelease(array);
    releaseAll(objects);
}
BENCHMARK(BM_ArrayGetObjectAtIndex)->Arg(4096);

void BM_HashTableGetObject(benchmark::State& state) {
    KZRuntimeInit(1);
    const int64_t count = state.range(0);
    std::vector<void*> keys = newKeys(count);
    // Probes are equal but distinct strings, so each lookup compares texts.
    std::vector<void*> probes = newKeys(count);
    void* table = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    for (void* key : keys) {
        KZDictionarySetObject(table, key, key);
    }
    for (auto _ : state) {
        for (void* probe : probes) {
            benchmark::DoNotOptimize(KZDictionaryGetObject(table, probe));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    KZRelease(table);
    releaseAll(keys);
    releaseAll(probes);
}
BENCHMARK(BM_HashTableGetObject)->Arg(64)->Arg(4096);

} // namespace
