// The program-wide screen metrics: window size, insets, safe area, reference and design sizes,
// the display rectangle in which the design area is shown, DPI and content scale. They are
// recomputed whenever the window or the aspect choice changes, answer the foundation's screen
// metrics (installed by the application) and convert points between window pixels and design units.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

class PuxScreenMetrics;

// Borders of the window not used for the game, in pixels.
struct PuxInsets {
    float top;
    float left;
    float bottom;
    float right;
};

// Stores the four inputs and recomputes the design size and display rectangle, then tells the
// current application (screenMetricsChanged).
void PuxUpdateScreenMetrics(PuxPoint windowSize, PuxInsets insets, PuxPoint referenceSize, PuxRect safeArea);
// PuxUpdateScreenMetrics keeping whatever the call does not name.
void PuxSetWindowSizeAndSafeArea(PuxPoint windowSize, PuxRect safeArea);
void PuxSetWindowSizeOnly(PuxPoint windowSize);
void PuxSetInsetsOnly(PuxInsets insets);
void PuxSetSafeAreaOnly(PuxRect safeArea);

// width / height becomes the explicit design aspect and is answered; a size without height gives
// no valid ratio and counts as none (0).
float PuxSetAspectRatio(PuxPoint size);
void PuxSetAspectRatioValue(float ratio);
float PuxAspectRatio();
void PuxSetPreferredScreenSize(PuxPoint size);
PuxPoint PuxPreferredScreenSize();
void PuxSetAspectLimits(float minimum, float maximum);

// The DPI is at least 96; the stored value is answered.
int32_t PuxSetScreenDPI(int32_t dpi);
int32_t PuxScreenDPI();
float PuxGetContentScale();
void PuxSetContentScale(float scale);

// The stored values, multiplied by the content scale when scaled is 1. The window and design
// sizes are the foundation's PuxGetWindowSize and PuxGetDesignSize, which read these metrics.
PuxRect PuxGetDisplayRect(int32_t scaled);
PuxRect PuxGetSafeAreaInsets(int32_t scaled);
PuxInsets PuxGetInsets(int32_t scaled);
// The reference size.
PuxPoint PuxGetScreenSize();
// Stores the reference size without recomputing.
void PuxSetReferenceSize(PuxPoint size);
// A program-wide aspect pair, (16, 9) at start.
PuxPoint PuxAspectPair();
void PuxSetAspectPair(PuxPoint pair);

// A design point as window pixels through the display rectangle; with flip the result's y is
// measured from the top.
PuxPoint PuxDesignToWindowPoint(PuxPoint point, bool flip);

// The foundation's view of these metrics, which the application installs with PuxSetScreenMetrics.
PuxScreenMetrics* PuxApplicationScreenMetrics();
// Puts every value back to its start value (for tests, and for a new application).
void PuxResetScreenMetrics();
