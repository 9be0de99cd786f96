// The simulation's lists are singly linked chains of pooled nodes, so scheduling allocates nothing
// in steady state and whole lists move by relinking. The node being updated is held apart as the
// current node: whichever of add, reschedule, defer or remove the object calls first during its
// update consumes it, and an update that finds it still current knows the object asked for nothing.
#include "platform/QYSimulation.h"

#include "platform/QYConsole.h"
#include "platform/QYFacades.h"
#include "platform/QYFrame.h"
#include "platform/QYPipeline.h"
#include "platform/QYReport.h"
#include "platform/QYTime.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNodePool.h"
#include "runtime/KZObject.h"

namespace {

struct SimulationNode {
    void* object; // retained
    SimulationNode* next;
};

struct NodeList {
    SimulationNode* head;
    SimulationNode* tail;
    int64_t count;
};

constexpr uint64_t nodesPerChunk = 256;

} // namespace

struct QYSimulation {
    KZObject header;
    KZNodePool nodePool;
    QYStopwatch stopwatch;   // the current or last update
    NodeList ready;          // still to update in this pass
    NodeList deferred;       // asked this tick to run again after the others
    NodeList next;           // due next tick: new objects and those that asked to continue
    SimulationNode* current; // the node whose object is being updated
    void* leaving;           // the object being updated, once removed during its update; not retained
    int64_t progress;        // objects that asked to continue during this pass
};

namespace {

KZLazyClass simulationClass;

void append(NodeList* list, SimulationNode* node) {
    node->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
}

SimulationNode* takeFirst(NodeList* list) {
    SimulationNode* node = list->head;
    if (node == nullptr) return nullptr;
    list->head = node->next;
    if (list->head == nullptr) list->tail = nullptr;
    --list->count;
    node->next = nullptr;
    return node;
}

// Moves every node of from to the end of to, leaving from empty.
void appendList(NodeList* to, NodeList* from) {
    if (from->head == nullptr) return;
    if (to->tail != nullptr)
        to->tail->next = from->head;
    else
        to->head = from->head;
    to->tail = from->tail;
    to->count += from->count;
    *from = NodeList{};
}

SimulationNode* unlinkFirstHolding(NodeList* list, void* object) {
    SimulationNode* previous = nullptr;
    for (SimulationNode* node = list->head; node != nullptr; previous = node, node = node->next) {
        if (node->object != object) continue;
        (previous != nullptr ? previous->next : list->head) = node->next;
        if (list->tail == node) list->tail = previous;
        --list->count;
        node->next = nullptr;
        return node;
    }
    return nullptr;
}

// The node goes back to the pool before the object is released, since a finalizer may schedule
// or remove objects of this simulation.
void dropNode(QYSimulation* simulation, SimulationNode* node) {
    void* object = node->object;
    KZNodePoolFree(&simulation->nodePool, node);
    KZRelease(object);
}

void dropChain(QYSimulation* simulation, SimulationNode* node) {
    while (node != nullptr) {
        SimulationNode* following = node->next;
        dropNode(simulation, node);
        node = following;
    }
}

enum class Schedule { next, deferred };

// An object removed during its own update has left: its update asking to continue or to wait
// must not bring it back behind its shard's back. Adding it again is an explicit request and does.
void schedule(QYSimulation* simulation, void* object, Schedule where, bool request = false) {
    if (object == nullptr) return;
    if (!request && object == simulation->leaving) return;
    if (SimulationNode* node = simulation->current; node != nullptr && node->object == object) {
        simulation->current = nullptr;
        if (where == Schedule::deferred) {
            append(&simulation->deferred, node);
        } else {
            append(&simulation->next, node);
            ++simulation->progress;
        }
        return;
    }
    // The query also leaves the interface in the class's cache line for the update to find.
    if (!KZQueryInterface(object, KZSelector_QYSimulatedObject(), nullptr)) return;
    auto* node = static_cast<SimulationNode*>(KZNodePoolAlloc(&simulation->nodePool));
    node->object = KZRetain(object);
    append(&simulation->next, node);
}

void removeObject(QYSimulation* simulation, void* object) {
    SimulationNode* node = simulation->current;
    if (node != nullptr && node->object == object) {
        simulation->current = nullptr;
        simulation->leaving = object;
    } else {
        node = unlinkFirstHolding(&simulation->ready, object);
        if (node == nullptr) node = unlinkFirstHolding(&simulation->deferred, object);
        if (node == nullptr) node = unlinkFirstHolding(&simulation->next, object);
    }
    if (node != nullptr) dropNode(simulation, node);
}

void removeAllObjects(QYSimulation* simulation) {
    SimulationNode* chain = simulation->current;
    simulation->current = nullptr;
    if (chain != nullptr) simulation->leaving = chain->object;
    NodeList all{};
    if (chain != nullptr) append(&all, chain);
    appendList(&all, &simulation->ready);
    appendList(&all, &simulation->deferred);
    appendList(&all, &simulation->next);
    dropChain(simulation, all.head);
}

// The object is held for its own update, so that removing itself cannot free it under the call.
void updateNode(QYSimulation* simulation, SimulationNode* node, const QYFrameRecord* frame) {
    void* object = KZRetain(node->object);
    simulation->current = node;
    simulation->leaving = nullptr;
    auto* interface =
        reinterpret_cast<QYSimulatedObjectInterface*>(KZGetInterface(object, KZSelector_QYSimulatedObject()));
    interface->update(object, simulation, frame);
    if (simulation->current == node) {
        QYRemoveSimulatedObject(object);
        if (simulation->current == node) {
            simulation->current = nullptr;
            dropNode(simulation, node);
        }
    }
    simulation->leaving = nullptr;
    KZRelease(object);
}

// An update started from inside one of its own objects' updates would take over the current node
// and lose the outer one, so it is refused; the stopwatch runs exactly while an update does.
double update(QYSimulation* simulation, const QYFrameRecord* frame) {
    if (!KZ_CHECK(!simulation->stopwatch.running)) return 0;
    QYStopwatchStart(&simulation->stopwatch, true);
    appendList(&simulation->ready, &simulation->next);
    for (;;) {
        simulation->progress = 0;
        while (SimulationNode* node = takeFirst(&simulation->ready))
            updateNode(simulation, node, frame);
        if (simulation->deferred.head == nullptr) break;
        if (simulation->progress == 0) {
            QYReport(QYReportLevelWarning, QYReportCodeDependencyCycle, 0,
                     "Dependency cycle detected between simulated objects.");
            appendList(&simulation->next, &simulation->deferred);
            break;
        }
        appendList(&simulation->ready, &simulation->deferred);
    }
    return QYStopwatchStop(&simulation->stopwatch);
}

void* initSimulation(void* object) {
    return QYSimulationInit(object);
}

void finalizeSimulation(void* object) {
    auto* simulation = static_cast<QYSimulation*>(object);
    removeAllObjects(simulation);
    KZNodePoolFinalize(&simulation->nodePool);
}

void slotAddObject(void* pipeline, void* object) {
    schedule(static_cast<QYSimulation*>(pipeline), object, Schedule::next, true);
}

void slotRemoveObject(void* pipeline, void* object) {
    removeObject(static_cast<QYSimulation*>(pipeline), object);
}

void slotRemoveAllObjects(void* pipeline) {
    removeAllObjects(static_cast<QYSimulation*>(pipeline));
}

double slotUpdate(void* pipeline, const QYFrameRecord* frame) {
    return update(static_cast<QYSimulation*>(pipeline), frame);
}

void slotReportStatistics(void* pipeline, void* console) {
    QYSimulationReportStatistics(static_cast<QYSimulation*>(pipeline), static_cast<QYConsoleClass*>(console));
}

void installSimulationInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYPipeline());
    auto* slots = reinterpret_cast<QYPipelineInterface*>(interface);
    slots->addObject = slotAddObject;
    slots->removeObject = slotRemoveObject;
    slots->removeAllObjects = slotRemoveAllObjects;
    slots->update = slotUpdate;
    slots->reportStatistics = slotReportStatistics;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

bool isSimulation(const char* operation, QYSimulation* simulation) {
    return simulation != nullptr && KZCheckKindOfClass(operation, simulation, QYSimulationClass());
}

} // namespace

KZClass* QYSimulationClass() {
    static const KZClassDefinition definition{
        "QYSimulation", KZObjectClass,      sizeof(QYSimulation),      0,
        initSimulation, finalizeSimulation, installSimulationInterface};
    return KZGetLazyClass(&simulationClass, definition);
}

QYSimulation* QYSimulationInit(void* object) {
    auto* simulation = static_cast<QYSimulation*>(KZSuperInit(object, KZObjectClass()));
    if (simulation == nullptr) return nullptr;
    KZNodePoolInit(&simulation->nodePool, sizeof(SimulationNode), nodesPerChunk);
    QYStopwatchInit(&simulation->stopwatch);
    simulation->ready = NodeList{};
    simulation->deferred = NodeList{};
    simulation->next = NodeList{};
    simulation->current = nullptr;
    simulation->leaving = nullptr;
    simulation->progress = 0;
    return simulation;
}

void QYSimulationAddObject(QYSimulation* simulation, void* object) {
    if (isSimulation(__func__, simulation)) schedule(simulation, object, Schedule::next, true);
}

void QYSimulationRemoveObject(QYSimulation* simulation, void* object) {
    if (isSimulation(__func__, simulation) && object != nullptr) removeObject(simulation, object);
}

void QYSimulationRemoveAllObjects(QYSimulation* simulation) {
    if (isSimulation(__func__, simulation)) removeAllObjects(simulation);
}

double QYSimulationUpdate(QYSimulation* simulation, const QYFrameRecord* frame) {
    return isSimulation(__func__, simulation) ? update(simulation, frame) : 0;
}

void QYSimulatedObjectReschedule(void* object, QYSimulation* simulation) {
    if (isSimulation(__func__, simulation)) schedule(simulation, object, Schedule::next);
}

void QYSimulatedObjectDefer(void* object, QYSimulation* simulation) {
    if (isSimulation(__func__, simulation)) schedule(simulation, object, Schedule::deferred);
}

void QYSimulationReportStatistics(QYSimulation* simulation, QYConsoleClass* console) {
    if (isSimulation(__func__, simulation))
        QYConsoleSetValue(console, 4, QYStopwatchGetElapsed(&simulation->stopwatch), "Simulation", 2, 0.01);
}
