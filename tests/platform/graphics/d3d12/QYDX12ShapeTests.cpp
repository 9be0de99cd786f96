// An SVG document's shape instance drawn through the Direct3D 12 back end on the stand-in device,
// which records draws without rasterising them: one recorded draw per submesh with its topology
// and range, the constants bound to each, and the vertex and index bytes the GPU buffers hold.
#include "DX12DrawFixture.h"

#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYShape.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZNumber.h"
#include "runtime/KZXML.h"

#include <cstring>

namespace {

using dx12draw::DrawFixture;

// Textured and vertex-coloured, as the shapes' meshes are drawn.
const char* const shapeProgram = R"(
cbuffer Transform : register(b0)
{
    float4x4 modelViewMatrix;
}

cbuffer Colour : register(b1)
{
    float4 tint;
}

Texture2D diffuse : register(t0);
SamplerState diffuseSampler : register(s0);

struct VertexInput
{
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

PixelInput VertexMain(VertexInput input)
{
    PixelInput output;
    output.position = mul(modelViewMatrix, float4(input.position, 1.0));
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

float4 PixelMain(PixelInput input) : SV_Target
{
    return diffuse.Sample(diffuseSampler, input.uv) * input.color * tint;
}
)";

// A ring stroked in red over an ellipse filled dark blue with a black outline, a scaled polygon and
// a sheared rectangle with rounded corners: fills as triangle lists and strokes as strips.
const char shapesDocument[] =
    "<svg><circle cx=\"50\" cy=\"50\" r=\"40\" fill=\"none\" stroke=\"red\" stroke-width=\"3\"/>"
    "<ellipse cx=\"10\" cy=\"20\" rx=\"5\" ry=\"8\" style=\"fill: #123456; stroke: black; stroke-width: 1\"/>"
    "<polygon points=\"0,0 10,0 10,10 0,10\" transform=\"scale(2,3)\"/>"
    "<rect x=\"1\" y=\"2\" width=\"30\" height=\"20\" rx=\"5\" transform=\"matrix(1 0.5 0 1 3 4)\"/></svg>";

class DX12Shape : public DrawFixture {
protected:
    // Wraps the floats in a new KZNumber and sets it on the render instance's shader instance
    // under the name given as a constant string. It then releases the reference this helper
    // created, so the caller keeps nothing.
    void setNumber(void* instance, const char* name, const float* values, KZEncoding encoding) {
        KZNumber* number = KZNumberInit(KZAlloc(KZNumberClass(), 0), values, encoding);
        QYShaderInstanceSetValue(QYRenderInstanceGetShaderInstance(instance),
                                 KZStringGetConstantString(name, true), number);
        KZRelease(number);
    }

    // Makes a 1x1 RGBA8 texture whose only pixel is 255 in every channel. Sampling it therefore
    // returns one everywhere, and with a tint of all ones the shader's output comes down to the
    // vertex colour. The texture goes through `keep`, like the other objects the test holds.
    QYDX12Texture* whiteTexture() {
        auto* texture = keep(static_cast<QYDX12Texture*>(QYGraphicsDeviceNewTexture(&device->base, 0)));
        const uint8_t pixel[4] = {255, 255, 255, 255};
        // Format, size and pixels are set between the write lock and the unlock, and both setters
        // are expected to return 0.
        QYGraphicsResourceLockForWriting(&texture->base.base);
        EXPECT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 1, 1, 0), 0u);
        EXPECT_EQ(QYTextureWritePixels(&texture->base, 0, pixel, 1, 1, 0), 0u);
        QYGraphicsResourceUnlock(&texture->base.base);
        return texture;
    }
};

// The vertices of the platform buffer as one interleaved array: each stream's elements read from
// its data at its own offset and stride, placed one after the other in stream order.
std::vector<uint8_t> interleavedVertices(QYVertexBuffer* buffer) {
    std::vector<uint8_t> bytes;
    for (uint32_t vertex = 0; vertex < buffer->vertexCount; vertex++) {
        for (uint32_t i = 0; i < buffer->streamCount; i++) {
            const QYVertexStream& stream = buffer->streams[i];
            const uint32_t size = QYVertexFormatGetSize(stream.format);
            // A zero `dataStride` means the elements are packed back to back, so the stride is the
            // element size. For a 12-byte element with stride 0, vertex 2 starts at `dataOffset +
            // 24`.
            const uint32_t stride = stream.dataStride != 0 ? stream.dataStride : size;
            const auto* data = static_cast<const uint8_t*>(KZDataGetBytePtr(stream.data, 0));
            // The multiply is done in 64 bits so that a large vertex index times the stride does
            // not wrap in 32 bits.
            const uint8_t* element = data + stream.dataOffset + uint64_t{vertex} * stride;
            // Vertex in the outer loop and stream in the inner loop produce one record per vertex.
            // Each record's length is the sum of the element sizes, which later has to match the
            // single vertex view's stride.
            bytes.insert(bytes.end(), element, element + size);
        }
    }
    return bytes;
}

TEST_F(DX12Shape, AnSVGShapeDrawsEachSubmeshWithItsTopologyConstantsAndBuffers) {
    QYDX12Shader* shader = newShader(shapeProgram);
    KZString* document = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), shapesDocument);
    // The source string is released right after parsing, and the test goes on with the parsed root
    // alone.
    KZXMLElement* root = KZXMLParse(document, 0);
    KZRelease(document);
    ASSERT_NE(root, nullptr);
    QYShape* shape = keep(QYShapeInitWithSVG(KZAlloc(QYShapeClass(), 0), root, QYShapeFlagNormalize));
    ASSERT_NE(shape, nullptr);
    QYShapeInstance* shapeInstance = keep(
        QYShapeInstanceInit(KZAlloc(QYShapeInstanceClass(), 0), &device->base, shape, 0.25f, 0.0f, shader));
    ASSERT_NE(shapeInstance, nullptr);
    // Blocks until the shape instance has its render mesh, so the mesh, submeshes and source
    // buffers read below exist.
    QYShapeInstanceWaitForMesh(shapeInstance);
    QYRenderMesh* mesh = QYShapeInstanceGetRenderMesh(shapeInstance);
    ASSERT_NE(mesh, nullptr);
    void* instance = keep(QYRenderObjectNewRenderInstance(shapeInstance, nullptr));
    ASSERT_NE(instance, nullptr);
    // Scales x and y by 1/144 and leaves z and w alone. The array is passed as it stands to the
    // 4x4 `modelViewMatrix` constant, and each draw's first constant range must later hold exactly
    // these 64 bytes.
    const float scale = 1.0f / 144.0f;
    const float matrix[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // `setNumber` copies the values into a KZNumber with this encoding. The encoding constant is
    // taken as it stands.
    setNumber(instance, "modelViewMatrix", matrix, 0x98004004);
    const float tint[4] = {1, 1, 1, 1};
    setNumber(instance, "tint", tint, 0x18000004);
    QYShaderInstanceSetValue(QYRenderInstanceGetShaderInstance(instance),
                             KZStringGetConstantString("diffuse", true), whiteTexture());

    const uint32_t submeshCount = QYRenderMeshGetSubmeshCount(mesh);
    // The document has four shapes, so more than four submeshes means at least one shape gave more
    // than one, for example a fill and its stroke.
    ASSERT_GT(submeshCount, 4u);
    // Submeshes are copied in mesh order, because the recorded draws are compared with them index
    // by index.
    std::vector<QYSubmesh> submeshes;
    for (uint32_t i = 0; i < submeshCount; i++)
        submeshes.push_back(QYRenderMeshGetSubmesh(mesh, i));
    QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
    QYIndexBuffer* indexes = QYRenderMeshGetSourceIndexBuffer(mesh);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indexes, nullptr);
    // Read before the draw: the buffers may let go of their data once it is uploaded.
    const std::vector<uint8_t> expectedVertices = interleavedVertices(vertices);
    // The upper 16 bits of the index format are read as the byte size of one index. A value of 2
    // selects `DXGI_FORMAT_R16_UINT` further down, and any other value selects
    // `DXGI_FORMAT_R32_UINT`.
    const uint32_t bytesPerIndex = indexes->format >> 16;
    const auto* indexData = static_cast<const uint8_t*>(KZDataGetBytePtr(indexes->data, 0));
    const std::vector<uint8_t> expectedIndexes(indexData,
                                               indexData + uint64_t{indexes->count} * bytesPerIndex);

    ASSERT_TRUE(beginFrameAndPass());
    // A single `QYRenderInstanceDraw` within one frame and pass is expected to record one indexed
    // draw per submesh.
    QYRenderInstanceDraw(instance, renderer);
    endPassAndFrame();

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), submeshes.size());
    // Both topologies must occur at least once across all draws: fills come out as lists and
    // strokes as strips.
    bool strips = false;
    bool lists = false;
    for (size_t i = 0; i < draws.size(); i++) {
        SCOPED_TRACE(i);
        const D3D12StandInDraw& draw = draws[i];
        EXPECT_TRUE(draw.indexed);
        EXPECT_EQ(draw.topology, QYDX12GetTopology(submeshes[i].primitiveType));
        EXPECT_EQ(draw.first, submeshes[i].first);
        EXPECT_EQ(draw.count, submeshes[i].count);
        strips |= draw.topology == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        lists |= draw.topology == D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        // One range for each constant buffer, b0 with the 64-byte matrix and b1 with the 16-byte
        // tint. Each is compared byte for byte with what `setNumber` was given.
        ASSERT_EQ(draw.constantRanges.size(), 2u);
        ASSERT_EQ(draw.constantRanges[0].bytes.size(), sizeof matrix);
        EXPECT_EQ(std::memcmp(draw.constantRanges[0].bytes.data(), matrix, sizeof matrix), 0);
        ASSERT_EQ(draw.constantRanges[1].bytes.size(), sizeof tint);
        EXPECT_EQ(std::memcmp(draw.constantRanges[1].bytes.data(), tint, sizeof tint), 0);
        ASSERT_EQ(draw.vertexBuffers.size(), 1u);
        // A single vertex view with a 24-byte stride means the streams were interleaved into one
        // buffer. Its three layout elements line up with POSITION, TEXCOORD0 and COLOR0 in the
        // program.
        EXPECT_EQ(draw.vertexBuffers[0].StrideInBytes, 24u);
        EXPECT_EQ(draw.pipeline.inputLayout.size(), 3u);
    }
    EXPECT_TRUE(strips);
    EXPECT_TRUE(lists);

    // Only the first draw's views are compared with the bytes captured before the draw.
    const D3D12_VERTEX_BUFFER_VIEW& vertexView = draws[0].vertexBuffers[0];
    EXPECT_EQ(D3D12StandInBufferBytes(vertexView.BufferLocation, vertexView.SizeInBytes), expectedVertices);
    const D3D12_INDEX_BUFFER_VIEW& indexView = draws[0].indexBuffer;
    EXPECT_EQ(indexView.Format, bytesPerIndex == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT);
    EXPECT_EQ(D3D12StandInBufferBytes(indexView.BufferLocation, indexView.SizeInBytes), expectedIndexes);
    // Any report recorded during the test fails it and prints the report's code and text.
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        ADD_FAILURE() << report.code << ": " << report.text;
}

} // namespace
