// How an entity looks and how it is drawn: the costume layers loaded from animation files, sheet
// images, scene images and tiles, the named animations with their facing suffixes and remap, the
// images attached to the entity, the motors that tween its alpha, rotation, scale and render
// offset, and its drawing in the map's three object passes.

#include "game/world/Entity.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxMotor.h"
#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/GameSheetImage.h"
#include "game/Settings.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The index of "show_colliders" among the settings' layer flags.
constexpr int ShowCollidersFlag = 15;
// The frame rate of costume animations, which carry no timing of their own.
constexpr float CostumeFramesPerSecond = 10.0f;
// The pulse: a punch from 1 to the amount over a quarter second.
constexpr int32_t PulseEasing = PuxEasePunch;
constexpr float PulseSeconds = 0.25f;
// Easing words: the type in the low byte, and the bit that loops the motor.
constexpr int32_t EasingTypeMask = 0xFF;
constexpr int32_t EasingLoopBit = 0x100;
// The attachments drawn in each pass: 0-2 with the body, 3-5 in pass 3, 6-8 in pass 4.
constexpr int32_t AttachmentsPerPass = 3;
// The debug path's marker fades by a tenth per point, from a half to a tenth.
constexpr float DebugMarkerFirstAlpha = 0.5f;
constexpr float DebugMarkerAlphaStep = 0.1f;
constexpr float DebugMarkerLowestAlpha = 0.1f;
// The collider cross reaches 5 pixels each way.
constexpr float ColliderCrossPixels = 5.0f;

constexpr PuxColor Red{1, 0, 0, 1};

PuxObject* okStatus() {
    return PuxErrorFromStatus(PuxStatusOk);
}

PuxObject* errorStatus() {
    return PuxErrorFromStatus(PuxStatusError);
}

bool validLayer(int32_t layer) {
    return layer >= 0 && layer < EntityLayerCount;
}

bool isEmpty(PuxString* text) {
    return text == nullptr || text->length == 0;
}

// The animation suffix of a direction bit; null for anything else.
const char* directionSuffix(int32_t direction) {
    switch (direction) {
    case EntityDirectionRight:
        return "right";
    case EntityDirectionLeft:
        return "left";
    case EntityDirectionFront:
        return "front";
    case EntityDirectionBack:
        return "back";
    default:
        return nullptr;
    }
}

// The remap's text for the name, or the name itself.
PuxString* remapped(PuxDictionary* remap, PuxString* name) {
    if (remap == nullptr || name == nullptr) return name;
    return remap->stringForKey(name->cString(), name);
}

// A new sprite that wraps the node, set up as the main layer's sprites are; kept by the caller.
PuxAnimatedSprite* mainLayerSprite(PuxRenderNode* node) {
    PuxAnimatedSprite* sprite = PuxAnimatedSprite::spriteWithNode(node);
    if (sprite == nullptr) return nullptr;
    sprite->setLinearFilter(false);
    sprite->setCentered(true);
    return sprite;
}

// The script closure a motor calls when it finishes, held with an external reference for as long
// as the motor keeps its finish function.
class EntityMotorCallback {
public:
    explicit EntityMotorCallback(const Sprig::Value& value) : closure(value) { Sprig::retainValue(&closure); }
    ~EntityMotorCallback() { Sprig::releaseValue(&closure); }
    EntityMotorCallback(const EntityMotorCallback&) = delete;
    EntityMotorCallback& operator=(const EntityMotorCallback&) = delete;

    void call() const {
        Sprig::Value result{};
        PuxSprigCallClosure(&result, closure.closure());
    }

private:
    Sprig::Value closure;
};

// Empties a motor slot. The motor may be stepping right now, or be next in the entity update's
// list of motors (a finishing motor's callback may start another tween): it does nothing more and
// lives until the pool drains.
void dropMotor(PuxMotor*& slot) {
    PuxMotor* old = std::exchange(slot, nullptr);
    if (old == nullptr) return;
    old->finished = true;
    PuxAutorelease(old);
}

// Replaces the motor of the slot by a new value motor from `from` to `to` whose values go to the
// setter; the callback, when it is a closure, is called at the finish.
void startValueMotor(Entity& entity, EntityMotorSlot slot, int32_t easing, float duration, float from,
                     float to, const Sprig::Value& callback, std::function<void(float)> setter) {
    dropMotor(entity.motors[slot]);
    auto* motor = PuxNewKept<PuxMotor>();
    if (motor == nullptr) return;
    motor->initValue(easing & EasingTypeMask, duration, from, to, std::move(setter), nullptr);
    if ((easing & EasingLoopBit) != 0) motor->setLoop(true);
    std::shared_ptr<EntityMotorCallback> finish;
    if (callback.type == Sprig::TypeClosure) finish = std::make_shared<EntityMotorCallback>(callback);
    motor->setOnFinish([finish] {
        if (finish != nullptr) finish->call();
    });
    entity.motors[slot] = motor;
}

// Pushes the matrix and moves to the entity's drawing point (position plus render offset, in
// pixels).
void pushAtEntity(const Entity& entity) {
    PuxMatrixStackPush();
    PuxMatrixTranslate((entity.position.x + entity.renderOffset.x) * MapTilePixels,
                       (entity.position.y + entity.renderOffset.y) * MapTilePixels);
}

// Attachments first to first + 2, in their own frame at the entity without scale or rotation.
void renderAttachmentPass(const Entity& entity, int32_t first) {
    bool pushed = false;
    for (int32_t slot = first; slot < first + AttachmentsPerPass; slot++) {
        GameImage* image = entity.attachments[slot];
        if (image == nullptr) continue;
        if (!pushed) {
            pushAtEntity(entity);
            pushed = true;
        }
        image->render(PuxPoint{0, 0});
    }
    if (pushed) PuxMatrixStackPop();
}

} // namespace

// --- Costumes and images -----------------------------------------------------------------------

PuxObject* Entity::setCostume(int32_t layer, PuxString* newCostumeName, PuxString* sheetName,
                              PuxString* fileName) {
    if (!validLayer(layer)) return errorStatus();
    if (newCostumeName == nullptr && sheetName == nullptr && fileName == nullptr) {
        layers[layer] = PuxRelease(layers[layer]);
        return okStatus();
    }

    PuxString* sheet = sheetName;
    PuxString* file = fileName;
    if (file != nullptr && file->indexOfCharacter(':') >= 0) {
        PuxArray<PuxString*>* names = file->splitByChar(':');
        if (names == nullptr || names->count() != 2) return errorStatus();
        sheet = names->objectAtIndex(0);
        file = names->objectAtIndex(1);
    }
    // A sheet of the file's own name wins over the one given.
    if (file != nullptr && PuxResourceExists(PuxStringWithFormat("%@.png", file))) sheet = file;

    if (layer == EntityMainLayer) {
        hasCostume = 0;
        PuxAssign(costumeName, newCostumeName);
        PuxAssign(costumeFile, file);
        PuxAssign(costumeSheet, sheet);
    }

    layers[layer] = PuxRelease(layers[layer]);
    // Without a file there is nothing to load: the layer stays empty like any failed load.
    PuxObject* loaded =
        file != nullptr
            ? PuxAnimatedSprite::spriteFromFile(CostumeFramesPerSecond, PuxStringWithFormat("%@.json", file),
                                                file, sheet, false)
            : nullptr;
    if (loaded == nullptr || PuxIsError(loaded))
        return PuxErrorWithFormat("Image '%@' not found", file != nullptr ? file : newCostumeName);

    auto* sprite = static_cast<PuxAnimatedSprite*>(loaded);
    sprite->setLinearFilter(false);
    sprite->setCentered(true);
    layers[layer] = sprite;
    layerAnimations[layer] = PuxRelease(layerAnimations[layer]);
    if (layer == EntityMainLayer) hasCostume = 1;
    return okStatus();
}

PuxObject* Entity::setImage(PuxString* sheetName, PuxString* imageName) {
    hasCostume = 0;
    for (PuxAnimatedSprite*& layer : layers)
        layer = PuxRelease(layer);

    PuxString* sheet = sheetName;
    PuxString* name = imageName;
    if (name != nullptr && name->indexOfCharacter(':') >= 0) {
        const auto [before, after] = name->splitAtFirst(':');
        sheet = before;
        name = after;
    }
    if (isEmpty(name)) return PuxErrorWithFormat("Missing image name");

    PuxObject* image = GameLoadSheetImage(sheet, name, false);
    if (PuxIsError(image) && image != nullptr) return PuxPassError(image);
    // Only a render node can be drawn as the layer.
    PuxAnimatedSprite* sprite = nullptr;
    if (image != nullptr && image->typeId() == uint32_t(PuxTypeImage))
        sprite = mainLayerSprite(static_cast<PuxImage*>(image));
    if (sprite == nullptr) return PuxErrorWithFormat("Image '%@' not found.", name);
    layers[EntityMainLayer] = sprite;
    return okStatus();
}

PuxObject* Entity::setImageById(int32_t imageId) {
    GameImage* image = CurrentGameScene != nullptr ? CurrentGameScene->findImage(imageId) : nullptr;
    if (image == nullptr) return PuxErrorWithFormat("Image %d not found.", imageId);
    costumeSheet = PuxRelease(costumeSheet);
    costumeName = PuxRelease(costumeName);
    costumeFile = PuxRelease(costumeFile);
    layers[EntityMainLayer] = PuxRelease(layers[EntityMainLayer]);
    layers[EntityMainLayer] = mainLayerSprite(image->makeRenderNode());
    hasCostume = 0;
    mainLayerIsImage = 1;
    return okStatus();
}

PuxObject* Entity::setImageByTid(int32_t tileId) {
    Map* current = Map::getCurrent();
    PuxObject* image = current != nullptr ? current->tileImage(tileId) : nullptr;
    if (image != nullptr && PuxIsError(image)) return PuxPassError(image);
    if (image == nullptr || image->typeId() != uint32_t(PuxTypeImage))
        return PuxErrorWithFormat("Can't find tid %d", tileId);
    costumeSheet = PuxRelease(costumeSheet);
    costumeName = PuxRelease(costumeName);
    costumeFile = PuxRelease(costumeFile);
    layers[EntityMainLayer] = PuxRelease(layers[EntityMainLayer]);
    layers[EntityMainLayer] = mainLayerSprite(static_cast<PuxImage*>(image));
    hasCostume = 0;
    return okStatus();
}

// --- Animations --------------------------------------------------------------------------------

PuxObject* Entity::playAnimation(int32_t layer, PuxString* animationName, bool looping, int32_t direction) {
    if (disabled != 0) return okStatus();
    if (!validLayer(layer) || layers[layer] == nullptr || isEmpty(animationName)) return errorStatus();
    PuxAnimatedSprite* sprite = layers[layer];

    PuxString* name = animationName;
    if (name->cString()[0] == '*') {
        name = name->substringFrom(1);
        looping = true;
    }
    // An empty name (or a bare "*") names no animation: the facing suffix alone ("_left") would
    // play whatever happens to carry that name.
    if (isEmpty(name)) return errorStatus();
    name = remapped(animationRemap, name);
    if (name == nullptr || (name->length > 0 && name->cString()[0] == '-')) return okStatus();

    if (!sprite->hasAnimation(name)) {
        const char* suffix = directionSuffix(direction != 0 ? direction : facing);
        if (suffix != nullptr)
            name = PuxStringWithFormat("%@_%@", name, remapped(animationRemap, PuxStringIntern(suffix)));
    }
    name = remapped(animationRemap, name);
    if (!sprite->hasAnimation(name))
        return PuxErrorWithFormat("Animation %@: %@ not found.", this->name, name);

    sprite->playAnimation(name, looping, true);
    PuxAssign(layerAnimations[layer], name);
    // A played animation is a success, whatever the sprite's own answer was.
    return okStatus();
}

void Entity::playStand(int32_t direction, PuxString* animationName, bool looping) {
    if (knockbackTimer != 0 || disabled != 0 || !hasCostume) return;
    if (direction == 0) direction = facing;
    vector = PuxPoint{0, 0};
    playAnimation(EntityMainLayer, animationName != nullptr ? animationName : PuxStringIntern("stand"),
                  looping, direction);
    facing = direction;
    standCountdown = 0;
    facingDirty = 1;
    // A running search goes on; only the paths are let go.
    delete path;
    path = nullptr;
    delete debugPath;
    debugPath = nullptr;
}

void Entity::setAnimationRemap(PuxDictionary* remap, bool keep) {
    if (remap == nullptr) {
        animationRemap = PuxRelease(animationRemap);
    } else {
        if (animationRemap == nullptr) animationRemap = PuxNewKept<PuxDictionary>();
        PuxArray<PuxString*>* keys = remap->allKeys(false);
        for (int32_t index = 0; animationRemap != nullptr && keys != nullptr && index < keys->count();
             index++) {
            PuxString* key = keys->objectAtIndex(index);
            PuxString* value = remap->stringForKey(key->cString(), nullptr);
            if (isEmpty(value)) {
                animationRemap->removeObjectForKey(key);
            } else {
                animationRemap->set(key, value);
            }
        }
    }
    if (keep) return;
    if (vector.x == 0 && vector.y == 0 && path == nullptr) {
        playStandFacing(0);
    } else {
        playWalkFacing(0);
    }
}

PuxObject* Entity::setMainLayerVisible(PuxString* layerName, bool visible) {
    if (!hasCostume || layers[EntityMainLayer] == nullptr) return errorStatus();
    layers[EntityMainLayer]->setLayerVisible(layerName, visible, true);
    return okStatus();
}

bool Entity::isAnimating() {
    return layers[EntityMainLayer] != nullptr && layers[EntityMainLayer]->isAnimating();
}

// --- Attachments -------------------------------------------------------------------------------

void Entity::attachImage(int32_t slot, GameImage* image) {
    if (slot < 0 || slot >= EntityAttachmentSlots) return;
    // Attaching the image the slot already holds changes nothing (deleting it from the scene
    // first would take it from the scene's table while the entity goes on drawing it).
    if (image != nullptr && image == attachments[slot]) return;
    GameImage* old = attachments[slot];
    attachments[slot] = PuxRetain(image);
    if (old != nullptr) {
        if (CurrentGameScene != nullptr) CurrentGameScene->deleteImage(old->id);
        PuxRelease(old);
    }
    if (image != nullptr && CurrentGameScene != nullptr) CurrentGameScene->detachImage(image->id);
}

// --- Tweened values ----------------------------------------------------------------------------

void Entity::setRotation(float degrees) {
    rotation = degrees;
}

void Entity::setScale(float value) {
    scale = value;
}

void Entity::alphaFromTo(int32_t easing, float duration, float from, float to, const Sprig::Value& callback) {
    startValueMotor(*this, EntityMotorAlpha, easing, duration, from, to, callback,
                    [this](float value) { colour.a = value; });
}

void Entity::rotateFromTo(int32_t easing, float duration, float from, float to,
                          const Sprig::Value& callback) {
    startValueMotor(*this, EntityMotorRotation, easing, duration, from, to, callback,
                    [this](float value) { rotation = value; });
}

void Entity::scaleFromTo(int32_t easing, float duration, float from, float to, const Sprig::Value& callback) {
    startValueMotor(*this, EntityMotorScale, easing, duration, from, to, callback,
                    [this](float value) { scale = value; });
}

void Entity::renderOffsetFromTo(int32_t easing, float duration, PuxPoint from, PuxPoint to) {
    dropMotor(motors[EntityMotorRenderOffset]);
    if (duration <= 0) {
        renderOffset = to;
        return;
    }
    auto* motor = PuxNewKept<PuxMotor>();
    if (motor == nullptr) return;
    motor->initPointValue(easing, duration, from, to, [this](PuxPoint value) { renderOffset = value; });
    motors[EntityMotorRenderOffset] = motor;
}

void Entity::pulse(float amount) {
    dropMotor(motors[EntityMotorScale]);
    if (amount <= 0) {
        pulseScale = 1.0f;
        return;
    }
    auto* motor = PuxNewKept<PuxMotor>();
    if (motor == nullptr) return;
    motor->initValue(
        PulseEasing, PulseSeconds, 1.0f, amount, [this](float value) { pulseScale = value; }, nullptr);
    // At the end the motor lets itself go.
    motor->setOnFinish([this, motor] {
        if (motors[EntityMotorScale] == motor) dropMotor(motors[EntityMotorScale]);
    });
    motors[EntityMotorScale] = motor;
}

// --- Drawing -----------------------------------------------------------------------------------

void Entity::render(int32_t pass) {
    if (disabled != 0) return;
    const bool cameraDetached = CurrentGameScene != nullptr && CurrentGameScene->cameraDetached;
    if (isSleeping() && !cameraDetached) return;

    if (pass == 2) {
        pushAtEntity(*this);
        const float drawingScale = scale * pulseScale;
        if (drawingScale != 1.0f) PuxMatrixScale(drawingScale);
        if (rotation != 0) PuxMatrixRotate(rotation);
        for (int32_t layer = EntityLayerCount - 1; layer >= 0; layer--) {
            PuxAnimatedSprite* sprite = layers[layer];
            if (sprite == nullptr) continue;
            if (!mainLayerIsImage) sprite->setColor(colour);
            sprite->render();
        }
        renderEffects(pass);
        for (int32_t slot = 0; slot < AttachmentsPerPass; slot++)
            if (attachments[slot] != nullptr) attachments[slot]->render(PuxPoint{0, 0});
        PuxMatrixStackPop();
        // The emitters' particles live in map space.
        renderEmitters();
    } else if (pass == 3) {
        renderAttachmentPass(*this, AttachmentsPerPass);
    } else if (pass == 4) {
        renderAttachmentPass(*this, 2 * AttachmentsPerPass);
        if (debugPath != nullptr) {
            PuxMatrixStackPush();
            if (debugMarker == nullptr) {
                PuxObject* marker = GameLoadSheetImage(PuxStringIntern("gamesheet"),
                                                       PuxStringIntern("debug_marker_1"), false);
                if (marker != nullptr && marker->typeId() == uint32_t(PuxTypeImage)) {
                    debugMarker = PuxRetain(static_cast<PuxImage*>(marker));
                    debugMarker->setColor(Red);
                    debugMarker->setAlpha(DebugMarkerFirstAlpha);
                }
            }
            if (debugMarker != nullptr) {
                float alpha = DebugMarkerFirstAlpha;
                for (const PuxPoint& point : *debugPath) {
                    debugMarker->setAlpha(alpha);
                    debugMarker->renderAt(PuxPoint{point.x * MapTilePixels, point.y * MapTilePixels});
                    alpha = std::max(DebugMarkerLowestAlpha, alpha - DebugMarkerAlphaStep);
                }
            }
            PuxMatrixStackPop();
        }
    }

    if (GameSettings.layerFlags[ShowCollidersFlag]) {
        PuxMatrixStackPush();
        PuxMatrixTranslate(position.x * MapTilePixels, position.y * MapTilePixels);
        PuxDrawLine(PuxPoint{-ColliderCrossPixels, 0}, PuxPoint{ColliderCrossPixels, 0}, Red, 1.0f);
        PuxDrawLine(PuxPoint{0, -ColliderCrossPixels}, PuxPoint{0, ColliderCrossPixels}, Red, 1.0f);
        PuxDrawCircle(PuxPoint{0, 0}, size * MapTilePixels, Red);
        PuxMatrixStackPop();
    }
}
