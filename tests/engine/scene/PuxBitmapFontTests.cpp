// Bitmap fonts: the control file read into glyphs, kernings and metrics, the files it refuses
// (the long face name read safely), the cache of fonts by name, the glyph adjustments and the fonts
// cut from sprite sheets.
#include "tests/engine/scene/PuxSpriteSheetTestSupport.h"

#include "engine/scene/PuxBitmapFont.h"

#include <string>
#include <vector>

namespace {

// Fixture for fonts read from served files: loadFont puts the page image and a chosen control file
// under the one base name "test", and fontFrom narrows a good result to a PuxBitmapFont.
class BitmapFontTest : public SceneResourceTest {
protected:
    // The font "test": test.png and the control file served as "test.fnt".
    PuxObject* loadFont(const std::string& controlFile) {
        // The page image is served before the control file is read; without it fontWithFile gives
        // null rather than an error, as MissingFilesGiveNullOrTheError shows.
        loader.serve("test.png");
        // serveAs puts any fixture under the name test.fnt, so every variant goes through the same
        // fontWithFile("test") call.
        loader.serveAs("test.fnt", controlFile);
        // The result is either the font or an error object; nothing is asserted here, so callers
        // can check refused files themselves.
        return PuxBitmapFont::fontWithFile(text("test"));
    }
    PuxBitmapFont* fontFrom(const std::string& controlFile) {
        PuxObject* font = loadFont(controlFile);
        // EXPECT_FALSE records the failure with the error's message but does not stop the test, so
        // callers must check the returned pointer for nullptr.
        EXPECT_FALSE(PuxIsError(font)) << PuxErrorMessage(font);
        return PuxIsError(font) ? nullptr : static_cast<PuxBitmapFont*>(font);
    }
    // Values are given in the order atlasX, atlasY, atlasWidth, atlasHeight, offsetX, offsetY,
    // advance. A glyph just read from a control file must also have zero extras and a quad the
    // size of its atlas cell.
    static void expectGlyph(PuxBitmapFont* font, uint32_t code, const std::vector<int32_t>& values) {
        SCOPED_TRACE(code);
        // ASSERT_EQ leaves the helper when the code is missing; the operator[] below would
        // otherwise insert an empty glyph and compare against that.
        ASSERT_EQ(font->glyphs.count(code), 1u);
        const PuxGlyph& glyph = font->glyphs[code];
        const std::vector<int32_t> actual = {glyph.atlasX,      glyph.atlasY,  glyph.atlasWidth,
                                             glyph.atlasHeight, glyph.offsetX, glyph.offsetY,
                                             glyph.advance};
        EXPECT_EQ(actual, values);
        EXPECT_EQ(glyph.code, int32_t(code));
        EXPECT_EQ(glyph.extraOffsetX, 0);
        EXPECT_EQ(glyph.extraOffsetY, 0);
        EXPECT_EQ(glyph.extraAdvance, 0);
        // The quad copies the cell size as floats, so for 'A' the cell 8 × 10 gives a quad of 8.0
        // × 10.0.
        EXPECT_FLOAT_EQ(glyph.quadWidth, float(values[2]));
        EXPECT_FLOAT_EQ(glyph.quadHeight, float(values[3]));
    }
};

TEST(BitmapFontValuesTest, StartsWithItsConstructionValues) {
    // The font is made directly, not from a file, so these are the constructor's values; the test
    // releases it at the end.
    PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
    EXPECT_EQ(font->type, uint32_t(PuxTypeBitmapFont));
    EXPECT_STREQ(font->className(), "PuxBitmapFont");
    EXPECT_TRUE(font->glyphs.empty());
    EXPECT_FLOAT_EQ(font->scale, 1.0f);
    EXPECT_EQ(font->shaderId, 5);
    EXPECT_EQ(font->strikethroughChar, '-');
    EXPECT_FALSE(font->kerningEnabled);
    EXPECT_FALSE(font->isTrueType);
    EXPECT_EQ(font->pageImage, nullptr);
    EXPECT_EQ(font->glyphMargins.top + font->glyphMargins.left + font->glyphMargins.bottom +
                  font->glyphMargins.right,
              0);
    PuxRelease(font);
}

// Reads the whole test.fnt fixture and checks the header metrics, three of its six glyphs, its one
// kerning pair and the page image.
TEST_F(BitmapFontTest, ControlFileFillsGlyphsKerningsAndMetrics) {
    PuxBitmapFont* font = fontFrom("test.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->name->cString(), "test");
    // The description is "font: " and the name, followed by a trailing space.
    EXPECT_STREQ(font->description()->cString(), "font: test ");
    EXPECT_EQ(font->size, 16);
    EXPECT_EQ(font->lineHeight, 20);
    EXPECT_EQ(font->baseLine, 16);
    EXPECT_EQ(font->spacing, 0);
    EXPECT_EQ(font->glyphs.size(), 6u);
    expectGlyph(font, 65, {0, 0, 8, 10, 1, 2, 10});
    // The space has an empty cell but an advance of 5, so it moves the pen without drawing
    // anything.
    expectGlyph(font, 32, {0, 0, 0, 0, 0, 0, 5});
    expectGlyph(font, 45, {24, 4, 6, 2, 1, 6, 8});
    EXPECT_TRUE(font->kerningEnabled);
    ASSERT_EQ(font->kernings.size(), 1u);
    // A kerning key holds the first code times 65536 plus the second code: 'A' (65) followed by
    // 'B' (66) gives 65 × 65536 + 66 = 4259906, with an amount of −2.
    EXPECT_EQ(font->kernings[65u * 65536u + 66u], -2);
    ASSERT_NE(font->pageImage, nullptr);
    EXPECT_FALSE(font->pageImage->isCentered());
}

// Each fixture is test.fnt with a small change. A refused file gives one fixed message that names
// the font "test", not the fixture.
TEST_F(BitmapFontTest, ControlFileVariants) {
    struct VariantCase {
        const char* file;
        bool readable;
        bool kerningEnabled;
        size_t kerningCount;
        int32_t firstAmount;
    };
    // A kerning flag can be on with no pairs (kernings-zero), and a pair listed twice is kept once
    // with its amount of −2.
    const std::vector<VariantCase> cases = {
        {"test-face-quote.fnt", false, false, 0, 0},
        {"test-char-seven.fnt", false, false, 0, 0},
        {"test-no-kernings.fnt", true, false, 0, 0},
        {"test-kernings-zero.fnt", true, true, 0, 0},
        {"test-kerning-twice.fnt", true, true, 1, -2},
        // A face name of 10,000 allowed characters is skipped whole; the line still matches.
        {"test-face-long.fnt", true, true, 1, -2},
    };
    for (const VariantCase& variant : cases) {
        SCOPED_TRACE(variant.file);
        PuxObject* result = loadFont(variant.file);
        if (!variant.readable) {
            ASSERT_TRUE(PuxIsError(result));
            // The message is the same for every refused file, so this check cannot tell a bad face
            // name from a bad char line.
            EXPECT_STREQ(PuxErrorMessage(result), "Error reading font control file test");
            continue;
        }
        ASSERT_FALSE(PuxIsError(result)) << PuxErrorMessage(result);
        PuxBitmapFont* font = static_cast<PuxBitmapFont*>(result);
        EXPECT_EQ(font->size, 16);
        EXPECT_EQ(font->glyphs.size(), 6u);
        EXPECT_EQ(font->kerningEnabled, variant.kerningEnabled);
        EXPECT_EQ(font->kernings.size(), variant.kerningCount);
        // The amount is looked up only when a pair is expected, because operator[] on a missing
        // key would insert a zero and change the size.
        if (variant.kerningCount > 0) {
            EXPECT_EQ(font->kernings[65u * 65536u + 66u], variant.firstAmount);
        }
    }
}

// Calls readControlFile directly on a fresh font, so only its true or false result is checked for
// each text.
TEST_F(BitmapFontTest, LineRulesOfTheControlFile) {
    struct LineCase {
        const char* name;
        const char* text;
        bool readable;
    };
    // Refused: a dot in the face name, an empty face name, a common line without base, and a chars
    // line with the wrong key. Accepted: extra keys, counts larger than the number of lines,
    // negative counts, blank lines and CR line ends.
    const std::vector<LineCase> cases = {
        // Further keys after the last conversion are allowed.
        {"extra keys",
         "info face=\"A b\" size=12 bold=0\ncommon lineHeight=3 base=2 scaleW=256\n\nchars count=0\n", true},
        {"dot in the face name", "info face=\"A.b\" size=12\n", false},
        {"empty face name", "info face=\"\" size=12\n", false},
        {"common line without base", "info face=\"A\" size=1\ncommon lineHeight=3\n", false},
        {"chars line garbled", "info face=\"A\" size=1\ncommon lineHeight=3 base=2\npage\nchars number=1\n",
         false},
        // A count beyond the lines stores an empty glyph under code 0 and reads on.
        {"count beyond the lines",
         "info face=\"A\" size=1\ncommon lineHeight=3 base=2\npage\nchars count=2000000000\n", true},
        {"negative count", "info face=\"A\" size=1\ncommon lineHeight=3 base=2\npage\nchars count=-3\n",
         true},
        {"CR line ends", "info face=\"A\" size=1\rcommon lineHeight=3 base=2\r\rchars count=0\r", true},
    };
    // The image is served once for all cases; only the text of test.fnt changes from case to case.
    loader.serve("test.png");
    for (const LineCase& line : cases) {
        SCOPED_TRACE(line.name);
        loader.serveText("test.fnt", line.text);
        // A fresh font for each case, so glyphs read from one text do not carry into the next.
        PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
        EXPECT_EQ(font->readControlFile(text("test")), line.readable);
        PuxRelease(font);
    }

    // The count of 9 is larger than the single char line, which gives 2 glyphs: code 70 as read,
    // and the empty glyph under code 0 left from running out of lines.
    loader.serveText("test.fnt", "info face=\"A\" size=1\ncommon lineHeight=3 base=2\npage\nchars count=9\n"
                                 "char id=70 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n");
    PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
    EXPECT_TRUE(font->readControlFile(text("test")));
    EXPECT_EQ(font->glyphs.size(), 2u);
    // The glyph under code 0 is the empty one, so its advance is 0.
    EXPECT_EQ(font->glyphs[0].advance, 0);
    EXPECT_EQ(font->glyphs[70].advance, 7);
    PuxRelease(font);
}

// A missing page image and a missing control file fail in different ways: the first gives null,
// the second an error.
TEST_F(BitmapFontTest, MissingFilesGiveNullOrTheError) {
    // No page image: null.
    loader.serve("test.fnt");
    EXPECT_EQ(PuxBitmapFont::fontWithFile(text("test")), nullptr);
    // No control file: the error.
    loader.served.clear();
    loader.serve("test.png");
    // Asking for "test.fnt" gives the same message that names "test", so the .fnt suffix is
    // dropped from the name.
    PuxObject* result = PuxBitmapFont::fontWithFile(text("test.fnt"));
    ASSERT_TRUE(PuxIsError(result));
    EXPECT_STREQ(PuxErrorMessage(result), "Error reading font control file test");
}

// fontNamed keeps fonts and errors by name, with .fnt stripped, and returns the object it already
// holds.
TEST_F(BitmapFontTest, FontsByNameComeFromTheCache) {
    loader.serve("test.png");
    loader.serve("test.fnt");
    PuxObject* font = PuxBitmapFont::fontNamed(text("test.fnt"));
    ASSERT_FALSE(PuxIsError(font));
    // "test" and "test.fnt" return the same object, not a second font read again.
    EXPECT_EQ(PuxBitmapFont::fontNamed(text("test")), font);
    // A name ending in .ttf gives null here, also when .fnt follows it, and so does a null name.
    EXPECT_EQ(PuxBitmapFont::fontNamed(text("x.ttf")), nullptr);
    EXPECT_EQ(PuxBitmapFont::fontNamed(text("x.ttf.fnt")), nullptr);
    EXPECT_EQ(PuxBitmapFont::fontNamed(nullptr), nullptr);

    // A name that failed keeps its error, even once the file would read.
    loader.serve("broken.png");
    loader.serveAs("broken.fnt", "test-face-quote.fnt");
    // The first request for "broken" reads the bad fixture and fails.
    PuxObject* error = PuxBitmapFont::fontNamed(text("broken"));
    ASSERT_TRUE(PuxIsError(error));
    // Serving a good file under the same name later makes no difference: the cached error object
    // comes back.
    loader.serveAs("broken.fnt", "test.fnt");
    EXPECT_EQ(PuxBitmapFont::fontNamed(text("broken.fnt")), error);
}

TEST_F(BitmapFontTest, GlyphAdjustments) {
    PuxBitmapFont* font = fontFrom("test.fnt");
    ASSERT_NE(font, nullptr);
    struct ScaleCase {
        float factor;
        int32_t extra;
    };
    // The extra advance is the scaled advance minus the plain one, with 'A' at an advance of 10:
    // 1.5 gives 15 − 10 = 5, 0.25 gives 2.5 − 10 = −7.5, kept as −7, and 1.0 gives 0. A huge
    // negative factor stops at INT32_MIN.
    for (const ScaleCase& scale :
         std::vector<ScaleCase>{{1.5f, 5}, {0.25f, -7}, {1.0f, 0}, {-1e30f, INT32_MIN}}) {
        font->setGlyphAdvanceScale(65, scale.factor);
        EXPECT_EQ(font->glyphs[65].extraAdvance, scale.extra) << scale.factor;
    }
    // The offsets are cut toward zero: 2.7 becomes 2 and −1.2 becomes −1, where rounding down
    // would give −2.
    font->setGlyphOffset(65, PuxPoint(2.7f, -1.2f));
    EXPECT_EQ(font->glyphs[65].extraOffsetX, 2);
    EXPECT_EQ(font->glyphs[65].extraOffsetY, -1);
    font->setGlyphExtraAdvance(66, 3);
    EXPECT_EQ(font->glyphs[66].extraAdvance, 3);

    // Codes without a glyph get none.
    font->setGlyphOffset(90, PuxPoint(1, 1));
    font->setGlyphExtraAdvance(90, 1);
    font->setGlyphAdvanceScale(90, 2);
    EXPECT_EQ(font->glyphs.count(90), 0u);
}

// Glyphs come from the frames of the "digits" sheet; the results below give baseLine −3, spacing 1
// and lineHeight 20.
TEST_F(BitmapFontTest, SheetFontsTakeTheirGlyphsFromFrames) {
    loader.serve("digits.png");
    loader.serve("digits.json");
    PuxBitmapFont* font = PuxBitmapFont::fontWithSpriteSheet(text("digits"), 3, 1, 20);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->name->cString(), "digits");
    EXPECT_EQ(font->baseLine, -3);
    EXPECT_EQ(font->spacing, 1);
    EXPECT_EQ(font->lineHeight, 20);
    EXPECT_FALSE(font->kerningEnabled);
    ASSERT_EQ(font->glyphs.size(), 3u);
    // The three frames become codes 48 to 50 ('0' to '2'). They lie 10 texels apart in x, each 8 ×
    // 12 at y 2, with offsetY 2 − 12 = −10 and an advance equal to the frame width of 8.
    for (uint32_t code = 48; code <= 50; ++code) {
        SCOPED_TRACE(code);
        const PuxGlyph& glyph = font->glyphs[code];
        EXPECT_EQ(glyph.code, int32_t(code));
        EXPECT_EQ(glyph.atlasX, int32_t(code - 48) * 10);
        EXPECT_EQ(glyph.atlasY, 2);
        EXPECT_EQ(glyph.atlasWidth, 8);
        EXPECT_EQ(glyph.atlasHeight, 12);
        EXPECT_EQ(glyph.offsetX, 1);
        EXPECT_EQ(glyph.offsetY, 2 - 12);
        EXPECT_EQ(glyph.advance, 8);
        EXPECT_FLOAT_EQ(glyph.quadWidth, 8);
    }
    ASSERT_NE(font->pageImage, nullptr);
    EXPECT_FALSE(font->pageImage->isCentered());

    // A sheet that cannot be had gives no font.
    EXPECT_EQ(PuxBitmapFont::fontWithSpriteSheet(text("nosheet"), 0, 0, 0), nullptr);
}

} // namespace
