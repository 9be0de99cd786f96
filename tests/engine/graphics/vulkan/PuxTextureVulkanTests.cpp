// Engine textures on lavapipe: a render-target texture cleared in a texture pass reads back its
// colour, raw and as a PNG that libpng decodes here; a texture made from pixels and drawn nowhere
// reads back its own bytes.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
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

std::vector<uint8_t> repeated(const std::vector<uint8_t>& pixel, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; i++)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

class TextureVulkanTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

TEST_F(TextureVulkanTest, ATextureClearedInATexturePassReadsBackItsColour) {
    PuxVulkanWindowFixture window;
    ASSERT_TRUE(window.ready);
    PuxGraphicsRenderer* renderer = window.renderer();

    PuxTextureOptions options;
    options.renderTarget = 1;
    options.targetReadable = 1;
    options.cpuRead = 1;
    PuxRef<PuxTexture2D> kept;
    kept.adopt(PuxNewKept<PuxTexture2D>());
    PuxTexture2D* texture = kept.get();
    texture->initRenderTarget(PuxPoint(16, 16), options);
    ASSERT_NE(texture->renderTarget, nullptr);

    const PuxColor red{1, 0, 0, 1};
    ASSERT_TRUE(renderer->beginFrame());
    ASSERT_TRUE(renderer->beginTexturePass(texture, &red));
    renderer->endPass();
    // The frame presents the window, so the window has a pass of its own; the read-back is a
    // submission of its own and is asked for once the frame's work has finished.
    if (renderer->beginWindowPass(nullptr, nullptr, nullptr)) renderer->endPass();
    renderer->endFrame();
    renderer->waitUntilIdle();
    texture->requestReadback();

    PuxPoint size{0, 0};
    PuxData* pixels = texture->copyRGBA8Pixels(&size);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(size.x, 16);
    EXPECT_EQ(size.y, 16);
    const std::vector<uint8_t> expected = repeated({0xFF, 0x00, 0x00, 0xFF}, 256);
    ASSERT_EQ(pixels->length, 1024u);
    EXPECT_EQ(std::vector<uint8_t>(pixels->bytes, pixels->bytes + pixels->length), expected);

    PuxData* png = texture->encodePNG(true);
    ASSERT_NE(png, nullptr);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(decodePNG(png, &width, &height), expected);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 16u);
}

TEST_F(TextureVulkanTest, ATextureFromPixelsDrawnNowhereReadsBackItsOwnBytes) {
    PuxVulkanWindowFixture window;
    ASSERT_TRUE(window.ready);
    const std::vector<uint8_t> bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                     13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    PuxTextureOptions options;
    options.cpuRead = 1;
    PuxRef<PuxTexture2D> kept;
    kept.adopt(PuxNewKept<PuxTexture2D>());
    PuxTexture2D* texture = kept.get();
    ASSERT_TRUE(texture->initWithRGBA8Pixels(bytes.data(), 3, 2, options));
    PuxPoint size{0, 0};
    PuxData* pixels = texture->copyRGBA8Pixels(&size);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pixels->bytes, pixels->bytes + pixels->length), bytes);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
}

} // namespace
