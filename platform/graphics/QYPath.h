// Vector paths: subpaths of line, quadratic and cubic segments kept as a compact byte stream of
// command records, with the paint attributes used to draw them. Shapes hold paths; the fill
// triangulator and the stroke builder read the flattened outlines that QYPathFlatten writes.
#pragma once

#include "platform/QYColor.h"
#include "platform/QYVector.h"
#include "runtime/KZByteArray.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct KZData;

// Record headers: command code in the low 16 bits, record length in bytes in the high 16 bits;
// the low 4 bits of the code count the points the record carries.
constexpr uint32_t QYPathSubpathHeader = 0x00140011;
constexpr uint32_t QYPathLineHeader = 0x000C0001;
constexpr uint32_t QYPathQuadraticHeader = 0x00140002;
constexpr uint32_t QYPathCubicHeader = 0x001C0003;

// A subpath's start record: header, start point, byte length of the whole subpath (start record
// included), segment count, closed flag and orientation (0 unknown, -1 or +1).
struct QYPathSubpathRecord {
    uint32_t header;
    float x, y;
    uint32_t byteLength;
    uint16_t segmentCount;
    uint8_t closed;
    int8_t orientation;
};
static_assert(sizeof(QYPathSubpathRecord) == 20);

// One record of a flattened outline; pointSize (always 8) × pointCount bytes of points follow.
struct QYFlattenedSubpath {
    uint32_t pointCount;
    uint16_t pointSize;
    uint8_t closed;
    int8_t orientation;
};
static_assert(sizeof(QYFlattenedSubpath) == 8);

// Stroke style flags: caps (neither bit: butt) and joins (neither bit: miter).
constexpr int32_t QYPathRoundCaps = 0x1;
constexpr int32_t QYPathSquareCaps = 0x2;
constexpr int32_t QYPathRoundJoins = 0x8;
constexpr int32_t QYPathBevelJoins = 0x10;

struct QYPath {
    KZObject header;
    void* identifier;    // a copy of the object given to QYPathSetIdentifier
    KZByteArray records; // the record stream
    uint32_t subpathCount;
    Color4 fillColor;
    Color4 strokeColor;
    int32_t strokeStyle;
    float strokeWidth;
    float miterLimit;
    int64_t openSubpath; // byte offset of the open subpath's start record, -1 when none
    Vector2 currentPoint;
};

// The class "QYPath" on the root object class, made once on first use.
KZClass* QYPathClass();
QYPath* QYPathInit(void* path);
void QYPathFinalize(void* path);

// Opens a subpath at the point; an open subpath is not ended by it.
void QYPathMoveTo(QYPath* path, const Vector2* point, int32_t orientation);
// Segments go to the open subpath; without one they are refused with a warning report and the
// path stays unchanged.
void QYPathLineTo(QYPath* path, const Vector2* point);
void QYPathQuadTo(QYPath* path, const Vector2* control, const Vector2* end);
void QYPathCurveTo(QYPath* path, const Vector2* control1, const Vector2* control2, const Vector2* end);
// A cubic approximating a quarter ellipse: leaves the current point towards the corner and
// arrives at the end from the corner's direction.
void QYPathCornerTo(QYPath* path, float r1, float r2, const Vector2* corner, const Vector2* end);
void QYPathCornerToPoints(QYPath* path, float r1, float r2, const Vector2 points[2]);
// The SVG elliptical arc from the current point to the end, as cubic pieces of at most a quarter
// turn. An end at the current point or two zero radii append nothing; one zero radius draws a
// straight line to the end.
void QYPathArcTo(QYPath* path, float rx, float ry, float rotationDegrees, bool largeArc, bool sweep,
                 const Vector2* end);
void QYPathAppendArc(QYPath* path, float x1, float y1, float x2, float y2, bool largeArc, bool sweep,
                     float rx, float ry, float rotationDegrees);

// Each closes an open subpath first, then adds one closed subpath of orientation -1.
void QYPathAddRect(QYPath* path, float x, float y, float width, float height);
void QYPathAddRoundedRect(QYPath* path, float x, float y, float width, float height, float rx, float ry);
void QYPathAddCircle(QYPath* path, const Vector2* centre, float radius);
void QYPathAddEllipse(QYPath* path, const Vector2* centre, const Vector2* radii);

// Appends a line back to the start unless the current point is already there, marks the subpath
// closed and leaves none open.
void QYPathClose(QYPath* path);
// Marks the subpath closed only when it already ends at its start; leaves none open.
void QYPathEndSubpath(QYPath* path);
// -1 or +1 from the signed area swept by the segments' end points around the start.
int32_t QYPathComputeOrientation(const QYPathSubpathRecord* start);

// Appends one QYFlattenedSubpath record per subpath to the mutable data object; curves are cut
// until the chord lies within the tolerance. When the first subpath is +1, every subpath is
// reversed so that the first one comes out -1.
void QYPathFlatten(QYPath* path, float tolerance, KZData* out);
// (min x, min y, max x, max y) over every point, controls included.
Rect2 QYPathGetBounds(QYPath* path);
void QYPathTransform(QYPath* path, const Matrix4* matrix);
// y becomes height - y; orientations swap (an unknown one becomes +1).
void QYPathFlipVertically(QYPath* path, float height);

Color4 QYPathGetFillColor(QYPath* path);
void QYPathSetFillColor(QYPath* path, const Color4* color);
Color4 QYPathGetStrokeColor(QYPath* path);
void QYPathSetStrokeColor(QYPath* path, const Color4* color);
int32_t QYPathGetStrokeStyle(QYPath* path);
void QYPathSetStrokeStyle(QYPath* path, int32_t style);
float QYPathGetStrokeWidth(QYPath* path);
void QYPathSetStrokeWidth(QYPath* path, float width);
float QYPathGetMiterLimit(QYPath* path);
void QYPathSetMiterLimit(QYPath* path, float limit);
uint32_t QYPathGetSubpathCount(QYPath* path);
void* QYPathGetIdentifier(QYPath* path);
void QYPathSetIdentifier(QYPath* path, void* identifier);
