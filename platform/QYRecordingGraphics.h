// The recording graphics default: runtime classes of its own names that answer the graphics
// services table without a GPU, keep the resource rules, and append one line per call to a trace
// that tests read. It serves until the graphics subsystem installs its table.
#pragma once

#include "platform/QYVector.h"

#include <cstdint>

struct KZClass;
struct KZString;
struct QYGraphicsServices;

const QYGraphicsServices* QYRecordingGraphicsServices();

// The kinds of render target a recording device hands out.
enum class QYRecordingRenderTargetKind : uint32_t {
    Plain,  // "QYRecordingRenderTarget"
    Vulkan, // "QYRecordingVulkanRenderTarget", the table's QYVulkanRenderTargetClass
    DX12,   // "QYRecordingDX12RenderTarget", the table's QYDX12RenderTargetClass
};

// A new device (+1) whose render targets take defaultScale for a scale of about 0, handing out
// plain render targets until told otherwise.
void* QYRecordingGraphicsNewDevice(float defaultScale);
void QYRecordingGraphicsDeviceSetRenderTargetKind(void* device, QYRecordingRenderTargetKind kind);
// A texture and a shader of the device (+1), for the asset loader's place in tests.
void* QYRecordingGraphicsNewTexture(void* device);
void* QYRecordingGraphicsNewShader(void* device);

// A camera (+1) that maps window space to world space as (x, y) * scale + offset; its world ray
// starts there at rayOriginZ and runs along rayDirection. It starts as the identity mapping with
// origin z 0 and direction (0, 0, -1).
struct QYRecordingCameraMapping {
    Vector2 scale;
    Vector2 offset;
    float rayOriginZ;
    Vector3 rayDirection;
};
void* QYRecordingGraphicsNewCamera();
void QYRecordingCameraSetMapping(void* camera, const QYRecordingCameraMapping* mapping);
// A failing camera answers false from both conversions and leaves their outputs alone.
void QYRecordingCameraSetFailing(void* camera, bool failing);

// The trace of every recorded call since the last clear, one line each, ending in a newline (+1).
KZString* QYRecordingGraphicsCopyTrace();
void QYRecordingGraphicsClearTrace();

// The recording classes, for kind tests.
KZClass* QYRecordingGraphicsDeviceClass();
KZClass* QYRecordingRendererClass();
KZClass* QYRecordingRenderTargetClass();
KZClass* QYRecordingVulkanRenderTargetClass();
KZClass* QYRecordingDX12RenderTargetClass();
KZClass* QYRecordingVertexBufferClass();
KZClass* QYRecordingIndexBufferClass();
KZClass* QYRecordingRenderMeshClass();
KZClass* QYRecordingRenderMeshInstanceClass();
KZClass* QYRecordingShaderInstanceClass();
KZClass* QYRecordingTextureClass();
KZClass* QYRecordingShaderClass();
KZClass* QYRecordingRenderCameraClass();
