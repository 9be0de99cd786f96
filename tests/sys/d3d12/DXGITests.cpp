// The DXGI side of the stand-in: no adapter by default, configured adapters in each preference's
// order with their descriptions, the WARP adapter, tearing, video memory, device creation on an
// adapter, the debug interfaces and the info queue's storage filters.
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DXGIStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset runs before the factory is created, so the factory is made against the default
        // configuration that the first test below checks.
        D3D12StandInReset();
        ASSERT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)), S_OK);
    }
    void TearDown() override {
        if (factory) {
            // Expecting a count of zero shows that the test left no extra reference on the
            // factory.
            EXPECT_EQ(factory->Release(), 0u);
        }
        // This second reset, after the release, keeps this test's adapters, warp setting, tearing
        // and injected failures away from the next test's SetUp.
        D3D12StandInReset();
    }

    // Asks for index 0, 1, 2 and so on until EnumAdapterByGpuPreference stops returning S_OK. Each
    // adapter is released right after its description is read. With no adapters configured, the
    // first call fails and the result is empty.
    std::vector<std::u16string> namesInOrder(DXGI_GPU_PREFERENCE preference) {
        std::vector<std::u16string> names;
        IDXGIAdapter4* adapter = nullptr;
        for (UINT index = 0;
             factory->EnumAdapterByGpuPreference(index, preference, IID_PPV_ARGS(&adapter)) == S_OK;
             ++index) {
            DXGI_ADAPTER_DESC1 desc{};
            EXPECT_EQ(adapter->GetDesc1(&desc), S_OK);
            // The string is built up to the first null in the fixed-size Description field, which
            // the long-name test relies on.
            names.emplace_back(desc.Description);
            adapter->Release();
        }
        return names;
    }

    // Set by SetUp; TearDown releases it only if it is not nullptr.
    IDXGIFactory6* factory = nullptr;
};

// Three adapters whose LUID low parts are 1, 2 and 3, so a test can tell from a description or a
// device which one it got. Only the third is marked as software.
std::vector<D3D12StandInAdapter> threeAdapters() {
    D3D12StandInAdapter fast;
    fast.name = u"Fast GPU";
    fast.luid = {1, 0};
    D3D12StandInAdapter frugal;
    frugal.name = u"Frugal GPU";
    frugal.luid = {2, 0};
    D3D12StandInAdapter software;
    software.name = u"Software";
    software.luid = {3, 0};
    software.software = true;
    return {fast, frugal, software};
}

TEST_F(DXGIStandIn, ByDefaultThereIsNoAdapterAndNoDevice) {
    IDXGIAdapter4* adapter = nullptr;
    EXPECT_EQ(
        factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter)),
        DXGI_ERROR_NOT_FOUND);
    // Without D3D12StandInSetWarpAdapter(true), the WARP request fails as well, and adapter stays
    // nullptr through both failed calls.
    EXPECT_EQ(factory->EnumWarpAdapter(IID_PPV_ARGS(&adapter)), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(adapter, nullptr);
    ID3D12Device* device = nullptr;
    // A nullptr adapter asks for the default one; with none configured, creation fails with E_FAIL
    // and writes no device.
    EXPECT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), E_FAIL);
    EXPECT_EQ(device, nullptr);
    // Starting at TRUE shows that the call really writes FALSE rather than leaving the value
    // untouched.
    BOOL tearing = TRUE;
    ASSERT_EQ(factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing),
              S_OK);
    EXPECT_EQ(tearing, FALSE);
}

TEST_F(DXGIStandIn, AdaptersComeInEachPreferencesOrder) {
    // The second list orders adapters for minimum power. With {1, 0, 2}, Frugal comes first, then
    // Fast, then Software, while high performance keeps the list's own order.
    D3D12StandInSetAdapters(threeAdapters(), {1, 0, 2});
    EXPECT_EQ(namesInOrder(DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE),
              (std::vector<std::u16string>{u"Fast GPU", u"Frugal GPU", u"Software"}));
    EXPECT_EQ(namesInOrder(DXGI_GPU_PREFERENCE_MINIMUM_POWER),
              (std::vector<std::u16string>{u"Frugal GPU", u"Fast GPU", u"Software"}));

    IDXGIAdapter4* adapter = nullptr;
    // Index 2 in high-performance order is the software entry; its flag and LUID low part 3 show
    // the description is taken from the configured adapter.
    ASSERT_EQ(
        factory->EnumAdapterByGpuPreference(2, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter)),
        S_OK);
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE, DXGI_ADAPTER_FLAG_SOFTWARE);
    EXPECT_EQ(desc.AdapterLuid.LowPart, 3u);
    adapter->Release();
}

TEST_F(DXGIStandIn, ALongNameIsCutToItsFieldWithATerminator) {
    auto adapters = threeAdapters();
    // The Description field holds 128 characters, so a 200-character name comes back as 127
    // characters followed by the terminator.
    adapters[0].name = std::u16string(200, u'x');
    D3D12StandInSetAdapters(adapters);
    const auto names = namesInOrder(DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE);
    EXPECT_EQ(names[0], std::u16string(127, u'x'));
}

TEST_F(DXGIStandIn, DevicesAreCreatedOnTheAdapterGiven) {
    auto adapters = threeAdapters();
    // createsDevice = false makes every creation on Fast fail with E_FAIL. Frugal's maximum of
    // 12_0 makes a request for 12_1 fail with DXGI_ERROR_UNSUPPORTED, while 12_0 succeeds.
    adapters[0].createsDevice = false;
    adapters[1].maximumFeatureLevel = D3D_FEATURE_LEVEL_12_0;
    D3D12StandInSetAdapters(adapters);
    IDXGIAdapter4* first = nullptr;
    IDXGIAdapter4* second = nullptr;
    ASSERT_EQ(
        factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&first)),
        S_OK);
    ASSERT_EQ(
        factory->EnumAdapterByGpuPreference(1, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&second)),
        S_OK);
    ID3D12Device* device = nullptr;
    EXPECT_EQ(D3D12CreateDevice(first, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), E_FAIL);
    EXPECT_EQ(D3D12CreateDevice(second, D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)),
              DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(D3D12CreateDevice(second, D3D_FEATURE_LEVEL_12_0, IID_PPV_ARGS(&device)), S_OK);
    // LUID low part 2 shows the device was made on the adapter passed in, Frugal, and not on the
    // first adapter in order.
    EXPECT_EQ(device->GetAdapterLuid().LowPart, 2u);
    EXPECT_EQ(device->Release(), 0u);
    first->Release();
    second->Release();
}

TEST_F(DXGIStandIn, TheWarpAdapterIsOfferedWhenATestAsks) {
    // The WARP adapter is configured apart from the adapter list, which stays empty here. It still
    // reports the software flag and creates a 12_1 device.
    D3D12StandInSetWarpAdapter(true);
    IDXGIAdapter4* warp = nullptr;
    ASSERT_EQ(factory->EnumWarpAdapter(IID_PPV_ARGS(&warp)), S_OK);
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(warp->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE, DXGI_ADAPTER_FLAG_SOFTWARE);
    ID3D12Device* device = nullptr;
    ASSERT_EQ(D3D12CreateDevice(warp, D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)), S_OK);
    device->Release();
    warp->Release();
}

TEST_F(DXGIStandIn, TearingAndVideoMemoryAnswerAsConfigured) {
    D3D12StandInSetAdapters(threeAdapters());
    D3D12StandInSetTearing(true);
    // The setter takes a segment group but no adapter; the values come back from the first
    // adapter's query, as usage then budget.
    D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP_LOCAL, 300, 1000);
    D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, 30, 100);
    BOOL tearing = FALSE;
    ASSERT_EQ(factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing),
              S_OK);
    EXPECT_EQ(tearing, TRUE);
    IDXGIAdapter4* adapter = nullptr;
    ASSERT_EQ(
        factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter)),
        S_OK);
    DXGI_QUERY_VIDEO_MEMORY_INFO local{};
    DXGI_QUERY_VIDEO_MEMORY_INFO nonLocal{};
    ASSERT_EQ(adapter->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &local), S_OK);
    ASSERT_EQ(adapter->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, &nonLocal), S_OK);
    EXPECT_EQ(local.CurrentUsage, 300u);
    EXPECT_EQ(local.Budget, 1000u);
    EXPECT_EQ(nonLocal.CurrentUsage, 30u);
    EXPECT_EQ(nonLocal.Budget, 100u);
    // A node index of 1 is refused with E_INVALIDARG.
    EXPECT_EQ(adapter->QueryVideoMemoryInfo(1, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &local), E_INVALIDARG);
    adapter->Release();
}

TEST_F(DXGIStandIn, TheFactoryCreationFailsWhenATestSaysSo) {
    // The failure is injected after SetUp has already made the fixture's factory, so only this
    // second creation fails, and the output stays nullptr.
    D3D12StandInFailCall("CreateDXGIFactory2", E_FAIL);
    IDXGIFactory6* other = nullptr;
    EXPECT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(&other)), E_FAIL);
    EXPECT_EQ(other, nullptr);
}

TEST_F(DXGIStandIn, TheDebugInterfacesAnswerTheirIdentifiers) {
    ID3D12Debug1* debug = nullptr;
    ASSERT_EQ(D3D12GetDebugInterface(IID_PPV_ARGS(&debug)), S_OK);
    // These two calls return nothing to check; the test only needs them to run before the release.
    debug->EnableDebugLayer();
    debug->SetEnableGPUBasedValidation(TRUE);
    EXPECT_EQ(debug->Release(), 0u);
    IDXGIDebug1* dxgiDebug = nullptr;
    ASSERT_EQ(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&dxgiDebug)), S_OK);
    EXPECT_EQ(dxgiDebug->ReportLiveObjects(DXGI_DEBUG_ALL, DXGI_DEBUG_RLO_ALL), S_OK);
    EXPECT_EQ(dxgiDebug->Release(), 0u);
    IDXGIFactory6* wrong = nullptr;
    // An identifier that is not a debug interface, here the factory's, is refused with
    // E_NOINTERFACE.
    EXPECT_EQ(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&wrong)), E_NOINTERFACE);
}

// A device with a violation to report: a barrier from the wrong state on a fresh buffer.
void causeViolation() {
    D3D12StandInAdapter adapter;
    adapter.luid = {9, 0};
    // A single adapter replaces whatever list the test had set, so that the nullptr adapter passed
    // below has a default to create on.
    D3D12StandInSetAdapters({adapter});
    ID3D12Device* device = nullptr;
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), S_OK);
    ID3D12CommandAllocator* allocator = nullptr;
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), S_OK);
    ID3D12GraphicsCommandList* list = nullptr;
    ASSERT_EQ(
        device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_PPV_ARGS(&list)),
        S_OK);
    const D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE,
                                             0};
    ID3D12CommandQueue* queue = nullptr;
    ASSERT_EQ(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)), S_OK);
    ID3D12Resource* buffer = nullptr;
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = 64;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ASSERT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                              nullptr, IID_PPV_ARGS(&buffer)),
              S_OK);
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {buffer, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
                          D3D12_RESOURCE_STATE_COMMON};
    list->ResourceBarrier(1, &barrier);
    // The list is closed before execution, as D3D12 requires of a command list.
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    // Every object is released before returning, so each call leaves nothing alive but whatever
    // message the info queue stored.
    buffer->Release();
    queue->Release();
    list->Release();
    allocator->Release();
    device->Release();
}

TEST_F(DXGIStandIn, TheInfoQueueStoresCheckMessagesThatItsFilterLetsThrough) {
    IDXGIInfoQueue* queue = nullptr;
    // The info queue comes from the same DXGIGetDebugInterface1 entry as IDXGIDebug1, selected by
    // the identifier asked for.
    ASSERT_EQ(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&queue)), S_OK);
    // This first filter denies the info and message severities and one message ID, so an
    // error-severity barrier message still gets through to storage.
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY denied[] = {DXGI_INFO_QUEUE_MESSAGE_SEVERITY_INFO,
                                                 DXGI_INFO_QUEUE_MESSAGE_SEVERITY_MESSAGE};
    DXGI_INFO_QUEUE_MESSAGE_ID deniedIds[] = {820};
    DXGI_INFO_QUEUE_FILTER filter{};
    filter.DenyList.NumSeverities = 2;
    filter.DenyList.pSeverityList = denied;
    filter.DenyList.NumIDs = 1;
    filter.DenyList.pIDList = deniedIds;
    ASSERT_EQ(queue->PushStorageFilter(DXGI_DEBUG_ALL, &filter), S_OK);
    // Muting debug output does not affect storage: the violation below is still stored once.
    queue->SetMuteDebugOutput(DXGI_DEBUG_ALL, TRUE);
    EXPECT_EQ(queue->GetMuteDebugOutput(DXGI_DEBUG_ALL), TRUE);

    causeViolation();
    ASSERT_EQ(queue->GetNumStoredMessages(DXGI_DEBUG_ALL), 1u);
    SIZE_T length = 0;
    // With a nullptr message, the call only writes into length the number of bytes needed for the
    // message structure together with its description.
    ASSERT_EQ(queue->GetMessage(DXGI_DEBUG_ALL, 0, nullptr, &length), S_OK);
    std::vector<uint8_t> block(length);
    auto* message = reinterpret_cast<DXGI_INFO_QUEUE_MESSAGE*>(block.data());
    // A buffer one byte short gets DXGI_ERROR_MORE_DATA, so the size check is exact.
    SIZE_T tooShort = length - 1;
    EXPECT_EQ(queue->GetMessage(DXGI_DEBUG_ALL, 0, message, &tooShort), DXGI_ERROR_MORE_DATA);
    ASSERT_EQ(queue->GetMessage(DXGI_DEBUG_ALL, 0, message, &length), S_OK);
    EXPECT_EQ(message->Severity, DXGI_INFO_QUEUE_MESSAGE_SEVERITY_ERROR);
    EXPECT_NE(std::string(message->pDescription).find("barrier"), std::string::npos);
    // Clearing empties storage, so the counts that follow start from zero.
    queue->ClearStoredMessages(DXGI_DEBUG_ALL);
    EXPECT_EQ(queue->GetNumStoredMessages(DXGI_DEBUG_ALL), 0u);

    // A filter that denies errors keeps the next one out.
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY errors[] = {DXGI_INFO_QUEUE_MESSAGE_SEVERITY_ERROR};
    DXGI_INFO_QUEUE_FILTER strict{};
    strict.DenyList.NumSeverities = 1;
    strict.DenyList.pSeverityList = errors;
    // The strict filter sits on top of the first one; while it is there, errors are not stored.
    ASSERT_EQ(queue->PushStorageFilter(DXGI_DEBUG_ALL, &strict), S_OK);
    causeViolation();
    EXPECT_EQ(queue->GetNumStoredMessages(DXGI_DEBUG_ALL), 0u);
    // Popping removes only the strict filter; the first filter is in force again and lets the next
    // error through.
    queue->PopStorageFilter(DXGI_DEBUG_ALL);
    causeViolation();
    EXPECT_EQ(queue->GetNumStoredMessages(DXGI_DEBUG_ALL), 1u);
    // The count of zero shows that this was the only reference to the info queue.
    EXPECT_EQ(queue->Release(), 0u);
}

} // namespace
