// Animation files: the two forms built from the sprite editor's frame tags (frames looked up by
// generated names), the engine's own form with explicit frames, offsets, events and layers, and
// the writer of the engine form.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSheetImageLookup.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <cstring>

namespace {

// A tag longer than this is taken for a damaged file: the editor's timelines are far shorter, and
// every frame costs a sheet lookup.
constexpr int64_t MaxTagFrames = 4096;

using ObjectArray = PuxArray<PuxObject*>;

// The success status object: every reader answers either this or an error, so callers test each
// result the same way with PuxIsError.
PuxObject* ok() {
    return PuxErrorFromStatus(PuxStatusOk);
}

// Answers the value only when it is a string. A missing key and a value of another type both give
// nullptr, so a number stored under "name" is treated like no name at all.
PuxString* stringOf(PuxDictionary* dictionary, const char* key) {
    PuxObject* value = dictionary->objectForCStringKey(key);
    return value != nullptr && value->isString() ? static_cast<PuxString*>(value) : nullptr;
}

// Passes nullptr as the fallback, so every caller can test the result against null to treat an
// absent list.
ObjectArray* arrayOf(PuxDictionary* dictionary, const char* key) {
    return dictionary->arrayForKey(key, nullptr);
}

// Answers the entry only when it is a dictionary, else nullptr. The readers turn that nullptr into
// a parse error for the whole file.
PuxDictionary* dictionaryAt(ObjectArray* array, int32_t index) {
    PuxObject* entry = array->objectAtIndex(index);
    return entry != nullptr && entry->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(entry)
                                                                    : nullptr;
}

// Only probes whether the sheet can be found; the loaded sheet is not kept. A null name always
// fails.
bool sheetLoads(PuxString* sheet) {
    if (sheet == nullptr) return false;
    if (!PuxIsError(PuxSpriteSheet::sheetNamed(sheet, true))) return true;
    // Falls back to the name followed by one digit: for "hero", the names "hero0" through "hero9"
    // are tried in turn, and the first that loads makes the answer true.
    for (int32_t digit = 0; digit <= 9; digit++)
        if (!PuxIsError(PuxSpriteSheet::sheetNamed(PuxStringWithFormat("%@%i", sheet, digit), true)))
            return true;
    return false;
}

// A layer of generated frame names; a frame the lookup does not find stays blank.
PuxAnimationLayer* taggedLayer(PuxAnimatedSprite* sprite, int64_t frameCount, bool loops,
                               const std::function<PuxString*(int32_t)>& frameName) {
    auto* layer = PuxNew<PuxAnimationLayer>();
    layer->owner = sprite;
    layer->loops = loops;
    // Generated names count frames from 1, so a tag of 3 frames looks up names ending in _1, _2
    // and _3. A count of 0 runs no pass and leaves the layer empty.
    for (int32_t j = 1; j <= frameCount; j++) {
        PuxImage* image = PuxImageFromLookup(PuxLoadSheetImage(sprite->sheetName, frameName(j), true));
        auto* frame = PuxNew<PuxAnimationFrame>(image, PuxPoint(0, 0), nullptr, nullptr);
        layer->frames.addObject(frame);
        // frameCount is kept in step with the frames array, because the playing code counts frames
        // from this field.
        layer->frameCount++;
    }
    return layer;
}

// The number of frames from..to of a tag; -1 for more than a tag may hold.
int64_t tagFrameCount(PuxDictionary* tag) {
    // Computed in 64 bits so that extreme from/to values cannot overflow. For from 3 and to 7 the
    // count is 5. For to = from − 1 it is 0, an empty layer. For from 5 and to 2 it is −2, which
    // callers reject like the −1 given for more than MaxTagFrames.
    const int64_t count = int64_t(tag->intForKey("to", 0)) - tag->intForKey("from", 0) + 1;
    return count > MaxTagFrames ? -1 : count;
}

PuxAnimation* newAnimation(PuxAnimatedSprite* sprite, PuxString* name) {
    auto* animation = PuxNew<PuxAnimation>();
    animation->owner = sprite;
    PuxAssign(animation->name, name);
    return animation;
}

void storeAnimation(PuxAnimatedSprite* sprite, PuxAnimation* animation) {
    if (sprite->animations == nullptr) sprite->animations = PuxNewKept<PuxDictionary>();
    sprite->animations->set(animation->name, animation);
    sprite->animationCount++;
}

// Form A: one animation of one layer per frame tag.
PuxObject* readFrameTags(PuxAnimatedSprite* sprite, PuxDictionary* file, PuxString* prefix) {
    // Two layouts hold the tags: when a "frames" key exists they are under meta.frameTags;
    // otherwise they are in the top-level "aseanims" list.
    PuxObject* tags = nullptr;
    if (file->objectForCStringKey("frames") != nullptr) {
        PuxDictionary* meta = file->dictionaryForKey("meta", nullptr);
        if (meta == nullptr) return PuxErrorWithFormat("Error parsing %@", sprite->fileName);
        tags = meta->objectForCStringKey("frameTags");
    } else {
        tags = file->objectForCStringKey("aseanims");
    }
    if (tags == nullptr || tags->typeId() != PuxTypeArray)
        return PuxErrorWithFormat("Error parsing %@", sprite->fileName);
    auto* list = static_cast<ObjectArray*>(tags);
    // Form A starts from a fresh dictionary, so animations from an earlier load are dropped. Forms
    // B and C add to whatever dictionary already exists.
    PuxAssign(sprite->animations, PuxNew<PuxDictionary>());
    for (int32_t i = 0; i < list->count(); i++) {
        PuxDictionary* tag = dictionaryAt(list, i);
        // A tag entry that is not a dictionary, or whose range is negative or too long, ends the
        // load with a parse error. Animations stored from earlier tags stay on the sprite.
        const int64_t count = tag != nullptr ? tagFrameCount(tag) : -1;
        if (count < 0) return PuxErrorWithFormat("Error parsing %@", sprite->fileName);
        PuxString* tagName = stringOf(tag, "name");
        PuxString* data = stringOf(tag, "data");
        // A tag loops when its data text contains "loop" anywhere (for example "loop" or
        // "pingloop"), or when its repeat value is exactly 9999.
        const bool loops = (data != nullptr && std::strstr(data->cString(), "loop") != nullptr) ||
                           tag->intForKey("repeat", 0) == 9999;
        PuxAnimation* animation = newAnimation(sprite, tagName);
        // With prefix "hero" and tag "walk", frame 2 is looked up as "hero_walk_2". The lambda
        // captures the pointers and is used only while taggedLayer runs.
        animation->layers.addObject(taggedLayer(sprite, count, loops, [prefix, tagName](int32_t j) {
            return PuxStringWithFormat("%@_%@_%d", prefix, tagName, j);
        }));
        storeAnimation(sprite, animation);
    }
    // Set only after every tag was read; an early error return leaves sourceKind as it was.
    sprite->sourceKind = 1;
    return ok();
}

// Compares the tail bytes of the text. "run_loop" ends with "_loop", and so does "_loop" itself.
// "loop" does not, because it is shorter than the suffix. Null text is false.
bool endsWith(PuxString* text, const char* suffix) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text->cString());
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text->cString() + length - suffixLength, suffix) == 0;
}

// Form B: one animation per tag, one layer per grouped editor layer.
PuxObject* readLayeredTags(PuxAnimatedSprite* sprite, PuxDictionary* file, PuxString* prefix) {
    // The layer list is required, but the tag list is not: without "frameTags" no animation is
    // made, yet the read still succeeds and sets sourceKind 2.
    PuxDictionary* layered = file->dictionaryForKey("aselayeranims", nullptr);
    ObjectArray* layers = layered != nullptr ? arrayOf(layered, "layers") : nullptr;
    if (layers == nullptr) return PuxErrorWithFormat("Error parsing %@", sprite->fileName);
    ObjectArray* tags = arrayOf(layered, "frameTags");
    const int32_t tagCount = tags != nullptr ? tags->count() : 0;
    for (int32_t i = 0; i < tagCount; i++) {
        PuxDictionary* tag = dictionaryAt(tags, i);
        const int64_t count = tag != nullptr ? tagFrameCount(tag) : -1;
        if (count < 0) return PuxErrorWithFormat("Error parsing %@", sprite->fileName);
        PuxString* tagName = stringOf(tag, "name");
        // In this form looping comes only from the tag name's suffix, unlike form A, which also
        // reads data and repeat.
        const bool loops = endsWith(tagName, "_loop");
        PuxAnimation* animation = newAnimation(sprite, tagName);
        // Every tag gets one layer per layer entry that has a "group" key; any value counts, only
        // its presence is tested. Entries without it are skipped. A tag whose entries all lack it
        // is stored with no layers.
        for (int32_t l = 0; l < layers->count(); l++) {
            PuxDictionary* entry = dictionaryAt(layers, l);
            if (entry == nullptr || entry->objectForCStringKey("group") == nullptr) continue;
            PuxString* layerName = stringOf(entry, "name");
            // A grouped entry without a string name ends the load. The animation being built is
            // then not stored, but earlier tags stay stored.
            if (layerName == nullptr) return PuxErrorWithFormat("Error parsing %@", sprite->fileName);
            PuxAnimationLayer* layer =
                taggedLayer(sprite, count, loops, [prefix, layerName, tagName](int32_t j) {
                    // With prefix "hero", layer "body" and tag "run_loop", frame 3 is looked up as
                    // "hero_body_run_loop_3".
                    return PuxStringWithFormat("%@_%@_%@_%d", prefix, layerName, tagName, j);
                });
            PuxAssign(layer->name, layerName);
            animation->layers.addObject(layer);
        }
        storeAnimation(sprite, animation);
    }
    sprite->sourceKind = 2;
    return ok();
}

// Form C: the engine's animation list, each entry read in full or the load ends with its error.
PuxObject* readAnimationList(PuxAnimatedSprite* sprite, ObjectArray* list, PuxString* sheet,
                             PuxString* prefix, bool quiet, bool count) {
    // Entries are read in order, and the first failure stops the loop; animations already read
    // stay stored. animationList keeps the file order, while the dictionary serves lookup by name.
    for (int32_t i = 0; i < list->count(); i++) {
        PuxDictionary* entry = dictionaryAt(list, i);
        if (entry == nullptr) return PuxErrorWithFormat("Animation %d is not a dictionary", i);
        auto* animation = PuxNew<PuxAnimation>();
        // Read fully before it is stored, so an animation that fails is never put in the
        // dictionary or the list.
        PuxObject* status = animation->readFromDictionary(entry, sheet, prefix, sprite, quiet);
        if (PuxIsError(status)) return PuxPassError(status);
        if (sprite->animations == nullptr) sprite->animations = PuxNewKept<PuxDictionary>();
        if (sprite->animationList == nullptr) sprite->animationList = PuxNewKept<PuxArray<PuxAnimation*>>();
        sprite->animations->set(animation->name, animation);
        sprite->animationList->addObject(animation);
        // loadAnimationFile passes true and readAnimations passes false, so only animations loaded
        // from files raise animationCount.
        if (count) sprite->animationCount++;
    }
    return ok();
}

PuxObject* readFrames(PuxAnimationLayer* layer, ObjectArray* frames, ObjectArray* offsets,
                      ObjectArray* triggers, PuxString* sheet, PuxString* prefix, bool quiet) {
    for (int32_t i = 0; i < frames->count(); i++) {
        PuxObject* element = frames->objectAtIndex(i);
        const char* text = element != nullptr ? element->cString() : nullptr;
        PuxImage* image = nullptr;
        PuxString* name = nullptr;
        // An element whose text is exactly "null" makes a blank frame with no image and no name,
        // and no sheet lookup is done for it.
        if (text == nullptr || std::strcmp(text, "null") != 0) {
            // A leading underscore marks a name relative to the prefix: with prefix "hero",
            // "_run1" becomes "hero_run1". Without a prefix the text is used as written.
            if (prefix != nullptr && text != nullptr && text[0] == '_') {
                name = prefix->stringByAppendingString(PuxNew<PuxString>(text));
            } else if (element != nullptr && element->isString()) {
                name = static_cast<PuxString*>(element);
            } else if (text != nullptr) {
                name = PuxNew<PuxString>(text);
            }
            PuxObject* found = PuxLoadSheetImage(sheet, name, quiet);
            // One missing image ends the whole read. Frames added before it stay in the layer.
            if (PuxIsError(found)) return PuxPassError(found);
            image = PuxImageFromLookup(found);
        }
        PuxPoint offset(0, 0);
        // Offsets pair with frames by index. A shorter or absent offsets list leaves the remaining
        // frames at (0, 0).
        if (offsets != nullptr && i < offsets->count() && offsets->objectAtIndex(i) != nullptr)
            offset = offsets->objectAtIndex(i)->pointValue(PuxPoint(0, 0));
        // Triggers pair by index in the same way. The frame keeps only a string, so the null
        // placeholders that toDictionary writes read back as no event.
        PuxObject* event =
            triggers != nullptr && i < triggers->count() ? triggers->objectAtIndex(i) : nullptr;
        layer->frames.addObject(PuxNew<PuxAnimationFrame>(image, offset, event, name));
        layer->frameCount++;
    }
    return ok();
}

bool hasOffset(PuxAnimationFrame* frame) {
    return frame->offset.x != 0 || frame->offset.y != 0;
}

} // namespace

// Looks for 'x' and 'y' anywhere in the text, case-sensitively. "x,y" and "xy" both give 3, "y"
// gives 2, and an empty or null text gives 0.
uint8_t PuxAnimationFitFromString(PuxString* text) {
    if (text == nullptr) return 0;
    uint8_t bits = 0;
    if (std::strchr(text->cString(), 'x') != nullptr) bits |= PuxAnimationFitX;
    if (std::strchr(text->cString(), 'y') != nullptr) bits |= PuxAnimationFitY;
    return bits;
}

PuxString* PuxAnimationFitToString(uint8_t bits) {
    // The inverse for bits 1 to 3. 0, and any value with other bits set, such as 5, gives the
    // empty string.
    switch (bits) {
    case PuxAnimationFitX:
        return PuxNew<PuxString>("x");
    case PuxAnimationFitY:
        return PuxNew<PuxString>("y");
    case PuxAnimationFitX | PuxAnimationFitY:
        return PuxNew<PuxString>("x,y");
    default:
        return PuxNew<PuxString>("");
    }
}

PuxObject* PuxAnimatedSprite::loadAnimationFile(PuxString* file, PuxString* prefix, PuxString* sheet,
                                                bool quiet) {
    if (file == nullptr) return PuxErrorWithFormat("Missing animation filename");
    PuxObject* data = PuxLoadResource(file);
    if (PuxIsError(data)) return PuxPassError(data);
    if (data->typeId() != PuxTypeData) return PuxErrorWithFormat("Error parsing %@", file);
    PuxObject* parsed = PuxParseData(static_cast<PuxData*>(data), nullptr);
    if (PuxIsError(parsed)) return PuxPassError(parsed);
    if (parsed->typeId() != PuxTypeDictionary) return PuxErrorWithFormat("Error parsing %@", file);
    auto* contents = static_cast<PuxDictionary*>(parsed);

    // An explicit sheet wins over the file's own "sheet" key.
    if (sheet == nullptr) sheet = stringOf(contents, "sheet");
    // sheetName and fileName are stored before the sheet check, so they stay set even when the
    // load then fails. Forms A and B name fileName in their parse errors.
    PuxAssign(sheetName, sheet);
    PuxAssign(fileName, file);
    if (!sheetLoads(sheet)) return PuxErrorWithFormat("Can't load %@.png", sheet);

    // Forms are tried in a fixed order: A, then B, then C. A file with both "frames" and
    // "animations" is read as form A. A file with none of these keys succeeds with nothing read.
    if (contents->objectForCStringKey("aseanims") != nullptr ||
        contents->objectForCStringKey("frames") != nullptr)
        return readFrameTags(this, contents, prefix);
    if (contents->objectForCStringKey("aselayeranims") != nullptr)
        return readLayeredTags(this, contents, prefix);
    if (ObjectArray* list = arrayOf(contents, "animations"))
        return readAnimationList(this, list, sheet, prefix, quiet, true);
    return ok();
}

PuxObject* PuxAnimatedSprite::readAnimations(PuxObject* array, PuxString* sheet) {
    if (array == nullptr || array->typeId() != PuxTypeArray)
        return PuxErrorWithFormat("Animation array is missing or not an array");
    // No prefix and no quiet lookups. A null sheet means each entry must name its own "sheet", and
    // animationCount is not raised.
    return readAnimationList(this, static_cast<ObjectArray*>(array), sheet, nullptr, false, false);
}

PuxObject* PuxAnimation::readFromDictionary(PuxDictionary* dictionary, PuxString* sheetName,
                                            PuxString* prefix, PuxAnimatedSprite* sprite, bool quiet) {
    owner = sprite;
    PuxAssign(name, dictionary->stringForKey("name", nullptr));
    offset = dictionary->pointForKey("offset", PuxPoint(0, 0));
    fps = dictionary->floatForKey("fps", 0);
    flags = dictionary->intForKey("flags", 0);
    // A given sheet overrides the entry's own "sheet" key; with neither, the animation fails
    // before any layer is read.
    PuxString* sheet = sheetName != nullptr ? sheetName : stringOf(dictionary, "sheet");
    if (sheet == nullptr) return PuxErrorWithFormat("Missing 'sheet'");
    // With a "layers" list, each entry is one layer. Without it, the animation's own dictionary is
    // read as its single layer, and only in that case is the layer's loop copied to loops.
    if (ObjectArray* entries = arrayOf(dictionary, "layers")) {
        for (int32_t i = 0; i < entries->count(); i++) {
            PuxDictionary* entry = dictionaryAt(entries, i);
            if (entry == nullptr) return PuxErrorWithFormat("Missing 'frames'");
            auto* layer = PuxNew<PuxAnimationLayer>();
            // The layer is added before it is read, so after an error the animation holds the
            // partly read layer.
            layers.addObject(layer);
            PuxObject* status = layer->readFromDictionary(entry, sheet, prefix, sprite, quiet);
            if (PuxIsError(status)) return PuxPassError(status);
        }
        return ok();
    }
    auto* layer = PuxNew<PuxAnimationLayer>();
    layers.addObject(layer);
    PuxObject* status = layer->readFromDictionary(dictionary, sheet, prefix, sprite, quiet);
    if (PuxIsError(status)) return PuxPassError(status);
    loops = layer->loops;
    return ok();
}

PuxObject* PuxAnimationLayer::readFromDictionary(PuxDictionary* dictionary, PuxString* sheetName,
                                                 PuxString* prefix, PuxAnimatedSprite* sprite, bool quiet) {
    owner = sprite;
    frameCount = 0;
    PuxAssign(name, dictionary->stringForKey("name", nullptr));
    flags = dictionary->intForKey("flags", 0);
    // Layer fps is read through intForKey and stored as a float. toDictionary writes it back as an
    // int, while the animation's fps uses floats both ways.
    fps = float(dictionary->intForKey("fps", 0));
    loops = dictionary->boolForKey("loop", false);
    fit = PuxAnimationFitFromString(stringOf(dictionary, "fit"));
    ObjectArray* frameNames = arrayOf(dictionary, "frames");
    if (frameNames == nullptr) return PuxErrorWithFormat("Missing 'frames'");
    return readFrames(this, frameNames, arrayOf(dictionary, "offsets"), arrayOf(dictionary, "triggers"),
                      sheetName, prefix, quiet);
}

PuxDictionary* PuxAnimationLayer::toDictionary() {
    auto* dictionary = PuxNew<PuxDictionary>();
    dictionary->set(PuxNew<PuxString>("name"), name);
    if (flags != 0) dictionary->setIntForKey("flags", flags);
    if (loops) dictionary->setIntForKey("loop", 1);
    // A first pass decides whether the offsets and triggers lists are written at all, so a layer
    // with no offsets and no events writes only its names.
    bool offsetsUsed = false;
    bool eventsUsed = false;
    for (PuxAnimationFrame* frame : frames) {
        offsetsUsed |= hasOffset(frame);
        eventsUsed |= frame->eventName != nullptr;
    }
    auto* names = PuxNew<ObjectArray>();
    auto* offsets = PuxNew<ObjectArray>();
    auto* triggers = PuxNew<ObjectArray>();
    for (PuxAnimationFrame* frame : frames) {
        // Frames without an image name, such as blank ones, are left out of all three lists. The
        // lists therefore stay aligned by index for readFrames.
        if (frame->imageName == nullptr) continue;
        names->addObject(frame->imageName);
        offsets->addObject(PuxStringFromPoint(frame->offset));
        // PuxNull holds the place of a frame without an event, so later events keep their index.
        triggers->addObject(frame->eventName != nullptr ? static_cast<PuxObject*>(frame->eventName)
                                                        : PuxNull());
    }
    dictionary->set(PuxNew<PuxString>("frames"), names);
    if (offsetsUsed) dictionary->set(PuxNew<PuxString>("offsets"), offsets);
    if (eventsUsed) dictionary->set(PuxNew<PuxString>("triggers"), triggers);
    if (fps != 0) dictionary->setIntForKey("fps", int32_t(fps));
    if (fit != 0) dictionary->set(PuxNew<PuxString>("fit"), PuxAnimationFitToString(fit));
    return dictionary;
}

PuxDictionary* PuxAnimation::toDictionary() {
    auto* dictionary = PuxNew<PuxDictionary>();
    dictionary->set(PuxNew<PuxString>("name"), name);
    if (offset.x != 0 || offset.y != 0)
        dictionary->set(PuxNew<PuxString>("offset"), PuxStringFromPoint(offset));
    if (fps != 0) dictionary->setFloatForKey("fps", fps);
    if (flags != 0) dictionary->setIntForKey("flags", flags);
    // Always written in the layers form, even for an animation with a single layer; each layer
    // carries its own loop key.
    auto* written = PuxNew<ObjectArray>();
    for (PuxAnimationLayer* layer : layers)
        written->addObject(layer->toDictionary());
    dictionary->set(PuxNew<PuxString>("layers"), written);
    return dictionary;
}

PuxDictionary* PuxAnimatedSprite::animationsDictionary() {
    auto* dictionary = PuxNew<PuxDictionary>();
    auto* written = PuxNew<ObjectArray>();
    // Written in the dictionary's iteration order, not in animationList's file order.
    if (animations != nullptr)
        for (const auto& entry : *animations)
            written->addObject(static_cast<PuxAnimation*>(entry.value())->toDictionary());
    dictionary->set(PuxNew<PuxString>("animations"), written);
    // The sheet is written only when set, so loading the result back through loadAnimationFile can
    // take it from the "sheet" key.
    if (sheetName != nullptr) dictionary->set(PuxNew<PuxString>("sheet"), sheetName);
    return dictionary;
}
