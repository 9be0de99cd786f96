// The parts of the TrueType glyph atlas that work without a font object: opening faces, kerning
// pairs, rectangle copies, the packing step and the writers that turn FreeType bitmaps into RGBA8
// texels (8-bit grey, 1-bit and other depths, rows stored top-down or bottom-up).
#include "engine/scene/PuxBitmapTTF.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxFreetypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cstring>
#include <vector>

// Opening fails without a face to clean up when the data or its bytes are missing, or when
// FreeType rejects them; all these cases share the same message. Example: styleFlags 0x412 opens
// face index 2.
PuxObject* PuxBitmapTTFOpenFace(PuxString* name, PuxData* data, uint32_t styleFlags) {
    FT_Library library = PuxFreetypeLibrary();
    if (library == nullptr) return PuxErrorWithFormat("PuxBitmapTTF: Can't create font library");
    // Only the low four bits pick the face, so indices 0 to 15 can be reached; hinting and scale
    // bits in the same word do not affect opening.
    const int32_t style = int32_t(styleFlags & PuxTrueTypeFaceIndexMask);
    FT_Face face = nullptr;
    if (data == nullptr || data->bytes == nullptr ||
        FT_New_Memory_Face(library, data->bytes, FT_Long(data->length), style, &face) != 0)
        return PuxErrorWithFormat("PuxBitmapTTF: Can't open %@ style %d", name, style);
    PuxFreetypeFont* holder = PuxNewKept<PuxFreetypeFont>();
    // The face is already open at this point, so it is closed before the error is returned;
    // otherwise nothing would hold it.
    if (holder == nullptr) {
        FT_Done_Face(face);
        return PuxErrorWithFormat("PuxBitmapTTF: Can't open %@ style %d", name, style);
    }
    // The holder takes the face and a reference to the bytes only after both steps have succeeded.
    // FreeType reads from those bytes while the face exists, so they must stay alive alongside it.
    holder->fontFile = PuxRetain(data);
    holder->ftFace = face;
    return holder;
}

void PuxBitmapTTFAddKerningPairs(PuxFreetypeFont* face, const std::unordered_set<uint32_t>& first,
                                 const std::unordered_set<uint32_t>& second,
                                 std::unordered_map<uint32_t, int32_t>& table) {
    // With no face, or with an empty side, no pair can form, and the table is left as it was.
    if (face == nullptr || face->ftFace == nullptr || first.empty() || second.empty()) return;
    FT_Face ftFace = face->ftFace;
    // Each code's glyph index is looked up once rather than once per pair.
    std::vector<std::pair<uint32_t, FT_UInt>> seconds;
    seconds.reserve(second.size());
    for (uint32_t code : second)
        seconds.emplace_back(code, FT_Get_Char_Index(ftFace, code));
    // Each first code's glyph index is looked up once and tested against every second. A code with
    // no glyph gives index 0, which is still passed to FreeType.
    for (uint32_t a : first) {
        const FT_UInt left = FT_Get_Char_Index(ftFace, a);
        for (const auto& [b, right] : seconds) {
            FT_Vector kerning{0, 0};
            // A pair whose lookup fails is skipped, not stored as 0.
            if (FT_Get_Kerning(ftFace, left, right, FT_KERNING_DEFAULT, &kerning) != 0) continue;
            // FreeType gives 26.6 fixed point, and the integer division truncates toward zero: 160
            // becomes 2 pixels and -100 becomes -1.
            const int32_t amount = int32_t(kerning.x / 64);
            // The key is computed in unsigned 32-bit arithmetic, e.g. a 65 and b 86 give 65 ×
            // 65536 + 86 = 4259926. emplace never replaces an amount already stored under that
            // key.
            if (amount != 0) table.emplace(a * 65536u + b, amount);
        }
    }
}

void PuxCopyPixelRect(uint8_t* destination, int32_t destinationRowLength, const uint8_t* source,
                      int32_t sourceRowLength, int32_t destinationX, int32_t destinationY, int32_t sourceX,
                      int32_t sourceY, int32_t width, int32_t rows, int32_t bytesPerTexel) {
    // A rectangle with no width or rows, or a texel size of 0, copies nothing.
    if (width <= 0 || rows <= 0 || bytesPerTexel <= 0) return;
    // Each row is one contiguous run, so one memcpy per row is enough. Offsets are computed in
    // size_t: with row length 512, 4 bytes per texel and destination (10, 3), the first row starts
    // at (3 × 512 + 10) × 4 = 6184 bytes.
    const size_t rowBytes = size_t(width) * size_t(bytesPerTexel);
    for (int32_t row = 0; row < rows; row++) {
        uint8_t* to =
            destination + (size_t(destinationY + row) * size_t(destinationRowLength) + size_t(destinationX)) *
                              size_t(bytesPerTexel);
        const uint8_t* from = source + (size_t(sourceY + row) * size_t(sourceRowLength) + size_t(sourceX)) *
                                           size_t(bytesPerTexel);
        // As memcpy requires, a source row and its destination row must not overlap.
        std::memcpy(to, from, rowBytes);
    }
}

// neededWidth starts at the limit, so the atlas is never narrower than a full row, even before any
// cell is placed.
PuxGlyphPacker::PuxGlyphPacker(int32_t limit, int32_t gap, PuxGlyphMargins margins)
    : limit(limit), gap(gap), margins(margins), neededWidth(limit) {
    startFresh();
}

// x and rowY start one gap in from the edges. nextRowY starts at 0 and is raised by the first
// non-empty cell of the row.
void PuxGlyphPacker::startFresh() {
    x = gap;
    rowY = gap;
    nextRowY = 0;
}

// The three saved cursor values put the next cell after the last one placed in an earlier build,
// instead of at (gap, gap).
void PuxGlyphPacker::resume(int32_t cursorX, int32_t cursorRowY, int32_t cursorNextRowY) {
    x = cursorX;
    rowY = cursorRowY;
    nextRowY = cursorNextRowY;
}

PuxGlyphCell PuxGlyphPacker::place(int32_t width, int32_t height) {
    const int32_t horizontal = margins.left + margins.right;
    const int32_t vertical = margins.top + margins.bottom;
    // The cell plus its trailing gap must fit within the limit, and the sum is taken in 64 bits.
    // The test runs before the width check, so even an empty bitmap can move the cursor to the
    // next row. Example: limit 256, gap 2, margins 1 + 1, x 200, width 60: 200 + 60 + 2 + 2 = 264
    // > 256, so the cell goes to (2, nextRowY).
    if (int64_t{x} + width + horizontal + gap > limit) {
        x = gap;
        rowY = nextRowY;
    }
    const PuxGlyphCell cell{x, rowY};
    // A width-0 bitmap is given the cursor's position but neither advances it nor grows the needed
    // size.
    if (width != 0) {
        x += width + horizontal + gap;
        // nextRowY tracks the bottom of the tallest cell in the row plus the gap, so the next row
        // clears all of them. Example: rowY 2, height 20, margins 1 and 1, gap 2: 2 + 20 + 2 + 2 =
        // 26.
        nextRowY = std::max(nextRowY, rowY + height + vertical + gap);
        // Both needed sizes only grow, so after a build they cover every cell placed so far.
        neededWidth = std::max(neededWidth, x);
        neededHeight = std::max(neededHeight, nextRowY);
    }
    return cell;
}

// Doubling runs in 64 bits, and the result is capped at 2^30. Examples: 300 gives 512, 256 stays
// 256, and 0 or a negative value gives 1.
int32_t PuxGlyphAtlasPowerOfTwo(int32_t value) {
    int64_t power = 1;
    while (power < value)
        power *= 2;
    return int32_t(std::min<int64_t>(power, int64_t{1} << 30));
}

namespace {

// A FreeType bitmap seen as rows of 8-bit values from the top row down, converted when it is not
// 8-bit grey; `levels` is its number of grey levels.
class GreyRows {
public:
    // converted is initialised before any branch, so the destructor can always test its buffer.
    // The conversion uses alignment 1, so converted rows are packed with no padding.
    explicit GreyRows(const FT_Bitmap& source) {
        FT_Bitmap_Init(&converted);
        if (source.pixel_mode == FT_PIXEL_MODE_GRAY) {
            bitmap = &source;
        } else if (FT_Library library = PuxFreetypeLibrary();
                   library != nullptr && FT_Bitmap_Convert(library, &source, &converted, 1) == 0) {
            bitmap = &converted;
        } else {
            // On failure, bitmap stays null, so width() and rows() report 0; callers test ok()
            // before drawing.
            failed = true;
        }
    }
    ~GreyRows() {
        // Only a successful conversion allocates a buffer to free. The source bitmap belongs to
        // the caller and is never freed here.
        if (converted.buffer != nullptr) FT_Bitmap_Done(PuxFreetypeLibrary(), &converted);
    }
    GreyRows(const GreyRows&) = delete;
    GreyRows& operator=(const GreyRows&) = delete;

    bool ok() const { return !failed; }
    int32_t width() const {
        return bitmap != nullptr && bitmap->buffer != nullptr ? int32_t(bitmap->width) : 0;
    }
    int32_t rows() const {
        return bitmap != nullptr && bitmap->buffer != nullptr ? int32_t(bitmap->rows) : 0;
    }

    // A negative pitch stores the rows bottom-up: the buffer starts with the last row.
    const uint8_t* row(int32_t index) const {
        const int64_t pitch = bitmap->pitch;
        // Example: 10 rows with pitch -8: row 0 is the tenth stored row, at byte 9 × 8 = 72.
        const int64_t stored = pitch >= 0 ? index : int64_t(bitmap->rows) - 1 - index;
        return bitmap->buffer + stored * (pitch >= 0 ? pitch : -pitch);
    }

    // The value as coverage 0 to 255: 256-level bitmaps as they are, 1-bit ones 255 for a set
    // pixel, other depths scaled to the full range.
    uint8_t coverage(int32_t rowIndex, int32_t column) const {
        const uint32_t value = row(rowIndex)[column];
        const uint32_t levels = bitmap->num_grays;
        // Converted 1-bit bitmaps hold 0 or 1 with two levels, so a set pixel gives 1 × 255 / 1 =
        // 255. With 4 levels, a value of 1 gives 85 and a value of 3 gives 255.
        if (levels == 256 || levels < 2) return uint8_t(value);
        return uint8_t(std::min<uint32_t>(255, value * 255 / (levels - 1)));
    }

private:
    const FT_Bitmap* bitmap = nullptr;
    FT_Bitmap converted;
    bool failed = false;
};

// The part of a w × h rectangle at (x, y) that lies inside the bounds, as ranges of its own rows
// and columns.
struct Clip {
    int32_t firstRow, endRow, firstColumn, endColumn;
};

// The bounds are in atlas coordinates. Subtracting x or y turns them into the rectangle's own
// indices, which are then clamped to its size. Example: x -3, width 10, left 0, right 64 gives
// columns 3 to 10. A rectangle wholly outside the bounds gets an empty range.
Clip clipTo(int32_t x, int32_t y, int32_t width, int32_t rows, int32_t left, int32_t top, int32_t right,
            int32_t bottom) {
    Clip clip;
    clip.firstRow = int32_t(std::clamp<int64_t>(int64_t{top} - y, 0, rows));
    clip.endRow = int32_t(std::clamp<int64_t>(int64_t{bottom} - y, 0, rows));
    clip.firstColumn = int32_t(std::clamp<int64_t>(int64_t{left} - x, 0, width));
    clip.endColumn = int32_t(std::clamp<int64_t>(int64_t{right} - x, 0, width));
    return clip;
}

// Each RGBA8 texel takes four bytes, and the offset is built in size_t.
uint8_t* texelAt(const PuxAtlasTexels& atlas, int32_t x, int32_t y) {
    return atlas.texels + (size_t(y) * size_t(atlas.width) + size_t(x)) * 4;
}

} // namespace

// Every texel in the clipped range is overwritten, not blended, so anything drawn there before is
// lost.
bool PuxBitmapTTFDrawGlyph(const PuxAtlasTexels& atlas, int32_t x, int32_t y, const FT_Bitmap_& bitmap) {
    const GreyRows grey(bitmap);
    if (!grey.ok()) return false;
    const Clip clip = clipTo(x, y, grey.width(), grey.rows(), 0, 0, atlas.width, atlas.height);
    for (int32_t i = clip.firstRow; i < clip.endRow; i++)
        for (int32_t j = clip.firstColumn; j < clip.endColumn; j++) {
            uint8_t* texel = texelAt(atlas, x + j, y + i);
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = grey.coverage(i, j);
        }
    return true;
}

bool PuxBitmapTTFDrawOutlinedGlyph(const PuxAtlasTexels& atlas, int32_t x, int32_t y,
                                   const FT_Bitmap_& stroke, const FT_Bitmap_& glyph, int32_t dx,
                                   int32_t dy) {
    // Both bitmaps are converted before any texel is written, so a failed conversion leaves the
    // atlas unchanged.
    const GreyRows outline(stroke);
    const GreyRows inner(glyph);
    if (!outline.ok() || !inner.ok()) return false;
    const int32_t width = outline.width();
    const int32_t rows = outline.rows();
    Clip clip = clipTo(x, y, width, rows, 0, 0, atlas.width, atlas.height);
    for (int32_t i = clip.firstRow; i < clip.endRow; i++)
        for (int32_t j = clip.firstColumn; j < clip.endColumn; j++) {
            uint8_t* texel = texelAt(atlas, x + j, y + i);
            // In the first pass, the stroke replaces the texels under its rectangle with black at
            // the stroke's coverage.
            texel[0] = texel[1] = texel[2] = 0;
            texel[3] = outline.coverage(i, j);
        }
    // The glyph is blended only where the outline's rectangle is, so that it can never reach into a
    // neighbour's cell.
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, 0);
    const int32_t right = int32_t(std::min<int64_t>(int64_t{x} + width, atlas.width));
    const int32_t bottom = int32_t(std::min<int64_t>(int64_t{y} + rows, atlas.height));
    const int32_t glyphX = x + dx;
    const int32_t glyphY = y + dy;
    // The second pass is limited to the stroke's rectangle cut to the atlas, with the glyph offset
    // by (dx, dy). Example: x 10, stroke width 20 (so right is 30), dx 2, glyph width 20: the
    // glyph starts at column 12, so only its columns 0 to 17 are drawn.
    clip = clipTo(glyphX, glyphY, inner.width(), inner.rows(), left, top, right, bottom);
    for (int32_t i = clip.firstRow; i < clip.endRow; i++)
        for (int32_t j = clip.firstColumn; j < clip.endColumn; j++) {
            uint8_t* texel = texelAt(atlas, glyphX + j, glyphY + i);
            const uint32_t c = inner.coverage(i, j);
            for (int32_t channel = 0; channel < 3; channel++)
                texel[channel] = uint8_t((c * 255 + texel[channel] * (255 - c)) >> 8);
            // Alpha keeps the stroke's alpha weighted by 255 - c and adds c² for the glyph.
            // Example: stroke alpha 255 and c 128 give (32385 + 16384) >> 8 = 190.
            texel[3] = uint8_t((texel[3] * (255 - c) + c * c) >> 8);
        }
    return true;
}
