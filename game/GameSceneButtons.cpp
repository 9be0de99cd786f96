// The game scene's screen buttons: making them with their ids and priorities, finding the one
// under a point through the chain of images that places it, and finding one by id. The pointer
// handlers that drive them live in GameSceneInput.cpp.
#include "game/ButtonData.h"
#include "game/GameImage.h"
#include "game/GameScene.h"

#include "engine/foundation/PuxList.h"

#include <algorithm>

ButtonData::~ButtonData() {
    Sprig::releaseValue(&closure);
    Sprig::releaseValue(&boundValue);
}

namespace {

// A hidden image, or one with touches turned off, keeps itself and its subtree out of the hit test.
bool imageHidden(const GameImage* image) {
    return image->hiddenCount != 0 || image->touchOff != 0;
}

bool between(float value, float edge1, float edge2) {
    return value >= std::min(edge1, edge2) && value <= std::max(edge1, edge2);
}

} // namespace

int32_t GameScene::createButton(const Sprig::Value& boundValue, int32_t imageId, int32_t parentId,
                                const Sprig::Value& closure) {
    if (buttonList == nullptr) buttonList = PuxNewKept<PuxList<ButtonData*>>();
    PuxRef<ButtonData> button;
    button.adopt(PuxNewKept<ButtonData>());
    button->id = buttonIdRange.take();
    button->parentId = parentId;
    button->imageId = imageId;
    button->closure = closure;
    button->boundValue = boundValue;
    Sprig::retainValue(&button->closure);
    Sprig::retainValue(&button->boundValue);
    const GameImage* image = findImage(imageId);
    button->priority = image != nullptr ? image->sortOrder : 0;

    // Descending priority; among equals the newest goes last.
    PuxList<ButtonData*>::Node* before = buttonList->head;
    while (before != nullptr && before->object->priority >= button->priority)
        before = before->next;
    buttonList->insertObjectBefore(button.get(), before);
    return button->id;
}

ButtonData* GameScene::findButton(int32_t id) {
    if (buttonList == nullptr) return nullptr;
    for (ButtonData* button : *buttonList)
        if (button->id == id) return button;
    return nullptr;
}

ButtonData* GameScene::findButtonAt(PuxPoint point, PuxPoint* localPoint) {
    if (buttonList == nullptr) return nullptr;
    ButtonData* found = nullptr;
    PuxPoint foundCorner = {0, 0};
    for (ButtonData* button : *buttonList) {
        // The ancestors place the button: their positions add up, the last one's scale applies.
        PuxPoint offset = {0, 0};
        PuxPoint scale = {1.0f, 1.0f};
        bool hidden = false;
        // A chain that loops back on itself is cut at the image count.
        int32_t steps = imageList != nullptr ? imageList->count() + 1 : 1;
        for (GameImage* ancestor = findImage(button->parentId); ancestor != nullptr && steps-- > 0;
             ancestor = ancestor->parentId != 0 ? findImage(ancestor->parentId) : nullptr) {
            if (imageHidden(ancestor)) {
                hidden = true;
                break;
            }
            offset.x += ancestor->position.x;
            offset.y += ancestor->position.y;
            scale = {ancestor->scaleX, ancestor->scaleY};
        }
        if (hidden) continue;

        GameImage* image = findImage(button->imageId);
        if (image == nullptr || imageHidden(image)) continue;
        const PuxRect bounds = image->bounds();
        const PuxPoint corner = {
            (image->position.x + bounds.origin.x) * scale.x + offset.x + button->hitOffset.x,
            (image->position.y + bounds.origin.y) * scale.y + offset.y + button->hitOffset.y};
        const PuxPoint farCorner = {
            (image->position.x + bounds.corner.x) * scale.x + offset.x + button->hitSize.x,
            (image->position.y + bounds.corner.y) * scale.y + offset.y + button->hitSize.y};
        if (!between(point.x, corner.x, farCorner.x) || !between(point.y, corner.y, farCorner.y)) continue;
        if (found != nullptr && button->priority < found->priority) continue;
        found = button;
        foundCorner = corner;
    }
    if (found != nullptr && localPoint != nullptr)
        *localPoint = {point.x - foundCorner.x, point.y - foundCorner.y};
    return found;
}
