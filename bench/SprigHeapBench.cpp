// Costs of the script heap's hot paths: table writes and reads (cached and uncached), chain
// lookups through parents, and interning texts that exist or are new.
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigValue.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A current string table and an empty registry for the length of one benchmark.
class ScriptHeap {
public:
    // Resetting the registry before switching the string table means each benchmark starts with no
    // live objects, and every internString call below lands in this heap's own table.
    ScriptHeap() {
        Sprig::resetLiveObjects();
        Sprig::setCurrentStringTable(&strings);
    }
    // Destroys from the end of the live list. The loop ends only because each destroy lowers
    // liveObjectCount.
    ~ScriptHeap() {
        while (Sprig::liveObjectCount() > 0) {
            Sprig::RefCounted::destroy(Sprig::liveObjectList()[Sprig::liveObjectCount() - 1]);
        }
    }

    // Produces count interned string values, "key0" up to "key{count-1}", which serve as table
    // keys in the benchmarks below.
    std::vector<Sprig::Value> keys(int32_t count) {
        std::vector<Sprig::Value> result;
        for (int32_t i = 0; i < count; i++) {
            result.push_back(
                Sprig::Value::makeString(Sprig::internString(("key" + std::to_string(i)).c_str())));
        }
        return result;
    }

    Sprig::StringTable strings;
};

// Each iteration grows a fresh table from empty, so the time includes growth. The table is
// destroyed at once, so the registry stays small across iterations.
void BM_TableSetNew(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<Sprig::Value> keys = heap.keys(static_cast<int32_t>(state.range(0)));
    Sprig::Value value = Sprig::Value::makeInt(1);
    for (auto _ : state) {
        Sprig::Table* table = new Sprig::Table();
        for (const Sprig::Value& key : keys)
            table->set(key, &value);
        benchmark::DoNotOptimize(table->count());
        Sprig::RefCounted::destroy(table);
    }
    // Items are single sets, iterations times the key count. Arg(4096) with 100 iterations gives
    // 409,600.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableSetNew)->Arg(4)->Arg(64)->Arg(4096);

// The table is filled before timing, so every timed set overwrites an existing key and never grows
// the table.
void BM_TableSetExisting(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<Sprig::Value> keys = heap.keys(static_cast<int32_t>(state.range(0)));
    Sprig::Table* table = new Sprig::Table();
    Sprig::Value value = Sprig::Value::makeInt(1);
    for (const Sprig::Value& key : keys)
        table->set(key, &value);
    for (auto _ : state) {
        for (const Sprig::Value& key : keys)
            table->set(key, &value);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableSetExisting)->Arg(4)->Arg(64)->Arg(4096);

// The same fill as above, then one read per key per pass. DoNotOptimize keeps each get's result
// from being discarded.
void BM_TableGet(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<Sprig::Value> keys = heap.keys(static_cast<int32_t>(state.range(0)));
    Sprig::Table* table = new Sprig::Table();
    Sprig::Value value = Sprig::Value::makeInt(1);
    for (const Sprig::Value& key : keys)
        table->set(key, &value);
    Sprig::Value out;
    for (auto _ : state) {
        for (const Sprig::Value& key : keys)
            benchmark::DoNotOptimize(table->get(key, &out));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableGet)->Arg(4)->Arg(64)->Arg(4096);

// Reads key 17 of the 64 over and over, so each call repeats the previous lookup exactly.
void BM_TableGetSameKey(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<Sprig::Value> keys = heap.keys(64);
    Sprig::Table* table = new Sprig::Table();
    Sprig::Value value = Sprig::Value::makeInt(1);
    for (const Sprig::Value& key : keys)
        table->set(key, &value);
    Sprig::Value out;
    for (auto _ : state)
        benchmark::DoNotOptimize(table->get(keys[17], &out));
}
BENCHMARK(BM_TableGetSameKey);

// Only root holds the 64 keys. Middle and leaf are empty and chained to it, so every lookup misses
// in leaf and middle before it finds the key in root.
void BM_TableLookupThroughParents(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<Sprig::Value> keys = heap.keys(64);
    Sprig::Table* root = new Sprig::Table();
    Sprig::Value value = Sprig::Value::makeInt(1);
    for (const Sprig::Value& key : keys)
        root->set(key, &value);
    Sprig::Table* middle = new Sprig::Table(root);
    Sprig::Table* leaf = new Sprig::Table(middle);
    Sprig::Value out;
    for (auto _ : state) {
        for (const Sprig::Value& key : keys)
            benchmark::DoNotOptimize(Sprig::tableLookup(leaf, key, &out));
    }
    // 64 matches the keys(64) above.
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_TableLookupThroughParents);

// All 1000 texts are interned before timing, so each timed call finds an existing entry.
void BM_InternExisting(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; i++)
        texts.push_back("identifier_" + std::to_string(i));
    for (const std::string& text : texts)
        Sprig::internString(text.c_str(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(Sprig::internString(text.c_str(), static_cast<int32_t>(text.size())));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_InternExisting);

// Each pass interns 10,000 texts and then purges them. The purge falls inside the timed region, so
// its cost is part of each pass.
void BM_InternNewAndPurge(benchmark::State& state) {
    ScriptHeap heap;
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; i++)
        texts.push_back("fresh text " + std::to_string(i));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(Sprig::internString(text.c_str(), static_cast<int32_t>(text.size())));
        }
        heap.strings.purge();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_InternNewAndPurge);

// Compares an int with a float, so the check must cross types. DoNotOptimize on a keeps the
// compiler from folding the comparison of two constants.
void BM_ValuesEqual(benchmark::State& state) {
    Sprig::Value a = Sprig::Value::makeInt(3);
    Sprig::Value b = Sprig::Value::makeFloat(3.00001f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(Sprig::valuesEqual(a, b));
    }
}
BENCHMARK(BM_ValuesEqual);

} // namespace
