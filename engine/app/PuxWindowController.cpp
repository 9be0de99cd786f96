// The engine's window controller and what it keeps program-wide: the launched flag, the mouse
// inside flag, the cursor table with its request slots, the clipboard and dropped files. Every
// callback runs on the main thread; the application's answers run inside autorelease pools.
#include "engine/app/PuxWindowController.h"

#include "engine/app/PuxNativeApp.h"
#include "engine/app/PuxSaveData.h"
#include "engine/app/imgui_impl_puxnativeapp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "platform/QYEvent.h"
#include "platform/QYEventQueue.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Shell.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Text.h"

#include <imgui.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The engine controller extends the platform controller by one field. base must stay first,
// because asEngineController casts a QYWindowController pointer straight to this struct.
struct PuxWindowControllerInstance {
    QYWindowController base;
    // Null until windowDidLoad creates it. Each load releases the previous queue and makes a new
    // one, and finalizeController releases the last.
    QYEventQueue* eventQueue; // owned
};

// The options of the application's window: key, character, mouse, scroll, touch, stick and
// gamepad-button events, the window-close event, mouse capture, Alt+Enter and Alt+F4.
constexpr uint32_t WindowOptions = 0x44306DF;
// Passed as the file index, this makes DragQueryFileA return the number of dropped files instead
// of a name.
constexpr UINT DropCountQuery = 0xFFFFFFFF;

// Nonzero while the game is launched. Events are queued and handled, and focus changes reported,
// only then.
std::atomic<int32_t> launchedFlag{0};
std::atomic<bool> mouseInside{false};
// Two request slots, where -1 means no request; slot 1 overrides slot 0 whenever it is set.
std::atomic<int32_t> cursorRequests[2] = {-1, -1};
// The shape last applied, with -1 meaning the default arrow; PuxSetCursorRequest compares against
// it to skip updates that change nothing.
std::atomic<int32_t> shownShape{-1};

// Shape n, from 1 to PuxCursorCount, shows CursorIds[n - 1]; shape 0 hides the cursor.
constexpr WORD CursorIds[PuxCursorCount] = {OCR_NORMAL, OCR_HAND,     OCR_IBEAM,    OCR_SIZEALL, OCR_SIZEWE,
                                            OCR_SIZENS, OCR_SIZENESW, OCR_SIZENWSE, OCR_NO};
// Filled by installInterfaces when the class is built.
HCURSOR cursorTable[PuxCursorCount] = {};

// The program's icon: 32 x 32 pixels of a pale moon on a dusk-blue disc, made at compile time.
constexpr int IconSide = 32;

constexpr std::array<uint32_t, IconSide * IconSide> makeIcon() {
    std::array<uint32_t, IconSide * IconSide> pixels{};
    for (int y = 0; y < IconSide; ++y)
        for (int x = 0; x < IconSide; ++x) {
            // dx and dy are twice the offset from the centre at 15.5. The test dx² + dy² <= 32²
            // therefore keeps pixels within 16 of the centre, giving the full disc.
            const int dx = 2 * x - (IconSide - 1);
            const int dy = 2 * y - (IconSide - 1);
            // The moon is a circle of radius 6 centred at (19, 11). It is painted after the disc,
            // so it covers it; pixels outside both circles stay 0.
            const int moonX = 2 * x - 38;
            const int moonY = 2 * y - 22;
            uint32_t pixel = 0;
            if (dx * dx + dy * dy <= IconSide * IconSide) pixel = 0xFF1C2448;
            if (moonX * moonX + moonY * moonY <= 144) pixel = 0xFFE8E0C0;
            pixels[size_t(y * IconSide + x)] = pixel;
        }
    return pixels;
}

// Registered under PuxMainIconName by PuxRegisterDefaultWindowClass; windowDidLoad later loads it
// by that name.
constexpr std::array<uint32_t, IconSide* IconSide> IconPixels = makeIcon();

PuxNativeApp* nativeApp() {
    // Null when the current application is not a PuxNativeApp.
    return dynamic_cast<PuxNativeApp*>(PuxCurrentApp);
}

bool isApplicationWindow(QYWindowController* controller) {
    PuxNativeApp* app = nativeApp();
    // Only the native app's own window counts; any other controller is handled as a UI window.
    return app != nullptr && app->window == controller;
}

PuxWindowControllerInstance* asEngineController(QYWindowController* controller) {
    // The class is checked before the cast, so a plain platform controller yields null instead of
    // a misread event queue.
    if (controller == nullptr || !KZIsKindOfClass(controller, PuxWindowControllerClass())) return nullptr;
    return reinterpret_cast<PuxWindowControllerInstance*>(controller);
}

void deliverDroppedFile(HDROP drop) {
    const UINT count = DragQueryFileA(drop, DropCountQuery, nullptr, 0);
    std::string path;
    if (count > 0) {
        // Asked for its length first, so that no path is cut at a fixed buffer size.
        const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
        // length excludes the terminator, so one extra byte is allocated, and the resize trims the
        // string to the characters actually copied.
        path.assign(size_t(length) + 1, '\0');
        path.resize(DragQueryFileA(drop, 0, path.data(), length + 1));
    }
    // The drop handle is released before the app is called; the path has already been copied out.
    DragFinish(drop);
    PuxNativeApp* app = nativeApp();
    // With no files or no native app, the drop is ignored. When several files are dropped, only
    // the first, index 0, is delivered.
    if (count == 0 || app == nullptr) return;
    PuxRef<PuxString> text(PuxNew<PuxString>(path.c_str(), int32_t(path.size())));
    // Deferred to the main-thread queue; the PuxRef keeps the string alive until the lambda runs.
    app->runOnMainThread([app, text] { app->fileDropped(text.get()); });
}

LRESULT windowProc(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every other message keeps the platform's handling; drops are answered with 0.
    if (message != WM_DROPFILES) return QYWindowControllerWindowProc(controller, message, wParam, lParam);
    deliverDroppedFile(reinterpret_cast<HDROP>(wParam));
    return 0;
}

void tickingDidStart(QYWindowController* controller) {
    // Keeps the display and system awake while ticking. tickingDidStop drops back to plain
    // ES_CONTINUOUS, which clears these flags.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    if (!isApplicationWindow(controller)) return;
    PuxAutoreleaseScope pool;
    nativeApp()->ticksStarted();
}

void tickingDidStop(QYWindowController* controller) {
    SetThreadExecutionState(ES_CONTINUOUS);
    if (!isApplicationWindow(controller)) return;
    PuxAutoreleaseScope pool;
    nativeApp()->ticksStopped();
}

void tick(QYWindowController* controller) {
    PuxAutoreleaseScope pool;
    PuxWindowControllerInstance* self = asEngineController(controller);
    const bool applicationWindow = isApplicationWindow(controller);
    bool mouseDown = false;
    if (self != nullptr && launchedFlag.load() != 0) {
        void* events = KZRetain(QYEventQueueTakeEvents(self->eventQueue, 0, false));
        // Held through the handlers: one that quits the game drains the autorelease pools under
        // this loop, which would free the list while it is still walked.
        const struct HeldEvents {
            void* list;
            ~HeldEvents() { KZRelease(list); }
        } held{events};
        // Other windows belong to the UI, so their events go to its platform back end alone.
        if (!applicationWindow) {
            const int64_t count = KZListGetCount(events);
            if (ImGui::GetCurrentContext() != nullptr)
                for (int64_t index = 0; index < count; ++index)
                    ImGui_ImplPuxNativeApp_ProcessEvent(
                        controller, static_cast<QYEvent*>(KZListGetObjectAtIndex(events, index)));
            // UI windows never get frameUpdate; their tick ends once their events are forwarded.
            return;
        }
        PuxNativeApp* app = nativeApp();
        const int64_t count = KZListGetCount(events);
        for (int64_t index = 0; index < count; ++index) {
            auto* event = static_cast<QYEvent*>(KZListGetObjectAtIndex(events, index));
            // Any mouse-down in the batch makes the tick reapply the cursor after the frame
            // update.
            mouseDown = mouseDown || QYEventGetType(event) == QYEventMouseDown;
            app->handleEvent(event);
            // An event that quit the application ended its launch; the rest of the tick is void.
            if (launchedFlag.load() == 0) return;
        }
    } else {
        // Before launch, or for a non-engine controller, queued events are discarded, yet the
        // application window still gets frameUpdate.
        if (self != nullptr) QYEventQueueRemoveAllEvents(self->eventQueue);
        if (!applicationWindow) return;
    }
    nativeApp()->frameUpdate();
    // A click on Windows may set the class cursor again.
    if (mouseDown) PuxApplyCursor();
}

void postEvent(QYWindowController* controller, QYEvent* event) {
    PuxWindowControllerInstance* self = asEngineController(controller);
    // Events that arrive before launch are dropped, not kept for later.
    if (self != nullptr && launchedFlag.load() != 0) QYEventQueuePostEvent(self->eventQueue, event);
}

void reportFocus(bool focused) {
    PuxAutoreleaseScope pool;
    nativeApp()->focusChanged(focused);
}

void applicationDidActivate(QYWindowController* controller) {
    // The base handler runs first. Focus is reported only after launch and not while minimized;
    // windowDidRestore reports it in that case.
    QYWindowControllerApplicationDidActivate(controller);
    if (launchedFlag.load() != 0 && isApplicationWindow(controller) &&
        !QYWindowControllerIsMinimized(controller))
        reportFocus(true);
}

void applicationDidDeactivate(QYWindowController* controller) {
    // Loss of focus is reported before the base handler runs, the reverse order of activation.
    if (launchedFlag.load() != 0 && isApplicationWindow(controller)) reportFocus(false);
    QYWindowControllerApplicationDidDeactivate(controller);
}

// Never called by the platform: saves what must survive the window.
void saveEverything(QYWindowController* controller) {
    if (!isApplicationWindow(controller)) return;
    // Both preference stores save with PuxUserPrefsSaveWait, and then the function waits until
    // save data is idle.
    PuxPublicPreferences()->save(PuxUserPrefsSaveWait);
    PuxPrivatePreferences()->save(PuxUserPrefsSaveWait);
    PuxSaveDataWaitUntilIdle();
}

void windowDidLoad(QYWindowController* controller) {
    HWND window = QYWindowControllerGetHWND(controller);
    // The one icon handle serves as both the small and the big icon.
    HICON icon = LoadIconW(QYWindowControllerGetInstance(controller), PuxMainIconName);
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

    PuxUserPrefs* preferences = PuxPublicPreferences();
    // Two preferences may add options to the fixed set; both default to off.
    uint32_t options = WindowOptions;
    if (preferences->getBool("enableFullScreenWhenInactive", false))
        options |= QYWindowOptionFullscreenWhenInactive;
    if (preferences->getBool("enableGameInput", false)) options |= QYWindowOptionGameInput;
    QYWindowControllerSetOptions(controller, options);

    if (PuxWindowControllerInstance* self = asEngineController(controller)) {
        // Replaces any queue from an earlier load, so a reloaded window starts with no stale
        // events.
        KZRelease(self->eventQueue);
        self->eventQueue = static_cast<QYEventQueue*>(KZInit(KZAlloc(QYEventQueueClass(), 0)));
    }

    // By default the window ticks only while active; runNoFocus adds ticking while inactive.
    uint32_t policy = QYTickPolicyWhileActive;
    // The default follows whether error alerts are suppressed, which they never are here.
    if (preferences->getBool("runNoFocus", false)) policy |= QYTickPolicyWhileInactive;
    QYWindowControllerSetTickPolicy(controller, policy);
    PuxNativeApp* app = nativeApp();
    QYWindowControllerSetTickThreads(controller, app != nullptr ? app->tickThreadPool : nullptr);
    // targetFrameRate defaults to 60.
    QYWindowControllerSetTickRate(controller, uint32_t(preferences->getInt("targetFrameRate", 60)));
    // Enables WM_DROPFILES, which windowProc turns into fileDropped calls.
    DragAcceptFiles(window, TRUE);
}

void windowDidRestore(QYWindowController* controller) {
    QYWindowControllerWindowDidRestore(controller);
    // Restoring reports that focus was regained, matching the minimized check in
    // applicationDidActivate.
    if (launchedFlag.load() != 0 && isApplicationWindow(controller)) reportFocus(true);
}

void windowDidMinimize(QYWindowController* controller) {
    // Minimizing reports that focus was lost before the base handler runs.
    if (launchedFlag.load() != 0 && isApplicationWindow(controller)) reportFocus(false);
    QYWindowControllerWindowDidMinimize(controller);
}

void mouseDidEnter(QYWindowController* controller) {
    QYWindowControllerMouseDidEnter(controller);
    // The flag is set before PuxApplyCursor, which shows the arrow whenever the mouse is outside.
    mouseInside.store(true);
    PuxApplyCursor();
}

void mouseDidExit(QYWindowController* controller) {
    QYWindowControllerMouseDidExit(controller);
    mouseInside.store(false);
    PuxApplyCursor();
}

void* initController(void* object) {
    auto* controller =
        static_cast<PuxWindowControllerInstance*>(KZSuperInit(object, QYWindowControllerClass()));
    // Starts null; windowDidLoad creates the queue.
    if (controller != nullptr) controller->eventQueue = nullptr;
    return controller;
}

void finalizeController(void* object) {
    auto* controller = static_cast<PuxWindowControllerInstance*>(object);
    KZRelease(controller->eventQueue);
    // Nulled after release so no stale pointer remains in the instance.
    controller->eventQueue = nullptr;
}

void installInterfaces(KZClass* cls) {
    // The system cursors are loaded and both requests cleared each time the class is built.
    for (int32_t index = 0; index < PuxCursorCount; ++index)
        cursorTable[index] = LoadCursorW(nullptr, MAKEINTRESOURCEW(CursorIds[index]));
    cursorRequests[0].store(-1);
    cursorRequests[1].store(-1);
    // Only the slots set below are overridden. The reference from KZNewInterface is dropped once
    // the interface is installed.
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->windowProc = windowProc;
    slots->tickingDidStart = tickingDidStart;
    slots->tickingDidStop = tickingDidStop;
    slots->tick = tick;
    slots->handleEvent = postEvent;
    slots->applicationDidActivate = applicationDidActivate;
    slots->applicationDidDeactivate = applicationDidDeactivate;
    slots->hook7 = saveEverything;
    slots->windowDidLoad = windowDidLoad;
    slots->windowDidRestore = windowDidRestore;
    slots->windowDidMinimize = windowDidMinimize;
    slots->mouseDidEnter = mouseDidEnter;
    slots->mouseDidExit = mouseDidExit;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZClass* PuxWindowControllerClass() {
    static KZLazyClass lazy;
    // The class is built on the first call through the lazy holder; the instance size covers the
    // extra queue field.
    static const KZClassDefinition definition{"PuxWindowController",
                                              QYWindowControllerClass,
                                              sizeof(PuxWindowControllerInstance),
                                              0,
                                              initController,
                                              finalizeController,
                                              installInterfaces};
    return KZGetLazyClass(&lazy, definition);
}

QYEventQueue* PuxWindowControllerEventQueue(QYWindowController* controller) {
    // Null for controllers that are not of this class.
    PuxWindowControllerInstance* self = asEngineController(controller);
    return self != nullptr ? self->eventQueue : nullptr;
}

void PuxRegisterDefaultWindowClass() {
    static std::once_flag once;
    // call_once makes repeated calls register the icon and window class only once.
    std::call_once(once, [] {
        Win32RegisterIcon(PuxMainIconName, IconSide, IconSide, IconPixels.data());
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = QYWindowClassProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = PuxDefaultWindowClassName;
        RegisterClassExW(&windowClass);
    });
}

int32_t PuxWindowControllerIsLaunched() {
    return launchedFlag.load();
}

void PuxWindowControllerSetLaunched(int32_t launched) {
    launchedFlag.store(launched);
}

bool PuxWindowControllerMouseInside() {
    return mouseInside.load();
}

bool PuxSetCursorRequest(int32_t shape, int32_t slot) {
    if (slot != 0 && slot != 1) return false;
    cursorRequests[slot].store(shape);
    const int32_t overriding = cursorRequests[1].load();
    // Example: with 3 in slot 0 and -1 in slot 1, shape 3 shows. Setting slot 1 to 0 hides the
    // cursor until slot 1 returns to -1. Returns true only when the shown shape changed, and false
    // for any slot other than 0 and 1.
    const int32_t wanted = overriding != -1 ? overriding : cursorRequests[0].load();
    if (wanted == shownShape.load()) return false;
    shownShape.store(wanted);
    PuxApplyCursor();
    return true;
}

void PuxResetCursor() {
    // Forgets both requests and the shown shape, so the next request always takes effect.
    cursorRequests[0].store(-1);
    cursorRequests[1].store(-1);
    shownShape.store(-1);
    PuxApplyCursor();
}

void PuxApplyCursor() {
    const int32_t shape = shownShape.load();
    // The arrow is loaded on every call instead of taken from the table, so it is available even
    // before the class is built.
    HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(OCR_NORMAL));
    // Outside the window, or with no request, the arrow shows.
    if (!mouseInside.load() || shape == -1) {
        SetCursor(arrow);
        return;
    }
    // A shape outside the table shows the arrow rather than reading past it.
    if (shape == 0)
        SetCursor(nullptr);
    else
        SetCursor(shape >= 1 && shape <= PuxCursorCount ? cursorTable[shape - 1] : arrow);
}

int32_t PuxCursorRequest(int32_t slot) {
    // Any other slot gives -1, the same as no request.
    return slot == 0 || slot == 1 ? cursorRequests[slot].load() : -1;
}

PuxString* PuxClipboardText(QYWindowController* controller) {
    // Null when the clipboard holds no Unicode text or cannot be opened; empty text gives the
    // shared empty string.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return nullptr;
    if (!OpenClipboard(QYWindowControllerGetHWND(controller))) return nullptr;
    PuxString* result = nullptr;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        // If GlobalLock fails, result stays null, but the clipboard is still closed below.
        if (const auto* text = static_cast<const char16_t*>(GlobalLock(memory))) {
            const std::string utf8 = Win32Utf16ToUtf8(text);
            result = utf8.empty() ? PuxEmptyString() : PuxNew<PuxString>(utf8.c_str(), int32_t(utf8.size()));
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    return result;
}

bool PuxSetClipboardText(QYWindowController* controller, PuxString* text) {
    if (!OpenClipboard(QYWindowControllerGetHWND(controller))) return false;
    EmptyClipboard();
    const char* utf8 = text != nullptr ? text->cString() : "";
    // Null or empty text only empties the clipboard, and the call still returns true.
    if (utf8[0] != '\0') {
        const std::u16string wide = Win32Utf8ToUtf16(utf8);
        // The size includes the terminator: "hi" is 2 units + 1 = 3 units, or 6 bytes.
        const size_t bytes = (wide.size() + 1) * sizeof(char16_t);
        if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* target = GlobalLock(memory)) {
                std::memcpy(target, wide.c_str(), bytes);
                GlobalUnlock(memory);
            }
            // On success the clipboard owns the memory; only a failed hand-over frees it here.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
        }
    }
    CloseClipboard();
    return true;
}
