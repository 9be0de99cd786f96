// The main loop taken apart into its start, one pass and its end, which QYApplicationMain runs in
// sequence. Inside the platform layer and its tests only: a test steps the loop pass by pass.
#pragma once

#include "platform/QYApplication.h"

struct QYApplicationLoop {
    QYApplicationState state;
    void* snapshot;      // the default mutable list every pass fills and empties
    bool comInitialized; // whether CoInitializeEx succeeded, so that CoUninitialize balances it
};

// Start-up: COM, the state published as the running application, the delegate and its
// didFinishLaunching, the first window, the snapshot list.
void QYApplicationLoopStart(QYApplicationLoop* loop, HINSTANCE instance, KZClass* delegateClass,
                            KZClass* windowControllerClass, const QYWindowConfig* config);
// One pass; false when a quit ended the loop (QYApplicationLoopEnd comes next).
bool QYApplicationLoopPass(QYApplicationLoop* loop);
// The ending sequence: snapshot list, window table, mutex, the running pointer, the autorelease
// pool, COM.
void QYApplicationLoopEnd(QYApplicationLoop* loop);

// The running application's state, NULL when none runs.
QYApplicationState* QYApplicationGetRunningState();
