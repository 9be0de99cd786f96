// The live-object registry: registration, the swaps that keep referenced objects in the first
// part of the vector, and the swap-removal that frees a slot in constant time. Every move of an
// object takes its mark along, so a destructor that runs during the sweep keeps the marks right.
#include "sprig/vm/SprigRefCounted.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigPrint.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"

#include "engine/foundation/PuxLog.h"

#include "sys/GloamrunAssert.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Sprig {

int32_t objectTraceLevel = 0;

namespace registry_detail {
uint8_t* markBytes = nullptr;
RefCounted** slots = nullptr;
int32_t liveCount = 0;
int32_t externalCount = 0;
int32_t capacity = 0;
} // namespace registry_detail

namespace {

constexpr std::size_t MinimumRegistryCapacity = 1024;

// Sized to the registry's capacity (the slots from liveCount up are null), so that registering
// never grows it once a slot is reserved.
std::vector<RefCounted*> liveObjects;
// One mark per slot of the registry's capacity, so that registering never grows it separately.
std::vector<uint8_t> marks;
int32_t& liveCount = registry_detail::liveCount;
int32_t& externalCount = registry_detail::externalCount;

RefCounted*& slotAt(int32_t index) {
    return liveObjects[static_cast<std::size_t>(index)];
}

uint8_t& markAt(int32_t index) {
    return marks[static_cast<std::size_t>(index)];
}

// Whether the registry slot the object names really holds it. A mismatch is logged and the
// registry is left alone: moving objects by a wrong index would lose another object's slot.
bool holdsOwnSlot(RefCounted* object) {
    int32_t index = object->registryIndex;
    if (index < liveCount && slotAt(index) == object) return true;
    PuxLogError("Sprig::RefCounted: %s (%p) does not match _active_ref_index", object->typeLabel(),
                static_cast<void*>(object));
    return false;
}

void place(RefCounted* object, int32_t index, uint8_t mark) {
    slotAt(index) = object;
    markAt(index) = mark;
    object->registryIndex = index;
}

void swapSlots(int32_t first, int32_t second) {
    RefCounted* object = slotAt(first);
    uint8_t mark = markAt(first);
    place(slotAt(second), first, markAt(second));
    place(object, second, mark);
}

// The referenced part is a prefix of the live slots, and a moved object stands on its side of it.
void checkSplit(const RefCounted* moved, bool referenced) {
    GLOAMRUN_ASSERT(externalCount >= 0 && externalCount <= liveCount,
                    "the referenced part lies within the live objects");
    GLOAMRUN_ASSERT((moved->registryIndex < externalCount) == referenced,
                    "an object that gains its first external reference moves into the referenced part, "
                    "one that loses its last moves out");
}

// Moves an object of the referenced part to the end of that part and shrinks the part.
void leaveReferencedPart(RefCounted* object) {
    int32_t index = object->registryIndex;
    if (index >= externalCount) return;
    int32_t last = externalCount - 1;
    if (index < last) swapSlots(index, last);
    externalCount = last;
    checkSplit(object, false);
}

// Swap-removal from a registry that holds the object in its own slot.
void leaveRegistry(RefCounted* object) {
    leaveReferencedPart(object);
    int32_t index = object->registryIndex;
    int32_t last = liveCount - 1;
    if (index < last) place(slotAt(last), index, markAt(last));
    slotAt(last) = nullptr;
    markAt(last) = Unmarked;
    liveCount = last;
    object->registryIndex = -1;
}

} // namespace

bool RefCounted::isMarked() const {
    return registryIndex >= 0 && registryIndex < liveCount && markAt(registryIndex) != Unmarked;
}

void RefCounted::clearMark() {
    if (registryIndex >= 0 && registryIndex < liveCount) markAt(registryIndex) = Unmarked;
}

const char* RefCounted::typeLabel() const {
    switch (typeTag()) {
    case TypeString:
        return "String";
    case TypeArray:
        return "Array";
    case TypeTable:
        return "Table";
    case TypeClosure:
        return "Closure";
    case TypePointer:
        return "Ptr";
    default:
        return "???";
    }
}

void RefCounted::growRegistry() {
    if (static_cast<std::size_t>(liveCount) < liveObjects.size()) return;
    std::size_t capacity = std::max<std::size_t>(MinimumRegistryCapacity, 2 * liveObjects.size());
    marks.resize(capacity, Unmarked);
    registry_detail::markBytes = marks.data();
    liveObjects.resize(capacity, nullptr);
    registry_detail::slots = liveObjects.data();
    registry_detail::capacity = static_cast<int32_t>(capacity);
    GLOAMRUN_ASSERT(liveObjects.size() <= marks.size(), "every slot the registry can hold has a mark");
}

void RefCounted::registerObject(RefCounted* object, const char* name) {
    if (object == nullptr) return;
    reserveRegistrySlot();
    if (name != nullptr) object->debugName = name;
    slotAt(liveCount) = object;
    markAt(liveCount) = Unmarked;
    object->registryIndex = liveCount;
    liveCount++;
    if (objectTraceLevel >= 2) {
        if (name != nullptr) {
            vmPrint("New %s [%d] (%s)\n", object->typeLabel(), object->registryIndex, name);
        } else {
            vmPrint("New %s [%d]\n", object->typeLabel(), object->registryIndex);
        }
    }
}

void RefCounted::retain(RefCounted* object) {
    if (object == nullptr || object->isStatic()) return;
    if (object->externalRefs == 0 && object->isRegistered() && holdsOwnSlot(object) &&
        object->registryIndex >= externalCount) {
        int32_t index = object->registryIndex;
        int32_t first = externalCount;
        externalCount = first + 1;
        if (index > first) swapSlots(first, index);
        checkSplit(object, true);
    }
    object->externalRefs++;
}

void RefCounted::release(RefCounted* object) {
    if (object == nullptr || object->isStatic()) return;
    object->externalRefs--;
    if (object->externalRefs < 0) {
        PuxLogError("Over releasing %s.", object->typeLabel());
        return;
    }
    if (object->externalRefs == 0 && object->isRegistered() && holdsOwnSlot(object)) {
        leaveReferencedPart(object);
    }
}

void RefCounted::setCounted(RefCounted* object, bool counted) {
    if (object == nullptr) return;
    if (object->externalRefs > 0) {
        PuxLogError("Sprig::RefCounted: %s (%p) already has external references", object->typeLabel(),
                    static_cast<void*>(object));
    }
    if (!counted) {
        makeStatic(object);
        return;
    }
    // A referenced object that stops counting must leave the referenced part with its count.
    if (object->externalRefs > 0 && object->isRegistered() && holdsOwnSlot(object))
        leaveReferencedPart(object);
    object->externalRefs = 0;
}

void RefCounted::makeStatic(RefCounted* object) {
    if (object == nullptr) return;
    if (object->isRegistered() && holdsOwnSlot(object)) leaveRegistry(object);
    object->registryIndex = -1;
    object->externalRefs = StaticRefCount;
}

void RefCounted::unregisterForDeletion(RefCounted* object) {
    if (object == nullptr || !object->isRegistered()) return;
    if (!holdsOwnSlot(object)) {
        object->registryIndex = -1;
        return;
    }
    if (objectTraceLevel >= 2) {
        if (object->debugName != nullptr) {
            vmPrint("Deleting %s [%d] (%s)\n", object->typeLabel(), object->registryIndex, object->debugName);
        } else {
            vmPrint("Deleting %s [%d]\n", object->typeLabel(), object->registryIndex);
        }
    }
    leaveRegistry(object);
}

void RefCounted::destroy(RefCounted* object) {
    if (object == nullptr) return;
    unregisterForDeletion(object);
    if (object->typeTag() == TypeString) {
        // The string table owns its strings; it unlinks and frees this one. One made outside the
        // table is freed whether or not a table is current.
        auto* string = static_cast<String*>(object);
        if (StringTable* strings = currentStringTable()) {
            strings->remove(string);
        } else if (!string->interned) {
            delete string;
        }
        return;
    }
    delete object;
}

RefCounted** liveObjectList() {
    return liveObjects.data();
}

int32_t liveObjectCount() {
    return liveCount;
}

int32_t externalObjectCount() {
    return externalCount;
}

void clearRegistryMarks() {
    std::fill(marks.begin(), marks.begin() + liveCount, Unmarked);
}

void resetLiveObjects() {
    for (int32_t index = 0; index < liveCount; index++) {
        RefCounted* object = slotAt(index);
        if (object != nullptr && object->registryIndex == index) object->registryIndex = -1;
    }
    std::fill(marks.begin(), marks.end(), Unmarked);
    std::fill(liveObjects.begin(), liveObjects.end(), nullptr);
    liveCount = 0;
    externalCount = 0;
}

void dumpLiveObjects() {
    for (int32_t index = 0; index < liveCount; index++) {
        RefCounted* object = slotAt(index);
        if (object == nullptr) {
            vmPrint("[%d] EMPTY\n", index);
            continue;
        }
        switch (object->typeTag()) {
        case TypeString:
            vmPrint("[%d] String \"%.20s\"\n", index, static_cast<String*>(object)->text);
            break;
        case TypeArray:
            vmPrint("[%d] Array[%d]\n", index, static_cast<Array*>(object)->count);
            break;
        case TypeTable:
            vmPrint("[%d] Table[%d]\n", index, static_cast<Table*>(object)->count());
            break;
        default:
            vmPrint("[%d] %s\n", index, object->typeLabel());
            break;
        }
    }
}

} // namespace Sprig
