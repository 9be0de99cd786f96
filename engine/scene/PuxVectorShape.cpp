// The vector shape's drawable carries the shape instance; the node writes the matrix and the colour
// into its two shader values before every draw, and the drawable's shader instance reads them.
#include "engine/scene/PuxVectorShape.h"

#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsPath.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"

namespace {

// The attribute flags the shape's drawable is made with.
constexpr uint32_t ShapeDrawableFlags = 0x20000;
// The variant kind of the shaders a vector shape draws with.
constexpr int32_t ShapeVariantKind = 2;
constexpr int32_t DefaultShapeShaderId = 4;

PuxShader* shapeVariant(int32_t id) {
    if (PuxSharedShaderLibrary == nullptr) return nullptr;
    return PuxSharedShaderLibrary->shaderVariant(id, ShapeVariantKind);
}

} // namespace

PuxVectorShape::PuxVectorShape() {
    type = PuxTypeVectorShape | PuxRenderObjectFlag;
    matrixValue.initMatrix();
    colorValue.initVec4();
    createDrawable();
}

PuxVectorShape::~PuxVectorShape() {
    colorValue.release();
    matrixValue.release();
}

const char* PuxVectorShape::className() {
    return "PuxVectorShape";
}

void PuxVectorShape::createDrawable() {
    drawable = PuxRelease(drawable);
    drawable = PuxNewKept<PuxGraphicsDrawable>();
    drawable->setRenderState(shader(), ShapeDrawableFlags, PuxDrawableOptions());
    matrixValue.bindMatrix("modelViewMatrix", drawable);
    matrixValue.bindModelViewProjection("modelViewProj", drawable);
    colorValue.bind("color", drawable);
}

PuxGraphicsPath& PuxVectorShape::setShape(PuxGraphicsPath& builder) {
    if (drawable == nullptr) createDrawable();
    builder.init();
    return builder;
}

void PuxVectorShape::setPath(PuxGraphicsPath& builder) {
    if (drawable != nullptr) drawable->setShapePaths(builder);
}

PuxShader* PuxVectorShape::defaultShader() {
    return shapeVariant(DefaultShapeShaderId);
}

void PuxVectorShape::setShaderId(int32_t id) {
    setShader(shapeVariant(id));
}

PuxRect PuxVectorShape::boundingBox() {
    return shapeBounds;
}

void PuxVectorShape::draw() {
    if (!PuxRenderGroupIsVisible(renderFlags) || drawable == nullptr) return;
    PuxColor colour = color_;
    if (premultipliedAlpha_) {
        colour.r *= colour.a;
        colour.g *= colour.a;
        colour.b *= colour.a;
    }
    matrixValue.setMatrix(PuxMatrixStackTop());
    colorValue.setVec4(colour.r, colour.g, colour.b, colour.a);
    drawable->draw();
}
