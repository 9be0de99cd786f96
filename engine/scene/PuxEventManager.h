// The program-wide per-frame driver of what runs by itself in a scene: motors, particle emitters
// and timed callbacks, plus the ordered render objects the running scene draws after its node
// tree. The application makes the one instance at start-up; tests and tools make it the same way.
#pragma once

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxObject.h"

#include <cstdint>
#include <functional>

class PuxMotor;
class PuxParticleEmitter;
class PuxRenderNode;
struct PuxEventManagerWalk;

// A node drawn after the scene tree in a render pass, sorted by order.
class PuxRenderObject : public PuxObject {
public:
    // Retains the node.
    PuxRenderObject(int32_t order, int32_t pass, PuxRenderNode* node);
    ~PuxRenderObject() override;
    const char* className() override { return "PuxRenderObject"; }

    int32_t order;
    int32_t pass;
    PuxRenderNode* node;
};

// A function called once when its remaining time runs out.
class PuxCallbackObject : public PuxObject {
public:
    PuxCallbackObject(float remaining, uint64_t id, std::function<void()> function);
    const char* className() override { return "PuxCallbackObject"; }

    float remaining;
    uint64_t id;
    std::function<void()> function;
    // Above 0: paused.
    int32_t pauseCount = 0;
};

// Set while PuxEventManager::clear runs: removals asked for meanwhile (by nodes released with
// the lists) are ignored.
extern bool PuxEventManagerClearing;

class PuxEventManager : public PuxObject {
public:
    using Callback = std::function<void()>;

    PuxEventManager();
    // Clears every list, then frees them.
    ~PuxEventManager() override;
    const char* className() override { return "PuxEventManager"; }

    // Makes a new event manager the shared one, releasing any earlier one; returns it.
    static PuxEventManager* createShared();
    // Clears and releases the shared event manager, if any.
    static void releaseShared();

    // Registration.
    PuxMotor* addMotor(PuxMotor* motor);
    // Inserts the node after every render object of equal or lower order; pass 0 becomes 1.
    PuxRenderNode* addRenderPassOrderPass(PuxRenderNode* node, int32_t order, int32_t pass);
    void setNodeInRenderPass(PuxRenderNode* node, bool on);
    PuxRenderObject* setRenderPassOfNode(PuxRenderNode* node, int32_t pass);
    // Appends the emitter; an order (8 bits) other than 0 also draws it in pass 1 in that order.
    void addEmitter(PuxParticleEmitter* emitter, uint8_t order);
    // Sets the emitter's duration, appends it and draws it in pass 1 with order 10000.
    void addEmitterWithDuration(PuxParticleEmitter* emitter, float duration);
    // An id of 0 takes the next value of the program-wide counter (the first is 1).
    uint64_t addCallback(float delay, Callback function);
    uint64_t addCallback(uint64_t id, float delay, Callback function);

    // Removal. Those that matter to nodes being released do nothing while clearing.
    void removeMotor(PuxMotor* motor);
    void removeMotorsOfNode(PuxRenderNode* node);
    void removeMotorsOfNodeProperty(PuxRenderNode* node, int32_t property);
    int32_t removeMotorsWithTag(int32_t tag);
    void removeUnpausedMotors();
    void removeCallback(uint64_t id);
    void removeUnpausedCallbacks();
    void removeRenderPass(PuxRenderNode* node);
    // The emitter (or every unpaused one) with its render object.
    void removeEmitter(PuxParticleEmitter* emitter);
    void removeUnpausedEmitters();
    // The node's motors, the callbacks with the node's address as id, and its render object.
    void removeAllOfNode(PuxRenderNode* node);
    void removeAllMotors();
    void removeAllCallbacks();
    void removeAllRenderObjects();
    void removeAllEmitters();
    void clear();

    // Lookup.
    PuxMotor* motorOfNode(PuxRenderNode* node);
    PuxMotor* motorWithTag(int32_t tag);

    // Pausing by counts, so that pauses nest.
    void pauseMotors();
    void resumeMotors();
    // Emitters pause by count too; a resume lowers a count of 2 or more by one, any other to 0.
    void pauseEmitters();
    void resumeEmitters();
    void pauseCallbacks();
    void resumeCallbacks();
    void pauseAll();
    void resumeAll();

    // Drawing: render on the node of every render object of the pass, in list order.
    void renderDefaultPass();
    void renderPass(int32_t pass);

    // Once a frame: motors, emitters, then the callbacks that ran out, each at most once.
    void update(float dt);

    PuxList<PuxMotor*>* motors;
    PuxList<PuxParticleEmitter*>* emitters;
    PuxList<PuxRenderObject*>* renderObjects;
    PuxList<PuxCallbackObject*>* callbacks;

private:
    // Drops the first entry of the motor, clearing or not.
    void removeMotorEntry(PuxMotor* motor);

    // The walks in progress over motors and render objects, if any: a removal that unlinks the
    // entry a walk stands on moves the walk back to a linked one, so that a motor's finish
    // function or a drawn node may remove any entry.
    PuxEventManagerWalk* motorWalk = nullptr;
    PuxEventManagerWalk* renderWalk = nullptr;
    PuxEventManagerWalk* emitterWalk = nullptr;
};

// The shared event manager; null until one is made.
PuxEventManager* PuxSharedEventManager();
