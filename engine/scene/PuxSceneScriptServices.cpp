// The scene graph's answers to the script host: "motor" runs on the scene graph's own motors, so
// scripts get every easing curve, the delay and the finish sequence of the engine's tweens.
#include "engine/scene/PuxSceneScriptServices.h"

#include "engine/scene/PuxMotor.h"
#include "sprig/vm/SprigMotor.h"

namespace {

Sprig::Motor* newSceneMotor() {
    return PuxNewKept<PuxMotor>();
}

} // namespace

void PuxSceneInstallScriptServices() {
    Sprig::setMotorMaker(newSceneMotor);
}
