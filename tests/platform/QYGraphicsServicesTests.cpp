// The graphics seam: the wrappers reach the installed table, the shared selectors, and the
// recording default's trace and resource rules (locks, commits, sizes and scales, the kinds of
// render target, buffers with storage, meshes and their instances, the camera).
#include "platform/QYGraphicsServices.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/QYVector.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Deleter for the unique_ptr alias below, so each object a test creates through the seam or the
// recording default is released by KZRelease when its owner leaves scope, in reverse order of
// declaration.
struct GraphicsServicesReleaser {
    void operator()(void* object) const { KZRelease(object); }
};
using GraphicsServicesOwned = std::unique_ptr<void, GraphicsServicesReleaser>;

// Copies the recording trace into a std::string and releases the KZString it came from, so tests
// can compare and search plain text; the trace keeps every call since the last clear, so repeated
// calls see a growing text.
std::string graphicsServicesTrace() {
    KZString* text = QYRecordingGraphicsCopyTrace();
    std::string copy = KZStringGetCStringPtr(text);
    KZRelease(text);
    return copy;
}

// The runtime is started once for the whole suite, while each test starts with no installed table,
// so the wrappers reach the recording default, and with an empty trace.
class GraphicsSeam : public ::testing::Test {
protected:
    static void SetUpTestSuite() { KZRuntimeInit(1); }
    void SetUp() override {
        // Passing nullptr removes any table an earlier test installed, so every test starts on the
        // recording default; a test that failed before removing its own table would otherwise
        // change what later tests see.
        QYInstallGraphicsServices(nullptr);
        QYRecordingGraphicsClearTrace();
    }

    // A device whose default scale is 2, handing out targets of the kind given.
    GraphicsServicesOwned newDevice(QYRecordingRenderTargetKind kind = QYRecordingRenderTargetKind::Plain) {
        // The 2.0f becomes the device's default scale, which a later size given with a scale of 0,
        // or with any scale not above float epsilon, falls back to.
        GraphicsServicesOwned device(QYRecordingGraphicsNewDevice(2.0f));
        // The kind is set before any target is made, because each target the device hands out
        // takes the device's kind at that point.
        QYRecordingGraphicsDeviceSetRenderTargetKind(device.get(), kind);
        return device;
    }

    // A target sized 1280 x 720 at the device's scale, with the trace cleared afterwards.
    GraphicsServicesOwned newSizedTarget(void* device) {
        // Both trace lines, the one for creating the target and the commit from the first sizing,
        // are dropped by the clear below, so a test's expected trace starts at its own calls.
        GraphicsServicesOwned target(QYSeam::QYGraphicsDeviceNewRenderTarget(device));
        QYSeam::QYRenderTargetSetSize(target.get(), 1280, 720, 2.0f);
        QYRecordingGraphicsClearTrace();
        return target;
    }
};

// The write lock, the size and the three texture setters are each traced in call order, but only
// the unlock adds the commit line, which gathers the state set while locked: ApplySize was given
// scale 0 and the commit shows scale 2, the device default, and formats 1 0 0 are the colour,
// depth and stencil values just set.
TEST_F(GraphicsSeam, WindowSetUpIsTracedAndTheUnlockCommitsWithTheDefaultScale) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned renderer(QYSeam::QYGraphicsDeviceNewRenderer(device.get(), 0));
    GraphicsServicesOwned target(QYSeam::QYGraphicsDeviceNewRenderTarget(device.get()));
    // A lock with true is traced as write and one with false as read, as the later tests search
    // for.
    QYSeam::QYGraphicsResourceLock(target.get(), true);
    QYSeam::QYRenderTargetApplySize(target.get(), 1280, 720, 0.0f);
    QYSeam::QYRenderTargetSetColorTexture(target.get(), 1, nullptr);
    QYSeam::QYRenderTargetSetDepthTexture(target.get(), 0, nullptr);
    QYSeam::QYRenderTargetSetStencilTexture(target.get(), 0, nullptr);
    QYSeam::QYGraphicsResourceUnlock(target.get());

    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(graphicsServicesTrace(),
              "QYGraphicsDeviceNewRenderer(QYRecordingGraphicsDevice, 0)\n"
              "QYGraphicsDeviceNewRenderTarget(QYRecordingGraphicsDevice)\n"
              "QYGraphicsResourceLock(QYRecordingRenderTarget, write)\n"
              "QYRenderTargetApplySize(QYRecordingRenderTarget, 1280, 720, 0)\n"
              "QYRenderTargetSetColorTexture(QYRecordingRenderTarget, 1, null)\n"
              "QYRenderTargetSetDepthTexture(QYRecordingRenderTarget, 0, null)\n"
              "QYRenderTargetSetStencilTexture(QYRecordingRenderTarget, 0, null)\n"
              "QYGraphicsResourceUnlock(QYRecordingRenderTarget)\n"
              "commit(QYRecordingRenderTarget, 1280x720, scale 2, formats 1 0 0, multisample 0)\n");
}

// The trace is not cleared between the two halves, so the first check proves the read unlock added
// no commit, and the second finds the commit added by the write unlock alone.
TEST_F(GraphicsSeam, OnlyAWriteLockCommits) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned texture(QYRecordingGraphicsNewTexture(device.get()));
    QYSeam::QYGraphicsResourceLock(texture.get(), false);
    QYSeam::QYGraphicsResourceUnlock(texture.get());
    EXPECT_EQ(graphicsServicesTrace().find("commit"), std::string::npos);

    QYSeam::QYGraphicsResourceLock(texture.get(), true);
    QYSeam::QYGraphicsResourceUnlock(texture.get());
    EXPECT_NE(graphicsServicesTrace().find("commit(QYRecordingTexture)\n"), std::string::npos);

    // Null is ignored.
    QYSeam::QYGraphicsResourceLock(nullptr, true);
    // Passing is only reaching the end without a crash; nothing is checked in the trace here.
    QYSeam::QYGraphicsResourceUnlock(nullptr);
}

// The main thread holds a write lock while a second thread asks for a read lock, which must not
// return until the main thread unlocks; released turns true only just before that unlock, so a
// lock that returned early would store false into sawRelease.
TEST_F(GraphicsSeam, ALockWaitsUntilTheHolderUnlocks) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned texture(QYRecordingGraphicsNewTexture(device.get()));
    QYSeam::QYGraphicsResourceLock(texture.get(), true);

    // Both flags are atomic because the waiter thread and the test thread read and write them at
    // the same time.
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    std::thread waiter([&] {
        QYSeam::QYGraphicsResourceLock(texture.get(), false);
        sawRelease = released.load();
        QYSeam::QYGraphicsResourceUnlock(texture.get());
    });
    // The lock is traced before it spins, so the waiter is at the lock word from here on.
    while (graphicsServicesTrace().find("QYGraphicsResourceLock(QYRecordingTexture, read)") ==
           std::string::npos)
        std::this_thread::yield();
    // The extra yields give a lock that wrongly did not wait the chance to return before released
    // is set; they make such a fault likely to show, not certain.
    for (int turn = 0; turn < 100; ++turn)
        std::this_thread::yield();
    // released must become true before the unlock; set after it, a correct waiter could read false
    // and the check would fail.
    released = true;
    QYSeam::QYGraphicsResourceUnlock(texture.get());
    // Joining before the check makes sawRelease final, and keeps the thread from touching the
    // texture after its owner releases it at scope end.
    waiter.join();
    EXPECT_TRUE(sawRelease);
}

// The cases run in order on one target, so each is compared with the values the previous case
// left. The fourth case commits the default scale 2, and the fifth passes 0 again, which still
// differs from the stored 2 and so commits once more.
TEST_F(GraphicsSeam, SetSizeActsOnlyWhenAValueDiffers) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned target = newSizedTarget(device.get());

    // The same width, height and scale that newSizedTarget used leave the trace empty, with not
    // even a line for the call itself.
    QYSeam::QYRenderTargetSetSize(target.get(), 1280, 720, 2.0f);
    EXPECT_EQ(graphicsServicesTrace(), "");

    // commit holds only the start of the expected line, so the search ignores the formats and
    // multisample that follow.
    struct Case {
        uint32_t width, height;
        float scale;
        const char* commit;
    };
    // A scale of 0 is compared as given, so it differs from the default scale it stands for.
    const Case cases[] = {
        {1281, 720, 2.0f, "commit(QYRecordingRenderTarget, 1281x720, scale 2"},
        {1281, 721, 2.0f, "commit(QYRecordingRenderTarget, 1281x721, scale 2"},
        {1281, 721, 1.5f, "commit(QYRecordingRenderTarget, 1281x721, scale 1.5"},
        {1281, 721, 0.0f, "commit(QYRecordingRenderTarget, 1281x721, scale 2"},
        {1281, 721, 0.0f, "commit(QYRecordingRenderTarget, 1281x721, scale 2"},
    };
    for (const Case& c : cases) {
        // Clearing before each case matters because the fourth and fifth cases expect the same
        // text; without it the fifth would pass on the fourth case's commit even if no commit
        // happened.
        QYRecordingGraphicsClearTrace();
        QYSeam::QYRenderTargetSetSize(target.get(), c.width, c.height, c.scale);
        EXPECT_NE(graphicsServicesTrace().find(c.commit), std::string::npos)
            << c.width << " " << c.height << " " << c.scale;
    }
    // A null target must simply be ignored without a crash.
    QYSeam::QYRenderTargetSetSize(nullptr, 1, 1, 1.0f);
}

// Each round write-locks, applies an 8 x 8 size with the given scale and clears the trace before
// unlocking, so only that unlock's commit is searched. 0, float epsilon itself (1.1920929e-7) and
// -1 all store the default 2, while 2.4e-7, about twice epsilon, is kept as given.
TEST_F(GraphicsSeam, AScaleNotAboveFloatEpsilonIsTheDevicesDefault) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned target(QYSeam::QYGraphicsDeviceNewRenderTarget(device.get()));
    struct Case {
        float given;
        const char* stored;
    };
    // The trailing comma in each expected text keeps "scale 2," from matching inside "scale
    // 2.4e-07,".
    const Case cases[] = {
        {0.0f, "scale 2,"},          {1.1920929e-7f, "scale 2,"}, {-1.0f, "scale 2,"},
        {2.4e-7f, "scale 2.4e-07,"}, {1.5f, "scale 1.5,"},
    };
    for (const Case& c : cases) {
        QYSeam::QYGraphicsResourceLock(target.get(), true);
        QYSeam::QYRenderTargetApplySize(target.get(), 8, 8, c.given);
        // The clear comes after ApplySize and before the unlock, because the commit line is
        // written at the unlock.
        QYRecordingGraphicsClearTrace();
        QYSeam::QYGraphicsResourceUnlock(target.get());
        EXPECT_NE(graphicsServicesTrace().find(c.stored), std::string::npos) << c.given;
    }
}

// Points are pixels divided by the scale: 1280 / 2 = 640 and 720 / 2 = 360.
TEST_F(GraphicsSeam, SizesAreInPixelsAndInPointsOfTheScale) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned target = newSizedTarget(device.get());
    Vector2 pixels = QYSeam::QYRenderTargetGetPixelSize(target.get());
    Vector2 points = QYSeam::QYRenderTargetGetSize(target.get());
    EXPECT_EQ(pixels.x, 1280.0f);
    EXPECT_EQ(pixels.y, 720.0f);
    EXPECT_EQ(points.x, 640.0f);
    EXPECT_EQ(points.y, 360.0f);

    // SetSize works on an unlocked target without a lock from the caller. With scale 3, 333 / 3 =
    // 111 exactly, but 1000 / 3 is not exact in float, so only x is compared with EXPECT_FLOAT_EQ.
    QYSeam::QYRenderTargetSetSize(target.get(), 1000, 333, 3.0f);
    points = QYSeam::QYRenderTargetGetSize(target.get());
    EXPECT_FLOAT_EQ(points.x, 1000.0f / 3.0f);
    EXPECT_EQ(points.y, 111.0f);

    // Null and a target never sized answer 0, not a division by a zero scale.
    GraphicsServicesOwned unsized(QYSeam::QYGraphicsDeviceNewRenderTarget(device.get()));
    // The same four zero checks run on both a null target and a target that was created but never
    // sized.
    for (void* answersZero : {static_cast<void*>(nullptr), unsized.get()}) {
        points = QYSeam::QYRenderTargetGetSize(answersZero);
        pixels = QYSeam::QYRenderTargetGetPixelSize(answersZero);
        EXPECT_EQ(points.x, 0.0f);
        EXPECT_EQ(points.y, 0.0f);
        EXPECT_EQ(pixels.x, 0.0f);
        EXPECT_EQ(pixels.y, 0.0f);
    }
}

// The test's own reference to the texture is released right after attaching it, so the later
// checks on that pointer can only pass if the target holds a reference of its own.
TEST_F(GraphicsSeam, AttachedTexturesAreRetainedAndSizedToTheTarget) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned target = newSizedTarget(device.get());
    void* texture = QYRecordingGraphicsNewTexture(device.get());
    QYSeam::QYRenderTargetSetColorTexture(target.get(), 2, texture);
    // The target keeps the texture alive after the caller's release.
    KZRelease(texture);
    // Still being a texture that answers its device shows the object outlived the caller's
    // release.
    EXPECT_TRUE(KZIsKindOfClass(texture, QYSeam::QYTextureClass()));
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(texture), device.get());
    // Setting a null texture takes the texture out of the colour slot before the target is
    // released at scope end.
    QYSeam::QYRenderTargetSetColorTexture(target.get(), 1, nullptr);
}

// What the runtime's error channel wrote while a test held it.
std::string errors;
// Error callback that formats each message into a 512-byte buffer and appends it to errors.
// vsnprintf truncates a longer message but still ends it with a null, and it returns the length
// the full message would have had.
int recordError(const char* format, va_list arguments) {
    char line[512];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    errors += line;
    return length;
}

// The device is of the Vulkan kind, so the target it hands out is a Vulkan recording target. Each
// of the four calls gets a receiver of the wrong class: the reported mismatches must appear on the
// error channel, the queries that return a pointer must answer null, and no state may change.
TEST_F(GraphicsSeam, AReceiverOfAnotherClassIsReportedAndLeftAlone) {
    GraphicsServicesOwned device = newDevice(QYRecordingRenderTargetKind::Vulkan);
    GraphicsServicesOwned texture(QYRecordingGraphicsNewTexture(device.get()));
    GraphicsServicesOwned target = newSizedTarget(device.get());
    // errors is shared by all tests in this file, so it is emptied before the callback starts
    // appending to it.
    errors.clear();
    KZSetErrorCallback(recordError);
    QYSeam::QYRenderTargetSetSize(texture.get(), 10, 10, 1.0f);
    QYSeam::QYDX12RenderTargetSetFullscreen(target.get(), true, true);
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(device.get()), nullptr);
    EXPECT_EQ(QYSeam::QYGraphicsDeviceNewRenderTarget(texture.get()), nullptr);
    // The callback is removed before the checks, so later runtime errors do not keep growing
    // errors.
    KZSetErrorCallback(nullptr);

    EXPECT_NE(errors.find("Expected kind of class QYRecordingRenderTarget, received QYRecordingTexture"),
              std::string::npos);
    EXPECT_NE(errors.find("Expected kind of class QYRecordingDX12RenderTarget, received "
                          "QYRecordingVulkanRenderTarget"),
              std::string::npos);
    // The rejected DX12 call did not make the Vulkan target fullscreen, and the DX12 query on a
    // target of another class answers false.
    EXPECT_FALSE(QYSeam::QYDX12RenderTargetIsFullscreen(target.get()));
    EXPECT_FALSE(QYSeam::QYVulkanRenderTargetIsFullscreen(target.get()));
    // newSizedTarget cleared the trace, so this covers only the rejected calls: the size setter
    // given the texture committed nothing.
    EXPECT_EQ(graphicsServicesTrace().find("commit"), std::string::npos);
}

// Resources from two devices each answer the device that made them, whether they were made by the
// recording helpers or by the seam wrappers. A shader is of the shader class but not of the
// texture class.
TEST_F(GraphicsSeam, ResourcesAnswerTheDeviceThatCreatedThem) {
    GraphicsServicesOwned first = newDevice();
    GraphicsServicesOwned second = newDevice();
    GraphicsServicesOwned texture(QYRecordingGraphicsNewTexture(first.get()));
    GraphicsServicesOwned shader(QYRecordingGraphicsNewShader(second.get()));
    GraphicsServicesOwned target(QYSeam::QYGraphicsDeviceNewRenderTarget(second.get()));
    GraphicsServicesOwned vertices(QYSeam::QYGraphicsDeviceNewVertexBuffer(first.get(), 5));
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(texture.get()), first.get());
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(shader.get()), second.get());
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(target.get()), second.get());
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(vertices.get()), first.get());
    EXPECT_EQ(QYSeam::QYGraphicsResourceGetDevice(nullptr), nullptr);
    EXPECT_TRUE(KZIsKindOfClass(shader.get(), QYSeam::QYShaderClass()));
    EXPECT_FALSE(KZIsKindOfClass(shader.get(), QYSeam::QYTextureClass()));
}

// Every target is a recording render target, but only a Vulkan-kind device makes one of the Vulkan
// class and only a DX12-kind device one of the DX12 class; a Plain device makes one of neither.
TEST_F(GraphicsSeam, TheDeviceHandsOutTheKindOfTargetChosen) {
    struct Case {
        QYRecordingRenderTargetKind kind;
        bool vulkan;
        bool dx12;
    };
    const Case cases[] = {
        {QYRecordingRenderTargetKind::Vulkan, true, false},
        {QYRecordingRenderTargetKind::DX12, false, true},
        {QYRecordingRenderTargetKind::Plain, false, false},
    };
    for (const Case& c : cases) {
        GraphicsServicesOwned device = newDevice(c.kind);
        GraphicsServicesOwned target(QYSeam::QYGraphicsDeviceNewRenderTarget(device.get()));
        EXPECT_EQ(KZIsKindOfClass(target.get(), QYSeam::QYVulkanRenderTargetClass()), c.vulkan);
        EXPECT_EQ(KZIsKindOfClass(target.get(), QYSeam::QYDX12RenderTargetClass()), c.dx12);
        EXPECT_TRUE(KZIsKindOfClass(target.get(), QYRecordingRenderTargetClass()));
    }
    // Each kind has a name of its own, so the real back-end classes can still register theirs.
    EXPECT_STREQ(KZStringGetCStringPtr(KZGetClassName(QYSeam::QYVulkanRenderTargetClass())),
                 "QYRecordingVulkanRenderTarget");
    EXPECT_STREQ(KZStringGetCStringPtr(KZGetClassName(QYSeam::QYDX12RenderTargetClass())),
                 "QYRecordingDX12RenderTarget");
}

// Fullscreen state is kept per target and per back end. The DX12 target stays windowed while the
// Vulkan one is fullscreen, and it becomes fullscreen only through its own setter.
TEST_F(GraphicsSeam, EachBackEndKeepsTheFullscreenStateOfItsOwnTargets) {
    GraphicsServicesOwned vulkanDevice = newDevice(QYRecordingRenderTargetKind::Vulkan);
    GraphicsServicesOwned dx12Device = newDevice(QYRecordingRenderTargetKind::DX12);
    GraphicsServicesOwned vulkan(QYSeam::QYGraphicsDeviceNewRenderTarget(vulkanDevice.get()));
    GraphicsServicesOwned dx12(QYSeam::QYGraphicsDeviceNewRenderTarget(dx12Device.get()));

    const QYVulkanWindowRecord window{0, nullptr, reinterpret_cast<HWND>(0x10)};
    QYSeam::QYVulkanRenderTargetSetWindow(vulkan.get(), &window);
    QYSeam::QYVulkanRenderTargetSetFullscreen(vulkan.get(), true, true);
    QYSeam::QYDX12RenderTargetSetWindow(dx12.get(), reinterpret_cast<HWND>(0x20));
    EXPECT_TRUE(QYSeam::QYVulkanRenderTargetIsFullscreen(vulkan.get()));
    EXPECT_FALSE(QYSeam::QYDX12RenderTargetIsFullscreen(dx12.get()));
    QYSeam::QYDX12RenderTargetSetFullscreen(dx12.get(), true, true);
    EXPECT_TRUE(QYSeam::QYDX12RenderTargetIsFullscreen(dx12.get()));
    QYSeam::QYVulkanRenderTargetSetFullscreen(vulkan.get(), false, true);
    EXPECT_FALSE(QYSeam::QYVulkanRenderTargetIsFullscreen(vulkan.get()));

    // With a null receiver the setters do nothing and the queries answer false.
    QYSeam::QYVulkanRenderTargetSetFullscreen(nullptr, true, true);
    QYSeam::QYDX12RenderTargetSetWindow(nullptr, nullptr);
    EXPECT_FALSE(QYSeam::QYVulkanRenderTargetIsFullscreen(nullptr));
    EXPECT_FALSE(QYSeam::QYDX12RenderTargetIsFullscreen(nullptr));
}

// Asking twice for a selector returns the same pointer. The slot counts 14, 4 and 1 are fixed in
// the checks, so a change to the number of slots in either interface, or to the message, must be
// matched here.
TEST_F(GraphicsSeam, TheSharedSelectorsHaveTheirNamesSlotsAndLines) {
    KZSelector* renderer = KZSelector_QYRenderer();
    EXPECT_EQ(renderer, KZSelector_QYRenderer());
    EXPECT_STREQ(KZStringGetCStringPtr(renderer->name), "QYRenderer");
    EXPECT_EQ(renderer->methodCount, 14u);
    EXPECT_EQ(renderer->cacheLine, 0u);

    KZSelector* instance = KZSelector_QYRenderInstance();
    EXPECT_STREQ(KZStringGetCStringPtr(instance->name), "QYRenderInstance");
    EXPECT_EQ(instance->methodCount, 4u);
    EXPECT_EQ(instance->cacheLine, 0u);

    KZSelector* message = QYNewRenderInstance();
    EXPECT_EQ(message, QYNewRenderInstance());
    EXPECT_STREQ(KZStringGetCStringPtr(message->name), "QYNewRenderInstance");
    EXPECT_EQ(message->methodCount, 1u);
}

// The renderer's interface slots are called directly rather than through the seam wrappers, so the
// trace holds only the slots' own lines. Creating the renderer was traced before newSizedTarget
// cleared the trace, so that line is gone too.
TEST_F(GraphicsSeam, TheRecordingRendererAnswersThePassSlots) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned renderer(QYSeam::QYGraphicsDeviceNewRenderer(device.get(), 2));
    GraphicsServicesOwned target = newSizedTarget(device.get());
    // KZGetInterface gives back an untyped pointer that is cast to the renderer interface with no
    // null check; the test relies on the recording renderer implementing it.
    auto* slots =
        reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer.get(), KZSelector_QYRenderer()));

    EXPECT_TRUE(slots->beginPass(renderer.get(), target.get(), 0, nullptr));
    slots->endPass(renderer.get());
    EXPECT_EQ(graphicsServicesTrace(), "beginPass(QYRecordingRenderTarget, 0, null)\nendPass\n");
}

// One empty frame is one frame with one pass. The colour handed in, 1 0.5 0.25 1, is not used: the
// pass clears to colour 0 0 0 0, depth 1 and stencil 0. With a null renderer only the wrapper's
// own line is traced, and no frame is begun.
TEST_F(GraphicsSeam, AnEmptyFrameClearsEverythingInOnePass) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned renderer(QYSeam::QYGraphicsDeviceNewRenderer(device.get(), 0));
    GraphicsServicesOwned target = newSizedTarget(device.get());
    const Vector4 unread{1.0f, 0.5f, 0.25f, 1.0f};
    QYSeam::QYRendererRenderEmptyFrame(renderer.get(), target.get(), &unread);
    EXPECT_EQ(graphicsServicesTrace(),
              "QYRendererRenderEmptyFrame(QYRecordingRenderer, QYRecordingRenderTarget)\n"
              "beginFrame(QYRecordingRenderTarget)\n"
              "beginPass(QYRecordingRenderTarget, 0, clears 0x111 colour 0 0 0 0 depth 1 stencil 0)\n"
              "endPass\n"
              "endFrame\n");
    QYRecordingGraphicsClearTrace();
    QYSeam::QYRendererRenderEmptyFrame(nullptr, target.get(), &unread);
    EXPECT_EQ(graphicsServicesTrace(), "QYRendererRenderEmptyFrame(null, QYRecordingRenderTarget)\n");
}

// The first pause on a new renderer answers 1 and the matching unpause answers -1.
TEST_F(GraphicsSeam, PausesNestAndDrawsAreCounted) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned renderer(QYSeam::QYGraphicsDeviceNewRenderer(device.get(), 0));
    EXPECT_EQ(QYSeam::QYRendererPauseStatistics(renderer.get(), true), 1);
    EXPECT_EQ(QYSeam::QYRendererPauseStatistics(renderer.get(), false), -1);

    GraphicsServicesOwned shader(QYRecordingGraphicsNewShader(device.get()));
    GraphicsServicesOwned vertices(QYSeam::QYGraphicsDeviceNewVertexBuffer(device.get(), 5));
    GraphicsServicesOwned mesh(
        QYSeam::QYGraphicsDeviceNewRenderMesh(device.get(), 4, vertices.get(), nullptr, shader.get()));
    // With no index buffer, the last values 6 and 3 of the two submeshes add up to the 9 counted
    // vertices and, at three to a triangle, give 2 + 1 = 3 triangles; there are two submeshes and
    // so two draw calls.
    const QYSubmesh submeshes[] = {{4, 0, 6}, {4, 6, 3}};
    QYSeam::QYRenderMeshSetSubmeshes(mesh.get(), submeshes, 2);
    // The handler is used without a null check. Passing nullptr as the shader instance leaves the
    // mesh to make one for the new instance.
    KZMsgHandler* handler = KZGetMsgHandler(mesh.get(), QYNewRenderInstance());
    GraphicsServicesOwned instance(
        reinterpret_cast<void*>(handler->method(mesh.get(), QYNewRenderInstance(), nullptr)));
    auto* slots = reinterpret_cast<QYRenderInstanceInterface*>(
        KZGetInterface(instance.get(), KZSelector_QYRenderInstance()));
    slots->draw(instance.get(), renderer.get());

    QYRendererStatistics current{};
    // The size of the caller's struct is passed along with it. A null renderer answers false.
    ASSERT_TRUE(QYSeam::QYRendererGetStatistics(renderer.get(), &current, nullptr, sizeof current));
    EXPECT_EQ(current.drawCalls, 2u);
    EXPECT_EQ(current.vertices, 9u);
    EXPECT_EQ(current.triangles, 3u);
    EXPECT_FALSE(QYSeam::QYRendererGetStatistics(nullptr, &current, nullptr, sizeof current));
}

// A mesh keeps the buffers it was made with and makes instances of itself through the
// QYNewRenderInstance message.
TEST_F(GraphicsSeam, AMeshMakesInstancesOfItselfWithAShaderInstance) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned shader(QYRecordingGraphicsNewShader(device.get()));
    GraphicsServicesOwned vertices(QYSeam::QYGraphicsDeviceNewVertexBuffer(device.get(), 5));
    GraphicsServicesOwned indices(QYSeam::QYGraphicsDeviceNewIndexBuffer(device.get(), 5));
    GraphicsServicesOwned mesh(
        QYSeam::QYGraphicsDeviceNewRenderMesh(device.get(), 4, vertices.get(), indices.get(), shader.get()));
    EXPECT_EQ(QYSeam::QYRenderMeshGetVertexBuffer(mesh.get()), vertices.get());
    EXPECT_EQ(QYSeam::QYRenderMeshGetIndexBuffer(mesh.get()), indices.get());

    KZMsgHandler* handler = nullptr;
    // KZQueryMsgHandler reports with its result whether the mesh answers the message, and fills
    // handler when it does.
    ASSERT_TRUE(KZQueryMsgHandler(mesh.get(), QYNewRenderInstance(), &handler));
    GraphicsServicesOwned first(
        reinterpret_cast<void*>(handler->method(mesh.get(), QYNewRenderInstance(), nullptr)));
    auto* slots = reinterpret_cast<QYRenderInstanceInterface*>(
        KZGetInterface(first.get(), KZSelector_QYRenderInstance()));
    void* shaderInstance = slots->shaderInstance(first.get());
    ASSERT_NE(shaderInstance, nullptr);
    EXPECT_EQ(QYSeam::QYRenderMeshInstanceGetMesh(first.get()), mesh.get());
    // Both the instance's mesh and its render object are the mesh that made it.
    EXPECT_EQ(slots->renderObject(first.get()), mesh.get());

    // Given a shader instance, the new instance shares it.
    GraphicsServicesOwned second(
        reinterpret_cast<void*>(handler->method(mesh.get(), QYNewRenderInstance(), shaderInstance)));
    EXPECT_EQ(slots->shaderInstance(second.get()), shaderInstance);

    QYRecordingGraphicsClearTrace();
    // The matrix is all zeros, and its values do not appear in the trace; only the name, the bind
    // and the last argument do.
    float matrix[16] = {};
    QYSeam::QYShaderInstanceSetNumberValue(shaderInstance, "modelViewProjectionMatrix",
                                           QYSeam::QYShaderBindModelViewProjectionMatrix, matrix, 0x98004004);
    EXPECT_EQ(graphicsServicesTrace(),
              "QYShaderInstanceSetNumberValue(QYRecordingShaderInstance, modelViewProjectionMatrix, "
              "QYShaderBindModelViewProjectionMatrix, 0x98004004)\n");
}

// The buffer is sized for 3 streams of 4 vertices. A stream index of 3 is past that count, so the
// stream is not kept and has no writable data.
TEST_F(GraphicsSeam, VertexBuffersHoldTheirStreams) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned buffer(QYSeam::QYGraphicsDeviceNewVertexBuffer(device.get(), 5));
    QYSeam::QYGraphicsResourceLock(buffer.get(), true);
    QYSeam::QYVertexBufferSetSize(buffer.get(), 3, 4);
    QYSeam::QYVertexBufferSetStreamData(buffer.get(), 0, "position", 0x218, nullptr);
    QYSeam::QYVertexBufferSetStreamData(buffer.get(), 1, "color", 0x10010410, nullptr);
    const float texcoords[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The data object owns its own copy of texcoords; the test releases it through its owner at
    // scope end.
    GraphicsServicesOwned data(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), texcoords, sizeof texcoords));
    QYSeam::QYVertexBufferSetStreamData(buffer.get(), 2, "texcoord", 0x50000218, data.get());
    QYSeam::QYVertexBufferSetStreamData(buffer.get(), 3, "beyond", 0x218, nullptr);

    EXPECT_EQ(QYSeam::QYVertexBufferGetVertexCount(buffer.get()), 4u);
    // Writable bytes span vertex count x stride, so the whole stream can be written.
    auto* positions = static_cast<float*>(QYSeam::QYVertexBufferGetMutableStreamData(buffer.get(), 0));
    ASSERT_NE(positions, nullptr);
    // The 8 floats written cover 4 vertices at two floats each; writing the whole stream relies on
    // storage spanning vertex count times stride.
    for (int index = 0; index < 8; ++index)
        positions[index] = static_cast<float>(index);
    auto* colors = static_cast<uint32_t*>(QYSeam::QYVertexBufferGetMutableStreamData(buffer.get(), 1));
    ASSERT_NE(colors, nullptr);
    // Index 3 is the fourth and last vertex of the colour stream.
    colors[3] = 0xFFFFFFFFu;
    // Asking again gives the same pointer, so data written earlier stays in place.
    EXPECT_EQ(QYSeam::QYVertexBufferGetMutableStreamData(buffer.get(), 0), positions);
    const auto* copied =
        static_cast<const float*>(QYSeam::QYVertexBufferGetMutableStreamData(buffer.get(), 2));
    ASSERT_NE(copied, nullptr);
    // The third stream starts with the 32 bytes of the given data.
    EXPECT_EQ(std::memcmp(copied, texcoords, sizeof texcoords), 0);
    EXPECT_EQ(QYSeam::QYVertexBufferGetMutableStreamData(buffer.get(), 3), nullptr);
    QYSeam::QYGraphicsResourceUnlock(buffer.get());
    // The commit counts the 3 streams kept, not the rejected fourth.
    EXPECT_NE(graphicsServicesTrace().find("commit(QYRecordingVertexBuffer, 3 streams, 4 vertices)\n"),
              std::string::npos);

    // A stream count of 0 drops the streams and keeps the vertex count.
    QYSeam::QYVertexBufferSetSize(buffer.get(), 0, 9);
    EXPECT_EQ(QYSeam::QYVertexBufferGetVertexCount(buffer.get()), 4u);
    EXPECT_EQ(QYSeam::QYVertexBufferGetMutableStreamData(buffer.get(), 0), nullptr);
}

// With a count of 6 and no data, the buffer still gives writable storage, and writing index 5, the
// last one, stays inside it.
TEST_F(GraphicsSeam, IndexBuffersHoldTheirIndices) {
    GraphicsServicesOwned device = newDevice();
    GraphicsServicesOwned buffer(QYSeam::QYGraphicsDeviceNewIndexBuffer(device.get(), 5));
    QYSeam::QYIndexBufferSetData(buffer.get(), 0x40013, 6, nullptr);
    EXPECT_EQ(QYSeam::QYIndexBufferGetCount(buffer.get()), 6u);
    auto* indices = static_cast<uint32_t*>(QYSeam::QYIndexBufferGetMutableData(buffer.get()));
    ASSERT_NE(indices, nullptr);
    indices[5] = 77;

    // A count of 0 follows from the data: 100 bytes of 16-bit indices are 50.
    uint8_t bytes[100] = {};
    bytes[99] = 9;
    GraphicsServicesOwned data(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes, sizeof bytes));
    QYSeam::QYIndexBufferSetData(buffer.get(), 0x20011, 0, data.get());
    // Byte 99, the last of the 100 given, is readable through the buffer's data, so the whole data
    // reached the buffer.
    EXPECT_EQ(QYSeam::QYIndexBufferGetCount(buffer.get()), 50u);
    EXPECT_EQ(static_cast<uint8_t*>(QYSeam::QYIndexBufferGetMutableData(buffer.get()))[99], 9);
    EXPECT_EQ(QYSeam::QYIndexBufferGetCount(nullptr), 0u);
}

// The expected point agrees with 0.5 × 100 + 10 = 60 and -1 × 50 - 5 = -55, while the ray starts
// at the mapping's 3 in z and points along its 0 1 0.
TEST_F(GraphicsSeam, TheCameraMapsWindowSpaceUntilToldToFail) {
    GraphicsServicesOwned camera(QYRecordingGraphicsNewCamera());
    const QYRecordingCameraMapping mapping{{100.0f, 50.0f}, {10.0f, -5.0f}, 3.0f, {0.0f, 1.0f, 0.0f}};
    QYRecordingCameraSetMapping(camera.get(), &mapping);

    Vector2 world{};
    ASSERT_TRUE(QYSeam::QYRenderCameraScreenToWorldPoint(camera.get(), Vector2{0.5f, -1.0f}, &world));
    EXPECT_EQ(world.x, 60.0f);
    EXPECT_EQ(world.y, -55.0f);
    Ray3 ray{};
    ASSERT_TRUE(QYSeam::QYRenderCameraScreenToWorldRay(camera.get(), Vector2{0.5f, -1.0f}, &ray));
    EXPECT_EQ(ray.originX, 60.0f);
    EXPECT_EQ(ray.originY, -55.0f);
    EXPECT_EQ(ray.originZ, 3.0f);
    EXPECT_EQ(ray.directionY, 1.0f);

    // A failing camera answers false and leaves the output untouched, so world keeps the 1.0 set
    // just before; a null camera also answers false.
    QYRecordingCameraSetFailing(camera.get(), true);
    world = Vector2{1.0f, 2.0f};
    EXPECT_FALSE(QYSeam::QYRenderCameraScreenToWorldPoint(camera.get(), Vector2{0.5f, -1.0f}, &world));
    EXPECT_FALSE(QYSeam::QYRenderCameraScreenToWorldRay(camera.get(), Vector2{0.5f, -1.0f}, &ray));
    EXPECT_EQ(world.x, 1.0f);
    EXPECT_FALSE(QYSeam::QYRenderCameraScreenToWorldPoint(nullptr, Vector2{0.5f, -1.0f}, &world));
    EXPECT_FALSE(QYSeam::QYRenderCameraScreenToWorldRay(nullptr, Vector2{0.5f, -1.0f}, &ray));
}

// An installed table answers every wrapper; removing it brings the recording default back.
bool installedIsFullscreen(void*) {
    return true;
}

// The recording table is copied so that every other entry keeps its default, and one entry is
// replaced. The table is installed by address, as the equality check shows, so it must stay alive
// while it is installed; it is removed before the test returns.
TEST_F(GraphicsSeam, WrappersGoThroughTheInstalledTable) {
    QYGraphicsServices services = *QYRecordingGraphicsServices();
    services.QYVulkanRenderTargetIsFullscreen = installedIsFullscreen;
    QYInstallGraphicsServices(&services);
    EXPECT_EQ(QYGetGraphicsServices(), &services);
    EXPECT_TRUE(QYSeam::QYVulkanRenderTargetIsFullscreen(nullptr));
    QYInstallGraphicsServices(nullptr);
    EXPECT_EQ(QYGetGraphicsServices(), QYRecordingGraphicsServices());
    EXPECT_FALSE(QYSeam::QYVulkanRenderTargetIsFullscreen(nullptr));
}

} // namespace
