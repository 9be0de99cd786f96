// Buffers and images on lavapipe with their memory: ranges of the ladders carved from the root's
// VkDeviceMemory, dedicated allocations reserved against the budget, the empty buffer, mapping,
// the memory-type search, and an image transitioned on a one-off command buffer.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "runtime/KZObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

// The fixture shares one window and one Vulkan graphics device across every test of the suite;
// each test makes its own objects against that device and releases them before it returns.
class VulkanObjectsTest : public ::testing::Test {
protected:
    // Runs once for the suite. If newVulkanDevice fails, device stays null and SetUp fails each
    // test instead of letting it crash on a null device.
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    // The device is released before the window is deleted, so the device never outlives the window
    // its configuration came from.
    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(device, nullptr);
        // Each test starts with an empty recorder, so the report checks count only what that test
        // itself filed.
        QYReportRecorderClear();
    }

    // Answers null when QYVkBufferInit refuses, so every caller asserts on the result before using
    // it.
    static QYVkBuffer* newBuffer(uint32_t usage, uint32_t propertyFlags, uint64_t size) {
        return QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), &device->base, usage, propertyFlags, size, 0, 0);
    }

    // The QYVkDevice that buffers, samplers, views and swapchains refer to; mapping and the
    // memory-type search go through it.
    static QYVkDevice* vkDevice() { return QYVulkanGraphicsDeviceGetVkDevice(device); }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
};

VulkanTestWindow* VulkanObjectsTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanObjectsTest::device = nullptr;

TEST_F(VulkanObjectsTest, ASmallBufferIsARangeOfTheSmallestAllocatorCarvedFromTheRoot) {
    const QYVulkanMemoryLadder& ladder = device->deviceLocalLadder;
    QYVkBuffer* buffer =
        newBuffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 20 * KiB);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer->buffer, VK_NULL_HANDLE);
    // A 20 KiB device-local request is expected to come from entry 5 of the ladder. The test later
    // checks that this allocator has 128 KiB heaps and 1 KiB alignment, so the offset must be a
    // multiple of 1 KiB.
    EXPECT_EQ(buffer->allocation.allocator, ladder.entries[5].allocator);
    EXPECT_EQ(buffer->allocation.requestedSize, 20 * KiB);
    EXPECT_EQ(buffer->allocation.offset % KiB, 0u);

    // Every allocator between it and the root now holds one heap, all in the root's one block.
    QYVulkanMemoryHeap* rootHeap =
        reinterpret_cast<QYVulkanMemoryHeap*>(ladder.entries[0].allocator->base.heaps);
    ASSERT_NE(rootHeap, nullptr);
    EXPECT_EQ(buffer->allocation.memory, rootHeap->memory);
    // The range has to lie inside the root's block, which the test bounds at 128 MiB.
    EXPECT_LT(buffer->allocation.offset, 128 * MiB);
    for (uint32_t i = 0; i <= 5; i++) {
        uint64_t heaps = 0;
        QYSegmentAllocatorGetStatistics(&ladder.entries[i].allocator->base, &heaps, nullptr, nullptr, nullptr,
                                        nullptr);
        EXPECT_EQ(heaps, 1u) << i;
    }
    EXPECT_EQ(ladder.entries[5].allocator->base.heapSize, 128 * KiB);
    EXPECT_EQ(ladder.entries[5].allocator->base.alignment, 1 * KiB);

    // Growing past allocatedSize is refused and leaves requestedSize at 20 KiB. Shrinking to 16
    // KiB, within the range, only changes requestedSize.
    EXPECT_FALSE(QYVkBufferSetSize(buffer, buffer->allocation.allocatedSize + 1));
    EXPECT_EQ(buffer->allocation.requestedSize, 20 * KiB);
    EXPECT_TRUE(QYVkBufferSetSize(buffer, 16 * KiB));
    EXPECT_EQ(buffer->allocation.requestedSize, 16 * KiB);

    uint64_t used = 0;
    QYSegmentAllocatorGetStatistics(&ladder.entries[5].allocator->base, nullptr, nullptr, &used, nullptr,
                                    nullptr);
    // Used stays at 20 KiB after the shrink: the allocator keeps the range as first carved.
    // Releasing the buffer must then return all of it, bringing used to zero.
    EXPECT_EQ(used, 20 * KiB);
    KZRelease(buffer);
    QYSegmentAllocatorGetStatistics(&ladder.entries[5].allocator->base, nullptr, nullptr, &used, nullptr,
                                    nullptr);
    EXPECT_EQ(used, 0u);
}

TEST_F(VulkanObjectsTest, ABufferNeverGrowsPastWhatItsVkBufferCovers) {
    // An odd size leaves the memory requirements larger than the buffer itself.
    QYVkBuffer* buffer =
        newBuffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1001);
    ASSERT_NE(buffer, nullptr);
    // capacity records the 1001 bytes asked for, while allocatedSize follows the memory
    // requirements and may be larger. Growth is bounded by capacity, so one byte more is refused
    // even though the allocation could hold it.
    EXPECT_EQ(buffer->capacity, 1001u);
    EXPECT_GE(buffer->allocation.allocatedSize, buffer->capacity);
    EXPECT_FALSE(QYVkBufferSetSize(buffer, buffer->capacity + 1));
    EXPECT_EQ(buffer->allocation.requestedSize, 1001u);
    // Setting the current size again, and shrinking to 7, both succeed.
    EXPECT_TRUE(QYVkBufferSetSize(buffer, 1001));
    EXPECT_TRUE(QYVkBufferSetSize(buffer, 7));
    EXPECT_EQ(buffer->allocation.requestedSize, 7u);
    KZRelease(buffer);
}

TEST_F(VulkanObjectsTest, ALargeBufferGetsADedicatedAllocationReservedAgainstTheBudget) {
    // Headroom is read before creation so that the exact reservation can be compared afterwards.
    const int64_t headroom = device->base.localHeadroom;
    QYVkBuffer* buffer =
        newBuffer(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 16 * MiB);
    ASSERT_NE(buffer, nullptr);
    // A null allocator marks a dedicated allocation. It has its own VkDeviceMemory starting at
    // offset zero, and its whole allocatedSize is taken from localHeadroom.
    EXPECT_EQ(buffer->allocation.allocator, nullptr);
    EXPECT_NE(buffer->allocation.memory, VK_NULL_HANDLE);
    EXPECT_EQ(buffer->allocation.offset, 0u);
    EXPECT_GE(buffer->allocation.allocatedSize, 16 * MiB);
    EXPECT_EQ(device->base.localHeadroom, headroom - static_cast<int64_t>(buffer->allocation.allocatedSize));

    // Mapping maps exactly the dedicated range; unmapping clears the pointer.
    auto* bytes = static_cast<uint8_t*>(QYVkDeviceMapMemory(vkDevice(), &buffer->allocation));
    ASSERT_NE(bytes, nullptr);
    // Writing the first and the last byte touches both ends of the range, so a mapping shorter
    // than allocatedSize would not hold both writes.
    bytes[0] = 1;
    bytes[buffer->allocation.allocatedSize - 1] = 2;
    QYVkDeviceUnmapMemory(vkDevice(), &buffer->allocation);
    // The dedicated mapping is dropped on unmap, unlike the ladder range in the next test.
    EXPECT_EQ(buffer->allocation.mapped, nullptr);
    KZRelease(buffer);
}

TEST_F(VulkanObjectsTest, AHostVisibleRangeStaysMapped) {
    QYVkBuffer* buffer =
        newBuffer(VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 4 * KiB);
    ASSERT_NE(buffer, nullptr);
    // A 4 KiB host-visible, coherent request is expected from entry 5 of the host-visible ladder.
    EXPECT_EQ(buffer->allocation.allocator, device->hostVisibleLadder.entries[5].allocator);
    void* mapped = QYVkDeviceMapMemory(vkDevice(), &buffer->allocation);
    ASSERT_NE(mapped, nullptr);
    std::memset(mapped, 0x5A, 4 * KiB);
    QYVkDeviceUnmapMemory(vkDevice(), &buffer->allocation);
    // After unmap the ladder range still holds the same pointer; the dedicated allocation above,
    // by contrast, clears its pointer.
    EXPECT_EQ(buffer->allocation.mapped, mapped);
    KZRelease(buffer);
}

// The suite's device keeps the shared instance alive, so only the second device goes here.
TEST_F(VulkanObjectsTest, ABufferMayOutliveItsGraphicsDevice) {
    // A second device, which is released while a buffer made on it is still alive.
    QYVulkanGraphicsDevice* shortLived = newVulkanDevice(window->config());
    ASSERT_NE(shortLived, nullptr);
    QYVkBuffer* buffer =
        QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), &shortLived->base, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                       VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 2 * KiB, 0, 0);
    ASSERT_NE(buffer, nullptr);
    KZRelease(shortLived);
    // The buffer's QYVkDevice is expected to keep a live VkDevice handle after the graphics device
    // that made it has been released.
    EXPECT_NE(buffer->device->device, VK_NULL_HANDLE);
    KZRelease(buffer);
}

TEST_F(VulkanObjectsTest, ABufferOfUsageZeroHasNoVkBufferAndNoMemory) {
    // Usage zero still yields an object that refers to the device, but it has neither a VkBuffer
    // nor memory.
    QYVkBuffer* buffer = newBuffer(0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 1024);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer->allocation.memory, VK_NULL_HANDLE);
    EXPECT_EQ(buffer->device, vkDevice());
    KZRelease(buffer);
}

TEST_F(VulkanObjectsTest, PropertiesNoMemoryTypeHasAreReported) {
    const uint32_t lazily = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    // No memory type here offers lazily allocated memory. The search answers 0 and files exactly
    // one report, whose text carries the flags in hex.
    EXPECT_EQ(QYVkDeviceFindMemoryType(vkDevice(), lazily), 0u);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 4u);
    EXPECT_EQ(reports[0].code, 4905u);
    EXPECT_EQ(reports[0].text, "No memory type meets the required properties 0x10.");

    // With the recorder cleared, only the buffer's refusal is recorded: one report. Init answers
    // null.
    QYReportRecorderClear();
    EXPECT_EQ(newBuffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, lazily, 1024), nullptr);
    const std::vector<QYRecordedReport> refused = QYReportRecorderGetReports();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, 4916u);
    EXPECT_EQ(refused[0].text, "QYVkBuffer: No matching memory requirements.");
}

TEST_F(VulkanObjectsTest, AnImageWithItsViewIsTransitionedForSampling) {
    // A 64 by 64 by 1 RGBA8 image with one level and one layer, starting in the undefined layout.
    // A non-null allocator means it was carved from a ladder rather than given dedicated memory.
    const uint32_t extent[3] = {64, 64, 1};
    QYVkImage* image =
        QYVkImageInit(KZAlloc(QYVkImageClass(), 0), &device->base, VK_IMAGE_TYPE_2D,
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_FORMAT_R8G8B8A8_UNORM, extent, 1, 1, 1, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->image, VK_NULL_HANDLE);
    EXPECT_EQ(image->currentLayout, uint32_t{VK_IMAGE_LAYOUT_UNDEFINED});
    EXPECT_NE(image->allocation.allocator, nullptr);
    QYVkImageView* view = QYVkImageViewInit(KZAlloc(QYVkImageViewClass(), 0), image, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->view, VK_NULL_HANDLE);
    // The view's type follows the image's 2D type.
    EXPECT_EQ(view->viewType, uint32_t{VK_IMAGE_VIEW_TYPE_2D});

    // A one-off command buffer records the transitions. Its pool is on the graphics queue family,
    // the same family the submit queue is taken from below.
    VkDevice handle = vkDevice()->device;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = vkDevice()->graphicsQueueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateCommandPool(handle, &poolInfo, nullptr, &pool), VK_SUCCESS);
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateCommandBuffers(handle, &allocateInfo, &commands), VK_SUCCESS);
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(vkBeginCommandBuffer(commands, &beginInfo), VK_SUCCESS);
    // Transitions twice: the second call finds the image already in SHADER_READ_ONLY_OPTIMAL. The
    // empty report list at the end shows that neither call complained.
    for (int twice = 0; twice < 2; twice++)
        QYVkImageTransition(image, commands, VK_IMAGE_ASPECT_COLOR_BIT,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    ASSERT_EQ(vkEndCommandBuffer(commands), VK_SUCCESS);
    // currentLayout changes when the barrier is recorded, before anything has been submitted.
    EXPECT_EQ(image->currentLayout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});

    VkQueue queue = VK_NULL_HANDLE;
    vkGetDeviceQueue(handle, vkDevice()->graphicsQueueFamily, 0, &queue);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // There is no fence, so waiting for the queue to go idle is what keeps the pool from being
    // destroyed, and the image from being released, while the command buffer is still pending.
    // Destroying the pool frees its command buffer as well.
    EXPECT_EQ(vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    EXPECT_EQ(vkQueueWaitIdle(queue), VK_SUCCESS);
    vkDestroyCommandPool(handle, pool, nullptr);

    // The view is released before the image it was made from.
    KZRelease(view);
    KZRelease(image);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanObjectsTest, WrappersHoldTheDeviceUntilTheyGo) {
    QYVkSampler* sampler = QYVkSamplerInit(KZAlloc(QYVkSamplerClass(), 0), vkDevice());
    QYVkShaderStages* stages = QYVkShaderStagesInit(KZAlloc(QYVkShaderStagesClass(), 0), vkDevice());
    QYVkSwapchain* swapchain = QYVkSwapchainInit(KZAlloc(QYVkSwapchainClass(), 0), vkDevice());
    // A view made with a null image is empty: it holds no VkImageView.
    QYVkImageView* empty = QYVkImageViewInitSimple(KZAlloc(QYVkImageViewClass(), 0), vkDevice(), nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->view, VK_NULL_HANDLE);
    EXPECT_EQ(stages->stageCount, 2u);
    // A null swapchain counts as usable, and so does VK_SUBOPTIMAL_KHR. Of the statuses checked,
    // only VK_ERROR_OUT_OF_DATE_KHR makes the swapchain unusable.
    EXPECT_TRUE(QYVkSwapchainIsUsable(nullptr));
    EXPECT_TRUE(QYVkSwapchainIsUsable(swapchain));
    swapchain->status = VK_SUBOPTIMAL_KHR;
    EXPECT_TRUE(QYVkSwapchainIsUsable(swapchain));
    swapchain->status = VK_ERROR_OUT_OF_DATE_KHR;
    EXPECT_FALSE(QYVkSwapchainIsUsable(swapchain));
    EXPECT_EQ(sampler->device, vkDevice());
    // The wrappers are released in the reverse order of their creation; each holds the device
    // until it goes.
    KZRelease(empty);
    KZRelease(swapchain);
    KZRelease(stages);
    KZRelease(sampler);
}

} // namespace
