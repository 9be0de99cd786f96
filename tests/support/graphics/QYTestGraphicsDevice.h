// The recording graphics device for tests: a QYGraphicsDevice without a GPU whose capabilities
// each test sets, whose memory queries answer scripted values, and which, with its resources,
// appends one line per step to a trace that tests compare.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KZClass;
struct QYGraphicsDevice;
struct QYGraphicsMemoryStatistics;
struct QYGraphicsResource;
struct QYIndexBuffer;
struct QYTexture;
struct QYVertexBuffer;

// What a back end would fill in at init.
struct QYTestGraphicsProfile {
    uint32_t deviceFlags = 0; // 4 budget tracking and eviction, 8 eviction alone
    bool nonPowerOfTwo = true;
    bool rgb8 = false;
    bool bgra8 = true;
    bool bc = true;
    bool astc = false;
    bool logicalTextureSize = false;
    uint32_t textureWidthAlignment = 0;
    uint32_t maxTextureSize = 16384;
};

// One answer of the video-memory query: {local, non-local} each.
struct QYTestVideoMemory {
    int64_t usage[2];
    int64_t budget[2];
};

// "QYTestGraphicsDevice", on QYGraphicsDevice. Its texture, vertex-buffer and index-buffer factories
// make recording resources; the other factory slots stay unset until the kinds they make exist.
KZClass* QYTestGraphicsDeviceClass();
// A new device (+1) with the profile.
QYGraphicsDevice* QYTestGraphicsDeviceNew(const QYTestGraphicsProfile& profile);
void QYTestGraphicsDeviceSetProfile(QYGraphicsDevice* device, const QYTestGraphicsProfile& profile);
// The video-memory query answers these in turn and then repeats the last; zeros without any.
void QYTestGraphicsDeviceScriptVideoMemory(QYGraphicsDevice* device, std::vector<QYTestVideoMemory> answers);
// The statistics query copies as many of these as the caller has room for.
void QYTestGraphicsDeviceScriptStatistics(QYGraphicsDevice* device,
                                          std::vector<QYGraphicsMemoryStatistics> records);
std::string QYTestGraphicsDeviceGetTrace(QYGraphicsDevice* device);
void QYTestGraphicsDeviceClearTrace(QYGraphicsDevice* device);
// While off (it starts on), nothing is appended: long stress runs keep their memory.
void QYTestGraphicsDeviceSetTracing(QYGraphicsDevice* device, bool on);

// "QYTestGraphicsResource": a plain resource of a given size whose commit copies the CPU data into
// a GPU copy by the commit protocol: the GPU lock; when the commit stamp is below the update stamp
// the copy, the upload bytes and did-upload (a resource task with asynchronous upload); the commit
// stamp set to the update stamp; the lock freed.
KZClass* QYTestGraphicsResourceClass();
// A new resource (+1) of the device.
QYGraphicsResource* QYTestGraphicsResourceNew(QYGraphicsDevice* device, uint32_t flags, uint64_t size);
// Replaces the CPU data; the caller holds the write lock.
void QYTestGraphicsResourceSetData(QYGraphicsResource* resource, const void* bytes, size_t length);
// The GPU copy (empty after eviction or discard) and the number of did-upload calls so far.
std::vector<uint8_t> QYTestGraphicsResourceGetGPUCopy(QYGraphicsResource* resource);
uint32_t QYTestGraphicsResourceGetUploadCount(QYGraphicsResource* resource);

// What the last upload of a recording texture carried: the first usable level, then each usable
// stored level's bytes (all layers), and the dirty flags it consumed.
struct QYTestTextureUpload {
    uint32_t firstLevel = 0;
    std::vector<std::vector<uint8_t>> levels;
    bool layoutChanged = false;
    bool pixelsChanged = false;
    bool samplerChanged = false;
};

// "QYTestGraphicsTexture", on QYTexture: its commit uploads the usable levels by the commit
// protocol and clears the dirty flags. The device's texture factory answers these.
KZClass* QYTestGraphicsTextureClass();
// A new texture (+1) of the device.
void* QYTestGraphicsTextureNew(QYGraphicsDevice* device, uint32_t flags);
QYTestTextureUpload QYTestGraphicsTextureGetUpload(QYTexture* texture);

// What the GPU copy of a recording vertex buffer holds after its last commit: the interleaved
// vertices (vertex count × vertex stride bytes), the layout and its hash, the change masks that
// commit consumed and the number of copy flips so far.
struct QYTestVertexUpload {
    std::vector<uint8_t> vertices;
    QYVertexLayout layout{};
    uint64_t layoutHash = 0;
    uint32_t layoutChangedMask = 0;
    uint32_t dataChangedMask = 0;
    uint32_t flips = 0;
};

// "QYTestGraphicsVertexBuffer", on QYVertexBuffer: its commit, by the commit protocol, flips when a
// flip is pending, packs the streams and hashes the layout when the layout mask is set, copies the
// changed streams into the interleaved copy (QYVertexBufferCopyStream), clears the masks, sets the
// pending flip of a double-buffered buffer and traces one line. The device's factory answers these.
KZClass* QYTestGraphicsVertexBufferClass();
// A new vertex buffer (+1) of the device.
void* QYTestGraphicsVertexBufferNew(QYGraphicsDevice* device, uint32_t flags);
QYTestVertexUpload QYTestGraphicsVertexBufferGetUpload(QYVertexBuffer* buffer);
// The hash of the committed layout, the key of pipeline builds; 0 before the first commit.
uint64_t QYTestGraphicsVertexBufferGetLayoutHash(QYVertexBuffer* buffer);

// What the GPU copy of a recording index buffer holds after its last commit: count × bytes per
// index bytes (zeros past the end of short data), with the format and count, and the flips so far.
struct QYTestIndexUpload {
    std::vector<uint8_t> indices;
    QYIndexType format = 0;
    uint32_t count = 0;
    uint32_t flips = 0;
};

// "QYTestGraphicsIndexBuffer", on QYIndexBuffer: its commit, by the commit protocol, flips when a
// flip is pending, copies a dirty buffer's indices, clears the dirty flag, sets the pending flip of
// a double-buffered buffer and traces one line. The device's factory answers these.
KZClass* QYTestGraphicsIndexBufferClass();
// A new index buffer (+1) of the device.
void* QYTestGraphicsIndexBufferNew(QYGraphicsDevice* device, uint32_t flags);
QYTestIndexUpload QYTestGraphicsIndexBufferGetUpload(QYIndexBuffer* buffer);
