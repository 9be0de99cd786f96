// The platform back end. Frame time runs on the performance counter from a reading taken when the
// program starts; Dear ImGui 1.86 refuses a zero or negative delta, so a frame that comes no later
// than the one before reports a tiny positive time instead. Key states are kept by platform key
// code in the legacy key array, which the key map points into.
#include "engine/app/imgui_impl_puxnativeapp.h"

#include "engine/app/PuxNativeApp.h"
#include "engine/foundation/PuxString.h"
#include "platform/QYEvent.h"
#include "platform/QYVector.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYRenderTarget.h"
#include "sys/win32/base/Win32Time.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Upper bound on the reported frame time, so a long pause between frames shows as 0.25 s.
constexpr float LongestFrame = 0.25f;
// Lower bound, applied when the counter has not moved on since the previous frame.
constexpr float ShortestFrame = 1.0e-6f;
constexpr int32_t NoCursorRequest = -1;
// This back end writes only slot 1, which leaves slot 0 to the rest of the application. -1 clears
// slot 1.
constexpr int32_t UICursorSlot = 1;

// The application's cursor code of each of the UI's cursors, by the UI's index.
int32_t cursorCodes[ImGuiMouseCursor_COUNT] = {};

// Set by Init. It stays null when the running application is not a PuxNativeApp, and the display
// size is then 0.
QYWindowController* mainWindow = nullptr;
// Holds the text whose pointer clipboardText returns. The pointer stays valid until the next call
// replaces the text.
std::string clipboardCopy;

struct FrameClock {
    // Built during static initialisation, so the first frame's time runs from program start and is
    // capped at 0.25 s. The frequency falls back to 1, so NewFrame never divides by zero.
    FrameClock() {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        frequency = value.QuadPart > 0 ? value.QuadPart : 1;
        QueryPerformanceCounter(&value);
        last = value.QuadPart;
    }
    int64_t frequency;
    int64_t last;
};
FrameClock frameClock;

PuxBaseApp* application() {
    return PuxCurrentApp;
}

const char* clipboardText(void*) {
    PuxBaseApp* app = application();
    PuxString* text = app != nullptr ? app->clipboardText() : nullptr;
    // A missing clipboard text becomes the empty string, never a null pointer.
    clipboardCopy = text != nullptr ? text->cString() : "";
    return clipboardCopy.c_str();
}

void setClipboardText(void*, const char* text) {
    if (PuxBaseApp* app = application())
        app->setClipboardText(PuxNew<PuxString>(text != nullptr ? text : ""));
}

void setMousePosition(QYWindowController* controller, QYEvent* event) {
    // Event locations are normalised. The controller turns them into client pixels, the units
    // DisplaySize uses.
    const Vector2 point = QYWindowControllerNormalizedToClientPoint(controller, QYEventGetLocation(event));
    ImGui::GetIO().MousePos = ImVec2(point.x, point.y);
}

void setMouseButton(QYEvent* event, bool down) {
    const int32_t button = QYEventGetMouseButton(event);
    // Buttons 1-4 fill MouseDown[0-3]. Other numbers, such as 0 or 5, are ignored.
    if (button >= 1 && button <= 4) ImGui::GetIO().MouseDown[button - 1] = down;
}

void setKey(QYEvent* event, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    const int32_t code = QYEventGetKeyCode(event);
    // Key codes index KeysDown directly, the same codes Init puts in KeyMap. A code outside the
    // array is dropped, but the modifiers are still refreshed.
    if (code >= 0 && code < static_cast<int32_t>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[code] = down;
    const uint32_t modifiers = QYEventGetModifiers(event);
    // Each flag is true if either bit of its pair is set. All four flags are rewritten on every
    // key event.
    io.KeyShift = (modifiers & 0x3) != 0;
    io.KeyCtrl = (modifiers & 0xC) != 0;
    io.KeyAlt = (modifiers & 0x30) != 0;
    io.KeySuper = (modifiers & 0xC0) != 0;
}

// Only the direction counts: a delta of 120 and a delta of 0.5 each add one notch.
float sign(float value) {
    return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f;
}

void updateCursor() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) return;
    PuxBaseApp* app = application();
    if (app == nullptr) return;
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    // No request while the UI leaves the mouse alone, so that the game's own cursor shows.
    if (!io.WantCaptureMouse || io.MouseDrawCursor || cursor < 0 || cursor >= ImGuiMouseCursor_COUNT) {
        app->setCursor(NoCursorRequest, UICursorSlot);
    } else {
        // Example: the text-input cursor, UI index 1, sends code 3.
        app->setCursor(cursorCodes[cursor], UICursorSlot);
    }
}

} // namespace

bool ImGui_ImplPuxNativeApp_Init() {
    // Indexed in the UI's cursor order. The values follow the shape order listed with the window
    // controller's cursors, so text input (index 1) gives 3 and hand (index 7) gives 2.
    static constexpr int32_t Codes[ImGuiMouseCursor_COUNT] = {1, 3, 4, 6, 5, 7, 8, 2, 9};
    std::copy(std::begin(Codes), std::end(Codes), cursorCodes);
    ImGuiIO& io = ImGui::GetIO();
    // With this flag set, the UI publishes the cursor it wants, and updateCursor forwards it each
    // frame.
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.BackendPlatformName = "imgui_impl_puxnativeapp";
    io.GetClipboardTextFn = clipboardText;
    io.SetClipboardTextFn = setClipboardText;
    io.ClipboardUserData = nullptr;
    // Platform key codes for the keys the UI asks about. setKey stores key states at these same
    // indices.
    static constexpr struct {
        ImGuiKey key;
        int code;
    } KeyMap[] = {
        {ImGuiKey_Tab, 31},        {ImGuiKey_LeftArrow, 91},
        {ImGuiKey_RightArrow, 92}, {ImGuiKey_UpArrow, 89},
        {ImGuiKey_DownArrow, 90},  {ImGuiKey_PageUp, 100},
        {ImGuiKey_PageDown, 101},  {ImGuiKey_Home, 98},
        {ImGuiKey_End, 99},        {ImGuiKey_Insert, 96},
        {ImGuiKey_Delete, 97},     {ImGuiKey_Backspace, 30},
        {ImGuiKey_Space, 49},      {ImGuiKey_Enter, 38},
        {ImGuiKey_Escape, 1},      {ImGuiKey_KeyPadEnter, 119},
        {ImGuiKey_A, 63},          {ImGuiKey_C, 65},
        {ImGuiKey_V, 84},          {ImGuiKey_X, 86},
        {ImGuiKey_Y, 87},          {ImGuiKey_Z, 88},
    };
    for (const auto& entry : KeyMap)
        io.KeyMap[entry.key] = entry.code;
    // Null when the running application is not a native app. Window events are then never claimed.
    auto* app = dynamic_cast<PuxNativeApp*>(application());
    mainWindow = app != nullptr ? app->window : nullptr;
    return true;
}

void ImGui_ImplPuxNativeApp_Shutdown() {}

void ImGui_ImplPuxNativeApp_NewFrame() {
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 display(0, 0);
    if (mainWindow != nullptr) {
        const QYWindowRect client = QYWindowControllerGetScreenRect(mainWindow);
        display = ImVec2(client.width, client.height);
    }
    io.DisplaySize = display;
    io.DisplayFramebufferScale = ImVec2(1, 1);
    auto* target = mainWindow != nullptr
                       ? static_cast<QYRenderTarget*>(QYWindowControllerGetRenderTarget(mainWindow))
                       : nullptr;
    if (display.x > 0 && display.y > 0 && target != nullptr) {
        const Vector2 size = QYRenderTargetGetSize(target);
        // Render-target pixels over display size. Example: a 2560×1440 target under a 1280×720
        // rect gives scale 2. The check above keeps a zero size out of the division.
        io.DisplayFramebufferScale = ImVec2(size.x / display.x, size.y / display.y);
    }

    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Ticks since the last frame over ticks per second. Example: 16,667 ticks at 1,000,000 per
    // second give about 0.0167 s.
    const double seconds =
        static_cast<double>(now.QuadPart - frameClock.last) / static_cast<double>(frameClock.frequency);
    frameClock.last = now.QuadPart;
    io.DeltaTime = static_cast<float>(
        std::clamp(seconds, static_cast<double>(ShortestFrame), static_cast<double>(LongestFrame)));
    updateCursor();
}

bool ImGui_ImplPuxNativeApp_ProcessEvent(QYWindowController* controller, QYEvent* event) {
    ImGuiIO& io = ImGui::GetIO();
    switch (QYEventGetType(event)) {
    case QYEventWindowMoved:
    case QYEventWindowResized:
    case QYEventWindowClose:
        // Claimed only for the main window. Moves, resizes and closes of other windows answer
        // false.
        return controller != nullptr && controller == mainWindow;
    case QYEventKeyDown:
    case QYEventKeyUp:
        setKey(event, QYEventGetType(event) == QYEventKeyDown);
        return true;
    case QYEventKeyCharacter:
        // Text comes from character events, apart from the key-state updates above.
        io.AddInputCharactersUTF8(QYEventGetCharacter(event));
        return true;
    case QYEventMouseMoved:
    case QYEventMouseDragged:
        setMousePosition(controller, event);
        return true;
    case QYEventMouseDown:
    case QYEventMouseUp:
        setMousePosition(controller, event);
        setMouseButton(event, QYEventGetType(event) == QYEventMouseDown);
        return true;
    case QYEventScroll: {
        const Vector2 delta = QYEventGetDelta(event);
        // Notches add up in IO until the UI reads them.
        io.MouseWheelH += sign(delta.x);
        io.MouseWheel += sign(delta.y);
        return true;
    }
    default:
        // Other event types are not taken.
        return false;
    }
}
