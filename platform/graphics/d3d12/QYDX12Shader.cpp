// The Direct3D 12 shader: compiling HLSL text (or wrapping compiled bytecode) for the device's
// shader model, reflecting the programs into binding tables and parameters, and the commit that
// rebuilds them with the root signature and a fresh pipeline-state list.
#include "platform/graphics/d3d12/QYDX12Shader.h"

#include "platform/QYReport.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3DCompiler.h"
#include "sys/d3d12/DXC.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

KZLazyClass shaderClass;

// Report code that tableFull uses for any resource it leaves out because its table is already
// full.
constexpr uint32_t tooManyResourcesCode = 4557;
// Caps, in UTF-16 units, on the widened entry point and profile; longer text is cut short, not
// rejected.
constexpr size_t maxEntryPointUnits = 64;
constexpr size_t maxProfileUnits = 16;

template <typename T>
void releaseInterface(T*& object) {
    // Takes the pointer by reference and always sets it to NULL, so the failure paths below can
    // call it on the same variable more than once and release only once.
    if (object != nullptr) object->Release();
    object = nullptr;
}

QYDX12Shader* rootOf(QYDX12Shader* shader) {
    // A shader with a source hands its programs, tables, parameters, root signature and commits to
    // that source object; a shader without one is its own root. Every public getter below goes
    // through this.
    return shader->base.source != nullptr ? reinterpret_cast<QYDX12Shader*>(shader->base.source) : shader;
}

unsigned long code(HRESULT result) {
    // The HRESULT passes through uint32_t, so a failure code, which is negative, prints under %lX
    // as its 32-bit pattern.
    return static_cast<unsigned long>(static_cast<uint32_t>(result));
}

// Entry points and profiles are identifiers: each byte becomes one UTF-16 unit, up to the limit.
std::u16string widen(const char* text, size_t limit) {
    // Each byte passes through uint8_t, so a byte above 127 becomes a unit from 128 to 255 instead
    // of a sign-extended value. For example "main" with limit 64 gives u"main", and a 70-byte name
    // keeps its first 64 units. A NULL text gives an empty string.
    std::u16string wide;
    for (size_t i = 0; text != nullptr && text[i] != '\0' && wide.size() < limit; i++)
        wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(text[i])));
    return wide;
}

std::string blobText(const void* bytes, size_t size) {
    // Error blobs may end in NUL bytes. Trimming them keeps terminators out of the report text; a
    // blob of only NULs gives an empty string.
    std::string text(static_cast<const char*>(bytes), size);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

IDxcUtils* createUtils() {
    IDxcUtils* utils = nullptr;
    // Each call makes its own utilities object, and the caller releases it once its blobs are
    // made.
    const HRESULT result = DxcCreateInstance(CLSID_DxcUtils, IID_PPV_ARGS(&utils));
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4560, 0, "Failed to create a DXC utils interface. (error %lX)",
                 code(result));
        return nullptr;
    }
    return utils;
}

// A copy of the bytes as a blob of the utilities; reports the code's message on failure.
IDxcBlob* wrapBytes(IDxcUtils* utils, const void* bytes, size_t size, uint32_t errorCode,
                    const char* message) {
    IDxcBlobEncoding* blob = nullptr;
    // The caller owns the returned blob. On NULL, the failure has already been reported under the
    // code and message the caller passed.
    const HRESULT result = utils->CreateBlob(bytes, static_cast<UINT32>(size), DXC_CP_ACP, &blob);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, errorCode, 0, message, code(result));
        return nullptr;
    }
    return blob;
}

// The root-signature part of a compiled program: true with *part NULL when it has none.
bool rootSignaturePart(IDxcUtils* utils, const void* bytes, size_t size, uint32_t errorCode,
                       IDxcBlob** part) {
    *part = nullptr;
    ID3DBlob* found = nullptr;
    const HRESULT result = D3DGetBlobPart(bytes, size, D3D_BLOB_ROOT_SIGNATURE, 0, &found);
    // E_FAIL is taken to mean the program has no root-signature part. That counts as success with
    // *part still NULL, so the build derives the signature from the shader. Any other failure is
    // reported and answers false.
    if (result == E_FAIL) return true;
    if (FAILED(result)) {
        QYReport(QYReportLevelError, errorCode, 0, "Failed to get the compiled root signature. (error %lX)",
                 code(result));
        return false;
    }
    *part = wrapBytes(utils, found->GetBufferPointer(), found->GetBufferSize(), errorCode,
                      "Failed to get the compiled root signature. (error %lX)");
    // The bytes now live in the DXC blob, so the D3D blob is released whether or not wrapping
    // worked.
    found->Release();
    return *part != nullptr;
}

bool loadBytecode(KZData* data, uint32_t compilerKind, IDxcBlob** program, IDxcBlob** rootSignature) {
    IDxcUtils* utils = createUtils();
    if (utils == nullptr) return false;
    const void* bytes = KZDataGetBytePtr(data, 0);
    const auto size = static_cast<size_t>(KZDataGetLength(data));
    // The compiler kind picks only the report code and message. Any kind other than classic is
    // treated as a DXIL container.
    const bool classic = compilerKind == QYDX12CompilerClassic;
    *program = wrapBytes(utils, bytes, size, classic ? 4563 : 4570,
                         classic ? "Failed to create a DXBC container blob. (error %lX)"
                                 : "Failed to create a DXIL container blob. (error %lX)");
    bool loaded = *program != nullptr;
    // Only a caller that passes an out for the root signature gets one looked up; the rebuild
    // passes NULL for the vertex program.
    if (loaded && rootSignature != nullptr && classic) {
        loaded = rootSignaturePart(utils, bytes, size, 4568, rootSignature);
    } else if (loaded && rootSignature != nullptr) {
        // A DXIL container carries its root signature inside, so the container itself is the
        // blob; one without a root-signature part gets the derived signature instead.
        ID3DBlob* part = nullptr;
        // Only S_OK counts as found. Any other result leaves *rootSignature NULL and loaded true,
        // so the root signature is derived instead of the load failing.
        if (D3DGetBlobPart(bytes, size, D3D_BLOB_ROOT_SIGNATURE, 0, &part) == S_OK) {
            part->Release();
            (*program)->AddRef();
            *rootSignature = *program;
        }
    }
    // On failure the caller gets no program. On success it owns *program and, when set,
    // *rootSignature; for DXIL that is a second reference to the same blob.
    if (!loaded) releaseInterface(*program);
    utils->Release();
    return loaded;
}

void nameParameter(char* name, size_t size, const char* semantic, uint32_t index) {
    // For example semantic "TEXCOORD" with index 1 gives "TEXCOORD1". A NULL semantic gives only
    // the digits, and snprintf cuts anything past the buffer.
    std::snprintf(name, size, "%s%u", semantic != nullptr ? semantic : "", index);
}

KZString* newString(const char* text) {
    return KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text);
}

QYDX12ShaderParameter* parameterNamed(QYDX12Shader* shader, const char* text) {
    // The temporary name is released after the lookup; the parameter itself lives in the root
    // shader's dictionary.
    KZString* name = newString(text);
    QYDX12ShaderParameter* parameter = QYDX12ShaderGetParameter(shader, name);
    KZRelease(name);
    return parameter;
}

bool tableFull(uint32_t count, uint32_t limit, const char* what, const char* name) {
    // Answers true when the table already holds limit entries and reports the name left out. The
    // caller then skips that one resource but keeps reflecting the others.
    if (count < limit) return false;
    QYReport(QYReportLevelError, tooManyResourcesCode, 0,
             "Shader resource '%s' is left out: a shader holds at most %u %s.", name != nullptr ? name : "",
             limit, what);
    return true;
}

// The bytes a member variable takes in its constant buffer: 16-byte registers, arrays with each
// element on a register boundary.
uint32_t memberSize(const D3D12_SHADER_TYPE_DESC& type) {
    // A scalar takes 4 bytes. A column-major matrix fills one 16-byte register per column except
    // the last, which holds only Rows floats; a row-major matrix does the same per row. For
    // example a column-major float3x4 (3 rows, 4 columns) takes 16*3 + 4*3 = 60.
    uint32_t element = 4;
    if (type.Class == D3D_SVC_VECTOR) element = 4 * type.Columns;
    if (type.Class == D3D_SVC_MATRIX_COLUMNS) element = 16 * (type.Columns - 1) + 4 * type.Rows;
    if (type.Class == D3D_SVC_MATRIX_ROWS) element = 16 * (type.Rows - 1) + 4 * type.Columns;
    if (type.Elements == 0) return element;
    // Every array element but the last is padded to a 16-byte boundary. For float3[3] the element
    // is 12 bytes, padded to 16, so the size is 16*2 + 12 = 44.
    return ((element + 15) & ~15u) * (type.Elements - 1) + element;
}

void reflectMembers(QYDX12Shader* shader, const D3D12_SHADER_INPUT_BIND_DESC& buffer,
                    ID3D12ShaderReflectionType* structure, const std::string& prefix, uint32_t offset,
                    uint32_t stage) {
    D3D12_SHADER_TYPE_DESC description{};
    // A structure whose description cannot be read adds none of its members.
    if (FAILED(structure->GetDesc(&description))) return;
    for (uint32_t m = 0; m < description.Members; m++) {
        ID3D12ShaderReflectionType* memberType = structure->GetMemberTypeByIndex(m);
        const char* memberName = structure->GetMemberTypeName(m);
        // Names are dotted paths: prefix "light" and member "color" give "light.color", and nested
        // structures extend the path further.
        const std::string name = prefix + "." + (memberName != nullptr ? memberName : "");
        D3D12_SHADER_TYPE_DESC member{};
        const HRESULT result = memberType != nullptr ? memberType->GetDesc(&member) : E_FAIL;
        if (FAILED(result)) {
            QYReport(QYReportLevelError, 4556, 0,
                     "Failed to get the type description for constant buffer variable '%s'. (error %lX)",
                     name.c_str(), code(result));
            continue;
        }
        // Each member sits at the structure's offset plus its own, with its own size.
        if (member.Class == D3D_SVC_STRUCT) {
            // The structure's own offset is carried down: a member at 16 inside a structure at 32
            // lands at 48.
            reflectMembers(shader, buffer, memberType, name, offset + member.Offset, stage);
            continue;
        }
        // Members have no reflection variable of their own, so one is built here. Its Name points
        // into name, which lives until the end of this iteration.
        D3D12_SHADER_VARIABLE_DESC variable{};
        variable.Name = name.c_str();
        variable.StartOffset = offset + member.Offset;
        variable.Size = memberSize(member);
        QYDX12ShaderParameterSetUpConstant(parameterNamed(shader, name.c_str()), &buffer, &variable, &member,
                                           stage);
    }
}

bool reflectConstantBuffer(QYDX12Shader* shader, ID3D12ShaderReflection* reflection,
                           const D3D12_SHADER_INPUT_BIND_DESC& binding, uint32_t index, uint32_t stage) {
    // The reflection buffer is matched by the binding's name, and its size and variables come from
    // that buffer.
    ID3D12ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName(binding.Name);
    D3D12_SHADER_BUFFER_DESC description{};
    HRESULT result = buffer != nullptr ? buffer->GetDesc(&description) : E_FAIL;
    if (FAILED(result)) {
        // A buffer that cannot be described answers false, and reflectProgram then stops
        // reflecting the whole program.
        QYReport(QYReportLevelError, 4554, 0,
                 "Failed to get the description for constant buffer %d. (error %lX)", index, code(result));
        return false;
    }
    const bool vertex = stage == QYDX12StageVertex;
    // This is a reference to the shader's own count for the stage, so the increment below updates
    // the table.
    uint32_t& count = vertex ? shader->vertexConstantBufferCount : shader->fragmentConstantBufferCount;
    // A full table drops this buffer and all its variables but still answers true, so the
    // program's other resources are still reflected.
    if (tableFull(count, QYDX12MaxStageConstantBuffers, "constant buffers per stage", binding.Name))
        return true;
    QYDX12ShaderConstantBuffer& entry =
        (vertex ? shader->vertexConstantBuffers : shader->fragmentConstantBuffers)[count++];
    // Register, count, size and space come from reflection. The root-parameter placement stays
    // QYDX12ParameterNotFound until findConstantBufferParameters runs after the root signature is
    // built.
    entry = {binding.BindPoint,       binding.BindCount,      description.Size, binding.Space, 0,
             QYDX12ParameterNotFound, QYDX12ParameterNotFound};
    for (uint32_t j = 0; j < description.Variables; j++) {
        ID3D12ShaderReflectionVariable* variable = buffer->GetVariableByIndex(j);
        D3D12_SHADER_VARIABLE_DESC variableDescription{};
        result = variable != nullptr ? variable->GetDesc(&variableDescription) : E_FAIL;
        if (FAILED(result)) {
            QYReport(
                QYReportLevelError, 4555, 0,
                "Failed to get the variable description for variable %d in constant buffer %d. (error %lX)",
                j, index, code(result));
            // A variable that cannot be described stops this buffer and the whole program. A type
            // that cannot be read, below, skips only that variable.
            return false;
        }
        ID3D12ShaderReflectionType* type = variable->GetType();
        D3D12_SHADER_TYPE_DESC typeDescription{};
        result = type != nullptr ? type->GetDesc(&typeDescription) : E_FAIL;
        if (FAILED(result)) {
            QYReport(QYReportLevelError, 4556, 0,
                     "Failed to get the type description for constant buffer variable '%s'. (error %lX)",
                     variableDescription.Name, code(result));
            continue;
        }
        // A structure variable is flattened into one parameter per leaf member, starting from the
        // variable's own offset.
        if (typeDescription.Class == D3D_SVC_STRUCT)
            reflectMembers(shader, binding, type, variableDescription.Name, variableDescription.StartOffset,
                           stage);
        else
            QYDX12ShaderParameterSetUpConstant(parameterNamed(shader, variableDescription.Name), &binding,
                                               &variableDescription, &typeDescription, stage);
    }
    return true;
}

void reflectTexture(QYDX12Shader* shader, const D3D12_SHADER_INPUT_BIND_DESC& binding, uint32_t stage) {
    if (tableFull(shader->textureCount, QYDX12MaxShaderTextures, "textures", binding.Name)) return;
    // Textures of both stages go into one shared table, each with its register, count and space.
    shader->textures[shader->textureCount++] = {binding.BindPoint, binding.BindCount, binding.Space};
    QYDX12ShaderParameterSetUpTexture(parameterNamed(shader, binding.Name), &binding, stage);
}

// A sampler belongs to the texture parameter named by its name up to "Sampler".
void reflectSampler(QYDX12Shader* shader, const D3D12_SHADER_INPUT_BIND_DESC& binding, uint32_t stage) {
    if (tableFull(shader->samplerCount, QYDX12MaxShaderSamplers, "samplers", binding.Name)) return;
    shader->samplers[shader->samplerCount++] = {binding.BindPoint, binding.BindCount, binding.Space};
    // The name is cut at its first "Sampler": "diffuseSampler" gives "diffuse". A name without
    // "Sampler" is used whole, and "Sampler" alone gives an empty name.
    std::string name = binding.Name != nullptr ? binding.Name : "";
    const size_t cut = name.find("Sampler");
    if (cut != std::string::npos) name.resize(cut);
    QYDX12ShaderParameterSetUpSampler(parameterNamed(shader, name.c_str()), &binding, stage);
}

ID3D12ShaderReflection* createReflection(IDxcBlob* program, uint32_t compilerKind) {
    ID3D12ShaderReflection* reflection = nullptr;
    // The compiler kind picks the reflection path. DXC programs go through
    // IDxcUtils::CreateReflection; every other kind goes through D3DReflect, each reporting under
    // its own code.
    if (compilerKind == QYDX12CompilerDXC) {
        IDxcUtils* utils = createUtils();
        if (utils == nullptr) return nullptr;
        // The buffer points at the program's bytes without copying them, so the program must
        // outlive CreateReflection.
        const DxcBuffer buffer{program->GetBufferPointer(), program->GetBufferSize(), 0};
        const HRESULT result = utils->CreateReflection(&buffer, IID_PPV_ARGS(&reflection));
        utils->Release();
        if (FAILED(result)) {
            QYReport(
                QYReportLevelError, 4575, 0,
                "QYDX12Shader: Failed to get shader reflection. Shader model 6.0+ requires DXIL bytecode. "
                "(error %lX)",
                code(result));
            return nullptr;
        }
        return reflection;
    }
    const HRESULT result =
        D3DReflect(program->GetBufferPointer(), program->GetBufferSize(), IID_PPV_ARGS(&reflection));
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4569, 0,
                 "Failed to get DXCB shader reflection. Shader model 5.1 requires DXBC bytecode. (error %lX)",
                 code(result));
        return nullptr;
    }
    return reflection;
}

bool reflectProgram(QYDX12Shader* shader, ID3D12ShaderReflection* reflection, uint32_t stage) {
    D3D12_SHADER_DESC description{};
    HRESULT result = reflection->GetDesc(&description);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4551, 0, "Failed to get the shader reflection. (error %lX)",
                 code(result));
        return false;
    }
    // Only the vertex stage records its input signature. Each input becomes a parameter named
    // semantic plus index, such as "POSITION0", set up with its signature index i.
    if (stage == QYDX12StageVertex) {
        for (uint32_t i = 0; i < description.InputParameters; i++) {
            D3D12_SIGNATURE_PARAMETER_DESC input{};
            result = reflection->GetInputParameterDesc(i, &input);
            if (FAILED(result)) {
                QYReport(QYReportLevelError, 4552, 0,
                         "Failed to get the description for input parameter %d. (error %lX)", i,
                         code(result));
                return false;
            }
            // A name longer than 31 bytes is cut by snprintf in nameParameter.
            char name[32];
            nameParameter(name, sizeof name, input.SemanticName, input.SemanticIndex);
            QYDX12ShaderParameterSetUpInput(parameterNamed(shader, name), i, &input);
        }
    }
    for (uint32_t i = 0; i < description.BoundResources; i++) {
        D3D12_SHADER_INPUT_BIND_DESC binding{};
        result = reflection->GetResourceBindingDesc(i, &binding);
        if (FAILED(result)) {
            QYReport(QYReportLevelError, 4553, 0,
                     "Failed to get the resource binding for resource %d. (error %lX)", i, code(result));
            return false;
        }
        // Only constant buffers, textures and samplers are taken; other bound resource types are
        // skipped. Binding order decides each table's order.
        if (binding.Type == D3D_SIT_CBUFFER) {
            if (!reflectConstantBuffer(shader, reflection, binding, i, stage)) return false;
        } else if (binding.Type == D3D_SIT_TEXTURE) {
            reflectTexture(shader, binding, stage);
        } else if (binding.Type == D3D_SIT_SAMPLER) {
            reflectSampler(shader, binding, stage);
        }
    }
    return true;
}

void clearTables(QYDX12Shader* shader) {
    // Each rebuild zeroes the tables so both stages append from zero; without this, reflecting
    // again would add duplicates after the old entries.
    std::memset(shader->vertexConstantBuffers, 0, sizeof shader->vertexConstantBuffers);
    std::memset(shader->fragmentConstantBuffers, 0, sizeof shader->fragmentConstantBuffers);
    std::memset(shader->textures, 0, sizeof shader->textures);
    std::memset(shader->samplers, 0, sizeof shader->samplers);
    shader->vertexConstantBufferCount = 0;
    shader->fragmentConstantBufferCount = 0;
    shader->textureCount = 0;
    shader->samplerCount = 0;
}

void findConstantBufferParameters(QYDX12Shader* shader, QYDX12ShaderConstantBuffer* entries, uint32_t count,
                                  D3D12_SHADER_VISIBILITY visibility) {
    // Both stages may use the same register, so each entry is looked up only among the root
    // parameters visible to its stage.
    for (uint32_t i = 0; i < count; i++) {
        QYDX12ShaderConstantBuffer& entry = entries[i];
        D3D12_ROOT_PARAMETER_TYPE type = D3D12_ROOT_PARAMETER_TYPE_CBV;
        // The type and offset start as CBV and QYDX12ParameterNotFound; these are the values kept
        // if the lookup leaves the outs unwritten.
        int32_t offset = QYDX12ParameterNotFound;
        entry.rootParameterIndex = QYDX12RootSignatureFindParameter(
            shader->rootSignature, D3D12_ROOT_PARAMETER_TYPE_CBV, D3D12_DESCRIPTOR_RANGE_TYPE_CBV,
            entry.registerIndex, entry.registerSpace, &type, &offset, visibility);
        entry.rootParameterType = type;
        entry.descriptorOffset = offset;
    }
}

// Before the programs are reflected again every parameter is unresolved: one that the new programs
// no longer declare is then disabled by the commit instead of being linked to a root signature
// that has no place for it.
int32_t unresolveParameter(void*, void* object, void*) {
    auto* parameter = static_cast<QYDX12ShaderParameter*>(object);
    parameter->base.kind = QYShaderParameterUnresolved;
    parameter->stage = 0;
    // The texture placement is reset with its parameter indices at QYDX12ParameterNotFound, so a
    // parameter the new programs drop keeps no stale place.
    parameter->texture = {0, QYDX12ParameterNotFound, 0, 0, 0, QYDX12ParameterNotFound};
    return 0;
}

int32_t linkParameter(void*, void* parameter, void* rootSignature) {
    // Runs once for each parameter, with the freshly built root signature passed as the foreach
    // context.
    LinkRootParameters(static_cast<QYDX12ShaderParameter*>(parameter),
                       static_cast<QYDX12RootSignature*>(rootSignature));
    return 0;
}

void rebuild(QYDX12Shader* shader) {
    const QYDX12ShaderModel* model =
        QYDX12GraphicsDeviceGetShaderModel(reinterpret_cast<QYDX12GraphicsDevice*>(shader->base.base.device));
    // Without a shader model nothing changes and needsRebuild stays set, so the next commit tries
    // again.
    if (model == nullptr) return;
    IDxcBlob* vertex = nullptr;
    IDxcBlob* fragment = nullptr;
    IDxcBlob* rootSignatureBlob = nullptr;
    // Only the fragment compile asks for the root signature. Because of &&, the fragment program
    // is not compiled when the vertex one fails.
    const bool compiled =
        QYDX12ShaderCompileProgram(shader->base.vertexSource,
                                   KZStringGetCStringPtr(shader->base.vertexEntryPoint), model->vertexProfile,
                                   model->compilerKind, &vertex, nullptr) &&
        QYDX12ShaderCompileProgram(shader->base.fragmentSource,
                                   KZStringGetCStringPtr(shader->base.fragmentEntryPoint),
                                   model->pixelProfile, model->compilerKind, &fragment, &rootSignatureBlob);
    // Both programs are replaced together, and only when both compiled; a failure keeps the
    // previous pair.
    if (compiled) {
        releaseInterface(shader->vertexProgram);
        releaseInterface(shader->fragmentProgram);
        shader->vertexProgram = vertex;
        shader->fragmentProgram = fragment;
        QYGraphicsResourceDidUpload(&shader->base.base);
    } else {
        releaseInterface(vertex);
        releaseInterface(fragment);
        releaseInterface(rootSignatureBlob);
        // The programs kept from before bring their own root signature back with them.
        if (shader->fragmentProgram != nullptr) {
            if (IDxcUtils* utils = createUtils()) {
                rootSignaturePart(utils, shader->fragmentProgram->GetBufferPointer(),
                                  shader->fragmentProgram->GetBufferSize(), 4568, &rootSignatureBlob);
                utils->Release();
            }
        }
    }
    // Tables are cleared and parameters unresolved before reflection, so only what the current
    // programs declare gets placed.
    clearTables(shader);
    KZForeachKeyAndObject(shader->base.parameters, unresolveParameter, nullptr);
    // Set so the commit disables every parameter the reflection below leaves unresolved.
    shader->base.parametersChanged = true;
    if (shader->vertexProgram != nullptr)
        QYDX12ShaderReflect(shader, shader->vertexProgram, model->compilerKind, QYDX12StageVertex);
    if (shader->fragmentProgram != nullptr)
        QYDX12ShaderReflect(shader, shader->fragmentProgram, model->compilerKind, QYDX12StageFragment);
    // Build reads the blob when there is one, else the tables just filled, so both reflections
    // must run first.
    const bool built = QYDX12RootSignatureBuild(shader->rootSignature, shader, rootSignatureBlob);
    // Released whether or not Build succeeded.
    releaseInterface(rootSignatureBlob);
    // The constant-buffer lookup needs the new root signature, so it must follow Build.
    findConstantBufferParameters(shader, shader->vertexConstantBuffers, shader->vertexConstantBufferCount,
                                 D3D12_SHADER_VISIBILITY_VERTEX);
    findConstantBufferParameters(shader, shader->fragmentConstantBuffers, shader->fragmentConstantBufferCount,
                                 D3D12_SHADER_VISIBILITY_PIXEL);
    // Without a usable root signature (already reported) nothing can be placed, and the shader's
    // pipeline states fail later; linking would only end the process over a damaged program.
    if (built) KZForeachKeyAndObject(shader->base.parameters, linkParameter, shader->rootSignature);
    KZRelease(shader->pipelineStates);
    // Pipeline states made for the old programs and root signature are dropped, and a fresh empty
    // list takes their place.
    shader->pipelineStates = KZInit(KZAlloc(KZMutableArrayClass(), 0));
    // Cleared even when compiling failed, so a failed compile is not retried on every commit.
    shader->base.needsRebuild = false;
}

uint64_t commitSlot(QYGraphicsResource* resource) {
    // Adapter that the QYGraphicsResource interface calls as commit.
    return QYDX12ShaderCommit(reinterpret_cast<QYDX12Shader*>(resource));
}

intptr_t newParameter(void*, KZSelector*, void* name) {
    // Handler for QYNewShaderParameter: it makes a QYDX12ShaderParameter for the name passed as
    // the message's argument.
    return reinterpret_cast<intptr_t>(
        QYDX12ShaderParameterInit(KZAlloc(QYDX12ShaderParameterClass(), 0), static_cast<KZString*>(name)));
}

void finalizeShader(void* object) {
    auto* shader = static_cast<QYDX12Shader*>(object);
    releaseInterface(shader->vertexProgram);
    releaseInterface(shader->fragmentProgram);
    // Each field takes what KZRelease returns.
    shader->rootSignature = static_cast<QYDX12RootSignature*>(KZRelease(shader->rootSignature));
    shader->pipelineStates = KZRelease(shader->pipelineStates);
}

void installInterfaces(KZClass* cls) {
    // Installs commitSlot as the commit of the QYGraphicsResource interface, and the parameter
    // factory as a message handler.
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    reinterpret_cast<QYGraphicsResourceInterface*>(interface)->commit = commitSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    KZInstallMsgHandler(cls, QYNewShaderParameter(), newParameter);
}

} // namespace

KZClass* QYDX12ShaderClass() {
    // Defined on QYShaderClass with finalizeShader as its finalizer and installInterfaces run when
    // the class is made.
    static const KZClassDefinition definition{"QYDX12Shader",      QYShaderClass, sizeof(QYDX12Shader),
                                              KZClassNoSubclasses, nullptr,       finalizeShader,
                                              installInterfaces};
    return KZGetLazyClass(&shaderClass, definition);
}

QYDX12Shader* QYDX12ShaderInit(void* object, QYDX12GraphicsDevice* device) {
    // A NULL device reaches the base initializer as NULL.
    auto* shader =
        reinterpret_cast<QYDX12Shader*>(QYShaderInit(object, device != nullptr ? &device->base : nullptr));
    if (shader == nullptr) return nullptr;
    // Every shader gets its own root-signature object, which retains the device; the getters
    // answer the root's.
    shader->rootSignature = QYDX12RootSignatureInit(KZAlloc(QYDX12RootSignatureClass(), 0), device);
    return shader;
}

uint64_t QYDX12ShaderCommit(QYDX12Shader* shader) {
    if (shader == nullptr) return 0;
    // A shader with a source commits its root instead and answers the root's stamp.
    if (shader->base.source != nullptr) return QYDX12ShaderCommit(rootOf(shader));
    QYGraphicsResource* resource = &shader->base.base;
    // The GPU lock is held across the rebuild and the stamp update, and is released before
    // returning.
    QYGraphicsResourceLockForGPU(resource);
    // Work happens only when an update is newer. With updateStamp 5 and commitStamp 3, the shader
    // rebuilds if needed, sets commitStamp to 5 and answers 5; a second commit with no new update
    // answers 5 at once.
    if (resource->commitStamp < resource->updateStamp) {
        if (shader->base.needsRebuild) rebuild(shader);
        if (shader->base.parametersChanged) {
            // Parameters left unresolved by the last reflection are disabled once, then the flag
            // is cleared.
            QYShaderDisableUnresolvedParameters(&shader->base);
            shader->base.parametersChanged = false;
        }
        resource->commitStamp = resource->updateStamp;
    }
    const uint64_t stamp = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return stamp;
}

bool QYDX12ShaderCompileProgram(void* source, const char* entryPoint, const char* profile,
                                uint32_t compilerKind, IDxcBlob** program, IDxcBlob** rootSignature) {
    *program = nullptr;
    // Outs are cleared first, so every failure leaves them NULL.
    if (rootSignature != nullptr) *rootSignature = nullptr;
    const bool known = compilerKind == QYDX12CompilerClassic || compilerKind == QYDX12CompilerDXC;
    // A KZString is HLSL text and is compiled; KZData is already compiled bytecode and is wrapped
    // as it is.
    if (known && source != nullptr && KZIsKindOfClass(source, KZStringClass())) {
        auto* text = static_cast<KZString*>(source);
        return compilerKind == QYDX12CompilerClassic
                   ? QYDX12ShaderCompileHLSL(text, entryPoint, profile, program, rootSignature)
                   : QYDX12ShaderCompileDXIL(text, entryPoint, profile, program, rootSignature);
    }
    if (known && source != nullptr && KZIsKindOfClass(source, KZDataClass()))
        return loadBytecode(static_cast<KZData*>(source), compilerKind, program, rootSignature);
    // Anything else is reported with the source's class name or "(null)"; this includes a known
    // source paired with an unknown compiler kind.
    QYReport(QYReportLevelError, 4550, 0, "Invalid shader source type '%s'",
             source != nullptr ? KZStringGetCStringPtr(KZGetClassName(source)) : "(null)");
    return false;
}

bool QYDX12ShaderCompileHLSL(KZString* source, const char* entryPoint, const char* profile,
                             IDxcBlob** program, IDxcBlob** rootSignature) {
    *program = nullptr;
    if (rootSignature != nullptr) *rootSignature = nullptr;
    ID3DBlob* bytecode = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result =
        D3DCompile(KZStringGetCStringPtr(source), static_cast<SIZE_T>(KZStringGetByteLength(source)), nullptr,
                   nullptr, nullptr, entryPoint, profile, 0, 0, &bytecode, &errors);
    if (FAILED(result)) {
        // "Unknown Error" stands in when the compiler gave no error blob.
        const std::string text = errors != nullptr
                                     ? blobText(errors->GetBufferPointer(), errors->GetBufferSize())
                                     : "Unknown Error";
        const std::u16string wideProfile = widen(profile, maxProfileUnits);
        QYReport(QYReportLevelError, 4567, 0, "Failed to compile a %ls shader. (error %lX)\n%s",
                 wideProfile.c_str(), code(result), text.c_str());
        releaseInterface(errors);
        releaseInterface(bytecode);
        return false;
    }
    releaseInterface(errors);
    bool compiled = false;
    if (IDxcUtils* utils = createUtils()) {
        *program = wrapBytes(utils, bytecode->GetBufferPointer(), bytecode->GetBufferSize(), 4563,
                             "Failed to create a DXBC container blob. (error %lX)");
        compiled = *program != nullptr;
        // The root-signature part is looked up only when the caller passed an out for it.
        if (compiled && rootSignature != nullptr)
            compiled = rootSignaturePart(utils, bytecode->GetBufferPointer(), bytecode->GetBufferSize(), 4568,
                                         rootSignature);
        // A failure after wrapping releases the program, so the caller gets nothing.
        if (!compiled) releaseInterface(*program);
        utils->Release();
    }
    releaseInterface(bytecode);
    return compiled;
}

bool QYDX12ShaderCompileDXIL(KZString* source, const char* entryPoint, const char* profile,
                             IDxcBlob** program, IDxcBlob** rootSignature) {
    *program = nullptr;
    if (rootSignature != nullptr) *rootSignature = nullptr;
    // DXC takes its arguments as wide strings, so the entry point and profile are widened first.
    const std::u16string wideEntryPoint = widen(entryPoint, maxEntryPointUnits);
    const std::u16string wideProfile = widen(profile, maxProfileUnits);
    IDxcUtils* utils = createUtils();
    if (utils == nullptr) return false;
    IDxcIncludeHandler* includeHandler = nullptr;
    IDxcCompiler3* compiler = nullptr;
    IDxcResult* result = nullptr;
    IDxcBlobUtf8* errors = nullptr;
    bool compiled = false;
    // Each step runs only if the one before worked, and every failure reports its own code.
    HRESULT status = utils->CreateDefaultIncludeHandler(&includeHandler);
    if (FAILED(status)) {
        QYReport(QYReportLevelError, 4561, 0, "Failed to create an DXC include handler. (error %lX)",
                 code(status));
    } else if (status = DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&compiler)); FAILED(status)) {
        QYReport(QYReportLevelError, 4562, 0, "Failed to create an DXC compiler. (error %lX)", code(status));
    } else {
        const DxcBuffer text{KZStringGetCStringPtr(source),
                             static_cast<SIZE_T>(KZStringGetByteLength(source)), DXC_CP_UTF8};
        // The five arguments select the entry point (-E), the target profile (-T) and full
        // optimization (-O3), matching the count of 5 passed below.
        LPCWSTR arguments[] = {u"-E", wideEntryPoint.c_str(), u"-T", wideProfile.c_str(), u"-O3"};
        status = compiler->Compile(&text, arguments, 5, includeHandler, IID_PPV_ARGS(&result));
        if (FAILED(status)) {
            QYReport(QYReportLevelError, 4571, 0,
                     "Failed to compile a %ls shader an DXC compiler. (error %lX)", wideProfile.c_str(),
                     code(status));
        } else {
            HRESULT compileStatus = S_OK;
            // compileStatus is used only in the error report.
            result->GetStatus(&compileStatus);
            result->GetOutput(DXC_OUT_ERRORS, IID_PPV_ARGS(&errors), nullptr);
            // Warnings count as failures: a program that warns is not taken.
            if (errors != nullptr && errors->GetStringLength() > 0) {
                QYReport(QYReportLevelError, 4572, 0, "Failed to compile a %ls shader. (error %lX)\n%s",
                         wideProfile.c_str(), code(compileStatus), errors->GetStringPointer());
            } else if (status = result->GetOutput(DXC_OUT_OBJECT, IID_PPV_ARGS(program), nullptr);
                       FAILED(status) || *program == nullptr) {
                QYReport(QYReportLevelError, 4573, 0,
                         "Failed to get the compiled shader bytecode. (error %lX)",
                         code(FAILED(status) ? status : E_FAIL));
            } else if (rootSignature != nullptr &&
                       FAILED(status = result->GetOutput(DXC_OUT_ROOT_SIGNATURE, IID_PPV_ARGS(rootSignature),
                                                         nullptr))) {
                QYReport(QYReportLevelError, 4574, 0,
                         "Failed to get the compiled root signature. (error %lX)", code(status));
            } else {
                compiled = true;
            }
        }
    }
    // Only a fully successful compile hands over *program; every interface made here is released
    // either way.
    if (!compiled) releaseInterface(*program);
    releaseInterface(errors);
    releaseInterface(result);
    releaseInterface(compiler);
    releaseInterface(includeHandler);
    utils->Release();
    return compiled;
}

bool QYDX12ShaderReflect(QYDX12Shader* shader, IDxcBlob* program, uint32_t compilerKind, uint32_t stage) {
    // NULL shader or program answers false without reporting.
    if (shader == nullptr || program == nullptr) return false;
    ID3D12ShaderReflection* reflection = createReflection(program, compilerKind);
    if (reflection == nullptr) return false;
    const bool reflected = reflectProgram(shader, reflection, stage);
    reflection->Release();
    return reflected;
}

QYDX12ShaderParameter* QYDX12ShaderGetParameter(QYDX12Shader* shader, KZString* name) {
    if (shader == nullptr || name == nullptr) return nullptr;
    QYDX12Shader* root = rootOf(shader);
    // QYShaderAddParameter is called on the root with the name before the root's dictionary is
    // searched, so a derived shader reads and fills its root's parameters.
    QYShaderAddParameter(&root->base, name);
    return static_cast<QYDX12ShaderParameter*>(KZDictionaryGetObject(root->base.parameters, name));
}

IDxcBlob* QYDX12ShaderGetVertexProgram(QYDX12Shader* shader) {
    // This getter and the three that follow answer the root shader's fields, or NULL for a NULL
    // shader.
    return shader != nullptr ? rootOf(shader)->vertexProgram : nullptr;
}

IDxcBlob* QYDX12ShaderGetFragmentProgram(QYDX12Shader* shader) {
    return shader != nullptr ? rootOf(shader)->fragmentProgram : nullptr;
}

QYDX12RootSignature* QYDX12ShaderGetRootSignature(QYDX12Shader* shader) {
    return shader != nullptr ? rootOf(shader)->rootSignature : nullptr;
}

void* QYDX12ShaderGetPipelineStates(QYDX12Shader* shader) {
    return shader != nullptr ? rootOf(shader)->pipelineStates : nullptr;
}
