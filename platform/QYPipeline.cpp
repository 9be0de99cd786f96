// The pipeline and simulated-object selectors with their call wrappers, and the serial group,
// whose stages each decide for themselves whether to take an object offered to the group.
#include "platform/QYPipeline.h"

#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

#include <cstdarg>

// A fixed list of stages behind the QYPipeline interface: every operation on the group is passed
// to each stage in list order.
struct QYPipelineSerialGroup {
    KZObject header;
    KZArray* stages; // immutable, each stage answering QYPipeline
};

namespace {

KZLazySelector groupMembershipSelector;
KZLazySelector simulatedObjectSelector;
KZLazySelector pipelineSelector;
KZLazyClass serialGroupClass;

// Called only after the public wrappers below have ruled out a null pipeline.
QYPipelineInterface* pipelineInterface(void* pipeline) {
    return reinterpret_cast<QYPipelineInterface*>(KZGetInterface(pipeline, KZSelector_QYPipeline()));
}

QYGroupMembershipInterface* membershipInterface(void* object) {
    KZInterface* interface = nullptr;
    // A null object, or one whose class has no QYGroupMembership interface, gives null, which the
    // group getters turn into 0, and which QYMotor's remember then stores as QYDefaultGroups.
    if (object == nullptr || !KZQueryInterface(object, KZSelector_QYGroupMembership(), &interface))
        return nullptr;
    return reinterpret_cast<QYGroupMembershipInterface*>(interface);
}

// Calls the operation on every stage in order; the stages are fixed, so a stage that changes the
// group's objects during the call cannot disturb the walk.
template <typename Call>
void eachStage(void* object, Call call) {
    KZArray* stages = static_cast<QYPipelineSerialGroup*>(object)->stages;
    // The count is read once; nothing but finalization touches the stages array after init.
    const int64_t count = KZArrayGetCount(stages);
    for (int64_t index = 0; index < count; ++index)
        call(KZArrayGetObjectAtIndex(stages, index));
}

void groupAddObject(void* group, void* object) {
    eachStage(group, [object](void* stage) { QYPipelineAddObject(stage, object); });
}

void groupRemoveObject(void* group, void* object) {
    eachStage(group, [object](void* stage) { QYPipelineRemoveObject(stage, object); });
}

void groupRemoveAllObjects(void* group) {
    eachStage(group, [](void* stage) { QYPipelineRemoveAllObjects(stage); });
}

double groupUpdate(void* group, const QYFrameRecord* frame) {
    double result = 0;
    // Each stage's answer overwrites the last, so the group answers what its final stage answered:
    // stages answering 1.5 then 0.2 give 0.2, and a group with no stages gives 0.
    eachStage(group, [frame, &result](void* stage) { result = QYPipelineUpdate(stage, frame); });
    return result;
}

void groupReportStatistics(void* group, void* console) {
    eachStage(group, [console](void* stage) { QYPipelineReportStatistics(stage, console); });
}

void finalizeSerialGroup(void* object) {
    auto* group = static_cast<QYPipelineSerialGroup*>(object);
    group->stages = static_cast<KZArray*>(KZRelease(group->stages));
}

void installSerialGroupInterface(KZClass* cls) {
    // Every slot of the pipeline interface points at a group function, so any QYPipeline call on a
    // serial group fans out to its stages.
    KZInterface* interface = KZNewInterface(KZSelector_QYPipeline());
    auto* slots = reinterpret_cast<QYPipelineInterface*>(interface);
    slots->addObject = groupAddObject;
    slots->removeObject = groupRemoveObject;
    slots->removeAllObjects = groupRemoveAllObjects;
    slots->update = groupUpdate;
    slots->reportStatistics = groupReportStatistics;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZSelector* KZSelector_QYGroupMembership() {
    static const KZSelectorDefinition definition{"QYGroupMembership", sizeof(QYGroupMembershipInterface),
                                                 nullptr, 4};
    return KZGetLazySelector(&groupMembershipSelector, definition);
}

KZSelector* KZSelector_QYSimulatedObject() {
    // Its definition refers to the group-membership selector, and its interface carries the
    // getGroups and getSecondaryGroups slots that QYMotor fills for motors, timers and waits.
    static const KZSelectorDefinition definition{"QYSimulatedObject", sizeof(QYSimulatedObjectInterface),
                                                 KZSelector_QYGroupMembership, 5};
    return KZGetLazySelector(&simulatedObjectSelector, definition);
}

KZSelector* KZSelector_QYPipeline() {
    static const KZSelectorDefinition definition{"QYPipeline", sizeof(QYPipelineInterface), nullptr, -1};
    return KZGetLazySelector(&pipelineSelector, definition);
}

uint32_t QYGroupMembershipGetGroups(void* object) {
    QYGroupMembershipInterface* interface = membershipInterface(object);
    // An object without the interface is in no group and answers 0.
    return interface != nullptr ? interface->getGroups(object) : 0;
}

uint32_t QYGroupMembershipGetSecondaryGroups(void* object) {
    QYGroupMembershipInterface* interface = membershipInterface(object);
    return interface != nullptr ? interface->getSecondaryGroups(object) : 0;
}

void QYPipelineAddObject(void* pipeline, void* object) {
    // A null pipeline does nothing here, and QYPipelineUpdate answers 0 for it; a non-null one
    // must carry the QYPipeline interface.
    if (pipeline != nullptr) pipelineInterface(pipeline)->addObject(pipeline, object);
}

void QYPipelineRemoveObject(void* pipeline, void* object) {
    if (pipeline != nullptr) pipelineInterface(pipeline)->removeObject(pipeline, object);
}

void QYPipelineRemoveAllObjects(void* pipeline) {
    if (pipeline != nullptr) pipelineInterface(pipeline)->removeAllObjects(pipeline);
}

double QYPipelineUpdate(void* pipeline, const QYFrameRecord* frame) {
    return pipeline != nullptr ? pipelineInterface(pipeline)->update(pipeline, frame) : 0;
}

void QYPipelineReportStatistics(void* pipeline, void* console) {
    if (pipeline != nullptr) pipelineInterface(pipeline)->reportStatistics(pipeline, console);
}

KZClass* QYPipelineSerialGroupClass() {
    static const KZClassDefinition definition{"QYPipelineSerialGroup",
                                              KZObjectClass,
                                              sizeof(QYPipelineSerialGroup),
                                              0,
                                              nullptr,
                                              finalizeSerialGroup,
                                              installSerialGroupInterface};
    return KZGetLazyClass(&serialGroupClass, definition);
}

QYPipelineSerialGroup* QYPipelineSerialGroupInit(void* object, ...) {
    auto* group = static_cast<QYPipelineSerialGroup*>(KZSuperInit(object, KZObjectClass()));
    // A null answer from KZSuperInit returns null before the variable arguments are read.
    if (group == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, object);
    // The stages come from the arguments after object, read through the va_list; the array made
    // here is what every group operation walks for the rest of the group's life.
    group->stages = KZArrayInitWithVAObjects(KZAlloc(KZArrayClass(), 0), arguments);
    va_end(arguments);
    return group;
}
