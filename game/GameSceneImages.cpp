// The game scene's images: ids, the table and the draw-ordered list, creating images from nodes
// or from frame names, deleting whole subtrees with the buttons laid over them, parenting, and
// the motors that fade, tint, move, scale, pop and wiggle an image.
#include "game/GameScene.h"

#include "game/ButtonData.h"
#include "game/GameImage.h"
#include "game/GameSheetImage.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxRenderNode.h"

#include <algorithm>
#include <vector>

namespace {

// Bit of a motor operation's easing argument that makes the motor loop; the low byte is the curve.
constexpr int32_t gameImageLoopBit = 0x100;

// Ids of the images whose deletion is under way: a parent cycle (A under B under A) must not
// delete the same image again from inside its own deletion.
std::vector<int32_t> gameImagesBeingDeleted;

bool beingDeleted(int32_t id) {
    return std::find(gameImagesBeingDeleted.begin(), gameImagesBeingDeleted.end(), id) !=
           gameImagesBeingDeleted.end();
}

bool boundTo(const ButtonData* button, int32_t imageId) {
    return button->parentId == imageId || button->imageId == imageId;
}

// A value motor set up from an easing argument: its curve from the low byte, looping with 0x100.
PuxMotor* applyLoopBit(PuxMotor* motor, int32_t easing) {
    if ((easing & gameImageLoopBit) != 0) motor->setLoop(true);
    return motor;
}

// The image of the name, null when it adds nothing, or an error object.
PuxObject* frameImage(PuxString* sheet, PuxObject* name) {
    if (name == nullptr || PuxIsError(name) || !name->isString())
        return PuxErrorWithFormat("Image name is null");
    return GameLoadSheetImage(sheet, static_cast<PuxString*>(name), false);
}

// Takes every button bound to the image out of the list; the one under the pointer first hears
// that the pointer left it when `tellHovered` is set.
void removeButtonsOf(GameScene* scene, int32_t id, bool tellHovered) {
    for (;;) {
        if (scene->buttonList == nullptr) return;
        ButtonData* found = nullptr;
        for (ButtonData* button : *scene->buttonList)
            if (boundTo(button, id)) {
                found = button;
                break;
            }
        if (found == nullptr) return;
        PuxRef<ButtonData> keep(found);
        if (found->id == scene->hoverButtonId && scene->hoverButtonId != 0) {
            scene->hoverButtonId = 0;
            if (tellHovered)
                GameCallButtonClosure(found->closure, found->boundValue, GameButtonLeave, PuxPoint(0, 0), 0);
        }
        // The closure may have changed the list; the search starts over either way.
        if (scene->buttonList != nullptr) scene->buttonList->removeObject(found);
    }
}

// Whether the image is the root or lies below it in the children lists.
bool inSubtree(GameImage* root, GameImage* image) {
    if (root == image) return true;
    if (root->children == nullptr) return false;
    for (GameImage* child : *root->children)
        if (inSubtree(child, image)) return true;
    return false;
}

} // namespace

void GameScene::createImageContainers() {
    if (imageTable == nullptr) imageTable = PuxNewKept<GameImageTable>();
    if (imageList == nullptr) imageList = PuxNewKept<PuxList<GameImage*>>();
    if (buttonList == nullptr) buttonList = PuxNewKept<PuxList<ButtonData*>>();
}

void GameScene::releaseImageContainers() {
    buttonList = PuxRelease(buttonList);
    imageList = PuxRelease(imageList);
    imageTable = PuxRelease(imageTable);
}

int32_t GameScene::addImage(int32_t kind, PuxRenderNode* node, PuxPoint position) {
    if (node == nullptr) return 0;
    const int32_t id = imageIdRange.take();
    PuxRef<GameImage> image;
    image.adopt(PuxNewKept<GameImage>());
    image->setNode(node);
    image->id = id;
    image->position = position;
    image->kind = kind;
    insertImageSorted(image.get());
    if (imageTable != nullptr) imageTable->insert(id, image.get());
    return id;
}

int32_t GameScene::createImage(PuxString* sheet, PuxObject* names, PuxPoint position, float frameRate) {
    // The names come as an array of strings, or as an array of any objects from a reader.
    auto* strings = dynamic_cast<PuxArray<PuxString*>*>(names);
    auto* objects = dynamic_cast<PuxArray<PuxObject*>*>(names);
    if (strings == nullptr && objects == nullptr) return 0;
    const int32_t count = strings != nullptr ? strings->count() : objects->count();
    auto nameAt = [&](int32_t index) -> PuxObject* {
        return strings != nullptr ? strings->objectAtIndex(index) : objects->objectAtIndex(index);
    };
    const int32_t id = imageIdRange.take();
    PuxRenderNode* node = nullptr;
    // The sprite factory hands over its one reference.
    PuxRef<PuxRenderNode> sprite;
    if (frameRate != 0) {
        PuxArray<PuxString*>* frameNames = strings;
        if (frameNames == nullptr) {
            frameNames = PuxNew<PuxArray<PuxString*>>();
            for (int32_t i = 0; i < count; i++) {
                PuxObject* name = nameAt(i);
                if (name != nullptr && name->isString()) frameNames->addObject(static_cast<PuxString*>(name));
            }
        }
        PuxObject* made =
            PuxAnimatedSprite::spriteWithImage(frameRate, PuxNew<PuxString>("temp"), sheet, frameNames);
        if (made == nullptr || PuxIsError(made)) {
            PuxLogError("%s", PuxErrorMessage(made));
            return 0;
        }
        sprite.adopt(static_cast<PuxRenderNode*>(made));
        node = sprite.get();
    } else {
        node = PuxRenderNode::create();
        for (int32_t i = 0; i < count; i++) {
            PuxObject* image = frameImage(sheet, nameAt(i));
            if (image == nullptr) continue;
            if (PuxIsError(image)) {
                PuxLogError("%s", PuxErrorMessage(image));
                return 0;
            }
            if ((image->type & PuxRenderObjectFlag) == 0) {
                PuxLogWarning("Non-PuxRenderObject %s added to PuxrenderNode.", image->className());
                continue;
            }
            if (node->children == nullptr) node->children = PuxNewKept<PuxList<PuxRenderNode*>>();
            node->children->addObject(static_cast<PuxRenderNode*>(image));
        }
    }
    PuxRef<GameImage> image;
    image.adopt(PuxNewKept<GameImage>());
    image->setNode(node);
    image->id = id;
    image->position = position;
    image->kind = GameImageSprite;
    insertImageSorted(image.get());
    if (imageTable != nullptr) imageTable->insert(id, image.get());
    return id;
}

GameImage* GameScene::findImage(int32_t id) {
    return imageTable != nullptr ? imageTable->find(id) : nullptr;
}

void GameScene::insertImageSorted(GameImage* image) {
    if (image == nullptr || imageList == nullptr) return;
    if (imageList->count() == 0) {
        imageList->addObject(image);
        return;
    }
    if (imageList->count() == 1 && imageList->head->object == image) return;
    if (buttonList != nullptr) {
        for (ButtonData* button : *buttonList)
            if (boundTo(button, image->id)) button->priority = image->sortOrder;
    }
    PuxRef<GameImage> keep(image);
    imageList->removeObject(image);
    PuxList<GameImage*>::Node* before = imageList->head;
    while (before != nullptr && before->object->sortOrder <= image->sortOrder)
        before = before->next;
    imageList->insertObjectBefore(image, before);
}

void GameScene::deleteImage(int32_t id) {
    if (id == 0 || beingDeleted(id)) return;
    gameImagesBeingDeleted.push_back(id);
    removeButtonsOf(this, id, true);

    deleteImageChildren(id);

    GameImage* image = findImage(id);
    if (image == nullptr && imageList != nullptr) {
        for (GameImage* candidate : *imageList)
            if (candidate->id == id) {
                image = candidate;
                break;
            }
    }
    if (image != nullptr) {
        PuxRef<GameImage> keep(image);
        if (image->parentId != 0) {
            if (GameImage* parent = findImage(image->parentId)) {
                image->scaleX = 1.0f;
                image->scaleY = 1.0f;
                image->setAlpha(1.0f, false);
                parent->removeChild(image);
            }
        }
        if (imageTable != nullptr && imageTable->find(id) == image) imageTable->remove(id);
        if (imageList != nullptr) imageList->removeObject(image);
    }
    gameImagesBeingDeleted.erase(std::find(gameImagesBeingDeleted.begin(), gameImagesBeingDeleted.end(), id));
}

void GameScene::deleteImageObject(GameImage* image) {
    if (image != nullptr) deleteImage(image->id);
}

void GameScene::deleteImageChildren(int32_t id) {
    if (id == 0) return;
    for (;;) {
        if (imageList == nullptr) return;
        GameImage* child = nullptr;
        for (GameImage* candidate : *imageList)
            if (candidate->parentId == id && !beingDeleted(candidate->id)) {
                child = candidate;
                break;
            }
        if (child == nullptr) return;
        PuxRef<GameImage> keep(child);
        deleteImage(child->id);
        // An image whose id the table no longer names still leaves the list.
        if (imageList != nullptr) imageList->removeObject(child);
    }
}

void GameScene::detachImage(int32_t id) {
    if (id == 0) return;
    removeButtonsOf(this, id, false);
    if (GameImage* image = findImage(id)) image->detached = 1;
}

puxstatus GameScene::setImageParent(int32_t parentId, int32_t childId) {
    if (parentId == childId) return PuxStatusOk;
    GameImage* parent = findImage(parentId);
    GameImage* child = findImage(childId);
    if (parent == nullptr || child == nullptr) return PuxStatusOk;
    // Bounds, drawing and the settings walk the children lists: a link that closes a loop would
    // never end, so an image is never put under one of its own descendants.
    if (inSubtree(child, parent)) return PuxStatusOk;
    // An image has one parent: leaving the earlier one takes it out of that children list, or
    // it would be drawn twice and keep widening the earlier parent's bounds.
    if (child->parentId != 0 && child->parentId != parent->id) {
        if (GameImage* oldParent = findImage(child->parentId)) oldParent->removeChild(child);
    }
    child->parentId = parent->id;
    parent->addChild(child);
    return PuxStatusOk;
}

bool GameScene::setImageScissor(int32_t id, const float rectangle[4]) {
    GameImage* image = findImage(id);
    if (image == nullptr) return false;
    std::copy(rectangle, rectangle + 4, image->scissorRect);
    const bool on = rectangle[0] != 0 || rectangle[1] != 0 || rectangle[2] != 0 || rectangle[3] != 0;
    image->scissor = on ? 1 : 0;
    return on;
}

void GameScene::setImageHidden(int32_t id, bool hidden) {
    if (GameImage* image = findImage(id)) image->hiddenCount = hidden ? 1 : 0;
}

void GameScene::imagePushPopFrozen(bool push) {
    if (imageList == nullptr) return;
    for (GameImage* image : *imageList)
        image->frozenCount += push ? 1 : -1;
}

void GameScene::imagePushPopHidden(bool push) {
    if (imageList == nullptr) return;
    for (GameImage* image : *imageList)
        image->hiddenCount += push ? 1 : -1;
}

void GameScene::updateImages(float dt) {
    if (imageList == nullptr) return;
    // A motor's end or an animation event may change the list: walk a held copy.
    std::vector<PuxRef<GameImage>> images;
    images.reserve(size_t(imageList->count()));
    for (GameImage* image : *imageList)
        images.emplace_back(image);
    for (const PuxRef<GameImage>& image : images)
        image->update(dt);
}

// The four from-to motors hold the image through their update function, so that an image deleted
// mid-animation lives until its motor is dropped.
void GameScene::imageAlphaFromTo(int32_t id, int32_t easing, float time, float from, float to,
                                 bool deleteWhenDone) {
    GameImage* image = findImage(id);
    if (image == nullptr) return;
    const float start = from == -1.0f ? image->alpha : from;
    PuxRef<GameImage> held(image);
    PuxMotor* motor = PuxMotor::valueMotor(
        easing & 0xff, time, start, to, [held](float value) { held->setAlpha(value, false); },
        [id, deleteWhenDone] {
            if (deleteWhenDone && CurrentGameScene != nullptr) CurrentGameScene->deleteImage(id);
        });
    applyLoopBit(motor, easing);
}

void GameScene::imageColorFromTo(int32_t id, int32_t easing, float time, PuxColor from, PuxColor to) {
    GameImage* image = findImage(id);
    if (image == nullptr) return;
    PuxRef<GameImage> held(image);
    PuxMotor* motor = PuxMotor::float4ValueMotor(easing & 0xff, time, from, to, [held](PuxColor value) {
        PuxLogDebug("%s = (%g,%g,%g,%g)", "value", double(value.r), double(value.g), double(value.b),
                    double(value.a));
        held->setColor(value);
    });
    applyLoopBit(motor, easing);
}

void GameScene::imageMoveFromTo(int32_t id, int32_t easing, float time, PuxPoint from, PuxPoint to) {
    GameImage* image = findImage(id);
    if (image == nullptr) return;
    PuxRef<GameImage> held(image);
    PuxMotor::pointValueMotor(easing, time, from, to, [held](PuxPoint value) { held->position = value; });
}

void GameScene::imageScaleFromTo(int32_t id, int32_t easing, float time, float from, float to) {
    GameImage* image = findImage(id);
    if (image == nullptr) return;
    const float start = from == -1.0f ? image->scaleX : from;
    PuxRef<GameImage> held(image);
    PuxMotor* motor = PuxMotor::valueMotor(
        easing & 0xff, time, start, to,
        [held](float value) {
            held->scaleX = value;
            held->scaleY = value;
        },
        nullptr);
    applyLoopBit(motor, easing);
}

// The quick pop and the wiggle drive the image's own motor, which the image's update steps; the
// functions need no reference, since the image owns the motor.
void GameScene::imageQuickPop(int32_t id, float amount, float time) {
    if (id == 0) return;
    GameImage* image = findImage(id);
    if (image == nullptr) return;
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initValue(
        PuxEasePunch, time, 1.0f, amount, [image](float value) { image->popScale = value; },
        [image] { image->popScale = 1.0f; });
    image->setMotor(motor, false);
}

void GameScene::imageWiggle(int32_t id, float time, float extent, int32_t repeatCount) {
    if (id == 0) return;
    GameImage* image = findImage(id);
    if (image == nullptr) return;
    if (time <= 0) {
        image->setMotor(nullptr, false);
        return;
    }
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initPointValue(PuxEaseWiggle, time, PuxPoint(0, 0), PuxPoint(extent, extent),
                          [image](PuxPoint value) { image->offset = value; });
    motor->setOnFinish([image] { image->offset = PuxPoint(0, 0); });
    if (repeatCount != 0) {
        motor->setRepeatCount(repeatCount);
    } else {
        motor->setLoop(true);
    }
    image->setMotor(motor, false);
}
