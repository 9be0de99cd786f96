// The sound natives.
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

void GameRegisterSoundNatives(Sprig::SprigVM* vm) {}
