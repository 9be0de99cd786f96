// The transform state and its operations: matrix arithmetic, the model-view stack, the
// orthographic projection, point projection, and the viewport and scissor conversions.
#include "engine/foundation/PuxMatrix.h"

#include "engine/foundation/PuxGraphicsServices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

PuxTransformState transformState;

constexpr float MatrixEpsilon = 1.1920929e-7f;

void SetIdentity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
}

void MultiplyTopBy(const float* right) {
    float* top = PuxMatrixStackTop();
    PuxMatrixMultiply(top, right, top);
}

// Target units to int: NaN becomes 0 and values beyond the int range saturate, so a degenerate
// size can never turn into undefined behaviour or a wild rect.
int32_t ToWholeUnits(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t AddUnits(int32_t a, int32_t b) {
    int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// value * to / from in double precision. In single precision value / from * to misses whole
// numbers (3 / 720 * 1440 comes out 6.0000005), and the rounding up of sizes then adds a unit;
// here an exact scale gives an exact result. An extent that is not positive maps one to one,
// since dividing by it would only produce infinities or NaN.
double Rescale(int32_t value, float from, float to) {
    if (!(from > 0)) return static_cast<double>(value);
    return static_cast<double>(value) * static_cast<double>(to) / static_cast<double>(from);
}

// Window units (the window's unscaled pixels) to points of the current target, the unit the
// renderer stores and multiplies by its content scale: origin rounded down, size rounded up.
PuxViewportRect WindowRectToTarget(int32_t x, int32_t y, int32_t width, int32_t height) {
    PuxPoint window;
    PuxGetWindowSize(&window, 0);
    PuxTargetSize target = PuxCurrentRendererView()->targetSize();
    float targetWidth = static_cast<float>(target.width);
    float targetHeight = static_cast<float>(target.height);
    return PuxViewportRect{
        ToWholeUnits(std::floor(Rescale(x, window.x, targetWidth))),
        ToWholeUnits(std::floor(Rescale(y, window.y, targetHeight))),
        ToWholeUnits(std::ceil(Rescale(width, window.x, targetWidth))),
        ToWholeUnits(std::ceil(Rescale(height, window.y, targetHeight))),
    };
}

} // namespace

PuxTransformState* PuxGetTransformState() {
    return &transformState;
}

void PuxMatrixMultiply(const float* a, const float* b, float* out) {
    float product[16];
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) {
            product[4 * column + row] = a[row] * b[4 * column] + a[4 + row] * b[4 * column + 1] +
                                        a[8 + row] * b[4 * column + 2] + a[12 + row] * b[4 * column + 3];
        }
    }
    std::memcpy(out, product, sizeof(product));
}

// The inverse through the 2x2 minors of the first two and the last two columns. The formula
// is written for a row-major array; reading the column-major array that way inverts the
// transpose, and writing the result back the same way transposes it again.
bool PuxMatrixInvert(const float* m, float* out) {
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];
    float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A NaN or infinite determinant would report success with a matrix of NaN.
    if (!std::isfinite(determinant) || std::fabs(determinant) < MatrixEpsilon) return false;
    float inverse = 1.0f / determinant;
    float result[16] = {
        (m[5] * c5 - m[6] * c4 + m[7] * c3) * inverse,     (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inverse,
        (m[13] * s5 - m[14] * s4 + m[15] * s3) * inverse,  (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inverse,
        (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inverse,    (m[0] * c5 - m[2] * c2 + m[3] * c1) * inverse,
        (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inverse, (m[8] * s5 - m[10] * s2 + m[11] * s1) * inverse,
        (m[4] * c4 - m[5] * c2 + m[7] * c0) * inverse,     (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inverse,
        (m[12] * s4 - m[13] * s2 + m[15] * s0) * inverse,  (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inverse,
        (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inverse,    (m[0] * c3 - m[1] * c1 + m[2] * c0) * inverse,
        (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inverse, (m[8] * s3 - m[9] * s1 + m[10] * s0) * inverse,
    };
    std::memcpy(out, result, sizeof(result));
    return true;
}

PuxRect PuxTransformedRectBounds(const float* m, PuxRect rect, float w) {
    const PuxPoint corners[4] = {
        {rect.origin.x, rect.origin.y},
        {rect.origin.x, rect.corner.y},
        {rect.corner.x, rect.origin.y},
        {rect.corner.x, rect.corner.y},
    };
    PuxRect bounds{};
    for (int i = 0; i < 4; i++) {
        float x = m[0] * corners[i].x + m[4] * corners[i].y + w * m[12];
        float y = m[1] * corners[i].x + m[5] * corners[i].y + w * m[13];
        if (i == 0) {
            bounds = PuxRect{{x, y}, {x, y}};
            continue;
        }
        bounds.origin.x = std::min(bounds.origin.x, x);
        bounds.origin.y = std::min(bounds.origin.y, y);
        bounds.corner.x = std::max(bounds.corner.x, x);
        bounds.corner.y = std::max(bounds.corner.y, y);
    }
    return bounds;
}

namespace {

// The tops saved by pushes refused at the last entry, newest last: the matching pops put them back,
// so a transform applied above the stack's depth never outlives its level.
std::vector<std::array<float, 16>> refusedTops;

} // namespace

float* PuxMatrixStackTop() {
    // The state is open to the engine graphics; an index set out of range must not reach memory.
    int32_t top = std::clamp(transformState.top, 0, PuxMatrixStackDepth - 1);
    return transformState.stack[top];
}

void PuxMatrixStackPush() {
    int32_t top = transformState.top;
    if (top >= PuxMatrixStackDepth - 1) {
        std::array<float, 16> saved;
        std::memcpy(saved.data(), PuxMatrixStackTop(), sizeof(float) * 16);
        refusedTops.push_back(saved);
        transformState.refusedPushes = int32_t(refusedTops.size());
        return;
    }
    if (top < 0) return;
    std::memcpy(transformState.stack[top + 1], transformState.stack[top], sizeof(transformState.stack[0]));
    transformState.top = top + 1;
}

void PuxMatrixStackPop() {
    if (!refusedTops.empty()) {
        std::memcpy(PuxMatrixStackTop(), refusedTops.back().data(), sizeof(float) * 16);
        refusedTops.pop_back();
        transformState.refusedPushes = int32_t(refusedTops.size());
        return;
    }
    if (transformState.top > 0) transformState.top--;
}

void PuxMatrixStackReset() {
    transformState.top = 0;
    refusedTops.clear();
    transformState.refusedPushes = 0;
    SetIdentity(transformState.stack[0]);
}

void PuxMatrixTranslate(float x, float y) {
    float translation[16];
    SetIdentity(translation);
    translation[12] = x;
    translation[13] = y;
    MultiplyTopBy(translation);
}

void PuxMatrixRotate(float degrees) {
    float radians = -degrees * 0.017453292f;
    float cosine = std::cos(radians);
    float sine = std::sin(radians);
    float rotation[16];
    SetIdentity(rotation);
    rotation[0] = cosine;
    rotation[1] = sine;
    rotation[4] = -sine;
    rotation[5] = cosine;
    MultiplyTopBy(rotation);
}

void PuxMatrixScale(float s) {
    float scale[16];
    SetIdentity(scale);
    scale[0] = s;
    scale[5] = s;
    MultiplyTopBy(scale);
}

void PuxMatrixShear(float a, float b) {
    float shear[16];
    SetIdentity(shear);
    shear[4] = a;
    shear[1] = b;
    MultiplyTopBy(shear);
}

PuxRect PuxSetOrthoProjection(float left, float right, float bottom, float top) {
    PuxRect given{{left, bottom}, {right, top}};
    float width = right - left;
    float height = top - bottom;
    // A rect without extent would fill the projection with infinities and NaN, and every
    // drawing after it would vanish; keep the projection that works.
    if (!std::isfinite(width) || !std::isfinite(height) || width == 0 || height == 0) {
        return transformState.hasOrthoRect ? transformState.orthoRect : given;
    }
    if (!transformState.hasOrthoRect) {
        transformState.orthoRect = given;
        transformState.hasOrthoRect = true;
    }
    PuxRect previous = transformState.orthoRect;
    transformState.orthoRect = given;

    float inverseWidth = 1.0f / width;
    float inverseHeight = 1.0f / height;
    float* projection = transformState.projection;
    SetIdentity(projection);
    projection[0] = 2 * inverseWidth;
    projection[5] = 2 * inverseHeight;
    projection[12] = -(left + right) * inverseWidth;
    projection[13] = -(bottom + top) * inverseHeight;
    PuxCurrentRendererView()->setProjection(projection);
    return previous;
}

bool PuxProjectPointWithMatrix(PuxPoint point, const float* m, PuxViewportRect viewport, PuxPoint* out) {
    float x = m[0] * point.x + m[4] * point.y + m[12];
    float y = m[1] * point.x + m[5] * point.y + m[13];
    float w = m[3] * point.x + m[7] * point.y + m[15];
    if (w == 0) return false;
    float inverseW = 1.0f / w;
    if (out != nullptr) {
        out->x = (x * inverseW * 0.5f + 0.5f) * static_cast<float>(viewport.width) +
                 static_cast<float>(viewport.x);
        out->y = (y * inverseW * 0.5f + 0.5f) * static_cast<float>(viewport.height) +
                 static_cast<float>(viewport.y);
    }
    return true;
}

bool PuxProjectPoint3WithMatrix(PuxPoint3 point, const float* m, PuxViewportRect viewport, PuxPoint3* out) {
    float x = m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12];
    float y = m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13];
    float z = m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14];
    float w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
    if (w == 0) return false;
    float inverseW = 1.0f / w;
    if (out != nullptr) {
        out->x = (x * inverseW * 0.5f + 0.5f) * static_cast<float>(viewport.width) +
                 static_cast<float>(viewport.x);
        out->y = (y * inverseW * 0.5f + 0.5f) * static_cast<float>(viewport.height) +
                 static_cast<float>(viewport.y);
        out->z = z * inverseW * 0.5f + 0.5f;
    }
    return true;
}

bool PuxProjectPoint(PuxPoint point, PuxPoint* out) {
    PuxViewportRect viewport = PuxCurrentRendererView()->viewport();
    PuxMatrixMultiply(transformState.projection, PuxMatrixStackTop(), transformState.scratch);
    return PuxProjectPointWithMatrix(point, transformState.scratch, viewport, out);
}

bool PuxProjectPoint3(PuxPoint3 point, PuxPoint3* out) {
    PuxViewportRect viewport = PuxCurrentRendererView()->viewport();
    PuxMatrixMultiply(transformState.projection, PuxMatrixStackTop(), transformState.scratch);
    return PuxProjectPoint3WithMatrix(point, transformState.scratch, viewport, out);
}

void PuxSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    PuxCurrentRendererView()->setViewport(WindowRectToTarget(x, y, width, height));
}

void PuxSetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    PuxCurrentRendererView()->setScissor(true, WindowRectToTarget(x, y, width, height));
}

void PuxSetDesignScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    PuxRendererView* renderer = PuxCurrentRendererView();
    PuxViewportRect viewport = renderer->viewport();
    PuxPoint design;
    PuxGetDesignSize(&design, 0);
    float designWidth = std::fabs(design.x);
    float designHeight = std::fabs(design.y);
    float viewportWidth = static_cast<float>(viewport.width);
    float viewportHeight = static_cast<float>(viewport.height);
    PuxViewportRect scissor{
        AddUnits(ToWholeUnits(std::floor(Rescale(x, designWidth, viewportWidth))), viewport.x),
        AddUnits(ToWholeUnits(std::floor(Rescale(y, designHeight, viewportHeight))), viewport.y),
        ToWholeUnits(std::ceil(Rescale(width, designWidth, viewportWidth))),
        ToWholeUnits(std::ceil(Rescale(height, designHeight, viewportHeight))),
    };
    renderer->setScissor(true, scissor);
}
