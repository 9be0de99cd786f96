// Sheet images: a hot-loaded loose file wins over the sheet's frame; a sheet that lacks the frame
// may have numbered siblings ("name0" to "name9") that hold it.

#include "game/GameSheetImage.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <cstring>

namespace {

// The loose texture of a hot-loaded name, or null when the name is not hot-loaded or fails.
PuxObject* hotloadedImage(PuxString* name) {
    if (!PuxIsHotloadFile(name)) return nullptr;
    PuxObject* loose = PuxImage::imageWithTextureNamed(name, PuxTextureOptions{});
    return PuxIsError(loose) ? nullptr : loose;
}

PuxSpriteSheet* existingSheet(PuxString* sheetName) {
    PuxObject* sheet = PuxSpriteSheet::sheetNamed(sheetName, true);
    return sheet != nullptr && sheet->typeId() == PuxTypeSpriteSheet ? static_cast<PuxSpriteSheet*>(sheet)
                                                                     : nullptr;
}

} // namespace

PuxObject* GameLoadSheetImage(PuxString* sheet, PuxString* name, bool quiet) {
    if (name == nullptr) return PuxErrorWithFormat("Image name is null");
    if (PuxObject* loose = hotloadedImage(name)) return loose;

    PuxString* sheetName = sheet;
    PuxString* imageName = name;
    if (sheetName == nullptr) {
        const char* text = name->cString();
        if (text == nullptr || std::strchr(text, ':') == nullptr) {
            PuxObject* loose = PuxImage::imageWithTextureNamed(name, PuxTextureOptions{});
            if (!PuxIsError(loose) || quiet) return loose;
            return PuxErrorWithFormat("Can't load image %@", name);
        }
        PuxArray<PuxString*>* pieces = name->splitByChar(':');
        sheetName = pieces->objectAtIndex(0);
        imageName = pieces->objectAtIndex(1);
        if (PuxObject* loose = hotloadedImage(imageName)) return loose;
    }

    if (PuxSpriteSheet* found = existingSheet(sheetName)) return found->imageNamed(imageName, quiet);
    for (int32_t digit = 0; digit <= 9; digit++) {
        PuxSpriteSheet* numbered = existingSheet(PuxStringWithFormat("%@%i", sheetName, digit));
        if (numbered == nullptr) continue;
        if (PuxImage* image = numbered->imageNamed(imageName, true)) return image;
    }
    return PuxErrorWithFormat("Can't load image %@:%@", sheetName, imageName);
}
