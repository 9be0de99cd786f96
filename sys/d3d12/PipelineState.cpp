// The device's root-signature and pipeline-state calls. They take only the HLSL stand-in's
// programs and root signatures, and record as violations what a real device would refuse: an
// input layout that misses a semantic the vertex program reads, and a root signature that leaves
// a register of a program unbound.
#include "sys/d3d12/RootSignature.h"
#include "sys/d3d12/ShaderContainer.h"

#include <cctype>

namespace d3d12standin {

namespace {

// Hands a new object out through the caller's interface query, then drops the construction
// reference, so whatever the caller receives holds only the reference QueryInterface added; an
// unsupported riid leaves the output as the query set it.
template <typename Object>
HRESULT answer(Object* object, REFIID riid, void** out) {
    const HRESULT result = object->QueryInterface(riid, out);
    object->Release();
    return result;
}

// The program in the bytecode when it is one of ours for the stage.
bool readProgram(const D3D12_SHADER_BYTECODE& code, D3D12_SHADER_VERSION_TYPE stage, ShaderProgram& program) {
    // A null bytecode pointer fails before the container is read; the last test compares the stage
    // field of the program's version word with the expected stage, so a pixel program given as VS
    // is refused.
    return code.pShaderBytecode != nullptr &&
           readShaderContainer(code.pShaderBytecode, code.BytecodeLength, program) &&
           D3D12_SHVER_GET_TYPE(program.version) == static_cast<UINT>(stage);
}

// Exact match ignoring case: the loop stops at the shorter string and the return demands both
// ended together, so "texcoord" matches "TEXCOORD" but "POS" does not match "POSITION"; b must be
// NUL-terminated.
bool sameSemantic(const std::string& a, const char* b) {
    size_t index = 0;
    for (; index < a.size() && b[index] != '\0'; ++index) {
        if (std::toupper(static_cast<unsigned char>(a[index])) !=
            std::toupper(static_cast<unsigned char>(b[index])))
            return false;
    }
    return index == a.size() && b[index] == '\0';
}

// Every input type other than constant buffer, sampler and typed read-write view is treated as a
// shader-resource view, so it must be bound as a t register.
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
        // The binding's count goes through unchanged; rootSignatureCovers checks one register when
        // the count is zero.
        if (!rootSignatureCovers(model, type, binding.bindPoint, binding.bindCount, binding.space, stage)) {
            recordViolation(std::string("a root signature that does not cover register ") +
                            registerLetter(type) + std::to_string(binding.bindPoint) + " (space " +
                            std::to_string(binding.space) + ") of the " + programName + " program's '" +
                            binding.name + "'");
            // Only the first uncovered binding is reported, so one call records at most one
            // violation.
            return false;
        }
    }
    return true;
}

// The constant buffers of the program's bindings, with the sizes its declarations give.
void collectConstantBuffers(const ShaderProgram& program, D3D12_SHADER_VISIBILITY stage,
                            std::vector<ProgramConstantBuffer>& buffers) {
    // Each constant-buffer binding is paired with the first declaration of the same name to learn
    // its size; a binding with no matching declaration adds nothing.
    for (const ShaderBinding& binding : program.bindings) {
        if (binding.type != D3D_SIT_CBUFFER) continue;
        for (const ShaderConstantBuffer& buffer : program.constantBuffers) {
            if (buffer.name != binding.name) continue;
            buffers.push_back({stage, binding.bindPoint, binding.space, buffer.size});
            break;
        }
    }
}

// The kept copy has its bytecode, input-layout and cached-blob pointers cleared, so it refers to
// no caller memory; the layout elements are copied one by one into inputLayout instead.
D3D12StandInPipelineDescription describe(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc,
                                         const ShaderProgram& vertex, const ShaderProgram& pixel) {
    D3D12StandInPipelineDescription kept;
    kept.known = true;
    kept.description = desc;
    kept.description.VS = {nullptr, 0};
    kept.description.PS = {nullptr, 0};
    kept.description.InputLayout.pInputElementDescs = nullptr;
    kept.description.CachedPSO = {nullptr, 0};
    for (UINT index = 0; index < desc.InputLayout.NumElements; ++index) {
        const D3D12_INPUT_ELEMENT_DESC& element = desc.InputLayout.pInputElementDescs[index];
        kept.inputLayout.push_back({element.SemanticName, element.SemanticIndex, element.Format,
                                    element.InputSlot, element.AlignedByteOffset, element.InputSlotClass});
    }
    kept.vertexEntry = vertex.entry;
    kept.pixelEntry = pixel.entry;
    return kept;
}

} // namespace

// The pipeline state answers queries for IUnknown and each interface in its D3D12 chain, from
// ID3D12Object down to ID3D12PipelineState.
bool PipelineState::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
           sameGuid(riid, ID3D12PipelineState::InterfaceId);
}

HRESULT Device::CreateRootSignature(UINT, const void* pBlobWithRootSignature, SIZE_T blobLengthInBytes,
                                    REFIID riid, void** ppvRootSignature) {
    // The output is nulled before any other check, so every failing return leaves the caller
    // holding null.
    if (ppvRootSignature == nullptr) return E_POINTER;
    *ppvRootSignature = nullptr;
    if (const HRESULT failure = enterCall("ID3D12Device::CreateRootSignature"); FAILED(failure))
        return failure;
    RootSignatureModel model;
    // readRootSignature takes either a bare blob or a program container that carries one, and
    // refuses blobs that fail the same checks as serialization.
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
    // The cast accepts only this library's RootSignature objects; a null or foreign pointer gives
    // null and the call fails with E_INVALIDARG.
    auto* rootSignature = dynamic_cast<RootSignature*>(pDesc->pRootSignature);
    ShaderProgram vertex;
    ShaderProgram pixel;
    // The pixel stage is optional: with a null pointer or zero length no pixel program is read,
    // checked for coverage or searched for constant buffers.
    const bool hasPixel = pDesc->PS.pShaderBytecode != nullptr && pDesc->PS.BytecodeLength != 0;
    if (rootSignature == nullptr || !readProgram(pDesc->VS, D3D12_SHVER_VERTEX_SHADER, vertex) ||
        (hasPixel && !readProgram(pDesc->PS, D3D12_SHVER_PIXEL_SHADER, pixel)))
        return E_INVALIDARG;
    const D3D12_INPUT_LAYOUT_DESC& layout = pDesc->InputLayout;
    // The layout's pointers are checked before the matching loop below, because that loop reads
    // every element's SemanticName.
    if (layout.NumElements != 0 && layout.pInputElementDescs == nullptr) return E_INVALIDARG;
    for (UINT index = 0; index < layout.NumElements; ++index) {
        if (layout.pInputElementDescs[index].SemanticName == nullptr) return E_INVALIDARG;
    }
    // Each input that is not a system value needs a layout element with the same name, in any
    // case, and the same index: TEXCOORD1 is not met by TEXCOORD0.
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
    // Spans visible to ALL cover both stages; a span visible only to the vertex stage does not
    // cover a pixel register.
    if (!checkCoverage(model, vertex, D3D12_SHADER_VISIBILITY_VERTEX, "vertex") ||
        (hasPixel && !checkCoverage(model, pixel, D3D12_SHADER_VISIBILITY_PIXEL, "pixel")))
        return E_INVALIDARG;
    // The object is made only after every check has passed, and its description and buffers are
    // filled before it is handed out; vertex buffers come before pixel ones.
    auto* created = new PipelineState(this);
    created->description = describe(*pDesc, vertex, pixel);
    collectConstantBuffers(vertex, D3D12_SHADER_VISIBILITY_VERTEX, created->constantBuffers);
    if (hasPixel) collectConstantBuffers(pixel, D3D12_SHADER_VISIBILITY_PIXEL, created->constantBuffers);
    return answer(created, riid, ppPipelineState);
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
    // Coverage asks for stage ALL, and rootSignatureCovers accepts a span only when its visibility
    // is ALL or equals the stage, so only ALL-visible parameters cover a compute program.
    if (!checkCoverage(rootSignature->signature(), compute, D3D12_SHADER_VISIBILITY_ALL, "compute"))
        return E_INVALIDARG;
    // Unlike graphics pipelines, a compute pipeline keeps no description or constant-buffer list.
    return answer(new PipelineState(this), riid, ppPipelineState);
}

} // namespace d3d12standin
