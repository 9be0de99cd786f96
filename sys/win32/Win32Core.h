// Inside the Win32 stand-in, shared by its sources and by nothing else: the window records, the
// per-thread queues, the interface both back ends implement, and the one translation from their
// input (keys, text, mouse, window changes) into messages, so that headless tests see the
// encodings real SDL input produces.
#pragma once

#include "sys/win32/Win32Input.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Touch.h"
#include "sys/win32/base/Win32Types.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;

namespace Win32StandIn {

// The posted and input messages of one thread, and its pending quit. Other threads post into it
// under the lock; only the owning thread takes messages out.
struct ThreadQueue {
    std::thread::id owner;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    bool quitPending = false;
    int quitCode = 0;
};

// One window. The owning thread reads and writes the fields; other threads only look the record
// up to find its queue.
struct WindowRecord {
    HWND handle = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    WNDPROC procedure = nullptr;
    // The class's name, style and background brush, as registered.
    std::u16string className;
    UINT classStyle = 0;
    HBRUSH background = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    std::u16string title;
    // The client area in screen pixels, and where it returns to when restored from maximised.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    RECT normal{};
    int minimumWidth = 0;
    int minimumHeight = 0;
    // The DPI last reported, so that a change is reported once.
    UINT dpi = 96;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    bool paintPending = false;
    bool leaveArmed = false;
    bool destroying = false;
    bool touch = false;
    ULONG touchFlags = 0;
    // DragAcceptFiles: drops on the window arrive as WM_DROPFILES.
    bool acceptsFiles = false;
    SDL_Window* sdlWindow = nullptr;
};

struct Monitor {
    RECT full;
    RECT work;
};

// An icon the program registered by name: 32-bit pixels, 0xAARRGGBB, row by row from the top.
struct IconImage {
    std::u16string name;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// What the core asks of a back end. The mirror calls come after the core has updated the record,
// so the record holds the state the back end is to show.
class BackEnd {
public:
    virtual ~BackEnd() = default;

    virtual bool createWindow(WindowRecord& window, bool centred) = 0;
    virtual void destroyWindow(WindowRecord& window) = 0;
    virtual void showWindow(WindowRecord& window, int command, bool activate) = 0;
    // The arguments of the SetWindowPos call, after the record took the new geometry.
    virtual void placeWindow(WindowRecord& window, HWND insertAfter, int x, int y, int cx, int cy,
                             UINT flags) = 0;
    virtual void setMinimumSize(WindowRecord& window) = 0;
    virtual void setTitle(WindowRecord& window) = 0;
    virtual void focusWindow(WindowRecord& window) = 0;
    virtual void setCapture(HWND window, bool captured) = 0;
    virtual void trackMouse(HWND window, DWORD flags) = 0;

    virtual std::vector<Monitor> monitors() = 0;
    virtual UINT windowDpi(const WindowRecord& window) = 0;
    virtual bool keyDown(SDL_Scancode scancode) = 0;
    virtual bool lockOn(SDL_Scancode scancode) = 0;
    // The scancode that types the key on the current layout, SDL_SCANCODE_UNKNOWN for none.
    virtual SDL_Scancode scancodeForKey(SDL_Keycode key) = 0;
    // The cursor in screen pixels when the back end knows it better than the last mouse event.
    virtual bool cursorPosition(POINT& position) = 0;

    // Runs on the thread that started the back end: turns pending input into messages.
    virtual void pump() = 0;
    // Whether wait can block until input arrives; a back end that cannot makes GetMessageW quit.
    virtual bool waits() const = 0;
    // Blocks until input or a wake arrives and translates it; false on failure.
    virtual bool wait() = 0;
    // Safe from any thread: ends a wait.
    virtual void wake() = 0;
    // Runs the idle hook, if there is one, when a queue is found empty; answers whether it ran.
    virtual bool runIdleHook() = 0;
    // A class registration while the back end runs.
    virtual void classRegistered(const std::u16string& name, UINT style, HBRUSH background) = 0;
    // The shell calls (Win32Shell.cpp). WM_SETICON with ICON_SMALL or ICON_BIG; null takes the icon away.
    virtual void setIcon(WindowRecord& window, WPARAM kind, const IconImage* icon) = 0;
    // A system cursor id (OCR_...), or 0 to hide the cursor.
    virtual void setCursor(WORD systemCursor) = 0;
    virtual void setScreenSaverEnabled(bool enabled) = 0;
    // The system clipboard's text as UTF-8; false when it holds none.
    virtual bool clipboardText(std::string& text) = 0;
    // An empty text empties the clipboard.
    virtual void setClipboardText(const std::string& text) = 0;
};

// The activation, focus, capture and mouse state of the application (main thread only).
struct InputState {
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    bool appActive = false;
    // A focus loss waits for the end of the pump: another window may gain focus in the same one.
    bool deactivationPending = false;
    WPARAM buttons = 0;
    HWND cursorWindow = nullptr;
    // EnableMouseInPointer's choice, the raw input registrations, and the buttons that the legacy
    // messages made by DefWindowProcW from mouse pointer messages last reported.
    bool mouseInPointer = false;
    std::vector<RAWINPUTDEVICE> rawInputDevices;
    WPARAM legacyButtons = 0;
};

// State and queues (Win32Core.cpp).
BackEnd* backEnd();
void installBackEnd(std::unique_ptr<BackEnd> backEnd);
bool onPumpThread();
InputState& input();
// The cursor in screen pixels as the translated input last placed it. Every posted message is
// stamped with it, from any thread, so it is kept apart from the main thread's input state.
POINT trackedCursor();
void setTrackedCursor(POINT cursor);
std::shared_ptr<WindowRecord> findWindow(HWND window);
std::shared_ptr<WindowRecord> addWindow(std::shared_ptr<ThreadQueue> queue);
void removeWindow(HWND window);
std::vector<HWND> windowsInOrder();
std::shared_ptr<ThreadQueue> currentQueue();
void postTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo);
// Puts the message before every other posted message of the window's queue.
void postFirst(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends with GetMessageExtraInfo answering extraInfo during the call, as for a dispatched message.
LRESULT sendWithExtraInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo);
bool failInvalidWindow();
LPARAM makeLParam(int low, int high);

// Activation and window changes reported by a back end (Win32Windows.cpp).
void activate(HWND window);
void deactivate(HWND window, bool waitForPumpEnd);
void finishPump();
void translateMoved(HWND window, int x, int y);
void translateResized(HWND window, int width, int height);
void translateShowState(HWND window, WPARAM sizeKind);
void translateFocusGained(HWND window);
void translateFocusLost(HWND window);
void translateExposed(HWND window);
void translateClose(HWND window);
void translateDpi(HWND window, UINT dpi);
// The files of one drop, UTF-8 paths (Win32Shell.cpp): one WM_DROPFILES for a window that accepts
// files, nothing otherwise.
void translateDrop(HWND window, std::vector<std::string> paths);
// DefWindowProcW of WM_SETICON: the back end shows the icon; the previous icon of that kind is
// answered.
LRESULT defaultSetIcon(HWND window, WPARAM kind, LPARAM icon);
// Forgets the clipboard's owner, the execution state and the shown cursor when a back end stops.
void resetShell();

// Keyboard input (Win32Keyboard.cpp). The key is SDL's key for the scancode on the current
// layout; altHeld is the Alt state with this key's own change applied.
struct KeyInput {
    HWND window;
    SDL_Scancode scancode;
    SDL_Keycode key;
    bool down;
    bool repeat;
    bool altHeld;
};
void translateKey(const KeyInput& key);
void translateText(HWND window, const char* utf8);

// Mouse input in client pixels of the window the back end reports it for (Win32Mouse.cpp), as
// legacy or pointer messages and, when registered, raw input. SDL buttons 1 to 5 are left,
// middle, right, X1 and X2; the motion (dx, dy) is the device's, in pixels.
void translateMouseMove(HWND window, int x, int y, int dx, int dy, LPARAM extraInfo);
void translateMouseButton(HWND window, int button, bool down, int x, int y, LPARAM extraInfo);
// Vertical notches away from the user and horizontal ones to the right are positive.
void translateMouseWheel(HWND window, float amount, bool flipped, int x, int y);
void translateMouseHorizontalWheel(HWND window, float amount, int x, int y);
void translateMouseEnter(HWND window);
void translateMouseLeave(HWND window);
void releaseCaptureOf(HWND window);

// Pointer messages of the mouse (Win32Pointer.cpp): the pointer flags of the held buttons, and a
// post of a mouse pointer message (low word of wParam pointer 1, high word flags or wheel delta).
WORD pointerButtonFlags(WPARAM keyFlags);
void postMousePointer(HWND window, UINT message, WORD high, POINT screen);
// DefWindowProcW of a pointer message: the legacy mouse messages, or WM_TOUCH for a touch window.
LRESULT defaultPointerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Fingers of touch screens in client pixels of the window SDL reports (Win32Touch.cpp).
enum class TouchPhase { Down, Move, Up };
void translateTouch(HWND window, int64_t device, int64_t finger, TouchPhase phase, int x, int y);
// Posts WM_POINTERUP with POINTER_FLAG_CANCELED for every finger still down on the window.
void cancelTouchesOf(HWND window);
// Drops the fingers and WM_TOUCH contacts of a window being destroyed, without a message.
void forgetTouchesOf(HWND window);
bool isTouchPointer(uint32_t pointerId);
// The WM_TOUCH packet that DefWindowProcW sends for an unhandled touch pointer message.
void sendTouchPacket(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void closeTouchInputs(HANDLE handle);
HANDLE storeGesture(const GESTUREINFO& info);
void closeGesture(HANDLE handle);

// Raw input (Win32RawInput.cpp): a mouse packet for the registered window, if any, and the store
// behind GetRawInputData's handles.
void translateRawMouse(USHORT buttonFlags, SHORT buttonData, LONG dx, LONG dy);
HANDLE storeRawInput(std::vector<BYTE> packet);

// Forget fingers, pointer ids and every open touch and gesture handle, and every raw packet.
void resetPointerInput();
void resetRawInput();

} // namespace Win32StandIn
