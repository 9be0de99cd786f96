// The sound service's start, ids, banks and shutdown over the fixture pack: banks stream through
// the pack's file callbacks, ids come from the launch's ranges and wrap, bank slots fill up to the
// spare slot, a bank's files unload together, and a shutdown forgets everything.
#include "tests/engine/app/PuxSoundTestFixture.h"

#include "engine/app/PuxPackedFile.h"
#include "engine/app/PuxSoundState.h"
#include "engine/foundation/PuxData.h"

#include <cstring>

namespace {

using PuxSoundInternal::soundState;

// With log level 3 and debug output on, FMOD's messages from start and from the bank's file
// callbacks reach stderr, which is captured over both calls.
TEST_F(SoundTest, StartLogsTheVersionAndStreamsTheMasterBankFromThePack) {
    PuxPublicPreferences()->setInt("soundLogLevel", 3);
    PuxLogSetDebugEnabled(true);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(PuxInitSound(true), 0);
    const uint32_t slot = PuxLoadSoundBankNamed("master", 0);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    // The master bank takes slot 1.
    EXPECT_EQ(slot, 1u);
    EXPECT_NE(debug.find("FMOD version: 2.3.7 (build "), std::string::npos) << debug;
    EXPECT_NE(debug.find("FMOD Opening 'master.bank"), std::string::npos) << debug;
    EXPECT_NE(debug.find("FMOD Reading "), std::string::npos);
    EXPECT_NE(debug.find("FMOD Closing"), std::string::npos);
    EXPECT_TRUE(heard("Streaming master"));
    EXPECT_EQ(PuxSoundLogLevel(-1), 3);
    EXPECT_TRUE(PuxHasSoundEvent("event:/tone"));
    EXPECT_FALSE(PuxHasSoundEvent("event:/none"));
    // Nothing but the pack holds the bank: it exists only scrambled there.
    EXPECT_EQ(PuxFindResourceCString("master.bank", nullptr), nullptr);
}

// The bank is read through the service's FMOD file callbacks, and every byte is compared with the
// packed entry as PuxReadPackedFile decodes it.
TEST_F(SoundTest, FileCallbacksGiveThePackEntryDescrambledAndMapFailures) {
    PuxPackedFile* entry = PuxFindPackedFile("master.bank");
    ASSERT_NE(entry, nullptr);
    PuxData* whole = PuxReadPackedFile(entry);
    ASSERT_NE(whole, nullptr);

    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(PuxSoundFileOpen("master.bank", &size, &handle, nullptr), FMOD_OK);
    EXPECT_EQ(size, whole->length);
    std::string head(64, '\0');
    unsigned int got = 0;
    ASSERT_EQ(PuxSoundFileRead(handle, head.data(), 64, &got, nullptr), FMOD_OK);
    EXPECT_EQ(head, std::string(reinterpret_cast<const char*>(whole->bytes), 64));
    // Seeking to ten bytes before the end and asking for 64 gives the last 10 bytes along with the
    // end-of-data result.
    ASSERT_EQ(PuxSoundFileSeek(handle, size - 10, nullptr), FMOD_OK);
    std::string tail(64, '\0');
    EXPECT_EQ(PuxSoundFileRead(handle, tail.data(), 64, &got, nullptr), FMOD_ERR_FILE_ENDOFDATA);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(tail.substr(0, 10), std::string(reinterpret_cast<const char*>(whole->bytes) + size - 10, 10));
    EXPECT_EQ(PuxSoundFileClose(handle, nullptr), FMOD_OK);

    // A missing file and null handles map to different FMOD file errors: not found, bad file and
    // could-not-seek.
    EXPECT_EQ(PuxSoundFileOpen("absent.bank", &size, &handle, nullptr), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(PuxSoundFileRead(nullptr, tail.data(), 4, &got, nullptr), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(PuxSoundFileSeek(nullptr, 0, nullptr), FMOD_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(PuxSoundFileClose(nullptr, nullptr), FMOD_ERR_FILE_BAD);
}

// Event ids start at 3000000 and grow by one per new path, and a path asked again gets its old id;
// instance ids start at 20000000.
TEST_F(SoundTest, EventIdsStayWithTheirPathAndInstanceIdsWrap) {
    startWithMaster();
    EXPECT_EQ(PuxSoundEventIdNamed("event:/tone"), 3000000);
    EXPECT_EQ(PuxSoundEventIdNamed("event:/loop"), 3000001);
    EXPECT_EQ(PuxSoundEventIdNamed("event:/tone"), 3000000);
    EXPECT_EQ(PuxSoundEventId(nullptr), 0);
    EXPECT_STREQ(PuxSoundEventName(3000001, nullptr)->cString(), "event:/loop");
    EXPECT_EQ(PuxSoundEventName(3000002, nullptr), nullptr);

    EXPECT_EQ(play("event:/tone"), 20000000);
    EXPECT_EQ(play("event:/tone"), 20000001);
    // Setting the range's third value to its end makes the next play get 29999999 and the one
    // after wrap to 20000000.
    PuxSetSoundIdRanges({3000000, 2147483647, 2147483647}, {20000000, 29999999, 29999999});
    EXPECT_EQ(play("event:/tone"), 29999999);
    EXPECT_EQ(play("event:/tone"), 20000000) << "the id after 29999999";
    // The last possible id is handed out once, and the range starts again without overflowing.
    EXPECT_EQ(PuxSoundEventIdNamed("event:/car"), 2147483647);
    EXPECT_EQ(PuxSoundEventIdNamed("event:/hum"), 3000000) << "the old holder of the id is replaced";
}

TEST_F(SoundTest, StartDisabledOrTwiceDoesNothing) {
    // A disabled start still answers 0 but makes no system, so bank loads fail and an unload
    // answers 1.
    EXPECT_EQ(PuxInitSound(false), 0);
    EXPECT_EQ(PuxSoundStudioSystem(), nullptr);
    EXPECT_EQ(PuxLoadSoundBankNamed("master", 0), PuxSoundBankFailed);
    EXPECT_EQ(PuxUnloadSoundBank(1), 1);
    ASSERT_EQ(PuxInitSound(true), 0);
    FMOD_STUDIO_SYSTEM* first = PuxSoundStudioSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(PuxIsSoundAvailable()) << "no bank yet";
    // A second start keeps the first system rather than making another.
    EXPECT_EQ(PuxInitSound(true), 0);
    EXPECT_EQ(PuxSoundStudioSystem(), first);
}

// Master is in 1, split in 2 and extra1 to extra7 in 3 to 9, so extra8 lands in spare slot 0 while
// the too-many warning is logged, and an eleventh bank fails with the ten-bank message.
TEST_F(SoundTest, TenBanksFillTheSpareSlotAndAnEleventhFails) {
    startWithMaster();
    EXPECT_EQ(PuxLoadSoundBankNamed("split", 0), 2u);
    for (uint32_t index = 1; index <= 7; ++index)
        EXPECT_EQ(PuxLoadSoundBankNamed(("extra" + std::to_string(index)).c_str(), 0), index + 2);
    EXPECT_FALSE(heard("Loading too many FMOD banks."));
    EXPECT_EQ(PuxLoadSoundBankNamed("extra8", 0), 0u);
    EXPECT_TRUE(heard("Loading too many FMOD banks."));
    EXPECT_EQ(PuxLoadSoundBankNamed("broken", 0), 0xFFFFFFFFu);
    EXPECT_TRUE(heard("Max of 10 banks allowed."));

    // The split bank's three files leave together, and it loads again into its slot.
    ASSERT_TRUE(PuxHasSoundEvent("event:/split/blip"));
    // Slot 2 holds split's three files, which unload together and come back into the same slot.
    EXPECT_EQ(PuxUnloadSoundBank(2), 0);
    EXPECT_FALSE(PuxHasSoundEvent("event:/split/blip"));
    EXPECT_EQ(PuxLoadSoundBankNamed("split", 0), 2u);
    EXPECT_TRUE(PuxHasSoundEvent("event:/split/blip"));
    EXPECT_EQ(soundState().banks[2].size(), 3u);
    EXPECT_FALSE(heard("FMOD error!"));

    // Unloading an empty slot 0, or slot 10 beyond the ten, still answers 0.
    EXPECT_EQ(PuxUnloadSoundBank(0), 0);
    EXPECT_FALSE(PuxHasSoundEvent("event:/extra8"));
    EXPECT_EQ(PuxUnloadSoundBank(0), 0) << "an empty slot";
    EXPECT_EQ(PuxUnloadSoundBank(10), 0) << "no such slot";
    EXPECT_EQ(PuxLoadSoundBankNamed("extra8", 0), 0u);
}

TEST_F(SoundTest, AnEventIdPlaysAgainOnceItsBankIsReloaded) {
    startWithMaster();
    ASSERT_EQ(PuxLoadSoundBankNamed("split", 0), 2u);
    const int32_t blip = PuxSoundEventIdNamed("event:/split/blip");
    const int32_t loop = PuxSoundEventIdNamed("event:/loop");
    ASSERT_NE(PuxPlaySoundEventDefault(blip, true), 0);
    ASSERT_NE(PuxPlaySoundEventDefault(loop, true), 0);
    update(20);

    // After its bank unloads the id stays, and plays fail only until the reload brings the event
    // back.
    ASSERT_EQ(PuxUnloadSoundBank(2), 0);
    EXPECT_EQ(PuxPlaySoundEventDefault(blip, true), 0);
    EXPECT_TRUE(heard("Can't load FMOD event event:/split/blip"));
    EXPECT_NE(PuxPlaySoundEventDefault(loop, true), 0) << "the other bank's events still play";

    ASSERT_EQ(PuxLoadSoundBankNamed("split", 0), 2u);
    EXPECT_EQ(PuxSoundEventIdNamed("event:/split/blip"), blip) << "the id stays";
    EXPECT_NE(PuxPlaySoundEventDefault(blip, true), 0);
    EXPECT_FALSE(heard("FMOD error!"));
}

// Without the optional flag, a failing strings file makes the whole bank fail, and its .bank is
// unloaded so slot 1 stays empty.
TEST_F(SoundTest, ABankWhosePathsFailLeavesNothingLoaded) {
    ASSERT_EQ(PuxInitSound(true), 0);
    EXPECT_EQ(PuxLoadSoundBankNamed("broken", 0), PuxSoundBankFailed);
    EXPECT_TRUE(heard("Can't load broken.strings.bank"));
    EXPECT_FALSE(PuxIsSoundAvailable());
    EXPECT_TRUE(soundState().banks[1].empty());
    // Its .bank was unloaded: allowed to fail, the paths file no longer stops it loading again.
    EXPECT_EQ(PuxLoadSoundBankNamed("broken", PuxSoundBankOptionalFiles), 1u);
    EXPECT_TRUE(PuxHasSoundEvent("event:/broken"));
    // With failures allowed, a bank of which nothing loads is not counted.
    EXPECT_EQ(PuxLoadSoundBankNamed("absent", PuxSoundBankOptionalFiles), PuxSoundBankFailed);
    EXPECT_EQ(PuxLoadSoundBankNamed("extra1", 0), 2u);
}

// A missing ordinary bank leaves the system running, but a failing MasterBank shuts it down, so
// later loads fail.
TEST_F(SoundTest, AMissingMasterBankShutsTheServiceDown) {
    ASSERT_EQ(PuxInitSound(true), 0);
    EXPECT_EQ(PuxLoadSoundBankNamed("absent", 0), PuxSoundBankFailed);
    EXPECT_TRUE(heard("Can't load absent.bank"));
    EXPECT_NE(PuxSoundStudioSystem(), nullptr);
    EXPECT_EQ(PuxLoadSoundBankNamed("MasterBank", 0), PuxSoundBankFailed);
    EXPECT_TRUE(heard("Can't load MasterBank.bank"));
    EXPECT_EQ(PuxSoundStudioSystem(), nullptr);
    EXPECT_EQ(PuxLoadSoundBankNamed("master", 0), PuxSoundBankFailed);
}

TEST_F(SoundTest, ShutdownEmptiesEverySlotAndARestartForgetsTheIds) {
    startWithMaster();
    for (const char* name : {"split", "extra1", "extra2", "extra3", "extra4", "extra5", "extra6", "extra7"})
        ASSERT_NE(PuxLoadSoundBankNamed(name, 0), PuxSoundBankFailed);
    ASSERT_EQ(PuxLoadSoundBankNamed("extra8", 0), 0u);
    const int32_t event = PuxSoundEventIdNamed("event:/loop");
    const int32_t instance = play("event:/loop");
    ASSERT_NE(instance, 0);

    // The shutdown empties every slot, the spare one included, and forgets the instances.
    PuxShutdownSound();
    EXPECT_FALSE(PuxIsSoundAvailable());
    for (const auto& slot : soundState().banks)
        EXPECT_TRUE(slot.empty());
    EXPECT_FALSE(PuxSoundInstanceExists(instance));

    startWithMaster();
    EXPECT_EQ(PuxSoundEventName(event, nullptr), nullptr);
    EXPECT_FALSE(PuxSoundInstanceExists(instance));
    // After the restart the old event id names nothing, and the counter goes on, so loop gets the
    // old id plus one.
    EXPECT_EQ(PuxSoundEventIdNamed("event:/loop"), event + 1) << "the counters go on";
    // The spare slot holds nothing of the released system.
    EXPECT_EQ(PuxUnloadSoundBank(0), 0);
    EXPECT_TRUE(PuxIsSoundAvailable());
    EXPECT_FALSE(heard("FMOD error!"));
}

// The creation error goes to the fatal log exactly once, and start answers 1; once the failure is
// cleared, a new start succeeds.
TEST_F(SoundTest, ACreationFailureIsFatal) {
    FmodStandIn_SetCreateFailure(FMOD_ERR_MEMORY);
    EXPECT_EQ(PuxInitSound(true), 1);
    ASSERT_EQ(app.fatals.size(), 1u);
    EXPECT_EQ(app.fatals[0], std::string("FMOD error! (38) ") + FMOD_ErrorString(FMOD_ERR_MEMORY) + " (1)\n");
    EXPECT_EQ(PuxSoundStudioSystem(), nullptr);
    FmodStandIn_SetCreateFailure(FMOD_OK);
    EXPECT_EQ(PuxInitSound(true), 0);
}

TEST_F(SoundTest, PreferencesAndAccessors) {
    PuxPublicPreferences()->setInt("FMODMaxChannels", 12);
    startWithMaster();
    EXPECT_EQ(PuxGetSoundMaxChannels(), 12);
    PuxShutdownSound();
    // A count the sound system would refuse is brought into its range rather than ending the game.
    PuxPublicPreferences()->setInt("FMODMaxChannels", 0);
    startWithMaster();
    EXPECT_EQ(PuxGetSoundMaxChannels(), 1);

    EXPECT_TRUE(PuxSoundEventWarnings());
    EXPECT_EQ(PuxSoundEventDescription(42), nullptr);
    EXPECT_TRUE(heard("PuxSoundFMOD can't find event 42"));
    // Log level 0 turns event warnings off and 1 turns them back on; -1 only reads the level.
    EXPECT_EQ(PuxSoundLogLevel(0), 0);
    EXPECT_FALSE(PuxSoundEventWarnings());
    app.warnings.clear();
    EXPECT_EQ(PuxSoundEventDescription(43), nullptr);
    EXPECT_FALSE(heard("can't find event 43"));
    EXPECT_EQ(PuxSoundLogLevel(1), 1);
    EXPECT_TRUE(PuxSoundEventWarnings());
    EXPECT_EQ(PuxSoundLogLevel(-1), 1);
    PuxSetSoundEventWarnings(false);
    EXPECT_FALSE(PuxSoundEventWarnings());

    EXPECT_STREQ(PuxSoundBankKey(), "mvtqlrgfajdwpechnkuysoiqzb4e7w2x");
    // The key is read when banks load, so a master bank loaded under another key fails, and
    // nullptr brings back the default key.
    PuxSetSoundBankKey("another key");
    EXPECT_STREQ(PuxSoundBankKey(), "another key");
    PuxShutdownSound();
    ASSERT_EQ(PuxInitSound(true), 0);
    EXPECT_EQ(PuxLoadSoundBankNamed("master", 0), PuxSoundBankFailed) << "built with the other key";
    PuxSetSoundBankKey(nullptr);
    EXPECT_STREQ(PuxSoundBankKey(), "mvtqlrgfajdwpechnkuysoiqzb4e7w2x");
}

} // namespace
