// Objects: allocation from the small-object pools or kz_malloc, the init and finalize chains and
// counting. The count word stays a plain field of the header; std::atomic_ref makes every change
// of a shared object one atomic operation on it. The pools and zombie mode are fixed by
// KZRuntimeInit before other threads run.
#include "runtime/KZObject.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZNodePool.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZSpinLock.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// Pool i holds blocks of 32 << i bytes.
constexpr uint32_t smallObjectPoolCount = 4;
constexpr uint64_t smallObjectPoolFirstChunk = 2048;
KZNodePool smallObjectPools[smallObjectPoolCount];
// The largest size a pool serves: 0 while the pools are off.
size_t largestPooledSize = 0;
bool zombieMode = false;

std::atomic_ref<uint32_t> countWordOf(void* object) {
    return std::atomic_ref<uint32_t>(static_cast<KZObject*>(object)->countWord);
}

bool isStatic(void* object) {
    return (countWordOf(object).load(std::memory_order_relaxed) & KZObjectStaticBit) != 0;
}

// The init chain from `start` upwards, reported as `operation` when it passes a class that
// forbids passing over it.
void* runInitChain(void* object, KZClass* start, const char* operation) {
    for (KZClass* cls = start; cls != nullptr; cls = cls->superclass) {
        if (cls->init != nullptr) return cls->init(object);
        if ((cls->options & KZClassNoImplicitInit) != 0)
            KZFatalError("%s: Class '%@' has no implicit initializer.", operation, cls->name);
    }
    return object;
}

KZAllocationInterface* allocationOf(KZClass* cls) {
    return reinterpret_cast<KZAllocationInterface*>(KZGetClassInterface(cls, KZSelector_Allocation()));
}

} // namespace

void KZSetZombieMode(bool on) {
    zombieMode = on;
}

void KZInitSmallObjectPools() {
    for (uint32_t i = 0; i < smallObjectPoolCount; i++)
        KZNodePoolInit(&smallObjectPools[i], 32u << i, smallObjectPoolFirstChunk);
    largestPooledSize = 32u << (smallObjectPoolCount - 1);
}

void* KZAlloc(KZClass* cls, size_t extraBytes) {
    if (cls == nullptr) return nullptr;
    return allocationOf(cls)->alloc(cls, extraBytes);
}

void* KZInit(void* object) {
    if (object == nullptr) return nullptr;
    return runInitChain(object, static_cast<KZObject*>(object)->cls, "KZInit");
}

void* KZSuperInit(void* object, KZClass* cls) {
    if (object == nullptr || cls == nullptr) return object;
    return runInitChain(object, cls, "KZSuperInit");
}

void KZFinalize(void* object) {
    if (object == nullptr) return;
    for (KZClass* cls = static_cast<KZObject*>(object)->cls; cls != nullptr; cls = cls->superclass) {
        if (cls->finalize != nullptr) cls->finalize(object);
    }
}

void KZDealloc(void* object) {
    if (object == nullptr) return;
    allocationOf(static_cast<KZObject*>(object)->cls)->dealloc(object);
}

void* KZAllocObject(KZClass* cls, size_t extraBytes) {
    if (cls == nullptr) {
        KZWarning("KZAllocObject: Specified class object is NULL.");
        return nullptr;
    }
    if (cls->instanceSize < sizeof(KZObject))
        KZFatalError("KZAllocObject: Requested struct size is smaller than KZObject.");
    if ((cls->options & KZClassAbstract) != 0)
        KZFatalError("KZAllocObject: Class '%@' is an abstract base class", cls->name);
    KZ_REQUIRE(extraBytes <= SIZE_MAX - cls->instanceSize);

    const size_t size = cls->instanceSize + extraBytes;
    void* block = nullptr;
    uint32_t poolIndex = 0;
    if (size <= largestPooledSize) {
        while (smallObjectPools[poolIndex].blockSize < size)
            poolIndex++;
        block = KZNodePoolAllocAtomic(&smallObjectPools[poolIndex]);
        poolIndex++;
    } else {
        block = kz_malloc(size);
        if (block == nullptr) return nullptr;
    }
    // The extra bytes too: callers such as variable numbers made without a value read them as
    // zeros.
    std::memset(block, 0, size);

    KZObject* object = static_cast<KZObject*>(block);
    object->cls = static_cast<KZClass*>(KZRetain(cls));
    object->countWord = 1 | (poolIndex << KZObjectPoolIndexShift);
    if ((cls->options & KZClassStaticInstances) != 0) object->countWord |= KZObjectStaticBit;
    return object;
}

void KZDeallocObject(void* object) {
    KZObject* header = static_cast<KZObject*>(object);
    KZClass* cls = header->cls;
    if (zombieMode) {
        // The memory stays, so that a use of the dead object meets a class with no interfaces
        // but the defaults and names what it was when there is room to keep the old class.
        header->cls = KZZombieClass();
        if (cls->instanceSize >= sizeof(KZObject) + sizeof(KZClass*)) {
            std::memcpy(header + 1, &cls, sizeof cls);
        } else {
            KZRelease(cls);
        }
        return;
    }
    const uint32_t poolIndex = (header->countWord & KZObjectPoolIndexMask) >> KZObjectPoolIndexShift;
    if (poolIndex != 0) {
        KZNodePoolFreeAtomic(&smallObjectPools[poolIndex - 1], object);
    } else {
        kz_free(object);
    }
    KZRelease(cls);
}

void* KZRetain(void* object) {
    if (object == nullptr || isStatic(object)) return object;
    countWordOf(object).fetch_add(1, std::memory_order_relaxed);
    return object;
}

namespace {

// The at-zero sequence after the weak target was cleared and the record removed.
void destroy(void* object) {
    KZFinalize(object);
    KZDealloc(object);
}

} // namespace

void* KZRelease(void* object) {
    if (object == nullptr || isStatic(object)) return nullptr;
    std::atomic_ref<uint32_t> countWord = countWordOf(object);
    // The decrement is a compare-and-swap on a word whose metadata bit is clear, so that a record
    // made meanwhile on another thread is never passed over: its weak target must be cleared
    // under its flag in the same step as the decrement to zero.
    uint32_t word = countWord.load(std::memory_order_acquire);
    while ((word & KZObjectMetadataBit) == 0) {
        if (countWord.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel)) {
            if (((word - 1) & KZObjectCountMask) == 0) destroy(object);
            return nullptr;
        }
    }
    KZMetadata* metadata = KZGetMetadata(object);
    bool reachedZero = false;
    {
        const KZSpinLockGuard guard(&metadata->lock);
        const uint32_t before = countWord.fetch_sub(1, std::memory_order_acq_rel);
        reachedZero = ((before - 1) & KZObjectCountMask) == 0;
        if (reachedZero) metadata->target = nullptr;
    }
    if (reachedZero) {
        KZRemoveMetadata(metadata);
        destroy(object);
    }
    return nullptr;
}

void* KZTryRelease(void* object) {
    if (object == nullptr || isStatic(object)) return object;
    std::atomic_ref<uint32_t> countWord = countWordOf(object);
    uint32_t word = countWord.load(std::memory_order_acquire);
    if ((word & KZObjectMetadataBit) == 0) {
        if ((word & KZObjectCountMask) != 1) return object;
        if (!countWord.compare_exchange_strong(word, word & ~KZObjectCountMask, std::memory_order_acq_rel))
            return object;
        destroy(object);
        return nullptr;
    }
    KZMetadata* metadata = KZGetMetadata(object);
    bool swapped = false;
    {
        const KZSpinLockGuard guard(&metadata->lock);
        word = countWord.load(std::memory_order_acquire);
        swapped =
            (word & KZObjectCountMask) == 1 &&
            countWord.compare_exchange_strong(word, word & ~KZObjectCountMask, std::memory_order_acq_rel);
        if (swapped) metadata->target = nullptr;
    }
    if (!swapped) return object;
    KZRemoveMetadata(metadata);
    destroy(object);
    return nullptr;
}
