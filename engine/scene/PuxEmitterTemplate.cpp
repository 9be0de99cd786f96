// Reading ".emitter" files into templates, the curve record's dictionary form and evaluation, and
// the ×16807 particle generators. Reading runs on whatever thread the shared cache loads on; a
// template changes afterwards only when an emitter replaces its texture under its own lock.
#include "engine/scene/PuxEmitterTemplate.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t RandomMultiplier = 16807;
// The largest float below 1: a draw whose product rounds up to 1 in float stays inside [0, 1).
constexpr float BelowOne = 0x1.fffffep-1f;

// Truncates the clock's seconds to 32 bits, so two runs started within the same second draw the
// same sequences.
uint32_t wallClockSeed() {
    return static_cast<uint32_t>(std::time(nullptr));
}

// The program-wide seeds: the first use seeds them (a function-local static starts once, whatever
// thread gets there first), and every step is one atomic read-modify-write.
std::atomic<uint32_t>& sharedSeed() {
    static std::atomic<uint32_t> seed{wallClockSeed()};
    return seed;
}

std::atomic<uint32_t>& sharedSignedSeed() {
    static std::atomic<uint32_t> seed{wallClockSeed()};
    return seed;
}

// Advances the shared seed by one multiply and returns the value it stored; unsigned
// multiplication wraps modulo 2^32.
uint32_t stepShared(std::atomic<uint32_t>& seed) {
    uint32_t current = seed.load(std::memory_order_relaxed);
    uint32_t next = current * RandomMultiplier;
    // On failure compare_exchange_weak reloads current with the value another thread stored, so
    // next is recomputed from it. Each caller therefore gets a distinct step, and spurious
    // failures simply retry.
    while (!seed.compare_exchange_weak(current, next, std::memory_order_relaxed))
        next = current * RandomMultiplier;
    return next;
}

// A bijective mix of 32 bits (the finaliser of a well-known 32-bit hash).
uint32_t scramble(uint32_t value) {
    value ^= value >> 16;
    value *= 0x85ebca6bu;
    value ^= value >> 13;
    value *= 0xc2b2ae35u;
    value ^= value >> 16;
    return value;
}

// Keeps the low 31 bits and scales by 2^-31 in double, giving [0, 1). The float conversion can
// round up: 0x7fffffff × 2^-31 ≈ 0.9999999995 becomes 1.0f, which is replaced by BelowOne.
float unsignedDraw(uint32_t seed) {
    const float value = static_cast<float>(static_cast<double>(seed & 0x7fffffffu) * 0x1p-31);
    return value < 1.0f ? value : BelowOne;
}

// Reads the seed as a signed 32-bit value, so 0x80000000 maps to exactly -1 and 0x7fffffff would
// round to 1.0f, which is clamped to BelowOne.
float signedDraw(uint32_t seed) {
    const float value = static_cast<float>(static_cast<double>(static_cast<int32_t>(seed)) * 0x1p-31);
    return value < 1.0f ? value : BelowOne;
}

PuxColor opaque(PuxColor colour) {
    colour.a = 1;
    return colour;
}

// Compares the last four characters of the text case-sensitively; the length check keeps the
// pointer from going before the start of short names.
bool endsWithPNG(PuxString* name) {
    return name->length >= 4 && std::strcmp(name->text + name->length - 4, ".png") == 0;
}

// A missing key yields a null dictionary, which resets the curve to its defaults.
void readCurve(PuxEmitterCurve* curve, PuxDictionary* dictionary, const char* key) {
    PuxEmitterCurveFromDictionary(curve, dictionary->dictionaryForKey(key, nullptr));
}

// Copies at most PuxEmitterCurvePointLimit points and drops the rest. A null entry becomes (0, 0),
// and (0, 0) is also the fallback given to pointValue. Returns the count stored.
int32_t readPoints(PuxDictionary* dictionary, const char* key, PuxPoint* points) {
    PuxArray<PuxObject*>* list = dictionary->arrayForKey(key, nullptr);
    if (list == nullptr) return 0;
    int32_t count = 0;
    for (PuxObject* entry : *list) {
        if (count == PuxEmitterCurvePointLimit) break;
        points[count++] = entry != nullptr ? entry->pointValue(PuxPoint{0, 0}) : PuxPoint{0, 0};
    }
    return count;
}

PuxArray<PuxObject*>* pointList(const PuxPoint* points, int32_t count) {
    auto* list = PuxNew<PuxArray<PuxObject*>>();
    for (int32_t i = 0; i < count; i++)
        list->addObject(PuxPointObjectWithPoint(points[i]));
    return list;
}

} // namespace

// Plain member arithmetic with no atomics, so a state must be stepped by one thread at a time.
float PuxParticleRandomState::next() {
    seed *= RandomMultiplier;
    return unsignedDraw(seed);
}

float PuxParticleRandomState::nextSigned() {
    signedSeed *= RandomMultiplier;
    return signedDraw(signedSeed);
}

float PuxParticleRandom() {
    return unsignedDraw(stepShared(sharedSeed()));
}

float PuxParticleRandomSigned() {
    return signedDraw(stepShared(sharedSignedSeed()));
}

// Both seeds get the same value. After PuxParticleRandomSetSeed(1), the first PuxParticleRandom
// step stores 16807 and returns 16807 × 2^-31 ≈ 7.83e-6, and the first signed draw is the same
// value.
void PuxParticleRandomSetSeed(uint32_t seed) {
    sharedSeed().store(seed, std::memory_order_relaxed);
    sharedSignedSeed().store(seed, std::memory_order_relaxed);
}

PuxParticleRandomState PuxParticleRandomFork() {
    // The draws are scrambled into the new seeds: seeded with the draws themselves, two states
    // forked one after the other would run the same sequence one step apart. Odd seeds keep the
    // longest period.
    PuxParticleRandomState state;
    state.seed = scramble(stepShared(sharedSeed())) | 1u;
    state.signedSeed = scramble(stepShared(sharedSignedSeed())) | 1u;
    return state;
}

// With type 1, a null random draws from the program-wide generator, which steps shared state.
float PuxEmitterCurve::evaluate(float t, PuxParticleRandomState* random) const {
    if (!hasCurve) {
        if (type == 0) return value1;
        if (type == 1) {
            const float r = random != nullptr ? random->next() : PuxParticleRandom();
            return value1 + r * (value2 - value1);
        }
        return 1;
    }
    int32_t i = 0;
    // Stops at the first point whose x exceeds t, so the point before it has x ≤ t < the stopping
    // point's x. That keeps the divisor on the interpolation line positive.
    while (i < curve1Count && t >= curve1[i].x)
        i++;
    // With no points, or with t at or beyond every point's x, the result is 1.
    if (curve1Count <= 0 || i >= curve1Count) return 1;
    auto mapped = [this](float y) { return curveMin + (curveMax - curveMin) * y; };
    // Before the first point (or at a t that is not a number) the curve holds its first value.
    if (i == 0) return mapped(curve1[0].y);
    const PuxPoint p = curve1[i - 1];
    const PuxPoint q = curve1[i];
    // Interpolates linearly between the mapped ends. Example: points (0, 0) and (1, 1), curveMin
    // 10, curveMax 20, t 0.25. The loop stops at i = 1, and the result is 10 + 0.25 × (20 − 10) =
    // 12.5.
    return mapped(p.y) + (t - p.x) / (q.x - p.x) * (mapped(q.y) - mapped(p.y));
}

void PuxEmitterCurveFromDictionary(PuxEmitterCurve* curve, PuxDictionary* dictionary) {
    *curve = PuxEmitterCurve();
    if (dictionary == nullptr) return;
    curve->type = dictionary->intForKey("type", 0);
    curve->value1 = dictionary->floatForKey("value1", 0);
    curve->value2 = dictionary->floatForKey("value2", 0);
    curve->hasCurve = dictionary->boolForKey("hasCurve", false);
    curve->curveMin = dictionary->floatForKey("curveMin", 0);
    curve->curveMax = dictionary->floatForKey("curveMax", 1);
    curve->curve1Count = readPoints(dictionary, "curve1", curve->curve1);
    curve->curve2Count = readPoints(dictionary, "curve2", curve->curve2);
}

PuxDictionary* PuxEmitterCurveToDictionary(const PuxEmitterCurve& curve) {
    auto* dictionary = PuxNew<PuxDictionary>();
    dictionary->setIntForKey("type", curve.type);
    dictionary->setFloatForKey("value1", curve.value1);
    dictionary->setFloatForKey("value2", curve.value2);
    dictionary->setFloatForKey("curveMin", curve.curveMin);
    dictionary->setFloatForKey("curveMax", curve.curveMax);
    dictionary->setFloatForKey("hasCurve", curve.hasCurve ? 1.0f : 0.0f);
    // Only the first curve1Count and curve2Count points are written, so a round trip through
    // PuxEmitterCurveFromDictionary restores the same counts.
    dictionary->set(PuxNew<PuxString>("curve1"), pointList(curve.curve1, curve.curve1Count));
    dictionary->set(PuxNew<PuxString>("curve2"), pointList(curve.curve2, curve.curve2Count));
    return dictionary;
}

PuxEmitterTemplate::~PuxEmitterTemplate() {
    PuxRelease(textureData);
    PuxRelease(texture);
    PuxRelease(name);
    PuxRelease(shader);
    PuxRelease(textureFilename);
}

const char* PuxEmitterTemplate::className() {
    return "PuxEmitterTemplate";
}

void PuxEmitterTemplate::unloadTexture() {
    texture = PuxRelease(texture);
}

PuxObject* PuxEmitterTemplate::readDictionary(PuxDictionary* dictionary) {
    if (dictionary == nullptr) return PuxErrorWithFormat("dict is null");
    // An early error return leaves the template partly filled; templateFromDictionary releases
    // such a template.
    PuxAssign(name, dictionary->stringForKey("name", nullptr));
    particleType = dictionary->intForKey("particleType", 0);
    emitterType = dictionary->intForKey("emitterType", 0);
    mipmapped = dictionary->boolForKey("mipmapped", true);
    burst = dictionary->boolForKey("burst", false);
    linePosition = dictionary->rectForKey("linePosition", PuxRect{{0, 0}, {0, 0}});
    maxParticles = dictionary->intForKey("maxParticles", 0);
    minEmissionFactor = dictionary->floatForKey("minEmissionFactor", 1);
    maxEmissionFactor = dictionary->floatForKey("maxEmissionFactor", 1);
    duration = dictionary->floatForKey("duration", 0);
    renderGroup = static_cast<uint32_t>(dictionary->intForKey("renderGroup", 0));
    sourcePosition = PuxPoint(dictionary->floatForKey("sourcePositionx", 0),
                              dictionary->floatForKey("sourcePositiony", 0));
    positionVariance = PuxPoint(dictionary->floatForKey("sourcePositionVariancex", 0),
                                dictionary->floatForKey("sourcePositionVariancey", 0));
    // With a variance key, the range is the lifespan plus or minus the variance: lifespan 2 and
    // variance 0.5 give lifeMin 1.5 and lifeMax 2.5. Otherwise particleLifespan is read as a point
    // holding min in x and max in y.
    if (dictionary->objectForCStringKey("particleLifespanVariance") != nullptr) {
        const float life = dictionary->floatForKey("particleLifespan", 0);
        const float variance = dictionary->floatForKey("particleLifespanVariance", 0);
        lifeMin = life - variance;
        lifeMax = life + variance;
    } else {
        const PuxPoint life = dictionary->pointForKey("particleLifespan", PuxPoint{0, 0});
        lifeMin = life.x;
        lifeMax = life.y;
    }
    gravity = dictionary->pointForKey("gravity", PuxPoint{0, 0});
    windFactor = dictionary->pointForKey("windFactor", PuxPoint{0, 0});
    // Particle alpha comes from the alpha curve alone.
    const PuxColor white{1, 1, 1, 1};
    startColor1 = opaque(dictionary->colorForKey("startColor1", white));
    startColor2 = opaque(dictionary->colorForKey("startColor2", white));
    endColor1 = opaque(dictionary->colorForKey("endColor1", white));
    endColor2 = opaque(dictionary->colorForKey("endColor2", white));
    hasEndColor = dictionary->intForKey("hasEndColor", 0) != 0;
    absoluteAngle = dictionary->boolForKey("absoluteAngle", false);
    rotateToDirection = dictionary->floatForKey("rotateToDirection", 0) != 0;
    readCurve(&rotationCurve, dictionary, "rotationCurve");
    readCurve(&angleCurve, dictionary, "angleCurve");
    readCurve(&speedCurve, dictionary, "speedCurve");
    readCurve(&alphaCurve, dictionary, "alphaCurve");
    readCurve(&colorCurve, dictionary, "colorCurve");
    readCurve(&gravityCurve, dictionary, "gravityCurve");
    readCurve(&windFactorCurve, dictionary, "windFactorCurve");
    sizeSplitAxis = dictionary->boolForKey("sizeSplitAxis", false);
    // A single "sizeCurve" fills only sizeXCurve, and sizeYCurve keeps the value it already had.
    if (dictionary->objectForCStringKey("sizeCurve") != nullptr) {
        readCurve(&sizeXCurve, dictionary, "sizeCurve");
    } else {
        readCurve(&sizeXCurve, dictionary, "sizeXCurve");
        readCurve(&sizeYCurve, dictionary, "sizeYCurve");
    }

    PuxAssign(textureFilename, dictionary->stringForKey("textureFilename", nullptr));
    PuxString* dataText = dictionary->stringForKey("textureData", nullptr);
    // A filename takes precedence over embedded data, and a name without ".png" gets it appended.
    // A missing cache or a failed load is the only texture path that returns an error.
    if (textureFilename != nullptr) {
        PuxString* file =
            endsWithPNG(textureFilename) ? textureFilename : PuxStringWithFormat("%@.png", textureFilename);
        PuxTextureOptions options = PuxTextureOptions();
        if (!mipmapped) options.noMipmaps = 1;
        PuxCache* cache = PuxSharedCache();
        PuxAssign(texture, cache != nullptr ? cache->getTextureWithOptions(file, true, options) : nullptr);
        if (texture == nullptr) return PuxErrorWithFormat("Particle missing texture %@", file);
    } else if (dataText != nullptr) {
        // Embedded data is Base85 text. When decoding or loading fails, texture is left as it was
        // and reading still succeeds. The data object is retained in textureData, and the local
        // count from PuxNewKept is dropped below.
        PuxData* data = PuxNewKept<PuxData>();
        if (data != nullptr && data->decodeBase85String(dataText, false)) {
            PuxAssign(textureData, data);
            auto* made = PuxNewKept<PuxTexture2D>();
            // The template's address makes the generated texture name differ between live
            // templates.
            if (made != nullptr && made->loadFromData(data, PuxStringWithFormat("Particle-%p.png", this), 1,
                                                      PuxTextureOptions())) {
                PuxAssign(texture, static_cast<PuxGraphicsTexture*>(made));
            }
            // PuxAssign has taken its own reference, so releasing the local count leaves the
            // texture held only by the template.
            PuxRelease(made);
        }
        PuxRelease(data);
    }

    textureAnimationType = dictionary->intForKey("textureAnimationType", 0);
    textureFrameWidth = dictionary->intForKey("textureFrameWidth", 1);
    textureFrameHeight = dictionary->intForKey("textureFrameHeight", 1);
    textureFrameRate = dictionary->intForKey("textureFrameRate", 30);
    textureFrameAnchor = dictionary->pointForKey("textureFrameAnchor", PuxPoint{0, 0});
    textureFrameAnchorType = dictionary->intForKey("textureFrameAnchorType", 0);
    PuxAssign(shader, dictionary->objectForCStringKey("shader"));
    // Status 0 is the success result callers test with PuxIsError.
    return PuxErrorFromStatus(0);
}

PuxObject* PuxEmitterTemplate::templateFromDictionary(PuxDictionary* dictionary) {
    // Counted once by PuxNewKept: released when reading fails, otherwise handed back autoreleased.
    auto* made = PuxNewKept<PuxEmitterTemplate>();
    if (made == nullptr) return PuxErrorWithFormat("PuxEmitterTemplate: out of memory");
    PuxObject* status = made->readDictionary(dictionary);
    if (PuxIsError(status)) {
        PuxRelease(made);
        return status;
    }
    return PuxAutorelease(made);
}

PuxObject* PuxEmitterTemplatesLoad(PuxString* fileName) {
    PuxObject* file = PuxLoadDictionaryResource(fileName, nullptr);
    if (PuxIsError(file)) return file;
    auto* templates = PuxNew<PuxArray<PuxEmitterTemplate*>>();
    // A file that is not a dictionary, or has no "emitters" array, gives an empty array rather
    // than an error.
    if (file->typeId() != PuxTypeDictionary) return templates;
    PuxArray<PuxObject*>* entries = static_cast<PuxDictionary*>(file)->arrayForKey("emitters", nullptr);
    if (entries == nullptr) return templates;
    for (PuxObject* entry : *entries) {
        // A non-dictionary entry is passed on as null, so readDictionary fails with "dict is null"
        // and the whole load returns that error.
        PuxDictionary* settings = entry != nullptr && entry->typeId() == PuxTypeDictionary
                                      ? static_cast<PuxDictionary*>(entry)
                                      : nullptr;
        PuxObject* made = PuxEmitterTemplate::templateFromDictionary(settings);
        if (PuxIsError(made)) return made;
        templates->addObject(static_cast<PuxEmitterTemplate*>(made));
    }
    return templates;
}
