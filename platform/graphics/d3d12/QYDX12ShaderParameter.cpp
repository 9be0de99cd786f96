// The Direct3D 12 shader parameter: the set-ups that reflection makes, the encodings of Direct3D
// types, the constant packing (strided copies and transposed matrices) into a draw's constant
// buffers, and the link of textures to their root-signature tables.
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"

#include "platform/QYCopy.h"
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// The class object, built on the first call of QYDX12ShaderParameterClass and returned on every
// later call.
KZLazyClass parameterClass;
// Held atomically so the renderer can install its function on one thread while parameters on other
// threads read it; until it is installed, SetConstant finds no destination and writes nothing.
std::atomic<QYDX12ConstantPointerFunction> constantPointerFunction{nullptr};

constexpr uint32_t matrix3x3Bytes = 44; // three rows of 16 bytes, the last one without its padding
constexpr uint32_t matrix4x4Bytes = 64;

const char* nameOf(QYDX12ShaderParameter* parameter) {
    return KZStringGetCStringPtr(parameter->base.name);
}

// The type code is bits 24 to 30 of an encoding; WriteConstant treats two encodings with equal
// codes as copyable without conversion when the variable has room for the data given.
uint32_t typeCode(KZEncoding encoding) {
    return (encoding >> 24) & 0x7F;
}

// Reports only and never refuses. A fresh parameter (kind unresolved, stage 0) passes silently,
// and so does one set up again with the same kind and stage. A name found in both stages is
// reported as an error, but the caller carries on and the later stage overwrites the first.
void checkAssignment(QYDX12ShaderParameter* parameter, uint32_t kind, uint32_t stage) {
    const uint32_t was = parameter->base.kind;
    if (was != QYShaderParameterUnresolved && was != kind)
        QYReport(QYReportLevelWarning, 4580, 0, "Changing shader parameter '%s' to type %d (was type %d).",
                 nameOf(parameter), kind, was);
    if (parameter->stage != 0 && parameter->stage != stage)
        QYReport(QYReportLevelError, 4581, 0, "Shader parameter '%s' is already assigned to function %d.",
                 nameOf(parameter), parameter->stage);
}

// A failed link is fatal through KZFatalError, and the message names the condition text that
// failed.
void requireLink(bool condition, const char* text) {
    if (!condition) KZFatalError("%s: Failed Runtime Requirement( %s )", "LinkRootParameters", text);
}

// The interface slots receive the base parameter type. The cast holds because the base is the
// first member and the class admits no subclasses, so every object that reaches these slots has
// the D3D12 layout.
void setConstantSlot(QYShaderParameter* parameter, QYRenderer* renderer, const void* data,
                     KZEncoding encoding, uint32_t count) {
    QYDX12ShaderParameterSetConstant(reinterpret_cast<QYDX12ShaderParameter*>(parameter), renderer, data,
                                     encoding, count);
}

void bindResourceSlot(QYShaderParameter* parameter, QYRenderer* renderer, void* value) {
    QYDX12ShaderParameterBindTexture(reinterpret_cast<QYDX12ShaderParameter*>(parameter), renderer, value);
}

// Builds the QYShaderParameter interface with the constant and resource slots and installs it on
// the class.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYShaderParameter());
    auto* slots = reinterpret_cast<QYShaderParameterInterface*>(interface);
    slots->setConstant = setConstantSlot;
    slots->bindResource = bindResourceSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// How many elements of elementBytes fit in the variable when they start stride bytes apart.
uint32_t elementsThatFit(const QYDX12ShaderConstant& constant, uint64_t elementBytes, uint32_t count) {
    // Example: a variable of 60 bytes with stride 16, written with 12-byte elements, fits (60 -
    // 12) / 16 + 1 = 4 elements. A count of 10 therefore writes 4 and a count of 2 writes 2. A
    // stride of 0 allows at most one element.
    if (elementBytes == 0 || elementBytes > constant.size) return 0;
    if (constant.elementStride == 0) return std::min<uint32_t>(count, 1);
    const uint64_t fitting = (constant.size - elementBytes) / constant.elementStride + 1;
    return static_cast<uint32_t>(std::min<uint64_t>(count, fitting));
}

// Writes count elements of elementBytes from data, never past the variable or the data given.
bool writeElements(QYDX12ShaderParameter* parameter, uint8_t* destination, const uint8_t* data,
                   uint64_t elementBytes, uint32_t count) {
    const QYDX12ShaderConstant& constant = parameter->constant;
    // The total bytes the caller supplied. The matrix paths count how many whole matrices these
    // bytes hold, so a partial trailing matrix is never read.
    const uint64_t given = elementBytes * count;
    // The caller's data is read as consecutive Matrix4 values. Example: 128 bytes given is 2
    // matrices, but a 64-byte variable admits only 1. Each matrix is transposed and then placed at
    // its stride slot.
    if (constant.writeRoutine == QYDX12WriteTranspose4x4) {
        const uint32_t matrices =
            elementsThatFit(constant, matrix4x4Bytes, static_cast<uint32_t>(given / sizeof(Matrix4)));
        for (uint32_t i = 0; i < matrices; i++) {
            Matrix4 source;
            Matrix4 transposed;
            std::memcpy(&source, data + i * sizeof(Matrix4), sizeof source);
            QYMatrix4Transpose(&source, &transposed);
            std::memcpy(destination + i * constant.elementStride, &transposed, sizeof transposed);
        }
        return matrices > 0;
    }
    if (constant.writeRoutine == QYDX12WriteTranspose3x3) {
        // Each column-major float3x3 takes 44 bytes of the variable, and the source is read as
        // consecutive Matrix3x4 values.
        const uint32_t matrices =
            elementsThatFit(constant, matrix3x3Bytes, static_cast<uint32_t>(given / sizeof(Matrix3x4)));
        for (uint32_t i = 0; i < matrices; i++) {
            Matrix3x4 source;
            float rows[12];
            std::memcpy(&source, data + i * sizeof(Matrix3x4), sizeof source);
            // rows starts as the destination's current 44 bytes, so anything the transpose leaves
            // unwritten goes back unchanged. rows[11] is never copied back.
            std::memcpy(rows, destination + i * constant.elementStride, matrix3x3Bytes);
            QYMatrix4x3Transpose(&source, rows);
            std::memcpy(destination + i * constant.elementStride, rows, matrix3x3Bytes);
        }
        return matrices > 0;
    }
    // A single element larger than the variable is cut to the variable's size. For example, 48
    // bytes given for a 44-byte row-major float3x3 writes the first 44 bytes.
    if (count == 1 && elementBytes > constant.size) elementBytes = constant.size;
    const uint32_t elements = elementsThatFit(constant, elementBytes, count);
    // This is the plain path: the source is packed at elementBytes apart and the destination is
    // spaced at elementStride.
    QYCopyStridedElements(destination, constant.elementStride, data, elementBytes, elementBytes, elements);
    return elements > 0;
}

} // namespace

KZClass* QYDX12ShaderParameterClass() {
    // The definition is sealed (no subclasses), has no finalizer, and installs the parameter
    // interface.
    static const KZClassDefinition definition{"QYDX12ShaderParameter",
                                              QYShaderParameterClass,
                                              sizeof(QYDX12ShaderParameter),
                                              KZClassNoSubclasses,
                                              nullptr,
                                              nullptr,
                                              installInterfaces};
    return KZGetLazyClass(&parameterClass, definition);
}

QYDX12ShaderParameter* QYDX12ShaderParameterInit(void* object, KZString* name) {
    auto* parameter = reinterpret_cast<QYDX12ShaderParameter*>(QYShaderParameterInit(object, name));
    if (parameter == nullptr) return nullptr;
    // NotFound marks a texture that LinkRootParameters has not yet linked. Offset 0 is a real slot
    // and cannot serve as the empty value.
    parameter->texture.descriptorOffset = QYDX12ParameterNotFound;
    parameter->texture.samplerRootParameterIndex = QYDX12ParameterNotFound;
    return parameter;
}

void QYDX12ShaderParameterSetConstantPointerFunction(QYDX12ConstantPointerFunction function) {
    constantPointerFunction.store(function);
}

KZEncoding QYDX12ComponentEncoding(uint32_t componentType, uint32_t count) {
    // An unknown component type gives encoding 0 without a report; any other unlisted type is
    // reported as error 4463.
    switch (componentType) {
    case D3D_REGISTER_COMPONENT_UNKNOWN:
        return 0;
    case D3D_REGISTER_COMPONENT_UINT32:
        return KZEncode(KZEncodingTypeUInt32, count);
    case D3D_REGISTER_COMPONENT_SINT32:
        return KZEncode(KZEncodingTypeInt32, count);
    case D3D_REGISTER_COMPONENT_FLOAT32:
        return KZEncode(KZEncodingTypeFloat, count);
    default:
        QYReport(QYReportLevelError, 4463, 0, "Unsupported D3D_REGISTER_COMPONENT_TYPE %d", componentType);
        return 0;
    }
}

KZEncoding QYDX12VariableEncoding(uint32_t variableType, uint32_t count) {
    // Bool and uint8 share the UInt8 encoding. Other unlisted types are reported as error 4462 and
    // give 0.
    switch (variableType) {
    case D3D_SVT_BOOL:
    case D3D_SVT_UINT8:
        return KZEncode(KZEncodingTypeUInt8, count);
    case D3D_SVT_INT:
        return KZEncode(KZEncodingTypeInt32, count);
    case D3D_SVT_FLOAT:
        return KZEncode(KZEncodingTypeFloat, count);
    case D3D_SVT_UINT:
        return KZEncode(KZEncodingTypeUInt32, count);
    case D3D_SVT_DOUBLE:
        return KZEncode(KZEncodingTypeDouble, count);
    default:
        QYReport(QYReportLevelError, 4462, 0, "Unsupported D3D_SHADER_VARIABLE_TYPE %d", variableType);
        return 0;
    }
}

void QYDX12ShaderParameterSetUpInput(QYDX12ShaderParameter* parameter, uint32_t inputIndex,
                                     const D3D12_SIGNATURE_PARAMETER_DESC* description) {
    // A vertex input always belongs to the vertex stage. Its encoding always has four components
    // of the signature's component type.
    checkAssignment(parameter, QYShaderParameterVertexInput, QYDX12StageVertex);
    parameter->base.kind = QYShaderParameterVertexInput;
    parameter->stage = QYDX12StageVertex;
    parameter->base.encoding = QYDX12ComponentEncoding(description->ComponentType, 4);
    parameter->input.componentType = description->ComponentType;
    parameter->input.inputIndex = inputIndex;
    parameter->input.semanticIndex = description->SemanticIndex;
    // Zeroing first and copying at most 16 characters keeps the name terminated. Longer semantic
    // names are stored cut to 16 characters.
    std::memset(parameter->input.semanticName, 0, sizeof parameter->input.semanticName);
    if (description->SemanticName != nullptr)
        std::strncpy(parameter->input.semanticName, description->SemanticName,
                     sizeof parameter->input.semanticName - 1);
}

void QYDX12ShaderParameterSetUpConstant(QYDX12ShaderParameter* parameter,
                                        const D3D12_SHADER_INPUT_BIND_DESC* buffer,
                                        const D3D12_SHADER_VARIABLE_DESC* variable,
                                        const D3D12_SHADER_TYPE_DESC* type, uint32_t stage) {
    checkAssignment(parameter, QYShaderParameterConstant, stage);
    parameter->base.kind = QYShaderParameterConstant;
    const bool matrix = type->Class == D3D_SVC_MATRIX_ROWS || type->Class == D3D_SVC_MATRIX_COLUMNS;
    uint32_t elementSize = 0;
    KZEncoding encoding = 0;
    // A scalar takes 4 bytes and a vector takes 4 bytes per column, so a float3 takes 12.
    if (type->Class == D3D_SVC_SCALAR) {
        encoding = QYDX12VariableEncoding(type->Type, 1);
        elementSize = 4;
    } else if (type->Class == D3D_SVC_VECTOR) {
        encoding = QYDX12VariableEncoding(type->Type, type->Columns);
        elementSize = 4 * type->Columns;
    } else if (matrix && type->Type == D3D_SVT_FLOAT && type->Rows == 3 && type->Columns == 3) {
        encoding = KZEncode(KZEncodingTypeFloat, 12);
        elementSize = matrix3x3Bytes;
    } else if (matrix && type->Type == D3D_SVT_FLOAT && type->Rows == 4 && type->Columns == 4) {
        encoding = KZEncode(KZEncodingTypeFloat, 16);
        elementSize = matrix4x4Bytes;
    } else {
        QYReport(QYReportLevelError, 4582, 0, "Shader parameter type %d,%d is not supported.", type->Class,
                 type->Type);
    }
    parameter->base.encoding = encoding;
    parameter->stage = stage;
    // The register comes from the constant buffer's binding. The variable only adds its offset
    // inside that buffer.
    parameter->registerIndex = buffer->BindPoint;
    parameter->registerCount = buffer->BindCount;
    parameter->registerSpace = buffer->Space;

    QYDX12ShaderConstant& constant = parameter->constant;
    constant.writeRoutine = QYDX12WritePlain;
    // Column-major float3x3 and float4x4 take a transposing write. Row-major matrices, scalars and
    // vectors take the plain copy. Any other class, such as a column-major matrix of another size,
    // is reported and keeps the plain routine.
    if (type->Class == D3D_SVC_MATRIX_COLUMNS && encoding == KZEncode(KZEncodingTypeFloat, 12))
        constant.writeRoutine = QYDX12WriteTranspose3x3;
    else if (type->Class == D3D_SVC_MATRIX_COLUMNS && encoding == KZEncode(KZEncodingTypeFloat, 16))
        constant.writeRoutine = QYDX12WriteTranspose4x4;
    else if (type->Class != D3D_SVC_SCALAR && type->Class != D3D_SVC_VECTOR &&
             type->Class != D3D_SVC_MATRIX_ROWS)
        QYReport(QYReportLevelError, 4584, 0, "Shader Type %d,%d is not supported.", type->Class, type->Type);
    constant.variableClass = type->Class;
    constant.variableType = type->Type;
    constant.offset = variable->StartOffset;
    constant.size = variable->Size;
    // A variable that is not an array counts as one element.
    constant.elementCount = std::max<uint32_t>(type->Elements, 1);
    // The stride is tight when the elements fill the variable exactly; otherwise each element
    // starts on a 16-byte boundary. Example: a single float takes 4 of 4 bytes, so the stride is
    // 4. A float3[4] of 60 bytes is not 4 × 12 = 48, so the stride becomes 16.
    constant.elementStride =
        variable->Size == constant.elementCount * elementSize ? elementSize : (elementSize + 15) & ~15u;
}

void QYDX12ShaderParameterSetUpTexture(QYDX12ShaderParameter* parameter,
                                       const D3D12_SHADER_INPUT_BIND_DESC* binding, uint32_t stage) {
    checkAssignment(parameter, QYShaderParameterResource, stage);
    parameter->base.kind = QYShaderParameterResource;
    parameter->stage = stage;
    parameter->base.encoding = 0x3000001;
    parameter->registerIndex = binding->BindPoint;
    parameter->registerCount = binding->BindCount;
    parameter->registerSpace = binding->Space;
    parameter->texture.dimension = binding->Dimension;
}

void QYDX12ShaderParameterSetUpSampler(QYDX12ShaderParameter* parameter,
                                       const D3D12_SHADER_INPUT_BIND_DESC* binding, uint32_t stage) {
    // A sampler adds its register to the parameter of the same name and leaves kind and stage as
    // the texture set-up left them. A sampler reflected with no texture of its name stays
    // unresolved, so LinkRootParameters skips it.
    checkAssignment(parameter, QYShaderParameterResource, stage);
    parameter->texture.samplerRegister = binding->BindPoint;
    parameter->texture.samplerRegisterCount = binding->BindCount;
    parameter->texture.samplerSpace = binding->Space;
}

void LinkRootParameters(QYDX12ShaderParameter* parameter, QYDX12RootSignature* rootSignature) {
    if (parameter == nullptr || parameter->base.kind != QYShaderParameterResource) return;
    // A parameter with no texture register skips the SRV lookup. A found texture must sit in a
    // descriptor table rather than a root SRV, because only its offset within the draw's
    // descriptor block is stored.
    if (parameter->registerCount != 0) {
        D3D12_ROOT_PARAMETER_TYPE parameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
        int32_t descriptorOffset = QYDX12ParameterNotFound;
        const int32_t parameterIndex = QYDX12RootSignatureFindParameter(
            rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV, D3D12_DESCRIPTOR_RANGE_TYPE_SRV,
            parameter->registerIndex, parameter->registerSpace, &parameterType, &descriptorOffset);
        requireLink(parameterIndex != QYDX12ParameterNotFound, "parameterIndex != QYDX12ParameterNotFound");
        requireLink(parameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE,
                    "parameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE");
        parameter->texture.descriptorOffset = descriptorOffset;
    }
    // The sampler's root parameter is looked up separately from the texture's, by sampler register
    // and space.
    if (parameter->texture.samplerRegisterCount != 0) {
        parameter->texture.samplerRootParameterIndex = QYDX12RootSignatureFindSamplerParameter(
            rootSignature, parameter->texture.samplerRegister, parameter->texture.samplerSpace);
        requireLink(parameter->texture.samplerRootParameterIndex != QYDX12ParameterNotFound,
                    "_self->texture.samplerRootParameterIndex != QYDX12ParameterNotFound");
    }
}

void QYDX12ShaderParameterSetConstant(QYDX12ShaderParameter* parameter, QYRenderer* renderer,
                                      const void* data, KZEncoding encoding, uint32_t count) {
    // Only constants are written. The renderer's function returns the stage's buffer for this
    // register already advanced by the variable's offset, or null when the draw has none.
    if (parameter == nullptr || parameter->base.kind != QYShaderParameterConstant) return;
    const QYDX12ConstantPointerFunction function = constantPointerFunction.load();
    uint8_t* destination =
        function != nullptr
            ? function(renderer, parameter->stage, parameter->registerIndex, parameter->constant.offset)
            : nullptr;
    if (destination != nullptr)
        QYDX12ShaderParameterWriteConstant(parameter, destination, data, encoding, count);
}

bool QYDX12ShaderParameterWriteConstant(QYDX12ShaderParameter* parameter, uint8_t* destination,
                                        const void* data, KZEncoding encoding, uint32_t count) {
    // With no destination or no data, nothing is written and false is returned without a report.
    if (parameter == nullptr || parameter->base.kind != QYShaderParameterConstant || destination == nullptr ||
        data == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const KZEncoding own = parameter->base.encoding;
    const uint64_t givenSize = KZEncodingGetSize(encoding);
    // The capacity is the size of the parameter's own encoding times its element count, the most a
    // same-type copy may supply.
    const uint64_t capacity = KZEncodingGetSize(own) * parameter->constant.elementCount;
    // Three routes are tried in order: the identical encoding; the same type code with room for
    // everything given, such as fewer elements than the array holds; and one value converted to
    // the variable's encoding. Anything else is reported.
    if (encoding == own) return writeElements(parameter, destination, bytes, givenSize, count);
    if (typeCode(encoding) == typeCode(own) && capacity >= givenSize * count)
        return writeElements(parameter, destination, bytes, givenSize, count);
    if (count == 1 && capacity != 0) {
        // A buffer of the whole variable, so that the one converted value is written with zeros
        // after it rather than with bytes read past the caller's data.
        std::vector<uint8_t> converted(capacity);
        // A zero result from KZNumberConvert is taken as failure and falls through to report 4585.
        if (KZNumberConvert(data, encoding, converted.data(), own) != 0)
            return writeElements(parameter, destination, converted.data(), capacity, 1);
    }
    QYReport(QYReportLevelError, 4585, 0, "Can't convert constant type for parameter '%s'",
             nameOf(parameter));
    return false;
}

void QYDX12ShaderParameterBindTexture(QYDX12ShaderParameter* parameter, QYRenderer* renderer, void* value) {
    if (parameter == nullptr || renderer == nullptr || parameter->base.kind != QYShaderParameterResource) return;
    // Every bind counts toward the frame's texture statistic unless statistics are paused, even
    // when the value is null or not a texture.
    if (renderer->pauseCount == 0) ++renderer->currentStatistics.textures;
    // A value that is not a D3D12 texture is ignored without a report.
    if (value == nullptr || !KZIsKindOfClass(value, QYDX12TextureClass())) return;
    auto* d3dRenderer = reinterpret_cast<QYDX12Renderer*>(renderer);
    auto* texture = static_cast<QYDX12Texture*>(value);
    QYGraphicsResource* resource = &texture->base.base;
    // Once per frame: the residency serial tells whether this frame has used the texture yet.
    const uint64_t serial = d3dRenderer->frameToken != nullptr ? d3dRenderer->frameToken->serial : 0;
    // A serial of 0 means the renderer has no frame token, so every bind commits.
    if (resource->lastUsedSerial != serial || serial == 0) {
        QYGraphicsResourceMarkUsed(resource, serial);
        // Any pending asynchronous upload is awaited first, so the commit that follows sees that
        // upload's result.
        QYGraphicsResourceWaitForAsyncTask(resource);
        QYDX12TextureCommit(texture);
    }
    // Vertex-stage textures are committed but never bound into the draw.
    if (parameter->stage != QYDX12StageFragment) return;
    // This takes the texture's GPU lock word, which is held while its current slot's resource,
    // view and sampler go to the renderer and released on the last line.
    QYDX12TextureLockForCPU(texture);
    QYDX12RendererSetTexture(d3dRenderer, parameter, QYDX12TextureGetResource(texture),
                             &texture->slots[texture->currentSlot].viewDesc);
    QYDX12RendererSetSampler(d3dRenderer, parameter, texture->sampler);
    QYGraphicsResourceUnlockGPU(resource);
}
