// Objects and classes on a started runtime: instance sizes, pool indexes and zeroed blocks,
// static instances, counting, the init and finalize chains, what a second start-up leaves
// alone, and the allocations and subclasses the runtime refuses.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Builds a class through KZNewClass with a null first argument and wraps it in an owning handle,
// so each test's classes go away when their handle leaves scope; options, init and finalize
// default to none.
KZOwned<KZClass> objectNewClass(KZClass* superclass, uint32_t instanceSize, uint32_t options = 0,
                                KZInitFunction init = nullptr, KZFinalizeFunction finalize = nullptr) {
    return own<KZClass>(KZNewClass(nullptr, superclass, instanceSize, options, init, finalize));
}

// A zero instance size makes the class inherit its superclass's size: 16 bytes under KZObject or
// under no superclass at all, and 40 bytes under a 40-byte class.
TEST(KZObject, InstanceSizeZeroTakesTheSuperclassSize) {
    KZOwned<KZClass> sized = objectNewClass(KZObjectClass(), 40);
    struct Case {
        const char* name;
        KZClass* superclass;
        uint32_t expected;
    };
    const Case cases[] = {
        {"KZObject", KZObjectClass(), 16},
        {"a 40-byte class", sized.get(), 40},
        {"no superclass", nullptr, 16},
    };
    for (const Case& c : cases) {
        KZOwned<KZClass> cls = objectNewClass(c.superclass, 0);
        EXPECT_EQ(cls->instanceSize, c.expected) << c.name;
        // A zero-extra allocation followed by KZInit must leave one reference on the count word
        // and point at the new class.
        KZOwned<KZObject> object = own<KZObject>(KZInit(KZAllocObject(cls.get(), 0)));
        EXPECT_EQ(object->cls, cls.get()) << c.name;
        EXPECT_EQ(countWordOf(object.get()) & KZObjectCountMask, 1u) << c.name;
        if (c.superclass == nullptr) KZDeallocObject(object.release()); // a bare root class has no Allocation
    }
}

// Each block is dirtied and released before the same size is asked for again, so a pooled block
// comes back from its pool's free list and a large one from a sanitizer-filled allocation.
TEST(KZObject, BlocksComeFromTheSmallestFittingPoolAndWhollyZeroed) {
    // With a 24-byte class the block size is 24 plus the extra bytes, so the cases mark the pool
    // edges: 32 bytes is the last size for pool 1, 33 to 64 bytes go to pool 2, 256 bytes is the
    // last pooled size in pool 4, and from 257 bytes on the block has index 0.
    KZOwned<KZClass> cls = objectNewClass(KZObjectClass(), 24);
    struct Case {
        size_t extraBytes;
        uint32_t poolIndex;
    };
    // For example, 9 extra bytes make 33 bytes, one past pool 1, so index 2 is expected.
    const Case cases[] = {{0, 1}, {8, 1}, {9, 2}, {40, 2}, {100, 3}, {200, 4}, {232, 4}, {233, 0}, {300, 0}};
    for (const Case& c : cases) {
        const size_t size = 24 + c.extraBytes;
        void* first = KZAlloc(cls.get(), c.extraBytes);
        EXPECT_EQ(poolIndexOf(first), c.poolIndex) << c.extraBytes;
        // Only the bytes after the KZObject header are dirtied, which keeps the class pointer and
        // count word intact for the release that follows.
        std::memset(static_cast<char*>(first) + sizeof(KZObject), 0xAB, size - sizeof(KZObject));
        KZRelease(first);

        KZOwned<void> second = own<void>(KZAlloc(cls.get(), c.extraBytes));
        const unsigned char* bytes = static_cast<const unsigned char*>(second.get());
        size_t nonZero = 0;
        // The header is skipped because it holds the class and count word, not zeroed payload.
        for (size_t i = sizeof(KZObject); i < size; i++)
            nonZero += bytes[i] != 0;
        EXPECT_EQ(nonZero, 0u) << c.extraBytes;
    }
}

// Counts finalizer calls; each loop pass resets it before allocating.
int objectFinalizerCalls = 0;
void objectCountFinalizer(void*) {
    objectFinalizerCalls++;
}

// A class with KZClassStaticInstances gives instances whose count word stays fixed through retains
// and releases and whose finalizer never runs.
TEST(KZObject, StaticInstancesAreNeverCountedNorFinalized) {
    KZOwned<KZClass> cls =
        objectNewClass(KZObjectClass(), 0, KZClassStaticInstances, nullptr, objectCountFinalizer);
    for (size_t extraBytes : {0, 400}) {
        objectFinalizerCalls = 0;
        void* instance = KZAlloc(cls.get(), extraBytes);
        // No extra bytes give a 16-byte block from pool 1, while 400 extra bytes give 416 bytes,
        // past the pooled sizes, hence index 0.
        const uint32_t poolIndex = extraBytes == 0 ? 1 : 0;
        // The count word holds nothing but the static word and the pool index, so no reference
        // count is kept.
        EXPECT_EQ(countWordOf(instance), KZStaticCountWord | (poolIndex << KZObjectPoolIndexShift));
        EXPECT_EQ(KZRetain(instance), instance);
        EXPECT_EQ(KZRelease(instance), nullptr);
        // An unbalanced second release must not reach a finalizer or change the word either.
        KZRelease(instance);
        EXPECT_EQ(countWordOf(instance), KZStaticCountWord | (poolIndex << KZObjectPoolIndexShift));
        EXPECT_EQ(objectFinalizerCalls, 0);
        KZDealloc(instance); // the test's own clean-up: nothing frees a static instance
    }
}

// Each of the runtime's own records, classes, selectors and defaults alike, carries exactly the
// static count word with no pool bits, and retain and release leave it so.
TEST(KZObject, StaticRecordsCarryTheStaticCountWord) {
    void* const records[] = {KZRootClass(),        KZClassClass(),        KZSelectorClass(),
                             KZInterfaceClass(),   KZMsgHandlerClass(),   KZMetadataClass(),
                             KZObjectClass(),      KZZombieClass(),       KZSelector_Comparison(),
                             KZSelector_Locking(), KZDefaultAllocation(), KZDefaultDescription()};
    for (void* record : records) {
        EXPECT_EQ(countWordOf(record), KZStaticCountWord);
        KZRetain(record);
        KZRelease(record);
        EXPECT_EQ(countWordOf(record), KZStaticCountWord);
    }
    // Retain and release accept null and hand null back.
    EXPECT_EQ(KZRetain(nullptr), nullptr);
    EXPECT_EQ(KZRelease(nullptr), nullptr);
}

// Records finalizer order, one letter per class.
std::string finalized;
void finalizeA(void*) {
    finalized += 'A';
}
void finalizeB(void*) {
    finalized += 'B';
}
void finalizeC(void*) {
    finalized += 'C';
}

// C derives from B, which derives from A.
TEST(KZObject, TheLastReleaseRunsEveryFinalizerOnceMostDerivedFirst) {
    KZOwned<KZClass> a = objectNewClass(KZObjectClass(), 0, 0, nullptr, finalizeA);
    KZOwned<KZClass> b = objectNewClass(a.get(), 0, 0, nullptr, finalizeB);
    KZOwned<KZClass> c = objectNewClass(b.get(), 0, 0, nullptr, finalizeC);
    finalized.clear();
    void* object = KZInit(KZAlloc(c.get(), 0));
    EXPECT_EQ(countWordOf(c.get()) & KZObjectCountMask, 2u); // the instance holds its class
    KZRetain(object);
    KZRelease(object);
    // A matched retain and release leaves the object alive, so no finalizer has run yet.
    EXPECT_EQ(finalized, "");
    KZRelease(object);
    // The last release runs C's finalizer, then B's, then A's, each once.
    EXPECT_EQ(finalized, "CBA");
    // Freeing the instance drops its hold on the class, leaving only the handle's reference.
    EXPECT_EQ(countWordOf(c.get()) & KZObjectCountMask, 1u);
}

// Records which init functions ran, in order; cleared in SetUp because it outlives each test.
std::string initialized;
void* initA(void* object) {
    initialized += 'A';
    return object;
}
void* initC(void* object) {
    initialized += 'C';
    return object;
}
// An init function that gives null, to show KZInit passing its result back.
void* refuse(void*) {
    return nullptr;
}

// C (init) -> B (no init, no implicit init) -> A (init) -> KZObject.
class KZInitChain : public ::testing::Test {
protected:
    // The threadsafe style makes a death test's child re-run the test from the start instead of
    // forking mid-test.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        initialized.clear();
    }
    // Members are built in declaration order before SetUp, each class on the one above; the object
    // is allocated but left uninitialized.
    KZOwned<KZClass> a = objectNewClass(KZObjectClass(), 0, 0, initA);
    KZOwned<KZClass> b = objectNewClass(a.get(), 0, KZClassNoImplicitInit);
    KZOwned<KZClass> c = objectNewClass(b.get(), 0, 0, initC);
    KZOwned<void> object = own<void>(KZAlloc(c.get(), 0));
};

// KZInit stops at C's own init, so A's never runs; KZSuperInit starts its search at the given
// class, here A.
TEST_F(KZInitChain, InitRunsTheNearestInitFunctionOnly) {
    EXPECT_EQ(KZInit(object.get()), object.get());
    EXPECT_EQ(initialized, "C");
    EXPECT_EQ(KZSuperInit(object.get(), a.get()), object.get());
    EXPECT_EQ(initialized, "CA");
    EXPECT_EQ(KZInit(nullptr), nullptr);
    EXPECT_EQ(KZSuperInit(nullptr, a.get()), nullptr);
    // A null class makes KZSuperInit run nothing and return the object.
    EXPECT_EQ(KZSuperInit(object.get(), nullptr), object.get());
}

TEST_F(KZInitChain, WithoutInitFunctionsTheObjectComesBackUnchanged) {
    KZOwned<KZClass> plain = objectNewClass(KZObjectClass(), 0);
    KZOwned<KZClass> refusing = objectNewClass(KZObjectClass(), 0, 0, refuse);
    // No class in this chain has an init function, so KZInit returns the object as it is; the
    // object is released by hand because nothing owns it.
    void* instance = KZAlloc(plain.get(), 0);
    EXPECT_EQ(KZInit(instance), instance);
    KZRelease(instance);
    KZOwned<void> refused = own<void>(KZAlloc(refusing.get(), 0));
    // The init's null result is what KZInit returns, while the handle still frees the block.
    EXPECT_EQ(KZInit(refused.get()), nullptr);
}

TEST_F(KZInitChain, PassingOverANoImplicitInitClassEndsTheProcess) {
    // Starting at B, which has no init, means passing over a class marked KZClassNoImplicitInit,
    // and that aborts.
    EXPECT_EXIT(KZSuperInit(object.get(), b.get()), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZSuperInit: Class '.*' has no implicit initializer\\.\n$");
    KZOwned<void> bInstance = own<void>(KZAlloc(b.get(), 0));
    // The same happens when an instance of B itself is initialized.
    EXPECT_EXIT(KZInit(bInstance.get()), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZInit: Class '.*' has no implicit initializer\\.\n$");
}

// Repeating start-up with other settings must keep the interface table, pooling and the zombie
// setting from the first start-up.
TEST(KZObject, ASecondStartUpChangesNothing) {
    KZOwned<KZClass> cls = objectNewClass(KZObjectClass(), 0);
    KZInterface* comparison = KZGetInterface(cls.get(), KZSelector_Comparison());
    KZRuntimeInit(0); // pools off
    KZRuntimeInit(2); // zombie mode on
    EXPECT_EQ(KZGetInterface(cls.get(), KZSelector_Comparison()), comparison);
    void* first = KZAlloc(cls.get(), 0);
    // Still pooled despite the later call asking for pools off.
    EXPECT_EQ(poolIndexOf(first), 1u);
    const uintptr_t firstAddress = reinterpret_cast<uintptr_t>(first);
    KZRelease(first);
    // Without zombies the block went back to its pool, which hands it out again first.
    KZOwned<void> second = own<void>(KZAlloc(cls.get(), 0));
    // Getting the same address back shows no zombie kept the block.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second.get()), firstAddress);
}

using KZObjectMessages = ChannelRecorderTest;

// Two null allocations record one warning, worded for KZAllocObject, and both return null.
TEST_F(KZObjectMessages, AllocatingANullClassWarnsAndGivesNull) {
    EXPECT_EQ(KZAllocObject(nullptr, 8), nullptr);
    EXPECT_EQ(KZAlloc(nullptr, 8), nullptr);
    EXPECT_EQ(texts(RecordedChannel::Warning),
              std::vector<std::string>{"WARNING: KZAllocObject: Specified class object is NULL.\n"});
}

// Abstract classes, instance sizes below KZObject's 16 bytes, and subclasses of sealed classes all
// abort.
TEST(KZObjectDeathTest, RefusedClassesEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KZOwned<KZClass> abstract = objectNewClass(KZObjectClass(), 0, KZClassAbstract);
    EXPECT_EXIT(KZAlloc(abstract.get(), 0), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZAllocObject: Class '.*' is an abstract base class\n$");
    KZOwned<KZClass> tooSmall = objectNewClass(KZObjectClass(), 8);
    EXPECT_EXIT(KZAlloc(tooSmall.get(), 0), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZAllocObject: Requested struct size is smaller than KZObject\\.\n$");
    KZOwned<KZClass> sealed = objectNewClass(KZObjectClass(), 0, KZClassNoSubclasses);
    EXPECT_EXIT(objectNewClass(sealed.get(), 0), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZNewClass: Class '.*' does not allow subclasses\\.\n$");
    // The root class counts as abstract too.
    EXPECT_EXIT(KZAlloc(KZRootClass(), 0), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZAllocObject: Class '.*' is an abstract base class\n$");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC marks AddressSanitizer builds with this macro and Clang reports it through __has_feature.
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ADDRESS_SANITIZER)
// A 64-byte class lands in pool 2; after release the pool poisons the block, so writing its tag
// reports use-after-poison.
TEST(KZObjectDeathTest, AUseAfterReleaseOfAPooledObjectIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KZOwned<KZClass> cls = objectNewClass(KZObjectClass(), 64);
    EXPECT_DEATH(
        {
            KZObject* object = static_cast<KZObject*>(KZAlloc(cls.get(), 0));
            ASSERT_EQ(poolIndexOf(object), 2u);
            KZRelease(object);
            static_cast<volatile KZObject*>(object)->tag = 7;
        },
        "use-after-poison");
}
#endif
#undef ADDRESS_SANITIZER

} // namespace
