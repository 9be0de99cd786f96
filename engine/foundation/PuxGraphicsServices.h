// The narrow view of the engine graphics and the screen that the foundation's projection,
// viewport and scissor code needs. The engine graphics and the application shell install their
// own implementations at start-up; until then recording defaults serve tools and tests.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

// The current target's size in points (its pixel size over its content scale), truncated.
struct PuxTargetSize {
    int32_t width;
    int32_t height;
};

class PuxRendererView {
public:
    virtual ~PuxRendererView() = default;

    // The size of the current texture render target, or of the window's target.
    virtual PuxTargetSize targetSize() = 0;
    // Takes a column-major 4x4 projection, paired with an identity view matrix.
    virtual void setProjection(const float* matrix) = 0;
    // Stores the rect (in points) as the current viewport and applies it scaled by the content
    // scale, so the platform receives pixels.
    virtual void setViewport(PuxViewportRect rect) = 0;
    // The viewport rect last given to setViewport; all zero before the first.
    virtual PuxViewportRect viewport() = 0;
    // Stores the rect (in points) and applies it with the flag, scaled by the content scale.
    virtual void setScissor(bool enabled, PuxViewportRect rect) = 0;
};

// Remembers what it is given and answers with it; the target size is whatever was set.
class PuxRecordingRendererView : public PuxRendererView {
public:
    PuxTargetSize targetSize() override { return target; }
    void setProjection(const float* matrix) override;
    void setViewport(PuxViewportRect rect) override;
    PuxViewportRect viewport() override { return viewportRect; }
    void setScissor(bool enabled, PuxViewportRect rect) override;

    PuxTargetSize target = {0, 0};
    float projection[16] = {};
    PuxViewportRect viewportRect = {0, 0, 0, 0};
    bool scissorEnabled = false;
    PuxViewportRect scissorRect = {0, 0, 0, 0};
    int32_t projectionCalls = 0;
    int32_t viewportCalls = 0;
    int32_t scissorCalls = 0;
};

// The renderer the foundation's projection, viewport and scissor functions drive. Never null:
// the recording default while none is installed.
PuxRendererView* PuxCurrentRendererView();
// Installs a renderer view that the caller keeps alive; null restores the recording default.
void PuxInstallRendererView(PuxRendererView* view);

// Window and design sizes of the application shell.
class PuxScreenMetrics {
public:
    virtual ~PuxScreenMetrics() = default;

    // The window's size in pixels, unscaled.
    virtual PuxPoint windowSize() = 0;
    // The design (logical screen) size.
    virtual PuxPoint designSize() = 0;
    // The factor between logical and physical pixels.
    virtual float contentScale() = 0;
    // Where the design area lies in the window, in pixels, y measured from the bottom: origin is
    // (x0, y0), corner (x1, y1). The whole window unless the metrics say otherwise.
    virtual PuxRect displayRect();
};

// Answers with the sizes it was given: zero sizes and a content scale of 1 until set.
class PuxRecordingScreenMetrics : public PuxScreenMetrics {
public:
    PuxPoint windowSize() override { return window; }
    PuxPoint designSize() override { return design; }
    float contentScale() override { return scale; }

    PuxRect displayRect() override;

    PuxPoint window = {0, 0};
    PuxPoint design = {0, 0};
    float scale = 1;
    // The display rectangle; the whole window while unset (both corners zero).
    PuxRect display = {{0, 0}, {0, 0}};
};

// The installed screen metrics; never null (the recording default when none is installed).
PuxScreenMetrics* PuxGetScreenMetrics();
// Installs metrics that the caller keeps alive; null restores the default.
void PuxSetScreenMetrics(PuxScreenMetrics* metrics);

// Write the window or design size; with flag 1 multiplied by the content scale.
void PuxGetWindowSize(PuxPoint* size, int32_t flag);
void PuxGetDesignSize(PuxPoint* size, int32_t flag);
// A window point in pixels as a design point, through the display rectangle; with flip the window's
// y (measured from the top) is turned to point up first. A display rectangle without width or
// height maps that coordinate to 0.
PuxPoint PuxWindowToDesignPoint(PuxPoint point, bool flip);
