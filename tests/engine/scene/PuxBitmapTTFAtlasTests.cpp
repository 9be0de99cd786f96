// The TrueType atlas pieces on their own: the packing step with chosen sizes, the texel writers
// with hand-made FreeType bitmaps (8-bit grey, 1-bit, rows stored bottom-up, clipping), the
// rectangle copy, opening faces and the kerning pairs of the test font.
#include "engine/scene/PuxBitmapTTF.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxFreetypeFont.h"
#include "tests/engine/scene/PuxBitmapTTFTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// An atlas of RGBA8 texels with a guard block on each side, so that any write outside it shows.
class GuardedAtlas {
public:
    // The block holds the atlas and 64 guard bytes on each side, all set to 0x5A, so untouched
    // texels also read as 0x5A.
    GuardedAtlas(int32_t width, int32_t height)
        : width(width), height(height), block(size_t(width) * size_t(height) * 4 + 2 * guard, 0x5A) {}

    // The texel pointer skips the front guard, so the code under test only sees the atlas part of
    // the block.
    PuxAtlasTexels texels() { return PuxAtlasTexels{block.data() + guard, width, height}; }
    std::array<uint8_t, 4> at(int32_t x, int32_t y) const {
        // Texels are stored row by row at 4 bytes each, so (x, y) starts at byte (y × width + x) ×
        // 4.
        const uint8_t* texel = block.data() + guard + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {texel[0], texel[1], texel[2], texel[3]};
    }
    // Checks both guards byte by byte from the two ends of the block; one changed byte is enough
    // to fail.
    bool guardsIntact() const {
        for (size_t i = 0; i < guard; i++)
            if (block[i] != 0x5A || block[block.size() - 1 - i] != 0x5A) return false;
        return true;
    }
    // Only the atlas part is filled; the guards keep their 0x5A.
    void fill(uint8_t value) { std::fill(block.begin() + guard, block.end() - guard, value); }

    int32_t width;
    int32_t height;

private:
    // 64 guard bytes are 16 texels on each side.
    static constexpr size_t guard = 64;
    std::vector<uint8_t> block;
};

// Wraps the caller's storage without copying it, so the storage must outlive the bitmap;
// FT_Bitmap_Init zeroes the other fields first.
FT_Bitmap greyBitmap(std::vector<uint8_t>& storage, int32_t width, int32_t rows, int32_t pitch) {
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = unsigned(width);
    bitmap.rows = unsigned(rows);
    bitmap.pitch = pitch;
    bitmap.buffer = storage.data();
    // 256 grey levels: one byte of coverage per pixel.
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    return bitmap;
}

using Texel = std::array<uint8_t, 4>;

} // namespace

// An atlas width of 4096 with a gap of 4: each 100-wide cell takes 104, so cell i starts at x = 4
// + 104 × i and the last of 39 starts at 3956.
TEST(GlyphPackerTest, HundredTexelGlyphsFillARowOf39ThenWrap) {
    PuxGlyphPacker packer(4096, 4, PuxGlyphMargins{});
    for (int32_t i = 0; i < 39; i++) {
        const PuxGlyphCell cell = packer.place(100, 20);
        EXPECT_EQ(cell.x, 4 + 104 * i) << "glyph " << i;
        EXPECT_EQ(cell.y, 4);
    }
    // After 39 cells the cursor is at 4 + 39 × 104 = 4060; another 100 would end at 4160, past
    // 4096, so the next cell opens a new row.
    EXPECT_EQ(packer.x, 4060);
    const PuxGlyphCell wrapped = packer.place(100, 20);
    EXPECT_EQ(wrapped.x, 4);
    // The new row starts at the old row's y of 4, plus its height of 20, plus the gap of 4, which
    // is 28.
    EXPECT_EQ(wrapped.y, 4 + 20 + 4);
    EXPECT_EQ(packer.neededWidth, 4096);
    // The needed height stays at 256 while every row ends above it.
    EXPECT_EQ(packer.neededHeight, 256);
}

TEST(GlyphPackerTest, MarginsWidenCellsAndRowsTakeTheTallestCell) {
    // Margins are top 1, left 2, bottom 3, right 4: width grows by 2 + 4 and height by 1 + 3, with
    // a gap of 8.
    PuxGlyphPacker packer(64, 8, PuxGlyphMargins{1, 2, 3, 4});
    EXPECT_EQ(packer.place(10, 5).x, 8);
    // 8 + 10 + 2 + 4 + 8
    EXPECT_EQ(packer.place(10, 30).x, 32);
    // The taller cell decides the next row: 8 + 30 + 1 + 3 + 8 = 50.
    EXPECT_EQ(packer.nextRowY, 8 + 30 + 1 + 3 + 8);
    // 56 + 10 + 6 + 8 > 64: a new row under the tallest cell.
    const PuxGlyphCell next = packer.place(10, 5);
    EXPECT_EQ(next.x, 8);
    // The new row starts at the nextRowY of 50 left by the tallest cell of the row before, not at
    // the height of the last cell.
    EXPECT_EQ(next.y, 50);
}

TEST(GlyphPackerTest, EmptyBitmapsTakeNoRoomAndTheCursorResumes) {
    PuxGlyphPacker packer(4096, 4, PuxGlyphMargins{});
    // Empty cells do not move the cursor, so both get x 4, and they open no row.
    EXPECT_EQ(packer.place(0, 0).x, 4);
    EXPECT_EQ(packer.place(0, 0).x, 4);
    EXPECT_EQ(packer.nextRowY, 0);
    PuxGlyphPacker later(4096, 4, PuxGlyphMargins{});
    // resume restores a cursor, here at (300, 40) with the next row at 90; a 10 × 10 cell lands at
    // the cursor, and nextRowY stays 90 because 40 + 10 + 4 = 54 is smaller.
    later.resume(300, 40, 90);
    const PuxGlyphCell cell = later.place(10, 10);
    EXPECT_EQ(cell.x, 300);
    EXPECT_EQ(cell.y, 40);
    EXPECT_EQ(later.nextRowY, 90);
}

TEST(GlyphPackerTest, RowsPastTheStartHeightRaiseTheNeededHeight) {
    PuxGlyphPacker packer(4096, 4, PuxGlyphMargins{});
    // A 300-tall row needs 4 + 300 + 4 = 308, more than the starting 256.
    packer.place(4000, 300);
    EXPECT_EQ(packer.neededHeight, 308);
    // PuxGlyphAtlasPowerOfTwo rounds up to a power of two: 308 and 257 become 512, 256 stays 256,
    // and 0 becomes 1.
    EXPECT_EQ(PuxGlyphAtlasPowerOfTwo(packer.neededHeight), 512);
    EXPECT_EQ(PuxGlyphAtlasPowerOfTwo(256), 256);
    EXPECT_EQ(PuxGlyphAtlasPowerOfTwo(257), 512);
    EXPECT_EQ(PuxGlyphAtlasPowerOfTwo(0), 1);
}

TEST(GlyphTexelTest, GreyCoverageBecomesTheAlphaOfWhiteTexels) {
    // Rows padded to a pitch of 4 bytes.
    std::vector<uint8_t> storage{0, 128, 255, 9, 7, 0, 64, 9};
    // Three pixels a row in rows of 4 bytes: the bytes 9 at index 3 and 7 are padding and must
    // never be read.
    const FT_Bitmap bitmap = greyBitmap(storage, 3, 2, 4);
    GuardedAtlas atlas(8, 4);
    // Drawn at (2, 1): source row 0 goes to atlas row 1, columns 2 to 4, and source row 1 goes to
    // atlas row 2.
    ASSERT_TRUE(PuxBitmapTTFDrawGlyph(atlas.texels(), 2, 1, bitmap));
    // Even zero coverage writes a texel, white with alpha 0; the colour is always white and the
    // coverage goes into alpha.
    EXPECT_EQ(atlas.at(2, 1), (Texel{255, 255, 255, 0}));
    EXPECT_EQ(atlas.at(3, 1), (Texel{255, 255, 255, 128}));
    EXPECT_EQ(atlas.at(4, 1), (Texel{255, 255, 255, 255}));
    EXPECT_EQ(atlas.at(2, 2), (Texel{255, 255, 255, 7}));
    EXPECT_EQ(atlas.at(4, 2), (Texel{255, 255, 255, 64}));
    // Column 5 lies past the bitmap's width of 3, so it keeps the fill value.
    EXPECT_EQ(atlas.at(5, 1), (Texel{0x5A, 0x5A, 0x5A, 0x5A}));
    EXPECT_TRUE(atlas.guardsIntact());
}

TEST(GlyphTexelTest, ANegativePitchStoresRowsBottomUp) {
    // The buffer starts with the bottom row.
    std::vector<uint8_t> storage{10, 11, 20, 21};
    // With a pitch of −2 the first two bytes in memory are the bottom row, so 20 and 21 end up in
    // atlas row 0.
    const FT_Bitmap bitmap = greyBitmap(storage, 2, 2, -2);
    GuardedAtlas atlas(2, 2);
    ASSERT_TRUE(PuxBitmapTTFDrawGlyph(atlas.texels(), 0, 0, bitmap));
    EXPECT_EQ(atlas.at(0, 0)[3], 20);
    EXPECT_EQ(atlas.at(1, 0)[3], 21);
    EXPECT_EQ(atlas.at(0, 1)[3], 10);
    EXPECT_EQ(atlas.at(1, 1)[3], 11);
    EXPECT_TRUE(atlas.guardsIntact());
}

TEST(GlyphTexelTest, OneBitPixelsThatAreSetGiveFullCoverage) {
    // 10 pixels wide: two bytes a row; the second row stored first (negative pitch).
    std::vector<uint8_t> storage{0x00, 0x40, 0xA0, 0x80};
    // One bit per pixel, most significant bit first. The top row (stored second) is 0xA0, 0x80,
    // which sets pixels 0, 2 and 8; the bottom row 0x00, 0x40 sets pixel 9.
    FT_Bitmap bitmap = greyBitmap(storage, 10, 2, -2);
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    GuardedAtlas atlas(10, 2);
    ASSERT_TRUE(PuxBitmapTTFDrawGlyph(atlas.texels(), 0, 0, bitmap));
    const std::array<int, 10> top{255, 0, 255, 0, 0, 0, 0, 0, 255, 0};
    const std::array<int, 10> bottom{0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    for (int32_t x = 0; x < 10; x++) {
        EXPECT_EQ(atlas.at(x, 0)[3], top[size_t(x)]) << "x " << x;
        EXPECT_EQ(atlas.at(x, 1)[3], bottom[size_t(x)]) << "x " << x;
    }
}

TEST(GlyphTexelTest, TexelsOutsideTheAtlasAreNotWritten) {
    // A 5 × 5 bitmap of coverage 200 is drawn on a 4 × 4 atlas, so part of it always falls
    // outside.
    std::vector<uint8_t> storage(25, 200);
    const FT_Bitmap bitmap = greyBitmap(storage, 5, 5, 5);
    GuardedAtlas atlas(4, 4);
    // At (2, 2) only the 2 × 2 top-left part fits, at (3, 3) and around it. At (−3, −3) only the
    // bottom-right 2 × 2 part lands, at (0, 0) to (1, 1).
    ASSERT_TRUE(PuxBitmapTTFDrawGlyph(atlas.texels(), 2, 2, bitmap));
    ASSERT_TRUE(PuxBitmapTTFDrawGlyph(atlas.texels(), -3, -3, bitmap));
    EXPECT_EQ(atlas.at(3, 3)[3], 200);
    EXPECT_EQ(atlas.at(0, 0)[3], 200);
    // (2, 0) is inside neither clipped part, so it keeps 0x5A; intact guards show the clipped rows
    // did not spill into memory before or after the atlas.
    EXPECT_EQ(atlas.at(2, 0)[3], 0x5A);
    EXPECT_TRUE(atlas.guardsIntact());
}

TEST(GlyphTexelTest, AnOutlineIsBlackAndTheGlyphBlendsOverItInWhite) {
    std::vector<uint8_t> strokeStorage(16, 255);
    strokeStorage[0] = 100;
    // A 4 × 4 outline, full coverage except 100 at its top-left pixel.
    const FT_Bitmap stroke = greyBitmap(strokeStorage, 4, 4, 4);
    std::vector<uint8_t> glyphStorage{255, 128, 0, 64};
    const FT_Bitmap glyph = greyBitmap(glyphStorage, 2, 2, 2);
    GuardedAtlas atlas(6, 6);
    // The outline goes at (1, 1) in black and the glyph is placed 1 to the right and 1 down from
    // it, at (2, 2), where it blends in white over the black.
    ASSERT_TRUE(PuxBitmapTTFDrawOutlinedGlyph(atlas.texels(), 1, 1, stroke, glyph, 1, 1));
    // Where the glyph does not reach, the outline stays black with its own coverage as alpha: 100
    // at its top-left pixel.
    EXPECT_EQ(atlas.at(1, 1), (Texel{0, 0, 0, 100}));
    EXPECT_EQ(atlas.at(4, 4), (Texel{0, 0, 0, 255}));
    // c = 255: channels (255 × 255) >> 8 = 254, alpha (255 × 0 + 255 × 255) >> 8 = 254.
    EXPECT_EQ(atlas.at(2, 2), (Texel{254, 254, 254, 254}));
    // c = 128: channels (128 × 255 + 0) >> 8 = 127, alpha (255 × 127 + 128 × 128) >> 8 = 190.
    EXPECT_EQ(atlas.at(3, 2), (Texel{127, 127, 127, 190}));
    // Zero glyph coverage leaves black channels and an alpha of (255 × 255) >> 8 = 254.
    EXPECT_EQ(atlas.at(2, 3), (Texel{0, 0, 0, 254}));
    // c = 64: channels 63, alpha (255 × 191 + 64 × 64) >> 8 = 206.
    EXPECT_EQ(atlas.at(3, 3), (Texel{63, 63, 63, 206}));
    EXPECT_TRUE(atlas.guardsIntact());
}

// A 3 × 3 glyph moved one to the left lands at (0, 2) to (2, 4), but only the part inside the 2 ×
// 2 outline at (1, 1) to (2, 2) is written.
TEST(GlyphTexelTest, AGlyphReachingPastItsOutlineStaysInsideTheOutlineRectangle) {
    std::vector<uint8_t> strokeStorage(4, 255);
    const FT_Bitmap stroke = greyBitmap(strokeStorage, 2, 2, 2);
    std::vector<uint8_t> glyphStorage(9, 255);
    const FT_Bitmap glyph = greyBitmap(glyphStorage, 3, 3, 3);
    GuardedAtlas atlas(5, 5);
    ASSERT_TRUE(PuxBitmapTTFDrawOutlinedGlyph(atlas.texels(), 1, 1, stroke, glyph, -1, 1));
    // (1, 2) and (2, 2) are the overlap and get the blended white of 254.
    EXPECT_EQ(atlas.at(1, 2)[0], 254);
    EXPECT_EQ(atlas.at(2, 2)[0], 254);
    // (1, 1) is outline only, so it stays black.
    EXPECT_EQ(atlas.at(1, 1)[0], 0);
    // (0, 2) and (1, 3) are glyph pixels outside the outline, so they keep the fill value.
    EXPECT_EQ(atlas.at(0, 2)[0], 0x5A);
    EXPECT_EQ(atlas.at(1, 3)[0], 0x5A);
    EXPECT_TRUE(atlas.guardsIntact());
}

TEST(GlyphTexelTest, CopyPixelRectMovesRowsBetweenRowLengths) {
    // A 4 × 3 source of RGBA texels in which every byte holds its own index, so any misplaced byte
    // shows.
    std::vector<uint8_t> source(4 * 3 * 4);
    for (size_t i = 0; i < source.size(); i++)
        source[i] = uint8_t(i);
    std::vector<uint8_t> destination(5 * 4 * 4, 0);
    // The loop checks that a 2 × 2 block from source column 1, row 1 lands at destination column
    // 3, row 2, with rows read 4 texels apart and written 5 apart.
    PuxCopyPixelRect(destination.data(), 5, source.data(), 4, 3, 2, 1, 1, 2, 2, 4);
    for (int32_t row = 0; row < 2; row++)
        for (int32_t column = 0; column < 2; column++)
            for (int32_t byte = 0; byte < 4; byte++)
                EXPECT_EQ(destination[size_t(((2 + row) * 5 + 3 + column) * 4 + byte)],
                          source[size_t(((1 + row) * 4 + 1 + column) * 4 + byte)]);
    // The first destination byte lies outside the block and stays 0.
    EXPECT_EQ(destination[0], 0);
}

TEST(TrueTypeFaceTest, OpensTheTestFontAndKeepsItsBytes) {
    // The scope takes the autoreleased font bytes and drains them at the end of the test.
    PuxAutoreleaseScope scope;
    PuxData* bytes = TrueTypeTestFontData();
    ASSERT_NE(bytes, nullptr);
    // The count is read before the face is opened, so the change can be measured.
    const uint32_t countBefore = bytes->retainCount();
    PuxObject* opened = PuxBitmapTTFOpenFace(PuxStringWithFormat("DejaVuSans"), bytes, 0);
    ASSERT_FALSE(PuxIsError(opened)) << PuxErrorMessage(opened);
    auto* face = static_cast<PuxFreetypeFont*>(opened);
    EXPECT_NE(face->ftFace, nullptr);
    EXPECT_EQ(face->fontFile, bytes);
    // The face holds one more reference to the bytes and gives it back when the face is released.
    EXPECT_EQ(bytes->retainCount(), countBefore + 1);
    // charSize is 0 until a size is set on the face.
    EXPECT_EQ(face->charSize, 0);
    EXPECT_NE(PuxFreetypeFontStroker(face), nullptr);
    // Asking for the stroker again returns the one kept in the face.
    EXPECT_EQ(PuxFreetypeFontStroker(face), face->stroker);
    PuxRelease(face);
    EXPECT_EQ(bytes->retainCount(), countBefore);
}

TEST(TrueTypeFaceTest, BytesThatAreNoFontOrAMissingFaceIndexGiveTheOpenError) {
    PuxAutoreleaseScope scope;
    std::vector<uint8_t> noise(100);
    // A fixed pattern, so the noise is the same on every run.
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = uint8_t(i * 37 + 11);
    PuxData* data = PuxNewDataFromBytes(noise.data(), uint32_t(noise.size()));
    PuxObject* opened = PuxBitmapTTFOpenFace(PuxStringWithFormat("noise"), data, 0x200);
    ASSERT_TRUE(PuxIsError(opened));
    EXPECT_STREQ(PuxErrorMessage(opened), "PuxBitmapTTF: Can't open noise style 0");
    opened = PuxBitmapTTFOpenFace(PuxStringWithFormat("DejaVuSans"), TrueTypeTestFontData(), 0x13);
    ASSERT_TRUE(PuxIsError(opened));
    EXPECT_STREQ(PuxErrorMessage(opened), "PuxBitmapTTF: Can't open DejaVuSans style 3");
    // Null data gives an error too, not a crash or a face.
    EXPECT_TRUE(PuxIsError(PuxBitmapTTFOpenFace(PuxStringWithFormat("none"), nullptr, 0)));
}

// Pairs are stored under first × 65536 + second, only when the amount is not zero, and entries
// that already exist are kept.
TEST(TrueTypeFaceTest, KerningPairsAreStoredOnceInWholePixels) {
    PuxAutoreleaseScope scope;
    PuxObject* opened = PuxBitmapTTFOpenFace(PuxStringWithFormat("DejaVuSans"), TrueTypeTestFontData(), 0);
    ASSERT_FALSE(PuxIsError(opened));
    auto* face = static_cast<PuxFreetypeFont*>(opened);
    // The face is released before skipping, so nothing is left open.
    if (!FT_HAS_KERNING(face->ftFace)) {
        PuxRelease(face);
        GTEST_SKIP() << "the installed test font has no kerning table";
    }
    // 64 × 64 in 26.6 fixed point is a 64-point size, with resolution 0 falling back to the
    // FreeType default; kerning in pixels needs a size to be set.
    ASSERT_EQ(FT_Set_Char_Size(face->ftFace, 0, 64 * 64, 0, 0), 0);
    std::unordered_map<uint32_t, int32_t> table;
    // A made-up amount for A–W must still be there after the call.
    table['A' * 65536u + 'W'] = 99;
    PuxBitmapTTFAddKerningPairs(face, {'A', 'T'}, {'V', 'W', 'o'}, table);
    ASSERT_TRUE(table.count('A' * 65536u + 'V'));
    // A followed by V kerns tighter, so its amount is negative.
    EXPECT_LT(table['A' * 65536u + 'V'], 0);
    EXPECT_EQ(table['A' * 65536u + 'W'], 99);
    for (const auto& [key, amount] : table)
        EXPECT_NE(amount, 0) << key;
    const size_t filled = table.size();
    // An empty list of first codes adds no pairs.
    PuxBitmapTTFAddKerningPairs(face, {}, {'V'}, table);
    EXPECT_EQ(table.size(), filled);
    PuxRelease(face);
}
