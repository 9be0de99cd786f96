// The device's root-signature and pipeline-state calls. They take only the HLSL stand-in's
// programs and root signatures, and record as violations what a real device would refuse: an
// input layout that misses a semantic the vertex program reads, and a root signature that leaves
// a register of a program unbound.
#include "sys/d3d12/RootSignature.h"
#include "sys/d3d12/ShaderContainer.h"

#include <cctype>

namespace d3d12standin {

namespace {

class PipelineState final : public DeviceChild<ID3D12PipelineState> {
public:
    explicit PipelineState(Device* owner) : DeviceChild(owner) {}

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
               sameGuid(riid, ID3D12DeviceChild::InterfaceId) ||
               sameGuid(riid, ID3D12Pageable::InterfaceId) ||
               sameGuid(riid, ID3D12PipelineState::InterfaceId);
    }
};

template <typename Object>
HRESULT answer(Object* object, REFIID riid, void** out) {
    const HRESULT result = object->QueryInterface(riid, out);
    object->Release();
    return result;
}

// The program in the bytecode when it is one of ours for the stage.
bool readProgram(const D3D12_SHADER_BYTECODE& code, D3D12_SHADER_VERSION_TYPE stage, ShaderProgram& program) {
    return code.pShaderBytecode != nullptr &&
           readShaderContainer(code.pShaderBytecode, code.BytecodeLength, program) &&
           D3D12_SHVER_GET_TYPE(program.version) == static_cast<UINT>(stage);
}

bool sameSemantic(const std::string& a, const char* b) {
    size_t index = 0;
    for (; index < a.size() && b[index] != '\0'; ++index) {
        if (std::toupper(static_cast<unsigned char>(a[index])) !=
            std::toupper(static_cast<unsigned char>(b[index])))
            return false;
    }
    return index == a.size() && b[index] == '\0';
}

D3D12_DESCRIPTOR_RANGE_TYPE rangeTypeOf(D3D_SHADER_INPUT_TYPE type) {
    switch (type) {
    case D3D_SIT_CBUFFER:
        return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    case D3D_SIT_SAMPLER:
        return D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    case D3D_SIT_UAV_RWTYPED:
        return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    default:
        return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

// Records a violation for the first register of the program that the root signature leaves
// unbound for the stage.
bool checkCoverage(const RootSignatureModel& model, const ShaderProgram& program,
                   D3D12_SHADER_VISIBILITY stage, const char* programName) {
    for (const ShaderBinding& binding : program.bindings) {
        const D3D12_DESCRIPTOR_RANGE_TYPE type = rangeTypeOf(binding.type);
        if (!rootSignatureCovers(model, type, binding.bindPoint, binding.bindCount, binding.space, stage)) {
            recordViolation(std::string("a root signature that does not cover register ") +
                            registerLetter(type) + std::to_string(binding.bindPoint) + " (space " +
                            std::to_string(binding.space) + ") of the " + programName + " program's '" +
                            binding.name + "'");
            return false;
        }
    }
    return true;
}

} // namespace

HRESULT Device::CreateRootSignature(UINT, const void* pBlobWithRootSignature, SIZE_T blobLengthInBytes,
                                    REFIID riid, void** ppvRootSignature) {
    if (ppvRootSignature == nullptr) return E_POINTER;
    *ppvRootSignature = nullptr;
    if (const HRESULT failure = enterCall("ID3D12Device::CreateRootSignature"); FAILED(failure))
        return failure;
    RootSignatureModel model;
    if (!readRootSignature(pBlobWithRootSignature, blobLengthInBytes, model)) return E_INVALIDARG;
    return answer(new RootSignature(this, std::move(model)), riid, ppvRootSignature);
}

HRESULT Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pDesc, REFIID riid,
                                            void** ppPipelineState) {
    if (ppPipelineState == nullptr) return E_POINTER;
    *ppPipelineState = nullptr;
    if (const HRESULT failure = enterCall("ID3D12Device::CreateGraphicsPipelineState"); FAILED(failure))
        return failure;
    if (pDesc == nullptr) return E_INVALIDARG;
    auto* rootSignature = dynamic_cast<RootSignature*>(pDesc->pRootSignature);
    ShaderProgram vertex;
    ShaderProgram pixel;
    const bool hasPixel = pDesc->PS.pShaderBytecode != nullptr && pDesc->PS.BytecodeLength != 0;
    if (rootSignature == nullptr || !readProgram(pDesc->VS, D3D12_SHVER_VERTEX_SHADER, vertex) ||
        (hasPixel && !readProgram(pDesc->PS, D3D12_SHVER_PIXEL_SHADER, pixel)))
        return E_INVALIDARG;
    const D3D12_INPUT_LAYOUT_DESC& layout = pDesc->InputLayout;
    if (layout.NumElements != 0 && layout.pInputElementDescs == nullptr) return E_INVALIDARG;
    for (UINT index = 0; index < layout.NumElements; ++index) {
        if (layout.pInputElementDescs[index].SemanticName == nullptr) return E_INVALIDARG;
    }
    for (const ShaderSignatureElement& input : vertex.inputs) {
        // System values come from the input assembler itself, not from a vertex stream.
        if (input.semanticName.size() > 3 && sameSemantic(input.semanticName.substr(0, 3), "SV_")) continue;
        bool found = false;
        for (UINT index = 0; index < layout.NumElements && !found; ++index) {
            const D3D12_INPUT_ELEMENT_DESC& element = layout.pInputElementDescs[index];
            found = sameSemantic(input.semanticName, element.SemanticName) &&
                    element.SemanticIndex == input.semanticIndex;
        }
        if (!found) {
            recordViolation("an input layout without the vertex program's input " + input.semanticName +
                            std::to_string(input.semanticIndex));
            return E_INVALIDARG;
        }
    }
    const RootSignatureModel& model = rootSignature->signature();
    if (!checkCoverage(model, vertex, D3D12_SHADER_VISIBILITY_VERTEX, "vertex") ||
        (hasPixel && !checkCoverage(model, pixel, D3D12_SHADER_VISIBILITY_PIXEL, "pixel")))
        return E_INVALIDARG;
    return answer(new PipelineState(this), riid, ppPipelineState);
}

HRESULT Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* pDesc, REFIID riid,
                                           void** ppPipelineState) {
    if (ppPipelineState == nullptr) return E_POINTER;
    *ppPipelineState = nullptr;
    if (const HRESULT failure = enterCall("ID3D12Device::CreateComputePipelineState"); FAILED(failure))
        return failure;
    if (pDesc == nullptr) return E_INVALIDARG;
    auto* rootSignature = dynamic_cast<RootSignature*>(pDesc->pRootSignature);
    ShaderProgram compute;
    if (rootSignature == nullptr || !readProgram(pDesc->CS, D3D12_SHVER_COMPUTE_SHADER, compute))
        return E_INVALIDARG;
    if (!checkCoverage(rootSignature->signature(), compute, D3D12_SHADER_VISIBILITY_ALL, "compute"))
        return E_INVALIDARG;
    return answer(new PipelineState(this), riid, ppPipelineState);
}

} // namespace d3d12standin
