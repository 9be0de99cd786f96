// Fill triangulation: the flattened outline of one path becomes filled triangles with 16-bit
// indices. Holes (orientation +1) are bridged into their outer contour, then every polygon is
// cut into triangles by ear clipping. Appends to the same four data objects as the stroke builder.
#pragma once

#include <cstdint>

struct Color4;
struct KZData;
struct Vector2;

// Ear-clipping node, one per polygon point.
struct QYTessNode {
    QYTessNode* previous;
    QYTessNode* next;
    Vector2* point;
    float score; // the cosine of the angle at the point
    bool alive;
    bool convex;
    bool ear;
};

// Appends positions (x, y, 0), texture coordinates (0.5·x + 0.5, 0.5·y + 0.5), colour bytes
// (red, green, blue, alpha) and Index16 triangles for every record of the outline. A record that
// would take the vertex count past 65534 is reported (W1102) and ends the fill; a hole that
// cannot be bridged drops the whole path.
void QYShapeTessellate(KZData* outline, const Color4* fill, KZData* positions, KZData* textureCoordinates,
                       KZData* colors, KZData* indices);
// The byte offset of the hole holding the largest x (first among equals) and that point's index;
// -1 when the outline has no hole.
int64_t QYTessFindRightmostHole(KZData* outline, uint32_t* pointIndex);
// Splices the hole at that byte offset into the outer contour it can see from its point k.
bool QYTessMergeHole(KZData* outline, int64_t holeOffset, uint32_t pointIndex);
bool QYTessIsBridgeVisible(KZData* outline, const Vector2* m, const Vector2* v);
// Touching and collinear overlaps count as crossings; segments sharing an end do not.
bool QYTessSegmentsCross(const Vector2* m, const Vector2* v, const Vector2* a, const Vector2* b);
// Triangles of one flattened record, its points numbered from base.
bool QYTessEarClip(const void* record, KZData* indices, uint32_t base);
void QYTessClassifyVertex(QYTessNode* node, QYTessNode* nodes, uint32_t count);
