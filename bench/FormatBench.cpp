// Costs of the formatter: short log-style lines into a caller's buffer, floating-point
// conversions, "%@", and long texts through the growing writer. The C library's snprintf on the
// same formats is the yardstick.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void BM_FormatBufferLine(benchmark::State& state) {
    // Large enough for the whole line, so neither function truncates and both do the same work.
    char buffer[4096];
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxFormatBuffer(buffer, sizeof buffer, "Loaded %s (%d of %d) in %5.2fms",
                                                 "sprites.pak", 12, 40, 3.25));
    }
}
BENCHMARK(BM_FormatBufferLine);

// Same format and arguments as BM_FormatBufferLine, with the C library as the baseline.
void BM_SnprintfLine(benchmark::State& state) {
    char buffer[4096];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "Loaded %s (%d of %d) in %5.2fms",
                                               "sprites.pak", 12, 40, 3.25));
    }
}
BENCHMARK(BM_SnprintfLine);

void BM_FormatFloats(benchmark::State& state) {
    char buffer[256];
    double value = 1234.56789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxFormatBuffer(buffer, sizeof buffer, "%f %e %g", value, value, value));
        // Changing the value each iteration makes every call convert a different number.
        value += 0.001;
    }
}
BENCHMARK(BM_FormatFloats);

void BM_SnprintfFloats(benchmark::State& state) {
    char buffer[256];
    double value = 1234.56789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%f %e %g", value, value, value));
        value += 0.001;
    }
}
BENCHMARK(BM_SnprintfFloats);

void BM_FormatObject(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    // Kept across all iterations so that only the "%@" formatting is timed; it is released after
    // the loop.
    PuxString* name = PuxNewKept<PuxString>("playerHealth");
    char buffer[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxFormatBuffer(buffer, sizeof buffer, "key %@ = %d", name, 100));
    }
    PuxRelease(name);
}
BENCHMARK(BM_FormatObject);

void BM_FormatAllocLongText(benchmark::State& state) {
    // Arguments 100, 1500 and 65536 give a string of that many 'x' characters, copied whole
    // through "%s".
    std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        // The result is heap memory that the loop frees with std::free each iteration, so
        // allocating and freeing are timed along with formatting.
        char* result = PuxFormatAlloc("%s", text.c_str());
        benchmark::DoNotOptimize(result);
        std::free(result);
    }
    // Bytes are counted from the argument length, which is also the length of the formatted text.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatAllocLongText)->Arg(100)->Arg(1500)->Arg(64 * 1024);

void BM_FormatCountingRun(benchmark::State& state) {
    for (auto _ : state) {
        // A null buffer with zero capacity is the counting run of the name: the call is timed with
        // nowhere to write.
        benchmark::DoNotOptimize(
            PuxFormatBuffer(nullptr, 0, "%s:%d: %s", "boot.sprig", 120, "unexpected token"));
    }
}
BENCHMARK(BM_FormatCountingRun);

} // namespace
