// The game scene's frame drawing: the world through the camera into three screen-sized targets,
// combined by full-screen passes (water, lighting with a light map, the overlay layer, overlay
// lighting, distortion), then the screen layer (screen emitters, overlay colours, screen images,
// the screen colour), the screenshot capture and the copy into the window.
#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/world/Emitter.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"
#include "engine/scene/PuxRenderNode.h"
#include "engine/scene/PuxScreenshot.h"
#include "engine/scene/PuxTextSprite.h"

#include <chrono>
#include <cmath>

namespace {

// Library shaders of the passes.
constexpr int32_t renderFinalShader = 15;
// The lighting shader serves both the scene lighting quad and the overlay lighting quad, and the
// wave shader serves both the water grid and the distortion grid; each drawable keeps its own
// uniforms.
constexpr int32_t renderLightingShader = 23;
constexpr int32_t renderCompositeShader = 24;
constexpr int32_t renderWaveShader = 25;

// Render groups of the world passes.
constexpr uint32_t renderGroupLights = 1;
// worldPass enables one of these groups around renderWorld and disables it again afterwards; group
// 0 enables none, which is how the plain world pass is drawn.
constexpr uint32_t renderGroupDistortion = 2;
constexpr uint32_t renderGroupOverlay = 3;
constexpr uint32_t renderGroupLate = 5;
constexpr uint32_t renderGroupWaterMask = 6;
constexpr uint32_t renderGroupWaterNormals = 7;

// "disable_lighting" among the game's layer flags.
constexpr int32_t renderDisableLightingFlag = 17;

// The clear colour of the water mask, light and filter passes, and the one colour of the overlay
// light map.
const PuxColor renderTransparent = {0, 0, 0, 0};
// A flat normal map: (0.5, 0.5, 1) in bytes.
const PuxColor renderFlatNormal = {0.498039f, 0.498039f, 1, 1};
// The clear colour of the overlay layer pass: mid grey with zero alpha wherever no overlay object
// draws.
const PuxColor renderOverlayNeutral = {0.5f, 0.5f, 0.5f, 0};

// Handed to the final copy as both its texture and model-view matrix when it is drawn into the
// window.
const float renderIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Null when no graphics exist; render then only records its time and returns.
PuxGraphicsRenderer* renderRenderer() {
    PuxGraphics* graphics = PuxGetGraphics();
    return graphics != nullptr ? graphics->renderer : nullptr;
}

// Null when the shared shader library does not exist.
PuxShader* renderShader(int32_t id) {
    return PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->shaderWithID(id) : nullptr;
}

// An unchecked cast; the slots it is used on are filled in createRenderTargets with objects made
// as textures.
PuxGraphicsTexture* renderTexture(PuxObject* object) {
    return static_cast<PuxGraphicsTexture*>(object);
}

// An unchecked cast; the drawable slots are filled only by renderMakeQuad and renderMakeGrid.
PuxGraphicsDrawable* renderDrawable(PuxObject* object) {
    return static_cast<PuxGraphicsDrawable*>(object);
}

// A drawable whose library shader could not be made has nothing to draw with: it is skipped
// rather than reported as a failed draw every frame.
void renderDraw(PuxGraphicsDrawable* drawable) {
    if (drawable != nullptr && drawable->shader != nullptr) drawable->draw();
}

// Stays 0 by 0 if PuxGetDesignSize writes nothing.
PuxPoint renderDesignSize() {
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    return design;
}

// The orthographic projection of the design rectangle, and its viewport unless told otherwise.
void renderDesignProjection(bool viewport) {
    // The overlay and late passes pass false, so they keep whatever viewport their pass began
    // with.
    const PuxPoint design = renderDesignSize();
    PuxSetOrthoProjection(0, design.x, 0, design.y);
    if (viewport) PuxSetViewport(0, 0, int32_t(design.x), int32_t(design.y));
}

// The caller's slot keeps the new drawable.
PuxGraphicsDrawable* renderMakeQuad(PuxShader* shader, bool flipped) {
    auto* drawable = PuxNewKept<PuxGraphicsDrawable>();
    drawable->setRenderState(shader, PuxDrawableTriangleStrip, PuxDrawableOptions());
    drawable->setFullScreenQuad(flipped);
    return drawable;
}

// The grids read a target as the full-screen quads do (the top of clip space at the texture's
// first row unless the target is flipped); otherwise a filter pass would turn the image upside
// down against the passes before and after it.
PuxGraphicsDrawable* renderMakeGrid(PuxShader* shader, bool flipped) {
    // 80 by 45 cells across clip space, so the wave shader can displace vertices as well as
    // samples.
    auto* drawable = PuxNewKept<PuxGraphicsDrawable>();
    drawable->setRenderState(shader, PuxDrawableIndexed, PuxDrawableOptions());
    const PuxQuad clip{{PuxPoint(-1, -1), PuxPoint(1, -1), PuxPoint(-1, 1), PuxPoint(1, 1)}};
    // Unflipped, clip y = -1 (bottom) reads v = 1 and clip y = 1 (top) reads v = 0, the first row.
    const float top = flipped ? 1.0f : 0.0f;
    const float bottom = flipped ? 0.0f : 1.0f;
    const PuxQuad texture{{PuxPoint(0, bottom), PuxPoint(1, bottom), PuxPoint(0, top), PuxPoint(1, top)}};
    drawable->buildGridDefault(clip, texture, 80, 45);
    return drawable;
}

// Clamps x to 0..1: from 2, to 4, x 0.25 gives 2 * 0.75 + 4 * 0.25 = 2.5, while x 1.3 gives 4.
float renderBlend(float from, float to, float x) {
    if (x <= 0) return from;
    if (x >= 1) return to;
    return from * (1 - x) + to * x;
}

// Blends each channel on its own, alpha included, with the same clamping.
PuxColor renderBlend(PuxColor from, PuxColor to, float x) {
    return PuxColor{renderBlend(from.r, to.r, x), renderBlend(from.g, to.g, x), renderBlend(from.b, to.b, x),
                    renderBlend(from.a, to.a, x)};
}

// The filter's phase goes to the "time" uniform, and offset is the camera offset that render works
// out in the range -1..1.
void renderSetWaveParameters(PuxGraphicsDrawable* drawable, const FilterSettings& filter, PuxPoint offset) {
    drawable->setUniformFloat("distortionAmount", filter.amount);
    const float frequency[2] = {filter.frequency.x, filter.frequency.y};
    const float amplitude[2] = {filter.amplitude.x, filter.amplitude.y};
    const float phase[2] = {filter.phase.x, filter.phase.y};
    const float shift[2] = {offset.x, offset.y};
    drawable->setUniformVec2("frequency", frequency);
    drawable->setUniformVec2("amplitude", amplitude);
    drawable->setUniformVec2("time", phase);
    drawable->setUniformVec2("offset", shift);
}

// The scale that keeps the design's aspect ratio in a capture of the given size.
void renderCaptureScale(PuxPoint design, PuxPoint capture, float* matrix) {
    for (int32_t i = 0; i < 16; i++)
        matrix[i] = renderIdentity[i];
    if (design.y <= 0 || capture.y <= 0) return;
    // Design 1280 by 720 gives a = 1.778; a capture of 800 by 600 gives b = 1.333, so a > b and x
    // is scaled by 1.333; a taller-than-wide mismatch the other way scales y instead.
    const float a = design.x / design.y;
    const float b = capture.x / capture.y;
    if (a > b)
        matrix[0] = a / b;
    else if (a < b)
        matrix[5] = b / a;
}

// Draws the text with the middle of its laid-out box at the point.
void renderCentredText(PuxTextSprite* sprite, PuxPoint centre) {
    // The laid-out size is multiplied by the sprite's scale because the sprite draws scaled: 200
    // wide at scale 1.5 puts its left edge 150 left of the centre.
    const PuxPoint size = sprite->contentSize();
    const float scale = sprite->scale();
    sprite->renderAt(PuxPoint(centre.x - size.x * scale * 0.5f, centre.y - size.y * scale * 0.5f));
}

} // namespace

// Fills only empty slots, so a second call keeps the targets and drawables already made; the
// targets start at the design size and render resizes them every frame.
void GameScene::createRenderTargets() {
    const PuxPoint design = renderDesignSize();
    for (PuxObject*& slot : renderTargets) {
        if (slot != nullptr) continue;
        auto* target = PuxNewKept<PuxGraphicsTexture>();
        PuxTextureOptions options;
        options.renderTarget = 1;
        target->initRenderTarget(design, options);
        target->setFiltering(true, true);
        slot = target;
    }
    // Every quad and grid takes its orientation from target A.
    const bool flipped = renderTexture(renderTargets[TargetA])->isFlipped();
    if (drawables[LightingDrawable] == nullptr)
        drawables[LightingDrawable] = renderMakeQuad(renderShader(renderLightingShader), flipped);
    if (drawables[CompositeDrawable] == nullptr)
        drawables[CompositeDrawable] = renderMakeQuad(renderShader(renderCompositeShader), flipped);
    if (drawables[DistortionDrawable] == nullptr)
        drawables[DistortionDrawable] = renderMakeGrid(renderShader(renderWaveShader), flipped);
    if (drawables[WaterDrawable] == nullptr)
        drawables[WaterDrawable] = renderMakeGrid(renderShader(renderWaveShader), flipped);
    if (drawables[OverlayLightingDrawable] == nullptr) {
        drawables[OverlayLightingDrawable] = renderMakeQuad(renderShader(renderLightingShader), flipped);
        // The overlay lighting pass draws no light objects, so its lighting shader reads this
        // constant transparent map.
        if (overlayLightMap == nullptr) {
            auto* lightMap = PuxNewKept<PuxGraphicsTexture>();
            lightMap->initWithColor(renderTransparent);
            overlayLightMap = lightMap;
        }
        renderDrawable(drawables[OverlayLightingDrawable])
            ->setUniformTexture("lightMap", renderTexture(overlayLightMap));
    }
    if (drawables[FinalDrawable] == nullptr)
        drawables[FinalDrawable] = renderMakeQuad(renderShader(renderFinalShader), flipped);
    if (screenshot == nullptr) screenshot = PuxNewKept<PuxScreenshot>();
    if (imageBatcher == nullptr) imageBatcher = PuxNewKept<PuxImageBatcher>(false);

    // Both lighting records restart disabled whenever this runs.
    const LightingSettings plain = {
        0, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f, 4.0f};
    lighting = plain;
    overlayLighting = plain;
    // Both filters restart disabled with zero phase each time this runs.
    const FilterSettings still = {0, 4.0f, {10, 10}, {1, 1}, {1, 1}, {0, 0}};
    distortionFilter = still;
    waterFilter = still;
}

void GameScene::render() {
    // The recorded time includes the sound update; every return path records it.
    const auto begin = std::chrono::steady_clock::now();
    PuxUpdateSound();
    PuxGraphicsRenderer* renderer = renderRenderer();
    const auto recordTime = [&begin]() {
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        PuxGetProfiler()->record(PuxProfilerRendering,
                                 std::chrono::duration<float, std::milli>(elapsed).count());
    };
    if (renderer == nullptr) {
        recordTime();
        return;
    }
    // A scene that is not the started one (it failed to boot) only clears the window.
    if (CurrentGameScene != this || renderTargets[TargetA] == nullptr) {
        // Nothing is drawn into the window beyond the clear.
        if (renderer->beginWindowPassClearing(&clearColor)) renderer->endPass();
        recordTime();
        return;
    }

    PuxGraphicsTexture* targetA = renderTexture(renderTargets[TargetA]);
    PuxGraphicsTexture* auxTarget = renderTexture(renderTargets[AuxTarget]);
    PuxGraphicsTexture* targetB = renderTexture(renderTargets[TargetB]);
    // Quality 0 or 1 gives 1280 by 720 targets, anything higher 2560 by 1440; all three targets
    // are set to the same size every frame.
    const int32_t quality = PuxCurrentApp != nullptr ? PuxCurrentApp->renderQuality() : 0;
    const PuxPoint targetSize = quality <= 1 ? PuxPoint(1280, 720) : PuxPoint(2560, 1440);
    for (PuxObject* target : renderTargets)
        renderTexture(target)->resizeRenderTarget(targetSize, 1.0f);
    // Cleared before the screen layer draws this frame's images through it.
    imageBatcher->clear();

    const PuxPoint design = renderDesignSize();
    const GameWorldHooks& world = GameGetWorldHooks();
    PuxPoint mapSize{0, 0};
    // The world objects are told about the visible rectangle once per frame, before any pass draws
    // the world.
    const bool hasMap = world.currentMapSize != nullptr && world.currentMapSize(&mapSize);
    if (hasMap && world.renderObjects != nullptr) {
        const float z = cameraZoom;
        // The view in tiles of 16 pixels, with integer division first: design width 1280 at zoom 2
        // gives 80 / 2 / 2 = 20 tiles either side of the camera.
        const float halfWidth = float(int32_t(design.x) / 16) / z * 0.5f;
        const float halfHeight = float(int32_t(design.y) / 16) / z * 0.5f;
        world.renderObjects(PuxRect{{cameraPosition.x - halfWidth, cameraPosition.y - halfHeight},
                                    {cameraPosition.x + halfWidth, cameraPosition.y + halfHeight}});
    }

    // The current image alternates between targetB (odd) and targetA (even).
    int32_t current = 1;
    // Each filter pass reads the current image, writes the other one, then increments current,
    // which swaps the two.
    const auto currentImage = [&]() { return current % 2 == 1 ? targetB : targetA; };
    const auto otherImage = [&]() { return current % 2 == 1 ? targetA : targetB; };
    // A null clear colour draws over what the target already holds.
    const auto worldPass = [&](PuxGraphicsTexture* target, const PuxColor* clear, uint32_t group,
                               bool viewport) {
        // A pass that cannot begin is skipped whole, with no endPass.
        if (!renderer->beginTexturePass(target, clear)) return;
        renderDesignProjection(viewport);
        if (group != 0) PuxRenderGroupEnable(group);
        renderWorld();
        if (group != 0) PuxRenderGroupDisable(group);
        renderer->endPass();
    };
    const auto drawablePass = [&](PuxGraphicsTexture* target, PuxGraphicsDrawable* drawable) {
        if (!renderer->beginTexturePass(target, &renderTransparent)) return;
        renderDesignProjection(true);
        renderDraw(drawable);
        renderer->endPass();
    };

    const PuxPoint view = cameraViewPosition();
    // The view position modulo one design width, mapped to -1..1: view.x 1600 over a width of 1280
    // gives fmod 320, 0.25, then -0.5; fmod keeps the sign, so a negative view gives a value below
    // -1.
    const PuxPoint offset = {design.x > 0 ? std::fmod(view.x, design.x) / design.x * 2 - 1 : -1,
                             design.y > 0 ? std::fmod(view.y, design.y) / design.y * 2 - 1 : -1};

    if (waterFilter.enabled) {
        // Water mask objects are drawn into target B, and water normals into the aux target over a
        // flat-normal clear; the water pass combines them into target A.
        worldPass(targetB, &renderTransparent, renderGroupWaterMask, true);
        worldPass(auxTarget, &renderFlatNormal, renderGroupWaterNormals, true);
        PuxGraphicsDrawable* water = renderDrawable(drawables[WaterDrawable]);
        water->setUniformTexture("colorMap", targetB);
        water->setUniformTexture("normalMap", auxTarget);
        renderSetWaveParameters(water, waterFilter, offset);
        drawablePass(targetA, water);
        // 3 is odd like 1, so the passes below still start with target B as the current image.
        current = 3;
    }

    // The whole world with no group enabled, cleared to the scene's clear colour.
    worldPass(targetB, &clearColor, 0, true);

    // Skipped when the layer flags turn lighting off, even if the lighting record is enabled.
    if (lighting.enabled && !GameSettings.layerFlags[renderDisableLightingFlag]) {
        // Light objects are drawn into the aux target, which the lighting pass reads as its light
        // map.
        worldPass(auxTarget, &renderTransparent, renderGroupLights, true);
        PuxGraphicsDrawable* light = renderDrawable(drawables[LightingDrawable]);
        light->setUniformTexture("colorMap", targetB);
        light->setUniformTexture("lightMap", auxTarget);
        setLightingParameters(lighting, light);
        drawablePass(targetA, light);
        current++;
    }

    // The overlay group lands in the aux target over the neutral clear; the composite pass always
    // runs and puts base and overlay together.
    worldPass(auxTarget, &renderOverlayNeutral, renderGroupOverlay, false);
    PuxGraphicsDrawable* composite = renderDrawable(drawables[CompositeDrawable]);
    composite->setUniformTexture("baseLayer", currentImage());
    composite->setUniformTexture("overlayLayer", auxTarget);
    drawablePass(otherImage(), composite);
    current++;

    // The late group is drawn straight onto the current image, uncleared, after the composite.
    worldPass(currentImage(), nullptr, renderGroupLate, false);

    // Uses the constant light map set when its drawable was made, plus the parameters the
    // lightning motor writes.
    if (overlayLighting.enabled) {
        PuxGraphicsDrawable* light = renderDrawable(drawables[OverlayLightingDrawable]);
        light->setUniformTexture("colorMap", currentImage());
        setLightingParameters(overlayLighting, light);
        drawablePass(otherImage(), light);
        current++;
    }

    // The distortion normals go into the aux target over a flat-normal clear, as in the water
    // pass.
    if (distortionFilter.enabled) {
        worldPass(auxTarget, &renderFlatNormal, renderGroupDistortion, true);
        PuxGraphicsDrawable* distortion = renderDrawable(drawables[DistortionDrawable]);
        distortion->setUniformTexture("colorMap", currentImage());
        distortion->setUniformTexture("normalMap", auxTarget);
        renderSetWaveParameters(distortion, distortionFilter, offset);
        drawablePass(otherImage(), distortion);
        current++;
    }

    // The screen layer, drawn over the current image.
    PuxGraphicsDrawable* finalCopy = renderDrawable(drawables[FinalDrawable]);
    // The image holding the last pass receives the screen layer and is what both the screenshot
    // and the window copy read.
    PuxGraphicsTexture* result = currentImage();
    finalCopy->setUniformTexture("colorMap", result);
    if (renderer->beginTexturePass(result, nullptr)) {
        // Only the projection is set here; the viewport is left as the pass begins it.
        PuxSetOrthoProjection(0, design.x, 0, design.y);
        // Drawn in this order, each over the last: screen emitters, overlay colours, images with
        // negative sort order, those with positive sort order, the two texts, then the screen
        // colour over everything.
        if (emitters != nullptr) {
            for (Emitter* emitter : *emitters)
                if (emitter->particleSystem != nullptr) emitter->particleSystem->render(PuxPoint(0, 0));
        }
        drawOverlays();
        renderImages(-1);
        renderImages(1);
        // The quick message in the middle of the screen and a script warning near its top, each
        // centred on its line.
        if (messageSprite != nullptr) renderCentredText(messageSprite, PuxPoint(design.x / 2, design.y / 2));
        if (warningSprite != nullptr) renderCentredText(warningSprite, PuxPoint(design.x / 2, design.y - 60));
        // Skipped when fully transparent.
        if (screenColor.a != 0) PuxDrawFilledRect(PuxRect{{0, 0}, {design.x, design.y}}, screenColor);
        renderer->endPass();
    }

    // The capture draws the final copy with an aspect-keeping scale; since that changes the
    // drawable's uniforms, the window pass sets both matrices again before drawing.
    static_cast<PuxScreenshot*>(screenshot)->update(screenshotSize, [finalCopy, design, this]() {
        float scale[16];
        renderCaptureScale(design, screenshotSize, scale);
        finalCopy->setUniformMatrix("textureMatrix", renderIdentity);
        finalCopy->setUniformMatrix("modelViewMatrix", scale);
        renderDraw(finalCopy);
    });

    // The window is cleared to the window colour, then the copy is clipped to the display
    // rectangle.
    if (renderer->beginWindowPassClearing(&windowClearColor)) {
        const PuxRect display = PuxGetDisplayRect(0);
        PuxSetScissor(int32_t(display.origin.x), int32_t(display.origin.y),
                      int32_t(display.corner.x - display.origin.x),
                      int32_t(display.corner.y - display.origin.y));
        finalCopy->setUniformMatrix("textureMatrix", renderIdentity);
        finalCopy->setUniformMatrix("modelViewMatrix", renderIdentity);
        renderDraw(finalCopy);
        renderer->endPass();
    }
    recordTime();
}

void GameScene::renderWorld() {
    const GameWorldHooks& world = GameGetWorldHooks();
    PuxPoint mapSize{0, 0};
    if (world.currentMapSize == nullptr || !world.currentMapSize(&mapSize)) return;
    // Pushes only while the stack has room, and pops only what it pushed, so a full stack draws
    // without the push.
    const bool pushed = PuxGetTransformState()->top < PuxMatrixStackDepth - 1;
    if (pushed) PuxMatrixStackPush();
    const PuxPoint design = renderDesignSize();
    const int32_t width = int32_t(design.x);
    const int32_t height = int32_t(design.y);
    const float z = cameraZoom;
    const PuxPoint camera = cameraPosition;
    // Centre of the screen, then zoom, then the shake rotation, then the camera in pixels at 16
    // per tile: a camera at (10, 5) shifts the world by (-160, -80) plus the shake offset.
    PuxMatrixTranslate(float(width / 2), float(height / 2));
    // A uniform scale: the world scale applies to x and y alike.
    PuxMatrixScale(z * worldScale);
    if (shakeRotation != 0) PuxMatrixRotate(-shakeRotation);
    PuxMatrixTranslate(shakeOffset.x - camera.x * 16, shakeOffset.y - camera.y * 16);
    // The same visible rectangle that render hands to the object hook.
    const float halfWidth = float(width / 16) / z * 0.5f;
    const float halfHeight = float(height / 16) / z * 0.5f;
    if (world.renderLayers != nullptr)
        world.renderLayers(PuxRect{{camera.x - halfWidth, camera.y - halfHeight},
                                   {camera.x + halfWidth, camera.y + halfHeight}});
    if (pushed && PuxGetTransformState()->top > 0) PuxMatrixStackPop();
}

// A negative sign draws only images with a sort order below 0, a positive one only those above 0;
// an image with sort order 0 is drawn by neither call.
void GameScene::renderImages(int32_t sign) {
    if (imageBatcher == nullptr || imageList == nullptr) return;
    imageBatcher->pixelPerfect = GameSettings.pixelPerfect;
    imageBatcher->makeCurrent();
    const bool pushed = PuxGetTransformState()->top < PuxMatrixStackDepth - 1;
    if (pushed) PuxMatrixStackPush();
    for (GameImage* image : *imageList) {
        // Only shown, attached images without a parent are rendered here.
        if (image->hiddenCount != 0 || image->detached != 0 || image->parentId != 0) continue;
        if (sign < 0 ? image->sortOrder >= 0 : image->sortOrder <= 0) continue;
        image->render(PuxPoint(0, 0));
    }
    if (pushed && PuxGetTransformState()->top > 0) PuxMatrixStackPop();
    PuxImageBatcherEndCurrent();
}

void GameScene::drawOverlays() {
    const PuxPoint design = renderDesignSize();
    const PuxRect screen{{0, 0}, {design.x, design.y}};
    // Filled in this order, so the fade colour lies over the flash, which lies over the overlay
    // colour; a colour with zero alpha draws nothing.
    for (const PuxColor& colour : {overlayColor, flashColor, fadeColor})
        if (colour.a != 0) PuxDrawFilledRect(screen, colour);
}

// A null drawable is ignored; the enabled flag is not sent, since callers decide whether the pass
// runs.
void GameScene::setLightingParameters(const LightingSettings& settings, PuxGraphicsDrawable* drawable) {
    if (drawable == nullptr) return;
    drawable->setUniformColor("ambientFactor", settings.ambientFactor);
    drawable->setUniformColor("dynamicFactor", settings.dynamicFactor);
    drawable->setUniformColor("shadowColor", settings.shadowColor);
    drawable->setUniformColor("midtoneColor", settings.midtoneColor);
    drawable->setUniformColor("highlightColor", settings.highlightColor);
    drawable->setUniformFloat("highlightIntensity", settings.highlightIntensity);
    drawable->setUniformFloat("highlightPower", settings.highlightPower);
}

// Any blend under way is released first, so its finish handler no longer matches lightingMotor and
// releases nothing.
void GameScene::setLighting(const LightingSettings& settings, float time) {
    lightingMotor = PuxRelease(lightingMotor);
    // A time of 0 or less copies the whole record, enabled flag included.
    if (time <= 0) {
        lighting = settings;
        return;
    }
    // Set before the snapshot, so the blend starts from an enabled record; the target's enabled
    // flag is never copied, so lighting stays enabled during and after the blend.
    lighting.enabled = 1;
    // A blend started in the middle of another starts from the partly blended values.
    lightingFrom = lighting;
    lightingTo = settings;
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initValue(
        PuxEaseLinear, time, 0, 1,
        [this](float x) {
            // Each step blends every field except the flag from the stored start and end records
            // by the linear progress x.
            const LightingSettings& from = lightingFrom;
            const LightingSettings& to = lightingTo;
            lighting.ambientFactor = renderBlend(from.ambientFactor, to.ambientFactor, x);
            lighting.dynamicFactor = renderBlend(from.dynamicFactor, to.dynamicFactor, x);
            lighting.shadowColor = renderBlend(from.shadowColor, to.shadowColor, x);
            lighting.midtoneColor = renderBlend(from.midtoneColor, to.midtoneColor, x);
            lighting.highlightColor = renderBlend(from.highlightColor, to.highlightColor, x);
            lighting.highlightIntensity = renderBlend(from.highlightIntensity, to.highlightIntensity, x);
            lighting.highlightPower = renderBlend(from.highlightPower, to.highlightPower, x);
        },
        [this, motor]() {
            // Only releases the motor if it is still the current one.
            if (lightingMotor == motor) lightingMotor = PuxRelease(lightingMotor);
        });
    lightingMotor = motor;
}

void GameScene::advanceFilterPhases(float dt) {
    for (FilterSettings* filter : {&distortionFilter, &waterFilter}) {
        // Advances each phase by speed times dt and wraps it at 2π; fmod keeps the sign, so
        // negative speeds keep the phase between -2π and 0.
        filter->phase.x = std::fmod(filter->phase.x + dt * filter->speed.x, 6.2831855f);
        filter->phase.y = std::fmod(filter->phase.y + dt * filter->speed.y, 6.2831855f);
    }
}
