// The main loop and the window table. A pass either polls (some window ticks: 32 attempts, so
// the pass never waits and the tick checks stay on time) or waits in GetMessageW, then lets every
// listed window poll its game controllers and check its tick, then drains the pass's objects.
#include "platform/QYApplication.h"

#include "platform/QYApplicationLoop.h"
#include "platform/QYReport.h"
#include "platform/QYWindowController.h"
#include "runtime/KZCollection.h"
#include "runtime/KZLock.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Com.h"

namespace {

// A pass while some window ticks takes at most this many messages and never waits.
constexpr int pollAttemptsPerPass = 32;

QYApplicationState* runningApplication = nullptr;

class MutexHold {
public:
    explicit MutexHold(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexHold() { KZMutexUnlock(mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    KZMutex* mutex_;
};

// The window table's key for a window: its handle as one signed 64-bit integer. Autoreleased, so
// it lives as long as the pass or call that made it.
void* windowKey(HWND window) {
    return KZAutorelease(KZNewNumberWithInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(window))));
}

QYApplicationDelegateInterface* delegateInterface(void* delegate) {
    return reinterpret_cast<QYApplicationDelegateInterface*>(
        KZGetInterface(delegate, KZSelector_QYApplicationDelegate()));
}

// A controller whose window could not be created stays out of the table: it could never be closed
// through its window, and would keep the table from ever becoming empty.
void addToTable(QYApplicationState* state, QYWindowController* controller) {
    if (QYWindowControllerGetHWND(controller) == nullptr) return;
    void* key = windowKey(QYWindowControllerGetHWND(controller));
    const MutexHold hold(state->lock);
    KZDictionarySetObject(state->windows, key, controller);
}

// The table's key under which the controller is listed, or NULL. Normally its window handle; a
// window destroyed outside the close path (by its parent, or a direct DestroyWindow) has already
// taken the controller's handle away, so the table is searched for the controller itself.
void* listedKey(QYApplicationState* state, QYWindowController* controller) {
    if (HWND window = QYWindowControllerGetHWND(controller)) {
        void* key = windowKey(window);
        if (KZDictionaryGetObject(state->windows, key) == controller) return key;
    }
    struct Search {
        QYWindowController* controller;
        void* key;
    } search{controller, nullptr};
    KZForeachKeyAndObject(
        state->windows,
        [](void* key, void* object, void* context) -> int32_t {
            auto* found = static_cast<Search*>(context);
            if (object != found->controller) return 0;
            found->key = key;
            return 1;
        },
        &search);
    return search.key;
}

int32_t appendToSnapshot(void* controller, void* snapshot) {
    KZListAppendObject(snapshot, controller);
    return 0;
}

bool anyTicking(void* snapshot) {
    const int64_t count = KZListGetCount(snapshot);
    for (int64_t index = 0; index < count; ++index) {
        if (QYWindowControllerIsTicking(
                static_cast<QYWindowController*>(KZListGetObjectAtIndex(snapshot, index))))
            return true;
    }
    return false;
}

// Step 2 of a pass: false when a WM_QUIT ended the loop.
bool pollMessages() {
    MSG message{};
    for (int attempt = 0; attempt < pollAttemptsPerPass; ++attempt) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;
        if (message.message == WM_QUIT && runningApplication != nullptr) {
            void* delegate = runningApplication->delegate;
            if (delegate == nullptr || delegateInterface(delegate)->shouldQuit(delegate)) return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

// Step 3 of a pass: false when a WM_QUIT ended the loop.
bool waitForMessage() {
    MSG message{};
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) return !QYApplicationShouldQuit();
    // -1 is a failure that filled in no message: there is nothing to dispatch.
    if (result < 0) return true;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

} // namespace

KZSelector* KZSelector_QYApplicationDelegate() {
    static KZLazySelector lazy;
    static const KZSelectorDefinition definition{"QYApplicationDelegate",
                                                 sizeof(QYApplicationDelegateInterface), nullptr, -1};
    return KZGetLazySelector(&lazy, definition);
}

QYApplicationState* QYApplicationGetRunningState() {
    return runningApplication;
}

void QYApplicationLoopStart(QYApplicationLoop* loop, HINSTANCE instance, KZClass* delegateClass,
                            KZClass* windowControllerClass, const QYWindowConfig* config) {
    *loop = QYApplicationLoop{};
    loop->comInitialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
    if (!loop->comInitialized)
        QYReport(QYReportLevelFatal, QYReportCodeGeneral, 0, "Application failed to become multithreaded.");

    QYApplicationState* state = &loop->state;
    state->lock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    state->windows = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    state->instance = instance;
    runningApplication = state;

    if (delegateClass != nullptr) state->delegate = KZInit(KZAlloc(delegateClass, 0));
    if (state->delegate != nullptr) delegateInterface(state->delegate)->didFinishLaunching(state->delegate);

    if (windowControllerClass != nullptr) {
        auto* controller = static_cast<QYWindowController*>(KZInit(KZAlloc(windowControllerClass, 0)));
        if (controller != nullptr) {
            QYWindowControllerCreateWindow(controller, config);
            addToTable(state, controller);
            KZRelease(controller);
        }
    }

    loop->snapshot = KZInit(KZAlloc(KZMutableListClass(), 0));
}

bool QYApplicationLoopPass(QYApplicationLoop* loop) {
    QYApplicationState* state = &loop->state;
    {
        const MutexHold hold(state->lock);
        KZForeachObject(state->windows, appendToSnapshot, loop->snapshot);
    }
    const bool goesOn = anyTicking(loop->snapshot) ? pollMessages() : waitForMessage();
    if (!goesOn) return false;

    const int64_t count = KZListGetCount(loop->snapshot);
    for (int64_t index = 0; index < count; ++index)
        QYWindowControllerPollGamepads(
            static_cast<QYWindowController*>(KZListGetObjectAtIndex(loop->snapshot, index)));
    for (int64_t index = 0; index < count; ++index)
        QYWindowControllerCheckTick(
            static_cast<QYWindowController*>(KZListGetObjectAtIndex(loop->snapshot, index)));

    KZListRemoveAllObjects(loop->snapshot);
    KZDrainAutoreleasePool();
    return true;
}

void QYApplicationLoopEnd(QYApplicationLoop* loop) {
    QYApplicationState* state = &loop->state;
    loop->snapshot = KZRelease(loop->snapshot);
    state->windows = KZRelease(state->windows);
    state->lock = static_cast<KZMutex*>(KZRelease(state->lock));
    runningApplication = nullptr;
    // The state owns its delegate; it hears nothing more, but its reference must not outlive the loop.
    state->delegate = KZRelease(state->delegate);
    KZDrainAutoreleasePool();
    if (loop->comInitialized) CoUninitialize();
    loop->comInitialized = false;
}

intptr_t QYApplicationMain(HINSTANCE instance, void*, KZClass* delegateClass, KZClass* windowControllerClass,
                           const QYWindowConfig* config) {
    QYApplicationLoop loop;
    QYApplicationLoopStart(&loop, instance, delegateClass, windowControllerClass, config);
    while (QYApplicationLoopPass(&loop)) {
    }
    QYApplicationLoopEnd(&loop);
    return 0;
}

QYWindowController* QYApplicationNewWindow(KZClass* windowControllerClass, const QYWindowConfig* config) {
    if (windowControllerClass == nullptr) return nullptr;
    auto* controller = static_cast<QYWindowController*>(KZInit(KZAlloc(windowControllerClass, 0)));
    if (controller == nullptr) return nullptr;
    QYWindowControllerCreateWindow(controller, config);
    if (runningApplication != nullptr) addToTable(runningApplication, controller);
    return controller;
}

void QYApplicationCloseWindow(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYApplicationState* state = runningApplication;
    if (state == nullptr) {
        QYWindowControllerCloseWindow(controller);
        return;
    }
    int64_t remaining = 0;
    bool listed = false;
    {
        const MutexHold hold(state->lock);
        if (void* key = listedKey(state, controller)) {
            KZRetain(key);
            KZDictionaryRemoveObject(state->windows, key);
            KZRelease(key);
            listed = true;
        }
        remaining = KZDictionaryGetCount(state->windows);
    }
    QYWindowControllerCloseWindow(controller);
    // Only the close that empties the table ends the application: a second close, or one of a
    // controller never listed, must not tell the delegate again or post another quit.
    if (!listed || remaining != 0) return;
    if (state->delegate != nullptr)
        delegateInterface(state->delegate)->lastWindowDidClose(state->delegate);
    else
        PostQuitMessage(0);
}

void QYApplicationQuit() {
    PostQuitMessage(0);
}

bool QYApplicationShouldQuit() {
    QYApplicationState* state = runningApplication;
    if (state == nullptr) return false;
    if (state->delegate == nullptr) return true;
    return delegateInterface(state->delegate)->shouldQuit(state->delegate);
}
