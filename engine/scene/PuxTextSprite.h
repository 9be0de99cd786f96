// PuxTextSprite: the scene node that shows a text in one font. It lays the text out into its own
// text mesh whenever the text, the flags or the scale change, and draws the mesh through one
// drawable with the font's shader, with an outline and a drop shadow as extra passes or as shader
// values, and an optional strikethrough. Text images of the game and the console build on it.
#pragma once

#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxShaderValue.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>

class PuxBitmapFont;
class PuxString;

// Most tab stops a sprite holds.
constexpr int32_t PuxTextSpriteMaxTabStops = 10;

class PuxTextSprite : public PuxRenderNode {
public:
    PuxTextSprite();
    // Releases the font, frees the mesh, releases the text and the shader values.
    ~PuxTextSprite() override;
    const char* className() override;
    void spareHook1() override;
    void spareHook2() override;
    // Draws the passes itself; draw stays empty.
    void renderAt(PuxPoint point) override;
    float scale() override;
    // Laid out again when a font and a wrap width are set.
    void setScaleXY(float sx, float sy) override;
    void setScale(float value) override;
    // The font's page filtering, shared by every text of the font.
    void setLinearFilter(bool linear) override;
    // The whole flags word, wrap width included; laid out again when a font is set.
    void setAlignment(uint32_t flags) override;
    PuxRect boundingBox() override;
    PuxPoint contentSize() override;

    // A new sprite (count 1), or null without a font.
    static PuxTextSprite* newWithFont(PuxBitmapFont* font, PuxString* text, float scale, PuxColor colour,
                                      uint32_t flags, PuxPoint position);
    // This sprite, or null without a font.
    PuxTextSprite* initWithFont(PuxBitmapFont* font, PuxString* text, float scale, PuxColor colour,
                                uint32_t flags, PuxPoint position);
    void setText(PuxString* text);
    PuxString* text();
    // Mode 0 (none) when the colour is transparent or the offset or size is zero.
    void setDropShadow(int32_t mode, PuxPoint offset, PuxColor colour);
    void setOutline(int32_t mode, PuxColor colour, float size);
    // Taken by the next layout; whether the colour shows (alpha above 0).
    bool setStrikethrough(PuxColor colour, float inset);
    // A new drawable with the font's shader, the values bound and the font's page as "colorMap".
    void createDrawable();

    // Tab stops for the layout, in layout units: the count (0 to 10), then the positions.
    int32_t tabStops[1 + PuxTextSpriteMaxTabStops] = {};
    PuxBitmapFont* font = nullptr;   // retained
    const char* textBytes = nullptr; // the bytes of text_, null without a text
    int32_t charCount = 0;
    PuxPoint textSize{0, 0};
    int32_t fontBuildCount = 0;
    PuxTextMesh mesh{0, nullptr, nullptr, nullptr, nullptr, nullptr};
    // Quads of the mesh that are glyphs; the strikethrough quads follow them.
    int32_t glyphQuadCount = 0;
    uint32_t layoutFlags = 0;
    PuxColor tint{1, 1, 1, 1};
    PuxShaderValue matrixValue;
    PuxShaderValue colorValue;
    PuxShaderValue strokeColorValue;
    PuxShaderValue strokeSizeValue;
    PuxShaderValue shadowColorValue;
    PuxShaderValue shadowDistValue;
    // At most this many glyph quads are drawn; owners lower it to reveal text gradually and then
    // set meshChanged.
    int32_t visibleQuadLimit = 99999;
    PuxString* text_ = nullptr; // retained
    int32_t shadowMode = 0;     // 0 none, 1 extra pass, 2 by the shader
    PuxPoint shadowOffset{0, 0};
    PuxColor shadowColor{0, 0, 0, 0};
    int32_t outlineMode = 0; // 0 none, 1 eight extra passes, 2 by the shader
    PuxColor outlineColor{0, 0, 0, 0};
    float outlineSize = 0;
    PuxColor strikethroughColor{0, 0, 0, 0};
    float strikethroughInset = 0;
    bool meshChanged = false;

private:
    // Lays the text out again into the mesh.
    void relayout();
};
