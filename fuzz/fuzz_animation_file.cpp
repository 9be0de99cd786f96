// Fuzzes the animation-file reader: arbitrary bytes, read as the text or binary dictionary form,
// are the animation file "anim.json" of a sprite over the fixture sheet "hero". Every load gives a
// sprite or an error; every animation of a sprite then plays, steps a few frames and draws on the
// recording device, and sprites of the engine form are written back.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Serves the input as "anim.json" and the fixture sheet as "hero.json" and "hero.png".
class InputLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        const char* text = name != nullptr ? name->cString() : "";
        if (std::strcmp(text, "anim.json") == 0) return PuxNewDataFromBytes(input, uint32_t(inputSize));
        if (std::strcmp(text, "hero.json") == 0 || std::strcmp(text, "hero.png") == 0)
            return PuxResourceLoader::loadResource(
                PuxStringWithFormat("%s/scene/%s", GLOAMRUN_FIXTURES, text), flags);
        return PuxErrorWithFormat("File %@ not found.", name);
    }
    bool resourceExists(PuxString* name) override {
        const char* text = name != nullptr ? name->cString() : "";
        return std::strcmp(text, "anim.json") == 0 || std::strcmp(text, "hero.json") == 0 ||
               std::strcmp(text, "hero.png") == 0;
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
    PuxInitPlatformLayer();
    PuxGraphicsInstallDevice(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{}), 0);
    PuxSetResourceLoader(&loader());
    PuxSetSharedCache(new PuxCache());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    loader().input = bytes;
    loader().inputSize = size;
    PuxAutoreleaseScope scope;
    PuxObject* made = PuxAnimatedSprite::spriteFromFile(8, PuxNew<PuxString>("anim.json"),
                                                        PuxNew<PuxString>("hero"), nullptr, true);
    if (PuxIsError(made)) return 0;
    auto* sprite = static_cast<PuxAnimatedSprite*>(made);
    check(sprite->retainCount() == 1);
    if (sprite->animations != nullptr) {
        for (PuxString* name : *sprite->animations->allKeys(false)) {
            check(sprite->playAnimation(name, false, false) == PuxStatusOk);
            for (int32_t step = 0; step < 4; step++) {
                sprite->update(0.07f);
                sprite->stepFrames(step - 1);
                PuxMatrixStackReset();
                sprite->render();
            }
        }
    }
    if (sprite->sourceKind == 0) check(sprite->animationsDictionary() != nullptr);
    PuxRelease(sprite);
    return 0;
}
