// Fuzzes the map file and world file reader. The input is split at NUL bytes: its first part is
// loaded as the map "input.json" and as the world "input.world", its second and third parts are
// the chunk maps "a.json" and "b.json"; the fixture sheet image and tile set are there too. Every
// load gives a map, an error object or null, a loaded map's words stay inside its size, and the
// objects reach a script function that reads them.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Serves the input's parts and the fixture files under their names; nothing else exists.
class MapInputLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        if (name == nullptr) return nullptr;
        const auto part = parts.find(name->cString());
        if (part != parts.end())
            return PuxNewDataFromBytes(part->second.data(), uint32_t(part->second.size()));
        const auto file = fixtures.find(name->cString());
        if (file != fixtures.end())
            return PuxResourceLoader::loadResource(PuxNew<PuxString>(file->second.c_str()), flags);
        return PuxErrorWithFormat("File %@ not found.", name);
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && (parts.count(name->cString()) != 0 || fixtures.count(name->cString()) != 0);
    }

    std::map<std::string, std::string> parts;
    const std::map<std::string, std::string> fixtures = {
        {"tiles.png", GLOAMRUN_FIXTURES "/world/art/tiles.png"},
        {"classes.tsj", GLOAMRUN_FIXTURES "/world/sheets/classes.tsj"},
    };
};

MapInputLoader& mapInputLoader() {
    static MapInputLoader instance;
    return instance;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// A loaded map's arrays cover its size, and every chunk is a 64 × 64 map.
void checkMap(Map* map) {
    if (map->isWorld != 0) {
        for (Map* chunk : map->chunks) {
            if (chunk == nullptr) continue;
            check(chunk->size.x == MapChunkTiles && chunk->size.y == MapChunkTiles);
            checkMap(chunk);
        }
        return;
    }
    const int32_t cells = int32_t(map->size.x) * int32_t(map->size.y);
    check(cells > 0 && map->collisionWords != nullptr && map->tileWords != nullptr);
    for (int32_t i = 0; i < cells * MapLayerSlots; i++) {
        // Animated-tile words name one of the map's records.
        const uint32_t word = map->tileWords[i];
        if ((word & MapTileIdMask & MapAnimatedTileFlag) != 0)
            check(int32_t(word & (MapAnimatedTileFlag - 1)) < map->animatedTileCount);
    }
    check(map->animatedTileCount >= 0 && map->animatedTileCount <= MapMaxAnimatedTiles);
}

void loadOne(const char* name) {
    PuxObject* result =
        Map::load(nullptr, nullptr, PuxNew<PuxString>(name), 1, PuxPoint{0, 0}, 0, PuxPoint{0, 0});
    if (result == nullptr || PuxIsError(result)) return;
    checkMap(static_cast<Map*>(result));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    PuxInitPlatformLayer();
    PuxGraphicsInstallDevice(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{}), 0);
    PuxSetResourceLoader(&mapInputLoader());
    PuxSprigStartVM(nullptr);
    PuxSprigExecString(
        nullptr, "function receiveCreateObject(map, object) { return [map._id, object.pos, object.class] }",
        false, false, "fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* names[] = {"input.json", "a.json", "b.json"};
    MapInputLoader& loader = mapInputLoader();
    loader.parts.clear();
    size_t start = 0;
    for (int part = 0; part < 3 && start <= size; part++) {
        const void* end = std::memchr(bytes + start, 0, size - start);
        const size_t length =
            end != nullptr ? size_t(static_cast<const uint8_t*>(end) - (bytes + start)) : size - start;
        loader.parts[names[part]] = std::string(reinterpret_cast<const char*>(bytes) + start, length);
        if (part == 0) loader.parts["input.world"] = loader.parts[names[part]];
        start += length + 1;
    }
    {
        PuxAutoreleaseScope scope;
        loadOne("input.json");
        loadOne("input.world");
        Map::deleteAll();
        PuxSharedCache()->removeAll();
    }
    PuxSprigCollectGarbage();
    return 0;
}
