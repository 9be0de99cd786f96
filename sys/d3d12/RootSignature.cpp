// Root signatures of the stand-in: the checks a real runtime makes of a version 1.1 description,
// its blob form ("GRRS", version, flags, parameters, static samplers), the serializer and
// deserializer calls and the register coverage that pipeline-state creation checks. The text
// grammar of the [RootSignature] attribute is in RootSignatureText.cpp.
#include "sys/d3d12/RootSignature.h"

#include "sys/d3d12/ShaderContainer.h"
#include "sys/d3d12/StandInBytes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// Interface identifiers these objects answer to in offers; the three differ only in their first
// field.
const GUID ID3D10Blob::InterfaceId = {
    0x6c0a6000u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};
const GUID ID3D12RootSignature::InterfaceId = {
    0x6c0a6001u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};
const GUID ID3D12VersionedRootSignatureDeserializer::InterfaceId = {
    0x6c0a6002u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};

namespace d3d12standin {

namespace {

// Every bare blob begins with this word; readRootSignature refuses any other first word.
constexpr uint32_t rootSignatureMagic = 0x53525247; // "GRRS"
// Byte sizes of a range record (six words), of the smallest parameter record (type, visibility and
// range count) and of a sampler record (thirteen words), each given to ByteReader::count with the
// matching record count.
constexpr size_t rangeRecordSize = 6 * 4;
constexpr size_t parameterRecordSize = 3 * 4;
constexpr size_t samplerRecordSize = 13 * 4;
// A root signature holds at most 64 32-bit values: a table costs one, a root descriptor two.
constexpr UINT maximumRootCost = 64;

// One register span a root signature binds, for the overlap and coverage checks.
struct Span {
    D3D12_DESCRIPTOR_RANGE_TYPE type;
    UINT space;
    // First register of the span.
    uint64_t first;
    // One past the last register; 64 bits wide so an unbounded range can end at 2^32.
    uint64_t end;
    D3D12_SHADER_VISIBILITY visibility;
};

// A count of 0xffffffff marks an unbounded range, which reaches past every 32-bit register: base 5
// unbounded covers 5 through 4294967295; otherwise base 0xfffffff0 with count 0x20 ends at
// 0x100000010 instead of wrapping.
uint64_t spanEnd(UINT base, UINT count) {
    return count == 0xffffffffu ? (uint64_t{1} << 32) : uint64_t{base} + count;
}

// Flattens tables, root constants, root descriptors and static samplers into one list; everything
// but a table range covers a single register.
std::vector<Span> spansOf(const RootSignatureModel& model) {
    std::vector<Span> spans;
    for (const auto& parameter : model.parameters) {
        switch (parameter.type) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            for (const auto& range : parameter.ranges)
                spans.push_back({range.RangeType, range.RegisterSpace, range.BaseShaderRegister,
                                 spanEnd(range.BaseShaderRegister, range.NumDescriptors),
                                 parameter.visibility});
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            spans.push_back({D3D12_DESCRIPTOR_RANGE_TYPE_CBV, parameter.constants.RegisterSpace,
                             parameter.constants.ShaderRegister,
                             uint64_t{parameter.constants.ShaderRegister} + 1, parameter.visibility});
            break;
        default: {
            // Root descriptor types other than CBV and SRV are taken as UAV.
            const auto type =
                parameter.type == D3D12_ROOT_PARAMETER_TYPE_CBV   ? D3D12_DESCRIPTOR_RANGE_TYPE_CBV
                : parameter.type == D3D12_ROOT_PARAMETER_TYPE_SRV ? D3D12_DESCRIPTOR_RANGE_TYPE_SRV
                                                                  : D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
            spans.push_back({type, parameter.descriptor.RegisterSpace, parameter.descriptor.ShaderRegister,
                             uint64_t{parameter.descriptor.ShaderRegister} + 1, parameter.visibility});
        }
        }
    }
    for (const auto& sampler : model.samplers)
        spans.push_back({D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, sampler.RegisterSpace, sampler.ShaderRegister,
                         uint64_t{sampler.ShaderRegister} + 1, sampler.ShaderVisibility});
    return spans;
}

// Two spans can clash only when their visibilities are equal or either is ALL; a vertex-only span
// and a pixel-only span never meet.
bool visibilitiesMeet(D3D12_SHADER_VISIBILITY a, D3D12_SHADER_VISIBILITY b) {
    return a == b || a == D3D12_SHADER_VISIBILITY_ALL || b == D3D12_SHADER_VISIBILITY_ALL;
}

} // namespace

// Letter of the register class for messages; every type but SRV, UAV and CBV, including samplers,
// prints as 's'.
char registerLetter(D3D12_DESCRIPTOR_RANGE_TYPE type) {
    switch (type) {
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV:
        return 't';
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV:
        return 'u';
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV:
        return 'b';
    default:
        return 's';
    }
}

// The description's pointers refer to the view's own copy and parameters vectors, so they stay
// valid while the view lives and neither vector changes.
RootSignatureView::RootSignatureView(const RootSignatureModel& model) : copy(model) {
    for (const auto& parameter : copy.parameters) {
        D3D12_ROOT_PARAMETER1 record{};
        record.ParameterType = parameter.type;
        record.ShaderVisibility = parameter.visibility;
        if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            record.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(parameter.ranges.size());
            record.DescriptorTable.pDescriptorRanges = parameter.ranges.data();
        } else if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            record.Constants = parameter.constants;
        } else {
            record.Descriptor = parameter.descriptor;
        }
        parameters.push_back(record);
    }
    desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    desc.Desc_1_1.NumParameters = static_cast<UINT>(parameters.size());
    // Empty arrays give null pointers, never data() of an empty vector.
    desc.Desc_1_1.pParameters = parameters.empty() ? nullptr : parameters.data();
    desc.Desc_1_1.NumStaticSamplers = static_cast<UINT>(copy.samplers.size());
    desc.Desc_1_1.pStaticSamplers = copy.samplers.empty() ? nullptr : copy.samplers.data();
    desc.Desc_1_1.Flags = copy.flags;
}

// Returns an empty string when the model passes, otherwise the message of the first problem met,
// in parameter order and then samplers and overlaps.
std::string checkRootSignature(const RootSignatureModel& model) {
    // Any flag bit above the low seven is refused.
    if ((model.flags & ~0x7fu) != 0) return "unknown root signature flags";
    // Running cost of the parameters: a table (1), a root CBV (2) and 16 constants make 19; the
    // test after each parameter names the limit as soon as 64 is passed.
    UINT cost = 0;
    for (size_t index = 0; index < model.parameters.size(); ++index) {
        const auto& parameter = model.parameters[index];
        const std::string where = "root parameter " + std::to_string(index);
        // Values above pixel are outside the visibility enum.
        if (parameter.visibility > D3D12_SHADER_VISIBILITY_PIXEL) return where + " has an unknown visibility";
        switch (parameter.type) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: {
            cost += 1;
            if (parameter.ranges.empty()) return where + " is a descriptor table without ranges";
            bool samplers = false;
            bool views = false;
            for (const auto& range : parameter.ranges) {
                if (range.RangeType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
                    return where + " has a range of an unknown type";
                if (range.NumDescriptors == 0) return where + " has a range of no descriptors";
                if ((range.Flags & ~0xfu) != 0) return where + " has a range with unknown flags";
                (range.RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ? samplers : views) = true;
            }
            if (samplers && views) return where + " mixes sampler ranges with view ranges in one table";
            break;
        }
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            if (parameter.constants.Num32BitValues == 0) return where + " holds no constants";
            cost += parameter.constants.Num32BitValues;
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            // A root descriptor flag bit outside the 0xe mask is refused.
            if ((parameter.descriptor.Flags & ~0xeu) != 0) return where + " has unknown flags";
            cost += 2;
            break;
        default:
            return where + " has an unknown type";
        }
        if (cost > maximumRootCost)
            return "the root signature needs more than " + std::to_string(maximumRootCost) + " 32-bit values";
    }
    for (const auto& sampler : model.samplers) {
        if (sampler.ShaderVisibility > D3D12_SHADER_VISIBILITY_PIXEL)
            return "a static sampler has an unknown visibility";
    }
    // Every pair of spans is compared; only same type, same space and meeting visibilities can
    // clash. Table t0 count 4 (0 to 4) and root SRV t2 (2 to 3) overlap since 0 < 3 and 2 < 4,
    // giving "register t2 of space 0 is bound twice".
    const std::vector<Span> spans = spansOf(model);
    for (size_t a = 0; a < spans.size(); ++a) {
        for (size_t b = a + 1; b < spans.size(); ++b) {
            const Span& one = spans[a];
            const Span& two = spans[b];
            if (one.type != two.type || one.space != two.space ||
                !visibilitiesMeet(one.visibility, two.visibility))
                continue;
            if (one.first < two.end && two.first < one.end) {
                const uint64_t shared = std::max(one.first, two.first);
                return std::string("register ") + registerLetter(one.type) + std::to_string(shared) +
                       " of space " + std::to_string(one.space) + " is bound twice";
            }
        }
    }
    return {};
}

// Copies the caller's arrays into vectors the model owns, checking only that each nonzero count
// has its pointer; contents are judged afterwards by checkRootSignature. A table of zero ranges
// passes here and is refused there.
bool modelFromDescription(const D3D12_ROOT_SIGNATURE_DESC1& desc, RootSignatureModel& model,
                          std::string& error) {
    model = RootSignatureModel{};
    model.flags = desc.Flags;
    if ((desc.NumParameters != 0 && desc.pParameters == nullptr) ||
        (desc.NumStaticSamplers != 0 && desc.pStaticSamplers == nullptr)) {
        error = "a count of records without the records";
        return false;
    }
    for (UINT index = 0; index < desc.NumParameters; ++index) {
        const D3D12_ROOT_PARAMETER1& source = desc.pParameters[index];
        RootParameterModel parameter;
        parameter.type = source.ParameterType;
        parameter.visibility = source.ShaderVisibility;
        if (source.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            if (source.DescriptorTable.NumDescriptorRanges != 0 &&
                source.DescriptorTable.pDescriptorRanges == nullptr) {
                error = "root parameter " + std::to_string(index) + " counts ranges it does not point to";
                return false;
            }
            parameter.ranges.assign(source.DescriptorTable.pDescriptorRanges,
                                    source.DescriptorTable.pDescriptorRanges +
                                        source.DescriptorTable.NumDescriptorRanges);
        } else if (source.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            parameter.constants = source.Constants;
        } else {
            parameter.descriptor = source.Descriptor;
        }
        model.parameters.push_back(std::move(parameter));
    }
    // With no samplers this assigns an empty range and leaves the list empty.
    model.samplers.assign(desc.pStaticSamplers, desc.pStaticSamplers + desc.NumStaticSamplers);
    return true;
}

// Writes every field as a 32-bit word, floats through f32, in exactly the order readRootSignature
// reads them back; changing one side means changing the other.
std::vector<uint8_t> writeRootSignature(const RootSignatureModel& model) {
    ByteWriter out;
    out.u32(rootSignatureMagic);
    out.u32(D3D_ROOT_SIGNATURE_VERSION_1_1);
    out.u32(model.flags);
    out.u32(static_cast<uint32_t>(model.parameters.size()));
    for (const auto& parameter : model.parameters) {
        out.u32(parameter.type);
        out.u32(parameter.visibility);
        if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            out.u32(static_cast<uint32_t>(parameter.ranges.size()));
            for (const auto& range : parameter.ranges) {
                out.u32(range.RangeType);
                out.u32(range.NumDescriptors);
                out.u32(range.BaseShaderRegister);
                out.u32(range.RegisterSpace);
                out.u32(range.Flags);
                out.u32(range.OffsetInDescriptorsFromTableStart);
            }
        } else if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            out.u32(parameter.constants.ShaderRegister);
            out.u32(parameter.constants.RegisterSpace);
            out.u32(parameter.constants.Num32BitValues);
        } else {
            out.u32(parameter.descriptor.ShaderRegister);
            out.u32(parameter.descriptor.RegisterSpace);
            out.u32(parameter.descriptor.Flags);
        }
    }
    out.u32(static_cast<uint32_t>(model.samplers.size()));
    for (const auto& sampler : model.samplers) {
        out.u32(sampler.Filter);
        out.u32(sampler.AddressU);
        out.u32(sampler.AddressV);
        out.u32(sampler.AddressW);
        out.f32(sampler.MipLODBias);
        out.u32(sampler.MaxAnisotropy);
        out.u32(sampler.ComparisonFunc);
        out.u32(sampler.BorderColor);
        out.f32(sampler.MinLOD);
        out.f32(sampler.MaxLOD);
        out.u32(sampler.ShaderRegister);
        out.u32(sampler.RegisterSpace);
        out.u32(sampler.ShaderVisibility);
    }
    return out.bytes;
}

bool readRootSignature(const void* bytes, size_t size, RootSignatureModel& model) {
    if (bytes == nullptr) return false;
    // A program container is opened and its embedded root signature read instead; refusing a
    // nested container keeps this recursion to one level.
    if (looksLikeShaderContainer(bytes, size)) {
        ShaderProgram program;
        if (!readShaderContainer(bytes, size, program) || program.rootSignature.empty()) return false;
        // A program holds a root signature, never another program: nesting is refused, or each
        // level of a crafted file would keep its own copy of the rest.
        if (looksLikeShaderContainer(program.rootSignature.data(), program.rootSignature.size()))
            return false;
        return readRootSignature(program.rootSignature.data(), program.rootSignature.size(), model);
    }
    ByteReader in(bytes, size);
    // The version is read only when the magic matches, and only version 1.1 blobs are accepted.
    if (in.u32() != rootSignatureMagic || in.u32() != D3D_ROOT_SIGNATURE_VERSION_1_1) return false;
    // The model is reset only once the header is known good.
    model = RootSignatureModel{};
    model.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(in.u32());
    // The list is sized from the stored count; the fields of each parameter are then read in the
    // order writeRootSignature wrote them.
    model.parameters.resize(in.count(parameterRecordSize));
    for (auto& parameter : model.parameters) {
        parameter.type = static_cast<D3D12_ROOT_PARAMETER_TYPE>(in.u32());
        parameter.visibility = static_cast<D3D12_SHADER_VISIBILITY>(in.u32());
        if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            parameter.ranges.resize(in.count(rangeRecordSize));
            for (auto& range : parameter.ranges) {
                range.RangeType = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(in.u32());
                range.NumDescriptors = in.u32();
                range.BaseShaderRegister = in.u32();
                range.RegisterSpace = in.u32();
                range.Flags = static_cast<D3D12_DESCRIPTOR_RANGE_FLAGS>(in.u32());
                range.OffsetInDescriptorsFromTableStart = in.u32();
            }
        } else if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            parameter.constants.ShaderRegister = in.u32();
            parameter.constants.RegisterSpace = in.u32();
            parameter.constants.Num32BitValues = in.u32();
        } else {
            parameter.descriptor.ShaderRegister = in.u32();
            parameter.descriptor.RegisterSpace = in.u32();
            parameter.descriptor.Flags = static_cast<D3D12_ROOT_DESCRIPTOR_FLAGS>(in.u32());
        }
        // The reader's state is tested after each parameter, so a broken blob ends the loop early.
        if (!in.ok()) return false;
    }
    model.samplers.resize(in.count(samplerRecordSize));
    for (auto& sampler : model.samplers) {
        sampler.Filter = static_cast<D3D12_FILTER>(in.u32());
        sampler.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(in.u32());
        sampler.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(in.u32());
        sampler.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(in.u32());
        sampler.MipLODBias = in.f32();
        sampler.MaxAnisotropy = in.u32();
        sampler.ComparisonFunc = static_cast<D3D12_COMPARISON_FUNC>(in.u32());
        sampler.BorderColor = static_cast<D3D12_STATIC_BORDER_COLOR>(in.u32());
        sampler.MinLOD = in.f32();
        sampler.MaxLOD = in.f32();
        sampler.ShaderRegister = in.u32();
        sampler.RegisterSpace = in.u32();
        sampler.ShaderVisibility = static_cast<D3D12_SHADER_VISIBILITY>(in.u32());
    }
    // The blob must end exactly after the last sampler and pass the same checks serialization
    // makes, so no blob can hold what D3D12SerializeVersionedRootSignature would refuse.
    return in.atEnd() && checkRootSignature(model).empty();
}

bool rootSignatureCovers(const RootSignatureModel& model, D3D12_DESCRIPTOR_RANGE_TYPE type, UINT reg,
                         UINT count, UINT space, D3D12_SHADER_VISIBILITY stage) {
    // Each needed register is checked by itself, a count of zero counting as one: register 3 with
    // count 2 needs spans containing 3 and 4, of the same type and space, visible to ALL or the
    // stage.
    const uint64_t end = uint64_t{reg} + std::max<UINT>(count, 1);
    for (uint64_t needed = reg; needed < end; ++needed) {
        bool found = false;
        for (const Span& span : spansOf(model)) {
            if (span.type == type && span.space == space && span.first <= needed && needed < span.end &&
                (span.visibility == D3D12_SHADER_VISIBILITY_ALL || span.visibility == stage)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

namespace {

// Holds its own view of the model, so the descriptions it returns stay valid while the
// deserializer lives.
class Deserializer final : public CountedObject<ID3D12VersionedRootSignatureDeserializer> {
public:
    explicit Deserializer(const RootSignatureModel& model) : view(model) {}
    HRESULT GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION convertToVersion,
                                          const D3D12_VERSIONED_ROOT_SIGNATURE_DESC** ppDesc) override {
        if (ppDesc == nullptr) return E_POINTER;
        *ppDesc = nullptr;
        // No version conversion is offered: only 1.1 is answered, as blobs hold only 1.1.
        if (convertToVersion != D3D_ROOT_SIGNATURE_VERSION_1_1) return E_INVALIDARG;
        *ppDesc = &view.description();
        return S_OK;
    }
    // The unconverted description is the same 1.1 view, since every accepted blob is version 1.1.
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* GetUnconvertedRootSignatureDesc() override {
        return &view.description();
    }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) ||
               sameGuid(riid, ID3D12VersionedRootSignatureDeserializer::InterfaceId);
    }

private:
    RootSignatureView view;
};

} // namespace

bool RootSignature::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12RootSignature::InterfaceId);
}

bool Blob::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D10Blob::InterfaceId);
}

// Appends a NUL so the error text can be read as a C string; the blob's size counts that
// terminator.
ID3DBlob* newTextBlob(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return new Blob(std::move(bytes));
}

// 64-bit FNV-1a: each byte is XORed in, then multiplied by the FNV prime; an empty input returns
// the offset basis unchanged.
uint64_t hashBytes(const void* bytes, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (size_t index = 0; index < size; ++index) {
        hash ^= at[index];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace d3d12standin

using namespace d3d12standin;

HRESULT D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* pRootSignature,
                                             ID3DBlob** ppBlob, ID3DBlob** ppErrorBlob) {
    // Both outputs are nulled first, so every failure leaves the caller holding null.
    if (ppBlob) *ppBlob = nullptr;
    if (ppErrorBlob) *ppErrorBlob = nullptr;
    if (const HRESULT failure = enterCall("D3D12SerializeVersionedRootSignature"); FAILED(failure))
        return failure;
    // A missing description or blob pointer fails with no error blob.
    if (pRootSignature == nullptr || ppBlob == nullptr) return E_INVALIDARG;
    std::string error;
    RootSignatureModel model;
    if (pRootSignature->Version != D3D_ROOT_SIGNATURE_VERSION_1_1) {
        error = "only root signature version 1.1 can be serialized";
    } else if (modelFromDescription(pRootSignature->Desc_1_1, model, error)) {
        error = checkRootSignature(model);
    }
    if (!error.empty()) {
        // An error blob is made only when the caller asked for one; the result is E_INVALIDARG
        // either way.
        if (ppErrorBlob) *ppErrorBlob = newTextBlob(error);
        return E_INVALIDARG;
    }
    *ppBlob = new Blob(writeRootSignature(model));
    return S_OK;
}

HRESULT D3D12CreateVersionedRootSignatureDeserializer(LPCVOID pSrcData, SIZE_T SrcDataSizeInBytes,
                                                      REFIID pRootSignatureDeserializerInterface,
                                                      void** ppRootSignatureDeserializer) {
    if (ppRootSignatureDeserializer == nullptr) return E_POINTER;
    *ppRootSignatureDeserializer = nullptr;
    if (const HRESULT failure = enterCall("D3D12CreateVersionedRootSignatureDeserializer"); FAILED(failure))
        return failure;
    RootSignatureModel model;
    // Takes the same two forms as CreateRootSignature, a bare blob or a program container carrying
    // one.
    if (!readRootSignature(pSrcData, SrcDataSizeInBytes, model)) return E_INVALIDARG;
    auto* deserializer = new Deserializer(model);
    const HRESULT result =
        deserializer->QueryInterface(pRootSignatureDeserializerInterface, ppRootSignatureDeserializer);
    // Drops the construction reference, so the caller's reference from QueryInterface is the one
    // that keeps the deserializer.
    deserializer->Release();
    return result;
}
