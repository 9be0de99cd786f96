// PuxButton: a scene node for pointer-driven buttons. It shows a normal, a pressed, an overlay and a
// top node and an optional label, keeps a hit rectangle, and turns the pointer events its scene
// dispatches into calls on a delegate scene, each twice: with the button, then with its tag.
#pragma once

#include "engine/scene/PuxRenderNode.h"

#include <cstdint>

class PuxBaseScene;
class PuxBitmapFont;
class PuxString;
class PuxTextSprite;

// Given as the size to buttonWithNodes and initWithNodes: size the button to its content.
constexpr float PuxButtonSizeToContent = -12345.0f;

class PuxButton : public PuxRenderNode {
public:
    PuxButton() = default;
    // Releases the normal, overlay and pressed nodes, the label, the title and the user string.
    ~PuxButton() override;
    const char* className() override;
    void update(float dt) override;
    // The look (scaled while down without a pressed node), the overlay, the label, the hit-rectangle
    // edges, the top node and the children.
    void render() override;
    float scale() override;
    // Scales the hit rectangle with the node.
    void setScale(float value) override;
    // Also on the normal, overlay and pressed nodes and the label.
    void setColor(PuxColor colour) override;
    // A hidden button is also disabled, so it is never hit.
    void setHidden(bool hide) override;
    void setAlpha(float value) override;
    void setAlignment(uint32_t flags) override;
    PuxPoint contentSize() override;

    // The button's nine operations, in this order.
    virtual void setDisabled(bool value);
    // First contact of a press.
    virtual void onTouched();
    virtual void onPress();
    // The press ended (the pointer left the button or was lifted). Named apart from the object's
    // own release hook, which every release of a reference calls.
    virtual void onReleased();
    virtual void onRepeat();
    virtual void onClick();
    // The pointer entered or left; tracking gained or lost; the pointer moved while tracked.
    virtual void setHovered(bool hovered);
    virtual void setTracking(bool tracking);
    virtual void trackPointer(PuxPoint point);

    // A new button over the rectangle (count 1, the caller's).
    static PuxButton* newWithRect(PuxRect rect, PuxBaseScene* delegate, int32_t tag);
    // A new autoreleased button over the rectangle, added to the scene's buttons and children.
    static PuxButton* buttonInScene(PuxRect rect, PuxBaseScene* scene, int32_t tag);
    // A new autoreleased button showing the nodes; PuxButtonSizeToContent in both coordinates of
    // size sizes it to the normal node.
    static PuxButton* buttonWithNodes(PuxRenderNode* normal, PuxRenderNode* pressed, PuxRenderNode* overlay,
                                      PuxPoint position, PuxPoint size, PuxString* title,
                                      PuxBaseScene* delegate, int32_t tag);
    // Centres the button on the rectangle (corners in either order) and sizes it and its hit
    // rectangle to it.
    void initWithRect(PuxRect rect, PuxBaseScene* delegate, int32_t tag);
    void initWithNodes(PuxRenderNode* normal, PuxRenderNode* pressed, PuxRenderNode* overlay,
                       PuxPoint position, PuxPoint size, PuxString* title, PuxBaseScene* delegate,
                       int32_t tag);
    void setDelegate(PuxBaseScene* scene, int32_t newTag);
    // initWithRect without the delegate and the tag.
    void setFrame(PuxRect rect);
    // The size and both rectangles from the normal node (or the label), else zero.
    void sizeToContent();
    PuxRenderNode* normalNode();
    void setNormalNode(PuxRenderNode* node);

    // The hit rectangle from the base rectangle: padded about its centre, inset coordinate by
    // coordinate, or scaled by the button's scale times the factor.
    void setHitPadding(PuxPoint padding);
    void setHitInsets(PuxRect insets);
    void setHitScale(float factor);
    void setHitPaddingScaled(float factor, int32_t padding);
    void setHitPaddingSizeScaled(float factor, PuxPoint padding);
    void setHitInsetsScaled(float factor, PuxRect insets);

    // Whether the scene point lies in the hit rectangle (bounds included, in either order);
    // never for a disabled button.
    bool hitTest(PuxPoint point);
    // The scene point relative to the button: its position scaled by the parent's scale, then the
    // positions of the parent and every further ancestor (no rotations, no further scales).
    PuxPoint convertToButtonSpace(PuxPoint point);
    bool isDisabled();
    bool isEnabled();
    void setEnabled(bool enabled);
    bool isButtonHidden();
    // The virtual setScale.
    void applyScale(float value);

    // The label: a centred text sprite of the font at the position (relative to the button), the
    // button then sized to it. A font name that gives no font leaves everything as it was; the
    // label setters do nothing without a label.
    void setLabel(PuxString* text, PuxString* fontName, PuxPoint position);
    void setLabelWithFont(PuxString* text, PuxBitmapFont* font, PuxPoint position);
    void setLabelText(PuxString* text);
    void setLabelPosition(PuxPoint position);
    void setLabelColor(PuxColor colour);
    void removeLabel();
    // The label's text; null without a label.
    PuxString* labelText();

    PuxRenderNode* normalNode_ = nullptr; // retained
    PuxRenderNode* overlayNode = nullptr; // retained; drawn over the look while showOverlay is set
    PuxRenderNode* pressedNode = nullptr; // retained; drawn instead of the normal node while down
    PuxRenderNode* topNode = nullptr;     // not retained; drawn after the label and the hit lines
    PuxRect baseHitRect{{0, 0}, {0, 0}};  // the hit rectangle at scale 1, relative to the position
    PuxRect hitRect{{0, 0}, {0, 0}};      // the rectangle hitTest uses
    PuxPoint size{0, 0};                  // the content size
    PuxString* userString = nullptr;      // released with the button
    PuxTextSprite* label = nullptr;       // retained; the optional text label
    bool isDown = false;
    bool disabled = false;
    uint32_t labelAlignment = 0;
    float pressScale = 0;       // scale of the look while down without a pressed node; 0 means 0.95
    PuxString* title = nullptr; // retained; the button does not use it
    float repeatDelay = 0;      // seconds until the scene repeats a held button; 0: never
    bool clickOnRelease = false;
    bool showHitRect = false;
    int32_t tag = 0;
    bool showOverlay = false;
    PuxBaseScene* delegate = nullptr; // not retained
    int32_t focusOrder = 0;
};
