// "gameprop": the game's debug switches, facts and actions by name. The argument count picks the
// form: one reads a property or runs an action, two set a property (only "hide_layer" reads),
// three set a property with two values. Names are tested in a fixed order; an unknown one warns.
#include "game/bindings/GameNativeFamilies.h"

#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/bindings/GameNativeConventions.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"
#include "quib/TextTable.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigValue.h"

#include <cstdlib>
#include <cstring>

namespace {

// Fixed entries of the settings' layer flags; 0 to 9 hide the map layer of that index.
enum GamePropLayerFlag : int32_t {
    HideLineOfSight = 10,
    HideWatermark = 11,
    ShowGrid = 13,
    ShowCollision = 14,
    ShowColliders = 15,
    ShowTriggers = 16,
    DisableLighting = 17,
};
// sizeof counts the bytes of GameSettings.layerFlags; the two helpers below take this as the
// number of indices they may touch, so an index of LayerFlagCount or more is ignored on write and
// reads as false.
constexpr int32_t LayerFlagCount = int32_t(sizeof(GameSettings.layerFlags));

// The name and arguments of one call; values are read from the top, the last at -1.
struct GamePropCall {
    // The VM thread whose stack holds the name and the values; every accessor reads through it.
    Sprig::Thread* thread;
    // Never null: GameGamePropNative puts an empty string here when the name argument is not a
    // string.
    const char* name;

    // An exact, case-sensitive match on the whole name.
    bool is(const char* candidate) const { return std::strcmp(name, candidate) == 0; }
    // The indices are relative to the stack top: with three arguments, -2 is the first value after
    // the name and -1 is the second.
    int32_t integer(int32_t index) const { return Sprig::argInt(thread, index, 0); }
    float real(int32_t index) const { return Sprig::argFloat(thread, index, 0); }
    // Any nonzero integer counts as true, so 2 and -1 set a switch just as 1 does.
    bool flag(int32_t index) const { return integer(index) != 0; }
};

// The script may name any index; only the table's own entries are read or written.
bool layerFlagAt(int32_t index) {
    // A negative index, or one past the table, reads as false instead of reaching outside the
    // table; gameprop("hide_layer", -1) therefore pushes 0.
    return index >= 0 && index < LayerFlagCount && GameSettings.layerFlags[index];
}
void setLayerFlag(int32_t index, bool value) {
    // Out-of-range indices are dropped without a warning, so the call still succeeds for the
    // script.
    if (index >= 0 && index < LayerFlagCount) GameSettings.layerFlags[index] = value;
}

// Clears the store and then writes it out with save(0); a null store makes the whole call do
// nothing.
void clearAndSave(PuxUserPrefs* store) {
    if (store == nullptr) return;
    store->clear();
    store->save(0);
}

// Scripts always get 0 or 1 for a switch, never the raw bool.
int32_t pushFlag(Sprig::Thread* thread, bool value) {
    return Sprig::pushInt(thread, value ? 1 : 0);
}

// The count in the warning tells which form missed. Returning 0 pushes nothing, so the script gets
// no value and keeps running.
int32_t unknown(const GamePropCall& call, int32_t count) {
    PuxLogWarning("Unknown gameprop: %s (%d)", call.name, count);
    return 0;
}

// The one-argument form. Queries push one value and return the push's result; actions push nothing
// and return 0. Names are tested from the top down and the first match wins.
int32_t readOrAct(const GamePropCall& call) {
    Sprig::Thread* thread = call.thread;
    // May be null. Scene-based queries then report 0, false or 0.0, and scene-based actions do
    // nothing.
    GameScene* scene = CurrentGameScene;
    if (call.is("clear_prefs")) {
        clearAndSave(PuxPublicPreferences());
        return 0;
    }
    if (call.is("clear_privateprefs")) {
        clearAndSave(PuxPrivatePreferences());
        return 0;
    }
    if (call.is("quit")) {
        if (PuxCurrentApp != nullptr) PuxCurrentApp->quit();
        return 0;
    }
    if (call.is("turbo")) return Sprig::pushFloat(thread, scene != nullptr ? scene->timeScale : 0.0f);
    if (call.is("debug")) return Sprig::pushInt(thread, GameSettings.debug);
    // Both names are accepted but always give an empty string.
    if (call.is("message") || call.is("flags")) return Sprig::pushString(thread, "");
    if (call.is("show_fps")) return Sprig::pushInt(thread, GameSettings.showFps);
    if (call.is("show_sounds")) return Sprig::pushInt(thread, GameSettings.showSounds);
    if (call.is("show_loads")) return Sprig::pushInt(thread, GameSettings.loadTraceFlags);
    if (call.is("show_textures")) return Sprig::pushInt(thread, GameSettings.showTextures);
    if (call.is("show_grid")) return pushFlag(thread, layerFlagAt(ShowGrid));
    if (call.is("show_collision")) return pushFlag(thread, layerFlagAt(ShowCollision));
    if (call.is("show_colliders")) return pushFlag(thread, layerFlagAt(ShowColliders));
    if (call.is("disable_lighting")) return pushFlag(thread, layerFlagAt(DisableLighting));
    // Each of these two tests one fixed bit of GameInputModeFlags and reports it as 0 or 1.
    if (call.is("is_controllerui_active")) return pushFlag(thread, (GameInputModeFlags & (1u << 26)) != 0);
    if (call.is("is_controller_active")) return pushFlag(thread, (GameInputModeFlags & (1u << 24)) != 0);
    if (call.is("hide_los")) return pushFlag(thread, layerFlagAt(HideLineOfSight));
    // Crash handling is tested this way; only a developer may end the process so.
    if (call.is("hard_crash") && GameSettings.debug != 0) std::abort();
    if (call.is("camera_detached")) return pushFlag(thread, scene != nullptr && scene->cameraDetached);
    if (call.is("show_triggers")) return pushFlag(thread, layerFlagAt(ShowTriggers));
    if (call.is("show_cross")) return pushFlag(thread, GameSettings.showCross);
    if (call.is("show_lighting_gui")) return pushFlag(thread, GameSettings.showLightingGui);
    if (call.is("is_steam_deck")) return pushFlag(thread, PuxSteam::isSteamDeck());
    // A constant 1 for both names; nothing is tested.
    if (call.is("is_steam") || call.is("has_leaderboards")) return Sprig::pushInt(thread, 1);
    if (call.is("is_contoller_connected"))
        return pushFlag(thread, scene != nullptr && scene->controllerConnected != 0);
    if (call.is("contoller_name")) {
        PuxString* name = PuxCurrentApp != nullptr ? PuxCurrentApp->gamepadName() : nullptr;
        // No app, no name, or an empty name all give null instead of an empty string, so a script
        // can test for absence.
        if (name == nullptr || name->length == 0) return Sprig::pushNull(thread);
        return Sprig::pushString(thread, name->cString());
    }
    if (call.is("reset_achivements")) {
        resetAchievements();
        return 0;
    }
    // Both deadzones read 0.0 when there is no current app.
    if (call.is("lstick_deadzone"))
        return Sprig::pushFloat(thread, PuxCurrentApp != nullptr ? PuxCurrentApp->leftStickDeadzone() : 0.0f);
    if (call.is("rstick_deadzone"))
        return Sprig::pushFloat(thread,
                                PuxCurrentApp != nullptr ? PuxCurrentApp->rightStickDeadzone() : 0.0f);
    if (call.is("reload_translation")) {
        if (scene != nullptr) scene->setLanguage(PuxCurrentLanguage(), true);
        return 0;
    }
    if (call.is("force_gc")) {
        // Only marks the scene; nothing is collected inside this call, unlike force_gc_now below,
        // which collects before returning.
        if (scene != nullptr) scene->forceGarbageCollect = 1;
        return 0;
    }
    if (call.is("force_gc_now")) {
        PuxSprigCollectGarbage();
        return 0;
    }
    // Accepted names that carry no data here: null for the session and an empty display name.
    if (call.is("adhoc_session")) return Sprig::pushNull(thread);
    if (call.is("user_display_name")) return Sprig::pushString(thread, "");
    return unknown(call, 1);
}

// The two-argument form, with the value at -1. Setters return 0 and push nothing. hide_layer is
// the one name that pushes, because it only reads.
int32_t set(const GamePropCall& call) {
    GameScene* scene = CurrentGameScene;
    if (call.is("turbo")) {
        // Without a scene the new time scale is dropped.
        if (scene != nullptr) scene->timeScale = call.real(-1);
        return 0;
    }
    if (call.is("show_fps")) {
        GameSettings.showFps = call.integer(-1);
        return 0;
    }
    if (call.is("show_textures")) {
        GameSettings.showTextures = call.integer(-1);
        return 0;
    }
    if (call.is("show_sounds")) {
        GameSettings.showSounds = call.integer(-1);
        return 0;
    }
    if (call.is("show_loads")) {
        GameSettings.loadTraceFlags = call.integer(-1);
        // The signed value is passed on bit for bit as unsigned, so -1 turns on all 32 resource
        // trace flags.
        PuxSetResourceTraceFlags(uint32_t(GameSettings.loadTraceFlags));
        return 0;
    }
    // gameprop("hide_layer", 3) pushes the flag for layer 3 as 0 or 1. To change a layer, use the
    // three-argument form.
    if (call.is("hide_layer")) return pushFlag(call.thread, layerFlagAt(call.integer(-1)));
    if (call.is("show_grid")) {
        setLayerFlag(ShowGrid, call.flag(-1));
        return 0;
    }
    if (call.is("show_triggers")) {
        setLayerFlag(ShowTriggers, call.flag(-1));
        return 0;
    }
    if (call.is("set_controllerui_active")) {
        // The one-value form always passes 1 as the second argument. It acts like the
        // three-argument form with a true second flag.
        if (scene != nullptr) scene->setStickAsArrowKeys(call.flag(-1), 1);
        return 0;
    }
    if (call.is("show_collision")) {
        setLayerFlag(ShowCollision, call.flag(-1));
        return 0;
    }
    if (call.is("show_colliders")) {
        setLayerFlag(ShowColliders, call.flag(-1));
        return 0;
    }
    if (call.is("disable_lighting")) {
        setLayerFlag(DisableLighting, call.flag(-1));
        return 0;
    }
    if (call.is("show_cross")) {
        // The switch is also stored in the public preferences under "debug/centerCross". No other
        // switch here is written to preferences.
        GameSettings.showCross = call.flag(-1);
        if (PuxUserPrefs* preferences = PuxPublicPreferences(); preferences != nullptr)
            preferences->setBool("debug/centerCross", GameSettings.showCross);
        return 0;
    }
    if (call.is("hide_los")) {
        setLayerFlag(HideLineOfSight, call.flag(-1));
        return 0;
    }
    if (call.is("hide_watermark")) {
        setLayerFlag(HideWatermark, call.flag(-1));
        return 0;
    }
    if (call.is("camera_detached")) {
        if (scene != nullptr) scene->setCameraDetached(call.flag(-1));
        return 0;
    }
    if (call.is("background_color")) {
        // The script's integer is reinterpreted as unsigned before GameColorFromRGB converts it.
        if (scene != nullptr) scene->clearColor = GameColorFromRGB(uint32_t(call.integer(-1)));
        return 0;
    }
    if (call.is("show_lighting_gui")) {
        GameSettings.showLightingGui = call.flag(-1);
        return 0;
    }
    if (call.is("lstick_deadzone")) {
        if (PuxCurrentApp != nullptr) PuxCurrentApp->setLeftStickDeadzone(call.real(-1));
        return 0;
    }
    if (call.is("rstick_deadzone")) {
        if (PuxCurrentApp != nullptr) PuxCurrentApp->setRightStickDeadzone(call.real(-1));
        return 0;
    }
    // Accepted and ignored, so it raises no unknown warning.
    if (call.is("adhoc_session")) return 0;
    if (call.is("text_flags")) {
        // Anything but a string clears every text debug flag.
        SetTextDebugFlags(Sprig::argString(call.thread, -1));
        return 0;
    }
    return unknown(call, 2);
}

// The three-argument form: the first value is at -2 and the second at -1.
int32_t setTwo(const GamePropCall& call) {
    if (call.is("expire_textures")) {
        // The first value goes to purge as an integer. The second is read as a float and widened
        // to double.
        PuxSharedCache()->purge(call.integer(-2), double(call.real(-1)));
        return 0;
    }
    if (call.is("set_controllerui_active")) {
        if (CurrentGameScene != nullptr)
            CurrentGameScene->setStickAsArrowKeys(call.flag(-2), call.flag(-1) ? 1 : 0);
        return 0;
    }
    if (call.is("hide_layer")) {
        // The index is not limited to 0 to 9. Any index inside the table is written, so
        // gameprop("hide_layer", 13, 1) sets the ShowGrid entry.
        setLayerFlag(call.integer(-2), call.flag(-1));
        return 0;
    }
    return unknown(call, 3);
}

} // namespace

// count includes the name, so the name sits at -count. For gameprop("turbo", 2.0) count is 2, the
// name is at -2 and the value at -1. A null thread or no arguments returns 0 without a warning.
int32_t GameGamePropNative(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || count < 1) return 0;
    // A name that is no string is unknown to every form.
    const char* name = Sprig::argString(thread, -count);
    // The empty-string substitute lets unknown() print a name even when the argument was not a
    // string.
    GamePropCall call{thread, name != nullptr ? name : ""};
    if (name == nullptr) return unknown(call, count);
    // The argument count alone picks the form. A count above three warns with that count.
    switch (count) {
    case 1:
        return readOrAct(call);
    case 2:
        return set(call);
    case 3:
        return setTwo(call);
    default:
        return unknown(call, count);
    }
}
