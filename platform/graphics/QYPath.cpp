// The path's record stream and its readers: segment appends with the open subpath's bookkeeping,
// the primitive shapes, the SVG arc conversion, orientation, flattening, bounds and transforms.
#include "platform/graphics/QYPath.h"

#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"

#include <cmath>
#include <cstring>

namespace {

// Caches the class that QYPathClass builds on its first call.
KZLazyClass pathClass;

// Adapts QYPathInit to the init signature of the class definition.
void* InitPath(void* object) {
    return QYPathInit(object);
}

// Machine epsilon for float. It serves both as a threshold on squared distances and on single
// coordinates and radii.
constexpr float Epsilon = 1.1920929e-7f;
// Distance from a quarter-ellipse cubic's end point to its control point, as a fraction of the
// radius.
constexpr float Kappa = 0.5522848f;

// Example: the line header 0x000C0001 gives 12 bytes, a 4-byte header plus one 8-byte point.
uint32_t RecordLength(uint32_t header) {
    return header >> 16;
}
// Example: the cubic header gives 3 points. The subpath start header's low bits give 1, its single
// start point.
uint32_t RecordPointCount(uint32_t header) {
    return header & 0xF;
}

// Start records are found by byte offset. A pointer taken before an append is fetched again after
// it, as FinishSubpath does.
QYPathSubpathRecord* SubpathAt(QYPath* path, int64_t offset) {
    return reinterpret_cast<QYPathSubpathRecord*>(path->records.bytes + offset);
}

// The points of a segment record, right after its header.
Vector2* RecordPoints(uint8_t* record) {
    return reinterpret_cast<Vector2*>(record + 4);
}

// Visits every subpath start record, in stream order.
template <typename Visit>
void ForEachSubpath(QYPath* path, Visit visit) {
    // The walk steps by each start record's byteLength, which spans the whole subpath. It stops
    // once fewer than 20 bytes remain.
    int64_t offset = 0;
    while (offset + static_cast<int64_t>(sizeof(QYPathSubpathRecord)) <= path->records.length) {
        QYPathSubpathRecord* start = SubpathAt(path, offset);
        visit(start);
        offset += start->byteLength;
    }
}

// Visits the segment records of one subpath.
template <typename Visit>
void ForEachSegment(const QYPathSubpathRecord* start, Visit visit) {
    // Segments lie between the 20-byte start record and start plus byteLength. Each header's
    // length field advances the cursor.
    auto* cursor = reinterpret_cast<uint8_t*>(const_cast<QYPathSubpathRecord*>(start)) + sizeof(*start);
    auto* end = reinterpret_cast<uint8_t*>(const_cast<QYPathSubpathRecord*>(start)) + start->byteLength;
    while (cursor < end) {
        uint32_t header;
        // memcpy reads the header without assuming the stream's alignment.
        std::memcpy(&header, cursor, 4);
        visit(header, RecordPoints(cursor));
        cursor += RecordLength(header);
    }
}

void AppendSegment(QYPath* path, uint32_t header, const Vector2* points) {
    if (path->openSubpath < 0) {
        QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0,
                 "Path segment refused: no subpath is open (start one with a move first)");
        return;
    }
    uint32_t count = RecordPointCount(header);
    // 28 bytes fits the largest record: a cubic's 4-byte header plus three 8-byte points.
    uint8_t record[28];
    std::memcpy(record, &header, 4);
    std::memcpy(record + 4, points, count * sizeof(Vector2));
    KZByteArrayAppendBytes(&path->records, record, RecordLength(header));
    // The start record is fetched only after the append, then its segmentCount and byteLength are
    // grown so the walkers see the new segment.
    QYPathSubpathRecord* start = SubpathAt(path, path->openSubpath);
    start->segmentCount++;
    start->byteLength += RecordLength(header);
    // The record's last point is always its end point, which becomes the current point.
    path->currentPoint = points[count - 1];
}

Vector2 Sub(Vector2 a, Vector2 b) {
    return {a.x - b.x, a.y - b.y};
}

float DistanceSquared(Vector2 a, Vector2 b) {
    Vector2 d = Sub(a, b);
    return d.x * d.x + d.y * d.y;
}

// Ends the open subpath; with close set a line back to the start is added when needed.
void FinishSubpath(QYPath* path, bool close) {
    if (path->openSubpath < 0) return;
    QYPathSubpathRecord* start = SubpathAt(path, path->openSubpath);
    Vector2 first{start->x, start->y};
    // "At the start" means within epsilon of it in squared distance. Example: points 1e-4 apart
    // give 1e-8, which counts.
    bool atStart = DistanceSquared(path->currentPoint, first) < Epsilon;
    if (close && !atStart) {
        QYPathLineTo(path, &first);
        // QYPathLineTo appends to the stream, so the start record is fetched again by offset.
        start = SubpathAt(path, path->openSubpath);
    }
    // Even without close, a subpath that already ends at its start is marked closed.
    if (close || atStart) start->closed = 1;
    // A nonzero orientation given to the move is kept; only 0 is computed from the segments.
    if (start->orientation == 0) start->orientation = static_cast<int8_t>(QYPathComputeOrientation(start));
    path->openSubpath = -1;
}

void Corner(QYPath* path, float r1, float r2, float cornerX, float cornerY, float endX, float endY) {
    Vector2 corner{cornerX, cornerY};
    Vector2 end{endX, endY};
    QYPathCornerTo(path, r1, r2, &corner, &end);
}

void Line(QYPath* path, float x, float y) {
    Vector2 point{x, y};
    QYPathLineTo(path, &point);
}

void Move(QYPath* path, float x, float y) {
    Vector2 point{x, y};
    // Passes orientation -1, so shapes built with this helper keep -1 and skip the orientation
    // computation on finish.
    QYPathMoveTo(path, &point, -1);
}

// The curve point at tau is compared with the point at the same fraction along the chord a–b. If
// it lies outside the tolerance, both halves are refined at tau ∓ step with half the step, and c
// is emitted between them so points stay in order. Starting from step 0.25, steps 0.25 down to
// about 0.00195 pass the 0.001 floor. That allows at most 8 levels, 255 inserted points per curve.
void FlattenQuadratic(const Vector2* p0, const Vector2* p1, const Vector2* p2, Vector2 a, Vector2 b,
                      float tau, float step, float toleranceSquared, KZData* out, uint32_t* count) {
    Vector2 c;
    QYVector2QuadraticInterpolate(p0, p1, p2, tau, &c);
    Vector2 chord{a.x + (b.x - a.x) * tau, a.y + (b.y - a.y) * tau};
    if (DistanceSquared(chord, c) > toleranceSquared && step > 0.001f) {
        FlattenQuadratic(p0, p1, p2, a, c, tau - step, step / 2, toleranceSquared, out, count);
        KZDataAppendBytes(out, &c, sizeof(c));
        ++*count;
        FlattenQuadratic(p0, p1, p2, c, b, tau + step, step / 2, toleranceSquared, out, count);
    }
}

// The same subdivision as the quadratic, for cubics.
void FlattenCubic(const Vector2* p0, const Vector2* p1, const Vector2* p2, const Vector2* p3, Vector2 a,
                  Vector2 b, float tau, float step, float toleranceSquared, KZData* out, uint32_t* count) {
    Vector2 c;
    QYVector2CubicInterpolate(p0, p1, p2, p3, tau, &c);
    Vector2 chord{a.x + (b.x - a.x) * tau, a.y + (b.y - a.y) * tau};
    if (DistanceSquared(chord, c) > toleranceSquared && step > 0.001f) {
        FlattenCubic(p0, p1, p2, p3, a, c, tau - step, step / 2, toleranceSquared, out, count);
        KZDataAppendBytes(out, &c, sizeof(c));
        ++*count;
        FlattenCubic(p0, p1, p2, p3, c, b, tau + step, step / 2, toleranceSquared, out, count);
    }
}

} // namespace

KZClass* QYPathClass() {
    static const KZClassDefinition definition{"QYPath", KZObjectClass,  sizeof(QYPath), 0,
                                              InitPath, QYPathFinalize, nullptr};
    return KZGetLazyClass(&pathClass, definition);
}

QYPath* QYPathInit(void* object) {
    auto* path = static_cast<QYPath*>(object);
    // A null allocation passes through as null.
    if (path == nullptr) return nullptr;
    path->identifier = nullptr;
    KZByteArrayInit(&path->records);
    path->subpathCount = 0;
    // Defaults are an opaque white fill and an opaque black stroke, with width, style and miter
    // limit at 0.
    path->fillColor = {1, 1, 1, 1};
    path->strokeColor = {0, 0, 0, 1};
    path->strokeStyle = 0;
    path->strokeWidth = 0;
    path->miterLimit = 0;
    path->openSubpath = -1;
    path->currentPoint = {0, 0};
    return path;
}

void QYPathFinalize(void* object) {
    auto* path = static_cast<QYPath*>(object);
    KZByteArrayFinalize(&path->records);
    path->identifier = KZRelease(path->identifier);
}

void QYPathMoveTo(QYPath* path, const Vector2* point, int32_t orientation) {
    // The new start record goes at the end of the stream, and its offset becomes the open subpath.
    // A subpath that was still open keeps its records but is never marked closed or given a
    // computed orientation.
    path->openSubpath = path->records.length;
    // The start record counts only itself in byteLength (20), with no segments, not closed, and
    // the given orientation. An orientation of 0 is computed when the subpath is finished.
    QYPathSubpathRecord start{QYPathSubpathHeader,
                              point->x,
                              point->y,
                              sizeof(QYPathSubpathRecord),
                              0,
                              0,
                              static_cast<int8_t>(orientation)};
    KZByteArrayAppendBytes(&path->records, &start, sizeof(start));
    path->subpathCount++;
    path->currentPoint = *point;
}

void QYPathLineTo(QYPath* path, const Vector2* point) {
    AppendSegment(path, QYPathLineHeader, point);
}

void QYPathQuadTo(QYPath* path, const Vector2* control, const Vector2* end) {
    Vector2 points[2] = {*control, *end};
    AppendSegment(path, QYPathQuadraticHeader, points);
}

void QYPathCurveTo(QYPath* path, const Vector2* control1, const Vector2* control2, const Vector2* end) {
    Vector2 points[3] = {*control1, *control2, *end};
    AppendSegment(path, QYPathCubicHeader, points);
}

void QYPathCornerTo(QYPath* path, float r1, float r2, const Vector2* corner, const Vector2* end) {
    // Example: current (0,0), corner (10,0), end (10,10), r1 = r2 = 10. toCorner is (1,0) and
    // fromEnd is (0,-1), giving control1 (5.52,0) and control2 (10,4.48).
    Vector2 toCorner = Sub(*corner, path->currentPoint);
    Vector2 fromEnd = Sub(*corner, *end);
    QYVector2Normalize(&toCorner, &toCorner);
    QYVector2Normalize(&fromEnd, &fromEnd);
    Vector2 control1{path->currentPoint.x + toCorner.x * r1 * Kappa,
                     path->currentPoint.y + toCorner.y * r1 * Kappa};
    Vector2 control2{end->x + fromEnd.x * r2 * Kappa, end->y + fromEnd.y * r2 * Kappa};
    QYPathCurveTo(path, &control1, &control2, end);
}

void QYPathCornerToPoints(QYPath* path, float r1, float r2, const Vector2 points[2]) {
    QYPathCornerTo(path, r1, r2, &points[0], &points[1]);
}

void QYPathArcTo(QYPath* path, float rx, float ry, float rotationDegrees, bool largeArc, bool sweep,
                 const Vector2* end) {
    QYPathAppendArc(path, path->currentPoint.x, path->currentPoint.y, end->x, end->y, largeArc, sweep, rx, ry,
                    rotationDegrees);
}

void QYPathAppendArc(QYPath* path, float x1, float y1, float x2, float y2, bool largeArc, bool sweep,
                     float rx, float ry, float rotationDegrees) {
    // Converts degrees to radians.
    float phi = rotationDegrees * 0.017453294f;
    float c = std::cos(phi);
    float s = std::sin(phi);
    // Half the chord, rotated into the ellipse's own frame, is the basis of the SVG
    // endpoint-to-centre conversion.
    float dx = (x1 - x2) / 2;
    float dy = (y1 - y2) / 2;
    float x1p = c * dx + s * dy;
    float y1p = -s * dx + c * dy;
    if (std::fabs(x1p) < Epsilon && std::fabs(y1p) < Epsilon) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx < Epsilon && ry < Epsilon) return;
    if (rx < Epsilon || ry < Epsilon) {
        // A degenerate ellipse would divide by its zero radius; SVG draws a straight line.
        Vector2 end{x2, y2};
        QYPathLineTo(path, &end);
        return;
    }
    // lambda > 1 means the radii are too short to reach the end, so both are scaled by
    // sqrt(lambda) until the ellipse just fits. Example: (0,0) to (4,0) with radii 1 gives lambda
    // 4, radii 2, and a half circle centred at (2,0).
    float lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        float root = std::sqrt(lambda);
        rx *= root;
        ry *= root;
    }
    float rx2 = rx * rx;
    float ry2 = ry * ry;
    float denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    // fmax keeps rounding from taking the root of a small negative value. With k at 0, the centre
    // sits at the chord's midpoint.
    float k = std::sqrt(std::fmax(0.0f, rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / denominator);
    // The sign of k picks which of the two possible centres is used.
    if (largeArc == sweep) k = -k;
    float cxp = k * rx * y1p / ry;
    float cyp = -k * ry * x1p / rx;
    float cx = c * cxp - s * cyp + (x1 + x2) / 2;
    float cy = s * cxp + c * cyp + (y1 + y2) / 2;
    Vector2 u{(x1p - cxp) / rx, (y1p - cyp) / ry};
    Vector2 v{(-x1p - cxp) / rx, (-y1p - cyp) / ry};
    // Clamping to [-1, 1] keeps acos defined when rounding pushes a unit-circle component slightly
    // out of range.
    float theta1 = std::acos(std::fmin(1.0f, std::fmax(-1.0f, u.x)));
    if (u.y < 0) theta1 = -theta1;
    float delta = std::acos(std::fmin(1.0f, std::fmax(-1.0f, u.x * v.x + u.y * v.y)));
    if (u.x * v.y - u.y * v.x < 0) delta = -delta;
    // A full turn is added or subtracted so that delta is positive when sweep is set and negative
    // otherwise.
    if (sweep && !(delta >= 0)) delta += 6.2831855f;
    if (!sweep && delta > 0) delta -= 6.2831855f;

    // Values beyond float range (huge coordinates, or non-finite ones) leave no ellipse to follow:
    // the arc is drawn as a straight line to its end, like a degenerate one.
    if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(rx) || !std::isfinite(ry)) {
        Vector2 end{x2, y2};
        QYPathLineTo(path, &end);
        return;
    }
    // 0.63661975 is 2/π, so each piece spans at most a quarter turn. Example: delta π gives 2
    // pieces, delta 0.1 gives 1, and a full turn gives 4.
    int32_t pieces = static_cast<int32_t>(std::ceil(std::fabs(delta) * 0.63661975f));
    if (pieces < 1) pieces = 1;
    float step = delta / static_cast<float>(pieces);
    // Each piece's controls are its start and end points on the unit circle, pushed along their
    // tangents by t.
    float t = std::tan(step / 4);
    // Maps a unit-circle point onto the path: it is scaled by the radii, rotated by phi and moved
    // to the centre.
    auto map = [&](float ux, float uy) {
        return Vector2{rx * ux * c - ry * uy * s + cx, rx * ux * s + ry * uy * c + cy};
    };
    for (int32_t i = 0; i < pieces; ++i) {
        float a = theta1 + static_cast<float>(i) * step;
        float b = a + step;
        Vector2 control1 = map(std::cos(a) - t * std::sin(a), std::sin(a) + t * std::cos(a));
        Vector2 control2 = map(std::cos(b) + t * std::sin(b), std::sin(b) - t * std::cos(b));
        Vector2 end = map(std::cos(b), std::sin(b));
        QYPathCurveTo(path, &control1, &control2, &end);
    }
}

void QYPathAddRect(QYPath* path, float x, float y, float width, float height) {
    QYPathClose(path);
    // The fourth line ends at the start, so QYPathEndSubpath marks the subpath closed without
    // adding a closing line.
    Move(path, x, y);
    Line(path, x + width, y);
    Line(path, x + width, y + height);
    Line(path, x, y + height);
    Line(path, x, y);
    QYPathEndSubpath(path);
}

void QYPathAddRoundedRect(QYPath* path, float x, float y, float w, float h, float rx, float ry) {
    QYPathClose(path);
    // The outline starts just past the top-left corner. Radii are swapped on vertical corners so
    // that horizontal offsets always use rx and vertical ones ry, and the last corner ends at the
    // start.
    Move(path, x + rx, y);
    Line(path, x + w - rx, y);
    Corner(path, rx, ry, x + w, y, x + w, y + ry);
    Line(path, x + w, y + h - ry);
    Corner(path, ry, rx, x + w, y + h, x + w - rx, y + h);
    Line(path, x + rx, y + h);
    Corner(path, rx, ry, x, y + h, x, y + h - ry);
    Line(path, x, y + ry);
    Corner(path, ry, rx, x, y, x + rx, y);
    QYPathEndSubpath(path);
}

void QYPathAddCircle(QYPath* path, const Vector2* centre, float r) {
    QYPathClose(path);
    float cx = centre->x;
    float cy = centre->y;
    // The outline starts at (cx, cy + r). Each corner cubic aims at a corner of the bounding
    // square and ends on the next axis point, and the fourth ends back at the start.
    Move(path, cx, cy + r);
    Corner(path, r, r, cx - r, cy + r, cx - r, cy);
    Corner(path, r, r, cx - r, cy - r, cx, cy - r);
    Corner(path, r, r, cx + r, cy - r, cx + r, cy);
    Corner(path, r, r, cx + r, cy + r, cx, cy + r);
    QYPathEndSubpath(path);
}

void QYPathAddEllipse(QYPath* path, const Vector2* centre, const Vector2* radii) {
    QYPathClose(path);
    float cx = centre->x;
    float cy = centre->y;
    float rx = radii->x;
    float ry = radii->y;
    Move(path, cx, cy + ry);
    // Radii alternate per quarter so that each control offset runs along the axis whose radius it
    // uses.
    Corner(path, rx, ry, cx - rx, cy + ry, cx - rx, cy);
    Corner(path, ry, rx, cx - rx, cy - ry, cx, cy - ry);
    Corner(path, rx, ry, cx + rx, cy - ry, cx + rx, cy);
    Corner(path, ry, rx, cx + rx, cy + ry, cx, cy + ry);
    QYPathEndSubpath(path);
}

void QYPathClose(QYPath* path) {
    FinishSubpath(path, true);
}

void QYPathEndSubpath(QYPath* path) {
    FinishSubpath(path, false);
}

int32_t QYPathComputeOrientation(const QYPathSubpathRecord* start) {
    Vector2 first{start->x, start->y};
    Vector2 previous = first;
    float sum = 0;
    // Each term is twice the signed area of the triangle from the first point to consecutive end
    // points, and control points are ignored. Example: (0,0),(1,0),(1,1),(0,1),(0,0) sums to 2,
    // giving -1. A zero sum also gives -1.
    ForEachSegment(start, [&](uint32_t header, const Vector2* points) {
        Vector2 q = points[RecordPointCount(header) - 1];
        sum += (previous.x - first.x) * (q.y - first.y) - (previous.y - first.y) * (q.x - first.x);
        previous = q;
    });
    return sum >= 0 ? -1 : 1;
}

void QYPathFlatten(QYPath* path, float tolerance, KZData* out) {
    // Distances are compared squared, so no square roots are needed.
    float toleranceSquared = tolerance * tolerance;
    // Records are appended after whatever the data already holds. firstRecord marks where this
    // call's output begins, so only that part is reversed.
    int64_t firstRecord = KZDataGetLength(out);
    ForEachSubpath(path, [&](QYPathSubpathRecord* start) {
        int64_t headerOffset = KZDataGetLength(out);
        // Header space is reserved here and filled once the point count is known.
        KZDataIncreaseLength(out, sizeof(QYFlattenedSubpath));
        Vector2 previous{start->x, start->y};
        KZDataAppendBytes(out, &previous, sizeof(previous));
        // The start point is always the first point, so every record holds at least one.
        uint32_t count = 1;
        ForEachSegment(start, [&](uint32_t header, const Vector2* points) {
            uint32_t pointCount = RecordPointCount(header);
            Vector2 end = points[pointCount - 1];
            // Lines add only their end point. Curves first insert their subdivision points, then
            // the end point follows.
            if (pointCount == 2)
                FlattenQuadratic(&previous, &points[0], &points[1], previous, end, 0.5f, 0.25f,
                                 toleranceSquared, out, &count);
            else if (pointCount == 3)
                FlattenCubic(&previous, &points[0], &points[1], &points[2], previous, end, 0.5f, 0.25f,
                             toleranceSquared, out, &count);
            KZDataAppendBytes(out, &end, sizeof(end));
            ++count;
            previous = end;
        });
        QYFlattenedSubpath record{count, sizeof(Vector2), start->closed, start->orientation};
        std::memcpy(KZDataGetMutableBytePtr(out, headerOffset), &record, sizeof(record));
    });
    // Only the first subpath's stored orientation decides. If it is +1, every record from this
    // call is reversed and negated: a +1 outline with a -1 hole becomes a -1 outline with a +1
    // hole.
    if (path->subpathCount == 0 || SubpathAt(path, 0)->orientation != 1) return;
    int64_t offset = firstRecord;
    int64_t length = KZDataGetLength(out);
    while (offset < length) {
        auto* record = static_cast<QYFlattenedSubpath*>(KZDataGetMutableBytePtr(out, offset));
        record->orientation = static_cast<int8_t>(-record->orientation);
        auto* points = reinterpret_cast<Vector2*>(record + 1);
        // Points are reversed in place by swapping from both ends. pointCount is at least 1, so j
        // cannot underflow.
        for (uint32_t i = 0, j = record->pointCount - 1; i < j; ++i, --j)
            std::swap(points[i], points[j]);
        offset += sizeof(QYFlattenedSubpath) + static_cast<int64_t>(record->pointSize) * record->pointCount;
    }
}

Rect2 QYPathGetBounds(QYPath* path) {
    // Bounds start inverted so that the first point sets both minimum and maximum. A path with no
    // subpaths returns this inverted rectangle.
    Rect2 bounds{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    ForEachSubpath(path, [&](QYPathSubpathRecord* start) {
        Vector2 first{start->x, start->y};
        QYRect2IncludePoint(&bounds, &first, &bounds);
        ForEachSegment(start, [&](uint32_t header, const Vector2* points) {
            for (uint32_t i = 0; i < RecordPointCount(header); ++i)
                QYRect2IncludePoint(&bounds, &points[i], &bounds);
        });
    });
    return bounds;
}

void QYPathTransform(QYPath* path, const Matrix4* matrix) {
    ForEachSubpath(path, [&](QYPathSubpathRecord* start) {
        Vector2 first{start->x, start->y};
        // Start points and every stored point, controls included, are transformed in place.
        QYMatrix4TransformVector2(matrix, &first, 1, &first);
        start->x = first.x;
        start->y = first.y;
        ForEachSegment(start, [&](uint32_t header, const Vector2* points) {
            // The points lie in the path's own mutable record stream.
            auto* mutablePoints = const_cast<Vector2*>(points);
            for (uint32_t i = 0; i < RecordPointCount(header); ++i)
                QYMatrix4TransformVector2(matrix, &mutablePoints[i], 1, &mutablePoints[i]);
        });
    });
}

void QYPathFlipVertically(QYPath* path, float height) {
    ForEachSubpath(path, [&](QYPathSubpathRecord* start) {
        start->y = height - start->y;
        // +1 becomes -1; -1 and 0 both become +1.
        start->orientation = start->orientation == 1 ? -1 : 1;
        ForEachSegment(start, [&](uint32_t header, const Vector2* points) {
            auto* mutablePoints = const_cast<Vector2*>(points);
            for (uint32_t i = 0; i < RecordPointCount(header); ++i)
                mutablePoints[i].y = height - mutablePoints[i].y;
        });
    });
}

Color4 QYPathGetFillColor(QYPath* path) {
    return path->fillColor;
}
void QYPathSetFillColor(QYPath* path, const Color4* color) {
    path->fillColor = *color;
}
Color4 QYPathGetStrokeColor(QYPath* path) {
    return path->strokeColor;
}
void QYPathSetStrokeColor(QYPath* path, const Color4* color) {
    path->strokeColor = *color;
}
int32_t QYPathGetStrokeStyle(QYPath* path) {
    return path->strokeStyle;
}
void QYPathSetStrokeStyle(QYPath* path, int32_t style) {
    path->strokeStyle = style;
}
float QYPathGetStrokeWidth(QYPath* path) {
    return path->strokeWidth;
}
void QYPathSetStrokeWidth(QYPath* path, float width) {
    path->strokeWidth = width;
}
float QYPathGetMiterLimit(QYPath* path) {
    return path->miterLimit;
}
void QYPathSetMiterLimit(QYPath* path, float limit) {
    path->miterLimit = limit;
}
uint32_t QYPathGetSubpathCount(QYPath* path) {
    return path->subpathCount;
}
void* QYPathGetIdentifier(QYPath* path) {
    return path->identifier;
}

void QYPathSetIdentifier(QYPath* path, void* identifier) {
    // The copy is made before the old identifier is released, so setting the same object again
    // stays valid.
    void* copy = KZCopy(identifier);
    KZRelease(path->identifier);
    path->identifier = copy;
}
