// The registrars of the six native families, in the order GameRegisterNatives runs them. Each
// registers its family's natives in the family's own order.
#pragma once

namespace Sprig {
class SprigVM;
} // namespace Sprig

// "breakwhilesound" ... "_restartgame": waits on game state, events, user data, quit, restart.
void GameRegisterThreadNatives(Sprig::SprigVM* vm);
// The image and button natives.
void GameRegisterImageNatives(Sprig::SprigVM* vm);
// The map, camera, effect, emitter and entity-query natives.
void GameRegisterMapNatives(Sprig::SprigVM* vm);
// The sound natives.
void GameRegisterSoundNatives(Sprig::SprigVM* vm);
// The game natives (the game's "inputState" among them, replacing the host's).
void GameRegisterGameNatives(Sprig::SprigVM* vm);
// The entity natives.
void GameRegisterEntityNatives(Sprig::SprigVM* vm);
