// Decodes arbitrary bytes into a texture of the recording device as image files are read: any
// input must end in one of the decode statuses, a failure must leave the texture without storage
// and a success must give a texture of the decoded size whose RGBA8 pixels encode again.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYTextureWIC.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Larger images decode correctly but would make each run slow and large.
constexpr uint64_t largestImage = 1u << 22;

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t bigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

uint32_t bigEndian32(const uint8_t* p) {
    return bigEndian16(p) << 16 | bigEndian16(p + 2);
}

// The pixel count a PNG header or a JPEG frame header declares; 0 when none is found.
uint64_t declaredPixels(const uint8_t* bytes, size_t size) {
    if (size >= 24 && bytes[0] == 0x89 && bytes[1] == 'P')
        return uint64_t{bigEndian32(bytes + 16)} * bigEndian32(bytes + 20);
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 0;
    for (size_t at = 2; at + 4 <= size;) {
        if (bytes[at] != 0xFF) return 0;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            at++;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 9 <= size)
            return uint64_t{bigEndian16(bytes + at + 5)} * bigEndian16(bytes + at + 7);
        at += 2 + bigEndian16(bytes + at + 2);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static QYGraphicsDevice* device = [] {
        KZRuntimeInit(1);
        QYInstallReportRecorder(false);
        QYTestGraphicsProfile profile;
        profile.nonPowerOfTwo = false;
        return QYTestGraphicsDeviceNew(profile);
    }();
    if (declaredPixels(bytes, size) > largestImage) return 0;
    KZPushAutoreleasePool();
    QYTestGraphicsDeviceSetTracing(device, false);
    auto* texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
    KZData* input = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes, static_cast<int64_t>(size));
    const uint32_t status = QYTextureSetFromWICImageData(texture, input, 0);
    check(status == 0 || status == 1002 || status == 1004 || status == 1006 || status == 1007 ||
          status == 1008);
    if (status == 0) {
        check(texture->storage != nullptr && QYTextureGetWidth(texture) > 0 &&
              QYTextureGetHeight(texture) > 0);
        if (QYTextureGetPixelFormat(texture) == QYPixelFormatRGBA8)
            check(QYTextureEncodePNG(texture, true) != nullptr);
    } else {
        check(texture->storage == nullptr);
    }
    KZRelease(input);
    KZRelease(texture);
    QYReportRecorderClear();
    KZPopAutoreleasePool();
    return 0;
}
