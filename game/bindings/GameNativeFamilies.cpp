// The map family: its two parts, registered in order.
#include "game/bindings/GameNativeFamilies.h"

void GameRegisterMapNatives(Sprig::SprigVM* vm) {
    GameRegisterQueryNatives(vm);
    GameRegisterMapTileNatives(vm);
}
