// The Direct3D 12 render target on the stand-in device and the Win32 stand-in's headless windows:
// the window's swap chain, frames and presentation, rebuilding after the renderer is idle, the
// zero-sized window, fullscreen both ways, offscreen cube and multisampled targets with their
// passes, the creation failures, eviction, and the seam the window controller reaches it through.
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts exact matches of the name in the D3D12StandInCalls log. The log is cleared only by
// D3D12StandInReset in SetUp, TearDown and the per-case reset, so a count covers every frame of
// the test so far, not just the last frame.
size_t renderTargetCallCount(const std::string& name) {
    const auto calls = D3D12StandInCalls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
}

// A renderer that only counts how often a target waited for it, and how many swap-chain resizes
// had happened by its last wait.
struct CountingRenderer {
    // The KZObject header comes first, so the pointer KZAlloc returns is both the runtime object
    // and the CountingRenderer; the class definition passes sizeof(CountingRenderer) as the
    // instance size so that the two counters fit behind the header.
    KZObject header;
    uint32_t waits;
    size_t resizesAtWait;
};

// Installed as the renderer's waitUntilIdle. It snapshots the ResizeBuffers count at the moment of
// the wait. In the resize test a value of 0 here, against a final count of 1, proves the target
// waited before it resized.
void countWait(void* renderer) {
    auto* counting = static_cast<CountingRenderer*>(renderer);
    counting->waits++;
    counting->resizesAtWait = renderTargetCallCount("IDXGISwapChain::ResizeBuffers");
}

// Runs as the installer of the lazy class. It builds a QYRenderer interface whose only filled
// entry is waitUntilIdle, installs it on the class, then drops the local reference.
void installRendererInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderer());
    reinterpret_cast<QYRendererInterface*>(interface)->waitUntilIdle = countWait;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// The class is built on first use and kept in the function statics for the rest of the process, so
// every test shares one renderer class.
KZClass* countingRendererClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "DX12TargetTestRenderer", KZObjectClass, sizeof(CountingRenderer), 0, nullptr, nullptr,
        installRendererInterface};
    return KZGetLazyClass(&lazy, definition);
}

// The window class needs a procedure; every message gets default handling, so window state changes
// only through the calls that the target and the tests make.
LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// True if any recorded report has both the level and the code. makeDevice clears the recorder, so
// only reports made after the device was created can match.
bool renderTargetReported(uint32_t level, uint32_t code) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code) return true;
    }
    return false;
}

// Returns the text of the first report with the code, or an empty string when there is none, so a
// missing report fails the text comparison instead of crashing.
std::string reportText(uint32_t code) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.code == code) return report.text;
    }
    return {};
}

// Win32HeadlessTakeCalls drains the log, so the calls of other windows are dropped and a second
// call returns only newer calls. The tests drain the log once before the step they inspect, so
// setup calls are not counted.
std::vector<std::string> windowCalls(HWND window) {
    std::vector<std::string> calls;
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls()) {
        if (call.window == window) calls.push_back(call.call);
    }
    return calls;
}

// SDL's offscreen video driver for the guard's scope.
class OffscreenVideoDriver {
public:
    // Overwrites any current value; the destructor removes the variable rather than restoring an
    // earlier one. Copying is deleted so only one guard unsets it.
    OffscreenVideoDriver() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    ~OffscreenVideoDriver() { unsetenv("SDL_VIDEODRIVER"); }
    OffscreenVideoDriver(const OffscreenVideoDriver&) = delete;
    OffscreenVideoDriver& operator=(const OffscreenVideoDriver&) = delete;
};

// Each test gets its own device, encoder, counting renderer and object list. Every object made
// through the helpers is pushed to objects, so TearDown releases it even when an assertion ends
// the test early.
class DX12RenderTarget : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first so that call logs, forced failures and presentations from an
        // earlier test cannot leak in. One adapter with a name and LUID is then offered for the
        // device to pick.
        D3D12StandInReset();
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        D3D12StandInAdapter adapter;
        adapter.name = u"Target Test GPU";
        adapter.luid = {0x72, 0};
        D3D12StandInSetAdapters({adapter});
    }

    void TearDown() override {
        // Objects made from the device (targets, textures, renderer) are released before the
        // encoder and the device, and the Win32 back end stops only after that. The violation
        // check then sees every release the targets made.
        for (void* object : objects)
            KZRelease(object);
        KZRelease(encoder);
        KZRelease(device);
        Win32StopBackEnd();
        // The streamed message is evaluated only when the expectation fails, that is when the list
        // is not empty, so front() is never called on an empty list.
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    // The device after the stand-in's controls are set (tearing is read at creation).
    void makeDevice(bool tearing = false) {
        D3D12StandInSetTearing(tearing);
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        // Default config, then Init on freshly allocated memory. The encoder is built on this
        // device, and the frame record below ties the counting renderer and the encoder together
        // for every runFrame and runPass.
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        encoder = QYDX12RenderCommandEncoderInit(KZAlloc(QYDX12RenderCommandEncoderClass(), 0), device);
        ASSERT_NE(encoder, nullptr);
        renderer = static_cast<CountingRenderer*>(KZAlloc(countingRendererClass(), 0));
        objects.push_back(renderer);
        // The frame serial starts at 1; runFrame raises it after each presented frame, and runPass
        // leaves it unchanged.
        frame = {reinterpret_cast<QYRenderer*>(renderer), encoder, 1};
        // Cleared after device creation, so the empty-report checks in each test ignore anything
        // the device reported while starting.
        QYReportRecorderClear();
    }

    // The style default is the value the fullscreen tests check is cleared on entry and restored
    // on leaving. The class is registered again for each window; only the window creation is
    // checked.
    HWND makeWindow(int x, int y, int width, int height, DWORD style = 0x00CF0000) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.lpszClassName = u"DX12TargetTestWindow";
        RegisterClassExW(&windowClass);
        HWND window = CreateWindowExW(0, u"DX12TargetTestWindow", u"", style, x, y, width, height, nullptr,
                                      nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }

    QYDX12RenderTarget* newTarget() {
        // A null target is not pushed, so TearDown never releases null from this list; callers
        // still dereference the result.
        auto* target = static_cast<QYDX12RenderTarget*>(QYGraphicsDeviceNewRenderTarget(&device->base));
        if (target != nullptr) objects.push_back(target);
        return target;
    }

    // All settings are made inside one write lock, so the target sees size, colour format and
    // sample level together. The colour texture is null because a window target draws into its
    // swap chain's back buffers.
    QYDX12RenderTarget* windowTarget(HWND window, uint32_t width, uint32_t height, uint32_t level = 0) {
        QYDX12RenderTarget* target = newTarget();
        QYGraphicsResourceLockForWriting(&target->base.base);
        QYDX12RenderTargetSetWindow(target, window);
        QYRenderTargetApplySize(&target->base, width, height, 1.0f);
        QYRenderTargetSetColorTexture(&target->base, QYAttachmentFormatRGBA8, nullptr);
        QYRenderTargetSetMultisampleLevel(&target->base, level);
        QYGraphicsResourceUnlock(&target->base.base);
        return target;
    }

    QYDX12Texture* newTexture() {
        // The texture is kept in objects so that TearDown releases it after the target that refers
        // to it.
        auto* texture = static_cast<QYDX12Texture*>(QYGraphicsDeviceNewTexture(&device->base, 0));
        objects.push_back(texture);
        return texture;
    }

    // An offscreen target with a colour texture of code 1 and optionally a depth texture of code 4.
    QYDX12RenderTarget* offscreenTarget(uint32_t width, uint32_t height, uint32_t level, bool cube,
                                        bool depth) {
        // Cube is set before sizing because a cube target is sized through ApplyCubeSize, and a
        // flat one through ApplySize. The colour and depth textures come from newTexture, so the
        // target's buffers become visible through them.
        QYDX12RenderTarget* target = newTarget();
        QYGraphicsResourceLockForWriting(&target->base.base);
        QYRenderTargetSetCube(&target->base, cube);
        if (cube) {
            QYRenderTargetApplyCubeSize(&target->base, width, height, 1.0f);
        } else {
            QYRenderTargetApplySize(&target->base, width, height, 1.0f);
        }
        QYRenderTargetSetColorTexture(&target->base, QYAttachmentFormatRGBA8, &newTexture()->base);
        if (depth)
            QYRenderTargetSetDepthTexture(&target->base, QYAttachmentFormatDepth32f, &newTexture()->base);
        QYRenderTargetSetMultisampleLevel(&target->base, level);
        QYGraphicsResourceUnlock(&target->base.base);
        return target;
    }

    // Close, execute, signal and then a CPU wait on the fence, so the GPU has finished the pass
    // before the next step reads or presents its results. A failed close returns only from this
    // helper.
    void submit() {
        ASSERT_TRUE(QYDX12CommandEncoderClose(&encoder->base));
        QYDX12CommandEncoderExecute(&encoder->base);
        QYDX12CommandEncoderSignal(&encoder->base);
        QYDX12CommandEncoderWait(&encoder->base);
    }

    // One frame as the renderer drives it: begin, a clear of the pass to the colour, end, submit,
    // present. False when the frame failed to begin (nothing is submitted then).
    bool runFrame(QYDX12RenderTarget* target, float red = 0.0f) {
        EXPECT_TRUE(QYDX12CommandEncoderBegin(&encoder->base));
        QYDX12PassRecord pass{};
        // When the frame cannot begin, the encoder is still finished so that the next Begin finds
        // it closed. No pass is recorded and frameSerial does not advance.
        if (!QYDX12RenderTargetBeginFrame(target, &frame, &pass)) {
            QYDX12CommandEncoderFinish(&encoder->base);
            return false;
        }
        // Clear flags, colour (red, 0, 0, 1), depth 1.0 and stencil 0. With RGBA8, red 1.0 shows
        // as byte 0xFF at offset 0 and alpha as 0xFF at offset 3, which the tests read back.
        QYDX12PassDescriptor clear{QYDX12PassClearColor, {red, 0.0f, 0.0f, 1.0f}, 1.0f, 0};
        QYDX12RenderCommandEncoderSetTargets(encoder, &pass, &clear);
        QYDX12RenderTargetEndFrame(target, &frame, &pass);
        submit();
        // Present runs after submit has waited on the fence, so the recorded presentation holds
        // the finished clear.
        QYDX12RenderTargetPresent(target);
        frame.frameSerial++;
        return true;
    }

    // One pass on an offscreen slice, cleared to the colour.
    bool runPass(QYDX12RenderTarget* target, uint32_t slice, float red) {
        // The same flow as runFrame with BeginPass/EndPass on one slice. The depth is also
        // cleared, to 0.5, and nothing is presented because an offscreen target has no swap chain.
        EXPECT_TRUE(QYDX12CommandEncoderBegin(&encoder->base));
        QYDX12PassRecord pass{};
        if (!QYDX12RenderTargetBeginPass(target, &frame, slice, &pass)) {
            QYDX12CommandEncoderFinish(&encoder->base);
            return false;
        }
        QYDX12PassDescriptor clear{
            QYDX12PassClearColor | QYDX12PassClearDepth, {red, 0.0f, 0.0f, 1.0f}, 0.5f, 0};
        QYDX12RenderCommandEncoderSetTargets(encoder, &pass, &clear);
        QYDX12RenderTargetEndPass(target, &frame, &pass);
        submit();
        return true;
    }

    QYDX12GraphicsDevice* device = nullptr;
    QYDX12RenderCommandEncoder* encoder = nullptr;
    CountingRenderer* renderer = nullptr;
    // Passed to every BeginFrame, EndFrame, BeginPass and EndPass; it carries the counting
    // renderer, the encoder and the frame serial.
    QYDX12RenderTargetFrame frame{};
    // Owns one reference to each object made by the helpers; TearDown releases them in order of
    // creation.
    std::vector<void*> objects;
};

// Format codes map to resource, texture-view and stencil-view formats. Code 5 has a stencil view
// but no texture format, and code 8 has no resource format at all.
TEST(DX12AttachmentFormats, TheTableAndTheDepthEntryRule) {
    EXPECT_EQ(QYDX12AttachmentFormatForCode(1).resourceFormat, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(QYDX12AttachmentFormatForCode(3).textureFormat, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    EXPECT_EQ(QYDX12AttachmentFormatForCode(5).textureFormat, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(QYDX12AttachmentFormatForCode(5).stencilFormat, DXGI_FORMAT_X24_TYPELESS_G8_UINT);
    EXPECT_EQ(QYDX12AttachmentFormatForCode(7).resourceFormat, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    // Depth with stencil is read through its 24 depth bits: a typeless format is no view format.
    EXPECT_EQ(QYDX12AttachmentFormatForCode(6).textureFormat, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    EXPECT_EQ(QYDX12AttachmentFormatForCode(8).resourceFormat, DXGI_FORMAT_UNKNOWN);
    struct Case {
        uint32_t depth, stencil, entry;
    };
    // Combining depth and stencil codes: a stencil of 5 turns depth 3 into entry 6 and depth 4
    // into entry 7. A lone stencil stays 5, a lone depth keeps its own code, and none gives 0.
    for (const Case& test :
         {Case{0, 0, 0}, Case{4, 0, 4}, Case{3, 0, 3}, Case{3, 5, 6}, Case{4, 5, 7}, Case{0, 5, 5}}) {
        EXPECT_EQ(QYDX12DepthEntryCode(test.depth, test.stencil), test.entry)
            << test.depth << " " << test.stencil;
    }
}

TEST_F(DX12RenderTarget, AWindowTargetPresentsFromATwoBufferFlipDiscardSwapChain) {
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    EXPECT_TRUE(KZIsKindOfClass(target, QYDX12RenderTargetClass()));
    // Nothing is built until the first frame, so a fresh window target is not resident.
    EXPECT_FALSE(QYGraphicsResourceIsResident(&target->base.base));

    ASSERT_TRUE(runFrame(target, 1.0f));
    ASSERT_NE(target->swapChain, nullptr);
    EXPECT_TRUE(QYGraphicsResourceIsResident(&target->base.base));
    DXGI_SWAP_CHAIN_DESC1 desc{};
    ASSERT_EQ(target->swapChain->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_FLIP_DISCARD);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.Flags, uint32_t(DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH));
    // The swap chain's window association is checked right after the first frame built it.
    EXPECT_EQ(D3D12StandInWindowAssociation(window), DXGI_MWA_NO_ALT_ENTER);
    // The first build waits for nobody: there was nothing to release.
    EXPECT_EQ(renderer->waits, 0u);
    ASSERT_TRUE(runFrame(target, 0.0f));
    // The two-buffer swap chain alternates, so after two presents the current back buffer is index
    // 1.
    EXPECT_EQ(target->backBufferIndex, 1u);

    const auto presented = D3D12StandInPresentations();
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].bufferIndex, 0u);
    EXPECT_EQ(presented[1].bufferIndex, 1u);
    // Vertical sync 1 without tearing: interval 1, no flags.
    EXPECT_EQ(presented[0].syncInterval, 1u);
    EXPECT_EQ(presented[0].flags, 0u);
    // 8 x 4 pixels x 4 bytes of RGBA8 = 128 bytes. Frame 0 cleared with red 1.0 gives 0xFF first;
    // frame 1 cleared with red 0 gives 0x00 first and alpha 0xFF at byte 3.
    ASSERT_EQ(presented[0].bytes.size(), 8u * 4 * 4);
    EXPECT_EQ(presented[0].bytes[0], 0xFF);
    EXPECT_EQ(presented[1].bytes[0], 0x00);
    EXPECT_EQ(presented[1].bytes[3], 0xFF);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12RenderTarget, AResizeRebuildsTheBuffersOnlyAfterTheRendererIsIdle) {
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    ASSERT_TRUE(runFrame(target));
    IDXGISwapChain3* swapChain = target->swapChain;
    ASSERT_TRUE(runFrame(target));
    EXPECT_EQ(renderer->waits, 0u);
    // Two frames at an unchanged size cause no wait and no resize.
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::ResizeBuffers"), 0u);

    // The size changes outside a write lock; the next frame sees it, waits for the renderer, then
    // calls ResizeBuffers on the same swap chain.
    QYRenderTargetSetSize(&target->base, 16, 8, 1.0f);
    ASSERT_TRUE(runFrame(target, 1.0f));
    EXPECT_EQ(renderer->waits, 1u);
    // The wait came first: no resize had happened when the renderer was asked to be idle.
    EXPECT_EQ(renderer->resizesAtWait, 0u);
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::ResizeBuffers"), 1u);
    // A resize keeps the swap chain object; only its buffers change.
    EXPECT_EQ(target->swapChain, swapChain);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    target->swapChain->GetDesc1(&desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    // The presented frame now has 16 x 8 x 4 = 512 bytes.
    EXPECT_EQ(D3D12StandInPresentations().back().bytes.size(), 16u * 8 * 4);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12RenderTarget, AZeroSizedWindowFailsItsFramesQuietlyUntilItHasASize) {
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    ASSERT_TRUE(runFrame(target));
    // At 0 x 0 the frames fail with no report and no ResizeBuffers; the swap chain from the first
    // frame is left as it is.
    QYRenderTargetSetSize(&target->base, 0, 0, 1.0f);
    EXPECT_FALSE(runFrame(target));
    EXPECT_FALSE(runFrame(target));
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::ResizeBuffers"), 0u);
    // A real size again lets the next frame succeed; only that frame and the first one were
    // presented, hence 2.
    QYRenderTargetSetSize(&target->base, 6, 3, 1.0f);
    EXPECT_TRUE(runFrame(target));
    EXPECT_EQ(D3D12StandInPresentations().size(), 2u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // A window target that never had a size builds nothing at all.
    HWND other = makeWindow(40, 40, 8, 4);
    QYDX12RenderTarget* empty = windowTarget(other, 0, 0);
    EXPECT_FALSE(runFrame(empty));
    EXPECT_EQ(empty->swapChain, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Swap-chain flags, sync interval and present flags for tearing support by vertical sync. The
// tearing flags appear only when tearing is supported and vertical sync is 0.
TEST_F(DX12RenderTarget, PresentSettingsFollowTearingAndVerticalSync) {
    struct Case {
        bool tearing;
        uint32_t verticalSync;
        uint32_t flags, syncInterval, presentFlags;
    };
    const uint32_t modeSwitch = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    const uint32_t withTearing = modeSwitch | DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    for (const Case& test :
         {Case{true, 0, withTearing, 0, DXGI_PRESENT_ALLOW_TEARING}, Case{true, 1, modeSwitch, 1, 0},
          Case{false, 0, modeSwitch, 0, 0}, Case{false, 1, modeSwitch, 1, 0}}) {
        // Each case builds its own device and window; the trace names the case when an expectation
        // fails.
        SCOPED_TRACE(std::to_string(test.tearing) + " " + std::to_string(test.verticalSync));
        makeDevice(test.tearing);
        HWND window = makeWindow(10, 10, 8, 4);
        QYDX12RenderTarget* target = windowTarget(window, 8, 4);
        QYRenderTargetSetVerticalSync(&target->base, test.verticalSync);
        ASSERT_TRUE(runFrame(target));
        DXGI_SWAP_CHAIN_DESC1 desc{};
        target->swapChain->GetDesc1(&desc);
        EXPECT_EQ(desc.Flags, test.flags);
        EXPECT_EQ(target->syncInterval, test.syncInterval);
        EXPECT_EQ(target->presentFlags, test.presentFlags);
        EXPECT_EQ(D3D12StandInPresentations().back().flags, test.presentFlags);
        EXPECT_TRUE(QYReportRecorderGetReports().empty());
        // Each case releases what it made and clears the list before the next makeDevice, so no
        // reference is lost and TearDown does not release these again.
        for (void* object : objects)
            KZRelease(object);
        objects.clear();
        encoder = static_cast<QYDX12RenderCommandEncoder*>(KZRelease(encoder));
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
    }
}

TEST_F(DX12RenderTarget, BorderlessFullscreenCoversTheOutputAndLeavingRestoresTheWindow) {
    // Two monitors, each given as a full rectangle and a work area. The window at x = 2000 lies on
    // the second one, which spans 1920 to 3200 horizontally.
    Win32HeadlessSetMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}});
    makeDevice(true);
    HWND window = makeWindow(2000, 100, 64, 48, 0x10CF0000);
    QYDX12RenderTarget* target = windowTarget(window, 64, 48);
    ASSERT_TRUE(runFrame(target));
    RECT before{};
    GetWindowRect(window, &before);
    // Drains the log so that the checks below see only the calls made for fullscreen.
    Win32HeadlessTakeCalls();

    // Two toggles before a frame leave request and applied state equal: nothing happens.
    QYDX12RenderTargetSetFullscreen(target, true, true);
    QYDX12RenderTargetSetFullscreen(target, false, true);
    ASSERT_TRUE(runFrame(target));
    EXPECT_TRUE(windowCalls(window).empty());
    EXPECT_EQ(renderer->waits, 0u);

    QYDX12RenderTargetSetFullscreen(target, true, true);
    EXPECT_TRUE(QYDX12RenderTargetIsFullscreen(target));
    ASSERT_TRUE(runFrame(target));
    // With tearing, fullscreen is applied to the window itself, after one wait for the renderer.
    EXPECT_EQ(renderer->waits, 1u);
    EXPECT_EQ(uint32_t(GetWindowLongW(window, GWL_STYLE)) & 0x00CF0000u, 0u);
    EXPECT_EQ(uint32_t(GetWindowLongW(window, GWL_STYLE)) & 0x10000000u, 0x10000000u);
    const std::vector<std::string> entered = windowCalls(window);
    ASSERT_EQ(entered.size(), 2u);
    // The window covers the second monitor's full rectangle: left 1920, top 0, width 3200 - 1920 =
    // 1280, height 1024, not its work area.
    EXPECT_EQ(entered[0], "SetWindowPos 1920 0 1280 1024 0x30");
    EXPECT_EQ(entered[1], "ShowWindow 3");
    EXPECT_TRUE(Win32StandIn::findWindow(window)->topmost);
    EXPECT_EQ(target->fullscreenApplied, 1);
    // In this mode the swap chain's own fullscreen state is never touched.
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::SetFullscreenState"), 0u);

    // Leaving: the normal state comes back before the saved rectangle, which then stays, and the
    // window is no longer topmost.
    QYDX12RenderTargetSetFullscreen(target, false, true);
    ASSERT_TRUE(runFrame(target));
    const std::vector<std::string> left = windowCalls(window);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], "ShowWindow 1");
    EXPECT_EQ(left[1], "SetWindowPos 2000 100 64 48 0x30");
    EXPECT_FALSE(Win32StandIn::findWindow(window)->topmost);
    // The whole style comes back to the value the window was created with.
    EXPECT_EQ(uint32_t(GetWindowLongW(window, GWL_STYLE)), 0x10CF0000u);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(target->fullscreenApplied, 0);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12RenderTarget, WithoutTearingFullscreenIsTheSwapChainsOwnState) {
    makeDevice(false);
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    // Requested before the swap chain exists: creation applies it.
    QYDX12RenderTargetSetFullscreen(target, true, true);
    ASSERT_TRUE(runFrame(target));
    BOOL fullscreen = FALSE;
    target->swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(target->fullscreenApplied, 1);
    Win32HeadlessTakeCalls();

    QYDX12RenderTargetSetFullscreen(target, false, true);
    ASSERT_TRUE(runFrame(target));
    target->swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    // Two SetFullscreenState calls: one at creation, one for leaving. No window calls are made in
    // this mode.
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::SetFullscreenState"), 2u);
    EXPECT_TRUE(windowCalls(window).empty());

    // A forced failure of SetFullscreenState is reported as error 4444 and the applied state stays
    // 0.
    D3D12StandInFailCall("IDXGISwapChain::SetFullscreenState", E_FAIL);
    QYDX12RenderTargetSetFullscreen(target, true, true);
    ASSERT_TRUE(runFrame(target));
    EXPECT_TRUE(renderTargetReported(QYReportLevelError, 4444));
    EXPECT_EQ(target->fullscreenApplied, 0);
    // A new request tries again.
    QYDX12RenderTargetSetFullscreen(target, false, true);
    QYDX12RenderTargetSetFullscreen(target, true, true);
    D3D12StandInFailCall("IDXGISwapChain::GetFullscreenState", E_FAIL);
    QYReportRecorderClear();
    ASSERT_TRUE(runFrame(target));
    EXPECT_TRUE(renderTargetReported(QYReportLevelError, 4443));
}

// A change that failed is reported once and not tried at every frame (each try would wait for the
// renderer); a new request tries again.
TEST_F(DX12RenderTarget, AFailedFullscreenChangeIsNotRetriedAtEveryFrame) {
    makeDevice(false);
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    // The failure is forced before the first frame, so the attempt made when the swap chain is
    // created fails.
    D3D12StandInFailCall("IDXGISwapChain::SetFullscreenState", E_FAIL);
    // At creation, and then at a change after it.
    QYDX12RenderTargetSetFullscreen(target, true, true);
    // Three frames make only one SetFullscreenState call and no renderer wait; the failure is
    // reported once, not every frame.
    for (int frame = 0; frame < 3; frame++)
        ASSERT_TRUE(runFrame(target));
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::SetFullscreenState"), 1u);
    EXPECT_EQ(renderer->waits, 0u);
    size_t failures = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        failures += report.code == 4444 ? 1 : 0;
    EXPECT_EQ(failures, 1u);
    // Asking again for the state already requested is not a new request, so the call count stays
    // at 1.
    QYDX12RenderTargetSetFullscreen(target, true, true);
    ASSERT_TRUE(runFrame(target));
    EXPECT_EQ(renderTargetCallCount("IDXGISwapChain::SetFullscreenState"), 1u);

    // An S_OK result stops the forced failure for the call. The off and on pair that follows is a
    // new request, and it succeeds.
    D3D12StandInFailCall("IDXGISwapChain::SetFullscreenState", S_OK);
    QYDX12RenderTargetSetFullscreen(target, false, true);
    QYDX12RenderTargetSetFullscreen(target, true, true);
    ASSERT_TRUE(runFrame(target));
    EXPECT_EQ(target->fullscreenApplied, 1);
    BOOL fullscreen = FALSE;
    target->swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);

    QYDX12RenderTargetSetFullscreen(target, false, true);
    ASSERT_TRUE(runFrame(target));
    EXPECT_EQ(target->fullscreenApplied, 0);
}

// A new window starts windowed, whatever the previous one was: borderless fullscreen is applied to
// it at the next frame.
TEST_F(DX12RenderTarget, ANewWindowIsMadeFullscreenAgain) {
    makeDevice(true);
    HWND first = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(first, 8, 4);
    ASSERT_TRUE(runFrame(target));
    // Fullscreen is asked for once the swap chain exists, and the next frame applies it to the
    // first window.
    QYDX12RenderTargetSetFullscreen(target, true, true);
    ASSERT_TRUE(runFrame(target));
    ASSERT_EQ(target->fullscreenApplied, 1);
    EXPECT_EQ(uint32_t(GetWindowLongW(first, GWL_STYLE)) & 0x00CF0000u, 0u);

    HWND second = makeWindow(20, 20, 8, 4);
    // A new window drops the swap chain and resets the applied state at once, without waiting for
    // a frame.
    QYDX12RenderTargetSetWindow(target, second);
    EXPECT_EQ(target->fullscreenApplied, 0);
    EXPECT_EQ(target->swapChain, nullptr);
    // After two frames the request is applied again to the second window, and presentations go to
    // that window.
    ASSERT_TRUE(runFrame(target));
    ASSERT_TRUE(runFrame(target));
    EXPECT_EQ(target->fullscreenApplied, 1);
    EXPECT_EQ(uint32_t(GetWindowLongW(second, GWL_STYLE)) & 0x00CF0000u, 0u);
    EXPECT_EQ(D3D12StandInPresentations().back().window, second);
}

// Outside every monitor the swap chain has no output: the primary display's mode places the window.
TEST_F(DX12RenderTarget, WithoutAnOutputBorderlessFullscreenCoversThePrimaryDisplay) {
    // One monitor, and a window at 5000, 5000 lies outside it, so the window's position finds no
    // output.
    Win32HeadlessSetMonitors({{{0, 0, 1600, 900}, {0, 0, 1600, 860}}});
    makeDevice(true);
    HWND window = makeWindow(5000, 5000, 64, 48);
    QYDX12RenderTarget* target = windowTarget(window, 64, 48);
    ASSERT_TRUE(runFrame(target));
    Win32HeadlessTakeCalls();
    // The second argument is false, so the window is not made topmost.
    QYDX12RenderTargetSetFullscreen(target, true, false);
    ASSERT_TRUE(runFrame(target));
    const std::vector<std::string> entered = windowCalls(window);
    ASSERT_FALSE(entered.empty());
    // The window covers the full 1600 x 900 rectangle, not the 1600 x 860 work area.
    EXPECT_EQ(entered[0], "SetWindowPos 0 0 1600 900 0x30");
    // Not topmost when the request says so.
    EXPECT_FALSE(Win32StandIn::findWindow(window)->topmost);
    EXPECT_EQ(target->fullscreenApplied, 1);
}

// An offscreen target that is given a window builds the window's heaps and swap chain at once,
// rather than writing two back-buffer views into its one-descriptor heap.
TEST_F(DX12RenderTarget, AnOffscreenTargetGivenAWindowBuildsForTheWindow) {
    makeDevice();
    QYDX12RenderTarget* target = offscreenTarget(8, 4, 0, false, false);
    ASSERT_TRUE(runPass(target, 0, 1.0f));
    ASSERT_NE(target->rtvHeap, nullptr);
    // An offscreen target's render-target heap holds one view.
    EXPECT_EQ(target->rtvHeap->GetDesc().NumDescriptors, 1u);

    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTargetSetWindow(target, window);
    // After SetWindow, the first frame builds a swap chain and a heap with a view for each of the
    // two back buffers.
    ASSERT_TRUE(runFrame(target, 1.0f));
    ASSERT_NE(target->swapChain, nullptr);
    EXPECT_EQ(target->rtvHeap->GetDesc().NumDescriptors, 2u);
    ASSERT_TRUE(runFrame(target, 0.0f));
    EXPECT_EQ(D3D12StandInPresentations().size(), 2u);
}

TEST_F(DX12RenderTarget, AnOffscreenCubeTargetHasAViewForEachFace) {
    makeDevice();
    // A 4 x 4 cube with colour and depth; runPass clears each face to a different red from 0 to 1.
    QYDX12RenderTarget* target = offscreenTarget(4, 4, 0, true, true);
    for (uint32_t face = 0; face < 6; face++)
        ASSERT_TRUE(runPass(target, face, face / 5.0f)) << face;
    // One build, six faces: a colour and a depth view for each.
    EXPECT_EQ(renderTargetCallCount("ID3D12Device::CreateRenderTargetView"), 6u);
    EXPECT_EQ(renderTargetCallCount("ID3D12Device::CreateDepthStencilView"), 6u);
    ASSERT_NE(target->rtvHeap, nullptr);
    EXPECT_EQ(target->rtvHeap->GetDesc().NumDescriptors, 6u);
    EXPECT_EQ(target->dsvHeap->GetDesc().NumDescriptors, 6u);
    // The colour buffer is one resource whose six array slices are the faces.
    EXPECT_EQ(target->colorBuffers[0]->GetDesc().DepthOrArraySize, 6u);
    std::vector<SIZE_T> views;
    for (uint32_t face = 0; face < 6; face++) {
        QYDX12PassRecord pass{};
        QYDX12RenderTargetFillPass(target, face, &pass);
        views.push_back(pass.rtvDescriptor.ptr);
        // Each face's depth view lies face x dsvDescriptorSize past the heap start, so face 3 sits
        // three increments in.
        EXPECT_EQ(pass.dsvDescriptor.ptr - target->dsvHeap->GetCPUDescriptorHandleForHeapStart().ptr,
                  SIZE_T{face} * target->dsvDescriptorSize);
    }
    // Sorting, then unique, leaves the end unchanged only if all six colour-view handles differ.
    std::sort(views.begin(), views.end());
    EXPECT_EQ(std::unique(views.begin(), views.end()), views.end());
    // The colour texture shows the target's buffer.
    EXPECT_EQ(QYDX12TextureGetResource(reinterpret_cast<QYDX12Texture*>(target->base.colorTexture)),
              target->colorBuffers[0]);
    // Slice 6 is past the last face, so the pass fails, and it does so without a report.
    EXPECT_FALSE(runPass(target, 6, 0.0f));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// A successful query with no quality levels is no support: the ladder halves instead of taking
// quality 0 - 1.
TEST_F(DX12RenderTarget, TheMultisampleLadderHalvesPastCountsWithoutQualityLevels) {
    makeDevice();
    ID3D12Device* d3d = QYDX12GraphicsDeviceGetD3DDevice(device);
    struct Case {
        UINT maximum;
        uint32_t level, count;
    };
    // Each case sets the device's maximum sample count and asks for a level. Level 3 yields 8
    // against a maximum of 8, and halves to 4, 2 and 1 as the maximum drops. Level 1 yields 2,
    // level 0 yields 1, and level 4 yields 1 against a maximum of 8.
    for (const Case& test : {Case{8, 3, 8}, Case{4, 3, 4}, Case{2, 3, 2}, Case{1, 3, 1}, Case{8, 1, 2},
                             Case{8, 0, 1}, Case{8, 4, 1}}) {
        D3D12StandInSetMaximumSampleCount(test.maximum);
        // Quality starts at 99 so that the check proves the call writes 0.
        uint32_t count = 0, quality = 99;
        QYDX12ChooseSampleCount(d3d, true, test.level, DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality);
        EXPECT_EQ(count, test.count) << test.maximum << " " << test.level;
        EXPECT_EQ(quality, 0u);
    }
    // Called with false and null outputs; the test continues only if this call returns normally.
    QYDX12ChooseSampleCount(d3d, false, 3, DXGI_FORMAT_R8G8B8A8_UNORM, nullptr, nullptr);

    D3D12StandInSetMaximumSampleCount(4);
    // Level 3 against a maximum of 4 gives 4 samples. The drawing goes into a separate
    // multisampled buffer while the colour buffer stays single-sampled as the resolve destination.
    QYDX12RenderTarget* target = offscreenTarget(4, 4, 3, false, false);
    ASSERT_TRUE(runPass(target, 0, 1.0f));
    EXPECT_EQ(target->sampleCount, 4u);
    EXPECT_EQ(target->sampleQuality, 0u);
    ASSERT_NE(target->msaaColorBuffer, nullptr);
    EXPECT_EQ(target->msaaColorBuffer->GetDesc().SampleDesc.Count, 4u);
    EXPECT_EQ(target->colorBuffers[0]->GetDesc().SampleDesc.Count, 1u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12RenderTarget, AMultisampledWindowResolvesIntoTheBackBuffer) {
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    // Level 2 gives 4 samples here. The presented bytes show that the clear reached each back
    // buffer through the resolve.
    QYDX12RenderTarget* target = windowTarget(window, 8, 4, 2);
    ASSERT_TRUE(runFrame(target, 1.0f));
    EXPECT_EQ(target->sampleCount, 4u);
    ASSERT_NE(target->msaaColorBuffer, nullptr);
    ASSERT_TRUE(runFrame(target, 0.0f));
    const auto presented = D3D12StandInPresentations();
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].bytes[0], 0xFF);
    EXPECT_EQ(presented[1].bytes[0], 0x00);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// The resolve call takes no depth formats, so a multisampled depth attachment is not resolved: the
// target says so once and its depth texture keeps the single-sample buffer.
TEST_F(DX12RenderTarget, AMultisampledOffscreenTargetSkipsTheDepthResolveWithOneWarning) {
    makeDevice();
    // Level 1 with depth. Two passes still give exactly one warning 4449, and it is the only
    // report.
    QYDX12RenderTarget* target = offscreenTarget(4, 4, 1, false, true);
    ASSERT_TRUE(runPass(target, 0, 1.0f));
    ASSERT_TRUE(runPass(target, 0, 0.5f));
    ASSERT_NE(target->msaaDepthBuffer, nullptr);
    EXPECT_EQ(QYDX12TextureGetResource(reinterpret_cast<QYDX12Texture*>(target->base.depthTexture)),
              target->depthBuffer);
    size_t warnings = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        warnings += report.code == 4449 && report.level == QYReportLevelWarning ? 1 : 0;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(QYReportRecorderGetReports().size(), 1u);
}

// Depth 24 with stencil 8 (entry 6): the depth-stencil view takes the depth format, and the two
// textures read the depth and the stencil through views the stand-in takes, as a device would.
TEST_F(DX12RenderTarget, DepthAndStencilTexturesShowTheBufferInViewableFormats) {
    makeDevice();
    QYDX12RenderTarget* target = newTarget();
    QYGraphicsResourceLockForWriting(&target->base.base);
    QYRenderTargetApplySize(&target->base, 4, 4, 1.0f);
    QYRenderTargetSetColorTexture(&target->base, QYAttachmentFormatRGBA8, &newTexture()->base);
    // Depth 24 with stencil 8 and a stencil texture: both textures are to show the one depth
    // buffer.
    QYRenderTargetSetDepthTexture(&target->base, QYAttachmentFormatDepth24Stencil8, &newTexture()->base);
    QYRenderTargetSetStencilTexture(&target->base, QYAttachmentFormatStencil8, &newTexture()->base);
    QYGraphicsResourceUnlock(&target->base.base);
    ASSERT_TRUE(runPass(target, 0, 1.0f));
    EXPECT_EQ(target->depthFormat, uint32_t(DXGI_FORMAT_D24_UNORM_S8_UINT));

    ID3D12Device* d3d = QYDX12GraphicsDeviceGetD3DDevice(device);
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    // The shader-resource views are created on the real device interface with each texture's own
    // view description. TearDown's violation check then fails the test if a description does not
    // fit the buffer.
    ASSERT_EQ(d3d->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    for (QYTexture* shown : {target->base.depthTexture, target->base.stencilTexture}) {
        auto* texture = reinterpret_cast<QYDX12Texture*>(shown);
        ASSERT_EQ(QYDX12TextureGetResource(texture), target->depthBuffer);
        d3d->CreateShaderResourceView(target->depthBuffer, &texture->slots[0].viewDesc, handle);
        handle.ptr += d3d->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }
    heap->Release();
    EXPECT_EQ(reinterpret_cast<QYDX12Texture*>(target->base.depthTexture)->slots[0].viewDesc.Format,
              DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12RenderTarget, PresentationFailuresAreReportedWithTheRemovalReason) {
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    // Present returns device-removed, and the removal reason is device-reset. The frame still
    // counts as run; only a report is made.
    D3D12StandInSetPresentResult(DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_RESET);
    ASSERT_TRUE(runFrame(target));
    ASSERT_TRUE(renderTargetReported(QYReportLevelError, 4447));
    // The report carries both results as hexadecimal error and reason.
    EXPECT_EQ(reportText(4447),
              "The D3D device was removed when presenting a frame. (error 887A0005, reason 887A0007)");
    QYReportRecorderClear();
    // Any other failure is reported as 4448 instead of 4447, and no failed present is recorded as
    // a presentation.
    D3D12StandInSetPresentResult(E_FAIL);
    ASSERT_TRUE(runFrame(target));
    EXPECT_TRUE(renderTargetReported(QYReportLevelError, 4448));
    EXPECT_FALSE(renderTargetReported(QYReportLevelError, 4447));
    EXPECT_TRUE(D3D12StandInPresentations().empty());
}

TEST_F(DX12RenderTarget, CreationFailuresAreReportedAndTheFrameFails) {
    struct Case {
        const char* call;
        uint32_t code;
    };
    // Each creation call that fails gives its own error code, and the frame fails before anything
    // is presented.
    for (const Case& test :
         {Case{"IDXGIFactory2::CreateSwapChainForHwnd", 4440},
          Case{"IDXGIFactory::MakeWindowAssociation", 4442}, Case{"ID3D12Device::CreateDescriptorHeap", 4455},
          Case{"IDXGISwapChain::GetBuffer", 4445}}) {
        SCOPED_TRACE(test.call);
        makeDevice();
        HWND window = makeWindow(10, 10, 8, 4);
        QYDX12RenderTarget* target = windowTarget(window, 8, 4);
        D3D12StandInFailCall(test.call, E_OUTOFMEMORY);
        EXPECT_FALSE(runFrame(target));
        EXPECT_TRUE(renderTargetReported(QYReportLevelError, test.code));
        EXPECT_TRUE(D3D12StandInPresentations().empty());
        for (void* object : objects)
            KZRelease(object);
        objects.clear();
        encoder = static_cast<QYDX12RenderCommandEncoder*>(KZRelease(encoder));
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
        // The per-case reset also drops the adapter list, so the adapter from SetUp is offered
        // again for the next case.
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Target Test GPU";
        adapter.luid = {0x72, 0};
        D3D12StandInSetAdapters({adapter});
    }

    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    ASSERT_TRUE(runFrame(target));
    // A resize whose ResizeBuffers fails makes the frame fail with 4446.
    D3D12StandInFailCall("IDXGISwapChain::ResizeBuffers", E_OUTOFMEMORY);
    QYRenderTargetSetSize(&target->base, 16, 8, 1.0f);
    EXPECT_FALSE(runFrame(target));
    EXPECT_TRUE(renderTargetReported(QYReportLevelError, 4446));

    QYDX12RenderTarget* offscreen = offscreenTarget(4, 4, 0, false, true);
    // The failure is forced after the window target already exists, so only the offscreen target's
    // buffer creation meets it, and the pass fails with 4450.
    D3D12StandInFailCall("ID3D12Device::CreateCommittedResource", E_OUTOFMEMORY);
    EXPECT_FALSE(runPass(offscreen, 0, 0.0f));
    EXPECT_TRUE(renderTargetReported(QYReportLevelError, 4450));
}

TEST_F(DX12RenderTarget, EvictionDropsEverythingAndTheNextFrameRebuilds) {
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    ASSERT_TRUE(runFrame(target));
    // Eviction drops the swap chain and the heaps and clears the commit stamp and the lock word,
    // so the next frame rebuilds from scratch and presents again.
    QYGraphicsResourceEvict(&target->base.base);
    EXPECT_FALSE(QYGraphicsResourceIsResident(&target->base.base));
    EXPECT_EQ(target->swapChain, nullptr);
    EXPECT_EQ(target->rtvHeap, nullptr);
    EXPECT_EQ(target->base.base.commitStamp, 0u);
    EXPECT_EQ(target->base.base.lockWord, 0u);
    ASSERT_TRUE(runFrame(target));
    EXPECT_NE(target->swapChain, nullptr);
    EXPECT_EQ(D3D12StandInPresentations().size(), 2u);
}

TEST_F(DX12RenderTarget, TheWindowCallsIgnoreNoneAndOtherObjects) {
    makeDevice();
    // Null is ignored, and the device is not a render target, so it is never reported as
    // fullscreen.
    QYDX12RenderTargetSetWindow(nullptr, nullptr);
    QYDX12RenderTargetSetFullscreen(nullptr, true, true);
    EXPECT_FALSE(QYDX12RenderTargetIsFullscreen(nullptr));
    QYDX12RenderTargetSetFullscreen(device, true, true);
    EXPECT_FALSE(QYDX12RenderTargetIsFullscreen(device));
    QYDX12RenderTarget* target = newTarget();
    // A target without a window keeps the request, and the false argument leaves topmost at 0.
    // Presenting without a swap chain makes no report.
    QYDX12RenderTargetSetFullscreen(target, true, false);
    EXPECT_TRUE(QYDX12RenderTargetIsFullscreen(target));
    EXPECT_EQ(target->topmost, 0);
    QYDX12RenderTargetPresent(target);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// The window controller's road: its Direct3D 12 device makes the target, and the seam hands the
// target the controller's window.
KZClass* otherTargetClass() {
    // Returns the base class, so the test can see that creating the device replaces the target
    // class installed here.
    return QYRenderTargetClass();
}

TEST_F(DX12RenderTarget, TheWindowControllerAttachesItsWindowThroughTheSeam) {
    // Whatever was installed before, creating the device puts its own calls in.
    QYSetDX12RenderTargetServices(otherTargetClass, nullptr, nullptr, nullptr);
    QYInstallGraphicsServices();
    ASSERT_EQ(QYSeam::QYDX12RenderTargetClass(), QYRenderTargetClass());
    makeDevice();
    // Creating the device installs its own render-target class into the seam.
    EXPECT_EQ(QYSeam::QYDX12RenderTargetClass(), QYDX12RenderTargetClass());
    {
        QYWindowConfig config{};
        QYWindowControllerRegisterWindowClass(&config);
        config.width = 200;
        config.height = 150;
        // The controller's window is 200 x 150. Given the device, CreateRenderer obtains a target
        // through the seam, with the window, size and colour format already set.
        auto* controller = static_cast<QYWindowController*>(KZInit(KZAlloc(QYWindowControllerClass(), 0)));
        ASSERT_NE(QYWindowControllerCreateWindow(controller, &config), nullptr);
        QYWindowControllerSetGraphicsDevice(controller, &device->base);
        QYWindowControllerCreateRenderer(controller, 0, QYAttachmentFormatRGBA8, 0, 0, 0);
        auto* target = static_cast<QYDX12RenderTarget*>(QYWindowControllerGetRenderTarget(controller));
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(KZIsKindOfClass(target, QYDX12RenderTargetClass()));
        EXPECT_EQ(target->window, QYWindowControllerGetHWND(controller));
        EXPECT_EQ(target->base.width, 200u);
        EXPECT_EQ(target->base.colorFormat, QYAttachmentFormatRGBA8);
        // The controller's fullscreen request reaches the target and makes it topmost; the next
        // frame presents to the controller's window.
        QYWindowControllerSetFullscreen(controller, true);
        EXPECT_TRUE(QYDX12RenderTargetIsFullscreen(target));
        EXPECT_EQ(target->topmost, 1);
        ASSERT_TRUE(runFrame(target));
        EXPECT_EQ(D3D12StandInPresentations().back().window, target->window);
        // The controller is released inside the scope, before the services are uninstalled.
        KZRelease(controller);
    }
    QYInstallGraphicsServices(nullptr);
}

// The same window target on the SDL back end with SDL's offscreen driver: nothing is shown, and
// the swap chain presents to a window SDL made.
TEST_F(DX12RenderTarget, AWindowOfTheSdlBackEndPresentsUnderTheOffscreenDriver) {
    // Stops the headless back end started in SetUp. The guard sets the variable before the SDL
    // back end starts, so SDL picks its offscreen driver.
    Win32StopBackEnd();
    const OffscreenVideoDriver driver;
    ASSERT_TRUE(Win32StartSdlBackEnd());
    makeDevice();
    HWND window = makeWindow(10, 10, 8, 4);
    // The window created through the Win32 calls has an SDL window behind it.
    ASSERT_NE(Win32GetSdlWindow(window), nullptr);
    QYDX12RenderTarget* target = windowTarget(window, 8, 4);
    ASSERT_TRUE(runFrame(target, 1.0f));
    ASSERT_TRUE(runFrame(target, 0.0f));
    const auto presented = D3D12StandInPresentations();
    ASSERT_EQ(presented.size(), 2u);
    // Presentations go to the window handle the test created, and the two back buffers still
    // alternate.
    EXPECT_EQ(presented[0].window, window);
    EXPECT_EQ(presented[0].bytes[0], 0xFF);
    EXPECT_EQ(presented[1].bufferIndex, 1u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
