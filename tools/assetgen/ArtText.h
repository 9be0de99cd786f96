// The art text that the `assetgen` tool reads: pictures drawn as rows of palette characters, one
// frame after another, with the few statements that say what the frames become (a sprite sheet
// with frame tags, a grid sheet for tile sets, or a bitmap font). The reader checks everything and
// names the file and line of the first mistake; it never trusts a size it has not seen drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ArtText {

enum class ArtKind { Unknown, Sheet, Grid, Font };

// "sheet", "grid" or "font"; Unknown for anything else.
ArtKind artKindNamed(std::string_view name);
const char* artKindName(ArtKind kind);

// Limits that keep every image within what the imaging code and a texture take.
constexpr int maximumCellSide = 1024;
constexpr int maximumColumns = 1024;
constexpr int maximumImageSide = 16384;
constexpr uint32_t maximumCharacterCode = 0x10FFFF;
constexpr int defaultColumns = 16;
constexpr int defaultDurationMs = 100;

struct ArtFrame {
    std::string name;          // the frame's name (sheet) or label (grid); the character as written (font)
    uint32_t code = 0;         // the character code (font)
    int durationMs = 0;        // sheet frames: how long the frame shows
    int line = 0;              // the line of its `frame` statement
    std::vector<uint8_t> rgba; // width × height pixels, four bytes each, rows top to bottom
};

struct ArtTag {
    std::string name;
    int from = 0;
    int to = 0;
    bool loop = false;
    int line = 0;
};

struct Art {
    ArtKind kind = ArtKind::Unknown;
    std::string name; // the `name` statement: the outputs' base name; empty when not given
    int width = 0;
    int height = 0;
    int columns = defaultColumns;
    std::vector<ArtFrame> frames;
    std::vector<ArtTag> tags;
};

// Reads the text of the file named fileName (the name only labels the messages). With a kind,
// the art is of that kind and a `kind` line, when present, must agree; with Unknown the text's
// own `kind` line decides and is required. False with error reading "FILE:LINE: what is wrong"
// (or "FILE: what is wrong" for the file as a whole).
bool readArtText(const std::string& fileName, std::string_view text, ArtKind kind, Art& art,
                 std::string& error);

} // namespace ArtText
