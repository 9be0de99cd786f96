// Screenshots on lavapipe, one capture step a frame as the game takes them: the request, the
// three updates to ready, the target's minimum size, the PNG that libpng decodes here, and an
// image drawn by the capture's callback showing in the encoded pixels.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxScreenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The PNG's pixels as RGBA8 rows, decoded by libpng; empty when it does not decode.
std::vector<uint8_t> decodePNG(PuxData* data, uint32_t* width, uint32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data->bytes, data->length)) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

class ScreenshotVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>();
        ASSERT_TRUE(window->ready);
        library = std::make_unique<PuxShaderLibrary>();
        PuxSharedShaderLibrary = library.get();
    }
    void TearDown() override {
        PuxImageBatcherEndCurrent();
        window.reset();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }

    // One application frame: the step runs inside it, the window gets its own pass.
    void frame(const std::function<void()>& step) {
        PuxGraphicsRenderer* renderer = window->renderer();
        ASSERT_TRUE(renderer->beginFrame());
        step();
        if (renderer->beginWindowPass(nullptr, nullptr, nullptr)) renderer->endPass();
        renderer->endFrame();
    }

    // Frames of capture steps until the capture is ready; how many were needed.
    int32_t captureFrames(PuxScreenshot* screenshot, PuxPoint size, const std::function<void()>& draw) {
        int32_t frames = 0;
        while (!screenshot->ready && frames < 5) {
            frame([&] { screenshot->update(size, draw); });
            frames++;
        }
        return frames;
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
};

TEST_F(ScreenshotVulkanTest, ACaptureTakesThreeFramesAndEncodesTheClearedTarget) {
    PuxAutoreleaseScope pool;
    PuxRef<PuxScreenshot> screenshot;
    screenshot.adopt(PuxNewKept<PuxScreenshot>());
    EXPECT_STREQ(screenshot->className(), "PuxScreenshot");
    EXPECT_TRUE(screenshot->request());
    EXPECT_FALSE(screenshot->request());
    EXPECT_EQ(screenshot->state, PuxScreenshot::Requested);

    int32_t drawn = 0;
    EXPECT_EQ(captureFrames(screenshot.get(), PuxPoint(8, 600), [&drawn] { drawn++; }), 3);
    EXPECT_EQ(drawn, 1);
    ASSERT_NE(screenshot->target, nullptr);
    EXPECT_EQ(screenshot->target->width(), 16);
    EXPECT_EQ(screenshot->target->height(), 16);
    EXPECT_TRUE(screenshot->captured);

    PuxData* png = screenshot->takePNGData(false, false);
    ASSERT_NE(png, nullptr);
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = decodePNG(png, &width, &height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 16u);
    ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << i / 4;
        ASSERT_EQ(pixels[i + 3], 255) << i / 4;
    }
    EXPECT_TRUE(screenshot->captured);
    EXPECT_FALSE(screenshot->ready);
    EXPECT_NE(screenshot->target, nullptr);

    // The kept target serves the next capture; a take with release lets it go.
    PuxTexture2D* target = screenshot->target;
    EXPECT_TRUE(screenshot->request());
    EXPECT_EQ(captureFrames(screenshot.get(), PuxPoint(32, 32), {}), 3);
    EXPECT_EQ(screenshot->target, target);
    EXPECT_EQ(screenshot->target->width(), 32);
    PuxData* jpeg = screenshot->takeJPEGData(true);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_GT(jpeg->length, 2u);
    EXPECT_EQ(jpeg->bytes[0], 0xFF);
    EXPECT_EQ(jpeg->bytes[1], 0xD8);
    EXPECT_EQ(screenshot->target, nullptr);
    EXPECT_FALSE(screenshot->captured);
    EXPECT_EQ(screenshot->takeTexture(false), nullptr);
}

TEST_F(ScreenshotVulkanTest, AnImageDrawnByTheCallbackShowsInThePNG) {
    PuxAutoreleaseScope pool;
    const int32_t imageWidth = 64;
    const int32_t imageHeight = 32;
    std::vector<uint8_t> red(size_t(imageWidth) * imageHeight * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    PuxRef<PuxTexture2D> texture;
    texture.adopt(PuxNewKept<PuxTexture2D>());
    ASSERT_TRUE(texture->initWithRGBA8Pixels(red.data(), imageWidth, imageHeight, PuxTextureOptions()));
    PuxImage* image = PuxImage::imageWithTexture(texture.get());
    image->anchor = PuxPoint(float(imageWidth) / 2, float(imageHeight) / 2);
    image->setCentered(true);
    image->setLinearFilter(false);
    image->setPosition(PuxPoint(32, 16));

    PuxRef<PuxScreenshot> screenshot;
    screenshot.adopt(PuxNewKept<PuxScreenshot>());
    ASSERT_TRUE(screenshot->request());
    EXPECT_EQ(captureFrames(screenshot.get(), PuxPoint(64, 64),
                            [image] {
                                PuxSetOrthoProjection(0, 64, 0, 64);
                                PuxMatrixStackReset();
                                image->render();
                                PuxImageBatcherFlushCurrent();
                            }),
              3);
    PuxImage* taken = screenshot->takeImage(false);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->texture, screenshot->target);

    PuxData* png = screenshot->takePNGData(true, false);
    ASSERT_NE(png, nullptr);
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = decodePNG(png, &width, &height);
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // Half the rows are the image's red, the other half the clear colour; which half depends on
    // the target's row order, so every row is checked to be wholly one or the other.
    int32_t redRows = 0;
    for (int32_t y = 0; y < 64; y++) {
        const uint8_t* row = &pixels[size_t(y) * 64 * 4];
        const bool isRed = row[0] == 255;
        redRows += isRed ? 1 : 0;
        for (int32_t x = 0; x < 64; x++) {
            const uint8_t* p = row + x * 4;
            ASSERT_EQ(p[0], isRed ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[1] + p[2], 0) << x << "," << y;
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
    }
    EXPECT_EQ(redRows, 32);
}

} // namespace
