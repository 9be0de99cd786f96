// The developer windows drawn with Dear ImGui: the asset cache, the live engine objects, frame
// timings, render statistics and the playing sounds, with the plain functions behind their
// figures (the texture memory colours, the byte formatter, the performance bar). Each window
// draws inside a Dear ImGui frame and takes its open flag.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The Performance window's scale choice (0 "1ms" ... 4 "60fps"); 2 ("5ms") at start.
extern int32_t PuxDebugPerformanceScale;

// The colour the Cache window writes a texture's GPU memory in: the first row of its table that
// the size reaches, white below 4 MiB.
PuxColor PuxDebugTextureMemoryColor(uint64_t bytes);
// A byte value of the render statistics: "%.1lf KB" up to 1048576 bytes, "%.1lf MB" above.
std::string PuxDebugFormatBytes(uint64_t bytes);
// How full a performance bar is for an average in milliseconds under a scale choice, at most 1.
float PuxDebugPerformanceFraction(float averageMilliseconds, int32_t scaleChoice);

// The layout a Watch window gives captured output whose first line starts with "|": the column
// count (the bars of the first line less one) and each column's width (10 per byte of the first
// line's field).
struct PuxWatchTableLayout {
    int32_t columns = 0;
    std::vector<float> widths;
};
PuxWatchTableLayout PuxWatchTableLayoutOf(const char* firstLine);
// Fields 1 to columns of a line split at "|"; a missing field is empty.
std::vector<std::string> PuxWatchRowFields(const char* line, int32_t columns);
// Whether a row shows under the filter: the first row always, the others with an empty filter or
// a field that contains the filter, ignoring case.
bool PuxWatchRowShown(size_t row, const std::vector<std::string>& fields, const char* filter);

struct PuxSprigWatchSlot;

// The per-frame driver: every window whose show flag is set, the Watch windows of the used slots,
// the console window (also whenever the application is frozen) and the script debugger while
// trace bit 0x10 is set. The four values pass through unused; false without a debug console.
bool PuxDrawDebugWindows(void* first, void* second, void* third, void* fourth);
// The debug menu's callback: kind 1 the show-flag popup on the last item (returns 1), kind 2 the
// run/halt button, kind 3 the trace popup and the breakpoints item (both return 0); 0 otherwise.
int32_t PuxDebugMenu(int32_t kind);
// One Watch window; closing it releases the slot's value and frees the slot.
void PuxDrawWatchWindow(PuxSprigWatchSlot* slot);

void PuxDrawCacheWindow(bool* open);
void PuxDrawLiveObjectsWindow(bool* open);
void PuxDrawPerformanceWindow(bool* open);
void PuxDrawRenderStatsWindow(bool* open);
void PuxDrawSoundsWindow(bool* open);
