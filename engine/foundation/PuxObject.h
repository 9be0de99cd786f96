// PuxObject: the root of every engine object, with its type word, its atomic reference count
// and the virtual operations that any object answers. Objects live in zero-filled heap memory
// (calloc/free through the class allocator below) and are counted with PuxRetain/PuxRelease;
// an owner holds them in a PuxRef or stores them with PuxAssign.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class PuxString;

// Type word bits and count word bits.
constexpr uint32_t PuxRenderObjectFlag = 0x100;
constexpr uint32_t PuxRefCountMask = 0x0FFFFFFF;
constexpr uint32_t PuxImmortalFlag = 0x10000000;
constexpr uint32_t PuxRecycleFlag = 0x20000000;

// Type ids (the type word with PuxRenderObjectFlag cleared).
enum PuxTypeIdentifier : uint32_t {
    PuxTypePlainObject = 0,
    PuxTypeString = 1,
    PuxTypeMutableString = 2,
    PuxTypeArray = 3,
    PuxTypeDictionary = 4,
    PuxTypeNumber = 5,
    PuxTypeList = 6,
    PuxTypePointObject = 7,
    PuxTypeRectObject = 8,
    PuxTypeQuadObject = 9,
    PuxTypeImage = 10,
    PuxTypeTextSprite = 11,
    PuxTypeTexture2D = 13,
    PuxTypeData = 14,
    PuxTypeNullObject = 15,
    PuxTypeBitmapFont = 16,
    PuxTypeSpineRenderNode = 17,
    PuxTypeError = 19,
    PuxTypeVectorShape = 20,
    PuxTypeRegex = 21,
    PuxTypeSpriteSheet = 22,
};

class PuxObject {
public:
    PuxObject() : type(0), refCount(1), autoreleaseCount(0) {}
    PuxObject(const PuxObject&) = delete;
    PuxObject& operator=(const PuxObject&) = delete;

    // Slot order matters to no caller, but it is kept as documented for readers of the vtable.
    virtual ~PuxObject();
    virtual PuxObject* copy();
    virtual void onRetain() {}
    virtual void onRelease() {}
    virtual void onAutorelease() {}
    virtual void recycle() {}
    virtual const char* className();
    virtual int32_t intValue() { return 0; }
    virtual float floatValue() { return 0.0f; }
    virtual uint32_t unsignedValue() { return 0; }
    virtual PuxPoint pointValue(PuxPoint defaultPoint = PuxPoint{0, 0});
    virtual const char* cString();
    virtual PuxString* stringValue();
    virtual PuxString* description();
    virtual PuxString* jsonString(int32_t indent);

    // Every engine object comes from zeroed heap memory and goes back with free; a failed
    // allocation makes the new-expression yield null instead of throwing.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory) noexcept;
    static void* operator new[](std::size_t) = delete;
    static void operator delete[](void*) = delete;

    uint32_t typeId() const { return type & ~PuxRenderObjectFlag; }
    bool isIntegerNumber() const;
    bool isFloatNumber() const;
    bool isString() const { return typeId() == PuxTypeString || typeId() == PuxTypeMutableString; }
    bool isImmortal() const { return (refCount.load(std::memory_order_relaxed) & PuxImmortalFlag) != 0; }
    uint32_t retainCount() const { return refCount.load(std::memory_order_relaxed) & PuxRefCountMask; }

    uint32_t type;
    std::atomic<uint32_t> refCount;
    std::atomic<int32_t> autoreleaseCount;
};

uint32_t PuxTypeId(uint32_t typeWord);
const char* PuxTypeName(uint32_t typeWord);

// The slow half of PuxRelease: the object's count reached zero.
void PuxObjectEndOfLife(PuxObject* object);
void PuxAutoreleaseIntoCurrentPool(PuxObject* object);

template <class T>
inline T* PuxRetain(T* object) {
    if (object == nullptr || (object->refCount.load(std::memory_order_relaxed) & PuxImmortalFlag))
        return object;
    object->refCount.fetch_add(1, std::memory_order_relaxed);
    object->onRetain();
    return object;
}

// Always returns null, so that a holder can be cleared with its result: `x = PuxRelease(x);`.
// The release hook runs while the caller still owns its reference: once the count is lowered,
// another thread's release may end the object's life at any moment.
template <class T>
inline T* PuxRelease(T* object) {
    if (object == nullptr || (object->refCount.load(std::memory_order_relaxed) & PuxImmortalFlag))
        return nullptr;
    object->onRelease();
    uint32_t after = object->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if ((after & PuxRefCountMask) == 0) PuxObjectEndOfLife(object);
    return nullptr;
}

template <class T>
inline T* PuxAutorelease(T* object) {
    if (object == nullptr || (object->refCount.load(std::memory_order_relaxed) & PuxImmortalFlag))
        return object;
    object->onAutorelease();
    PuxAutoreleaseIntoCurrentPool(object);
    return object;
}

// Stores a counted reference in an owned pointer: the new object is retained before the old one
// is released, and the slot already holds the new object when the old one is let go (its end
// may look at the owner), so assigning the object the slot holds, or one the old object owns,
// is safe.
template <class T>
inline void PuxAssign(T*& slot, std::type_identity_t<T>* object) {
    PuxRetain(object);
    T* old = slot;
    slot = object;
    PuxRelease(old);
}

// A one-pointer holder of a counted reference, for the objects an object owns: it retains what
// it is given, releases on destruction and on assignment of another object, and hands its
// reference on when moved. adopt takes over a reference the caller already owns (a PuxNewKept
// result) without retaining it.
template <class T>
class PuxRef {
public:
    PuxRef() = default;
    explicit PuxRef(T* object) : object(PuxRetain(object)) {}
    PuxRef(const PuxRef& other) : object(PuxRetain(other.object)) {}
    PuxRef(PuxRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ~PuxRef() { PuxRelease(object); }

    PuxRef& operator=(T* newObject) {
        PuxAssign(object, newObject);
        return *this;
    }
    PuxRef& operator=(const PuxRef& other) { return *this = other.object; }
    PuxRef& operator=(PuxRef&& other) noexcept {
        if (this != &other) {
            T* old = object;
            object = std::exchange(other.object, nullptr);
            PuxRelease(old);
        }
        return *this;
    }

    void adopt(T* owned) {
        T* old = object;
        object = owned;
        PuxRelease(old);
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

// Marks a freshly constructed object as never counted.
template <class T>
inline T* PuxMakeImmortal(T* object) {
    if (object != nullptr) object->refCount.fetch_or(PuxImmortalFlag, std::memory_order_relaxed);
    return object;
}

template <class T>
inline T* PuxTrackObject(T* object);

// The creation idiom: zeroed memory, constructor (count 1), tracker, then the current pool.
template <class T, class... Args>
inline T* PuxNew(Args&&... args) {
    return PuxAutorelease(PuxTrackObject(new T(std::forward<Args>(args)...)));
}

// For objects that their creator keeps: tracked, count 1 owned by the caller.
template <class T, class... Args>
inline T* PuxNewKept(Args&&... args) {
    return PuxTrackObject(new T(std::forward<Args>(args)...));
}

// The object that stands for null inside containers and the script bridge.
class PuxNullObject : public PuxObject {
public:
    PuxNullObject() { type = PuxTypeNullObject; }
    const char* className() override { return "PuxNullObject"; }
};
PuxNullObject* PuxNull();

// Carries a raw pointer it does not own.
class PuxPointer : public PuxObject {
public:
    explicit PuxPointer(void* pointer) : pointer(pointer) {}
    const char* className() override { return "PuxPointer"; }
    void* pointer;
};
PuxPointer* PuxPointerWith(void* pointer);

void PuxLiveObjectAdd(PuxObject* object, uint64_t tag, const char* sourcePath, int32_t line);

template <class T>
inline T* PuxTrackObject(T* object) {
    if (object != nullptr) PuxLiveObjectAdd(object, 0, nullptr, -1);
    return object;
}
