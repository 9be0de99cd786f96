// The graphics layer behind the platform layer's seam: the installed table names every entry, a
// window of the platform layer on SDL's offscreen driver gets its renderer and target from the
// recording device, and the platform layer's mesh calls draw real buffers, mesh and values.
#include "platform/QYGraphicsServices.h"
#include "platform/QYMatrix.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32BackEnd.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A deleter that releases through the runtime, so a unique_ptr can own the untyped objects the
// seam returns.
struct Releaser {
    void operator()(void* object) const { KZRelease(object); }
};
using GraphicsSeamOwned = std::unique_ptr<void, Releaser>;

// What the spy saw of the target's lock word when the window set the multisample level.
uint32_t lockWordAtMultisample = 0;

// Stands in for one seam entry: it records the target's lock word at the moment the window sets
// the multisample level, then forwards the call to the graphics layer's own entry so nothing else
// changes.
void spySetMultisampleLevel(void* target, int32_t level) {
    lockWordAtMultisample = static_cast<QYGraphicsResource*>(target)->lockWord;
    QYGraphicsLayerServices()->QYRenderTargetSetMultisampleLevel(target, level);
}

class GraphicsSeamTest : public ::testing::Test {
protected:
    // The autorelease pool is pushed first and the reports are cleared last, so the checks see
    // only the test's own reports and not any raised during setup.
    void SetUp() override {
        KZPushAutoreleasePool();
        QYInstallGraphicsServices();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        QYReportRecorderClear();
    }
    // Installing null here leaves the recording table in place, as the first test shows. The
    // device is released before its autorelease pool is popped.
    void TearDown() override {
        QYInstallGraphicsServices(nullptr);
        KZRelease(device);
        KZPopAutoreleasePool();
    }
    QYGraphicsDevice* device = nullptr;
};

TEST_F(GraphicsSeamTest, TheInstalledTableNamesEveryEntryAndKeepsTheBackEndTargetsRecording) {
    const QYGraphicsServices* services = QYGetGraphicsServices();
    EXPECT_EQ(services, QYGraphicsLayerServices());
// Expands once for each entry of QY_GRAPHICS_SERVICES. It checks that the function pointer is not
// null and names the entry in the failure message; the other three macro parameters are unused.
#define QY_EXPECT_ENTRY(name, result, parameters, arguments)                                                 \
    EXPECT_NE(reinterpret_cast<const void*>(services->name), nullptr) << #name;
    QY_GRAPHICS_SERVICES(QY_EXPECT_ENTRY)
#undef QY_EXPECT_ENTRY
    const QYGraphicsServices* recording = QYRecordingGraphicsServices();
    // The back-end render target entries are the same as the recording table's entries, so even
    // the installed layer records for them.
    EXPECT_EQ(services->QYVulkanRenderTargetClass, recording->QYVulkanRenderTargetClass);
    EXPECT_EQ(services->QYDX12RenderTargetSetWindow, recording->QYDX12RenderTargetSetWindow);
    EXPECT_EQ(QYSeam::QYTextureClass(), QYTextureClass());
    EXPECT_EQ(QYSeam::QYShaderClass(), QYShaderClass());

    // Installing null falls back to the recording table rather than leaving no table at all.
    QYInstallGraphicsServices(nullptr);
    EXPECT_EQ(QYGetGraphicsServices(), recording);
}

TEST_F(GraphicsSeamTest, NullObjectsAreIgnoredAndANegativeMultisampleLevelIsNone) {
    GraphicsSeamOwned target(QYSeam::QYGraphicsDeviceNewRenderTarget(device));
    // A level of 3 is stored as given, and -3 is stored as 0.
    QYSeam::QYRenderTargetSetMultisampleLevel(target.get(), 3);
    EXPECT_EQ(static_cast<QYRenderTarget*>(target.get())->multisampleLevel, 3u);
    QYSeam::QYRenderTargetSetMultisampleLevel(target.get(), -3);
    EXPECT_EQ(static_cast<QYRenderTarget*>(target.get())->multisampleLevel, 0u);

    // Each seam call below gets a null object and returns 0, null or false without raising a
    // report. The other arguments do not matter here.
    QYSeam::QYGraphicsResourceLock(nullptr, true);
    QYSeam::QYGraphicsResourceUnlock(nullptr);
    QYSeam::QYGraphicsResourceSetExcludedFromBandwidth(nullptr, true);
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(nullptr), nullptr);
    EXPECT_EQ(QYSeam::QYGraphicsDeviceNewRenderer(nullptr, 0), nullptr);
    QYSeam::QYRenderTargetApplySize(nullptr, 1, 1, 1.0f);
    QYSeam::QYRenderTargetSetSize(nullptr, 1, 1, 1.0f);
    QYSeam::QYRenderTargetSetColorTexture(nullptr, 1, nullptr);
    QYSeam::QYRenderTargetSetDepthTexture(nullptr, 1, nullptr);
    QYSeam::QYRenderTargetSetStencilTexture(nullptr, 1, nullptr);
    QYSeam::QYRenderTargetSetMultisampleLevel(nullptr, 1);
    EXPECT_EQ(QYSeam::QYRenderTargetGetPixelSize(nullptr).x, 0.0f);
    QYSeam::QYRendererRenderEmptyFrame(nullptr, nullptr, nullptr);
    QYSeam::QYRendererSetCamera(nullptr, nullptr);
    EXPECT_EQ(QYSeam::QYRendererPauseStatistics(nullptr, true), 0);
    EXPECT_FALSE(QYSeam::QYRendererGetStatistics(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(QYSeam::QYRenderMeshInstanceGetMesh(nullptr), nullptr);
    EXPECT_EQ(QYSeam::QYRenderMeshGetVertexBuffer(nullptr), nullptr);
    QYSeam::QYRenderMeshSetSubmeshes(nullptr, nullptr, 0);
    EXPECT_EQ(QYSeam::QYVertexBufferGetVertexCount(nullptr), 0u);
    QYSeam::QYVertexBufferSetSize(nullptr, 1, 1);
    QYSeam::QYVertexBufferSetStreamData(nullptr, 0, "position", 0x218, nullptr);
    EXPECT_EQ(QYSeam::QYVertexBufferGetMutableStreamData(nullptr, 0), nullptr);
    EXPECT_EQ(QYSeam::QYIndexBufferGetCount(nullptr), 0u);
    QYSeam::QYIndexBufferSetData(nullptr, 0x40013, 6, nullptr);
    EXPECT_EQ(QYSeam::QYIndexBufferGetMutableData(nullptr), nullptr);
    QYSeam::QYShaderInstanceSetNumberValue(nullptr, "modelMatrix", QYSeam::QYShaderBindMatrix, nullptr, 0);
    QYSeam::QYShaderInstanceSetTexture(nullptr, "fontTexture", nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(GraphicsSeamTest, AWindowGetsItsRendererAndTargetFromTheDeviceUnderOneWriteLock) {
    // The offscreen SDL driver lets a real window be created without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Win32StartSdlBackEnd());
    // Static, so the installed table's address stays valid for as long as it is installed. It is a
    // copy of the layer table with only the multisample entry swapped for the spy.
    static QYGraphicsServices spied;
    spied = *QYGraphicsLayerServices();
    spied.QYRenderTargetSetMultisampleLevel = spySetMultisampleLevel;
    QYInstallGraphicsServices(&spied);
    // Reset so that a value left over from an earlier run cannot satisfy the check below.
    lockWordAtMultisample = 0;
    {
        QYWindowConfig config{};
        QYWindowControllerRegisterWindowClass(&config);
        // At scale 1.5, 641 and 481 points become 961.5 and 721.5, which round to the 962×722
        // pixels checked below.
        config.width = 641;
        config.height = 481;
        GraphicsSeamOwned controller(KZInit(KZAlloc(QYWindowControllerClass(), 0)));
        auto* c = static_cast<QYWindowController*>(controller.get());
        ASSERT_NE(QYWindowControllerCreateWindow(c, &config), nullptr);
        QYWindowControllerSetGraphicsDevice(c, device);
        QYWindowControllerSetRenderScale(c, 1.5f);
        // Cleared so that the build line found in the trace can only come from CreateRenderer.
        QYTestGraphicsDeviceClearTrace(device);
        // The checks below expect color format 1, depth and stencil formats 0 and multisample
        // level 2 to result from these arguments.
        QYWindowControllerCreateRenderer(c, 0, 1, 0, 0, 2);

        void* renderer = QYWindowControllerGetRenderer(c);
        auto* target = static_cast<QYRenderTarget*>(QYWindowControllerGetRenderTarget(c));
        EXPECT_TRUE(KZIsMemberOfClass(renderer, QYTestGraphicsRendererClass()));
        ASSERT_TRUE(KZIsMemberOfClass(target, QYTestGraphicsRenderTargetClass()));
        // floor(points × scale + 0.5) in each dimension.
        EXPECT_EQ(target->width, 962u);
        EXPECT_EQ(target->height, 722u);
        EXPECT_EQ(target->scale, 1.5f);
        EXPECT_EQ(target->colorFormat, 1u);
        EXPECT_EQ(target->depthFormat, 0u);
        EXPECT_EQ(target->stencilFormat, 0u);
        EXPECT_EQ(target->multisampleLevel, 2u);
        // The multisample level was set while the target held the write lock. The target is now
        // unlocked with matching stamps and has been built once, so a single write lock covered
        // the whole setup.
        EXPECT_EQ(lockWordAtMultisample, QYGraphicsResourceWriteLocked);
        EXPECT_EQ(target->base.lockWord, QYGraphicsResourceUnlocked);
        EXPECT_NE(target->base.updateStamp, 0u);
        EXPECT_EQ(target->base.commitStamp, target->base.updateStamp);
        EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(target), 1u);
        const std::string trace = QYTestGraphicsDeviceGetTrace(device);
        EXPECT_NE(trace.find("QYTestGraphicsRenderTarget build 962x722 scale=1.5 formats=1,0,0 samples=2\n"),
                  std::string::npos)
            << trace;
        EXPECT_EQ(QYWindowControllerGetRenderTargetPixelSize(c).x, 962.0f);
        // The point size is the pixel size divided by the scale: 722 / 1.5.
        EXPECT_FLOAT_EQ(QYWindowControllerGetRenderTargetSize(c).y, 722.0f / 1.5f);
    }
    // The layer services are restored before the back end stops, and only then are the reports
    // checked.
    QYInstallGraphicsServices();
    Win32StopBackEnd();
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// The platform layer's overlay road: buffers filled, a mesh made and drawn, all through the seam.
TEST_F(GraphicsSeamTest, APlatformMeshDrawsThroughRealBuffersMeshAndValues) {
    GraphicsSeamOwned vertexBuffer(QYSeam::QYGraphicsDeviceNewVertexBuffer(device, 5));
    GraphicsSeamOwned indexBuffer(QYSeam::QYGraphicsDeviceNewIndexBuffer(device, 5));
    void* vb = vertexBuffer.get();
    void* ib = indexBuffer.get();
    QYSeam::QYGraphicsResourceSetExcludedFromBandwidth(vb, true);
    // The exclusion is set through the seam and shows up as the resource's own flag bit.
    EXPECT_NE(static_cast<QYGraphicsResource*>(vb)->flags & QYGraphicsResourceExcludedFromBandwidth, 0u);
    // Size and streams are set under the write lock, and the unlock commits them. The eight floats
    // are the four x,y corners of an 8×16 quad, which matches the vertex count of 4 checked after
    // the unlock.
    QYSeam::QYGraphicsResourceLock(vb, true);
    QYSeam::QYVertexBufferSetSize(vb, 3, 4);
    QYSeam::QYVertexBufferSetStreamData(vb, 0, "position", 0x218, nullptr);
    QYSeam::QYVertexBufferSetStreamData(vb, 1, "color", 0x10010410, nullptr);
    QYSeam::QYVertexBufferSetStreamData(vb, 2, "texcoord", 0x50000218, nullptr);
    const float corners[8] = {0, 0, 8, 0, 0, 16, 8, 16};
    std::memcpy(QYSeam::QYVertexBufferGetMutableStreamData(vb, 0), corners, sizeof corners);
    QYSeam::QYGraphicsResourceUnlock(vb);
    EXPECT_EQ(QYSeam::QYVertexBufferGetVertexCount(vb), 4u);
    // Looking up a stream by its interned name returns the format exactly as it was passed in.
    EXPECT_EQ(
        QYVertexBufferFindStream(static_cast<QYVertexBuffer*>(vb), KZStringGetConstantString("color", true))
            ->format,
        0x10010410u);

    QYSeam::QYGraphicsResourceLock(ib, true);
    // Six indices make two triangles that share the 1–2 edge.
    QYSeam::QYIndexBufferSetData(ib, 0x40013, 6, nullptr);
    const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(QYSeam::QYIndexBufferGetMutableData(ib), quad, sizeof quad);
    QYSeam::QYGraphicsResourceUnlock(ib);
    EXPECT_EQ(QYSeam::QYIndexBufferGetCount(ib), 6u);

    // The shader is made directly rather than through the seam. Its source declares the two
    // constants and the texture that the draw fills in later.
    auto* shader = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device));
    GraphicsSeamOwned ownedShader(shader);
    QYGraphicsResourceLock(&shader->base, true);
    QYShaderSetVertexSource(shader,
                            KZStringGetConstantString("constant modelViewProjectionMatrix 0x98004004\n"
                                                      "constant fontTextureExtents 0x18000004\n"
                                                      "resource fontTexture\n",
                                                      true));
    QYGraphicsResourceUnlock(&shader->base);
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(shader), device);

    GraphicsSeamOwned ownedMesh(QYSeam::QYGraphicsDeviceNewRenderMesh(device, 4, vb, ib, shader));
    void* mesh = ownedMesh.get();
    EXPECT_EQ(QYSeam::QYRenderMeshGetVertexBuffer(mesh), vb);
    EXPECT_EQ(QYSeam::QYRenderMeshGetIndexBuffer(mesh), ib);
    const QYSubmesh submesh{4, 0, 6};
    QYSeam::QYGraphicsResourceLock(mesh, true);
    QYSeam::QYRenderMeshSetSubmeshes(mesh, &submesh, 1);
    QYSeam::QYGraphicsResourceUnlock(mesh);

    // The render instance comes from the mesh's message handler, and the test takes ownership of
    // it.
    KZMsgHandler* handler = KZGetMsgHandler(mesh, QYNewRenderInstance());
    GraphicsSeamOwned instance(
        reinterpret_cast<void*>(handler->method(mesh, QYNewRenderInstance(), nullptr)));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(QYSeam::QYRenderMeshInstanceGetMesh(instance.get()), mesh);
    auto* slots = reinterpret_cast<QYRenderInstanceInterface*>(
        KZGetInterface(instance.get(), KZSelector_QYRenderInstance()));
    void* values = slots->shaderInstance(instance.get());
    Matrix4 model;
    QYMatrix4SetIdentity(&model);
    // Puts a translation of 10,20 into elements 12 and 13 of the identity matrix.
    model.m[12] = 10;
    model.m[13] = 20;
    // The matrix is bound as the model-view-projection, so the draw must send view-projection ×
    // model rather than model itself, as checked below.
    QYSeam::QYShaderInstanceSetNumberValue(values, "modelViewProjectionMatrix",
                                           QYSeam::QYShaderBindModelViewProjectionMatrix, model.m,
                                           0x98004004);
    GraphicsSeamOwned texture(QYGraphicsDeviceNewTexture(device, 0));
    // A 64×32 RGBA8 image with 256-byte rows.
    const QYImageDescription image{QYPixelFormatRGBA8, 64, 32, 64 * 4, false, false};
    ASSERT_EQ(QYTextureSetImage(static_cast<QYTexture*>(texture.get()), &image, 0), 0u);
    QYSeam::QYShaderInstanceSetTexture(values, "fontTexture", texture.get());

    GraphicsSeamOwned ownedRenderer(QYSeam::QYGraphicsDeviceNewRenderer(device, 0));
    GraphicsSeamOwned ownedTarget(QYSeam::QYGraphicsDeviceNewRenderTarget(device));
    void* renderer = ownedRenderer.get();
    void* target = ownedTarget.get();
    QYSeam::QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    // Statistics counters are turned on, so GetStatistics below reports this frame.
    QYRendererSetStatisticsEnabled(static_cast<QYRenderer*>(renderer), QYRendererStatisticsCounters);
    auto* rendererSlots =
        reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    // The frame and pass begin before the camera is set and the instance is drawn. Statistics are
    // read before the pass ends.
    ASSERT_TRUE(rendererSlots->beginFrame(renderer, target));
    ASSERT_TRUE(rendererSlots->beginPass(renderer, target, 0, nullptr));
    QYSeam::QYRendererSetCamera(renderer, target);
    slots->draw(instance.get(), renderer);
    QYRendererStatistics current{};
    QYRendererStatistics extremes{};
    ASSERT_TRUE(QYSeam::QYRendererGetStatistics(renderer, &current, &extremes, sizeof current));
    rendererSlots->endPass(renderer);
    rendererSlots->endFrame(renderer);

    // One draw of six indices counts as 6 vertices and 2 triangles.
    EXPECT_EQ(current.drawCalls, 1u);
    EXPECT_EQ(current.vertices, 6u);
    EXPECT_EQ(current.triangles, 2u);
    const std::vector<QYTestRecordedDraw> draws = QYTestGraphicsTakeRecordedDraws(renderer);
    ASSERT_EQ(draws.size(), 1u);
    Matrix4 expected;
    QYMatrix4Multiply(QYRendererGetViewProjectionMatrix(static_cast<QYRenderer*>(renderer)), &model,
                      &expected);
    const std::vector<float> sent =
        QYTestDrawConstantGetFloats(draws[0].values.constants.at("modelViewProjectionMatrix"));
    EXPECT_EQ(sent, std::vector<float>(expected.m, expected.m + 16));
    EXPECT_EQ(draws[0].values.textures.at("fontTexture").texture, texture.get());
    // The test never set fontTextureExtents; the draw filled it from the bound 64×32 texture as
    // 1/64, 1/32, 64 and 32.
    EXPECT_EQ(QYTestDrawConstantGetFloats(draws[0].values.constants.at("fontTextureExtents")),
              (std::vector<float>{0.015625f, 0.03125f, 64, 32}));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
