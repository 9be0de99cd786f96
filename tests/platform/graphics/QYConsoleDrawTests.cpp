// The platform layer's console overlay drawn by the graphics layer behind the seam: on the
// recording device, its glyph quads go through real vertex and index buffers, a real mesh and
// shader instance, and the trace shows the uploads, the pipeline, the values and the draw.
#include "platform/QYColor.h"
#include "platform/QYConsole.h"
#include "platform/QYConsolePrivate.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYMatrix.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How many lines of the trace start with the prefix.
size_t countLines(const std::string& trace, const std::string& prefix) {
    size_t count = 0;
    for (size_t at = 0; at < trace.size();) {
        const size_t end = trace.find('\n', at);
        if (trace.compare(at, prefix.size(), prefix) == 0) count++;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

// The offset of the first line starting with the prefix, npos without one.
size_t lineAt(const std::string& trace, const std::string& prefix) {
    if (trace.compare(0, prefix.size(), prefix) == 0) return 0;
    const size_t found = trace.find("\n" + prefix);
    return found == std::string::npos ? found : found + 1;
}

std::string hexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::vector<float> constant(const QYTestDrawValues& values, const char* parameter) {
    auto found = values.constants.find(parameter);
    return found != values.constants.end() ? QYTestDrawConstantGetFloats(found->second)
                                           : std::vector<float>{};
}

std::vector<float> elements(const Matrix4* matrix) {
    return std::vector<float>(matrix->m, matrix->m + 16);
}

// One vertex of the interleaved GPU copy: position 2f, colour 4ub, texcoord 2f in 20 bytes.
struct Vertex {
    float x, y;
    uint32_t color;
    float u, v;
};

Vertex vertexAt(const std::vector<uint8_t>& vertices, size_t index) {
    Vertex vertex{};
    const uint8_t* at = vertices.data() + index * 20;
    std::memcpy(&vertex.x, at, 4);
    std::memcpy(&vertex.y, at + 4, 4);
    std::memcpy(&vertex.color, at + 8, 4);
    std::memcpy(&vertex.u, at + 12, 4);
    std::memcpy(&vertex.v, at + 16, 4);
    return vertex;
}

// What the pause spy saw: each pause or resume with the trace length and pause count after it.
struct PauseStep {
    bool pause;
    size_t traceLength;
    int32_t pauseCount;
};
std::vector<PauseStep> pauseSteps;
QYGraphicsDevice* spiedDevice = nullptr;

int32_t spyPauseStatistics(void* renderer, bool pause) {
    const int32_t step = QYGraphicsLayerServices()->QYRendererPauseStatistics(renderer, pause);
    pauseSteps.push_back({pause, QYTestGraphicsDeviceGetTrace(spiedDevice).size(),
                          static_cast<QYRenderer*>(renderer)->pauseCount});
    return step;
}

void drawConsoleAtEndOfFrame(void* console, uint32_t events, QYRenderer* renderer, void* target) {
    QYConsoleRenderHook(console, events, renderer, target);
}

// The parameters the console binds: its three matrices and the font texture with its extents.
constexpr const char* manifest = "constant modelMatrix 0x98004004\n"
                                 "constant modelViewMatrix 0x98004004\n"
                                 "constant modelViewProjectionMatrix 0x98004004\n"
                                 "constant fillTextureExtents 0x18000004\n"
                                 "resource fillTexture\n";

// The graphics layer installed behind the seam with a pause spy, a renderer counting statistics,
// a 1280×720 target, a 256×256 font texture and a recording shader of the manifest, and a console
// made on them with its end-of-frame hook on the renderer, visible on the text page.
class ConsoleDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZPushAutoreleasePool();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        spiedDevice = device;
        pauseSteps.clear();
        spied = *QYGraphicsLayerServices();
        spied.QYRendererPauseStatistics = spyPauseStatistics;
        QYInstallGraphicsServices(&spied);

        renderer = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 0));
        QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsCounters);
        target = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
        QYRenderTargetSetSize(target, 1280, 720, 1.0f);
        font = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
        const QYImageDescription image{QYPixelFormatRGBA8, 256, 256, 256 * 4, false, false};
        EXPECT_EQ(QYTextureSetImage(font, &image, 0), 0u);
        shader = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device));
        QYGraphicsResourceLock(&shader->base, true);
        QYShaderSetVertexSource(shader, KZStringGetConstantString(manifest, true));
        QYGraphicsResourceUnlock(&shader->base);

        console = QYConsoleInit(KZAlloc(QYConsoleClassClass(), 0), font, shader);
        ASSERT_NE(console, nullptr);
        ASSERT_NE(console->renderInstance, nullptr);
        mesh = static_cast<QYRenderMesh*>(QYSeam::QYRenderMeshInstanceGetMesh(console->renderInstance));
        ASSERT_NE(mesh, nullptr);
        vertices = static_cast<QYVertexBuffer*>(QYSeam::QYRenderMeshGetVertexBuffer(mesh));
        indices = static_cast<QYIndexBuffer*>(QYSeam::QYRenderMeshGetIndexBuffer(mesh));
        QYRendererAddEventHook(renderer, QYRenderEventEndFrame, drawConsoleAtEndOfFrame, console);
        QYConsoleSetVisible(console, true);
        QYConsoleSetPage(console, 3);
        QYReportRecorderClear();
        QYTestGraphicsDeviceClearTrace(device);
    }
    void TearDown() override {
        QYTestGraphicsTakeRecordedDraws(renderer);
        QYTestGraphicsTakeDrawValues(renderer);
        QYRendererRemoveAllEventHooks(renderer);
        for (void* object :
             {static_cast<void*>(console), static_cast<void*>(shader), static_cast<void*>(font),
              static_cast<void*>(target), static_cast<void*>(renderer)})
            KZRelease(object);
        QYInstallGraphicsServices(nullptr);
        KZRelease(device);
        spiedDevice = nullptr;
        KZPopAutoreleasePool();
    }

    // One frame of the renderer on the target; the hook draws the console as it ends.
    void frame() {
        auto* slots =
            reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        slots->endFrame(renderer);
    }
    QYRendererStatistics statistics() {
        QYRendererStatistics current{};
        QYRendererStatistics extremes{};
        QYRendererGetStatistics(renderer, &current, &extremes, sizeof current);
        return current;
    }

    QYGraphicsServices spied{};
    QYGraphicsDevice* device = nullptr;
    QYRenderer* renderer = nullptr;
    QYRenderTarget* target = nullptr;
    QYTexture* font = nullptr;
    QYShader* shader = nullptr;
    QYConsoleClass* console = nullptr;
    QYRenderMesh* mesh = nullptr;
    QYVertexBuffer* vertices = nullptr;
    QYIndexBuffer* indices = nullptr;
};

// 1280 points in font mode 0 give 98 columns of 13 × 16-point cells and 45 rows: room for 4410
// quads, so 17640 vertices and 26460 indices. "Hi" on the text page is the background and two
// glyphs: 18 indices drawn.
TEST_F(ConsoleDrawTest, TextIsDrawnThroughRealBuffersMeshAndShaderInstance) {
    EXPECT_NE(mesh->base.flags & QYGraphicsResourceExcludedFromBandwidth, 0u);
    EXPECT_NE(vertices->base.flags & QYGraphicsResourceExcludedFromBandwidth, 0u);
    EXPECT_NE(indices->base.flags & QYGraphicsResourceExcludedFromBandwidth, 0u);
    QYConsoleAppendFormat(console, "Hi");
    frame();
    const std::string lines = QYTestGraphicsDeviceGetTrace(device);

    // The vertex buffer commits three streams interleaved at offsets 0, 8 and 12 of 20 bytes.
    EXPECT_EQ(countLines(lines, "QYTestGraphicsVertexBuffer upload"), 1u) << lines;
    EXPECT_NE(lines.find("streams=0x7 stride=20 bytes=352800\n"), std::string::npos) << lines;
    const QYTestVertexUpload upload = QYTestGraphicsVertexBufferGetUpload(vertices);
    ASSERT_EQ(upload.layout.streamCount, 3u);
    const uint32_t formats[3] = {0x218, 0x10010410, 0x50000218};
    const uint32_t offsets[3] = {0, 8, 12};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(upload.layout.streams[i].format, formats[i]) << "stream " << i;
        EXPECT_EQ(upload.layout.streams[i].offset, offsets[i]) << "stream " << i;
        EXPECT_EQ(upload.layout.streams[i].stride, 20u) << "stream " << i;
    }
    ASSERT_EQ(upload.vertices.size(), 17640u * 20);
    // The background spans the target over the text's one line; "H" (0x48) sits in the first
    // cell, its texcoords inside glyph cell (8, 4) from texel x = 1.
    const uint32_t background = QYPackRGBA(0, 0, 50, 200);
    const uint32_t text = QYPackRGBA(225, 225, 225, 255);
    const float corners[4][2] = {{0, 720}, {1280, 720}, {0, 704}, {1280, 704}};
    for (size_t corner = 0; corner < 4; corner++) {
        const Vertex vertex = vertexAt(upload.vertices, corner);
        EXPECT_EQ(vertex.x, corners[corner][0]) << "corner " << corner;
        EXPECT_EQ(vertex.y, corners[corner][1]) << "corner " << corner;
        EXPECT_EQ(vertex.color, background) << "corner " << corner;
    }
    const Vertex h0 = vertexAt(upload.vertices, 4);
    const Vertex h3 = vertexAt(upload.vertices, 7);
    EXPECT_EQ(h0.color, text);
    EXPECT_FLOAT_EQ(h0.x, 0);
    EXPECT_FLOAT_EQ(h0.y, 720);
    EXPECT_FLOAT_EQ(h3.x, 13);
    EXPECT_FLOAT_EQ(h3.y, 704);
    EXPECT_FLOAT_EQ(h0.u, 0.5f + 1.0f / 256);
    EXPECT_FLOAT_EQ(h0.v, 0.25f);
    EXPECT_FLOAT_EQ(h3.u, 0.5f + 14.0f / 256);
    EXPECT_FLOAT_EQ(h3.v, 0.25f + 16.0f / 256);
    EXPECT_FLOAT_EQ(vertexAt(upload.vertices, 8).x, 13);

    // 32-bit indices for every quad the grid holds, in the pattern v, v+2, v+1, v+1, v+2, v+3.
    EXPECT_NE(lines.find("QYTestGraphicsIndexBuffer upload update="), std::string::npos) << lines;
    EXPECT_NE(lines.find(" format=0x40013 count=26460\n"), std::string::npos) << lines;
    const QYTestIndexUpload indexUpload = QYTestGraphicsIndexBufferGetUpload(indices);
    ASSERT_EQ(indexUpload.indices.size(), 26460u * 4);
    std::vector<uint32_t> firstIndices(12);
    std::memcpy(firstIndices.data(), indexUpload.indices.data(), 12 * 4);
    EXPECT_EQ(firstIndices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    uint32_t last = 0;
    std::memcpy(&last, indexUpload.indices.data() + indexUpload.indices.size() - 4, 4);
    EXPECT_EQ(last, 4409u * 4 + 3);

    // The pass the console sets up, the mesh's one commit and pipeline, and one draw of 18.
    EXPECT_EQ(countLines(lines, "QYTestGraphicsShader commit"), 1u) << lines;
    EXPECT_EQ(countLines(lines, "QYTestGraphicsRenderMesh commit pass="), 1u) << lines;
    EXPECT_EQ(countLines(lines, "QYTestGraphicsRenderMesh pipeline build"), 1u) << lines;
    EXPECT_EQ(QYTestGraphicsRenderMeshGetPipelineBuildCount(mesh), 1u);
    EXPECT_NE(
        lines.find("layout=" + hexText(QYTestGraphicsVertexBufferGetLayoutHash(vertices)) + " primitive=4 "),
        std::string::npos)
        << lines;
    const std::vector<std::string> order = {"QYTestGraphicsRenderer beginFrame",
                                            "QYTestGraphicsRenderer beginPass",
                                            "QYTestGraphicsRenderer setViewport 0 0 1280 720",
                                            "QYTestGraphicsRenderer setScissorRect off",
                                            "QYTestGraphicsRenderer setDepthMode 1 2",
                                            "QYTestGraphicsRenderer setDepthClipMode 2",
                                            "QYTestGraphicsRenderer setStencilModes 1 1",
                                            "QYTestGraphicsRenderer setCullMode 1",
                                            "QYTestGraphicsRenderMesh commit pass=",
                                            "QYTestGraphicsRenderMeshInstance draw submesh=0 primitive=4 "
                                            "first=0 count=18 ",
                                            "QYTestGraphicsRenderer endPass",
                                            "QYTestGraphicsRenderer endFrame"};
    size_t previous = 0;
    for (const std::string& step : order) {
        const size_t at = lineAt(lines, step);
        ASSERT_NE(at, std::string::npos) << step << "\n" << lines;
        EXPECT_GE(at, previous) << step << "\n" << lines;
        previous = at;
    }
    EXPECT_EQ(countLines(lines, "QYTestGraphicsRenderMeshInstance draw"), 1u) << lines;

    // The values the shader instance sent: identity model, the camera's view and view-projection
    // (the target's orthographic projection), the font texture and its extents.
    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(draws.size(), 1u);
    const QYTestRecordedDraw& draw = draws[0];
    EXPECT_EQ(draw.mesh, mesh);
    EXPECT_EQ(draw.count, 18u);
    Matrix4 identity{};
    for (int i = 0; i < 4; i++)
        identity.m[5 * i] = 1;
    EXPECT_EQ(constant(draw.values, "modelMatrix"), elements(&identity));
    EXPECT_EQ(constant(draw.values, "modelViewMatrix"), elements(QYRendererGetViewMatrix(renderer)));
    const std::vector<float> projection = constant(draw.values, "modelViewProjectionMatrix");
    EXPECT_EQ(projection, elements(QYRendererGetViewProjectionMatrix(renderer)));
    ASSERT_EQ(projection.size(), 16u);
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 1280);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 720);
    ASSERT_EQ(draw.values.textures.count("fillTexture"), 1u);
    EXPECT_EQ(draw.values.textures.at("fillTexture").texture, font);
    EXPECT_EQ(draw.values.textures.at("fillTexture").width, 256u);
    EXPECT_EQ(constant(draw.values, "fillTextureExtents"),
              (std::vector<float>{1.0f / 256, 1.0f / 256, 256, 256}));

    // Statistics are paused from before the pass until after it ends. Primitives are counted
    // whatever the pause (only the back ends' bind counters honour it), so the draw shows.
    ASSERT_EQ(pauseSteps.size(), 2u);
    EXPECT_TRUE(pauseSteps[0].pause);
    EXPECT_EQ(pauseSteps[0].pauseCount, 1);
    EXPECT_LE(pauseSteps[0].traceLength, lineAt(lines, "QYTestGraphicsRenderer beginPass"));
    EXPECT_FALSE(pauseSteps[1].pause);
    EXPECT_EQ(pauseSteps[1].pauseCount, 0);
    EXPECT_GE(pauseSteps[1].traceLength, lineAt(lines, "QYTestGraphicsRenderer endPass"));
    EXPECT_LE(pauseSteps[1].traceLength, lineAt(lines, "QYTestGraphicsRenderer endFrame"));
    const QYRendererStatistics counted = statistics();
    EXPECT_EQ(counted.drawCalls, 1u);
    EXPECT_EQ(counted.triangles, 6u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// An unchanged console draws again without uploads or pipeline builds; new text rebuilds only the
// vertices (the text was emptied by the last rebuild, so only the new text shows), with the same
// layout, indices and pipeline.
TEST_F(ConsoleDrawTest, LaterFramesUploadOnlyWhatChanged) {
    QYConsoleAppendFormat(console, "Hi");
    frame();
    QYTestGraphicsTakeRecordedDraws(renderer);
    const uint64_t layoutHash = QYTestGraphicsVertexBufferGetLayoutHash(vertices);
    QYTestGraphicsDeviceClearTrace(device);

    frame();
    std::string lines = QYTestGraphicsDeviceGetTrace(device);
    EXPECT_EQ(countLines(lines, "QYTestGraphicsVertexBuffer upload"), 0u) << lines;
    EXPECT_EQ(countLines(lines, "QYTestGraphicsIndexBuffer upload"), 0u) << lines;
    EXPECT_EQ(countLines(lines, "QYTestGraphicsRenderMesh pipeline build"), 0u) << lines;
    EXPECT_EQ(
        countLines(lines, "QYTestGraphicsRenderMeshInstance draw submesh=0 primitive=4 first=0 count=18 "),
        1u)
        << lines;
    QYTestGraphicsTakeRecordedDraws(renderer);

    QYTestGraphicsDeviceClearTrace(device);
    QYConsoleAppendFormat(console, "%s", "Yes");
    frame();
    lines = QYTestGraphicsDeviceGetTrace(device);
    EXPECT_EQ(countLines(lines, "QYTestGraphicsVertexBuffer upload"), 1u) << lines;
    EXPECT_EQ(countLines(lines, "QYTestGraphicsIndexBuffer upload"), 0u) << lines;
    EXPECT_EQ(countLines(lines, "QYTestGraphicsRenderMesh pipeline build"), 0u) << lines;
    EXPECT_EQ(
        countLines(lines, "QYTestGraphicsRenderMeshInstance draw submesh=0 primitive=4 first=0 count=24 "),
        1u)
        << lines;
    EXPECT_EQ(QYTestGraphicsVertexBufferGetLayoutHash(vertices), layoutHash);
    EXPECT_EQ(QYTestGraphicsRenderMeshGetPipelineBuildCount(mesh), 1u);
    const QYTestVertexUpload upload = QYTestGraphicsVertexBufferGetUpload(vertices);
    EXPECT_FLOAT_EQ(vertexAt(upload.vertices, 4).u, 9.0f / 16 + 1.0f / 256); // "Y" is 0x59
    ASSERT_EQ(pauseSteps.size(), 6u);
    EXPECT_EQ(renderer->pauseCount, 0);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
