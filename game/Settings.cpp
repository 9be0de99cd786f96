// The game settings object, the key bindings and the angle-to-direction functions. Settings are
// read once at launch from the public preference store; a restart of the game scene keeps them.
#include "game/Settings.h"

#include "engine/app/PuxFileAccess.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxKeyNames.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "sprig/vm/SprigValue.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

Settings GameSettings;
KeyBindings GameKeyBindings;

namespace {

// The one layer flag the settings start with.
constexpr int DefaultLayerFlag = 7;

// A developer switch: a decimal integer in an environment variable. An unset or empty variable
// leaves the field alone; any other text that is not an integer is reported and ignored.
void readDeveloperSwitch(const char* name, int* field) {
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == 0) return;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || value < INT_MIN || value > INT_MAX) {
        PuxLogWarning("%s is not an integer: \"%s\"", name, text);
        return;
    }
    *field = static_cast<int>(value);
}

int32_t keyCodeOf(PuxDictionary* names, const char* action, const char* defaultName) {
    PuxString* name = names != nullptr ? names->stringForKey(action, nullptr) : nullptr;
    if (name == nullptr) name = PuxStringIntern(defaultName);
    return static_cast<int32_t>(PuxStringToKeyCode(name));
}

} // namespace

Settings::Settings() {
    PuxMakeImmortal(this);
}

const char* Settings::className() {
    return "Settings";
}

void Settings::load() {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    Settings& settings = GameSettings;
    settings.debugInputOnDelay = preferences->getInt("debugInputOnDelay", 2);
    settings.mouseWheelSpeed = preferences->getFloat("mouseWheelSpeed", 5.0f);
    settings.runNoFocus = preferences->getBool("runNoFocus", PuxAlertsSuppressed());
    settings.clipboardErrors = preferences->getBool("clipboardErrors", false);
    settings.garbageCollect = preferences->getFloat("garbageCollect", 1800.0f);
    settings.garbageCollectLevel = preferences->getFloat("garbageCollectLevel", 3.0f);
    settings.pixelPerfect = preferences->getInt("pixelPerfect", 16);
    settings.debug = 0;
    readDeveloperSwitch("GLOAMRUN_DEBUG", &settings.debug);
    readDeveloperSwitch("GLOAMRUN_CONSOLE", &settings.debugConsoleMode);
    // A hand-edited float past the int range must not make the conversion undefined.
    settings.adhocalytics = Sprig::truncateToInt(preferences->getFloat("debug/adhocalytics", 5.0f));
    settings.localAchievements = preferences->getBool("localAchievements", false);
    settings.showAchievements = preferences->getBool("showAchievements", false);
    settings.layerFlags[DefaultLayerFlag] = true;
}

void Settings::loadKeyBindings(KeyBindings* bindings) {
    if (bindings == nullptr) return;
    PuxDictionary* names = PuxPublicPreferences()->getObject("keybindings", nullptr);
    bindings->screenshotKey = keyCodeOf(names, "takeScreenshot", "control+s");
    bindings->quitKey = keyCodeOf(names, "quit", "command+q");
}

void Settings::developmentHook() {}

void Settings::save() {}

int directionFromAngle(int degrees) {
    const unsigned angle = static_cast<unsigned>(degrees);
    if (angle >= 45 && angle <= 135) return 1;
    if (angle > 135 && angle <= 225) return 4;
    if (angle > 225 && angle <= 315) return 2;
    return 8;
}

int directionFromAngleWithTolerance(int degrees, int allowedMask, int tolerance) {
    // Wide enough that the borders of any tolerance are computed without overflow.
    const long long a = degrees;
    const long long t = tolerance;
    const auto allowed = [allowedMask](int direction) { return (allowedMask & direction) != 0; };
    if (a >= 45 && a <= 135) {
        if (a < 90 - t && allowed(8)) return 8;
        if (a > 90 + t && allowed(4)) return 4;
        return 1;
    }
    if (a >= 135 && a <= 225) {
        if (a < 180 - t && allowed(1)) return 1;
        if (a > 180 + t && allowed(2)) return 2;
        return 4;
    }
    if (a < 45 || a > 315) {
        if (a > 315 && a < 360 - t && allowed(2)) return 2;
        if (a > t && a < 45 && allowed(1)) return 1;
        return 8;
    }
    if (a < 270 - t && allowed(4)) return 4;
    if (a > 270 + t && allowed(8)) return 8;
    return 2;
}
