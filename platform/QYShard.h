// Shards: independently ticked worlds, each with a frame clock, an event queue drained along its
// responder chain, gamepad listeners, a pipeline that updates its simulated objects and a table of
// named objects; and the calling thread's current shard, which a tick replaces while it runs.
#pragma once

#include <cstdint>

struct KZClass;
struct KZSelector;
struct KZString;
struct QYEventQueue;
struct QYFrameClock;
struct QYFrameRecord;
struct QYShard;

// What a gamepad listener installs as its QYGamepadListener handler, cast to the runtime's handler
// type through void (*)(): the shard's list of gamepad devices and the tick's frame record. The
// answer is ignored.
typedef intptr_t (*QYGamepadListenerFunction)(void* listener, KZSelector* selector, void* gamepads,
                                              const QYFrameRecord* frame);

// Every operation accepts a NULL shard and then does nothing, answering NULL, false or 1.0 (time
// scale). Lists, the set and the pipeline change under the shard's recursive mutex, which a tick
// holds while handlers and updates run, so they may change the shard on the ticking thread. The
// named-objects table has its own read-write lock, always taken after the mutex.

// "QYShard", a KZObject. Init makes its own frame clock (maximum step 0.1 s, no fixed step); the
// other init uses the given clock (retained). Mask A starts with every bit set, mask B with none,
// the time scale at 1.0, and there is no pipeline until one is set.
KZClass* QYShardClass();
QYShard* QYShardInit(void* shard, KZString* name);
QYShard* QYShardInitWithFrameClock(void* shard, KZString* name, QYFrameClock* clock);

KZString* QYShardGetName(QYShard* shard);
// Borrowed.
QYEventQueue* QYShardGetEventQueue(QYShard* shard);

// The calling thread's current shard (borrowed; its thread dictionary holds it under
// "__qy_current_shard"), or NULL without a report.
QYShard* QYGetCurrentShard();
// NULL removes the entry; the previous shard stays alive until the new one is stored.
void QYSetCurrentShard(QYShard* shard);

void QYShardLock(QYShard* shard);
void QYShardUnlock(QYShard* shard);

// Gamepad devices, handed as a list to every gamepad listener at each tick; a listener that does
// not answer QYGamepadListener is passed over. Adding skips an object already present; removing removes every
// occurrence.
void QYShardAddGamepad(QYShard* shard, void* device);
void QYShardRemoveGamepad(QYShard* shard, void* device);
void QYShardAddGamepadListener(QYShard* shard, void* listener);
void QYShardRemoveGamepadListener(QYShard* shard, void* listener);

// Sets (on) or clears the bits. Mask A is the groups a tick enables; the union of both masks is
// the drain mask of the event queue.
void QYShardSetEventMaskA(QYShard* shard, uint32_t bits, bool on);
void QYShardSetEventMaskB(QYShard* shard, uint32_t bits, bool on);

// Multiplies the environment's "GlobalTimeScale".
double QYShardGetTimeScale(QYShard* shard);
void QYShardSetTimeScale(QYShard* shard, double scale);

// An object answering QYPipeline. The getter answers it retained and autoreleased; the setter
// retains the new one and releases the old one, and refuses an object without the interface
// (warning 1006).
void* QYShardGetPipeline(QYShard* shard);
void QYShardSetPipeline(QYShard* shard, void* pipeline);

// Adds the object once: to the shard's set and to its pipeline, and, when it has a "name"
// property, to the named-objects table under that name.
void QYShardAddSimulatedObject(QYShard* shard, void* object);
// Takes the object out of the set and the pipeline, and out of the named-objects table when it is
// the entry under its name.
void QYShardRemoveSimulatedObject(QYShard* shard, void* object);
// Empties the set and the pipeline; the named-objects table stays.
void QYShardRemoveAllSimulatedObjects(QYShard* shard);

// The named-objects table by key path, with the environment's rules: reads answer retained and
// autoreleased, a NULL value is ignored.
void* QYShardGetVariable(QYShard* shard, KZString* keyPath);
void QYShardSetVariable(QYShard* shard, KZString* keyPath, void* value);
// Re-keys the simulated objects of the table by their current "name" property: a renamed object
// moves to its new name, one without a name leaves the table; each change is reported (level 0).
void QYShardSyncNames(QYShard* shard);

// The frame clock's next measured step starts now.
void QYShardRestartClock(QYShard* shard);

// One tick on the calling thread, which has this shard as its current shard meanwhile: advances
// the clock by the measured time times the environment's "GlobalTimeScale" times the shard's time
// scale, drains the event queue, calls the gamepad listeners with the gamepads and the frame
// record, and runs the pipeline (a shard without one skips that step). Ticks of different shards
// nest.
void QYShardTick(QYShard* shard);
// Shows the shard's timings in the current environment's "Console": slot 0 "FPS" from the frame
// clock's last step, slot 1 "Tick" and slot 5 "Events" from the last tick, then the pipeline's own
// statistics. Nothing without a console.
void QYShardLogStatistics(QYShard* shard);
