// The resource protocol on recording resources: the flag rules of init, the lock word and the
// write protocol with its stamps, deferred commit, the evicted-then-written rule, residency marks,
// upload bytes, tasks and the disk-cache bits.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "runtime/KZClass.h"
#include "runtime/KZLock.h"
#include "runtime/KZThreadPool.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Holds one reference to a runtime object and releases it at scope end, so devices, resources,
// pools and caches are freed even when an ASSERT leaves a test early. Copying is deleted so that
// one reference is never released twice.
template <typename Object>
struct GraphicsResourceOwned {
    explicit GraphicsResourceOwned(Object* object) : object(object) {}
    // Locals are destroyed in reverse order, so within a test each resource is released before the
    // device declared above it.
    ~GraphicsResourceOwned() { KZRelease(object); }
    GraphicsResourceOwned(const GraphicsResourceOwned&) = delete;
    GraphicsResourceOwned& operator=(const GraphicsResourceOwned&) = delete;
    Object* get() const { return object; }
    Object* object;
};

// Builds a test profile that differs from the default only in its device flags, so each case
// varies just the bits it checks.
QYTestGraphicsProfile graphicsResourceProfileWithFlags(uint32_t deviceFlags) {
    QYTestGraphicsProfile profile;
    profile.deviceFlags = deviceFlags;
    return profile;
}

// Takes the write lock and stores the bytes, but leaves the resource locked. Every caller follows
// with QYGraphicsResourceUnlock, and the stamps change and any commit happens there: the
// UnlockChanged test shows that taking the lock alone leaves updateStamp as it was.
void write(QYGraphicsResource* resource, const std::vector<uint8_t>& bytes) {
    QYGraphicsResourceLock(resource, true);
    QYTestGraphicsResourceSetData(resource, bytes.data(), bytes.size());
}

class ResourceTest : public ::testing::Test {
protected:
    // Empties the shared report recorder before each test, so report counts below see only that
    // test's own reports.
    void SetUp() override { QYReportRecorderClear(); }
};

// One row of the init table: the flags given to the resource, the device's flags, whether the
// device gets a thread pool, and the flags and lastUsedSerial that init must leave.
struct FlagCase {
    uint32_t resourceFlags;
    uint32_t deviceFlags;
    bool withPool;
    uint32_t expectedFlags;
    uint64_t expectedSerial;
};

// Each row builds a new device and resource, so no state carries from one row to the next.
TEST_F(ResourceTest, InitAppliesTheFlagRulesInOrder) {
    constexpr uint64_t pinned = QYGraphicsResourcePinnedSerial;
    const FlagCase cases[] = {
        // Readable back clears drop and evictable, is pinned, and is deferred on a tracking device.
        {0x2 | 0x8 | 0x10, 4, false, 0x2 | 0x400000, pinned},
        // Without device flag 4 only writable or readable resources are deferred.
        {0x2, 0, false, 0x2 | 0x400000, pinned},
        {0x1, 0, false, 0x1 | 0x400000, pinned},
        {0x10, 0, false, 0x10, 1},
        // Double-buffered resources never defer.
        {0x1 | 0x4, 4, false, 0x1 | 0x4, pinned},
        // An evictable resource keeps its CPU data on a tracking device.
        {0x8 | 0x10, 4, false, 0x10 | 0x400000, 1},
        {0x8, 4, false, 0x8 | 0x400000, pinned},
        // Device flag 8 always keeps the CPU data.
        {0x8 | 0x10, 8, false, 0x10, 1},
        // A device pool turns on asynchronous upload.
        {0x0, 0, true, 0x200000, pinned},
    };
    // One pool serves the whole table and only the last row attaches it. It is declared before the
    // loop, so it outlives every device that may hold it.
    GraphicsResourceOwned<KZThreadPool> pool(
        static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0))));
    for (const FlagCase& flagCase : cases) {
        SCOPED_TRACE(::testing::Message() << "resource flags 0x" << std::hex << flagCase.resourceFlags
                                          << ", device flags " << flagCase.deviceFlags);
        GraphicsResourceOwned<QYGraphicsDevice> device(
            QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(flagCase.deviceFlags)));
        if (flagCase.withPool) QYGraphicsDeviceSetThreadPool(device.get(), pool.get());
        GraphicsResourceOwned<QYGraphicsResource> resource(
            QYTestGraphicsResourceNew(device.get(), flagCase.resourceFlags, 16));
        // The rows check all of these at once, so a failing row shows both the flags and the
        // serial that init chose.
        EXPECT_EQ(resource.get()->flags, flagCase.expectedFlags);
        EXPECT_EQ(resource.get()->lastUsedSerial, flagCase.expectedSerial);
        // Every row expects trackingIndex 1 on a resource that is the first one made on its own
        // new device.
        EXPECT_EQ(resource.get()->trackingIndex, 1u);
        EXPECT_EQ(QYGraphicsResourceGetDevice(resource.get()), device.get());
    }
}

// On a device with no flags, a write unlock commits at once. After that, neither a read lock with
// its unlock nor an unlock of a resource that is already free moves either stamp.
TEST_F(ResourceTest, UnlockingAReadLockOrAFreeResourceLeavesBothStamps) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 16));
    write(resource.get(), {1, 2, 3});
    QYGraphicsResourceUnlock(resource.get());
    const uint64_t update = resource.get()->updateStamp;
    // Both stamps match here, so the checks below show that the later calls leave them alone
    // rather than catching up.
    ASSERT_EQ(resource.get()->commitStamp, update);

    QYGraphicsResourceLock(resource.get(), false);
    EXPECT_EQ(resource.get()->lockWord, QYGraphicsResourceReadLocked);
    // Unlock returns the lock word it found: ReadLocked the first time, then Unlocked when the
    // word was already free.
    EXPECT_EQ(QYGraphicsResourceUnlock(resource.get()), QYGraphicsResourceReadLocked);
    EXPECT_EQ(QYGraphicsResourceUnlock(resource.get()), QYGraphicsResourceUnlocked);
    EXPECT_EQ(resource.get()->lockWord, QYGraphicsResourceUnlocked);
    EXPECT_EQ(resource.get()->updateStamp, update);
    EXPECT_EQ(resource.get()->commitStamp, update);
}

// With no device flags a write unlock runs the whole GPU path inside the unlock call, in this
// order: GPU lock, upload, did-upload, commit, unlock.
TEST_F(ResourceTest, AWriteUnlockCommitsUnlessDeferred) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 48));
    write(resource.get(), {7, 8, 9});
    EXPECT_EQ(QYGraphicsResourceUnlock(resource.get()), 1u);
    // The gpu-lock line shows bytes=0, so the GPU copy is still empty at that point. Only the 3
    // stored bytes are uploaded, not the 48 the resource was created with, and the device's
    // uploadBytes counts those same 3.
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device.get()),
              "QYTestGraphicsResource gpu-lock update=1 commit=0 bytes=0\n"
              "QYTestGraphicsResource upload update=1 commit=0 bytes=3\n"
              "QYTestGraphicsResource did-upload uploaded=3\n"
              "QYTestGraphicsResource commit update=1 commit=1 bytes=3\n"
              "QYTestGraphicsResource unlock update=1 commit=1 bytes=3\n");
    EXPECT_EQ(QYTestGraphicsResourceGetGPUCopy(resource.get()), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(device.get()->uploadBytes, 3u);
}

// A budget-tracking device defers commit even for resource flags 0. Two write unlocks raise
// updateStamp to 2 while commitStamp stays 0 and the device trace stays empty, so nothing reaches
// the GPU side until QYGraphicsResourceCommit.
TEST_F(ResourceTest, ADeferredWriteUploadsOnceAtTheNextCommit) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(QYGraphicsDeviceBudgetTracking)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 48));
    ASSERT_NE(resource.get()->flags & QYGraphicsResourceDeferredCommit, 0u);
    write(resource.get(), {1});
    QYGraphicsResourceUnlock(resource.get());
    write(resource.get(), {1, 2});
    EXPECT_EQ(QYGraphicsResourceUnlock(resource.get()), QYGraphicsResourceWriteLocked);
    EXPECT_EQ(resource.get()->updateStamp, 2u);
    EXPECT_EQ(resource.get()->commitStamp, 0u);
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device.get()), "");

    // The first commit uploads the latest bytes once. The second commit finds commitStamp already
    // equal to updateStamp and skips the upload, so the upload count stays 1. Both calls return
    // the commit stamp, 2.
    EXPECT_EQ(QYGraphicsResourceCommit(resource.get()), 2u);
    EXPECT_EQ(QYGraphicsResourceCommit(resource.get()), 2u);
    EXPECT_EQ(QYTestGraphicsResourceGetUploadCount(resource.get()), 1u);
    EXPECT_EQ(QYTestGraphicsResourceGetGPUCopy(resource.get()), (std::vector<uint8_t>{1, 2}));
    // The second commit only takes and frees the GPU lock.
    const std::string trace = QYTestGraphicsDeviceGetTrace(device.get());
    // The searched run begins with the unlock that closes the first commit, followed by the second
    // commit's lock, commit and unlock, with no upload lines between them.
    EXPECT_NE(trace.find("QYTestGraphicsResource unlock update=2 commit=2 bytes=2\n"
                         "QYTestGraphicsResource gpu-lock update=2 commit=2 bytes=2\n"
                         "QYTestGraphicsResource commit update=2 commit=2 bytes=2\n"
                         "QYTestGraphicsResource unlock update=2 commit=2 bytes=2\n"),
              std::string::npos)
        << trace;
}

// Eviction drops the GPU copy, zeroes commitStamp and marks the serial as evicted. A later write
// on this device is not deferred, so its unlock first sets the serial back to Unused, which makes
// the resource evictable again, and then commits the new bytes at once.
TEST_F(ResourceTest, AnEvictedResourceWrittenWithoutDeferralBecomesEvictableBeforeItCommits) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(QYGraphicsDeviceEvictionOnly)));
    GraphicsResourceOwned<QYGraphicsResource> resource(
        QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 48));
    write(resource.get(), {5, 6});
    QYGraphicsResourceUnlock(resource.get());
    QYGraphicsDeviceEvictUnusedResources(device.get());
    ASSERT_EQ(resource.get()->lastUsedSerial, QYGraphicsResourceEvictedSerial);
    ASSERT_EQ(resource.get()->commitStamp, 0u);
    ASSERT_TRUE(QYTestGraphicsResourceGetGPUCopy(resource.get()).empty());

    write(resource.get(), {5, 6, 7});
    QYGraphicsResourceUnlock(resource.get());
    EXPECT_EQ(resource.get()->lastUsedSerial, QYGraphicsResourceUnusedSerial);
    EXPECT_EQ(resource.get()->commitStamp, resource.get()->updateStamp);
    EXPECT_EQ(QYTestGraphicsResourceGetGPUCopy(resource.get()), (std::vector<uint8_t>{5, 6, 7}));
}

// MarkUsed keeps the higher serial, so 110 after 120 is ignored. A resource without the evictable
// bit is pinned at init and MarkUsed leaves it pinned. Unpinning an evictable resource sets it to
// the Unused serial, not back to 121.
TEST_F(ResourceTest, MarkUsedOnlyRaisesTheSerialAndPinnedStaysPinned) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> evictable(
        QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 4));
    QYGraphicsResourceMarkUsed(evictable.get(), 120);
    QYGraphicsResourceMarkUsed(evictable.get(), 110);
    EXPECT_EQ(evictable.get()->lastUsedSerial, 120u);
    QYGraphicsResourceMarkUsed(evictable.get(), 121);
    EXPECT_EQ(evictable.get()->lastUsedSerial, 121u);

    GraphicsResourceOwned<QYGraphicsResource> pinned(QYTestGraphicsResourceNew(device.get(), 0, 4));
    QYGraphicsResourceMarkUsed(pinned.get(), 500);
    EXPECT_EQ(pinned.get()->lastUsedSerial, QYGraphicsResourcePinnedSerial);

    QYGraphicsResourceSetPinned(evictable.get(), true);
    EXPECT_EQ(evictable.get()->lastUsedSerial, QYGraphicsResourcePinnedSerial);
    QYGraphicsResourceSetPinned(evictable.get(), false);
    EXPECT_EQ(evictable.get()->lastUsedSerial, QYGraphicsResourceUnusedSerial);
    // Without the evictable bit unpinning still pins.
    QYGraphicsResourceSetPinned(pinned.get(), false);
    EXPECT_EQ(pinned.get()->lastUsedSerial, QYGraphicsResourcePinnedSerial);
}

// UnlockChanged on a resource that holds no write lock raises one fatal report, code 1003, and
// returns with the word still unlocked.
TEST_F(ResourceTest, UnlockChangedWithoutTheWriteLockReportsAndReturns) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(QYGraphicsDeviceBudgetTracking)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 4));
    QYGraphicsResourceUnlockChanged(resource.get(), true);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelFatal);
    EXPECT_EQ(reports[0].code, 1003u);
    EXPECT_EQ(reports[0].text, "Updating a graphics resource without a read-write lock.");
    EXPECT_EQ(resource.get()->lockWord, QYGraphicsResourceUnlocked);

    // Unchanged frees the word without a stamp.
    QYGraphicsResourceLock(resource.get(), true);
    // The stamp is read after the lock is taken, so the comparison below isolates the effect of
    // UnlockChanged with false.
    const uint64_t update = resource.get()->updateStamp;
    QYGraphicsResourceUnlockChanged(resource.get(), false);
    EXPECT_EQ(resource.get()->lockWord, QYGraphicsResourceUnlocked);
    EXPECT_EQ(resource.get()->updateStamp, update);
    // The unchanged unlock adds no second report.
    EXPECT_EQ(QYReportRecorderGetReports().size(), 1u);
}

// The runtime's generic locking interface maps lock to the write lock and unlock to a full write
// unlock. On this device with no flags that unlock commits, so commitStamp becomes 1.
TEST_F(ResourceTest, TheLockingInterfaceTakesTheWriteLockAndUnlocks) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 4));
    auto* locking =
        reinterpret_cast<KZLockingInterface*>(KZGetInterface(resource.get(), KZSelector_Locking()));
    locking->lock(resource.get());
    EXPECT_EQ(resource.get()->lockWord, QYGraphicsResourceWriteLocked);
    locking->unlock(resource.get());
    EXPECT_EQ(resource.get()->lockWord, QYGraphicsResourceUnlocked);
    EXPECT_EQ(resource.get()->commitStamp, 1u);
}

// SetAsyncUpload(true) is refused while the device has no pool. Once a pool is attached, true sets
// the bit and false clears it.
TEST_F(ResourceTest, FlagSettersAndUploadBytes) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 4));
    QYGraphicsResourceSetAsyncUpload(resource.get(), true);
    EXPECT_EQ(resource.get()->flags & QYGraphicsResourceAsyncUpload, 0u) << "no pool, no asynchronous upload";
    GraphicsResourceOwned<KZThreadPool> pool(
        static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0))));
    QYGraphicsDeviceSetThreadPool(device.get(), pool.get());
    QYGraphicsResourceSetAsyncUpload(resource.get(), true);
    EXPECT_NE(resource.get()->flags & QYGraphicsResourceAsyncUpload, 0u);
    QYGraphicsResourceSetAsyncUpload(resource.get(), false);
    EXPECT_EQ(resource.get()->flags & QYGraphicsResourceAsyncUpload, 0u);

    QYGraphicsResourceSetDeferredCommit(resource.get(), true);
    EXPECT_NE(resource.get()->flags & QYGraphicsResourceDeferredCommit, 0u);
    // The 10 bytes are counted. After the resource is excluded from bandwidth, the 100 bytes are
    // not. ResetUploadBytes returns the running total and zeroes it, so the second reset returns
    // 0.
    QYGraphicsResourceAddUploadBytes(resource.get(), 10);
    QYGraphicsResourceSetExcludedFromBandwidth(resource.get(), true);
    QYGraphicsResourceAddUploadBytes(resource.get(), 100);
    EXPECT_EQ(QYGraphicsDeviceResetUploadBytes(device.get()), 10u);
    EXPECT_EQ(QYGraphicsDeviceResetUploadBytes(device.get()), 0u);
}

// Each call takes a null resource and returns zero or false, with nothing to lock or record.
TEST_F(ResourceTest, NullResourcesAreIgnored) {
    QYGraphicsResource* none = nullptr;
    QYGraphicsResourceLock(none, true);
    EXPECT_EQ(QYGraphicsResourceUnlock(none), 0u);
    EXPECT_EQ(QYGraphicsResourceCommit(none), 0u);
    EXPECT_EQ(QYGraphicsResourceGetSize(none), 0u);
    EXPECT_FALSE(QYGraphicsResourceIsResident(none));
    QYGraphicsResourceMarkUsed(none, 5);
    EXPECT_EQ(QYGraphicsResourceSubmitTask(none, nullptr, nullptr), 0u);
}

// Runs on whichever thread the device chooses and records which it was.
std::atomic<int> tasksRun{0};

// Resource tasks take two pointers and device tasks take one. Both kinds only bump the shared
// counter, so the test can tell whether and how often each ran.
void countTask(void*, void*) {
    tasksRun++;
}

void countDeviceTask(void*) {
    tasksRun++;
}

// Without a pool, both submit calls run the task before they return and return 0, so the counter
// is already 2.
TEST_F(ResourceTest, TasksRunInlineWithoutAPoolAndOnThePoolWithOne) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 4));
    tasksRun = 0;
    EXPECT_EQ(QYGraphicsResourceSubmitTask(resource.get(), countTask, nullptr), 0u);
    EXPECT_EQ(QYGraphicsResourceSubmitDeviceTask(resource.get(), countDeviceTask, nullptr), 0u);
    EXPECT_EQ(tasksRun, 2);

    GraphicsResourceOwned<KZThreadPool> pool(
        static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0))));
    KZThreadPoolSetThreadCount(pool.get(), 2);
    QYGraphicsDeviceSetThreadPool(device.get(), pool.get());
    // The device reports the pool's thread count once the pool is attached.
    EXPECT_EQ(QYGraphicsDeviceGetTaskThreadCount(device.get()), 2);
    // An async submit stores a nonzero handle in asyncTask. Waiting clears the handle and
    // guarantees the task has run, so the counter reads 3 right after.
    QYGraphicsResourceSubmitAsyncTask(resource.get(), countTask, nullptr);
    EXPECT_NE(resource.get()->asyncTask, 0u);
    QYGraphicsResourceWaitForAsyncTask(resource.get());
    EXPECT_EQ(resource.get()->asyncTask, 0u);
    EXPECT_EQ(tasksRun, 3);
    QYGraphicsResourceSubmitAsyncDeviceTask(resource.get(), countDeviceTask, nullptr);
    QYGraphicsResourceWaitForAsyncTask(resource.get());
    EXPECT_EQ(tasksRun, 4);
    // The pool is declared after the device, so it is released first at scope end. Detaching it
    // here leaves the device without a pointer to a released pool.
    QYGraphicsDeviceSetThreadPool(device.get(), nullptr);
}

// A disk cache that counts its loads and stores.
struct CountingCache {
    // The object header comes first, so the runtime can allocate sizeof(CountingCache) as an
    // ordinary object whose counters follow the header.
    KZObject header;
    int loads;
    int stores;
};

// The load always reports success, so the flag checks below depend only on the resource's own
// bookkeeping.
bool cacheLoad(void* cache, QYGraphicsResource*) {
    static_cast<CountingCache*>(cache)->loads++;
    return true;
}

void cacheStore(void* cache, QYGraphicsResource*) {
    static_cast<CountingCache*>(cache)->stores++;
}

// The class install hook builds the disk-cache interface, fills its load and store slots, attaches
// it to the class, and then drops the reference it created itself.
void installCache(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResourceDiskCache());
    auto* slots = reinterpret_cast<QYGraphicsResourceDiskCacheInterface*>(interface);
    slots->load = cacheLoad;
    slots->store = cacheStore;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Built on the first newCache call and reused by the second, so both caches share one class.
KZLazyClass cacheClass;

CountingCache* newCache() {
    // Only the name, parent class, instance size and install hook are given; the remaining fields
    // are 0 or null.
    static const KZClassDefinition definition{"QYGraphicsResourceTestsCountingCache",
                                              KZObjectClass,
                                              sizeof(CountingCache),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installCache};
    return static_cast<CountingCache*>(KZInit(KZAlloc(KZGetLazyClass(&cacheClass, definition), 0)));
}

TEST_F(ResourceTest, DiskCacheBits) {
    GraphicsResourceOwned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(graphicsResourceProfileWithFlags(0)));
    GraphicsResourceOwned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 4));
    const uint32_t flags = resource.get()->flags;
    // With no cache set, a store fails and leaves every flag as it was.
    EXPECT_FALSE(QYGraphicsResourceStoreToDiskCache(resource.get(), true));
    EXPECT_EQ(resource.get()->flags, flags);

    GraphicsResourceOwned<CountingCache> cache(newCache());
    // Setting a cache with the pending argument true marks the resource DiskCachePending. A load
    // at that point does not reach the cache, because nothing has been stored in it.
    QYGraphicsResourceSetDiskCache(resource.get(), cache.get(), true);
    EXPECT_NE(resource.get()->flags & QYGraphicsResourceDiskCachePending, 0u);
    QYGraphicsResourceLoadFromDiskCache(resource.get());
    EXPECT_EQ(cache.get()->loads, 0) << "nothing was dropped into the cache";

    // A store clears pending and sets DataInDiskCache. The following load calls the cache once and
    // clears that bit again.
    EXPECT_TRUE(QYGraphicsResourceStoreToDiskCache(resource.get(), true));
    EXPECT_EQ(cache.get()->stores, 1);
    EXPECT_EQ(resource.get()->flags & QYGraphicsResourceDiskCachePending, 0u);
    EXPECT_NE(resource.get()->flags & QYGraphicsResourceDataInDiskCache, 0u);
    QYGraphicsResourceLoadFromDiskCache(resource.get());
    EXPECT_EQ(cache.get()->loads, 1);
    EXPECT_EQ(resource.get()->flags & QYGraphicsResourceDataInDiskCache, 0u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // A new cache entry that is pending while the data still sits in the cache: reported, then
    // loaded anyway.
    EXPECT_TRUE(QYGraphicsResourceStoreToDiskCache(resource.get(), true));
    // The data is still in the first cache when a second cache is set as pending. The load then
    // raises error 4021, still calls the second cache's load, and clears DataInDiskCache.
    GraphicsResourceOwned<CountingCache> second(newCache());
    QYGraphicsResourceSetDiskCache(resource.get(), second.get(), true);
    QYGraphicsResourceLoadFromDiskCache(resource.get());
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelError);
    EXPECT_EQ(reports[0].code, 4021u);
    EXPECT_EQ(reports[0].text, "Trying to load a graphics resource disk cache entry that was never stored.");
    EXPECT_EQ(second.get()->loads, 1);
    EXPECT_EQ(resource.get()->flags & QYGraphicsResourceDataInDiskCache, 0u);
}

} // namespace
