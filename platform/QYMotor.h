// Motors, timers and waits: the simulated objects of the platform layer, updated by a shard's
// simulation in the groups its ticks enable. A motor ticks a target until the target answers 0, a
// timer sends an action after an interval, and a wait sends one once another object has signalled.
#pragma once

#include <cstdint>

struct KZClass;
struct KZSelector;
struct QYMotor;
struct QYTimer;
struct QYWaitForObject;

// The group of an object whose own groups, and those of what it watches, are unknown (bit 31).
constexpr uint32_t QYDefaultGroups = 0x80000000;

// "QYMotorTick": (target, selector, frame record of the tick); a non-zero answer keeps the motor
// running. The default tick message of motors.
KZSelector* QYMotorTick();

// Each class answers QYSimulatedObject (both group slots answer its group mask, found when first
// asked and kept) and QYHasSignaled. The group mask is the property "group" (int32, semantic
// "QYGroups"), read-write on motors and timers, read-only on waits.

// "QYMotor", a KZObject with no init function of its own. QYMotorInit holds the target weakly and
// the tick selector (NULL means QYMotorTick) retained; groups 0 means found from the target. With
// addToShard it joins the current shard. The motor has signalled once it has finished: its target
// went away, has no handler for the tick, or answered 0.
KZClass* QYMotorClass();
QYMotor* QYMotorInit(void* motor, void* target, KZSelector* tickSelector, uint32_t groups, bool addToShard);

// "QYTimer", a KZObject: sends its action (NULL means QYSignal) to its target, with the timer as
// the argument, each time more than the interval has gathered; a one-shot timer, or a repeating
// one of an interval below the double epsilon, fires once and then lets go of target and action.
// Properties "target", "action" (a selector, or a string naming one), "time-interval" (double)
// and "repeats" (bool). It has signalled from its first firing on.
KZClass* QYTimerClass();
QYTimer* QYTimerInit(void* timer, void* target, KZSelector* action, uint32_t groups, double interval,
                     bool repeats, bool addToShard);

// "QYWaitForObject", a KZObject: fires once the object it holds weakly has signalled or has gone
// away, or when it receives QYSignal itself: it sends its action (NULL means QYSignal) to its
// target with the wait as the argument, has signalled, and lets go of object, target and action.
// Properties "object" (weak), "target" and "action" (as on timers).
KZClass* QYWaitForObjectClass();
QYWaitForObject* QYWaitForObjectInit(void* wait, void* object, void* target, KZSelector* action,
                                     uint32_t groups, bool addToShard);

// Makes the three classes and the selectors QYMotorTick, QYSignal and QYHasSignaled, so that they
// can be found by name.
void QYRegisterMotorClasses();
