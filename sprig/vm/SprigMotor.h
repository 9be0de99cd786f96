// The engine tween behind a script motor, seen through the few operations the script motors
// need of it. The scene graph installs a maker of its own motors at start-up; until then a small
// tween with a linear curve stands in, so that scripts and tests run without a scene graph.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <functional>

namespace Sprig {

class Motor : public PuxObject {
public:
    using ValueFunction = std::function<void(float)>;
    using PointFunction = std::function<void(PuxPoint)>;
    using FinishFunction = std::function<void()>;

    // Sets the motor up as a float-value motor: time and loop state cleared, rate 1 / duration,
    // the easing type, the end values and both functions stored. Returns the motor.
    virtual Motor* initValue(int32_t easing, float duration, float from, float to, ValueFunction update,
                             FinishFunction finish) = 0;
    // The same for a point-value motor, without a completion function.
    virtual Motor* initPointValue(int32_t easing, float duration, PuxPoint from, PuxPoint to,
                                  PointFunction update) = 0;
    // Replaces the completion function by a copy of the one given.
    virtual void setOnFinish(FinishFunction finish) = 0;
    // Waits out the delay, then advances the time by seconds x rate and hands the eased value to
    // the update function. On reaching the end without looping it calls the completion function
    // once, staying alive while it runs even when the function drops the last reference, becomes
    // finished and returns true. A finished motor does nothing and returns false.
    virtual bool step(float seconds) = 0;
};

// Makes a new motor, tracked, with a count of one that the caller owns.
using MotorMaker = Motor* (*)();

// Installs the maker of the motors that "motor" starts; null restores the default tween.
void setMotorMaker(MotorMaker maker);
// A new motor from the installed maker (the default tween when none is installed).
Motor* newMotor();

} // namespace Sprig
