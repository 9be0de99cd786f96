// The entity's own life: its defaults, creation for a script table, the binding to that table,
// placement on the grid, removal, and the destruction that tells the table before letting go.

#include "game/world/Entity.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/ScriptKeys.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigTable.h"

#include <climits>
#include <utility>

namespace {

// A script string of the name's text; no name gives the empty string.
Sprig::Value textValue(PuxString* text) {
    Sprig::Value value = Sprig::Value::makeNull();
    Sprig::makeStringValue(&value, text != nullptr && text->cString() != nullptr ? text->cString() : "");
    return value;
}

} // namespace

EntityEmitter::~EntityEmitter() {
    PuxRelease(particleSystem);
}

Entity::Entity()
    : boundValue(Sprig::Value::makeNull()), layers{}, layerAnimations{}, animationRemap(nullptr),
      costumeSheet(nullptr), costumeName(nullptr), costumeFile(nullptr), effects{},
      emitters(PuxNewKept<PuxList<EntityEmitter*>>()), attachments{}, emitterIds{1, INT_MAX, 1},
      hasCostume(0), mainLayerIsImage(0), scale(1.0f), rotation(0.0f),
      pulseScale(1.0f), motors{}, renderOffset{0, 0}, removed(0), disabled(0), noDelete(0), awake(0),
      wakeRadius(23), collideWhilePathing(0), stepCooldown(0), facing(0), facingDirty(0), collisionBits(0),
      typeBits(0), moveTime(0), speed(6.0f), colour{1, 1, 1, 1}, size(0.5f), vector{0, 0}, hasMoved(0),
      knockbackTimer(0), triggerId(0), moveCounter(0), standCountdown(0), collideCallbackState(0),
      collisionMode(0), noMoveCallback(0), path(nullptr), debugPath(nullptr), pathEnd{0, 0}, waypoint{0, 0},
      pathIndex(0), showDebugPathing(0), pathSearch(nullptr), debugMarker(nullptr), id(0) {}

Entity::~Entity() {
    if (!boundValue.isNull() && !ScriptKey.receiveDelete.isNull()) {
        // The call may unbind the table; the copy keeps it reachable for the call.
        const Sprig::Value table = boundValue;
        Sprig::retainValue(&table);
        PuxSprigCallMethod(nullptr, table, ScriptKey.receiveDelete);
        Sprig::releaseValue(&table);
    }
    setScriptValue(nullptr);

    endEffect(-1);
    endEmitter(-1, true);
    emitters = PuxRelease(emitters);
    animationRemap = PuxRelease(animationRemap);
    costumeSheet = PuxRelease(costumeSheet);
    costumeName = PuxRelease(costumeName);
    costumeFile = PuxRelease(costumeFile);
    releaseLooks();
    hasCostume = 0;

    // With the layers gone nothing is played: this only ends the search and frees the paths.
    stopPathing();
    delete path;
    path = nullptr;
    delete debugPath;
    debugPath = nullptr;
    debugMarker = PuxRelease(debugMarker);

    if (next != nullptr && previous != nullptr) {
        previous->next = next;
        next->previous = previous;
    } else if (next != nullptr) {
        PuxLogWarning("Entity %@ not connected on grid correctly", name);
    } else if (previous != nullptr) {
        previous->next = nullptr;
    }
    next = nullptr;
    previous = nullptr;
}

Entity* Entity::create(const Sprig::Value& table, PuxString* key, uint32_t typeBits,
                       const uint32_t* collisionBitsOrNull) {
    if (table.type != Sprig::TypeTable || table.table() == nullptr) return nullptr;
    auto* entity = PuxNewKept<Entity>();
    if (entity == nullptr) return nullptr;
    entity->setScriptValue(&table);
    entity->typeBits = typeBits;
    if (collisionBitsOrNull != nullptr) entity->collisionBits = *collisionBitsOrNull;
    assignId(entity);
    // The registry keeps the entity from here on; the creator's reference goes to the pool, so
    // that the entity outlives the script call below (which may purge unplaced entities) and
    // the caller's use of the result.
    PuxAutorelease(entity);

    const Sprig::Value idValue = Sprig::Value::makeInt(entity->id);
    Sprig::tableSet(table.table(), ScriptKey._id, &idValue);
    entity->setName(key != nullptr && key->length > 0 ? key : PuxEmptyString());
    const Sprig::Value keyValue = textValue(entity->name);
    Sprig::tableSet(table.table(), ScriptKey._key, &keyValue);
    PuxSprigCallGlobal(nullptr, ScriptKey._receiveCreate, &table);
    return entity;
}

Sprig::Value* Entity::scriptValue() {
    return &boundValue;
}

void Entity::setScriptValue(const Sprig::Value* value) {
    const Sprig::Value bound = value != nullptr ? *value : Sprig::Value::makeNull();
    Sprig::retainValue(&bound);
    Sprig::releaseValue(&boundValue);
    boundValue = bound;
}

void Entity::setPosition(PuxPoint point) {
    position = point;
    if (map != nullptr) map->linkOnGrid(this);
}

void Entity::setZSort(float value) {
    zSort = value;
    if (map != nullptr) map->linkOnGrid(this);
}

bool Entity::isSleeping() const {
    return !awake;
}

void Entity::releaseLooks() {
    for (PuxMotor*& motor : motors)
        motor = PuxRelease(motor);
    pulseScale = 1.0f;
    for (int32_t layer = 0; layer < EntityLayerCount; layer++) {
        layers[layer] = PuxRelease(layers[layer]);
        layerAnimations[layer] = PuxRelease(layerAnimations[layer]);
    }
    // Attached images are scene images too: they leave the scene before the entity lets go.
    for (GameImage*& attachment : attachments) {
        GameImage* image = std::exchange(attachment, nullptr);
        if (image == nullptr) continue;
        if (CurrentGameScene != nullptr) CurrentGameScene->deleteImageObject(image);
        PuxRelease(image);
    }
}
