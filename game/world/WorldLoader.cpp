// The reader of the editor's ".world" files: a world map of 64 × 64-tile chunk maps placed by
// pixel position, each chunk read by Map::load into its slot of the world's 16 × 16 chunk table,
// sharing the world's script table; the chunks' objects are announced once all have loaded.

#include "game/world/Map.h"
#include "game/world/MapLoading.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "sprig/vm/SprigTableFields.h"

#include <cmath>

namespace {

// An external reference on a script value for as long as the reader works with it.
class HeldScriptValue {
public:
    explicit HeldScriptValue(const Sprig::Value& value) : value(value) { Sprig::retainValue(&this->value); }
    ~HeldScriptValue() { Sprig::releaseValue(&value); }
    HeldScriptValue(const HeldScriptValue&) = delete;
    HeldScriptValue& operator=(const HeldScriptValue&) = delete;

    Sprig::Value value;
};

void setTableField(const Sprig::Value& table, const char* name, const Sprig::Value& value) {
    if (table.type != Sprig::TypeTable) return;
    Sprig::Value key;
    Sprig::makeStringValue(&key, name);
    Sprig::tableSetChecked(table.table(), key, &value);
}

PuxDictionary* entryAt(PuxArray<PuxObject*>* maps, int32_t index) {
    PuxObject* item = maps->objectAtIndex(index);
    return item != nullptr && item->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(item)
                                                                  : nullptr;
}

// A chunk row or column, or -1 outside the 16 × 16 table (NaN and huge values included).
int32_t chunkCoordinate(float tiles, float chunkTiles) {
    const float coordinate = tiles / chunkTiles;
    if (!(coordinate > -1.0f && coordinate < float(MapChunksPerRow))) return -1;
    return int32_t(coordinate);
}

} // namespace

PuxObject* MapLoadWorld(const Sprig::Value* table, PuxString* fileName) {
    PuxObject* loaded = PuxSharedCache()->getDictionary(fileName, true);
    if (loaded == nullptr || PuxIsError(loaded)) return PuxErrorFromStatus(1);
    auto* dictionary = static_cast<PuxDictionary*>(loaded);

    Map* world = PuxNew<Map>(PuxPoint{0, 0});
    HeldScriptValue worldTable(table != nullptr ? *table : MapNewScriptTable());
    world->setScriptValue(&worldTable.value);
    world->chunkSize = PuxPoint{-1, -1};
    world->isWorld = 1;
    Map::assignId(world);
    setTableField(worldTable.value, "_id", Sprig::Value::makeInt(world->id));
    setTableField(worldTable.value, "size", Sprig::Value::makePoint(0, 0));

    PuxArray<PuxObject*>* maps = dictionary->arrayForKey("maps", nullptr);
    if (maps == nullptr) return PuxErrorFromStatus(1);
    for (int32_t i = 0; i < maps->count(); i++) {
        if (entryAt(maps, i) == nullptr)
            return PuxErrorWithFormat("World %@ has an entry that is not a map", fileName);
    }

    PuxPoint size{0, 0};
    for (int32_t i = 0; i < maps->count(); i++) {
        PuxDictionary* entry = entryAt(maps, i);
        const float w = entry->floatForKey("width", 0) / MapTilePixels;
        const float h = entry->floatForKey("height", 0) / MapTilePixels;
        if (world->chunkSize.x == -1 && world->chunkSize.y == -1) {
            world->chunkSize = PuxPoint{w, h};
            if (w != float(MapChunkTiles) || h != float(MapChunkTiles))
                return PuxErrorWithFormat("World chunk size must be 64x64");
        } else if (w != world->chunkSize.x || h != world->chunkSize.y) {
            PuxString* chunkName = entry->stringForKey("fileName", PuxEmptyString());
            return PuxErrorWithFormat("Inconsistent chunk size in %s", chunkName->cString());
        }
        if (size.x < entry->floatForKey("x", 0) / MapTilePixels + w) size.x += w;
        if (size.y < entry->floatForKey("y", 0) / MapTilePixels + h) size.y += h;
        // More than the chunk table holds: refused before the grid of that size is made.
        if (size.x > float(MapChunksPerRow * MapChunkTiles) ||
            size.y > float(MapChunksPerRow * MapChunkTiles))
            return PuxErrorWithFormat("Too many chunks");
    }
    world->size = size;
    MapAllocateGridCells(world);

    for (int32_t i = 0; i < maps->count(); i++) {
        PuxDictionary* entry = entryAt(maps, i);
        const float x = entry->floatForKey("x", 0);
        const float y = entry->floatForKey("y", 0);
        const float tx = x / MapTilePixels;
        const float ty = y / MapTilePixels;
        PuxString* chunkFile = entry->stringForKey("fileName", PuxEmptyString());
        // A column past the table's width would land in the next row's slots.
        const int32_t column = chunkCoordinate(tx, world->chunkSize.x);
        const int32_t row = chunkCoordinate(ty, world->chunkSize.y);
        if (column < 0 || row < 0) return PuxErrorWithFormat("Too many chunks");
        const int32_t index = row * MapChunksPerRow + column;
        if (world->chunks[index] != nullptr)
            return PuxErrorWithFormat("Chunk %s overlaps another chunk", chunkFile->cString());

        PuxObject* result = Map::load(world, &worldTable.value, chunkFile->lastPathComponent(), 0,
                                      PuxPoint{x, y}, index, size);
        if (PuxIsError(result)) return result;
        auto* chunk = static_cast<Map*>(result);
        chunk->chunkOrigin = PuxPoint{tx, size.y - ty - world->chunkSize.y};
        world->chunks[index] = PuxRetain(chunk);
    }

    world->setName(fileName->stringByDeletingExtension());
    setTableField(worldTable.value, "size", Sprig::Value::makePoint(size.x, size.y));
    for (Map* chunk : world->chunks) {
        if (chunk != nullptr) chunk->createObjects();
    }
    return world;
}
