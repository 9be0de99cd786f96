// Fuzzes the text layout with the fixture bitmap font "test": texts come from scripts and localized
// files, so arbitrary bytes are laid out with flags, tab stops and a strikethrough taken from the
// input. Layout ends, measuring without a mesh gives the size the mesh layout gives, the mesh holds
// no more quads than 16-bit indices address, and every index stays inside its mesh.
//
// Input: flags (4 bytes, little-endian), a tab-stop count (1 byte, at most 10), that many stops
// (2 bytes each, signed), a strikethrough byte (its low bit turns the strikethrough on and the rest
// is the inset), then the text.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxTextLayout.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Serves the fixture font and its page; nothing else exists.
class FixtureLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        if (!resourceExists(name)) return PuxErrorWithFormat("File %@ not found.", name);
        return PuxResourceLoader::loadResource(PuxStringWithFormat(GLOAMRUN_FIXTURES "/scene/%@", name),
                                               flags);
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && (std::strcmp(name->cString(), "test.fnt") == 0 ||
                                   std::strcmp(name->cString(), "test.png") == 0);
    }
};

constexpr int32_t MaxTabStops = 10;

PuxBitmapFont* font = nullptr;
PuxTextMesh mesh{0, nullptr, nullptr, nullptr, nullptr, nullptr};

void check(bool condition) {
    if (!condition) std::abort();
}

bool same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameSize(PuxPoint a, PuxPoint b) {
    return same(a.x, b.x) && same(a.y, b.y);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    PuxInitPlatformLayer();
    PuxGraphicsInstallDevice(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{}), 0);
    static FixtureLoader loader;
    PuxSetResourceLoader(&loader);
    PuxObject* loaded = PuxBitmapFont::newWithFile(PuxNew<PuxString>("test"));
    check(!PuxIsError(loaded));
    font = static_cast<PuxBitmapFont*>(loaded);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 6 || size > 4096) return 0;
    uint32_t flags = 0;
    std::memcpy(&flags, bytes, 4);
    const int32_t tabCount = bytes[4] % (MaxTabStops + 1);
    size_t at = 5;
    int32_t tabs[1 + MaxTabStops] = {tabCount};
    for (int32_t i = 1; i <= tabCount && at + 2 <= size; i++, at += 2) {
        int16_t stop = 0;
        std::memcpy(&stop, bytes + at, 2);
        tabs[i] = stop;
    }
    if (at >= size) return 0;
    const uint8_t strike = bytes[at++];
    const PuxColor strikeColour{0, 0, 0, (strike & 1) != 0 ? 0.5f : 0.0f};
    const float inset = float(strike >> 1) / 16.0f;
    const FuzzSupport::ExactText text(bytes + at, size - at);
    if (text.text() == nullptr) return 0;

    PuxAutoreleaseScope scope;
    const PuxColor white{1, 1, 1, 1};
    const PuxPoint measured =
        font->layoutText(nullptr, text.text(), 1, flags, tabs, white, strikeColour, inset);
    int32_t glyphQuads = -1;
    const PuxPoint laidOut =
        font->layoutText(&mesh, text.text(), 1, flags, tabs, white, strikeColour, inset, &glyphQuads);
    check(sameSize(measured, laidOut));
    check(mesh.quadCount >= 0 && mesh.quadCount <= PuxTextMaxQuads);
    check(glyphQuads >= 0 && glyphQuads <= mesh.quadCount);
    for (int32_t i = 0; i < mesh.quadCount * 6; i++)
        check(mesh.indices[i] < mesh.quadCount * 4);
    font->widthOfText(text.text(), 2, flags);
    font->heightOfText(text.text(), 0.5f, flags);
    return 0;
}
