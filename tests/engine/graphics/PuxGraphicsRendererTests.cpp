// The engine renderer on the recording renderer: pass descriptions, the fixed 2D state and its
// order, viewport and scissor kept in points and applied in pixels, refused passes, the configure
// failures, the empty clearing frame, and the foundation's viewport reaching the platform.
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "runtime/KZObject.h"
#include "tests/support/RecordingApp.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The renderer's lines of the trace, without the recording renderer's prefix.
std::vector<std::string> rendererLines(const std::string& trace) {
    const std::string prefix = "QYTestGraphicsRenderer ";
    std::vector<std::string> lines;
    std::istringstream stream(trace);
    for (std::string line; std::getline(stream, line);) {
        // rfind from position 0 can only match at the start, so this keeps just the lines that
        // begin with the recording renderer's prefix, strips that prefix, and drops whatever other
        // recorders wrote into the same trace.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

// A 4x4 matrix here is 16 floats with its diagonal at indices 0, 5, 10 and 15, exactly the indices
// below 16 that divide by 5; every other element must be zero.
void expectIdentity(const Matrix4& matrix) {
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(matrix.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
}

// Compares field by field so that a failure names the coordinate that differs.
void expectRect(PuxViewportRect actual, PuxViewportRect expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST(PuxGraphicsRendererTest, AWindowPassOnAScaledTargetSetsTheWholeTargetInPixelsAndThe2DState) {
    // 640 by 360 points at scale 2 make a 1280 by 720 pixel window target, the numbers the
    // platform lines below must carry.
    PuxRecordingGraphicsFixture graphics(640, 360, 2);
    ASSERT_TRUE(graphics.ready);
    PuxGraphicsRenderer* renderer = graphics.renderer();
    // View and projection are filled with 3s before the pass, so the identity checks further down
    // pass only if beginning the pass reset both.
    Matrix4 skewed{};
    for (float& element : skewed.m)
        element = 3.0f;
    QYRendererSetViewAndProjection(graphics.platformRenderer, &skewed, &skewed);

    ASSERT_TRUE(renderer->beginFrame());
    // Cleared after beginFrame so the trace holds only what the window pass itself asked for.
    graphics.clearTrace();
    ASSERT_TRUE(renderer->beginWindowPassClearing(nullptr));
    const std::vector<std::string> lines = rendererLines(graphics.trace());
    // Seven lines: the pass's begin line followed by the six fixed-state calls compared below.
    ASSERT_EQ(lines.size(), 7u) << graphics.trace();
    // With no colour given, mask 0x110 turns on the depth and stencil clears (0x10 and 0x100, as
    // the next test shows) but not the colour clear, at depth 1 and stencil 0.
    EXPECT_EQ(lines[0].substr(lines[0].find(" flags=")), " flags=0x0 clears={0x110, (0, 0, 0, 0), 1, 0}");
    const std::vector<std::string> rest(lines.begin() + 1, lines.end());
    // The fixed 2D state in its order: viewport over the whole target, scissor off but set to the
    // same rect, then the depth, depth clip, stencil and cull modes.
    EXPECT_EQ(rest, (std::vector<std::string>{"setViewport 0 0 1280 720", "setScissorRect off 0 0 1280 720",
                                              "setDepthMode 1 2", "setDepthClipMode 2", "setStencilModes 1 1",
                                              "setCullMode 1"}));
    expectIdentity(graphics.platformRenderer->state.view);
    expectIdentity(graphics.platformRenderer->state.projection);
    // The renderer reports in points, 640 by 360, although the platform was given 1280 by 720.
    expectRect(renderer->viewport(), {0, 0, 640, 360});
    expectRect(renderer->scissor(), {0, 0, 640, 360});
    EXPECT_EQ(renderer->contentScale(), 2.0f);
    EXPECT_EQ(renderer->targetSize().width, 640);
    EXPECT_EQ(renderer->targetSize().height, 360);
    EXPECT_EQ(renderer->textureTarget(), nullptr);

    graphics.clearTrace();
    renderer->endPass();
    renderer->endFrame();
    EXPECT_EQ(renderer->textureTarget(), nullptr);
    const std::vector<std::string> ending = rendererLines(graphics.trace());
    ASSERT_EQ(ending.size(), 2u);
    EXPECT_EQ(ending[0], "endPass");
    // Only the start of the endFrame line is checked; the rest of it is not compared.
    EXPECT_EQ(ending[1].rfind("endFrame", 0), 0u);
}

TEST(PuxGraphicsRendererTest, EachGivenClearValueTurnsItsClearOn) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    PuxGraphicsRenderer* renderer = graphics.renderer();
    const PuxColor color{0.0f, 0.5f, 1.0f, 1.0f};
    const float depth = 0.25f;
    const uint32_t stencil = 7;
    // A null pointer leaves that clear off. Each clears string holds the mask (0x1 colour, 0x10
    // depth, 0x100 stencil), then the colour, depth and stencil values, falling back to colour 0,
    // depth 1 and stencil 0 where nothing is given.
    struct Case {
        const PuxColor* color;
        const float* depth;
        const uint32_t* stencil;
        const char* clears;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "{0x0, (0, 0, 0, 0), 1, 0}"},
        {&color, nullptr, nullptr, "{0x1, (0, 0.5, 1, 1), 1, 0}"},
        {nullptr, &depth, nullptr, "{0x10, (0, 0, 0, 0), 0.25, 0}"},
        {nullptr, nullptr, &stencil, "{0x100, (0, 0, 0, 0), 1, 7}"},
        {&color, &depth, &stencil, "{0x111, (0, 0.5, 1, 1), 0.25, 7}"},
    };
    ASSERT_TRUE(renderer->beginFrame());
    for (const Case& entry : cases) {
        graphics.clearTrace();
        ASSERT_TRUE(renderer->beginWindowPass(entry.color, entry.depth, entry.stencil));
        renderer->endPass();
        const std::vector<std::string> lines = rendererLines(graphics.trace());
        ASSERT_FALSE(lines.empty());
        // Adding 7 skips the characters of "clears=" itself, leaving only the braces to compare.
        EXPECT_EQ(lines[0].substr(lines[0].find("clears=") + 7), entry.clears);
    }
    graphics.clearTrace();
    // beginWindowPassClearing turns all three clears on although only a colour is given: mask
    // 0x111, with depth falling back to 1 and stencil to 0.
    ASSERT_TRUE(renderer->beginWindowPassClearing(&color));
    renderer->endPass();
    const std::vector<std::string> lines = rendererLines(graphics.trace());
    EXPECT_EQ(lines[0].substr(lines[0].find("clears=") + 7), "{0x111, (0, 0.5, 1, 1), 1, 0}");
    renderer->endFrame();
}

TEST(PuxGraphicsRendererTest, ViewportAndScissorAreKeptInPointsAndAppliedInPixels) {
    // At scale 1.5 each point value becomes one and a half pixels, so viewport 10, 20, 30, 40
    // becomes 15, 30, 45, 60.
    PuxRecordingGraphicsFixture graphics(400, 300, 1.5f);
    ASSERT_TRUE(graphics.ready);
    PuxGraphicsRenderer* renderer = graphics.renderer();
    ASSERT_TRUE(renderer->beginFrame());
    ASSERT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
    graphics.clearTrace();
    renderer->setViewport({10, 20, 30, 40});
    // Scissor 2, 4, 6, 8 at 1.5 becomes 3, 6, 9, 12 pixels.
    renderer->setScissor(true, {2, 4, 6, 8});
    // Turning the scissor off keeps its rect: the third line repeats 3 6 9 12, now marked off.
    renderer->applyScissor(false);
    EXPECT_EQ(rendererLines(graphics.trace()),
              (std::vector<std::string>{"setViewport 15 30 45 60", "setScissorRect on 3 6 9 12",
                                        "setScissorRect off 3 6 9 12"}));
    expectRect(renderer->viewport(), {10, 20, 30, 40});
    expectRect(renderer->scissor(), {2, 4, 6, 8});

    const float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 4, 5, 0, 1};
    // setProjection hands the 16 values to the platform as given and leaves the view at identity.
    renderer->setProjection(projection);
    expectIdentity(graphics.platformRenderer->state.view);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(graphics.platformRenderer->state.projection.m[i], projection[i]);
    renderer->endPass();
    renderer->endFrame();
}

// A render-target texture of the size in points at the scale; the caller owns it.
PuxGraphicsTexture* newTargetTexture(float width, float height, float scale) {
    PuxGraphicsTexture* texture = PuxNewKept<PuxGraphicsTexture>();
    PuxTextureOptions options;
    options.renderTarget = 1;
    texture->initRenderTarget(PuxPoint(width, height), options);
    // The scale comes from the resize: 100 by 80 points at 1.5 give the 150 by 120 pixels the
    // texture pass below reports.
    texture->resizeRenderTarget(PuxPoint(width, height), scale);
    return texture;
}

TEST(PuxGraphicsRendererTest, ATexturePassMeasuresAndScalesByTheTexturesTarget) {
    // The window's scale is 2 and the texture's is 1.5, so the scale and size read during the pass
    // show which target they came from.
    PuxRecordingGraphicsFixture graphics(640, 360, 2);
    ASSERT_TRUE(graphics.ready);
    PuxGraphicsRenderer* renderer = graphics.renderer();
    PuxRef<PuxGraphicsTexture> texture;
    texture.adopt(newTargetTexture(100, 80, 1.5f));
    ASSERT_NE(texture->renderTarget, nullptr);
    ASSERT_TRUE(renderer->beginFrame());
    graphics.clearTrace();
    ASSERT_TRUE(renderer->beginTexturePass(texture.get(), nullptr));
    EXPECT_EQ(renderer->textureTarget(), texture.get());
    EXPECT_EQ(renderer->contentScale(), 1.5f);
    EXPECT_EQ(renderer->targetSize().width, 100);
    EXPECT_EQ(renderer->targetSize().height, 80);
    renderer->setScissor(true, {10, 20, 30, 40});
    const std::vector<std::string> lines = rendererLines(graphics.trace());
    // Eight lines: begin pass, viewport, scissor, the four mode calls, and last the scissor set
    // just above.
    ASSERT_EQ(lines.size(), 8u) << graphics.trace();
    EXPECT_EQ(lines[0].substr(lines[0].find("clears=")), "clears={0x110, (0, 0, 0, 0), 1, 0}");
    // 100 by 80 points at the texture's 1.5 give 150 by 120 pixels.
    EXPECT_EQ(lines[1], "setViewport 0 0 150 120");
    EXPECT_EQ(lines[2], "setScissorRect off 0 0 150 120");
    // Scissor 10, 20, 30, 40 is scaled by the texture's 1.5, not by the window's 2.
    EXPECT_EQ(lines[7], "setScissorRect on 15 30 45 60");

    renderer->endPass();
    // Ending the texture pass brings back the window's scale 2 and its 640-point width.
    EXPECT_EQ(renderer->textureTarget(), nullptr);
    EXPECT_EQ(renderer->contentScale(), 2.0f);
    EXPECT_EQ(renderer->targetSize().width, 640);
    renderer->endFrame();

    // A texture that is no render target has nothing to draw into: no platform pass is asked for.
    PuxRef<PuxGraphicsTexture> plain;
    plain.adopt(PuxNewKept<PuxGraphicsTexture>());
    ASSERT_TRUE(renderer->beginFrame());
    graphics.clearTrace();
    EXPECT_FALSE(renderer->beginTexturePass(plain.get(), nullptr));
    EXPECT_TRUE(rendererLines(graphics.trace()).empty()) << graphics.trace();
    renderer->endFrame();
}

// The twin's texture pass keeps the lavapipe fixture's order: the texture's pass inside the
// window's frame, an empty window pass, and the read-back only once the frame has run.
TEST(PuxGraphicsRendererTest, TheRecordingTwinsTexturePassReadsBackAfterTheFrame) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    graphics.clearTrace();
    const PuxColor color{1, 0, 0, 1};
    PuxTargetSize drawnSize{0, 0};
    // texturePass runs the callback while the texture is the target; the size captured there shows
    // the callback saw the 8 by 4 texture.
    graphics.texturePass(8, 4, &color,
                         [&](PuxGraphicsRenderer* renderer) { drawnSize = renderer->targetSize(); });
    EXPECT_EQ(drawnSize.width, 8);
    EXPECT_EQ(drawnSize.height, 4);
    std::vector<std::string> steps;
    for (const std::string& line : rendererLines(graphics.trace())) {
        // Only the first word of each line is kept, and state lines starting with set are left
        // out, so the sequence shows only passes, frames, waits and the read-back.
        const std::string step = line.substr(0, line.find(' '));
        if (step.rfind("set", 0) != 0) steps.push_back(step);
    }
    EXPECT_EQ(steps,
              (std::vector<std::string>{"beginFrame", "beginPass", "endPass", "beginPass", "endPass",
                                        "endFrame", "waitUntilIdle", "readBackTexture", "waitUntilIdle"}));
}

TEST(PuxGraphicsRendererTest, ARefusedPassChangesNothing) {
    PuxRecordingGraphicsFixture graphics(320, 240, 1);
    ASSERT_TRUE(graphics.ready);
    PuxGraphicsRenderer* renderer = graphics.renderer();
    PuxRef<PuxGraphicsTexture> texture;
    texture.adopt(newTargetTexture(64, 32, 1));
    ASSERT_TRUE(renderer->beginFrame());
    ASSERT_TRUE(renderer->beginTexturePass(texture.get(), nullptr));
    renderer->setViewport({1, 2, 3, 4});
    renderer->setScissor(true, {5, 6, 7, 8});
    // With this script the next pass is refused, as the failing begin below shows; the later call
    // with the flags swapped makes beginFrame fail instead.
    QYTestGraphicsRendererScriptFailures(graphics.platformRenderer, false, true);
    graphics.clearTrace();
    // The pass is refused while a texture pass is open: the trace gets one line reporting the
    // failure, and viewport, scissor and texture target stay as the texture pass set them.
    EXPECT_FALSE(renderer->beginWindowPassClearing(nullptr));
    const std::vector<std::string> lines = rendererLines(graphics.trace());
    ASSERT_EQ(lines.size(), 1u) << graphics.trace();
    EXPECT_NE(lines[0].find("failed"), std::string::npos);
    expectRect(renderer->viewport(), {1, 2, 3, 4});
    expectRect(renderer->scissor(), {5, 6, 7, 8});
    EXPECT_EQ(renderer->textureTarget(), texture.get());
    // The texture pass is still the open one, so it is ended and the frame is closed as usual.
    renderer->endPass();
    renderer->endFrame();

    QYTestGraphicsRendererScriptFailures(graphics.platformRenderer, true, false);
    EXPECT_FALSE(renderer->beginFrame());
}

TEST(PuxGraphicsRendererTest, DeletingTheRendererInsideATexturePassLetsGoOfTheTexture) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    PuxRef<PuxGraphicsTexture> texture;
    texture.adopt(newTargetTexture(16, 16, 1));
    // Read before the pass so the count is compared with whatever the texture already held.
    const uint32_t before = texture->retainCount();
    ASSERT_TRUE(graphics.renderer()->beginFrame());
    ASSERT_TRUE(graphics.renderer()->beginTexturePass(texture.get(), nullptr));
    // The texture pass holds a reference of its own to its target.
    EXPECT_EQ(texture->retainCount(), before + 1);
    // Creating a renderer again replaces the fixture's renderer and deletes the one still inside
    // the texture pass; its reference goes with it, so the count drops back.
    PuxGetGraphics()->createRenderer(graphics.platformRenderer, graphics.windowTarget);
    EXPECT_EQ(texture->retainCount(), before);
    graphics.renderer()->endFrame();
}

TEST(PuxGraphicsRendererTest, ClearWindowIsAFrameOfItsOwnClearingToTheColour) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    graphics.clearTrace();
    graphics.renderer()->clearWindow({0, 0, 0, 1});
    const std::vector<std::string> lines = rendererLines(graphics.trace());
    // Exactly four lines: clearWindow sets none of the fixed state; it only begins, clears and
    // ends.
    ASSERT_EQ(lines.size(), 4u) << graphics.trace();
    EXPECT_EQ(lines[0].rfind("beginFrame", 0), 0u);
    // All three clears are on, with the given colour and the default depth 1 and stencil 0.
    EXPECT_EQ(lines[1].substr(lines[1].find(" flags=")), " flags=0x0 clears={0x111, (0, 0, 0, 1), 1, 0}");
    EXPECT_EQ(lines[2], "endPass");
    EXPECT_EQ(lines[3].rfind("endFrame", 0), 0u);
}

TEST(PuxGraphicsRendererTest, WithoutAPlatformRendererEveryOperationIsHarmless) {
    PuxGraphicsRenderer renderer;
    // Without a platform renderer every begin refuses, and the ends, wait, clear and projection
    // calls below must simply do nothing.
    EXPECT_FALSE(renderer.beginFrame());
    EXPECT_FALSE(renderer.beginWindowPassClearing(nullptr));
    EXPECT_FALSE(renderer.beginTexturePass(nullptr, nullptr));
    renderer.endPass();
    renderer.endFrame();
    renderer.waitUntilIdle();
    renderer.clearWindow({1, 1, 1, 1});
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    renderer.setProjection(identity);
    renderer.setViewport({1, 2, 3, 4});
    // The viewport is still kept, with scale 1 and a 0 by 0 target because nothing is configured.
    expectRect(renderer.viewport(), {1, 2, 3, 4});
    EXPECT_EQ(renderer.contentScale(), 1.0f);
    EXPECT_EQ(renderer.targetSize().width, 0);
    EXPECT_EQ(renderer.targetSize().height, 0);
}

TEST(PuxGraphicsRendererTest, ConfigureWithoutRendererOrTargetIsFatalAndNamesTheDevice) {
    RecordingApp app;
    {
        PuxGraphicsRenderer renderer;
        // With no graphics device yet, the message names the device Uninitialized.
        EXPECT_FALSE(renderer.configure(nullptr, nullptr));
    }
    ASSERT_EQ(app.fatals.size(), 1u);
    EXPECT_EQ(app.fatals[0], "Failed to configure a Uninitialized renderer.");

    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    PuxGetGraphics()->device->rendererName = "Vulkan";
    {
        PuxGraphicsRenderer renderer;
        // A missing renderer reports the renderer message and a missing target the render-target
        // one; the three fatals counted below show one report for each failed configure and none
        // for the one that succeeds.
        EXPECT_FALSE(renderer.configure(nullptr, graphics.windowTarget));
        EXPECT_FALSE(renderer.configure(graphics.platformRenderer, nullptr));
        EXPECT_TRUE(renderer.configure(graphics.platformRenderer, graphics.windowTarget));
        // Handing in what the renderer already holds keeps both alive.
        renderer.setRendererAndTarget(graphics.platformRenderer, graphics.windowTarget);
        EXPECT_EQ(renderer.platformRenderer(), graphics.platformRenderer);
        EXPECT_EQ(renderer.windowTarget(), graphics.windowTarget);
    }
    ASSERT_EQ(app.fatals.size(), 3u);
    EXPECT_EQ(app.fatals[1], "Failed to configure a Vulkan renderer.");
    EXPECT_EQ(app.fatals[2], "Failed to configure a Vulkan render target for the main window.");
}

TEST(PuxGraphicsRendererTest, TheFoundationsViewportOverTheWholeWindowReachesThePlatformInPixels) {
    // The foundation's screen is 1280 by 720 at scale 2, matching the 640 by 360 points at scale 2
    // of the fixture below.
    PuxRecordingScreenMetrics screen;
    screen.window = PuxPoint(1280, 720);
    screen.scale = 2;
    PuxSetScreenMetrics(&screen);
    // The view that is current before any renderer exists; it must come back once the fixture's
    // renderer is deleted.
    PuxRendererView* fallback = PuxCurrentRendererView();
    {
        PuxRecordingGraphicsFixture graphics(640, 360, 2);
        ASSERT_TRUE(graphics.ready);
        EXPECT_EQ(PuxCurrentRendererView(), graphics.renderer());
        ASSERT_TRUE(graphics.renderer()->beginFrame());
        ASSERT_TRUE(graphics.renderer()->beginWindowPass(nullptr, nullptr, nullptr));
        graphics.clearTrace();
        PuxSetViewport(0, 0, 1280, 720);
        PuxSetScissor(0, 0, 640, 360);
        // The viewport and the scissor both reach the platform with the same numbers the
        // foundation was given.
        EXPECT_EQ(rendererLines(graphics.trace()),
                  (std::vector<std::string>{"setViewport 0 0 1280 720", "setScissorRect on 0 0 640 360"}));
        PuxSetOrthoProjection(0, 640, 0, 360);
        // An orthographic projection's first element is 2 / (right - left), here 2 / 640.
        EXPECT_EQ(graphics.platformRenderer->state.projection.m[0], 2.0f / 640.0f);
        graphics.renderer()->endPass();
        graphics.renderer()->endFrame();
    }
    // Deleting the renderer took it out of the foundation again.
    EXPECT_EQ(PuxCurrentRendererView(), fallback);
    PuxSetScreenMetrics(nullptr);
}

} // namespace
