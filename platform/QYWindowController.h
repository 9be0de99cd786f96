// QYWindowController: one Win32 window with its input devices, renderer, render target, fullscreen
// and render-size state and its tick flags, and the 22-operation interface through which the
// window procedure and the main loop reach it. An application customises a window by subclassing
// the class and replacing operations; each default can still be called by its name.
#pragma once

#include "platform/QYGamepad.h"
#include "platform/QYVector.h"
#include "runtime/KZInterface.h"
#include "sys/win32/base/Win32Types.h"

#include <cstdint>

struct KZClass;
struct KZData;
struct KZSelector;
struct KZThreadPool;
struct QYEvent;
struct QYKeyboard;
struct QYMouse;
struct QYTouchpad;

// Option bits of a window controller.
enum : uint32_t {
    QYWindowOptionKeyEvents = 0x1,
    QYWindowOptionMouseMovedEvents = 0x2,
    QYWindowOptionMouseEvents = 0x4,
    QYWindowOptionScrollEvents = 0x8,
    QYWindowOptionTouchEvents = 0x10,
    QYWindowOptionTapEvents = 0x20,
    QYWindowOptionStickEvents = 0x40,
    QYWindowOptionGamepadButtonEvents = 0x80,
    QYWindowOptionCloseEvent = 0x400, // closing raises a window-close event instead
    QYWindowOptionAltEnterFullscreen = 0x10000,
    QYWindowOptionAltF4Closes = 0x20000,
    QYWindowOptionFullscreenWhenInactive = 0x40000,
    QYWindowOptionPollAllGamepads = 0x100000, // else slot 0 only
    QYWindowOptionRawMouse = 0x200000,
    QYWindowOptionCaptureMouse = 0x400000,
    QYWindowOptionDisconnectOnReset = 0x1000000,
    QYWindowOptionPointerMouse = 0x2000000,
    QYWindowOptionPointerTouch = 0x4000000,
    QYWindowOptionGameInput = 0x8000000,
};

// The options of a new controller.
constexpr uint32_t QYWindowControllerDefaultOptions = 0x64100BF;

// Tick policy bits.
enum : uint32_t {
    QYTickPolicyWhileActive = 0x1,
    QYTickPolicyWhileInactive = 0x2,
    QYTickPolicyWhileMinimized = 0x4,
};

// Input reset mask bits; QYInputResetAll resets every device.
enum : uint32_t {
    QYInputResetKeyboard = 0x1,
    QYInputResetMousePositions = 0x2,
    QYInputResetMouseButtons = 0x4,
    QYInputResetTouchpad = 0x8,
    QYInputResetGamepads = 0x10,
    QYInputResetAll = 0x1F,
};

// The smallest 32-bit integer as x or y of a configuration centres the window.
constexpr int32_t QYWindowCentered = INT32_MIN;

// A rectangle of screen pixels as the geometry operations take and give it.
struct QYWindowRect {
    float x, y, width, height;
};

// The window configuration record, owned by the caller;
// QYWindowControllerRegisterWindowClass writes its defaults.
struct QYWindowConfig {
    const char16_t* className;   // u"QYDefaultWindowClass"
    const char* title;           // UTF-8; ""
    int32_t x, y;                // QYWindowCentered, QYWindowCentered
    int32_t width, height;       // client size in pixels: 640, 480
    int32_t minWidth, minHeight; // 320, 240
    RECT contentRect;            // all 0; the application's own
    uint32_t style;              // 0xCF0000 (WS_OVERLAPPEDWINDOW)
    uint32_t exStyle;            // 0x40000 (WS_EX_APPWINDOW)
    HINSTANCE instance;          // the executable's module
    HWND parent;                 // null
    HMENU menu;                  // null
    int32_t showCommand;         // 1 (SW_SHOWNORMAL)
    bool touch;                  // true: the window is registered for touch input
    uint32_t touchFlags;         // 0
};

// The controller's fields, in order. The flags marked atomic are read and swapped with
// std::atomic_ref; the tick lock is a spin flag over the next tick and its period.
struct QYWindowController {
    KZObject header;
    HWND hWnd; // null until the window exists and after it closes
    HWND parent;
    HINSTANCE instance;
    HMENU menu;       // non-null: the window has a menu bar in every size adjustment
    RECT clientRect;  // last read with GetClientRect
    int32_t minWidth; // enforced through WM_GETMINMAXINFO when above 0
    int32_t minHeight;
    RECT contentRect;   // carried for the application, not interpreted
    bool mouseInside;   // the pointer is over the client area
    bool minimized;     // set by a WM_SIZE minimize, cleared by the next other WM_SIZE
    bool fullscreen;    // the requested fullscreen mode
    float renderScale;  // pixels per point; 0 or below means 1
    Vector2 renderSize; // fixed render size in points, used when both are above 0
    uint32_t options;
    uint32_t tickPolicy;
    uint32_t tickRate;     // ticks per second
    uint32_t tickingState; // atomic: 1 while a tick task is queued or running
    uint32_t ticking;      // atomic: 1 between start and stop of ticking
    uint32_t painted;      // set by the first WM_PAINT; no tick starts before it
    uintptr_t tickGroup;   // group of the last stop task in the tick pool
    uint32_t tickLock;
    int64_t nextTick;                     // performance-counter value at which the next tick is due
    int64_t tickPeriod;                   // performance-counter units per tick; 0 while not ticking
    void* graphicsDevice;                 // retained
    KZThreadPool* tickThreads;            // retained, may be null: ticks then run inline
    void* renderer;                       // owned
    void* renderTarget;                   // owned
    void* controllerInput;                // owned; polls game controllers into the gamepad slots
    QYKeyboard* keyboard;                 // owned
    QYMouse* mouse;                       // owned
    QYTouchpad* touchpad;                 // owned
    QYGamepad* gamepads[QY_MAX_GAMEPADS]; // owned
    uintptr_t tapTouch;                   // touch id of the tap candidate, 0 for none
    Vector2 tapStartLocation;             // client pixels where the candidate began
    double tapStartTime;                  // KZGetElapsedTime seconds when it began
    KZData* rawInputBuffer;               // KZMutableData, owned; grown to the largest WM_INPUT packet
    uint16_t pendingHighSurrogate;        // WM_CHAR's high half waiting for its low half, 0 for none
};

// The interface "QYWindowController": 22 operations in slot order, each taking the controller
// first. QYWindowControllerClass installs the defaults declared below, one per slot, each named
// QYWindowController and the operation (windowProc's is QYWindowControllerWindowProc, the two
// hooks' QYWindowControllerUnusedHook7 and 8).
struct QYWindowControllerInterface {
    KZInterface base;
    // Called by QYWindowClassProc for every message after WM_CREATE.
    LRESULT (*windowProc)(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam);
    void (*tickingDidStart)(QYWindowController* controller);
    void (*tickingDidStop)(QYWindowController* controller);
    void (*tick)(QYWindowController* controller);
    void (*handleEvent)(QYWindowController* controller, QYEvent* event);
    void (*applicationDidActivate)(QYWindowController* controller);   // WM_ACTIVATEAPP(non-zero)
    void (*applicationDidDeactivate)(QYWindowController* controller); // WM_ACTIVATEAPP(0)
    void (*hook7)(QYWindowController* controller);
    void (*hook8)(QYWindowController* controller);
    void (*windowDidLoad)(QYWindowController* controller);
    void (*windowWillClose)(QYWindowController* controller);
    void (*windowDidActivate)(QYWindowController* controller);   // WM_ACTIVATE(non-zero)
    void (*windowDidDeactivate)(QYWindowController* controller); // WM_ACTIVATE(0)
    void (*windowDidRestore)(QYWindowController* controller);
    void (*windowDidMinimize)(QYWindowController* controller);
    void (*windowDidMove)(QYWindowController* controller);
    void (*windowDidResize)(QYWindowController* controller);
    void (*windowDidGainFocus)(QYWindowController* controller);
    void (*windowDidLoseFocus)(QYWindowController* controller);
    void (*mouseDidEnter)(QYWindowController* controller);
    void (*mouseDidExit)(QYWindowController* controller);
    bool (*windowShouldClose)(QYWindowController* controller);
};

// "QYWindowController", superclass KZObject, with the default interface installed.
KZClass* QYWindowControllerClass();
// "QYWindowController": 22 methods, no parent.
KZSelector* KZSelector_QYWindowController();
// The controller's interface (never null for a controller); the controller must not be null.
QYWindowControllerInterface* QYWindowControllerGetInterface(QYWindowController* controller);

// Tick rate 60, options QYWindowControllerDefaultOptions, a new keyboard, mouse and touchpad,
// eight gamepads and an empty raw input buffer.
void* QYWindowControllerInit(void* object);
// Stops ticking, releases every owned object, calls windowWillClose and destroys the window.
void QYWindowControllerFinalize(void* object);

// The window class procedure and the default of slot 0; both belong to the window procedure.
LRESULT QYWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT QYWindowControllerWindowProc(QYWindowController* controller, UINT message, WPARAM wParam,
                                     LPARAM lParam);
// The left/right-specific virtual key of a key message: Shift by its scan code, Control and Alt by
// the extended-key bit 24 of lParam; every other key unchanged.
UINT QYMapVirtualKey(UINT virtualKey, LPARAM lParam);

// The other defaults, in slot order.
void QYWindowControllerTickingDidStart(QYWindowController* controller);
void QYWindowControllerTickingDidStop(QYWindowController* controller);
void QYWindowControllerTick(QYWindowController* controller);
void QYWindowControllerHandleEvent(QYWindowController* controller, QYEvent* event);
void QYWindowControllerApplicationDidActivate(QYWindowController* controller);
void QYWindowControllerApplicationDidDeactivate(QYWindowController* controller);
void QYWindowControllerUnusedHook7(QYWindowController* controller);
void QYWindowControllerUnusedHook8(QYWindowController* controller);
void QYWindowControllerWindowDidLoad(QYWindowController* controller);
// Stops ticking without waiting; releases the renderer and the render target.
void QYWindowControllerWindowWillClose(QYWindowController* controller);
void QYWindowControllerWindowDidActivate(QYWindowController* controller);
void QYWindowControllerWindowDidDeactivate(QYWindowController* controller);
void QYWindowControllerWindowDidRestore(QYWindowController* controller);
void QYWindowControllerWindowDidMinimize(QYWindowController* controller);
void QYWindowControllerWindowDidMove(QYWindowController* controller);
void QYWindowControllerWindowDidResize(QYWindowController* controller);
void QYWindowControllerWindowDidGainFocus(QYWindowController* controller);
void QYWindowControllerWindowDidLoseFocus(QYWindowController* controller);
void QYWindowControllerMouseDidEnter(QYWindowController* controller);
void QYWindowControllerMouseDidExit(QYWindowController* controller);
bool QYWindowControllerWindowShouldClose(QYWindowController* controller);

// Registers u"QYDefaultWindowClass" once per process and writes the defaults into the record.
void QYWindowControllerRegisterWindowClass(QYWindowConfig* config);
// Creates, shows and answers the window of the configuration (null on failure).
HWND QYWindowControllerCreateWindow(QYWindowController* controller, const QYWindowConfig* config);
// windowWillClose, DestroyWindow, then the window, parent, instance and menu handles are cleared.
void QYWindowControllerCloseWindow(QYWindowController* controller);

HWND QYWindowControllerGetHWND(QYWindowController* controller);
HINSTANCE QYWindowControllerGetInstance(QYWindowController* controller);
// GetDpiForWindow; 96 for null.
UINT QYWindowControllerGetDPI(QYWindowController* controller);
// UTF-8 text.
void QYWindowControllerSetTitle(QYWindowController* controller, const char* title);
void QYWindowControllerMakeFocused(QYWindowController* controller);
bool QYWindowControllerHasFocus(QYWindowController* controller);
// The window is minimised by GetWindowPlacement's show command.
bool QYWindowControllerIsMinimized(QYWindowController* controller);

// Geometry in screen pixels; the setters are ignored in fullscreen, the getters give zeros on
// failure.
void QYWindowControllerSetFrame(QYWindowController* controller, QYWindowRect clientFrame);
void QYWindowControllerSetWindowRect(QYWindowController* controller, QYWindowRect windowRect);
QYWindowRect QYWindowControllerGetScreenRect(QYWindowController* controller);
QYWindowRect QYWindowControllerGetWindowRect(QYWindowController* controller);
QYWindowRect QYWindowControllerGetMonitorRect(QYWindowController* controller);
// The largest width and, separately, the largest height over all monitors.
Vector2 QYWindowControllerGetLargestMonitorSize(QYWindowController* controller);
// Window space (-1 to 1, y upwards) to client pixels of the last client rectangle, and back.
Vector2 QYWindowControllerNormalizedToClientPoint(QYWindowController* controller, Vector2 point);
Vector2 QYWindowControllerClientToNormalizedPoint(QYWindowController* controller, Vector2 point);
RECT QYWindowControllerGetContentRect(QYWindowController* controller);
// Stores the rectangle, then calls windowDidResize.
void QYWindowControllerSetContentRect(QYWindowController* controller, RECT contentRect);

// Rendering. The setters of scale and size resize the render target at once.
void QYWindowControllerSetGraphicsDevice(QYWindowController* controller, void* device);
void* QYWindowControllerGetGraphicsDevice(QYWindowController* controller);
void* QYWindowControllerGetRenderer(QYWindowController* controller);
void* QYWindowControllerGetRenderTarget(QYWindowController* controller);
// The device and the window must exist (a fatal requirement otherwise).
void QYWindowControllerCreateRenderer(QYWindowController* controller, uint32_t rendererOptions,
                                      uint32_t colorFormat, uint32_t depthFormat, uint32_t stencilFormat,
                                      int32_t multisampleLevel);
Vector2 QYWindowControllerGetRenderTargetPixelSize(QYWindowController* controller);
Vector2 QYWindowControllerGetRenderTargetSize(QYWindowController* controller);
void QYWindowControllerSetRenderScale(QYWindowController* controller, float scale);
float QYWindowControllerGetRenderScale(QYWindowController* controller); // 1 for null
void QYWindowControllerSetRenderSize(QYWindowController* controller, Vector2 size);
Vector2 QYWindowControllerGetRenderSize(QYWindowController* controller);
// Reads the client rectangle, then sizes the render target from the render scale and size, or
// the client size.
void QYWindowControllerResizeRenderTarget(QYWindowController* controller);
// Applies the state to the render target of a back end without changing the flag.
void QYWindowControllerApplyFullscreen(QYWindowController* controller, bool on);
// Stores the flag and applies it to the render target, when there is one.
void QYWindowControllerSetFullscreen(QYWindowController* controller, bool fullscreen);
// The opposite of QYWindowControllerIsFullscreen, stored and applied.
void QYWindowControllerToggleFullscreen(QYWindowController* controller);
// A back end's render target answers its own state; otherwise the flag.
bool QYWindowControllerIsFullscreen(QYWindowController* controller);

// Input.
QYKeyboard* QYWindowControllerGetKeyboard(QYWindowController* controller);
QYMouse* QYWindowControllerGetMouse(QYWindowController* controller);
QYTouchpad* QYWindowControllerGetTouchpad(QYWindowController* controller);
QYGamepad* QYWindowControllerGetPrimaryGamepad(QYWindowController* controller);
// Null and a failed check for an index outside 0-7.
QYGamepad* QYWindowControllerGetGamepadForPlayer(QYWindowController* controller, int32_t playerIndex);
// Stores the options, registers raw mouse input when asked and picks the controller-input API.
void QYWindowControllerSetOptions(QYWindowController* controller, uint32_t options);
uint32_t QYWindowControllerGetOptions(QYWindowController* controller); // the default for null
// Registers raw mouse input for the window when option QYWindowOptionRawMouse is set; a failure
// is reported (12101) and the window goes on without it.
void QYWindowControllerRegisterRawInput(QYWindowController* controller);
// Resets the devices the mask names.
void QYWindowControllerResetInput(QYWindowController* controller, uint32_t mask);
void QYWindowControllerResetInputState(QYWindowController* controller); // QYInputResetAll
// The main loop's per-pass controller poll, only while the window has the keyboard focus.
void QYWindowControllerPollGamepads(QYWindowController* controller);

// Ticks.
void QYWindowControllerSetTickRate(QYWindowController* controller, uint32_t rate);
uint32_t QYWindowControllerGetTickRate(QYWindowController* controller);
void QYWindowControllerSetTickPolicy(QYWindowController* controller, uint32_t policy);
uint32_t QYWindowControllerGetTickPolicy(QYWindowController* controller);
// The ticking flag, as the main loop reads it to choose between polling and waiting.
bool QYWindowControllerIsTicking(QYWindowController* controller);
// Refused with a failed runtime check while a tick is queued or running; otherwise retains the
// pool and releases the old one. Without a pool the tick tasks run on the calling thread.
void QYWindowControllerSetTickThreads(QYWindowController* controller, KZThreadPool* pool);
KZThreadPool* QYWindowControllerGetTickThreads(QYWindowController* controller);
// Compare-and-swap of the ticking flag 0 -> 1 and 1 -> 0; a repeated call does nothing, except
// that a stop with wait still waits for the last stop task. Start queues tickingDidStart and fixes
// the period from the tick rate (1 to 1000 per second) with the first tick due at once; stop
// queues tickingDidStop behind every tick already queued.
void QYWindowControllerStartTicking(QYWindowController* controller);
void QYWindowControllerStopTicking(QYWindowController* controller, bool wait);
// The main loop's due-check: after the first WM_PAINT and while ticking, whether a tick was due;
// a due tick is queued unless the previous one is still queued or running.
bool QYWindowControllerCheckTick(QYWindowController* controller);
// The task bodies: the tick (input snapshot, tick, drain, then tickingState 0) and the start and
// stop tasks (the hook, then a drain).
void QYWindowControllerTickTask(QYWindowController* controller);
void QYWindowControllerTickDidStartTask(QYWindowController* controller);
void QYWindowControllerTickDidStopTask(QYWindowController* controller);
// Raises a key event (QYEventKeyDown, QYEventKeyUp) for a key number through handleEvent, with the
// keyboard as data and source and the live input state, when option QYWindowOptionKeyEvents is on.
void QYWindowControllerRaiseKeyEvent(QYWindowController* controller, int32_t type, int32_t key);
