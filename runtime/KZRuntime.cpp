// The runtime's started state and its start-up steps. The state is written once by KZRuntimeInit
// on the main thread and read from any thread afterwards, so an atomic flag keeps the reads well
// defined.
#include "runtime/KZRuntime.h"

#include "runtime/KZArray.h"
#include "runtime/KZBinaryTree.h"
#include "runtime/KZBoolean.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZEnum.h"
#include "runtime/KZFile.h"
#include "runtime/KZGraph.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZLinkedList.h"
#include "runtime/KZLock.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPair.h"
#include "runtime/KZPredicate.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThread.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadPool.h"

#include <atomic>

namespace {

std::atomic<bool> runtimeInitialized{false};

// Calls each getter once, in order, for its effect of making its class or selector.
template <typename... Getters>
void makeInOrder(Getters... getters) {
    (getters(), ...);
}

} // namespace

void KZRuntimeInit(uint32_t flags) {
    if (runtimeInitialized.load(std::memory_order_acquire)) return;
    KZSetZombieMode((flags & 2) != 0);
    runtimeInitialized.store(true, std::memory_order_release);
    KZMainThreadContextInit();
    if ((flags & 1) != 0) KZInitSmallObjectPools();
    KZInitStaticClasses();
    KZInstallStaticClassInterfaces();
    KZInitRegistries();
    KZNameStaticRecords();
    KZNameStringClasses();
    // The main thread is adopted here, so that it is the thread recorded as the main one.
    KZThreadGetCurrentThread();
    KZInitMetadataTable();
    KZRuntimeInitStandardClasses();
}

bool KZRuntimeIsInitialized() {
    return runtimeInitialized.load(std::memory_order_acquire);
}

void KZRuntimeInitStandardClasses() {
    // Each family of standard classes adds its getters to this list, in the order of creation.
    makeInOrder(KZNumberClass, KZStringClass, KZConstantStringClass, KZMutableStringClass, KZMutexClass,
                KZConditionClass, KZReadWriteLockClass, KZSemaphoreClass, KZSelector_Collection,
                KZSelector_KeyedCollection, KZSelector_List, KZSelector_Dictionary, KZSelector_Set,
                KZPairClass, KZSelector_Property, KZArrayClass, KZMutableArrayClass, KZBinaryTreeClass,
                KZMutableBinaryTreeClass, KZHashTableClass, KZMutableHashTableClass, KZGraphClass,
                KZGraphEdgeClass, KZLinkedListClass, KZMutableLinkedListClass, KZBooleanClass, KZEnumClass,
                KZStructClass, KZDataClass, KZMutableDataClass, KZFileClass, KZThreadClass, KZThreadPoolClass,
                KZEggArchiverClass, KZEggUnarchiverClass, KZPredicateClass);
}
