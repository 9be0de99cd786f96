// The text sprite keeps its layout in a text mesh and hands it to its drawable only when it
// changed; every pass of a draw writes the matrix and colour shader values and draws the same
// mesh. TrueType fonts may rebuild their atlas at any time, so the sprite watches the font's build
// count and makes its drawable and layout again when it moved.
#include "engine/scene/PuxTextSprite.h"

#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxTextLayout.h"

#include <algorithm>
#include <cstring>

namespace {

// The drawable's attributes: texture coordinates and vertex colours, indexed.
constexpr uint32_t TextDrawableFlags = 0x10001;
// Passed to the layout as the vertex colour, so the glyphs take their colour only from the colour
// shader value written at each draw, and a colour change needs no new layout.
constexpr PuxColor White{1, 1, 1, 1};

// Component-wise product: colour (1, 0.5, 0, 1) times tint (0.5, 1, 1, 0.5) gives (0.5, 0.5, 0,
// 0.5).
PuxColor times(PuxColor a, PuxColor b) {
    return PuxColor{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The tint applied to an outline or shadow colour, with the node's alpha as well.
PuxColor passColour(PuxColor tint, PuxColor colour, float nodeAlpha) {
    // The node's alpha fades outline and shadow with the text: tint alpha 1, colour alpha 0.5 and
    // node alpha 0.8 give 0.4.
    return PuxColor{tint.r * colour.r, tint.g * colour.g, tint.b * colour.b, tint.a * colour.a * nodeAlpha};
}

// The translation comes after the sprite's scale, so the offset is in layout units: with scale 2,
// an offset of 1 moves the copy by 2 units times the content scale.
void drawOffset(PuxGraphicsDrawable* drawable, PuxShaderValue& matrixValue, PuxShaderValue& colorValue,
                PuxPoint offset, PuxColor colour) {
    float saved[16];
    std::memcpy(saved, PuxMatrixStackTop(), sizeof saved);
    PuxMatrixTranslate(offset.x, offset.y);
    matrixValue.setMatrix(PuxMatrixStackTop());
    colorValue.setVec4(colour.r, colour.g, colour.b, colour.a);
    drawable->draw();
    // Copying the saved matrix back lets the next pass and the main draw start from the unshifted
    // matrix again.
    std::memcpy(PuxMatrixStackTop(), saved, sizeof saved);
}

} // namespace

// The shader values are initialised here; createDrawable binds them to each new drawable.
PuxTextSprite::PuxTextSprite() {
    type = PuxTypeTextSprite | PuxRenderObjectFlag;
    matrixValue.initMatrix();
    colorValue.initVec4();
    strokeColorValue.initVec4();
    strokeSizeValue.initVec2();
    shadowColorValue.initVec4();
    shadowDistValue.initVec2();
}

PuxTextSprite::~PuxTextSprite() {
    font = PuxRelease(font);
    PuxTextMeshFree(mesh);
    text_ = PuxRelease(text_);
    shadowDistValue.release();
    shadowColorValue.release();
    strokeSizeValue.release();
    strokeColorValue.release();
    colorValue.release();
    matrixValue.release();
}

const char* PuxTextSprite::className() {
    return "PuxTextSprite";
}

void PuxTextSprite::spareHook1() {}

void PuxTextSprite::spareHook2() {}

PuxTextSprite* PuxTextSprite::newWithFont(PuxBitmapFont* font, PuxString* text, float scale, PuxColor colour,
                                          uint32_t flags, PuxPoint position) {
    // On failure the kept sprite is released here, so the caller gets null and nothing leaks.
    PuxTextSprite* sprite = PuxNewKept<PuxTextSprite>();
    if (sprite->initWithFont(font, text, scale, colour, flags, position) == nullptr) {
        PuxRelease(sprite);
        return nullptr;
    }
    return sprite;
}

PuxTextSprite* PuxBitmapFont::createTextSprite(PuxString* text, float spriteScale, PuxColor colour,
                                               uint32_t flags, PuxPoint position) {
    // The same sprite as newWithFont, but autoreleased, so a caller that keeps it must retain it.
    return PuxAutorelease(PuxTextSprite::newWithFont(this, text, spriteScale, colour, flags, position));
}

PuxTextSprite* PuxTextSprite::initWithFont(PuxBitmapFont* newFont, PuxString* text, float scale,
                                           PuxColor colour, uint32_t flags, PuxPoint position) {
    // Returns before any state is touched; newWithFont then releases the sprite.
    if (newFont == nullptr) return nullptr;
    visibleQuadLimit = 99999;
    PuxAssign(font, newFont);
    color_ = colour;
    // layoutFlags is still 0 here, so setScale does not lay out; the first layout comes from
    // setText.
    setScale(scale);
    // The bit is consumed: it sets a black strikethrough of alpha 160/255 with inset 10, and is
    // cleared so layoutFlags never carries it.
    if ((flags & PuxTextStrikethrough) != 0) {
        setStrikethrough(PuxColor{0, 0, 0, 160.0f / 255.0f}, 10);
        flags &= ~uint32_t(PuxTextStrikethrough);
    }
    layoutFlags = flags;
    setText(text);
    tabStops[0] = 0;
    setPosition(position);
    // Made for every font kind; for a TrueType font setText already made one, which this replaces.
    createDrawable();
    return this;
}

void PuxTextSprite::relayout() {
    // Owners fill the tab stops directly; a count beyond the array reads only what it holds.
    int32_t stops[1 + PuxTextSpriteMaxTabStops];
    // A copy, so clamping never changes the owner's array.
    std::memcpy(stops, tabStops, sizeof stops);
    // A count of 15 lays out with 10 stops; a negative count with none.
    stops[0] = std::clamp(stops[0], 0, PuxTextSpriteMaxTabStops);
    // Also fills glyphQuadCount; meshChanged makes the next render hand the new mesh to the
    // drawable.
    textSize = font->layoutText(&mesh, textBytes, scale(), layoutFlags, stops, White, strikethroughColor,
                                strikethroughInset, &glyphQuadCount);
    meshChanged = true;
}

void PuxTextSprite::setText(PuxString* text) {
    PuxAssign(text_, text);
    // The previous mesh stays, but renderAt draws nothing while textBytes is null.
    if (text == nullptr) {
        charCount = 0;
        // The old bytes went with the old text; a later layout sees no text.
        textBytes = nullptr;
        return;
    }
    // Points into the retained text_, so it stays valid until the text is replaced.
    textBytes = text->cString();
    charCount = PuxUTF8Length(textBytes);
    if (font == nullptr) return;
    // The text's glyphs are requested first, so the new drawable builds them into the page it
    // binds as "colorMap".
    if (font->isTrueType) {
        font->ensureGlyphs(textBytes);
        createDrawable();
    }
    relayout();
}

PuxString* PuxTextSprite::text() {
    return text_;
}

void PuxTextSprite::setDropShadow(int32_t mode, PuxPoint offset, PuxColor colour) {
    // An offset of (0, 0) or a transparent colour forces mode 0 whatever mode is asked.
    if (colour.a == 0 || (offset.x == 0 && offset.y == 0)) mode = 0;
    shadowMode = mode;
    shadowOffset = offset;
    shadowColor = colour;
}

void PuxTextSprite::setOutline(int32_t mode, PuxColor colour, float size) {
    if (colour.a == 0 || size == 0) mode = 0;
    outlineMode = mode;
    outlineColor = colour;
    outlineSize = size;
}

bool PuxTextSprite::setStrikethrough(PuxColor colour, float inset) {
    strikethroughColor = colour;
    strikethroughInset = inset;
    // Nothing is laid out here; the colour and inset take effect at the next relayout.
    return colour.a > 0;
}

void PuxTextSprite::createDrawable() {
    drawable = PuxRelease(drawable);
    // Without a font no drawable is left, and renderAt then draws no text.
    if (font == nullptr) return;
    drawable = PuxNewKept<PuxGraphicsDrawable>();
    PuxDrawableOptions options;
    options.usageHints[2] = 1;
    PuxShader* fontShader =
        PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->shaderWithID(font->shaderId) : nullptr;
    drawable->setRenderState(fontShader, TextDrawableFlags, options);
    matrixValue.bindMatrix("modelViewMatrix", drawable);
    matrixValue.bindModelViewProjection("modelViewProj", drawable);
    colorValue.bind("color", drawable);
    strokeColorValue.bind("strokeColor", drawable);
    strokeSizeValue.bind("strokeSize", drawable);
    shadowColorValue.bind("shadowColor", drawable);
    shadowDistValue.bind("shadowDist", drawable);
    // Pending glyphs are built before the page is bound and the build count recorded, so renderAt
    // does not remake the drawable straight away.
    font->buildPendingGlyphs();
    if (font->pageImage != nullptr) drawable->setUniformTexture("colorMap", font->pageImage->texture);
    fontBuildCount = font->buildCount;
    // A new drawable has no mesh yet.
    meshChanged = true;
}

void PuxTextSprite::renderAt(PuxPoint point) {
    if (hidden) return;
    float y = point.y;
    // Children below are still rendered when this test fails.
    if (font != nullptr && textBytes != nullptr && charCount > 0 && PuxRenderGroupIsVisible(renderFlags)) {
        if (font->isTrueType) {
            font->buildPendingGlyphs();
            // The atlas was rebuilt since the drawable was made, so the bound page and the layout
            // may no longer match.
            if (font->buildCount != fontBuildCount) {
                createDrawable();
                relayout();
            }
        }
        if (drawable != nullptr) {
            // Flushes batched images first, so they draw beneath this text in submission order.
            PuxImageBatcherFlushCurrent();
            PuxMatrixStackPush();
            if (meshChanged) {
                // The limit counts glyph quads: once every glyph shows, the strikethrough shows too.
                const int32_t limit = visibleQuadLimit >= glyphQuadCount ? mesh.quadCount : visibleQuadLimit;
                drawable->setMesh(mesh, limit);
                meshChanged = false;
            }
            if ((layoutFlags & PuxTextVerticalCenter) != 0) {
                font->buildPendingGlyphs();
                // With textSize.y 40, scale 2 and ascent 15, y moves by 20 - 30 = -10.
                y += textSize.y * 0.5f - scale() * float(font->ascent);
            }
            // Rotates about the draw point rather than the origin.
            if (rotation_ != 0) {
                PuxMatrixTranslate(point.x, y);
                PuxMatrixRotate(rotation_);
                PuxMatrixTranslate(-point.x, -y);
            }
            PuxMatrixTranslate(point.x, y);
            PuxMatrixScale(scale() * PuxGetScreenMetrics()->contentScale());

            const PuxColor main = times(color_, tint);
            const PuxColor outline = passColour(tint, outlineColor, color_.a);
            const PuxColor shadow = passColour(tint, shadowColor, color_.a);
            const float s = outlineSize;
            // The outline copies go first and the shadow next, so the main pass lies on top of
            // both.
            if (outlineMode == 1 && outline.a > 0) {
                const PuxPoint offsets[8] = {PuxPoint(-s, -s), PuxPoint(-s, 0), PuxPoint(-s, s),
                                             PuxPoint(s, -s),  PuxPoint(s, 0),  PuxPoint(s, s),
                                             PuxPoint(0, s),   PuxPoint(0, -s)};
                for (const PuxPoint& offset : offsets)
                    drawOffset(drawable, matrixValue, colorValue, offset, outline);
            }
            if (shadowMode == 1 && shadow.a > 0)
                drawOffset(drawable, matrixValue, colorValue, shadowOffset, shadow);

            // drawOffset restored the matrix, so the main pass uses the unshifted one.
            matrixValue.setMatrix(PuxMatrixStackTop());
            colorValue.setVec4(main.r, main.g, main.b, main.a);
            if (outlineMode == 2) {
                strokeColorValue.setVec4(outline.r, outline.g, outline.b, outline.a);
                strokeSizeValue.setVec2(s, s);
            } else {
                // Zeros tell the shader there is no stroke when the outline is not mode 2.
                strokeColorValue.setVec4(0, 0, 0, 0);
                strokeSizeValue.setVec2(0, 0);
            }
            if (shadowMode == 2) {
                shadowColorValue.setVec4(shadow.r, shadow.g, shadow.b, shadow.a);
                shadowDistValue.setVec2(shadowOffset.x, shadowOffset.y);
            } else {
                shadowColorValue.setVec4(0, 0, 0, 0);
                shadowDistValue.setVec2(0, 0);
            }
            drawable->draw();
            PuxMatrixStackPop();
        }
    }
    // Children get the vertical shift but neither the rotation nor the scale.
    if (children != nullptr && children->count() > 0) {
        PuxMatrixStackPush();
        PuxMatrixTranslate(point.x, y);
        renderChildren();
        PuxMatrixStackPop();
    }
}

float PuxTextSprite::scale() {
    // Only the x scale; the layout and the draw matrix never use scaleY_.
    return scaleX_;
}

void PuxTextSprite::setScaleXY(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    // Without a wrap width the mesh is kept, and only the draw matrix picks up the new scale.
    if (font != nullptr && (layoutFlags & PuxTextWrapWidthMask) != 0) relayout();
}

void PuxTextSprite::setScale(float value) {
    scaleX_ = value;
    scaleY_ = value;
    if (font != nullptr && (layoutFlags & PuxTextWrapWidthMask) != 0) relayout();
}

void PuxTextSprite::setLinearFilter(bool linear) {
    if (font != nullptr) font->setLinearFilter(linear);
}

void PuxTextSprite::setAlignment(uint32_t flags) {
    // Replaces the whole word, so wrap width and alignment bits not passed are cleared.
    layoutFlags = flags;
    if (font != nullptr) relayout();
}

PuxRect PuxTextSprite::boundingBox() {
    // Without a font, an empty box at the position; otherwise the box is relative to the node.
    if (font == nullptr) return PuxRect{position_, position_};
    const float width = textSize.x;
    const float height = textSize.y;
    PuxRect box{};
    if ((layoutFlags & PuxTextBoxFromOrigin) != 0) {
        box.origin.x = 0;
        box.corner.x = width;
    } else {
        box.origin.x = -width / 2;
        box.corner.x = width / 2;
    }
    if ((layoutFlags & PuxTextVerticalCenter) != 0) {
        box.origin.y = -height / 2;
        box.corner.y = height / 2;
    } else {
        font->buildPendingGlyphs();
        // With width 100, height 40, scale 2 and ascent 15, the box runs from x -50 to 50 and from
        // y -10 to 30.
        const float top = scale() * float(font->ascent);
        box.origin.y = top - height;
        box.corner.y = top;
    }
    return box;
}

PuxPoint PuxTextSprite::contentSize() {
    // The size from the last layout; (0, 0) before any.
    return textSize;
}
