// Reflection over the HLSL stand-in's containers, shared by D3DReflect and the DXC utilities.
#pragma once

#include "sys/d3d12/ShaderContainer.h"

namespace d3d12standin {

// ID3D12ShaderReflection over a container of the wanted kind; E_INVALIDARG for other bytes.
HRESULT newShaderReflection(const void* bytes, size_t size, ContainerKind wanted, REFIID riid, void** out);

} // namespace d3d12standin
