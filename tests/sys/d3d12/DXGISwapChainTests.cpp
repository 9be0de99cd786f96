// The DXGI stand-in's swap chains on the Win32 stand-in's headless windows: creation rules, the
// buffer flip at each presentation with the presented bytes, resizing, fullscreen state, the
// containing output, the window association and the presentation answers a test sets.
#include "tests/sys/d3d12/D3D12TestDevice.h"

#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <vector>

namespace {

// Passes every message to the default handling, since the tests need only a window that exists.
LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Two R8G8B8A8_UNORM buffers, single-sampled, flip-discard, for rendering output. A width or
// height of zero takes the window's client size, as the first test checks.
DXGI_SWAP_CHAIN_DESC1 flipDiscard(UINT width, UINT height, UINT flags = 0) {
    return DXGI_SWAP_CHAIN_DESC1{width,
                                 height,
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 FALSE,
                                 {1, 0},
                                 DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                 2,
                                 DXGI_SCALING_STRETCH,
                                 DXGI_SWAP_EFFECT_FLIP_DISCARD,
                                 DXGI_ALPHA_MODE_UNSPECIFIED,
                                 flags};
}

// Creates an 8 by 4 window on the headless back end and a factory on top of the base device
// fixture. TearDown undoes this in reverse order.
class DXGISwapChain : public D3D12TestDevice {
protected:
    void SetUp() override {
        D3D12TestDevice::SetUp();
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.lpszClassName = u"DXGISwapChainTestWindow";
        RegisterClassExW(&windowClass);
        // The first test expects a zero-sized swap chain to take 8 by 4 from this window.
        window = CreateWindowExW(0, u"DXGISwapChainTestWindow", u"", 0, 100, 50, 8, 4, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)), S_OK);
    }

    void TearDown() override {
        // The swap chain is released before the base TearDown, since it was made on the base queue
        // and the device's final count is checked there.
        if (swapChain != nullptr) swapChain->Release();
        if (factory != nullptr) factory->Release();
        Win32StopBackEnd();
        D3D12TestDevice::TearDown();
    }

    // The member keeps the IDXGISwapChain3 reference and the IDXGISwapChain1 one is dropped,
    // leaving one reference. The member is overwritten, so a caller must release and clear an
    // earlier swap chain first. Returns nullptr if creation fails.
    IDXGISwapChain3* create(const DXGI_SWAP_CHAIN_DESC1& desc) {
        IDXGISwapChain1* created = nullptr;
        EXPECT_EQ(factory->CreateSwapChainForHwnd(queue, window, &desc, nullptr, nullptr, &created), S_OK);
        if (created == nullptr) return nullptr;
        EXPECT_EQ(created->QueryInterface(IID_PPV_ARGS(&swapChain)), S_OK);
        created->Release();
        return swapChain;
    }

    // Clears the buffer to one byte value and moves it back to the present state.
    void clearBuffer(UINT index, float value) {
        // GetBuffer adds a reference, released at the end.
        ID3D12Resource* buffer = nullptr;
        ASSERT_EQ(swapChain->GetBuffer(index, IID_PPV_ARGS(&buffer)), S_OK);
        ID3D12DescriptorHeap* heap = nullptr;
        const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
                                                  D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
        // A null view description takes the buffer's own format. A clear value of 1.0 in UNORM
        // writes bytes 0xFF, and 0.0 writes 0x00.
        device->CreateRenderTargetView(buffer, nullptr, heap->GetCPUDescriptorHandleForHeapStart());
        barrier(buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
        const float color[4] = {value, value, value, value};
        list->ClearRenderTargetView(heap->GetCPUDescriptorHandleForHeapStart(), color, 0, nullptr);
        barrier(buffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
        // The list must run before presenting, so the buffer is back in PRESENT holding the
        // cleared bytes.
        runList();
        heap->Release();
        buffer->Release();
    }

    HWND window = nullptr;
    IDXGIFactory6* factory = nullptr;
    IDXGISwapChain3* swapChain = nullptr;
};

TEST_F(DXGISwapChain, FlipsAtEachPresentationAndKeepsThePresentedBytes) {
    ASSERT_NE(create(flipDiscard(0, 0)), nullptr);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    ASSERT_EQ(swapChain->GetDesc1(&desc), S_OK);
    // A zero size takes the window's client area.
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 0u);

    clearBuffer(0, 1.0f);
    clearBuffer(1, 0.0f);
    // With two buffers the index alternates: 0, then 1 after the first presentation, then 0 again.
    ASSERT_EQ(swapChain->Present1(1, 0, nullptr), S_OK);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 1u);
    ASSERT_EQ(swapChain->Present1(0, 0, nullptr), S_OK);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 0u);
    // A test presentation shows nothing and does not flip.
    EXPECT_EQ(swapChain->Present1(0, DXGI_PRESENT_TEST, nullptr), S_OK);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 0u);

    // Only the two real presentations are recorded. The first shows buffer 0 at sync interval 1,
    // with 8 × 4 pixels × 4 bytes = 128 bytes of 0xFF.
    const auto presented = D3D12StandInPresentations();
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].window, window);
    EXPECT_EQ(presented[0].bufferIndex, 0u);
    EXPECT_EQ(presented[0].syncInterval, 1u);
    EXPECT_EQ(presented[0].bytes, std::vector<uint8_t>(8 * 4 * 4, 0xFF));
    EXPECT_EQ(presented[1].bufferIndex, 1u);
    EXPECT_EQ(presented[1].bytes, std::vector<uint8_t>(8 * 4 * 4, 0x00));
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

TEST_F(DXGISwapChain, PresentingABufferOutsideThePresentStateIsAViolation) {
    ASSERT_NE(create(flipDiscard(4, 4)), nullptr);
    ID3D12Resource* buffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)), S_OK);
    // The buffer is left in RENDER_TARGET when presented. Present1 still answers S_OK, but one
    // violation is recorded.
    barrier(buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    runList();
    EXPECT_EQ(swapChain->Present1(0, 0, nullptr), S_OK);
    EXPECT_EQ(D3D12StandInViolations().size(), 1u);
    // The buffer is moved back to PRESENT and its reference dropped, so the swap chain can be
    // released cleanly in TearDown.
    barrier(buffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    runList();
    buffer->Release();
}

TEST_F(DXGISwapChain, CreationRefusesWhatThePlatformRefuses) {
    struct Case {
        const char* name;
        DXGI_SWAP_CHAIN_DESC1 desc;
    };
    std::vector<Case> cases;
    // Each case differs from a valid 4 by 4 description in one field only, so the refusal is due
    // to that field.
    DXGI_SWAP_CHAIN_DESC1 desc = flipDiscard(4, 4);
    desc.BufferCount = 1;
    cases.push_back({"one buffer", desc});
    desc = flipDiscard(4, 4);
    desc.SampleDesc = {4, 0};
    cases.push_back({"multisampled", desc});
    desc = flipDiscard(4, 4);
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    cases.push_back({"blit model", desc});
    desc = flipDiscard(4, 4);
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    cases.push_back({"depth format", desc});
    // Tearing is off in the stand-in's defaults.
    cases.push_back({"tearing unsupported", flipDiscard(4, 4, DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)});
    for (const Case& test : cases) {
        IDXGISwapChain1* created = nullptr;
        EXPECT_EQ(factory->CreateSwapChainForHwnd(queue, window, &test.desc, nullptr, nullptr, &created),
                  DXGI_ERROR_INVALID_CALL)
            << test.name;
        EXPECT_EQ(created, nullptr) << test.name;
    }
    IDXGISwapChain1* created = nullptr;
    const DXGI_SWAP_CHAIN_DESC1 good = flipDiscard(4, 4);
    // A null window is refused before any other check applies.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(queue, nullptr, &good, nullptr, nullptr, &created),
              DXGI_ERROR_INVALID_CALL);
    // One swap chain per window while it lives.
    ASSERT_NE(create(good), nullptr);
    // A second swap chain on a window that already has one is refused. Once the first is released
    // and the member cleared, creation succeeds again.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(queue, window, &good, nullptr, nullptr, &created),
              DXGI_ERROR_INVALID_CALL);
    swapChain->Release();
    swapChain = nullptr;
    EXPECT_NE(create(good), nullptr);
}

TEST_F(DXGISwapChain, ResizingWaitsForEveryBufferToBeReleased) {
    ASSERT_NE(create(flipDiscard(4, 4)), nullptr);
    ID3D12Resource* buffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(1, IID_PPV_ARGS(&buffer)), S_OK);
    // The reference held on buffer 1 blocks the resize.
    EXPECT_EQ(swapChain->ResizeBuffers(2, 16, 8, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    buffer->Release();
    ASSERT_EQ(swapChain->Present1(0, 0, nullptr), S_OK);
    // The presentation moves the index to 1. The resize to 16 by 8 then resets it to 0, and a new
    // format replaces the old one, while DXGI_FORMAT_UNKNOWN, as in the failing call below, keeps
    // the current format.
    ASSERT_EQ(swapChain->ResizeBuffers(2, 16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    swapChain->GetDesc1(&desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 0u);
    ASSERT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)), S_OK);
    EXPECT_EQ(buffer->GetDesc().Width, 16u);
    buffer->Release();

    // A resize whose buffers cannot be made leaves none: presenting is refused, not a crash.
    D3D12StandInFailCall("ID3D12Device::CreateCommittedResource", E_OUTOFMEMORY);
    // The failure from CreateCommittedResource passes straight through ResizeBuffers, and
    // afterwards both Present1 and GetBuffer are refused.
    EXPECT_EQ(swapChain->ResizeBuffers(2, 32, 8, DXGI_FORMAT_UNKNOWN, 0), E_OUTOFMEMORY);
    EXPECT_EQ(swapChain->Present1(0, 0, nullptr), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)), DXGI_ERROR_INVALID_CALL);
}

TEST_F(DXGISwapChain, FullscreenStateTearingAndTheContainingOutput) {
    // Two monitors, each given as two rectangles. Moving the window to x 2000 puts it inside the
    // second one's span from 1920 to 3200, so that is the containing output.
    Win32HeadlessSetMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}});
    SetWindowPos(window, HWND_TOP, 2000, 100, 8, 4, SWP_NOACTIVATE);
    // Tearing must be enabled before creation, since a swap chain asking for it is otherwise
    // refused, as the creation test shows.
    D3D12StandInSetTearing(true);
    ASSERT_NE(create(flipDiscard(4, 4, DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)), nullptr);
    IDXGIOutput* output = nullptr;
    ASSERT_EQ(swapChain->GetContainingOutput(&output), S_OK);
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    output->Release();
    EXPECT_EQ(desc.DesktopCoordinates.left, 1920);
    EXPECT_EQ(desc.DesktopCoordinates.right, 3200);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, 1024);

    EXPECT_EQ(swapChain->Present1(0, DXGI_PRESENT_ALLOW_TEARING, nullptr), S_OK);
    // Tearing needs sync interval 0 and a windowed swap chain.
    EXPECT_EQ(swapChain->Present1(1, DXGI_PRESENT_ALLOW_TEARING, nullptr), DXGI_ERROR_INVALID_CALL);
    BOOL fullscreen = TRUE;
    ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_FALSE(fullscreen);
    // Once fullscreen, the same tearing presentation that passed while windowed is refused.
    ASSERT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(swapChain->Present1(0, DXGI_PRESENT_ALLOW_TEARING, nullptr), DXGI_ERROR_INVALID_CALL);
}

TEST_F(DXGISwapChain, PresentationAnswersWhatTheTestSetsAndTheDeviceGivesTheReason) {
    ASSERT_NE(create(flipDiscard(4, 4)), nullptr);
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
    // Sets what the next presentation answers and the reason the device then reports. A failed
    // presentation neither flips the index nor records bytes.
    D3D12StandInSetPresentResult(DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(swapChain->Present1(0, 0, nullptr), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 0u);
    EXPECT_TRUE(D3D12StandInPresentations().empty());
}

TEST_F(DXGISwapChain, WindowAssociationIsRecordedForKnownWindows) {
    // An association with a known window is recorded with its flags. A null window and an
    // undefined flag value are both refused.
    EXPECT_EQ(factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER), S_OK);
    EXPECT_EQ(D3D12StandInWindowAssociation(window), DXGI_MWA_NO_ALT_ENTER);
    EXPECT_EQ(factory->MakeWindowAssociation(nullptr, DXGI_MWA_NO_ALT_ENTER), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(factory->MakeWindowAssociation(window, 0x100), DXGI_ERROR_INVALID_CALL);
}

TEST_F(DXGISwapChain, MultisampleQueriesAboveTheMaximumAnswerNoQualityLevels) {
    // With a maximum of 4, counts 2 and 4 report one quality level and 8 reports none.
    // NumQualityLevels starts at 99, so the check proves the call overwrote it.
    D3D12StandInSetMaximumSampleCount(4);
    for (UINT count : {2u, 4u, 8u}) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS data{DXGI_FORMAT_R8G8B8A8_UNORM, count,
                                                           D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE, 99};
        ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &data, sizeof data),
                  S_OK);
        EXPECT_EQ(data.NumQualityLevels, count <= 4 ? 1u : 0u) << count;
    }
}

TEST_F(DXGISwapChain, ResolvingADepthFormatIsAViolation) {
    ID3D12Resource* source = makeTexture(DXGI_FORMAT_D32_FLOAT, 4, 4, 1, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
                                         D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    ID3D12Resource* destination =
        makeTexture(DXGI_FORMAT_D32_FLOAT, 4, 4, 1, D3D12_RESOURCE_STATE_RESOLVE_DEST,
                    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    // Both resources are in the resolve states the call needs, so the depth format is the only
    // cause of the single violation.
    list->ResolveSubresource(destination, 0, source, 0, DXGI_FORMAT_D32_FLOAT);
    runList();
    ASSERT_EQ(D3D12StandInViolations().size(), 1u);
    EXPECT_EQ(D3D12StandInViolations()[0], "ResolveSubresource of a depth format");
}

} // namespace
