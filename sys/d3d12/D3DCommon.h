// What the HLSL compilers, shader reflection and root signatures share: the byte blob, and the
// shader-model values that reflection answers with, in our own words with the platform's names
// and values. The compiler stand-ins read declarations only (D3DCompiler.h, DXC.h).
#pragma once

#include "sys/win32/base/Win32Heap.h"
#include "sys/win32/base/Win32Unknown.h"

typedef uint32_t UINT32;

// Bytes a compiler or serializer hands out, released with Release.
class ID3D10Blob : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual LPVOID GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};
typedef ID3D10Blob ID3DBlob;

// A macro definition for the classic compiler; a list ends with a record of two null pointers.
struct D3D_SHADER_MACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

// Include handlers are never called: the stand-in refuses #include.
class ID3DInclude;

enum D3D_ROOT_SIGNATURE_VERSION : uint32_t {
    D3D_ROOT_SIGNATURE_VERSION_1_0 = 0x1,
    D3D_ROOT_SIGNATURE_VERSION_1_1 = 0x2,
};

enum D3D_SHADER_VARIABLE_CLASS : uint32_t {
    D3D_SVC_SCALAR = 0,
    D3D_SVC_VECTOR = 1,
    D3D_SVC_MATRIX_ROWS = 2,
    D3D_SVC_MATRIX_COLUMNS = 3,
    D3D_SVC_OBJECT = 4,
    D3D_SVC_STRUCT = 5,
};

enum D3D_SHADER_VARIABLE_TYPE : uint32_t {
    D3D_SVT_VOID = 0,
    D3D_SVT_BOOL = 1,
    D3D_SVT_INT = 2,
    D3D_SVT_FLOAT = 3,
    D3D_SVT_STRING = 4,
    D3D_SVT_TEXTURE = 5,
    D3D_SVT_TEXTURE2D = 7,
    D3D_SVT_TEXTURECUBE = 9,
    D3D_SVT_SAMPLER = 10,
    D3D_SVT_UINT = 19,
    D3D_SVT_UINT8 = 20,
    D3D_SVT_RWTEXTURE2D = 27,
    D3D_SVT_DOUBLE = 39,
};

enum D3D_SHADER_VARIABLE_FLAGS : uint32_t {
    D3D_SVF_USED = 0x2,
};

enum D3D_SHADER_INPUT_TYPE : uint32_t {
    D3D_SIT_CBUFFER = 0,
    D3D_SIT_TBUFFER = 1,
    D3D_SIT_TEXTURE = 2,
    D3D_SIT_SAMPLER = 3,
    D3D_SIT_UAV_RWTYPED = 4,
};

enum D3D_SHADER_INPUT_FLAGS : uint32_t {
    D3D_SIF_USERPACKED = 0x1,
    D3D_SIF_COMPARISON_SAMPLER = 0x2,
    D3D_SIF_TEXTURE_COMPONENT_0 = 0x4,
    D3D_SIF_TEXTURE_COMPONENT_1 = 0x8,
    D3D_SIF_TEXTURE_COMPONENTS = 0xc,
};

enum D3D_SRV_DIMENSION : uint32_t {
    D3D_SRV_DIMENSION_UNKNOWN = 0,
    D3D_SRV_DIMENSION_BUFFER = 1,
    D3D_SRV_DIMENSION_TEXTURE1D = 2,
    D3D_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D_SRV_DIMENSION_TEXTURE2D = 4,
    D3D_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D_SRV_DIMENSION_TEXTURE3D = 8,
    D3D_SRV_DIMENSION_TEXTURECUBE = 9,
};

enum D3D_RESOURCE_RETURN_TYPE : uint32_t {
    D3D_RETURN_TYPE_UNORM = 1,
    D3D_RETURN_TYPE_SNORM = 2,
    D3D_RETURN_TYPE_SINT = 3,
    D3D_RETURN_TYPE_UINT = 4,
    D3D_RETURN_TYPE_FLOAT = 5,
};

enum D3D_REGISTER_COMPONENT_TYPE : uint32_t {
    D3D_REGISTER_COMPONENT_UNKNOWN = 0,
    D3D_REGISTER_COMPONENT_UINT32 = 1,
    D3D_REGISTER_COMPONENT_SINT32 = 2,
    D3D_REGISTER_COMPONENT_FLOAT32 = 3,
};

// The system value a signature element carries (0 for a semantic of the program's own).
enum D3D_NAME : uint32_t {
    D3D_NAME_UNDEFINED = 0,
    D3D_NAME_POSITION = 1,
    D3D_NAME_VERTEX_ID = 6,
    D3D_NAME_PRIMITIVE_ID = 7,
    D3D_NAME_INSTANCE_ID = 8,
    D3D_NAME_IS_FRONT_FACE = 9,
    D3D_NAME_SAMPLE_INDEX = 10,
    D3D_NAME_TARGET = 64,
    D3D_NAME_DEPTH = 65,
};

enum D3D_CBUFFER_TYPE : uint32_t {
    D3D_CT_CBUFFER = 0,
    D3D_CT_TBUFFER = 1,
};

// The program kind in the high half of a shader version word (D3D12_SHVER_GET_TYPE).
enum D3D12_SHADER_VERSION_TYPE : uint32_t {
    D3D12_SHVER_PIXEL_SHADER = 0,
    D3D12_SHVER_VERTEX_SHADER = 1,
    D3D12_SHVER_GEOMETRY_SHADER = 2,
    D3D12_SHVER_HULL_SHADER = 3,
    D3D12_SHVER_DOMAIN_SHADER = 4,
    D3D12_SHVER_COMPUTE_SHADER = 5,
};

inline UINT D3D12_SHVER_GET_TYPE(UINT version) {
    return (version >> 16) & 0xffff;
}
inline UINT D3D12_SHVER_GET_MAJOR(UINT version) {
    return (version >> 4) & 0xf;
}
inline UINT D3D12_SHVER_GET_MINOR(UINT version) {
    return version & 0xf;
}
