// ButtonData: one screen button of the game scene, laid over an image whose bounds are its area.
// Every event runs the script closure with the bound value (GameCallButtonClosure).
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

// The events a button's closure receives.
enum GameButtonEvent : int32_t {
    GameButtonLeave = 0,
    GameButtonEnter = 1,
    GameButtonHover = 2,
    GameButtonPress = 3,
    GameButtonClick = 4,
    GameButtonDragMove = 5,
    GameButtonDragCancel = 6,
    GameButtonDragEnd = 7,
};

class ButtonData : public PuxObject {
public:
    ButtonData() = default;
    // Drops the external references of the closure and the bound value.
    ~ButtonData() override;
    const char* className() override { return "ButtonData"; }

    int32_t id = 0;
    int32_t parentId = 0;
    int32_t imageId = 0;
    Sprig::Value closure = {};
    Sprig::Value boundValue = {};
    PuxPoint hitOffset = {0, 0};
    PuxPoint hitSize = {0, 0};
    // 0 idle, 1 just entered, 2 hovering.
    int32_t hoverState = 0;
    int32_t priority = 0;
};

// Runs closure(boundValue, event, point, flags) on a new script thread to its end. Nothing
// happens without a running script machine or when the closure is not callable.
void GameCallButtonClosure(const Sprig::Value& closure, const Sprig::Value& boundValue, int32_t event,
                           PuxPoint point, int32_t flags);
