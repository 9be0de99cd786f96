// Fuzzes the preference and save-slot readers through their real load paths: the input is written
// as "Prefs.json" (plain), as "save.bin" (under a test key record) and as a save slot in a
// temporary save folder, then loaded by a file-backed store and by the save-data service. A store
// must come up (empty when the file is damaged) and answer reads; nothing may crash.
#include "fuzz/support/FuzzSupport.h"

#include "engine/app/PuxPreferenceStore.h"
#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "runtime/KZRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string saveFolder;
PuxCipherKey testKey;

void writeFile(const char* name, const uint8_t* bytes, size_t size) {
    const std::string path = saveFolder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(bytes, 1, size, file) != size) std::abort();
    std::fclose(file);
}

void readStore(const char* name, intptr_t mode) {
    PuxFilePreferences store(name);
    store.setStorageMode(mode);
    store.getInt("audio/volume", 7);
    store.getString("language", nullptr);
    store.getProtectedString("secret", "mask", nullptr);
    store.getColor("tint", PuxColor{});
    store.text();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    if (!KZRuntimeIsInitialized()) KZRuntimeInit(1);
    char pattern[] = "/tmp/fuzz_preferences.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    saveFolder = pattern;
    PuxSetSaveFolder(PuxNewKept<PuxString>(saveFolder.c_str()));
    for (int index = 0; index < 16; ++index)
        testKey.bytes[index] = uint8_t(0x5A + index * 29);
    testKey.bytes[PuxCipherKeyModeIndex] = 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 1 << 20) return 0;
    PuxAutoreleaseScope scope;
    writeFile("Prefs.json", bytes, size);
    readStore("Prefs.json", 0);
    writeFile("save.bin", bytes, size);
    readStore("save.bin", reinterpret_cast<intptr_t>(&testKey));

    writeFile("Slot1.save", bytes, size);
    PuxData* thumbnail = nullptr;
    PuxSharedSaveData()->loadGame(PuxNew<PuxString>("Slot"), 1, &thumbnail, nullptr);
    PuxSharedSaveData()->loadGame(PuxNew<PuxString>("Slot"), 1, &thumbnail, &testKey);
    PuxSharedSaveData()->lastError(true);
    return 0;
}
