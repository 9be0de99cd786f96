// The Direct3D 12 device on the stand-in: the adapter list and the adapter choice, the WARP
// adapter, creation failures, the debug layer's info queue, the capabilities, the shader model,
// the sub-allocators, the blit operations with the ring of blit encoders and the commit, and the
// class check of the public operations.
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>
#include <thread>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The three LUIDs differ in LowPart, and frugalLuid also has a HighPart of 1, so sameLuid must
// compare both halves for the identifier round trip to be checked fully.
constexpr LUID fastLuid{0x11, 0};
constexpr LUID frugalLuid{0x22, 1};
constexpr LUID softwareLuid{0x33, 0};

// Packs the shader-model index into bits 16 to 23 and the feature-level index into bits 24 to 31.
// Shifts bind tighter than |, so flagsWith(QYDX12DeviceDebug, 0, 2) is QYDX12DeviceDebug |
// 0x02000000. Neither index is masked, so a value above 255 spills into the next byte: a
// shader-model index of 256 would read as feature-level index 1.
uint32_t flagsWith(uint32_t flags, uint32_t shaderModel, uint32_t featureLevel) {
    return flags | shaderModel << 16 | featureLevel << 24;
}

// Wraps a C literal as a constant KZString, used here as dictionary keys and struct semantics.
KZString* text(const char* value) {
    return KZStringGetConstantString(value, true);
}

// Each test starts with the D3D12StandIn layer reset and no adapters, an empty report recorder and
// the default configuration. Tests edit config before create(), and TearDown releases whatever
// device and identifier the fixture still holds.
class DX12DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D12StandInReset();
        QYReportRecorderClear();
        // The default config is refilled for every test, so one test's edits to flags or heap
        // sizes never reach the next.
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
    }

    void TearDown() override {
        // Loops that make several devices store KZRelease's result back into these fields, and
        // TearDown then releases what those fields hold.
        KZRelease(device);
        KZRelease(identifier);
        D3D12StandInReset();
    }

    // Two hardware adapters and one software adapter; the minimum-power order turns the two.
    static void offerAdapters() {
        D3D12StandInAdapter fast;
        fast.name = u"Fast GPU";
        fast.luid = fastLuid;
        D3D12StandInAdapter frugal;
        // The name adds a two-byte and a three-byte UTF-8 character, so the conversion of adapter
        // names from UTF-16 is tested beyond ASCII.
        frugal.name = u"Frugal GPU \u00e9\u4e2d";
        frugal.luid = frugalLuid;
        D3D12StandInAdapter software;
        software.name = u"Software Adapter";
        software.luid = softwareLuid;
        software.software = true;
        // The second list gives the minimum-power order: frugal, fast, then software. GetGPUs
        // leaves the software adapter out of either list, as the tests below show.
        D3D12StandInSetAdapters({fast, frugal, software}, {1, 0, 2});
    }

    QYDX12GraphicsDevice* create() {
        // Every failure the tests provoke comes back as null. A device held from an earlier call
        // must be released first, or this assignment overwrites it.
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        return device;
    }

    // Reads the LUID from the created ID3D12Device, so the checks see the adapter the device was
    // really made on, not the configuration.
    LUID chosenLuid() const { return device->d3dDevice->GetAdapterLuid(); }

    void useIdentifier(const char* semantic, const void* bytes, size_t size) {
        // The struct pairs a semantic with raw bytes. config only points at it, while the fixture
        // keeps it for TearDown. A second call overwrites the field, so loops release the old one
        // first.
        identifier = KZStructInit(KZAlloc(KZStructClass(), 0), text(semantic), bytes, size);
        config.gpuIdentifier = identifier;
    }

    // Code 0 is the code carried by the plain "Created a D3D device" message under the debug flag.
    static std::vector<QYRecordedReport> reportsWithCode(uint32_t code) {
        std::vector<QYRecordedReport> found;
        for (const QYRecordedReport& report : QYReportRecorderGetReports())
            if (report.code == code) found.push_back(report);
        return found;
    }

    QYDX12GraphicsDeviceConfig config{};
    QYDX12GraphicsDevice* device = nullptr;
    KZStruct* identifier = nullptr;
};

std::string entryName(void* list, int64_t index) {
    // Each GetGPUs entry is a dictionary. A missing description gives an empty string, so a bad
    // entry fails the comparison instead of dereferencing null.
    void* entry = KZListGetObjectAtIndex(list, index);
    auto* name = static_cast<KZString*>(KZDictionaryGetObject(entry, text("QYDX12GPUDescription")));
    return name != nullptr ? KZStringGetCStringPtr(name) : "";
}

LUID entryLuid(void* list, int64_t index) {
    void* entry = KZListGetObjectAtIndex(list, index);
    auto* value = static_cast<KZStruct*>(KZDictionaryGetObject(entry, text("QYDX12GPUIdentifier")));
    LUID luid{};
    // The identifier must hand back exactly sizeof(LUID) bytes under the "LUID" semantic. A short
    // struct fails this expectation and leaves a zeroed LUID.
    EXPECT_EQ(KZStructGetValue(value, text("LUID"), &luid, sizeof luid), sizeof luid);
    return luid;
}

bool sameLuid(const LUID& a, const LUID& b) {
    // LUID has no equality operator, so both halves are compared by hand.
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

TEST(QYDX12GraphicsDeviceConfig, DefaultsAreTheDocumentedSizes) {
    QYDX12GraphicsDeviceConfig config;
    // Filling with 0xab first proves GetDefaultConfig writes every checked field, including the
    // last reducedTextureLevels entry, rather than relying on zeroed memory.
    std::memset(&config, 0xab, sizeof config);
    EXPECT_EQ(QYDX12GraphicsDeviceGetDefaultConfig(&config), &config);
    EXPECT_EQ(config.flags, 0u);
    EXPECT_EQ(config.gpuIdentifier, nullptr);
    EXPECT_EQ(config.smallBufferMaxSize, 0x40000u);
    EXPECT_EQ(config.smallBufferHeapSize, 0x800000u);
    EXPECT_EQ(config.smallTextureMaxSize, 0x40000u);
    EXPECT_EQ(config.smallTextureHeapSize, 0x800000u);
    EXPECT_EQ(config.uploadBufferMaxSize, 0x40000u);
    EXPECT_EQ(config.uploadHeapSize, 0x1000000u);
    EXPECT_EQ(config.reducedTextureLevels[3][1], 0);
}

TEST_F(DX12DeviceTest, TheDefaultStandInOffersNoDevice) {
    // With no adapters offered, creation fails quietly. The adapter list is empty but not null,
    // and nothing is reported.
    EXPECT_EQ(create(), nullptr);
    // The class's own init takes the default configuration.
    EXPECT_EQ(KZInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0)), nullptr);
    EXPECT_EQ(KZListGetCount(QYDX12GraphicsDeviceGetGPUs(0)), 0);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12DeviceTest, ListsHardwareAdaptersInPreferenceOrderWithUtf8Names) {
    offerAdapters();
    // Flags 0 gives the performance order. The software adapter appears in neither order.
    void* performance = QYDX12GraphicsDeviceGetGPUs(0);
    ASSERT_EQ(KZListGetCount(performance), 2);
    EXPECT_EQ(entryName(performance, 0), "Fast GPU");
    EXPECT_EQ(entryName(performance, 1), "Frugal GPU \xc3\xa9\xe4\xb8\xad");
    EXPECT_TRUE(sameLuid(entryLuid(performance, 0), fastLuid));
    EXPECT_TRUE(sameLuid(entryLuid(performance, 1), frugalLuid));

    void* frugal = QYDX12GraphicsDeviceGetGPUs(QYDX12DeviceMinimumPower);
    ASSERT_EQ(KZListGetCount(frugal), 2);
    EXPECT_EQ(entryName(frugal, 0), "Frugal GPU \xc3\xa9\xe4\xb8\xad");
    EXPECT_EQ(entryName(frugal, 1), "Fast GPU");
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// 127 units (the longest name with its terminator) of a three-byte character need 381 bytes: the
// whole name comes through.
TEST_F(DX12DeviceTest, ListsAFullLengthNameWhole) {
    D3D12StandInAdapter wide;
    wide.name = std::u16string(127, u'\u4e2d');
    wide.luid = fastLuid;
    D3D12StandInSetAdapters({wide});
    void* list = QYDX12GraphicsDeviceGetGPUs(0);
    ASSERT_EQ(KZListGetCount(list), 1);
    std::string expected;
    for (int i = 0; i < 127; i++)
        expected += "\xe4\xb8\xad";
    EXPECT_EQ(entryName(list, 0), expected);
}

TEST_F(DX12DeviceTest, AFailingFactoryGivesNoList) {
    // The failure stays in force until D3D12StandInReset, so the later create() meets it too.
    D3D12StandInFailCall("CreateDXGIFactory2", E_FAIL);
    EXPECT_EQ(QYDX12GraphicsDeviceGetGPUs(0), nullptr);
    const std::vector<QYRecordedReport> reports = reportsWithCode(4403);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelError);
    // The HRESULT is printed in hexadecimal without a prefix; E_FAIL shows as 80004005.
    EXPECT_EQ(reports[0].text, "Failed to create a DXGI Factory. (error 80004005)");
    // The device's own factory fails the same way, without a report of its own.
    offerAdapters();
    EXPECT_EQ(create(), nullptr);
    // Still one report: create() fails on the same factory call but adds no 4403 report of its
    // own.
    EXPECT_EQ(QYReportRecorderGetReports().size(), 1u);
}

TEST_F(DX12DeviceTest, TheIdentifierChoosesTheAdapter) {
    offerAdapters();
    // Frugal is second in the performance order, so choosing it shows that a matching identifier
    // overrides the order.
    useIdentifier("LUID", &frugalLuid, sizeof frugalLuid);
    ASSERT_NE(create(), nullptr);
    EXPECT_TRUE(sameLuid(chosenLuid(), frugalLuid));
    DXGI_ADAPTER_DESC1 description{};
    // device->adapter is the DXGI adapter kept next to the D3D device, and both must name the same
    // LUID.
    ASSERT_EQ(device->adapter->GetDesc1(&description), S_OK);
    EXPECT_TRUE(sameLuid(description.AdapterLuid, frugalLuid));
}

TEST_F(DX12DeviceTest, AnIdentifierListedByGetGPUsChoosesItsAdapter) {
    offerAdapters();
    void* list = QYDX12GraphicsDeviceGetGPUs(QYDX12DeviceMinimumPower);
    // Index 1 of the minimum-power list is the fast adapter, whose identifier struct is passed
    // straight in. The fixture's identifier stays null, so TearDown releases only the device.
    config.gpuIdentifier =
        KZDictionaryGetObject(KZListGetObjectAtIndex(list, 1), text("QYDX12GPUIdentifier"));
    ASSERT_NE(create(), nullptr);
    EXPECT_TRUE(sameLuid(chosenLuid(), fastLuid));
}

// An unknown LUID, the software adapter's LUID, and an identifier without a LUID all fall back to
// the first hardware adapter of the preference order.
TEST_F(DX12DeviceTest, OtherIdentifiersFallBackToTheFirstAdapter) {
    offerAdapters();
    const LUID unknown{0x99, 0};
    const uint64_t notALuid = 7;
    struct Case {
        const char* semantic;
        const void* bytes;
        size_t size;
        uint32_t flags;
        LUID expected;
    } cases[] = {
        {"LUID", &unknown, sizeof unknown, 0, fastLuid},
        {"LUID", &softwareLuid, sizeof softwareLuid, 0, fastLuid},
        {"LUID", &unknown, sizeof unknown, QYDX12DeviceMinimumPower, frugalLuid},
        {"KZUUID", &notALuid, sizeof notALuid, 0, fastLuid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semantic);
        useIdentifier(c.semantic, c.bytes, c.size);
        config.flags = c.flags;
        ASSERT_NE(create(), nullptr);
        EXPECT_TRUE(sameLuid(chosenLuid(), c.expected));
        // Both objects are released before the next useIdentifier and create(), so neither is
        // overwritten while still held.
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
        identifier = static_cast<KZStruct*>(KZRelease(identifier));
    }
    // Each fallback happens without any report.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12DeviceTest, AnAdapterThatCannotCreateADeviceIsPassedOver) {
    D3D12StandInAdapter broken;
    broken.name = u"Broken GPU";
    broken.luid = fastLuid;
    // createsDevice false makes device creation fail on this adapter. Old's maximum of 11_0 is
    // below the 12.0 that feature-level index 2 requests, as the debug report test shows. Both are
    // passed over in list order, and good is taken.
    broken.createsDevice = false;
    D3D12StandInAdapter old;
    old.name = u"Old GPU";
    old.luid = {0x44, 0};
    old.maximumFeatureLevel = D3D_FEATURE_LEVEL_11_0;
    D3D12StandInAdapter good;
    good.name = u"Good GPU";
    good.luid = frugalLuid;
    D3D12StandInSetAdapters({broken, old, good});
    config.flags = flagsWith(0, 0, 2);
    ASSERT_NE(create(), nullptr);
    EXPECT_TRUE(sameLuid(chosenLuid(), frugalLuid));
}

TEST_F(DX12DeviceTest, SoftwareAdaptersAreOnlyReachedThroughWarp) {
    D3D12StandInAdapter software;
    software.name = u"Software Adapter";
    software.luid = softwareLuid;
    software.software = true;
    D3D12StandInSetAdapters({software});
    // The software adapter is never listed, so with no hardware adapter creation fails and device
    // stays null.
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(KZListGetCount(QYDX12GraphicsDeviceGetGPUs(0)), 0);

    // The flag without a WARP adapter fails too.
    config.flags = QYDX12DeviceSoftware;
    EXPECT_EQ(create(), nullptr);

    // config.flags still carries QYDX12DeviceSoftware, so this attempt goes through the WARP
    // adapter that is now offered.
    D3D12StandInSetWarpAdapter(true);
    ASSERT_NE(create(), nullptr);
    DXGI_ADAPTER_DESC1 description{};
    ASSERT_EQ(device->adapter->GetDesc1(&description), S_OK);
    EXPECT_NE(description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE, 0u);
    // The WARP adapter is a different adapter from the listed software one, as its LUID shows.
    EXPECT_FALSE(sameLuid(description.AdapterLuid, softwareLuid));
    EXPECT_TRUE(sameLuid(chosenLuid(), description.AdapterLuid));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12DeviceTest, TheDebugFlagReportsTheChosenAdapter) {
    offerAdapters();
    // Feature-level index 2 is the level the report below prints as 12.0.
    config.flags = flagsWith(QYDX12DeviceDebug, 0, 2);
    useIdentifier("LUID", &frugalLuid, sizeof frugalLuid);
    ASSERT_NE(create(), nullptr);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    // The debug flag adds exactly one plain-level report with code 0, naming the chosen adapter in
    // UTF-8 and the feature level used.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelPlain);
    EXPECT_EQ(reports[0].code, 0u);
    EXPECT_EQ(reports[0].text,
              "Created a D3D device for adapter \"Frugal GPU \xc3\xa9\xe4\xb8\xad\" at feature level 12.0.");
    EXPECT_NE(device->dxgiDebug, nullptr);
    EXPECT_NE(device->infoQueue, nullptr);

    // D3D12StandInCalls records each API call by name, so the test can see that both debug
    // interfaces were requested.
    const std::vector<std::string> calls = D3D12StandInCalls();
    auto called = [&](const char* name) {
        for (const std::string& call : calls)
            if (call == name) return true;
        return false;
    };
    EXPECT_TRUE(called("D3D12GetDebugInterface"));
    EXPECT_TRUE(called("DXGIGetDebugInterface1"));
}

TEST_F(DX12DeviceTest, WithoutTheDebugFlagThereIsNoReportAndNoInfoQueue) {
    offerAdapters();
    // Index 3 is also a valid feature level, since no fatal report appears. Only the debug flag
    // decides whether the debug interfaces are fetched.
    config.flags = flagsWith(0, 0, 3);
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(device->dxgiDebug, nullptr);
    EXPECT_EQ(device->infoQueue, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    for (const std::string& call : D3D12StandInCalls()) {
        EXPECT_NE(call, "D3D12GetDebugInterface");
        EXPECT_NE(call, "DXGIGetDebugInterface1");
    }
}

// The ordinary filter keeps out info, message and message 820; flag 0x4 keeps everything. The
// drain empties the queue either way.
TEST_F(DX12DeviceTest, TheInfoQueueFilterFollowsTheFlags) {
    offerAdapters();
    struct Case {
        uint32_t flags;
        UINT64 stored;
    } cases[] = {{QYDX12DeviceDebug, 1}, {QYDX12DeviceDebug | QYDX12DeviceKeepAllMessages, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The reset clears the adapters and the recorded calls, so the adapters are offered again.
        // config.flags is set fresh for each case.
        D3D12StandInReset();
        offerAdapters();
        config.flags = c.flags;
        ASSERT_NE(create(), nullptr);
        IDXGIInfoQueue* queue = device->infoQueue;
        ASSERT_NE(queue, nullptr);
        // The info queue is created with debug output muted for all producers.
        EXPECT_EQ(queue->GetMuteDebugOutput(DXGI_DEBUG_ALL), TRUE);
        D3D12StandInPostDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY_INFO, 5, "info");
        D3D12StandInPostDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY_MESSAGE, 6, "message");
        D3D12StandInPostDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY_WARNING, 820, "chatter");
        D3D12StandInPostDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY_ERROR, 7, "kept");
        // Traced: with QYDX12DeviceDebug alone, the info and message severities are filtered and
        // ID 820 is denied, leaving only the error, so 1 is stored. With
        // QYDX12DeviceKeepAllMessages added, all 4 are stored.
        EXPECT_EQ(queue->GetNumStoredMessages(DXGI_DEBUG_ALL), c.stored);
        // Draining removes every stored message, whatever the filter let in.
        QYDX12GraphicsDeviceDrainDebugMessages(device);
        EXPECT_EQ(queue->GetNumStoredMessages(DXGI_DEBUG_ALL), 0u);
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
    }
    // A null device must be accepted without crashing.
    QYDX12GraphicsDeviceDrainDebugMessages(nullptr);
}

TEST_F(DX12DeviceTest, FailedCreationsAreReportedAndGiveNoDevice) {
    struct Case {
        const char* call;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"ID3D12Device::CreateCommandQueue", 4408, "Failed to create a command queue. (error 8007000E)"},
        {"ID3D12Device::CreateDescriptorHeap", 4418,
         "Failed to create the sampler descriptor heap. (error 8007000E)"},
        {"D3D12CreateDevice", 0, nullptr},
        {"CreateDXGIFactory2", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case starts from a fresh layer and an empty recorder, because an injected failure
        // lasts until reset.
        D3D12StandInReset();
        QYReportRecorderClear();
        offerAdapters();
        D3D12StandInFailCall(c.call, E_OUTOFMEMORY);
        EXPECT_EQ(create(), nullptr);
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        if (c.text == nullptr) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].level, QYReportLevelError);
        EXPECT_EQ(reports[0].code, c.code);
        EXPECT_EQ(reports[0].text, c.text);
    }
}

TEST_F(DX12DeviceTest, WarpFailuresGiveNoDevice) {
    D3D12StandInSetWarpAdapter(true);
    config.flags = QYDX12DeviceSoftware;
    // Failing to enumerate the WARP adapter and failing to create its device both end in null.
    // config.flags keeps QYDX12DeviceSoftware across the resets, because config belongs to the
    // fixture.
    for (const char* call : {"IDXGIFactory4::EnumWarpAdapter", "D3D12CreateDevice"}) {
        SCOPED_TRACE(call);
        D3D12StandInReset();
        D3D12StandInSetWarpAdapter(true);
        D3D12StandInFailCall(call, E_FAIL);
        EXPECT_EQ(create(), nullptr);
    }
}

TEST_F(DX12DeviceTest, CapabilitiesAreSetAfterCreation) {
    for (const bool tearing : {false, true}) {
        SCOPED_TRACE(tearing);
        D3D12StandInReset();
        offerAdapters();
        // Tearing support is set before create(), because the capabilities are filled in during
        // creation.
        D3D12StandInSetTearing(tearing);
        // config is not refilled between iterations, so these thresholds hold for both.
        config.reducedTextureLevels[0][0] = 512;
        config.reducedTextureLevels[0][1] = 1024;
        ASSERT_NE(create(), nullptr);
        QYGraphicsDevice* base = &device->base;
        EXPECT_EQ(QYGraphicsDeviceSupportsTearing(base), tearing);
        // Budget tracking is the only flag the DX12 device sets.
        EXPECT_EQ(QYGraphicsDeviceGetFlags(base), QYGraphicsDeviceBudgetTracking);
        EXPECT_EQ(QYGraphicsDeviceGetReservedLimitA(base), 16u);
        EXPECT_EQ(QYGraphicsDeviceGetMaxTextureSize(base), 16384u);
        EXPECT_EQ(QYGraphicsDeviceGetReservedLimitB(base), 32u);
        EXPECT_TRUE(QYGraphicsDeviceSupportsMultisampling(base));
        EXPECT_FALSE(QYGraphicsDeviceSupportsRGB8(base));
        EXPECT_TRUE(QYGraphicsDeviceSupportsBGRA8(base));
        EXPECT_TRUE(QYGraphicsDeviceSupportsNonPowerOfTwo(base));
        EXPECT_FALSE(QYGraphicsDeviceGetReservedFlag(base));
        EXPECT_TRUE(QYGraphicsDeviceSupportsBC(base));
        EXPECT_FALSE(QYGraphicsDeviceSupportsASTC(base));
        EXPECT_EQ(QYGraphicsDeviceGetDepthRangeMode(base), 0u);
        EXPECT_EQ(base->textureWidthAlignment, 0u);
        EXPECT_FALSE(QYGraphicsDeviceUsesLogicalTextureSize(base));
        // The first row of reducedTextureLevels is copied into the base device's
        // lowMemoryThresholds.
        EXPECT_EQ(base->lowMemoryThresholds[0][0], 512);
        EXPECT_EQ(base->lowMemoryThresholds[0][1], 1024);

        // A later reset repeats the tearing test.
        D3D12StandInSetTearing(!tearing);
        // ResetCapabilities queries tearing again rather than keeping the value found at creation.
        QYDX12GraphicsDeviceResetCapabilities(device);
        EXPECT_EQ(QYGraphicsDeviceSupportsTearing(base), !tearing);
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
    }
}

TEST_F(DX12DeviceTest, TheDeviceOwnsAQueueAndASamplerHeap) {
    offerAdapters();
    ASSERT_NE(create(), nullptr);
    ID3D12CommandQueue* queue = QYDX12GraphicsDeviceGetCommandQueue(device);
    ASSERT_NE(queue, nullptr);
    const D3D12_COMMAND_QUEUE_DESC queueDescription = queue->GetDesc();
    EXPECT_EQ(queueDescription.Type, D3D12_COMMAND_LIST_TYPE_DIRECT);
    EXPECT_EQ(queueDescription.Priority, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL);
    EXPECT_EQ(queueDescription.Flags, D3D12_COMMAND_QUEUE_FLAG_NONE);

    ID3D12DescriptorHeap* heap = QYDX12GraphicsDeviceGetSamplerHeap(device);
    ASSERT_NE(heap, nullptr);
    const D3D12_DESCRIPTOR_HEAP_DESC heapDescription = heap->GetDesc();
    EXPECT_EQ(heapDescription.Type, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    // The sampler heap holds 128 descriptors and is visible to shaders.
    EXPECT_EQ(heapDescription.NumDescriptors, 128u);
    EXPECT_EQ(heapDescription.Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);

    EXPECT_EQ(QYDX12GraphicsDeviceGetD3DDevice(device), device->d3dDevice);
    EXPECT_EQ(QYDX12GraphicsDeviceGetDXGIFactory(device), device->factory);
    // Lock and Unlock are paired. On a fresh device the cache holds no samplers, its increment
    // matches the device's sampler increment size, and even the last cache entry still has key 0.
    QYDX12SamplerHeap* samplers = QYDX12GraphicsDeviceLockSamplerCache(device);
    EXPECT_EQ(samplers->heap, heap);
    EXPECT_EQ(samplers->count, 0u);
    EXPECT_EQ(samplers->increment,
              device->d3dDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER));
    ASSERT_NE(samplers->cache, nullptr);
    EXPECT_EQ(samplers->cache[QYDX12SamplerCacheSize - 1].key, 0u);
    QYDX12GraphicsDeviceUnlockSamplerCache(device);

    // Each accessor returns null for a null device.
    EXPECT_EQ(QYDX12GraphicsDeviceGetD3DDevice(nullptr), nullptr);
    EXPECT_EQ(QYDX12GraphicsDeviceGetCommandQueue(nullptr), nullptr);
    EXPECT_EQ(QYDX12GraphicsDeviceGetDXGIFactory(nullptr), nullptr);
    EXPECT_EQ(QYDX12GraphicsDeviceGetSamplerHeap(nullptr), nullptr);
    EXPECT_EQ(QYDX12GraphicsDeviceGetMipmapGenerator(nullptr), nullptr);
}

// Indices 0 and 1 have their profiles; 2 has none, so it is refused like 3 and above.
TEST_F(DX12DeviceTest, TheShaderModelComesFromByteTwo) {
    offerAdapters();
    ASSERT_NE(create(), nullptr);
    struct Case {
        uint32_t index;
        const char* vertex;
        const char* pixel;
        const char* compute;
        uint32_t kind;
        bool refused;
    } cases[] = {
        {0, "vs_5_1", "ps_5_1", "cs_5_1", 0, false},  {1, "vs_6_0", "ps_6_0", "cs_6_0", 1, false},
        {2, "vs_5_1", "ps_5_1", "cs_5_1", 0, true},   {3, "vs_5_1", "ps_5_1", "cs_5_1", 0, true},
        {255, "vs_5_1", "ps_5_1", "cs_5_1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QYReportRecorderClear();
        // device->flags is rewritten after creation. GetShaderModel reads the byte on every call,
        // so a case needs no new device.
        device->flags = flagsWith(0, c.index, 0);
        const QYDX12ShaderModel* model = QYDX12GraphicsDeviceGetShaderModel(device);
        ASSERT_NE(model, nullptr);
        EXPECT_STREQ(model->vertexProfile, c.vertex);
        EXPECT_STREQ(model->pixelProfile, c.pixel);
        EXPECT_STREQ(model->computeProfile, c.compute);
        EXPECT_EQ(model->compilerKind, c.kind);
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        // A refused index still returns the 5_1 profiles with compiler kind 0, plus exactly one
        // fatal 4402 report per call. The recorder is cleared per case so the count is per call.
        ASSERT_EQ(reports.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(reports[0].level, QYReportLevelFatal);
            EXPECT_EQ(reports[0].code, 4402u);
            EXPECT_EQ(reports[0].text, "Invalid DirectX shader model requested.");
        }
    }
    EXPECT_EQ(QYDX12GraphicsDeviceGetShaderModel(nullptr), nullptr);
}

// An index past the table is fatal and takes 11_0, which even an 11_0 adapter offers.
TEST_F(DX12DeviceTest, AnInvalidFeatureLevelTakesTheLowest) {
    D3D12StandInAdapter old;
    old.name = u"Old GPU";
    old.luid = fastLuid;
    old.maximumFeatureLevel = D3D_FEATURE_LEVEL_11_0;
    D3D12StandInSetAdapters({old});
    // Index 4 is past the feature-level table. The debug flag adds the creation report that shows
    // which level was used.
    config.flags = flagsWith(QYDX12DeviceDebug, 0, 4);
    ASSERT_NE(create(), nullptr);
    const std::vector<QYRecordedReport> fatal = reportsWithCode(4401);
    // Only the presence of a fatal 4401 report is required, not an exact count.
    ASSERT_FALSE(fatal.empty());
    EXPECT_EQ(fatal[0].level, QYReportLevelFatal);
    EXPECT_EQ(fatal[0].text, "Invalid DirectX feature level requested.");
    const std::vector<QYRecordedReport> created = reportsWithCode(0);
    ASSERT_EQ(created.size(), 1u);
    // The fallback level of 11.0 lets the old adapter, limited to 11_0, still make a device.
    EXPECT_EQ(created[0].text, "Created a D3D device for adapter \"Old GPU\" at feature level 11.0.");

    QYReportRecorderClear();
    // GetGPUs decodes the same byte. Index 9 is also invalid and gives one 4401 report, yet the
    // adapter is still listed.
    EXPECT_EQ(KZListGetCount(QYDX12GraphicsDeviceGetGPUs(flagsWith(0, 0, 9))), 1);
    EXPECT_EQ(reportsWithCode(4401).size(), 1u);
}

TEST_F(DX12DeviceTest, PublicOperationsRefuseAnotherClass) {
    // QYReportErrorHook turns each class-check failure into a recorded report. The hook is set
    // only around the six calls counted below.
    KZSetErrorCallback(QYReportErrorHook);
    void* other = KZInit(KZAlloc(KZMutableListClass(), 0));
    auto* wrong = static_cast<QYDX12GraphicsDevice*>(other);
    // A mutable list is passed as the device. Each operation must check the class before using any
    // argument, so the null resources are never reached.
    QYDX12GraphicsDeviceCommitResources(static_cast<QYGraphicsDevice*>(other), true);
    QYDX12GraphicsDeviceBlitResource(wrong, nullptr, nullptr);
    QYDX12GraphicsDeviceBlitTexture(wrong, nullptr, nullptr, nullptr, 0);
    QYDX12GraphicsDeviceGenerateMipmaps(wrong, nullptr);
    QYDX12GraphicsDeviceSetTransitionBarrier(wrong, nullptr, D3D12_RESOURCE_STATE_COMMON,
                                             D3D12_RESOURCE_STATE_COPY_DEST);
    // A null device is refused with the same message and counts as the sixth report.
    QYDX12GraphicsDeviceCommitResources(nullptr, true);
    KZSetErrorCallback(nullptr);
    KZRelease(other);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    const char* operations[] = {
        "QYDX12GraphicsDeviceCommitResources",      "QYDX12GraphicsDeviceBlitResource",
        "QYDX12GraphicsDeviceBlitTexture",          "QYDX12GraphicsDeviceGenerateMipmaps",
        "QYDX12GraphicsDeviceSetTransitionBarrier", "QYDX12GraphicsDeviceCommitResources"};
    ASSERT_EQ(reports.size(), std::size(operations));
    for (size_t i = 0; i < std::size(operations); i++) {
        const std::string expected =
            std::string(operations[i]) + ": Expected kind of class QYDX12GraphicsDevice, received ";
        // find is used rather than equality, because the text goes on to name the class actually
        // received.
        EXPECT_NE(reports[i].text.find(expected), std::string::npos) << reports[i].text;
    }
}

TEST_F(DX12DeviceTest, SubAllocatorsFollowTheHeapSizes) {
    offerAdapters();
    ASSERT_NE(create(), nullptr);
    for (const QYDX12SubAllocator& sub : device->subAllocators) {
        EXPECT_NE(sub.allocator, nullptr);
        // Every sub-allocator gets 0x40000, the value shared by the default small-buffer,
        // small-texture and upload maximum sizes.
        EXPECT_EQ(sub.sizeLimit, 0x40000u);
    }
    uint64_t rows = QYDX12SubAllocatorCount;
    QYGraphicsMemoryStatistics statistics[QYDX12SubAllocatorCount]{};
    // rows goes in as the capacity of statistics and comes back as the number of rows filled.
    QYGraphicsDeviceGetMemoryStatistics(&device->base, statistics, &rows);
    EXPECT_EQ(rows, uint64_t{QYDX12SubAllocatorCount});
    device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));

    // With all three heap sizes at zero, no sub-allocator gets an allocator, and the statistics
    // come back with zero rows.
    config.smallBufferHeapSize = 0;
    config.smallTextureHeapSize = 0;
    config.uploadHeapSize = 0;
    ASSERT_NE(create(), nullptr);
    for (const QYDX12SubAllocator& sub : device->subAllocators)
        EXPECT_EQ(sub.allocator, nullptr);
    rows = QYDX12SubAllocatorCount;
    QYGraphicsDeviceGetMemoryStatistics(&device->base, statistics, &rows);
    EXPECT_EQ(rows, 0u);
}

// A device on the stand-in with buffers to copy between.
class DX12BlitTest : public DX12DeviceTest {
protected:
    // Each blit test gets a device on the adapters from offerAdapters. A fatal failure in SetUp
    // skips the test body.
    void SetUp() override {
        DX12DeviceTest::SetUp();
        offerAdapters();
        ASSERT_NE(create(), nullptr);
    }

    void TearDown() override {
        // The buffers are released before the base TearDown releases the device. After that,
        // D3D12StandInViolations must be empty.
        for (ID3D12Resource* resource : resources)
            resource->Release();
        EXPECT_TRUE(D3D12StandInViolations().empty());
        DX12DeviceTest::TearDown();
    }

    ID3D12Resource* makeBuffer(D3D12_HEAP_TYPE type, UINT64 size, D3D12_RESOURCE_STATES state) {
        // Node masks of 1 name the single GPU node. Non-custom heap types take unknown CPU page
        // and memory pool properties.
        const D3D12_HEAP_PROPERTIES heap{type, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1,
                                         1};
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        desc.Width = size;
        desc.Height = 1;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.SampleDesc = {1, 0};
        // A D3D12 buffer is a row-major resource with height, depth and mip count of 1, so only
        // Width varies.
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource* resource = nullptr;
        EXPECT_EQ(device->d3dDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state,
                                                             nullptr, IID_PPV_ARGS(&resource)),
                  S_OK);
        // Only resources that were created are tracked, so TearDown releases each one once.
        if (resource != nullptr) resources.push_back(resource);
        return resource;
    }

    static void fill(ID3D12Resource* buffer, uint8_t first, size_t size) {
        // Byte i gets first + i truncated to 8 bits. With first 3 and 256 bytes, the values run 3
        // to 255, then 0, 1, 2. Only upload and readback buffers can be mapped like this.
        void* bytes = nullptr;
        ASSERT_EQ(buffer->Map(0, nullptr, &bytes), S_OK);
        for (size_t i = 0; i < size; i++)
            static_cast<uint8_t*>(bytes)[i] = static_cast<uint8_t>(first + i);
        buffer->Unmap(0, nullptr);
    }

    static std::vector<uint8_t> read(ID3D12Resource* buffer, size_t size) {
        void* bytes = nullptr;
        EXPECT_EQ(buffer->Map(0, nullptr, &bytes), S_OK);
        // The bytes are copied out before Unmap, so comparisons never touch mapped memory.
        std::vector<uint8_t> copy(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
        buffer->Unmap(0, nullptr);
        return copy;
    }

    static size_t callCount(const char* name) {
        size_t count = 0;
        for (const std::string& call : D3D12StandInCalls())
            count += call == name ? 1 : 0;
        return count;
    }

    std::vector<ID3D12Resource*> resources;
};

TEST_F(DX12BlitTest, FactorySlotsMakeThisBackEndsObjectsAndTheSeamKnowsItsTargets) {
    struct Case {
        void* object;
        KZClass* cls;
    };
    const Case cases[] = {
        {QYGraphicsDeviceNewRenderer(&device->base, 0), QYDX12RendererClass()},
        {QYGraphicsDeviceNewRenderTarget(&device->base), QYDX12RenderTargetClass()},
        {QYGraphicsDeviceNewShader(&device->base), QYDX12ShaderClass()},
        {QYGraphicsDeviceNewTexture(&device->base, 0), QYDX12TextureClass()},
        {QYGraphicsDeviceNewIndexBuffer(&device->base, 0), QYDX12IndexBufferClass()},
        {QYGraphicsDeviceNewVertexBuffer(&device->base, 0), QYDX12VertexBufferClass()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.object, nullptr);
        EXPECT_TRUE(KZIsKindOfClass(c.object, c.cls));
    }
    for (const Case& c : cases)
        KZRelease(c.object);
    // The graphics seam's services resolve the render-target class to the same class object.
    EXPECT_EQ(QYGraphicsLayerServices()->QYDX12RenderTargetClass(), QYDX12RenderTargetClass());
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12BlitTest, ACommitRunsTheRecordedCopies) {
    // Upload buffers start in GENERIC_READ and readback buffers in COPY_DEST, the states D3D12
    // requires for those heap types.
    ID3D12Resource* source = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* middle = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 256, D3D12_RESOURCE_STATE_COPY_DEST);
    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, 256, D3D12_RESOURCE_STATE_COPY_DEST);
    fill(source, 3, 256);
    // The data goes from upload to default to readback. The barrier between the copies moves
    // middle from COPY_DEST to COPY_SOURCE so that the second copy can read it.
    QYDX12GraphicsDeviceBlitResource(device, middle, source);
    QYDX12GraphicsDeviceSetTransitionBarrier(device, middle, D3D12_RESOURCE_STATE_COPY_DEST,
                                             D3D12_RESOURCE_STATE_COPY_SOURCE);
    QYDX12GraphicsDeviceBlitResource(device, readback, middle);
    // One encoder takes every operation until the commit.
    EXPECT_EQ(device->currentBlitEncoder, device->blitEncoders[0]);
    // Recording alone submits nothing to the queue.
    EXPECT_EQ(callCount("ID3D12CommandQueue::ExecuteCommandLists"), 0u);

    // A waiting commit submits once, clears the current encoder and moves the ring on to index 1.
    QYGraphicsDeviceCommitResources(&device->base, true);
    EXPECT_EQ(device->currentBlitEncoder, nullptr);
    EXPECT_EQ(device->nextBlitEncoder, 1u);
    EXPECT_EQ(callCount("ID3D12CommandQueue::ExecuteCommandLists"), 1u);
    // The wait leaves the encoder's state to the ring, which finds its fence complete.
    QYDX12CommandEncoder* first = &device->blitEncoders[0]->base;
    EXPECT_GE(first->fence->GetCompletedValue(), first->fenceValue);
    const std::vector<uint8_t> bytes = read(readback, 256);
    for (size_t i = 0; i < bytes.size(); i++)
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(3 + i)) << i;
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12BlitTest, ACommitWithNothingRecordedSubmitsNothing) {
    // With nothing recorded, neither a waiting nor a non-waiting commit submits anything or moves
    // the ring.
    QYGraphicsDeviceCommitResources(&device->base, true);
    QYGraphicsDeviceCommitResources(&device->base, false);
    EXPECT_EQ(callCount("ID3D12CommandQueue::ExecuteCommandLists"), 0u);
    EXPECT_EQ(device->nextBlitEncoder, 0u);
    EXPECT_EQ(device->currentBlitEncoder, nullptr);
}

// Three submissions are in flight without waiting; the fourth operation takes the first encoder
// again and must wait for its fence before it records.
TEST_F(DX12BlitTest, TheFourthBlitWaitsForTheFirstSubmission) {
    ID3D12Resource* source = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 64, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, 64, D3D12_RESOURCE_STATE_COPY_DEST);
    fill(source, 0, 64);
    // The fence delay keeps each submission unfinished long enough for the ring to wrap while the
    // first one is still pending.
    D3D12StandInSetFenceDelay(300);
    for (uint32_t i = 0; i < QYDX12BlitEncoderCount; i++) {
        QYDX12GraphicsDeviceBlitResource(device, readback, source);
        // After each non-waiting commit, the next blit takes the next encoder in the ring.
        EXPECT_EQ(device->currentBlitEncoder, device->blitEncoders[i]);
        QYGraphicsDeviceCommitResources(&device->base, false);
    }
    QYDX12CommandEncoder* first = &device->blitEncoders[0]->base;
    // Encoder 0 has been signalled but is not yet known to be complete.
    EXPECT_EQ(QYDX12CommandEncoderGetState(first), uint32_t{QYDX12CommandEncoderSignalled});
    const UINT64 signalled = first->fenceValue;

    // The ring wraps back to encoder 0, which waits for its fence before it records again, and
    // nextBlitEncoder moves on to 1.
    QYDX12GraphicsDeviceBlitResource(device, readback, source);
    EXPECT_EQ(device->currentBlitEncoder, device->blitEncoders[0]);
    EXPECT_EQ(device->nextBlitEncoder, 1u);
    EXPECT_GE(first->fence->GetCompletedValue(), signalled);
    EXPECT_EQ(QYDX12CommandEncoderGetState(first), uint32_t{QYDX12CommandEncoderRecording});
    // The final commit and waits leave no copy pending when TearDown releases the buffers.
    QYGraphicsDeviceCommitResources(&device->base, true);
    for (QYDX12BlitCommandEncoder* encoder : device->blitEncoders)
        QYDX12CommandEncoderWait(&encoder->base);
}

// A commit that waits outside the blit lock while other threads take the same encoder round the
// ring: every wait returns and every copy lands.
TEST_F(DX12BlitTest, WaitingCommitsAndTheRingShareEncoders) {
    ID3D12Resource* source = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 64, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* readbacks[2] = {makeBuffer(D3D12_HEAP_TYPE_READBACK, 64, D3D12_RESOURCE_STATE_COPY_DEST),
                                    makeBuffer(D3D12_HEAP_TYPE_READBACK, 64, D3D12_RESOURCE_STATE_COPY_DEST)};
    fill(source, 5, 64);
    D3D12StandInSetFenceDelay(20);
    // Each pass records one copy and commits it. The thread commits with a wait while the main
    // thread does not, so both keep taking the same encoders.
    auto run = [&](ID3D12Resource* readback, bool wait) {
        for (int i = 0; i < 8; i++) {
            QYDX12GraphicsDeviceBlitResource(device, readback, source);
            QYGraphicsDeviceCommitResources(&device->base, wait);
        }
    };
    std::thread waiter(run, readbacks[0], true);
    run(readbacks[1], false);
    waiter.join();
    // The last waiting commit and the waits on every encoder finish all copies before the
    // readbacks are mapped.
    QYGraphicsDeviceCommitResources(&device->base, true);
    for (QYDX12BlitCommandEncoder* encoder : device->blitEncoders)
        QYDX12CommandEncoderWait(&encoder->base);
    // Both readbacks must hold the source bytes, showing that the copies from both threads landed.
    for (ID3D12Resource* readback : readbacks) {
        const std::vector<uint8_t> bytes = read(readback, 64);
        for (size_t i = 0; i < bytes.size(); i++)
            ASSERT_EQ(bytes[i], static_cast<uint8_t>(5 + i)) << i;
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
