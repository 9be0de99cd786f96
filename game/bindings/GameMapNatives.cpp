// The map, tile, lighting and camera natives.
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

void GameRegisterMapTileNatives(Sprig::SprigVM* vm) {}
