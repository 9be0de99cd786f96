// The recording render mesh and its instance: the draw protocol of a back end without a GPU. The
// mesh keeps its per-pass preparation and a pipeline key under its GPU lock; the instance applies
// its shader instance and records every submesh it draws with the values the parameters wrote.
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZMsgHandler.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace {

// Supplies the recording back end's render mesh and render-instance classes, which trace each step
// to the device and log draws per renderer instead of using a GPU. A draw enters through the
// instance's draw slot, which calls prepare. Use is marked once per renderer and pass; then, under
// the mesh's GPU lock, the shader and buffers are committed once per pass number, and the pipeline
// key is rebuilt only when the mesh's commit stamp is older. The instance then applies its shader
// instance and records each selected, in-range submesh in a registry keyed by renderer, which
// tests drain.
constexpr uint32_t QYReportCodeMeshPrototype = 4460;

// What a pipeline state is looked up by.
struct PipelineKey {
    uint64_t shaderBuild;
    // Stays zero unless the vertex buffer is of the test vertex-buffer class, so keys for other
    // buffers differ only in the other four fields.
    uint64_t layoutHash;
    uint32_t primitiveType;
    uint32_t blendState;
    uint32_t writeMask;

    // The defaulted comparison checks all five fields, so a change in any one of them, such as a
    // rebuilt shader's new build number, counts as a new pipeline state.
    bool operator==(const PipelineKey&) const = default;
};

// Plain fields only: runtime instances are zero-filled memory, never constructed, and a variant
// made by QYRenderMeshCopyWithShader gets no more than that.
struct TestRenderMesh {
    // Must stay the first member, because asTestMesh and discardMesh reinterpret a QYRenderMesh or
    // resource pointer as this struct.
    QYRenderMesh base;
    // Compared as a pair with preparedPass, so the mark of use and the async waits run once per
    // renderer and pass rather than once per draw.
    const void* preparedRenderer; // the renderer and pass of the last mark of use
    uint64_t preparedPass;
    // Only rises: a commit runs when the renderer's pass number is above it, so a renderer drawing
    // this mesh under an older pass number commits nothing.
    uint64_t passSeen; // below: written under the mesh's GPU lock only
    // The result of the last submesh validation, reused by every pass that commits nothing new.
    bool valid;
    bool hasPipeline;
    PipelineKey pipeline;
    uint32_t pipelineBuilds;
};

// The resource's GPU lock for one scope.
class GPULockHold {
public:
    // Locks on construction and unlocks in the destructor, so every return path out of the scope
    // releases the lock; copying is deleted so the unlock happens once.
    explicit GPULockHold(QYGraphicsResource* resource) : resource_(resource) {
        QYGraphicsResourceLockForGPU(resource_);
    }
    ~GPULockHold() { QYGraphicsResourceUnlockGPU(resource_); }
    GPULockHold(const GPULockHold&) = delete;
    GPULockHold& operator=(const GPULockHold&) = delete;

private:
    QYGraphicsResource* resource_;
};

KZLazyClass testMeshClass;
KZLazyClass testInstanceClass;

// Recorded draws by renderer, written on the drawing thread and read by tests.
struct RecordedDrawRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, std::vector<QYTestRecordedDraw>> draws;
};

// Allocated once and never deleted, so the registry stays usable while other statics are being
// destroyed at exit.
RecordedDrawRegistry& registry() {
    static RecordedDrawRegistry* shared = new RecordedDrawRegistry;
    return *shared;
}

// Valid only for meshes allocated from QYTestGraphicsRenderMeshClass, whose instances are
// TestRenderMesh-sized.
TestRenderMesh* asTestMesh(QYRenderMesh* mesh) {
    return reinterpret_cast<TestRenderMesh*>(mesh);
}

QYGraphicsResource* resourceOf(void* object) {
    return static_cast<QYGraphicsResource*>(object);
}

// 24 bytes hold the 0x prefix, up to 16 hex digits and the terminator.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

void trace(QYRenderMesh* mesh, const std::string& line) {
    QYTestGraphicsTrace(mesh->base.device, line);
}

// The element count a submesh may span: the index count when an index buffer is set, otherwise the
// vertex count.
uint32_t availableElements(QYRenderMesh* mesh) {
    QYIndexBuffer* indices = QYRenderMeshGetSourceIndexBuffer(mesh);
    return indices != nullptr ? QYIndexBufferGetCount(indices)
                              : QYVertexBufferGetVertexCount(QYRenderMeshGetSourceVertexBuffer(mesh));
}

// A key not seen last stands for a new pipeline state; the same key keeps the one held.
void findPipeline(TestRenderMesh* mesh, QYVertexBuffer* vertices) {
    QYShader* shader = mesh->base.shader;
    // Example: with the same shader build, layout, primitive type, blend state and write mask as
    // last time, the early return leaves pipelineBuilds unchanged; a rebuilt shader's new build
    // number makes a new key, one more build and one trace line.
    PipelineKey key{QYShaderGetGPUBuildNumber(shader), 0, QYRenderMeshGetPrimitiveType(&mesh->base),
                    QYShaderGetBlendState(shader), QYShaderGetColorWriteMask(shader)};
    if (KZIsKindOfClass(vertices, QYTestGraphicsVertexBufferClass()))
        key.layoutHash = QYTestGraphicsVertexBufferGetLayoutHash(vertices);
    if (mesh->hasPipeline && mesh->pipeline == key) return;
    mesh->pipeline = key;
    mesh->hasPipeline = true;
    mesh->pipelineBuilds++;
    trace(&mesh->base, "QYTestGraphicsRenderMesh pipeline build shader=" + std::to_string(key.shaderBuild) +
                           " layout=" + hex(key.layoutHash) +
                           " primitive=" + std::to_string(key.primitiveType) +
                           " blend=" + hex(key.blendState) + " writeMask=" + hex(key.writeMask));
}

// Step 1 of the draw protocol. Every submesh is copied: a mesh may hold more than 64, and the
// mask bits are reused for the ones past them.
bool prepare(TestRenderMesh* mesh, QYRenderer* renderer, std::vector<QYSubmesh>& submeshes) {
    QYRenderMesh* base = &mesh->base;
    // A mesh without a shader is reported and not drawn, so the caller records nothing.
    if (base->shader == nullptr) {
        QYReport(QYReportLevelError, QYReportCodeMeshPrototype, 0, "Trying to draw with a mesh prototype.");
        return false;
    }
    // Marking use and waiting on the source's and the mesh's async tasks happen outside the GPU
    // lock, once per renderer and pass; without a frame token no use is marked.
    if (mesh->preparedRenderer != renderer || mesh->preparedPass != renderer->passNumber) {
        mesh->preparedRenderer = renderer;
        mesh->preparedPass = renderer->passNumber;
        if (QYResidencyToken* token = QYTestGraphicsRendererGetFrameToken(renderer))
            QYRenderMeshMarkUsed(base, token->serial);
        if (base->source != nullptr) QYGraphicsResourceWaitForAsyncTask(&base->source->base);
        QYGraphicsResourceWaitForAsyncTask(&base->base);
    }
    // Everything below reads or writes passSeen, valid, the pipeline and the commit stamp, so it
    // runs under the mesh's GPU lock.
    const GPULockHold hold(&base->base);
    if (mesh->passSeen < renderer->passNumber) {
        mesh->passSeen = renderer->passNumber;
        QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(base);
        const uint64_t shaderStamp = QYGraphicsResourceCommit(&base->shader->base);
        const uint64_t vertexStamp = QYGraphicsResourceCommit(resourceOf(vertices));
        const uint64_t indexStamp =
            QYGraphicsResourceCommit(resourceOf(QYRenderMeshGetSourceIndexBuffer(base)));
        trace(base, "QYTestGraphicsRenderMesh commit pass=" + std::to_string(renderer->passNumber) +
                        " shader=" + std::to_string(shaderStamp) + " vertices=" +
                        std::to_string(vertexStamp) + " indices=" + std::to_string(indexStamp));
        // Example: after discardMesh zeroed the commit stamp, any later nonzero shader or vertex
        // stamp here brings a new pipeline lookup, a new validation and a fresh stamp from the
        // device.
        if (base->base.commitStamp < shaderStamp || base->base.commitStamp < vertexStamp) {
            findPipeline(mesh, vertices);
            mesh->valid = QYRenderMeshValidateSubmeshes(base);
            base->base.commitStamp = QYGraphicsDeviceNextUpdateStamp(base->base.device);
        }
    }
    if (mesh->valid) {
        // Sized to the mesh's count first, then cut to the number QYRenderMeshCopySubmeshes
        // reports copied; an invalid mesh leaves the vector empty.
        submeshes.resize(QYRenderMeshGetSubmeshCount(base));
        submeshes.resize(
            QYRenderMeshCopySubmeshes(base, submeshes.data(), static_cast<uint32_t>(submeshes.size())));
    }
    return mesh->valid;
}

void record(QYRenderer* renderer, QYTestRecordedDraw draw) {
    RecordedDrawRegistry& shared = registry();
    // Appends under the registry mutex, so draws from any thread land in each renderer's list in
    // the order they were recorded.
    const std::lock_guard<std::mutex> guard(shared.mutex);
    shared.draws[renderer].push_back(std::move(draw));
}

// Steps 2 and 3: the values, then one draw per submesh whose bit is set, bit i mod 64.
void drawInstance(void* object, void* rendererObject) {
    auto* instance = static_cast<QYRenderMeshInstance*>(object);
    auto* renderer = static_cast<QYRenderer*>(rendererObject);
    // A missing mesh or renderer draws nothing.
    if (instance->mesh == nullptr || renderer == nullptr) return;
    std::vector<QYSubmesh> submeshes;
    if (!prepare(asTestMesh(instance->mesh), renderer, submeshes)) return;
    QYShaderInstanceApply(instance->shaderInstance, renderer);
    // The values are taken right after the shader instance is applied and are shared by every
    // submesh recorded in this call.
    const QYTestDrawValues values = QYTestGraphicsTakeDrawValues(renderer);
    const std::string described = QYTestGraphicsDescribeDrawValues(values);
    const uint32_t available = availableElements(instance->mesh);
    for (uint32_t i = 0; i < submeshes.size(); i++) {
        // Submesh i uses mask bit i mod 64, so submesh 65 is drawn when bit 1 is set, the same bit
        // as submesh 1.
        if (((instance->submeshMask >> (i % 64)) & 1) == 0) continue;
        const QYSubmesh& submesh = submeshes[i];
        // A zero count means all available elements.
        const uint32_t count = submesh.count != 0 ? submesh.count : available;
        // The sum is done in 64 bits so a first near the 32-bit limit cannot wrap. Example: with
        // 100 available, first 90 and count 20 give 110, so that submesh is skipped and not
        // counted.
        if (count == 0 || uint64_t{submesh.first} + count > available) continue;
        QYRendererCountPrimitives(renderer, submesh.primitiveType, count);
        trace(instance->mesh, "QYTestGraphicsRenderMeshInstance draw submesh=" + std::to_string(i) +
                                  " primitive=" + std::to_string(submesh.primitiveType) + " first=" +
                                  std::to_string(submesh.first) + " count=" + std::to_string(count) +
                                  (described.empty() ? "" : " " + described));
        record(renderer,
               QYTestRecordedDraw{instance->mesh, i, submesh.primitiveType, submesh.first, count, values});
    }
}

void installInstanceInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderInstance());
    reinterpret_cast<QYRenderInstanceInterface*>(interface)->draw = drawInstance;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Handler for QYNewRenderInstance on test meshes: it makes an instance of the test instance class,
// so its draws go through drawInstance, and returns it as an integer.
intptr_t newRenderInstance(void* mesh, KZSelector*, void* shaderOrInstance) {
    return reinterpret_cast<intptr_t>(
        QYRenderMeshInstanceInit(KZAlloc(QYTestGraphicsRenderMeshInstanceClass(), 0),
                                 static_cast<QYRenderMesh*>(mesh), shaderOrInstance));
}

// The pipeline goes with the GPU copy: the next pass looks it up again.
void discardMesh(QYGraphicsResource* resource) {
    // Shared by the discard and evict slots. With a zero commit stamp, the next pass that commits
    // redoes the lookup, validation and stamp; passSeen is left as is, so this happens only at a
    // later pass number.
    const GPULockHold hold(resource);
    reinterpret_cast<TestRenderMesh*>(resource)->hasPipeline = false;
    resource->commitStamp = 0;
}

void installMeshInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->discardGPUData = discardMesh;
    slots->evict = discardMesh;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    // Makes every render instance created from this mesh class a test instance.
    KZInstallMsgHandler(cls, QYNewRenderInstance(), newRenderInstance);
}

} // namespace

KZClass* QYTestGraphicsRenderMeshClass() {
    // Sized to TestRenderMesh so the added fields sit in the zero-filled allocation; no finalizer
    // is set.
    static const KZClassDefinition definition{
        "QYTestGraphicsRenderMesh", QYRenderMeshClass, sizeof(TestRenderMesh), 0, nullptr, nullptr,
        installMeshInterfaces};
    return KZGetLazyClass(&testMeshClass, definition);
}

KZClass* QYTestGraphicsRenderMeshInstanceClass() {
    // The instance adds no fields, so it keeps the base instance size and differs only in its draw
    // slot.
    static const KZClassDefinition definition{"QYTestGraphicsRenderMeshInstance",
                                              QYRenderMeshInstanceClass,
                                              sizeof(QYRenderMeshInstance),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installInstanceInterfaces};
    return KZGetLazyClass(&testInstanceClass, definition);
}

void* QYTestGraphicsRenderMeshNew(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                                  void* indexBuffer, void* shader) {
    return QYRenderMeshInit(KZAlloc(QYTestGraphicsRenderMeshClass(), 0), device, primitiveType,
                            static_cast<QYVertexBuffer*>(vertexBuffer),
                            static_cast<QYIndexBuffer*>(indexBuffer), static_cast<QYShader*>(shader));
}

uint32_t QYTestGraphicsRenderMeshGetPipelineBuildCount(QYRenderMesh* mesh) {
    // Taken under the GPU lock because findPipeline writes the count under it; the mesh must be a
    // test mesh.
    const GPULockHold hold(&mesh->base);
    return asTestMesh(mesh)->pipelineBuilds;
}

std::vector<QYTestRecordedDraw> QYTestGraphicsTakeRecordedDraws(const void* renderer) {
    RecordedDrawRegistry& shared = registry();
    const std::lock_guard<std::mutex> guard(shared.mutex);
    // The renderer's draws are moved out and its entry erased, so a second call, or a renderer
    // that recorded nothing, yields an empty vector.
    auto found = shared.draws.find(renderer);
    if (found == shared.draws.end()) return {};
    std::vector<QYTestRecordedDraw> draws = std::move(found->second);
    shared.draws.erase(found);
    return draws;
}
