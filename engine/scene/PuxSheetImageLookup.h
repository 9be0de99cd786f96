// The lookup that animated sprites and animation files use to find a frame's picture by sheet and
// name. The game installs its own lookup over it; until then the scene graph's default answers on
// the scene graph's own sprite sheets and texture images.
#pragma once

class PuxImage;
class PuxObject;
class PuxString;

// (sheet name or null, image name, quiet) → a PuxImage, null, or an error object.
using PuxSheetImageLookupFunction = PuxObject* (*)(PuxString* sheetName, PuxString* imageName, bool quiet);

// Installs a lookup; null restores the default.
void PuxSetSheetImageLookup(PuxSheetImageLookupFunction lookup);
// The installed lookup's answer.
PuxObject* PuxLoadSheetImage(PuxString* sheetName, PuxString* imageName, bool quiet);

// The default: "Image name is null" for no name; a hot-load file is loaded as a plain texture
// first. Without a sheet, a name without ":" is a texture image (failure: the texture's own error
// when quiet, else "Can't load image %@") and "sheet:image" is split at the colon. With a sheet
// that loads, its frame of that name (null when it has none); else the sheet's name followed by a
// digit 0 to 9, the first that has the frame; none: "Can't load image %@:%@".
PuxObject* PuxDefaultLoadSheetImage(PuxString* sheetName, PuxString* imageName, bool quiet);

// The image of a lookup's answer; null for null, an error or any other object.
PuxImage* PuxImageFromLookup(PuxObject* answer);
