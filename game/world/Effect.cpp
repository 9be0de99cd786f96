// Effect definitions, their registry and the playing instances.

#include "game/world/Effect.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "game/GameSheetImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Definitions by id; each entry holds the definition's one reference. Definitions are never
// removed, so the registry is never destroyed either: it outlives every static teardown.
std::map<int32_t, Effect*>& effectRegistry() {
    static auto* registry = new std::map<int32_t, Effect*>();
    return *registry;
}

int32_t nextSharedId = EffectFirstId;

// The image of one frame name: a retained node, or null when it cannot be found.
PuxRenderNode* loadFrame(PuxString* sheetName, PuxString* frameName) {
    const char* text = frameName->cString();
    if (text == nullptr || text[0] == '\0') return nullptr;
    PuxObject* image = GameLoadSheetImage(sheetName, frameName, false);
    if (image == nullptr || PuxIsError(image)) return nullptr;
    return PuxRetain(static_cast<PuxRenderNode*>(image));
}

} // namespace

Effect::~Effect() {
    for (PuxRenderNode*& frame : frames)
        frame = PuxRelease(frame);
}

int32_t Effect::takeId() {
    return nextSharedId++;
}

int32_t Effect::create(int32_t fps, PuxString* sheetName, PuxArray<PuxString*>* frameNames, PuxPoint offset) {
    Effect* effect = PuxNew<Effect>();
    effect->fps = fps;
    effect->offset = offset;
    if (frameNames != nullptr) {
        // Only the stored frames count, so that the timing never points past them.
        effect->frameCount = std::min(frameNames->count(), EffectMaxFrames);
        for (int32_t index = 0; index < effect->frameCount; index++) {
            PuxString* frameName = frameNames->objectAtIndex(index);
            if (frameName == nullptr) return 0;
            const char* text = frameName->cString();
            if (text != nullptr && std::strcmp(text, "null") == 0) continue;
            effect->frames[index] = loadFrame(sheetName, frameName);
            if (effect->frames[index] == nullptr) return 0;
        }
    }
    const int32_t id = takeId();
    effectRegistry()[id] = PuxRetain(effect);
    return id;
}

Effect* Effect::findById(int32_t id) {
    if (id == 0) return nullptr;
    auto found = effectRegistry().find(id);
    return found != effectRegistry().end() ? found->second : nullptr;
}

EffectInstance* Effect::makeInstance(Effect* effect, PuxPoint position, int32_t loops) {
    if (effect == nullptr) return nullptr;
    EffectInstance* instance = PuxNew<EffectInstance>();
    instance->effect = PuxRetain(effect);
    instance->loops = loops < 0 ? EffectEndlessLoops : loops;
    instance->frameCount = effect->frameCount;
    instance->fps = effect->fps;
    instance->offset = effect->offset;
    instance->elapsed = 0;
    // Seconds per loop = frames / frames per second, in floats; without frames or frame rate
    // there is no loop to play.
    instance->period =
        effect->fps > 0 && effect->frameCount > 0 ? float(effect->frameCount) / float(effect->fps) : 0.0f;
    instance->id = takeId();
    instance->rotation_ = 0;
    instance->colour = PuxColor{1, 1, 1, 1};
    instance->setPosition(position);
    return instance;
}

EffectInstance::~EffectInstance() {
    effect = PuxRelease(effect);
}

void EffectInstance::setRotation(float degrees) {
    rotation_ = degrees;
}

void EffectInstance::update(float dt) {
    if (finished) return;
    if (flags & EffectFlagSpin) rotation_ += dt * EffectSpinDegreesPerSecond;
    if (!(period > 0)) {
        // Nothing to play: done at once instead of counting loops of no length.
        finished = true;
        return;
    }
    elapsed += dt;
    while (elapsed >= period) {
        if (loops < 2) {
            elapsed = period;
            finished = true;
            return;
        }
        loops--;
        elapsed -= period;
    }
}

int32_t EffectInstance::frameIndex() const {
    if (frameCount <= 0) return -1;
    if (!(period > 0)) return 0;
    const float position = elapsed / period * float(frameCount);
    const int32_t index = std::isfinite(position) ? int32_t(position) : 0;
    return std::clamp(index, 0, frameCount - 1);
}

void EffectInstance::drawFrame() {
    const int32_t index = frameIndex();
    if (index < 0 || effect == nullptr) return;
    PuxRenderNode* frame = effect->frames[index];
    if (frame == nullptr) return;
    frame->setColor(colour);
    frame->setRotation(rotation_);
    if (drawScale != 0) frame->setScale(drawScale);
    frame->setFlipX(false);
    // The frame stands off the node by twice the offset.
    frame->renderAt(PuxPoint{position_.x + 2 * offset.x, position_.y + 2 * offset.y});
}

void EffectInstance::render() {
    if (angle == 0) {
        drawFrame();
        return;
    }
    PuxMatrixStackPush();
    PuxMatrixRotate(float(angle));
    drawFrame();
    PuxMatrixStackPop();
}
