// Geometry as engine objects: immutable point, rect and quad objects for containers and the
// dictionary forms, the polyline PuxLineObject that keeps its points by value, and the closed
// PuxPolygonObject that keeps its corners as point objects and caches its triangulation.
#pragma once

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxObject.h"

#include <cstdint>
#include <span>
#include <vector>

class PuxString;

class PuxPointObject : public PuxObject {
public:
    explicit PuxPointObject(PuxPoint point) : point(point) { type = PuxTypePointObject; }
    ~PuxPointObject() override;
    const char* className() override { return "PuxPointObject"; }
    PuxPoint pointValue(PuxPoint defaultPoint = PuxPoint{0, 0}) override { return point; }

    const PuxPoint point;
};

class PuxRectObject : public PuxObject {
public:
    explicit PuxRectObject(PuxRect rect) : rect(rect) { type = PuxTypeRectObject; }
    ~PuxRectObject() override;
    const char* className() override { return "PuxRectObject"; }
    // "((x0,y0),(x1,y1))"
    PuxString* description() override;

    const PuxRect rect;
};

class PuxQuadObject : public PuxObject {
public:
    explicit PuxQuadObject(PuxQuad quad) : quad(quad) { type = PuxTypeQuadObject; }
    ~PuxQuadObject() override;
    const char* className() override { return "PuxQuadObject"; }
    // "((x,y),(x,y),(x,y),(x,y))", corners 0 to 3
    PuxString* description() override;

    const PuxQuad quad;
};

// Autoreleased (With) and caller-owned (Create) value objects.
PuxPointObject* PuxPointObjectWithPoint(PuxPoint point);
PuxPointObject* PuxPointObjectCreateWithPoint(PuxPoint point);
// A null object gives the point (0, 0).
PuxPointObject* PuxPointObjectWithPointObject(PuxPointObject* other);
PuxRectObject* PuxRectObjectWithRect(PuxRect rect);
PuxRectObject* PuxRectObjectCreateWithRect(PuxRect rect);
PuxQuadObject* PuxQuadObjectWithQuad(PuxQuad quad);
PuxQuadObject* PuxQuadObjectCreateWithQuad(PuxQuad quad);

// Helpers over a run of points: the point at an index or the first one, with a default for
// an index out of range or no points, and the length of the polyline through them.
PuxPoint PuxPointsAt(std::span<const PuxPoint> points, int32_t index, PuxPoint defaultPoint);
PuxPoint PuxPointsFirst(std::span<const PuxPoint> points, PuxPoint defaultPoint);
float PuxPolylineLength(std::span<const PuxPoint> points);

// A mutable polyline of point values.
class PuxLineObject : public PuxObject {
public:
    PuxLineObject() = default;
    ~PuxLineObject() override;
    const char* className() override { return "PuxLineObject"; }
    // Each point's text followed by ';'; the empty string for no points.
    PuxString* stringValue() override;

    PuxPoint addPoint(PuxPoint point);
    // Appends the object's point and returns it; null appends nothing and returns (0, 0).
    PuxPoint addPointObject(PuxPointObject* pointObject);
    void addPoints(std::span<const PuxPoint> points);
    // Inserts before the point at index; an index at or beyond the end appends, one below 0
    // inserts at the front.
    PuxPoint insertPoint(PuxPoint point, int32_t index);
    // Replaces the points by the array's strings (read as point text) and point objects; other
    // elements are skipped, and a null array leaves the line empty.
    template <class T>
    void setPoints(PuxArray<T*>* array) {
        points.clear();
        if (array == nullptr) return;
        for (int32_t i = 0; i < array->count(); i++)
            addPointFromElement(array->objectAtIndex(i));
    }
    void setSegment(PuxPoint a, PuxPoint b);
    // Replaces the points by those of the ';'-separated text, skipping empty pieces.
    void setPointsFromString(PuxString* text);
    int64_t count() const { return static_cast<int64_t>(points.size()); }
    PuxPoint lastPoint(PuxPoint defaultPoint) const;
    // Remove and return an end point; no points give the default and change nothing.
    PuxPoint removeFirstPoint(PuxPoint defaultPoint);
    PuxPoint removeLastPoint(PuxPoint defaultPoint);
    void reverse();
    // Points every `spacing` units along the whole line, starting with the first point. A
    // spacing below 1 gives an empty array.
    PuxArray<PuxPointObject*>* pointsAtSpacing(int32_t spacing);
    PuxArray<PuxString*>* pointStrings();

    std::vector<PuxPoint> points;

private:
    void addPointFromElement(PuxObject* element);
};

// The polygon's corner list: an array of point objects that can also turn round in place and
// drop every corner at once.
class PuxPolygonCorners : public PuxArray<PuxPointObject*> {
public:
    void reverse();
    void releaseAll();
};

// A closed polygon. Corners are addressed in polygon order; the last corner's next is corner 0.
class PuxPolygonObject : public PuxObject {
public:
    PuxPolygonObject() = default;
    ~PuxPolygonObject() override;
    const char* className() override { return "PuxPolygonObject"; }

    // Append (or put first) a new corner object, which the polygon keeps; returns it.
    PuxPointObject* addPoint(PuxPoint point);
    PuxPointObject* insertFirstPoint(PuxPoint point);
    // Replaces the corners: one per element, the point of a string's text or (0, 0) for any
    // other element. A null array leaves the polygon empty.
    template <class T>
    void setPoints(PuxArray<T*>* array) {
        removeAllPoints();
        if (array == nullptr) return;
        for (int32_t i = 0; i < array->count(); i++)
            addPointFromElement(array->objectAtIndex(i));
    }
    // setPoints of the text's ';'-separated pieces; empty pieces give (0, 0) corners.
    void setPointsFromString(PuxString* text);
    void removeAllPoints();
    int64_t count() const { return corners.count(); }
    // (0, 0), or null, for an index out of range.
    PuxPoint pointAt(int32_t index) const;
    PuxPointObject* pointObjectAt(int32_t index) const;
    void reverse();
    // The mean of the corners; (0, 0) without corners.
    PuxPoint centroid() const;
    // The point itself when the polygon contains it, otherwise the nearest point of the outline,
    // with the corners of its edge written to the outputs given.
    PuxPoint closestOutlinePoint(PuxPoint point, PuxPoint* edgeStart = nullptr,
                                 PuxPoint* edgeEnd = nullptr) const;
    // The unit bisector of the two edges at the corner, pointing between them; (0, 0) when they
    // cancel out or the index is out of range.
    PuxPoint cornerDirection(int32_t index) const;
    // Whether the segment lies inside (outside false) or outside (outside true) the polygon, with
    // crossings within 2 units of its ends forgiven.
    bool containsSegment(PuxPoint a, PuxPoint b, bool outside) const;
    // Whether the outline turns counter-clockwise (y up) at some corner, a reversal included.
    bool hasLeftTurn() const;
    // False for an index out of range.
    bool turnsClockwiseAt(int32_t index) const;
    // Even-odd test along a ray toward increasing x; points on horizontal or vertical edges are
    // inside.
    bool containsPoint(PuxPoint point) const;
    // PuxPointInPolygon over the corners; false without corners.
    bool containsPointOrEdge(PuxPoint point, bool onEdgeResult) const;
    // The corners' texts joined by ';'.
    PuxString* pointsString() const;
    // Triangulates into the cache; true when there is at least one triangle. With retry, a first
    // failure reverses the corners (for good) and tries once more.
    bool triangles(bool retry);
    const std::vector<PuxTriangle>& triangleList() const { return triangleCache; }

    PuxPolygonCorners corners;
    std::vector<PuxTriangle> triangleCache;

private:
    void addPointFromElement(PuxObject* element);
    std::vector<PuxPoint> cornerPoints() const;
};

PuxLineObject* PuxEmptyLineObject();
template <class T>
PuxLineObject* PuxLineObjectWithArray(PuxArray<T*>* array) {
    PuxLineObject* line = PuxNew<PuxLineObject>();
    if (line != nullptr) line->setPoints(array);
    return line;
}
template <class T>
PuxLineObject* PuxLineObjectCreateWithArray(PuxArray<T*>* array) {
    PuxLineObject* line = PuxNewKept<PuxLineObject>();
    if (line != nullptr) line->setPoints(array);
    return line;
}
PuxLineObject* PuxLineObjectWithSegment(PuxPoint a, PuxPoint b);
PuxLineObject* PuxLineObjectCreateWithSegment(PuxPoint a, PuxPoint b);
PuxLineObject* PuxLineObjectWithString(PuxString* text);
// A null line gives a line without points.
PuxLineObject* PuxLineObjectCreateWithLine(PuxLineObject* other);

template <class T>
PuxPolygonObject* PuxPolygonObjectWithArray(PuxArray<T*>* array) {
    PuxPolygonObject* polygon = PuxNew<PuxPolygonObject>();
    if (polygon != nullptr) polygon->setPoints(array);
    return polygon;
}
template <class T>
PuxPolygonObject* PuxPolygonObjectCreateWithArray(PuxArray<T*>* array) {
    PuxPolygonObject* polygon = PuxNewKept<PuxPolygonObject>();
    if (polygon != nullptr) polygon->setPoints(array);
    return polygon;
}
PuxPolygonObject* PuxPolygonObjectWithString(PuxString* text);
PuxPolygonObject* PuxPolygonObjectCreateWithString(PuxString* text);
