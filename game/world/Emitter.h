// Emitter: the handle of one particle emitter playing on a map. The map's emitter list holds a
// reference to each; the map steps its motor and particle system every frame and drops it once
// its particles are gone.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxMotor;
class PuxParticleSystem;

class Emitter : public PuxObject {
public:
    ~Emitter() override;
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
