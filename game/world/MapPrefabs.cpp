// Prefabs: regions of another map copied into this one. Each prefab lands at the map's prefab
// cursor, which then moves up by the prefab's height, so prefabs stack upward from (0, 0) in the
// order they are added.

#include "game/world/Map.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigValueBridge.h"

#include <algorithm>
#include <vector>

namespace {

bool mapPrefabContains(PuxPoint corner1, PuxPoint corner2, PuxPoint point) {
    return point.x >= std::min(corner1.x, corner2.x) && point.x <= std::max(corner1.x, corner2.x) &&
           point.y >= std::min(corner1.y, corner2.y) && point.y <= std::max(corner1.y, corner2.y);
}

Sprig::Value mapPrefabKey(const char* text) {
    Sprig::Value key;
    Sprig::makeStringValue(&key, text);
    return key;
}

} // namespace

PuxObject* Map::addPrefab(Map* prefabMap, int32_t prefabId) {
    auto found = prefabMap != nullptr ? prefabMap->prefabs.find(prefabId) : prefabs.end();
    if (prefabMap == nullptr || found == prefabMap->prefabs.end()) {
        PuxLogWarning("Can't find prefab %d", prefabId);
        return PuxErrorFromStatus(0);
    }
    PuxDictionary* prefab = found->second;
    const PuxPoint lowerLeft = prefab->pointForKey("pos_ll", PuxPoint{0, 0});
    const PuxPoint upperRight = prefab->pointForKey("pos_ur", PuxPoint{0, 0});
    const int32_t height = prefab->intForKey("height", 0);
    const int32_t width = prefab->intForKey("width", 0);
    const PuxPoint cursor = prefabCursor;

    for (int32_t slot = 0; slot < MapLayerSlots; slot++) {
        for (int32_t y = 0; y < height; y++) {
            for (int32_t x = 0; x < width; x++) {
                const PuxPoint source{lowerLeft.x + float(x), lowerLeft.y + float(y)};
                // A source cell beyond the prefab map's edge has nothing to copy: its tile words
                // read as the "outside" mark, which would block the target's cell on every layer.
                if (prefabMap->isOutOfBounds(source)) continue;
                const PuxPoint target{float(x) + cursor.x, float(y) + cursor.y};
                setTile(slot, target, prefabMap->getTile(slot, source));
                const uint32_t collision = prefabMap->collisionAt(source);
                if (collision != 0) setCollisionBits(collision, target, true);
            }
        }
    }

    if (prefabMap->objects != nullptr && PuxSprigHostVM() != nullptr) {
        const Sprig::Value receiveKey = mapPrefabKey("receiveCreateObject");
        const Sprig::Value fromMapKey = mapPrefabKey("from_map");
        const PuxPoint shift{cursor.x - lowerLeft.x, cursor.y - lowerLeft.y};
        // Objects announced below may be added to the prefab map meanwhile: the walk covers the
        // objects as they stand now.
        std::vector<PuxDictionary*> candidates;
        for (PuxDictionary* object : *prefabMap->objects)
            candidates.push_back(object);
        for (PuxDictionary* original : candidates) {
            if (original == nullptr) continue;
            const PuxPoint position = original->pointForKey("pos", PuxPoint{0, 0});
            if (!mapPrefabContains(lowerLeft, upperRight, position)) continue;
            PuxDictionary* object = original->copy();
            for (const char* key : {"pos", "pos_ll", "pos_ur"}) {
                const PuxPoint own = original->pointForKey(key, PuxPoint{0, 0});
                object->setPointForKey(key, PuxPoint{own.x + shift.x, own.y + shift.y});
            }
            Sprig::Table* table = Sprig::tableFromPuxDictionary(object);
            if (table == nullptr) continue;
            table->set(fromMapKey, prefabMap->scriptValue());
            const Sprig::Value objectValue = Sprig::Value::makeTable(table);
            PuxSprigCallGlobal(nullptr, receiveKey, scriptValue(), &objectValue);
        }
    }

    prefabCursor.y += float(height);
    return PuxErrorFromStatus(0);
}
