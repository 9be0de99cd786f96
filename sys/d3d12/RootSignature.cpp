// Root signatures of the stand-in: the checks a real runtime makes of a version 1.1 description,
// its blob form ("GRRS", version, flags, parameters, static samplers), the text grammar of the
// [RootSignature] attribute, the serializer and deserializer calls and the register coverage
// that pipeline-state creation checks.
#include "sys/d3d12/RootSignature.h"

#include "sys/d3d12/ShaderContainer.h"
#include "sys/d3d12/StandInBytes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

const GUID ID3D10Blob::InterfaceId = {
    0x6c0a6000u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};
const GUID ID3D12RootSignature::InterfaceId = {
    0x6c0a6001u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};
const GUID ID3D12VersionedRootSignatureDeserializer::InterfaceId = {
    0x6c0a6002u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};

namespace d3d12standin {

namespace {

constexpr uint32_t rootSignatureMagic = 0x53525247; // "GRRS"
constexpr size_t rangeRecordSize = 6 * 4;
constexpr size_t parameterRecordSize = 3 * 4;
constexpr size_t samplerRecordSize = 13 * 4;
// A root signature holds at most 64 32-bit values: a table costs one, a root descriptor two.
constexpr UINT maximumRootCost = 64;

// The register class a range type names, for error texts.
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

// One register span a root signature binds, for the overlap and coverage checks.
struct Span {
    D3D12_DESCRIPTOR_RANGE_TYPE type;
    UINT space;
    uint64_t first;
    uint64_t end;
    D3D12_SHADER_VISIBILITY visibility;
};

uint64_t spanEnd(UINT base, UINT count) {
    return count == 0xffffffffu ? (uint64_t{1} << 32) : uint64_t{base} + count;
}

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

bool visibilitiesMeet(D3D12_SHADER_VISIBILITY a, D3D12_SHADER_VISIBILITY b) {
    return a == b || a == D3D12_SHADER_VISIBILITY_ALL || b == D3D12_SHADER_VISIBILITY_ALL;
}

} // namespace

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
    desc.Desc_1_1.pParameters = parameters.empty() ? nullptr : parameters.data();
    desc.Desc_1_1.NumStaticSamplers = static_cast<UINT>(copy.samplers.size());
    desc.Desc_1_1.pStaticSamplers = copy.samplers.empty() ? nullptr : copy.samplers.data();
    desc.Desc_1_1.Flags = copy.flags;
}

std::string checkRootSignature(const RootSignatureModel& model) {
    if ((model.flags & ~0x7fu) != 0) return "unknown root signature flags";
    UINT cost = 0;
    for (size_t index = 0; index < model.parameters.size(); ++index) {
        const auto& parameter = model.parameters[index];
        const std::string where = "root parameter " + std::to_string(index);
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
    model.samplers.assign(desc.pStaticSamplers, desc.pStaticSamplers + desc.NumStaticSamplers);
    return true;
}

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
    if (looksLikeShaderContainer(bytes, size)) {
        ShaderProgram program;
        if (!readShaderContainer(bytes, size, program) || program.rootSignature.empty()) return false;
        return readRootSignature(program.rootSignature.data(), program.rootSignature.size(), model);
    }
    ByteReader in(bytes, size);
    if (in.u32() != rootSignatureMagic || in.u32() != D3D_ROOT_SIGNATURE_VERSION_1_1) return false;
    model = RootSignatureModel{};
    model.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(in.u32());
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
    return in.atEnd() && checkRootSignature(model).empty();
}

bool rootSignatureCovers(const RootSignatureModel& model, D3D12_DESCRIPTOR_RANGE_TYPE type, UINT reg,
                         UINT count, UINT space, D3D12_SHADER_VISIBILITY stage) {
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

// The text grammar of root signatures: items separated by commas, each a keyword with a
// parenthesised list of registers, "name = value" pairs and nested ranges.
class RootSignatureText {
public:
    explicit RootSignatureText(const std::string& text) : text(text) {}

    bool parse(RootSignatureModel& model, std::string& error) {
        advance();
        while (!failed && kind != Kind::end) {
            item(model);
            if (failed) break;
            if (kind == Kind::comma) {
                advance();
                continue;
            }
            if (kind != Kind::end) fail("expected ',' between items");
        }
        if (!failed) {
            const std::string fault = checkRootSignature(model);
            if (!fault.empty()) fail(fault);
        }
        error = message;
        return !failed;
    }

private:
    enum class Kind { end, word, number, open, close, comma, equals, bar, bad };

    void advance() {
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        token.clear();
        if (position >= text.size()) {
            kind = Kind::end;
            return;
        }
        const char c = text[position];
        const auto isWord = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (position < text.size() && isWord(text[position]))
                token += text[position++];
            kind = Kind::word;
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            while (position < text.size() &&
                   (isWord(text[position]) || text[position] == '.' ||
                    ((text[position] == '-' || text[position] == '+') &&
                     (token.empty() || token.back() == 'e' || token.back() == 'E')))) {
                token += text[position++];
            }
            kind = Kind::number;
            return;
        }
        ++position;
        token = std::string(1, c);
        switch (c) {
        case '(':
            kind = Kind::open;
            break;
        case ')':
            kind = Kind::close;
            break;
        case ',':
            kind = Kind::comma;
            break;
        case '=':
            kind = Kind::equals;
            break;
        case '|':
            kind = Kind::bar;
            break;
        default:
            kind = Kind::bad;
        }
    }

    void fail(const std::string& text) {
        if (failed) return;
        failed = true;
        message = text;
    }

    static bool same(const std::string& a, const char* b) {
        const size_t length = std::strlen(b);
        if (a.size() != length) return false;
        for (size_t index = 0; index < length; ++index) {
            if (std::tolower(static_cast<unsigned char>(a[index])) !=
                std::tolower(static_cast<unsigned char>(b[index])))
                return false;
        }
        return true;
    }

    void expect(Kind wanted, const char* what) {
        if (kind != wanted) {
            fail(std::string("expected ") + what +
                 (kind == Kind::end ? " at the end" : " near '" + token + "'"));
            return;
        }
        advance();
    }

    UINT unsignedValue() {
        if (kind != Kind::number) {
            fail("expected a number near '" + token + "'");
            return 0;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(token.c_str(), &end, 10);
        if (*end != '\0' || value > 0xffffffffull || token[0] == '-')
            fail("'" + token + "' is no unsigned number");
        advance();
        return static_cast<UINT>(value);
    }

    FLOAT floatValue() {
        if (kind != Kind::number) {
            fail("expected a number near '" + token + "'");
            return 0;
        }
        std::string digits = token;
        if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) digits.pop_back();
        char* end = nullptr;
        const float value = std::strtof(digits.c_str(), &end);
        if (digits.empty() || *end != '\0') fail("'" + token + "' is no number");
        advance();
        return value;
    }

    // A register such as "b0": its letter must be the expected one.
    UINT registerValue(char letter) {
        if (kind != Kind::word || token.size() < 2 ||
            std::tolower(static_cast<unsigned char>(token[0])) != letter) {
            fail(std::string("expected a register '") + letter + "N' near '" + token + "'");
            return 0;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(token.c_str() + 1, &end, 10);
        if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(token[1])) || value > 0xffffffffull)
            fail("'" + token + "' is no register");
        advance();
        return static_cast<UINT>(value);
    }

    template <typename Value>
    Value named(const std::vector<std::pair<const char*, Value>>& names, const char* what) {
        if (kind == Kind::word) {
            for (const auto& entry : names) {
                if (same(token, entry.first)) {
                    advance();
                    return entry.second;
                }
            }
        }
        fail(std::string("unknown ") + what + " '" + token + "'");
        return Value{};
    }

    // FLAG | FLAG ... or 0.
    template <typename Value>
    Value flags(const std::vector<std::pair<const char*, uint32_t>>& names, const char* what) {
        uint32_t value = 0;
        while (!failed) {
            if (kind == Kind::number && token == "0") {
                advance();
            } else {
                value |= named<uint32_t>(names, what);
            }
            if (kind != Kind::bar) break;
            advance();
        }
        return static_cast<Value>(value);
    }

    D3D12_SHADER_VISIBILITY visibility() {
        return named<D3D12_SHADER_VISIBILITY>(
            {{"SHADER_VISIBILITY_ALL", D3D12_SHADER_VISIBILITY_ALL},
             {"SHADER_VISIBILITY_VERTEX", D3D12_SHADER_VISIBILITY_VERTEX},
             {"SHADER_VISIBILITY_HULL", D3D12_SHADER_VISIBILITY_HULL},
             {"SHADER_VISIBILITY_DOMAIN", D3D12_SHADER_VISIBILITY_DOMAIN},
             {"SHADER_VISIBILITY_GEOMETRY", D3D12_SHADER_VISIBILITY_GEOMETRY},
             {"SHADER_VISIBILITY_PIXEL", D3D12_SHADER_VISIBILITY_PIXEL}},
            "visibility");
    }

    // Reads "name =" and answers the name in lower case, or an empty name when the next
    // argument is no pair.
    std::string pairName() {
        if (kind != Kind::word) return {};
        const size_t saved = position;
        const std::string name = token;
        advance();
        if (kind != Kind::equals) {
            position = saved - name.size();
            advance();
            return {};
        }
        advance();
        std::string lower;
        for (char c : name)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }

    void item(RootSignatureModel& model) {
        if (kind != Kind::word) {
            fail("expected a root signature item near '" + token + "'");
            return;
        }
        const std::string keyword = token;
        advance();
        expect(Kind::open, "'('");
        if (same(keyword, "RootFlags")) {
            model.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(
                model.flags | flags<uint32_t>({{"ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT", 0x1},
                                               {"DENY_VERTEX_SHADER_ROOT_ACCESS", 0x2},
                                               {"DENY_HULL_SHADER_ROOT_ACCESS", 0x4},
                                               {"DENY_DOMAIN_SHADER_ROOT_ACCESS", 0x8},
                                               {"DENY_GEOMETRY_SHADER_ROOT_ACCESS", 0x10},
                                               {"DENY_PIXEL_SHADER_ROOT_ACCESS", 0x20},
                                               {"ALLOW_STREAM_OUTPUT", 0x40}},
                                              "root flag"));
        } else if (same(keyword, "RootConstants")) {
            rootConstants(model);
        } else if (same(keyword, "CBV") || same(keyword, "SRV") || same(keyword, "UAV")) {
            rootDescriptor(model, keyword);
        } else if (same(keyword, "DescriptorTable")) {
            descriptorTable(model);
        } else if (same(keyword, "StaticSampler")) {
            staticSampler(model);
        } else {
            fail("unknown root signature item '" + keyword + "'");
        }
        expect(Kind::close, "')'");
    }

    void rootConstants(RootSignatureModel& model) {
        RootParameterModel parameter;
        parameter.type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        bool sawRegister = false;
        bool sawCount = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                parameter.constants.ShaderRegister = registerValue('b');
                sawRegister = true;
            } else if (name == "num32bitconstants") {
                parameter.constants.Num32BitValues = unsignedValue();
                sawCount = true;
            } else if (name == "space") {
                parameter.constants.RegisterSpace = unsignedValue();
            } else if (name == "visibility") {
                parameter.visibility = visibility();
            } else {
                fail("RootConstants takes no '" + name + "'");
            }
        });
        if (!sawRegister || !sawCount) fail("RootConstants needs num32BitConstants and a register");
        model.parameters.push_back(parameter);
    }

    static D3D12_DESCRIPTOR_RANGE_TYPE rangeType(const std::string& keyword) {
        if (same(keyword, "CBV")) return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
        if (same(keyword, "SRV")) return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
        if (same(keyword, "UAV")) return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        return D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    }

    void rootDescriptor(RootSignatureModel& model, const std::string& keyword) {
        const D3D12_DESCRIPTOR_RANGE_TYPE type = rangeType(keyword);
        RootParameterModel parameter;
        parameter.type = type == D3D12_DESCRIPTOR_RANGE_TYPE_CBV   ? D3D12_ROOT_PARAMETER_TYPE_CBV
                         : type == D3D12_DESCRIPTOR_RANGE_TYPE_SRV ? D3D12_ROOT_PARAMETER_TYPE_SRV
                                                                   : D3D12_ROOT_PARAMETER_TYPE_UAV;
        // Version 1.1 defaults: views keep their data while set, unordered-access views are volatile.
        parameter.descriptor.Flags = type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV
                                         ? D3D12_ROOT_DESCRIPTOR_FLAG_DATA_VOLATILE
                                         : D3D12_ROOT_DESCRIPTOR_FLAG_DATA_STATIC_WHILE_SET_AT_EXECUTE;
        bool sawRegister = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                parameter.descriptor.ShaderRegister = registerValue(registerLetter(type));
                sawRegister = true;
            } else if (name == "space") {
                parameter.descriptor.RegisterSpace = unsignedValue();
            } else if (name == "visibility") {
                parameter.visibility = visibility();
            } else if (name == "flags") {
                parameter.descriptor.Flags = flags<D3D12_ROOT_DESCRIPTOR_FLAGS>(
                    {{"DATA_VOLATILE", 0x2}, {"DATA_STATIC_WHILE_SET_AT_EXECUTE", 0x4}, {"DATA_STATIC", 0x8}},
                    "descriptor flag");
            } else {
                fail(keyword + " takes no '" + name + "'");
            }
        });
        if (!sawRegister) fail(keyword + " needs a register");
        model.parameters.push_back(parameter);
    }

    void descriptorTable(RootSignatureModel& model) {
        RootParameterModel parameter;
        parameter.type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        while (!failed && kind != Kind::close) {
            const std::string name = pairName();
            if (name == "visibility") {
                parameter.visibility = visibility();
            } else if (!name.empty()) {
                fail("DescriptorTable takes no '" + name + "'");
            } else {
                range(parameter);
            }
            if (kind == Kind::comma)
                advance();
            else if (kind != Kind::close)
                fail("expected ',' or ')' near '" + token + "'");
        }
        model.parameters.push_back(parameter);
    }

    void range(RootParameterModel& parameter) {
        if (kind != Kind::word ||
            !(same(token, "CBV") || same(token, "SRV") || same(token, "UAV") || same(token, "Sampler"))) {
            fail("expected a descriptor range near '" + token + "'");
            return;
        }
        const std::string keyword = token;
        const D3D12_DESCRIPTOR_RANGE_TYPE type = rangeType(keyword);
        advance();
        expect(Kind::open, "'('");
        D3D12_DESCRIPTOR_RANGE1 range{};
        range.RangeType = type;
        range.NumDescriptors = 1;
        range.OffsetInDescriptorsFromTableStart = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
        range.Flags = type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ? D3D12_DESCRIPTOR_RANGE_FLAG_NONE
                      : type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV
                          ? D3D12_DESCRIPTOR_RANGE_FLAG_DATA_VOLATILE
                          : D3D12_DESCRIPTOR_RANGE_FLAG_DATA_STATIC_WHILE_SET_AT_EXECUTE;
        bool sawRegister = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                range.BaseShaderRegister = registerValue(registerLetter(type));
                sawRegister = true;
            } else if (name == "numdescriptors") {
                if (kind == Kind::word && same(token, "unbounded")) {
                    range.NumDescriptors = 0xffffffffu;
                    advance();
                } else {
                    range.NumDescriptors = unsignedValue();
                }
            } else if (name == "space") {
                range.RegisterSpace = unsignedValue();
            } else if (name == "offset") {
                if (kind == Kind::word && same(token, "DESCRIPTOR_RANGE_OFFSET_APPEND")) {
                    advance();
                } else {
                    range.OffsetInDescriptorsFromTableStart = unsignedValue();
                }
            } else if (name == "flags") {
                range.Flags = flags<D3D12_DESCRIPTOR_RANGE_FLAGS>({{"DESCRIPTORS_VOLATILE", 0x1},
                                                                   {"DATA_VOLATILE", 0x2},
                                                                   {"DATA_STATIC_WHILE_SET_AT_EXECUTE", 0x4},
                                                                   {"DATA_STATIC", 0x8}},
                                                                  "range flag");
            } else {
                fail(keyword + " takes no '" + name + "'");
            }
        });
        if (!sawRegister) fail(keyword + " needs a register");
        expect(Kind::close, "')'");
        parameter.ranges.push_back(range);
    }

    void staticSampler(RootSignatureModel& model) {
        D3D12_STATIC_SAMPLER_DESC sampler{};
        sampler.Filter = D3D12_FILTER_ANISOTROPIC;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
        sampler.MaxAnisotropy = 16;
        sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
        sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
        sampler.MaxLOD = D3D12_FLOAT32_MAX;
        sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        const std::vector<std::pair<const char*, D3D12_TEXTURE_ADDRESS_MODE>> addresses = {
            {"TEXTURE_ADDRESS_WRAP", D3D12_TEXTURE_ADDRESS_MODE_WRAP},
            {"TEXTURE_ADDRESS_MIRROR", D3D12_TEXTURE_ADDRESS_MODE_MIRROR},
            {"TEXTURE_ADDRESS_CLAMP", D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
            {"TEXTURE_ADDRESS_BORDER", D3D12_TEXTURE_ADDRESS_MODE_BORDER},
            {"TEXTURE_ADDRESS_MIRROR_ONCE", D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE}};
        bool sawRegister = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                sampler.ShaderRegister = registerValue('s');
                sawRegister = true;
            } else if (name == "filter") {
                sampler.Filter = named<D3D12_FILTER>(
                    {{"FILTER_MIN_MAG_MIP_POINT", D3D12_FILTER_MIN_MAG_MIP_POINT},
                     {"FILTER_MIN_MAG_POINT_MIP_LINEAR", D3D12_FILTER_MIN_MAG_POINT_MIP_LINEAR},
                     {"FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT", D3D12_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
                     {"FILTER_MIN_POINT_MAG_MIP_LINEAR", D3D12_FILTER_MIN_POINT_MAG_MIP_LINEAR},
                     {"FILTER_MIN_LINEAR_MAG_MIP_POINT", D3D12_FILTER_MIN_LINEAR_MAG_MIP_POINT},
                     {"FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR", D3D12_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
                     {"FILTER_MIN_MAG_LINEAR_MIP_POINT", D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT},
                     {"FILTER_MIN_MAG_MIP_LINEAR", D3D12_FILTER_MIN_MAG_MIP_LINEAR},
                     {"FILTER_ANISOTROPIC", D3D12_FILTER_ANISOTROPIC},
                     {"FILTER_COMPARISON_MIN_MAG_MIP_POINT", D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT},
                     {"FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT",
                      D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT},
                     {"FILTER_COMPARISON_MIN_MAG_MIP_LINEAR", D3D12_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR},
                     {"FILTER_COMPARISON_ANISOTROPIC", D3D12_FILTER_COMPARISON_ANISOTROPIC}},
                    "filter");
            } else if (name == "addressu") {
                sampler.AddressU = named(addresses, "address mode");
            } else if (name == "addressv") {
                sampler.AddressV = named(addresses, "address mode");
            } else if (name == "addressw") {
                sampler.AddressW = named(addresses, "address mode");
            } else if (name == "miplodbias") {
                sampler.MipLODBias = floatValue();
            } else if (name == "maxanisotropy") {
                sampler.MaxAnisotropy = unsignedValue();
            } else if (name == "comparisonfunc") {
                sampler.ComparisonFunc = named<D3D12_COMPARISON_FUNC>(
                    {{"COMPARISON_NEVER", D3D12_COMPARISON_FUNC_NEVER},
                     {"COMPARISON_LESS", D3D12_COMPARISON_FUNC_LESS},
                     {"COMPARISON_EQUAL", D3D12_COMPARISON_FUNC_EQUAL},
                     {"COMPARISON_LESS_EQUAL", D3D12_COMPARISON_FUNC_LESS_EQUAL},
                     {"COMPARISON_GREATER", D3D12_COMPARISON_FUNC_GREATER},
                     {"COMPARISON_NOT_EQUAL", D3D12_COMPARISON_FUNC_NOT_EQUAL},
                     {"COMPARISON_GREATER_EQUAL", D3D12_COMPARISON_FUNC_GREATER_EQUAL},
                     {"COMPARISON_ALWAYS", D3D12_COMPARISON_FUNC_ALWAYS}},
                    "comparison");
            } else if (name == "bordercolor") {
                sampler.BorderColor = named<D3D12_STATIC_BORDER_COLOR>(
                    {{"STATIC_BORDER_COLOR_TRANSPARENT_BLACK", D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
                     {"STATIC_BORDER_COLOR_OPAQUE_BLACK", D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK},
                     {"STATIC_BORDER_COLOR_OPAQUE_WHITE", D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE}},
                    "border colour");
            } else if (name == "minlod") {
                sampler.MinLOD = floatValue();
            } else if (name == "maxlod") {
                sampler.MaxLOD = floatValue();
            } else if (name == "space") {
                sampler.RegisterSpace = unsignedValue();
            } else if (name == "visibility") {
                sampler.ShaderVisibility = visibility();
            } else {
                fail("StaticSampler takes no '" + name + "'");
            }
        });
        if (!sawRegister) fail("StaticSampler needs a register");
        model.samplers.push_back(sampler);
    }

    // Reads comma-separated arguments up to the closing parenthesis, handing each one's pair
    // name (empty for a register) to the reader.
    template <typename Reader>
    void arguments(Reader read) {
        while (!failed && kind != Kind::close) {
            read(pairName());
            if (kind == Kind::comma)
                advance();
            else if (kind != Kind::close)
                fail("expected ',' or ')' near '" + token + "'");
        }
    }

    const std::string& text;
    size_t position = 0;
    Kind kind = Kind::end;
    std::string token;
    bool failed = false;
    std::string message;
};

class Deserializer final : public CountedObject<ID3D12VersionedRootSignatureDeserializer> {
public:
    explicit Deserializer(const RootSignatureModel& model) : view(model) {}
    HRESULT GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION convertToVersion,
                                          const D3D12_VERSIONED_ROOT_SIGNATURE_DESC** ppDesc) override {
        if (ppDesc == nullptr) return E_POINTER;
        *ppDesc = nullptr;
        if (convertToVersion != D3D_ROOT_SIGNATURE_VERSION_1_1) return E_INVALIDARG;
        *ppDesc = &view.description();
        return S_OK;
    }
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

bool parseRootSignatureText(const std::string& text, RootSignatureModel& model, std::string& error) {
    model = RootSignatureModel{};
    return RootSignatureText(text).parse(model, error);
}

bool RootSignature::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12RootSignature::InterfaceId);
}

bool Blob::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D10Blob::InterfaceId);
}

ID3DBlob* newTextBlob(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return new Blob(std::move(bytes));
}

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
    if (ppBlob) *ppBlob = nullptr;
    if (ppErrorBlob) *ppErrorBlob = nullptr;
    if (const HRESULT failure = enterCall("D3D12SerializeVersionedRootSignature"); FAILED(failure))
        return failure;
    if (pRootSignature == nullptr || ppBlob == nullptr) return E_INVALIDARG;
    std::string error;
    RootSignatureModel model;
    if (pRootSignature->Version != D3D_ROOT_SIGNATURE_VERSION_1_1) {
        error = "only root signature version 1.1 can be serialized";
    } else if (modelFromDescription(pRootSignature->Desc_1_1, model, error)) {
        error = checkRootSignature(model);
    }
    if (!error.empty()) {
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
    if (!readRootSignature(pSrcData, SrcDataSizeInBytes, model)) return E_INVALIDARG;
    auto* deserializer = new Deserializer(model);
    const HRESULT result =
        deserializer->QueryInterface(pRootSignatureDeserializerInterface, ppRootSignatureDeserializer);
    deserializer->Release();
    return result;
}
