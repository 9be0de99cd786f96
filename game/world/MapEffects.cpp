// What scripts place on a map by id besides entities and triggers: playing effect instances,
// fixed and travelling particle emitters, and props. Positions come in tiles and are kept in
// pixels by the render nodes.

#include "game/world/Map.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"
#include "game/world/MapProp.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float MapEffectRadiansToDegrees = 57.29578f;

PuxPoint mapEffectPixels(PuxPoint tiles) {
    return PuxPoint{tiles.x * MapTilePixels, tiles.y * MapTilePixels};
}

// The particle system of the emitter file with one reference, or null.
PuxParticleSystem* mapEffectLoadSystem(PuxString* emitterName) {
    if (emitterName == nullptr) return nullptr;
    PuxObject* loaded = PuxParticleSystem::load(emitterName, 0);
    if (loaded == nullptr || PuxIsError(loaded)) return nullptr;
    return static_cast<PuxParticleSystem*>(loaded);
}

} // namespace

// --- Effects ---------------------------------------------------------------------------------

int32_t Map::startEffect(Effect* effect, PuxPoint point, int32_t loops, uint32_t colour) {
    EffectInstance* instance = Effect::makeInstance(effect, mapEffectPixels(point), loops);
    if (instance == nullptr) return 0;
    instance->setColor(PuxColor{float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                float(colour & 0xFF) / 255.0f, float((colour >> 24) & 0xFF) / 255.0f});
    if (effectInstances == nullptr) effectInstances = PuxNewKept<PuxList<EffectInstance*>>();
    effectInstances->addObject(instance);
    return instance->id;
}

EffectInstance* Map::findEffectInstance(int32_t instanceId) {
    if (effectInstances == nullptr) return nullptr;
    for (EffectInstance* instance : *effectInstances)
        if (instance->id == instanceId) return instance;
    return nullptr;
}

void Map::moveEffect(int32_t instanceId, PuxPoint point) {
    if (EffectInstance* instance = findEffectInstance(instanceId))
        instance->setPosition(mapEffectPixels(point));
}

void Map::moveEffectFromTo(int32_t instanceId, PuxPoint target, int32_t easing, float duration,
                           int32_t flags) {
    EffectInstance* instance = findEffectInstance(instanceId);
    if (instance == nullptr) return;
    instance->flags = flags;
    const PuxPoint goal = mapEffectPixels(target);
    const PuxPoint from = instance->position();
    if (flags & 1) {
        float degrees = std::atan2(goal.x - from.x, goal.y - from.y) * MapEffectRadiansToDegrees;
        if (degrees < 0) degrees += 360.0f;
        instance->setRotation(degrees);
    }
    PuxMotor* motor = PuxMotor::positionMotor(easing, duration, instance, from, goal);
    if (motor == nullptr) return;
    // The instance is held until it arrives, even when the map lets it go on the way. The hold
    // lives in the motor's finish function, so it goes with the motor however the motor ends: at
    // its last step, or dropped unfinished when the scene's motors are cleared on a restart.
    std::shared_ptr<EffectInstance> held(PuxRetain(instance), [](EffectInstance* kept) { PuxRelease(kept); });
    motor->setOnFinish([held] {
        held->finished = true;
        held->id = 0;
    });
}

void Map::endEffect(int32_t instanceId) {
    if (EffectInstance* instance = findEffectInstance(instanceId)) effectInstances->removeObject(instance);
}

void Map::updateEffectInstances(float dt) {
    if (effectInstances == nullptr) return;
    std::vector<EffectInstance*> finished;
    for (EffectInstance* instance : *effectInstances) {
        if (instance->finished)
            finished.push_back(instance);
        else
            instance->update(dt);
    }
    for (EffectInstance* instance : finished)
        effectInstances->removeObject(instance);
}

// --- Emitters --------------------------------------------------------------------------------

int32_t Map::startEmitter(PuxString* emitterName, PuxPoint point, int32_t angle) {
    PuxParticleSystem* system = mapEffectLoadSystem(emitterName);
    if (system == nullptr) return 0;
    Emitter* emitter = PuxNew<Emitter>();
    emitter->particleSystem = system;
    emitter->id = emitterIds.take();
    system->setSourceOffset(mapEffectPixels(point));
    // Scripts count the vertical angles the other way round from the particle system.
    const int32_t emitted = angle == 270 ? 90 : angle == 90 ? 270 : angle;
    system->setAngle(float(emitted));
    emitters->addObject(emitter);
    return emitter->id;
}

int32_t Map::moveEmitterFromTo(PuxString* emitterName, PuxPoint from, PuxPoint to, int32_t easing,
                               float duration) {
    if (emitterName == nullptr) return 0;
    PuxParticleSystem* system = mapEffectLoadSystem(emitterName);
    if (system == nullptr) {
        PuxLogError("Emitter error for %@", emitterName);
        return 0;
    }
    Emitter* emitter = PuxNew<Emitter>();
    emitter->particleSystem = system;
    const PuxPoint start = mapEffectPixels(from);
    emitter->x = start.x;
    emitter->y = start.y;
    emitter->id = emitterIds.take();
    emitters->addObject(emitter);

    // The emitter owns its motor, so the motor's functions may use it freely. The map's update
    // drops the motor after the step that finished it.
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initPointValue(easing & 0xFF, duration, start, mapEffectPixels(to),
                          [emitter](PuxPoint point) { emitter->particleSystem->setSourceOffset(point); });
    motor->setOnFinish([emitter] { emitter->particleSystem->stopEmitting(true); });
    emitter->motor = motor;
    return emitter->id;
}

Emitter* Map::findEmitter(int32_t emitterId) {
    for (Emitter* emitter : *emitters)
        if (emitter->id == emitterId) return emitter;
    return nullptr;
}

void Map::moveEmitter(int32_t emitterId, PuxPoint point) {
    if (emitterId == 0) return;
    Emitter* emitter = findEmitter(emitterId);
    if (emitter != nullptr && emitter->particleSystem != nullptr)
        emitter->particleSystem->setSourceOffset(mapEffectPixels(point));
}

int32_t Map::endEmitter(int32_t emitterId, int32_t nowFlag) {
    if (emitterId == 0) return 0;
    Emitter* emitter = findEmitter(emitterId);
    if (emitter == nullptr) return 0;
    if ((nowFlag & 0xFF) != 0)
        emitters->removeObject(emitter);
    else if (emitter->particleSystem != nullptr)
        emitter->particleSystem->stopEmitting(true);
    return 0;
}

// --- Props -----------------------------------------------------------------------------------

PuxObject* Map::addProp(const char* imageName, PuxPoint position, int32_t flags) {
    MapProp* prop = PuxNew<MapProp>();
    PuxString* name = imageName != nullptr && imageName[0] != '\0' ? PuxStringWithFormat("%s", imageName)
                                                                   : PuxEmptyString();
    if (PuxIsError(prop->setImage(nullptr, name, (flags & 1) != 0))) return PuxErrorFromStatus(1);
    prop->centerImage();
    prop->position = position;
    prop->map = this;
    if (props == nullptr) props = PuxNewKept<PuxList<MapProp*>>();
    props->addObject(prop);
    return PuxErrorFromStatus(0);
}

// --- Drawing ---------------------------------------------------------------------------------

void Map::renderEffectsAndEmitters() {
    if (effectInstances != nullptr)
        for (EffectInstance* instance : *effectInstances)
            instance->render();
    for (Emitter* emitter : *emitters)
        if (emitter->particleSystem != nullptr) emitter->particleSystem->render(PuxPoint{0, 0});
}
