// The file-backed preference stores and their installation as the foundation's stores. Loading
// goes through the save-data service, so a read after a queued save sees the saved file.
#include "engine/app/PuxPreferenceStore.h"

#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>

namespace {

PuxFilePreferences* installedPublic = nullptr;
PuxFilePreferences* installedPrivate = nullptr;

} // namespace

PuxFilePreferences::PuxFilePreferences(const char* fileName, PuxSaveData* service)
    : fileName(fileName != nullptr ? PuxNewKept<PuxString>(fileName) : nullptr), service(service) {}

PuxFilePreferences::~PuxFilePreferences() {
    fileName = PuxRelease(fileName);
}

PuxSaveData* PuxFilePreferences::saveData() {
    return service != nullptr ? service : PuxSharedSaveData();
}

void PuxFilePreferences::setStorageMode(intptr_t mode) {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (mode == 0)
        key = nullptr;
    else if (mode == 1 || mode == 2)
        key = PuxBuiltInCipherKey(int(mode) - 1);
    else
        key = reinterpret_cast<const PuxCipherKey*>(mode);
}

void PuxFilePreferences::load() {
    if (fileName == nullptr) {
        loadFailed = true;
        return;
    }
    loadFailed = false;
    // A save of this file may still be queued; until it is written the file would look missing
    // and the empty store written after it would replace the saved values.
    saveData()->waitUntilIdle();
    const bool present = PuxSaveFileExists(fileName);
    PuxObject* read = present ? saveData()->loadDictionary(fileName, key) : nullptr;
    if (read != nullptr && read->typeId() == PuxTypeDictionary) {
        replaceValues(static_cast<PuxDictionary*>(read));
        hasChanged = false;
        return;
    }
    if (present) {
        PuxString* path = PuxSaveFilePath(fileName);
        PuxString* aside = PuxStringWithFormat("%@.bad", path);
        if (std::rename(path->cString(), aside->cString()) != 0) {
            // The damaged file is the only copy: start empty but leave it in place until the
            // store is changed or saved explicitly.
            PuxLogError("Preferences file '%@' could not be read or moved aside", path);
            replaceValues(PuxNew<PuxDictionary>());
            hasChanged = false;
            return;
        }
        PuxLogError("Preferences file '%@' could not be read; it was moved to '%@'", path, aside);
    }
    replaceValues(PuxNew<PuxDictionary>());
    hasChanged = true;
    save(PuxUserPrefsSaveForced | PuxUserPrefsSaveWait);
}

bool PuxFilePreferences::save(int32_t flags) {
    if (fileName == nullptr) return false;
    auto lock = open();
    if (loadFailed) return false;
    if (!hasChanged && (flags & PuxUserPrefsSaveForced) == 0) return false;
    const bool queued = saveData()->saveDictionary(fileName, root(), key, false, true) == 0;
    if ((flags & PuxUserPrefsSaveWait) != 0) saveData()->waitUntilIdle();
    hasChanged = false;
    return queued;
}

void PuxInstallFilePreferences(intptr_t privateMode) {
    PuxRemoveFilePreferences();
    installedPublic = new PuxFilePreferences("Prefs.json");
    installedPrivate = new PuxFilePreferences("save.bin");
    installedPrivate->setStorageMode(privateMode);
    PuxSetPublicPreferences(installedPublic);
    PuxSetPrivatePreferences(installedPrivate);
}

void PuxRemoveFilePreferences() {
    if (PuxPublicPreferences() == installedPublic) PuxSetPublicPreferences(nullptr);
    if (PuxPrivatePreferences() == installedPrivate) PuxSetPrivatePreferences(nullptr);
    delete installedPublic;
    delete installedPrivate;
    installedPublic = nullptr;
    installedPrivate = nullptr;
}

void PuxSaveStoresAtTermination() {
    PuxSharedSaveData()->waitUntilIdle();
    PuxPublicPreferences()->save(0);
    PuxPrivatePreferences()->save(0);
    PuxSharedSaveData()->waitUntilIdle();
}
