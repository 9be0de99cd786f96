// The shared asset cache: get-or-load runs a loader once, typed gets check what they find, adds
// keep or replace, an empty load leaves the entry to be tried again, loaders may use the cache,
// and removal empties it.
#include "tests/engine/graphics/PuxTextureTestSupport.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"

namespace {

class CacheTest : public EngineTextureTest {
protected:
    // The new cache is also installed as the shared one. TearDown unsets it and the sprite-sheet
    // loader before deleting it.
    void SetUp() override {
        EngineTextureTest::SetUp();
        cache = new PuxCache();
        PuxSetSharedCache(cache);
    }
    void TearDown() override {
        PuxSetSharedCache(nullptr);
        PuxSetSpriteSheetLoader(nullptr);
        delete cache;
        EngineTextureTest::TearDown();
    }

    PuxCache* cache = nullptr;
};

TEST_F(CacheTest, LoadRunsTheLoaderOnceAndKeepsWhatItMade) {
    int32_t calls = 0;
    PuxCache::Loader loader = [&calls](PuxString* name) -> PuxObject* {
        ++calls;
        return PuxNew<PuxString>(name);
    };
    PuxObject* first = cache->load(text("a"), true, loader);
    PuxObject* second = cache->load(text("a"), true, loader);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache->load(nullptr, true, loader), nullptr);
    // With the create flag false, the loader is not run and no entry is made; calls stays at 1
    // until the failing loader below.
    EXPECT_EQ(cache->load(text("b"), false, loader), nullptr);
    EXPECT_EQ(cache->entryForName(text("b"), false), nullptr) << "no entry and none made";

    PuxCache::Loader failing = [&calls](PuxString* name) -> PuxObject* {
        ++calls;
        return PuxErrorWithFormat("no %@", name);
    };
    // The failing loader runs once. Its error object is then served from the cache, so calls ends
    // at 2.
    PuxObject* error = cache->load(text("c"), true, failing);
    EXPECT_TRUE(PuxIsError(error));
    EXPECT_EQ(cache->load(text("c"), true, failing), error) << "an error object is cached";
    EXPECT_EQ(calls, 2);
}

TEST_F(CacheTest, TexturesLoadOnceAndAMissingFileIsTriedAgain) {
    loader.available = {"box.png"};
    PuxTexture2D* first = cache->getTextureWithOptions(text("box.png"), true, PuxTextureOptions());
    PuxTexture2D* second = cache->getTextureWithOptions(text("box.png"), true, PuxTextureOptions());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(loader.loaded, std::vector<std::string>{"box.png"});
    EXPECT_EQ(first->typeId(), uint32_t(PuxTypeTexture2D));

    // A missing file gives null but leaves an entry with an empty object.
    EXPECT_EQ(cache->getTextureWithOptions(text("hero.png"), true, PuxTextureOptions()), nullptr);
    EXPECT_NE(cache->entryForName(text("hero.png"), false), nullptr);
    EXPECT_FALSE(cache->entryForName(text("hero.png"), false)->object);
    loader.available.insert("hero.png");
    // Once the file exists, the same get fills the empty entry.
    EXPECT_NE(cache->getTextureWithOptions(text("hero.png"), true, PuxTextureOptions()), nullptr)
        << "the empty entry loads on the next get";

    PuxObject* bytes = PuxLoadResource(text("box.png"), 0);
    ASSERT_EQ(bytes->typeId(), uint32_t(PuxTypeData));
    // Builds the texture from bytes that are already loaded. A later get with null data returns
    // the cached texture.
    PuxTexture2D* fromData =
        cache->getTexture(text("from-data.png"), static_cast<PuxData*>(bytes), PuxTextureOptions());
    ASSERT_NE(fromData, nullptr);
    EXPECT_EQ(fromData->width(), 64);
    EXPECT_EQ(cache->getTexture(text("from-data.png"), nullptr, PuxTextureOptions()), fromData);
    // Null data and no entry give null, and nothing is logged, as the next check on app.errors
    // shows.
    EXPECT_EQ(cache->getTexture(text("no-data.png"), nullptr, PuxTextureOptions()), nullptr);
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(CacheTest, TypedGetsRefuseOtherTypes) {
    PuxDictionary* dictionary = PuxNew<PuxDictionary>();
    cache->add(text("map.json"), dictionary, false);
    // The typed get logs the type mismatch and returns null, but the entry keeps its dictionary.
    EXPECT_EQ(cache->getTextureWithOptions(text("map.json"), true, PuxTextureOptions()), nullptr);
    EXPECT_EQ(app.errors,
              std::vector<std::string>{"PuxCache::get: Expected PuxTexture2D, yet cached type is 4."});
    EXPECT_EQ(cache->load(text("map.json"), false, nullptr), dictionary) << "the entry keeps its object";

    app.errors.clear();
    PuxObject* error = PuxErrorWithFormat("broken");
    cache->add(text("broken.png"), error, false);
    // An error object passes the type check, but the texture get still returns null for it and
    // logs nothing.
    EXPECT_EQ(cache->get(text("broken.png"), true, nullptr, PuxTypeTexture2D), error)
        << "error objects pass the type check";
    EXPECT_EQ(cache->getTextureWithOptions(text("broken.png"), true, PuxTextureOptions()), nullptr)
        << "but are no texture";
    EXPECT_TRUE(app.errors.empty());
}

// Quiet loads fail with an error object. Otherwise the loader returns a dictionary retyped as a
// sprite sheet.
PuxObject* sheetLoader(PuxString* name, bool quiet) {
    if (quiet) return PuxErrorWithFormat("Sheet %@ not found", name);
    PuxDictionary* sheet = PuxNew<PuxDictionary>();
    sheet->type = PuxTypeSpriteSheet; // stands in for the scene graph's sheet
    return sheet;
}

TEST_F(CacheTest, SpriteSheetsComeFromTheInstalledLoader) {
    // No loader is installed yet, so the get returns null.
    EXPECT_EQ(cache->getSpriteSheet(text("hero"), true, false), nullptr) << "no loader yet";
    PuxSetSpriteSheetLoader(sheetLoader);
    PuxObject* sheet = cache->getSpriteSheet(text("hero"), true, false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->typeId(), uint32_t(PuxTypeSpriteSheet));
    EXPECT_EQ(cache->getSpriteSheet(text("hero"), true, true), sheet);
    PuxObject* missing = cache->getSpriteSheet(text("villain"), true, true);
    EXPECT_TRUE(PuxIsError(missing)) << "the load's error object";
    // The quiet load's error stays cached, so a later non-quiet get returns the same error and
    // does not run the loader again.
    EXPECT_EQ(cache->getSpriteSheet(text("villain"), true, false), missing);
    // Restores the dictionary type before the cache releases the sheet.
    sheet->type = PuxTypeDictionary; // leave the dictionary as it was made
}

TEST_F(CacheTest, AddKeepsTheFirstUnlessReplacing) {
    PuxString* first = text("first");
    PuxString* second = text("second");
    EXPECT_EQ(cache->add(text("name"), first, false), first);
    // An add without replace logs an error and returns the new object, but the entry keeps the
    // first one.
    EXPECT_EQ(cache->add(text("name"), second, false), second);
    EXPECT_EQ(app.errors, std::vector<std::string>{"PuxCache::add: A cache entry already exists for 'name'"});
    EXPECT_EQ(cache->load(text("name"), false, nullptr), first);
    cache->add(text("name"), second, true);
    EXPECT_EQ(cache->load(text("name"), false, nullptr), second);

    cache->load(text("empty"), true, [](PuxString*) -> PuxObject* { return nullptr; });
    app.errors.clear();
    // An entry left empty by a null load takes the added object without an error.
    cache->add(text("empty"), first, false);
    EXPECT_TRUE(app.errors.empty()) << "an empty entry takes the object";
    EXPECT_EQ(cache->load(text("empty"), false, nullptr), first);
}

TEST_F(CacheTest, LoadersMayUseTheCache) {
    PuxCache::Loader inner = [](PuxString* name) -> PuxObject* { return PuxNew<PuxString>(name); };
    PuxCache::Loader outer = [&](PuxString*) -> PuxObject* {
        // A loader may load a different name from the same cache while its own entry is loading.
        PuxObject* part = cache->load(text("part"), true, inner);
        return PuxStringWithFormat("whole with %@", part);
    };
    PuxObject* whole = cache->load(text("whole"), true, outer);
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole->cString(), "whole with part");
    EXPECT_STREQ(cache->load(text("part"), false, nullptr)->cString(), "part");

    PuxCache::Loader selfish = [&](PuxString* name) -> PuxObject* {
        // Loading its own name from inside its loader returns null with an error, instead of
        // waiting for itself.
        PuxObject* again = cache->load(name, true, inner);
        return again == nullptr ? PuxNew<PuxString>("gave up") : nullptr;
    };
    PuxObject* self = cache->load(text("self"), true, selfish);
    ASSERT_NE(self, nullptr) << "asking for its own entry fails instead of waiting forever";
    EXPECT_STREQ(self->cString(), "gave up");
    EXPECT_EQ(app.errors, std::vector<std::string>{"PuxCache: Entry self is already loading on this thread"});

    PuxCache::Loader removing = [&](PuxString* name) -> PuxObject* {
        // Removing everything during a load logs an error, and the loader's result is stored again
        // under its name.
        cache->removeAll();
        return PuxNew<PuxString>(name);
    };
    app.errors.clear();
    EXPECT_STREQ(cache->load(text("moved"), true, removing)->cString(), "moved");
    EXPECT_EQ(app.errors,
              std::vector<std::string>{"PuxCache: Entry moved was changed or removed while loading"});
    EXPECT_STREQ(cache->load(text("moved"), false, nullptr)->cString(), "moved") << "stored again";
}

TEST_F(CacheTest, PreloadLoadsAtOnceAndRemovalEmptiesTheCache) {
    int32_t calls = 0;
    PuxCache::Loader loader = [&calls](PuxString* name) -> PuxObject* {
        ++calls;
        return PuxNew<PuxString>(name);
    };
    // Without a preload pool a preload loads at once on the calling thread.
    PuxPublicPreferences()->setInt("cacheThreads", 0);
    // With 0 threads the preload loads at once and returns 0. A null name also returns 0 and does
    // not run the loader.
    EXPECT_EQ(cache->preload(text("a"), loader), 0u);
    PuxPublicPreferences()->removeKey("cacheThreads");
    EXPECT_EQ(cache->preload(nullptr, loader), 0u);
    EXPECT_EQ(calls, 1);
    cache->load(text("b"), true, loader);
    EXPECT_EQ(calls, 2);

    cache->remove(text("a"));
    EXPECT_EQ(cache->entryForName(text("a"), false), nullptr);
    EXPECT_NE(cache->entryForName(text("b"), false), nullptr);
    // Removing a null name does nothing, and the "b" entry stays until removeAll.
    cache->remove(nullptr);
    cache->removeAll();
    EXPECT_EQ(cache->entryForName(text("b"), false), nullptr);
}

TEST_F(CacheTest, SharedCacheIsTheInstalledOneElseAKeptDefault) {
    EXPECT_EQ(PuxSharedCache(), cache);
    PuxSetSharedCache(nullptr);
    // With none installed, a default cache is made and kept, so the next call returns the same
    // one.
    PuxCache* fallback = PuxSharedCache();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback, cache);
    EXPECT_EQ(PuxSharedCache(), fallback);
    PuxSetSharedCache(cache);
}

TEST_F(CacheTest, ShutdownEmptiesTheCacheFirst) {
    loader.available = {"box.png"};
    ASSERT_NE(cache->getTextureWithOptions(text("box.png"), true, PuxTextureOptions()), nullptr);
    // Shutting graphics down empties the installed shared cache, so the texture entry is gone.
    PuxShutdownGraphics();
    EXPECT_EQ(cache->entryForName(text("box.png"), false), nullptr);
}

} // namespace
