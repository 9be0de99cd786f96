// Walks everything an ID3D12ShaderReflection answers (signatures, bindings, constant buffers,
// variables and their types to the last member), so that a fuzz target reaches every record a
// damaged program could have left broken. Reads every name to its end.
#pragma once

#include "sys/d3d12/D3D12ShaderReflection.h"

#include <cstdlib>
#include <cstring>

// Recurses through a type and every member type below it, one level per call: depth 0 is a
// variable's own type, and a call at depth 65 returns right after GetDesc, so levels 0 to 64 are
// walked. A failed GetDesc ends the branch quietly, while a null name aborts so that the run
// reports it.
inline void walkShaderType(ID3D12ShaderReflectionType* type, int depth) {
    D3D12_SHADER_TYPE_DESC desc{};
    if (type->GetDesc(&desc) != S_OK || depth > 64) return;
    if (desc.Name == nullptr) std::abort();
    (void)std::strlen(desc.Name);
    // Each member's name is checked before its type is entered, so a broken name record is
    // reported even where the member's type could not be described.
    for (UINT index = 0; index < desc.Members; ++index) {
        if (type->GetMemberTypeName(index) == nullptr) std::abort();
        walkShaderType(type->GetMemberTypeByIndex(index), depth + 1);
    }
}

// Any failing descriptor call here aborts, except a constant buffer found by binding name whose
// own description fails; that one is skipped.
inline void walkShaderReflection(ID3D12ShaderReflection* reflection) {
    D3D12_SHADER_DESC desc{};
    if (reflection->GetDesc(&desc) != S_OK) std::abort();
    D3D12_SIGNATURE_PARAMETER_DESC parameter{};
    for (UINT index = 0; index < desc.InputParameters; ++index) {
        if (reflection->GetInputParameterDesc(index, &parameter) != S_OK) std::abort();
        (void)std::strlen(parameter.SemanticName);
    }
    for (UINT index = 0; index < desc.OutputParameters; ++index) {
        if (reflection->GetOutputParameterDesc(index, &parameter) != S_OK) std::abort();
    }
    for (UINT index = 0; index < desc.BoundResources; ++index) {
        D3D12_SHADER_INPUT_BIND_DESC binding{};
        if (reflection->GetResourceBindingDesc(index, &binding) != S_OK) std::abort();
        // Only constant-buffer bindings are followed, looked up by their binding name, which
        // reaches the name lookup as well as the index lookup below.
        if (binding.Type != D3D_SIT_CBUFFER) continue;
        ID3D12ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName(binding.Name);
        D3D12_SHADER_BUFFER_DESC bufferDesc{};
        if (buffer->GetDesc(&bufferDesc) != S_OK) continue;
        for (UINT variableIndex = 0; variableIndex < bufferDesc.Variables; ++variableIndex) {
            ID3D12ShaderReflectionVariable* variable = buffer->GetVariableByIndex(variableIndex);
            D3D12_SHADER_VARIABLE_DESC variableDesc{};
            if (variable->GetDesc(&variableDesc) != S_OK) std::abort();
            walkShaderType(variable->GetType(), 0);
        }
    }
    // The index walk checks only each buffer's own description; the variables were already walked
    // through the bindings.
    for (UINT index = 0; index < desc.ConstantBuffers; ++index) {
        D3D12_SHADER_BUFFER_DESC bufferDesc{};
        if (reflection->GetConstantBufferByIndex(index)->GetDesc(&bufferDesc) != S_OK) std::abort();
    }
}
