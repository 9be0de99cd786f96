// GameRegisterNatives in its six steps, the table of native families it runs, and the
// installation of the registration into the game scene's start.
#include "game/bindings/GameRegisterNatives.h"

#include "game/GameNativesHook.h"
#include "game/ScriptKeys.h"
#include "game/bindings/GameDevSearchPath.h"
#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameSchedulerHooks.h"

#include "sprig/compiler/SprigOptimizeFlags.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"

namespace {

// The game's globals and its registry of natives grow well past the default table size.
constexpr int32_t RootTableEntries = 5000;
// The platform the scripts are told they run on.
constexpr int32_t ScriptPlatform = 2;

constexpr GameNativeFamily DefaultFamilies[] = {
    {"thread", GameRegisterThreadNatives}, {"image", GameRegisterImageNatives},
    {"map", GameRegisterMapNatives},       {"sound", GameRegisterSoundNatives},
    {"game", GameRegisterGameNatives},     {"entity", GameRegisterEntityNatives},
};

std::span<const GameNativeFamily> installedFamilies = DefaultFamilies;

int32_t stillWaiting(PuxSprigThreadInfo* record) {
    return GameBreakStillWaiting(record) ? 1 : 0;
}

void setConstant(Sprig::Table* root, const char* name, const Sprig::Value& value) {
    Sprig::Value key{};
    Sprig::makeStringValue(&key, name);
    Sprig::tableSet(root, key, &value);
}

// The screen's y axis grows upward: the top edge has the design height. The game scene writes
// these again when the screen metrics change.
void setScriptConstants(Sprig::Table* root) {
    PuxPoint design(0, 0);
    PuxGetDesignSize(&design, 0);
    setConstant(root, "SCREEN_LEFT", Sprig::Value::makeInt(0));
    setConstant(root, "SCREEN_RIGHT", Sprig::Value::makeFloat(design.x));
    setConstant(root, "SCREEN_TOP", Sprig::Value::makeFloat(design.y));
    setConstant(root, "SCREEN_BOTTOM", Sprig::Value::makeInt(0));
    setConstant(root, "SCREEN_WIDTH", Sprig::Value::makeFloat(design.x));
    setConstant(root, "SCREEN_HEIGHT", Sprig::Value::makeFloat(design.y));
    setConstant(root, "SCREEN_CENTER_X", Sprig::Value::makeFloat(design.x * 0.5f));
    setConstant(root, "SCREEN_CENTER_Y", Sprig::Value::makeFloat(design.y * 0.5f));
    setConstant(root, "PLATFORM", Sprig::Value::makeInt(ScriptPlatform));
    setConstant(root, "GAME_BUILD_NUM", Sprig::Value::makeInt(PuxBuildNumber()));
    setConstant(root, "USING_PACKFILES", Sprig::Value::makeInt(PuxUsingPackFiles() ? 1 : 0));
}

} // namespace

std::span<const GameNativeFamily> GameDefaultNativeFamilies() {
    return DefaultFamilies;
}

void GameSetNativeFamilies(std::span<const GameNativeFamily> families) {
    installedFamilies = families.empty() ? std::span<const GameNativeFamily>(DefaultFamilies) : families;
}

void GameRegisterNatives() {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    if (vm == nullptr || vm->root == nullptr) return;
    internScriptKeys();
    // Absent, the preference gives null, which enables every pass.
    Sprig::setOptimizeFlagsFromText(PuxPublicPreferences()->getCString("sprigOptimize", nullptr));
    vm->root->resize(RootTableEntries);
    PuxSprigSetReasonNameHook(GameBreakReasonName);
    PuxSprigSetWakeHook(stillWaiting);
    for (const GameNativeFamily& family : installedFamilies)
        family.registrar(vm);
    setScriptConstants(vm->root);
}

void GameInstallNatives() {
    GameSetNativesRegistration(GameRegisterNatives);
    PuxSprigSetAddFolderCallback(GameAddDevSearchPath);
}
