// Boxed structures: the bytes are extra bytes of the object and their count lives in the tag
// word. A static placeholder stands for a structure until KZStructInit knows its size.
#include "runtime/KZStruct.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZHash.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// Each object is this record followed directly by the value's bytes, allocated as extra bytes by
// KZAllocObject; the tag is the only record of how many bytes follow.
struct KZStruct {
    KZObject header;    // tag: the byte size of the value
    KZString* semantic; // retained
};

namespace {

KZLazyClass structClass;

// Every alloc stores the same class pointer, so the stores need no order.
KZObject structPlaceholder{nullptr, KZStaticCountWord, 0};

// Points just past the record, where KZStructInit copied the value; reading it is valid only for
// objects KZStructInit allocated, with tag bytes behind the record.
void* valueOf(KZStruct* value) {
    return reinterpret_cast<char*>(value) + sizeof(KZStruct);
}

const void* valueOf(const KZStruct* value) {
    return reinterpret_cast<const char*>(value) + sizeof(KZStruct);
}

// Answers the object as a struct only when it is a kind of KZStructClass, so that equality and
// ordering against any other class take their fallback paths.
const KZStruct* asStruct(const void* object) {
    if (!KZIsKindOfClass(const_cast<void*>(object), KZStructClass())) return nullptr;
    return static_cast<const KZStruct*>(object);
}

// Gives up the semantic reference that KZStructInit took through KZCopy.
void structFinalize(void* object) {
    KZStruct* value = static_cast<KZStruct*>(object);
    value->semantic = static_cast<KZString*>(KZRelease(value->semantic));
}

// The placeholder is a static object shared by every alloc, so it must never reach
// KZDeallocObject; only real heap objects are freed.
void structDealloc(void* object) {
    if (object == nullptr || object == &structPlaceholder) return;
    KZDeallocObject(object);
}

void installStructInterfaces(KZClass* cls) {
    KZInterface* allocation = KZNewInterface(KZSelector_Allocation());
    KZAllocationInterface* allocationRecord = reinterpret_cast<KZAllocationInterface*>(allocation);
    // Alloc cannot know the value's size yet, so it hands out the placeholder, and KZStructInit
    // makes the real object once the size is known.
    allocationRecord->alloc = KZStructAllocPlaceholder;
    allocationRecord->dealloc = structDealloc;
    KZInstallClassInterface(cls, allocation);
    KZRelease(allocation);

    KZInterface* comparison = KZNewInterface(KZSelector_Comparison());
    KZComparisonInterface* compare = reinterpret_cast<KZComparisonInterface*>(comparison);
    // These lambdas adapt the untyped slot signatures to the typed struct functions; hash needs a
    // const_cast because KZStructHash takes a non-const pointer.
    compare->equal = [](const void* a, const void* b) {
        return KZStructEqual(static_cast<const KZStruct*>(a), b);
    };
    compare->compare = [](const void* a, const void* b) {
        return KZStructCompare(static_cast<const KZStruct*>(a), b);
    };
    compare->hash = [](const void* a) { return KZStructHash(static_cast<KZStruct*>(const_cast<void*>(a))); };
    KZInstallInterface(cls, comparison);
    KZRelease(comparison);

    KZInterface* description = KZNewInterface(KZSelector_Description());
    KZDescriptionInterface* descriptionRecord = reinterpret_cast<KZDescriptionInterface*>(description);
    descriptionRecord->getDescription = [](void* object) {
        return KZStructGetDescription(static_cast<KZStruct*>(object));
    };
    descriptionRecord->getSizeInBytes = KZDefaultGetSizeInBytes;
    KZInstallInterface(cls, description);
    KZRelease(description);

    KZInterface* egg = KZNewInterface(KZSelector_Egg());
    KZEggInterface* eggRecord = reinterpret_cast<KZEggInterface*>(egg);
    eggRecord->initWithEgg = [](void* object, KZEggUnarchiver* unarchiver) -> void* {
        return KZStructInitWithEgg(object, unarchiver);
    };
    // Archives the semantic and the tag-counted bytes under "semantic" and "value", the same two
    // keys KZStructInitWithEgg reads back.
    eggRecord->addToEgg = [](void* object, KZEggArchiver* archiver) {
        KZStruct* value = static_cast<KZStruct*>(object);
        KZEggAddObject(archiver, "semantic", value->semantic);
        KZEggAddBinaryData(archiver, "value", valueOf(value), value->header.tag);
    };
    KZInstallInterface(cls, egg);
    KZRelease(egg);
}

} // namespace

KZClass* KZStructClass() {
    // The definition sizes only the record; each object's value bytes are added per allocation in
    // KZStructInit.
    static const KZClassDefinition definition{
        "KZStruct", KZObjectClass,  sizeof(KZStruct),       KZClassImmutable,
        nullptr,    structFinalize, installStructInterfaces};
    return KZGetLazyClass(&structClass, definition);
}

// The extra byte count is ignored, and a subclass or any other class gets NULL, so only KZStruct
// itself can be allocated this way.
void* KZStructAllocPlaceholder(KZClass* cls, size_t) {
    if (cls != KZStructClass()) return nullptr;
    std::atomic_ref<KZClass*>(structPlaceholder.cls).store(cls, std::memory_order_relaxed);
    return &structPlaceholder;
}

// Example: a 16-byte value gives an object of sizeof(KZStruct) + 16 bytes with tag 16. The
// placeholder is never released, because it is static and the new +1 object replaces it as the
// caller's result.
KZStruct* KZStructInit(void* object, KZString* semantic, const void* bytes, size_t size) {
    if (object == nullptr) return nullptr;
    if (object != &structPlaceholder) KZFatalError("KZStructInit: Trying to initialize a non-struct object.");
    // An empty value gives NULL, and the placeholder is simply abandoned, which is harmless since
    // it owns nothing.
    if (bytes == nullptr || size == 0) return nullptr;
    // The size must fit the tag word.
    if (!KZ_CHECK(size <= UINT32_MAX)) return nullptr;
    KZStruct* value = static_cast<KZStruct*>(KZAllocObject(KZStructClass(), size));
    if (value == nullptr) return nullptr;
    value->header.tag = static_cast<uint32_t>(size);
    value->semantic = static_cast<KZString*>(KZCopy(semantic));
    std::memcpy(valueOf(value), bytes, size);
    return value;
}

KZString* KZStructGetSemantic(KZStruct* value) {
    return value != nullptr ? value->semantic : nullptr;
}

size_t KZStructGetSize(KZStruct* value) {
    return value != nullptr ? value->header.tag : 0;
}

const void* KZStructGetValuePtr(KZStruct* value) {
    return value != nullptr ? valueOf(value) : nullptr;
}

// The checks run in order: size, then semantic, then buffer. Example: a stored 8-byte value asked
// for with size 4 reports "Size mismatch 8 != 4" and answers 0 without comparing semantics.
size_t KZStructGetValue(KZStruct* value, KZString* semantic, void* buffer, size_t size) {
    if (value == nullptr) return 0;
    if (size != value->header.tag) {
        KZError("KZStructGetValue: Size mismatch %u != %u.", value->header.tag, static_cast<unsigned>(size));
        return 0;
    }
    if (!KZEqual(value->semantic, semantic)) {
        KZWarning("KZStructGetValue: Semantic mismatch '%@' != '%@'.", value->semantic, semantic);
        return 0;
    }
    if (!KZ_CHECK(buffer != NULL)) return 0;
    std::memcpy(buffer, valueOf(value), size);
    return size;
}

// Only the bytes are hashed. Equal structs always have the same bytes, so equal objects hash
// alike, even though structs with different semantics may collide.
uint64_t KZStructHash(KZStruct* value) {
    return value != nullptr ? KZStrHash64(valueOf(value), value->header.tag) : 0;
}

bool KZStructEqual(const KZStruct* value, const void* other) {
    const KZStruct* that = asStruct(other);
    if (value == nullptr || that == nullptr) return false;
    return KZEqual(value->semantic, that->semantic) && value->header.tag == that->header.tag &&
           std::memcmp(valueOf(value), valueOf(that), value->header.tag) == 0;
}

// Either side not being a struct falls back to pointer order. Sizes are compared before the bytes,
// so memcmp only runs over a length both values have. Example: a 4-byte and an 8-byte value with
// the same semantic order -1 whatever their bytes, and memcmp's answer is passed on as is, with
// only its sign meaningful.
int32_t KZStructCompare(const KZStruct* value, const void* other) {
    const KZStruct* that = asStruct(other);
    if (value == nullptr || that == nullptr) return KZPointerCompare(value, other);
    const int32_t order = KZStringCompare(value->semantic, that->semantic);
    if (order != 0) return order;
    if (value->header.tag != that->header.tag) return value->header.tag < that->header.tag ? -1 : 1;
    return std::memcmp(valueOf(value), valueOf(that), value->header.tag);
}

KZString* KZStructGetDescription(KZStruct* value) {
    // A mutable string is built and then answered as a plain KZString; the class name comes first,
    // then the semantic in parentheses.
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    KZStringAppendFormat(text, "%@ (%@)", KZGetClassName(value), KZStructGetSemantic(value));
    return static_cast<KZString*>(KZAutorelease(text));
}

// Same placeholder rule as KZStructInit. When the egg yields no bytes or a zero size,
// KZStructInit's empty-value rule answers NULL.
KZStruct* KZStructInitWithEgg(void* object, KZEggUnarchiver* unarchiver) {
    if (object == nullptr) return nullptr;
    if (object != &structPlaceholder) KZFatalError("KZStructInit: Trying to initialize a non-struct object.");
    void* semantic = KZEggGetObject(unarchiver, "semantic");
    // Only a string names a semantic; anything else in its place is dropped.
    if (!KZIsKindOfClass(semantic, KZStringClass())) semantic = nullptr;
    size_t size = 0;
    const void* bytes = KZEggGetBinaryDataPtr(unarchiver, "value", &size);
    return KZStructInit(object, static_cast<KZString*>(semantic), bytes, size);
}
