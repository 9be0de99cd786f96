// Images on lavapipe with the engine's own shader 2: a 64x32 texture of known texels drawn into a
// 128x64 texture pass under an orthographic projection of the pass, itself and through a batcher.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int32_t PassWidth = 128;
constexpr int32_t PassHeight = 64;
constexpr int32_t TextureWidth = 64;
constexpr int32_t TextureHeight = 32;
constexpr PuxColor Clear{0, 0, 1, 1};

using Pixel = std::array<int, 4>;

// Texel (x, y), row 0 first in memory.
Pixel texel(int x, int y) {
    return {x * 4, y * 8, 200 - x, 255};
}

Pixel pixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * PassWidth + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

class ImageVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>();
        ASSERT_TRUE(window->ready);
        library = std::make_unique<PuxShaderLibrary>();
        PuxSharedShaderLibrary = library.get();
        std::vector<uint8_t> texels(size_t(TextureWidth) * TextureHeight * 4);
        for (int y = 0; y < TextureHeight; y++) {
            for (int x = 0; x < TextureWidth; x++) {
                const Pixel value = texel(x, y);
                for (int c = 0; c < 4; c++)
                    texels[(size_t(y) * TextureWidth + x) * 4 + c] = uint8_t(value[c]);
            }
        }
        texture = PuxNewKept<PuxTexture2D>();
        ASSERT_TRUE(
            texture->initWithRGBA8Pixels(texels.data(), TextureWidth, TextureHeight, PuxTextureOptions()));
    }
    void TearDown() override {
        PuxImageBatcherEndCurrent();
        PuxRelease(texture);
        window.reset();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }

    // An image of the texture with nearest filtering, centred on the position; with a frame, the
    // texel columns [frameX, frameX + width) only.
    PuxImage* image(PuxPoint position, int frameX = 0, int width = TextureWidth) {
        PuxImage* made = PuxImage::imageWithTexture(texture);
        made->anchor = PuxPoint(float(width) / 2, float(TextureHeight) / 2);
        made->setTextureOrigin(PuxPoint(float(frameX), 0), false);
        made->setFrameSize(PuxPoint(float(width), float(TextureHeight)), false);
        made->setCentered(true);
        made->setLinearFilter(false);
        made->setPosition(position);
        return made;
    }

    std::vector<uint8_t> pass(const std::function<void()>& draw) {
        return window->texturePass(PassWidth, PassHeight, &Clear, [&](PuxGraphicsRenderer*) {
            PuxSetOrthoProjection(0, PassWidth, 0, PassHeight);
            PuxMatrixStackReset();
            draw();
        });
    }

    // The quarter the image covers holds exactly the texels, the rest the clear colour. Which rows
    // of the read-back the image lands in, and in which order its texel rows appear, is taken from
    // the pixels once and then held to for every pixel.
    static void expectTextureInAQuarter(const std::vector<uint8_t>& pixels) {
        ASSERT_EQ(pixels.size(), size_t(PassWidth) * PassHeight * 4);
        const Pixel clear{0, 0, 255, 255};
        const bool inTopRows = pixelAt(pixels, 0, 0) != clear;
        const int firstRow = inTopRows ? 0 : PassHeight - TextureHeight;
        const bool reversed = pixelAt(pixels, 0, firstRow) == texel(0, TextureHeight - 1);
        for (int y = 0; y < PassHeight; y++) {
            for (int x = 0; x < PassWidth; x++) {
                const bool inside = x < TextureWidth && y >= firstRow && y < firstRow + TextureHeight;
                const int row = reversed ? TextureHeight - 1 - (y - firstRow) : y - firstRow;
                const Pixel expected = inside ? texel(x, row) : clear;
                ASSERT_EQ(pixelAt(pixels, x, y), expected) << x << "," << y;
            }
        }
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
    PuxTexture2D* texture = nullptr;
};

TEST_F(ImageVulkanTest, AnImageFillsItsQuarterWithExactlyItsTexels) {
    PuxAutoreleaseScope pool;
    PuxImage* whole = image(PuxPoint(32, 16));
    expectTextureInAQuarter(pass([&] { whole->render(); }));
}

TEST_F(ImageVulkanTest, ABatcherDrawsTheSamePixelsInOneDraw) {
    PuxAutoreleaseScope pool;
    PuxImage* left = image(PuxPoint(16, 16), 0, 32);
    PuxImage* right = image(PuxPoint(48, 16), 32, 32);
    expectTextureInAQuarter(pass([&] {
        left->render();
        right->render();
    }));

    PuxImageBatcher* batcher = PuxNewKept<PuxImageBatcher>(false);
    expectTextureInAQuarter(pass([&] {
        batcher->makeCurrent();
        left->render();
        right->render();
        PuxImageBatcherEndCurrent();
    }));
    EXPECT_EQ(batcher->records.size(), 1u);
    EXPECT_EQ(batcher->nextRecord, 1);
    PuxRelease(batcher);
}

} // namespace
