// What the image and batcher tests share: the engine graphics on the recording device with a
// shader library whose shader 2 is a recording shader declaring every value an image or a batch
// record binds, textures of known size kept for the test, and one-frame recording of draws.
#pragma once

#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "platform/graphics/QYTexture.h"

#include <functional>
#include <vector>

constexpr const char* ImageTestManifest = "constant color 0x18000004\n"
                                          "constant modelViewMatrix 0x98004004\n"
                                          "constant modelViewProj 0x98004004\n"
                                          "constant textureMatrix 0x98004004\n"
                                          "constant pixelPerfect 0x18000002\n"
                                          "resource colorMap\n";

class ImageTestLibrary : public PuxShaderLibrary {
public:
    PuxShader* createShader(int32_t id) override {
        if (id != 2) return PuxShaderLibrary::createShader(id);
        auto* made = PuxNewKept<PuxShader>();
        const float white[4] = {1, 1, 1, 1};
        const float zero2[2] = {0, 0};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        made->graphicsShader()->setupWithSources(
            ImageTestManifest, "", 2, PuxShaderDefaultVec4, "color", white, PuxShaderDefaultMatrix,
            "modelViewMatrix", identity, PuxShaderDefaultMatrix, "modelViewProj", identity,
            PuxShaderDefaultMatrix, "textureMatrix", identity, PuxShaderDefaultVec2, "pixelPerfect", zero2,
            PuxShaderDefaultEnd);
        return made;
    }
};

class ImageTest : public DrawableTest {
protected:
    void SetUp() override {
        DrawableTest::SetUp();
        PuxSharedShaderLibrary = &library;
        PuxMatrixStackReset();
    }
    void TearDown() override {
        PuxImageBatcherEndCurrent();
        PuxSharedCache()->removeAll();
        DrawableTest::TearDown();
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
    }

    // A texture of the size whose pixel (x, y) is (x, y, 7, 255), kept for the test.
    PuxTexture2D* newTexture(int32_t width, int32_t height, bool storedFlipped = false) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (int32_t y = 0; y < height; y++) {
            for (int32_t x = 0; x < width; x++) {
                uint8_t* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                pixel[0] = uint8_t(x);
                pixel[1] = uint8_t(y);
                pixel[2] = 7;
                pixel[3] = 255;
            }
        }
        auto* texture = keep(PuxNewKept<PuxTexture2D>());
        EXPECT_TRUE(texture->initWithRGBA8Pixels(pixels.data(), width, height, PuxTextureOptions()));
        if (storedFlipped) QYTextureSetFlipped(texture->platformTexture, true);
        return texture;
    }

    // A new image of the texture as imageWithTexture makes it, then centred as the defaults centre
    // a loaded one.
    PuxImage* centredImage(PuxGraphicsTexture* texture) {
        PuxImage* image = keep(PuxRetain(PuxImage::imageWithTexture(texture)));
        image->anchor = PuxPoint(float(texture->width()) / 2, float(texture->height()) / 2);
        return image;
    }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    // One frame with one window pass, identity projection and stack, running draw.
    std::vector<QYTestRecordedDraw> record(const std::function<void()>& draw) {
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_TRUE(renderer->beginFrame());
        EXPECT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
        renderer->setProjection(identity);
        PuxMatrixStackReset();
        draw();
        renderer->endPass();
        renderer->endFrame();
        return QYTestGraphicsTakeRecordedDraws(platformRenderer);
    }

    ImageTestLibrary library;
};
