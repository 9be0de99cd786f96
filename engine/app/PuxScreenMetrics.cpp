// The screen metrics' values and their recomputation. Everything is computed in 32-bit floats, as
// the values are stored: the ceilings of the design size depend on it.
#include "engine/app/PuxScreenMetrics.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/foundation/PuxGraphicsServices.h"

#include <algorithm>
#include <cmath>

namespace {

// All the state behind the functions below, in one program-wide instance. windowSize, insets,
// referenceSize, safeArea and the aspect settings are inputs; designSize and displayRect are
// written only by recompute. aspectLimits holds the smallest allowed aspect in x and the largest
// in y.
struct Metrics {
    PuxPoint windowSize{320, 240};
    PuxPoint referenceSize{1280, 720};
    PuxInsets insets{0, 0, 0, 0};
    PuxRect safeArea{{0, 0}, {0, 0}};
    float aspectRatio = 0;
    PuxPoint preferredScreenSize{0, 0};
    PuxPoint aspectLimits{4.0f / 3.0f, 13.0f / 6.0f};
    PuxPoint designSize{320, 240};
    PuxRect displayRect{{0, 0}, {320, 240}};
    float contentScale = 1;
    int32_t dpi = 96;
    PuxPoint aspectPair{16, 9};
};

Metrics metrics;

// PuxSetScreenDPI raises any lower value to this, so 72 is stored as 96.
constexpr int32_t MinimumDPI = 96;

// Answers the foundation's queries straight from the shared metrics, so a recompute shows through
// at once without this object being told.
class ApplicationScreenMetrics : public PuxScreenMetrics {
public:
    PuxPoint windowSize() override { return metrics.windowSize; }
    PuxPoint designSize() override { return metrics.designSize; }
    float contentScale() override { return metrics.contentScale; }
    PuxRect displayRect() override { return metrics.displayRect; }
};

// Only scaled == 1 multiplies by the content scale; 0, 2 or any other value answers the point
// unchanged. For example (10, 20) at content scale 2 gives (20, 40) with scaled 1.
PuxPoint scaledPoint(PuxPoint point, int32_t scaled) {
    if (scaled != 1) return point;
    return PuxPoint(point.x * metrics.contentScale, point.y * metrics.contentScale);
}

PuxRect scaledRect(PuxRect rect, int32_t scaled) {
    return PuxRect{scaledPoint(rect.origin, scaled), scaledPoint(rect.corner, scaled)};
}

// Derives the design size and display rectangle from the window, insets, reference size and aspect
// settings, then notifies the app. The aspect, preferred size, limit and reference size setters do
// not call it, so their values count only from the next update.
void recompute() {
    const float width = metrics.windowSize.x;
    const float height = metrics.windowSize.y;
    const PuxInsets& insets = metrics.insets;
    const float availableWidth = width - insets.left - insets.right;
    const float availableHeight = height - insets.top - insets.bottom;
    // The aspect of the area left inside the insets; it seeds the aspect choice and later decides
    // on which axis the bars go.
    const float windowAspect = availableWidth / availableHeight;

    float aspect = windowAspect;
    // A preferred size with both sides positive wins over the explicit aspect ratio, which in turn
    // wins over the window's own aspect.
    if (metrics.preferredScreenSize.x > 0 && metrics.preferredScreenSize.y > 0)
        aspect = metrics.preferredScreenSize.x / metrics.preferredScreenSize.y;
    else if (metrics.aspectRatio > 0)
        aspect = metrics.aspectRatio;
    // The chosen aspect is clamped into the limits, so with the default limits a 2.4 window is
    // treated as 13/6.
    if (aspect < metrics.aspectLimits.x)
        aspect = metrics.aspectLimits.x;
    else
        aspect = std::min(aspect, metrics.aspectLimits.y);

    const PuxPoint reference = metrics.referenceSize;
    // The reference side that already fits is kept, and the other is stretched to the aspect and
    // rounded up, so the design area holds the whole reference size. For example, reference
    // 1280x720 with aspect 2.0: 1280/720 is below 2, so the width becomes ceil(720 × 2) = 1440 and
    // the design size is 1440x720.
    if (reference.x / reference.y >= aspect) {
        const float designHeight = reference.x / aspect;
        metrics.designSize = PuxPoint(reference.x, std::ceil(designHeight));
    } else {
        const float designWidth = reference.y * aspect;
        metrics.designSize = PuxPoint(std::ceil(designWidth), reference.y);
    }

    // The far edges leave the right and top insets out, as the near edges leave the left and
    // bottom ones.
    const float designAspect = metrics.designSize.x / metrics.designSize.y;
    const float farX = width - insets.right;
    const float farY = height - insets.top;
    // A window wider than the design gets bars left and right, otherwise bars at bottom and top.
    // For example, window 1200x500 without insets and design aspect 2: window aspect 2.4, bar =
    // (1200 − 2 × 500) / 2 = 100, so the display rect runs from (100, 0) to (1100, 500).
    if (windowAspect > designAspect) {
        const float bar = (availableWidth - designAspect * availableHeight) * 0.5f;
        // The near edge moves by the bar rounded up and the far edge by the bar rounded down, so a
        // bar of 2.5 leaves 3 pixels at the near side and 2 at the far side.
        metrics.displayRect =
            PuxRect{{insets.left + std::ceil(bar), insets.bottom}, {farX - std::floor(bar), farY}};
    } else {
        const float bar = (availableHeight - availableWidth / designAspect) * 0.5f;
        metrics.displayRect =
            PuxRect{{insets.left, insets.bottom + std::ceil(bar)}, {farX, farY - std::floor(bar)}};
    }

    // Without a current application the metrics change without notice.
    if (PuxCurrentApp != nullptr) PuxCurrentApp->screenMetricsChanged();
}

} // namespace

// Every window, inset and safe area setter passes through here, so each such change recomputes at
// once.
void PuxUpdateScreenMetrics(PuxPoint windowSize, PuxInsets insets, PuxPoint referenceSize, PuxRect safeArea) {
    metrics.windowSize = windowSize;
    metrics.insets = insets;
    metrics.referenceSize = referenceSize;
    metrics.safeArea = safeArea;
    recompute();
}

void PuxSetWindowSizeAndSafeArea(PuxPoint windowSize, PuxRect safeArea) {
    PuxUpdateScreenMetrics(windowSize, metrics.insets, metrics.referenceSize, safeArea);
}

void PuxSetWindowSizeOnly(PuxPoint windowSize) {
    PuxUpdateScreenMetrics(windowSize, metrics.insets, metrics.referenceSize, metrics.safeArea);
}

void PuxSetInsetsOnly(PuxInsets insets) {
    PuxUpdateScreenMetrics(metrics.windowSize, insets, metrics.referenceSize, metrics.safeArea);
}

void PuxSetSafeAreaOnly(PuxRect safeArea) {
    PuxUpdateScreenMetrics(metrics.windowSize, metrics.insets, metrics.referenceSize, safeArea);
}

float PuxSetAspectRatio(PuxPoint size) {
    // The ratio is kept only when finite and positive, anything else stores 0. For example (16, 9)
    // stores about 1.778, while (-4, 3) or (5, 0) store 0 and recompute then falls back to the
    // window aspect.
    const float ratio = size.y != 0 ? size.x / size.y : 0;
    metrics.aspectRatio = std::isfinite(ratio) && ratio > 0 ? ratio : 0;
    return metrics.aspectRatio;
}

// Stored as given, without PuxSetAspectRatio's checks; recompute ignores any value that is not
// positive.
void PuxSetAspectRatioValue(float ratio) {
    metrics.aspectRatio = ratio;
}

float PuxAspectRatio() {
    return metrics.aspectRatio;
}

void PuxSetPreferredScreenSize(PuxPoint size) {
    metrics.preferredScreenSize = size;
}

PuxPoint PuxPreferredScreenSize() {
    return metrics.preferredScreenSize;
}

// The two limits are not checked against each other. recompute tests the minimum first, so with
// the minimum above the maximum every aspect ends up as one of the two limits.
void PuxSetAspectLimits(float minimum, float maximum) {
    metrics.aspectLimits = PuxPoint(minimum, maximum);
}

int32_t PuxSetScreenDPI(int32_t dpi) {
    metrics.dpi = std::max(dpi, MinimumDPI);
    return metrics.dpi;
}

int32_t PuxScreenDPI() {
    return metrics.dpi;
}

float PuxGetContentScale() {
    return metrics.contentScale;
}

void PuxSetContentScale(float scale) {
    metrics.contentScale = scale;
}

PuxRect PuxGetDisplayRect(int32_t scaled) {
    return scaledRect(metrics.displayRect, scaled);
}

PuxRect PuxGetSafeAreaInsets(int32_t scaled) {
    return scaledRect(metrics.safeArea, scaled);
}

// Same rule as scaledPoint: only scaled == 1 multiplies every edge.
PuxInsets PuxGetInsets(int32_t scaled) {
    const float scale = scaled == 1 ? metrics.contentScale : 1;
    const PuxInsets& insets = metrics.insets;
    return PuxInsets{insets.top * scale, insets.left * scale, insets.bottom * scale, insets.right * scale};
}

PuxPoint PuxGetScreenSize() {
    return metrics.referenceSize;
}

void PuxSetReferenceSize(PuxPoint size) {
    metrics.referenceSize = size;
}

PuxPoint PuxAspectPair() {
    return metrics.aspectPair;
}

void PuxSetAspectPair(PuxPoint pair) {
    metrics.aspectPair = pair;
}

// Scales by display size over design size and then shifts by the display origin. With display
// (100, 0)–(1100, 500) and design 1440x720, design x 720 gives 1000 × 0.5 + 100 = 600.
PuxPoint PuxDesignToWindowPoint(PuxPoint point, bool flip) {
    const PuxRect& display = metrics.displayRect;
    const PuxPoint& design = metrics.designSize;
    const float x = std::fabs(display.corner.x - display.origin.x) * (point.x / design.x) + display.origin.x;
    float y = std::fabs(display.corner.y - display.origin.y) * (point.y / design.y) + display.origin.y;
    // A y counted from the bottom becomes one counted from the window top, so 100 in a 500-high
    // window becomes 400.
    if (flip) y = metrics.windowSize.y - y;
    return PuxPoint(x, y);
}

PuxScreenMetrics* PuxApplicationScreenMetrics() {
    // One static view, created on the first call, is shared by every caller.
    static ApplicationScreenMetrics view;
    return &view;
}

void PuxResetScreenMetrics() {
    // Assigns a default-built Metrics, so each field takes its start value from the initializers
    // above.
    metrics = Metrics{};
}
