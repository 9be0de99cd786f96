// The free geometry functions: bounds, point-in-polygon, segment distances, crossing and
// intersection, ray casts, circle and triangle overlap with rects, and the quad tests.
#include "engine/foundation/PuxGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

// Checks the free functions of PuxGeometry directly with plain tests, without a fixture or pool.
// Many cases are tables run in a loop, with a name printed on failure. Rect cases run against both
// {{0,0},{1,1}} and the same rect with origin and corner swapped, which shows the functions accept
// either order. Infinity is what the ray casts return on a miss.
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Compares both coordinates within a tolerance, 1e-5 unless given.
void GeometryExpectPointNear(PuxPoint actual, PuxPoint expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// PuxTriangle holds the three x coordinates together, then the three y coordinates. This helper
// transposes three points into that layout.
PuxTriangle Triangle(PuxPoint a, PuxPoint b, PuxPoint c) {
    return PuxTriangle{{a.x, b.x, c.x}, {a.y, b.y, c.y}};
}

// Counter-clockwise with y up: (0,0), (4,0), (4,4), (0,4).
const std::vector<PuxPoint> Square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};

TEST(PointsBoundsTest, BoundsHoldEveryPoint) {
    // Values of ±200000 lie beyond the ±99999 seen at 444, so the extremes checked must come from
    // the points themselves.
    std::vector<PuxPoint> points = {{3, -1}, {-2, 5}, {200000, -200000}};
    PuxRect bounds = PuxPointsBounds(points);
    EXPECT_EQ(bounds.origin.x, -2);
    EXPECT_EQ(bounds.origin.y, -200000);
    EXPECT_EQ(bounds.corner.x, 200000);
    EXPECT_EQ(bounds.corner.y, 5);

    PuxPoint single[] = {{7, 8}};
    // A single point gives a zero-size rect at that point.
    bounds = PuxPointsBounds(single);
    EXPECT_EQ(bounds.origin.x, 7);
    EXPECT_EQ(bounds.corner.y, 8);
}

TEST(PointsBoundsTest, NoPointsGiveTheInvertedRect) {
    // With no points, origin and corner keep ±99999, so the origin lies beyond the corner on both
    // axes.
    PuxRect bounds = PuxPointsBounds({});
    EXPECT_EQ(bounds.origin.x, 99999);
    EXPECT_EQ(bounds.origin.y, 99999);
    EXPECT_EQ(bounds.corner.x, -99999);
    EXPECT_EQ(bounds.corner.y, -99999);
}

TEST(PointInPolygonTest, InsideAndOutsideEitherWayRound) {
    // The same checks run on both windings of the square.
    std::vector<PuxPoint> reversed(Square.rbegin(), Square.rend());
    for (const std::vector<PuxPoint>& polygon : {Square, reversed}) {
        EXPECT_TRUE(PuxPointInPolygon({2, 2}, polygon, false));
        EXPECT_TRUE(PuxPointInPolygon({0.5f, 3.5f}, polygon, false));
        EXPECT_FALSE(PuxPointInPolygon({5, 2}, polygon, true));
        EXPECT_FALSE(PuxPointInPolygon({2, -1}, polygon, true));
        EXPECT_FALSE(PuxPointInPolygon({-3, 9}, polygon, true));
    }
}

TEST(PointInPolygonTest, EdgesAndCornersGiveTheRequestedAnswer) {
    // Points on the outline, both edges and corners, follow the last argument: true counts them as
    // inside and false as outside.
    for (PuxPoint onOutline :
         {PuxPoint(2, 0), PuxPoint(1, 0), PuxPoint(4, 3), PuxPoint(0, 0), PuxPoint(4, 4)}) {
        EXPECT_TRUE(PuxPointInPolygon(onOutline, Square, true));
        EXPECT_FALSE(PuxPointInPolygon(onOutline, Square, false));
    }
}

TEST(PointInPolygonTest, ARayThroughCornersCountsEachOnce) {
    const std::vector<PuxPoint> diamond = {{2, 0}, {4, 2}, {2, 4}, {0, 2}};
    EXPECT_TRUE(PuxPointInPolygon({2, 1}, diamond, false));  // the ray leaves through the top corner
    EXPECT_FALSE(PuxPointInPolygon({2, -1}, diamond, true)); // in through one corner, out through the other
    EXPECT_FALSE(PuxPointInPolygon({2, 5}, diamond, true));
}

TEST(PointInPolygonTest, ConcaveNotchIsOutside) {
    const std::vector<PuxPoint> shapeU = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    // (1.5,2) lies in the notch between x = 1 and x = 2 above y = 1, so it is outside.
    EXPECT_FALSE(PuxPointInPolygon({1.5f, 2}, shapeU, true));
    EXPECT_TRUE(PuxPointInPolygon({0.5f, 2}, shapeU, false));
    EXPECT_TRUE(PuxPointInPolygon({1.5f, 0.5f}, shapeU, false));
}

TEST(PointInPolygonTest, NoPointsContainNothing) {
    EXPECT_FALSE(PuxPointInPolygon({0, 0}, {}, true));
}

TEST(VectorTest, NormalizeScalesToUnitLengthExceptZero) {
    PuxPoint v(3, 4);
    // The vector is normalized in place and also returned: (3,4) over its length 5 gives
    // (0.6,0.8).
    PuxPoint result = PuxPointNormalize(v);
    GeometryExpectPointNear(v, {0.6f, 0.8f});
    GeometryExpectPointNear(result, {0.6f, 0.8f});
    PuxPoint zero(0, 0);
    // The zero vector stays zero instead of being divided by zero.
    GeometryExpectPointNear(PuxPointNormalize(zero), {0, 0});
    // 3² + 4² = 25, without a square root.
    EXPECT_FLOAT_EQ(PuxPointDistanceSquared({1, 1}, {4, 5}), 25);
}

TEST(SegmentDistanceTest, ClosestPointClampsToTheEnds) {
    struct Case {
        PuxPoint point, a, b, expected;
    };
    // For the sloped case, (0,2) projects halfway along (0,0) to (2,2), which gives (1,1).
    const Case cases[] = {
        {{5, 5}, {1, 1}, {1, 1}, {1, 1}},  // a = b
        {{-3, 2}, {0, 0}, {4, 0}, {0, 0}}, // before a
        {{9, 2}, {0, 0}, {4, 0}, {4, 0}},  // beyond b
        {{1, 3}, {0, 0}, {4, 0}, {1, 0}},  // over the middle
        {{0, 2}, {0, 0}, {2, 2}, {1, 1}},  // sloped
    };
    for (const Case& test : cases) {
        GeometryExpectPointNear(PuxClosestPointOnSegment(test.point, test.a, test.b), test.expected);
    }
    EXPECT_FLOAT_EQ(PuxPointSegmentDistance({1, 3}, {0, 0}, {4, 0}), 3);
    // The closest point clamps to (4,0), and the distance from (7,4) is √(9+16) = 5.
    EXPECT_FLOAT_EQ(PuxPointSegmentDistance({7, 4}, {0, 0}, {4, 0}), 5);
}

TEST(SegmentCrossingTest, CrossingInsideBothSegments) {
    PuxPoint crossing(-1, -1);
    EXPECT_TRUE(PuxSegmentsCross({0, 0}, {4, 4}, {0, 4}, {4, 0}, &crossing));
    GeometryExpectPointNear(crossing, {2, 2});
    // The output point may be omitted.
    EXPECT_TRUE(PuxSegmentsCross({0, 0}, {4, 4}, {0, 4}, {4, 0}));
}

TEST(SegmentCrossingTest, TouchingParallelCollinearAndVanishingDoNotCross) {
    struct Case {
        const char* name;
        PuxPoint p, q, r, s;
    };
    // Only a crossing strictly inside both segments counts. Touching ends, an end on the other
    // segment, parallel or collinear segments, and segments of no length all give false.
    const Case cases[] = {
        {"shared end", {0, 0}, {2, 2}, {2, 2}, {4, 0}},
        {"end on the other's middle", {0, 0}, {2, 0}, {1, 0}, {1, 5}},
        {"parallel", {0, 0}, {4, 0}, {0, 1}, {4, 1}},
        {"collinear overlapping", {0, 0}, {4, 0}, {2, 0}, {6, 0}},
        {"apart", {0, 0}, {1, 1}, {3, 0}, {3, 5}},
        {"first of no length", {1, 1}, {1, 1}, {0, 0}, {2, 2}},
        {"second of no length", {0, 0}, {2, 2}, {1, 1}, {1, 1}},
    };
    for (const Case& test : cases) {
        PuxPoint untouched(7, 7);
        EXPECT_FALSE(PuxSegmentsCross(test.p, test.q, test.r, test.s, &untouched)) << test.name;
        // On false the output point must stay as it was.
        GeometryExpectPointNear(untouched, {7, 7});
    }
}

TEST(SegmentCrossingTest, MarginKeepsCrossingsAwayFromTheEnds) {
    // The crossing lies a tenth of the way along the first segment and halfway along the second.
    EXPECT_TRUE(PuxSegmentsCrossWithin({0, 0}, {10, 0}, {1, -1}, {1, 1}, 0.05f));
    EXPECT_FALSE(PuxSegmentsCrossWithin({0, 0}, {10, 0}, {1, -1}, {1, 1}, 0.2f));
    EXPECT_FALSE(PuxSegmentsCrossWithin({0, 0}, {10, 0}, {1, -1}, {1, 1}, 0.5f));
    // A negative margin reaches past the ends.
    EXPECT_TRUE(PuxSegmentsCrossWithin({0, 0}, {10, 0}, {11, -1}, {11, 1}, -0.2f));
}

TEST(SegmentIntersectionTest, SameSegmentSharedEndsAndCrossings) {
    PuxPoint out(7, 7);
    // The same segment, in either direction, counts as intersecting but writes no point.
    EXPECT_TRUE(PuxSegmentsIntersect({0, 0}, {2, 2}, {0, 0}, {2, 2}, &out));
    EXPECT_TRUE(PuxSegmentsIntersect({0, 0}, {2, 2}, {2, 2}, {0, 0}, &out));
    GeometryExpectPointNear(out, {7, 7}); // the same segment writes nothing
    // Sharing only an end does not count, whichever end is shared.
    EXPECT_FALSE(PuxSegmentsIntersect({0, 0}, {2, 2}, {2, 2}, {4, 0}, &out));
    EXPECT_FALSE(PuxSegmentsIntersect({0, 0}, {2, 2}, {-1, 5}, {0, 0}, &out));
    GeometryExpectPointNear(out, {7, 7});

    EXPECT_TRUE(PuxSegmentsIntersect({0, 0}, {4, 4}, {0, 4}, {4, 0}, &out));
    GeometryExpectPointNear(out, {2, 2});
    // Unlike crossing, an end lying on the other segment counts.
    EXPECT_TRUE(PuxSegmentsIntersect({0, 0}, {2, 0}, {1, 0}, {1, 5}, &out));
    GeometryExpectPointNear(out, {1, 0});
}

TEST(SegmentIntersectionTest, ParallelAndCollinearSegmentsDoNotIntersect) {
    EXPECT_FALSE(PuxSegmentsIntersect({0, 0}, {4, 0}, {0, 1}, {4, 1}));
    EXPECT_FALSE(PuxSegmentsIntersect({0, 0}, {4, 0}, {2, 0}, {6, 0}));
    // Collinear segments give false whether they overlap or are apart.
    EXPECT_FALSE(PuxSegmentsIntersect({0, 0}, {4, 0}, {5, 0}, {6, 0}));
    EXPECT_FALSE(PuxSegmentsIntersect({0, 0}, {1, 1}, {3, 0}, {3, 5}));
}

TEST(RayCastTest, RayRectEntersThroughTheNearSide) {
    struct Case {
        const char* name;
        PuxPoint origin, direction;
        float distance;
        PuxPoint normal;
    };
    // The distance is in units of the direction vector: with (2,0) the hit 5 units away gives 2.5.
    // The normal is the outward normal of the side hit. A corner tie picks the vertical side. From
    // inside, the result is the negative distance back to the entering side.
    const Case cases[] = {
        {"from the left", {-5, 0.5f}, {1, 0}, 5, {-1, 0}},
        {"from the right", {3, 0.5f}, {-1, 0}, 2, {1, 0}},
        {"from above", {0.5f, 5}, {0, -1}, 4, {0, 1}},
        {"from below", {0.5f, -2}, {0, 1}, 2, {0, -1}},
        {"long direction", {-5, 0.5f}, {2, 0}, 2.5f, {-1, 0}},
        {"through a corner: the vertical side wins", {-1, -1}, {1, 1}, 1, {-1, 0}},
        {"along the bottom side", {-5, 0}, {1, 0}, 5, {-1, 0}},
        {"from inside: negative", {0.5f, 0.5f}, {1, 0}, -0.5f, {-1, 0}},
    };
    const PuxRect rect{{0, 0}, {1, 1}};
    const PuxRect reversed{{1, 1}, {0, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (PuxRect box : {rect, reversed}) {
            PuxPoint normal(9, 9);
            // The normal starts at (9,9) so the check proves it was written.
            EXPECT_FLOAT_EQ(PuxRayRectDistance(test.origin, test.direction, box, &normal), test.distance);
            GeometryExpectPointNear(normal, test.normal);
        }
    }
}

TEST(RayCastTest, RayRectMissesLeaveTheNormalAlone) {
    PuxPoint normal(9, 9);
    // The first ray passes above the rect and the second runs parallel to its sides. The third
    // rises only 0.1 per unit and is still below y = 0 at x = 1.
    EXPECT_EQ(PuxRayRectDistance({-5, 2}, {1, 0}, PuxRect{{0, 0}, {1, 1}}, &normal), Infinity);
    EXPECT_EQ(PuxRayRectDistance({-5, 0.5f}, {0, 1}, PuxRect{{0, 0}, {1, 1}}, &normal), Infinity);
    EXPECT_EQ(PuxRayRectDistance({-5, -5}, {1, 0.1f}, PuxRect{{0, 0}, {1, 1}}, &normal), Infinity);
    // A miss leaves the normal untouched.
    GeometryExpectPointNear(normal, {9, 9});
}

TEST(RayCastTest, RaySegmentHitsAndMisses) {
    PuxPoint normal(9, 9);
    // The normal follows the segment's direction, turned a quarter to (dy,-dx) and normalized.
    // (2,-1)→(2,1) gives (1,0) even though the ray arrives from the left.
    EXPECT_FLOAT_EQ(PuxSegmentDistance({0, 0}, {1, 0}, {2, -1}, {2, 1}, &normal), 2);
    GeometryExpectPointNear(normal, {1, 0});
    EXPECT_FLOAT_EQ(PuxSegmentDistance({2, 0}, {1, 0}, {2, -1}, {2, 1}), 0); // starts on it
    // The segment (2,2)→(2,-1) is hit at its end (2,2), two units along the ray.
    EXPECT_FLOAT_EQ(PuxSegmentDistance({0, 2}, {1, 0}, {2, 2}, {2, -1}), 2); // hits the segment's end

    normal = PuxPoint(9, 9);
    EXPECT_EQ(PuxSegmentDistance({0, 0}, {1, 0}, {0, 1}, {5, 1}, &normal), Infinity);  // parallel
    EXPECT_EQ(PuxSegmentDistance({0, 0}, {1, 0}, {1, 0}, {5, 0}, &normal), Infinity);  // collinear
    EXPECT_EQ(PuxSegmentDistance({3, 0}, {1, 0}, {2, -1}, {2, 1}, &normal), Infinity); // behind
    EXPECT_EQ(PuxSegmentDistance({0, 0}, {1, 0}, {2, 1}, {2, 3}, &normal), Infinity);  // beside
    EXPECT_EQ(PuxSegmentDistance({0, 0}, {1, 0}, {2, 1}, {2, 1}, &normal), Infinity);  // no length
    // No miss case wrote the normal.
    GeometryExpectPointNear(normal, {9, 9});
}

TEST(RayCastTest, PolygonKeepsTheNearestAndEarliestEdge) {
    const std::vector<PuxPoint> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    PuxPoint normal(9, 9);
    // The ray meets edge (0,0)→(0,1) first, whose quarter-turned direction is (1,0).
    EXPECT_FLOAT_EQ(PuxPolygonDistance({-1, 0.5f}, {1, 0}, square, &normal), 1);
    GeometryExpectPointNear(normal, {1, 0});
    // Through the corner shared by the first and the last edge: the first one wins the tie.
    EXPECT_FLOAT_EQ(PuxPolygonDistance({-1, -1}, {1, 1}, square, &normal), 1);
    GeometryExpectPointNear(normal, {1, 0});
    // From above the ray hits edge (0,1)→(1,1), whose normal is (0,-1).
    EXPECT_FLOAT_EQ(PuxPolygonDistance({0.5f, 3}, {0, -1}, square, &normal), 2);
    GeometryExpectPointNear(normal, {0, -1});

    EXPECT_EQ(PuxPolygonDistance({-1, 5}, {1, 0}, square, &normal), Infinity);
    // Unlike the single segment, a polygon miss resets the normal to (0,0).
    GeometryExpectPointNear(normal, {0, 0});
    // No points give a miss.
    EXPECT_EQ(PuxPolygonDistance({0, 0}, {1, 0}, {}, &normal), Infinity);
}

TEST(OverlapTest, CircleAgainstRect) {
    const PuxRect rect{{0, 0}, {1, 1}};
    const PuxRect reversed{{1, 1}, {0, 0}};
    for (PuxRect box : {rect, reversed}) {
        // The centre is exactly one radius from the side x = 1; touching counts as overlap.
        EXPECT_TRUE(PuxCircleIntersectsRect({2, 0.5f}, 1, box));
        EXPECT_FALSE(PuxCircleIntersectsRect({2.5f, 2.5f}, 1, box)); // corner about 2.12 away
        EXPECT_TRUE(PuxCircleIntersectsRect({1.5f, 1.5f}, 1, box));  // corner about 0.71 away
        EXPECT_TRUE(PuxCircleIntersectsRect({0.5f, 0.5f}, 0.1f, box));
        // Here the gap is 1.1, more than the radius.
        EXPECT_FALSE(PuxCircleIntersectsRect({2.1f, 0.5f}, 1, box));
    }
}

TEST(OverlapTest, TriangleContainsItsEdgesFromA) {
    PuxTriangle triangle = Triangle({0, 0}, {4, 0}, {0, 4});
    // Points on edges A-B and A-C and A itself are inside. Points on edge B-C and corner B are
    // not. Collinear or single-point triangles contain nothing.
    EXPECT_TRUE(PuxTriangleContainsPoint(triangle, {1, 1}));
    EXPECT_TRUE(PuxTriangleContainsPoint(triangle, {0, 0}));  // A itself
    EXPECT_TRUE(PuxTriangleContainsPoint(triangle, {2, 0}));  // on A-B
    EXPECT_TRUE(PuxTriangleContainsPoint(triangle, {0, 2}));  // on A-C
    EXPECT_FALSE(PuxTriangleContainsPoint(triangle, {2, 2})); // on B-C
    EXPECT_FALSE(PuxTriangleContainsPoint(triangle, {4, 0})); // B
    EXPECT_FALSE(PuxTriangleContainsPoint(triangle, {3, 3}));
    EXPECT_FALSE(PuxTriangleContainsPoint(Triangle({0, 0}, {1, 1}, {2, 2}), {1, 1}));
    EXPECT_FALSE(PuxTriangleContainsPoint(Triangle({0, 0}, {0, 0}, {0, 0}), {0, 0}));
}

TEST(OverlapTest, TriangleAgainstRect) {
    struct Case {
        const char* name;
        PuxTriangle triangle;
        bool expected;
    };
    // The slivers cross the rect without any corner of either shape inside the other. The large
    // triangle covers the whole rect, and the small one lies wholly within it.
    const Case cases[] = {
        {"thin sliver through the middle", Triangle({-1, 0.5f}, {2, 0.5f}, {2, 0.6f}), true},
        {"thin sliver from top to bottom", Triangle({0.5f, 2}, {0.6f, -1}, {0.5f, -1}), true},
        {"a corner inside", Triangle({0.5f, 0.5f}, {5, 5}, {5, 6}), true},
        {"rect inside the triangle", Triangle({-10, -10}, {10, -10}, {0, 10}), true},
        {"apart", Triangle({2, 2}, {3, 2}, {2, 3}), false},
        {"beside, past a corner", Triangle({1.5f, 0}, {3, 0}, {3, 2}), false},
        {"small triangle inside", Triangle({0.2f, 0.2f}, {0.4f, 0.2f}, {0.3f, 0.4f}), true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(PuxTriangleIntersectsRect(test.triangle, PuxRect{{0, 0}, {1, 1}}), test.expected)
            << test.name;
        EXPECT_EQ(PuxTriangleIntersectsRect(test.triangle, PuxRect{{1, 1}, {0, 0}}), test.expected)
            << test.name;
    }
}

TEST(QuadTest, ContainsPointOnTheClockwiseSideWithinMargin) {
    // A point is inside when it lies on the clockwise side of every edge. The margin extends each
    // edge outward, or pulls it inward when negative.
    const PuxQuad quad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}; // clockwise with y up
    EXPECT_TRUE(PuxQuadContainsPoint(quad, {0.5f, 0.5f}, 0));
    EXPECT_TRUE(PuxQuadContainsPoint(quad, {1, 0.5f}, 0)); // on an edge
    EXPECT_FALSE(PuxQuadContainsPoint(quad, {1.5f, 0.5f}, 0));
    // (1.5,0.5) lies 0.5 past the right edge, within a margin of 1.
    EXPECT_TRUE(PuxQuadContainsPoint(quad, {1.5f, 0.5f}, 1));
    // (0.8,0.5) lies 0.2 from the right edge, closer than the 0.5 the margin cuts away. The centre
    // lies 0.5 from every edge, so -0.4 still keeps it.
    EXPECT_FALSE(PuxQuadContainsPoint(quad, {0.8f, 0.5f}, -0.5f));
    EXPECT_TRUE(PuxQuadContainsPoint(quad, {0.5f, 0.5f}, -0.4f));

    const PuxQuad counterClockwise{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // In counter-clockwise order even the centre is rejected.
    EXPECT_FALSE(PuxQuadContainsPoint(counterClockwise, {0.5f, 0.5f}, 0));
}

TEST(QuadTest, RepeatedCornerConstrainsNothing) {
    // The repeated corner (2,0) makes a zero-length edge, which must not exclude the points that
    // the other three edges accept.
    const PuxQuad triangle{{{0, 0}, {0, 2}, {2, 0}, {2, 0}}};
    for (float margin : {0.0f, 0.25f}) {
        EXPECT_TRUE(PuxQuadContainsPoint(triangle, {0.5f, 0.5f}, margin));
        EXPECT_FALSE(PuxQuadContainsPoint(triangle, {3, 3}, margin));
    }
}

TEST(QuadTest, NormalizeOrdersAnyPermutationOfASquare) {
    // The corners are listed in the clockwise order with y up that every permutation must
    // normalize back to.
    std::array<PuxPoint, 4> corners = {PuxPoint(0, 0), PuxPoint(0, 1), PuxPoint(1, 1), PuxPoint(1, 0)};
    // next_permutation starts from the sorted order, so the loop covers all 24 orders and ends
    // when the order wraps back to sorted.
    std::array<int, 4> order = {0, 1, 2, 3};
    do {
        PuxQuad quad{{corners[order[0]], corners[order[1]], corners[order[2]], corners[order[3]]}};
        PuxQuadNormalize(quad);
        for (int i = 0; i < 4; i++) {
            // On failure the order being tested is printed.
            EXPECT_EQ(quad.points[i].x, corners[i].x) << order[0] << order[1] << order[2] << order[3];
            EXPECT_EQ(quad.points[i].y, corners[i].y) << order[0] << order[1] << order[2] << order[3];
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(QuadTest, NormalizeLeavesTheZeroQuad) {
    // An all-zero quad has no order to find and must come out unchanged.
    PuxQuad zero{};
    PuxQuadNormalize(zero);
    for (PuxPoint point : zero.points)
        GeometryExpectPointNear(point, {0, 0});
}

} // namespace
