// The Direct3D 12 render mesh and instance draw on the stand-in device: the recorded draw of a
// quad with its constants, binds once per pass and again after a state change, submesh masks
// (also past 64 submeshes), prototypes, and meshes whose submeshes do not fit their buffers.
#include "DX12DrawFixture.h"

#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZGenericArray.h"
#include "runtime/KZNumber.h"

#include <cstring>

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

} // namespace
