// The family registrars. A family's natives are registered here as the game state they reach
// is built; a family with none registers nothing.
#include "game/bindings/GameNativeFamilies.h"

void GameRegisterThreadNatives(Sprig::SprigVM* vm) {}

void GameRegisterImageNatives(Sprig::SprigVM* vm) {}

void GameRegisterMapNatives(Sprig::SprigVM* vm) {}

void GameRegisterSoundNatives(Sprig::SprigVM* vm) {}

void GameRegisterGameNatives(Sprig::SprigVM* vm) {}

void GameRegisterEntityNatives(Sprig::SprigVM* vm) {}
