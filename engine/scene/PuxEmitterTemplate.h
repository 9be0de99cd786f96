// Emitter files: the curve record most particle settings use, the template that holds one
// emitter's settings read from an ".emitter" file, and the random generators the particles draw
// from. The particle system loads files through the shared cache and copies templates into its
// emitters (PuxParticleEmitter.h).
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>

class PuxData;
class PuxDictionary;
class PuxGraphicsTexture;
class PuxString;

// The ×16807 generators. The program-wide pair is seeded from the wall clock at first use and is
// safe to call from any thread; every emitter also keeps a pair of its own, seeded from the
// program-wide ones when it is made, so that its steps on the "Render" pool touch no shared state.
struct PuxParticleRandomState {
    uint32_t seed = 1;
    uint32_t signedSeed = 1;

    // In [0, 1).
    float next();
    // In [-1, 1).
    float nextSigned();
};

// In [0, 1) and [-1, 1) from the program-wide seeds.
float PuxParticleRandom();
float PuxParticleRandomSigned();
// Sets both program-wide seeds, so that tests can repeat a run.
void PuxParticleRandomSetSeed(uint32_t seed);
// A state seeded from the program-wide generators.
PuxParticleRandomState PuxParticleRandomFork();

constexpr int32_t PuxEmitterCurvePointLimit = 16;

// A constant, a random range, or a piecewise-linear curve over a particle's normalised age.
struct PuxEmitterCurve {
    // Without points: 0 the constant value1, 1 random between value1 and value2, else 1.
    int32_t type = 0;
    float value1 = 0;
    float value2 = 0;
    bool hasCurve = false;
    // The range a point's y from 0 to 1 is mapped onto.
    float curveMin = 0;
    float curveMax = 1;
    int32_t curve1Count = 0;
    int32_t curve2Count = 0;
    PuxPoint curve1[PuxEmitterCurvePointLimit] = {};
    // Kept and written back, never evaluated.
    PuxPoint curve2[PuxEmitterCurvePointLimit] = {};

    // The value at t; random ranges draw from the given generator, or the program-wide one.
    float evaluate(float t, PuxParticleRandomState* random = nullptr) const;
    // hasCurve with at least one point.
    bool hasPoints() const { return hasCurve && curve1Count > 0; }
};

// Fills the curve from its dictionary form; null (or a missing key) gives the defaults.
void PuxEmitterCurveFromDictionary(PuxEmitterCurve* curve, PuxDictionary* dictionary);
// A new autoreleased dictionary of the curve, which PuxEmitterCurveFromDictionary reads back.
PuxDictionary* PuxEmitterCurveToDictionary(const PuxEmitterCurve& curve);

class PuxEmitterTemplate : public PuxObject {
public:
    PuxEmitterTemplate() = default;
    ~PuxEmitterTemplate() override;
    const char* className() override;

    // Reads every setting and loads the texture: the status 0, "dict is null" or
    // "Particle missing texture %@".
    PuxObject* readDictionary(PuxDictionary* dictionary);
    // A new autoreleased template, or the error of its reading.
    static PuxObject* templateFromDictionary(PuxDictionary* dictionary);
    void unloadTexture();

    PuxGraphicsTexture* texture = nullptr; // retained
    PuxString* name = nullptr;             // retained
    PuxString* textureFilename = nullptr;  // retained
    PuxObject* shader = nullptr;           // retained; any shader descriptor
    int32_t particleType = 0;
    bool mipmapped = true;
    bool burst = false;
    int32_t emitterType = 0;
    uint32_t renderGroup = 0;
    PuxPoint sourcePosition{0, 0};
    PuxPoint positionVariance{0, 0};
    PuxPoint gravity{0, 0};
    PuxPoint windFactor{0, 0};
    float lifeMin = 0;
    float lifeMax = 0;
    PuxColor startColor1{1, 1, 1, 1};
    PuxColor startColor2{1, 1, 1, 1};
    PuxColor endColor1{1, 1, 1, 1};
    PuxColor endColor2{1, 1, 1, 1};
    bool hasEndColor = false;
    int32_t maxParticles = 0;
    float minEmissionFactor = 1;
    float maxEmissionFactor = 1;
    float duration = 0;
    bool rotateToDirection = false;
    int32_t textureAnimationType = 0;
    int32_t textureFrameWidth = 1;
    int32_t textureFrameHeight = 1;
    int32_t textureFrameRate = 30;
    PuxPoint textureFrameAnchor{0, 0};
    int32_t textureFrameAnchorType = 0;
    PuxRect linePosition{{0, 0}, {0, 0}};
    PuxData* textureData = nullptr; // retained
    bool absoluteAngle = false;
    bool sizeSplitAxis = false;
    PuxEmitterCurve sizeXCurve;
    PuxEmitterCurve sizeYCurve;
    PuxEmitterCurve alphaCurve;
    PuxEmitterCurve colorCurve;
    PuxEmitterCurve angleCurve;
    PuxEmitterCurve speedCurve;
    PuxEmitterCurve rotationCurve;
    PuxEmitterCurve gravityCurve;
    PuxEmitterCurve windFactorCurve;
};

// The templates of a file, one per entry of its "emitters" array, as a new autoreleased array;
// or the error of the resource reader or of the first template that fails.
PuxObject* PuxEmitterTemplatesLoad(PuxString* fileName);
