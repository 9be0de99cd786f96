// The headless back end: windows are records, displays a configured list, the clock virtual, and
// input arrives through the test interface. Injected input waits in a list until the next pump,
// as SDL's events wait in SDL's queue, and then goes through the shared translation.
#include "sys/win32/Win32Headless.h"

#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32RawInput.h"
#include "sys/win32/Win32Shell.h"
#include "sys/win32/Win32Touch.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Text.h"
#include "sys/win32/base/Win32Time.h"

#include <cstdio>
#include <cstring>
#include <map>

using namespace Win32StandIn;

namespace {

// Declared ahead of the class so its logging methods can format with them; both are defined after
// the class.
std::string hex(UINT value);
std::string brushName(HBRUSH brush);

// Implements the back end with records only: window, cursor and screen-saver operations become
// entries in calls, displays come from monitorList, key state lives in keys and locks, and each
// test function below queues a closure that pump runs through the shared translation.
class HeadlessBackEnd final : public BackEnd {
public:
    // The virtual performance counter starts at 0 when this back end is made and is turned off
    // when it is destroyed, so the clock runs only while the headless back end is installed.
    HeadlessBackEnd() { Win32EnableVirtualPerformanceCounter(0); }
    ~HeadlessBackEnd() override { Win32DisableVirtualPerformanceCounter(); }

    // Centring uses the first monitor, the primary. With the default 1920 x 1080 monitor and a 640
    // x 480 window: x = 0 + (1920 - 640) / 2 = 640, y = 0 + (1080 - 480) / 2 = 300. A window
    // larger than the monitor gets a negative offset. With no monitors, or when not centred, the
    // record's position stays as given. Creation always succeeds.
    bool createWindow(WindowRecord& window, bool centred) override {
        if (centred && !monitorList.empty()) {
            const RECT& primary = monitorList.front().full;
            window.x = primary.left + (primary.right - primary.left - window.width) / 2;
            window.y = primary.top + (primary.bottom - primary.top - window.height) / 2;
        }
        return true;
    }

    // The window's DPI entry is dropped, so windowDpis holds only windows that still exist.
    void destroyWindow(WindowRecord& window) override { windowDpis.erase(window.handle); }

    // Only the command is logged; the activate flag is not recorded.
    void showWindow(WindowRecord& window, int command, bool activate) override {
        log(window.handle, "ShowWindow " + std::to_string(command));
    }

    // insertAfter is not logged. The flags appear as the caller passed them, in hex.
    void placeWindow(WindowRecord& window, HWND insertAfter, int x, int y, int cx, int cy,
                     UINT flags) override {
        char text[96];
        std::snprintf(text, sizeof text, "SetWindowPos %d %d %d %d 0x%X", x, y, cx, cy, flags);
        log(window.handle, text);
    }

    // Minimum size, title and focus have nothing to act on here and leave no entry in the call
    // log.
    void setMinimumSize(WindowRecord& window) override {}
    void setTitle(WindowRecord& window) override {}
    void focusWindow(WindowRecord& window) override {}

    void setCapture(HWND window, bool captured) override {
        log(window, captured ? "SetCapture" : "ReleaseCapture");
    }

    void trackMouse(HWND window, DWORD flags) override {
        char text[48];
        std::snprintf(text, sizeof text, "TrackMouseEvent 0x%X", flags);
        log(window, text);
    }

    // Answers a copy, so a later Win32HeadlessSetMonitors does not change a list a caller already
    // holds.
    std::vector<Monitor> monitors() override { return monitorList; }

    // A window with no entry from Win32HeadlessSetWindowDpi reports 96.
    UINT windowDpi(const WindowRecord& window) override {
        const auto it = windowDpis.find(window.handle);
        return it == windowDpis.end() ? 96 : it->second;
    }

    // Both arrays are indexed by scancode; Win32HeadlessKey only writes indexes inside
    // SDL_NUM_SCANCODES.
    bool keyDown(SDL_Scancode scancode) override { return keys[scancode]; }
    bool lockOn(SDL_Scancode scancode) override { return locks[scancode]; }

    // The US layout: letters and digits where they are printed.
    SDL_Scancode scancodeForKey(SDL_Keycode key) override {
        // Inverse of usKey, used by GetKeyState for letters and digits: 'c' gives SDL_SCANCODE_A +
        // 2, which is SDL_SCANCODE_C. Punctuation answers SDL_SCANCODE_UNKNOWN, and GetKeyState
        // then falls back to the key table.
        if (key >= 'a' && key <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'a'));
        if (key >= '1' && key <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (key - '1'));
        if (key == '0') return SDL_SCANCODE_0;
        return SDL_SCANCODE_UNKNOWN;
    }

    // The headless back end keeps no cursor position of its own.
    bool cursorPosition(POINT& position) override { return false; }

    // The pending list is swapped out under the lock and the closures run without it, oldest
    // first. Input queued while they run goes into the fresh pending list and waits for the next
    // pump instead of blocking on the lock. finishPump runs after every closure.
    void pump() override {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> guard(pendingLock);
            ready.swap(pending);
        }
        for (const auto& translate : ready)
            translate();
        finishPump();
    }

    // Nothing ever blocks here: waits reports false, wait answers false at once, and wake has
    // nothing to wake.
    bool waits() const override { return false; }
    bool wait() override { return false; }
    void wake() override {}

    // The hook is copied before it is called, so it can replace or clear idleHook through
    // Win32HeadlessSetIdleHook without destroying the function that is running. Answers true only
    // when a hook ran.
    bool runIdleHook() override {
        if (!idleHook) return false;
        const std::function<void()> hook = idleHook;
        hook();
        return true;
    }

    // The class name is converted from UTF-16 to UTF-8 for the log, and the style is written in
    // hex.
    void classRegistered(const std::u16string& name, UINT style, HBRUSH background) override {
        log(nullptr, "RegisterClassExW " + Win32Utf16ToUtf8(name) + " style " + hex(style) + " background " +
                         brushName(background));
    }

    // A kind other than ICON_SMALL is logged as big, and a null icon as none.
    void setIcon(WindowRecord& window, WPARAM kind, const IconImage* icon) override {
        const std::string name = icon != nullptr
                                     ? Win32Utf16ToUtf8(icon->name) + " " + std::to_string(icon->width) +
                                           "x" + std::to_string(icon->height)
                                     : "none";
        log(window.handle, std::string("SetIcon ") + (kind == ICON_SMALL ? "small " : "big ") + name);
    }

    // System cursor 0 stands for the hidden cursor.
    void setCursor(WORD systemCursor) override {
        log(nullptr, systemCursor == 0 ? "SetCursor hidden" : "SetCursor " + std::to_string(systemCursor));
    }

    void setScreenSaverEnabled(bool enabled) override {
        log(nullptr, enabled ? "ScreenSaver enabled" : "ScreenSaver disabled");
    }

    // An empty clipboard sets text to empty and answers false.
    bool clipboardText(std::string& text) override {
        text = clipboard;
        return !clipboard.empty();
    }

    void setClipboardText(const std::string& text) override { clipboard = text; }

    // The mutex serialises this push against the swap in pump.
    void queue(std::function<void()> translate) {
        std::lock_guard<std::mutex> guard(pendingLock);
        pending.push_back(std::move(translate));
    }

    // Appends to calls, which Win32HeadlessTakeCalls empties.
    void log(HWND window, std::string call) { calls.push_back(Win32HeadlessCall{window, std::move(call)}); }

    // By default one 1920 x 1080 monitor at (0, 0) whose work area equals its full area; the first
    // entry is the primary.
    std::vector<Monitor> monitorList{Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}}};
    std::map<HWND, UINT> windowDpis;
    // keys holds which scancodes are down; locks holds the toggled state of Caps, Num and Scroll
    // Lock.
    bool keys[SDL_NUM_SCANCODES] = {};
    bool locks[SDL_NUM_SCANCODES] = {};
    std::vector<Win32HeadlessCall> calls;
    std::function<void()> idleHook;
    std::string clipboard;

private:
    std::mutex pendingLock;
    std::deque<std::function<void()>> pending;
};

// 16 bytes hold "0x", eight hex digits and the terminator.
std::string hex(UINT value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The stock black brush is recognised by comparing it with GetStockObject(BLACK_BRUSH); any other
// brush is logged as its handle value cut to a UINT, in hex.
std::string brushName(HBRUSH brush) {
    if (brush == nullptr) return "none";
    if (brush == static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) return "black";
    return hex(static_cast<UINT>(reinterpret_cast<uintptr_t>(brush)));
}

// Null when no back end is installed or the installed one is another kind; every test function
// below then does nothing.
HeadlessBackEnd* headless() {
    return dynamic_cast<HeadlessBackEnd*>(backEnd());
}

// Inverse of scancodeForKey: SDL_SCANCODE_5 gives '1' + 4 = '5'. Any other scancode gives
// SDLK_UNKNOWN, so layoutVirtualKey keeps the table's US virtual key for it.
SDL_Keycode usKey(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<SDL_Keycode>('a' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<SDL_Keycode>('1' + (scancode - SDL_SCANCODE_1));
    return scancode == SDL_SCANCODE_0 ? SDLK_0 : SDLK_UNKNOWN;
}

bool isLockKey(SDL_Scancode scancode) {
    return scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           scancode == SDL_SCANCODE_SCROLLLOCK;
}

} // namespace

// Only one back end may be installed: FALSE when any back end is already running.
BOOL Win32StartHeadlessBackEnd() {
    if (backEnd() != nullptr) return FALSE;
    installBackEnd(std::make_unique<HeadlessBackEnd>());
    return TRUE;
}

BOOL Win32HeadlessBackEndRunning() {
    return headless() != nullptr ? TRUE : FALSE;
}

// Replaces the whole list. An empty list leaves no monitors, and createWindow then stops centring.
// No message is queued for the change.
void Win32HeadlessSetMonitors(const std::vector<Win32HeadlessMonitor>& monitors) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    current->monitorList.clear();
    for (const Win32HeadlessMonitor& monitor : monitors)
        current->monitorList.push_back(Monitor{monitor.full, monitor.work});
}

// The stored DPI takes effect at once for windowDpi, while the WM_DPICHANGED translation waits for
// the next pump. An unknown window is ignored.
void Win32HeadlessSetWindowDpi(HWND window, UINT dpi) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr || !findWindow(window)) return;
    current->windowDpis[window] = dpi;
    current->queue([window, dpi] { translateDpi(window, dpi); });
}

// Scancodes outside the table's range, including SDL_SCANCODE_UNKNOWN, are dropped.
void Win32HeadlessKey(HWND window, SDL_Scancode scancode, bool down, bool repeat) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr || scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
    // A lock flips only on a press of a key that was up, so a repeated press does not flip it
    // again: Caps down turns the lock on, a repeat leaves it on, and the next fresh press turns it
    // off.
    if (down && !current->keys[scancode] && isLockKey(scancode))
        current->locks[scancode] = !current->locks[scancode];
    // Key state changes now, at injection, so GetKeyState already reports it before the queued
    // message arrives.
    current->keys[scancode] = down;
    // Read after the update, so pressing Alt itself marks its own key message with Alt held.
    const bool altHeld = current->keys[SDL_SCANCODE_LALT] || current->keys[SDL_SCANCODE_RALT];
    // A release is never marked as a repeat.
    const KeyInput key{window, scancode, usKey(scancode), down, repeat && down, altHeld};
    current->queue([key] { translateKey(key); });
}

void Win32HeadlessText(HWND window, const char* utf8) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr || utf8 == nullptr) return;
    // The text is copied into the closure, because the caller's pointer need not last until the
    // pump.
    current->queue([window, text = std::string(utf8)] { translateText(window, text.c_str()); });
}

// The device's motion is the cursor's, from where the last input left it.
void Win32HeadlessMouseMove(HWND window, int x, int y) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    // The window and the tracked cursor are read at pump time. Window at (100, 50), cursor at
    // (105, 60), move to client (10, 20): the screen point is (110, 70) and the motion (5, 10).
    current->queue([window, x, y] {
        const auto record = findWindow(window);
        if (!record) return;
        const POINT cursor = trackedCursor();
        translateMouseMove(window, x, y, record->x + x - cursor.x, record->y + y - cursor.y, 0);
    });
}

void Win32HeadlessMouseButton(HWND window, int button, bool down, int x, int y) {
    // The button and position go through unchanged; translateMouseButton receives the window as
    // given.
    if (HeadlessBackEnd* current = headless())
        current->queue([window, button, down, x, y] { translateMouseButton(window, button, down, x, y, 0); });
}

void Win32HeadlessMouseWheel(HWND window, float notches, bool flipped) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    // The wheel position is the tracked cursor converted to client pixels: cursor (130, 90) over a
    // window at (100, 50) gives (30, 40). An unknown window is skipped.
    current->queue([window, notches, flipped] {
        const auto record = findWindow(window);
        if (!record) return;
        const POINT cursor = trackedCursor();
        translateMouseWheel(window, notches, flipped, cursor.x - record->x, cursor.y - record->y);
    });
}

void Win32HeadlessMouseHorizontalWheel(HWND window, float notches) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    current->queue([window, notches] {
        const auto record = findWindow(window);
        if (!record) return;
        const POINT cursor = trackedCursor();
        translateMouseHorizontalWheel(window, notches, cursor.x - record->x, cursor.y - record->y);
    });
}

// Each event becomes one translation call; first and second are read only for Moved and Resized.
void Win32HeadlessWindowEvent(HWND window, Win32HeadlessEvent event, int first, int second) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    current->queue([window, event, first, second] {
        switch (event) {
        case Win32HeadlessEvent::Moved:
            translateMoved(window, first, second);
            break;
        case Win32HeadlessEvent::Resized:
            translateResized(window, first, second);
            break;
        case Win32HeadlessEvent::Minimized:
            translateShowState(window, SIZE_MINIMIZED);
            break;
        case Win32HeadlessEvent::Maximized:
            translateShowState(window, SIZE_MAXIMIZED);
            break;
        case Win32HeadlessEvent::Restored:
            translateShowState(window, SIZE_RESTORED);
            break;
        case Win32HeadlessEvent::FocusGained:
            translateFocusGained(window);
            break;
        case Win32HeadlessEvent::FocusLost:
            translateFocusLost(window);
            break;
        case Win32HeadlessEvent::Exposed:
            translateExposed(window);
            break;
        case Win32HeadlessEvent::Close:
            translateClose(window);
            break;
        case Win32HeadlessEvent::MouseEntered:
            translateMouseEnter(window);
            break;
        case Win32HeadlessEvent::MouseLeft:
            translateMouseLeave(window);
            break;
        }
    });
}

// Every argument is copied by value. The window is not checked before posting.
void Win32HeadlessPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) {
    if (HeadlessBackEnd* current = headless())
        current->queue([=] { postTo(window, message, wParam, lParam, extraInfo); });
}

void Win32HeadlessTouch(HWND window, int64_t finger, Win32HeadlessTouchPhase phase, int x, int y) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    // Maps the public phase onto the shared TouchPhase; any value that is neither Down nor Move
    // becomes Up.
    const TouchPhase translated = phase == Win32HeadlessTouchPhase::Down   ? TouchPhase::Down
                                  : phase == Win32HeadlessTouchPhase::Move ? TouchPhase::Move
                                                                           : TouchPhase::Up;
    current->queue([=] { translateTouch(window, 0, finger, translated, x, y); });
}

// Builds a whole RAWINPUT with sizeof(RAWINPUT) in dwSize and sends its bytes down the byte path,
// so both kinds of injection store their packet the same way.
void Win32HeadlessRawMouse(HWND window, const RAWMOUSE& mouse) {
    RAWINPUT packet{};
    packet.header.dwType = RIM_TYPEMOUSE;
    packet.header.dwSize = sizeof packet;
    packet.header.wParam = RIM_INPUT;
    packet.data.mouse = mouse;
    std::vector<BYTE> bytes(sizeof packet);
    std::memcpy(bytes.data(), &packet, sizeof packet);
    Win32HeadlessRawInput(window, bytes);
}

// The bytes are copied into the closure, and the window is looked up when the pump runs; a window
// that no longer exists gets no WM_INPUT.
void Win32HeadlessRawInput(HWND window, const std::vector<BYTE>& packet) {
    if (HeadlessBackEnd* current = headless())
        current->queue([window, packet] {
            if (!findWindow(window)) return;
            postTo(window, WM_INPUT, RIM_INPUT, reinterpret_cast<LPARAM>(storeRawInput(packet)), 0);
        });
}

// Every argument is copied by value. An unknown window is skipped when the pump runs.
void Win32HeadlessGesture(HWND window, DWORD id, int x, int y, ULONGLONG arguments, DWORD flags) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    current->queue([=] {
        const auto record = findWindow(window);
        if (!record) return;
        GESTUREINFO info{};
        info.cbSize = sizeof info;
        info.dwFlags = flags;
        info.dwID = id;
        info.hwndTarget = window;
        // The location is in screen pixels: client (10, 20) in a window at (100, 50) gives (110,
        // 70), cut to SHORT.
        info.ptsLocation = POINTS{static_cast<SHORT>(record->x + x), static_cast<SHORT>(record->y + y)};
        info.ullArguments = arguments;
        postTo(window, WM_GESTURE, id, reinterpret_cast<LPARAM>(storeGesture(info)), 0);
    });
}

// An empty function clears the hook, since runIdleHook tests it before calling.
void Win32HeadlessSetIdleHook(std::function<void()> hook) {
    if (HeadlessBackEnd* current = headless()) current->idleHook = std::move(hook);
}

// Swapping leaves the log empty, so the next take returns only newer calls.
std::vector<Win32HeadlessCall> Win32HeadlessTakeCalls() {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return {};
    std::vector<Win32HeadlessCall> calls;
    calls.swap(current->calls);
    return calls;
}

void Win32HeadlessDropFiles(HWND window, const std::vector<std::string>& paths) {
    HeadlessBackEnd* current = headless();
    if (current == nullptr) return;
    // The paths are copied into the closure and reach translateDrop at the next pump.
    current->queue([window, paths] { translateDrop(window, paths); });
}
