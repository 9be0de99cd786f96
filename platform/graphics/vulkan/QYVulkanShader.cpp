// The Vulkan shader's commit (modules, reflection, pipeline layout), its parameters with their
// type encodings and constant writers, and the texture bind of resource parameters. Parameters
// keep their kinds across rebuilds; every build starts a fresh pipeline-state list.
#include "platform/graphics/vulkan/QYVulkanShader.h"

#include "platform/QYCopy.h"
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanReflection.h"
#include "platform/graphics/vulkan/QYVulkanSPIRVCheck.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lazily created class objects behind the three class functions below.
KZLazyClass shaderClass;
KZLazyClass parameterClass;
KZLazyClass pipelineLayoutClass;

// Layout tables that are full: the parameters of what did not fit stay unbound.
constexpr uint32_t QYReportCodeLayoutFull = 4985;

// Follows the source chain to the shader with no source; derived shaders share that root's stages,
// layout, parameters and pipeline states. Null stays null.
QYVulkanShader* rootOf(QYVulkanShader* shader) {
    while (shader != nullptr && shader->base.source != nullptr)
        shader = reinterpret_cast<QYVulkanShader*>(shader->base.source);
    return shader;
}

QYVkDevice* vkDeviceOf(QYGraphicsResource* resource) {
    return QYVulkanGraphicsDeviceGetVkDevice(reinterpret_cast<QYVulkanGraphicsDevice*>(resource->device));
}

// Unnamed parameters print as empty text in reports.
const char* nameOf(QYShaderParameter* parameter) {
    return parameter->name != nullptr ? KZStringGetCStringPtr(parameter->name) : "";
}

// Interned, so that the stage records may point at the text for as long as the process runs.
const char* entryName(KZString* entryPoint) {
    // A missing or empty entry point falls back to "main".
    if (entryPoint == nullptr || KZStringIsEmpty(entryPoint)) return "main";
    return KZStringGetCStringPtr(KZStringGetConstantString(KZStringGetCStringPtr(entryPoint), true));
}

// ---- constant writers ----

void* destinationOf(QYVulkanShaderParameter* parameter, QYVulkanRenderer* renderer, uint64_t bytes) {
    // A span beyond 32 bits gives null so the writers skip; otherwise the renderer returns a
    // pointer at the parameter's set, binding and offset covering the span.
    if (bytes > UINT32_MAX) return nullptr;
    return QYVulkanRendererConstantPointer(renderer, parameter->set, parameter->binding, parameter->offset,
                                           static_cast<uint32_t>(bytes));
}

// Arrays use their reflected stride; a zero stride means packed elements of elementSize.
uint32_t strideOf(QYVulkanShaderParameter* parameter, uint32_t elementSize) {
    return parameter->arrayStride != 0 ? parameter->arrayStride : elementSize;
}

// Copies count elements of elementSize to stride-spaced places; the span asked for ends at the
// last element's end. Example: three 16-byte elements at stride 32 need 32 * 2 + 16 = 80 bytes,
// and a single element ignores the stride.
void writePlain(QYVulkanShaderParameter* parameter, QYVulkanRenderer* renderer, const void* bytes,
                uint32_t elementSize, uint32_t count) {
    if (count == 0 || elementSize == 0) return;
    const uint32_t stride = count > 1 ? strideOf(parameter, elementSize) : elementSize;
    void* destination = destinationOf(parameter, renderer, uint64_t{stride} * (count - 1) + elementSize);
    if (destination != nullptr)
        QYCopyStridedElements(destination, stride, bytes, elementSize, elementSize, count);
}

// Source elements are Matrix3x4 values packed back to back; each is transposed into 12 floats, 48
// bytes, written at stride spacing. Any other element size is copied unchanged.
void writeMatrix3x3(QYVulkanShaderParameter* parameter, QYVulkanRenderer* renderer, const void* bytes,
                    uint32_t elementSize, uint32_t count) {
    if (elementSize != sizeof(Matrix3x4)) return writePlain(parameter, renderer, bytes, elementSize, count);
    if (count == 0) return;
    const uint32_t stride = strideOf(parameter, sizeof(Matrix3x4));
    auto* destination = static_cast<uint8_t*>(
        destinationOf(parameter, renderer, uint64_t{stride} * (count - 1) + sizeof(Matrix3x4)));
    if (destination == nullptr) return;
    for (uint32_t i = 0; i < count; i++) {
        Matrix3x4 source;
        // Copied into a local so the source bytes need no Matrix3x4 alignment.
        std::memcpy(&source, static_cast<const uint8_t*>(bytes) + uint64_t{i} * sizeof source, sizeof source);
        float transposed[12];
        QYMatrix3x4Transpose(&source, transposed);
        std::memcpy(destination + uint64_t{i} * stride, transposed, sizeof transposed);
    }
}

// Like the 3x3 writer with whole Matrix4 elements transposed; other element sizes are copied
// unchanged.
void writeMatrix4x4(QYVulkanShaderParameter* parameter, QYVulkanRenderer* renderer, const void* bytes,
                    uint32_t elementSize, uint32_t count) {
    if (elementSize != sizeof(Matrix4)) return writePlain(parameter, renderer, bytes, elementSize, count);
    if (count == 0) return;
    const uint32_t stride = strideOf(parameter, sizeof(Matrix4));
    auto* destination = static_cast<uint8_t*>(
        destinationOf(parameter, renderer, uint64_t{stride} * (count - 1) + sizeof(Matrix4)));
    if (destination == nullptr) return;
    for (uint32_t i = 0; i < count; i++) {
        Matrix4 source;
        std::memcpy(&source, static_cast<const uint8_t*>(bytes) + uint64_t{i} * sizeof source, sizeof source);
        Matrix4 transposed;
        QYMatrix4Transpose(&source, &transposed);
        std::memcpy(destination + uint64_t{i} * stride, &transposed, sizeof transposed);
    }
}

// ---- parameter interface ----

QYVulkanShaderParameter* asParameter(QYShaderParameter* parameter) {
    return reinterpret_cast<QYVulkanShaderParameter*>(parameter);
}

void disableParameter(QYShaderParameter* parameter) {
    // setConstant and QYVulkanTextureBind both require another kind, so a disabled parameter is
    // skipped by both.
    parameter->kind = QYShaderParameterDisabled;
}

// Bits 24 to 30 of an encoding; encodings that differ only below bit 24 share a code, which lets
// setConstant accept values whose element count differs from the parameter's.
uint32_t typeCode(KZEncoding encoding) {
    return (encoding >> 24) & 0x7F;
}

// Tries three paths in order: the exact encoding writes up to the parameter's array count; the
// same type code writes when the whole value fits the parameter's storage; a single value of
// another type is converted into one parameter element. Anything else is reported. Example of the
// second path: size 16 with arrayCount 2 holds 32 bytes, so 8-byte elements pass with count 4 and
// fail with 5.
void setConstant(QYShaderParameter* base, QYRenderer* renderer, const void* bytes, KZEncoding encoding,
                 uint32_t count) {
    QYVulkanShaderParameter* parameter = asParameter(base);
    // Other kinds, null data and parameters without a writer from reflection are ignored silently.
    if (base->kind != QYShaderParameterConstant || bytes == nullptr || parameter->writer == nullptr) return;
    if (renderer == nullptr || !KZIsKindOfClass(renderer, QYVulkanRendererClass())) return;
    auto* vulkanRenderer = reinterpret_cast<QYVulkanRenderer*>(renderer);
    const uint64_t parameterSize = KZEncodingGetSize(base->encoding);
    const uint64_t valueSize = KZEncodingGetSize(encoding);
    // A parameter never set up still counts one element.
    const uint32_t arrayCount = std::max(parameter->arrayCount, 1u);
    if (parameterSize != 0 && encoding == base->encoding) {
        parameter->writer(parameter, vulkanRenderer, bytes, static_cast<uint32_t>(valueSize),
                          std::min(count, arrayCount));
        return;
    }
    if (parameterSize != 0 && valueSize != 0 && typeCode(encoding) == typeCode(base->encoding) &&
        parameterSize * arrayCount >= valueSize * count) {
        parameter->writer(parameter, vulkanRenderer, bytes, static_cast<uint32_t>(valueSize), count);
        return;
    }
    if (parameterSize != 0 && count == 1) {
        // A buffer of the parameter's one element: the converted value is never read past its end.
        std::vector<uint8_t> converted(parameterSize);
        // A zero result from the conversion falls through to the report.
        if (KZNumberConvert(bytes, encoding, converted.data(), base->encoding) != 0) {
            parameter->writer(parameter, vulkanRenderer, converted.data(),
                              static_cast<uint32_t>(parameterSize), 1);
            return;
        }
    }
    QYReport(QYReportLevelError, 4984, 0, "Can't convert constant type for parameter '%s'", nameOf(base));
}

// Fills the parameter interface's slots with this file's functions and installs it on the
// parameter class.
void installParameterInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYShaderParameter());
    auto* slots = reinterpret_cast<QYShaderParameterInterface*>(interface);
    slots->disable = disableParameter;
    slots->setConstant = setConstant;
    slots->bindResource = QYVulkanTextureBind;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Handler for QYNewShaderParameter, called by QYVulkanShaderGetParameter for a name not yet in the
// dictionary; arrayCount starts at 1 so the writers always have an element. Returns 0 when init
// fails.
intptr_t newParameter(void*, KZSelector*, void* name) {
    void* parameter =
        QYShaderParameterInit(KZAlloc(QYVulkanShaderParameterClass(), 0), static_cast<KZString*>(name));
    if (parameter != nullptr) asParameter(static_cast<QYShaderParameter*>(parameter))->arrayCount = 1;
    return reinterpret_cast<intptr_t>(parameter);
}

// ---- reflection ----

// Reports only; the caller stores the new kind and function. A parameter without a kind yet, or
// one every binding ignores, takes any.
void checkKindAndFunction(QYVulkanShaderParameter* parameter, uint32_t kind, uint32_t function) {
    // A kind change of a resolved parameter only warns and a function change only reports; neither
    // is refused.
    const uint32_t oldKind = parameter->base.kind;
    if (oldKind != QYShaderParameterUnresolved && oldKind != QYShaderParameterDisabled && oldKind != kind)
        QYReport(QYReportLevelWarning, 4980, 0, "Changing shader parameter '%s' to type %d (was type %d).",
                 nameOf(&parameter->base), static_cast<int>(kind), static_cast<int>(oldKind));
    if (parameter->function != QYVulkanShaderFunctionNone && parameter->function != function)
        QYReport(QYReportLevelError, 4981, 0, "Shader parameter '%s' is already assigned to function %d.",
                 nameOf(&parameter->base), static_cast<int>(parameter->function));
}

// Creates the parameter in the root's dictionary when absent, so each reflected name gets one; the
// temporary string is released while the dictionary keeps the parameter.
QYVulkanShaderParameter* parameterNamed(QYVulkanShader* shader, const std::string& name) {
    KZString* text = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), name.c_str());
    QYVulkanShaderParameter* parameter = QYVulkanShaderGetParameter(shader, text);
    KZRelease(text);
    return parameter;
}

bool isMatrix(const QYVulkanReflectedType& type) {
    return (type.flags & QYVulkanReflectedFlagMatrix) != 0 || type.columns > 1;
}

// Makes a reflected block member a constant parameter of the stage with its set, binding, offset,
// size and writer. Only 32-bit float 3x3 and 4x4 matrices get transposing writers; other matrices
// keep writePlain after the report.
void setUpConstant(QYVulkanShaderParameter* parameter, uint32_t stage, const QYVulkanReflectedBlock& block,
                   const QYVulkanReflectedMember& member) {
    const QYVulkanReflectedType& type = member.type;
    checkKindAndFunction(parameter, QYShaderParameterConstant, stage);
    parameter->base.kind = QYShaderParameterConstant;
    parameter->base.encoding = QYVulkanShaderTypeEncoding(&type);
    parameter->function = stage;
    parameter->binding = block.binding;
    parameter->set = block.set;
    parameter->typeFlags = type.flags;
    parameter->typeField = type.field;
    parameter->writer = writePlain;
    if (isMatrix(type)) {
        if (type.baseType == QYVulkanReflectedFloat && type.width == 32 && type.vectorSize == 3 &&
            type.columns == 3)
            parameter->writer = writeMatrix3x3;
        else if (type.baseType == QYVulkanReflectedFloat && type.width == 32 && type.vectorSize == 4 &&
                 type.columns == 4)
            parameter->writer = writeMatrix4x4;
        else
            QYReport(QYReportLevelError, 4983, 0, "Shader Type %s is not supported.",
                     type.name != nullptr ? type.name : "");
    }
    parameter->offset = member.offset;
    parameter->paddedSize = member.size;
    // Non-arrays count one element with stride 0, so the writers fall back to the element size.
    parameter->arrayCount = type.arrayDimension != 0 ? type.arrayDimension : 1;
    parameter->arrayStride = type.arrayDimension != 0 ? type.arrayStride : 0;
    parameter->isStruct = (type.flags & QYVulkanReflectedFlagStruct) != 0 ? 1 : 0;
}

// Flattens nested structs into dotted names: a member "color" of a struct member "light" becomes
// the parameter "light.color". A struct member makes no parameter of its own.
void reflectMembers(QYVulkanShader* shader, uint32_t stage, const QYVulkanReflectedBlock& block,
                    const QYVulkanReflectedMember* members, uint32_t count, const std::string& parent) {
    for (uint32_t i = 0; i < count; i++) {
        const QYVulkanReflectedMember& member = members[i];
        const std::string name = parent.empty() ? std::string(member.name != nullptr ? member.name : "")
                                                : parent + "." + (member.name != nullptr ? member.name : "");
        if (member.type.baseType == QYVulkanReflectedStruct) {
            reflectMembers(shader, stage, block, member.members, member.memberCount, name);
            continue;
        }
        if (QYVulkanShaderParameter* parameter = parameterNamed(shader, name))
            setUpConstant(parameter, stage, block, member);
    }
}

// Computed in 64 bits so a size near UINT32_MAX does not wrap before the division; a size one
// above the alignment gives twice the alignment, a multiple stays as it is, and 0 stays 0.
uint32_t roundUpToConstantAlignment(uint32_t size) {
    return static_cast<uint32_t>((uint64_t{size} + QYVulkanUniformBlockAlignment - 1) /
                                 QYVulkanUniformBlockAlignment * QYVulkanUniformBlockAlignment);
}

void reportFull(const char* what, const char* name, uint32_t limit) {
    QYReport(QYReportLevelError, QYReportCodeLayoutFull, 0,
             "Shader parameter '%s' left unbound: a shader holds at most %d %s.", name != nullptr ? name : "",
             static_cast<int>(limit), what);
}

// The vertex stage fills the vertex table and every other stage the fragment table, then the
// members become parameters. A full table drops the block and its members, whose existing
// parameters stay unresolved unless another stage resolves them, and the commit then disables
// them.
void reflectBlock(QYVulkanShader* shader, uint32_t stage, const QYVulkanReflectedBlock& block) {
    QYVulkanShaderLayout& layout = shader->layout;
    QYVulkanUniformBlockEntry* entries =
        stage == QYVulkanShaderFunctionVertex ? layout.vertexBlocks : layout.fragmentBlocks;
    // A reference, so the increment below updates the layout's own count.
    uint8_t& count =
        stage == QYVulkanShaderFunctionVertex ? layout.vertexBlockCount : layout.fragmentBlockCount;
    if (count >= QYVulkanMaxUniformBlocks) {
        reportFull("uniform blocks per stage", block.name, QYVulkanMaxUniformBlocks);
        return;
    }
    entries[count++] = {block.binding, block.type.field, block.set, block.size,
                        roundUpToConstantAlignment(block.size)};
    reflectMembers(shader, stage, block, block.members, block.memberCount, std::string());
}

// Images of both stages share one table, and the entry is kept even when no parameter comes of it;
// a parameter named like the image becomes a resource parameter of this stage.
void reflectImage(QYVulkanShader* shader, uint32_t stage, const QYVulkanReflectedResource& image) {
    QYVulkanShaderLayout& layout = shader->layout;
    if (layout.imageCount >= QYVulkanMaxShaderResources) {
        reportFull("sampled images", image.name, QYVulkanMaxShaderResources);
        return;
    }
    layout.images[layout.imageCount++] = {image.binding, image.type.field, image.set};
    QYVulkanShaderParameter* parameter = parameterNamed(shader, image.name != nullptr ? image.name : "");
    if (parameter == nullptr) return;
    checkKindAndFunction(parameter, QYShaderParameterResource, stage);
    parameter->base.kind = QYShaderParameterResource;
    parameter->base.encoding = QYVulkanShaderResourceEncoding;
    parameter->function = stage;
    parameter->binding = image.binding;
    parameter->set = image.set;
    parameter->typeFlags = image.type.flags;
    parameter->typeField = image.type.field;
}

// Records the sampler and links it to the image parameter named by the text before the first
// "Sampler"; a name without "Sampler" is used whole. The kind is not set here, so a parameter that
// no image resolved stays unresolved.
void reflectSampler(QYVulkanShader* shader, uint32_t stage, const QYVulkanReflectedResource& sampler) {
    QYVulkanShaderLayout& layout = shader->layout;
    if (layout.samplerCount >= QYVulkanMaxShaderResources) {
        reportFull("samplers", sampler.name, QYVulkanMaxShaderResources);
        return;
    }
    layout.samplers[layout.samplerCount++] = {sampler.binding, sampler.type.field, sampler.set};
    // "diffuseSampler" belongs to the image "diffuse".
    std::string name = sampler.name != nullptr ? sampler.name : "";
    const size_t cut = name.find("Sampler");
    if (cut != std::string::npos) name.resize(cut);
    QYVulkanShaderParameter* parameter = parameterNamed(shader, name);
    if (parameter == nullptr) return;
    checkKindAndFunction(parameter, QYShaderParameterResource, stage);
    parameter->samplerBinding = sampler.binding;
    parameter->samplerSet = sampler.set;
    parameter->hasSampler = 1;
}

// ---- commit ----

VkResult createStage(KZString* program, QYVkDevice* device, VkShaderStageFlagBits stage, const char* entry,
                     VkPipelineShaderStageCreateInfo* out) {
    VkShaderModule module = VK_NULL_HANDLE;
    const VkResult result = QYVulkanShaderCreateModule(program, device, &module);
    if (result != VK_SUCCESS) return result;
    *out = VkPipelineShaderStageCreateInfo{};
    out->sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    out->stage = stage;
    out->module = module;
    out->pName = entry;
    return VK_SUCCESS;
}

void reflectProgram(QYVulkanShader* shader, KZString* program, uint32_t stage) {
    QYVulkanShaderReflect(shader, KZStringGetCStringPtr(program),
                          static_cast<size_t>(KZStringGetByteLength(program)), stage);
}

// Before the programs are reflected again every parameter is unresolved: one that the new
// programs no longer declare is then disabled by the commit instead of keeping the place (input
// location, block, binding) it had in the old ones.
int32_t unresolveParameter(void*, void* object, void*) {
    // Also clears the stage, sampler link and vertex format, so reflection sets them afresh.
    auto* parameter = static_cast<QYVulkanShaderParameter*>(object);
    parameter->base.kind = QYShaderParameterUnresolved;
    parameter->function = 0;
    parameter->hasSampler = 0;
    parameter->format = 0;
    return 0;
}

// Step 1 of the commit, GPU lock held: the programs changed.
void rebuild(QYVulkanShader* shader) {
    QYShader* base = &shader->base;
    QYVkDevice* device = vkDeviceOf(&base->base);
    auto* stages = QYVkShaderStagesInit(KZAlloc(QYVkShaderStagesClass(), 0), device);
    const char* vertexEntry = entryName(base->vertexEntryPoint);
    const char* fragmentEntry = entryName(base->fragmentEntryPoint);
    // The fragment module is tried only after the vertex one succeeded; any failure leaves
    // stageCount 0.
    bool built = stages != nullptr;
    if (built) {
        VkResult result = createStage(base->vertexSource, device, VK_SHADER_STAGE_VERTEX_BIT, vertexEntry,
                                      &stages->stages[0]);
        if (result != VK_SUCCESS) {
            QYReport(QYReportLevelError, 4950, 0, "Failed to create vertex shader module '%s'. (error %d)",
                     vertexEntry, result);
            built = false;
        } else {
            result = createStage(base->fragmentSource, device, VK_SHADER_STAGE_FRAGMENT_BIT, fragmentEntry,
                                 &stages->stages[1]);
            if (result != VK_SUCCESS) {
                QYReport(QYReportLevelError, 4950, 0,
                         "Failed to create fragment shader module '%s'. (error %d)", fragmentEntry, result);
                built = false;
            }
        }
        // A pipeline is made only from both stages.
        stages->stageCount = built ? 2 : 0;
    }
    // The old stages are replaced even when the build failed.
    KZRelease(shader->stages);
    shader->stages = stages;
    // Cleared before reflection refills it; after a failed build it stays empty and the pipeline
    // layout gets no bindings.
    shader->layout = QYVulkanShaderLayout{};
    if (base->parameters != nullptr) {
        KZForeachKeyAndObject(base->parameters, unresolveParameter, nullptr);
        base->parametersChanged = true;
    }
    // Only programs whose modules were created, and so passed the structural check, are reflected.
    if (built) {
        reflectProgram(shader, base->vertexSource, QYVulkanShaderFunctionVertex);
        reflectProgram(shader, base->fragmentSource, QYVulkanShaderFunctionFragment);
    }
    // pipelineLayout is null when its allocation failed in QYVulkanShaderInit.
    if (shader->pipelineLayout != nullptr)
        QYVulkanPipelineLayoutBuild(shader->pipelineLayout, &shader->layout);
    QYGraphicsResourceDidUpload(&base->base);
    // A fresh, empty list, so states made for the old stages and layout are not reused.
    KZRelease(shader->pipelineStates);
    shader->pipelineStates = static_cast<KZArray*>(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    // Cleared even after a failure, so the same programs are not rebuilt until something sets it
    // again.
    base->needsRebuild = false;
}

void finalizeShader(void* object) {
    auto* shader = static_cast<QYVulkanShader*>(object);
    shader->stages = static_cast<QYVkShaderStages*>(KZRelease(shader->stages));
    shader->pipelineLayout = static_cast<QYVulkanPipelineLayout*>(KZRelease(shader->pipelineLayout));
    shader->pipelineStates = static_cast<KZArray*>(KZRelease(shader->pipelineStates));
}

// Installs the commit slot and the QYNewShaderParameter handler that QYVulkanShaderGetParameter
// calls.
void installShaderInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    reinterpret_cast<QYGraphicsResourceInterface*>(interface)->commit = QYVulkanShaderCommit;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    KZInstallMsgHandler(cls, QYNewShaderParameter(), newParameter);
}

// ---- pipeline layout ----

void finalizePipelineLayout(void* object) {
    // The Vulkan handles are destroyed first, while the device reference they need is still held.
    auto* layout = static_cast<QYVulkanPipelineLayout*>(object);
    QYVulkanPipelineLayoutRelease(layout);
    layout->device = static_cast<QYVkDevice*>(KZRelease(layout->device));
}

VkDescriptorSetLayoutBinding bindingOf(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stage) {
    VkDescriptorSetLayoutBinding out{};
    out.binding = binding;
    out.descriptorType = type;
    out.descriptorCount = 1;
    out.stageFlags = stage;
    return out;
}

// An empty list gives a layout without bindings, which is how set 0 exists when the vertex stage
// has no blocks.
VkResult createSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings,
                         VkDescriptorSetLayout* out) {
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.empty() ? nullptr : bindings.data();
    return vkCreateDescriptorSetLayout(device, &info, nullptr, out);
}

} // namespace

KZClass* QYVulkanShaderClass() {
    static const KZClassDefinition definition{"QYVulkanShader", QYShaderClass,  sizeof(QYVulkanShader), 0,
                                              nullptr,          finalizeShader, installShaderInterfaces};
    return KZGetLazyClass(&shaderClass, definition);
}

KZClass* QYVulkanShaderParameterClass() {
    static const KZClassDefinition definition{"QYVulkanShaderParameter",
                                              QYShaderParameterClass,
                                              sizeof(QYVulkanShaderParameter),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installParameterInterfaces};
    return KZGetLazyClass(&parameterClass, definition);
}

KZClass* QYVulkanPipelineLayoutClass() {
    static const KZClassDefinition definition{
        "QYVulkanPipelineLayout", KZObjectClass, sizeof(QYVulkanPipelineLayout), 0, nullptr,
        finalizePipelineLayout,   nullptr};
    return KZGetLazyClass(&pipelineLayoutClass, definition);
}

// Takes ownership of object: with a missing or non-Vulkan device it is released and null returned.
// The pipeline layout retains the Vk device so it can destroy its handles later.
QYVulkanShader* QYVulkanShaderInit(void* object, QYGraphicsDevice* device) {
    if (object == nullptr) return nullptr;
    if (device == nullptr || !KZ_CHECK_KIND_OF_CLASS(device, QYVulkanGraphicsDeviceClass())) {
        KZRelease(object);
        return nullptr;
    }
    auto* shader = reinterpret_cast<QYVulkanShader*>(QYShaderInit(object, device));
    if (shader == nullptr) return nullptr;
    auto* layout = static_cast<QYVulkanPipelineLayout*>(KZInit(KZAlloc(QYVulkanPipelineLayoutClass(), 0)));
    if (layout != nullptr)
        layout->device = static_cast<QYVkDevice*>(KZRetain(vkDeviceOf(&shader->base.base)));
    shader->pipelineLayout = layout;
    shader->pipelineStates = static_cast<KZArray*>(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    return shader;
}

void* QYVulkanGraphicsDeviceNewShader(QYGraphicsDevice* device) {
    return QYVulkanShaderInit(KZAlloc(QYVulkanShaderClass(), 0), device);
}

// A derived shader commits its source instead. Under the GPU lock, work happens only when the
// update stamp is ahead: a rebuild if the programs changed, then disabling what is still
// unresolved. The stamp is read before the lock is released.
uint64_t QYVulkanShaderCommit(QYGraphicsResource* resource) {
    auto* shader = reinterpret_cast<QYVulkanShader*>(resource);
    if (shader->base.source != nullptr) return QYGraphicsResourceCommit(&shader->base.source->base);
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        if (shader->base.needsRebuild) rebuild(shader);
        if (shader->base.parametersChanged) {
            // After rebuild, so parameters the new programs no longer declare are disabled.
            QYShaderDisableUnresolvedParameters(&shader->base);
            shader->base.parametersChanged = false;
        }
        resource->commitStamp = resource->updateStamp;
    }
    const uint64_t stamp = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return stamp;
}

// Turns one stage's vertex inputs (vertex stage only), uniform blocks, images and samplers into
// parameters and layout entries, in that order; a reflection that cannot be created leaves the
// stage with nothing.
void QYVulkanShaderReflect(QYVulkanShader* shader, const void* bytes, size_t length, uint32_t stage) {
    QYVulkanReflection* reflection = QYVulkanReflectionCreate(bytes, length, stage);
    if (reflection == nullptr) return; // reported (E4951)
    if (stage == QYVulkanShaderFunctionVertex) {
        const uint32_t inputs = QYVulkanReflectionGetInputCount(reflection);
        for (uint32_t i = 0; i < inputs; i++) {
            const QYVulkanReflectedInput* input = QYVulkanReflectionGetInput(reflection, i);
            QYVulkanShaderParameter* parameter =
                parameterNamed(shader, input->name != nullptr ? input->name : "");
            if (parameter == nullptr) continue;
            checkKindAndFunction(parameter, QYShaderParameterVertexInput, QYVulkanShaderFunctionVertex);
            parameter->base.kind = QYShaderParameterVertexInput;
            parameter->base.encoding = QYVulkanShaderTypeEncoding(&input->type);
            parameter->function = QYVulkanShaderFunctionVertex;
            parameter->typeFlags = input->type.flags;
            parameter->typeField = input->type.field;
            // VK_FORMAT_R32_UINT to VK_FORMAT_R32G32B32A32_SFLOAT are Vulkan's 32-bit-component
            // formats, whose enum values fit the uint8_t field; any other format is stored as 0.
            parameter->format =
                input->format >= VK_FORMAT_R32_UINT && input->format <= VK_FORMAT_R32G32B32A32_SFLOAT
                    ? static_cast<uint8_t>(input->format)
                    : 0;
            // The Location decoration: the reflected order is not the declaration order.
            parameter->location = input->location;
        }
    }
    for (uint32_t i = 0, count = QYVulkanReflectionGetBlockCount(reflection); i < count; i++)
        reflectBlock(shader, stage, *QYVulkanReflectionGetBlock(reflection, i));
    // Images come before samplers, so reflectSampler finds this stage's image parameters already
    // resolved.
    for (uint32_t i = 0, count = QYVulkanReflectionGetImageCount(reflection); i < count; i++)
        reflectImage(shader, stage, *QYVulkanReflectionGetImage(reflection, i));
    for (uint32_t i = 0, count = QYVulkanReflectionGetSamplerCount(reflection); i < count; i++)
        reflectSampler(shader, stage, *QYVulkanReflectionGetSampler(reflection, i));
    QYVulkanReflectionDestroy(reflection);
}

// Finds the parameter by name in the root's dictionary or creates it through the
// QYNewShaderParameter handler; the creation's reference is released once the dictionary holds it.
// Null without a root, a name or a dictionary.
QYVulkanShaderParameter* QYVulkanShaderGetParameter(QYVulkanShader* shader, KZString* name) {
    QYVulkanShader* root = rootOf(shader);
    if (root == nullptr || name == nullptr || root->base.parameters == nullptr) return nullptr;
    if (void* found = KZDictionaryGetObject(root->base.parameters, name))
        return static_cast<QYVulkanShaderParameter*>(found);
    KZMsgHandler* handler = KZGetMsgHandler(root, QYNewShaderParameter());
    void* parameter = reinterpret_cast<void*>(handler->method(root, QYNewShaderParameter(), name));
    if (parameter == nullptr) return nullptr;
    KZDictionarySetObject(root->base.parameters, name, parameter);
    KZRelease(parameter);
    // So that a parameter no stage resolves ends up ignored at this commit.
    root->base.parametersChanged = true;
    return static_cast<QYVulkanShaderParameter*>(parameter);
}

const QYVulkanShaderLayout* QYVulkanShaderGetLayout(QYVulkanShader* shader) {
    QYVulkanShader* root = rootOf(shader);
    return root != nullptr ? &root->layout : nullptr;
}

QYVulkanPipelineLayout* QYVulkanShaderGetPipelineLayout(QYVulkanShader* shader) {
    QYVulkanShader* root = rootOf(shader);
    return root != nullptr ? root->pipelineLayout : nullptr;
}

QYVkShaderStages* QYVulkanShaderGetStages(QYVulkanShader* shader) {
    QYVulkanShader* root = rootOf(shader);
    return root != nullptr ? root->stages : nullptr;
}

KZArray* QYVulkanShaderGetPipelineStates(QYVulkanShader* shader) {
    QYVulkanShader* root = rootOf(shader);
    return root != nullptr ? root->pipelineStates : nullptr;
}

// module is nulled first so every failure leaves it null. The byte length must cover the header
// and be a multiple of 4, so a 22-byte program fails; the copy into words gives an aligned buffer,
// and the magic and the structural check run before the driver sees the code.
VkResult QYVulkanShaderCreateModule(KZString* program, QYVkDevice* device, VkShaderModule* module) {
    *module = VK_NULL_HANDLE;
    const int64_t length = program != nullptr ? KZStringGetByteLength(program) : 0;
    if (length < static_cast<int64_t>(QYVulkanSPIRVHeaderBytes) || length % 4 != 0)
        return VK_ERROR_INITIALIZATION_FAILED;
    // Vulkan reads the program as aligned words.
    std::vector<uint32_t> words(static_cast<size_t>(length) / 4);
    std::memcpy(words.data(), KZStringGetCStringPtr(program), static_cast<size_t>(length));
    if (words[0] != QYVulkanSPIRVMagic) return VK_ERROR_INITIALIZATION_FAILED;
    // Programs come from files: the driver gets only modules whose structure holds together.
    if (!QYVulkanCheckSPIRVModule(words.data(), words.size())) return VK_ERROR_INITIALIZATION_FAILED;
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = static_cast<size_t>(length);
    info.pCode = words.data();
    return vkCreateShaderModule(device->device, &info, nullptr, module);
}

// Gives encodings to 32-bit float scalars and 2- to 4-component vectors, 64-bit float scalars,
// 32-bit float 3x3 and 4x4 matrices, int and uint scalars of 8 to 64 bits, and int and uint
// vectors of 2 to 4 components; everything else is reported and gets 0.
KZEncoding QYVulkanShaderTypeEncoding(const QYVulkanReflectedType* type) {
    const uint32_t n = type->vectorSize;
    const bool matrix = isMatrix(*type);
    if (type->baseType == QYVulkanReflectedFloat && !matrix) {
        if (n == 1 && type->width == 32) return 0x18000001;
        if (n == 1 && type->width == 64) return 0x19000001;
        if (n >= 2 && n <= 4 && type->width == 32) return 0x18000000 + n;
    } else if (type->baseType == QYVulkanReflectedFloat && type->width == 32) {
        if (n == 3 && type->columns == 3) return 0x98003004;
        if (n == 4 && type->columns == 4) return 0x98004004;
    } else if ((type->baseType == QYVulkanReflectedInt || type->baseType == QYVulkanReflectedUInt) &&
               !matrix) {
        if (n == 1 && (type->width == 8 || type->width == 16 || type->width == 32 || type->width == 64)) {
            // The element code is the byte width plus 263 or 271, masked to 7 bits: a 32-bit int
            // gives (4 + 263) & 0x7F = 11, a 32-bit uint (4 + 271) & 0x7F = 19.
            const uint32_t element =
                (type->width / 8 + (type->baseType == QYVulkanReflectedInt ? 263u : 271u)) & 0x7F;
            return KZEncode(element, 1);
        }
        // Int and uint vectors take this encoding whatever their width.
        if (n >= 2 && n <= 4) return 0x0B000000 + n;
    }
    QYReport(QYReportLevelError, 4982, 0, "Shader Type '%s' is not supported.",
             type->name != nullptr ? type->name : "");
    return 0;
}

// Destroys the previous handles, then builds set 0 from the vertex blocks and set 1 from the
// fragment blocks, images and samplers, one descriptor per binding. counts gets the clamped totals
// at fixed slots, slot 6 being fragment blocks plus images. On a Vulkan failure the failing handle
// is nulled, the error reported and false returned; handles made before it stay until the next
// release.
bool QYVulkanPipelineLayoutBuild(QYVulkanPipelineLayout* layout, const QYVulkanShaderLayout* shaderLayout) {
    QYVulkanPipelineLayoutRelease(layout);
    std::memset(layout->counts, 0, sizeof layout->counts);
    if (layout->device == nullptr) return false;
    const VkDevice device = layout->device->device;
    // Clamped to the table sizes, so the table reads and the uint8_t counts stay in range.
    const uint32_t vertexBlocks =
        std::min<uint32_t>(shaderLayout->vertexBlockCount, QYVulkanMaxUniformBlocks);
    const uint32_t fragmentBlocks =
        std::min<uint32_t>(shaderLayout->fragmentBlockCount, QYVulkanMaxUniformBlocks);
    const uint32_t images = std::min<uint32_t>(shaderLayout->imageCount, QYVulkanMaxShaderResources);
    const uint32_t samplers = std::min<uint32_t>(shaderLayout->samplerCount, QYVulkanMaxShaderResources);
    std::vector<VkDescriptorSetLayoutBinding> vertex;
    for (uint32_t i = 0; i < vertexBlocks; i++)
        vertex.push_back(bindingOf(shaderLayout->vertexBlocks[i].binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                   VK_SHADER_STAGE_VERTEX_BIT));
    std::vector<VkDescriptorSetLayoutBinding> fragment;
    for (uint32_t i = 0; i < fragmentBlocks; i++)
        fragment.push_back(bindingOf(shaderLayout->fragmentBlocks[i].binding,
                                     VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_FRAGMENT_BIT));
    for (uint32_t i = 0; i < images; i++)
        fragment.push_back(bindingOf(shaderLayout->images[i].binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                     VK_SHADER_STAGE_FRAGMENT_BIT));
    for (uint32_t i = 0; i < samplers; i++)
        fragment.push_back(bindingOf(shaderLayout->samplers[i].binding, VK_DESCRIPTOR_TYPE_SAMPLER,
                                     VK_SHADER_STAGE_FRAGMENT_BIT));
    layout->counts[1] = static_cast<uint8_t>(vertexBlocks);
    layout->counts[3] = static_cast<uint8_t>(fragmentBlocks);
    layout->counts[4] = static_cast<uint8_t>(fragmentBlocks);
    layout->counts[5] = static_cast<uint8_t>(images);
    layout->counts[6] = static_cast<uint8_t>(fragmentBlocks + images);
    layout->counts[7] = static_cast<uint8_t>(samplers);

    // Set 0 is always the vertex stage's, even empty, so fragment resources are set 1 as reflected.
    VkResult result = createSetLayout(device, vertex, &layout->setLayouts[0]);
    if (result != VK_SUCCESS) {
        layout->setLayouts[0] = VK_NULL_HANDLE;
        QYReport(QYReportLevelError, 4881, 0,
                 "Failed to create a vertex stage descriptor set layout. (error %d)", result);
        return false;
    }
    layout->setLayoutCount = 1;
    // With no fragment resources there is a single set layout.
    if (!fragment.empty()) {
        result = createSetLayout(device, fragment, &layout->setLayouts[1]);
        if (result != VK_SUCCESS) {
            layout->setLayouts[1] = VK_NULL_HANDLE;
            QYReport(QYReportLevelError, 4882, 0, "Failed to create a fragment shader set layout. (error %d)",
                     result);
            return false;
        }
        layout->setLayoutCount = 2;
    }
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = layout->setLayoutCount;
    info.pSetLayouts = layout->setLayouts;
    result = vkCreatePipelineLayout(device, &info, nullptr, &layout->layout);
    if (result != VK_SUCCESS) {
        layout->layout = VK_NULL_HANDLE;
        QYReport(QYReportLevelError, 4883, 0, "Failed to a graphics pipeline layout. (error %d)", result);
        return false;
    }
    return true;
}

// Destroys the pipeline layout and every set layout and nulls each handle, so a second call
// destroys nothing; without a device it does nothing.
void QYVulkanPipelineLayoutRelease(QYVulkanPipelineLayout* layout) {
    if (layout == nullptr || layout->device == nullptr) return;
    const VkDevice device = layout->device->device;
    if (layout->layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, layout->layout, nullptr);
    layout->layout = VK_NULL_HANDLE;
    for (VkDescriptorSetLayout& setLayout : layout->setLayouts) {
        if (setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        setLayout = VK_NULL_HANDLE;
    }
    layout->setLayoutCount = 0;
}

const VkDescriptorSetLayout* QYVulkanPipelineLayoutGetSetLayouts(QYVulkanPipelineLayout* layout,
                                                                 uint32_t* count) {
    // count gets 0 for a null layout.
    if (count != nullptr) *count = layout != nullptr ? layout->setLayoutCount : 0;
    return layout != nullptr ? layout->setLayouts : nullptr;
}

VkPipelineLayout QYVulkanPipelineLayoutGetHandle(QYVulkanPipelineLayout* layout) {
    return layout != nullptr ? layout->layout : VK_NULL_HANDLE;
}

// Commits the texture once per frame token serial, when its last used serial is older than the
// token's, after any async task on it finishes; without a token it commits on every bind. The
// image view and sampler are written only for fragment-stage parameters, matching
// QYVulkanPipelineLayoutBuild, which puts images and samplers in the fragment set.
void QYVulkanTextureBind(QYShaderParameter* base, QYRenderer* renderer, void* value) {
    if (base == nullptr || base->kind != QYShaderParameterResource || value == nullptr || renderer == nullptr)
        return;
    if (!KZIsKindOfClass(value, QYVulkanTextureClass()) ||
        !KZIsKindOfClass(renderer, QYVulkanRendererClass()))
        return;
    QYVulkanShaderParameter* parameter = asParameter(base);
    auto* vulkanRenderer = reinterpret_cast<QYVulkanRenderer*>(renderer);
    auto* texture = static_cast<QYVulkanTexture*>(value);
    QYGraphicsResource* resource = &texture->base.base;
    // Textures are counted only while the renderer's statistics are not paused.
    if (renderer->pauseCount == 0) renderer->currentStatistics.textures++;
    QYResidencyToken* token = vulkanRenderer->frameToken;
    if (token == nullptr || resource->lastUsedSerial < token->serial) {
        // Marking the texture used lets later binds in the same frame skip the commit.
        if (token != nullptr) QYGraphicsResourceMarkUsed(resource, token->serial);
        QYGraphicsResourceWaitForAsyncTask(resource);
        QYGraphicsResourceCommit(resource);
    }
    QYGraphicsResourceLockForGPU(resource);
    if (parameter->function == QYVulkanShaderFunctionFragment) {
        const QYVulkanResourceBinding binding{parameter->binding, parameter->set, parameter->samplerBinding,
                                              parameter->samplerSet, parameter->hasSampler};
        QYVulkanRendererWriteImageSampler(vulkanRenderer, &binding, QYVulkanTextureGetImageView(texture),
                                          QYVulkanTextureGetSampler(texture));
    }
    QYGraphicsResourceUnlockGPU(resource);
}
