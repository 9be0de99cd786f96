// Particle systems: loading a file's templates through the shared cache into emitters, the pool
// of idle systems per file name, the operations that go to every emitter, and editing the
// emitter list. Main thread only; the emitters guard what their steps read themselves.
#include "engine/scene/PuxParticleSystem.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/scene/PuxEmitterTemplate.h"
#include "engine/scene/PuxParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Maps an emitter name to the array of idle systems loaded under it. load creates it lazily and
// PuxParticleSystemPoolRemoveAll takes it away.
PuxDictionary* PuxParticleSystemPool = nullptr;

namespace {

using SystemArray = PuxArray<PuxParticleSystem*>;
using EmitterArray = PuxArray<PuxParticleEmitter*>;

// Returns null when there is no pool, no name, or the entry for the name is not an array. Callers
// therefore treat "not pooled" and "nothing pooled yet" the same way.
SystemArray* poolArray(PuxString* name) {
    if (PuxParticleSystemPool == nullptr || name == nullptr) return nullptr;
    PuxObject* found = PuxParticleSystemPool->objectForKey(name);
    return found != nullptr && found->typeId() == PuxTypeArray ? static_cast<SystemArray*>(found) : nullptr;
}

// The loader handed to the shared cache for both load and preload, so both fill the same cache
// entry for a file. load checks what it returns as an error or as an array of templates.
PuxObject* loadTemplates(PuxString* file) {
    return PuxEmitterTemplatesLoad(file);
}

} // namespace

// The emitter list is created with a kept reference. load checks it for null before adding
// emitters.
PuxParticleSystem::PuxParticleSystem() : emitters(PuxNewKept<EmitterArray>()) {}

PuxParticleSystem::~PuxParticleSystem() {
    PuxRelease(name);
    PuxRelease(emitters);
}

const char* PuxParticleSystem::className() {
    return "PuxParticleSystem";
}

// A system whose name has a pool array goes back into that array, to be handed out again by load.
// A system with no name (loaded unpooled), or one recycled after the pool was removed, has its
// recycle flag cleared and is deleted.
void PuxParticleSystem::recycle() {
    if (SystemArray* pool = poolArray(name)) {
        // The pool's reference brings the count back from 0.
        pool->addObject(this);
        return;
    }
    refCount.fetch_and(~PuxRecycleFlag, std::memory_order_relaxed);
    delete this;
}

// The global is detached before anything else, so any recycle that runs afterwards finds no pool
// and deletes its system.
void PuxParticleSystemPoolRemoveAll() {
    PuxDictionary* pool = std::exchange(PuxParticleSystemPool, nullptr);
    if (pool == nullptr) return;
    // Without the flag their last release frees them instead of sending them back.
    for (PuxString* key : *pool->allKeys(false)) {
        PuxObject* found = pool->objectForKey(key);
        if (found == nullptr || found->typeId() != PuxTypeArray) continue;
        for (PuxParticleSystem* system : *static_cast<SystemArray*>(found))
            system->refCount.fetch_and(~PuxRecycleFlag, std::memory_order_relaxed);
    }
    PuxRelease(pool);
}

// Returns a system or an error object, so callers must test PuxIsError. A pooled call first reuses
// the last idle system for the name. Otherwise it builds one emitter per template of
// "<name>.emitter". If any emitter fails, the half-built system is freed and that emitter's error
// is returned.
PuxObject* PuxParticleSystem::load(PuxString* name, int32_t flags) {
    if (name == nullptr) return PuxErrorWithFormat("PuxParticleSystem: no emitter name");
    const bool pooled = (flags & PuxParticleSystemUnpooled) == 0;
    PuxString* file = PuxStringWithFormat("%@.emitter", name);
    if (pooled) {
        SystemArray* pool = poolArray(name);
        // An empty pool falls through to a fresh load, which is how a name gets more than one
        // pooled system.
        if (pool != nullptr && pool->count() > 0) {
            PuxParticleSystem* system = PuxRetain(pool->removeLastObject());
            system->restart();
            return system;
        }
    }
    PuxCache* cache = PuxSharedCache();
    PuxObject* loaded = cache != nullptr ? cache->load(file, true, loadTemplates) : nullptr;
    if (loaded == nullptr) return PuxErrorWithFormat("File %@ not found.", file);
    if (PuxIsError(loaded)) return loaded;
    // The cache may hold something other than a template array under the file name, so the type is
    // checked before the loop.
    auto* templates = dynamic_cast<PuxArray<PuxEmitterTemplate*>*>(loaded);
    if (templates == nullptr) return PuxErrorWithFormat("PuxParticleSystem: %@ is no emitter file", file);

    auto* system = PuxNewKept<PuxParticleSystem>();
    // The constructor's list may be null, so both objects are checked.
    if (system == nullptr || system->emitters == nullptr) {
        PuxRelease(system);
        return PuxErrorWithFormat("PuxParticleSystem: out of memory");
    }
    for (PuxEmitterTemplate* emitterTemplate : *templates) {
        auto* emitter = PuxNewKept<PuxParticleEmitter>();
        PuxObject* status = emitter != nullptr ? emitter->initWithTemplate(emitterTemplate)
                                               : PuxErrorWithFormat("PuxParticleSystem: out of memory");
        // An emitter is added only when its init succeeded. The creation reference is dropped
        // either way.
        if (emitter != nullptr && !PuxIsError(status)) system->emitters->addObject(emitter);
        PuxRelease(emitter);
        if (PuxIsError(status)) {
            PuxRelease(system);
            return status;
        }
    }
    // Pooled only once whole: a system that failed to build is freed, not pooled.
    if (pooled) {
        // Setting the name is what lets recycle find the pool later. For example, the first pooled
        // load of "fire" creates an empty pool["fire"], so that system joins it when recycled.
        PuxAssign(system->name, name);
        system->refCount.fetch_or(PuxRecycleFlag, std::memory_order_relaxed);
        if (PuxParticleSystemPool == nullptr) PuxParticleSystemPool = PuxNewKept<PuxDictionary>();
        if (PuxParticleSystemPool != nullptr && poolArray(name) == nullptr)
            PuxParticleSystemPool->set(name, PuxNew<SystemArray>());
    }
    return system;
}

// Warms the cache under the same file name and loader that load uses, so a later load finds the
// templates already there.
void PuxParticleSystem::preload(PuxString* name) {
    PuxCache* cache = PuxSharedCache();
    if (cache == nullptr || name == nullptr) return;
    cache->preload(PuxStringWithFormat("%@.emitter", name), loadTemplates);
}

// Hidden emitters are skipped. Each visible emitter queues or runs its own step.
void PuxParticleSystem::update(float dt) {
    for (PuxParticleEmitter* emitter : *emitters) {
        if (!emitter->isHidden()) emitter->update(dt);
    }
}

void PuxParticleSystem::render(PuxPoint point) {
    for (PuxParticleEmitter* emitter : *emitters) {
        if (!emitter->isHidden()) emitter->renderAt(point);
    }
}

// A system with no emitters counts as finished.
bool PuxParticleSystem::isFinished() {
    for (PuxParticleEmitter* emitter : *emitters) {
        if (!emitter->isFinished()) return false;
    }
    return true;
}

void PuxParticleSystem::stopEmitting(bool flag) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setStopEmitting(flag);
}

// Each emitter gets a fresh particle store, and its stop flag is cleared so pooled systems start
// emitting again.
void PuxParticleSystem::restart() {
    for (PuxParticleEmitter* emitter : *emitters) {
        emitter->reset();
        emitter->setStopEmitting(false);
    }
}

void PuxParticleSystem::stopAll() {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->stop();
}

void PuxParticleSystem::fastForward(float seconds) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->fastForward(seconds);
}

void PuxParticleSystem::setAngle(float degrees) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setAngleOffset(degrees);
}

void PuxParticleSystem::setSourceOffset(PuxPoint point) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setSourceOffset(point);
}

void PuxParticleSystem::setSourceOffsetScaleAngle(PuxPoint point, PuxPoint scale, float degrees) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setSourceOffsetScaleAngle(point, scale, degrees);
}

// Converts the angle to radians with pi/180 and scales the unit vector by strength. For example,
// 90 degrees at strength 2 gives about (0, 2).
void PuxParticleSystem::setWind(float degrees, float strength) {
    const float radians = degrees * 0.017453292f;
    const PuxPoint vector{std::cos(radians) * strength, std::sin(radians) * strength};
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setWind(vector);
}

void PuxParticleSystem::setAlpha(float alpha) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setAlpha(alpha);
}

void PuxParticleSystem::setColor(PuxColor colour) {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setColor(colour);
}

// Only bits inside the mask change in the system's own value. Emitters whose flags equal the
// system's previous value take the new group, while emitters given other flags keep theirs.
void PuxParticleSystem::setRenderGroup(uint32_t group) {
    const uint32_t old = renderGroup;
    renderGroup = (renderGroup & ~PuxRenderGroupMask) | (group & PuxRenderGroupMask);
    for (PuxParticleEmitter* emitter : *emitters) {
        if (emitter->renderFlags == old) emitter->setRenderFlags(group);
    }
}

// Returns the common type, or -1 when emitters disagree or the list is empty. For example, types
// 1, 1, 2 give -1.
int32_t PuxParticleSystem::emitterType() {
    int32_t shared = -1;
    bool first = true;
    for (PuxParticleEmitter* emitter : *emitters) {
        const int32_t value = emitter->emitterTypeValue();
        if (first) {
            shared = value;
            first = false;
        } else if (value != shared) {
            return -1;
        }
    }
    return shared;
}

// -1 only queries. Values outside 0 to 2 are logged and the current type returned. When emitters
// disagree, nothing changes and -1 is returned.
int32_t PuxParticleSystem::setEmitterType(int32_t value) {
    if (value == -1) return emitterType();
    if (value < 0 || value > 2) {
        PuxLogError("PuxParticleSystem: invalid emitter type %d", value);
        return emitterType();
    }
    if (emitterType() == -1) return -1;
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->setEmitterType(value);
    return value;
}

int32_t PuxParticleSystem::emitterCount() {
    return emitters->count();
}

PuxParticleEmitter* PuxParticleSystem::emitterAtIndex(int32_t index) {
    return emitters->objectAtIndex(index);
}

// Compares the length and then the text bytes, returning the first emitter whose name matches.
PuxParticleEmitter* PuxParticleSystem::emitterNamed(PuxObject* emitterName) {
    if (emitterName == nullptr || !emitterName->isString()) return nullptr;
    auto* wanted = static_cast<PuxString*>(emitterName);
    for (PuxParticleEmitter* emitter : *emitters) {
        if (emitter->name != nullptr && emitter->name->length == wanted->length &&
            std::equal(wanted->text, wanted->text + wanted->length, emitter->name->text)) {
            return emitter;
        }
    }
    return nullptr;
}

// Returns the new emitter's index at the end of the list, or -1 if creation or init fails.
int32_t PuxParticleSystem::addEmitter(PuxString* emitterName) {
    auto* emitter = PuxNewKept<PuxParticleEmitter>();
    if (emitter == nullptr) return -1;
    PuxObject* status = emitter->initWithDefaults(emitterName);
    if (PuxIsError(status)) {
        PuxLogError("PuxParticleSystem: %s", PuxErrorMessage(status));
        PuxRelease(emitter);
        return -1;
    }
    emitters->addObject(emitter);
    PuxRelease(emitter);
    return emitters->count() - 1;
}

// The copy goes to the end of the list, and its index is returned.
int32_t PuxParticleSystem::duplicateEmitter(int32_t index) {
    PuxParticleEmitter* source = emitters->objectAtIndex(index);
    if (source == nullptr) return -1;
    PuxParticleEmitter* copy = source->copySettings();
    if (copy == nullptr) return -1;
    emitters->addObject(copy);
    PuxRelease(copy);
    return emitters->count() - 1;
}

// An index out of range changes nothing and returns the count. Removing the only emitter adds a
// default one named "Emitter" and returns its index 0, or -1 if that fails.
int32_t PuxParticleSystem::removeEmitter(int32_t index) {
    PuxParticleEmitter* removed = emitters->removeObjectAtIndex(index);
    if (removed == nullptr) return emitters->count();
    if (emitters->count() == 0) return addEmitter(PuxNew<PuxString>("Emitter"));
    return emitters->count();
}

// Rebuilds the list without the moved emitter and inserts it when the new list reaches the clamped
// target size. For example, [A,B,C,D] moved from 0 to 2 becomes [B,C,A,D] with 2 returned. With a
// target of 3 the loop never reaches size 3 before ending, so A is appended afterwards.
int32_t PuxParticleSystem::moveEmitter(int32_t from, int32_t to) {
    const int32_t count = emitters->count();
    PuxParticleEmitter* moving = emitters->objectAtIndex(from);
    if (moving == nullptr) return -1;
    const int32_t target = std::clamp(to, 0, count - 1);
    auto* reordered = PuxNewKept<EmitterArray>();
    if (reordered == nullptr) return -1;
    int32_t placed = -1;
    for (int32_t i = 0; i < count; i++) {
        if (i == from) continue;
        if (reordered->count() == target) {
            placed = reordered->count();
            reordered->addObject(moving);
        }
        reordered->addObject(emitters->objectAtIndex(i));
    }
    if (placed < 0) {
        placed = reordered->count();
        reordered->addObject(moving);
    }
    // The new list replaces the old one, which is released.
    PuxRelease(std::exchange(emitters, reordered));
    return placed;
}
