// The game scene and the program-wide state kept with it.
#include "game/GameScene.h"

GameScene* CurrentGameScene = nullptr;
double gameClock = 0.0;
uint8_t RestartingGame = 0;
int DrawBlock = 0;

const char* GameScene::className() { return "GameScene"; }

void GameScene::update(float) {}

void GameScene::render() {}

void GameScene::start(PuxObject*) {}

bool GameScene::canDraw() { return true; }
