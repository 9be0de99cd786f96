// The capture steps one frame apart: the pass is drawn in the first, the read-back is asked for
// in the second once that frame has finished on the GPU, and the third only marks the result ready.
// A pass that cannot begin still lets the capture finish, but the result is withheld rather than
// handing out whatever the target held before.
#include "engine/scene/PuxScreenshot.h"

#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"

#include <utility>

PuxScreenshot::~PuxScreenshot() {
    reset();
}

// Clearing ready and captured means the result of an earlier capture no longer reports as
// available once a new one starts.
bool PuxScreenshot::request() {
    if (state != Idle) return false;
    state = Requested;
    ready = false;
    captured = false;
    return true;
}

void PuxScreenshot::update(PuxPoint size, Callback callback) {
    const Callback draw = std::move(callback);
    // Clamping replaces the whole size if either side is small: (800, 10) becomes (16, 16).
    if (size.x < 16 || size.y < 16) size = PuxPoint(16, 16);
    switch (state) {
    case Requested: {
        // The state moves on before the pass is tried, so a pass that fails still lets the capture
        // reach its later steps.
        state = Rendered;
        prepareTarget(size);
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        const bool began = renderer != nullptr && target != nullptr && target->renderTarget != nullptr &&
                           renderer->beginPass(target, &clearColour, nullptr, nullptr);
        // Set on every render step, so a successful capture clears the failure of the one before.
        passFailed = !began;
        if (began) {
            if (draw) draw();
            renderer->endPass();
        }
        break;
    }
    case Rendered:
        state = ReadbackRequested;
        // After a failed pass no read-back is asked for, but the state still advances.
        if (target != nullptr && !passFailed) target->requestReadback();
        break;
    case ReadbackRequested:
        // The last step marks ready and captured even after a failed pass; passFailed is what
        // makes the take operations answer none then.
        state = Idle;
        ready = true;
        captured = true;
        break;
    default:
        break;
    }
}

void PuxScreenshot::updateWithCallback(PuxPoint size, PuxGraphicsDrawable* drawable) {
    if (state == Idle) return;
    update(size, [drawable] {
        if (drawable != nullptr) drawable->draw();
    });
}

// One texture is kept across captures and resized at a scale of 1, rather than made again each
// time.
void PuxScreenshot::prepareTarget(PuxPoint size) {
    if (target != nullptr) {
        target->resizeRenderTarget(size, 1.0f);
        return;
    }
    target = PuxNewKept<PuxTexture2D>();
    PuxTextureOptions options;
    options.renderTarget = 1;
    options.targetReadable = 1;
    options.cpuRead = 1;
    target->initRenderTarget(size, options);
}

PuxTexture2D* PuxScreenshot::takeTarget() {
    ready = false;
    // ready is cleared even when the answer is none, so a failed capture is consumed like a good
    // one.
    return passFailed ? nullptr : target;
}

void PuxScreenshot::finishTake(bool release) {
    if (release) reset();
}

PuxTexture2D* PuxScreenshot::takeTexture(bool release) {
    PuxTexture2D* texture = takeTarget();
    if (texture == nullptr) return nullptr;
    // The extra retain and autorelease keep the texture alive for the caller after a reset with
    // release drops the target.
    PuxAutorelease(PuxRetain(texture));
    finishTake(release);
    return texture;
}

PuxImage* PuxScreenshot::takeImage(bool release) {
    PuxTexture2D* texture = takeTarget();
    if (texture == nullptr) return nullptr;
    PuxImage* image = PuxImage::imageWithTexture(texture);
    finishTake(release);
    return image;
}

PuxData* PuxScreenshot::takePNGData(bool withAlpha, bool release) {
    PuxTexture2D* texture = takeTarget();
    if (texture == nullptr) return nullptr;
    PuxData* data = texture->encodePNG(withAlpha);
    finishTake(release);
    return data;
}

PuxData* PuxScreenshot::takeJPEGData(bool release) {
    PuxTexture2D* texture = takeTarget();
    if (texture == nullptr) return nullptr;
    PuxData* data = texture->encodeJPEG();
    finishTake(release);
    return data;
}

// The state is left unchanged, so a capture under way continues, and its next render step makes a
// new target.
void PuxScreenshot::reset() {
    target = PuxRelease(target);
    ready = false;
    captured = false;
}
