// The file-backed preference stores on a fresh save folder: the group and no-change rules, the
// exact pretty text of "Prefs.json", the enciphered "save.bin" and its restart, protected strings,
// and a damaged file moved aside instead of being overwritten.
#include "tests/engine/app/SaveFolderTest.h"

#include "engine/app/PuxPreferenceStore.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxNumber.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using PreferenceStoreTest = SaveFolderTest;

// Holds every job back a moment, so that a caller which does not wait for the worker reads the
// folder before the job has written it.
class SlowHooks : public PuxSaveDataHooks {
public:
    // Each job waits 100 ms before it writes.
    void saveDataBegan() override { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
};

// The test expects that a zero or false value creates neither the key nor its "audio" group. Once
// the group holds a key, a zero value is stored like any other.
TEST_F(PreferenceStoreTest, DefaultsLeaveNoGroupAndZeroStoresNothing) {
    PuxFilePreferences store("Prefs.json");
    EXPECT_EQ(store.getInt("audio/volume", 7), 7);
    EXPECT_FALSE(store.hasKey("audio"));
    store.setInt("audio/volume", 0);
    store.setFloat("audio/gain", 0);
    store.setBool("audio/mute", false);
    EXPECT_FALSE(store.hasKey("audio"));
    store.setBool("audio/mute", true);
    EXPECT_TRUE(store.hasKey("audio/mute"));
    store.setInt("audio/volume", 0);
    EXPECT_TRUE(store.hasKey("audio/volume"));
}

// Opening a store that has no file creates an empty file at once. The save waits for the worker,
// so the file can be checked as soon as the block ends.
TEST_F(PreferenceStoreTest, FirstRunWritesAnEmptyFileAndSavesArePrettyText) {
    {
        PuxFilePreferences store("Prefs.json");
        EXPECT_FALSE(store.hasKey("anything"));
        EXPECT_TRUE(exists("Prefs.json"));
        EXPECT_EQ(folder.read("Prefs.json"), "");
        store.setInt("audio/volume", 3);
        EXPECT_TRUE(store.save(PuxUserPrefsSaveWait));
    }
    // The saved text has no outer braces, unquoted keys, nested groups indented four spaces and
    // CRLF line ends.
    EXPECT_EQ(folder.read("Prefs.json"), "audio: {\r\n    volume: 3\r\n}\r\n");
    PuxFilePreferences restarted("Prefs.json");
    EXPECT_EQ(restarted.getInt("audio/volume", 0), 3);
}

// After the save the file is removed. Setting the same value again must not mark the store
// changed, so save(0) writes nothing; only the forced flag writes it anyway.
TEST_F(PreferenceStoreTest, AnEqualValueLeavesTheStoreClean) {
    PuxFilePreferences store("Prefs.json");
    store.setFloat("scale", 1.5f);
    EXPECT_TRUE(store.save(PuxUserPrefsSaveWait));
    std::remove((folder / "Prefs.json").c_str());
    store.setFloat("scale", 1.5f);
    EXPECT_FALSE(store.changed());
    EXPECT_FALSE(store.save(0));
    // Waiting lets any queued job finish, so the file's absence is not a race.
    service->waitUntilIdle();
    EXPECT_FALSE(exists("Prefs.json"));
    EXPECT_TRUE(store.save(PuxUserPrefsSaveForced | PuxUserPrefsSaveWait));
    EXPECT_TRUE(exists("Prefs.json"));
}

// An in-memory store. A slash in a key makes nested groups, and the returned group also takes a
// slash path.
TEST_F(PreferenceStoreTest, PathsArraysAndStringsReadAsNumbers) {
    PuxUserPrefs store;
    store.setInt("a/first", 1);
    store.setInt("a/b/c", 5);
    PuxDictionary* group = store.getObject("a", nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->intForKey("b/c", 0), 5);

    auto* mixed = PuxNew<PuxArray<PuxObject*>>();
    mixed->addObject(text("x"));
    mixed->addObject(PuxNumberWithInt(2));
    // An array with any non-string item is refused: nullptr comes back and nothing is stored. An
    // array of strings is stored and returned as the same pointer, and nullptr removes the key.
    EXPECT_EQ(store.setStringArray("list", mixed), nullptr);
    EXPECT_FALSE(store.hasKey("list"));
    auto* names = PuxNew<PuxArray<PuxObject*>>();
    names->addObject(text("x"));
    names->addObject(text("y"));
    EXPECT_EQ(store.setStringArray("list", names), names);
    EXPECT_TRUE(store.hasKey("list"));
    store.setStringArray("list", nullptr);
    EXPECT_FALSE(store.hasKey("list"));

    // A string value is converted instead of falling back to the default, so "true" reads as false
    // even with a default of true.
    store.setString("flag", text("true"));
    EXPECT_FALSE(store.getBool("flag", true));
    EXPECT_TRUE(store.isString("flag"));
    EXPECT_FALSE(store.isNumber("flag"));
    EXPECT_TRUE(store.isNumber("a/first"));
}

// A colour is stored as text in braces and parsed back. save(0) on this store clears the changed
// flag, so the next check sees that writing an equal colour changes nothing.
TEST_F(PreferenceStoreTest, KeyFormValues) {
    PuxUserPrefs store;
    store.setColor("tint", PuxColor{1, 0.5f, 0, 1});
    EXPECT_STREQ(store.getString("tint", nullptr)->cString(), "{1,0.5,0,1}");
    const PuxColor tint = store.getColor("tint", PuxColor{});
    EXPECT_FLOAT_EQ(tint.g, 0.5f);
    store.save(0);
    store.setColor("tint", PuxColor{1, 0.5f, 0, 1});
    EXPECT_FALSE(store.changed());
    store.setRect("area", PuxRect{{1, 2}, {3, 4}});
    EXPECT_FLOAT_EQ(store.getRect("area", PuxRect{}).corner.y, 4);
    store.setPoint("spot", PuxPoint{5, 6});
    EXPECT_FLOAT_EQ(store.getPoint("spot", PuxPoint{}).x, 5);
    // A point is stored as text, so asking for it as data or as a group gives the default.
    EXPECT_EQ(store.getData("spot", nullptr), nullptr);
    EXPECT_EQ(store.getObject("spot", nullptr), nullptr);
    store.clear();
    EXPECT_FALSE(store.hasKey("tint"));
    EXPECT_TRUE(store.changed());
}

// The stored text carries a check, so editing one character makes the read return the very
// fallback pointer. A store with no mask works too.
TEST_F(PreferenceStoreTest, ProtectedStringsDetectEdits) {
    PuxUserPrefs store;
    PuxString* fallback = text("fallback");
    store.setProtectedString("secret", "mask", text("gold=12"));
    EXPECT_STREQ(store.getProtectedString("secret", "mask", fallback)->cString(), "gold=12");
    store.setProtectedString("plain", nullptr, text("silver"));
    EXPECT_STREQ(store.getProtectedString("plain", nullptr, fallback)->cString(), "silver");

    std::string edited = store.getString("secret", nullptr)->cString();
    // Swapping the third character for another letter always changes the stored text.
    edited[2] = edited[2] == 'a' ? 'b' : 'a';
    store.setString("secret", text(edited.c_str()));
    EXPECT_EQ(store.getProtectedString("secret", "mask", fallback), fallback);
    EXPECT_EQ(store.getProtectedString("missing", "mask", fallback), fallback);
    // Another mask or another checksum start reads as the default too.
    EXPECT_EQ(store.getProtectedString("plain", "mask", fallback), fallback);
    // Changing the checksum start makes a value written under the old start fail its check.
    // Resetting it makes the value read again.
    PuxSetProtectedStringCrcStart(12345);
    EXPECT_EQ(store.getProtectedString("plain", nullptr, fallback), fallback);
    PuxSetProtectedStringCrcStart(0, true);
    EXPECT_STREQ(store.getProtectedString("plain", nullptr, fallback)->cString(), "silver");
}

// Storage mode 1 enciphers the file in 8-byte blocks, so the name must not appear in the stored
// bytes.
TEST_F(PreferenceStoreTest, PrivateStoreIsEncipheredAndSurvivesARestart) {
    std::string savedText;
    {
        PuxFilePreferences store("save.bin");
        store.setStorageMode(1);
        store.setInt("achievements/wins", 3);
        store.setString("name", text("Wren"));
        EXPECT_TRUE(store.save(PuxUserPrefsSaveWait));
        savedText = store.text()->cString();
        const std::string stored = folder.read("save.bin");
        EXPECT_EQ(stored.size() % 8, 0u);
        EXPECT_EQ(stored.find("Wren"), std::string::npos);
    }
    int status = 0;
    // The separate reader, given the key record, must find the same values, which checks the file
    // format apart from the store's own code.
    const std::string report =
        RunSaveFilesReader("--key " + KeyRecordHex(first) + " " + (folder / "save.bin"), &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find("\"value\": {\"achievements\": {\"wins\": 3}, \"name\": \"Wren\"}"),
              std::string::npos)
        << report;
    // A store restarted in the same mode reads back the same text as before, and no damaged copy
    // is made.
    PuxFilePreferences restarted("save.bin");
    restarted.setStorageMode(1);
    EXPECT_EQ(restarted.getInt("achievements/wins", 0), 3);
    EXPECT_EQ(std::string(restarted.text()->cString()), savedText);
    EXPECT_STREQ(restarted.getCString("name", ""), "Wren");
    EXPECT_FALSE(exists("save.bin.bad"));
}

// Even an empty private store is written when it is opened, as 16 bytes, and it reads back without
// an error or a moved-aside copy.
TEST_F(PreferenceStoreTest, AnEmptyPrivateStoreReadsBackEmpty) {
    {
        PuxFilePreferences store("save.bin");
        store.setStorageMode(1);
        EXPECT_FALSE(store.hasKey("x"));
    }
    EXPECT_EQ(folder.read("save.bin").size(), 16u);
    PuxFilePreferences second("save.bin");
    second.setStorageMode(1);
    EXPECT_FALSE(second.hasKey("x"));
    EXPECT_FALSE(exists("save.bin.bad"));
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(PreferenceStoreTest, ADamagedFileIsMovedAsideNotOverwritten) {
    {
        PuxFilePreferences store("save.bin");
        store.setStorageMode(1);
        store.setInt("achievements/wins", 3);
        store.save(PuxUserPrefsSaveWait);
    }
    folder.write("save.bin.bad", "an older copy");
    std::string stored = folder.read("save.bin");
    // Flipping one bit inside the enciphered bytes makes the file fail to load.
    stored[5] = char(stored[5] ^ 0x20);
    folder.write("save.bin", stored);

    // The store loads its defaults. The damaged bytes replace the older .bad copy, an error names
    // that copy, and a fresh empty 16-byte store takes the file's place.
    PuxFilePreferences damaged("save.bin");
    damaged.setStorageMode(1);
    EXPECT_EQ(damaged.getInt("achievements/wins", 0), 0);
    EXPECT_EQ(folder.read("save.bin.bad"), stored);
    ASSERT_FALSE(app.errors.empty());
    EXPECT_NE(app.errors.back().find("save.bin.bad"), std::string::npos);
    // The empty store was written in place of the damaged one.
    EXPECT_EQ(folder.read("save.bin").size(), 16u);

    // A changed mode (another record) is damage of the same kind.
    PuxFilePreferences otherKey("save.bin");
    // Mode 2 cannot read the file written in mode 1, so it is treated as damaged and moved aside
    // again.
    otherKey.setStorageMode(2);
    EXPECT_FALSE(otherKey.hasKey("achievements"));
    EXPECT_TRUE(exists("save.bin.bad"));
}

TEST_F(PreferenceStoreTest, ADamagedFileThatCannotBeMovedIsLeftInPlace) {
    {
        PuxFilePreferences store("save.bin");
        store.setStorageMode(1);
        store.setInt("achievements/wins", 3);
        store.save(PuxUserPrefsSaveWait);
    }
    std::string stored = folder.read("save.bin");
    stored[5] = char(stored[5] ^ 0x20);
    folder.write("save.bin", stored);
    // A folder that is not empty stands where the damaged file would be moved.
    ASSERT_TRUE(std::filesystem::create_directory(folder / "save.bin.bad"));
    folder.write("save.bin.bad/kept", "x");

    PuxFilePreferences damaged("save.bin");
    damaged.setStorageMode(1);
    EXPECT_EQ(damaged.getInt("achievements/wins", 0), 0);
    ASSERT_FALSE(app.errors.empty());
    EXPECT_NE(app.errors.back().find("could not be read or moved aside"), std::string::npos);
    // Until the player changes something, saving is refused, so the damaged bytes stay as the only
    // copy.
    EXPECT_FALSE(damaged.save(0));
    service->waitUntilIdle();
    EXPECT_EQ(folder.read("save.bin"), stored) << "the only copy is not overwritten";

    // A change the player makes is saved as usual.
    damaged.setInt("achievements/wins", 1);
    EXPECT_TRUE(damaged.save(PuxUserPrefsSaveWait));
    EXPECT_NE(folder.read("save.bin"), stored);
}

// The slow hooks keep the save queued while the second store opens. The second store must still
// see volume 5, not the missing file.
TEST_F(PreferenceStoreTest, ANewStoreReadsASaveStillQueued) {
    SlowHooks slow;
    PuxSaveData slowService(&slow);
    PuxFilePreferences first("Prefs.json", &slowService);
    first.setInt("volume", 5);
    // The first run's empty file is gone; the queued save is the only thing that writes one.
    std::remove((folder / "Prefs.json").c_str());
    EXPECT_TRUE(first.save(0));

    PuxFilePreferences second("Prefs.json", &slowService);
    EXPECT_EQ(second.getInt("volume", 0), 5);
    slowService.waitUntilIdle();
    EXPECT_EQ(folder.read("Prefs.json"), "volume: 5\r\n");
}

// With no file name, values are not kept, reads give defaults and even a forced save fails.
TEST_F(PreferenceStoreTest, StoreWithoutAFileNameAnswersDefaults) {
    PuxFilePreferences store(nullptr);
    store.setInt("a", 4);
    EXPECT_EQ(store.getInt("a", 9), 9);
    EXPECT_FALSE(store.save(PuxUserPrefsSaveForced));
}

// Loading from bytes replaces the values without marking the store changed. A null buffer answers
// 1 and keeps the current values.
TEST_F(PreferenceStoreTest, ValuesFromBytesAndText) {
    PuxFilePreferences store("Prefs.json");
    const char bytes[] = "b: 2\r\na: {\r\n    c: x\r\n}\r\n";
    EXPECT_EQ(store.setValuesFromBytes(bytes, int32_t(sizeof bytes - 1)), 0);
    EXPECT_FALSE(store.changed());
    EXPECT_EQ(store.getInt("b", 0), 2);
    EXPECT_STREQ(store.getCString("a/c", ""), "x");
    EXPECT_EQ(store.setValuesFromBytes(nullptr, 0), 1);
    EXPECT_EQ(store.getInt("b", 0), 2);
    const std::string written = store.text()->cString();
    // The unquoted x is written back in quotes.
    EXPECT_NE(written.find("c: \"x\""), std::string::npos) << written;
}

// Installing swaps the public store for a file-backed one, the termination call saves both stores,
// and removing them restores the previous pointer.
TEST_F(PreferenceStoreTest, InstalledStoresAndTermination) {
    PuxUserPrefs* before = PuxPublicPreferences();
    PuxInstallFilePreferences(1);
    EXPECT_NE(PuxPublicPreferences(), before);
    PuxPublicPreferences()->setInt("volume", 3);
    PuxPrivatePreferences()->setInt("wins", 2);
    PuxSaveStoresAtTermination();
    service->waitUntilIdle();
    EXPECT_EQ(folder.read("Prefs.json"), "volume: 3\r\n");
    EXPECT_EQ(folder.read("save.bin").size() % 8, 0u);
    PuxRemoveFilePreferences();
    EXPECT_EQ(PuxPublicPreferences(), before);
}

// Because of the slow hooks, the file can only be there right after the termination call if that
// call waited for the jobs. The shared service is put back at the end so later tests use the
// fixture's.
TEST_F(PreferenceStoreTest, TerminationWaitsForTheFinalSaves) {
    SlowHooks slow;
    PuxSaveData slowService(&slow);
    PuxSetSharedSaveData(&slowService);
    PuxInstallFilePreferences(1);
    PuxPublicPreferences()->setInt("volume", 3);
    EXPECT_EQ(PuxPrivatePreferences()->getInt("wins", 0), 0);
    PuxSaveStoresAtTermination();
    EXPECT_EQ(slowService.status(), 0);
    EXPECT_EQ(folder.read("Prefs.json"), "volume: 3\r\n");
    PuxRemoveFilePreferences();
    PuxSetSharedSaveData(service);
}

} // namespace
