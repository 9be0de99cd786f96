// Fuzzes the bitmap font's control-file reader: arbitrary bytes are the control file "test.fnt".
// The read answers true or false without reading outside the text, and whatever it stored can be
// looked up as layout does: every glyph by its code, every kerning pair by its two codes, and
// the glyph adjustments applied to each glyph.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxBitmapFont.h"

#include <cstdlib>
#include <cstring>

namespace {

// Serves the input as "test.fnt"; nothing else exists.
class InputLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t) override {
        if (resourceExists(name)) return PuxNewDataFromBytes(input, uint32_t(inputSize));
        return PuxErrorWithFormat("File %@ not found.", name);
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && std::strcmp(name->cString(), "test.fnt") == 0;
    }

    const uint8_t* input = nullptr;
    size_t inputSize = 0;
};

InputLoader& loader() {
    static InputLoader instance;
    return instance;
}

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    PuxSetResourceLoader(&loader());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    loader().input = bytes;
    loader().inputSize = size;
    PuxAutoreleaseScope scope;
    PuxBitmapFont* font = PuxNew<PuxBitmapFont>();
    if (!font->readControlFile(PuxNew<PuxString>("test"))) return 0;
    for (auto& [code, glyph] : font->glyphs) {
        check(glyph.code == int32_t(code) || (code == 0 && glyph.code == 0));
        check(glyph.extraAdvance == 0 && glyph.extraOffsetX == 0 && glyph.extraOffsetY == 0);
        font->setGlyphAdvanceScale(code, 1.5f);
        font->setGlyphOffset(code, PuxPoint(float(glyph.advance), -1.0f));
        check(font->glyphs.find(code) != font->glyphs.end());
    }
    for (const auto& [key, amount] : font->kernings) {
        const uint32_t first = key >> 16;
        const uint32_t second = key & 0xFFFF;
        const auto found = font->kernings.find(first * 65536u + second);
        check(found != font->kernings.end() && found->second == amount);
    }
    check(font->kerningEnabled || font->kernings.empty());
    return 0;
}
