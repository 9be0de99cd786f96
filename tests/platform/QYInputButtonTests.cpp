// The analog input record in the three configurations the devices use (accumulating mouse axes,
// stick axes, analog buttons): dead zone, threshold edges, history, digital updates, cancel and
// snapshot.
#include "platform/QYInputButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Equal to the float epsilon, used as the smallest dead zone.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every byte is filled with 0xA5 before configuring, so a field that Configure failed to set would
// still read as that pattern and not as a lucky zero.
QYInputButton configured(float deadZone, float threshold, uint8_t flags) {
    QYInputButton button;
    std::memset(&button, 0xA5, sizeof button);
    QYInputButtonConfigure(&button, deadZone, threshold, flags);
    return button;
}

// Configure keeps only its three arguments and sets every other field, the reserved byte and both
// state bytes included.
TEST(QYInputButton, ConfigureClearsEverythingButItsArguments) {
    const QYInputButton button = configured(0.25f, 0.5f, QYInputButtonThreshold);
    EXPECT_EQ(button.deadZone, 0.25f);
    EXPECT_EQ(button.pressThreshold, 0.5f);
    EXPECT_EQ(button.flags, QYInputButtonThreshold);
    EXPECT_EQ(button.reserved, 0);
    EXPECT_EQ(button.state.positive, 0x88);
    EXPECT_EQ(button.state.negative, 0x88);
    EXPECT_EQ(button.value, 0.0f);
    EXPECT_EQ(button.previousValue, 0.0f);
    EXPECT_EQ(button.frameValue, 0.0f);
    EXPECT_EQ(button.previousFrameValue, 0.0f);
}

// values are applied in order; value and previousValue are expected after the last one, and
// liveWord is the expected live state word.
struct ValueCase {
    const char* name;
    float deadZone;
    float threshold;
    uint8_t flags;
    std::vector<float> values;
    float value;
    float previousValue;
    uint16_t liveWord;
};

TEST(QYInputButton, AnalogUpdates) {
    const uint8_t stick = QYInputButtonThreshold;
    const uint8_t mouse = QYInputButtonAccumulate;
    const ValueCase cases[] = {
        {"exactly the dead zone is kept", 0.1f, 0.5f, stick, {0.1f}, 0.1f, 0.0f, 0x0808},
        {"negative dead zone is kept", 0.1f, 0.5f, stick, {-0.1f}, -0.1f, 0.0f, 0x0808},
        {"below the dead zone is 0", 0.1f, 0.5f, stick, {0.3f, 0.0999f}, 0.0f, 0.3f, 0x0808},
        {"NaN is 0", kEpsilon, 0.5f, stick, {0.7f, kNaN}, 0.0f, 0.7f, 0x080E},
        {"at the threshold both are up", kEpsilon, 0.5f, stick, {0.5f}, 0.5f, 0.0f, 0x0808},
        {"just above presses positive", kEpsilon, 0.5f, stick, {0.5000001f}, 0.5000001f, 0.0f, 0x080D},
        {"at minus the threshold both are up", kEpsilon, 0.5f, stick, {-0.5f}, -0.5f, 0.0f, 0x0808},
        {"just below presses negative", kEpsilon, 0.5f, stick, {-0.5000001f}, -0.5000001f, 0.0f, 0x0D08},
        {"swing across releases positive", kEpsilon, 0.5f, stick, {1.0f, -1.0f}, -1.0f, 1.0f, 0x0D0E},
        {"trigger past 1/255", kEpsilon, 0.003921569f, stick, {0.004f}, 0.004f, 0.0f, 0x080D},
        {"accumulates with previous 0", kEpsilon, 1.0f, mouse, {0.1f, 0.2f}, 0.1f + 0.2f, 0.0f, 0x0808},
        {"accumulates under the dead zone as 0",
         kEpsilon,
         1.0f,
         mouse,
         {0.5f, 1e-8f, kNaN},
         0.5f,
         0.0f,
         0x0808},
        // Without the threshold flag the bytes are never touched, however large the value.
        {"accumulating axis keeps its bytes", kEpsilon, 1.0f, mouse, {3.0f}, 3.0f, 0.0f, 0x0808},
    };
    for (const ValueCase& c : cases) {
        QYInputButton button = configured(c.deadZone, c.threshold, c.flags);
        for (const float value : c.values)
            QYInputButtonSetValue(&button, value);
        EXPECT_EQ(button.value, c.value) << c.name;
        EXPECT_EQ(button.previousValue, c.previousValue) << c.name;
        EXPECT_EQ(QYAxisStateGetLiveWord(&button.state), c.liveWord) << c.name;
    }
}

// A snapshot moves the sum into frameValue, moves the old frameValue into previousFrameValue and
// zeroes value. So 0.3, then -2 with previous 0.3, and then a snapshot with nothing added gives 0.
TEST(QYInputButton, AccumulatingSnapshotMovesTheSum) {
    QYInputButton button = configured(kEpsilon, 1.0f, QYInputButtonAccumulate);
    QYInputButtonSetValue(&button, 0.1f);
    QYInputButtonSetValue(&button, 0.2f);
    EXPECT_FLOAT_EQ(button.value, 0.3f);
    QYInputButtonSnapshot(&button);
    EXPECT_FLOAT_EQ(button.frameValue, 0.3f);
    EXPECT_EQ(button.previousFrameValue, 0.0f);
    EXPECT_EQ(button.value, 0.0f);
    QYInputButtonSetValue(&button, -2.0f);
    QYInputButtonSnapshot(&button);
    EXPECT_EQ(button.frameValue, -2.0f);
    EXPECT_FLOAT_EQ(button.previousFrameValue, 0.3f);
    QYInputButtonSnapshot(&button);
    EXPECT_EQ(button.frameValue, 0.0f);
}

// Without accumulation a snapshot keeps value. The direction read through the state is 0 after the
// 0.8 update and becomes 1 only after the snapshot.
TEST(QYInputButton, PlainSnapshotKeepsTheValueAndFixesTheBytes) {
    QYInputButton button = configured(kEpsilon, 0.5f, QYInputButtonThreshold);
    QYInputButtonSetValue(&button, 0.8f);
    EXPECT_EQ(QYAxisStateGetDirection(&button.state), 0);
    QYInputButtonSnapshot(&button);
    EXPECT_EQ(button.value, 0.8f);
    EXPECT_EQ(button.frameValue, 0.8f);
    EXPECT_EQ(QYAxisStateGetWord(&button.state), 0x080D);
    EXPECT_EQ(QYAxisStateGetDirection(&button.state), 1);
}

struct DirectionCase {
    const char* name;
    uint8_t flags;
    int32_t direction;
    float value;
    uint16_t liveWord;
};

// With the threshold flag only the sign of the direction counts, so 7 gives 1 and -2 gives -1, and
// the old 0.25 moves into previousValue. Without the flag, value stays 0.25 and previousValue
// stays at the 0 Configure left.
TEST(QYInputButton, DigitalUpdates) {
    const DirectionCase cases[] = {
        {"threshold, up", QYInputButtonThreshold, 7, 1.0f, 0x080D},
        {"threshold, down", QYInputButtonThreshold, -2, -1.0f, 0x0D08},
        {"threshold, centre", QYInputButtonThreshold, 0, 0.0f, 0x0808},
        // Without the threshold flag only the bytes move; the value stays as it was.
        {"plain, up", 0, 1, 0.25f, 0x080D},
    };
    for (const DirectionCase& c : cases) {
        QYInputButton button = configured(kEpsilon, 0.5f, c.flags);
        button.value = 0.25f;
        QYInputButtonSetDirection(&button, c.direction);
        EXPECT_EQ(button.value, c.value) << c.name;
        // flags is nonzero only in the threshold cases.
        EXPECT_EQ(button.previousValue, c.flags ? 0.25f : 0.0f) << c.name;
        EXPECT_EQ(QYAxisStateGetLiveWord(&button.state), c.liveWord) << c.name;
    }
}

// Cancel on a threshold axis zeroes value, keeps -0.9 as previousValue and leaves no live
// direction. On an accumulating axis without the threshold flag, the 0.4 sum survives.
TEST(QYInputButton, CancelReleasesBothAndZeroesThresholdValues) {
    QYInputButton stick = configured(kEpsilon, 0.5f, QYInputButtonThreshold);
    QYInputButtonSetValue(&stick, -0.9f);
    QYInputButtonCancel(&stick);
    EXPECT_EQ(stick.value, 0.0f);
    EXPECT_EQ(stick.previousValue, -0.9f);
    EXPECT_EQ(QYAxisStateGetLiveDirection(&stick.state), 0);
    EXPECT_EQ(QYAxisStateGetLiveWord(&stick.state), 0x0E08);

    QYInputButton mouse = configured(kEpsilon, 1.0f, QYInputButtonAccumulate);
    QYInputButtonSetValue(&mouse, 0.4f);
    QYInputButtonCancel(&mouse);
    EXPECT_EQ(mouse.value, 0.4f);
}

// Init replaces only the dead zone, keeping the 0.5 threshold, and zeroes the values and resets
// both state bytes. QYGamepadButtonInit replaces only the threshold and resets the live word even
// after a 0.9 press. SetFlags adds or removes a single flag and leaves the dead zone alone.
TEST(QYInputButton, InitAndFlagsResetButKeepSettings) {
    QYInputButton button = configured(kEpsilon, 0.5f, QYInputButtonThreshold);
    QYInputButtonSetValue(&button, 0.9f);
    QYInputButtonSnapshot(&button);

    QYInputButtonInit(&button, 0.2f);
    EXPECT_EQ(button.deadZone, 0.2f);
    EXPECT_EQ(button.pressThreshold, 0.5f);
    EXPECT_EQ(button.value, 0.0f);
    EXPECT_EQ(button.frameValue, 0.0f);
    EXPECT_EQ(button.state.positive, 0x88);
    EXPECT_EQ(button.state.negative, 0x88);

    QYInputButtonSetValue(&button, 0.9f);
    QYGamepadButtonInit(&button, 0.1f);
    EXPECT_EQ(button.pressThreshold, 0.1f);
    EXPECT_EQ(button.deadZone, 0.2f);
    EXPECT_EQ(QYAxisStateGetLiveWord(&button.state), 0x0808);

    QYInputButtonSetFlags(&button, QYInputButtonAccumulate, true);
    EXPECT_EQ(button.flags, QYInputButtonAccumulate | QYInputButtonThreshold);
    QYInputButtonSetFlags(&button, QYInputButtonThreshold, false);
    EXPECT_EQ(button.flags, QYInputButtonAccumulate);
    EXPECT_EQ(button.deadZone, 0.2f);
}

// Each call with null must return without a crash; nothing else is checked.
TEST(QYInputButton, NullIsIgnored) {
    QYInputButtonConfigure(nullptr, 0, 0, 0);
    QYInputButtonSetValue(nullptr, 1.0f);
    QYInputButtonSetDirection(nullptr, 1);
    QYInputButtonCancel(nullptr);
    QYInputButtonSnapshot(nullptr);
}

} // namespace
