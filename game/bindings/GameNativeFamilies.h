// The registrars of the six native families, in the order GameRegisterNatives runs them. Each
// registers its family's natives in the family's own order.
#pragma once

#include <cstdint>

namespace Sprig {
class SprigVM;
class Thread;
} // namespace Sprig

// "breakwhilesound" ... "_restartgame": waits on game state, events, user data, the game
// properties, quit, restart (GameThreadNatives.cpp).
void GameRegisterThreadNatives(Sprig::SprigVM* vm);
// The image and button natives (GameImageNatives.cpp).
void GameRegisterImageNatives(Sprig::SprigVM* vm);
// The effect, emitter and entity-query natives, then the map, tile, lighting and camera natives.
void GameRegisterMapNatives(Sprig::SprigVM* vm);
// The first part of the map family: effects, emitters and entity queries (GameQueryNatives.cpp).
void GameRegisterQueryNatives(Sprig::SprigVM* vm);
// The second part of the map family: maps, tiles, lighting and the camera (GameMapNatives.cpp).
void GameRegisterMapTileNatives(Sprig::SprigVM* vm);
// The sound natives (GameSoundNatives.cpp).
void GameRegisterSoundNatives(Sprig::SprigVM* vm);
// The game natives (the game's "inputState" among them, replacing the host's),
// (GameGameNatives.cpp, GameStateNatives.cpp).
void GameRegisterGameNatives(Sprig::SprigVM* vm);
// The entity natives (GameEntityNatives.cpp).
void GameRegisterEntityNatives(Sprig::SprigVM* vm);

// "gameprop": the game's debug switches, facts and actions (GameProperties.cpp); registered by
// the thread family in its place.
int32_t GameGamePropNative(Sprig::Thread* thread, int32_t count);
