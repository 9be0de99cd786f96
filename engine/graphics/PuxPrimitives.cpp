// The draw primitives: four process-wide drawables holding unit shapes, placed per call through
// their shader values, the wide line as translate x rotate x scale on the matrix stack, the stubs,
// and the bilinear RGB resize.
#include "engine/graphics/PuxPrimitives.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <cmath>
#include <cstdlib>

namespace {

// The angle between neighbouring outline points; 36 steps of it make a full turn, so vertex 36
// lands back on vertex 0 and closes the strip.
constexpr float StepAngle = 0.17453294f;

// The order here indexes both the drawables table and the Flags table in drawableFor, so both must
// follow it; ShapeCount sizes them.
enum Shape { Circle, FilledCircle, FilledRect, ThinLine, WideLine, ShapeCount };

// One cached drawable per shape; all start null, drawableFor fills a slot on first use and
// PuxReleasePrimitives empties it.
PuxPrimitiveDrawable* drawables[ShapeCount] = {};

// A point on the circle of radius 0.5 about (0.5, 0.5), so every outline fits inside the unit
// square that the shader stretches onto the box.
PuxPoint onCircle(float angle) {
    return PuxPoint(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
}

// Writes the unit-square vertices once, and after that only the shader values change per draw. No
// shape is indexed: the filled circle repeats its centre in each of its 36 triangles, giving 108
// vertices, and the rectangles repeat two corners.
void writeShape(PuxPrimitiveDrawable* drawable, Shape shape) {
    PuxGraphicsDrawable::MeshWriter writer;
    switch (shape) {
    case Circle:
        drawable->beginVerticesNoIndex(writer, 0, 37);
        for (uint32_t i = 0; i <= 36; i++) {
            const PuxPoint p = onCircle(static_cast<float>(i) * StepAngle);
            writer.setPosition(i, p.x, p.y);
        }
        break;
    case FilledCircle:
        drawable->beginVerticesNoIndex(writer, 0, 108);
        for (uint32_t k = 0; k < 36; k++) {
            const PuxPoint a = onCircle(static_cast<float>(k) * StepAngle);
            const PuxPoint b = onCircle(static_cast<float>(k + 1) * StepAngle);
            writer.setPosition(3 * k, 0.5f, 0.5f);
            writer.setPosition(3 * k + 1, a.x, a.y);
            writer.setPosition(3 * k + 2, b.x, b.y);
        }
        break;
    case FilledRect: {
        // Two triangles, (0,0)(1,0)(1,1) and (0,0)(1,1)(0,1), which together cover the unit
        // square.
        static const float corners[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        drawable->beginVerticesNoIndex(writer, 0, 6);
        writer.copyPositions(corners, 6, 0);
        break;
    }
    case ThinLine: {
        // From corner (0,0) to (1,1), so with vertex_min = from and vertex_max = to the line runs
        // from one end to the other, whichever way it points.
        static const float ends[4] = {0, 0, 1, 1};
        drawable->beginVerticesNoIndex(writer, 0, 2);
        writer.copyPositions(ends, 2, 0);
        break;
    }
    default: {
        // The wide line's quad is the same square as FilledRect with its triangles listed in
        // another vertex order; the matrix places it, not the box.
        static const float corners[12] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1};
        drawable->beginVerticesNoIndex(writer, 0, 6);
        writer.copyPositions(corners, 6, 0);
        break;
    }
    }
    drawable->commitVertices(writer);
}

// The shape's drawable, made on first use; null without a shared shader library.
PuxPrimitiveDrawable* drawableFor(Shape shape) {
    if (drawables[shape] != nullptr) return drawables[shape];
    // Nothing is cached while the library is missing, so a later call tries again once it exists.
    if (PuxSharedShaderLibrary == nullptr) return nullptr;
    static constexpr uint32_t Flags[ShapeCount] = {PuxDrawableLineStrip, 0x1, 0x1, PuxDrawableLines, 0x1};
    auto* drawable = PuxNewKept<PuxPrimitiveDrawable>(Flags[shape]);
    if (drawable == nullptr) return nullptr;
    writeShape(drawable, shape);
    // Fixing the box to the unit square means the box mapping leaves positions as they are. Only
    // PuxDrawLine uses this drawable and it never sets the box, so these values stay for the
    // drawable's lifetime.
    if (shape == WideLine) {
        drawable->vertexMin.setVec2(0, 0);
        drawable->vertexMax.setVec2(1, 1);
    }
    drawables[shape] = drawable;
    return drawable;
}

// Places the unit shape onto the box min..max under the current top matrix. Example: PuxDrawCircle
// at (10, 20) with radius 5 gives the box (5, 15) to (15, 25), and the unit point (1, 0.5) lands
// at (15, 20).
void drawBox(Shape shape, PuxPoint min, PuxPoint max, PuxColor colour) {
    PuxPrimitiveDrawable* drawable = drawableFor(shape);
    if (drawable == nullptr) return;
    drawable->modelViewProj.setMatrix(PuxMatrixStackTop());
    drawable->color.setVec4(colour.r, colour.g, colour.b, colour.a);
    drawable->vertexMin.setPoint(min);
    drawable->vertexMax.setPoint(max);
    drawable->draw();
}

} // namespace

PuxPrimitiveDrawable::PuxPrimitiveDrawable(uint32_t renderFlags) {
    modelViewProj.initMatrix();
    color.initVec4();
    vertexMin.initVec2();
    vertexMax.initVec2();
    // drawableFor builds a drawable only after it has found a shared library, so the null branch
    // is not reached from there.
    setRenderState(PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->shaderWithID(16) : nullptr,
                   renderFlags, PuxDrawableOptions{});
    modelViewProj.bindModelViewProjection("modelViewProj", this);
    color.bind("color", this);
    vertexMin.bind("vertex_min", this);
    vertexMax.bind("vertex_max", this);
}

const char* PuxPrimitiveDrawable::className() {
    return "PuxPrimitiveDrawable";
}

void PuxDrawCircle(PuxPoint centre, float radius, PuxColor colour) {
    drawBox(Circle, PuxPoint(centre.x - radius, centre.y - radius),
            PuxPoint(centre.x + radius, centre.y + radius), colour);
}

void PuxDrawFilledCircle(PuxPoint centre, float radius, PuxColor colour) {
    drawBox(FilledCircle, PuxPoint(centre.x - radius, centre.y - radius),
            PuxPoint(centre.x + radius, centre.y + radius), colour);
}

void PuxDrawFilledRect(PuxRect rect, PuxColor colour) {
    drawBox(FilledRect, rect.origin, rect.corner, colour);
}

void PuxDrawLine(PuxPoint from, PuxPoint to, PuxColor colour, float width) {
    // A width of 1 or less is ignored, and the one-pixel ThinLine is drawn between the two ends.
    if (width <= 1.0f) {
        drawBox(ThinLine, from, to, colour);
        return;
    }
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float squared = dx * dx + dy * dy;
    // The negated test also rejects a NaN: a squared length that is not above about 1.19e-7 draws
    // nothing.
    if (!(squared > 1.1920929e-7f)) return;
    PuxPrimitiveDrawable* drawable = drawableFor(WideLine);
    if (drawable == nullptr) return;
    const float length = std::sqrt(squared);
    const float angle = std::atan2(dy, dx);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // A column-major rotation by the segment's angle, then a scale of length along x and width
    // along y. Example: from (0, 0) to (0, 3) with width 4 gives length 3, c = 0 and s = 1. The
    // unit corner (1, 0) scales to (3, 0) and turns to (0, 3), the end point, while (0, 1) scales
    // to (0, 4) and turns to (-4, 0), so the width extends to x = -4.
    const float rotation[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float scale[16] = {length, 0, 0, 0, 0, width, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The push keeps the caller's matrix. The draw uses the composed matrix, and the pop before
    // returning gives the caller its stack back unchanged.
    PuxMatrixStackPush();
    PuxMatrixTranslate(from.x, from.y);
    float* top = PuxMatrixStackTop();
    PuxMatrixMultiply(top, rotation, top);
    PuxMatrixMultiply(top, scale, top);
    drawable->modelViewProj.setMatrix(top);
    drawable->color.setVec4(colour.r, colour.g, colour.b, colour.a);
    drawable->draw();
    PuxMatrixStackPop();
}

void PuxDrawFilledPolygon(const PuxPoint*, int32_t, PuxColor) {
    PuxLogWarning("%s", "PuxDrawFilledPolygon is not implemented.");
}

void PuxDrawFilledRotatedRect(PuxRect, float, PuxColor) {
    PuxLogWarning("%s", "PuxDrawFilledRotatedRect is not implemented.");
}

void PuxVerticalGradient(PuxRect, PuxColor, PuxColor) {
    PuxLogWarning("%s", "PuxVerticalGradient is not implemented.");
}

bool PuxSaveScreenAsPNG(const char*) {
    PuxLogWarning("%s", "PuxSaveScreenAsPNG is not implemented.");
    return false;
}

uint8_t* PuxResizeImageRGB(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                           int32_t dstHeight) {
    // A missing pixel pointer or any size below 1 gives null before anything is allocated.
    if (pixels == nullptr || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return nullptr;
    auto* result = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(dstWidth) * dstHeight * 3));
    if (result == nullptr) return nullptr;
    const auto at = [&](int32_t x, int32_t y, int channel) {
        return static_cast<float>(pixels[(static_cast<size_t>(y) * srcWidth + x) * 3 + channel]);
    };
    // Steps of (src - 1) / dst keep every sample below the last source index. Example: 5 rows down
    // to 2 gives a step of 2 and samples rows 0 and 2, so the last source row is never reached.
    const float stepY = static_cast<float>(srcHeight - 1) / static_cast<float>(dstHeight);
    const float stepX = static_cast<float>(srcWidth - 1) / static_cast<float>(dstWidth);
    uint8_t* out = result;
    for (int32_t i = 0; i < dstHeight; i++) {
        const float sy = stepY * static_cast<float>(i);
        const auto y0 = static_cast<int32_t>(std::floor(sy));
        const float fy = sy - static_cast<float>(y0);
        // The neighbour of the last row or column is that row or column itself: its weight is 0
        // there, but a source one pixel high or wide has nothing past it to read.
        const int32_t y1 = y0 + 1 < srcHeight ? y0 + 1 : srcHeight - 1;
        for (int32_t j = 0; j < dstWidth; j++) {
            const float sx = stepX * static_cast<float>(j);
            const auto x0 = static_cast<int32_t>(std::floor(sx));
            const float fx = sx - static_cast<float>(x0);
            const int32_t x1 = x0 + 1 < srcWidth ? x0 + 1 : srcWidth - 1;
            for (int channel = 0; channel < 3; channel++) {
                // A blend of the four neighbours with weights summing to 1 stays within 0 to 255,
                // and the cast truncates it rather than rounding.
                const float value = (1 - fx) * (1 - fy) * at(x0, y0, channel) +
                                    fx * (1 - fy) * at(x1, y0, channel) +
                                    (1 - fx) * fy * at(x0, y1, channel) + fx * fy * at(x1, y1, channel);
                *out++ = static_cast<uint8_t>(value);
            }
        }
    }
    return result;
}

// Each slot takes what PuxRelease returns, so when that is null drawableFor builds the shape again
// on its next call.
void PuxReleasePrimitives() {
    for (PuxPrimitiveDrawable*& drawable : drawables)
        drawable = PuxRelease(drawable);
}
