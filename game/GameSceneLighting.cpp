// The scene lighting that the map's lighting zones drive: a record taken at once, or blended to
// over a time by setLighting.

#include "game/GameScene.h"

#include "engine/scene/PuxMotor.h"

void GameScene::applyLighting(const LightingSettings& settings, float time) {
    if (time == 0) {
        lighting = settings;
        lightingMotor = PuxRelease(lightingMotor);
        return;
    }
    setLighting(settings, time);
}
