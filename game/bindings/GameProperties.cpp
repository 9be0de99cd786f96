// "gameprop": the game's debug switches, facts and actions by name.
#include "game/bindings/GameNativeFamilies.h"

int32_t GameGamePropNative(Sprig::Thread* thread, int32_t count) {
    return 0;
}
