// Text layout: a UTF-8 text becomes positioned, textured and coloured glyph quads of one font,
// with colour escapes, line breaks, word wrap, tab stops, kerning, alignment and a strikethrough,
// and is measured on the way. The page image computes every quad's corners and texture
// coordinates, so the layout holds no texture arithmetic of its own.
#include "engine/scene/PuxTextLayout.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxUTF8.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One laid-out character: the code whose glyph it shows, its packed colour (alpha in the top
// byte, then red, green and blue) and its lower-left corner in layout units.
struct LaidOutCharacter {
    uint16_t code;
    uint32_t colour;
    float x;
    float y;
};

// One line of output: the first character's index and the line's character count in the characters
// vector, and the pen's x at the line's end. Alignment shifts the line by that x.
struct LaidOutLine {
    int32_t first;
    int32_t count;
    float width;
};

// The previous code before any character is laid out. Its kerning key, 0xFFFF * 65536 + code,
// matches only a pair listed with that first code.
constexpr uint16_t NoPrevious = 0xFFFF;
constexpr uint16_t VisibleSpace = 0x2423; // a break point that shows nothing
constexpr uint16_t WhiteSquare = 0x25A1;  // advances like a space, no break
constexpr uint16_t SmallSquare = 0x25AB;  // advances like a space, no break
constexpr uint16_t ReturnSymbol = 0x23CE; // a newline
constexpr uint16_t LeftArrow = 0x2B05;    // a newline
// The width used when the flags' width bits are zero.
constexpr uint32_t NoWrapWidth = 0xFFFFF;

// A colour channel as a byte, truncated; out-of-range and NaN channels are clamped so that the
// conversion is always defined.
uint32_t channelByte(float channel) {
    const float scaled = channel * 255.0f;
    // !(scaled > 0) catches NaN as well as zero and negative channels.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255.0f) return 255;
    // Truncation, not rounding: a channel of 0.5 gives 127.5, which becomes 127.
    return uint32_t(scaled);
}

uint32_t packColour(PuxColor colour) {
    // Opaque red (1, 0, 0, 1) packs to 0xFFFF0000.
    return channelByte(colour.a) << 24 | channelByte(colour.r) << 16 | channelByte(colour.g) << 8 |
           channelByte(colour.b);
}

PuxColor unpackColour(uint32_t packed) {
    return PuxColor{float((packed >> 16) & 255) / 255.0f, float((packed >> 8) & 255) / 255.0f,
                    float(packed & 255) / 255.0f, float(packed >> 24) / 255.0f};
}

int32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "#{RRGGBB}" at the text: the six digits as one number, or -1. Reading stops at the first byte
// that does not match, so a text ending early is never read past.
int64_t colourEscape(const char* text) {
    // "#{FF8000}" gives 0xFF8000. "#{FF80}" gives -1, because hexDigit rejects the '}' at the
    // seventh byte.
    if (text[0] != '#' || text[1] != '{') return -1;
    int64_t value = 0;
    for (int32_t i = 2; i < 8; i++) {
        const int32_t digit = hexDigit(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return text[8] == '}' ? value : -1;
}

// Float to i32, truncated; beyond the range saturated and NaN 0.
int32_t truncatedInt(float value) {
    if (std::isnan(value)) return 0;
    // 2147483647.0f rounds up to 2^31 as a float, so this catches every value too large for int32.
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The substitute for a code the font has no glyph for.
uint16_t substituteFor(uint16_t code) {
    switch (code) {
    case 0x2018:
    case 0x2019:
        return '\'';
    case 0x201C:
    case 0x201D:
        return '"';
    case 0x2026:
        return '.';
    default:
        // Only this fallback makes layoutText log a debug line.
        return '?';
    }
}

void copyQuad(const PuxQuad& quad, float* out) {
    for (int32_t corner = 0; corner < 4; corner++) {
        out[2 * corner] = quad.points[corner].x;
        out[2 * corner + 1] = quad.points[corner].y;
    }
}

void fillColour(float* out, PuxColor colour) {
    for (int32_t corner = 0; corner < 4; corner++) {
        out[4 * corner] = colour.r;
        out[4 * corner + 1] = colour.g;
        out[4 * corner + 2] = colour.b;
        out[4 * corner + 3] = colour.a;
    }
}

// The mesh arrays for n quads: reallocated (zeroed, indices filled) only when the count changes.
void sizeMesh(PuxTextMesh& mesh, int32_t n) {
    // With the same count the arrays are kept and their indices stay valid. clearQuadsFrom later
    // zeroes any slots the new layout leaves unfilled.
    if (n == mesh.quadCount) return;
    PuxTextMeshFree(mesh);
    mesh.quadCount = n;
    if (n == 0) return;
    const size_t quads = size_t(n);
    // Per quad: 4 corners of x and y, 4 corners of x and y for texture coordinates, 6 indices, one
    // 2-float origin, and 4 corners of RGBA.
    mesh.positions = static_cast<float*>(std::calloc(quads * 8, sizeof(float)));
    mesh.texCoords = static_cast<float*>(std::calloc(quads * 8, sizeof(float)));
    mesh.indices = static_cast<uint16_t*>(std::calloc(quads * 6, sizeof(uint16_t)));
    mesh.origins = static_cast<float*>(std::calloc(quads * 2, sizeof(float)));
    mesh.colors = static_cast<float*>(std::calloc(quads * 16, sizeof(float)));
    if (mesh.positions == nullptr || mesh.texCoords == nullptr || mesh.indices == nullptr ||
        mesh.origins == nullptr || mesh.colors == nullptr) {
        // If any allocation fails, all arrays are freed and quadCount drops to 0, which layoutText
        // checks before writing.
        PuxTextMeshFree(mesh);
        return;
    }
    PuxFillQuadIndices(mesh.indices, n);
}

// Quads from the first one on are zeroed: slots that this layout leaves unused show nothing,
// whatever an earlier layout of the same count left in them.
void clearQuadsFrom(PuxTextMesh& mesh, int32_t first) {
    if (first >= mesh.quadCount) return;
    const size_t count = size_t(mesh.quadCount - first);
    const size_t at = size_t(first);
    std::memset(mesh.positions + at * 8, 0, count * 8 * sizeof(float));
    std::memset(mesh.texCoords + at * 8, 0, count * 8 * sizeof(float));
    std::memset(mesh.origins + at * 2, 0, count * 2 * sizeof(float));
    std::memset(mesh.colors + at * 16, 0, count * 16 * sizeof(float));
}

} // namespace

void PuxTextMeshFree(PuxTextMesh& mesh) {
    std::free(mesh.positions);
    std::free(mesh.texCoords);
    std::free(mesh.indices);
    std::free(mesh.origins);
    std::free(mesh.colors);
    // The zero count means the next sizeMesh with a nonzero count allocates again.
    mesh = PuxTextMesh{0, nullptr, nullptr, nullptr, nullptr, nullptr};
}

PuxPoint PuxBitmapFont::layoutText(PuxTextMesh* mesh, const char* text, float s, uint32_t flags,
                                   const int32_t* tabStops, PuxColor colour, PuxColor strikethroughColour,
                                   float strikethroughInset, int32_t* glyphQuads) {
    // Cleared first, so every early return reports no glyph quads.
    if (glyphQuads != nullptr) *glyphQuads = 0;
    const float lineStep = float(lineHeight) + float(lineGap);
    // Null text, empty text, or glyphs that fail to build measure as zero width and one line step
    // high.
    if (text == nullptr || PuxUTF8Length(text) == 0 || !buildPendingGlyphs()) return PuxPoint(0, lineStep);

    // Glyph metrics are in font pixels, and multiplying by e brings them to layout units. At scale
    // 2, an advance of 20 moves the pen 10.
    const float e = 1.0f / scale;
    // Font numbers come from files: they are added as floats, where no sum can overflow.
    const float extraAdvance = float(spaceSpacing) + float(spacing);
    const uint32_t base = packColour(colour);
    // Colour escapes keep the base alpha and replace only red, green and blue.
    const uint32_t alpha = base & 0xFF000000u;
    uint32_t current = base;
    const uint32_t wrapWidth =
        (flags & PuxTextWrapWidthMask) != 0 ? (flags & PuxTextWrapWidthMask) : NoWrapWidth;
    const float width = float(wrapWidth);
    // tabStops[0] is the number of stops, and the stops follow from index 1. A negative count
    // means none.
    const int32_t tabCount = tabStops != nullptr ? std::max(tabStops[0], 0) : 0;
    // tab is not reset at line breaks, so each stop is used once across the whole text.
    int32_t tab = 1;
    float penX = 0;
    float lineY = 0;
    int32_t lineStart = 0;
    // The last break point is recorded as a character index, the text position just after it, and
    // the pen position there. An overflowing word rewinds to it.
    int32_t breakIndex = 0;
    const char* breakPosition = nullptr;
    float breakX = 0;
    float breakY = 0;
    uint16_t previous = NoPrevious;
    bool forceBreak = false;

    std::vector<LaidOutCharacter> characters;
    std::vector<LaidOutLine> lines;
    if (mesh != nullptr) characters.reserve(size_t(PuxUTF8Length(text)));
    const PuxGlyph emptyGlyph{};
    auto glyphOf = [this](uint32_t code) -> const PuxGlyph* {
        const auto found = glyphs.find(code);
        return found != glyphs.end() ? &found->second : nullptr;
    };
    auto count = [&characters] { return int32_t(characters.size()); };

    const char* cursor = text;
    for (;;) {
        const char* start = cursor;
        // Decoding yields 16-bit codes, and code 0 ends the text.
        uint16_t code = PuxUTF8DecodeNext(&cursor);
        if (code == 0) break;
        const char* after = cursor;
        // Variation selectors are skipped before previous is updated, so kerning spans across
        // them.
        if (code >= 0xFE00 && code <= 0xFE0F) continue;
        if (code == ReturnSymbol || code == LeftArrow) code = '\n';
        // "#{RRGGBB}" recolours the characters that follow and "#{}" restores the base colour. Any
        // other '#' is laid out as an ordinary character.
        if (code == '#') {
            const int64_t escape = colourEscape(start);
            if (escape >= 0) {
                current = alpha + uint32_t(escape);
                cursor = start + 9;
                continue;
            }
            if (start[1] == '{' && start[2] == '}') {
                current = base;
                cursor = start + 3;
                continue;
            }
        }

        uint16_t shown = code;
        const PuxGlyph* glyph = nullptr;
        // Tabs, newlines and the two squares take the space glyph's metrics for kerning and
        // advance.
        if (code == '\t' || code == '\n' || code == SmallSquare || code == WhiteSquare) {
            glyph = glyphOf(' ');
        } else {
            glyph = glyphOf(code);
            if (glyph == nullptr) {
                shown = substituteFor(code);
                if (shown == '?') PuxLogDebug("Illegal character %d", int32_t(code));
                glyph = glyphOf(shown);
            }
        }
        // A character whose glyph and substitute are both missing lays out nothing and does not
        // advance.
        const bool hasGlyph = glyph != nullptr;
        if (!hasGlyph) glyph = &emptyGlyph;

        // Kerning is applied before the break check. For previous 'A' (65) and code 'V' (86), the
        // key is 65 * 65536 + 86 = 4259926.
        if (kerningEnabled && !kernings.empty()) {
            const auto pair = kernings.find(uint32_t(previous) * 65536u + code);
            if (pair != kernings.end()) penX += float(pair->second) * e;
        }

        // A newline, or a break requested by an overflow, closes the line at the pen's x. The next
        // line starts at the indent, one line step lower.
        if (code == '\n' || forceBreak) {
            lines.push_back(LaidOutLine{lineStart, count() - lineStart, penX});
            lineStart = breakIndex = count();
            lineY -= lineStep;
            penX = float(indent);
            breakPosition = nullptr;
            breakX = penX;
            breakY = lineY;
            forceBreak = false;
            // Whitespace at the break is dropped. Any other character falls through and is laid
            // out at the start of the new line.
            if ((code >= 9 && code <= 13) || code == ' ') {
                previous = code;
                continue;
            }
        }

        if (code == '\t') {
            // A tab beyond the last stop leaves the pen where it is.
            if (tab <= tabCount) {
                penX = float(tabStops[tab]);
                tab++;
            }
        } else if (code == ' ') {
            // Only the first space of a run records a break point, so a wrap rewinds to just
            // before the run.
            if (previous != ' ') {
                breakIndex = count();
                breakPosition = after;
                breakX = penX;
                breakY = lineY;
            }
            penX += (float(glyph->advance) + float(glyph->extraAdvance)) * e + extraAdvance;
        } else if (code == VisibleSpace) {
            breakIndex = count();
            breakPosition = after;
            breakX = penX;
            breakY = lineY;
        } else if (hasGlyph) {
            const float advance = float(glyph->advance) + float(glyph->extraAdvance);
            // Nothing on the line yet and the pen at its start: the character fits on no line,
            // so it is laid out here, beyond the width, and the layout goes on.
            const bool emptyLine = count() == lineStart && penX <= float(indent);
            // On overflow with an earlier break point, the characters after it are dropped and
            // reading resumes just after the space. Without one, the word is split before the
            // overflowing character. Either way the next pass breaks the line.
            if (advance + penX > width && !emptyLine) {
                if (breakIndex > lineStart) {
                    characters.resize(size_t(breakIndex));
                    cursor = breakPosition != nullptr ? breakPosition : start;
                    penX = breakX;
                    lineY = breakY;
                } else {
                    cursor = start;
                }
                forceBreak = true;
                previous = code;
                continue;
            }
            // The two squares advance the pen but add no character.
            if (code != SmallSquare && code != WhiteSquare) {
                characters.push_back(LaidOutCharacter{
                    shown, current, penX + (float(glyph->offsetX) + float(glyph->extraOffsetX)) * e,
                    lineY -
                        (float(glyph->offsetY) + float(glyph->extraOffsetY) + float(glyph->atlasHeight)) * e -
                        float(baseLine)});
            }
            penX += advance * e + extraAdvance;
        }
        previous = code;
    }
    // The last line is always pushed, so lines is never empty below.
    lines.push_back(LaidOutLine{lineStart, count() - lineStart, penX});

    float textWidth = 0;
    for (const LaidOutLine& line : lines)
        textWidth = std::max(textWidth, line.width);
    // Width is the widest line's end x. Height is ascent minus descent plus one step per extra
    // line: ascent 20, descent -5, step 24 and 3 lines give (25 + 48) * s. Only this size is
    // scaled by s, not the quads.
    const PuxPoint size(textWidth * s,
                        (float(ascent) - float(descent) + lineStep * float(lines.size() - 1)) * s);
    // Measurement alone stops here; alignment and quads need a mesh.
    if (mesh == nullptr) return size;

    if ((flags & (PuxTextCenter | PuxTextRight)) != 0) {
        for (const LaidOutLine& line : lines) {
            const float shift = (flags & PuxTextCenter) != 0 ? std::trunc(line.width * 0.5f) : line.width;
            for (int32_t i = line.first; i < line.first + line.count; i++)
                characters[size_t(i)].x -= shift;
        }
    }

    const bool strikethrough = strikethroughColour.a > 0;
    // Counted in 64 bits and capped at PuxTextMaxQuads; characters past the cap get no quad.
    const int64_t wanted = int64_t(characters.size()) + (strikethrough ? int64_t(lines.size()) : 0);
    sizeMesh(*mesh, int32_t(std::min<int64_t>(wanted, PuxTextMaxQuads)));
    if (mesh->quadCount == 0 || mesh->positions == nullptr) return size;
    const int32_t glyphCount = std::min(count(), mesh->quadCount);
    if (glyphQuads != nullptr) *glyphQuads = glyphCount;

    PuxColor drawn = colour;
    uint32_t drawnPacked = base;
    for (int32_t j = 0; j < glyphCount; j++) {
        const LaidOutCharacter& character = characters[size_t(j)];
        // Characters were pushed only when their shown code had a glyph, so this lookup finds that
        // glyph.
        const PuxGlyph& glyph = glyphs[character.code];
        // pageImage computes the corners here. Setting its texture rect and quad, then copying its
        // positions and texCoords, gives each glyph's quad.
        pageImage->setTextureRect(PuxPoint(float(glyph.atlasX), float(glyph.atlasY)),
                                  PuxPoint(float(glyph.atlasWidth), float(glyph.atlasHeight)), true);
        pageImage->setQuad(PuxPoint(character.x, character.y), PuxPoint(glyph.quadWidth, glyph.quadHeight),
                           true);
        copyQuad(pageImage->positions, mesh->positions + size_t(j) * 8);
        copyQuad(pageImage->texCoords, mesh->texCoords + size_t(j) * 8);
        mesh->origins[size_t(j) * 2] = character.x;
        mesh->origins[size_t(j) * 2 + 1] = character.y;
        // The colour is unpacked only when it changes from the previous character's.
        if (character.colour != drawnPacked) {
            drawnPacked = character.colour;
            drawn = unpackColour(drawnPacked);
        }
        fillColour(mesh->colors + size_t(j) * 16, drawn);
    }

    int32_t next = glyphCount;
    // The strikethrough quads use the slots left after the glyph quads.
    if (strikethrough && next < mesh->quadCount) {
        const PuxGlyph* dash = glyphOf(strikethroughChar);
        if (dash == nullptr) dash = glyphOf('-');
        if (dash == nullptr) {
            PuxLogError("PuxBitmapFont: Missing strikethrough character");
        } else {
            pageImage->setTextureRect(PuxPoint(float(dash->atlasX), float(dash->atlasY)),
                                      PuxPoint(float(dash->atlasWidth), float(dash->atlasHeight)), true);
            PuxQuad dashTexture = pageImage->texCoords;
            // The dash's texture is narrowed from both sides by half the inset, at most half its
            // width each. An inset of 0.4 trims 0.2 of the width from each side.
            const float narrowing = std::min(strikethroughInset * 0.5f, 0.5f) *
                                    (dashTexture.points[1].x - dashTexture.points[0].x);
            dashTexture.points[0].x += narrowing;
            dashTexture.points[2].x += narrowing;
            dashTexture.points[1].x -= narrowing;
            dashTexture.points[3].x -= narrowing;
            const float dashHeight = float(dash->atlasHeight);
            for (size_t index = 0; index < lines.size() && next < mesh->quadCount; index++) {
                const LaidOutLine& line = lines[index];
                // Only lines whose characters all received glyph quads are struck through.
                if (!(line.width > 0) || line.count == 0 || line.first + line.count > glyphCount) continue;
                const LaidOutCharacter& first = characters[size_t(line.first)];
                const LaidOutCharacter& last = characters[size_t(line.first + line.count - 1)];
                // Each line's dash sits at that line's step below the top, offset by the dash
                // glyph's own metrics.
                const float y =
                    -float(index) * lineStep -
                    (float(dash->extraOffsetY) + float(dash->offsetY) + float(dash->atlasHeight)) * e -
                    float(baseLine);
                PuxQuad quad{};
                // The left corners come from a quad at the first character and the right corners
                // from one at the last. The dash therefore runs from the first glyph's left edge
                // to the last glyph's right edge.
                pageImage->setQuad(PuxPoint(first.x, y),
                                   PuxPoint(float(glyphs[first.code].atlasWidth), dashHeight), true);
                quad.points[0] = pageImage->positions.points[0];
                quad.points[2] = pageImage->positions.points[2];
                pageImage->setQuad(PuxPoint(last.x, y),
                                   PuxPoint(float(glyphs[last.code].atlasWidth), dashHeight), true);
                quad.points[1] = pageImage->positions.points[1];
                quad.points[3] = pageImage->positions.points[3];
                copyQuad(quad, mesh->positions + size_t(next) * 8);
                copyQuad(dashTexture, mesh->texCoords + size_t(next) * 8);
                mesh->origins[size_t(next) * 2] = first.x;
                mesh->origins[size_t(next) * 2 + 1] = first.y;
                fillColour(mesh->colors + size_t(next) * 16, strikethroughColour);
                next++;
            }
        }
    }
    // Zeroes any slots past the last one written, including strikethrough slots that lines
    // skipped.
    clearQuadsFrom(*mesh, next);
    return size;
}

int32_t PuxBitmapFont::widthOfText(const char* text, float s, uint32_t flags) {
    const PuxColor white{1, 1, 1, 1};
    const PuxColor none{0, 0, 0, 0};
    // Measured without a mesh, so no quads are built and the colours have no effect. truncatedInt
    // keeps a huge or NaN width defined.
    return truncatedInt(layoutText(nullptr, text, s, flags, nullptr, white, none, 0).x);
}

int32_t PuxBitmapFont::heightOfText(const char* text, float s, uint32_t flags) {
    const PuxColor white{1, 1, 1, 1};
    const PuxColor none{0, 0, 0, 0};
    return truncatedInt(layoutText(nullptr, text, s, flags, nullptr, white, none, 0).y);
}
