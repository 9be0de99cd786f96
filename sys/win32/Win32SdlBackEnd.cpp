// The SDL2 back end: each window mirrors a hidden SDL window, and SDL's events (keys, text, mouse,
// fingers, window changes) become messages through the shared translation. SDL speaks in points;
// the stand-in in pixels, so every location is scaled by the window's pixels per point. SDL
// echoes the changes the stand-in asked for, and the core drops an echo that brings nothing new.
#include "sys/win32/Win32BackEnd.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Shell.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Text.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace Win32StandIn;

namespace {

// Mouse events that SDL makes from touches carry the mark Windows gives such messages.
constexpr LPARAM touchExtraInfo = MI_WP_SIGNATURE | 0x80;

// The ratio of pixel width to point width: 1600 pixels over 800 points gives 2.0. It falls back to
// 1 when either width is 0, so callers never divide by zero.
float pixelsPerPoint(SDL_Window* window) {
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    return width > 0 && pixelWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(width) : 1.0f;
}

int toPixels(SDL_Window* window, int points) {
    // Rounds to the nearest pixel: 101 points at 1.5 is 151.5, which becomes 152.
    return static_cast<int>(std::lround(static_cast<float>(points) * pixelsPerPoint(window)));
}

int toPoints(SDL_Window* window, int pixels) {
    return static_cast<int>(std::lround(static_cast<float>(pixels) / pixelsPerPoint(window)));
}

// SDL's origin and extent become RECT edges: {10, 20, 100, 50} gives {10, 20, 110, 70}.
RECT toRect(const SDL_Rect& rect) {
    return RECT{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
}

// X11 reports no scale, so a desktop may name its DPI in the environment.
UINT dpiOverride() {
    // Only a whole decimal from 1 to 10000 counts. Text such as "96x" or "0" gives 0, which
    // windowDpi reads as no override.
    const char* text = std::getenv("GLOAMRUN_WIN32_DPI");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long dpi = std::strtol(text, &end, 10);
    return end != text && *end == 0 && dpi > 0 && dpi <= 10000 ? static_cast<UINT>(dpi) : 0;
}

struct ControllerListeners {
    std::mutex lock;
    std::vector<Win32ControllerListener> listeners;
};

ControllerListeners& controllerListeners() {
    static ControllerListeners listeners;
    return listeners;
}

// The list is copied under the lock and called outside it. A listener that calls
// Win32AddControllerListener would otherwise block on the same non-recursive mutex.
void tellControllerListeners(const SDL_ControllerDeviceEvent& event) {
    std::vector<Win32ControllerListener> listeners;
    {
        std::lock_guard<std::mutex> guard(controllerListeners().lock);
        listeners = controllerListeners().listeners;
    }
    for (const Win32ControllerListener listener : listeners)
        listener(event);
}

class SdlBackEnd final : public BackEnd {
public:
    SdlBackEnd(Uint32 wakeEvent, bool desktop, bool vulkan)
        : wakeEvent(wakeEvent), desktop(desktop), vulkan(vulkan) {}

    // Cached cursors are freed before SDL_Quit, and the Vulkan library is unloaded only if it was
    // loaded.
    ~SdlBackEnd() override {
        for (const auto& entry : cursors)
            SDL_FreeCursor(entry.second);
        if (vulkan) SDL_Vulkan_UnloadLibrary();
        SDL_Quit();
    }

    // The window is created hidden with the record's pixel size taken as points. When a point is
    // not one pixel, the size is set again in points: 1600 pixels at 2.0 become 800 points. A
    // centred position is read back and stored in pixels.
    bool createWindow(WindowRecord& window, bool centred) override {
        // The dummy and offscreen drivers refuse a Vulkan window.
        const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                             (vulkan ? SDL_WINDOW_VULKAN : 0);
        const int x = centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : window.x;
        const int y = centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : window.y;
        SDL_Window* sdlWindow =
            SDL_CreateWindow(Win32Utf16ToUtf8(window.title).c_str(), x, y, std::max(window.width, 1),
                             std::max(window.height, 1), flags);
        // On failure the record keeps no SDL window and the caller learns of it through false.
        if (sdlWindow == nullptr) return false;
        window.sdlWindow = sdlWindow;
        windowsById[SDL_GetWindowID(sdlWindow)] = window.handle;
        if (pixelsPerPoint(sdlWindow) != 1.0f)
            SDL_SetWindowSize(sdlWindow, std::max(toPoints(sdlWindow, window.width), 1),
                              std::max(toPoints(sdlWindow, window.height), 1));
        if (centred) {
            int pointX = 0;
            int pointY = 0;
            SDL_GetWindowPosition(sdlWindow, &pointX, &pointY);
            window.x = toPixels(sdlWindow, pointX);
            window.y = toPixels(sdlWindow, pointY);
        }
        return true;
    }

    void destroyWindow(WindowRecord& window) override {
        if (window.sdlWindow == nullptr) return;
        // The ID is read and erased while the SDL window still exists.
        windowsById.erase(SDL_GetWindowID(window.sdlWindow));
        SDL_DestroyWindow(window.sdlWindow);
        window.sdlWindow = nullptr;
    }

    // SW_HIDE only hides. Any other command shows the window and then applies the record's
    // minimized or maximized state. An SDL window left minimized or maximized while the record is
    // neither is restored.
    void showWindow(WindowRecord& window, int command, bool activate) override {
        SDL_Window* sdlWindow = window.sdlWindow;
        if (command == SW_HIDE) {
            SDL_HideWindow(sdlWindow);
            return;
        }
        SDL_ShowWindow(sdlWindow);
        if (window.minimized)
            SDL_MinimizeWindow(sdlWindow);
        else if (window.maximized)
            SDL_MaximizeWindow(sdlWindow);
        else if ((SDL_GetWindowFlags(sdlWindow) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0)
            SDL_RestoreWindow(sdlWindow);
        if (activate) SDL_RaiseWindow(sdlWindow);
    }

    // Position and size come from the record, converted to points, not from x, y, cx and cy. The Z
    // order changes only for HWND_TOPMOST or HWND_NOTOPMOST, and other insertAfter values are
    // ignored.
    void placeWindow(WindowRecord& window, HWND insertAfter, int x, int y, int cx, int cy,
                     UINT flags) override {
        SDL_Window* sdlWindow = window.sdlWindow;
        if ((flags & SWP_NOMOVE) == 0)
            SDL_SetWindowPosition(sdlWindow, toPoints(sdlWindow, window.x), toPoints(sdlWindow, window.y));
        if ((flags & SWP_NOSIZE) == 0)
            SDL_SetWindowSize(sdlWindow, std::max(toPoints(sdlWindow, window.width), 1),
                              std::max(toPoints(sdlWindow, window.height), 1));
        if ((flags & SWP_NOZORDER) == 0 && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
            SDL_SetWindowAlwaysOnTop(sdlWindow, window.topmost ? SDL_TRUE : SDL_FALSE);
    }

    // The record's minimum size in pixels, converted to points, never below 1 point.
    void setMinimumSize(WindowRecord& window) override {
        SDL_SetWindowMinimumSize(window.sdlWindow,
                                 std::max(toPoints(window.sdlWindow, window.minimumWidth), 1),
                                 std::max(toPoints(window.sdlWindow, window.minimumHeight), 1));
    }

    void setTitle(WindowRecord& window) override {
        SDL_SetWindowTitle(window.sdlWindow, Win32Utf16ToUtf8(window.title).c_str());
    }

    void focusWindow(WindowRecord& window) override { SDL_RaiseWindow(window.sdlWindow); }

    // SDL's capture is global, so the window argument plays no part.
    void setCapture(HWND window, bool captured) override {
        SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
    }

    void trackMouse(HWND window, DWORD flags) override {}

    // Displays whose bounds SDL cannot give are skipped, and the usable area falls back to the
    // full bounds. Coordinates are passed on as SDL reports them, without scaling.
    std::vector<Monitor> monitors() override {
        std::vector<Monitor> list;
        const int count = SDL_GetNumVideoDisplays();
        for (int index = 0; index < count; ++index) {
            SDL_Rect full{};
            if (SDL_GetDisplayBounds(index, &full) != 0) continue;
            SDL_Rect usable = full;
            if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = full;
            list.push_back(Monitor{toRect(full), toRect(usable)});
        }
        return list;
    }

    // For example, 1.5 pixels per point gives 96 times 1.5, which is 144.
    UINT windowDpi(const WindowRecord& window) override {
        if (const UINT dpi = dpiOverride()) return dpi;
        return static_cast<UINT>(std::lround(USER_DEFAULT_SCREEN_DPI * pixelsPerPoint(window.sdlWindow)));
    }

    bool keyDown(SDL_Scancode scancode) override {
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        // A scancode outside the array SDL returns counts as up.
        return scancode >= 0 && scancode < count && state[scancode] != 0;
    }

    // Only Caps Lock, Num Lock and Scroll Lock have a lock state; any other key answers false.
    bool lockOn(SDL_Scancode scancode) override {
        const SDL_Keymod modifiers = SDL_GetModState();
        switch (scancode) {
        case SDL_SCANCODE_CAPSLOCK:
            return (modifiers & KMOD_CAPS) != 0;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return (modifiers & KMOD_NUM) != 0;
        case SDL_SCANCODE_SCROLLLOCK:
            return (modifiers & KMOD_SCROLL) != 0;
        default:
            return false;
        }
    }

    SDL_Scancode scancodeForKey(SDL_Keycode key) override { return SDL_GetScancodeFromKey(key); }

    // Only a desktop knows where the cursor is outside the windows; the dummy drivers follow input.
    bool cursorPosition(POINT& position) override {
        if (!desktop) return false;
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        position = POINT{x, y};
        return true;
    }

    // Drains every queued event before finishPump runs.
    void pump() override {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            translate(event);
        finishPump();
    }

    bool waits() const override { return true; }

    // Blocks for one event; false only when SDL_WaitEvent fails. The event pushed by wake ends the
    // wait and falls through translate's default case.
    bool wait() override {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) return false;
        translate(event);
        return true;
    }

    void wake() override {
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    }

    bool runIdleHook() override { return false; }

    // The window shows black until its first frame whatever the class asks: nothing to do.
    void classRegistered(const std::u16string&, UINT, HBRUSH) override {}

    // SDL keeps one icon per window: the small and the big one are the same to it.
    void setIcon(WindowRecord& window, WPARAM, const IconImage* icon) override {
        if (window.sdlWindow == nullptr || icon == nullptr) return;
        // The surface wraps the icon's pixels without owning them, at 4 bytes a pixel per row, and
        // is freed right after SDL_SetWindowIcon.
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon->pixels.data()), icon->width,
                                               icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface == nullptr) return;
        SDL_SetWindowIcon(window.sdlWindow, surface);
        SDL_FreeSurface(surface);
    }

    // Id 0 hides the cursor. Other ids create their SDL cursor once and cache it until the
    // destructor. A failed creation leaves a null entry, which is retried next time.
    void setCursor(WORD systemCursor) override {
        if (systemCursor == 0) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor*& cursor = cursors[systemCursor];
        if (cursor == nullptr) cursor = SDL_CreateSystemCursor(sdlCursorFor(systemCursor));
        if (cursor != nullptr) SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    void setScreenSaverEnabled(bool enabled) override {
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    // False when there is no text, when SDL fails to copy it, or when the text is empty.
    bool clipboardText(std::string& text) override {
        if (!SDL_HasClipboardText()) return false;
        char* copy = SDL_GetClipboardText();
        if (copy == nullptr) return false;
        text = copy;
        SDL_free(copy);
        return !text.empty();
    }

    void setClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

private:
    // Ids with no match here show the arrow.
    static SDL_SystemCursor sdlCursorFor(WORD id) {
        switch (id) {
        case OCR_HAND:
            return SDL_SYSTEM_CURSOR_HAND;
        case OCR_IBEAM:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case OCR_SIZEALL:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case OCR_SIZEWE:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case OCR_SIZENS:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case OCR_SIZENESW:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case OCR_SIZENWSE:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        case OCR_NO:
            return SDL_SYSTEM_CURSOR_NO;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
        }
    }

    // Null for an ID not in the map, such as that of a destroyed window.
    HWND windowFor(Uint32 id) const {
        const auto it = windowsById.find(id);
        return it == windowsById.end() ? nullptr : it->second;
    }

    // Scales by the window's own ratio. A handle without a live SDL window passes the value
    // through unchanged.
    int pixels(HWND handle, int points) const {
        const auto window = findWindow(handle);
        return window && window->sdlWindow != nullptr ? toPixels(window->sdlWindow, points) : points;
    }

    void translate(const SDL_Event& event) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            translateKey(KeyInput{windowFor(event.key.windowID), event.key.keysym.scancode,
                                  event.key.keysym.sym, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                                  (event.key.keysym.mod & KMOD_ALT) != 0});
            break;
        case SDL_TEXTINPUT:
            translateText(windowFor(event.text.windowID), event.text.text);
            break;
        case SDL_MOUSEMOTION: {
            const HWND handle = windowFor(event.motion.windowID);
            // Relative motion is scaled like the position. Motion SDL made from a touch carries
            // touchExtraInfo.
            translateMouseMove(handle, pixels(handle, event.motion.x), pixels(handle, event.motion.y),
                               pixels(handle, event.motion.xrel), pixels(handle, event.motion.yrel),
                               event.motion.which == SDL_TOUCH_MOUSEID ? touchExtraInfo : 0);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const HWND handle = windowFor(event.button.windowID);
            translateMouseButton(handle, event.button.button, event.type == SDL_MOUSEBUTTONDOWN,
                                 pixels(handle, event.button.x), pixels(handle, event.button.y),
                                 event.button.which == SDL_TOUCH_MOUSEID ? touchExtraInfo : 0);
            break;
        }
        case SDL_MOUSEWHEEL: {
            const HWND handle = windowFor(event.wheel.windowID);
            // The flipped flag goes with the vertical amount, while the horizontal amount is
            // negated here.
            const bool flipped = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
            const int x = pixels(handle, event.wheel.mouseX);
            const int y = pixels(handle, event.wheel.mouseY);
            // Prefers SDL's fractional amount and falls back to whole notches when it is zero.
            const float amount =
                event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
            if (amount != 0.0f) translateMouseWheel(handle, amount, flipped, x, y);
            const float across =
                event.wheel.preciseX != 0.0f ? event.wheel.preciseX : static_cast<float>(event.wheel.x);
            if (across != 0.0f) translateMouseHorizontalWheel(handle, flipped ? -across : across, x, y);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            translateFinger(event.tfinger);
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(event.window);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            tellControllerListeners(event.cdevice);
            break;
        case SDL_DROPBEGIN:
            // A new drop starts with no paths left from an earlier one.
            droppedPaths.clear();
            break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                droppedPaths.emplace_back(event.drop.file);
                // SDL allocates each dropped file name, so it is freed once copied.
                SDL_free(event.drop.file);
            }
            break;
        case SDL_DROPTEXT:
            // Dropped text is not used but still has to be freed.
            SDL_free(event.drop.file);
            break;
        case SDL_DROPCOMPLETE: {
            // A drop without a window is on the focus window.
            const HWND handle = event.drop.windowID != 0 ? windowFor(event.drop.windowID) : input().focus;
            // Cleared again after the move, because a moved-from vector's contents are not
            // guaranteed empty.
            translateDrop(handle, std::move(droppedPaths));
            droppedPaths.clear();
            break;
        }
        default:
            // SDL_QUIT among them: quitting belongs to the main loop.
            break;
        }
    }

    // SDL gives the finger's place normalised to the window under it (the focus window when SDL
    // names none). SDL reports no gestures, so WM_GESTURE never comes from here.
    void translateFinger(const SDL_TouchFingerEvent& event) {
        // Coordinates are normalised from 0 to 1 and scaled by the record's pixel size: x 0.25 on
        // an 800-pixel window gives 200. A finger over no known window is dropped.
        const HWND handle = event.windowID != 0 ? windowFor(event.windowID) : input().focus;
        const auto window = findWindow(handle);
        if (!window) return;
        const TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Down
                                 : event.type == SDL_FINGERUP ? TouchPhase::Up
                                                              : TouchPhase::Move;
        translateTouch(handle, event.touchId, event.fingerId, phase,
                       static_cast<int>(event.x * static_cast<float>(window->width)),
                       static_cast<int>(event.y * static_cast<float>(window->height)));
    }

    void translateWindowEvent(const SDL_WindowEvent& event) {
        const HWND handle = windowFor(event.windowID);
        // Events for windows not in the map are ignored.
        if (handle == nullptr) return;
        switch (event.event) {
        case SDL_WINDOWEVENT_MOVED:
            // The new position arrives in points and is stored in pixels.
            translateMoved(handle, pixels(handle, event.data1), pixels(handle, event.data2));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            translateResized(handle, pixels(handle, event.data1), pixels(handle, event.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            translateShowState(handle, SIZE_MINIMIZED);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            translateShowState(handle, SIZE_MAXIMIZED);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            translateShowState(handle, SIZE_RESTORED);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            translateFocusGained(handle);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            translateFocusLost(handle);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            translateExposed(handle);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            translateClose(handle);
            break;
        case SDL_WINDOWEVENT_ENTER:
            translateMouseEnter(handle);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            translateMouseLeave(handle);
            break;
        default:
            break;
        }
        // Moving to another display, or a resize, may change the pixels per point.
        if (const auto window = findWindow(handle)) translateDpi(handle, windowDpi(*window));
    }

    const Uint32 wakeEvent;
    const bool desktop;
    const bool vulkan;
    // Filled by createWindow, emptied by destroyWindow; holds SDL window ID to handle.
    std::unordered_map<Uint32, HWND> windowsById;
    // Cursors by system cursor id, created on first use and freed in the destructor.
    std::unordered_map<WORD, SDL_Cursor*> cursors;
    // The files of the drop in progress, between SDL_DROPBEGIN and SDL_DROPCOMPLETE.
    std::vector<std::string> droppedPaths;
};

} // namespace

// Only one back end may run. A second start fails with an SDL error text, and nothing is
// initialised.
BOOL Win32StartSdlBackEnd() {
    if (backEnd() != nullptr) {
        SDL_SetError("a back end of the Win32 stand-in runs already");
        return FALSE;
    }
    // Closing the last window must not make SDL post SDL_QUIT on its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Controller events keep arriving while no window has focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The stand-in makes the mouse messages of a touch itself, as DefWindowProcW does on Windows.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return FALSE;
    // One user event type serves as wake's signal. If SDL has none left, SDL is shut down again.
    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent == static_cast<Uint32>(-1)) {
        SDL_Quit();
        return FALSE;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // Only a real video driver counts as a desktop, not "dummy" or "offscreen".
    const bool desktop =
        driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    // Vulkan windows are made only when the desktop driver could load the Vulkan library.
    const bool vulkan = desktop && SDL_Vulkan_LoadLibrary(nullptr) == 0;
    // Text input is switched on so SDL_TEXTINPUT events reach translateText.
    SDL_StartTextInput();
    installBackEnd(std::make_unique<SdlBackEnd>(wakeEvent, desktop, vulkan));
    return TRUE;
}

// Null for an unknown handle or one whose SDL window is gone.
SDL_Window* Win32GetSdlWindow(HWND hwnd) {
    const auto window = findWindow(hwnd);
    return window ? window->sdlWindow : nullptr;
}

BOOL Win32SdlBackEndRunning() {
    // TRUE only when the installed back end is this SDL one.
    return dynamic_cast<SdlBackEnd*>(backEnd()) != nullptr ? TRUE : FALSE;
}

// Null listeners and ones already listed are ignored, so each is told of a controller event once.
void Win32AddControllerListener(Win32ControllerListener listener) {
    if (listener == nullptr) return;
    std::lock_guard<std::mutex> guard(controllerListeners().lock);
    std::vector<Win32ControllerListener>& listeners = controllerListeners().listeners;
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}
