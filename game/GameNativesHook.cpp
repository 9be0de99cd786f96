// The installed registration of the game's natives and its empty default.
#include "game/GameNativesHook.h"

namespace {

void registerNoNatives() {}

PuxSprigRegistrationCallback installedRegistration = registerNoNatives;

} // namespace

PuxSprigRegistrationCallback GameNativesRegistration() {
    return installedRegistration;
}

void GameSetNativesRegistration(PuxSprigRegistrationCallback registration) {
    installedRegistration = registration != nullptr ? registration : registerNoNatives;
}
