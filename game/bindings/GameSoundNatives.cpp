// The sound natives: event ids, playing and stopping sounds, banks, bus volumes and pauses, event
// parameters and the listener, over the sound service. A sound id is an event id of the service
// (from "defineSound"); an instance id names one playing sound (from the play natives). 0 is none.
#include "game/GameScene.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"
#include "game/world/Entity.h"
#include "game/world/GameEntityFromStack.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstring>

namespace {

// The bit of a bus's state word that the scripts' pauses own.
constexpr int32_t ScriptPauseBit = 1;
// "stopAllSounds" with this number stops everything at once and lets the service see it now.
constexpr int32_t StopEverythingNow = 0x400000;
// The quiet bit of "soundParam"'s flags.
constexpr int32_t ParamQuietBit = 2;

bool isEventPath(const char* text) {
    return std::strncmp(text, "event:", 6) == 0;
}

bool isNumber(Sprig::Thread* thread, int32_t index) {
    const int32_t type = Sprig::argType(thread, index);
    return type == Sprig::TypeInt || type == Sprig::TypeFloat;
}

int32_t intOrZero(Sprig::Thread* thread, int32_t index) {
    int32_t number = 0;
    Sprig::getInt(thread, index, &number);
    return number;
}

// A persistence flag: a string is read and dropped (0); anything else reads as a number.
int32_t persistenceFlag(Sprig::Thread* thread, int32_t index, int32_t otherwise) {
    if (Sprig::argType(thread, index) == Sprig::TypeString) return otherwise;
    return Sprig::argInt(thread, index, 0);
}

// A play of a known id that started nothing.
int32_t warnIfNotPlayed(int32_t eventId, int32_t instanceId) {
    if (eventId == 0 || instanceId != 0) return instanceId;
    PuxString* path = PuxSoundEventName(eventId, nullptr);
    PuxLogWarning("Sound %s can't be found.", path != nullptr ? path->cString() : "UNKNOWN");
    return instanceId;
}

// "defineSound"(path): the event id of an "event:" path, registered when new.
int32_t defineSound(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || !PuxIsSoundAvailable()) return 0;
    const char* path = nullptr;
    if (Sprig::getString(thread, -1, &path) != 0) return 0;
    if (!isEventPath(path)) {
        PuxLogWarning("FMOD event %@ missing event:/", GameStringFromStack(thread, -1));
        return 0;
    }
    return Sprig::pushInt(thread, PuxSoundEventIdNamed(path));
}

int32_t flushSounds(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxUpdateSound();
    return 0;
}

// "isSoundPlaying"(instance): 1 until the service hears that the instance stopped.
int32_t isSoundPlaying(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return Sprig::pushInt(thread, PuxSoundInstanceExists(intOrZero(thread, -1)) ? 1 : 0);
}

// "loadSoundBank"(name): the slot, -1 when it failed, 0 for an argument that is no name.
int32_t loadSoundBank(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* name = nullptr;
    if (Sprig::getString(thread, -1, &name) != 0) return Sprig::pushInt(thread, 0);
    return Sprig::pushInt(thread, static_cast<int32_t>(PuxLoadSoundBankNamed(name, 0)));
}

// "pauseAllSounds"([bus,] flag): the scripts' pause of a bus ("master" unless named).
int32_t pauseAllSounds(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* bus = "master";
    if (count == 2) Sprig::getString(thread, -2, &bus);
    PuxSetSoundBusState(bus, intOrZero(thread, -1) != 0, ScriptPauseBit);
    return 0;
}

// "playSound"(path or id[, [ignored,] persistent]): a path always plays as persistent.
int32_t playSound(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t persistent = count >= 2 ? persistenceFlag(thread, -1, 0) : 0;
    const char* path = nullptr;
    if (Sprig::getString(thread, -count, &path) == 0)
        return Sprig::pushInt(thread, PuxPlaySoundEventNamed(path));
    const int32_t eventId = intOrZero(thread, -count);
    const int32_t instanceId = eventId != 0 ? PuxPlaySoundEventDefault(eventId, persistent != 0) : 0;
    return Sprig::pushInt(thread, warnIfNotPlayed(eventId, instanceId));
}

// "playSoundAt"(id, point or entity[, persistent[, persistent]]): at a map position; without one,
// the plain play.
int32_t playSoundAt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    int32_t persistent = count >= 3 ? persistenceFlag(thread, 2 - count, 0) : 0;
    if (count == 4) persistent = persistenceFlag(thread, -1, persistent);
    const int32_t eventId = intOrZero(thread, -count);
    if (eventId == 0) return Sprig::pushInt(thread, 0);
    PuxPoint position(0, 0);
    bool placed = Sprig::getPoint(thread, 1 - count, &position) == 0;
    if (!placed) {
        if (Entity* entity = GameEntityFromStack(thread, 1 - count, false)) {
            position = entity->position;
            placed = true;
        }
    }
    const int32_t instanceId = placed ? PuxPlaySoundEvent(eventId, position.x, position.y, 0, persistent != 0)
                                      : PuxPlaySoundEventDefault(eventId, persistent != 0);
    return Sprig::pushInt(thread, warnIfNotPlayed(eventId, instanceId));
}

// "playSoundVolume"(id, volume): a local sound at that volume.
int32_t playSoundVolume(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t eventId = intOrZero(thread, -2);
    float volume = 0.0f;
    Sprig::getFloat(thread, -1, &volume);
    return Sprig::pushInt(thread, warnIfNotPlayed(eventId, PuxLoadSoundEvent(eventId, volume, false)));
}

// "soundListenerAt"(position[, ignored]): a name must be "actor" or "camera"; the listener goes
// to the position of the first argument, (0, 0) when it is none.
int32_t soundListenerAt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* name = nullptr;
    if (Sprig::getString(thread, -count, &name) == 0 && std::strcmp(name, "actor") != 0 &&
        std::strcmp(name, "camera") != 0)
        return Sprig::threadError(thread, GameNativeErrorCode, "Unknown listener: %s", name);
    PuxPoint position(0, 0);
    Sprig::argPosition(&position, thread, -count);
    PuxSetSoundListener(position.x, position.y, 0);
    return 0;
}

// "soundMute"([flag]): without an argument the scene's mute setting; with one, hands it over.
int32_t soundMute(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    if (count == 0) return Sprig::pushInt(thread, CurrentGameScene->isSoundMuted() ? 1 : 0);
    CurrentGameScene->setSoundMuted(Sprig::argInt(thread, -1, 0) != 0);
    return 0;
}

// "soundParam"(instance or -1, name, value or label[, flags]): 1 when the parameter was not set.
// Only the label form can be quiet.
int32_t soundParam(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const bool quiet = count == 4 && (Sprig::argInt(thread, -1, 0) & ParamQuietBit) != 0;
    const int32_t instanceId = intOrZero(thread, -count);
    const char* name = Sprig::argString(thread, 1 - count);
    const char* label = nullptr;
    int32_t status = 0;
    if (Sprig::getString(thread, 2 - count, &label) == 0) {
        status = PuxSetSoundParameterLabel(instanceId, name, label, quiet);
    } else {
        float value = 0.0f;
        Sprig::getFloat(thread, 2 - count, &value);
        status = PuxSetSoundParameter(instanceId, name, value, false);
    }
    return status == 1 ? Sprig::pushInt(thread, 1) : 0;
}

// "soundVolume"(instance, volume) sets an instance's volume; "soundVolume"(bus) reads a bus and
// "soundVolume"(bus, volume) stores and applies it through the scene.
int32_t soundVolume(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 2 && isNumber(thread, -2) && isNumber(thread, -1)) {
        PuxSetSoundVolume(Sprig::argInt(thread, -2, 0), Sprig::argFloat(thread, -1, 0));
        return 0;
    }
    const char* bus = nullptr;
    if (Sprig::getString(thread, -count, &bus) != 0 || CurrentGameScene == nullptr) return 0;
    if (count == 1) return Sprig::pushFloat(thread, CurrentGameScene->soundVolume(bus));
    float volume = 1.0f;
    Sprig::getFloat(thread, -1, &volume);
    CurrentGameScene->setSoundVolume(bus, volume);
    return 0;
}

// "stopAllSounds"([bus or 0x400000]): stops a bus at once ("master" unless named). Stopping the
// master bus forgets every instance id; the ids of another bus go as the sound service hears of
// each stop.
int32_t stopAllSounds(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 1 && Sprig::argInt(thread, -1, 0) == StopEverythingNow) {
        PuxStopAllSounds("master", false);
        PuxUpdateSound();
        return 0;
    }
    const char* bus = "master";
    if (count == 1) Sprig::getString(thread, -1, &bus);
    PuxStopAllSounds(bus, false);
    return 0;
}

// Fades out every sound started as local.
int32_t stopLocalSounds(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxStopTrackedSounds();
    return 0;
}

// "stopSound"(instance): fades it out; the id stays known until the stop is reported.
int32_t stopSound(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t instanceId = intOrZero(thread, -1);
    if (instanceId != 0) PuxStopSound(instanceId);
    return 0;
}

// "validateSound"(path): whether the loaded banks hold the "event:" path.
int32_t validateSound(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (!PuxIsSoundAvailable()) return Sprig::pushInt(thread, 0);
    const char* path = nullptr;
    if (Sprig::getString(thread, -1, &path) != 0 || !isEventPath(path)) return 0;
    return Sprig::pushInt(thread, PuxHasSoundEvent(path) ? 1 : 0);
}

} // namespace

void GameRegisterSoundNatives(Sprig::SprigVM* vm) {
    vm->registerNativeExact("defineSound", 1, defineSound);
    vm->registerNativeExact("flushSounds", 0, flushSounds);
    vm->registerNativeExact("isSoundPlaying", 1, isSoundPlaying);
    vm->registerNativeExact("loadSoundBank", 1, loadSoundBank);
    vm->registerNative("pauseAllSounds", 1, 2, pauseAllSounds);
    vm->registerNative("playSound", 1, 3, playSound);
    vm->registerNative("playSoundAt", 2, 4, playSoundAt);
    vm->registerNativeExact("playSoundVolume", 2, playSoundVolume);
    vm->registerNative("soundListenerAt", 1, 2, soundListenerAt);
    vm->registerNative("soundMute", 0, 1, soundMute);
    vm->registerNative("soundParam", 3, 4, soundParam);
    vm->registerNative("soundVolume", 1, 2, soundVolume);
    vm->registerNative("stopAllSounds", 0, 1, stopAllSounds);
    vm->registerNativeExact("stopLocalSounds", 0, stopLocalSounds);
    vm->registerNativeExact("stopSound", 1, stopSound);
    vm->registerNativeExact("validateSound", 1, validateSound);
}
