// The one graphics state of the process: the engine device (the chosen back end's platform device,
// configured from the user's preferences, with its "Render" task pool), the engine renderer and
// the frame statistics. The application creates the device, then the renderer, and shuts both down.
#pragma once

#include "platform/QYGraphicsServices.h"

#include <cstdint>

class PuxGraphicsRenderer;
class PuxString;
struct KZThreadPool;
struct QYConsoleClass;
struct QYGraphicsDevice;
struct QYRenderer;
struct QYRenderTarget;

// Graphics-interface ids that PuxGetGraphicsAPI answers.
constexpr int32_t PuxGraphicsAPINone = 0;
constexpr int32_t PuxGraphicsAPIDirectX12 = 3;
constexpr int32_t PuxGraphicsAPIVulkan = 4;

class PuxGraphicsDevice {
public:
    PuxGraphicsDevice() = default;
    // Discards the GPU data of every resource of the platform device, then lets go of it.
    virtual ~PuxGraphicsDevice();
    PuxGraphicsDevice(const PuxGraphicsDevice&) = delete;
    PuxGraphicsDevice& operator=(const PuxGraphicsDevice&) = delete;

    // Starts a back end in the order the renderer name and the platform ask for, then sets the
    // video-memory budget and the "Render" pool. False, after the fatal message, when neither
    // back end starts. videoDevice is 1-based; 0 or less picks the default adapter.
    bool initialize(const char* rendererName, int32_t videoDevice);
    bool initDirectX12(int32_t videoDevice);
    bool initVulkan(int32_t videoDevice);

    // The file suffix of compressed texture variants (".ktxbz" for BC, ".ktxaz" for ASTC), or
    // null when compressed textures are off or the device supports neither.
    PuxString* compressedTextureSuffix();
    int32_t maxTextureSize();
    // The "Render" pool's threads; 0 without a pool.
    int32_t taskThreadCount();
    // Runs function(userData) on the "Render" pool, or at once on the caller without a pool.
    uint64_t submitTask(void (*function)(void* userData), void* userData);
    void waitForTask(uint64_t handle);

    QYGraphicsDevice* platformDevice = nullptr; // retained
    const char* rendererName = "Uninitialized";
    PuxString* compressedSuffix = nullptr; // retained
    bool suffixComputed = false;
    bool compressedTexturesEnabled = false;
};

class PuxGraphics {
public:
    PuxGraphics() = default;
    // Deletes the renderer, then the device.
    ~PuxGraphics();
    PuxGraphics(const PuxGraphics&) = delete;
    PuxGraphics& operator=(const PuxGraphics&) = delete;

    // Reads the texture debug preferences and replaces the device with a new one initialised with
    // the "renderer" and "videoDevice" preferences the application passes. While a device was
    // installed with PuxGraphicsInstallDevice it is kept and configured instead.
    bool createDevice(const char* rendererName, int32_t videoDevice);
    // Replaces the renderer with a new engine renderer configured with the window's renderer and
    // target, and installs it as the foundation's renderer view.
    bool createRenderer(QYRenderer* platformRenderer, QYRenderTarget* windowTarget);

    PuxGraphicsDevice* device = nullptr;
    PuxGraphicsRenderer* renderer = nullptr;
    QYRendererStatistics currentStatistics = {};
    QYRendererStatistics previousStatistics = {};
};

// The state, made on the first call.
PuxGraphics* PuxGetGraphics();
// Empties the shared asset cache, deletes the state (renderer, then device) and drains the runtime's
// innermost autorelease pool.
void PuxShutdownGraphics();
// Copies the platform renderer's statistics into the state and shows them on the console, when
// there is one.
void PuxUpdateRenderStatistics(QYConsoleClass* console);
// PuxGraphicsAPIDirectX12 or PuxGraphicsAPIVulkan by the class of the platform device, else 0.
// Requires a device.
int32_t PuxGetGraphicsAPI();
// The device's largest texture side; 4096 without a device.
int32_t PuxGetMaxTextureSize();

// The texture debug values, read from the preferences of the same names by createDevice.
extern int32_t PuxDebugTextureMinFilter;
extern int32_t PuxDebugTextureMagFilter;
extern int32_t PuxDebugTextureMipmapFilter;
extern bool PuxDebugDisableMipmaps;

// The size rule of the "Render" pool: a negative preference means the processor count clamped to
// 2..8; the answer 0 (or less) means no pool.
int32_t PuxRenderThreadCount(int32_t preference, int32_t processorCount);

// For test harnesses, where no back end can make a device: installs the platform device (retained)
// as the engine device, answering apiId from PuxGetGraphicsAPI, and makes createDevice keep it
// without trying the back ends. Null removes it (and the engine device holding it).
void PuxGraphicsInstallDevice(QYGraphicsDevice* device, int32_t apiId);
