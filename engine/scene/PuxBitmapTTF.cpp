// The TrueType operations of PuxBitmapFont: construction from a file (its face shared through the
// cache) or from bytes, the pending-glyph set, the atlas build that rasterises pending codes with
// FreeType and packs them into one growing RGBA8 texture, and image glyphs cut from sprite sheets.
#include "engine/scene/PuxBitmapTTF.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxFreetypeFont.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr const char* sourceName = "PuxBitmapTTF";

// (i32) of a real, truncated; values beyond the i32 range saturate and NaN gives 0, so that a wild
// size, scale or frame rectangle cannot make the conversion undefined.
int32_t saturatedInt(double value) {
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The render scale of a new font: the given scale, or the asset scale when none is given, taken to
// the nearest whole number unless the style keeps fractions. A scale that is no finite positive
// number, or that rounds to 0, renders at 1: a zero scale would leave the face without a size and
// the metrics divided by nothing.
float renderScale(float scale, uint32_t styleFlags) {
    float chosen = scale > 0 ? scale : PuxGetAssetScale();
    if (!std::isfinite(chosen) || !(chosen > 0)) return 1;
    if ((styleFlags & PuxTrueTypeFractionalScale) == 0) chosen = std::max(std::round(chosen), 1.0f);
    return chosen;
}

// The FreeType glyphs of one glyph index in one build, shared by the jobs of every code that shows
// it (missing codes all show '?'); both glyphs go when the last job does.
struct RasterInfo {
    RasterInfo() = default;
    RasterInfo(const RasterInfo&) = delete;
    RasterInfo& operator=(const RasterInfo&) = delete;
    ~RasterInfo() {
        if (glyph != nullptr) FT_Done_Glyph(glyph);
        if (stroked != nullptr) FT_Done_Glyph(stroked);
    }

    const FT_Bitmap& bitmap() const { return reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap; }
    const FT_Bitmap& strokedBitmap() const { return reinterpret_cast<FT_BitmapGlyph>(stroked)->bitmap; }

    FT_Glyph glyph = nullptr;
    FT_Glyph stroked = nullptr;
    FT_BBox box{};
    FT_BBox strokeBox{};
    // From the glyph slot: bearings and the advance with the outline's extra, in whole pixels.
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t advance = 0;
};

// One code to place: its cell, its bitmap's size and the numbers of its glyph record.
struct PackingJob {
    uint32_t code = 0;
    PuxGlyphCell cell{};
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t advance = 0;
    float quadWidth = 0;
    float quadHeight = 0;
    const uint8_t* pixels = nullptr; // an image glyph's RGBA8 texels
    std::shared_ptr<RasterInfo> raster;
};

// Rasterises the glyph just loaded into the face's slot: the glyph, with an outline also its
// stroked copy, both made bitmaps. Null when FreeType fails, which ends the build.
std::shared_ptr<RasterInfo> rasterise(FT_Face face, FT_Stroker stroker, int32_t advanceExtra) {
    auto info = std::make_shared<RasterInfo>();
    if (FT_Get_Glyph(face->glyph, &info->glyph) != 0) {
        info->glyph = nullptr;
        return nullptr;
    }
    FT_Glyph_Get_CBox(info->glyph, FT_GLYPH_BBOX_PIXELS, &info->box);
    if (stroker != nullptr) {
        if (FT_Glyph_Copy(info->glyph, &info->stroked) != 0) {
            info->stroked = nullptr;
            return nullptr;
        }
        // A glyph without an outline (an embedded bitmap) cannot be stroked; its copy then stands
        // as the outline unchanged.
        FT_Glyph_Stroke(&info->stroked, stroker, 1);
        FT_Glyph_Get_CBox(info->stroked, FT_GLYPH_BBOX_PIXELS, &info->strokeBox);
    }
    if (FT_Glyph_To_Bitmap(&info->glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return nullptr;
    if (info->stroked != nullptr &&
        FT_Glyph_To_Bitmap(&info->stroked, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)
        return nullptr;
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    info->offsetX = saturatedInt(double(metrics.horiBearingX / 64));
    info->offsetY = saturatedInt(-double(metrics.horiBearingY / 64));
    info->advance = saturatedInt(double((face->glyph->advance.x + advanceExtra) / 64));
    return info;
}

// Selects the face's character map by preference: (3, 10), then the first of (3, 1), (3, 0), (2, 1)
// or platform 0; otherwise FreeType's choice stays.
void chooseCharacterMap(FT_Face face) {
    for (FT_Int i = 0; i < face->num_charmaps; i++) {
        const FT_CharMap map = face->charmaps[i];
        if (map->platform_id == 3 && map->encoding_id == 10) {
            FT_Set_Charmap(face, map);
            return;
        }
    }
    for (FT_Int i = 0; i < face->num_charmaps; i++) {
        const FT_CharMap map = face->charmaps[i];
        const bool preferred = (map->platform_id == 3 && (map->encoding_id == 1 || map->encoding_id == 0)) ||
                               (map->platform_id == 2 && map->encoding_id == 1) || map->platform_id == 0;
        if (preferred) {
            FT_Set_Charmap(face, map);
            return;
        }
    }
}

bool cellInside(const PackingJob& job, const PuxGlyphMargins& margins, int32_t width, int32_t height) {
    const int64_t right = int64_t{job.cell.x} + job.width + margins.left + margins.right;
    const int64_t bottom = int64_t{job.cell.y} + job.height + margins.top + margins.bottom;
    return job.cell.x >= 0 && job.cell.y >= 0 && right <= width && bottom <= height;
}

PuxObject* success() {
    return PuxErrorFromStatus(PuxStatusOk);
}

PuxObject* internalError(int32_t line) {
    return PuxErrorWithFormat("Internal error: %s:%d", sourceName, line);
}

} // namespace

PuxObject* PuxBitmapFont::fontWithTrueTypeFile(PuxString* fileName, int32_t size, int32_t spacing,
                                               float outlineWidth, uint32_t styleFlags, float scale) {
    PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
    if (font == nullptr) return nullptr;
    PuxObject* result = font->initTrueTypeFile(fileName, size, spacing, outlineWidth, styleFlags, scale);
    if (result == font) return PuxAutorelease(font);
    PuxRelease(font);
    return result;
}

PuxBitmapFont* PuxBitmapFont::fontWithTrueTypeData(PuxData* data, int32_t size, int32_t spacing,
                                                   float outlineWidth, uint32_t styleFlags, float scale) {
    PuxBitmapFont* font = PuxNewKept<PuxBitmapFont>();
    if (font == nullptr) return nullptr;
    font->initTrueTypeData(data, size, spacing, outlineWidth, styleFlags, scale);
    return PuxAutorelease(font);
}

PuxObject* PuxBitmapFont::initTrueTypeFile(PuxString* fileName, int32_t fontSize, int32_t fontSpacing,
                                           float outline, uint32_t flags, float requestedScale) {
    PuxAssign(name, fileName);
    fontData = PuxRelease(fontData);
    face = PuxRelease(face);
    size = fontSize;
    styleFlags = flags;
    scale = renderScale(requestedScale, flags);
    spaceSpacing = 0;
    lineHeight = 0;
    lineGap = 0;
    baseLine = 0;
    outlineWidth = outline;
    kerningEnabled = false;
    spacing = fontSpacing;
    isTrueType = true;

    // The cache key is the file name alone: fonts of one file share its face and the face index of
    // the first load.
    PuxObject* loaded = PuxSharedCache()->load(fileName, true, [flags](PuxString* file) -> PuxObject* {
        PuxObject* bytes = PuxLoadResource(file);
        if (bytes == nullptr) return PuxErrorWithFormat("File %@ not found.", file);
        if (PuxIsError(bytes)) return bytes;
        if (bytes->typeId() != PuxTypeData) return PuxErrorWithFormat("File %@ not found.", file);
        // The face comes kept and the cache expects an autoreleased result; an error comes
        // autoreleased already.
        PuxObject* opened = PuxBitmapTTFOpenFace(file, static_cast<PuxData*>(bytes), flags);
        return PuxIsError(opened) ? opened : PuxAutorelease(opened);
    });
    if (loaded == nullptr) loaded = PuxErrorWithFormat("File %@ not found.", fileName);
    // Another kind of object cached under the file's name is no face.
    if (!PuxIsError(loaded) && dynamic_cast<PuxFreetypeFont*>(loaded) == nullptr)
        loaded = PuxErrorWithFormat("PuxBitmapTTF: Can't open %@ style %d", fileName,
                                    int32_t(flags & PuxTrueTypeFaceIndexMask));
    if (PuxIsError(loaded)) {
        if ((flags & PuxTrueTypeMissingFileTolerated) == 0) return loaded;
    } else {
        PuxAssign(face, static_cast<PuxFreetypeFont*>(loaded));
    }
    ensureBasicGlyphs();
    ensureASCIIGlyphs();
    return this;
}

PuxBitmapFont* PuxBitmapFont::initTrueTypeData(PuxData* data, int32_t fontSize, int32_t fontSpacing,
                                               float outline, uint32_t flags, float requestedScale) {
    PuxAssign(name, PuxStringIntern("FONTDATA"));
    PuxAssign(fontData, data);
    face = PuxRelease(face);
    size = fontSize;
    styleFlags = flags;
    scale = renderScale(requestedScale, flags);
    outlineWidth = outline;
    kerningEnabled = false;
    spacing = fontSpacing;
    spaceSpacing = 0;
    lineHeight = 0;
    lineGap = 0;
    baseLine = 0;
    naturalLineHeight = 0;
    isTrueType = true;

    PuxObject* opened = PuxBitmapTTFOpenFace(name, data, flags);
    if (PuxIsError(opened)) {
        if ((flags & PuxTrueTypeMissingFileTolerated) == 0) PuxLogWarning("%@", opened);
    } else {
        face = static_cast<PuxFreetypeFont*>(opened);
    }
    ensureBasicGlyphs();
    return this;
}

int32_t PuxBitmapFont::ensureGlyphs(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    for (uint16_t code = PuxUTF8DecodeNext(&text); code != 0; code = PuxUTF8DecodeNext(&text)) {
        if (code < 32 || builtGlyphs.count(code) != 0) continue;
        pendingGlyphs.insert(code);
        count++;
    }
    return count;
}

int32_t PuxBitmapFont::ensureBasicGlyphs() {
    return ensureGlyphs(" -");
}

int32_t PuxBitmapFont::ensureASCIIGlyphs() {
    char printable[96];
    for (int32_t code = 32; code <= 126; code++)
        printable[code - 32] = char(code);
    printable[95] = 0;
    return ensureGlyphs(printable);
}

bool PuxBitmapFont::buildPendingGlyphs() {
    if (!pendingGlyphs.empty()) _buildBitmap(false);
    return pageImage != nullptr;
}

puxstatus PuxBitmapFont::_buildBitmap(bool rebuild) {
    buildCount++;
    if (face == nullptr || face->ftFace == nullptr) return PuxStatusError;
    FT_Face ftFace = face->ftFace;

    const int32_t charSize = saturatedInt(std::ceil(double(size) * scale * 64));
    if (charSize != face->charSize) {
        face->charSize = charSize;
        if (FT_Set_Char_Size(ftFace, 0, charSize, 0, 0) != 0) return PuxStatusError;
    }

    FT_Stroker stroker = nullptr;
    int32_t advanceExtra = 0;
    if (outlineWidth != 0) {
        const int32_t radius = saturatedInt(std::ceil(double(outlineWidth) * scale * 64));
        stroker = PuxFreetypeFontStroker(face);
        if (stroker == nullptr) return PuxStatusError;
        FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        advanceExtra = int32_t((int64_t{radius} + 63) & ~int64_t{63});
    }

    const int32_t gap = size <= 48 ? 4 : 8;
    chooseCharacterMap(ftFace);

    const double unit = double(scale) * 64;
    const FT_Size_Metrics& metrics = ftFace->size->metrics;
    naturalLineHeight = saturatedInt(std::ceil(double(metrics.ascender - metrics.descender) / unit));
    if (lineHeight == 0) lineHeight = naturalLineHeight;
    ascent = saturatedInt(std::ceil(double(metrics.ascender) / unit));
    descent = saturatedInt(std::floor(double(metrics.descender) / unit));

    const int32_t limit = std::min(PuxGetMaxTextureSize(), 4096);
    PuxGlyphPacker packer(limit, gap, glyphMargins);
    if (rebuild) {
        atlasTexture = PuxRelease(atlasTexture);
        pendingGlyphs.insert(builtGlyphs.begin(), builtGlyphs.end());
        builtGlyphs.clear();
        glyphs.clear();
    } else if (!builtGlyphs.empty()) {
        packer.resume(packX, packRowY, packNextRowY);
    }

    const FT_Int32 loadFlags = (styleFlags & PuxTrueTypeLightHinting) != 0 ? FT_LOAD_TARGET_LIGHT : 0;
    const FT_UInt question = FT_Get_Char_Index(ftFace, '?');
    std::unordered_map<FT_UInt, std::shared_ptr<RasterInfo>> rasters;
    std::vector<PackingJob> jobs;
    jobs.reserve(pendingGlyphs.size());
    for (uint32_t code : pendingGlyphs) {
        PackingJob job;
        job.code = code;
        if (auto image = imageGlyphs.find(code); image != imageGlyphs.end()) {
            const PuxImageGlyphBitmap& bitmap = image->second;
            job.width = bitmap.width;
            job.height = bitmap.height;
            job.offsetX = bitmap.offsetX;
            job.offsetY = saturatedInt(-(double(bitmap.offsetY) + bitmap.height));
            job.advance = saturatedInt(double(bitmap.extraAdvance) + bitmap.width);
            job.quadWidth = bitmap.quadWidth;
            job.quadHeight = bitmap.quadHeight;
            job.pixels = bitmap.pixels.get();
        } else {
            const FT_UInt index = FT_Get_Char_Index(ftFace, code);
            for (const FT_UInt candidate : {index, question}) {
                if (candidate == index && index == 0) continue;
                if (auto known = rasters.find(candidate); known != rasters.end()) {
                    job.raster = known->second;
                    break;
                }
                if (FT_Load_Glyph(ftFace, candidate, loadFlags) != 0) continue;
                job.raster = rasterise(ftFace, stroker, advanceExtra);
                if (job.raster == nullptr) return PuxStatusError;
                rasters.emplace(candidate, job.raster);
                break;
            }
            if (job.raster == nullptr) continue;
            const FT_Bitmap& shown =
                job.raster->stroked != nullptr ? job.raster->strokedBitmap() : job.raster->bitmap();
            job.width = int32_t(shown.width);
            job.height = int32_t(shown.rows);
            job.offsetX = job.raster->offsetX;
            job.offsetY = job.raster->offsetY;
            job.advance = job.raster->advance;
            job.quadWidth = float(job.width);
            job.quadHeight = float(job.height);
        }
        job.cell = packer.place(job.width, job.height);
        jobs.push_back(std::move(job));
    }
    rasters.clear();

    const int32_t neededWidth = PuxGlyphAtlasPowerOfTwo(packer.neededWidth);
    const int32_t neededHeight = PuxGlyphAtlasPowerOfTwo(packer.neededHeight);
    if (neededWidth > limit || neededHeight > limit)
        PuxLogError("Font texture is too large (%dx%d > %dx%d)", neededWidth, neededHeight, limit, limit);
    // The atlas never grows past the largest texture; cells beyond it are left out below.
    const int32_t atlasWidth = std::min(neededWidth, limit);
    const int32_t atlasHeight = std::min(neededHeight, limit);

    // The texture is made and mapped before anything is committed, so that a texture that cannot be
    // had leaves the font as a failed glyph would: pending codes, tables and cursor untouched.
    if (atlasTexture == nullptr) {
        PuxTexture2D* texture = PuxNewKept<PuxTexture2D>();
        PuxTextureOptions options;
        options.cpuWrite = 1;
        options.generateMipmaps = 1;
        options.clearStorage = 1;
        if (texture == nullptr || !texture->initWithRGBA8Pixels(nullptr, atlasWidth, atlasHeight, options)) {
            PuxRelease(texture);
            return PuxStatusError;
        }
        texture->setScale(scale);
        atlasTexture = texture;
    }
    int32_t format = 0;
    int32_t mappedWidth = 0;
    int32_t mappedHeight = 0;
    uint8_t* texels =
        static_cast<uint8_t*>(atlasTexture->mapPixels(&format, &mappedWidth, &mappedHeight, false));
    if (texels != nullptr && (mappedWidth < atlasWidth || mappedHeight < atlasHeight)) {
        PuxLogDebug("Resizing Font Texture %s %d (%d) size %dx%d --> %dx%d",
                    name != nullptr ? name->cString() : "", size, buildCount, mappedWidth, mappedHeight,
                    atlasWidth, atlasHeight);
        atlasTexture->unmapPixels();
        atlasTexture->setSize(std::max(mappedWidth, atlasWidth), std::max(mappedHeight, atlasHeight));
        texels = static_cast<uint8_t*>(atlasTexture->mapPixels(&format, &mappedWidth, &mappedHeight, false));
    }
    if (texels == nullptr || format != PuxMappedPixelsRGBA8) {
        if (texels != nullptr) atlasTexture->unmapPixels();
        return PuxStatusError;
    }

    packX = packer.x;
    packRowY = packer.rowY;
    packNextRowY = packer.nextRowY;
    if (FT_HAS_KERNING(ftFace)) {
        PuxBitmapTTFAddKerningPairs(face, builtGlyphs, pendingGlyphs, kernings);
        PuxBitmapTTFAddKerningPairs(face, pendingGlyphs, builtGlyphs, kernings);
        PuxBitmapTTFAddKerningPairs(face, pendingGlyphs, pendingGlyphs, kernings);
    }
    builtGlyphs.insert(pendingGlyphs.begin(), pendingGlyphs.end());
    pendingGlyphs.clear();

    const PuxAtlasTexels atlas{texels, mappedWidth, mappedHeight};
    const PuxGlyphMargins margins = glyphMargins;
    for (PackingJob& job : jobs) {
        // A cell that does not lie wholly in the atlas gets no texels and no record: its code is
        // built without a glyph, and the layout substitutes it.
        if (!cellInside(job, margins, mappedWidth, mappedHeight)) {
            job.raster.reset();
            continue;
        }
        const int32_t x = job.cell.x + margins.left;
        const int32_t y = job.cell.y + margins.top;
        if (job.pixels != nullptr) {
            PuxCopyPixelRect(texels, mappedWidth, job.pixels, job.width, x, y, 0, 0, job.width, job.height,
                             4);
        } else if (job.raster->stroked != nullptr) {
            const RasterInfo& raster = *job.raster;
            PuxBitmapTTFDrawOutlinedGlyph(atlas, x, y, raster.strokedBitmap(), raster.bitmap(),
                                          int32_t(raster.box.xMin - raster.strokeBox.xMin),
                                          int32_t(raster.strokeBox.yMax - raster.box.yMax));
        } else {
            PuxBitmapTTFDrawGlyph(atlas, x, y, job.raster->bitmap());
        }
        job.raster.reset();
        PuxGlyph& glyph = glyphs[job.code];
        glyph = PuxGlyph{};
        glyph.code = int32_t(job.code);
        glyph.atlasX = job.cell.x;
        glyph.atlasY = job.cell.y;
        glyph.atlasWidth = job.width + margins.left + margins.right;
        glyph.atlasHeight = job.height + margins.top + margins.bottom;
        glyph.offsetX = job.offsetX - margins.left;
        glyph.offsetY = job.offsetY - margins.top;
        glyph.advance = job.advance;
        glyph.quadWidth = float(margins.left + margins.right) + job.quadWidth;
        glyph.quadHeight = float(margins.top + margins.bottom) + job.quadHeight;
    }
    atlasTexture->unmapPixels();

    PuxImage* image = PuxImage::imageWithTexture(atlasTexture);
    PuxAssign(pageImage, image);
    return PuxStatusOk;
}

PuxObject* PuxBitmapFont::addImageGlyph(PuxSpriteSheet* sheet, PuxString* imageName, uint32_t code,
                                        PuxPoint offset, float glyphSize, int32_t advance) {
    if (code < 256) return PuxErrorWithFormat("Char code can't be 0 or < 256");
    PuxString* frameName = imageName;
    if (imageName != nullptr && sheet == nullptr) {
        const auto [sheetName, rest] = imageName->splitAtFirst(':');
        if (sheetName == nullptr) return PuxErrorWithFormat("Missing : in sheet named %@", imageName);
        const auto [frame, unused] = rest->splitAtFirst(':');
        frameName = frame != nullptr ? frame : rest;
        PuxObject* loaded = PuxSpriteSheet::sheetNamed(sheetName, true);
        for (int32_t digit = 0; digit <= 9 && (loaded == nullptr || PuxIsError(loaded)); digit++)
            loaded = PuxSpriteSheet::sheetNamed(PuxStringWithFormat("%@%i", sheetName, digit), false);
        if (loaded == nullptr || PuxIsError(loaded))
            return PuxErrorWithFormat("Can't load image %@", imageName);
        sheet = static_cast<PuxSpriteSheet*>(loaded);
    }
    if (builtGlyphs.count(code) != 0 || pendingGlyphs.count(code) != 0) return success();
    if (sheet == nullptr || sheet->image == nullptr) return internalError(202);
    PuxGraphicsTexture* texture = sheet->image->texture;
    if (texture == nullptr) return internalError(204);

    PuxPoint origin;
    PuxPoint frameSize;
    // The last status is cleared first so that a failed lookup passes up only an error of its own;
    // a lookup that only logs its failure gets one made here, so a failure is never answered as a success.
    PuxClearLastStatus();
    if (sheet->frameRect(frameName, &origin, &frameSize, 1) != PuxStatusOk) {
        PuxObject* last = PuxLastError();
        return PuxIsError(last) ? last
                                : PuxErrorWithFormat("Image %@ does not exist in SpriteSheet %@.", frameName,
                                                     sheet->textureName);
    }

    int32_t format = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    const uint8_t* pixels =
        static_cast<const uint8_t*>(texture->mapPixels(&format, &textureWidth, &textureHeight, true));
    const int32_t x = saturatedInt(origin.x);
    const int32_t y = saturatedInt(origin.y);
    const int32_t width = saturatedInt(frameSize.x);
    const int32_t height = saturatedInt(frameSize.y);
    // The frame is read only when it lies inside RGBA8 pixels: a description may name any rectangle.
    const bool readable = pixels != nullptr && textureWidth > 0 && textureHeight > 0 &&
                          format == PuxMappedPixelsRGBA8 && x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
                          int64_t{x} + width <= textureWidth && int64_t{y} + height <= textureHeight;
    PuxImageGlyphBitmap record;
    if (readable) {
        record.pixels = std::make_unique<uint8_t[]>(size_t(width) * size_t(height) * 4);
        PuxCopyPixelRect(record.pixels.get(), width, pixels, textureWidth, 0, 0, x, y, width, height, 4);
    }
    if (pixels != nullptr) texture->unmapPixels();
    if (!readable) return internalError(212);

    record.width = width;
    record.height = height;
    record.offsetX = saturatedInt(double(offset.x) * scale);
    record.offsetY = saturatedInt(double(offset.y) * scale);
    record.extraAdvance = saturatedInt(double(advance) * scale);
    if (glyphSize < 1.1920929e-7f) {
        record.quadWidth = float(width);
        record.quadHeight = float(height);
    } else {
        record.quadHeight = scale * glyphSize;
        record.quadWidth = height != 0 ? float(width) / float(height) * glyphSize * scale : 0;
    }
    imageGlyphs[code] = std::move(record);
    pendingGlyphs.insert(code);
    return success();
}

PuxObject* PuxBitmapFont::addImageGlyphForText(PuxSpriteSheet* sheet, PuxString* imageName, const char* text,
                                               PuxPoint offset, float glyphSize, int32_t advance) {
    if (text == nullptr) return PuxErrorWithFormat("Char code can't be 0");
    const uint32_t code = PuxUTF8Decode(text);
    if (code < 256) return PuxErrorWithFormat("Char code can't < 256");
    return addImageGlyph(sheet, imageName, code, offset, glyphSize, advance);
}
