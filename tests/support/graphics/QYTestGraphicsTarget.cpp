// The recording render target: a QYRenderTarget whose commit stands for the back end's rebuild of
// its attachments, under the GPU lock, tracing the size, scale and formats it was built with.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "runtime/KZClass.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <sstream>

namespace {

// Adds a rebuild count to the base target. Tests read it through
// QYTestGraphicsRenderTargetGetBuildCount.
struct TestRenderTarget {
    QYRenderTarget base;
    uint32_t buildCount; // written under the GPU lock only
};

KZLazyClass testTargetClass;

// Produces one trace line with the size, scale, the colour, depth and stencil formats, and the
// multisample level, for example starting 'QYTestGraphicsRenderTarget build 640x480 scale=2'.
std::string describe(const QYRenderTarget* target) {
    std::ostringstream line;
    line << "QYTestGraphicsRenderTarget build " << target->width << "x" << target->height
         << " scale=" << target->scale << " formats=" << target->colorFormat << "," << target->depthFormat
         << "," << target->stencilFormat << " samples=" << target->multisampleLevel;
    return line.str();
}

// Counts and traces a build only when the update stamp is ahead of the commit stamp. A second
// commit with no new update just returns the same stamp.
uint64_t commit(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        auto* target = reinterpret_cast<TestRenderTarget*>(resource);
        target->buildCount++;
        QYTestGraphicsTrace(resource->device, describe(&target->base));
    }
    resource->commitStamp = resource->updateStamp;
    // Read before unlocking, so the returned stamp is the one this commit set.
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->commit = commit;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZClass* QYTestGraphicsRenderTargetClass() {
    // No finalizer is given, since the test target holds no heap memory of its own.
    static const KZClassDefinition definition{"QYTestGraphicsRenderTarget",
                                              QYRenderTargetClass,
                                              sizeof(TestRenderTarget),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installInterfaces};
    return KZGetLazyClass(&testTargetClass, definition);
}

void* QYTestGraphicsRenderTargetNew(QYGraphicsDevice* device) {
    return QYRenderTargetInit(KZAlloc(QYTestGraphicsRenderTargetClass(), 0), device);
}

// Read under the GPU lock, because commit writes the count while holding that lock.
uint32_t QYTestGraphicsRenderTargetGetBuildCount(QYRenderTarget* target) {
    QYGraphicsResourceLockForGPU(&target->base);
    const uint32_t count = reinterpret_cast<TestRenderTarget*>(target)->buildCount;
    QYGraphicsResourceUnlockGPU(&target->base);
    return count;
}
