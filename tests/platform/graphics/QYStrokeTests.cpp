// Stroke strips over flattened subpaths: cap and join geometry, the strip's index layout, the
// miter-limit clamp, closed subpaths, colour bytes and the 16-bit vertex budget.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYStroke.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Each output buffer is a fresh mutable data object, so the stroke appends to it and the fixture
// can read back exactly what one call wrote.
KZData* StrokeNewData() {
    return static_cast<KZData*>(KZInit(KZAlloc(KZMutableDataClass(), 0)));
}

// Reinterprets the bytes as an array of T, dropping any trailing partial element. memcpy avoids
// unaligned reads, and the empty check keeps the byte pointer from being asked for on zero-length
// data.
template <typename T>
std::vector<T> StrokeRead(KZData* data) {
    std::vector<T> values(static_cast<size_t>(KZDataGetLength(data)) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), KZDataGetBytePtr(data, 0), values.size() * sizeof(T));
    return values;
}

// The four buffers hold, per vertex, 12 bytes of position (x, y, depth), 8 bytes of texture
// coordinates and 4 colour bytes; indices are 16-bit. The size checks in the tests below rest on
// these strides.
struct StrokeFixture : ::testing::Test {
    void SetUp() override {
        // Reports are cleared first so each test sees only the ones its own strokes produce.
        QYReportRecorderClear();
        // std::ref lets the loop assign through to the members; a plain list of the pointers would
        // only fill copies.
        for (KZData*& data : {std::ref(positions), std::ref(texture), std::ref(colors), std::ref(indices)})
            data = StrokeNewData();
    }
    void TearDown() override {
        for (KZData* data : {positions, texture, colors, indices})
            KZRelease(data);
    }
    // A flattened record of the points.
    std::vector<uint8_t> Record(std::initializer_list<Vector2> points, bool closed = false) {
        // The record is an 8-byte header followed by 8 bytes, two floats, per point, so two points
        // take 24 bytes.
        std::vector<uint8_t> bytes(8 + 8 * points.size());
        QYFlattenedSubpath header{static_cast<uint32_t>(points.size()), 8, static_cast<uint8_t>(closed), -1};
        std::memcpy(bytes.data(), &header, 8);
        // Copies the points straight from the initializer list, which stores its Vector2 values
        // contiguously, right after the header.
        std::memcpy(bytes.data() + 8, points.begin(), 8 * points.size());
        return bytes;
    }
    // The wrapper takes limit before depth but passes them to QYStrokeSubpath in the order depth,
    // limit. It always uses colour 0x11223344, the value the first test reads back byte by byte.
    void Stroke(const std::vector<uint8_t>& record, int32_t style, float h, float limit = 100,
                float depth = 0) {
        QYStrokeSubpath(reinterpret_cast<const QYFlattenedSubpath*>(record.data()), style, h, depth, limit,
                        0x11223344, positions, texture, colors, indices);
    }
    // Drops the third float (depth) of each position. The loop condition ignores a trailing
    // partial vertex.
    std::vector<Vector2> Vertices() const {
        std::vector<float> p = StrokeRead<float>(positions);
        std::vector<Vector2> result;
        for (size_t i = 0; i + 2 < p.size(); i += 3)
            result.push_back({p[i], p[i + 1]});
        return result;
    }
    std::vector<uint16_t> Indices() const { return StrokeRead<uint16_t>(indices); }
    // Strips use consecutive indices, so Run(3, 4) gives 3, 4, 5, 6, the indices expected when
    // three vertices came before.
    static std::vector<uint16_t> Run(uint16_t first, size_t count) {
        std::vector<uint16_t> run(count);
        std::iota(run.begin(), run.end(), first);
        return run;
    }
    // The size is asserted first, so the per-vertex loop never indexes past the actual vertices.
    void ExpectVertices(const std::vector<Vector2>& expected) const {
        std::vector<Vector2> actual = Vertices();
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4f) << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4f) << i;
        }
    }

    KZData* positions = nullptr;
    KZData* texture = nullptr;
    KZData* colors = nullptr;
    KZData* indices = nullptr;
};

TEST_F(StrokeFixture, ButtLineAfterExistingVertices) {
    // Pre-sizing positions to three vertices (36 bytes) makes the new vertices start at index 3.
    // Texture and colour buffers stay empty, so they hold only the four new vertices.
    KZDataSetLength(positions, 3 * 12);
    // Style 0 with half-width 1 puts one vertex 1 above and one 1 below each end, all at depth
    // 0.25.
    Stroke(Record({{0, 0}, {10, 0}}), 0, 1, 100, 0.25f);
    std::vector<float> p = StrokeRead<float>(positions);
    // 7 vertices: the 3 that were already there plus one pair at each end.
    ASSERT_EQ(p.size(), 7u * 3);
    const float expected[] = {0, 1, 0.25f, 0, -1, 0.25f, 10, 1, 0.25f, 10, -1, 0.25f};
    // p[9 + i] skips the three earlier vertices, nine floats.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(p[9 + i], expected[i], 1e-5f) << i;
    EXPECT_EQ(Indices(), Run(3, 4));
    std::vector<float> uv = StrokeRead<float>(texture);
    ASSERT_EQ(uv.size(), 8u);
    EXPECT_FLOAT_EQ(uv[4], 5.5f);
    EXPECT_FLOAT_EQ(uv[5], 1.0f);
    std::vector<uint8_t> c = StrokeRead<uint8_t>(colors);
    // 16 bytes is four bytes for each of the four new vertices. The first vertex's bytes are the
    // colour word from its most significant byte down.
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ((std::vector<uint8_t>(c.begin(), c.begin() + 4)),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(StrokeFixture, SquareCapsExtendByTheHalfWidth) {
    Stroke(Record({{0, 0}, {10, 0}}), QYPathSquareCaps, 1);
    // Square caps add one more pair at h beyond each end: x = -1 before the start and x = 11 past
    // the end, for 8 vertices.
    ExpectVertices({{-1, 1}, {-1, -1}, {0, 1}, {0, -1}, {10, 1}, {10, -1}, {11, 1}, {11, -1}});
    EXPECT_EQ(Indices(), Run(0, 8));
}

TEST_F(StrokeFixture, RoundCapsOfOnePairSitTwiceOnTheTip) {
    Stroke(Record({{0, 0}, {10, 0}}), QYPathRoundCaps, 1.5f);
    // With h = 1.5 a round cap is only its tip at distance h. Both vertices of the cap pair sit on
    // that point, so the strip keeps its two-per-step layout.
    ExpectVertices(
        {{-1.5f, 0}, {-1.5f, 0}, {0, 1.5f}, {0, -1.5f}, {10, 1.5f}, {10, -1.5f}, {11.5f, 0}, {11.5f, 0}});
    EXPECT_EQ(Indices(), Run(0, 8));
}

TEST_F(StrokeFixture, WiderRoundCapsFollowTheArc) {
    Stroke(Record({{0, 0}, {10, 0}}), QYPathRoundCaps, 2);
    // m = 4, o = 2: the start cap has its tip and the pair at 45 degrees.
    std::vector<Vector2> v = Vertices();
    // Six pairs: two per cap and one at each end of the line.
    ASSERT_EQ(v.size(), 2u * (2 + 2 + 2));
    // The 45-degree pair lies on the circle of radius 2: x = -2 + 2(1 - cos 45°) ≈ -1.414, which
    // equals -2 cos 45°, and y = 2 sin 45° ≈ 1.414.
    EXPECT_NEAR(v[2].x, -2 + 2 * (1 - std::cos(0.7853982f)), 1e-4f);
    EXPECT_NEAR(v[2].y, 2 * std::sin(0.7853982f), 1e-4f);
    // Every vertex lies within h of the nearer endpoint; x < 5 picks the start, otherwise the
    // offset is taken from (10, 0).
    for (const Vector2& p : v)
        EXPECT_LE(std::hypot(p.x < 5 ? p.x : p.x - 10, p.y), 2.0001f);
    EXPECT_EQ(Indices().size(), 12u);
}

TEST_F(StrokeFixture, RightAngleCornerMiterAndBevel) {
    auto path = Record({{0, 0}, {10, 0}, {10, 10}});
    Stroke(path, 0, 1);
    std::vector<Vector2> mitered = Vertices();
    // Three pairs: start, mitered corner and end.
    ASSERT_EQ(mitered.size(), 6u);
    // At the corner (10, 0) with h = 1, the inner vertex is (9, 1) and the outer miter point is
    // (11, -1), √2 from the corner.
    EXPECT_NEAR(mitered[2].x, 9, 1e-4f);
    EXPECT_NEAR(mitered[2].y, 1, 1e-4f);
    EXPECT_NEAR(mitered[3].x, 11, 1e-4f);
    EXPECT_NEAR(mitered[3].y, -1, 1e-4f);
    EXPECT_EQ(Indices(), Run(0, 6));

    // Resetting the lengths to zero lets the same buffers take the second stroke, so its vertices
    // start at index 0.
    for (KZData* data : {positions, texture, colors, indices})
        KZDataSetLength(data, 0);
    Stroke(path, QYPathBevelJoins, 1);
    // With bevel joins every join, the straight ends included, becomes two pairs.
    std::vector<Vector2> beveled = Vertices();
    ASSERT_EQ(beveled.size(), 2u * (2 + 2 + 1));
    // At the corner the inner point (9, 1) repeats while the outer point moves from the first
    // segment's offset (10, -1) to the second's, (11, 0).
    const Vector2 corner[4] = {{9, 1}, {10, -1}, {9, 1}, {11, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(beveled[4 + i].x, corner[i].x, 1e-4f) << i;
        EXPECT_NEAR(beveled[4 + i].y, corner[i].y, 1e-4f) << i;
    }
    EXPECT_NEAR(beveled[7].x, 11, 1e-4f);
    EXPECT_NEAR(beveled[7].y, 0, 1e-4f);
    EXPECT_EQ(Indices(), Run(0, 10));
}

TEST_F(StrokeFixture, MiterLimitIsClamped) {
    // A 30-degree spike needs 1/sin(15°) ≈ 3.86: limit 3 bevels it, 0.01 and 250 act as 100, and
    // 0.0625 (the smallest kept) bevels even the straight ends.
    auto spike = Record({{0, 0}, {10, 0}, {10 - 10 * std::cos(0.5235988f), 10 * std::sin(0.5235988f)}});
    struct Case {
        float limit;
        size_t vertices;
    };
    // Six vertices is the mitered count and eight the beveled one; ten is what the smallest limit
    // gives.
    for (Case c : {Case{3, 8}, Case{0.01f, 6}, Case{250, 6}, Case{100, 6}, Case{0.0625f, 10}}) {
        // Each case starts from empty buffers, so the vertex count belongs to that limit alone.
        for (KZData* data : {positions, texture, colors, indices})
            KZDataSetLength(data, 0);
        Stroke(spike, 0, 1, c.limit);
        EXPECT_EQ(Vertices().size(), c.vertices) << c.limit;
    }
}

TEST_F(StrokeFixture, ClosedSquareIgnoresCapsAndWrapsItsNeighbours) {
    // The last point repeats the first, and the closed flag is set in the header.
    auto square = Record({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true);
    Stroke(square, QYPathSquareCaps | QYPathRoundCaps, 1);
    std::vector<Vector2> v = Vertices();
    // Four mitered corners, then the first corner again to close the band.
    ASSERT_EQ(v.size(), 10u);
    // The first pair is at corner (0, 0). Its inner (1, 1) and outer (-1, -1) come from mitering
    // against the previous edge from (0, 10), which shows the wrap to the last segment.
    EXPECT_NEAR(v[0].x, 1, 1e-4f);
    EXPECT_NEAR(v[0].y, 1, 1e-4f);
    EXPECT_NEAR(v[1].x, -1, 1e-4f);
    EXPECT_NEAR(v[1].y, -1, 1e-4f);
    EXPECT_NEAR(v[8].x, v[0].x, 1e-4f);
    EXPECT_NEAR(v[8].y, v[0].y, 1e-4f);
    EXPECT_EQ(Indices(), Run(0, 10));
}

TEST_F(StrokeFixture, RoundJoinsSampleTheOuterArc) {
    Stroke(Record({{0, 0}, {10, 0}, {10, 10}}), QYPathRoundJoins, 4);
    std::vector<Vector2> v = Vertices();
    // Straight ends: turn 0, no samples; the corner: k = floor(π/2 · 4 · 0.5) = 3 samples + end.
    ASSERT_EQ(v.size(), 2u * (1 + 4 + 1));
    // Pairs 1 to 4 form the corner. Their inner vertex stays at (6, 4) while the outer vertex
    // samples the arc.
    for (size_t pair = 1; pair < 5; ++pair) {
        EXPECT_NEAR(v[2 * pair].x, 6, 1e-4f);
        EXPECT_NEAR(v[2 * pair].y, 4, 1e-4f);
    }
    // The outer arc runs around (10, 0) with radius 4, from the first segment's offset (10, -4) to
    // the second's (14, 0).
    EXPECT_NEAR(v[3].x, 10, 1e-4f);
    EXPECT_NEAR(v[3].y, -4, 1e-4f);
    EXPECT_NEAR(v[9].x, 14, 1e-4f);
    EXPECT_NEAR(v[9].y, 0, 1e-4f);
    EXPECT_EQ(Indices(), Run(0, 12));
}

TEST_F(StrokeFixture, DegenerateInputsGiveNothingOrFinitePoints) {
    // One point gives no segment, so no vertices or indices are written.
    Stroke(Record({{3, 3}}), QYPathSquareCaps, 1);
    EXPECT_EQ(KZDataGetLength(positions), 0);
    EXPECT_EQ(KZDataGetLength(indices), 0);
    // A path that turns straight back keeps its points finite.
    Stroke(Record({{0, 0}, {10, 0}, {0, 0}}), QYPathBevelJoins, 1);
    for (const Vector2& p : Vertices()) {
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
    }
}

// Widths that are not finite numbers of at least 0 stroke nothing; a huge width with round caps
// and joins stops at the vertex budget instead of sampling without end.
TEST_F(StrokeFixture, UnusableOrHugeWidthsStayBounded) {
    // NaN, a negative width and infinity each leave positions empty. Positions are not reset
    // between iterations, so each iteration also checks that nothing piled up.
    for (float width : {std::nanf(""), -1.0f, INFINITY}) {
        Stroke(Record({{0, 0}, {10, 0}, {10, 10}}), QYPathRoundCaps | QYPathRoundJoins, width);
        EXPECT_EQ(KZDataGetLength(positions), 0) << width;
    }
    // At 1e9 the round caps and joins would need an enormous number of samples. The output stays
    // within 65535 vertices of 12 bytes, and at least one report is recorded.
    Stroke(Record({{0, 0}, {10, 0}, {10, 10}}), QYPathRoundCaps | QYPathRoundJoins, 1e9f);
    EXPECT_LE(KZDataGetLength(positions), 65535 * 12);
    EXPECT_FALSE(QYReportRecorderGetReports().empty());
}

TEST_F(StrokeFixture, StrokeStopsAtTheSixteenBitVertexLimit) {
    // 65530 vertices already fill the three vertex buffers, leaving room for only four of the
    // eight a square-capped line needs.
    KZDataSetLength(positions, 65530 * 12);
    KZDataSetLength(texture, 65530 * 8);
    KZDataSetLength(colors, 65530 * 4);
    Stroke(Record({{0, 0}, {10, 0}}), QYPathSquareCaps, 1);
    // The stroke stops at 65534 vertices, so the four written take indices 65530 to 65533.
    EXPECT_EQ(KZDataGetLength(positions), 65534 * 12);
    EXPECT_EQ(KZDataGetLength(texture), 65534 * 8);
    std::vector<uint16_t> written = Indices();
    EXPECT_EQ(written, Run(65530, 4));
    for (uint16_t index : written)
        EXPECT_LT(index, 65534);
    auto reports = QYReportRecorderGetReports();
    // The budget overrun gives exactly one warning, code 1102.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 1102u);
    EXPECT_EQ(reports[0].text, "Too many shape vertices for a 16-bit index");
}

} // namespace
