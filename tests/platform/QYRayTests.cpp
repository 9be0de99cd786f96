// Plane and line projections, segment distances, and the ray casts (planes, slab tests,
// segments, polygons, triangles): hits with their normals, misses, and the edges between.
#include "platform/QYRay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void rayExpectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// +infinity matched exactly, any other result within a tolerance.
void expectParameter(float t, float expected) {
    if (std::isinf(expected)) {
        EXPECT_EQ(t, expected);
    } else {
        EXPECT_NEAR(t, expected, 1e-5f);
    }
}

TEST(QYPlane, ProjectionAndRayDistance) {
    const Plane ground = {0, 0, 1, 1};
    Vector3 p = {1, 2, 3};
    QYPlaneProjectPoint(&p, &ground, &p);
    rayExpectVector(p, 1, 2, 1);

    struct Case {
        Vector3 origin;
        Vector3 direction;
        float twoSided;
        float frontFace;
    };
    const Plane floor = {0, 0, 1, 0};
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, -1}, 5, 5},
        {{0, 0, -5}, {0, 0, -1}, -5, -5},     // behind the origin
        {{0, 0, 5}, {0, 0, 1}, -5, INFINITY}, // running with the normal
        {{0, 0, -5}, {0, 0, 1}, 5, INFINITY},
        {{0, 0, 5}, {1, 0, 0}, INFINITY, INFINITY},      // parallel
        {{0, 0, 0}, {1, 0, 0}, INFINITY, INFINITY},      // in the plane
        {{0, 0, 5}, {1, 0, -1e-8f}, INFINITY, INFINITY}, // grazing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.z << " along " << c.direction.x << "," << c.direction.z);
        expectParameter(QYRayPlaneDistance(&c.origin, &c.direction, &floor), c.twoSided);
        expectParameter(QYRayPlaneDistanceFrontFace(&c.origin, &c.direction, &floor), c.frontFace);
    }
}

TEST(QYRay3, LinesAndSegments) {
    const Vector3 a = {1, 0, 0}, b = {3, 0, 0};
    Ray3 line;
    EXPECT_EQ(QYRay3FromPoints(&line, &a, &b), &line);
    EXPECT_FLOAT_EQ(line.directionX, 1);
    EXPECT_FLOAT_EQ(QYRay3FromPointsLength(&line, &a, &b), 2);
    const Vector3 same = a;
    EXPECT_EQ(QYRay3FromPointsLength(&line, &a, &same), 0);
    EXPECT_EQ(line.directionX, 0); // a zero direction, not NaN

    QYRay3FromPoints(&line, &a, &b);
    const Vector3 p = {5, 1, 0};
    EXPECT_FLOAT_EQ(QYRay3PointParameter(&p, &line), 4);
    Vector3 foot;
    QYRay3ClosestPoint(&p, &line, &foot);
    rayExpectVector(foot, 5, 0, 0);
    EXPECT_FLOAT_EQ(QYRay3PointDistance(&p, &line), 1);
    EXPECT_EQ(QYRay3PointDistance(&a, &line), 0);

    struct SegmentCase {
        Vector3 p;
        Vector3 closest;
        float fromStart;
        float distance;
    };
    const SegmentCase cases[] = {
        {{5, 1, 0}, {3, 0, 0}, 2, std::sqrt(5.0f)}, // past the end
        {{-4, 0, 0}, {1, 0, 0}, 0, 5},              // before the start
        {{2, 0, 3}, {2, 0, 0}, 1, 3},               // beside the middle
    };
    for (const SegmentCase& c : cases) {
        Vector3 closest;
        EXPECT_FLOAT_EQ(QYSegment3ClosestPoint(&c.p, &a, &b, &closest), c.fromStart);
        rayExpectVector(closest, c.closest.x, c.closest.y, c.closest.z);
        EXPECT_FLOAT_EQ(QYSegment3PointDistance(&c.p, &a, &b), c.distance);
        EXPECT_FLOAT_EQ(QYSegment3ClosestPointDistanceFromStart(&c.p, &a, &b), c.fromStart);
    }
    // A segment of one point has no direction: everything is closest to its start.
    Vector3 closest;
    EXPECT_EQ(QYSegment3ClosestPoint(&b, &a, &a, &closest), 0);
    rayExpectVector(closest, 1, 0, 0);
}

TEST(QYRay2, SlabTestAgainstRectangles) {
    const Rect2 unit = {0, 0, 1, 1};
    struct Case {
        Vector2 origin;
        Vector2 direction;
        float t;
        Vector2 normal;
    };
    const Case cases[] = {
        {{-5, 0.5f}, {1, 0}, 5, {-1, 0}},
        {{6, 0.5f}, {-1, 0}, 5, {1, 0}},
        {{0.5f, -5}, {0, 1}, 5, {0, -1}},
        {{0.5f, 3}, {0, -1}, 2, {0, 1}},
        {{-1, -2}, {1, 1}, 2, {0, -1}},         // the y slab is entered last
        {{0.5f, 0.5f}, {1, 0}, -0.5f, {-1, 0}}, // from inside: negative entry
        {{-5, 5}, {1, 0}, INFINITY, {9, 9}},
        {{-5, 0.5f}, {-1, 0}, -6, {1, 0}}, // pointing away: the entry lies behind, for the caller to drop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y);
        Vector2 normal = {9, 9};
        expectParameter(QYRay2IntersectRect2(&c.origin, &c.direction, &unit, &normal), c.t);
        EXPECT_EQ(normal.x, c.normal.x);
        EXPECT_EQ(normal.y, c.normal.y);
        expectParameter(QYRay2IntersectRect2(&c.origin, &c.direction, &unit, nullptr), c.t);
    }
}

TEST(QYRay3, SlabTestAgainstBoxes) {
    const Box3 unit = {0, 0, 0, 1, 1, 1};
    struct Case {
        Vector3 origin;
        Vector3 direction;
        float t;
        Vector3 normal;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 5}, {0, 0, -1}, 4, {0, 0, 1}},  {{0.5f, 0.5f, -3}, {0, 0, 1}, 3, {0, 0, -1}},
        {{-2, 0.5f, 0.5f}, {1, 0, 0}, 2, {-1, 0, 0}}, {{0.5f, 4, 0.5f}, {0, -1, 0}, 3, {0, 1, 0}},
        {{2, 2, 5}, {0, 0, -1}, INFINITY, {9, 9, 9}}, {{0.5f, 0.5f, 5}, {1, 0, 0}, INFINITY, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << "," << c.origin.z);
        Vector3 normal = {9, 9, 9};
        expectParameter(QYRay3IntersectBox3(&c.origin, &c.direction, &unit, &normal), c.t);
        rayExpectVector(normal, c.normal.x, c.normal.y, c.normal.z, 0);
    }
}

TEST(QYRay2, SegmentsAndPolygons) {
    const Vector2 o = {0, 0}, east = {1, 0};
    struct Case {
        Vector2 p0;
        Vector2 p1;
        float t;
        Vector2 normal;
    };
    const Case cases[] = {
        {{2, -1}, {2, 1}, 2, {1, 0}},
        {{2, 1}, {2, -1}, 2, {-1, 0}},         // the right-hand normal whatever side the ray comes from
        {{-2, -1}, {-2, 1}, INFINITY, {9, 9}}, // behind
        {{2, 0.5f}, {2, 1}, INFINITY, {9, 9}}, // beside the end
        {{2, 0}, {2, 4}, 2, {4.0f / 4, 0}},    // on an end point
        {{1, 0}, {3, 0}, INFINITY, {9, 9}},    // parallel
        {{2, 2}, {2, 2}, INFINITY, {9, 9}},    // a point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0.x << "," << c.p0.y << " " << c.p1.x << "," << c.p1.y);
        Vector2 normal = {9, 9};
        expectParameter(QYRay2IntersectSegment(&o, &east, &c.p0, &c.p1, &normal), c.t);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-6f);
    }

    const Vector2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vector2 left = {-1, 0.5f};
    Vector2 normal = {9, 9};
    EXPECT_FLOAT_EQ(QYRay2IntersectPolygon(&left, &east, square, 4, &normal), 1);
    EXPECT_FLOAT_EQ(normal.x, -1);
    EXPECT_FLOAT_EQ(normal.y, 0);
    // From inside, the closing edge's far side is the hit, with its outward normal.
    const Vector2 inside = {0.5f, 0.5f};
    EXPECT_FLOAT_EQ(QYRay2IntersectPolygon(&inside, &east, square, 4, &normal), 0.5f);
    EXPECT_FLOAT_EQ(normal.x, 1);
    // Through a corner two edges tie and the earlier keeps the hit.
    const Vector2 below = {-1, -1}, diagonal = {1, 1};
    EXPECT_FLOAT_EQ(QYRay2IntersectPolygon(&below, &diagonal, square, 4, &normal), 1);
    EXPECT_FLOAT_EQ(normal.y, -1);
    // A miss and an empty polygon write (0, 0).
    const Vector2 far = {-1, 5};
    normal = {9, 9};
    EXPECT_EQ(QYRay2IntersectPolygon(&far, &east, square, 4, &normal), INFINITY);
    EXPECT_EQ(normal.x, 0);
    EXPECT_EQ(normal.y, 0);
    normal = {9, 9};
    EXPECT_EQ(QYRay2IntersectPolygon(&left, &east, square, 0, &normal), INFINITY);
    EXPECT_EQ(normal.x, 0);
    EXPECT_EQ(QYRay2IntersectPolygon(&left, &east, square, 4, nullptr), 1);
}

TEST(QYRay3, TrianglesByMollerTrumbore) {
    const Vector3 v0 = {0, 0, 0}, v1 = {1, 0, 0}, v2 = {0, 1, 0}, down = {0, 0, -1}, up = {0, 0, 1};
    struct Case {
        Vector3 origin;
        const Vector3* direction;
        float t;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 1}, &down, 1},         {{0.25f, 0.25f, -2}, &up, 2}, // from behind: both sides count
        {{0.75f, 0.75f, 1}, &down, INFINITY},  // inside the parallelogram, outside the triangle
        {{0.25f, 0.25f, -1}, &down, INFINITY}, // behind the origin
        {{0.25f, 0.25f, 0}, &down, INFINITY},  // starting on the triangle: t = 0 is a miss
        {{0.5f, 0.5f, 1}, &down, 1},           // on the long edge
        {{-0.1f, 0.5f, 1}, &down, INFINITY},   // past edge 0-2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << "," << c.origin.z);
        Vector3 normal = {9, 9, 9};
        const float t = QYRay3IntersectTriangle(&c.origin, c.direction, &v0, &v1, &v2, &normal);
        expectParameter(t, c.t);
        if (std::isinf(c.t)) {
            rayExpectVector(normal, 9, 9, 9, 0);
        } else {
            rayExpectVector(normal, 0, 0, 1, 0); // e1 × e2, not normalised
        }
    }
    // A ray in the triangle's plane, and a degenerate triangle, miss.
    const Vector3 origin = {-1, 0.25f, 0}, along = {1, 0, 0};
    EXPECT_EQ(QYRay3IntersectTriangle(&origin, &along, &v0, &v1, &v2, nullptr), INFINITY);
    const Vector3 above = {0.5f, 0, 1};
    EXPECT_EQ(QYRay3IntersectTriangle(&above, &down, &v0, &v1, &v1, nullptr), INFINITY);
}

} // namespace
