// The Vulkan vertex and index buffers on lavapipe: interleaving, host-visible reuse and the new
// device-local buffer of every commit filled through staging copies, power-of-two capacity,
// double-buffering, asynchronous uploads, eviction, index formats, and the bind's refusals.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanBufferUpload.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZArray.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Stream names are constant strings, which the callers never release.
KZString* name(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Wraps a copy source in a new KZData that the caller owns and must release. The length is
// narrowed to the int64_t the initialiser takes.
KZData* dataOf(const void* bytes, size_t length) {
    return KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes, static_cast<int64_t>(length));
}

// What the GPU buffer holds, read through a mapping of its memory (every lavapipe memory type is
// host-visible, so device-local buffers can be looked at too).
std::vector<uint8_t> contents(QYVkBuffer* buffer) {
    const QYVulkanMemoryAllocation& allocation = buffer->allocation;
    // Only requestedSize bytes are read, not allocatedSize, so the result is exactly what was
    // committed, with no padding.
    std::vector<uint8_t> bytes(allocation.requestedSize);
    // A range that stays mapped is read through its existing pointer rather than being mapped a
    // second time.
    if (allocation.mapped != nullptr) {
        std::memcpy(bytes.data(), allocation.mapped, bytes.size());
        return bytes;
    }
    void* mapped = nullptr;
    // Otherwise the range is mapped just for this read, at the allocation's offset inside its
    // VkDeviceMemory. A failed map answers an empty vector, which the callers' size checks then
    // report.
    EXPECT_EQ(
        vkMapMemory(buffer->device->device, allocation.memory, allocation.offset, bytes.size(), 0, &mapped),
        VK_SUCCESS);
    if (mapped == nullptr) return {};
    std::memcpy(bytes.data(), mapped, bytes.size());
    vkUnmapMemory(buffer->device->device, allocation.memory);
    return bytes;
}

// The interleaved vertex the tests expect on the GPU: position at 0 (12 bytes), colour at 12 (4
// bytes), texcoord at 16 (8 bytes). That makes 24 bytes with no padding, as the static_assert
// holds.
struct Vertex {
    float position[3];
    uint8_t color[4];
    float texcoord[2];
};
static_assert(sizeof(Vertex) == 24);

// Each field is derived from the index, and shift tells one fill from the next so that stale data
// shows. For example, i = 2 with shift 1 gives position {2, 2.5, 1}, colour {2, 4, 253, 10} and
// texcoord {0.25, 2}.
Vertex vertexAt(uint32_t i, float shift) {
    return Vertex{{float(i), float(i) + 0.5f, shift},
                  {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), uint8_t(10 * shift)},
                  {float(i) / 8.0f, shift + 1.0f}};
}

class VulkanBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    // Each test starts with an empty recorder, so TearDown's check sees only that test's reports.
    void SetUp() override {
        ASSERT_NE(device, nullptr);
        QYReportRecorderClear();
    }

    void TearDown() override {
        // Every copy recorded by a test has run before its buffers go.
        QYVulkanGraphicsDeviceCommitResources(&device->base, true);
        // Any report filed during the test, including one filed by the final commit, fails it.
        EXPECT_TRUE(QYReportRecorderGetReports().empty());
    }

    static QYVulkanVertexBuffer* newVertexBuffer(uint32_t flags) {
        return QYVulkanVertexBufferInit(KZAlloc(QYVulkanVertexBufferClass(), 0), &device->base, flags);
    }

    static QYVulkanIndexBuffer* newIndexBuffer(uint32_t flags) {
        return QYVulkanIndexBufferInit(KZAlloc(QYVulkanIndexBufferClass(), 0), &device->base, flags);
    }

    // Three streams from separate data: position (3 floats), colour (4 normalised bytes),
    // texture coordinates (2 floats), then the commit (writable buffers defer it past the unlock).
    static void fill(QYVulkanVertexBuffer* buffer, uint32_t count, float shift, uint32_t streamMask = 7) {
        // Splits vertexAt's values into three tightly packed arrays, so that the buffer has to
        // interleave them itself.
        std::vector<float> positions, texcoords;
        std::vector<uint8_t> colors;
        for (uint32_t i = 0; i < count; i++) {
            const Vertex v = vertexAt(i, shift);
            positions.insert(positions.end(), v.position, v.position + 3);
            colors.insert(colors.end(), v.color, v.color + 4);
            texcoords.insert(texcoords.end(), v.texcoord, v.texcoord + 2);
        }
        KZData* streams[3] = {dataOf(positions.data(), positions.size() * sizeof(float)),
                              dataOf(colors.data(), colors.size()),
                              dataOf(texcoords.data(), texcoords.size() * sizeof(float))};
        const char* names[3] = {"position", "color", "texcoord"};
        const QYVertexFormat formats[3] = {QYVertexFormatPosition3f, QYVertexFormatColor4ub,
                                           QYVertexFormatTexCoord2f};
        // The stream count and vertex count are set first, inside the write lock, before any
        // stream data.
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        QYVertexBufferSetSize(&buffer->base, 3, count);
        for (uint32_t i = 0; i < 3; i++) {
            // A stream left out of streamMask keeps what an earlier fill set, but its KZData is
            // still released here. For example, mask 2 sets colour only.
            if ((streamMask & (1u << i)) != 0)
                QYVertexBufferSetStreamData(&buffer->base, i, name(names[i]), formats[i], streams[i]);
            KZRelease(streams[i]);
        }
        QYGraphicsResourceUnlock(&buffer->base.base);
        QYGraphicsResourceCommit(&buffer->base.base);
    }

    // Waits for the device's copies, then answers buffer A's bytes as vertices.
    static std::vector<Vertex> drawnVertices(QYVulkanVertexBuffer* buffer) {
        // Waits for the device's queued copies, so a device-local buffer filled through staging is
        // complete before it is read.
        QYVulkanGraphicsDeviceCommitResources(&device->base, true);
        std::vector<uint8_t> bytes = contents(buffer->bufferA);
        // The vertex count is derived from requestedSize / 24, so a wrong committed size shows up
        // as a wrong count in expectVertices.
        std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }

    static void expectVertices(const std::vector<Vertex>& vertices, uint32_t count, float shift) {
        ASSERT_EQ(vertices.size(), count);
        for (uint32_t i = 0; i < count; i++) {
            const Vertex expected = vertexAt(i, shift);
            // Compares raw bytes, floats included, since every value is built identically on both
            // sides.
            ASSERT_EQ(std::memcmp(&vertices[i], &expected, sizeof(Vertex)), 0) << "vertex " << i;
        }
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
};

VulkanTestWindow* VulkanBufferTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanBufferTest::device = nullptr;

using Vertices = std::unique_ptr<QYVulkanVertexBuffer, decltype(&KZRelease)>;
using Indices = std::unique_ptr<QYVulkanIndexBuffer, decltype(&KZRelease)>;

TEST_F(VulkanBufferTest, StreamsInterleaveIntoOneVertexOfOneStride) {
    // A default buffer and a CPU-writable buffer must both produce the same interleaving.
    for (const uint32_t flags : {0u, uint32_t{QYGraphicsResourceCPUWritable}}) {
        SCOPED_TRACE(flags);
        Vertices buffer(newVertexBuffer(flags), KZRelease);
        fill(buffer.get(), 10, 0.0f);
        const QYVertexBuffer& base = buffer->base;
        // Offsets 0, 12 and 16 with a stride of 24 match the Vertex struct; 10 vertices of 24
        // bytes make the 240-byte total.
        const uint32_t offsets[3] = {0, 12, 16};
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(base.streams[i].vertexOffset, offsets[i]);
            EXPECT_EQ(base.streams[i].vertexStride, 24u);
        }
        EXPECT_EQ(buffer->vertexStride, 24u);
        EXPECT_EQ(buffer->vertexCount, 10u);
        EXPECT_EQ(buffer->totalSize, 240u);
        QYVertexLayout layout;
        QYVertexBufferGetLayout(&buffer->base, &layout);
        // layoutHash must equal the hash of the layout the base reports, and the commit clears
        // both change masks.
        EXPECT_EQ(buffer->layoutHash, QYVertexLayoutHash(&layout));
        EXPECT_EQ(base.layoutChangedMask, 0u);
        EXPECT_EQ(base.dataChangedMask, 0u);
        ASSERT_NE(buffer->bufferA, nullptr);
        // commitStamp catching up with updateStamp shows that this data has been committed.
        EXPECT_EQ(buffer->base.base.commitStamp, buffer->base.base.updateStamp);
        EXPECT_TRUE(QYGraphicsResourceIsResident(&buffer->base.base));
        expectVertices(drawnVertices(buffer.get()), 10, 0.0f);
    }
}

// Data already laid out as the GPU vertex is copied whole.
TEST_F(VulkanBufferTest, InterleavedDataIsCopiedInOnePiece) {
    std::vector<Vertex> vertices;
    for (uint32_t i = 0; i < 6; i++)
        vertices.push_back(vertexAt(i, 3.0f));
    KZData* data = dataOf(vertices.data(), vertices.size() * sizeof(Vertex));
    Vertices buffer(newVertexBuffer(QYGraphicsResourceCPUWritable), KZRelease);
    QYGraphicsResourceLockForWriting(&buffer->base.base);
    QYVertexBufferSetSize(&buffer->base, 3, 6);
    // Each stream reads the one interleaved KZData at its own offset with a stride of 24, the same
    // layout the GPU vertex has.
    QYVertexBufferSetStream(&buffer->base, 0, name("position"), QYVertexFormatPosition3f, data, 0, 24);
    QYVertexBufferSetStream(&buffer->base, 1, name("color"), QYVertexFormatColor4ub, data, 12, 24);
    QYVertexBufferSetStream(&buffer->base, 2, name("texcoord"), QYVertexFormatTexCoord2f, data, 16, 24);
    QYGraphicsResourceUnlock(&buffer->base.base);
    QYGraphicsResourceCommit(&buffer->base.base);
    KZRelease(data);
    expectVertices(drawnVertices(buffer.get()), 6, 3.0f);
}

TEST_F(VulkanBufferTest, HostVisibleBufferIsReusedWhileTheDataFits) {
    Vertices buffer(newVertexBuffer(QYGraphicsResourceCPUWritable), KZRelease);
    fill(buffer.get(), 100, 0.0f);
    QYVkBuffer* first = buffer->bufferA;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QYVulkanBufferIsHostVisible(first));
    KZRetain(first); // so that a new buffer cannot take its address

    // 60 vertices (1440 bytes) fit in the buffer made for 100 (2400 bytes). The same host-visible
    // buffer is therefore written again, and its requestedSize shrinks to 60 * 24.
    fill(buffer.get(), 60, 1.0f);
    EXPECT_EQ(buffer->bufferA, first);
    EXPECT_EQ(first->allocation.requestedSize, 60u * 24);
    expectVertices(drawnVertices(buffer.get()), 60, 1.0f);

    // 400 vertices (9600 bytes) do not fit, so a new buffer replaces the first.
    fill(buffer.get(), 400, 2.0f);
    EXPECT_NE(buffer->bufferA, first);
    expectVertices(drawnVertices(buffer.get()), 400, 2.0f);
    KZRelease(first);
}

// A device-local buffer is new at every commit and must hold every stream, not only the changed
// one: the streams that did not change would otherwise be undefined in the new buffer.
TEST_F(VulkanBufferTest, DeviceLocalBufferIsNewAtEveryCommitAndHoldsEveryStream) {
    Vertices buffer(newVertexBuffer(0), KZRelease);
    fill(buffer.get(), 16, 0.0f);
    QYVkBuffer* first = buffer->bufferA;
    ASSERT_NE(first, nullptr);
    // Flags 0 give a device-local buffer, which is not host-visible.
    EXPECT_FALSE(QYVulkanBufferIsHostVisible(first));
    // Retained for the same reason as in the test above: the address comparison must not be fooled
    // by reuse.
    KZRetain(first);

    // Only the texture coordinates change.
    std::vector<float> texcoords;
    for (uint32_t i = 0; i < 16; i++) {
        const Vertex v = vertexAt(i, 5.0f);
        texcoords.insert(texcoords.end(), v.texcoord, v.texcoord + 2);
    }
    KZData* data = dataOf(texcoords.data(), texcoords.size() * sizeof(float));
    QYGraphicsResourceLockForWriting(&buffer->base.base);
    QYVertexBufferSetStreamData(&buffer->base, 2, name("texcoord"), QYVertexFormatTexCoord2f, data);
    QYGraphicsResourceUnlock(&buffer->base.base);
    QYGraphicsResourceCommit(&buffer->base.base);
    KZRelease(data);

    EXPECT_NE(buffer->bufferA, first);
    const std::vector<Vertex> vertices = drawnVertices(buffer.get());
    ASSERT_EQ(vertices.size(), 16u);
    for (uint32_t i = 0; i < 16; i++) {
        const Vertex before = vertexAt(i, 0.0f);
        const Vertex after = vertexAt(i, 5.0f);
        // Position and colour must come from the first fill, and only the texture coordinates from
        // the new data.
        EXPECT_EQ(std::memcmp(vertices[i].position, before.position, sizeof(before.position)), 0) << i;
        EXPECT_EQ(std::memcmp(vertices[i].color, before.color, sizeof(before.color)), 0) << i;
        EXPECT_EQ(std::memcmp(vertices[i].texcoord, after.texcoord, sizeof(after.texcoord)), 0) << i;
    }
    KZRelease(first);
}

TEST_F(VulkanBufferTest, WritableDoubleBufferedCapacityIsTheNextPowerOfTwo) {
    const uint32_t both = QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered;
    const struct {
        uint32_t flags;
        uint32_t vertices; // of 4 bytes each
        uint64_t capacity; // at least
        uint64_t below;    // the allocation stays under it
    } cases[] = {
        {both, 250, 1024, 1025},
        {both, 260, 2048, 2049},
        {QYGraphicsResourceCPUWritable, 260, 1040, 2048},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.vertices);
        Vertices buffer(newVertexBuffer(entry.flags), KZRelease);
        std::vector<uint8_t> colors(entry.vertices * 4, 7);
        KZData* data = dataOf(colors.data(), colors.size());
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        QYVertexBufferSetSize(&buffer->base, 1, entry.vertices);
        QYVertexBufferSetStreamData(&buffer->base, 0, name("color"), QYVertexFormatColor4ub, data);
        QYGraphicsResourceUnlock(&buffer->base.base);
        QYGraphicsResourceCommit(&buffer->base.base);
        KZRelease(data);
        ASSERT_NE(buffer->bufferA, nullptr);
        // requestedSize stays the exact byte count; the rounding shows only in the VkBuffer's
        // memory requirements and in allocatedSize.
        EXPECT_EQ(buffer->bufferA->allocation.requestedSize, entry.vertices * 4u);
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device->vkDevice->device, buffer->bufferA->buffer, &requirements);
        EXPECT_GE(requirements.size, entry.capacity);
        EXPECT_LT(requirements.size, entry.below);
        EXPECT_GE(buffer->bufferA->allocation.allocatedSize, entry.capacity);
    }
    // The capacity rounds up to a power of two and keeps one that already is: 1000 gives 1024,
    // 1024 stays 1024, and 1 stays 1.
    EXPECT_EQ(QYVulkanBufferCapacity(1000), 1024u);
    EXPECT_EQ(QYVulkanBufferCapacity(1024), 1024u);
    EXPECT_EQ(QYVulkanBufferCapacity(1), 1u);
}

// Each commit fills A and keeps the buffer of the commit before as B, which the GPU may still read.
TEST_F(VulkanBufferTest, DoubleBufferedBuffersAlternate) {
    Vertices buffer(newVertexBuffer(QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered),
                    KZRelease);
    fill(buffer.get(), 8, 0.0f);
    QYVkBuffer* first = buffer->bufferA;
    ASSERT_NE(first, nullptr);
    // After the first commit there is no B yet, and swapPending reads 1.
    EXPECT_EQ(buffer->bufferB, nullptr);
    EXPECT_EQ(buffer->swapPending, 1);

    fill(buffer.get(), 8, 1.0f);
    QYVkBuffer* second = buffer->bufferA;
    // The second commit writes a new A and keeps the first buffer as B.
    EXPECT_NE(second, first);
    EXPECT_EQ(buffer->bufferB, first);
    expectVertices(drawnVertices(buffer.get()), 8, 1.0f);

    // Only the colours change; the buffer written now holds every stream of the newest data.
    fill(buffer.get(), 8, 2.0f, 2);
    // The third commit takes the first buffer back as A. That buffer still holds the positions of
    // shift 0, so the positions from shift 1 must be written into it too, alongside the changed
    // colours.
    EXPECT_EQ(buffer->bufferA, first);
    EXPECT_EQ(buffer->bufferB, second);
    const std::vector<Vertex> vertices = drawnVertices(buffer.get());
    ASSERT_EQ(vertices.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(std::memcmp(vertices[i].position, vertexAt(i, 1.0f).position, 12), 0) << i;
        EXPECT_EQ(std::memcmp(vertices[i].color, vertexAt(i, 2.0f).color, 4), 0) << i;
    }
}

TEST_F(VulkanBufferTest, EvictingFreesBothBuffersAndTheNextCommitUploadsEveryStream) {
    // Runs for a device-local buffer and for a writable, double-buffered one.
    for (const uint32_t flags :
         {0u, uint32_t{QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered}}) {
        SCOPED_TRACE(flags);
        Vertices buffer(newVertexBuffer(flags), KZRelease);
        fill(buffer.get(), 12, 0.0f);
        fill(buffer.get(), 12, 4.0f);
        // Eviction drops both buffers, zeroes commitStamp and marks all three streams changed:
        // mask 7 is bits 0, 1 and 2.
        QYGraphicsResourceEvict(&buffer->base.base);
        EXPECT_EQ(buffer->bufferA, nullptr);
        EXPECT_EQ(buffer->bufferB, nullptr);
        EXPECT_EQ(buffer->base.base.commitStamp, 0u);
        EXPECT_EQ(buffer->base.dataChangedMask, 7u);
        EXPECT_FALSE(QYGraphicsResourceIsResident(&buffer->base.base));

        // A commit with no new data rebuilds from the stream data the buffer kept, so the vertices
        // of shift 4 come back.
        QYGraphicsResourceCommit(&buffer->base.base);
        ASSERT_NE(buffer->bufferA, nullptr);
        EXPECT_EQ(buffer->base.dataChangedMask, 0u);
        expectVertices(drawnVertices(buffer.get()), 12, 4.0f);
    }
}

TEST_F(VulkanBufferTest, AsynchronousUploadsRunOnTheDevicePool) {
    // The two workers set on the device take the commit's upload off this thread.
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    ASSERT_NE(pool, nullptr);
    KZThreadPoolSetThreadCount(pool, 2);
    QYGraphicsDeviceSetThreadPool(&device->base, pool);
    {
        Vertices buffer(newVertexBuffer(0), KZRelease);
        QYGraphicsResourceSetAsyncUpload(&buffer->base.base, true);
        ASSERT_NE(buffer->base.base.flags & QYGraphicsResourceAsyncUpload, 0u);
        fill(buffer.get(), 20, 6.0f);
        // The resource's own task has to finish before its change mask is read; drawnVertices then
        // waits for the device's copies.
        QYGraphicsResourceWaitForAsyncTask(&buffer->base.base);
        EXPECT_EQ(buffer->base.dataChangedMask, 0u);
        expectVertices(drawnVertices(buffer.get()), 20, 6.0f);

        Indices indices(newIndexBuffer(0), KZRelease);
        QYGraphicsResourceSetAsyncUpload(&indices->base.base, true);
        const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
        KZData* data = dataOf(values, sizeof(values));
        QYGraphicsResourceLockForWriting(&indices->base.base);
        QYIndexBufferSetData(&indices->base, QYIndexTypeIndex16, 6, data);
        QYGraphicsResourceUnlock(&indices->base.base);
        QYGraphicsResourceCommit(&indices->base.base);
        KZRelease(data);
        QYGraphicsResourceWaitForAsyncTask(&indices->base.base);
        // The index buffer's dirty flag is expected to be clear once its upload task is done.
        EXPECT_FALSE(indices->base.dirty);
        QYVulkanGraphicsDeviceCommitResources(&device->base, true);
        const std::vector<uint8_t> bytes = contents(indices->bufferA);
        ASSERT_EQ(bytes.size(), sizeof(values));
        EXPECT_EQ(std::memcmp(bytes.data(), values, sizeof(values)), 0);
    }
    // The pool is detached from the device before it is released. The buffers have already gone at
    // the end of the inner scope.
    QYGraphicsDeviceSetThreadPool(&device->base, nullptr);
    KZRelease(pool);
}

// An eviction between a commit and its asynchronous upload leaves nothing to upload into; the
// streams stay marked, so that the next commit's buffer gets them.
TEST_F(VulkanBufferTest, UploadThatFindsTheBufferEvictedKeepsTheStreamsMarked) {
    // Without workers the upload stays queued until the eviction is done.
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    ASSERT_NE(pool, nullptr);
    QYGraphicsDeviceSetThreadPool(&device->base, pool);
    {
        Vertices buffer(newVertexBuffer(0), KZRelease);
        fill(buffer.get(), 10, 7.0f);
        ASSERT_NE(buffer->bufferA, nullptr);
        // The commit has made buffer A, but the upload is still queued, so all three stream bits
        // stay set.
        EXPECT_EQ(buffer->base.dataChangedMask, 7u);
        QYGraphicsResourceEvict(&buffer->base.base);
        // Giving the pool a thread lets the queued upload run now, strictly after the eviction.
        KZThreadPoolSetThreadCount(pool, 1);
        QYGraphicsResourceWaitForAsyncTask(&buffer->base.base);
        EXPECT_EQ(buffer->base.dataChangedMask, 7u);

        // This commit makes a new A, and its upload carries all three marked streams.
        QYGraphicsResourceCommit(&buffer->base.base);
        QYGraphicsResourceWaitForAsyncTask(&buffer->base.base);
        EXPECT_EQ(buffer->base.dataChangedMask, 0u);
        expectVertices(drawnVertices(buffer.get()), 10, 7.0f);
    }
    QYGraphicsDeviceSetThreadPool(&device->base, nullptr);
    KZRelease(pool);
}

TEST_F(VulkanBufferTest, IndexFormatWordChoosesTheIndexSize) {
    const struct {
        uint32_t format;
        bool sixteenBit;
        uint64_t bytes;
    } cases[] = {{QYIndexTypeIndex16, true, 2 * 9}, {QYIndexTypeIndex32, false, 4 * 9}};
    // The value of the format word is pinned here, so a change to the constant fails at this line.
    EXPECT_EQ(uint32_t{QYIndexTypeIndex16}, 0x20011u);
    for (const auto& entry : cases) {
        for (const uint32_t flags : {0u, uint32_t{QYGraphicsResourceCPUWritable}}) {
            SCOPED_TRACE(entry.format);
            SCOPED_TRACE(flags);
            std::vector<uint8_t> values(entry.bytes);
            for (size_t i = 0; i < values.size(); i++)
                values[i] = uint8_t(i * 3 + flags);
            KZData* data = dataOf(values.data(), values.size());
            Indices buffer(newIndexBuffer(flags), KZRelease);
            QYGraphicsResourceLockForWriting(&buffer->base.base);
            QYIndexBufferSetData(&buffer->base, entry.format, 9, data);
            QYGraphicsResourceUnlock(&buffer->base.base);
            QYGraphicsResourceCommit(&buffer->base.base);
            KZRelease(data);
            EXPECT_EQ(QYVulkanIndexFormatIs16Bit(buffer->indexFormat), entry.sixteenBit);
            EXPECT_EQ(buffer->indexCount, 9u);
            EXPECT_FALSE(buffer->base.dirty);
            ASSERT_NE(buffer->bufferA, nullptr);
            // requestedSize matches the bytes given exactly, whatever the flags.
            EXPECT_EQ(buffer->bufferA->allocation.requestedSize, entry.bytes);
            QYVulkanGraphicsDeviceCommitResources(&device->base, true);
            EXPECT_EQ(contents(buffer->bufferA), values);

            // Eviction drops A and sets dirty. The next commit uploads the kept data again, and
            // the bytes must match once more.
            QYGraphicsResourceEvict(&buffer->base.base);
            EXPECT_EQ(buffer->bufferA, nullptr);
            EXPECT_TRUE(buffer->base.dirty);
            QYGraphicsResourceCommit(&buffer->base.base);
            ASSERT_NE(buffer->bufferA, nullptr);
            QYVulkanGraphicsDeviceCommitResources(&device->base, true);
            EXPECT_EQ(contents(buffer->bufferA), values);
        }
    }
}

// Without buffer A there is nothing to bind: the bind refuses and records nothing, so a draw can be
// skipped. The pass's last bound buffer is not bound again.
TEST_F(VulkanBufferTest, BindRefusesWithoutABufferAndSkipsTheLastBoundOne) {
    auto renderer = std::make_unique<QYVulkanRenderer>();
    // The renderer is zero-filled raw memory: currentEncoder is null, no buffers are last bound,
    // and the statistics start at zero.
    std::memset(static_cast<void*>(renderer.get()), 0, sizeof(QYVulkanRenderer));
    Vertices vertices(newVertexBuffer(0), KZRelease);
    Indices indices(newIndexBuffer(0), KZRelease);
    // Neither buffer has been committed, so neither has an A; both binds answer false and leave
    // the pass and the statistics untouched.
    EXPECT_FALSE(QYVulkanVertexBufferBind(vertices.get(), renderer.get()));
    EXPECT_FALSE(QYVulkanIndexBufferBind(indices.get(), renderer.get()));
    EXPECT_EQ(renderer->pass.lastVertexBuffer, nullptr);
    EXPECT_EQ(renderer->pass.lastIndexBuffer, nullptr);
    EXPECT_EQ(renderer->base.currentStatistics.vertexBuffers, 0u);
    EXPECT_EQ(renderer->base.currentStatistics.indexBuffers, 0u);

    // Once both are marked as the pass's last bound, the binds answer true without recording,
    // despite the missing A and the null encoder. The statistics stay at zero.
    renderer->pass.lastVertexBuffer = vertices.get();
    renderer->pass.lastIndexBuffer = indices.get();
    EXPECT_TRUE(QYVulkanVertexBufferBind(vertices.get(), renderer.get()));
    EXPECT_TRUE(QYVulkanIndexBufferBind(indices.get(), renderer.get()));
    EXPECT_EQ(renderer->base.currentStatistics.vertexBuffers, 0u);
    EXPECT_EQ(renderer->base.currentStatistics.indexBuffers, 0u);
}

// A bind records on the renderer's encoder once per pass, takes the committed counts and counts
// itself in the frame statistics unless they are paused; the encoder keeps buffer A.
TEST_F(VulkanBufferTest, BindRecordsOncePerPassAndCountsItself) {
    auto* encoder = QYVulkanRenderCommandEncoderInit(KZAlloc(QYVulkanRenderCommandEncoderClass(), 0), device);
    ASSERT_NE(encoder, nullptr);
    // The encoder must have begun before any bind records on it.
    ASSERT_TRUE(QYVulkanRenderCommandEncoderBegin(encoder));
    auto renderer = std::make_unique<QYVulkanRenderer>();
    std::memset(static_cast<void*>(renderer.get()), 0, sizeof(QYVulkanRenderer));
    renderer->currentEncoder = encoder;

    Vertices vertices(newVertexBuffer(QYGraphicsResourceCPUWritable), KZRelease);
    fill(vertices.get(), 10, 0.0f);
    Indices indices(newIndexBuffer(0), KZRelease);
    const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
    KZData* data = dataOf(values, sizeof(values));
    QYGraphicsResourceLockForWriting(&indices->base.base);
    QYIndexBufferSetData(&indices->base, QYIndexTypeIndex16, 6, data);
    QYGraphicsResourceUnlock(&indices->base.base);
    QYGraphicsResourceCommit(&indices->base.base);
    KZRelease(data);

    // Two rounds of binds in one pass: the first records, and the second finds both buffers
    // already last bound.
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_TRUE(QYVulkanVertexBufferBind(vertices.get(), renderer.get()));
        EXPECT_TRUE(QYVulkanIndexBufferBind(indices.get(), renderer.get()));
    }
    EXPECT_EQ(renderer->pass.lastVertexBuffer, vertices.get());
    EXPECT_EQ(renderer->pass.lastIndexBuffer, indices.get());
    // The pass takes the committed counts: 10 vertices and 6 indices.
    EXPECT_EQ(renderer->pass.vertexCount, 10u);
    EXPECT_EQ(renderer->pass.indexCount, 6u);
    EXPECT_EQ(renderer->base.currentStatistics.vertexBuffers, 1u);
    EXPECT_EQ(renderer->base.currentStatistics.indexBuffers, 1u);
    // The encoder retains each bound A once, in the order of the binds.
    ASSERT_EQ(KZArrayGetCount(encoder->base.retained), 2);
    EXPECT_EQ(KZArrayGetObjectAtIndex(encoder->base.retained, 0), vertices->bufferA);
    EXPECT_EQ(KZArrayGetObjectAtIndex(encoder->base.retained, 1), indices->bufferA);

    // A new pass binds again; paused statistics do not count it.
    renderer->pass.lastVertexBuffer = nullptr;
    // A non-zero pauseCount pauses the statistics.
    renderer->base.pauseCount = 1;
    EXPECT_TRUE(QYVulkanVertexBufferBind(vertices.get(), renderer.get()));
    EXPECT_EQ(renderer->base.currentStatistics.vertexBuffers, 1u);
    // Even so, the bind records and retains A a third time.
    EXPECT_EQ(KZArrayGetCount(encoder->base.retained), 3);

    // The encoder is ended before it is released.
    EXPECT_TRUE(QYVulkanCommandEncoderEnd(&encoder->base));
    KZRelease(encoder);
}

} // namespace
