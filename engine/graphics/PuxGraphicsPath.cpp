// The path builder forwards each command to the platform path it is building; rects are
// normalised here because the platform expects an origin and a non-negative size.
#include "engine/graphics/PuxGraphicsPath.h"

#include "platform/graphics/QYPath.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"

#include <algorithm>
#include <cmath>

namespace {

Vector2 vector(PuxPoint point) {
    return Vector2{point.x, point.y};
}

// Origin at the smaller corner, size the distance between the corners.
Rect2 normalized(PuxRect rect) {
    // Origin at the smaller coordinates and size the absolute differences: origin (10, 5) with
    // corner (4, 9) gives x 4, y 5, width 6, height 4, so the fields named x1 and y1 carry width
    // and height.
    const float x = std::min(rect.origin.x, rect.corner.x);
    const float y = std::min(rect.origin.y, rect.corner.y);
    return Rect2{x, y, std::fabs(rect.corner.x - rect.origin.x), std::fabs(rect.corner.y - rect.origin.y)};
}

} // namespace

void PuxGraphicsPath::init() {
    // A record that already holds a list releases it first, and current is cleared because it
    // pointed into that list.
    if (paths != nullptr) destroy();
    paths = KZInit(KZAlloc(KZMutableListClass(), 0));
    current = nullptr;
}

void PuxGraphicsPath::destroy() {
    // current is cleared too, because the list held the only reference to that path.
    paths = KZRelease(paths);
    current = nullptr;
}

void PuxGraphicsPath::beginPath() {
    // After destroy there is no list, so no path is made until init.
    if (paths == nullptr) return;
    QYPath* path = QYPathInit(KZAlloc(QYPathClass(), 0));
    // When the platform path cannot be made, the previous current path, if any, stays current.
    if (path == nullptr) return;
    KZListAppendObject(paths, path);
    // The list now holds the only reference, so current stays valid only while the list lives.
    KZRelease(path);
    current = path;
}

void PuxGraphicsPath::detachPath() {
    // Later commands and style settings change nothing until the next beginPath.
    current = nullptr;
}

void PuxGraphicsPath::moveTo(PuxPoint point, bool positive) {
    if (current == nullptr) return;
    const Vector2 at = vector(point);
    // The flag picks the winding, +1 when true and -1 when false; addLine always passes false.
    QYPathMoveTo(current, &at, positive ? 1 : -1);
}

void PuxGraphicsPath::lineTo(PuxPoint point) {
    if (current == nullptr) return;
    const Vector2 at = vector(point);
    QYPathLineTo(current, &at);
}

void PuxGraphicsPath::quadTo(PuxPoint control, PuxPoint end) {
    if (current == nullptr) return;
    const Vector2 c = vector(control), e = vector(end);
    QYPathQuadTo(current, &c, &e);
}

void PuxGraphicsPath::curveTo(PuxPoint control1, PuxPoint control2, PuxPoint end) {
    if (current == nullptr) return;
    const Vector2 c1 = vector(control1), c2 = vector(control2), e = vector(end);
    QYPathCurveTo(current, &c1, &c2, &e);
}

void PuxGraphicsPath::arcTo(float rx, float ry, PuxPoint corner, PuxPoint end) {
    if (current == nullptr) return;
    const Vector2 c = vector(corner), e = vector(end);
    QYPathCornerTo(current, rx, ry, &c, &e);
}

void PuxGraphicsPath::addArc(float rx, float ry, float rotation, bool largeArc, bool sweep, PuxPoint end) {
    if (current == nullptr) return;
    const Vector2 e = vector(end);
    QYPathArcTo(current, rx, ry, rotation, largeArc, sweep, &e);
}

void PuxGraphicsPath::addCircle(PuxPoint centre, float radius) {
    if (current == nullptr) return;
    const Vector2 c = vector(centre);
    QYPathAddCircle(current, &c, radius);
}

void PuxGraphicsPath::addEllipse(PuxPoint centre, PuxPoint radii) {
    if (current == nullptr) return;
    const Vector2 c = vector(centre), r = vector(radii);
    QYPathAddEllipse(current, &c, &r);
}

void PuxGraphicsPath::addLine(PuxPoint from, PuxPoint to) {
    // Each of the three calls checks for a current path itself; ending with closePath(false)
    // leaves the sub-path open.
    moveTo(from, false);
    lineTo(to);
    closePath(false);
}

void PuxGraphicsPath::addRect(PuxRect rect) {
    if (current == nullptr) return;
    // Corners given in either order give the same rect, since normalized sorts them.
    const Rect2 r = normalized(rect);
    QYPathAddRect(current, r.x0, r.y0, r.x1, r.y1);
}

void PuxGraphicsPath::addRoundedRect(PuxRect rect, PuxPoint radii) {
    if (current == nullptr) return;
    const Rect2 r = normalized(rect);
    QYPathAddRoundedRect(current, r.x0, r.y0, r.x1, r.y1, radii.x, radii.y);
}

void PuxGraphicsPath::addRoundedRectUniform(PuxRect rect, float radius) {
    // The same radius on both axes gives circular corners.
    addRoundedRect(rect, PuxPoint(radius, radius));
}

void PuxGraphicsPath::closePath(bool close) {
    if (current == nullptr) return;
    // true closes the sub-path back to its start; false only ends it, so the next command starts a
    // new sub-path.
    if (close)
        QYPathClose(current);
    else
        QYPathEndSubpath(current);
}

void PuxGraphicsPath::setFillColor(PuxColor colour) {
    if (current == nullptr) return;
    const Color4 c{colour.r, colour.g, colour.b, colour.a};
    QYPathSetFillColor(current, &c);
}

void PuxGraphicsPath::setStrokeColor(PuxColor colour) {
    if (current == nullptr) return;
    const Color4 c{colour.r, colour.g, colour.b, colour.a};
    QYPathSetStrokeColor(current, &c);
}

void PuxGraphicsPath::setStrokeWidth(float width) {
    // Like every other command and style setting, this one is ignored without a current path; the
    // value goes to the platform unchecked.
    if (current != nullptr) QYPathSetStrokeWidth(current, width);
}

void PuxGraphicsPath::setMiterLimit(float limit) {
    if (current != nullptr) QYPathSetMiterLimit(current, limit);
}

void PuxGraphicsPath::setLineJoin(int32_t style) {
    if (current != nullptr) QYPathSetStrokeStyle(current, style);
}
