// The game's tunable behaviour: one program-wide Settings object filled from the public
// preferences at launch and changed later by the game properties, the key bindings the game
// scene handles itself, and the game world's two angle-to-direction functions.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxString;

// Engine key codes (key plus modifier bits) of the actions the game scene handles; 0 is unbound.
struct KeyBindings {
    int32_t exitKey;
    int32_t quitKey;
    int32_t screenshotKey;
    int32_t stepKey;
};

extern KeyBindings GameKeyBindings;

class Settings : public PuxObject {
public:
    // The one instance has static storage: it is immortal, so no release can ever free it.
    Settings();
    const char* className() override;

    // Fills GameSettings from the public preferences; debug is cleared and then taken from the
    // developer switch, the environment variables GLOAMRUN_DEBUG and GLOAMRUN_CONSOLE (integers
    // for debug and debugConsoleMode; an unset variable leaves its field alone).
    static void load();
    // Fills the screenshot and quit keys of the record from the key names of the public
    // preference "keybindings"; the other two bindings are left as they are.
    static void loadKeyBindings(KeyBindings* bindings = &GameKeyBindings);
    // Launch calls it in development mode and the will-terminate hook calls save; the game keeps
    // nothing of its own in either place.
    static void developmentHook();
    static void save();

    int debug;
    int debugConsoleMode;
    bool showLightingGui;
    int loadTraceFlags;
    bool logInput;
    bool cameraDrag;
    bool showCross;
    int textDebugFlags;
    PuxString* displayName;
    PuxString* displayNameAlt;
    bool showSystemCursor;
    bool clipboardErrors;
    bool layerFlags[18];
    bool runNoFocus;
    bool showWarnings;
    float holdDelay;
    int debugInputOnDelay;
    int adhocalytics;
    bool achievementSync;
    bool localAchievements;
    bool showAchievements;
    PuxObject* animationOverrides;
    float garbageCollect;
    float garbageCollectLevel;
    int showFps;
    int showTextures;
    int showSounds;
    float mouseWheelSpeed;
    int pixelPerfect;
};

// The one settings object; every field starts at zero.
extern Settings GameSettings;

// Direction bits of the game world: 1 right (+x), 2 left (-x), 4 front (-y), 8 back (+y).
// Angles are whole degrees from +y toward +x.
// The direction of the quarter the angle falls in; the angle is taken as unsigned, so every
// negative angle (and every one past 315) is back.
int directionFromAngle(int degrees);
// As directionFromAngle, except that an angle more than tolerance degrees away from the middle
// of its quarter takes the neighbouring direction on its side when the allowed mask holds that
// direction's bit.
int directionFromAngleWithTolerance(int degrees, int allowedMask, int tolerance);
