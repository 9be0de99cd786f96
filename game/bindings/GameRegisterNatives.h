// GameRegisterNatives: what a starting script VM learns of the game. The script host calls it
// last, after its own natives, once per VM (a restart makes a new VM): it interns the script
// keys, sets the compiler's optimisation passes, sizes the root table, installs the scheduler
// hooks, registers the native families in their fixed order and sets the script constants.
#pragma once

#include <cstdint>
#include <span>

namespace Sprig {
class SprigVM;
} // namespace Sprig

// A family's registrar registers its natives with the VM, in the family's own order.
using GameNativeFamilyRegistrar = void (*)(Sprig::SprigVM* vm);
struct GameNativeFamily {
    const char* name;
    GameNativeFamilyRegistrar registrar;
};

// The six families in registration order: thread control, images and buttons, map and
// entity queries, sound, game, entities.
std::span<const GameNativeFamily> GameDefaultNativeFamilies();
// The table GameRegisterNatives runs, which the caller keeps alive; an empty table restores the
// six families. Tests add a family of their own this way.
void GameSetNativeFamilies(std::span<const GameNativeFamily> families);

// Registers everything with the host's VM; nothing while no VM runs.
void GameRegisterNatives();

// Makes the game scene's VM start with GameRegisterNatives and the script loader's compiler
// call GameAddDevSearchPath for the folders sources name. The executable calls it before launch.
void GameInstallNatives();
