// TrueType fonts on the recording device: construction from the test font's file and from bytes,
// the pending set, atlas builds (first, continued, rebuilt, outlined, too large), the face shared
// by fonts of one file, and image glyphs cut from a small sprite-sheet fixture.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxBitmapTTF.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSpriteSheet.h"
#include "tests/engine/scene/PuxBitmapTTFTestSupport.h"
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The mapped texels of a texture, copied out, with its size.
struct TexelCopy {
    std::vector<uint8_t> texels;
    int32_t width = 0;
    int32_t height = 0;

    // Copies width × height × 4 bytes when the mapping gives pixels and always unmaps; a null
    // mapping leaves texels empty.
    explicit TexelCopy(PuxGraphicsTexture* texture) {
        int32_t format = 0;
        auto* pixels = static_cast<const uint8_t*>(texture->mapPixels(&format, &width, &height, true));
        if (pixels != nullptr) texels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        texture->unmapPixels();
    }
    const uint8_t* at(int32_t x, int32_t y) const {
        return texels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};

// Members are destroyed in reverse order, so the scope drains autoreleased fonts before the
// graphics fixture and the recording app go away.
class TrueTypeFontTest : public ::testing::Test {
protected:
    // Arguments go in the order size, 0, outline, flags, scale; an error is recorded as a failure
    // and comes back as nullptr.
    PuxBitmapFont* testFont(int32_t size, float outline = 0, uint32_t flags = 0, float scale = 1) {
        PuxObject* made =
            PuxBitmapFont::fontWithTrueTypeFile(TrueTypeTestFontPath(), size, 0, outline, flags, scale);
        EXPECT_FALSE(PuxIsError(made)) << PuxErrorMessage(made);
        return PuxIsError(made) ? nullptr : static_cast<PuxBitmapFont*>(made);
    }

    // The smallest cell corner of the font's glyphs: the gap before the first cell and above the first row.
    static PuxGlyphCell firstCell(PuxBitmapFont* font) {
        // The corner starts far beyond any atlas, so the first glyph lowers both values.
        PuxGlyphCell corner{1 << 30, 1 << 30};
        for (const auto& [code, glyph] : font->glyphs) {
            corner.x = std::min(corner.x, glyph.atlasX);
            corner.y = std::min(corner.y, glyph.atlasY);
        }
        return corner;
    }

    // Errors and warnings land here instead of ending the process.
    RecordingApp app;
    PuxRecordingGraphicsFixture graphics;
    PuxAutoreleaseScope scope;
};

// Creating the font only queues codes 32 to 126 (95 of them); nothing is drawn and there is no
// page image until buildPendingGlyphs.
TEST_F(TrueTypeFontTest, TheFirstBuildMakesAWideAtlasWithARecordForEveryPrintableCharacter) {
    ASSERT_TRUE(graphics.ready);
    PuxBitmapFont* font = testFont(16);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->isTrueType);
    EXPECT_EQ(font->scale, 1);
    EXPECT_STREQ(font->name->cString(), TrueTypeTestFontPath()->cString());
    EXPECT_EQ(font->pendingGlyphs.size(), 95u);
    for (uint32_t code = 32; code <= 126; code++)
        EXPECT_EQ(font->pendingGlyphs.count(code), 1u) << code;
    EXPECT_EQ(font->pageImage, nullptr);

    // The first build starts the count at 1 and moves all 95 codes from pending to built, into an
    // RGBA8 atlas of 4096 × 256, the packer's width and starting height.
    ASSERT_TRUE(font->buildPendingGlyphs());
    EXPECT_EQ(font->buildCount, 1);
    EXPECT_TRUE(font->pendingGlyphs.empty());
    EXPECT_EQ(font->builtGlyphs.size(), 95u);
    EXPECT_EQ(font->glyphs.size(), 95u);
    ASSERT_NE(font->atlasTexture, nullptr);
    EXPECT_EQ(font->atlasTexture->pixelWidth(), 4096);
    EXPECT_EQ(font->atlasTexture->pixelHeight(), 256);
    EXPECT_STREQ(font->atlasTexture->pixelFormatName(), "RGBA8");
    EXPECT_GT(font->ascent, 0);
    EXPECT_LT(font->descent, 0);
    EXPECT_GT(font->naturalLineHeight, 0);
    // With no line height asked for, the font uses the face's natural one.
    EXPECT_EQ(font->lineHeight, font->naturalLineHeight);
    ASSERT_NE(font->pageImage, nullptr);
    EXPECT_EQ(font->pageImage->texture, font->atlasTexture);
    EXPECT_EQ(font->glyphs[' '].atlasWidth, 0);
    EXPECT_GT(font->glyphs[' '].advance, 0);

    const PuxGlyph a = font->glyphs['A'];
    EXPECT_EQ(a.code, 'A');
    ASSERT_GT(a.atlasWidth, 0);
    ASSERT_GT(a.atlasHeight, 0);
    EXPECT_EQ(a.quadWidth, float(a.atlasWidth));
    // 'A' has no descender, so its cell hangs from the baseline by its full height.
    EXPECT_EQ(a.offsetY, -a.atlasHeight) << "'A' sits on the baseline";
    const TexelCopy atlas(font->atlasTexture);
    bool opaque = false;
    bool clear = false;
    // Every texel in A's cell is white, and the alpha takes both extremes: fully covered inside
    // the letter and clear around it.
    for (int32_t y = a.atlasY; y < a.atlasY + a.atlasHeight; y++)
        for (int32_t x = a.atlasX; x < a.atlasX + a.atlasWidth; x++) {
            const uint8_t* texel = atlas.at(x, y);
            EXPECT_EQ(texel[0] & texel[1] & texel[2], 255) << x << "," << y;
            opaque = opaque || texel[3] == 255;
            clear = clear || texel[3] == 0;
        }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(clear);
}

TEST_F(TrueTypeFontTest, NewCharactersContinueThePackingAndARebuildStartsOver) {
    ASSERT_TRUE(graphics.ready);
    PuxBitmapFont* font = testFont(16);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->buildPendingGlyphs());
    // A copy of the glyph map, to check that continuing the build leaves earlier cells in place.
    const auto firstRecords = font->glyphs;
    const int32_t cursorX = font->packX;
    const int32_t cursorY = font->packRowY;
    PuxTexture2D* atlas = font->atlasTexture;

    // Two é in UTF-8 return 2 but add a single pending code; "AB\t" returns 0 because A and B are
    // built and the tab adds nothing.
    EXPECT_EQ(font->ensureGlyphs("\xC3\xA9\xC3\xA9"), 2);
    EXPECT_EQ(font->pendingGlyphs.size(), 1u);
    EXPECT_EQ(font->ensureGlyphs("AB\t"), 0);
    ASSERT_TRUE(font->buildPendingGlyphs());
    EXPECT_EQ(font->buildCount, 2);
    // The continued build writes into the same texture object.
    EXPECT_EQ(font->atlasTexture, atlas);
    const PuxGlyph accented = font->glyphs[0xE9];
    // é lands at the cursor saved after the first build.
    EXPECT_EQ(accented.atlasX, cursorX);
    EXPECT_EQ(accented.atlasY, cursorY);
    for (const auto& [code, glyph] : firstRecords) {
        EXPECT_EQ(font->glyphs[code].atlasX, glyph.atlasX) << code;
        EXPECT_EQ(font->glyphs[code].atlasY, glyph.atlasY) << code;
    }
    // With nothing pending the call succeeds without a build, so the count stays 2.
    EXPECT_TRUE(font->buildPendingGlyphs());
    EXPECT_EQ(font->buildCount, 2) << "nothing pending: no build";

    // Letters beyond ASCII a few dozen at a time, in a larger size: the height doubles exactly when
    // the next row passes it.
    font = testFont(40);
    ASSERT_TRUE(font->buildPendingGlyphs());
    atlas = font->atlasTexture;
    bool doubled = false;
    // Blocks of 24 two-byte codes from 0x100 up to 0x800, building after each block and stopping
    // once the height has reached 512.
    for (uint32_t first = 0x100; first < 0x800 && !doubled; first += 24) {
        for (uint32_t code = first; code < first + 24; code++) {
            // Two-byte UTF-8: 0xC0 | code >> 6, then 0x80 | the low six bits; 0x100 gives C4 80.
            // Only codes below 0x800 fit in two bytes, hence the loop bound.
            char text[4] = {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F)), 0, 0};
            font->ensureGlyphs(text);
        }
        ASSERT_EQ(font->_buildBitmap(false), PuxStatusOk);
        // The height must be the next power of two of max(256, packNextRowY), for example a next
        // row at 300 gives 512.
        const int32_t expected = PuxGlyphAtlasPowerOfTwo(std::max(256, font->packNextRowY));
        EXPECT_EQ(font->atlasTexture->pixelHeight(), expected);
        doubled = font->atlasTexture->pixelHeight() == 512;
    }
    EXPECT_TRUE(doubled);
    EXPECT_EQ(font->atlasTexture, atlas) << "the atlas grows in place";
    const TexelCopy grown(font->atlasTexture);
    const PuxGlyph a = font->glyphs['A'];
    bool kept = false;
    // Looks along the middle row of A's cell for any coverage, which must survive the atlas
    // growing.
    for (int32_t x = a.atlasX; x < a.atlasX + a.atlasWidth; x++)
        kept = kept || grown.at(x, a.atlasY + a.atlasHeight / 2)[3] != 0;
    EXPECT_TRUE(kept) << "the texels of earlier glyphs stay when the atlas grows";

    const size_t built = font->builtGlyphs.size();
    // A rebuild repacks every built glyph from the gap corner (4, 4); the count of built glyphs is
    // unchanged and nothing is left pending.
    ASSERT_EQ(font->_buildBitmap(true), PuxStatusOk);
    EXPECT_NE(font->atlasTexture, nullptr);
    EXPECT_EQ(font->builtGlyphs.size(), built);
    EXPECT_EQ(font->glyphs.size(), built);
    EXPECT_TRUE(font->pendingGlyphs.empty());
    const PuxGlyphCell corner = firstCell(font);
    EXPECT_EQ(corner.x, 4);
    EXPECT_EQ(corner.y, 4);
}

TEST_F(TrueTypeFontTest, AnOutlineAddsAPixelOfAdvanceAndBlackTexelsAroundWhiteOnes) {
    ASSERT_TRUE(graphics.ready);
    PuxBitmapFont* plain = testFont(16);
    // A second font from the same file with an outline of 1.
    PuxBitmapFont* outlined = testFont(16, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(outlined, nullptr);
    EXPECT_EQ(plain->face, outlined->face) << "fonts of one file share one face";
    ASSERT_TRUE(plain->buildPendingGlyphs());
    ASSERT_TRUE(outlined->buildPendingGlyphs());
    const PuxGlyph plainA = plain->glyphs['A'];
    const PuxGlyph outlinedA = outlined->glyphs['A'];
    // An outline of 1 adds one pixel of advance and widens the cell.
    EXPECT_EQ(outlinedA.advance, plainA.advance + 1);
    EXPECT_GT(outlinedA.atlasWidth, plainA.atlasWidth);
    EXPECT_NE(outlined->face->stroker, nullptr);

    const TexelCopy atlas(outlined->atlasTexture);
    bool black = false;
    bool white = false;
    // Each row is scanned from the left: the first covered texel belongs to the outline and has
    // red 0.
    for (int32_t y = outlinedA.atlasY; y < outlinedA.atlasY + outlinedA.atlasHeight; y++) {
        // Along each row the first covered texel is outline.
        for (int32_t x = outlinedA.atlasX; x < outlinedA.atlasX + outlinedA.atlasWidth; x++) {
            const uint8_t* texel = atlas.at(x, y);
            if (texel[3] == 0) continue;
            EXPECT_EQ(texel[0], 0) << x << "," << y;
            black = black || texel[3] > 128;
            break;
        }
        // Anywhere in a row, a texel with red and alpha both near 255 is the white glyph over its
        // outline.
        for (int32_t x = outlinedA.atlasX; x < outlinedA.atlasX + outlinedA.atlasWidth; x++)
            white = white || (atlas.at(x, y)[0] >= 250 && atlas.at(x, y)[3] >= 250);
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
}

TEST_F(TrueTypeFontTest, ACharacterMissingFromTheFaceShowsItsQuestionMark) {
    ASSERT_TRUE(graphics.ready);
    PuxBitmapFont* font = testFont(16);
    ASSERT_NE(font, nullptr);
    // U+4E00 (E4 B8 80 in UTF-8) is not in the face, so it is stored under its own code with the
    // cell and advance of '?'.
    EXPECT_EQ(font->ensureGlyphs("\xE4\xB8\x80"), 1);
    ASSERT_TRUE(font->buildPendingGlyphs());
    ASSERT_EQ(font->glyphs.count(0x4E00), 1u);
    const PuxGlyph missing = font->glyphs[0x4E00];
    const PuxGlyph question = font->glyphs['?'];
    EXPECT_EQ(missing.code, 0x4E00);
    EXPECT_EQ(missing.atlasWidth, question.atlasWidth);
    EXPECT_EQ(missing.atlasHeight, question.atlasHeight);
    EXPECT_EQ(missing.advance, question.advance);
    EXPECT_EQ(missing.offsetY, question.offsetY);
}

TEST_F(TrueTypeFontTest, LargeSizesPackWithTheWiderGapAndMarginsWidenCells) {
    ASSERT_TRUE(graphics.ready);
    struct Case {
        int32_t size;
        int32_t gap;
    };
    // Sizes up to 48 pack with a gap of 4, and from 49 with a gap of 8, as the corner of the first
    // cell shows.
    for (const Case& c : {Case{48, 4}, Case{49, 8}}) {
        PuxBitmapFont* font = testFont(c.size);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->buildPendingGlyphs());
        const PuxGlyphCell corner = firstCell(font);
        EXPECT_EQ(corner.x, c.gap) << c.size;
        EXPECT_EQ(corner.y, c.gap) << c.size;
    }
    PuxBitmapFont* plain = testFont(20);
    PuxBitmapFont* margined = testFont(20);
    // Margins of top 1, left 2, bottom 3, right 4 are set before the build: the cell grows by 6 ×
    // 4, offsetX moves by −2 and offsetY by −1, the quad widens by 6, and the advance stays the
    // same.
    margined->glyphMargins = PuxGlyphMargins{1, 2, 3, 4};
    ASSERT_TRUE(plain->buildPendingGlyphs());
    ASSERT_TRUE(margined->buildPendingGlyphs());
    const PuxGlyph a = plain->glyphs['A'];
    const PuxGlyph m = margined->glyphs['A'];
    EXPECT_EQ(m.atlasWidth, a.atlasWidth + 6);
    EXPECT_EQ(m.atlasHeight, a.atlasHeight + 4);
    EXPECT_EQ(m.offsetX, a.offsetX - 2);
    EXPECT_EQ(m.offsetY, a.offsetY - 1);
    EXPECT_EQ(m.quadWidth, a.quadWidth + 6);
    EXPECT_EQ(m.advance, a.advance);
}

TEST_F(TrueTypeFontTest, TheRenderScaleIsRoundedUnlessFractionsAreKept) {
    ASSERT_TRUE(graphics.ready);
    // With quality class 1 and a requested scale of 0 the scale comes from the class: 1.5 with
    // fractions kept, rounded to 2 without them.
    PuxSetAssetQualityClass(1);
    PuxBitmapFont* rounded = testFont(16, 0, 0, 0);
    PuxBitmapFont* fractional = testFont(16, 0, PuxTrueTypeFractionalScale, 0);
    // The class is set back before any check, so the fonts made later in this test use class 0.
    PuxSetAssetQualityClass(0);
    ASSERT_NE(rounded, nullptr);
    ASSERT_NE(fractional, nullptr);
    EXPECT_EQ(rounded->scale, 2);
    EXPECT_EQ(fractional->scale, 1.5f);
    // An explicit 2.5 rounds up to 3.
    EXPECT_EQ(testFont(16, 0, 0, 2.5f)->scale, 3);
    ASSERT_TRUE(rounded->buildPendingGlyphs());
    EXPECT_EQ(rounded->atlasTexture->scale(), 2);
    // The face is sized at 16 × 2 × 64 = 2048 in 26.6 fixed point.
    EXPECT_EQ(rounded->face->charSize, 16 * 2 * 64);
}

TEST_F(TrueTypeFontTest, AScaleThatRoundsToNothingOrIsNoNumberRendersAtScaleOne) {
    ASSERT_TRUE(graphics.ready);
    struct Case {
        float requested;
        uint32_t flags;
        float expected;
    };
    // Scales that round to 0 fall back to 1; 0.25 is kept when fractions are allowed; infinity and
    // NaN give 1 either way.
    const Case cases[] = {
        {0.25f, 0, 1},
        {0.49f, 0, 1},
        {0.25f, PuxTrueTypeFractionalScale, 0.25f},
        {INFINITY, 0, 1},
        {INFINITY, PuxTrueTypeFractionalScale, 1},
        {NAN, PuxTrueTypeFractionalScale, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.requested << " flags " << c.flags);
        PuxBitmapFont* font = testFont(16, 0, c.flags, c.requested);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->scale, c.expected);
        ASSERT_TRUE(font->buildPendingGlyphs());
        // After every fallback the face gets a real size and the metrics keep their signs and
        // order.
        EXPECT_GT(font->face->charSize, 0);
        EXPECT_GT(font->ascent, 0);
        EXPECT_LT(font->descent, 0);
        EXPECT_GT(font->naturalLineHeight, font->ascent);
    }
}

TEST_F(TrueTypeFontTest, MetricsOfAVanishingFractionalScaleSaturate) {
    ASSERT_TRUE(graphics.ready);
    // A fractional scale of 1e-30 is kept as asked.
    PuxBitmapFont* font = testFont(16, 0, PuxTrueTypeFractionalScale, 1e-30f);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->buildPendingGlyphs());
    // The metrics stop at the int32 limits instead of overflowing.
    EXPECT_EQ(font->ascent, INT32_MAX);
    EXPECT_EQ(font->descent, INT32_MIN);
    EXPECT_EQ(font->naturalLineHeight, INT32_MAX);
}

TEST_F(TrueTypeFontTest, AFileThatIsNoFontGivesAnErrorEveryTimeItIsAskedFor) {
    ASSERT_TRUE(graphics.ready);
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string noise(300, '\0');
    uint32_t state = 777;
    // A fixed linear congruential sequence seeded with 777, so the 300 bytes are the same on every
    // run.
    for (char& byte : noise) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 16);
    }
    // The noise is written to a real file, so reading it works and only opening the face fails.
    folder.write("x.ttf", noise);
    PuxString* file = PuxStringWithFormat("%s", (folder / "x.ttf").c_str());
    // Each attempt drains its own pool, so an error released once too often is caught on the next.
    for (int attempt = 0; attempt < 2; attempt++) {
        PuxAutoreleaseScope inner;
        PuxObject* failed = PuxBitmapFont::fontWithTrueTypeFile(file, 16, 0, 0, 0, 1);
        ASSERT_TRUE(PuxIsError(failed)) << attempt;
        EXPECT_NE(std::string(PuxErrorMessage(failed)).find("Can't open"), std::string::npos)
            << PuxErrorMessage(failed);
    }
}

TEST_F(TrueTypeFontTest, AFileThatCannotBeReadGivesItsErrorOrAFontWithoutAFace) {
    ASSERT_TRUE(graphics.ready);
    // A path that does not exist, so reading the file fails.
    PuxString* missing = PuxStringWithFormat("/nonexistent-gloamrun/NoSuchFont.ttf");
    PuxObject* failed = PuxBitmapFont::fontWithTrueTypeFile(missing, 16, 0, 0, 0, 1);
    ASSERT_TRUE(PuxIsError(failed));
    // The error message names the file that could not be read.
    EXPECT_NE(std::string(PuxErrorMessage(failed)).find("NoSuchFont.ttf"), std::string::npos);
    // The cache keeps the error under the file name.
    EXPECT_TRUE(PuxIsError(PuxSharedCache()->load(missing, false, nullptr)));

    // Flags 0x200 turn the same missing file into a font without a face, still with the 95 ASCII
    // codes pending.
    PuxObject* tolerated = PuxBitmapFont::fontWithTrueTypeFile(missing, 16, 0, 0, 0x200, 1);
    ASSERT_FALSE(PuxIsError(tolerated));
    auto* font = static_cast<PuxBitmapFont*>(tolerated);
    EXPECT_EQ(font->face, nullptr);
    EXPECT_EQ(font->pendingGlyphs.size(), 95u);
    // Building without a face fails, but the attempt still counts as build 1.
    EXPECT_EQ(font->_buildBitmap(false), PuxStatusError);
    EXPECT_EQ(font->buildCount, 1);
    // buildPendingGlyphs reports the failure and leaves all 95 codes pending.
    EXPECT_FALSE(font->buildPendingGlyphs());
    EXPECT_EQ(font->pendingGlyphs.size(), 95u);
}

TEST_F(TrueTypeFontTest, BytesThatAreNoFontGiveAFontWithoutAFaceAndAWarning) {
    ASSERT_TRUE(graphics.ready);
    std::vector<uint8_t> noise(100);
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        state = state * 1103515245 + 12345;
        byte = uint8_t(state >> 16);
    }
    // Bytes that are not a font give a font without a face, named "FONTDATA", with two codes
    // pending and one warning logged.
    PuxBitmapFont* font = PuxBitmapFont::fontWithTrueTypeData(
        PuxNewDataFromBytes(noise.data(), uint32_t(noise.size())), 16, 0, 0, 0, 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->face, nullptr);
    EXPECT_STREQ(font->name->cString(), "FONTDATA");
    EXPECT_NE(font->fontData, nullptr);
    EXPECT_EQ(font->pendingGlyphs.size(), 2u) << "only the basic glyphs";
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_NE(app.warnings[0].find("PuxBitmapTTF: Can't open FONTDATA style 0"), std::string::npos)
        << app.warnings[0];
    // Null data with flags 0x200 still gives a font, and no further warning is logged.
    EXPECT_TRUE(PuxBitmapFont::fontWithTrueTypeData(nullptr, 16, 0, 0, 0x200, 1) != nullptr);
    EXPECT_EQ(app.warnings.size(), 1u) << "flag 0x200 keeps the open error quiet";
    EXPECT_EQ(font->_buildBitmap(false), PuxStatusError);

    PuxBitmapFont* fromBytes = PuxBitmapFont::fontWithTrueTypeData(TrueTypeTestFontData(), 16, 0, 0, 0, 1);
    ASSERT_NE(fromBytes->face, nullptr);
    // With a real face, ensureASCIIGlyphs reports 95 and one build records all of them.
    EXPECT_EQ(fromBytes->ensureASCIIGlyphs(), 95);
    ASSERT_TRUE(fromBytes->buildPendingGlyphs());
    EXPECT_EQ(fromBytes->glyphs.size(), 95u);
}

TEST_F(TrueTypeFontTest, AnAtlasLargerThanTheLargestTextureKeepsOnlyTheCellsThatFit) {
    ASSERT_TRUE(graphics.ready);
    // At size 2000 the packed cells need more than a 4096 × 4096 texture.
    PuxBitmapFont* font = testFont(2000);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->buildPendingGlyphs());
    // One error is logged, giving the needed size and the 4096 × 4096 limit.
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0].rfind("Font texture is too large (4096x", 0), 0u) << app.errors[0];
    EXPECT_NE(app.errors[0].find(" > 4096x4096)"), std::string::npos) << app.errors[0];
    // The texture is capped at the limit; all 95 codes count as built, but only the glyphs whose
    // cells fit inside get records.
    EXPECT_EQ(font->atlasTexture->pixelWidth(), 4096);
    EXPECT_EQ(font->atlasTexture->pixelHeight(), 4096);
    EXPECT_EQ(font->builtGlyphs.size(), 95u);
    EXPECT_LT(font->glyphs.size(), 95u);
    EXPECT_GT(font->glyphs.size(), 0u);
    for (const auto& [code, glyph] : font->glyphs) {
        EXPECT_LE(glyph.atlasX + glyph.atlasWidth, 4096) << code;
        EXPECT_LE(glyph.atlasY + glyph.atlasHeight, 4096) << code;
    }
}

class ImageGlyphTest : public TrueTypeFontTest {
protected:
    // Adds the fixture folder to the search paths and builds a size-16 font first, so later
    // additions go through a second build; TearDown removes the path again.
    void SetUp() override {
        ASSERT_TRUE(graphics.ready);
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/scene/ttf");
        font = testFont(16);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->buildPendingGlyphs());
    }
    void TearDown() override { PuxResetSearchPaths(); }

    PuxString* text(const char* value) { return PuxStringWithFormat("%s", value); }

    PuxBitmapFont* font = nullptr;
};

TEST_F(ImageGlyphTest, BadCodesAndNamesAreErrorsThatChangeNothing) {
    struct Case {
        const char* name;
        uint32_t code;
        const char* message;
    };
    // Codes below 256, a name without a colon, an unknown sheet and an unknown frame each give
    // their own error.
    const Case cases[] = {
        {"ttfsheet:star", 255, "Char code can't be 0 or < 256"},
        {"hero", 0xE000, "Missing : in sheet named hero"},
        {"nosheet:x", 0xE000, "Can't load image nosheet:x"},
        {"ttfsheet:nothing", 0xE000, "Image nothing does not exist in SpriteSheet ttfsheet.png."},
    };
    for (const Case& c : cases) {
        PuxObject* status = font->addImageGlyph(nullptr, text(c.name), c.code, PuxPoint(0, 0), 0, 0);
        EXPECT_TRUE(PuxIsError(status)) << c.name;
        if (c.message != nullptr) {
            EXPECT_STREQ(PuxErrorMessage(status), c.message);
        }
    }
    // With text, the code comes from the string: null gives the message for code 0, and é (U+E9)
    // the one for codes below 256.
    EXPECT_STREQ(PuxErrorMessage(font->addImageGlyphForText(nullptr, text("ttfsheet:star"), nullptr,
                                                            PuxPoint(0, 0), 0, 0)),
                 "Char code can't be 0");
    EXPECT_STREQ(PuxErrorMessage(font->addImageGlyphForText(nullptr, text("ttfsheet:star"), "\xC3\xA9",
                                                            PuxPoint(0, 0), 0, 0)),
                 "Char code can't < 256");
    // The failed calls leave no image records and nothing pending.
    EXPECT_TRUE(font->imageGlyphs.empty());
    EXPECT_TRUE(font->pendingGlyphs.empty());
}

TEST_F(ImageGlyphTest, AFrameBecomesAGlyphWithTheFramesPixels) {
    // The star frame, placed at (1, 2), with size 0 and a last argument of 3; the record keeps the
    // frame's 6 × 4 size.
    PuxObject* status = font->addImageGlyph(nullptr, text("ttfsheet:star"), 0xE000, PuxPoint(1, 2), 0, 3);
    ASSERT_FALSE(PuxIsError(status)) << PuxErrorMessage(status);
    ASSERT_EQ(font->imageGlyphs.count(0xE000), 1u);
    const PuxImageGlyphBitmap& record = font->imageGlyphs[0xE000];
    EXPECT_EQ(record.width, 6);
    EXPECT_EQ(record.height, 4);
    EXPECT_EQ(record.quadWidth, 6);
    EXPECT_EQ(record.quadHeight, 4);
    EXPECT_EQ(font->pendingGlyphs.count(0xE000), 1u);

    // A second call for the code succeeds and changes nothing.
    const uint8_t* pixels = record.pixels.get();
    EXPECT_FALSE(
        PuxIsError(font->addImageGlyph(nullptr, text("ttfsheet:wide"), 0xE000, PuxPoint(0, 0), 32, 0)));
    EXPECT_EQ(font->imageGlyphs[0xE000].pixels.get(), pixels);
    EXPECT_EQ(font->imageGlyphs[0xE000].width, 6);

    ASSERT_TRUE(font->buildPendingGlyphs());
    const PuxGlyph glyph = font->glyphs[0xE000];
    EXPECT_EQ(glyph.atlasWidth, 6);
    EXPECT_EQ(glyph.atlasHeight, 4);
    EXPECT_EQ(glyph.offsetX, 1);
    // The y offset is −(2 + 4), the placement y of 2 plus the frame height, and the advance is 3 +
    // 6, the last argument plus the width.
    EXPECT_EQ(glyph.offsetY, -(2 + 4));
    EXPECT_EQ(glyph.advance, 3 + 6);

    auto* sheet = static_cast<PuxSpriteSheet*>(PuxSpriteSheet::sheetNamed(text("ttfsheet"), true));
    ASSERT_FALSE(PuxIsError(sheet));
    const TexelCopy source(sheet->image->texture);
    const TexelCopy atlas(font->atlasTexture);
    ASSERT_EQ(source.width, 16);
    // The atlas cell must match the frame texel for texel, taken from (4, 2) in the 16-wide sheet
    // texture.
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 6; x++)
            for (int32_t channel = 0; channel < 4; channel++)
                EXPECT_EQ(atlas.at(glyph.atlasX + x, glyph.atlasY + y)[channel],
                          source.at(4 + x, 2 + y)[channel])
                    << x << "," << y;

    // The record stays, so a rebuild draws the picture again.
    ASSERT_EQ(font->_buildBitmap(true), PuxStatusOk);
    EXPECT_EQ(font->glyphs[0xE000].atlasWidth, 6);
}

// A size of 32 sets the quad height to 32 and the width in the frame's 6 : 4 ratio, 32 × 6 / 4 =
// 48.
TEST_F(ImageGlyphTest, ASizeKeepsTheFramesAspectAtThatHeight) {
    auto* sheet = static_cast<PuxSpriteSheet*>(PuxSpriteSheet::sheetNamed(text("ttfsheet"), true));
    ASSERT_FALSE(PuxIsError(sheet));
    ASSERT_FALSE(
        PuxIsError(font->addImageGlyphForText(sheet, text("star"), "\xEE\x80\x81", PuxPoint(0, 0), 32, 0)));
    const PuxImageGlyphBitmap& record = font->imageGlyphs[0xE001];
    EXPECT_EQ(record.quadHeight, 32);
    EXPECT_EQ(record.quadWidth, 48);
    ASSERT_TRUE(font->buildPendingGlyphs());
    EXPECT_EQ(font->glyphs[0xE001].quadHeight, 32);
    EXPECT_EQ(font->glyphs[0xE001].quadWidth, 48);
}

TEST_F(ImageGlyphTest, AFrameReachingOutsideItsTextureIsAnInternalError) {
    // The "wide" frame reaches past its texture, so the call fails and records nothing.
    PuxObject* status = font->addImageGlyph(nullptr, text("ttfsheet:wide"), 0xE002, PuxPoint(0, 0), 0, 0);
    ASSERT_TRUE(PuxIsError(status));
    EXPECT_STREQ(PuxErrorMessage(status), "Internal error: PuxBitmapTTF:212");
    EXPECT_TRUE(font->imageGlyphs.empty());
    EXPECT_TRUE(font->pendingGlyphs.empty());
}

// Unlike a code missing from a bitmap font, a code that is only pending gets a glyph record as
// soon as a setter touches it.
TEST_F(TrueTypeFontTest, GlyphSettersReachAGlyphThatWasOnlyPending) {
    ASSERT_TRUE(graphics.ready);
    PuxBitmapFont* font = testFont(16);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->glyphs.count('A'), 0u);

    font->setGlyphOffset('A', PuxPoint(3, -2));
    ASSERT_EQ(font->glyphs.count('A'), 1u);
    EXPECT_EQ(font->glyphs['A'].extraOffsetX, 3);
    EXPECT_EQ(font->glyphs['A'].extraOffsetY, -2);

    // é becomes pending through ensureGlyphs, and its extra advance can be set before any build.
    EXPECT_EQ(font->ensureGlyphs("\xC3\xA9"), 1);
    font->setGlyphExtraAdvance(0xE9, 4);
    EXPECT_EQ(font->glyphs[0xE9].extraAdvance, 4);
}

} // namespace
