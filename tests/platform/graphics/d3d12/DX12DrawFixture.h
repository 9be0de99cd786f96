// A fixture for the Direct3D 12 draw path on the stand-in device: a headless window with its
// target, a renderer, shaders compiled from HLSL text, a quad's vertex and index buffers and
// meshes over them. Every test ends with the stand-in's state tracker free of violations.
#pragma once

#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12RenderMesh.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dx12draw {

// A quad through a model-view-projection matrix, tinted by a constant of the pixel program.
inline const char* const quadProgram = R"(
cbuffer Transform : register(b0)
{
    float4x4 modelViewProjection;
}

cbuffer Colour : register(b1)
{
    float4 tint;
}

struct VertexInput
{
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

PixelInput VertexMain(VertexInput input)
{
    PixelInput output;
    output.position = mul(modelViewProjection, float4(input.position, 1.0));
    output.uv = input.uv;
    return output;
}

float4 PixelMain(PixelInput input) : SV_Target
{
    return tint * float4(input.uv, 0.0, 1.0);
}
)";

// The same with a second set of texture coordinates, which the quad's buffer does not have.
inline const char* const twoCoordinateProgram = R"(
cbuffer Frame : register(b0)
{
    float4x4 modelViewProjection;
}

struct VertexInput
{
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
    float2 detail : TEXCOORD1;
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

PixelInput VertexMain(VertexInput input)
{
    PixelInput output;
    output.position = mul(modelViewProjection, float4(input.position, 1.0));
    output.uv = input.uv + input.detail;
    return output;
}

float4 PixelMain(PixelInput input) : SV_Target
{
    return float4(input.uv, 0.0, 1.0);
}
)";

// A quad that samples a texture.
inline const char* const texturedProgram = R"(
cbuffer Transform : register(b0)
{
    float4x4 modelViewProjection;
}

Texture2D diffuse : register(t0);
SamplerState diffuseSampler : register(s0);

struct VertexInput
{
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

PixelInput VertexMain(VertexInput input)
{
    PixelInput output;
    output.position = mul(modelViewProjection, float4(input.position, 1.0));
    output.uv = input.uv;
    return output;
}

float4 PixelMain(PixelInput input) : SV_Target
{
    return diffuse.Sample(diffuseSampler, input.uv);
}
)";

// Passes every message to the default window procedure.
inline LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

inline ATOM windowClass() {
    // The function-local static runs the lambda once, so the class is registered once and every
    // test reuses its atom.
    static const ATOM atom = [] {
        WNDCLASSEXW record{};
        record.cbSize = sizeof record;
        record.lpfnWndProc = windowProcedure;
        record.hInstance = GetModuleHandleW(nullptr);
        record.lpszClassName = u"DX12DrawTestWindow";
        return RegisterClassExW(&record);
    }();
    return atom;
}

// Length comes from the std::string, so the text's terminator is not part of the string. The
// caller owns the returned reference.
inline KZString* newString(const std::string& text) {
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), text.data(), static_cast<int64_t>(text.size()));
}

// True when one recorded report matches the level, the code and the exact text together.
inline bool reported(uint32_t level, uint32_t code, const std::string& text) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code && report.text == text) return true;
    }
    return false;
}

// Counts reports of one code, whatever their level or text.
inline size_t reportCount(uint32_t code) {
    size_t count = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        count += report.code == code ? 1 : 0;
    return count;
}

class DrawFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // State is reset and one adapter is set before the device is made, so device init sees
        // only that adapter.
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Draw Test GPU";
        adapter.luid = {0x66, 0};
        D3D12StandInSetAdapters({adapter});
        // The headless back end must be running before CreateWindowExW.
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        window = CreateWindowExW(0, MAKEINTATOM(windowClass()), u"Draw", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // An ASSERT here returns from SetUp early. TearDown still runs, which is why the pointer
        // fields start null and the window release is guarded.
        ASSERT_NE(window, nullptr);
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        renderer = static_cast<QYDX12Renderer*>(QYGraphicsDeviceNewRenderer(&device->base, 0));
        ASSERT_NE(renderer, nullptr);
        target = static_cast<QYDX12RenderTarget*>(QYGraphicsDeviceNewRenderTarget(&device->base));
        // The target is given its size before it is bound to the window.
        QYRenderTargetSetSize(&target->base, 320, 200, 1.0f);
        QYDX12RenderTargetSetWindow(target, window);
        // Reports from setup are cleared, so the checks made by the reported and reportCount
        // helpers see only the test's own reports.
        QYReportRecorderClear();
    }

    void TearDown() override {
        // Objects from keep are released first, in creation order. Then come the renderer, the
        // target and last the device that made them.
        for (void* object : owned)
            KZRelease(object);
        KZRelease(renderer);
        KZRelease(target);
        KZRelease(device);
        if (window != nullptr) DestroyWindow(window);
        Win32StopBackEnd();
        // The violation check comes after every release, so the releases are checked too. The
        // streamed message, with its front(), is evaluated only when the expectation fails, so it
        // never reads an empty list.
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    template <typename Object>
    Object* keep(Object* object) {
        owned.push_back(object);
        return object;
    }

    // A shader of the program with the entry points VertexMain and PixelMain, committed.
    QYDX12Shader* newShader(const char* program) {
        // Both stages compile from the same HLSL text, with different entry points.
        auto* shader = keep(QYDX12ShaderInit(KZAlloc(QYDX12ShaderClass(), 0), device));
        KZString* text = newString(program);
        KZString* vertexEntry = newString("VertexMain");
        KZString* pixelEntry = newString("PixelMain");
        // The sources are set while locked for writing. After the unlock the local strings are
        // released and the shader is committed explicitly.
        QYGraphicsResourceLockForWriting(&shader->base.base);
        QYShaderSetVertexSource(&shader->base, text);
        QYShaderSetVertexEntryPoint(&shader->base, vertexEntry);
        QYShaderSetFragmentSource(&shader->base, text);
        QYShaderSetFragmentEntryPoint(&shader->base, pixelEntry);
        QYGraphicsResourceUnlock(&shader->base.base);
        KZRelease(text);
        KZRelease(vertexEntry);
        KZRelease(pixelEntry);
        QYDX12ShaderCommit(shader);
        return shader;
    }

    // Four vertices: POSITION (3 floats) and TEXCOORD (2 floats).
    QYDX12VertexBuffer* newQuadVertices() {
        auto* buffer =
            keep(static_cast<QYDX12VertexBuffer*>(QYGraphicsDeviceNewVertexBuffer(&device->base, 0)));
        // Corners (-1,-1), (1,-1), (-1,1) and (1,1) at z 0, with texture coordinates (0,1), (1,1),
        // (0,0) and (1,0). Together they match POSITION and TEXCOORD0 of quadProgram.
        const float positions[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        const float coordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};
        KZData* a = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), positions, sizeof positions);
        KZData* b = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), coordinates, sizeof coordinates);
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        // Set-size comes before the stream data because new counts rebuild the streams.
        QYVertexBufferSetSize(&buffer->base, 2, 4);
        QYVertexBufferSetStreamData(&buffer->base, 0, KZStringGetConstantString("position", true),
                                    QYVertexFormatPosition3f, a);
        QYVertexBufferSetStreamData(&buffer->base, 1, KZStringGetConstantString("uv", true),
                                    QYVertexFormatTexCoord2f, b);
        QYGraphicsResourceUnlock(&buffer->base.base);
        KZRelease(a);
        KZRelease(b);
        return buffer;
    }

    QYDX12IndexBuffer* newIndexes(const std::vector<uint16_t>& indexes) {
        auto* buffer =
            keep(static_cast<QYDX12IndexBuffer*>(QYGraphicsDeviceNewIndexBuffer(&device->base, 0)));
        // The length in bytes is the index count × 2 for the 16-bit index type.
        KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), indexes.data(),
                                           static_cast<int64_t>(indexes.size() * sizeof(uint16_t)));
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        QYIndexBufferSetData(&buffer->base, QYIndexTypeIndex16, 0, data);
        QYGraphicsResourceUnlock(&buffer->base.base);
        KZRelease(data);
        return buffer;
    }

    QYDX12RenderMesh* newMesh(QYDX12Shader* shader, QYDX12VertexBuffer* vertices,
                              QYDX12IndexBuffer* indexes) {
        return keep(static_cast<QYDX12RenderMesh*>(
            QYGraphicsDeviceNewRenderMesh(&device->base, 4, vertices, indexes, shader)));
    }

    bool beginFrameAndPass() {
        // The pass is only begun on a frame that began.
        if (!QYDX12RendererBeginFrame(renderer, target)) return false;
        if (QYDX12RendererBeginPass(renderer, target, 0, nullptr)) return true;
        // A pass that fails to begin ends the frame, so a false result never leaves the renderer
        // mid-frame. Only after true should the caller use endPassAndFrame.
        QYDX12RendererEndFrame(renderer);
        return false;
    }

    void endPassAndFrame() {
        QYDX12RendererEndPass(renderer);
        QYDX12RendererEndFrame(renderer);
        // Returns only once the renderer is idle after the frame.
        QYDX12RendererWaitUntilIdle(renderer);
    }

    HWND window = nullptr;
    QYDX12GraphicsDevice* device = nullptr;
    QYDX12Renderer* renderer = nullptr;
    QYDX12RenderTarget* target = nullptr;
    // Every object passed through keep, released in TearDown before the renderer, target and
    // device.
    std::vector<void*> owned;
};

} // namespace dx12draw
