// Immediate drawing of simple shapes through the top of the matrix stack in one colour: circle
// outlines, filled circles, filled rectangles and lines of any width. Each function keeps one
// unit-sized shape in a drawable of library shader 16 and places it per call through three shader
// values, so a call is one draw and no vertex upload. Also the bilinear RGB resize and the entry
// points that only report that they are not implemented.
#pragma once

#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxShaderValue.h"

#include <cstdint>

// A drawable of library shader 16 ("DebugLinesVertex" / "FillColorFragment"), which maps the
// unit-square vertex positions onto the box vertex_min..vertex_max and places it with
// modelViewProj.
class PuxPrimitiveDrawable : public PuxGraphicsDrawable {
public:
    // Default options and the given render flags; the values bound as "modelViewProj" (times the
    // renderer's view-projection), "color", "vertex_min" and "vertex_max".
    explicit PuxPrimitiveDrawable(uint32_t renderFlags);
    const char* className() override;

    PuxShaderValue modelViewProj;
    PuxShaderValue color;
    PuxShaderValue vertexMin;
    PuxShaderValue vertexMax;
};

// Main thread, inside a pass. Without a shared shader library nothing is drawn.
void PuxDrawCircle(PuxPoint centre, float radius, PuxColor colour);
void PuxDrawFilledCircle(PuxPoint centre, float radius, PuxColor colour);
// rect: its two corners (min, max).
void PuxDrawFilledRect(PuxRect rect, PuxColor colour);
// Width 1 or less: a one-pixel line. Wider: a quad from `from` along the segment, its width on one
// side; a zero-length wide line draws nothing.
void PuxDrawLine(PuxPoint from, PuxPoint to, PuxColor colour, float width);

// Each reports that it is not implemented; the arguments are not used.
void PuxDrawFilledPolygon(const PuxPoint* points, int32_t count, PuxColor colour);
void PuxDrawFilledRotatedRect(PuxRect rect, float degrees, PuxColor colour);
void PuxVerticalGradient(PuxRect rect, PuxColor top, PuxColor bottom);
// False, having written nothing.
bool PuxSaveScreenAsPNG(const char* path);

// A new buffer (the caller frees it with free) of dstWidth x dstHeight RGB pixels resampled
// bilinearly from the source; null for sizes below 1 or a failed allocation.
uint8_t* PuxResizeImageRGB(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                           int32_t dstHeight);

// Lets go of the shared shape drawables, which hold resources of the graphics device; the graphics
// shutdown calls it before the device goes, and the next draw makes them again.
void PuxReleasePrimitives();
