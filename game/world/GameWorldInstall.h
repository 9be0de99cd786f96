// Joins the game world to the game scene: the scene's frame updates the current map and its
// restart empties the map and entity registries, through the hooks installed here at start-up.
#pragma once

void GameInstallWorld();
// The world's part of the restart: no current map, every map deleted, the entity registry emptied.
void GameTearDownWorld();
