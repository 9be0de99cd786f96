// The Vulkan render target on lavapipe: the present-mode and sample-count rules, a window's swap
// chain (format, image count, present mode, rebuild on a size change, the pixels a cleared frame
// leaves in the X window), offscreen colour and depth attachments with their multisample
// resolves, the configuration cache's limit, the borderless fullscreen switch, and the seam.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One command buffer on the graphics queue, recorded, submitted and waited for per frame; the
// test waits for each frame itself, so nothing needs retaining in an encoder.
class TestFrame {
public:
    // Takes queue 0 of the device's graphics family. The fence is created unsignalled, so the
    // first wait in finish really waits for the first submit.
    explicit TestFrame(QYVkDevice* device) : device_(device) {
        vkGetDeviceQueue(device->device, device->graphicsQueueFamily, 0, &queue_);
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.queueFamilyIndex = device->graphicsQueueFamily;
        EXPECT_EQ(vkCreateCommandPool(device->device, &pool, nullptr, &pool_), VK_SUCCESS);
        VkCommandBufferAllocateInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        buffer.commandPool = pool_;
        buffer.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        buffer.commandBufferCount = 1;
        EXPECT_EQ(vkAllocateCommandBuffers(device->device, &buffer, &commandBuffer_), VK_SUCCESS);
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        EXPECT_EQ(vkCreateSemaphore(device->device, &semaphore, nullptr, &rendered_), VK_SUCCESS);
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        EXPECT_EQ(vkCreateFence(device->device, &fence, nullptr, &fence_), VK_SUCCESS);
    }

    // Waits for the device to go idle before destroying anything the last submit may still use.
    // Destroying the pool also frees the command buffer.
    ~TestFrame() {
        vkDeviceWaitIdle(device_->device);
        vkDestroyFence(device_->device, fence_, nullptr);
        vkDestroySemaphore(device_->device, rendered_, nullptr);
        vkDestroyCommandPool(device_->device, pool_, nullptr);
    }

    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    // Resetting the pool returns the single command buffer to its initial state so it can be
    // recorded again. Each frame gets the next serial; the first begin gives 11, since the count
    // starts at 10 and is incremented first.
    const QYVulkanRenderTargetFrame* begin() {
        vkResetCommandPool(device_->device, pool_, 0);
        VkCommandBufferBeginInfo info{};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        vkBeginCommandBuffer(commandBuffer_, &info);
        frame_ = QYVulkanRenderTargetFrame{nullptr, nullptr, commandBuffer_, ++serial_, nullptr};
        return &frame_;
    }

    // A pass on slice 0 with the descriptor's clears; false when no configuration came back.
    bool pass(QYVulkanRenderTarget* target, const QYRenderPassDescriptor& descriptor,
              uint32_t extraFlags = 0) {
        // The extra flags are ORed onto the descriptor's own. This lets a caller ask for pass
        // flags the descriptor does not carry.
        QYVkRenderPass* configuration =
            QYVulkanRenderTargetBeginPass(target, &frame_, 0, descriptor.flags | extraFlags);
        if (configuration == nullptr) return false;
        // Four slots are made ready for the clear values. The target returns how many it wrote,
        // and only that many are passed to the begin info.
        VkClearValue values[4] = {};
        const uint32_t count = QYVulkanRenderTargetGetClearValues(configuration, &descriptor, values);
        VkRenderPassBeginInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        info.renderPass = configuration->renderPass;
        info.framebuffer = configuration->framebuffer->framebuffer;
        // The render area is the configuration's full size, so a clear covers the whole
        // attachment.
        info.renderArea = VkRect2D{{0, 0}, {configuration->width, configuration->height}};
        info.clearValueCount = count;
        info.pClearValues = values;
        // The pass records no draws. Only its load operations, clears and stores touch the
        // attachments.
        vkCmdBeginRenderPass(commandBuffer_, &info, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdEndRenderPass(commandBuffer_);
        // The depth resolve is recorded after the pass has ended, in the same command buffer.
        QYVulkanRenderTargetResolveDepth(target, &frame_, configuration);
        return true;
    }

    // Ends, submits and waits; with a swap chain, waits for its acquire and presents the image.
    VkResult finish(QYVulkanRenderTarget* target, QYVkSwapchain* swapchain) {
        // The present barrier must be recorded before the buffer is ended, so the image's layout
        // change is part of this submit.
        if (swapchain != nullptr) QYVulkanRenderTargetRecordPresentBarrier(target, &frame_, swapchain);
        vkEndCommandBuffer(commandBuffer_);
        // Colour output waits on the acquire semaphore, so the image is written only once the swap
        // chain has released it.
        const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer_;
        if (swapchain != nullptr) {
            submit.waitSemaphoreCount = 1;
            submit.pWaitSemaphores = &swapchain->acquireSemaphore;
            submit.pWaitDstStageMask = &stage;
            submit.signalSemaphoreCount = 1;
            submit.pSignalSemaphores = &rendered_;
        }
        // The fence is signalled when this submit completes.
        EXPECT_EQ(vkQueueSubmit(queue_, 1, &submit, fence_), VK_SUCCESS);
        VkResult presented = VK_SUCCESS;
        if (swapchain != nullptr) {
            VkPresentInfoKHR present{};
            present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
            present.waitSemaphoreCount = 1;
            present.pWaitSemaphores = &rendered_;
            present.swapchainCount = 1;
            present.pSwapchains = &swapchain->swapchain;
            present.pImageIndices = &swapchain->acquiredImage;
            // The present result is returned so callers can accept VK_SUBOPTIMAL_KHR as well as
            // VK_SUCCESS.
            presented = vkQueuePresentKHR(queue_, &present);
        }
        // The fence is reset for the next frame. The queue wait also covers the present, which the
        // fence does not track.
        vkWaitForFences(device_->device, 1, &fence_, VK_TRUE, UINT64_MAX);
        vkResetFences(device_->device, 1, &fence_);
        vkQueueWaitIdle(queue_);
        return presented;
    }

    VkCommandBuffer commandBuffer() const { return commandBuffer_; }

private:
    QYVkDevice* device_;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer_ = VK_NULL_HANDLE;
    VkSemaphore rendered_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    QYVulkanRenderTargetFrame frame_{};
    // Frame serials count up from here, one per begin.
    uint64_t serial_ = 10;
};

// Builds a pass descriptor with the given clear colour. Flags default to clearing colour only, and
// the clear depth is always 1.0 unless the caller overwrites it.
QYRenderPassDescriptor clearTo(float r, float g, float b, float a, uint32_t flags = QYRenderPassClearColor) {
    QYRenderPassDescriptor descriptor{};
    descriptor.flags = flags;
    descriptor.clearColor[0] = r;
    descriptor.clearColor[1] = g;
    descriptor.clearColor[2] = b;
    descriptor.clearColor[3] = a;
    descriptor.clearDepth = 1.0f;
    return descriptor;
}

// Copies layer 0, level 0 of the image (in the layout the target left it) into host memory.
std::vector<uint8_t> readImage(QYVulkanGraphicsDevice* device, TestFrame& frame, QYVkImage* image,
                               uint32_t aspect, uint32_t bytesPerPixel) {
    // The size is computed in 64 bits. For example, 64 × 64 × 4 gives 16384 bytes.
    const uint64_t size = uint64_t{image->width} * image->height * bytesPerPixel;
    // Host-visible, coherent memory lets the mapped bytes be read after the fence wait without an
    // invalidate.
    auto* buffer = QYVkBufferInit(
        KZAlloc(QYVkBufferClass(), 0), &device->base, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, size, 0, 0);
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr) return {};
    frame.begin();
    // The layout is saved so it can be restored after the copy. The target then finds the image as
    // it left it, and later checks on currentLayout still hold.
    const uint32_t layout = image->currentLayout;
    QYVkImageTransition(image, frame.commandBuffer(), aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_WRITE_BIT,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = VkImageSubresourceLayers{aspect, 0, 0, 1};
    region.imageExtent = VkExtent3D{image->width, image->height, 1};
    vkCmdCopyImageToBuffer(frame.commandBuffer(), image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           buffer->buffer, 1, &region);
    QYVkImageTransition(image, frame.commandBuffer(), aspect, layout, VK_PIPELINE_STAGE_TRANSFER_BIT,
                        VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                        VK_ACCESS_MEMORY_READ_BIT);
    // finish waits for the fence, so the copy is complete before the buffer is mapped.
    frame.finish(nullptr, nullptr);
    std::vector<uint8_t> bytes(size);
    const void* mapped = QYVkDeviceMapMemory(buffer->device, &buffer->allocation);
    EXPECT_NE(mapped, nullptr);
    if (mapped != nullptr) std::memcpy(bytes.data(), mapped, size);
    QYVkDeviceUnmapMemory(buffer->device, &buffer->allocation);
    KZRelease(buffer);
    return bytes;
}

// True only for a recorded report matching level, code and full text exactly.
bool reported(uint32_t level, uint32_t code, const std::string& text) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        if (report.level == level && report.code == code && report.text == text) return true;
    return false;
}

// The cases show the rule. Vertical sync 0 asks for IMMEDIATE, 1 for FIFO, 2 for FIFO_RELAXED and
// 3 for MAILBOX. Any other value, such as 7, and any mode not offered, gives FIFO. Only the first
// count entries of the list are considered.
TEST(VulkanPresentModeRule, ChoosesByVerticalSyncAmongOfferedModes) {
    const VkPresentModeKHR all[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR,
                                    VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR};
    const VkPresentModeKHR fifoOnly[] = {VK_PRESENT_MODE_FIFO_KHR};
    struct Case {
        uint32_t verticalSync;
        const VkPresentModeKHR* offered;
        uint32_t count;
        VkPresentModeKHR expected;
    };
    const Case cases[] = {
        {0, all, 4, VK_PRESENT_MODE_IMMEDIATE_KHR},    {1, all, 4, VK_PRESENT_MODE_FIFO_KHR},
        {2, all, 4, VK_PRESENT_MODE_FIFO_RELAXED_KHR}, {3, all, 4, VK_PRESENT_MODE_MAILBOX_KHR},
        {7, all, 4, VK_PRESENT_MODE_FIFO_KHR},         {0, fifoOnly, 1, VK_PRESENT_MODE_FIFO_KHR},
        {2, fifoOnly, 1, VK_PRESENT_MODE_FIFO_KHR},    {3, fifoOnly, 1, VK_PRESENT_MODE_FIFO_KHR},
        {3, all, 1, VK_PRESENT_MODE_FIFO_KHR}, // only IMMEDIATE is offered: FIFO, always there
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(QYVulkanChoosePresentMode(entry.verticalSync, entry.offered, entry.count), entry.expected)
            << "vertical sync " << entry.verticalSync << " over " << entry.count << " modes";
    }
}

// The cases show levels 0 and 1 giving 1, level 2 giving 4 and level 3 giving 8 when every
// attachment in use supports them. Otherwise the largest smaller count all of them share is
// chosen; with multisampling off the result is 1. 0xF sets the 1, 2, 4 and 8 sample bits.
TEST(VulkanSampleCountRule, TakesTheLargestCountEveryAttachmentSupports) {
    const uint32_t oneAndFour = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    const uint32_t upToEight = 0xF;
    const uint32_t twoOnly = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT;
    struct Case {
        uint32_t level;
        bool multisampling;
        uint32_t color, depth, stencil;
        bool hasColor, hasDepth, hasStencil;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, true, upToEight, upToEight, upToEight, true, false, false, 1},
        {1, true, oneAndFour, oneAndFour, oneAndFour, true, false, false, 1},
        {2, true, oneAndFour, oneAndFour, oneAndFour, true, false, false, 4},
        {3, true, oneAndFour, oneAndFour, oneAndFour, true, false, false, 4},
        {3, true, upToEight, upToEight, upToEight, true, true, false, 8},
        {2, true, twoOnly, upToEight, upToEight, true, false, false, 2},    // colour lacks 4 but has 2
        {3, true, upToEight, oneAndFour, upToEight, true, true, false, 4},  // depth decides
        {3, true, upToEight, oneAndFour, upToEight, true, false, false, 8}, // no depth: not asked
        {2, false, upToEight, upToEight, upToEight, true, false, false, 1},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(QYVulkanChooseSampleCount(entry.level, entry.multisampling, entry.color, entry.depth,
                                            entry.stencil, entry.hasColor, entry.hasDepth, entry.hasStencil),
                  entry.expected)
            << "level " << entry.level;
    }
}

class VulkanRenderTargetTest : public ::testing::Test {
protected:
    // One X11 window and one device serve the whole suite. The window is shown so the X server
    // holds pixels that windowCentrePixel can read.
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
        if (window->window != nullptr) ShowWindow(static_cast<HWND>(window->window), SW_SHOWNORMAL);
    }

    // The device is released before the window it was created for.
    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        // If the suite's device could not be made, every test stops here instead of dereferencing
        // null.
        ASSERT_NE(device, nullptr);
        QYReportRecorderClear();
    }

    QYVkDevice* vk() const { return device->vkDevice; }

    QYVulkanRenderTarget* newTarget() const {
        // A fresh target from the suite's device, cast to the Vulkan type the tests inspect.
        return static_cast<QYVulkanRenderTarget*>(QYVulkanGraphicsDeviceNewRenderTarget(&device->base));
    }

    // What the window controller does: the window, the size, colour code 1 and the vertical sync,
    // inside one write lock.
    QYVulkanRenderTarget* newWindowTarget(uint32_t verticalSync, uint32_t width = 320,
                                          uint32_t height = 240) const {
        // The record's fields are the zero first field, the module handle and the window. The true
        // argument takes the lock for writing, as the comment above says.
        QYVulkanRenderTarget* target = newTarget();
        if (target == nullptr) return nullptr;
        const QYVulkanWindowRecord record{0, GetModuleHandleW(nullptr), static_cast<HWND>(window->window)};
        QYGraphicsResourceLock(&target->base.base, true);
        QYVulkanRenderTargetSetWindow(target, &record);
        QYRenderTargetApplySize(&target->base, width, height, 1.0f);
        QYRenderTargetSetColorTexture(&target->base, QYAttachmentFormatRGBA8, nullptr);
        QYRenderTargetSetVerticalSync(&target->base, verticalSync);
        QYGraphicsResourceUnlock(&target->base.base);
        return target;
    }

    QYVulkanTexture* newTexture() const {
        return QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0);
    }

    // An offscreen target of the size with a colour texture of code 1 and the multisample level.
    QYVulkanRenderTarget* newOffscreenTarget(uint32_t size, uint32_t level) const {
        // The test drops its own texture reference once the target has been given the texture.
        QYVulkanRenderTarget* target = newTarget();
        QYVulkanTexture* texture = newTexture();
        QYGraphicsResourceLock(&target->base.base, true);
        QYRenderTargetApplySize(&target->base, size, size, 1.0f);
        QYRenderTargetSetColorTexture(&target->base, QYAttachmentFormatRGBA8, &texture->base);
        QYRenderTargetSetMultisampleLevel(&target->base, level);
        QYGraphicsResourceUnlock(&target->base.base);
        KZRelease(texture);
        return target;
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
};

VulkanTestWindow* VulkanRenderTargetTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanRenderTargetTest::device = nullptr;

// Mesa's X11 mailbox swap chain holds five images, more than a target tracks: the target
// asks for the mailbox mode, warns, and presents through FIFO instead.
TEST_F(VulkanRenderTargetTest, WindowTargetBuildsThreeBGRAImagesWithThePresentModeOfItsVerticalSync) {
    // Indexed by vertical sync, this is what the selection rule picks from the modes the surface
    // offers.
    const VkPresentModeKHR expected[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR,
                                         VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_MAILBOX_KHR};
    for (uint32_t verticalSync = 0; verticalSync < 4; verticalSync++) {
        // Cleared each pass of the loop, so the report checks see only this target's reports.
        QYReportRecorderClear();
        QYVulkanRenderTarget* target = newWindowTarget(verticalSync);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target->surface, VK_NULL_HANDLE);
        uint32_t count = 0;
        // The usual two-call enumeration: first the count, then the modes.
        vkGetPhysicalDeviceSurfacePresentModesKHR(vk()->physicalDevice, target->surface, &count, nullptr);
        std::vector<VkPresentModeKHR> offered(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(vk()->physicalDevice, target->surface, &count,
                                                  offered.data());
        // The rule still picks MAILBOX for 3. Only the target's swap-chain build falls back, as
        // the comment above the test says.
        EXPECT_EQ(QYVulkanChoosePresentMode(verticalSync, offered.data(), count), expected[verticalSync]);

        TestFrame frame(vk());
        QYVkSwapchain* swapchain = nullptr;
        ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain))
            << "vertical sync " << verticalSync;
        ASSERT_NE(swapchain, nullptr);
        EXPECT_EQ(swapchain->imageCount, 3u);
        EXPECT_EQ(swapchain->surfaceFormat, uint32_t{VK_FORMAT_B8G8R8A8_UNORM});
        if (verticalSync == 3) {
            EXPECT_EQ(target->presentMode, uint32_t{VK_PRESENT_MODE_FIFO_KHR});
            // Level 2, code 4952, quoting the five images received against the limit of four.
            EXPECT_TRUE(
                reported(2, 4952, "Swap-chain contains too many images. (received 5, required <= 4)"));
        } else {
            EXPECT_EQ(target->presentMode, uint32_t{expected[verticalSync]})
                << "vertical sync " << verticalSync;
            EXPECT_TRUE(QYReportRecorderGetReports().empty());
        }
        VkExtent2D extent{};
        // The extent follows the size given to newWindowTarget.
        EXPECT_TRUE(QYVulkanRenderTargetGetSwapchainExtent(target, &extent));
        EXPECT_EQ(extent.width, 320u);
        EXPECT_EQ(extent.height, 240u);
        EXPECT_TRUE(QYGraphicsResourceIsResident(&target->base.base));
        EXPECT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
        const VkResult presented = frame.finish(target, swapchain);
        // The test accepts either present result.
        EXPECT_TRUE(presented == VK_SUCCESS || presented == VK_SUBOPTIMAL_KHR) << presented;
        KZRelease(target);
    }
}

// The X server's copy of the window's pixels at its centre, as (r, g, b).
std::vector<int> windowCentrePixel(HWND handle) {
    // Returns an empty vector when the window is missing or not on X11, so the caller's comparison
    // fails instead of crashing.
    SDL_Window* window = Win32GetSdlWindow(handle);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // XSync makes the server finish the earlier requests, including the present, before the pixel
    // is read.
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, width / 2, height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Splits the pixel into red, green and blue from bits 16–23, 8–15 and 0–7.
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

TEST_F(VulkanRenderTargetTest, ClearedFramesReachTheWindowAndAFreshImageIsAlwaysCleared) {
    QYVulkanRenderTarget* target = newWindowTarget(1);
    ASSERT_NE(target, nullptr);
    TestFrame frame(vk());
    // Six presented frames at vertical sync 1 cycle through the swap chain's images more than
    // once.
    for (int i = 0; i < 6; i++) {
        QYVkSwapchain* swapchain = nullptr;
        ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
        ASSERT_TRUE(frame.pass(target, clearTo(0.0f, 0.5f, 1.0f, 1.0f)));
        frame.finish(target, swapchain);
    }
    // Green 0.5 stored in 8 bits is 0.5 × 255 = 127.5, which rounds to 128.
    EXPECT_EQ(windowCentrePixel(static_cast<HWND>(window->window)), (std::vector<int>{0, 128, 255}));

    // A pass that asks to load on a freshly acquired image gets the clear instead: the colour
    // configuration in the cache is the clearing one.
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    // Flags 0 ask to load, but the image was just acquired. The first configuration therefore
    // clears colour, and the next one on the same image really loads.
    QYVkRenderPass* first = QYVulkanRenderTargetBeginPass(target, frame.begin(), 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->passFlags, uint32_t{QYVulkanPassColorClear});
    QYVkRenderPass* second = QYVulkanRenderTargetBeginPass(target, frame.begin(), 0, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->passFlags, 0u);
    // No swap chain is passed, so the image stays acquired and is not presented.
    frame.finish(nullptr, nullptr);
    // The acquired image is given back by a present of a cleared pass.
    frame.begin();
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    // Presenting the black clear returns the image and turns the window centre black.
    frame.finish(target, swapchain);
    EXPECT_EQ(windowCentrePixel(static_cast<HWND>(window->window)), (std::vector<int>{0, 0, 0}));
    KZRelease(target);
}

TEST_F(VulkanRenderTargetTest, SizeChangeRebuildsTheSwapChainFromTheOldOne) {
    auto* handle = static_cast<HWND>(window->window);
    QYVulkanRenderTarget* target = newWindowTarget(1);
    ASSERT_NE(target, nullptr);
    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    frame.finish(target, swapchain);
    // The old swap chain is retained so it can be inspected after the target replaces it.
    QYVkSwapchain* before = static_cast<QYVkSwapchain*>(KZRetain(target->swapchain));

    // The window itself is resized first, so the new swap chain is built at the new size.
    ASSERT_TRUE(SetWindowPos(handle, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE));
    // Pumping events lets SDL take in the new window size.
    SDL_PumpEvents();
    QYRenderTargetSetSize(&target->base, 400, 300, 1.0f);
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    EXPECT_NE(swapchain, before);
    EXPECT_EQ(swapchain->width, 400u);
    EXPECT_EQ(swapchain->height, 300u);
    // The old swap chain was handed over: it is retired, and the target holds it no more.
    EXPECT_EQ(before->header.countWord & 0x3FFFFFF, 1u);
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    frame.finish(target, swapchain);
    // Drops the reference the test took above.
    KZRelease(before);

    // The same size again changes nothing: the swap chain stays.
    QYRenderTargetSetSize(&target->base, 400, 300, 1.0f);
    QYVkSwapchain* kept = target->swapchain;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    EXPECT_EQ(swapchain, kept);
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    frame.finish(target, swapchain);
    KZRelease(target);
    // The shared window goes back to 320 by 240 for the tests that follow.
    SetWindowPos(handle, nullptr, 0, 0, 320, 240, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    SDL_PumpEvents();
}

TEST_F(VulkanRenderTargetTest, NinthFlagCombinationOnOneSliceAndImageIsReported) {
    // An offscreen target has no swap chain. Acquire still succeeds and returns none.
    QYVulkanRenderTarget* target = newOffscreenTarget(16, 0);
    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    EXPECT_EQ(swapchain, nullptr);
    // Eight distinct flag sets on slice 0 fill the configuration cache.
    const uint32_t combinations[] = {0x1, 0x2, 0x4, 0x5, 0x6, 0x0, 0x11, 0x111};
    QYVkRenderPass* passes[8] = {};
    for (int i = 0; i < 8; i++) {
        passes[i] = QYVulkanRenderTargetBeginPass(target, frame.begin(), 0, combinations[i]);
        ASSERT_NE(passes[i], nullptr) << i;
    }
    // Known flags find their configuration again, sharing one framebuffer.
    EXPECT_EQ(QYVulkanRenderTargetBeginPass(target, frame.begin(), 0, 0x5), passes[3]);
    EXPECT_EQ(passes[7]->framebuffer, passes[0]->framebuffer);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // 0x3 is a ninth, new combination. It gets no configuration, and a level 4 report with code
    // 4973 is filed.
    EXPECT_EQ(QYVulkanRenderTargetBeginPass(target, frame.begin(), 0, 0x3), nullptr);
    EXPECT_TRUE(reported(4, 4973, "Out of available render pass configurations."));
    frame.finish(nullptr, nullptr);
    KZRelease(target);
}

TEST_F(VulkanRenderTargetTest, OffscreenColourIsRGBAAndClearedMultisampledTargetsResolve) {
    // Levels 0 to 3 give these counts on this device; level 3 stops at 4 samples.
    const uint32_t expectedSamples[] = {1, 1, 4, 4};
    for (uint32_t level = 0; level < 4; level++) {
        QYVulkanRenderTarget* target = newOffscreenTarget(64, level);
        TestFrame frame(vk());
        QYVkSwapchain* swapchain = nullptr;
        ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
        ASSERT_NE(target->images[0], nullptr);
        EXPECT_EQ(target->images[0]->format, uint32_t{VK_FORMAT_R8G8B8A8_UNORM});
        EXPECT_EQ(target->sampleCount, expectedSamples[level]) << "level " << level;
        // A multisampled colour image exists exactly when the count is above 1, and the pass
        // resolves it into the texture's image.
        EXPECT_EQ(target->images[QYVulkanTargetImageMultisampledColor] != nullptr,
                  expectedSamples[level] > 1);
        ASSERT_TRUE(frame.pass(target, clearTo(1, 0, 0, 1)));
        frame.finish(nullptr, nullptr);
        // After the pass the colour texture is left ready for shader reads.
        EXPECT_EQ(target->images[0]->currentLayout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});

        const std::vector<uint8_t> pixels =
            readImage(device, frame, target->images[0], VK_IMAGE_ASPECT_COLOR_BIT, 4);
        // 64 × 64 pixels × 4 bytes = 16384 bytes.
        ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
        size_t wrong = 0;
        // Counts the pixels that are not opaque red (255, 0, 0, 255).
        for (size_t i = 0; i < pixels.size(); i += 4)
            wrong += pixels[i] != 0xFF || pixels[i + 1] != 0 || pixels[i + 2] != 0 || pixels[i + 3] != 0xFF;
        EXPECT_EQ(wrong, 0u) << "level " << level;

        // A later pass that loads keeps what the first one left.
        frame.begin();
        // Flags 0 mean the second pass loads instead of clearing.
        ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 0, 0)));
        frame.finish(nullptr, nullptr);
        const std::vector<uint8_t> kept =
            readImage(device, frame, target->images[0], VK_IMAGE_ASPECT_COLOR_BIT, 4);
        ASSERT_FALSE(kept.empty());
        // Without multisampling the loaded colour is kept; a multisampled load reads the
        // multisampled image, whose store the clearing pass did not keep.
        if (level < 2) {
            EXPECT_EQ((std::vector<uint8_t>(kept.begin(), kept.begin() + 4)),
                      (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
        }
        KZRelease(target);
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanRenderTargetTest, MultisampledDepthIsResolvedIntoTheDepthTexture) {
    // Colour and depth textures at multisample level 2, which gives 4 samples here, as the image
    // checks below confirm.
    QYVulkanRenderTarget* target = newTarget();
    QYVulkanTexture* color = newTexture();
    QYVulkanTexture* depth = newTexture();
    QYGraphicsResourceLock(&target->base.base, true);
    QYRenderTargetApplySize(&target->base, 32, 32, 1.0f);
    QYRenderTargetSetColorTexture(&target->base, QYAttachmentFormatRGBA8, &color->base);
    QYRenderTargetSetDepthTexture(&target->base, QYAttachmentFormatDepth32f, &depth->base);
    QYRenderTargetSetMultisampleLevel(&target->base, 2);
    QYGraphicsResourceUnlock(&target->base.base);

    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    QYVkImage* resolved = target->images[QYVulkanTargetImageDepth];
    ASSERT_NE(resolved, nullptr);
    ASSERT_NE(target->images[QYVulkanTargetImageMultisampledDepth], nullptr);
    EXPECT_EQ(resolved->format, uint32_t{VK_FORMAT_D32_SFLOAT});
    EXPECT_EQ(resolved->samples, 1u);
    EXPECT_EQ(target->images[QYVulkanTargetImageMultisampledDepth]->samples, 4u);
    QYRenderPassDescriptor descriptor = clearTo(0, 1, 0, 1, QYRenderPassClearColor | QYRenderPassClearDepth);
    // 0.25 is exact in a 32-bit float, so the resolved values can be compared with !=.
    descriptor.clearDepth = 0.25f;
    ASSERT_TRUE(frame.pass(target, descriptor));
    frame.finish(nullptr, nullptr);
    EXPECT_EQ(resolved->currentLayout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});

    // Each D32_SFLOAT texel is four bytes: 32 × 32 × 4 = 4096.
    const std::vector<uint8_t> bytes = readImage(device, frame, resolved, VK_IMAGE_ASPECT_DEPTH_BIT, 4);
    ASSERT_EQ(bytes.size(), 32u * 32u * 4u);
    size_t wrong = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        float value = 0;
        std::memcpy(&value, &bytes[i], sizeof value);
        wrong += value != 0.25f;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(target);
    KZRelease(color);
    KZRelease(depth);
}

// A cube target draws each face through single-layer views of its six-layer images.
TEST_F(VulkanRenderTargetTest, CubeTargetHasASliceForEveryFace) {
    QYVulkanRenderTarget* target = newTarget();
    QYGraphicsResourceLock(&target->base.base, true);
    // A cube size gives images of six layers. Each slice draws into one face through its own
    // views.
    QYRenderTargetApplyCubeSize(&target->base, 16, 16, 1.0f);
    // A depth attachment without a texture, so the only attachment in each configuration is depth.
    QYRenderTargetSetDepthTexture(&target->base, QYAttachmentFormatDepth32f, nullptr);
    QYGraphicsResourceUnlock(&target->base.base);
    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    ASSERT_NE(target->images[QYVulkanTargetImageDepth], nullptr);
    EXPECT_EQ(target->images[QYVulkanTargetImageDepth]->arrayLayers, 6u);
    QYRenderPassDescriptor descriptor = clearTo(0, 0, 0, 0, QYRenderPassClearDepth);
    // Walks every slice up to QYVulkanRenderTargetMaxSlices.
    for (uint32_t face = 0; face < QYVulkanRenderTargetMaxSlices; face++) {
        ASSERT_NE(target->slices[face], nullptr) << face;
        EXPECT_EQ(target->slices[face]->slice, face);
        QYVkRenderPass* configuration =
            QYVulkanRenderTargetBeginPass(target, frame.begin(), face, descriptor.flags);
        ASSERT_NE(configuration, nullptr) << face;
        // With no colour attachment, the first attachment is the slice's own depth view.
        EXPECT_EQ(configuration->attachments[0], target->slices[face]->depthView);
    }
    frame.finish(nullptr, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(target);
}

TEST_F(VulkanRenderTargetTest, DiscardReleasesEverythingAndTheNextCommitRebuilds) {
    QYVulkanRenderTarget* target = newOffscreenTarget(16, 0);
    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    frame.finish(nullptr, nullptr);
    EXPECT_TRUE(QYGraphicsResourceIsResident(&target->base.base));
    // Evicting drops the GPU data and sets the commit stamp to 0. The next acquire then sees the
    // target as uncommitted and rebuilds.
    QYGraphicsResourceEvict(&target->base.base);
    EXPECT_FALSE(QYGraphicsResourceIsResident(&target->base.base));
    EXPECT_EQ(target->base.base.commitStamp, 0u);
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 1, 1)));
    frame.finish(nullptr, nullptr);
    EXPECT_TRUE(QYGraphicsResourceIsResident(&target->base.base));
    KZRelease(target);
}

TEST_F(VulkanRenderTargetTest, MissingAttachmentFormatIsReportedAndLeavesNoAttachment) {
    QYVulkanRenderTarget* target = newTarget();
    QYVulkanTexture* texture = newTexture();
    QYGraphicsResourceLock(&target->base.base, true);
    QYRenderTargetApplySize(&target->base, 8, 8, 1.0f);
    // Format code 9 is not available. The target reports it and builds no image for it.
    QYRenderTargetSetColorTexture(&target->base, 9, &texture->base);
    QYGraphicsResourceUnlock(&target->base.base);
    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    // Acquire still succeeds. The target simply has no colour image.
    EXPECT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    frame.finish(nullptr, nullptr);
    EXPECT_EQ(target->images[0], nullptr);
    // Level 3, code 4966, naming the format code.
    EXPECT_TRUE(reported(3, 4966, "Render target texture format 9 is not available."));
    KZRelease(target);
    KZRelease(texture);
}

TEST_F(VulkanRenderTargetTest, WindowTargetWithoutASwapChainSkipsTheFrame) {
    // A failed swap-chain or semaphore creation leaves the target without a swap chain, as a
    // discard does; acquire then answers false and a pass has nothing to draw into.
    QYVulkanRenderTarget* target = newWindowTarget(1);
    ASSERT_NE(target, nullptr);
    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    frame.finish(target, swapchain);
    // Discarding the GPU data drops the swap chain.
    QYGraphicsResourceDiscardGPUData(&target->base.base);
    EXPECT_EQ(target->swapchain, nullptr);
    target->base.base.commitStamp = target->base.base.updateStamp; // no rebuild either
    EXPECT_FALSE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    EXPECT_EQ(swapchain, nullptr);
    // Flags 1 are used here. With no swap chain, no configuration comes back.
    EXPECT_EQ(QYVulkanRenderTargetBeginPass(target, frame.begin(), 0, 1), nullptr);
    frame.finish(nullptr, nullptr);
    KZRelease(target);
}

TEST_F(VulkanRenderTargetTest, FullscreenCoversTheScreenAndLeavingRestoresRectangleAndStyle) {
    auto* handle = static_cast<HWND>(window->window);
    // Moves the window to a known rectangle, so the restore can be checked against it.
    ASSERT_TRUE(SetWindowPos(handle, nullptr, 40, 30, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE));
    SDL_PumpEvents();
    RECT saved{};
    ASSERT_TRUE(GetWindowRect(handle, &saved));
    const LONG style = GetWindowLongW(handle, GWL_STYLE);

    QYVulkanRenderTarget* target = newWindowTarget(1);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(QYVulkanRenderTargetIsFullscreen(target));
    // Switching to fullscreen only records a request; the window changes at the next acquire, as
    // checked below.
    QYVulkanRenderTargetSetFullscreen(target, true, true);
    EXPECT_TRUE(QYVulkanRenderTargetIsFullscreen(target));
    // Only a request until the next acquire.
    RECT now{};
    ASSERT_TRUE(GetWindowRect(handle, &now));
    EXPECT_EQ(now.right - now.left, saved.right - saved.left);

    TestFrame frame(vk());
    QYVkSwapchain* swapchain = nullptr;
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    frame.finish(target, swapchain);
    SDL_PumpEvents();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor));
    ASSERT_TRUE(GetWindowRect(handle, &now));
    EXPECT_EQ(now.left, monitor.rcMonitor.left);
    EXPECT_EQ(now.top, monitor.rcMonitor.top);
    EXPECT_EQ(now.right, monitor.rcMonitor.right);
    EXPECT_EQ(now.bottom, monitor.rcMonitor.bottom);
    // Fullscreen keeps only the style bits inside the mask. Both sides are cast to unsigned 32
    // bits so the LONG's sign does not matter.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(handle, GWL_STYLE)),
              static_cast<uint32_t>(style) & 0xFF30FFFF);

    // Leaving fullscreen is also a request. The next acquire restores the saved rectangle and
    // style.
    QYVulkanRenderTargetSetFullscreen(target, false, true);
    ASSERT_TRUE(QYVulkanRenderTargetAcquire(target, frame.begin(), &swapchain));
    ASSERT_TRUE(frame.pass(target, clearTo(0, 0, 0, 1)));
    frame.finish(target, swapchain);
    SDL_PumpEvents();
    ASSERT_TRUE(GetWindowRect(handle, &now));
    EXPECT_EQ(now.left, saved.left);
    EXPECT_EQ(now.top, saved.top);
    EXPECT_EQ(now.right, saved.right);
    EXPECT_EQ(now.bottom, saved.bottom);
    EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE), style);
    KZRelease(target);
}

TEST_F(VulkanRenderTargetTest, NoneAndOtherObjectsAreIgnoredByTheWindowCalls) {
    // Both the window call and the fullscreen calls must return without effect for a null target.
    const QYVulkanWindowRecord record{0, nullptr, static_cast<HWND>(window->window)};
    QYVulkanRenderTargetSetWindow(nullptr, &record);
    QYVulkanRenderTargetSetFullscreen(nullptr, true, true);
    EXPECT_FALSE(QYVulkanRenderTargetIsFullscreen(nullptr));
    // The device is not a render target, so both fullscreen calls ignore it.
    QYVulkanRenderTargetSetFullscreen(device, true, true);
    EXPECT_FALSE(QYVulkanRenderTargetIsFullscreen(device));
}

TEST_F(VulkanRenderTargetTest, TheSeamReachesTheVulkanTargetCalls) {
    // Graphics services are installed first, then the Vulkan render target services. Together they
    // route the QYSeam calls to the Vulkan functions checked below.
    QYInstallGraphicsServices();
    QYVulkanInstallRenderTargetServices();
    EXPECT_EQ(QYSeam::QYVulkanRenderTargetClass(), QYVulkanRenderTargetClass());
    QYVulkanRenderTarget* target = newTarget();
    QYSeam::QYVulkanRenderTargetSetFullscreen(target, true, false);
    EXPECT_TRUE(QYSeam::QYVulkanRenderTargetIsFullscreen(target));
    // A false third argument leaves topmostRequested at 0.
    EXPECT_EQ(target->topmostRequested, 0);
    const QYVulkanWindowRecord record{0, GetModuleHandleW(nullptr), static_cast<HWND>(window->window)};
    QYSeam::QYVulkanRenderTargetSetWindow(target, &record);
    // Setting the window through the seam creates the target's surface.
    EXPECT_NE(target->surface, VK_NULL_HANDLE);
    EXPECT_EQ(target->window, window->window);
    KZRelease(target);
    // Installing null removes the services, so later tests do not see them.
    QYInstallGraphicsServices(nullptr);
}

// The window controller's road: its device makes a Vulkan renderer and target, the seam (which
// the device's creation filled in) hands the target its window, and the first empty frame presents.
TEST_F(VulkanRenderTargetTest, WindowControllerOpensAVulkanWindowAndItsFirstEmptyFramePresents) {
    QYInstallGraphicsServices();
    EXPECT_EQ(QYSeam::QYVulkanRenderTargetClass(), QYVulkanRenderTargetClass());
    {
        QYWindowConfig config{};
        // The window class is registered before any window is created.
        QYWindowControllerRegisterWindowClass(&config);
        config.width = 200;
        config.height = 150;
        auto* controller = static_cast<QYWindowController*>(KZInit(KZAlloc(QYWindowControllerClass(), 0)));
        ASSERT_NE(QYWindowControllerCreateWindow(controller, &config), nullptr);
        SDL_PumpEvents();
        // The controller is given the suite's device, from which it makes the Vulkan renderer and
        // target.
        QYWindowControllerSetGraphicsDevice(controller, device);
        // The zeros are passed as they stand; the colour format is RGBA8.
        QYWindowControllerCreateRenderer(controller, 0, QYAttachmentFormatRGBA8, 0, 0, 0);
        void* renderer = QYWindowControllerGetRenderer(controller);
        auto* target = static_cast<QYVulkanRenderTarget*>(QYWindowControllerGetRenderTarget(controller));
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(KZIsKindOfClass(target, QYVulkanRenderTargetClass()));
        EXPECT_NE(target->surface, VK_NULL_HANDLE);
        EXPECT_EQ(target->window, QYWindowControllerGetHWND(controller));
        EXPECT_EQ(target->base.width, 200u);

        // Two empty frames. After them the swap chain exists, is usable and has presented.
        QYSeam::QYRendererRenderEmptyFrame(renderer, target, nullptr);
        QYSeam::QYRendererRenderEmptyFrame(renderer, target, nullptr);
        ASSERT_NE(target->swapchain, nullptr);
        EXPECT_TRUE(QYVkSwapchainIsUsable(target->swapchain));
        EXPECT_GT(static_cast<QYRenderer*>(renderer)->frameNumber, 0u);
        // Nothing is drawn, so the window centre must read black.
        EXPECT_EQ(windowCentrePixel(QYWindowControllerGetHWND(controller)), (std::vector<int>{0, 0, 0}));
        QYWindowControllerCloseWindow(controller);
        KZRelease(controller);
    }
    // Removes the services again before the final report check.
    QYInstallGraphicsServices(nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
