// The path's record stream byte for byte, the primitive shapes, closing rules, the arc
// conversion (with its degenerate radii), orientation, flattening, bounds and the transforms.
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYPath.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each test gets a fresh path and an empty mutable outline. The recorder is cleared so that
// Warnings counts only the reports made by that test.
struct PathFixture : ::testing::Test {
    void SetUp() override {
        QYReportRecorderClear();
        path = QYPathInit(KZAlloc(QYPathClass(), 0));
        outline = static_cast<KZData*>(KZInit(KZAlloc(KZMutableDataClass(), 0)));
    }
    void TearDown() override {
        KZRelease(path);
        KZRelease(outline);
    }

    std::vector<uint8_t> Bytes() const {
        return {path->records.bytes, path->records.bytes + path->records.length};
    }
    // Reads 4 bytes at a byte offset into the record stream through memcpy, so the offset does not
    // need any particular alignment; F32 does the same for a float.
    uint32_t U32(int64_t offset) const {
        uint32_t value;
        std::memcpy(&value, path->records.bytes + offset, 4);
        return value;
    }
    float F32(int64_t offset) const {
        float value;
        std::memcpy(&value, path->records.bytes + offset, 4);
        return value;
    }
    // Views the subpath record that begins at a byte offset; the offset must be the start of a
    // subpath record, such as 0, or 0 plus the byteLength of each record before it.
    const QYPathSubpathRecord* Start(int64_t offset = 0) const {
        return reinterpret_cast<const QYPathSubpathRecord*>(path->records.bytes + offset);
    }
    // An orientation of 0 is passed unless the test gives one.
    void MoveTo(float x, float y, int32_t orientation = 0) {
        Vector2 p{x, y};
        QYPathMoveTo(path, &p, orientation);
    }
    void LineTo(float x, float y) {
        Vector2 p{x, y};
        QYPathLineTo(path, &p);
    }
    // The flattened records as (closed, orientation, points).
    struct Flat {
        uint8_t closed;
        int8_t orientation;
        std::vector<Vector2> points;
    };
    // Each flattened record is an 8-byte QYFlattenedSubpath header followed by pointCount points
    // of 8 bytes each (two floats). The loop moves to the next record by 8 + 8 × pointCount bytes,
    // so a record of 3 points takes 32 bytes.
    std::vector<Flat> Flatten(float tolerance) {
        KZDataSetLength(outline, 0);
        QYPathFlatten(path, tolerance, outline);
        std::vector<Flat> result;
        int64_t offset = 0;
        while (offset < KZDataGetLength(outline)) {
            QYFlattenedSubpath record;
            std::memcpy(&record, KZDataGetBytePtr(outline, offset), sizeof(record));
            EXPECT_EQ(record.pointSize, 8);
            Flat flat{record.closed, record.orientation, std::vector<Vector2>(record.pointCount)};
            std::memcpy(flat.points.data(),
                        static_cast<const uint8_t*>(KZDataGetBytePtr(outline, offset)) + 8,
                        record.pointCount * 8);
            result.push_back(flat);
            offset += 8 + 8 * static_cast<int64_t>(record.pointCount);
        }
        return result;
    }
    // Counts only the reports at warning level; errors and other levels are left out.
    size_t Warnings() const {
        size_t count = 0;
        for (const auto& report : QYReportRecorderGetReports())
            if (report.level == QYReportLevelWarning) ++count;
        return count;
    }

    QYPath* path = nullptr;
    KZData* outline = nullptr;
};

TEST_F(PathFixture, NewPathHasTheDefaultAttributes) {
    Color4 fill = QYPathGetFillColor(path);
    Color4 stroke = QYPathGetStrokeColor(path);
    // The four fill channels sum to 4, and the stroke has zero RGB with an alpha of 1.
    EXPECT_EQ(fill.r + fill.g + fill.b + fill.a, 4.0f);
    EXPECT_EQ(stroke.r + stroke.g + stroke.b, 0.0f);
    EXPECT_EQ(stroke.a, 1.0f);
    EXPECT_EQ(path->openSubpath, -1);
    EXPECT_EQ(QYPathGetSubpathCount(path), 0u);
    Rect2 bounds = QYPathGetBounds(path);
    // The bounds of an empty path start inverted, with x0 at the largest float and x1 at its
    // negative, so the first point added sets both of them.
    EXPECT_EQ(bounds.x0, 3.4028235e38f);
    EXPECT_EQ(bounds.x1, -3.4028235e38f);
}

TEST_F(PathFixture, CircleIsOneClosedSubpathOfFourCubics) {
    Vector2 centre{0, 0};
    QYPathAddCircle(path, &centre, 10);
    std::vector<uint8_t> bytes = Bytes();
    // A 20-byte subpath header plus four cubic records of 28 bytes each (a 4-byte header and three
    // points) gives 20 + 4 × 28 = 132 bytes.
    ASSERT_EQ(bytes.size(), 132u);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x14);
    EXPECT_EQ(bytes[3], 0x00);
    // The start point is (0, 10). U32(12) is the subpath's byteLength, byte 18 is closed, and byte
    // 19 is the orientation, with 0xFF read as -1.
    EXPECT_EQ(F32(4), 0.0f);
    EXPECT_EQ(F32(8), 10.0f);
    EXPECT_EQ(U32(12), 132u);
    EXPECT_EQ(Start()->segmentCount, 4);
    EXPECT_EQ(bytes[18], 1);
    EXPECT_EQ(bytes[19], 0xFF);
    for (int64_t record = 0; record < 4; ++record)
        EXPECT_EQ(U32(20 + 28 * record), QYPathCubicHeader);
    // The first cubic runs from (0, 10) to (-10, 0). Its controls are (-5.522848, 10) and (-10,
    // 5.522848), so each handle is about 0.5523 of the radius.
    EXPECT_NEAR(F32(24), -5.522848f, 1e-5f);
    EXPECT_NEAR(F32(28), 10.0f, 1e-5f);
    EXPECT_NEAR(F32(32), -10.0f, 1e-5f);
    EXPECT_NEAR(F32(36), 5.522848f, 1e-5f);
    EXPECT_NEAR(F32(40), -10.0f, 1e-5f);
    EXPECT_NEAR(F32(44), 0.0f, 1e-5f);
    EXPECT_EQ(QYPathGetSubpathCount(path), 1u);
    EXPECT_EQ(path->openSubpath, -1);
    Rect2 bounds = QYPathGetBounds(path);
    EXPECT_FLOAT_EQ(bounds.x0, -10);
    EXPECT_FLOAT_EQ(bounds.y0, -10);
    EXPECT_FLOAT_EQ(bounds.x1, 10);
    EXPECT_FLOAT_EQ(bounds.y1, 10);
}

TEST_F(PathFixture, PrimitiveShapesAreClosedWithOrientationMinusOne) {
    Vector2 centre{5, 5};
    Vector2 radii{4, 2};
    QYPathAddRect(path, 0, 0, 10, 5);
    QYPathAddRoundedRect(path, 0, 0, 10, 10, 2, 3);
    QYPathAddEllipse(path, &centre, &radii);
    ASSERT_EQ(QYPathGetSubpathCount(path), 3u);
    // A rectangle is four line records of 12 bytes: 20 + 48 = 68. The rounded rectangle adds four
    // cubics: 68 + 112 = 180. The ellipse is four cubics: 20 + 112 = 132. Added together these
    // cover the whole stream of 380 bytes.
    const uint32_t lengths[3] = {20 + 4 * 12, 20 + 4 * 12 + 4 * 28, 20 + 4 * 28};
    int64_t offset = 0;
    for (uint32_t length : lengths) {
        EXPECT_EQ(Start(offset)->byteLength, length);
        EXPECT_EQ(Start(offset)->closed, 1);
        EXPECT_EQ(Start(offset)->orientation, -1);
        offset += length;
    }
    EXPECT_EQ(offset, path->records.length);
    // The rounded rectangle starts after its corner radius and comes back to it.
    EXPECT_EQ(Start(68)->x, 2.0f);
    // After the ellipse, the current point is its start point, (5, 5 + 2) = (5, 7).
    EXPECT_NEAR(path->currentPoint.x, 5.0f, 1e-6f);
    EXPECT_NEAR(path->currentPoint.y, 7.0f, 1e-6f);
}

TEST_F(PathFixture, EndSubpathAndCloseTreatANearlyClosedOutlineDifferently) {
    for (bool close : {false, true}) {
        KZRelease(path);
        path = QYPathInit(KZAlloc(QYPathClass(), 0));
        MoveTo(0, 0);
        LineTo(10, 0);
        LineTo(10, 10);
        // The last point ends 0.001 from the start. EndSubpath keeps three lines and leaves the
        // subpath open (closed 0). Close adds a fourth line back to (0, 0), at offset 20 + 3 × 12
        // = 56, and marks the subpath closed. The orientation is -1 either way.
        LineTo(0.001f, 0);
        if (close)
            QYPathClose(path);
        else
            QYPathEndSubpath(path);
        EXPECT_EQ(path->openSubpath, -1);
        EXPECT_EQ(Start()->closed, close ? 1 : 0);
        EXPECT_EQ(path->records.length, close ? 20 + 4 * 12 : 20 + 3 * 12);
        EXPECT_EQ(Start()->orientation, -1);
        if (close) {
            EXPECT_EQ(U32(56), QYPathLineHeader);
        }
    }
}

TEST_F(PathFixture, CloseWithoutAnOpenSubpathDoesNothing) {
    // With no subpath open, both calls do nothing and no records are written.
    QYPathClose(path);
    QYPathEndSubpath(path);
    EXPECT_EQ(path->records.length, 0);
}

TEST_F(PathFixture, SegmentWithoutAnOpenSubpathIsRefused) {
    // A line with no open subpath writes nothing and gives one warning.
    LineTo(1, 1);
    EXPECT_EQ(path->records.length, 0);
    EXPECT_EQ(Warnings(), 1u);
    // AddRect closes its own subpath, so the quad, cubic and arc after it each find no open
    // subpath. Each adds one warning, for 4 in all, and the 68-byte rectangle stays as it was.
    QYPathAddRect(path, 0, 0, 1, 1);
    int64_t length = path->records.length;
    Vector2 c{1, 2};
    QYPathQuadTo(path, &c, &c);
    QYPathCurveTo(path, &c, &c, &c);
    QYPathArcTo(path, 5, 5, 0, false, true, &c);
    EXPECT_EQ(path->records.length, length);
    EXPECT_EQ(Start()->byteLength, 68u);
    EXPECT_EQ(Warnings(), 4u);
}

TEST_F(PathFixture, OrientationFollowsTheWinding) {
    MoveTo(0, 0);
    // The path (0,0) → (0,10) → (10,10) gets orientation 1, and the mirrored path (0,0) → (10,0) →
    // (10,10) gets -1. Each subpath is 20 + 3 × 12 = 56 bytes once Close adds its line, so the
    // next one starts at 56 and the third at 112.
    LineTo(0, 10);
    LineTo(10, 10);
    QYPathClose(path);
    EXPECT_EQ(Start()->orientation, 1);
    MoveTo(0, 0);
    LineTo(10, 0);
    LineTo(10, 10);
    QYPathClose(path);
    EXPECT_EQ(Start(56)->orientation, -1);
    // An orientation passed to MoveTo is stored as given (1), although computing the orientation
    // of this single-point subpath returns -1.
    MoveTo(3, 3, 1);
    QYPathEndSubpath(path);
    EXPECT_EQ(Start(112)->orientation, 1);
    EXPECT_EQ(QYPathComputeOrientation(Start(112)), -1);
}

TEST_F(PathFixture, ArcPieceCounts) {
    struct Case {
        float degrees;
        uint16_t pieces;
    };
    // The expected piece counts match degrees / 90 rounded up: 359 → 4, 80 → 1, 200 → 3. The
    // large-arc flag is set only for arcs over 180 degrees, so the end point picks the intended
    // arc.
    for (Case c : {Case{359, 4}, Case{80, 1}, Case{200, 3}}) {
        KZRelease(path);
        path = QYPathInit(KZAlloc(QYPathClass(), 0));
        // Here 0.017453294 is the degrees-to-radians factor.
        float radians = c.degrees * 0.017453294f;
        MoveTo(10, 0);
        Vector2 end{10 * std::cos(radians), 10 * std::sin(radians)};
        QYPathArcTo(path, 10, 10, 0, c.degrees > 180, true, &end);
        EXPECT_EQ(Start()->segmentCount, c.pieces) << c.degrees;
        EXPECT_NEAR(path->currentPoint.x, end.x, 1e-3f);
        EXPECT_NEAR(path->currentPoint.y, end.y, 1e-3f);
    }
}

TEST_F(PathFixture, QuarterArcMatchesTheCubicOfItsHalfAngle) {
    MoveTo(10, 0);
    Vector2 end{0, 10};
    QYPathArcTo(path, 10, 10, 0, false, true, &end);
    // A 90-degree arc of radius 10 from (10, 0) to (0, 10) is one cubic. The test expects its
    // controls at (10, 10k) and (10k, 10), with k computed on the next line.
    ASSERT_EQ(Start()->segmentCount, 1);
    float k = std::tan(1.5707964f / 4);
    EXPECT_NEAR(F32(24), 10, 1e-4f);
    EXPECT_NEAR(F32(28), 10 * k, 1e-4f);
    EXPECT_NEAR(F32(32), 10 * k, 1e-4f);
    EXPECT_NEAR(F32(36), 10, 1e-4f);
}

TEST_F(PathFixture, DegenerateArcs) {
    MoveTo(3, 4);
    Vector2 same{3, 4};
    Vector2 other{9, 4};
    // An arc to its own start point adds nothing. So does an arc with both radii 0: the length
    // stays 20 (the header alone), and the current point stays at x = 3.
    QYPathArcTo(path, 5, 5, 0, false, true, &same);
    QYPathArcTo(path, 0, 0, 0, false, true, &other);
    EXPECT_EQ(path->records.length, 20);
    EXPECT_EQ(path->currentPoint.x, 3.0f);
    // With one radius 0 the arc becomes a single 12-byte line record to (9, 4).
    QYPathArcTo(path, 0, 5, 0, false, true, &other);
    ASSERT_EQ(path->records.length, 32);
    EXPECT_EQ(U32(20), QYPathLineHeader);
    EXPECT_EQ(F32(24), 9.0f);
    EXPECT_EQ(F32(28), 4.0f);
    // Coordinates beyond what the ellipse arithmetic holds in floats, or not finite at all, give
    // a line to the end point too.
    Vector2 far{3e38f, -3e38f};
    QYPathArcTo(path, 1, 1, 0, false, true, &far);
    ASSERT_EQ(path->records.length, 44);
    EXPECT_EQ(U32(32), QYPathLineHeader);
    Vector2 nowhere{NAN, 1};
    QYPathArcTo(path, 1, 1, 0, false, true, &nowhere);
    EXPECT_EQ(path->records.length, 56);
    // None of the degenerate arcs gave a warning.
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(PathFixture, StraightQuadraticFlattensToItsEndPoint) {
    MoveTo(0, 0);
    Vector2 control{5, 5};
    Vector2 end{10, 10};
    // The control point lies on the chord from (0, 0) to (10, 10), so flattening needs only the
    // start and end points.
    QYPathQuadTo(path, &control, &end);
    QYPathEndSubpath(path);
    std::vector<Flat> flat = Flatten(0.1f);
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(flat[0].points.size(), 2u);
    EXPECT_EQ(flat[0].points[1].x, 10.0f);
    EXPECT_EQ(flat[0].closed, 0);
}

TEST_F(PathFixture, CurvesFlattenInParameterOrderWithinTolerance) {
    Vector2 centre{0, 0};
    QYPathAddCircle(path, &centre, 100);
    // At a tolerance of 5 the circle of radius 100 flattens to fewer points than at 0.05.
    std::vector<Flat> coarse = Flatten(5);
    std::vector<Flat> fine = Flatten(0.05f);
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_LT(coarse[0].points.size(), fine[0].points.size());
    EXPECT_EQ(fine[0].closed, 1);
    EXPECT_EQ(fine[0].orientation, -1);
    float previousAngle = -1;
    for (size_t i = 1; i < fine[0].points.size(); ++i) {
        Vector2 p = fine[0].points[i];
        EXPECT_NEAR(std::hypot(p.x, p.y), 100.0f, 0.1f);
        // The angle is measured from the start point (0, 100) toward (-100, 0), so it rises along
        // the curve. The last point is not compared, since it closes back to the start near angle
        // 0.
        float angle = std::atan2(-p.x, p.y);
        if (angle < 0) angle += 6.2831855f;
        if (i + 1 < fine[0].points.size()) {
            EXPECT_GT(angle, previousAngle);
        }
        previousAngle = angle;
    }
}

TEST_F(PathFixture, FirstSubpathPlusOneReversesEverySubpath) {
    // The first subpath is marked 1 and the second -1. Flattening reverses both: the points of
    // each come out in reverse order and each orientation is negated, the second subpath's
    // included.
    MoveTo(0, 0, 1);
    LineTo(1, 0);
    LineTo(2, 0);
    QYPathEndSubpath(path);
    MoveTo(5, 5, -1);
    LineTo(6, 5);
    QYPathEndSubpath(path);
    std::vector<Flat> flat = Flatten(1);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].orientation, -1);
    EXPECT_EQ(flat[1].orientation, 1);
    EXPECT_EQ(flat[0].points[0].x, 2.0f);
    EXPECT_EQ(flat[0].points[2].x, 0.0f);
    EXPECT_EQ(flat[1].points[0].x, 6.0f);
    EXPECT_EQ(flat[1].points[1].x, 5.0f);
}

TEST_F(PathFixture, TransformAndFlip) {
    QYPathAddRect(path, 1, 2, 3, 4);
    // Column-major matrix: m[0] scales x by 2 and m[12] moves x by 10. The rect (1, 2, 3, 4) spans
    // x 1..4, which becomes 12..18.
    Matrix4 matrix{};
    matrix.m[0] = 2;
    matrix.m[5] = 1;
    matrix.m[10] = 1;
    matrix.m[15] = 1;
    matrix.m[12] = 10;
    QYPathTransform(path, &matrix);
    Rect2 bounds = QYPathGetBounds(path);
    EXPECT_FLOAT_EQ(bounds.x0, 12);
    EXPECT_FLOAT_EQ(bounds.x1, 18);
    // Flipping about 10 maps y to 10 - y, so y 2..6 becomes 4..8. Each flip negates the
    // orientation, so flipping twice brings back -1.
    QYPathFlipVertically(path, 10);
    bounds = QYPathGetBounds(path);
    EXPECT_FLOAT_EQ(bounds.y0, 4);
    EXPECT_FLOAT_EQ(bounds.y1, 8);
    EXPECT_EQ(Start()->orientation, 1);
    QYPathFlipVertically(path, 10);
    EXPECT_EQ(Start()->orientation, -1);
}

} // namespace
