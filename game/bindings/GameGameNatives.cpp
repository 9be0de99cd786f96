// The game natives: fonts, filters, screen emitters, interpolation, keys, achievements,
// leaderboards, analytics, the application and debug natives; and the family's registration.
#include "game/bindings/GameGameNatives.h"
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

namespace GameGameNatives {

int32_t achievementProgress(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t adhocEvent(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t cameraShake(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t createFont(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t debugCrash(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t debugError(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t debugFatal(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t defineAchievement(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t distortionFilter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t emitterProp(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t emulateScreen(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t endScreenEmitter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t fastClear(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t flipDir(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t fontAddImage(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t fontProp(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t fontProps(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t gameFullscreen(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t interp(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t isPreloading(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t iskeydown(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t keyToString(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t lightingFilter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t leaderboards(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t markAchievement(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t shaderProps(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t startScreenEmitter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t stringToKey(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t waterFilter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

} // namespace GameGameNatives

// "isPreloading" twice in a row and "getLanguage" again after "setLanguage": a repeated name
// replaces its own entry in place.
void GameRegisterGameNatives(Sprig::SprigVM* vm) {
    vm->registerNativeExact("achievementProgress", 1, GameGameNatives::achievementProgress);
    vm->registerNative("adhocEvent", 1, 99, GameGameNatives::adhocEvent);
    vm->registerNative("cameraShake", 1, 2, GameGameNatives::cameraShake);
    vm->registerNative("createFont", 1, 3, GameGameNatives::createFont);
    vm->registerNativeExact("debugCrash", 0, GameGameNatives::debugCrash);
    vm->registerNativeExact("debugError", 0, GameGameNatives::debugError);
    vm->registerNativeExact("debugFatal", 0, GameGameNatives::debugFatal);
    vm->registerNative("halt", 0, 1, GameGameNatives::halt);
    vm->registerNativeExact("defineAchievement", 2, GameGameNatives::defineAchievement);
    vm->registerNative("distortionFilter", 1, 8, GameGameNatives::distortionFilter);
    vm->registerNative("emitterProp", 3, 5, GameGameNatives::emitterProp);
    vm->registerNativeExact("emulateScreen", 1, GameGameNatives::emulateScreen);
    vm->registerNativeExact("endQuib", 0, GameGameNatives::endQuib);
    vm->registerNative("endScreenEmitter", 1, 2, GameGameNatives::endScreenEmitter);
    vm->registerNativeExact("fastClear", 1, GameGameNatives::fastClear);
    vm->registerNativeExact("flipDir", 1, GameGameNatives::flipDir);
    vm->registerNativeExact("fontAddImage", 6, GameGameNatives::fontAddImage);
    vm->registerNativeExact("fontProp", 2, GameGameNatives::fontProp);
    vm->registerNativeExact("fontProps", 2, GameGameNatives::fontProps);
    vm->registerNative("freezeGame", 0, 1, GameGameNatives::freezeGame);
    vm->registerNative("gameFullscreen", 0, 1, GameGameNatives::gameFullscreen);
    vm->registerNativeExact("getLanguage", 0, GameGameNatives::getLanguage);
    vm->registerNativeExact("inQuib", 0, GameGameNatives::inQuib);
    vm->registerNative("inputState", 0, 1, GameGameNatives::inputState);
    vm->registerNative("interp", 4, 5, GameGameNatives::interp);
    vm->registerNativeExact("isPreloading", 0, GameGameNatives::isPreloading);
    vm->registerNativeExact("isPreloading", 0, GameGameNatives::isPreloading);
    vm->registerNativeExact("iskeydown", 1, GameGameNatives::iskeydown);
    vm->registerNativeExact("keyToString", 1, GameGameNatives::keyToString);
    vm->registerNative("lightingFilter", 1, 8, GameGameNatives::lightingFilter);
    vm->registerNative("leaderboards", 1, 9, GameGameNatives::leaderboards);
    vm->registerNativeExact("loadGame", 1, GameGameNatives::loadGame);
    vm->registerNativeExact("mapFadein", 1, GameGameNatives::mapFadein);
    vm->registerNativeExact("mapFadeout", 1, GameGameNatives::mapFadeout);
    vm->registerNative("markAchievement", 1, 2, GameGameNatives::markAchievement);
    vm->registerNative("overlayColor", 0, 1, GameGameNatives::overlayColor);
    vm->registerNativeExact("overlayColorTo", 2, GameGameNatives::overlayColorTo);
    vm->registerNativeExact("overlayColorFromTo", 3, GameGameNatives::overlayColorFromTo);
    vm->registerNativeExact("overlayFlashColor", 2, GameGameNatives::overlayFlashColor);
    vm->registerNativeExact("overlayLightning", 4, GameGameNatives::overlayLightning);
    vm->registerNative("pauseGame", 0, 1, GameGameNatives::pauseGame);
    vm->registerNative("quickMessage", 1, 2, GameGameNatives::quickMessage);
    vm->registerNativeExact("saveGame", 2, GameGameNatives::saveGame);
    vm->registerNativeExact("send_key", 1, GameGameNatives::send_key);
    vm->registerNative("shaderProps", 4, 6, GameGameNatives::shaderProps);
    vm->registerNativeExact("screenShot", 0, GameGameNatives::screenShot);
    vm->registerNative("startQuib", 1, 3, GameGameNatives::startQuib);
    vm->registerNativeExact("startScreenEmitter", 2, GameGameNatives::startScreenEmitter);
    vm->registerNativeExact("stringToKey", 1, GameGameNatives::stringToKey);
    vm->registerNativeExact("translate", 1, GameGameNatives::translate);
    vm->registerNativeExact("setLanguage", 1, GameGameNatives::setLanguage);
    vm->registerNativeExact("getLanguage", 0, GameGameNatives::getLanguage);
    vm->registerNative("waterFilter", 1, 8, GameGameNatives::waterFilter);
    vm->registerNativeExact("quibChoice", 1, GameGameNatives::quibChoice);
    vm->registerNativeExact("quibOverride", 0, GameGameNatives::quibOverride);
}
