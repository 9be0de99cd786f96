// The shared asset cache: get-or-load under each entry's spin flag with the loader run outside any
// cache lock, typed gets with their type check, adds, removal, and the process-wide instance. The
// worker pool and its lock, generations and purging belong to the application shell.
#include "engine/graphics/PuxCache.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "runtime/KZSpinLock.h"

#include <atomic>

namespace {

std::atomic<PuxCache*> installedCache{nullptr};
std::atomic<PuxSpriteSheetLoader> spriteSheetLoader{nullptr};

// A value that names the calling thread, never 0.
uint64_t currentThreadMark() {
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

// Holds an entry's load flag for a scope and records the thread that holds it.
class EntryLoadGuard {
public:
    explicit EntryLoadGuard(PuxCache::CacheEntry* entry) : entry(entry) {
        KZSpinLockLock(&entry->loadFlag);
        entry->loadingThread.store(currentThreadMark(), std::memory_order_relaxed);
    }
    ~EntryLoadGuard() {
        entry->loadingThread.store(0, std::memory_order_relaxed);
        KZSpinLockUnlock(&entry->loadFlag);
    }
    EntryLoadGuard(const EntryLoadGuard&) = delete;
    EntryLoadGuard& operator=(const EntryLoadGuard&) = delete;

private:
    PuxCache::CacheEntry* entry;
};

} // namespace

const char* PuxCache::CacheEntry::className() {
    return "PuxCacheEntry";
}

PuxCache::PuxCache() {
    entries.adopt(PuxNewKept<PuxDictionary>());
}

PuxCache::~PuxCache() = default;

PuxCache::CacheEntry* PuxCache::entryForName(PuxString* name, bool create) {
    if (name == nullptr) return nullptr;
    PuxObject* found = entries->objectForKey(name);
    if (found != nullptr || !create) return static_cast<CacheEntry*>(found);
    CacheEntry* entry = PuxNewKept<CacheEntry>();
    if (entry == nullptr) return nullptr;
    entries->setObjectForKey(name, entry, true);
    return entry;
}

PuxObject* PuxCache::load(PuxString* name, bool create, const Loader& loader) {
    if (name == nullptr) return nullptr;
    const PuxRef<CacheEntry> entry(entryForName(name, create));
    if (!entry) return nullptr;
    if (!entry->object) {
        // A loader that asks for its own entry again would wait for itself forever.
        if (entry->loadingThread.load(std::memory_order_relaxed) == currentThreadMark()) {
            PuxLogError("PuxCache: Entry %@ is already loading on this thread", name);
            return nullptr;
        }
        {
            const EntryLoadGuard guard(entry.get());
            if (!entry->object && loader) entry->object = loader(name);
        }
        if (entries->objectForKey(name) != entry.get()) {
            PuxLogError("PuxCache: Entry %@ was changed or removed while loading", name);
            entries->set(name, entry.get());
        }
    }
    return PuxAutorelease(PuxRetain(entry->object.get()));
}

PuxObject* PuxCache::get(PuxString* name, bool create, const Loader& loader, uint32_t expectedType) {
    PuxObject* object = load(name, create, loader);
    if (object == nullptr) return nullptr;
    const uint32_t found = object->typeId();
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
    CacheEntry* entry = entryForName(name, true);
    if (entry == nullptr) return object;
    if (!entry->object || replace)
        entry->object = object;
    else
        PuxLogError("PuxCache::add: A cache entry already exists for '%@'", name);
    return object;
}

void PuxCache::remove(PuxString* name) {
    if (name != nullptr) entries->removeObjectForKey(name);
}

void PuxCache::removeAll() {
    entries->removeAllObjects();
}

uint64_t PuxCache::preload(PuxString* name, const Loader& loader) {
    if (name != nullptr) load(name, true, loader);
    return 0;
}

PuxCache* PuxSharedCache() {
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
