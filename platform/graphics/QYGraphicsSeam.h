// The graphics layer's side of the platform layer's seam (platform/QYGraphicsServices.h): the one
// call that programs and tests make at start-up so that the platform layer's graphics calls reach
// the devices, targets, renderers, buffers, meshes and shader instances of this layer.
#pragma once

struct QYGraphicsServices;

// Installs this layer's table into the seam; the platform layer's callers do not change. The
// Direct3D 12 and Vulkan target entries stay the recording default's until those back ends exist.
void QYInstallGraphicsServices();
// The table that call installs; it lives for the whole process.
const QYGraphicsServices* QYGraphicsLayerServices();
