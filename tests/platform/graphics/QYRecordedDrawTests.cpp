// Recorded draws on the recording device: a textured quad through a render instance on a 1280×720
// target, with the once-per-pass commit, the pipeline key, the renderer-state values and the frame
// statistics; prototypes, invalid submeshes, submesh masks past 64 submeshes and shader variants.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

KZString* recordedDrawName(const char* text) {
    // Returns a constant string for the text; the tests use it for every name, source and value
    // string they pass.
    return KZStringGetConstantString(text, true);
}

// How many lines of the trace start with the prefix.
size_t recordedDrawCountLines(const std::string& trace, const std::string& prefix) {
    size_t count = 0;
    // Each pass checks whether the line starting at `at` begins with the prefix, then moves past
    // the next newline. A last line with no newline is still checked before the loop stops.
    for (size_t at = 0; at < trace.size();) {
        const size_t end = trace.find('\n', at);
        if (trace.compare(at, prefix.size(), prefix) == 0) count++;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

std::string recordedDrawHexText(uint64_t value) {
    char text[24];
    // Formats as 0x followed by uppercase hex, the same form as the layout field in the trace, so
    // the built key can be searched for as text.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// A variant key mapping the parameter name to itself: variants of different keys stay apart.
void* variantKey(const char* parameter) {
    // The dictionary is autoreleased, so it lives until TearDown pops the pool that SetUp pushed.
    void* key = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    KZDictionarySetObject(key, recordedDrawName(parameter), recordedDrawName(parameter));
    return key;
}

std::vector<float> recordedDrawConstant(const QYTestDrawValues& values, const char* parameter) {
    // Returns the floats bound to the parameter, or an empty vector if the draw has no such
    // constant, so a missing value fails a comparison instead of throwing from at().
    auto found = values.constants.find(parameter);
    return found != values.constants.end() ? QYTestDrawConstantGetFloats(found->second)
                                           : std::vector<float>{};
}

// The recording shader reads this text as its vertex source: four constants, each with a hex
// descriptor, and one texture resource, "diffuse".
constexpr const char* recordedDrawManifest = "constant viewProjection 0x98004004\n"
                                             "constant alphaID 0x18000001\n"
                                             "constant diffuseExtents 0x18000004\n"
                                             "constant tint 0x18000004\n"
                                             "resource diffuse\n";

// A renderer counting statistics, a 1280×720 target, a recording shader of the manifest and a quad
// of four vertices and six indices drawn through one render instance whose values bind the
// view-projection matrix, the alpha id and a 64×32 texture.
class RecordedDrawTest : public ::testing::Test {
protected:
    // The order matters here. The pool is pushed before anything is autoreleased. The buffers are
    // filled before the mesh takes them. The texture is made before bindValues binds it. The
    // recorder and trace are cleared last, so each test sees only what its own draws produce.
    void SetUp() override {
        KZPushAutoreleasePool();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        renderer = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 0));
        QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsCounters);
        target = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
        QYRenderTargetSetSize(target, 1280, 720, 1.0f);
        shader = newShader(recordedDrawManifest);
        // CPU-writable buffers defer their commit to the first draw that uses them.
        vertices = static_cast<QYVertexBuffer*>(
            QYGraphicsDeviceNewVertexBuffer(device, QYGraphicsResourceCPUWritable));
        indices = static_cast<QYIndexBuffer*>(
            QYGraphicsDeviceNewIndexBuffer(device, QYGraphicsResourceCPUWritable));
        fillQuad();
        mesh =
            static_cast<QYRenderMesh*>(QYGraphicsDeviceNewRenderMesh(device, 4, vertices, indices, shader));
        setSubmeshes(mesh, {{4, 0, 6}});
        texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
        // An RGBA8 image of 64 × 32 with a row stride of 64 × 4 = 256 bytes; 0 is the expected
        // result of setting it.
        const QYImageDescription image{QYPixelFormatRGBA8, 64, 32, 64 * 4, false, false};
        EXPECT_EQ(QYTextureSetImage(texture, &image, 0), 0u);
        // The instance is made with nullptr as the shader argument; the variant test passes a
        // shader variant in that position.
        instance = QYRenderObjectNewRenderInstance(mesh, nullptr);
        bindValues(instance);
        QYReportRecorderClear();
        QYTestGraphicsDeviceClearTrace(device);
    }
    void TearDown() override {
        // Pending draws and values are taken before anything is released. The objects are then
        // released in the reverse of the order they were made, with the device last.
        QYTestGraphicsTakeRecordedDraws(renderer);
        QYTestGraphicsTakeDrawValues(renderer);
        for (void* object :
             {instance, static_cast<void*>(texture), static_cast<void*>(mesh), static_cast<void*>(indices),
              static_cast<void*>(vertices), static_cast<void*>(shader), static_cast<void*>(target),
              static_cast<void*>(renderer), static_cast<void*>(device)})
            KZRelease(object);
        KZPopAutoreleasePool();
    }

    // The vertex source is set under a lock, and the unlock commits it.
    QYShader* newShader(const char* source) {
        auto* made = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device));
        QYGraphicsResourceLock(&made->base, true);
        QYShaderSetVertexSource(made, recordedDrawName(source));
        QYGraphicsResourceUnlock(&made->base);
        return made;
    }
    // Two streams over 4 vertices: the corners of a 100 × 50 quad and their texture coordinates.
    // The counts are set first with null data, and the bytes are written through the mutable
    // pointers. The six indices, 0 1 2 and 2 1 3, make two triangles. Calling this again rewrites
    // both buffers.
    void fillQuad() {
        QYGraphicsResourceLock(&vertices->base, true);
        QYVertexBufferSetSize(vertices, 2, 4);
        QYVertexBufferSetStreamData(vertices, 0, recordedDrawName("position"), QYVertexFormatPosition2f,
                                    nullptr);
        QYVertexBufferSetStreamData(vertices, 1, recordedDrawName("texcoord"), QYVertexFormatTexCoord2f,
                                    nullptr);
        const float corners[8] = {0, 0, 100, 0, 0, 50, 100, 50};
        std::memcpy(QYVertexBufferGetMutableStreamData(vertices, 0), corners, sizeof corners);
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::memcpy(QYVertexBufferGetMutableStreamData(vertices, 1), uv, sizeof uv);
        QYGraphicsResourceUnlock(&vertices->base);
        QYGraphicsResourceLock(&indices->base, true);
        QYIndexBufferSetData(indices, QYIndexTypeIndex16, 6, nullptr);
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(QYIndexBufferGetMutableData(indices), quad, sizeof quad);
        QYGraphicsResourceUnlock(&indices->base);
    }
    void setSubmeshes(QYRenderMesh* target, const std::vector<QYSubmesh>& submeshes) {
        QYGraphicsResourceLock(&target->base, true);
        // Each QYSubmesh is {primitive, first index, index count}, which matches the primitive,
        // first and count fields of the recorded draws.
        QYRenderMeshSetSubmeshes(target, submeshes.data(), static_cast<uint32_t>(submeshes.size()));
        QYGraphicsResourceUnlock(&target->base);
    }
    void bindValues(void* drawn) {
        // viewProjection and alphaID are bound to the names $ViewProjectionMatrix and $AlphaID,
        // and tint to "#ff0000", which the draws record as {1, 0, 0, 1}. diffuseExtents is not
        // bound here; the draws still record it, derived from the texture.
        QYShaderInstance* values = QYRenderInstanceGetShaderInstance(drawn);
        QYShaderInstanceSetValue(values, recordedDrawName("viewProjection"),
                                 recordedDrawName("$ViewProjectionMatrix"));
        QYShaderInstanceSetValue(values, recordedDrawName("alphaID"), recordedDrawName("$AlphaID"));
        QYShaderInstanceSetValue(values, recordedDrawName("tint"), recordedDrawName("#ff0000"));
        QYShaderInstanceSetTexture(values, recordedDrawName("diffuse"), texture);
    }
    QYRendererInterface* slots() {
        // The renderer's interface table, whose entries begin and end frames and passes.
        return reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    }
    // A frame and a pass on the target with the target as the camera.
    void begin() {
        ASSERT_TRUE(slots()->beginFrame(renderer, target));
        ASSERT_TRUE(slots()->beginPass(renderer, target, 0, nullptr));
        QYRendererSetCamera(renderer, target);
    }
    void end() {
        slots()->endPass(renderer);
        slots()->endFrame(renderer);
    }
    QYRendererStatistics statistics() {
        QYRendererStatistics current{};
        QYRendererStatistics extremes{};
        // Fills the current and extreme statistics, given the struct size; only the current counts
        // are returned.
        QYRendererGetStatistics(renderer, &current, &extremes, sizeof current);
        return current;
    }
    std::string trace() { return QYTestGraphicsDeviceGetTrace(device); }

    QYGraphicsDevice* device = nullptr;
    QYRenderer* renderer = nullptr;
    QYRenderTarget* target = nullptr;
    QYShader* shader = nullptr;
    QYVertexBuffer* vertices = nullptr;
    QYIndexBuffer* indices = nullptr;
    QYRenderMesh* mesh = nullptr;
    QYTexture* texture = nullptr;
    void* instance = nullptr;
};

TEST_F(RecordedDrawTest, AQuadDrawsOnceWithTheCameraAlphaIDTextureAndStatistics) {
    begin();
    QYRenderInstanceDraw(instance, renderer);
    const QYRendererStatistics afterOne = statistics();
    EXPECT_EQ(afterOne.drawCalls, 1u);
    // Vertices count the 6 indices drawn and triangles count 6 / 3 = 2.
    EXPECT_EQ(afterOne.vertices, 6u);
    EXPECT_EQ(afterOne.triangles, 2u);
    QYRenderInstanceDraw(instance, renderer);
    // The trace is read before end(), so the commits and uploads counted below all happen inside
    // the pass, during the draws.
    const std::string lines = trace();
    end();

    // Shader and buffers are committed once in the pass (the buffers upload there), and one
    // pipeline is built.
    EXPECT_EQ(recordedDrawCountLines(lines, "QYTestGraphicsRenderMesh commit pass="), 1u) << lines;
    EXPECT_EQ(recordedDrawCountLines(lines, "QYTestGraphicsShader commit"), 1u) << lines;
    EXPECT_EQ(recordedDrawCountLines(lines, "QYTestGraphicsVertexBuffer upload"), 1u) << lines;
    EXPECT_EQ(recordedDrawCountLines(lines, "QYTestGraphicsIndexBuffer upload"), 1u) << lines;
    EXPECT_EQ(recordedDrawCountLines(lines, "QYTestGraphicsRenderMesh pipeline build"), 1u) << lines;
    EXPECT_EQ(recordedDrawCountLines(
                  lines, "QYTestGraphicsRenderMeshInstance draw submesh=0 primitive=4 first=0 count=6 "),
              2u)
        << lines;
    EXPECT_EQ(QYTestGraphicsRenderMeshGetPipelineBuildCount(mesh), 1u);
    // The pipeline key is made of the vertex layout hash, the primitive, the blend word and the
    // write mask; the test looks for it as one trace line.
    const std::string key =
        "layout=" + recordedDrawHexText(QYTestGraphicsVertexBufferGetLayoutHash(vertices)) +
        " primitive=4 blend=0x200100 writeMask=0x1\n";
    EXPECT_NE(lines.find(key), std::string::npos) << lines;

    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(draws.size(), 2u);
    // The expected orthographic matrix for the 1280 × 720 target: 2 / 1280 = 0.0015625 and 2 / 720
    // = 0.0027777778 on the diagonal, and -1, -1 as the x and y translation.
    const float orthographic[16] = {0.0015625f, 0,  0,  0,    0, 0.0027777778f, 0, 0, 0, 0, -7.6295109e-6f,
                                    0,          -1, -1, 0.5f, 1};
    for (const QYTestRecordedDraw& draw : draws) {
        EXPECT_EQ(draw.mesh, mesh);
        const std::vector<float> matrix = recordedDrawConstant(draw.values, "viewProjection");
        ASSERT_EQ(matrix.size(), 16u);
        for (int i = 0; i < 16; i++)
            EXPECT_FLOAT_EQ(matrix[i], orthographic[i]) << "element " << i;
        ASSERT_EQ(draw.values.textures.count("diffuse"), 1u);
        EXPECT_EQ(draw.values.textures.at("diffuse").texture, texture);
        EXPECT_EQ(recordedDrawConstant(draw.values, "diffuseExtents"),
                  (std::vector<float>{0.015625f, 0.03125f, 64, 32}));
        EXPECT_EQ(recordedDrawConstant(draw.values, "tint"), (std::vector<float>{1, 0, 0, 1}));
    }
    const std::vector<float> firstAlpha = recordedDrawConstant(draws[0].values, "alphaID");
    const std::vector<float> secondAlpha = recordedDrawConstant(draws[1].values, "alphaID");
    ASSERT_EQ(firstAlpha.size(), 1u);
    ASSERT_EQ(secondAlpha.size(), 1u);
    // The two draws of the same instance record different alpha ids.
    EXPECT_FLOAT_EQ(firstAlpha[0], 11.0f / 255);
    EXPECT_FLOAT_EQ(secondAlpha[0], 22.0f / 255);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(RecordedDrawTest, ThePipelineIsLookedUpAgainOnlyForANewCommitAndBuiltOnlyForANewKey) {
    begin();
    QYRenderInstanceDraw(instance, renderer);
    end();
    EXPECT_NE(mesh->base.commitStamp, 0u);
    EXPECT_EQ(QYTestGraphicsTakeRecordedDraws(renderer).size(), 1u);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool newStamp;
        uint32_t builds;
    };
    // The steps run in order on the same mesh, so builds is a running total. New vertex data with
    // the same layout gives a new commit stamp but keeps the key, so the total stays 1. A new
    // blend word and a new layout each change the key. Eviction forces a fourth build even though
    // the key is unchanged from the step before.
    const Step steps[] = {
        {"nothing changed", [] {}, false, 1},
        {"new vertex data, same layout",
         [this] {
             QYGraphicsResourceLock(&vertices->base, true);
             static_cast<float*>(QYVertexBufferGetMutableStreamData(vertices, 0))[0] = 5;
             QYGraphicsResourceUnlock(&vertices->base);
         },
         true, 1},
        {"another blend word",
         [this] {
             QYGraphicsResourceLock(&shader->base, true);
             QYShaderSetBlendState(shader, 0x200200);
             QYGraphicsResourceUnlock(&shader->base);
         },
         true, 2},
        {"another layout",
         [this] {
             QYGraphicsResourceLock(&vertices->base, true);
             QYVertexBufferSetStreamData(vertices, 1, recordedDrawName("texcoord"), QYVertexFormatPosition3f,
                                         nullptr);
             QYGraphicsResourceUnlock(&vertices->base);
         },
         true, 3},
        {"the mesh evicted", [this] { QYGraphicsResourceEvict(&mesh->base); }, true, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t before = mesh->base.commitStamp;
        step.change();
        // The trace is cleared after the change, so each step counts only the commit from its own
        // pass.
        QYTestGraphicsDeviceClearTrace(device);
        begin();
        QYRenderInstanceDraw(instance, renderer);
        end();
        EXPECT_EQ(recordedDrawCountLines(trace(), "QYTestGraphicsRenderMesh commit pass="), 1u);
        EXPECT_EQ(mesh->base.commitStamp != before, step.newStamp);
        EXPECT_EQ(QYTestGraphicsRenderMeshGetPipelineBuildCount(mesh), step.builds);
        EXPECT_EQ(QYTestGraphicsTakeRecordedDraws(renderer).size(), 1u);
    }
}

TEST_F(RecordedDrawTest, APrototypeIsRefusedAndDrawsNothing) {
    // A mesh with no shader is a prototype. Drawing it gives error 4460, records no draw and
    // counts no draw call.
    void* prototype = QYGraphicsDeviceNewRenderMeshWithoutShader(device, 4, vertices, indices);
    void* drawn = QYRenderObjectNewRenderInstance(prototype, nullptr);
    begin();
    QYRenderInstanceDraw(drawn, renderer);
    end();
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelError);
    EXPECT_EQ(reports[0].code, 4460u);
    EXPECT_EQ(reports[0].text, "Trying to draw with a mesh prototype.");
    EXPECT_TRUE(QYTestGraphicsTakeRecordedDraws(renderer).empty());
    EXPECT_EQ(statistics().drawCalls, 0u);
    KZRelease(drawn);
    KZRelease(prototype);
}

TEST_F(RecordedDrawTest, InvalidSubmeshesDrawNothingUntilFixedAndTheBuffersChange) {
    // Submesh 1 starts at index 4 and takes 6 indices, reaching index 9 of only 6. The report
    // comes once over two passes, because the second pass makes no new commit and so no pipeline
    // lookup.
    setSubmeshes(mesh, {{4, 0, 6}, {4, 4, 6}});
    for (int pass = 0; pass < 2; pass++) {
        begin();
        QYRenderInstanceDraw(instance, renderer);
        end();
    }
    // Validation runs with the pipeline lookup alone: one report over both passes.
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4013u);
    EXPECT_EQ(reports[0].text, "Submesh 1 range [4..9] is outside the available index range [0..6].");
    EXPECT_TRUE(QYTestGraphicsTakeRecordedDraws(renderer).empty());

    // The second submesh now covers indices 3..5, and fillQuad writes the buffers again, so the
    // next pass commits anew and draws both submeshes.
    setSubmeshes(mesh, {{4, 0, 6}, {4, 3, 3}});
    fillQuad();
    begin();
    QYRenderInstanceDraw(instance, renderer);
    end();
    EXPECT_EQ(QYTestGraphicsTakeRecordedDraws(renderer).size(), 2u);
}

TEST_F(RecordedDrawTest, EverySubmeshOfSixtyFiveIsDrawnWithMaskBitsTakenModulo64) {
    // 65 triangles of their own three indices each, over 4 vertices.
    QYGraphicsResourceLock(&indices->base, true);
    QYIndexBufferSetData(indices, QYIndexTypeIndex16, 65 * 3, nullptr);
    auto* written = static_cast<uint16_t*>(QYIndexBufferGetMutableData(indices));
    // The 195 indices cycle 0 1 2 3, so each stays within the 4 vertices.
    for (int i = 0; i < 65 * 3; i++)
        written[i] = static_cast<uint16_t>(i % 4);
    QYGraphicsResourceUnlock(&indices->base);
    std::vector<QYSubmesh> submeshes;
    for (uint32_t i = 0; i < 65; i++)
        submeshes.push_back(QYSubmesh{4, i * 3, 3});
    setSubmeshes(mesh, submeshes);

    struct Case {
        const char* name;
        uint64_t mask;
        std::vector<uint32_t> skipped;
    };
    // Submesh i is governed by mask bit i modulo 64. Clearing bit 0 skips submeshes 0 and 64, and
    // clearing bit 63 skips submesh 63 only.
    const Case cases[] = {
        {"all", ~uint64_t{0}, {}},
        {"bit 0 clear skips submeshes 0 and 64", ~uint64_t{1}, {0, 64}},
        {"bit 63 clear skips submesh 63 alone", ~(uint64_t{1} << 63), {63}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QYRenderMeshInstanceSetSubmeshMask(static_cast<QYRenderMeshInstance*>(instance), test.mask);
        begin();
        QYRenderInstanceDraw(instance, renderer);
        // Statistics are read before end(). Each submesh is a single triangle, so the draw calls
        // and the triangles both equal the number of submeshes drawn.
        const QYRendererStatistics counted = statistics();
        end();
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < 65; i++) {
            if (std::find(test.skipped.begin(), test.skipped.end(), i) == test.skipped.end())
                expected.push_back(i);
        }
        std::vector<uint32_t> drawn;
        for (const QYTestRecordedDraw& draw : QYTestGraphicsTakeRecordedDraws(renderer)) {
            drawn.push_back(draw.submesh);
            // Submesh i draws its own 3 indices, starting at index 3i.
            EXPECT_EQ(draw.first, draw.submesh * 3);
            EXPECT_EQ(draw.count, 3u);
        }
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(counted.drawCalls, expected.size());
        EXPECT_EQ(counted.triangles, expected.size());
    }
}

TEST_F(RecordedDrawTest, AMaskWithBitsZeroAndTwoDrawsThoseSubmeshesAlone) {
    setSubmeshes(mesh, {{4, 0, 3}, {4, 3, 3}, {4, 0, 6}, {4, 0, 0}});
    // The mask 0x5 sets bits 0 and 2, so only submeshes 0 and 2 are drawn. Submesh 2 covers
    // indices 0..5, so it draws 6.
    QYRenderMeshInstanceSetSubmeshMask(static_cast<QYRenderMeshInstance*>(instance), 0x5);
    begin();
    QYRenderInstanceDraw(instance, renderer);
    end();
    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].submesh, 0u);
    EXPECT_EQ(draws[1].submesh, 2u);
    EXPECT_EQ(draws[1].count, 6u);

    // A submesh of no elements draws the whole index range.
    QYRenderMeshInstanceSetSubmeshMask(static_cast<QYRenderMeshInstance*>(instance), 0x8);
    begin();
    QYRenderInstanceDraw(instance, renderer);
    end();
    const std::vector<QYTestRecordedDraw> whole = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].count, 6u);
}

TEST_F(RecordedDrawTest, ReleasingOneShaderVariantLeavesTheOthersAndTheRootDrawing) {
    // The variants are keyed by dictionaries that map a different parameter to itself, so the two
    // keys give two separate variants.
    QYShader* first = QYShaderGetVariant(shader, variantKey("tint"));
    QYShader* second = QYShaderGetVariant(shader, variantKey("alphaID"));
    void* firstInstance = QYRenderObjectNewRenderInstance(mesh, first);
    void* secondInstance = QYRenderObjectNewRenderInstance(mesh, second);
    bindValues(firstInstance);
    bindValues(secondInstance);
    begin();
    QYRenderInstanceDraw(firstInstance, renderer);
    QYRenderInstanceDraw(secondInstance, renderer);
    end();
    EXPECT_EQ(QYTestGraphicsTakeRecordedDraws(renderer).size(), 2u);

    // Once the first instance and its variant are released, the second variant and the fixture's
    // instance still draw with all their values and make no reports.
    KZRelease(firstInstance);
    KZRelease(first);
    begin();
    QYRenderInstanceDraw(secondInstance, renderer);
    QYRenderInstanceDraw(instance, renderer);
    end();
    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(draws.size(), 2u);
    for (const QYTestRecordedDraw& draw : draws) {
        EXPECT_EQ(recordedDrawConstant(draw.values, "tint"), (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(draw.values.textures.count("diffuse"), 1u);
        EXPECT_EQ(recordedDrawConstant(draw.values, "viewProjection").size(), 16u);
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(secondInstance);
    KZRelease(second);
}

TEST_F(RecordedDrawTest, ACopiedInstanceDrawsWithTheSameValues) {
    // The copy is drawn on its own, the original is never drawn here, and the copy records the
    // same tint and texture.
    void* copy = QYRenderInstanceCopy(instance);
    begin();
    QYRenderInstanceDraw(copy, renderer);
    end();
    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(recordedDrawConstant(draws[0].values, "tint"), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(draws[0].values.textures.count("diffuse"), 1u);
    KZRelease(copy);
}

} // namespace
