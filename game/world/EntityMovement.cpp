// How an entity moves and what it hears while moving: the movement commands, the per-frame update
// that steps its motors, layers and emitters, puts it to sleep far from the camera, follows path
// waypoints and carries out the move with the collide, bump, move and trigger callbacks.

#include "game/world/Entity.h"

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/GameScene.h"
#include "game/ScriptKeys.h"
#include "game/Settings.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigTable.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr float Epsilon = 1.1920929e-7f;
constexpr float RadiansToDegrees = 57.29578f;
constexpr float DegreesToRadians = 0.017453292f;
// Seconds a knockback pushes the entity.
constexpr float KnockbackSeconds = 0.25f;
// Seconds between two steps of an entity.
constexpr float StepSeconds = 0.25f;
// Frames between stopping and playing the stand animation.
constexpr int32_t StandDelayFrames = 2;

bool isZero(PuxPoint point) {
    return point.x == 0 && point.y == 0;
}

// Degrees from +y toward +x, in 0 to 360.
float bearing(PuxPoint from, PuxPoint to) {
    float degrees = std::atan2(to.x - from.x, to.y - from.y) * RadiansToDegrees;
    if (degrees < 0) degrees += 360.0f;
    return degrees;
}

Sprig::Table* boundTable(const Sprig::Value& value) {
    return value.type == Sprig::TypeTable ? value.table() : nullptr;
}

// "receiveTrigger" of the root table: the trigger's table, the entity's, 1 entering or 0 leaving.
void callTrigger(Entity& entity, Sprig::Value triggerTable, int32_t entering) {
    const Sprig::Value flag = Sprig::Value::makeInt(entering);
    PuxSprigCallGlobal(nullptr, ScriptKey.receiveTrigger, &triggerTable, &entity.boundValue, &flag);
}

// Tells the table that the move touched blocking tiles; true when its answer stops the entity.
// Whether the table has "receiveCollide" at all is looked up once.
bool collidedWithTiles(Entity& entity, uint32_t collisionWord) {
    Sprig::Table* table = boundTable(entity.boundValue);
    if (entity.collideCallbackState == 0)
        entity.collideCallbackState =
            table != nullptr && table->get(ScriptKey.receiveCollide, nullptr) == 0 ? 1 : -1;
    if (entity.collideCallbackState != 1 || table == nullptr) return false;
    const Sprig::Value word = Sprig::Value::makeInt(int32_t(collisionWord));
    Sprig::Value result{};
    PuxSprigCallTableFunction(&result, table, ScriptKey.receiveCollide, &word);
    const bool stops = (result.type == Sprig::TypeInt && result.intValue() == 1) ||
                       (result.type == Sprig::TypeFloat && Sprig::truncateToInt(result.floatValue()) == 1);
    if (!stops || entity.knockbackTimer != 0) return false;
    entity.playStandFacing(entity.facing);
    entity.vector = PuxPoint{0, 0};
    return true;
}

// Keeps the attached emitters at the entity and lets go of those whose particles are done.
void updateEmitters(Entity& entity, float dt) {
    if (entity.emitters == nullptr || entity.emitters->count() == 0) return;
    std::vector<EntityEmitter*> finished;
    for (EntityEmitter* emitter : *entity.emitters) {
        PuxParticleSystem* system = emitter->particleSystem;
        if (system == nullptr) continue;
        system->setSourceOffset(PuxPoint{entity.position.x * MapTilePixels + emitter->offsetX,
                                         entity.position.y * MapTilePixels + emitter->offsetY});
        system->update(dt);
        if (system->isFinished()) finished.push_back(emitter);
    }
    for (EntityEmitter* emitter : finished)
        entity.emitters->removeObject(emitter);
}

} // namespace

// --- Movement commands -----------------------------------------------------------------------

int32_t Entity::moveTo(PuxPoint point) {
    if (disabled != 0 || speed == 0) return 0;
    stopPathing();
    return headToward(point);
}

int32_t Entity::headToward(PuxPoint point) {
    if (disabled != 0 || speed == 0) return 0;
    const PuxPoint d{point.x - position.x, point.y - position.y};
    const float distanceSquared = d.x * d.x + d.y * d.y;
    const float distance = std::sqrt(distanceSquared);
    const PuxPoint direction =
        distanceSquared <= Epsilon ? PuxPoint{0, 0} : PuxPoint{d.x / distance, d.y / distance};
    return setMovement(direction, distance / speed);
}

int32_t Entity::moveVector(PuxPoint direction, float time) {
    if (disabled != 0) return 0;
    stopPathing();
    return setMovement(direction, time);
}

int32_t Entity::moveDirection(int32_t directionBits, float time) {
    if (disabled != 0) return 0;
    const PuxPoint direction{float((directionBits & 1) != 0) - float((directionBits & 2) != 0),
                             float((directionBits & 8) != 0) - float((directionBits & 4) != 0)};
    return moveVector(direction, time);
}

int32_t Entity::setMovement(PuxPoint direction, float time) {
    if (disabled != 0) return 0;
    moveTime = time;
    vector = direction;
    if (isZero(direction)) {
        facingDirty = 1;
    } else {
        hasMoved = true;
    }
    return 1;
}

int32_t Entity::putAt(PuxPoint tile) {
    // Counted even off the map, so that an update in progress sees that it was placed.
    moveCounter++;
    if (map == nullptr) return 0;
    setPosition(PuxPoint{tile.x + 0.5f, tile.y + 0.5f});
    updateTriggers();
    if (disabled != 0) return 0;
    stopPathing();
    if (disabled != 0) return 0;
    moveTime = 0;
    vector = PuxPoint{0, 0};
    facingDirty = 1;
    return 1;
}

void Entity::knockback(PuxPoint source, float force) {
    if (map == nullptr || map != Map::getCurrent()) return;
    // Push straight away from the source.
    const float away = (bearing(position, source) + 180.0f) * DegreesToRadians;
    vector = PuxPoint{std::sin(away) * force, std::cos(away) * force};
    knockbackTimer = KnockbackSeconds;
}

void Entity::faceDirection(int32_t direction) {
    if (knockbackTimer != 0) return;
    vector = PuxPoint{0, 0};
    playStandFacing(direction);
}

void Entity::playStandFacing(int32_t direction) {
    if (knockbackTimer != 0 || disabled != 0 || !hasCostume) return;
    if (direction == 0) direction = facing;
    playAnimation(2, PuxStringIntern("stand"), true, direction);
    facing = direction;
    standCountdown = 0;
}

void Entity::playWalkFacing(int32_t direction) {
    if (knockbackTimer != 0 || disabled != 0 || !hasCostume) return;
    if (direction == 0) direction = facing;
    playAnimation(2, PuxStringIntern("walk"), true, direction);
    facing = direction;
    standCountdown = StandDelayFrames;
}

int32_t Entity::step() {
    if (disabled != 0 || removed || stepCooldown > 0) return 0;
    stepCooldown = StepSeconds;
    if (!awake) return 0;
    PuxSprigCallMethod(nullptr, boundValue, ScriptKey.receiveStep);
    return 1;
}

int32_t Entity::stepAll(Entity* skipped) {
    Map* current = Map::getCurrent();
    if (current == nullptr) return 0;
    PuxRef<Map> hold(current);
    if (current->entities == nullptr) return 0;
    // A step may add or remove entities; walk a held copy of the list.
    std::vector<PuxRef<Entity>> entities;
    for (Entity* entity : *current->entities)
        entities.emplace_back(entity);
    int32_t steps = 0;
    for (const PuxRef<Entity>& entity : entities)
        if (entity.get() != skipped) steps += entity->step();
    return steps;
}

// --- Triggers --------------------------------------------------------------------------------

void Entity::updateTriggers() {
    updateTriggersAt(position);
}

// Enters or leaves triggers as if the entity stood at the point; false when a callback took the
// entity off the current map.
bool Entity::updateTriggersAt(PuxPoint point) {
    Map* current = map;
    if (current == nullptr || current != Map::getCurrent()) return false;
    MapTrigger* inside = current->triggerAt(point);
    if (inside == nullptr) {
        const int32_t leftId = std::exchange(triggerId, 0);
        const MapTrigger* left = leftId != 0 ? current->triggerById(leftId) : nullptr;
        if (left != nullptr && left->enabled != 0 && !left->table.isNull())
            callTrigger(*this, left->table, 0);
        return map == current && !current->tornDown;
    }
    if (inside->id == triggerId) return true;
    // Scripts may add triggers while they hear about one, which moves the records; keep ids only.
    const int32_t enteredId = inside->id;
    const int32_t leftId = std::exchange(triggerId, enteredId);
    const MapTrigger* left = leftId != 0 ? current->triggerById(leftId) : nullptr;
    if (left != nullptr && !left->table.isNull()) callTrigger(*this, left->table, 0);
    const MapTrigger* entered = current->triggerById(enteredId);
    if (entered != nullptr && !entered->table.isNull()) callTrigger(*this, entered->table, 1);
    return map == current && !current->tornDown;
}

// A slow frame can carry the entity further than a trigger is wide: the points of the move are
// tested half a tile apart, so a trigger walked across is entered and left in the order passed.
void Entity::updateTriggersAlong(PuxPoint from) {
    const PuxPoint to = position;
    const float reach = std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y));
    constexpr float TriggerSampleTiles = 0.5f;
    const int32_t placements = moveCounter;
    if (std::isfinite(reach) && reach > TriggerSampleTiles && reach < 64.0f) {
        const int32_t samples = int32_t(std::ceil(reach / TriggerSampleTiles));
        for (int32_t index = 1; index < samples; ++index) {
            const float part = float(index) / float(samples);
            const PuxPoint point{from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part};
            // A callback that moved the entity decides where it is from then on.
            if (!updateTriggersAt(point) || moveCounter != placements) return;
        }
    }
    updateTriggersAt(position);
}

// --- Bumping into entities -------------------------------------------------------------------

bool Entity::bumpCheck(Entity* other) {
    if (other == this || (other->typeBits & collisionBits) == 0) return false;
    if (knockbackTimer != 0) {
        vector = PuxPoint{0, 0};
        return true;
    }
    const Sprig::Value mover = boundValue;
    const Sprig::Value bumped = other->boundValue;
    Sprig::Value result{};
    PuxSprigCallGlobal(&result, ScriptKey.receiveBumpInto, &mover, &bumped);
    if (result.isNumber() && result.numberAsFloat() != 0) return false;
    vector = PuxPoint{0, 0};
    return true;
}

// --- The frame -------------------------------------------------------------------------------

void Entity::update(float dt) {
    if (removed || disabled != 0 || map == nullptr || map->tornDown) return;

    // A motor's finish runs script, which may release or replace any slot: each slot is read just
    // before its step, and its motor is kept alive through that step.
    for (const EntityMotorSlot slot :
         {EntityMotorScale, EntityMotorRotation, EntityMotorRenderOffset, EntityMotorAlpha}) {
        if (motors[slot] == nullptr) continue;
        const PuxRef<PuxMotor> stepping(motors[slot]);
        stepping->step(dt);
    }

    if (knockbackTimer != 0) {
        knockbackTimer -= dt;
        if (knockbackTimer < 0) {
            knockbackTimer = 0;
            vector = PuxPoint{0, 0};
        }
    }

    if (awake) {
        for (PuxAnimatedSprite* layer : layers)
            if (layer != nullptr) layer->update(dt);
    }

    updateEffects(dt);
    updateEmitters(*this, dt);

    if (pathSearch != nullptr) stepPathSearch();

    if (stepCooldown != 0) {
        stepCooldown -= dt;
        if (stepCooldown < 0) stepCooldown = 0;
    }

    if (wakeRadius != 0 && path == nullptr) {
        const PuxPoint camera =
            CurrentGameScene != nullptr ? CurrentGameScene->cameraPosition : PuxPoint{0, 0};
        const float distance = std::max(std::fabs(position.x - camera.x), std::fabs(position.y - camera.y));
        const bool nowAwake = distance < float(wakeRadius);
        if (nowAwake != awake) {
            awake = nowAwake;
            const Sprig::Value flag = Sprig::Value::makeInt(nowAwake ? 1 : 0);
            PuxSprigCallMethod(nullptr, boundValue, ScriptKey.receiveWake, &flag);
        }
        if (!awake) return;
    }

    if (moveTime == 0) nextWaypoint();

    if (isZero(vector)) {
        moveTime = 0;
        if (standCountdown != 0 && --standCountdown == 0) playStandFacing(facing);
        return;
    }

    if (knockbackTimer == 0) {
        bool stop = moveTime == 0;
        if (!stop && moveTime != EntityEndlessMove) {
            moveTime -= dt;
            if (moveTime <= 0) {
                moveTime = 0;
                stop = true;
            }
        }
        if (stop) {
            vector = PuxPoint{0, 0};
            standCountdown = StandDelayFrames;
            hasMoved = true;
            return;
        }
    }

    // The callbacks below may place the entity; a changed counter then cancels this move.
    const int32_t placements = moveCounter;
    uint32_t collisionWord = 0;
    const PuxPoint candidate = computeMove(dt, &collisionWord);
    const bool collides = path == nullptr || collideWhilePathing;

    if (collides && collisionWord != 0 && collidedWithTiles(*this, collisionWord)) return;

    // Callbacks may also take the entity off its map or tear the map down.
    if (map == nullptr || map->tornDown) return;
    if (collides) {
        bool blocked = false;
        map->findEntities(candidate, size, [&](Entity* other) {
            if (bumpCheck(other)) blocked = true;
        });
        if (blocked || map == nullptr || map->tornDown) return;
    }

    if (moveCounter != placements) return;
    if (knockbackTimer == 0 && (hasMoved || facingDirty != 0)) {
        const int32_t direction = directionFromAngle(int32_t(bearing(position, candidate)));
        if (direction != facing || facingDirty != 0) {
            facingDirty = 0;
            facing = direction;
            playWalkFacing(direction);
        }
    }
    const PuxPoint from = position;
    setPosition(candidate);
    if (!noMoveCallback) {
        Sprig::Value result{};
        PuxSprigCallMethod(&result, boundValue, ScriptKey.receiveMove);
        // Tags with bit 4 or 8 (no function, a table, a string, a point) mean nobody listens.
        if ((result.type & 12) != 0) noMoveCallback = true;
    }
    if (moveCounter != placements) {
        updateTriggers();
        return;
    }
    updateTriggersAlong(from);
}
