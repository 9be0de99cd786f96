// Sprite sheets: the description's four layouts read into frames, and frame images handed out by
// name. The cache makes sheets through the loader installed here; everything else reaches them
// through sheetNamed.
#include "engine/scene/PuxSpriteSheet.h"

#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The layouts a description can be in, numbered as its metadata's "format" numbers them.
enum : int32_t {
    LayoutUnknown = 0,
    LayoutTextRects = 2,
    LayoutCentredOffsets = 3,
    LayoutRectDictionaries = 4,
    LayoutEditorHash = 5,
};

// Frame textures keep their CPU copy (the eighth byte) and carry the sheet's mark for callers
// (the fourteenth).
PuxTextureOptions sheetTextureOptions() {
    // Value-initialised, so only the two options set below differ from the options' zero defaults.
    PuxTextureOptions options{};
    options.cpuRead = 1;
    options.callerTag = 1;
    return options;
}

// Null when the key is missing or holds a non-string. The parsers below turn that null into zero
// values rather than failing the frame.
const char* textOf(PuxDictionary* entry, const char* key) {
    PuxObject* value = entry->objectForCStringKey(key);
    return value != nullptr && value->isString() ? value->cString() : nullptr;
}

// "(w,h)" or "{w,h}"; zeros unless both numbers read.
PuxPoint pairFromText(const char* text) {
    if (text == nullptr) return PuxPoint(0, 0);
    float x = 0;
    float y = 0;
    // The first character picks the format: "(3,4)" and "{3,4}" both give (3,4); any other
    // opening, such as "[3,4]", is scanned with the brace format, fails and gives zeros.
    const char* format = text[0] == '(' ? "(%g,%g)" : "{%g,%g}";
    if (std::sscanf(text, format, &x, &y) != 2) return PuxPoint(0, 0);
    return PuxPoint(x, y);
}

PuxRect rectFromText(const char* text) {
    // Null text stays null, so PuxRectFromFrameString answers the zero rect.
    PuxString* string = text != nullptr ? PuxNew<PuxString>(text) : nullptr;
    return PuxRectFromFrameString(string);
}

PuxDictionary* dictionaryOf(PuxDictionary* entry, const char* key) {
    return entry->dictionaryForKey(key, nullptr);
}

PuxRect rectFromDictionary(PuxDictionary* entry, const char* key) {
    PuxDictionary* value = dictionaryOf(entry, key);
    return value != nullptr ? value->rectFromFrame() : PuxRect{};
}

PuxPoint sizeFromDictionary(PuxDictionary* entry, const char* key) {
    PuxDictionary* value = dictionaryOf(entry, key);
    return value != nullptr ? value->sizeValue() : PuxPoint(0, 0);
}

int32_t intOf(PuxDictionary* dictionary, const char* key) {
    // A missing dictionary counts as all zeros, so an entry without "frame" or "spriteSourceSize"
    // gives zero rectangles instead of an error.
    return dictionary != nullptr ? dictionary->intForKey(key, 0) : 0;
}

// The twelve values of one frame entry in a known layout.
void readFrame(int32_t layout, PuxDictionary* entry, PuxSpriteSheetFrame* frame) {
    // loadNamed calls this only for layouts 2 to 5, so the default branch handles layout 5 alone.
    switch (layout) {
    case LayoutTextRects: {
        const PuxRect texture = rectFromText(textOf(entry, "frame"));
        const PuxRect colour = rectFromText(textOf(entry, "sourceColorRect"));
        const PuxPoint source = pairFromText(textOf(entry, "sourceSize"));
        frame->textureRect = texture;
        frame->offsetX = colour.origin.x;
        // The trim's y counts from the top, so its top and height are subtracted from the source
        // height to get the gap below it. For a source 100 high and a trim at y 10 that is 80
        // high, the gap is 100 - 10 - 80 = 10.
        frame->offsetY = source.y - colour.origin.y - std::fabs(colour.corner.y - colour.origin.y);
        frame->sourceWidth = source.x;
        frame->sourceHeight = source.y;
        frame->trimRect = colour;
        break;
    }
    case LayoutCentredOffsets: {
        const PuxPoint source = pairFromText(textOf(entry, "spriteSourceSize"));
        const PuxRect texture = rectFromText(textOf(entry, "textureRect"));
        const PuxPoint sprite = pairFromText(textOf(entry, "spriteSize"));
        const PuxPoint offset = pairFromText(textOf(entry, "spriteOffset"));
        frame->textureRect = texture;
        // This layout's offset runs from centre to centre and is turned into a left edge here. For
        // a source 64 wide, a sprite 40 wide and an offset of 2, the left edge is 32 + 2 - 20 =
        // 14.
        frame->offsetX = source.x * 0.5f + offset.x - sprite.x * 0.5f;
        frame->offsetY = source.y * 0.5f + offset.y - sprite.y * 0.5f;
        frame->sourceWidth = source.x;
        frame->sourceHeight = source.y;
        // This layout gives no trim rectangle, so trimRect stays zero.
        frame->trimRect = PuxRect{};
        break;
    }
    case LayoutRectDictionaries: {
        const PuxRect trim = rectFromDictionary(entry, "spriteSourceSize");
        const PuxPoint source = sizeFromDictionary(entry, "sourceSize");
        frame->textureRect = rectFromDictionary(entry, "frame");
        // The same bottom-gap arithmetic as the text layout, with the trim and source size read
        // from dictionaries instead of strings.
        frame->offsetX = trim.origin.x;
        frame->offsetY = source.y - trim.origin.y - std::fabs(trim.corner.y - trim.origin.y);
        frame->sourceWidth = source.x;
        frame->sourceHeight = source.y;
        frame->trimRect = trim;
        break;
    }
    default: {
        // The editor's hash export: its untrimmed size is the frame's own; "sourceSize" is not read.
        PuxDictionary* trim = dictionaryOf(entry, "spriteSourceSize");
        PuxDictionary* texture = dictionaryOf(entry, "frame");
        // Missing numbers read as 0 through intOf. An entry without "frame" therefore gets an
        // empty texture rect at the origin.
        const float fx = float(intOf(texture, "x"));
        const float fy = float(intOf(texture, "y"));
        const float fw = float(intOf(texture, "w"));
        const float fh = float(intOf(texture, "h"));
        const float rx = float(intOf(trim, "x"));
        const float ry = float(intOf(trim, "y"));
        const float rw = float(intOf(trim, "w"));
        const float rh = float(intOf(trim, "h"));
        frame->textureRect = PuxRect{PuxPoint(fx, fy), PuxPoint(fx + fw, fy + fh)};
        frame->offsetX = rx;
        // The frame's own height stands in for the source height. For a frame 32 high and a trim
        // at y 4 that is 24 high, the gap is 32 - 4 - 24 = 4.
        frame->offsetY = fh - ry - std::fabs(rh);
        frame->sourceWidth = fw;
        frame->sourceHeight = fh;
        frame->trimRect = PuxRect{PuxPoint(rx, ry), PuxPoint(rx + rw, ry + rh)};
        break;
    }
    }
}

void scaleFrame(PuxSpriteSheetFrame* frame, float factor) {
    // All twelve values are listed so one factor converts the whole frame. At variant scale 2 the
    // factor is 0.5, so every file-pixel value is halved into sheet units.
    float* values[] = {&frame->textureRect.origin.x,
                       &frame->textureRect.origin.y,
                       &frame->textureRect.corner.x,
                       &frame->textureRect.corner.y,
                       &frame->offsetX,
                       &frame->offsetY,
                       &frame->sourceWidth,
                       &frame->sourceHeight,
                       &frame->trimRect.origin.x,
                       &frame->trimRect.origin.y,
                       &frame->trimRect.corner.x,
                       &frame->trimRect.corner.y};
    for (float* value : values)
        *value *= factor;
}

int32_t layoutOf(PuxDictionary* meta) {
    // An explicit nonzero "format" wins, even outside 2 to 5. Failing that, version 1.0 means the
    // dictionary layout, then the editor's app string means the hash layout; anything else is
    // unknown.
    const int32_t format = meta->intForKey("format", 0);
    if (format != 0) return format;
    if (meta->floatForKey("version", 0.0f) == 1.0f) return LayoutRectDictionaries;
    const char* app = textOf(meta, "app");
    return app != nullptr && std::strcmp(app, PuxSpriteSheetEditorApp) == 0 ? LayoutEditorHash
                                                                            : LayoutUnknown;
}

// The loader's quiet flag is ignored. Each call builds a new sheet and answers whatever loadNamed
// answers: the sheet or an error object.
PuxObject* loadSheet(PuxString* name, bool) {
    return PuxNew<PuxSpriteSheet>()->loadNamed(name, 0);
}

PuxSpriteSheetFrame* frameNamed(PuxDictionary* frames, PuxString* name) {
    PuxObject* frame = frames->objectForKey(name);
    // Only loadNamed fills this dictionary, and only with PuxSpriteSheetFrame objects, so the cast
    // has no type check.
    return frame != nullptr ? static_cast<PuxSpriteSheetFrame*>(frame) : nullptr;
}

// The frame of a name: its current-language form first when it ends in "_en", then the name as
// it is, then with ".png".
PuxSpriteSheetFrame* findFrame(PuxDictionary* frames, PuxString* name) {
    const char* text = name->cString();
    const size_t length = std::strlen(text);
    // Only a trailing "_en" starts the localized attempt, but replaceAll swaps every "_en" in the
    // name. With the language "de", "logo_en" is first tried as "logo_de".
    if (length >= 3 && std::strcmp(text + length - 3, "_en") == 0) {
        PuxMutableString* localized = name->mutableCopy();
        PuxString* language = PuxCurrentLanguage();
        PuxString* replacement = PuxStringWithFormat("_%@", language);
        localized->replaceAll("_en", replacement->cString());
        if (PuxSpriteSheetFrame* frame = frameNamed(frames, localized)) return frame;
    }
    if (PuxSpriteSheetFrame* frame = frameNamed(frames, name)) return frame;
    // text still holds the original name, so "logo" falls back to "logo.png".
    return frameNamed(frames, PuxStringWithFormat("%s.png", text));
}

} // namespace

const char* PuxSpriteSheetFrame::className() {
    return "PuxSpriteSheetFrame";
}

PuxSpriteSheet::PuxSpriteSheet() {
    type = PuxTypeSpriteSheet;
}

PuxSpriteSheet::~PuxSpriteSheet() {
    PuxRelease(image);
    PuxRelease(textureName);
    PuxRelease(frames);
}

const char* PuxSpriteSheet::className() {
    return "PuxSpriteSheet";
}

PuxObject* PuxSpriteSheet::loadNamed(PuxString* name, int32_t) {
    // Returns before any field changes, so a null name leaves the sheet as it was constructed.
    if (name == nullptr) return PuxErrorWithFormat("SpriteSheet %@.json is not valid.", name);
    PuxAssign(textureName, PuxStringWithFormat("%s.png", name->cString()));
    // The frames and scale are reset on every call, so a reload drops the frames of an earlier
    // description.
    PuxRelease(frames);
    frames = PuxNewKept<PuxDictionary>();
    scale = 1;

    // The texture is loaded before the description, so a missing PNG is reported even when the
    // JSON is also missing.
    PuxObject* loaded = PuxImage::imageWithTextureNamed(textureName, sheetTextureOptions());
    if (PuxIsError(loaded)) return loaded;
    PuxAssign(image, static_cast<PuxImage*>(loaded));

    float variantScale = 1;
    PuxString* extension = PuxNew<PuxString>(".json");
    // Picks the description's quality variant and its content scale. When no variant resolves, the
    // plain "<name>.json" is read.
    PuxString* resource = PuxResolveImageVariant(name, extension, &variantScale);
    PuxObject* description = PuxLoadDictionaryResource(
        resource != nullptr ? resource : PuxStringWithFormat("%s.json", name->cString()), nullptr);
    if (PuxIsError(description)) return description;
    // The scale is stored only once the description has loaded. It divides the frames below and is
    // multiplied back in frameRect's mode 1.
    scale = variantScale;

    PuxDictionary* top =
        description->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(description) : nullptr;
    PuxDictionary* meta = nullptr;
    PuxDictionary* framesDict = nullptr;
    if (top != nullptr) {
        // Both "metadata" and "meta" are accepted, and "metadata" is tried first.
        meta = top->dictionaryForKey("metadata", nullptr);
        if (meta == nullptr) meta = top->dictionaryForKey("meta", nullptr);
        framesDict = top->dictionaryForKey("frames", nullptr);
    }
    if (meta == nullptr || framesDict == nullptr)
        return PuxErrorWithFormat("SpriteSheet %@.json is not valid.", name);

    const int32_t layout = layoutOf(meta);
    const bool known = layout >= LayoutTextRects && layout <= LayoutEditorHash;
    for (const auto& item : *framesDict) {
        // Checked inside the loop, so an unknown layout is reported at the first frame entry.
        if (!known) return PuxErrorWithFormat("SpriteSheet %@.json format %d is not valid.", name, layout);
        PuxObject* value = item.value();
        // Every frame must be described by a dictionary; anything else leaves no frame to show.
        if (value == nullptr || value->typeId() != PuxTypeDictionary)
            return PuxErrorWithFormat("SpriteSheet %@.json is not valid.", name);
        PuxSpriteSheetFrame* frame = PuxNewKept<PuxSpriteSheetFrame>();
        if (frame == nullptr) return PuxErrorWithFormat("SpriteSheet %@.json is not valid.", name);
        readFrame(layout, static_cast<PuxDictionary*>(value), frame);
        // For example, a frame 200 wide in a scale-2 description is stored as 100 wide.
        if (scale != 1.0f) scaleFrame(frame, 1.0f / scale);
        // Frames are keyed by the description's names exactly as written, with any extension
        // included, which is why findFrame also tries ".png".
        frames->setObjectForKey(item.key(), frame, true);
    }
    return this;
}

PuxObject* PuxSpriteSheet::sheetNamed(PuxString* name, bool quiet) {
    // Installed on every call, so the cache can build sheets even when start-up has not installed
    // the loader.
    PuxInstallSpriteSheetLoader();
    return PuxSharedCache()->getSpriteSheet(name, true, quiet);
}

PuxImage* PuxSpriteSheet::imageNamed(PuxString* frameName, bool quiet) {
    // frames is null only when loadNamed never reached its reset, for instance after a null name.
    if (frames == nullptr || frameName == nullptr) return nullptr;
    PuxSpriteSheetFrame* frame = findFrame(frames, frameName);
    if (frame == nullptr) {
        if (!quiet)
            PuxLogError("Image %s does not exist in SpriteSheet %s.", frameName->cString(),
                        textureName != nullptr ? textureName->cString() : "");
        return nullptr;
    }
    if (image == nullptr) return nullptr;
    // Each call makes a new image over the sheet's texture name instead of handing out the
    // whole-texture image. The frame fields set below therefore belong to this image alone.
    PuxObject* made = PuxImage::imageWithTextureNamed(image->textureName, sheetTextureOptions());
    if (PuxIsError(made)) return nullptr;
    PuxImage* shown = static_cast<PuxImage*>(made);
    PuxAssign(shown->frameName, frameName);
    const PuxRect& rect = frame->textureRect;
    shown->textureOrigin_ = rect.origin;
    // fabs keeps the size positive even when a rect's corner lies before its origin.
    shown->frameSize_ =
        PuxPoint(std::fabs(rect.corner.x - rect.origin.x), std::fabs(rect.corner.y - rect.origin.y));
    shown->offset = PuxPoint(frame->offsetX, frame->offsetY);
    shown->imageSize_ = PuxPoint(frame->sourceWidth, frame->sourceHeight);
    // The anchor sits at the centre of the untrimmed source: 33 by 20 gives (16.5, 10), or (16,
    // 10) when integer anchors are on.
    PuxPoint anchor(frame->sourceWidth * 0.5f, frame->sourceHeight * 0.5f);
    if (PuxImageDefaults.integerAnchors) anchor = PuxPoint(std::trunc(anchor.x), std::trunc(anchor.y));
    shown->anchor = anchor;
    shown->setCentered(true);
    return shown;
}

puxstatus PuxSpriteSheet::frameRect(PuxString* frameName, PuxPoint* origin, PuxPoint* size, int32_t mode) {
    if (origin == nullptr || size == nullptr) return PuxStatusError;
    PuxSpriteSheetFrame* frame =
        frames != nullptr && frameName != nullptr ? findFrame(frames, frameName) : nullptr;
    if (frame == nullptr) {
        PuxLogError("Image %s does not exist in SpriteSheet %s.",
                    frameName != nullptr ? frameName->cString() : "",
                    textureName != nullptr ? textureName->cString() : "");
        return PuxStatusError;
    }
    // Frames are stored in sheet units, so mode 1 multiplies by the variant scale again: at scale
    // 2 a frame 100 wide reports 200.
    const float s = mode == 1 ? scale : 1.0f;
    const PuxRect& rect = frame->textureRect;
    *origin = PuxPoint(rect.origin.x * s, rect.origin.y * s);
    *size =
        PuxPoint(std::fabs(rect.corner.x - rect.origin.x) * s, std::fabs(rect.corner.y - rect.origin.y) * s);
    return PuxStatusOk;
}

void PuxInstallSpriteSheetLoader() {
    PuxSetSpriteSheetLoader(loadSheet);
}

bool PuxSpriteSheetHasImage(PuxString* sheetName, PuxString* frameName) {
    PuxObject* sheet = PuxSpriteSheet::sheetNamed(sheetName, true);
    if (PuxIsError(sheet)) return false;
    PuxDictionary* frames = static_cast<PuxSpriteSheet*>(sheet)->frames;
    // Unlike imageNamed, this matches the exact name only, with no "_en" localization and no
    // ".png" fallback.
    return frames != nullptr && frameName != nullptr && frames->objectForKey(frameName) != nullptr;
}

PuxRect PuxRectFromFrameString(PuxString* text) {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    // The text must match the double-brace form exactly. "{{1,2},{3,4}}" gives origin (1,2) and
    // corner (4,6).
    if (text == nullptr || std::sscanf(text->cString(), "{{%g,%g},{%g,%g}}", &x, &y, &w, &h) != 4)
        return PuxRect{};
    return PuxRect{PuxPoint(x, y), PuxPoint(x + w, y + h)};
}
