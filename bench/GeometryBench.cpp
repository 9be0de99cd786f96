// Costs of the geometry hot paths: ear-clipping triangulation, which grows with the cube of the
// corner count, point-in-polygon tests, and the matrix product behind every node transform.
#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxTriangulate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A clockwise star with alternating radii, so that half of its corners are reflex.
std::vector<PuxPoint> Star(int count) {
    std::vector<PuxPoint> corners;
    for (int i = 0; i < count; i++) {
        // Negative angles walk the circle clockwise; with count 8, corner 1 sits at -45 degrees.
        float angle = -6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        // Even corners lie on radius 100 and odd ones on 60; with count 8, corner 0 is at (100, 0)
        // and corner 1 at about (42.4, -42.4).
        float radius = i % 2 == 0 ? 100.0f : 60.0f;
        corners.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    return corners;
}

void BM_TriangulateStar(benchmark::State& state) {
    std::vector<PuxPoint> corners = Star(static_cast<int>(state.range(0)));
    std::vector<float> x, y;
    // The triangulator takes separate x and y arrays.
    for (PuxPoint corner : corners) {
        x.push_back(corner.x);
        y.push_back(corner.y);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxTriangulate(x, y, static_cast<int32_t>(corners.size())));
    }
    // With Complexity(), the library fits a growth curve over the doubling sizes 8, 16, ..., 256.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TriangulateStar)->RangeMultiplier(2)->Range(8, 256)->Complexity();

void BM_PointInPolygon(benchmark::State& state) {
    std::vector<PuxPoint> corners = Star(static_cast<int>(state.range(0)));
    // The origin lies inside and (150, 0) lies outside for every count, since no corner is farther
    // than 100 from the origin.
    PuxPoint probes[] = {{0, 0}, {70, 10}, {-90, -40}, {150, 0}};
    for (auto _ : state) {
        for (PuxPoint probe : probes)
            benchmark::DoNotOptimize(PuxPointInPolygon(probe, corners, true));
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PointInPolygon)->Arg(8)->Arg(64)->Arg(512);

void BM_PolygonRayCast(benchmark::State& state) {
    // A ray from (-200, 3), pointing almost along +x, is cast against a 64-corner star.
    std::vector<PuxPoint> corners = Star(64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PuxPolygonDistance({-200, 3}, {1, 0.01f}, corners));
    }
}
BENCHMARK(BM_PolygonRayCast);

void BM_MatrixStackTransform(benchmark::State& state) {
    // Reset first so the stack starts empty; each iteration's push is matched by a pop, so the
    // depth stays fixed.
    PuxMatrixStackReset();
    for (auto _ : state) {
        PuxMatrixStackPush();
        PuxMatrixTranslate(10, 20);
        PuxMatrixRotate(30);
        PuxMatrixScale(2);
        // Reading the first element of the top matrix keeps the three transforms from being
        // dropped.
        benchmark::DoNotOptimize(PuxMatrixStackTop()[0]);
        PuxMatrixStackPop();
    }
}
BENCHMARK(BM_MatrixStackTransform);

} // namespace
