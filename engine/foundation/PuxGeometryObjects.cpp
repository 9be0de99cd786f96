// The geometry objects: construction, the line and polygon operations, their text forms, and
// the polygon's cached triangulation.
#include "engine/foundation/PuxGeometryObjects.h"

#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTriangulate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The unit direction of a segment as the path motors have always placed points: through its
// bearing in degrees and back, so the placed points carry that rounding.
PuxPoint SegmentDirection(PuxPoint from, PuxPoint to) {
    float bearing = std::atan2(to.x - from.x, to.y - from.y) * 57.295776f;
    if (bearing < 0) bearing += 360;
    float radians = bearing * 0.017453292f;
    return PuxPoint(std::sin(radians), std::cos(radians));
}

void AppendPointText(PuxMutableString* text, PuxPoint point) {
    text->appendString(PuxStringFromPoint(point));
}

} // namespace

PuxPointObject::~PuxPointObject() = default;

PuxRectObject::~PuxRectObject() = default;

// %g drops trailing zeros, so a rect from (0,0) to (2.5,1) reads ((0,0),(2.5,1)).
PuxString* PuxRectObject::description() {
    return PuxStringWithFormat("((%g,%g),(%g,%g))", rect.origin.x, rect.origin.y, rect.corner.x,
                               rect.corner.y);
}

PuxQuadObject::~PuxQuadObject() = default;

PuxString* PuxQuadObject::description() {
    const PuxPoint* p = quad.points;
    return PuxStringWithFormat("((%g,%g),(%g,%g),(%g,%g),(%g,%g))", p[0].x, p[0].y, p[1].x, p[1].y, p[2].x,
                               p[2].y, p[3].x, p[3].y);
}

PuxPointObject* PuxPointObjectWithPoint(PuxPoint point) {
    return PuxNew<PuxPointObject>(point);
}

PuxPointObject* PuxPointObjectCreateWithPoint(PuxPoint point) {
    return PuxNewKept<PuxPointObject>(point);
}

PuxPointObject* PuxPointObjectWithPointObject(PuxPointObject* other) {
    // A null source gives a point object at (0, 0).
    return PuxPointObjectWithPoint(other != nullptr ? other->point : PuxPoint(0, 0));
}

PuxRectObject* PuxRectObjectWithRect(PuxRect rect) {
    return PuxNew<PuxRectObject>(rect);
}

PuxRectObject* PuxRectObjectCreateWithRect(PuxRect rect) {
    return PuxNewKept<PuxRectObject>(rect);
}

PuxQuadObject* PuxQuadObjectWithQuad(PuxQuad quad) {
    return PuxNew<PuxQuadObject>(quad);
}

PuxQuadObject* PuxQuadObjectCreateWithQuad(PuxQuad quad) {
    return PuxNewKept<PuxQuadObject>(quad);
}

PuxPoint PuxPointsAt(std::span<const PuxPoint> points, int32_t index, PuxPoint defaultPoint) {
    // Negative and past-the-end indexes both yield defaultPoint; the sign is checked before the
    // cast, so a negative index cannot wrap to a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= points.size()) return defaultPoint;
    return points[static_cast<size_t>(index)];
}

PuxPoint PuxPointsFirst(std::span<const PuxPoint> points, PuxPoint defaultPoint) {
    return points.empty() ? defaultPoint : points.front();
}

float PuxPolylineLength(std::span<const PuxPoint> points) {
    // Sums the straight distances between consecutive points with no closing edge; fewer than two
    // points give 0.
    float length = 0;
    for (size_t i = 1; i < points.size(); i++)
        length += std::sqrt(PuxPointDistanceSquared(points[i - 1], points[i]));
    return length;
}

// Lines.

PuxLineObject::~PuxLineObject() = default;

// Each point is followed by ';', the last one included; setPointsFromString skips the empty piece
// this leaves at the end.
PuxString* PuxLineObject::stringValue() {
    PuxMutableString* text = PuxNew<PuxMutableString>("");
    // Null when the string could not be made.
    if (text == nullptr) return nullptr;
    for (PuxPoint point : points) {
        AppendPointText(text, point);
        text->appendCharacter(';');
    }
    return text;
}

PuxPoint PuxLineObject::addPoint(PuxPoint point) {
    points.push_back(point);
    return point;
}

PuxPoint PuxLineObject::addPointObject(PuxPointObject* pointObject) {
    // A null object adds nothing and reports (0, 0).
    if (pointObject == nullptr) return PuxPoint(0, 0);
    return addPoint(pointObject->point);
}

void PuxLineObject::addPoints(std::span<const PuxPoint> more) {
    points.insert(points.end(), more.begin(), more.end());
}

PuxPoint PuxLineObject::insertPoint(PuxPoint point, int32_t index) {
    // Negative indexes insert at the front and indexes at or past the end append, so any index is
    // accepted.
    if (index < 0) index = 0;
    if (static_cast<size_t>(index) >= points.size()) {
        points.push_back(point);
    } else {
        points.insert(points.begin() + index, point);
    }
    return point;
}

// Strings are parsed into points and point objects are copied; any other element, and null, adds
// nothing.
void PuxLineObject::addPointFromElement(PuxObject* element) {
    if (element != nullptr && element->isString()) {
        points.push_back(element->pointValue(PuxPoint(0, 0)));
    } else if (element != nullptr && element->typeId() == PuxTypePointObject) {
        points.push_back(static_cast<PuxPointObject*>(element)->point);
    }
}

void PuxLineObject::setSegment(PuxPoint a, PuxPoint b) {
    // Replaces every existing point.
    points.assign({a, b});
}

void PuxLineObject::setPointsFromString(PuxString* text) {
    // Cleared first, so a null text or a failed split leaves the line empty.
    points.clear();
    if (text == nullptr) return;
    PuxArray<PuxString*>* pieces = text->splitByChar(';');
    if (pieces == nullptr) return;
    for (PuxString* piece : *pieces) {
        // Empty pieces, such as the one after a trailing ';', are skipped.
        if (piece->length > 0) points.push_back(piece->pointValue(PuxPoint(0, 0)));
    }
}

PuxPoint PuxLineObject::lastPoint(PuxPoint defaultPoint) const {
    return points.empty() ? defaultPoint : points.back();
}

PuxPoint PuxLineObject::removeFirstPoint(PuxPoint defaultPoint) {
    if (points.empty()) return defaultPoint;
    PuxPoint first = points.front();
    points.erase(points.begin());
    return first;
}

PuxPoint PuxLineObject::removeLastPoint(PuxPoint defaultPoint) {
    if (points.empty()) return defaultPoint;
    PuxPoint last = points.back();
    points.pop_back();
    return last;
}

void PuxLineObject::reverse() {
    std::reverse(points.begin(), points.end());
}

// Walks the polyline, placing a point every spacing units of path length and carrying the leftover
// distance across corners. Example: points (0,0), (0,10), (0,15) with spacing 4 place y 0, 4 and 8
// on the first segment and carry offset 2, then place y 12 on the second; (0,15) itself is not
// placed.
PuxArray<PuxPointObject*>* PuxLineObject::pointsAtSpacing(int32_t spacing) {
    PuxArray<PuxPointObject*>* result = PuxNew<PuxArray<PuxPointObject*>>();
    if (result == nullptr || points.empty()) return result;
    auto place = [result](PuxPoint point) {
        PuxPointObject* placed = PuxPointObjectCreateWithPoint(point);
        result->addObject(placed);
        PuxRelease(placed);
    };
    // A lone point is placed whatever the spacing.
    if (points.size() == 1) {
        place(points[0]);
        return result;
    }
    // A spacing of 0 or less would never leave the first segment.
    if (spacing < 1) return result;
    float step = static_cast<float>(spacing);
    float offset = 0;
    for (size_t i = 0; i + 1 < points.size(); i++) {
        PuxPoint from = points[i];
        PuxPoint to = points[i + 1];
        float length = std::sqrt(PuxPointDistanceSquared(from, to));
        // A segment too long for a float to measure cannot be walked.
        if (std::isinf(length)) return result;
        // An offset past this segment's end places nothing here and is reduced by the segment
        // length for the next one; a zero-length segment reached with offset 0 still places one
        // point.
        if (offset <= length) {
            PuxPoint direction = SegmentDirection(from, to);
            do {
                place(PuxPoint(from.x + direction.x * offset, from.y + direction.y * offset));
                // Past 2^24 units a small step no longer moves the offset; stop rather than loop.
                if (offset + step == offset) return result;
                offset += step;
            } while (offset <= length);
        }
        offset -= length;
    }
    return result;
}

// The same points as text, one string per point, with no separators.
PuxArray<PuxString*>* PuxLineObject::pointStrings() {
    PuxArray<PuxString*>* result = PuxNew<PuxArray<PuxString*>>();
    if (result == nullptr) return nullptr;
    for (PuxPoint point : points)
        result->addObject(PuxStringFromPoint(point));
    return result;
}

PuxLineObject* PuxEmptyLineObject() {
    return PuxNew<PuxLineObject>();
}

PuxLineObject* PuxLineObjectWithSegment(PuxPoint a, PuxPoint b) {
    PuxLineObject* line = PuxNew<PuxLineObject>();
    if (line != nullptr) line->setSegment(a, b);
    return line;
}

PuxLineObject* PuxLineObjectCreateWithSegment(PuxPoint a, PuxPoint b) {
    PuxLineObject* line = PuxNewKept<PuxLineObject>();
    if (line != nullptr) line->setSegment(a, b);
    return line;
}

PuxLineObject* PuxLineObjectWithString(PuxString* text) {
    PuxLineObject* line = PuxNew<PuxLineObject>();
    if (line != nullptr) line->setPointsFromString(text);
    return line;
}

// Copies the other line's points; a null other gives an empty line.
PuxLineObject* PuxLineObjectCreateWithLine(PuxLineObject* other) {
    PuxLineObject* line = PuxNewKept<PuxLineObject>();
    if (line != nullptr && other != nullptr) line->points = other->points;
    return line;
}

// Polygons.

void PuxPolygonCorners::reverse() {
    // Reverses the stored pointers in place, which reverses the polygon's winding.
    std::reverse(items, itemsEnd);
}

void PuxPolygonCorners::releaseAll() {
    // Cleared before releasing, so that nothing a release sets off can see a released corner.
    PuxObject** first = items;
    PuxObject** last = itemsEnd;
    itemsEnd = items;
    for (PuxObject** item = first; item != last; item++)
        PuxRelease(*item);
}

PuxPolygonObject::~PuxPolygonObject() = default;

// The pointer returned is the same one passed to corners; this function's own reference is
// released before returning.
PuxPointObject* PuxPolygonObject::addPoint(PuxPoint point) {
    PuxPointObject* corner = PuxPointObjectCreateWithPoint(point);
    corners.addObject(corner);
    PuxRelease(corner);
    return corner;
}

PuxPointObject* PuxPolygonObject::insertFirstPoint(PuxPoint point) {
    PuxPointObject* corner = PuxPointObjectCreateWithPoint(point);
    corners.insertObjectAtFront(corner);
    PuxRelease(corner);
    return corner;
}

void PuxPolygonObject::addPointFromElement(PuxObject* element) {
    // Unlike the line version, any element that is not a string, point objects included, adds a
    // corner at (0, 0), so the corner count always grows by one.
    addPoint((element != nullptr && element->isString()) ? element->pointValue(PuxPoint(0, 0))
                                                         : PuxPoint(0, 0));
}

void PuxPolygonObject::setPointsFromString(PuxString* text) {
    if (text == nullptr) {
        // A null text empties the polygon; otherwise the split pieces go to setPoints.
        removeAllPoints();
        return;
    }
    setPoints(text->splitByChar(';'));
}

void PuxPolygonObject::removeAllPoints() {
    corners.releaseAll();
}

PuxPoint PuxPolygonObject::pointAt(int32_t index) const {
    PuxPointObject* corner = corners.objectAtIndex(index);
    // A null corner gives (0, 0).
    return corner != nullptr ? corner->point : PuxPoint(0, 0);
}

PuxPointObject* PuxPolygonObject::pointObjectAt(int32_t index) const {
    return corners.objectAtIndex(index);
}

void PuxPolygonObject::reverse() {
    corners.reverse();
}

std::vector<PuxPoint> PuxPolygonObject::cornerPoints() const {
    std::vector<PuxPoint> points;
    points.reserve(static_cast<size_t>(corners.count()));
    for (PuxPointObject* corner : corners)
        points.push_back(corner->point);
    return points;
}

// The plain mean of the corners, not the area centroid: the square (0,0), (2,0), (2,2), (0,2)
// gives (1,1), but adding a fifth corner at (2,1) gives (1.2, 1).
PuxPoint PuxPolygonObject::centroid() const {
    int32_t count = corners.count();
    // Without corners the mean would be 0 / 0.
    if (count == 0) return PuxPoint(0, 0);
    float x = 0;
    float y = 0;
    for (PuxPointObject* corner : corners) {
        x += corner->point.x;
        y += corner->point.y;
    }
    return PuxPoint(x / static_cast<float>(count), y / static_cast<float>(count));
}

PuxPoint PuxPolygonObject::closestOutlinePoint(PuxPoint point, PuxPoint* edgeStart, PuxPoint* edgeEnd) const {
    // A point the crossing test finds inside is returned as it is, and edgeStart and edgeEnd are
    // then left unwritten.
    if (containsPoint(point)) return point;
    int32_t count = corners.count();
    // Any edge distance below this starting value replaces it; with no corners the loop is skipped
    // and point comes back.
    float bestDistance = 1073741824.0f;
    PuxPoint best = point;
    for (int32_t i = 0; i < count; i++) {
        PuxPoint start = pointAt(i);
        // The modulo makes the last edge the closing one back to corner 0; strict < keeps the
        // first of equally near edges.
        PuxPoint end = pointAt((i + 1) % count);
        PuxPoint closest = PuxClosestPointOnSegment(point, start, end);
        float distance = std::sqrt(PuxPointDistanceSquared(point, closest));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = closest;
            if (edgeStart != nullptr) *edgeStart = start;
            if (edgeEnd != nullptr) *edgeEnd = end;
        }
    }
    return best;
}

PuxPoint PuxPolygonObject::cornerDirection(int32_t index) const {
    int32_t count = corners.count();
    if (index < 0 || index >= count) return PuxPoint(0, 0);
    PuxPoint corner = pointAt(index);
    // Index 0 wraps back to the last corner.
    PuxPoint toPrevious = PuxPointSubtract(pointAt(index == 0 ? count - 1 : index - 1), corner);
    PuxPoint toNext = PuxPointSubtract(pointAt((index + 1) % count), corner);
    // Both edge vectors are scaled to unit length first, so the longer edge does not pull the
    // bisector; a zero edge stays zero. Example: corner (0,0) with previous (4,0) and next (0,2)
    // gives (1,0) + (0,1), normalised to about (0.707, 0.707).
    if (PuxPointDot(toPrevious, toPrevious) > 0) PuxPointNormalize(toPrevious);
    if (PuxPointDot(toNext, toNext) > 0) PuxPointNormalize(toNext);
    PuxPoint sum(toPrevious.x + toNext.x, toPrevious.y + toNext.y);
    // Neighbours in exactly opposite directions cancel to (0,0), which the normalisation leaves as
    // it is.
    return PuxPointNormalize(sum);
}

bool PuxPolygonObject::containsSegment(PuxPoint a, PuxPoint b, bool outside) const {
    // For the inside test an end on the outline counts as inside, and for the outside test it
    // counts as not inside, so in both modes ends on the outline are accepted.
    bool aInside = containsPointOrEdge(a, !outside);
    bool bInside = containsPointOrEdge(b, !outside);
    if (outside ? (aInside || bInside) : !(aInside && bInside)) return false;
    // A segment spanning at most 1 unit on each axis is accepted once its ends pass.
    if (std::fabs(b.x - a.x) <= 1 && std::fabs(b.y - a.y) <= 1) return true;
    int32_t count = corners.count();
    for (int32_t i = 0; i < count; i++) {
        PuxPoint crossing(0, 0);
        // A strict crossing with an edge rejects the segment unless it lies within 2 units
        // (squared distance 4) of either end, so ends resting on the outline are not counted.
        if (PuxSegmentsCross(a, b, pointAt(i), pointAt((i + 1) % count), &crossing) &&
            PuxPointDistanceSquared(crossing, a) > 4 && PuxPointDistanceSquared(crossing, b) > 4) {
            return false;
        }
    }
    // Even with no strict crossing the segment could pass through corners into the wrong region,
    // so its middle point is tested with the same edge rule as the ends.
    PuxPoint middle((a.x + b.x) / 2, (a.y + b.y) / 2);
    bool middleInside = containsPointOrEdge(middle, !outside);
    return outside ? !middleInside : middleInside;
}

bool PuxPolygonObject::hasLeftTurn() const {
    int32_t count = corners.count();
    // Checks every consecutive pair of edges, wrapping; atan2 of cross and dot is the signed turn
    // angle, and the first positive one answers true. With no corners there is nothing to check,
    // and the result is false.
    for (int32_t i = 0; i < count; i++) {
        PuxPoint first = PuxPointSubtract(pointAt((i + 1) % count), pointAt(i));
        PuxPoint second = PuxPointSubtract(pointAt((i + 2) % count), pointAt((i + 1) % count));
        if (std::atan2(PuxPointCross(first, second), PuxPointDot(first, second)) > 0) return true;
    }
    return false;
}

bool PuxPolygonObject::turnsClockwiseAt(int32_t index) const {
    int32_t count = corners.count();
    if (index < 0 || index >= count) return false;
    PuxPoint corner = pointAt(index);
    PuxPoint previous = pointAt(index == 0 ? count - 1 : index - 1);
    PuxPoint next = pointAt((index + 1) % count);
    // Negative cross product of the incoming and outgoing edges; collinear or repeated corners
    // give 0 and false.
    return PuxPointCross(PuxPointSubtract(corner, previous), PuxPointSubtract(next, corner)) < 0;
}

bool PuxPolygonObject::containsPoint(PuxPoint point) const {
    int32_t count = corners.count();
    if (count == 0) return false;
    bool inside = false;
    // A point on a horizontal or vertical edge is reported inside at once. Any other point goes to
    // the crossing count, which toggles for each edge that straddles point.y and meets that line
    // to the right of the point.
    PuxPoint previous = pointAt(count - 1);
    for (PuxPointObject* corner : corners) {
        PuxPoint current = corner->point;
        if (current.y == previous.y && current.y == point.y && std::min(current.x, previous.x) <= point.x &&
            point.x <= std::max(current.x, previous.x)) {
            return true;
        }
        if (current.x == previous.x && current.x == point.x && std::min(current.y, previous.y) <= point.y &&
            point.y <= std::max(current.y, previous.y)) {
            return true;
        }
        // The strict > makes each edge half-open in y, so a corner on the scan line is counted
        // once, and it guarantees previous.y != current.y before the division.
        if ((previous.y > point.y) != (current.y > point.y) &&
            point.x <
                (previous.x - current.x) * (point.y - current.y) / (previous.y - current.y) + current.x) {
            inside = !inside;
        }
        previous = current;
    }
    return inside;
}

bool PuxPolygonObject::containsPointOrEdge(PuxPoint point, bool onEdgeResult) const {
    // Copies the corners into plain points on each call so PuxPointInPolygon can work on a span.
    std::vector<PuxPoint> points = cornerPoints();
    return PuxPointInPolygon(point, points, onEdgeResult);
}

PuxString* PuxPolygonObject::pointsString() const {
    PuxMutableString* text = PuxNew<PuxMutableString>("");
    if (text == nullptr) return nullptr;
    bool first = true;
    for (PuxPointObject* corner : corners) {
        // Unlike the line's stringValue, there is no trailing ';'.
        if (!first) text->appendCharacter(';');
        AppendPointText(text, corner->point);
        first = false;
    }
    return text;
}

bool PuxPolygonObject::triangles(bool retry) {
    // Fewer than three corners clear the cache and fail.
    int32_t count = corners.count();
    if (count < 3) {
        triangleCache.clear();
        return false;
    }
    std::vector<float> x, y;
    x.reserve(static_cast<size_t>(count));
    y.reserve(static_cast<size_t>(count));
    for (PuxPointObject* corner : corners) {
        x.push_back(corner->point.x);
        y.push_back(corner->point.y);
    }
    // Coordinates go in as two parallel arrays; an empty result is taken as failure.
    triangleCache = PuxTriangulate(std::move(x), std::move(y), count);
    if (!triangleCache.empty()) return true;
    if (!retry) return false;
    // On failure with retry set, the corners are reversed in place and triangulated once more with
    // retry off, so at most two attempts are made; the reversal is kept whether or not the second
    // attempt succeeds.
    reverse();
    return triangles(false);
}

PuxPolygonObject* PuxPolygonObjectWithString(PuxString* text) {
    PuxPolygonObject* polygon = PuxNew<PuxPolygonObject>();
    if (polygon != nullptr) polygon->setPointsFromString(text);
    return polygon;
}

PuxPolygonObject* PuxPolygonObjectCreateWithString(PuxString* text) {
    PuxPolygonObject* polygon = PuxNewKept<PuxPolygonObject>();
    if (polygon != nullptr) polygon->setPointsFromString(text);
    return polygon;
}
