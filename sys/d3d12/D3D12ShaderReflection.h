// Shader reflection in our own words with the platform's names: the description records and the
// interfaces over a compiled program that the compiler stand-ins hand out (D3DReflect, and
// IDxcUtils::CreateReflection). A lookup that finds nothing answers an object whose calls fail.
#pragma once

#include "sys/d3d12/D3DCommon.h"

struct D3D12_SHADER_DESC {
    UINT Version;
    LPCSTR Creator;
    UINT Flags;
    UINT ConstantBuffers;
    UINT BoundResources;
    UINT InputParameters;
    UINT OutputParameters;
};

struct D3D12_SIGNATURE_PARAMETER_DESC {
    LPCSTR SemanticName;
    UINT SemanticIndex;
    UINT Register;
    D3D_NAME SystemValueType;
    D3D_REGISTER_COMPONENT_TYPE ComponentType;
    BYTE Mask;
    BYTE ReadWriteMask;
    UINT Stream;
};

struct D3D12_SHADER_INPUT_BIND_DESC {
    LPCSTR Name;
    D3D_SHADER_INPUT_TYPE Type;
    UINT BindPoint;
    UINT BindCount;
    UINT uFlags;
    D3D_RESOURCE_RETURN_TYPE ReturnType;
    D3D_SRV_DIMENSION Dimension;
    UINT NumSamples;
    UINT Space;
    UINT uID;
};

struct D3D12_SHADER_BUFFER_DESC {
    LPCSTR Name;
    D3D_CBUFFER_TYPE Type;
    UINT Variables;
    UINT Size;
    UINT uFlags;
};

struct D3D12_SHADER_VARIABLE_DESC {
    LPCSTR Name;
    UINT StartOffset;
    UINT Size;
    UINT uFlags;
    LPVOID DefaultValue;
    UINT StartTexture;
    UINT TextureSize;
    UINT StartSampler;
    UINT SamplerSize;
};

// Rows and Columns as declared (a column-major float3x3 is 3 by 3); Elements is the array length,
// 0 for a variable that is no array; Offset is a member's offset inside its structure.
struct D3D12_SHADER_TYPE_DESC {
    D3D_SHADER_VARIABLE_CLASS Class;
    D3D_SHADER_VARIABLE_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Members;
    UINT Offset;
    LPCSTR Name;
};

class ID3D12ShaderReflectionConstantBuffer;

// The reflection objects below belong to their ID3D12ShaderReflection and live as long as it.
class ID3D12ShaderReflectionType {
public:
    virtual HRESULT GetDesc(D3D12_SHADER_TYPE_DESC* pDesc) = 0;
    virtual ID3D12ShaderReflectionType* GetMemberTypeByIndex(UINT Index) = 0;
    virtual ID3D12ShaderReflectionType* GetMemberTypeByName(LPCSTR Name) = 0;
    // Null past the last member.
    virtual LPCSTR GetMemberTypeName(UINT Index) = 0;

protected:
    ~ID3D12ShaderReflectionType() = default;
};

class ID3D12ShaderReflectionVariable {
public:
    virtual HRESULT GetDesc(D3D12_SHADER_VARIABLE_DESC* pDesc) = 0;
    virtual ID3D12ShaderReflectionType* GetType() = 0;
    virtual ID3D12ShaderReflectionConstantBuffer* GetBuffer() = 0;

protected:
    ~ID3D12ShaderReflectionVariable() = default;
};

class ID3D12ShaderReflectionConstantBuffer {
public:
    virtual HRESULT GetDesc(D3D12_SHADER_BUFFER_DESC* pDesc) = 0;
    virtual ID3D12ShaderReflectionVariable* GetVariableByIndex(UINT Index) = 0;
    virtual ID3D12ShaderReflectionVariable* GetVariableByName(LPCSTR Name) = 0;

protected:
    ~ID3D12ShaderReflectionConstantBuffer() = default;
};

class ID3D12ShaderReflection : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetDesc(D3D12_SHADER_DESC* pDesc) = 0;
    virtual ID3D12ShaderReflectionConstantBuffer* GetConstantBufferByIndex(UINT Index) = 0;
    virtual ID3D12ShaderReflectionConstantBuffer* GetConstantBufferByName(LPCSTR Name) = 0;
    virtual HRESULT GetResourceBindingDesc(UINT ResourceIndex, D3D12_SHADER_INPUT_BIND_DESC* pDesc) = 0;
    virtual HRESULT GetInputParameterDesc(UINT ParameterIndex, D3D12_SIGNATURE_PARAMETER_DESC* pDesc) = 0;
    virtual HRESULT GetOutputParameterDesc(UINT ParameterIndex, D3D12_SIGNATURE_PARAMETER_DESC* pDesc) = 0;
    virtual ID3D12ShaderReflectionVariable* GetVariableByName(LPCSTR Name) = 0;
    virtual HRESULT GetResourceBindingDescByName(LPCSTR Name, D3D12_SHADER_INPUT_BIND_DESC* pDesc) = 0;
    // Thread-group size of a compute program; 0 for the others.
    virtual UINT GetThreadGroupSize(UINT* pSizeX, UINT* pSizeY, UINT* pSizeZ) = 0;
};
