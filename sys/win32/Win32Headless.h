// The test interface of the Win32 stand-in's headless back end. Input is queued here and turned
// into messages at the next PeekMessageW or GetMessageW, through the same translation the SDL back
// end gives SDL's events, so tests see what real input produces. Coordinates are pixels: client
// pixels of the window for the mouse, screen pixels for monitors and window moves.
#pragma once

#include "sys/win32/base/Win32Types.h"

#include <SDL_scancode.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RAWMOUSE;

struct Win32HeadlessMonitor {
    RECT full;
    RECT work;
};

// One logged call, as its name and arguments: "SetCapture", "ReleaseCapture", "TrackMouseEvent 0x2",
// "ShowWindow 1", "SetWindowPos 10 20 640 480 0x14" (x, y, cx, cy and the flags as given),
// "SetIcon small IDR_MAINFRAME 32x32" (or big, or none), and without a window
// "RegisterClassExW Name style 0x3 background black" (the brush black, none or a number),
// "SetCursor 32513" (or hidden) and "ScreenSaver disabled" (or enabled).
struct Win32HeadlessCall {
    HWND window;
    std::string call;
};

// The window changes SDL reports, by the name of SDL's window event.
enum class Win32HeadlessEvent {
    Moved,   // to (first, second), screen pixels
    Resized, // to first x second pixels
    Minimized,
    Maximized,
    Restored,
    FocusGained,
    FocusLost,
    Exposed,
    Close,
    MouseEntered,
    MouseLeft,
};

// Whether the headless back end is the one running.
BOOL Win32HeadlessBackEndRunning();

// The monitors; the first is the primary. By default one 1920 x 1080 monitor at (0, 0).
void Win32HeadlessSetMonitors(const std::vector<Win32HeadlessMonitor>& monitors);
// The window's DPI (96 by default); a change is reported as WM_DPICHANGED.
void Win32HeadlessSetWindowDpi(HWND window, UINT dpi);

// A key by position; repeat marks an auto-repeated press. Letters and digits type as on a US layout.
void Win32HeadlessKey(HWND window, SDL_Scancode scancode, bool down, bool repeat = false);
void Win32HeadlessText(HWND window, const char* utf8);
void Win32HeadlessMouseMove(HWND window, int x, int y);
// SDL's button numbers: 1 left, 2 middle, 3 right, 4 and 5 the extra buttons.
void Win32HeadlessMouseButton(HWND window, int button, bool down, int x, int y);
// Notches away from the user are positive; flipped is SDL's flipped wheel direction.
void Win32HeadlessMouseWheel(HWND window, float notches, bool flipped = false);
// The horizontal wheel: notches to the right are positive.
void Win32HeadlessMouseHorizontalWheel(HWND window, float notches);
void Win32HeadlessWindowEvent(HWND window, Win32HeadlessEvent event, int first = 0, int second = 0);
// Posts a message as input would, with the value GetMessageExtraInfo gives while it is dispatched
// (MI_WP_SIGNATURE | 0x80 marks a legacy mouse message made from touch).
void Win32HeadlessPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo);

enum class Win32HeadlessTouchPhase { Down, Move, Up };

// A finger of the one touch screen at a client pixel of the window, as SDL's finger events: its
// pointer messages go to the window where it went down (a finger that never went down is ignored).
void Win32HeadlessTouch(HWND window, int64_t finger, Win32HeadlessTouchPhase phase, int x, int y);
// Posts WM_INPUT with a mouse packet of this RAWMOUSE to the window, registered or not; the header
// is filled in (RIM_TYPEMOUSE, 48 bytes, RIM_INPUT).
void Win32HeadlessRawMouse(HWND window, const RAWMOUSE& mouse);
// Posts WM_INPUT with a packet of these bytes as they are: GetRawInputData's size query answers the
// header's dwSize (the byte count when there is no whole header), its read copies the bytes, so a
// header that lies about its size shows as a read of another size.
void Win32HeadlessRawInput(HWND window, const std::vector<BYTE>& packet);
// Posts WM_GESTURE (wParam the id, lParam a handle to its GESTUREINFO) at a client pixel of the
// window; the SDL back end makes no gestures.
void Win32HeadlessGesture(HWND window, DWORD id, int x, int y, ULONGLONG arguments = 0, DWORD flags = 0);

// The files of one drop (UTF-8 paths) on the window, as SDL's drop events; a window that accepts
// files receives one WM_DROPFILES.
void Win32HeadlessDropFiles(HWND window, const std::vector<std::string>& paths);

// Called by PeekMessageW and GetMessageW when the queue is empty; it may inject, move the clock
// or post WM_QUIT. GetMessageW still quits when the queue stays empty after the hook. An empty
// function removes the hook.
void Win32HeadlessSetIdleHook(std::function<void()> hook);
// The calls logged since the last take, oldest first.
std::vector<Win32HeadlessCall> Win32HeadlessTakeCalls();
