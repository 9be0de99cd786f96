// The application's window, display and input operations: window creation on the graphics device,
// the window operations and the preferences that follow the window, the render quality and
// resolution, cursor and clipboard, and the gamepad options. Thin layers over the engine's window
// controller; every one accepts a missing window or gamepad.
#include "engine/app/PuxNativeApp.h"
#include "engine/app/imgui_impl_puxgraphics.h"
#include "engine/app/imgui_impl_puxnativeapp.h"

#include "engine/app/PuxScreenMetrics.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShellServices.h"
#include "platform/QYApplication.h"
#include "platform/QYGamepad.h"
#include "platform/QYInputButton.h"
#include "platform/QYPlatformServices.h"
#include "platform/QYVector.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Windows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace {

// The stored window position that means "none".
constexpr float UnsetPosition = -1234567936.0f;
// The smallest client area: the floor for the wanted window size, the window system's minimum
// size, and the fallback size when neither the stored nor the given size is usable.
constexpr int32_t MinimumClientWidth = 640;
constexpr int32_t MinimumClientHeight = 360;
// Together with AssetClassTextureSize, the second bar a quality of 3 or 4 must clear in
// updateRenderScale before asset class 2 is chosen. It is compared with QYGetInstalledMemory.
constexpr uint64_t AssetClassMemory = uint64_t(1) << 32;
constexpr int32_t AssetClassTextureSize = 4096;
// The two trigger records among the gamepad's buttons.
constexpr int32_t LeftTriggerButton = 11;
constexpr int32_t RightTriggerButton = 14;

// Stored window coordinates beyond this many pixels come from a damaged preferences file; the
// bound also keeps a position plus a size inside the window system's 32-bit rectangle.
constexpr float StoredWindowLimit = 1000000.0f;

// Rejects NaN, infinities and coordinates past the limit on either axis. For example, a stored
// (1e7, 0) fails, so createWindow treats the position as unset.
bool usableWindowPoint(PuxPoint point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::fabs(point.x) <= StoredWindowLimit &&
           std::fabs(point.y) <= StoredWindowLimit;
}

// Clamps to the range 0 to 1: -0.3 becomes 0, 1.7 becomes 1.
float clampUnit(float value) {
    return std::min(std::max(value, 0.0f), 1.0f);
}

// Every gamepad operation below goes through this, so a missing window reads as a missing gamepad.
QYGamepad* activeGamepad(QYWindowController* window) {
    return window != nullptr ? QYWindowControllerGetPrimaryGamepad(window) : nullptr;
}

} // namespace

// Restores the stored position and size, makes the window and device, and clears it to black. It
// then sets the screen metrics and render scale, and makes the UI context once. It returns false
// when no window or host view exists or no renderer was made. Flag bit 0x4 asks for fullscreen.
bool PuxNativeApp::createWindow(PuxPoint size, PuxPoint margin, PuxPoint referenceSize, uint32_t flags) {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    PuxPoint position = preferences->getPoint("windowPosition", PuxPoint(UnsetPosition, UnsetPosition));
    if (!usableWindowPoint(position)) position = PuxPoint(UnsetPosition, UnsetPosition);
    // Fallback order for the size: the stored size, then the caller's size, then 640x360. After
    // that each axis is raised to the minimum, so a stored (500, 300) opens at (640, 360).
    PuxPoint windowSizeWanted = preferences->getPoint("windowSize", size);
    if (!usableWindowPoint(windowSizeWanted))
        windowSizeWanted =
            usableWindowPoint(size) ? size : PuxPoint(float(MinimumClientWidth), float(MinimumClientHeight));
    windowSizeWanted.x = std::max(windowSizeWanted.x, float(MinimumClientWidth));
    windowSizeWanted.y = std::max(windowSizeWanted.y, float(MinimumClientHeight));
    createMainWindow((flags & 0x4) != 0, position, windowSizeWanted);
    // A failed window or device leaves these null, and createWindow reports the failure instead of
    // rendering into nothing.
    if (window == nullptr && hostView == nullptr) return false;
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    if (renderer == nullptr) return false;
    // Clears to black once so the window shows black rather than uninitialised contents before the
    // first tick renders.
    renderer->clearWindow(PuxColor{0, 0, 0, 1});
    PuxUpdateScreenMetrics(windowSize(), PuxInsets{margin.y, margin.x, 0, 0}, referenceSize,
                           PuxRect{{0, 0}, {0, 0}});
    updateRenderScale();
    // Made only once, so a later createWindow keeps the existing UI context and both backends.
    if (ImGui::GetCurrentContext() == nullptr) {
        ImGui::CreateContext();
        // No part saves a UI layout, and nothing may be written into the working folder.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ImGui_ImplPuxNativeApp_Init();
        ImGui_ImplPuxGraphics_Init();
    }
    return true;
}

// Registers the window classes and places the window at the stored position only if that position
// lands on a monitor. It creates the window, then the graphics device and renderer in that order.
// Each failure returns early, leaving window or renderer absent for createWindow to detect.
void PuxNativeApp::createMainWindow(bool fullscreen, PuxPoint position, PuxPoint size) {
    QYWindowConfig config{};
    QYWindowControllerRegisterWindowClass(&config);
    PuxRegisterDefaultWindowClass();
    config.className = PuxDefaultWindowClassName;
    // A stored position is kept only if the stored rectangle overlaps a monitor. For example,
    // (3000, 100) with no monitor there makes MonitorFromRect return null under
    // MONITOR_DEFAULTTONULL, so config.x and config.y keep their initial values.
    if (position.x != UnsetPosition || position.y != UnsetPosition) {
        const RECT rect{LONG(position.x), LONG(position.y), LONG(position.x + size.x),
                        LONG(position.y + size.y)};
        if (MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) != nullptr) {
            config.x = int32_t(position.x);
            config.y = int32_t(position.y);
        }
    }
    config.minWidth = MinimumClientWidth;
    config.minHeight = MinimumClientHeight;
    config.width = int32_t(size.x);
    config.height = int32_t(size.y);
    window = QYApplicationNewWindow(PuxWindowControllerClass(), &config);
    if (window == nullptr) return;
    // Queued rather than called here, so it runs at the start of a tick, after the device and
    // renderer below exist.
    if (fullscreen) runOnMainThread([this] { setFullscreen(true); });
    PuxSetScreenDPI(int32_t(QYWindowControllerGetDPI(window)));

    // The graphics state takes the window from the shell before it makes the device.
    PuxSetGraphicsWindowController(window);
    PuxUserPrefs* preferences = PuxPublicPreferences();
    PuxString* rendererName = preferences->getString("renderer", nullptr);
    PuxGraphics* graphics = PuxGetGraphics();
    if (!graphics->createDevice(rendererName != nullptr ? rendererName->cString() : nullptr,
                                preferences->getInt("videoDevice", 0)) ||
        graphics->device == nullptr)
        return;
    // The window gets the device before it makes its renderer. The graphics state then wraps that
    // renderer and render target, which is what gives PuxGetGraphics()->renderer a value.
    QYWindowControllerSetGraphicsDevice(window, graphics->device->platformDevice);
    QYWindowControllerCreateRenderer(window, 0, QYAttachmentFormatRGBA8, 0, 0, 0);
    graphics->createRenderer(static_cast<QYRenderer*>(QYWindowControllerGetRenderer(window)),
                             static_cast<QYRenderTarget*>(QYWindowControllerGetRenderTarget(window)));
}

// Reports true even with no window.
bool PuxNativeApp::setFullscreen(bool on) {
    if (window != nullptr) QYWindowControllerSetFullscreen(window, on);
    return true;
}

bool PuxNativeApp::isFullscreen() {
    return window != nullptr && QYWindowControllerIsFullscreen(window);
}

// Screen coordinates. corner holds the width and height, which is why windowSize returns it. It is
// the zero rectangle without a window.
PuxRect PuxNativeApp::windowFrame() {
    if (window == nullptr) return PuxRect{{0, 0}, {0, 0}};
    const QYWindowRect frame = QYWindowControllerGetScreenRect(window);
    return PuxRect{{frame.x, frame.y}, {frame.width, frame.height}};
}

PuxPoint PuxNativeApp::windowPosition() {
    return windowFrame().origin;
}

PuxPoint PuxNativeApp::windowSize() {
    return windowFrame().corner;
}

// Keeps the current origin and changes only the size; setWindowPosition below does the reverse.
bool PuxNativeApp::setWindowSize(PuxPoint size) {
    const PuxRect frame = windowFrame();
    if (window != nullptr)
        QYWindowControllerSetFrame(window, QYWindowRect{frame.origin.x, frame.origin.y, size.x, size.y});
    return true;
}

bool PuxNativeApp::setWindowPosition(PuxPoint point) {
    const PuxRect frame = windowFrame();
    if (window != nullptr)
        QYWindowControllerSetFrame(window, QYWindowRect{point.x, point.y, frame.corner.x, frame.corner.y});
    return true;
}

void PuxNativeApp::setWindowTitle(const char* title) {
    if (window != nullptr) QYWindowControllerSetTitle(window, title);
}

// Skipped in fullscreen, so the fullscreen geometry never overwrites the windowed position that
// createWindow restores.
void PuxNativeApp::storeWindowPosition(PuxPoint position) {
    if (!isFullscreen()) PuxPublicPreferences()->setPoint("windowPosition", position);
}

// The frame change is reported with a zero origin, even in fullscreen, and only the preference
// write is skipped.
void PuxNativeApp::storeWindowSize(PuxPoint size) {
    windowFrameChanged(PuxRect{{0, 0}, size});
    if (!isFullscreen()) PuxPublicPreferences()->setPoint("windowSize", size);
}

void PuxNativeApp::storeSafeArea(PuxRect safeArea) {
    windowFrameChanged(safeArea);
    if (!isFullscreen()) PuxPublicPreferences()->setRect("windowSafeArea", safeArea);
}

// A frame outside the tick: a clearing pass in the given colour plus the UI overlay. Nothing
// happens without a renderer or when beginFrame fails.
void PuxNativeApp::redraw(PuxColor color) {
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    if (renderer == nullptr || !renderer->beginFrame()) return;
    if (renderer->beginWindowPassClearing(&color)) renderer->endPass();
    renderUIFrame();
    renderer->endFrame();
    PuxUpdateRenderStatistics(overlayConsole);
}

// Order of lookup: the cached 0 to 4, then the stored preference, then a guess from the tallest
// monitor and the texture limit. The guess is stored so it sticks. For example, a 1440-pixel
// monitor with a 4096 texture limit gives 3; with a 2048 limit it falls through to 2.
int32_t PuxNativeApp::renderQuality() {
    if (renderQualityCache >= 0 && renderQualityCache <= 4) return renderQualityCache;
    const int32_t stored = PuxPublicPreferences()->getInt("renderQuality", -1);
    if (stored >= 0 && stored <= 4) {
        renderQualityCache = stored;
        return stored;
    }
    const Vector2 monitor = QYWindowControllerGetLargestMonitorSize(window);
    const int32_t textureSize = PuxGetMaxTextureSize();
    int32_t quality = 1;
    if (monitor.y >= 2160 && textureSize >= 4096)
        quality = 4;
    else if (monitor.y >= 1440 && textureSize >= 4096)
        quality = 3;
    else if (monitor.y >= 1080)
        quality = 2;
    renderQualityCache = quality;
    PuxPublicPreferences()->setInt("renderQuality", quality);
    return quality;
}

// Not range-checked. A stored value outside 0 to 4 is ignored by renderQuality, which works one
// out again and writes it back.
void PuxNativeApp::setRenderQuality(int32_t quality) {
    renderQualityCache = quality;
    PuxPublicPreferences()->setInt("renderQuality", quality);
    updateRenderScale();
}

// If neither axis is positive, the size comes from the quality: 0 gives 1280x720, 1 and 2 give
// 1920x1080, and 3 and 4 give (0, 0). Otherwise both axes are clamped, so (1600, 0) becomes (1600,
// 240).
PuxPoint PuxNativeApp::renderResolution() {
    PuxPoint resolution = PuxPublicPreferences()->getPoint("renderResolution", PuxPoint(0, 0));
    if (resolution.x <= 0 && resolution.y <= 0) {
        switch (renderQuality()) {
        case 0:
            return PuxPoint(1280, 720);
        case 1:
        case 2:
            return PuxPoint(1920, 1080);
        default:
            return PuxPoint(0, 0);
        }
    }
    resolution.x = std::min(std::max(resolution.x, 320.0f), 7680.0f);
    resolution.y = std::min(std::max(resolution.y, 240.0f), 4320.0f);
    return resolution;
}

void PuxNativeApp::setRenderResolution(PuxPoint resolution) {
    PuxPublicPreferences()->setPoint("renderResolution", resolution);
    updateRenderScale();
}

// Picks the asset class and pushes the render size to the window. Class 0 is for quality 0, class
// 2 for quality 3 or 4 on a large enough texture limit and memory, and class 1 otherwise. The
// asset class is set even without a window.
void PuxNativeApp::updateRenderScale() {
    const int32_t quality = renderQuality();
    int32_t assetClass = 1;
    if (quality == 0)
        assetClass = 0;
    else if ((quality == 3 || quality == 4) && PuxGetMaxTextureSize() >= AssetClassTextureSize &&
             QYGetInstalledMemory() >= AssetClassMemory)
        assetClass = 2;
    PuxSetAssetQualityClass(assetClass);
    const PuxPoint resolution = renderResolution();
    if (window == nullptr) return;
    QYWindowControllerSetRenderSize(window, Vector2{resolution.x, resolution.y});
    // Scale 1 with a fixed render size, and 0 when renderResolution gave (0, 0).
    QYWindowControllerSetRenderScale(window, resolution.x > 0 || resolution.y > 0 ? 1.0f : 0.0f);
}

PuxString* PuxNativeApp::clipboardText() {
    return PuxClipboardText(window);
}

void PuxNativeApp::setClipboardText(PuxString* text) {
    PuxSetClipboardText(window, text);
}

void PuxNativeApp::setCursor(int32_t shape, int32_t slot) {
    PuxSetCursorRequest(shape, slot);
}

void PuxNativeApp::resetCursor() {
    PuxResetCursor();
}

// Connected means a primary gamepad exists and has a player index of 0 or above.
bool PuxNativeApp::isGamepadConnected() {
    QYGamepad* gamepad = activeGamepad(window);
    return gamepad != nullptr && QYGamepadGetPlayerIndex(gamepad) >= 0;
}

// A new string only for a non-empty name; otherwise, including when no gamepad is connected, it is
// the empty string.
PuxString* PuxNativeApp::gamepadName() {
    if (!isGamepadConnected()) return PuxEmptyString();
    KZString* name = QYGamepadGetName(activeGamepad(window));
    const char* text = name != nullptr ? KZStringGetCStringPtr(name) : nullptr;
    return text != nullptr && text[0] != '\0' ? PuxNew<PuxString>(text) : PuxEmptyString();
}

PuxPoint PuxNativeApp::stickPosition(int32_t stick) {
    QYGamepad* gamepad = activeGamepad(window);
    if (gamepad == nullptr) return PuxPoint(0, 0);
    // Only 1 and 2 pass through; any other stick number reads stick 0.
    const Vector2 value = QYGamepadGetStickValue(gamepad, stick == 1 || stick == 2 ? stick : 0);
    return PuxPoint(value.x, value.y);
}

// Builds a number object of count floats from the pattern and starts the motor with it. A
// non-positive strength, an empty count or a null pattern stops that motor instead.
void PuxNativeApp::playRumble(int32_t motor, float strength, const float* pattern, int32_t count) {
    QYGamepad* gamepad = activeGamepad(window);
    if (gamepad == nullptr) return;
    if (strength <= 0 || count <= 0 || pattern == nullptr) {
        QYGamepadStopRumble(gamepad, uint32_t(motor));
        return;
    }
    KZNumber* envelope =
        KZNumberInit(KZAlloc(KZNumberClass(), 0), pattern, KZEncode(KZEncodingTypeFloat, uint32_t(count)));
    // The gamepad's third argument is the seconds the envelope spreads over.
    QYGamepadStartRumble(gamepad, uint32_t(motor), double(strength), envelope);
    // Only this function's own reference to the envelope is dropped here, after the start call
    // returns.
    KZRelease(envelope);
}

// The motor argument is unused. On passes -1 and off passes 1 to the pause call.
void PuxNativeApp::enableRumble(int32_t, bool on) {
    if (QYGamepad* gamepad = activeGamepad(window)) QYGamepadPauseRumble(gamepad, on ? -1 : 1);
}

// These getters default to 0 when no preference is stored.
float PuxNativeApp::leftStickDeadzone() {
    return PuxPublicPreferences()->getFloat("leftStickDeadzone", 0);
}

float PuxNativeApp::rightStickDeadzone() {
    return PuxPublicPreferences()->getFloat("rightStickDeadzone", 0);
}

float PuxNativeApp::triggerThreshold() {
    return PuxPublicPreferences()->getFloat("triggerThreshold", 0);
}

// Each setter clamps to 0 to 1, stores the value, and reapplies it to a connected gamepad at once.
void PuxNativeApp::setLeftStickDeadzone(float deadzone) {
    PuxPublicPreferences()->setFloat("leftStickDeadzone", clampUnit(deadzone));
    applyGamepadDeadzones();
}

void PuxNativeApp::setRightStickDeadzone(float deadzone) {
    PuxPublicPreferences()->setFloat("rightStickDeadzone", clampUnit(deadzone));
    applyGamepadDeadzones();
}

void PuxNativeApp::setTriggerThreshold(float threshold) {
    PuxPublicPreferences()->setFloat("triggerThreshold", clampUnit(threshold));
    applyGamepadDeadzones();
}

// Also run by tick when a gamepad connects. Stick deadzones are clamped to 0 to 1, and the trigger
// threshold is kept between minTriggerThreshold and 1 minus it. With a minimum of 0.1, a stored 0
// becomes 0.1 and 0.95 becomes 0.9.
void PuxNativeApp::applyGamepadDeadzones() {
    QYGamepad* gamepad = activeGamepad(window);
    if (gamepad == nullptr) return;
    const float left = clampUnit(leftStickDeadzone());
    const float right = clampUnit(rightStickDeadzone());
    const float trigger =
        std::min(std::max(triggerThreshold(), minTriggerThreshold), 1.0f - minTriggerThreshold);
    // Every axis record of sticks 1 and 2 gets that stick's deadzone; stick 0's records are left
    // as they are.
    for (QYInputButton& axis : gamepad->sticks[1])
        QYInputButtonInit(&axis, left);
    for (QYInputButton& axis : gamepad->sticks[2])
        QYInputButtonInit(&axis, right);
    QYGamepadButtonInit(&gamepad->buttons[LeftTriggerButton], trigger);
    QYGamepadButtonInit(&gamepad->buttons[RightTriggerButton], trigger);
}

// Does nothing without a window.
void PuxNativeApp::refreshInputDevices() {
    if (window != nullptr) QYWindowControllerResetInputState(window);
}
