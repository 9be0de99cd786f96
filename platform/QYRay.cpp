// The queries in plain floats, each a fixed number of operations; square roots are taken only
// for lengths the result needs (the normals of edges actually hit).
#include "platform/QYRay.h"

#include "platform/QYMathInline.h"

#include <cmath>

namespace {

// The cutoff below which a denominator or determinant counts as zero, and the least t a triangle
// hit may have.
constexpr float kEpsilon = 1.1920929e-7f;

Vector3 normalOf(const Plane& plane) {
    return {plane.nx, plane.ny, plane.nz};
}

Vector3 originOf(const Ray3& ray) {
    return {ray.originX, ray.originY, ray.originZ};
}

Vector3 directionOf(const Ray3& ray) {
    return {ray.directionX, ray.directionY, ray.directionZ};
}

// The segment test without the normal, so that a polygon pays one square root at most.
float segmentParameter(const Vector2& o, const Vector2& dv, const Vector2& p0, const Vector2& p1) {
    // Solves o + t·dv = p0 + s·e by Cramer's rule; den near 0 means the ray runs along the edge, a
    // miss even where they overlap.
    const Vector2 e = {p1.x - p0.x, p1.y - p0.y};
    const float den = e.y * dv.x - e.x * dv.y;
    if (std::fabs(den) < kEpsilon) return INFINITY;
    // For o = (0, 0), dv = (1, 0) and the edge (2, −1) to (2, 1): e = (0, 2), den = 2, t = 4 / 2 =
    // 2 and s = 1 / 2 = 0.5, the midpoint.
    const float t = (e.x * (o.y - p0.y) - e.y * (o.x - p0.x)) / den;
    if (t < 0) return INFINITY;
    const float s = (dv.x * (o.y - p0.y) - dv.y * (o.x - p0.x)) / den;
    // s is the fraction along the edge and both ends count, so a ray through a shared vertex meets
    // both edges at the same t.
    if (s < 0 || s > 1) return INFINITY;
    return t;
}

// (e.y, −e.x) / |e|, zero for a zero-length edge.
Vector2 rightNormal(const Vector2& p0, const Vector2& p1) {
    // The edge turned a quarter clockwise: the edge (0, 2) gives (2, 0), normalised to (1, 0).
    const Vector2 right = {p1.y - p0.y, -(p1.x - p0.x)};
    Vector2 unit;
    QYVector2Normalize(&right, &unit);
    return unit;
}

} // namespace

void QYPlaneProjectPoint(const Vector3* p, const Plane* plane, Vector3* out) {
    const Vector3 n = normalOf(*plane), q = *p;
    // For the plane n·x = d, c is the signed step along a unit n: n = (0, 0, 1), d = 3 and p = (1,
    // 1, 5) give c = −2 and (1, 1, 3).
    const float c = plane->d - qymath::dot(n, q);
    *out = {std::fma(n.x, c, q.x), std::fma(n.y, c, q.y), std::fma(n.z, c, q.z)};
}

float QYRayPlaneDistance(const Vector3* origin, const Vector3* direction, const Plane* plane) {
    const Vector3 n = normalOf(*plane);
    const float k = qymath::dot(n, *direction);
    if (std::fabs(k) < kEpsilon) return INFINITY;
    // Origin (0, 0, 0), direction (0, 0, 1) and the plane z = 5 give k = 1 and t = 5; a direction
    // along −z gives −5.
    return (plane->d - qymath::dot(n, *origin)) / k;
}

float QYRayPlaneDistanceFrontFace(const Vector3* origin, const Vector3* direction, const Plane* plane) {
    const Vector3 n = normalOf(*plane);
    const float k = qymath::dot(n, *direction);
    // A ray parallel to the plane misses it here as in the two-sided form, rather than dividing by
    // a k of about 0 into an infinity of either sign.
    if (!(k <= -kEpsilon)) return INFINITY;
    return (plane->d - qymath::dot(n, *origin)) / k;
}

Ray3* QYRay3FromPoints(Ray3* out, const Vector3* a, const Vector3* b) {
    QYRay3FromPointsLength(out, a, b);
    return out;
}

float QYRay3FromPointsLength(Ray3* out, const Vector3* a, const Vector3* b) {
    const Vector3 origin = *a, delta = qymath::subtract(*b, *a);
    Vector3 direction;
    const float length = QYVector3Normalize(&delta, &direction);
    *out = {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z};
    return length;
}

float QYRay3PointParameter(const Vector3* p, const Ray3* line) {
    const Vector3 dir = directionOf(*line), origin = originOf(*line);
    // dir·(p − origin) as two dot products; it is a distance along the line only for a unit dir.
    return qymath::dot(dir, *p) - qymath::dot(dir, origin);
}

void QYRay3ClosestPoint(const Vector3* p, const Ray3* line, Vector3* out) {
    const Vector3 dir = directionOf(*line), origin = originOf(*line);
    const float t = qymath::dot(dir, *p) - qymath::dot(dir, origin);
    *out = {std::fma(dir.x, t, origin.x), std::fma(dir.y, t, origin.y), std::fma(dir.z, t, origin.z)};
}

float QYRay3PointDistance(const Vector3* p, const Ray3* line) {
    const Vector3 dir = directionOf(*line);
    const Vector3 offset = qymath::subtract(*p, originOf(*line));
    // Removing the along-line part h·dir leaves the perpendicular offset: a line along x from the
    // origin and p = (3, 4, 0) give h = 3, across = (0, 4, 0) and 4.
    const float h = qymath::dot(dir, offset);
    const Vector3 across = qymath::subtract(offset, qymath::scale(dir, h));
    return QYVector3Length(&across);
}

float QYSegment3ClosestPoint(const Vector3* p, const Vector3* a, const Vector3* b, Vector3* out) {
    const Vector3 start = *a, delta = qymath::subtract(*b, *a);
    Vector3 dir;
    const float length = QYVector3Normalize(&delta, &dir);
    // Clamping to [0, length] keeps the point on the segment: a = (0, 0, 0), b = (10, 0, 0) and p
    // = (12, 3, 0) give 12 clamped to 10, so out is b.
    const float t = std::fmax(0.0f, std::fmin(qymath::dot(dir, *p) - qymath::dot(dir, start), length));
    *out = qymath::add(start, qymath::scale(dir, t));
    return t;
}

float QYSegment3PointDistance(const Vector3* p, const Vector3* a, const Vector3* b) {
    Vector3 closest;
    QYSegment3ClosestPoint(p, a, b, &closest);
    return QYVector3Distance(p, &closest);
}

float QYSegment3ClosestPointDistanceFromStart(const Vector3* p, const Vector3* a, const Vector3* b) {
    Vector3 closest;
    QYSegment3ClosestPoint(p, a, b, &closest);
    return QYVector3Distance(a, &closest);
}

float QYRay2IntersectRect2(const Vector2* origin, const Vector2* direction, const Rect2* r, Vector2* normal) {
    // A zero direction component gives an infinite inverse, and the comparisons decide.
    const float ix = 1 / direction->x, iy = 1 / direction->y;
    // Near and far faces swap for a negative direction, so each axis enters at the near value and
    // leaves at the far one.
    const float nearX = ix >= 0 ? r->x0 : r->x1, farX = ix >= 0 ? r->x1 : r->x0;
    const float nearY = iy >= 0 ? r->y0 : r->y1, farY = iy >= 0 ? r->y1 : r->y0;
    const float tnx = (nearX - origin->x) * ix, tfy = (farY - origin->y) * iy;
    // The ray misses when it leaves one slab before entering the other; these two cross checks are
    // the whole overlap test.
    if (tnx > tfy) return INFINITY;
    const float tny = (nearY - origin->y) * iy, tfx = (farX - origin->x) * ix;
    if (tny > tfx) return INFINITY;
    // The later entry names the face, x on a tie: origin (−2, 0.5), direction (1, 0) and the rect
    // 0..1 give tny = −infinity, tnx = 2 and the normal (−1, 0).
    if (tnx >= tny) {
        if (normal) *normal = {ix < 0 ? 1.0f : -1.0f, 0};
        return tnx;
    }
    if (normal) *normal = {0, iy < 0 ? 1.0f : -1.0f};
    return tny;
}

float QYRay3IntersectBox3(const Vector3* origin, const Vector3* direction, const Box3* b, Vector3* normal) {
    const float ix = 1 / direction->x, iy = 1 / direction->y;
    const float nearX = ix >= 0 ? b->x0 : b->x1, farX = ix >= 0 ? b->x1 : b->x0;
    const float nearY = iy >= 0 ? b->y0 : b->y1, farY = iy >= 0 ? b->y1 : b->y0;
    const float tnx = (nearX - origin->x) * ix, tfy = (farY - origin->y) * iy;
    if (tnx > tfy) return INFINITY;
    const float tny = (nearY - origin->y) * iy, tfx = (farX - origin->x) * ix;
    if (tny > tfx) return INFINITY;
    const float tmin = std::fmax(tnx, tny), tmax = std::fmin(tfx, tfy);
    const float iz = 1 / direction->z;
    const float nearZ = iz >= 0 ? b->z0 : b->z1, farZ = iz >= 0 ? b->z1 : b->z0;
    const float tfz = (farZ - origin->z) * iz;
    if (tmin > tfz) return INFINITY;
    const float tnz = (nearZ - origin->z) * iz;
    if (tnz > tmax) return INFINITY;
    // z names the face only when it enters strictly later; otherwise x or y wins, x on a tie.
    if (tmin < tnz) {
        if (normal) *normal = {0, 0, iz < 0 ? 1.0f : -1.0f};
        return tnz;
    }
    if (tnx >= tny) {
        if (normal) *normal = {ix < 0 ? 1.0f : -1.0f, 0, 0};
        return tnx;
    }
    if (normal) *normal = {0, iy < 0 ? 1.0f : -1.0f, 0};
    return tny;
}

float QYRay2IntersectSegment(const Vector2* origin, const Vector2* direction, const Vector2* p0,
                             const Vector2* p1, Vector2* normal) {
    const float t = segmentParameter(*origin, *direction, *p0, *p1);
    if (t == INFINITY) return INFINITY;
    if (normal) *normal = rightNormal(*p0, *p1);
    return t;
}

float QYRay2IntersectPolygon(const Vector2* origin, const Vector2* direction, const Vector2* points,
                             uint32_t count, Vector2* normal) {
    float best = INFINITY;
    uint32_t winner = 0;
    for (uint32_t i = 0; i < count; i++) {
        // (i + 1) % count joins the last point to the first; a count of 0 runs no edge and answers
        // +infinity with the normal (0, 0).
        const float t = segmentParameter(*origin, *direction, points[i], points[(i + 1) % count]);
        if (t < best) {
            best = t;
            winner = i;
        }
    }
    if (normal) {
        *normal =
            best == INFINITY ? Vector2{0, 0} : rightNormal(points[winner], points[(winner + 1) % count]);
    }
    return best;
}

float QYRay3IntersectTriangle(const Vector3* origin, const Vector3* direction, const Vector3* vertex0,
                              const Vector3* vertex1, const Vector3* vertex2, Vector3* normal) {
    const Vector3 e1 = qymath::subtract(*vertex1, *vertex0), e2 = qymath::subtract(*vertex2, *vertex0);
    const Vector3 pv = qymath::cross(*direction, e2);
    const float det = qymath::dot(e1, pv);
    // Möller–Trumbore: det near 0 means the ray runs parallel to the triangle's plane, and its
    // sign is not tested, so both faces hit.
    if (std::fabs(det) < kEpsilon) return INFINITY;
    const Vector3 s = qymath::subtract(*origin, *vertex0);
    const float u = qymath::dot(s, pv) / det;
    // u and v weight vertex1 and vertex2; the hit is inside when both are at least 0 and their sum
    // at most 1.
    if (u < 0 || u > 1) return INFINITY;
    const Vector3 qv = qymath::cross(s, e1);
    const float v = qymath::dot(*direction, qv) / det;
    if (v < 0 || u + v > 1) return INFINITY;
    const float t = qymath::dot(e2, qv) / det;
    // Hits closer than kEpsilon are refused, so a ray leaving the triangle's surface does not meet
    // it at its own origin.
    if (t < kEpsilon) return INFINITY;
    // e1 × e2 has twice the triangle's area as its length and points by the vertex winding, not
    // towards the ray.
    if (normal) *normal = qymath::cross(e1, e2);
    return t;
}
