// ID3D12ShaderReflection over a stand-in container: the container is read once into a program,
// and the constant-buffer, variable and type objects are made from it up front, so that every
// name and object the calls hand out lives as long as the reflection. Lookups that find nothing
// answer shared objects whose calls fail, as callers of the platform expect.
#include "sys/d3d12/ShaderReflection.h"

#include "sys/d3d12/D3D12Internal.h"

#include <cstring>
#include <memory>

const GUID ID3D12ShaderReflection::InterfaceId = {
    0x6c0a6003u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};

namespace d3d12standin {

namespace {

// Wraps a ShaderType owned by the reflection's program. At construction it builds one wrapper per
// member, recursively, so member lookups return pointers that stay valid while the reflection
// lives. A default-constructed one has no type: its GetDesc fails and its member lookups lead to
// missingType().
class ReflectedType final : public ID3D12ShaderReflectionType {
public:
    ReflectedType() = default;
    explicit ReflectedType(const ShaderType* type) : type(type) {
        for (const ShaderType& member : type->members)
            members.push_back(std::make_unique<ReflectedType>(&member));
    }
    // Members is taken from the member list, and Name points into the ShaderType's string, which
    // lives as long as the owning reflection.
    HRESULT GetDesc(D3D12_SHADER_TYPE_DESC* pDesc) override {
        if (type == nullptr || pDesc == nullptr) return E_FAIL;
        *pDesc = {type->typeClass, type->type,        type->rows,
                  type->columns,   type->elements,    static_cast<UINT>(type->members.size()),
                  type->offset,    type->name.c_str()};
        return S_OK;
    }
    ID3D12ShaderReflectionType* GetMemberTypeByIndex(UINT Index) override;
    ID3D12ShaderReflectionType* GetMemberTypeByName(LPCSTR Name) override;
    LPCSTR GetMemberTypeName(UINT Index) override {
        if (type == nullptr || Index >= type->memberNames.size()) return nullptr;
        return type->memberNames[Index].c_str();
    }

private:
    const ShaderType* type = nullptr;
    std::vector<std::unique_ptr<ReflectedType>> members;
};

// A single function-local static that every reflection shares and that is never freed. Its type is
// null, so GetDesc and GetMemberTypeName fail and its member lookups return the object itself.
ReflectedType& missingType() {
    static ReflectedType missing;
    return missing;
}

ID3D12ShaderReflectionType* ReflectedType::GetMemberTypeByIndex(UINT Index) {
    if (Index >= members.size()) return &missingType();
    return members[Index].get();
}

// members was built in the order of type->members, and the reader sizes memberNames to the same
// count. The index found among the names therefore selects the matching wrapper. If two members
// share a name, the first one wins.
ID3D12ShaderReflectionType* ReflectedType::GetMemberTypeByName(LPCSTR Name) {
    if (type != nullptr && Name != nullptr) {
        for (size_t index = 0; index < type->memberNames.size(); ++index) {
            if (type->memberNames[index] == Name) return members[index].get();
        }
    }
    return &missingType();
}

class ReflectedBuffer;

// Holds its ReflectedType by value, so the pointer GetType returns lives as long as the variable,
// which its buffer keeps in a unique_ptr. buffer is the wrapper that created it.
class ReflectedVariable final : public ID3D12ShaderReflectionVariable {
public:
    ReflectedVariable() = default;
    ReflectedVariable(const ShaderVariable* variable, ReflectedBuffer* buffer)
        : variable(variable), buffer(buffer), type(&variable->type) {}
    // After the name, offset, size and flags, the desc gets no default value. StartTexture and
    // StartSampler get all bits set, and both sizes are zero. These values are the same for every
    // variable.
    HRESULT GetDesc(D3D12_SHADER_VARIABLE_DESC* pDesc) override {
        if (variable == nullptr || pDesc == nullptr) return E_FAIL;
        *pDesc = {variable->name.c_str(),
                  variable->offset,
                  variable->size,
                  variable->flags,
                  nullptr,
                  0xffffffffu,
                  0,
                  0xffffffffu,
                  0};
        return S_OK;
    }
    // The missing variable has no ShaderType, so it hands out the shared missing type rather than
    // its own empty member.
    ID3D12ShaderReflectionType* GetType() override {
        return variable == nullptr ? static_cast<ID3D12ShaderReflectionType*>(&missingType()) : &type;
    }
    ID3D12ShaderReflectionConstantBuffer* GetBuffer() override;

private:
    const ShaderVariable* variable = nullptr;
    ReflectedBuffer* buffer = nullptr;
    ReflectedType type;
};

ReflectedVariable& missingVariable() {
    static ReflectedVariable missing;
    return missing;
}

// Passes this to each variable as its back pointer. That pointer stays valid because Reflection
// creates each buffer once with make_unique and never moves it.
class ReflectedBuffer final : public ID3D12ShaderReflectionConstantBuffer {
public:
    ReflectedBuffer() = default;
    explicit ReflectedBuffer(const ShaderConstantBuffer* buffer) : buffer(buffer) {
        for (const ShaderVariable& variable : buffer->variables)
            variables.push_back(std::make_unique<ReflectedVariable>(&variable, this));
    }
    // Type is always D3D_CT_CBUFFER and uFlags is zero.
    HRESULT GetDesc(D3D12_SHADER_BUFFER_DESC* pDesc) override {
        if (buffer == nullptr || pDesc == nullptr) return E_FAIL;
        *pDesc = {buffer->name.c_str(), D3D_CT_CBUFFER, static_cast<UINT>(buffer->variables.size()),
                  buffer->size, 0};
        return S_OK;
    }
    ID3D12ShaderReflectionVariable* GetVariableByIndex(UINT Index) override {
        if (Index >= variables.size()) return &missingVariable();
        return variables[Index].get();
    }
    // variables parallels buffer->variables, so the index found selects the matching wrapper. With
    // duplicate names, the first one wins.
    ID3D12ShaderReflectionVariable* GetVariableByName(LPCSTR Name) override {
        if (buffer != nullptr && Name != nullptr) {
            for (size_t index = 0; index < buffer->variables.size(); ++index) {
                if (buffer->variables[index].name == Name) return variables[index].get();
            }
        }
        return &missingVariable();
    }

private:
    const ShaderConstantBuffer* buffer = nullptr;
    std::vector<std::unique_ptr<ReflectedVariable>> variables;
};

// Its variable list is empty, so both of its variable lookups return missingVariable().
ReflectedBuffer& missingBuffer() {
    static ReflectedBuffer missing;
    return missing;
}

// Only the shared missing variable has no buffer.
ID3D12ShaderReflectionConstantBuffer* ReflectedVariable::GetBuffer() {
    return buffer != nullptr ? static_cast<ID3D12ShaderReflectionConstantBuffer*>(buffer) : &missingBuffer();
}

// The one stored mask fills both Mask and ReadWriteMask, and Stream is always 0.
void describe(const ShaderSignatureElement& element, D3D12_SIGNATURE_PARAMETER_DESC& desc) {
    desc = {element.semanticName.c_str(), element.semanticIndex, element.registerIndex, element.systemValue,
            element.componentType,        element.mask,          element.mask,          0};
}

// uID is the binding's position in the program's list. NumSamples starts with all bits set when
// the dimension is known and 0 otherwise. It is then forced to 0 for every type except textures
// and typed UAVs. A texture with a known dimension keeps all bits set, while a constant buffer
// gets 0.
void describe(const ShaderBinding& binding, UINT index, D3D12_SHADER_INPUT_BIND_DESC& desc) {
    desc = {binding.name.c_str(), binding.type,
            binding.bindPoint,    binding.bindCount,
            binding.flags,        binding.returnType,
            binding.dimension,    binding.dimension == D3D_SRV_DIMENSION_UNKNOWN ? 0u : 0xffffffffu,
            binding.space,        index};
    if (binding.type != D3D_SIT_TEXTURE && binding.type != D3D_SIT_UAV_RWTYPED) desc.NumSamples = 0;
}

// Owns the read program. buffers holds one wrapper per constant buffer, each pointing into
// program.constantBuffers. The program is never changed after construction, so those pointers and
// every name handed out stay valid until the reflection is destroyed.
class Reflection final : public CountedObject<ID3D12ShaderReflection> {
public:
    explicit Reflection(ShaderProgram read) : program(std::move(read)) {
        for (const ShaderConstantBuffer& buffer : program.constantBuffers)
            buffers.push_back(std::make_unique<ReflectedBuffer>(&buffer));
    }
    // Creator points at a string literal. Flags and every field after the output count are zero.
    HRESULT GetDesc(D3D12_SHADER_DESC* pDesc) override {
        if (pDesc == nullptr) return E_INVALIDARG;
        *pDesc = {program.version,
                  "Gloamrun HLSL stand-in",
                  0,
                  static_cast<UINT>(program.constantBuffers.size()),
                  static_cast<UINT>(program.bindings.size()),
                  static_cast<UINT>(program.inputs.size()),
                  static_cast<UINT>(program.outputs.size())};
        return S_OK;
    }
    ID3D12ShaderReflectionConstantBuffer* GetConstantBufferByIndex(UINT Index) override {
        if (Index >= buffers.size()) return &missingBuffer();
        return buffers[Index].get();
    }
    ID3D12ShaderReflectionConstantBuffer* GetConstantBufferByName(LPCSTR Name) override {
        if (Name != nullptr) {
            for (size_t index = 0; index < program.constantBuffers.size(); ++index) {
                if (program.constantBuffers[index].name == Name) return buffers[index].get();
            }
        }
        return &missingBuffer();
    }
    // Lookups that return an HRESULT fail with E_INVALIDARG when out of range. Lookups that return
    // objects hand back a missing object instead.
    HRESULT GetResourceBindingDesc(UINT ResourceIndex, D3D12_SHADER_INPUT_BIND_DESC* pDesc) override {
        if (pDesc == nullptr || ResourceIndex >= program.bindings.size()) return E_INVALIDARG;
        describe(program.bindings[ResourceIndex], ResourceIndex, *pDesc);
        return S_OK;
    }
    HRESULT GetInputParameterDesc(UINT ParameterIndex, D3D12_SIGNATURE_PARAMETER_DESC* pDesc) override {
        if (pDesc == nullptr || ParameterIndex >= program.inputs.size()) return E_INVALIDARG;
        describe(program.inputs[ParameterIndex], *pDesc);
        return S_OK;
    }
    HRESULT GetOutputParameterDesc(UINT ParameterIndex, D3D12_SIGNATURE_PARAMETER_DESC* pDesc) override {
        if (pDesc == nullptr || ParameterIndex >= program.outputs.size()) return E_INVALIDARG;
        describe(program.outputs[ParameterIndex], *pDesc);
        return S_OK;
    }
    // Searches the buffers in order and returns the first match, so a name used in two buffers
    // resolves to the earlier one. Comparing the result with missingVariable() is how a miss is
    // told apart from a hit.
    ID3D12ShaderReflectionVariable* GetVariableByName(LPCSTR Name) override {
        for (auto& buffer : buffers) {
            ID3D12ShaderReflectionVariable* variable = buffer->GetVariableByName(Name);
            if (variable != &missingVariable()) return variable;
        }
        return &missingVariable();
    }
    HRESULT GetResourceBindingDescByName(LPCSTR Name, D3D12_SHADER_INPUT_BIND_DESC* pDesc) override {
        if (pDesc == nullptr || Name == nullptr) return E_INVALIDARG;
        for (size_t index = 0; index < program.bindings.size(); ++index) {
            if (program.bindings[index].name == Name) {
                describe(program.bindings[index], static_cast<UINT>(index), *pDesc);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    // Returns the product of the three sizes: 8, 8 and 1 give 64, and three zeros give 0. A null
    // output pointer is skipped.
    UINT GetThreadGroupSize(UINT* pSizeX, UINT* pSizeY, UINT* pSizeZ) override {
        if (pSizeX) *pSizeX = program.threadGroup[0];
        if (pSizeY) *pSizeY = program.threadGroup[1];
        if (pSizeZ) *pSizeZ = program.threadGroup[2];
        return program.threadGroup[0] * program.threadGroup[1] * program.threadGroup[2];
    }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12ShaderReflection::InterfaceId);
    }

private:
    ShaderProgram program;
    std::vector<std::unique_ptr<ReflectedBuffer>> buffers;
};

} // namespace

// *out is cleared before any check, so every failure leaves it null. A container of the other kind
// gets the same E_INVALIDARG as damaged bytes.
HRESULT newShaderReflection(const void* bytes, size_t size, ContainerKind wanted, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ShaderProgram program;
    if (!readShaderContainer(bytes, size, program) || program.kind != wanted) return E_INVALIDARG;
    auto* reflection = new Reflection(std::move(program));
    const HRESULT result = reflection->QueryInterface(riid, out);
    reflection->Release();
    return result;
}

} // namespace d3d12standin
