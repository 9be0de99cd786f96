// The Direct3D 12 root signature of a shader: a version 1.1 description taken from the fragment
// program's compiled root signature or derived from the shader's binding tables, the Direct3D
// object made from it, and the lookups that place constant buffers, textures and samplers.
#pragma once

#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12Pipeline.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;
struct QYDX12Shader;
class IDxcBlob;

constexpr uint32_t QYDX12MaxRootParameters = 64;
constexpr uint32_t QYDX12MaxRootDescriptorRanges = 64;
constexpr int32_t QYDX12ParameterNotFound = -1;
// A draw's descriptors come from one shader-visible heap of 4096: no range can be larger.
constexpr uint32_t QYDX12MaxRangeDescriptors = 4096;

struct QYDX12RootSignature {
    KZObject header;
    QYDX12GraphicsDevice* device; // retained
    ID3D12RootSignature* d3dRootSignature;
    uint32_t parameterCount;
    uint32_t rangeCount;
    uint32_t descriptorCount; // CBV, SRV and UAV descriptors one draw's tables need
    D3D12_ROOT_PARAMETER1 rootParameters[QYDX12MaxRootParameters];
    D3D12_DESCRIPTOR_RANGE1 descriptorRanges[QYDX12MaxRootDescriptorRanges];
};

// "QYDX12RootSignature": on KZObject.
KZClass* QYDX12RootSignatureClass();
// Retains the device. NULL when the object is NULL.
QYDX12RootSignature* QYDX12RootSignatureInit(void* rootSignature, QYDX12GraphicsDevice* device);

// From the compiled blob when given, else derived from the shader; answers whether the Direct3D
// root signature exists afterwards. A blob that cannot be read leaves no parameters.
bool QYDX12RootSignatureBuild(QYDX12RootSignature* rootSignature, QYDX12Shader* shader, IDxcBlob* blob);
// Copies the parameters and ranges of a version 1.1 description; a description that breaks the
// limits ends the process (fatal runtime requirement).
void CopyRootParametersFromDescriptor(QYDX12RootSignature* rootSignature,
                                      const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* description);
// Vertex constant buffers, fragment constant buffers, texture tables, sampler tables, in that order.
void QYDX12RootSignatureDeriveFromShader(QYDX12RootSignature* rootSignature, QYDX12Shader* shader);

// The index of the root parameter that holds the register, or QYDX12ParameterNotFound; the type
// found and the descriptor offset (-1 for a root descriptor) go to the outs when given. With a
// stage's visibility only parameters that stage sees are taken: both stages may declare a buffer
// at one register, each in a root parameter of its own.
int32_t QYDX12RootSignatureFindParameter(QYDX12RootSignature* rootSignature,
                                         D3D12_ROOT_PARAMETER_TYPE rootType,
                                         D3D12_DESCRIPTOR_RANGE_TYPE rangeType, uint32_t registerIndex,
                                         uint32_t registerSpace, D3D12_ROOT_PARAMETER_TYPE* parameterType,
                                         int32_t* descriptorOffset,
                                         D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL);
int32_t QYDX12RootSignatureFindSamplerParameter(QYDX12RootSignature* rootSignature, uint32_t registerIndex,
                                                uint32_t registerSpace);
// The parameter count; the parameters and the per-draw descriptor count go to the outs when given.
uint32_t QYDX12RootSignatureGetParameters(QYDX12RootSignature* rootSignature,
                                          const D3D12_ROOT_PARAMETER1** parameters,
                                          uint32_t* descriptorCount);
ID3D12RootSignature* QYDX12RootSignatureGetD3DRootSignature(QYDX12RootSignature* rootSignature);
