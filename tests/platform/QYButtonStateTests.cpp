// State bytes through sequences of press, release and snapshot (whole bytes checked after every
// step), and direction pairs with their state words and readouts.
#include "platform/QYButtonState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    char operation; // 'P' press, 'R' release, 'S' snapshot
    uint8_t expected;
};

struct SequenceCase {
    const char* name;
    uint8_t start;
    std::vector<Step> steps;
};

TEST(QYButtonState, SequencesOfUpdates) {
    const SequenceCase cases[] = {
        // A tap between two ticks: frame 0xC (was down, was up, not down), then plain up.
        {"press and release", 0x88, {{'P', 0xD8}, {'R', 0xE8}, {'S', 0xAC}, {'S', 0xA8}}},
        // Auto-repeat: live 0xD then 0xF; frame 0xD (down, was down, was up) then 0x7.
        {"two presses", 0x88, {{'P', 0xD8}, {'P', 0xF8}, {'S', 0x7D}, {'S', 0x77}}},
        {"starting at zero", 0x00, {{'S', 0x80}, {'S', 0x88}}},
        // Held across ticks, then let go: the release shows as down before, was down, was up.
        {"held then released",
         0x88,
         {{'P', 0xD8}, {'S', 0x5D}, {'S', 0x57}, {'R', 0xE7}, {'S', 0xAE}, {'S', 0xA8}}},
        // Press and release leave the frame nibble alone whatever it holds.
        {"frame nibble kept", 0x8F, {{'P', 0xDF}, {'R', 0xEF}, {'R', 0xCF}}},
    };
    for (const SequenceCase& c : cases) {
        QYButtonState state = c.start;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.operation == 'P') QYButtonStatePress(&state);
            if (step.operation == 'R') QYButtonStateRelease(&state);
            if (step.operation == 'S') QYButtonStateSnapshot(&state);
            EXPECT_EQ(state, step.expected) << c.name << ", step " << i << " (" << step.operation << ")";
        }
    }
}

TEST(QYButtonState, NibblesReadWithTheSameMasks) {
    QYButtonState state = 0x88;
    QYButtonStatePress(&state);
    QYButtonStatePress(&state);
    EXPECT_EQ(QYButtonStateGetLive(state),
              QYButtonStateDown | QYButtonStateDownBefore | QYButtonStateWasDown | QYButtonStateWasUp);
    EXPECT_EQ(QYButtonStateGetFrame(state), QYButtonStateWasUp);
    QYButtonStateSnapshot(&state);
    EXPECT_EQ(QYButtonStateGetFrame(state), QYButtonStateDown | QYButtonStateWasDown | QYButtonStateWasUp);
}

struct AxisCase {
    const char* name;
    int32_t direction;
    uint16_t liveWord;
    int32_t liveDirection;
};

TEST(QYAxisState, DirectionsDriveBothBytes) {
    const AxisCase cases[] = {
        {"positive", 5, 0x080D, 1},
        {"negative", -3, 0x0D08, -1},
        {"none", 0, 0x0808, 0},
    };
    for (const AxisCase& c : cases) {
        QYAxisState axis;
        QYAxisStateReset(&axis);
        // The idle pair: each byte 0x88, up in both views.
        EXPECT_EQ(axis.positive, 0x88) << c.name;
        EXPECT_EQ(axis.negative, 0x88) << c.name;
        EXPECT_EQ(QYAxisStateGetWord(&axis), 0x0808) << c.name;
        EXPECT_EQ(QYAxisStateGetLiveWord(&axis), 0x0808) << c.name;
        QYAxisStateSetDirection(&axis, c.direction);
        EXPECT_EQ(QYAxisStateGetLiveWord(&axis), c.liveWord) << c.name;
        EXPECT_EQ(QYAxisStateGetLiveDirection(&axis), c.liveDirection) << c.name;
        // The frame view changes only at the snapshot.
        EXPECT_EQ(QYAxisStateGetDirection(&axis), 0) << c.name;
        QYAxisStateSnapshot(&axis);
        EXPECT_EQ(QYAxisStateGetWord(&axis), c.liveWord) << c.name;
        EXPECT_EQ(QYAxisStateGetDirection(&axis), c.liveDirection) << c.name;
    }
}

TEST(QYAxisState, TurningAroundReleasesTheOtherDirection) {
    QYAxisState axis;
    QYAxisStateReset(&axis);
    QYAxisStateSetDirection(&axis, 1);
    QYAxisStateSetDirection(&axis, -1);
    // Positive: released after being down (down before, was down, was up); negative: pressed.
    EXPECT_EQ(QYAxisStateGetLiveWord(&axis), 0x0D0E);
    EXPECT_EQ(QYAxisStateGetLiveDirection(&axis), -1);
}

TEST(QYAxisState, BothDownReadsPositive) {
    QYAxisState axis;
    QYAxisStateReset(&axis);
    QYButtonStatePress(&axis.positive);
    QYButtonStatePress(&axis.negative);
    EXPECT_EQ(QYAxisStateGetLiveDirection(&axis), 1);
    QYAxisStateSnapshot(&axis);
    EXPECT_EQ(QYAxisStateGetDirection(&axis), 1);
}

TEST(QYAxisState, NullAnswersNeutrally) {
    QYAxisStateReset(nullptr);
    QYAxisStateSetDirection(nullptr, 1);
    QYAxisStateSnapshot(nullptr);
    QYButtonStatePress(nullptr);
    EXPECT_EQ(QYAxisStateGetDirection(nullptr), 0);
    EXPECT_EQ(QYAxisStateGetLiveWord(nullptr), 0);
}

} // namespace
