// The image and button natives.
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

void GameRegisterImageNatives(Sprig::SprigVM* vm) {}
