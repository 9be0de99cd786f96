// The game's tunable behaviour: one program-wide Settings object filled from the public
// preferences at launch and changed later by the game properties, the key bindings the game
// scene handles itself, and the game world's two angle-to-direction functions.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxString;

class Settings : public PuxObject {
public:
    const char* className() override;

    // Fills the fields read from the public preferences; clears debug.
    static void load();
    // Fills the screenshot and quit keys from a dictionary of key names (null: the defaults).
    static void loadKeyBindings(PuxObject* bindings);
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

// Engine key codes (key plus modifier bits) of the actions the game scene handles; 0 is unbound.
struct KeyBindings {
    int32_t exitKey;
    int32_t quitKey;
    int32_t screenshotKey;
    int32_t stepKey;
};

extern KeyBindings GameKeyBindings;

// Direction bits of the game world: 1 right (+x), 2 left (-x), 4 front (-y), 8 back (+y).
// Angles are whole degrees from +y toward +x.
int directionFromAngle(int degrees);
int directionFromAngleWithTolerance(int degrees, int allowedMask, int tolerance);
