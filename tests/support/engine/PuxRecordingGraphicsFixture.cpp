// The recording twin of the lavapipe window fixture: the same start-up road (platform layer,
// device, renderer) on the recording device, which the graphics state keeps as installed.
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "runtime/KZObject.h"
#include "tests/support/engine/PuxTexturePass.h"

#include <cmath>

// The platform layer is initialised before the recording device is installed under the Vulkan API
// value; the device is released right after installing, leaving the graphics state's hold as the
// one that keeps it.
PuxRecordingGraphicsFixture::PuxRecordingGraphicsFixture(float width, float height, float scale,
                                                         const QYTestGraphicsProfile& profile) {
    PuxInitPlatformLayer();
    QYGraphicsDevice* recording = QYTestGraphicsDeviceNew(profile);
    PuxGraphicsInstallDevice(recording, PuxGraphicsAPIVulkan);
    KZRelease(recording);
    PuxGraphics* graphics = PuxGetGraphics();
    // ready is assigned only by the last line, so returning here leaves it as it was initialised,
    // without a renderer.
    if (!graphics->createDevice(nullptr, 0) || graphics->device == nullptr) return;
    device = graphics->device->platformDevice;
    platformRenderer = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 0));
    windowTarget = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
    // The target's pixel size is the point size times scale, rounded: 320 by 240 at scale 2 gives
    // 640 by 480, and lround takes 100.5 to 101.
    QYRenderTargetSetSize(windowTarget, static_cast<uint32_t>(std::lround(width * scale)),
                          static_cast<uint32_t>(std::lround(height * scale)), scale);
    ready = graphics->createRenderer(platformRenderer, windowTarget);
}

// Graphics are shut down while the renderer and target are still held; only then are they released
// and the device uninstalled.
PuxRecordingGraphicsFixture::~PuxRecordingGraphicsFixture() {
    PuxShutdownGraphics();
    KZRelease(platformRenderer);
    KZRelease(windowTarget);
    PuxGraphicsInstallDevice(nullptr, 0);
}

PuxGraphicsRenderer* PuxRecordingGraphicsFixture::renderer() const {
    return ready ? PuxGetGraphics()->renderer : nullptr;
}

// Without a device the trace is an empty string.
std::string PuxRecordingGraphicsFixture::trace() const {
    return device != nullptr ? QYTestGraphicsDeviceGetTrace(device) : std::string();
}

void PuxRecordingGraphicsFixture::clearTrace() {
    if (device != nullptr) QYTestGraphicsDeviceClearTrace(device);
}

std::vector<uint8_t>
PuxRecordingGraphicsFixture::texturePass(int32_t width, int32_t height, const PuxColor* clearColor,
                                         const std::function<void(PuxGraphicsRenderer*)>& draw) const {
    // A fixture that is not ready returns an empty vector instead of drawing without a renderer.
    if (!ready) return {};
    return PuxRenderTexturePass(width, height, clearColor, draw);
}
