// The DXGI interfaces, records and constants that the back end uses (factory, adapters, the
// tearing feature, the debug interfaces and the info queue), in our own words with the platform's
// names and values. Adapters come from the test controls of D3D12StandIn.h.
#pragma once

#include "sys/d3d12/DXGIFormat.h"
#include "sys/win32/base/Win32Unknown.h"

typedef uint64_t UINT64;
typedef GUID DXGI_DEBUG_ID;
typedef int32_t INT;
typedef size_t SIZE_T;

constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);

constexpr UINT DXGI_CREATE_FACTORY_DEBUG = 0x1;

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
