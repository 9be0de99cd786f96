// The bitmap font: its tables and line metrics, the reader of text control files with their page
// image, the fonts cut from sprite sheets, and the per-glyph adjustments. Laying text out and the
// TrueType atlas work on the same object elsewhere.
#include "engine/scene/PuxBitmapFont.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// What a face name of the info line may hold; any other character rejects the file.
constexpr const char* faceNameCharacters =
    "-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQURSTUVWXYZ0123456789_ ";

// (i32) of a float, truncated; values beyond the i32 range saturate and NaN gives 0, so that a
// wild factor or offset cannot make the conversion undefined.
int32_t truncatedInt(float value) {
    // NaN fails every comparison below, so it needs its own test before the range checks; inside
    // the range, int32_t() truncates toward zero, so -3.7 gives -3.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// "info face=\"<name>\" size=%d" under the formatted-input rules. The name is only skipped: it
// is never copied, so a name of any length costs nothing and cannot overrun anything.
bool readInfoLine(const char* line, int32_t* size) {
    int start = -1;
    // %n stores the count of characters consumed only when the whole literal before it matched, so
    // start staying -1 means the line does not begin with info face=".
    std::sscanf(line, "info face=\"%n", &start);
    if (start < 0) return false;
    const char* rest = line + start;
    const size_t nameLength = std::strspn(rest, faceNameCharacters);
    if (nameLength == 0) return false;
    // The closing quote must come right after the run of allowed characters: for info face="My
    // Font" size=32 the run is 7 long and size becomes 32, while a name holding any other
    // character stops the run early and this scan fails.
    return std::sscanf(rest + nameLength, "\" size=%d", size) == 1;
}

// A line of the text by index; null for an index outside it (an absent line).
const char* lineAt(PuxArray<PuxString*>* lines, int64_t index) {
    // The range check comes before the int32_t narrowing, so a large index cannot wrap into a
    // valid one.
    if (index < 0 || index >= lines->count()) return nullptr;
    PuxString* line = lines->objectAtIndex(int32_t(index));
    // An entry that is not a string is treated the same as a missing line.
    return line != nullptr && line->isString() ? line->cString() : nullptr;
}

} // namespace

PuxFreetypeFont::~PuxFreetypeFont() {
    if (stroker != nullptr) FT_Stroker_Done(stroker);
    if (ftFace != nullptr) FT_Done_Face(ftFace);
    // The bytes are released only after the face is done, because the face reads them for its
    // whole life.
    PuxRelease(fontFile);
}

const char* PuxFreetypeFont::className() {
    return "PuxFreetypeFont";
}

PuxBitmapFont::PuxBitmapFont() {
    type = PuxTypeBitmapFont;
}

PuxBitmapFont::~PuxBitmapFont() {
    PuxRelease(name);
    PuxRelease(fontData);
    PuxRelease(face);
    PuxRelease(pageImage);
    PuxRelease(atlasTexture);
}

const char* PuxBitmapFont::className() {
    return "PuxBitmapFont";
}

PuxString* PuxBitmapFont::description() {
    return PuxStringWithFormat("font: %@ ", name);
}

PuxObject* PuxBitmapFont::newWithFile(PuxString* fontName) {
    PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
    if (font == nullptr) return nullptr;
    PuxObject* result = font->initWithFile(fontName);
    // On an error or null the new font is released and the error object itself is handed back.
    if (result != font) PuxRelease(font);
    return result;
}

PuxObject* PuxBitmapFont::fontWithFile(PuxString* fontName) {
    PuxObject* result = newWithFile(fontName);
    // An error is handed back as it is and is not autoreleased.
    return PuxIsError(result) ? result : PuxAutorelease(result);
}

PuxObject* PuxBitmapFont::initWithFile(PuxString* fontName) {
    if (fontName == nullptr) return nullptr;
    // The extension is dropped, so "arial.fnt" gives the name "arial" and the page "arial.png".
    PuxAssign(name, fontName->stringByDeletingExtension());

    PuxObject* page = PuxImage::newWithTextureNamed(PuxStringWithFormat("%@.png", name), PuxTextureOptions());
    // A missing page yields null rather than an error, and the control file is never read.
    if (PuxIsError(page)) return nullptr;
    PuxRelease(pageImage);
    pageImage = static_cast<PuxImage*>(page);
    pageImage->setCentered(false);
    pageImage->setTextureFiltering(PuxDefaultMinFilterLinear, PuxDefaultMagFilterLinear);

    // These are reset before reading, so kerning is switched on only by a valid kernings line.
    kerningEnabled = false;
    spacing = 0;
    if (!readControlFile(name)) return PuxErrorWithFormat("Error reading font control file %@", name);
    return this;
}

bool PuxBitmapFont::readControlFile(PuxString* fontName) {
    PuxString* resource = PuxResolveImageVariant(fontName, PuxNew<PuxString>(".fnt"), nullptr);
    if (resource == nullptr) return false;
    PuxString* text = PuxLoadResourceText(resource);
    if (text == nullptr) return false;
    PuxArray<PuxString*>* lines = text->splitLines();
    if (lines == nullptr) return false;

    if (const char* info = lineAt(lines, 0); info != nullptr && !readInfoLine(info, &size)) return false;
    if (const char* common = lineAt(lines, 1);
        common != nullptr && std::sscanf(common, "common lineHeight=%d base=%d", &lineHeight, &baseLine) != 2)
        return false;

    int32_t charCount = 0;
    if (const char* chars = lineAt(lines, 3);
        chars != nullptr && std::sscanf(chars, "chars count=%d", &charCount) != 1)
        return false;
    // A negative count announces no char lines (the kernings line follows the chars line).
    const int64_t charLines = charCount > 0 ? charCount : 0;
    for (int64_t i = 0; i < charLines; ++i) {
        const char* line = lineAt(lines, 4 + i);
        if (line == nullptr) {
            // Every char line from here on is absent, and each would store the same empty glyph.
            glyphs[0] = PuxGlyph{};
            break;
        }
        int32_t v[8];
        // All eight fields are required. One malformed char line fails the whole file, but glyphs
        // stored before it stay in the table.
        if (std::sscanf(line, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8)
            return false;
        PuxGlyph glyph{};
        glyph.code = v[0];
        glyph.atlasX = v[1];
        glyph.atlasY = v[2];
        glyph.atlasWidth = v[3];
        glyph.atlasHeight = v[4];
        glyph.offsetX = v[5];
        glyph.offsetY = v[6];
        glyph.advance = v[7];
        glyph.quadWidth = float(v[3]);
        glyph.quadHeight = float(v[4]);
        // A negative id converts to a large unsigned key. A repeated id overwrites the earlier
        // glyph.
        glyphs[uint32_t(v[0])] = glyph;
    }

    const int64_t kerningsIndex = 4 + charLines;
    int32_t kerningCount = 0;
    const char* kerningsLine = lineAt(lines, kerningsIndex);
    // A missing or malformed kernings line still counts as success, with kerning left off.
    if (kerningsLine == nullptr || std::sscanf(kerningsLine, "kernings count=%d", &kerningCount) != 1)
        return true;
    kerningEnabled = true;
    kernings.clear();
    // A negative count reads no pairs but still leaves kerning on, with an empty table.
    for (int64_t j = 0; j < kerningCount; ++j) {
        const char* line = lineAt(lines, kerningsIndex + 1 + j);
        if (line == nullptr) break;
        int32_t first = 0;
        int32_t second = 0;
        int32_t amount = 0;
        // A malformed pair line ends the reading; the pairs read so far stay, and the file still
        // succeeds.
        if (std::sscanf(line, "kerning first=%d second=%d amount=%d", &first, &second, &amount) != 3) break;
        // For example, first=65 second=86 gives the key 65 × 65536 + 86 = 4259926.
        kernings.emplace(uint32_t(first) * 65536u + uint32_t(second), amount);
    }
    return true;
}

PuxObject* PuxBitmapFont::fontNamed(PuxString* fontName) {
    if (fontName == nullptr) return nullptr;
    PuxString* key = fontName;
    const char* text = fontName->cString();
    size_t length = std::strlen(text);
    if (length >= 4 && std::strcmp(text + length - 4, ".fnt") == 0) {
        key = PuxNew<PuxString>(text, int32_t(length - 4));
        length -= 4;
    }
    // The ".ttf" test runs after ".fnt" is stripped, so "x.ttf.fnt" reduces to "x.ttf" and gives
    // null.
    if (length >= 4 && std::strncmp(key->cString() + length - 4, ".ttf", 4) == 0) return nullptr;
    // The key without ".fnt" is also the name handed to fontWithFile, so "title" and "title.fnt"
    // share one cache entry.
    return PuxSharedCache()->get(
        key, true, [](PuxString* entryName) { return fontWithFile(entryName); }, PuxTypeBitmapFont);
}

PuxBitmapFont* PuxBitmapFont::newWithSpriteSheet(PuxString* sheetName, int32_t baseline, int32_t fontSpacing,
                                                 int32_t fontLineHeight) {
    PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
    if (font == nullptr) return nullptr;
    // A failed init releases the kept font, so the caller sees only null.
    if (font->initWithSpriteSheet(sheetName, baseline, fontSpacing, fontLineHeight) == nullptr) {
        PuxRelease(font);
        return nullptr;
    }
    return font;
}

PuxBitmapFont* PuxBitmapFont::fontWithSpriteSheet(PuxString* sheetName, int32_t baseline, int32_t fontSpacing,
                                                  int32_t fontLineHeight) {
    return PuxAutorelease(newWithSpriteSheet(sheetName, baseline, fontSpacing, fontLineHeight));
}

PuxBitmapFont* PuxBitmapFont::initWithSpriteSheet(PuxString* sheetName, int32_t baseline, int32_t fontSpacing,
                                                  int32_t fontLineHeight) {
    PuxAssign(name, sheetName);
    lineHeight = fontLineHeight;
    kerningEnabled = false;
    spacing = fontSpacing;
    // The baseline is stored negated; because baseLine is subtracted from glyph y positions, a
    // baseline of 10 adds 10 to every glyph's y.
    baseLine = -baseline;

    PuxObject* found = PuxSpriteSheet::sheetNamed(sheetName, false);
    if (PuxIsError(found)) return nullptr;
    PuxSpriteSheet* sheet = static_cast<PuxSpriteSheet*>(found);
    // By this point the name and metrics are already set, even though null is answered.
    if (sheet->frames == nullptr || sheet->image == nullptr) return nullptr;
    PuxAssign(pageImage, sheet->image);
    pageImage->setCentered(false);

    for (const auto& item : *sheet->frames) {
        PuxObject* value = item.value();
        if (value == nullptr) continue;
        const PuxSpriteSheetFrame* frame = static_cast<PuxSpriteSheetFrame*>(value);
        const PuxRect& rect = frame->textureRect;
        // fabs gives a positive size even when the corner lies before the origin.
        const float width = std::fabs(rect.corner.x - rect.origin.x);
        const float height = std::fabs(rect.corner.y - rect.origin.y);
        PuxGlyph glyph{};
        // The frame's key gives the character code, so a frame keyed "65" becomes the glyph for
        // code 65.
        glyph.code = item.key()->intValue();
        glyph.atlasX = truncatedInt(rect.origin.x);
        glyph.atlasY = truncatedInt(rect.origin.y);
        glyph.atlasWidth = truncatedInt(width);
        glyph.atlasHeight = truncatedInt(height);
        glyph.offsetX = truncatedInt(frame->trimRect.origin.x);
        // The offset is measured from the line top: a trim origin y of 4 with a source height of
        // 20 gives -16.
        glyph.offsetY = truncatedInt(frame->trimRect.origin.y - frame->sourceHeight);
        // The advance is the untrimmed frame width, not the trimmed rectangle.
        glyph.advance = truncatedInt(frame->sourceWidth);
        glyph.quadWidth = width;
        glyph.quadHeight = height;
        glyphs[uint32_t(glyph.code)] = glyph;
    }
    return this;
}

void PuxBitmapFont::setGlyphOffset(uint32_t code, PuxPoint offset) {
    buildPendingGlyphs(); // a TrueType glyph gets its record only when built
    auto glyph = glyphs.find(code);
    // A code without a glyph, even after the pending build, is left alone.
    if (glyph == glyphs.end()) return;
    glyph->second.extraOffsetX = truncatedInt(offset.x);
    glyph->second.extraOffsetY = truncatedInt(offset.y);
}

void PuxBitmapFont::setGlyphExtraAdvance(uint32_t code, int32_t value) {
    buildPendingGlyphs(); // a TrueType glyph gets its record only when built
    auto glyph = glyphs.find(code);
    if (glyph != glyphs.end()) glyph->second.extraAdvance = value;
}

void PuxBitmapFont::setGlyphAdvanceScale(uint32_t code, float factor) {
    buildPendingGlyphs(); // a TrueType glyph gets its record only when built
    auto glyph = glyphs.find(code);
    if (glyph != glyphs.end())
        glyph->second.extraAdvance = truncatedInt(float(glyph->second.advance) * (factor - 1.0f));
}

void PuxBitmapFont::setLinearFilter(bool linear) {
    // A font without a page image ignores the call.
    if (pageImage != nullptr) pageImage->setLinearFilter(linear);
}
