// The DirectX Shader Compiler's calls in our own words with the platform's names: the utilities
// (blobs, the default include handler, reflection) and IDxcCompiler3. Its programs are the HLSL
// stand-in's containers of the DXIL kind (see D3DCompiler.h for what the stand-in reads).
#pragma once

#include "sys/d3d12/D3D12ShaderReflection.h"

constexpr UINT32 DXC_CP_ACP = 0;
constexpr UINT32 DXC_CP_UTF16 = 1200;
constexpr UINT32 DXC_CP_UTF8 = 65001;

extern const GUID CLSID_DxcUtils;
extern const GUID CLSID_DxcLibrary;
extern const GUID CLSID_DxcCompiler;

enum DXC_OUT_KIND : uint32_t {
    DXC_OUT_NONE = 0,
    DXC_OUT_OBJECT = 1,
    DXC_OUT_ERRORS = 2,
    DXC_OUT_PDB = 3,
    DXC_OUT_SHADER_HASH = 4,
    DXC_OUT_DISASSEMBLY = 5,
    DXC_OUT_HLSL = 6,
    DXC_OUT_TEXT = 7,
    DXC_OUT_REFLECTION = 8,
    DXC_OUT_ROOT_SIGNATURE = 9,
};

struct DxcBuffer {
    LPCVOID Ptr;
    SIZE_T Size;
    UINT Encoding;
};

class IDxcBlob : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual LPVOID GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};

class IDxcBlobEncoding : public IDxcBlob {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetEncoding(BOOL* pKnown, UINT32* pCodePage) = 0;
};

// Text of a known code page: the pointer reaches a terminating zero one past the length.
class IDxcBlobUtf8 : public IDxcBlobEncoding {
public:
    static const GUID InterfaceId;
    virtual LPCSTR GetStringPointer() = 0;
    virtual SIZE_T GetStringLength() = 0;
};

class IDxcBlobUtf16 : public IDxcBlobEncoding {
public:
    static const GUID InterfaceId;
    virtual LPCWSTR GetStringPointer() = 0;
    virtual SIZE_T GetStringLength() = 0;
};

// The default handler answers no file: the stand-in refuses #include.
class IDxcIncludeHandler : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual HRESULT LoadSource(LPCWSTR pFilename, IDxcBlob** ppIncludeSource) = 0;
};

class IDxcUtils : public IUnknown {
public:
    static const GUID InterfaceId;
    // A blob holding a copy of the bytes; the code page is only remembered.
    virtual HRESULT CreateBlob(LPCVOID pData, UINT32 size, UINT32 codePage,
                               IDxcBlobEncoding** pBlobEncoding) = 0;
    virtual HRESULT CreateDefaultIncludeHandler(IDxcIncludeHandler** ppResult) = 0;
    // ID3D12ShaderReflection over a program of the DXIL kind; E_INVALIDARG for any other bytes.
    virtual HRESULT CreateReflection(const DxcBuffer* pData, REFIID iid, void** ppvReflection) = 0;
};

class IDxcOperationResult : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetStatus(HRESULT* pStatus) = 0;
    virtual HRESULT GetResult(IDxcBlob** ppResult) = 0;
    virtual HRESULT GetErrorBuffer(IDxcBlobEncoding** ppErrors) = 0;
};

// Outputs: DXC_OUT_ERRORS always (IDxcBlobUtf8, empty after a clean compile, warnings only after
// one that warned); DXC_OUT_OBJECT after success; DXC_OUT_ROOT_SIGNATURE after success of a
// program with a root signature. GetOutput of a missing output answers S_OK and a null object.
class IDxcResult : public IDxcOperationResult {
public:
    static const GUID InterfaceId;
    virtual BOOL HasOutput(DXC_OUT_KIND dxcOutKind) = 0;
    virtual HRESULT GetOutput(DXC_OUT_KIND dxcOutKind, REFIID iid, void** ppvObject,
                              IDxcBlobUtf16** ppOutputName) = 0;
    virtual UINT32 GetNumOutputs() = 0;
    virtual DXC_OUT_KIND GetOutputByIndex(UINT32 Index) = 0;
    virtual DXC_OUT_KIND PrimaryOutput() = 0;
};

class IDxcCompiler3 : public IUnknown {
public:
    static const GUID InterfaceId;
    // Reads "-E" entry, "-T" profile (shader model 6 or later), and the optimisation and warning
    // switches "-O0".."-O3", "-Zi", "-Qstrip_debug", "-WX" (warnings become errors); another
    // argument is an error of the result. The source is UTF-8 (DXC_CP_UTF8 or DXC_CP_ACP).
    // Answers S_OK with an IDxcResult whose status tells the compile's success.
    virtual HRESULT Compile(const DxcBuffer* pSource, LPCWSTR* pArguments, UINT32 argCount,
                            IDxcIncludeHandler* pIncludeHandler, REFIID riid, LPVOID* ppResult) = 0;
};

// IDxcUtils for CLSID_DxcUtils (or CLSID_DxcLibrary), IDxcCompiler3 for CLSID_DxcCompiler;
// E_NOINTERFACE for another class or interface.
HRESULT DxcCreateInstance(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
