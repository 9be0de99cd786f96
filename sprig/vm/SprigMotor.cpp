// The default motor: a tween from one float or point to another over a duration, on a linear
// curve whatever its easing type, without delay or looping, and the maker switch through which
// the scene graph puts its own motors in its place.
#include "sprig/vm/SprigMotor.h"

#include <utility>

namespace Sprig {

namespace {

class TweenMotor final : public Motor {
public:
    const char* className() override { return "TweenMotor"; }

    // Every easing type runs on the linear curve, so the type is not kept.
    Motor* initValue(int32_t, float duration, float from, float to, ValueFunction update,
                     FinishFunction finish) override {
        start(duration);
        pointMotor = false;
        fromPoint = PuxPoint(from, 0);
        toPoint = PuxPoint(to, 0);
        onValue = std::move(update);
        onPoint = nullptr;
        onFinish = std::move(finish);
        return this;
    }

    Motor* initPointValue(int32_t, float duration, PuxPoint from, PuxPoint to,
                          PointFunction update) override {
        start(duration);
        pointMotor = true;
        fromPoint = from;
        toPoint = to;
        onValue = nullptr;
        onPoint = std::move(update);
        onFinish = nullptr;
        return this;
    }

    void setOnFinish(FinishFunction finish) override { onFinish = std::move(finish); }

    bool step(float seconds) override {
        if (finished) return false;
        // The time adds up in double: sixty float steps of 1/60 fall just short of one second.
        time = immediate ? 1.0 : time + static_cast<double>(seconds) * rate;
        const float progress = time >= 1.0 ? 1.0f : static_cast<float>(time);
        const PuxPoint value(fromPoint.x + (toPoint.x - fromPoint.x) * progress,
                             fromPoint.y + (toPoint.y - fromPoint.y) * progress);
        if (pointMotor) {
            if (onPoint) onPoint(value);
        } else if (onValue) {
            onValue(value.x);
        }
        if (time < 1.0) return false;
        // The completion function may release the motor's last holder (a script motor frees its
        // slot), and it runs from a copy so that nothing it needs is destroyed under it.
        PuxRetain(this);
        finished = true;
        if (FinishFunction finish = onFinish) finish();
        PuxRelease(this);
        return true;
    }

private:
    void start(float duration) {
        // A duration that is not above zero ends at the first step instead of never ending.
        immediate = !(duration > 0);
        rate = immediate ? 0.0 : 1.0 / static_cast<double>(duration);
        time = 0;
        finished = false;
    }

    bool immediate = false;
    double rate = 0;
    double time = 0;
    bool finished = false;
    bool pointMotor = false;
    PuxPoint fromPoint = {0, 0};
    PuxPoint toPoint = {0, 0};
    ValueFunction onValue;
    PointFunction onPoint;
    FinishFunction onFinish;
};

Motor* makeTweenMotor() {
    return PuxNewKept<TweenMotor>();
}

MotorMaker installedMaker = nullptr;

} // namespace

void setMotorMaker(MotorMaker maker) {
    installedMaker = maker;
}

Motor* newMotor() {
    return installedMaker != nullptr ? installedMaker() : makeTweenMotor();
}

} // namespace Sprig
