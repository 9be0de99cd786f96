// The scene lighting that the map's lighting zones drive: a record taken at once, or blended to
// over a time by setLighting.

#include "game/GameScene.h"

// setLighting takes a time of 0 at once and ends any blend.
void GameScene::applyLighting(const LightingSettings& settings, float time) {
    setLighting(settings, time);
}
