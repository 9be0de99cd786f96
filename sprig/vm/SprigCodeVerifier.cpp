// Code verification: one abstract pass over the reachable instructions that follows every
// fall-through and jump edge with the range of stack depths (relative to the frame's start)
// that can reach each instruction. Compiled code keeps one depth per instruction, so the pass
// settles at once; a range that keeps widening means the code is damaged.
#include "sprig/vm/SprigCodeVerifier.h"

#include "sprig/vm/SprigFunctionProto.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigRunCodes.h"

#include "sys/GloamrunAssert.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace Sprig {

namespace {

// The execution and fixed stack effect of every value of the six opcode bits, from the opcode
// list; numbers beyond it are not run.
struct OpcodeEffect {
    OpcodeExecution execution = OpcodeExecution::NotRun;
    int32_t need = 0;
    int32_t delta = 0;
};

constexpr std::array<OpcodeEffect, OpcodeDispatchCount> makeOpcodeEffects() {
    std::array<OpcodeEffect, OpcodeDispatchCount> effects{};
#define SPRIG_OPCODE(name, number, packing, execution, need, delta)                                          \
    effects[number] = OpcodeEffect{OpcodeExecution::execution, need, delta};
#include "sprig/compiler/SprigOpcodes.def"
    return effects;
}

constexpr std::array<OpcodeEffect, OpcodeDispatchCount> OpcodeEffects = makeOpcodeEffects();

// How often the depth range of one instruction may widen before the code counts as damaged.
constexpr uint8_t WideningLimit = 64;
// Longer code than this is not something the compiler writes.
constexpr size_t CodeWordLimit = size_t{1} << 24;

// What one instruction does to the stack: the values it reads, and the change in depth along
// its fall-through edge and its jump edge.
struct Transfer {
    int32_t need = 0;
    bool fallsThrough = true;
    int32_t fallDelta = 0;
    bool jumps = false;
    int32_t jumpDelta = 0;
};

class Verifier {
public:
    explicit Verifier(const FunctionProto& prototype)
        : prototype(prototype), code(prototype.code), count(static_cast<int32_t>(prototype.code.size())),
          low(prototype.code.size(), 0), high(prototype.code.size(), -1),
          widenings(prototype.code.size(), 0) {
        jumpTargets.assign(prototype.code.size(), false);
    }

    bool run() {
        if (!checkParameters()) return false;
        enter(0, 0, 0);
        while (!pending.empty()) {
            int32_t index = pending.back();
            pending.pop_back();
            if (!step(index)) return false;
        }
        return true;
    }

    const char* reason = nullptr;
    // A returning frame leaves its result at its start, so every frame needs one slot.
    int32_t maxDepth = 1;
    // The instructions some reachable jump lands on.
    std::vector<bool> jumpTargets;

private:
    bool fail(const char* why) {
        reason = why;
        return false;
    }

    bool checkParameters() {
        const FunctionProto& p = prototype;
        if (code.empty() || code.size() > CodeWordLimit) return fail("no code or too much code");
        if (p.parameterCount < 0 || p.defaultCount < 0 || p.defaultCount > p.parameterCount)
            return fail("bad parameter counts");
        if (p.localCount < p.parameterCount + 1) return fail("fewer local slots than parameters");
        if (p.defaultIndices.size() != static_cast<size_t>(p.defaultCount)) return fail("bad default count");
        for (int32_t index : p.defaultIndices) {
            if (index != -1 && !isConstant(static_cast<uint32_t>(index))) return fail("bad default constant");
        }
        return true;
    }

    bool isConstant(uint32_t index) const { return index < prototype.constants.size(); }
    bool isLocal(uint32_t slot) const { return slot < static_cast<uint32_t>(prototype.localCount); }

    // Adds a depth range to an instruction's entry range and queues the instruction when the
    // range grew.
    bool enter(int32_t index, int32_t lowDepth, int32_t highDepth) {
        if (highDepth > VerifiedDepthLimit) return fail("stack grows without bound");
        auto at = static_cast<size_t>(index);
        if (high[at] < 0) {
            low[at] = lowDepth;
            high[at] = highDepth;
            pending.push_back(index);
            return true;
        }
        if (lowDepth >= low[at] && highDepth <= high[at]) return true;
        if (++widenings[at] > WideningLimit) return fail("stack depth does not settle");
        low[at] = std::min(low[at], lowDepth);
        high[at] = std::max(high[at], highDepth);
        pending.push_back(index);
        return true;
    }

    bool step(int32_t index) {
        uint32_t word = code[static_cast<size_t>(index)];
        Transfer transfer;
        if (!describe(word, &transfer)) return false;
        auto at = static_cast<size_t>(index);
        if (low[at] < transfer.need) return fail("stack underflow");
        maxDepth = std::max(maxDepth, high[at]);
        if (transfer.fallsThrough) {
            if (index + 1 >= count) return fail("code runs off its end");
            maxDepth = std::max(maxDepth, high[at] + transfer.fallDelta);
            if (!enter(index + 1, low[at] + transfer.fallDelta, high[at] + transfer.fallDelta)) return false;
        }
        if (transfer.jumps) {
            int64_t target = static_cast<int64_t>(index) + 1 + Instruction::jumpOffset(word);
            if (target < 0 || target >= count) return fail("jump target out of range");
            jumpTargets[static_cast<size_t>(target)] = true;
            maxDepth = std::max(maxDepth, high[at] + transfer.jumpDelta);
            if (!enter(static_cast<int32_t>(target), low[at] + transfer.jumpDelta,
                       high[at] + transfer.jumpDelta))
                return false;
        }
        return true;
    }

    // The stack effect of one word, after checking its constant indices and local slots: the
    // opcode list's fixed effect, else the one its operands give; and its jump edge.
    bool describe(uint32_t word, Transfer* t) {
        uint32_t first = Instruction::operand1(word);
        uint32_t second = Instruction::operand2(word);
        auto n = static_cast<int32_t>(first);
        const uint32_t opcode = Instruction::opcode(word);
        const OpcodeEffect& effect = OpcodeEffects[opcode];
        if (effect.execution == OpcodeExecution::NotRun) {
            // Opcodes no unit should hold end the frame on the fatal path when they run.
            t->fallsThrough = false;
            return true;
        }
        if (effect.need != StackEffectVaries) {
            t->need = effect.need;
            t->fallDelta = effect.delta;
        }
        switch (opcode) {
        case OP_PUSH_CONST:
        case OP_PUSH_GLOBAL:
        case OP_PUSH_FUNCTION:
        case OP_PUSH_VAR:
        case OP_PUSH_GLOBALREF:
        case OP_PUSH_VARREF:
        case OP_STORE_ROOT:
        case OP_STORE_VAR:
            if (!isConstant(first)) return fail("constant index out of range");
            return true;
        case OP_PUSH_LOCAL:
        case OP_PUSH_LOCALREF:
        case OP_STORE_LOCAL:
        case OP_NULL_LOCAL:
            if (!isLocal(first)) return fail("local slot out of range");
            return true;
        case OP_INDEX:
            if (Instruction::hasConstantKey(word)) {
                if (!isConstant(first)) return fail("constant index out of range");
                t->need = 1;
                return true;
            }
            t->need = 2;
            t->fallDelta = -1;
            return true;
        case OP_ITERATE:
        case OP_ITERATEKV:
            if (!isLocal(first)) return fail("local slot out of range");
            t->jumps = true;
            t->jumpDelta = -1;
            return true;
        case OP_CALL:
            t->need = n + 1;
            t->fallDelta = -(n + 1);
            return true;
        case OP_FCALL:
            t->need = n + 1;
            t->fallDelta = -n;
            return true;
        case OP_CALL_NATIVE:
            t->need = n;
            t->fallDelta = -n;
            return true;
        case OP_FCALL_NATIVE:
            t->need = n;
            t->fallDelta = 1 - n;
            return true;
        case OP_POP:
            t->need = n;
            t->fallDelta = -n;
            return true;
        case OP_STORE_INDEXED:
            t->need = first == StoreDelete ? 2 : 3;
            t->fallDelta = -t->need;
            return true;
        case OP_SET_LOCAL:
        case OP_ADD_LOCAL:
            if (!isConstant(first)) return fail("constant index out of range");
            if (!isLocal(second)) return fail("local slot out of range");
            return true;
        case OP_MATH_REF:
        case OP_INC_REF:
        case OP_DEC_REF:
            if (first != Instruction::StackOperand && !isConstant(first))
                return fail("constant index out of range");
            t->need = first == Instruction::StackOperand ? 2 : 1;
            t->fallDelta = -t->need + (Instruction::isSoft(word) ? 1 : 0);
            return true;
        case OP_JUMP:
            t->fallsThrough = false;
            t->jumps = true;
            return true;
        case OP_JUMP_TRUE:
        case OP_JUMP_FALSE:
            t->jumps = true;
            t->jumpDelta = -1;
            return true;
        case OP_JUMP_TOPTRUE:
        case OP_JUMP_TOPFALSE:
            t->jumps = true;
            return true;
        case OP_NEW_TABLE:
            if (first == 0) {
                t->fallDelta = 1;
            } else {
                t->need = 1;
            }
            return true;
        case OP_NEW_ARRAY: {
            if (!isConstant(first)) return fail("constant index out of range");
            int32_t elements = newArrayCount(prototype.constants[first]);
            if (elements < 0) return fail("negative array size");
            t->need = elements;
            t->fallDelta = 1 - elements;
            return true;
        }
        case OP_NEW_SLOT:
            if (first != Instruction::StackOperand && !isConstant(first))
                return fail("constant index out of range");
            t->need = first == Instruction::StackOperand ? 3 : 2;
            t->fallDelta = -t->need;
            return true;
        case OP_RETURN:
            t->need = n;
            t->fallsThrough = false;
            return true;
        default:
            GLOAMRUN_ASSERT(effect.need != StackEffectVaries,
                            "an opcode whose operands decide its stack effect has its rule above");
            return true;
        }
    }

    const FunctionProto& prototype;
    const std::vector<uint32_t>& code;
    int32_t count;
    std::vector<int32_t> low;
    std::vector<int32_t> high;
    std::vector<uint8_t> widenings;
    std::vector<int32_t> pending;
};

} // namespace

int32_t newArrayCount(const Value& constant) {
    switch (constant.type) {
    case TypeInt:
        return constant.intValue();
    case TypeFloat:
        return truncateToInt(constant.floatValue());
    default:
        return 0;
    }
}

bool verifyPrototypeCode(FunctionProto* prototype, const char** reason) {
    if (prototype == nullptr) {
        if (reason != nullptr) *reason = "no prototype";
        return false;
    }
    if (prototype->maxStackDepth >= 0) return true;
    Verifier verifier(*prototype);
    if (!verifier.run()) {
        if (reason != nullptr) *reason = verifier.reason;
        return false;
    }
    prototype->maxStackDepth = verifier.maxDepth;
    prototype->jumpTargets = std::move(verifier.jumpTargets);
    // The flag keeps a closure's parent frames alive; code that reaches upvalues needs it
    // whatever the unit said.
    for (uint32_t word : prototype->code) {
        uint32_t opcode = Instruction::opcode(word);
        if (opcode == OP_PUSH_UPVAR || opcode == OP_PUSH_UPVARREF || opcode == OP_STORE_UPVAR) {
            prototype->usesUpvalues = 1;
            break;
        }
    }
    return true;
}

} // namespace Sprig
