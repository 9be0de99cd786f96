// Fuzzes the sprite-sheet description reader: arbitrary bytes, read as the text or binary
// dictionary form, are the description "sheet.json" of a sheet over a fixture texture. Every
// load gives the sheet or an error object, and every frame it made answers imageNamed and
// frameRect in both modes with sizes that are never negative.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSpriteSheet.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Serves the input as "sheet.json" and the fixture texture as "sheet.png"; nothing else exists.
class InputLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        if (name != nullptr && std::strcmp(name->cString(), "sheet.json") == 0)
            return PuxNewDataFromBytes(input, uint32_t(inputSize));
        if (name != nullptr && std::strcmp(name->cString(), "sheet.png") == 0)
            return PuxResourceLoader::loadResource(PuxNew<PuxString>(GLOAMRUN_FIXTURES "/scene/sheet.png"),
                                                   flags);
        return PuxErrorWithFormat("File %@ not found.", name);
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && (std::strcmp(name->cString(), "sheet.json") == 0 ||
                                   std::strcmp(name->cString(), "sheet.png") == 0);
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    loader().input = bytes;
    loader().inputSize = size;
    PuxAutoreleaseScope scope;
    PuxSpriteSheet* sheet = PuxNew<PuxSpriteSheet>();
    PuxObject* result = sheet->loadNamed(PuxNew<PuxString>("sheet"), 0);
    check(result != nullptr);
    if (PuxIsError(result)) return 0;
    check(result == sheet && sheet->image != nullptr && sheet->frames != nullptr);
    for (const auto& item : *sheet->frames) {
        PuxImage* image = sheet->imageNamed(item.key(), true);
        check(image != nullptr);
        check(!(image->frameSize_.x < 0) && !(image->frameSize_.y < 0));
        for (int32_t mode : {0, 1}) {
            PuxPoint origin{};
            PuxPoint frameSize{};
            check(sheet->frameRect(item.key(), &origin, &frameSize, mode) == PuxStatusOk);
            check(!(frameSize.x < 0) && !(frameSize.y < 0));
        }
    }
    return 0;
}
