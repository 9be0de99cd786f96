// What the `assetgen` tool makes of read art: the cells laid out on one image, the image's pixels
// and PNG file (through the imaging interfaces), the sprite sheet's JSON description in the sprite
// editor's hash form (frame tags included, so that the same file serves as an animation file), and
// the bitmap font's text control file.
#pragma once

#include "tools/assetgen/ArtText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ArtText {

struct ArtImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // The top-left corner of each frame's cell, in frame order.
    std::vector<std::pair<int, int>> cells;
};

// Lays the frames out left to right, top to bottom, `columns` to a row (fewer when there are
// fewer frames). Grid cells touch, so that cell index and position follow from the cell size
// alone; sheet and font cells keep one transparent pixel between them, so that filtering at a
// frame's edge never reaches its neighbour. False, with error naming the file, when the image
// would pass maximumImageSide.
bool layOutArt(const std::string& fileName, const Art& art, ArtImage& image, std::string& error);

// The PNG file of the image (8-bit RGBA); false with the reason in error.
bool encodePng(const ArtImage& image, std::string& png, std::string& error);

// The description of the sheet named sheetName, whose texture is sheetName.png. It names the sheet
// as well, so that an animation file read from it finds its sheet without being told.
std::string sheetDescription(const Art& art, const ArtImage& image, const std::string& sheetName);

// The font's control file: face, line height and base from the cell height, the page imageFile,
// one char line per glyph (advance = cell width).
std::string fontDescription(const Art& art, const ArtImage& image, const std::string& faceName,
                            const std::string& imageFile);

} // namespace ArtText
