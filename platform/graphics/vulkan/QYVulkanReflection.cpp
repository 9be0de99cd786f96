// The reflection adapter over SPIRV-Cross's C API. Everything the shader reads is copied out of
// SPIRV-Cross's context into records owned by the reflection, so the context lives only while one
// program is reflected. SPIRV-Cross trusts its input, so a module reaches it only after the header
// and structural checks; any failure on the way ends the reflection with one E4951.
#include "platform/graphics/vulkan/QYVulkanReflection.h"

#include "platform/QYReport.h"
#include "platform/graphics/vulkan/QYVulkanSPIRVCheck.h"
#include "runtime/KZDiagnostics.h"

#include <spirv_cross_c.h>
#include <volk.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Each record handed out by the getters below lives here, in vectors sized once before filling.
// The deques give stable addresses to the strings and member arrays those records point into,
// because appending at a deque's back never moves earlier elements.
struct QYVulkanReflection {
    // Filled only when the reflected stage is 1; for any other stage it stays empty.
    std::vector<QYVulkanReflectedInput> inputs;
    std::vector<QYVulkanReflectedBlock> blocks;
    // Separate images and separate samplers, read as two lists; reflect reads no other resource
    // kind.
    std::vector<QYVulkanReflectedResource> images;
    std::vector<QYVulkanReflectedResource> samplers;
    // Stable storage behind the records' pointers.
    std::deque<std::string> strings;
    // One vector per struct that readMembers walks, nested structs included, so each member's
    // members pointer stays valid while deeper levels append their own lists.
    std::deque<std::vector<QYVulkanReflectedMember>> memberLists;
};

namespace {

// Struct nesting deeper than any real program, so a crafted module cannot run the stack out.
constexpr uint32_t maxStructDepth = 16;

// Walks one SPIRV-Cross compiler's resources and writes plain records into the reflection; each
// read stops at the first failing call.
class Reader {
public:
    Reader(spvc_compiler compiler, QYVulkanReflection* reflection) : compiler_(compiler), out_(reflection) {}

    // False once a SPIRV-Cross call failed; `failure` then holds its code.
    bool readInputs(spvc_resources resources);
    bool readBlocks(spvc_resources resources);
    bool readResources(spvc_resources resources, spvc_resource_type kind,
                       std::vector<QYVulkanReflectedResource>& list);
    // Zero is SPVC_SUCCESS; fail() stores the failing code here and reflect returns it unchanged.
    int32_t failure = 0;

private:
    // Copies the text into the reflection, so the pointer outlives the SPIRV-Cross context; a null
    // name becomes an empty string rather than a null pointer.
    const char* keep(const char* text) {
        out_->strings.emplace_back(text != nullptr ? text : "");
        return out_->strings.back().c_str();
    }
    // Returns false so a caller can record the code and bail out in one statement.
    bool fail(spvc_result result) {
        failure = result;
        return false;
    }
    bool describe(spvc_type_id id, QYVulkanReflectedType* type);
    bool hasMemberOffsets(spvc_type handle, uint32_t depth);
    bool readMembers(spvc_type_id structId, uint32_t baseOffset, uint32_t structSize, uint32_t depth,
                     const QYVulkanReflectedMember** members, uint32_t* count);

    spvc_compiler compiler_;
    QYVulkanReflection* out_;
};

// Width picks the sized spelling: an int of width 16 gives "int16", and any width other than 64,
// 16 or 8 falls back to "int". Floats fall back to "float" for every width except 64 and 16.
const char* baseTypeName(uint32_t baseType, uint32_t width) {
    switch (baseType) {
    case QYVulkanReflectedBool:
        return "bool";
    case QYVulkanReflectedInt:
        return width == 64 ? "int64" : width == 16 ? "int16" : width == 8 ? "int8" : "int";
    case QYVulkanReflectedUInt:
        return width == 64 ? "uint64" : width == 16 ? "uint16" : width == 8 ? "uint8" : "uint";
    case QYVulkanReflectedFloat:
        return width == 64 ? "double" : width == 16 ? "half" : "float";
    case QYVulkanReflectedImage:
        return "texture";
    case QYVulkanReflectedSampler:
        return "sampler";
    default:
        return "unknown";
    }
}

// GLSL's spelling: float, vec3, mat4, mat2x3, ivec2, dvec4, ...
std::string typeName(const QYVulkanReflectedType& type, const char* structName) {
    // The base name is replaced for structs, vectors and matrices. For example, a 32-bit float
    // with 3 columns and vectorSize 4 becomes "mat3x4", and with 4 and 4 it becomes "mat4". A
    // 16-bit float vector of 3 becomes "f16vec3".
    std::string name = baseTypeName(type.baseType, type.width);
    if (type.baseType == QYVulkanReflectedStruct) {
        name = std::string("struct ") + (structName != nullptr && structName[0] != '\0' ? structName : "?");
    } else if (type.columns > 1 || type.vectorSize > 1) {
        std::string prefix;
        if (type.baseType == QYVulkanReflectedInt) prefix = "i";
        if (type.baseType == QYVulkanReflectedUInt) prefix = "u";
        if (type.baseType == QYVulkanReflectedBool) prefix = "b";
        if (type.baseType == QYVulkanReflectedFloat && type.width == 64) prefix = "d";
        if (type.baseType == QYVulkanReflectedFloat && type.width == 16) prefix = "f16";
        if (type.columns > 1) {
            name = prefix + "mat" + std::to_string(type.columns);
            if (type.vectorSize != type.columns) name += "x" + std::to_string(type.vectorSize);
        } else {
            name = prefix + "vec" + std::to_string(type.vectorSize);
        }
    }
    // Only the outermost dimension is spelled, so an array of 8 vec4 reads "vec4[8]".
    if (type.arrayDimension != 0) name += "[" + std::to_string(type.arrayDimension) + "]";
    return name;
}

// Sized integer and float kinds collapse into one kind; describe keeps the width apart. Every base
// type not listed here becomes Unknown.
uint32_t baseTypeOf(spvc_basetype base) {
    switch (base) {
    case SPVC_BASETYPE_BOOLEAN:
        return QYVulkanReflectedBool;
    case SPVC_BASETYPE_INT8:
    case SPVC_BASETYPE_INT16:
    case SPVC_BASETYPE_INT32:
    case SPVC_BASETYPE_INT64:
        return QYVulkanReflectedInt;
    case SPVC_BASETYPE_UINT8:
    case SPVC_BASETYPE_UINT16:
    case SPVC_BASETYPE_UINT32:
    case SPVC_BASETYPE_UINT64:
        return QYVulkanReflectedUInt;
    case SPVC_BASETYPE_FP16:
    case SPVC_BASETYPE_FP32:
    case SPVC_BASETYPE_FP64:
        return QYVulkanReflectedFloat;
    case SPVC_BASETYPE_STRUCT:
        return QYVulkanReflectedStruct;
    case SPVC_BASETYPE_IMAGE:
        return QYVulkanReflectedImage;
    case SPVC_BASETYPE_SAMPLER:
        return QYVulkanReflectedSampler;
    default:
        return QYVulkanReflectedUnknown;
    }
}

// Only 32-bit scalars and vectors of integers and floats have a vertex-input format here.
uint32_t inputFormat(const QYVulkanReflectedType& type) {
    // Matrices, arrays, widths other than 32 and vectors wider than 4 have no single vertex format
    // and return undefined.
    if (type.width != 32 || type.columns != 1 || type.arrayDimension != 0 || type.vectorSize < 1 ||
        type.vectorSize > 4)
        return VK_FORMAT_UNDEFINED;
    // Vulkan orders the 32-bit formats as UINT, SINT, SFLOAT for each component count, three
    // apart. A float vec3 steps twice from R32_UINT to R32G32B32_UINT, then adds 2 to reach
    // R32G32B32_SFLOAT.
    const uint32_t first = VK_FORMAT_R32_UINT + 3 * (type.vectorSize - 1);
    switch (type.baseType) {
    case QYVulkanReflectedUInt:
        return first;
    case QYVulkanReflectedInt:
        return first + 1;
    case QYVulkanReflectedFloat:
        return first + 2;
    default:
        return VK_FORMAT_UNDEFINED;
    }
}

// Fills the record from a fresh zero state. It stores the type id in field so readMembers can
// later revisit a struct member's type, and it builds the display name last, once every count is
// known.
bool Reader::describe(spvc_type_id id, QYVulkanReflectedType* type) {
    spvc_type handle = spvc_compiler_get_type_handle(compiler_, id);
    if (handle == nullptr) return fail(SPVC_ERROR_INVALID_ARGUMENT);
    *type = {};
    type->field = id;
    type->baseType = baseTypeOf(spvc_type_get_basetype(handle));
    // The range test treats Bool through Float as the numeric kinds, so it relies on the order of
    // those enum values.
    const bool numeric = type->baseType >= QYVulkanReflectedBool && type->baseType <= QYVulkanReflectedFloat;
    type->width = numeric ? spvc_type_get_bit_width(handle) : 0;
    type->vectorSize = spvc_type_get_vector_size(handle);
    type->columns = spvc_type_get_columns(handle);
    const unsigned dimensions = spvc_type_get_num_array_dimensions(handle);
    if (dimensions != 0) {
        // SPIRV-Cross lists the innermost dimension first; the declared (outermost) one is last.
        // A dimension sized by a specialization constant counts as one element.
        const unsigned outer = dimensions - 1;
        type->arrayDimension = spvc_type_array_dimension_is_literal(handle, outer)
                                   ? spvc_type_get_array_dimension(handle, outer)
                                   : 1;
        type->flags |= QYVulkanReflectedFlagArray;
    }
    // Tests run in order and the first match wins. A matrix gets both Matrix and Vector, a vector
    // gets Vector, and only a numeric value with neither gets Scalar. The Array flag set above is
    // kept alongside any of them.
    if (type->baseType == QYVulkanReflectedStruct) {
        type->flags |= QYVulkanReflectedFlagStruct;
    } else if (type->baseType == QYVulkanReflectedImage) {
        type->flags |= QYVulkanReflectedFlagExternalImage;
    } else if (type->baseType == QYVulkanReflectedSampler) {
        type->flags |= QYVulkanReflectedFlagExternalSampler;
    } else if (type->columns > 1) {
        type->flags |= QYVulkanReflectedFlagMatrix | QYVulkanReflectedFlagVector;
    } else if (type->vectorSize > 1) {
        type->flags |= QYVulkanReflectedFlagVector;
    } else if (numeric) {
        type->flags |= QYVulkanReflectedFlagScalar;
    }
    // The struct name is looked up on the base type id, not on the handle's own id.
    const char* structName = type->baseType == QYVulkanReflectedStruct
                                 ? spvc_compiler_get_name(compiler_, spvc_type_get_base_type_id(handle))
                                 : nullptr;
    // typeName returns a temporary, so its text is copied into the reflection before the pointer
    // is stored.
    type->name = keep(typeName(*type, structName).c_str());
    return true;
}

// SPIRV-Cross reads a member's Offset (and matrix stride) from a record sized by the highest member
// decorated, unchecked: every member of the block, nested structs included, must carry an Offset
// before SPIRV-Cross measures the block.
bool Reader::hasMemberOffsets(spvc_type handle, uint32_t depth) {
    // Too deep a nesting and a missing type both count as invalid SPIR-V, which ends the whole
    // reflection.
    if (handle == nullptr || depth > maxStructDepth) return fail(SPVC_ERROR_INVALID_SPIRV);
    const spvc_type_id structId = spvc_type_get_base_type_id(handle);
    const unsigned memberCount = spvc_type_get_num_member_types(handle);
    for (unsigned i = 0; i < memberCount; i++) {
        // The first member without an Offset rejects the block before SPIRV-Cross is asked for its
        // size.
        if (!spvc_compiler_has_member_decoration(compiler_, structId, i, SpvDecorationOffset))
            return fail(SPVC_ERROR_INVALID_SPIRV);
        spvc_type member = spvc_compiler_get_type_handle(compiler_, spvc_type_get_member_type(handle, i));
        if (member == nullptr) return fail(SPVC_ERROR_INVALID_ARGUMENT);
        // Only struct members are descended into, one level deeper each time, so the depth bound
        // caps the recursion.
        if (spvc_type_get_basetype(member) == SPVC_BASETYPE_STRUCT && !hasMemberOffsets(member, depth + 1))
            return false;
    }
    return true;
}

// Builds a member tree with absolute offsets. For example, a nested struct at offset 16 whose
// member sits at 4 within it yields a member at offset 20. The members and count out-parameters
// are cleared first, so a failure leaves them empty.
bool Reader::readMembers(spvc_type_id structId, uint32_t baseOffset, uint32_t structSize, uint32_t depth,
                         const QYVulkanReflectedMember** members, uint32_t* count) {
    *members = nullptr;
    *count = 0;
    if (depth > maxStructDepth) return fail(SPVC_ERROR_INVALID_SPIRV);
    spvc_type handle = spvc_compiler_get_type_handle(compiler_, structId);
    if (handle == nullptr) return fail(SPVC_ERROR_INVALID_ARGUMENT);
    const unsigned memberCount = spvc_type_get_num_member_types(handle);
    const spvc_type_id baseId = spvc_type_get_base_type_id(handle);
    // The list is allocated at full size before the loops. The list reference stays usable after
    // the recursive calls below add more lists.
    out_->memberLists.emplace_back(memberCount);
    std::vector<QYVulkanReflectedMember>& list = out_->memberLists.back();
    for (unsigned i = 0; i < memberCount; i++) {
        QYVulkanReflectedMember& member = list[i];
        const spvc_type_id memberId = spvc_type_get_member_type(handle, i);
        if (!describe(memberId, &member.type)) return false;
        // Member names are stored on the struct's base type id.
        member.name = keep(spvc_compiler_get_member_name(compiler_, baseId, i));
        unsigned offset = 0;
        spvc_result result = spvc_compiler_type_struct_member_offset(compiler_, handle, i, &offset);
        if (result != SPVC_SUCCESS) return fail(result);
        member.offset = baseOffset + offset;
        // Array and matrix strides are asked for only where they apply; any failing query ends the
        // reflection with SPIRV-Cross's code.
        if (member.type.arrayDimension != 0) {
            unsigned stride = 0;
            result = spvc_compiler_type_struct_member_array_stride(compiler_, handle, i, &stride);
            if (result != SPVC_SUCCESS) return fail(result);
            member.type.arrayStride = stride;
        }
        if (member.type.columns > 1) {
            unsigned stride = 0;
            result = spvc_compiler_type_struct_member_matrix_stride(compiler_, handle, i, &stride);
            if (result != SPVC_SUCCESS) return fail(result);
            member.type.matrixStride = stride;
        }
    }
    // Each member reaches the next one's offset; the last reaches the end of its struct.
    for (unsigned i = 0; i < memberCount; i++) {
        QYVulkanReflectedMember& member = list[i];
        // Sizes include padding up to the next member. For example, offsets 0, 16 and 28 in a
        // 32-byte struct give sizes 16, 12 and 4. When the next offset is not greater than the
        // member's own, the size is 0.
        const uint32_t end = i + 1 < memberCount ? list[i + 1].offset : baseOffset + structSize;
        member.size = end > member.offset ? end - member.offset : 0;
    }
    // Nested structs are read only after every size at this level is set. Each nested struct is
    // measured by its own declared size, so its last member ends at that struct's end rather than
    // at the parent's next member.
    for (unsigned i = 0; i < memberCount; i++) {
        QYVulkanReflectedMember& member = list[i];
        if (member.type.baseType != QYVulkanReflectedStruct) continue;
        size_t declared = 0;
        spvc_type memberHandle = spvc_compiler_get_type_handle(compiler_, member.type.field);
        const spvc_result result = spvc_compiler_get_declared_struct_size(compiler_, memberHandle, &declared);
        if (result != SPVC_SUCCESS) return fail(result);
        // The nested members start at this member's absolute offset, so for an array of structs
        // they describe the first element only.
        if (!readMembers(member.type.field, member.offset, static_cast<uint32_t>(declared), depth + 1,
                         &member.members, &member.memberCount))
            return false;
    }
    *members = list.data();
    *count = memberCount;
    return true;
}

// Vertex inputs carry their Location decoration and a Vulkan format, which is undefined for types
// inputFormat cannot map.
bool Reader::readInputs(spvc_resources resources) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    const spvc_result result =
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    if (result != SPVC_SUCCESS) return fail(result);
    out_->inputs.resize(count);
    for (size_t i = 0; i < count; i++) {
        QYVulkanReflectedInput& input = out_->inputs[i];
        input.name = keep(list[i].name);
        input.location = spvc_compiler_get_decoration(compiler_, list[i].id, SpvDecorationLocation);
        if (!describe(list[i].type_id, &input.type)) return false;
        input.format = inputFormat(input.type);
    }
    return true;
}

// Reads uniform buffers only. Each block gets its set and binding, a declared size and a member
// tree whose offsets are relative to the block's start.
bool Reader::readBlocks(spvc_resources resources) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_result result = spvc_resources_get_resource_list_for_type(
        resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    if (result != SPVC_SUCCESS) return fail(result);
    out_->blocks.resize(count);
    for (size_t i = 0; i < count; i++) {
        QYVulkanReflectedBlock& block = out_->blocks[i];
        const char* name = list[i].name;
        // When the resource carries no name, the name of its struct type is used instead.
        if (name == nullptr || name[0] == '\0')
            name = spvc_compiler_get_name(compiler_, list[i].base_type_id);
        block.name = keep(name);
        block.set = spvc_compiler_get_decoration(compiler_, list[i].id, SpvDecorationDescriptorSet);
        block.binding = spvc_compiler_get_decoration(compiler_, list[i].id, SpvDecorationBinding);
        if (!describe(list[i].type_id, &block.type)) return false;
        // Added to the Struct flag that describe already set.
        block.type.flags |= QYVulkanReflectedFlagExternalBlock;
        size_t declared = 0;
        spvc_type handle = spvc_compiler_get_type_handle(compiler_, list[i].base_type_id);
        if (handle == nullptr) return fail(SPVC_ERROR_INVALID_ARGUMENT);
        // This check must run before the size query, as hasMemberOffsets explains.
        if (!hasMemberOffsets(handle, 0)) return false;
        result = spvc_compiler_get_declared_struct_size(compiler_, handle, &declared);
        if (result != SPVC_SUCCESS) return fail(result);
        // Sizes are kept as 32-bit values, so a larger declared size is rejected rather than
        // truncated.
        if (declared > UINT32_MAX) return fail(SPVC_ERROR_INVALID_SPIRV);
        block.size = static_cast<uint32_t>(declared);
        if (!readMembers(list[i].base_type_id, 0, block.size, 0, &block.members, &block.memberCount))
            return false;
    }
    return true;
}

// Shared by images and samplers: each gets a name, set, binding and type description, but no
// members or size.
bool Reader::readResources(spvc_resources resources, spvc_resource_type kind,
                           std::vector<QYVulkanReflectedResource>& out) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    const spvc_result result = spvc_resources_get_resource_list_for_type(resources, kind, &list, &count);
    if (result != SPVC_SUCCESS) return fail(result);
    out.resize(count);
    for (size_t i = 0; i < count; i++) {
        QYVulkanReflectedResource& resource = out[i];
        resource.name = keep(list[i].name);
        resource.set = spvc_compiler_get_decoration(compiler_, list[i].id, SpvDecorationDescriptorSet);
        resource.binding = spvc_compiler_get_decoration(compiler_, list[i].id, SpvDecorationBinding);
        if (!describe(list[i].type_id, &resource.type)) return false;
    }
    return true;
}

// SPIRV-Cross keeps its last error text in the context; the report carries the code alone.
void ignoreError(void*, const char*) {}

// Lets a unique_ptr destroy the context on every return path of reflect; destroying a SPIRV-Cross
// context also frees the IR, compiler and resources made from it.
struct ContextDeleter {
    void operator()(spvc_context_s* context) const { spvc_context_destroy(context); }
};

// Each step needs the one before: context, parsed IR, compiler, then resources. The first failing
// code is returned, and a partly filled reflection is left for the caller to discard.
int32_t reflect(const std::vector<SpvId>& words, uint32_t stage, QYVulkanReflection* reflection) {
    spvc_context raw = nullptr;
    spvc_result result = spvc_context_create(&raw);
    if (result != SPVC_SUCCESS) return result;
    std::unique_ptr<spvc_context_s, ContextDeleter> context(raw);
    spvc_context_set_error_callback(raw, ignoreError, nullptr);
    spvc_parsed_ir ir = nullptr;
    result = spvc_context_parse_spirv(raw, words.data(), words.size(), &ir);
    if (result != SPVC_SUCCESS) return result;
    spvc_compiler compiler = nullptr;
    // There is no backend because nothing is compiled, only reflected. TAKE_OWNERSHIP hands the
    // parsed IR to the compiler.
    result =
        spvc_context_create_compiler(raw, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler);
    if (result != SPVC_SUCCESS) return result;
    spvc_resources resources = nullptr;
    result = spvc_compiler_create_shader_resources(compiler, &resources);
    if (result != SPVC_SUCCESS) return result;
    Reader reader(compiler, reflection);
    // Short-circuit order matters: inputs are read only for stage 1, then blocks, images and
    // samplers. The first reader that fails stops the rest.
    if ((stage == 1 && !reader.readInputs(resources)) || !reader.readBlocks(resources) ||
        !reader.readResources(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, reflection->images) ||
        !reader.readResources(resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, reflection->samplers))
        return reader.failure;
    return SPVC_SUCCESS;
}

} // namespace

// Returns a reflection the caller frees with QYVulkanReflectionDestroy, or null after one report.
// The error code says how far the module got: a bad header, a failed structural check, or a
// SPIRV-Cross code.
QYVulkanReflection* QYVulkanReflectionCreate(const void* bytes, size_t length, uint32_t stage) {
    int32_t error = QYVulkanReflectionBadHeader;
    // A null pointer, a short buffer or a length that is not a whole number of words all stay a
    // header error. For example, 22 bytes fails here.
    if (bytes != nullptr && length >= QYVulkanSPIRVHeaderBytes && length % sizeof(SpvId) == 0) {
        // Copied into words: the caller's bytes need not be aligned.
        std::vector<SpvId> words(length / sizeof(SpvId));
        std::memcpy(words.data(), bytes, length);
        // The magic is compared as a host-order word, so a byte-swapped module also stays a header
        // error.
        if (words[0] == QYVulkanSPIRVMagic) {
            error = QYVulkanReflectionBadModule;
            if (QYVulkanCheckSPIRVModule(words.data(), words.size())) {
                // Held in a unique_ptr so a failed reflection is freed; ownership passes to the
                // caller only on success.
                auto reflection = std::make_unique<QYVulkanReflection>();
                error = reflect(words, stage, reflection.get());
                if (error == SPVC_SUCCESS) return reflection.release();
            }
        }
    }
    // One report covers every failure path, with the code chosen above.
    QYReport(QYReportLevelError, 4951, 0, "Failed to create SPIR-V reflection for a shader. (error %d)",
             error);
    return nullptr;
}

// Frees every record, string and member list at once, so each pointer obtained from the getters
// dies with it.
void QYVulkanReflectionDestroy(QYVulkanReflection* reflection) {
    delete reflection;
}

// Count and getter pairs share one rule: an index at or past the count returns null.
uint32_t QYVulkanReflectionGetInputCount(const QYVulkanReflection* reflection) {
    KZ_REQUIRE(reflection != NULL);
    return static_cast<uint32_t>(reflection->inputs.size());
}

const QYVulkanReflectedInput* QYVulkanReflectionGetInput(const QYVulkanReflection* reflection,
                                                         uint32_t index) {
    KZ_REQUIRE(reflection != NULL);
    // The pointer stays valid until QYVulkanReflectionDestroy, because the vectors are never
    // resized after reflection.
    return index < reflection->inputs.size() ? &reflection->inputs[index] : nullptr;
}

uint32_t QYVulkanReflectionGetBlockCount(const QYVulkanReflection* reflection) {
    KZ_REQUIRE(reflection != NULL);
    return static_cast<uint32_t>(reflection->blocks.size());
}

const QYVulkanReflectedBlock* QYVulkanReflectionGetBlock(const QYVulkanReflection* reflection,
                                                         uint32_t index) {
    KZ_REQUIRE(reflection != NULL);
    // The block's members pointer refers to a list in the reflection's memberLists, which lives
    // exactly as long as the block.
    return index < reflection->blocks.size() ? &reflection->blocks[index] : nullptr;
}

uint32_t QYVulkanReflectionGetImageCount(const QYVulkanReflection* reflection) {
    KZ_REQUIRE(reflection != NULL);
    return static_cast<uint32_t>(reflection->images.size());
}

const QYVulkanReflectedResource* QYVulkanReflectionGetImage(const QYVulkanReflection* reflection,
                                                            uint32_t index) {
    KZ_REQUIRE(reflection != NULL);
    // Separate images only, as collected by readResources.
    return index < reflection->images.size() ? &reflection->images[index] : nullptr;
}

uint32_t QYVulkanReflectionGetSamplerCount(const QYVulkanReflection* reflection) {
    KZ_REQUIRE(reflection != NULL);
    return static_cast<uint32_t>(reflection->samplers.size());
}

const QYVulkanReflectedResource* QYVulkanReflectionGetSampler(const QYVulkanReflection* reflection,
                                                              uint32_t index) {
    KZ_REQUIRE(reflection != NULL);
    // Separate samplers only; combined image samplers are not among them.
    return index < reflection->samplers.size() ? &reflection->samplers[index] : nullptr;
}
