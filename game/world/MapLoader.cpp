// The reader of the editor's JSON maps: the map file through the asset cache, its tile sheets and
// tile classes, the tile layers into the layer slots with their collision and overlay moves, and
// the objects turned into script-ready dictionaries in tile coordinates (with lighting zones,
// paths and prefabs). World files, which place many such maps side by side, are WorldLoader.cpp.

#include "game/world/GridMarker.h"
#include "game/world/Map.h"
#include "game/world/MapLoading.h"
#include "game/world/TileClasses.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigValueBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Bits of a tile's class word read by moveOverlays: the two overlay bits move a tile from slots 1
// to 4 into an overlay slot, and the path-ok and no-damage bits clear those collision bits of the
// tile's cell.
constexpr uint32_t OverlayOneBit = 0x40;
constexpr uint32_t OverlayTwoBit = 0x80;
constexpr uint32_t PathOkBit = 0x800;
constexpr uint32_t NoDamageBit = 0x1000;

// A missing key gives null, and every caller checks for it before reading the array.
PuxArray<PuxObject*>* arrayOf(PuxDictionary* dictionary, const char* key) {
    return dictionary->arrayForKey(key, nullptr);
}

PuxDictionary* dictionaryAt(PuxArray<PuxObject*>* array, int32_t index) {
    PuxObject* item = array->objectAtIndex(index);
    // Any item that is not a dictionary reads as null, so the loops skip stray entries instead of
    // casting them.
    return item != nullptr && item->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(item)
                                                                  : nullptr;
}

bool textEquals(PuxString* text, const char* expected) {
    // A null text never matches, so an absent key acts like a different value.
    return text != nullptr && std::strcmp(text->cString(), expected) == 0;
}

// The last path component of a text, null for none.
PuxString* lastComponent(PuxString* path) {
    return path != nullptr ? path->lastPathComponent() : nullptr;
}

// A float truncated towards zero, saturating at the int range (NaN gives 0), so that no value
// read from a file makes the conversion undefined.
int32_t truncatedInt(float value) {
    if (std::isnan(value)) return 0;
    // 2147483648 is exactly representable as a float, so any value at or above it saturates; for
    // example 3.9 gives 3, -3.9 gives -3 and 3e9 gives the int maximum.
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Chunk number × 10000 + the id in the file, wrapping instead of overflowing.
int32_t objectId(int32_t chunkNumber, int32_t fileId) {
    // Example: chunk 3 and file id 42 give 30042; the unsigned multiply and add wrap modulo 2^32
    // before the cast back.
    return int32_t(uint32_t(chunkNumber) * 10000u + uint32_t(fileId));
}

// A point of a polygon or polyline in the file, in the map's tile coordinates (y up).
PuxPoint tilePoint(PuxDictionary* point, float objectX, float objectY, PuxPoint offset, float worldHeight) {
    // A missing point dictionary reads as (0, 0), which is the object's own position.
    const float px = point != nullptr ? point->floatForKey("x", 0) : 0;
    const float py = point != nullptr ? point->floatForKey("y", 0) : 0;
    // The point and the object position are divided separately, summed, and then truncated toward
    // zero, so a negative sum such as -0.5 becomes 0 and not -1.
    const int32_t x = truncatedInt(px / MapTilePixels + (objectX + offset.x) / MapTilePixels);
    const int32_t y = truncatedInt(py / MapTilePixels + (objectY + offset.y) / MapTilePixels);
    // The file's y grows downward, so it is flipped against the world height; with a height of 64,
    // a y of 10 becomes 54.
    return PuxPoint{float(x), worldHeight - float(y)};
}

std::vector<PuxPoint> tilePoints(PuxArray<PuxObject*>* list, float objectX, float objectY, PuxPoint offset,
                                 float worldHeight) {
    std::vector<PuxPoint> points;
    // Each entry gives exactly one point, so the vector ends with the list's count.
    points.reserve(size_t(list->count()));
    for (int32_t i = 0; i < list->count(); i++)
        points.push_back(tilePoint(dictionaryAt(list, i), objectX, objectY, offset, worldHeight));
    return points;
}

Sprig::Value scriptKey(const char* text) {
    // Builds a Sprig string value, used both as a table key and as the name of the global to call.
    Sprig::Value key;
    Sprig::makeStringValue(&key, text);
    return key;
}

// Calls the root-table function "receiveCreateObject" with the map's table and the object.
void announceObject(Map* map, PuxDictionary* object) {
    // Without a script VM, objects are simply not announced, and the load still succeeds.
    if (PuxSprigHostVM() == nullptr) return;
    Sprig::Table* table = Sprig::tableFromPuxDictionary(object);
    // An object that cannot become a table is skipped without a log message.
    if (table == nullptr) return;
    const Sprig::Value objectValue = Sprig::Value::makeTable(table);
    // The map's script value and the object table are passed as the two arguments, and the call's
    // result is not used.
    PuxSprigCallGlobal(nullptr, scriptKey("receiveCreateObject"), map->scriptValue(), &objectValue);
}

// The map's tile id that an animation frame of the tile set starting at first shows.
int32_t frameTileId(PuxDictionary* frame, int32_t first) {
    // Frame ids are local to the set, so first is added to them; for example, tileid 5 in a set
    // with firstgid 1 is map tile 6. The unsigned add wraps instead of overflowing.
    return int32_t(uint32_t(frame != nullptr ? frame->intForKey("tileid", 0) : 0) + uint32_t(first));
}

int32_t firstFrameTileId(PuxArray<PuxObject*>* frames, int32_t first) {
    // Callers first check that the frame array is not empty before asking for frame 0.
    return frameTileId(dictionaryAt(frames, 0), first);
}

// One tile set of the map file: its sheet and the animations and classes of its tiles. False
// ends the load with a null result.
bool readTileset(Map* map, PuxDictionary* entry) {
    // A missing firstgid counts as 0.
    const int32_t first = entry->intForKey("firstgid", 0);
    PuxDictionary* tileset = entry;
    PuxString* source = entry->stringForKey("source", nullptr);
    if (source != nullptr) {
        // Only the last path component is looked up as a resource, so the directories in the
        // source path are ignored.
        PuxString* sourceName = lastComponent(source);
        PuxObject* loaded = PuxLoadDictionaryResource(sourceName, nullptr);
        // The error check comes before typeId so that the type is read only from a real result.
        if (PuxIsError(loaded) || loaded->typeId() != PuxTypeDictionary) {
            PuxLogError("Can't load %@", sourceName);
            return false;
        }
        tileset = static_cast<PuxDictionary*>(loaded);
    } else {
        // An embedded set is read from the map's own entry; it only draws this warning.
        PuxLogWarning("Contains internal tilesheet");
    }

    PuxString* image = tileset->stringForKey("image", nullptr);
    // A set with no image adds no sheet, animations or classes, and the load goes on.
    if (image == nullptr) return true;
    // This fails when no sheet slot is free or the texture cannot be opened, and the whole load
    // then stops.
    if (PuxIsError(map->addTileset(first, tileset->intForKey("spacing", 0), lastComponent(image))))
        return false;

    PuxArray<PuxObject*>* tiles = arrayOf(tileset, "tiles");
    for (int32_t i = 0; tiles != nullptr && i < tiles->count(); i++) {
        PuxDictionary* tile = dictionaryAt(tiles, i);
        if (tile == nullptr) continue;
        // The map-wide id of the tile, with the same wrapping add as the frame ids.
        const int32_t id = int32_t(uint32_t(first) + uint32_t(tile->intForKey("id", 0)));

        PuxArray<PuxObject*>* frames = arrayOf(tile, "animation");
        // Tile id 0 is the empty cell: an animation starting there would animate every empty cell.
        if (frames != nullptr && frames->count() > 0 && firstFrameTileId(frames, first) == 0) {
            PuxLogWarning("Animation of tile %d starts at tile 0: skipped", id);
            frames = nullptr;
        }
        // Once MapMaxAnimatedTiles records are filled, further animations are dropped without a
        // message. The record's index is what animatedTileWord later puts into a cell's word.
        if (frames != nullptr && frames->count() > 0 && map->animatedTileCount < MapMaxAnimatedTiles) {
            MapAnimatedTile& record = map->animatedTiles[map->animatedTileCount];
            // Frames beyond MapAnimationFrames are ignored.
            for (int32_t f = 0; f < frames->count() && f < MapAnimationFrames; f++) {
                PuxDictionary* frame = dictionaryAt(frames, f);
                const int32_t tileId = frameTileId(frame, first);
                // Durations are given in milliseconds, default to 500, and are stored in seconds,
                // so 500 becomes 0.5.
                const float duration = frame != nullptr ? frame->floatForKey("duration", 500) : 500;
                // The record is keyed by its first frame's tile, not by the tile that carries the
                // animation, so cells that show that first frame become animated. An id the record
                // already holds is kept.
                if (f == 0 && record.tileId == 0) record.tileId = tileId;
                record.frames[f] = tileId;
                record.durations[f] = duration / 1000.0f;
            }
            map->animatedTileCount++;
        }

        PuxString* classText = tile->stringForKey("type", nullptr);
        // "type" wins when both keys are present; "class" is read only when "type" is absent.
        if (classText == nullptr) classText = tile->stringForKey("class", nullptr);
        const uint32_t classWord = TileClassWord(classText != nullptr ? classText->cString() : nullptr);
        // Classes are keyed by the masked id, and emplace keeps the first class if an id repeats.
        if (classWord != 0) map->tileClasses.emplace(int32_t(uint32_t(id) & MapTileIdMask), classWord);
    }
    return true;
}

uint32_t classWordOf(Map* map, uint32_t tileWord) {
    // Bits outside MapTileIdMask are stripped before the lookup; an unclassed id gives 0.
    auto found = map->tileClasses.find(int32_t(tileWord & MapTileIdMask));
    return found != map->tileClasses.end() ? found->second : 0;
}

bool isReadTileLayer(PuxDictionary* layer) {
    // Layers whose names start with an underscore are neither stored nor used for collision. A
    // layer with no name is read.
    if (!textEquals(layer->stringForKey("type", nullptr), "tilelayer")) return false;
    PuxString* name = layer->stringForKey("name", nullptr);
    return name == nullptr || name->cString()[0] != '_';
}

// The tile layers into the slots, then their collision: null, or the error of a bad layer.
PuxObject* readTileLayers(Map* map, PuxArray<PuxObject*>* layers) {
    const int32_t width = int32_t(map->size.x);
    const int32_t height = int32_t(map->size.y);
    // Map::load has already capped width × height at MapMaxCells before this runs.
    const int32_t cells = width * height;
    for (int32_t l = 0; layers != nullptr && l < layers->count(); l++) {
        PuxDictionary* layer = dictionaryAt(layers, l);
        if (layer == nullptr || !isReadTileLayer(layer)) continue;
        PuxString* name = layer->stringForKey("name", PuxEmptyString());
        if (layer->intForKey("width", 0) != width || layer->intForKey("height", 0) != height)
            return PuxErrorWithFormat("Layer %@ size must match map size", name);
        // Every read layer is checked, named or not: the collision pass reads all of them.
        PuxArray<PuxObject*>* data = arrayOf(layer, "data");
        // Data with the wrong length is rejected here, which lets both passes index every cell
        // without a bounds check.
        if (data == nullptr || data->count() != cells)
            return PuxErrorWithFormat("Map data %@ size doesn't equal map size", name);
        for (PuxObject* entry : *data) {
            // The animated-tile mark must only ever come from the map's own animation records.
            if ((entry->unsignedValue() & MapTileIdMask & MapAnimatedTileFlag) != 0)
                return PuxErrorWithFormat("Map data %@ holds a tile id out of range", name);
        }
        // A layer with an unknown name is still checked and still adds collision, but it is not
        // stored. Two names share slot 1 and two share slot 2, so the later such layer overwrites
        // the earlier one.
        const int32_t slot = Map::layerIndexForName(name);
        if (slot == -1) continue;
        // The words are laid out cell by cell, with MapLayerSlots words for each cell; for
        // example, cell 10, slot 2 is word 10 × MapLayerSlots + 2.
        for (int32_t i = 0; i < cells; i++)
            map->tileWords[size_t(i) * MapLayerSlots + size_t(slot)] =
                map->animatedTileWord(data->objectAtIndex(i)->unsignedValue());
    }

    // The second pass runs only after every read layer has passed the checks above. It uses the
    // raw file ids, so cells that were turned into animated words still get their class's
    // collision.
    for (int32_t l = 0; layers != nullptr && l < layers->count(); l++) {
        PuxDictionary* layer = dictionaryAt(layers, l);
        if (layer == nullptr || !isReadTileLayer(layer)) continue;
        PuxArray<PuxObject*>* data = arrayOf(layer, "data");
        for (int32_t i = 0; i < cells; i++) {
            const uint32_t entry = data->objectAtIndex(i)->unsignedValue();
            if (entry == 0) continue;
            const uint32_t classWord = classWordOf(map, entry);
            if (classWord != 0)
                map->collisionWords[i] = TileClassCollision(map->collisionWords[i], classWord);
        }
    }
    return nullptr;
}

// Overlay tiles of the slots 1 to 4 move to the overlay slots; path-ok and no-damage tiles lift
// those bits of their cell. Animated words have no class and stay.
void moveOverlays(Map* map) {
    // This must run after readTileLayers, because it reads the stored slot words and the collision
    // words that pass filled.
    const int32_t cells = int32_t(map->size.x) * int32_t(map->size.y);
    // Slot 0, the ground, never moves; slots 1 to 4 are scanned in order.
    for (int32_t slot = 1; slot <= 4; slot++) {
        for (int32_t i = 0; i < cells; i++) {
            uint32_t* words = &map->tileWords[size_t(i) * MapLayerSlots];
            const uint32_t word = words[slot];
            if (word == 0) continue;
            const uint32_t classWord = classWordOf(map, word);
            if (classWord == 0) continue;
            if ((classWord & OverlayTwoBit) != 0) {
                words[slot] = 0;
                // The tile replaces whatever was already in slot 6 of this cell.
                words[6] = word;
                map->collisionWords[i] |= MapCollisionNoDrop;
            }
            if ((classWord & OverlayOneBit) != 0) {
                words[slot] = 0;
                // Slot 5 is used when it is free, otherwise slot 6; for example, a second
                // overlay-one tile on a cell goes to slot 6.
                words[words[5] == 0 ? 5 : 6] = word;
                map->collisionWords[i] |= MapCollisionNoDrop;
            }
            // These clear the bits for the cell whatever layer set them, since the collision pass
            // has already run.
            if ((classWord & PathOkBit) != 0) map->collisionWords[i] &= ~MapCollisionNoPath;
            if ((classWord & NoDamageBit) != 0) map->collisionWords[i] &= ~MapCollisionDamage;
        }
    }
}

// The object's file position and size turned into tile coordinates.
void placeObject(PuxDictionary* object, PuxString* objectClass, PuxPoint offset, float worldHeight,
                 int32_t chunkNumber) {
    const float x = object->floatForKey("x", 0);
    const float y = object->floatForKey("y", 0);
    // x and y are pixels within the chunk, and offset is the chunk's pixel offset in the world.
    const float gx = (x + offset.x) / MapTilePixels;
    // Flips y into upward tile rows; for example, with 16-pixel tiles, a world height of 64 and y
    // = 160, top is (1024 − 160) / 16 = 54.
    float top = (worldHeight * MapTilePixels - (y + offset.y)) / MapTilePixels;
    const bool anchoredAtTop = textEquals(objectClass, "find") || textEquals(objectClass, "remove") ||
                               textEquals(objectClass, "prefab") || textEquals(objectClass, "trigger");
    // An object without a gid and outside these four classes is moved down one tile.
    if (object->objectForCStringKey("gid") == nullptr && !anchoredAtTop) top -= 1;
    const float w = object->floatForKey("width", 0) / MapTilePixels;
    const float h = object->floatForKey("height", 0) / MapTilePixels;
    // Example: gx 2, top 54, w 1 and h 2 give pos_ll (2, 52), pos_ur (3, 54) and pos (2, 54).
    object->setPointForKey("pos_ll", PuxPoint{gx, top - h});
    object->setPointForKey("pos_ur", PuxPoint{gx + w, top});
    object->setPointForKey("pos", PuxPoint{gx, top});
    // The pixel x and y are removed, and width and height are overwritten in tiles, so scripts see
    // only tile values.
    object->removeObjectForKey(PuxStringIntern("x"));
    object->removeObjectForKey(PuxStringIntern("y"));
    object->setFloatForKey("width", w);
    object->setFloatForKey("height", h);
    // The file's id is replaced by the chunk-qualified id, so objects from different chunks do not
    // collide.
    object->setIntForKey("id", objectId(chunkNumber, object->intForKey("id", 0)));
}

// The objects of one object group, in order.
void readObjectGroup(Map* map, Map* world, PuxArray<PuxObject*>* objects, PuxPoint offset,
                     float worldHeight) {
    for (int32_t o = 0; objects != nullptr && o < objects->count(); o++) {
        PuxDictionary* original = dictionaryAt(objects, o);
        if (original == nullptr) continue;
        // The file's dictionary stays as the cache holds it, so that a second load of the same
        // file reads the same objects.
        PuxDictionary* object = original->copy();
        PuxString* name = object->stringForKey("name", nullptr);
        PuxString* objectClass = object->stringForKey("class", nullptr);
        // The class is normalised under "class", with "type" as the fallback, so later code and
        // scripts read a single key.
        if (objectClass == nullptr) {
            objectClass = object->stringForKey("type", PuxEmptyString());
            object->set(PuxStringIntern("class"), objectClass);
            object->removeObjectForKey(PuxStringIntern("type"));
        }
        // x and y are read here because placeObject removes them, and the polygon and polyline
        // points need the pixel values.
        const float x = object->floatForKey("x", 0);
        const float y = object->floatForKey("y", 0);

        PuxArray<PuxObject*>* polygon = arrayOf(object, "polygon");
        // A lighting polygon goes to the world when there is one, so the zones of all chunks share
        // one list. It is neither stored among the objects nor announced.
        if (textEquals(objectClass, "lighting") && polygon != nullptr) {
            LightingZone zone;
            zone.id = objectId(map->chunkNumber, object->intForKey("id", 0));
            zone.name = PuxRetain(name);
            zone.lighting = MapDefaultLightingSettings();
            zone.polygon = tilePoints(polygon, x, y, offset, worldHeight);
            zone.bounds = PuxPointsBounds(zone.polygon);
            (world != nullptr ? world : map)->lightingZones.push_back(std::move(zone));
            continue;
        }

        PuxArray<PuxObject*>* polyline = arrayOf(object, "polyline");
        // A path is converted to tile points but is still placed and stored as an object below.
        if (textEquals(objectClass, "path") && polyline != nullptr) {
            // Held as plain objects: the script bridge converts arrays of that element class.
            auto* path = PuxNew<PuxArray<PuxObject*>>();
            for (PuxPoint point : tilePoints(polyline, x, y, offset, worldHeight))
                path->addObject(PuxPointObjectWithPoint(point));
            object->set(PuxStringIntern("path"), path);
            object->removeObjectForKey(PuxStringIntern("polyline"));
        }
        PuxArray<PuxObject*>* properties = arrayOf(object, "properties");
        if (properties != nullptr) {
            // Booleans become 0 or 1 for objects, whereas the map's own properties in load keep
            // their bool values.
            object->set(PuxStringIntern("props"), MapPropertiesDictionary(properties, true));
            object->removeObjectForKey(PuxStringIntern("properties"));
        }
        // This runs after the path and properties are converted and uses the chunk number set by
        // readTiledMap.
        placeObject(object, objectClass, offset, worldHeight, map->chunkNumber);

        if (textEquals(objectClass, "prefab")) {
            const int32_t id = object->intForKey("id", 0);
            // Only the first prefab with a given id is kept, and it is retained; a later duplicate
            // is still announced.
            if (map->prefabs.find(id) == map->prefabs.end()) map->prefabs.emplace(id, PuxRetain(object));
            announceObject(map, object);
        } else {
            // Other objects are announced later, by createObjects.
            map->objects->addObject(object);
        }
    }
}

} // namespace

PuxDictionary* MapPropertiesDictionary(PuxArray<PuxObject*>* properties, bool boolAsInt) {
    auto* result = PuxNew<PuxDictionary>();
    // Later entries with the same name replace earlier ones.
    for (int32_t i = 0; properties != nullptr && i < properties->count(); i++) {
        PuxDictionary* property = dictionaryAt(properties, i);
        if (property == nullptr) continue;
        PuxString* name = property->stringForKey("name", nullptr);
        PuxObject* value = property->objectForCStringKey("value");
        if (name == nullptr || value == nullptr) continue;
        PuxString* text = property->stringForKey("value", nullptr);
        PuxString* type = property->stringForKey("type", nullptr);
        // The text checks come before the type checks, so a string property reading "true" or
        // "false" also becomes 1 or 0.
        if (textEquals(text, "true")) {
            value = PuxNumberWithInt(1);
        } else if (textEquals(text, "false")) {
            value = PuxNumberWithInt(0);
        } else if (textEquals(type, "int") || (boolAsInt && textEquals(type, "bool"))) {
            // A bool type reaches this branch only when boolAsInt is set; otherwise it keeps the
            // value as read.
            value = PuxNumberWithInt(value->intValue());
        } else if (textEquals(type, "float")) {
            value = PuxNumberWithFloat(value->floatValue());
        }
        result->set(name, value);
    }
    return result;
}

int32_t Map::layerIndexForName(PuxString* layerName) {
    static constexpr struct {
        const char* name;
        int32_t slot;
    } slots[] = {{"ground", 0}, {"cover", 1},  {"layer1", 1},   {"layer2", 2},  {"trees", 2},
                 {"layer3", 3}, {"layer4", 4}, {"overlay1", 5}, {"overlay2", 6}};
    // A null name or a name not in the table gives -1, and the caller then does not store the
    // layer.
    if (layerName == nullptr) return -1;
    for (const auto& entry : slots)
        if (std::strcmp(layerName->cString(), entry.name) == 0) return entry.slot;
    return -1;
}

uint32_t Map::animatedTileWord(uint32_t tileId) {
    // 0 is the empty cell and never becomes animated.
    if (tileId == 0) return 0;
    for (int32_t i = 0; i < animatedTileCount; i++)
        if (uint32_t(animatedTiles[i].tileId) == tileId) return MapAnimatedTileFlag + uint32_t(i);
    return tileId;
}

PuxObject* Map::addTileset(int32_t firstId, int32_t spacing, PuxString* textureName) {
    MapTileSheet* sheet = nullptr;
    // The first sheet slot without an image is taken, and there is a fixed number of slots.
    for (MapTileSheet& slot : tileSheets) {
        if (slot.image == nullptr) {
            sheet = &slot;
            break;
        }
    }
    if (sheet == nullptr) {
        PuxLogError("No free tile sheet slot for %@", textureName);
        return PuxErrorFromStatus(1);
    }
    PuxObject* loaded = PuxImage::newWithTextureNamed(textureName, PuxTextureOptions());
    if (PuxIsError(loaded)) {
        PuxLogError("Can't open %@", textureName);
        return PuxErrorFromStatus(1);
    }
    auto* image = static_cast<PuxImage*>(loaded);
    sheet->image = image;
    // Columns are the image width divided by the tile pixels and truncated; the spacing is stored
    // separately and is not taken into account here.
    sheet->columns = truncatedInt(image->imageSize().x / MapTilePixels);
    sheet->spacing = spacing;
    sheet->firstId = firstId;
    image->setCentered(true);
    return PuxErrorFromStatus(0);
}

void Map::createObjects() {
    if (objects == nullptr) return;
    // Objects are announced in stored order, which is file order with prefabs left out. This is
    // the step that load defers when createObjects is 0.
    for (PuxDictionary* object : *objects)
        announceObject(this, object);
}

PuxObject* Map::readTiledMap(Map* map, Map* world, PuxDictionary* mapDictionary, int32_t createObjects,
                             PuxPoint pixelOffset, int32_t chunkNumber, PuxPoint worldSize) {
    // The chunk number is set before any object is read, because object and zone ids are derived
    // from it.
    map->chunkNumber = chunkNumber;
    map->prefabCursor = PuxPoint{0, 0};
    if (mapDictionary->intForKey("tilewidth", 0) != 16 || mapDictionary->intForKey("tileheight", 0) != 16)
        return PuxErrorWithFormat("Map tile size must be 16x16");

    PuxArray<PuxObject*>* tilesets = arrayOf(mapDictionary, "tilesets");
    for (int32_t i = 0; tilesets != nullptr && i < tilesets->count(); i++) {
        PuxDictionary* entry = dictionaryAt(tilesets, i);
        if (entry != nullptr && !readTileset(map, entry)) return nullptr;
    }

    // The tile and collision words are allocated after the tile sets, and they replace any the map
    // already had.
    if (!MapAllocateTileWords(map)) return PuxErrorWithFormat("Out of memory for the map's tiles");
    PuxArray<PuxObject*>* layers = arrayOf(mapDictionary, "layers");
    if (PuxObject* error = readTileLayers(map, layers)) return error;
    moveOverlays(map);

    for (int32_t l = 0; layers != nullptr && l < layers->count(); l++) {
        PuxDictionary* layer = dictionaryAt(layers, l);
        if (layer == nullptr || !textEquals(layer->stringForKey("type", nullptr), "objectgroup")) continue;
        // The world height, not this chunk's height, flips object y, so chunks share one
        // coordinate space.
        readObjectGroup(map, world, arrayOf(layer, "objects"), pixelOffset, worldSize.y);
    }

    if (createObjects != 0) map->createObjects();
    return map;
}

Sprig::Value MapNewScriptTable() {
    // Without a VM, the map gets a null script value.
    return PuxSprigHostVM() != nullptr ? Sprig::Value::makeTable(Sprig::newTable())
                                       : Sprig::Value::makeNull();
}

bool MapAllocateTileWords(Map* map) {
    const size_t cells = size_t(map->size.x) * size_t(map->size.y);
    // At least one word is always allocated, so a zero-cell map never asks malloc for zero bytes;
    // calloc makes every tile slot 0, the empty cell.
    auto* collision = static_cast<uint32_t*>(std::malloc(std::max<size_t>(cells, 1) * sizeof(uint32_t)));
    auto* tiles =
        static_cast<uint32_t*>(std::calloc(std::max<size_t>(cells, 1) * MapLayerSlots, sizeof(uint32_t)));
    // The old buffers are freed only once both new ones exist, so a failure leaves the map's words
    // as they were.
    if (collision == nullptr || tiles == nullptr) {
        std::free(collision);
        std::free(tiles);
        return false;
    }
    for (size_t i = 0; i < cells; i++)
        collision[i] = MapCollisionFog;
    std::free(map->collisionWords);
    std::free(map->tileWords);
    map->collisionWords = collision;
    map->tileWords = tiles;
    return true;
}

void MapAllocateGridCells(Map* map) {
    delete map->gridCells;
    // There is one value-initialised GridMarker per cell, and any previous grid is deleted first.
    map->gridCells = new std::vector<GridMarker>(size_t(map->size.x) * size_t(map->size.y));
}

PuxObject* Map::load(Map* world, const Sprig::Value* table, PuxString* fileName, int32_t createObjects,
                     PuxPoint pixelOffset, int32_t chunkNumber, PuxPoint worldSize) {
    const int32_t nameLength = fileName != nullptr ? int32_t(std::strlen(fileName->cString())) : 0;
    // The ".world" suffix is checked only outside a world, so a world cannot load a nested world;
    // for example, "town.world" has length 10 and is compared from offset 4.
    if (world == nullptr && nameLength >= 6 &&
        std::strcmp(fileName->cString() + nameLength - 6, ".world") == 0)
        return MapLoadWorld(table, fileName);

    PuxObject* loaded = PuxSharedCache()->getDictionary(fileName, true);
    // A cache miss becomes this error, and a cache error is passed through unchanged.
    if (loaded == nullptr) return PuxErrorWithFormat("File %@ is not a map", fileName);
    if (PuxIsError(loaded)) return loaded;
    auto* dictionary = static_cast<PuxDictionary*>(loaded);

    const int32_t width = dictionary->intForKey("width", 0);
    const int32_t height = dictionary->intForKey("height", 0);
    if (width <= 0 || height <= 0) return PuxErrorWithFormat("Invalid map width or height");
    // The product is taken in 64 bits so that large dimensions cannot overflow the check itself.
    if (int64_t(width) * int64_t(height) > MapMaxCells)
        return PuxErrorWithFormat("Map size %dx%d is too large", width, height);
    // A world answers every query of a chunk by the 64 × 64 cell index, so any other size would
    // read past the chunk's words.
    if (world != nullptr && (width != MapChunkTiles || height != MapChunkTiles))
        return PuxErrorWithFormat("Inconsistent chunk size in %s", fileName->cString());

    Map* map = PuxNew<Map>(PuxPoint{float(width), float(height)});
    // A standalone map uses its own size as the world size, so objects flip against its own
    // height.
    if (worldSize.x == 0 && worldSize.y == 0) worldSize = map->size;
    // The id must be assigned before it is written into the script table below.
    Map::assignId(map);
    // Only a standalone map gets its own grid cells; chunks do not allocate any here.
    if (world == nullptr) MapAllocateGridCells(map);
    map->setName(fileName->stringByDeletingExtension());

    Sprig::Value tableValue = table != nullptr ? *table : MapNewScriptTable();
    // Held while the properties are converted, which allocates on the script heap.
    Sprig::retainValue(&tableValue);
    Sprig::Table* mapTable = tableValue.type == Sprig::TypeTable ? tableValue.table() : nullptr;
    // _id and size are written only if the table has no nonzero _id, so a table passed in again
    // keeps the map id it was first given.
    if (mapTable != nullptr && Sprig::tableGetInt(mapTable, scriptKey("_id"), 0) == 0) {
        const Sprig::Value id = Sprig::Value::makeInt(map->id);
        const Sprig::Value size = Sprig::Value::makePoint(map->size.x, map->size.y);
        Sprig::tableSetChecked(mapTable, scriptKey("_id"), &id);
        Sprig::tableSetChecked(mapTable, scriptKey("size"), &size);
    }
    PuxArray<PuxObject*>* properties = arrayOf(dictionary, "properties");
    if (mapTable != nullptr && properties != nullptr) {
        // An empty properties array sets props to null rather than to an empty table.
        Sprig::Table* props = properties->count() > 0
                                  ? Sprig::tableFromPuxDictionary(MapPropertiesDictionary(properties, false))
                                  : nullptr;
        const Sprig::Value propsValue =
            props != nullptr ? Sprig::Value::makeTable(props) : Sprig::Value::makeNull();
        Sprig::tableSetChecked(mapTable, scriptKey("props"), &propsValue);
    }
    // The map keeps its own hold through setScriptValue, and the release afterwards drops only the
    // temporary hold taken above.
    map->setScriptValue(&tableValue);
    Sprig::releaseValue(&tableValue);

    // The result is the map on success, an error object for a bad layer, or null when a tile set
    // fails.
    return readTiledMap(map, world, dictionary, createObjects, pixelOffset, chunkNumber, worldSize);
}
