// The window controller's Win32 window: the default window class, creation (placement, title,
// DPI, pointer and touch, raw input, the first empty frame), closing, and the title, focus and
// geometry accessors.
#include "platform/QYWindowController.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"

#include <string>

namespace {

// Size in UTF-16 units, terminator included, of the buffer that CreateWindowExW reads the title
// from. At most 127 units of title show at creation. QYWindowControllerSetTitle has no such limit.
constexpr int titleCapacity = 128;
// DwmSetWindowAttribute gets the address and size of this value. TRUE asks for the dark title bar.
constexpr DWORD darkTitleBar = TRUE;

// These are the WINDOWPLACEMENT show commands counted as minimised. QYWindowControllerIsMinimized
// asks the system through them rather than reading the controller's minimized flag.
bool isMinimizedCommand(UINT showCommand) {
    return showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE ||
           showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_FORCEMINIMIZE;
}

// The centre of the primary monitor for a client area of this size, or (100, 100) without
// monitor information. The halves are truncated toward zero.
POINT centredPosition(int32_t width, int32_t height) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        return POINT{100, 100};
    // The sums run in 64 bits so that subtracting the size from a monitor edge cannot overflow
    // LONG. A 1920x1080 primary monitor and a 640x480 client give (640, 300). A client larger than
    // the monitor gives a negative position. This is the client's corner; the frame is added
    // around it later.
    const int64_t x = (static_cast<int64_t>(info.rcMonitor.right) - width - info.rcMonitor.left) / 2;
    const int64_t y = (static_cast<int64_t>(info.rcMonitor.bottom) - height - info.rcMonitor.top) / 2;
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

// The title as UTF-16 in a zeroed buffer of 128 units. A longer title keeps what fits, always
// ended by 0 and never by half of a surrogate pair.
void convertTitle(const char* title, char16_t (&buffer)[titleCapacity]) {
    // A null title converts as an empty string. The count of -1 converts through the terminator.
    // The buffer's type fixes its length, so the count passed always matches it.
    MultiByteToWideChar(CP_UTF8, 0, title != nullptr ? title : "", -1, buffer, titleCapacity);
    // This forces a terminator in the last unit for the case where the text filled the buffer
    // without room for one.
    buffer[titleCapacity - 1] = 0;
    // After the forced 0, unit 126 is the last unit of text. A high surrogate there would have no
    // low half, so it is cut too.
    if (buffer[titleCapacity - 2] >= 0xD800 && buffer[titleCapacity - 2] <= 0xDBFF)
        buffer[titleCapacity - 2] = 0;
}

// Turns Win32 edges into origin plus size. For example, {10, 20, 650, 500} becomes x 10, y 20,
// width 640, height 480.
QYWindowRect rectOf(const RECT& rect) {
    return QYWindowRect{static_cast<float>(rect.left), static_cast<float>(rect.top),
                        static_cast<float>(rect.right - rect.left),
                        static_cast<float>(rect.bottom - rect.top)};
}

// EnumDisplayMonitors calls this once per monitor, with data pointing at the Vector2 being grown.
// Width and height grow independently, so the result may pair one monitor's width with another's
// height. A monitor whose information can't be read is skipped. TRUE keeps the enumeration going.
BOOL growLargestSize(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        auto* largest = reinterpret_cast<Vector2*>(data);
        const auto width = static_cast<float>(info.rcMonitor.right - info.rcMonitor.left);
        const auto height = static_cast<float>(info.rcMonitor.bottom - info.rcMonitor.top);
        if (width > largest->x) largest->x = width;
        if (height > largest->y) largest->y = height;
    }
    return TRUE;
}

} // namespace

// Registers the default class and, given a config, overwrites it with defaults that name that
// class. A null config only registers the class.
void QYWindowControllerRegisterWindowClass(QYWindowConfig* config) {
    // Registered once per process; the window classes of the stand-in outlive its back ends.
    static ATOM atom = 0;
    // A failed RegisterClassExW leaves atom at 0, so the next call tries again.
    if (atom == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // The whole client area is repainted when either dimension changes.
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = QYWindowClassProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = u"QYDefaultWindowClass";
        atom = RegisterClassExW(&windowClass);
    }
    if (config == nullptr) return;
    *config = QYWindowConfig{};
    config->className = u"QYDefaultWindowClass";
    config->title = "";
    // QYWindowCentered in either coordinate makes QYWindowControllerCreateWindow centre both.
    config->x = QYWindowCentered;
    config->y = QYWindowCentered;
    config->width = 640;
    config->height = 480;
    // These are client sizes. The window procedure turns them into the minimum track size at the
    // window's DPI; 0 or less leaves that axis to the system.
    config->minWidth = 320;
    config->minHeight = 240;
    config->style = WS_OVERLAPPEDWINDOW;
    config->exStyle = WS_EX_APPWINDOW;
    config->instance = GetModuleHandleW(nullptr);
    config->showCommand = SW_SHOWNORMAL;
    config->touch = true;
    config->touchFlags = 0;
}

// Returns null for null arguments, for a controller that already has a window, or when creation
// fails. The controller goes to CreateWindowExW as the creation parameter. The class procedure
// stores it on the window and gives it the handle at WM_CREATE.
HWND QYWindowControllerCreateWindow(QYWindowController* controller, const QYWindowConfig* config) {
    if (controller == nullptr || config == nullptr) return nullptr;
    // A controller drives one window: a second would keep pointing at the controller after the
    // controller is gone.
    if (!KZ_CHECK(controller->hWnd == nullptr)) return nullptr;
    // These fields are copied before creation because messages sent during CreateWindowExW read
    // them. WM_GETMINMAXINFO uses minWidth, minHeight and menu.
    controller->parent = config->parent;
    controller->instance = config->instance;
    controller->menu = config->menu;
    controller->minWidth = config->minWidth;
    controller->minHeight = config->minHeight;
    controller->contentRect = config->contentRect;

    // Centring replaces both coordinates, even when only one is QYWindowCentered.
    POINT position{config->x, config->y};
    if (config->x == QYWindowCentered || config->y == QYWindowCentered)
        position = centredPosition(config->width, config->height);
    const RECT client{position.x, position.y, position.x + config->width, position.y + config->height};
    const BOOL hasMenu = config->menu != nullptr;
    RECT frame = client;
    // The requested client rectangle is grown outward by borders, title bar and menu at the system
    // DPI. This keeps the client area at config's size.
    AdjustWindowRectEx(&frame, config->style, hasMenu, config->exStyle);

    char16_t title[titleCapacity] = {};
    convertTitle(config->title, title);

    HWND window = CreateWindowExW(config->exStyle, config->className, title, config->style, frame.left,
                                  frame.top, frame.right - frame.left, frame.bottom - frame.top,
                                  config->parent, config->menu, config->instance, controller);
    // On failure the fields copied above stay set on the controller.
    if (window == nullptr) return nullptr;
    controller->hWnd = window;

    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &darkTitleBar, sizeof darkTitleBar);
    // The frame was sized at the system DPI. On a monitor with another DPI the borders differ, so
    // the frame is recomputed from the same client rectangle. The client size in pixels stays the
    // requested one.
    const UINT dpi = GetDpiForWindow(window);
    if (dpi != GetDpiForSystem()) {
        RECT scaled = client;
        AdjustWindowRectExForDpi(&scaled, config->style, hasMenu, config->exStyle, dpi);
        SetWindowPos(window, nullptr, scaled.left, scaled.top, scaled.right - scaled.left,
                     scaled.bottom - scaled.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Cached here for the normalised point conversions below.
    GetClientRect(window, &controller->clientRect);
    // This setting applies to the whole process: mouse input also arrives as WM_POINTER messages.
    EnableMouseInPointer(TRUE);
    if (config->touch) RegisterTouchWindow(window, config->touchFlags);

    // The pool frees whatever windowDidLoad and the first frame autorelease, before the window is
    // shown.
    KZPushAutoreleasePool();
    // The options' own effects: raw mouse input and the controller input for their API.
    QYWindowControllerSetOptions(controller, controller->options);
    QYWindowControllerGetInterface(controller)->windowDidLoad(controller);
    // The renderer may be null. Otherwise the target is cleared to transparent black before the
    // window first appears.
    if (controller->renderer != nullptr) {
        const Vector4 clear{0.0f, 0.0f, 0.0f, 0.0f};
        QYSeam::QYRendererRenderEmptyFrame(controller->renderer, controller->renderTarget, &clear);
    }
    KZPopAutoreleasePool();

    // The window is shown only after the first frame. UpdateWindow sends WM_PAINT at once, which
    // marks the window as painted.
    ShowWindow(window, config->showCommand);
    UpdateWindow(window);
    return window;
}

// windowWillClose runs even when no window exists. Clearing the handle and the copied fields lets
// QYWindowControllerCreateWindow's one-window check pass again.
void QYWindowControllerCloseWindow(QYWindowController* controller) {
    if (controller == nullptr) return;
    QYWindowControllerGetInterface(controller)->windowWillClose(controller);
    if (controller->hWnd != nullptr) DestroyWindow(controller->hWnd);
    controller->hWnd = nullptr;
    controller->parent = nullptr;
    controller->instance = nullptr;
    controller->menu = nullptr;
}

// Called at each activation, so registration targets this window again whenever it becomes active.
// It does nothing unless the raw mouse option is set.
void QYWindowControllerRegisterRawInput(QYWindowController* controller) {
    if (controller == nullptr || (controller->options & QYWindowOptionRawMouse) == 0) return;
    const RAWINPUTDEVICE mouse{1, 2, 0, controller->hWnd};
    if (!RegisterRawInputDevices(&mouse, 1, sizeof mouse)) {
        // A failure is only reported; the window keeps working without raw input.
        QYReport(QYReportLevelError, 12101, 0, "Failed to register raw input devices. (error %lX)",
                 static_cast<unsigned long>(GetLastError()));
    }
}

HWND QYWindowControllerGetHWND(QYWindowController* controller) {
    return controller != nullptr ? controller->hWnd : nullptr;
}

HINSTANCE QYWindowControllerGetInstance(QYWindowController* controller) {
    return controller != nullptr ? controller->instance : nullptr;
}

// A null controller gives the default screen DPI of 96.
UINT QYWindowControllerGetDPI(QYWindowController* controller) {
    return controller != nullptr ? GetDpiForWindow(controller->hWnd) : USER_DEFAULT_SCREEN_DPI;
}

// The title goes to the window as UTF-16, so text outside ASCII shows as written.
void QYWindowControllerSetTitle(QYWindowController* controller, const char* title) {
    if (controller == nullptr) return;
    const char* text = title != nullptr ? title : "";
    // The first call only measures. The count includes the terminator, so "Hé" gives 3, and the
    // second call fills exactly that many units. Unlike creation, long titles are not cut.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return;
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    SetWindowTextW(controller->hWnd, wide.c_str());
}

void QYWindowControllerMakeFocused(QYWindowController* controller) {
    if (controller != nullptr) SetFocus(controller->hWnd);
}

bool QYWindowControllerHasFocus(QYWindowController* controller) {
    // The hWnd check matters: GetFocus returns null when nothing on the thread has focus, which
    // would otherwise match a controller without a window.
    return controller != nullptr && controller->hWnd != nullptr && GetFocus() == controller->hWnd;
}

bool QYWindowControllerIsMinimized(QYWindowController* controller) {
    if (controller == nullptr) return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // This asks the system for the placement instead of reading the flag that WM_SIZE keeps.
    return GetWindowPlacement(controller->hWnd, &placement) && isMinimizedCommand(placement.showCmd);
}

// clientFrame is the client area in screen coordinates. The float-to-LONG casts truncate toward
// zero, so an x of 10.7 becomes 10. The call does nothing while fullscreen.
void QYWindowControllerSetFrame(QYWindowController* controller, QYWindowRect clientFrame) {
    if (controller == nullptr || QYWindowControllerIsFullscreen(controller)) return;
    const auto x = static_cast<LONG>(clientFrame.x);
    const auto y = static_cast<LONG>(clientFrame.y);
    RECT frame{x, y, x + static_cast<LONG>(clientFrame.width), y + static_cast<LONG>(clientFrame.height)};
    AdjustWindowRect(&frame, static_cast<DWORD>(GetWindowLongW(controller->hWnd, GWL_STYLE)),
                     controller->menu != nullptr);
    // HWND_NOTOPMOST drops any topmost state. SWP_FRAMECHANGED makes the system recompute the
    // frame for the current style.
    SetWindowPos(controller->hWnd, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

// Takes the whole window rectangle as is, with no frame adjustment. It does nothing while
// fullscreen.
void QYWindowControllerSetWindowRect(QYWindowController* controller, QYWindowRect windowRect) {
    if (controller == nullptr || QYWindowControllerIsFullscreen(controller)) return;
    SetWindowPos(controller->hWnd, HWND_NOTOPMOST, static_cast<int>(windowRect.x),
                 static_cast<int>(windowRect.y), static_cast<int>(windowRect.width),
                 static_cast<int>(windowRect.height), SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

QYWindowRect QYWindowControllerGetScreenRect(QYWindowController* controller) {
    if (controller == nullptr) return QYWindowRect{};
    POINT origin{0, 0};
    RECT client{};
    // If either call fails, the result is an all-zero rectangle.
    if (!ClientToScreen(controller->hWnd, &origin) || !GetClientRect(controller->hWnd, &client))
        return QYWindowRect{};
    return QYWindowRect{static_cast<float>(origin.x), static_cast<float>(origin.y),
                        static_cast<float>(client.right - client.left),
                        static_cast<float>(client.bottom - client.top)};
}

QYWindowRect QYWindowControllerGetWindowRect(QYWindowController* controller) {
    RECT rect{};
    if (controller == nullptr || !GetWindowRect(controller->hWnd, &rect)) return QYWindowRect{};
    return rectOf(rect);
}

QYWindowRect QYWindowControllerGetMonitorRect(QYWindowController* controller) {
    if (controller == nullptr) return QYWindowRect{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // This is the monitor holding most of the window, or the primary one if the window is on none.
    // rcMonitor is the full monitor area, including any taskbar.
    if (!GetMonitorInfoW(MonitorFromWindow(controller->hWnd, MONITOR_DEFAULTTOPRIMARY), &info))
        return QYWindowRect{};
    return rectOf(info.rcMonitor);
}

// The result is (0, 0) for a null controller or when no monitor is enumerated. The controller is
// not otherwise used.
Vector2 QYWindowControllerGetLargestMonitorSize(QYWindowController* controller) {
    Vector2 largest{0.0f, 0.0f};
    if (controller != nullptr)
        EnumDisplayMonitors(nullptr, nullptr, growLargestSize, reinterpret_cast<LPARAM>(&largest));
    return largest;
}

Vector2 QYWindowControllerNormalizedToClientPoint(QYWindowController* controller, Vector2 point) {
    if (controller == nullptr) return Vector2{0.0f, 0.0f};
    const auto width = static_cast<float>(controller->clientRect.right - controller->clientRect.left);
    const auto height = static_cast<float>(controller->clientRect.bottom - controller->clientRect.top);
    // Maps -1..1 with y up onto the stored client rectangle. With a 640x480 client, (0, 0) gives
    // (320, 240), (-1, 1) gives (0, 0) and (1, -1) gives (640, 480).
    return Vector2{width * (point.x * 0.5f + 0.5f), height * (point.y * -0.5f + 0.5f)};
}

// A client area without width or height maps every point of that axis to its middle, 0, rather
// than dividing by zero.
Vector2 QYWindowControllerClientToNormalizedPoint(QYWindowController* controller, Vector2 point) {
    if (controller == nullptr) return Vector2{0.0f, 0.0f};
    const auto width = static_cast<float>(controller->clientRect.right - controller->clientRect.left);
    const auto height = static_cast<float>(controller->clientRect.bottom - controller->clientRect.top);
    // This is the inverse of the mapping above. With a 640x480 client, (320, 240) gives (0, 0) and
    // (0, 0) gives (-1, 1).
    return Vector2{width != 0.0f ? point.x * 2.0f / width - 1.0f : 0.0f,
                   height != 0.0f ? 1.0f - point.y * 2.0f / height : 0.0f};
}

RECT QYWindowControllerGetContentRect(QYWindowController* controller) {
    return controller != nullptr ? controller->contentRect : RECT{};
}

void QYWindowControllerSetContentRect(QYWindowController* controller, RECT contentRect) {
    if (controller == nullptr) return;
    controller->contentRect = contentRect;
    // windowDidResize fires even though the window's own size is unchanged.
    QYWindowControllerGetInterface(controller)->windowDidResize(controller);
}
