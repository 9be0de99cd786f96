// The game scene's way to its natives: the registration that the scene's start hands to the
// script host. The natives live above the game library (game/bindings), so the executable
// installs their registration here at start-up; until then the scene's scripts get none.
#pragma once

#include "sprig/vm/PuxSprigHost.h"

// The installed registration; never null (the default registers nothing).
PuxSprigRegistrationCallback GameNativesRegistration();
// Installs a registration; null restores the default.
void GameSetNativesRegistration(PuxSprigRegistrationCallback registration);
