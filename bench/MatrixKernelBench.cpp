// The SSE matrix kernels against their plain-float twins: the 4 × 4 product, and the Vector3
// array transform that moves vertex and path buffers (the twin looped over the same buffer).
#include "platform/QYMatrix.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

Matrix4 RandomMatrix(std::mt19937& engine) {
    // Every element is drawn uniformly from [-2, 2].
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4 m;
    for (float& e : m.m)
        e = value(engine);
    return m;
}

// Coordinates are drawn from [-100, 100], three per point.
std::vector<Vector3> RandomPoints(std::mt19937& engine, int64_t count) {
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<Vector3> points(static_cast<size_t>(count));
    for (Vector3& p : points)
        p = {value(engine), value(engine), value(engine)};
    return points;
}

template <void (*Product)(const Matrix4*, const Matrix4*, Matrix4*)>
void BM_Matrix4Multiply(benchmark::State& state) {
    // A fixed seed, so the SSE and scalar instantiations multiply the same two matrices.
    std::mt19937 engine(7);
    const Matrix4 a = RandomMatrix(engine), b = RandomMatrix(engine);
    Matrix4 out;
    for (auto _ : state) {
        // Passing the inputs' addresses to DoNotOptimize stops the compiler from folding a product
        // of constants; ClobberMemory forces the result to be written out.
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        Product(&a, &b, &out);
        benchmark::DoNotOptimize(&out);
        benchmark::ClobberMemory();
    }
}
// The template argument picks the kernel, and Name gives the pair matching names so that their
// results sit side by side.
BENCHMARK(BM_Matrix4Multiply<QYMatrix4Multiply>)->Name("BM_Matrix4Multiply/sse");
BENCHMARK(BM_Matrix4Multiply<QYMatrix4MultiplyScalar>)->Name("BM_Matrix4Multiply/scalar");

void BM_TransformVector3ArraySse(benchmark::State& state) {
    // Both transform benchmarks use seed 11, so the SSE kernel and its twin move the same matrix
    // and points.
    std::mt19937 engine(11);
    const Matrix4 m = RandomMatrix(engine);
    const std::vector<Vector3> src = RandomPoints(engine, state.range(0));
    // An output buffer of the same length, allocated outside the timed loop.
    std::vector<Vector3> dst(src.size());
    const uint32_t count = static_cast<uint32_t>(src.size());
    for (auto _ : state) {
        QYMatrix4TransformVector3Array(&m, src.data(), 1, count, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformVector3ArraySse)->Name("BM_TransformVector3Array/sse")->Arg(64)->Arg(4096);

void BM_TransformVector3ArrayScalar(benchmark::State& state) {
    std::mt19937 engine(11);
    const Matrix4 m = RandomMatrix(engine);
    const std::vector<Vector3> src = RandomPoints(engine, state.range(0));
    std::vector<Vector3> dst(src.size());
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); i++)
            QYMatrix4TransformVector3Scalar(&m, &src[i], 1, &dst[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Items are points transformed, so the two variants compare directly per point.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformVector3ArrayScalar)->Name("BM_TransformVector3Array/scalar")->Arg(64)->Arg(4096);

} // namespace
