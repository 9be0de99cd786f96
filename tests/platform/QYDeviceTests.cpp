// The keyboard, mouse and gamepad devices: live and frame views around snapshots, the mouse's
// partial reset and summed scroll, and the gamepad's rumble motors on the stand-in's virtual clock
// (mask widening, envelopes, the start grace band, pauses), its slot calls on itself and its
// attachment fields.
#include "platform/QYGamepad.h"
#include "platform/QYKeyboard.h"
#include "platform/QYMouse.h"

#include "runtime/KZClass.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/base/Win32Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Virtual counter ticks in one second of device time; SetUp starts the counter at 5 seconds'
// worth, so the rumble and snapshot tests read 5.0 as the moment a test begins.
constexpr int64_t deviceTicksPerSecond = 1000000000;

// A device object of the class for the scope of a test, inside an autorelease pool.
template <typename Device>
class Owned {
public:
    // Makes the device with an initialised reference that this holder owns, then opens the pool,
    // so the device itself is made outside the pool that the test's own calls run in.
    explicit Owned(KZClass* cls) : device_(static_cast<Device*>(KZInit(KZAlloc(cls, 0)))) {
        KZPushAutoreleasePool();
    }
    // Pops the pool before the last release, so objects autoreleased during the test are drained
    // while this holder still has its reference to the device.
    ~Owned() {
        KZPopAutoreleasePool();
        KZRelease(device_);
    }
    // Copying is forbidden because two holders would each pop a pool and release the same device.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Device* operator->() const { return device_; }
    // Lets a holder be passed straight to the device functions that take a Device pointer.
    operator Device*() const { return device_; }

private:
    Device* device_;
};

// --- Keyboard -----------------------------------------------------------------------------------

TEST(Keyboard, AKeyDownShowsLiveAtOnceAndInTheFrameAfterTheSnapshot) {
    // A new keyboard reads 0 for every key in the frame view.
    Owned<QYKeyboard> keyboard(QYKeyboardClass());
    for (int32_t key = 0; key < QY_KEY_COUNT; ++key)
        ASSERT_EQ(QYKeyboardGetKeyState(keyboard, key), 0) << key;

    // A press reaches the live state at once as 0x5, but the frame view keeps its old byte until
    // QYKeyboardSnapshot copies it across.
    QYKeyboardKeyDown(keyboard, KeyA);
    EXPECT_EQ(QYKeyboardGetLiveKeyState(keyboard, KeyA), 0x5);
    EXPECT_EQ(QYKeyboardGetKeyState(keyboard, KeyA), 0x0);
    QYKeyboardSnapshot(keyboard);
    EXPECT_EQ(QYKeyboardGetKeyState(keyboard, KeyA), 0x5);
    EXPECT_EQ(QYKeyboardGetKeyState(keyboard, KeyB), 0x0); // a byte from 0 needs two snapshots to read up

    // After the release and a second snapshot, A reads 0x2 | 0x4 | 0x8, and B, never touched,
    // reads 0x8: two snapshots bring an idle key from 0 to 0x8, the same idle byte the gamepad's
    // records show.
    QYKeyboardKeyUp(keyboard, KeyA);
    QYKeyboardSnapshot(keyboard);
    EXPECT_EQ(QYKeyboardGetKeyState(keyboard, KeyA),
              0x2 | 0x4 | 0x8); // released: down before, was down, was up
    EXPECT_EQ(QYKeyboardGetKeyState(keyboard, KeyB), 0x8);
}

TEST(Keyboard, ModifiersReachTheFrameAtTheSnapshot) {
    Owned<QYKeyboard> keyboard(QYKeyboardClass());
    // Set and clear act on the live modifier bits: setting left shift and right alt and then
    // clearing left shift leaves right alt alone, and the frame word stays 0 until the snapshot.
    QYKeyboardSetModifiers(keyboard, QYModifierLeftShift | QYModifierRightAlt);
    QYKeyboardClearModifiers(keyboard, QYModifierLeftShift);
    EXPECT_EQ(QYKeyboardGetLiveModifiers(keyboard), QYModifierRightAlt);
    EXPECT_EQ(QYKeyboardGetModifiers(keyboard), 0u);
    QYKeyboardSnapshot(keyboard);
    EXPECT_EQ(QYKeyboardGetModifiers(keyboard), QYModifierRightAlt);

    QYKeyboardKeyDown(keyboard, KeyZ);
    // Reset empties the live and frame modifiers and the live key states at once, with no snapshot
    // needed.
    QYKeyboardReset(keyboard);
    EXPECT_EQ(QYKeyboardGetModifiers(keyboard), 0u);
    EXPECT_EQ(QYKeyboardGetLiveModifiers(keyboard), 0u);
    EXPECT_EQ(QYKeyboardGetLiveKeyState(keyboard, KeyZ), 0);
}

TEST(Keyboard, KeyNumbersOutsideTheKeysChangeNothing) {
    Owned<QYKeyboard> keyboard(QYKeyboardClass());
    // Numbers just past either end of the key range, QY_KEY_COUNT and -1, are dropped; the checks
    // below show that they set no key and no modifier bit.
    QYKeyboardKeyDown(keyboard, QY_KEY_COUNT);
    QYKeyboardKeyDown(keyboard, -1);
    EXPECT_EQ(QYKeyboardGetLiveKeyState(keyboard, QY_KEY_COUNT), 0);
    EXPECT_EQ(QYKeyboardGetLiveModifiers(keyboard), 0u); // the word before the keys
    for (int32_t key = 0; key < QY_KEY_COUNT; ++key)
        ASSERT_EQ(QYKeyboardGetLiveKeyState(keyboard, key), 0) << key;
}

// --- Mouse --------------------------------------------------------------------------------------

TEST(Mouse, ResetWithTheLocationBitClearsOnlyTheLocations) {
    Owned<QYMouse> mouse(QYMouseClass());
    // Location, button 1 and a delta are set and snapshotted, so the reset has something of each
    // kind to clear or leave.
    QYMouseSetLocation(mouse, 0.5f, -0.25f);
    QYMouseButtonDown(mouse, 1);
    QYMouseAddDelta(mouse, 0.125f, 0);
    QYMouseSnapshot(mouse);

    // With only the location bit, both the frame and live locations go to 0, while button 1 (bit
    // 0x2) and the frame delta of 0.125 stay.
    QYMouseReset(mouse, QYMouseResetLocations);
    EXPECT_EQ(QYMouseGetLocation(mouse).x, 0.0f);
    EXPECT_EQ(QYMouseGetLiveLocation(mouse).y, 0.0f);
    EXPECT_EQ(QYMouseGetButtons(mouse), 0x2);
    EXPECT_FLOAT_EQ(QYMouseGetDelta(mouse).x, 0.125f);

    // Still usable: the lock was given back.
    QYMouseSetLocation(mouse, -1, 1);
    QYMouseButtonUp(mouse, 1);
    QYMouseSnapshot(mouse);
    // The new location and the released button reach the frame at the next snapshot as usual.
    EXPECT_FLOAT_EQ(QYMouseGetLocation(mouse).x, -1);
    EXPECT_FLOAT_EQ(QYMouseGetLocation(mouse).y, 1);
    EXPECT_EQ(QYMouseGetButtons(mouse), 0);

    QYMouseButtonDown(mouse, 4);
    // The button bit clears live button 4 but leaves the live location at -1.
    QYMouseReset(mouse, QYMouseResetButtons);
    EXPECT_EQ(QYMouseGetLiveButtons(mouse), 0);
    EXPECT_FLOAT_EQ(QYMouseGetLiveLocation(mouse).x, -1);
}

TEST(Mouse, ScrollAndMotionAreSummedPerFrame) {
    Owned<QYMouse> mouse(QYMouseClass());
    // Two scroll notches and two deltas add up in the live state: scroll 1 + 1 = 2, delta x 0.25 +
    // 0.25 = 0.5 and y -0.5 + 0 = -0.5.
    QYMouseAddScroll(mouse, 0, 1);
    QYMouseAddScroll(mouse, 0, 1);
    QYMouseAddDelta(mouse, 0.25f, -0.5f);
    QYMouseAddDelta(mouse, 0.25f, 0);
    EXPECT_FLOAT_EQ(QYMouseGetLiveScroll(mouse).y, 2);
    EXPECT_EQ(QYMouseGetScroll(mouse).y, 0);
    // The snapshot moves the sums into the frame and restarts the live sums from 0, so a second
    // snapshot with no input reads 0 for both.
    QYMouseSnapshot(mouse);
    EXPECT_FLOAT_EQ(QYMouseGetScroll(mouse).y, 2);
    EXPECT_FLOAT_EQ(QYMouseGetDelta(mouse).x, 0.5f);
    EXPECT_FLOAT_EQ(QYMouseGetDelta(mouse).y, -0.5f);
    EXPECT_EQ(QYMouseGetLiveScroll(mouse).y, 0);
    QYMouseSnapshot(mouse);
    EXPECT_EQ(QYMouseGetScroll(mouse).y, 0);
    EXPECT_EQ(QYMouseGetDelta(mouse).x, 0);
}

// Each update is one locked step: deltas summed from two threads at once all count.
TEST(Mouse, UpdatesFromTwoThreadsAreEachCountedOnce) {
    Owned<QYMouse> mouse(QYMouseClass());
    // Two threads each add 20000 notches, and each notch is followed by a button press that takes
    // the same lock; 40000 is exact in a float, so any lost update shows as a shortfall.
    constexpr int notches = 20000;
    auto scroll = [&mouse] {
        for (int i = 0; i < notches; ++i) {
            QYMouseAddScroll(mouse, 1, 0);
            QYMouseButtonDown(mouse, 2);
        }
    };
    std::thread first(scroll);
    std::thread second(scroll);
    first.join();
    second.join();
    EXPECT_EQ(QYMouseGetLiveScroll(mouse).x, 2.0f * notches);
}

TEST(Mouse, LocationsAndButtonsKeepTheirHistory) {
    Owned<QYMouse> mouse(QYMouseClass());
    // The live view keeps the location before the last one: after 0.1 and then 0.3, the previous
    // live x is 0.1.
    QYMouseSetLocation(mouse, 0.1f, 0.2f);
    QYMouseSetLocation(mouse, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(QYMouseGetPreviousLiveLocation(mouse).x, 0.1f);
    // Across snapshots the frame keeps the location of the snapshot before: 0.3 from the first
    // snapshot and 0.5 from the second.
    QYMouseSnapshot(mouse);
    QYMouseSetLocation(mouse, 0.5f, 0.6f);
    QYMouseSnapshot(mouse);
    EXPECT_FLOAT_EQ(QYMouseGetLocation(mouse).x, 0.5f);
    EXPECT_FLOAT_EQ(QYMouseGetPreviousLocation(mouse).x, 0.3f);

    // A click between two ticks: down and up before the snapshot, seen as a tap in the frame.
    QYMouseButtonDown(mouse, 0);
    // Button 0 is bit 0x1 of the live mask.
    EXPECT_EQ(QYMouseGetLiveButtons(mouse), 0x1);
    QYMouseButtonUp(mouse, 0);
    // Down and up both happen before the snapshot: the frame mask reads 0, but button 0's state
    // reads 0xC, so the press within the frame is kept.
    QYMouseSnapshot(mouse);
    EXPECT_EQ(QYMouseGetButtons(mouse), 0);
    EXPECT_EQ(QYMouseGetButtonState(mouse, 0), 0xC);
    // A button number past the last one reads 0.
    EXPECT_EQ(QYMouseGetButtonState(mouse, QY_MOUSE_BUTTON_COUNT), 0);
}

// --- Gamepad ------------------------------------------------------------------------------------

class VirtualClock : public ::testing::Test {
protected:
    // Every gamepad test starts with the virtual counter at 5 seconds; TearDown turns the virtual
    // counter off again.
    void SetUp() override { Win32EnableVirtualPerformanceCounter(5 * deviceTicksPerSecond); }
    void TearDown() override { Win32DisableVirtualPerformanceCounter(); }
    // Moves the virtual clock on by whole ticks, rounded to the nearest tick: 0.25 s becomes
    // 250000000 ticks.
    static void advance(double seconds) {
        Win32AdvanceVirtualPerformanceCounter(
            static_cast<LONGLONG>(std::llround(seconds * deviceTicksPerSecond)));
    }
};

// An envelope number (+1 held by the object) of the type code's samples.
class Envelope {
public:
    // Builds a number from raw values read with the given encoding; the holder owns the single
    // reference from the allocation and releases it when the scope ends.
    Envelope(const void* values, KZEncoding encoding)
        : number_(KZNumberInit(KZAlloc(KZNumberClass(), 0), values, encoding)) {}
    // A float envelope of the vector's samples, with its count taken from the vector's size.
    explicit Envelope(const std::vector<float>& samples)
        : Envelope(samples.data(), KZEncode(KZEncodingTypeFloat, static_cast<uint32_t>(samples.size()))) {}
    ~Envelope() { KZRelease(number_); }
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;
    // Lets an envelope go straight to the gamepad calls that take a KZNumber pointer.
    operator KZNumber*() const { return number_; }

private:
    KZNumber* number_;
};

// Packs a float matrix encoding: the matrix bit, the float type from bit 24, rows from bit 12 and
// columns in the low bits, so rows and columns each have 12 bits; floatMatrix(3, 2) carries 3 <<
// 12 | 2 below the type.
KZEncoding floatMatrix(uint32_t rows, uint32_t columns) {
    return KZEncodingMatrixBit | KZEncodingTypeFloat << 24 | rows << 12 | columns;
}

// A motor counts as running while its envelope is set, since stopped motors show a null envelope
// in the checks below; bit k stands for motor k.
uint32_t runningMotors(QYGamepad* gamepad) {
    uint32_t running = 0;
    for (int32_t motor = 0; motor < QY_GAMEPAD_MOTOR_COUNT; ++motor) {
        if (gamepad->motors[motor].envelope != nullptr) running |= 1u << motor;
    }
    return running;
}

using Rumble = VirtualClock;

TEST_F(Rumble, MasksAreWidenedThenMatchedAgainstEachMotor) {
    struct Case {
        uint32_t mask;
        uint32_t motors; // bit k for motor k
    };
    // Read off the table, motor 0 answers to 0x9, motor 1 to 0x5, motor 2 to 0xA and motor 3 to
    // 0x6; a single bit reaches both motors whose pair holds it, 0x3 reaches none, and 0xF reaches
    // all four.
    const Case cases[] = {
        {0x1, 0b0011}, {0x2, 0b1100}, {0x4, 0b1010}, {0x8, 0b0101}, {0x3, 0b0000},
        {0x9, 0b0001}, {0x5, 0b0010}, {0xA, 0b0100}, {0x6, 0b1000}, {0xF, 0b1111},
    };
    const Envelope envelope(std::vector<float>{1});
    for (const Case& c : cases) {
        // Each case gets a new gamepad, so no motor from the case before is still running.
        Owned<QYGamepad> gamepad(QYGamepadClass());
        QYGamepadStartRumble(gamepad, c.mask, 1.0, envelope);
        EXPECT_EQ(runningMotors(gamepad), c.motors) << "mask " << c.mask;
        // Stopping with the same mask clears exactly the motors that it started.
        QYGamepadStopRumble(gamepad, c.mask);
        EXPECT_EQ(runningMotors(gamepad), 0u) << "mask " << c.mask;
    }
}

TEST_F(Rumble, ADurationOfZeroOrNoEnvelopeStopsTheMotorsOfTheMask) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    const Envelope envelope(std::vector<float>{1});
    QYGamepadStartRumble(gamepad, QYGamepadMotorAll, 1.0, envelope);
    // A zero duration stops instead of starting: the left mask clears motors 0 and 1, leaving
    // 0b1100, and a null envelope then clears the right pair.
    QYGamepadStartRumble(gamepad, QYGamepadMotorLeft, 0.0, envelope);
    EXPECT_EQ(runningMotors(gamepad), 0b1100u);
    QYGamepadStartRumble(gamepad, QYGamepadMotorRight, 1.0, nullptr);
    EXPECT_EQ(runningMotors(gamepad), 0u);
}

TEST_F(Rumble, EnvelopesSpreadOverTheDuration) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    const Envelope ramp(std::vector<float>{0, 1});
    const Envelope constant(std::vector<float>{0.75f});
    // The rumbles start at the virtual clock's 5 seconds; the motor queries below pass their time
    // explicitly as start plus an offset.
    const double start = 5.0;
    QYGamepadStartRumble(gamepad, 0x9, 2.0, ramp);     // motor 0
    QYGamepadStartRumble(gamepad, 0x6, 2.0, constant); // motor 3
    float second = 0;
    // Half a second of two is a quarter of the run, so the {0, 1} ramp reads 0.25, and at 1.5
    // seconds it reads 0.75; the one-sample envelope on motor 3 holds 0.75 throughout.
    EXPECT_FLOAT_EQ(QYGamepadGetMotorValue(gamepad, 0, start + 0.5, &second), 0.25f);
    EXPECT_FLOAT_EQ(second, 0.5f);
    EXPECT_FLOAT_EQ(QYGamepadGetMotorValue(gamepad, 0, start + 1.5, nullptr), 0.75f);
    for (double at : {0.0, 0.7, 1.99})
        EXPECT_FLOAT_EQ(QYGamepadGetMotorValue(gamepad, 3, start + at, nullptr), 0.75f) << at;
    EXPECT_EQ(QYGamepadGetMotorValue(gamepad, 1, start, nullptr), 0.0f); // idle

    // Past the end the motor stops for good.
    EXPECT_EQ(QYGamepadGetMotorValue(gamepad, 3, start + 2.0, nullptr), 0.0f);
    // Asking at the end stopped motor 3, so only motor 0 is left.
    EXPECT_EQ(runningMotors(gamepad), 0b0001u);
}

TEST_F(Rumble, EvaluationFailsOutsideTheUnitIntervalAndForgivesAMomentEarly) {
    const Envelope ramp(std::vector<float>{0.25f, 1});
    float value = -1;
    float second = -1;
    // Evaluation takes t in [0, 1): 1 itself, negatives, NaN and a null envelope all fail.
    EXPECT_FALSE(QYGamepadEvaluateEnvelope(ramp, 1.0f, &value, &second));
    EXPECT_FALSE(QYGamepadEvaluateEnvelope(ramp, -0.05f, &value, &second));
    EXPECT_FALSE(QYGamepadEvaluateEnvelope(ramp, NAN, &value, &second));
    EXPECT_FALSE(QYGamepadEvaluateEnvelope(nullptr, 0.5f, &value, &second));
    EXPECT_EQ(value, -1.0f); // failures write nothing
    EXPECT_EQ(second, -1.0f);

    Owned<QYGamepad> gamepad(QYGamepadClass());
    // The rumble starts at 5.0 for one second, so 0.05 s early is t = -0.05, which direct
    // evaluation rejects; the motor query still gives the first sample, 0.25, and keeps the motor,
    // while 0.1 s early gives 0 and stops it.
    QYGamepadStartRumble(gamepad, 0x9, 1.0, ramp);
    EXPECT_FLOAT_EQ(QYGamepadGetMotorValue(gamepad, 0, 5.0 - 0.05, nullptr), 0.25f);
    EXPECT_EQ(runningMotors(gamepad), 0b0001u);
    EXPECT_EQ(QYGamepadGetMotorValue(gamepad, 0, 5.0 - 0.1, nullptr), 0.0f);
    EXPECT_EQ(runningMotors(gamepad), 0u);
}

TEST_F(Rumble, MatrixRowsCarryASecondChannel) {
    // Three rows of (value, second): (0, 0.2), (1, 0.6) and (0.5, 1). At t = 0.25 the position is
    // 0.25 × (3 − 1) = 0.5, halfway between the first two rows, which gives 0.5 and 0.4.
    const float rows[] = {0, 0.2f, 1, 0.6f, 0.5f, 1};
    const Envelope matrix(rows, floatMatrix(3, 2));
    float value = 0;
    float second = 0;
    ASSERT_TRUE(QYGamepadEvaluateEnvelope(matrix, 0.25f, &value, &second));
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FLOAT_EQ(second, 0.4f);

    const float single[] = {0.3f, 0.9f};
    // A single row answers with that row for any t inside the range.
    const Envelope singleRow(single, floatMatrix(1, 2));
    ASSERT_TRUE(QYGamepadEvaluateEnvelope(singleRow, 0.6f, &value, &second));
    EXPECT_FLOAT_EQ(value, 0.3f);
    EXPECT_FLOAT_EQ(second, 0.9f);

    const float column[] = {0, 1};
    // With one column, the second channel repeats the first.
    const Envelope oneColumn(column, floatMatrix(2, 1));
    ASSERT_TRUE(QYGamepadEvaluateEnvelope(oneColumn, 0.5f, &value, &second));
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FLOAT_EQ(second, 0.5f);
}

// Integer samples are read converted, each within the number's own storage: read as 32-bit floats
// they would run four times past an int8 envelope (AddressSanitizer sees it, the storage being
// too large for the small-object pools) and read nonsense in any case.
TEST_F(Rumble, IntegerEnvelopesAreReadConvertedWithinTheirStorage) {
    std::vector<int8_t> bytes(1024);
    // Sample i is i % 100, so sample 1000 is 0 and sample 1001 is 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<int8_t>(i % 100);
    const Envelope narrow(bytes.data(), KZEncode(KZEncodingTypeInt8, static_cast<uint32_t>(bytes.size())));
    float value = 0;
    // Positions run over the 1023 gaps between 1024 samples, so this t lands at 1000.5, halfway
    // between 0 and 1.
    const float t = 1000.5f / 1023.0f;
    ASSERT_TRUE(QYGamepadEvaluateEnvelope(narrow, t, &value, nullptr));
    EXPECT_NEAR(value, 0.5f, 1e-3f); // between samples 1000 (0) and 1001 (1)

    // Integer samples are converted as they stand, not scaled: halfway from -100 to 300 is 100.
    const int16_t wide[] = {-100, 300};
    const Envelope words(wide, KZEncode(KZEncodingTypeInt16, 2));
    ASSERT_TRUE(QYGamepadEvaluateEnvelope(words, 0.5f, &value, nullptr));
    EXPECT_FLOAT_EQ(value, 100.0f);

    const double doubles[] = {0.5};
    // A one-sample double envelope reads its value at any t in range.
    const Envelope precise(doubles, KZEncode(KZEncodingTypeDouble, 1));
    ASSERT_TRUE(QYGamepadEvaluateEnvelope(precise, 0.9f, &value, nullptr));
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(Rumble, APauseSilencesTheMotorsDropsNewRumblesAndResumesWhereTheyStopped) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    const Envelope ramp(std::vector<float>{0, 1});
    // Motor 0 runs a one-second ramp from 5.0; pausing at 5.5 leaves half a second of it.
    QYGamepadStartRumble(gamepad, 0x9, 1.0, ramp);
    advance(0.5);
    QYGamepadPauseRumble(gamepad, 1);
    // While paused, the motor reads 0 and a new rumble on 0x6 is dropped.
    EXPECT_EQ(QYGamepadGetMotorValue(gamepad, 0, 5.5, nullptr), 0.0f);
    QYGamepadStartRumble(gamepad, 0x6, 1.0, ramp);
    EXPECT_EQ(runningMotors(gamepad), 0b0001u);

    QYGamepadPauseRumble(gamepad, 1); // nested pauses count
    advance(2.0);
    QYGamepadPauseRumble(gamepad, -1);
    EXPECT_EQ(gamepad->rumblePauseCount, 1);
    QYGamepadPauseRumble(gamepad, -1);
    EXPECT_EQ(gamepad->rumblePauseCount, 0);
    // After two seconds paused, the last unpause at 7.5 moves the end to 8.0, half a second on,
    // and the ramp reads 0.5 there, where it stopped.
    EXPECT_DOUBLE_EQ(gamepad->motors[0].end - 7.5, 0.5);
    EXPECT_FLOAT_EQ(QYGamepadGetMotorValue(gamepad, 0, 7.5, nullptr), 0.5f);

    // The count never goes below 0, and a delta of 0 ends every pause.
    QYGamepadPauseRumble(gamepad, -3);
    EXPECT_EQ(gamepad->rumblePauseCount, 0);
    // Four pauses and one second later, a delta of 0 clears them all and again leaves 0.5 s, now
    // counted from 8.5.
    QYGamepadPauseRumble(gamepad, 4);
    advance(1.0);
    QYGamepadPauseRumble(gamepad, 0);
    EXPECT_EQ(gamepad->rumblePauseCount, 0);
    EXPECT_DOUBLE_EQ(gamepad->motors[0].end - 8.5, 0.5);
}

using Gamepad = VirtualClock;

TEST_F(Gamepad, SnapshotsCountAndFollowTheClock) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    uint64_t seen = 0;
    // The caller keeps its own count: it is behind after a snapshot and equal once it has caught
    // up.
    EXPECT_FALSE(QYGamepadHasChanged(gamepad, &seen));
    advance(0.25);
    QYGamepadSnapshot(gamepad);
    // Snapshot time is read off the virtual clock in seconds: 5 + 0.25.
    EXPECT_DOUBLE_EQ(gamepad->snapshotTime, 5.25);
    EXPECT_TRUE(QYGamepadHasChanged(gamepad, &seen));
    EXPECT_EQ(seen, 1u);
    EXPECT_FALSE(QYGamepadHasChanged(gamepad, &seen));
    EXPECT_EQ(seen, 1u);

    // A caller count ahead of the gamepad's answers false and is set back to the gamepad's count.
    uint64_t ahead = 9;
    EXPECT_FALSE(QYGamepadHasChanged(gamepad, &ahead));
    EXPECT_EQ(ahead, 1u);
    // A null gamepad answers false.
    EXPECT_FALSE(QYGamepadHasChanged(nullptr, &seen));
}

TEST_F(Gamepad, SticksAndButtonsDriveTheirDirectionPairs) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    // Read from the three stick cases, byte 0 follows +x, byte 1 −x, byte 2 +y and byte 3 −y; a
    // direction past its threshold shows 0x0D and an unpressed one 0x08.
    QYGamepadSetStickValue(gamepad, LeftStick, 0.6f, -0.6f);
    EXPECT_EQ(QYGamepadGetLiveStickState(gamepad, LeftStick), 0x0D08080Du);
    // At exactly 0.5, x stays unpressed while y, just above it, presses, so here a press needs a
    // value strictly greater than 0.5.
    QYGamepadSetStickValue(gamepad, RightStick, 0.5f, 0.5000001f);
    EXPECT_EQ(QYGamepadGetLiveStickState(gamepad, RightStick) & 0x01010101u, 0x00000001u << 16);

    // The low bit of the returned state shows the trigger pressed at 0.5.
    EXPECT_EQ(QYGamepadSetButtonValue(gamepad, ButtonRightTrigger, 0.5f) & 0x1, 0x1);
    QYGamepadSetButton(gamepad, ButtonA, 1);
    // Button B is asked for but never set, so only A and the trigger come back, and the frame view
    // stays empty until the snapshot.
    const uint32_t asked = 1u << ButtonA | 1u << ButtonB | 1u << ButtonRightTrigger;
    EXPECT_EQ(QYGamepadGetLiveButtons(gamepad, asked), 1u << ButtonA | 1u << ButtonRightTrigger);
    EXPECT_EQ(QYGamepadGetButtons(gamepad, asked), 0u);
    QYGamepadSnapshot(gamepad);
    EXPECT_EQ(QYGamepadGetButtons(gamepad, asked), 1u << ButtonA | 1u << ButtonRightTrigger);
    EXPECT_FLOAT_EQ(QYGamepadGetButtonValue(gamepad, ButtonA), 1.0f);
    EXPECT_FLOAT_EQ(QYGamepadGetStickValue(gamepad, LeftStick).y, -0.6f);

    // The direction pad's (-1, 1) presses −x and +y, bytes 1 and 2, and its value follows.
    QYGamepadSetStickDirection(gamepad, DirectionPad, -1, 1);
    EXPECT_EQ(QYGamepadGetLiveStickState(gamepad, DirectionPad) & 0x01010101u, 0x00010100u);
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(gamepad, DirectionPad).x, -1.0f);

    // Out-of-range button and stick indices give null; an index in range gives the gamepad's own
    // record.
    EXPECT_EQ(QYGamepadGetButton(gamepad, QY_GAMEPAD_BUTTON_COUNT), nullptr);
    EXPECT_EQ(QYGamepadGetStick(gamepad, -1), nullptr);
    EXPECT_EQ(QYGamepadGetStick(gamepad, TouchpadSecondary), gamepad->sticks[TouchpadSecondary]);
}

TEST_F(Gamepad, NamesAndDevicesAreRetainedAndClearedByDisconnect) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    // A null gamepad reads player index -1 and no name, and a new gamepad also starts at index -1.
    EXPECT_EQ(QYGamepadGetPlayerIndex(nullptr), -1);
    EXPECT_EQ(QYGamepadGetName(nullptr), nullptr);
    EXPECT_EQ(QYGamepadGetPlayerIndex(gamepad), -1);

    KZString* name = KZStringGetConstantString("Pad 1", true);
    void* device = KZInit(KZAlloc(KZObjectClass(), 0));
    QYGamepadSetName(gamepad, name);
    QYGamepadSetDevice(gamepad, device);
    KZRelease(device); // the gamepad holds it now
    QYGamepadSetPlayerIndex(gamepad, 2);
    EXPECT_EQ(QYGamepadGetName(gamepad), name);
    EXPECT_EQ(QYGamepadGetDevice(gamepad), device);
    // A snapshot, running motors and a pause are set up, so the disconnect has each of them to
    // clear or keep.
    QYGamepadSnapshot(gamepad);
    const Envelope envelope(std::vector<float>{1});
    QYGamepadStartRumble(gamepad, QYGamepadMotorAll, 1.0, envelope);
    QYGamepadPauseRumble(gamepad, 1);

    // Disconnect drops the name, device and player index, ends the pause and stops the motors, but
    // the snapshot count stays at 1.
    QYGamepadDisconnect(gamepad);
    EXPECT_EQ(QYGamepadGetName(gamepad), nullptr);
    EXPECT_EQ(QYGamepadGetDevice(gamepad), nullptr);
    EXPECT_EQ(QYGamepadGetPlayerIndex(gamepad), -1);
    EXPECT_EQ(gamepad->rumblePauseCount, 0);
    EXPECT_EQ(gamepad->snapshotCount, 1u);
    EXPECT_EQ(runningMotors(gamepad), 0u);
}

// A gamepad whose stop slot locks the gamepad again and notes each mask: the default operations
// must call it with their own lock released, or the test hangs.
std::vector<uint32_t> stoppedMasks;
// Holds the subclass that RecordingGamepadClass builds on first use.
KZLazyClass recordingGamepadClass;

// The player index round trip is what takes the gamepad lock again; QYGamepadStopRumble then does
// the stopping, and the recorded counts show that it does not call this slot again.
void recordingStop(QYGamepad* gamepad, uint32_t mask) {
    QYGamepadSetPlayerIndex(gamepad, QYGamepadGetPlayerIndex(gamepad));
    stoppedMasks.push_back(mask);
    QYGamepadStopRumble(gamepad, mask);
}

KZClass* RecordingGamepadClass() {
    // A subclass of the gamepad class whose setup replaces only stopRumble in a new QYGamepad
    // interface; the other slots are inherited, as the snapshot check shows.
    static const KZClassDefinition definition{
        "RecordingGamepad", QYGamepadClass, 0, 0, nullptr, nullptr, [](KZClass* cls) {
            KZInterface* interface = KZNewInterface(KZSelector_QYGamepad());
            reinterpret_cast<QYGamepadInterface*>(interface)->stopRumble = recordingStop;
            KZInstallInterface(cls, interface);
            KZRelease(interface);
        }};
    return KZGetLazyClass(&recordingGamepadClass, definition);
}

TEST_F(Gamepad, CallsOnItselfGoThroughTheInterfaceWithTheLockReleased) {
    stoppedMasks.clear();
    {
        Owned<QYGamepad> gamepad(RecordingGamepadClass());
        const Envelope envelope(std::vector<float>{1});
        QYGamepadStartRumble(gamepad, QYGamepadMotorAll, 1.0, envelope);

        // Reset stops with 0xF, the zero-duration start stops with the caller's 0x1 as given, and
        // disconnect through the slot table stops with 0xF again.
        QYGamepadReset(gamepad);
        EXPECT_EQ(runningMotors(gamepad), 0u);
        QYGamepadStartRumble(gamepad, QYGamepadMotorLeft, 0.0, envelope);
        // The slot table is fetched for the selector and called directly, as any caller of the
        // interface would.
        auto* slots = reinterpret_cast<QYGamepadInterface*>(KZGetInterface(gamepad, KZSelector_QYGamepad()));
        slots->disconnect(gamepad);
        EXPECT_EQ(slots->snapshot, QYGamepadSnapshot); // inherited
        EXPECT_EQ(stoppedMasks, (std::vector<uint32_t>{0xF, 0x1, 0xF}));
    }
    // Finalizing disconnects once more.
    EXPECT_EQ(stoppedMasks.size(), 4u);
}

// A new gamepad's records hold their thresholds: 0.5 for a stick direction and 1/255 for a button,
// which also carries the threshold flag; idle records read 0x08 per byte, so a button shows 0x0808
// and a stick's four directions show 0x08080808.
TEST(GamepadInit, RecordsStartIdleWithTheirThresholds) {
    Owned<QYGamepad> gamepad(QYGamepadClass());
    EXPECT_FLOAT_EQ(gamepad->sticks[LeftStick][1].pressThreshold, 0.5f);
    EXPECT_FLOAT_EQ(gamepad->buttons[ButtonX].pressThreshold, 1.0f / 255.0f);
    EXPECT_EQ(gamepad->buttons[ButtonX].flags, QYInputButtonThreshold);
    EXPECT_EQ(QYGamepadGetButtonState(gamepad, ButtonX), 0x0808);
    EXPECT_EQ(QYGamepadGetStickState(gamepad, RightStick), 0x08080808u);
}

} // namespace
