// The recording texture: a QYTexture whose commit copies the usable levels of every layer into a
// GPU copy under the GPU lock, consumes the dirty flags and traces each step as the device does.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

namespace {

struct TestTextureData {
    QYTestTextureUpload gpu; // written under the GPU lock only
};

// data is heap memory allocated before init and freed in finalizeTestTexture.
struct TestTexture {
    QYTexture base;
    TestTextureData* data;
};

KZLazyClass testTextureClass;

TestTexture* asTest(QYGraphicsResource* resource) {
    return reinterpret_cast<TestTexture*>(resource);
}

// The levels go up before did-upload, which may drop the CPU copy.
void upload(QYTexture* texture, QYTestTextureUpload& gpu) {
    uint32_t first = 0;
    uint32_t count = 0;
    QYTextureGetUsableMipLevels(texture, &first, &count);
    // Reset first, so levels from an earlier upload never linger in the GPU copy.
    gpu = QYTestTextureUpload{};
    gpu.firstLevel = first;
    gpu.layoutChanged = texture->layoutChanged;
    gpu.pixelsChanged = texture->pixelsChanged;
    gpu.samplerChanged = texture->samplerChanged;
    // The flags are consumed even when there is no storage, so each change is reported by exactly
    // one upload.
    texture->layoutChanged = texture->pixelsChanged = texture->samplerChanged = false;
    if (texture->storage == nullptr) return;
    uint64_t bytes = 0;
    // Stops at the end of the usable range or at storedMipCount, whichever comes first. Level 0 is
    // the base image, and level n comes from mipRecords[n - 1].
    for (uint32_t level = first; level < first + count && level <= texture->storedMipCount; level++) {
        const QYImageRecord& record = level == 0 ? texture->baseImage : texture->mipRecords[level - 1];
        // All layers of a level are copied as one run. For example, a byteSize of 256 with 6
        // layers gives 1536 bytes.
        const uint64_t length = uint64_t{record.byteSize} * texture->layerCount;
        gpu.levels.emplace_back(record.data, record.data + length);
        bytes += length;
    }
    // The total over all copied levels is what the upload counts.
    QYGraphicsResourceAddUploadBytes(&texture->base, bytes);
}

// Uploads and traces only when the commit stamp is behind. Did-upload is called after the levels
// have been copied.
uint64_t commit(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        upload(reinterpret_cast<QYTexture*>(resource), asTest(resource)->data->gpu);
        QYTestGraphicsTrace(resource->device,
                            "QYTestGraphicsTexture upload update=" + std::to_string(resource->updateStamp));
        QYGraphicsResourceDidUpload(resource);
    }
    resource->commitStamp = resource->updateStamp;
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

// Serves as both discard and evict. It empties the GPU copy and sets the commit stamp to 0, so a
// later commit with a nonzero update stamp uploads again.
void discardGPUData(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    asTest(resource)->data->gpu = QYTestTextureUpload{};
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->commit = commit;
    slots->discardGPUData = discardGPUData;
    slots->evict = discardGPUData;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table before the data goes, so that no eviction pass reaches it after.
void finalizeTestTexture(void* object) {
    auto* texture = static_cast<TestTexture*>(object);
    if (texture->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(texture->base.base.device, &texture->base.base);
    delete texture->data;
    texture->data = nullptr;
}

} // namespace

KZClass* QYTestGraphicsTextureClass() {
    static const KZClassDefinition definition{
        "QYTestGraphicsTexture", QYTextureClass,   sizeof(TestTexture), 0, nullptr,
        finalizeTestTexture,     installInterfaces};
    return KZGetLazyClass(&testTextureClass, definition);
}

void* QYTestGraphicsTextureNew(QYGraphicsDevice* device, uint32_t flags) {
    void* object = KZAlloc(QYTestGraphicsTextureClass(), 0);
    // The data exists before QYTextureInit runs, so nothing reached through init finds a null data
    // pointer.
    static_cast<TestTexture*>(object)->data = new TestTextureData;
    return QYTextureInit(object, device, flags);
}

// Copied under the GPU lock, which commit also holds while it writes.
QYTestTextureUpload QYTestGraphicsTextureGetUpload(QYTexture* texture) {
    QYGraphicsResourceLockForGPU(&texture->base);
    QYTestTextureUpload copy = asTest(&texture->base)->data->gpu;
    QYGraphicsResourceUnlockGPU(&texture->base);
    return copy;
}
