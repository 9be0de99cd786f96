// The shared asset cache: loaded assets (textures, dictionaries, sprite sheets, fonts) kept by name so
// that each is loaded once. A get names the asset and hands over a loader, which runs only while the
// entry is empty. One process-wide instance; the application makes it at start, until then first use does.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <atomic>
#include <cstdint>
#include <functional>

class PuxData;
class PuxDictionary;
class PuxString;
class PuxTexture2D;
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
    // Loads at once on the calling thread (there is no worker pool yet); the task handle, 0.
    uint64_t preload(PuxString* name, const Loader& loader);

    // The entry of a name; with create, a new empty one when there is none.
    CacheEntry* entryForName(PuxString* name, bool create);

private:
    PuxRef<PuxDictionary> entries;
};

// The process-wide cache: the one installed, else one made on first use and kept.
PuxCache* PuxSharedCache();
// Installs the application's cache, which must outlive its use; null goes back to the default one.
void PuxSetSharedCache(PuxCache* cache);

// How getSpriteSheet makes a sheet: a new PuxSpriteSheet loaded with loadNamed (name, quiet),
// answering the sheet (autoreleased) or the load's error object.
using PuxSpriteSheetLoader = PuxObject* (*)(PuxString* name, bool quiet);
void PuxSetSpriteSheetLoader(PuxSpriteSheetLoader loader);
