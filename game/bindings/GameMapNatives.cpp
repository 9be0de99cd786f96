// The map, tile, lighting and camera natives: scripts make, load, switch and delete maps, read
// and write tile and collision words, place triggers, prefabs, tile sheets and splats, drive the
// fog, the lighting and its zones, and move the game camera. Points are map tiles unless a native
// converts them; natives that need the scene or a map do nothing without one.
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/GameEntityFromStack.h"
#include "game/world/GameMapFromStack.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Layer 7 of these natives is the cell's collision word rather than the eighth tile layer.
constexpr int32_t CollisionLayer = 7;

// Ids of the lighting zones that scripts add, for the whole process: never reset, so that zone
// ids stay distinct across maps and restarts.
int32_t lightingZoneCounter = 0;

// The point starts at (0, 0), so anything argPosition leaves unwritten reads as the map origin.
PuxPoint positionArgument(Sprig::Thread* thread, int32_t index) {
    PuxPoint point(0, 0);
    Sprig::argPosition(&point, thread, index);
    return point;
}

// The map's own script value is pushed, and its result is what the native returns.
int32_t pushMapTable(Sprig::Thread* thread, Map* map) {
    return Sprig::pushValue(thread, map->scriptValue());
}

// The text of a string argument as a new mutable engine string; null for anything else.
PuxString* fileNameArgument(Sprig::Thread* thread, int32_t index) {
    if (!Sprig::isType(thread, index, Sprig::TypeString)) return nullptr;
    const char* text = Sprig::argString(thread, index);
    // A string whose text comes back null still gives an empty name, so null from here only ever
    // means the argument was not a string.
    return PuxNew<PuxMutableString>(text != nullptr ? text : "");
}

// A number field as an int (floats truncated); false when absent or not a number.
bool intField(Sprig::Table* table, const char* name, int32_t* out) {
    Sprig::Value value{};
    // A nonzero getField means the key is absent; a present key holding a non-number is also
    // refused, and in both cases *out keeps the caller's value.
    if (table->getField(name, &value) != 0 || !value.isNumber()) return false;
    *out = value.type == Sprig::TypeFloat ? Sprig::truncateToInt(value.floatValue()) : value.intValue();
    return true;
}

// Same contract as intField, with integers widened to float instead of floats truncated.
bool floatField(Sprig::Table* table, const char* name, float* out) {
    Sprig::Value value{};
    if (table->getField(name, &value) != 0 || !value.isNumber()) return false;
    *out = value.type == Sprig::TypeFloat ? value.floatValue() : float(value.intValue());
    return true;
}

// The colour is read as an 0xAARRGGBB number: 0xFF808080 gives r, g and b of 128/255, about 0.502,
// and alpha 1. A float is truncated first, and a missing key leaves *out unchanged.
void colorField(Sprig::Table* table, const char* name, PuxColor* out) {
    int32_t argb = 0;
    if (intField(table, name, &argb)) *out = GameColorFromARGB(uint32_t(argb));
}

// A lighting record from a script table: every key the table lacks keeps the default, never the
// lighting that was set before.
LightingSettings lightingFromTable(Sprig::Table* table) {
    LightingSettings settings = MapDefaultLightingSettings();
    // A table with no "enabled" key therefore turns lighting on.
    settings.enabled = 1;
    int32_t enabled = 0;
    // Any nonzero number, such as 2 or -1, is stored as 1.
    if (intField(table, "enabled", &enabled)) settings.enabled = enabled != 0 ? 1 : 0;
    colorField(table, "ambient", &settings.ambientFactor);
    colorField(table, "dynamic", &settings.dynamicFactor);
    colorField(table, "shadows", &settings.shadowColor);
    colorField(table, "midtones", &settings.midtoneColor);
    colorField(table, "highlights", &settings.highlightColor);
    floatField(table, "intensity", &settings.highlightIntensity);
    floatField(table, "power", &settings.highlightPower);
    return settings;
}

// Registered with four arguments, but it reads none of them and always fails with the script
// error.
int32_t addMapProp(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return Sprig::threadError(thread, GameNativeErrorCode, "addMapProp is deprecated");
}

// Arguments are map, image name, position and flags; a missing map or image name answers 0 without
// touching the map.
int32_t addMapSplat(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -4, true);
    const char* imageName = Sprig::argString(thread, -3);
    const PuxPoint position = positionArgument(thread, -2);
    const int32_t flags = Sprig::argInt(thread, -1, 0);
    if (map == nullptr || imageName == nullptr) return Sprig::pushInt(thread, 0);
    return Sprig::pushInt(thread, PuxIsError(map->addProp(imageName, position, flags)) ? 1 : 0);
}

// Arguments are a map and a property table, which is read twice: once as a dictionary for the name
// and corners, and once as the raw script value kept with the trigger.
int32_t addMapTrigger(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -2, true);
    PuxDictionary* properties = Sprig::argPuxDictionary(thread, -1);
    if (map == nullptr || properties == nullptr) return Sprig::pushInt(thread, 0);

    PuxString* name = properties->stringForKey("name", nullptr);
    // A trigger with no "name" falls back to "_key"; with neither, the name stays null.
    if (name == nullptr) name = properties->stringForKey("_key", nullptr);
    MapTrigger trigger{};
    // A missing corner defaults to (0, 0).
    trigger.corner1 = properties->pointForKey("pos_ll", PuxPoint{0, 0});
    trigger.corner2 = properties->pointForKey("pos_ur", PuxPoint{0, 0});
    // The map owns the name and the table's extra reference from here on.
    trigger.name = PuxRetain(name);
    // The value copied off the stack is retained next, so that it outlives this call's stack slot.
    Sprig::getValue(thread, -1, &trigger.table);
    Sprig::retainValue(&trigger.table);
    // The answer is whatever addTrigger returns; a missing map or table answers 0.
    return Sprig::pushInt(thread, map->addTrigger(trigger));
}

int32_t addPrefab(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* prefabMap = GameMapFromStack(thread, -3, true);
    Map* target = GameMapFromStack(thread, -2, true);
    const int32_t prefabId = Sprig::argInt(thread, -1, 0);
    if (prefabMap == nullptr || target == nullptr) return Sprig::pushInt(thread, 0);
    // The map warns about an unknown prefab itself and answers the same status either way.
    const bool known = prefabMap->prefabs.contains(prefabId);
    target->addPrefab(prefabMap, prefabId);
    return Sprig::pushInt(thread, known ? 1 : 0);
}

int32_t addTileset(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Report is off here, so a bad map argument surfaces as the usage text below rather than a
    // second error.
    Map* map = GameMapFromStack(thread, -3, false);
    if (map == nullptr) return GameUsageError(thread, "addTileset(map, first_tid, \"name.png\")");
    // A non-string name reaches addTileset as the shared empty string, and any failure comes back
    // as an error object.
    PuxObject* status = map->addTileset(Sprig::argInt(thread, -2, 0), 0, GameStringFromStack(thread, -1));
    if (PuxIsError(status))
        return Sprig::threadError(thread, GameNativeErrorCode, "%s", PuxErrorMessage(status));
    // Success pushes nothing.
    return 0;
}

// Four shapes: no arguments pushes the camera position; an entity table, with an optional follow
// flag, moves to or follows that entity; a point moves the camera there; anything else is a usage
// error.
int32_t cameraAt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameScene* scene = CurrentGameScene;
    if (count == 0) {
        if (scene == nullptr) return 0;
        return Sprig::pushPoint(thread, scene->cameraPosition);
    }
    const int32_t first = -count;
    if (Sprig::isType(thread, first, Sprig::TypeTable)) {
        // The entity is looked up without reporting, so a table that names no live entity raises
        // no error.
        Entity* entity = GameEntityFromStack(thread, first, false);
        if (scene == nullptr) return 0;
        // With the follow flag set, this branch runs even when the table named no live entity, and
        // the lookup result is passed on as it is.
        if (count == 2 && Sprig::argInt(thread, -1, 0) != 0) {
            scene->cameraFollowObject(entity);
        } else if (entity != nullptr) {
            scene->cameraAt(entity->position);
        }
        return 0;
    }
    if (Sprig::isType(thread, first, Sprig::TypePoint)) {
        if (scene != nullptr) scene->cameraAt(positionArgument(thread, first));
        return 0;
    }
    // For example a number or a string as the first argument.
    return GameUsageError(thread, "cameraAt([entity[,follow]]|pos)");
}

int32_t cameraMoveTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxPoint position(0, 0);
    // The position is the first argument whatever the count; with three arguments the time sits at
    // -2, otherwise at -1.
    thread->getPosition(-count, &position, nullptr);
    const float time = Sprig::argFloat(thread, 1 - count, 0);
    // Without a third argument keepSpeed is true; with one, only a nonzero value keeps it.
    const bool keepSpeed = count < 3 || Sprig::argInt(thread, -1, 0) != 0;
    if (CurrentGameScene == nullptr) return 0;
    // The answer is the float that the scene's cameraMoveTo returns; with no scene nothing is
    // pushed.
    return Sprig::pushFloat(thread, CurrentGameScene->cameraMoveTo(position, time, keepSpeed));
}

int32_t cameraPaused(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The old state is captured before any write, so the call answers what was in force before it
    // ran.
    const int32_t previous = CurrentGameScene->cameraPaused ? 1 : 0;
    if (count == 1) CurrentGameScene->cameraPaused = Sprig::argInt(thread, -1, 0) != 0;
    return Sprig::pushInt(thread, previous);
}

int32_t cameraSpeed(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count < 1 || count > 2) return GameUsageError(thread, "cameraSpeed(speed[,instant])");
    // The speed is read as an integer before it is stored as a float.
    const int32_t speed = Sprig::argInt(thread, -count, 0);
    const bool instant = count == 2 && Sprig::argInt(thread, -1, 0) != 0;
    if (CurrentGameScene == nullptr) return 0;
    CurrentGameScene->cameraTargetSpeed = float(speed);
    // Only the instant flag also writes the current speed; otherwise only the target changes.
    if (instant) CurrentGameScene->cameraSpeed = float(speed);
    return 0;
}

int32_t cameraZoom(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // With no scene even the getter pushes nothing.
    if (count == 0) return Sprig::pushFloat(thread, CurrentGameScene->cameraZoom);
    CurrentGameScene->setCameraZoom(Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t cameraZoomFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t easing = Sprig::argInt(thread, -4, 0);
    const float time = Sprig::argFloat(thread, -3, 0);
    // A null start passes the CameraZoomCurrent constant in place of a number.
    const float from =
        Sprig::argType(thread, -2) == Sprig::TypeNull ? CameraZoomCurrent : Sprig::argFloat(thread, -2, 0);
    const float to = Sprig::argFloat(thread, -1, 0);
    if (CurrentGameScene != nullptr) CurrentGameScene->cameraZoomFromTo(easing, time, from, to);
    return 0;
}

int32_t createMap(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const PuxPoint size = positionArgument(thread, -count);
    // The template is the optional second argument; it is reported if it is not a map.
    Map* templateMap = count == 2 ? GameMapFromStack(thread, -1, true) : nullptr;
    Map* map = Map::create(size, templateMap);
    // Map::create answering null reaches the script as null rather than as an error.
    if (map == nullptr) return Sprig::pushNull(thread);
    return pushMapTable(thread, map);
}

int32_t createMapObjects(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -1, false);
    if (map == nullptr) return Sprig::threadError(thread, GameNativeErrorCode, "Invalid map");
    // The objects' script handler may delete the map; it lives until the answer is pushed.
    PuxRef<Map> kept(map);
    map->createObjects();
    return pushMapTable(thread, map);
}

int32_t currentMap(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 0) {
        Map* current = Map::getCurrent();
        return current != nullptr ? pushMapTable(thread, current) : Sprig::pushNull(thread);
    }
    Map* map = GameMapFromStack(thread, -1, false);
    // The getter form answers null when there is no current map, but the setter rejects a bad map
    // with an error.
    if (map == nullptr) return Sprig::threadError(thread, GameNativeErrorCode, "Invalid map");
    Map::setCurrent(map);
    return pushMapTable(thread, map);
}

int32_t deleteMap(Sprig::Thread* thread, int32_t count) {
    // A null argument is a silent no-op that pushes nothing.
    if (thread == nullptr || Sprig::argType(thread, -1) == Sprig::TypeNull) return 0;
    Map* map = GameMapFromStack(thread, -1, false);
    if (map == nullptr) return GameUsageError(thread, "deleteMap(table)");
    // The current map is cleared first, so it never points at a map after deleteById has removed
    // it.
    if (map == Map::getCurrent()) Map::setCurrent(nullptr);
    Map::deleteById(map->id);
    // The answer is null, which a script can store back over its handle.
    return Sprig::pushNull(thread);
}

int32_t fillLayer(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = Map::getCurrent();
    // This acts only on the current map; the arguments are the layer and the word to fill it with.
    if (map != nullptr) map->fillLayer(Sprig::argInt(thread, -2, 0), uint32_t(Sprig::argInt(thread, -1, 0)));
    return 0;
}

int32_t getTile(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -3, true);
    const int32_t layer = Sprig::argInt(thread, -2, 0);
    const PuxPoint position = positionArgument(thread, -1);
    // With no map the answer is this word for every layer, the collision layer included.
    uint32_t word = MapCollisionOutside;
    if (map != nullptr && layer == CollisionLayer) {
        // The fog bit is masked out, so scripts see the collision state whether or not the cell is
        // fogged.
        word = map->collisionAt(position) & ~MapCollisionFog;
    } else if (map != nullptr) {
        word = map->getTile(layer, position);
    }
    return Sprig::pushInt(thread, int32_t(word));
}

int32_t isInBounds(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = Map::getCurrent();
    // Answers 1 for a point outside the map, and so also when there is no map to be inside.
    const bool outside = map == nullptr || map->isOutOfBounds(positionArgument(thread, -1));
    return Sprig::pushInt(thread, outside ? 1 : 0);
}

int32_t preloadMap(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxString* name = fileNameArgument(thread, -1);
    if (name == nullptr) return Sprig::threadError(thread, GameNativeErrorCode, "Error bad name for map.");
    // The name is handed to the shared cache; nothing is pushed.
    PuxSharedCache()->preloadResource(name);
    return 0;
}

int32_t loadMap(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The arguments are a table, a file name and an optional createObjects flag, so the name sits
    // one past the first argument.
    const int32_t first = -count;
    PuxString* name = fileNameArgument(thread, first + 1);
    if (name == nullptr) return Sprig::threadError(thread, GameNativeErrorCode, "Error bad name for map.");
    // Objects are created unless a third argument of 0 is given.
    const int32_t createObjects = count == 3 ? Sprig::argInt(thread, -1, 0) : 1;
    Sprig::Value table{};
    const bool hasTable =
        Sprig::isType(thread, first, Sprig::TypeTable) && Sprig::getValue(thread, first, &table) == 0;
    PuxObject* result = Map::load(nullptr, hasTable ? &table : nullptr, name, createObjects != 0 ? 1 : 0,
                                  PuxPoint{0, 0}, 0, PuxPoint{0, 0});
    if (PuxIsError(result))
        return Sprig::threadError(thread, GameNativeErrorCode, "Error loading map %s (%s)", name->cString(),
                                  PuxErrorMessage(result));
    // Anything that is not an error is taken to be the loaded map.
    return pushMapTable(thread, static_cast<Map*>(result));
}

int32_t mapFOG(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = Map::getCurrent();
    if (map == nullptr) return 0;
    // With report set, a bad position raises the script error but still reads as (0, 0), and the
    // reveal goes on from there.
    const PuxPoint position = GamePositionFromStack(thread, -3, true);
    // The fog's rays walk every cell between the viewer and the square of the radius: a viewer
    // past the range of whole floats would overflow their cell counters, and a radius beyond the
    // map's width plus height only adds rays that have already left the map, at the cost of
    // their length in steps. Such a viewer reveals nothing and such a radius is held there.
    constexpr float farthest = 16777216.0f;
    // A NaN coordinate fails both comparisons, so it returns here as well; 16777216 is 2 to the
    // 24th, the last integer whose neighbours a float can still tell apart.
    if (!(std::fabs(position.x) <= farthest && std::fabs(position.y) <= farthest)) return 0;
    // For a 100 by 60 map, longest is 160, so a requested radius of 500 becomes 160.
    const int32_t longest = int32_t(std::min(map->size.x + map->size.y, farthest));
    const int32_t radius = std::min(Sprig::argInt(thread, -2, 0), longest);
    // The third argument goes to revealFog unchanged.
    map->revealFog(position, radius, Sprig::argInt(thread, -1, 0));
    return 0;
}

int32_t mapName(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -1, true);
    // A map without a name answers null, just as a bad map does.
    if (map == nullptr || map->name == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushString(thread, map->name->cString());
}

int32_t mapSize(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // With no argument the current map is used.
    Map* map = count == 1 ? GameMapFromStack(thread, -1, true) : Map::getCurrent();
    if (map == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushPoint(thread, map->size);
}

int32_t mapToScreen(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // Pushes nothing when there is no scene, like screenToMap.
    return Sprig::pushPoint(thread, CurrentGameScene->mapToScreen(positionArgument(thread, -1)));
}

int32_t orTile(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The arguments are map, layer, position and bits, with an optional set flag that defaults to
    // setting the bits.
    const int32_t first = -count;
    Map* map = GameMapFromStack(thread, first, true);
    if (map == nullptr) return 0;
    const int32_t layer = Sprig::argInt(thread, first + 1, 0);
    const PuxPoint position = positionArgument(thread, first + 2);
    const uint32_t bits = uint32_t(Sprig::argInt(thread, first + 3, 0));
    const bool set = count < 5 || Sprig::argInt(thread, -1, 0) != 0;
    // The collision layer takes the set flag directly; for any other layer the flag chooses
    // between orTile and clearTile.
    if (layer == CollisionLayer) {
        map->setCollisionBits(bits, position, set);
    } else if (set) {
        map->orTile(layer, position, bits);
    } else {
        map->clearTile(layer, position, bits);
    }
    return 0;
}

int32_t screenToMap(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    return Sprig::pushPoint(thread, CurrentGameScene->screenToMap(positionArgument(thread, -1)));
}

int32_t setTile(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -4, true);
    if (map == nullptr) return 0;
    const int32_t layer = Sprig::argInt(thread, -3, 0);
    const PuxPoint position = positionArgument(thread, -2);
    const uint32_t word = uint32_t(Sprig::argInt(thread, -1, 0));
    // The collision word only gains bits here; orTile is the way to clear them.
    if (layer == CollisionLayer) {
        map->setCollisionBits(word, position, true);
    } else {
        map->setTile(layer, position, word);
    }
    return 0;
}

int32_t triggerEnabled(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // A number in the name slot makes the call a no-op; any other value goes through
    // GameStringFromStack, so a non-string name becomes the empty string.
    if (Sprig::argValue(thread, -2) != nullptr && Sprig::argValue(thread, -2)->isNumber()) return 0;
    Map* map = Map::getCurrent();
    if (map != nullptr) map->setTriggerEnabled(GameStringFromStack(thread, -2), Sprig::argInt(thread, -1, 0));
    return 0;
}

int32_t tileTypes(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -2, true);
    if (map == nullptr) return 0;
    const uint32_t flags = uint32_t(Sprig::argInt(thread, -1, 0));
    std::vector<int32_t> matches;
    // A tile matches when its class word shares any bit with flags: with flags 0x6, a class of 0x4
    // matches and 0x1 does not. Flags of 0 match nothing.
    for (const auto& [tileId, classWord] : map->tileClasses) {
        if ((classWord & flags) != 0) matches.push_back(tileId);
    }
    // The class table has no order of its own; ascending ids make the answer repeatable.
    std::sort(matches.begin(), matches.end());
    Sprig::Array* array = Sprig::newArray(0);
    // Allocation failure is reported as the thread's out-of-memory error before any value is
    // appended.
    if (array == nullptr) return Sprig::threadOutOfMemory(thread);
    for (const int32_t tileId : matches) {
        const Sprig::Value value = Sprig::Value::makeInt(tileId);
        array->append(&value);
    }
    return Sprig::pushArray(thread, array);
}

int32_t tileType(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -2, true);
    // Only the bits in MapTileIdMask choose the entry, so a word that carries other bits finds the
    // same id.
    const int32_t tileId = int32_t(uint32_t(Sprig::argInt(thread, -1, 0)) & MapTileIdMask);
    uint32_t classWord = 0;
    if (map != nullptr) {
        const auto found = map->tileClasses.find(tileId);
        if (found != map->tileClasses.end()) classWord = found->second;
    }
    // An unknown id, or no map at all, answers 0.
    return Sprig::pushInt(thread, int32_t(classWord));
}

int32_t mapLighting(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The table is checked before the map, so a missing table is a usage error even when the map
    // is valid.
    Sprig::Table* table = Sprig::argTable(thread, -1);
    if (table == nullptr) return GameUsageError(thread, "mapLighting(map, name, props)");
    Map* map = GameMapFromStack(thread, -3, true);
    const char* zoneName = Sprig::argString(thread, -2);
    const LightingSettings settings = lightingFromTable(table);
    // Only the zone name "default" is stored on the map; any other name is applied to the scene
    // and then forgotten.
    if (map != nullptr && zoneName != nullptr && std::strcmp(zoneName, "default") == 0)
        map->defaultLighting.settings = settings;
    // Applied at once, whichever zone was named: this ends any blend under way.
    if (CurrentGameScene != nullptr) CurrentGameScene->applyLighting(settings, 0);
    return 0;
}

int32_t mapAddLightingZone(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* usage = "mapAddLightingZone(map, name, points[], lighting_info{})";
    Sprig::Array* points = Sprig::argArray(thread, -2);
    Sprig::Table* table = Sprig::argTable(thread, -1);
    // Both the points array and the table are required; the map may be missing, in which case the
    // zone is built and then dropped.
    if (points == nullptr || table == nullptr) return GameUsageError(thread, usage);
    Map* map = GameMapFromStack(thread, -4, true);

    LightingZone zone;
    zone.lighting = lightingFromTable(table);
    // The id is taken before the points are checked, so a call that fails below, or that has no
    // map, still uses one up.
    zone.id = ++lightingZoneCounter;
    zone.name = PuxRetain(GameStringFromStack(thread, -3));
    for (int32_t i = 0; i < points->count; i++) {
        const Sprig::Value* element = points->at(i);
        // A single element that is not a point rejects the whole call, and nothing is added.
        if (element == nullptr || element->type != Sprig::TypePoint) return GameUsageError(thread, usage);
        // Coordinates are truncated toward zero: (3.9, -2.5) becomes (3, -2).
        zone.polygon.push_back(
            PuxPoint(float(Sprig::truncateToInt(element->x())), float(Sprig::truncateToInt(element->y()))));
    }
    // The bounds are computed from the already truncated polygon.
    zone.bounds = PuxPointsBounds(zone.polygon);
    if (map != nullptr) map->lightingZones.push_back(std::move(zone));
    return 0;
}

} // namespace

// Exact registrations let a native read its arguments at fixed offsets from the top, such as -4;
// ranged ones work from -count instead.
void GameRegisterMapTileNatives(Sprig::SprigVM* vm) {
    vm->registerNativeExact("addMapProp", 4, addMapProp);
    vm->registerNativeExact("addMapSplat", 4, addMapSplat);
    vm->registerNativeExact("addMapTrigger", 2, addMapTrigger);
    vm->registerNativeExact("addPrefab", 3, addPrefab);
    vm->registerNativeExact("addTileset", 3, addTileset);
    vm->registerNative("cameraAt", 0, 2, cameraAt);
    vm->registerNative("cameraMoveTo", 2, 3, cameraMoveTo);
    vm->registerNative("cameraPaused", 0, 1, cameraPaused);
    vm->registerNative("cameraSpeed", 1, 2, cameraSpeed);
    vm->registerNative("cameraZoom", 0, 1, cameraZoom);
    vm->registerNativeExact("cameraZoomFromTo", 4, cameraZoomFromTo);
    vm->registerNative("createMap", 1, 2, createMap);
    vm->registerNativeExact("createMapObjects", 1, createMapObjects);
    vm->registerNative("currentMap", 0, 1, currentMap);
    vm->registerNativeExact("deleteMap", 1, deleteMap);
    vm->registerNativeExact("fillLayer", 2, fillLayer);
    vm->registerNativeExact("getTile", 3, getTile);
    vm->registerNativeExact("isInBounds", 1, isInBounds);
    vm->registerNativeExact("preloadMap", 1, preloadMap);
    vm->registerNative("loadMap", 2, 3, loadMap);
    vm->registerNativeExact("mapFOG", 3, mapFOG);
    vm->registerNativeExact("mapName", 1, mapName);
    vm->registerNative("mapSize", 0, 1, mapSize);
    vm->registerNativeExact("mapToScreen", 1, mapToScreen);
    vm->registerNative("orTile", 4, 5, orTile);
    vm->registerNativeExact("screenToMap", 1, screenToMap);
    vm->registerNativeExact("setTile", 4, setTile);
    vm->registerNativeExact("triggerEnabled", 2, triggerEnabled);
    vm->registerNativeExact("tileTypes", 2, tileTypes);
    vm->registerNativeExact("tileType", 2, tileType);
    vm->registerNativeExact("mapLighting", 3, mapLighting);
    vm->registerNativeExact("mapAddLightingZone", 4, mapAddLightingZone);
}
