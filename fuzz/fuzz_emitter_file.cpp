// Fuzzes the emitter-file reader and the particle step: arbitrary bytes, read as the text or binary
// dictionary form, are the file "input.emitter", whose textures are all served by the fixture
// "spark.png" (but for "nothere.png", which is missing). Every load gives a system or an error; a
// system is stepped 60 times inline on the recording device, fast-forwarded and stepped again, and
// every curve of every emitter is evaluated across and outside [0, 1].
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Serves the current input as "input.emitter". Any other name ending in ".png", except
// "nothere.png", gets the spark fixture, and every other name gets an error. input and inputSize
// are set before each run.
class InputLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        const char* text = name != nullptr ? name->cString() : "";
        // The cast cannot truncate, because the caller drops inputs over 1 << 16 bytes.
        if (std::strcmp(text, "input.emitter") == 0) return PuxNewDataFromBytes(input, uint32_t(inputSize));
        if (servesTexture(text))
            return PuxResourceLoader::loadResource(PuxNew<PuxString>(GLOAMRUN_FIXTURES "/scene/spark.png"),
                                                   flags);
        return PuxErrorWithFormat("File %@ not found.", name);
    }
    // Answers yes for exactly the names that loadResource serves.
    bool resourceExists(PuxString* name) override {
        const char* text = name != nullptr ? name->cString() : "";
        return std::strcmp(text, "input.emitter") == 0 || servesTexture(text);
    }

    const uint8_t* input = nullptr;
    size_t inputSize = 0;

private:
    // The length >= 4 test keeps text + length - 4 inside the string. For example, "smoke.png" is
    // served, while "png" and "nothere.png" are not.
    static bool servesTexture(const char* text) {
        const size_t length = std::strlen(text);
        return length >= 4 && std::strcmp(text + length - 4, ".png") == 0 &&
               std::strcmp(text, "nothere.png") != 0;
    }
};

// Shader 5 is a recording shader that declares what an emitter binds, so that its drawable has
// buffers to step into.
class FuzzShaderLibrary : public PuxShaderLibrary {
public:
    // Any id other than 5 goes to the base library unchanged.
    PuxShader* createShader(int32_t id) override {
        if (id != 5) return PuxShaderLibrary::createShader(id);
        auto* made = PuxNewKept<PuxShader>();
        const float white[4] = {1, 1, 1, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The first text declares the constants color, modelViewMatrix and modelViewProj and the
        // resource colorMap. The defaults that follow give white and identity values, and the list
        // ends with PuxShaderDefaultEnd.
        made->graphicsShader()->setupWithSources(
            "constant color 0x18000004\nconstant modelViewMatrix 0x98004004\n"
            "constant modelViewProj 0x98004004\nresource colorMap\n",
            "", 2, PuxShaderDefaultVec4, "color", white, PuxShaderDefaultMatrix, "modelViewMatrix", identity,
            PuxShaderDefaultMatrix, "modelViewProj", identity, PuxShaderDefaultEnd);
        return made;
    }
};

// A single loader, installed once in LLVMFuzzerInitialize and then refilled for each input.
InputLoader& loader() {
    static InputLoader instance;
    return instance;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// Evaluates the curve inside [0, 1], beyond both ends, and at NaN and the infinities. The results
// are discarded, so only a crash or a sanitizer report counts.
void evaluateEverywhere(const PuxEmitterCurve& curve, PuxParticleRandomState& random) {
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 2.0f, NAN, INFINITY, -INFINITY})
        (void)curve.evaluate(t, &random);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    PuxInitPlatformLayer();
    // renderThreads is set to 0 before the device is made; each loaded emitter is then checked to
    // be unthreaded.
    PuxPublicPreferences()->setInt("renderThreads", 0);
    PuxGraphicsInstallDevice(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{}), 0);
    PuxGetGraphics()->createDevice(nullptr, 0);
    PuxSharedShaderLibrary = new FuzzShaderLibrary();
    PuxSetResourceLoader(&loader());
    PuxSetSharedCache(new PuxCache());
    // Seeded once per process, so the random sequence carries on from one input to the next.
    PuxParticleRandomSetSeed(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 16)) return 0;
    loader().input = bytes;
    loader().inputSize = size;
    PuxAutoreleaseScope scope;
    PuxString* fileName = PuxNew<PuxString>("input.emitter");
    // Drops any cache entry under the file name, so this load does not meet an entry left by an
    // earlier input.
    PuxSharedCache()->remove(fileName);
    PuxObject* loaded = PuxParticleSystem::load(PuxNew<PuxString>("input"), PuxParticleSystemUnpooled);
    if (PuxIsError(loaded)) return 0;
    auto* system = static_cast<PuxParticleSystem*>(loaded);
    // The only reference should be this one, which PuxRelease gives up at the end.
    check(system->retainCount() == 1);
    for (PuxParticleEmitter* emitter : *system->emitters) {
        check(!emitter->threaded);
        // Each emitter's curves draw from a state forked for that emitter.
        PuxParticleRandomState random = PuxParticleRandomFork();
        for (const PuxEmitterCurve* curve :
             {&emitter->alphaCurve, &emitter->colorCurve, &emitter->angleCurve, &emitter->speedCurve,
              &emitter->rotationCurve, &emitter->gravityCurve, &emitter->windFactorCurve,
              &emitter->sizeXCurve, &emitter->sizeYCurve}) {
            evaluateEverywhere(*curve, random);
        }
    }
    system->setSourceOffset(PuxPoint(10, 20));
    system->setWind(45, 3);
    // Sixty steps of 1/60 s make one second. After each step, every emitter's live count must lie
    // between 0 and its maxParticles.
    for (int32_t i = 0; i < 60; i++) {
        system->update(1.0f / 60.0f);
        for (PuxParticleEmitter* emitter : *system->emitters)
            check(emitter->liveCountValue() >= 0 && emitter->liveCountValue() <= emitter->maxParticles);
    }
    // A fast-forward followed by a zero-length step; then a restart followed by a half-second
    // step.
    system->fastForward(5);
    system->update(0);
    (void)system->isFinished();
    system->restart();
    system->update(0.5f);
    PuxRelease(system);
    return 0;
}
