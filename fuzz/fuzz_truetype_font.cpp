// Feeds arbitrary bytes to TrueType fonts made from data, plain and outlined, then asks for the
// printable ASCII characters and builds the glyph atlas on a recording device. A damaged font must
// end in a font without a face or a failed build, never in a read or write outside any buffer.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxBitmapFont.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZObject.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QYGraphicsDevice* recording = nullptr;

void build(PuxData* data, float outlineWidth) {
    PuxBitmapFont* font = PuxBitmapFont::fontWithTrueTypeData(data, 16, 0, outlineWidth, 0, 1);
    if (font == nullptr) std::abort();
    font->ensureASCIIGlyphs();
    if (font->_buildBitmap(false) != 0) return;
    // Every record lies inside the atlas.
    const int32_t width = font->atlasTexture->pixelWidth();
    const int32_t height = font->atlasTexture->pixelHeight();
    for (const auto& [code, glyph] : font->glyphs)
        if (glyph.atlasX < 0 || glyph.atlasY < 0 || glyph.atlasX + glyph.atlasWidth > width ||
            glyph.atlasY + glyph.atlasHeight > height)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    PuxInitPlatformLayer();
    recording = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
    QYTestGraphicsDeviceSetTracing(recording, false);
    PuxGraphicsInstallDevice(recording, PuxGraphicsAPIVulkan);
    if (!PuxGetGraphics()->createDevice(nullptr, 0)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    PuxAutoreleaseScope scope;
    PuxData* data = PuxNewDataFromBytes(bytes, uint32_t(size));
    build(data, 0);
    build(data, 1);
    return 0;
}
