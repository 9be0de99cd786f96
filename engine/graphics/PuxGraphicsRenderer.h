// The engine renderer: the thin frame-and-pass layer over one platform renderer. It remembers the
// main window's target, clears at the start of a pass, sets the fixed 2D state, and keeps viewport
// and scissor in points, applying them in pixels of whichever target is drawn. It is the view that
// the foundation's projection, viewport and scissor functions drive once the graphics state
// installs it.
#pragma once

#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>

class PuxGraphicsTexture;
struct QYRenderer;
struct QYRenderTarget;

class PuxGraphicsRenderer : public PuxRendererView {
public:
    // Out of line: the texture holder needs the texture's definition.
    PuxGraphicsRenderer();
    // Takes itself out of the foundation when it is the installed view.
    ~PuxGraphicsRenderer() override;
    PuxGraphicsRenderer(const PuxGraphicsRenderer&) = delete;
    PuxGraphicsRenderer& operator=(const PuxGraphicsRenderer&) = delete;

    // setRendererAndTarget, then a fatal message and false when either is missing.
    bool configure(QYRenderer* platformRenderer, QYRenderTarget* windowTarget);
    // Releases the old renderer and target and retains the new ones.
    void setRendererAndTarget(QYRenderer* platformRenderer, QYRenderTarget* windowTarget);

    // A frame on the window target; false when none can start (the caller skips the frame).
    bool beginFrame();
    // Finishes, submits and presents the frame.
    void endFrame();

    // A pass on the texture's render target, or on the window for none. Each clear value given
    // turns its clear on; depth 1.0 and stencil 0 otherwise. A refused pass, or a texture that is
    // no render target, changes nothing.
    bool beginPass(PuxGraphicsTexture* texture, const PuxColor* clearColor, const float* clearDepth,
                   const uint32_t* clearStencil);
    bool beginWindowPass(const PuxColor* clearColor, const float* clearDepth, const uint32_t* clearStencil);
    // Clears depth to 1.0 and stencil to 0, and colour when one is given.
    bool beginWindowPassClearing(const PuxColor* clearColor);
    bool beginTexturePass(PuxGraphicsTexture* texture, const PuxColor* clearColor);
    // Lets go of the texture target, then ends the platform pass.
    void endPass();

    // Pixels per point of the texture being drawn, else of the window target.
    float contentScale();
    // The size in points of the texture being drawn, else of the window target, truncated.
    PuxTargetSize targetSize() override;

    // The projection with an identity view matrix.
    void setProjection(const float* matrix) override;
    // Stores the rect (points) and applies it in pixels of the current target.
    void setViewport(PuxViewportRect rect) override;
    PuxViewportRect viewport() override { return viewportRect; }
    // Stores the rect (points) and applies it with the flag in pixels of the current target.
    void setScissor(bool enabled, PuxViewportRect rect) override;
    // Applies the stored scissor again with the flag.
    void applyScissor(bool enabled);
    PuxViewportRect scissor() const { return scissorRect; }

    // A frame of its own on the window target that only clears.
    void clearWindow(PuxColor color);
    void waitUntilIdle();

    QYRenderer* platformRenderer() const { return renderer; }
    QYRenderTarget* windowTarget() const { return window; }
    // The texture of the texture pass under way; null otherwise.
    PuxGraphicsTexture* textureTarget() const { return texture.get(); }

private:
    void applyViewport();

    QYRenderer* renderer = nullptr;
    QYRenderTarget* window = nullptr;
    PuxRef<PuxGraphicsTexture> texture;
    PuxViewportRect viewportRect = {0, 0, 0, 0};
    PuxViewportRect scissorRect = {0, 0, 0, 0};
};
