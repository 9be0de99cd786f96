// The game test harness drawing for real: the same in-process game, but its window on SDL's X11
// back end and its frames drawn by the Vulkan engine device on lavapipe, with the game's shader
// library and world installed as the program's start installs them. A program using it runs in
// the shared Vulkan test environment under tests/support/with-xvfb. The frame is read back
// through the scene's own screenshot capture.
#pragma once

#include "tests/support/game/GameHarness.h"

#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

class PuxShaderLibrary;

class GameVulkanHarness : public GameHarness {
public:
    // The design and window size the preferences ask for.
    static constexpr int32_t Width = 1280;
    static constexpr int32_t Height = 720;

    GameVulkanHarness();
    ~GameVulkanHarness() override;

    // The harness's set-up, then the preferences of a 1280 x 720 window drawn by Vulkan at render
    // quality 0, the shader library and the world's hooks.
    void setUp() override;
    void tearDown() override;

    // The current game scene's next frame captured at the size (pixels) and read back as RGBA8
    // rows, top row first; the frames the capture takes are stepped. Empty when there is no game
    // scene or the capture failed.
    std::vector<uint8_t> captureFrame(int32_t width = Width, int32_t height = Height);

protected:
    bool startBackEnd() override;
    void installGraphics() override;

private:
    std::unique_ptr<PuxShaderLibrary> shaderLibrary;
};

// A GoogleTest fixture that is the Vulkan harness, set up and torn down around each test.
class GameVulkanHarnessTest : public ::testing::Test, public GameVulkanHarness {
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};
