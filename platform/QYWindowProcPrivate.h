// What the window procedure's files share: the input rows of QYWindowControllerWindowProc, split
// into keyboard and mouse messages and pointer, touch, raw and gesture messages, and the mouse
// routines both halves drive. Private to the platform layer.
#pragma once

#include "platform/QYVector.h"
#include "sys/win32/base/Win32Types.h"

#include <cstdint>

struct QYEvent;
struct QYWindowController;

// Each handles the messages of its half: true with the message's result, false for a message that
// is not one of them.
bool QYWindowProcHandleKeyboardAndMouse(QYWindowController* controller, UINT message, WPARAM wParam,
                                        LPARAM lParam, LRESULT* result);
bool QYWindowProcHandlePointerAndTouch(QYWindowController* controller, UINT message, WPARAM wParam,
                                       LPARAM lParam, LRESULT* result);

// Hands the event to the controller's handleEvent slot, then lets go of it (the caller's +1).
void QYWindowProcDeliver(QYWindowController* controller, QYEvent* event);
// A mouse event (0x203 needs option 0x2, every other type option 0x4) with the mouse's live state.
void QYWindowProcRaiseMouseEvent(QYWindowController* controller, int32_t type, Vector2 delta, int32_t button);
// Enter when (x, y) lies in the client area, else exit when the pointer was inside.
void QYWindowProcHoverCheck(QYWindowController* controller, int32_t x, int32_t y);
// The hover check at the cursor; nothing when the cursor cannot be read.
void QYWindowProcHoverCheckAtCursor(QYWindowController* controller);
// Only while the window is active and the pointer not yet inside: asks for WM_MOUSELEAVE unless
// pointer mouse input is on, marks the pointer inside and calls mouseDidEnter.
void QYWindowProcMouseEntered(QYWindowController* controller);
// Only while the pointer is inside: clears the mark and calls mouseDidExit.
void QYWindowProcMouseExited(QYWindowController* controller);
// A move to client pixel (x, y) with the button held (0-4) or -1 for none.
void QYWindowProcMouseMove(QYWindowController* controller, int32_t x, int32_t y, int32_t heldButton);
// Brings buttons 0-4 of the mouse to the mask (bit i for button i), raising a down or up event
// per change, and takes or releases the capture under option 0x400000.
void QYWindowProcButtonSync(QYWindowController* controller, uint32_t buttonMask);
// Adds the notches to the mouse's scroll and raises a scroll event under option 0x8.
void QYWindowProcScroll(QYWindowController* controller, float x, float y);
