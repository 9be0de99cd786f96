// The event manager: registration, removal, pausing, the render passes and the frame update.
// Entries are unlinked before anything is released, and every walk over the motors or render
// objects keeps its place on a linked entry, so code run by a step (a motor's finish function,
// a callback, a released node, a drawn node) may remove any entry, the walk's own included.
#include "engine/scene/PuxEventManager.h"

#include "engine/foundation/PuxLog.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

bool PuxEventManagerClearing = false;

// One walk in progress over a list: `at` is the last entry it visited that is still linked
// (null: none, the walk goes on at the head). Walks over the same list form a chain, innermost
// first, so that nested walks are kept in place too.
struct PuxEventManagerWalk {
    void* at = nullptr;
    PuxEventManagerWalk* outer = nullptr;
};

namespace {

PuxEventManager* sharedManager = nullptr;
uint32_t callbackIdCounter = 0;

template <class T>
using ListNode = typename PuxList<T*>::Node;

// Unlinks one entry without releasing its object (the caller does that once the list is
// consistent again), stepping every walk that stands on it back to the entry before it.
template <class T>
T* unlinkEntry(PuxList<T*>* list, ListNode<T>* node, PuxEventManagerWalk* walks) {
    for (PuxEventManagerWalk* walk = walks; walk != nullptr; walk = walk->outer) {
        if (walk->at == node) walk->at = node->previous;
    }
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        list->head = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    } else {
        list->tail = node->previous;
    }
    list->elementCount--;
    T* object = node->object;
    delete node;
    return object;
}

// Unlinks every entry that matches (at most `limit` of them), then releases them all; returns
// how many were removed.
template <class T, class Match>
int32_t removeMatching(PuxList<T*>* list, PuxEventManagerWalk* walks, Match match, int32_t limit = -1) {
    std::vector<T*> removed;
    ListNode<T>* node = list->head;
    while (node != nullptr && limit != 0) {
        ListNode<T>* following = node->next;
        if (match(node->object)) {
            removed.push_back(unlinkEntry(list, node, walks));
            limit--;
        }
        node = following;
    }
    for (T* object : removed)
        PuxRelease(object);
    return static_cast<int32_t>(removed.size());
}

// Empties the list first and then releases what it held, so that releases which reach back
// into the manager see an empty list. Walks go on at the head (of whatever was added since).
template <class T>
void removeEverything(PuxList<T*>* list, PuxEventManagerWalk* walks) {
    for (PuxEventManagerWalk* walk = walks; walk != nullptr; walk = walk->outer)
        walk->at = nullptr;
    ListNode<T>* node = std::exchange(list->head, nullptr);
    list->tail = nullptr;
    list->elementCount = 0;
    std::vector<T*> removed;
    while (node != nullptr) {
        ListNode<T>* following = node->next;
        removed.push_back(node->object);
        delete node;
        node = following;
    }
    for (T* object : removed)
        PuxRelease(object);
}

// Visits every entry, the ones appended meanwhile included, with the walk registered so that
// the visit may remove entries. The visited object is kept alive for the visit.
template <class T, class Visit>
void walkList(PuxList<T*>* list, PuxEventManagerWalk*& walks, Visit visit) {
    PuxEventManagerWalk walk;
    walk.outer = walks;
    walks = &walk;
    for (;;) {
        ListNode<T>* node = walk.at != nullptr ? static_cast<ListNode<T>*>(walk.at)->next : list->head;
        if (node == nullptr) break;
        walk.at = node;
        T* object = PuxRetain(node->object);
        visit(object);
        PuxRelease(object);
    }
    walks = walk.outer;
}

} // namespace

PuxRenderObject::PuxRenderObject(int32_t order, int32_t pass, PuxRenderNode* node)
    : order(order), pass(pass), node(PuxRetain(node)) {}

PuxRenderObject::~PuxRenderObject() {
    PuxRelease(std::exchange(node, nullptr));
}

PuxCallbackObject::PuxCallbackObject(float remaining, uint64_t id, std::function<void()> function)
    : remaining(remaining), id(id), function(std::move(function)) {}

PuxEventManager::PuxEventManager()
    : motors(PuxNewKept<PuxList<PuxMotor*>>()), emitters(PuxNewKept<PuxList<PuxParticleEmitter*>>()),
      renderObjects(PuxNewKept<PuxList<PuxRenderObject*>>()),
      callbacks(PuxNewKept<PuxList<PuxCallbackObject*>>()) {
    if (motors == nullptr || emitters == nullptr || renderObjects == nullptr || callbacks == nullptr) {
        PuxContainerOutOfMemory();
    }
}

PuxEventManager::~PuxEventManager() {
    clear();
    PuxRelease(std::exchange(motors, nullptr));
    PuxRelease(std::exchange(emitters, nullptr));
    PuxRelease(std::exchange(renderObjects, nullptr));
    PuxRelease(std::exchange(callbacks, nullptr));
}

PuxEventManager* PuxEventManager::createShared() {
    releaseShared();
    sharedManager = PuxNewKept<PuxEventManager>();
    return sharedManager;
}

void PuxEventManager::releaseShared() {
    // Out of the shared slot first: what its clearing releases must not reach back into it.
    PuxRelease(std::exchange(sharedManager, nullptr));
}

PuxEventManager* PuxSharedEventManager() {
    return sharedManager;
}

PuxMotor* PuxEventManager::addMotor(PuxMotor* motor) {
    return motors->addObject(motor);
}

PuxRenderNode* PuxEventManager::addRenderPassOrderPass(PuxRenderNode* node, int32_t order, int32_t pass) {
    if (node == nullptr) {
        PuxLogWarning("PuxEventManager::addRenderPassOrderPass() render is NULL");
        return nullptr;
    }
    PuxRenderObject* entry = PuxNewKept<PuxRenderObject>(order, pass == 0 ? 1 : pass, node);
    if (entry == nullptr) PuxContainerOutOfMemory();
    ListNode<PuxRenderObject>* before = renderObjects->head;
    while (before != nullptr && before->object->order <= order)
        before = before->next;
    renderObjects->insertObjectBefore(entry, before);
    PuxRelease(entry);
    return node;
}

void PuxEventManager::setNodeInRenderPass(PuxRenderNode* node, bool on) {
    if (on) {
        addRenderPassOrderPass(node, 10000, 0);
    } else {
        removeRenderPass(node);
    }
}

PuxRenderObject* PuxEventManager::setRenderPassOfNode(PuxRenderNode* node, int32_t pass) {
    for (PuxRenderObject* entry : *renderObjects) {
        if (entry->node == node) {
            entry->pass = pass;
            return entry;
        }
    }
    return nullptr;
}

void PuxEventManager::addEmitter(PuxParticleEmitter* emitter, uint8_t order) {
    if (emitter == nullptr) return;
    emitters->addObject(emitter);
    if (order != 0) addRenderPassOrderPass(emitter, order, 0);
}

void PuxEventManager::addEmitterWithDuration(PuxParticleEmitter* emitter, float duration) {
    if (emitter == nullptr) return;
    emitter->setDuration(duration);
    emitters->addObject(emitter);
    addRenderPassOrderPass(emitter, 10000, 0);
}

uint64_t PuxEventManager::addCallback(float delay, Callback function) {
    return addCallback(0, delay, std::move(function));
}

uint64_t PuxEventManager::addCallback(uint64_t id, float delay, Callback function) {
    if (id == 0) {
        // The 32-bit counter skips 0 when it wraps: 0 asks for a new id.
        if (++callbackIdCounter == 0) ++callbackIdCounter;
        id = callbackIdCounter;
    }
    PuxCallbackObject* callback = PuxNewKept<PuxCallbackObject>(delay, id, std::move(function));
    if (callback == nullptr) PuxContainerOutOfMemory();
    callbacks->addObject(callback);
    PuxRelease(callback);
    return id;
}

void PuxEventManager::removeMotor(PuxMotor* motor) {
    if (PuxEventManagerClearing || motor == nullptr) return;
    removeMotorEntry(motor);
}

void PuxEventManager::removeMotorEntry(PuxMotor* motor) {
    removeMatching(
        motors, motorWalk, [motor](PuxMotor* entry) { return entry == motor; }, 1);
}

void PuxEventManager::removeMotorsOfNode(PuxRenderNode* node) {
    if (PuxEventManagerClearing || node == nullptr) return;
    removeMatching(motors, motorWalk, [node](PuxMotor* entry) { return entry->target == node; });
}

void PuxEventManager::removeMotorsOfNodeProperty(PuxRenderNode* node, int32_t property) {
    if (PuxEventManagerClearing || node == nullptr) return;
    removeMatching(motors, motorWalk, [node, property](PuxMotor* entry) {
        return entry->target == node && entry->motorProperty == property;
    });
}

int32_t PuxEventManager::removeMotorsWithTag(int32_t tag) {
    if (PuxEventManagerClearing) return 0;
    return removeMatching(motors, motorWalk, [tag](PuxMotor* entry) { return entry->tag == tag; });
}

void PuxEventManager::removeUnpausedMotors() {
    if (PuxEventManagerClearing) return;
    removeMatching(motors, motorWalk, [](PuxMotor* entry) { return entry->pauseCount <= 0; });
}

void PuxEventManager::removeCallback(uint64_t id) {
    if (PuxEventManagerClearing || id == 0) return;
    removeMatching(callbacks, nullptr, [id](PuxCallbackObject* entry) { return entry->id == id; });
}

void PuxEventManager::removeUnpausedCallbacks() {
    removeMatching(callbacks, nullptr, [](PuxCallbackObject* entry) { return entry->pauseCount <= 0; });
}

void PuxEventManager::removeRenderPass(PuxRenderNode* node) {
    if (node == nullptr) return;
    removeMatching(
        renderObjects, renderWalk, [node](PuxRenderObject* entry) { return entry->node == node; }, 1);
}

void PuxEventManager::removeEmitter(PuxParticleEmitter* emitter) {
    if (PuxEventManagerClearing || emitter == nullptr) return;
    removeRenderPass(emitter);
    removeMatching(
        emitters, emitterWalk, [emitter](PuxParticleEmitter* entry) { return entry == emitter; }, 1);
}

void PuxEventManager::removeUnpausedEmitters() {
    if (PuxEventManagerClearing) return;
    std::vector<PuxParticleEmitter*> unpaused;
    for (PuxParticleEmitter* emitter : *emitters) {
        if (emitter->pauseCountValue() <= 0) unpaused.push_back(emitter);
    }
    for (PuxParticleEmitter* emitter : unpaused)
        removeRenderPass(emitter);
    removeMatching(emitters, emitterWalk,
                   [](PuxParticleEmitter* entry) { return entry->pauseCountValue() <= 0; });
}

void PuxEventManager::removeAllOfNode(PuxRenderNode* node) {
    removeMotorsOfNode(node);
    removeCallback(reinterpret_cast<uintptr_t>(node));
    removeRenderPass(node);
}

void PuxEventManager::removeAllMotors() {
    removeEverything(motors, motorWalk);
}

void PuxEventManager::removeAllCallbacks() {
    removeEverything(callbacks, static_cast<PuxEventManagerWalk*>(nullptr));
}

void PuxEventManager::removeAllRenderObjects() {
    removeEverything(renderObjects, renderWalk);
}

void PuxEventManager::removeAllEmitters() {
    // Each emitter leaves its render pass before the list lets it go.
    for (ListNode<PuxParticleEmitter>* node = emitters->head; node != nullptr; node = node->next) {
        removeRenderPass(node->object);
    }
    removeEverything(emitters, emitterWalk);
}

void PuxEventManager::clear() {
    const bool wasClearing = std::exchange(PuxEventManagerClearing, true);
    removeAllMotors();
    removeAllCallbacks();
    removeAllRenderObjects();
    removeAllEmitters();
    PuxEventManagerClearing = wasClearing;
}

PuxMotor* PuxEventManager::motorOfNode(PuxRenderNode* node) {
    for (PuxMotor* motor : *motors) {
        if (motor->target == node) return motor;
    }
    return nullptr;
}

PuxMotor* PuxEventManager::motorWithTag(int32_t tag) {
    for (PuxMotor* motor : *motors) {
        if (motor->tag == tag) return motor;
    }
    return nullptr;
}

void PuxEventManager::pauseMotors() {
    for (PuxMotor* motor : *motors) {
        if (!motor->ignoresPause) motor->pauseCount++;
    }
}

void PuxEventManager::resumeMotors() {
    for (PuxMotor* motor : *motors) {
        if (motor->pauseCount > 0) motor->pauseCount--;
    }
}

void PuxEventManager::pauseEmitters() {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->changePauseCount(1);
}

void PuxEventManager::resumeEmitters() {
    for (PuxParticleEmitter* emitter : *emitters)
        emitter->resumeFromPause();
}

void PuxEventManager::pauseCallbacks() {
    for (PuxCallbackObject* callback : *callbacks)
        callback->pauseCount++;
}

void PuxEventManager::resumeCallbacks() {
    for (PuxCallbackObject* callback : *callbacks) {
        if (callback->pauseCount > 0) callback->pauseCount--;
    }
}

void PuxEventManager::pauseAll() {
    pauseCallbacks();
    pauseEmitters();
    pauseMotors();
}

void PuxEventManager::resumeAll() {
    resumeCallbacks();
    resumeEmitters();
    resumeMotors();
}

void PuxEventManager::renderDefaultPass() {
    renderPass(1);
}

void PuxEventManager::renderPass(int32_t pass) {
    walkList(renderObjects, renderWalk, [pass](PuxRenderObject* entry) {
        if (entry->pass == pass && entry->node != nullptr) entry->node->render();
    });
}

void PuxEventManager::update(float dt) {
    // What a step runs may release the manager's last holder (the application swapping it out):
    // it goes once the frame's work is done.
    PuxRetain(this);
    walkList(motors, motorWalk, [this, dt](PuxMotor* motor) {
        if (motor->step(dt)) removeMotorEntry(motor);
    });
    // An emitter's update never reports it finished: a finished emitter stays until removed.
    walkList(emitters, emitterWalk, [dt](PuxParticleEmitter* emitter) { emitter->update(dt); });
    for (PuxCallbackObject* callback : *callbacks) {
        if (callback->pauseCount <= 0) callback->remaining -= dt;
    }
    // Fire what ran out, searching from the head after each call: a callback may add or remove
    // callbacks, and each fires at most once because it leaves the list before it runs.
    for (;;) {
        ListNode<PuxCallbackObject>* node = callbacks->head;
        while (node != nullptr && (node->object->pauseCount > 0 || node->object->remaining > 0)) {
            node = node->next;
        }
        if (node == nullptr) break;
        PuxCallbackObject* callback = unlinkEntry(callbacks, node, nullptr);
        if (callback->function) {
            callback->function();
        } else {
            PuxLogWarning("PuxEventManager: callback %llu has no function",
                          static_cast<unsigned long long>(callback->id));
        }
        PuxRelease(callback);
    }
    PuxRelease(this);
}
