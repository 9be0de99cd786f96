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
    // The order fixes the order in which the names are registered.
    makeInOrder(KZArrayClass, KZMutableArrayClass, KZBinaryTreeClass, KZMutableBinaryTreeClass,
                KZSelector_Collection, KZSelector_KeyedCollection, KZSelector_Dictionary, KZHashTableClass,
                KZMutableHashTableClass, KZGraphClass, KZGraphEdgeClass, KZLinkedListClass,
                KZMutableLinkedListClass, KZSelector_List, KZSelector_Set, KZBooleanClass, KZDataClass,
                KZMutableDataClass, KZNumberClass, KZPairClass, KZStringClass, KZConstantStringClass,
                KZMutableStringClass, KZStructClass, KZThreadClass, KZThreadPoolClass, KZMutexClass,
                KZConditionClass, KZReadWriteLockClass, KZSemaphoreClass, KZEggArchiverClass,
                KZEggUnarchiverClass, KZEnumClass, KZFileClass, KZPredicateClass, KZSelector_Property);
}
