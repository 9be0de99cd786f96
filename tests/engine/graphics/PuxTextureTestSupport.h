// What the engine texture and cache suites share: a recording graphics device installed as the
// engine device, and a resource loader over tests/fixtures/textures that answers only for the
// names a test makes available and records every name it is asked about.
#pragma once

#include "tests/support/RecordingApp.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "runtime/KZObject.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

class FixtureTextureLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        if (name != nullptr) loaded.emplace_back(name->cString());
        return PuxResourceLoader::loadResource(name, flags);
    }
    bool resourceExists(PuxString* name) override {
        if (name == nullptr) return false;
        asked.emplace_back(name->cString());
        return available.count(name->cString()) != 0;
    }
    bool isHotloadFile(PuxString* name) override {
        return name != nullptr && hotload.count(name->cString()) != 0;
    }

    std::set<std::string> available;
    std::set<std::string> hotload;
    std::vector<std::string> asked;
    std::vector<std::string> loaded;
};

// Counts the clock samples the texture loads ask for.
class ClockRecordingApp : public RecordingApp {
public:
    void sampleClock() override { ++clockSamples; }
    int32_t clockSamples = 0;
};

class EngineTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxInitPlatformLayer();
        PuxAutoreleasePoolSetUpThread();
        PuxResetSearchPaths();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/textures");
        PuxSetResourceLoader(&loader);
        useDevice(QYTestGraphicsProfile{});
    }
    void TearDown() override {
        PuxGraphicsInstallDevice(nullptr, 0);
        KZRelease(device);
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
        PuxDebugTextureMinFilter = 0;
        PuxDebugTextureMagFilter = 0;
        PuxDebugTextureMipmapFilter = 0;
        PuxDebugDisableMipmaps = false;
        PuxTextureDebugLevel = 0;
        PuxSetAssetQualityClass(0);
        PuxAutoreleasePoolDrainAll();
    }

    // Replaces the engine device with a recording one of the profile.
    void useDevice(const QYTestGraphicsProfile& profile, bool compressedTextures = false) {
        PuxGraphicsInstallDevice(nullptr, 0);
        KZRelease(device);
        device = QYTestGraphicsDeviceNew(profile);
        PuxGraphicsInstallDevice(device, 0);
        PuxGetGraphics()->device->compressedTexturesEnabled = compressedTextures;
    }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    FixtureTextureLoader loader;
    ClockRecordingApp app;
    QYGraphicsDevice* device = nullptr;
};
