// The render target base: its class, which implements the camera interface as a 2D orthographic
// camera over the target's size in points, the size protocol with the attachment resize, the
// attachment and option setters, the follower sync and the size getters.
#include "platform/graphics/QYRenderTarget.h"

#include "platform/QYMatrix.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

#include <cfloat>

namespace {

// The depth range of every target's camera.
constexpr float cameraNear = -65535.0f;
// The projection and the near and far slots all read these two constants, so the matrix and the
// distances the camera reports always agree.
constexpr float cameraFar = 65535.0f;

// Filled by KZGetLazyClass on the first call to QYRenderTargetClass and reused by every later
// call.
KZLazyClass renderTargetClass;

QYRenderTarget* asTarget(void* camera) {
    return static_cast<QYRenderTarget*>(camera);
}

float quotient(double numerator, double denominator) {
    return static_cast<float>(numerator / denominator);
}

// Answers orthographic for every target, whatever its size or cube flag.
uint32_t cameraProjectionType(void*) {
    return QYProjectionOrthographic;
}

// Asks the target's device, so the projection uses the same depth convention as the device the
// target belongs to.
uint32_t cameraDepthRangeMode(void* camera) {
    return QYGraphicsDeviceGetDepthRangeMode(asTarget(camera)->base.device);
}

float cameraNearDistance(void*) {
    return cameraNear;
}

float cameraFarDistance(void*) {
    return cameraFar;
}

// Maps x from 0 to the width in points and y from 0 to the height in points; a 2048 × 1536 target
// at scale 2 gets a 1024 × 768 projection.
Matrix4* cameraProjection(Matrix4* out, void* camera) {
    const Vector2 size = QYRenderTargetGetSize(asTarget(camera));
    QYMatrix4MakeOrthographic(out, 0.0f, size.x, 0.0f, size.y, cameraNear, cameraFar,
                              cameraDepthRangeMode(camera));
    return out;
}

// An identity view means positions drawn through this camera are already in the target's point
// space.
Matrix4* cameraView(Matrix4* out, void*) {
    QYMatrix4SetIdentity(out);
    return out;
}

// The viewport is measured in points, through QYRenderTargetGetSize, so it matches the
// projection's extent.
QYCameraRect* cameraViewport(QYCameraRect* out, void* camera) {
    const Vector2 size = QYRenderTargetGetSize(asTarget(camera));
    *out = {0.0f, 0.0f, size.x, size.y};
    return out;
}

// Unlike the viewport, the default visible rectangle is in pixels: at 2048 × 1536 and scale 2 the
// viewport is 1024 × 768, but the visible rectangle is 2048 × 1536.
QYCameraRect* cameraVisibleRect(QYCameraRect* out, void* camera) {
    QYRenderTarget* target = asTarget(camera);
    if (target->visibleRectSet) {
        *out = target->visibleRect;
    } else {
        *out = {0.0f, 0.0f, static_cast<float>(target->width), static_cast<float>(target->height)};
    }
    return out;
}

// A width or height not above float epsilon does not store an empty rectangle; it clears the
// stored one, so the visible rectangle falls back to the whole target.
void cameraSetVisibleRect(void* camera, const QYCameraRect* rect) {
    QYRenderTarget* target = asTarget(camera);
    if (rect->width <= FLT_EPSILON || rect->height <= FLT_EPSILON) {
        target->visibleRect = {};
        target->visibleRectSet = false;
    } else {
        target->visibleRect = *rect;
        target->visibleRectSet = true;
    }
}

// The generic interface object is cast to the camera slot table and filled before
// KZInstallInterface; the local reference is released once the interface is installed.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderCamera());
    auto* slots = reinterpret_cast<QYRenderCameraInterface*>(interface);
    slots->projectionType = cameraProjectionType;
    slots->depthRangeMode = cameraDepthRangeMode;
    slots->nearDistance = cameraNearDistance;
    slots->farDistance = cameraFarDistance;
    slots->projectionMatrix = cameraProjection;
    slots->viewMatrix = cameraView;
    slots->viewport = cameraViewport;
    slots->visibleRect = cameraVisibleRect;
    slots->setVisibleRect = cameraSetVisibleRect;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Drops the target's hold on each of the three attachments.
void finalizeRenderTarget(void* object) {
    QYRenderTarget* target = asTarget(object);
    target->colorTexture = static_cast<QYTexture*>(KZRelease(target->colorTexture));
    target->depthTexture = static_cast<QYTexture*>(KZRelease(target->depthTexture));
    target->stencilTexture = static_cast<QYTexture*>(KZRelease(target->stencilTexture));
}

// The storage keeps the texture's whole flags word, so that a resize loses neither its sampler
// mode nor its storage flags; the back end picks the real format from the target's format code.
void resizeAttachment(QYRenderTarget* target, QYTexture* texture) {
    // Targets without this attachment skip it, so a missing slot is never locked.
    if (texture == nullptr) return;
    // The texture's own write lock keeps its format, size and flip change together as one update.
    QYGraphicsResourceLock(&texture->base, true);
    const uint32_t flags = QYTextureGetSamplerState(texture);
    if (target->cube) {
        QYTextureSetCubeFormatAndSize(texture, QYPixelFormatPrivate, target->width, target->height, flags);
    } else {
        QYTextureSetFormatAndSize(texture, QYPixelFormatPrivate, target->width, target->height, flags);
    }
    QYTextureSetFlipped(texture, target->flipped);
    QYGraphicsResourceUnlock(&texture->base);
}

// The format code is stored even when the texture is NULL, so a back end can read the format of a
// slot that holds no texture.
void setAttachment(QYRenderTarget* target, QYTexture** slot, uint32_t* formatSlot, uint32_t format,
                   QYTexture* texture) {
    KZ_REQUIRE(target != NULL);
    *formatSlot = format;
    // The retain comes before the release, so passing the texture already in the slot cannot free
    // it in between.
    KZRetain(texture);
    KZRelease(*slot);
    *slot = texture;
    // A newly set texture takes the target's current pixel size and flip at once, without waiting
    // for the next resize.
    resizeAttachment(target, texture);
}

// The caller gets a reference that outlives the current autorelease scope even if the target
// replaces or drops the attachment.
QYTexture* autoreleased(QYTexture* texture) {
    return static_cast<QYTexture*>(KZAutorelease(KZRetain(texture)));
}

} // namespace

// Abstract, so only subclasses are instantiated; it carries the finalizer and the camera interface
// defined above.
KZClass* QYRenderTargetClass() {
    static const KZClassDefinition definition{
        "QYRenderTarget", QYGraphicsResourceClass, sizeof(QYRenderTarget), KZClassAbstract,
        nullptr,          finalizeRenderTarget,    installInterfaces};
    return KZGetLazyClass(&renderTargetClass, definition);
}

// The clear color is transparent black, with depth 1 and stencil 0.
QYRenderTarget* QYRenderTargetInit(void* object, QYGraphicsDevice* device) {
    auto* target = reinterpret_cast<QYRenderTarget*>(QYGraphicsResourceInit(object, device, 0));
    if (target == nullptr) return nullptr;
    target->verticalSync = 1;
    target->clearColor[0] = target->clearColor[1] = target->clearColor[2] = target->clearColor[3] = 0.0f;
    target->clearDepth = 1.0f;
    target->clearStencil = 0;
    return target;
}

void QYRenderTargetSetSize(QYRenderTarget* target, uint32_t width, uint32_t height, float scale) {
    if (target == nullptr) return;
    QYGraphicsResourceLock(&target->base, true);
    // The raw scale argument is compared, not the resolved one, so a scale of 0 differs from a
    // stored device default and re-applies the size on every call.
    const bool changed = width != target->width || height != target->height || scale != target->scale;
    if (changed) QYRenderTargetApplySize(target, width, height, scale);
    // Passing whether anything changed lets an unchanged call take and release the lock without
    // counting as a change.
    QYGraphicsResourceUnlockChanged(&target->base, changed);
}

void QYRenderTargetApplySize(QYRenderTarget* target, uint32_t width, uint32_t height, float scale) {
    KZ_REQUIRE(target != NULL);
    target->width = width;
    target->height = height;
    // For example, a scale of 0 or 1e-9 stores QYGraphicsDeviceGetDefaultScale, so the stored
    // scale is always above epsilon once a size is applied.
    target->scale = scale > FLT_EPSILON ? scale : QYGraphicsDeviceGetDefaultScale(target->base.device);
    // Attachments are resized on every call, even when the values are unchanged.
    QYRenderTargetResizeAttachments(target);
}

void QYRenderTargetApplyCubeSize(QYRenderTarget* target, uint32_t width, uint32_t height, float scale) {
    KZ_REQUIRE(target != NULL);
    // The cube flag stays set afterwards; QYRenderTargetApplySize never clears it, and only
    // QYRenderTargetSetCube does.
    target->cube = true;
    QYRenderTargetApplySize(target, width, height, scale);
}

// Each empty slot is skipped inside resizeAttachment, so a window target with no color texture
// still resizes its depth and stencil textures.
void QYRenderTargetResizeAttachments(QYRenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    resizeAttachment(target, target->colorTexture);
    resizeAttachment(target, target->depthTexture);
    resizeAttachment(target, target->stencilTexture);
}

void QYRenderTargetSetColorTexture(QYRenderTarget* target, uint32_t format, QYTexture* texture) {
    setAttachment(target, &target->colorTexture, &target->colorFormat, format, texture);
}

void QYRenderTargetSetDepthTexture(QYRenderTarget* target, uint32_t format, QYTexture* texture) {
    setAttachment(target, &target->depthTexture, &target->depthFormat, format, texture);
}

void QYRenderTargetSetStencilTexture(QYRenderTarget* target, uint32_t format, QYTexture* texture) {
    setAttachment(target, &target->stencilTexture, &target->stencilFormat, format, texture);
}

QYTexture* QYRenderTargetGetColorTexture(QYRenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    return autoreleased(target->colorTexture);
}

QYTexture* QYRenderTargetGetDepthTexture(QYRenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    return autoreleased(target->depthTexture);
}

QYTexture* QYRenderTargetGetStencilTexture(QYRenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    return autoreleased(target->stencilTexture);
}

// None of these setters resizes the attachments; a change to the cube flag reaches the textures
// only at the next size apply or attachment set.
void QYRenderTargetSetMultisampleLevel(QYRenderTarget* target, uint32_t level) {
    KZ_REQUIRE(target != NULL);
    target->multisampleLevel = level;
}

void QYRenderTargetSetVerticalSync(QYRenderTarget* target, uint32_t verticalSync) {
    KZ_REQUIRE(target != NULL);
    target->verticalSync = verticalSync;
}

void QYRenderTargetSetCube(QYRenderTarget* target, bool cube) {
    KZ_REQUIRE(target != NULL);
    target->cube = cube;
}

void QYRenderTargetSetFollowsSize(QYRenderTarget* target, bool follows) {
    KZ_REQUIRE(target != NULL);
    target->followsSize = follows;
}

void QYRenderTargetSetFollowsAttachments(QYRenderTarget* target, bool follows) {
    KZ_REQUIRE(target != NULL);
    target->followsAttachments = follows;
}

// The color must point to four floats, copied as red, green, blue and alpha.
void QYRenderTargetSetClearValues(QYRenderTarget* target, const float* color, float depth, uint32_t stencil) {
    KZ_REQUIRE(target != NULL && color != NULL);
    for (int i = 0; i < 4; i++)
        target->clearColor[i] = color[i];
    target->clearDepth = depth;
    target->clearStencil = stencil;
}

// Vertical sync counts as a size difference but is not copied: a window's follower keeps its own.
void QYRenderTargetSyncWith(QYRenderTarget* target, QYRenderTarget* other) {
    // The comparisons below run outside the lock; the lock is taken only once a difference is
    // found.
    if (target == nullptr || other == nullptr || target == other) return;
    const bool sizeDiffers =
        target->followsSize && (other->width != target->width || other->height != target->height ||
                                other->scale != target->scale || other->verticalSync != target->verticalSync);
    const bool attachmentsDiffer =
        target->followsAttachments &&
        (other->colorFormat != target->colorFormat || other->depthFormat != target->depthFormat ||
         other->stencilFormat != target->stencilFormat ||
         other->multisampleLevel != target->multisampleLevel);
    if (!sizeDiffers && !attachmentsDiffer) return;
    QYGraphicsResourceLock(&target->base, true);
    // The other target's stored scale is used; once a size has been applied there, it is already
    // resolved above epsilon.
    if (target->followsSize) QYRenderTargetApplySize(target, other->width, other->height, other->scale);
    if (target->followsAttachments) {
        // The formats are copied before the resize, so the back end sees the new format codes when
        // the textures change. With both follow flags set, the attachments are resized twice: once
        // by QYRenderTargetApplySize and once here.
        target->colorFormat = other->colorFormat;
        target->depthFormat = other->depthFormat;
        target->stencilFormat = other->stencilFormat;
        QYRenderTargetResizeAttachments(target);
        target->multisampleLevel = other->multisampleLevel;
    }
    QYGraphicsResourceUnlock(&target->base);
}

Vector2 QYRenderTargetGetPixelSize(QYRenderTarget* target) {
    if (target == nullptr) return {0.0f, 0.0f};
    return {static_cast<float>(target->width), static_cast<float>(target->height)};
}

Vector2 QYRenderTargetGetSize(QYRenderTarget* target) {
    if (target == nullptr) return {0.0f, 0.0f};
    // For example, 1920 × 1080 pixels at scale 1.5 answers 1280 × 720 points.
    return {quotient(target->width, target->scale), quotient(target->height, target->scale)};
}

Vector2 QYRenderTargetGetPixelPitch(QYRenderTarget* target) {
    if (target == nullptr) return {1.0f, 1.0f};
    // For example, a 1920-pixel width gives an x pitch of 1/1920.
    return {quotient(1.0, target->width), quotient(1.0, target->height)};
}

Vector2 QYRenderTargetGetPointPitch(QYRenderTarget* target) {
    if (target == nullptr) return {1.0f, 1.0f};
    const double scale = target->scale;
    // The inverse scale is divided by the pixel count, so a 2048-pixel width at scale 2 gives
    // 0.5/2048 = 1/4096.
    return {quotient(1.0 / scale, target->width), quotient(1.0 / scale, target->height)};
}

Vector2 QYRenderTargetGetAspectScale(QYRenderTarget* target) {
    if (target == nullptr) return {1.0f, 1.0f};
    // For example, 1920 × 1080 answers (1, 0.5625) and 1080 × 1920 answers (0.5625, 1); a square
    // target takes the second branch and answers (1, 1).
    if (target->height < target->width) return {1.0f, quotient(target->height, target->width)};
    return {quotient(target->width, target->height), 1.0f};
}

float QYRenderTargetGetScale(QYRenderTarget* target) {
    return target == nullptr ? 1.0f : target->scale;
}
