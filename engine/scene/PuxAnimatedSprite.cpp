// The animated sprite's objects, factories, playing, stepping, layer switches, frame events and
// drawing. Frame timing is uniform within a layer: each frame shows for 1 / rate seconds.
#include "engine/scene/PuxAnimatedSprite.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxSceneLights.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSheetImageLookup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// One handler serves every sprite. It is built on first use and replaced through setEventHandler.
PuxAnimationEventHandler& eventHandler() {
    static PuxAnimationEventHandler handler;
    return handler;
}

// Equality of texts where null counts as empty.
bool sameText(PuxString* a, PuxString* b) {
    // When a is null and b is not, the comparison is made from b's side, so both orders give the
    // same answer.
    if (a != nullptr) return a->isEqualToString(b);
    if (b != nullptr) return b->isEqualToString(a);
    return true;
}

// A null animation visits nothing; layers are visited in their stored order, which is also the
// drawing order.
template <class Visit>
void forEachLayer(PuxAnimation* animation, Visit visit) {
    if (animation == nullptr) return;
    for (PuxAnimationLayer* layer : animation->layers)
        visit(layer);
}

// The animation stored under the name, or null.
PuxAnimation* storedAnimation(PuxDictionary* animations, PuxString* name) {
    if (animations == nullptr || name == nullptr) return nullptr;
    return static_cast<PuxAnimation*>(animations->objectForKey(name));
}

// The node transform of the drawing walk: translate, scale unless both are 1, rotate unless 0.
void applyTransform(PuxRenderNode* node, PuxPoint point) {
    PuxMatrixTranslate(point.x, point.y);
    // The scale multiply is skipped when it would be the identity, and likewise the rotation when
    // it is 0.
    if (node->scaleX_ != 1 || node->scaleY_ != 1) {
        float scaling[16] = {node->scaleX_, 0, 0, 0, 0, node->scaleY_, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        PuxMatrixMultiply(PuxMatrixStackTop(), scaling, PuxMatrixStackTop());
    }
    if (node->rotation_ != 0) PuxMatrixRotate(node->rotation_);
}

} // namespace

PuxAnimationFrame::PuxAnimationFrame(PuxImage* image, PuxPoint offset, PuxObject* event, PuxString* imageName)
    : image(PuxRetain(image)), offset(offset), imageName(PuxRetain(imageName)) {
    // Only a string event is kept; an event of any other kind leaves eventName null, and the frame
    // then fires nothing.
    if (event != nullptr && event->isString()) eventName = PuxRetain(static_cast<PuxString*>(event));
}

PuxAnimationFrame::~PuxAnimationFrame() {
    imageName = PuxRelease(imageName);
    image = PuxRelease(image);
    eventName = PuxRelease(eventName);
}

PuxAnimationLayer::~PuxAnimationLayer() {
    name = PuxRelease(name);
}

const char* PuxAnimationLayer::className() {
    return "PuxAnimationLayer";
}

// The index is clamped only from above: with 5 frames, 99999 gives 4. A currentFrame of -1 means
// the frame follows the clock, so setFrame(-1) hands the layer back to timed playback. On a layer
// with no frames, any index of -1 or more also gives -1.
int32_t PuxAnimationLayer::setFrame(int32_t index) {
    currentFrame = std::min(index, frameCount - 1);
    return frameCount - 1;
}

void PuxAnimationLayer::stepFrame(int32_t delta) {
    // From timed playback (-1) the step starts at delta itself. The sum is done in 64 bits so a
    // large delta cannot overflow. Wrapping is not modular: with 4 frames, frame 3 stepped by 2
    // gives 5, which becomes 0, not 1.
    int64_t frame = currentFrame == -1 ? int64_t(delta) : int64_t(currentFrame) + delta;
    if (frame < 0) {
        frame = frameCount - 1;
    } else if (frame > frameCount - 1) {
        frame = 0;
    }
    currentFrame = int32_t(frame);
}

void PuxAnimationLayer::restart(bool loop) {
    // An empty layer is finished at once, so isAnimating ignores it.
    if (frameCount == 0) {
        finished = true;
        return;
    }
    // The rate comes from the layer's fps, else the playing animation's fps, else the sprite's
    // defaultFps. For example, 10 frames at rate 20 give a duration of 0.5 s.
    float rate = fps;
    if (rate == 0 && owner != nullptr && owner->currentAnimation != nullptr)
        rate = owner->currentAnimation->fps;
    if (rate == 0 && owner != nullptr) rate = owner->defaultFps;
    currentFrame = -1;
    lastFrame = -1;
    elapsed = 0;
    // A rate that is not a positive number (a negative "fps" in a file) shows the first frame, as
    // rate 0 does, instead of a negative duration that advance could never use up.
    duration =
        rate > 0 && std::isfinite(rate) ? float(frameCount) / rate : std::numeric_limits<float>::infinity();
    // A layer that loops by itself keeps looping even when the caller asks for a single play.
    looping = loops || loop;
    finished = false;
}

void PuxAnimationLayer::advance(float dt) {
    if (finished) return;
    elapsed += dt;
    // An infinite duration (rate 0) never finishes or wraps. The negated comparison also stops
    // here when elapsed is NaN.
    if (!std::isfinite(duration) || !(elapsed >= duration)) return;
    if (looping) {
        // The remainder of whole plays, taken at once so that a tiny duration cannot stall.
        elapsed = std::fmod(elapsed, duration);
        if (!std::isfinite(elapsed)) elapsed = 0;
    } else {
        // Clamping to duration makes frameIndex hold the last frame after a single play.
        elapsed = duration;
        finished = true;
    }
}

int32_t PuxAnimationLayer::frameIndex() const {
    // A pinned frame (setFrame, stepFrame) overrides the clock.
    if (currentFrame != -1) return currentFrame;
    if (frameCount <= 0) return 0;
    // For example, an elapsed of 0.3 of 0.5 over 10 frames gives 6. A finished layer reaches 10
    // and is clamped to 9. An infinite duration gives 0, so the first frame shows.
    const double reached = double(elapsed) / double(duration) * frameCount;
    if (!(reached >= 0)) return 0;
    if (reached >= frameCount - 1) return frameCount - 1;
    return int32_t(reached);
}

void PuxAnimationLayer::draw() {
    if (hidden) return;
    const int32_t index = frameIndex();
    PuxAnimationFrame* frame = index >= 0 && index < frames.count() ? frames.objectAtIndex(index) : nullptr;
    if (frame != nullptr && frame->image != nullptr) {
        // The sprite's flags, filter and colour are pushed into the frame image on every draw, so
        // the image always draws with the sprite's current settings.
        if (owner != nullptr) {
            frame->image->setRenderFlags(owner->renderFlags);
            frame->image->setLinearFilter(owner->linearFilter);
            frame->image->setColor(owner->spriteColor);
        }
        frame->image->renderAt(frame->offset);
    }
    // The event fires only in timed playback and only when the shown index changes, so a frame
    // held over several draws fires once. It replaces any event not yet delivered; update delivers
    // it. A hidden layer returns early, so it fires nothing and keeps its old lastFrame.
    if (index != lastFrame && frame != nullptr && frame->eventName != nullptr && currentFrame == -1 &&
        owner != nullptr)
        PuxAssign(owner->pendingEvent, frame->eventName);
    lastFrame = index;
}

PuxAnimation::~PuxAnimation() {
    name = PuxRelease(name);
}

const char* PuxAnimation::className() {
    return "PuxAnimation";
}

PuxAnimatedSprite::PuxAnimatedSprite() {
    type = PuxAnimatedSpriteTypeWord;
    linearFilter = PuxDefaultMinFilterLinear;
}

PuxAnimatedSprite::~PuxAnimatedSprite() {
    // Animations handed out to callers may outlive the sprite: they must not point back at it.
    auto disown = [](PuxAnimation* animation) {
        animation->owner = nullptr;
        forEachLayer(animation, [](PuxAnimationLayer* layer) { layer->owner = nullptr; });
    };
    // The current animation is disowned on its own as well, since it need not be in the dictionary
    // or the list.
    if (animations != nullptr)
        for (const auto& entry : *animations)
            disown(static_cast<PuxAnimation*>(entry.value()));
    if (animationList != nullptr)
        for (PuxAnimation* animation : *animationList)
            disown(animation);
    if (currentAnimation != nullptr) disown(currentAnimation);
    animations = PuxRelease(animations);
    animationList = PuxRelease(animationList);
    currentAnimation = PuxRelease(currentAnimation);
    fileName = PuxRelease(fileName);
    sheetName = PuxRelease(sheetName);
    pendingEvent = PuxRelease(pendingEvent);
    hiddenLayerNames = PuxRelease(hiddenLayerNames);
    wrappedNode = PuxRelease(wrappedNode);
}

const char* PuxAnimatedSprite::className() {
    return "PuxAnimatedSprite";
}

void PuxAnimatedSprite::forEachFrame(const std::function<void(PuxAnimationFrame*)>& visit) {
    // Only animations in the dictionary are visited, not those found only in animationList or in
    // currentAnimation.
    if (animations == nullptr) return;
    for (const auto& entry : *animations) {
        forEachLayer(static_cast<PuxAnimation*>(entry.value()), [&visit](PuxAnimationLayer* layer) {
            for (PuxAnimationFrame* frame : layer->frames)
                visit(frame);
        });
    }
}

void PuxAnimatedSprite::releaseRenderData() {
    forEachFrame([](PuxAnimationFrame* frame) {
        if (frame->image != nullptr) frame->image->releaseRenderData();
    });
}

void PuxAnimatedSprite::update(float dt) {
    // The event handler may release the sprite or replace the handler while it runs.
    const PuxRef<PuxAnimatedSprite> keep(this);
    // Events are delivered before the paused check, so a paused sprite still reports an event that
    // was already pending.
    if (pendingEvent != nullptr) {
        // Taken first: the handler may touch the sprite.
        PuxString* event = std::exchange(pendingEvent, nullptr);
        // The handler is copied, so if it replaces itself while running, the copy being called
        // stays alive.
        const PuxAnimationEventHandler handler = eventHandler();
        if (handler) handler(userValue, event);
        PuxRelease(event);
    }
    if (paused || currentAnimation == nullptr) return;
    // The extra reference keeps the animation alive for the whole loop, even if currentAnimation
    // changes meanwhile.
    PuxRetain(currentAnimation);
    PuxAnimation* playing = currentAnimation;
    forEachLayer(playing, [dt](PuxAnimationLayer* layer) { layer->advance(dt); });
    PuxRelease(playing);
}

void PuxAnimatedSprite::renderAt(PuxPoint point) {
    if (hidden) return;
    PuxMatrixStackPush();
    // A wrapped node takes the place of the animations entirely. Otherwise, the animation's own
    // offset is added to the point before the transform.
    if (wrappedNode != nullptr) {
        applyTransform(this, point);
        wrappedNode->render();
    } else if (currentAnimation != nullptr) {
        PuxAnimation* playing = PuxRetain(currentAnimation);
        applyTransform(this, PuxPoint(point.x + playing->offset.x, point.y + playing->offset.y));
        forEachLayer(playing, [](PuxAnimationLayer* layer) {
            PuxUpdateSceneLightsEnabled();
            layer->draw();
        });
        PuxRelease(playing);
    }
    // Children render inside the pushed matrix, so they inherit the sprite's transform. The push
    // and pop must stay paired, including when nothing is drawn.
    renderChildren();
    PuxMatrixStackPop();
}

void PuxAnimatedSprite::setColor(PuxColor colour) {
    // An unchanged colour returns early; only a change is pushed to every frame image and to the
    // wrapped node.
    if (colour.r == spriteColor.r && colour.g == spriteColor.g && colour.b == spriteColor.b &&
        colour.a == spriteColor.a)
        return;
    spriteColor = colour;
    forEachFrame([colour](PuxAnimationFrame* frame) {
        if (frame->image != nullptr) frame->image->setColor(colour);
    });
    if (wrappedNode != nullptr) wrappedNode->setColor(colour);
}

void PuxAnimatedSprite::setAlpha(float value) {
    if (value == spriteColor.a) return;
    spriteColor.a = value;
    forEachFrame([value](PuxAnimationFrame* frame) {
        if (frame->image != nullptr) frame->image->setAlpha(value);
    });
    if (wrappedNode != nullptr) wrappedNode->setAlpha(value);
}

PuxShader* PuxAnimatedSprite::defaultShader() {
    // Shader 2 is the library's fallback; with no library stored, there is no default shader.
    return PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->shaderWithID(2) : nullptr;
}

void PuxAnimatedSprite::setShader(PuxObject* descriptor) {
    // The same resolved shader goes to the node, every frame image and the wrapped node; with no
    // library, all of them get null.
    PuxShader* resolved =
        PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->resolveShader(descriptor) : nullptr;
    PuxRenderNode::setShader(resolved);
    forEachFrame([resolved](PuxAnimationFrame* frame) {
        if (frame->image != nullptr) frame->image->setShader(resolved);
    });
    if (wrappedNode != nullptr) wrappedNode->setShader(resolved);
}

void PuxAnimatedSprite::setLinearFilter(bool linear) {
    if (linear == linearFilter) return;
    linearFilter = linear;
    forEachFrame([linear](PuxAnimationFrame* frame) {
        if (frame->image != nullptr) frame->image->setLinearFilter(linear);
    });
    if (wrappedNode != nullptr) wrappedNode->setLinearFilter(linear);
}

PuxRect PuxAnimatedSprite::boundingBox() {
    return boundingRect;
}

PuxPoint PuxAnimatedSprite::contentSize() {
    // The size is absolute, so a rect with its corners in either order works: origin (-10, -5) and
    // corner (30, 15) give (40, 20).
    return PuxPoint(std::fabs(boundingRect.corner.x - boundingRect.origin.x),
                    std::fabs(boundingRect.corner.y - boundingRect.origin.y));
}

PuxObject* PuxAnimatedSprite::spriteFromFile(float fps, PuxString* fileName, PuxString* prefix,
                                             PuxString* sheetName, bool quiet) {
    auto* sprite = PuxNewKept<PuxAnimatedSprite>();
    if (sprite == nullptr) return PuxErrorFromStatus(PuxStatusError);
    PuxObject* status = sprite->loadAnimationFile(fileName, prefix, sheetName, quiet);
    // On failure the new sprite is released and the error is passed on; on success the caller
    // holds the sprite's reference.
    if (PuxIsError(status)) {
        PuxRelease(sprite);
        return PuxPassError(status);
    }
    sprite->defaultFps = fps;
    return sprite;
}

PuxObject* PuxAnimatedSprite::spriteFromArray(float fps, PuxObject* array, PuxString* sheetName) {
    auto* sprite = PuxNewKept<PuxAnimatedSprite>();
    if (sprite == nullptr) return PuxErrorFromStatus(PuxStatusError);
    PuxObject* status = sprite->readAnimations(array, sheetName);
    if (PuxIsError(status)) {
        PuxRelease(sprite);
        return PuxPassError(status);
    }
    sprite->defaultFps = fps;
    return sprite;
}

PuxAnimatedSprite* PuxAnimatedSprite::spriteWithNode(PuxRenderNode* node) {
    auto* sprite = PuxNewKept<PuxAnimatedSprite>();
    // The result is null only when allocation fails.
    if (sprite != nullptr) PuxAssign(sprite->wrappedNode, node);
    return sprite;
}

namespace {

// A sprite with one animation of one layer "layer" under the key; the frames are added by the
// caller.
PuxAnimatedSprite* singleLayerSprite(float fps, PuxString* key, PuxAnimationLayer** layerOut) {
    // Owners are set so that restart can fall back to the sprite's rates and draw can read its
    // settings. animationList is left empty, so animationNameAtIndex and forEachAnimationName see
    // no animation on these sprites.
    auto* sprite = PuxNewKept<PuxAnimatedSprite>();
    auto* animation = PuxNew<PuxAnimation>();
    auto* layer = PuxNew<PuxAnimationLayer>();
    if (sprite == nullptr || animation == nullptr || layer == nullptr) {
        PuxRelease(sprite);
        return nullptr;
    }
    animation->owner = sprite;
    PuxAssign(animation->name, key);
    layer->owner = sprite;
    PuxAssign(layer->name, PuxNew<PuxString>("layer"));
    layer->fps = fps;
    animation->layers.addObject(layer);
    PuxAssign(sprite->animations, PuxNew<PuxDictionary>());
    sprite->animations->set(key, animation);
    sprite->animationCount = 1;
    *layerOut = layer;
    return sprite;
}

void addFrame(PuxAnimationLayer* layer, PuxImage* image, PuxString* imageName) {
    // frameCount is kept equal to the number of frames added; a frame that fails to allocate is
    // skipped without a report.
    auto* frame = PuxNew<PuxAnimationFrame>(image, PuxPoint(0, 0), nullptr, imageName);
    if (frame == nullptr) return;
    layer->frames.addObject(frame);
    layer->frameCount++;
}

} // namespace

PuxObject* PuxAnimatedSprite::spriteWithImage(float fps, PuxString* animationName, PuxString* sheetName,
                                              PuxArray<PuxString*>* imageNames) {
    // The key the animation is stored under is also the one played.
    PuxString* key = animationName != nullptr ? animationName : PuxNew<PuxString>("anim");
    PuxAnimationLayer* layer = nullptr;
    PuxAnimatedSprite* sprite = singleLayerSprite(fps, key, &layer);
    if (sprite == nullptr) return PuxErrorFromStatus(PuxStatusError);
    PuxAssign(sprite->sheetName, sheetName);
    const int32_t count = imageNames != nullptr ? imageNames->count() : 0;
    for (int32_t i = 0; i < count; i++) {
        PuxString* name = imageNames->objectAtIndex(i);
        PuxObject* found = PuxLoadSheetImage(sheetName, name, false);
        PuxImage* image = PuxImageFromLookup(found);
        // Any image that cannot be loaded discards the whole sprite. The lookup's own error is
        // passed on when there is one, otherwise a message naming the image.
        if (PuxIsError(found) || image == nullptr) {
            PuxRelease(sprite);
            return PuxIsError(found) ? PuxPassError(found) : PuxErrorWithFormat("Can't load image %@", name);
        }
        // The bounds grow to take in each image's box, starting from the sprite's initial rect.
        const PuxRect box = image->boundingBox();
        PuxRect& bounds = sprite->boundingRect;
        bounds.origin =
            PuxPoint(std::min(bounds.origin.x, box.origin.x), std::min(bounds.origin.y, box.origin.y));
        bounds.corner =
            PuxPoint(std::max(bounds.corner.x, box.corner.x), std::max(bounds.corner.y, box.corner.y));
        addFrame(layer, image, name);
    }
    sprite->defaultFps = fps;
    sprite->playAnimation(key, true, true);
    return sprite;
}

PuxAnimatedSprite* PuxAnimatedSprite::spriteWithImageObjects(float fps, PuxString* animationName,
                                                             PuxArray<PuxImage*>* images) {
    // Frames made from image objects carry no image name, so unloadFrameImages keeps their images,
    // and reloadFrameImages has nothing to look up for them. No bounding rect is computed here.
    if (images == nullptr) return nullptr;
    PuxString* key = animationName != nullptr ? animationName : PuxNew<PuxString>("anim");
    PuxAnimationLayer* layer = nullptr;
    PuxAnimatedSprite* sprite = singleLayerSprite(fps, key, &layer);
    if (sprite == nullptr) return nullptr;
    for (PuxImage* image : *images)
        addFrame(layer, image, nullptr);
    sprite->defaultFps = fps;
    sprite->playAnimation(key, true, true);
    return sprite;
}

puxstatus PuxAnimatedSprite::playAnimation(PuxString* name, bool loop, bool warn) {
    if (animations == nullptr) {
        PuxLogWarning("Animation dict missing for anim %@.", name);
        return PuxStatusError;
    }
    PuxAnimation* animation = storedAnimation(animations, name);
    // An unknown name clears the current animation, so until another play the sprite draws only
    // its children.
    if (animation == nullptr) {
        currentAnimation = PuxRelease(currentAnimation);
        if (warn) PuxLogWarning("Animation %@ not found.", name);
        return PuxStatusError;
    }
    PuxAssign(currentAnimation, animation);
    // Remembered hidden layers are applied before the restart; the restart then unpauses.
    applyHiddenLayers();
    forEachLayer(currentAnimation, [loop](PuxAnimationLayer* layer) { layer->restart(loop); });
    paused = false;
    return PuxStatusOk;
}

bool PuxAnimatedSprite::hasAnimation(PuxString* name) {
    return storedAnimation(animations, name) != nullptr;
}

PuxAnimation* PuxAnimatedSprite::animationNamed(PuxString* name) {
    return storedAnimation(animations, name);
}

PuxString* PuxAnimatedSprite::animationNameAtIndex(int32_t index) {
    if (animationList == nullptr || index < 0 || index >= animationList->count()) return nullptr;
    return animationList->objectAtIndex(index)->name;
}

bool PuxAnimatedSprite::animationLoops(PuxString* name) {
    PuxAnimation* animation = storedAnimation(animations, name);
    return animation != nullptr && animation->loops;
}

int32_t PuxAnimatedSprite::animationFlags(PuxString* name) {
    // A null name answers the flags of the animation now playing.
    PuxAnimation* animation = name != nullptr ? storedAnimation(animations, name) : currentAnimation;
    return animation != nullptr ? animation->flags : 0;
}

int32_t PuxAnimatedSprite::forEachAnimationName(const std::function<void(PuxString*)>& visit) {
    if (animationList == nullptr) return 0;
    for (PuxAnimation* animation : *animationList)
        visit(animation->name);
    return animationList->count();
}

bool PuxAnimatedSprite::isAnimating() {
    bool animating = false;
    // Looping layers and layers with rate 0 never finish, so they keep the sprite animating. With
    // no current animation the answer is false.
    forEachLayer(currentAnimation, [&animating](PuxAnimationLayer* layer) { animating |= !layer->finished; });
    return animating;
}

int32_t PuxAnimatedSprite::layerCount() {
    return currentAnimation != nullptr ? currentAnimation->layers.count() : 0;
}

void PuxAnimatedSprite::showFirstFrame(PuxString* name, bool warn) {
    // With a name that does not resolve, playAnimation clears the current animation and nothing is
    // pinned. With a null name, the current animation is pinned as it stands.
    if (name != nullptr) playAnimation(name, false, warn);
    forEachLayer(currentAnimation, [](PuxAnimationLayer* layer) { layer->setFrame(0); });
    paused = true;
}

void PuxAnimatedSprite::showLastFrame(PuxString* name, bool warn) {
    if (name != nullptr) playAnimation(name, false, warn);
    // 99999 is clamped by setFrame to each layer's last frame.
    forEachLayer(currentAnimation, [](PuxAnimationLayer* layer) { layer->setFrame(99999); });
    paused = true;
}

void PuxAnimatedSprite::restartLooping() {
    paused = false;
    // The current animation is kept, and every layer restarts looping whatever its own setting.
    forEachLayer(currentAnimation, [](PuxAnimationLayer* layer) { layer->restart(true); });
}

void PuxAnimatedSprite::setFrame(int32_t index) {
    forEachLayer(currentAnimation, [index](PuxAnimationLayer* layer) { layer->setFrame(index); });
}

void PuxAnimatedSprite::setFrameOfLayer(PuxObject* layerName, int32_t index) {
    // A layer name that is not a string is ignored; a null name applies to every layer.
    if (layerName != nullptr && !layerName->isString()) return;
    auto* wanted = static_cast<PuxString*>(layerName);
    forEachLayer(currentAnimation, [wanted, index](PuxAnimationLayer* layer) {
        if (wanted == nullptr || (layer->name != nullptr && layer->name->isEqualToString(wanted)))
            layer->setFrame(index);
    });
}

void PuxAnimatedSprite::stepFrames(int32_t delta) {
    forEachLayer(currentAnimation, [delta](PuxAnimationLayer* layer) { layer->stepFrame(delta); });
}

void PuxAnimatedSprite::setLayerVisible(PuxString* layerName, bool visible, bool remember) {
    // Sprites of source kind 1 ignore visibility changes here and in applyHiddenLayers.
    if (sourceKind == 1) return;
    if (remember) {
        if (hiddenLayerNames == nullptr) hiddenLayerNames = PuxNewKept<PuxDictionary>();
        auto rememberName = [this, visible](PuxString* name) {
            if (name == nullptr || hiddenLayerNames == nullptr) return;
            if (visible) {
                hiddenLayerNames->removeObjectForKey(name);
            } else {
                hiddenLayerNames->set(name, PuxNumberWithInt(1));
            }
        };
        if (layerName != nullptr) {
            rememberName(layerName);
        } else {
            // With no layer name, every layer name of the current animation is remembered or
            // forgotten.
            forEachLayer(currentAnimation,
                         [&rememberName](PuxAnimationLayer* layer) { rememberName(layer->name); });
        }
    }
    forEachLayer(currentAnimation, [layerName, visible](PuxAnimationLayer* layer) {
        if (layerName == nullptr || sameText(layer->name, layerName)) layer->hidden = !visible;
    });
}

void PuxAnimatedSprite::applyHiddenLayers() {
    if (sourceKind == 1 || hiddenLayerNames == nullptr) return;
    // Every layer is shown first, then each remembered name is hidden. Passing remember false
    // keeps the dictionary unchanged while it is being walked. Without remembered names, the
    // layers keep whatever hidden state they had.
    forEachLayer(currentAnimation, [](PuxAnimationLayer* layer) { layer->hidden = false; });
    for (const auto& entry : *hiddenLayerNames)
        setLayerVisible(entry.key(), false, false);
}

void PuxAnimatedSprite::setLayersHiddenByFlags(int32_t mask, bool visible) {
    forEachLayer(currentAnimation, [mask, visible](PuxAnimationLayer* layer) {
        // A layer matches when it has any bit of the mask.
        if ((layer->flags & mask) != 0) layer->hidden = !visible;
    });
}

void PuxAnimatedSprite::setEventHandler(PuxAnimationEventHandler handler) {
    // This replaces the handler for all sprites, not just this one.
    eventHandler() = std::move(handler);
}

void PuxAnimatedSprite::unloadFrameImages() {
    imagesUnloaded = true;
    forEachFrame([](PuxAnimationFrame* frame) {
        // Only frames loaded by name drop their images, because only those can be loaded again
        // from the sheet.
        if (frame->imageName != nullptr) frame->image = PuxRelease(frame->image);
    });
}

void PuxAnimatedSprite::reloadFrameImages() {
    // Frames reload only after unloadFrameImages. A frame whose lookup fails stays without an
    // image, and draw skips it.
    if (!imagesUnloaded) return;
    imagesUnloaded = false;
    if (animations == nullptr) return;
    PuxShader* shader = shader_ != nullptr ? shader_ : defaultShader();
    forEachFrame([this](PuxAnimationFrame* frame) {
        if (frame->image != nullptr || frame->imageName == nullptr) return;
        PuxObject* found = PuxLoadSheetImage(sheetName, frame->imageName, false);
        PuxAssign(frame->image, PuxImageFromLookup(found));
    });
    // The second pass sets the filter and shader on every frame image, including images that were
    // never unloaded. It uses the sprite's shader or, failing that, shader 2.
    forEachFrame([this, shader](PuxAnimationFrame* frame) {
        if (frame->image == nullptr) return;
        frame->image->setLinearFilter(linearFilter);
        frame->image->setShader(shader);
    });
}
