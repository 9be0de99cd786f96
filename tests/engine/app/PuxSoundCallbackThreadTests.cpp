// The sound service with its callbacks delivered on the stand-in's worker thread, as the real
// sound system's own threads would: instances and voice records are forgotten there while the
// main thread goes on playing, stopping and asking.
#include "tests/engine/app/PuxSoundTestFixture.h"

#include "engine/app/PuxSoundState.h"

#include <chrono>
#include <thread>

namespace {

using PuxSoundInternal::soundState;

class SoundWorkerTest : public SoundTest {
protected:
    void SetUp() override {
        FmodStandIn_SetDefaultCallbackThread(1);
        SoundTest::SetUp();
    }
    void TearDown() override {
        SoundTest::TearDown();
        FmodStandIn_SetDefaultCallbackThread(0);
    }

    // Updates until nothing is known any more; false when that does not happen within many
    // rounds (a bound, not a measurement).
    bool updateUntilForgotten(const std::vector<int32_t>& ids) {
        for (int round = 0; round < 2000; ++round) {
            bool any = false;
            for (int32_t id : ids)
                any = any || PuxSoundInstanceExists(id);
            {
                std::lock_guard<std::mutex> guard(soundState().mutex);
                any = any || !soundState().voices.empty();
            }
            if (!any) return true;
            PuxUpdateSound();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(SoundWorkerTest, StopsAndEndsReportedFromAnotherThreadForgetTheIds) {
    startWithMaster();
    std::vector<int32_t> ids;
    for (int round = 0; round < 30; ++round) {
        ids.push_back(play("event:/tone", round % 2 == 0));
        const int32_t looping = play("event:/loop", false);
        ids.push_back(looping);
        PuxUpdateSound();
        PuxStopSound(looping);
        PuxSetSoundParameter(ids[size_t(round)], "speedy", float(round % 10), true);
        if (round % 5 == 0) ids.push_back(PuxPlayTalkie(1, "line1"));
    }
    for (int32_t id : ids)
        ASSERT_NE(id, 0);
    EXPECT_TRUE(updateUntilForgotten(ids));
    PuxPurgeLocalSounds();
    EXPECT_TRUE(soundState().localSounds.empty());
}

} // namespace
