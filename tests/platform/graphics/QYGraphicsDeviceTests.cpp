// The device base on the recording device: budget arithmetic and headrooms, reservations, the
// texture size limit and low-memory flag, residency tokens and the eviction horizon, the eviction
// pass and its reports, tracking and the resource listing, the memory report, and a stress run of
// writers, committers, marks and evictions on several threads.
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYResidencyToken.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZThreadPool.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Byte units and the int64 maximum, which the device reports as headroom on a side it does not
// limit.
constexpr int64_t MiB = int64_t{1} << 20;
constexpr int64_t GiB = int64_t{1} << 30;
constexpr int64_t unlimited = std::numeric_limits<int64_t>::max();

// Holds one runtime reference and releases it at scope end, so each test drops its devices,
// resources and tokens even when an assertion returns early; copying is deleted so the reference
// is released exactly once.
template <typename Object>
struct Owned {
    explicit Owned(Object* object) : object(object) {}
    ~Owned() { KZRelease(object); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Object* get() const { return object; }
    Object* object;
};

// Builds a test profile with only the device flags and maximum texture size set; other fields keep
// QYTestGraphicsProfile's defaults.
QYTestGraphicsProfile profileWithFlags(uint32_t deviceFlags, uint32_t maxTextureSize = 16384) {
    QYTestGraphicsProfile profile;
    profile.deviceFlags = deviceFlags;
    profile.maxTextureSize = maxTextureSize;
    return profile;
}

// Creates a thread pool and sets its worker count.
KZThreadPool* newPool(int32_t threads) {
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    KZThreadPoolSetThreadCount(pool, threads);
    return pool;
}

// Counts non-overlapping occurrences of part in text; the search resumes after each match, so
// "aaaa" holds "aa" twice. Used to count calls in the device trace.
size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        found++;
    return found;
}

class DeviceTest : public ::testing::Test {
protected:
    // Every test starts with no recorded reports, so report checks see only that test's.
    void SetUp() override { QYReportRecorderClear(); }
};

// Each wrapper returns null or does nothing for a null device.
TEST(GraphicsDevice, TheInterfaceWrappersAcceptANullDevice) {
    EXPECT_EQ(QYGraphicsDeviceNewRenderer(nullptr, 0), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewRenderTarget(nullptr), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewRenderMesh(nullptr, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewRenderMeshWithoutShader(nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewShader(nullptr), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewTexture(nullptr, 0), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewIndexBuffer(nullptr, 0), nullptr);
    EXPECT_EQ(QYGraphicsDeviceNewVertexBuffer(nullptr, 0), nullptr);
    QYGraphicsDeviceCommitResources(nullptr, true);
    int64_t usage[2] = {7, 7}, budget[2] = {7, 7};
    // The info query leaves both arrays untouched for a null device, while the statistics query
    // sets the count to zero.
    QYGraphicsDeviceGetVideoMemoryInfo(nullptr, usage, budget);
    EXPECT_EQ(usage[0], 7);
    uint64_t count = 0;
    QYGraphicsDeviceGetMemoryStatistics(nullptr, nullptr, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(DeviceTest, SetMemoryBudgetStoresLimitsAndTheFractionIn128ths) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    // The budget fraction is stored in 128ths and starts at 90.
    EXPECT_EQ(device.get()->budgetFraction, 90u);
    // 0.5 of 128 stores 64; the two limits are kept as given.
    QYGraphicsDeviceSetMemoryBudget(device.get(), 100, 200, 0.5f);
    EXPECT_EQ(device.get()->budgetFraction, 64u);
    EXPECT_EQ(device.get()->nonLocalLimit, 100);
    EXPECT_EQ(device.get()->localLimit, 200);
    // A non-positive limit falls back to 2 GiB and a zero fraction to the default 90.
    QYGraphicsDeviceSetMemoryBudget(device.get(), -5, 0, 0.0f);
    EXPECT_EQ(device.get()->budgetFraction, 90u);
    EXPECT_EQ(device.get()->nonLocalLimit, 2 * GiB);
    EXPECT_EQ(device.get()->localLimit, 2 * GiB);
}

TEST_F(DeviceTest, UpdateMemoryBudgetGivesHeadroomsAndOverBudgetBits) {
    Owned<QYGraphicsDevice> device(
        QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking, 0)));
    // One scripted reply: usage {256 MiB local, 0 non-local} and budget {1 GiB, 0}.
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{256 * MiB, 0}, {GiB, 0}}});
    QYGraphicsDeviceSetMemoryBudget(device.get(), 0, 0, 0.0f);
    // Before the first budget update the texture size limit reads 0.
    EXPECT_EQ(QYGraphicsDeviceGetTextureSizeLimit(device.get()), 0);

    const int64_t nothing[2] = {0, 0};
    int64_t headroom[2] = {0, 0};
    // Headroom is the OS budget times the fraction over 128 minus usage: 1 GiB * 90 / 128 =
    // 754974720, less 256 MiB gives 486539264. With no non-local budget that side is unlimited,
    // and the zero return means neither side is over.
    EXPECT_EQ(QYGraphicsDeviceUpdateMemoryBudget(device.get(), nothing, headroom), 0u);
    EXPECT_EQ(headroom[0], 486539264);
    EXPECT_EQ(headroom[1], unlimited);
    EXPECT_EQ(device.get()->localBudget, GiB);
    EXPECT_EQ(QYGraphicsDeviceGetTextureSizeLimit(device.get()), 256);

    const int64_t large[2] = {600 * MiB, 0};
    // Asking for 600 MiB more puts local usage at 856 MiB, past the 720 MiB cap, so bit 0 is set
    // and the local headroom goes negative; a null headroom array is accepted.
    EXPECT_EQ(QYGraphicsDeviceUpdateMemoryBudget(device.get(), large, nullptr), 1u);
    EXPECT_LT(device.get()->localHeadroom, 0);

    // With a maximum texture size set, the next update reports it as the limit.
    device.get()->maxTextureSize = 16384;
    QYGraphicsDeviceUpdateMemoryBudget(device.get(), nothing, nullptr);
    EXPECT_EQ(QYGraphicsDeviceGetTextureSizeLimit(device.get()), 16384);

    // The local limit caps the OS budget's share; non-local memory over its cap sets bit 1.
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{0, 400 * MiB}, {GiB, 512 * MiB}}});
    // Usage {0, 400 MiB}, budget {1 GiB, 512 MiB}, local limit 100 MiB.
    QYGraphicsDeviceSetMemoryBudget(device.get(), 0, 100 * MiB, 0.0f);
    EXPECT_EQ(QYGraphicsDeviceUpdateMemoryBudget(device.get(), nothing, headroom), 2u);
    // The 100 MiB limit is below the 720 MiB share, so the local headroom is the limit itself.
    EXPECT_EQ(headroom[0], 100 * MiB);
    // The non-local cap is 512 MiB * 90 / 128 = 377487360; 400 MiB used exceeds it, giving a
    // negative headroom and the return value 2.
    EXPECT_EQ(headroom[1], 377487360 - 400 * MiB);

    int64_t zeroed[2] = {7, 7};
    // A null device returns 0 and zeroes the headroom array.
    EXPECT_EQ(QYGraphicsDeviceUpdateMemoryBudget(nullptr, nothing, zeroed), 0u);
    EXPECT_EQ(zeroed[0], 0);
    EXPECT_EQ(zeroed[1], 0);
}

TEST_F(DeviceTest, WithoutDeviceFlagsNothingIsReservedOrEvicted) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    device.get()->lowMemoryThresholds[0][0] = 1536;
    device.get()->lowMemoryThresholds[0][1] = 2048;
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{900 * MiB, 0}, {GiB, 0}}});
    Owned<QYGraphicsResource> resource(
        QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 8));

    const int64_t nothing[2] = {0, 0};
    int64_t headroom[2] = {0, 0};
    // Usage 900 MiB is past the 720 MiB cap, so bit 0 is still returned, yet both headrooms stay
    // unlimited and the low-memory flag stays clear.
    EXPECT_EQ(QYGraphicsDeviceUpdateMemoryBudget(device.get(), nothing, headroom), 1u);
    EXPECT_EQ(headroom[0], unlimited);
    EXPECT_EQ(headroom[1], unlimited);
    EXPECT_FALSE(QYGraphicsDeviceIsLowMemory(device.get()));

    QYTestGraphicsDeviceClearTrace(device.get());
    // With flags 0 a 4 GiB reservation, a forced eviction and an unused-resource pass neither
    // query the OS, evict nor report: the trace stays empty and the resource keeps its unused
    // serial.
    QYGraphicsDeviceReserveVideoMemory(device.get(), 4 * GiB);
    QYGraphicsDeviceEvictResources(device.get(), nothing, false);
    QYGraphicsDeviceEvictUnusedResources(device.get());
    EXPECT_EQ(device.get()->localHeadroom, unlimited);
    EXPECT_EQ(resource.get()->lastUsedSerial, QYGraphicsResourceUnusedSerial);
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device.get()), "");
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// One low-memory case: the OS budgets to script and whether the device should then report low
// memory.
struct LowMemoryCase {
    int64_t localBudget;
    int64_t nonLocalBudget;
    bool low;
};

TEST_F(DeviceTest, LowMemoryFollowsTheThresholdPairs) {
    const LowMemoryCase cases[] = {
        {2 * GiB, 0, false},  // enough dedicated memory
        {GiB, 0, false},      // little dedicated memory and no shared memory to speak of
        {GiB, 2 * GiB, true}, // shared memory past the threshold
        {GiB, GiB + 1, true}, // more shared than dedicated memory
        {0, 0, true},         // no dedicated budget from the OS counts as low
    };
    for (const LowMemoryCase& lowCase : cases) {
        SCOPED_TRACE(::testing::Message() << lowCase.localBudget << " / " << lowCase.nonLocalBudget);
        Owned<QYGraphicsDevice> device(
            QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
        // Sets threshold pair 0; the cases show how the flag follows the scripted budgets against
        // it.
        device.get()->lowMemoryThresholds[0][0] = 1536;
        device.get()->lowMemoryThresholds[0][1] = 2048;
        QYTestGraphicsDeviceScriptVideoMemory(device.get(),
                                              {{{0, 0}, {lowCase.localBudget, lowCase.nonLocalBudget}}});
        const int64_t nothing[2] = {0, 0};
        // The budget update is what recomputes the low-memory flag from the scripted budgets.
        QYGraphicsDeviceUpdateMemoryBudget(device.get(), nothing, nullptr);
        EXPECT_EQ(QYGraphicsDeviceIsLowMemory(device.get()), lowCase.low);
    }
    // A pair without a reduced size is not used.
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    // Only the first element of pair 2 is set.
    device.get()->lowMemoryThresholds[2][0] = 1536;
    QYGraphicsDeviceUpdateTextureSizeLimit(device.get());
    EXPECT_FALSE(QYGraphicsDeviceIsLowMemory(device.get()));
}

TEST_F(DeviceTest, ReservationsSubtractFromBothHeadroomsAndAskTheOSOnlyWhenOneRunsOut) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    // Same script as the headroom test, so the local headroom after the update is 486539264, 464
    // MiB.
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{256 * MiB, 0}, {GiB, 0}}});
    const int64_t nothing[2] = {0, 0};
    QYGraphicsDeviceUpdateMemoryBudget(device.get(), nothing, nullptr);
    // An evictable resource never marked used, the one the over-budget pass below can evict.
    Owned<QYGraphicsResource> unused(QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 8));
    QYTestGraphicsDeviceClearTrace(device.get());

    // A plain reservation takes the full amount from both headrooms without querying the OS.
    QYGraphicsDeviceReserveVideoMemory(device.get(), 100 * MiB);
    EXPECT_EQ(device.get()->localHeadroom, 486539264 - 100 * MiB);
    EXPECT_EQ(device.get()->nonLocalHeadroom, unlimited - 100 * MiB);
    const uint64_t split[2] = {MiB, 2 * MiB};
    // The split form takes 1 MiB from the local and 2 MiB from the non-local headroom.
    QYGraphicsDeviceReserveVideoMemorySplit(device.get(), split);
    EXPECT_EQ(device.get()->localHeadroom, 486539264 - 101 * MiB);
    EXPECT_EQ(device.get()->nonLocalHeadroom, unlimited - 102 * MiB);
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device.get()), "");

    // Past the headroom the budget is asked again; over it, the pass evicts and asks once more.
    QYGraphicsDeviceReserveVideoMemory(device.get(), 800 * MiB);
    // The remaining local headroom is 464 - 101 = 363 MiB and a fresh query gives 464 MiB again,
    // both short of 800 MiB, so the never-used resource is evicted.
    EXPECT_EQ(unused.get()->lastUsedSerial, QYGraphicsResourceEvictedSerial);
    const std::string trace = QYTestGraphicsDeviceGetTrace(device.get());
    EXPECT_EQ(count(trace, "getVideoMemoryInfo"), 2u) << trace;
    EXPECT_EQ(count(trace, "QYTestGraphicsResource evict"), 1u) << trace;
}

TEST_F(DeviceTest, RetiringTokensMovesTheHorizonToTheOldestLiveToken) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    // Token serials start at 100 and the horizon is the oldest live token's serial.
    Owned<QYResidencyToken> first(QYGraphicsDeviceNewResidencyToken(device.get()));
    Owned<QYResidencyToken> second(QYGraphicsDeviceNewResidencyToken(device.get()));
    EXPECT_EQ(first.get()->serial, 100u);
    EXPECT_EQ(second.get()->serial, 101u);
    EXPECT_EQ(device.get()->evictionHorizon, 100u);

    // Retiring the newer token leaves the horizon with the older live one, and both stay in the
    // token array.
    QYGraphicsDeviceRetireResidencyToken(device.get(), second.get());
    EXPECT_EQ(device.get()->evictionHorizon, 100u);
    EXPECT_EQ(KZArrayGetCount(device.get()->tokens), 2);
    // Once the oldest retires, the retired tokens leave the array and the horizon becomes 101, the
    // newest retired token's serial.
    QYGraphicsDeviceRetireResidencyToken(device.get(), first.get());
    EXPECT_EQ(device.get()->evictionHorizon, 101u);
    EXPECT_EQ(KZArrayGetCount(device.get()->tokens), 0);

    // Only the first retirement counts: the horizon stays with the live token.
    Owned<QYResidencyToken> third(QYGraphicsDeviceNewResidencyToken(device.get()));
    Owned<QYResidencyToken> fourth(QYGraphicsDeviceNewResidencyToken(device.get()));
    // Third is 102 and fourth 103; retiring third moves the horizon to fourth's serial.
    QYGraphicsDeviceRetireResidencyToken(device.get(), third.get());
    EXPECT_EQ(device.get()->evictionHorizon, 103u);
    // Retiring an already retired token, first and then third again, changes neither the horizon
    // nor the array, which keeps fourth alone.
    QYGraphicsDeviceRetireResidencyToken(device.get(), first.get());
    QYGraphicsDeviceRetireResidencyToken(device.get(), third.get());
    EXPECT_EQ(device.get()->evictionHorizon, 103u);
    EXPECT_EQ(KZArrayGetCount(device.get()->tokens), 1);
    // A null device or a null token is ignored, and fourth stays unretired.
    QYGraphicsDeviceRetireResidencyToken(nullptr, fourth.get());
    QYGraphicsDeviceRetireResidencyToken(device.get(), nullptr);
    EXPECT_EQ(fourth.get()->retired, 0u);
}

TEST_F(DeviceTest, EvictionSkipsLockedPinnedEvictedAndRecentResources) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceEvictionOnly)));
    // Every resource here is evictable with 8 bytes except pinned, made with flags 0.
    auto evictable = [&] { return QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 8); };
    Owned<QYGraphicsResource> neverDrawn(evictable());
    Owned<QYGraphicsResource> old(evictable());
    Owned<QYGraphicsResource> recent(evictable());
    Owned<QYGraphicsResource> locked(evictable());
    Owned<QYGraphicsResource> evicted(evictable());
    Owned<QYGraphicsResource> pinned(QYTestGraphicsResourceNew(device.get(), 0, 8));

    Owned<QYResidencyToken> frame(QYGraphicsDeviceNewResidencyToken(device.get()));
    Owned<QYResidencyToken> nextFrame(QYGraphicsDeviceNewResidencyToken(device.get()));
    // Old and locked are marked with serial 100, recent with 101; pinned's mark leaves it at the
    // pinned serial, as checked below.
    QYGraphicsResourceMarkUsed(old.get(), frame.get()->serial);
    QYGraphicsResourceMarkUsed(locked.get(), frame.get()->serial);
    QYGraphicsResourceMarkUsed(recent.get(), nextFrame.get()->serial);
    QYGraphicsResourceMarkUsed(pinned.get(), frame.get()->serial);
    evicted.get()->lastUsedSerial = QYGraphicsResourceEvictedSerial;
    // Retiring frame moves the horizon to 101, nextFrame's serial; marks below 101 count as
    // unused.
    QYGraphicsDeviceRetireResidencyToken(device.get(), frame.get());
    ASSERT_EQ(device.get()->evictionHorizon, 101u);

    // Held locked through the pass, so it is skipped although its serial 100 is old.
    QYGraphicsResourceLock(locked.get(), false);
    QYTestGraphicsDeviceClearTrace(device.get());
    QYGraphicsDeviceEvictUnusedResources(device.get());
    QYGraphicsResourceUnlock(locked.get());

    // neverDrawn and old are evicted, the two evict calls in the trace; recent is not older than
    // the horizon, locked was held, pinned is not evictable, and the already evicted resource is
    // not evicted again.
    EXPECT_EQ(neverDrawn.get()->lastUsedSerial, QYGraphicsResourceEvictedSerial);
    EXPECT_EQ(old.get()->lastUsedSerial, QYGraphicsResourceEvictedSerial);
    EXPECT_EQ(recent.get()->lastUsedSerial, 101u);
    EXPECT_EQ(locked.get()->lastUsedSerial, 100u);
    EXPECT_EQ(pinned.get()->lastUsedSerial, QYGraphicsResourcePinnedSerial);
    EXPECT_EQ(count(QYTestGraphicsDeviceGetTrace(device.get()), "QYTestGraphicsResource evict"), 2u);
}

// Video memory over both budgets: 800 MiB used of a 1 GiB dedicated budget (cap 720 MiB) and
// 400 MiB of a 512 MiB shared one (cap 360 MiB).
void overBothBudgets(QYGraphicsDevice* device) {
    QYTestGraphicsDeviceScriptVideoMemory(device, {{{800 * MiB, 400 * MiB}, {GiB, 512 * MiB}}});
}

TEST_F(DeviceTest, OverBudgetAfterEvictingWithoutWaitingIsReported) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    overBothBudgets(device.get());
    const int64_t nothing[2] = {0, 0};
    // A pass that may not wait reports a warning, then one plain line per exceeded budget: 800 -
    // 720 = 80 MiB and 400 - 360 = 40 MiB, printed with three decimals.
    QYGraphicsDeviceEvictResources(device.get(), nothing, false);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 4001u);
    EXPECT_EQ(reports[0].text, "Low video memory after evicting resources.");
    EXPECT_EQ(reports[1].level, QYReportLevelPlain);
    EXPECT_EQ(reports[1].code, 0u);
    EXPECT_EQ(reports[1].text, "80.000M over dedicated video memory budget");
    EXPECT_EQ(reports[2].text, "40.000M over shared video memory budget");

    // Only the dedicated line when shared memory is within its budget.
    QYReportRecorderClear();
    // Shared usage 0 is within its 360 MiB cap.
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{800 * MiB, 0}, {GiB, 512 * MiB}}});
    QYGraphicsDeviceEvictResources(device.get(), nothing, false);
    ASSERT_EQ(QYReportRecorderGetReports().size(), 2u);
    EXPECT_EQ(QYReportRecorderGetReports()[1].text, "80.000M over dedicated video memory budget");
}

// A renderer whose waitUntilIdle retires the frame token it holds, as a finished frame does.
struct RetiringRenderer {
    // The runtime object header comes first so the runtime can manage the struct as an instance of
    // the class made in newRenderer.
    KZObject header;
    QYGraphicsDevice* device;
    QYResidencyToken* token;
    int waits;
};

// Counts each wait and retires the held token, which is what lets the horizon move during an
// eviction pass.
void rendererWaitUntilIdle(void* object) {
    auto* renderer = static_cast<RetiringRenderer*>(object);
    renderer->waits++;
    QYGraphicsDeviceRetireResidencyToken(renderer->device, renderer->token);
}

// Class setup hook: gives the class a QYRenderer interface whose waitUntilIdle is the function
// above, then drops the local interface reference.
void installRenderer(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderer());
    reinterpret_cast<QYRendererInterface*>(interface)->waitUntilIdle = rendererWaitUntilIdle;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZLazyClass rendererClass;

// The class is created on the first call through the lazy holder from a static definition whose
// last entry installs the renderer interface; the renderer stores the device and token pointers as
// plain assignments.
RetiringRenderer* newRenderer(QYGraphicsDevice* device, QYResidencyToken* token) {
    static const KZClassDefinition definition{"QYGraphicsDeviceTestsRetiringRenderer",
                                              KZObjectClass,
                                              sizeof(RetiringRenderer),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installRenderer};
    auto* renderer =
        static_cast<RetiringRenderer*>(KZInit(KZAlloc(KZGetLazyClass(&rendererClass, definition), 0)));
    renderer->device = device;
    renderer->token = token;
    return renderer;
}

TEST_F(DeviceTest, EvictionMayWaitForRenderersAndRetriesOnceWhenTheHorizonMoves) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    overBothBudgets(device.get());
    Owned<QYResidencyToken> frame(QYGraphicsDeviceNewResidencyToken(device.get()));
    Owned<QYGraphicsResource> drawn(QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 8));
    // drawn carries frame's serial, the live horizon, so a first pass cannot evict it.
    QYGraphicsResourceMarkUsed(drawn.get(), frame.get()->serial);
    Owned<RetiringRenderer> renderer(newRenderer(device.get(), frame.get()));
    QYGraphicsDeviceAddRenderer(device.get(), renderer.get());

    // First pass: nothing evictable and still over budget, so it waits for the renderer; the wait
    // retires frame, the horizon moves, and one retry without waiting evicts drawn and, still over
    // the scripted budgets, reports.
    QYGraphicsDeviceEvictUnusedResources(device.get());
    EXPECT_EQ(renderer.get()->waits, 1);
    EXPECT_EQ(drawn.get()->lastUsedSerial, QYGraphicsResourceEvictedSerial) << "evicted by the second pass";
    ASSERT_EQ(QYReportRecorderGetReports().size(), 3u) << "the second pass may not wait and reports";

    // Without a moving horizon the pass ends after waiting, silently.
    QYReportRecorderClear();
    QYGraphicsDeviceEvictUnusedResources(device.get());
    // The wait still happens, but frame is already retired, so the horizon stays put and no retry
    // or report follows.
    EXPECT_EQ(renderer.get()->waits, 2);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // WaitForRenderers calls waitUntilIdle on each added renderer; after removal it is no longer
    // called.
    QYGraphicsDeviceWaitForRenderers(device.get());
    EXPECT_EQ(renderer.get()->waits, 3);
    QYGraphicsDeviceRemoveRenderer(device.get(), renderer.get());
    QYGraphicsDeviceWaitForRenderers(device.get());
    EXPECT_EQ(renderer.get()->waits, 3);
}

// KZPrintf's output, captured while a test prints.
std::string printed;

// Appends KZPrintf's formatted output to printed. The first vsnprintf, on a copy of the list since
// formatting consumes it, measures the length; the second writes into the string, the +1 leaving
// room for the terminator at data()[size()].
int capturePrintf(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    printed += text;
    return 1;
}

// Routes KZPrintf into printed only for the one listing, then passes null to end the capture.
std::string printResources(QYGraphicsDevice* device) {
    printed.clear();
    KZSetPrintfCallback(capturePrintf);
    QYGraphicsDevicePrintResources(device);
    KZSetPrintfCallback(nullptr);
    return printed;
}

TEST_F(DeviceTest, PrintResourcesListsTrackedResources) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    // Released by hand in the middle of the test, so not wrapped in Owned.
    QYGraphicsResource* resource = QYTestGraphicsResourceNew(device.get(), 0, 48);
    // The listing names each tracked resource's class and byte size.
    EXPECT_EQ(printResources(device.get()),
              "Tracking 1 GPU Resources:\n  QYTestGraphicsResource 48 bytes *\n");
    KZRelease(resource);
    // Releasing the resource takes it out of the tracking list.
    EXPECT_EQ(printResources(device.get()), "Tracking 0 GPU Resources:\n");
}

TEST_F(DeviceTest, TrackingSwapsTheLastEntryIntoTheGapAndUntrackingTwiceChangesNothing) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    Owned<QYGraphicsResource> first(QYTestGraphicsResourceNew(device.get(), 0, 1));
    Owned<QYGraphicsResource> second(QYTestGraphicsResourceNew(device.get(), 0, 2));
    Owned<QYGraphicsResource> third(QYTestGraphicsResourceNew(device.get(), 0, 4));
    // Three resources give length 4, so the list holds one entry before them; they sit at indices
    // 1, 2 and 3, and the byte total is 1 + 2 + 4 = 7.
    EXPECT_EQ(device.get()->resources.length, 4);
    EXPECT_EQ(QYGraphicsDeviceGetResourceBytes(device.get(), false), 7u);

    // Untracking first at index 1 moves the last entry, third, into its slot and sets first's
    // index to 0.
    QYGraphicsDeviceUntrackResource(device.get(), first.get());
    EXPECT_EQ(first.get()->trackingIndex, 0u);
    EXPECT_EQ(third.get()->trackingIndex, 1u);
    EXPECT_EQ(second.get()->trackingIndex, 2u);
    EXPECT_EQ(static_cast<void**>(device.get()->resources.data)[1], third.get());
    // A second untrack of first leaves the length at 3; the total is now 2 + 4 = 6.
    QYGraphicsDeviceUntrackResource(device.get(), first.get());
    EXPECT_EQ(device.get()->resources.length, 3);
    EXPECT_EQ(QYGraphicsDeviceGetResourceBytes(device.get(), true), 6u);

    // The last entry leaves by shrinking alone.
    QYGraphicsDeviceUntrackResource(device.get(), second.get());
    // second was last at index 2, so the length drops to 2 and third keeps index 1.
    EXPECT_EQ(device.get()->resources.length, 2);
    EXPECT_EQ(third.get()->trackingIndex, 1u);
    QYGraphicsDeviceTrackResource(device.get(), third.get());
    EXPECT_EQ(device.get()->resources.length, 2) << "tracking twice adds nothing";
    // Tracking appends, so first returns at index 2.
    QYGraphicsDeviceTrackResource(device.get(), first.get());
    EXPECT_EQ(first.get()->trackingIndex, 2u);
}

TEST_F(DeviceTest, DiscardAllResourcesEmptiesEveryGPUCopy) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    Owned<QYGraphicsResource> resource(QYTestGraphicsResourceNew(device.get(), 0, 4));
    // Lock with true, write two bytes, unlock: this gives the resource data to upload.
    QYGraphicsResourceLock(resource.get(), true);
    const uint8_t bytes[] = {1, 2};
    QYTestGraphicsResourceSetData(resource.get(), bytes, sizeof(bytes));
    QYGraphicsResourceUnlock(resource.get());
    // Discarding clears every GPU copy and resets the commit stamp to 0, so the next commit
    // uploads again.
    QYGraphicsDeviceDiscardAllResources(device.get());
    EXPECT_EQ(resource.get()->commitStamp, 0u);
    EXPECT_TRUE(QYTestGraphicsResourceGetGPUCopy(resource.get()).empty());
    // The commit brings the resource level with its update stamp, making two uploads in all.
    EXPECT_EQ(QYGraphicsResourceCommit(resource.get()), resource.get()->updateStamp);
    EXPECT_EQ(QYTestGraphicsResourceGetUploadCount(resource.get()), 2u);
}

TEST_F(DeviceTest, MemoryReportCombinesBothQueriesAndTheUploadCounter) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    // Usage {1, 2} and budget {3, 4} come back unchanged in the report.
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{1, 2}, {3, 4}}});
    // Ten records scripted against a report that holds eight.
    std::vector<QYGraphicsMemoryStatistics> records(10,
                                                    QYGraphicsMemoryStatistics{"Device Local", "Device", {}});
    records[0].counters[3] = 77;
    QYTestGraphicsDeviceScriptStatistics(device.get(), records);
    // Upload bytes added here appear as the report's upload total.
    QYGraphicsDeviceAddUploadBytes(device.get(), 99);

    QYGraphicsMemoryReport report;
    QYGraphicsDeviceGetMemoryReport(device.get(), &report);
    EXPECT_EQ(report.localUsage, 1);
    EXPECT_EQ(report.nonLocalUsage, 2);
    EXPECT_EQ(report.localBudget, 3);
    EXPECT_EQ(report.nonLocalBudget, 4);
    EXPECT_EQ(report.uploadBytes, 99u);
    EXPECT_EQ(report.recordCount, 8u) << "no more records than the report holds";
    EXPECT_STREQ(report.records[0].shortName, "Device");
    EXPECT_EQ(report.records[0].counters[3], 77u);
}

// A device of the base class alone: the two memory defaults and the inline tasks.
TEST_F(DeviceTest, TheBaseDefaultsAnswerZeros) {
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    // Looks up the base class's own interface entry, not the recording device's, so the defaults
    // themselves are called.
    auto* base = reinterpret_cast<QYGraphicsDeviceInterface*>(
        KZInterfaceTableLookup(&QYGraphicsDeviceClass()->instanceInterfaces, KZSelector_QYGraphicsDevice()));
    int64_t usage[2] = {5, 5};
    int64_t budget[2] = {5, 5};
    // The default info query writes zeros over the 5s.
    base->getVideoMemoryInfo(device.get(), usage, budget);
    EXPECT_EQ(usage[0] + usage[1] + budget[0] + budget[1], 0);
    uint64_t written = 8;
    // The default statistics query reports no records and needs no record array.
    base->getMemoryStatistics(device.get(), nullptr, &written);
    EXPECT_EQ(written, 0u);
}

TEST_F(DeviceTest, CountersScaleAndCapabilities) {
    QYTestGraphicsProfile profile = profileWithFlags(0);
    profile.rgb8 = true;
    profile.astc = true;
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profile));
    // Update stamps, frame numbers and pass numbers each start at 1 on a new device; a null device
    // gives stamp 0.
    EXPECT_EQ(QYGraphicsDeviceNextUpdateStamp(device.get()), 1u);
    EXPECT_EQ(QYGraphicsDeviceNextUpdateStamp(device.get()), 2u);
    EXPECT_EQ(QYGraphicsDeviceNextFrameNumber(device.get()), 1u);
    EXPECT_EQ(QYGraphicsDeviceNextPassNumber(device.get()), 1u);
    EXPECT_EQ(QYGraphicsDeviceNextUpdateStamp(nullptr), 0u);

    EXPECT_FLOAT_EQ(QYGraphicsDeviceGetDefaultScale(device.get()), 1.0f);
    QYGraphicsDeviceSetDefaultScale(device.get(), 2.0f);
    EXPECT_FLOAT_EQ(QYGraphicsDeviceGetDefaultScale(device.get()), 2.0f);
    // A scale this small is replaced by the fallback scale.
    QYGraphicsDeviceSetDefaultScale(device.get(), 1e-9f);
    EXPECT_FLOAT_EQ(QYGraphicsDeviceGetDefaultScale(device.get()),
                    QYGraphicsDeviceGetFallbackScale(device.get()));

    // Alignment starts at 1 and follows the textureWidthAlignment field.
    EXPECT_EQ(QYGraphicsDeviceGetTextureAlignment(device.get()), 1u);
    device.get()->textureWidthAlignment = 4;
    EXPECT_EQ(QYGraphicsDeviceGetTextureAlignment(device.get()), 4u);
    EXPECT_TRUE(QYGraphicsDeviceSupportsRGB8(device.get()));
    EXPECT_TRUE(QYGraphicsDeviceSupportsASTC(device.get()));
    EXPECT_TRUE(QYGraphicsDeviceSupportsBC(device.get()));
    EXPECT_FALSE(QYGraphicsDeviceSupportsTearing(device.get()));
    EXPECT_EQ(QYGraphicsDeviceGetMaxTextureSize(device.get()), 16384u);
}

// Tasks add 1 for a null argument, 100 otherwise, so the total shows which tasks ran.
std::atomic<int> inlineTasks{0};

void inlineTask(void* argument) {
    inlineTasks += argument == nullptr ? 1 : 100;
}

TEST_F(DeviceTest, TasksRunInlineWithoutADeviceAndCommitResourcesWaitsWhenAsked) {
    inlineTasks = 0;
    // With no device the task runs inline before the call returns, and the call returns 0.
    EXPECT_EQ(QYGraphicsDeviceSubmitTask(nullptr, inlineTask, nullptr), 0u);
    EXPECT_EQ(inlineTasks, 1);
    // Waiting on a null device does nothing.
    QYGraphicsDeviceWaitForTask(nullptr, 5);

    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(0)));
    Owned<KZThreadPool> pool(newPool(2));
    // Setting the same pool twice is accepted.
    QYGraphicsDeviceSetThreadPool(device.get(), pool.get());
    QYGraphicsDeviceSetThreadPool(device.get(), pool.get());
    for (int i = 0; i < 20; i++)
        QYGraphicsDeviceSubmitTask(device.get(), inlineTask, nullptr);
    // Passing true waits for the 20 pool tasks before committing, so the count is 21 with the one
    // inline run; the trace tells the waiting and non-waiting commits apart.
    QYGraphicsDeviceCommitResources(device.get(), true);
    EXPECT_EQ(inlineTasks, 21);
    QYGraphicsDeviceCommitResources(device.get(), false);
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device.get()),
              "QYTestGraphicsDevice commitResources wait\nQYTestGraphicsDevice commitResources\n");
    // Clearing the pool leaves zero task threads.
    QYGraphicsDeviceSetThreadPool(device.get(), nullptr);
    EXPECT_EQ(QYGraphicsDeviceGetTaskThreadCount(device.get()), 0);
}

// Four writer threads write, unlock and commit every resource a few times while the main thread
// marks resources with frame tokens, retires the tokens and evicts; the device pool runs the
// did-upload tasks. Afterwards one more commit brings back what eviction dropped.
constexpr int StressResourceCount = 1000;
constexpr int StressWriterCount = 4;
constexpr int StressRounds = 20;

// A byte pattern of 8 to 23 bytes that changes with resource and round, so the final check can
// tell the last round's data from earlier rounds'.
std::vector<uint8_t> stressBytes(int resource, int round) {
    std::vector<uint8_t> bytes(8 + static_cast<size_t>(resource % 16));
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>(resource * 7 + round * 31 + static_cast<int>(i));
    return bytes;
}

// One writer's share: resources first, first + 4, first + 8 and so on, so the four writers cover
// all 1000 without overlap; finished counts writers that are done.
struct StressWriter {
    int first;
    std::vector<QYGraphicsResource*>* resources;
    std::atomic<int>* finished;
};

// Each write happens under the lock and is committed only after unlock.
void stressWrite(void* argument) {
    auto* writer = static_cast<StressWriter*>(argument);
    for (int round = 0; round < StressRounds; round++) {
        for (int index = writer->first; index < StressResourceCount; index += StressWriterCount) {
            QYGraphicsResource* resource = (*writer->resources)[static_cast<size_t>(index)];
            const std::vector<uint8_t> bytes = stressBytes(index, round);
            QYGraphicsResourceLock(resource, true);
            QYTestGraphicsResourceSetData(resource, bytes.data(), bytes.size());
            QYGraphicsResourceUnlock(resource);
            QYGraphicsResourceCommit(resource);
        }
    }
    writer->finished->fetch_add(1);
}

TEST(DeviceStressTest, WritersCommitWhileTheMainThreadMarksRetiresAndEvicts) {
    QYReportRecorderClear();
    Owned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(profileWithFlags(QYGraphicsDeviceBudgetTracking)));
    QYTestGraphicsDeviceSetTracing(device.get(), false);
    // Usage 0 of 1 GiB keeps the device under budget, so no reports are expected.
    QYTestGraphicsDeviceScriptVideoMemory(device.get(), {{{0, 0}, {GiB, 0}}});
    Owned<KZThreadPool> uploads(newPool(2));
    QYGraphicsDeviceSetThreadPool(device.get(), uploads.get());

    std::vector<QYGraphicsResource*> resources;
    for (int i = 0; i < StressResourceCount; i++)
        resources.push_back(QYTestGraphicsResourceNew(device.get(), QYGraphicsResourceEvictable, 64));
    // The test resources start with async upload and deferred commit, so commits go through the
    // device's pool.
    ASSERT_NE(resources[0]->flags & QYGraphicsResourceAsyncUpload, 0u);
    ASSERT_NE(resources[0]->flags & QYGraphicsResourceDeferredCommit, 0u);

    std::atomic<int> finished{0};
    std::vector<StressWriter> writers;
    for (int i = 0; i < StressWriterCount; i++)
        writers.push_back(StressWriter{i, &resources, &finished});
    Owned<KZThreadPool> writerPool(newPool(StressWriterCount));
    for (StressWriter& writer : writers)
        KZThreadPoolAddTask(writerPool.get(), stressWrite, &writer);

    QYResidencyToken* previous = nullptr;
    size_t next = 0;
    int passes = 0;
    while (finished.load() < StressWriterCount) {
        QYResidencyToken* token = QYGraphicsDeviceNewResidencyToken(device.get());
        // Marks 37 resources per frame, stepping next = (next * 13 + 7) mod 1000: 0, 7, 98, 281,
        // so marks spread across the list.
        for (int i = 0; i < 37; i++, next = (next * 13 + 7) % resources.size())
            QYGraphicsResourceMarkUsed(resources[next], token->serial);
        // Retiring the previous frame's token moves the horizon up to the current one; on the
        // first pass previous is null, which retiring ignores.
        QYGraphicsDeviceRetireResidencyToken(device.get(), previous);
        KZRelease(previous);
        previous = token;
        // Evictions race the writers' commits; resources not marked in the current frame can lose
        // their GPU copy.
        QYGraphicsDeviceEvictUnusedResources(device.get());
        passes++;
    }
    // Retires and releases the last token once all writers have finished.
    QYGraphicsDeviceRetireResidencyToken(device.get(), previous);
    KZRelease(previous);
    KZThreadPoolWaitForAllTasks(writerPool.get());
    EXPECT_GT(passes, 0);

    for (int i = 0; i < StressResourceCount; i++) {
        QYGraphicsResource* resource = resources[static_cast<size_t>(i)];
        // A final commit restores copies eviction dropped; waiting on the async task lets the copy
        // be read.
        QYGraphicsResourceCommit(resource);
        QYGraphicsResourceWaitForAsyncTask(resource);
        EXPECT_EQ(resource->commitStamp, resource->updateStamp) << i;
        EXPECT_EQ(QYTestGraphicsResourceGetGPUCopy(resource), stressBytes(i, StressRounds - 1)) << i;
        EXPECT_EQ(resource->lockWord, QYGraphicsResourceUnlocked) << i;
    }
    QYGraphicsDeviceWaitForAllTasks(device.get());
    // Every write across 1000 resources and 20 rounds bumps the update counter once.
    EXPECT_EQ(device.get()->updateCounter, uint64_t{StressResourceCount} * StressRounds);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    for (QYGraphicsResource* resource : resources)
        KZRelease(resource);
    // All test resources untrack on release, leaving the one entry the list held before them.
    EXPECT_EQ(device.get()->resources.length, 1);
    // Detaches the upload pool before Owned releases it.
    QYGraphicsDeviceSetThreadPool(device.get(), nullptr);
}

} // namespace
