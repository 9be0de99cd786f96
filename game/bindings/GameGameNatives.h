// The game natives' callbacks, one per name, split over GameGameNatives.cpp (fonts, filters,
// emitters, interpolation, keys, achievements, leaderboards, analytics, the app and debug natives)
// and GameStateNatives.cpp (the scene's state flags, overlays, input state, saves, screenshots,
// dialogue and languages).
#pragma once

#include <cstdint>

namespace Sprig {
// Only declared here: every prototype below takes it by pointer, so this header needs no include
// of the VM's thread type.
class Thread;
} // namespace Sprig

namespace GameGameNatives {

// Each callback has the same signature as the image natives that GameRegisterImageNatives hands to
// the VM. It takes the calling thread and the number of arguments the script passed, and answers
// an int32_t.
int32_t achievementProgress(Sprig::Thread* thread, int32_t count);
int32_t adhocEvent(Sprig::Thread* thread, int32_t count);
int32_t cameraShake(Sprig::Thread* thread, int32_t count);
int32_t createFont(Sprig::Thread* thread, int32_t count);
int32_t debugCrash(Sprig::Thread* thread, int32_t count);
int32_t debugError(Sprig::Thread* thread, int32_t count);
int32_t debugFatal(Sprig::Thread* thread, int32_t count);
int32_t halt(Sprig::Thread* thread, int32_t count);
int32_t defineAchievement(Sprig::Thread* thread, int32_t count);
int32_t distortionFilter(Sprig::Thread* thread, int32_t count);
int32_t emitterProp(Sprig::Thread* thread, int32_t count);
int32_t emulateScreen(Sprig::Thread* thread, int32_t count);
int32_t endQuib(Sprig::Thread* thread, int32_t count);
int32_t endScreenEmitter(Sprig::Thread* thread, int32_t count);
int32_t fastClear(Sprig::Thread* thread, int32_t count);
int32_t flipDir(Sprig::Thread* thread, int32_t count);
int32_t fontAddImage(Sprig::Thread* thread, int32_t count);
int32_t fontProp(Sprig::Thread* thread, int32_t count);
int32_t fontProps(Sprig::Thread* thread, int32_t count);
int32_t freezeGame(Sprig::Thread* thread, int32_t count);
int32_t gameFullscreen(Sprig::Thread* thread, int32_t count);
int32_t getLanguage(Sprig::Thread* thread, int32_t count);
int32_t inQuib(Sprig::Thread* thread, int32_t count);
int32_t inputState(Sprig::Thread* thread, int32_t count);
int32_t interp(Sprig::Thread* thread, int32_t count);
int32_t isPreloading(Sprig::Thread* thread, int32_t count);
int32_t iskeydown(Sprig::Thread* thread, int32_t count);
int32_t keyToString(Sprig::Thread* thread, int32_t count);
int32_t lightingFilter(Sprig::Thread* thread, int32_t count);
int32_t leaderboards(Sprig::Thread* thread, int32_t count);
int32_t loadGame(Sprig::Thread* thread, int32_t count);
int32_t mapFadein(Sprig::Thread* thread, int32_t count);
int32_t mapFadeout(Sprig::Thread* thread, int32_t count);
int32_t markAchievement(Sprig::Thread* thread, int32_t count);
int32_t overlayColor(Sprig::Thread* thread, int32_t count);
int32_t overlayColorTo(Sprig::Thread* thread, int32_t count);
int32_t overlayColorFromTo(Sprig::Thread* thread, int32_t count);
int32_t overlayFlashColor(Sprig::Thread* thread, int32_t count);
int32_t overlayLightning(Sprig::Thread* thread, int32_t count);
int32_t pauseGame(Sprig::Thread* thread, int32_t count);
int32_t quickMessage(Sprig::Thread* thread, int32_t count);
int32_t saveGame(Sprig::Thread* thread, int32_t count);
// send_key is the one name here spelled with an underscore, so callers must write it exactly so.
int32_t send_key(Sprig::Thread* thread, int32_t count);
int32_t shaderProps(Sprig::Thread* thread, int32_t count);
int32_t screenShot(Sprig::Thread* thread, int32_t count);
int32_t startQuib(Sprig::Thread* thread, int32_t count);
int32_t startScreenEmitter(Sprig::Thread* thread, int32_t count);
int32_t stringToKey(Sprig::Thread* thread, int32_t count);
int32_t translate(Sprig::Thread* thread, int32_t count);
int32_t setLanguage(Sprig::Thread* thread, int32_t count);
int32_t waterFilter(Sprig::Thread* thread, int32_t count);
int32_t quibChoice(Sprig::Thread* thread, int32_t count);
int32_t quibOverride(Sprig::Thread* thread, int32_t count);

} // namespace GameGameNatives
