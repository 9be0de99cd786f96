// The simulation: the pipeline that updates simulated objects once per tick, lets an object wait
// within the tick until the others have run, and reports a wait that no pass can satisfy as a
// dependency cycle. Objects update on the thread that ticks the owning shard, under its mutex.
#pragma once

#include <cstdint>

struct KZClass;
struct QYFrameRecord;
struct QYConsoleClass;
struct QYSimulation;

// Warning 1106, reported once per tick in which deferred objects stop making progress.
constexpr uint32_t QYReportCodeDependencyCycle = 1106;

// "QYSimulation", a KZObject answering QYPipeline.
KZClass* QYSimulationClass();
// Empty lists, a node pool of 256 nodes per chunk, a stopped stopwatch.
QYSimulation* QYSimulationInit(void* simulation);

// Schedules the object (retained) for the next tick; an object without QYSimulatedObject is
// ignored. Adding an object twice schedules it twice. The object being updated that adds itself
// asks to continue, like QYSimulatedObjectReschedule.
void QYSimulationAddObject(QYSimulation* simulation, void* object);
// Takes out one node of the object: the one being updated, else the first in ready, deferred and
// next order, releasing the object. An object not scheduled is left alone.
void QYSimulationRemoveObject(QYSimulation* simulation, void* object);
void QYSimulationRemoveAllObjects(QYSimulation* simulation);
// One tick: passes over the objects due until none defers any more, or a pass in which no object
// asked to continue leaves deferred objects waiting (warning 1106; they move to the next tick).
// An object that asks for nothing during its update leaves the calling thread's current shard,
// which takes it out of the shard's pipeline; when that is not this simulation, the object's node
// is dropped here. Answers the seconds spent.
double QYSimulationUpdate(QYSimulation* simulation, const QYFrameRecord* frame);

// From inside an object's update: run again in the next tick.
void QYSimulatedObjectReschedule(void* object, QYSimulation* simulation);
// From inside an object's update: run again in this tick, after the objects still due in this pass.
void QYSimulatedObjectDefer(void* object, QYSimulation* simulation);
// The pipeline's statistics: the last update's seconds as console slot 4, "Simulation".
void QYSimulationReportStatistics(QYSimulation* simulation, QYConsoleClass* console);
