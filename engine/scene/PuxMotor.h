// Motors: tweens that move one property of a render node, or one value handed to a function,
// from a start to an end over a duration along an easing curve. The program-wide event manager
// steps every registered motor once a frame; the script host reaches them as Sprig::Motor.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "sprig/vm/SprigMotor.h"

#include <cstdint>
#include <functional>
#include <span>

class PuxRenderNode;

// Easing types of PuxMotorEase. 1, 3, 13, 16 and every type not listed run linearly; 2, 4 and 12
// also select a kind of motor (Bezier path, figure-eight wiggle, render pass).
enum PuxEasingType : int32_t {
    PuxEaseLinear = 1,
    PuxEaseBezierPath = 2,
    PuxEaseWiggle = 4,
    PuxEaseOutQuad = 5,
    PuxEaseInQuad = 6,
    PuxEaseInOutCubic = 7,
    PuxEaseOutQuart = 8,
    PuxEaseInQuart = 9,
    PuxEasePunch = 10,
    PuxEaseThereAndBack = 11,
    PuxEaseRenderPass = 12,
    PuxEaseDamped = 14,
    PuxEaseDampedFast = 15,
    PuxEaseSineArc = 17,
    PuxEaseSineWave = 18,
    PuxEaseNoise = 19,
};

// What a motor's value is applied to; 6 and anything above 9 apply nothing and log each step.
enum PuxMotorPropertyKind : int32_t {
    PuxMotorPropertyNone = 0,
    PuxMotorPropertyPosition = 1,
    PuxMotorPropertyColor = 2,
    PuxMotorPropertyAlpha = 3,
    PuxMotorPropertyScale = 4,
    PuxMotorPropertyRotation = 5,
    PuxMotorPropertyUnknown = 6,
    PuxMotorPropertyFloat = 7,
    PuxMotorPropertyPoint = 8,
    PuxMotorPropertyFloat4 = 9,
};

// The eased value between from and to at progress t (see PuxEasingType); seed feeds type 19.
float PuxMotorEase(int32_t type, float t, float from, float to, int32_t seed);
// A curve that bounces towards `to` with 2.5 half-waves damped by e^(k t) (k negative); from at
// t <= 0 and exactly `to` at t >= 1.
float PuxMotorDampedOscillation(float k, float t, float from, float to);

class PuxMotor : public Sprig::Motor {
public:
    using Float4Function = std::function<void(PuxColor)>;

    // Everything zero, and noiseSeed drawn from the engine's shared random generator.
    PuxMotor();
    // Takes the target out of its render pass for a render-pass motor and releases it.
    ~PuxMotor() override;
    const char* className() override { return "PuxMotor"; }

    // Initialisers: each sets the motor up and returns it. A node initialiser given a null node
    // only sets time past the end, so that the motor finishes at its first step without effect.
    PuxMotor* initAlpha(int32_t easing, float duration, PuxRenderNode* node, float from, float to);
    PuxMotor* initScale(int32_t easing, float duration, PuxRenderNode* node, float from, float to);
    PuxMotor* initRotation(int32_t easing, float duration, PuxRenderNode* node, float from, float to);
    PuxMotor* initColor(int32_t easing, float duration, PuxRenderNode* node, PuxColor from, PuxColor to);
    // With easing 4, `to` is the amplitude of a figure-eight around `from`.
    PuxMotor* initPosition(int32_t easing, float duration, PuxRenderNode* node, PuxPoint from, PuxPoint to);
    // A cubic Bezier from `from` to `to` that passes near `through`.
    PuxMotor* initBezier(float duration, PuxRenderNode* node, PuxPoint from, PuxPoint through, PuxPoint to);
    // The head of a chain of position motors that walks the polyline at constant speed.
    PuxMotor* initPath(int32_t easing, float duration, PuxRenderNode* node, std::span<const PuxPoint> points);
    // Keeps the node in the event manager's render pass for the motor's lifetime.
    PuxMotor* initRenderPass(float duration, PuxRenderNode* node, int32_t order, int32_t pass);
    PuxMotor* initValue(int32_t easing, float duration, float from, float to, ValueFunction update,
                        FinishFunction finish) override;
    PuxMotor* initPointValue(int32_t easing, float duration, PuxPoint from, PuxPoint to,
                             PointFunction update) override;
    PuxMotor* initFloat4Value(int32_t easing, float duration, PuxColor from, PuxColor to,
                              Float4Function update);

    // Factories: a new motor, set up, registered with the shared event manager (which holds it)
    // and returned autoreleased.
    static PuxMotor* alphaMotor(int32_t easing, float duration, PuxRenderNode* node, float from, float to);
    static PuxMotor* scaleMotor(int32_t easing, float duration, PuxRenderNode* node, float from, float to);
    static PuxMotor* rotationMotor(int32_t easing, float duration, PuxRenderNode* node, float from, float to);
    static PuxMotor* colorMotor(int32_t easing, float duration, PuxRenderNode* node, PuxColor from,
                                PuxColor to);
    static PuxMotor* positionMotor(int32_t easing, float duration, PuxRenderNode* node, PuxPoint from,
                                   PuxPoint to);
    static PuxMotor* bezierMotor(float duration, PuxRenderNode* node, PuxPoint from, PuxPoint through,
                                 PuxPoint to);
    static PuxMotor* pathMotor(int32_t easing, float duration, PuxRenderNode* node,
                               std::span<const PuxPoint> points);
    static PuxMotor* propertyMotor(float duration, PuxRenderNode* node, int32_t order, int32_t pass);
    static PuxMotor* valueMotor(int32_t easing, float duration, float from, float to, ValueFunction update,
                                FinishFunction finish);
    static PuxMotor* pointValueMotor(int32_t easing, float duration, PuxPoint from, PuxPoint to,
                                     PointFunction update);
    static PuxMotor* float4ValueMotor(int32_t easing, float duration, PuxColor from, PuxColor to,
                                      Float4Function update);

    // Settings, called after creation. For a ping-pong with repeats, set the count first.
    void setLoop(bool on);
    void setPingPong(int32_t newDirection);
    void setRepeatCount(int32_t count);
    int32_t repeatCount() const { return repeatsLeft; }
    void setOnFinish(FinishFunction finish) override;

    // Advances the motor by dt seconds; true once, at the step where it finishes.
    bool step(float dt) override;

    float time = 0;
    float rate = 0;
    PuxPoint fromPoint = {0, 0};
    PuxPoint toPoint = {0, 0};
    PuxPoint control1 = {0, 0};
    PuxPoint control2 = {0, 0};
    PuxColor fromColor = {0, 0, 0, 0};
    PuxColor toColor = {0, 0, 0, 0};
    float fromValue = 0;
    float toValue = 0;
    bool loop = false;
    // Ping-pong direction: 1 forwards, -1 backwards, 0 no ping-pong.
    int32_t direction = 0;
    int32_t easing = 0;
    // Remaining repeats; 0 means unlimited while loop is set.
    int32_t repeatsLeft = 0;
    // Owned; registered when this motor finishes (path chains).
    PuxMotor* next = nullptr;
    ValueFunction updateFloat;
    PointFunction updatePoint;
    Float4Function updateFloat4;
    FinishFunction onFinish;
    int32_t pauseCount = 0;
    int32_t noiseSeed = 0;
    bool ignoresPause = false;
    int32_t tag = 0;
    int32_t motorProperty = PuxMotorPropertyNone;
    float delay = 0;
    // Retained; null for value motors.
    PuxRenderNode* target = nullptr;
    bool finished = false;

private:
    void start(int32_t newEasing, float duration, PuxRenderNode* node);
    void applyValue();
    bool finish();
};
