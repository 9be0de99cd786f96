// The engine's window controller: the run-time class "PuxWindowController" over the platform's
// QYWindowController, which queues the window's events until its tick hands them to the
// application, reports focus changes, keeps the display awake while ticking and takes dropped
// files. Beside it: the engine's window class, the launched flag that gates all of that, the
// mouse-inside flag, the system cursors with their two request slots, and the clipboard.
#pragma once

#include <cstdint>

struct KZClass;
struct QYEventQueue;
struct QYWindowController;
class PuxString;

// The name the engine's Win32 window class is registered under.
inline constexpr char16_t PuxDefaultWindowClassName[] = u"PuxDefaultWindowClass";
// The icon resource the window shows, registered with the class.
inline constexpr char16_t PuxMainIconName[] = u"IDR_MAINFRAME";
// The number of system cursors, in shape order 1-9: arrow, hand, I-beam, move, west-east,
// north-south, north-east-south-west, north-west-south-east, not allowed.
constexpr int32_t PuxCursorCount = 9;

// The class, made on first request under the getter's spin flag and kept for the process.
KZClass* PuxWindowControllerClass();
// The controller's own event queue, or null for a controller of another class.
QYEventQueue* PuxWindowControllerEventQueue(QYWindowController* controller);
// Registers "PuxDefaultWindowClass" once per process (redraw on resize, the platform's window
// procedure, black background, no cursor, no icon) and the program's icon.
void PuxRegisterDefaultWindowClass();

int32_t PuxWindowControllerIsLaunched();
void PuxWindowControllerSetLaunched(int32_t launched);
// Whether the mouse is over the application's window.
bool PuxWindowControllerMouseInside();

// requests[slot] = shape (-1 clears the slot); slot 1 overrides slot 0. Answers whether the shown
// shape changed (and was applied). A slot other than 0 or 1 changes nothing.
bool PuxSetCursorRequest(int32_t shape, int32_t slot);
// Clears both requests and the shown shape, then applies (the arrow).
void PuxResetCursor();
// Sets the Windows cursor: the shown shape while the mouse is inside (0 hides it), else the arrow.
void PuxApplyCursor();
// The request of the slot; -1 for none or another slot.
int32_t PuxCursorRequest(int32_t slot);

// The clipboard's Unicode text as a new autoreleased string (empty when the conversion gives
// nothing), or null when it holds none or cannot be opened.
PuxString* PuxClipboardText(QYWindowController* controller);
// Replaces the clipboard's contents with the text; an empty or null string leaves it empty. False
// when the clipboard cannot be opened.
bool PuxSetClipboardText(QYWindowController* controller, PuxString* text);
