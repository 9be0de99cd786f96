// PuxParticleEmitter: a render node that spawns, moves, colours, sizes and animates particles
// along the curves of its settings (copied from a PuxEmitterTemplate) and writes one textured quad
// per live particle into its drawable. Its step runs on the graphics device's "Render" pool when
// allowed; one mutex per emitter guards the particles and every field a step reads.
#pragma once

#include "engine/graphics/PuxShaderValue.h"
#include "engine/scene/PuxEmitterTemplate.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>
#include <mutex>

class PuxData;
class PuxString;

// One particle: 132 bytes of plain data, moved with a plain copy.
struct PuxParticle {
    float x, y;
    float scaleX, scaleY;
    float gravityX, gravityY;
    float startR, startG, startB;
    float endR, endG, endB;
    float r, g, b;
    float alpha;
    float angle; // degrees
    float speed;
    float widthFactor, heightFactor;
    float width, height;
    int32_t splitAxis;
    int32_t rotateToDirection;
    float baseRotation;
    float rotation; // degrees
    float remaining;
    float total;
    float age; // normalised, 0 at birth
    int32_t cellIndex;
    float anchorX, anchorY;
    uint32_t vertexColor; // R, G, B, A bytes in memory order
};
static_assert(sizeof(PuxParticle) == 132, "a particle record is 132 bytes");

class PuxParticleEmitter : public PuxRenderNode {
public:
    // A new emitter seeds its generators from the program-wide ones.
    PuxParticleEmitter();
    ~PuxParticleEmitter() override;
    const char* className() override;

    // Copies the template's settings and makes the drawable and the particle store: the status 0,
    // "param is nullptr", or the error object given as template.
    PuxObject* initWithTemplate(PuxObject* emitterTemplate);
    // A template made from the default settings under the name, copied in.
    PuxObject* initWithDefaults(PuxString* emitterName);
    // A new emitter (one reference) with this one's settings, template, texture data, shader
    // descriptor, offsets, scale, angle and threading, and its own drawable and particle store.
    PuxParticleEmitter* copySettings();

    // The per-frame step on the main thread: waits for the previous job, then queues the step on
    // the device's pool (threaded) or runs it at once. Paused emitters queue nothing.
    void update(float dt) override;
    void draw() override;
    void releaseRenderData() override;
    // Shader 5 of the shared library.
    PuxShader* defaultShader() override;

    // Fresh particle store, emission restarted.
    void reset();
    // Particles vanish at once; emission ends.
    void stop();
    // Queues steps of 0.1 s (at most 300 pending).
    void fastForward(float seconds);
    bool isFinished();
    // Null becomes "Normal+VC".
    void setShaderDescriptor(PuxObject* descriptor);
    // The descriptor's shader name; "Normal+VC" when it names none.
    const char* shaderName();
    // Replaces the template's texture by one loaded from the file bytes; true on success.
    bool setTextureData(PuxData* data);
    // Waits for the step job in flight, if any.
    void waitForJob();

    // The setters the particle system forwards, each under the mutex.
    void setAngleOffset(float degrees);
    void setSourceOffset(PuxPoint offset);
    void setSourceOffsetScaleAngle(PuxPoint offset, PuxPoint scale, float degrees);
    void setStopEmitting(bool flag);
    void setWind(PuxPoint vector);
    void setEmitterType(int32_t value);
    // The settings the event manager changes, under the mutex.
    void setDuration(float seconds);
    void changePauseCount(int32_t delta);
    void resumeFromPause();
    int32_t pauseCountValue();
    int32_t liveCountValue();
    int32_t emitterTypeValue();
    // A copy of the live particles (the count) under the mutex, for inspection.
    int32_t copyParticles(PuxParticle* out, int32_t capacity);

    // Settings copied from the template.
    int32_t particleType = 0;
    int32_t emitterType = 0;
    bool mipmapped = true;
    bool burst = false;
    PuxPoint positionVariance{0, 0};
    PuxPoint gravity{0, 0};
    PuxPoint windFactor{0, 0};
    PuxColor startColor1{1, 1, 1, 1};
    PuxColor startColor2{1, 1, 1, 1};
    PuxColor endColor1{1, 1, 1, 1};
    PuxColor endColor2{1, 1, 1, 1};
    bool hasEndColor = false;
    bool absoluteAngle = false;
    bool sizeSplitAxis = false;
    bool rotateToDirection = false;
    int32_t maxParticles = 0;
    float minEmissionFactor = 1;
    float maxEmissionFactor = 1;
    float duration = 0;
    float lifeMin = 0;
    float lifeMax = 0;
    PuxRect linePosition{{0, 0}, {0, 0}};
    int32_t textureAnimationType = 0;
    int32_t textureFrameWidth = 1;
    int32_t textureFrameHeight = 1;
    int32_t textureFrameRate = 30;
    PuxPoint anchor{0, 0};
    int32_t textureFrameAnchorType = 0;
    PuxString* textureFilename = nullptr; // retained
    PuxData* textureData = nullptr;       // retained
    PuxEmitterCurve alphaCurve;
    PuxEmitterCurve colorCurve;
    PuxEmitterCurve angleCurve;
    PuxEmitterCurve speedCurve;
    PuxEmitterCurve rotationCurve;
    PuxEmitterCurve gravityCurve;
    PuxEmitterCurve windFactorCurve;
    PuxEmitterCurve sizeXCurve;
    PuxEmitterCurve sizeYCurve;

    PuxEmitterTemplate* emitterTemplate = nullptr; // retained; its texture is the particle texture
    PuxString* name = nullptr;                     // retained
    PuxObject* shaderDescriptor = nullptr;         // retained
    float noisePhase = 0;
    int32_t liveCount = 0;
    float emissionRate = 0;   // particles per second
    float emissionCredit = 0; // seconds not yet turned into particles
    float emitterElapsed = 0; // emission time so far
    int32_t textureFrameCount = 0;
    float cellWidth = 0;
    float cellHeight = 0;
    float cellU = 0;
    float cellV = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::mutex mutex;
    uint64_t task = 0; // the step job in flight, 0 for none
    float pendingTime = 0;
    int32_t pendingSteps = 0;
    bool threaded = false;
    bool emitting = false;
    int32_t pauseCount = 0;
    PuxParticle* particles = nullptr; // maxParticles records, owned
    PuxShaderValue matrixValue;
    PuxShaderValue colorValue;
    bool stopEmitting = false;
    PuxPoint sourceOffset{0, 0};
    PuxPoint sizeScale{1, 1};
    float angleOffset = 0;
    PuxPoint wind{0, 0};

    // What a step reads of the world, copied on the main thread by update: the generators, the
    // game clock for the emission noise, and the node's world transform and premultiplied flag.
    PuxParticleRandomState random;
    double gameClock = 0;
    PuxPoint stepPosition{0, 0};
    PuxPoint stepScale{1, 1};
    float stepRotation = 0;
    bool stepPremultiplied = false;

private:
    // Each of these runs with the mutex held.
    void copyTemplate(PuxEmitterTemplate* source);
    void applyShaderDescriptor(PuxObject* descriptor);
    void makeDrawable();
    void allocateParticles();
    void captureWorld();
    void step();
    // Writes the quads of the live particles from the start of the vertex memory.
    void simulate(float dt, uint8_t* vertices);
    void spawn();
    void move(PuxParticle& particle, float dt, PuxPoint windStep, uint8_t* quad);
    static void stepJob(void* emitter);
};
