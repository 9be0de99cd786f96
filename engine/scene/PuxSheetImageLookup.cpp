// The default sheet-image lookup over the scene graph's sprite sheets and texture images, and the
// slot through which the game replaces it.
#include "engine/scene/PuxSheetImageLookup.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <cstring>

namespace {

// Null means no replacement is installed, and the default lookup is used.
PuxSheetImageLookupFunction installedLookup = nullptr;

PuxObject* textureImage(PuxString* name) {
    return PuxImage::imageWithTextureNamed(name, PuxTextureOptions{});
}

// The frame from the sheet, or from the first of its digit-suffixed variants that has it.
PuxObject* imageFromSheet(PuxString* sheetName, PuxString* imageName, bool quiet) {
    PuxObject* sheet = PuxSpriteSheet::sheetNamed(sheetName, true);
    // A sheet that loads answers directly, even when it lacks the frame; the variants are tried
    // only when the base sheet fails to load, so "ui" leads to "ui0" through "ui9".
    if (!PuxIsError(sheet)) return static_cast<PuxSpriteSheet*>(sheet)->imageNamed(imageName, quiet);
    for (int32_t digit = 0; digit <= 9; digit++) {
        PuxObject* variant = PuxSpriteSheet::sheetNamed(PuxStringWithFormat("%@%i", sheetName, digit), true);
        if (PuxIsError(variant)) continue;
        // Variants are always queried quietly, whatever the caller asked for.
        PuxImage* image = static_cast<PuxSpriteSheet*>(variant)->imageNamed(imageName, true);
        if (image != nullptr) return image;
    }
    return PuxErrorWithFormat("Can't load image %@:%@", sheetName, imageName);
}

} // namespace

void PuxSetSheetImageLookup(PuxSheetImageLookupFunction lookup) {
    installedLookup = lookup;
}

PuxObject* PuxLoadSheetImage(PuxString* sheetName, PuxString* imageName, bool quiet) {
    PuxSheetImageLookupFunction lookup =
        installedLookup != nullptr ? installedLookup : PuxDefaultLoadSheetImage;
    return lookup(sheetName, imageName, quiet);
}

PuxObject* PuxDefaultLoadSheetImage(PuxString* sheetName, PuxString* imageName, bool quiet) {
    if (imageName == nullptr) return PuxErrorWithFormat("Image name is null");
    // A hot-load file is tried first as a plain texture; if that fails, the normal lookup follows.
    if (PuxIsHotloadFile(imageName)) {
        PuxObject* hotloaded = textureImage(imageName);
        if (!PuxIsError(hotloaded)) return hotloaded;
    }
    if (sheetName != nullptr) return imageFromSheet(sheetName, imageName, quiet);
    // With no sheet name, "sheet:image" is split at the first colon: "ui:button:big" gives the
    // sheet "ui" and the image "button:big", and the recursive call then goes to the sheet path.
    const char* colon = std::strchr(imageName->cString(), ':');
    if (colon == nullptr) {
        PuxObject* image = textureImage(imageName);
        if (!PuxIsError(image)) return image;
        // A quiet lookup answers the texture loader's own error; otherwise a new error names the
        // image.
        return quiet ? image : PuxErrorWithFormat("Can't load image %@", imageName);
    }
    const int32_t split = int32_t(colon - imageName->cString());
    PuxString* sheetPart = PuxNew<PuxString>(imageName->cString(), split);
    PuxString* imagePart = PuxNew<PuxString>(colon + 1);
    return PuxDefaultLoadSheetImage(sheetPart, imagePart, quiet);
}

// Errors and answers that are not images both become null.
PuxImage* PuxImageFromLookup(PuxObject* answer) {
    if (PuxIsError(answer) || answer->typeId() != PuxTypeImage) return nullptr;
    return static_cast<PuxImage*>(answer);
}
