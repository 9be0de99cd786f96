// Geometric queries over the value records: projection onto planes and lines, distances to lines
// and segments, and ray casts against planes, rectangles, boxes, segments, polygons and
// triangles. A cast returns the ray parameter t of the hit (origin + t × direction), +infinity
// for a miss.
#pragma once

#include "platform/QYVector.h"

#include <cstdint>

// Plane normals and 3D ray directions are expected to be of unit length; the line functions read
// a Ray3 as an infinite line.

// The foot of p on the plane.
void QYPlaneProjectPoint(const Vector3* p, const Plane* plane, Vector3* out);
// The parameter where the ray meets the plane (negative behind the origin); +infinity when the
// ray runs parallel to it.
float QYRayPlaneDistance(const Vector3* origin, const Vector3* direction, const Plane* plane);
// As QYRayPlaneDistance, for a ray that runs against the normal only: +infinity when it runs
// with the normal or parallel to the plane.
float QYRayPlaneDistanceFrontFace(const Vector3* origin, const Vector3* direction, const Plane* plane);
// The ray from a towards b with a unit direction; returns out.
Ray3* QYRay3FromPoints(Ray3* out, const Vector3* a, const Vector3* b);
// The same ray; returns the distance from a to b.
float QYRay3FromPointsLength(Ray3* out, const Vector3* a, const Vector3* b);
// The parameter of p's foot on the line.
float QYRay3PointParameter(const Vector3* p, const Ray3* line);
void QYRay3ClosestPoint(const Vector3* p, const Ray3* line, Vector3* out);
float QYRay3PointDistance(const Vector3* p, const Ray3* line);
// Writes the point of the segment a-b closest to p and returns its distance from a.
float QYSegment3ClosestPoint(const Vector3* p, const Vector3* a, const Vector3* b, Vector3* out);
float QYSegment3PointDistance(const Vector3* p, const Vector3* a, const Vector3* b);
float QYSegment3ClosestPointDistanceFromStart(const Vector3* p, const Vector3* a, const Vector3* b);

// The casts write the normal (when not NULL) only on a hit, except the polygon's, which always
// writes one. The slab tests return the entry parameter, which is negative when the origin is
// inside or past the shape: callers that want hits ahead test t ≥ 0.
float QYRay2IntersectRect2(const Vector2* origin, const Vector2* direction, const Rect2* r, Vector2* normal);
float QYRay3IntersectBox3(const Vector3* origin, const Vector3* direction, const Box3* b, Vector3* normal);
// Hits at or ahead of the origin; the normal is the segment's unit right-hand normal whatever the
// side the ray comes from (outwards for a counter-clockwise polygon, y up).
float QYRay2IntersectSegment(const Vector2* origin, const Vector2* direction, const Vector2* p0,
                             const Vector2* p1, Vector2* normal);
// The nearest hit on the edges of the closed polygon (the earlier edge on a tie); the normal is
// the winning edge's, or (0, 0) on a miss.
float QYRay2IntersectPolygon(const Vector2* origin, const Vector2* direction, const Vector2* points,
                             uint32_t count, Vector2* normal);
// Hits from either side, at least 1.1920929e-7 ahead; the normal is e1 × e2, not normalised.
float QYRay3IntersectTriangle(const Vector3* origin, const Vector3* direction, const Vector3* vertex0,
                              const Vector3* vertex1, const Vector3* vertex2, Vector3* normal);
