// The graphics layer's side of the platform layer's seam (platform/QYGraphicsServices.h): the one
// call that programs and tests make at start-up so that the platform layer's graphics calls reach
// the devices, targets, renderers, buffers, meshes and shader instances of this layer.
#pragma once

struct KZClass;
struct QYGraphicsServices;
struct QYVulkanWindowRecord;
struct Win32WindowHandle;

// Installs this layer's table into the seam; the platform layer's callers do not change. The
// Direct3D 12 and Vulkan target entries stay the recording default's until those back ends give
// their own (below).
void QYInstallGraphicsServices();
// The table that call installs; it lives for the whole process.
const QYGraphicsServices* QYGraphicsLayerServices();

// The Vulkan back end's four window-target calls, put into this layer's table (installed or not)
// by that back end, which this layer does not link against. Null entries keep what is there.
void QYSetVulkanRenderTargetServices(KZClass* (*targetClass)(),
                                     void (*setWindow)(void* target, const QYVulkanWindowRecord* window),
                                     void (*setFullscreen)(void* target, bool on, bool topmost),
                                     bool (*isFullscreen)(void* target));

// The Direct3D 12 back end's four window-target calls, put in the same way.
void QYSetDX12RenderTargetServices(KZClass* (*targetClass)(),
                                   void (*setWindow)(void* target, Win32WindowHandle* window),
                                   void (*setFullscreen)(void* target, bool on, bool topmost),
                                   bool (*isFullscreen)(void* target));
