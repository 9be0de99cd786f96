// The window's X11 window comes from SDL; XGetImage reads one pixel of what the server shows.
#include "tests/support/vulkan/VulkanWindowPixels.h"

#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Isolates the channel's bits and shifts them down by the mask's trailing zero count, e.g. pixel
// 0x12AB34 with mask 0xFF0000 gives 0x12; a zero mask returns 0 first because the trailing-zero
// count of 0 is undefined.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    return static_cast<uint8_t>((pixel & mask) >> __builtin_ctzl(mask));
}

} // namespace

bool readWindowPixel(void* window, int x, int y, uint8_t rgb[3]) {
    SDL_Window* sdl = Win32GetSdlWindow(static_cast<HWND>(window));
    SDL_SysWMinfo info;
    // SDL requires info.version to be filled in before SDL_GetWindowWMInfo will answer.
    SDL_VERSION(&info.version);
    // False when the handle has no SDL window, SDL cannot describe it, or it is not on X11 (an
    // offscreen driver, for instance).
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Asks the server for a 1x1 ZPixmap of all planes at (x, y); Xlib returns null when the area
    // cannot be read.
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    rgb[0] = channel(pixel, image->red_mask);
    rgb[1] = channel(pixel, image->green_mask);
    rgb[2] = channel(pixel, image->blue_mask);
    // The image is freed only after its masks and pixel have been read.
    XDestroyImage(image);
    return true;
}
