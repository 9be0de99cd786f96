// The test window over the Win32 stand-in's SDL back end, and device creation for it.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "runtime/KZObject.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Hands every message to the default handler, so the window acts as a plain top-level window with
// no handling of its own.
LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM windowClass() {
    // The lambda runs once per process, so every test window shares one registered class and later
    // calls just return the stored atom.
    static const ATOM atom = [] {
        WNDCLASSEXW record{};
        record.cbSize = sizeof record;
        record.lpfnWndProc = windowProcedure;
        record.hInstance = GetModuleHandleW(nullptr);
        record.lpszClassName = u"VulkanTestWindow";
        return RegisterClassExW(&record);
    }();
    return atom;
}

} // namespace

bool startVulkanTestBackEnd(const char* videoDriver) {
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    // The old value is copied into a string because the pointer getenv returns may not stay valid
    // after the setenv below changes the same variable.
    const std::string restore = previous != nullptr ? previous : "";
    setenv("SDL_VIDEODRIVER", videoDriver, 1);
    BOOL started = Win32StartSdlBackEnd();
    // After the first try, up to 20 more tries follow at 100 ms intervals, which is about two
    // seconds of waiting before the start is reported as failed.
    for (int attempt = 0; !started && attempt < 20; attempt++) {
        SDL_Delay(100);
        started = Win32StartSdlBackEnd();
    }
    // The previous driver choice is put back whether or not the back end started, so the setting
    // only covers these start calls.
    setenv("SDL_VIDEODRIVER", restore.c_str(), 1);
    return started;
}

VulkanTestWindow::VulkanTestWindow(const char* videoDriver) {
    // ADD_FAILURE is non-fatal: the test keeps running with window still null, and the destructor
    // then skips DestroyWindow but still stops the back end.
    if (!startVulkanTestBackEnd(videoDriver)) {
        ADD_FAILURE() << "the SDL back end did not start on " << videoDriver << ": " << SDL_GetError();
        return;
    }
    // The class comes in as an atom through MAKEINTATOM, and the window is 320 by 240 at the
    // origin with no parent or menu.
    window = CreateWindowExW(0, MAKEINTATOM(windowClass()), u"Vulkan", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window, nullptr);
}

VulkanTestWindow::~VulkanTestWindow() {
    // The window is destroyed before the back end it was created on is stopped; it is stored as
    // void* and cast back to HWND here.
    if (window != nullptr) DestroyWindow(static_cast<HWND>(window));
    Win32StopBackEnd();
}

// Starts from the library defaults and overrides only the module instance and the window handle,
// which is null when construction failed.
QYVulkanGraphicsDeviceConfig VulkanTestWindow::config() const {
    QYVulkanGraphicsDeviceConfig config{};
    QYVulkanGraphicsDeviceGetDefaultConfig(&config);
    config.instanceHandle = GetModuleHandleW(nullptr);
    config.windowHandle = window;
    return config;
}

// KZAlloc makes a bare instance of the device class, and Init fills it from the configuration; the
// header documents the result as a new reference or null.
QYVulkanGraphicsDevice* newVulkanDevice(const QYVulkanGraphicsDeviceConfig& config) {
    return QYVulkanGraphicsDeviceInit(KZAlloc(QYVulkanGraphicsDeviceClass(), 0), &config);
}
