// Joins the game world to the game scene: the scene's frame updates the current map and its
// restart empties the map registry, through the hooks installed here at start-up.
#pragma once

void GameInstallWorld();
