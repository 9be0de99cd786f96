// The recording resource: CPU data, a "GPU copy" that its commit fills by the commit protocol, and
// one trace line per step with the class, both stamps and the bytes of the GPU copy.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZString.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <atomic>

namespace {

struct TestResourceData {
    std::vector<uint8_t> cpu;
    std::vector<uint8_t> gpu; // written under the GPU lock only
};

struct TestResource {
    QYGraphicsResource base;
    uint64_t size;
    TestResourceData* data;
    uint32_t uploads;       // did-upload calls, changed atomically
    uint64_t uploadedBytes; // every byte uploaded so far, changed atomically
};

KZLazyClass testResourceClass;

TestResource* asTest(QYGraphicsResource* resource) {
    return reinterpret_cast<TestResource*>(resource);
}

// The caller holds a lock that keeps the stamps still.
void trace(QYGraphicsResource* resource, const char* step) {
    const std::string line = std::string(KZStringGetCStringPtr(KZGetClassName(resource))) + " " + step +
                             " update=" + std::to_string(resource->updateStamp) +
                             " commit=" + std::to_string(resource->commitStamp) +
                             " bytes=" + std::to_string(asTest(resource)->data->gpu.size());
    QYTestGraphicsTrace(resource->device, line);
}

uint64_t getSize(QYGraphicsResource* resource) {
    return asTest(resource)->size;
}

// May run on a pool thread while another commit holds the GPU lock: it reads only atomics.
void didUpload(QYGraphicsResource* resource) {
    TestResource* test = asTest(resource);
    std::atomic_ref<uint32_t>(test->uploads).fetch_add(1);
    const uint64_t uploaded = std::atomic_ref<uint64_t>(test->uploadedBytes).load();
    QYTestGraphicsTrace(resource->device, std::string(KZStringGetCStringPtr(KZGetClassName(resource))) +
                                              " did-upload uploaded=" + std::to_string(uploaded));
}

void didUploadTask(void* target, void*) {
    QYGraphicsResourceDidUpload(static_cast<QYGraphicsResource*>(target));
}

// The previous upload's task is waited for before the GPU lock is taken: a thread waiting for the
// task while holding the lock could block an eviction pass spinning on it under the device mutex.
uint64_t commit(QYGraphicsResource* resource) {
    QYGraphicsResourceWaitForAsyncTask(resource);
    QYGraphicsResourceLockForGPU(resource);
    trace(resource, "gpu-lock");
    if (resource->commitStamp < resource->updateStamp) {
        TestResourceData* data = asTest(resource)->data;
        data->gpu = data->cpu;
        std::atomic_ref<uint64_t>(asTest(resource)->uploadedBytes).fetch_add(data->gpu.size());
        QYGraphicsResourceAddUploadBytes(resource, data->gpu.size());
        trace(resource, "upload");
        if ((std::atomic_ref<uint32_t>(resource->flags).load() & QYGraphicsResourceAsyncUpload) != 0) {
            QYGraphicsResourceSubmitAsyncTask(resource, didUploadTask, nullptr);
        } else {
            QYGraphicsResourceDidUpload(resource);
        }
    }
    resource->commitStamp = resource->updateStamp;
    trace(resource, "commit");
    const uint64_t committed = resource->commitStamp;
    trace(resource, "unlock");
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

// Runs inside the device's eviction pass, under the device mutex: it waits for no task, since a
// finishing task may drop the last reference to a resource, whose finalize needs that mutex.
void dropGPUCopy(QYGraphicsResource* resource, const char* step) {
    QYGraphicsResourceLockForGPU(resource);
    trace(resource, "gpu-lock");
    asTest(resource)->data->gpu.clear();
    resource->commitStamp = 0;
    trace(resource, step);
    trace(resource, "unlock");
    QYGraphicsResourceUnlockGPU(resource);
}

void discardGPUData(QYGraphicsResource* resource) {
    dropGPUCopy(resource, "discard");
}

void evict(QYGraphicsResource* resource) {
    dropGPUCopy(resource, "evict");
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->getSize = getSize;
    slots->didUpload = didUpload;
    slots->commit = commit;
    slots->discardGPUData = discardGPUData;
    slots->evict = evict;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table before the data goes, so that no eviction pass reaches it after.
void finalizeTestResource(void* object) {
    auto* resource = static_cast<TestResource*>(object);
    if (resource->base.device != nullptr)
        QYGraphicsDeviceUntrackResource(resource->base.device, &resource->base);
    delete resource->data;
    resource->data = nullptr;
}

} // namespace

KZClass* QYTestGraphicsResourceClass() {
    static const KZClassDefinition definition{
        "QYTestGraphicsResource", QYGraphicsResourceClass, sizeof(TestResource), 0, nullptr,
        finalizeTestResource,     installInterfaces};
    return KZGetLazyClass(&testResourceClass, definition);
}

QYGraphicsResource* QYTestGraphicsResourceNew(QYGraphicsDevice* device, uint32_t flags, uint64_t size) {
    void* object = KZAlloc(QYTestGraphicsResourceClass(), 0);
    static_cast<TestResource*>(object)->size = size;
    // Size and data exist before the resource is tracked, so that an eviction pass may reach it at once.
    static_cast<TestResource*>(object)->data = new TestResourceData;
    return QYGraphicsResourceInit(object, device, flags);
}

void QYTestGraphicsResourceSetData(QYGraphicsResource* resource, const void* bytes, size_t length) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    asTest(resource)->data->cpu.assign(first, first + length);
}

std::vector<uint8_t> QYTestGraphicsResourceGetGPUCopy(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    std::vector<uint8_t> copy = asTest(resource)->data->gpu;
    QYGraphicsResourceUnlockGPU(resource);
    return copy;
}

uint32_t QYTestGraphicsResourceGetUploadCount(QYGraphicsResource* resource) {
    return std::atomic_ref<uint32_t>(asTest(resource)->uploads).load();
}
