// The asset cache's preload pool and purges: one load however many threads ask, one task per name,
// the pool size from "cacheThreads", adds that wait for a pending preload, removal after the queued
// preloads, generations and ages, and enumeration.
#include "tests/engine/graphics/PuxTextureTestSupport.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

class CachePreloadTest : public EngineTextureTest {
protected:
    // cacheThreads must be set before the cache is made. TearDown deletes the cache before
    // removing the preference and restores the saved PuxAppTotalTime.
    void SetUp() override {
        EngineTextureTest::SetUp();
        PuxPublicPreferences()->setInt("cacheThreads", 2);
        cache = new PuxCache();
        savedTime = PuxAppTotalTime;
    }
    void TearDown() override {
        delete cache;
        PuxPublicPreferences()->removeKey("cacheThreads");
        PuxAppTotalTime = savedTime;
        EngineTextureTest::TearDown();
    }

    // A loader that counts its calls and, while the gate is shut, waits before it answers.
    PuxCache::Loader countingLoader() {
        // Counts each call and records each name under the lock, then sleeps in 1 ms steps until
        // the gate opens. Tests use this to keep pool workers busy.
        return [this](PuxString* name) -> PuxObject* {
            calls.fetch_add(1);
            {
                std::lock_guard<std::mutex> guard(namesLock);
                names.insert(name->cString());
            }
            while (!gateOpen.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return PuxNew<PuxString>(name);
        };
    }

    PuxCache* cache = nullptr;
    double savedTime = 0;
    std::atomic<int32_t> calls{0};
    // The gate starts open, so tests that never shut it get their loads back at once.
    std::atomic<bool> gateOpen{true};
    std::mutex namesLock;
    std::set<std::string> names;
};

TEST_F(CachePreloadTest, APreloadAndConcurrentGetsLoadOnce) {
    ASSERT_TRUE(cache->startThreadPool());
    gateOpen = false;
    const uint64_t group = cache->preload(text("shared"), countingLoader());
    EXPECT_NE(group, 0u);
    // A second preload of a name that is already pending returns group 0 and queues no second
    // task.
    EXPECT_EQ(cache->preload(text("shared"), countingLoader()), 0u);
    EXPECT_TRUE(cache->isPreloading());

    std::vector<std::thread> readers;
    std::atomic<int32_t> found{0};
    for (int index = 0; index < 3; ++index) {
        readers.emplace_back([&] {
            // Each reader thread needs its own autorelease pool for the objects load hands back.
            PuxAutoreleasePoolSetUpThread();
            if (cache->load(text("shared"), true, countingLoader()) != nullptr) found.fetch_add(1);
            PuxAutoreleasePoolDrainAll();
        });
    }
    // 20 ms gives the readers time to reach the pending entry before the gate opens; calls staying
    // at 1 shows they waited instead of running their own loader.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gateOpen = true;
    for (std::thread& reader : readers)
        reader.join();
    cache->waitForPreload(group);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(found.load(), 3);
    EXPECT_FALSE(cache->isPreloading());
}

TEST_F(CachePreloadTest, PoolSizeFollowsThePreference) {
    // With 0 threads the pool does not start, and preload loads at once on this thread and returns
    // group 0.
    PuxPublicPreferences()->setInt("cacheThreads", 0);
    EXPECT_FALSE(cache->startThreadPool());
    EXPECT_EQ(cache->preload(text("now"), countingLoader()), 0u);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(cache->isPreloading());
    ASSERT_NE(cache->load(text("now"), false, nullptr), nullptr);

    // Nine threads are asked for, but the test expects 1 + 4 calls while 8 tasks wait at the gate.
    // The 1 is the earlier "now" load, and four workers run at once.
    PuxPublicPreferences()->setInt("cacheThreads", 9);
    PuxCache wide;
    ASSERT_TRUE(wide.startThreadPool());
    gateOpen = false;
    std::vector<std::string> queued;
    for (int index = 0; index < 8; ++index)
        wide.preload(PuxStringWithFormat("item%d", index), countingLoader());
    // Every worker takes a task and waits at the gate: four are busy at once, never more.
    for (int wait = 0; wait < 2000 && calls.load() < 5; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An extra 30 ms lets a fifth worker show itself if there were one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls.load(), 1 + 4);
    gateOpen = true;
    wide.waitForPreloads();
    EXPECT_EQ(calls.load(), 1 + 8);
}

TEST_F(CachePreloadTest, SpriteSheetPreloadsNameTheDigits) {
    // Only quiet loads produce an object. Finding "x" and "x0" through "x9" in the enumeration
    // shows that each of the 11 preloads was quiet.
    PuxSetSpriteSheetLoader(
        [](PuxString* name, bool quiet) -> PuxObject* { return quiet ? PuxNew<PuxString>(name) : nullptr; });
    cache->preloadSpriteSheets(text("x"));
    cache->waitForPreloads();
    std::set<std::string> visited;
    cache->enumerate([&](PuxString* name, PuxObject*) { visited.insert(name->cString()); });
    const std::set<std::string> expected = {"x", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"};
    EXPECT_EQ(visited, expected);
    PuxSetSpriteSheetLoader(nullptr);
}

TEST_F(CachePreloadTest, ReplacingAddWaitsForThePendingPreload) {
    ASSERT_TRUE(cache->startThreadPool());
    gateOpen = false;
    cache->preload(text("slot"), countingLoader());
    PuxString* replacement = text("replacement");
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gateOpen = true;
    });
    // Replacing blocks until the pending preload has finished; the opener thread opens the gate
    // after 20 ms. The replacement then wins over the preloaded value.
    EXPECT_EQ(cache->add(text("slot"), replacement, true), replacement);
    opener.join();
    EXPECT_EQ(calls.load(), 1);
    cache->waitForPreloads();
    EXPECT_EQ(cache->load(text("slot"), false, nullptr), replacement);
}

TEST_F(CachePreloadTest, RemoveAllWaitsForQueuedPreloads) {
    ASSERT_TRUE(cache->startThreadPool());
    gateOpen = false;
    for (int index = 0; index < 6; ++index)
        cache->preload(PuxStringWithFormat("queued%d", index), countingLoader());
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gateOpen = true;
    });
    // removeAll runs only after all six queued preloads have called their loader, and leaves none
    // of their entries behind.
    cache->removeAll();
    opener.join();
    EXPECT_EQ(calls.load(), 6);
    EXPECT_FALSE(cache->isPreloading());
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(cache->entryForName(PuxStringWithFormat("queued%d", index), false), nullptr) << index;
}

TEST_F(CachePreloadTest, PurgesDropByGenerationAndAge) {
    loader.available = {"box.png"};
    // PuxAppTotalTime serves as the generation: a purge keeps an entry touched during the current
    // time.
    PuxAppTotalTime = 10;
    PuxTexture2D* alone = cache->getTextureWithOptions(text("box.png"), true, PuxTextureOptions());
    ASSERT_NE(alone, nullptr);
    PuxRef<PuxObject> heldElsewhere(cache->add(text("held"), PuxNew<PuxTexture2D>(), false));
    cache->add(text("failed"), PuxErrorWithFormat("no such file"), false);
    cache->add(text("empty"), nullptr, false);
    // After the drain, the texture is held only by the cache, while "held" still has
    // heldElsewhere's reference.
    PuxAutoreleasePoolDrain();

    // The purge of its own generation keeps it; errors and empty entries go at once.
    EXPECT_EQ(cache->purge(0, 0), 0);
    EXPECT_NE(cache->entryForName(text("box.png"), false), nullptr);
    EXPECT_EQ(cache->entryForName(text("failed"), false), nullptr);
    EXPECT_EQ(cache->entryForName(text("empty"), false), nullptr);
    // entryForName touched it; the next purge sees it from this generation again.
    EXPECT_EQ(cache->purge(0, 0), 0);

    PuxAppTotalTime = 11;
    // At time 11 the texture, last touched at 10, is dropped and counted. "held" survives because
    // another reference holds it.
    EXPECT_EQ(cache->purge(0, 0), 1);
    EXPECT_EQ(cache->entryForName(text("box.png"), false), nullptr);
    EXPECT_EQ(cache->purge(0, 0), 0);
    EXPECT_NE(cache->entryForName(text("held"), false), nullptr);
}

TEST_F(CachePreloadTest, EnumerateVisitsEntriesWithObjects) {
    cache->add(text("a"), text("1"), false);
    cache->add(text("b"), text("2"), false);
    // A loader that returns null leaves an entry with no object, which enumerate skips.
    cache->load(text("nothing"), true, [](PuxString*) -> PuxObject* { return nullptr; });
    std::set<std::string> visited;
    cache->enumerate([&](PuxString* name, PuxObject* object) {
        visited.insert(std::string(name->cString()) + "=" + object->cString());
    });
    EXPECT_EQ(visited, (std::set<std::string>{"a=1", "b=2"}));
}

} // namespace
