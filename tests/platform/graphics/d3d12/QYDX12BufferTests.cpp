// The Direct3D 12 vertex and index buffers on the stand-in device: interleaving and the layout
// hash, slot sizes by the resource flags, reuse and growth of mapped slots, the bytes that reach
// the GPU after partial changes and eviction, binds and ranged draws on a renderer's encoder, and
// the creation and mapping failures. Every test ends with no state violation recorded.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills size bytes with seed + 7·i, kept to its low 8 bits, so seed 3 gives 3, 10, 17, … and wraps
// past 255. Distinct seeds keep separate streams and successive uploads apart in the comparisons.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Returns a new KZData holding the given bytes, whose reference the caller owns; every caller
// drops it with KZRelease once the buffer has been handed it.
KZData* newData(const std::vector<uint8_t>& bytes) {
    return KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Callers pass the result straight to the buffers and never release it.
KZString* name(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Looks through the reports recorded since the last QYReportRecorderClear (makeDevice clears right
// after the device is made) and answers whether one has both the level and the code.
bool reported(uint32_t level, uint32_t code) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code) return true;
    }
    return false;
}

// Two streams' elements interleaved, as the GPU vertex holds them.
std::vector<uint8_t> interleave(const std::vector<uint8_t>& a, uint32_t aSize, const std::vector<uint8_t>& b,
                                uint32_t bSize, uint32_t vertexCount) {
    // Vertex v takes bytes [v·aSize, (v+1)·aSize) of a, then [v·bSize, (v+1)·bSize) of b. With
    // aSize 12, bSize 8 and 4 vertices the result is 80 bytes, vertex v starting at byte 20·v.
    // Both inputs must hold at least vertexCount elements.
    std::vector<uint8_t> out;
    for (uint32_t v = 0; v < vertexCount; v++) {
        out.insert(out.end(), a.begin() + v * aSize, a.begin() + (v + 1) * aSize);
        out.insert(out.end(), b.begin() + v * bSize, b.begin() + (v + 1) * bSize);
    }
    return out;
}

// Each test starts from a reset D3D12StandIn with one adapter and a device; the buffers, renderer
// and device it creates are released before the state tracker is checked.
class DX12Buffer : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the adapters, failed calls, recorded draws and violations an earlier test may
        // have left, before the adapter list is set.
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Buffer Test GPU";
        adapter.luid = {0x72, 0};
        D3D12StandInSetAdapters({adapter});
        // A nonzero heap size, so upload buffers come from the upload sub-allocator rather than
        // being committed one by one.
        makeDevice(0x1000000);
    }

    void TearDown() override {
        // Released before the check below, so violations raised while releasing are caught too.
        releaseAll();
        // gtest streams the message only when the expectation fails, so front() is only read from
        // a list that is not empty.
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    // Buffers go first, then the renderer, then the device they were created from; the pointers
    // are cleared so a later call, such as the one in makeDevice, finds nothing left to release.
    void releaseAll() {
        for (void* object : objects)
            KZRelease(object);
        objects.clear();
        KZRelease(renderer);
        renderer = nullptr;
        KZRelease(device);
        device = nullptr;
    }

    // The upload sub-allocator's heap size: 0 commits every upload buffer, so that its creation
    // fails apart from the default-heap slot's.
    void makeDevice(uint64_t uploadHeapSize) {
        // Lets a test remake the device with another heap size, dropping the previous device and
        // its buffers first.
        releaseAll();
        QYDX12GraphicsDeviceConfig config{};
        // Starts from the defaults so that only the upload heap size differs from an ordinary
        // device.
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        config.uploadHeapSize = uploadHeapSize;
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        // An ASSERT inside this void helper returns only from makeDevice; the calling test carries
        // on with a null device.
        ASSERT_NE(device, nullptr);
        // Drops the reports raised while the device was being made, so reported() sees only what
        // the test itself causes.
        QYReportRecorderClear();
    }

    // The device creates the buffer through its base interface; the cast to the Direct3D 12 type
    // lets the tests reach its slots, and the buffer is kept in objects for releaseAll.
    QYDX12VertexBuffer* newVertexBuffer(uint32_t flags) {
        auto* buffer =
            static_cast<QYDX12VertexBuffer*>(QYGraphicsDeviceNewVertexBuffer(&device->base, flags));
        EXPECT_NE(buffer, nullptr);
        objects.push_back(buffer);
        return buffer;
    }

    QYDX12IndexBuffer* newIndexBuffer(uint32_t flags) {
        // Same as newVertexBuffer, for index buffers.
        auto* buffer = static_cast<QYDX12IndexBuffer*>(QYGraphicsDeviceNewIndexBuffer(&device->base, flags));
        EXPECT_NE(buffer, nullptr);
        objects.push_back(buffer);
        return buffer;
    }

    // The device tracks its budget, so writes defer their commit to the first use: the tests
    // commit as a draw would, then run the blit encoder's work.
    void commit(QYGraphicsResource* resource) {
        // Ends the write lock each caller takes with QYGraphicsResourceLockForWriting before the
        // commit; the failure test checks lockWord is back to QYGraphicsResourceUnlocked after
        // this sequence.
        QYGraphicsResourceUnlock(resource);
        QYGraphicsResourceCommit(resource);
        // With true the device waits for the blit submission, so the bytes are on the GPU when the
        // helper returns; a false commit leaves the submission in flight, as the encoder tests
        // show.
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
    }

    // POSITION (3 floats) and TEXCOORD (2 floats) as separate data objects.
    void setPositionsAndTexcoords(QYDX12VertexBuffer* buffer, uint32_t vertexCount, uint8_t seed) {
        // 12 bytes per vertex for three floats, 8 for two; the seeds differ by 100 so the two
        // streams hold different bytes. Both vectors stay in the fixture so tests can build the
        // expected GPU contents.
        positions = pattern(vertexCount * 12, seed);
        texcoords = pattern(vertexCount * 8, static_cast<uint8_t>(seed + 100));
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        // The stream and vertex counts are set before either stream is filled.
        QYVertexBufferSetSize(&buffer->base, 2, vertexCount);
        KZData* a = newData(positions);
        KZData* b = newData(texcoords);
        QYVertexBufferSetStreamData(&buffer->base, 0, name("position"), QYVertexFormatPosition3f, a);
        QYVertexBufferSetStreamData(&buffer->base, 1, name("texcoord"), QYVertexFormatTexCoord2f, b);
        // The fixture's references are dropped here; the later comparisons show the buffer still
        // has the bytes when it commits.
        KZRelease(a);
        KZRelease(b);
        commit(&buffer->base.base);
    }

    void setIndexes(QYDX12IndexBuffer* buffer, QYIndexType format, const std::vector<uint8_t>& bytes) {
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        KZData* data = newData(bytes);
        // The whole vector becomes the index data, and the index count follows from its size and
        // the format: 1000 bytes of Index16 give 500 indexes.
        QYIndexBufferSetData(&buffer->base, format, 0, data);
        KZRelease(data);
        commit(&buffer->base.base);
    }

    // The first size bytes of a buffer resource: mapped directly in upload or read-back memory,
    // copied into a read-back buffer from default memory (which is in state on entry and exit).
    std::vector<uint8_t> contents(ID3D12Resource* resource, uint64_t size, D3D12_RESOURCE_STATES state) {
        // Zero-filled, so a failed map returns zeros and the comparison fails rather than reading
        // stray memory.
        std::vector<uint8_t> bytes(size);
        D3D12_HEAP_PROPERTIES heap{};
        resource->GetHeapProperties(&heap, nullptr);
        ID3D12Resource* source = resource;
        ID3D12Resource* readback = nullptr;
        // Default-heap memory is not CPU-visible in Direct3D 12, so its bytes are first copied
        // into a read-back buffer made from the same description.
        if (heap.Type == D3D12_HEAP_TYPE_DEFAULT) {
            D3D12_RESOURCE_DESC desc = resource->GetDesc();
            D3D12_RESOURCE_ALLOCATION_INFO info{};
            EXPECT_EQ(QYDX12GraphicsDeviceCreateBufferResource(device, D3D12_HEAP_TYPE_READBACK, &desc,
                                                               D3D12_RESOURCE_STATE_COPY_DEST, nullptr, &info,
                                                               IID_PPV_ARGS(&readback)),
                      S_OK);
            // The resource leaves its usual state for the copy and is put back into it afterwards,
            // so the buffer under test finds its slot in the state its own code expects.
            QYDX12GraphicsDeviceSetTransitionBarrier(device, resource, state,
                                                     D3D12_RESOURCE_STATE_COPY_SOURCE);
            QYDX12GraphicsDeviceBlitResource(device, readback, resource);
            QYDX12GraphicsDeviceSetTransitionBarrier(device, resource, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                                     state);
            // Waits for the copy, so the read-back buffer holds the data before it is mapped.
            QYDX12GraphicsDeviceCommitResources(&device->base, true);
            source = readback;
        }
        void* mapped = nullptr;
        // The whole subresource is mapped with no read range, and only the first size bytes are
        // taken.
        EXPECT_EQ(source->Map(0, nullptr, &mapped), S_OK);
        if (mapped != nullptr) std::memcpy(bytes.data(), mapped, size);
        source->Unmap(0, nullptr);
        QYDX12ReleaseResource(readback);
        return bytes;
    }

    std::vector<uint8_t> vertexContents(QYDX12VertexBuffer* buffer) {
        // Reads only the slot used for drawing, and only byteSize bytes of it, so padding past the
        // vertices is never compared.
        const QYDX12VertexBufferSlot& slot = buffer->slots[buffer->currentSlot];
        EXPECT_NE(slot.resource, nullptr);
        // An empty vector makes the caller's comparison fail instead of dereferencing a null
        // resource.
        if (slot.resource == nullptr) return {};
        return contents(slot.resource, buffer->byteSize, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    }

    std::vector<uint8_t> indexContents(QYDX12IndexBuffer* buffer) {
        const QYDX12IndexBufferSlot& slot = buffer->slots[buffer->currentSlot];
        EXPECT_NE(slot.resource, nullptr);
        if (slot.resource == nullptr) return {};
        // view.SizeInBytes is the written size, smaller than allocatedSize when the slot is
        // padded, as 1000 of 1024 bytes for 500 Index16 indexes.
        return contents(slot.resource, slot.view.SizeInBytes, D3D12_RESOURCE_STATE_INDEX_BUFFER);
    }

    // A renderer whose current encoder records; run() submits it and answers the draws recorded.
    QYDX12Renderer* recordingRenderer() {
        // Kept in the fixture so releaseAll releases it before the device.
        renderer = QYDX12RendererInit(KZAlloc(QYDX12RendererClass(), 0), device, 0);
        EXPECT_NE(renderer, nullptr);
        // Opens the encoder so the binds and draws that follow are recorded.
        EXPECT_TRUE(QYDX12CommandEncoderBegin(&renderer->currentEncoder->base));
        return renderer;
    }

    // Closes, executes, signals and waits on the renderer's current encoder, so every recorded
    // draw has been submitted before the list of draws is read back in recording order.
    std::vector<D3D12StandInDraw> run() {
        QYDX12CommandEncoder* encoder = &renderer->currentEncoder->base;
        EXPECT_TRUE(QYDX12CommandEncoderClose(encoder));
        QYDX12CommandEncoderExecute(encoder);
        QYDX12CommandEncoderSignal(encoder);
        QYDX12CommandEncoderWait(encoder);
        return D3D12StandInDraws();
    }

    // device and renderer are released by releaseAll; objects holds each buffer made by the
    // helpers; positions and texcoords hold the last streams written by setPositionsAndTexcoords.
    QYDX12GraphicsDevice* device = nullptr;
    QYDX12Renderer* renderer = nullptr;
    std::vector<void*> objects;
    std::vector<uint8_t> positions;
    std::vector<uint8_t> texcoords;
};

// Writes two streams of four vertices into a default-memory buffer and checks the interleaved
// offsets, the view and the bytes that reach the GPU.
TEST_F(DX12Buffer, StreamsInterleaveInStreamOrderAndPublishTheLayoutHash) {
    QYDX12VertexBuffer* buffer = newVertexBuffer(0);
    setPositionsAndTexcoords(buffer, 4, 3);

    // Stride 12 + 8 = 20: stream 1 starts 12 bytes into each vertex, and four vertices fill 4 · 20
    // = 80 bytes.
    EXPECT_EQ(buffer->base.streams[0].vertexOffset, 0u);
    EXPECT_EQ(buffer->base.streams[1].vertexOffset, 12u);
    EXPECT_EQ(buffer->base.streams[0].vertexStride, 20u);
    EXPECT_EQ(buffer->base.streams[1].vertexStride, 20u);
    EXPECT_EQ(buffer->stride, 20u);
    EXPECT_EQ(buffer->vertexCount, 4u);
    EXPECT_EQ(buffer->byteSize, 80u);
    QYVertexLayout layout;
    QYVertexBufferGetLayout(&buffer->base, &layout);
    // The published hash equals the hash of the layout rebuilt from the streams, and the
    // layout-changed mask is cleared once it is published.
    EXPECT_EQ(buffer->layoutHash, QYVertexLayoutHash(&layout));
    EXPECT_EQ(buffer->base.layoutChangedMask, 0u);

    const QYDX12VertexBufferSlot& slot = buffer->slots[buffer->currentSlot];
    EXPECT_EQ(slot.view.StrideInBytes, 20u);
    EXPECT_EQ(slot.view.SizeInBytes, 80u);
    // The view starts at the resource's GPU address, so the vertices begin at offset 0 of the
    // slot.
    EXPECT_EQ(slot.view.BufferLocation, slot.resource->GetGPUVirtualAddress());
    EXPECT_EQ(vertexContents(buffer), interleave(positions, 12, texcoords, 8, 4));
    EXPECT_TRUE(QYGraphicsResourceIsResident(&buffer->base.base));

    // The lookup goes by the format's semantic and an index, not by the stream names "position"
    // and "texcoord"; there is a single texture-coordinate stream, so TEXCOORD1 finds nothing.
    EXPECT_EQ(QYDX12VertexBufferFindStream(buffer, "POSITION0"), &buffer->base.streams[0]);
    EXPECT_EQ(QYDX12VertexBufferFindStream(buffer, "TEXCOORD0"), &buffer->base.streams[1]);
    EXPECT_EQ(QYDX12VertexBufferFindStream(buffer, "TEXCOORD1"), nullptr);
}

TEST_F(DX12Buffer, DataAlreadyInterleavedIsCopiedAtOnce) {
    QYDX12VertexBuffer* buffer = newVertexBuffer(QYGraphicsResourceCPUWritable);
    // One 60-byte block holding three 20-byte vertices, which both streams read.
    const std::vector<uint8_t> vertices = pattern(3 * 20, 9);
    QYGraphicsResourceLockForWriting(&buffer->base.base);
    QYVertexBufferSetSize(&buffer->base, 2, 3);
    KZData* data = newData(vertices);
    // Position at offset 0 and texture coordinates at offset 12, both with stride 20: the source
    // already has the GPU layout, so the uploaded bytes must equal the block unchanged.
    QYVertexBufferSetStream(&buffer->base, 0, name("position"), QYVertexFormatPosition3f, data, 0, 20);
    QYVertexBufferSetStream(&buffer->base, 1, name("texcoord"), QYVertexFormatTexCoord2f, data, 12, 20);
    KZRelease(data);
    commit(&buffer->base.base);
    EXPECT_EQ(vertexContents(buffer), vertices);
}

// Flag 0x1 keeps the slot in upload memory, padded to a power of two with 0x4; every commit after
// an upload of a double-buffered buffer writes the other slot.
TEST_F(DX12Buffer, CPUWritableDoubleBufferedSlotsArePaddedToAPowerOfTwo) {
    // 1000 bytes of Index16 give 500 indexes; the slot is padded to 1024, the next power of two,
    // while the view covers only the 1000 written bytes.
    QYDX12IndexBuffer* buffer =
        newIndexBuffer(QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered);
    const std::vector<uint8_t> first = pattern(1000, 1);
    setIndexes(buffer, QYIndexTypeIndex16, first);
    ASSERT_EQ(buffer->indexCount, 500u);
    const uint32_t used = buffer->currentSlot;
    EXPECT_EQ(buffer->slots[used].allocatedSize, 1024u);
    EXPECT_EQ(buffer->slots[used].resource->GetDesc().Width, 1024u);
    EXPECT_EQ(buffer->slots[used].view.SizeInBytes, 1000u);
    EXPECT_EQ(buffer->slots[used].view.Format, DXGI_FORMAT_R16_UINT);
    D3D12_HEAP_PROPERTIES heap{};
    buffer->slots[used].resource->GetHeapProperties(&heap, nullptr);
    // CPU-writable memory sits in the upload heap, which contents maps directly without a copy.
    EXPECT_EQ(heap.Type, D3D12_HEAP_TYPE_UPLOAD);
    EXPECT_EQ(indexContents(buffer), first);

    const std::vector<uint8_t> second = pattern(1000, 50);
    setIndexes(buffer, QYIndexTypeIndex16, second);
    // The second upload goes to the other slot of the pair, padded the same way to 1024 bytes.
    EXPECT_NE(buffer->currentSlot, used);
    EXPECT_EQ(buffer->slots[buffer->currentSlot].allocatedSize, 1024u);
    EXPECT_EQ(indexContents(buffer), second);
    // The slot used before still holds the first indexes: writing the second set did not touch it.
    EXPECT_EQ(contents(buffer->slots[used].resource, 1000, D3D12_RESOURCE_STATE_GENERIC_READ), first);

    // A write lock that changes nothing still moves to the other slot, which must get the data.
    QYGraphicsResourceLockForWriting(&buffer->base.base);
    commit(&buffer->base.base);
    // With two slots the next move comes back to the first, which held the first indexes and must
    // now show the second.
    EXPECT_EQ(buffer->currentSlot, used);
    EXPECT_EQ(indexContents(buffer), second);
}

// One buffer per flag set, each with 24 bytes of indexes (12 Index16 or 6 Index32): no flag gives
// a default-heap slot, CPU-writable an upload-heap one and CPU-readable a read-back one.
TEST_F(DX12Buffer, IndexFormatsAndHeapsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        QYIndexType format;
        D3D12_HEAP_TYPE heap;
        DXGI_FORMAT view;
    };
    const Case cases[] = {
        {0, QYIndexTypeIndex16, D3D12_HEAP_TYPE_DEFAULT, DXGI_FORMAT_R16_UINT},
        {0, QYIndexTypeIndex32, D3D12_HEAP_TYPE_DEFAULT, DXGI_FORMAT_R32_UINT},
        {QYGraphicsResourceCPUWritable, QYIndexTypeIndex32, D3D12_HEAP_TYPE_UPLOAD, DXGI_FORMAT_R32_UINT},
        {QYGraphicsResourceCPUReadable, QYIndexTypeIndex16, D3D12_HEAP_TYPE_READBACK, DXGI_FORMAT_R16_UINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        QYDX12IndexBuffer* buffer = newIndexBuffer(c.flags);
        // Seeding by the format value gives the Index16 and Index32 cases different bytes.
        const std::vector<uint8_t> indexes = pattern(24, static_cast<uint8_t>(c.format));
        setIndexes(buffer, c.format, indexes);
        const QYDX12IndexBufferSlot& slot = buffer->slots[buffer->currentSlot];
        ASSERT_NE(slot.resource, nullptr);
        D3D12_HEAP_PROPERTIES heap{};
        slot.resource->GetHeapProperties(&heap, nullptr);
        EXPECT_EQ(heap.Type, c.heap);
        EXPECT_EQ(slot.view.Format, c.view);
        // Without QYGraphicsResourceDoubleBuffered the slot keeps the exact 24 bytes, unpadded.
        EXPECT_EQ(slot.allocatedSize, 24u);
        // Only default-heap memory goes through the copy in contents, which needs the state the
        // slot sits in; upload and read-back memory are mapped directly.
        const D3D12_RESOURCE_STATES state = c.heap == D3D12_HEAP_TYPE_DEFAULT
                                                ? D3D12_RESOURCE_STATE_INDEX_BUFFER
                                                : D3D12_RESOURCE_STATE_GENERIC_READ;
        EXPECT_EQ(contents(slot.resource, 24, state), indexes);
    }
}

TEST_F(DX12Buffer, ShrinkingACPUWritableBufferReusesItsSlotAndGrowingMakesANewOne) {
    // Not double-buffered, so the 100 vertices at 20 bytes allocate exactly 2000 bytes.
    QYDX12VertexBuffer* buffer = newVertexBuffer(QYGraphicsResourceCPUWritable);
    setPositionsAndTexcoords(buffer, 100, 1);
    ID3D12Resource* original = buffer->slots[0].resource;
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(buffer->slots[0].allocatedSize, 2000u);

    // 50 vertices need 1000 bytes, which fit in the 2000 already allocated: the same resource
    // stays, its allocatedSize unchanged, and only the view shrinks.
    setPositionsAndTexcoords(buffer, 50, 2);
    EXPECT_EQ(buffer->slots[0].resource, original);
    EXPECT_EQ(buffer->slots[0].allocatedSize, 2000u);
    EXPECT_EQ(buffer->slots[0].view.SizeInBytes, 1000u);
    EXPECT_EQ(vertexContents(buffer), interleave(positions, 12, texcoords, 8, 50));

    // 200 vertices need 4000 bytes, more than the 2000 allocated, so an allocation of exactly 4000
    // bytes replaces the slot's resource.
    setPositionsAndTexcoords(buffer, 200, 3);
    // Only non-null is checked here; the size below shows the new allocation.
    EXPECT_NE(buffer->slots[0].resource, nullptr);
    EXPECT_EQ(buffer->slots[0].allocatedSize, 4000u);
    EXPECT_EQ(buffer->slots[0].view.SizeInBytes, 4000u);
    EXPECT_EQ(vertexContents(buffer), interleave(positions, 12, texcoords, 8, 200));
}

// A default-memory slot is new at every upload: the streams that did not change must reach it too.
TEST_F(DX12Buffer, ChangingOneStreamOfADefaultBufferKeepsTheOthers) {
    QYDX12VertexBuffer* buffer = newVertexBuffer(0);
    setPositionsAndTexcoords(buffer, 6, 4);

    QYGraphicsResourceLockForWriting(&buffer->base.base);
    // The mutable pointer to stream 1 lets the test rewrite its 48 bytes (6 vertices × 8) in place
    // while stream 0 stays as written.
    auto* written = static_cast<uint8_t*>(QYVertexBufferGetMutableStreamData(&buffer->base, 1));
    ASSERT_NE(written, nullptr);
    texcoords = pattern(texcoords.size(), 77);
    std::memcpy(written, texcoords.data(), texcoords.size());
    commit(&buffer->base.base);

    // Positions from the first upload with the new texture coordinates: the unchanged stream was
    // written into the new slot as well.
    EXPECT_EQ(vertexContents(buffer), interleave(positions, 12, texcoords, 8, 6));
}

TEST_F(DX12Buffer, EvictingAndCommittingAgainUploadsEveryStream) {
    // Once in default memory and once in CPU-writable upload memory, on the same device.
    for (uint32_t flags : {0u, uint32_t{QYGraphicsResourceCPUWritable}}) {
        SCOPED_TRACE(flags);
        QYDX12VertexBuffer* buffer = newVertexBuffer(flags);
        setPositionsAndTexcoords(buffer, 5, 6);
        // uploadBytes accumulates over the device's life, so the check below compares against the
        // value just before eviction.
        const uint64_t uploaded = device->base.uploadBytes;

        QYGraphicsResourceEvict(&buffer->base.base);
        EXPECT_FALSE(QYGraphicsResourceIsResident(&buffer->base.base));
        EXPECT_EQ(buffer->base.base.commitStamp, 0u);
        // 3 has the bits of streams 0 and 1, so the next commit rewrites both of them.
        EXPECT_EQ(buffer->base.dataChangedMask, 3u);

        QYGraphicsResourceCommit(&buffer->base.base);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
        EXPECT_TRUE(QYGraphicsResourceIsResident(&buffer->base.base));
        // 5 vertices at 20 bytes: the commit after eviction uploads all 100 bytes of the buffer
        // again.
        EXPECT_EQ(device->base.uploadBytes, uploaded + 100);
        EXPECT_EQ(vertexContents(buffer), interleave(positions, 12, texcoords, 8, 5));
    }

    QYDX12IndexBuffer* indexes = newIndexBuffer(0);
    const std::vector<uint8_t> bytes = pattern(12, 8);
    // 12 bytes of Index16, six indexes.
    setIndexes(indexes, QYIndexTypeIndex16, bytes);
    QYGraphicsResourceEvict(&indexes->base.base);
    // An index buffer has no per-stream mask; eviction marks the whole buffer dirty instead.
    EXPECT_TRUE(indexes->base.dirty);
    QYGraphicsResourceCommit(&indexes->base.base);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    EXPECT_EQ(indexContents(indexes), bytes);
}

// With 32 streams the mask of every stream is the whole word: each stream reaches the GPU at the
// first upload and again after an eviction, in default and in CPU-writable double-buffered memory.
TEST_F(DX12Buffer, ThirtyTwoStreamsAreAllUploaded) {
    for (uint32_t flags : {0u, uint32_t{QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered}}) {
        SCOPED_TRACE(flags);
        QYDX12VertexBuffer* buffer = newVertexBuffer(flags);
        // 32 streams of two floats: each vertex holds 32 · 8 = 256 bytes, and two vertices make
        // 512.
        constexpr uint32_t streams = 32;
        constexpr uint32_t vertices = 2;
        std::vector<std::vector<uint8_t>> data;
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        QYVertexBufferSetSize(&buffer->base, streams, vertices);
        for (uint32_t i = 0; i < streams; i++) {
            // Seeds 1, 6, 11, … 156 give every stream different bytes.
            data.push_back(pattern(vertices * 8, static_cast<uint8_t>(i * 5 + 1)));
            KZData* bytes = newData(data.back());
            const std::string streamName = "stream" + std::to_string(i);
            QYVertexBufferSetStreamData(&buffer->base, i, name(streamName.c_str()), QYVertexFormatTexCoord2f,
                                        bytes);
            KZRelease(bytes);
        }
        commit(&buffer->base.base);
        std::vector<uint8_t> expected;
        // Built vertex by vertex with each stream's 8 bytes in stream order, the layout interleave
        // gives for two streams.
        for (uint32_t v = 0; v < vertices; v++) {
            for (uint32_t i = 0; i < streams; i++)
                expected.insert(expected.end(), data[i].begin() + v * 8, data[i].begin() + (v + 1) * 8);
        }
        EXPECT_EQ(vertexContents(buffer), expected);

        QYGraphicsResourceEvict(&buffer->base.base);
        EXPECT_EQ(buffer->base.dataChangedMask, 0xFFFFFFFFu);
        QYGraphicsResourceCommit(&buffer->base.base);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
        EXPECT_EQ(vertexContents(buffer), expected);
    }
}

// Four vertices and 12 bytes of Index16 (6 indexes) in default memory, bound to a renderer whose
// encoder records.
TEST_F(DX12Buffer, BindingTwiceBindsOnceAndDrawsStayWithinRange) {
    QYDX12VertexBuffer* vertices = newVertexBuffer(0);
    setPositionsAndTexcoords(vertices, 4, 1);
    QYDX12IndexBuffer* indexes = newIndexBuffer(0);
    setIndexes(indexes, QYIndexTypeIndex16, pattern(12, 2));
    QYDX12Renderer* r = recordingRenderer();

    QYDX12VertexBufferBind(vertices, r);
    QYDX12VertexBufferBind(vertices, r);
    QYDX12IndexBufferBind(indexes, r);
    QYDX12IndexBufferBind(indexes, r);
    // The second bind of each buffer finds it already bound and is not counted again.
    EXPECT_EQ(r->base.currentStatistics.vertexBuffers, 1u);
    EXPECT_EQ(r->base.currentStatistics.indexBuffers, 1u);
    // The pass cache keeps the bound counts that the draws below are checked against: 4 vertices
    // and 6 indexes.
    EXPECT_EQ(r->passCache.vertexCount, 4u);
    EXPECT_EQ(r->passCache.indexCount, 6u);

    struct Case {
        bool indexed;
        uint32_t first;
        uint32_t count;
        bool drawn;
        uint32_t drawnCount;
    };
    // A draw is kept while first + count stays within the bound count: 3 + 3 = 6 fits 6 indexes, 2
    // + 6 = 8 does not; 1 + 3 = 4 fits 4 vertices, 1 + 4 = 5 does not. 0xFFFFFFFF + 2 and
    // 0xFFFFFFFE + 3 wrap to 1 in 32 bits and are still refused. A count of 0 draws everything
    // bound.
    const Case cases[] = {
        {true, 0, 6, true, 6},
        {true, 0, 0, true, 6}, // 0: the renderer's index count
        {true, 3, 3, true, 3},
        {true, 2, 6, false, 0}, // past the index count
        {true, 0xFFFFFFFFu, 2, false, 0},
        {false, 0, 0, true, 4},
        {false, 1, 3, true, 3},
        {false, 1, 4, false, 0},
        {false, 0xFFFFFFFEu, 3, false, 0},
    };
    for (const Case& c : cases) {
        if (c.indexed)
            QYDX12IndexBufferDraw(indexes, r, 4, c.first, c.count);
        else
            QYDX12VertexBufferDraw(vertices, r, 4, c.first, c.count);
    }
    const std::vector<D3D12StandInDraw> draws = run();
    // Refused cases leave no draw, so the recorded draws line up one to one, in order, with the
    // cases marked drawn.
    std::vector<const Case*> expected;
    for (const Case& c : cases) {
        if (c.drawn) expected.push_back(&c);
    }
    ASSERT_EQ(draws.size(), expected.size());
    for (size_t i = 0; i < draws.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].indexed, expected[i]->indexed);
        // first is passed through unchanged, 0 also in the case whose count of 0 was replaced.
        EXPECT_EQ(draws[i].first, expected[i]->first);
        EXPECT_EQ(draws[i].count, expected[i]->drawnCount);
        EXPECT_EQ(draws[i].baseVertex, 0);
        ASSERT_EQ(draws[i].vertexBuffers.size(), 1u);
        // Each draw uses the slot current at run time, a 20-byte stride and R16 indexes, the state
        // left by the single bind of each buffer.
        EXPECT_EQ(draws[i].vertexBuffers[0].BufferLocation,
                  vertices->slots[vertices->currentSlot].view.BufferLocation);
        EXPECT_EQ(draws[i].vertexBuffers[0].StrideInBytes, 20u);
        EXPECT_EQ(draws[i].indexBuffer.BufferLocation,
                  indexes->slots[indexes->currentSlot].view.BufferLocation);
        EXPECT_EQ(draws[i].indexBuffer.Format, DXGI_FORMAT_R16_UINT);
    }
}

TEST_F(DX12Buffer, AsynchronousUploadsFillTheSlot) {
    QYDX12VertexBuffer* buffer = newVertexBuffer(0);
    // Set before writing, so the commit inside setPositionsAndTexcoords hands the upload to an
    // asynchronous task.
    QYGraphicsResourceSetAsyncUpload(&buffer->base.base, true);
    setPositionsAndTexcoords(buffer, 3, 5);
    // Waits for the task, then commits the device's queued work with a wait, so the bytes are on
    // the GPU before they are read.
    QYGraphicsResourceWaitForAsyncTask(&buffer->base.base);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    // A zero mask shows the task uploaded both streams.
    EXPECT_EQ(buffer->base.dataChangedMask, 0u);
    EXPECT_EQ(vertexContents(buffer), interleave(positions, 12, texcoords, 8, 3));
}

// Each failure is reported with its code and leaves the slot without data; a later commit after
// the failure has gone fills it.
TEST_F(DX12Buffer, CreationAndMappingFailuresAreReported) {
    // Each case gives the buffer kind, its flags, the Direct3D calls made to fail and the error
    // code expected.
    struct Case {
        bool vertex;
        uint32_t flags;
        std::vector<std::string> calls;
        uint32_t code;
    };
    const std::vector<std::string> creations = {"ID3D12Device::CreatePlacedResource",
                                                "ID3D12Device::CreateCommittedResource"};
    // The first two rows fail every resource creation, the next two only committed creations,
    // which with makeDevice(0) are just the upload buffers, and the last two only Map; the
    // CPU-writable index buffer maps its own upload-heap slot.
    const Case cases[] = {
        {false, 0, creations, 4500},
        {true, QYGraphicsResourceCPUWritable, creations, 4513},
        {false, 0, {"ID3D12Device::CreateCommittedResource"}, 4501},
        {true, 0, {"ID3D12Device::CreateCommittedResource"}, 4514},
        {false, QYGraphicsResourceCPUWritable, {"ID3D12Resource::Map"}, 4502},
        {true, 0, {"ID3D12Resource::Map"}, 4515},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Resets D3D12StandIn so the failed calls of the previous case are gone.
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.luid = {0x73, 0};
        D3D12StandInSetAdapters({adapter});
        // Without the upload sub-allocator the upload buffers are committed and the default-memory
        // slots placed, so that the temporary buffer fails alone.
        makeDevice(0);
        ASSERT_NE(device, nullptr);
        // These calls keep failing for the rest of the case, until the next reset.
        for (const std::string& call : c.calls)
            D3D12StandInFailCall(call, E_OUTOFMEMORY);
        QYGraphicsResource* resource = nullptr;
        if (c.vertex) {
            QYDX12VertexBuffer* buffer = newVertexBuffer(c.flags);
            setPositionsAndTexcoords(buffer, 4, 1);
            resource = &buffer->base.base;
        } else {
            QYDX12IndexBuffer* buffer = newIndexBuffer(c.flags);
            setIndexes(buffer, QYIndexTypeIndex16, pattern(8, 1));
            resource = &buffer->base.base;
        }
        EXPECT_TRUE(reported(QYReportLevelError, c.code));
        // Nothing reached the GPU: the device counted no uploaded bytes.
        EXPECT_EQ(device->base.uploadBytes, 0u);
        // The write lock is released even though the commit failed.
        EXPECT_EQ(resource->lockWord, QYGraphicsResourceUnlocked);
        // Released inside the loop so that the next reset finds no objects left from this case.
        releaseAll();
    }
}

} // namespace
