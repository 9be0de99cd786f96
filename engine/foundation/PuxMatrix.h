// The engine's 2-D transform state: 4x4 float matrices, the orthographic projection, the
// model-view matrix stack, projection of points into the viewport, and the viewport and scissor
// setters that convert window or design units into points of the current target.
//
// Matrices are 16 floats in column-major order (row r, column c at index 4*c + r) applied to
// column vectors, so A*B applies B first and a translation sits in elements 12, 13 and 14.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

constexpr int32_t PuxMatrixStackDepth = 25;

// The one transform state of the process. Main thread only; starts zeroed (no remembered
// rect, top index 0, all matrices zero) until the application resets the stack per scene.
struct PuxTransformState {
    float projection[16];
    // The rect (left, bottom, right, top) last given to PuxSetOrthoProjection.
    PuxRect orthoRect;
    bool hasOrthoRect;
    float stack[PuxMatrixStackDepth][16];
    int32_t top;
    // Pushes refused at the last entry (each saved the top); their pops restore it instead of
    // lowering the top.
    int32_t refusedPushes;
    // Receives projection * top for the projection of points.
    float scratch[16];
};

PuxTransformState* PuxGetTransformState();

// out = a * b; out may be a or b.
void PuxMatrixMultiply(const float* a, const float* b, float* out);
// Writes the inverse and returns true; false, leaving out alone, for a matrix whose
// determinant is below 2^-23 in size or not finite. out may be m.
bool PuxMatrixInvert(const float* m, float* out);
// The bounds of the rect's corners under the 2-D part of m, its translation weighted by w.
PuxRect PuxTransformedRectBounds(const float* m, PuxRect rect, float w);

// The top matrix of the stack, which node transforms multiply into.
float* PuxMatrixStackTop();
// Copies the top one level up and makes the copy the top. On a full stack the push is refused:
// the top is saved aside instead, and the matching pop puts it back.
void PuxMatrixStackPush();
// Undoes the newest refused push (restoring the top it saved) if there is one, else lowers the top
// by one level, never below the bottom.
void PuxMatrixStackPop();
// What the application does before rendering a scene: top index 0, the identity at the bottom.
void PuxMatrixStackReset();
// top = top * T, with T a translation, a rotation about z, a uniform x/y scale or a shear.
void PuxMatrixTranslate(float x, float y);
void PuxMatrixRotate(float degrees);
void PuxMatrixScale(float s);
// x' = x + a*y, y' = b*x + y.
void PuxMatrixShear(float a, float b);

// Sets the orthographic projection and hands it to the renderer; returns the rect of the
// previous call (the first call returns its own). A rect without width or height is refused:
// nothing changes and the remembered rect is returned.
PuxRect PuxSetOrthoProjection(float left, float right, float bottom, float top);

// Projects through matrix into the viewport's units (no flip of y); false, leaving out alone,
// when the point's w comes out 0. z comes out in 0..1 for points inside the depth range.
bool PuxProjectPointWithMatrix(PuxPoint point, const float* matrix, PuxViewportRect viewport, PuxPoint* out);
bool PuxProjectPoint3WithMatrix(PuxPoint3 point, const float* matrix, PuxViewportRect viewport,
                                PuxPoint3* out);
// The same through projection * top and the renderer's current viewport.
bool PuxProjectPoint(PuxPoint point, PuxPoint* out);
bool PuxProjectPoint3(PuxPoint3 point, PuxPoint3* out);

// Viewport and scissor in window units (the unscaled window size), converted to the points of
// the current render target; the renderer applies them in pixels.
void PuxSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void PuxSetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
// Scissor in design units, mapped into the renderer's current viewport.
void PuxSetDesignScissor(int32_t x, int32_t y, int32_t width, int32_t height);
