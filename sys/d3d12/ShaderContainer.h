// The HLSL stand-in's compiled program: what the declaration reader found (signatures, constant
// buffers with their variables and types, bound resources, the serialized root signature) and
// the container bytes it travels in. Inside the stand-in only; callers see D3DCompiler.h and DXC.h.
#pragma once

#include "sys/d3d12/D3D12ShaderReflection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d12standin {

// The two compilers' kinds, told apart by the container's magic.
enum class ContainerKind : uint32_t { classic, dxil };

// Deeper structures are refused by the reader and by the container.
constexpr unsigned maximumTypeDepth = 32;

struct ShaderType {
    D3D_SHADER_VARIABLE_CLASS typeClass = D3D_SVC_SCALAR;
    D3D_SHADER_VARIABLE_TYPE type = D3D_SVT_VOID;
    UINT rows = 0;
    UINT columns = 0;
    UINT elements = 0;
    UINT offset = 0;
    std::string name;
    std::vector<std::string> memberNames;
    std::vector<ShaderType> members;
};

struct ShaderVariable {
    std::string name;
    UINT offset = 0;
    UINT size = 0;
    UINT flags = 0;
    ShaderType type;
};

struct ShaderConstantBuffer {
    std::string name;
    UINT size = 0;
    std::vector<ShaderVariable> variables;
};

struct ShaderBinding {
    std::string name;
    D3D_SHADER_INPUT_TYPE type = D3D_SIT_CBUFFER;
    UINT bindPoint = 0;
    UINT bindCount = 1;
    UINT space = 0;
    UINT flags = 0;
    D3D_RESOURCE_RETURN_TYPE returnType = static_cast<D3D_RESOURCE_RETURN_TYPE>(0);
    D3D_SRV_DIMENSION dimension = D3D_SRV_DIMENSION_UNKNOWN;
};

struct ShaderSignatureElement {
    std::string semanticName;
    UINT semanticIndex = 0;
    UINT registerIndex = 0;
    D3D_NAME systemValue = D3D_NAME_UNDEFINED;
    D3D_REGISTER_COMPONENT_TYPE componentType = D3D_REGISTER_COMPONENT_UNKNOWN;
    BYTE mask = 0;
};

struct ShaderProgram {
    ContainerKind kind = ContainerKind::classic;
    // The shader version word: program kind in the high half, model in the low byte.
    UINT version = 0;
    std::string profile;
    std::string entry;
    uint64_t textHash = 0;
    UINT threadGroup[3] = {0, 0, 0};
    std::vector<ShaderSignatureElement> inputs;
    std::vector<ShaderSignatureElement> outputs;
    std::vector<ShaderConstantBuffer> constantBuffers;
    std::vector<ShaderBinding> bindings;
    std::vector<uint8_t> rootSignature;
};

std::vector<uint8_t> writeShaderContainer(const ShaderProgram& program);
// False for bytes that are not a whole, well-formed container.
bool readShaderContainer(const void* bytes, size_t size, ShaderProgram& program);
// Whether the bytes start with either container magic.
bool looksLikeShaderContainer(const void* bytes, size_t size);

} // namespace d3d12standin
