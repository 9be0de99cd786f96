// What the particle suites share: the engine graphics on the recording device with a "Render"
// pool of a chosen size, a shader library whose shader 5 ("Normal+VC") is a recording shader
// declaring what an emitter binds, a fresh shared cache, and a resource loader that serves the
// scene fixtures and texts a test writes. Emitters step at 1/60 s on a fixed game clock.
#pragma once

#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"

#include <map>
#include <string>
#include <vector>

// The declarations handed to setupWithSources for shader 5: constants named color, modelViewMatrix
// and modelViewProj, and a resource named colorMap.
constexpr const char* ParticleTestManifest = "constant color 0x18000004\n"
                                             "constant modelViewMatrix 0x98004004\n"
                                             "constant modelViewProj 0x98004004\n"
                                             "resource colorMap\n";

// Only id 5 is built here; any other id goes to the base library. The shader is made kept, and
// TearDown calls releaseShaders on the library.
class ParticleTestLibrary : public PuxShaderLibrary {
public:
    PuxShader* createShader(int32_t id) override {
        if (id != 5) return PuxShaderLibrary::createShader(id);
        auto* made = PuxNewKept<PuxShader>();
        // The defaults are white for color and the identity matrix for both matrices, and the
        // argument list ends with PuxShaderDefaultEnd.
        const float white[4] = {1, 1, 1, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        made->graphicsShader()->setupWithSources(ParticleTestManifest, "", 2, PuxShaderDefaultVec4, "color",
                                                 white, PuxShaderDefaultMatrix, "modelViewMatrix", identity,
                                                 PuxShaderDefaultMatrix, "modelViewProj", identity,
                                                 PuxShaderDefaultEnd);
        return made;
    }
};

// Texts served under their names first, then the files of the search paths.
class ParticleTestLoader : public PuxResourceLoader {
public:
    // A null name skips the map. A name found there is served as data made from its text, and any
    // other name goes to the base loader.
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        const auto text = name != nullptr ? texts.find(name->cString()) : texts.end();
        if (text != texts.end())
            return PuxNewDataFromBytes(text->second.data(), uint32_t(text->second.size()));
        return PuxResourceLoader::loadResource(name, flags);
    }
    // A name exists when it is among the texts or when the base loader finds it.
    bool resourceExists(PuxString* name) override {
        return (name != nullptr && texts.count(name->cString()) != 0) ||
               PuxResourceLoader::resourceExists(name);
    }
    // Keyed by the whole resource name, such as "made1.emitter".
    std::map<std::string, std::string> texts;
};

class ParticleTest : public DrawableTest {
protected:
    // One emitter step, 1/60 s.
    static constexpr float Step = 1.0f / 60.0f;

    // The size of the "Render" pool the device is made with.
    virtual int32_t renderThreads() const { return 0; }

    // The preference is set before DrawableTest::SetUp, which makes the device with that "Render"
    // pool size. Then the shader library, the search path to the scene fixtures, the loader and a
    // new shared cache are installed. The game clock starts at 1, and the particle generator gets
    // a fixed seed so random draws repeat from run to run.
    void SetUp() override {
        PuxPublicPreferences()->setInt("renderThreads", renderThreads());
        DrawableTest::SetUp();
        PuxSharedShaderLibrary = &library;
        PuxMatrixStackReset();
        PuxResetSearchPaths();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/scene");
        PuxSetResourceLoader(&loader);
        cache = new PuxCache();
        PuxSetSharedCache(cache);
        PuxGameTime = 1;
        PuxParticleRandomSetSeed(20261214);
    }
    void TearDown() override {
        // Every emitter's job is waited for before the event manager and the held systems are
        // released, so no pool thread is still stepping an emitter as it is freed. The cache is
        // unset before it is deleted, the device is torn down before the shaders are released, and
        // the preference goes back to 0.
        for (PuxParticleEmitter* emitter : heldEmitters)
            emitter->waitForJob();
        PuxEventManager::releaseShared();
        for (PuxObject* object : held)
            PuxRelease(object);
        held.clear();
        heldEmitters.clear();
        PuxParticleSystemPoolRemoveAll();
        PuxSetSharedCache(nullptr);
        delete cache;
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
        DrawableTest::TearDown();
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
        PuxPublicPreferences()->setInt("renderThreads", 0);
    }

    // The string is autoreleased, so the pool holds it.
    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    // A system the test holds until its end.
    PuxParticleSystem* loadSystem(const char* name, int32_t flags = PuxParticleSystemUnpooled) {
        // An error fails the test with its message and gives nullptr. A loaded system is released
        // in TearDown, and its emitters are recorded so that TearDown waits for their jobs.
        PuxObject* loaded = PuxParticleSystem::load(text(name), flags);
        EXPECT_FALSE(PuxIsError(loaded)) << PuxErrorMessage(loaded);
        if (PuxIsError(loaded)) return nullptr;
        auto* system = static_cast<PuxParticleSystem*>(loaded);
        held.push_back(system);
        for (PuxParticleEmitter* emitter : *system->emitters)
            heldEmitters.push_back(emitter);
        return system;
    }

    // The first emitter of a file of one emitter with these settings (a JSON object's text).
    PuxParticleEmitter* emitterWithSettings(const std::string& settings) {
        // Each call gets its own name (made1, made2 and so on), so no two settings share a key in
        // the loader's texts.
        const std::string name = "made" + std::to_string(++madeFiles);
        loader.texts[name + ".emitter"] = "{\"emitters\":[" + settings + "]}";
        PuxParticleSystem* system = loadSystem(name.c_str());
        return system != nullptr ? system->emitterAtIndex(0) : nullptr;
    }

    static void step(PuxParticleEmitter* emitter, float dt = Step) {
        // Waiting after the update ensures a threaded emitter's step is done before the test reads
        // its particles or quads.
        emitter->update(dt);
        emitter->waitForJob();
    }

    // The vertex bytes of the emitter's live quads, 80 a quad.
    static std::vector<uint8_t> quadBytes(PuxParticleEmitter* emitter) {
        // Empty when there is no drawable, no quad data or no live particle. A quad is four
        // 20-byte vertices, so 3 live particles give 240 bytes.
        const int32_t live = emitter->liveCountValue();
        if (emitter->drawable == nullptr || emitter->drawable->quadData == nullptr || live <= 0) return {};
        const auto* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(emitter->drawable->quadData, 0));
        return std::vector<uint8_t>(bytes, bytes + size_t(live) * 80);
    }

    // The layout of one 20-byte vertex: position floats at offsets 0 and 4, four colour bytes at
    // 8, and texture coordinates at 12 and 16.
    struct Vertex {
        float x, y;
        uint8_t colour[4];
        float u, v;
    };
    // The index counts vertices across all the bytes, so corner c of quad q is q * 4 + c. Each
    // field is copied with memcpy from its offset.
    static Vertex vertexAt(const std::vector<uint8_t>& bytes, size_t index) {
        Vertex vertex{};
        std::memcpy(&vertex.x, &bytes[index * 20], 4);
        std::memcpy(&vertex.y, &bytes[index * 20 + 4], 4);
        std::memcpy(vertex.colour, &bytes[index * 20 + 8], 4);
        std::memcpy(&vertex.u, &bytes[index * 20 + 12], 4);
        std::memcpy(&vertex.v, &bytes[index * 20 + 16], 4);
        return vertex;
    }

    // Copies the emitter's first particle into a zeroed one.
    static PuxParticle firstParticle(PuxParticleEmitter* emitter) {
        PuxParticle particle{};
        emitter->copyParticles(&particle, 1);
        return particle;
    }

    ParticleTestLibrary library;
    ParticleTestLoader loader;
    PuxCache* cache = nullptr;
    // Released in TearDown.
    std::vector<PuxObject*> held;
    // Waited for in TearDown.
    std::vector<PuxParticleEmitter*> heldEmitters;
    // The counter behind the made file names.
    int32_t madeFiles = 0;
};

class ThreadedParticleTest : public ParticleTest {
protected:
    // A "Render" pool of two threads for the threaded suites.
    int32_t renderThreads() const override { return 2; }
};
