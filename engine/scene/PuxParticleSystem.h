// PuxParticleSystem: the instance of one ".emitter" file, one PuxParticleEmitter per emitter of
// the file. Systems loaded by name are pooled: the last release of one sends it back to the pool
// of its file, and the next load of that name hands it out again, restarted.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>

template <class T>
class PuxArray;
class PuxDictionary;
class PuxParticleEmitter;
class PuxString;

// The load flag that builds a new, unpooled system.
constexpr int32_t PuxParticleSystemUnpooled = 2;

class PuxParticleSystem : public PuxObject {
public:
    PuxParticleSystem();
    ~PuxParticleSystem() override;
    const char* className() override;
    // Instead of deletion, for pooled systems: back into the pool of the name.
    void recycle() override;

    // The system of "<name>.emitter" with one reference, or an error object.
    static PuxObject* load(PuxString* name, int32_t flags);
    // Loads the file's templates into the shared cache in the background.
    static void preload(PuxString* name);

    void update(float dt);
    void render(PuxPoint point);
    // True when every emitter is finished; an empty system is finished.
    bool isFinished();
    void stopEmitting(bool flag);
    void restart();
    void stopAll();
    void fastForward(float seconds);
    void setAngle(float degrees);
    void setSourceOffset(PuxPoint point);
    void setSourceOffsetScaleAngle(PuxPoint point, PuxPoint scale, float degrees);
    void setWind(float degrees, float strength);
    void setAlpha(float alpha);
    void setColor(PuxColor colour);
    void setRenderGroup(uint32_t group);
    // -1 asks; 0, 1 or 2 sets the type when all emitters share one; other values are refused
    // with an error line. Answers the type, or -1.
    int32_t setEmitterType(int32_t value);
    // The type every emitter shares; -1 when they differ or there are none.
    int32_t emitterType();

    // Editing the emitter list.
    PuxParticleEmitter* emitterAtIndex(int32_t index);
    PuxParticleEmitter* emitterNamed(PuxObject* emitterName);
    int32_t addEmitter(PuxString* emitterName);
    int32_t duplicateEmitter(int32_t index);
    int32_t removeEmitter(int32_t index);
    int32_t moveEmitter(int32_t from, int32_t to);
    int32_t emitterCount();

    PuxString* name = nullptr;                         // retained; the pool key, null when unpooled
    PuxArray<PuxParticleEmitter*>* emitters = nullptr; // owned
    uint32_t renderGroup = 0;
};

// The pool: file name → array of idle systems. Created on first use; main thread only.
extern PuxDictionary* PuxParticleSystemPool;
// Frees the idle systems of every name (at graphics shutdown, and between tests).
void PuxParticleSystemPoolRemoveAll();
