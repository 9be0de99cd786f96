// Throughput of the data codecs on a megabyte of mixed text-like and random bytes: the LZ
// compressor and decoder, base85, gzip/gunzip and the cipher envelope.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxCompression.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The sample is 1 MiB, and every codec benchmark reports its throughput against this length.
constexpr uint32_t SampleSize = 1 << 20;
constexpr PuxCipherKey BenchKey = {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6}};

std::vector<uint8_t> sample() {
    std::vector<uint8_t> bytes(SampleSize);
    // A fixed seed, so the sample is identical on every run and every codec sees the same input.
    uint32_t state = 1;
    for (uint32_t i = 0; i < SampleSize; i++) {
        // A linear congruential step; uint32_t arithmetic wraps, so the update is taken modulo
        // 2^32.
        state = state * 1664525u + 1013904223u;
        // Bytes alternate in 8192-byte blocks. Even blocks pick one of the phrase's 21 characters
        // (state >> 27 gives 0..31, then % 21), and odd blocks take the state's top byte, so half
        // the megabyte is text-like and half is random.
        bytes[i] = (i / 8192) % 2 == 0 ? static_cast<uint8_t>("the map entity walks "[(state >> 27) % 21])
                                       : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

PuxData* sampleData() {
    // Built once on the first call; each call then copies it into a new data object.
    static const std::vector<uint8_t> bytes = sample();
    PuxData* data = PuxDataWithLength(SampleSize);
    std::memcpy(data->bytes, bytes.data(), SampleSize);
    return data;
}

// Each benchmark runs inside its own pool and drains it every iteration.
template <class Body>
void runCodec(benchmark::State& state, Body body) {
    PuxAutoreleasePoolSetUpThread();
    PuxAutoreleaseScope outer;
    // Retained so that the same input serves every iteration, and released after the loop.
    PuxData* input = PuxRetain(sampleData());
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(body(input));
    }
    // Counted as input bytes, so a round trip reports bytes of input per second, not the bytes
    // that pass through both directions.
    state.SetBytesProcessed(state.iterations() * SampleSize);
    PuxRelease(input);
}

void BM_Compress(benchmark::State& state) {
    runCodec(state, [](PuxData* input) { return input->compressed(); });
}
BENCHMARK(BM_Compress);

void BM_Decompress(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    PuxAutoreleaseScope outer;
    // Compression runs once before timing, so the loop measures only decoding, still reported
    // against the uncompressed size.
    PuxData* packed = PuxRetain(sampleData()->compressed());
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(packed->decompressed());
    }
    state.SetBytesProcessed(state.iterations() * SampleSize);
    PuxRelease(packed);
}
BENCHMARK(BM_Decompress);

void BM_Base85RoundTrip(benchmark::State& state) {
    runCodec(state, [](PuxData* input) {
        PuxData* decoded = PuxNew<PuxData>();
        decoded->decodeBase85String(input->encodeBase85(false, false), false);
        return decoded;
    });
}
BENCHMARK(BM_Base85RoundTrip);

void BM_GzipRoundTrip(benchmark::State& state) {
    runCodec(state, [](PuxData* input) { return input->gzip()->gunzip(); });
}
BENCHMARK(BM_GzipRoundTrip);

void BM_CipherRoundTrip(benchmark::State& state) {
    runCodec(state, [](PuxData* input) { return input->encrypt(&BenchKey)->decrypt(&BenchKey); });
}
BENCHMARK(BM_CipherRoundTrip);

} // namespace
