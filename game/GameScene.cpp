// The game scene and the program-wide state kept with it. The scene's scripts and world come with
// its boot; until then a started scene only clears the window.
#include "game/GameScene.h"

#include "engine/foundation/PuxPoint.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"

GameScene* CurrentGameScene = nullptr;
double gameClock = 0.0;
uint8_t RestartingGame = 0;
int DrawBlock = 0;

const char* GameScene::className() {
    return "GameScene";
}

void GameScene::update(float) {}

void GameScene::render() {
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    if (renderer == nullptr) return;
    const PuxColor black{0, 0, 0, 1};
    if (renderer->beginWindowPassClearing(&black)) renderer->endPass();
}

void GameScene::start(PuxObject*) {
    CurrentGameScene = this;
    gameClock = 1.0;
}

void GameScene::stop() {
    if (CurrentGameScene == this) CurrentGameScene = nullptr;
    PuxBaseScene::stop();
}

bool GameScene::canDraw() {
    return true;
}

void GameScene::playErrorSound(const char*) {}

puxstatus GameScene::showWarning(const char*) {
    return PuxStatusPassed;
}

void GameScene::focusChanged(bool) {}

void GameScene::setInputState(int32_t word, const char*, int32_t) {
    inputState = word;
}
