// The start-up and shutdown road of the application's window on lavapipe, and the read-back of the
// window's pixels through the shared Vulkan test support.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/graphics/PuxShellServices.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYRenderTarget.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"
#include "tests/support/engine/PuxTexturePass.h"
#include "tests/support/vulkan/VulkanTestWindow.h"
#include "tests/support/vulkan/VulkanWindowPixels.h"

#include <SDL.h>
#include <gtest/gtest.h>

// Each failed step adds a non-fatal failure and returns, leaving ready false. The destructor still
// undoes only what started, since it checks backEndStarted and controller.
PuxVulkanWindowFixture::PuxVulkanWindowFixture(int32_t width, int32_t height) {
    backEndStarted = startVulkanTestBackEnd("x11");
    if (!backEndStarted) {
        ADD_FAILURE() << "the SDL back end did not start on x11: " << SDL_GetError();
        return;
    }
    // The platform layer starts only once the back end is up, before any window class is
    // registered.
    PuxInitPlatformLayer();

    QYWindowConfig config{};
    QYWindowControllerRegisterWindowClass(&config);
    config.width = width;
    config.height = height;
    // The window stays hidden until show() maps it.
    config.showCommand = SW_HIDE;
    controller = static_cast<QYWindowController*>(KZInit(KZAlloc(QYWindowControllerClass(), 0)));
    if (QYWindowControllerCreateWindow(controller, &config) == nullptr) {
        ADD_FAILURE() << "the window did not open";
        return;
    }
    // Queued SDL events are handled once the window exists, before the graphics state is handed
    // the controller.
    SDL_PumpEvents();
    PuxSetGraphicsWindowController(controller);

    PuxGraphics* graphics = PuxGetGraphics();
    // Both the answer and the device pointer must hold; either one missing ends set-up with no
    // renderer.
    if (!graphics->createDevice("vulkan", 0) || graphics->device == nullptr) {
        ADD_FAILURE() << "no Vulkan engine device";
        return;
    }
    // The controller takes the engine device's platform device before it makes its renderer, so
    // the renderer and window target belong to the device the engine draws with.
    QYWindowControllerSetGraphicsDevice(controller, graphics->device->platformDevice);
    QYWindowControllerCreateRenderer(controller, 0, QYAttachmentFormatRGBA8, 0, 0, 0);
    ready =
        graphics->createRenderer(static_cast<QYRenderer*>(QYWindowControllerGetRenderer(controller)),
                                 static_cast<QYRenderTarget*>(QYWindowControllerGetRenderTarget(controller)));
    EXPECT_TRUE(ready) << "the engine renderer was not configured";
}

// The graphics state is shut down while the window still exists, then the controller is detached,
// closed and released, and the back end stops last.
PuxVulkanWindowFixture::~PuxVulkanWindowFixture() {
    PuxShutdownGraphics();
    PuxSetGraphicsWindowController(nullptr);
    if (controller != nullptr) {
        QYWindowControllerCloseWindow(controller);
        KZRelease(controller);
    }
    if (backEndStarted) Win32StopBackEnd();
}

PuxGraphicsRenderer* PuxVulkanWindowFixture::renderer() const {
    // Gated on ready, so a half-finished set-up never hands out the graphics state's renderer.
    return ready ? PuxGetGraphics()->renderer : nullptr;
}

void PuxVulkanWindowFixture::show() {
    if (controller == nullptr) return;
    ShowWindow(QYWindowControllerGetHWND(controller), SW_SHOWNORMAL);
    SDL_PumpEvents();
}

bool PuxVulkanWindowFixture::readPixel(int32_t x, int32_t y, uint8_t rgb[3]) const {
    if (controller == nullptr) return false;
    return readWindowPixel(QYWindowControllerGetHWND(controller), x, y, rgb);
}

std::vector<uint8_t>
PuxVulkanWindowFixture::texturePass(int32_t width, int32_t height, const PuxColor* clearColor,
                                    const std::function<void(PuxGraphicsRenderer*)>& draw) const {
    // Without a finished set-up the graphics state is not touched at all.
    if (!ready) return {};
    return PuxRenderTexturePass(width, height, clearColor, draw);
}
