// Fill triangulation over flattened paths: vertex layout and colour bytes, ear clipping order,
// hole bridging (with the cone and zero-length-edge rules), unbridgeable holes and the 16-bit
// vertex budget.
#include "platform/QYColor.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYShapeTessellate.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Creates an empty mutable data buffer; the flattener, the tessellator and the fixture grow and
// read these buffers in place.
KZData* NewData() {
    return static_cast<KZData*>(KZInit(KZAlloc(KZMutableDataClass(), 0)));
}

// Copies the buffer into a vector of T, one element per whole sizeof(T) bytes, so a 10-byte buffer
// read as float gives two values; copying keeps the read independent of the buffer's alignment,
// and an empty buffer skips the copy.
template <typename T>
std::vector<T> Read(KZData* data) {
    std::vector<T> values(static_cast<size_t>(KZDataGetLength(data)) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), KZDataGetBytePtr(data, 0), values.size() * sizeof(T));
    return values;
}

struct FillFixture : ::testing::Test {
    // Clears recorded reports first so Reports counts only this test's; each of the five buffers
    // starts empty.
    void SetUp() override {
        QYReportRecorderClear();
        path = QYPathInit(KZAlloc(QYPathClass(), 0));
        for (KZData*& data :
             {std::ref(outline), std::ref(positions), std::ref(texture), std::ref(colors), std::ref(indices)})
            data = NewData();
    }
    void TearDown() override {
        KZRelease(path);
        for (KZData* data : {outline, positions, texture, colors, indices})
            KZRelease(data);
    }
    // Adds one subpath: moveTo on the first point with the given orientation, lineTo for each
    // further point. It closes nothing itself, so callers repeat the first point when they want a
    // closing vertex; points must hold at least one point.
    void Polygon(std::initializer_list<Vector2> points, int32_t orientation = 0) {
        auto it = points.begin();
        QYPathMoveTo(path, it, orientation);
        for (++it; it != points.end(); ++it)
            QYPathLineTo(path, it);
        QYPathEndSubpath(path);
    }
    // Flattens the path into outline, then tessellates outline with the fixture's fill colour,
    // appending to the four output buffers.
    void Fill() {
        QYPathFlatten(path, 1, outline);
        QYShapeTessellate(outline, &fill, positions, texture, colors, indices);
    }
    size_t Reports(uint32_t code) const {
        size_t count = 0;
        for (const auto& report : QYReportRecorderGetReports())
            if (report.code == code) ++count;
        return count;
    }
    // Sum of the triangles' areas, to compare against the filled area.
    float TriangleArea() const {
        std::vector<float> p = Read<float>(positions);
        std::vector<uint16_t> i = Read<uint16_t>(indices);
        float area = 0;
        // Positions hold three floats per vertex and indices one uint16 triple per triangle; each
        // triangle adds half the absolute cross product, e.g. (0,0),(4,0),(0,4) gives 0.5 * |4*4 -
        // 0*0| = 8.
        for (size_t t = 0; t + 2 < i.size(); t += 3) {
            const float* a = &p[3 * i[t]];
            const float* b = &p[3 * i[t + 1]];
            const float* c = &p[3 * i[t + 2]];
            area += 0.5f * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
        }
        return area;
    }

    QYPath* path = nullptr;
    KZData* outline = nullptr;
    KZData* positions = nullptr;
    KZData* texture = nullptr;
    KZData* colors = nullptr;
    KZData* indices = nullptr;
    // The channels 1, 0.5, 0, 1 are expected as bytes 255, 127, 0, 255, so 0.5 lands on 127 rather
    // than 128.
    Color4 fill{1, 0.5f, 0, 1};
};

TEST_F(FillFixture, RectangleGivesFiveVerticesAndThreeTriangles) {
    QYPathAddRect(path, 0, 0, 10, 10);
    Fill();
    // The rectangle flattens to five vertices, its first corner repeated at the end, each stored
    // as x, y, 0.
    const std::vector<float> expectedPositions = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0};
    EXPECT_EQ(Read<float>(positions), expectedPositions);
    std::vector<float> uv = Read<float>(texture);
    ASSERT_EQ(uv.size(), 10u);
    for (size_t i = 0; i < 5; ++i) {
        // Texture coordinates are 0.5 * position + 0.5 per axis, so corner (10, 10) maps to (5.5,
        // 5.5), outside 0..1.
        EXPECT_FLOAT_EQ(uv[2 * i], 0.5f * expectedPositions[3 * i] + 0.5f);
        EXPECT_FLOAT_EQ(uv[2 * i + 1], 0.5f * expectedPositions[3 * i + 1] + 0.5f);
    }
    std::vector<uint8_t> bytes = Read<uint8_t>(colors);
    ASSERT_EQ(bytes.size(), 20u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bytes[4 * i], 255);
        EXPECT_EQ(bytes[4 * i + 1], 127);
        EXPECT_EQ(bytes[4 * i + 2], 0);
        EXPECT_EQ(bytes[4 * i + 3], 255);
    }
    // The triangles fan from vertex 4, the repeated first corner: (4,0,1), (4,1,2), (4,2,3).
    EXPECT_EQ(Read<uint16_t>(indices), (std::vector<uint16_t>{4, 0, 1, 4, 1, 2, 4, 2, 3}));
}

TEST_F(FillFixture, TrianglesAndShortPolygonsAfterExistingVertices) {
    // Seven vertices of 12 bytes already sit in positions: new vertices append after them and
    // indices start at 7.
    KZDataSetLength(positions, 7 * 12);
    Polygon({{0, 0}, {4, 0}, {0, 4}});
    // Neither subpath repeats its first point; the triangle adds three vertices and one triangle,
    // the two-point subpath adds two vertices and no triangle.
    Polygon({{5, 5}, {6, 6}});
    Fill();
    EXPECT_EQ(KZDataGetLength(positions), (7 + 3 + 2) * 12);
    EXPECT_EQ(Read<uint16_t>(indices), (std::vector<uint16_t>{7, 8, 9}));
}

TEST_F(FillFixture, ConcavePolygonIsCoveredExactly) {
    // An L shape: the reflex corner must never be clipped.
    Polygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}, {0, 0}});
    Fill();
    // Seven vertices with the closing repeat give five triangles; the area is 100 minus the 6 by 6
    // notch, 64.
    EXPECT_EQ(Read<uint16_t>(indices).size(), 3u * 5);
    EXPECT_FLOAT_EQ(TriangleArea(), 64);
}

TEST_F(FillFixture, SquareWithASquareHoleBecomesOnePolygon) {
    QYPathAddRect(path, 0, 0, 10, 10);
    Polygon({{3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}});
    Fill();
    // Five outer and five hole vertices plus two added by the bridge make twelve; ten triangles
    // cover 100 - 16.
    EXPECT_EQ(KZDataGetLength(positions), 12 * 12);
    EXPECT_EQ(Read<uint16_t>(indices).size(), 3u * 10);
    EXPECT_FLOAT_EQ(TriangleArea(), 100 - 16);
    // The bridge leaves the hole at its rightmost point, the first of (7, 7) and (7, 3).
    std::vector<float> p = Read<float>(positions);
    size_t hole = 0;
    // Finds the first stored (7, 7); the vertex stored just before it sits on the outer contour's
    // right edge at x = 10.
    while (hole < 12 && !(p[3 * hole] == 7 && p[3 * hole + 1] == 7))
        ++hole;
    ASSERT_LT(hole, 12u);
    EXPECT_EQ(p[3 * (hole - 1)], 10);
}

TEST_F(FillFixture, BridgeVisibilityIgnoresTheClosingZeroLengthEdge) {
    // The hole's rightmost point (5, 5) lies on the line through (0, 0) and the corner (10, 10):
    // the repeated first point of the outer contour must not block the bridge to it.
    QYPathAddRect(path, 0, 0, 10, 10);
    Polygon({{2, 2}, {2, 4}, {5, 5}, {4, 2}, {2, 2}});
    // Flattened here so the bridge check runs on the same outline the tessellation below uses.
    QYPathFlatten(path, 1, outline);
    Vector2 m{5, 5};
    Vector2 corner{10, 10};
    EXPECT_TRUE(QYTessIsBridgeVisible(outline, &m, &corner));
    QYShapeTessellate(outline, &fill, positions, texture, colors, indices);
    EXPECT_EQ(KZDataGetLength(positions), 12 * 12);
    // The hole's shoelace area is 6, so full coverage gives 94.
    EXPECT_GT(TriangleArea(), 90.0f);
}

TEST_F(FillFixture, SegmentsCrossRules) {
    struct Case {
        Vector2 m, v, a, b;
        bool cross;
    };
    // A shared endpoint is the only contact that does not count as crossing; touching an interior
    // point or overlapping along the line does.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true},  // proper crossing
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},   // touching
        {{0, 0}, {10, 0}, {2, 0}, {8, 0}, true},   // collinear overlap
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false},  // apart
        {{0, 0}, {10, 0}, {10, 0}, {5, 5}, false}, // shared end
    };
    for (const Case& c : cases)
        EXPECT_EQ(QYTessSegmentsCross(&c.m, &c.v, &c.a, &c.b), c.cross);
}

TEST_F(FillFixture, HoleOutsideEveryOuterContourDropsThePath) {
    QYPathAddRect(path, 0, 0, 10, 10);
    Polygon({{20, 3}, {20, 7}, {24, 7}, {24, 3}, {20, 3}});
    Fill();
    // A hole inside no outer contour makes the whole path produce no vertices and no indices.
    EXPECT_EQ(KZDataGetLength(positions), 0);
    EXPECT_EQ(KZDataGetLength(indices), 0);
    // The caller's outline is left as it was.
    QYFlattenedSubpath first;
    // The outer rectangle's record still lists its five points.
    std::memcpy(&first, KZDataGetBytePtr(outline, 0), sizeof(first));
    EXPECT_EQ(first.pointCount, 5u);
}

TEST_F(FillFixture, VertexBudgetStopsAtTheRecordThatWouldPassIt) {
    KZDataSetLength(positions, 65520 * 12);
    QYPathAddRect(path, 0, 0, 1, 1);
    QYPathAddRect(path, 2, 0, 1, 1);
    QYPathAddRect(path, 4, 0, 1, 1);
    QYPathAddRect(path, 6, 0, 1, 1);
    Fill();
    // 65520 + 5 + 5 = 65530; another 5 would pass 65534.
    EXPECT_EQ(KZDataGetLength(positions), 65530 * 12);
    // Only the first two rectangles are emitted, nine indices each, and the single 1102 report
    // carries the message below.
    EXPECT_EQ(Read<uint16_t>(indices).size(), 18u);
    EXPECT_EQ(Reports(1102), 1u);
    EXPECT_EQ(QYReportRecorderGetReports().back().text, "Too many shape vertices for a 16-bit index");
}

} // namespace
