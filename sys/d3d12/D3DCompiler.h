// The classic HLSL compiler's calls in our own words with the platform's names. The stand-in
// reads the declarations of a program (structures, constant buffers, textures, samplers, the
// entry point's signature, its root signature) without compiling its code, and answers a
// container of its own that reflection, D3DGetBlobPart and the stand-in device read.
#pragma once

#include "sys/d3d12/D3D12ShaderReflection.h"

enum D3D_BLOB_PART : uint32_t {
    D3D_BLOB_ROOT_SIGNATURE = 11,
};

// Reads the declarations of the UTF-8 text for the entry point and a profile of shader model 4
// or 5 ("vs_5_1", "ps_5_1", "cs_5_1", ...). The preprocessor knows object-like #define, #undef,
// #ifdef, #ifndef, #else, #endif and #pragma message and pack_matrix. As a compiler strips what the
// code never names, the program binds only the resources and constant buffers that the entry
// point's body, or a function it calls, names. Success answers the program and, when the text
// warns (#pragma message), the warnings in *ppErrorMsgs. Failure answers E_FAIL and the messages,
// each "LINE:COL: error: ...", in *ppErrorMsgs; E_INVALIDARG for missing arguments. Defines,
// include handler and flags are not read.
HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO* pDefines,
                   ID3DInclude* pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2,
                   ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs);

// A part of a compiled program of either compiler: the serialized root signature, or E_FAIL when
// the program has none; E_INVALIDARG for bytes that are no program and for other parts.
HRESULT D3DGetBlobPart(LPCVOID pSrcData, SIZE_T SrcDataSize, D3D_BLOB_PART Part, UINT Flags,
                       ID3DBlob** ppPart);

// ID3D12ShaderReflection over a program of the classic compiler; E_INVALIDARG for any other
// bytes, a program of the DirectX Shader Compiler included.
HRESULT D3DReflect(LPCVOID pSrcData, SIZE_T SrcDataSize, REFIID pInterface, void** ppReflector);

// A blob of Size bytes, zero-filled.
HRESULT D3DCreateBlob(SIZE_T Size, ID3DBlob** ppBlob);
