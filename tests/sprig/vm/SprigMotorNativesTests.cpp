// The native "motor" and its slot table run from Sprig source: float and point motors stepped a
// frame at a time, the done function, the slot limit and slot reuse, the argument errors, the
// references the motors hold on script functions, and an installed motor maker.
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigMotor.h"
#include "sprig/vm/SprigMotors.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"

#include <string>
#include <vector>

using Sprig::Value;

namespace {

constexpr float Frame = 1.0f / 60.0f;

// Update functions that log into the global "log": each value as it comes, "done" at the end.
const char* const Logging = "log <- []\n"
                            "function record(v) { arrayappend(::log, v) }\n"
                            "function finish() { arrayappend(::log, \"done\") }\n";

class MotorNativesTest : public SprigScriptTest {
protected:
    // releaseMotorSlot(-1) frees every busy slot and drops the motors' references, as the
    // reference test shows, so slot numbering starts at 1 again in the next test; the null maker
    // drops any maker a test installed.
    void TearDown() override {
        Sprig::releaseMotorSlot(-1);
        Sprig::setMotorMaker(nullptr);
        SprigScriptTest::TearDown();
    }

    Value global(const char* name) {
        // The value starts value-initialised, so what is returned is defined even if getField
        // finds no field of that name.
        Value value{};
        vm->root->getField(name, &value);
        return value;
    }

    // The global "log" array's elements.
    std::vector<Value> log() {
        std::vector<Value> values;
        Value array = global("log");
        // Before any Logging script has run there is no array, and the log reads as empty.
        if (array.type != Sprig::TypeArray) return values;
        for (int32_t i = 0; i < array.array()->count; i++)
            values.push_back(*array.array()->at(i));
        return values;
    }

    static bool isDone(const Value& value) {
        // "done" is the one string finish() appends, so it marks the point where the done function
        // ran.
        return value.type == Sprig::TypeString && std::string(value.string()->text) == "done";
    }

    static void steps(int32_t count) {
        // Each call advances every busy motor by one Frame.
        for (int32_t i = 0; i < count; i++)
            Sprig::stepScriptMotors(Frame);
    }
};

TEST_F(MotorNativesTest, FloatMotorRisesOverOneSecondThenFinishesOnce) {
    // Slots are handed to scripts counting from 1, so the first free slot, index 0, comes back as
    // 1.
    Value slot = run(std::string(Logging) + "return motor(0, 1.0, 0, 10, record, finish)");
    ASSERT_EQ(slot.type, Sprig::TypeInt);
    EXPECT_EQ(slot.intValue(), 1);

    steps(60);
    std::vector<Value> values = log();
    // Sixty update calls of 1/60 second each use up the 1.0 second duration, and the one "done"
    // makes 61.
    ASSERT_EQ(values.size(), 61u);
    float previous = 0;
    for (size_t i = 0; i < 60; i++) {
        ASSERT_EQ(values[i].type, Sprig::TypeFloat) << i;
        EXPECT_GT(values[i].floatValue(), previous) << i;
        previous = values[i].floatValue();
    }
    // With easing 0 the first value is 10 * (1/60) / 1.0, about 0.1667, and at frame 30 it is 10 *
    // 0.5 = 5.
    EXPECT_NEAR(values[0].floatValue(), 10.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(values[29].floatValue(), 5.0f, 1e-4f);
    // Exact equality: the last frame gives the end value itself, with no rounding drift from the
    // steps before it.
    EXPECT_EQ(values[59].floatValue(), 10.0f);
    EXPECT_TRUE(isDone(values[60]));

    // Finished and gone: later frames call nothing, and the slot is free again.
    steps(10);
    EXPECT_EQ(log().size(), 61u);
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(MotorNativesTest, PointMotorWithANonPointEndMovesToTheOrigin) {
    // The start is point(4, 8) and the end is the number 3, which is not a point, so the motor
    // moves towards (0, 0).
    run(std::string(Logging) + "motor(0, 1.0, point(4, 8), 3, record, finish)");
    steps(30);
    std::vector<Value> values = log();
    ASSERT_EQ(values.size(), 30u);
    ASSERT_EQ(values[29].type, Sprig::TypePoint);
    // Halfway through, after 30 of 60 frames, (4, 8) has gone half the way to the origin: (2, 4).
    EXPECT_NEAR(values[29].x(), 2.0f, 1e-4f);
    EXPECT_NEAR(values[29].y(), 4.0f, 1e-4f);
    steps(30);
    values = log();
    ASSERT_EQ(values.size(), 61u);
    EXPECT_EQ(values[59].x(), 0.0f);
    EXPECT_EQ(values[59].y(), 0.0f);
    EXPECT_TRUE(isDone(values[60]));
}

TEST_F(MotorNativesTest, PointMotorReachesAPointEnd) {
    // Easing 5 with a duration of 0.5 ends at frame 30; only the end point is checked, since this
    // easing need not be linear.
    run(std::string(Logging) + "motor(5, 0.5, point(0, 0), point(-2, 6), record)");
    steps(30);
    std::vector<Value> values = log();
    // No done function was given, so nothing follows the 30 values.
    ASSERT_EQ(values.size(), 30u);
    EXPECT_EQ(values[29].x(), -2.0f);
    EXPECT_EQ(values[29].y(), 6.0f);
    // Without a done function the slot is still freed.
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, ElevenMotorsLeaveTheLastWithoutASlot) {
    // The table holds ten slots. The eleventh call gets null and raises no error.
    Value slots = run("local slots = []\n"
                      "for (local i = 0; i < 11; i++) { arrayappend(slots, motor(0, 1.0, 0, 1, @(v) {})) }\n"
                      "return slots");
    ASSERT_EQ(slots.type, Sprig::TypeArray);
    ASSERT_EQ(slots.array()->count, 11);
    for (int32_t i = 0; i < 10; i++)
        EXPECT_EQ(slots.array()->at(i)->intValue(), i + 1);
    EXPECT_EQ(slots.array()->at(10)->type, Sprig::TypeNull);
    EXPECT_TRUE(errors().empty());
}

TEST_F(MotorNativesTest, SlotsAreReusedOnceTheirMotorsFinish) {
    Value first = run("return [motor(0, 0.5, 0, 1, @(v) {}), motor(0, 1.0, 0, 1, @(v) {})]");
    ASSERT_EQ(first.type, Sprig::TypeArray);
    EXPECT_EQ(first.array()->at(0)->intValue(), 1);
    EXPECT_EQ(first.array()->at(1)->intValue(), 2);
    // The 0.5 second motor has finished after 30 frames, while the 1.0 second one is halfway.
    steps(30);
    // The first slot is free, the second still busy.
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
    // These 60 frames finish the older motor, which has 30 frames left, and the one just started
    // in slot 1, so the next two calls get 1 and 2.
    steps(60);
    EXPECT_EQ(
        run("return [motor(0, 1.0, 0, 1, @(v) {}), motor(0, 1.0, 0, 1, @(v) {})]").array()->at(1)->intValue(),
        2);
}

TEST_F(MotorNativesTest, UpdateThatIsNotAFunctionFails) {
    // A string, null and an int as the update each fail the call. The second case also passes a
    // valid done function.
    const std::vector<std::string> sources = {
        "motor(0, 1.0, 0, 10, \"update\")",
        "motor(0, 1.0, 0, 10, null, @() {})",
        "motor(0, 1.0, 0, 10, 7)",
    };
    for (const std::string& source : sources) {
        // Errors are cleared for each source, so every case must raise exactly one error of its
        // own.
        errors().clear();
        // The appended return runs only if the failed motor call does not stop the script; the
        // checks look only at the error.
        run(source + "\nreturn 1");
        ASSERT_EQ(errors().size(), 1u) << source;
        EXPECT_EQ(errors()[0], "Unknown cmd") << source;
        EXPECT_EQ(vm->lastErrorCode, Sprig::ErrorGeneral) << source;
    }
    // No slot was taken.
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, DoneThatIsNotAFunctionIsIgnored) {
    // Duration 0.1 lasts 6 frames, so the 10 steps log six values, and the done argument 5 adds
    // neither "done" nor an error.
    run(std::string(Logging) + "motor(0, 0.1, 0, 1, record, 5)");
    steps(10);
    EXPECT_EQ(log().size(), 6u);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, DurationThatIsNotPositiveEndsAtTheFirstStep) {
    for (const char* duration : {"0", "-1.0", "null"}) {
        // Each run reassigns log to a new array, so every duration case starts with an empty log.
        run(std::string(Logging) + "motor(0, " + duration + ", 2, 8, record, finish)");
        steps(1);
        std::vector<Value> values = log();
        // Duration 0, -1.0 and null all jump to the end value 8 on the first step and then run
        // finish.
        ASSERT_EQ(values.size(), 2u) << duration;
        EXPECT_EQ(values[0].floatValue(), 8.0f) << duration;
        EXPECT_TRUE(isDone(values[1])) << duration;
    }
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, MotorsHoldTheirFunctionsUntilTheyFinishOrAreReleased) {
    const char* start = "update <- @(v) {}\ndone <- @() {}\nmotor(0, 0.5, 0, 1, update, done)";
    // externalRefs counts the holds the motors keep on the two script functions.
    auto references = [this] {
        return std::vector<int32_t>{global("update").object()->externalRefs,
                                    global("done").object()->externalRefs};
    };
    run(start);
    EXPECT_EQ(references(), (std::vector<int32_t>{1, 1}));
    // After 30 frames the 0.5 second motor finishes, and both counts drop back to 0.
    steps(30);
    EXPECT_EQ(references(), (std::vector<int32_t>{0, 0}));

    // Released before they finish, the motors give their references back all the same.
    run(start);
    EXPECT_EQ(references(), (std::vector<int32_t>{1, 1}));
    // -1 releases every slot at once.
    Sprig::releaseMotorSlot(-1);
    EXPECT_EQ(references(), (std::vector<int32_t>{0, 0}));
    // The released motor is gone, so these steps call nothing and slot 1 is free again.
    steps(30);
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, ReleaseIgnoresIndicesOutsideTheTable) {
    run("motor(0, 1.0, 0, 1, @(v) {})");
    // -2, 10 and 99 lie outside the ten-slot table, indices 0 to 9, so they change nothing. Only
    // -1 means all slots.
    for (int32_t slot : {-2, 10, 99})
        Sprig::releaseMotorSlot(slot);
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 2);
    // Index 0 is the slot that scripts see as 1.
    Sprig::releaseMotorSlot(0);
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, DoneFunctionMayStartTheNextMotor) {
    // The done function again() starts a new motor and logs the slot it gets.
    run(std::string(Logging) + "function again() { arrayappend(::log, motor(0, 0.5, 0, 1, @(v) {})) }\n"
                               "motor(0, 0.5, 0, 1, @(v) {}, again)");
    steps(30);
    std::vector<Value> values = log();
    // The finishing motor still holds slot 0 while its done function runs.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].intValue(), 2);
    // Once again() returns, the first motor's slot is freed, while the one again() started keeps
    // slot 2.
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

TEST_F(MotorNativesTest, UpdateThatSuspendsIsRefused) {
    // Once the update starts, it calls suspendthread, which is refused on the motor's call; the
    // one error is checked.
    run("motor(0, 1.0, 0, 1, @(v) { suspendthread() })");
    steps(1);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_NE(app.errors[0].find("Breaks not allowed in non-threads."), std::string::npos);
}

// Records what the motor native asks of the motor it is given.
class RecordingMotor final : public Sprig::Motor {
public:
    // The float variant stores its ends as points with y 0, so one set of fields and comparisons
    // covers both kinds of motor.
    Motor* initValue(int32_t easingType, float durationSeconds, float fromValue, float toValue, ValueFunction,
                     FinishFunction finish) override {
        easing = easingType;
        duration = durationSeconds;
        from = PuxPoint(fromValue, 0);
        to = PuxPoint(toValue, 0);
        pointMotor = false;
        // Records whether a done function came with the init call; the native hands it over
        // through setOnFinish instead.
        finishGivenAtInit = static_cast<bool>(finish);
        return this;
    }
    Motor* initPointValue(int32_t easingType, float durationSeconds, PuxPoint fromPoint, PuxPoint toPoint,
                          PointFunction) override {
        easing = easingType;
        duration = durationSeconds;
        from = fromPoint;
        to = toPoint;
        pointMotor = true;
        return this;
    }
    void setOnFinish(FinishFunction finish) override { onFinishSet = static_cast<bool>(finish); }
    bool step(float) override {
        // Counts calls, so the test can see that stepScriptMotors reaches a motor built by the
        // installed maker.
        steps++;
        return false;
    }

    // -1 marks a field that neither init method wrote.
    int32_t easing = -1;
    float duration = -1;
    PuxPoint from = {-1, -1};
    PuxPoint to = {-1, -1};
    bool pointMotor = false;
    bool finishGivenAtInit = false;
    bool onFinishSet = false;
    int32_t steps = 0;
};

// The maker is a free function with no state of its own, so it reports the motor it built through
// this global.
RecordingMotor* lastMotor = nullptr;

Sprig::Motor* makeRecordingMotor() {
    lastMotor = PuxNewKept<RecordingMotor>();
    return lastMotor;
}

TEST_F(MotorNativesTest, InstalledMakerReceivesTheMotorsArguments) {
    Sprig::setMotorMaker(makeRecordingMotor);
    // Expected values as the motor native passes them to initValue or initPointValue.
    struct Case {
        const char* arguments;
        int32_t easing;
        float duration;
        PuxPoint from;
        PuxPoint to;
        bool pointMotor;
    };
    // 7.9 is cut to easing 7 and null reads as 0. A start that is a point picks the point motor:
    // in the third case the start "a" is not a point, so a float motor gets end 0 even though the
    // end is a point.
    const Case cases[] = {
        {"3, 2.5, 1, 4.5", 3, 2.5f, {1, 0}, {4.5f, 0}, false},
        {"7.9, 2, null, -3", 7, 2.0f, {0, 0}, {-3, 0}, false},
        // End values that are not numbers read as 0.
        {"\"e\", \"d\", \"a\", point(1, 2)", 0, 0.0f, {0, 0}, {0, 0}, false},
        {"1, 1, point(1, 2), point(3, 4)", 1, 1.0f, {1, 2}, {3, 4}, true},
        {"1, 1, point(1, 2), [5]", 1, 1.0f, {1, 2}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        // Cleared first, so the assertion below proves that this run built a motor.
        lastMotor = nullptr;
        Value slot = run(std::string("return motor(") + c.arguments + ", @(v) {})");
        ASSERT_NE(lastMotor, nullptr) << c.arguments;
        EXPECT_EQ(slot.intValue(), 1) << c.arguments;
        EXPECT_EQ(lastMotor->easing, c.easing) << c.arguments;
        EXPECT_EQ(lastMotor->duration, c.duration) << c.arguments;
        EXPECT_EQ(lastMotor->from.x, c.from.x) << c.arguments;
        EXPECT_EQ(lastMotor->from.y, c.from.y) << c.arguments;
        EXPECT_EQ(lastMotor->to.x, c.to.x) << c.arguments;
        EXPECT_EQ(lastMotor->to.y, c.to.y) << c.arguments;
        EXPECT_EQ(lastMotor->pointMotor, c.pointMotor) << c.arguments;
        EXPECT_FALSE(lastMotor->finishGivenAtInit) << c.arguments;
        EXPECT_TRUE(lastMotor->onFinishSet) << c.arguments;
        Sprig::stepScriptMotors(Frame);
        EXPECT_EQ(lastMotor->steps, 1) << c.arguments;
        // Freeing slot 0 lets each case get slot 1.
        Sprig::releaseMotorSlot(0);
    }
}

} // namespace
