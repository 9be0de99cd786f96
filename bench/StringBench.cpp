// Costs of the string paths that dictionaries, parsers and the compiler lean on: the CRC-64 key
// hash, interning (found and new texts) and splitting text into pieces.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The text is range(0) copies of 'k', so the three Args time hashes over 8, 32 and 256 bytes of
// the same string object.
void BM_StringHash(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    const std::string text(size_t(state.range(0)), 'k');
    PuxString* string = PuxNewKept<PuxString>(text.c_str());
    for (auto _ : state) {
        // Zeroing hashValue before each call makes every iteration run the whole computation over
        // the text rather than return the value stored by the previous call.
        string->hashValue.store(0, std::memory_order_relaxed);
        benchmark::DoNotOptimize(string->hash());
    }
    // Bytes processed are iterations times the text length; for example, 1000 iterations at
    // Arg(32) report 32000 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
    PuxRelease(string);
}
BENCHMARK(BM_StringHash)->Arg(8)->Arg(32)->Arg(256);

void BM_StringInternExisting(benchmark::State& state) {
    // Interning "position" once before the loop means each timed call finds an existing entry
    // instead of adding one.
    PuxStringIntern("position");
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxStringIntern("position"));
    }
}
BENCHMARK(BM_StringInternExisting);

void BM_StringInternExistingFromThreads(benchmark::State& state) {
    PuxStringIntern("position");
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxStringIntern("position"));
    }
}
// Threads(4) runs the same body on four threads at once, so lookups of one existing entry are
// timed while other threads do the same.
BENCHMARK(BM_StringInternExistingFromThreads)->Threads(4);

void BM_StringInternNew(benchmark::State& state) {
    char text[32];
    int64_t serial = 0;
    for (auto _ : state) {
        // The serial makes every text unseen so far ("key-0", "key-1", …), so each timed call
        // takes the path that adds a new entry.
        std::snprintf(text, sizeof text, "key-%lld", static_cast<long long>(serial++));
        benchmark::DoNotOptimize(PuxStringIntern(text));
        // Every 10000 new texts the interned set is purged with the timer paused, which keeps the
        // table from growing without bound over the run.
        if (serial % 10000 == 0) {
            state.PauseTiming();
            PuxStringPurgeInterned();
            state.ResumeTiming();
        }
    }
    // The final purge leaves none of these keys behind for the benchmarks that run after this one.
    PuxStringPurgeInterned();
}
BENCHMARK(BM_StringInternNew);

void BM_StringSplitByChar(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    std::string text;
    for (int i = 0; i < state.range(0); i++) {
        // Arg(10) builds "piece0,piece1,…,piece9,", ten pieces each followed by a comma.
        text += "piece" + std::to_string(i) + ",";
    }
    PuxString* string = PuxNewKept<PuxString>(text.c_str());
    for (auto _ : state) {
        // A scope for each iteration releases the array and the pieces that each split leaves in
        // the pool.
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(string->splitByChar(','));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PuxRelease(string);
}
BENCHMARK(BM_StringSplitByChar)->Arg(10)->Arg(1000);

void BM_StringSplitLines(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    std::string text;
    for (int i = 0; i < 1000; i++) {
        // Every line ends in "\r\n", so splitLines is timed on carriage-return-and-newline
        // endings.
        text += "    value = " + std::to_string(i) + ";\r\n";
    }
    PuxString* string = PuxNewKept<PuxString>(text.c_str());
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(string->splitLines());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
    PuxRelease(string);
}
BENCHMARK(BM_StringSplitLines);

} // namespace
