// Vulkan pipeline states and render meshes on lavapipe: offscreen draws read back through renderer
// slot 7 (a textured quad's quadrants, vertex colour, "Normal" blending, a program without vertex
// blocks), the variant cache and its limit, binds once per pass, program reloads, missing
// streams, prototypes, submeshes and eviction.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanPipelineState.h"
#include "platform/graphics/vulkan/QYVulkanRenderMesh.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZArray.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads a compiled SPIR-V program from the Resources folder beside the test executable, which is
// located through /proc/self/exe. The result is a new string that the caller must release. A
// missing or empty file fails the current test but a string is still returned.
KZString* programNamed(const char* name) {
    char executable[4096] = {};
    // readlink writes no terminating NUL, so only the returned length is used; the buffer keeps
    // one byte spare.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    std::string folder(executable, length > 0 ? static_cast<size_t>(length) : 0);
    // Cutting at the last slash leaves the executable's directory.
    folder.resize(folder.rfind('/'));
    std::ifstream file(folder + "/Resources/" + name + ".spv", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), bytes.data(),
                                 static_cast<int64_t>(bytes.size()));
}

// Constant string for stream, parameter and texture names.
KZString* text(const char* value) {
    return KZStringGetConstantString(value, true);
}

// One vertex stream. Its name matches it to a program input (a missing 'texcoord' stream is
// reported below), and its bytes are copied into the buffer unchanged.
struct Stream {
    const char* name;
    QYVertexFormat format;
    std::vector<uint8_t> bytes;
};

template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The quad's corners p0 (bottom left), p1, p2, p3 (top right); the texture's first row on top.
const std::vector<float> quadPositions = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// p0 and p1 get v = 1 and p2 and p3 get v = 0, so texture row 0 lands at the top of the target.
const std::vector<float> quadTexcoords = {0, 1, 1, 1, 0, 0, 1, 0};
// Two triangles, (p0, p1, p2) then (p2, p1, p3). The submesh test draws only the first.
const std::vector<uint16_t> quadIndices = {0, 1, 2, 2, 1, 3};

// One RGBA colour repeated for each of the four quad vertices: 16 bytes for a Color4ub stream.
std::vector<uint8_t> colors(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; i++)
        out.insert(out.end(), {r, g, b, a});
    return out;
}

// Channels are int so the differences in the pixel checks can go negative before std::abs.
struct RGBA {
    int r, g, b, a;
};

// The device is shared by the suite. Each test gets a fresh renderer, a 64 × 64 target with its
// own colour texture, and an owned list that TearDown releases, so pass state, statistics and
// reports do not carry over between tests.
class VulkanPipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(device, nullptr);
        renderer = static_cast<QYVulkanRenderer*>(QYVulkanGraphicsDeviceNewRenderer(&device->base, 0));
        ASSERT_NE(renderer, nullptr);
        // slots is the renderer's QYRenderer interface table. Frames, passes, state setters and
        // read-back all go through it.
        slots = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
        // Statistics are enabled because several tests read the bind and draw counts.
        QYRendererSetStatisticsEnabled(&renderer->base, 1);
        target = keep(QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), &device->base));
        colorTexture = keep(QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0));
        // The target is changed only while locked for writing. The colour texture is attached
        // before the size is applied.
        QYGraphicsResourceLockForWriting(&target->base.base);
        QYRenderTargetSetColorTexture(&target->base, 1, &colorTexture->base);
        QYRenderTargetApplySize(&target->base, 64, 64, 1.0f);
        QYGraphicsResourceUnlock(&target->base.base);
        // Setup's own reports are discarded so each test sees only what its drawing recorded.
        QYReportRecorderClear();
    }

    void TearDown() override {
        // A failed assertion in beginDrawing or in a test body can leave a pass or frame open.
        // These are closed first and the GPU is waited on before anything is released.
        if (renderer->inPass != 0) slots->endPass(renderer);
        if (renderer->inFrame != 0) slots->endFrame(renderer);
        slots->waitUntilIdle(renderer);
        KZRelease(renderer);
        // Reverse creation order releases instances and meshes before the buffers, shaders and
        // textures made earlier for them.
        for (auto object = owned.rbegin(); object != owned.rend(); ++object)
            KZRelease(*object);
        QYVulkanGraphicsDeviceCommitResources(&device->base, true);
    }

    // Records an object for release in TearDown. EXPECT is used rather than ASSERT because ASSERT
    // cannot be used in a helper that returns a value.
    template <typename T>
    T* keep(T* object) {
        EXPECT_NE(object, nullptr);
        owned.push_back(object);
        return object;
    }

    // The default blend state is the one FixedFunctionTablesMapThePlatformValues checks as opaque,
    // with blending off. The test's own references to the program strings are dropped once they
    // are set.
    QYVulkanShader* shaderNamed(const char* vertex, const char* fragment, uint32_t blendState = 0x200100) {
        auto* shader = keep(static_cast<QYVulkanShader*>(QYVulkanGraphicsDeviceNewShader(&device->base)));
        KZString* vertexProgram = programNamed(vertex);
        KZString* fragmentProgram = programNamed(fragment);
        QYGraphicsResourceLockForWriting(&shader->base.base);
        QYShaderSetVertexSource(&shader->base, vertexProgram);
        QYShaderSetFragmentSource(&shader->base, fragmentProgram);
        QYShaderSetBlendState(&shader->base, blendState);
        QYGraphicsResourceUnlock(&shader->base.base);
        KZRelease(vertexProgram);
        KZRelease(fragmentProgram);
        return shader;
    }

    QYVulkanVertexBuffer* vertexBuffer(const std::vector<Stream>& streams, uint32_t count) {
        auto* buffer =
            keep(QYVulkanVertexBufferInit(KZAlloc(QYVulkanVertexBufferClass(), 0), &device->base, 0));
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        // The stream count and vertex count are set before any stream data.
        QYVertexBufferSetSize(&buffer->base, static_cast<uint32_t>(streams.size()), count);
        for (uint32_t i = 0; i < streams.size(); i++) {
            // Each stream's bytes go through a temporary KZData that is released right after it is
            // set.
            KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), streams[i].bytes.data(),
                                               static_cast<int64_t>(streams[i].bytes.size()));
            QYVertexBufferSetStreamData(&buffer->base, i, text(streams[i].name), streams[i].format, data);
            KZRelease(data);
        }
        QYGraphicsResourceUnlock(&buffer->base.base);
        return buffer;
    }

    QYVulkanIndexBuffer* indexBuffer(const std::vector<uint16_t>& indices) {
        auto* buffer =
            keep(QYVulkanIndexBufferInit(KZAlloc(QYVulkanIndexBufferClass(), 0), &device->base, 0));
        KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), indices.data(),
                                           static_cast<int64_t>(indices.size() * 2));
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        QYIndexBufferSetData(&buffer->base, 0x20011, static_cast<uint32_t>(indices.size()), data);
        QYGraphicsResourceUnlock(&buffer->base.base);
        KZRelease(data);
        return buffer;
    }

    QYVulkanRenderMesh* mesh(QYVulkanVertexBuffer* vertices, QYVulkanIndexBuffer* indices,
                             QYVulkanShader* shader) {
        // The index buffer and shader may be null; APrototypeIsNotDrawn relies on that.
        return keep(static_cast<QYVulkanRenderMesh*>(
            QYVulkanGraphicsDeviceNewRenderMesh(&device->base, 4, vertices, indices, shader)));
    }

    // An instance of the mesh with its constants set for drawing in clip space.
    QYRenderMeshInstance* instanceOf(QYVulkanRenderMesh* drawn) {
        auto* instance =
            keep(static_cast<QYRenderMeshInstance*>(QYRenderObjectNewRenderInstance(drawn, nullptr)));
        // The identity matrix leaves the quad's positions in clip space, so the quad covers the
        // whole 64 × 64 viewport.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        setNumber(instance, "modelViewMatrix", identity, 0x98004004);
        setColor(instance, "tint", 1, 1, 1, 1);
        setColor(instance, "fillColor", 1, 1, 1, 1);
        return instance;
    }

    static void setNumber(QYRenderMeshInstance* instance, const char* name, const void* bytes,
                          KZEncoding encoding) {
        QYShaderInstanceSetNumberValue(QYRenderMeshInstanceGetShaderInstance(instance), text(name),
                                       QYShaderBindNumberValue, bytes, encoding);
    }

    static void setColor(QYRenderMeshInstance* instance, const char* name, float r, float g, float b,
                         float a) {
        // Four floats in r, g, b, a order, under the encoding used for every colour here.
        const float color[4] = {r, g, b, a};
        setNumber(instance, name, color, 0x18000004);
    }

    // A 2 × 2 texture: red, green on the first row, blue, white on the second; nearest filtering.
    QYVulkanTexture* quadrantTexture() {
        auto* texture = keep(QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0));
        QYTexture* base = &texture->base;
        QYGraphicsResourceLockForWriting(&base->base);
        // 0 means success. The 2 × 2 RGBA8 level holds 8 bytes per row.
        EXPECT_EQ(QYTextureSetFormatAndSize(base, QYPixelFormatRGBA8, 2, 2, 0), 0u);
        const uint8_t rows[2][8] = {{255, 0, 0, 255, 0, 255, 0, 255}, {0, 0, 255, 255, 255, 255, 255, 255}};
        // Rows are copied one at a time at rowPitch, which may be larger than the 8 bytes of data
        // per row.
        QYTextureMap map = QYTextureMapImage(base, 0);
        EXPECT_NE(map.data, nullptr);
        // The copy is skipped when mapping failed, after the EXPECT above has recorded the
        // failure.
        if (map.data != nullptr)
            for (uint32_t y = 0; y < 2; y++)
                std::memcpy(map.data + y * map.rowPitch, rows[y], 8);
        QYGraphicsResourceUnlock(&base->base);
        return texture;
    }

    void beginDrawing(float r, float g, float b, float a) {
        // The pass clears to the given colour, which shows wherever nothing is drawn, and the
        // viewport and scissor span the whole target. An ASSERT failure returns only from this
        // helper; TearDown closes whatever was opened.
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        const QYRenderPassDescriptor pass{0x1, {r, g, b, a}, 1.0f, 0};
        ASSERT_TRUE(slots->beginPass(renderer, target, 0, &pass));
        const float whole[4] = {0, 0, 64, 64};
        slots->setViewport(renderer, whole);
        slots->setScissorRect(renderer, false, whole);
    }

    // Ends the frame and reads the target back: pixels row by row from the top.
    std::vector<RGBA> finishDrawing() {
        slots->endPass(renderer);
        slots->endFrame(renderer);
        // The wait comes before the read-back so the frame has finished on the GPU when the colour
        // texture's image is copied back.
        slots->waitUntilIdle(renderer);
        slots->readBackTexture(renderer, &colorTexture->base);
        const QYImageRecord& image = colorTexture->base.baseImage;
        std::vector<RGBA> pixels;
        for (uint32_t y = 0; y < image.height; y++)
            for (uint32_t x = 0; x < image.width; x++) {
                // uint64_t keeps y * rowPitch from being computed in 32 bits. Each pixel is 4
                // bytes.
                const uint8_t* p = image.data + uint64_t{y} * image.rowPitch + x * 4;
                pixels.push_back({p[0], p[1], p[2], p[3]});
            }
        return pixels;
    }

    static void expectPixel(const std::vector<RGBA>& pixels, uint32_t x, uint32_t y, RGBA expected,
                            int tolerance) {
        // Guards the index below. Pixels are row-major with y = 0 at the top, so the index is y *
        // 64 + x.
        ASSERT_EQ(pixels.size(), 64u * 64u);
        const RGBA& p = pixels[y * 64 + x];
        EXPECT_TRUE(std::abs(p.r - expected.r) <= tolerance && std::abs(p.g - expected.g) <= tolerance &&
                    std::abs(p.b - expected.b) <= tolerance && std::abs(p.a - expected.a) <= tolerance)
            << "(" << x << ", " << y << ") is " << p.r << " " << p.g << " " << p.b << " " << p.a;
    }

    // Every pixel of the quarter (left or right, top or bottom) is exactly the colour.
    static void expectQuadrant(const std::vector<RGBA>& pixels, bool right, bool bottom, RGBA expected,
                               int tolerance) {
        // Counts mismatches instead of failing each pixel, so a wrong quarter reports once. Each
        // axis covers 0..31 or 32..63.
        size_t wrong = 0;
        for (uint32_t y = bottom ? 32 : 0; y < (bottom ? 64u : 32u); y++)
            for (uint32_t x = right ? 32 : 0; x < (right ? 64u : 32u); x++) {
                const RGBA& p = pixels[y * 64 + x];
                wrong += std::abs(p.r - expected.r) > tolerance || std::abs(p.g - expected.g) > tolerance ||
                                 std::abs(p.b - expected.b) > tolerance ||
                                 std::abs(p.a - expected.a) > tolerance
                             ? 1
                             : 0;
            }
        EXPECT_EQ(wrong, 0u) << (right ? "right " : "left ") << (bottom ? "bottom" : "top");
    }

    static std::vector<uint32_t> reportCodes() {
        std::vector<uint32_t> codes;
        for (const QYRecordedReport& report : QYReportRecorderGetReports())
            codes.push_back(report.code);
        return codes;
    }

    static uint32_t filledVariants(const QYVulkanPipelineState* state) {
        // A passKey of 0 marks an unused variant slot.
        uint32_t count = 0;
        for (const QYVulkanPipelineVariant& variant : state->variants)
            count += variant.passKey != 0 ? 1 : 0;
        return count;
    }

    // The textured, vertex-coloured quad of the given vertex colour.
    QYRenderMeshInstance* texturedQuad(std::vector<uint8_t> vertexColors) {
        // The quad samples the quadrant texture through "diffuse". The vertex colour is passed in
        // by value and moved into its stream.
        QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
        QYVulkanVertexBuffer* vertices =
            vertexBuffer({{"position", QYVertexFormatPosition3f, bytesOf(quadPositions)},
                          {"color", QYVertexFormatColor4ub, std::move(vertexColors)},
                          {"texcoord", QYVertexFormatTexCoord2f, bytesOf(quadTexcoords)}},
                         4);
        QYRenderMeshInstance* instance = instanceOf(mesh(vertices, indexBuffer(quadIndices), shader));
        QYShaderInstanceSetTexture(QYRenderMeshInstanceGetShaderInstance(instance), text("diffuse"),
                                   quadrantTexture());
        return instance;
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
    QYVulkanRenderer* renderer = nullptr;
    QYRendererInterface* slots = nullptr;
    QYVulkanRenderTarget* target = nullptr;
    QYVulkanTexture* colorTexture = nullptr;
    std::vector<void*> owned;
};

VulkanTestWindow* VulkanPipelineTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanPipelineTest::device = nullptr;

// A white vertex colour leaves the texture unchanged. Tolerance 0 holds because each quarter of
// the target maps to one texel: red top left, green top right, blue bottom left, white bottom
// right.
TEST_F(VulkanPipelineTest, ATexturedQuadReadsBackAsFourQuadrants) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    const std::vector<RGBA> pixels = finishDrawing();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    expectQuadrant(pixels, false, false, {255, 0, 0, 255}, 0);
    expectQuadrant(pixels, true, false, {0, 255, 0, 255}, 0);
    expectQuadrant(pixels, false, true, {0, 0, 255, 255}, 0);
    expectQuadrant(pixels, true, true, {255, 255, 255, 255}, 0);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, TheVertexColourTintsTheTexture) {
    // With green 128 in the vertex colour, the green quarter reads 0 128 0. Red keeps 255 0 0
    // because its green is 0 anyway. A tolerance of ±1 covers rounding.
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 128, 255, 255));
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    const std::vector<RGBA> pixels = finishDrawing();
    expectQuadrant(pixels, true, false, {0, 128, 0, 255}, 1);
    expectQuadrant(pixels, false, false, {255, 0, 0, 255}, 1);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, NormalBlendingMixesHalfRedIntoBlue) {
    // Traced with the blend factors checked in FixedFunctionTables: red at alpha 0.5 over the blue
    // clear gives r = 1 × 0.5 = 0.5 and b = 1 × (1 − 0.5) = 0.5, both about 128. Alpha uses ONE
    // and ONE, so 0.5 + 1 clamps to 1, which reads as 255.
    QYVulkanShader* shader = shaderNamed("TestSolidColorVertex", "TestSolidColorFragment", 0x852109);
    QYVulkanVertexBuffer* vertices =
        vertexBuffer({{"position", QYVertexFormatPosition3f, bytesOf(quadPositions)}}, 4);
    QYRenderMeshInstance* instance = instanceOf(mesh(vertices, indexBuffer(quadIndices), shader));
    setColor(instance, "fillColor", 1, 0, 0, 0.5f);
    beginDrawing(0, 0, 1, 1);
    QYRenderInstanceDraw(instance, renderer);
    const std::vector<RGBA> pixels = finishDrawing();
    expectPixel(pixels, 10, 10, {128, 0, 128, 255}, 1);
    expectPixel(pixels, 50, 60, {128, 0, 128, 255}, 1);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Inputs listed out of location order by the reflection, no vertex block, a fragment block in set 1.
TEST_F(VulkanPipelineTest, AProgramWithoutVertexBlocksFeedsItsInputsByLocation) {
    QYVulkanShader* shader = shaderNamed("TestVertexColorVertex", "TestVertexColorFragment");
    QYVulkanVertexBuffer* vertices =
        vertexBuffer({{"vtxcolor", QYVertexFormatColor4ub, colors(0, 255, 0, 255)},
                      {"position", QYVertexFormatPosition3f, bytesOf(quadPositions)}},
                     4);
    QYRenderMeshInstance* instance = instanceOf(mesh(vertices, indexBuffer(quadIndices), shader));
    setColor(instance, "fillColor", 1, 1, 0.5f, 1);
    // The red clear colour differs from the expected green, so any pixel the quad misses fails its
    // quadrant.
    beginDrawing(1, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    const std::vector<RGBA> pixels = finishDrawing();
    for (bool right : {false, true})
        for (bool bottom : {false, true})
            expectQuadrant(pixels, right, bottom, {0, 255, 0, 255}, 1);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, AMeshDrawnTwiceInAPassBindsOnceUntilTheStencilChanges) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    auto* drawn = reinterpret_cast<QYVulkanRenderMesh*>(QYRenderMeshInstanceGetMesh(instance));
    beginDrawing(0, 0, 0, 1);
    const QYRendererStatistics& statistics = renderer->base.currentStatistics;
    // The second draw of the same mesh reuses the bound pipeline and buffers, so binds stay at one
    // while draw calls reach two.
    QYRenderInstanceDraw(instance, renderer);
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(statistics.pipelines, 1u);
    EXPECT_EQ(statistics.vertexBuffers, 1u);
    EXPECT_EQ(statistics.indexBuffers, 1u);
    EXPECT_EQ(statistics.drawCalls, 2u);
    // Each draw takes its own 256 bytes for the program's 80-byte block.
    EXPECT_EQ(statistics.constantBufferDescriptors, 2u);
    EXPECT_EQ(statistics.constantBufferBytes, 512u);
    ASSERT_NE(drawn->pipelineState, nullptr);
    const QYVulkanPipelineVariant* first = drawn->pipelineState->current;

    // New stencil modes change the renderer's state key, so the mesh needs a second variant and
    // one more pipeline bind.
    slots->setStencilModes(renderer, 2, 2);
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(statistics.pipelines, 2u);
    EXPECT_NE(drawn->pipelineState->current, first);
    EXPECT_EQ(drawn->pipelineState->current->stateKey, QYVulkanRendererStateKey(renderer));
    EXPECT_EQ(renderer->pass.lastPipelineVariant, drawn->pipelineState->current);
    // Buffers stay bound: only the pipeline changed.
    EXPECT_EQ(statistics.vertexBuffers, 1u);

    // What the state setters may call: the next draw of the mesh chooses and binds its variant again.
    QYVulkanRendererForgetPipelineChoice(renderer);
    EXPECT_EQ(renderer->pass.lastMesh, nullptr);
    EXPECT_EQ(renderer->pass.lastPipelineVariant, nullptr);
    // The draw count reaches 4: two draws before the stencil change, one after it, and this one.
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(statistics.pipelines, 3u);
    EXPECT_EQ(statistics.drawCalls, 4u);
    finishDrawing();
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, SwitchingStencilModesAndBackMakesTwoVariantsAndReusesTheFirst) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    auto* drawn = reinterpret_cast<QYVulkanRenderMesh*>(QYRenderMeshInstanceGetMesh(instance));
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    QYVulkanPipelineState* state = drawn->pipelineState;
    ASSERT_NE(state, nullptr);
    const QYVulkanPipelineVariant* first = state->current;
    EXPECT_EQ(first, &state->variants[0]);
    // Three draws: variant 0 with modes 0/0, a new variant for 4/5, then back to 0/0, which finds
    // variant 0 again. Each change binds, giving 3 pipeline binds for 2 filled variants.
    slots->setStencilModes(renderer, 4, 5);
    QYRenderInstanceDraw(instance, renderer);
    slots->setStencilModes(renderer, 0, 0);
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(drawn->pipelineState, state);
    EXPECT_EQ(filledVariants(state), 2u);
    EXPECT_EQ(state->current, first);
    EXPECT_EQ(renderer->base.currentStatistics.pipelines, 3u);
    finishDrawing();
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, TheSeventeenthKeyIsOneVariantTooMany) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    auto* drawn = reinterpret_cast<QYVulkanRenderMesh*>(QYRenderMeshInstanceGetMesh(instance));
    beginDrawing(0, 0, 0, 1);
    uint32_t keys = 0;
    // Cull 0 with fronts 0 to 7 gives keys 1 to 8, cull 1 gives keys 9 to 16, and cull 2 with
    // front 0 is the seventeenth, after which both loops stop. Cull values 0 and 1 both map to
    // VK_CULL_MODE_NONE, yet 16 filled variants plus one report show that their keys still differ.
    for (uint32_t cull = 0; cull < 3 && keys < 17; cull++)
        for (uint32_t front = 0; front < 8 && keys < 17; front++, keys++) {
            slots->setCullMode(renderer, cull);
            slots->setStencilModes(renderer, front, 0);
            QYRenderInstanceDraw(instance, renderer);
        }
    ASSERT_NE(drawn->pipelineState, nullptr);
    EXPECT_EQ(filledVariants(drawn->pipelineState), 16u);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 4u);
    EXPECT_EQ(reports[0].code, 4885u);
    EXPECT_EQ(
        reports[0].text,
        "Out of available pipeline state variants, increase MAX_PIPELINE_STATE_VARIANTS (currently 16)");
    // The seventeenth draw recorded nothing; the keys of a known variant draw again.
    slots->setCullMode(renderer, 0);
    slots->setStencilModes(renderer, 0, 0);
    QYRenderInstanceDraw(instance, renderer);
    EXPECT_EQ(drawn->pipelineState->current, &drawn->pipelineState->variants[0]);
    finishDrawing();
}

TEST_F(VulkanPipelineTest, AProgramReloadGivesTheMeshANewPipelineState) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    auto* drawn = reinterpret_cast<QYVulkanRenderMesh*>(QYRenderMeshInstanceGetMesh(instance));
    auto* shader = reinterpret_cast<QYVulkanShader*>(drawn->base.shader);
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    finishDrawing();
    QYVulkanPipelineState* before = drawn->pipelineState;
    ASSERT_NE(before, nullptr);
    // Retained so its shaderBuild can still be read after the mesh lets go of it.
    KZRetain(before);
    EXPECT_EQ(KZArrayGetCount(QYVulkanShaderGetPipelineStates(shader)), 1);

    // An equal program in a new string is a reload.
    KZString* program = programNamed("TestTextureColorVertex");
    QYGraphicsResourceLockForWriting(&shader->base.base);
    QYShaderSetVertexSource(&shader->base, program);
    QYGraphicsResourceUnlock(&shader->base.base);
    KZRelease(program);
    // Committing the reloaded shader empties its pipeline-state list. The mesh gets a new state,
    // with a higher shaderBuild, on its next draw.
    QYGraphicsResourceCommit(&shader->base.base);
    EXPECT_EQ(KZArrayGetCount(QYVulkanShaderGetPipelineStates(shader)), 0);

    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    const std::vector<RGBA> pixels = finishDrawing();
    EXPECT_NE(drawn->pipelineState, before);
    EXPECT_GT(drawn->pipelineState->shaderBuild, before->shaderBuild);
    EXPECT_EQ(KZArrayGetCount(QYVulkanShaderGetPipelineStates(shader)), 1);
    // The bottom-right quarter still reads white, so the reloaded program draws as before.
    expectQuadrant(pixels, true, true, {255, 255, 255, 255}, 0);
    KZRelease(before);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Parameters keep their places only while a program still declares them: after a reload to a
// program without texture coordinates or texture, those parameters are disabled, not left
// pointing at the old program's locations and bindings.
TEST_F(VulkanPipelineTest, AReloadDisablesWhatTheNewProgramsNoLongerDeclare) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    auto* drawn = reinterpret_cast<QYVulkanRenderMesh*>(QYRenderMeshInstanceGetMesh(instance));
    auto* shader = reinterpret_cast<QYVulkanShader*>(drawn->base.shader);
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    finishDrawing();

    KZString* vertex = programNamed("TestSolidColorVertex");
    KZString* fragment = programNamed("TestSolidColorFragment");
    QYGraphicsResourceLockForWriting(&shader->base.base);
    QYShaderSetVertexSource(&shader->base, vertex);
    QYShaderSetFragmentSource(&shader->base, fragment);
    QYGraphicsResourceUnlock(&shader->base.base);
    KZRelease(vertex);
    KZRelease(fragment);
    QYGraphicsResourceCommit(&shader->base.base);
    // The three names belonged only to the old programs. Lookups still find them, but marked
    // disabled, and drawing afterwards records no report.
    for (const char* name : {"texcoord", "color", "diffuse"}) {
        QYVulkanShaderParameter* parameter =
            QYVulkanShaderGetParameter(shader, KZStringGetConstantString(name, true));
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_EQ(parameter->base.kind, uint32_t{QYShaderParameterDisabled}) << name;
    }
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    finishDrawing();
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, AMissingStreamIsReportedAndNothingIsDrawn) {
    QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
    QYVulkanVertexBuffer* vertices =
        vertexBuffer({{"position", QYVertexFormatPosition3f, bytesOf(quadPositions)},
                      {"color", QYVertexFormatColor4ub, colors(255, 255, 255, 255)}},
                     4);
    QYRenderMeshInstance* instance = instanceOf(mesh(vertices, indexBuffer(quadIndices), shader));
    QYShaderInstanceSetTexture(QYRenderMeshInstanceGetShaderInstance(instance), text("diffuse"),
                               quadrantTexture());
    beginDrawing(0, 0, 1, 1);
    QYRenderInstanceDraw(instance, renderer);
    // The draw is dropped before any call is counted, and the centre pixel keeps the blue clear
    // colour.
    EXPECT_EQ(renderer->base.currentStatistics.drawCalls, 0u);
    const std::vector<RGBA> pixels = finishDrawing();
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].level, 3u);
    EXPECT_EQ(reports[0].code, 4880u);
    EXPECT_EQ(reports[0].text, "Missing vertex stream for attribute 'texcoord'");
    expectPixel(pixels, 32, 32, {0, 0, 255, 255}, 0);
}

TEST_F(VulkanPipelineTest, APrototypeIsNotDrawn) {
    QYVulkanVertexBuffer* vertices =
        vertexBuffer({{"position", QYVertexFormatPosition3f, bytesOf(quadPositions)}}, 4);
    // A mesh with neither an index buffer nor a shader is a prototype: Prepare refuses it and
    // exactly one report, code 4870, is recorded.
    QYVulkanRenderMesh* prototype = mesh(vertices, nullptr, nullptr);
    beginDrawing(0, 0, 0, 1);
    EXPECT_FALSE(QYVulkanRenderMeshPrepare(prototype, renderer));
    finishDrawing();
    EXPECT_EQ(reportCodes(), std::vector<uint32_t>{4870});
}

TEST_F(VulkanPipelineTest, SubmeshesDrawByMaskAndOnlyInsideTheBuffer) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    QYRenderMesh* drawn = QYRenderMeshInstanceGetMesh(instance);
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    finishDrawing();

    // The buffers stay as they were, so the mesh keeps its validation: the second range runs past them.
    struct Case {
        QYSubmesh second;
        uint64_t mask;
    };
    // Mask 1 selects only the first submesh, giving one draw call; with all bits set both
    // submeshes are submitted and two are counted. In either case only the first triangle shows in
    // the image.
    for (const Case& c : {Case{{4, 3, 6}, ~uint64_t{0}}, Case{{4, 3, 3}, 1}}) {
        // The first submesh is the triangle (p0, p1, p2).
        const QYSubmesh submeshes[2] = {{4, 0, 3}, c.second};
        QYGraphicsResourceLockForWriting(&drawn->base);
        QYRenderMeshSetSubmeshes(drawn, submeshes, 2);
        QYGraphicsResourceUnlock(&drawn->base);
        QYRenderMeshInstanceSetSubmeshMask(instance, c.mask);
        beginDrawing(0, 0, 0, 1);
        QYRenderInstanceDraw(instance, renderer);
        EXPECT_EQ(renderer->base.currentStatistics.drawCalls, c.mask == 1 ? 1u : 2u);
        const std::vector<RGBA> pixels = finishDrawing();
        // The first triangle (p0, p1, p2) covers the bottom-left corner; the other half stays clear.
        expectPixel(pixels, 2, 61, {0, 0, 255, 255}, 0);
        expectPixel(pixels, 61, 2, {0, 0, 0, 255}, 0);
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, EvictionDropsThePipelineStateAndTheNextDrawMakesItAgain) {
    QYRenderMeshInstance* instance = texturedQuad(colors(255, 255, 255, 255));
    auto* drawn = reinterpret_cast<QYVulkanRenderMesh*>(QYRenderMeshInstanceGetMesh(instance));
    // Creating the mesh does not make it resident; the first draw does.
    EXPECT_FALSE(QYGraphicsResourceIsResident(&drawn->base.base));
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    finishDrawing();
    EXPECT_TRUE(QYGraphicsResourceIsResident(&drawn->base.base));
    QYGraphicsResourceEvict(&drawn->base.base);
    EXPECT_FALSE(QYGraphicsResourceIsResident(&drawn->base.base));
    // Eviction also resets commitStamp to 0.
    EXPECT_EQ(drawn->base.base.commitStamp, 0u);
    // The source vertex buffer is evicted too, so the redraw must rebuild both and still give the
    // same image.
    QYGraphicsResourceEvict(&QYRenderMeshGetSourceVertexBuffer(&drawn->base)->base);
    beginDrawing(0, 0, 0, 1);
    QYRenderInstanceDraw(instance, renderer);
    const std::vector<RGBA> pixels = finishDrawing();
    EXPECT_TRUE(QYGraphicsResourceIsResident(&drawn->base.base));
    expectQuadrant(pixels, false, false, {255, 0, 0, 255}, 0);
    expectQuadrant(pixels, true, true, {255, 255, 255, 255}, 0);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanPipelineTest, FixedFunctionTablesMapThePlatformValues) {
    // Platform cull values 0 and 1 both mean no culling; 2 and 3 select back and front culling.
    EXPECT_EQ(QYVulkanCullMode(0), VkCullModeFlags{VK_CULL_MODE_NONE});
    EXPECT_EQ(QYVulkanCullMode(1), VkCullModeFlags{VK_CULL_MODE_NONE});
    EXPECT_EQ(QYVulkanCullMode(2), VkCullModeFlags{VK_CULL_MODE_BACK_BIT});
    EXPECT_EQ(QYVulkanCullMode(3), VkCullModeFlags{VK_CULL_MODE_FRONT_BIT});
    EXPECT_EQ(QYVulkanBlendFactor(5), VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(QYVulkanBlendFactor(18), VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA);
    // Factor value 19 and operation value 7 map to ZERO and ADD.
    EXPECT_EQ(QYVulkanBlendFactor(19), VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(QYVulkanBlendOperation(0), VK_BLEND_OP_ADD);
    EXPECT_EQ(QYVulkanBlendOperation(3), VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(QYVulkanBlendOperation(7), VK_BLEND_OP_ADD);

    // The blend state used by NormalBlendingMixesHalfRedIntoBlue: source alpha and one minus
    // source alpha for colour, ONE and ONE for alpha, as traced in that test.
    const VkPipelineColorBlendAttachmentState normal = QYVulkanBlendAttachment(0x852109, 1);
    EXPECT_EQ(normal.blendEnable, VK_TRUE);
    EXPECT_EQ(normal.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(normal.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(normal.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(normal.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    // With the second argument 3 only the alpha channel is written; with 0 and 4 nothing is
    // written.
    const VkPipelineColorBlendAttachmentState opaque = QYVulkanBlendAttachment(0x200100, 3);
    EXPECT_EQ(opaque.blendEnable, VK_FALSE);
    EXPECT_EQ(opaque.srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(opaque.dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(opaque.colorWriteMask, VkColorComponentFlags{VK_COLOR_COMPONENT_A_BIT});
    EXPECT_EQ(QYVulkanBlendAttachment(0, 4).colorWriteMask, 0u);

    struct Stencil {
        uint32_t mode;
        uint8_t enabled;
        VkStencilOp pass;
        VkCompareOp compare;
        uint32_t writeMask, reference;
    };
    // Every mode compares with a full 0xFFFFFFFF mask. Mode 0 leaves stencil off. Modes 2 and 7
    // write all bits, 2 replacing with reference 1 and 7 incrementing with clamp. Modes 4 and 5
    // only test, using NOT_EQUAL and EQUAL against 0.
    for (const Stencil& s :
         {Stencil{0, 0, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0, 0},
          Stencil{2, 1, VK_STENCIL_OP_REPLACE, VK_COMPARE_OP_ALWAYS, 0xFFFFFFFF, 1},
          Stencil{4, 1, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_NOT_EQUAL, 0, 0},
          Stencil{5, 1, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0, 0},
          Stencil{7, 1, VK_STENCIL_OP_INCREMENT_AND_CLAMP, VK_COMPARE_OP_ALWAYS, 0xFFFFFFFF, 0}}) {
        const QYVulkanStencilRecord record = QYVulkanStencilModeRecord(s.mode);
        EXPECT_EQ(record.enabled, s.enabled) << s.mode;
        EXPECT_EQ(record.state.passOp, s.pass) << s.mode;
        EXPECT_EQ(record.state.compareOp, s.compare) << s.mode;
        EXPECT_EQ(record.state.compareMask, 0xFFFFFFFFu) << s.mode;
        EXPECT_EQ(record.state.writeMask, s.writeMask) << s.mode;
        EXPECT_EQ(record.state.reference, s.reference) << s.mode;
    }
}

} // namespace
