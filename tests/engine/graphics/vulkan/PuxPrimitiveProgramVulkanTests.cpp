// Every program pair of the shader library on lavapipe: each builds its pipeline and draws a
// full-target quad into a 64x64 texture pass. Plain fills and copies (and the post-process
// programs with their neutral inputs) give known colours; the others match reference pictures
// looked at once and kept in tests/fixtures/graphics/engine/.
#include "tests/support/engine/PuxReferenceImage.h"
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t PrimitiveProgramVulkanSize = 64;
constexpr float PrimitiveProgramVulkanIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// 128 is kept exact through an 8-bit texture, so copies compare byte for byte.
const std::vector<uint8_t> Orange{255, 128, 0, 255};

// Which streams a program's vertex stage reads.
enum Streams {
    Colorless = 0,
    Textured = PuxDrawableTexcoord,
    Coloured = PuxDrawableVertexColor,
    TexturedColoured = PuxDrawableTexcoord | PuxDrawableVertexColor
};

// Repeats the pixel 64 * 64 times; callers pass four RGBA bytes.
std::vector<uint8_t> solid(const std::vector<uint8_t>& pixel) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < PrimitiveProgramVulkanSize * PrimitiveProgramVulkanSize; i++)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

// A gradient (red along x, green along y) opaque inside a centred square and clear around it.
std::vector<uint8_t> pattern() {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < PrimitiveProgramVulkanSize; y++) {
        for (int x = 0; x < PrimitiveProgramVulkanSize; x++) {
            // Opaque only for 16 <= x, y < 48, a 32x32 square, so the blends show where alpha is
            // 0.
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            bytes.insert(bytes.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 160,
                                       static_cast<uint8_t>(inside ? 255 : 0)});
        }
    }
    return bytes;
}

class ProgramVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>();
        ASSERT_TRUE(window->ready);
        library = std::make_unique<PuxShaderLibrary>();
        PuxSharedShaderLibrary = library.get();
    }
    void TearDown() override {
        for (PuxObject* object : kept)
            PuxRelease(object);
        kept.clear();
        window.reset();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }

    // EXPECT rather than ASSERT, because the helper returns a value; the texture is still kept for
    // release.
    PuxTexture2D* texture(const std::vector<uint8_t>& pixels) {
        auto* made = PuxNewKept<PuxTexture2D>();
        kept.push_back(made);
        EXPECT_TRUE(made->initWithRGBA8Pixels(pixels.data(), PrimitiveProgramVulkanSize,
                                              PrimitiveProgramVulkanSize, PuxTextureOptions{}));
        return made;
    }

    // A drawable of library shader id covering the target as a strip: clip-space corners (the
    // unit square for the debug-lines program), texcoords 0..1, and the vertex colour.
    PuxGraphicsDrawable* quad(int32_t id, uint32_t streams, const float* vertexColour = nullptr) {
        auto* drawable = PuxNewKept<PuxGraphicsDrawable>();
        kept.push_back(drawable);
        drawable->setRenderState(library->shaderWithID(id), PuxDrawableTriangleStrip, PuxDrawableOptions{});
        // Shader 16 takes the unit square 0..1; every other id takes clip space -1..1.
        const float low = id == 16 ? 0.0f : -1.0f;
        PuxGraphicsDrawable::MeshWriter writer;
        drawable->beginVerticesNoIndex(writer, streams, 4);
        for (uint32_t i = 0; i < 4; i++) {
            // Strip order from the index bits: i = 0 (low, low), 1 (1, low), 2 (low, 1), 3 (1, 1),
            // with texcoords s, t being 0 or 1.
            const float s = static_cast<float>(i & 1);
            const float t = static_cast<float>(i >> 1);
            writer.setPosition(i, s != 0 ? 1.0f : low, t != 0 ? 1.0f : low);
            writer.setTexcoord(i, s, t);
            // Without vertexColour no colours are written; callers pass one only when the streams
            // include Coloured.
            if (vertexColour != nullptr)
                writer.setColor(i, vertexColour[0], vertexColour[1], vertexColour[2], vertexColour[3]);
        }
        drawable->commitVertices(writer);
        // An identity model-view, so clip-space positions pass through unchanged.
        drawable->setUniformMatrix("modelViewMatrix", PrimitiveProgramVulkanIdentity);
        return drawable;
    }

    // The drawable drawn once into a 64x64 pass cleared to the colour under an identity projection.
    std::vector<uint8_t> draw(PuxGraphicsDrawable* drawable, PuxColor clear = PuxColor{0, 0, 0, 1}) {
        return window->texturePass(PrimitiveProgramVulkanSize, PrimitiveProgramVulkanSize, &clear,
                                   [&](PuxGraphicsRenderer* renderer) {
                                       renderer->setProjection(PrimitiveProgramVulkanIdentity);
                                       drawable->draw();
                                   });
    }

    // Compares every pixel against a solid target under a tolerance argument of 1.
    void expectSolid(int32_t id, PuxGraphicsDrawable* drawable, const std::vector<uint8_t>& pixel) {
        std::string first;
        EXPECT_EQ(PuxDifferingPixels(draw(drawable), solid(pixel), 1, &first), 0u)
            << "shader " << id << ": " << first;
    }

    void expectReference(int32_t id, PuxGraphicsDrawable* drawable, const char* name) {
        // Mid grey under the picture, so that multiplying and subtracting show.
        const std::vector<uint8_t> actual = draw(drawable, PuxColor{0.5f, 0.5f, 0.5f, 1});
        std::string first;
        const size_t count = PuxDifferingPixels(
            actual, PuxReadReferencePNG(std::string(GLOAMRUN_FIXTURES) + "/graphics/engine/" + name), 2,
            &first);
        // Compared with 2 as the tolerance argument; on a mismatch, when GLOAMRUN_ACTUAL_IMAGES is
        // set, the full 16384-byte picture is written for inspection.
        EXPECT_EQ(count, 0u) << "shader " << id << " (" << name << "): " << first;
        const char* folder = std::getenv("GLOAMRUN_ACTUAL_IMAGES");
        if (count != 0 && folder != nullptr && *folder != '\0' &&
            actual.size() == PrimitiveProgramVulkanSize * PrimitiveProgramVulkanSize * 4u)
            PuxWriteReferencePNG(std::string(folder) + "/" + name, PrimitiveProgramVulkanSize,
                                 PrimitiveProgramVulkanSize, actual);
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
    std::vector<PuxObject*> kept;
};

TEST_F(ProgramVulkanTest, FillsAndCopiesGiveTheirColours) {
    const float blue[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    const float magenta[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    // 0.2, 0.4 and 0.6 of 255 give 51, 102 and 153.
    const std::vector<uint8_t> bluePixel{51, 102, 153, 255};
    PuxTexture2D* orange = texture(solid(Orange));
    // Ids 0 and 1 fill from the color uniform, id 4 from the vertex colour.
    for (int32_t id : {0, 1}) {
        PuxGraphicsDrawable* fill = quad(id, Colorless);
        fill->setUniformVec4("color", blue);
        expectSolid(id, fill, bluePixel);
    }
    PuxGraphicsDrawable* varying = quad(4, Coloured, blue);
    expectSolid(4, varying, bluePixel);
    PuxGraphicsDrawable* lines = quad(16, Colorless);
    lines->setUniformVec4("color", blue);
    lines->setUniformMatrix("modelViewProj", PrimitiveProgramVulkanIdentity);
    const float low[2] = {-1, -1};
    const float high[2] = {1, 1};
    // With bounds -1..1 around the unit-square vertices, the lines program is expected to cover
    // the whole target in blue.
    lines->setUniformVec2("vertex_min", low);
    lines->setUniformVec2("vertex_max", high);
    expectSolid(16, lines, bluePixel);
    // Ids 2 and 15 copy the orange texture as it is.
    for (int32_t id : {2, 15}) {
        PuxGraphicsDrawable* copy = quad(id, Textured);
        copy->setUniformTexture("colorMap", orange);
        expectSolid(id, copy, Orange);
    }
    PuxGraphicsDrawable* tinted = quad(5, TexturedColoured, magenta);
    tinted->setUniformTexture("colorMap", orange);
    // Orange times magenta: 255 * 1 = 255, 128 * 0.5 = 64 and 0 * 1 = 0.
    expectSolid(5, tinted, {255, 64, 0, 255});
}

TEST_F(ProgramVulkanTest, PostProcessingWithNeutralInputsCopies) {
    PuxTexture2D* orange = texture(solid(Orange));
    // A grey overlay with zero alpha, expected to leave the base layer unchanged for ids 22 and
    // 24.
    PuxTexture2D* grey = texture(solid({128, 128, 128, 0}));
    for (int32_t id : {22, 24}) {
        PuxGraphicsDrawable* merged = quad(id, Textured);
        merged->setUniformTexture("baseLayer", orange);
        merged->setUniformTexture("overlayLayer", grey);
        expectSolid(id, merged, Orange);
    }
    PuxGraphicsDrawable* lit = quad(23, Textured);
    const float one[4] = {1, 1, 1, 1};
    const float dynamic[4] = {0, 0, 0, 1};
    const float none[4] = {0, 0, 0, 0};
    lit->setUniformTexture("colorMap", orange);
    // A clear light map with full ambient and midtone, and no shadow or highlight colour, must
    // leave the orange as it is.
    lit->setUniformTexture("lightMap", texture(solid({0, 0, 0, 0})));
    lit->setUniformVec4("ambientFactor", one);
    lit->setUniformVec4("dynamicFactor", dynamic);
    lit->setUniformVec4("shadowColor", none);
    lit->setUniformVec4("midtoneColor", one);
    lit->setUniformVec4("highlightColor", none);
    lit->setUniformFloat("highlightIntensity", 1);
    lit->setUniformFloat("highlightPower", 4);
    expectSolid(23, lit, Orange);
    PuxGraphicsDrawable* distorted = quad(25, Textured);
    const float frequency[2] = {10, 10};
    const float zero[2] = {0, 0};
    distorted->setUniformTexture("colorMap", orange);
    // Normal-map bytes close to a flat normal, with zero amplitude, time and offset, so the
    // distortion must not move any pixel.
    distorted->setUniformTexture("normalMap", texture(solid({127, 127, 255, 255})));
    distorted->setUniformVec2("frequency", frequency);
    distorted->setUniformVec2("amplitude", zero);
    distorted->setUniformVec2("time", zero);
    distorted->setUniformVec2("offset", zero);
    expectSolid(25, distorted, Orange);
}

TEST_F(ProgramVulkanTest, BlendsMasksAndOutlinesMatchTheirReferences) {
    PuxTexture2D* picture = texture(pattern());
    // The tint's alpha of 0.8 and the half-red vertex colour make the blends differ from a plain
    // copy.
    const float tint[4] = {1.0f, 0.75f, 0.5f, 0.8f};
    const float vertexColour[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    const struct {
        int32_t id;
        uint32_t streams;
        const char* name;
    } cases[] = {{3, Textured, "shader-03-mask.png"},
                 {6, TexturedColoured, "shader-06-mask-vc.png"},
                 {7, Textured, "shader-07-add.png"},
                 {8, Textured, "shader-08-multiply.png"},
                 {9, Textured, "shader-09-subtract.png"},
                 {10, Textured, "shader-10-screen.png"},
                 {11, TexturedColoured, "shader-11-add-vc.png"},
                 {12, TexturedColoured, "shader-12-multiply-vc.png"},
                 {13, TexturedColoured, "shader-13-subtract-vc.png"},
                 {14, TexturedColoured, "shader-14-screen-vc.png"},
                 {21, Textured, "shader-21-pixel-outline.png"}};
    for (const auto& c : cases) {
        PuxGraphicsDrawable* drawable =
            quad(c.id, c.streams, (c.streams & Coloured) != 0 ? vertexColour : nullptr);
        drawable->setUniformTexture("colorMap", picture);
        // Shader 21 gets no color uniform; the others are tinted.
        if (c.id != 21) drawable->setUniformVec4("color", tint);
        expectReference(c.id, drawable, c.name);
    }
}

} // namespace
