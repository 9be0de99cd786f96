// The image and button natives: scripts make the scene's screen images (sheet frames, loose
// textures, animations, text, rectangles and vector shapes) and the buttons laid over them, and
// set their properties and motors by id. Without a running game scene they do nothing.
#include "game/ButtonData.h"
#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/GameSheetImage.h"
#include "game/ScriptKeys.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsPath.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxRenderNode.h"
#include "engine/scene/PuxTextSprite.h"
#include "engine/scene/PuxVectorShape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// An ARGB word with alpha 0xff and all colour channels 0. createRectImage uses it as the default
// stroke, and as the fill and stroke a props table falls back to.
constexpr uint32_t imageOpaqueBlack = 0xff000000u;
// Degrees times this give radians: 90 * 0.017453292 is about 1.5708, so createPieImage can take
// its angles in degrees and still call sin and cos.
constexpr float imageDegreesToRadians = 0.017453292f;

// The stack index of argument i (from 0) of a call with count arguments.
int32_t argAt(int32_t count, int32_t i) {
    // The last argument sits at -1 and the first at -count: with count 3, argument 0 is at -3 and
    // argument 2 at -1. Natives with optional trailing arguments use this so the leading ones keep
    // their meaning whatever count is.
    return i - count;
}

// The image named by the id argument (read with the report flag), or null.
GameImage* imageArg(Sprig::Thread* thread, int32_t index) {
    // Id 0 means no image and never reaches findImage. With no scene the answer is also null,
    // which callers take as nothing to change.
    const int32_t id = GameImageIdFromStack(thread, index, true);
    if (CurrentGameScene == nullptr || id == 0) return nullptr;
    return CurrentGameScene->findImage(id);
}

// The id argument read as a plain integer (null and other types as 0).
int32_t intIdArg(Sprig::Thread* thread, int32_t index) {
    int32_t id = 0;
    Sprig::getInt(thread, index, &id);
    return id;
}

int32_t intArg(Sprig::Thread* thread, int32_t index) {
    return Sprig::argInt(thread, index, 0);
}

float floatArg(Sprig::Thread* thread, int32_t index) {
    return Sprig::argFloat(thread, index, 0);
}

// argPosition's result isn't checked, so the point starts at the origin for an argument it can't
// read.
PuxPoint positionArg(Sprig::Thread* thread, int32_t index) {
    PuxPoint point = {0, 0};
    Sprig::argPosition(&point, thread, index);
    return point;
}

PuxColor argbArg(Sprig::Thread* thread, int32_t index) {
    // The script's integer is taken bit for bit as ARGB, so -16777216 becomes 0xff000000.
    return GameColorFromARGB(static_cast<uint32_t>(intArg(thread, index)));
}

const char* stringArg(Sprig::Thread* thread, int32_t index) {
    const char* text = nullptr;
    // A nonzero answer from getString means the argument wasn't a string. Callers read the null as
    // an absent sheet, name or text.
    if (Sprig::getString(thread, index, &text) != 0) return nullptr;
    return text;
}

// Reports an engine error object's text as a script error at the script's line; returns the code.
int32_t reportError(Sprig::Thread* thread, PuxObject* error) {
    // The message goes through "%s" so that a percent sign inside it is printed rather than read
    // as a format directive.
    return Sprig::threadError(thread, GameNativeErrorCode, "%s", PuxErrorMessage(error));
}

// The vector-shape style shared by the circle, line, pie and rounded-rectangle images.
struct ImageShapeStyle {
    // Fill colour of the figure; the natives pass ARGB 0 here when the call leaves the fill out.
    PuxColor fill;
    PuxColor stroke;
    float strokeWidth;
    // 0 leaves the path builder's join alone; createLineImage is the only native that sets one, to
    // 1.
    int32_t lineJoin;
};

// Builds a vector shape from one path of the given style and figure and adds it as a kind-5
// image at (0, 0); answers its id.
template <class Figure>
int32_t addShapeImage(const ImageShapeStyle& style, Figure&& figure, const PuxRect* bounds = nullptr) {
    // The builder is attached to the shape before the path is begun. figure then draws into that
    // single path between beginPath and detachPath, and setPath gives the finished path to the
    // shape.
    auto* shape = PuxNew<PuxVectorShape>();
    PuxGraphicsPath builder;
    shape->setShape(builder);
    builder.beginPath();
    builder.setFillColor(style.fill);
    builder.setStrokeColor(style.stroke);
    builder.setStrokeWidth(style.strokeWidth);
    if (style.lineJoin != 0) builder.setLineJoin(style.lineJoin);
    figure(builder);
    builder.detachPath();
    shape->setPath(builder);
    // Only the rounded form of createRectImage passes bounds, storing its rectangle as the shape's
    // bounds.
    if (bounds != nullptr) shape->shapeBounds = *bounds;
    // The path's own coordinates place the figure, so the image itself sits at (0, 0). A circle
    // centred at (40, 30) is put there by its path, not by the image position.
    return CurrentGameScene->addImage(GameImageShape, shape, {0, 0});
}

// The frame names of an animation array: an optional leading frame rate, nulls skipped, every
// other element a string. False after the script error for a non-string element.
bool frameNamesFromArray(Sprig::Thread* thread, Sprig::Array* array, PuxArray<PuxString*>* names,
                         float* rate) {
    for (int32_t i = 0; i < array->count; i++) {
        const Sprig::Value* element = array->at(i);
        // Only element 0 may be a number, and it is taken as the rate; a number later in the array
        // fails the string check below. For example, [12, "walk1", null, "walk2"] gives rate 12
        // and the names walk1 and walk2.
        if (i == 0 && element->isNumber()) {
            *rate = static_cast<float>(Sprig::truncateToInt(element->numberAsFloat()));
            continue;
        }
        if (element->isNull()) continue;
        if (element->type != Sprig::TypeString) {
            Sprig::threadError(thread, GameNativeErrorCode, "Non-string in image frame names.");
            // Names added before the bad element stay in names, and the caller returns its error
            // code at once.
            return false;
        }
        // Copies by the string's stored length, not up to a terminator.
        names->addObject(PuxNew<PuxString>(element->string()->text, element->string()->length));
    }
    return true;
}

} // namespace

namespace GameImageNatives {

int32_t buttonAdjust(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The button id is read as a plain integer, and an unknown id is only logged.
    const int32_t id = intIdArg(thread, argAt(count, 0));
    ButtonData* button = CurrentGameScene->findButton(id);
    if (button == nullptr) {
        PuxLogWarning("Unknown button in buttonAdjust(%d)", id);
        return 0;
    }
    const PuxPoint p = positionArg(thread, argAt(count, 1));
    // The hit offset is the point negated: (10, 4) gives (-10, -4).
    button->hitOffset = {-p.x, -p.y};
    // With no third argument the size is that same point, (10, 4) in the example above.
    button->hitSize = count >= 3 ? positionArg(thread, argAt(count, 2)) : p;
    return 0;
}

int32_t createButton(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    constexpr const char* usage = "createButton(id, image, parent, code)";
    if (count != 4) return GameUsageError(thread, usage);
    if (CurrentGameScene == nullptr) return 0;
    // The arguments in order are the bound value (the usage's id), the image id, the parent id and
    // the code. The first and last go to the scene as raw values and are not read as ids.
    const int32_t imageId = intIdArg(thread, -3);
    GameImage* image = CurrentGameScene->findImage(imageId);
    // A missing image is answered with the usage error rather than with a zero id.
    if (image == nullptr) return GameUsageError(thread, usage);
    // The button's area is the image's bounds, which the hit test reads back from the image.
    image->bounds();
    const int32_t parentId = intIdArg(thread, -2);
    const Sprig::Value* bound = Sprig::argValue(thread, -4);
    const Sprig::Value* code = Sprig::argValue(thread, -1);
    // The scene answers the new button's id, which is pushed as the result.
    const int32_t id = CurrentGameScene->createButton(*bound, image->id, parentId, *code);
    return Sprig::pushInt(thread, id);
}

int32_t createImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Registration accepts up to 4 arguments, but a count of 4 lands here, so only 0 to 3
    // arguments make an image.
    if (count >= 4) return GameUsageError(thread, "createImage(sheet,image|\"sheet:image\"[,point])");
    if (CurrentGameScene == nullptr) return 0;
    int32_t sheetIndex = 0;
    int32_t nameIndex = 0;
    // 0 marks an argument the call didn't pass, since every real argument index is negative.
    int32_t pointIndex = 0;
    // The forms by count are ("sheet:image"); then either (name, point) when the last is a point
    // or else (sheet, name); then (sheet, name, point). For example, createImage("hero", "idle",
    // (5, 5)) reads the sheet at -3, the name at -2 and the point at -1.
    if (count == 1) {
        nameIndex = -1;
    } else if (count == 2) {
        const int32_t lastType = Sprig::argType(thread, -1);
        if (lastType == Sprig::TypePoint) {
            nameIndex = -2;
            pointIndex = -1;
        } else {
            sheetIndex = -2;
            nameIndex = -1;
        }
    } else if (count == 3) {
        sheetIndex = -3;
        nameIndex = -2;
        pointIndex = -1;
    }
    PuxPoint point = {0, 0};
    // getPoint's result isn't checked, so the origin stays for an unreadable point and for every
    // form without one.
    if (pointIndex != 0) Sprig::getPoint(thread, pointIndex, &point);
    const char* sheetText = sheetIndex != 0 ? stringArg(thread, sheetIndex) : nullptr;
    // Made whenever a sheet string was passed, even when a "sheet:image" name later leaves it
    // unused.
    PuxString* sheet = sheetText != nullptr ? PuxNew<PuxString>(sheetText) : nullptr;

    // An array of names makes an image from those frames instead of a single one.
    if (nameIndex != 0 && Sprig::argType(thread, nameIndex) == Sprig::TypeArray) {
        Sprig::Array* array = Sprig::argArray(thread, nameIndex);
        // An empty array makes no image and returns with nothing pushed.
        if (array == nullptr || array->count == 0) return 0;
        auto* names = PuxNew<PuxArray<PuxString*>>();
        float rate = 0;
        // frameNamesFromArray has already raised the script error, so this returns
        // GameNativeErrorCode without pushing an id.
        if (!frameNamesFromArray(thread, array, names, &rate)) return GameNativeErrorCode;
        // rate is 0 unless the array began with a number.
        return Sprig::pushInt(thread, CurrentGameScene->createImage(sheet, names, point, rate));
    }

    const char* name = nameIndex != 0 ? stringArg(thread, nameIndex) : nullptr;
    // With no readable name, as in createImage() or createImage(42), an empty node is added at the
    // point.
    if (name == nullptr)
        return Sprig::pushInt(thread,
                              CurrentGameScene->addImage(GameImageEmpty, PuxRenderNode::create(), point));

    PuxObject* loaded = nullptr;
    // A colon means the name carries its own sheet, so the loader is given none even if a sheet
    // argument was passed.
    if (std::strchr(name, ':') != nullptr) {
        loaded = GameLoadSheetImage(nullptr, PuxNew<PuxString>(name), false);
    } else if (sheet != nullptr) {
        loaded = GameLoadSheetImage(sheet, PuxNew<PuxString>(name), false);
    } else {
        // With no sheet at all, the name is loaded as a standalone texture with default options.
        loaded = PuxImage::imageWithTextureNamedC(name, PuxTextureOptions{});
    }
    // A null result is only logged, and 0 is pushed as the id.
    if (loaded == nullptr) {
        PuxLogWarning("Can't load image %s", name);
        return Sprig::pushInt(thread, 0);
    }
    if (PuxIsError(loaded)) {
        // An error object is raised as a script error, yet 0 is still pushed as the id.
        reportError(thread, loaded);
        return Sprig::pushInt(thread, 0);
    }
    // The loaders hand back images; anything else makes no scene image.
    auto* image = dynamic_cast<PuxRenderNode*>(loaded);
    if (image == nullptr) return Sprig::pushInt(thread, 0);
    return Sprig::pushInt(thread, CurrentGameScene->addImage(GameImageSprite, image, point));
}

// The stroke colour and width of a shape image at the argument first, then its fill at first + 2,
// transparent when the call leaves it out.
ImageShapeStyle strokedShapeStyle(Sprig::Thread* thread, int32_t count, int32_t first) {
    // Example: createCircleImage(c, r, colour, width) has count 4 and first 2. So the stroke is at
    // -2 and the width at -1, and since count < 5 the fill is ARGB 0; a fifth argument would
    // supply the fill at -1.
    ImageShapeStyle style = {};
    style.stroke = argbArg(thread, argAt(count, first));
    // The width is read as an integer before it becomes a float.
    style.strokeWidth = static_cast<float>(intArg(thread, argAt(count, first + 1)));
    style.fill = count >= first + 3 ? argbArg(thread, argAt(count, first + 2)) : GameColorFromARGB(0);
    return style;
}

int32_t createPieImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The arguments are the two radii, then two angles in degrees, then stroke colour, width and
    // an optional fill.
    const float r1 = floatArg(thread, argAt(count, 0));
    const float r2 = floatArg(thread, argAt(count, 1));
    const float angles[2] = {floatArg(thread, argAt(count, 2)), floatArg(thread, argAt(count, 3))};
    const ImageShapeStyle style = strokedShapeStyle(thread, count, 4);
    // Only the two spokes are drawn; the path holds no arc between them.
    const int32_t id = addShapeImage(style, [&](PuxGraphicsPath& path) {
        // Two spokes around the origin, angles from +y toward +x.
        for (float degrees : angles) {
            const float radians = degrees * imageDegreesToRadians;
            const float s = std::sin(radians);
            const float c = std::cos(radians);
            // Each spoke runs from radius r1 to r2. With r1 10, r2 50 and 90 degrees, sin is 1 and
            // cos about 0, giving (10, 0) to (50, 0); 0 degrees gives (0, 10) to (0, 50).
            path.moveTo({s * r1, c * r1}, false);
            path.lineTo({s * r2, c * r2});
            // Closing each spoke ends it as its own subpath before the next moveTo.
            path.closePath(false);
        }
    });
    return Sprig::pushInt(thread, id);
}

int32_t createCircleImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const PuxPoint centre = positionArg(thread, argAt(count, 0));
    const float radius = floatArg(thread, argAt(count, 1));
    // Centre and radius come first, so strokedShapeStyle reads the stroke and optional fill from
    // the third argument on.
    const ImageShapeStyle style = strokedShapeStyle(thread, count, 2);
    const int32_t id = addShapeImage(style, [&](PuxGraphicsPath& path) {
        path.moveTo(centre, false);
        path.addCircle(centre, radius);
        path.closePath(false);
    });
    return Sprig::pushInt(thread, id);
}

int32_t createLineImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const PuxPoint from = positionArg(thread, argAt(count, 0));
    const PuxPoint to = positionArg(thread, argAt(count, 1));
    // A line has no fill: ARGB 0, with the colour and integer width taken from the third and
    // fourth arguments.
    ImageShapeStyle style = {};
    style.fill = GameColorFromARGB(0);
    style.stroke = argbArg(thread, argAt(count, 2));
    style.strokeWidth = static_cast<float>(intArg(thread, argAt(count, 3)));
    style.lineJoin = 1;
    const int32_t id = addShapeImage(style, [&](PuxGraphicsPath& path) {
        path.moveTo(from, false);
        path.lineTo(to);
        path.closePath(false);
    });
    return Sprig::pushInt(thread, id);
}

// The third argument is either a props table, or an ARGB fill colour followed by an optional
// corner radius.
int32_t createRectImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const PuxPoint position = positionArg(thread, argAt(count, 0));
    const PuxPoint size = positionArg(thread, argAt(count, 1));
    float radius = 0;
    ImageShapeStyle style = {};
    style.stroke = GameColorFromARGB(imageOpaqueBlack);
    // Keys missing from the table default to radius 0, stroke width 0, and opaque black for both
    // fill and stroke.
    if (Sprig::Table* props = Sprig::argTable(thread, argAt(count, 2))) {
        radius = Sprig::tableGetFloatOr(props, ScriptKey.radius, 0);
        style.strokeWidth = Sprig::tableGetFloatOr(props, ScriptKey.stroke_width, 0);
        // tableGetInt's default is an int32_t, so the constant goes in as -16777216 and comes back
        // to the same bits through the cast to uint32_t.
        const auto black = static_cast<int32_t>(imageOpaqueBlack);
        style.fill =
            GameColorFromARGB(static_cast<uint32_t>(Sprig::tableGetInt(props, ScriptKey.fill_color, black)));
        style.stroke = GameColorFromARGB(
            static_cast<uint32_t>(Sprig::tableGetInt(props, ScriptKey.stroke_color, black)));
    } else {
        // In this form the stroke width stays 0 and the stroke colour stays opaque black.
        style.fill = argbArg(thread, argAt(count, 2));
        if (count >= 4) radius = floatArg(thread, argAt(count, 3));
    }
    // The rectangle runs from position to position plus size: (10, 20) and (30, 40) give (10, 20)
    // to (40, 60).
    const PuxRect rect = {position, {position.x + size.x, position.y + size.y}};
    // A nonzero radius builds a stroked, filled vector shape with the rectangle as its bounds.
    // Otherwise a plain rect node takes only the fill colour, and the stroke settings don't reach
    // it.
    if (radius != 0) {
        const int32_t id = addShapeImage(
            style, [&](PuxGraphicsPath& path) { path.addRoundedRectUniform(rect, radius); }, &rect);
        return Sprig::pushInt(thread, id);
    }
    auto* node = PuxNew<PuxRenderRect>();
    node->rect = rect;
    node->setColor(style.fill);
    return Sprig::pushInt(thread, CurrentGameScene->addImage(GameImageRect, node, {0, 0}));
}

int32_t createTextImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The font is read only when exactly three arguments came; otherwise it stays null and the
    // usage error follows.
    PuxObject* font = count == 3 ? Sprig::argNativeObject(thread, -3) : nullptr;
    // The type check is what allows the static_cast to PuxBitmapFont below.
    if (font == nullptr || font->typeId() != uint32_t(PuxTypeBitmapFont))
        return GameUsageError(thread, "createTextImage(font,text,flags)");
    if (CurrentGameScene == nullptr) return 0;
    const char* text = stringArg(thread, -2);
    if (text == nullptr) {
        // No text: a text image without a sprite, an empty node.
        return Sprig::pushInt(thread,
                              CurrentGameScene->addImage(GameImageText, PuxRenderNode::create(), {0, 0}));
    }
    int32_t flags = 0;
    Sprig::getInt(thread, -1, &flags);
    // A flags value of 0, including one getInt couldn't read, is replaced by 0x20000000 before it
    // reaches the font.
    if (flags == 0) flags = 0x20000000;
    PuxTextSprite* sprite = static_cast<PuxBitmapFont*>(font)->createTextSprite(
        PuxNew<PuxString>(text), 1.0f, PuxColor{1, 1, 1, 1}, static_cast<uint32_t>(flags), {0, 0});
    // Bit 0x400000 adds a drop shadow with offset (1, -1) to the new sprite.
    if (sprite != nullptr && (flags & 0x400000) != 0)
        sprite->setDropShadow(1, {1.0f, -1.0f}, PuxColor{0, 0, 0, 1});
    return Sprig::pushInt(thread, CurrentGameScene->addImage(GameImageText, sprite, {0, 0}));
}

int32_t deleteImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t id = intIdArg(thread, argAt(count, 0));
    // Id 0 and a missing scene are skipped, and 0 is pushed either way.
    if (id != 0 && CurrentGameScene != nullptr) CurrentGameScene->deleteImage(id);
    return Sprig::pushInt(thread, 0);
}

int32_t deleteImagesChildren(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t id = intIdArg(thread, argAt(count, 0));
    // Unlike deleteImage, this returns without pushing a result.
    if (id != 0 && CurrentGameScene != nullptr) CurrentGameScene->deleteImageChildren(id);
    return 0;
}

int32_t detachImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t id = intIdArg(thread, argAt(count, 0));
    if (id != 0 && CurrentGameScene != nullptr) CurrentGameScene->detachImage(id);
    return Sprig::pushInt(thread, 0);
}

int32_t findButtonAt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The scene fills local for the hit button, but this native doesn't use it.
    PuxPoint local = {0, 0};
    ButtonData* button = CurrentGameScene->findButtonAt(Sprig::argPoint(thread, argAt(count, 0)), &local);
    // With no button under the point the result is null; otherwise it is the value the button was
    // bound to.
    if (button == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushValue(thread, &button->boundValue);
}

int32_t imageAlign(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Exactly two arguments are registered, so the image is always at -2 and the value at -1.
    if (GameImage* image = imageArg(thread, -2)) image->setAlign(static_cast<uint32_t>(intArg(thread, -1)));
    return 0;
}

int32_t imageAlpha(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2)) image->setAlpha(floatArg(thread, -1), false);
    return 0;
}

int32_t imageAlphaFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The optional sixth argument becomes true only when it is present and nonzero.
    const bool flag = count >= 6 && intArg(thread, argAt(count, 5)) != 0;
    // The first and second arguments are both read as plain integers, and the next three as
    // floats.
    CurrentGameScene->imageAlphaFromTo(intIdArg(thread, argAt(count, 0)), intIdArg(thread, argAt(count, 1)),
                                       floatArg(thread, argAt(count, 2)), floatArg(thread, argAt(count, 3)),
                                       floatArg(thread, argAt(count, 4)), flag);
    return 0;
}

int32_t imageAt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // One argument reads the position, answering null for a missing image; two arguments set it.
    if (count == 1) {
        GameImage* image = imageArg(thread, -1);
        if (image == nullptr) return Sprig::pushNull(thread);
        return Sprig::pushPoint(thread, image->position);
    }
    // Registration allows three arguments, but only one or two pass this check.
    if (count != 2) return GameUsageError(thread, "imageAt(image, pos)|imageAt(image)");
    PuxPoint point = {0, 0};
    // Only a result of 1 from GamePointFromStack counts as a bad point.
    if (GamePointFromStack(thread, -1, &point) == 1)
        return Sprig::threadError(thread, GameNativeErrorCode, "Bad point value");
    // A missing image makes the set do nothing, with no error.
    if (GameImage* image = imageArg(thread, -2)) image->position = point;
    return 0;
}

int32_t imageClampToScreen(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Any nonzero argument is stored as 1, so 5 gives 1.
    if (GameImage* image = imageArg(thread, -2)) image->clampToScreen = intArg(thread, -1) != 0 ? 1 : 0;
    return 0;
}

int32_t imageColor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2))
        image->setColor(GameColorFromRGB(static_cast<uint32_t>(intArg(thread, -1))));
    return 0;
}

int32_t imageColorFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // Both colours are read as plain integers, a non-integer giving 0, and then taken as RGB.
    const PuxColor from = GameColorFromRGB(static_cast<uint32_t>(intIdArg(thread, -2)));
    const PuxColor to = GameColorFromRGB(static_cast<uint32_t>(intIdArg(thread, -1)));
    CurrentGameScene->imageColorFromTo(intIdArg(thread, -5), intIdArg(thread, -4), floatArg(thread, -3), from,
                                       to);
    return 0;
}

int32_t imageFilter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2)) image->setFilter(static_cast<uint32_t>(intArg(thread, -1)));
    return 0;
}

int32_t imageHide(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameImage* image = imageArg(thread, argAt(count, 0));
    if (image == nullptr) return 0;
    // The counts are assigned, not added to. imageHide(img) sets hidden 1 and frozen 0, so it also
    // clears a freeze; imageHide(img, 2, 1) sets hidden 2 and frozen 1.
    image->hiddenCount = count >= 2 ? intArg(thread, argAt(count, 1)) : 1;
    image->frozenCount = count >= 3 ? intArg(thread, argAt(count, 2)) : 0;
    return 0;
}

int32_t imageShow(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameImage* image = imageArg(thread, argAt(count, 0));
    if (image == nullptr) return 0;
    const int32_t shown = count >= 2 ? intArg(thread, argAt(count, 1)) : 1;
    // Any nonzero shown value clears hidden, while imageShow(img, 0) hides the image instead,
    // setting hidden to 1.
    image->hiddenCount = shown == 0 ? 1 : 0;
    // As in imageHide, frozen is reset to 0 unless a third argument gives it.
    image->frozenCount = count >= 3 ? intArg(thread, argAt(count, 2)) : 0;
    return 0;
}

int32_t imageLockColor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2)) image->colorLocked = intArg(thread, -1) != 0 ? 1 : 0;
    return 0;
}

int32_t imageMoveFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The arguments run id, an integer, a float, then the from and to positions.
    const int32_t id = GameImageIdFromStack(thread, -5, true);
    PuxPoint from = {0, 0};
    PuxPoint to = {0, 0};
    // A position that getPosition can't read stays (0, 0).
    thread->getPosition(-2, &from, nullptr);
    thread->getPosition(-1, &to, nullptr);
    CurrentGameScene->imageMoveFromTo(id, intArg(thread, -4), floatArg(thread, -3), from, to);
    return 0;
}

int32_t imageName(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The id is read as a plain integer rather than through GameImageIdFromStack as imageArg does.
    GameImage* image = CurrentGameScene->findImage(Sprig::argInt(thread, -2, 0));
    if (image == nullptr) return 0;
    const char* name = stringArg(thread, -1);
    // The image owns its name: the old copy is freed, then the new text is duplicated. The name is
    // left null when the argument isn't a string.
    std::free(image->debugName);
    image->debugName = name != nullptr ? strdup(name) : nullptr;
    return 0;
}

int32_t imageOffsetNoise(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2)) image->setOffsetNoise(floatArg(thread, -1));
    return 0;
}

int32_t imageParentChild(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const int32_t parent = GameImageIdFromStack(thread, -2, true);
    const int32_t child = GameImageIdFromStack(thread, -1, true);
    const puxstatus status = CurrentGameScene->setImageParent(parent, child);
    // A failing status from the scene is turned into an error object and raised, and its code is
    // returned.
    if (status != PuxStatusOk) return reportError(thread, PuxErrorFromStatus(status));
    return 0;
}

int32_t imagePushPopFrozen(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The single argument is read like an image id, and any nonzero value is passed on as true.
    const int32_t flag = GameImageIdFromStack(thread, -1, true);
    if (CurrentGameScene != nullptr) CurrentGameScene->imagePushPopFrozen(flag != 0);
    return 0;
}

int32_t imagePushPopHidden(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t flag = GameImageIdFromStack(thread, -1, true);
    if (CurrentGameScene != nullptr) CurrentGameScene->imagePushPopHidden(flag != 0);
    return 0;
}

int32_t imageQuickPop(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const int32_t id = GameImageIdFromStack(thread, -3, true);
    // The scene takes the amount before the time.
    CurrentGameScene->imageQuickPop(id, floatArg(thread, -1), floatArg(thread, -2));
    return 0;
}

int32_t imageRenderGroup(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2))
        image->setRenderGroup(static_cast<uint32_t>(intArg(thread, -1)));
    return 0;
}

int32_t imageReplaceText(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameImage* image = imageArg(thread, -2);
    if (image == nullptr) return 0;
    // A non-null result is an error object: its message is raised, then this native releases it.
    if (PuxObject* error = image->replaceText(GameStringFromStack(thread, -1))) {
        reportError(thread, error);
        PuxRelease(error);
    }
    return 0;
}

int32_t imageRotate(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2)) image->setRotation(floatArg(thread, -1));
    return 0;
}

int32_t imageScale(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Registration allows three arguments, but only two pass here.
    if (count != 2) return GameUsageError(thread, "imageScale(image, scale)|imageScale(image, point)");
    GameImage* image = imageArg(thread, -2);
    if (image == nullptr) return 0;
    const Sprig::Value* scale = Sprig::argValue(thread, -1);
    // A point sets the two axes separately: (2, 0.5) gives scaleX 2 and scaleY 0.5.
    if (scale->type == Sprig::TypePoint) {
        image->scaleX = scale->x();
        image->scaleY = scale->y();
    } else if (scale->isNumber() || scale->isNull()) {
        // A number scales both axes alike, and null gives 0 on both.
        const float value = scale->isNull() ? 0.0f : scale->numberAsFloat();
        image->scaleX = value;
        image->scaleY = value;
    } else {
        // Any other type, such as a string, resets both axes to 1.
        image->scaleX = 1.0f;
        image->scaleY = 1.0f;
    }
    return 0;
}

int32_t imageScaleFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The arguments are two ids read as plain integers, then three floats.
    CurrentGameScene->imageScaleFromTo(intIdArg(thread, -5), intIdArg(thread, -4), floatArg(thread, -3),
                                       floatArg(thread, -2), floatArg(thread, -1));
    return 0;
}

int32_t imageScissor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const int32_t id = intIdArg(thread, -5);
    // Id 0 does nothing. The four rectangle values are read as plain integers (0 for a
    // non-integer) and passed as floats in call order.
    if (id == 0) return 0;
    const float rectangle[4] = {float(intIdArg(thread, -4)), float(intIdArg(thread, -3)),
                                float(intIdArg(thread, -2)), float(intIdArg(thread, -1))};
    CurrentGameScene->setImageScissor(id, rectangle);
    return 0;
}

int32_t imageSize(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameImage* image = imageArg(thread, -1);
    // A missing image answers (0, 0) rather than null.
    return Sprig::pushPoint(thread, image != nullptr ? image->size() : PuxPoint{0, 0});
}

int32_t imageSort(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t id = intIdArg(thread, argAt(count, 0));
    // Id 0 is a usage error, checked even before the scene.
    if (id == 0) return GameUsageError(thread, "imageSort(image)|imageSort(image,sort)");
    if (CurrentGameScene == nullptr) return 0;
    GameImage* image = CurrentGameScene->findImage(id);
    if (image == nullptr) {
        PuxLogWarning("imageSort(): Can't find image %d", id);
        return 0;
    }
    // With one argument the call reads the current order.
    if (count == 1) return Sprig::pushInt(thread, image->sortOrder);
    image->setSortOrder(intIdArg(thread, -1));
    // The new order is stored first, and then the scene re-inserts the image by it.
    CurrentGameScene->insertImageSorted(image);
    return 0;
}

int32_t imageTextClip(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (GameImage* image = imageArg(thread, -2)) image->setTextClip(intArg(thread, -1));
    return 0;
}

int32_t imageTextOutline(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count < 2 || count > 4)
        return GameUsageError(thread, "imageTextOutline(image,color,dist=1,useShader=0)");
    GameImage* image = imageArg(thread, argAt(count, 0));
    if (image == nullptr) return 0;
    const PuxColor colour = GameColorFromRGB(static_cast<uint32_t>(intArg(thread, argAt(count, 1))));
    // The distance defaults to 1 and is read as an integer before becoming a float.
    const int32_t distance = count >= 3 ? intArg(thread, argAt(count, 2)) : 1;
    // useShader is passed as 1 or 0, with any nonzero argument giving 1.
    const bool useShader = count >= 4 && intArg(thread, argAt(count, 3)) != 0;
    image->setTextOutline(colour, static_cast<float>(distance), useShader ? 1 : 0);
    return 0;
}

int32_t imageTextDropShadow(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count < 2 || count > 4)
        return GameUsageError(thread, "cmdImageTextDropShadow(image,color,offset=(0,0),useShader=0)");
    GameImage* image = imageArg(thread, argAt(count, 0));
    if (image == nullptr) return 0;
    const PuxColor colour = GameColorFromRGB(static_cast<uint32_t>(intArg(thread, argAt(count, 1))));
    // With no offset argument the shadow offset is (1, 1).
    const PuxPoint offset = count >= 3 ? Sprig::argPoint(thread, argAt(count, 2)) : PuxPoint{1.0f, 1.0f};
    const bool useShader = count >= 4 && intArg(thread, argAt(count, 3)) != 0;
    // setTextDropShadow takes the offset before the colour, the reverse of the script's argument
    // order.
    image->setTextDropShadow(offset, colour, useShader ? 1 : 0);
    return 0;
}

int32_t imageTouchable(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The argument is inverted: imageTouchable(img, 0) passes 1 to setTouchable, and any nonzero
    // value passes 0.
    if (GameImage* image = imageArg(thread, -2)) image->setTouchable(intArg(thread, -1) == 0 ? 1 : 0);
    return 0;
}

int32_t imageWiggle(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const int32_t id = GameImageIdFromStack(thread, -4, true);
    // The fourth argument is truncated to a whole count, so 3.9 gives 3.
    const int32_t repeats = Sprig::truncateToInt(floatArg(thread, -1));
    // The arguments run id, two floats, then that count.
    CurrentGameScene->imageWiggle(id, floatArg(thread, -3), floatArg(thread, -2), repeats);
    return 0;
}

int32_t isImageHidden(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameImage* image = imageArg(thread, -1);
    // A missing image reads as not hidden, and any nonzero hidden count reads as 1.
    return Sprig::pushInt(thread, image != nullptr && image->hiddenCount != 0 ? 1 : 0);
}

int32_t isImageValid(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Answers 1 only when a scene exists, the id is nonzero and the scene finds the image.
    return Sprig::pushInt(thread, imageArg(thread, -1) != nullptr ? 1 : 0);
}

} // namespace GameImageNatives

// Binds each script name to its callback with either a minimum and maximum argument count or one
// exact count. The callbacks still check their own forms within those bounds.
void GameRegisterImageNatives(Sprig::SprigVM* vm) {
    using namespace GameImageNatives;
    vm->registerNative("buttonAdjust", 2, 3, buttonAdjust);
    vm->registerNativeExact("createButton", 4, createButton);
    // 0 to 4 arguments are registered, yet createImage rejects 4 with its usage error.
    vm->registerNative("createImage", 0, 4, createImage);
    vm->registerNative("createPieImage", 6, 7, createPieImage);
    vm->registerNative("createCircleImage", 4, 5, createCircleImage);
    vm->registerNativeExact("createLineImage", 4, createLineImage);
    vm->registerNative("createRectImage", 3, 4, createRectImage);
    vm->registerNativeExact("createTextImage", 3, createTextImage);
    vm->registerNativeExact("deleteImage", 1, deleteImage);
    vm->registerNativeExact("deleteImagesChildren", 1, deleteImagesChildren);
    vm->registerNativeExact("detachImage", 1, detachImage);
    vm->registerNativeExact("findButtonAt", 1, findButtonAt);
    vm->registerNativeExact("imageAlign", 2, imageAlign);
    vm->registerNativeExact("imageAlpha", 2, imageAlpha);
    vm->registerNative("imageAlphaFromTo", 5, 6, imageAlphaFromTo);
    // 3 arguments are registered here, but imageAt rejects that count.
    vm->registerNative("imageAt", 1, 3, imageAt);
    vm->registerNativeExact("imageClampToScreen", 2, imageClampToScreen);
    vm->registerNativeExact("imageColor", 2, imageColor);
    vm->registerNativeExact("imageColorFromTo", 5, imageColorFromTo);
    vm->registerNativeExact("imageFilter", 2, imageFilter);
    vm->registerNative("imageHide", 1, 3, imageHide);
    vm->registerNative("imageShow", 1, 3, imageShow);
    vm->registerNativeExact("imageLockColor", 2, imageLockColor);
    vm->registerNativeExact("imageMoveFromTo", 5, imageMoveFromTo);
    vm->registerNativeExact("imageName", 2, imageName);
    vm->registerNativeExact("imageOffsetNoise", 2, imageOffsetNoise);
    vm->registerNativeExact("imageParentChild", 2, imageParentChild);
    vm->registerNativeExact("imagePushPopFrozen", 1, imagePushPopFrozen);
    vm->registerNativeExact("imagePushPopHidden", 1, imagePushPopHidden);
    vm->registerNativeExact("imageQuickPop", 3, imageQuickPop);
    vm->registerNativeExact("imageRenderGroup", 2, imageRenderGroup);
    vm->registerNativeExact("imageReplaceText", 2, imageReplaceText);
    vm->registerNativeExact("imageRotate", 2, imageRotate);
    // 3 arguments are registered here too, but imageScale accepts only 2.
    vm->registerNative("imageScale", 2, 3, imageScale);
    vm->registerNativeExact("imageScaleFromTo", 5, imageScaleFromTo);
    vm->registerNativeExact("imageScissor", 5, imageScissor);
    vm->registerNativeExact("imageSize", 1, imageSize);
    vm->registerNative("imageSort", 1, 2, imageSort);
    vm->registerNativeExact("imageTextClip", 2, imageTextClip);
    vm->registerNative("imageTextOutline", 2, 4, imageTextOutline);
    vm->registerNative("imageTextDropShadow", 2, 4, imageTextDropShadow);
    vm->registerNativeExact("imageTouchable", 2, imageTouchable);
    vm->registerNativeExact("imageWiggle", 4, imageWiggle);
    vm->registerNativeExact("isImageHidden", 1, isImageHidden);
    vm->registerNativeExact("isImageValid", 1, isImageValid);
}
