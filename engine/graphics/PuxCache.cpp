// The shared asset cache: get-or-load under each entry's spin flag with the loader run outside the
// cache lock, typed gets with their type check, adds, removal, preloads on the "PuxCache" pool,
// generations and purging, and the process-wide instance.
#include "engine/graphics/PuxCache.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "runtime/KZObject.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadPool.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<PuxCache*> installedCache{nullptr};
// Set by PuxSetSpriteSheetLoader. Each sprite-sheet get or preload reads it once and captures that
// value in its loader.
std::atomic<PuxSpriteSheetLoader> spriteSheetLoader{nullptr};

// A value that names the calling thread, never 0.
uint64_t currentThreadMark() {
    // Each thread owns its own marker, so live threads get distinct non-null addresses. That keeps
    // 0 free to mean "no thread" in loadingThread.
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

// Holds an entry's load flag for a scope and records the thread that holds it.
class EntryLoadGuard {
public:
    // The flag is taken before the mark is written, so a thread that finds its own mark already
    // holds the flag.
    explicit EntryLoadGuard(PuxCache::CacheEntry* entry) : entry(entry) {
        KZSpinLockLock(&entry->loadFlag);
        entry->loadingThread.store(currentThreadMark(), std::memory_order_relaxed);
    }
    ~EntryLoadGuard() {
        // The mark is cleared before the flag is released, so the next holder never sees the
        // previous thread's mark.
        entry->loadingThread.store(0, std::memory_order_relaxed);
        KZSpinLockUnlock(&entry->loadFlag);
    }
    EntryLoadGuard(const EntryLoadGuard&) = delete;
    EntryLoadGuard& operator=(const EntryLoadGuard&) = delete;

private:
    PuxCache::CacheEntry* entry;
};

constexpr int32_t MaximumCacheThreads = 4;

// Pool callbacks that register each worker with the app when it starts and unregister it when it
// ends.
void cacheThreadStarted(KZThreadPool*, void*) {
    PuxWorkerThreadStarted();
}

void cacheThreadEnded(KZThreadPool*, void*) {
    PuxWorkerThreadEnded();
}

} // namespace

// Holds its own reference to the name and a copy of the loader, so a queued preload keeps both
// after preload returns. runPreload deletes the task.
struct PuxCache::PreloadTask {
    PuxCache* cache;
    PuxRef<PuxString> name;
    Loader loader;
};

const char* PuxCache::CacheEntry::className() {
    return "PuxCacheEntry";
}

PuxCache::PuxCache() {
    entries.adopt(PuxNewKept<PuxDictionary>());
}

PuxCache::~PuxCache() {
    // Without a pool no preload was ever queued, so there is nothing to wait for.
    if (pool == nullptr) return;
    // Queued preloads point at this cache: they finish before it goes.
    KZThreadPoolWaitForAllTasks(pool);
    KZThreadPoolStop(pool);
    KZRelease(pool);
}

std::unique_lock<std::recursive_mutex> PuxCache::lockEntries() {
    // Before startThreadPool there is no mutex and this returns an empty lock. Callers must test
    // owns_lock or mutex before they unlock or relock, as load and add do.
    return lock ? std::unique_lock<std::recursive_mutex>(*lock) : std::unique_lock<std::recursive_mutex>();
}

// Every lookup through here stamps the entry with the current time and generation. This is what
// keeps an entry in use from being purged for age.
PuxCache::CacheEntry* PuxCache::entryForName(PuxString* name, bool create) {
    if (name == nullptr) return nullptr;
    auto* entry = static_cast<CacheEntry*>(entries->objectForKey(name));
    if (entry == nullptr && create) {
        entry = PuxNewKept<CacheEntry>();
        if (entry == nullptr) return nullptr;
        entries->setObjectForKey(name, entry, true);
    }
    if (entry != nullptr) {
        entry->time = PuxAppTotalTime;
        entry->generation = currentGeneration;
    }
    return entry;
}

PuxObject* PuxCache::load(PuxString* name, bool create, const Loader& loader) {
    if (name == nullptr) return nullptr;
    auto held = lockEntries();
    // The reference keeps the entry alive while the lock is released, even if remove takes it out
    // of the dictionary meanwhile.
    const PuxRef<CacheEntry> entry(entryForName(name, create));
    if (!entry) return nullptr;
    if (!entry->object) {
        // A loader that asks for its own entry again would wait for itself forever.
        if (entry->loadingThread.load(std::memory_order_relaxed) == currentThreadMark()) {
            PuxLogError("PuxCache: Entry %@ is already loading on this thread", name);
            return nullptr;
        }
        // The loader runs without the cache lock, so other names can be looked up and loaded
        // meanwhile. The entry's spin flag alone serialises the loads of this name.
        if (held.owns_lock()) held.unlock();
        {
            const EntryLoadGuard guard(entry.get());
            // Checked again under the flag: another thread may have filled the entry while this
            // one waited, and then the loader is not called.
            if (!entry->object && loader) entry->object = loader(name);
        }
        if (held.mutex() != nullptr) held.lock();
        if (entry->object) entry->pendingPreload = 0;
        // If the dictionary now holds a different entry or none for the name, the loaded entry is
        // put back, so the object just loaded is not lost.
        if (entries->objectForKey(name) != entry.get()) {
            PuxLogError("PuxCache: Entry %@ was changed or removed while loading", name);
            entries->set(name, entry.get());
        }
    }
    // The caller gets the object retained and autoreleased, so it stays valid until its pool
    // drains even if a purge drops the entry. The answer is null when the loader made nothing.
    return PuxAutorelease(PuxRetain(entry->object.get()));
}

PuxObject* PuxCache::get(PuxString* name, bool create, const Loader& loader, uint32_t expectedType) {
    PuxObject* object = load(name, create, loader);
    if (object == nullptr) return nullptr;
    const uint32_t found = object->typeId();
    // An error object passes, so callers can tell a failed load from a missing one. textureOrNull
    // filters it out for textures; getSpriteSheet passes it on.
    if (found == expectedType || found == PuxTypeError) return object;
    PuxLogError("PuxCache::get: Expected %s, yet cached type is %d.", PuxTypeName(expectedType),
                int32_t(found));
    return nullptr;
}

namespace {

// A texture answer of a typed get: only a texture; an error object cached under the name is no texture.
PuxTexture2D* textureOrNull(PuxObject* object) {
    return object != nullptr && object->typeId() == PuxTypeTexture2D ? static_cast<PuxTexture2D*>(object)
                                                                     : nullptr;
}

} // namespace

PuxTexture2D* PuxCache::getTextureWithOptions(PuxString* name, bool create,
                                              const PuxTextureOptions& options) {
    const PuxTextureOptions kept = options;
    Loader loader = [kept](PuxString* textureName) -> PuxObject* {
        PuxTexture2D* texture = PuxNew<PuxTexture2D>();
        return texture != nullptr && texture->loadFromPath(textureName, kept) ? texture : nullptr;
    };
    return textureOrNull(get(name, create, loader, PuxTypeTexture2D));
}

PuxTexture2D* PuxCache::getTexture(PuxString* name, PuxData* data, const PuxTextureOptions& options) {
    const PuxTextureOptions kept = options;
    // The loader runs inside this call, before getTexture returns, so the captured data pointer is
    // only used while the caller still holds it.
    Loader loader = [kept, data](PuxString* textureName) -> PuxObject* {
        PuxTexture2D* texture = PuxNew<PuxTexture2D>();
        return texture != nullptr && texture->loadFromData(data, textureName, 1.0f, kept) ? texture : nullptr;
    };
    return textureOrNull(get(name, true, loader, PuxTypeTexture2D));
}

PuxObject* PuxCache::getSpriteSheet(PuxString* name, bool create, bool quiet) {
    const PuxSpriteSheetLoader sheetLoader = spriteSheetLoader.load(std::memory_order_acquire);
    Loader loader = [sheetLoader, quiet](PuxString* sheetName) -> PuxObject* {
        return sheetLoader != nullptr ? sheetLoader(sheetName, quiet) : nullptr;
    };
    return get(name, create, loader, PuxTypeSpriteSheet);
}

PuxObject* PuxCache::add(PuxString* name, PuxObject* object, bool replace) {
    auto held = lockEntries();
    CacheEntry* entry = entryForName(name, true);
    if (entry == nullptr) return object;
    if (!entry->object && entry->pendingPreload == 0) {
        entry->object = object;
        return object;
    }
    if (!replace) {
        PuxLogError("PuxCache::add: A cache entry already exists for '%@'", name);
        return object;
    }
    if (entry->pendingPreload != 0) {
        // The preload would store its object over the new one when it finished later.
        const uint64_t group = entry->pendingPreload;
        // The lock is dropped before waiting because the preload's own load must take it to store
        // its result. Holding it here would stall both threads.
        if (held.owns_lock()) held.unlock();
        waitForPreload(group);
        if (held.mutex() != nullptr) held.lock();
        // Looked up again, since the entry may have been removed or replaced while the lock was
        // released.
        entry = entryForName(name, true);
        if (entry == nullptr) return object;
    }
    entry->object = object;
    return object;
}

void PuxCache::remove(PuxString* name) {
    if (name == nullptr) return;
    // Every queued preload finishes first, not only one for this name, so no task stores into an
    // entry after it has been removed.
    waitForPreloads();
    auto held = lockEntries();
    entries->removeObjectForKey(name);
}

void PuxCache::removeAll() {
    waitForPreloads();
    auto held = lockEntries();
    entries->removeAllObjects();
}

bool PuxCache::startThreadPool() {
    if (pool != nullptr) return true;
    // Read on every call while there is no pool, so a value below 1 makes each preload load on the
    // calling thread.
    const int32_t threads = PuxPublicPreferences()->getInt("cacheThreads", 2);
    if (threads < 1) return false;
    auto* made = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    if (made == nullptr) return false;
    KZThreadPoolSetLabel(made, KZStringGetConstantString("PuxCache", true));
    KZThreadPoolSetCallbacks(made, cacheThreadStarted, cacheThreadEnded, this);
    // For example, a "cacheThreads" of 8 gives 4 threads and 3 gives 3.
    KZThreadPoolSetThreadCount(made, std::min(threads, MaximumCacheThreads));
    lock = std::make_unique<std::recursive_mutex>();
    pool = made;
    return true;
}

void PuxCache::runPreload(void* argument) {
    auto* task = static_cast<PreloadTask*>(argument);
    {
        PuxAutoreleaseScope scope;
        PuxCache* cache = task->cache;
        // load does the work and fills the entry. The lock taken afterwards is only needed to
        // clear the pending mark.
        cache->load(task->name.get(), true, task->loader);
        // A loader that made nothing leaves the entry empty but no longer pending.
        auto held = cache->lockEntries();
        auto* entry = static_cast<CacheEntry*>(cache->entries->objectForKey(task->name.get()));
        if (entry != nullptr) entry->pendingPreload = 0;
    }
    PuxCache* cache = task->cache;
    // The cache pointer is read before the task is deleted, and the count drops last, so
    // isPreloading stays true until this task has finished with the entry.
    delete task;
    cache->queuedPreloads.fetch_sub(1, std::memory_order_acq_rel);
}

uint64_t PuxCache::preload(PuxString* name, const Loader& loader) {
    if (name == nullptr) return 0;
    if (!startThreadPool()) {
        load(name, true, loader);
        return 0;
    }
    auto held = lockEntries();
    CacheEntry* entry = entryForName(name, true);
    // A name that is already loaded or already pending gets no second task, so repeated preloads
    // of one name queue nothing more.
    if (entry == nullptr || entry->object || entry->pendingPreload != 0) return 0;
    // Counted before the task is added, so runPreload's decrement can never run first and push the
    // count below zero.
    queuedPreloads.fetch_add(1, std::memory_order_acq_rel);
    auto* task = new PreloadTask{this, PuxRef<PuxString>(name->stringValue()), loader};
    // The pool's group number becomes the pending mark; add waits on exactly this group when it
    // replaces the entry.
    entry->pendingPreload = KZThreadPoolAddTask(pool, runPreload, task);
    return entry->pendingPreload;
}

namespace {

PuxObject* loadDictionary(PuxString* name) {
    return PuxLoadDictionaryResource(name, nullptr);
}

} // namespace

PuxObject* PuxCache::getDictionary(PuxString* name, bool create) {
    return get(name, create, loadDictionary, PuxTypeDictionary);
}

uint64_t PuxCache::preloadResource(PuxString* name) {
    return preload(name, loadDictionary);
}

void PuxCache::preloadSpriteSheets(PuxString* name) {
    if (name == nullptr) return;
    const PuxSpriteSheetLoader sheetLoader = spriteSheetLoader.load(std::memory_order_acquire);
    Loader loader = [sheetLoader](PuxString* sheetName) -> PuxObject* {
        return sheetLoader != nullptr ? sheetLoader(sheetName, true) : nullptr;
    };
    preload(name, loader);
    // That makes eleven preloads: "hero", then "hero0" through "hero9". A name with no sheet is
    // left as an empty entry, which the next purge drops.
    for (int32_t digit = 0; digit <= 9; ++digit)
        preload(PuxStringWithFormat("%@%d", name, digit), loader);
}

void PuxCache::preloadTextures(PuxString* name, const PuxTextureOptions& options) {
    if (name == nullptr) return;
    // Captured by value because the loader runs later on a pool thread, after the caller's options
    // may be gone.
    const PuxTextureOptions kept = options;
    Loader loader = [kept](PuxString* textureName) -> PuxObject* {
        PuxTexture2D* texture = PuxNew<PuxTexture2D>();
        return texture != nullptr && texture->loadFromPath(textureName, kept) ? texture : nullptr;
    };
    preload(PuxStringWithFormat("%@.png", name), loader);
    for (int32_t digit = 0; digit <= 9; ++digit)
        preload(PuxStringWithFormat("%@%d.png", name, digit), loader);
}

bool PuxCache::isPreloading() {
    return pool != nullptr && queuedPreloads.load(std::memory_order_acquire) > 0;
}

void PuxCache::waitForPreloads() {
    if (pool != nullptr) KZThreadPoolWaitForAllTasks(pool);
}

void PuxCache::waitForPreload(uint64_t group) {
    // Group 0 is what preload answers when nothing was queued, so it is skipped rather than waited
    // on.
    if (pool != nullptr && group != 0) KZThreadPoolWaitForGroup(pool, group);
}

int32_t PuxCache::purge(int32_t generations, double seconds) {
    auto held = lockEntries();
    int32_t dropped = 0;
    const double now = PuxAppTotalTime;
    bool restart = true;
    while (restart) {
        restart = false;
        for (const auto& item : *entries) {
            auto* entry = static_cast<CacheEntry*>(item.value());
            // Entries waiting on a preload are left alone, because their task will still fill
            // them.
            if (entry->pendingPreload != 0) continue;
            PuxObject* object = entry->object.get();
            bool drop = object == nullptr || object->typeId() == PuxTypeError;
            // A retain count above 1 means something besides the cache holds the object. The entry
            // is kept and stamped with the next generation, so its age counts from there. Immortal
            // objects skip this test and age like objects nothing else holds.
            if (!drop && !object->isImmortal() && object->retainCount() > 1) {
                entry->generation = currentGeneration + 1;
                continue;
            }
            // Both limits must be passed. With generations 2 and seconds 30, an entry last touched
            // in generation 5 goes no earlier than generation 8, and only after more than 30
            // seconds.
            if (!drop && currentGeneration - entry->generation > generations && now - entry->time > seconds) {
                drop = true;
                // Only age drops are counted; empty and error entries are dropped without
                // counting.
                ++dropped;
            }
            if (drop) {
                // Removing changes the dictionary under the walk, so the walk starts again.
                const PuxRef<PuxString> name(item.key());
                entries->removeObjectForKey(name.get());
                restart = true;
                break;
            }
        }
    }
    ++currentGeneration;
    return dropped;
}

void PuxCache::enumerate(const std::function<void(PuxString* name, PuxObject* object)>& visit) {
    auto held = lockEntries();
    for (const auto& item : *entries) {
        auto* entry = static_cast<CacheEntry*>(item.value());
        // Empty entries, including those waiting on a preload, are skipped. visit runs under the
        // cache lock, so waiting on a preload from inside it would stall that preload's load.
        if (entry->object) visit(item.key(), entry->object.get());
    }
}

PuxCache* PuxSharedCache() {
    // An installed cache wins; the default is only made when the cache is asked for while none is
    // installed.
    if (PuxCache* cache = installedCache.load(std::memory_order_acquire)) return cache;
    // Made once and kept for the life of the process, so that nothing cached is released during
    // the static destruction that follows the runtime's own.
    static PuxCache* const defaultCache = new PuxCache();
    return defaultCache;
}

void PuxSetSharedCache(PuxCache* cache) {
    installedCache.store(cache, std::memory_order_release);
}

void PuxSetSpriteSheetLoader(PuxSpriteSheetLoader loader) {
    spriteSheetLoader.store(loader, std::memory_order_release);
}
