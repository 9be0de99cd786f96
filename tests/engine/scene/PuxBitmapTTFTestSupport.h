// What the TrueType font tests share: the test font (DejaVu Sans as Debian's fonts-dejavu-core
// installs it) and its bytes. Tests compare structure, never exact texels, because the font's
// glyph shapes may change between package versions.
#pragma once

class PuxData;
class PuxString;

// The installed test font's path, as an absolute name the resource loader reads directly.
PuxString* TrueTypeTestFontPath();
// The font's bytes, autoreleased; null when the file cannot be read.
PuxData* TrueTypeTestFontData();
