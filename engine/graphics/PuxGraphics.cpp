// The graphics state and the engine device.
#include "engine/graphics/PuxGraphics.h"

int32_t PuxDebugTextureMinFilter = 0;
int32_t PuxDebugTextureMagFilter = 0;
int32_t PuxDebugTextureMipmapFilter = 0;
bool PuxDebugDisableMipmaps = false;

PuxGraphicsDevice::~PuxGraphicsDevice() = default;
bool PuxGraphicsDevice::initialize(const char*, int32_t) {
    return false;
}
bool PuxGraphicsDevice::initDirectX12(int32_t) {
    return false;
}
bool PuxGraphicsDevice::initVulkan(int32_t) {
    return false;
}
PuxString* PuxGraphicsDevice::compressedTextureSuffix() {
    return nullptr;
}
int32_t PuxGraphicsDevice::maxTextureSize() {
    return 4096;
}
int32_t PuxGraphicsDevice::taskThreadCount() {
    return 0;
}
uint64_t PuxGraphicsDevice::submitTask(void (*function)(void*), void* userData) {
    function(userData);
    return 0;
}
void PuxGraphicsDevice::waitForTask(uint64_t) {}

PuxGraphics::~PuxGraphics() {
    delete device;
}
bool PuxGraphics::createDevice(const char*, int32_t) {
    return false;
}
bool PuxGraphics::createRenderer(QYRenderer*, QYRenderTarget*) {
    return false;
}

PuxGraphics* PuxGetGraphics() {
    static PuxGraphics graphics;
    return &graphics;
}
void PuxShutdownGraphics() {}
void PuxUpdateRenderStatistics(QYConsoleClass*) {}
int32_t PuxGetGraphicsAPI() {
    return 0;
}
int32_t PuxGetMaxTextureSize() {
    return 4096;
}
int32_t PuxRenderThreadCount(int32_t preference, int32_t) {
    return preference;
}
void PuxGraphicsInstallDevice(QYGraphicsDevice*, int32_t) {}
