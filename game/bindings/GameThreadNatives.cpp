// The thread-control natives: waits on game state, events, user data, quit and restart.
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

void GameRegisterThreadNatives(Sprig::SprigVM* vm) {}
