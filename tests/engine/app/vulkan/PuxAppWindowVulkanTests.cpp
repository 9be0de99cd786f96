// The application's window on lavapipe in an X server: createWindow opens the window on the Vulkan
// device and clears it black, and a key that SDL reports reaches the running scene through the
// window controller's queue and tick. The environment keeps the validation log empty.
#include "engine/app/PuxNativeApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/graphics/PuxShellServices.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxEventManager.h"
#include "platform/QYWindowController.h"
#include "sys/win32/Win32.h"
#include "tests/engine/graphics/GraphicsTestLog.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/app/PuxRecordingScene.h"
#include "tests/support/app/PuxTestApp.h"
#include "tests/support/vulkan/VulkanTestWindow.h"
#include "tests/support/vulkan/VulkanWindowPixels.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <imgui.h>

namespace {

// The global environment is registered during static initialisation, so gtest runs SetUp once
// before any test and TearDown once after all of them.
class AppWindowVulkanTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartGraphicsTestProcess(); }
    void TearDown() override { EndGraphicsTestProcess(); }
};

[[maybe_unused]] ::testing::Environment* const appWindowVulkanEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppWindowVulkanTestEnvironment);

TEST(PuxAppWindowVulkanTest, TheWindowOpensOnTheDeviceClearsBlackAndAKeyReachesTheScene) {
    PuxAutoreleasePoolSetUpThread();
    TemporaryFolder folder;
    ASSERT_TRUE(startVulkanTestBackEnd("x11")) << SDL_GetError();
    PuxInitPlatformLayer();
    PuxSetSaveFolder(PuxNew<PuxString>(folder.path.c_str()));
    auto* app = PuxCreateApp<PuxTestApp>();
    // The renderer preference is set after the app exists and before createWindow, and the check
    // on PuxGetGraphicsAPI below expects Vulkan to be chosen.
    PuxPublicPreferences()->setString("renderer", PuxNew<PuxString>("vulkan"));

    ASSERT_TRUE(app->createWindow(PuxPoint(1280, 720), PuxPoint(0, 0), PuxPoint(1280, 720), 0));
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIVulkan);
    const QYWindowRect frame = QYWindowControllerGetScreenRect(app->window);
    EXPECT_EQ(frame.width, 1280);
    EXPECT_EQ(frame.height, 720);
    // Events are pumped and the renderer waited on so that the clear has reached the window before
    // its pixel is read.
    SDL_PumpEvents();
    PuxGetGraphics()->renderer->waitUntilIdle();
    // The buffer starts white, so a black result can come only from the read; 640, 360 is the
    // centre of the 1280 x 720 window.
    uint8_t rgb[3] = {255, 255, 255};
    ASSERT_TRUE(readWindowPixel(QYWindowControllerGetHWND(app->window), 640, 360, rgb));
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{0, 0, 0}));

    // The scene is made running and the app marked launched before the key is pushed, because the
    // key is expected to reach this scene.
    auto* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    app->setLaunched(true);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    // The event's windowID must be that of the SDL window behind the controller's HWND, or it is
    // not routed to this window.
    event.key.windowID = SDL_GetWindowID(Win32GetSdlWindow(QYWindowControllerGetHWND(app->window)));
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    MSG message;
    // The Win32 message loop is drained so that the pushed key is handled and queued on the window
    // controller; tick then delivers the queue to the scene.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    QYWindowControllerGetInterface(app->window)->tick(app->window);
    PuxGetGraphics()->renderer->waitUntilIdle();
    // 97 is the value of SDLK_a, the key pushed above.
    EXPECT_NE(std::find(scene->calls.begin(), scene->calls.end(), "keyDown 97 0"), scene->calls.end());

    // Teardown runs roughly in reverse order of setup: the scene and launch state are cleared
    // before the window closes, and graphics shut down before the app is deleted.
    PuxBaseScene::setRunningScene(nullptr, nullptr);
    app->setLaunched(false);
    app->closeWindow();
    PuxShutdownGraphics();
    PuxSetGraphicsWindowController(nullptr);
    ImGui::DestroyContext();
    delete app;
    PuxEventManager::releaseShared();
    Win32StopBackEnd();
    PuxSetSaveFolder(nullptr);
    PuxAutoreleasePoolDrainAll();
}

} // namespace
