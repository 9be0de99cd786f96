// The render node's operations, the drawing walk over the foundation's matrix stack, the
// render-group counters and the filled rectangle.
#include "engine/scene/PuxRenderNode.h"

#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxImageBatcher.h"

#include <algorithm>
#include <cmath>

// Group 0 starts enabled and every other group disabled, so nodes in group 0 draw until some other
// group is enabled.
int32_t PuxRenderGroupCounters[8] = {1, 0, 0, 0, 0, 0, 0, 0};

namespace {

template <class Visit>
void forEachChild(PuxList<PuxRenderNode*>* children, Visit visit) {
    // A node that never had a child has a null list and is treated as having none.
    if (children == nullptr) return;
    for (PuxRenderNode* child : *children)
        visit(child);
}

} // namespace

PuxRenderNode::PuxRenderNode() {
    type = PuxRenderObjectFlag;
}

PuxRenderNode::~PuxRenderNode() {
    if (children != nullptr) {
        // Children are unlinked and their motors removed before the list is released, so a child
        // kept alive elsewhere doesn't keep a parent link to this node.
        removeAllChildren();
        children = PuxRelease(children);
    }
    shader_ = PuxRelease(shader_);
    drawable = PuxRelease(drawable);
}

const char* PuxRenderNode::className() {
    return "PuxRenderNode";
}

void PuxRenderNode::spareHook1() {}

void PuxRenderNode::spareHook2() {}

// Walks the whole subtree and drops each drawable; the shader and the children themselves are
// kept.
void PuxRenderNode::releaseRenderData() {
    drawable = PuxRelease(drawable);
    forEachChild(children, [](PuxRenderNode* child) { child->releaseRenderData(); });
}

void PuxRenderNode::update(float) {}

// Transforms the bounds by the matrix and tests for overlap with both edges inclusive, so boxes
// that only touch count: a rect from (0,0) to (10,10) and transformed bounds from (10,5) to
// (20,15) intersect.
bool PuxRenderNode::intersectsRect(PuxRect rect, const float* matrix) {
    const PuxRect t = PuxTransformedRectBounds(matrix, bounds_, 1.0f);
    return rect.corner.x >= t.origin.x && rect.corner.y >= t.origin.y && t.corner.x >= rect.origin.x &&
           t.corner.y >= rect.origin.y;
}

// Compares the transformed bounds with the square from -1 to 1, so the matrix must map into that
// space; touching an edge counts as on screen.
bool PuxRenderNode::isOnScreen(const float* matrix) {
    const PuxRect t = PuxTransformedRectBounds(matrix, bounds_, 1.0f);
    return t.origin.x <= 1 && t.origin.y <= 1 && t.corner.x >= -1 && t.corner.y >= -1;
}

void PuxRenderNode::render() {
    renderAt(position_);
}

void PuxRenderNode::renderAt(PuxPoint point) {
    if (hidden) return;
    // The running scene is the untransformed root: its tree, then the event manager's nodes.
    if (PuxRunningScene != nullptr && this == static_cast<PuxRenderNode*>(PuxRunningScene)) {
        renderChildren();
        if (PuxEventManager* events = PuxSharedEventManager()) events->renderDefaultPass();
        return;
    }
    // Beyond the stack's last entry the push saves the top aside and the pop restores it, so a
    // deep node still draws with its own transform and nothing drawn after it sees that transform.
    PuxMatrixStackPush();
    // Translation, then scale, then rotation go onto the pushed top, and the children render
    // before the pop, so each child draws inside its parent's full transform.
    PuxMatrixTranslate(point.x, point.y);
    float scaling[16] = {scaleX_, 0, 0, 0, 0, scaleY_, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PuxMatrixMultiply(PuxMatrixStackTop(), scaling, PuxMatrixStackTop());
    PuxMatrixRotate(rotation_);
    // A false answer skips only this node's own drawing; its children still render.
    if (prepareToDraw()) draw();
    renderChildren();
    PuxMatrixStackPop();
}

// The base flushes the current image batch and always allows drawing.
bool PuxRenderNode::prepareToDraw() {
    PuxImageBatcherFlushCurrent();
    return true;
}

void PuxRenderNode::draw() {}

void PuxRenderNode::renderChildren() {
    forEachChild(children, [](PuxRenderNode* child) { child->render(); });
}

PuxRenderNode* PuxRenderNode::parent() {
    return parent_;
}

void PuxRenderNode::setParent(PuxRenderNode* node) {
    parent_ = node;
}

PuxPoint PuxRenderNode::position() {
    return position_;
}

void PuxRenderNode::setPosition(PuxPoint point) {
    position_ = point;
}

float PuxRenderNode::rotation() {
    return rotation_;
}

void PuxRenderNode::setRotation(float degrees) {
    rotation_ = degrees;
}

float PuxRenderNode::scale() {
    return scaleX_;
}

void PuxRenderNode::setScaleValue(float value) {
    scaleX_ = value;
    scaleY_ = value;
}

void PuxRenderNode::setScaleXY(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
}

void PuxRenderNode::setScale(float value) {
    scaleX_ = value;
    scaleY_ = value;
}

PuxColor PuxRenderNode::color() {
    return color_;
}

void PuxRenderNode::setColor(PuxColor colour) {
    color_ = colour;
}

PuxRect PuxRenderNode::bounds() {
    return bounds_;
}

void PuxRenderNode::setBounds(PuxRect rect) {
    bounds_ = rect;
}

bool PuxRenderNode::isHidden() {
    return hidden;
}

void PuxRenderNode::setHidden(bool hide) {
    hidden = hide;
}

void PuxRenderNode::setCenteredXY(bool, bool) {}

void PuxRenderNode::setCentered(bool) {}

float PuxRenderNode::alpha() {
    return color_.a;
}

// Each child gets setAlpha, so an override in a child still runs and the value reaches every level
// of the subtree.
void PuxRenderNode::setAlpha(float value) {
    color_.a = value;
    forEachChild(children, [value](PuxRenderNode* child) { child->setAlpha(value); });
}

// Children get plain setColor, which in the base class does not recurse, so grandchildren keep
// their colour unless a child's override passes it on.
void PuxRenderNode::setColorWithChildren(PuxColor colour) {
    color_ = colour;
    forEachChild(children, [colour](PuxRenderNode* child) { child->setColor(colour); });
}

PuxShader* PuxRenderNode::defaultShader() {
    return nullptr;
}

void PuxRenderNode::setShaderId(int32_t id) {
    if (PuxSharedShaderLibrary == nullptr) return;
    setShader(PuxSharedShaderLibrary->shaderWithID(id));
}

// A descriptor that resolves to nothing falls back to defaultShader, which is null in the base
// class. An unchanged shader returns early, and an existing drawable is switched to the new one.
void PuxRenderNode::setShader(PuxObject* descriptor) {
    PuxShader* resolved =
        PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->resolveShader(descriptor) : nullptr;
    if (resolved == nullptr) resolved = defaultShader();
    if (resolved == shader_) return;
    PuxAssign(shader_, resolved);
    if (drawable != nullptr) drawable->setShader(shader_);
}

PuxShader* PuxRenderNode::shader() {
    return shader_ != nullptr ? shader_ : defaultShader();
}

void PuxRenderNode::setRenderFlags(uint32_t flags) {
    renderFlags = flags;
}

void PuxRenderNode::setRenderGroup(uint32_t group) {
    // Replaces only the low 16 group bits and keeps the flag bits: flags 0x10003 with group 5
    // become 0x10005.
    setRenderFlags((group & PuxRenderGroupMask) | (renderFlags & PuxRenderFlagsMask));
}

void PuxRenderNode::addRenderFlags(uint32_t flags) {
    // Only the high flag bits of the argument are added; its group bits are ignored, so adding
    // 0x10002 to 0x3 gives 0x10003.
    setRenderFlags((flags & PuxRenderFlagsMask) | renderFlags);
}

void PuxRenderNode::removeRenderFlags(uint32_t flags) {
    setRenderFlags(renderFlags & ~(flags & PuxRenderFlagsMask));
}

// Sums the positions up the parent chain without applying the parents' scale or rotation: (5,0)
// under a parent at (10,10) gives (15,10) whatever the parent's rotation.
PuxPoint PuxRenderNode::worldPosition() {
    const PuxPoint own = position();
    if (parent_ == nullptr) return own;
    const PuxPoint above = parent_->worldPosition();
    return PuxPoint(own.x + above.x, own.y + above.y);
}

float PuxRenderNode::worldRotation() {
    return parent_ == nullptr ? rotation() : rotation() + parent_->worldRotation();
}

float PuxRenderNode::scaleX() {
    return scaleX_;
}

float PuxRenderNode::scaleY() {
    return scaleY_;
}

PuxPoint PuxRenderNode::scaleXY() {
    return PuxPoint(scaleX_, scaleY_);
}

// Multiplies the scales up the chain: 2 under 0.5 gives 1 on each axis.
PuxPoint PuxRenderNode::worldScale() {
    const PuxPoint own = scaleXY();
    if (parent_ == nullptr) return own;
    const PuxPoint above = parent_->worldScale();
    return PuxPoint(own.x * above.x, own.y * above.y);
}

bool PuxRenderNode::isCentered() {
    return false;
}

void PuxRenderNode::setLinearFilter(bool) {}

void PuxRenderNode::setAlignment(uint32_t) {}

void PuxRenderNode::setPremultipliedAlpha(bool premultiplied) {
    premultipliedAlpha_ = premultiplied;
}

bool PuxRenderNode::premultipliedAlpha() {
    return premultipliedAlpha_;
}

void PuxRenderNode::setFlipY(bool flip) {
    flipY_ = flip;
    forEachChild(children, [flip](PuxRenderNode* child) { child->setFlipY(flip); });
}

bool PuxRenderNode::flipY() {
    return flipY_;
}

void PuxRenderNode::setFlipX(bool flip) {
    flipX_ = flip;
    forEachChild(children, [flip](PuxRenderNode* child) { child->setFlipX(flip); });
}

bool PuxRenderNode::flipX() {
    return flipX_;
}

// Starts from an all-zero box, so the result always includes the node's origin. A node with no
// children answers the zero box. Each child's box is shifted by the child's position, but not by
// its scale or rotation: a child at (10,0) with box (0,0)-(4,4) gives (0,0)-(14,4).
PuxRect PuxRenderNode::boundingBox() {
    PuxRect box{{0, 0}, {0, 0}};
    forEachChild(children, [&box](PuxRenderNode* child) {
        const PuxRect childBox = child->boundingBox();
        const PuxPoint at = child->position();
        box.origin.x = std::min(box.origin.x, childBox.origin.x + at.x);
        box.origin.y = std::min(box.origin.y, childBox.origin.y + at.y);
        box.corner.x = std::max(box.corner.x, childBox.corner.x + at.x);
        box.corner.y = std::max(box.corner.y, childBox.corner.y + at.y);
    });
    return box;
}

PuxPoint PuxRenderNode::contentSize() {
    return PuxPoint(0, 0);
}

PuxPoint PuxRenderNode::imageSize() {
    return PuxPoint(0, 0);
}

PuxRenderNode* PuxRenderNode::create() {
    return PuxNew<PuxRenderNode>();
}

void PuxRenderNode::removeAllChildren() {
    if (children == nullptr) return;
    // The first pass only reads the list; removal happens in a separate loop so that this
    // iteration never runs over a list that is being changed.
    for (PuxRenderNode* child : *children) {
        removeMotorsOfChild(child);
        // A child that outlives the removal (held elsewhere) must not keep a link to this node.
        if (child->parent_ == this) child->parent_ = nullptr;
    }
    while (children->head != nullptr)
        children->removeObject(children->head->object);
}

// Each position is mirrored across an edge of the design area. With a design size of 800 x 600 and
// a node at (100,50), Left gives (-100,50), Right (1500,50), Top (100,1150) and Bottom (100,-50).
PuxPoint PuxRenderNode::slideTarget(int32_t direction) {
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    const PuxPoint at = position();
    switch (direction) {
    case PuxSlideLeft:
        return PuxPoint(-at.x, at.y);
    case PuxSlideRight:
        return PuxPoint(2 * design.x - at.x, at.y);
    case PuxSlideTop:
        return PuxPoint(at.x, 2 * design.y - at.y);
    case PuxSlideBottom:
        return PuxPoint(at.x, -at.y);
    default:
        return PuxPoint(PuxNoPointMarker, PuxNoPointMarker);
    }
}

// Overrides render rather than draw, so renderAt is skipped: the rect is drawn under the current
// top matrix, and hidden, position, scale, rotation and children play no part.
void PuxRenderRect::render() {
    PuxDrawFilledRect(rect, color_);
}

PuxRect PuxRenderRect::boundingBox() {
    return rect;
}

PuxPoint PuxRenderRect::contentSize() {
    // The absolute differences make the size independent of which corner is larger: origin (10,0)
    // with corner (4,3) gives (6,3).
    return PuxPoint(std::fabs(rect.corner.x - rect.origin.x), std::fabs(rect.corner.y - rect.origin.y));
}

// The calls are counted, not toggled: enabling group 3 twice takes two disables before group 3
// hides. While any group 1 to 7 is enabled, group 0's counter drops to 0 or below, so group 0
// nodes hide.
void PuxRenderGroupEnable(uint32_t group) {
    if (group < 1 || group > 7) return;
    PuxRenderGroupCounters[group]++;
    PuxRenderGroupCounters[0]--;
}

void PuxRenderGroupDisable(uint32_t group) {
    if (group < 1 || group > 7) return;
    PuxRenderGroupCounters[group]--;
    PuxRenderGroupCounters[0]++;
}

bool PuxRenderGroupIsVisible(uint32_t flags) {
    if ((flags & PuxRenderInEveryGroup) != 0) return true;
    const uint32_t group = flags & PuxRenderGroupMask;
    // Groups 8 and above fail this bound and stay hidden unless the every-group bit is set.
    return group < 8 && PuxRenderGroupCounters[group] > 0;
}
