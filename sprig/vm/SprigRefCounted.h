// Sprig::RefCounted, the base of every script heap object, and the one live-object registry
// that owns them: a dense vector whose first part holds the externally referenced objects (the
// collector's roots) and whose second part holds the rest, with the collector's mark of each slot
// beside it. Main thread only.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

namespace Sprig {

// The external count of a static object: never counted, never registered, never collected.
constexpr int32_t StaticRefCount = -9999;

// Logging of the registry: 1 or more prints collector statistics, 2 or more every
// registration and deletion. The game sets it from the preference "debugSprigRefCounting".
extern int32_t objectTraceLevel;

class RefCounted {
public:
    // Makes room in the registry first (reserveRegistrySlot), so that a heap object's constructor
    // fails, if memory runs out, before it has allocated anything of its own.
    RefCounted() { reserveRegistrySlot(); }
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    virtual ~RefCounted() = default;
    // The value tag of the object's kind; 0 for the base class.
    virtual int32_t typeTag() const { return 0; }
    // Queues, with queueForMarking, every object this one references directly.
    virtual void markReferences() {}
    // Fetches what markReferences will read: marking calls it for the object queued a few places
    // before the one it marks, so the memory has mostly arrived when its turn comes. By default
    // the lines after the object's first.
    virtual void prefetchForMarking() const;

    // Sets the collector's mark on the object and on everything it reaches; nothing when it is
    // already marked. Marking works through a work list on the heap, not by recursion, so a
    // chain of any length is marked in constant C stack.
    void mark();

    // Label for logs: "String", "Array", "Table", "Closure", "Ptr", else "???".
    const char* typeLabel() const;
    bool isStatic() const { return externalRefs == StaticRefCount; }
    bool isRegistered() const { return registryIndex >= 0; }
    // The collector's mark, kept in the registry beside the object's slot so that the sweep
    // reads and writes nothing in the objects that stay alive. Only registered objects carry one.
    bool isMarked() const;
    void clearMark();

    // Makes sure the registry can take one more object without allocating; throws std::bad_alloc
    // when it cannot grow.
    static inline void reserveRegistrySlot();
    // Registers an object for which a slot is reserved, as registerObject does, without its
    // checks when nothing traces the registry. Calls use it for their frames.
    static inline void registerReserved(RefCounted* object, const char* name);
    // Takes an object without external references out of the registry, as unregisterForDeletion
    // does, with the common case inline: nothing traces the registry and the object holds its slot.
    static inline void unregisterUnreferenced(RefCounted* object);
    // Appends the object to the registry; the constructors of the heap classes call it last.
    // Throws std::bad_alloc, changing nothing, when the registry cannot grow.
    static void registerObject(RefCounted* object, const char* name = nullptr);
    // Counts one external holder; the first moves the object into the referenced part.
    static void retain(RefCounted* object);
    // Gives one external reference back; never frees. The last moves the object out of the
    // referenced part; going below zero logs "Over releasing %s." and keeps the negative count.
    static void release(RefCounted* object);
    // Counted (count 0) or static. A static object is kept out of the registry.
    static void setCounted(RefCounted* object, bool counted);
    // Takes the object out of the registry and frees it; a string goes back to the current
    // string table, which unlinks and frees it.
    static void destroy(RefCounted* object);
    // The registry half of destroy, for owners that free the object themselves: the trace
    // line, then out of the registry.
    static void unregisterForDeletion(RefCounted* object);
    // Takes a registered object out of the registry for good and makes it static.
    static void makeStatic(RefCounted* object);

    int32_t externalRefs = 0;
    int32_t registryIndex = -1;
    const char* debugName = nullptr;

private:
    // Grows the registry's slots and marks when every slot is taken.
    static void growRegistry();
};

// The collector's marks, one byte per registry slot: 0 unmarked, 1 marked, 2 marked but still to
// be queued (the mark queue was full). The bytes of the slots from liveObjectCount up are 0; a
// registry that moves an object moves its mark with it.
enum : uint8_t { Unmarked = 0, Marked = 1, MarkedToQueue = 2 };
// The registry's state, for the inline operations below; only SprigRefCounted.cpp changes it.
namespace registry_detail {
extern uint8_t* markBytes;
// The slots (null from liveCount up), their number, and the two counts.
extern RefCounted** slots;
extern int32_t capacity;
extern int32_t liveCount;
extern int32_t externalCount;
} // namespace registry_detail
inline uint8_t* registryMarks() {
    return registry_detail::markBytes;
}

// Sets the mark of an unmarked registered object and queues it, so that the marking in progress
// (RefCounted::mark, the collector) reaches its references too. Null is ignored, and so are
// objects outside the registry (statics and detached ones): they are never swept.
void queueForMarking(RefCounted* object);

// Marks an object that references nothing (a string) at once, without queueing it.
inline void markLeaf(RefCounted* object) {
    if (object != nullptr && object->registryIndex >= 0) {
        uint8_t& mark = registryMarks()[object->registryIndex];
        if (mark == Unmarked) mark = Marked;
    }
}

// Marks an object that references nothing (a string) a few leaves from now, fetching it
// meanwhile: its memory is then at hand when its mark is set. The marking in progress sets every
// pending mark before it ends.
void queueLeafForMarking(RefCounted* object);

// Marks the object a value holds: a string as a leaf, any other object through the work list.
inline void queueValueForMarking(const Value& value) {
    if (!value.isObject()) return;
    if (value.type == TypeString) {
        queueLeafForMarking(value.object());
    } else {
        queueForMarking(value.object());
    }
}

// The registry vector and its two counts: slots below externalObjectCount hold the objects
// with external references, slots from there below liveObjectCount the other live objects.
RefCounted** liveObjectList();
int32_t liveObjectCount();
int32_t externalObjectCount();
// Clears every mark (the end of a collection).
void clearRegistryMarks();
// Empties the registry (a VM starting). Objects still registered are detached from it: they
// keep working but are no longer tracked or collected.
void resetLiveObjects();
// Prints one line per registry slot through the VM print operation.
void dumpLiveObjects();

inline void RefCounted::reserveRegistrySlot() {
    if (registry_detail::liveCount >= registry_detail::capacity) [[unlikely]]
        growRegistry();
}

inline void RefCounted::registerReserved(RefCounted* object, const char* name) {
    if (objectTraceLevel >= 2) [[unlikely]] {
        registerObject(object, name);
        return;
    }
    if (name != nullptr) object->debugName = name;
    const int32_t index = registry_detail::liveCount;
    registry_detail::slots[index] = object;
    registry_detail::markBytes[index] = Unmarked;
    object->registryIndex = index;
    registry_detail::liveCount = index + 1;
}

inline void RefCounted::unregisterUnreferenced(RefCounted* object) {
    const int32_t index = object->registryIndex;
    const int32_t last = registry_detail::liveCount - 1;
    // An object without external references stands outside the referenced part.
    if (objectTraceLevel >= 2 || index > last || index < registry_detail::externalCount ||
        registry_detail::slots[index] != object) [[unlikely]] {
        unregisterForDeletion(object);
        return;
    }
    RefCounted** slots = registry_detail::slots;
    uint8_t* marks = registry_detail::markBytes;
    if (index < last) {
        RefCounted* moved = slots[last];
        slots[index] = moved;
        marks[index] = marks[last];
        moved->registryIndex = index;
    }
    slots[last] = nullptr;
    marks[last] = Unmarked;
    registry_detail::liveCount = last;
    object->registryIndex = -1;
}

} // namespace Sprig
