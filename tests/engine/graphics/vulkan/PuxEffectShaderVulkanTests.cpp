// The four effect shaders on lavapipe: each takes a 48x48 picture in a 64x64 texture pass with a
// seeded generator and a fixed clock, builds its own mesh, and draws; the result matches a
// reference picture looked at once and kept in tests/fixtures/graphics/engine/ (the sheen and
// distortion with their default images from tests/fixtures/graphics/effects/).
#include "tests/support/engine/PuxReferenceImage.h"
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxRandom.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxEffectShaders.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Size is the side of both the picture and the texture pass; with it, PixelsToClip scales by 2/64,
// so pixel 8 lands at 8 * 2/64 - 1 = -0.75 and pixel 56 at 0.75 in clip space.
constexpr int32_t Size = 64;
// Handed to the renderer as its projection, so only the drawable's own matrix places the vertices.
constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Pixels 0..64 onto clip space -1..1.
constexpr float PixelsToClip[16] = {2.0f / Size, 0, 0, 0, 0, 2.0f / Size, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};

// Red along x, green along y, and a checker of blue: every bend and sway shows.
std::vector<uint8_t> picture() {
    // Rows go top to bottom with four RGBA bytes each, 64 * 64 * 4 = 16384 bytes in all. x * 4
    // tops out at 252, so no channel wraps. Blue comes in 8-pixel cells: at x = 10, y = 3, (1 + 0)
    // % 2 = 1 gives 200.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < Size; y++)
        for (int x = 0; x < Size; x++)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                                       static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 200), 255});
    return bytes;
}

// Each test gets a fresh lavapipe window and a fresh shader library installed as the shared one, a
// fixed clock and seed, and the picture texture; TearDown undoes all of it.
class EffectShaderVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The thread's autorelease pool is set up before any Pux object is made; TearDown drains
        // it last.
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>();
        ASSERT_TRUE(window->ready);
        library = std::make_unique<PuxShaderLibrary>();
        // Code that reads PuxSharedShaderLibrary now uses this instance; TearDown clears the
        // pointer before the library is destroyed.
        PuxSharedShaderLibrary = library.get();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/graphics/effects");
        // A fixed clock: 37.25 s in frames of a quarter second.
        library->resetTime();
        for (int i = 0; i < 149; i++)
            library->advanceTime(0.25f);
        library->setSheenOffset(PuxPoint(0.125f, 0.25f));
        // Pushed seed; TearDown pops it first, so seed pushes and pops stay paired.
        PuxRandomPushSeed(2024);
        pictureTexture = PuxNewKept<PuxTexture2D>();
        // The temporary from picture() lives until this call returns, so the pixel pointer stays
        // valid while the texture is filled.
        ASSERT_TRUE(pictureTexture->initWithRGBA8Pixels(picture().data(), Size, Size, PuxTextureOptions{}));
    }
    void TearDown() override {
        // Release order: the seed, then the kept drawables and the picture texture, then the
        // window, then the clock and sheen offset reset, the search paths, the shared pointer and
        // the library, and the pool drain last.
        PuxRandomPopSeed();
        for (PuxObject* object : kept)
            PuxRelease(object);
        kept.clear();
        PuxRelease(pictureTexture);
        window.reset();
        library->resetTime();
        library->setSheenOffset(PuxPoint(0, 0));
        PuxResetSearchPaths();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }

    // The shader of the descriptor taking the picture over pixels (8, 8)-(56, 56), its mesh
    // built by the shader (or the plain quad) and its values applied, drawn once over mid grey.
    std::vector<uint8_t> drawEffect(PuxShader* shader) {
        // Kept so that TearDown releases it; every call adds one more drawable.
        auto* drawable = PuxNewKept<PuxGraphicsDrawable>();
        kept.push_back(drawable);
        drawable->setRenderState(shader, PuxDrawableTriangleStrip, PuxDrawableOptions{});
        const PuxQuad quad{{PuxPoint(8, 8), PuxPoint(56, 8), PuxPoint(8, 56), PuxPoint(56, 56)}};
        const PuxQuad texQuad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};
        // The strip runs top-left, top-right, bottom-left, bottom-right over a 48x48 square. When
        // buildMesh returns false, the drawable falls back to the plain quad with texcoords 0..1.
        if (!shader->buildMesh(drawable, quad, texQuad)) drawable->setQuad(quad, texQuad);
        drawable->setUniformTexture("colorMap", pictureTexture);
        drawable->setUniformMatrix("modelViewProj", PixelsToClip);
        // The shader writes its own values onto the drawable after the texture and matrix are set.
        shader->applyUniforms(drawable, 0);
        const PuxColor grey{0.5f, 0.5f, 0.5f, 1};
        // The pass clears the 64x64 target to grey, runs the lambda, and returns the read-back
        // bytes. The lambda captures by reference, which holds because it runs inside this call.
        return window->texturePass(Size, Size, &grey, [&](PuxGraphicsRenderer* renderer) {
            renderer->setProjection(Identity);
            drawable->draw();
        });
    }

    void expectReference(const std::vector<uint8_t>& actual, const char* name) {
        std::string first;
        // Compared with 2 as the tolerance argument, where the neutral-parameter check uses 1;
        // first receives the text that the failure message prints.
        const size_t count = PuxDifferingPixels(
            actual, PuxReadReferencePNG(std::string(GLOAMRUN_FIXTURES) + "/graphics/engine/" + name), 2,
            &first);
        EXPECT_EQ(count, 0u) << name << ": " << first;
        const char* folder = std::getenv("GLOAMRUN_ACTUAL_IMAGES");
        // The actual picture is written only on a mismatch, only when GLOAMRUN_ACTUAL_IMAGES is
        // set and not empty, and only for a full 16384-byte read-back.
        if (count != 0 && folder != nullptr && *folder != '\0' && actual.size() == Size * Size * 4u)
            PuxWriteReferencePNG(std::string(folder) + "/" + name, Size, Size, actual);
    }

    // Builds a descriptor dictionary whose "shader" key names the effect and whose other entries
    // are string pairs, then asks the library to resolve it; callers assert the result is not
    // null.
    PuxShader* resolve(const char* shaderName,
                       std::initializer_list<std::pair<const char*, const char*>> entries) {
        auto* descriptor = PuxNew<PuxDictionary>();
        descriptor->set(PuxNew<PuxString>("shader"), PuxNew<PuxString>(shaderName));
        for (const auto& entry : entries)
            descriptor->set(PuxNew<PuxString>(entry.first), PuxNew<PuxString>(entry.second));
        return library->resolveShader(descriptor);
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
    PuxTexture2D* pictureTexture = nullptr;
    std::vector<PuxObject*> kept;
};

TEST_F(EffectShaderVulkanTest, EachEffectMatchesItsReference) {
    struct Case {
        PuxShader* shader;
        const char* name;
    };
    // Ids 17 and 18 come straight from the library with their default values; 19 and 20 are
    // resolved from descriptors.
    const Case cases[] = {
        {library->shaderWithID(17), "effect-17-distortion.png"},
        {library->shaderWithID(18), "effect-18-foliage.png"},
        {resolve("Writhing", {{"frequency", "(2,2)"}, {"amplitude", "(1,1)"}, {"speed", "(10,10)"}}),
         "effect-19-writhing.png"},
        {resolve("Sheen", {{"image", "DefaultSheen.png"},
                           {"color", "{1,0.9,0.6,1}"},
                           {"scale", "(1,1)"},
                           {"parallax", "(1,1)"}}),
         "effect-20-sheen.png"},
    };
    for (const Case& c : cases) {
        // Stops at the first shader that failed to resolve and names its picture.
        ASSERT_NE(c.shader, nullptr) << c.name;
        expectReference(drawEffect(c.shader), c.name);
    }
}

// Shader id 2 draws the untouched picture with the same quad; each effect with neutral parameters
// must then match it under a tolerance argument of 1.
TEST_F(EffectShaderVulkanTest, EffectsWithNeutralParametersDrawThePictureAsIs) {
    // The plain textured shader with the same placement as the reference.
    auto* plain = PuxNewKept<PuxGraphicsDrawable>();
    kept.push_back(plain);
    plain->setRenderState(library->shaderWithID(2), PuxDrawableTriangleStrip, PuxDrawableOptions{});
    const PuxQuad quad{{PuxPoint(8, 8), PuxPoint(56, 8), PuxPoint(8, 56), PuxPoint(56, 56)}};
    const PuxQuad texQuad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};
    plain->setQuad(quad, texQuad);
    plain->setUniformTexture("colorMap", pictureTexture);
    plain->setUniformMatrix("modelViewMatrix", PixelsToClip);
    const PuxColor grey{0.5f, 0.5f, 0.5f, 1};
    const std::vector<uint8_t> expected =
        window->texturePass(Size, Size, &grey, [&](PuxGraphicsRenderer* renderer) {
            renderer->setProjection(Identity);
            plain->draw();
        });
    // A short read-back fails here, before it can be compared.
    ASSERT_EQ(expected.size(), Size * Size * 4u);

    const struct {
        PuxShader* shader;
        const char* name;
    } cases[] = {
        {resolve("Distortion", {{"amount", "(0,0)"}, {"scale", "(1,1)"}}),
         "distortion without amount or image"},
        {resolve("Foliage",
                 {{"speed", "(10,10)"}, {"sway", "(0,0)"}, {"shear", "(0,0)"}, {"weight", "{1,1,1,1}"}}),
         "foliage without sway"},
        {resolve("Writhing", {{"frequency", "(2,2)"}, {"amplitude", "(0,0)"}}), "writhing without amplitude"},
        {resolve("Sheen", {{"image", "DefaultSheen.png"}, {"color", "{1,1,1,0}"}, {"scale", "(1,1)"}}),
         "sheen of no alpha"},
        {resolve("Sheen", {{"color", "{1,1,1,1}"}, {"scale", "(1,1)"}}), "sheen without image"},
    };
    for (const auto& c : cases) {
        std::string first;
        EXPECT_EQ(PuxDifferingPixels(drawEffect(c.shader), expected, 1, &first), 0u)
            << c.name << ": " << first;
    }
}

} // namespace
