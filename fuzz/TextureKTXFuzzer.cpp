// Feeds arbitrary bytes to the texture's KTX entry on a recording device with BC and ASTC support,
// with and without stored mip levels. A damaged file must end in a status, never a read outside
// the bytes, and a texture that took the file must hold every level it names.
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYTextureImageData.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reports are the expected answer to damaged files; the level-3 ones must not end the run.
void ignoreReport(uint32_t, uint32_t, uintptr_t, const char*) {}

QYGraphicsDevice* device() {
    static QYGraphicsDevice* made = [] {
        KZRuntimeInit(1);
        QYSetReportCallback(ignoreReport);
        QYTestGraphicsProfile profile;
        profile.astc = true;
        return QYTestGraphicsDeviceNew(profile);
    }();
    return made;
}

void load(KZData* data, uint32_t flags) {
    auto* texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device(), 0));
    if (texture == nullptr) std::abort();
    if (QYTextureSetFromImageData(texture, data, flags) == 0) {
        const uint32_t levels = QYTextureGetMipLevelCount(texture);
        for (uint32_t level = 0; level < levels; level++) {
            const QYImageRecord* record = QYTextureGetImage(texture, level);
            if (record == nullptr || record->data == nullptr) std::abort();
            volatile uint8_t last = record->data[record->byteSize - 1];
            (void)last;
        }
    }
    KZRelease(texture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    device();
    KZPushAutoreleasePool();
    KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes, static_cast<int64_t>(size));
    load(data, 0);
    load(data, QYTextureStorageGenerateMips);
    KZRelease(data);
    // The device's trace and the reports' autoreleased texts grow with every texture; a long run would
    // otherwise fill memory with it.
    QYTestGraphicsDeviceClearTrace(device());
    KZPopAutoreleasePool();
    return 0;
}
