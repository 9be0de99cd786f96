// The game scene's screen effects: full-screen colours that fade, flash or flicker like lightning,
// the short centred message, particle emitters placed on the screen, and the scripted
// interpolation that hands a script closure an eased value every frame. Each effect is a motor
// the scene's update steps; the render draws what these leave in the scene's fields.
#include "game/GameConsoleFont.h"
#include "game/GameScene.h"
#include "game/world/Emitter.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxNoise.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleSystem.h"
#include "engine/scene/PuxTextSprite.h"
#include "sprig/vm/PuxSprigHost.h"

namespace {

// The message font (made once, on first use) and the two motors of the message shown.
PuxRef<PuxBitmapFont> overlayMessageFont;
PuxRef<PuxMotor> overlayMessageAlphaMotor;
PuxRef<PuxMotor> overlayMessageScaleMotor;

PuxBitmapFont* overlayMessageFontMade() {
    if (overlayMessageFont.get() == nullptr) {
        PuxBitmapFont* font = PuxBitmapFont::fontWithTrueTypeData(GameConsoleFontData(), 48, 0, 0, 0, 1);
        if (font == nullptr) return nullptr;
        font->ensureASCIIGlyphs();
        font->buildPendingGlyphs();
        overlayMessageFont = font;
    }
    return overlayMessageFont.get();
}

PuxColor overlayScaled(PuxColor colour, float factor) {
    return PuxColor{colour.r * factor, colour.g * factor, colour.b * factor, colour.a * factor};
}

// Starts a four-float blend of type 1 that writes into the colour and lets go of itself (through
// the slot) when it finishes. The slot is empty before.
void overlayStartColorMotor(PuxMotor*& slot, PuxColor* colour, PuxColor from, PuxColor to, float time) {
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initFloat4Value(PuxEaseLinear, time, from, to, [colour](PuxColor value) { *colour = value; });
    motor->setOnFinish([&slot, motor]() {
        if (slot == motor) slot = PuxRelease(slot);
    });
    slot = motor;
}

} // namespace

void GameScene::fadeOverlay(PuxColor colour, float time) {
    fadeMotor = PuxRelease(fadeMotor);
    if (time == 0) {
        fadeColor = colour;
        return;
    }
    overlayStartColorMotor(fadeMotor, &fadeColor, fadeColor, colour, time);
}

void GameScene::setScreenColor(PuxColor colour, float time) {
    screenColorMotor = PuxRelease(screenColorMotor);
    if (time == 0) {
        screenColor = colour;
        return;
    }
    overlayStartColorMotor(screenColorMotor, &screenColor, screenColor, colour, time);
}

void GameScene::overlayColorTo(PuxColor colour, float time) {
    overlayColorFromTo(overlayColor, colour, time);
}

void GameScene::overlayColorFromTo(PuxColor from, PuxColor to, float time) {
    overlayMotor = PuxRelease(overlayMotor);
    if (time == 0) {
        overlayColor = to;
        return;
    }
    overlayFromColor = from;
    overlayToColor = to;
    overlayStartColorMotor(overlayMotor, &overlayColor, from, to, time);
}

void GameScene::overlayFlashColor(PuxColor colour, float time) {
    // A flash of no time changes nothing, not even a flash under way (ending its motor would
    // leave its colour half faded for good).
    if (time == 0) return;
    flashMotor = PuxRelease(flashMotor);
    flashFromColor = colour;
    flashToColor = PuxColor{colour.r, colour.g, colour.b, 0};
    overlayStartColorMotor(flashMotor, &flashColor, flashFromColor, flashToColor, time);
}

void GameScene::setOverlayColor(PuxColor colour) {
    overlayMotor = PuxRelease(overlayMotor);
    overlayColor = colour;
}

PuxColor GameScene::currentOverlayColor() {
    return overlayMotor != nullptr ? overlayToColor : overlayColor;
}

void GameScene::overlayLightning(PuxColor colour, float brightness, float flicker, float time) {
    lightningMotor = PuxRelease(lightningMotor);
    if (time == 0) return;
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initValue(
        PuxEaseLinear, time, 0, 1,
        [this, colour, brightness, flicker](float x) {
            // Rises to full over the first fifth, then falls back to nothing at the end.
            const float envelope = x < 0.2f ? x * 5.0f : 1.0f - (x - 0.2f) * 1.25f;
            const float noise = float(PuxNoise1D(double(flicker) * gameClock, 0.5));
            LightingSettings& light = overlayLighting;
            light.enabled = 1;
            light.ambientFactor = PuxColor{1, 1, 1, 1};
            light.dynamicFactor = PuxColor{0, 0, 0, 1};
            light.shadowColor = PuxColor{0, 0, 0, 0};
            light.midtoneColor = PuxColor{1, 1, 1, 1};
            if (envelope <= 0) {
                light.highlightColor = PuxColor{0, 0, 0, 0};
                light.highlightIntensity = 0;
            } else {
                light.highlightColor = envelope >= 1 ? colour : overlayScaled(colour, envelope);
                light.highlightIntensity =
                    (brightness * (noise * 0.5f + 0.5f) * 0.5f + brightness * 0.75f) * envelope;
            }
            light.highlightPower = 2.0f;
        },
        [this, motor]() {
            overlayLighting.enabled = 0;
            if (lightningMotor == motor) lightningMotor = PuxRelease(lightningMotor);
        });
    lightningMotor = motor;
}

void GameScene::quickMessage(PuxString* text, float time) {
    messageSprite = PuxRelease(messageSprite);
    if (text == nullptr || text->length == 0) return;
    if (PuxEventManager* events = PuxSharedEventManager()) {
        events->removeMotor(overlayMessageAlphaMotor.get());
        events->removeMotor(overlayMessageScaleMotor.get());
    }
    overlayMessageAlphaMotor = nullptr;
    overlayMessageScaleMotor = nullptr;
    PuxBitmapFont* font = overlayMessageFontMade();
    if (font == nullptr) return;
    messageSprite = PuxTextSprite::newWithFont(font, text, 1.0f, PuxColor{1, 1, 1, 1}, 0, PuxPoint{0, 0});
    if (messageSprite == nullptr) return;
    messageSprite->setColor(PuxColor{1, 1, 0, 1});
    PuxTextSprite* sprite = messageSprite;
    overlayMessageAlphaMotor = PuxMotor::valueMotor(
        PuxEaseOutQuad, time, 1, 0,
        [this, sprite](float value) {
            if (messageSprite == sprite) sprite->setAlpha(value);
        },
        nullptr);
    overlayMessageScaleMotor = PuxMotor::valueMotor(
        PuxEaseOutQuad, time + 0.1f, 1, 1.5f,
        [this, sprite](float value) {
            if (messageSprite == sprite) sprite->setScale(value);
        },
        [this, sprite]() {
            if (messageSprite == sprite) messageSprite = PuxRelease(messageSprite);
        });
}

int32_t GameScene::startScreenEmitter(PuxString* name, PuxPoint position, float angle) {
    if (name == nullptr) return 0;
    PuxObject* loaded = PuxParticleSystem::load(name, 0);
    auto* system = dynamic_cast<PuxParticleSystem*>(loaded);
    // A failed load answers an autoreleased error object, or nothing.
    if (system == nullptr) return 0;
    if (emitters == nullptr) emitters = PuxNewKept<PuxList<Emitter*>>();

    PuxRef<Emitter> emitter;
    emitter.adopt(PuxNewKept<Emitter>());
    emitter->id = emitterIdRange.take();
    emitter->particleSystem = system;
    system->setSourceOffset(position);
    // The particle systems count angles the other way round vertically.
    if (angle == 90) {
        angle = 270;
    } else if (angle == 270) {
        angle = 90;
    }
    system->setAngle(angle);
    emitters->addObject(emitter.get());
    return emitter->id;
}

void GameScene::endScreenEmitter(int32_t id, bool immediate) {
    if (id == 0 || emitters == nullptr) return;
    for (PuxList<Emitter*>::Node* node = emitters->head; node != nullptr; node = node->next) {
        Emitter* emitter = node->object;
        if (emitter->id != id) continue;
        if (immediate) {
            emitters->removeObject(emitter);
        } else if (emitter->particleSystem != nullptr) {
            emitter->particleSystem->stopEmitting(true);
        }
        return;
    }
}

void GameScene::updateScreenEmitters(float dt) {
    if (emitters == nullptr) return;
    PuxList<Emitter*>::Node* node = emitters->head;
    while (node != nullptr) {
        Emitter* emitter = node->object;
        node = node->next;
        if (emitter->motor != nullptr) emitter->motor->step(dt);
        if (emitter->particleSystem == nullptr) continue;
        emitter->particleSystem->update(dt);
        if (emitter->particleSystem->isFinished()) emitters->removeObject(emitter);
    }
}

int32_t GameScene::startInterp(int32_t easing, float time, float from, float to,
                               const Sprig::Value& closure) {
    stopInterp();
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initValue(
        easing, time, from, to,
        [this](float value) {
            if (interpCallback.type != Sprig::TypeClosure) return;
            // The closure may start or stop an interpolation itself: hold it for the call.
            const Sprig::Value callback = interpCallback;
            Sprig::retainValue(&callback);
            const Sprig::Value argument = Sprig::Value::makeFloat(value);
            Sprig::Value result{};
            PuxSprigCallClosure(&result, callback.closure(), &argument);
            Sprig::releaseValue(&callback);
        },
        [this, motor]() {
            if (interpMotor == motor) stopInterp();
        });
    interpMotor = motor;
    interpCallback = closure;
    Sprig::retainValue(&interpCallback);
    return 0;
}

void GameScene::stopInterp() {
    // The closure may stop its own interpolation while the motor steps: the motor lives on to
    // the end of the frame.
    PuxAutorelease(interpMotor);
    interpMotor = nullptr;
    Sprig::releaseValue(&interpCallback);
    interpCallback = Sprig::Value{};
}

void GameScene::stopOverlays() {
    stopInterp();
    if (PuxEventManager* events = PuxSharedEventManager()) {
        events->removeMotor(overlayMessageAlphaMotor.get());
        events->removeMotor(overlayMessageScaleMotor.get());
    }
    overlayMessageAlphaMotor = nullptr;
    overlayMessageScaleMotor = nullptr;
    overlayMessageFont = nullptr;
    messageSprite = PuxRelease(messageSprite);
    // The list lets go of every emitter with it; a list is made again when one is next added.
    emitters = PuxRelease(emitters);
}
