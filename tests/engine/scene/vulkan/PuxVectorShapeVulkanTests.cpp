// Vector shapes on lavapipe with the engine's own shader variant (4, 2): a filled circle drawn in
// a texture pass under an orthographic projection of the pass.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsPath.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxVectorShape.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Side of the square pass; the circle of radius 20 is centred at (32, 32), leaving 12 pixels
// between it and each edge.
constexpr int32_t VectorShapeVulkanSide = 64;

// Index of (x, y) in the packed RGBA read-back: (y * 64 + x) * 4, so (32, 32) is at 8320.
std::array<int, 4> vectorShapeVulkanPixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t i = (size_t(y) * VectorShapeVulkanSide + size_t(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

TEST(VectorShapeVulkanTest, AFilledCircleColoursTheCentreAndLeavesTheCornersClear) {
    PuxAutoreleasePoolSetUpThread();
    {
        PuxVulkanWindowFixture window;
        ASSERT_TRUE(window.ready);
        PuxShaderLibrary library;
        // The shape's drawing finds its shader variant through this shared pointer; it is reset to
        // null before the library's scope ends.
        PuxSharedShaderLibrary = &library;
        {
            PuxAutoreleaseScope pool;
            PuxRef<PuxVectorShape> shape;
            // The ref adopts the kept object from PuxNewKept, so it is released when the ref goes
            // out of scope.
            shape.adopt(PuxNewKept<PuxVectorShape>());
            PuxGraphicsPath builder;
            // The builder is handed to the shape before the path is built, and the finished path
            // is passed back in with setPath.
            shape->setShape(builder);
            builder.beginPath();
            builder.setFillColor(PuxColor{1, 1, 1, 1});
            // The circle is built around the local origin; setPosition later moves that origin to
            // the pass's centre.
            builder.addCircle(PuxPoint(0, 0), 20);
            shape->setPath(builder);
            // The builder is destroyed only after setPath has taken the finished path.
            builder.destroy();
            // Waiting for the mesh upload makes sure the pass draws the finished mesh and not an
            // empty one.
            shape->drawable->waitForMeshUpload();
            // A green colour over the white fill is why the centre is expected to have its green
            // channel above 128.
            shape->setColor(PuxColor{0, 1, 0, 1});
            shape->setPosition(PuxPoint(32, 32));

            const PuxColor clear{0, 0, 0, 1};
            const std::vector<uint8_t> pixels = window.texturePass(
                VectorShapeVulkanSide, VectorShapeVulkanSide, &clear, [&](PuxGraphicsRenderer*) {
                    PuxSetOrthoProjection(0, VectorShapeVulkanSide, 0, VectorShapeVulkanSide);
                    PuxMatrixStackReset();
                    shape->render();
                });
            ASSERT_EQ(pixels.size(), size_t(VectorShapeVulkanSide) * VectorShapeVulkanSide * 4);
            const std::array<int, 4> clearPixel{0, 0, 0, 255};
            const std::array<int, 4> centre = vectorShapeVulkanPixelAt(pixels, 32, 32);
            EXPECT_NE(centre, clearPixel);
            EXPECT_GT(centre[1], 128);
            // Each corner is about 45 pixels from (32, 32), well outside the radius of 20, so all
            // four must keep the exact clear colour.
            for (const auto& [x, y] : {std::pair{0, 0},
                                       {VectorShapeVulkanSide - 1, 0},
                                       {0, VectorShapeVulkanSide - 1},
                                       {VectorShapeVulkanSide - 1, VectorShapeVulkanSide - 1}})
                EXPECT_EQ(vectorShapeVulkanPixelAt(pixels, x, y), clearPixel) << x << "," << y;
        }
        // Shaders are released before the shared pointer is cleared and before the library and
        // window are destroyed.
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
    }
    PuxAutoreleasePoolDrainAll();
}

} // namespace
