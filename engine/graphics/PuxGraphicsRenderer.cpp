// The engine renderer over the platform renderer's interface slots: frames, passes with their
// clears and fixed 2D state, and viewport and scissor kept in points and applied in pixels.
#include "engine/graphics/PuxGraphicsRenderer.h"

#include "engine/foundation/PuxLog.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "runtime/KZObject.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The fixed 2D state every pass starts with; the back ends give the values their meaning.
constexpr uint32_t PassDepthMode = 1;
constexpr uint32_t PassDepthCompare = 2;
constexpr uint32_t PassDepthClipMode = 2;
constexpr uint32_t PassStencilMode = 1;
constexpr uint32_t PassCullMode = 1;

Matrix4 IdentityMatrix() {
    Matrix4 identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    return identity;
}

// A rect in points as the four floats the platform takes, in pixels of a target of that scale.
void ToPixels(PuxViewportRect rect, float scale, float* pixels) {
    pixels[0] = static_cast<float>(rect.x) * scale;
    pixels[1] = static_cast<float>(rect.y) * scale;
    pixels[2] = static_cast<float>(rect.width) * scale;
    pixels[3] = static_cast<float>(rect.height) * scale;
}

QYRendererInterface* slots(QYRenderer* renderer) {
    return reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
}

// A size in points to whole points: truncated, NaN as 0 and saturated at the int range, so a
// target without a size can never give undefined behaviour.
int32_t TruncatePoints(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The engine device's back-end name for the configure failures; "Uninitialized" before a device.
const char* DeviceRendererName() {
    const PuxGraphicsDevice* device = PuxGetGraphics()->device;
    return device != nullptr ? device->rendererName : "Uninitialized";
}

} // namespace

PuxGraphicsRenderer::PuxGraphicsRenderer() = default;

// A renderer deleted inside a texture pass lets go of the texture too (its holder).
PuxGraphicsRenderer::~PuxGraphicsRenderer() {
    if (PuxCurrentRendererView() == this) PuxInstallRendererView(nullptr);
    KZRelease(renderer);
    KZRelease(window);
}

bool PuxGraphicsRenderer::configure(QYRenderer* platformRenderer, QYRenderTarget* windowTarget) {
    setRendererAndTarget(platformRenderer, windowTarget);
    if (renderer == nullptr) {
        PuxLogFatal("Failed to configure a %s renderer.", DeviceRendererName());
        return false;
    }
    if (window == nullptr) {
        PuxLogFatal("Failed to configure a %s render target for the main window.", DeviceRendererName());
        return false;
    }
    return true;
}

void PuxGraphicsRenderer::setRendererAndTarget(QYRenderer* platformRenderer, QYRenderTarget* windowTarget) {
    // Retain before releasing: the same object handed in again must survive the swap.
    KZRetain(platformRenderer);
    KZRetain(windowTarget);
    KZRelease(renderer);
    KZRelease(window);
    renderer = platformRenderer;
    window = windowTarget;
}

bool PuxGraphicsRenderer::beginFrame() {
    if (renderer == nullptr) return false;
    return slots(renderer)->beginFrame(renderer, window);
}

void PuxGraphicsRenderer::endFrame() {
    if (renderer == nullptr) return;
    slots(renderer)->endFrame(renderer);
}

bool PuxGraphicsRenderer::beginPass(PuxGraphicsTexture* passTexture, const PuxColor* clearColor,
                                    const float* clearDepth, const uint32_t* clearStencil) {
    QYRenderPassDescriptor pass{0, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0};
    if (clearColor != nullptr) {
        pass.flags |= QYRenderPassClearColor;
        pass.clearColor[0] = clearColor->r;
        pass.clearColor[1] = clearColor->g;
        pass.clearColor[2] = clearColor->b;
        pass.clearColor[3] = clearColor->a;
    }
    if (clearDepth != nullptr) {
        pass.flags |= QYRenderPassClearDepth;
        pass.clearDepth = *clearDepth;
    }
    if (clearStencil != nullptr) {
        pass.flags |= QYRenderPassClearStencil;
        pass.clearStencil = *clearStencil;
    }
    QYRenderTarget* target = passTexture != nullptr ? passTexture->renderTarget : window;
    // A texture that is no render target has nothing to draw into.
    if (renderer == nullptr || target == nullptr) return false;
    QYRendererInterface* renderSlots = slots(renderer);
    if (!renderSlots->beginPass(renderer, target, 0, &pass)) return false;

    texture = passTexture;
    const Matrix4 identity = IdentityMatrix();
    QYRendererSetViewAndProjection(renderer, &identity, &identity);

    const Vector2 size = QYRenderTargetGetSize(target);
    const PuxViewportRect whole{0, 0, TruncatePoints(size.x), TruncatePoints(size.y)};
    setViewport(whole);
    setScissor(false, whole);

    renderSlots->setDepthMode(renderer, PassDepthMode, PassDepthCompare);
    renderSlots->setDepthClipMode(renderer, PassDepthClipMode);
    renderSlots->setStencilModes(renderer, PassStencilMode, PassStencilMode);
    renderSlots->setCullMode(renderer, PassCullMode);
    return true;
}

bool PuxGraphicsRenderer::beginWindowPass(const PuxColor* clearColor, const float* clearDepth,
                                          const uint32_t* clearStencil) {
    return beginPass(nullptr, clearColor, clearDepth, clearStencil);
}

bool PuxGraphicsRenderer::beginWindowPassClearing(const PuxColor* clearColor) {
    const float depth = 1.0f;
    const uint32_t stencil = 0;
    return beginWindowPass(clearColor, &depth, &stencil);
}

bool PuxGraphicsRenderer::beginTexturePass(PuxGraphicsTexture* passTexture, const PuxColor* clearColor) {
    const float depth = 1.0f;
    const uint32_t stencil = 0;
    return beginPass(passTexture, clearColor, &depth, &stencil);
}

void PuxGraphicsRenderer::endPass() {
    texture = nullptr;
    if (renderer == nullptr) return;
    slots(renderer)->endPass(renderer);
}

float PuxGraphicsRenderer::contentScale() {
    if (texture) return texture->contentScale();
    return QYRenderTargetGetScale(window);
}

PuxTargetSize PuxGraphicsRenderer::targetSize() {
    if (texture) {
        const PuxPoint size = texture->renderTargetSize();
        return PuxTargetSize{TruncatePoints(size.x), TruncatePoints(size.y)};
    }
    const Vector2 size = QYRenderTargetGetSize(window);
    return PuxTargetSize{TruncatePoints(size.x), TruncatePoints(size.y)};
}

void PuxGraphicsRenderer::setProjection(const float* matrix) {
    if (renderer == nullptr || matrix == nullptr) return;
    const Matrix4 identity = IdentityMatrix();
    Matrix4 projection;
    std::memcpy(projection.m, matrix, sizeof(projection.m));
    QYRendererSetViewAndProjection(renderer, &identity, &projection);
}

void PuxGraphicsRenderer::setViewport(PuxViewportRect rect) {
    viewportRect = rect;
    applyViewport();
}

void PuxGraphicsRenderer::applyViewport() {
    if (renderer == nullptr) return;
    float pixels[4];
    ToPixels(viewportRect, contentScale(), pixels);
    slots(renderer)->setViewport(renderer, pixels);
}

void PuxGraphicsRenderer::setScissor(bool enabled, PuxViewportRect rect) {
    scissorRect = rect;
    applyScissor(enabled);
}

void PuxGraphicsRenderer::applyScissor(bool enabled) {
    if (renderer == nullptr) return;
    float pixels[4];
    ToPixels(scissorRect, contentScale(), pixels);
    slots(renderer)->setScissorRect(renderer, enabled, pixels);
}

// The platform's empty frame clears to transparent black whatever it is given; this frame clears
// to the caller's colour.
void PuxGraphicsRenderer::clearWindow(PuxColor color) {
    if (renderer == nullptr) return;
    QYRendererInterface* renderSlots = slots(renderer);
    if (!renderSlots->beginFrame(renderer, window)) return;
    const QYRenderPassDescriptor clears{QYRenderPassClearColor | QYRenderPassClearDepth |
                                            QYRenderPassClearStencil,
                                        {color.r, color.g, color.b, color.a},
                                        1.0f,
                                        0};
    if (renderSlots->beginPass(renderer, window, 0, &clears)) renderSlots->endPass(renderer);
    renderSlots->endFrame(renderer);
}

void PuxGraphicsRenderer::waitUntilIdle() {
    if (renderer == nullptr) return;
    slots(renderer)->waitUntilIdle(renderer);
}
