// The game world's part of the scene's frame and restart.
#include "game/world/GameWorldInstall.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"
#include "game/world/MapObject.h"

namespace {

PuxPoint currentSceneCamera();

// The camera follows and stays inside the current map before the map steps; a torn-down map
// moves nothing.
void updateCurrentMap(float dt) {
    Map* map = Map::getCurrent();
    if (map == nullptr || map->tornDown) return;
    if (CurrentGameScene != nullptr) CurrentGameScene->updateCamera(dt);
    map->update(dt);
    // The map's update may have made another map current or torn this one down.
    if (Map::getCurrent() != map || map->tornDown) return;
    map->updateLightingZone(currentSceneCamera());
}

// A torn-down map is left alone, as by the update.
void clearCurrentDebugLayers() {
    Map* map = Map::getCurrent();
    if (map == nullptr || map->tornDown) return;
    map->clearDebugLayers();
}

void renderCurrentObjects(PuxRect view) {
    if (Map* map = Map::getCurrent()) map->renderObjects(view);
}

void renderCurrentLayers(PuxRect view) {
    if (Map* map = Map::getCurrent()) map->renderLayers(view);
}

bool currentMapSize(PuxPoint* size) {
    Map* map = Map::getCurrent();
    if (map == nullptr) return false;
    *size = map->size;
    return true;
}

// Any map object can be followed; other objects have no position on a map.
bool mapObjectPosition(PuxObject* object, PuxPoint* position) {
    auto* mapObject = dynamic_cast<MapObject*>(object);
    if (mapObject == nullptr) return false;
    *position = mapObject->position;
    return true;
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
    hooks.currentMapSize = currentMapSize;
    hooks.objectPosition = mapObjectPosition;
    hooks.clearDebugLayers = clearCurrentDebugLayers;
    hooks.renderObjects = renderCurrentObjects;
    hooks.renderLayers = renderCurrentLayers;
    GameSetWorldHooks(hooks);
    Map::setCameraSource(currentSceneCamera);
}
