// The map's life: construction with its batchers and marker images, the registry of maps by id,
// the current map, creation of empty maps, teardown and the per-frame update.

#include "game/world/Map.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/GameScene.h"
#include "game/GameSheetImage.h"
#include "game/Settings.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"
#include "game/world/Entity.h"
#include "game/world/GridMarker.h"
#include "game/world/MapLoading.h"
#include "game/world/MapProp.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigValueBridge.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <unordered_set>

namespace {

constexpr MapIdCounter mapIdCounterStart{MapFirstId, INT_MAX, MapFirstId};

// Registered maps by id; each entry holds a reference.
std::map<int32_t, Map*>& mapRegistry() {
    static std::map<int32_t, Map*> registry;
    return registry;
}
MapIdCounter mapIdCounter = mapIdCounterStart;
// Maps whose teardown is calling their table's "receiveDelete": a teardown started from that
// call goes on without calling it again.
std::unordered_set<const Map*>& mapsTellingTheirTables() {
    static std::unordered_set<const Map*> maps;
    return maps;
}
// Holds a reference.
Map* currentMap = nullptr;
MapCameraSource cameraSource = nullptr;

// The collision view's image for each quarter mask; masks 0, 6 and 9 have none.
const char* const quarterMarkerNames[MapQuarterMarkers] = {
    nullptr,          "debug_marker_2",  "debug_marker_3",  "debug_marker_7",
    "debug_marker_5", "debug_marker_8",  nullptr,           "debug_marker_13",
    "debug_marker_4", nullptr,           "debug_marker_9",  "debug_marker_10",
    "debug_marker_6", "debug_marker_12", "debug_marker_11", "debug_marker_1",
};

// A marker from the game sheet, retained and not centred; null when it does not load.
PuxImage* loadMarker(const char* name) {
    PuxObject* loaded = GameLoadSheetImage(PuxStringIntern("gamesheet"), PuxStringIntern(name), false);
    if (loaded == nullptr || loaded->typeId() != PuxTypeImage) return nullptr;
    auto* image = static_cast<PuxImage*>(loaded);
    image->setCentered(false);
    return PuxRetain(image);
}

PuxImageBatcher* newBatcher(bool useStackMatrix) {
    PuxImageBatcher* batcher = PuxNewKept<PuxImageBatcher>(useStackMatrix);
    if (batcher != nullptr) batcher->pixelPerfect = GameSettings.pixelPerfect;
    return batcher;
}

// The width and height as cell counts; a size below one cell counts as none.
int32_t cellCount(float extent) {
    return extent >= 1.0f ? static_cast<int32_t>(extent) : 0;
}

// Whether a map carries the name: only a non-empty name matches, so that unnamed maps (made by
// Map::create) are never found by an empty or missing name.
bool hasName(Map* map, PuxString* name) {
    if (name == nullptr || name->cString() == nullptr || name->cString()[0] == '\0') return false;
    return map->name != nullptr && map->name->cString() != nullptr &&
           std::strcmp(map->name->cString(), name->cString()) == 0;
}

void stepAnimation(MapAnimatedTile& record, double clock) {
    if (!(clock > record.nextChange)) return;
    record.frame++;
    if (record.frame >= MapAnimationFrames || record.frames[record.frame] == 0) record.frame = 0;
    record.nextChange = static_cast<float>(clock + record.durations[record.frame]);
}

} // namespace

int32_t MapIdCounter::take() {
    int32_t value = next;
    next = static_cast<uint32_t>(next) < static_cast<uint32_t>(maximum) ? next + 1 : wrap;
    return value;
}

Map::Map(PuxPoint mapSize)
    : tornDown(0), boundValue(Sprig::Value::makeNull()), tileSheets{}, animatedTileCount(0), animatedTiles{},
      collisionWords(nullptr), tileWords(nullptr), tileSize{MapTilePixels, MapTilePixels}, size(mapSize),
      chunkNumber(0), objectBatcher(newBatcher(false)), tileBatcher(newBatcher(true)),
      collisionMarker(nullptr), quarterMarkers{}, entities(nullptr), effectInstances(nullptr), props(nullptr),
      emitters(PuxNewKept<PuxList<Emitter*>>()), chunks{}, chunkSize{-1, -1}, isWorld(0), chunkOrigin{0, 0},
      objects(PuxNewKept<PuxArray<PuxDictionary*>>()), prefabCursor{0, 0}, emitterIds{1, INT_MAX, 1},
      triggerIds{1, INT_MAX, 1}, fogOn(0),
      currentLightingZone(0), defaultLighting{MapDefaultLightingSettings(), false}, gridCells(nullptr), id(0),
      name(nullptr) {
    collisionMarker = loadMarker("debug_marker_1");
    if (collisionMarker == nullptr) PuxLogError("can't load debug_marker_1");
    for (int32_t mask = 0; mask < MapQuarterMarkers; mask++) {
        if (quarterMarkerNames[mask] != nullptr) quarterMarkers[mask] = loadMarker(quarterMarkerNames[mask]);
    }
}

Map::~Map() {
    teardown();
    // Entities kept through the teardown ("no delete") must not point at a map that is gone.
    Entity::forEachLive([this](Entity* entity) {
        if (entity->map == this) entity->map = nullptr;
    });
    PuxRelease(entities);
    PuxRelease(objectBatcher);
    PuxRelease(tileBatcher);
    for (MapTileSheet& sheet : tileSheets)
        sheet.image = PuxRelease(sheet.image);
    PuxRelease(emitters);
    PuxRelease(effectInstances);
    PuxRelease(props);
    PuxRelease(objects);
    PuxRelease(name);
}

Map* Map::create(PuxPoint mapSize, Map* templateMap) {
    // Checked before any conversion to whole cells, which a huge or non-finite size would make
    // undefined.
    const bool finite = std::isfinite(mapSize.x) && std::isfinite(mapSize.y);
    if (!finite || mapSize.x <= 0 || mapSize.y <= 0 || mapSize.x > float(MapMaxCells) ||
        mapSize.y > float(MapMaxCells) ||
        int64_t(cellCount(mapSize.x)) * int64_t(cellCount(mapSize.y)) > MapMaxCells) {
        PuxLogError("Map size %g x %g refused: at most %lld cells", double(mapSize.x), double(mapSize.y),
                    static_cast<long long>(MapMaxCells));
        return nullptr;
    }
    Map* map = PuxNew<Map>(mapSize);
    if (map == nullptr) return nullptr;
    const size_t cells = size_t(cellCount(mapSize.x)) * size_t(cellCount(mapSize.y));
    map->tileWords = static_cast<uint32_t*>(std::calloc(cells * MapLayerSlots + 1, sizeof(uint32_t)));
    if (templateMap != nullptr) {
        for (int32_t slot = 0; slot < MapTileSheetSlots; slot++) {
            const MapTileSheet& from = templateMap->tileSheets[slot];
            MapTileSheet& to = map->tileSheets[slot];
            PuxAssign(to.image, from.image);
            to.columns = from.columns;
            to.firstId = from.firstId;
        }
        map->animatedTileCount = templateMap->animatedTileCount;
        for (int32_t index = 0; index < MapMaxAnimatedTiles; index++)
            map->animatedTiles[index] = templateMap->animatedTiles[index];
        map->tileClasses = templateMap->tileClasses;
    }
    assignId(map);

    auto* description = PuxNew<PuxDictionary>();
    description->set(PuxStringIntern("_id"), PuxNumberWithInt(map->id));
    description->set(PuxStringIntern("size"), PuxPointObjectWithPoint(mapSize));
    try {
        map->gridCells = new std::vector<GridMarker>(cells);
    } catch (const std::bad_alloc&) {
        // A map too large for memory keeps no grid: nothing can be linked on it.
        PuxLogError("Out of memory for a map of %d x %d", cellCount(mapSize.x), cellCount(mapSize.y));
    } catch (const std::length_error&) {
        PuxLogError("Out of memory for a map of %d x %d", cellCount(mapSize.x), cellCount(mapSize.y));
    }
    map->collisionWords = static_cast<uint32_t*>(std::calloc(cells + 1, sizeof(uint32_t)));
    Sprig::Table* table = Sprig::tableFromPuxDictionary(description);
    const Sprig::Value value = table != nullptr ? Sprig::Value::makeTable(table) : Sprig::Value::makeNull();
    map->setScriptValue(&value);
    return map;
}

int32_t Map::assignId(Map* map) {
    if (map == nullptr) return 0;
    if (map->id != 0) {
        PuxLogWarning("Map %d already created.", map->id);
        return 0;
    }
    map->id = mapIdCounter.take();
    auto& registry = mapRegistry();
    if (registry.find(map->id) == registry.end()) registry[map->id] = PuxRetain(map);
    return map->id;
}

Map* Map::findById(int32_t mapId) {
    if (mapId == 0) return nullptr;
    auto& registry = mapRegistry();
    const auto entry = registry.find(mapId);
    return entry != registry.end() ? entry->second : nullptr;
}

Map* Map::findByName(PuxString* mapName) {
    for (const auto& [mapId, map] : mapRegistry()) {
        if (hasName(map, mapName)) return map;
    }
    return nullptr;
}

void Map::forEach(const std::function<void(Map*)>& callback) {
    for (const auto& [mapId, map] : mapRegistry())
        callback(map);
}

void Map::deleteById(int32_t mapId) {
    if (mapId == 0) return;
    auto& registry = mapRegistry();
    auto entry = registry.find(mapId);
    if (entry == registry.end()) return;
    // The teardown's script call may delete this map again or change the registry: the map
    // stays alive until the call is over, and only the call that erases the entry drops the
    // registry's reference.
    Map* map = PuxRetain(entry->second);
    map->teardown();
    entry = registry.find(mapId);
    if (entry != registry.end() && entry->second == map) {
        registry.erase(entry);
        PuxRelease(map);
    }
    PuxRelease(map);
}

void Map::deleteAll() {
    std::map<int32_t, Map*> released;
    released.swap(mapRegistry());
    for (auto& [mapId, map] : released)
        PuxRelease(map);
    mapIdCounter = mapIdCounterStart;
}

Map* Map::getCurrent() {
    return currentMap;
}

void Map::setCurrent(Map* map) {
    if (map == currentMap) return;
    PuxAssign(currentMap, map);
    if (map != nullptr) {
        map->currentLightingZone = -1;
        map->defaultLighting.changed = true;
    }
}

void Map::setCameraSource(MapCameraSource source) {
    cameraSource = source;
}

Sprig::Value* Map::scriptValue() {
    return &boundValue;
}

void Map::setScriptValue(const Sprig::Value* value) {
    const Sprig::Value next = value != nullptr ? *value : Sprig::Value::makeNull();
    Sprig::retainValue(&next);
    Sprig::releaseValue(&boundValue);
    boundValue = next;
}

void Map::setName(PuxString* newName) {
    if (newName == name) return;
    PuxAssign(name, newName);
}

void Map::teardown() {
    if (!boundValue.isNull() && !mapsTellingTheirTables().contains(this)) {
        mapsTellingTheirTables().insert(this);
        Sprig::Value key;
        Sprig::makeStringValue(&key, "receiveDelete");
        // The call may unbind the table; the copy keeps it reachable for the call.
        const Sprig::Value table = boundValue;
        Sprig::retainValue(&table);
        if (!key.isNull()) PuxSprigCallMethod(nullptr, table, key);
        Sprig::releaseValue(&table);
        mapsTellingTheirTables().erase(this);
    }
    setScriptValue(nullptr);

    for (MapTrigger& trigger : triggers) {
        trigger.name = PuxRelease(trigger.name);
        Sprig::releaseValue(&trigger.table);
    }
    triggers.clear();

    if (entities != nullptr) {
        for (Entity* entity : *entities) {
            unlinkEntity(entity);
            if (!entity->noDelete) Entity::unregisterId(entity->id);
        }
        // Emptying the list may end entities, whose deletion calls may reach this map again.
        PuxList<Entity*>* released = entities;
        entities = nullptr;
        PuxRelease(released);
    }
    Entity::purgeUnplaced();

    while (emitters->head != nullptr)
        emitters->removeObject(emitters->head->object);

    for (auto& [prefabId, prefab] : prefabs)
        PuxRelease(prefab);
    prefabs.clear();

    std::free(tileWords);
    tileWords = nullptr;
    for (auto& [word, image] : tileImageCache)
        PuxRelease(image);
    tileImageCache.clear();
    std::free(collisionWords);
    collisionWords = nullptr;

    collisionMarker = PuxRelease(collisionMarker);
    for (PuxImage*& marker : quarterMarkers)
        marker = PuxRelease(marker);
    for (Map*& chunk : chunks)
        chunk = PuxRelease(chunk);

    if (gridCells != nullptr) {
        // Objects still standing on the grid must not keep links into the freed heads.
        for (GridMarker& head : *gridCells) {
            for (GridMarker* marker = head.next; marker != nullptr;) {
                GridMarker* following = marker->next;
                marker->next = nullptr;
                marker->previous = nullptr;
                marker = following;
            }
            head.next = nullptr;
        }
        delete gridCells;
        gridCells = nullptr;
    }
    tornDown = 1;
}

void Map::update(float dt) {
    if (tornDown) return;
    Entity::purgeRemoved();
    // The current map lives through the frame even when a step replaces it.
    Map* noted = PuxAutorelease(PuxRetain(currentMap));

    PuxList<Emitter*>::Node* node = emitters->head;
    while (node != nullptr) {
        Emitter* emitter = node->object;
        node = node->next;
        // A travelling emitter lets go of its motor once the step that finished it is over.
        if (emitter->motor != nullptr && emitter->motor->step(dt))
            emitter->motor = PuxRelease(emitter->motor);
        if (emitter->particleSystem == nullptr) continue;
        emitter->particleSystem->update(dt);
        if (emitter->particleSystem->isFinished()) emitters->removeObject(emitter);
    }

    if (!updateEntities(dt, noted)) return;
    updateEffectInstances(dt);

    if (!isWorld) {
        stepAnimatedTiles(PuxGlobalTime);
        return;
    }
    if (cameraSource == nullptr) return;
    const PuxPoint camera = cameraSource();
    for (int32_t dy = -1; dy <= 1; dy++) {
        for (int32_t dx = -1; dx <= 1; dx++) {
            int32_t index = 0;
            Map* chunk = resolveCell(PuxPoint{camera.x + float(dx), camera.y + float(dy)}, &index);
            if (chunk != nullptr && chunk != this) chunk->stepAnimatedTiles(gameClock);
        }
    }
}

bool Map::updateEntities(float dt, Map* noted) {
    if (entities == nullptr) return true;
    // Updates run scripts, which may add, remove or move entities: the walk goes over the list
    // as it stands now, and skips an entity that has left this map meanwhile.
    std::vector<Entity*> updated;
    updated.reserve(size_t(entities->count()));
    for (Entity* entity : *entities)
        updated.push_back(PuxRetain(entity));
    bool goOn = true;
    for (Entity* entity : updated) {
        if (tornDown) {
            goOn = false;
            break;
        }
        if (entity->map != this) continue;
        entity->update(dt);
        if (tornDown) {
            goOn = false;
            break;
        }
        if (currentMap != noted) break;
    }
    for (Entity* entity : updated)
        PuxRelease(entity);
    return goOn;
}

void Map::stepAnimatedTiles(double clock) {
    for (int32_t index = 0; index < animatedTileCount && index < MapMaxAnimatedTiles; index++)
        stepAnimation(animatedTiles[index], clock);
}
