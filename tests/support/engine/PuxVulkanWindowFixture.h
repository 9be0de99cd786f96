// The engine graphics on lavapipe in a hidden window, started the application's way: the platform
// layer, a window controller handed to the graphics state, the Vulkan engine device, the
// controller's renderer and window target, and the engine renderer over them. The program runs
// in the shared Vulkan test environment (its own X server, lavapipe alone, the validation log
// required empty); ending the fixture shuts the graphics down before the window closes.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <functional>
#include <vector>

class PuxGraphicsRenderer;
struct QYWindowController;

class PuxVulkanWindowFixture {
public:
    // The window's client size in pixels.
    explicit PuxVulkanWindowFixture(int32_t width = 320, int32_t height = 240);
    ~PuxVulkanWindowFixture();
    PuxVulkanWindowFixture(const PuxVulkanWindowFixture&) = delete;
    PuxVulkanWindowFixture& operator=(const PuxVulkanWindowFixture&) = delete;

    // The engine renderer of the graphics state; null when set-up failed.
    PuxGraphicsRenderer* renderer() const;
    // A render-target texture of the size in points, one frame with one pass into it cleared to
    // the colour (none: no colour clear) and draw run inside it, then its pixels read back as
    // RGBA8 rows (PuxRenderTexturePass); empty when a step failed.
    std::vector<uint8_t> texturePass(int32_t width, int32_t height, const PuxColor* clearColor,
                                     const std::function<void(PuxGraphicsRenderer*)>& draw = {}) const;
    // Maps the window, so that the X server keeps what is presented in it.
    void show();
    // The pixel the X server shows at (x, y) of the client area as (r, g, b); false when none.
    bool readPixel(int32_t x, int32_t y, uint8_t rgb[3]) const;

    bool ready = false; // every start-up step succeeded
    QYWindowController* controller = nullptr;

private:
    bool backEndStarted = false;
};
