// The game scene's camera: where it looks on the current map (map units, one tile each), its zoom,
// the target it heads for smoothly or at a speed, the map object it follows, its random shake,
// the bounds that keep the view inside the map, and the conversions between map and screen.
#include "game/GameScene.h"

#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxRandom.h"
#include "engine/scene/PuxMotor.h"

#include <cmath>

namespace {

// The smallest vector length that still has a direction.
constexpr float cameraMinimumLength = 1.1920929e-7f;

// A random number in [-1, 1) from two steps of the engine's shared generator.
float cameraRandomSigned() {
    const uint32_t first = PuxRandomStep();
    const uint32_t second = PuxRandomStep();
    const uint32_t bits = (((first >> 16) & 0x7FFFu) << 16) + (second >> 16);
    return float(double(bits) * (1.0 / 2147483648.0) * 2.0 - 1.0);
}

PuxPoint cameraDesignSize() {
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    return PuxPoint{float(int32_t(design.x)), float(int32_t(design.y))};
}

} // namespace

void GameScene::cameraAt(PuxPoint point) {
    cameraPosition = clampToMap(point);
    cameraTarget = cameraPosition;
    cameraFollow = PuxRelease(cameraFollow);
    cameraSpeed = 0;
    cameraTargetSpeed = 0;
}

void GameScene::cameraFollowObject(PuxObject* object) {
    PuxAssign(cameraFollow, object);
    cameraSpeed = 0;
    cameraTargetSpeed = 0;
}

float GameScene::cameraMoveTo(PuxPoint point, float speed, bool keepSpeed) {
    cameraTargetSpeed = speed;
    cameraPaused = false;
    cameraSnap = false;
    if (!keepSpeed) cameraSpeed = speed;
    cameraTarget = clampToMap(point);
    return cameraTargetSpeed;
}

void GameScene::setCameraZoom(float zoom) {
    cameraZoomMotor = PuxRelease(cameraZoomMotor);
    cameraZoom = zoom;
    cameraSnap = true;
}

void GameScene::cameraZoomFromTo(int32_t easing, float time, float from, float to) {
    cameraZoomMotor = PuxRelease(cameraZoomMotor);
    if (time == 0) {
        cameraZoom = to;
        cameraSnap = true;
        return;
    }
    // Compared as floats, so that the marker's nearest float (as the natives pass it) matches.
    if (from == CameraZoomCurrent) from = cameraZoom;
    cameraZoom = from;
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    motor->initValue(
        easing & 0xFF, time, from, to, [this](float value) { cameraZoom = value; },
        [this, motor]() {
            if (cameraZoomMotor == motor) cameraZoomMotor = PuxRelease(cameraZoomMotor);
        });
    if ((easing & 0x100) != 0) motor->setLoop(true);
    cameraZoomMotor = motor;
}

void GameScene::cameraShake(float amount, float decay) {
    if (amount < 0) {
        shakeAmount = 0;
        shakeOffset = PuxPoint{0, 0};
        shakeRotation = 0;
        return;
    }
    // A shake of amount 0 always takes the default decay.
    if (amount == 0) decay = 4.0f;
    float added = amount * 1.5f;
    if (shakeAmount > added) added *= 0.5f;
    shakeAmount = std::fmin(std::fmax(shakeAmount + added, 0.0f), 2.5f);
    shakeDecay = decay;
}

bool GameScene::isCameraBusy() {
    return cameraPosition.x != cameraTarget.x || cameraPosition.y != cameraTarget.y ||
           cameraZoomMotor != nullptr;
}

PuxPoint GameScene::clampToMap(PuxPoint point) {
    const GameWorldHooks& world = GameGetWorldHooks();
    PuxPoint size{0, 0};
    if (world.currentMapSize == nullptr || !world.currentMapSize(&size)) return point;
    const float zoom = cameraZoom;
    const float halfWidth = 40.0f / zoom;
    const float halfHeight = 22.5f / zoom;
    if (point.x < halfWidth) point.x = halfWidth;
    if (point.x > size.x - halfWidth) point.x = size.x - halfWidth;
    if (point.y < halfHeight) point.y = halfHeight;
    if (point.y > size.y - halfHeight) point.y = size.y - halfHeight;
    if (80.0f / zoom > size.x) point.x = size.x * 0.5f;
    if (45.0f / zoom > size.y) point.y = size.y * 0.5f;
    return point;
}

PuxPoint GameScene::cameraViewPosition() {
    return clampToMap(cameraPosition);
}

void GameScene::setCameraDetached(bool) {}

void GameScene::updateCamera(float dt) {
    if (cameraZoomMotor != nullptr) {
        // The motor may release itself on its last step.
        PuxRef<PuxMotor> motor(cameraZoomMotor);
        motor->step(dt);
    }

    if (shakeAmount != 0) {
        if (shakeAmount <= 0.1f) {
            shakeAmount = 0;
            shakeOffset = PuxPoint{0, 0};
            shakeRotation = 0;
        } else {
            shakeOffset.x = cameraRandomSigned() * 2.0f * shakeAmount;
            shakeOffset.y = cameraRandomSigned() * 2.0f * shakeAmount;
            shakeRotation = cameraRandomSigned() * shakeAmount * 0.25f;
            shakeAmount -= dt * shakeDecay;
        }
    }

    if (cameraPaused) return;

    // The followed object becomes the target in both modes, so that a camera moving at a speed
    // reaches it on both axes.
    const GameWorldHooks& world = GameGetWorldHooks();
    PuxPoint followed{0, 0};
    if (cameraFollow != nullptr && world.objectPosition != nullptr &&
        world.objectPosition(cameraFollow, &followed))
        cameraTarget = clampToMap(followed);

    if (cameraSnap) cameraPosition = cameraTarget;

    const float d = std::exp2(-10.0f * dt);
    if (cameraSpeed == 0 && cameraTargetSpeed == 0) {
        if (d <= 0) {
            cameraPosition = cameraTarget;
        } else if (d < 1) {
            cameraPosition.x = cameraTarget.x * (1 - d) + cameraPosition.x * d;
            cameraPosition.y = cameraTarget.y * (1 - d) + cameraPosition.y * d;
        }
        return;
    }

    if (cameraSpeed != cameraTargetSpeed) {
        if (d <= 0) {
            cameraSpeed = cameraTargetSpeed;
        } else if (d < 1) {
            cameraSpeed = cameraTargetSpeed * (1 - d) + cameraSpeed * d;
        }
    }
    const float step = cameraSpeed * dt;
    float dx = cameraTarget.x - cameraPosition.x;
    float dy = cameraTarget.y - cameraPosition.y;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length < step) {
        cameraPosition = cameraTarget;
        return;
    }
    if (length >= cameraMinimumLength) cameraPosition.x += step * dx / length;
    dx = cameraTarget.x - cameraPosition.x;
    length = std::sqrt(dx * dx + dy * dy);
    if (length >= cameraMinimumLength) cameraPosition.y += step * dy / length;
}

PuxPoint GameScene::mapToScreen(PuxPoint point) {
    const PuxPoint design = cameraDesignSize();
    const float zoom = cameraZoom;
    const float halfWidth = float(int32_t(design.x) / 2);
    const float halfHeight = float(int32_t(design.y) / 2);
    return PuxPoint{(halfWidth * 0.0625f / zoom - cameraPosition.x + point.x) * 16.0f * zoom,
                    (halfHeight * 0.0625f / zoom - cameraPosition.y + point.y) * 16.0f * zoom};
}

PuxPoint GameScene::screenToMap(PuxPoint point) {
    const PuxPoint design = cameraDesignSize();
    const float zoom = cameraZoom;
    return PuxPoint{cameraPosition.x - (design.x * 0.0625f / zoom) * 0.5f + point.x * 0.0625f / zoom,
                    cameraPosition.y - (design.y * 0.0625f / zoom) * 0.5f + point.y * 0.0625f / zoom};
}
