// Costs of the dictionary paths that preferences, saves and the script bridge hit constantly:
// lookups by kept string keys and by C-string keys (hit and miss), typed getters, inserts with
// growth, replacement through the typed setters, iteration, sorted key lists and the TSV readers.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTextTable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string keyText(int64_t i) {
    // Multiplying by 7919 spreads the digits; i = 1 gives "preference/key7919", which the replace
    // benchmark overwrites.
    return "preference/key" + std::to_string(i * 7919);
}

// A kept dictionary of n integer entries and its kept keys.
struct Filled {
    // The dictionary and every key are kept, so they outlive the scope that drains the temporaries
    // made while filling; the destructor releases them.
    explicit Filled(int64_t n) : dictionary(PuxNewKept<PuxDictionary>()) {
        PuxAutoreleaseScope scope;
        for (int64_t i = 0; i < n; i++) {
            keys.push_back(PuxNewKept<PuxString>(keyText(i).c_str()));
            // Value i is stored under the key's text, so summing all values later yields 0 + 1 +
            // ... + (n - 1).
            dictionary->setIntForKey(keys.back()->cString(), int32_t(i));
        }
    }
    ~Filled() {
        for (PuxString* key : keys) {
            PuxRelease(key);
        }
        PuxRelease(dictionary);
    }
    PuxDictionary* dictionary;
    std::vector<PuxString*> keys;
};

void BM_DictionaryLookupStringKey(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    Filled filled(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        // Cycling through the keys makes every entry a hit in turn; the modulo wraps back to the
        // first key after the last.
        benchmark::DoNotOptimize(filled.dictionary->objectForKey(filled.keys[i]));
        i = (i + 1) % filled.keys.size();
    }
}
BENCHMARK(BM_DictionaryLookupStringKey)->Arg(8)->Arg(64)->Arg(4096);

void BM_DictionaryLookupCStringKey(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    Filled filled(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        // These are the same keys as the previous benchmark, passed as raw text, so the difference
        // between the two is the cost of looking up by C string rather than by string object.
        benchmark::DoNotOptimize(filled.dictionary->objectForCStringKey(filled.keys[i]->text));
        i = (i + 1) % filled.keys.size();
    }
}
BENCHMARK(BM_DictionaryLookupCStringKey)->Arg(8)->Arg(64)->Arg(4096);

void BM_DictionaryLookupMiss(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    Filled filled(state.range(0));
    for (auto _ : state) {
        // keyText only produces keys ending in digits, so this key is in no table that Filled
        // builds and every probe misses.
        benchmark::DoNotOptimize(filled.dictionary->objectForCStringKey("preference/absent"));
    }
}
BENCHMARK(BM_DictionaryLookupMiss)->Arg(64)->Arg(4096);

void BM_DictionaryTypedGetters(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    // Kept so that it lives beyond the setup scope below.
    PuxDictionary* d = PuxNewKept<PuxDictionary>();
    {
        PuxAutoreleaseScope scope;
        d->setIntForKey("volume", 80);
        d->setFloatForKey("scale", 1.5f);
        // These two values are stored as strings, so the bool and color getters read text values.
        d->set(PuxNew<PuxString>("fullscreen"), PuxNew<PuxString>("yes"));
        d->set(PuxNew<PuxString>("tint"), PuxNew<PuxString>("#FF8000"));
        d->setPointForKey("origin", PuxPoint{3, 4});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->intForKey("volume", 0));
        benchmark::DoNotOptimize(d->floatForKey("scale", 0));
        benchmark::DoNotOptimize(d->boolForKey("fullscreen", false));
        benchmark::DoNotOptimize(d->colorForKey("tint", PuxColor{}));
        benchmark::DoNotOptimize(d->pointForKey("origin", PuxPoint{}));
    }
    PuxRelease(d);
}
BENCHMARK(BM_DictionaryTypedGetters);

void BM_DictionaryReplaceWithSetter(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    Filled filled(64);
    int32_t value = 0;
    for (auto _ : state) {
        // Filled(64) holds this key (from i = 1), so every call replaces an existing entry instead
        // of inserting a new one.
        filled.dictionary->setIntForKey("preference/key7919", value++);
    }
}
BENCHMARK(BM_DictionaryReplaceWithSetter);

void BM_DictionaryInsertWithGrowth(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    // Keys are made outside the timed loop, so only insertion is measured.
    std::vector<PuxString*> keys;
    for (int64_t i = 0; i < state.range(0); i++) {
        keys.push_back(PuxNewKept<PuxString>(keyText(i).c_str()));
    }
    for (auto _ : state) {
        // A fresh, empty dictionary each iteration, so growth from zero to n entries falls inside
        // the timing.
        PuxDictionary* d = PuxNewKept<PuxDictionary>();
        for (PuxString* key : keys) {
            d->set(key, key);
        }
        PuxRelease(d);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (PuxString* key : keys) {
        PuxRelease(key);
    }
}
BENCHMARK(BM_DictionaryInsertWithGrowth)->Arg(16)->Arg(1024);

void BM_DictionaryIterate(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    Filled filled(state.range(0));
    for (auto _ : state) {
        int32_t sum = 0;
        // Summing the values keeps the walk from being optimised away.
        for (const auto& entry : *filled.dictionary) {
            sum += entry.value()->intValue();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionaryIterate)->Arg(64)->Arg(4096);

void BM_DictionarySortedKeys(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    Filled filled(state.range(0));
    for (auto _ : state) {
        // Drains the key list that each call returns.
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(filled.dictionary->allKeys(true));
    }
}
BENCHMARK(BM_DictionarySortedKeys)->Arg(64)->Arg(4096);

void BM_TSVTable(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    std::string text = "id\tname\tvalue\tpercent\n";
    for (int64_t i = 0; i < state.range(0); i++) {
        // Each row has a quoted name and a percent cell; i = 3 gives "row3\t\"Name 3\"\t3\t50%\n".
        text += "row" + std::to_string(i) + "\t\"Name " + std::to_string(i) + "\"\t" + std::to_string(i) +
                "\t50%\n";
    }
    PuxString* source = PuxNewKept<PuxString>(text.c_str());
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        // Splitting into lines happens inside the timed loop, so its cost counts along with the
        // parse.
        benchmark::DoNotOptimize(PuxParseTSVTable(source->splitLines(), nullptr, true));
    }
    // Throughput is measured against the length of the whole source text, header row included.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
    PuxRelease(source);
}
BENCHMARK(BM_TSVTable)->Arg(1000);

} // namespace
