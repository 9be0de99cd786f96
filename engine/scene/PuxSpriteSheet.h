// Sprite sheets: one texture atlas "<name>.png" with a JSON description of named frames in one of
// four layouts. The shared cache owns the sheets (it makes them through the loader installed here);
// a sheet hands out PuxImage nodes that show one frame.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxStatus.h"

#include <cstdint>

class PuxDictionary;
class PuxImage;
class PuxString;

// What the sprite editor writes as meta "app" in its JSON exports: the description of a sheet
// whose metadata carries it (and no "format" or version 1.0) is read in the editor's hash layout.
inline constexpr const char* PuxSpriteSheetEditorApp = "http://www.aseprite.org/";

// One frame of a sheet, in sheet units (file pixels divided by the sheet's scale).
class PuxSpriteSheetFrame : public PuxObject {
public:
    const char* className() override;

    // The frame's rectangle in the texture: origin, and origin plus size.
    PuxRect textureRect{};
    // From the untrimmed source's left edge to the stored pixels' left edge.
    float offsetX = 0;
    // From the stored pixels' bottom edge to the untrimmed source's bottom edge.
    float offsetY = 0;
    float sourceWidth = 0;
    float sourceHeight = 0;
    // The stored pixels inside the untrimmed source, origin and origin plus size; zero when the
    // layout does not say.
    PuxRect trimRect{};
};

class PuxSpriteSheet : public PuxObject {
public:
    PuxSpriteSheet();
    ~PuxSpriteSheet() override;
    const char* className() override;

    // Loads "<name>.png" and the description "<name>.json" (its first existing quality variant)
    // into this fresh sheet. Answers the sheet, or the error object of the texture, of the
    // resource reader or of a description that is not valid. The flag is not used.
    PuxObject* loadNamed(PuxString* name, int32_t flag);
    // The cached sheet of a name, loaded when missing, or the cache's error object (null when the
    // cache holds something else under the name).
    static PuxObject* sheetNamed(PuxString* name, bool quiet);

    // A new autoreleased image of a frame, centred, or null when the sheet has no such frame (an
    // error line unless quiet). A name ending in "_en" is first looked up in the current language;
    // a bare name is also found when the description lists it with ".png".
    PuxImage* imageNamed(PuxString* frameName, bool quiet);
    // The frame's origin and size: in sheet units, or in the loaded texture's pixels for mode 1.
    // 1 without either output (quietly) or without the frame (with the error line); else 0.
    puxstatus frameRect(PuxString* frameName, PuxPoint* origin, PuxPoint* size, int32_t mode);

    // "<name>.png".
    PuxString* textureName = nullptr;
    // An image of the whole texture, made at load; frame images reuse its texture name.
    PuxImage* image = nullptr;
    // Content scale of the loaded description's quality variant.
    float scale = 1;
    // Frame name → PuxSpriteSheetFrame.
    PuxDictionary* frames = nullptr;
};

// Makes PuxCache::getSpriteSheet build sheets: a new sheet passed through loadNamed. sheetNamed
// installs it on first use; the scene graph's start-up installs it before anything is preloaded.
void PuxInstallSpriteSheetLoader();

// True when the sheet of that name loads and has a frame of that name (asked quietly).
bool PuxSpriteSheetHasImage(PuxString* sheetName, PuxString* frameName);

// "{{x,y},{w,h}}" as (x, y, x + w, y + h); zeros for null or text without all four numbers.
PuxRect PuxRectFromFrameString(PuxString* text);
