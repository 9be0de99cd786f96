// Motors, timers and waits. Each update either asks its simulation to run it again next tick or
// asks for nothing, which takes it out of the simulation and the current shard. Messages go only
// to receivers with a handler of their own, and every receiver is held for the length of the call,
// since a handler may clear the very field that held it.
#include "platform/QYMotor.h"

#include "platform/QYFacades.h"
#include "platform/QYFrame.h"
#include "platform/QYPipeline.h"
#include "platform/QYReport.h"
#include "platform/QYSimulation.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <cfloat>
#include <cstddef>

struct QYMotor {
    KZObject header;
    KZMetadata* target;       // weak
    KZSelector* tickSelector; // retained; NULL means QYMotorTick
    int32_t groups;           // 0 until first asked
    bool finished;
};

struct QYTimer {
    KZObject header;
    void* target;       // retained
    KZSelector* action; // retained; NULL means QYSignal
    double interval;    // seconds
    double elapsed;     // seconds gathered since the last firing
    int8_t repeats;     // bool
    bool fired;
    int32_t groups; // 0 until first asked
};

struct QYWaitForObject {
    KZObject header;
    KZMetadata* object; // weak; what is waited for
    void* target;       // retained
    KZSelector* action; // retained; NULL means QYSignal
    int32_t groups;     // 0 until first asked
    bool signaled;
};

namespace {

KZLazySelector motorTickSelector;
KZLazyClass motorClass;
KZLazyClass timerClass;
KZLazyClass waitClass;

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The receiver's own handler answers; a receiver without one is left alone and 0 comes back.
intptr_t sendIfHandled(void* receiver, KZSelector* selector, void* argument) {
    KZMsgHandler* handler = nullptr;
    // A 0 answer cannot tell a missing handler from a handler that answered 0, and callers treat
    // both alike: a motor finishes, and a watched object counts as not yet signalled.
    if (!KZQueryMsgHandler(receiver, selector, &handler)) return 0;
    KZRetain(receiver);
    KZRetain(selector);
    const intptr_t answer = handler->method(receiver, selector, argument);
    KZRelease(selector);
    KZRelease(receiver);
    return answer;
}

// The groups of a watched object while it lives, else 0.
uint32_t groupsOfWeak(KZMetadata* weak) {
    // The reference from KZResolveWeak is released below; when the object has gone away the
    // resolved pointer is null, and the membership query answers 0 for null.
    void* object = KZResolveWeak(weak);
    const uint32_t groups = QYGroupMembershipGetGroups(object);
    KZRelease(object);
    return groups;
}

// Stores the groups in the int32 field, with 0 turned into QYDefaultGroups, so the field is
// non-zero afterwards and the lookup is not repeated; bit 31 makes the stored int32 negative,
// which still passes the non-zero tests.
uint32_t remember(int32_t* field, uint32_t groups) {
    if (groups == 0) groups = QYDefaultGroups;
    *field = static_cast<int32_t>(groups);
    return groups;
}

// Groups given at init or through the property win; otherwise the target's groups are taken once,
// so a target already gone gives 0, hence QYDefaultGroups, kept until the field is set to 0 again.
uint32_t motorGroups(void* object) {
    auto* motor = static_cast<QYMotor*>(object);
    if (motor->groups != 0) return static_cast<uint32_t>(motor->groups);
    return remember(&motor->groups, groupsOfWeak(motor->target));
}

uint32_t timerGroups(void* object) {
    auto* timer = static_cast<QYTimer*>(object);
    if (timer->groups != 0) return static_cast<uint32_t>(timer->groups);
    return remember(&timer->groups, QYGroupMembershipGetGroups(timer->target));
}

uint32_t waitGroups(void* object) {
    auto* wait = static_cast<QYWaitForObject*>(object);
    if (wait->groups != 0) return static_cast<uint32_t>(wait->groups);
    // The watched object's groups come first and the target's only as a fallback: a watched object
    // in 0x4 gives 0x4 whatever the target's, and only when both give 0 does the wait land in
    // QYDefaultGroups.
    uint32_t groups = groupsOfWeak(wait->object);
    if (groups == 0) groups = QYGroupMembershipGetGroups(wait->target);
    return remember(&wait->groups, groups);
}

// An object runs only in ticks whose eventMaskA shares a bit with its groups: groups 0x80000000
// run under a mask of 0x80000001 and are skipped under 0x1.
bool enabled(uint32_t groups, const QYFrameRecord* frame) {
    return (groups & frame->eventMaskA) != 0;
}

// finished is set before removal, so anything that asks the motor QYHasSignaled from now on gets
// 1, and a wait watching this motor fires on its next enabled update.
void finishMotor(QYMotor* motor) {
    motor->finished = true;
    QYRemoveSimulatedObject(motor);
}

void motorUpdate(void* object, QYSimulation* simulation, const QYFrameRecord* frame) {
    auto* motor = static_cast<QYMotor*>(object);
    // Resolved before the groups test, so a target that has gone away finishes the motor even in a
    // tick where its groups are disabled.
    void* target = KZResolveWeak(motor->target);
    if (target == nullptr) {
        finishMotor(motor);
        return;
    }
    // A disabled tick keeps the motor scheduled but sends nothing, so the target is not ticked
    // until a frame enables its groups.
    if (!enabled(motorGroups(motor), frame)) {
        QYSimulatedObjectReschedule(motor, simulation);
    } else {
        KZSelector* selector = motor->tickSelector != nullptr ? motor->tickSelector : QYMotorTick();
        // The frame record is the handler's argument; any non-zero answer schedules the next tick,
        // while 0, or no handler at all, finishes the motor.
        if (sendIfHandled(target, selector, const_cast<QYFrameRecord*>(frame)) != 0)
            QYSimulatedObjectReschedule(motor, simulation);
        else
            finishMotor(motor);
    }
    KZRelease(target);
}

void timerUpdate(void* object, QYSimulation* simulation, const QYFrameRecord* frame) {
    auto* timer = static_cast<QYTimer*>(object);
    // Returning without a reschedule takes the timer out of the simulation; this is how a timer
    // ends once its target has been let go of.
    if (timer->target == nullptr) return;
    // Disabled ticks gather no time: elapsed stays frozen until the timer's groups are enabled
    // again.
    if (!enabled(timerGroups(timer), frame)) {
        QYSimulatedObjectReschedule(timer, simulation);
        return;
    }
    timer->elapsed += static_cast<double>(frame->frameDelta);
    // Strictly more than one interval must have gathered: with an interval of 0.5, 0.3 gathered
    // and a frame delta of 0.8, elapsed is 1.1, the timer fires at 1.1 and at 0.6 and keeps 0.1,
    // while elapsed equal to 0.5 would not fire yet.
    while (timer->elapsed > timer->interval) {
        // The action goes out before fired is set, so a handler that asks the timer QYHasSignaled
        // during its first firing still gets 0.
        sendIfHandled(timer->target, timer->action != nullptr ? timer->action : QYSignal(), timer);
        timer->fired = true;
        const double before = timer->elapsed;
        timer->elapsed -= timer->interval;
        // Returning here skips the reschedule below, so the timer leaves the simulation in this
        // same update, and its null target stops any later update at the first check.
        if (timer->repeats == 0 || timer->interval < DBL_EPSILON) {
            timer->target = KZRelease(timer->target);
            timer->action = static_cast<KZSelector*>(KZRelease(timer->action));
            return;
        }
        // Time the interval cannot take away (infinite, or beyond the interval's precision) would
        // keep the timer firing forever: it fires once for this tick and starts gathering anew.
        if (timer->elapsed == before) {
            timer->elapsed = 0;
            break;
        }
    }
    QYSimulatedObjectReschedule(timer, simulation);
}

// Object, target and action are let go of before the action is sent, so that a handler that
// signals the wait again finds nothing left to send.
intptr_t fireWait(QYWaitForObject* wait) {
    KZMetadata* object = wait->object;
    void* target = wait->target;
    KZSelector* action = wait->action;
    wait->object = nullptr;
    wait->target = nullptr;
    wait->action = nullptr;
    if (target != nullptr) sendIfHandled(target, action != nullptr ? action : QYSignal(), wait);
    // signaled is set only after the action returns, so a target handler that asks this wait
    // QYHasSignaled still gets 0.
    wait->signaled = true;
    KZRelease(object);
    KZRelease(action);
    KZRelease(target);
    return 0;
}

void waitUpdate(void* object, QYSimulation* simulation, const QYFrameRecord* frame) {
    auto* wait = static_cast<QYWaitForObject*>(object);
    if (enabled(waitGroups(wait), frame)) {
        void* watched = KZResolveWeak(wait->object);
        // A watched object that has gone away counts as signalled; one without a QYHasSignaled
        // handler counts as not signalled, so such a wait stays scheduled while that object lives.
        const bool due = watched == nullptr || sendIfHandled(watched, QYHasSignaled(), nullptr) != 0;
        KZRelease(watched);
        if (due) {
            fireWait(wait);
            QYRemoveSimulatedObject(wait);
            return;
        }
    }
    QYSimulatedObjectReschedule(wait, simulation);
}

intptr_t motorHasSignaled(void* object, KZSelector*, void*) {
    return static_cast<QYMotor*>(object)->finished ? 1 : 0;
}

intptr_t timerHasSignaled(void* object, KZSelector*, void*) {
    return static_cast<QYTimer*>(object)->fired ? 1 : 0;
}

intptr_t waitHasSignaled(void* object, KZSelector*, void*) {
    return static_cast<QYWaitForObject*>(object)->signaled ? 1 : 0;
}

// Fires the wait on demand without removing it from the simulation; any later update finds object,
// target and action already cleared.
intptr_t waitSignal(void* object, KZSelector*, void*) {
    return fireWait(static_cast<QYWaitForObject*>(object));
}

// "action" of timers and waits: a selector, or a string naming a registered one; anything else is
// refused and the action stays.
void setAction(void* object, KZProperty* property, void* value) {
    KZSelector* selector = nullptr;
    if (KZIsKindOfClass(value, KZSelectorClass())) {
        selector = static_cast<KZSelector*>(value);
    } else if (KZIsKindOfClass(value, KZStringClass())) {
        selector = KZSelectorFromString(static_cast<KZString*>(value));
        if (selector == nullptr) {
            KZWarning("%@: No selector is named '%@'; property '%@' keeps its value.", KZGetClassName(object),
                      value, property->name);
            return;
        }
    } else {
        KZWarning("%@: Property '%@' takes a selector or the name of one, not %@.", KZGetClassName(object),
                  property->name, KZGetClassName(value));
        return;
    }
    // The field is found by the property's offset, so one setter serves both QYTimer and
    // QYWaitForObject, whose action fields sit at different offsets.
    auto** field = reinterpret_cast<KZSelector**>(static_cast<char*>(object) + property->offset);
    KZSelector* previous = *field;
    *field = static_cast<KZSelector*>(KZRetain(selector));
    KZRelease(previous);
}

void installSimulatedObject(KZClass* cls, uint32_t (*groups)(void*),
                            void (*update)(void*, QYSimulation*, const QYFrameRecord*)) {
    KZInterface* interface = KZNewInterface(KZSelector_QYSimulatedObject());
    auto* slots = reinterpret_cast<QYSimulatedObjectInterface*>(interface);
    slots->getGroups = groups;
    slots->getSecondaryGroups = groups;
    slots->update = update;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installGroupProperty(KZClass* cls, uint64_t offset, uint32_t attributes) {
    // Encoded as one int32 to match the int32_t groups fields; writing 0 through the property
    // makes the next groups query look the groups up again.
    KZInstallNumericalProperty(cls, constant("group"), constant("QYGroups"), attributes, offset,
                               KZEncode(KZEncodingTypeInt32, 1), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
}

void installTargetAndAction(KZClass* cls, uint64_t targetOffset, uint64_t actionOffset) {
    // target has no setter of its own, while action goes through setAction so that names are
    // turned into selectors.
    KZInstallObjectProperty(cls, constant("target"), nullptr, 0, targetOffset, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
    KZInstallObjectProperty(cls, constant("action"), nullptr, 0, actionOffset, nullptr, nullptr, setAction,
                            nullptr, nullptr, nullptr, nullptr);
}

void installMotor(KZClass* cls) {
    installSimulatedObject(cls, motorGroups, motorUpdate);
    KZInstallMsgHandler(cls, QYHasSignaled(), motorHasSignaled);
    installGroupProperty(cls, offsetof(QYMotor, groups), 0);
}

void installTimer(KZClass* cls) {
    installSimulatedObject(cls, timerGroups, timerUpdate);
    KZInstallMsgHandler(cls, QYHasSignaled(), timerHasSignaled);
    installGroupProperty(cls, offsetof(QYTimer, groups), 0);
    installTargetAndAction(cls, offsetof(QYTimer, target), offsetof(QYTimer, action));
    KZInstallNumericalProperty(cls, constant("time-interval"), constant("double"), 0,
                               offsetof(QYTimer, interval), KZEncode(KZEncodingTypeDouble, 1), nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    // One int8 to match the repeats field; since the update tests repeats against 0, any non-zero
    // byte makes the timer repeat.
    KZInstallNumericalProperty(cls, constant("repeats"), constant("bool"), 0, offsetof(QYTimer, repeats),
                               KZEncode(KZEncodingTypeInt8, 1), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
}

void installWait(KZClass* cls) {
    installSimulatedObject(cls, waitGroups, waitUpdate);
    KZInstallMsgHandler(cls, QYHasSignaled(), waitHasSignaled);
    KZInstallMsgHandler(cls, QYSignal(), waitSignal);
    installGroupProperty(cls, offsetof(QYWaitForObject, groups), KZPropertyReadOnly);
    installTargetAndAction(cls, offsetof(QYWaitForObject, target), offsetof(QYWaitForObject, action));
    // Held weakly, so watching an object does not keep it alive, and its death is itself what
    // makes the wait fire.
    KZInstallObjectProperty(cls, constant("object"), nullptr, KZPropertyWeak,
                            offsetof(QYWaitForObject, object), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
}

void finalizeMotor(void* object) {
    auto* motor = static_cast<QYMotor*>(object);
    motor->target = static_cast<KZMetadata*>(KZRelease(motor->target));
    motor->tickSelector = static_cast<KZSelector*>(KZRelease(motor->tickSelector));
}

void finalizeTimer(void* object) {
    auto* timer = static_cast<QYTimer*>(object);
    timer->target = KZRelease(timer->target);
    timer->action = static_cast<KZSelector*>(KZRelease(timer->action));
}

void finalizeWait(void* object) {
    auto* wait = static_cast<QYWaitForObject*>(object);
    wait->object = static_cast<KZMetadata*>(KZRelease(wait->object));
    wait->target = KZRelease(wait->target);
    wait->action = static_cast<KZSelector*>(KZRelease(wait->action));
}

} // namespace

KZSelector* QYMotorTick() {
    return KZGetLazySelector(&motorTickSelector,
                             KZSelectorDefinition{"QYMotorTick", sizeof(KZMsgHandler), nullptr, -1});
}

KZClass* QYMotorClass() {
    static const KZClassDefinition definition{"QYMotor", KZObjectClass, sizeof(QYMotor), 0,
                                              nullptr,   finalizeMotor, installMotor};
    return KZGetLazyClass(&motorClass, definition);
}

KZClass* QYTimerClass() {
    static const KZClassDefinition definition{"QYTimer", KZObjectClass, sizeof(QYTimer), 0,
                                              nullptr,   finalizeTimer, installTimer};
    return KZGetLazyClass(&timerClass, definition);
}

KZClass* QYWaitForObjectClass() {
    static const KZClassDefinition definition{
        "QYWaitForObject", KZObjectClass, sizeof(QYWaitForObject), 0, nullptr, finalizeWait, installWait};
    return KZGetLazyClass(&waitClass, definition);
}

QYMotor* QYMotorInit(void* object, void* target, KZSelector* tickSelector, uint32_t groups, bool addToShard) {
    auto* motor = static_cast<QYMotor*>(KZSuperInit(object, KZObjectClass()));
    if (motor == nullptr) return nullptr;
    motor->target = KZRetainWeak(target);
    motor->tickSelector = static_cast<KZSelector*>(KZRetain(tickSelector));
    // Stored as given: 0 leaves the lookup to the first groups query, and a non-zero mask is never
    // replaced by the target's groups.
    motor->groups = static_cast<int32_t>(groups);
    // Adding comes after every field is set, so the first update never sees a half-made motor.
    if (addToShard) QYAddSimulatedObject(motor);
    return motor;
}

QYTimer* QYTimerInit(void* object, void* target, KZSelector* action, uint32_t groups, double interval,
                     bool repeats, bool addToShard) {
    auto* timer = static_cast<QYTimer*>(KZSuperInit(object, KZObjectClass()));
    if (timer == nullptr) return nullptr;
    timer->target = KZRetain(target);
    timer->action = static_cast<KZSelector*>(KZRetain(action));
    timer->groups = static_cast<int32_t>(groups);
    timer->interval = interval;
    timer->elapsed = 0;
    timer->repeats = repeats ? 1 : 0;
    if (addToShard) QYAddSimulatedObject(timer);
    return timer;
}

QYWaitForObject* QYWaitForObjectInit(void* wait, void* object, void* target, KZSelector* action,
                                     uint32_t groups, bool addToShard) {
    auto* made = static_cast<QYWaitForObject*>(KZSuperInit(wait, KZObjectClass()));
    if (made == nullptr) return nullptr;
    // The watched object is held weakly and the target strongly: the wait keeps its target alive
    // until it fires, but not what it waits for.
    made->object = KZRetainWeak(object);
    made->target = KZRetain(target);
    made->action = static_cast<KZSelector*>(KZRetain(action));
    made->groups = static_cast<int32_t>(groups);
    if (addToShard) QYAddSimulatedObject(made);
    return made;
}

void QYRegisterMotorClasses() {
    QYMotorClass();
    QYTimerClass();
    QYWaitForObjectClass();
    QYMotorTick();
    QYSignal();
    QYHasSignaled();
}
