// Event callbacks: when they come (inside an update, on its thread, with no lock of the stand-in
// held, or on the worker when switched on), that stopped and destroyed come once each, what a
// freed instance's handle answers, and programmer sounds made from the banks' audio tables.
#include "tests/sys/fmod/FmodTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace FmodTest;

// Holds one callback as the recorder saw it, copied out so a test can look at it after the
// instance is gone.
struct Delivery {
    FMOD_STUDIO_EVENT_CALLBACK_TYPE type;
    FMOD_STUDIO_EVENTINSTANCE* instance;
    std::thread::id thread;
    // Taken from Recorder::insideUpdate when the callback ran. For worker callbacks it depends on
    // timing, and no test checks it there.
    bool insideUpdate;
    void* userData;    // as the instance answered inside the callback
    std::string name;  // programmer sounds
    FMOD_SOUND* sound; // programmer sounds: handed over or given back
};

// What the callbacks saw, and how the programmer-sound callback is to answer.
struct Recorder {
    // Guards deliveries, which a worker thread may fill while the test thread reads them in of().
    std::mutex lock;
    std::vector<Delivery> deliveries;
    // Atomic because update() sets it on the test thread while a worker callback may read it.
    std::atomic<bool> insideUpdate{false};
    // The fixture sets this to the system under test, so the programmer-sound callback can look up
    // and create sounds.
    FMOD_STUDIO_SYSTEM* studio = nullptr;
    FMOD_SYSTEM* core = nullptr;
    // The audio-table key that the programmer-sound callback asks for.
    const char* soundKey = "line1";
    // What the create callback returns. A test sets an error here so that no sound is handed over.
    FMOD_RESULT createAnswer = FMOD_OK;

    // Copies, under the lock, the deliveries for one instance in the order they came.
    std::vector<Delivery> of(FMOD_STUDIO_EVENTINSTANCE* instance) {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Delivery> found;
        for (const Delivery& delivery : deliveries)
            if (delivery.instance == instance) found.push_back(delivery);
        return found;
    }
};

// Global because the callback is a plain function with no context of its own. The fixture resets
// it for each test.
Recorder recorder;

// Records every delivery. Programmer-sound requests are answered by making a sound from the bank's
// audio table, and that sound is released again when it comes back on the destroy callback.
FMOD_RESULT recordCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD_STUDIO_EVENTINSTANCE* instance,
                           void* parameters) {
    Delivery delivery{type, instance, std::this_thread::get_id(), recorder.insideUpdate.load(), nullptr,
                      {},   nullptr};
    // A call back into the stand-in: it would hang if the stand-in held its lock.
    EXPECT_EQ(FMOD_Studio_EventInstance_GetUserData(instance, &delivery.userData), FMOD_OK);
    // Stays FMOD_OK for every type except the create, which answers with createAnswer.
    FMOD_RESULT answer = FMOD_OK;
    // Only meaningful for the two programmer-sound types; the other types must come with null
    // parameters.
    auto* properties = static_cast<FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES*>(parameters);
    if (type == FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND) {
        delivery.name = properties->name;
        answer = recorder.createAnswer;
        FMOD_STUDIO_SOUND_INFO info;
        // A sound is made only when the answer is OK and both the lookup and the creation succeed.
        // Otherwise delivery.sound stays null.
        if (answer == FMOD_OK &&
            FMOD_Studio_System_GetSoundInfo(recorder.studio, recorder.soundKey, &info) == FMOD_OK &&
            FMOD_System_CreateSound(recorder.core, info.name_or_data, info.mode | 0x10202, &info.exinfo,
                                    &properties->sound) == FMOD_OK) {
            // The audio table can name a subsound within its data, so that index goes back
            // together with the sound.
            properties->subsoundIndex = info.subsoundindex;
            delivery.sound = properties->sound;
        }
    } else if (type == FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND) {
        delivery.name = properties->name;
        delivery.sound = properties->sound;
        // The callback owns the sound it created, and releases it here once it has been given
        // back.
        EXPECT_EQ(FMOD_Sound_Release(properties->sound), FMOD_OK);
    } else {
        EXPECT_EQ(parameters, nullptr);
    }
    // The lock is taken only after the calls into the system, so it is never held across them.
    std::lock_guard<std::mutex> guard(recorder.lock);
    recorder.deliveries.push_back(delivery);
    return answer;
}

// The four types the recorder handles, registered on each of the three events the fixture uses.
constexpr FMOD_STUDIO_EVENT_CALLBACK_TYPE Everything =
    FMOD_STUDIO_EVENT_CALLBACK_STOPPED | FMOD_STUDIO_EVENT_CALLBACK_DESTROYED |
    FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND | FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND;

class FmodCallbacks : public ::testing::Test {
protected:
    // The worker flag makes the system deliver callbacks on its own thread. The derived fixture
    // below turns it on.
    explicit FmodCallbacks(bool worker = false) : sound(32, worker) {
        // Callbacks are set on the descriptions before any instance exists, so every instance the
        // tests start gets them.
        bank = sound.load(fixtureBanks().master + ".bank");
        for (const char* path : {"event:/tone", "event:/hum", "event:/vo1"})
            EXPECT_EQ(FMOD_Studio_EventDescription_SetCallback(sound.event(path), recordCallback, Everything),
                      FMOD_OK);
        // The recorder outlives each test, so its deliveries, its system pointers and its answer
        // are reset here, under its lock.
        std::lock_guard<std::mutex> guard(recorder.lock);
        recorder.deliveries.clear();
        recorder.studio = sound.studio;
        recorder.core = sound.core;
        recorder.createAnswer = FMOD_OK;
    }

    // Sets the fixture itself as user data. The callback reads it back, which ties each delivery
    // to this test.
    FMOD_STUDIO_EVENTINSTANCE* start(const char* path, bool release = true) {
        FMOD_STUDIO_EVENTINSTANCE* instance = sound.start(path, release);
        EXPECT_EQ(FMOD_Studio_EventInstance_SetUserData(instance, this), FMOD_OK);
        return instance;
    }

    // Marks the span of each update so a callback can record whether it came inside one.
    void update(int times = 1) {
        for (int i = 0; i < times; ++i) {
            recorder.insideUpdate = true;
            sound.update();
            recorder.insideUpdate = false;
        }
    }

    bool destroyed(FMOD_STUDIO_EVENTINSTANCE* instance) {
        for (const Delivery& delivery : recorder.of(instance))
            if (delivery.type == FMOD_STUDIO_EVENT_CALLBACK_DESTROYED) return true;
        return false;
    }

    // Updates until the instance's DESTROYED has come, at most `limit` times; the updates it took.
    int updateUntilDestroyed(FMOD_STUDIO_EVENTINSTANCE* instance, int limit) {
        // Counts from 1, so a destruction seen after the first update returns 1. -1 means the
        // limit passed without one.
        for (int count = 1; count <= limit; ++count) {
            update();
            if (destroyed(instance)) return count;
        }
        return -1;
    }

    // The same for callbacks from the worker, which come in their own time: updates go on, a
    // millisecond apart, for up to half a minute.
    bool updateUntilDestroyedByWorker(FMOD_STUDIO_EVENTINSTANCE* instance) {
        // Updates keep going while waiting so the system keeps advancing. The deadline stops a
        // lost callback from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!destroyed(instance) && std::chrono::steady_clock::now() < deadline) {
            update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Checked once more, so a destruction that arrives right at the deadline still counts.
        return destroyed(instance);
    }

    static std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE> types(const std::vector<Delivery>& deliveries) {
        std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE> result;
        for (const Delivery& delivery : deliveries)
            result.push_back(delivery.type);
        return result;
    }

    // Declared before sound, so the folder is made before the system and destroyed after it.
    TemporaryFolder folder;
    SoundSystem sound;
    // The master bank loaded in the constructor; the unload test unloads it.
    FMOD_STUDIO_BANK* bank = nullptr;
};

TEST_F(FmodCallbacks, AStartedReleasedInstanceIsStoppedThenDestroyedOnceEachInsideUpdates) {
    // Started with release set, so only its end keeps it from being freed.
    FMOD_STUDIO_EVENTINSTANCE* tone = start("event:/tone");
    // The tone lasts half a second: 30 updates; the callbacks come in the update that finds it over.
    EXPECT_EQ(updateUntilDestroyed(tone, 60), 30);
    // Five more updates show that STOPPED and DESTROYED come only once.
    update(5);
    const std::vector<Delivery> deliveries = recorder.of(tone);
    EXPECT_EQ(types(deliveries),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{FMOD_STUDIO_EVENT_CALLBACK_STOPPED,
                                                            FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    // Every callback came on the test thread, inside an update, with the user data still readable.
    for (const Delivery& delivery : deliveries) {
        EXPECT_EQ(delivery.thread, std::this_thread::get_id());
        EXPECT_TRUE(delivery.insideUpdate);
        EXPECT_EQ(delivery.userData, this);
    }
    // Once the instance is destroyed, every call on its old handle answers
    // FMOD_ERR_INVALID_HANDLE, release included.
    void* userData = nullptr;
    EXPECT_EQ(FMOD_Studio_EventInstance_GetUserData(tone, &userData), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Studio_EventInstance_Start(tone), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Studio_EventInstance_SetVolume(tone, 1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Studio_EventInstance_Release(tone), FMOD_ERR_INVALID_HANDLE);

    // Its slot serves the next instance under a new generation; the old handle stays dead.
    FMOD_STUDIO_EVENTINSTANCE* next = start("event:/tone");
    EXPECT_NE(next, tone);
    EXPECT_EQ(FMOD_Studio_EventInstance_GetUserData(tone, &userData), FMOD_ERR_INVALID_HANDLE);
    // A handle of one kind is no handle of another.
    EXPECT_EQ(FMOD_Studio_EventInstance_Start(
                  reinterpret_cast<FMOD_STUDIO_EVENTINSTANCE*>(sound.event("event:/tone"))),
              FMOD_ERR_INVALID_HANDLE);
}

TEST_F(FmodCallbacks, StopAndReleaseGiveTheirCallbacksOnlyWhenDue) {
    // Stopped with a fade: the stop comes once the fade is over. Released unplayed: only the
    // destruction. Still running and not released: nothing.
    FMOD_STUDIO_EVENTINSTANCE* hum = start("event:/hum");
    // Created but never started, then released at once.
    FMOD_STUDIO_EVENTINSTANCE* unplayed = nullptr;
    ASSERT_EQ(FMOD_Studio_EventDescription_CreateInstance(sound.event("event:/tone"), &unplayed), FMOD_OK);
    // Not released, so it stays alive while it runs.
    FMOD_STUDIO_EVENTINSTANCE* kept = start("event:/hum", false);
    ASSERT_EQ(FMOD_Studio_EventInstance_Release(unplayed), FMOD_OK);
    // Three updates bring the unplayed one's destruction, and nothing for the still-running hum.
    update(3);
    EXPECT_TRUE(recorder.of(hum).empty());
    EXPECT_EQ(types(recorder.of(unplayed)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    ASSERT_EQ(FMOD_Studio_EventInstance_Stop(hum, FMOD_STUDIO_STOP_ALLOWFADEOUT), FMOD_OK);
    update(3);
    EXPECT_TRUE(recorder.of(hum).empty()) << "still fading";
    // The stop and the destruction come once the fade ends, within ten updates.
    EXPECT_GT(updateUntilDestroyed(hum, 10), 0);
    // kept is neither over nor released, so it has had no callback at all.
    EXPECT_TRUE(recorder.of(kept).empty());
}

TEST_F(FmodCallbacks, StoppingABusStopsTheEventsBelowItOnly) {
    // Both are kept, not released, so a stop yields STOPPED without DESTROYED.
    FMOD_STUDIO_EVENTINSTANCE* tone = start("event:/tone", false);
    FMOD_STUDIO_EVENTINSTANCE* hum = start("event:/hum", false);
    update();
    // Only the tone is below bus:/sfx.
    ASSERT_EQ(FMOD_Studio_Bus_StopAllEvents(sound.bus("bus:/sfx"), FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
    update();
    EXPECT_EQ(types(recorder.of(tone)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{FMOD_STUDIO_EVENT_CALLBACK_STOPPED}));
    EXPECT_TRUE(recorder.of(hum).empty()) << "the hum is on the master bus, above";
    // Stopping the master bus reaches the hum. The tone is already stopped and gets no second
    // STOPPED.
    ASSERT_EQ(FMOD_Studio_Bus_StopAllEvents(sound.bus("bus:/"), FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
    update();
    EXPECT_EQ(types(recorder.of(hum)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{FMOD_STUDIO_EVENT_CALLBACK_STOPPED}));
    EXPECT_EQ(recorder.of(tone).size(), 1u);
}

TEST_F(FmodCallbacks, UnloadingABankStopsAndFreesItsInstances) {
    // One instance playing and one never started, and neither released; unloading must still free
    // both.
    FMOD_STUDIO_EVENTINSTANCE* playing = start("event:/hum", false);
    FMOD_STUDIO_EVENTINSTANCE* unplayed = nullptr;
    ASSERT_EQ(FMOD_Studio_EventDescription_CreateInstance(sound.event("event:/tone"), &unplayed), FMOD_OK);
    // Two updates first, so the hum is really playing before the unload.
    update(2);
    ASSERT_EQ(FMOD_Studio_Bank_Unload(bank), FMOD_OK);
    update();
    EXPECT_EQ(types(recorder.of(playing)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{FMOD_STUDIO_EVENT_CALLBACK_STOPPED,
                                                            FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    EXPECT_EQ(types(recorder.of(unplayed)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    EXPECT_EQ(FMOD_Studio_EventInstance_Stop(playing, FMOD_STUDIO_STOP_IMMEDIATE), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Studio_EventInstance_Stop(unplayed, FMOD_STUDIO_STOP_IMMEDIATE), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(FmodCallbacks, AProgrammerSoundPlaysWhatTheCallbackMadeAndIsGivenBack) {
    // The mix goes to a file so the test can measure what the programmer sound played.
    sound.startCapture(folder / "capture.wav");
    FMOD_STUDIO_EVENTINSTANCE* line = start("event:/vo1");
    // The create callback comes in the first update after the start.
    update();
    std::vector<Delivery> deliveries = recorder.of(line);
    ASSERT_EQ(types(deliveries), (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{
                                     FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND}));
    EXPECT_EQ(deliveries[0].name, "programmer");
    ASSERT_NE(deliveries[0].sound, nullptr);
    // The sound is given back with DESTROY_PROGRAMMER_SOUND before STOPPED and DESTROYED.
    EXPECT_GT(updateUntilDestroyed(line, 60), 0);
    const Capture mixed = sound.endCapture(folder / "capture.wav");

    deliveries = recorder.of(line);
    EXPECT_EQ(types(deliveries),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{
                  FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND,
                  FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND, FMOD_STUDIO_EVENT_CALLBACK_STOPPED,
                  FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    EXPECT_EQ(deliveries[1].sound, deliveries[0].sound) << "the sound handed over comes back";
    // The line (22050 Hz, a quarter second at 0.8) starts with the second update's mix and
    // lasts its quarter second at 48 kHz.
    const size_t begin = frames(1.0 / 60.0);
    // Nothing sounds before begin, which is 800 frames at 48 kHz.
    EXPECT_LT(mixed.peak(0, begin), 1e-4f);
    // The whole quarter second, 12000 frames, peaks at the line's 0.8.
    EXPECT_NEAR(mixed.peak(begin, begin + frames(0.25)), 0.8f, 0.01f);
    // The last hundredth still peaks near 0.8, so the line is neither cut nor faded early.
    EXPECT_NEAR(mixed.peak(begin + frames(0.24), begin + frames(0.25)), 0.8f, 0.02f);
    // After two frames of slack past the end, the capture is silent to its last frame.
    EXPECT_LT(mixed.peak(begin + frames(0.25) + 2, mixed.left.size()), 1e-4f);
}

TEST_F(FmodCallbacks, AProgrammerSoundThatIsNotFoundLeavesTheInstanceSilentButItStops) {
    // The create callback fails, so no sound is handed over and no DESTROY_PROGRAMMER_SOUND
    // follows.
    recorder.createAnswer = FMOD_ERR_EVENT_NOTFOUND;
    sound.startCapture(folder / "capture.wav");
    FMOD_STUDIO_EVENTINSTANCE* line = start("event:/vo1");
    EXPECT_GT(updateUntilDestroyed(line, 10), 0);
    const Capture mixed = sound.endCapture(folder / "capture.wav");
    EXPECT_EQ(types(recorder.of(line)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{
                  FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND, FMOD_STUDIO_EVENT_CALLBACK_STOPPED,
                  FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    // The capture is exactly silent, so nothing was mixed.
    EXPECT_EQ(mixed.peak(0, mixed.left.size()), 0.0f);
}

// The same fixture, with callbacks delivered from the worker thread.
class FmodWorkerCallbacks : public FmodCallbacks {
protected:
    FmodWorkerCallbacks() : FmodCallbacks(true) {}
};

TEST_F(FmodWorkerCallbacks, CallbacksComeFromAnotherThreadInOrder) {
    FMOD_STUDIO_EVENTINSTANCE* line = start("event:/vo1");
    // Both are started before waiting, so their callbacks interleave on the worker. The check is
    // that the line's own callbacks still come in order.
    FMOD_STUDIO_EVENTINSTANCE* tone = start("event:/tone");
    ASSERT_TRUE(updateUntilDestroyedByWorker(line));
    ASSERT_TRUE(updateUntilDestroyedByWorker(tone));
    EXPECT_EQ(types(recorder.of(line)),
              (std::vector<FMOD_STUDIO_EVENT_CALLBACK_TYPE>{
                  FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND,
                  FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND, FMOD_STUDIO_EVENT_CALLBACK_STOPPED,
                  FMOD_STUDIO_EVENT_CALLBACK_DESTROYED}));
    // Worker callbacks come off the test thread, yet they can still read the instance's user data.
    for (const Delivery& delivery : recorder.of(tone)) {
        EXPECT_NE(delivery.thread, std::this_thread::get_id());
        EXPECT_EQ(delivery.userData, this);
    }
    void* userData = nullptr;
    // Once the worker has destroyed the instance, its handle is dead on the test thread too.
    EXPECT_EQ(FMOD_Studio_EventInstance_GetUserData(tone, &userData), FMOD_ERR_INVALID_HANDLE);
}

} // namespace
