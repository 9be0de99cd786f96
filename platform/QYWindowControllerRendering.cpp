// The window controller's renderer and render target: creation through the graphics seam, the
// render-target size from the render scale and size or the client area, and fullscreen, which
// only the two back ends' render targets understand.
#include "platform/QYWindowController.h"

#include "platform/QYGraphicsServices.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32.h"

#include <cmath>

namespace {

// The size handed to the render target: whole pixels for width and height, plus the scale they
// were computed with (the effective scale, so 1 when renderScale is 0 or below).
struct PixelSize {
    uint32_t width;
    uint32_t height;
    float scale;
};

// A size beyond what 32 bits hold (a huge render scale or size) is held at the largest one
// instead of converting out of range.
uint32_t toPixels(float points, float scale) {
    // Rounds half up: 640 points at scale 1.5 give floor(960.5) = 960, and 100.3 points at scale 1
    // give floor(100.8) = 100.
    const float pixels = std::floor(points * scale + 0.5f);
    // Written as a negated comparison so that NaN, zero and negative products all end up as 0.
    if (!(pixels > 0.0f)) return 0u;
    // 4294967296 is 2^32, the first value a uint32_t cannot hold.
    return pixels < 4294967296.0f ? static_cast<uint32_t>(pixels) : UINT32_MAX;
}

// Without a window the previous clientRect is left untouched, so the last known size keeps being
// used.
void readClientRect(QYWindowController* controller) {
    if (controller->hWnd != nullptr) GetClientRect(controller->hWnd, &controller->clientRect);
}

// Example: with renderSize (0, 0), renderScale 0 and an 800x600 client area, the result is 800x600
// at scale 1. With renderSize (320, 180) and scale 2 it is 640x360 at scale 2. If only one
// component is above 0, the client size is used for both.
PixelSize pixelSizeOf(const QYWindowController* controller) {
    const float scale = controller->renderScale > 0.0f ? controller->renderScale : 1.0f;
    Vector2 points = controller->renderSize;
    if (!(points.x > 0.0f && points.y > 0.0f)) {
        points.x = static_cast<float>(controller->clientRect.right - controller->clientRect.left);
        points.y = static_cast<float>(controller->clientRect.bottom - controller->clientRect.top);
    }
    return PixelSize{toPixels(points.x, scale), toPixels(points.y, scale), scale};
}

// The null test comes before the class query, so a missing target simply counts as neither back
// end.
bool isDX12Target(void* target) {
    return target != nullptr && KZIsKindOfClass(target, QYSeam::QYDX12RenderTargetClass());
}

bool isVulkanTarget(void* target) {
    return target != nullptr && KZIsKindOfClass(target, QYSeam::QYVulkanRenderTargetClass());
}

// The fullscreen window is always placed topmost.
void applyFullscreen(void* target, bool on) {
    // Targets of any other kind ignore the request, and then the controller's fullscreen flag is
    // the only fullscreen state.
    if (isDX12Target(target)) {
        QYSeam::QYDX12RenderTargetSetFullscreen(target, on, true);
    } else if (isVulkanTarget(target)) {
        QYSeam::QYVulkanRenderTargetSetFullscreen(target, on, true);
    }
}

} // namespace

// Leaves controller->fullscreen as it is, so for other targets QYWindowControllerIsFullscreen
// still answers the stored request.
void QYWindowControllerApplyFullscreen(QYWindowController* controller, bool on) {
    if (controller != nullptr) applyFullscreen(controller->renderTarget, on);
}

void QYWindowControllerSetGraphicsDevice(QYWindowController* controller, void* device) {
    if (controller == nullptr) return;
    // The new device is retained before the old one is released, so setting the current device
    // again cannot drop its last reference in between.
    KZRetain(device);
    KZRelease(controller->graphicsDevice);
    controller->graphicsDevice = device;
}

void* QYWindowControllerGetGraphicsDevice(QYWindowController* controller) {
    return controller != nullptr ? controller->graphicsDevice : nullptr;
}

void* QYWindowControllerGetRenderer(QYWindowController* controller) {
    return controller != nullptr ? controller->renderer : nullptr;
}

void* QYWindowControllerGetRenderTarget(QYWindowController* controller) {
    return controller != nullptr ? controller->renderTarget : nullptr;
}

void QYWindowControllerCreateRenderer(QYWindowController* _self, uint32_t rendererOptions,
                                      uint32_t colorFormat, uint32_t depthFormat, uint32_t stencilFormat,
                                      int32_t multisampleLevel) {
    if (_self == nullptr) return;
    KZ_REQUIRE(_self->graphicsDevice);
    KZ_REQUIRE(_self->hWnd);

    // Any previous renderer and target are released first, so a second call replaces both rather
    // than keeping them alongside the new ones.
    _self->renderer = KZRelease(_self->renderer);
    _self->renderTarget = KZRelease(_self->renderTarget);
    _self->renderer = QYSeam::QYGraphicsDeviceNewRenderer(_self->graphicsDevice, rendererOptions);
    _self->renderTarget = QYSeam::QYGraphicsDeviceNewRenderTarget(_self->graphicsDevice);
    void* target = _self->renderTarget;
    // If target creation fails, the new renderer is kept, but nothing is bound, sized or given
    // textures.
    if (target == nullptr) return;
    // The stored fullscreen request is carried over to the new target before it is bound to the
    // window.
    applyFullscreen(target, _self->fullscreen);

    // The client rectangle is read fresh so the initial size matches the window as it is now.
    readClientRect(_self);
    const PixelSize size = pixelSizeOf(_self);
    // The lock spans window binding, sizing, texture formats and multisampling. No return lies
    // between it and the unlock.
    QYSeam::QYGraphicsResourceLock(target, true);
    if (isDX12Target(target)) {
        QYSeam::QYDX12RenderTargetSetWindow(target, _self->hWnd);
    } else if (isVulkanTarget(target)) {
        // The Vulkan back end takes a record holding the module instance as well as the window
        // handle.
        const QYVulkanWindowRecord window{0, _self->instance, _self->hWnd};
        QYSeam::QYVulkanRenderTargetSetWindow(target, &window);
    }
    QYSeam::QYRenderTargetApplySize(target, size.width, size.height, size.scale);
    QYSeam::QYRenderTargetSetColorTexture(target, colorFormat, nullptr);
    QYSeam::QYRenderTargetSetDepthTexture(target, depthFormat, nullptr);
    QYSeam::QYRenderTargetSetStencilTexture(target, stencilFormat, nullptr);
    QYSeam::QYRenderTargetSetMultisampleLevel(target, multisampleLevel);
    QYSeam::QYGraphicsResourceUnlock(target);
}

// The client rectangle is read afresh even without a render target: the conversions between
// window space and client pixels read it too.
void QYWindowControllerResizeRenderTarget(QYWindowController* controller) {
    if (controller == nullptr) return;
    readClientRect(controller);
    if (controller->renderTarget == nullptr) return;
    const PixelSize size = pixelSizeOf(controller);
    // Uses the same rule as creation: render size times effective scale, or client size times
    // scale.
    QYSeam::QYRenderTargetSetSize(controller->renderTarget, size.width, size.height, size.scale);
}

Vector2 QYWindowControllerGetRenderTargetPixelSize(QYWindowController* controller) {
    return controller != nullptr ? QYSeam::QYRenderTargetGetPixelSize(controller->renderTarget)
                                 : Vector2{0.0f, 0.0f};
}

Vector2 QYWindowControllerGetRenderTargetSize(QYWindowController* controller) {
    return controller != nullptr ? QYSeam::QYRenderTargetGetSize(controller->renderTarget)
                                 : Vector2{0.0f, 0.0f};
}

void QYWindowControllerSetRenderScale(QYWindowController* controller, float scale) {
    if (controller == nullptr) return;
    // Stored as given, so the getter returns even 0 or a negative value; the fallback to 1 is
    // applied only when sizing.
    controller->renderScale = scale;
    QYWindowControllerResizeRenderTarget(controller);
}

float QYWindowControllerGetRenderScale(QYWindowController* controller) {
    return controller != nullptr ? controller->renderScale : 1.0f;
}

void QYWindowControllerSetRenderSize(QYWindowController* controller, Vector2 size) {
    if (controller == nullptr) return;
    // A size with either component at 0 or below makes the render target follow the client area
    // again.
    controller->renderSize = size;
    QYWindowControllerResizeRenderTarget(controller);
}

Vector2 QYWindowControllerGetRenderSize(QYWindowController* controller) {
    return controller != nullptr ? controller->renderSize : Vector2{0.0f, 0.0f};
}

void QYWindowControllerSetFullscreen(QYWindowController* controller, bool fullscreen) {
    if (controller == nullptr) return;
    controller->fullscreen = fullscreen;
    applyFullscreen(controller->renderTarget, fullscreen);
}

void QYWindowControllerToggleFullscreen(QYWindowController* controller) {
    if (controller == nullptr) return;
    // Flips the back end's reported state rather than the stored flag, so a target that changed
    // mode on its own still toggles correctly.
    QYWindowControllerSetFullscreen(controller, !QYWindowControllerIsFullscreen(controller));
}

// Answers the stored request when there is no render target or it belongs to neither back end.
bool QYWindowControllerIsFullscreen(QYWindowController* controller) {
    if (controller == nullptr) return false;
    void* target = controller->renderTarget;
    if (isDX12Target(target)) return QYSeam::QYDX12RenderTargetIsFullscreen(target);
    if (isVulkanTarget(target)) return QYSeam::QYVulkanRenderTargetIsFullscreen(target);
    return controller->fullscreen;
}
