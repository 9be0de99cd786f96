// The tool's outputs read back by the engine's own readers: a sheet through the sprite-sheet
// loader, the same description through the animation-file reader (its frame tags), a font through
// the bitmap-font reader with its page, and a grid's pixels cell by cell through libpng.
#include "tests/engine/scene/PuxSpriteSheetTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include "tools/assetgen/ArtOutputs.h"
#include "tools/assetgen/ArtText.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace {

using ArtText::ArtKind;

class AssetgenReadBackTest : public SceneResourceTest {
protected:
    // The temporary folder becomes a search path, so the engine's loaders can find the files make
    // writes when they are asked for them by name.
    void SetUp() override {
        SceneResourceTest::SetUp();
        PuxAddSearchPathCString(folder.path.c_str());
    }

    // Reads the text, lays it out and writes the kind's files as the tool does, named NAME.*.
    void make(const std::string& name, ArtKind kind, const std::string& text) {
        ArtText::Art art;
        ArtText::ArtImage image;
        std::string png, error;
        // Reading, laying out and encoding run in this order because each step takes the previous
        // one's result, and each step stops the helper with the tool's message if it fails.
        ASSERT_TRUE(ArtText::readArtText(name + ".txt", text, kind, art, error)) << error;
        ASSERT_TRUE(ArtText::layOutArt(name + ".txt", art, image, error)) << error;
        ASSERT_TRUE(ArtText::encodePng(image, png, error)) << error;
        // The PNG is written for every kind, and each written file is also handed to loader.serve.
        folder.write(name + ".png", png);
        loader.serve(name + ".png");
        // Only sheets get a JSON description and only fonts get a .fnt, which names the PNG as its
        // page; a grid is the PNG alone.
        if (kind == ArtKind::Sheet) {
            folder.write(name + ".json", ArtText::sheetDescription(art, image, name));
            loader.serve(name + ".json");
        }
        if (kind == ArtKind::Font) {
            folder.write(name + ".fnt", ArtText::fontDescription(art, image, name, name + ".png"));
            loader.serve(name + ".fnt");
        }
    }

    // The RGBA pixels of a written PNG, decoded by libpng.
    std::vector<uint8_t> pixelsOf(const std::string& file, uint32_t& width, uint32_t& height) {
        const std::string bytes = folder.read(file);
        // The simplified libpng API needs version set before it reads the header.
        png_image decoded{};
        decoded.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> pixels;
        if (!png_image_begin_read_from_memory(&decoded, bytes.data(), bytes.size())) return pixels;
        // Asking for RGBA means every pixel comes back as four 8-bit bytes, whatever format the
        // file stores.
        decoded.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(decoded));
        // A row stride of 0 means tightly packed rows. A failed decode gives an empty vector, and
        // if even the header is refused, width and height are left untouched.
        if (!png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
        width = decoded.width;
        height = decoded.height;
        return pixels;
    }

    TemporaryFolder folder;
};

// Four 3 by 2 frames in 2 columns make two rows. "r" is opaque red, "b" is blue at alpha 0x80, and
// the tags cover frames 0 to 2 and frame 3.
const char* const assetgenHeroText = "size 3 2\n"
                                     "columns 2\n"
                                     "color r #ff0000\n"
                                     "color b #0000ff80\n"
                                     "frame hero_walk_1\nr..\n..r\n"
                                     "frame hero_walk_2\nbbb\n...\n"
                                     "frame hero_walk_3\n.b.\n.b.\n"
                                     "frame hero_jump_1\nrrr\nrrr\n"
                                     "tag walk 0 2 loop\n"
                                     "tag jump 3 3 once\n";

TEST_F(AssetgenReadBackTest, SheetFramesReadBackInTheEditorHashLayout) {
    make("hero", ArtKind::Sheet, assetgenHeroText);
    PuxObject* loaded = PuxSpriteSheet::sheetNamed(text("hero"), false);
    ASSERT_FALSE(PuxIsError(loaded)) << PuxErrorMessage(loaded);
    auto* sheet = static_cast<PuxSpriteSheet*>(loaded);
    EXPECT_EQ(sheet->frames->count(), 4);
    // Two to a row, one transparent pixel between cells.
    const float origins[4][2] = {{0, 0}, {4, 0}, {0, 3}, {4, 3}};
    const char* names[4] = {"hero_walk_1", "hero_walk_2", "hero_walk_3", "hero_jump_1"};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(names[index]);
        auto* frame = static_cast<PuxSpriteSheetFrame*>(sheet->frames->objectForCStringKey(names[index]));
        ASSERT_NE(frame, nullptr);
        EXPECT_FLOAT_EQ(frame->textureRect.origin.x, origins[index][0]);
        EXPECT_FLOAT_EQ(frame->textureRect.origin.y, origins[index][1]);
        // corner is origin plus the frame size, so each rect is exactly 3 by 2.
        EXPECT_FLOAT_EQ(frame->textureRect.corner.x, origins[index][0] + 3);
        EXPECT_FLOAT_EQ(frame->textureRect.corner.y, origins[index][1] + 2);
        EXPECT_FLOAT_EQ(frame->sourceWidth, 3);
        EXPECT_FLOAT_EQ(frame->sourceHeight, 2);
        EXPECT_FLOAT_EQ(frame->offsetX, 0);
        EXPECT_FLOAT_EQ(frame->offsetY, 0);
    }
    PuxImage* image = sheet->imageNamed(text("hero_walk_2"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->frameSize_.x, 3);
    EXPECT_FLOAT_EQ(image->frameSize_.y, 2);

    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = pixelsOf("hero.png", width, height);
    // The whole sheet is 3 + 1 + 3 = 7 pixels wide and 2 + 1 + 2 = 5 high.
    ASSERT_EQ(width, 7u);
    ASSERT_EQ(height, 5u);
    auto pixel = [&](uint32_t x, uint32_t y) {
        // Each pixel takes four bytes in row-major order, so (4, 0) starts at byte 16.
        const size_t at = (size_t(y) * width + x) * 4;
        return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
    // A "." with no color defined is stored as all-zero RGBA.
    EXPECT_EQ(pixel(1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    // walk_2's first pixel keeps blue with alpha 0x80, and its color channels are not scaled by
    // the alpha.
    EXPECT_EQ(pixel(4, 0), (std::vector<uint8_t>{0, 0, 0xFF, 0x80}));
    EXPECT_EQ(pixel(3, 0), (std::vector<uint8_t>{0, 0, 0, 0})); // the gap
    // (6, 4) is jump_1's last pixel at 4 + 2 and 3 + 1, and it is red.
    EXPECT_EQ(pixel(6, 4), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
}

TEST_F(AssetgenReadBackTest, SheetDescriptionServesAsAnAnimationFile) {
    make("hero", ArtKind::Sheet, assetgenHeroText);
    // The description names its own sheet: no sheet is given here.
    PuxObject* made = PuxAnimatedSprite::spriteFromFile(8, text("hero.json"), text("hero"), nullptr, true);
    // The read only succeeds because hero.json both lists the frames and names its own sheet.
    ASSERT_FALSE(PuxIsError(made)) << PuxErrorMessage(made);
    auto* sprite = static_cast<PuxAnimatedSprite*>(made);
    EXPECT_EQ(sprite->sourceKind, 1);
    // Each tag becomes one animation, so two tags give two animations.
    EXPECT_EQ(sprite->animationCount, 2);
    EXPECT_STREQ(sprite->sheetName->cString(), "hero");
    PuxAnimation* walk = sprite->animationNamed(text("walk"));
    PuxAnimation* jump = sprite->animationNamed(text("jump"));
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(jump, nullptr);
    PuxAnimationLayer* walkLayer = walk->layers.objectAtIndex(0);
    PuxAnimationLayer* jumpLayer = jump->layers.objectAtIndex(0);
    // The loop flag follows the tags: walk is "loop" and jump is "once".
    EXPECT_TRUE(walkLayer->loops);
    EXPECT_FALSE(jumpLayer->loops);
    std::vector<std::string> names;
    for (PuxAnimationFrame* frame : walkLayer->frames) {
        ASSERT_NE(frame->image, nullptr);
        names.push_back(frame->image->frameName->cString());
    }
    // Tag walk's range 0 to 2 turns into frame images in sheet order.
    EXPECT_EQ(names, (std::vector<std::string>{"hero_walk_1", "hero_walk_2", "hero_walk_3"}));
    ASSERT_EQ(jumpLayer->frames.count(), 1);
    ASSERT_NE(jumpLayer->frames.objectAtIndex(0)->image, nullptr);
    // The test releases the sprite it made.
    PuxRelease(sprite);
}

TEST_F(AssetgenReadBackTest, FontGlyphsReadBackWithTheirPage) {
    // Three 3 by 4 glyphs in 2 columns. Glyph 32 is given as a decimal code, while "A" and "#" are
    // given as characters.
    make("pixel", ArtKind::Font,
         "size 3 4\ncolumns 2\ncolor w #ffffff\n"
         "frame 32\n...\n...\n...\n...\n"
         "frame A\n.w.\nw.w\nwww\nw.w\n"
         "frame #\nw.w\nwww\nwww\nw.w\n");
    PuxObject* loaded = PuxBitmapFont::fontWithFile(text("pixel"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_FALSE(PuxIsError(loaded)) << PuxErrorMessage(loaded);
    auto* font = static_cast<PuxBitmapFont*>(loaded);
    EXPECT_NE(font->pageImage, nullptr);
    // size, lineHeight and baseLine all equal the glyph height of 4.
    EXPECT_EQ(font->size, 4);
    EXPECT_EQ(font->lineHeight, 4);
    EXPECT_EQ(font->baseLine, 4);
    EXPECT_FALSE(font->kerningEnabled);
    ASSERT_EQ(font->glyphs.size(), 3u);
    const uint32_t codes[3] = {32, 'A', '#'};
    // Font cells also keep the one-pixel gap: 3 + 1 = 4 across and 4 + 1 = 5 down.
    const int32_t cells[3][2] = {{0, 0}, {4, 0}, {0, 5}};
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(codes[index]);
        ASSERT_EQ(font->glyphs.count(codes[index]), 1u);
        const PuxGlyph& glyph = font->glyphs[codes[index]];
        EXPECT_EQ(glyph.atlasX, cells[index][0]);
        EXPECT_EQ(glyph.atlasY, cells[index][1]);
        EXPECT_EQ(glyph.atlasWidth, 3);
        EXPECT_EQ(glyph.atlasHeight, 4);
        EXPECT_EQ(glyph.offsetX, 0);
        EXPECT_EQ(glyph.offsetY, 0);
        // The advance equals the cell width, so glyphs are set side by side with no extra spacing.
        EXPECT_EQ(glyph.advance, 3);
    }
}

TEST_F(AssetgenReadBackTest, GridCellsFollowFrameOrderWithoutGaps) {
    // Three 2 by 2 frames in 2 columns need two rows, so a fourth cell stays empty.
    make("tiles", ArtKind::Grid,
         "size 2 2\ncolumns 2\ncolor a #010101\ncolor b #020202\ncolor c #030303\n"
         "frame first\naa\naa\nframe second\nbb\nbb\nframe third\ncc\ncc\n");
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = pixelsOf("tiles.png", width, height);
    // A grid has no gaps, so the image is exactly 2 × 2 = 4 pixels on each side.
    ASSERT_EQ(width, 4u);
    ASSERT_EQ(height, 4u);
    // Cell index i lies at column i % 2, row i / 2; the fourth cell is empty.
    const uint8_t expected[4] = {1, 2, 3, 0};
    for (uint32_t cell = 0; cell < 4; ++cell) {
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                // The row is (cell / 2) × 2 + y and the column is (cell % 2) × 2 + x. Cell 2 at y
                // 1, x 0, for example, is row 3, column 0, byte (3 × 4 + 0) × 4 = 48.
                const size_t at = (size_t((cell / 2) * 2 + y) * width + (cell % 2) * 2 + x) * 4;
                EXPECT_EQ(pixels[at], expected[cell]) << "cell " << cell;
                // The red byte carries the color's value, 1 to 3. Drawn cells are opaque, and the
                // empty fourth cell has alpha 0.
                EXPECT_EQ(pixels[at + 3], expected[cell] != 0 ? 0xFF : 0) << "cell " << cell;
            }
        }
    }
}

} // namespace
