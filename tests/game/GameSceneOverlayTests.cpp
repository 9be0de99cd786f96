// The game scene's screen effects on a booted scene, stepped by its frames: the colour blends,
// the lightning, the quick message, screen emitters from an emitter file in the scripts' folder,
// and the scripted interpolation calling script closures.
#include "tests/game/GameSceneTestFixture.h"

#include "game/world/Emitter.h"

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "engine/scene/PuxTextSprite.h"

namespace {

// The fades go from this opaque red to a half-transparent blue, so every channel, alpha included,
// moves by its own step.
const PuxColor overlayTestRed = {1, 0, 0, 1};
const PuxColor overlayTestBlue = {0, 0, 1, 0.5f};

// Checks all four channels within 1e-4 and tags each failure with the label, so a failing step can
// be told apart.
void overlayTestExpectColor(PuxColor actual, PuxColor expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-4) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-4) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-4) << what;
}

// A short emitter without a texture: up to four particles a run, living a tenth of a second.
constexpr const char* overlayTestEmitterFile =
    R"({"emitters":[{"name":"p","maxParticles":4,"particleLifespan":"{0.1,0.1}","duration":-1,)"
    R"("alphaCurve":{"value1":1},"sizeCurve":{"value1":1}}]})";

// The two callbacks hand their name and value to record, and the tests read them back through
// takeRecorded as lines such as "first 5f". _main is empty, so booting starts no interpolation.
constexpr const char* overlayTestInterpScript = R"(
function first(v) { record("first", v) }
function second(v) { record("second", v) }
function _main(args) { }
)";

// Looks the name up in the root table of the host script VM, so a test can pass a script function
// to the scene as a value.
Sprig::Value overlayTestGlobal(const char* name) {
    Sprig::Value key{};
    Sprig::makeStringValue(&key, name);
    Sprig::Value value{};
    Sprig::tableLookup(PuxSprigHostVM()->root, key, &value);
    return value;
}

// The message's motors are registered with the event manager, which the application makes.
class GameSceneOverlayMessageTest : public GameSceneTest {
protected:
    // Makes the shared event manager only when none exists and notes that it did, so TearDown
    // releases only a manager this fixture made.
    void SetUp() override {
        GameSceneTest::SetUp();
        if (PuxSharedEventManager() == nullptr) madeManager = PuxEventManager::createShared() != nullptr;
    }
    // The scene is torn down first, then the manager is released if SetUp made it.
    void TearDown() override {
        GameSceneTest::TearDown();
        if (madeManager) PuxEventManager::releaseShared();
    }
    bool madeManager = false;
};

} // namespace

// After overlayColorTo over 1 s, currentOverlayColor already answers the end colour, while
// overlayColor itself blends from overlayFromColor.
TEST_F(GameSceneTest, OverlayColoursBlendAndAnswerTheirEndColourMeanwhile) {
    GameScene* scene = boot("function _main(args) { }\n");
    scene->setOverlayColor(overlayTestRed);
    scene->overlayColorTo(overlayTestBlue, 1.0f);
    overlayTestExpectColor(scene->currentOverlayColor(), overlayTestBlue, "during the fade");
    overlayTestExpectColor(scene->overlayFromColor, overlayTestRed, "from");
    frames(1, 0.5f);
    // Half way, each channel is the mean of red (1, 0, 0, 1) and blue (0, 0, 1, 0.5): (0.5, 0,
    // 0.5, 0.75).
    overlayTestExpectColor(scene->overlayColor, {0.5f, 0, 0.5f, 0.75f}, "half way");
    // 0.5 + 0.6 = 1.1 s passes the 1 s blend, so the colour lands exactly on blue and the motor is
    // dropped.
    frames(1, 0.6f);
    overlayTestExpectColor(scene->overlayColor, overlayTestBlue, "at the end");
    EXPECT_EQ(scene->overlayMotor, nullptr);

    // A time of 0 sets the end colour at once, with no frame needed.
    scene->overlayColorFromTo(overlayTestRed, overlayTestBlue, 0);
    overlayTestExpectColor(scene->overlayColor, overlayTestBlue, "from-to at once");

    scene->fadeOverlay(overlayTestRed, 0);
    overlayTestExpectColor(scene->fadeColor, overlayTestRed, "fade at once");
    // This fade starts from the red set just before, so after 1 s of its 2 s fadeColor is again
    // the midpoint.
    scene->fadeOverlay(overlayTestBlue, 2.0f);
    frames(1, 1.0f);
    overlayTestExpectColor(scene->fadeColor, {0.5f, 0, 0.5f, 0.75f}, "fade half way");
    scene->setScreenColor(overlayTestRed, 0);
    overlayTestExpectColor(scene->screenColor, overlayTestRed, "screen colour at once");
    scene->setScreenColor(overlayTestBlue, 1.0f);
    // Two 0.6 s frames pass the 1 s change, leaving the end colour and no motor.
    frames(2, 0.6f);
    overlayTestExpectColor(scene->screenColor, overlayTestBlue, "screen colour at the end");
    EXPECT_EQ(scene->screenColorMotor, nullptr);
}

TEST_F(GameSceneTest, OverlayFlashFadesItsColourOutAndTimeZeroChangesNothing) {
    GameScene* scene = boot("function _main(args) { }\n");
    // A time of 0 starts no motor and leaves flashColor at its starting zero.
    scene->overlayFlashColor(overlayTestRed, 0);
    EXPECT_EQ(scene->flashMotor, nullptr);
    overlayTestExpectColor(scene->flashColor, {0, 0, 0, 0}, "unchanged");
    scene->overlayFlashColor(overlayTestRed, 1.0f);
    overlayTestExpectColor(scene->flashToColor, {1, 0, 0, 0}, "to");
    frames(1, 0.25f);
    // A quarter through 1 s, the alpha has fallen from 1 to 0.75 while the red stays.
    overlayTestExpectColor(scene->flashColor, {1, 0, 0, 0.75f}, "a quarter in");
    // A zero-time flash during a running one keeps both the motor and the colour.
    scene->overlayFlashColor(overlayTestBlue, 0);
    EXPECT_NE(scene->flashMotor, nullptr);
    overlayTestExpectColor(scene->flashColor, {1, 0, 0, 0.75f}, "a flash of no time changes nothing");
    // 0.25 + 1.0 s passes the end: alpha is 0 and the motor is gone.
    frames(1, 1.0f);
    overlayTestExpectColor(scene->flashColor, {1, 0, 0, 0}, "gone");
    EXPECT_EQ(scene->flashMotor, nullptr);
}

TEST_F(GameSceneTest, OverlayLightningPeaksAtAFifthAndSwitchesOffAtTheEnd) {
    GameScene* scene = boot("function _main(args) { }\n");
    const PuxColor white = {1, 1, 1, 1};
    // The highlight rises linearly to the colour by a fifth of the last argument's time, here 0.2
    // s of 1 s, then falls back to 0 by the end, when the overlay lighting is switched off.
    scene->overlayLightning(white, 2.0f, 3.0f, 1.0f);
    frames(1, 0.1f);
    EXPECT_TRUE(scene->overlayLighting.enabled);
    // At 0.1 s, half of the 0.2 s rise, every channel of white is halved.
    overlayTestExpectColor(scene->overlayLighting.highlightColor, {0.5f, 0.5f, 0.5f, 0.5f}, "rising");
    frames(1, 0.1f);
    overlayTestExpectColor(scene->overlayLighting.highlightColor, white, "the peak");
    // At the peak the intensity lies between 0.75 and 1.0 of the brightness, by the noise.
    EXPECT_GE(scene->overlayLighting.highlightIntensity, 1.5f - 1e-4f);
    EXPECT_LE(scene->overlayLighting.highlightIntensity, 2.0f + 1e-4f);
    EXPECT_EQ(scene->overlayLighting.highlightPower, 2.0f);
    overlayTestExpectColor(scene->overlayLighting.dynamicFactor, {0, 0, 0, 1}, "dynamic factor");
    frames(4, 0.1f);
    // At 0.6 s the fall from 0.2 s to 1.0 s is half done: 1 - 0.4 / 0.8 = 0.5.
    overlayTestExpectColor(scene->overlayLighting.highlightColor, {0.5f, 0.5f, 0.5f, 0.5f}, "falling");
    EXPECT_NE(scene->lightningMotor, nullptr);
    // Four more 0.1 s frames reach 1.0 s, the end of the lightning.
    frames(4, 0.1f);
    EXPECT_FALSE(scene->overlayLighting.enabled);
    EXPECT_EQ(scene->lightningMotor, nullptr);

    // Time 0 only stops a running lightning.
    scene->overlayLightning(white, 1.0f, 1.0f, 0);
    EXPECT_EQ(scene->lightningMotor, nullptr);
    EXPECT_FALSE(scene->overlayLighting.enabled);
}

TEST_F(GameSceneOverlayMessageTest, QuickMessageShowsYellowTextUntilItsScaleMotorEnds) {
    GameScene* scene = boot("function _main(args) { }\n");
    // quickMessage shows the text as a yellow sprite that fades and grows, and removes the sprite
    // when its scale motor ends.
    scene->quickMessage(PuxNew<PuxString>("Saved"), 1.0f);
    ASSERT_NE(scene->messageSprite, nullptr);
    overlayTestExpectColor(scene->messageSprite->color(), {1, 1, 0, 1}, "yellow");
    frames(1, 0.5f);
    ASSERT_NE(scene->messageSprite, nullptr);
    // Half way, the sprite has faded below full alpha and grown above scale 1.
    EXPECT_LT(scene->messageSprite->alpha(), 1.0f);
    EXPECT_GT(scene->messageSprite->scale(), 1.0f);

    // A new message replaces the old one and its motors.
    scene->quickMessage(PuxNew<PuxString>("Again"), 1.0f);
    PuxTextSprite* second = scene->messageSprite;
    ASSERT_NE(second, nullptr);
    // Half a second into the second message it is still shown, though a full second has passed
    // since the first one began.
    frames(1, 0.5f);
    EXPECT_EQ(scene->messageSprite, second);
    // 0.5 + 0.65 = 1.15 s passes the second message's 1 s, so its sprite is removed.
    frames(1, 0.65f);
    EXPECT_EQ(scene->messageSprite, nullptr);

    scene->quickMessage(PuxNew<PuxString>("Gone"), 1.0f);
    // A null text clears the message at once, and no later frame brings one back.
    scene->quickMessage(nullptr, 1.0f);
    EXPECT_EQ(scene->messageSprite, nullptr);
    frames(1, 0.5f);
    EXPECT_EQ(scene->messageSprite, nullptr);
}

TEST_F(GameSceneTest, ScreenEmittersTakeIdsSwapTheVerticalAnglesAndEnd) {
    // The emitter file is written into the scripts' folder before boot, where startScreenEmitter
    // finds it by name.
    folder.write("spray.emitter", overlayTestEmitterFile);
    GameScene* scene = boot("function _main(args) { }\n");
    // An unknown name answers 0 and adds nothing, so 0 never names a running emitter.
    EXPECT_EQ(scene->startScreenEmitter(PuxNew<PuxString>("missing"), PuxPoint{0, 0}, 0), 0);
    EXPECT_TRUE(scene->emitters == nullptr || scene->emitters->count() == 0);

    // Ids start at 1 and count up with each started emitter.
    const int32_t first = scene->startScreenEmitter(PuxNew<PuxString>("spray"), PuxPoint{100, 50}, 90);
    const int32_t second = scene->startScreenEmitter(PuxNew<PuxString>("spray"), PuxPoint{0, 0}, 270);
    const int32_t third = scene->startScreenEmitter(PuxNew<PuxString>("spray"), PuxPoint{0, 0}, 45);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);
    ASSERT_EQ(scene->emitters->count(), 3);
    // The list keeps start order. The head is the first emitter, at x 100, and its 90 became 270.
    // The second's 270 became 90, while 45 is kept.
    PuxParticleEmitter* emitter = scene->emitters->head->object->particleSystem->emitterAtIndex(0);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->angleOffset, 270);
    EXPECT_EQ(emitter->sourceOffset.x, 100);
    EXPECT_EQ(scene->emitters->head->next->object->particleSystem->emitterAtIndex(0)->angleOffset, 90);
    EXPECT_EQ(scene->emitters->tail->object->particleSystem->emitterAtIndex(0)->angleOffset, 45);

    // Id 0 matches nothing and leaves all three. Ending the second with immediate set removes it
    // at once.
    scene->endScreenEmitter(0, true);
    scene->endScreenEmitter(second, true);
    ASSERT_EQ(scene->emitters->count(), 2);

    // Ended without "immediate", an emitter stays until its particles are gone.
    frames(3, 0.02f);
    // The first emitter runs three 0.02 s frames before it is ended without immediate.
    scene->endScreenEmitter(first, false);
    EXPECT_EQ(scene->emitters->count(), 2);
    // 30 frames of 0.02 s make 0.6 s, well past the 0.1 s particle life, so the first emitter
    // leaves and only the third stays.
    frames(30, 0.02f);
    ASSERT_EQ(scene->emitters->count(), 1);
    EXPECT_EQ(scene->emitters->head->object->id, third);
}

TEST_F(GameSceneTest, ScreenEmitterIdsWrapToTheFirstPastTheLast) {
    folder.write("spray.emitter", overlayTestEmitterFile);
    GameScene* scene = boot("function _main(args) { }\n");
    // With next moved onto last, the coming id is the last one, 2147483647. The id after it wraps
    // to 1 and skips 0, the answer of a failed start.
    scene->emitterIdRange.next = scene->emitterIdRange.last;
    EXPECT_EQ(scene->startScreenEmitter(PuxNew<PuxString>("spray"), PuxPoint{0, 0}, 0), 2147483647);
    EXPECT_EQ(scene->startScreenEmitter(PuxNew<PuxString>("spray"), PuxPoint{0, 0}, 0), 1);
}

TEST_F(GameSceneTest, ASecondInterpolationStopsTheFirstWithoutCallingItAgain) {
    GameScene* scene = boot(overlayTestInterpScript);
    // Interpolates from 0 to 10 over 1 s; the call answers 0.
    EXPECT_EQ(scene->startInterp(1, 1.0f, 0, 10, overlayTestGlobal("first")), 0);
    // At 0.5 s the closure gets 0 + 0.5 × 10 = 5.
    frames(1, 0.5f);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"first 5f"});
    // A new interpolation replaces the running one and its callback, so first is never called
    // again.
    scene->startInterp(1, 1.0f, 100, 200, overlayTestGlobal("second"));
    frames(1, 0.5f);
    // From 100 to 200 the value is 150 at 0.5 s. At 1.1 s it is held at 200 and the interpolation
    // ends, clearing the motor and the callback.
    frames(1, 0.6f);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"second 150f", "second 200f"}));
    EXPECT_EQ(scene->interpMotor, nullptr);
    EXPECT_EQ(scene->interpCallback.type, Sprig::TypeNull);
    // With nothing running, a frame calls nothing.
    frames(1, 0.5f);
    EXPECT_TRUE(takeRecorded().empty());

    // A value that is no closure is held but never called.
    scene->startInterp(1, 1.0f, 0, 1, Sprig::Value::makeInt(3));
    // Run to its end with an int as callback, it records nothing, yet the motor still ends.
    frames(2, 0.6f);
    EXPECT_TRUE(takeRecorded().empty());
    EXPECT_EQ(scene->interpMotor, nullptr);
}
