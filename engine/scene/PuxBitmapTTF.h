// The pieces of TrueType fonts that stand apart from the font object: the style flags, opening a
// face, the kerning pairs, the packing step of the glyph atlas and the writers of its texels. The
// TrueType operations of PuxBitmapFont (PuxBitmapTTF.cpp) are built from them; tests drive them alone.
#pragma once

#include "engine/scene/PuxBitmapFont.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

class PuxData;
class PuxString;
struct FT_Bitmap_;

// The style flags of a TrueType font (PuxBitmapFont::styleFlags).
enum : uint32_t {
    PuxTrueTypeFaceIndexMask = 0x0F,         // the face index passed to FreeType
    PuxTrueTypeLightHinting = 0x10,          // glyphs load with light hinting
    PuxTrueTypeMissingFileTolerated = 0x200, // an unreadable font file leaves the font without a face
    PuxTrueTypeFractionalScale = 0x400,      // the render scale keeps its fraction
};

// A new face holder (count 1) over the bytes, which it retains, with the face index flags & 0xF;
// or the error (autoreleased, like every error) "PuxBitmapTTF: Can't create font library" or
// "PuxBitmapTTF: Can't open <name> style <n>".
PuxObject* PuxBitmapTTFOpenFace(PuxString* name, PuxData* data, uint32_t styleFlags);

// Stores the face's kerning of every pair (a in first, b in second) that is not 0, in whole pixels,
// under a × 65536 + b; a pair already in the table keeps its amount.
void PuxBitmapTTFAddKerningPairs(PuxFreetypeFont* face, const std::unordered_set<uint32_t>& first,
                                 const std::unordered_set<uint32_t>& second,
                                 std::unordered_map<uint32_t, int32_t>& table);

// Copies a rectangle of `width` × `rows` texels; row lengths are in texels.
void PuxCopyPixelRect(uint8_t* destination, int32_t destinationRowLength, const uint8_t* source,
                      int32_t sourceRowLength, int32_t destinationX, int32_t destinationY, int32_t sourceX,
                      int32_t sourceY, int32_t width, int32_t rows, int32_t bytesPerTexel);

// The top-left corner of a glyph's cell in the atlas.
struct PuxGlyphCell {
    int32_t x;
    int32_t y;
};

// The packing step of the atlas: cells of (bitmap width + left + right margin) × (bitmap height +
// top + bottom margin) texels go left to right in rows no wider than the limit, with `gap` texels
// between cells, between rows, before the first cell of a row and above the first row. The cursor
// carries from one build to the next; the needed size grows with every cell placed.
class PuxGlyphPacker {
public:
    PuxGlyphPacker(int32_t limit, int32_t gap, PuxGlyphMargins margins);

    // A fresh cursor: the first cell goes to (gap, gap).
    void startFresh();
    // Continues from a cursor kept by an earlier build.
    void resume(int32_t x, int32_t rowY, int32_t nextRowY);
    // The cell of a bitmap of the size; a bitmap of width 0 takes no room.
    PuxGlyphCell place(int32_t width, int32_t height);

    int32_t limit;
    int32_t gap;
    PuxGlyphMargins margins;
    int32_t x = 0;
    int32_t rowY = 0;
    int32_t nextRowY = 0;
    // Start at the limit's width and 256 rows; the atlas is made at least this large.
    int32_t neededWidth;
    int32_t neededHeight = 256;
};

// The smallest power of two not below the value (1 for values below 2).
int32_t PuxGlyphAtlasPowerOfTwo(int32_t value);

// The mapped texels of the atlas: RGBA8 rows of `width` texels.
struct PuxAtlasTexels {
    uint8_t* texels;
    int32_t width;
    int32_t height;
};

// A plain glyph at (x, y): white texels with the bitmap's coverage as alpha. Bitmaps that are not
// 8-bit grey are converted first; a 1-bit pixel that is set counts as full coverage. Rows are
// addressed through the pitch, which is negative for bitmaps stored bottom-up. Texels outside the
// atlas are not written. False when FreeType cannot convert the bitmap.
bool PuxBitmapTTFDrawGlyph(const PuxAtlasTexels& atlas, int32_t x, int32_t y, const FT_Bitmap_& bitmap);
// An outlined glyph at (x, y): the stroke's coverage as black texels, then the glyph's own bitmap
// blended over them in white, (dx, dy) further in. Nothing is written outside the stroke's
// rectangle or the atlas. False when FreeType cannot convert a bitmap.
bool PuxBitmapTTFDrawOutlinedGlyph(const PuxAtlasTexels& atlas, int32_t x, int32_t y,
                                   const FT_Bitmap_& stroke, const FT_Bitmap_& glyph, int32_t dx, int32_t dy);
