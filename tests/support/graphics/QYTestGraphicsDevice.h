// The recording graphics device for tests: a QYGraphicsDevice without a GPU whose capabilities
// each test sets, whose memory queries answer scripted values, and which, with its resources,
// appends one line per step to a trace that tests compare.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"

#include <cstddef>
#include <cstdint>
#include <map>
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

// "QYTestGraphicsDevice", on QYGraphicsDevice. Its renderer, render-target, texture, vertex-buffer,
// index-buffer, shader and render-mesh factories make recording ones.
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
struct QYRenderTarget;

// "QYTestGraphicsRenderTarget", on QYRenderTarget: its commit stands for the rebuild of the
// attachments, counting it and tracing the size, scale, formats and multisample level. The
// device's render-target factory answers these.
KZClass* QYTestGraphicsRenderTargetClass();
// A new render target (+1) of the device.
void* QYTestGraphicsRenderTargetNew(QYGraphicsDevice* device);
// How many commits found a change to build.
uint32_t QYTestGraphicsRenderTargetGetBuildCount(QYRenderTarget* target);

struct QYRenderer;
struct QYResidencyToken;

// "QYTestGraphicsRenderer", on QYRenderer: the fourteen slots by the frame protocol, each step a
// trace line. A frame holds the frame lock and a residency token; endFrame keeps the token until
// the next endFrame or waitUntilIdle retires it. readBackTexture copies a recording texture's GPU
// copy back into its storage. The device's renderer factory answers these.
KZClass* QYTestGraphicsRendererClass();
// A new renderer (+1) of the device.
void* QYTestGraphicsRendererNew(QYGraphicsDevice* device, uint32_t flags);
// Makes beginFrame or beginPass fail from their next call on, as a lost target would.
void QYTestGraphicsRendererScriptFailures(QYRenderer* renderer, bool beginFrameFails, bool beginPassFails);
// The render targets of the passes begun since the last call, in order (borrowed); the list
// starts again empty.
std::vector<void*> QYTestGraphicsRendererTakePassTargets(QYRenderer* renderer);
// The token of the frame in progress and the one held from the previous frame; borrowed, or NULL.
QYResidencyToken* QYTestGraphicsRendererGetFrameToken(QYRenderer* renderer);
QYResidencyToken* QYTestGraphicsRendererGetHeldToken(QYRenderer* renderer);

// What the recording shader parameters wrote for the draw being prepared on one renderer: each
// constant's bytes as its parameter's encoding holds them (array elements included), and each
// bound texture with its size.
struct QYTestDrawConstant {
    uint32_t encoding = 0;
    std::vector<uint8_t> bytes;
};
struct QYTestDrawTexture {
    const void* texture = nullptr; // not retained: compared, never read
    uint32_t width = 0;
    uint32_t height = 0;
};
struct QYTestDrawValues {
    std::map<std::string, QYTestDrawConstant> constants;
    std::map<std::string, QYTestDrawTexture> textures;
};

// "QYTestGraphicsShader", on QYShader. Its commit reflects a manifest in the vertex source text,
// one parameter a line: "constant <name> <encoding> [<array length>]" or "resource <name>"; other
// lines are program text. A rebuilt root reflects it by the parameter protocol and traces
// "QYTestGraphicsShader build update=<stamp> constants=<n> resources=<n>"; every commit traces
// "QYTestGraphicsShader commit update=<stamp>". A variant commits its root. Its parameters are
// "QYTestGraphicsShaderParameter"s: setConstant writes by the shared set-constant rule into the
// renderer's draw values (error code 4984, as the Vulkan back end reports it), bindResource
// commits the texture, marks it used by the frame in progress on a recording renderer and
// records it there. The device's shader factory answers these.
KZClass* QYTestGraphicsShaderClass();
KZClass* QYTestGraphicsShaderParameterClass();
// A new shader (+1) of the device.
void* QYTestGraphicsShaderNew(QYGraphicsDevice* device);
// The array length a parameter was reflected with; 1 before reflection.
uint32_t QYTestGraphicsShaderParameterGetArrayLength(void* parameter);

// The draw values a renderer collected since they were last taken; taking empties them.
QYTestDrawValues QYTestGraphicsTakeDrawValues(const void* renderer);
QYTestDrawValues QYTestGraphicsGetDrawValues(const void* renderer);
// A constant's elements as floats, converted from its encoding's type.
std::vector<float> QYTestDrawConstantGetFloats(const QYTestDrawConstant& constant);
// "name=v0,v1,... " for each constant, then "name=texture(WxH)" for each texture, in name order,
// separated by single spaces; reals as printf's "%g".
std::string QYTestGraphicsDescribeDrawValues(const QYTestDrawValues& values);

struct QYRenderMesh;

// One submesh a recording render instance drew: the mesh drawn (not retained), the submesh's index,
// the range drawn (a submesh count of 0 draws the whole source range, as the back ends do) and the
// values the shader instance wrote for that draw.
struct QYTestRecordedDraw {
    const void* mesh = nullptr;
    uint32_t submesh = 0;
    uint32_t primitiveType = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    QYTestDrawValues values;
};

// "QYTestGraphicsRenderMesh", on QYRenderMesh, answering QYNewRenderInstance with a
// "QYTestGraphicsRenderMeshInstance", whose draw follows the draw protocol: a prototype reports
// 4460; once per renderer and pass the mesh is marked used with the frame token's serial and its
// asynchronous tasks are waited for; once per pass, under the mesh's GPU lock, shader, vertex
// buffer and index buffer are committed ("QYTestGraphicsRenderMesh commit pass=<n> shader=<stamp>
// vertices=<stamp> indices=<stamp>"), and when either of the first two is newer than the mesh's
// commit stamp the pipeline is looked up by shader build, layout hash, primitive type, blend word
// and write mask ("QYTestGraphicsRenderMesh pipeline build ..." for a new key), the submeshes are
// validated and the mesh takes a new stamp. Then QYShaderInstanceApply, and every submesh whose
// mask bit (i mod 64) is set and whose range lies inside the data is counted
// (QYRendererCountPrimitives) and traced with its values ("QYTestGraphicsRenderMeshInstance draw
// submesh=<i> primitive=<t> first=<f> count=<c> <values>"). The device's mesh factory answers these.
KZClass* QYTestGraphicsRenderMeshClass();
KZClass* QYTestGraphicsRenderMeshInstanceClass();
// A new mesh (+1) of the device.
void* QYTestGraphicsRenderMeshNew(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                                  void* indexBuffer, void* shader);
// How many pipelines the mesh has built.
uint32_t QYTestGraphicsRenderMeshGetPipelineBuildCount(QYRenderMesh* mesh);
// The submeshes drawn with the renderer since they were last taken, in order; taking empties them.
std::vector<QYTestRecordedDraw> QYTestGraphicsTakeRecordedDraws(const void* renderer);
