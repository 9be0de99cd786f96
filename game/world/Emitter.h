// Emitter: the handle of one particle emitter, playing on a map or on the screen. The map's and
// the scene's emitter lists hold a reference to each; their owner steps its motor and particle
// system every frame and drops it once its particles are gone. The class lives in this header
// alone, so that the game scene uses it without the world library.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"

#include <cstdint>

class Emitter : public PuxObject {
public:
    // Gives back the particle system and the motor with the last reference.
    ~Emitter() override {
        PuxRelease(motor);
        PuxRelease(particleSystem);
    }
    const char* className() override { return "Emitter"; }

    int32_t id = 0;
    // Pixels; set for travelling emitters.
    float x = 0;
    float y = 0;
    // Retained.
    PuxParticleSystem* particleSystem = nullptr;
    // Retained; null when the emitter does not travel.
    PuxMotor* motor = nullptr;
};
