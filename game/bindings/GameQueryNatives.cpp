// The effect, emitter and entity-query natives.
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

void GameRegisterQueryNatives(Sprig::SprigVM* vm) {}
