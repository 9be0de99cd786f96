// The game world's part of the scene's frame and restart.
#include "game/world/GameWorldInstall.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"

namespace {

void updateCurrentMap(float dt) {
    if (Map* map = Map::getCurrent()) map->update(dt);
}

// The scene's camera stands in map units, which are tiles; without a scene worlds step the
// chunks around the origin.
PuxPoint currentSceneCamera() {
    if (CurrentGameScene == nullptr) return PuxPoint{0, 0};
    return CurrentGameScene->cameraPosition;
}

} // namespace

void GameTearDownWorld() {
    Map::setCurrent(nullptr);
    Map::deleteAll();
    Entity::clearRegistry();
}

void GameInstallWorld() {
    GameWorldHooks hooks{};
    hooks.updateWorld = updateCurrentMap;
    hooks.tearDownWorld = GameTearDownWorld;
    GameSetWorldHooks(hooks);
    Map::setCameraSource(currentSceneCamera);
}
