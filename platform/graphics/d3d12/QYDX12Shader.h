// The Direct3D 12 shader: HLSL text or precompiled bytecode compiled for the device's shader model
// (the classic compiler into DXBC, or the DirectX Shader Compiler into DXIL), reflected into
// binding tables and shader parameters, with its root signature and its pipeline-state list.
#pragma once

#include "platform/graphics/QYShader.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;
struct QYDX12RootSignature;
struct QYDX12ShaderParameter;
struct QYRenderer;
class IDxcBlob;

constexpr uint32_t QYDX12MaxStageConstantBuffers = 8;
constexpr uint32_t QYDX12MaxShaderTextures = 16;
constexpr uint32_t QYDX12MaxShaderSamplers = 16;

// The stages of a shader's programs.
enum : uint32_t {
    QYDX12StageVertex = 1,
    QYDX12StageFragment = 2,
};

// The compiler kinds of a shader model.
enum : uint32_t {
    QYDX12CompilerClassic = 0, // D3DCompile, DXBC
    QYDX12CompilerDXC = 1,     // the DirectX Shader Compiler, DXIL
};

// One constant buffer a program declares, with the root parameter that feeds it.
struct QYDX12ShaderConstantBuffer {
    uint32_t registerIndex;
    uint32_t registerCount;
    uint32_t size; // bytes
    uint32_t registerSpace;
    uint32_t rootParameterType; // D3D12_ROOT_PARAMETER_TYPE
    int32_t rootParameterIndex;
    int32_t descriptorOffset;
};

// One texture or sampler a program declares.
struct QYDX12ShaderResource {
    uint32_t registerIndex;
    uint32_t registerCount;
    uint32_t registerSpace;
};

struct QYDX12Shader {
    QYShader base;
    IDxcBlob* vertexProgram;
    IDxcBlob* fragmentProgram;
    QYDX12ShaderConstantBuffer vertexConstantBuffers[QYDX12MaxStageConstantBuffers];
    QYDX12ShaderConstantBuffer fragmentConstantBuffers[QYDX12MaxStageConstantBuffers];
    QYDX12ShaderResource textures[QYDX12MaxShaderTextures];
    QYDX12ShaderResource samplers[QYDX12MaxShaderSamplers];
    uint32_t vertexConstantBufferCount;
    uint32_t fragmentConstantBufferCount;
    uint32_t textureCount;
    uint32_t samplerCount;
    QYDX12RootSignature* rootSignature; // retained
    void* pipelineStates;               // KZMutableArray of QYDX12PipelineState, replaced at every rebuild
};

// "QYDX12Shader": sealed, on QYShader; its graphics-resource commit is QYDX12ShaderCommit, and it
// answers QYNewShaderParameter with a QYDX12ShaderParameter.
KZClass* QYDX12ShaderClass();
// The base init, then a new root signature for the device. NULL when the object is NULL.
QYDX12Shader* QYDX12ShaderInit(void* shader, QYDX12GraphicsDevice* device);

// Compiles and reflects when a rebuild is due, disables unresolved parameters, and answers the
// commit stamp; a variant commits its source shader.
uint64_t QYDX12ShaderCommit(QYDX12Shader* shader);

// Source is a KZString of HLSL text or a KZData of compiled bytecode. The out blobs are +1; the
// root-signature blob is asked for only when rootSignature is not NULL and stays NULL when the
// program has none.
bool QYDX12ShaderCompileProgram(void* source, const char* entryPoint, const char* profile,
                                uint32_t compilerKind, IDxcBlob** program, IDxcBlob** rootSignature);
bool QYDX12ShaderCompileHLSL(KZString* source, const char* entryPoint, const char* profile,
                             IDxcBlob** program, IDxcBlob** rootSignature);
bool QYDX12ShaderCompileDXIL(KZString* source, const char* entryPoint, const char* profile,
                             IDxcBlob** program, IDxcBlob** rootSignature);
// Fills the shader's tables and parameters from the program of the stage.
bool QYDX12ShaderReflect(QYDX12Shader* shader, IDxcBlob* program, uint32_t compilerKind, uint32_t stage);

// The parameter of the name in the source shader's table, made and stored when missing.
QYDX12ShaderParameter* QYDX12ShaderGetParameter(QYDX12Shader* shader, KZString* name);

// Of the source shader of a variant; NULL for a NULL shader.
IDxcBlob* QYDX12ShaderGetVertexProgram(QYDX12Shader* shader);
IDxcBlob* QYDX12ShaderGetFragmentProgram(QYDX12Shader* shader);
QYDX12RootSignature* QYDX12ShaderGetRootSignature(QYDX12Shader* shader);
void* QYDX12ShaderGetPipelineStates(QYDX12Shader* shader);
