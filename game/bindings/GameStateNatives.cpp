// The game natives over the scene's state: flags, overlays, the input state, saves, screenshots,
// dialogue and languages.
#include "game/bindings/GameGameNatives.h"

#include "sprig/vm/SprigVM.h"

namespace GameGameNatives {

int32_t halt(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t endQuib(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t freezeGame(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t getLanguage(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t inQuib(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t inputState(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t loadGame(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t mapFadein(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t mapFadeout(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t overlayColor(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t overlayColorTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t overlayColorFromTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t overlayFlashColor(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t overlayLightning(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t pauseGame(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t quickMessage(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t saveGame(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t send_key(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t screenShot(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t startQuib(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t translate(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t setLanguage(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t quibChoice(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t quibOverride(Sprig::Thread* thread, int32_t count) {
    return 0;
}

} // namespace GameGameNatives
