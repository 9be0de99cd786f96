// The engine graphics on the recording graphics device, for tests without pixels: the platform
// layer started, the recording device installed as the engine device with the Vulkan API id (so
// programs are read as SPIR-V), a recording renderer and window target made by that device, and
// the engine renderer configured with them. Every platform step lands in the device's trace.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PuxGraphicsRenderer;
struct QYRenderer;
struct QYRenderTarget;

class PuxRecordingGraphicsFixture {
public:
    // The window target's size in points and its pixels per point.
    explicit PuxRecordingGraphicsFixture(float width = 640, float height = 360, float scale = 1,
                                         const QYTestGraphicsProfile& profile = {});
    // PuxShutdownGraphics, then the installed device is removed.
    ~PuxRecordingGraphicsFixture();
    PuxRecordingGraphicsFixture(const PuxRecordingGraphicsFixture&) = delete;
    PuxRecordingGraphicsFixture& operator=(const PuxRecordingGraphicsFixture&) = delete;

    // The engine renderer of the graphics state; null when set-up failed.
    PuxGraphicsRenderer* renderer() const;
    // A render-target texture of the size in points, one frame with one pass into it cleared to
    // the colour (none: no colour clear) and draw run inside it, then its pixels read back as
    // RGBA8 rows (PuxRenderTexturePass); empty when a step failed.
    std::vector<uint8_t> texturePass(int32_t width, int32_t height, const PuxColor* clearColor,
                                     const std::function<void(PuxGraphicsRenderer*)>& draw = {}) const;
    std::string trace() const;
    void clearTrace();

    bool ready = false;                     // createDevice and createRenderer both answered true
    QYGraphicsDevice* device = nullptr;     // borrowed from the graphics state
    QYRenderer* platformRenderer = nullptr; // owned
    QYRenderTarget* windowTarget = nullptr; // owned
};
