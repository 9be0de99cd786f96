// Reads what a stand-in window shows from the X server, for tests of presented frames. Kept apart
// from the test files: Xlib's macros (None, Bool) would rename names inside the test framework.
#pragma once

#include <cstdint>

// The pixel at (x, y) of the window's X11 window as (r, g, b); false when there is none to read.
bool readWindowPixel(void* window, int x, int y, uint8_t rgb[3]);
