// The game scene's save slots (through the save-data service, which writes in the background),
// its screenshots (a capture of the frame written as a PNG file into the screenshot folder) and
// the sound-bus volumes it keeps in the public preferences.
#include "game/GameScene.h"

#include "engine/app/PuxFileAccess.h"
#include "engine/app/PuxSaveData.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFiles.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMachine.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxScreenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

const char* const savesBaseName = "Savegame";

bool isMusicBus(const char* bus) {
    return bus != nullptr && std::strcmp(bus, "music") == 0;
}

// "<folder>/Screenshot-<seconds>.png", or with "-2", "-3", ... before the extension when a file
// of that name is already there, so that two captures within one second both survive.
PuxString* freeScreenshotPath(PuxString* folder, int32_t seconds) {
    PuxString* path = PuxStringWithFormat("%s/Screenshot-%d.%s", folder->cString(), seconds, "png");
    for (int32_t suffix = 2; PuxFileExists(path->cString()); suffix++)
        path = PuxStringWithFormat("%s/Screenshot-%d-%d.%s", folder->cString(), seconds, suffix, "png");
    return path;
}

} // namespace

PuxDictionary* GameScene::loadGame(int32_t slot) {
    PuxObject* value = PuxLoadGame(PuxNew<PuxString>(savesBaseName), slot, nullptr, nullptr);
    // A slot holding some other value (an array) is not a game's save.
    return dynamic_cast<PuxDictionary*>(value);
}

PuxObject* GameScene::saveGame(int32_t slot, PuxDictionary* value) {
    PuxSaveGame(PuxNew<PuxString>(savesBaseName), slot, value, nullptr, nullptr);
    return PuxErrorFromStatus(PuxStatusOk);
}

bool GameScene::takeScreenshot() {
    PuxPoint size = {0, 0};
    if (auto* target = dynamic_cast<PuxGraphicsTexture*>(renderTargets[TargetA])) {
        const PuxPoint pixels = target->renderTargetSize();
        const float scale = target->contentScale();
        size = PuxPoint{pixels.x * scale, pixels.y * scale};
    }
    return requestScreenshot(size);
}

bool GameScene::requestScreenshot(PuxPoint size) {
    auto* capture = static_cast<PuxScreenshot*>(screenshot);
    if (capture == nullptr) return false;
    // A finished capture waits for the next update to write it: a new request would drop it.
    if (capture->ready) return false;
    // A refused request must not resize the capture under way.
    if (!capture->request()) return false;
    screenshotSize = size;
    return true;
}

void GameScene::saveScreenshotCapture() {
    auto* capture = static_cast<PuxScreenshot*>(screenshot);
    if (capture == nullptr || !capture->ready) return;
    PuxData* data = capture->takePNGData(false, false);
    if (data == nullptr) return;
    PuxString* folder = PuxPublicPreferences()->getString("screenshotPath", nullptr);
    if (folder == nullptr) {
        folder = PuxDesktopFolder();
        // A desktop folder is not always there on this platform; the save folder, beside the
        // log, is.
        struct stat status {};
        if (folder != nullptr && folder->length != 0 && stat(folder->cString(), &status) != 0 &&
            PuxSaveFolder() != nullptr)
            folder = PuxSaveFolder();
    }
    // Without a folder the name would land at the file system's root.
    if (folder == nullptr || folder->length == 0) {
        PuxLogWarning("Screenshot not saved: there is no screenshot folder.");
        return;
    }
    PuxString* path = freeScreenshotPath(folder, int32_t(PuxTimeNow()));
    errno = 0;
    if (!PuxWriteDataToFile(path, data, nullptr)) {
        const char* reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
        PuxLogWarning("Screenshot not saved to '%@': %s", path, reason);
    }
}

void GameScene::setSoundVolume(const char* bus, float volume) {
    // Without a bus name there is no preference to keep; the bus call still runs.
    if (bus != nullptr) {
        PuxString* key = PuxStringWithFormat("volume_%s", bus);
        PuxPublicPreferences()->setFloat(key->cString(), volume);
    }
    // The music bus plays at half its stored volume.
    PuxSetSoundBusVolume(bus, isMusicBus(bus) ? volume * 0.5f : volume);
}

float GameScene::soundVolume(const char* bus) {
    const float volume = PuxGetSoundBusVolume(bus);
    return isMusicBus(bus) ? volume * 2.0f : volume;
}

bool GameScene::isSoundMuted() {
    return false;
}

void GameScene::setSoundMuted(bool) {}
