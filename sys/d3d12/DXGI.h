// The DXGI interfaces, records and constants that the back end uses (factory, adapters, the
// tearing feature, swap chains and outputs, the debug interfaces and the info queue), in our own
// words with the platform's names and values. Adapters come from the test controls of
// D3D12StandIn.h.
#pragma once

#include "sys/d3d12/DXGIFormat.h"
#include "sys/win32/base/Win32Unknown.h"

#include <cstddef>
#include <cstdint>

typedef uint64_t UINT64;
typedef GUID DXGI_DEBUG_ID;
typedef int32_t INT;
typedef size_t SIZE_T;

constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);
constexpr HRESULT DXGI_STATUS_OCCLUDED = static_cast<HRESULT>(0x087A0001u);

constexpr UINT DXGI_CREATE_FACTORY_DEBUG = 0x1;

typedef UINT DXGI_USAGE;
constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

// Present flags.
constexpr UINT DXGI_PRESENT_TEST = 0x1;
constexpr UINT DXGI_PRESENT_ALLOW_TEARING = 0x200;

// MakeWindowAssociation flags.
constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 0x1;
constexpr UINT DXGI_MWA_NO_ALT_ENTER = 0x2;
constexpr UINT DXGI_MWA_NO_PRINT_SCREEN = 0x4;

enum DXGI_SCALING : uint32_t {
    DXGI_SCALING_STRETCH = 0,
    DXGI_SCALING_NONE = 1,
    DXGI_SCALING_ASPECT_RATIO_STRETCH = 2,
};

enum DXGI_SWAP_EFFECT : uint32_t {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

enum DXGI_ALPHA_MODE : uint32_t {
    DXGI_ALPHA_MODE_UNSPECIFIED = 0,
    DXGI_ALPHA_MODE_PREMULTIPLIED = 1,
    DXGI_ALPHA_MODE_STRAIGHT = 2,
    DXGI_ALPHA_MODE_IGNORE = 3,
};

enum DXGI_SWAP_CHAIN_FLAG : uint32_t {
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 0x2,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 0x800,
};

enum DXGI_MODE_ROTATION : uint32_t {
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
};

struct DXGI_SWAP_CHAIN_DESC1 {
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    DXGI_SCALING Scaling;
    DXGI_SWAP_EFFECT SwapEffect;
    DXGI_ALPHA_MODE AlphaMode;
    UINT Flags;
};

// Only null is accepted where the calls take one: swap chains start windowed.
struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC;

struct DXGI_PRESENT_PARAMETERS {
    UINT DirtyRectsCount;
    RECT* pDirtyRects;
    RECT* pScrollRect;
    POINT* pScrollOffset;
};

struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

enum DXGI_ADAPTER_FLAG : uint32_t {
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

enum DXGI_GPU_PREFERENCE : uint32_t {
    DXGI_GPU_PREFERENCE_UNSPECIFIED = 0,
    DXGI_GPU_PREFERENCE_MINIMUM_POWER = 1,
    DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE = 2,
};

enum DXGI_FEATURE : uint32_t {
    DXGI_FEATURE_PRESENT_ALLOW_TEARING = 0,
};

enum DXGI_MEMORY_SEGMENT_GROUP : uint32_t {
    DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0,
    DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL = 1,
};

enum DXGI_INFO_QUEUE_MESSAGE_CATEGORY : uint32_t {
    DXGI_INFO_QUEUE_MESSAGE_CATEGORY_UNKNOWN = 0,
    DXGI_INFO_QUEUE_MESSAGE_CATEGORY_MISCELLANEOUS = 1,
    DXGI_INFO_QUEUE_MESSAGE_CATEGORY_EXECUTION = 8,
};

enum DXGI_INFO_QUEUE_MESSAGE_SEVERITY : uint32_t {
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY_CORRUPTION = 0,
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY_ERROR = 1,
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY_WARNING = 2,
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY_INFO = 3,
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY_MESSAGE = 4,
};

typedef INT DXGI_INFO_QUEUE_MESSAGE_ID;

enum DXGI_DEBUG_RLO_FLAGS : uint32_t {
    DXGI_DEBUG_RLO_SUMMARY = 0x1,
    DXGI_DEBUG_RLO_DETAIL = 0x2,
    DXGI_DEBUG_RLO_IGNORE_INTERNAL = 0x4,
    DXGI_DEBUG_RLO_ALL = 0x7,
};

// Every producer of debug messages; the stand-in's messages all come from the device's checks.
extern const DXGI_DEBUG_ID DXGI_DEBUG_ALL;
extern const DXGI_DEBUG_ID DXGI_DEBUG_DX;
extern const DXGI_DEBUG_ID DXGI_DEBUG_DXGI;

struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

struct DXGI_QUERY_VIDEO_MEMORY_INFO {
    UINT64 Budget;
    UINT64 CurrentUsage;
    UINT64 AvailableForReservation;
    UINT64 CurrentReservation;
};

// A stored message: one block, with pDescription pointing into the same block after the record.
struct DXGI_INFO_QUEUE_MESSAGE {
    DXGI_DEBUG_ID Producer;
    DXGI_INFO_QUEUE_MESSAGE_CATEGORY Category;
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY Severity;
    DXGI_INFO_QUEUE_MESSAGE_ID ID;
    const char* pDescription;
    SIZE_T DescriptionByteLength;
};

struct DXGI_INFO_QUEUE_FILTER_DESC {
    UINT NumCategories;
    DXGI_INFO_QUEUE_MESSAGE_CATEGORY* pCategoryList;
    UINT NumSeverities;
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY* pSeverityList;
    UINT NumIDs;
    DXGI_INFO_QUEUE_MESSAGE_ID* pIDList;
};

struct DXGI_INFO_QUEUE_FILTER {
    DXGI_INFO_QUEUE_FILTER_DESC AllowList;
    DXGI_INFO_QUEUE_FILTER_DESC DenyList;
};

class IDXGIObject : public IUnknown {
public:
    static const GUID InterfaceId;
};

// A display: the Win32 stand-in's monitor the swap chain's window sits on.
class IDXGIOutput : public IDXGIObject {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* pDesc) = 0;
};

class IDXGIDeviceSubObject : public IDXGIObject {
public:
    static const GUID InterfaceId;
};

// A window's buffers: committed render-target textures of the queue's device, created in the
// present state. Presenting flips the current buffer and keeps a copy of the presented bytes for
// the test controls.
class IDXGISwapChain : public IDXGIDeviceSubObject {
public:
    static const GUID InterfaceId;
    virtual HRESULT Present(UINT SyncInterval, UINT Flags) = 0;
    virtual HRESULT GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) = 0;
    virtual HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput* pTarget) = 0;
    virtual HRESULT GetFullscreenState(BOOL* pFullscreen, IDXGIOutput** ppTarget) = 0;
    // Fails with DXGI_ERROR_INVALID_CALL while a caller still holds one of the buffers. A count,
    // width or height of 0 keeps the current one (the size then follows the window's client area).
    virtual HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                  UINT SwapChainFlags) = 0;
    virtual HRESULT GetContainingOutput(IDXGIOutput** ppOutput) = 0;
};

class IDXGISwapChain1 : public IDXGISwapChain {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* pDesc) = 0;
    virtual HRESULT Present1(UINT SyncInterval, UINT PresentFlags,
                             const DXGI_PRESENT_PARAMETERS* pPresentParameters) = 0;
};

class IDXGISwapChain2 : public IDXGISwapChain1 {
public:
    static const GUID InterfaceId;
};

class IDXGISwapChain3 : public IDXGISwapChain2 {
public:
    static const GUID InterfaceId;
    virtual UINT GetCurrentBackBufferIndex() = 0;
};

class IDXGIAdapter : public IDXGIObject {
public:
    static const GUID InterfaceId;
};

class IDXGIAdapter1 : public IDXGIAdapter {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* pDesc) = 0;
};

class IDXGIAdapter2 : public IDXGIAdapter1 {
public:
    static const GUID InterfaceId;
};

class IDXGIAdapter3 : public IDXGIAdapter2 {
public:
    static const GUID InterfaceId;
    // The usage and budget the test controls set; node 0 only.
    virtual HRESULT QueryVideoMemoryInfo(UINT NodeIndex, DXGI_MEMORY_SEGMENT_GROUP MemorySegmentGroup,
                                         DXGI_QUERY_VIDEO_MEMORY_INFO* pVideoMemoryInfo) = 0;
};

class IDXGIAdapter4 : public IDXGIAdapter3 {
public:
    static const GUID InterfaceId;
};

class IDXGIFactory : public IDXGIObject {
public:
    static const GUID InterfaceId;
    // Records the flags for the window; a window the Win32 stand-in does not know is invalid.
    virtual HRESULT MakeWindowAssociation(HWND WindowHandle, UINT Flags) = 0;
};

class IDXGIFactory1 : public IDXGIFactory {
public:
    static const GUID InterfaceId;
    // Hardware and software adapters in the high-performance order, then DXGI_ERROR_NOT_FOUND.
    virtual HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) = 0;
};

class IDXGIFactory2 : public IDXGIFactory1 {
public:
    static const GUID InterfaceId;
    // pDevice is the stand-in's direct command queue; the window must be one of the Win32
    // stand-in's. A width or height of 0 takes the window's client size.
    virtual HRESULT CreateSwapChainForHwnd(IUnknown* pDevice, HWND hWnd, const DXGI_SWAP_CHAIN_DESC1* pDesc,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* pFullscreenDesc,
                                           IDXGIOutput* pRestrictToOutput, IDXGISwapChain1** ppSwapChain) = 0;
};

class IDXGIFactory3 : public IDXGIFactory2 {
public:
    static const GUID InterfaceId;
};

class IDXGIFactory4 : public IDXGIFactory3 {
public:
    static const GUID InterfaceId;
    // DXGI_ERROR_NOT_FOUND unless the test controls offer a WARP adapter.
    virtual HRESULT EnumWarpAdapter(REFIID riid, void** ppvAdapter) = 0;
};

class IDXGIFactory5 : public IDXGIFactory4 {
public:
    static const GUID InterfaceId;
    // DXGI_FEATURE_PRESENT_ALLOW_TEARING into a BOOL, as the test controls set it.
    virtual HRESULT CheckFeatureSupport(DXGI_FEATURE Feature, void* pFeatureSupportData,
                                        UINT FeatureSupportDataSize) = 0;
};

class IDXGIFactory6 : public IDXGIFactory5 {
public:
    static const GUID InterfaceId;
    // The configured adapters in the preference's order, then DXGI_ERROR_NOT_FOUND.
    virtual HRESULT EnumAdapterByGpuPreference(UINT Adapter, DXGI_GPU_PREFERENCE GpuPreference, REFIID riid,
                                               void** ppvAdapter) = 0;
};

class IDXGIDebug : public IUnknown {
public:
    static const GUID InterfaceId;
    // Writes nothing: the stand-in keeps no list of live objects.
    virtual HRESULT ReportLiveObjects(GUID apiid, DXGI_DEBUG_RLO_FLAGS flags) = 0;
};

class IDXGIDebug1 : public IDXGIDebug {
public:
    static const GUID InterfaceId;
    virtual void EnableLeakTrackingForThread() = 0;
    virtual void DisableLeakTrackingForThread() = 0;
    virtual BOOL IsLeakTrackingEnabledForThread() = 0;
};

// One queue for the process. Messages pass the top storage filter of their producer (or of
// DXGI_DEBUG_ALL) when their severity and identifier are not on its deny list.
class IDXGIInfoQueue : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual HRESULT PushStorageFilter(DXGI_DEBUG_ID Producer, DXGI_INFO_QUEUE_FILTER* pFilter) = 0;
    // Pushes an empty filter, which lets every message through.
    virtual HRESULT PushEmptyStorageFilter(DXGI_DEBUG_ID Producer) = 0;
    virtual void PopStorageFilter(DXGI_DEBUG_ID Producer) = 0;
    virtual UINT64 GetNumStoredMessages(DXGI_DEBUG_ID Producer) = 0;
    // With pMessage null, the size the message needs; otherwise the message when it fits.
    virtual HRESULT GetMessage(DXGI_DEBUG_ID Producer, UINT64 MessageIndex, DXGI_INFO_QUEUE_MESSAGE* pMessage,
                               SIZE_T* pMessageByteLength) = 0;
    virtual void ClearStoredMessages(DXGI_DEBUG_ID Producer) = 0;
    virtual void SetMuteDebugOutput(DXGI_DEBUG_ID Producer, BOOL Mute) = 0;
    virtual BOOL GetMuteDebugOutput(DXGI_DEBUG_ID Producer) = 0;
};

// IDXGIFactory up to IDXGIFactory6; the debug flag is accepted and not read.
HRESULT CreateDXGIFactory2(UINT Flags, REFIID riid, void** ppFactory);
// IDXGIDebug, IDXGIDebug1 or IDXGIInfoQueue; Flags must be 0.
HRESULT DXGIGetDebugInterface1(UINT Flags, REFIID riid, void** pDebug);
