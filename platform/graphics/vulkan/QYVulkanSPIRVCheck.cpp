// The walk over a SPIR-V module's instructions that stands between outside bytes and SPIRV-Cross's
// parser. It knows the operands of the instructions that the parser reads while it builds its
// types, constants, variables, functions and blocks; of the others it checks the result type, the
// result id and the first operand, which the parser looks up as a possible type.
#include "platform/graphics/vulkan/QYVulkanSPIRVCheck.h"

#define SPV_ENABLE_UTILITY_CODE
#include <spirv.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// SPIRV-Cross's own limit on a module's id bound.
constexpr uint32_t maxBound = 0x3fffff;
// The largest array length allowed at any level of a null constant's type; nullConstantFits
// compares only lengths held in constants_.
constexpr uint32_t maxNullArrayLength = 65536;
// How many array or struct levels nullConstantFits descends before it rejects a null constant;
// each level adds one to its depth.
constexpr uint32_t maxTypeDepth = 64;
// SPIR-V's universal limit on struct members; the parser sizes its member records by the index.
constexpr uint32_t maxMembers = 16383;

// The per-id state kept in state_: Undefined until the id's instruction is seen, ForwardPointer
// from its OpTypeForwardPointer until its OpTypePointer, Defined once its instruction's operands
// have passed.
enum : uint8_t { Undefined = 0, ForwardPointer = 1, Defined = 2 };

// The coarse class of a type that the operand checks need: vectors take Scalar components,
// matrices Vector columns, images a Scalar or Other sampled type, sampled images an Image. Arrays
// and structs keep the default Other.
enum class Kind : uint8_t { Scalar, Vector, Matrix, Image, Other };

// What the walk remembers of a type id in types_; an id without a record here fails isType.
struct TypeInfo {
    Kind kind = Kind::Other;
    uint32_t width = 0;            // of integer and float scalars
    uint32_t element = 0;          // of arrays
    uint32_t lengthId = 0;         // of arrays: the constant of their length
    std::vector<uint32_t> members; // of structs
    bool isArray = false;
};

// One pass over a module's words. It reads the caller's buffer in place, so the buffer must stay
// valid during run, and each module needs a fresh object.
class ModuleCheck {
public:
    // count is in words, the five-word header included.
    ModuleCheck(const uint32_t* words, size_t count) : words_(words), count_(count) {}

    // Checks the header, sizes state_ by the bound, then walks the instructions in order, and the
    // first failure ends the walk. Each first word holds the word count in its high 16 bits and
    // the opcode in its low 16: 0x0004003B at word 5 gives opcode 0x3B with operands in words 6 to
    // 8, and the next instruction starts at word 9.
    bool run() {
        if (count_ < 5 || words_[0] != SpvMagicNumber) return false;
        bound_ = words_[3];
        // Ids index state_ directly, so the bound caps both its memory and every id the walk
        // accepts.
        if (bound_ == 0 || bound_ > maxBound) return false;
        state_.assign(bound_, Undefined);
        size_t at = 5;
        while (at < count_) {
            const uint32_t wordCount = words_[at] >> 16;
            // A zero count would never advance at; count_ - at cannot wrap because at < count_, so
            // the instruction must fit in the words left.
            if (wordCount == 0 || wordCount > count_ - at) return false;
            if (!instruction(words_[at] & 0xFFFF, words_ + at + 1, wordCount - 1)) return false;
            at += wordCount;
        }
        return true;
    }

private:
    // Id 0 is never an id; staying below the bound keeps state_[value] in range.
    bool isId(uint32_t value) const { return value != 0 && value < bound_; }
    bool isDefined(uint32_t value) const { return isId(value) && state_[value] == Defined; }
    // Checks ops[from] up to ops[length - 1], and an empty range passes; allIds does the same for
    // operands that may name something defined later.
    bool allDefined(const uint32_t* ops, uint32_t from, uint32_t length) const {
        for (uint32_t i = from; i < length; i++)
            if (!isDefined(ops[i])) return false;
        return true;
    }
    bool allIds(const uint32_t* ops, uint32_t from, uint32_t length) const {
        for (uint32_t i = from; i < length; i++)
            if (!isId(ops[i])) return false;
        return true;
    }
    // The words a literal string takes, its terminating zero included; 0 when it does not end.
    static uint32_t stringWords(const uint32_t* ops, uint32_t from, uint32_t length) {
        // Strings pack four bytes a word and any zero byte ends them: "main" fills one word and
        // its terminator takes a second, all zero, so the count is 2.
        for (uint32_t i = from; i < length; i++) {
            const uint32_t word = ops[i];
            if ((word & 0xFF) == 0 || (word & 0xFF00) == 0 || (word & 0xFF0000) == 0 ||
                (word & 0xFF000000) == 0)
                return i - from + 1;
        }
        return 0;
    }
    // The string must start inside the operands and end within them.
    bool hasString(const uint32_t* ops, uint32_t from, uint32_t length) const {
        return from < length && stringWords(ops, from, length) != 0;
    }

    const TypeInfo* type(uint32_t id) const {
        auto found = types_.find(id);
        return found != types_.end() ? &found->second : nullptr;
    }
    bool isType(uint32_t id) const { return isDefined(id) && type(id) != nullptr; }
    bool isKind(uint32_t id, Kind kind) const { return isType(id) && type(id)->kind == kind; }
    // Records or overwrites the kind and returns true so it can close a chain of && checks, which
    // reach it only after every other operand passed.
    bool declare(uint32_t id, Kind kind) {
        types_[id].kind = kind;
        return true;
    }

    // A null constant makes one element list per array level of its type.
    bool nullConstantFits(uint32_t typeId, uint32_t depth) const {
        // Depth 0 is the constant's own type, so a 65th nested level fails.
        if (depth > maxTypeDepth) return false;
        const TypeInfo* info = type(typeId);
        // An id that is no recorded type has nothing to expand.
        if (info == nullptr) return true;
        if (info->isArray) {
            auto length = constants_.find(info->lengthId);
            // Example: an array of 4 arrays of 100000 elements passes the outer length, then the
            // recursion on the inner array fails.
            if (length != constants_.end() && length->second > maxNullArrayLength) return false;
            return nullConstantFits(info->element, depth + 1);
        }
        // Struct members are checked in turn; non-array, non-struct types have no members and
        // pass.
        for (const uint32_t member : info->members)
            if (!nullConstantFits(member, depth + 1)) return false;
        return true;
    }

    bool instruction(uint32_t opcode, const uint32_t* ops, uint32_t length);
    bool operands(SpvOp op, const uint32_t* ops, uint32_t length);

    const uint32_t* words_;
    size_t count_;
    uint32_t bound_ = 0;
    std::vector<uint8_t> state_;
    std::unordered_map<uint32_t, TypeInfo> types_;
    // Values of OpConstant ids whose scalar type is at most 32 bits wide, read by
    // nullConstantFits.
    std::unordered_map<uint32_t, uint64_t> constants_; // 32-bit scalar constants
    std::unordered_set<uint32_t> specConstants_;       // other constants an array length may name
};

// Where the opcode has a result type it is ops[0] and must already be Defined; the result id
// follows it. SpvHasResultAndType comes from spirv.h's utility code, enabled by the define at its
// include.
bool ModuleCheck::instruction(uint32_t opcode, const uint32_t* ops, uint32_t length) {
    const auto op = static_cast<SpvOp>(opcode);
    bool hasResult = false;
    bool hasResultType = false;
    SpvHasResultAndType(op, &hasResult, &hasResultType);
    uint32_t resultAt = 0;
    if (hasResultType) {
        if (length < 1 || !isDefined(ops[0])) return false;
        resultAt = 1;
    }
    uint32_t result = 0;
    if (hasResult) {
        if (length <= resultAt || !isId(ops[resultAt])) return false;
        result = ops[resultAt];
        const bool completesForward = op == SpvOpTypePointer && state_[result] == ForwardPointer;
        // A second definition of one id fails, such as two OpTypeInt with the same result id; only
        // OpTypePointer may take an id that OpTypeForwardPointer reserved.
        if (state_[result] != Undefined && !completesForward) return false;
    }
    if (!operands(op, ops, length)) return false;
    // Defined only now, so that no operand can name the instruction's own result.
    if (hasResult) state_[result] = Defined;
    return true;
}

// Per opcode, checks that the operands the parser reads are present, that ids among them are in
// range, and that those which must come earlier are Defined; length counts the words after the
// opcode word.
bool ModuleCheck::operands(SpvOp op, const uint32_t* ops, uint32_t length) {
    switch (op) {
    case SpvOpMemoryModel:
        return length >= 2;
    case SpvOpSource:
        return length >= 2 && (length < 3 || isId(ops[2]));
    case SpvOpString:
    case SpvOpExtInstImport:
        // ops[0] is the result id, so the name starts at ops[1].
        return hasString(ops, 1, length);
    case SpvOpExtension:
        return hasString(ops, 0, length);
    case SpvOpCapability:
        return length >= 1;
    case SpvOpName:
        return length >= 1 && isId(ops[0]) && hasString(ops, 1, length);
    case SpvOpMemberName:
        return length >= 2 && isId(ops[0]) && ops[1] < maxMembers && hasString(ops, 2, length);
    case SpvOpLine:
        return length >= 3 && isId(ops[0]);
    case SpvOpEntryPoint: {
        if (length < 3 || !isId(ops[1])) return false;
        const uint32_t name = stringWords(ops, 2, length);
        // Execution model, function id, name, then interface ids from the word after the name:
        // with "main" they start at ops[4].
        return name != 0 && allIds(ops, 2 + name, length);
    }
    case SpvOpExecutionMode:
        if (length < 2 || !isId(ops[0])) return false;
        // LocalSize carries three literals, so entry, mode and three words give at least 5; the
        // one-literal modes need at least 3.
        switch (ops[1]) {
        case SpvExecutionModeLocalSize:
        case SpvExecutionModeLocalSizeHint:
            return length >= 5;
        case SpvExecutionModeInvocations:
        case SpvExecutionModeOutputVertices:
        case SpvExecutionModeOutputPrimitivesEXT:
            return length >= 3;
        default:
            return true;
        }
    case SpvOpExecutionModeId:
        if (length < 2 || !isId(ops[0]) || !allIds(ops, 2, length)) return false;
        return (ops[1] != SpvExecutionModeLocalSizeId && ops[1] != SpvExecutionModeLocalSizeHintId) ||
               length >= 5;
    case SpvOpDecorate:
        return length >= 2 && isId(ops[0]);
    case SpvOpDecorateId:
        return length >= 2 && isId(ops[0]) && allIds(ops, 2, length);
    case SpvOpDecorateString:
        return length >= 2 && isId(ops[0]) && hasString(ops, 2, length);
    case SpvOpMemberDecorate:
        return length >= 3 && isId(ops[0]) && ops[1] < maxMembers;
    case SpvOpMemberDecorateString:
        return length >= 3 && isId(ops[0]) && ops[1] < maxMembers && hasString(ops, 3, length);
    case SpvOpGroupDecorate:
        return length >= 1 && allIds(ops, 0, length);
    case SpvOpGroupMemberDecorate: {
        if (length < 1 || !isId(ops[0])) return false;
        // After the group id come pairs of target and member index; a final target without an
        // index passes.
        for (uint32_t i = 1; i < length; i += 2)
            if (!isId(ops[i]) || (i + 1 < length && ops[i + 1] >= maxMembers)) return false;
        return true;
    }
    case SpvOpExtInst:
        return length >= 4 && isDefined(ops[2]);

    // instruction() has already checked the result id in ops[0] for these declarations.
    case SpvOpTypeVoid:
    case SpvOpTypeSampler:
    case SpvOpTypeAccelerationStructureKHR:
    case SpvOpTypeRayQueryKHR:
        return declare(ops[0], Kind::Other);
    case SpvOpTypeBool:
        return declare(ops[0], Kind::Scalar);
    case SpvOpTypeInt:
    case SpvOpTypeFloat:
        // OpTypeInt needs width and signedness, OpTypeFloat only its width.
        if (length < (op == SpvOpTypeInt ? 3u : 2u)) return false;
        types_[ops[0]].width = ops[1];
        return declare(ops[0], Kind::Scalar);
    case SpvOpTypeVector:
        return length >= 3 && isKind(ops[1], Kind::Scalar) && ops[2] >= 2 && ops[2] <= 16 &&
               declare(ops[0], Kind::Vector);
    case SpvOpTypeMatrix:
        return length >= 3 && isKind(ops[1], Kind::Vector) && ops[2] >= 2 && ops[2] <= 4 &&
               declare(ops[0], Kind::Matrix);
    case SpvOpTypeImage:
        return length >= 8 && (isKind(ops[1], Kind::Scalar) || isKind(ops[1], Kind::Other)) &&
               declare(ops[0], Kind::Image);
    case SpvOpTypeSampledImage:
        return length >= 2 && isKind(ops[1], Kind::Image) && declare(ops[0], Kind::Other);
    case SpvOpTypeRuntimeArray:
        return length >= 2 && isType(ops[1]) && declare(ops[0], Kind::Other);
    case SpvOpTypeArray: {
        if (length < 3 || !isType(ops[1]) || !isDefined(ops[2])) return false;
        // The length must be a constant this walk recorded; a composite or variable id fails.
        if (constants_.count(ops[2]) == 0 && specConstants_.count(ops[2]) == 0) return false;
        TypeInfo& info = types_[ops[0]];
        info.isArray = true;
        info.element = ops[1];
        info.lengthId = ops[2];
        return true;
    }
    case SpvOpTypeStruct: {
        // length is at least 1 because the result id was checked, so length - 1 does not wrap.
        if (length - 1 > maxMembers) return false;
        for (uint32_t i = 1; i < length; i++)
            if (!isId(ops[i]) || state_[ops[i]] == Undefined || type(ops[i]) == nullptr) return false;
        types_[ops[0]].members.assign(ops + 1, ops + length);
        return true;
    }
    case SpvOpTypePointer:
        return length >= 3 && isType(ops[2]) && declare(ops[0], Kind::Other);
    case SpvOpTypeForwardPointer:
        // OpTypeForwardPointer has no result id to instruction(), so its id is checked here; a
        // second forward declaration of one id fails.
        if (length < 2 || !isId(ops[0]) || state_[ops[0]] != Undefined) return false;
        state_[ops[0]] = ForwardPointer;
        return declare(ops[0], Kind::Other);
    case SpvOpTypeFunction:
        for (uint32_t i = 1; i < length; i++)
            if (!isType(ops[i])) return false;
        return length >= 2 && declare(ops[0], Kind::Other);
    case SpvOpTypeCooperativeMatrixNV:
        return length >= 5 && isKind(ops[1], Kind::Scalar) && declare(ops[0], Kind::Other);

    case SpvOpConstant:
    case SpvOpSpecConstant:
        if (length < 3 || !isKind(ops[0], Kind::Scalar)) return false;
        // A wider scalar holds its value in two words, so length must reach 4; its id only joins
        // specConstants_, which lets it name an array length whose value is not compared.
        if (type(ops[0])->width > 32) {
            specConstants_.insert(ops[1]);
            return length >= 4;
        }
        if (op == SpvOpConstant)
            constants_[ops[1]] = ops[2];
        else
            specConstants_.insert(ops[1]);
        return true;
    case SpvOpConstantComposite:
    case SpvOpSpecConstantComposite:
        return allDefined(ops, 2, length);
    case SpvOpConstantNull:
        return nullConstantFits(ops[0], 0);
    case SpvOpSpecConstantOp:
        // ops[2] is the opcode literal; the operands after it must come earlier.
        if (length < 3 || !allDefined(ops, 3, length)) return false;
        specConstants_.insert(ops[1]);
        return true;

    case SpvOpVariable:
        return length >= 3 && (length < 4 || isId(ops[3]));
    case SpvOpFunction:
        return length >= 4 && isDefined(ops[3]);
    case SpvOpPhi:
        // Phi pairs a value with a parent block, and either may come later in the function, so
        // only their range is checked.
        return allIds(ops, 2, length);
    case SpvOpBranch:
    case SpvOpReturnValue:
        return length >= 1 && isId(ops[0]);
    case SpvOpBranchConditional:
        return length >= 3 && allIds(ops, 0, 3);
    case SpvOpSelectionMerge:
        return length >= 2 && isId(ops[0]);
    case SpvOpLoopMerge:
        return length >= 3 && isId(ops[0]) && isId(ops[1]);
    case SpvOpSwitch: {
        if (length < 2 || !isId(ops[0]) || !isId(ops[1])) return false;
        // The case literals are one or two words wide; the labels of either reading are checked.
        const uint32_t remaining = length - 2;
        // Example: 6 words after selector and default read as pairs put labels at ops[3], ops[5]
        // and ops[7], read as triples at ops[4] and ops[7].
        if (remaining % 2 == 0)
            for (uint32_t i = 2; i + 2 <= length; i += 2)
                if (!isId(ops[i + 1])) return false;
        if (remaining % 3 == 0)
            for (uint32_t i = 2; i + 3 <= length; i += 3)
                if (!isId(ops[i + 2])) return false;
        return true;
    }
    case SpvOpNop:
    case SpvOpSourceContinued:
    case SpvOpSourceExtension:
    case SpvOpModuleProcessed:
    case SpvOpNoLine:
        return true;
    // The parser looks up the first operand of any other instruction as a possible type.
    default:
        return length < 2 || isId(ops[0]);
    }
}

} // namespace

// A fresh ModuleCheck per call, so nothing carries over between modules.
bool QYVulkanCheckSPIRVModule(const uint32_t* words, size_t count) {
    return ModuleCheck(words, count).run();
}
