// The operations of one scene image: its node and child images, its bounds, the settings that
// pass down the tree, its per-frame update and its drawing on the matrix stack. The scene's side
// (ids, draw order, deleting, motors) lives in GameSceneImages.cpp.
#include "game/GameImage.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxNoise.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxRenderNode.h"
#include "engine/scene/PuxTextSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Type id of an animated sprite's type word.
constexpr uint32_t gameImageAnimatedSpriteType = 12;
// A text clip of this many characters shows the whole text.
constexpr int32_t gameImageAllCharacters = 99999;

// Answers the node as a text sprite only when its type id says so, and null for a null node or any
// other kind; the callers below act on text only through it.
PuxTextSprite* textSpriteOf(PuxRenderNode* node) {
    return node != nullptr && node->typeId() == PuxTypeTextSprite ? static_cast<PuxTextSprite*>(node)
                                                                  : nullptr;
}

// Appends a render object to the node's children (retained); anything else only gets a warning.
void appendChildNode(PuxRenderNode* node, PuxObject* child) {
    // The render-object flag in the type word is checked before the cast below; an object without
    // it is not added at all.
    if ((child->type & PuxRenderObjectFlag) == 0) {
        PuxLogWarning("Non-PuxRenderObject %s added to PuxrenderNode.", child->className());
        return;
    }
    if (node->children == nullptr) node->children = PuxNewKept<PuxList<PuxRenderNode*>>();
    node->children->addObject(static_cast<PuxRenderNode*>(child));
}

// top = top * S with S the scale (sx, sy, 1): the stack's own scale is uniform only.
void scaleTop(float sx, float sy) {
    // The matrix is column-major with a zero translation, so only the diagonal entries 0, 5, 10
    // and 15 are set.
    float scale[16] = {};
    scale[0] = sx;
    scale[5] = sy;
    scale[10] = 1;
    scale[15] = 1;
    float* top = PuxMatrixStackTop();
    // Top is passed as both the output and an input of the multiply.
    PuxMatrixMultiply(top, scale, top);
}

// Draws the four edges corner to corner, one pixel wide, in the current matrix's coordinates.
void drawRectOutline(PuxRect rect, PuxColor colour) {
    const PuxPoint a{rect.origin.x, rect.origin.y};
    const PuxPoint b{rect.corner.x, rect.origin.y};
    const PuxPoint c{rect.corner.x, rect.corner.y};
    const PuxPoint d{rect.origin.x, rect.corner.y};
    PuxDrawLine(a, b, colour, 1.0f);
    PuxDrawLine(b, c, colour, 1.0f);
    PuxDrawLine(c, d, colour, 1.0f);
    PuxDrawLine(d, a, colour, 1.0f);
}

} // namespace

GameImage::GameImage() = default;

GameImage::~GameImage() {
    PuxRelease(motor);
    PuxRelease(node);
    PuxRelease(children);
    std::free(debugName);
}

void GameImage::setNode(PuxRenderNode* newNode) {
    // A null node is logged but still assigned, so the image becomes a sprite with no node and
    // zero bounds.
    if (newNode == nullptr) PuxLogError("GameImage %d: null node", id);
    kind = GameImageSprite;
    PuxAssign(node, newNode);
    // The cached bounds are refreshed at once, so hit tests see the new node's box.
    bounds();
}

void GameImage::addChild(GameImage* child) {
    if (child == nullptr) return;
    if (children == nullptr) children = PuxNewKept<PuxList<GameImage*>>();
    // Held across the removal, which may drop the list's only reference.
    PuxRef<GameImage> keep(child);
    // Removing and then adding moves a child that is already there to the end of the list instead
    // of listing it twice, and so makes it last among its siblings.
    children->removeObject(child);
    children->addObject(child);
    bounds();
}

void GameImage::removeChild(GameImage* child) {
    if (children != nullptr) children->removeObject(child);
    bounds();
}

// When retain is false the image takes over a reference the caller already holds. The new motor is
// retained before the old one is released, so passing the current motor again does not free it
// along the way.
void GameImage::setMotor(PuxMotor* newMotor, bool retain) {
    if (retain) PuxRetain(newMotor);
    PuxMotor* old = motor;
    motor = newMotor;
    PuxRelease(old);
}

// The node's box is joined with each touchable child's box, shifted by the child's position, and
// the result is scaled by this image's own scale. For example, a node box from (0, 0) to (10, 10)
// with a child box from (0, 0) to (10, 10) at (5, 5) gives (0, 0) to (15, 15); a scaleX of 2 then
// makes x run from 0 to 30.
PuxRect GameImage::bounds() {
    PuxRect box = node != nullptr ? node->boundingBox() : PuxRect{{0, 0}, {0, 0}};
    if (children != nullptr) {
        for (GameImage* child : *children) {
            // A child with touchOff set adds nothing to its parent's bounds and is not recursed
            // into.
            if (child->touchOff != 0) continue;
            // The child's bounds already carry the child's own scale, since the recursive call
            // applies it before this image applies its own.
            const PuxRect inner = child->bounds();
            box.origin.x = std::min(box.origin.x, inner.origin.x + child->position.x);
            box.origin.y = std::min(box.origin.y, inner.origin.y + child->position.y);
            box.corner.x = std::max(box.corner.x, inner.corner.x + child->position.x);
            box.corner.y = std::max(box.corner.y, inner.corner.y + child->position.y);
        }
    }
    // A negative scale swaps which side is the smaller one, so origin may end up past corner;
    // size() takes absolute differences for that reason.
    box.origin.x *= scaleX;
    box.corner.x *= scaleX;
    box.origin.y *= scaleY;
    box.corner.y *= scaleY;
    // The cached value is what render outlines for a scissored image, so it holds the result of
    // the last call to this method.
    cachedBounds = box;
    return box;
}

PuxPoint GameImage::size() {
    const PuxRect box = bounds();
    return PuxPoint(std::fabs(box.corner.x - box.origin.x), std::fabs(box.corner.y - box.origin.y));
}

PuxRenderNode* GameImage::makeRenderNode() {
    // An image without a node gets a freshly created one each call, which is the node the caller
    // receives.
    PuxRenderNode* result = node != nullptr ? node : PuxRenderNode::create();
    if (children != nullptr) {
        // The child images' nodes from an earlier call come out first, so each is listed once;
        // other children of the node (the sheet images of a made image) stay where they are.
        if (result->children != nullptr) {
            for (GameImage* child : *children) {
                // A child whose node is the result itself is skipped both here and below, so a
                // node is never made its own child.
                if (child->node != nullptr && child->node != result)
                    result->children->removeObject(child->node);
            }
        }
        for (GameImage* child : *children) {
            if (child->node == nullptr || child->node == result) continue;
            // Position and scale are copied onto the child's node on every call, so later changes
            // to the image reach the render tree only through another call.
            child->node->setPosition(child->position);
            child->node->setScale(child->scaleX);
            appendChildNode(result, child->node);
        }
    }
    bounds();
    return result;
}

void GameImage::update(float dt) {
    // A frozen image stops its motor, its animation and its noise together.
    if (frozenCount > 0) return;
    if (motor != nullptr) motor->step(dt);
    // Only nodes with the animated-sprite type id are advanced; other nodes get no update call.
    if (node != nullptr && node->typeId() == gameImageAnimatedSpriteType) node->update(dt);
    if (noiseAmount == 0) return;
    // The noise time advances by dt times the speed, so with a speed of 1 a 0.016 second frame
    // moves it 0.016.
    noiseTime += double(dt) * double(noiseSpeed);
    const double at = double(noisePhase) + noiseTime;
    noiseOffset.x = float(PuxNoise1D(at, 0.5) * double(noiseAmount));
    // The y offset is sampled 1000 further along the same noise curve, so the two axes do not move
    // in step.
    noiseOffset.y = float(PuxNoise1D(at + 1000.0, 0.5) * double(noiseAmount));
}

// The translation sums position, noise offset, offset and the caller's point; children are drawn
// with (0, 0) because the parent's transform is already on the stack.
void GameImage::render(PuxPoint at) {
    if (hiddenCount != 0) return;
    const float x = position.x + noiseOffset.x + offset.x + at.x;
    const float y = position.y + noiseOffset.y + offset.y + at.y;
    const float sx = popScale * scaleX;
    const float sy = popScale * scaleY;
    if (scissor != 0) {
        // The viewport is set from the scissor rectangle before drawing and reset to the design
        // size after the pop.
        PuxSetViewport(int32_t(scissorRect[0]), int32_t(scissorRect[1]), int32_t(scissorRect[2]),
                       int32_t(scissorRect[3]));
    }
    PuxMatrixStackPush();
    PuxMatrixTranslate(x, y);
    // Without a scissor the matrix is T·R·S, so an unequal scale stretches along the image's own
    // rotated axes; with one it is T·S·R, and the rotation happens inside the stretched frame.
    if (scissor == 0) {
        if (rotation != 0) PuxMatrixRotate(rotation);
        scaleTop(sx, sy);
    } else {
        scaleTop(sx, sy);
        if (rotation != 0) PuxMatrixRotate(rotation);
    }
    if (node != nullptr) node->render();
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->render(PuxPoint(0, 0));
    }
    // A scissored image also gets a blue outline of its cached bounds, drawn under the image's
    // full transform.
    if (scissor != 0) drawRectOutline(cachedBounds, PuxColor{0, 0, 1, 1});
    PuxMatrixStackPop();
    if (scissor != 0) {
        PuxPoint design{0, 0};
        PuxGetDesignSize(&design, 0);
        PuxSetViewport(0, 0, int32_t(design.x), int32_t(design.y));
    }
}

// An absolute value is stored as the image's alpha and shown as is; children always get the raw
// value as relative, so each multiplies it by its own stored alpha. A parent set to 0.5 with a
// child whose alpha is 0.8 shows the child at 0.4.
void GameImage::setAlpha(float value, bool relative) {
    // An image without a node returns here, so its children are not updated either.
    if (node == nullptr) return;
    float shown = value;
    if (relative) {
        shown = value * alpha;
    } else {
        alpha = value;
    }
    node->setAlpha(shown);
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setAlpha(value, true);
    }
}

void GameImage::setColor(PuxColor colour) {
    // A locked image ignores the colour for itself and for its whole subtree, because the
    // recursion happens only past this check.
    if (colorLocked != 0) return;
    if (node != nullptr) node->setColor(colour);
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setColor(colour);
    }
}

// Alignment and render group reach only the image's own node, not its children.
void GameImage::setAlign(uint32_t flags) {
    if (node != nullptr) node->setAlignment(flags);
}

void GameImage::setRenderGroup(uint32_t flags) {
    if (node != nullptr) node->setRenderFlags(flags);
}

void GameImage::setFilter(uint32_t flag) {
    if (node != nullptr) node->setLinearFilter(flag != 0);
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setFilter(flag);
    }
}

void GameImage::setRotation(float degrees) {
    rotation = degrees;
}

void GameImage::setSortOrder(int32_t order) {
    sortOrder = order;
}

void GameImage::setTouchable(uint8_t flag) {
    touchOff = flag;
}

void GameImage::setOffsetNoise(float amount) {
    noiseAmount = amount;
    // Each call resets the speed to 1, so a speed set earlier is lost.
    noiseSpeed = 1.0f;
    // The phase is a random point from 0 to 1000 whatever the platform's rand() range.
    noisePhase = float(double(std::rand()) / double(RAND_MAX) * 1000.0);
}

// Answers a retained error object for a non-text image, or null after replacing the text and
// refreshing the bounds.
PuxObject* GameImage::replaceText(PuxString* text) {
    PuxTextSprite* sprite = textSpriteOf(node);
    if (sprite == nullptr) return PuxRetain(PuxErrorWithFormat("Image is not a text image."));
    sprite->setText(text);
    bounds();
    return nullptr;
}

void GameImage::setTextDropShadow(PuxPoint shadowOffset, PuxColor colour, int32_t mode) {
    // The mode is shifted up by one for the sprite. Children are visited even when this image is
    // not text, so a group passes the style to the text images below it.
    if (PuxTextSprite* sprite = textSpriteOf(node)) sprite->setDropShadow(mode + 1, shadowOffset, colour);
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setTextDropShadow(shadowOffset, colour, mode);
    }
}

void GameImage::setTextOutline(PuxColor colour, float outlineSize, int32_t mode) {
    if (PuxTextSprite* sprite = textSpriteOf(node)) sprite->setOutline(mode + 1, colour, outlineSize);
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setTextOutline(colour, outlineSize, mode);
    }
}

void GameImage::setStrikethrough(PuxColor colour, float inset) {
    if (PuxTextSprite* sprite = textSpriteOf(node)) sprite->setStrikethrough(colour, inset);
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setStrikethrough(colour, inset);
    }
}

void GameImage::setTextClip(int32_t visibleCharacters) {
    if (PuxTextSprite* sprite = textSpriteOf(node)) {
        // Zero or a negative count shows the whole text: -1 becomes 99999 visible characters.
        sprite->visibleQuadLimit = visibleCharacters > 0 ? visibleCharacters : gameImageAllCharacters;
        // The mesh is flagged as changed so that the sprite rebuilds its quads with the new limit.
        sprite->meshChanged = true;
    }
    if (children != nullptr) {
        for (GameImage* child : *children)
            child->setTextClip(visibleCharacters);
    }
}

// Answers a retained string. A frame name is preferred to the texture name, and a text image shows
// at most its first 10 bytes in quotes.
PuxString* GameImage::description() {
    if (node != nullptr && node->typeId() == PuxTypeImage) {
        auto* image = static_cast<PuxImage*>(node);
        PuxString* name = image->frameName != nullptr ? image->frameName : image->textureName;
        if (name != nullptr) return PuxRetain(PuxStringWithFormat("Image %d (%s)", id, name->cString()));
        return PuxRetain(PuxStringWithFormat("Image %d (?)", id));
    }
    if (PuxTextSprite* sprite = textSpriteOf(node)) {
        PuxString* text = sprite->text();
        return PuxRetain(
            PuxStringWithFormat("Image %d (\"%.10s\")", id, text != nullptr ? text->cString() : ""));
    }
    if (debugName != nullptr) return PuxRetain(PuxStringWithFormat("Image %d (%s)", id, debugName));
    return PuxRetain(PuxStringWithFormat("Image %d", id));
}

GameImageTable::GameImageTable() {
    // The table starts with at least 8 buckets and grows once it holds more entries than buckets.
    entries.max_load_factor(1.0f);
    entries.rehash(8);
}

GameImageTable::~GameImageTable() {
    // Parent links may form a cycle (A under B under A); the children lists are let go first so
    // that such images do not keep each other alive once the scene is gone.
    for (auto& entry : entries)
        entry.second->children = PuxRelease(entry.second->children);
    // Each table reference is dropped only after every children list has been let go.
    for (auto& entry : entries)
        PuxRelease(entry.second);
}

// The image is answered without retaining it, so the caller must not keep it past its removal.
GameImage* GameImageTable::find(int32_t id) const {
    const auto found = entries.find(id);
    return found != entries.end() ? found->second : nullptr;
}

bool GameImageTable::insert(int32_t id, GameImage* image) {
    // A duplicate id or a null image is refused without retaining; each stored entry holds exactly
    // one reference.
    if (image == nullptr || !entries.emplace(id, image).second) return false;
    PuxRetain(image);
    return true;
}

void GameImageTable::remove(int32_t id) {
    const auto found = entries.find(id);
    if (found == entries.end()) return;
    GameImage* image = found->second;
    // The entry is erased before the release, so the table does not hold the image's pointer when
    // the release frees it.
    entries.erase(found);
    PuxRelease(image);
}
