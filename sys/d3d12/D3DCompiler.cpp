// The classic compiler's calls over the declaration reader: D3DCompile answers the stand-in's
// container of the classic kind, D3DGetBlobPart its root signature, D3DReflect its reflection.
#include "sys/d3d12/D3DCompiler.h"

#include "sys/d3d12/HLSLDeclarations.h"
#include "sys/d3d12/RootSignature.h"
#include "sys/d3d12/ShaderReflection.h"

using namespace d3d12standin;

HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*,
                   LPCSTR pEntrypoint, LPCSTR pTarget, UINT, UINT, ID3DBlob** ppCode,
                   ID3DBlob** ppErrorMsgs) {
    if (ppCode) *ppCode = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;
    if (const HRESULT failure = enterCall("D3DCompile"); FAILED(failure)) return failure;
    // A null source is allowed only with a size of zero, which reads as empty text.
    if ((pSrcData == nullptr && SrcDataSize != 0) || pEntrypoint == nullptr || pTarget == nullptr ||
        ppCode == nullptr)
        return E_INVALIDARG;
    const HLSLCompileResult result = compileHLSL(static_cast<const char*>(pSrcData), SrcDataSize, pEntrypoint,
                                                 pTarget, ContainerKind::classic);
    // The messages blob is handed out on success as well when the text warned, so the caller may
    // own two blobs; on failure *ppCode stays null.
    if (ppErrorMsgs && !result.messages.empty()) *ppErrorMsgs = newTextBlob(result.messages);
    if (!result.succeeded) return E_FAIL;
    *ppCode = new Blob(result.container);
    return S_OK;
}

HRESULT D3DGetBlobPart(LPCVOID pSrcData, SIZE_T SrcDataSize, D3D_BLOB_PART Part, UINT, ID3DBlob** ppPart) {
    if (ppPart == nullptr) return E_POINTER;
    *ppPart = nullptr;
    if (const HRESULT failure = enterCall("D3DGetBlobPart"); FAILED(failure)) return failure;
    ShaderProgram program;
    // Any part other than the root signature is refused as an invalid argument, just like bytes
    // the container reader cannot read.
    if (Part != D3D_BLOB_ROOT_SIGNATURE || !readShaderContainer(pSrcData, SrcDataSize, program))
        return E_INVALIDARG;
    // A readable program without a root signature answers E_FAIL, so a caller can tell it apart
    // from bytes that are no program.
    if (program.rootSignature.empty()) return E_FAIL;
    *ppPart = new Blob(program.rootSignature);
    return S_OK;
}

HRESULT D3DReflect(LPCVOID pSrcData, SIZE_T SrcDataSize, REFIID pInterface, void** ppReflector) {
    if (const HRESULT failure = enterCall("D3DReflect"); FAILED(failure)) {
        if (ppReflector) *ppReflector = nullptr;
        return failure;
    }
    return newShaderReflection(pSrcData, SrcDataSize, ContainerKind::classic, pInterface, ppReflector);
}

HRESULT D3DCreateBlob(SIZE_T Size, ID3DBlob** ppBlob) {
    if (ppBlob == nullptr) return E_POINTER;
    *ppBlob = new Blob(std::vector<uint8_t>(Size, 0));
    return S_OK;
}
