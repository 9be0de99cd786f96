// Free 2-D geometry functions: bounds, point-in-polygon, distances to segments, segment crossing
// and intersection, ray casts, overlap of circles and triangles with rects, and quad tests.
// Pure functions in 32-bit float arithmetic; no state, no allocation.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <span>

// The smallest rect holding the points; no points give (99999, 99999, -99999, -99999).
PuxRect PuxPointsBounds(std::span<const PuxPoint> points);
// Even-odd test of the closed polygon; a point on an edge or corner gives onEdgeResult, no
// points give false.
bool PuxPointInPolygon(PuxPoint point, std::span<const PuxPoint> points, bool onEdgeResult);
// Scales the vector to unit length unless it is zero; returns it.
PuxPoint PuxPointNormalize(PuxPoint& vector);
float PuxPointDistanceSquared(PuxPoint a, PuxPoint b);
PuxPoint PuxClosestPointOnSegment(PuxPoint point, PuxPoint a, PuxPoint b);
float PuxPointSegmentDistance(PuxPoint point, PuxPoint a, PuxPoint b);

// True when p-q and r-s cross with both segment parameters inside (margin, 1 - margin); the
// crossing point goes to crossing when given. Parallel or vanishing segments never cross.
bool PuxSegmentsCrossWithin(PuxPoint p, PuxPoint q, PuxPoint r, PuxPoint s, float margin,
                            PuxPoint* crossing = nullptr);
// The same with margin 0: touching at an end does not count.
bool PuxSegmentsCross(PuxPoint p, PuxPoint q, PuxPoint r, PuxPoint s, PuxPoint* crossing = nullptr);
// True for the same segment either way round and for segments meeting within both (ends
// included); false for segments sharing an end, and for parallel ones.
bool PuxSegmentsIntersect(PuxPoint p1, PuxPoint p2, PuxPoint q1, PuxPoint q2,
                          PuxPoint* intersection = nullptr);

// Ray casts. Results are ray parameters in units of the direction's length; +infinity is a
// miss. The normal of the side or segment hit goes to normal when given.
float PuxRayRectDistance(PuxPoint origin, PuxPoint direction, PuxRect rect, PuxPoint* normal = nullptr);
float PuxSegmentDistance(PuxPoint origin, PuxPoint direction, PuxPoint a, PuxPoint b,
                         PuxPoint* normal = nullptr);
// The nearest hit on the closed outline of the points; the normal is (0, 0) on a miss.
float PuxPolygonDistance(PuxPoint origin, PuxPoint direction, std::span<const PuxPoint> points,
                         PuxPoint* normal = nullptr);

bool PuxCircleIntersectsRect(PuxPoint centre, float radius, PuxRect rect);
// Barycentric test against corners A, B, C: points on the edges A-B and A-C count as inside,
// points on B-C do not, and a triangle of zero area holds nothing.
bool PuxTriangleContainsPoint(const PuxTriangle& triangle, PuxPoint point);
bool PuxTriangleIntersectsRect(const PuxTriangle& triangle, PuxRect rect);
// True when the point lies on the clockwise side (y up) of every edge p0-p1, p1-p2, p2-p3,
// p3-p0, or within margin of it; a negative margin shrinks the quad.
bool PuxQuadContainsPoint(const PuxQuad& quad, PuxPoint point, float margin);
// Reorders the corners in place: the leftmost first, the others by bearing from it.
void PuxQuadNormalize(PuxQuad& quad);
