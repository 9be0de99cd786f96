// Monitors, screen metrics and DPI over the back end's list of displays. A handle is the display's
// index + 1, so it stays meaningful while the list does not change.
#include "sys/win32/Win32Displays.h"

#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Core.h"
#include "sys/win32/base/Win32Errors.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

using namespace Win32StandIn;

namespace {

// With no back end the list is empty, so the functions below answer as if there were no displays.
std::vector<Monitor> currentMonitors() {
    BackEnd* current = backEnd();
    return current == nullptr ? std::vector<Monitor>() : current->monitors();
}

// Display 0 gets handle 1, so a null handle never names a display.
HMONITOR monitorHandle(size_t index) {
    return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(index + 1));
}

// right and bottom are exclusive, as in a RECT.
bool contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The distance to the nearest pixel inside the rectangle: with left 0 and right 100, a point at x
// = 105 gives dx = 6, because 99 is the last pixel.
long long distanceSquared(const RECT& rect, POINT point) {
    const long long dx = point.x < rect.left     ? rect.left - point.x
                         : point.x >= rect.right ? point.x - rect.right + 1
                                                 : 0;
    const long long dy = point.y < rect.top       ? rect.top - point.y
                         : point.y >= rect.bottom ? point.y - rect.bottom + 1
                                                  : 0;
    return dx * dx + dy * dy;
}

long long overlap(const RECT& first, const RECT& second) {
    const long long width = std::min(first.right, second.right) - std::max(first.left, second.left);
    const long long height = std::min(first.bottom, second.bottom) - std::max(first.top, second.top);
    // The intersection's area, or 0 when the rectangles only touch or are apart.
    return width > 0 && height > 0 ? width * height : 0;
}

// The display for a point outside every display, by the flags.
HMONITOR fallback(const std::vector<Monitor>& monitors, POINT point, DWORD flags) {
    // MONITOR_DEFAULTTONULL, and any other flag, answers null.
    if (monitors.empty()) return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY) return monitorHandle(0);
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    size_t nearest = 0;
    // The comparison is strict, so on a tie the display with the lower index wins.
    for (size_t index = 1; index < monitors.size(); ++index)
        if (distanceSquared(monitors[index].full, point) < distanceSquared(monitors[nearest].full, point))
            nearest = index;
    return monitorHandle(nearest);
}

} // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags) {
    const std::vector<Monitor> monitors = currentMonitors();
    for (size_t index = 0; index < monitors.size(); ++index)
        if (contains(monitors[index].full, pt)) return monitorHandle(index);
    return fallback(monitors, pt, dwFlags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
    const std::vector<Monitor> monitors = currentMonitors();
    const auto window = findWindow(hwnd);
    // A window that does not exist is nearest to nothing: it gets the primary display or none.
    if (!window)
        return fallback(monitors, POINT{},
                        dwFlags == MONITOR_DEFAULTTONEAREST ? MONITOR_DEFAULTTOPRIMARY : dwFlags);
    // A window of zero size counts as 1 by 1: a window at (10, 10) with width 0 becomes the
    // rectangle 10,10 to 11,11, so it still overlaps the display it sits on.
    const RECT rect{window->x, window->y, window->x + std::max(window->width, 1),
                    window->y + std::max(window->height, 1)};
    // Only a positive overlap counts, and on equal overlap the first display keeps the win.
    long long best = 0;
    HMONITOR found = nullptr;
    for (size_t index = 0; index < monitors.size(); ++index) {
        const long long area = overlap(monitors[index].full, rect);
        if (area > best) {
            best = area;
            found = monitorHandle(index);
        }
    }
    // With no overlap, the rectangle's centre decides by the flags.
    if (found != nullptr) return found;
    return fallback(monitors,
                    POINT{rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2},
                    dwFlags);
}

HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
    // A null rectangle answers null whatever the flags.
    if (lprc == nullptr) return nullptr;
    const std::vector<Monitor> monitors = currentMonitors();
    long long best = 0;
    HMONITOR found = nullptr;
    for (size_t index = 0; index < monitors.size(); ++index) {
        const long long area = overlap(monitors[index].full, *lprc);
        if (area > best) {
            best = area;
            found = monitorHandle(index);
        }
    }
    if (found != nullptr) return found;
    return fallback(
        monitors,
        POINT{lprc->left + (lprc->right - lprc->left) / 2, lprc->top + (lprc->bottom - lprc->top) / 2},
        dwFlags);
}

BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    const std::vector<Monitor> monitors = currentMonitors();
    // A null handle is rejected by name; the range check also rejects a handle whose display has
    // gone from the list.
    const ULONG_PTR index = reinterpret_cast<ULONG_PTR>(hMonitor) - 1;
    if (hMonitor == nullptr || index >= monitors.size()) {
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
        return FALSE;
    }
    // Only the MONITORINFO fields are filled, even when cbSize is that of a larger structure.
    if (lpmi == nullptr || lpmi->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpmi->rcMonitor = monitors[index].full;
    lpmi->rcWork = monitors[index].work;
    // Display 0 is the primary.
    lpmi->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// hdc is ignored, and the callback gets a null HDC.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData) {
    if (lpfnEnum == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<Monitor> monitors = currentMonitors();
    for (size_t index = 0; index < monitors.size(); ++index) {
        RECT rect = monitors[index].full;
        if (lprcClip != nullptr) {
            if (overlap(rect, *lprcClip) == 0) continue;
            rect = RECT{std::max(rect.left, lprcClip->left), std::max(rect.top, lprcClip->top),
                        std::min(rect.right, lprcClip->right), std::min(rect.bottom, lprcClip->bottom)};
        }
        // A callback that answers FALSE ends the enumeration, and the call still answers TRUE.
        if (!lpfnEnum(monitorHandle(index), nullptr, &rect, dwData)) break;
    }
    return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR lpszDeviceName, DWORD iModeNum, DEVMODEW* lpDevMode) {
    // Only the default device is known, and only for the current mode, the registry mode or mode
    // 0.
    const bool known =
        iModeNum == ENUM_CURRENT_SETTINGS || iModeNum == ENUM_REGISTRY_SETTINGS || iModeNum == 0;
    if (lpszDeviceName != nullptr || !known || lpDevMode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<Monitor> monitors = currentMonitors();
    // With no displays the call fails without setting a last error.
    if (monitors.empty()) return FALSE;
    const RECT& primary = monitors[0].full;
    DEVMODEW mode{};
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode.dmPosition = POINT{primary.left, primary.top};
    // Without SDL running, the mode is the primary display's size at 32 bits per pixel and 60 Hz.
    mode.dmBitsPerPel = 32;
    mode.dmPelsWidth = static_cast<DWORD>(primary.right - primary.left);
    mode.dmPelsHeight = static_cast<DWORD>(primary.bottom - primary.top);
    mode.dmDisplayFrequency = 60;
    // SDL knows the mode itself; its display bounds above give the position.
    SDL_DisplayMode current{};
    // SDL's display 0 gives the size; a format with no bit depth or an unknown refresh rate keeps
    // the default.
    if (Win32SdlBackEndRunning() && SDL_GetCurrentDisplayMode(0, &current) == 0) {
        mode.dmPelsWidth = static_cast<DWORD>(current.w);
        mode.dmPelsHeight = static_cast<DWORD>(current.h);
        if (SDL_BITSPERPIXEL(current.format) != 0) mode.dmBitsPerPel = SDL_BITSPERPIXEL(current.format);
        if (current.refresh_rate > 0) mode.dmDisplayFrequency = static_cast<DWORD>(current.refresh_rate);
    }
    *lpDevMode = mode;
    return TRUE;
}

int GetSystemMetrics(int nIndex) {
    const std::vector<Monitor> monitors = currentMonitors();
    // No displays, or an index not handled below, answer 0.
    if (monitors.empty()) return 0;
    switch (nIndex) {
    case SM_CXSCREEN:
        return monitors[0].full.right - monitors[0].full.left;
    case SM_CYSCREEN:
        return monitors[0].full.bottom - monitors[0].full.top;
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        // The box around every display: two 1920-wide displays at x = 0 and x = 1920 give a
        // virtual width of 3840.
        RECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const Monitor& monitor : monitors) {
            bounds.left = std::min(bounds.left, monitor.full.left);
            bounds.top = std::min(bounds.top, monitor.full.top);
            bounds.right = std::max(bounds.right, monitor.full.right);
            bounds.bottom = std::max(bounds.bottom, monitor.full.bottom);
        }
        return nIndex == SM_CXVIRTUALSCREEN ? bounds.right - bounds.left : bounds.bottom - bounds.top;
    }
    default:
        return 0;
    }
}

UINT GetDpiForWindow(HWND hwnd) {
    const auto window = findWindow(hwnd);
    if (!window) {
        failInvalidWindow();
        return 0;
    }
    // The DPI is whatever the back end reports for the record.
    return backEnd()->windowDpi(*window);
}

UINT GetDpiForSystem() {
    // The same answer for every display.
    return USER_DEFAULT_SCREEN_DPI;
}
