// What the sprite-sheet and bitmap-font suites share: a recording device installed as the engine
// device, a fresh shared cache, and a resource loader that serves files of tests/fixtures/scene
// under the names a test chooses, so that each test decides which files exist and what they hold.
#pragma once

#include "tests/support/RecordingApp.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxImage.h"
#include "runtime/KZObject.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

class SceneFixtureLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        if (name != nullptr) {
            const auto bytes = texts.find(name->cString());
            if (bytes != texts.end())
                return PuxNewDataFromBytes(bytes->second.data(), uint32_t(bytes->second.size()));
        }
        const auto file = name != nullptr ? served.find(name->cString()) : served.end();
        if (file == served.end()) return PuxErrorWithFormat("File %@ not found.", name);
        return PuxResourceLoader::loadResource(PuxNew<PuxString>(file->second.c_str()), flags);
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && (served.count(name->cString()) != 0 || texts.count(name->cString()) != 0);
    }

    // Serves the fixture file under its own name, or under another one.
    void serve(const std::string& file) { served[file] = file; }
    void serveAs(const std::string& name, const std::string& file) { served[name] = file; }

    // Bytes served as they are, before any file.
    void serveText(const std::string& name, const std::string& bytes) { texts[name] = bytes; }

    std::map<std::string, std::string> served;
    std::map<std::string, std::string> texts;
};

class SceneResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxInitPlatformLayer();
        PuxAutoreleasePoolSetUpThread();
        PuxResetSearchPaths();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/scene");
        PuxSetResourceLoader(&loader);
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        PuxGraphicsInstallDevice(device, 0);
        cache = new PuxCache();
        PuxSetSharedCache(cache);
        savedDefaults = PuxImageDefaults;
    }
    void TearDown() override {
        PuxImageDefaults = savedDefaults;
        PuxSetCurrentLanguage(nullptr);
        PuxSetSharedCache(nullptr);
        PuxSetSpriteSheetLoader(nullptr);
        delete cache;
        PuxGraphicsInstallDevice(nullptr, 0);
        KZRelease(device);
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
        PuxSetAssetQualityClass(0);
        PuxAutoreleasePoolDrainAll();
    }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    SceneFixtureLoader loader;
    RecordingApp app;
    QYGraphicsDevice* device = nullptr;
    PuxCache* cache = nullptr;
    PuxImageDefaultsRecord savedDefaults;
};
