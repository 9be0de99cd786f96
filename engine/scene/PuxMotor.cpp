// Motors and easing: the easing curves, the damped oscillation, the motor's initialisers and
// factories, and its step, which waits out the delay, loops or swings, applies the eased value
// and, at the end, starts the next motor of a path and calls the finish function.
#include "engine/scene/PuxMotor.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxRandom.h"
#include "engine/graphics/PuxNoise.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxRenderNode.h"

#include <cmath>
#include <utility>

namespace {

constexpr float Pi = 3.1415927f;
// Time of a motor made for a null node: past the end, so that it finishes at its first step.
constexpr float PastTheEnd = 1.1f;

// The fallback easing, linear with t clamped to [0, 1]: t = 0.25 from 2 to 10 gives 4.
float clampedLinear(float t, float from, float to) {
    if (t <= 0) return from;
    if (t >= 1) return to;
    return from + (to - from) * t;
}

// Every easing but the wiggle eases x and y separately, each with the motor's one seed.
PuxPoint easePoint(int32_t easing, float t, PuxPoint from, PuxPoint to, int32_t seed) {
    if (easing == PuxEaseWiggle) {
        // A figure-eight around the start that comes back to it at t = 1.
        return PuxPoint(from.x + (to.x - from.x) * std::sin(2 * Pi * t),
                        from.y + (to.y - from.y) * std::sin(4 * Pi * t));
    }
    return PuxPoint(PuxMotorEase(easing, t, from.x, to.x, seed), PuxMotorEase(easing, t, from.y, to.y, seed));
}

// Each channel eases separately with the same seed, so the noise easing scales all four by one
// factor.
PuxColor easeColor(int32_t easing, float t, PuxColor from, PuxColor to, int32_t seed) {
    return PuxColor{PuxMotorEase(easing, t, from.r, to.r, seed), PuxMotorEase(easing, t, from.g, to.g, seed),
                    PuxMotorEase(easing, t, from.b, to.b, seed), PuxMotorEase(easing, t, from.a, to.a, seed)};
}

float pointDistance(PuxPoint a, PuxPoint b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The motor is handed to the shared event manager when one exists and returned either way.
PuxMotor* registered(PuxMotor* motor) {
    if (PuxEventManager* manager = PuxSharedEventManager()) manager->addMotor(motor);
    return motor;
}

} // namespace

// The wave runs 1.25 cycles over t and, with the negative k its callers pass, is divided by a
// growing exponential; the result is from + d(1 - |wave|). With k = -2.3 at t = 0.4, cos gives -1
// and exp(0.92) is about 2.51, so the value is about from + 0.60d. Ends are pinned to from and to.
float PuxMotorDampedOscillation(float k, float t, float from, float to) {
    if (t <= 0) return from;
    if (t >= 1) return to;
    const float wave = std::cos(-t * 1.25f * 2 * Pi) / std::exp(-t * k);
    return from + (to - from) * (1 - std::fabs(wave));
}

float PuxMotorEase(int32_t type, float t, float from, float to, int32_t seed) {
    // Only the quart, punch, there-and-back, damped and default cases guard t; the others take t
    // outside [0, 1] as it is.
    const float d = to - from;
    switch (type) {
    // Out-quad: t = 0.5 gives from + 0.75d.
    case PuxEaseOutQuad:
        return from + d * (1 - (1 - t) * (1 - t));
    case PuxEaseInQuad:
        return from + d * t * t;
    // The two cubic halves meet at t = 0.5, both giving from + 0.5d.
    case PuxEaseInOutCubic:
        if (t < 0.5f) return from + d * 4 * t * t * t;
        return from + d * (1 - 4 * (1 - t) * (1 - t) * (1 - t));
    case PuxEaseOutQuart:
        if (t <= 0) return from;
        if (t >= 1) return to;
        return from + d * (1 - (1 - t) * (1 - t) * (1 - t) * (1 - t));
    case PuxEaseInQuart:
        if (t <= 0) return from;
        if (t >= 1) return to;
        return from + d * t * t * t * t;
    // Punch rises to `to` by t = 0.25 and falls back linearly to from at t = 1: t = 0.625 gives to
    // - 0.5d.
    case PuxEasePunch:
        if (t <= 0 || t >= 1) return from;
        if (t < 0.25f) return static_cast<float>(from + static_cast<double>(d) * 4.0 * t);
        return to - d * (t - 0.25f) / 0.75f;
    // Peaks at from + 0.5d at t = 0.5, only halfway to `to`, then returns to from.
    case PuxEaseThereAndBack:
        if (t <= 0 || t >= 1) return from;
        if (t < 0.5f) return from + d * t;
        return from + d * (1 - t);
    // The fast variant's larger k makes the swing die out sooner.
    case PuxEaseDamped:
        return PuxMotorDampedOscillation(-2.3f, t, from, to);
    case PuxEaseDampedFast:
        return PuxMotorDampedOscillation(-3.7f, t, from, to);
    // The sine arc reaches `to` at t = 0.5 and returns to from; the sine wave below reaches from +
    // d at t = 0.25 and from - d at t = 0.75.
    case PuxEaseSineArc:
        return from + d * std::sin(Pi * t);
    case PuxEaseSineWave:
        return from + d * std::sin(2 * Pi * t);
    // The noise factor depends on the seed only, not on t, so each motor eases linearly with its
    // own slope.
    case PuxEaseNoise:
        return from + d * t * (0.5f + 0.5f * static_cast<float>(PuxNoise1D(seed, 0.5)));
    default:
        return clampedLinear(t, from, to);
    }
}

PuxMotor::PuxMotor() {
    // The seed is the random step's high bits modulo 1001, fixed for the motor's life.
    noiseSeed = static_cast<int32_t>((PuxRandomStep() >> 16) % 1001);
}

PuxMotor::~PuxMotor() {
    // A render pass is still registered only while the motor keeps its target; finish removes the
    // pass and then clears the target.
    if (easing == PuxEaseRenderPass && target != nullptr) {
        if (PuxEventManager* manager = PuxSharedEventManager()) manager->removeRenderPass(target);
    }
    // A path segment that never started still owns the rest of its chain.
    next = PuxRelease(next);
    PuxRenderNode* node = std::exchange(target, nullptr);
    PuxRelease(node);
}

void PuxMotor::start(int32_t newEasing, float duration, PuxRenderNode* node) {
    // Duration 0.5 gives rate 2, so a step of 0.1 moves time by 0.2; duration 0 gives an infinite
    // rate, which step ends at once. Delay, repeats and finished are left as they were.
    time = 0;
    rate = 1 / duration;
    loop = false;
    direction = 0;
    pauseCount = 0;
    easing = newEasing;
    PuxAssign(target, node);
}

PuxMotor* PuxMotor::initAlpha(int32_t newEasing, float duration, PuxRenderNode* node, float from, float to) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    start(newEasing, duration, node);
    motorProperty = PuxMotorPropertyAlpha;
    fromValue = from;
    toValue = to;
    // The node takes the start value at once, so no frame shows its old value before the first
    // step.
    node->setAlpha(from);
    return this;
}

PuxMotor* PuxMotor::initScale(int32_t newEasing, float duration, PuxRenderNode* node, float from, float to) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    start(newEasing, duration, node);
    motorProperty = PuxMotorPropertyScale;
    fromValue = from;
    toValue = to;
    node->setScale(from);
    return this;
}

PuxMotor* PuxMotor::initRotation(int32_t newEasing, float duration, PuxRenderNode* node, float from,
                                 float to) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    start(newEasing, duration, node);
    motorProperty = PuxMotorPropertyRotation;
    fromValue = from;
    toValue = to;
    node->setRotation(from);
    return this;
}

PuxMotor* PuxMotor::initColor(int32_t newEasing, float duration, PuxRenderNode* node, PuxColor from,
                              PuxColor to) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    start(newEasing, duration, node);
    motorProperty = PuxMotorPropertyColor;
    fromColor = from;
    toColor = to;
    node->setColor(from);
    return this;
}

PuxMotor* PuxMotor::initPosition(int32_t newEasing, float duration, PuxRenderNode* node, PuxPoint from,
                                 PuxPoint to) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    start(newEasing, duration, node);
    motorProperty = PuxMotorPropertyPosition;
    // Finished, delay and repeats are cleared here, unlike in the other node initialisers, so each
    // path segment starts without delay or repeats.
    finished = false;
    delay = 0;
    repeatsLeft = 0;
    fromPoint = from;
    // For the wiggle `to` is an offset from the start: from (10, 10) with to (5, 2) stores (15,
    // 12), and easePoint recovers the offset (5, 2).
    toPoint = newEasing == PuxEaseWiggle ? PuxPoint(from.x + to.x, from.y + to.y) : to;
    node->setPosition(from);
    return this;
}

PuxMotor* PuxMotor::initBezier(float duration, PuxRenderNode* node, PuxPoint from, PuxPoint through,
                               PuxPoint to) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    // The easing marks the motor for step's Bézier branch; with no motor property, applyValue
    // moves nothing.
    start(PuxEaseBezierPath, duration, node);
    motorProperty = PuxMotorPropertyNone;
    fromPoint = from;
    toPoint = to;
    // Control points that make the curve pass near `through`, one axis at a time.
    auto controls = [](float s, float m, float e, float* c1, float* c2) {
        // c is the mean of the three points, a and b the midpoints of each half, and f is the
        // middle point pushed by the gap between c and the mean of a and b. Collinear 0, 3, 6
        // gives c = 3, a = 1.5, b = 4.5, f = 3, controls 1.5 and 4.5: a straight, evenly paced
        // line.
        const float c = (s + m + e) / 3;
        const float a = (s + m) / 2;
        const float b = (m + e) / 2;
        const float f = m - (c - (a + b) / 2);
        *c1 = f - (c - a);
        *c2 = f - (c - b);
    };
    controls(from.x, through.x, to.x, &control1.x, &control2.x);
    controls(from.y, through.y, to.y, &control1.y, &control2.y);
    node->setPosition(from);
    return this;
}

PuxMotor* PuxMotor::initPath(int32_t newEasing, float duration, PuxRenderNode* node,
                             std::span<const PuxPoint> points) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    start(newEasing, duration, node);
    motorProperty = PuxMotorPropertyNone;
    // A path rebuilt on the same motor first drops the chain it had.
    next = PuxRelease(next);
    // With fewer than two points there is no walk: the head alone finishes at its first step
    // (its rate is cleared for that), after placing the node on the one point there is.
    if (points.size() < 2) {
        rate = 0;
        time = 1;
        if (points.size() == 1) node->setPosition(points[0]);
        return this;
    }
    // Each segment gets time in proportion to its length, for one speed along the path: points (0,
    // 0), (30, 0), (30, 40) over 7 give length 70, speed 10, and segments of 3 and 4.
    float length = 0;
    for (size_t i = 1; i < points.size(); i++)
        length += pointDistance(points[i - 1], points[i]);
    const float speed = length / duration;
    PuxMotor* previous = this;
    for (size_t i = 0; i + 1 < points.size(); i++) {
        PuxMotor* segment = PuxNewKept<PuxMotor>();
        // When a segment can't be made, the chain stops with the segments built so far.
        if (segment == nullptr) break;
        // A repeated point gives a zero-length segment of zero duration, and a path whose points
        // all coincide gives a non-number duration; step ends either kind at its first tick.
        segment->initPosition(newEasing, pointDistance(points[i], points[i + 1]) / speed, node, points[i],
                              points[i + 1]);
        previous->next = segment;
        previous = segment;
    }
    // The head is already at its end: its first step finishes it, and finish hands the first
    // segment to the event manager; each segment does the same for the next.
    time = 1;
    node->setPosition(points[0]);
    return this;
}

PuxMotor* PuxMotor::initRenderPass(float duration, PuxRenderNode* node, int32_t order, int32_t pass) {
    if (node == nullptr) {
        time = PastTheEnd;
        return this;
    }
    // The motor only times the pass: it applies no value, and the pass is removed at finish or, if
    // it never finished, in the destructor.
    start(PuxEaseRenderPass, duration, node);
    motorProperty = PuxMotorPropertyNone;
    fromValue = 0;
    toValue = 0;
    if (PuxEventManager* manager = PuxSharedEventManager())
        manager->addRenderPassOrderPass(node, order, pass);
    return this;
}

PuxMotor* PuxMotor::initValue(int32_t newEasing, float duration, float from, float to, ValueFunction update,
                              FinishFunction finish) {
    // Value motors have no node; their result goes to the function each step. initValue alone
    // takes the finish function; the others are given one through setOnFinish.
    start(newEasing, duration, nullptr);
    motorProperty = PuxMotorPropertyFloat;
    fromValue = from;
    toValue = to;
    updateFloat = std::move(update);
    onFinish = std::move(finish);
    return this;
}

PuxMotor* PuxMotor::initPointValue(int32_t newEasing, float duration, PuxPoint from, PuxPoint to,
                                   PointFunction update) {
    start(newEasing, duration, nullptr);
    motorProperty = PuxMotorPropertyPoint;
    // Unlike initValue, the point and four-float initialisers clear repeats and delay; only the
    // point one clears finished.
    repeatsLeft = 0;
    delay = 0;
    finished = false;
    fromPoint = from;
    toPoint = to;
    updatePoint = std::move(update);
    return this;
}

PuxMotor* PuxMotor::initFloat4Value(int32_t newEasing, float duration, PuxColor from, PuxColor to,
                                    Float4Function update) {
    start(newEasing, duration, nullptr);
    motorProperty = PuxMotorPropertyFloat4;
    repeatsLeft = 0;
    delay = 0;
    fromColor = from;
    toColor = to;
    updateFloat4 = std::move(update);
    return this;
}

PuxMotor* PuxMotor::alphaMotor(int32_t easing, float duration, PuxRenderNode* node, float from, float to) {
    // Each factory runs the initialiser on a new motor and registers it with the shared event
    // manager.
    return registered(PuxNew<PuxMotor>()->initAlpha(easing, duration, node, from, to));
}

PuxMotor* PuxMotor::scaleMotor(int32_t easing, float duration, PuxRenderNode* node, float from, float to) {
    return registered(PuxNew<PuxMotor>()->initScale(easing, duration, node, from, to));
}

PuxMotor* PuxMotor::rotationMotor(int32_t easing, float duration, PuxRenderNode* node, float from, float to) {
    return registered(PuxNew<PuxMotor>()->initRotation(easing, duration, node, from, to));
}

PuxMotor* PuxMotor::colorMotor(int32_t easing, float duration, PuxRenderNode* node, PuxColor from,
                               PuxColor to) {
    return registered(PuxNew<PuxMotor>()->initColor(easing, duration, node, from, to));
}

PuxMotor* PuxMotor::positionMotor(int32_t easing, float duration, PuxRenderNode* node, PuxPoint from,
                                  PuxPoint to) {
    return registered(PuxNew<PuxMotor>()->initPosition(easing, duration, node, from, to));
}

PuxMotor* PuxMotor::bezierMotor(float duration, PuxRenderNode* node, PuxPoint from, PuxPoint through,
                                PuxPoint to) {
    return registered(PuxNew<PuxMotor>()->initBezier(duration, node, from, through, to));
}

PuxMotor* PuxMotor::pathMotor(int32_t easing, float duration, PuxRenderNode* node,
                              std::span<const PuxPoint> points) {
    return registered(PuxNew<PuxMotor>()->initPath(easing, duration, node, points));
}

PuxMotor* PuxMotor::propertyMotor(float duration, PuxRenderNode* node, int32_t order, int32_t pass) {
    return registered(PuxNew<PuxMotor>()->initRenderPass(duration, node, order, pass));
}

PuxMotor* PuxMotor::valueMotor(int32_t easing, float duration, float from, float to, ValueFunction update,
                               FinishFunction finish) {
    return registered(
        PuxNew<PuxMotor>()->initValue(easing, duration, from, to, std::move(update), std::move(finish)));
}

PuxMotor* PuxMotor::pointValueMotor(int32_t easing, float duration, PuxPoint from, PuxPoint to,
                                    PointFunction update) {
    return registered(PuxNew<PuxMotor>()->initPointValue(easing, duration, from, to, std::move(update)));
}

PuxMotor* PuxMotor::float4ValueMotor(int32_t easing, float duration, PuxColor from, PuxColor to,
                                     Float4Function update) {
    return registered(PuxNew<PuxMotor>()->initFloat4Value(easing, duration, from, to, std::move(update)));
}

void PuxMotor::setLoop(bool on) {
    // Turning looping on or off clears ping-pong; the repeat count is kept.
    loop = on;
    direction = 0;
}

void PuxMotor::setPingPong(int32_t newDirection) {
    // The sign picks the first direction and the magnitude scales speed: time moves by dt × rate ×
    // direction, so 2 runs twice as fast.
    direction = newDirection;
    loop = newDirection != 0;
}

void PuxMotor::setRepeatCount(int32_t count) {
    // Count 3 loops through three passes: repeatsLeft goes 2, 1, then 0, which stops at time 1 and
    // finishes; a count of 0 or less runs once.
    repeatsLeft = count > 0 ? count : 0;
    loop = count > 0;
    direction = 0;
}

void PuxMotor::setOnFinish(FinishFunction finish) {
    onFinish = std::move(finish);
}

bool PuxMotor::step(float dt) {
    // True only on the step that finishes; paused or finished motors do nothing.
    if (pauseCount > 0 || finished) return false;
    if (delay > 0) {
        // The part of dt beyond the delay starts the run: delay 0.3, dt 0.5 and rate 2 give time
        // 0.2 × 2 = 0.4.
        const float waited = delay;
        delay -= dt;
        if (delay > 0) return false;
        delay = 0;
        time = (dt - waited) * rate;
    } else {
        const float advance = dt * rate;
        time += direction != 0 ? advance * static_cast<float>(direction) : advance;
    }
    if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(time)) {
        // No positive duration (or a path without a walk): a rate of 0 never arrives and an
        // infinite one never stops wrapping, so the motor ends now, looping or not.
        time = 1;
        loop = false;
        direction = 0;
    }
    // A non-looping motor stops at 1 instead of overshooting.
    if (!loop && time > 1) time = 1;
    if (direction == 0) {
        // Each arrival at the end uses one repeat; the last one pins time at 1 and ends looping,
        // so this step finishes.
        if (loop && repeatsLeft != 0 && time >= 1) {
            repeatsLeft--;
            if (repeatsLeft <= 0) {
                time = 1;
                loop = false;
            }
        }
        // The whole laps are dropped at once: subtracting 1 at a time would never end for a time
        // beyond float's whole-number precision.
        if (loop && time >= 1) time -= std::floor(time);
    } else if (direction > 0 && time >= 1) {
        // At the forward end the motor turns back from 1; each turn at either end uses one repeat,
        // and running out stops it there with looping off.
        direction = -direction;
        time = 1;
        if (repeatsLeft != 0 && --repeatsLeft <= 0) {
            time = 1;
            direction = 0;
            loop = false;
        }
    } else if (direction < 0 && time <= 0) {
        // At the backward end time is pinned at 0 and the motor turns forward again.
        direction = -direction;
        time = 0;
        if (repeatsLeft != 0 && --repeatsLeft <= 0) {
            time = 0;
            direction = 0;
            loop = false;
        }
    }
    if (easing == PuxEaseBezierPath && target != nullptr) {
        // Cubic Bernstein weights over start, both controls and end, with half a unit added to
        // each coordinate: t = 0.5 weights them 0.125, 0.375, 0.375 and 0.125.
        const float t = time;
        const float u = 1 - t;
        const float a = u * u * u;
        const float b = 3 * t * u * u;
        const float c = 3 * t * t * u;
        const float d = t * t * t;
        target->setPosition(
            PuxPoint(a * fromPoint.x + b * control1.x + c * control2.x + d * toPoint.x + 0.5f,
                     a * fromPoint.y + b * control1.y + c * control2.y + d * toPoint.y + 0.5f));
    }
    // Values are applied after time is settled, so the last step shows the value at time 1 before
    // finish.
    applyValue();
    if (!loop && time >= 1) return finish();
    return false;
}

void PuxMotor::applyValue() {
    // Node properties do nothing once finish has cleared the target.
    switch (motorProperty) {
    case PuxMotorPropertyNone:
        return;
    case PuxMotorPropertyPosition:
        if (target != nullptr) target->setPosition(easePoint(easing, time, fromPoint, toPoint, noiseSeed));
        return;
    case PuxMotorPropertyColor:
        if (target != nullptr) target->setColor(easeColor(easing, time, fromColor, toColor, noiseSeed));
        return;
    case PuxMotorPropertyAlpha:
        if (target != nullptr) target->setAlpha(PuxMotorEase(easing, time, fromValue, toValue, noiseSeed));
        return;
    case PuxMotorPropertyScale:
        if (target != nullptr) target->setScale(PuxMotorEase(easing, time, fromValue, toValue, noiseSeed));
        return;
    case PuxMotorPropertyRotation:
        if (target != nullptr) target->setRotation(PuxMotorEase(easing, time, fromValue, toValue, noiseSeed));
        return;
    // A value motor without its function has nothing to hand the value to; it still runs to its end.
    case PuxMotorPropertyFloat:
        if (updateFloat) {
            updateFloat(PuxMotorEase(easing, time, fromValue, toValue, noiseSeed));
        } else {
            PuxLogWarning("Motor: float motor without an update function");
        }
        return;
    case PuxMotorPropertyPoint:
        if (updatePoint) {
            updatePoint(easePoint(easing, time, fromPoint, toPoint, noiseSeed));
        } else {
            PuxLogWarning("Motor: point motor without an update function");
        }
        return;
    case PuxMotorPropertyFloat4:
        if (updateFloat4) {
            updateFloat4(easeColor(easing, time, fromColor, toColor, noiseSeed));
        } else {
            PuxLogWarning("Motor: four-float motor without an update function");
        }
        return;
    default:
        PuxLogDebug("Motor: unknown motorProperty:%d", motorProperty);
        return;
    }
}

bool PuxMotor::finish() {
    // The finish may drop the last outside reference (the event manager's, or a script slot's).
    PuxRetain(this);
    // next is cleared before registering, so neither the destructor nor a second finish hands the
    // segment on again; then this motor's reference to it is given back.
    if (next != nullptr) {
        PuxMotor* following = std::exchange(next, nullptr);
        if (PuxEventManager* manager = PuxSharedEventManager()) manager->addMotor(following);
        PuxRelease(following);
    }
    // The render pass is removed while the target is still held, since the pass is named by that
    // node.
    if (easing == PuxEaseRenderPass) {
        if (PuxEventManager* manager = PuxSharedEventManager()) manager->removeRenderPass(target);
    }
    // The target is released before the finish function runs.
    PuxRenderNode* node = std::exchange(target, nullptr);
    PuxRelease(node);
    if (onFinish) {
        // Run from a copy: the function may replace itself or release what it captured.
        FinishFunction function = onFinish;
        function();
    }
    // Set after the function, so later steps return false without doing anything.
    finished = true;
    PuxRelease(this);
    return true;
}
