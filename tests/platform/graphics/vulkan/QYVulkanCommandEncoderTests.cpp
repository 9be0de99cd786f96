// Command encoders on lavapipe: the signal a blit encoder offers before and after its first
// submission, the device's rotation of its three blit encoders with commit and the blit wait list,
// a whole-buffer blit, what barriers keep alive, the queue lock, and the render encoder's
// constant buffers, descriptor pools and their limits.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "runtime/KZArray.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the command encoder tests against one window and one device that the whole suite shares, so
// the device's blit encoders, its rotation index and its open encoder carry over from test to
// test. Tests therefore read nextBlitEncoder, currentBlitEncoder and the submission counters at
// the start rather than assuming fresh values, and most end with a waiting commit so nothing stays
// open for the next test. recordUpload is the usual way to open a blit encoder: the copy stays
// recorded until a commit or the blit wait list submits it. Reports are cleared before each test,
// so an empty-report check sees only that test's reports.
constexpr uint64_t uploadSize = 256;

class VulkanEncoderTest : public ::testing::Test {
protected:
    // Runs once for the suite; if newVulkanDevice fails, device stays null and the assertion in
    // SetUp fails every test instead of letting them dereference null.
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    // Releases the device before deleting the window whose configuration created it, then nulls
    // both statics.
    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(device, nullptr);
        // Without this clear, a report left by an earlier test would fail a later test's
        // empty-report check.
        QYReportRecorderClear();
    }

    static VkDevice handle() { return QYVulkanGraphicsDeviceGetVkDevice(device)->device; }

    // Host visible and coherent memory lets tests memset and read through allocation.mapped
    // without flushing or invalidating; every buffer made here is uploadSize bytes.
    static QYVkBuffer* newHostBuffer(uint32_t usage) {
        return QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), &device->base, usage,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                              uploadSize, 0, 0);
    }

    // One upload recorded on the device's open blit encoder: a source filled with the byte, copied
    // into a new destination (+1 for the caller).
    static QYVkBuffer* recordUpload(uint8_t byte) {
        QYVkBuffer* source = newHostBuffer(VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        QYVkBuffer* destination = newHostBuffer(VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_NE(source, nullptr);
        EXPECT_NE(destination, nullptr);
        std::memset(source->allocation.mapped, byte, uploadSize);
        QYVulkanGraphicsDeviceBlitBuffer(device, destination, source);
        KZRelease(source);
        return destination;
    }

    // The submission counter of the blit encoder at that index; the tests show each submission
    // raises it by one, so comparing it before and after shows whether a commit submitted that
    // encoder.
    static uint64_t counter(uint32_t index) { return device->blitEncoders[index]->base.submissionCounter; }

    // vkGetFenceStatus returns VK_SUCCESS only for a signalled fence, so VK_NOT_READY and any
    // error both count as not signalled.
    static bool fenceSignalled(QYVulkanCommandEncoder* encoder) {
        return vkGetFenceStatus(handle(), encoder->fence) == VK_SUCCESS;
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
};

// Static data members declared in the class need one definition outside it.
VulkanTestWindow* VulkanEncoderTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanEncoderTest::device = nullptr;

TEST_F(VulkanEncoderTest, ABlitEncoderOffersItsSignalOnlyOnceSubmitted) {
    auto* encoder = QYVulkanBlitCommandEncoderInit(KZAlloc(QYVulkanBlitCommandEncoderClass(), 0), device);
    ASSERT_NE(encoder, nullptr);
    QYVulkanCommandEncoder* base = &encoder->base;
    // A timeline value of 1 on a new blit encoder, against 0 on a new render encoder, and the
    // transfer queue family rather than the graphics one.
    EXPECT_EQ(base->timeline, 1u);
    EXPECT_EQ(base->queueFamily, QYVulkanGraphicsDeviceGetVkDevice(device)->transferQueueFamily);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    uint64_t value = 99;
    // Before any submission there is no value to wait for: the call returns false and overwrites
    // the 99 sentinel with 0.
    EXPECT_FALSE(QYVulkanCommandEncoderGetSignal(base, &semaphore, &value));
    EXPECT_EQ(value, 0u);
    // The fence starts signalled, so waiting on an encoder never submitted returns at once.
    EXPECT_TRUE(fenceSignalled(base));
    QYVulkanCommandEncoderWait(base);

    // Each pass waits on the previous submission's fence before recording again, and the offered
    // value rises by one per submission: 1 after the first, 2 after the second.
    for (uint64_t submission = 1; submission <= 2; submission++) {
        QYVulkanCommandEncoderWait(base);
        ASSERT_TRUE(QYVulkanCommandEncoderBegin(base));
        ASSERT_TRUE(QYVulkanCommandEncoderEnd(base));
        ASSERT_TRUE(QYVulkanCommandEncoderSubmit(base, nullptr));
        EXPECT_TRUE(QYVulkanCommandEncoderGetSignal(base, &semaphore, &value));
        EXPECT_EQ(semaphore, base->semaphore);
        EXPECT_EQ(value, submission);
    }
    // Reading the semaphore straight from Vulkan after the last wait confirms the GPU reached the
    // same value, 2, that GetSignal offered.
    QYVulkanCommandEncoderWait(base);
    uint64_t reached = 0;
    ASSERT_EQ(vkGetSemaphoreCounterValue(handle(), base->semaphore, &reached), VK_SUCCESS);
    EXPECT_EQ(reached, 2u);
    KZRelease(encoder);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanEncoderTest, ARenderEncoderOffersItsBinarySemaphoreWithValueZero) {
    auto* encoder = QYVulkanRenderCommandEncoderInit(KZAlloc(QYVulkanRenderCommandEncoderClass(), 0), device);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->base.timeline, 0u);
    EXPECT_EQ(encoder->base.queueFamily, QYVulkanGraphicsDeviceGetVkDevice(device)->graphicsQueueFamily);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    uint64_t value = 99;
    // Unlike the blit encoder, the render encoder offers its semaphore before any submission, and
    // the value is 0.
    EXPECT_TRUE(QYVulkanCommandEncoderGetSignal(&encoder->base, &semaphore, &value));
    EXPECT_EQ(semaphore, encoder->base.semaphore);
    EXPECT_EQ(value, 0u);
    KZRelease(encoder);
}

TEST_F(VulkanEncoderTest, ACommitWithNothingRecordedSubmitsNothingAndReturnsAtOnce) {
    // Captured before the commits so the test can show that neither a non-waiting nor a waiting
    // commit moves the rotation, submits an encoder or leaves one open.
    const uint32_t next = device->nextBlitEncoder;
    uint64_t before[QYVulkanBlitEncoderCount];
    for (uint32_t i = 0; i < QYVulkanBlitEncoderCount; i++)
        before[i] = counter(i);
    for (const bool wait : {false, true})
        QYGraphicsDeviceCommitResources(&device->base, wait);
    for (uint32_t i = 0; i < QYVulkanBlitEncoderCount; i++)
        EXPECT_EQ(counter(i), before[i]);
    EXPECT_EQ(device->nextBlitEncoder, next);
    EXPECT_EQ(device->currentBlitEncoder, nullptr);
}

TEST_F(VulkanEncoderTest, CommitsUseTheThreeBlitEncodersInTurnAndCopyWholeBuffers) {
    const uint32_t first = device->nextBlitEncoder;
    for (uint32_t step = 0; step < QYVulkanBlitEncoderCount; step++) {
        // The start comes from the shared device, so the order wraps: if the count is 3 and first
        // is 2, the steps use encoders 2, 0 and 1.
        const uint32_t index = (first + step) % QYVulkanBlitEncoderCount;
        const uint64_t before = counter(index);
        // Two uploads between submissions share one open encoder.
        QYVkBuffer* destinations[2] = {recordUpload(uint8_t(0x40 + step)),
                                       recordUpload(uint8_t(0x80 + step))};
        EXPECT_EQ(device->currentBlitEncoder, device->blitEncoders[index]);
        // Waits for completion, so the destinations can be read through their mapping straight
        // afterwards.
        QYGraphicsDeviceCommitResources(&device->base, true);
        EXPECT_EQ(device->currentBlitEncoder, nullptr);
        EXPECT_EQ(counter(index), before + 1);
        for (uint32_t upload = 0; upload < 2; upload++) {
            const auto* bytes = static_cast<const uint8_t*>(destinations[upload]->allocation.mapped);
            ASSERT_NE(bytes, nullptr);
            // Matches the fill byte recordUpload used; checking both the first and the last byte
            // shows the whole uploadSize range was copied, not just a prefix.
            const uint8_t expected = uint8_t((upload == 0 ? 0x40 : 0x80) + step);
            EXPECT_EQ(bytes[0], expected);
            EXPECT_EQ(bytes[uploadSize - 1], expected);
            KZRelease(destinations[upload]);
        }
    }
    // After one commit per encoder the rotation is back where it started.
    EXPECT_EQ(device->nextBlitEncoder, first);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// The first submission waits on a semaphore that another thread signals from the host, so its
// fence cannot signal before that thread's flag is set: opening the fourth encoder, which is the
// first one again, must not return earlier.
TEST_F(VulkanEncoderTest, OpeningAFourthEncoderWaitsForTheFirstOnesFence) {
    VkSemaphoreTypeCreateInfo typeInfo{};
    typeInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    typeInfo.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    semaphoreInfo.pNext = &typeInfo;
    VkSemaphore gate = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateSemaphore(handle(), &semaphoreInfo, nullptr, &gate), VK_SUCCESS);

    // Takes the encoder by hand so its submission can carry a wait list that a plain commit would
    // not give it.
    QYVulkanBlitCommandEncoder* first = QYVulkanGraphicsDeviceLockBlitCommandEncoder(device);
    ASSERT_NE(first, nullptr);
    KZRelease(recordUpload(1));
    // A commit that waits on the gate, as the frame's submission would wait on its own list.
    device->currentBlitEncoder = nullptr;
    ASSERT_TRUE(QYVulkanCommandEncoderEnd(&first->base));
    // One entry: the transfer stage waits until the gate reaches 1, which only the signalling
    // thread sets.
    QYVulkanWaitList gated{};
    gated.semaphores[0] = gate;
    gated.stageMasks[0] = VK_PIPELINE_STAGE_TRANSFER_BIT;
    gated.values[0] = 1;
    gated.count = 1;
    ASSERT_TRUE(QYVulkanCommandEncoderSubmit(&first->base, &gated));
    QYVulkanGraphicsDeviceUnlockBlitCommandEncoder(device);

    // Two non-waiting commits use the other two encoders, so the next lock wraps round to the
    // gated one.
    for (int other = 0; other < 2; other++) {
        KZRelease(recordUpload(2));
        QYGraphicsDeviceCommitResources(&device->base, false);
    }

    std::atomic<bool> opened{false};
    std::thread signaller([&] {
        // Only gives a wrong implementation the time to return early; the order is what counts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before the gate is signalled, so the flag is already true by the time the first
        // fence can signal; a lock that returned earlier would see false.
        opened = true;
        VkSemaphoreSignalInfo signal{};
        signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
        signal.semaphore = gate;
        signal.value = 1;
        vkSignalSemaphore(handle(), &signal);
    });
    QYVulkanBlitCommandEncoder* fourth = QYVulkanGraphicsDeviceLockBlitCommandEncoder(device);
    EXPECT_TRUE(opened.load());
    EXPECT_EQ(fourth, first);
    // The lock returned only after the gated submission finished.
    EXPECT_TRUE(fenceSignalled(&first->base));
    QYVulkanGraphicsDeviceUnlockBlitCommandEncoder(device);
    signaller.join();
    // Commits what the fourth lock may have opened and waits on every encoder, so no submission
    // still uses the gate when it is destroyed.
    QYGraphicsDeviceCommitResources(&device->base, true);
    for (QYVulkanBlitCommandEncoder* encoder : device->blitEncoders)
        QYVulkanCommandEncoderWait(&encoder->base);
    vkDestroySemaphore(handle(), gate, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanEncoderTest, TheBlitWaitListSubmitsTheOpenEncoderAndNamesEachSubmittedOne) {
    KZRelease(recordUpload(3));
    QYVulkanBlitCommandEncoder* open = device->currentBlitEncoder;
    ASSERT_NE(open, nullptr);
    const uint64_t before = open->base.submissionCounter;

    QYVulkanWaitList waitList{};
    // The open encoder is submitted first, so its new counter is already in the list; the loop
    // below expects one entry per encoder submitted at least once, in encoder order, each at the
    // transfer stage with its counter as the value.
    const uint32_t count = QYVulkanGraphicsDeviceGetBlitSemaphores(device, &waitList);
    EXPECT_EQ(device->currentBlitEncoder, nullptr);
    EXPECT_EQ(open->base.submissionCounter, before + 1);
    uint32_t expected = 0;
    for (QYVulkanBlitCommandEncoder* encoder : device->blitEncoders) {
        // An encoder never submitted has nothing to wait for and gets no entry.
        if (encoder->base.submissionCounter == 0) continue;
        ASSERT_LT(expected, count);
        EXPECT_EQ(waitList.semaphores[expected], encoder->base.semaphore);
        EXPECT_EQ(waitList.stageMasks[expected], uint32_t{VK_PIPELINE_STAGE_TRANSFER_BIT});
        EXPECT_EQ(waitList.values[expected], encoder->base.submissionCounter);
        expected++;
    }
    EXPECT_EQ(count, expected);
    EXPECT_EQ(waitList.count, expected);

    // Entries already in the list stay; the list never grows past its four entries.
    QYVulkanWaitList full{};
    full.count = 2;
    // New entries are appended after the two already counted: with three submitted encoders, min(2
    // + 3, 4) gives 4, so the last one is dropped.
    EXPECT_EQ(QYVulkanGraphicsDeviceGetBlitSemaphores(device, &full), std::min(2u + expected, 4u));
    // Commits and waits so this test leaves no submission pending for the next one.
    QYGraphicsDeviceCommitResources(&device->base, true);
    for (QYVulkanBlitCommandEncoder* encoder : device->blitEncoders)
        QYVulkanCommandEncoderWait(&encoder->base);
}

// Releasing a buffer or image right after a barrier names it must not destroy it before the
// encoder's next begin.
TEST_F(VulkanEncoderTest, BarriersKeepWhatTheyNameUntilTheNextBegin) {
    QYVkBuffer* buffer = newHostBuffer(VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const uint32_t extent[3] = {4, 4, 1};
    QYVkImage* image =
        QYVkImageInit(KZAlloc(QYVkImageClass(), 0), &device->base, VK_IMAGE_TYPE_2D,
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_FORMAT_R8G8B8A8_UNORM, extent, 1, 1, 1, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(image, nullptr);
    // A barrier on the device opens a blit encoder, and each barrier adds the resource it names to
    // that encoder's retained list.
    QYVulkanGraphicsDeviceSetBufferBarrier(device, buffer, VK_PIPELINE_STAGE_HOST_BIT,
                                           VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                           VK_ACCESS_TRANSFER_WRITE_BIT);
    QYVulkanGraphicsDeviceSetImageBarrier(device, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                          VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                                          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    QYVulkanBlitCommandEncoder* encoder = device->currentBlitEncoder;
    ASSERT_NE(encoder, nullptr);
    EXPECT_TRUE(KZContainsObject(encoder->base.retained, buffer));
    EXPECT_TRUE(KZContainsObject(encoder->base.retained, image));
    KZRelease(buffer);
    KZRelease(image);
    QYGraphicsDeviceCommitResources(&device->base, true);
    // Even a waiting commit leaves the retained list intact; only the next Begin empties it, so
    // the buffer and image outlive the test's own releases.
    EXPECT_EQ(KZArrayGetCount(encoder->base.retained), 2);
    ASSERT_TRUE(QYVulkanCommandEncoderBegin(&encoder->base));
    EXPECT_EQ(KZArrayGetCount(encoder->base.retained), 0);
    // Ends the recording so the encoder is not left mid-record for later tests.
    ASSERT_TRUE(QYVulkanCommandEncoderEnd(&encoder->base));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// A submission holds the queue lock: with the lock taken here, a commit on another thread cannot
// reach the queue until it is released.
TEST_F(VulkanEncoderTest, SubmissionsWaitForTheQueueLock) {
    KZRelease(recordUpload(4));
    QYVulkanBlitCommandEncoder* open = device->currentBlitEncoder;
    ASSERT_NE(open, nullptr);
    const uint64_t before = open->base.submissionCounter;
    std::atomic<bool> released{false};
    std::atomic<bool> releasedBeforeSubmit{false};
    // Taken before the committing thread starts, so its commit has to wait here.
    QYVulkanGraphicsDeviceLockQueues(device);
    std::thread committer([&] {
        QYGraphicsDeviceCommitResources(&device->base, true);
        // Read only after the commit returns, so it is true just when the commit got through after
        // the main thread stored released and unlocked.
        releasedBeforeSubmit = released.load();
    });
    // Only gives a wrong implementation time to submit early; the order of store and unlock is
    // what is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    QYVulkanGraphicsDeviceUnlockQueues(device);
    committer.join();
    EXPECT_TRUE(releasedBeforeSubmit.load());
    // Exactly one submission, made after the lock was released.
    EXPECT_EQ(open->base.submissionCounter, before + 1);
}

TEST_F(VulkanEncoderTest, ConstantBuffersAreMappedOnceAndTheSeventeenthIsRefused) {
    auto* encoder = QYVulkanRenderCommandEncoderInit(KZAlloc(QYVulkanRenderCommandEncoderClass(), 0), device);
    ASSERT_NE(encoder, nullptr);
    QYVulkanConstantBuffer* last =
        QYVulkanRenderCommandEncoderGetConstantBuffer(encoder, QYVulkanMaxConstantBuffersPerFrame - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->buffer, VK_NULL_HANDLE);
    ASSERT_NE(last->allocation.mapped, nullptr);
    EXPECT_GE(last->allocation.allocatedSize, QYVulkanConstantBufferSize);
    // The whole 4 MB is mapped and writable.
    static_cast<uint8_t*>(last->allocation.mapped)[QYVulkanConstantBufferSize - 1] = 0x5A;
    EXPECT_EQ(QYVulkanRenderCommandEncoderGetConstantBuffer(encoder, QYVulkanMaxConstantBuffersPerFrame - 1),
              last);
    // Entry 0 was never requested, so it was never created.
    EXPECT_EQ(encoder->constantBuffers[0].buffer, VK_NULL_HANDLE);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // Both the first index past the limit and a far larger one must return null with exactly one
    // fatal report each; clearing first keeps the count per call.
    for (const uint32_t index : {QYVulkanMaxConstantBuffersPerFrame, 1000u}) {
        QYReportRecorderClear();
        EXPECT_EQ(QYVulkanRenderCommandEncoderGetConstantBuffer(encoder, index), nullptr);
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].level, QYReportLevelFatal);
        EXPECT_EQ(reports[0].code, 4834u);
        EXPECT_EQ(reports[0].text,
                  "Out of constant buffer resources - increase QYVulkanMaxConstantBuffersPerFrame.");
    }
    KZRelease(encoder);
}

TEST_F(VulkanEncoderTest, DescriptorPoolsAreMadeOnceResetAtBeginAndTheSeventyThirdIsRefused) {
    auto* encoder = QYVulkanRenderCommandEncoderInit(KZAlloc(QYVulkanRenderCommandEncoderClass(), 0), device);
    ASSERT_NE(encoder, nullptr);
    const VkDescriptorPool last =
        QYVulkanRenderCommandEncoderGetDescriptorPool(encoder, QYVulkanMaxDescriptorPoolsPerFrame - 1);
    ASSERT_NE(last, VK_NULL_HANDLE);
    EXPECT_EQ(QYVulkanRenderCommandEncoderGetDescriptorPool(encoder, QYVulkanMaxDescriptorPoolsPerFrame - 1),
              last);
    const VkDescriptorPool first = QYVulkanRenderCommandEncoderGetDescriptorPool(encoder, 0);
    EXPECT_NE(first, VK_NULL_HANDLE);
    EXPECT_NE(first, last);
    // Two frames of Begin and End must succeed with pools already made.
    for (int frame = 0; frame < 2; frame++) {
        ASSERT_TRUE(QYVulkanRenderCommandEncoderBegin(encoder));
        ASSERT_TRUE(QYVulkanCommandEncoderEnd(&encoder->base));
    }
    // Entry 1 was never requested, so neither Begin created it.
    EXPECT_EQ(encoder->descriptorPools[1], VK_NULL_HANDLE);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // One past the limit gives a null pool and exactly one fatal report; reports were empty just
    // before, so that report comes from this call.
    EXPECT_EQ(QYVulkanRenderCommandEncoderGetDescriptorPool(encoder, QYVulkanMaxDescriptorPoolsPerFrame),
              VK_NULL_HANDLE);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelFatal);
    EXPECT_EQ(reports[0].code, 4831u);
    EXPECT_EQ(reports[0].text, "Out of descriptor pools - increase QYVulkanMaxDescriptorPoolsPerFrame.");
    KZRelease(encoder);
}

TEST_F(VulkanEncoderTest, BindsRetainTheirBuffersAndPickTheIndexTypeFromTheFormatWord) {
    struct Case {
        uint32_t format;
        VkIndexType type;
    };
    // Two format words give 16-bit indices; the other three, 0 among them, give 32-bit indices.
    const Case cases[] = {{0x11, VK_INDEX_TYPE_UINT16},
                          {0x70011, VK_INDEX_TYPE_UINT16},
                          {0x12, VK_INDEX_TYPE_UINT32},
                          {0x110000, VK_INDEX_TYPE_UINT32},
                          {0, VK_INDEX_TYPE_UINT32}};
    for (const Case& entry : cases)
        EXPECT_EQ(QYVulkanIndexTypeForFormat(entry.format), entry.type) << std::hex << entry.format;

    auto* encoder = QYVulkanRenderCommandEncoderInit(KZAlloc(QYVulkanRenderCommandEncoderClass(), 0), device);
    ASSERT_NE(encoder, nullptr);
    // Device-local and never written: only the binding is recorded, not a draw.
    QYVkBuffer* indices =
        QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), &device->base, VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                       VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 64, 0, 0);
    QYVkBuffer* vertices =
        QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), &device->base, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                       VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 64, 0, 0);
    ASSERT_NE(indices, nullptr);
    ASSERT_NE(vertices, nullptr);
    ASSERT_TRUE(QYVulkanRenderCommandEncoderBegin(encoder));
    QYVulkanRenderCommandEncoderBindIndexBuffer(encoder, indices, 0x11);
    QYVulkanRenderCommandEncoderBindVertexBuffer(encoder, vertices);
    ASSERT_TRUE(QYVulkanCommandEncoderEnd(&encoder->base));
    // After End the encoder still holds both buffers, so the test's releases below do not destroy
    // what the recording names.
    EXPECT_TRUE(KZContainsObject(encoder->base.retained, indices));
    EXPECT_TRUE(KZContainsObject(encoder->base.retained, vertices));
    KZRelease(indices);
    KZRelease(vertices);
    KZRelease(encoder);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanEncoderTest, RecordingOperationsRefuseAnotherClass) {
    // Routes the runtime's class-check errors into the report recorder so they can be counted
    // below.
    KZSetErrorCallback(QYReportErrorHook);
    void* other = KZInit(KZAlloc(KZMutableArrayClass(), 0));
    // A mutable array passed as a device, to check that each call tests the object's class before
    // using it.
    auto* notDevice = static_cast<QYVulkanGraphicsDevice*>(other);
    // The lock returns null for the wrong class; the other three calls only report, so the null
    // buffer and image arguments are not used.
    EXPECT_EQ(QYVulkanGraphicsDeviceLockBlitCommandEncoder(notDevice), nullptr);
    QYVulkanGraphicsDeviceBlitBuffer(notDevice, nullptr, nullptr);
    QYVulkanGraphicsDeviceSetBufferBarrier(notDevice, nullptr, 0, 0, 0, 0);
    QYVulkanGraphicsDeviceSetImageBarrier(notDevice, nullptr, 0, 0, 0, 0, 0, 0, 0);
    // Cleared before the release so later tests do not route errors through the hook.
    KZSetErrorCallback(nullptr);
    KZRelease(other);
    const char* names[] = {"QYVulkanGraphicsDeviceLockBlitCommandEncoder", "QYVulkanGraphicsDeviceBlitBuffer",
                           "QYVulkanGraphicsDeviceSetBufferBarrier", "QYVulkanGraphicsDeviceSetImageBarrier"};
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    // One report per call, in call order, each naming the function and the class it received.
    ASSERT_EQ(reports.size(), 4u);
    for (size_t i = 0; i < 4; i++)
        EXPECT_NE(reports[i].text.find(std::string(names[i]) +
                                       ": Expected kind of class QYVulkanGraphicsDevice, "
                                       "received KZMutableArray"),
                  std::string::npos)
            << reports[i].text;
}

} // namespace
