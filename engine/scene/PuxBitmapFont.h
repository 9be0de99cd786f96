// The engine's font object: a glyph table over one page image, a kerning table and the line
// metrics. Filled from a text control file "<name>.fnt" with its page "<name>.png", from a sprite
// sheet whose frame names are character codes, or (TrueType fonts) glyph by glyph into an atlas.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxStatus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class PuxData;
class PuxImage;
class PuxSpriteSheet;
class PuxString;
class PuxTextSprite;
class PuxTexture2D;
struct FT_FaceRec_;
struct PuxTextMesh;
struct FT_StrokerRec_;

// One glyph: its rectangle in the page texture and the numbers that place it on a line.
struct PuxGlyph {
    int32_t code;
    // Top-left corner and size of the glyph's rectangle in the page texture, in texels.
    int32_t atlasX;
    int32_t atlasY;
    int32_t atlasWidth;
    int32_t atlasHeight;
    // From the pen position to the rectangle's left edge, and from the line top down to its top
    // edge, in font pixels; the extras are adjustments set by setGlyphOffset.
    int32_t offsetX;
    int32_t offsetY;
    int32_t extraOffsetX;
    int32_t extraOffsetY;
    // Pen movement after the glyph, in font pixels, and what setGlyphExtraAdvance adds to it.
    int32_t advance;
    int32_t extraAdvance;
    // The drawn quad in texels, divided by the page texture's scale when drawn.
    float quadWidth;
    float quadHeight;
};

// The pixels of a picture used as a character (an image glyph of a TrueType font).
struct PuxImageGlyphBitmap {
    std::unique_ptr<uint8_t[]> pixels; // RGBA8
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t extraAdvance = 0;
    float quadWidth = 0;
    float quadHeight = 0;
};

// Empty pixels kept around each atlas glyph.
struct PuxGlyphMargins {
    uint8_t top;
    uint8_t left;
    uint8_t bottom;
    uint8_t right;
};

// A TrueType face and the bytes it reads, shared through the cache by the fonts of one file.
class PuxFreetypeFont : public PuxObject {
public:
    ~PuxFreetypeFont() override;
    const char* className() override;

    // The face reads these bytes for as long as it lives.
    PuxData* fontFile = nullptr;
    FT_FaceRec_* ftFace = nullptr;
    // Made on first need by an outlined font.
    FT_StrokerRec_* stroker = nullptr;
    // The character size last set on the face, 26.6 fixed point.
    int32_t charSize = 0;
};

class PuxBitmapFont : public PuxObject {
public:
    PuxBitmapFont();
    ~PuxBitmapFont() override;
    const char* className() override;
    // "font: <name> ".
    PuxString* description() override;

    // A font from "<name>.fnt" with the page "<name>.png" (any extension of the name is dropped):
    // the new font (count 1), the error "Error reading font control file <name>", or null when the
    // page image is missing.
    static PuxObject* newWithFile(PuxString* name);
    // The same, autoreleased.
    static PuxObject* fontWithFile(PuxString* name);
    // Loads this font's page image and control file; answers this font, an error or null.
    PuxObject* initWithFile(PuxString* name);
    // Reads the control file "<name>.fnt" (its first existing quality variant) into the tables.
    bool readControlFile(PuxString* name);
    // The cached font of a name (".fnt" dropped), loaded once with fontWithFile; a name that
    // failed keeps answering its error. Null for ".ttf" names, which are not found by name.
    static PuxObject* fontNamed(PuxString* name);

    // A font whose glyphs are the frames of a sprite sheet, each frame named by its character
    // code: the new font (count 1), or null when the sheet cannot be had.
    static PuxBitmapFont* newWithSpriteSheet(PuxString* sheetName, int32_t baseline, int32_t spacing,
                                             int32_t lineHeight);
    // The same, autoreleased.
    static PuxBitmapFont* fontWithSpriteSheet(PuxString* sheetName, int32_t baseline, int32_t spacing,
                                              int32_t lineHeight);
    PuxBitmapFont* initWithSpriteSheet(PuxString* sheetName, int32_t baseline, int32_t spacing,
                                       int32_t lineHeight);

    // Per-glyph adjustments; nothing when the code has no glyph.
    void setGlyphOffset(uint32_t code, PuxPoint offset);
    void setGlyphExtraAdvance(uint32_t code, int32_t value);
    // Makes the glyph's total advance its advance times the factor (the extra truncated).
    void setGlyphAdvanceScale(uint32_t code, float factor);
    // Switches the page image's filtering, and so that of every text of the font.
    void setLinearFilter(bool linear);

    // TrueType fonts (PuxBitmapTTF.cpp). A font of a file (its face shared through the cache under
    // the file name): the font or the load's error, autoreleased; with style flag 0x200 a file that
    // cannot be read gives a font without a face. Scale 0 or below takes the asset scale.
    static PuxObject* fontWithTrueTypeFile(PuxString* fileName, int32_t size, int32_t spacing,
                                           float outlineWidth, uint32_t styleFlags, float scale);
    // A font of the bytes, named "FONTDATA", autoreleased; without a face when they do not open.
    static PuxBitmapFont* fontWithTrueTypeData(PuxData* data, int32_t size, int32_t spacing,
                                               float outlineWidth, uint32_t styleFlags, float scale);
    PuxObject* initTrueTypeFile(PuxString* fileName, int32_t size, int32_t spacing, float outlineWidth,
                                uint32_t styleFlags, float scale);
    PuxBitmapFont* initTrueTypeData(PuxData* data, int32_t size, int32_t spacing, float outlineWidth,
                                    uint32_t styleFlags, float scale);
    // Adds the text's codes from 32 up that are not built to the pending set; answers how many
    // characters it counted, repeats and codes already pending included.
    int32_t ensureGlyphs(const char* text);
    // The space and the hyphen; the 95 printable ASCII characters.
    int32_t ensureBasicGlyphs();
    int32_t ensureASCIIGlyphs();
    // Builds the pending codes into the atlas when there are any; answers whether a page image exists.
    bool buildPendingGlyphs();
    // Rasterises the pending codes (with rebuild: every code again, into a new atlas); 0 or 1.
    puxstatus _buildBitmap(bool rebuild);
    // A picture from a sprite sheet ("sheet:frame" when no sheet is given) as the character of a
    // code from 256 up; answers a status object. A code that has a glyph keeps it.
    PuxObject* addImageGlyph(PuxSpriteSheet* sheet, PuxString* imageName, uint32_t code, PuxPoint offset,
                             float size, int32_t advance);
    // The same for the code of the text's first character.
    PuxObject* addImageGlyphForText(PuxSpriteSheet* sheet, PuxString* imageName, const char* text,
                                    PuxPoint offset, float size, int32_t advance);

    // Text layout (PuxTextLayout.cpp). Lays the UTF-8 text out into the mesh's quads (the mesh
    // untouched when null) and answers the text's size times s. Tab stops are a count followed by
    // that many x positions, or null. When given, glyphQuads receives how many of the mesh's quads
    // are glyphs; the strikethrough quads follow them.
    PuxPoint layoutText(PuxTextMesh* mesh, const char* text, float s, uint32_t flags, const int32_t* tabStops,
                        PuxColor colour, PuxColor strikethroughColour, float strikethroughInset,
                        int32_t* glyphQuads = nullptr);
    // The laid-out width or height of the text times s, truncated.
    int32_t widthOfText(const char* text, float s, uint32_t flags);
    int32_t heightOfText(const char* text, float s, uint32_t flags);
    // A text sprite of this font (PuxTextSprite::newWithFont), autoreleased; null when none is made.
    PuxTextSprite* createTextSprite(PuxString* text, float spriteScale, PuxColor colour, uint32_t flags,
                                    PuxPoint position);

    std::unordered_map<uint32_t, PuxGlyph> glyphs;
    // Key first code × 65536 + second code; the first amount stored for a pair stays.
    std::unordered_map<uint32_t, int32_t> kernings;
    // Codes placed in the atlas, and codes waiting to be rasterised (TrueType fonts).
    std::unordered_set<uint32_t> builtGlyphs;
    std::unordered_set<uint32_t> pendingGlyphs;
    PuxFreetypeFont* face = nullptr;
    // The image over the page or atlas texture; null until loaded or built.
    PuxImage* pageImage = nullptr;
    // Nominal size in pixels.
    int32_t size = 0;
    uint32_t styleFlags = 0;
    // Pixels of the page texture per layout unit.
    float scale = 1;
    bool isTrueType = false;
    bool kerningEnabled = false;
    // Two extra advances added after every character.
    int32_t spacing = 0;
    int32_t spaceSpacing = 0;
    int32_t lineHeight = 0;
    int32_t lineGap = 0;
    // Subtracted from every glyph's y position.
    int32_t baseLine = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    float outlineWidth = 0;
    // The x at which every line starts.
    int32_t indent = 0;
    int32_t naturalLineHeight = 0;
    PuxGlyphMargins glyphMargins{};
    PuxTexture2D* atlasTexture = nullptr;
    // The atlas packing cursor and the number of atlas builds started.
    int32_t packX = 0;
    int32_t packRowY = 0;
    int32_t packNextRowY = 0;
    int32_t buildCount = 0;
    std::map<uint32_t, PuxImageGlyphBitmap> imageGlyphs;
    // Base name of the font files, the TrueType file name, or "FONTDATA".
    PuxString* name = nullptr;
    PuxData* fontData = nullptr;
    // The shader-library id that text sprites of this font draw with.
    int32_t shaderId = 5;
    uint16_t strikethroughChar = '-';
};
