// The file-backed preference stores: a PuxUserPrefs whose values are read lazily from one file of
// the save folder through the save-data service and written back through it as pretty text,
// enciphered with the store's key record. The application installs the public store over
// "Prefs.json" and the private store over "save.bin" when it is constructed.
#pragma once

#include "engine/foundation/PuxUserPrefs.h"

#include <cstdint>

class PuxSaveData;
class PuxString;
struct PuxCipherKey;

class PuxFilePreferences : public PuxUserPrefs {
public:
    // service null: the shared save-data service at each use.
    explicit PuxFilePreferences(const char* fileName, PuxSaveData* service = nullptr);
    ~PuxFilePreferences() override;

    // 1 and 2 select the first and the second built-in key record, 0 none, any other value is
    // the address of a caller's record, which must outlive the store. Takes effect at the next
    // load and save.
    void setStorageMode(intptr_t mode);
    // Queues a save of a deep copy of the values when the store changed (PuxUserPrefsSaveForced:
    // in any case) and waits for it with PuxUserPrefsSaveWait. False, with nothing queued, when
    // loading failed or the store has no file name or values; else whether the job was queued.
    bool save(int32_t flags) override;

protected:
    // A missing file starts an empty store that is written at once. A file that cannot be read,
    // deciphered or parsed is first moved aside to "<name>.bad" (replacing an older copy) with an
    // error naming it, so that the player's data is not overwritten; then the store starts empty.
    // When it cannot be moved aside, the store starts empty and unchanged without writing, so the
    // file stays until a value changes or a save is forced.
    void load() override;
    const PuxCipherKey* storageKey() override { return key; }

private:
    PuxSaveData* saveData();

    PuxString* fileName;
    PuxSaveData* service;
    const PuxCipherKey* key = nullptr;
};

// Makes the public store over "Prefs.json" and the private store over "save.bin" (with the key
// record of mode privateMode) and installs them as the foundation's stores; the application
// calls it when it is constructed. The stores live until PuxRemoveFilePreferences.
void PuxInstallFilePreferences(intptr_t privateMode);
// Puts the in-memory defaults back and deletes the stores that PuxInstallFilePreferences made.
void PuxRemoveFilePreferences();
// What the base application's terminate does with the stores: waits until the save-data service
// is idle, then saves the public and then the private store when they changed, and waits until
// those saves are written.
void PuxSaveStoresAtTermination();
