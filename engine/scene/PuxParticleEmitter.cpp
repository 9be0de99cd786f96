// The particle emitter: the template copy, the per-frame update that queues a step on the
// "Render" pool, the step itself (spawning, moving, corners and texture cells into the drawable's
// shared quad layout), drawing, and the operations the system and the event manager call. A step
// reads only the emitter's own fields: update copies the world transform and the game clock for
// it on the main thread, and its random numbers come from the emitter's own generators.
#include "engine/scene/PuxParticleEmitter.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxNoise.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// π/180; multiplying converts degrees to radians, and move divides atan2's radians by it to get
// degrees back.
constexpr float DegreesToRadians = 0.017453292f;
// One sixtieth of a second; simulate substitutes it for any dt of 0.25 s or more, so a long stall
// advances particles by one frame instead of one large jump.
constexpr float FrameStep = 0.016666668f;
// fastForward turns seconds into a count of these 0.1 s steps, capped at FastForwardLimit, so one
// step() replays at most 300 × 0.1 = 30 s.
constexpr float FastForwardStep = 0.1f;
constexpr int32_t FastForwardLimit = 300;
// Bytes per vertex written by writeVertex: x, y, packed colour, u and v at 4 bytes each. A quad
// takes 4 × 20 = 80 bytes, so particle i's quad starts at byte i × 80.
constexpr int32_t QuadVertexBytes = 20;
// Used when a null descriptor is applied, and returned by shaderName when the descriptor names
// nothing.
constexpr const char* DefaultShaderName = "Normal+VC";

// The anchor presets in half sizes of the quad.
constexpr PuxPoint AnchorPresets[9] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                       {1, 1}, {0, 1},   {-1, 1}, {-1, 0}};

// May return null; every caller here checks the device before using it.
PuxGraphicsDevice* engineDevice() {
    return PuxGetGraphics()->device;
}

// A byte of a channel value in [0, 1]; anything outside (a curve may give any float, a NaN
// among them) is held to the nearest end rather than converted out of range.
uint8_t channelByte(float value) {
    const float scaled = value * 255.0f;
    // Every comparison with NaN is false, so the negated test sends NaN to 0. Example: 0.5 scales
    // to 127.5 and truncates to 127.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

// trunc of a product that may be NaN or beyond the range: 0 for NaN and negatives, else at most
// the limit.
int64_t truncatedIndex(float product, int64_t limit) {
    // Example with limit 3: a product of 2.9 gives 2, and 3.7 gives 3. The limit keeps an index
    // drawn from a value of exactly 1 inside the table.
    if (!(product > 0)) return 0;
    if (product >= static_cast<float>(limit)) return limit;
    return static_cast<int64_t>(product);
}

// Unclamped: an amount of 0 gives from, 1 gives to, and amounts outside [0, 1] extrapolate.
float blend(float from, float to, float amount) {
    return from + amount * (to - from);
}

PuxColor blendColor(PuxColor from, PuxColor to, float amount) {
    return PuxColor{blend(from.r, to.r, amount), blend(from.g, to.g, amount), blend(from.b, to.b, amount),
                    blend(from.a, to.a, amount)};
}

// The base value of a spawn: value1, or a draw between value1 and value2 when the type is not 0.
float baseValue(const PuxEmitterCurve& curve, PuxParticleRandomState& random) {
    // A draw is used only for non-zero types, so which later draws in spawn get which random
    // numbers depends on how many curves are random.
    if (curve.type == 0) return curve.value1;
    return curve.value1 + random.next() * (curve.value2 - curve.value1);
}

// Copies each field separately, so the vertex pointer needs no alignment. The offsets 0, 4, 8, 12
// and 16 match QuadVertexBytes.
void writeVertex(uint8_t* vertex, float x, float y, uint32_t colour, float u, float v) {
    std::memcpy(vertex, &x, 4);
    std::memcpy(vertex + 4, &y, 4);
    std::memcpy(vertex + 8, &colour, 4);
    std::memcpy(vertex + 12, &u, 4);
    std::memcpy(vertex + 16, &v, 4);
}

} // namespace

// A forked generator lets a pool-thread step draw numbers without touching the shared one.
// noisePhase places this emitter at its own point on the noise curve that simulate samples for
// emission strength.
PuxParticleEmitter::PuxParticleEmitter() : random(PuxParticleRandomFork()) {
    type = PuxTypePlainObject | PuxRenderObjectFlag;
    noisePhase = PuxParticleRandom() * 1000;
    matrixValue.initMatrix();
    colorValue.initVec4();
}

PuxParticleEmitter::~PuxParticleEmitter() {
    // A job holds a reference while in flight, so none runs by now.
    std::free(particles);
    PuxRelease(emitterTemplate);
    PuxRelease(textureFilename);
    PuxRelease(name);
    PuxRelease(textureData);
    PuxRelease(shaderDescriptor);
    colorValue.release();
    matrixValue.release();
}

const char* PuxParticleEmitter::className() {
    return "PuxParticleEmitter";
}

// Null when no shared shader library exists.
PuxShader* PuxParticleEmitter::defaultShader() {
    return PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->shaderWithID(5) : nullptr;
}

// Returns an error object for a null or wrongly typed argument, passes an error argument back
// unchanged, and otherwise rebuilds the emitter from the template.
PuxObject* PuxParticleEmitter::initWithTemplate(PuxObject* emitterTemplate) {
    if (emitterTemplate == nullptr) return PuxErrorWithFormat("param is nullptr");
    if (PuxIsError(emitterTemplate)) return emitterTemplate;
    auto* source = dynamic_cast<PuxEmitterTemplate*>(emitterTemplate);
    if (source == nullptr) return PuxErrorWithFormat("param is not a PuxEmitterTemplate");
    // The wait comes before the lock because the job takes this mutex itself; waiting while
    // holding it would deadlock.
    waitForJob();
    std::lock_guard<std::mutex> lock(mutex);
    copyTemplate(source);
    return PuxErrorFromStatus(0);
}

// Runs with the mutex held and no job in flight. The order matters: makeDrawable reads shader(),
// so the descriptor is applied first, and allocateParticles gives the new drawable its texture, so
// the drawable exists before it.
void PuxParticleEmitter::copyTemplate(PuxEmitterTemplate* source) {
    PuxAssign(emitterTemplate, source);
    PuxAssign(name, source->name);
    mipmapped = source->mipmapped;
    burst = source->burst;
    particleType = source->particleType;
    emitterType = source->emitterType;

    setRenderFlags(source->renderGroup);
    // Whenever the template's group sets any bit of the group mask, one extra render flag is
    // added.
    if ((renderFlags & PuxRenderGroupMask) != 0) addRenderFlags(0x20000);

    positionVariance = source->positionVariance;
    lifeMin = source->lifeMin;
    lifeMax = source->lifeMax;
    gravity = source->gravity;
    windFactor = source->windFactor;
    startColor1 = source->startColor1;
    startColor2 = source->startColor2;
    endColor1 = source->endColor1;
    endColor2 = source->endColor2;
    hasEndColor = source->hasEndColor;
    sizeSplitAxis = source->sizeSplitAxis;
    alphaCurve = source->alphaCurve;
    colorCurve = source->colorCurve;
    angleCurve = source->angleCurve;
    speedCurve = source->speedCurve;
    rotationCurve = source->rotationCurve;
    gravityCurve = source->gravityCurve;
    windFactorCurve = source->windFactorCurve;
    sizeXCurve = source->sizeXCurve;
    sizeYCurve = source->sizeYCurve;
    rotateToDirection = source->rotateToDirection;
    absoluteAngle = source->absoluteAngle;
    maxParticles = source->maxParticles;
    minEmissionFactor = source->minEmissionFactor;
    maxEmissionFactor = source->maxEmissionFactor;
    duration = source->duration;
    linePosition = source->linePosition;
    // Per-instance placement is reset rather than copied; the setters below change it later.
    sourceOffset = PuxPoint{0, 0};
    sizeScale = PuxPoint{1, 1};
    angleOffset = 180;
    PuxAssign(textureData, source->textureData);
    PuxAssign(textureFilename, source->textureFilename);
    textureAnimationType = source->textureAnimationType;
    textureFrameWidth = source->textureFrameWidth;
    textureFrameHeight = source->textureFrameHeight;
    textureFrameRate = source->textureFrameRate;
    anchor = source->textureFrameAnchor;
    textureFrameAnchorType = source->textureFrameAnchorType;

    applyShaderDescriptor(source->shader);

    // Particles per second that keep about maxParticles alive. Example: 10 particles with lives
    // from 1 to 5 s give 10 / 3 ≈ 3.33 per second.
    emissionRate = static_cast<float>(maxParticles) / ((lifeMin + lifeMax) * 0.5f);
    pendingTime = 0;
    pendingSteps = 0;

    PuxGraphicsDevice* device = engineDevice();
    // Threaded only when the particleThreads preference (default true) allows it and the device
    // reports task threads.
    threaded = PuxPublicPreferences()->getBool("particleThreads", true) && device != nullptr &&
               device->taskThreadCount() > 0;

    makeDrawable();
    allocateParticles();
}

void PuxParticleEmitter::makeDrawable() {
    // The new drawable is made before the old one is released. A failed allocation leaves drawable
    // null, which step and draw both check.
    auto* made = PuxNewKept<PuxGraphicsDrawable>();
    PuxRelease(drawable);
    drawable = made;
    if (drawable == nullptr) return;
    PuxDrawableOptions options;
    options.usageHints[2] = 1;
    options.deferredCommit = 0;
    drawable->setRenderState(shader(), PuxDrawableIndexed | 0x1, options);
    // The texture may still be null here; allocateParticles sets it again once one exists.
    drawable->setUniformTexture("colorMap", emitterTemplate != nullptr ? emitterTemplate->texture : nullptr);
    // These values are bound once; draw refreshes matrixValue and colorValue before each draw.
    matrixValue.bindMatrix("modelViewMatrix", drawable);
    matrixValue.bindModelViewProjection("modelViewProj", drawable);
    colorValue.bind("color", drawable);
    // The buffers are made here on the main thread, not by the first step on a pool thread.
    drawable->prepareRenderInstance();
}

void PuxParticleEmitter::allocateParticles() {
    // exchange leaves the pointer null while the store is replaced, so a failed allocation leaves
    // no freed pointer behind.
    std::free(std::exchange(particles, nullptr));
    // A store larger than one drawable can draw would never show: the capacity stays within it.
    maxParticles = std::clamp(maxParticles, 1, PuxGraphicsDrawable::PuxMaxBatchQuads);
    // calloc zero-fills the store. On failure maxParticles becomes 0, so spawn writes nothing, and
    // step gets no vertex memory and drops all particles.
    particles = static_cast<PuxParticle*>(std::calloc(size_t(maxParticles), sizeof(PuxParticle)));
    if (particles == nullptr) maxParticles = 0;
    PuxGraphicsTexture* texture = emitterTemplate != nullptr ? emitterTemplate->texture : nullptr;
    if (texture != nullptr && drawable != nullptr) drawable->setUniformTexture("colorMap", texture);
    liveCount = 0;
    emissionCredit = 0;
    emitterElapsed = 0;
    // Restarting here undoes stop(): template init, reset, copySettings and a new texture all
    // resume emission.
    emitting = true;

    PuxPoint size{0, 0};
    PuxRect textureBounds{{0, 0}, {1, 1}};
    if (texture != nullptr) {
        size = texture->size();
        textureBounds = texture->bounds();
    }
    // Example: a 256 × 128 texture split into 4 columns and 2 rows gives 64 × 64 cells. Bounds
    // reaching (1, 1) give cellU 0.25 and cellV 0.5. Without a texture the cell size is zero.
    const auto columns = static_cast<float>(std::max(1, textureFrameWidth));
    const auto rows = static_cast<float>(std::max(1, textureFrameHeight));
    cellWidth = size.x / columns;
    cellHeight = size.y / rows;
    cellU = textureBounds.corner.x / columns;
    cellV = textureBounds.corner.y / rows;
}

// Builds a settings dictionary and passes it through the same template path as loaded emitters.
// Duration -1 means no end, since simulate treats a duration of 0 or less as endless.
PuxObject* PuxParticleEmitter::initWithDefaults(PuxString* emitterName) {
    auto* settings = PuxNew<PuxDictionary>();
    settings->set(PuxNew<PuxString>("name"), emitterName);
    settings->setIntForKey("duration", -1);
    settings->setIntForKey("maxParticles", 10);
    settings->setPointForKey("particleLifespan", PuxPoint{1, 5});
    PuxEmitterCurve curve;
    // Type 1 makes baseValue draw between value1 and value2, here 360 for the angle and then 100
    // for the speed.
    curve.type = 1;
    curve.value2 = 360;
    settings->set(PuxNew<PuxString>("angleCurve"), PuxEmitterCurveToDictionary(curve));
    curve.value2 = 100;
    settings->set(PuxNew<PuxString>("speedCurve"), PuxEmitterCurveToDictionary(curve));
    // The same curve is reused: type 0 with value1 1 gives a constant 1 for size and alpha.
    curve.type = 0;
    curve.value1 = 1;
    curve.value2 = 0;
    settings->set(PuxNew<PuxString>("sizeCurve"), PuxEmitterCurveToDictionary(curve));
    settings->set(PuxNew<PuxString>("alphaCurve"), PuxEmitterCurveToDictionary(curve));
    PuxObject* made = PuxEmitterTemplate::templateFromDictionary(settings);
    // A failed template comes back as is, not wrapped.
    if (PuxIsError(made)) return made;
    return initWithTemplate(made);
}

// Copies configuration, not live particles; the copy starts empty with its own drawable and store.
// Returns null if allocation fails.
PuxParticleEmitter* PuxParticleEmitter::copySettings() {
    waitForJob();
    auto* copy = PuxNewKept<PuxParticleEmitter>();
    if (copy == nullptr) return nullptr;
    // scoped_lock takes both mutexes without lock-order deadlock; waitForJob came first for the
    // reason given in initWithTemplate.
    std::scoped_lock locks(mutex, copy->mutex);
    copy->particleType = particleType;
    copy->emitterType = emitterType;
    copy->mipmapped = mipmapped;
    copy->burst = burst;
    copy->positionVariance = positionVariance;
    copy->gravity = gravity;
    copy->windFactor = windFactor;
    copy->startColor1 = startColor1;
    copy->startColor2 = startColor2;
    copy->endColor1 = endColor1;
    copy->endColor2 = endColor2;
    copy->hasEndColor = hasEndColor;
    copy->absoluteAngle = absoluteAngle;
    copy->sizeSplitAxis = sizeSplitAxis;
    copy->rotateToDirection = rotateToDirection;
    copy->maxParticles = maxParticles;
    copy->minEmissionFactor = minEmissionFactor;
    copy->maxEmissionFactor = maxEmissionFactor;
    copy->duration = duration;
    copy->lifeMin = lifeMin;
    copy->lifeMax = lifeMax;
    copy->linePosition = linePosition;
    copy->textureAnimationType = textureAnimationType;
    copy->textureFrameWidth = textureFrameWidth;
    copy->textureFrameHeight = textureFrameHeight;
    copy->textureFrameRate = textureFrameRate;
    copy->anchor = anchor;
    copy->textureFrameAnchorType = textureFrameAnchorType;
    PuxAssign(copy->textureFilename, textureFilename);
    PuxAssign(copy->textureData, textureData);
    copy->alphaCurve = alphaCurve;
    copy->colorCurve = colorCurve;
    copy->angleCurve = angleCurve;
    copy->speedCurve = speedCurve;
    copy->rotationCurve = rotationCurve;
    copy->gravityCurve = gravityCurve;
    copy->windFactorCurve = windFactorCurve;
    copy->sizeXCurve = sizeXCurve;
    copy->sizeYCurve = sizeYCurve;
    PuxAssign(copy->emitterTemplate, emitterTemplate);
    PuxAssign(copy->name, name);
    // The flags are copied whole, so the extra group flag set in copyTemplate carries over.
    copy->setRenderFlags(renderFlags);
    copy->applyShaderDescriptor(shaderDescriptor);
    copy->sourceOffset = sourceOffset;
    copy->sizeScale = sizeScale;
    copy->angleOffset = angleOffset;
    copy->threaded = threaded;
    copy->emissionRate = emissionRate;
    // Same order as in copyTemplate.
    copy->makeDrawable();
    copy->allocateParticles();
    return copy;
}

void PuxParticleEmitter::waitForJob() {
    // Clearing the handle first means a second call does not wait again. A handle of 0 means no
    // job is in flight.
    const uint64_t handle = std::exchange(task, 0);
    if (handle == 0) return;
    if (PuxGraphicsDevice* device = engineDevice()) device->waitForTask(handle);
}

void PuxParticleEmitter::captureWorld() {
    // Snapshots node state on the main thread under the lock. gameClock drives the emission noise
    // in simulate.
    stepPosition = worldPosition();
    stepScale = worldScale();
    stepRotation = worldRotation();
    stepPremultiplied = premultipliedAlpha();
    gameClock = PuxGameTime;
}

void PuxParticleEmitter::update(float dt) {
    // Until the template has a texture nothing is stepped and no time builds up.
    if (emitterTemplate == nullptr || emitterTemplate->texture == nullptr) return;
    waitForJob();
    PuxGraphicsDevice* device = engineDevice();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // While paused, dt is dropped rather than kept, so paused time is never replayed.
        if (pauseCount > 0) return;
        pendingTime += dt;
        captureWorld();
        if (!threaded || device == nullptr) {
            // Without threads, the step runs here under the lock just taken.
            step();
            return;
        }
    }
    // Submitted with the mutex released: a device without a pool runs the job on this thread,
    // and the job takes the mutex itself.
    PuxRetain(this);
    // stepJob drops the reference taken just before. waitForJob waits on this handle before
    // anything else touches the emitter.
    task = device->submitTask(stepJob, this);
}

void PuxParticleEmitter::stepJob(void* argument) {
    auto* emitter = static_cast<PuxParticleEmitter*>(argument);
    {
        std::lock_guard<std::mutex> lock(emitter->mutex);
        // The job has its own autorelease pool, so anything autoreleased during the step is
        // drained before the job ends.
        PuxAutoreleasePoolPush();
        emitter->step();
        PuxAutoreleasePoolPop();
    }
    // Released after the lock's scope ends, because this may be the last reference and destroy the
    // emitter, mutex included.
    PuxRelease(emitter);
}

void PuxParticleEmitter::step() {
    if (drawable == nullptr) {
        // Without a drawable, pending time and fast-forward steps are discarded rather than kept.
        pendingTime = 0;
        pendingSteps = 0;
        return;
    }
    // Vertex memory for maxParticles quads. Without it, all particles are dropped.
    uint8_t* vertices = particles != nullptr ? drawable->quadVertexData(maxParticles) : nullptr;
    if (vertices == nullptr) {
        liveCount = 0;
    } else {
        // Fast-forward steps run before the frame's own time, so an emitter wound forward shows
        // its state 0.1 s × steps on.
        for (int32_t i = 0; i < pendingSteps; i++)
            simulate(FastForwardStep, vertices);
        if (pendingTime > 0) simulate(pendingTime, vertices);
        // Only the first liveCount quads are drawn; slots past them may hold old vertices.
        drawable->setQuadRange(0, liveCount);
    }
    pendingTime = 0;
    pendingSteps = 0;
}

void PuxParticleEmitter::simulate(float dt, uint8_t* vertices) {
    // The 0.1 s fast-forward step is below the cutoff; a pendingTime of 0.3 s becomes 1/60 s.
    if (dt >= 0.25f) dt = FrameStep;
    // Written back into the fields, so the modulo and division by textureFrameWidth in move never
    // see zero, and the frame rate stays in 0…60.
    textureFrameWidth = std::max(1, textureFrameWidth);
    textureFrameHeight = std::max(1, textureFrameHeight);
    textureFrameRate = std::clamp(textureFrameRate, 0, 60);
    // Wind displacement for this step; move scales it by each particle's wind curve.
    const PuxPoint windStep{windFactor.x * wind.x * dt, windFactor.y * wind.y * dt};

    // Builds a 2D affine map in the 4 × 4 layout: elements 0, 1 and 4, 5 hold scaled rotation, 12
    // and 13 the origin. Example: rotation 0 and the default angleOffset 180 give c = -1, so local
    // (1, 0) lands at (p.x - s.x, p.y). spawn uses this map.
    const PuxPoint p{stepPosition.x + sourceOffset.x, stepPosition.y + sourceOffset.y};
    const PuxPoint s{stepScale.x * sizeScale.x, stepScale.y * sizeScale.y};
    const float a = (stepRotation + angleOffset) * DegreesToRadians;
    const float c = std::cos(a);
    const float sn = std::sin(a);
    transform[0] = c * s.x;
    transform[1] = sn * s.x;
    transform[4] = -sn * s.y;
    transform[5] = c * s.y;
    transform[12] = p.x;
    transform[13] = p.y;

    // A product of two large counts is held within 32 bits.
    const int64_t cells = textureAnimationType == 3 || textureAnimationType == 4
                              ? int64_t(textureFrameWidth)
                              : int64_t(textureFrameWidth) * int64_t(textureFrameHeight);
    textureFrameCount = static_cast<int32_t>(std::min<int64_t>(cells, std::numeric_limits<int32_t>::max()));

    // Emission needs emitting (cleared by stop), no stopEmitting, a positive rate, and either an
    // endless duration (0 or less) or elapsed time still below it. Elapsed time advances only
    // while this holds.
    if (emitting && !stopEmitting && emissionRate > 0 && (duration <= 0 || duration > emitterElapsed)) {
        if (burst) {
            // A burst refills only once every particle is gone, then fills the whole store in one
            // step, so bursts repeat until the duration ends.
            if (liveCount == 0 && maxParticles > 0) {
                while (liveCount < maxParticles)
                    spawn();
            }
        } else {
            float factor = 1;
            // A negative minimum, or a minimum above the maximum, leaves the factor at 1.
            if (0 <= minEmissionFactor && minEmissionFactor <= maxEmissionFactor) {
                // gameClock × 2 moves along the noise twice as fast as game time. f is held to [0,
                // 1] by the branches; example: min 0.5, max 1.5 and f 0.25 give 0.75.
                const double n = PuxNoise1D(double(noisePhase) + gameClock * 2, 0.5);
                const float f = static_cast<float>(n * 0.5 + 0.5);
                if (f <= 0) {
                    factor = minEmissionFactor;
                } else if (f >= 1) {
                    factor = maxEmissionFactor;
                } else {
                    factor = blend(minEmissionFactor, maxEmissionFactor, f);
                }
            }
            // Credit carries over between steps. Example: rate 4 gives interval 0.25; with factor
            // 1 and dt 1/60, one particle spawns every 15 frames. While the store is full the
            // credit keeps growing, so several spawn at once when room opens.
            emissionCredit += factor * dt;
            const float interval = 1 / emissionRate;
            while (liveCount < maxParticles && emissionCredit >= interval) {
                spawn();
                emissionCredit -= interval;
            }
        }
        emitterElapsed += dt;
        // With nothing alive after emitting, the move loop is skipped.
        if (liveCount == 0) return;
    }

    int32_t i = 0;
    while (i < liveCount) {
        PuxParticle& particle = particles[i];
        // Removal first: a particle whose life ran out in the last move was drawn once more. A
        // life that is not above 0 (or not a number) never moves.
        if (!(particle.remaining > 0)) {
            // The last particle is swapped in and i stays put, so it is checked next. Order is not
            // kept, but live quads stay contiguous from 0.
            particle = particles[liveCount - 1];
            liveCount--;
            continue;
        }
        // Each particle's quad sits at its own index, so after a swap the moved particle rewrites
        // the slot it now holds.
        move(particle, dt, windStep, vertices + size_t(i) * 4 * QuadVertexBytes);
        i++;
    }
}

void PuxParticleEmitter::spawn() {
    // spawn relies on the transform simulate built for this step, so it is only called from
    // simulate.
    if (liveCount >= maxParticles || particles == nullptr) return;
    PuxParticle& particle = particles[liveCount];
    particle = PuxParticle{};

    PuxPoint area{0, 0};
    // Type 1 uses one draw for a point on the segment from origin to corner, e.g. (0, 0) to (100,
    // 0) with r 0.3 gives (30, 0). Type 2 draws x and y separately to fill the rectangle. Other
    // types start at the local origin.
    if (emitterType == 1) {
        const float r = random.next();
        area = PuxPoint{blend(linePosition.origin.x, linePosition.corner.x, r),
                        blend(linePosition.origin.y, linePosition.corner.y, r)};
    } else if (emitterType == 2) {
        area.x = blend(linePosition.origin.x, linePosition.corner.x, random.next());
        area.y = blend(linePosition.origin.y, linePosition.corner.y, random.next());
    }
    const float localX = random.nextSigned() * positionVariance.x + area.x;
    const float localY = random.nextSigned() * positionVariance.y + area.y;
    // The local point, jittered by the variance, goes through the transform into world space.
    particle.x = localX * transform[0] + localY * transform[4] + transform[12];
    particle.y = localX * transform[1] + localY * transform[5] + transform[13];
    // Scale is fixed at birth; move multiplies each step's displacement by it.
    particle.scaleX = stepScale.x * sizeScale.x;
    particle.scaleY = stepScale.y * sizeScale.y;

    particle.speed = baseValue(speedCurve, random);
    particle.angle = baseValue(angleCurve, random);
    // Relative angles subtract the offset and the emitter rotation. Example: 90 with offset 180
    // and rotation 30 gives -120.
    if (!absoluteAngle) particle.angle = particle.angle - angleOffset - stepRotation;
    particle.baseRotation = baseValue(rotationCurve, random);
    particle.widthFactor = baseValue(sizeXCurve, random);
    // Without split axes, height copies width and the Y curve takes no draw.
    particle.heightFactor = sizeSplitAxis ? baseValue(sizeYCurve, random) : particle.widthFactor;
    particle.rotateToDirection = rotateToDirection ? 1 : 0;
    particle.splitAxis = sizeSplitAxis ? 1 : 0;

    // The life is drawn between lifeMin and lifeMax; total is kept so move can compute the age
    // fraction.
    const float life = blend(lifeMin, lifeMax, random.next());
    particle.remaining = life;
    particle.total = life;

    const PuxColor start = blendColor(startColor1, startColor2, random.next());
    // Without an end colour the end equals the start, so the colour curve cannot change the
    // colour.
    const PuxColor end = hasEndColor ? blendColor(endColor1, endColor2, random.next()) : start;
    particle.startR = start.r;
    particle.startG = start.g;
    particle.startB = start.b;
    particle.endR = end.r;
    particle.endG = end.g;
    particle.endB = end.b;

    // Type 1 runs through the cells from its reset start, so only other types draw a random start.
    // Example: 16 cells and a draw of 0.99 give 15.84, so cell 15.
    if (textureAnimationType != 1 && textureFrameCount > 0) {
        const int64_t last = int64_t(textureFrameCount) - 1;
        particle.cellIndex =
            static_cast<int32_t>(truncatedIndex(random.next() * static_cast<float>(textureFrameCount), last));
    }
    // The anchor field is overwritten from the preset type at each spawn, with the type clamped to
    // 0…8, so the anchor copied from the template is replaced at the first spawn.
    anchor = AnchorPresets[std::clamp(textureFrameAnchorType, 0, 8)];
    particle.anchorX = anchor.x;
    particle.anchorY = anchor.y;
    liveCount++;
}

void PuxParticleEmitter::move(PuxParticle& particle, float dt, PuxPoint windStep, uint8_t* quad) {
    // Age fraction: 3 s left of 4 gives t = 0.25. A life of 0 or less is removed before it reaches
    // move.
    float t = 1 - particle.remaining / particle.total;
    if (!(t >= 0)) t = 0; // an endless life (infinity over infinity) stays at its birth
    particle.age = t;

    // A curve with points scales the base value over the life; without points the base is used
    // unchanged.
    float angle = angleCurve.hasPoints() ? particle.angle * angleCurve.evaluate(t, &random) : particle.angle;
    const float speed =
        speedCurve.hasPoints() ? particle.speed * speedCurve.evaluate(t, &random) : particle.speed;
    angle *= DegreesToRadians;

    // Gravity builds up into the particle's offset and is added every step, so its pull grows with
    // age.
    const float g = gravityCurve.evaluate(t, &random);
    particle.gravityX += g * gravity.x * dt;
    particle.gravityY += g * gravity.y * dt;
    const float w = windFactorCurve.evaluate(t, &random);
    // sin drives x and cos drives y, so an angle of 0 moves along +y and 90 along +x.
    const float dx = 2 * std::sin(angle) * speed * dt + particle.gravityX + w * windStep.x;
    const float dy = 2 * std::cos(angle) * speed * dt + particle.gravityY + w * windStep.y;
    particle.x += dx * particle.scaleX;
    particle.y += dy * particle.scaleY;

    if (particle.rotateToDirection != 0) {
        // atan2(dx, dy) follows the same sin/cos convention, so the rotation faces the step's
        // heading, kept in [0, 360).
        float degrees = std::atan2(dx, dy) / DegreesToRadians;
        if (degrees < 0) degrees += 360;
        particle.rotation = degrees;
    } else if (rotationCurve.hasPoints()) {
        particle.rotation = particle.baseRotation + rotationCurve.evaluate(t, &random);
    } else {
        particle.rotation = particle.baseRotation;
    }

    const float k = colorCurve.evaluate(t, &random);
    // A weight of 1 gives the start colour and 0 the end colour. Each channel is clamped to [0,
    // 1].
    particle.r = std::clamp(k * particle.startR + (1 - k) * particle.endR, 0.0f, 1.0f);
    particle.g = std::clamp(k * particle.startG + (1 - k) * particle.endG, 0.0f, 1.0f);
    particle.b = std::clamp(k * particle.startB + (1 - k) * particle.endB, 0.0f, 1.0f);
    particle.alpha = alphaCurve.evaluate(t, &random);

    const float wx = sizeXCurve.hasPoints() ? particle.widthFactor * sizeXCurve.evaluate(t, &random)
                                            : particle.widthFactor;
    float wy = wx;
    if (particle.splitAxis != 0) {
        wy = sizeYCurve.hasPoints() ? particle.heightFactor * sizeYCurve.evaluate(t, &random)
                                    : particle.heightFactor;
    }
    // Example: birth scale 1, 64-pixel cells and a size factor of 0.5 give a width of 32.
    particle.width = particle.scaleX * cellWidth * wx;
    particle.height = particle.scaleY * cellHeight * wy;
    // The decrement comes after this step's values, so the quad is drawn with the age computed
    // before it.
    particle.remaining -= dt;

    // With premultiplied alpha, RGB is scaled by alpha. The byte array fixes the memory order r,
    // g, b, a whatever the platform's endianness.
    const float tint = stepPremultiplied ? particle.alpha : 1.0f;
    const uint8_t bytes[4] = {channelByte(particle.r * tint), channelByte(particle.g * tint),
                              channelByte(particle.b * tint), channelByte(particle.alpha)};
    std::memcpy(&particle.vertexColor, bytes, 4);

    // Half sizes are held at 0 or above. The rotation is negated before building the corner
    // rotation.
    const float hw = std::max(0.0f, particle.width * 0.5f);
    const float hh = std::max(0.0f, particle.height * 0.5f);
    const float b = -particle.rotation * DegreesToRadians;
    const float cb = std::cos(b);
    const float sb = std::sin(b);

    int64_t index = particle.cellIndex;
    const int64_t count = std::max(1, textureFrameCount);
    // Type 1 steps through the cells over the life: 8 cells at t 0.5 give 4, capped at the last.
    // Type 2 cycles by frameRate × age fraction, not seconds: rate 10 at t 0.35 adds 3, so start 6
    // of 8 gives 9 % 8 = 1. Other types keep the start cell.
    if (textureAnimationType == 1) {
        index += truncatedIndex(static_cast<float>(count) * t, count - 1);
    } else if (textureAnimationType == 2) {
        index = (index + truncatedIndex(static_cast<float>(textureFrameRate) * t, 60)) % count;
    }
    // Example: 4 columns and index 6 give column 2, row 1; with cellU 0.25, u spans 0.5 to 0.75.
    const int64_t column = index % textureFrameWidth;
    const int64_t row = index / textureFrameWidth;
    const float ulo = static_cast<float>(column) * cellU;
    const float vlo = static_cast<float>(row) * cellV;
    const float uhi = ulo + cellU;
    const float vhi = vlo + cellV;

    // Corners in half-size units, shifted by the anchor. Anchor (-1, -1) gives corners from (0, 0)
    // to (2, 2), so the particle's position is the quad's low corner.
    const float corners[4][2] = {{-1 - particle.anchorX, -1 - particle.anchorY},
                                 {1 - particle.anchorX, -1 - particle.anchorY},
                                 {-1 - particle.anchorX, 1 - particle.anchorY},
                                 {1 - particle.anchorX, 1 - particle.anchorY}};
    // The low-v corners take the high texture coordinate, so texture v runs against local y.
    const float texcoords[4][2] = {{ulo, vhi}, {uhi, vhi}, {ulo, vlo}, {uhi, vlo}};
    for (int corner = 0; corner < 4; corner++) {
        const float u = corners[corner][0];
        const float v = corners[corner][1];
        // Each corner offset is rotated, then moved to the particle's position. Corners are
        // written one after another at a 20-byte stride.
        const float x = particle.x + u * hw * cb - v * hh * sb;
        const float y = particle.y + u * hw * sb + v * hh * cb;
        writeVertex(quad + corner * QuadVertexBytes, x, y, particle.vertexColor, texcoords[corner][0],
                    texcoords[corner][1]);
    }
}

void PuxParticleEmitter::draw() {
    // The wait ensures the step has finished writing the vertices before they are drawn.
    waitForJob();
    std::lock_guard<std::mutex> lock(mutex);
    if (liveCount <= 0 || hidden || emitterTemplate == nullptr || !PuxRenderGroupIsVisible(renderFlags) ||
        drawable == nullptr) {
        return;
    }
    // The matrix comes from the current stack top at each draw.
    matrixValue.setMatrix(PuxMatrixStackTop());
    colorValue.setVec4(color_.r, color_.g, color_.b, color_.a);
    drawable->draw();
}

void PuxParticleEmitter::releaseRenderData() {
    // Waiting and locking keep a running step from writing into render data as it is released.
    waitForJob();
    std::lock_guard<std::mutex> lock(mutex);
    PuxRenderNode::releaseRenderData();
}

void PuxParticleEmitter::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    // The rate is recomputed from maxParticles as left by the last allocation. Reallocating drops
    // all particles and restarts elapsed time and emission.
    emissionRate = static_cast<float>(maxParticles) / ((lifeMin + lifeMax) * 0.5f);
    allocateParticles();
    pendingTime = 0;
    pendingSteps = 0;
}

void PuxParticleEmitter::stop() {
    std::lock_guard<std::mutex> lock(mutex);
    // Unlike setStopEmitting, live particles vanish at once. Only a new allocation (reset,
    // template init, texture) resumes emission, and isFinished reports true meanwhile.
    liveCount = 0;
    emitting = false;
}

void PuxParticleEmitter::fastForward(float seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    if (pauseCount > 0) return;
    // Example: 2.55 s floors to 25 steps. Repeated calls add up to 300; while paused the call is
    // ignored.
    const float steps = std::floor(seconds / FastForwardStep);
    // Held within 0 … 300 before any conversion, so a huge, negative or NaN time is safe.
    const float total = static_cast<float>(pendingSteps) + steps;
    if (!(total > 0)) {
        pendingSteps = 0;
    } else {
        pendingSteps = total >= float(FastForwardLimit) ? FastForwardLimit : static_cast<int32_t>(total);
    }
}

bool PuxParticleEmitter::isFinished() {
    std::lock_guard<std::mutex> lock(mutex);
    // Otherwise finished once nothing is alive and either stopEmitting is set or a positive
    // duration has passed. An endless emitter finishes only through stop or stopEmitting.
    if (!emitting) return true;
    return liveCount == 0 && (stopEmitting || (duration > 0 && duration < emitterElapsed));
}

void PuxParticleEmitter::setShaderDescriptor(PuxObject* descriptor) {
    waitForJob();
    std::lock_guard<std::mutex> lock(mutex);
    applyShaderDescriptor(descriptor);
}

void PuxParticleEmitter::applyShaderDescriptor(PuxObject* descriptor) {
    // A null descriptor becomes the default name, so shaderDescriptor is non-null after any apply.
    if (descriptor == nullptr) descriptor = PuxNew<PuxString>(DefaultShaderName);
    PuxAssign(shaderDescriptor, descriptor);
    setShader(descriptor);
}

const char* PuxParticleEmitter::shaderName() {
    // A string descriptor is the name itself; a dictionary supplies its "shader" key; anything
    // else falls back to the default.
    if (shaderDescriptor != nullptr && shaderDescriptor->isString()) return shaderDescriptor->cString();
    if (shaderDescriptor != nullptr && shaderDescriptor->typeId() == PuxTypeDictionary) {
        PuxString* named = static_cast<PuxDictionary*>(shaderDescriptor)->stringForKey("shader", nullptr);
        if (named != nullptr) return named->cString();
    }
    return DefaultShaderName;
}

// Returns false for null data or a failed load; on failure the template keeps its old texture.
// Success rebuilds the drawable and store, dropping live particles.
bool PuxParticleEmitter::setTextureData(PuxData* data) {
    if (data == nullptr) return false;
    waitForJob();
    std::lock_guard<std::mutex> lock(mutex);
    // An emitter made without a template gets an empty one to hold the texture.
    if (emitterTemplate == nullptr) emitterTemplate = PuxNewKept<PuxEmitterTemplate>();
    if (emitterTemplate == nullptr) return false;
    auto* made = PuxNewKept<PuxTexture2D>();
    const bool loaded =
        made != nullptr &&
        made->loadFromData(data, PuxStringWithFormat("Particle-%p.png", this), 1, PuxTextureOptions());
    if (loaded) {
        PuxAssign(emitterTemplate->texture, static_cast<PuxGraphicsTexture*>(made));
        PuxAssign(textureData, data);
        makeDrawable();
        allocateParticles();
    }
    // made is released on both paths.
    PuxRelease(made);
    return loaded;
}

void PuxParticleEmitter::setAngleOffset(float degrees) {
    // Locking alone is enough for these setters: the job holds the mutex for a whole step, so a
    // new value takes effect at the next step, never halfway through one.
    std::lock_guard<std::mutex> lock(mutex);
    angleOffset = degrees;
}

void PuxParticleEmitter::setSourceOffset(PuxPoint offset) {
    std::lock_guard<std::mutex> lock(mutex);
    sourceOffset = offset;
}

void PuxParticleEmitter::setSourceOffsetScaleAngle(PuxPoint offset, PuxPoint scale, float degrees) {
    // All three are set under one lock, so a step never sees a half-updated placement.
    std::lock_guard<std::mutex> lock(mutex);
    sourceOffset = offset;
    sizeScale = scale;
    angleOffset = degrees;
}

void PuxParticleEmitter::setStopEmitting(bool flag) {
    std::lock_guard<std::mutex> lock(mutex);
    // Stops new spawns but lets live particles finish their lives, unlike stop().
    stopEmitting = flag;
}

void PuxParticleEmitter::setWind(PuxPoint vector) {
    std::lock_guard<std::mutex> lock(mutex);
    wind = vector;
}

void PuxParticleEmitter::setEmitterType(int32_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    emitterType = value;
}

void PuxParticleEmitter::setDuration(float seconds) {
    // Elapsed time is not reset, so a duration shorter than the elapsed time ends emission at the
    // next step.
    std::lock_guard<std::mutex> lock(mutex);
    duration = seconds;
}

void PuxParticleEmitter::changePauseCount(int32_t delta) {
    std::lock_guard<std::mutex> lock(mutex);
    // The delta is signed and added as given.
    pauseCount += delta;
}

void PuxParticleEmitter::resumeFromPause() {
    std::lock_guard<std::mutex> lock(mutex);
    // Lowers the count by one but never below 0: 3 becomes 2, 1 becomes 0, and 0 or a negative
    // count becomes 0.
    pauseCount = pauseCount >= 2 ? pauseCount - 1 : 0;
}

int32_t PuxParticleEmitter::pauseCountValue() {
    std::lock_guard<std::mutex> lock(mutex);
    return pauseCount;
}

int32_t PuxParticleEmitter::liveCountValue() {
    std::lock_guard<std::mutex> lock(mutex);
    return liveCount;
}

int32_t PuxParticleEmitter::emitterTypeValue() {
    std::lock_guard<std::mutex> lock(mutex);
    return emitterType;
}

int32_t PuxParticleEmitter::copyParticles(PuxParticle* out, int32_t capacity) {
    std::lock_guard<std::mutex> lock(mutex);
    // Copies at most capacity particles but returns the full live count, so a caller can tell when
    // the copy was cut short; a capacity of 0 or less copies nothing.
    const int32_t count = std::min(liveCount, capacity);
    if (count > 0) std::memcpy(out, particles, size_t(count) * sizeof(PuxParticle));
    return liveCount;
}
