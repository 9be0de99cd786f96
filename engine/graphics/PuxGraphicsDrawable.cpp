// The drawable's mesh protocol over the platform layer: buffers and render instance are made on
// first use with the options' creation flags; writers hold the mesh and buffer write locks from
// begin to commit, so uploads on other threads wait for a whole, consistent mesh.
#include "engine/graphics/PuxGraphicsDrawable.h"

#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsPath.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxRuntimeRef.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderValue.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYShape.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

using MeshWriter = PuxGraphicsDrawable::MeshWriter;

// The streams a drawable can have, in stream order; position is always present.
struct StreamKind {
    // Zero for position, which every mesh gets; otherwise the attribute flag that asks for this
    // stream.
    uint32_t flag;
    const char* name;
    QYVertexFormat format;
    // Where beginVertices stores the stream's writable storage in the writer.
    float* MeshWriter::*array;
};

constexpr QYVertexFormat Fx1Format = QYVertexFormatTexCoord4f | 0x01000000; // semantic index 1
constexpr QYVertexFormat Fx2Format = QYVertexFormatTexCoord4f | 0x02000000; // semantic index 2

// The order here fixes stream numbers: only requested kinds take a number, so texcoord plus normal
// gives position 0, texcoord 1, normal 2.
constexpr StreamKind StreamKinds[] = {
    {0, "position", QYVertexFormatPosition2f, &MeshWriter::position},
    {PuxDrawableTexcoord, "texcoord", QYVertexFormatTexCoord2f, &MeshWriter::texcoord},
    {PuxDrawableVertexColor, "vtxcolor", QYVertexFormatColor4f, &MeshWriter::vtxcolor},
    {PuxDrawableNormal, "normal", QYVertexFormatNormal3f, &MeshWriter::normal},
    {PuxDrawableFx1, "fx1", Fx1Format, &MeshWriter::fx1},
    {PuxDrawableFx2, "fx2", Fx2Format, &MeshWriter::fx2},
};
// beginVertices masks the caller's flags with this before counting streams, so other bits never
// add a stream slot.
constexpr uint32_t AttributeMask = 0x1F;

// Sixteen-bit indices address this many vertices.
constexpr int64_t MaxGridVertices = 65536;

// The shared quad-batch layout: 20 bytes a vertex, four vertices a quad.
constexpr uint32_t QuadVertexStride = 20;
// 80 bytes a quad; within a vertex, position (two floats) sits at 0, the four-byte colour at 8 and
// texcoord (two floats) at 12, as quadVertexData sets the streams.
constexpr uint32_t QuadBytes = 4 * QuadVertexStride;

KZString* constantName(const char* name) {
    return KZStringGetConstantString(name, true);
}

PuxRuntimeRef<KZString> runtimeName(const char* name) {
    return PuxRuntimeRef<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), name));
}

PuxRuntimeRef<KZNumber> runtimeNumber(const void* bytes, KZEncoding encoding) {
    return PuxRuntimeRef<KZNumber>(KZNumberInit(KZAlloc(KZNumberClass(), 0), bytes, encoding));
}

// Null while the graphics state has no device; callers then skip building resources.
QYGraphicsDevice* platformDevice() {
    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    return device != nullptr ? device->platformDevice : nullptr;
}

QYRenderer* platformRenderer() {
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    return renderer != nullptr ? renderer->platformRenderer() : nullptr;
}

// Hint 2 wins over hints 0 and 1: a streamed buffer gets double buffering, a written one only CPU
// access, and with no hints the CPU copy is dropped.
uint32_t bufferUsage(const PuxDrawableOptions& options) {
    if (options.usageHints[2] != 0) return QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered;
    if (options.usageHints[0] != 0 || options.usageHints[1] != 0) return QYGraphicsResourceCPUWritable;
    return QYGraphicsResourceDropCPUData;
}

// Flags are tested in this order, so a strip flag beats both line flags; with none of them the
// mesh draws triangles.
QYPrimitiveType primitiveOf(uint32_t renderFlags) {
    if (renderFlags & PuxDrawableTriangleStrip) return QYPrimitiveTypeTriangleStrip;
    if (renderFlags & PuxDrawableLines) return QYPrimitiveTypeLines;
    if (renderFlags & PuxDrawableLineStrip) return QYPrimitiveTypeLineStrip;
    return QYPrimitiveTypeTriangles;
}

// Option bytes 3 and 4 override the device defaults only when they are not 2.
void applyOptions(const PuxDrawableOptions& options, void* resource) {
    // Value 1 turns the setting on and any other value but 2 turns it off; a null resource, such
    // as an absent index buffer, is skipped.
    if (resource == nullptr) return;
    auto* base = static_cast<QYGraphicsResource*>(resource);
    if (options.deferredCommit != 2) QYGraphicsResourceSetDeferredCommit(base, options.deferredCommit == 1);
    if (options.asyncUpload != 2) QYGraphicsResourceSetAsyncUpload(base, options.asyncUpload == 1);
}

QYGraphicsResource* resourceOf(void* object) {
    return static_cast<QYGraphicsResource*>(object);
}

// A non-finite or non-positive ratio gives 2; anything else is kept within what a grid may hold,
// so that no value outside the int range reaches a conversion.
double gridCount(double size, double cell) {
    // For example size 100 and cell 30 give ceil(3.33) + 1 = 5 vertices along that side.
    if (!(cell > 0)) return 2;
    const double count = std::ceil(size / cell) + 1;
    if (!std::isfinite(count)) return 2;
    return std::clamp(count, 1.0, static_cast<double>(MaxGridVertices));
}

// Reduces a grid that 16-bit indices cannot address, keeping the ratio of its sides. The nudge
// keeps a side that scales to a whole number from falling one short of it.
void fitGrid(int64_t& columns, int64_t& rows) {
    // Example: 300 by 300 is 90000 vertices; scale is sqrt(65536 / 90000), and 300 times it may
    // come out a hair under 256 in floating point, which the nudge keeps at 256, so the grid holds
    // exactly 65536.
    if (columns * rows <= MaxGridVertices) return;
    const double scale =
        std::sqrt(static_cast<double>(MaxGridVertices) / (static_cast<double>(columns) * rows));
    columns = std::max<int64_t>(2, static_cast<int64_t>(static_cast<double>(columns) * scale + 1e-6));
    rows = std::max<int64_t>(2, static_cast<int64_t>(static_cast<double>(rows) * scale + 1e-6));
    // A side held at 2, or one nudged past the limit, leaves the other to give way.
    columns = std::min(columns, MaxGridVertices / rows);
    rows = std::min(rows, MaxGridVertices / columns);
}

// A stride of 0 means the source is packed and one copy suffices; otherwise stride is the source
// step in bytes while the destination stays packed at size bytes an element.
void copyElements(void* destination, const void* source, uint32_t n, uint32_t size, uint32_t stride) {
    if (destination == nullptr || source == nullptr || n == 0) return;
    if (stride == 0) {
        std::memcpy(destination, source, static_cast<size_t>(n) * size);
        return;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    for (uint32_t k = 0; k < n; k++)
        std::memcpy(out + static_cast<size_t>(k) * size, in + static_cast<size_t>(k) * stride, size);
}

} // namespace

// Writes six indices per quad into an array the caller sizes to 6 * quadCount: quad 1 gives 4, 5,
// 6, 7, 6, 5, the triangles (4,5,6) and (7,6,5).
void PuxFillQuadIndices(uint16_t* indices, int32_t quadCount) {
    if (indices == nullptr) return;
    for (int32_t i = 0; i < quadCount; i++) {
        const auto first = static_cast<uint16_t>(4 * i);
        uint16_t* quad = indices + 6 * static_cast<int64_t>(i);
        quad[0] = first;
        quad[1] = static_cast<uint16_t>(first + 1);
        quad[2] = static_cast<uint16_t>(first + 2);
        quad[3] = static_cast<uint16_t>(first + 3);
        quad[4] = static_cast<uint16_t>(first + 2);
        quad[5] = static_cast<uint16_t>(first + 1);
    }
}

// MeshWriter

void MeshWriter::setPosition(uint32_t i, float x, float y) {
    // Each setter ignores a vertex past vertexCount and a stream not requested in begin, so
    // writing an unrequested attribute does nothing.
    if (position == nullptr || i >= vertexCount) return;
    position[2 * i] = x;
    position[2 * i + 1] = y;
}

void MeshWriter::setTexcoord(uint32_t i, float s, float t) {
    if (texcoord == nullptr || i >= vertexCount) return;
    texcoord[2 * i] = s;
    texcoord[2 * i + 1] = t;
}

void MeshWriter::setColor(uint32_t i, float r, float g, float b, float a) {
    if (vtxcolor == nullptr || i >= vertexCount) return;
    // Colours are four floats a vertex, so vertex 2 starts at float 8.
    float* colour = vtxcolor + 4 * static_cast<size_t>(i);
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

void MeshWriter::setColor(uint32_t i, PuxColor colour) {
    setColor(i, colour.r, colour.g, colour.b, colour.a);
}

void MeshWriter::setNormal(uint32_t i, float x, float y, float z) {
    if (normal == nullptr || i >= vertexCount) return;
    float* n = normal + 3 * static_cast<size_t>(i);
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void MeshWriter::setFx1(uint32_t i, float x, float y, float z, float w) {
    if (fx1 == nullptr || i >= vertexCount) return;
    float* v = fx1 + 4 * static_cast<size_t>(i);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void MeshWriter::setFx2(uint32_t i, float x, float y, float z, float w) {
    if (fx2 == nullptr || i >= vertexCount) return;
    float* v = fx2 + 4 * static_cast<size_t>(i);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void MeshWriter::setIndex(uint32_t i, uint16_t value) {
    if (index == nullptr || i >= indexCount) return;
    index[i] = value;
}

// Positions and texcoords copy 8 bytes (two floats) an element and colours 16; n is clamped to the
// vertices the writer holds.
void MeshWriter::copyPositions(const void* source, uint32_t n, uint32_t stride) {
    copyElements(position, source, std::min(n, vertexCount), 8, stride);
}

void MeshWriter::copyTexcoords(const void* source, uint32_t n, uint32_t stride) {
    copyElements(texcoord, source, std::min(n, vertexCount), 8, stride);
}

void MeshWriter::copyColors(const void* source, uint32_t n, uint32_t stride) {
    copyElements(vtxcolor, source, std::min(n, vertexCount), 16, stride);
}

// Indices are always packed (stride 0) and clamped to indexCount.
void MeshWriter::copyIndices(const uint16_t* source, uint32_t n) {
    copyElements(index, source, std::min(n, indexCount), 2, 0);
}

void MeshWriter::fillColor(float r, float g, float b, float a) {
    // The loop condition stops at once when no colour stream was requested.
    for (uint32_t i = 0; vtxcolor != nullptr && i < vertexCount; i++)
        setColor(i, r, g, b, a);
}

void MeshWriter::fillColor(PuxColor colour) {
    fillColor(colour.r, colour.g, colour.b, colour.a);
}

void MeshWriter::fillNormal(float x, float y, float z) {
    for (uint32_t i = 0; normal != nullptr && i < vertexCount; i++)
        setNormal(i, x, y, z);
}

// Quad k fills vertices 4k to 4k+3 in the order of its points; n is cut to the whole quads the
// writer holds, and a null array leaves that stream untouched.
void MeshWriter::writeQuads(const PuxQuad* quads, const PuxQuad* texQuads, uint32_t n) {
    n = std::min(n, vertexCount / 4);
    for (uint32_t k = 0; k < n; k++) {
        for (uint32_t j = 0; j < 4; j++) {
            if (quads != nullptr) setPosition(4 * k + j, quads[k].points[j].x, quads[k].points[j].y);
            if (texQuads != nullptr) setTexcoord(4 * k + j, texQuads[k].points[j].x, texQuads[k].points[j].y);
        }
    }
}

// The drawable

void PuxGraphicsDrawable::defaultVertexCallback(MeshWriter& writer, uint32_t vertexIndex, float x, float y,
                                                float s, float t) {
    // Writes position and texcoord only; no other stream is touched.
    writer.setPosition(vertexIndex, x, y);
    writer.setTexcoord(vertexIndex, s, t);
}

PuxGraphicsDrawable::PuxGraphicsDrawable() {
    type = PuxTypePlainObject;
}

PuxGraphicsDrawable::~PuxGraphicsDrawable() {
    // Releases the render instance before the shape and shader instances it was made from, then
    // the shared quad data and the shader.
    renderInstance = KZRelease(renderInstance);
    shapeInstance = static_cast<QYShapeInstance*>(KZRelease(shapeInstance));
    shaderInstance = static_cast<QYShaderInstance*>(KZRelease(shaderInstance));
    quadData = static_cast<KZData*>(KZRelease(quadData));
    shader = PuxRelease(shader);
}

const char* PuxGraphicsDrawable::className() {
    return "PuxGraphicsDrawable";
}

bool PuxGraphicsDrawable::setRenderState(PuxShader* newShader, uint32_t newRenderFlags,
                                         const PuxDrawableOptions& newOptions) {
    // Options are stored before the shader and flags change, so a mesh rebuilt by setShader or by
    // the next prepareRenderInstance gets them; the answer reports only a flags change.
    options = newOptions;
    setShader(newShader);
    return setAttributeFlags(newRenderFlags);
}

bool PuxGraphicsDrawable::setAttributeFlags(uint32_t newRenderFlags) {
    // Dropping the render instance makes the next prepareRenderInstance build new buffers for the
    // new primitive and index choice; equal flags keep the current buffers and answer false.
    if (newRenderFlags == renderFlags) return false;
    renderFlags = newRenderFlags;
    renderInstance = KZRelease(renderInstance);
    return true;
}

bool PuxGraphicsDrawable::setShader(PuxShader* newShader) {
    if (newShader == shader) return false;
    PuxAssign(shader, newShader);
    PuxGraphicsShader* graphics = shader != nullptr ? shader->graphicsShader() : nullptr;
    QYShader* platformShader = graphics != nullptr ? graphics->platformShader : nullptr;

    // The new shader instance takes over the old one's bindings, so uniforms set before a shader
    // change carry over; a null shader gives an instance over a null platform shader.
    auto* instance = QYShaderInstanceInit(KZAlloc(QYShaderInstanceClass(), 0), platformShader);
    if (shaderInstance != nullptr) QYShaderInstanceCopyBindings(instance, shaderInstance);
    KZRelease(shaderInstance);
    shaderInstance = instance;
    // Without a render instance the mesh is built later with the new shader.
    if (renderInstance == nullptr) return true;

    auto* oldMesh = static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(renderInstance));
    // A mesh made for a shader may be a variant whose source is the root mesh; comparing roots
    // tells a shape's mesh apart from one made here.
    const QYRenderMesh* oldRoot =
        oldMesh != nullptr && oldMesh->source != nullptr ? oldMesh->source : oldMesh;
    void* rebuilt = nullptr;
    if (shapeInstance != nullptr && oldRoot == QYShapeInstanceGetRenderMesh(shapeInstance)) {
        // A shape's mesh keeps its own submeshes (fills and strokes of different primitives):
        // its variant for the new shader shares them, where a new mesh would draw one range.
        rebuilt = QYRenderObjectNewRenderInstance(shapeInstance, shaderInstance);
    } else {
        // The replacement mesh reuses the old mesh's primitive and source buffers, so vertices
        // already written stay in place.
        PuxRuntimeRef<void> mesh(
            QYGraphicsDeviceNewRenderMesh(platformDevice(), QYRenderMeshGetPrimitiveType(oldMesh),
                                          QYRenderMeshGetSourceVertexBuffer(oldMesh),
                                          QYRenderMeshGetSourceIndexBuffer(oldMesh), platformShader));
        applyOptions(options, mesh.get());
        rebuilt = mesh ? QYRenderObjectNewRenderInstance(mesh.get(), shaderInstance) : nullptr;
    }
    KZRelease(renderInstance);
    renderInstance = rebuilt;
    // The shader's own uniforms are pushed to the drawable after each rebuild, as
    // prepareRenderInstance also does.
    if (shader != nullptr) shader->applyUniforms(this, 0);
    return true;
}

void PuxGraphicsDrawable::prepareRenderInstance() {
    if (renderInstance != nullptr) return;
    // Without a device no render instance is made and draw does nothing.
    QYGraphicsDevice* device = platformDevice();
    if (device == nullptr) return;
    const uint32_t usage = bufferUsage(options);
    PuxRuntimeRef<void> vertices(QYGraphicsDeviceNewVertexBuffer(device, usage));
    // An index buffer is made only for PuxDrawableIndexed; without one, index counts given to
    // beginVertices are ignored.
    PuxRuntimeRef<void> indices(
        (renderFlags & PuxDrawableIndexed) ? QYGraphicsDeviceNewIndexBuffer(device, usage) : nullptr);
    PuxRuntimeRef<void> mesh(QYGraphicsDeviceNewRenderMesh(device, primitiveOf(renderFlags), vertices.get(),
                                                           indices.get(),
                                                           QYShaderInstanceGetShader(shaderInstance)));
    // When the mesh cannot be made no render instance is kept, so the next call tries again.
    if (!mesh) return;
    applyOptions(options, vertices.get());
    applyOptions(options, indices.get());
    applyOptions(options, mesh.get());
    renderInstance = QYRenderObjectNewRenderInstance(mesh.get(), shaderInstance);
    if (shader != nullptr) shader->applyUniforms(this, 0);
}

void PuxGraphicsDrawable::draw() {
    if (renderInstance == nullptr) return;
    QYRenderInstanceDraw(renderInstance, platformRenderer());
}

void PuxGraphicsDrawable::waitForMeshUpload() {
    // Blocks until an asynchronous upload of the mesh finishes; with no render instance there is
    // nothing to wait for.
    if (renderInstance == nullptr) return;
    QYGraphicsResourceWaitForAsyncTask(resourceOf(QYRenderInstanceGetRenderObject(renderInstance)));
}

MeshWriter& PuxGraphicsDrawable::beginVertices(MeshWriter& writer, uint32_t attributeFlags,
                                               uint32_t vertexCount, uint32_t indexCount) {
    // The writer is reset so streams not requested stay null and their setters do nothing.
    writer = MeshWriter{};
    prepareRenderInstance();
    auto* mesh = static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(renderInstance));
    QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
    if (mesh == nullptr || vertices == nullptr) return writer;
    // Mesh, then vertex buffer, are locked for writing and held until commitVertices releases them
    // in reverse order, so another writer or upload waits for the whole edit.
    QYGraphicsResourceLock(&mesh->base, true);
    QYGraphicsResourceLock(&vertices->base, true);

    // Streams that shared the quad-batch data let go of it before they get storage of their own.
    if (quadData != nullptr) {
        QYVertexBufferSetSize(vertices, 0, 0);
        quadData = static_cast<KZData*>(KZRelease(quadData));
    }
    attributeFlags &= AttributeMask;
    // One stream for position plus one per requested flag: texcoord and vtxcolor give 3 streams
    // over vertexCount vertices.
    QYVertexBufferSetSize(vertices, 1 + static_cast<uint32_t>(std::popcount(attributeFlags)), vertexCount);
    uint32_t stream = 0;
    for (const StreamKind& kind : StreamKinds) {
        if (kind.flag != 0 && (attributeFlags & kind.flag) == 0) continue;
        // The writer's pointer is taken from the buffer after each stream is set, so it addresses
        // the buffer's own storage.
        QYVertexBufferSetStreamData(vertices, stream, constantName(kind.name), kind.format, nullptr);
        writer.*kind.array = static_cast<float*>(QYVertexBufferGetMutableStreamData(vertices, stream));
        stream++;
    }

    QYIndexBuffer* indices = QYRenderMeshGetSourceIndexBuffer(mesh);
    // A zero indexCount or a mesh without an index buffer leaves writer.index null, so setIndex
    // and copyIndices do nothing.
    if (indexCount > 0 && indices != nullptr) {
        QYGraphicsResourceLock(&indices->base, true);
        QYIndexBufferSetData(indices, QYIndexTypeIndex16, indexCount, nullptr);
        writer.index = static_cast<uint16_t*>(QYIndexBufferGetMutableData(indices));
        // The lock is held from here on whatever the answer, and commit unlocks by this pointer.
        if (writer.index == nullptr) QYGraphicsResourceUnlock(&indices->base);
    }
    writer.vertexCount = vertexCount;
    writer.indexCount = indexCount;
    return writer;
}

MeshWriter& PuxGraphicsDrawable::beginVerticesNoIndex(MeshWriter& writer, uint32_t attributeFlags,
                                                      uint32_t vertexCount) {
    return beginVertices(writer, attributeFlags, vertexCount, 0);
}

MeshWriter& PuxGraphicsDrawable::beginQuadVertices(MeshWriter& writer, uint32_t attributeFlags,
                                                   uint32_t quadCount, uint32_t indexCount) {
    return beginVertices(writer, attributeFlags, 4 * quadCount, indexCount);
}

MeshWriter& PuxGraphicsDrawable::beginQuadVerticesNoIndex(MeshWriter& writer, uint32_t attributeFlags,
                                                          uint32_t quadCount) {
    return beginVertices(writer, attributeFlags, 4 * quadCount, 0);
}

void PuxGraphicsDrawable::commitVertices(MeshWriter& writer) {
    // Unlocks in the reverse order of beginVertices; the index buffer only when the writer got
    // index storage, which is exactly when begin kept its lock.
    auto* mesh = static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(renderInstance));
    QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
    // Matches begin's early return, which took no locks.
    if (mesh == nullptr || vertices == nullptr) return;
    QYGraphicsResourceUnlock(&vertices->base);
    if (writer.index != nullptr) QYGraphicsResourceUnlock(resourceOf(QYRenderMeshGetSourceIndexBuffer(mesh)));
    QYGraphicsResourceUnlock(&mesh->base);
}

void PuxGraphicsDrawable::setQuad(const PuxQuad& quad, const PuxQuad& texQuad) {
    setQuads(&quad, &texQuad, 1, nullptr, 0);
}

void PuxGraphicsDrawable::setQuads(const PuxQuad* quads, const PuxQuad* texQuads, uint32_t n,
                                   const uint16_t* indices, uint32_t indexCount) {
    // Indexed quads become an indexed triangle strip and plain ones a triangle strip; a flags
    // change rebuilds the buffers before begin fills them, with texcoord the only stream beside
    // position.
    MeshWriter writer;
    if (indices != nullptr) {
        setAttributeFlags(PuxDrawableIndexed | PuxDrawableTriangleStrip);
        beginQuadVertices(writer, PuxDrawableTexcoord, n, indexCount);
        writer.writeQuads(quads, texQuads, n);
        writer.copyIndices(indices, indexCount);
    } else {
        setAttributeFlags(PuxDrawableTriangleStrip);
        beginQuadVerticesNoIndex(writer, PuxDrawableTexcoord, n);
        writer.writeQuads(quads, texQuads, n);
    }
    commitVertices(writer);
}

void PuxGraphicsDrawable::setFullScreenQuad(bool flipped) {
    setAttributeFlags(PuxDrawableTriangleStrip);
    // Vertices go (-1,1), (1,1), (-1,-1), (1,-1), so the strip covers clip space in two triangles;
    // unflipped, the y = 1 row samples t = 0 and the y = -1 row t = 1, and flipped swaps them.
    const float a = flipped ? 1.0f : 0.0f;
    const float b = flipped ? 0.0f : 1.0f;
    MeshWriter writer;
    beginQuadVerticesNoIndex(writer, PuxDrawableTexcoord, 1);
    writer.setPosition(0, -1, 1);
    writer.setTexcoord(0, 0, a);
    writer.setPosition(1, 1, 1);
    writer.setTexcoord(1, 1, a);
    writer.setPosition(2, -1, -1);
    writer.setTexcoord(2, 0, b);
    writer.setPosition(3, 1, -1);
    writer.setTexcoord(3, 1, b);
    commitVertices(writer);
}

void PuxGraphicsDrawable::buildGrid(uint32_t attributeFlags, const PuxQuad& quad, const PuxQuad& texQuad,
                                    int32_t columnCount, int32_t rowCount, const VertexCallback& callback) {
    // The language's empty-callable error, raised before any lock is taken.
    if (!callback) throw std::bad_function_call();
    // Each side gets at least two vertices, then fitGrid shrinks the grid to what 16-bit indices
    // reach.
    int64_t columns = std::max(columnCount, 2);
    int64_t rows = std::max(rowCount, 2);
    fitGrid(columns, rows);
    setAttributeFlags(PuxDrawableIndexed | 0x1);

    const auto c = static_cast<uint32_t>(columns);
    const auto r = static_cast<uint32_t>(rows);
    MeshWriter writer;
    // Texcoord is always added to the caller's streams; a 3 by 2 grid takes 6 vertices and 6 × 2 ×
    // 1 = 12 indices.
    beginVertices(writer, attributeFlags | PuxDrawableTexcoord, c * r, 6 * (c - 1) * (r - 1));
    const PuxPoint* p = quad.points;
    const PuxPoint* t = texQuad.points;
    // Only p[1].x and p[2].y set the extent: with p[0].x = 0, p[1].x = 100 and 5 columns, dx is
    // 25, so vertices sit at 0, 25, 50, 75, 100.
    const float dx = (p[1].x - p[0].x) / static_cast<float>(c - 1);
    const float dy = (p[2].y - p[0].y) / static_cast<float>(r - 1);
    const float ds = (t[1].x - t[0].x) / static_cast<float>(c - 1);
    const float dt = (t[2].y - t[0].y) / static_cast<float>(r - 1);
    for (uint32_t row = 0; row < r; row++) {
        for (uint32_t column = 0; column < c; column++) {
            // Vertices are numbered row by row as row * c + column, and the callback decides which
            // streams it writes.
            callback(writer, row * c + column, p[0].x + dx * static_cast<float>(column),
                     p[0].y + dy * static_cast<float>(row), t[0].x + ds * static_cast<float>(column),
                     t[0].y + dt * static_cast<float>(row));
        }
    }
    uint32_t i = 0;
    for (uint32_t row = 0; row + 1 < r; row++) {
        for (uint32_t column = 0; column + 1 < c; column++) {
            const uint32_t k = row * c + column;
            // Two triangles per cell; with c = 3, the cell at row 0, column 1 (k = 1) gives 1, 2,
            // 4 and 4, 2, 5.
            for (uint32_t index : {k, k + 1, k + c, k + c, k + 1, k + c + 1})
                writer.setIndex(i++, static_cast<uint16_t>(index));
        }
    }
    commitVertices(writer);
}

void PuxGraphicsDrawable::buildGridDefault(const PuxQuad& quad, const PuxQuad& texQuad, int32_t columns,
                                           int32_t rows) {
    buildGrid(0, quad, texQuad, columns, rows, defaultVertexCallback);
}

void PuxGraphicsDrawable::buildGridByCellSize(uint32_t attributeFlags, const PuxQuad& quad,
                                              const PuxQuad& texQuad, float cellWidth, float cellHeight,
                                              const VertexCallback& callback) {
    // Extents are taken in double; if either is not finite the grid stays 2 by 2.
    const double width = static_cast<double>(quad.points[1].x) - quad.points[0].x;
    const double height = static_cast<double>(quad.points[2].y) - quad.points[0].y;
    double cellX = cellWidth, cellY = cellHeight;
    double columns = 2, rows = 2;
    if (std::isfinite(width) && std::isfinite(height)) {
        columns = gridCount(width, cellX);
        rows = gridCount(height, cellY);
        // Both cell sizes double until the grid fits: a 1000 by 1000 quad with cells of 1 starts
        // at 1001 by 1001, and after two doublings 251 by 251 = 63001 fits.
        while (columns * rows > MaxGridVertices) {
            cellX *= 2;
            cellY *= 2;
            columns = gridCount(width, cellX);
            rows = gridCount(height, cellY);
        }
    }
    // After gridCount the counts are at most 65536, so the int conversion stays in range;
    // buildGrid still fits the grid again.
    buildGrid(attributeFlags, quad, texQuad, static_cast<int32_t>(columns), static_cast<int32_t>(rows),
              callback);
}

void PuxGraphicsDrawable::buildGridByCellSizeDefault(const PuxQuad& quad, const PuxQuad& texQuad,
                                                     float cellWidth, float cellHeight) {
    buildGridByCellSize(0, quad, texQuad, cellWidth, cellHeight, defaultVertexCallback);
}

void PuxGraphicsDrawable::buildCorners(uint32_t attributeFlags, const PuxQuad& quad, const PuxQuad& texQuad,
                                       const VertexCallback& callback) {
    // The flags are used as given, so texcoords are written only when the caller requests
    // PuxDrawableTexcoord.
    if (!callback) throw std::bad_function_call();
    setAttributeFlags(PuxDrawableTriangleStrip);
    MeshWriter writer;
    beginQuadVerticesNoIndex(writer, attributeFlags, 1);
    // Strip vertex 0 takes quad point 2, then 3, 0 and 1, each with the same point of texQuad.
    constexpr int Corners[4] = {2, 3, 0, 1};
    for (uint32_t vertex = 0; vertex < 4; vertex++) {
        const PuxPoint at = quad.points[Corners[vertex]];
        const PuxPoint tex = texQuad.points[Corners[vertex]];
        callback(writer, vertex, at.x, at.y, tex.x, tex.y);
    }
    commitVertices(writer);
}

void PuxGraphicsDrawable::setMesh(const PuxTextMesh& record, int32_t quadLimit) {
    prepareRenderInstance();
    auto* mesh = static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(renderInstance));
    QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
    if (mesh == nullptr || vertices == nullptr) return;
    // All three arrays are needed for any quads; a quadLimit of 0 or less also empties the vertex
    // streams.
    const bool whole = record.positions != nullptr && record.texCoords != nullptr && record.colors != nullptr;
    const int32_t quads = quadLimit > 0 && whole ? std::max(record.quadCount, 0) : 0;
    // Vertices cover every quad, indices only the first quadLimit: quadCount 10 with quadLimit 4
    // gives 40 vertices and 24 indices.
    const int32_t indexed = record.indices != nullptr ? std::min(std::max(quadLimit, 0), quads) : 0;

    QYGraphicsResourceLock(&mesh->base, true);
    QYGraphicsResourceLock(&vertices->base, true);
    // As in beginVertices, streams sharing the quad-batch data are detached before the copy.
    if (quadData != nullptr) {
        QYVertexBufferSetSize(vertices, 0, 0);
        quadData = static_cast<KZData*>(KZRelease(quadData));
    }
    QYVertexBufferSetSize(vertices, 3, 4 * static_cast<uint32_t>(quads));
    struct Copied {
        const char* name;
        QYVertexFormat format;
        const float* bytes;
        int64_t perQuad;
    };
    // perQuad is in bytes: four vertices of two floats is 32, of four floats 64; with quads 0 each
    // stream is set with null data.
    const Copied streams[3] = {{"position", QYVertexFormatPosition2f, record.positions, 32},
                               {"texcoord", QYVertexFormatTexCoord2f, record.texCoords, 32},
                               {"vtxcolor", QYVertexFormatColor4f, record.colors, 64}};
    for (uint32_t i = 0; i < 3; i++) {
        PuxRuntimeRef<KZData> data(
            quads > 0
                ? KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), streams[i].bytes, streams[i].perQuad * quads)
                : nullptr);
        QYVertexBufferSetStreamData(vertices, i, constantName(streams[i].name), streams[i].format,
                                    data.get());
    }
    // The vertex buffer is unlocked before the index buffer is locked, while the mesh lock spans
    // both.
    QYGraphicsResourceUnlock(&vertices->base);

    // Only indexed drawables have an index buffer; a count of 0 sets it to no indices.
    if (QYIndexBuffer* indices = QYRenderMeshGetSourceIndexBuffer(mesh)) {
        const int64_t count = 6 * static_cast<int64_t>(indexed);
        PuxRuntimeRef<KZData> data(
            count > 0 ? KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), record.indices, 2 * count) : nullptr);
        QYGraphicsResourceLock(&indices->base, true);
        QYIndexBufferSetData(indices, QYIndexTypeIndex16, static_cast<uint32_t>(count), data.get());
        QYGraphicsResourceUnlock(&indices->base);
    }
    QYGraphicsResourceUnlock(&mesh->base);
}

uint8_t* PuxGraphicsDrawable::quadVertexData(int32_t quadCount) {
    // Counts outside 1..PuxMaxBatchQuads answer null and take no lock.
    if (quadCount <= 0 || quadCount > PuxMaxBatchQuads) return nullptr;
    prepareRenderInstance();
    auto* mesh = static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(renderInstance));
    QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
    if (mesh == nullptr || vertices == nullptr) return nullptr;
    // These locks stay held after return; setQuadRange releases them once the caller has written
    // the quads, so the two calls must come in pairs.
    QYGraphicsResourceLock(&mesh->base, true);
    QYGraphicsResourceLock(&vertices->base, true);

    // quadCount 3 gives 240 bytes, 12 vertices and, below, 18 indices.
    const int64_t length = static_cast<int64_t>(QuadBytes) * quadCount;
    // The shared data is reused only while its length matches and stream 0 still points at it;
    // otherwise new data is made and all three streams are rebuilt over it.
    const QYVertexStream* first = QYVertexBufferGetStream(vertices, 0);
    // Buffers that drop their CPU data after an upload lose the shared streams too.
    if (quadData == nullptr || KZDataGetLength(quadData) != length || first == nullptr ||
        first->data != quadData) {
        KZRelease(quadData);
        quadData = KZDataInitWithLength(KZAlloc(KZMutableDataClass(), 0), length);
        const uint32_t vertexCount = 4 * static_cast<uint32_t>(quadCount);
        QYVertexBufferSetSize(vertices, 3, vertexCount);
        // All three streams view the one interleaved block at offsets 0, 8 and 12 with a 20-byte
        // stride.
        QYVertexBufferSetStream(vertices, 0, constantName("position"), QYVertexFormatPosition2f, quadData, 0,
                                QuadVertexStride);
        QYVertexBufferSetStream(vertices, 1, constantName("vtxcolor"), QYVertexFormatColor4ub, quadData, 8,
                                QuadVertexStride);
        QYVertexBufferSetStream(vertices, 2, constantName("texcoord"), QYVertexFormatTexCoord2f, quadData, 12,
                                QuadVertexStride);
        if (QYIndexBuffer* indices = QYRenderMeshGetSourceIndexBuffer(mesh)) {
            QYGraphicsResourceLock(&indices->base, true);
            QYIndexBufferSetData(indices, QYIndexTypeIndex16, 6 * static_cast<uint32_t>(quadCount), nullptr);
            // Indices are written once per rebuild; later calls with the same count keep them.
            PuxFillQuadIndices(static_cast<uint16_t*>(QYIndexBufferGetMutableData(indices)), quadCount);
            QYGraphicsResourceUnlock(&indices->base);
        }
    }
    // The caller writes vertices straight into the shared data through this pointer.
    return static_cast<uint8_t*>(KZDataGetMutableBytePtr(quadData, 0));
}

void PuxGraphicsDrawable::setQuadRange(int32_t firstQuad, int32_t quadCount) {
    auto* mesh = static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(renderInstance));
    QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
    if (mesh == nullptr || vertices == nullptr) return;
    // Data written through the pointer from quadVertexData bypasses the stream setters, so each of
    // the three streams is flagged as changed here.
    for (uint32_t stream = 0; stream < 3; stream++)
        QYVertexBufferMarkStreamChanged(vertices, stream);
    // One triangle-list range: first quad 2 and count 3 draw 18 indices starting at 12; negative
    // values count as 0.
    const QYSubmesh submesh{QYPrimitiveTypeTriangles, 6 * static_cast<uint32_t>(std::max(firstQuad, 0)),
                            6 * static_cast<uint32_t>(std::max(quadCount, 0))};
    QYRenderMeshSetSubmeshes(mesh, &submesh, 1);
    // Releases the locks quadVertexData left held, vertices then mesh.
    QYGraphicsResourceUnlock(&vertices->base);
    QYGraphicsResourceUnlock(&mesh->base);
}

void PuxGraphicsDrawable::setShapePaths(PuxGraphicsPath& builder) {
    // If the shape cannot be made, the current shape and render instances stay as they were.
    PuxRuntimeRef<QYShape> shape(QYShapeInit(KZAlloc(QYShapeClass(), 0), builder.paths, 0));
    if (!shape) return;
    // The shape instance uses the current shader; setShader later recognises its mesh and makes a
    // variant from it instead of a one-range mesh.
    auto* instance = QYShapeInstanceInit(KZAlloc(QYShapeInstanceClass(), 0), platformDevice(), shape.get(), 0,
                                         0, QYShaderInstanceGetShader(shaderInstance));
    KZRelease(shapeInstance);
    shapeInstance = instance;
    KZRelease(renderInstance);
    // A failed shape instance leaves no render instance, so draw does nothing.
    renderInstance =
        instance != nullptr ? QYRenderObjectNewRenderInstance(instance, shaderInstance) : nullptr;
}

// Parameters

void PuxGraphicsDrawable::setUniformFloat(const char* name, float value) {
    // Each setter wraps the name and the value as runtime objects, the value with the encoding of
    // its type, before handing them to the shader instance.
    QYShaderInstanceSetValue(shaderInstance, runtimeName(name).get(),
                             runtimeNumber(&value, PuxShaderValueFloatEncoding).get());
}

void PuxGraphicsDrawable::setUniformVec2(const char* name, const float* values) {
    QYShaderInstanceSetValue(shaderInstance, runtimeName(name).get(),
                             runtimeNumber(values, PuxShaderValueVec2Encoding).get());
}

void PuxGraphicsDrawable::setUniformVec3(const char* name, const float* values) {
    QYShaderInstanceSetValue(shaderInstance, runtimeName(name).get(),
                             runtimeNumber(values, PuxShaderValueVec3Encoding).get());
}

void PuxGraphicsDrawable::setUniformVec4(const char* name, const float* values) {
    QYShaderInstanceSetValue(shaderInstance, runtimeName(name).get(),
                             runtimeNumber(values, PuxShaderValueVec4Encoding).get());
}

void PuxGraphicsDrawable::setUniformColor(const char* name, PuxColor colour) {
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    setUniformVec4(name, values);
}

void PuxGraphicsDrawable::setUniformMatrix(const char* name, const float* matrix) {
    QYShaderInstanceSetValue(shaderInstance, runtimeName(name).get(),
                             runtimeNumber(matrix, PuxShaderValueMatrixEncoding).get());
}

// The third argument is ignored; this is setUniformMatrix.
void PuxGraphicsDrawable::setUniformTransform(const char* name, const float* matrix, bool) {
    setUniformMatrix(name, matrix);
}

void PuxGraphicsDrawable::setUniformTexture(const char* name, PuxGraphicsTexture* texture) {
    // A null texture passes a null platform texture.
    QYShaderInstanceSetTexture(shaderInstance, runtimeName(name).get(),
                               texture != nullptr ? texture->platformTexture : nullptr);
}

void PuxGraphicsDrawable::bindUniformToBuiltin(const char* name, const char* valueName) {
    // The value is the builtin's name as a string, not a number.
    QYShaderInstanceSetValue(shaderInstance, runtimeName(name).get(), runtimeName(valueName).get());
}

void PuxGraphicsDrawable::bindUniformModelViewProjection(const char* name, const float* matrix) {
    // The matrix is passed with the binding kind for the model-view-projection matrix.
    QYShaderInstanceSetBinding(shaderInstance, runtimeName(name).get(), QYShaderBindModelViewProjectionMatrix,
                               runtimeNumber(matrix, PuxShaderValueMatrixEncoding).get());
}

void PuxGraphicsDrawable::setUniformPixelPerfect(const char* name, int32_t n) {
    float values[2] = {0, 0};
    // 0 gives (0, 0), 1 gives (1, 1), and any other n gives n + 0.5 and its reciprocal: n = 2
    // gives (2.5, 0.4).
    if (n == 1) {
        values[0] = values[1] = 1;
    } else if (n != 0) {
        values[0] = static_cast<float>(n) + 0.5f;
        values[1] = 1.0f / values[0];
    }
    QYShaderInstanceSetNumberValue(shaderInstance, runtimeName(name).get(), QYShaderBindNumberValue, values,
                                   PuxShaderValueVec2Encoding);
}
