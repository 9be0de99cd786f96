// Ear-clipping triangulation: the orientation rule, convex, concave, reversed and degenerate
// outlines, all-or-nothing failure, and termination on random input.
#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxTriangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<PuxTriangle> Triangulate(const std::vector<PuxPoint>& corners) {
    std::vector<float> x, y;
    for (PuxPoint corner : corners) {
        x.push_back(corner.x);
        y.push_back(corner.y);
    }
    return PuxTriangulate(x, y, static_cast<int32_t>(corners.size()));
}

float Cross(PuxPoint u, PuxPoint v) {
    return u.x * v.y - u.y * v.x;
}

// Twice the signed area, positive for A, B, C counter-clockwise with y up.
double TwiceArea(const PuxTriangle& t) {
    return (static_cast<double>(t.x[1]) - t.x[0]) * (static_cast<double>(t.y[2]) - t.y[0]) -
           (static_cast<double>(t.y[1]) - t.y[0]) * (static_cast<double>(t.x[2]) - t.x[0]);
}

double PolygonArea(const std::vector<PuxPoint>& corners) {
    double twice = 0;
    for (size_t i = 0; i < corners.size(); i++) {
        PuxPoint a = corners[i];
        PuxPoint b = corners[(i + 1) % corners.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

void ExpectTriangle(const PuxTriangle& actual, PuxPoint a, PuxPoint b, PuxPoint c) {
    const PuxPoint expected[3] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(actual.x[i], expected[i].x) << "corner " << i;
        EXPECT_EQ(actual.y[i], expected[i].y) << "corner " << i;
    }
}

// What every successful triangulation must satisfy: count - 2 triangles, each oriented by the
// rule, together covering the polygon's area.
void ExpectCompleteTriangulation(const std::vector<PuxPoint>& corners,
                                 const std::vector<PuxTriangle>& triangles) {
    ASSERT_EQ(triangles.size(), corners.size() - 2);
    double area = 0;
    for (const PuxTriangle& triangle : triangles) {
        EXPECT_GE(Cross(PuxPoint(triangle.x[1] - triangle.x[0], triangle.y[1] - triangle.y[0]),
                        PuxPoint(triangle.x[2] - triangle.x[0], triangle.y[2] - triangle.y[0])),
                  0);
        area += std::fabs(TwiceArea(triangle)) / 2;
    }
    EXPECT_NEAR(area, PolygonArea(corners), 1e-3 * (1 + PolygonArea(corners)));
}

TEST(MakeTriangleTest, NeighboursAreOrderedByTheOrientationRule) {
    // Counter-clockwise neighbours keep their order; clockwise ones swap; collinear ones swap.
    ExpectTriangle(PuxMakeTriangle({0, 0}, {1, 0}, {0, 1}), {0, 0}, {1, 0}, {0, 1});
    ExpectTriangle(PuxMakeTriangle({0, 0}, {0, 1}, {1, 0}), {0, 0}, {1, 0}, {0, 1});
    ExpectTriangle(PuxMakeTriangle({0, 0}, {1, 0}, {2, 0}), {0, 0}, {2, 0}, {1, 0});

    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-100, 100);
    for (int round = 0; round < 200; round++) {
        PuxPoint p(coordinate(random), coordinate(random));
        PuxPoint n(coordinate(random), coordinate(random));
        PuxPoint q(coordinate(random), coordinate(random));
        PuxTriangle triangle = PuxMakeTriangle(p, n, q);
        EXPECT_EQ(triangle.x[0], p.x);
        EXPECT_GE(Cross(PuxPoint(triangle.x[1] - p.x, triangle.y[1] - p.y),
                        PuxPoint(triangle.x[2] - p.x, triangle.y[2] - p.y)),
                  0);
    }
}

TEST(TriangulateTest, ATriangleEitherWayRoundIsItselfWithCornerOneFirst) {
    std::vector<PuxTriangle> forward = Triangulate({{0, 0}, {0, 3}, {3, 0}});
    ASSERT_EQ(forward.size(), 1u);
    ExpectTriangle(forward[0], {0, 3}, {0, 0}, {3, 0});

    std::vector<PuxTriangle> backward = Triangulate({{3, 0}, {0, 3}, {0, 0}});
    ASSERT_EQ(backward.size(), 1u);
    ExpectTriangle(backward[0], {0, 3}, {0, 0}, {3, 0});
}

TEST(TriangulateTest, ClockwiseSquareSplitsAndCounterClockwiseFails) {
    std::vector<PuxTriangle> triangles = Triangulate({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    ASSERT_EQ(triangles.size(), 2u);
    ExpectTriangle(triangles[0], {0, 0}, {1, 0}, {0, 1});
    ExpectTriangle(triangles[1], {1, 1}, {0, 1}, {1, 0});

    EXPECT_TRUE(Triangulate({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).empty());
}

TEST(TriangulateTest, CollinearCornerIsCutAsAZeroAreaTriangle) {
    std::vector<PuxTriangle> triangles = Triangulate({{0, 1}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
    ASSERT_EQ(triangles.size(), 3u);
    ExpectTriangle(triangles[0], {0, 1}, {0, 0}, {0, 2});
    ExpectTriangle(triangles[1], {0, 2}, {0, 0}, {2, 2});
    ExpectTriangle(triangles[2], {2, 0}, {2, 2}, {0, 0});
    EXPECT_EQ(TwiceArea(triangles[0]), 0);

    triangles = Triangulate({{0, 0}, {0, 1}, {0, 2}, {2, 2}, {2, 0}});
    ASSERT_EQ(triangles.size(), 3u);
    ExpectTriangle(triangles[0], {0, 0}, {2, 0}, {0, 1});
    ExpectTriangle(triangles[1], {0, 1}, {2, 0}, {0, 2});
    ExpectTriangle(triangles[2], {2, 2}, {0, 2}, {2, 0});
    for (const PuxTriangle& triangle : triangles)
        EXPECT_GT(TwiceArea(triangle), 0);
}

TEST(TriangulateTest, ConcaveOutlinesCoverTheirArea) {
    const std::vector<std::vector<PuxPoint>> outlines = {
        // A U, clockwise with y up.
        {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}},
        // An arrow head with its reflex corner first.
        {{2, 1}, {0, 0}, {2, 4}, {4, 0}},
        // A comb.
        {{0, 0}, {0, 2}, {1, 1}, {2, 2}, {3, 1}, {4, 2}, {4, 0}},
    };
    for (const std::vector<PuxPoint>& outline : outlines)
        ExpectCompleteTriangulation(outline, Triangulate(outline));
}

TEST(TriangulateTest, AFailureAfterSomeCutsDiscardsThemAll) {
    // Counter-clockwise apart from the corner at (2, 1), which is cut; the square that remains
    // has no ear in this orientation.
    EXPECT_TRUE(Triangulate({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}).empty());
}

TEST(TriangulateTest, DegenerateOutlinesFinish) {
    std::vector<PuxTriangle> line = Triangulate({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    ASSERT_EQ(line.size(), 2u);
    for (const PuxTriangle& triangle : line)
        EXPECT_EQ(TwiceArea(triangle), 0);

    EXPECT_EQ(Triangulate(std::vector<PuxPoint>(6, PuxPoint(1, 1))).size(), 4u);
}

TEST(TriangulateTest, ADuplicateCornerIsNotCutWhileItsTwinRemains) {
    // Two clockwise lobes meeting at the origin, which the outline visits twice. Corner 0 is
    // convex, but its twin lies at its triangle's corner A, so corner 1 is cut first.
    std::vector<PuxTriangle> triangles = Triangulate({{0, 0}, {-3, 1}, {-1, 3}, {0, 0}, {1, 3}, {3, 1}});
    ASSERT_EQ(triangles.size(), 4u);
    ExpectTriangle(triangles[0], {-3, 1}, {0, 0}, {-1, 3});
    ExpectTriangle(triangles[1], {-1, 3}, {0, 0}, {0, 0});
    ExpectTriangle(triangles[2], {0, 0}, {3, 1}, {0, 0});
    ExpectTriangle(triangles[3], {1, 3}, {0, 0}, {3, 1});
}

TEST(TriangulateTest, TooFewCornersOrAShortVectorGiveNothing) {
    EXPECT_TRUE(Triangulate({}).empty());
    EXPECT_TRUE(Triangulate({{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(PuxTriangulate({0, 0, 1}, {0, 1, 0}, -4).empty());
    EXPECT_TRUE(PuxTriangulate({0, 0, 1}, {0, 1}, 3).empty());
    EXPECT_TRUE(PuxTriangulate({0, 0}, {0, 1, 0}, 3).empty());
    EXPECT_EQ(PuxTriangulate({0, 0, 1, 9}, {0, 1, 0, 9}, 3).size(), 1u); // only count corners are read
}

// Star-shaped outlines are simple, so a clockwise one must come apart completely.
TEST(TriangulateTest, RandomStarShapedOutlinesTriangulateCompletely) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> radius(5, 10);
    std::uniform_int_distribution<int> size(3, 40);
    for (int round = 0; round < 100; round++) {
        int count = size(random);
        std::vector<PuxPoint> outline;
        for (int i = 0; i < count; i++) {
            float angle = -6.2831853f * static_cast<float>(i) / static_cast<float>(count); // clockwise
            float r = radius(random);
            outline.emplace_back(r * std::cos(angle), r * std::sin(angle));
        }
        SCOPED_TRACE(round);
        ExpectCompleteTriangulation(outline, Triangulate(outline));
    }
}

// Arbitrary corner soups (self-crossing, repeated and collinear corners, NaN) must finish with
// either everything or nothing.
TEST(TriangulateTest, RandomCornerSoupsFinishWithAllOrNothing) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> grid(0, 4);
    std::uniform_int_distribution<int> size(0, 30);
    for (int round = 0; round < 300; round++) {
        int count = size(random);
        std::vector<PuxPoint> corners;
        for (int i = 0; i < count; i++) {
            corners.emplace_back(static_cast<float>(grid(random)), static_cast<float>(grid(random)));
        }
        if (round % 50 == 0 && count > 0) corners[0].x = std::nanf("");
        std::vector<PuxTriangle> triangles = Triangulate(corners);
        EXPECT_TRUE(triangles.empty() || triangles.size() == corners.size() - 2) << "round " << round;
    }
}

} // namespace
