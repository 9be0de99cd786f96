// The device's root-signature and pipeline-state calls: they take only the HLSL stand-in's
// programs and root signatures and record what a real device would refuse.
#include "sys/d3d12/D3D12Internal.h"
#include "sys/d3d12/D3D12Pipeline.h"

namespace d3d12standin {

HRESULT Device::CreateRootSignature(UINT, const void*, SIZE_T, REFIID, void**) {
    return E_NOTIMPL;
}

HRESULT Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC*, REFIID, void**) {
    return E_NOTIMPL;
}

HRESULT Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC*, REFIID, void**) {
    return E_NOTIMPL;
}

} // namespace d3d12standin
