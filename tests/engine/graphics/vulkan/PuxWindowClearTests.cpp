// The engine's frame road on lavapipe in a window: frames of one clearing pass reach the window as
// the X server shows it, and the engine's empty clearing frame clears to its colour.
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> centrePixel(const PuxVulkanWindowFixture& window, int32_t width, int32_t height) {
    uint8_t rgb[3] = {};
    if (!window.readPixel(width / 2, height / 2, rgb)) return {};
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(PuxWindowClearTest, ThreeClearingFramesReachTheWindow) {
    PuxVulkanWindowFixture window(200, 150);
    ASSERT_TRUE(window.ready);
    window.show();
    PuxGraphicsRenderer* renderer = window.renderer();
    EXPECT_STREQ(PuxGetGraphics()->device->rendererName, "Vulkan");
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIVulkan);
    const PuxColor color{0.0f, 0.5f, 1.0f, 1.0f};
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_TRUE(renderer->beginFrame()) << "frame " << frame;
        ASSERT_TRUE(renderer->beginWindowPassClearing(&color)) << "frame " << frame;
        renderer->endPass();
        renderer->endFrame();
    }
    renderer->waitUntilIdle();
    EXPECT_EQ(centrePixel(window, 200, 150), (std::vector<int>{0, 128, 255}));

    renderer->clearWindow({1.0f, 0.0f, 0.0f, 1.0f});
    renderer->waitUntilIdle();
    EXPECT_EQ(centrePixel(window, 200, 150), (std::vector<int>{255, 0, 0}));
}

// The fixture's texture pass: an offscreen target cleared on lavapipe and read back to the CPU.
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
