// The free geometry functions. Everything is single-precision arithmetic; comparisons are
// written so that a NaN makes a test fail rather than pass.
#include "engine/foundation/PuxGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Threshold below which a squared length or a cross product counts as zero in the segment and ray
// tests, and at or below which a quad margin is treated as no margin.
constexpr float Epsilon = 1.1920929e-7f;
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Exact coordinate equality, used to catch identical and shared ends before any division.
bool Equal(PuxPoint a, PuxPoint b) {
    return a.x == b.x && a.y == b.y;
}

// One slab of the ray-rect test: the ray parameters at which the ray crosses the near and the
// far line of the slab. A ray parallel to the slab and lying on one of its lines gives 0 times
// infinity; it runs along the slab's border, which counts as inside.
void SlabRange(float low, float high, float origin, float inverse, float* nearest, float* farthest) {
    *nearest = ((inverse < 0 ? high : low) - origin) * inverse;
    *farthest = ((inverse < 0 ? low : high) - origin) * inverse;
    // With a negative inverse the ray runs toward decreasing values and meets high first, so
    // swapping the lines keeps nearest <= farthest. The NaN replacements give a border-running ray
    // an unbounded range, so this slab never rejects it.
    if (std::isnan(*nearest)) *nearest = -Infinity;
    if (std::isnan(*farthest)) *farthest = Infinity;
}

// Angle in degrees in [0, 360), measured from +y toward +x because atan2 takes x first: (0, 1)
// gives 0, (1, 0) gives 90, (0, -1) gives 180 and (-1, 0) gives 270.
float Bearing(PuxPoint vector) {
    float degrees = std::atan2(vector.x, vector.y) * 57.295776f;
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

PuxRect PuxPointsBounds(std::span<const PuxPoint> points) {
    // Starts inverted so the first point sets all four sides; a single point (3, 4) gives origin
    // and corner both (3, 4).
    PuxRect bounds{{99999, 99999}, {-99999, -99999}};
    for (PuxPoint point : points) {
        if (point.x < bounds.origin.x) bounds.origin.x = point.x;
        if (point.y < bounds.origin.y) bounds.origin.y = point.y;
        if (point.x > bounds.corner.x) bounds.corner.x = point.x;
        if (point.y > bounds.corner.y) bounds.corner.y = point.y;
    }
    return bounds;
}

// Crossings of a ray from the point toward increasing y; the half-open x interval counts a ray
// through a corner once, and vertical edges never count.
bool PuxPointInPolygon(PuxPoint point, std::span<const PuxPoint> points, bool onEdgeResult) {
    if (points.empty()) return false;
    bool inside = false;
    // Starting from the last corner makes the first edge the closing one, from the last corner
    // back to the first.
    PuxPoint previous = points.back();
    for (PuxPoint current : points) {
        // a and b are squared distances to the edge's ends; (sqrt a + sqrt b)^2 equals the edge's
        // squared length only for a point on it and grows as the point moves off, so the test
        // below checks that difference against 1e-10.
        float a = PuxPointDistanceSquared(point, current);
        float b = PuxPointDistanceSquared(point, previous);
        // The two distances add up to the edge's length only on the edge.
        if (a + b + 2 * std::sqrt(a * b) - PuxPointDistanceSquared(current, previous) < 1e-10f) {
            return onEdgeResult;
        }
        PuxPoint left = current;
        PuxPoint right = previous;
        // Orders the edge so left has the smaller x; with equal x no point satisfies left.x <
        // point.x <= right.x, which is why vertical edges never toggle.
        if (previous.x < current.x) std::swap(left, right);
        // The cross-product test holds when the point lies below the edge's line at its x, so a
        // ray toward increasing y crosses the edge.
        if (left.x < point.x && point.x <= right.x &&
            (point.x - left.x) * (right.y - left.y) > (point.y - left.y) * (right.x - left.x)) {
            inside = !inside;
        }
        previous = current;
    }
    return inside;
}

// Changes the argument in place and returns the result; a zero vector, or one whose squared length
// is NaN and fails > 0, comes back unchanged.
PuxPoint PuxPointNormalize(PuxPoint& vector) {
    float lengthSquared = vector.x * vector.x + vector.y * vector.y;
    if (lengthSquared > 0) {
        float length = std::sqrt(lengthSquared);
        vector.x /= length;
        vector.y /= length;
    }
    return vector;
}

float PuxPointDistanceSquared(PuxPoint a, PuxPoint b) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

PuxPoint PuxClosestPointOnSegment(PuxPoint point, PuxPoint a, PuxPoint b) {
    // Coincident ends would make the projection below divide by zero.
    if (Equal(a, b)) return a;
    PuxPoint direction = PuxPointSubtract(b, a);
    // t is the projection in units of the segment, and values outside [0, 1] snap to the nearer
    // end. Example: a (0,0), b (10,0) and point (3,5) give t 0.3 and (3,0); point (-2,1) gives t
    // -0.2 and a.
    float t = PuxPointDot(PuxPointSubtract(point, a), direction) / PuxPointDot(direction, direction);
    if (t < 0) return a;
    if (t > 1) return b;
    return PuxPoint(a.x + t * direction.x, a.y + t * direction.y);
}

float PuxPointSegmentDistance(PuxPoint point, PuxPoint a, PuxPoint b) {
    return std::sqrt(PuxPointDistanceSquared(point, PuxClosestPointOnSegment(point, a, b)));
}

bool PuxSegmentsCrossWithin(PuxPoint p, PuxPoint q, PuxPoint r, PuxPoint s, float margin,
                            PuxPoint* crossing) {
    PuxPoint along = PuxPointSubtract(q, p);
    float lengthSquared = PuxPointDot(along, along);
    float length = std::sqrt(lengthSquared);
    if (lengthSquared <= Epsilon || length <= 0) return false;
    // u has unit length, so t below comes out in length units and fraction rescales it to 0..1; v
    // is left unscaled, so k is already a fraction of r-s. Example: p (0,0), q (4,0), r (2,-1), s
    // (2,1) give t 2, fraction 0.5, k 0.5 and crossing (2,0).
    PuxPoint u(along.x / length, along.y / length);
    PuxPoint v = PuxPointSubtract(s, r);
    float c = PuxPointCross(u, v);
    if (std::fabs(c) < Epsilon) return false;
    PuxPoint w = PuxPointSubtract(p, r);
    float t = PuxPointCross(v, w) / c;
    float k = PuxPointCross(u, w) / c;
    float fraction = t / length;
    // The negated conjunction rejects a NaN parameter; with margin 0 both ends are excluded, and a
    // positive margin trims that share of each segment from either end.
    if (!(margin < fraction && fraction < 1 - margin && margin < k && k < 1 - margin)) return false;
    if (crossing != nullptr) *crossing = PuxPoint(p.x + t * u.x, p.y + t * u.y);
    return true;
}

bool PuxSegmentsCross(PuxPoint p, PuxPoint q, PuxPoint r, PuxPoint s, PuxPoint* crossing) {
    return PuxSegmentsCrossWithin(p, q, r, s, 0, crossing);
}

bool PuxSegmentsIntersect(PuxPoint p1, PuxPoint p2, PuxPoint q1, PuxPoint q2, PuxPoint* intersection) {
    // Identical segments report true without writing intersection.
    if ((Equal(p1, q1) && Equal(p2, q2)) || (Equal(p1, q2) && Equal(p2, q1))) return true;
    if (Equal(p1, q1) || Equal(p2, q1) || Equal(p1, q2) || Equal(p2, q2)) return false;
    PuxPoint r = PuxPointSubtract(p2, p1);
    PuxPoint s = PuxPointSubtract(q2, q1);
    float d = PuxPointCross(r, s);
    // Parallel and collinear segments: the quotients below would be infinite or NaN.
    if (d == 0) return false;
    PuxPoint offset = PuxPointSubtract(p1, q1);
    float u = PuxPointCross(r, offset) / d;
    float t = PuxPointCross(s, offset) / d;
    // t and u are fractions along p1-p2 and q1-q2; the closed range admits an end of one segment
    // lying inside the other.
    if (!(0 <= u && u <= 1 && 0 <= t && t <= 1)) return false;
    if (intersection != nullptr) *intersection = PuxPoint(p1.x + t * r.x, p1.y + t * r.y);
    return true;
}

float PuxRayRectDistance(PuxPoint origin, PuxPoint direction, PuxRect rect, PuxPoint* normal) {
    // A zero direction component gives an infinite inverse, so SlabRange yields an unbounded range
    // for that axis when the origin lies strictly inside the slab, and a range starting at
    // infinity otherwise, which the overlap test rejects.
    float inverseX = 1.0f / direction.x;
    float inverseY = 1.0f / direction.y;
    float nearX, farX, nearY, farY;
    SlabRange(std::min(rect.origin.x, rect.corner.x), std::max(rect.origin.x, rect.corner.x), origin.x,
              inverseX, &nearX, &farX);
    SlabRange(std::min(rect.origin.y, rect.corner.y), std::max(rect.origin.y, rect.corner.y), origin.y,
              inverseY, &nearY, &farY);
    // The slab ranges must overlap; the entry is the larger near value, and its slab decides the
    // side hit. Example: origin (0,0), direction (1,0), rect x 2..4 and y -1..1 give nearX 2, farX
    // 4, nearY -infinity, farY infinity, so the result is 2 with normal (-1, 0).
    if (nearX > farY || nearY > farX) return Infinity;
    if (nearY > nearX) {
        if (normal != nullptr) *normal = inverseY < 0 ? PuxPoint(0, 1) : PuxPoint(0, -1);
        return nearY;
    }
    if (normal != nullptr) *normal = inverseX < 0 ? PuxPoint(1, 0) : PuxPoint(-1, 0);
    return nearX;
}

float PuxSegmentDistance(PuxPoint origin, PuxPoint direction, PuxPoint a, PuxPoint b, PuxPoint* normal) {
    PuxPoint s = PuxPointSubtract(b, a);
    float c = PuxPointCross(direction, s);
    // The negated form also rejects a NaN cross product; below Epsilon the ray is treated as
    // parallel and misses.
    if (!(std::fabs(c) >= Epsilon)) return Infinity;
    PuxPoint offset = PuxPointSubtract(origin, a);
    // t is the ray parameter and k the fraction along a-b at the meeting point; only hits at or
    // ahead of the origin and within the segment, ends included, count.
    float t = PuxPointCross(s, offset) / c;
    float k = PuxPointCross(direction, offset) / c;
    if (!(t >= 0 && 0 <= k && k <= 1)) return Infinity;
    if (normal != nullptr) {
        float lengthSquared = PuxPointDot(s, s);
        if (lengthSquared <= Epsilon) {
            *normal = PuxPoint(0, 0);
        } else {
            // The normal is the segment direction turned a quarter, so a segment from (0,0) to
            // (1,0) gets (0, -1) whichever side the ray comes from.
            float length = std::sqrt(lengthSquared);
            *normal = PuxPoint(s.y / length, -s.x / length);
        }
    }
    return t;
}

float PuxPolygonDistance(PuxPoint origin, PuxPoint direction, std::span<const PuxPoint> points,
                         PuxPoint* normal) {
    float best = Infinity;
    PuxPoint bestNormal(0, 0);
    // Every edge, including the closing one from the last point to the first, is tested, and
    // strict < keeps the first of equal hits. With no points or one point there is no usable edge,
    // and the result is infinity.
    for (size_t i = 0; i < points.size(); i++) {
        PuxPoint edgeNormal(0, 0);
        float distance =
            PuxSegmentDistance(origin, direction, points[i], points[(i + 1) % points.size()], &edgeNormal);
        if (distance < best) {
            best = distance;
            bestNormal = edgeNormal;
        }
    }
    if (normal != nullptr) *normal = bestNormal;
    return best;
}

bool PuxCircleIntersectsRect(PuxPoint centre, float radius, PuxRect rect) {
    // Works in the rect's frame, folded by fabs into one quadrant, so the rect's corners may be
    // given in either order.
    float halfWidth = std::fabs(rect.corner.x - rect.origin.x) / 2;
    float halfHeight = std::fabs(rect.corner.y - rect.origin.y) / 2;
    float dx = std::fabs(centre.x - (rect.origin.x + rect.corner.x) / 2);
    float dy = std::fabs(centre.y - (rect.origin.y + rect.corner.y) / 2);
    if (dx > halfWidth + radius || dy > halfHeight + radius) return false;
    // Past the first test the centre is within radius of the rect on both axes. If it also lies
    // within the rect's span on one axis, a side is nearest; otherwise only the nearest corner is
    // checked. Example: rect (0,0)-(4,2), centre (6,3) and radius 2 give dx 4, dy 2 and corner
    // offset (2,1), and 5 > 4, so there is no overlap.
    if (dx <= halfWidth || dy <= halfHeight) return true;
    float cornerX = dx - halfWidth;
    float cornerY = dy - halfHeight;
    return cornerX * cornerX + cornerY * cornerY <= radius * radius;
}

bool PuxTriangleContainsPoint(const PuxTriangle& triangle, PuxPoint point) {
    PuxPoint a(triangle.x[0], triangle.y[0]);
    // e0 runs to corner C and e1 to corner B, so u weights C and v weights B in the barycentric
    // solve.
    PuxPoint e0 = PuxPointSubtract(PuxPoint(triangle.x[2], triangle.y[2]), a);
    PuxPoint e1 = PuxPointSubtract(PuxPoint(triangle.x[1], triangle.y[1]), a);
    PuxPoint e2 = PuxPointSubtract(point, a);
    float d00 = PuxPointDot(e0, e0);
    float d01 = PuxPointDot(e0, e1);
    float d02 = PuxPointDot(e0, e2);
    float d11 = PuxPointDot(e1, e1);
    float d12 = PuxPointDot(e1, e2);
    float denominator = d11 * d00 - d01 * d01;
    // Corners on one line: the coordinates would be infinite or NaN, and none of those passes
    // the test below, so a triangle without area holds nothing.
    if (denominator == 0) return false;
    // The reciprocal is taken in double and then narrowed to float.
    float inverse = static_cast<float>(1.0 / static_cast<double>(denominator));
    float u = (d11 * d02 - d12 * d01) * inverse;
    float v = (d12 * d00 - d02 * d01) * inverse;
    return u >= 0 && v >= 0 && u + v < 1;
}

bool PuxTriangleIntersectsRect(const PuxTriangle& triangle, PuxRect rect) {
    // Normalises the rect so its corners may come either way round. The stages then check triangle
    // corners in the rect, rect corners in the triangle, and edges crossing.
    float xMin = std::min(rect.origin.x, rect.corner.x);
    float xMax = std::max(rect.origin.x, rect.corner.x);
    float yMin = std::min(rect.origin.y, rect.corner.y);
    float yMax = std::max(rect.origin.y, rect.corner.y);
    for (int i = 0; i < 3; i++) {
        float x = triangle.x[i];
        float y = triangle.y[i];
        if (xMin <= x && x <= xMax && yMin <= y && y <= yMax) return true;
    }
    // The order sets the pairing below: consecutive entries, wrapping, give the top (0-1), a
    // diagonal (1-2), the bottom (2-3) and the other diagonal (3-0).
    const PuxPoint corners[4] = {{xMin, yMax}, {xMax, yMax}, {xMin, yMin}, {xMax, yMin}};
    for (PuxPoint corner : corners) {
        if (PuxTriangleContainsPoint(triangle, corner)) return true;
    }
    // The top and bottom sides and the two diagonals: an edge that passes through the rect
    // without ending in it crosses one of them.
    for (int edge = 0; edge < 3; edge++) {
        PuxPoint start(triangle.x[edge], triangle.y[edge]);
        PuxPoint end(triangle.x[(edge + 1) % 3], triangle.y[(edge + 1) % 3]);
        for (int side = 0; side < 4; side++) {
            if (PuxSegmentsCross(start, end, corners[side], corners[(side + 1) % 4])) return true;
        }
    }
    return false;
}

bool PuxQuadContainsPoint(const PuxQuad& quad, PuxPoint point, float margin) {
    // A margin of Epsilon or less is ignored, and the raw cross products are compared against 0.
    bool withMargin = std::fabs(margin) > Epsilon;
    for (int i = 0; i < 4; i++) {
        PuxPoint start = quad.points[i];
        PuxPoint edge = PuxPointSubtract(quad.points[(i + 1) % 4], start);
        float side = PuxPointCross(edge, PuxPointSubtract(point, start));
        if (withMargin) {
            // A corner repeated: its edge has no direction and constrains nothing, as it does
            // without a margin, where its cross product is 0.
            float length = std::sqrt(PuxPointDot(edge, edge));
            if (length == 0) continue;
            // Dividing by the edge length turns the cross product into a signed distance from the
            // edge's line, so a margin of 2 lets a point up to 2 units on the wrong side still
            // pass.
            side = side / length - margin;
        }
        // A NaN side fails this test and rejects the point.
        if (!(side <= 0)) return false;
    }
    return true;
}

void PuxQuadNormalize(PuxQuad& quad) {
    PuxPoint* p = quad.points;
    bool allZero = true;
    for (int i = 0; i < 4; i++) {
        if (p[i].x != 0 || p[i].y != 0) allZero = false;
    }
    // An all-zero quad is left untouched.
    if (allZero) return;
    // Brings the corner with the least x, ties broken by the least y, to p[0].
    for (int i = 1; i < 4; i++) {
        if (p[0].x > p[i].x || (p[0].x == p[i].x && p[0].y > p[i].y)) std::swap(p[0], p[i]);
    }
    float g = Bearing(PuxPointSubtract(p[1], p[0]));
    float h = Bearing(PuxPointSubtract(p[2], p[0]));
    float l = Bearing(PuxPointSubtract(p[3], p[0]));
    // Moves the corner with the smallest bearing from p[0] into p[1]; equal bearings can leave the
    // order as it was.
    if (!(g < h && g < l)) {
        if (g > h && h < l) {
            std::swap(p[1], p[2]);
        } else if (g > l && h > l) {
            std::swap(p[1], p[3]);
        }
    }
    // Puts whichever of the remaining two has the smaller bearing as seen from p[1] into p[2].
    if (!(Bearing(PuxPointSubtract(p[2], p[1])) < Bearing(PuxPointSubtract(p[3], p[1]))))
        std::swap(p[2], p[3]);
}
