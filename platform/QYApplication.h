// The application: the process's main loop over Win32 messages, the delegate that hears about
// launching, the last window and quit requests, and the table of open window controllers through
// which windows are opened and closed. Everything here belongs to the main thread.
#pragma once

#include "runtime/KZInterface.h"
#include "sys/win32/base/Win32Types.h"

#include <cstdint>

struct KZClass;
struct KZMutex;
struct KZSelector;
struct QYWindowConfig;
struct QYWindowController;

// The running application, in the main loop's own frame while QYApplicationMain runs.
struct QYApplicationState {
    void* delegate; // owned; NULL when no delegate class was given
    KZMutex* lock;  // owned; guards the window table only
    void* windows;  // owned default mutable dictionary: HWND as a one-element int64 KZNumber -> controller
    HINSTANCE instance; // the first argument of QYApplicationMain
};

// "QYApplicationDelegate": three slots, no parent selector.
struct QYApplicationDelegateInterface {
    KZInterface base;
    // Once, right after the delegate is made and before the loop opens its own first window.
    void (*didFinishLaunching)(void* delegate);
    // When closing a window has left the window table empty.
    void (*lastWindowDidClose)(void* delegate);
    // When the loop takes WM_QUIT; true ends the loop.
    bool (*shouldQuit)(void* delegate);
};

KZSelector* KZSelector_QYApplicationDelegate();

// Runs the main loop until a quit passes the should-quit question, then answers 0. The reserved
// argument is not read. Either class may be NULL: no delegate, or no first window (the
// configuration is read only with a window controller class).
intptr_t QYApplicationMain(HINSTANCE instance, void* reserved, KZClass* delegateClass,
                           KZClass* windowControllerClass, const QYWindowConfig* config);

// A new controller of the class with its window created (+1, NULL when the class is NULL or its
// init refuses). While an application runs, the window table holds a second reference.
QYWindowController* QYApplicationNewWindow(KZClass* windowControllerClass, const QYWindowConfig* config);
// Closes the controller's window and takes it out of the window table; the caller must hold its
// own reference when the table's may be the last. When no window remains, the delegate hears
// lastWindowDidClose, or without a delegate a quit is posted. NULL is ignored.
void QYApplicationCloseWindow(QYWindowController* controller);
// Posts WM_QUIT with exit code 0; the loop then asks shouldQuit.
void QYApplicationQuit();
// False while no application runs, true without a delegate, else the delegate's shouldQuit.
bool QYApplicationShouldQuit();
