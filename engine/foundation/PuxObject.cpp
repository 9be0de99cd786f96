// The object model's out-of-line half: allocation, the end of an object's life, type names
// and the default virtual operations.
#include "engine/foundation/PuxObject.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>

// The class allocator hands out zeroed memory, so every field that a constructor leaves unset
// starts at zero. Being noexcept, a failed calloc makes the new-expression yield null, and the
// constructor is not run.
void* PuxObject::operator new(std::size_t size) noexcept {
    return std::calloc(1, size);
}

void PuxObject::operator delete(void* memory) noexcept {
    std::free(memory);
}

PuxObject::~PuxObject() = default;

// The default copy hands back the receiver itself and adds no count.
PuxObject* PuxObject::copy() {
    return this;
}

const char* PuxObject::className() {
    return PuxTypeName(type);
}

PuxPoint PuxObject::pointValue(PuxPoint) {
    return PuxPoint{0, 0};
}

const char* PuxObject::cString() {
    return className();
}

PuxString* PuxObject::stringValue() {
    return description();
}

PuxString* PuxObject::description() {
    return PuxNew<PuxString>(className());
}

PuxString* PuxObject::jsonString(int32_t) {
    return description();
}

uint32_t PuxTypeId(uint32_t typeWord) {
    return typeWord & ~PuxRenderObjectFlag;
}

// The table is indexed by type id, and its null holes stand for ids with no name of their own. For
// example, 0x105 clears to id 5 and gives "PuxNumber". 0x10C clears to id 12, which is a hole, so
// the render flag picks "PuxRenderNode"; the same applies to ids past the table's 23 entries.
const char* PuxTypeName(uint32_t typeWord) {
    static const char* const names[] = {
        nullptr,         "PuxString",      "PuxMutableString",
        "PuxArray",      "PuxDictionary",  "PuxNumber",
        "PuxList",       "PuxPointObject", "PuxRectObject",
        "PuxQuadObject", "PuxImage",       "PuxTextSprite",
        nullptr,         "PuxTexture2D",   "PuxData",
        "PuxNullObject", "PuxBitmapFont",  "PuxSpineRenderNode",
        nullptr,         "PuxError",       "PuxVectorShape",
        "PuxRegex",      "PuxSpriteSheet",
    };
    uint32_t id = PuxTypeId(typeWord);
    if (id < sizeof(names) / sizeof(names[0]) && names[id] != nullptr) return names[id];
    return (typeWord & PuxRenderObjectFlag) ? "PuxRenderNode" : "PuxObject";
}

void PuxObjectEndOfLife(PuxObject* object) {
    // The object leaves the live-object tracker whether it is recycled or deleted.
    PuxLiveObjectRemove(object);
    // The recycle bit is read again here: a class may set it while the object lives.
    if (object->refCount.load(std::memory_order_acquire) & PuxRecycleFlag) {
        // A recycled object is not freed here; its memory stays with whatever recycle does.
        object->recycle();
        return;
    }
    delete object;
}

PuxNullObject* PuxNull() {
    // A function-local static is built once, even when first reached from several threads. Being
    // immortal, it is ignored by PuxRetain, PuxRelease and PuxAutorelease.
    static PuxNullObject* const instance = PuxMakeImmortal(new PuxNullObject());
    return instance;
}

PuxPointer* PuxPointerWith(void* pointer) {
    return PuxNew<PuxPointer>(pointer);
}
