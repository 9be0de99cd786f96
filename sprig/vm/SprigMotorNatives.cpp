// The native "motor" and the slot table it fills: a script motor tweens a float or a point,
// hands each value to a script function and calls a second one when it ends. The motors are
// engine tweens (SprigMotor.h); their script functions run on temporary threads.
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigMotor.h"
#include "sprig/vm/SprigMotors.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <memory>

namespace Sprig {

namespace {

// Each slot holds one reference to its motor, or null.
Motor* motorSlots[MotorSlotCount] = {};

// Calls the closure with the argument (none for null) as engine code calls script functions:
// on a temporary thread, to its end, refused when it tries to suspend. Its result is dropped;
// its errors were reported by the call.
void callScriptFunction(FunctionClosure* closure, const Value* argument) {
    PuxSprigCallClosure(nullptr, closure, argument);
}

// The script functions of one script motor with the external references taken on them, shared
// by the motor's update and completion functions. The references go back when the motor
// completes, or when the motor is destroyed before it could.
class MotorFunctions {
public:
    MotorFunctions(FunctionClosure* update, FunctionClosure* done, int32_t slot, Motor* motor)
        : update(update), done(done), slot(slot), motor(motor) {
        RefCounted::retain(update);
        if (done != nullptr) RefCounted::retain(done);
    }
    MotorFunctions(const MotorFunctions&) = delete;
    MotorFunctions& operator=(const MotorFunctions&) = delete;
    ~MotorFunctions() { dropReferences(); }

    void callUpdate(const Value& value) { callScriptFunction(update, &value); }

    // The done function, then the references, then the slot.
    void complete() {
        callScriptFunction(done, nullptr);
        dropReferences();
        if (slot >= 0 && slot < MotorSlotCount && motorSlots[slot] == motor) releaseMotorSlot(slot);
    }

private:
    void dropReferences() {
        if (update != nullptr) RefCounted::release(update);
        if (done != nullptr) RefCounted::release(done);
        update = nullptr;
        done = nullptr;
    }

    FunctionClosure* update;
    FunctionClosure* done;
    int32_t slot;
    // Not held: the slot holds it, and the motor holds this object.
    Motor* motor;
};

// A closure argument's closure, or null.
FunctionClosure* closureOf(const Value* value) {
    return value != nullptr && value->type == TypeClosure ? value->closure() : nullptr;
}

// An end value of a number motor: a number as a float; null, and anything else, as 0.
float endValue(const Value* value) {
    return value != nullptr && value->isNumber() ? value->numberAsFloat() : 0.0f;
}

int32_t motorNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    const int32_t easing = argInt(thread, -argc, 0);
    const float duration = argFloat(thread, 1 - argc, 0);
    const Value* from = argValue(thread, 2 - argc);
    const Value* to = argValue(thread, 3 - argc);
    FunctionClosure* update = closureOf(argValue(thread, 4 - argc));
    if (update == nullptr) return threadError(thread, ErrorGeneral, "Unknown cmd");
    FunctionClosure* done = argc >= 6 ? closureOf(argValue(thread, -1)) : nullptr;

    int32_t slot = -1;
    Motor* motor = acquireMotorSlot(&slot);
    if (motor == nullptr) return 0;
    auto functions = std::make_shared<MotorFunctions>(update, done, slot, motor);
    if (from != nullptr && from->type == TypePoint) {
        const PuxPoint end =
            to != nullptr && to->type == TypePoint ? PuxPoint(to->x(), to->y()) : PuxPoint(0, 0);
        motor->initPointValue(
            easing, duration, PuxPoint(from->x(), from->y()), end,
            [functions](PuxPoint point) { functions->callUpdate(Value::makePoint(point.x, point.y)); });
    } else {
        motor->initValue(
            easing, duration, endValue(from), endValue(to),
            [functions](float value) { functions->callUpdate(Value::makeFloat(value)); }, nullptr);
    }
    motor->setOnFinish([functions] { functions->complete(); });
    return pushInt(thread, slot + 1);
}

constexpr StandardNative natives[] = {
    {"motor", 5, 6, motorNative},
};

} // namespace

Motor* acquireMotorSlot(int32_t* slot) {
    for (int32_t i = 0; i < MotorSlotCount; i++) {
        if (motorSlots[i] != nullptr) continue;
        Motor* motor = newMotor();
        if (motor == nullptr) return nullptr;
        motorSlots[i] = motor;
        if (slot != nullptr) *slot = i;
        return motor;
    }
    return nullptr;
}

void stepScriptMotors(float seconds) {
    for (Motor* motor : motorSlots) {
        if (motor != nullptr) motor->step(seconds);
    }
}

void releaseMotorSlot(int32_t slot) {
    if (slot == -1) {
        for (int32_t i = 0; i < MotorSlotCount; i++)
            releaseMotorSlot(i);
        return;
    }
    if (slot < 0 || slot >= MotorSlotCount) return;
    // The slot is emptied before the release, whose destructors may run script-side releases.
    Motor* motor = motorSlots[slot];
    motorSlots[slot] = nullptr;
    PuxRelease(motor);
}

std::span<const StandardNative> motorNatives() {
    return natives;
}

} // namespace Sprig
