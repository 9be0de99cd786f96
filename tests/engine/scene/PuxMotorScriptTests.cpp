// Script motors on the scene graph's motors: once the scene graph's script services are
// installed, the native "motor" eases with the engine's curves and finishes once.
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxSceneScriptServices.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigMotor.h"
#include "sprig/vm/SprigMotors.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "tests/sprig/vm/SprigScriptTest.h"

#include <cstring>
#include <vector>

namespace {

constexpr float Frame = 1.0f / 60.0f;

class MotorScriptTest : public SprigScriptTest {
protected:
    void SetUp() override {
        SprigScriptTest::SetUp();
        PuxSceneInstallScriptServices();
    }

    void TearDown() override {
        Sprig::releaseMotorSlot(-1);
        Sprig::setMotorMaker(nullptr);
        SprigScriptTest::TearDown();
    }

    std::vector<Sprig::Value> log() {
        std::vector<Sprig::Value> values;
        Sprig::Value array{};
        vm->root->getField("log", &array);
        if (array.type != Sprig::TypeArray) return values;
        for (int32_t i = 0; i < array.array()->count; i++)
            values.push_back(*array.array()->at(i));
        return values;
    }
};

TEST_F(MotorScriptTest, InstalledMakerGivesSceneMotors) {
    Sprig::Motor* motor = Sprig::newMotor();
    ASSERT_NE(motor, nullptr);
    EXPECT_STREQ(motor->className(), "PuxMotor");
    EXPECT_EQ(motor->retainCount(), 1u);
    PuxRelease(motor);
}

TEST_F(MotorScriptTest, ScriptMotorEasesOutAndFinishesOnce) {
    run("log <- []\n"
        "motor(5, 1.0, 0, 100, function(v) { arrayappend(::log, v) }, function() { arrayappend(::log, "
        "\"done\") })");
    ASSERT_TRUE(errors().empty());
    // The motor's own time, advanced as the motor advances it.
    float time = 0;
    std::vector<float> expected;
    while (time < 1) {
        time += Frame;
        const float t = time < 1 ? time : 1;
        expected.push_back(100 * (1 - (1 - t) * (1 - t)));
    }
    for (size_t i = 0; i < expected.size() + 5; i++)
        Sprig::stepScriptMotors(Frame);

    const std::vector<Sprig::Value> values = log();
    ASSERT_EQ(values.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_EQ(values[i].type, Sprig::TypeFloat) << i;
        EXPECT_FLOAT_EQ(values[i].floatValue(), expected[i]) << i;
    }
    // Not the stand-in's straight line: a sixtieth of the way in, the curve is twice as far.
    EXPECT_NEAR(values[0].floatValue(), 100 * (1 - (1 - Frame) * (1 - Frame)), 1e-4f);
    ASSERT_EQ(values.back().type, Sprig::TypeString);
    EXPECT_STREQ(values.back().string()->text, "done");
    // The slot came free again.
    EXPECT_EQ(run("return motor(0, 1.0, 0, 1, @(v) {})").intValue(), 1);
}

} // namespace
