// The map emitter handle gives back its particle system and motor when its last reference goes.

#include "game/world/Emitter.h"

#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"

Emitter::~Emitter() {
    PuxRelease(motor);
    PuxRelease(particleSystem);
}
