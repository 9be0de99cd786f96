// Particles on lavapipe with the engine's own "Normal+VC" shader: emitter files of the scene
// fixtures loaded through the shared cache, stepped for a second on the "Render" pool at the
// centre of a texture pass, then drawn with their byte colours.
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Side of the square pass in pixels; both systems are placed at its centre, Side / 2 = 32, so the
// centre and the four corners are 32 pixels apart on each axis.
constexpr int32_t Side = 64;

// Reads the RGBA bytes of pixel (x, y) from a packed read-back of rows Side pixels wide; for (32,
// 32) the index is (32 * 64 + 32) * 4 = 8320.
std::array<int, 4> particleVulkanPixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t i = (size_t(y) * Side + size_t(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// Steps the system for a second at the centre of the pass and draws it; the pass's pixels.
std::vector<uint8_t> drawAfterOneSecond(PuxVulkanWindowFixture& window, PuxParticleSystem* system) {
    // The source offset moves where the emitters spawn, so after stepping the particles gather
    // around pixel (32, 32) instead of the pass's origin corner.
    system->setSourceOffset(PuxPoint(Side / 2, Side / 2));
    // Sixty steps of 1/60 s make the one second of simulation, and all of it runs before any
    // drawing.
    for (int32_t i = 0; i < 60; i++)
        system->update(1.0f / 60.0f);
    // An opaque black clear, so any lit channel at the centre comes from the particles and
    // untouched corners read back as (0, 0, 0, 255).
    const PuxColor clear{0, 0, 0, 1};
    // Projection and matrix stack are set inside the pass's callback so they hold while this pass
    // draws; an ortho of 0..Side maps one unit to one pixel.
    return window.texturePass(Side, Side, &clear, [&](PuxGraphicsRenderer*) {
        PuxSetOrthoProjection(0, Side, 0, Side);
        PuxMatrixStackReset();
        // Drawn at a zero offset because the source offset already put the system at the centre.
        system->render(PuxPoint(0, 0));
    });
}

TEST(ParticleVulkanTest, SparksLightTheCentreInTheirByteColoursAndLeaveTheCornersBlack) {
    // The thread's autorelease pool is set up before any object is made, and it is drained at the
    // very end, after the window and library are gone.
    PuxAutoreleasePoolSetUpThread();
    {
        PuxVulkanWindowFixture window;
        ASSERT_TRUE(window.ready);
        PuxShaderLibrary library;
        // Rendering looks its shader up through this shared pointer, so it must name a live
        // library; it is set back to null before the library leaves scope.
        PuxSharedShaderLibrary = &library;
        // Resetting and then adding the scene fixtures folder makes "sparks" and "tinted" load by
        // name from there.
        PuxResetSearchPaths();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/scene");
        {
            PuxAutoreleaseScope pool;
            // The result may be an error object rather than a system, so it is checked with
            // PuxIsError before the cast.
            PuxObject* sparks =
                PuxParticleSystem::load(PuxNew<PuxString>("sparks"), PuxParticleSystemUnpooled);
            ASSERT_FALSE(PuxIsError(sparks)) << PuxErrorMessage(sparks);
            auto* white = static_cast<PuxParticleSystem*>(sparks);
            const std::vector<uint8_t> pixels = drawAfterOneSecond(window, white);
            ASSERT_EQ(pixels.size(), size_t(Side) * Side * 4);
            // A live count above zero shows the emitter spawned, so a dark centre would point at
            // drawing rather than emission.
            EXPECT_GT(white->emitterAtIndex(0)->liveCountValue(), 0);
            const std::array<int, 4> black{0, 0, 0, 255};
            const std::array<int, 4> centre = particleVulkanPixelAt(pixels, Side / 2, Side / 2);
            // Only a floor of 200 per channel is asserted, as the exact value depends on how many
            // particles overlap the centre.
            EXPECT_GT(centre[0], 200);
            EXPECT_GT(centre[1], 200);
            EXPECT_GT(centre[2], 200);
            for (const auto& [x, y] : {std::pair{0, 0}, {Side - 1, 0}, {0, Side - 1}, {Side - 1, Side - 1}})
                EXPECT_EQ(particleVulkanPixelAt(pixels, x, y), black) << x << "," << y;

            PuxObject* tinted =
                PuxParticleSystem::load(PuxNew<PuxString>("tinted"), PuxParticleSystemUnpooled);
            ASSERT_FALSE(PuxIsError(tinted)) << PuxErrorMessage(tinted);
            auto* green = static_cast<PuxParticleSystem*>(tinted);
            const std::vector<uint8_t> greenPixels = drawAfterOneSecond(window, green);
            ASSERT_EQ(greenPixels.size(), size_t(Side) * Side * 4);
            const std::array<int, 4> greenCentre = particleVulkanPixelAt(greenPixels, Side / 2, Side / 2);
            // The tinted system's colour: red near 0, green within 3 of 127 and blue near full.
            EXPECT_LT(greenCentre[0], 8);
            EXPECT_NEAR(greenCentre[1], 127, 3) << "the vertex colour's byte 127 times the white texture";
            EXPECT_GT(greenCentre[2], 247);
            EXPECT_EQ(particleVulkanPixelAt(greenPixels, 0, 0), black);

            for (PuxParticleSystem* system : {white, green}) {
                // Each emitter's job is waited for before its system is released, so no job is
                // still at work on a system being freed.
                for (PuxParticleEmitter* emitter : *system->emitters)
                    emitter->waitForJob();
                PuxRelease(system);
            }
        }
        // The shared cache kept the loaded emitter files; it is emptied here, before the search
        // paths and shaders are let go.
        PuxSharedCache()->removeAll();
        PuxResetSearchPaths();
        // The library's shaders are released here, while the window still exists; the window is
        // declared first and so is destroyed after the library.
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
    }
    PuxAutoreleasePoolDrainAll();
}

} // namespace
