// The engine's frame road on lavapipe in a window: frames of one clearing pass reach the window as
// the X server shows it, the engine's empty clearing frame clears to its colour, the shutdown
// takes the renderer out of the foundation, and a texture pass is read back with its clear colour.
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t WindowWidth = 200;
constexpr int32_t WindowHeight = 150;

std::vector<int> centrePixel(const PuxVulkanWindowFixture& window) {
    uint8_t rgb[3] = {};
    if (!window.readPixel(WindowWidth / 2, WindowHeight / 2, rgb)) return {};
    return {rgb[0], rgb[1], rgb[2]};
}

void clearThreeFramesThenOnce(PuxVulkanWindowFixture& window) {
    window.show();
    PuxGraphicsRenderer* renderer = window.renderer();
    EXPECT_STREQ(PuxGetGraphics()->device->rendererName, "Vulkan");
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIVulkan);
    EXPECT_EQ(PuxCurrentRendererView(), renderer);
    const PuxColor color{0.0f, 0.5f, 1.0f, 1.0f};
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_TRUE(renderer->beginFrame()) << "frame " << frame;
        ASSERT_TRUE(renderer->beginWindowPassClearing(&color)) << "frame " << frame;
        renderer->endPass();
        renderer->endFrame();
    }
    renderer->waitUntilIdle();
    EXPECT_EQ(centrePixel(window), (std::vector<int>{0, 128, 255}));

    renderer->clearWindow({1.0f, 0.0f, 0.0f, 1.0f});
    renderer->waitUntilIdle();
    EXPECT_EQ(centrePixel(window), (std::vector<int>{255, 0, 0}));
}

TEST(PuxWindowClearTest, ThreeClearingFramesReachTheWindow) {
    PuxRendererView* fallback = PuxCurrentRendererView();
    {
        PuxVulkanWindowFixture window(WindowWidth, WindowHeight);
        ASSERT_TRUE(window.ready);
        clearThreeFramesThenOnce(window);
    }
    // The shutdown deleted the renderer, which took itself out of the foundation.
    EXPECT_EQ(PuxCurrentRendererView(), fallback);
}

TEST(PuxWindowClearTest, ATexturePassIsReadBackWithItsClearColour) {
    PuxVulkanWindowFixture window;
    ASSERT_TRUE(window.ready);
    const PuxColor color{1.0f, 0.5f, 0.0f, 1.0f};
    bool drawnInPass = false;
    const std::vector<uint8_t> pixels = window.texturePass(16, 8, &color, [&](PuxGraphicsRenderer* renderer) {
        drawnInPass = renderer->textureTarget() != nullptr && renderer->targetSize().width == 16;
    });
    EXPECT_TRUE(drawnInPass);
    ASSERT_EQ(pixels.size(), 16u * 8u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ((std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
                  (std::vector<int>{255, 128, 0, 255}))
            << "pixel " << i / 4;
    }
}

} // namespace
