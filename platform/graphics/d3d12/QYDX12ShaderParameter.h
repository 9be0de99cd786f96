// The Direct3D 12 shader parameter: where reflection found a vertex input, a constant or a
// texture with its sampler, the packing by which constants are written into a draw's constant
// buffers, and the link of a texture to its root-signature tables.
#pragma once

#include "platform/graphics/QYShaderParameter.h"
#include "sys/d3d12/D3D12ShaderReflection.h"

#include <cstdint>

struct KZClass;
struct QYDX12RootSignature;
struct QYRenderer;

// This back end's kind for a vertex-program input, beside the base kinds.
constexpr uint32_t QYShaderParameterVertexInput = 1;

// How a constant's elements reach the constant buffer.
enum : uint32_t {
    QYDX12WritePlain = 0,        // strided copy
    QYDX12WriteTranspose3x3 = 1, // column-major float3x3 from a Matrix3x4
    QYDX12WriteTranspose4x4 = 2, // column-major float4x4 from a Matrix4
};

struct QYDX12ShaderConstant {
    uint32_t writeRoutine;
    uint32_t variableClass; // D3D_SHADER_VARIABLE_CLASS
    uint32_t variableType;  // D3D_SHADER_VARIABLE_TYPE
    uint32_t offset;        // in the constant buffer
    uint32_t size;          // bytes of the whole variable
    uint32_t elementCount;  // at least 1
    uint32_t elementStride;
};

struct QYDX12ShaderTexture {
    uint32_t dimension;       // D3D_SRV_DIMENSION
    int32_t descriptorOffset; // slot in a draw's descriptor block
    uint32_t samplerRegister;
    uint32_t samplerRegisterCount;
    uint32_t samplerSpace;
    int32_t samplerRootParameterIndex;
};

struct QYDX12ShaderInput {
    uint32_t componentType; // D3D_REGISTER_COMPONENT_TYPE
    uint32_t inputIndex;
    uint32_t semanticIndex;
    char semanticName[17]; // the first 16 characters, terminated
};

struct QYDX12ShaderParameter {
    QYShaderParameter base;
    uint32_t stage; // 1 vertex, 2 fragment
    uint32_t registerIndex;
    uint32_t registerCount;
    uint32_t registerSpace;
    QYDX12ShaderConstant constant;
    QYDX12ShaderTexture texture;
    QYDX12ShaderInput input;
};

// "QYDX12ShaderParameter": sealed, on QYShaderParameter, with the parameter interface.
KZClass* QYDX12ShaderParameterClass();
QYDX12ShaderParameter* QYDX12ShaderParameterInit(void* parameter, KZString* name);

// The renderer's answer to where a stage's constant buffer of the register is written in the
// current draw, plus the offset; NULL when the draw has no such buffer. The renderer installs
// it; until then nothing is written.
typedef uint8_t* (*QYDX12ConstantPointerFunction)(QYRenderer* renderer, uint32_t stage,
                                                  uint32_t registerIndex, uint32_t offset);
void QYDX12ShaderParameterSetConstantPointerFunction(QYDX12ConstantPointerFunction function);

// Encodings of the Direct3D component and variable types (0 with a report for others).
KZEncoding QYDX12ComponentEncoding(uint32_t componentType, uint32_t count);
KZEncoding QYDX12VariableEncoding(uint32_t variableType, uint32_t count);

// Set-ups made by reflection; each reports a change of kind or stage first.
void QYDX12ShaderParameterSetUpInput(QYDX12ShaderParameter* parameter, uint32_t inputIndex,
                                     const D3D12_SIGNATURE_PARAMETER_DESC* description);
void QYDX12ShaderParameterSetUpConstant(QYDX12ShaderParameter* parameter,
                                        const D3D12_SHADER_INPUT_BIND_DESC* buffer,
                                        const D3D12_SHADER_VARIABLE_DESC* variable,
                                        const D3D12_SHADER_TYPE_DESC* type, uint32_t stage);
void QYDX12ShaderParameterSetUpTexture(QYDX12ShaderParameter* parameter,
                                       const D3D12_SHADER_INPUT_BIND_DESC* binding, uint32_t stage);
void QYDX12ShaderParameterSetUpSampler(QYDX12ShaderParameter* parameter,
                                       const D3D12_SHADER_INPUT_BIND_DESC* binding, uint32_t stage);
// A texture's root parameter and descriptor slot, and its sampler table; a missing one is fatal.
void LinkRootParameters(QYDX12ShaderParameter* parameter, QYDX12RootSignature* rootSignature);

// The setConstant slot: finds the destination through the renderer and writes.
void QYDX12ShaderParameterSetConstant(QYDX12ShaderParameter* parameter, QYRenderer* renderer,
                                      const void* data, KZEncoding encoding, uint32_t count);
// The bindResource slot: a texture used for the first time in the renderer's frame is marked used
// and committed; for the fragment stage its view and sampler go into the draw.
void QYDX12ShaderParameterBindTexture(QYDX12ShaderParameter* parameter, QYRenderer* renderer, void* value);
// The write itself into the variable's place (its size in bytes from destination on): answers
// whether anything was written.
bool QYDX12ShaderParameterWriteConstant(QYDX12ShaderParameter* parameter, uint8_t* destination,
                                        const void* data, KZEncoding encoding, uint32_t count);
