// A text sprite on lavapipe with the engine's own font shader: "AB" in the fixture font "test"
// drawn into a 64x32 texture pass under an orthographic projection of the pass shows the opaque
// texels of each glyph of test.png at the glyph's laid-out place, and nothing elsewhere.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxTextSprite.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t TextSpriteVulkanPassWidth = 64;
constexpr int32_t TextSpriteVulkanPassHeight = 32;
constexpr PuxColor TextSpriteVulkanClear{0, 0, 0, 1};

// One glyph quad on screen: its lower-left pixel (y up), its size, and its texel rectangle.
struct GlyphPlace {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t atlasX;
    int32_t atlasY;
};

class TextSpriteVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>();
        ASSERT_TRUE(window->ready);
        library = std::make_unique<PuxShaderLibrary>();
        PuxSharedShaderLibrary = library.get();
        cache = new PuxCache();
        PuxSetSharedCache(cache);
        PuxResetSearchPaths();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/scene");
    }
    void TearDown() override {
        PuxSetSharedCache(nullptr);
        delete cache;
        PuxResetSearchPaths();
        window.reset();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
    PuxCache* cache = nullptr;
};

TEST_F(TextSpriteVulkanTest, GlyphsShowTheirTexelsAtTheirLaidOutPlaces) {
    PuxAutoreleaseScope pool;
    PuxObject* loaded = PuxBitmapFont::fontWithFile(PuxNew<PuxString>("test"));
    ASSERT_FALSE(PuxIsError(loaded));
    auto* font = static_cast<PuxBitmapFont*>(loaded);
    PuxData* page = font->pageImage->pixelData();
    ASSERT_NE(page, nullptr);
    const int32_t pageWidth = font->pageImage->texture->width();
    const auto* texels = static_cast<const uint8_t*>(page->bytes);

    PuxTextSprite* sprite =
        font->createTextSprite(PuxNew<PuxString>("AB"), 1, PuxColor{1, 1, 1, 1}, 0, PuxPoint(10, 30));
    ASSERT_NE(sprite, nullptr);
    sprite->setLinearFilter(false);
    const std::vector<uint8_t> pixels = window->texturePass(
        TextSpriteVulkanPassWidth, TextSpriteVulkanPassHeight, &TextSpriteVulkanClear,
        [&](PuxGraphicsRenderer*) {
            PuxSetOrthoProjection(0, TextSpriteVulkanPassWidth, 0, TextSpriteVulkanPassHeight);
            PuxMatrixStackReset();
            sprite->render();
        });
    ASSERT_EQ(pixels.size(), size_t(TextSpriteVulkanPassWidth) * TextSpriteVulkanPassHeight * 4);

    // 'A' is laid out at (1, -28) and 'B' at (8, -28) from the position, each 8 x 10 texels.
    const std::vector<GlyphPlace> places = {{11, 2, 8, 10, 0, 0}, {18, 2, 8, 10, 8, 0}};
    // Whether the pixel (x, y up) shows an opaque texel of a glyph, with the glyphs' texel rows
    // running down or up the screen.
    auto covered = [&](int32_t x, int32_t y, bool rowsDown) {
        for (const GlyphPlace& place : places) {
            if (x < place.x || x >= place.x + place.width || y < place.y || y >= place.y + place.height)
                continue;
            const int32_t column = place.atlasX + x - place.x;
            const int32_t step = y - place.y;
            const int32_t row = place.atlasY + (rowsDown ? place.height - 1 - step : step);
            if (texels[(size_t(row) * size_t(pageWidth) + size_t(column)) * 4 + 3] == 255) return true;
        }
        return false;
    };
    // Which way the read-back rows and the glyph rows run is taken from the pixels: one of the
    // four readings must match every pixel.
    int32_t best = TextSpriteVulkanPassWidth * TextSpriteVulkanPassHeight;
    for (bool readBackTopDown : {false, true}) {
        for (bool rowsDown : {false, true}) {
            int32_t wrong = 0;
            for (int32_t r = 0; r < TextSpriteVulkanPassHeight; r++) {
                for (int32_t x = 0; x < TextSpriteVulkanPassWidth; x++) {
                    const int32_t y = readBackTopDown ? TextSpriteVulkanPassHeight - 1 - r : r;
                    const std::array<int, 4> expected = covered(x, y, rowsDown)
                                                            ? std::array<int, 4>{255, 255, 255, 255}
                                                            : std::array<int, 4>{0, 0, 0, 255};
                    const size_t i = (size_t(r) * TextSpriteVulkanPassWidth + size_t(x)) * 4;
                    const std::array<int, 4> actual = {pixels[i], pixels[i + 1], pixels[i + 2],
                                                       pixels[i + 3]};
                    if (actual != expected) wrong++;
                }
            }
            best = std::min(best, wrong);
        }
    }
    EXPECT_EQ(best, 0);
    // The glyphs did draw something.
    int32_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] == 255 ? 1 : 0;
    EXPECT_GT(lit, 40);
}

} // namespace
