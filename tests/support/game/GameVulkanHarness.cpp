// The game test harness on lavapipe (see the header).
#include "tests/support/game/GameVulkanHarness.h"

#include "tests/support/vulkan/VulkanTestWindow.h"

#include "game/GameScene.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxScreenshot.h"
#include "sys/win32/base/Win32Time.h"

#include <string>

namespace {

// Where the virtual clock starts on this back end, which leaves the clock to the caller.
constexpr int64_t vulkanHarnessClockStart = 1000000000LL;
// A capture takes three frames (draw, read-back request, ready); a few more are allowed.
constexpr int32_t vulkanHarnessCaptureFrames = 6;

} // namespace

GameVulkanHarness::GameVulkanHarness() = default;
GameVulkanHarness::~GameVulkanHarness() = default;

bool GameVulkanHarness::startBackEnd() {
    if (!startVulkanTestBackEnd("x11")) return false;
    Win32EnableVirtualPerformanceCounter(vulkanHarnessClockStart);
    return true;
}

void GameVulkanHarness::installGraphics() {
    // No installed device: the window's creation makes the Vulkan engine device, as in the game.
    PuxGraphicsInstallDevice(nullptr, 0);
}

void GameVulkanHarness::setUp() {
    GameHarness::setUp();
    if (::testing::Test::HasFatalFailure()) return;
    writePreferences("{\"renderer\": \"vulkan\", \"windowFullscreen\": false, \"renderQuality\": 0, "
                     "\"renderThreads\": 2}");
    shaderLibrary = std::make_unique<PuxShaderLibrary>();
    PuxSharedShaderLibrary = shaderLibrary.get();
    GameInstallWorld();
}

void GameVulkanHarness::tearDown() {
    // The world goes while the script machine that its tables live in still runs.
    GameTearDownWorld();
    GameSetWorldHooks(GameWorldHooks{});
    Map::setCameraSource(nullptr);
    // The fog sprites are kept for the program; their textures belong to the device that goes.
    MapReleaseFogSprites();
    GameHarness::tearDown();
    PuxSharedShaderLibrary = nullptr;
    shaderLibrary.reset();
}

std::vector<uint8_t> GameVulkanHarness::captureFrame(int32_t width, int32_t height) {
    GameScene* scene = CurrentGameScene;
    if (scene == nullptr || scene->screenshot == nullptr) return {};
    auto* screenshot = static_cast<PuxScreenshot*>(scene->screenshot);
    const PuxPoint kept = scene->screenshotSize;
    scene->screenshotSize = PuxPoint(float(width), float(height));
    if (!screenshot->request()) return {};
    for (int32_t frame = 0; frame < vulkanHarnessCaptureFrames && !screenshot->ready; frame++)
        step();
    scene->screenshotSize = kept;
    std::vector<uint8_t> pixels;
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    if (!screenshot->ready || renderer == nullptr) return pixels;
    renderer->waitUntilIdle();
    PuxAutoreleasePoolPush();
    PuxTexture2D* texture = screenshot->takeTexture(true);
    PuxPoint size{0, 0};
    PuxData* data = texture != nullptr ? texture->copyRGBA8Pixels(&size) : nullptr;
    if (data != nullptr && data->bytes != nullptr && int32_t(size.x) == width && int32_t(size.y) == height)
        pixels.assign(data->bytes, data->bytes + data->length);
    PuxAutoreleasePoolPop();
    return pixels;
}
