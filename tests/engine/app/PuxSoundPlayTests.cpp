// The sound service's plays on the null output: instance ids that last until the stop is
// reported, local sounds, stopping by bus, pausing the master bus, parameters by value and by
// label, the listener and event positions, voice lines and the debug text.
#include "tests/engine/app/PuxSoundTestFixture.h"
#include "tests/support/SoundCapture.h"

#include "tests/support/TemporaryFolder.h"

#include "engine/app/PuxSoundState.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

using PuxSoundInternal::soundState;

// Each test starts with the master bank loaded, and the helpers read back what FMOD itself holds,
// so the checks do not rest only on the service's own answers.
class SoundPlayTest : public SoundTest {
protected:
    // The base SetUp runs first so that startWithMaster works on freshly reset sound state.
    void SetUp() override {
        SoundTest::SetUp();
        startWithMaster();
    }

    // The peak of what the null output mixes over the updates.
    float peakOver(int updates) {
        // The capture file sits in this fixture's own temporary folder and is overwritten by each
        // call, so each peak covers only its own updates.
        const std::string path = folder / "capture.wav";
        // Capture starts before the updates and is switched off with nullptr after them, so the
        // file holds exactly the mix those updates produced before SoundCapturePeak reads it.
        EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), path.c_str()), FMOD_OK);
        update(updates);
        EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), nullptr), FMOD_OK);
        return SoundCapturePeak(path);
    }

    FMOD_VECTOR position(int32_t instance) {
        FMOD_3D_ATTRIBUTES attributes{};
        // The instance is fetched through the service's id, so this reads the position FMOD
        // actually stores rather than what the service was asked.
        EXPECT_EQ(FMOD_Studio_EventInstance_Get3DAttributes(PuxSoundInstance(instance), &attributes),
                  FMOD_OK);
        return attributes.position;
    }

    float globalParameter(const char* name) {
        // -1 is none of the values the tests expect (0, 1, 2, 4 or 6), so a read that leaves it
        // untouched cannot pass by accident.
        float value = -1.0f;
        EXPECT_EQ(FMOD_Studio_System_GetParameterByName(PuxSoundStudioSystem(), name, &value, nullptr),
                  FMOD_OK);
        return value;
    }

    // The names of the sounds on playing channels.
    std::vector<std::string> playingSounds() {
        std::vector<std::string> names;
        // Every channel index from 0 to the maximum minus one is asked in turn, and channels whose
        // stats fail or are not playing are skipped, so the names come out in channel order.
        for (int32_t channel = 0; channel < PuxGetSoundMaxChannels(); ++channel) {
            PuxSoundChannelRecord record;
            if (PuxSoundChannelStats(channel, &record) == FMOD_OK && record.playing)
                names.emplace_back(record.soundName);
        }
        return names;
    }

    TemporaryFolder folder;
};

// The id stays valid after PuxStopSound because the service forgets an instance only when FMOD
// reports its stop during an update, not when the stop is asked for.
TEST_F(SoundPlayTest, AStoppedInstanceIsKnownUntilItsStopIsReported) {
    const int32_t id = play("event:/loop");
    ASSERT_NE(id, 0);
    // A few updates let the loop actually start before it is checked and stopped.
    update(3);
    EXPECT_TRUE(PuxSoundInstanceExists(id));
    EXPECT_NE(PuxSoundInstance(id), nullptr);
    PuxStopSound(id);
    EXPECT_TRUE(PuxSoundInstanceExists(id)) << "until the stop callback arrives";
    update(10); // past the fade-out
    EXPECT_FALSE(PuxSoundInstanceExists(id));
    EXPECT_EQ(PuxSoundInstance(id), nullptr);

    // A one-shot is forgotten once it has played out.
    const int32_t once = play("event:/tone");
    update(3);
    EXPECT_TRUE(PuxSoundInstanceExists(once));
    // Twelve more updates give the one-shot time to reach its end without any stop call.
    update(12);
    EXPECT_FALSE(PuxSoundInstanceExists(once));
}

// 63 non-persistent tones plus one persistent loop: the loop is not tracked, so the local set
// holds 63 ids.
TEST_F(SoundPlayTest, TheSixtyFourthLocalSoundFirstDropsTheEndedOnes) {
    std::vector<int32_t> ended;
    for (int i = 0; i < 63; ++i)
        ended.push_back(play("event:/tone", false));
    const int32_t persistent = play("event:/loop", true);
    // After twenty updates every tone has ended, yet its id stays in the local set, because ended
    // ids are dropped only when an insert finds the set at 64.
    update(20);
    for (int32_t id : ended)
        ASSERT_FALSE(PuxSoundInstanceExists(id));
    EXPECT_EQ(soundState().localSounds.size(), 63u) << "not purged below 64";
    // Adding the 64th id brings the set to exactly 64 without a purge; the next play finds it
    // full, drops the 63 ended ids and keeps live, so live plus next leaves two.
    const int32_t live = play("event:/loop", false);
    EXPECT_EQ(soundState().localSounds.size(), 64u);
    const int32_t next = play("event:/loop", false);
    EXPECT_EQ(soundState().localSounds, (std::set<int32_t>{live, next}));

    // The tracked set is emptied at once, while the instances themselves are forgotten only once
    // their stops arrive during the later updates.
    PuxStopTrackedSounds();
    EXPECT_TRUE(soundState().localSounds.empty());
    update(10);
    EXPECT_FALSE(PuxSoundInstanceExists(live));
    EXPECT_FALSE(PuxSoundInstanceExists(next));
    EXPECT_TRUE(PuxSoundInstanceExists(persistent)) << "persistent sounds are not tracked";
}

TEST_F(SoundPlayTest, StoppingOneBusLeavesTheOthersKnown) {
    const int32_t effect = play("event:/loop");
    const int32_t music = play("event:/music");
    update();
    // Only instances on the sfx bus are stopped; the music id is still known straight away and
    // after the update.
    PuxStopAllSounds("sfx", false);
    EXPECT_TRUE(PuxSoundInstanceExists(music));
    update();
    EXPECT_FALSE(PuxSoundInstanceExists(effect)) << "forgotten through its stop callback";
    ASSERT_TRUE(PuxSoundInstanceExists(music));
    EXPECT_EQ(PuxSetSoundVolume(music, 0.5f), FMOD_OK);
    PuxStopSound(music);
    update(10);
    EXPECT_FALSE(PuxSoundInstanceExists(music));

    const int32_t again = play("event:/loop", false);
    const int32_t tune = play("event:/music");
    update();
    // With true the ids are forgotten at once, before any update, unlike the earlier call with
    // false; "master" and a null name both reach the master bus, and the second pass checks the
    // same outcome on nothing left.
    for (const char* master : {"master", static_cast<const char*>(nullptr)}) {
        PuxStopAllSounds(master, true);
        EXPECT_FALSE(PuxSoundInstanceExists(again));
        EXPECT_FALSE(PuxSoundInstanceExists(tune));
        EXPECT_TRUE(soundState().localSounds.empty());
    }
    // Thirty updates allow the fades to finish, after which no channel plays.
    update(30);
    EXPECT_TRUE(playingSounds().empty());
}

// The pause is held as a set of bits, so the bus unpauses only when every bit is cleared: bits 1
// and 2 set, clearing 1 leaves 2 and silence, and clearing 2 brings the sound back.
TEST_F(SoundPlayTest, TheMasterBusStaysPausedWhileAnyStateBitIsSet) {
    ASSERT_NE(play("event:/loop"), 0);
    EXPECT_GT(peakOver(6), 0.1f);
    PuxSetSoundBusState("master", true, 1);
    // A null name sets bit 2 on the master bus, as clearing it under "master" afterwards shows.
    PuxSetSoundBusState(nullptr, true, 2);
    PuxSetSoundBusState("master", false, 1);
    EXPECT_EQ(peakOver(6), 0.0f);
    PuxSetSoundBusState("master", false, 2);
    EXPECT_GT(peakOver(6), 0.1f);

    // A bus of its own name keeps its own word.
    PuxSetSoundBusState("sfx", true, 1);
    // Setting and clearing master's bit 2 leaves master with no bits, but sfx still holds its bit
    // 1, so the loop on sfx stays silent until that bit is cleared.
    PuxSetSoundBusState("master", true, 2);
    PuxSetSoundBusState("master", false, 2);
    EXPECT_EQ(peakOver(6), 0.0f);
    PuxSetSoundBusState("sfx", false, 1);
    EXPECT_GT(peakOver(6), 0.1f);
}

// Bits 1 and 4 are set before the shutdown; if they survived the restart, master and sfx would
// stay paused after bit 2 is set and cleared, and the peak would be 0.
TEST_F(SoundPlayTest, ARestartForgetsTheBusStateBits) {
    PuxSetSoundBusState("master", true, 1);
    PuxSetSoundBusState("sfx", true, 4);
    PuxShutdownSound();
    startWithMaster();
    ASSERT_NE(play("event:/loop"), 0);
    PuxSetSoundBusState("master", true, 2);
    PuxSetSoundBusState("master", false, 2);
    PuxSetSoundBusState("sfx", true, 2);
    PuxSetSoundBusState("sfx", false, 2);
    EXPECT_GT(peakOver(6), 0.1f);
}

TEST_F(SoundPlayTest, BusVolumesMutesAndTheMasterVolume) {
    // The setter answers with the volume it applied; an unknown bus answers 0.0 for both set and
    // get and logs an FMOD error.
    EXPECT_EQ(PuxSetSoundBusVolume("master", 0.25f), 0.25f);
    EXPECT_EQ(PuxGetSoundBusVolume("master"), 0.25f);
    EXPECT_EQ(PuxSetSoundBusVolume("music", 0.5f), 0.5f);
    EXPECT_EQ(PuxGetSoundBusVolume("music"), 0.5f);
    // A null name reads 1.0 even though "master" was set to 0.25.
    EXPECT_EQ(PuxGetSoundBusVolume(nullptr), 1.0f);
    EXPECT_EQ(PuxSetSoundBusVolume("nowhere", 0.5f), 0.0f);
    EXPECT_EQ(PuxGetSoundBusVolume("nowhere"), 0.0f);
    EXPECT_TRUE(heard("FMOD error! (74)"));

    ASSERT_NE(play("event:/loop"), 0);
    // Muting sfx silences the loop completely, and unmuting gives any sound at all, so the check
    // is against 0.0 rather than a level.
    EXPECT_EQ(PuxSetSoundBusMuted("sfx", true), FMOD_OK);
    EXPECT_EQ(peakOver(6), 0.0f);
    EXPECT_EQ(PuxSetSoundBusMuted("sfx", false), FMOD_OK);
    EXPECT_GT(peakOver(6), 0.0f);
}

TEST_F(SoundPlayTest, ParametersByValueFallBackToTheGlobalOne) {
    const int32_t car = play("event:/car");
    ASSERT_NE(car, 0);
    const std::string notFound = FMOD_ErrorString(FMOD_ERR_EVENT_NOTFOUND);

    // 0 means the instance's own parameter was set, and the value is read back from the FMOD
    // instance.
    EXPECT_EQ(PuxSetSoundParameter(car, "speed", 1.5f, false), 0);
    float value = 0.0f;
    EXPECT_EQ(FMOD_Studio_EventInstance_GetParameterByName(PuxSoundInstance(car), "speed", &value, nullptr),
              FMOD_OK);
    EXPECT_EQ(value, 1.5f);

    // The car has no "speedy", so the call answers 1, warns with FMOD's not-found text and still
    // sets the global parameter of that name.
    EXPECT_EQ(PuxSetSoundParameter(car, "speedy", 4.0f, false), 1);
    EXPECT_TRUE(heard("Unknown param speedy (" + notFound + ")"));
    EXPECT_EQ(globalParameter("speedy"), 4.0f) << "the global parameter of that name is set too";
    app.warnings.clear();
    // With the last argument true the same fallback answers 0 and warns of nothing.
    EXPECT_EQ(PuxSetSoundParameter(car, "speedy", 6.0f, true), 0);
    EXPECT_EQ(globalParameter("speedy"), 6.0f);
    EXPECT_TRUE(app.warnings.empty());

    // Id -1 addresses only the global parameters; an unknown global answers 1 and warns, or
    // answers 0 when quiet.
    EXPECT_EQ(PuxSetSoundParameter(-1, "speedy", 2.0f, false), 0);
    EXPECT_EQ(globalParameter("speedy"), 2.0f);
    EXPECT_EQ(PuxSetSoundParameter(-1, "nothing", 1.0f, false), 1);
    EXPECT_TRUE(heard("Unknown global param nothing (" + notFound + ")"));
    EXPECT_EQ(PuxSetSoundParameter(-1, "nothing", 1.0f, true), 0);
    // Id 0 and a null name both answer 0 without touching anything, so the global value is still
    // 2.0.
    EXPECT_EQ(PuxSetSoundParameter(0, "speedy", 9.0f, false), 0);
    EXPECT_EQ(PuxSetSoundParameter(car, nullptr, 9.0f, false), 0);
    EXPECT_EQ(globalParameter("speedy"), 2.0f);
}

TEST_F(SoundPlayTest, ParametersByLabel) {
    const int32_t car = play("event:/car");
    ASSERT_NE(car, 0);
    float value = 0.0f;
    // The label is turned into the parameter's value: "fast" on speed reads back as 2.0, and for
    // weather "rain" gives 1.0 and "dry" gives 0.0.
    EXPECT_EQ(PuxSetSoundParameterLabel(car, "speed", "fast", false), 0);
    EXPECT_EQ(FMOD_Studio_EventInstance_GetParameterByName(PuxSoundInstance(car), "speed", &value, nullptr),
              FMOD_OK);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(PuxSetSoundParameterLabel(car, "weather", "rain", false), 0) << "the global one of that name";
    EXPECT_EQ(globalParameter("weather"), 1.0f);
    EXPECT_EQ(PuxSetSoundParameterLabel(-1, "weather", "dry", false), 0);
    EXPECT_EQ(globalParameter("weather"), 0.0f);

    app.warnings.clear();
    // Unlike the by-value form, a failing label answers 1 even when quiet, and only its warning is
    // held back.
    EXPECT_EQ(PuxSetSoundParameterLabel(car, "speed", "warp", true), 1)
        << "a failing label answers 1 when quiet";
    EXPECT_EQ(PuxSetSoundParameterLabel(-1, "weather", "snow", true), 1);
    EXPECT_TRUE(app.warnings.empty());
    EXPECT_EQ(PuxSetSoundParameterLabel(car, "speed", "warp", false), 1);
    EXPECT_TRUE(heard("Unknown param speed:warp"));
    EXPECT_EQ(PuxSetSoundParameterLabel(-1, "weather", "snow", false), 1);
    EXPECT_TRUE(heard("Unknown global param weather:snow"));
    EXPECT_EQ(PuxSetSoundParameterLabel(0, "speed", "fast", false), 0);
    EXPECT_EQ(PuxSetSoundParameterLabel(car, nullptr, "fast", false), 0);
}

// A game position (x, y, z) reaches FMOD as (x, z, y): the listener at (1, 2, 0) sits at (1, 0,
// 2), facing +z with +y up.
TEST_F(SoundPlayTest, GamePositionsReachTheSoundSystemOnItsHorizontalPlane) {
    EXPECT_EQ(PuxSetSoundListener(1.0f, 2.0f, 0.0f), FMOD_OK);
    FMOD_3D_ATTRIBUTES listener{};
    ASSERT_EQ(FMOD_Studio_System_GetListenerAttributes(PuxSoundStudioSystem(), 0, &listener, nullptr),
              FMOD_OK);
    EXPECT_EQ(listener.position.x, 1.0f);
    EXPECT_EQ(listener.position.y, 0.0f);
    EXPECT_EQ(listener.position.z, 2.0f);
    EXPECT_EQ(listener.forward.z, 1.0f);
    EXPECT_EQ(listener.up.y, 1.0f);

    // The same swap applies to events: (5, 2, 0) becomes (5, 0, 2), and the later move to (7, 3,
    // 1) becomes (7, 1, 3).
    const int32_t hum = PuxPlaySoundEvent(PuxSoundEventIdNamed("event:/hum"), 5.0f, 2.0f, 0.0f, true);
    ASSERT_NE(hum, 0);
    FMOD_VECTOR at = position(hum);
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, 2.0f);
    EXPECT_EQ(PuxSetSoundPosition(hum, 7.0f, 3.0f, 1.0f), FMOD_OK);
    at = position(hum);
    EXPECT_EQ(at.x, 7.0f);
    EXPECT_EQ(at.y, 1.0f);
    EXPECT_EQ(at.z, 3.0f);
    // An id the service never handed out gives FMOD's invalid-handle error.
    EXPECT_EQ(PuxSetSoundPosition(123, 1.0f, 1.0f, 0.0f), FMOD_ERR_INVALID_HANDLE);

    // A sound that is not 3-D ignores the position.
    const int32_t flat = PuxPlaySoundEvent(PuxSoundEventIdNamed("event:/loop"), 5.0f, 2.0f, 0.0f, true);
    EXPECT_EQ(position(flat).x, 0.0f);
}

TEST_F(SoundPlayTest, PlayFormsAndTheirFailures) {
    // Log level 1 makes each play log its event name.
    PuxSoundLogLevel(1);
    const int32_t named = PuxPlaySoundEventNamed("event:/loop");
    EXPECT_NE(named, 0);
    EXPECT_TRUE(heard("FMOD Playing event:/loop"));
    EXPECT_TRUE(soundState().localSounds.empty()) << "named plays are persistent";
    EXPECT_EQ(PuxPlaySoundEventNamed("event:/none"), 0);
    EXPECT_TRUE(heard("FMOD error! (74)"));

    // A load with false is tracked in the local set, and its volume of 0 is applied.
    const int32_t quiet = PuxLoadSoundEvent(PuxSoundEventIdNamed("event:/loop"), 0.0f, false);
    EXPECT_NE(quiet, 0);
    EXPECT_EQ(soundState().localSounds.count(quiet), 1u);
    // The named loop is stopped and faded first, so any sound in the capture could only come from
    // the quiet instance.
    PuxStopSound(named);
    update(10);
    EXPECT_EQ(peakOver(6), 0.0f) << "played at volume 0";

    // An event id with no path is reported as UNKNOWN both when loading and when playing, while
    // "event:/gone" gets an id but has no event in the loaded banks.
    EXPECT_EQ(PuxLoadSoundEvent(99, 1.0f, true), 0);
    EXPECT_TRUE(heard("Can't load FMOD event UNKNOWN"));
    EXPECT_TRUE(heard("FMOD Playing UNKNOWN"));
    EXPECT_EQ(PuxLoadSoundEvent(PuxSoundEventIdNamed("event:/gone"), 1.0f, true), 0);
    EXPECT_TRUE(heard("Can't load FMOD event event:/gone"));
    // Event id 0 answers 0 from both play forms.
    EXPECT_EQ(PuxPlaySoundEvent(0, 0.0f, 0.0f, 0.0f, true), 0);
    EXPECT_EQ(PuxPlaySoundEventDefault(0, true), 0);
}

TEST_F(SoundPlayTest, AVoiceLinePlaysItsKeyAndIsForgottenWhenItEnds) {
    // The voice line is tracked locally and gets a voice record under its instance id holding the
    // key; that record is read under the state mutex.
    const int32_t line = PuxPlayTalkie(1, "line1");
    ASSERT_NE(line, 0);
    EXPECT_TRUE(PuxSoundInstanceExists(line));
    EXPECT_EQ(soundState().localSounds.count(line), 1u);
    {
        std::lock_guard<std::mutex> guard(soundState().mutex);
        ASSERT_EQ(soundState().voices.count(line), 1u);
        EXPECT_EQ(soundState().voices[line].key, "line1");
    }
    update(2);
    // The only channel playing carries the key's name, so the event's sound comes from the key.
    EXPECT_EQ(playingSounds(), std::vector<std::string>{"line1"});
    // After the line ends, its stop removes both the voice record and the instance id.
    update(30);
    EXPECT_TRUE(playingSounds().empty());
    {
        std::lock_guard<std::mutex> guard(soundState().mutex);
        EXPECT_TRUE(soundState().voices.empty());
    }
    EXPECT_FALSE(PuxSoundInstanceExists(line));

    // A missing key, table 7, and table 2 with no event:/vo2 each answer 0, and the warning names
    // the key.
    EXPECT_EQ(PuxPlayTalkie(1, "nokey"), 0);
    EXPECT_EQ(PuxPlayTalkie(7, "line1"), 0);
    EXPECT_EQ(PuxPlayTalkie(2, "line1"), 0) << "no event:/vo2";
    EXPECT_TRUE(heard("(line1)"));
    EXPECT_EQ(PuxPlayTalkie(1, nullptr), 0);

    const int32_t spatial = PuxPlayTalkieSpatialized(1, "line1");
    ASSERT_NE(spatial, 0);
    update(2);
    EXPECT_EQ(playingSounds(), std::vector<std::string>{"line1"});
    // A non-immediate stop on master, followed by two updates, also clears the voice record of the
    // spatialized line.
    PuxStopAllSounds("master", false);
    update(2);
    std::lock_guard<std::mutex> guard(soundState().mutex);
    EXPECT_TRUE(soundState().voices.empty());
}

TEST_F(SoundPlayTest, AnOrdinaryPlayOfAVoiceEventLeavesVoiceLinesWhole) {
    // Both plain play forms are tried, because a plain play of the voice event has no voice record
    // of its own.
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "by name" : "by id");
        const int32_t line = PuxPlayTalkie(1, "line1");
        ASSERT_NE(line, 0);
        const int32_t plain = byName ? PuxPlaySoundEventNamed("event:/vo1") : play("event:/vo1");
        ASSERT_NE(plain, 0);
        update(2);
        // Only the voice line's key is heard, and after both end the voice records are empty, so
        // the plain play neither took the line's record nor left one behind.
        EXPECT_EQ(playingSounds(), std::vector<std::string>{"line1"}) << "the plain play has no sound";
        update(30);
        EXPECT_FALSE(PuxSoundInstanceExists(line));
        EXPECT_FALSE(PuxSoundInstanceExists(plain));
        std::lock_guard<std::mutex> guard(soundState().mutex);
        EXPECT_TRUE(soundState().voices.empty());
    }
}

TEST_F(SoundPlayTest, AProgrammerSoundThatCannotBeMadeDropsItsVoiceRecord) {
    // The instance is made directly in FMOD and given user data 777, so the callback maps it to id
    // 777 although the service never played it.
    FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
    ASSERT_EQ(FMOD_Studio_System_GetEvent(PuxSoundStudioSystem(), "event:/vo1", &description), FMOD_OK);
    FMOD_STUDIO_EVENTINSTANCE* instance = nullptr;
    ASSERT_EQ(FMOD_Studio_EventDescription_CreateInstance(description, &instance), FMOD_OK);
    constexpr int32_t id = 777;
    ASSERT_EQ(FMOD_Studio_EventInstance_SetUserData(instance, reinterpret_cast<void*>(intptr_t(id))),
              FMOD_OK);
    // Each pass re-registers the record, because a failing callback erases it.
    for (const bool stream : {true, false}) {
        {
            // No core system: the sound cannot be made from the key's data.
            std::lock_guard<std::mutex> guard(soundState().mutex);
            // The record's core system is nullptr, so the sound cannot be made from the key's
            // data.
            soundState().voices[id] = PuxSoundInternal::VoiceRecord{nullptr, PuxSoundStudioSystem(), "line1"};
        }
        soundState().streamSounds.store(stream);
        FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES properties{};
        // For both stream settings the callback fails, leaves the sound null and drops the record,
        // so no record outlives its failed sound.
        EXPECT_NE(
            PuxSoundEventCallback(FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND, instance, &properties),
            FMOD_OK);
        EXPECT_EQ(properties.sound, nullptr);
        std::lock_guard<std::mutex> guard(soundState().mutex);
        EXPECT_EQ(soundState().voices.count(id), 0u);
    }
    // The loop leaves the shared flag false, so it is set back to true before the test ends.
    soundState().streamSounds.store(true);
    EXPECT_TRUE(heard("(line1)"));
    // The service never tracked this instance, so the test releases it itself.
    FMOD_Studio_EventInstance_Release(instance);
}

TEST_F(SoundPlayTest, DebugText) {
    // The compact form is a single line: cpu with one decimal, then memory and peak memory.
    const std::string compact = PuxSoundDebugText(true)->cString();
    EXPECT_TRUE(std::regex_match(compact, std::regex(R"(cpu: \d+\.\d - mem: \d+ - max: \d+)"))) << compact;

    ASSERT_NE(play("event:/loop"), 0);
    ASSERT_NE(play("event:/music"), 0);
    update(2);
    // The full form has a header of timings and memory, then a line per channel: a two-digit
    // index, the padded state and the sound's name.
    const std::string text = PuxSoundDebugText(false)->cString();
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(R"(^cpu: \d+\.\d\ndps: \d+\.\d\nupdate: \d+\.\d\nstream: \d+\.\d\ngeometry: \d+\.\d\n)"
                   R"(mem: \d+\nmax: \d+\n\n)")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\d\d  PLAYING     tone\n)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\d\d  PLAYING     hum\n)"))) << text;

    PuxSoundChannelRecord figures;
    // Channel -1 gives the memory totals, the peak is never below the current figure, and an index
    // equal to the channel count fails.
    EXPECT_EQ(PuxSoundChannelStats(-1, &figures), FMOD_OK);
    EXPECT_GT(figures.memory, 0);
    EXPECT_GE(figures.memoryMax, figures.memory);
    EXPECT_NE(PuxSoundChannelStats(PuxGetSoundMaxChannels(), &figures), FMOD_OK);

    PuxShutdownSound();
    // With no system the text is the shared empty string itself, not a copy of it.
    EXPECT_EQ(PuxSoundDebugText(true), PuxEmptyString());
}

} // namespace
