// Costs of numbers: whole runs through the cast table (a widening real cast, the saturating
// real-to-integer cast and the same-size integer copy), comparison of two vectors, and the life
// of a boxed scalar from New to release.
#include "runtime/KZNumber.h"
#include "runtime/KZRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Every run converts or compares 4096 elements.
constexpr uint32_t runLength = 4096;

template <typename From, typename To>
void convertRun(benchmark::State& state, uint32_t fromType, uint32_t toType) {
    std::vector<From> source(runLength);
    for (uint32_t i = 0; i < runLength; ++i)
        source[i] = static_cast<From>(i * 3 % 1000) - From(500);
    std::vector<To> target(runLength);
    for (auto _ : state) {
        // KZEncode pairs each element type with the run length, so one call handles the whole run.
        benchmark::DoNotOptimize(KZNumberConvert(source.data(), KZEncode(fromType, runLength), target.data(),
                                                 KZEncode(toType, runLength)));
        // Keeps the writes to target from being dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * runLength);
}

void BM_ConvertFloatToDouble(benchmark::State& state) {
    convertRun<float, double>(state, KZEncodingTypeFloat, KZEncodingTypeDouble);
}
BENCHMARK(BM_ConvertFloatToDouble);

void BM_ConvertFloatToInt32Saturating(benchmark::State& state) {
    convertRun<float, int32_t>(state, KZEncodingTypeFloat, KZEncodingTypeInt32);
}
BENCHMARK(BM_ConvertFloatToInt32Saturating);

void BM_ConvertInt32ToUInt32Copy(benchmark::State& state) {
    convertRun<int32_t, uint32_t>(state, KZEncodingTypeInt32, KZEncodingTypeUInt32);
}
BENCHMARK(BM_ConvertInt32ToUInt32Copy);

void BM_CompareInt32WithFloatVectors(benchmark::State& state) {
    KZRuntimeInit(1);
    // The vectors have equal length but different element types, so the comparison has to work
    // across int32 and float.
    std::vector<int32_t> ints(runLength, 7);
    std::vector<float> floats(runLength, 7.5f);
    // Each number is built over its vector's data, with the run length encoded alongside the type.
    KZNumber* first =
        KZNumberInit(KZAlloc(KZNumberClass(), 0), ints.data(), KZEncode(KZEncodingTypeInt32, runLength));
    KZNumber* second =
        KZNumberInit(KZAlloc(KZNumberClass(), 0), floats.data(), KZEncode(KZEncodingTypeFloat, runLength));
    for (auto _ : state)
        benchmark::DoNotOptimize(KZNumberCompare(first, second));
    // Items count the elements compared, 4096 per call.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * runLength);
    KZRelease(first);
    KZRelease(second);
}
BENCHMARK(BM_CompareInt32WithFloatVectors);

void BM_NewAndReleaseScalar(benchmark::State& state) {
    KZRuntimeInit(1);
    int32_t value = 0;
    // Each iteration boxes a new value and releases it at once, timing a scalar's whole life;
    // value++ changes the value every time.
    for (auto _ : state)
        KZRelease(KZNewNumberWithInt32(value++));
}
BENCHMARK(BM_NewAndReleaseScalar);

} // namespace
