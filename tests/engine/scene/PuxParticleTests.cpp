// Emitter files and curves, the particle emitter's emission, motion and quads, the threaded
// steps on the "Render" pool, particle systems and their pool, and the event manager's emitter
// operations, on the recording graphics device.
#include "tests/engine/scene/PuxParticleTestFixture.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxNumber.h"
#include "tests/engine/graphics/GraphicsTestLog.h"
#include "tests/support/scene/PuxRecordingNode.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// Parses the text and gives the dictionary, or nullptr when the result is not a dictionary.
PuxDictionary* dictionaryFromText(const char* json) {
    PuxObject* parsed = PuxNew<PuxString>(json)->parse();
    return parsed != nullptr && parsed->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(parsed)
                                                                      : nullptr;
}

PuxEmitterTemplate* templateFromText(const char* json) {
    // A template, or nullptr when templateFromDictionary returns an error.
    PuxObject* made = PuxEmitterTemplate::templateFromDictionary(dictionaryFromText(json));
    return PuxIsError(made) ? nullptr : static_cast<PuxEmitterTemplate*>(made);
}

// Curves match when every field matches and the points up to each count match; points past the
// counts are not compared.
bool sameCurve(const PuxEmitterCurve& a, const PuxEmitterCurve& b) {
    if (a.type != b.type || a.value1 != b.value1 || a.value2 != b.value2 || a.hasCurve != b.hasCurve ||
        a.curveMin != b.curveMin || a.curveMax != b.curveMax || a.curve1Count != b.curve1Count ||
        a.curve2Count != b.curve2Count) {
        return false;
    }
    for (int32_t i = 0; i < a.curve1Count; i++) {
        if (a.curve1[i].x != b.curve1[i].x || a.curve1[i].y != b.curve1[i].y) return false;
    }
    for (int32_t i = 0; i < a.curve2Count; i++) {
        if (a.curve2[i].x != b.curve2[i].x || a.curve2[i].y != b.curve2[i].y) return false;
    }
    return true;
}

} // namespace

// Curves and templates

TEST(PuxEmitterCurveTest, PointsMapOntoTheRangeAndHoldTheirEnds) {
    // Points (0, 0) and (1, 1) map onto [10, 20], so 0.5 gives 10 + 0.5 * 10 = 15 and 0 gives 10.
    // At the last point the result is 1, not 20. Before the first point, and for NaN, the result
    // is the first point's value.
    PuxEmitterCurve curve;
    curve.hasCurve = true;
    curve.curveMin = 10;
    curve.curveMax = 20;
    curve.curve1Count = 2;
    curve.curve1[0] = PuxPoint(0, 0);
    curve.curve1[1] = PuxPoint(1, 1);
    EXPECT_FLOAT_EQ(curve.evaluate(0.5f), 15);
    EXPECT_FLOAT_EQ(curve.evaluate(0), 10);
    EXPECT_FLOAT_EQ(curve.evaluate(1), 1) << "at and after the last point a curve gives 1";
    EXPECT_FLOAT_EQ(curve.evaluate(-0.5f), 10) << "before the first point: the first point's value";
    EXPECT_FLOAT_EQ(curve.evaluate(std::nanf("")), 10);

    PuxEmitterCurve constant;
    // With no curve and type 0, the value is value1; type 4 gives 1.
    constant.value1 = 7;
    EXPECT_FLOAT_EQ(constant.evaluate(0.3f), 7);
    constant.type = 4;
    EXPECT_FLOAT_EQ(constant.evaluate(0.3f), 1);
}

// Type 1 draws from [value1, value2), here [0, 360). Each of the 2000 rounds draws once from the
// shared generator and once from a forked state. More than 3000 distinct values out of 4000 show
// that both give a new value at each call.
TEST(PuxEmitterCurveTest, ARandomRangeGivesANewValueInsideItAtEachCall) {
    PuxEmitterCurve curve;
    curve.type = 1;
    curve.value2 = 360;
    std::set<float> seen;
    PuxParticleRandomState own = PuxParticleRandomFork();
    for (int i = 0; i < 2000; i++) {
        const float shared = curve.evaluate(0.5f);
        const float drawn = curve.evaluate(0.5f, &own);
        for (float value : {shared, drawn}) {
            ASSERT_GE(value, 0);
            ASSERT_LT(value, 360);
            seen.insert(value);
        }
    }
    EXPECT_GT(seen.size(), 3000u);
}

TEST(PuxEmitterCurveTest, GeneratorsStayInsideTheirRangesWhateverTheSeed) {
    // Seeds whose product sits just below 2^31 would round to 1 in float.
    for (uint32_t seed : {1u, 0x7fffffffu, 0xffffffffu, 0x80000000u, 127773u, 20261214u}) {
        PuxParticleRandomState state{seed, seed};
        for (int i = 0; i < 5000; i++) {
            const float r = state.next();
            const float s = state.nextSigned();
            ASSERT_TRUE(r >= 0 && r < 1) << r;
            ASSERT_TRUE(s >= -1 && s < 1) << s;
        }
    }
}

// Twenty points are given, but only the first 16 are kept, the last having x 15. The curve,
// written to a dictionary and read back, matches. Reading from nullptr resets every field to its
// default: curveMax goes to 1 over the 5 set before, type to 0, curveMin to 0, and no points
// remain.
TEST(PuxEmitterCurveTest, DictionaryFormReadsSixteenPointsDefaultsAndRoundTrips) {
    std::string points;
    for (int i = 0; i < 20; i++)
        points += (i ? "," : "") + std::string("\"{") + std::to_string(i) + ",1}\"";
    PuxEmitterCurve curve;
    PuxEmitterCurveFromDictionary(&curve, dictionaryFromText(("{\"hasCurve\":1,\"curve1\":[" + points +
                                                              "],\"curve2\":[\"{0.5,0.25}\"],\"type\":1,"
                                                              "\"value1\":2,\"value2\":3,\"curveMin\":-1,"
                                                              "\"curveMax\":4}")
                                                                 .c_str()));
    EXPECT_EQ(curve.curve1Count, 16);
    EXPECT_FLOAT_EQ(curve.curve1[15].x, 15);
    EXPECT_EQ(curve.curve2Count, 1);
    EXPECT_TRUE(curve.hasCurve);

    PuxEmitterCurve readBack;
    PuxEmitterCurveFromDictionary(&readBack, PuxEmitterCurveToDictionary(curve));
    EXPECT_TRUE(sameCurve(curve, readBack));

    PuxEmitterCurve missing;
    missing.value1 = 9;
    missing.curveMax = 5;
    PuxEmitterCurveFromDictionary(&missing, nullptr);
    EXPECT_EQ(missing.type, 0);
    EXPECT_FLOAT_EQ(missing.curveMax, 1);
    EXPECT_FLOAT_EQ(missing.curveMin, 0);
    EXPECT_EQ(missing.curve1Count, 0);
}

TEST(PuxEmitterTemplateTest, ReadsLifespanRulesTruthsColoursAndSizeCurves) {
    PuxAutoreleaseScope scope;
    // "{1,3}" gives the bounds as they are; a lifespan of 2 with variance 0.5 gives 2 - 0.5 and 2
    // + 0.5.
    PuxEmitterTemplate* range = templateFromText("{\"particleLifespan\":\"{1,3}\"}");
    ASSERT_NE(range, nullptr);
    EXPECT_FLOAT_EQ(range->lifeMin, 1);
    EXPECT_FLOAT_EQ(range->lifeMax, 3);
    PuxEmitterTemplate* variance =
        templateFromText("{\"particleLifespan\":2,\"particleLifespanVariance\":0.5}");
    ASSERT_NE(variance, nullptr);
    EXPECT_FLOAT_EQ(variance->lifeMin, 1.5f);
    EXPECT_FLOAT_EQ(variance->lifeMax, 2.5f);

    // Any non-zero number counts as true, here 0.5 and 2. The colours are read from "{r,g,b,a}",
    // from "#rrggbb" and from a number, each with its alpha forced to 1. When sizeCurve is given,
    // the x curve takes it and sizeYCurve keeps 0.
    PuxEmitterTemplate* truths =
        templateFromText("{\"rotateToDirection\":0.5,\"hasEndColor\":2,\"startColor1\":\"{0.5,0.25,1,0.2}\","
                         "\"startColor2\":\"#ff0000\",\"endColor1\":0x40102030,\"sizeCurve\":{\"value1\":3},"
                         "\"sizeYCurve\":{\"value1\":8}}");
    ASSERT_NE(truths, nullptr);
    EXPECT_TRUE(truths->rotateToDirection);
    EXPECT_TRUE(truths->hasEndColor);
    EXPECT_FLOAT_EQ(truths->startColor1.r, 0.5f);
    for (PuxColor colour : {truths->startColor1, truths->startColor2, truths->endColor1, truths->endColor2})
        EXPECT_FLOAT_EQ(colour.a, 1) << "particle alpha comes from the alpha curve";
    EXPECT_FLOAT_EQ(truths->sizeXCurve.value1, 3);
    EXPECT_FLOAT_EQ(truths->sizeYCurve.value1, 0) << "with sizeCurve the axis curves are not read";

    // An empty object gives the defaults, among them a frame width of one cell, 30 frames a second
    // and no texture.
    PuxEmitterTemplate* defaults = templateFromText("{}");
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->mipmapped);
    EXPECT_FALSE(defaults->rotateToDirection);
    EXPECT_FLOAT_EQ(defaults->minEmissionFactor, 1);
    EXPECT_EQ(defaults->textureFrameWidth, 1);
    EXPECT_EQ(defaults->textureFrameRate, 30);
    EXPECT_EQ(defaults->alphaCurve.type, 0);
    EXPECT_FLOAT_EQ(defaults->alphaCurve.curveMax, 1);
    EXPECT_EQ(defaults->texture, nullptr);

    // A null dictionary is refused with an error.
    PuxObject* refused = PuxEmitterTemplate::templateFromDictionary(nullptr);
    EXPECT_TRUE(PuxIsError(refused));
    EXPECT_STREQ(PuxErrorMessage(refused), "dict is null");
}

// "spark" and "spark.png" share one cached texture. ".png" is added to a bare name, as the error
// for "nothere" shows, and loading the "missing-texture" file gives the same error.
TEST_F(ParticleTest, TexturesComeFromTheCacheByNameOrFromBase85Data) {
    PuxEmitterTemplate* bare = templateFromText("{\"textureFilename\":\"spark\"}");
    PuxEmitterTemplate* full = templateFromText("{\"textureFilename\":\"spark.png\"}");
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(bare->texture, nullptr);
    EXPECT_EQ(bare->texture, full->texture);

    PuxObject* missing =
        PuxEmitterTemplate::templateFromDictionary(dictionaryFromText("{\"textureFilename\":\"nothere\"}"));
    ASSERT_TRUE(PuxIsError(missing));
    EXPECT_STREQ(PuxErrorMessage(missing), "Particle missing texture nothere.png");
    PuxObject* fromFile = PuxParticleSystem::load(text("missing-texture"), 0);
    ASSERT_TRUE(PuxIsError(fromFile));
    EXPECT_STREQ(PuxErrorMessage(fromFile), "Particle missing texture nothere.png");

    // The live-texture registry shows the name a texture was made under.
    const int32_t debugLevel = std::exchange(PuxTextureDebugLevel, 1);
    PuxParticleSystem* system = loadSystem("data-texture");
    PuxTextureDebugLevel = debugLevel;
    ASSERT_NE(system, nullptr);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    ASSERT_NE(emitter->emitterTemplate->texture, nullptr);
    ASSERT_NE(PuxLiveTextures, nullptr);
    // The registry key is the platform texture's address formatted with "0x%p", and the recorded
    // name begins with "Particle-".
    PuxString* entry = PuxLiveTextures->stringForKey(
        PuxStringWithFormat("0x%p", emitter->emitterTemplate->texture->platformTexture)->cString(), nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->cString()).rfind("Particle-", 0), 0u) << entry->cString();
    EXPECT_EQ(emitter->emitterTemplate->texture->width(), 2);
    ASSERT_NE(emitter->textureData, nullptr);
    EXPECT_GT(emitter->textureData->length, 8u);
}

// Emission

TEST_F(ParticleTest, SparksEmitAtTheirRateForTheirDurationAndFinishWhenTheLastDies) {
    // The sparks file gives an unthreaded emitter that emits 10/3 particles a second with a
    // 180-degree angle offset. At that rate one particle takes 0.3 s, which is 18 steps of 1/60 s,
    // with float rounding allowing 19. In 2 s of emission about 6.7 particles come, so 6 or 7.
    PuxParticleSystem* system = loadSystem("sparks");
    ASSERT_NE(system, nullptr);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    EXPECT_FALSE(emitter->threaded);
    EXPECT_FLOAT_EQ(emitter->emissionRate, 10.0f / 3.0f);
    EXPECT_FLOAT_EQ(emitter->angleOffset, 180);

    int32_t firstStep = 0;
    int32_t previous = 0;
    int32_t spawned = 0;
    for (int32_t i = 1; i <= 120; i++) {
        step(emitter);
        const int32_t live = emitter->liveCountValue();
        if (live > previous) spawned += live - previous;
        if (live > 0 && firstStep == 0) firstStep = i;
        previous = live;
    }
    EXPECT_TRUE(firstStep == 18 || firstStep == 19) << firstStep;
    EXPECT_GE(spawned, 6);
    EXPECT_LE(spawned, 7);
    EXPECT_FALSE(emitter->isFinished());

    // Past 2 s of emission nothing more is spawned; the last particle lives at most 5 s.
    int32_t stepsToFinish = 0;
    // The loop stops as soon as the system reports finished, with a cap of 400 steps.
    for (int32_t i = 0; i < 400 && !system->isFinished(); i++) {
        step(emitter);
        EXPECT_LE(emitter->liveCountValue(), previous) << "spawned after the duration";
        previous = emitter->liveCountValue();
        stepsToFinish++;
    }
    EXPECT_TRUE(system->isFinished());
    EXPECT_EQ(emitter->liveCountValue(), 0);
    EXPECT_LE(stepsToFinish, 5 * 60 + 2);
}

// The burst spawns its 6 particles on the first step. Whenever the count rises again, it must rise
// to all 6 and come after a step with none alive.
TEST_F(ParticleTest, ABurstSpawnsEverythingAtOnceAndAgainOnlyWhenAllHaveDied) {
    PuxParticleSystem* system = loadSystem("burst");
    ASSERT_NE(system, nullptr);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    step(emitter);
    EXPECT_EQ(emitter->liveCountValue(), 6);
    int32_t previous = 6;
    bool emptied = false;
    for (int32_t i = 0; i < 90; i++) {
        step(emitter);
        const int32_t live = emitter->liveCountValue();
        if (live > previous) {
            EXPECT_EQ(live, 6) << "a burst repeats whole";
            EXPECT_TRUE(emptied) << "a burst repeated before all had died";
        }
        if (live == 0) emptied = true;
        previous = live;
    }
    EXPECT_TRUE(emptied);
}

// A 0.3 s frame advances the emitter by one step of 1/60 s, and NaN or negative frames advance
// nothing. fastForward queues steps of 0.1 s: 5 s gives 50, and 40 s is capped at 300. NaN,
// negative, huge and infinite times all stay between 0 and 300.
TEST_F(ParticleTest, LongFramesFastForwardAndPausesBoundTheSimulatedTime) {
    PuxParticleEmitter* emitter = loadSystem("sparks")->emitterAtIndex(0);
    step(emitter, 0.3f);
    EXPECT_FLOAT_EQ(emitter->emitterElapsed, 1.0f / 60.0f);
    step(emitter, std::nanf(""));
    step(emitter, -1);
    EXPECT_FLOAT_EQ(emitter->emitterElapsed, 1.0f / 60.0f);

    emitter->fastForward(5);
    EXPECT_EQ(emitter->pendingSteps, 50);
    emitter->pendingSteps = 0;
    emitter->fastForward(40);
    EXPECT_EQ(emitter->pendingSteps, 300);
    emitter->pendingSteps = 0;
    for (float odd : {std::nanf(""), -3.0f, 1e30f, INFINITY}) {
        emitter->fastForward(odd);
        EXPECT_GE(emitter->pendingSteps, 0);
        EXPECT_LE(emitter->pendingSteps, 300);
        emitter->pendingSteps = 0;
    }
    // A paused emitter queues no fast-forward steps, and its elapsed time stays put when it is
    // stepped.
    emitter->changePauseCount(1);
    emitter->fastForward(5);
    EXPECT_EQ(emitter->pendingSteps, 0);
    step(emitter);
    EXPECT_FLOAT_EQ(emitter->emitterElapsed, 1.0f / 60.0f) << "a paused emitter steps";
    emitter->changePauseCount(-1);

    // The 10 queued steps run on the next update even with a frame of 0, adding 1 s and spawning
    // particles.
    emitter->fastForward(1);
    step(emitter, 0);
    EXPECT_NEAR(emitter->emitterElapsed, 1.0f / 60.0f + 1.0f, 1e-4f);
    EXPECT_GT(emitter->liveCountValue(), 0);
}

// Particles

TEST_F(ParticleTest, AnimationOverTheLifeRunsThroughEveryCell) {
    // A 4 by 2 grid makes cells 0.25 wide and 0.5 high in texture space. Over a 1 s life,
    // animation type 1 shows cell floor(age * 8), held at 7 from age 7/8. The 59 steps keep the
    // one particle alive throughout.
    PuxParticleEmitter* emitter = emitterWithSettings(
        "{\"maxParticles\":1,\"burst\":1,\"particleLifespan\":\"{1,1}\",\"textureFilename\":\"spark\","
        "\"textureAnimationType\":1,\"textureFrameWidth\":4,\"textureFrameHeight\":2,"
        "\"alphaCurve\":{\"value1\":1},\"sizeCurve\":{\"value1\":1}}");
    ASSERT_NE(emitter, nullptr);
    EXPECT_FLOAT_EQ(emitter->cellU, 0.25f);
    EXPECT_FLOAT_EQ(emitter->cellV, 0.5f);
    bool sawFirst = false;
    bool sawLast = false;
    for (int32_t i = 0; i < 59; i++) {
        step(emitter);
        const PuxParticle particle = firstParticle(emitter);
        const std::vector<uint8_t> bytes = quadBytes(emitter);
        ASSERT_EQ(bytes.size(), 80u);
        // Corner 2 carries (ulo, vlo) of the cell.
        const Vertex corner = vertexAt(bytes, 2);
        // The cell is the column plus 4 times the row, read from corner 2's texture coordinates; u
        // 0.5 and v 0.5 give cell 2 + 4 = 6.
        const int32_t cell =
            int32_t(std::lround(corner.u / 0.25f)) + 4 * int32_t(std::lround(corner.v / 0.5f));
        if (particle.age == 0) {
            EXPECT_EQ(cell, 0);
            sawFirst = true;
        }
        if (particle.age >= 7.0f / 8.0f) {
            EXPECT_EQ(cell, 7) << "age " << particle.age;
            sawLast = true;
        } else {
            EXPECT_EQ(cell, int32_t(particle.age * 8)) << "age " << particle.age;
        }
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawLast);
}

TEST_F(ParticleTest, AnchorsPlaceTheParticleOnTheQuad) {
    // Each anchor type with the corner offsets it gives: 0 centres the quad on the particle; 2
    // puts the quad's bottom middle there, 1 its bottom left, 5 its top right and 12 its left
    // middle.
    const struct {
        int32_t anchorType;
        float left, right, bottom, top; // corner offsets from the position, in half sizes
    } cases[] = {{0, -1, 1, -1, 1}, {2, -1, 1, 0, 2}, {1, 0, 2, 0, 2}, {5, -2, 0, -2, 0}, {12, 0, 2, -1, 1}};
    for (const auto& entry : cases) {
        PuxParticleEmitter* emitter = emitterWithSettings(
            "{\"maxParticles\":1,\"burst\":1,\"particleLifespan\":\"{2,2}\",\"textureFilename\":\"spark\","
            "\"textureFrameAnchorType\":" +
            std::to_string(entry.anchorType) +
            ",\"alphaCurve\":{\"value1\":1},\"sizeCurve\":{\"value1\":1}}");
        ASSERT_NE(emitter, nullptr);
        // The particle spawns at the emitter's position, (30, 40), whatever the anchor.
        emitter->setPosition(PuxPoint(30, 40));
        step(emitter);
        const PuxParticle particle = firstParticle(emitter);
        EXPECT_FLOAT_EQ(particle.x, 30);
        EXPECT_FLOAT_EQ(particle.y, 40);
        const std::vector<uint8_t> bytes = quadBytes(emitter);
        ASSERT_EQ(bytes.size(), 80u);
        // The texture is 16 x 8 points: half sizes 8 and 4.
        const Vertex corners[4] = {vertexAt(bytes, 0), vertexAt(bytes, 1), vertexAt(bytes, 2),
                                   vertexAt(bytes, 3)};
        // Corner 0 carries the left and bottom edges, corner 1 the right edge, corner 2 the top
        // edge, and corner 3 the right and top edges.
        EXPECT_FLOAT_EQ(corners[0].x, 30 + entry.left * 8) << entry.anchorType;
        EXPECT_FLOAT_EQ(corners[1].x, 30 + entry.right * 8) << entry.anchorType;
        EXPECT_FLOAT_EQ(corners[0].y, 40 + entry.bottom * 4) << entry.anchorType;
        EXPECT_FLOAT_EQ(corners[2].y, 40 + entry.top * 4) << entry.anchorType;
        EXPECT_FLOAT_EQ(corners[3].x, corners[1].x);
        EXPECT_FLOAT_EQ(corners[3].y, corners[2].y);
    }
}

TEST_F(ParticleTest, AngleZeroMovesAlongPlusYAndTheEmitterTurnsItsParticles) {
    PuxParticleEmitter* emitter = emitterWithSettings(
        "{\"maxParticles\":1,\"burst\":1,\"particleLifespan\":\"{5,5}\",\"textureFilename\":\"spark\","
        "\"absoluteAngle\":1,\"speedCurve\":{\"value1\":30},\"rotateToDirection\":1,"
        "\"alphaCurve\":{\"value1\":1},\"sizeCurve\":{\"value1\":1}}");
    ASSERT_NE(emitter, nullptr);
    step(emitter, 0.1f);
    PuxParticle particle = firstParticle(emitter);
    EXPECT_NEAR(particle.x, 0, 1e-4f);
    EXPECT_NEAR(particle.y, 2 * 30 * 0.1f, 1e-4f);
    EXPECT_NEAR(particle.rotation, 0, 1e-3f);

    PuxParticleEmitter* turned = emitterWithSettings(
        "{\"maxParticles\":1,\"burst\":1,\"particleLifespan\":\"{5,5}\",\"textureFilename\":\"spark\","
        "\"speedCurve\":{\"value1\":30},\"alphaCurve\":{\"value1\":1},\"sizeCurve\":{\"value1\":1}}");
    ASSERT_NE(turned, nullptr);
    // The angle offset of 180 turns angle 0 to -y.
    step(turned, 0.1f);
    particle = firstParticle(turned);
    EXPECT_NEAR(particle.y, -6, 1e-3f);
}

// A zero lifespan makes the emission rate infinite, yet no particle outlives a step.
TEST_F(ParticleTest, AnEmptyLifeRangeSpawnsAndDropsParticlesWithoutUndefinedConversions) {
    PuxParticleEmitter* emitter = emitterWithSettings(
        "{\"maxParticles\":5,\"particleLifespan\":\"{0,0}\",\"textureFilename\":\"spark\","
        "\"textureAnimationType\":1,\"textureFrameWidth\":4,\"textureFrameHeight\":2,"
        "\"alphaCurve\":{\"value1\":1},\"sizeCurve\":{\"value1\":1}}");
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(std::isinf(emitter->emissionRate));
    for (int32_t i = 0; i < 60; i++) {
        step(emitter);
        EXPECT_EQ(emitter->liveCountValue(), 0);
    }
    // Endless and enormous values stay defined too.
    PuxParticleEmitter* odd = emitterWithSettings(
        "{\"maxParticles\":3,\"burst\":1,\"particleLifespan\":\"{1e38,1e38}\",\"textureFilename\":\"spark\","
        "\"textureAnimationType\":2,\"textureFrameWidth\":100000,\"textureFrameHeight\":100000,"
        "\"alphaCurve\":{\"value1\":\"1e30\"},\"speedCurve\":{\"value1\":\"1e38\"},\"sizeCurve\":{\"value1\":"
        "-1}}");
    ASSERT_NE(odd, nullptr);
    // Thirty steps of 0.2 s, with a 1e38 lifespan, 100000 by 100000 frames, an alpha of 1e30, a
    // speed of 1e38 and a size of -1, must still leave the burst alive.
    for (int32_t i = 0; i < 30; i++)
        step(odd, 0.2f);
    EXPECT_GT(odd->liveCountValue(), 0);
}

// The start alpha is replaced by 1, and the alpha curve gives 0.5. Channels become bytes by
// truncation: 0.5 * 255 = 127.5 gives 127, 0.25 * 255 = 63.75 gives 63, and 1 gives 255. When
// premultiplied, the colour channels are halved first, giving 63, 31 and 127, while alpha stays
// 127.
TEST_F(ParticleTest, VertexColoursAreWholeBytesPremultipliedWhenTheNodeAsks) {
    const std::string settings =
        "{\"maxParticles\":1,\"burst\":1,\"particleLifespan\":\"{2,2}\",\"textureFilename\":\"spark\","
        "\"startColor1\":\"{0.5,0.25,1,0.1}\",\"startColor2\":\"{0.5,0.25,1,0.1}\","
        "\"alphaCurve\":{\"value1\":0.5},\"sizeCurve\":{\"value1\":1}}";
    PuxParticleEmitter* straight = emitterWithSettings(settings);
    PuxParticleEmitter* premultiplied = emitterWithSettings(settings);
    ASSERT_NE(straight, nullptr);
    ASSERT_NE(premultiplied, nullptr);
    premultiplied->setPremultipliedAlpha(true);
    step(straight);
    step(premultiplied);
    const std::vector<uint8_t> plain = quadBytes(straight);
    const std::vector<uint8_t> multiplied = quadBytes(premultiplied);
    ASSERT_EQ(plain.size(), 80u);
    ASSERT_EQ(multiplied.size(), 80u);
    for (size_t corner = 0; corner < 4; corner++) {
        const Vertex a = vertexAt(plain, corner);
        const Vertex b = vertexAt(multiplied, corner);
        EXPECT_EQ(std::vector<int>(a.colour, a.colour + 4), (std::vector<int>{127, 63, 255, 127}));
        EXPECT_EQ(std::vector<int>(b.colour, b.colour + 4), (std::vector<int>{63, 31, 127, 127}));
    }
}

// The six burst particles draw in one call with 6 indices a quad, 36 in all. The colour constant
// is the node colour set on the emitter.
TEST_F(ParticleTest, DrawingBindsTheTopMatrixAndTheNodeColourAndDrawsTheLiveQuads) {
    PuxParticleEmitter* emitter = loadSystem("burst")->emitterAtIndex(0);
    emitter->setColor(PuxColor{1, 0.5f, 0.25f, 1});
    step(emitter);
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    ASSERT_TRUE(renderer->beginFrame());
    ASSERT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
    PuxMatrixStackReset();
    emitter->render();
    renderer->endPass();
    renderer->endFrame();
    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(platformRenderer);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 6u * 6u);
    EXPECT_EQ(constant(draws[0], "color"), (std::vector<float>{1, 0.5f, 0.25f, 1}));

    // Hidden, in a disabled render group, or without live particles: nothing.
    emitter->stop();
    // After stop, the frame records no draw and the emitter reports finished.
    ASSERT_TRUE(renderer->beginFrame());
    ASSERT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
    emitter->render();
    renderer->endPass();
    renderer->endFrame();
    EXPECT_TRUE(QYTestGraphicsTakeRecordedDraws(platformRenderer).empty());
    EXPECT_TRUE(emitter->isFinished());
}

// Threads

namespace {

// For each step, each emitter's live count and quad bytes, in emitter order.
struct RunRecord {
    std::vector<int32_t> counts;
    std::vector<std::vector<uint8_t>> quads;
};

} // namespace

// The plain fixture makes the device with no "Render" pool. A threaded emitter's update therefore
// runs its step on the calling thread, and particles are there after the wait. The game clock
// advances with each step.
TEST_F(ParticleTest, AThreadedEmitterOnADeviceWithoutAPoolStepsOnTheCallingThread) {
    PuxParticleSystem* system = loadSystem("sparks");
    ASSERT_NE(system, nullptr);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    ASSERT_EQ(PuxGetGraphics()->device->taskThreadCount(), 0);
    emitter->threaded = true;
    // The first spark comes at about the eighteenth step.
    for (int32_t i = 0; i < 30; i++) {
        PuxGameTime = 1 + i * Step;
        emitter->update(Step);
    }
    emitter->waitForJob();
    EXPECT_GT(emitter->liveCountValue(), 0);
}

// Two emitters: one random and animated, one a line burst, both with a source offset and wind.
// Both runs reseed with 77 before loading, so they draw the same numbers. The pooled run must give
// the same live counts and the same quad bytes step for step; 120 steps of two emitters make 240
// entries.
TEST_F(ThreadedParticleTest, StepsOnTheRenderPoolMatchInlineStepsWithSeededGenerators) {
    loader.texts["pair.emitter"] =
        "{\"emitters\":[{\"name\":\"a\",\"maxParticles\":40,\"particleLifespan\":\"{0.5,1.5}\","
        "\"textureFilename\":\"spark\",\"sourcePositionVariancex\":20,\"sourcePositionVariancey\":5,"
        "\"minEmissionFactor\":0.5,\"maxEmissionFactor\":1.5,\"gravity\":\"{0,-30}\","
        "\"angleCurve\":{\"type\":1,\"value1\":0,\"value2\":360},\"speedCurve\":{\"type\":1,\"value1\":5,"
        "\"value2\":50},\"alphaCurve\":{\"hasCurve\":1,\"curve1\":[\"{0,1}\",\"{1,0}\"]},"
        "\"sizeCurve\":{\"type\":1,\"value1\":0.5,\"value2\":2},\"textureAnimationType\":2,"
        "\"textureFrameWidth\":4,\"textureFrameHeight\":2},"
        "{\"name\":\"b\",\"burst\":1,\"maxParticles\":12,\"particleLifespan\":\"{0.2,0.6}\","
        "\"textureFilename\":\"spark\",\"emitterType\":2,\"linePosition\":\"{{-10,-10},{10,10}}\","
        "\"angleCurve\":{\"type\":1,\"value1\":0,\"value2\":360},\"speedCurve\":{\"value1\":20},"
        "\"rotationCurve\":{\"hasCurve\":1,\"curve1\":[\"{0,0}\",\"{1,1}\"],\"curveMax\":90},"
        "\"alphaCurve\":{\"value1\":1},\"sizeCurve\":{\"value1\":1}}]}";
    auto run = [this](bool threaded) {
        PuxParticleRandomSetSeed(77);
        PuxParticleSystem* system = loadSystem("pair");
        RunRecord record;
        if (system == nullptr) return record;
        system->setSourceOffset(PuxPoint(5, 6));
        system->setWind(30, 4);
        for (PuxParticleEmitter* emitter : *system->emitters) {
            // The emitters come threaded from the file, and each run then sets the mode it tests.
            EXPECT_TRUE(emitter->threaded);
            emitter->threaded = threaded;
        }
        for (int32_t i = 0; i < 120; i++) {
            PuxGameTime = 1 + i * Step;
            system->update(Step);
            for (PuxParticleEmitter* emitter : *system->emitters) {
                if (threaded) {
                    // A pooled update leaves a job pending until waitForJob.
                    EXPECT_NE(emitter->task, 0u);
                }
                emitter->waitForJob();
                record.counts.push_back(emitter->liveCountValue());
                record.quads.push_back(quadBytes(emitter));
            }
        }
        return record;
    };
    const RunRecord inlineRun = run(false);
    const RunRecord pooledRun = run(true);
    ASSERT_EQ(inlineRun.counts.size(), 240u);
    EXPECT_EQ(inlineRun.counts, pooledRun.counts);
    EXPECT_TRUE(inlineRun.quads == pooledRun.quads);
    int32_t total = 0;
    for (int32_t count : inlineRun.counts)
        total += count;
    // More than 500 live particles, summed over the run, show that the comparison is not between
    // empty emitters.
    EXPECT_GT(total, 500);
}

namespace {

// An emitter whose deletion the test sees.
class WatchedEmitter : public PuxParticleEmitter {
public:
    // The flag is set when the emitter is destroyed.
    explicit WatchedEmitter(std::atomic<bool>* deleted) : deleted(deleted) {}
    ~WatchedEmitter() override { deleted->store(true); }

private:
    std::atomic<bool>* deleted;
};

// Holds the pool's threads until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    // Runs on a pool thread and blocks it until release sets open; the predicate also covers a
    // release that comes first.
    static void wait(void* argument) {
        auto* gate = static_cast<Gate*>(argument);
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->opened.wait(lock, [gate] { return gate->open; });
    }
    // open is set under the lock, and the waiters are woken after it.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

} // namespace

TEST_F(ThreadedParticleTest, AnEmitterReleasedWhileItsJobIsQueuedLivesUntilTheJobEnds) {
    // The template array is read through the cache loader for emitter templates.
    PuxObject* loaded = PuxCache::Loader(PuxEmitterTemplatesLoad)(text("sparks.emitter"));
    ASSERT_FALSE(PuxIsError(loaded));
    auto* templates = static_cast<PuxArray<PuxEmitterTemplate*>*>(loaded);
    // Reset at the start, because the static keeps its value from one run to the next.
    static std::atomic<bool> deleted{false};
    deleted = false;
    auto* emitter = PuxNewKept<WatchedEmitter>(&deleted);
    ASSERT_FALSE(PuxIsError(emitter->initWithTemplate(templates->objectAtIndex(0))));
    ASSERT_TRUE(emitter->threaded);

    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    Gate gate;
    // Two gate tasks occupy both pool threads, so the emitter's step job stays queued.
    const uint64_t first = device->submitTask(Gate::wait, &gate);
    const uint64_t second = device->submitTask(Gate::wait, &gate);
    emitter->update(Step);
    const uint64_t job = emitter->task;
    ASSERT_NE(job, 0u);
    // Two references: the test's from PuxNewKept and the queued job's.
    EXPECT_EQ(emitter->retainCount(), 2u);
    // The test's release leaves the job's reference, so the emitter lives until the job ends after
    // the gate opens.
    PuxRelease(emitter);
    EXPECT_FALSE(deleted) << "the queued job holds the emitter";
    gate.release();
    device->waitForTask(first);
    device->waitForTask(second);
    device->waitForTask(job);
    EXPECT_TRUE(deleted);
}

// Each setter runs right after an update, while the step job may still be running. The last
// setSourceOffsetScaleAngle, with angle 90, is the one the emitter keeps. setEmitterType returns
// the type set, i % 3, which is 0 to 2.
TEST_F(ThreadedParticleTest, SettersWaitForTheStepThatReadsTheirFields) {
    PuxParticleSystem* system = loadSystem("sparks");
    ASSERT_NE(system, nullptr);
    // Thirty seconds of fast-forward are queued before the loop, which at 0.1 s a step is exactly
    // the 300-step cap.
    system->fastForward(30);
    for (int32_t i = 0; i < 40; i++) {
        system->update(Step);
        system->setAngle(float(i));
        system->setSourceOffsetScaleAngle(PuxPoint(float(i), 0), PuxPoint(1, 1), 90);
        system->setWind(float(i), 2);
        system->stopEmitting(i % 7 == 0);
        EXPECT_EQ(system->setEmitterType(i % 3), i % 3);
    }
    system->emitterAtIndex(0)->waitForJob();
    EXPECT_FLOAT_EQ(system->emitterAtIndex(0)->angleOffset, 90);
}

// Each update leaves a job pending, and setShaderDescriptor waits for it, leaving no task. The
// last pass, i 19, sets nullptr, so the name ends as "Normal+VC".
TEST_F(ThreadedParticleTest, AShaderChangeWaitsForTheStepThatFillsTheDrawable) {
    PuxParticleSystem* system = loadSystem("sparks");
    ASSERT_NE(system, nullptr);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    PuxDictionary* additive = dictionaryFromText("{\"shader\":\"Add+VC\"}");
    for (int32_t i = 0; i < 20; i++) {
        emitter->update(Step);
        ASSERT_NE(emitter->task, 0u);
        emitter->setShaderDescriptor(i % 2 == 0 ? additive : nullptr);
        EXPECT_EQ(emitter->task, 0u) << "the step job is still in flight";
    }
    EXPECT_STREQ(emitter->shaderName(), "Normal+VC");
}

// Systems

TEST_F(ParticleTest, PooledSystemsComeBackRestartedAndUnpooledOnesAreFreed) {
    // Flags 0 pool the system. After stopAll and release, the next load of "sparks" gives the same
    // object back with one reference and restarted: not finished, no live particles, elapsed 0.
    PuxObject* first = PuxParticleSystem::load(text("sparks"), 0);
    ASSERT_FALSE(PuxIsError(first));
    auto* system = static_cast<PuxParticleSystem*>(first);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    for (int32_t i = 0; i < 60; i++)
        step(emitter);
    EXPECT_GT(emitter->liveCountValue(), 0);
    system->stopAll();
    PuxRelease(system);

    PuxObject* second = nullptr;
    {
        // The autorelease scope closes before the count is read, and the system still has one
        // reference.
        PuxAutoreleaseScope scope;
        second = PuxParticleSystem::load(text("sparks"), 0);
    }
    EXPECT_EQ(second, first) << "the released system comes back from the pool";
    EXPECT_EQ(second->retainCount(), 1u);
    EXPECT_FALSE(system->isFinished()) << "restarted";
    EXPECT_EQ(emitter->liveCountValue(), 0);
    EXPECT_FLOAT_EQ(emitter->emitterElapsed, 0);

    // The pool is empty while the first system is out, so a new one is made. An unpooled system
    // has no name and is freed on release, leaving the pool empty. Releasing the two pooled
    // systems then puts both in it.
    PuxObject* fresh = PuxParticleSystem::load(text("sparks"), 0);
    EXPECT_NE(fresh, first) << "the pool is empty while the first is in use";
    PuxObject* unpooled = PuxParticleSystem::load(text("sparks"), PuxParticleSystemUnpooled);
    ASSERT_FALSE(PuxIsError(unpooled));
    EXPECT_EQ(static_cast<PuxParticleSystem*>(unpooled)->name, nullptr);
    PuxRelease(unpooled);
    auto* pool =
        static_cast<PuxArray<PuxParticleSystem*>*>(PuxParticleSystemPool->objectForKey(text("sparks")));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->count(), 0) << "an unpooled system is freed, not pooled";
    PuxRelease(second);
    PuxRelease(fresh);
    EXPECT_EQ(pool->count(), 2);

    // An unknown name gives an error.
    PuxObject* bad = PuxParticleSystem::load(text("nothing-here"), 0);
    EXPECT_TRUE(PuxIsError(bad));
}

TEST_F(ParticleTest, EmitterTypesAndTheEmitterListEdits) {
    PuxParticleSystem* system = loadSystem("sparks");
    ASSERT_NE(system, nullptr);
    // Allowing one more error lets the logged invalid type pass the fixture's check.
    GraphicsLogMark mark;
    allowedErrors = app.errors.size() + 1;
    // Type 5 is refused with a logged message and the result 0; -1 also gives 0, while 2 is set
    // and returned.
    EXPECT_EQ(system->setEmitterType(5), 0);
    EXPECT_TRUE(mark.holdsInOrder({"PuxParticleSystem: invalid emitter type 5"}));
    EXPECT_EQ(system->setEmitterType(-1), 0);
    EXPECT_EQ(system->setEmitterType(2), 2);

    // duplicateEmitter and addEmitter return the new index. The added emitter has type 0 while the
    // others have 2, so emitterType reports -1 for the mix.
    EXPECT_EQ(system->duplicateEmitter(0), 1);
    EXPECT_EQ(system->addEmitter(text("extra")), 2);
    EXPECT_EQ(system->emitterType(), -1) << "the default emitter has type 0";
    EXPECT_EQ(system->setEmitterType(1), -1);
    // The duplicate has 10 particles like its source, shares its template and gets a drawable of
    // its own.
    EXPECT_EQ(system->emitterAtIndex(1)->maxParticles, 10);
    EXPECT_EQ(system->emitterAtIndex(1)->emitterTemplate, system->emitterAtIndex(0)->emitterTemplate);
    EXPECT_NE(system->emitterAtIndex(1)->drawable, system->emitterAtIndex(0)->drawable);
    EXPECT_NE(system->emitterNamed(text("extra")), nullptr);
    // A number is not a name, and index 7 is past the three emitters, so both give nullptr.
    EXPECT_EQ(system->emitterNamed(PuxNumberWithInt(3)), nullptr);
    EXPECT_EQ(system->emitterAtIndex(7), nullptr);

    PuxParticleEmitter* extra = system->emitterAtIndex(2);
    // moveEmitter returns where the emitter ends up. A target of 99 is clamped to the last index,
    // 2, and a source of 9 gives -1.
    EXPECT_EQ(system->moveEmitter(2, 0), 0);
    EXPECT_EQ(system->emitterAtIndex(0), extra);
    EXPECT_EQ(system->moveEmitter(0, 99), 2);
    EXPECT_EQ(system->emitterAtIndex(2), extra);
    EXPECT_EQ(system->moveEmitter(9, 0), -1);

    // removeEmitter returns the index removed. Removing the last emitter leaves a default one
    // named "Emitter" with duration -1 and 10 particles.
    EXPECT_EQ(system->removeEmitter(2), 2);
    EXPECT_EQ(system->removeEmitter(1), 1);
    EXPECT_EQ(system->removeEmitter(0), 0) << "the last one is replaced by a default emitter";
    ASSERT_EQ(system->emitterCount(), 1);
    PuxParticleEmitter* fallback = system->emitterNamed(text("Emitter"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_FLOAT_EQ(fallback->duration, -1);
    EXPECT_EQ(fallback->maxParticles, 10);

    // A system without emitters is finished and reports type -1.
    auto* empty = PuxNewKept<PuxParticleSystem>();
    EXPECT_TRUE(empty->isFinished());
    EXPECT_EQ(empty->emitterType(), -1);
    PuxRelease(empty);

    PuxParticleEmitter* bare = PuxNewKept<PuxParticleEmitter>();
    // initWithTemplate refuses nullptr with an error, and the bare emitter, having no texture, is
    // never stepped.
    EXPECT_STREQ(PuxErrorMessage(bare->initWithTemplate(nullptr)), "param is nullptr");
    bare->update(Step);
    EXPECT_EQ(bare->liveCountValue(), 0) << "an emitter without a texture is never stepped";
    PuxRelease(bare);
}

TEST_F(ParticleTest, SetTextureDataReplacesTheTextureAndTheShaderNameFollowsTheDescriptor) {
    PuxParticleEmitter* emitter = loadSystem("sparks")->emitterAtIndex(0);
    // The default name "Normal+VC" is the library's shader 5. A descriptor sets the name, and
    // nullptr returns it to the default.
    EXPECT_STREQ(emitter->shaderName(), "Normal+VC");
    EXPECT_EQ(emitter->shader(), library.shaderWithID(5));
    PuxDictionary* descriptor = dictionaryFromText("{\"shader\":\"Add+VC\"}");
    emitter->setShaderDescriptor(descriptor);
    EXPECT_STREQ(emitter->shaderName(), "Add+VC");
    emitter->setShaderDescriptor(nullptr);
    EXPECT_STREQ(emitter->shaderName(), "Normal+VC");

    // The decoded data becomes the emitter's texture data, with a texture 2 wide and cells of
    // width 2.
    PuxData* png = PuxNew<PuxData>();
    ASSERT_TRUE(
        png->decodeBase85("=pxq9_8v7&0C/2'K(HH=%5YY#%5YY#15###Y;WE'G####U;$w7.2o*C<3Bm&>CVuPs*8q-0Y1'#"
                          "mb:J:T%f#[HVq0#",
                          false));
    EXPECT_TRUE(emitter->setTextureData(png));
    EXPECT_EQ(emitter->textureData, png);
    EXPECT_EQ(emitter->emitterTemplate->texture->width(), 2);
    EXPECT_FLOAT_EQ(emitter->cellWidth, 2);
    // Data that setTextureData refuses leaves the earlier texture data in place.
    PuxData* junk = PuxNew<PuxData>();
    ASSERT_TRUE(junk->decodeBase85("zzzz", false));
    EXPECT_FALSE(emitter->setTextureData(junk));
    EXPECT_EQ(emitter->textureData, png);
}

// The event manager's emitter operations

TEST_F(ParticleTest, TheEventManagerStepsPausesOrdersAndClearsEmitters) {
    // Render objects are ordered by their order number: early at 1, the emitter at 3 and late at
    // 5, with the timed emitter after them. A null emitter is ignored, leaving two, and
    // addEmitterWithDuration sets the emitter's duration.
    PuxEventManager* events = PuxEventManager::createShared();
    PuxParticleSystem* system = loadSystem("sparks");
    PuxParticleSystem* other = loadSystem("burst");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(other, nullptr);
    PuxParticleEmitter* emitter = system->emitterAtIndex(0);
    PuxParticleEmitter* timed = other->emitterAtIndex(0);
    std::vector<PuxRecordedDraw> log;
    PuxRecordingNode* early = PuxNewRecordingNode("early", &log);
    PuxRecordingNode* late = PuxNewRecordingNode("late", &log);
    events->addRenderPassOrderPass(late, 5, 0);
    events->addRenderPassOrderPass(early, 1, 0);
    events->addEmitter(emitter, 3);
    events->addEmitter(nullptr, 3);
    events->addEmitterWithDuration(timed, 0.5f);
    EXPECT_FLOAT_EQ(timed->duration, 0.5f);
    EXPECT_EQ(events->emitters->elementCount, 2);
    std::vector<PuxRenderNode*> order;
    for (PuxRenderObject* entry : *events->renderObjects)
        order.push_back(entry->node);
    EXPECT_EQ(order, (std::vector<PuxRenderNode*>{early, emitter, late, timed}));

    // Twenty steps pass the 18 the first spark needs.
    for (int32_t i = 0; i < 20; i++)
        events->update(Step);
    EXPECT_GT(emitter->liveCountValue(), 0);

    // Pauses are counted: two pauses and one resume leave 1, and a paused emitter's elapsed time
    // does not move. A resume at 0 stays at 0.
    events->pauseEmitters();
    events->pauseEmitters();
    events->resumeEmitters();
    EXPECT_EQ(emitter->pauseCountValue(), 1);
    const float elapsed = emitter->emitterElapsed;
    events->update(Step);
    EXPECT_FLOAT_EQ(emitter->emitterElapsed, elapsed) << "a paused emitter is not stepped";
    events->resumeEmitters();
    EXPECT_EQ(emitter->pauseCountValue(), 0);
    events->resumeEmitters();
    EXPECT_EQ(emitter->pauseCountValue(), 0);

    // pauseAll pauses the timed emitter too.
    events->pauseAll();
    EXPECT_EQ(timed->pauseCountValue(), 1);
    events->resumeAll();
    // With timed paused once more, removeUnpausedEmitters removes only the unpaused sparks emitter
    // and its render entry, taking the count from 4 to 3. removeEmitter then drops timed, leaving
    // the two recording nodes.
    timed->changePauseCount(1);
    events->removeUnpausedEmitters();
    EXPECT_EQ(events->emitters->elementCount, 1);
    EXPECT_EQ(events->renderObjects->elementCount, 3);
    events->removeEmitter(timed);
    EXPECT_EQ(events->emitters->elementCount, 0);
    EXPECT_EQ(events->renderObjects->elementCount, 2);

    // clear empties both lists and drops the manager's references, leaving the system's one on the
    // emitter.
    events->addEmitter(emitter, 3);
    events->clear();
    EXPECT_EQ(events->emitters->elementCount, 0);
    EXPECT_EQ(events->renderObjects->elementCount, 0);
    EXPECT_EQ(emitter->retainCount(), 1u) << "the system's reference alone is left";
    // The test made the recording nodes, so it releases them.
    PuxRelease(early);
    PuxRelease(late);
}
