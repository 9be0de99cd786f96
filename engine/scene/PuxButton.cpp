// The button's look, hit rectangle and hooks. The hooks call the delegate scene, which may remove
// the button from its lists in reply; each hook keeps the button alive until it has finished.
#include "engine/scene/PuxButton.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxTextLayout.h"
#include "engine/scene/PuxTextSprite.h"

#include <algorithm>
#include <cmath>

namespace {

// Fallback press scale while pressScale is 0.
constexpr float DefaultPressScale = 0.95f;

// Both corners are scaled about (0, 0), so a rectangle centred on the button stays centred.
// Example: (-10, -5, 10, 5) × 1.5 gives (-15, -7.5, 15, 7.5).
PuxRect scaledRect(PuxRect rect, float factor) {
    return PuxRect{PuxPoint(rect.origin.x * factor, rect.origin.y * factor),
                   PuxPoint(rect.corner.x * factor, rect.corner.y * factor)};
}

// (-w/2, -h/2, w/2, h/2).
PuxRect centredRect(PuxPoint size) {
    return PuxRect{PuxPoint(-size.x / 2, -size.y / 2), PuxPoint(size.x / 2, size.y / 2)};
}

// Either corner order is accepted, and the edges count as inside.
bool between(float value, float a, float b) {
    return value >= std::min(a, b) && value <= std::max(a, b);
}

// The top of the matrix stack is combined with a scale on x and y, and the result is written back
// to the top; z is left alone.
void multiplyTopByScale(float sx, float sy) {
    const float scaling[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PuxMatrixMultiply(PuxMatrixStackTop(), scaling, PuxMatrixStackTop());
}

} // namespace

// Releases each node and string the button holds; the delegate is not among them.
PuxButton::~PuxButton() {
    normalNode_ = PuxRelease(normalNode_);
    overlayNode = PuxRelease(overlayNode);
    pressedNode = PuxRelease(pressedNode);
    label = PuxRelease(label);
    title = PuxRelease(title);
    userString = PuxRelease(userString);
}

const char* PuxButton::className() {
    return "PuxButton";
}

void PuxButton::update(float) {}

// Content is drawn under translate, then scale, then rotate, all inside one push and pop, so the
// parent's transform is restored afterwards. The press shrink stays on the stack after the normal
// node, so the overlay, label, hit outline, top node and children shrink with it.
void PuxButton::render() {
    if (hidden) return;
    PuxMatrixStackPush();
    PuxMatrixTranslate(position_.x, position_.y);
    multiplyTopByScale(scaleX_, scaleY_);
    PuxMatrixRotate(rotation_);
    if (isDown && pressedNode != nullptr) {
        pressedNode->render();
    } else {
        if (isDown) {
            // A pressScale of 0 counts as unset and gives 0.95.
            const float pressed = pressScale != 0 ? pressScale : DefaultPressScale;
            multiplyTopByScale(pressed, pressed);
        }
        if (normalNode_ != nullptr) normalNode_->render();
    }
    if (showOverlay && overlayNode != nullptr) overlayNode->render();
    if (label != nullptr) label->render();
    // The outline joins the four corners of hitRect in button space with red lines of width 1, the
    // last joining back to the first.
    if (showHitRect) {
        const PuxColor red{1, 0, 0, 1};
        const PuxPoint corners[4] = {hitRect.origin, PuxPoint(hitRect.corner.x, hitRect.origin.y),
                                     hitRect.corner, PuxPoint(hitRect.origin.x, hitRect.corner.y)};
        for (int32_t i = 0; i < 4; i++)
            PuxDrawLine(corners[i], corners[(i + 1) % 4], red, 1);
    }
    if (topNode != nullptr) topNode->render();
    renderChildren();
    PuxMatrixStackPop();
}

float PuxButton::scale() {
    return scaleX_;
}

// hitRect is rebuilt from baseHitRect, which drops any padding, insets or hit scale set earlier.
void PuxButton::setScale(float value) {
    scaleX_ = value;
    scaleY_ = value;
    hitRect = scaledRect(baseHitRect, scale());
}

// The colour reaches only the normal, overlay and pressed nodes and the label; topNode and the
// children keep their own colour.
void PuxButton::setColor(PuxColor colour) {
    color_ = colour;
    for (PuxRenderNode* node : {normalNode_, overlayNode, pressedNode, static_cast<PuxRenderNode*>(label)}) {
        if (node != nullptr) node->setColor(colour);
    }
}

// Hiding also disables, so hitTest fails. Showing again enables the button, even one that was
// disabled before it was hidden.
void PuxButton::setHidden(bool hide) {
    hidden = hide;
    disabled = hide;
}

void PuxButton::setAlpha(float value) {
    color_.a = value;
    for (PuxRenderNode* node : {normalNode_, overlayNode, pressedNode, static_cast<PuxRenderNode*>(label)}) {
        if (node != nullptr) node->setAlpha(value);
    }
    PuxRenderNode::setAlpha(value);
}

// The alignment changes the label's box, so the size and the hit rectangle are recomputed, and any
// custom hit rectangle is lost.
void PuxButton::setAlignment(uint32_t flags) {
    labelAlignment = flags;
    if (label != nullptr) label->setAlignment(flags);
    sizeToContent();
}

PuxPoint PuxButton::contentSize() {
    return size;
}

void PuxButton::setDisabled(bool value) {
    disabled = value;
}

void PuxButton::onTouched() {}

namespace {

// A hook may change the running scene and so release the delegate while its two calls run. A
// scene being destroyed (no references left) releases its pressed button's tracking itself and
// must not be taken again.
PuxRef<PuxBaseScene> holdScene(PuxBaseScene* scene) {
    // A scene with a count of 0 gets an empty reference and is not retained. The hook still makes
    // both of its calls on it.
    return PuxRef<PuxBaseScene>(scene->retainCount() > 0 ? scene : nullptr);
}

} // namespace

void PuxButton::onPress() {
    // The delegate may remove and release the button during its calls; this reference keeps `this`
    // valid until the hook returns. isDown is set first, so the delegate already sees the button
    // as pressed.
    PuxRef<PuxButton> keep(this);
    isDown = true;
    // The delegate is read once, and the object call always comes before the tag call.
    if (PuxBaseScene* scene = delegate) {
        const PuxRef<PuxBaseScene> keepScene = holdScene(scene);
        scene->buttonPressed(this);
        scene->buttonPressedTag(tag);
    }
}

void PuxButton::onReleased() {
    PuxRef<PuxButton> keep(this);
    isDown = false;
    if (PuxBaseScene* scene = delegate) {
        const PuxRef<PuxBaseScene> keepScene = holdScene(scene);
        scene->buttonReleased(this);
        scene->buttonReleasedTag(tag);
    }
}

void PuxButton::onRepeat() {
    PuxRef<PuxButton> keep(this);
    if (PuxBaseScene* scene = delegate) {
        const PuxRef<PuxBaseScene> keepScene = holdScene(scene);
        scene->buttonRepeated(this);
        scene->buttonRepeatedTag(tag);
    }
}

void PuxButton::onClick() {
    PuxRef<PuxButton> keep(this);
    if (PuxBaseScene* scene = delegate) {
        const PuxRef<PuxBaseScene> keepScene = holdScene(scene);
        scene->buttonClicked(this);
        scene->buttonClickedTag(tag);
    }
}

void PuxButton::setHovered(bool) {}

void PuxButton::setTracking(bool) {}

void PuxButton::trackPointer(PuxPoint) {}

// Made with PuxNewKept, unlike the two factories below, which use PuxNew.
PuxButton* PuxButton::newWithRect(PuxRect rect, PuxBaseScene* delegate, int32_t tag) {
    PuxButton* button = PuxNewKept<PuxButton>();
    button->initWithRect(rect, delegate, tag);
    return button;
}

PuxButton* PuxButton::buttonInScene(PuxRect rect, PuxBaseScene* scene, int32_t tag) {
    PuxButton* button = PuxNew<PuxButton>();
    button->initWithRect(rect, scene, tag);
    // The button is added to the scene, with true as the second argument, only when a scene is
    // given.
    if (scene != nullptr) scene->addButton(button, true);
    return button;
}

PuxButton* PuxButton::buttonWithNodes(PuxRenderNode* normal, PuxRenderNode* pressed, PuxRenderNode* overlay,
                                      PuxPoint position, PuxPoint size, PuxString* title,
                                      PuxBaseScene* delegate, int32_t tag) {
    PuxButton* button = PuxNew<PuxButton>();
    button->initWithNodes(normal, pressed, overlay, position, size, title, delegate, tag);
    return button;
}

void PuxButton::initWithRect(PuxRect rect, PuxBaseScene* scene, int32_t newTag) {
    delegate = scene;
    tag = newTag;
    setFrame(rect);
}

void PuxButton::initWithNodes(PuxRenderNode* normal, PuxRenderNode* pressed, PuxRenderNode* overlay,
                              PuxPoint position, PuxPoint newSize, PuxString* newTitle, PuxBaseScene* scene,
                              int32_t newTag) {
    PuxAssign(normalNode_, normal);
    PuxAssign(pressedNode, pressed);
    PuxAssign(overlayNode, overlay);
    position_ = position;
    PuxAssign(title, newTitle);
    delegate = scene;
    tag = newTag;
    // Content sizing is chosen only when both components equal PuxButtonSizeToContent. It takes
    // the normal node's box, or the label's if the button already has one.
    if (newSize.x == PuxButtonSizeToContent && newSize.y == PuxButtonSizeToContent) {
        sizeToContent();
        return;
    }
    size = newSize;
    baseHitRect = centredRect(size);
    hitRect = baseHitRect;
}

void PuxButton::setDelegate(PuxBaseScene* scene, int32_t newTag) {
    delegate = scene;
    tag = newTag;
}

// Corners may come in either order. Example: (10, 20)–(50, 40) or (50, 40)–(10, 20) gives size
// (40, 20), position (30, 30) and hit rectangle (-20, -10, 20, 10).
void PuxButton::setFrame(PuxRect rect) {
    const float width = rect.corner.x - rect.origin.x;
    const float height = rect.corner.y - rect.origin.y;
    size = PuxPoint(std::fabs(width), std::fabs(height));
    position_ = PuxPoint(width / 2 + rect.origin.x, height / 2 + rect.origin.y);
    baseHitRect = centredRect(size);
    hitRect = baseHitRect;
}

// The normal node takes priority over the label. With neither, the size and hit rectangle collapse
// to zero, and hitRect loses any custom padding.
void PuxButton::sizeToContent() {
    if (normalNode_ != nullptr) {
        size = normalNode_->contentSize();
        baseHitRect = normalNode_->boundingBox();
    } else if (label != nullptr) {
        size = label->contentSize();
        baseHitRect = label->boundingBox();
    } else {
        size = PuxPoint(0, 0);
        baseHitRect = PuxRect{PuxPoint(0, 0), PuxPoint(0, 0)};
    }
    hitRect = baseHitRect;
}

PuxRenderNode* PuxButton::normalNode() {
    return normalNode_;
}

void PuxButton::setNormalNode(PuxRenderNode* node) {
    // Assigning the same node is skipped, but the size is recomputed either way.
    if (node != normalNode_) PuxAssign(normalNode_, node);
    sizeToContent();
}

// The padding is the total growth per axis, split evenly around the base rectangle's centre. It is
// measured from baseHitRect, so it does not add up over calls and ignores the scale. Example: base
// (-20, -10, 20, 10) with padding (10, 4) gives (-25, -12, 25, 12).
void PuxButton::setHitPadding(PuxPoint padding) {
    const PuxPoint centre((baseHitRect.origin.x + baseHitRect.corner.x) / 2,
                          (baseHitRect.origin.y + baseHitRect.corner.y) / 2);
    const float width = std::fabs(baseHitRect.corner.x - baseHitRect.origin.x) + padding.x;
    const float height = std::fabs(baseHitRect.corner.y - baseHitRect.origin.y) + padding.y;
    hitRect = PuxRect{PuxPoint(centre.x - width / 2, centre.y - height / 2),
                      PuxPoint(centre.x + width / 2, centre.y + height / 2)};
}

// The insets are added to the corners one by one, so a negative origin and a positive corner
// enlarge the rectangle.
void PuxButton::setHitInsets(PuxRect insets) {
    hitRect =
        PuxRect{PuxPoint(baseHitRect.origin.x + insets.origin.x, baseHitRect.origin.y + insets.origin.y),
                PuxPoint(baseHitRect.corner.x + insets.corner.x, baseHitRect.corner.y + insets.corner.y)};
}

// The button's scale is multiplied by the factor, and both corners of the base rectangle are
// scaled about the centre.
void PuxButton::setHitScale(float factor) {
    hitRect = scaledRect(baseHitRect, scale() * factor);
}

// Padding comes first, then scaling. Example: base (-20, -10, 20, 10), padding 4, scale 1, factor
// 2: (-22, -12, 22, 12) becomes (-44, -24, 44, 24).
void PuxButton::setHitPaddingScaled(float factor, int32_t padding) {
    setHitPadding(PuxPoint(float(padding), float(padding)));
    hitRect = scaledRect(hitRect, scale() * factor);
}

void PuxButton::setHitPaddingSizeScaled(float factor, PuxPoint padding) {
    setHitPadding(padding);
    hitRect = scaledRect(hitRect, scale() * factor);
}

void PuxButton::setHitInsetsScaled(float factor, PuxRect insets) {
    setHitInsets(insets);
    hitRect = scaledRect(hitRect, scale() * factor);
}

// A disabled button fails before the point is converted.
bool PuxButton::hitTest(PuxPoint point) {
    if (disabled) return false;
    const PuxPoint p = convertToButtonSpace(point);
    return between(p.x, hitRect.origin.x, hitRect.corner.x) &&
           between(p.y, hitRect.origin.y, hitRect.corner.y);
}

// Only positions and the direct parent's scale enter the offset; the button's own scale is carried
// by hitRect. Example: parent at (100, 50) with scale 2 and button at (10, 5): the offset is (120,
// 60), so (130, 70) becomes (10, 10).
PuxPoint PuxButton::convertToButtonSpace(PuxPoint point) {
    PuxRenderNode* ancestor = parent();
    if (ancestor == nullptr) return PuxPoint(point.x - position_.x, point.y - position_.y);
    const float parentScale = ancestor->scale();
    PuxPoint offset(position_.x * parentScale, position_.y * parentScale);
    for (; ancestor != nullptr; ancestor = ancestor->parent()) {
        const PuxPoint at = ancestor->position();
        offset = PuxPoint(offset.x + at.x, offset.y + at.y);
    }
    return PuxPoint(point.x - offset.x, point.y - offset.y);
}

bool PuxButton::isDisabled() {
    return disabled;
}

bool PuxButton::isEnabled() {
    return !disabled;
}

void PuxButton::setEnabled(bool enabled) {
    disabled = !enabled;
}

bool PuxButton::isButtonHidden() {
    return hidden;
}

void PuxButton::applyScale(float value) {
    setScale(value);
}

// When the font is not found, the current label stays as it is.
void PuxButton::setLabel(PuxString* text, PuxString* fontName, PuxPoint position) {
    PuxObject* found = PuxBitmapFont::fontNamed(fontName);
    if (PuxIsError(found)) return;
    setLabelWithFont(text, static_cast<PuxBitmapFont*>(found), position);
}

void PuxButton::setLabelWithFont(PuxString* text, PuxBitmapFont* font, PuxPoint position) {
    if (font == nullptr) return;
    // The old label is released first. If no new one can be made, the button is left without a
    // label, and the size falls back to the normal node or to zero.
    label = PuxRelease(label);
    label = PuxTextSprite::newWithFont(font, text, 1, PuxColor{1, 1, 1, 1}, PuxTextCenter, PuxPoint(0, 0));
    if (label != nullptr) label->setPosition(position);
    sizeToContent();
}

// Text changes the label's box, so the button is resized. The colour setter below does not resize.
void PuxButton::setLabelText(PuxString* text) {
    if (label == nullptr) return;
    label->setText(text);
    sizeToContent();
}

void PuxButton::setLabelPosition(PuxPoint position) {
    if (label == nullptr) return;
    label->setPosition(position);
    sizeToContent();
}

void PuxButton::setLabelColor(PuxColor colour) {
    if (label != nullptr) label->setColor(colour);
}

void PuxButton::removeLabel() {
    if (label == nullptr) return;
    label = PuxRelease(label);
    sizeToContent();
}

// Returns null when the button has no label.
PuxString* PuxButton::labelText() {
    return label != nullptr ? label->text() : nullptr;
}
