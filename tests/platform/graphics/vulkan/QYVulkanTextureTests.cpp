// The Vulkan texture on lavapipe: staged uploads read back byte for byte, GPU mipmaps, samplers
// shared by mode (and a failed one not cached), eviction and rebuild, the texture size limit, cube
// images, render-target adoption, and the read-back's release of what it made on every path.
// Failures are injected by swapping volk's entry points for the length of one call.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZArray.h"
#include "runtime/KZInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for the whole suite: one window and one device are made once and shared by every test,
// so device-wide state such as the sampler cache carries over from one test to the next. Tests
// that need a fresh cache entry therefore pick modes that no other test uses.
class VulkanTextureTest : public ::testing::Test {
protected:
    // Runs once before the first test. If device creation fails, every test stops at the assertion
    // in SetUp instead of dereferencing null.
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        // The device may be null when suite setup failed, so the commit and idle wait happen only
        // for a real device.
        if (device != nullptr) {
            QYGraphicsDeviceCommitResources(&device->base, true);
            // vkDeviceWaitIdle needs host access to all of the device's queues to be externally
            // synchronized, so the device's queue locks are held around it. The wait lets teardown
            // release the device only after the GPU has finished with its resources.
            QYVulkanGraphicsDeviceLockQueues(device);
            vkDeviceWaitIdle(device->vkDevice->device);
            QYVulkanGraphicsDeviceUnlockQueues(device);
        }
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    // Clearing the recorder here means each test's report checks see only the reports made during
    // that test, not those left by earlier tests on the shared device.
    void SetUp() override {
        ASSERT_NE(device, nullptr);
        QYReportRecorderClear();
    }

    static VkDevice vk() { return device->vkDevice->device; }

    // Queue 0 of the transfer family, which the direct read-back tests hand to
    // QYVulkanTextureReadback.
    static VkQueue transferQueue() {
        VkQueue queue = VK_NULL_HANDLE;
        vkGetDeviceQueue(vk(), device->vkDevice->transferQueueFamily, 0, &queue);
        return queue;
    }

    // Flags are passed through to the texture; QYGraphicsResourceCPUWritable is the one that makes
    // the texture keep its staging buffer (see KeepsTheStagingBufferWithFlagOne).
    static QYVulkanTexture* newTexture(uint32_t flags = 0) {
        return QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, flags);
    }

    // Sets the format and size, fills every stored level (level k with fill(k, byte index)) under
    // the write lock, and commits (the device defers commits to their first use).
    template <typename Fill>
    static void setPixels(QYVulkanTexture* texture, QYPixelFormat format, uint32_t width, uint32_t height,
                          uint32_t flags, Fill fill) {
        QYTexture* base = &texture->base;
        QYGraphicsResourceLockForWriting(&base->base);
        ASSERT_EQ(QYTextureSetFormatAndSize(base, format, width, height, flags), 0u);
        // storedMipCount counts the levels beyond the base, so the loop includes it. For example,
        // a 4x4 texture with stored mips has storedMipCount 2 and fills levels 0, 1 and 2.
        for (uint32_t level = 0; level <= base->storedMipCount; level++) {
            QYTextureMap map = QYTextureMapImage(base, level);
            ASSERT_NE(map.data, nullptr);
            for (uint32_t i = 0; i < map.byteSize; i++)
                map.data[i] = fill(level, i);
        }
        // The write lock is released before Commit, so the commit (and its upload) sees the
        // finished pixels.
        QYGraphicsResourceUnlock(&base->base);
        QYGraphicsResourceCommit(&base->base);
    }

    // Returns the CPU-side copy of one level, or an empty vector when the texture has no record
    // for that level.
    static Bytes storedBytes(QYVulkanTexture* texture, uint32_t level) {
        const QYImageRecord* record = QYTextureGetImage(&texture->base, level);
        if (record == nullptr) return {};
        return Bytes(record->data, record->data + record->byteSize);
    }

    // The count is read under the cache lock and returned after unlocking, so it is a snapshot
    // that tests compare before and after a sampler is made.
    static size_t cachedSamplers() {
        KZArray* cache = QYVulkanGraphicsDeviceLockSamplerCache(device);
        const auto count = static_cast<size_t>(KZArrayGetCount(cache));
        QYVulkanGraphicsDeviceUnlockSamplerCache(device);
        return count;
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
};

VulkanTestWindow* VulkanTextureTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanTextureTest::device = nullptr;

// Copies every level of layer 0 of an RGBA8 image into host memory, after the device's uploads.
std::vector<Bytes> copyLevels(QYVulkanGraphicsDevice* device, QYVkImage* image) {
    // Flushes pending commits first, so the image already holds the uploaded data before the copy
    // is recorded.
    QYGraphicsDeviceCommitResources(&device->base, true);
    std::vector<VkBufferImageCopy> regions;
    uint64_t size = 0;
    // Levels are packed back to back in the buffer. For a 4x4 image with 3 levels, the offsets are
    // 0, 64 and 80, and the total is 84 bytes.
    for (uint32_t level = 0; level < image->mipLevels; level++) {
        VkBufferImageCopy region{};
        region.bufferOffset = size;
        // Only array layer 0 is copied, so for a cube this returns face 0 alone.
        region.imageSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        // The max with 1 keeps odd sizes from reaching 0. For example, 3 >> 1 is 1, 300 >> 3 is
        // 37, and a level of a 1-wide image stays 1 wide.
        region.imageExtent =
            VkExtent3D{std::max(image->width >> level, 1u), std::max(image->height >> level, 1u), 1};
        size += uint64_t{region.imageExtent.width} * region.imageExtent.height * 4;
        regions.push_back(region);
    }
    // Host-visible, coherent memory lets the result be mapped and read after the wait without any
    // explicit invalidate.
    QYVkBuffer* buffer = QYVkBufferInit(
        KZAlloc(QYVkBufferClass(), 0), &device->base, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, size, 0, 0);
    auto* encoder = reinterpret_cast<QYVulkanCommandEncoder*>(QYVulkanCommandEncoderInit(
        KZAlloc(QYVulkanCommandEncoderClass(), 0), device, device->vkDevice->transferQueueFamily, 1));
    EXPECT_TRUE(QYVulkanCommandEncoderBegin(encoder));
    VkCommandBuffer commands = QYVulkanCommandEncoderGetCommandBuffer(encoder);
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // Transfer-write to transfer-read makes the earlier upload or blit writes visible to the copy
    // that follows.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    // The barrier starts from the layout the image wrapper records, and the second barrier returns
    // to it. The texture's recorded layout therefore stays true after the test has read the image.
    barrier.oldLayout = static_cast<VkImageLayout>(image->currentLayout);
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->image;
    barrier.subresourceRange =
        VkImageSubresourceRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, image->mipLevels, 0, image->arrayLayers};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    vkCmdCopyImageToBuffer(commands, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->buffer,
                           uint32_t(regions.size()), regions.data());
    // Swapping the layouts turns the same barrier into the return transition from TRANSFER_SRC
    // back to the recorded layout.
    std::swap(barrier.oldLayout, barrier.newLayout);
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    // No later command in this buffer reads the image, so no destination access is needed. The
    // fence wait below orders everything that comes after.
    barrier.dstAccessMask = 0;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    EXPECT_TRUE(QYVulkanCommandEncoderEnd(encoder));
    EXPECT_TRUE(QYVulkanCommandEncoderSubmit(encoder, nullptr));
    // The copy must have finished before the buffer is mapped, so this wait is what makes the
    // mapped bytes valid.
    QYVulkanCommandEncoderWait(encoder);

    std::vector<Bytes> levels;
    const auto* memory =
        static_cast<const uint8_t*>(QYVkDeviceMapMemory(buffer->device, &buffer->allocation));
    // Each level is sliced out with the same offsets and sizes that the regions were built with.
    for (const VkBufferImageCopy& region : regions) {
        const uint64_t bytes = uint64_t{region.imageExtent.width} * region.imageExtent.height * 4;
        levels.emplace_back(memory + region.bufferOffset, memory + region.bufferOffset + bytes);
    }
    QYVkDeviceUnmapMemory(buffer->device, &buffer->allocation);
    // Both objects are released only after the wait, so the GPU no longer uses them.
    KZRelease(encoder);
    KZRelease(buffer);
    return levels;
}

// Each level gets a different byte sequence, so a level copied into the wrong place shows up. For
// example, level 1, byte 2 is 64 + 14 + 1 = 79.
uint8_t pattern(uint32_t level, uint32_t index) {
    return static_cast<uint8_t>(level * 64 + index * 7 + 1);
}

TEST_F(VulkanTextureTest, UploadsThroughStagingAndReadsTheSameBytesBack) {
    // No flags, so the staging buffer is expected to be dropped after the upload.
    QYVulkanTexture* texture = newTexture();
    setPixels(texture, QYPixelFormatRGBA8, 4, 4, QYTextureStorageStoreMips, pattern);
    // A 4x4 image with stored mips has three levels (4x4, 2x2, 1x1): two stored beyond the base,
    // and three levels in the GPU image.
    ASSERT_EQ(texture->base.storedMipCount, 2u);
    ASSERT_NE(texture->imageA, nullptr);
    EXPECT_EQ(texture->imageA->mipLevels, 3u);
    EXPECT_EQ(QYVulkanTextureGetImageLayout(texture), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_NE(QYVulkanTextureGetImageView(texture), nullptr);
    EXPECT_EQ(texture->stagingBuffer, nullptr) << "without flag 1 the staging buffer is dropped";
    const Bytes uploaded = storedBytes(texture, 0);
    // 4 x 4 pixels x 4 bytes of RGBA8.
    ASSERT_EQ(uploaded.size(), 64u);

    // The GPU copies of the stored levels are the CPU ones.
    const std::vector<Bytes> levels = copyLevels(device, texture->imageA);
    // Each GPU level is compared with its own CPU level, which checks both the data and the
    // per-level offsets of the staged upload.
    for (uint32_t level = 0; level < 3; level++)
        EXPECT_EQ(levels[level], storedBytes(texture, level)) << "level " << level;

    // Scramble the CPU copy without a write: the read-back, through the renderer's slot 7, restores
    // it from the GPU.
    std::memset(QYTextureGetImage(&texture->base, 0)->data, 0xEE, 64);
    // The renderer is created only to reach its read-back entry through the renderer interface,
    // and it is released right after.
    void* renderer = QYVulkanRendererInit(KZAlloc(QYVulkanRendererClass(), 0), &device->base, 0);
    ASSERT_NE(renderer, nullptr);
    auto* slots = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    slots->readBackTexture(renderer, texture);
    KZRelease(renderer);
    EXPECT_EQ(storedBytes(texture, 0), uploaded);
    EXPECT_EQ(texture->base.pixelFormat, QYPixelFormatRGBA8);
    ASSERT_EQ(texture->base.storedMipCount, 2u);
    // After the read-back, the base level holds the GPU bytes, while stored levels 1 and 2 are
    // expected to be all zeros at their old sizes.
    for (uint32_t level = 1; level <= 2; level++)
        EXPECT_EQ(storedBytes(texture, level), Bytes(storedBytes(texture, level).size(), 0))
            << "level " << level;
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, KeepsTheStagingBufferWithFlagOne) {
    QYVulkanTexture* texture = newTexture(QYGraphicsResourceCPUWritable);
    setPixels(texture, QYPixelFormatRGBA8, 8, 8, 0, pattern);
    // With QYGraphicsResourceCPUWritable, the buffer survives the first commit, and its pointer is
    // kept to compare after the second write.
    ASSERT_NE(texture->stagingBuffer, nullptr);
    QYVkBuffer* staging = texture->stagingBuffer;
    setPixels(texture, QYPixelFormatRGBA8, 8, 8, 0, [](uint32_t, uint32_t) { return uint8_t{9}; });
    EXPECT_EQ(texture->stagingBuffer, staging) << "the same size reuses the buffer";
    // 8 x 8 x 4 = 256 bytes, all 9, shows that the second write really went through the reused
    // buffer.
    EXPECT_EQ(copyLevels(device, texture->imageA)[0], Bytes(256, 9));
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, ReadbackOfAnotherFormatWarnsAndChangesNothing) {
    QYVulkanTexture* texture = newTexture();
    // BGRA8 is uploaded normally; only the read-back refuses it.
    setPixels(texture, QYPixelFormatBGRA8, 4, 4, 0, pattern);
    ASSERT_NE(texture->imageA, nullptr);
    const Bytes before = storedBytes(texture, 0);
    EXPECT_FALSE(QYVulkanTextureReadback(&texture->base, transferQueue()));
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 4925u);
    EXPECT_EQ(reports[0].text, "Pixel format not supported for copy to CPU texture.");
    // The refused read-back leaves both the format and the CPU bytes as they were.
    EXPECT_EQ(texture->base.pixelFormat, QYPixelFormatBGRA8);
    EXPECT_EQ(storedBytes(texture, 0), before);
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, ReadbackWithoutAnImageDoesNothing) {
    QYVulkanTexture* texture = newTexture();
    // Without a format and size there is no image. The read-back returns false and makes no
    // report.
    EXPECT_FALSE(QYVulkanTextureReadback(&texture->base, transferQueue()));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(texture);
}

void expectSolidLevels(const std::vector<Bytes>& levels, const uint8_t colour[4]) {
    for (size_t level = 0; level < levels.size(); level++) {
        int worst = 0;
        for (size_t i = 0; i < levels[level].size(); i++)
            worst = std::max(worst, std::abs(int(levels[level][i]) - int(colour[i % 4])));
        EXPECT_LE(worst, 1) << "level " << level;
    }
}

TEST_F(VulkanTextureTest, GeneratesNineMipLevelsOfTheBaseColour) {
    static constexpr uint8_t colour[4] = {200, 100, 50, 255};
    QYVulkanTexture* texture = newTexture();
    // 300x256 gives floor(log2(300)) + 1 = 9 levels, since 256 <= 300 < 512.
    setPixels(texture, QYPixelFormatRGBA8, 300, 256, QYTextureStorageGenerateMips,
              [](uint32_t, uint32_t index) { return colour[index % 4]; });
    ASSERT_NE(texture->imageA, nullptr);
    ASSERT_EQ(texture->imageA->mipLevels, 9u);
    const std::vector<Bytes> levels = copyLevels(device, texture->imageA);
    // Each width is the previous one halved and rounded down, ending at 1. The heights below are
    // 256 >> level, so the last level is 1x1.
    const uint32_t widths[9] = {300, 150, 75, 37, 18, 9, 4, 2, 1};
    for (uint32_t level = 0; level < 9; level++)
        EXPECT_EQ(levels[level].size() / 4, uint64_t{widths[level]} * std::max(256u >> level, 1u));
    expectSolidLevels(levels, colour);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(texture);
}

// Entry points swapped for one test: the original comes back when the swap ends.
template <typename Function>
class EntrySwap {
public:
    // The reference is kept to the global entry-point variable itself. Every caller in the process
    // then reaches the replacement until this object is destroyed.
    EntrySwap(Function& entry, Function replacement) : entry_(entry), original_(entry) {
        entry_ = replacement;
    }
    // Restoring in the destructor also runs when a failed ASSERT returns early from the test body,
    // so later tests get the real entry point back.
    ~EntrySwap() { entry_ = original_; }
    // Copying is deleted so that two objects can never both restore the same entry.
    EntrySwap(const EntrySwap&) = delete;
    EntrySwap& operator=(const EntrySwap&) = delete;

private:
    Function& entry_;
    Function original_;
};

// Holds the real function so that the replacement can call it. Calling through the swapped global
// would call the replacement again.
PFN_vkGetPhysicalDeviceFormatProperties realFormatProperties;

void VKAPI_CALL formatPropertiesWithoutLinearFilter(VkPhysicalDevice physicalDevice, VkFormat format,
                                                    VkFormatProperties* properties) {
    realFormatProperties(physicalDevice, format, properties);
    // Only the optimal-tiling features lose linear filtering, for every format. Everything else
    // the driver reports is kept.
    properties->optimalTilingFeatures &=
        ~VkFormatFeatureFlags{VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT};
}

TEST_F(VulkanTextureTest, MipmapsWithoutLinearFilteringWarnAndStillFillEveryLevel) {
    static constexpr uint8_t colour[4] = {10, 20, 30, 40};
    // The real entry point must be saved before the swap replaces it.
    realFormatProperties = vkGetPhysicalDeviceFormatProperties;
    QYVulkanTexture* texture = newTexture();
    {
        const EntrySwap swap(vkGetPhysicalDeviceFormatProperties, &formatPropertiesWithoutLinearFilter);
        setPixels(texture, QYPixelFormatRGBA8, 3, 6, QYTextureStorageGenerateMips,
                  [](uint32_t, uint32_t index) { return colour[index % 4]; });
    }
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4920u);
    EXPECT_EQ(reports[0].text, "Linear filtering not supported for generating mipmaps with pixel type 5");
    // The test expects two levels for 3x6 on this path, and, per the check below, level 1 is 1x3.
    ASSERT_EQ(texture->imageA->mipLevels, 2u);
    const std::vector<Bytes> levels = copyLevels(device, texture->imageA);
    EXPECT_EQ(levels[1].size(), 4u * 1 * 3) << "a width of 3 halves to 1";
    expectSolidLevels(levels, colour);
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, TexturesOfOneModeShareTheirSampler) {
    // Both textures use the same mode, so the device is expected to hand both the same cached
    // sampler object.
    QYVulkanTexture* first = newTexture();
    QYVulkanTexture* second = newTexture();
    // The flags word's low half is the sampler mode.
    for (QYVulkanTexture* texture : {first, second})
        setPixels(texture, QYPixelFormatRGBA8, 2, 2,
                  QYTextureLinearMin | QYTextureLinearMag | QYTextureRepeatU, pattern);
    ASSERT_NE(first->sampler, nullptr);
    EXPECT_EQ(first->sampler, second->sampler);
    EXPECT_NE(first->sampler->sampler, VkSampler{VK_NULL_HANDLE});
    KZRelease(first);
    KZRelease(second);
}

PFN_vkCreateSampler realCreateSampler;
std::vector<VkSamplerCreateInfo> createdSamplers;

VkResult VKAPI_CALL recordingCreateSampler(VkDevice device, const VkSamplerCreateInfo* info,
                                           const VkAllocationCallbacks* allocator, VkSampler* sampler) {
    // The create info is recorded before the call is forwarded, so the test can check what the
    // texture asked for even though it never sees the sampler's settings otherwise.
    createdSamplers.push_back(*info);
    return realCreateSampler(device, info, allocator, sampler);
}

// The key a texture's sampler is chosen by, and the sampler made for it: without extra levels,
// the base level only (LOD 0..0, no anisotropy), whatever the mode asks of mipmaps and anisotropy.
TEST_F(VulkanTextureTest, ASingleLevelTextureSamplesItsBaseLevelOnly) {
    // width and height are the image size, flags are the storage flags, mode is the sampler mode,
    // and key is the key the texture is expected to choose its sampler by.
    struct Case {
        uint32_t width, height, flags, mode, key;
    };
    // For the two 1x1 cases, the expected key differs from the mode. For 64x64 with generated
    // mips, the key equals the mode.
    const Case cases[] = {
        {1, 1, 0, 0xF3F, 0xF5F},
        {1, 1, QYTextureStorageGenerateMips, 0x23F, 0x25F},
        {64, 64, QYTextureStorageGenerateMips, 0xF3F, 0xF3F},
    };
    realCreateSampler = vkCreateSampler;
    for (const Case& c : cases) {
        // Cleared for each case, so the size check below counts only the sampler this case made.
        createdSamplers.clear();
        QYVulkanTexture* texture = newTexture();
        {
            // The swap covers the commit, which is where the sampler is created.
            const EntrySwap swap(vkCreateSampler, &recordingCreateSampler);
            setPixels(texture, QYPixelFormatRGBA8, c.width, c.height, c.flags | c.mode, pattern);
        }
        EXPECT_EQ(QYVulkanTextureSamplerKey(texture), c.key)
            << c.width << "x" << c.height << " mode " << c.mode;
        ASSERT_NE(texture->sampler, nullptr);
        EXPECT_EQ(texture->sampler->samplerMode, c.key);
        // Keys of their own in this suite: each sampler is made here.
        ASSERT_EQ(createdSamplers.size(), 1u);
        const VkSamplerCreateInfo& info = createdSamplers[0];
        // The flag in the key decides which sampler settings are expected: a base-level-only
        // sampler gets a LOD range of 0..0, nearest mip filtering and no anisotropy.
        if ((c.key & QYTextureBaseLevelOnly) != 0) {
            EXPECT_EQ(info.minLod, 0.0f);
            EXPECT_EQ(info.maxLod, 0.0f);
            EXPECT_EQ(info.mipLodBias, 0.0f);
            EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
            EXPECT_EQ(info.anisotropyEnable, VK_FALSE);
        } else {
            // Otherwise the LOD range reaches the texture's own maxLOD, with linear mip filtering.
            EXPECT_EQ(info.maxLod, texture->base.maxLOD);
            EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
            // Anisotropy follows the device feature. When it is enabled, the maximum is capped at
            // 16 or the device limit, whichever is lower.
            EXPECT_EQ(info.anisotropyEnable, device->vkDevice->features.samplerAnisotropy);
            if (info.anisotropyEnable) {
                EXPECT_EQ(info.maxAnisotropy,
                          std::min(16.0f, device->vkDevice->properties.limits.maxSamplerAnisotropy));
            }
        }
        // Every case's mode asks for repeat on U, and the key changes do not affect it.
        EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK) << "RGBA8 has alpha";
        KZRelease(texture);
    }
}

VkResult VKAPI_CALL failingCreateSampler(VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*,
                                         VkSampler*) {
    // VK_ERROR_OUT_OF_DEVICE_MEMORY is -2, which is the number the error report below shows.
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

TEST_F(VulkanTextureTest, AFailedSamplerIsReportedAndMadeAgainForTheNextTexture) {
    // A mode no other test uses, so the cache cannot already hold it.
    const uint32_t mode = QYTextureRepeatV | QYTextureRepeatW | QYTextureCompare;
    QYVulkanTexture* failed = newTexture();
    // Taken before the failure, so the checks hold whatever earlier tests left in the cache.
    const size_t cached = cachedSamplers();
    {
        const EntrySwap swap(vkCreateSampler, &failingCreateSampler);
        setPixels(failed, QYPixelFormatRGBA8, 2, 2, mode, pattern);
    }
    EXPECT_EQ(failed->sampler, nullptr);
    // The cache keeps its size, so the failed sampler was not stored under this mode's key.
    EXPECT_EQ(cachedSamplers(), cached);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelError);
    EXPECT_EQ(reports[0].text, "Failed to create a texture sampler. (error -2)");

    QYVulkanTexture* next = newTexture();
    // The same mode again, with the real entry point restored. This time the sampler is made and
    // cached, which shows the failure was not remembered.
    setPixels(next, QYPixelFormatRGBA8, 2, 2, mode, pattern);
    ASSERT_NE(next->sampler, nullptr);
    EXPECT_NE(next->sampler->sampler, VkSampler{VK_NULL_HANDLE});
    EXPECT_EQ(cachedSamplers(), cached + 1);
    KZRelease(failed);
    KZRelease(next);
}

TEST_F(VulkanTextureTest, AnEvictedTextureIsRebuiltAndUploadedByItsNextCommit) {
    QYVulkanTexture* texture = newTexture();
    setPixels(texture, QYPixelFormatRGBA8, 4, 4, 0, pattern);
    ASSERT_TRUE(QYGraphicsResourceIsResident(&texture->base.base));
    // Eviction drops every GPU object and resets commitStamp to 0, but keeps the CPU levels for
    // the rebuild.
    QYGraphicsResourceEvict(&texture->base.base);
    EXPECT_FALSE(QYGraphicsResourceIsResident(&texture->base.base));
    EXPECT_EQ(texture->imageA, nullptr);
    EXPECT_EQ(texture->imageB, nullptr);
    EXPECT_EQ(texture->viewA, nullptr);
    EXPECT_EQ(texture->sampler, nullptr);
    EXPECT_EQ(texture->stagingBuffer, nullptr);
    EXPECT_EQ(texture->base.base.commitStamp, 0u);

    // Commit returns the stamp it reached. Equal to updateStamp means the rebuild also uploaded
    // the stored pixels.
    EXPECT_EQ(QYGraphicsResourceCommit(&texture->base.base), texture->base.base.updateStamp);
    ASSERT_NE(texture->imageA, nullptr);
    EXPECT_NE(texture->viewA, nullptr);
    EXPECT_NE(texture->sampler, nullptr);
    EXPECT_EQ(copyLevels(device, texture->imageA)[0], storedBytes(texture, 0));
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, StartsFromTheFirstLevelWithinTheTextureSizeLimit) {
    const uint32_t maxTextureSize = device->base.maxTextureSize;
    // The limit is lowered on the shared device only for setPixels and restored right after. A
    // failed assertion inside setPixels returns only from setPixels, so the restore still runs.
    device->base.maxTextureSize = 256;
    QYGraphicsDeviceUpdateTextureSizeLimit(&device->base);
    ASSERT_EQ(QYGraphicsDeviceGetTextureSizeLimit(&device->base), 256);
    QYVulkanTexture* texture = newTexture();
    // 1024x512 with stored mips has eleven levels, down to 1x1.
    setPixels(texture, QYPixelFormatRGBA8, 1024, 512, QYTextureStorageStoreMips, pattern);
    device->base.maxTextureSize = maxTextureSize;
    QYGraphicsDeviceUpdateTextureSizeLimit(&device->base);
    ASSERT_NE(texture->imageA, nullptr);
    // 1024x512 and 512x256 are above the limit; 256x128 down to 2x1 remain.
    EXPECT_EQ(texture->imageA->width, 256u);
    EXPECT_EQ(texture->imageA->height, 128u);
    ASSERT_EQ(texture->imageA->mipLevels, 8u);
    const std::vector<Bytes> levels = copyLevels(device, texture->imageA);
    // GPU level n holds stored level n + 2. Level 0 is stored level 2 (256x128), and level 7 is
    // stored level 9 (2x1).
    EXPECT_EQ(levels[0], storedBytes(texture, 2));
    EXPECT_EQ(levels[7], storedBytes(texture, 9));
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, ACubeGetsACubeCompatibleImageWithAllSixFacesUploaded) {
    QYVulkanTexture* texture = newTexture();
    QYTexture* base = &texture->base;
    QYGraphicsResourceLockForWriting(&base->base);
    ASSERT_EQ(QYTextureSetCubeFormatAndSize(base, QYPixelFormatRGBA8, 8, 8, 0), 0u);
    // Level 0's mapping holds the six faces back to back, each of byteSize, so face f starts at f
    // * byteSize.
    QYTextureMap map = QYTextureMapImage(base, 0);
    ASSERT_NE(map.data, nullptr);
    for (uint32_t face = 0; face < 6; face++)
        std::memset(map.data + face * map.byteSize, int(face + 1), map.byteSize);
    QYGraphicsResourceUnlock(&base->base);
    QYGraphicsResourceCommit(&base->base);
    ASSERT_NE(texture->imageA, nullptr);
    EXPECT_EQ(texture->imageA->arrayLayers, 6u);
    ASSERT_NE(texture->viewA, nullptr);
    EXPECT_EQ(texture->viewA->viewType, uint32_t{VK_IMAGE_VIEW_TYPE_CUBE});
    // copyLevels reads layer 0 only, so all 256 bytes must equal face 0's value of 1.
    EXPECT_EQ(copyLevels(device, texture->imageA)[0], Bytes(256, 1));
    // Eviction and a rebuild take the six layers through their transitions again.
    QYGraphicsResourceEvict(&base->base);
    QYGraphicsResourceCommit(&base->base);
    ASSERT_NE(texture->viewA, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, AdoptsADepthImageWithADepthTransition) {
    QYVulkanTexture* texture = newTexture();
    QYGraphicsResourceLockForWriting(&texture->base.base);
    // The texture is given its format and size but never committed or filled; the image comes from
    // outside.
    ASSERT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatDepth32f, 16, 16, 0), 0u);
    QYGraphicsResourceUnlock(&texture->base.base);
    const uint32_t extent[3] = {16, 16, 1};
    // A D32_SFLOAT depth image in the undefined layout, which the adoption has to move to the
    // shader-read layout.
    QYVkImage* image = QYVkImageInit(KZAlloc(QYVkImageClass(), 0), &device->base, VK_IMAGE_TYPE_2D,
                                     VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                     VK_IMAGE_LAYOUT_UNDEFINED, VK_FORMAT_D32_SFLOAT, extent, 1, 1, 1,
                                     VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
    ASSERT_NE(image, nullptr);
    // Without a frame the transition goes on a blit encoder; the validation log checks its aspect.
    QYVulkanTextureAdoptImage(texture, nullptr, image, VK_IMAGE_ASPECT_DEPTH_BIT);
    EXPECT_EQ(QYVulkanTextureGetImageLayout(texture), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_NE(texture->viewA, nullptr);
    // Flushing the commits submits the transition's encoder, so any report it causes is recorded
    // before the check below.
    QYGraphicsDeviceCommitResources(&device->base, true);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // The test releases the reference it made with KZAlloc; the texture is released after it.
    KZRelease(image);
    KZRelease(texture);
}

TEST_F(VulkanTextureTest, AdoptsARenderTargetImagePinnedAndWithoutUploads) {
    QYVulkanTexture* texture = newTexture();
    QYGraphicsResourceLockForWriting(&texture->base.base);
    ASSERT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 16, 16, 0), 0u);
    QYGraphicsResourceUnlock(&texture->base.base);
    const uint32_t extent[3] = {16, 16, 1};
    QYVkImage* image = QYVkImageInit(KZAlloc(QYVkImageClass(), 0), &device->base, VK_IMAGE_TYPE_2D,
                                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                     VK_IMAGE_LAYOUT_UNDEFINED, VK_FORMAT_R8G8B8A8_UNORM, extent, 1, 1, 1,
                                     VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
    ASSERT_NE(image, nullptr);
    // An aspect of 0 is passed for a colour render target.
    QYVulkanTextureAdoptImage(texture, nullptr, image, 0);
    EXPECT_EQ(texture->imageA, image);
    EXPECT_EQ(texture->ownedByRenderTarget, 1);
    // The serial is set to QYVulkanTextureRenderTargetSerial, the value that marks the adopted
    // texture as pinned.
    EXPECT_EQ(texture->base.base.lastUsedSerial, QYVulkanTextureRenderTargetSerial);
    EXPECT_EQ(QYVulkanTextureGetImageLayout(texture), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_NE(texture->viewA, nullptr);
    EXPECT_NE(texture->sampler, nullptr);
    // commitStamp already equals updateStamp, so no upload is pending for the adopted image.
    EXPECT_EQ(texture->base.base.commitStamp, texture->base.base.updateStamp);

    // A later write commits without replacing or uploading into the adopted image.
    QYGraphicsResourceLockForWriting(&texture->base.base);
    // Mapping level 0 under the write lock counts as a write even though no bytes change, so the
    // next commit has work to do.
    QYTextureMapImage(&texture->base, 0);
    QYGraphicsResourceUnlock(&texture->base.base);
    QYGraphicsResourceCommit(&texture->base.base);
    EXPECT_EQ(texture->imageA, image);
    // No staging buffer is made either, so the write produced no upload into the render target.
    EXPECT_EQ(texture->stagingBuffer, nullptr);
    QYGraphicsDeviceCommitResources(&device->base, true);
    KZRelease(image);
    KZRelease(texture);
}

// Read-back failures, each injected at one step: the report names the step, and every object
// made before it has been destroyed again.
std::map<std::string, int> live;
// The zero-based index of the counted call that should fail; -1 means no call fails.
int failAt = -1;
int steps = 0;

// Counts every call that can fail. It is true exactly once, on the call whose number equals
// failAt. For example, with failAt 2, the third counted call fails.
bool failHere() {
    return steps++ == failAt;
}

// The real entry points, saved before the swaps so that each counted function can forward to them.
PFN_vkCreateBuffer realCreateBuffer;
PFN_vkDestroyBuffer realDestroyBuffer;
PFN_vkAllocateMemory realAllocateMemory;
PFN_vkFreeMemory realFreeMemory;
PFN_vkBindBufferMemory realBindBufferMemory;
PFN_vkCreateCommandPool realCreateCommandPool;
PFN_vkDestroyCommandPool realDestroyCommandPool;
PFN_vkAllocateCommandBuffers realAllocateCommandBuffers;
PFN_vkFreeCommandBuffers realFreeCommandBuffers;
PFN_vkCreateFence realCreateFence;
PFN_vkDestroyFence realDestroyFence;
PFN_vkBeginCommandBuffer realBeginCommandBuffer;
PFN_vkEndCommandBuffer realEndCommandBuffer;
PFN_vkQueueSubmit realQueueSubmit;
PFN_vkMapMemory realMapMemory;
PFN_vkUnmapMemory realUnmapMemory;

// OUT_OF_HOST_MEMORY is -1, which the read-back reports print in hex as FFFFFFFF.
constexpr VkResult injected = VK_ERROR_OUT_OF_HOST_MEMORY;

VkResult VKAPI_CALL countedCreateBuffer(VkDevice d, const VkBufferCreateInfo* i,
                                        const VkAllocationCallbacks* a, VkBuffer* b) {
    if (failHere()) return injected;
    // A creation is counted only when no failure is injected. An injected failure makes nothing,
    // so it must not be counted as live.
    live["buffer"]++;
    return realCreateBuffer(d, i, a, b);
}
// Destroy and free calls are never failed, and they do not advance the step count, so only
// creations and actions decide which step fails.
void VKAPI_CALL countedDestroyBuffer(VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
    live["buffer"]--;
    realDestroyBuffer(d, b, a);
}
VkResult VKAPI_CALL countedAllocateMemory(VkDevice d, const VkMemoryAllocateInfo* i,
                                          const VkAllocationCallbacks* a, VkDeviceMemory* m) {
    if (failHere()) return injected;
    live["memory"]++;
    return realAllocateMemory(d, i, a, m);
}
void VKAPI_CALL countedFreeMemory(VkDevice d, VkDeviceMemory m, const VkAllocationCallbacks* a) {
    live["memory"]--;
    realFreeMemory(d, m, a);
}
// Binding creates no object, so it takes a step but changes no count.
VkResult VKAPI_CALL countedBindBufferMemory(VkDevice d, VkBuffer b, VkDeviceMemory m, VkDeviceSize o) {
    return failHere() ? injected : realBindBufferMemory(d, b, m, o);
}
VkResult VKAPI_CALL countedCreateCommandPool(VkDevice d, const VkCommandPoolCreateInfo* i,
                                             const VkAllocationCallbacks* a, VkCommandPool* p) {
    if (failHere()) return injected;
    live["pool"]++;
    return realCreateCommandPool(d, i, a, p);
}
void VKAPI_CALL countedDestroyCommandPool(VkDevice d, VkCommandPool p, const VkAllocationCallbacks* a) {
    live["pool"]--;
    realDestroyCommandPool(d, p, a);
}
VkResult VKAPI_CALL countedAllocateCommandBuffers(VkDevice d, const VkCommandBufferAllocateInfo* i,
                                                  VkCommandBuffer* c) {
    if (failHere()) return injected;
    live["command buffer"]++;
    return realAllocateCommandBuffers(d, i, c);
}
void VKAPI_CALL countedFreeCommandBuffers(VkDevice d, VkCommandPool p, uint32_t n, const VkCommandBuffer* c) {
    // Freeing n command buffers at once lowers the count by n.
    live["command buffer"] -= int(n);
    realFreeCommandBuffers(d, p, n, c);
}
VkResult VKAPI_CALL countedCreateFence(VkDevice d, const VkFenceCreateInfo* i, const VkAllocationCallbacks* a,
                                       VkFence* f) {
    if (failHere()) return injected;
    live["fence"]++;
    return realCreateFence(d, i, a, f);
}
void VKAPI_CALL countedDestroyFence(VkDevice d, VkFence f, const VkAllocationCallbacks* a) {
    live["fence"]--;
    realDestroyFence(d, f, a);
}
VkResult VKAPI_CALL countedBeginCommandBuffer(VkCommandBuffer c, const VkCommandBufferBeginInfo* i) {
    // The real call runs first and only its reported result is replaced. The command buffer is
    // therefore really in the begun (or ended) state when the read-back handles the failure.
    const VkResult result = realBeginCommandBuffer(c, i);
    return failHere() ? injected : result;
}
VkResult VKAPI_CALL countedEndCommandBuffer(VkCommandBuffer c) {
    const VkResult result = realEndCommandBuffer(c);
    return failHere() ? injected : result;
}
// Submitting also makes no object, so it takes a step but changes no count.
VkResult VKAPI_CALL countedQueueSubmit(VkQueue q, uint32_t n, const VkSubmitInfo* s, VkFence f) {
    return failHere() ? injected : realQueueSubmit(q, n, s, f);
}
VkResult VKAPI_CALL countedMapMemory(VkDevice d, VkDeviceMemory m, VkDeviceSize o, VkDeviceSize s,
                                     VkMemoryMapFlags flags, void** p) {
    if (failHere()) return injected;
    // An open mapping is counted like an object, so the read-back must unmap on every path after a
    // successful map.
    live["mapping"]++;
    return realMapMemory(d, m, o, s, flags, p);
}
void VKAPI_CALL countedUnmapMemory(VkDevice d, VkDeviceMemory m) {
    live["mapping"]--;
    realUnmapMemory(d, m);
}

TEST_F(VulkanTextureTest, ReadbackReleasesWhatItMadeOnEveryPath) {
    QYVulkanTexture* texture = newTexture();
    setPixels(texture, QYPixelFormatRGBA8, 4, 4, 0, pattern);
    const Bytes uploaded = storedBytes(texture, 0);
    // The upload's own Vulkan calls finish here, before the swaps, so none of them take steps or
    // change the counts.
    QYGraphicsDeviceCommitResources(&device->base, true);

// Token pasting gives each swap its own variable name, so all sixteen can live in one scope.
#define SWAP(name) const EntrySwap swap##name(vk##name, &counted##name)
    // The real entry points must be captured before any swap. Otherwise each counted function
    // would forward to itself.
    realCreateBuffer = vkCreateBuffer, realDestroyBuffer = vkDestroyBuffer,
    realAllocateMemory = vkAllocateMemory;
    realFreeMemory = vkFreeMemory, realBindBufferMemory = vkBindBufferMemory;
    realCreateCommandPool = vkCreateCommandPool, realDestroyCommandPool = vkDestroyCommandPool;
    realAllocateCommandBuffers = vkAllocateCommandBuffers, realFreeCommandBuffers = vkFreeCommandBuffers;
    realCreateFence = vkCreateFence, realDestroyFence = vkDestroyFence;
    realBeginCommandBuffer = vkBeginCommandBuffer, realEndCommandBuffer = vkEndCommandBuffer;
    realQueueSubmit = vkQueueSubmit, realMapMemory = vkMapMemory, realUnmapMemory = vkUnmapMemory;

    // The steps in the order the read-back takes them.
    const std::vector<std::pair<uint32_t, std::string>> failures = {
        {4926, "Failed to create a texture readback buffer. (error FFFFFFFF)"},
        {4928, "Failed to allocate memory for a texture readback buffer. (error FFFFFFFF)"},
        {4929, "Failed to bind memory to a texture readback buffer. (error FFFFFFFF)"},
        {4931, "Failed to create a command pool for texture readback. (error FFFFFFFF)"},
        {4932, "Failed to allocate a command buffer for texture readback. (error FFFFFFFF)"},
        {4933, "Failed to create a fence for texture readback. (error FFFFFFFF)"},
        {4934, "Failed to begin a texture readback command buffer. (error FFFFFFFF)"},
        {4935, "Failed to end the texture readback command buffer. (error FFFFFFFF)"},
        {4936, "Failed to submit the texture readback command buffer. (error FFFFFFFF)"},
        {4930, "Failed to map memory for a texture readback buffer. (error FFFFFFFF)"},
    };
    // The extra final step, one past the last failure, fails nothing, so the loop also checks the
    // successful path with the same counting.
    for (int step = 0; step <= int(failures.size()); step++) {
        QYReportRecorderClear();
        // Counts and the step counter are reset on each pass, so each pass sees only its own
        // read-back.
        live.clear();
        failAt = step;
        steps = 0;
        bool copied = false;
        {
            SWAP(CreateBuffer);
            SWAP(DestroyBuffer);
            SWAP(AllocateMemory);
            SWAP(FreeMemory);
            SWAP(BindBufferMemory);
            SWAP(CreateCommandPool);
            SWAP(DestroyCommandPool);
            SWAP(AllocateCommandBuffers);
            SWAP(FreeCommandBuffers);
            SWAP(CreateFence);
            SWAP(DestroyFence);
            SWAP(BeginCommandBuffer);
            SWAP(EndCommandBuffer);
            SWAP(QueueSubmit);
            SWAP(MapMemory);
            SWAP(UnmapMemory);
            copied = QYVulkanTextureReadback(&texture->base, transferQueue());
        }
        // Only kinds that were touched appear in the map, and each must be back to zero: whatever
        // was made before the failing step has been destroyed again.
        for (const auto& [kind, count] : live)
            EXPECT_EQ(count, 0) << kind << " left alive when step " << step << " failed";
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        // On the successful pass, the read-back must copy the GPU image back into the CPU level
        // without a report.
        if (step == int(failures.size())) {
            EXPECT_TRUE(copied);
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(storedBytes(texture, 0), uploaded);
            continue;
        }
        EXPECT_FALSE(copied) << "step " << step;
        ASSERT_EQ(reports.size(), 1u) << "step " << step;
        // The report code and text name the step that failed, so a failure at the wrong step shows
        // up here.
        EXPECT_EQ(reports[0].code, failures[size_t(step)].first);
        EXPECT_EQ(reports[0].text, failures[size_t(step)].second);
    }
#undef SWAP
    // The texture is released after #undef and after every swap has ended, so its teardown runs
    // through the real entry points.
    KZRelease(texture);
}

} // namespace
