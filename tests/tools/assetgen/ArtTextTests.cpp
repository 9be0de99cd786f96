// The art text reader: what a good text gives (palette, transparency, durations, tags, glyph
// codes, the layout of cells), and the message of each mistake, by file and line.
#include "tools/assetgen/ArtOutputs.h"
#include "tools/assetgen/ArtText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ArtText::Art;
using ArtText::ArtKind;

// Reads the text as the file "art.txt"; if the reader refuses it, the test fails with the reader's
// message, and whatever Art was filled is returned anyway.
Art artTextRead(const std::string& text, ArtKind kind) {
    Art art;
    std::string error;
    EXPECT_TRUE(ArtText::readArtText("art.txt", text, kind, art, error)) << error;
    return art;
}

TEST(ArtTextTest, SheetTextGivesPixelsDurationsAndTags) {
    // The kind comes from the text itself since Unknown is passed. The input mixes whole-line and
    // trailing comments, a blank line, and a row padded with spaces, "  .g  ", which is still read
    // as two pixels.
    const Art art = artTextRead("# a sheet\n"
                                "kind sheet   # trailing comment\n"
                                "size 2 2\n"
                                "columns 4\n"
                                "name hero\n"
                                "color g #102030\n"
                                "color . #ffffff80\n"
                                "\n"
                                "frame hero_walk_1\n"
                                "g.\n"
                                "  .g  \n"
                                "duration 40\n"
                                "frame hero_walk_2\n"
                                "# a comment between rows\n"
                                "gg\n"
                                "gg\n"
                                "tag walk 0 1 loop\n"
                                "tag stand 1 1 once\n",
                                ArtKind::Unknown);
    EXPECT_EQ(art.kind, ArtKind::Sheet);
    EXPECT_EQ(art.name, "hero");
    EXPECT_EQ(art.width, 2);
    EXPECT_EQ(art.height, 2);
    EXPECT_EQ(art.columns, 4);
    ASSERT_EQ(art.frames.size(), 2u);
    EXPECT_EQ(art.frames[0].name, "hero_walk_1");
    EXPECT_EQ(art.frames[0].line, 9);
    // The duration line lies between the two frames; the second frame takes its 40 while the first
    // keeps 100, the value a frame gets without one.
    EXPECT_EQ(art.frames[0].durationMs, 100);
    EXPECT_EQ(art.frames[1].durationMs, 40);
    // A defined '.' is a colour like any other.
    const std::vector<uint8_t> first = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x80,
                                        0xFF, 0xFF, 0xFF, 0x80, 0x10, 0x20, 0x30, 0xFF};
    // rgba is row-major with four bytes per pixel; #102030 has no alpha and becomes opaque 0xFF,
    // while #ffffff80 keeps 0x80.
    EXPECT_EQ(art.frames[0].rgba, first);
    ASSERT_EQ(art.tags.size(), 2u);
    EXPECT_EQ(art.tags[0].name, "walk");
    EXPECT_EQ(art.tags[0].from, 0);
    EXPECT_EQ(art.tags[0].to, 1);
    // "loop" reads as true and "once" as false.
    EXPECT_TRUE(art.tags[0].loop);
    EXPECT_FALSE(art.tags[1].loop);
}

TEST(ArtTextTest, FontFramesNameCharactersOrCodes) {
    // A one-character name is the character itself, so "7" is 55 and "#" is 35 rather than a
    // comment. Longer names are decimal codes, so "32" is a space and "0010" with its leading
    // zeros is 10.
    const Art art = artTextRead("size 1 1\nframe A\n.\nframe 32\n.\nframe 7\n.\nframe #\n.\nframe 0010\n.\n",
                                ArtKind::Font);
    ASSERT_EQ(art.frames.size(), 5u);
    const std::vector<uint32_t> codes = {65, 32, '7', '#', 10};
    for (size_t index = 0; index < codes.size(); ++index)
        EXPECT_EQ(art.frames[index].code, codes[index]) << index;
    // An undefined '.' is transparent.
    EXPECT_EQ(art.frames[0].rgba, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ArtTextTest, CellsFollowFrameOrderWithAGapOutsideGrids) {
    // Three 2 by 3 frames in 2 columns fill the first row and wrap the third frame onto a second
    // row.
    const std::string text =
        "size 2 3\ncolumns 2\nframe a\n..\n..\n..\nframe b\n..\n..\n..\nframe c\n..\n..\n..\n";
    for (const ArtKind kind : {ArtKind::Grid, ArtKind::Sheet}) {
        SCOPED_TRACE(ArtText::artKindName(kind));
        const Art art = artTextRead(text, kind);
        ArtText::ArtImage image;
        std::string error;
        ASSERT_TRUE(ArtText::layOutArt("art.txt", art, image, error)) << error;
        // Grids pack cells edge to edge, while sheets leave one pixel between cells but none after
        // the last one. A sheet is therefore 2 + 1 + 2 = 5 wide and 3 + 1 + 3 = 7 high.
        const int gap = kind == ArtKind::Grid ? 0 : 1;
        EXPECT_EQ(image.width, 4 + gap);
        EXPECT_EQ(image.height, 6 + gap);
        // Frame b starts at x = 2 + gap in row 0, and frame c wraps to x = 0, y = 3 + gap.
        const std::vector<std::pair<int, int>> cells = {{0, 0}, {2 + gap, 0}, {0, 3 + gap}};
        EXPECT_EQ(image.cells, cells);
    }
    // One frame makes an image of one cell, whatever the columns.
    const Art single = artTextRead("size 2 2\nframe a\n..\n..\n", ArtKind::Grid);
    ArtText::ArtImage image;
    std::string error;
    ASSERT_TRUE(ArtText::layOutArt("art.txt", single, image, error)) << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
}

// One bad input, the kind handed to the reader, and the exact message it must produce.
struct ArtTextMistake {
    const char* text;
    ArtKind kind;
    const char* error;
};

TEST(ArtTextTest, MistakesAreNamedByFileAndLine) {
    // Faults tied to a line are reported as "file:line:", and faults about the whole file, such as
    // no size or no frames, carry no line. A tab counts as a row character, and a control byte is
    // shown in hex. A text that ends mid-frame names both the line where it ends and the frame's
    // own line.
    const ArtTextMistake mistakes[] = {
        {"kind grid\nsize 4 2\nframe a\n....\n...\n", ArtKind::Unknown,
         "art.txt:5: row has 3 characters, expected 4"},
        {"size 2 1\nframe a\n.x\n", ArtKind::Grid, "art.txt:3: row uses 'x', which is no color"},
        {"size 2 1\nframe a\n.\t.\n", ArtKind::Grid, "art.txt:3: row has 3 characters, expected 2"},
        {"size 1 1\nframe a\n\x01\n", ArtKind::Grid, "art.txt:3: row uses byte 0x01, which is no color"},
        {"", ArtKind::Grid, "art.txt: holds no art (no 'size' line)"},
        {"# only a comment\n\n", ArtKind::Sheet, "art.txt: holds no art (no 'size' line)"},
        {"size 2 2\n", ArtKind::Grid, "art.txt: no frames"},
        {"frame a\n", ArtKind::Grid, "art.txt:1: 'size' must come before 'frame'"},
        {"size 2 2\nframe a\n..\n\n", ArtKind::Grid,
         "art.txt:3: the file ends after 1 of the 2 rows of frame 'a' (line 2)"},
        {"size 0 2\n", ArtKind::Grid, "art.txt:1: 'size' wants a width and a height from 1 to 1024"},
        {"size 2 1025\n", ArtKind::Grid, "art.txt:1: 'size' wants a width and a height from 1 to 1024"},
        {"size -2 2\n", ArtKind::Grid, "art.txt:1: 'size' wants a width and a height from 1 to 1024"},
        {"size 2\n", ArtKind::Grid, "art.txt:1: 'size' wants a width and a height from 1 to 1024"},
        {"size 2 2\nsize 2 2\n", ArtKind::Grid, "art.txt:2: 'size' is given twice"},
        {"size 2 2 x\n", ArtKind::Grid, "art.txt:1: unexpected 'x' after size"},
        {"size 2 2\ncolour g #ffffff\n", ArtKind::Grid, "art.txt:2: unknown statement 'colour'"},
        {"size 1 1\ncolor g #12345\n", ArtKind::Grid, "art.txt:2: '#12345' is not #RRGGBB or #RRGGBBAA"},
        {"size 1 1\ncolor g #12345z\n", ArtKind::Grid, "art.txt:2: '#12345z' is not #RRGGBB or #RRGGBBAA"},
        {"size 1 1\ncolor gg #123456\n", ArtKind::Grid,
         "art.txt:2: a color is named by one printable character other than '#'"},
        {"size 1 1\ncolor g\n", ArtKind::Grid,
         "art.txt:2: 'color' wants a character and #RRGGBB or #RRGGBBAA"},
        {"size 1 1\ncolor g #000000\ncolor g #ffffff\n", ArtKind::Grid,
         "art.txt:3: color 'g' is already defined on line 2"},
        {"size 1 1\nframe a\n.\ncolumns 2\n", ArtKind::Grid,
         "art.txt:4: 'columns' must come before the first frame"},
        {"size 1 1\ncolumns 0\n", ArtKind::Grid, "art.txt:2: 'columns' wants a number from 1 to 1024"},
        {"size 1 1\nname a/b\n", ArtKind::Grid, "art.txt:2: 'name' wants letters, digits, '_' and '-' only"},
        {"size 1 1\nframe a\n.\n.\n", ArtKind::Grid, "art.txt:4: frame 'a' has more than 1 rows"},
        {"size 1 1\nframe\n", ArtKind::Grid, "art.txt:2: 'frame' wants a name"},
        {"size 2 2\nframe a\n..\nframe b\n..\n..\n", ArtKind::Grid,
         "art.txt:4: frame 'a' has only 1 of its 2 rows"},
        {"size 1 1\nframe a\n.\nframe a\n.\n", ArtKind::Sheet,
         "art.txt:4: frame 'a' is already drawn on line 2"},
        {"size 1 1\nframe A\n.\nframe 65\n.\n", ArtKind::Font,
         "art.txt:4: character 65 already has a glyph on line 2"},
        {"size 1 1\nframe AB\n", ArtKind::Font,
         "art.txt:2: glyph 'AB' is neither one character nor a decimal code up to 1114111"},
        {"size 1 1\nframe 1114112\n", ArtKind::Font,
         "art.txt:2: glyph '1114112' is neither one character nor a decimal code up to 1114111"},
        {"size 1 1\nframe a\n.\ntag walk 0 3 loop\n", ArtKind::Sheet,
         "art.txt:4: tag 'walk' ends at frame 3, but the frames are numbered 0 to 0"},
        {"size 1 1\ntag walk 2 1 loop\n", ArtKind::Sheet,
         "art.txt:2: tag 'walk' runs backwards, from 2 to 1"},
        {"size 1 1\ntag walk 0 0 often\n", ArtKind::Sheet,
         "art.txt:2: 'tag' wants a name, the first and last frame numbers, and loop or once"},
        {"size 1 1\ntag a 0 0 loop\ntag a 0 0 once\n", ArtKind::Sheet, "art.txt:3: tag 'a' is given twice"},
        {"size 1 1\ntag a 0 0 loop\n", ArtKind::Grid, "art.txt:2: 'tag' is only for sheets, not for a grid"},
        {"size 1 1\nduration 10\n", ArtKind::Font,
         "art.txt:2: 'duration' is only for sheets, not for a font"},
        {"size 1 1\nduration 0\n", ArtKind::Sheet,
         "art.txt:2: 'duration' wants milliseconds from 1 to 60000"},
        {"kind grid\nsize 1 1\n", ArtKind::Sheet, "art.txt:1: the art is a grid, not a sheet"},
        {"kind tiles\n", ArtKind::Unknown, "art.txt:1: 'kind' wants sheet, grid or font"},
        {"size 1 1\nkind grid\n", ArtKind::Grid, "art.txt:2: 'kind' must be the first line"},
        {"size 1 1\nframe a\n.\n", ArtKind::Unknown,
         "art.txt:1: the first line must say the kind: 'kind sheet', 'kind grid' or 'kind font'"},
    };
    // SCOPED_TRACE prints the case's text with any failure, and the whole message must match, not
    // just its start.
    for (const ArtTextMistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.text);
        Art art;
        std::string error;
        EXPECT_FALSE(ArtText::readArtText("art.txt", mistake.text, mistake.kind, art, error));
        EXPECT_EQ(error, mistake.error);
    }
}

TEST(ArtTextTest, AnImageTooWideIsRefusedBeforeItIsMade) {
    // Each frame is 1024 wide, the largest size allows, and 20 columns keep all 17 frames in one
    // row. A grid has no gaps, so the width is 17 × 1024 = 17408, beyond the 16384 limit.
    std::string text = "size 1024 1\ncolumns 20\n";
    for (int frame = 0; frame < 17; ++frame)
        text += "frame f" + std::to_string(frame) + "\n" + std::string(1024, '.') + "\n";
    const Art art = artTextRead(text, ArtKind::Grid);
    ArtText::ArtImage image;
    std::string error;
    EXPECT_FALSE(ArtText::layOutArt("art.txt", art, image, error));
    EXPECT_EQ(error, "art.txt: the image would be 17408 x 1 pixels, more than 16384 on a side");
    // The refusal leaves rgba empty, so no pixel buffer was filled for the oversized image.
    EXPECT_TRUE(image.rgba.empty());
}

std::string artTextDemoFile(const std::string& name) {
    // The path joins the directory named by GLOAMRUN_DEMO_ART with the file name. Binary mode
    // keeps the bytes as written, and a file that cannot be opened yields an empty string.
    std::ifstream file(std::string(GLOAMRUN_DEMO_ART) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(ArtTextTest, DemoArtHoldsWhatTheGameAsksFor) {
    const Art sheet = artTextRead(artTextDemoFile("gamesheet.txt"), ArtKind::Unknown);
    EXPECT_EQ(sheet.kind, ArtKind::Sheet);
    // The expected order is 4 interface frames, 13 debug markers, 8 fog pieces and 6 effects, 31
    // names in all, and the sheet must draw exactly these.
    std::vector<std::string> names = {"panel", "button", "button_pressed", "arrow"};
    for (int marker = 1; marker <= 13; ++marker)
        names.push_back("debug_marker_" + std::to_string(marker));
    for (const char* fog : {"fog_full_1", "fog_full_l_1", "fog_full_u_1", "fog_ul_1", "fog_d_1", "fog_u_1",
                            "fog_r_1", "fog_l_1"})
        names.emplace_back(fog);
    for (const char* effect : {"spark_1", "spark_2", "spark_3", "spark_4", "flowers", "shadow"})
        names.emplace_back(effect);
    std::vector<std::string> drawn;
    for (const ArtText::ArtFrame& frame : sheet.frames)
        drawn.push_back(frame.name);
    // The pixel check that follows starts at index 4, the first marker, and compares every pair
    // after it, so the fog and effect frames must also differ from the markers and from each
    // other.
    EXPECT_EQ(drawn, names);
    // The markers are told apart by their pixels.
    for (size_t first = 4; first < sheet.frames.size(); ++first)
        for (size_t second = first + 1; second < sheet.frames.size(); ++second)
            EXPECT_NE(sheet.frames[first].rgba, sheet.frames[second].rgba) << first << " " << second;

    const Art font = artTextRead(artTextDemoFile("pixelfont.txt"), ArtKind::Unknown);
    EXPECT_EQ(font.kind, ArtKind::Font);
    EXPECT_EQ(font.name, "pixel");
    EXPECT_EQ(font.width, 6);
    EXPECT_EQ(font.height, 8);
    // Printable ASCII in order, then the letters French needs by their code points.
    const std::vector<uint32_t> french = {0xE9, 0xE8, 0xEA, 0xEB, 0xE0,  0xE2, 0xE7, 0xEE,
                                          0xEF, 0xF4, 0xF9, 0xFB, 0x153, 0xC9, 0xC0, 0xC7};
    // Printable ASCII runs from 32 to 126, which is 95 glyphs at indices 0 to 94, so the French
    // letters start at index 95.
    ASSERT_EQ(font.frames.size(), 95u + french.size());
    // Glyph index code - 32 must hold that code, which fixes both the order and the absence of
    // gaps.
    for (uint32_t code = 32; code <= 126; ++code)
        EXPECT_EQ(font.frames[code - 32].code, code);
    for (size_t index = 0; index < french.size(); ++index)
        EXPECT_EQ(font.frames[95 + index].code, french[index]) << index;
}

} // namespace
