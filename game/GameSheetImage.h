// Loading of named images for the game: a frame of a sprite sheet named by its sheet, or written
// "sheet:image", or a loose texture. The scene's images, the map's markers and the entities'
// sprites all go through it, so hot-loaded files replace sheet frames everywhere at once.
#pragma once

class PuxObject;
class PuxString;

// The image (autoreleased), null when the sheet exists without that frame, or an error object.
// quiet keeps a missing frame out of the log and hands back a failed loose texture as it is.
PuxObject* GameLoadSheetImage(PuxString* sheet, PuxString* name, bool quiet);
