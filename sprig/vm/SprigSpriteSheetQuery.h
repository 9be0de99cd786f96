// The one question the service natives ask of the scene graph: whether a sprite sheet has an
// image of a given name ("assetexists"). The scene graph installs its answer at start-up; until
// then no sprite sheet is known, which suits tools and tests.
#pragma once

class PuxString;

namespace Sprig {

// True when the sheet of that name can be found or loaded and has a frame of that image name.
using SpriteSheetHasImageFunction = bool (*)(PuxString* sheet, PuxString* image);

// Installs the answer; null restores the default, which answers false.
void setSpriteSheetHasImage(SpriteSheetHasImageFunction function);

} // namespace Sprig
