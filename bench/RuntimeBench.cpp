// Costs of the object runtime's leaf containers: inserting into and finding in the generic hash
// table (every runtime table is one), KZSort over integers and over wider records,
// KZGetInterface hits in a class's cache, which every interface call of the system pays, and the
// life of small objects: allocation, counting and autorelease pools.
#include "runtime/KZClass.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZSelector.h"
#include "runtime/KZSort.h"
#include "runtime/KZThreadContext.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Rows keyed by a 64-bit integer; key 0 marks an empty row and key 1 a deleted one.
struct Row {
    uint64_t key;
    uint64_t value;
};

KZRowStatus rowStatus(const void* row, void*) {
    const uint64_t key = static_cast<const Row*>(row)->key;
    return key == 0 ? KZRowStatusEmpty : key == 1 ? KZRowStatusDeleted : KZRowStatusActive;
}
uint64_t rowHash(const void* probe, void*) {
    return static_cast<const Row*>(probe)->key * 0x9E3779B97F4A7C15u;
}
bool rowEqual(const void* row, const void* probe, void*) {
    return static_cast<const Row*>(row)->key == static_cast<const Row*>(probe)->key;
}
void rowInit(void* row, void*) {
    *static_cast<Row*>(row) = Row{0, 0};
}
void rowUpdate(void* row, const void* probe, void*) {
    *static_cast<Row*>(row) = *static_cast<const Row*>(probe);
}
void rowDelete(void* row, void*) {
    static_cast<Row*>(row)->key = 1;
}

void initTable(KZGenericHashTable* table) {
    KZGenericHashTableInit(table, sizeof(Row), rowStatus, rowHash, rowEqual, rowInit, rowUpdate, rowDelete,
                           nullptr);
}

std::vector<uint64_t> randomKeys(int64_t count) {
    std::mt19937_64 random(5);
    std::vector<uint64_t> keys(static_cast<size_t>(count));
    for (uint64_t& key : keys)
        key = (random() | 2u);
    return keys;
}

void BM_HashTableInsert(benchmark::State& state) {
    const std::vector<uint64_t> keys = randomKeys(state.range(0));
    for (auto _ : state) {
        KZGenericHashTable table;
        initTable(&table);
        for (uint64_t key : keys) {
            const Row probe{key, key};
            KZGenericHashTableInsert(&table, &probe, KZInsertAlways);
        }
        benchmark::DoNotOptimize(table.activeCount);
        KZGenericHashTableFinalize(&table);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableInsert)->Arg(100)->Arg(10000)->Arg(1000000);

void BM_HashTableFind(benchmark::State& state) {
    const std::vector<uint64_t> keys = randomKeys(state.range(0));
    KZGenericHashTable table;
    initTable(&table);
    for (uint64_t key : keys) {
        const Row probe{key, key};
        KZGenericHashTableInsert(&table, &probe, KZInsertAlways);
    }
    for (auto _ : state) {
        for (uint64_t key : keys) {
            const Row probe{key, 0};
            benchmark::DoNotOptimize(KZGenericHashTableFind(&table, &probe));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    KZGenericHashTableFinalize(&table);
}
BENCHMARK(BM_HashTableFind)->Arg(100)->Arg(10000)->Arg(1000000);

int compareInts(const void* a, const void* b, void*) {
    const int32_t x = *static_cast<const int32_t*>(a);
    const int32_t y = *static_cast<const int32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

struct Record {
    int32_t key;
    char payload[20];
};

int compareRecords(const void* a, const void* b, void* context) {
    return compareInts(&static_cast<const Record*>(a)->key, &static_cast<const Record*>(b)->key, context);
}

template <typename Element>
void sortBenchmark(benchmark::State& state, KZSortCompareFunction compare) {
    std::mt19937 random(9);
    std::vector<Element> original(static_cast<size_t>(state.range(0)));
    for (Element& element : original) {
        std::memset(&element, 0, sizeof element);
        const int32_t key = static_cast<int32_t>(random());
        std::memcpy(&element, &key, sizeof key);
    }
    std::vector<Element> values;
    for (auto _ : state) {
        state.PauseTiming();
        values = original;
        state.ResumeTiming();
        KZSort(values.data(), values.size(), sizeof(Element), compare, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_KZSortInts(benchmark::State& state) {
    sortBenchmark<int32_t>(state, compareInts);
}
BENCHMARK(BM_KZSortInts)->Arg(1000)->Arg(100000);

void BM_KZSortRecords(benchmark::State& state) {
    sortBenchmark<Record>(state, compareRecords);
}
BENCHMARK(BM_KZSortRecords)->Arg(1000)->Arg(100000);

// A class with its own Comparison interface and an interface for a child selector of Copying.
// Looking up Copying then hits the cached child interface after one step up its selector's
// parent link.
struct InterfaceFixture {
    KZClass* cls;
    KZSelector* childOfCopying;
    void* instance;

    InterfaceFixture() {
        KZRuntimeInit(1);
        cls = KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, nullptr);
        KZInterface* comparison = KZNewInterface(KZSelector_Comparison());
        KZInstallInterface(cls, comparison);
        KZRelease(comparison);
        childOfCopying = KZAllocSelector(nullptr, 24 + 8 * 3, KZSelector_Copying());
        KZSelectorSetCacheLine(childOfCopying, KZSelector_Copying()->cacheLine);
        KZInterface* copying = KZNewInterface(childOfCopying);
        KZInstallInterface(cls, copying);
        KZRelease(copying);
        instance = KZInit(KZAlloc(cls, 0));
    }
    ~InterfaceFixture() {
        KZRelease(instance);
        KZRelease(childOfCopying);
        KZRelease(cls);
    }
};

void BM_GetInterfaceHit(benchmark::State& state) {
    const InterfaceFixture fixture;
    KZSelector* selector = KZSelector_Comparison();
    for (auto _ : state)
        benchmark::DoNotOptimize(KZGetInterface(fixture.instance, selector));
}
BENCHMARK(BM_GetInterfaceHit);

void BM_GetInterfaceHitThroughChildSelector(benchmark::State& state) {
    const InterfaceFixture fixture;
    KZSelector* selector = KZSelector_Copying();
    for (auto _ : state)
        benchmark::DoNotOptimize(KZGetInterface(fixture.instance, selector));
}
BENCHMARK(BM_GetInterfaceHitThroughChildSelector);

// A plain class of 32-byte instances, made once on a started runtime.
KZClass* smallObjectClass() {
    KZRuntimeInit(1);
    static KZClass* cls = KZNewClass(nullptr, KZObjectClass(), 32, 0, nullptr, nullptr);
    return cls;
}

// The pools are fixed at start-up, so the other path is measured with extra bytes that take the
// object past the largest pooled size: that is the allocator path every object takes with the
// pools off.
void BM_AllocInitRelease(benchmark::State& state) {
    KZClass* cls = smallObjectClass();
    const size_t extraBytes = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        KZRelease(KZInit(KZAlloc(cls, extraBytes)));
    state.SetLabel(extraBytes == 0 ? "pooled" : "allocator");
}
BENCHMARK(BM_AllocInitRelease)->Arg(0)->Arg(256);

void BM_RetainReleasePair(benchmark::State& state) {
    void* object = KZInit(KZAlloc(smallObjectClass(), 0));
    for (auto _ : state) {
        KZRetain(object);
        KZRelease(object);
    }
    KZRelease(object);
}
BENCHMARK(BM_RetainReleasePair);

void BM_AutoreleaseAndDrain1000(benchmark::State& state) {
    KZClass* cls = smallObjectClass();
    for (auto _ : state) {
        KZPushAutoreleasePool();
        for (int i = 0; i < 1000; i++)
            KZAutorelease(KZInit(KZAlloc(cls, 0)));
        KZPopAutoreleasePool();
    }
}
BENCHMARK(BM_AutoreleaseAndDrain1000);

} // namespace
