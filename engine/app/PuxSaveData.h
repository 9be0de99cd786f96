// The save-data service: writes of the save folder's files (preference files, save slots and
// their thumbnails) run as jobs, in order, on one worker thread; reads run on the caller's thread
// once the queued writes are done. Files may be enciphered with a 16-byte key record.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class PuxData;
class PuxDictionary;
class PuxString;
struct KZThreadPool;
struct PuxCipherKey;

// The application's save-data operations: told when a job or a read begins and how it ended.
// Jobs call them on the worker thread, reads on the caller's thread. The default does nothing.
class PuxSaveDataHooks {
public:
    virtual ~PuxSaveDataHooks() = default;
    virtual void saveDataBegan() {}
    virtual void saveDataSucceeded() {}
    virtual void saveDataFailed() {}
};

class PuxSaveData {
public:
    // A queued job; run answers 0 on success, 1 on failure. Jobs hold their own retained or
    // copied inputs, so callers may change or release theirs at once.
    class Task : public PuxObject {
    public:
        const char* className() override { return "PuxSaveDataTask"; }
        virtual int32_t run() = 0;
        PuxSaveData* service = nullptr;
        // An error the job leaves for the status even when run succeeds.
        PuxRef<PuxObject> failure;
    };
    class SaveDataTask;
    class SaveDictionaryTask;
    class SaveGameTask;
    class CopyGameTask;

    // hooks (null: none) must outlive the service.
    explicit PuxSaveData(PuxSaveDataHooks* hooks = nullptr);
    // Stops the worker once its job is done and releases the last error.
    virtual ~PuxSaveData();
    PuxSaveData(const PuxSaveData&) = delete;
    PuxSaveData& operator=(const PuxSaveData&) = delete;

    // Queued writes: 0 when queued, 1 for a missing argument.
    int32_t saveData(PuxString* name, PuxData* data, const PuxCipherKey* key);
    // The dictionary is deep-copied now, so later changes are not saved.
    int32_t saveDictionary(PuxString* name, PuxDictionary* dictionary, const PuxCipherKey* key, bool binary,
                           bool pretty);
    // A null value saves an empty dictionary; without a thumbnail the slot's old one is deleted.
    int32_t saveGame(PuxString* baseName, int32_t slot, PuxObject* value, PuxData* thumbnail,
                     const PuxCipherKey* key);
    // Copies slot a (and its thumbnail) onto slot b; 1 for a null base name, 0 without a job when
    // a equals b.
    int32_t copyGame(PuxString* baseName, int32_t a, int32_t b);

    // Reads: each waits for the queued jobs, then calls the hooks on the caller's thread.
    // The deciphered bytes, or null when the file is missing, unreadable or does not decipher.
    PuxData* loadData(PuxString* name, const PuxCipherKey* key);
    // The parsed value (dictionary or array), or null when the file is missing, unreadable or does
    // not parse.
    PuxObject* loadDictionary(PuxString* name, const PuxCipherKey* key);
    // The slot's value as loadDictionary reads it and, when asked and present, the thumbnail's
    // raw bytes (never deciphered; null when there is none). Null on failure.
    PuxObject* loadGame(PuxString* baseName, int32_t slot, PuxData** thumbnail, const PuxCipherKey* key);
    // Whether the file of the save folder exists; the read hooks report success either way.
    bool fileExists(PuxString* name);
    bool slotExists(PuxString* baseName, int32_t slot);

    // 1 while a job waits or runs, else 2 while a failed job's error is stored, else 0.
    int32_t status();
    // The last failed job's error (autoreleased), or null; cleared when asked.
    PuxObject* lastError(bool clear);
    // Waits until the worker is idle; true when status is then not 0.
    bool waitUntilIdle();
    // Makes the one-worker pool "PuxSaveData" on first use; true when it exists.
    bool startThreadPool();

    // "<base><slot>.save" and, when asked, "<base><slot>.png". A base name that starts with '/'
    // or whose second character is ':' logs "Absolute paths are not supported for save game
    // filenames" and gives null names.
    static PuxString* slotFileNames(PuxString* baseName, int32_t slot, PuxString** thumbnailName);
    // Writes the bytes to the file of the save folder, enciphered when a record is given.
    static bool writeFile(PuxString* name, PuxData* data, const PuxCipherKey* key);
    // Serialises the value (binary form, or text without enclosing braces; pretty text sorts its
    // keys and puts scalars first) and writes it with writeFile.
    static bool writeValueFile(PuxString* name, PuxObject* value, const PuxCipherKey* key, bool binary,
                               bool pretty);
    // The hooks the jobs and reads call (never null).
    PuxSaveDataHooks* hooks() const { return hookTarget; }

private:
    int32_t queue(Task* task);
    static void runTask(void* argument);
    // Waits for the queued jobs and tells the hooks that a read begins.
    void beginRead();
    PuxObject* finishRead(PuxObject* result);

    PuxSaveDataHooks* hookTarget;
    KZThreadPool* pool = nullptr;
    std::mutex poolLock;
    std::mutex taskLock;
    std::mutex errorLock;
    PuxRef<PuxObject> error;
    // Jobs queued and not yet finished; status reports 1 while there are any.
    std::atomic<int32_t> pending{0};
};

// The path "<save folder>/<name>" as a new autoreleased string; null for a null name.
PuxString* PuxSaveFilePath(PuxString* name);
// Test or delete a file of the save folder; false for a null name.
bool PuxSaveFileExists(PuxString* name);
bool PuxDeleteSaveFile(PuxString* name);

// The one shared service: the installed one, else one made on first use and kept.
PuxSaveData* PuxSharedSaveData();
// Installs the entry point's service, which must outlive its use; null goes back to the default.
void PuxSetSharedSaveData(PuxSaveData* service);

// The service's operations on the shared instance (PuxSaveDictionary always writes pretty text).
int32_t PuxSaveDataToSaveFolder(PuxString* name, PuxData* data, const PuxCipherKey* key);
int32_t PuxSaveDictionary(PuxString* name, PuxDictionary* dictionary, const PuxCipherKey* key, bool binary);
int32_t PuxSaveGame(PuxString* baseName, int32_t slot, PuxObject* value, PuxData* thumbnail,
                    const PuxCipherKey* key);
int32_t PuxCopyGame(PuxString* baseName, int32_t a, int32_t b);
PuxData* PuxLoadSaveData(PuxString* name, const PuxCipherKey* key);
PuxObject* PuxLoadSaveDictionary(PuxString* name, const PuxCipherKey* key);
PuxObject* PuxLoadGame(PuxString* baseName, int32_t slot, PuxData** thumbnail, const PuxCipherKey* key);
bool PuxSlotExists(PuxString* baseName, int32_t slot);
int32_t PuxSaveDataStatus();
PuxObject* PuxSaveDataLastError(bool clear);
bool PuxSaveDataWaitUntilIdle();
