// Creating and starting a studio system, and loading banks: through file callbacks that count
// their reads and answer short reads or failures, with the right and a wrong key, cut anywhere,
// split in three files loaded in any order, twice, and after an unload.
#include "tests/sys/fmod/FmodTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace FmodTest;

// The file callbacks of these tests serve one file from memory, in the way a case asks.
enum class Serving {
    Honest,
    // Reports 5000 bytes more than there are; reads still end short at the true end.
    OverstatedSize,
    // Returns FMOD_ERR_FILE_ENDOFDATA with the short last read instead of FMOD_OK.
    EndOfDataOnLastRead,
    // Gives at most half of each read asked for, so even the first read is short.
    HalfOfEachRead,
    OpenFails,
    ReadFails,
    SeekFails
};

// The one file the callbacks serve, with counters the tests check.
struct ServedFile {
    std::vector<uint8_t> bytes;
    Serving serving = Serving::Honest;
    int reads = 0;
    int opens = 0;
    int closes = 0;
    // The next byte to read. Open resets it and seek sets it, even past the end.
    size_t position = 0;
};

// Global because the callbacks ignore their handle and user-data arguments. Each case assigns a
// fresh ServedFile, which zeroes the counters.
ServedFile served;

FMOD_RESULT openServed(const char*, unsigned int* size, void** handle, void*) {
    ++served.opens;
    // Fails before touching size or handle, and the test expects no close after it.
    if (served.serving == Serving::OpenFails) return FMOD_ERR_FILE_NOTFOUND;
    *size = unsigned(served.bytes.size()) + (served.serving == Serving::OverstatedSize ? 5000u : 0u);
    *handle = &served;
    served.position = 0;
    return FMOD_OK;
}

FMOD_RESULT closeServed(void*, void*) {
    ++served.closes;
    return FMOD_OK;
}

FMOD_RESULT readServed(void*, void* buffer, unsigned int size, unsigned int* read, void*) {
    // Counted before any failure, so a failing read still counts.
    ++served.reads;
    if (served.serving == Serving::ReadFails) return FMOD_ERR_FILE_BAD;
    // The inner min clamps a position past the end to the end, so count is 0 there instead of
    // wrapping round.
    size_t count =
        std::min<size_t>(size, served.bytes.size() - std::min(served.position, served.bytes.size()));
    if (served.serving == Serving::HalfOfEachRead) count = std::min<size_t>(count, size / 2);
    std::memcpy(buffer, served.bytes.data() + served.position, count);
    served.position += count;
    *read = unsigned(count);
    // The bytes are still delivered; only the result says that the data ended.
    if (served.serving == Serving::EndOfDataOnLastRead && count < size) return FMOD_ERR_FILE_ENDOFDATA;
    return FMOD_OK;
}

FMOD_RESULT seekServed(void*, unsigned int position, void*) {
    if (served.serving == Serving::SeekFails) return FMOD_ERR_FILE_COULDNOTSEEK;
    served.position = position;
    return FMOD_OK;
}

// The buffer size given to SetFileSystem. The honest case expects one read per started block.
constexpr int BlockSize = 1000;

void serveThroughCallbacks(SoundSystem& sound) {
    ASSERT_EQ(FMOD_System_SetFileSystem(sound.core, openServed, closeServed, readServed, seekServed, nullptr,
                                        nullptr, BlockSize),
              FMOD_OK);
}

// Loads the served file under a fixed name that the callbacks ignore. The bank out pointer is
// optional.
FMOD_RESULT loadServed(SoundSystem& sound, FMOD_STUDIO_BANK** bank = nullptr) {
    FMOD_STUDIO_BANK* loaded = nullptr;
    const FMOD_RESULT result =
        FMOD_Studio_System_LoadBankFile(sound.studio, "served.bank", FMOD_STUDIO_LOAD_BANK_NORMAL, &loaded);
    if (bank != nullptr) *bank = loaded;
    return result;
}

TEST(FmodSystem, CreationChecksTheHeaderVersionAndStartUpItsArguments) {
    FMOD_STUDIO_SYSTEM* studio = nullptr;
    // A header version the system refuses; the out pointer stays null.
    EXPECT_EQ(FMOD_Studio_System_Create(&studio, 0x20306), FMOD_ERR_HEADER_MISMATCH);
    EXPECT_EQ(studio, nullptr);
    EXPECT_EQ(FMOD_Studio_System_Create(nullptr, FMOD_VERSION), FMOD_ERR_INVALID_PARAM);

    ASSERT_EQ(FMOD_Studio_System_Create(&studio, FMOD_VERSION), FMOD_OK);
    FMOD_STUDIO_BANK* bank = nullptr;
    // Loading a bank before Initialize is refused.
    EXPECT_EQ(FMOD_Studio_System_LoadBankFile(studio, "x.bank", 0, &bank), FMOD_ERR_STUDIO_UNINITIALIZED);
    FMOD_STUDIO_ADVANCEDSETTINGS settings{};
    // cbsize must hold the structure's size, which is 32 bytes here.
    EXPECT_EQ(FMOD_Studio_System_GetAdvancedSettings(studio, &settings), FMOD_ERR_INVALID_PARAM) << "no size";
    settings.cbsize = sizeof settings;
    EXPECT_EQ(sizeof settings, 32u);
    EXPECT_EQ(FMOD_Studio_System_GetAdvancedSettings(studio, &settings), FMOD_OK);
    // The key is taken but never read back: Get afterwards answers with a null key.
    settings.encryptionkey = "some key";
    EXPECT_EQ(FMOD_Studio_System_SetAdvancedSettings(studio, &settings), FMOD_OK);
    EXPECT_EQ(FMOD_Studio_System_GetAdvancedSettings(studio, &settings), FMOD_OK);
    EXPECT_EQ(settings.encryptionkey, nullptr) << "the key is not kept";

    ASSERT_EQ(FmodStandIn_SetOutput(studio, FmodStandInOutputNull), FMOD_OK);
    // Zero channels are refused and 8 succeed. A second Initialize, or any SetAdvancedSettings
    // after it, gives FMOD_ERR_INITIALIZED.
    EXPECT_EQ(FMOD_Studio_System_Initialize(studio, 0, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(FMOD_Studio_System_Initialize(studio, 8, 0, 0, nullptr), FMOD_OK);
    EXPECT_EQ(FMOD_Studio_System_Initialize(studio, 8, 0, 0, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(FMOD_Studio_System_SetAdvancedSettings(studio, &settings), FMOD_ERR_INITIALIZED);
    FMOD_SYSTEM* core = nullptr;
    ASSERT_EQ(FMOD_Studio_System_GetCoreSystem(studio, &core), FMOD_OK);
    unsigned int version = 0, build = 0;
    EXPECT_EQ(FMOD_System_GetVersion(core, &version, &build), FMOD_OK);
    EXPECT_EQ(version, 0x20307u);

    // Release frees both systems, so the studio and core handles both go invalid and a second
    // release is refused.
    EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_OK);
    EXPECT_EQ(FMOD_Studio_System_Update(studio), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_GetVersion(core, &version, &build), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_ERR_INVALID_HANDLE);
}

TEST(FmodBanks, LoadThroughFileCallbacksThatReadShortOrFail) {
    struct Case {
        Serving serving;
        FMOD_RESULT result;
    };
    // Each case loads the master bank through the callbacks in one serving mode. The loader takes
    // any short read as the end of the data.
    const Case cases[] = {
        {Serving::Honest, FMOD_OK},
        // A short read is the end of the data, whatever size the file claimed.
        {Serving::OverstatedSize, FMOD_OK},
        {Serving::EndOfDataOnLastRead, FMOD_OK},
        // ... so one that comes too early leaves a cut bank.
        {Serving::HalfOfEachRead, FMOD_ERR_FILE_BAD},
        {Serving::OpenFails, FMOD_ERR_FILE_NOTFOUND},
        {Serving::ReadFails, FMOD_ERR_FILE_BAD},
        {Serving::SeekFails, FMOD_ERR_FILE_COULDNOTSEEK},
    };
    // More than ten blocks, so the read count checked below is well above one.
    const std::vector<uint8_t> bank = readBytes(fixtureBanks().master + ".bank");
    ASSERT_GT(bank.size(), size_t(10 * BlockSize));
    for (const Case& test : cases) {
        SoundSystem sound;
        serveThroughCallbacks(sound);
        // A fresh ServedFile per case clears the counters. The braces fill bytes first, then
        // serving.
        served = ServedFile{bank, test.serving};
        EXPECT_EQ(loadServed(sound), test.result) << int(test.serving);
        EXPECT_EQ(served.opens, 1);
        // Every successful open is closed exactly once, failed loads included.
        EXPECT_EQ(served.closes, test.serving == Serving::OpenFails ? 0 : 1);
        // The read count is the size divided by 1000, rounded up. A 10500-byte bank would take 11
        // reads, the last of 500 bytes, and none after it.
        if (test.serving == Serving::Honest) {
            // Never a read past the size the file reported.
            EXPECT_EQ(served.reads, int((bank.size() + BlockSize - 1) / BlockSize));
            FMOD_STUDIO_EVENTDESCRIPTION* tone = sound.event("event:/tone");
            EXPECT_NE(tone, nullptr);
        }
    }
}

// A bank's key must match. With another key set, the load fails with FMOD_ERR_FORMAT and the bank
// out pointer is null.
TEST(FmodBanks, ABankBuiltWithAnotherKeyDoesNotLoad) {
    const std::string file = fixtureBanks().master + ".bank";
    FMOD_STUDIO_SYSTEM* studio = nullptr;
    ASSERT_EQ(FMOD_Studio_System_Create(&studio, FMOD_VERSION), FMOD_OK);
    FMOD_STUDIO_ADVANCEDSETTINGS settings{};
    settings.cbsize = sizeof settings;
    settings.encryptionkey = "another key";
    ASSERT_EQ(FMOD_Studio_System_SetAdvancedSettings(studio, &settings), FMOD_OK);
    ASSERT_EQ(FmodStandIn_SetOutput(studio, FmodStandInOutputNull), FMOD_OK);
    ASSERT_EQ(FMOD_Studio_System_Initialize(studio, 8, 0, 0, nullptr), FMOD_OK);
    FMOD_STUDIO_BANK* bank = nullptr;
    EXPECT_EQ(FMOD_Studio_System_LoadBankFile(studio, file.c_str(), 0, &bank), FMOD_ERR_FORMAT);
    EXPECT_EQ(bank, nullptr);
    EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_OK);

    // Without a key no bank loads; with the right one the same file does.
    ASSERT_EQ(FMOD_Studio_System_Create(&studio, FMOD_VERSION), FMOD_OK);
    ASSERT_EQ(FmodStandIn_SetOutput(studio, FmodStandInOutputNull), FMOD_OK);
    ASSERT_EQ(FMOD_Studio_System_Initialize(studio, 8, 0, 0, nullptr), FMOD_OK);
    // There is no SetAdvancedSettings here, so no key is set, and the same file still fails.
    EXPECT_EQ(FMOD_Studio_System_LoadBankFile(studio, file.c_str(), 0, &bank), FMOD_ERR_FORMAT);
    EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_OK);
    // SoundSystem's own setup loads the file, so the file itself is loadable.
    SoundSystem sound;
    EXPECT_NE(sound.load(file), nullptr);
}

TEST(FmodBanks, ABankCutAnywhereGivesAnErrorAndLeavesNothingLoaded) {
    // The tiny bank keeps the byte-by-byte loop short.
    const std::vector<uint8_t> whole = readBytes(fixtureBanks().tiny + ".bank");
    ASSERT_GT(whole.size(), 100u);
    SoundSystem sound;
    serveThroughCallbacks(sound);
    // One system serves every length, so a cut bank left loaded would show up in the loads that
    // follow.
    for (size_t length = 0; length < whole.size(); ++length) {
        served = ServedFile{std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length))};
        FMOD_STUDIO_BANK* bank = nullptr;
        const FMOD_RESULT result = loadServed(sound, &bank);
        // Very short cuts fail the format check and longer ones fail as bad files. Either way, no
        // bank handle comes back.
        EXPECT_TRUE(result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT)
            << "cut at " << length << ": " << result;
        EXPECT_EQ(bank, nullptr);
    }
    served = ServedFile{whole};
    // A leftover from a cut attempt would make this load fail with FMOD_ERR_EVENT_ALREADY_LOADED,
    // as the load-once test shows.
    EXPECT_EQ(loadServed(sound), FMOD_OK) << "nothing of the cut ones stayed loaded";
}

TEST(FmodBanks, SplitFilesLoadInAnyOrder) {
    const std::string base = fixtureBanks().split;
    std::vector<std::string> files = {base + ".bank", base + ".strings.bank", base + ".assets.bank"};
    // Sorted first, so next_permutation walks all 3! = 6 orders before it returns false.
    std::sort(files.begin(), files.end());
    do {
        SoundSystem sound;
        // Which parts have been loaded so far in this order.
        bool structure = false, paths = false, audio = false;
        for (const std::string& file : files) {
            ASSERT_NE(sound.load(file), nullptr) << file;
            structure = structure || file == base + ".bank";
            paths = paths || file == base + ".strings.bank";
            audio = audio || file == base + ".assets.bank";
            FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
            // An event path resolves only once both the structure and the paths are in.
            EXPECT_EQ(FMOD_Studio_System_GetEvent(sound.studio, "event:/tone", &description),
                      structure && paths ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND);
            FMOD_STUDIO_SOUND_INFO info;
            // The audio-table key resolves as soon as the assets file is in, whatever else is
            // loaded.
            EXPECT_EQ(FMOD_Studio_System_GetSoundInfo(sound.studio, "line1", &info),
                      audio ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND);
        }
        // With every part in, the tone must play on the core's first channel after one update.
        sound.start("event:/tone");
        sound.update();
        FMOD_CHANNEL* channel = nullptr;
        ASSERT_EQ(FMOD_System_GetChannel(sound.core, 0, &channel), FMOD_OK);
        FMOD_BOOL playing = 0;
        EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
        EXPECT_TRUE(playing) << "the tone plays once every part is in";
    } while (std::next_permutation(files.begin(), files.end()));
}

TEST(FmodBanks, APartLoadsOnceAndItsHandlesGoWhenItUnloads) {
    SoundSystem sound;
    FMOD_STUDIO_BANK* bank = sound.load(fixtureBanks().master + ".bank");
    FMOD_STUDIO_BANK* again = nullptr;
    // Loading the same file a second time is refused with FMOD_ERR_EVENT_ALREADY_LOADED.
    EXPECT_EQ(
        FMOD_Studio_System_LoadBankFile(sound.studio, (fixtureBanks().master + ".bank").c_str(), 0, &again),
        FMOD_ERR_EVENT_ALREADY_LOADED);
    FMOD_STUDIO_EVENTDESCRIPTION* tone = sound.event("event:/tone");
    FMOD_STUDIO_BUS* sfx = sound.bus("bus:/sfx");

    // Unloading makes the bank, description and bus handles all invalid, and the event path
    // unknown.
    ASSERT_EQ(FMOD_Studio_Bank_Unload(bank), FMOD_OK);
    EXPECT_EQ(FMOD_Studio_Bank_Unload(bank), FMOD_ERR_INVALID_HANDLE);
    FMOD_BOOL is3D;
    EXPECT_EQ(FMOD_Studio_EventDescription_Is3D(tone, &is3D), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Studio_Bus_SetPaused(sfx, 1), FMOD_ERR_INVALID_HANDLE);
    FMOD_STUDIO_EVENTDESCRIPTION* missing = nullptr;
    EXPECT_EQ(FMOD_Studio_System_GetEvent(sound.studio, "event:/tone", &missing), FMOD_ERR_EVENT_NOTFOUND);

    // Reloading gives the event a new handle.
    sound.load(fixtureBanks().master + ".bank");
    EXPECT_NE(sound.event("event:/tone"), tone) << "a new handle, not the old one revived";
}

TEST(FmodBanks, WithoutCallbacksBanksComeFromTheFileSystem) {
    SoundSystem sound;
    FMOD_STUDIO_BANK* bank = nullptr;
    // No file callbacks are set, so the path goes to the file system. A missing file gives
    // FMOD_ERR_FILE_NOTFOUND and a null path gives FMOD_ERR_INVALID_PARAM.
    EXPECT_EQ(
        FMOD_Studio_System_LoadBankFile(sound.studio, (fixtureBanks().master + ".nothing").c_str(), 0, &bank),
        FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(FMOD_Studio_System_LoadBankFile(sound.studio, nullptr, 0, &bank), FMOD_ERR_INVALID_PARAM);
    EXPECT_NE(sound.load(fixtureBanks().master + ".bank"), nullptr);
}

} // namespace
