// The family registrars that compose others, and those of families with no natives yet.
#include "game/bindings/GameNativeFamilies.h"

void GameRegisterMapNatives(Sprig::SprigVM* vm) {
    GameRegisterQueryNatives(vm);
    GameRegisterMapTileNatives(vm);
}

void GameRegisterSoundNatives(Sprig::SprigVM* vm) {}

void GameRegisterGameNatives(Sprig::SprigVM* vm) {}
