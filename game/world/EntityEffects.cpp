// The effects and particle emitters an entity carries: five effect slots drawn in the entity's
// drawing frame, and a list of emitters that follow the entity in map space.

#include "game/world/Effect.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxParticleSystem.h"

#include <vector>

namespace {

// 0xAARRGGBB as a colour of 0 to 1 channels.
PuxColor entityEffectColour(uint32_t word) {
    // Each channel byte is scaled to 0 to 1, and alpha moves from the top byte to the last field;
    // 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.5.
    return PuxColor{float((word >> 16) & 0xFF) / 255.0f, float((word >> 8) & 0xFF) / 255.0f,
                    float(word & 0xFF) / 255.0f, float((word >> 24) & 0xFF) / 255.0f};
}

// An id of -1 matches every filled slot, and an empty slot never matches.
bool entityEffectMatches(const EffectInstance* instance, int32_t instanceId) {
    return instance != nullptr && (instanceId == -1 || instance->id == instanceId);
}

} // namespace

// Takes the first empty slot. If no instance can be made, the next empty slot is tried. Returns 0
// when every slot is full or nothing could be made.
int32_t Entity::addEffect(Effect* effect, int32_t loops, uint32_t colour) {
    for (EffectInstance*& slot : effects) {
        if (slot != nullptr) continue;
        EffectInstance* instance = Effect::makeInstance(effect, PuxPoint{0, 0}, loops);
        if (instance == nullptr) continue;
        // The slot keeps this retained reference until endEffect or updateEffects releases it.
        slot = PuxRetain(instance);
        instance->setColor(entityEffectColour(colour));
        return instance->id;
    }
    return 0;
}

// Unlike endEffect, there is no -1 wildcard here: only an exact id match is recoloured.
void Entity::setEffectColor(int32_t instanceId, PuxColor colour) {
    for (EffectInstance* instance : effects)
        if (instance != nullptr && instance->id == instanceId) instance->setColor(colour);
}

void Entity::setEffectOffset(int32_t instanceId, PuxPoint offset, int32_t angle, float scale) {
    for (EffectInstance* instance : effects) {
        if (instance == nullptr || instance->id != instanceId) continue;
        // The offset is given in tiles and stored in pixels, so 0.5 tiles becomes 0.5 ×
        // MapTilePixels.
        instance->offset = PuxPoint{offset.x * MapTilePixels, offset.y * MapTilePixels};
        instance->setScale(scale);
        // Scale is always applied, but the angle is left as it is when the EntityKeepEffectAngle
        // value is passed.
        if (angle != EntityKeepEffectAngle) instance->angle = angle;
    }
}

void Entity::endEffect(int32_t instanceId) {
    for (EffectInstance*& slot : effects)
        if (entityEffectMatches(slot, instanceId)) slot = PuxRelease(slot);
}

void Entity::updateEffects(float dt) {
    for (EffectInstance*& slot : effects) {
        if (slot == nullptr) continue;
        // A finished instance is released without a last update, which frees its slot for
        // addEffect.
        if (slot->finished)
            slot = PuxRelease(slot);
        else
            slot->update(dt);
    }
}

int32_t Entity::addEmitter(PuxString* emitterName, PuxPoint offset) {
    PuxObject* loaded = emitterName != nullptr ? PuxParticleSystem::load(emitterName, 0) : nullptr;
    // A missing name or a failed load logs a warning and returns 0, the same failure value that
    // addEffect uses.
    if (loaded == nullptr || PuxIsError(loaded)) {
        PuxLogWarning("Error loading emitter %@", emitterName);
        return 0;
    }
    EntityEmitter* emitter = PuxNew<EntityEmitter>();
    // The load hands over one reference.
    emitter->particleSystem = static_cast<PuxParticleSystem*>(loaded);
    emitter->offsetX = offset.x * MapTilePixels;
    emitter->offsetY = offset.y * MapTilePixels;
    emitter->id = emitterIds.take();
    // The list is created with the first emitter; endEmitter and restartEmitter do nothing while
    // it is null.
    if (emitters == nullptr) emitters = PuxNewKept<PuxList<EntityEmitter*>>();
    emitters->addObject(emitter);
    return emitter->id;
}

void Entity::endEmitter(int32_t emitterId, bool deleteNow) {
    if (emitterId == 0 || emitters == nullptr) return;
    // Matches are collected first, so that removing them does not disturb the walk over the list.
    std::vector<EntityEmitter*> matching;
    for (EntityEmitter* emitter : *emitters)
        if (emitterId == -1 || emitter->id == emitterId) matching.push_back(emitter);
    for (EntityEmitter* emitter : matching) {
        // Without deleteNow, the system only stops emitting, and updateEmitters drops it once its
        // particles are finished.
        if (deleteNow)
            emitters->removeObject(emitter);
        else if (emitter->particleSystem != nullptr)
            emitter->particleSystem->stopEmitting(true);
    }
}

int32_t Entity::restartEmitter(int32_t emitterId) {
    if (emitterId == 0 || emitters == nullptr) return 0;
    for (EntityEmitter* emitter : *emitters) {
        if (emitter->id != emitterId) continue;
        if (emitter->particleSystem != nullptr) emitter->particleSystem->restart();
        // The first emitter with that id counts as restarted, even if it has no particle system.
        return 1;
    }
    return 0;
}

void Entity::renderEffects(int32_t pass) {
    // Effects are drawn only in pass 2.
    if (pass != 2) return;
    for (EffectInstance* instance : effects)
        if (instance != nullptr) instance->render();
}

void Entity::renderEmitters() {
    if (emitters == nullptr) return;
    for (EntityEmitter* emitter : *emitters)
        if (emitter->particleSystem != nullptr) emitter->particleSystem->render(PuxPoint{0, 0});
}
