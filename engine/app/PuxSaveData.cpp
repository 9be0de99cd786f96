// The save-data service: the job classes, the one-worker pool, the reads that wait for it, the
// slot names and the shared instance. A read of a file that a new empty store wrote (an envelope
// that holds no plaintext) gives empty data, so that such a file reads back as an empty value.
#include "engine/app/PuxSaveData.h"

#include "engine/app/PuxFileAccess.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFiles.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadPool.h"

#include <atomic>
#include <cstring>

namespace {

// Pretty text adds sorted keys and scalars-first to the no-braces form that plain text uses alone.
constexpr int32_t PrettyTextFlags = PuxTextNoEnclosing | PuxTextSortedKeys | PuxTextScalarsFirst;

// Registers the pool's worker with the foundation for its thread-local services, paired with
// workerEnded.
void workerStarted(KZThreadPool*, void*) {
    PuxWorkerThreadStarted();
}

void workerEnded(KZThreadPool*, void*) {
    PuxWorkerThreadEnded();
}

// Shared do-nothing hooks for services made without any, so hooks() never has to test for null.
PuxSaveDataHooks& noHooks() {
    static PuxSaveDataHooks hooks;
    return hooks;
}

// A 16-byte envelope of the block cipher whose plaintext is empty: what enciphering an empty
// value file gives. The cipher's reader wants at least one byte, so this is told apart here.
bool isEmptyEnvelope(PuxData* data, const PuxCipherKey* key) {
    // The reference envelope is made by enciphering zero bytes with the same record. Any other
    // length, or a failure to make the reference, answers false.
    constexpr uint32_t EnvelopeSize = 16;
    if (data == nullptr || data->length != EnvelopeSize) return false;
    uint8_t reference = 0;
    uint8_t* made = nullptr;
    uint32_t madeSize = 0;
    if (!PuxEncryptBuffer(&reference, 0, &made, &madeSize, key) || madeSize != EnvelopeSize) {
        std::free(made);
        return false;
    }
    // The bytes are copied into word arrays, so the in-place decipher leaves data's bytes
    // untouched and never reads them as words in place.
    uint32_t expected[4];
    uint32_t found[4];
    std::memcpy(expected, made, EnvelopeSize);
    std::memcpy(found, data->bytes, EnvelopeSize);
    std::free(made);
    PuxXXTEA(expected, -4, key);
    PuxXXTEA(found, -4, key);
    // The checksum of no bytes, then the stamp (which differs), then eight padding bytes.
    return found[0] == expected[0] && found[2] == expected[2] && found[3] == expected[3];
}

// The file's bytes, deciphered with the record; null when unreadable or not deciphering.
PuxData* readFile(PuxString* name, const PuxCipherKey* key) {
    // No record returns the raw bytes. Scrambler mode descrambles, and any other mode deciphers.
    PuxString* path = PuxSaveFilePath(name);
    if (path == nullptr) return nullptr;
    PuxData* raw = PuxLoadDataFromFile(path, nullptr, 0, -1);
    if (raw == nullptr || key == nullptr) return raw;
    if (key->bytes[PuxCipherKeyModeIndex] == PuxCipherModeScrambler)
        return PuxDescrambleBytes(raw->bytes, raw->length, key);
    PuxData* plain = PuxDecryptBytes(raw->bytes, raw->length, key);
    // Only a failed decipher is checked for the empty envelope. Such a file gives zero-length
    // data, which the callers take as success.
    if (plain == nullptr && isEmptyEnvelope(raw, key)) return PuxNew<PuxData>();
    return plain;
}

// The parsed dictionary or array of the file, or null.
PuxObject* readValueFile(PuxString* name, const PuxCipherKey* key) {
    // The scope drains the raw and deciphered temporaries. The result is retained across its end
    // and then autoreleased into the caller's pool. A parsed value that is neither dictionary nor
    // array gives null.
    PuxObject* result = nullptr;
    {
        PuxAutoreleaseScope scope;
        PuxData* data = readFile(name, key);
        PuxObject* parsed = data != nullptr ? PuxParseData(data, nullptr) : nullptr;
        if (parsed != nullptr && (parsed->typeId() == PuxTypeDictionary || parsed->typeId() == PuxTypeArray))
            result = PuxRetain(parsed);
    }
    return PuxAutorelease(result);
}

// Release in PuxSetSharedSaveData pairs with acquire in PuxSharedSaveData, so a service installed
// on one thread is fully visible on another.
std::atomic<PuxSaveData*> installedService{nullptr};

} // namespace

class PuxSaveData::SaveDataTask : public PuxSaveData::Task {
public:
    const char* className() override { return "PuxSaveDataSaveDataTask"; }
    int32_t run() override { return writeFile(name.get(), data.get(), key) ? 0 : 1; }

    PuxRef<PuxString> name;
    PuxRef<PuxData> data;
    const PuxCipherKey* key = nullptr;
};

class PuxSaveData::SaveDictionaryTask : public PuxSaveData::Task {
public:
    const char* className() override { return "PuxSaveDataSaveDictionaryTask"; }
    int32_t run() override { return writeValueFile(name.get(), copy.get(), key, binary, pretty) ? 0 : 1; }

    PuxRef<PuxString> name;
    PuxRef<PuxObject> copy;
    const PuxCipherKey* key = nullptr;
    bool binary = false;
    bool pretty = false;
};

// The slot is binary exactly when a key record is given, and never pretty. A failed slot write
// stops before the thumbnail. A missing thumbnail deletes the old one and ignores the delete's
// result.
class PuxSaveData::SaveGameTask : public PuxSaveData::Task {
public:
    const char* className() override { return "PuxSaveDataSaveGameTask"; }
    int32_t run() override {
        if (!writeValueFile(slotName.get(), value.get(), key, key != nullptr, false)) return 1;
        if (thumbnail.get() == nullptr) {
            PuxDeleteSaveFile(thumbnailName.get());
        } else if (!writeFile(thumbnailName.get(), thumbnail.get(), nullptr)) {
            // The slot is written and stays; the lost picture still shows in the status.
            failure = PuxErrorWithFormat("Can't write the save game thumbnail '%@'", thumbnailName.get());
        }
        // Returns 0 even when the thumbnail failed, so the hooks report success while failure
        // still leaves status at 2.
        return 0;
    }

    PuxRef<PuxString> slotName;
    PuxRef<PuxString> thumbnailName;
    PuxRef<PuxObject> value;
    PuxRef<PuxData> thumbnail;
    const PuxCipherKey* key = nullptr;
};

class PuxSaveData::CopyGameTask : public PuxSaveData::Task {
public:
    const char* className() override { return "PuxSaveDataCopyGameTask"; }
    int32_t run() override {
        // Slot and picture are read and written without a key record, so an enciphered slot is
        // copied byte for byte, still enciphered.
        PuxData* slot = readFile(sourceSlot.get(), nullptr);
        if (slot == nullptr) return 1;
        PuxData* picture =
            PuxSaveFileExists(sourceThumbnail.get()) ? readFile(sourceThumbnail.get(), nullptr) : nullptr;
        if (!writeFile(targetSlot.get(), slot, nullptr)) return 1;
        // Without a source picture the target's old one would show the wrong game.
        if (picture == nullptr) return PuxDeleteSaveFile(targetThumbnail.get()) ? 0 : 1;
        return writeFile(targetThumbnail.get(), picture, nullptr) ? 0 : 1;
    }

    PuxRef<PuxString> sourceSlot;
    PuxRef<PuxString> sourceThumbnail;
    PuxRef<PuxString> targetSlot;
    PuxRef<PuxString> targetThumbnail;
};

// Null hooks fall back to noHooks.
PuxSaveData::PuxSaveData(PuxSaveDataHooks* hooks) : hookTarget(hooks != nullptr ? hooks : &noHooks()) {}

// A service whose pool was never made has nothing to wait for or stop.
PuxSaveData::~PuxSaveData() {
    if (pool == nullptr) return;
    // Queued saves are the player's data: they are written before the worker goes.
    KZThreadPoolWaitForAllTasks(pool);
    KZThreadPoolStop(pool);
    KZRelease(pool);
}

// poolLock makes two threads' first use create one pool. A failed construction answers false, and
// the next call tries again. With one worker, only one job runs at a time.
bool PuxSaveData::startThreadPool() {
    std::lock_guard<std::mutex> guard(poolLock);
    if (pool != nullptr) return true;
    auto* made = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    if (made == nullptr) return false;
    KZThreadPoolSetLabel(made, KZStringGetConstantString("PuxSaveData", true));
    KZThreadPoolSetCallbacks(made, workerStarted, workerEnded, this);
    KZThreadPoolSetThreadCount(made, 1);
    pool = made;
    return true;
}

// pending rises before the job is handed over, so status says 1 from the moment of queuing. The
// extra retain is the worker's reference, dropped in runTask. When the pool cannot start, the job
// is not queued and 1 is returned.
int32_t PuxSaveData::queue(Task* task) {
    if (!startThreadPool()) return 1;
    task->service = this;
    pending.fetch_add(1, std::memory_order_acq_rel);
    KZThreadPoolAddTask(pool, runTask, PuxRetain(task));
    return 0;
}

// taskLock keeps each job and its hooks together. A failure without its own message becomes
// "<className> failed". Each stored failure overwrites the older error. pending drops last, so
// status stays 1 until the job's release and pool drain are done.
void PuxSaveData::runTask(void* argument) {
    auto* task = static_cast<Task*>(argument);
    PuxSaveData* service = task->service;
    {
        std::lock_guard<std::mutex> guard(service->taskLock);
        service->hooks()->saveDataBegan();
        const int32_t result = task->run();
        if (result != 0 && task->failure.get() == nullptr)
            task->failure = PuxErrorWithFormat("%s failed", task->className());
        if (task->failure.get() != nullptr) {
            std::lock_guard<std::mutex> errorGuard(service->errorLock);
            service->error = task->failure.get();
        }
        if (result == 0)
            service->hooks()->saveDataSucceeded();
        else
            service->hooks()->saveDataFailed();
    }
    PuxRelease(task);
    PuxAutoreleasePoolDrain();
    service->pending.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t PuxSaveData::saveData(PuxString* name, PuxData* data, const PuxCipherKey* key) {
    if (name == nullptr || data == nullptr) return 1;
    auto* task = PuxNew<SaveDataTask>();
    task->name = name->stringValue();
    task->data = data;
    task->key = key;
    return queue(task);
}

int32_t PuxSaveData::saveDictionary(PuxString* name, PuxDictionary* dictionary, const PuxCipherKey* key,
                                    bool binary, bool pretty) {
    if (name == nullptr || dictionary == nullptr) return 1;
    auto* task = PuxNew<SaveDictionaryTask>();
    task->name = name->stringValue();
    // Unlike saveData, which holds the caller's bytes as they are, the dictionary is deep-copied
    // here.
    task->copy = dictionary->copy();
    task->key = key;
    task->binary = binary;
    task->pretty = pretty;
    return queue(task);
}

// Names are fixed now: base "slot" and slot 2 give "slot2.save" and "slot2.png". A null or
// absolute base name returns 1 without a job.
int32_t PuxSaveData::saveGame(PuxString* baseName, int32_t slot, PuxObject* value, PuxData* thumbnail,
                              const PuxCipherKey* key) {
    if (baseName == nullptr) return 1;
    PuxString* thumbnailName = nullptr;
    PuxString* slotName = slotFileNames(baseName, slot, &thumbnailName);
    if (slotName == nullptr) return 1;
    auto* task = PuxNew<SaveGameTask>();
    task->slotName = slotName;
    task->thumbnailName = thumbnailName;
    task->value = value != nullptr ? value->copy() : PuxNew<PuxDictionary>();
    task->thumbnail = thumbnail;
    task->key = key;
    return queue(task);
}

// Each slotFileNames call clears thumbnail before setting it, so reusing the variable is harmless.
// When either name is null, 1 is returned and the job is dropped unqueued.
int32_t PuxSaveData::copyGame(PuxString* baseName, int32_t a, int32_t b) {
    if (baseName == nullptr) return 1;
    if (a == b) return 0;
    auto* task = PuxNew<CopyGameTask>();
    PuxString* thumbnail = nullptr;
    task->sourceSlot = slotFileNames(baseName, a, &thumbnail);
    task->sourceThumbnail = thumbnail;
    task->targetSlot = slotFileNames(baseName, b, &thumbnail);
    task->targetThumbnail = thumbnail;
    if (task->sourceSlot.get() == nullptr || task->targetSlot.get() == nullptr) return 1;
    return queue(task);
}

// Waiting first means a read sees every write queued before it.
void PuxSaveData::beginRead() {
    waitUntilIdle();
    hooks()->saveDataBegan();
}

PuxObject* PuxSaveData::finishRead(PuxObject* result) {
    if (result != nullptr)
        hooks()->saveDataSucceeded();
    else
        hooks()->saveDataFailed();
    return result;
}

PuxData* PuxSaveData::loadData(PuxString* name, const PuxCipherKey* key) {
    beginRead();
    // readFile only ever yields PuxData or null, so the cast restores the type it already has.
    return static_cast<PuxData*>(finishRead(readFile(name, key)));
}

PuxObject* PuxSaveData::loadDictionary(PuxString* name, const PuxCipherKey* key) {
    beginRead();
    return finishRead(readValueFile(name, key));
}

PuxObject* PuxSaveData::loadGame(PuxString* baseName, int32_t slot, PuxData** thumbnail,
                                 const PuxCipherKey* key) {
    // Cleared first, so the caller sees null on every failure path. The thumbnail is read only
    // when the slot's value loaded.
    if (thumbnail != nullptr) *thumbnail = nullptr;
    beginRead();
    PuxString* thumbnailName = nullptr;
    PuxString* slotName = baseName != nullptr ? slotFileNames(baseName, slot, &thumbnailName) : nullptr;
    PuxObject* value = slotName != nullptr ? readValueFile(slotName, key) : nullptr;
    if (value != nullptr && thumbnail != nullptr && PuxSaveFileExists(thumbnailName))
        *thumbnail = readFile(thumbnailName, nullptr);
    return finishRead(value);
}

bool PuxSaveData::fileExists(PuxString* name) {
    beginRead();
    const bool exists = PuxSaveFileExists(name);
    hooks()->saveDataSucceeded();
    return exists;
}

// Names come before any waiting. A null or absolute base answers false without calling the hooks.
bool PuxSaveData::slotExists(PuxString* baseName, int32_t slot) {
    PuxString* slotName = baseName != nullptr ? slotFileNames(baseName, slot, nullptr) : nullptr;
    return slotName != nullptr && fileExists(slotName);
}

// pending is read under errorLock, so a busy service reports 1 even when an error is stored.
int32_t PuxSaveData::status() {
    std::lock_guard<std::mutex> guard(errorLock);
    if (pending.load(std::memory_order_acquire) > 0) return 1;
    return error.get() != nullptr ? 2 : 0;
}

PuxObject* PuxSaveData::lastError(bool clear) {
    std::lock_guard<std::mutex> guard(errorLock);
    // Retained and autoreleased, so the caller's object outlives a clear.
    PuxObject* found = PuxAutorelease(PuxRetain(error.get()));
    if (clear) error = nullptr;
    return found;
}

// The pool pointer is copied under the lock and the wait happens outside it, so queueing is not
// blocked while waiting. True means a failure is stored or a job was queued meanwhile.
bool PuxSaveData::waitUntilIdle() {
    KZThreadPool* running = nullptr;
    {
        std::lock_guard<std::mutex> guard(poolLock);
        running = pool;
    }
    if (running != nullptr) KZThreadPoolWaitForAllTasks(running);
    return status() != 0;
}

PuxString* PuxSaveData::slotFileNames(PuxString* baseName, int32_t slot, PuxString** thumbnailName) {
    if (thumbnailName != nullptr) *thumbnailName = nullptr;
    if (baseName == nullptr) return nullptr;
    const char* text = baseName->cString();
    // An empty base stops at text[0] and never reads text[1]. "C:saves" is rejected by its second
    // character.
    if (text[0] == '/' || (text[0] != 0 && text[1] == ':')) {
        PuxLogError("Absolute paths are not supported for save game filenames");
        return nullptr;
    }
    if (thumbnailName != nullptr) *thumbnailName = PuxStringWithFormat("%@%d.png", baseName, slot);
    return PuxStringWithFormat("%@%d.%s", baseName, slot, "save");
}

bool PuxSaveData::writeFile(PuxString* name, PuxData* data, const PuxCipherKey* key) {
    PuxString* path = PuxSaveFilePath(name);
    return path != nullptr && PuxWriteDataToFile(path, data, key);
}

// The binary form takes any value. Text is made only for a dictionary or an array; anything else
// writes nothing and answers false. Text goes through PuxSaveStringToFile, not writeFile.
bool PuxSaveData::writeValueFile(PuxString* name, PuxObject* value, const PuxCipherKey* key, bool binary,
                                 bool pretty) {
    if (value == nullptr) return false;
    if (binary) {
        PuxData* data = PuxDictionaryToBinaryData(value, 100);
        return data != nullptr && writeFile(name, data, key);
    }
    const int32_t flags = pretty ? PrettyTextFlags : PuxTextNoEnclosing;
    PuxString* text = nullptr;
    if (value->typeId() == PuxTypeDictionary)
        text = static_cast<PuxDictionary*>(value)->textWithIndent(0, flags);
    else if (value->typeId() == PuxTypeArray)
        text = static_cast<PuxArrayStorage*>(value)->textWithIndent(0, flags);
    PuxString* path = PuxSaveFilePath(name);
    return text != nullptr && path != nullptr && PuxSaveStringToFile(path, text, key);
}

PuxString* PuxSaveFilePath(PuxString* name) {
    if (name == nullptr) return nullptr;
    return PuxStringWithFormat("%@/%@", PuxSaveFolder(), name);
}

bool PuxSaveFileExists(PuxString* name) {
    PuxString* path = PuxSaveFilePath(name);
    return path != nullptr && PuxFileExists(path->cString());
}

bool PuxDeleteSaveFile(PuxString* name) {
    return PuxDeleteFile(PuxSaveFilePath(name));
}

// The installed service wins whenever one is set. The fallback is made on first call and never
// deleted, so its destructor never runs.
PuxSaveData* PuxSharedSaveData() {
    PuxSaveData* service = installedService.load(std::memory_order_acquire);
    if (service != nullptr) return service;
    // Kept for the life of the process: its worker may still run at exit.
    static PuxSaveData* fallback = new PuxSaveData();
    return fallback;
}

void PuxSetSharedSaveData(PuxSaveData* service) {
    installedService.store(service, std::memory_order_release);
}

// Each wrapper looks up PuxSharedSaveData at call time, so a service installed later is used from
// then on.
int32_t PuxSaveDataToSaveFolder(PuxString* name, PuxData* data, const PuxCipherKey* key) {
    return PuxSharedSaveData()->saveData(name, data, key);
}

// Always pretty, unlike the service's own saveDictionary, which leaves pretty to the caller.
int32_t PuxSaveDictionary(PuxString* name, PuxDictionary* dictionary, const PuxCipherKey* key, bool binary) {
    return PuxSharedSaveData()->saveDictionary(name, dictionary, key, binary, true);
}

int32_t PuxSaveGame(PuxString* baseName, int32_t slot, PuxObject* value, PuxData* thumbnail,
                    const PuxCipherKey* key) {
    return PuxSharedSaveData()->saveGame(baseName, slot, value, thumbnail, key);
}

int32_t PuxCopyGame(PuxString* baseName, int32_t a, int32_t b) {
    return PuxSharedSaveData()->copyGame(baseName, a, b);
}

PuxData* PuxLoadSaveData(PuxString* name, const PuxCipherKey* key) {
    return PuxSharedSaveData()->loadData(name, key);
}

PuxObject* PuxLoadSaveDictionary(PuxString* name, const PuxCipherKey* key) {
    return PuxSharedSaveData()->loadDictionary(name, key);
}

PuxObject* PuxLoadGame(PuxString* baseName, int32_t slot, PuxData** thumbnail, const PuxCipherKey* key) {
    return PuxSharedSaveData()->loadGame(baseName, slot, thumbnail, key);
}

bool PuxSlotExists(PuxString* baseName, int32_t slot) {
    return PuxSharedSaveData()->slotExists(baseName, slot);
}

int32_t PuxSaveDataStatus() {
    return PuxSharedSaveData()->status();
}

PuxObject* PuxSaveDataLastError(bool clear) {
    return PuxSharedSaveData()->lastError(clear);
}

// Same result as waitUntilIdle: true when a failure is stored or work is still pending.
bool PuxSaveDataWaitUntilIdle() {
    return PuxSharedSaveData()->waitUntilIdle();
}
