// The Direct3D 12 renderer on the stand-in device and a headless window: frames that clear and
// present, the wait for the frame two back, viewport and scissor origins, descriptor blocks across
// heaps, constant-buffer space, root tables, and the state setters with the pass key. Every test
// ends with the stand-in's state tracker free of violations.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

LRESULT rendererWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the window class only on the first call, because the static local's initializer runs
// once per process and later calls return the cached atom. A failed registration is cached as 0 as
// well and is never retried.
ATOM windowClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW record{};
        record.cbSize = sizeof record;
        record.lpfnWndProc = rendererWindowProcedure;
        record.hInstance = GetModuleHandleW(nullptr);
        record.lpszClassName = u"DX12RendererTestWindow";
        return RegisterClassExW(&record);
    }();
    return atom;
}

// The caller owns the returned parameter and must release it with KZRelease. The temporary name
// string is released here as soon as the parameter has been built from it.
QYDX12ShaderParameter* newParameter(const char* name) {
    KZString* text = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), name);
    QYDX12ShaderParameter* parameter =
        QYDX12ShaderParameterInit(KZAlloc(QYDX12ShaderParameterClass(), 0), text);
    KZRelease(text);
    return parameter;
}

size_t rendererCallCount(const std::string& name) {
    size_t count = 0;
    for (const std::string& call : D3D12StandInCalls())
        count += call == name ? 1 : 0;
    return count;
}

// Reaches the shared command encoder fields, such as fence, fenceValue and state, through a render
// encoder pointer. The cast relies on the render encoder's layout starting with its
// QYDX12CommandEncoder base.
QYDX12CommandEncoder* encoderBase(QYDX12RenderCommandEncoder* encoder) {
    return reinterpret_cast<QYDX12CommandEncoder*>(encoder);
}

// A root signature made from parameters alone, as a compiled one would give them.
struct RootSignature {
    QYDX12RootSignature* object = nullptr;
    // Only NumParameters and pParameters are set; flags and static samplers stay zero from
    // value-initialisation. The description points into the caller's vector only for the duration
    // of CopyRootParametersFromDescriptor.
    RootSignature(QYDX12GraphicsDevice* device, const std::vector<D3D12_ROOT_PARAMETER1>& parameters) {
        object = QYDX12RootSignatureInit(KZAlloc(QYDX12RootSignatureClass(), 0), device);
        D3D12_VERSIONED_ROOT_SIGNATURE_DESC description{};
        description.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        description.Desc_1_1.NumParameters = static_cast<UINT>(parameters.size());
        description.Desc_1_1.pParameters = parameters.data();
        CopyRootParametersFromDescriptor(object, &description);
    }
    // The wrapper owns object and releases it once. Copying is deleted so that two wrappers can
    // never release the same root signature.
    ~RootSignature() { KZRelease(object); }
    RootSignature(const RootSignature&) = delete;
    RootSignature& operator=(const RootSignature&) = delete;
};

// Stores the caller's range pointer rather than a copy, so the ranges must outlive every use of
// the parameter. In the tests they are locals declared before the RootSignature. Visibility stays
// zero, which is D3D12_SHADER_VISIBILITY_ALL.
D3D12_ROOT_PARAMETER1 table(const D3D12_DESCRIPTOR_RANGE1* ranges, UINT count) {
    D3D12_ROOT_PARAMETER1 parameter{};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable.NumDescriptorRanges = count;
    parameter.DescriptorTable.pDescriptorRanges = ranges;
    return parameter;
}

// Register space, flags and OffsetInDescriptorsFromTableStart stay zero, so every range starts at
// the beginning of its table.
D3D12_DESCRIPTOR_RANGE1 range(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count, UINT base) {
    D3D12_DESCRIPTOR_RANGE1 result{};
    result.RangeType = type;
    result.NumDescriptors = count;
    result.BaseShaderRegister = base;
    return result;
}

class DX12Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Renderer Test GPU";
        adapter.luid = {0x72, 0};
        D3D12StandInSetAdapters({adapter});
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        window = CreateWindowExW(0, MAKEINTATOM(windowClass()), u"Renderer", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        renderer = static_cast<QYDX12Renderer*>(QYGraphicsDeviceNewRenderer(&device->base, 0));
        ASSERT_NE(renderer, nullptr);
        QYReportRecorderClear();
    }

    // Releases the renderer, target and device first, then destroys the window and stops the back
    // end. The violation check comes after these steps, so problems raised during release are
    // caught too. The streamed message is evaluated only when the expectation fails, so front() is
    // never called on an empty list.
    void TearDown() override {
        KZRelease(renderer);
        KZRelease(target);
        KZRelease(device);
        if (window != nullptr) DestroyWindow(window);
        Win32StopBackEnd();
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    // The window's target at 320 x 200 pixels.
    QYDX12RenderTarget* windowTarget() {
        // Built lazily and cached, so every call within one test returns the same target, which
        // TearDown releases. A scale of 1.0 makes the 320 x 200 pixel size match the window
        // created in SetUp.
        if (target == nullptr) {
            target = static_cast<QYDX12RenderTarget*>(QYGraphicsDeviceNewRenderTarget(&device->base));
            QYRenderTargetSetSize(&target->base, 320, 200, 1.0f);
            QYDX12RenderTargetSetWindow(target, window);
        }
        return target;
    }

    // Opens pass 0 on the window target; a null clears pointer passes no clear descriptor. If the
    // pass fails to begin, the frame is ended before returning false, so no frame stays in
    // progress.
    bool beginFrameAndPass(const QYRenderPassDescriptor* clears = nullptr) {
        if (!QYDX12RendererBeginFrame(renderer, windowTarget())) return false;
        if (QYDX12RendererBeginPass(renderer, windowTarget(), 0, clears)) return true;
        QYDX12RendererEndFrame(renderer);
        return false;
    }

    void endPassAndFrame() {
        QYDX12RendererEndPass(renderer);
        QYDX12RendererEndFrame(renderer);
        QYDX12RendererWaitUntilIdle(renderer);
    }

    // Records one draw on the current encoder. Each call adds one entry to D3D12StandInDraws,
    // which is why the tests compare the number of draws with their loop counts.
    void draw() { QYDX12RenderCommandEncoderDraw(renderer->currentEncoder, 4, 0, 3); }

    HWND window = nullptr;
    QYDX12GraphicsDevice* device = nullptr;
    QYDX12Renderer* renderer = nullptr;
    QYDX12RenderTarget* target = nullptr;
};

TEST_F(DX12Renderer, ThreeFramesClearTheWindowAndPresentTheColour) {
    // Example: a green of 0.5 becomes 0.5 * 255 = 127.5, which is expected as the byte 128.
    const QYRenderPassDescriptor clears{QYRenderPassClearColor, {1.0f, 0.5f, 0.0f, 1.0f}, 1.0f, 0};
    // All three frames are submitted without waiting in between; the single wait comes after the
    // loop.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(beginFrameAndPass(&clears)) << "frame " << frame;
        QYDX12RendererEndPass(renderer);
        QYDX12RendererEndFrame(renderer);
    }
    QYDX12RendererWaitUntilIdle(renderer);
    const std::vector<D3D12StandInPresentation> shown = D3D12StandInPresentations();
    ASSERT_EQ(shown.size(), 3u);
    for (const D3D12StandInPresentation& presentation : shown) {
        // Every presentation uses 4 bytes per pixel. The size_t cast widens the product before the
        // multiplication.
        ASSERT_EQ(presentation.bytes.size(), size_t{presentation.width} * presentation.height * 4);
        const bool bgra = presentation.format == DXGI_FORMAT_B8G8R8A8_UNORM;
        // In a BGRA swap chain the clear colour (1, 0.5, 0, 1) is expected as the bytes 0, 128,
        // 255, 255. In RGBA order it is 255, 128, 0, 255.
        const uint8_t expected[4] = {bgra ? uint8_t{0} : uint8_t{255}, 128, bgra ? uint8_t{255} : uint8_t{0},
                                     255};
        for (size_t pixel = 0; pixel < presentation.bytes.size(); pixel += 4)
            ASSERT_EQ(std::memcmp(&presentation.bytes[pixel], expected, 4), 0) << "pixel " << pixel / 4;
    }
    // Back-to-back presentations must land in different swap chain buffers.
    EXPECT_NE(shown[0].bufferIndex, shown[1].bufferIndex);
}

TEST_F(DX12Renderer, FrameBeginWaitsForTheFrameTwoBack) {
    D3D12StandInSetFenceDelay(300);
    ASSERT_TRUE(QYDX12RendererBeginFrame(renderer, windowTarget()));
    QYDX12RenderCommandEncoder* first = renderer->currentEncoder;
    QYDX12RendererEndFrame(renderer);
    // Read after EndFrame, this is the value the first frame's submission signals on the encoder's
    // fence.
    const uint64_t firstValue = encoderBase(first)->fenceValue;

    // Frame two gets a second encoder, so with two encoders in rotation the order runs A, B, then
    // A again for frame three.
    ASSERT_TRUE(QYDX12RendererBeginFrame(renderer, windowTarget()));
    EXPECT_NE(renderer->currentEncoder, first);
    QYDX12RendererEndFrame(renderer);

    ASSERT_TRUE(QYDX12RendererBeginFrame(renderer, windowTarget()));
    EXPECT_EQ(renderer->currentEncoder, first);
    // BeginFrame may hand encoder A back only after its fence has reached the first frame's value.
    // Once reused, the encoder must be back in the recording state.
    EXPECT_GE(encoderBase(first)->fence->GetCompletedValue(), firstValue);
    EXPECT_EQ(QYDX12CommandEncoderGetState(encoderBase(first)), uint32_t{QYDX12CommandEncoderRecording});
    QYDX12RendererEndFrame(renderer);
    QYDX12RendererWaitUntilIdle(renderer);
}

// An upload committed during the frame runs before the frame's own list, which already sees the
// texture in the pixel-shader state the upload leaves it in.
TEST_F(DX12Renderer, FrameEndSubmitsTheBlitWorkBeforeTheFrame) {
    ASSERT_TRUE(beginFrameAndPass());
    // The texture is created and filled while the frame's pass is open, so its upload is committed
    // in the middle of the frame.
    auto* texture = static_cast<QYDX12Texture*>(QYGraphicsDeviceNewTexture(&device->base, 0));
    QYGraphicsResource* resource = &texture->base.base;
    QYGraphicsResourceLockForWriting(resource);
    // 4 x 4 RGBA8 pixels at 4 bytes each come to 64 bytes, which matches the pixels vector below.
    // A return of 0 means success.
    ASSERT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 4, 4, 0), 0u);
    const std::vector<uint8_t> pixels(64, 0x33);
    ASSERT_EQ(QYTextureWritePixels(&texture->base, 0, pixels.data(), 4, 4, 0), 0u);
    QYGraphicsResourceUnlock(resource);
    QYGraphicsResourceCommit(resource);
    ID3D12Resource* gpuCopy = QYDX12TextureGetResource(texture);
    ASSERT_NE(gpuCopy, nullptr);
    QYDX12CommandEncoder* frameEncoder = encoderBase(renderer->currentEncoder);
    QYDX12CommandEncoderTransitionBarrier(frameEncoder, gpuCopy, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                          D3D12_RESOURCE_STATE_COPY_SOURCE);
    QYDX12CommandEncoderTransitionBarrier(frameEncoder, gpuCopy, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                          D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    endPassAndFrame();
    // Released only after endPassAndFrame has waited for idle, so the texture is no longer in use
    // on the GPU.
    KZRelease(texture);
}

TEST_F(DX12Renderer, AFailedFrameBeginHoldsNothing) {
    // An object that is not a target of this back end fails before anything is taken.
    EXPECT_FALSE(QYDX12RendererBeginFrame(renderer, device));
    EXPECT_EQ(renderer->frameInProgress, 0u);
    EXPECT_EQ(renderer->frameToken, nullptr);
    // A target that cannot be built (no size) fails after the encoder began.
    QYDX12RenderTarget* empty =
        static_cast<QYDX12RenderTarget*>(QYGraphicsDeviceNewRenderTarget(&device->base));
    QYDX12RenderTargetSetWindow(empty, window);
    // With a size of 0 x 0, the target cannot be built.
    QYRenderTargetSetSize(&empty->base, 0, 0, 1.0f);
    EXPECT_FALSE(QYDX12RendererBeginFrame(renderer, empty));
    EXPECT_EQ(renderer->frameInProgress, 0u);
    EXPECT_EQ(renderer->frameToken, nullptr);
    KZRelease(empty);
    // The renderer goes on with a good target.
    ASSERT_TRUE(beginFrameAndPass());
    endPassAndFrame();
}

TEST_F(DX12Renderer, ViewportAndScissorMoveToATopLeftOrigin) {
    struct Case {
        const char* name;
        bool enabled;
        float rectangle[4];
        D3D12_RECT expected;
    };
    // The scissor rectangle is given as x, y, width, height, with y measured from the bottom. For
    // the second case: top = 200 - 20 - 40 = 140, bottom = 200 - 20 = 180, right = 10 + 30 = 40.
    // For the third: top = 200 - 150 - 50 = 0. When disabled, the scissor covers the whole 320 x
    // 200 target.
    const Case cases[] = {
        {"disabled covers the target", false, {10, 20, 30, 40}, {0, 0, 320, 200}},
        {"enabled from the bottom", true, {10, 20, 30, 40}, {10, 140, 40, 180}},
        {"enabled at the top", true, {0, 150, 100, 50}, {0, 0, 100, 50}},
    };
    ASSERT_TRUE(beginFrameAndPass());
    // The viewport is set once and used by all three draws.
    const float viewport[4] = {0, 0, 100, 50};
    QYDX12RendererSetViewport(renderer, viewport);
    for (const Case& c : cases) {
        QYDX12RendererSetScissorRect(renderer, c.enabled, c.rectangle);
        draw();
    }
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), std::size(cases));
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(draws[i].viewport.TopLeftX, 0.0f);
        // Moving the viewport from a bottom-left to a top-left origin gives 200 - 0 - 50 = 150.
        EXPECT_EQ(draws[i].viewport.TopLeftY, 150.0f);
        EXPECT_EQ(draws[i].viewport.Width, 100.0f);
        EXPECT_EQ(draws[i].viewport.Height, 50.0f);
        EXPECT_EQ(draws[i].viewport.MaxDepth, 1.0f);
        EXPECT_EQ(draws[i].scissor.left, cases[i].expected.left);
        EXPECT_EQ(draws[i].scissor.top, cases[i].expected.top);
        EXPECT_EQ(draws[i].scissor.right, cases[i].expected.right);
        EXPECT_EQ(draws[i].scissor.bottom, cases[i].expected.bottom);
    }
    // The interface state keeps the values of the last setter calls: the scissor is enabled by the
    // final case, and the viewport height stays 50.
    QYRendererState state{};
    QYRendererGetState(&renderer->base, &state);
    EXPECT_TRUE(state.scissorEnabled);
    EXPECT_EQ(state.viewport[3], 50.0f);
}

TEST_F(DX12Renderer, TheDescriptorPastTheHeapMovesTheDrawToTheNextHeap) {
    const D3D12_DESCRIPTOR_RANGE1 textures = range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    // The table holds a single SRV, so each BeginDraw and EndDraw pair takes exactly one
    // descriptor from the current heap.
    RootSignature rootSignature(device, {table(&textures, 1)});
    ASSERT_TRUE(beginFrameAndPass());
    renderer->draw.rootSignature = rootSignature.object;
    const size_t heapBindingsBefore = rendererCallCount("ID3D12GraphicsCommandList::SetDescriptorHeaps");
    // Runs QYDX12DescriptorsPerHeap + 1 times. The first N draws fill heap 0, and the last draw
    // does not fit there. It moves to heap 1 and uses one descriptor, which the field checks below
    // confirm.
    for (uint32_t i = 0; i <= QYDX12DescriptorsPerHeap; ++i) {
        QYDX12RendererBeginDraw(renderer);
        QYDX12RendererEndDraw(renderer);
        draw();
    }
    // Switching to the new heap rebinds the heaps exactly once on the command list.
    EXPECT_EQ(rendererCallCount("ID3D12GraphicsCommandList::SetDescriptorHeaps"), heapBindingsBefore + 1);
    EXPECT_EQ(renderer->draw.descriptorHeapIndex, 1u);
    EXPECT_EQ(renderer->draw.descriptorsUsed, 1u);
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), QYDX12DescriptorsPerHeap + 1);
    const D3D12StandInDraw& lastOfFirst = draws[QYDX12DescriptorsPerHeap - 1];
    const D3D12StandInDraw& firstOfNext = draws[QYDX12DescriptorsPerHeap];
    // Each draw sees two bound heaps: the resource heap in slot 0 and the device's shared sampler
    // heap in slot 1. Only the resource heap changes when the draw moves.
    ASSERT_EQ(lastOfFirst.descriptorHeaps.size(), 2u);
    ASSERT_EQ(firstOfNext.descriptorHeaps.size(), 2u);
    EXPECT_NE(firstOfNext.descriptorHeaps[0], lastOfFirst.descriptorHeaps[0]);
    EXPECT_EQ(firstOfNext.descriptorHeaps[1], QYDX12GraphicsDeviceGetSamplerHeap(device));
    ASSERT_EQ(firstOfNext.graphicsDescriptorTables.size(), 1u);
    EXPECT_EQ(firstOfNext.graphicsDescriptorTables[0].ptr,
              firstOfNext.descriptorHeaps[0]->GetGPUDescriptorHandleForHeapStart().ptr);
    // Within a heap, draw i's table sits at the heap start + i * descriptorSize. The last draw in
    // the first heap is therefore at N - 1 steps.
    EXPECT_EQ(lastOfFirst.graphicsDescriptorTables[0].ptr,
              lastOfFirst.descriptorHeaps[0]->GetGPUDescriptorHandleForHeapStart().ptr +
                  uint64_t{QYDX12DescriptorsPerHeap - 1} * renderer->descriptorSize);
}

TEST_F(DX12Renderer, DrawTablesSkipSamplersAndAdvanceByTheirDescriptorCounts) {
    const D3D12_DESCRIPTOR_RANGE1 textures = range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0);
    const D3D12_DESCRIPTOR_RANGE1 sampler = range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0);
    const D3D12_DESCRIPTOR_RANGE1 constants = range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0);
    // The root signature has three tables. The first holds two SRVs, the second one sampler and
    // the third one CBV. Only the SRVs and the CBV take space in the draw's descriptor block, so
    // each draw uses 2 + 1 = 3 descriptors.
    RootSignature rootSignature(device, {table(&textures, 1), table(&sampler, 1), table(&constants, 1)});
    QYRendererSetStatisticsEnabled(&renderer->base, QYRendererStatisticsCounters);
    ASSERT_TRUE(beginFrameAndPass());
    renderer->draw.rootSignature = rootSignature.object;

    QYDX12ShaderParameter* parameter = newParameter("texture");
    // The texture sits at block offset 1. Its sampler table is root parameter 1, which points at
    // the cached sampler descriptor rather than at block space.
    parameter->texture.descriptorOffset = 1;
    parameter->texture.samplerRegisterCount = 1;
    parameter->texture.samplerRootParameterIndex = 1;
    QYDX12SamplerCacheEntry samplerEntry{};
    samplerEntry.gpuHandle = QYDX12GraphicsDeviceGetSamplerHeap(device)->GetGPUDescriptorHandleForHeapStart();

    for (int i = 0; i < 2; ++i) {
        QYDX12RendererBeginDraw(renderer);
        QYDX12RendererSetSampler(renderer, parameter, &samplerEntry);
        QYDX12RendererEndDraw(renderer);
        draw();
    }
    QYRendererStatistics statistics{};
    QYRendererGetStatistics(&renderer->base, &statistics, nullptr, sizeof statistics);
    endPassAndFrame();
    KZRelease(parameter);

    // One sampler descriptor is counted for each SetSampler call, and there are two draws.
    EXPECT_EQ(statistics.samplerDescriptors, 2u);
    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    const uint64_t start = draws[0].descriptorHeaps[0]->GetGPUDescriptorHandleForHeapStart().ptr;
    const uint64_t step = renderer->descriptorSize;
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(draws[i].graphicsDescriptorTables.size(), 3u);
        // Draw i's block starts 3 * i descriptors from the heap start. Its CBV table follows the
        // two SRVs at block + 2 * step, and the sampler table points straight at the cache entry's
        // handle.
        const uint64_t block = start + 3 * step * i;
        EXPECT_EQ(draws[i].graphicsDescriptorTables[0].ptr, block);
        EXPECT_EQ(draws[i].graphicsDescriptorTables[1].ptr, samplerEntry.gpuHandle.ptr);
        EXPECT_EQ(draws[i].graphicsDescriptorTables[2].ptr, block + 2 * step);
    }
}

TEST_F(DX12Renderer, ConstantBuffersTakeAlignedStepsAndRollOverToTheNextBuffer) {
    // The vertex buffer is bound as a root CBV and has no slot in the descriptor block, so its
    // offset is -1. The pixel buffer goes through the table and takes block slot 0.
    QYDX12ShaderConstantBuffer vertex{};
    vertex.registerIndex = 0;
    vertex.size = 64;
    vertex.rootParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    vertex.rootParameterIndex = 0;
    vertex.descriptorOffset = -1;
    QYDX12ShaderConstantBuffer pixel{};
    pixel.registerIndex = 1;
    pixel.size = 300;
    pixel.rootParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    pixel.rootParameterIndex = 1;
    pixel.descriptorOffset = 0;

    QYRendererSetStatisticsEnabled(&renderer->base, QYRendererStatisticsCounters);
    ASSERT_TRUE(beginFrameAndPass());
    QYDX12ConstantBuffer* buffer0 = QYDX12RenderCommandEncoderGetConstantBuffer(renderer->currentEncoder, 0);
    auto* base0 = static_cast<uint8_t*>(buffer0->mapped);
    const D3D12_GPU_VIRTUAL_ADDRESS address0 = buffer0->resource->GetGPUVirtualAddress();
    // The draw's descriptor block is captured before SetConstantBuffers writes the pixel buffer's
    // CBV into it.
    const D3D12_CPU_DESCRIPTOR_HANDLE block = renderer->draw.blockCPUHandle;

    // Each buffer is placed at a 256-byte boundary and rounded up to one. The 64-byte vertex
    // buffer takes bytes 0 to 255. The 300-byte pixel buffer starts at 256 and takes 512.
    QYDX12RendererSetConstantBuffers(renderer, &vertex, 1, &pixel, 1);
    draw();
    QYRenderer* base = &renderer->base;
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, QYDX12RendererStageVertex, 0, 16), base0 + 16);
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, QYDX12RendererStagePixel, 1, 0), base0 + 256);
    // An offset equal to the buffer's size is already out of range. Register 0 is not bound for
    // the pixel stage, and stage 3 is not a valid stage, so each of these calls yields nullptr.
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, QYDX12RendererStagePixel, 1, 300), nullptr);
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, QYDX12RendererStagePixel, 0, 0), nullptr);
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, 3, 0, 0), nullptr);
    D3D12_CONSTANT_BUFFER_VIEW_DESC view{};
    ASSERT_TRUE(D3D12StandInConstantBufferViewAt(block, &view));
    EXPECT_EQ(view.BufferLocation, address0 + 256);
    // The view's size is the rounded 512 bytes, not the 300 the shader declared.
    EXPECT_EQ(view.SizeInBytes, 512u);

    // The buffer filled to its last byte; what comes next goes to the start of the next one.
    QYDX12RendererReserveConstants(renderer, static_cast<uint32_t>(QYDX12ConstantBufferSize) - 768, nullptr);
    EXPECT_EQ(renderer->draw.constantBufferIndex, 0u);
    // The 256 bytes for the vertex buffer no longer fit, so the space rolls over to buffer 1,
    // starting at its first byte. Only the vertex stage is bound now, so a pixel-stage lookup
    // fails.
    QYDX12RendererSetConstantBuffers(renderer, &vertex, 1, nullptr, 0);
    QYDX12ConstantBuffer* buffer1 = QYDX12RenderCommandEncoderGetConstantBuffer(renderer->currentEncoder, 1);
    EXPECT_EQ(renderer->draw.constantBufferIndex, 1u);
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, QYDX12RendererStageVertex, 0, 0),
              static_cast<uint8_t*>(buffer1->mapped));
    EXPECT_EQ(QYDX12RendererGetConstantPointer(base, QYDX12RendererStagePixel, 1, 0), nullptr);
    draw();
    QYRendererStatistics statistics{};
    QYRendererGetStatistics(base, &statistics, nullptr, sizeof statistics);
    endPassAndFrame();

    // The counter adds every rounded reservation: 256 and 512 for the first draw, the explicit
    // reserve, and 256 for the second draw.
    EXPECT_EQ(statistics.constantBufferBytes, 256u + 512u + (QYDX12ConstantBufferSize - 768) + 256u);
    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_GE(draws[0].rootConstantBufferViews.size(), 1u);
    EXPECT_EQ(draws[0].rootConstantBufferViews[0], address0);
    EXPECT_EQ(draws[1].rootConstantBufferViews[0], buffer1->resource->GetGPUVirtualAddress());
}

TEST_F(DX12Renderer, StateSettersKeepTheStateFillTheKeyAndForgetTheMeshAndVariant) {
    ASSERT_TRUE(beginFrameAndPass());
    // The key pointer stays valid across the setters below, so each check reads the key as the
    // setters updated it. Before any setter runs, the key carries the pass's colour format and a
    // zero stencil value.
    const QYDX12PipelineKey* key = QYDX12RendererGetPipelineKey(renderer);
    EXPECT_EQ(key->colorFormat, renderer->pass.colorFormat);
    EXPECT_EQ(key->stencilFront, 0u);

    int mesh = 0;
    int variant = 0;
    // Marks a mesh and a variant as bound. Every state change that follows must clear both, which
    // forgotten() checks after each setter.
    const auto drawn = [&] {
        QYDX12RendererCurrentMesh(renderer) = &mesh;
        QYDX12RendererCurrentVariant(renderer) = &variant;
    };
    const auto forgotten = [&] {
        return QYDX12RendererCurrentMesh(renderer) == nullptr &&
               QYDX12RendererCurrentVariant(renderer) == nullptr;
    };

    // Through the interface, as the engine applies a state block.
    QYRendererState block{};
    block.stencilFront = 3;
    block.stencilBack = 5;
    drawn();
    // Only the stencil fields of the block are applied, because the mask selects stencil modes.
    QYRendererApplyState(&renderer->base, QYRendererStateStencilModes, &block);
    EXPECT_TRUE(forgotten());
    drawn();
    QYDX12RendererSetCullMode(renderer, 2);
    EXPECT_TRUE(forgotten());
    drawn();
    QYDX12RendererSetDepthClipMode(renderer, 2);
    EXPECT_TRUE(forgotten());
    drawn();
    QYDX12RendererSetDepthMode(renderer, 1, 4);
    EXPECT_TRUE(forgotten());

    QYRendererState state{};
    QYRendererGetState(&renderer->base, &state);
    EXPECT_EQ(state.stencilFront, 3u);
    EXPECT_EQ(state.stencilBack, 5u);
    EXPECT_EQ(state.cullMode, 2u);
    EXPECT_EQ(state.depthMode, 1u);
    EXPECT_EQ(state.depthCompare, 4u);
    EXPECT_EQ(key->stencilFront, 3u);
    EXPECT_EQ(key->stencilBack, 5u);
    EXPECT_EQ(key->cullMode, 2u);
    EXPECT_EQ(key->depthClipMode, 2u);
    EXPECT_EQ(key->depthMode, 1u);
    EXPECT_EQ(key->depthCompare, 4u);
    // The reserved fields of the key stay zero after all the setters.
    EXPECT_EQ(key->reserved[0] | key->reserved[1] | key->reserved[2], 0);
    endPassAndFrame();
}

TEST_F(DX12Renderer, ShaderParametersWriteIntoTheDrawsConstantBuffer) {
    QYDX12ShaderConstantBuffer vertex{};
    // The buffer is 64 bytes, large enough for the 16-byte write at offset 16.
    vertex.size = 64;
    vertex.rootParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    ASSERT_TRUE(beginFrameAndPass());
    QYDX12RendererSetConstantBuffers(renderer, &vertex, 1, nullptr, 0);

    QYDX12ShaderParameter* parameter = newParameter("tint");
    parameter->base.kind = QYShaderParameterConstant;
    parameter->base.encoding = QYDX12VariableEncoding(3, 4);
    parameter->stage = QYDX12StageVertex;
    parameter->constant.writeRoutine = QYDX12WritePlain;
    parameter->constant.offset = 16;
    parameter->constant.size = 16;
    parameter->constant.elementCount = 1;
    parameter->constant.elementStride = 16;
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Writes the four floats into the vertex stage's constant buffer 0 at offset 16.
    QYDX12ShaderParameterSetConstant(parameter, &renderer->base, tint, QYDX12VariableEncoding(3, 4), 1);
    float written[4] = {};
    // The bytes are copied out while the frame is still open; the comparison runs after the frame
    // has ended.
    std::memcpy(written, renderer->draw.vertexConstants[0].cpuPointer + 16, sizeof written);
    KZRelease(parameter);
    endPassAndFrame();
    EXPECT_EQ(std::memcmp(written, tint, sizeof tint), 0);
}

TEST_F(DX12Renderer, ATextureBindsOncePerFrameAndWritesItsViewForTheFragmentStage) {
    const D3D12_DESCRIPTOR_RANGE1 textures = range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    RootSignature rootSignature(device, {table(&textures, 1)});
    auto* texture = static_cast<QYDX12Texture*>(QYGraphicsDeviceNewTexture(&device->base, 0));
    QYGraphicsResource* resource = &texture->base.base;
    QYGraphicsResourceLockForWriting(resource);
    ASSERT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 4, 4, 0), 0u);
    const std::vector<uint8_t> pixels(64, 0x5a);
    ASSERT_EQ(QYTextureWritePixels(&texture->base, 0, pixels.data(), 4, 4, 0), 0u);
    // The texture is unlocked but not committed, so the first bind must commit it.
    QYGraphicsResourceUnlock(resource);

    QYDX12ShaderParameter* parameter = newParameter("albedo");
    parameter->base.kind = QYShaderParameterResource;
    parameter->texture.descriptorOffset = 0;
    // No sampler table is tied to this parameter, so binding the texture writes no sampler.
    parameter->texture.samplerRootParameterIndex = QYDX12ParameterNotFound;

    QYRendererSetStatisticsEnabled(&renderer->base, QYRendererStatisticsCounters);
    ASSERT_TRUE(beginFrameAndPass());
    renderer->draw.rootSignature = rootSignature.object;
    const uint64_t serial = renderer->frameToken->serial;
    QYRendererStatistics statistics{};
    // A vertex-stage texture is committed and counted but writes no view.
    parameter->stage = QYDX12StageVertex;
    QYDX12RendererBeginDraw(renderer);
    QYDX12ShaderParameterBindTexture(parameter, &renderer->base, texture);
    QYDX12RendererEndDraw(renderer);
    // Binding stamps the texture with the frame's serial and creates its GPU resource, even though
    // the vertex stage writes no view.
    EXPECT_EQ(resource->lastUsedSerial, serial);
    EXPECT_NE(QYDX12TextureGetResource(texture), nullptr);
    QYRendererGetStatistics(&renderer->base, &statistics, nullptr, sizeof statistics);
    EXPECT_EQ(statistics.textures, 1u);
    EXPECT_EQ(statistics.textureDescriptors, 0u);

    parameter->stage = QYDX12StageFragment;
    QYDX12RendererBeginDraw(renderer);
    QYDX12ShaderParameterBindTexture(parameter, &renderer->base, texture);
    QYDX12RendererEndDraw(renderer);
    draw();
    QYRendererGetStatistics(&renderer->base, &statistics, nullptr, sizeof statistics);
    endPassAndFrame();
    // After the frame ends, the texture is unlocked again.
    EXPECT_EQ(resource->lockWord, uint32_t{QYGraphicsResourceUnlocked});
    KZRelease(parameter);
    KZRelease(texture);

    // Both binds count as textures, but only the fragment-stage bind wrote a descriptor.
    EXPECT_EQ(statistics.textures, 2u);
    EXPECT_EQ(statistics.textureDescriptors, 1u);
}

} // namespace
