// The scene lighting: taking a lighting record at once, or blending to it over a time with the
// lighting motor. Every colour and both floats blend; enabled does not (a blend turns lighting
// on and leaves it on).

#include "game/GameScene.h"

#include "engine/scene/PuxMotor.h"

namespace {

PuxColor lightingMix(PuxColor from, PuxColor to, float x) {
    return PuxColor{from.r * (1 - x) + to.r * x, from.g * (1 - x) + to.g * x, from.b * (1 - x) + to.b * x,
                    from.a * (1 - x) + to.a * x};
}

float lightingMix(float from, float to, float x) {
    return from * (1 - x) + to * x;
}

// Everything but enabled, from → to at x (the ends exactly).
void lightingBlend(LightingSettings& out, const LightingSettings& from, const LightingSettings& to, float x) {
    const LightingSettings& end = x <= 0 ? from : to;
    if (x <= 0 || x >= 1) {
        const uint8_t enabled = out.enabled;
        out = end;
        out.enabled = enabled;
        return;
    }
    out.ambientFactor = lightingMix(from.ambientFactor, to.ambientFactor, x);
    out.dynamicFactor = lightingMix(from.dynamicFactor, to.dynamicFactor, x);
    out.shadowColor = lightingMix(from.shadowColor, to.shadowColor, x);
    out.midtoneColor = lightingMix(from.midtoneColor, to.midtoneColor, x);
    out.highlightColor = lightingMix(from.highlightColor, to.highlightColor, x);
    out.highlightIntensity = lightingMix(from.highlightIntensity, to.highlightIntensity, x);
    out.highlightPower = lightingMix(from.highlightPower, to.highlightPower, x);
}

} // namespace

void GameScene::applyLighting(const LightingSettings& settings, float time) {
    if (time == 0) {
        lighting = settings;
        lightingMotor = PuxRelease(lightingMotor);
        return;
    }
    setLighting(settings, time);
}

void GameScene::setLighting(const LightingSettings& settings, float time) {
    lightingMotor = PuxRelease(lightingMotor);
    if (time <= 0) {
        lighting = settings;
        return;
    }
    lighting.enabled = 1;
    lightingFrom = lighting;
    lightingTo = settings;
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initValue(
        PuxEaseLinear, time, 0, 1, [this](float x) { lightingBlend(lighting, lightingFrom, lightingTo, x); },
        [this, motor]() {
            if (lightingMotor == motor) lightingMotor = PuxRelease(lightingMotor);
        });
    lightingMotor = motor;
}
