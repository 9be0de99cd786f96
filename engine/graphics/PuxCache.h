// The shared asset cache: loaded assets (textures, dictionaries, sprite sheets, fonts) kept by name so
// that each is loaded once. A get names the asset and hands over a loader, which runs only while the
// entry is empty. Preloads run the loaders on the "PuxCache" pool; purges drop entries nothing else
// holds by generation and age. One process-wide instance; the application makes it at start, until
// then first use does.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PuxData;
class PuxDictionary;
class PuxString;
class PuxTexture2D;
struct KZThreadPool;
struct PuxTextureOptions;

class PuxCache {
public:
    // Takes the entry's name; answers the new object (the cache retains it), an error object,
    // which is cached like any other, or null, which leaves the entry empty.
    using Loader = std::function<PuxObject*(PuxString* name)>;

    class CacheEntry : public PuxObject {
    public:
        const char* className() override;

        PuxRef<PuxObject> object;
        // Taken while a loader runs for this entry; loadingThread names the thread that holds it.
        uint32_t loadFlag = 0;
        // The pool's group of a queued preload of this entry, 0 when none.
        uint64_t pendingPreload = 0;
        // When (PuxAppTotalTime) and in which generation the entry was last touched or kept.
        double time = 0;
        int32_t generation = 0;
        std::atomic<uint64_t> loadingThread{0};
    };

    PuxCache();
    virtual ~PuxCache();
    PuxCache(const PuxCache&) = delete;
    PuxCache& operator=(const PuxCache&) = delete;

    // Get or load; the result is autoreleased. Null for a null name, or when there is no entry
    // and create is false.
    PuxObject* load(PuxString* name, bool create, const Loader& loader);
    // load followed by the type check: an object that is neither of the expected type nor an error
    // object logs "PuxCache::get: Expected %s, yet cached type is %d." and gives null.
    PuxObject* get(PuxString* name, bool create, const Loader& loader, uint32_t expectedType);

    // The cached texture of a file name, loaded with loadFromPath and the options when missing;
    // null when the file does not exist.
    PuxTexture2D* getTextureWithOptions(PuxString* name, bool create, const PuxTextureOptions& options);
    // The cached texture of a name, made from the given file bytes when missing.
    PuxTexture2D* getTexture(PuxString* name, PuxData* data, const PuxTextureOptions& options);
    // The cached sprite sheet of a name, or the error object of its load; made through the loader
    // that the scene graph installs (PuxSetSpriteSheetLoader), null while none is installed.
    PuxObject* getSpriteSheet(PuxString* name, bool create, bool quiet);

    // Stores an object under a name. An empty entry takes it; an entry holding an object keeps it
    // (with an error line) unless replace is set. Returns the object.
    PuxObject* add(PuxString* name, PuxObject* object, bool replace);
    void remove(PuxString* name);
    void removeAll();
    // Queues a load of the name on the pool and answers the task's group, or 0 when the entry
    // holds an object or has a preload pending already. Without a pool ("cacheThreads" below 1)
    // the load runs at once on the calling thread and the answer is 0.
    uint64_t preload(PuxString* name, const Loader& loader);
    // Preloads with the loader of getDictionary.
    uint64_t preloadResource(PuxString* name);
    // Preloads the sprite sheets of the name and of the name followed by each digit 0 to 9.
    void preloadSpriteSheets(PuxString* name);
    // Preloads the textures "<name>.png" and "<name><digit>.png" for the digits 0 to 9.
    void preloadTextures(PuxString* name, const PuxTextureOptions& options);
    // True while a preload is queued or running; false without a pool.
    bool isPreloading();
    void waitForPreloads();
    void waitForPreload(uint64_t group);
    // Makes the pool on first use: "cacheThreads" workers (default 2, at most 4; below 1 no pool)
    // and the lock. True when a pool exists.
    bool startThreadPool();

    // The cached dictionary of a resource name, loaded with PuxLoadDictionaryResource.
    PuxObject* getDictionary(PuxString* name, bool create);

    // Drops the entries without an object or with an error object, and those that only the cache
    // holds, that were touched more than generations purges ago and more than seconds ago; entries
    // held elsewhere are kept into the next generation. Answers how many were dropped for age.
    int32_t purge(int32_t generations, double seconds);
    // Calls visit with the name and object of every entry that holds an object.
    void enumerate(const std::function<void(PuxString* name, PuxObject* object)>& visit);

    // The entry of a name; with create, a new empty one when there is none.
    CacheEntry* entryForName(PuxString* name, bool create);

private:
    struct PreloadTask;
    static void runPreload(void* argument);
    // The cache lock when the pool exists; before that nothing runs on other threads.
    std::unique_lock<std::recursive_mutex> lockEntries();

    PuxRef<PuxDictionary> entries;
    KZThreadPool* pool = nullptr;
    std::unique_ptr<std::recursive_mutex> lock;
    std::atomic<int32_t> queuedPreloads{0};
    int32_t currentGeneration = 1;
};

// The process-wide cache: the one installed, else one made on first use and kept.
PuxCache* PuxSharedCache();
// Installs the application's cache, which must outlive its use; null goes back to the default one.
void PuxSetSharedCache(PuxCache* cache);

// How getSpriteSheet makes a sheet: a new PuxSpriteSheet loaded with loadNamed (name, quiet),
// answering the sheet (autoreleased) or the load's error object.
using PuxSpriteSheetLoader = PuxObject* (*)(PuxString* name, bool quiet);
void PuxSetSpriteSheetLoader(PuxSpriteSheetLoader loader);
