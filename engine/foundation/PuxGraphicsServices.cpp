// The graphics state and screen metrics as the foundation reaches them, with the recording
// defaults that stand in until the engine graphics and the application shell install theirs.
#include "engine/foundation/PuxGraphicsServices.h"

#include <cmath>
#include <cstring>

// Copies exactly 16 floats, so the matrix must hold at least that many; the call counters let
// tests check how often each setter ran.
void PuxRecordingRendererView::setProjection(const float* matrix) {
    std::memcpy(projection, matrix, sizeof(projection));
    projectionCalls++;
}

void PuxRecordingRendererView::setViewport(PuxViewportRect rect) {
    viewportRect = rect;
    viewportCalls++;
}

// The rect is stored even when the scissor is disabled.
void PuxRecordingRendererView::setScissor(bool enabled, PuxViewportRect rect) {
    scissorEnabled = enabled;
    scissorRect = rect;
    scissorCalls++;
}

namespace {

// Null means the recording default; PuxCurrentRendererView checks this on every call.
PuxRendererView* installedRendererView = nullptr;

} // namespace

// The default view is a function-local static, built on first use and shared by every caller while
// nothing is installed.
PuxRendererView* PuxCurrentRendererView() {
    if (installedRendererView != nullptr) return installedRendererView;
    static PuxRecordingRendererView defaultView;
    return &defaultView;
}

void PuxInstallRendererView(PuxRendererView* view) {
    installedRendererView = view;
}

namespace {

PuxScreenMetrics* installedMetrics = nullptr;

} // namespace

// Spans from (0, 0) to the window size, e.g. an 800x600 window gives ((0,0),(800,600)).
PuxRect PuxScreenMetrics::displayRect() {
    const PuxPoint window = windowSize();
    return PuxRect{PuxPoint(0, 0), window};
}

PuxRect PuxRecordingScreenMetrics::displayRect() {
    // Only all four coordinates at zero count as unset; a rect with just a nonzero origin is
    // returned as set.
    const bool unset =
        display.origin.x == 0 && display.origin.y == 0 && display.corner.x == 0 && display.corner.y == 0;
    return unset ? PuxScreenMetrics::displayRect() : display;
}

PuxScreenMetrics* PuxGetScreenMetrics() {
    if (installedMetrics != nullptr) return installedMetrics;
    static PuxRecordingScreenMetrics defaultMetrics;
    return &defaultMetrics;
}

void PuxSetScreenMetrics(PuxScreenMetrics* metrics) {
    installedMetrics = metrics;
}

void PuxGetWindowSize(PuxPoint* size, int32_t flag) {
    if (size == nullptr) return;
    PuxScreenMetrics* metrics = PuxGetScreenMetrics();
    PuxPoint window = metrics->windowSize();
    // Any flag other than 1 leaves the size unscaled.
    if (flag == 1) {
        float scale = metrics->contentScale();
        window = PuxPoint(window.x * scale, window.y * scale);
    }
    *size = window;
}

void PuxGetDesignSize(PuxPoint* size, int32_t flag) {
    if (size == nullptr) return;
    PuxScreenMetrics* metrics = PuxGetScreenMetrics();
    PuxPoint design = metrics->designSize();
    if (flag == 1) {
        float scale = metrics->contentScale();
        design = PuxPoint(design.x * scale, design.y * scale);
    }
    *size = design;
}

// Example: display ((0,0),(800,600)), design (400,300) and point (200,150) give (100,75); with
// flip and a window 600 high, y becomes 450 and maps to 225. fabs keeps a reversed rect's size
// positive.
PuxPoint PuxWindowToDesignPoint(PuxPoint point, bool flip) {
    PuxScreenMetrics* metrics = PuxGetScreenMetrics();
    const PuxRect display = metrics->displayRect();
    const PuxPoint design = metrics->designSize();
    const float width = std::fabs(display.corner.x - display.origin.x);
    const float height = std::fabs(display.corner.y - display.origin.y);
    const float y = flip ? metrics->windowSize().y - point.y : point.y;
    return PuxPoint(width > 0 ? (point.x - display.origin.x) / width * design.x : 0,
                    height > 0 ? (y - display.origin.y) / height * design.y : 0);
}
