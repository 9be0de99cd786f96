// Pipelines: what a shard runs once per tick to update its simulated objects, the interfaces of
// group membership and of simulated objects that pipelines update, and the serial group, a
// pipeline that hands each operation to a fixed list of stages in order.
#pragma once

#include "runtime/KZInterface.h"

#include <cstdint>

struct KZClass;
struct KZSelector;
struct QYFrameRecord;
struct QYPipelineSerialGroup;
struct QYSimulation;

// "QYGroupMembership", fixed on interface-cache line 4: the groups an object belongs to, as a
// 32-bit mask. Every implementer of the platform layer answers both slots with the same mask.
struct QYGroupMembershipInterface {
    KZInterface base;
    uint32_t (*getGroups)(void* object);
    uint32_t (*getSecondaryGroups)(void* object);
};

// "QYSimulatedObject", child of QYGroupMembership, fixed on line 5 so that a simulation finds an
// object's update in its class's cache without a table search.
struct QYSimulatedObjectInterface {
    KZInterface base;
    uint32_t (*getGroups)(void* object);
    uint32_t (*getSecondaryGroups)(void* object);
    void (*update)(void* object, QYSimulation* simulation, const QYFrameRecord* frame);
};

// "QYPipeline": the five operations a shard calls with its mutex held.
struct QYPipelineInterface {
    KZInterface base;
    void (*addObject)(void* pipeline, void* object);
    void (*removeObject)(void* pipeline, void* object);
    void (*removeAllObjects)(void* pipeline);
    double (*update)(void* pipeline, const QYFrameRecord* frame); // seconds spent, or 0
    void (*reportStatistics)(void* pipeline, void* console);
};

KZSelector* KZSelector_QYGroupMembership();
KZSelector* KZSelector_QYSimulatedObject();
KZSelector* KZSelector_QYPipeline();

// Slot 0 or 1 of the object's QYGroupMembership; 0 for NULL or an object without it.
uint32_t QYGroupMembershipGetGroups(void* object);
uint32_t QYGroupMembershipGetSecondaryGroups(void* object);

// The slots of the pipeline's QYPipeline; a pipeline without the interface ends the process.
// NULL pipelines do nothing and answer 0.
void QYPipelineAddObject(void* pipeline, void* object);
void QYPipelineRemoveObject(void* pipeline, void* object);
void QYPipelineRemoveAllObjects(void* pipeline);
double QYPipelineUpdate(void* pipeline, const QYFrameRecord* frame);
void QYPipelineReportStatistics(void* pipeline, void* console);

// "QYPipelineSerialGroup", a KZObject answering QYPipeline: each operation goes to every stage,
// first to last, and the update answers the last stage's result (0 without stages).
KZClass* QYPipelineSerialGroupClass();
// The stages (retained, each answering QYPipeline) in the order given, up to the first NULL.
QYPipelineSerialGroup* QYPipelineSerialGroupInit(void* group, ...);
