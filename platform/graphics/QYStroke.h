// Stroke tessellation: one flattened subpath becomes a band of constant width drawn as a single
// triangle strip, with butt, square or round caps and miter, bevel or round joins. Appends to the
// same four data objects as the fill triangulator, with 16-bit indices.
#pragma once

#include "platform/QYVector.h"

#include <cstdint>

struct KZData;
struct QYFlattenedSubpath;

// The working record of one stroke.
struct QYStrokeState {
    int32_t style; // cap bits cleared for a closed subpath
    float halfWidth;
    float depth;
    uint32_t color;        // red in the most significant byte
    uint32_t capPairs;     // m: 2 for square caps, max(2, ceil(2h)) for round caps, else 0
    uint32_t halfCapPairs; // o = m / 2
    uint32_t vertexCount;  // in the positions object at the start
    uint32_t indexCount;   // in the indices object at the start
    uint32_t next;         // v, the first vertex of the pair the next indices cover
    Vector2 startDirection;
    Vector2 startPoint; // S', the point before the first point
    Vector2 endDirection;
    Vector2 endPoint; // E', the point after the last point
    float angleStep;  // 1 / o for round caps
    KZData* positions;
    KZData* textureCoordinates;
    KZData* colors;
    KZData* indices;
    bool stopped; // set once the 16-bit vertex budget is spent
};

// Strokes the record (a QYFlattenedSubpath followed by its points). Vertices that would take the
// count past 65535 are refused with W1102 and end the stroke; what was added before stays.
void QYStrokeSubpath(const QYFlattenedSubpath* record, int32_t style, float halfWidth, float depth,
                     float miterLimit, uint32_t color, KZData* positions, KZData* textureCoordinates,
                     KZData* colors, KZData* indices);
void QYStrokeComputeCaps(QYStrokeState* state, const QYFlattenedSubpath* record);
// 2 points (miter) or 4 (bevel: two pairs).
uint32_t QYStrokeMiterJoinGeometry(const Vector2* previous, const Vector2* current, const Vector2* next,
                                   float halfWidth, float limit, Vector2* out);
void QYStrokeAddMiterJoin(QYStrokeState* state, const Vector2* previous, const Vector2* current,
                          const Vector2* next, float limit);
void QYStrokeAddMiterJoins(QYStrokeState* state, const QYFlattenedSubpath* record, float limit);
// 4 points (inner point, then a quadratic arc outside) or 5 (inner point, then a cubic arc).
uint32_t QYStrokeRoundJoinGeometry(const Vector2* previous, const Vector2* current, const Vector2* next,
                                   float halfWidth, Vector2* out, float* turnAngle);
void QYStrokeAddRoundJoin(QYStrokeState* state, const Vector2* previous, const Vector2* current,
                          const Vector2* next);
// Appends up to four vertices with their texture coordinates and colour.
void QYStrokeEmitVertices(QYStrokeState* state, const Vector2* points, uint32_t count);
