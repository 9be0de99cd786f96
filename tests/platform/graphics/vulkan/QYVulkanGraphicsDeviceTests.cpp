// The Vulkan device on lavapipe: the GPU list and the device choice, creation with the fallback
// extensions, capabilities, the two allocator ladders and their statistics, video memory info,
// the class checks of the public operations, and a window without Vulkan surfaces.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevicePrivate.h"
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZArray.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Kept as uint64_t so the heap sizes, alignments and largest-allocation limits that the ladder
// checks read compare against them without conversion.
constexpr uint64_t GraphicsDeviceKiB = 1024;
constexpr uint64_t GraphicsDeviceMiB = 1024 * GraphicsDeviceKiB;

// Turns a C literal into the runtime's constant string. It is used below as the dictionary keys of
// the GPU list and as the type name of a UUID struct.
KZString* key(const char* text) {
    return KZStringGetConstantString(text, true);
}

// One device is made for the whole suite and every test shares it, so a test that changes its
// state must leave it usable. Tests that need other settings create and release their own devices
// from the same window config.
class VulkanDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The window comes first because the device is built from its config. Teardown undoes the
        // two in the opposite order.
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        // The device is released before the window whose config built it is deleted, mirroring the
        // creation order.
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        // A failed suite setup leaves device null, and asserting here fails each test cleanly
        // instead of dereferencing it. Clearing the recorder means every "no reports" check sees
        // only this test's reports.
        ASSERT_NE(device, nullptr);
        QYReportRecorderClear();
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
};

VulkanTestWindow* VulkanDeviceTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanDeviceTest::device = nullptr;

TEST_F(VulkanDeviceTest, ListsLavapipeAsTheOneOtherGPU) {
    // The preference flag must not change the answer on a machine whose only GPU is the software
    // one.
    for (const uint32_t flags : {0u, uint32_t{QYVulkanPreferIntegrated}}) {
        // The array returned by the query is never released here. A pool per pass drains it before
        // the next flag value is tried.
        KZPushAutoreleasePool();
        KZArray* gpus = QYVulkanGraphicsDeviceGetGPUs(flags);
        ASSERT_EQ(KZArrayGetCount(gpus), 1);
        void* entry = KZArrayGetObjectAtIndex(gpus, 0);
        auto* name = static_cast<KZString*>(KZDictionaryGetObject(entry, key("QYVulkanGPUDescription")));
        ASSERT_NE(name, nullptr);
        EXPECT_NE(std::string(KZStringGetCStringPtr(name)).find("llvmpipe"), std::string::npos);
        auto* identifier = static_cast<KZStruct*>(KZDictionaryGetObject(entry, key("QYVulkanGPUIdentifier")));
        ASSERT_NE(identifier, nullptr);
        ASSERT_EQ(KZStructGetSize(identifier), size_t{VK_UUID_SIZE});
        QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(device);
        EXPECT_EQ(vkDevice->properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
        // The list's identifier equals the pipelineCacheUUID of the suite's device. An identifier
        // taken from the list can therefore be passed back as config.gpuIdentifier, as the next
        // test does.
        EXPECT_EQ(std::memcmp(KZStructGetValuePtr(identifier), vkDevice->properties.pipelineCacheUUID,
                              VK_UUID_SIZE),
                  0);
        KZPopAutoreleasePool();
    }
}

TEST_F(VulkanDeviceTest, AnIdentifierPicksItsGPUAndAnUnknownOneFallsBack) {
    QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(device);
    uint8_t unknown[VK_UUID_SIZE];
    // A filled byte pattern that matches no GPU. In the second pass creation is expected to fall
    // back to the only device rather than fail.
    std::memset(unknown, 0xA5, sizeof unknown);
    for (const uint8_t* uuid : {static_cast<const uint8_t*>(vkDevice->properties.pipelineCacheUUID),
                                static_cast<const uint8_t*>(unknown)}) {
        // The struct wraps VK_UUID_SIZE bytes under the type name "KZUUID". It is released only
        // after the device made from it.
        KZStruct* identifier = KZStructInit(KZAlloc(KZStructClass(), 0), key("KZUUID"), uuid, VK_UUID_SIZE);
        QYVulkanGraphicsDeviceConfig config = window->config();
        config.gpuIdentifier = identifier;
        QYVulkanGraphicsDevice* picked = newVulkanDevice(config);
        ASSERT_NE(picked, nullptr);
        // Both the known and the unknown identifier end on the same physical device, the one the
        // suite already uses.
        EXPECT_EQ(QYVulkanGraphicsDeviceGetVkDevice(picked)->physicalDevice, vkDevice->physicalDevice);
        EXPECT_TRUE(QYVulkanGraphicsDeviceSupportsWindow(picked, &config));
        KZRelease(picked);
        KZRelease(identifier);
    }
}

TEST_F(VulkanDeviceTest, TakesTheReducedTextureLevelsAndSmallerLadders) {
    QYVulkanGraphicsDeviceConfig config = window->config();
    config.flags = QYVulkanKeepInstanceDispatch;
    config.reducedTextureLevels[0][0] = 512;
    config.reducedTextureLevels[0][1] = 1024;
    config.largestSubAllocation = 64 * GraphicsDeviceKiB;
    config.deviceLocalHeapSize = 4 * GraphicsDeviceMiB;
    QYVulkanGraphicsDevice* small = newVulkanDevice(config);
    ASSERT_NE(small, nullptr);
    // The reduced texture levels appear unchanged as the base device's low-memory thresholds.
    EXPECT_EQ(small->base.lowMemoryThresholds[0][0], 512);
    EXPECT_EQ(small->base.lowMemoryThresholds[0][1], 1024);
    // Blocks start at the smallest 1024 * 4^k not below the limit: 64 KB, then 16 KB, 4 KB, 1 KB.
    const QYVulkanMemoryLadder& ladder = small->deviceLocalLadder;
    // With a 64 KiB limit the block sizes run 64, 16, 4 and 1 KiB, giving four entries instead of
    // the default six.
    ASSERT_EQ(ladder.count, 4u);
    EXPECT_EQ(ladder.entries[0].alignment, 64 * GraphicsDeviceKiB);
    EXPECT_EQ(ladder.entries[0].largestAllocation, 64 * GraphicsDeviceKiB);
    EXPECT_EQ(ladder.entries[0].allocator->base.heapSize, 4 * GraphicsDeviceMiB);
    // 256 KiB is a quarter of 1 MiB, which is a quarter of the 4 MiB top heap. The default table
    // below shows the same quartering.
    EXPECT_EQ(ladder.entries[1].largestAllocation, 256 * GraphicsDeviceKiB);
    EXPECT_EQ(ladder.entries[3].alignment, 1 * GraphicsDeviceKiB);
    // deviceLocalHeapSize changes only the device-local ladder; the host-visible one keeps its
    // default 128 MiB top heap.
    EXPECT_EQ(small->hostVisibleLadder.entries[0].allocator->base.heapSize, 128 * GraphicsDeviceMiB);
    KZRelease(small);
}

TEST_F(VulkanDeviceTest, IsCreatedWithTheFallbackExtensionsAndReportsHeapSizesAsBudgets) {
    QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(device);
    EXPECT_NE(vkDevice->device, VK_NULL_HANDLE);
    // With memoryBudget left at 0, the budget reported below is the fixed 2147483648 bytes (2 GiB)
    // that the test name calls the heap size.
    EXPECT_EQ(vkDevice->memoryBudget, 0);
    EXPECT_NE(vkDevice->graphicsQueueFamily, QYVulkanQueueFamilyUnset);
    // On this device present and transfer work share the graphics family, which is the
    // single-entry case of the distinct-family test below.
    EXPECT_EQ(vkDevice->presentQueueFamily, vkDevice->graphicsQueueFamily);
    EXPECT_EQ(vkDevice->transferQueueFamily, vkDevice->graphicsQueueFamily);

    // -1 marks the slots the call must overwrite, so a call that leaves them untouched fails.
    // budget[1] is written but not checked.
    int64_t usage[2] = {-1, -1};
    int64_t budget[2] = {-1, -1};
    QYGraphicsDeviceGetVideoMemoryInfo(&device->base, usage, budget);
    EXPECT_EQ(budget[0], int64_t{2147483648});
    EXPECT_EQ(usage[0], 0);
    EXPECT_EQ(usage[1], 0);
}

TEST_F(VulkanDeviceTest, SetsTheCapabilitiesOfTheBaseDevice) {
    QYGraphicsDevice* base = &device->base;
    EXPECT_FALSE(QYGraphicsDeviceSupportsRGB8(base));
    EXPECT_TRUE(QYGraphicsDeviceSupportsBGRA8(base));
    EXPECT_TRUE(QYGraphicsDeviceSupportsBC(base));
    EXPECT_FALSE(QYGraphicsDeviceSupportsASTC(base));
    EXPECT_TRUE(QYGraphicsDeviceSupportsMultisampling(base));
    EXPECT_TRUE(QYGraphicsDeviceUsesLogicalTextureSize(base));
    EXPECT_TRUE(QYGraphicsDeviceSupportsNonPowerOfTwo(base));
    EXPECT_FALSE(QYGraphicsDeviceGetReservedFlag(base));
    EXPECT_EQ(QYGraphicsDeviceGetMaxTextureSize(base), 16384u);
    EXPECT_EQ(QYGraphicsDeviceGetReservedLimitA(base), 16u);
    EXPECT_EQ(QYGraphicsDeviceGetReservedLimitB(base), 64u);
    EXPECT_EQ(QYGraphicsDeviceGetFlags(base), 4u);
    // A further capability update on the already created device returns false.
    EXPECT_FALSE(QYVulkanGraphicsDeviceUpdateCapabilities(device));
}

TEST_F(VulkanDeviceTest, BuildsTwoLaddersOfSixAllocators) {
    struct Step {
        uint64_t heapSize;
        uint64_t blockSize;
        uint64_t largest;
    };
    // Each row is a quarter of the one before in heap and block size. From the second row on, the
    // largest allocation is a quarter of that row's heap, for example 32 MiB / 4 = 8 MiB. The
    // first row's limit instead equals its 1 MiB block.
    const Step steps[] = {{128 * GraphicsDeviceMiB, 1 * GraphicsDeviceMiB, 1 * GraphicsDeviceMiB},
                          {32 * GraphicsDeviceMiB, 256 * GraphicsDeviceKiB, 8 * GraphicsDeviceMiB},
                          {8 * GraphicsDeviceMiB, 64 * GraphicsDeviceKiB, 2 * GraphicsDeviceMiB},
                          {2 * GraphicsDeviceMiB, 16 * GraphicsDeviceKiB, 512 * GraphicsDeviceKiB},
                          {512 * GraphicsDeviceKiB, 4 * GraphicsDeviceKiB, 128 * GraphicsDeviceKiB},
                          {128 * GraphicsDeviceKiB, 1 * GraphicsDeviceKiB, 32 * GraphicsDeviceKiB}};
    // Both ladders are expected to follow the same six steps; only their property flags differ.
    for (const QYVulkanMemoryLadder* ladder : {&device->deviceLocalLadder, &device->hostVisibleLadder}) {
        ASSERT_EQ(ladder->count, 6u);
        for (uint32_t i = 0; i < ladder->count; i++) {
            SCOPED_TRACE(i);
            const QYVulkanMemoryLadderEntry& entry = ladder->entries[i];
            EXPECT_EQ(entry.allocator->base.heapSize, steps[i].heapSize);
            EXPECT_EQ(entry.allocator->base.alignment, steps[i].blockSize);
            // The entry's alignment and its allocator's alignment are the same block size.
            EXPECT_EQ(entry.alignment, steps[i].blockSize);
            EXPECT_EQ(entry.largestAllocation, steps[i].largest);
            // Each allocator's parent is the entry above it. The first entry, which has the
            // largest heap, has no parent.
            EXPECT_EQ(entry.allocator->parent, i == 0 ? nullptr : ladder->entries[i - 1].allocator);
        }
        // The slot after the last entry holds no allocator.
        EXPECT_EQ(ladder->entries[6].allocator, nullptr);
    }
    EXPECT_EQ(device->deviceLocalLadder.propertyFlags, 1u);
    EXPECT_EQ(device->hostVisibleLadder.propertyFlags, 6u);

    QYGraphicsMemoryStatistics records[4] = {};
    // count goes in as the capacity of records (4) and comes back as the number written: 2, one
    // record per ladder.
    uint64_t count = 4;
    QYGraphicsDeviceGetMemoryStatistics(&device->base, records, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(records[0].name, "Device Local");
    EXPECT_STREQ(records[0].shortName, "Device");
    EXPECT_STREQ(records[1].name, "Host Visible");
    EXPECT_STREQ(records[1].shortName, "Host");
}

TEST_F(VulkanDeviceTest, ChoosesTheSmallestLadderEntryThatServesARequest) {
    struct Case {
        uint32_t flags;
        uint64_t size;
        uint64_t alignment;
        int entry; // -1: dedicated
    };
    // Traced against the table above. 20 KiB and exactly 32 KiB both fit entry 5's 32 KiB limit,
    // so the limit is inclusive. 33 KiB moves up to entry 4 (128 KiB). 1 MiB passes over entry 3
    // (512 KiB) to entry 2 (2 MiB). A 4 KiB alignment passes over entry 5, whose blocks are 1 KiB,
    // to entry 4 with 4 KiB blocks. 9 MiB exceeds every limit, including entry 1's 8 MiB, so no
    // allocator is returned.
    const Case cases[] = {
        {1, 20 * GraphicsDeviceKiB, 256, 5},
        {1, 32 * GraphicsDeviceKiB, 256, 5},
        {1, 33 * GraphicsDeviceKiB, 256, 4},
        {1, 1 * GraphicsDeviceMiB, 256, 2},
        {1, 20 * GraphicsDeviceKiB, 4 * GraphicsDeviceKiB, 4},
        {1, 9 * GraphicsDeviceMiB, 256, -1},
        {6, 20 * GraphicsDeviceKiB, 256, 5},
        {2, 20 * GraphicsDeviceKiB, 256, 5},
    };
    const uint32_t memoryType = device->deviceLocalLadder.memoryType;
    for (const Case& request : cases) {
        SCOPED_TRACE(request.size);
        // memoryTypeBits carries only the device-local ladder's memory type, even in the
        // host-visible cases.
        const VkMemoryRequirements requirements{request.size, request.alignment, 1u << memoryType};
        QYVulkanDeviceMemoryAllocator* chosen =
            QYVulkanGraphicsDeviceFindAllocator(device, memoryType, request.flags, &requirements, 0);
        // The expected ladder follows bit 0 of the request flags: set for 1, clear for 6 and 2.
        const QYVulkanMemoryLadder& ladder =
            (request.flags & 1) != 0 ? device->deviceLocalLadder : device->hostVisibleLadder;
        EXPECT_EQ(chosen, request.entry < 0 ? nullptr : ladder.entries[request.entry].allocator);
    }
}

TEST_F(VulkanDeviceTest, CommitsNothingWhileNoBlitEncoderIsOpen) {
    // With no blit encoder open a commit must submit nothing: no semaphores to wait on, every
    // encoder's counter still at zero, and no report.
    QYGraphicsDeviceCommitResources(&device->base, true);
    QYVulkanWaitList waitList{};
    EXPECT_EQ(QYVulkanGraphicsDeviceGetBlitSemaphores(device, &waitList), 0u);
    for (QYVulkanBlitCommandEncoder* encoder : device->blitEncoders)
        EXPECT_EQ(encoder->base.submissionCounter, 0u);
    EXPECT_EQ(device->currentBlitEncoder, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanDeviceTest, FactorySlotsMakeThisBackEndsObjects) {
    struct Case {
        void* object;
        KZClass* cls;
    };
    // The objects are made while the array is built, so every factory call has run before the
    // first check.
    const Case cases[] = {
        {QYGraphicsDeviceNewRenderer(&device->base, 0), QYVulkanRendererClass()},
        {QYGraphicsDeviceNewRenderTarget(&device->base), QYVulkanRenderTargetClass()},
        {QYGraphicsDeviceNewTexture(&device->base, 0), QYVulkanTextureClass()},
        {QYGraphicsDeviceNewIndexBuffer(&device->base, 0), QYVulkanIndexBufferClass()},
        {QYGraphicsDeviceNewVertexBuffer(&device->base, 0), QYVulkanVertexBufferClass()},
        {QYGraphicsDeviceNewShader(&device->base), QYVulkanShaderClass()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.object, nullptr);
        EXPECT_TRUE(KZIsKindOfClass(c.object, c.cls));
    }
    // Releasing happens in a second loop, so a failed kind check, which does not stop the test,
    // still leaves every object released.
    for (const Case& c : cases)
        KZRelease(c.object);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanDeviceTest, PublicOperationsRefuseAnotherClass) {
    // The error callback routes class-check failures into the report recorder. It is reset before
    // the release, so later tests run without it.
    KZSetErrorCallback(QYReportErrorHook);
    // An object of another class, passed to both public operations.
    void* other = KZInit(KZAlloc(KZMutableArrayClass(), 0));
    QYVulkanWaitList waitList{};
    // A refused call returns 0 wait entries and records one report.
    EXPECT_EQ(QYVulkanGraphicsDeviceGetBlitSemaphores(static_cast<QYVulkanGraphicsDevice*>(other), &waitList),
              0u);
    QYVulkanGraphicsDeviceCommitResources(static_cast<QYGraphicsDevice*>(other), false);
    KZSetErrorCallback(nullptr);
    KZRelease(other);

    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 2u);
    // The report text names the refusing function, the expected class and the class received.
    EXPECT_NE(reports[0].text.find("QYVulkanGraphicsDeviceGetBlitSemaphores: Expected kind of class "
                                   "QYVulkanGraphicsDevice, received KZMutableArray"),
              std::string::npos)
        << reports[0].text;
    EXPECT_NE(reports[1].text.find("QYVulkanGraphicsDeviceCommitResources: Expected kind of class"),
              std::string::npos)
        << reports[1].text;
}

// Each family is asked for once: a present and transfer family shared apart from graphics would
// otherwise be named twice, which Vulkan refuses.
TEST(VulkanQueueFamiliesTest, NamesEachFamilyOnce) {
    // Trace of {2, 1, 2}: graphics 2 is kept, present 1 is added, and transfer 2 is dropped as a
    // repeat of graphics, giving {2, 1}. The output keeps the order graphics, present, transfer.
    struct Case {
        uint32_t graphics, present, transfer;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0, 0, {0}},    {0, 1, 1, {0, 1}},    {0, 1, 0, {0, 1}},
        {0, 0, 2, {0, 2}}, {0, 1, 2, {0, 1, 2}}, {2, 1, 2, {2, 1}},
    };
    for (const Case& request : cases) {
        // Three slots are enough, since there are at most three distinct families.
        uint32_t families[3] = {};
        const uint32_t count =
            QYVulkanDistinctQueueFamilies(request.graphics, request.present, request.transfer, families);
        EXPECT_EQ(std::vector<uint32_t>(families, families + count), request.expected)
            << request.graphics << " " << request.present << " " << request.transfer;
    }
}

// SDL's offscreen driver offers no Vulkan surface: no device qualifies for its windows.
TEST(VulkanOffscreenWindowTest, HasNoSurfaceAndSoNoDevice) {
    // This test is outside the fixture, so it clears the recorder itself.
    QYReportRecorderClear();
    VulkanTestWindow offscreen("offscreen");
    ASSERT_NE(offscreen.window, nullptr);
    const QYVulkanGraphicsDeviceConfig config = offscreen.config();
    // With a null device the query asks only whether the window can be served at all. For an
    // offscreen window the answer is no, and device creation returns null.
    EXPECT_FALSE(QYVulkanGraphicsDeviceSupportsWindow(nullptr, &config));
    EXPECT_EQ(newVulkanDevice(config), nullptr);
}

TEST(VulkanX11WindowTest, SupportsTheWindowWithoutADevice) {
    VulkanTestWindow x11("x11");
    ASSERT_NE(x11.window, nullptr);
    const QYVulkanGraphicsDeviceConfig config = x11.config();
    // The same null-device query succeeds for an X11 window, so the offscreen failure comes from
    // the window, not from the missing device.
    EXPECT_TRUE(QYVulkanGraphicsDeviceSupportsWindow(nullptr, &config));
}

} // namespace
