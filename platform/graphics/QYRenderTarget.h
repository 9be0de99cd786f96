// The abstract render target: a size in pixels with a points-to-pixels scale, up to three
// attachment textures with their format codes, multisampling, vertical sync and clear values. Every
// target is also a 2D orthographic camera over its size in points (QYRenderCamera.h).
#pragma once

#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYRenderCamera.h"

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYTexture;
struct Vector2;

// Attachment format codes, which each back end maps to its own formats; 6 and 7 are the
// depth-with-stencil combinations the back ends derive when depth and stencil are both set.
enum : uint32_t {
    QYAttachmentFormatNone = 0,
    QYAttachmentFormatRGBA8 = 1,
    QYAttachmentFormatRGBA16f = 2,
    QYAttachmentFormatDepth24Stencil8 = 3,
    QYAttachmentFormatDepth32f = 4,
    QYAttachmentFormatStencil8 = 5,
};

struct QYRenderTarget {
    QYGraphicsResource base;
    QYTexture* colorTexture; // retained; null for window targets
    QYTexture* depthTexture; // retained
    QYTexture* stencilTexture;
    uint32_t width, height; // pixels
    float scale;            // pixels per point; 0 until a size is set
    uint32_t colorFormat, depthFormat, stencilFormat;
    uint32_t multisampleLevel; // 0 none, 1 two samples, 2 four, 3 eight
    uint32_t verticalSync;     // 1 presents on vertical blank
    float clearColor[4];
    float clearDepth;
    uint32_t clearStencil;
    QYCameraRect visibleRect;
    bool followsSize;        // QYRenderTargetSyncWith copies size and scale
    bool followsAttachments; // QYRenderTargetSyncWith copies formats and multisample level
    bool flipped;            // given to each attachment texture when it is resized
    bool visibleRectSet;
    bool cube; // six faces; attachments are cube textures
};

// "QYRenderTarget": abstract, on QYGraphicsResource, implementing "QYRenderCamera" as an
// orthographic camera (near −65535, far 65535, viewport in points, visible rectangle in pixels).
KZClass* QYRenderTargetClass();
// The initializer subclasses chain to: a resource with flags 0, vertical sync 1, clear depth 1.
QYRenderTarget* QYRenderTargetInit(void* target, QYGraphicsDevice* device);

// Under the target's write lock, and only when width, height or the scale argument itself differ
// from the stored ones; a scale not above float epsilon stores the device's default. Null is
// ignored.
void QYRenderTargetSetSize(QYRenderTarget* target, uint32_t width, uint32_t height, float scale);
// The same storing and resizing, without the lock or the comparison: the caller holds the write
// lock. The cube form first marks the target as six-faced.
void QYRenderTargetApplySize(QYRenderTarget* target, uint32_t width, uint32_t height, float scale);
void QYRenderTargetApplyCubeSize(QYRenderTarget* target, uint32_t width, uint32_t height, float scale);
// Gives each attachment texture, under its own write lock, the "Private" pixel format at the
// target's pixel size (six faces for a cube) and the target's flipped flag.
void QYRenderTargetResizeAttachments(QYRenderTarget* target);

// The attachment setters store the format and swap the texture; a texture is resized to the
// target at once. They take no lock: the owner calls them inside its own write lock.
void QYRenderTargetSetColorTexture(QYRenderTarget* target, uint32_t format, QYTexture* texture);
void QYRenderTargetSetDepthTexture(QYRenderTarget* target, uint32_t format, QYTexture* texture);
void QYRenderTargetSetStencilTexture(QYRenderTarget* target, uint32_t format, QYTexture* texture);
// Retained and autoreleased.
QYTexture* QYRenderTargetGetColorTexture(QYRenderTarget* target);
QYTexture* QYRenderTargetGetDepthTexture(QYRenderTarget* target);
QYTexture* QYRenderTargetGetStencilTexture(QYRenderTarget* target);

// Plain stores by the owner while the target is not drawn; each requires a target.
void QYRenderTargetSetMultisampleLevel(QYRenderTarget* target, uint32_t level);
void QYRenderTargetSetVerticalSync(QYRenderTarget* target, uint32_t verticalSync);
void QYRenderTargetSetCube(QYRenderTarget* target, bool cube);
void QYRenderTargetSetFollowsSize(QYRenderTarget* target, bool follows);
void QYRenderTargetSetFollowsAttachments(QYRenderTarget* target, bool follows);
void QYRenderTargetSetClearValues(QYRenderTarget* target, const float* color, float depth, uint32_t stencil);

// Takes the other target's size and scale, or formats and multisample level, by the follow flags,
// under the target's write lock and only when they differ. Null or the same target does nothing.
void QYRenderTargetSyncWith(QYRenderTarget* target, QYRenderTarget* other);

// Sizes in double precision rounded to float. Null answers (0, 0) for sizes, (1, 1) for pitches
// and the aspect scale, and 1 for the scale.
Vector2 QYRenderTargetGetPixelSize(QYRenderTarget* target);
Vector2 QYRenderTargetGetSize(QYRenderTarget* target); // in points
Vector2 QYRenderTargetGetPixelPitch(QYRenderTarget* target);
Vector2 QYRenderTargetGetPointPitch(QYRenderTarget* target);
// The shorter side over the longer one on that side's axis, 1 on the other.
Vector2 QYRenderTargetGetAspectScale(QYRenderTarget* target);
float QYRenderTargetGetScale(QYRenderTarget* target);
