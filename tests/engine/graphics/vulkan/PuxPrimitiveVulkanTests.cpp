// The draw primitives on lavapipe with the engine's own programs: a filled rectangle and a filled
// circle drawn into a 64x64 texture pass under an identity view and stack, read back.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Side of the square read-back texture; pixelAt's row stride and the left-half boundary of 32
// columns in the rectangle test both come from this value.
constexpr int32_t PrimitiveVulkanSize = 64;
// The pass's clear colour, which reads back as the bytes {0, 0, 0, 255} wherever nothing is drawn.
constexpr PuxColor Black{0, 0, 0, 1};
constexpr PuxColor Red{1, 0, 0, 1};

// Reads one RGBA8 pixel from tightly packed rows of 64 pixels at index (y * 64 + x) * 4, so (2,
// 32) starts at byte 8200; the bytes are widened to int so that gtest prints failures as numbers.
std::vector<int> pixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * PrimitiveVulkanSize + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

class PrimitiveVulkanTest : public ::testing::Test {
protected:
    // The autorelease pool is set up before the window fixture is built, and a failed fixture
    // stops the test before its body runs; the library is published through the global
    // PuxSharedShaderLibrary for the length of the test.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>();
        ASSERT_TRUE(window->ready);
        library = std::make_unique<PuxShaderLibrary>();
        PuxSharedShaderLibrary = library.get();
    }
    // The window goes first, and the global pointer is cleared before the library is destroyed so
    // that it never points at a freed library; the pool is drained last.
    void TearDown() override {
        window.reset();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }
    // A 64x64 pass cleared to black with an identity view-projection and stack.
    std::vector<uint8_t> pass(const std::function<void()>& draw) {
        return window->texturePass(
            PrimitiveVulkanSize, PrimitiveVulkanSize, &Black, [&](PuxGraphicsRenderer* renderer) {
                // With an identity view-projection, primitive coordinates are clip coordinates, so
                // -1..1 spans the whole 64-pixel texture on each axis.
                const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                renderer->setProjection(identity);
                // Empties the matrix stack so the draw starts from the identity and not from
                // whatever transform was left on it earlier.
                PuxMatrixStackReset();
                draw();
            });
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
};

// The rectangle spans clip x from -1 to 0, which maps to pixel columns 0 to 31: the left 32 of 64
// columns are red and the rest keep the clear colour.
TEST_F(PrimitiveVulkanTest, AFilledRectCoversTheLeftHalf) {
    const std::vector<uint8_t> pixels = pass([] {
        PuxDrawFilledRect(PuxRect{PuxPoint(-1, -1), PuxPoint(0, 1)}, Red);
    });
    ASSERT_EQ(pixels.size(), static_cast<size_t>(PrimitiveVulkanSize * PrimitiveVulkanSize * 4));
    for (int y = 0; y < PrimitiveVulkanSize; y++) {
        for (int x = 0; x < PrimitiveVulkanSize; x++) {
            const std::vector<int> expected =
                x < 32 ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{0, 0, 0, 255};
            // ASSERT stops at the first wrong pixel; the streamed x,y names it.
            ASSERT_EQ(pixelAt(pixels, x, y), expected) << x << "," << y;
        }
    }
}

// A radius-1 circle at the origin touches the middle of each edge, but the corners lie at a
// distance of about 1.41 and stay black.
TEST_F(PrimitiveVulkanTest, AFilledCircleLeavesTheCornersBlack) {
    const std::vector<uint8_t> pixels = pass([] { PuxDrawFilledCircle(PuxPoint(0, 0), 1, Red); });
    ASSERT_EQ(pixels.size(), static_cast<size_t>(PrimitiveVulkanSize * PrimitiveVulkanSize * 4));
    const std::vector<int> black{0, 0, 0, 255};
    const std::vector<int> red{255, 0, 0, 255};
    for (const auto& corner : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        EXPECT_EQ(pixelAt(pixels, corner.first, corner.second), black);
    EXPECT_EQ(pixelAt(pixels, 32, 32), red);
    EXPECT_EQ(pixelAt(pixels, 31, 31), red);
    // Pixel column 2 has its centre at clip x = (2.5 / 64) * 2 - 1 ≈ -0.92, which is inside radius
    // 1 on the horizontal centre line, so it is red.
    EXPECT_EQ(pixelAt(pixels, 2, 32), red);
}

} // namespace
