// The Direct3D 12 render mesh and instance draw on the stand-in device: the recorded draw of a
// quad with its constants, binds once per pass and again after a state change, submesh masks
// (also past 64 submeshes), prototypes, and meshes whose submeshes do not fit their buffers.
#include "DX12DrawFixture.h"

#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZArray.h"
#include "runtime/KZGenericArray.h"
#include "runtime/KZNumber.h"
#include "runtime/KZThreadPool.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using dx12draw::DrawFixture;
using dx12draw::reported;

const float modelViewProjection[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class DX12RenderMesh : public DrawFixture {
protected:
    // A quad mesh of the quad program with the given indexes, and an instance with its values set.
    void makeQuad(const std::vector<uint16_t>& indexes = {0, 1, 2, 2, 1, 3},
                  const char* program = dx12draw::quadProgram) {
        QYDX12Shader* shader = newShader(program);
        mesh = newMesh(shader, newQuadVertices(), newIndexes(indexes));
        instance = keep(QYRenderObjectNewRenderInstance(mesh, nullptr));
        ASSERT_NE(instance, nullptr);
        setNumber("modelViewProjection", modelViewProjection, 0x98004004);
        if (program == dx12draw::quadProgram) {
            const float tint[4] = {1, 0.5f, 0.25f, 1};
            setNumber("tint", tint, 0x18000004);
        }
    }

    void setNumber(const char* name, const float* values, KZEncoding encoding) {
        KZNumber* number = KZNumberInit(KZAlloc(KZNumberClass(), 0), values, encoding);
        QYShaderInstanceSetValue(QYRenderInstanceGetShaderInstance(instance),
                                 KZStringGetConstantString(name, true), number);
        KZRelease(number);
    }

    void setSubmeshes(const std::vector<QYSubmesh>& submeshes) {
        QYGraphicsResourceLockForWriting(&mesh->base.base);
        QYRenderMeshSetSubmeshes(&mesh->base, submeshes.data(), static_cast<uint32_t>(submeshes.size()));
        QYGraphicsResourceUnlock(&mesh->base.base);
    }

    void setMask(uint64_t mask) {
        QYRenderMeshInstanceSetSubmeshMask(static_cast<QYRenderMeshInstance*>(instance), mask);
    }

    // The first indexes of each recorded draw.
    std::vector<UINT> drawnFirsts() {
        std::vector<UINT> firsts;
        for (const D3D12StandInDraw& draw : D3D12StandInDraws())
            firsts.push_back(draw.first);
        return firsts;
    }

    void drawOneFrame(int draws = 1) {
        ASSERT_TRUE(beginFrameAndPass());
        for (int i = 0; i < draws; i++)
            QYRenderInstanceDraw(instance, renderer);
        endPassAndFrame();
    }

    QYDX12RenderMesh* mesh = nullptr;
    void* instance = nullptr;
};

TEST_F(DX12RenderMesh, AnInstanceDrawRecordsOneIndexedDrawWithItsConstants) {
    makeQuad();
    drawOneFrame();
    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 1u);
    const D3D12StandInDraw& draw = draws[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.count, 6u);
    EXPECT_EQ(draw.instanceCount, 1u);
    EXPECT_EQ(draw.topology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ASSERT_NE(mesh->pipelineState, nullptr);
    EXPECT_EQ(draw.pipelineState, mesh->pipelineState->currentVariant->pipelineState);
    EXPECT_NE(draw.graphicsRootSignature, nullptr);
    ASSERT_EQ(draw.vertexBuffers.size(), 1u);
    EXPECT_EQ(draw.vertexBuffers[0].StrideInBytes, 20u);

    // The vertex program's buffer holds the matrix transposed for the HLSL column-major layout.
    const QYDX12ConstantBuffer& constants = renderer->encoders[0]->constantBuffers[0];
    const D3D12_GPU_VIRTUAL_ADDRESS start = constants.resource->GetGPUVirtualAddress();
    bool found = false;
    for (const D3D12_GPU_VIRTUAL_ADDRESS address : draw.rootConstantBufferViews) {
        if (address < start || address >= start + 0x400000) continue;
        const auto* bytes = static_cast<const float*>(constants.mapped) + (address - start) / sizeof(float);
        if (bytes[0] != 1.0f || bytes[1] != 5.0f) continue;
        found = true;
        for (int row = 0; row < 4; row++) {
            for (int column = 0; column < 4; column++)
                EXPECT_EQ(bytes[row * 4 + column], modelViewProjection[column * 4 + row]) << row << column;
        }
    }
    EXPECT_TRUE(found);

    // The stand-in's record of the draw holds the same bytes for the vertex program's range, the
    // pixel program's tint in the other, and the pipeline's description.
    ASSERT_EQ(draw.constantRanges.size(), 2u);
    std::vector<float> matrix(16);
    ASSERT_EQ(draw.constantRanges[0].bytes.size(), 64u);
    std::memcpy(matrix.data(), draw.constantRanges[0].bytes.data(), 64);
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 4; column++)
            EXPECT_EQ(matrix[row * 4 + column], modelViewProjection[column * 4 + row]) << row << column;
    }
    ASSERT_EQ(draw.constantRanges[1].bytes.size(), 16u);
    float tint[4];
    std::memcpy(tint, draw.constantRanges[1].bytes.data(), 16);
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    const D3D12StandInPipelineDescription& pipeline = draw.pipeline;
    ASSERT_TRUE(pipeline.known);
    EXPECT_EQ(pipeline.vertexEntry, "VertexMain");
    EXPECT_EQ(pipeline.pixelEntry, "PixelMain");
    EXPECT_EQ(pipeline.description.pRootSignature, draw.graphicsRootSignature);
    EXPECT_EQ(pipeline.description.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_EQ(pipeline.description.NumRenderTargets, 1u);
    EXPECT_EQ(pipeline.description.RTVFormats[0], static_cast<DXGI_FORMAT>(renderer->pass.colorFormat));
    ASSERT_EQ(pipeline.inputLayout.size(), 2u);
    EXPECT_EQ(pipeline.inputLayout[0].semanticName, "POSITION");
    EXPECT_EQ(pipeline.inputLayout[0].format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(pipeline.inputLayout[0].alignedByteOffset, 0u);
    EXPECT_EQ(pipeline.inputLayout[1].semanticName, "TEXCOORD");
    EXPECT_EQ(pipeline.inputLayout[1].format, DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(pipeline.inputLayout[1].alignedByteOffset, 12u);
    EXPECT_EQ(dx12draw::reportCount(4014), 0u);
}

TEST_F(DX12RenderMesh, ATexturedQuadBindsItsTextureAndSampler) {
    makeQuad({0, 1, 2, 2, 1, 3}, dx12draw::texturedProgram);
    auto* texture = keep(static_cast<QYDX12Texture*>(QYGraphicsDeviceNewTexture(&device->base, 0)));
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    QYGraphicsResourceLockForWriting(&texture->base.base);
    ASSERT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 2, 2, 0), 0u);
    ASSERT_EQ(QYTextureWritePixels(&texture->base, 0, pixels, 2, 2, 0), 0u);
    QYGraphicsResourceUnlock(&texture->base.base);
    QYShaderInstanceSetValue(QYRenderInstanceGetShaderInstance(instance),
                             KZStringGetConstantString("diffuse", true), texture);
    QYRendererSetStatisticsEnabled(&renderer->base, QYRendererStatisticsCounters);

    ASSERT_TRUE(beginFrameAndPass());
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(renderer->base.currentStatistics.textureDescriptors, 1u);
    EXPECT_EQ(renderer->base.currentStatistics.samplerDescriptors, 1u);
    // The view written into the draw's table is of the texture's resource, which the encoder keeps.
    ID3D12Resource* resource = texture->slots[texture->currentSlot].resource;
    ASSERT_NE(resource, nullptr);
    KZGenericArray* kept = &renderer->currentEncoder->base.retainedResources;
    bool keptTexture = false;
    for (int64_t i = 0; i < kept->length; i++)
        keptTexture |=
            *static_cast<ID3D12Resource**>(KZGenericArrayGetPointerToElementAtIndex(kept, i)) == resource;
    EXPECT_TRUE(keptTexture);
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].indexed);
    size_t tables = 0;
    for (const D3D12_GPU_DESCRIPTOR_HANDLE handle : draws[0].graphicsDescriptorTables)
        tables += handle.ptr != 0 ? 1 : 0;
    EXPECT_EQ(tables, 2u); // the texture's and the sampler's

    // The SRV table's one slot names the texture's resource with its level; the sampler table's
    // slot holds the texture's sampler.
    size_t views = 0;
    size_t samplers = 0;
    for (const D3D12StandInTableView& view : draws[0].tableViews) {
        if (view.rangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SRV) {
            ++views;
            EXPECT_EQ(view.kind, D3D12StandInViewKind::ShaderResource);
            EXPECT_EQ(view.resource, resource);
            EXPECT_EQ(view.firstLevel, 0u);
            EXPECT_EQ(view.levelCount, 1u);
        } else if (view.rangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER) {
            ++samplers;
            EXPECT_EQ(view.kind, D3D12StandInViewKind::Sampler);
        }
    }
    EXPECT_EQ(views, 1u);
    EXPECT_EQ(samplers, 1u);
    EXPECT_EQ(dx12draw::reportCount(4014), 0u);
}

TEST_F(DX12RenderMesh, ASecondDrawInAPassBindsNothingAndAStencilChangeBindsANewVariant) {
    makeQuad();
    QYRendererSetStatisticsEnabled(&renderer->base, QYRendererStatisticsCounters);
    ASSERT_TRUE(beginFrameAndPass());
    QYRenderInstanceDraw(instance, renderer);
    QYRenderInstanceDraw(instance, renderer);
    const QYRendererStatistics& statistics = renderer->base.currentStatistics;
    EXPECT_EQ(statistics.pipelines, 1u);
    EXPECT_EQ(statistics.vertexBuffers, 1u);
    EXPECT_EQ(statistics.indexBuffers, 1u);
    const uint64_t commitStamp = mesh->base.base.commitStamp;

    QYDX12RendererSetStencilModes(renderer, 2, 2);
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(statistics.pipelines, 2u);
    EXPECT_EQ(statistics.vertexBuffers, 1u);
    EXPECT_EQ(mesh->base.base.commitStamp, commitStamp); // not committed again in the pass
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].pipelineState, draws[1].pipelineState);
    EXPECT_NE(draws[2].pipelineState, draws[0].pipelineState);
    EXPECT_EQ(draws[2].stencilRef, 1u);
    EXPECT_EQ(mesh->pipelineState->currentVariant, &mesh->pipelineState->variants[1]);
}

TEST_F(DX12RenderMesh, ANewShaderSourceOrAnEvictionGivesTheMeshItsStateAgain) {
    makeQuad();
    drawOneFrame();
    ASSERT_NE(mesh->pipelineState, nullptr);
    const uint64_t firstBuild = mesh->pipelineState->shaderBuild;

    QYShader* shader = QYRenderMeshGetShader(&mesh->base);
    KZString* text = dx12draw::newString(std::string(dx12draw::quadProgram) + "// changed\n");
    QYGraphicsResourceLockForWriting(&shader->base);
    QYShaderSetVertexSource(shader, text);
    QYGraphicsResourceUnlock(&shader->base);
    KZRelease(text);
    drawOneFrame();
    ASSERT_NE(mesh->pipelineState, nullptr);
    EXPECT_GT(mesh->pipelineState->shaderBuild, firstBuild);

    QYGraphicsResourceEvict(&mesh->base.base);
    EXPECT_EQ(mesh->pipelineState, nullptr);
    drawOneFrame();
    EXPECT_NE(mesh->pipelineState, nullptr);
    EXPECT_EQ(D3D12StandInDraws().size(), 3u);
}

TEST_F(DX12RenderMesh, TheSubmeshMaskSelectsTheSubmeshesDrawn) {
    makeQuad({0, 1, 2, 2, 1, 3, 0, 2, 3});
    setSubmeshes({{4, 0, 3}, {4, 3, 3}, {4, 6, 3}});
    setMask(0b101);
    drawOneFrame();
    EXPECT_EQ(drawnFirsts(), (std::vector<UINT>{0, 6}));
}

TEST_F(DX12RenderMesh, SubmeshesPastSixtyFourTakeTheMaskBitRoundAgain) {
    makeQuad({0, 1, 2, 2, 1, 3, 0, 2, 3});
    std::vector<QYSubmesh> submeshes;
    for (uint32_t i = 0; i < 66; i++)
        submeshes.push_back({4, (i % 3) * 3, 3});
    setSubmeshes(submeshes);
    setMask(0b11);
    drawOneFrame();
    // Submeshes 0, 1, 64 and 65.
    EXPECT_EQ(drawnFirsts(), (std::vector<UINT>{0, 3, 3, 6}));
}

TEST_F(DX12RenderMesh, APrototypeIsRefused) {
    mesh = newMesh(nullptr, newQuadVertices(), newIndexes({0, 1, 2}));
    ASSERT_TRUE(beginFrameAndPass());
    EXPECT_FALSE(QYDX12RenderMeshPrepare(mesh, renderer));
    endPassAndFrame();
    EXPECT_TRUE(reported(3, 4460, "Trying to draw with a mesh prototype."));
    EXPECT_TRUE(D3D12StandInDraws().empty());
}

TEST_F(DX12RenderMesh, InvalidSubmeshesDrawNothingUntilTheyAreFixed) {
    makeQuad();
    setSubmeshes({{4, 4, 6}});
    drawOneFrame(2);
    drawOneFrame();
    EXPECT_TRUE(D3D12StandInDraws().empty());
    EXPECT_EQ(dx12draw::reportCount(4013), 1u);

    // Fixed submeshes and a changed vertex buffer: the next pass validates and draws again.
    setSubmeshes({{4, 0, 6}});
    QYDX12VertexBuffer* vertices =
        reinterpret_cast<QYDX12VertexBuffer*>(QYRenderMeshGetVertexBuffer(&mesh->base));
    QYGraphicsResourceLockForWriting(&vertices->base.base);
    QYVertexBufferMarkStreamChanged(&vertices->base, 0);
    QYGraphicsResourceUnlock(&vertices->base.base);
    drawOneFrame();
    EXPECT_EQ(D3D12StandInDraws().size(), 1u);
}

// The same mesh drawn into an RGBA8 and an RGBA16F target in one frame: one pipeline state with
// a variant for each colour format, each draw with its own.
TEST_F(DX12RenderMesh, TargetsOfTwoColourFormatsMakeTwoVariantsOfOneState) {
    makeQuad();
    QYDX12RenderTarget* targets[2];
    const uint32_t formats[2] = {QYAttachmentFormatRGBA8, QYAttachmentFormatRGBA16f};
    for (int i = 0; i < 2; i++) {
        targets[i] = keep(static_cast<QYDX12RenderTarget*>(QYGraphicsDeviceNewRenderTarget(&device->base)));
        QYGraphicsResourceLockForWriting(&targets[i]->base.base);
        QYRenderTargetApplySize(&targets[i]->base, 32, 32, 1.0f);
        QYRenderTargetSetColorTexture(
            &targets[i]->base, formats[i],
            static_cast<QYTexture*>(keep(QYGraphicsDeviceNewTexture(&device->base, 0))));
        QYGraphicsResourceUnlock(&targets[i]->base.base);
    }
    ASSERT_TRUE(QYDX12RendererBeginFrame(renderer, target));
    for (QYDX12RenderTarget* offscreen : targets) {
        ASSERT_TRUE(QYDX12RendererBeginPass(renderer, offscreen, 0, nullptr));
        QYRenderInstanceDraw(instance, renderer);
        QYDX12RendererEndPass(renderer);
    }
    QYDX12RendererEndFrame(renderer);
    QYDX12RendererWaitUntilIdle(renderer);

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].pipeline.description.RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(draws[1].pipeline.description.RTVFormats[0], DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_NE(draws[0].pipelineState, draws[1].pipelineState);
    QYDX12PipelineState* state = mesh->pipelineState;
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(draws[0].pipelineState, state->variants[0].pipelineState);
    EXPECT_EQ(draws[1].pipelineState, state->variants[1].pipelineState);
    EXPECT_EQ(state->variants[2].pipelineState, nullptr);
    EXPECT_EQ(KZArrayGetCount(static_cast<KZArray*>(QYDX12ShaderGetPipelineStates(
                  reinterpret_cast<QYDX12Shader*>(QYRenderMeshGetShader(&mesh->base))))),
              1);
}

// A shader rebuilt between two meshes' draws in one frame keeps its root-signature wrapper but gets
// a new Direct3D root signature, which the second draw binds. What the first draw used (the old
// root signature and, once its mesh is evicted, its pipeline state) lives until the frame has run:
// the stand-in records no use of a released object.
TEST_F(DX12RenderMesh, AShaderRebuiltWithinAFrameBindsItsNewRootSignature) {
    makeQuad();
    auto* shader = reinterpret_cast<QYDX12Shader*>(QYRenderMeshGetShader(&mesh->base));
    QYDX12RenderMesh* other = newMesh(shader, newQuadVertices(), newIndexes({0, 1, 2}));
    void* otherInstance = keep(QYRenderObjectNewRenderInstance(other, nullptr));

    ASSERT_TRUE(beginFrameAndPass());
    QYRenderInstanceDraw(instance, renderer);
    QYDX12RootSignature* wrapper = QYDX12ShaderGetRootSignature(shader);
    ID3D12RootSignature* first = QYDX12RootSignatureGetD3DRootSignature(wrapper);
    KZString* text = dx12draw::newString(std::string(dx12draw::quadProgram) + "// changed\n");
    QYGraphicsResourceLockForWriting(&shader->base.base);
    QYShaderSetVertexSource(&shader->base, text);
    QYGraphicsResourceUnlock(&shader->base.base);
    KZRelease(text);
    QYRenderInstanceDraw(otherInstance, renderer);
    ASSERT_EQ(QYDX12ShaderGetRootSignature(shader), wrapper);
    ID3D12RootSignature* second = QYDX12RootSignatureGetD3DRootSignature(wrapper);
    EXPECT_NE(second, first);
    QYGraphicsResourceEvict(&mesh->base.base);
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].graphicsRootSignature, first);
    EXPECT_EQ(draws[1].graphicsRootSignature, second);
    EXPECT_NE(draws[0].pipelineState, draws[1].pipelineState);
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

// A variant whose creation fails (E4471) ends the draw before anything is recorded: no draw, and
// not even the root signature reaches the list.
TEST_F(DX12RenderMesh, AVariantThatCannotBeCreatedRecordsNothing) {
    makeQuad();
    D3D12StandInFailCall("ID3D12Device::CreateGraphicsPipelineState", E_OUTOFMEMORY);
    drawOneFrame(2);
    EXPECT_TRUE(D3D12StandInDraws().empty());
    EXPECT_TRUE(reported(3, 4471, "Failed to create a graphics pipeline state. (error 8007000E)"));
    for (const std::string& call : D3D12StandInCalls())
        EXPECT_NE(call, "ID3D12GraphicsCommandList::SetGraphicsRootSignature");
}

void occupyWorker(void*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Buffers uploaded on the device's task pool are filled before their draw is recorded, so that
// the upload reaches the blit work the frame's end submits ahead of the frame.
TEST_F(DX12RenderMesh, AsynchronousUploadsAreDoneBeforeTheDraw) {
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    ASSERT_NE(pool, nullptr);
    KZThreadPoolSetThreadCount(pool, 1);
    QYGraphicsDeviceSetThreadPool(&device->base, pool);
    makeQuad();
    auto* vertices = reinterpret_cast<QYDX12VertexBuffer*>(QYRenderMeshGetVertexBuffer(&mesh->base));
    auto* indexes = reinterpret_cast<QYDX12IndexBuffer*>(QYRenderMeshGetIndexBuffer(&mesh->base));
    QYGraphicsResourceSetAsyncUpload(&vertices->base.base, true);
    QYGraphicsResourceSetAsyncUpload(&indexes->base.base, true);

    ASSERT_TRUE(beginFrameAndPass());
    // The one worker is busy for a while: the uploads wait in its queue.
    KZThreadPoolAddTask(pool, occupyWorker, nullptr);
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(vertices->base.base.asyncTask, 0u);
    EXPECT_EQ(vertices->base.dataChangedMask, 0u);
    EXPECT_EQ(indexes->base.base.asyncTask, 0u);
    EXPECT_FALSE(indexes->base.dirty);
    endPassAndFrame();
    EXPECT_EQ(D3D12StandInDraws().size(), 1u);
    QYGraphicsDeviceSetThreadPool(&device->base, nullptr);
    KZRelease(pool);
}

// Viewport and scissor set before the pass reach its draws, measured against the pass's target
// (320 x 200); never set, they cover the whole target.
TEST_F(DX12RenderMesh, ViewportAndScissorSetBeforeThePassReachItsDraws) {
    makeQuad();
    drawOneFrame();
    const float viewport[4] = {10, 20, 100, 50};
    const float scissor[4] = {0, 0, 64, 32};
    ASSERT_TRUE(QYDX12RendererBeginFrame(renderer, target));
    QYDX12RendererSetViewport(renderer, viewport);
    QYDX12RendererSetScissorRect(renderer, true, scissor);
    ASSERT_TRUE(QYDX12RendererBeginPass(renderer, target, 0, nullptr));
    QYRenderInstanceDraw(instance, renderer);
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].viewport.TopLeftX, 0.0f);
    EXPECT_EQ(draws[0].viewport.TopLeftY, 0.0f);
    EXPECT_EQ(draws[0].viewport.Width, 320.0f);
    EXPECT_EQ(draws[0].viewport.Height, 200.0f);
    EXPECT_EQ(draws[0].viewport.MaxDepth, 1.0f);
    EXPECT_EQ(draws[0].scissor.right, 320);
    EXPECT_EQ(draws[0].scissor.bottom, 200);
    EXPECT_EQ(draws[1].viewport.TopLeftX, 10.0f);
    EXPECT_EQ(draws[1].viewport.TopLeftY, 130.0f);
    EXPECT_EQ(draws[1].viewport.Width, 100.0f);
    EXPECT_EQ(draws[1].viewport.Height, 50.0f);
    EXPECT_EQ(draws[1].scissor.left, 0);
    EXPECT_EQ(draws[1].scissor.top, 168);
    EXPECT_EQ(draws[1].scissor.right, 64);
    EXPECT_EQ(draws[1].scissor.bottom, 200);
}

// Evicting the mesh's vertex and index buffers between frames: the next draw uploads every stream
// and every index again and records the same draw.
TEST_F(DX12RenderMesh, EvictedBuffersAreUploadedWholeAtTheNextDraw) {
    makeQuad();
    drawOneFrame();
    auto* vertices = reinterpret_cast<QYDX12VertexBuffer*>(QYRenderMeshGetVertexBuffer(&mesh->base));
    auto* indexes = reinterpret_cast<QYDX12IndexBuffer*>(QYRenderMeshGetIndexBuffer(&mesh->base));
    QYGraphicsResourceEvict(&vertices->base.base);
    QYGraphicsResourceEvict(&indexes->base.base);
    EXPECT_FALSE(QYGraphicsResourceIsResident(&vertices->base.base));
    ASSERT_TRUE(beginFrameAndPass());
    QYRenderInstanceDraw(instance, renderer);
    // The frame's upload count: four vertices of 20 bytes and six 16-bit indexes.
    EXPECT_EQ(device->base.uploadBytes, 4u * 20 + 6 * 2);
    endPassAndFrame();
    EXPECT_TRUE(QYGraphicsResourceIsResident(&vertices->base.base));
    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].count, 6u);
    ASSERT_EQ(draws[1].vertexBuffers.size(), 1u);
    EXPECT_EQ(draws[1].vertexBuffers[0].BufferLocation,
              vertices->slots[vertices->currentSlot].view.BufferLocation);
}

} // namespace
