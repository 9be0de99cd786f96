// The base of the COM-shaped interfaces that the stand-ins hand out (imaging, Direct3D, DXGI):
// reference counting, interface queries by GUID, and IID_PPV_ARGS, which names an interface by the
// identifier each interface class declares as its static member InterfaceId.
#pragma once

#include "sys/win32/base/Win32Types.h"

#include <type_traits>

typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

class IUnknown {
public:
    static const GUID InterfaceId;

    // Answers another interface of the same object with a new reference. An object that offers
    // no other interface keeps this answer: E_NOINTERFACE and a null pointer.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject);
    // The count after the change; the last Release deletes the object.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The interface identifier of the pointer's target type and the pointer as void**, for the calls
// that take (REFIID, void**).
#define IID_PPV_ARGS(ppType)                                                                                 \
    std::remove_pointer_t<std::remove_reference_t<decltype(*(ppType))>>::InterfaceId,                        \
        reinterpret_cast<void**>(ppType)
