// The instruction loop: Sprig::Thread::execute runs the running frame's verified code word by
// word. Instruction pointer, stack pointer, locals and constants live in locals of the loop and
// are written back to the frame and thread only when control leaves it (a call out, an error, a
// stop). Dispatch is one indirect jump per instruction through a label table where the compiler
// offers labels as values (GCC and clang), else a dense switch.
//
// The machine's last error and a yield request are checked on entry and after every instruction
// that calls out of the loop (natives, operators that may run a script, hooks): nothing else can
// change them while the loop runs, so this is the same as checking before every instruction.
//
// An instruction that allocates saves the frame's state first: when memory runs out, the
// std::bad_alloc leaves the loop and the run loop fails the thread at that instruction.
#include "sprig/vm/SprigThread.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigCodeVerifier.h"
#include "sprig/vm/SprigDecodedCode.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigInterpreterDispatch.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThreadMath.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigIntegerRules.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigRunCodes.h"

#include "engine/foundation/PuxLog.h"

#include "sys/GloamrunAssert.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A build can choose the switch with -DSPRIG_COMPUTED_GOTO=0.
#ifndef SPRIG_COMPUTED_GOTO
#if defined(__GNUC__)
#define SPRIG_COMPUTED_GOTO 1
#else
#define SPRIG_COMPUTED_GOTO 0
#endif
#endif

namespace Sprig {

namespace {

#if SPRIG_COMPUTED_GOTO
// The opcode numbers in the order of the opcode list, which is the order of the interpreter's
// handler list below; the dispatch table places each handler at its opcode's number, so the rows
// of the list may stand in any order.
constexpr uint32_t OpcodeNumbersInListOrder[] = {
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) number,
#include "sprig/compiler/SprigOpcodes.def"
};

constexpr size_t FusedKindCount = DecodedKindCount - DecodedOpcodeCount;

struct DispatchTable {
    const void* entries[DecodedKindCount];
};

// The loop makes its table with this from its own handler addresses, which exist only inside
// it; the compilers turn it into constant data. Numbers beyond the list go to the handler of
// unknown opcodes; the fused forms' handlers follow the opcodes' in the order of their kinds.
constexpr DispatchTable makeDispatchTable(const void* const (&handlers)[std::size(OpcodeNumbersInListOrder)],
                                          const void* const (&fused)[FusedKindCount], const void* unknown) {
    DispatchTable table{};
    for (const void*& entry : table.entries)
        entry = unknown;
    for (size_t i = 0; i < std::size(OpcodeNumbersInListOrder); i++)
        table.entries[OpcodeNumbersInListOrder[i]] = handlers[i];
    for (size_t i = 0; i < FusedKindCount; i++)
        table.entries[DecodedOpcodeCount + i] = fused[i];
    return table;
}
#endif

// Numbers are true when their 32-bit payload has a bit set; objects and points are true;
// null, native, reference and "(nat)" values are false.
inline bool isTrue(const Value& value) {
    if ((value.type & NumberTypeBit) != 0) return static_cast<uint32_t>(value.payload) != 0;
    return (value.type & ObjectTypeBit) != 0 || value.type == TypePoint;
}

// An iteration position or index: an int, a float truncated, anything else 0.
inline int32_t positionOf(const Value& value) {
    if (value.type == TypeInt) return value.intValue();
    if (value.type == TypeFloat) return truncateToInt(value.floatValue());
    return 0;
}

// A table value without a table (only a native can push one) acts as null.
inline Value containerOf(const Value& value) {
    return value.type == TypeTable && value.payload == 0 ? Value::makeNull() : value;
}

// Writes a whole value with one 16-byte store where the machine has one. The stack and the
// locals are read whole right after they are written, and a value written field by field and
// then read whole defeats the processor's store forwarding, which costs more than the operation.
inline void setValue(Value* slot, int32_t type, uint64_t payload) {
#if defined(__SSE2__)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(slot),
        _mm_set_epi64x(static_cast<long long>(payload), static_cast<long long>(static_cast<uint32_t>(type))));
#else
    *slot = Value{type, payload};
#endif
}
inline void setInt(Value* slot, int32_t number) {
    setValue(slot, TypeInt, static_cast<uint32_t>(number));
}
inline void setFloat(Value* slot, float number) {
    setValue(slot, TypeFloat, std::bit_cast<uint32_t>(number));
}
inline void setNull(Value* slot) {
    setValue(slot, TypeNull, 0);
}

// Comparisons give the int 1 or 0, those of a float with a number the float 1.0 or 0.0.
inline void setIntCondition(Value* slot, bool condition) {
    setInt(slot, condition ? 1 : 0);
}
inline void setFloatCondition(Value* slot, bool condition) {
    setFloat(slot, condition ? 1.0f : 0.0f);
}
inline void setCondition(Value* slot, bool condition, bool floatCondition) {
    if (floatCondition) {
        setFloatCondition(slot, condition);
    } else {
        setIntCondition(slot, condition);
    }
}

// What the operator fast path made of two operands.
enum class FastMath { Value, Condition, Slow };

// The ints' arithmetic follows the language's integer rules; the floats' is the machine's.
inline int32_t numberAdd(int32_t a, int32_t b) {
    return IntegerRules::add(a, b);
}
inline float numberAdd(float a, float b) {
    return a + b;
}
inline int32_t numberSubtract(int32_t a, int32_t b) {
    return IntegerRules::subtract(a, b);
}
inline float numberSubtract(float a, float b) {
    return a - b;
}
inline int32_t numberMultiply(int32_t a, int32_t b) {
    return IntegerRules::multiply(a, b);
}
inline float numberMultiply(float a, float b) {
    return a * b;
}
// The divisor is not zero.
inline int32_t numberDivide(int32_t a, int32_t b) {
    return IntegerRules::divide(a, b);
}
inline float numberDivide(float a, float b) {
    return a / b;
}
inline void setNumber(Value* slot, int32_t number) {
    setInt(slot, number);
}
inline void setNumber(Value* slot, float number) {
    setFloat(slot, number);
}

// The operator on two numbers of one kind: ints give an int, floats a float. A value result
// replaces *target; a comparison leaves its truth in *holds. Slow for a zero divisor and for the
// operators that only ints take here (remainder, bits, equality) when the numbers are floats.
template <typename Number>
[[gnu::always_inline]] inline FastMath sameKindMath(uint32_t operation, Number a, Number b, Value* target,
                                                    bool* holds) {
    constexpr bool ints = std::is_same_v<Number, int32_t>;
    switch (operation) {
    case MATH_ADD:
        setNumber(target, numberAdd(a, b));
        return FastMath::Value;
    case MATH_SUB:
        setNumber(target, numberSubtract(a, b));
        return FastMath::Value;
    case MATH_MUL:
        setNumber(target, numberMultiply(a, b));
        return FastMath::Value;
    case MATH_DIV:
        // An int divisor is zero exactly when its float is, and -0.0 counts as zero.
        if (b == 0) return FastMath::Slow;
        setNumber(target, numberDivide(a, b));
        return FastMath::Value;
    case MATH_LT:
        *holds = a < b;
        return FastMath::Condition;
    case MATH_GT:
        *holds = a > b;
        return FastMath::Condition;
    case MATH_LE:
        *holds = a <= b;
        return FastMath::Condition;
    case MATH_GE:
        *holds = a >= b;
        return FastMath::Condition;
    case MATH_MOD:
        if constexpr (ints) {
            if (b == 0) return FastMath::Slow;
            setInt(target, IntegerRules::remainder(a, b));
            return FastMath::Value;
        }
        break;
    case MATH_AND:
        if constexpr (ints) {
            setInt(target, a & b);
            return FastMath::Value;
        }
        break;
    case MATH_OR:
        if constexpr (ints) {
            setInt(target, a | b);
            return FastMath::Value;
        }
        break;
    case MATH_SHL:
        if constexpr (ints) {
            setInt(target, IntegerRules::shiftLeft(a, b));
            return FastMath::Value;
        }
        break;
    case MATH_SHR:
        if constexpr (ints) {
            setInt(target, IntegerRules::shiftRight(a, b));
            return FastMath::Value;
        }
        break;
    case MATH_EQ:
        if constexpr (ints) {
            *holds = a == b;
            return FastMath::Condition;
        }
        break;
    case MATH_NE:
        if constexpr (ints) {
            *holds = a != b;
            return FastMath::Condition;
        }
        break;
    default:
        break;
    }
    return FastMath::Slow;
}

// An operator on two numbers that needs nothing but the numbers: two ints give an int, a float
// on either side a float (the int side converted). A value result goes to *target, which may be
// either operand's slot (both are read first); a comparison leaves its truth in *holds and in
// *floatCondition whether its result would be a float. Slow, with nothing written, for any other
// operands or operator and for a zero divisor.
[[gnu::always_inline]] inline FastMath numberMath(uint32_t operation, const Value& left, const Value& right,
                                                  Value* target, bool* holds, bool* floatCondition) {
    if (left.type == TypeInt && right.type == TypeInt) {
        *floatCondition = false;
        return sameKindMath(operation, left.intValue(), right.intValue(), target, holds);
    }
    if (!left.isNumber() || !right.isNumber()) return FastMath::Slow;
    *floatCondition = true;
    return sameKindMath(operation, left.numberAsFloat(), right.numberAsFloat(), target, holds);
}

// The value slot of local s of the frame d parent links up; null when a parent is missing or
// the frame has no such slot.
Value* upvalueSlot(FunctionClosure* frame, uint32_t depth, uint32_t slot) {
    for (uint32_t i = 0; i < depth && frame != nullptr; i++)
        frame = frame->parent;
    if (frame == nullptr || frame->locals == nullptr || slot >= static_cast<uint32_t>(frame->localCount))
        return nullptr;
    return &frame->locals[slot];
}

// A name or key for a message: a string's text, else the value's type name.
const char* textOf(const Value& value) {
    const char* text = valueText(value);
    return text != nullptr ? text : typeName(&value);
}

// The coordinate a point answers for a key: "x", "f" and "first" the x, "y", "s" and "second"
// the y. False for any other key.
bool pointField(const Value& point, const Value& key, Value* out) {
    const char* name = valueText(key);
    if (name == nullptr) return false;
    if (std::strcmp(name, "x") == 0 || std::strcmp(name, "f") == 0 || std::strcmp(name, "first") == 0) {
        *out = Value::makeFloat(point.x());
        return true;
    }
    if (std::strcmp(name, "y") == 0 || std::strcmp(name, "s") == 0 || std::strcmp(name, "second") == 0) {
        *out = Value::makeFloat(point.y());
        return true;
    }
    return false;
}

} // namespace

bool interpreterUsesComputedGoto() {
    return SPRIG_COMPUTED_GOTO != 0;
}

int32_t Thread::execute(FunctionClosure* frame) {
    SprigVM* const machine = vm;
    if (machine == nullptr || frame == nullptr || frameCount == 0 || frames[frameCount - 1] != frame)
        return ErrorGeneral;
    if (status < 0) return status;
    if (machine->lastErrorCode != 0) return machine->lastErrorCode;
    if (status == ThreadYielded) return ThreadYielded;

    // The running frame's state. A closure call and a return to a calling frame switch frames
    // here, without leaving the loop, whenever the run loop would go on with the other frame at
    // once (see enterFrame and the calls and returns below).
    FunctionProto* prototype;
    const Value* constants;
    Value* locals;
    Value* base;
    uint32_t* ip;
    // The decoded record of the word being run, and what turns an instruction pointer into the
    // address of its record (records are four times the size of words).
    const DecodedRecord* record = nullptr;
    uintptr_t recordBias = 0;
    Value* sp = stackPointer;
    Table* scope;
    Table* pendingMethod;
    uint32_t word = 0;
    int32_t callIndex = 0;
    int32_t callCount = 0;
    bool callPush = false;

#define SAVE_STATE() (stackPointer = sp, frame->instructionPointer = ip)
// Takes up the last frame of the frame stack where it stopped; the scope table saved when it
// stopped is in force again.
#define LOAD_FRAME()                                                                                         \
    do {                                                                                                     \
        prototype = frame->prototype;                                                                        \
        constants = prototype->constants.data();                                                             \
        locals = frame->locals;                                                                              \
        base = frameBases[frameCount - 1];                                                                   \
        ip = frame->instructionPointer;                                                                      \
        if (prototype->records.size() != prototype->code.size()) [[unlikely]]                                \
            decodeCode(prototype);                                                                           \
        recordBias = reinterpret_cast<uintptr_t>(prototype->records.data()) -                                \
                     (reinterpret_cast<uintptr_t>(frame->codeStart) << 2);                                   \
        scope = frame->savedScopeTable != nullptr ? frame->savedScopeTable : frame->thisTable;               \
        frame->savedScopeTable = nullptr;                                                                    \
        pendingMethod = nullptr;                                                                             \
    } while (0)
    LOAD_FRAME();
#define FAIL(code, ...)                                                                                      \
    do {                                                                                                     \
        SAVE_STATE();                                                                                        \
        return threadError(this, (code), __VA_ARGS__);                                                       \
    } while (0)
#define AFTER_CALL()                                                                                         \
    do {                                                                                                     \
        errorFrame = frame;                                                                                  \
        if (machine->lastErrorCode != 0) [[unlikely]] {                                                      \
            SAVE_STATE();                                                                                    \
            return machine->lastErrorCode;                                                                   \
        }                                                                                                    \
        if (status == ThreadYielded) [[unlikely]] {                                                          \
            SAVE_STATE();                                                                                    \
            frame->savedScopeTable = scope;                                                                  \
            return ThreadYielded;                                                                            \
        }                                                                                                    \
    } while (0)
// A comparison whose result a conditional jump pops at once runs the jump here: the result
// would be true exactly when the condition holds, and nothing else can see it. The comparison's
// operands are the values from target up; its result would replace them in target.
#define CONDITION_RESULT(target, holds, floatCondition)                                                      \
    do {                                                                                                     \
        const uint32_t jumpWord = *ip;                                                                       \
        const uint32_t jumpOpcode = Instruction::opcode(jumpWord);                                           \
        if (jumpOpcode == OP_JUMP_FALSE || jumpOpcode == OP_JUMP_TRUE) {                                     \
            sp = (target);                                                                                   \
            ip++;                                                                                            \
            if ((holds) == (jumpOpcode == OP_JUMP_TRUE)) ip += Instruction::jumpOffset(jumpWord);            \
            DISPATCH();                                                                                      \
        }                                                                                                    \
        setCondition((target), (holds), (floatCondition));                                                   \
        sp = (target) + 1;                                                                                   \
        DISPATCH();                                                                                          \
    } while (0)
// The kind of the fused form at place within the group of the operator at index.
#define ARITHMETIC_KIND(index, place) (DecodedFixedArithmetic + (index)*DecodedArithmeticGroup + (place))
#define COMPARISON_KIND(index, place) (DecodedFixedComparison + (index)*DecodedComparisonGroup + (place))
#define CHAIN_KIND(index, place) (DecodedFixedChain + (index)*DecodedChainGroup + (place))
#define RECORD_AT(at)                                                                                        \
    reinterpret_cast<const DecodedRecord*>((reinterpret_cast<uintptr_t>(at) << 2) + recordBias)
#define OPERAND1() Instruction::operand1(word)
#define OPERAND2() Instruction::operand2(word)
// Between instructions, verified code keeps the stack inside its frame's verified depth.
#define CHECK_STACK()                                                                                        \
    GLOAMRUN_ASSERT(sp >= base && sp - base <= prototype->maxStackDepth,                                     \
                    "the stack stays between the frame's start and its verified depth")

#if SPRIG_COMPUTED_GOTO
    // The handlers in the order of the opcode list, an opcode that is not run by the handler of
    // unknown opcodes; then one entry for each value of the six opcode bits, by opcode number.
#define SPRIG_HANDLER_Runs(name) &&op_##name
#define SPRIG_HANDLER_NotRun(name) &&op_unknown
    static const void* const handlersInListOrder[] = {
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) SPRIG_HANDLER_##execution(name),
#include "sprig/compiler/SprigOpcodes.def"
    };
#undef SPRIG_HANDLER_Runs
#undef SPRIG_HANDLER_NotRun
    static const void* const fusedHandlers[] = {
        &&fused_DecodedLocalLocalMath,
        &&fused_DecodedLocalConstMath,
        &&fused_DecodedTopLocalMath,
        &&fused_DecodedTopConstMath,
        &&fused_DecodedLocalLocalMathStore,
        &&fused_DecodedLocalConstMathStore,
        &&fused_DecodedTopLocalMathStore,
        &&fused_DecodedTopConstMathStore,
        &&fused_DecodedLocalLocalMathJump,
        &&fused_DecodedLocalConstMathJump,
        &&fused_DecodedTopLocalMathJump,
        &&fused_DecodedTopConstMathJump,
// clang-format off
#define FIXED_ARITHMETIC_LABELS(name, code, index)                                                           \
    &&fixed_##name##LocalLocal, &&fixed_##name##LocalConst, &&fixed_##name##TopLocal,                        \
    &&fixed_##name##TopConst, &&fixed_##name##LocalLocalStore, &&fixed_##name##LocalConstStore,              \
    &&fixed_##name##TopLocalStore, &&fixed_##name##TopConstStore, &&fixed_##name##MathStore,
#define FIXED_COMPARISON_LABELS(name, code, index)                                                           \
    &&fixed_##name##LocalLocalJump, &&fixed_##name##LocalConstJump, &&fixed_##name##TopLocalJump,            \
    &&fixed_##name##TopConstJump, &&fixed_##name##ForLoop,
#define FIXED_CHAIN_LABELS(firstName, first, secondName, second, index)                                      \
    &&fixed_##firstName##secondName##TopLocal, &&fixed_##firstName##secondName##TopConst,                    \
    &&fixed_##firstName##secondName##TopLocalStore, &&fixed_##firstName##secondName##TopConstStore,
        SPRIG_DECODED_ARITHMETIC(FIXED_ARITHMETIC_LABELS)
        SPRIG_DECODED_COMPARISONS(FIXED_COMPARISON_LABELS)
        SPRIG_DECODED_CHAINS(FIXED_CHAIN_LABELS)
// clang-format on
#undef FIXED_ARITHMETIC_LABELS
#undef FIXED_COMPARISON_LABELS
#undef FIXED_CHAIN_LABELS
            && fused_DecodedMathStore,
        &&fused_DecodedAddLocalJump,
        &&fused_DecodedForLoop,
        &&fused_DecodedLocalIndex,
    };
    static_assert(std::size(fusedHandlers) == FusedKindCount, "one handler per fused kind");
    static const DispatchTable dispatchTable =
        makeDispatchTable(handlersInListOrder, fusedHandlers, &&op_unknown);
// The next record's handler runs with its first word read and the instruction pointer past it.
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        CHECK_STACK();                                                                                       \
        record = RECORD_AT(ip);                                                                              \
        word = *ip++;                                                                                        \
        goto* dispatchTable.entries[record->kind];                                                           \
    } while (0)
// A fused form that cannot take its fast path runs its first word plainly.
#define RUN_FIRST_WORD() goto* dispatchTable.entries[Instruction::opcode(word)]
#define OPCODE(name) op_##name:
#define FUSED(kind) fused_##kind:
#define FIXED(name, kind) fixed_##name:
#define OPCODE_UNKNOWN                                                                                       \
    op_unknown:
    DISPATCH();
    {
#else
    uint32_t kind = 0;
#define DISPATCH() goto dispatch
#define RUN_FIRST_WORD()                                                                                     \
    do {                                                                                                     \
        kind = Instruction::opcode(word);                                                                    \
        goto runKind;                                                                                        \
    } while (0)
#define OPCODE(name) case name:
#define FUSED(kind) case kind:
#define FIXED(name, kind) case kind:
#define OPCODE_UNKNOWN default:
dispatch:
    CHECK_STACK();
    record = RECORD_AT(ip);
    word = *ip++;
    kind = record->kind;
runKind:
    switch (kind) {
#endif

        OPCODE(OP_NOP)
        OPCODE(OP_REMOVED) {
            DISPATCH();
        }

        OPCODE(OP_PUSH_CONST) {
            *sp++ = constants[OPERAND1()];
            DISPATCH();
        }

        OPCODE(OP_PUSH_NULL) {
            setNull(sp++);
            DISPATCH();
        }

        OPCODE(OP_PUSH_LOCAL) {
            *sp++ = locals[OPERAND1()];
            DISPATCH();
        }

        OPCODE(OP_PUSH_UPVAR) {
            Value* slot = upvalueSlot(frame, OPERAND2(), OPERAND1());
            if (slot == nullptr) FAIL(ErrorGeneral, "Accessing upvar in invalid closure");
            *sp++ = *slot;
            DISPATCH();
        }

        OPCODE(OP_PUSH_GLOBAL) {
            const Value& name = constants[OPERAND1()];
            if (tableLookup(machine->root, name, sp) != 0)
                FAIL(ErrorGeneral, "Can't find global var %s", textOf(name));
            sp++;
            DISPATCH();
        }

        OPCODE(OP_PUSH_FUNCTION) {
            const Value& guid = constants[OPERAND1()];
            const char* text = valueText(guid);
            if (text == nullptr) FAIL(ErrorBadCall, "Function prototype guid not a string");
            FunctionProto* found = machine->findPrototype(text);
            if (found == nullptr) FAIL(ErrorBadCall, "Can't find function prototype %s", text);
            // The new function's parent is this frame, which must no longer be recycled. (An
            // activation's parent is its function's defining frame, which the collector may
            // already have freed when the function reaches no upvalues: it is never touched.)
            frame->captured = true;
            SAVE_STATE();
            *sp++ = Value::makeClosure(new FunctionClosure(found, frame, scope));
            DISPATCH();
        }

        OPCODE(OP_PUSH_VAR) {
            const Value& name = constants[OPERAND1()];
            // Most names are found in the scope table itself.
            if (scope != nullptr && isTableKey(name)) {
                if (const TableNode* node = scope->findNode(name.string())) {
                    *sp++ = node->value;
                    DISPATCH();
                }
            }
            if (tableLookup(scope, name, sp) == 0) {
                sp++;
                DISPATCH();
            }
            // A name no table holds may be a native called right here.
            uint32_t next = Instruction::opcode(*ip);
            if (next == OP_CALL || next == OP_FCALL) {
                int32_t index = machine->nativeIndex(valueText(name));
                if (index >= 0) {
                    *sp++ = Value::makeNative(index);
                    DISPATCH();
                }
            }
            FAIL(ErrorGeneral, "Can't find var %s", textOf(name));
        }

        OPCODE(OP_PUSH_GLOBALREF) {
            const Value& name = constants[OPERAND1()];
            Value* slot = nullptr;
            if (tableFindSlot(machine->root, name, &slot) != 0)
                FAIL(ErrorGeneral, "Can't find global var %s", textOf(name));
            *sp++ = Value::makeReference(slot);
            DISPATCH();
        }

        OPCODE(OP_PUSH_LOCALREF) {
            *sp++ = Value::makeReference(&locals[OPERAND1()]);
            DISPATCH();
        }

        OPCODE(OP_PUSH_UPVARREF) {
            Value* slot = upvalueSlot(frame, OPERAND2(), OPERAND1());
            if (slot == nullptr) FAIL(ErrorGeneral, "Accessing upvar in invalid closure");
            *sp++ = Value::makeReference(slot);
            DISPATCH();
        }

        OPCODE(OP_PUSH_VARREF) {
            const Value& name = constants[OPERAND1()];
            Value* slot = nullptr;
            if (tableFindSlot(scope, name, &slot) != 0) FAIL(ErrorGeneral, "Can't find var %s", textOf(name));
            *sp++ = Value::makeReference(slot);
            DISPATCH();
        }

        OPCODE(OP_PUSH_INDEXEDREF) {
            Value key = *--sp;
            Value container = containerOf(*--sp);
            if (container.type != TypeTable) {
                if (container.type == TypeString)
                    FAIL(ErrorIndexType, "Can't do complex operations on strings.");
                if (container.type == TypeArray) FAIL(ErrorIndexType, "Can't do ref operations on arrays.");
                FAIL(ErrorIndexType, "Indexing non-indexable '%s'", typeName(&container));
            }
            if (!isTableKey(key)) FAIL(ErrorIndexType, "Indexing table with non-string.");
            Value* slot = nullptr;
            if (tableFindSlot(container.table(), key, &slot) != 0)
                FAIL(ErrorGeneral, "Can't find index %s", textOf(key));
            *sp++ = Value::makeReference(slot);
            DISPATCH();
        }

        OPCODE(OP_DUP_TOP) {
            *sp = sp[-1];
            sp++;
            DISPATCH();
        }

        OPCODE(OP_UNOT)
        OPCODE(OP_UMINUS)
        OPCODE(OP_UONECOMP) {
            Value& operand = sp[-1];
            uint32_t operation = Instruction::opcode(word);
            if (operand.type == TypeInt) {
                int32_t number = operand.intValue();
                if (operation == OP_UNOT) {
                    setIntCondition(&operand, number == 0);
                } else if (operation == OP_UMINUS) {
                    setInt(&operand, IntegerRules::negate(number));
                } else {
                    setInt(&operand, ~number);
                }
                DISPATCH();
            }
            SAVE_STATE();
            Value result = Value::makeNull();
            int32_t code = doUpdate(&result, static_cast<int32_t>(operation), &operand);
            if (code < 0) return code;
            operand = result;
            AFTER_CALL();
            DISPATCH();
        }

        OPCODE(OP_MATH) {
            Value* left = sp - 2;
            const Value* right = sp - 1;
            auto operation = static_cast<int32_t>(OPERAND1());
            bool holds = false;
            bool floatCondition = false;
            const FastMath outcome =
                numberMath(static_cast<uint32_t>(operation), *left, *right, left, &holds, &floatCondition);
            if (outcome == FastMath::Value) {
                sp--;
                DISPATCH();
            }
            if (outcome == FastMath::Condition) CONDITION_RESULT(left, holds, floatCondition);
            SAVE_STATE();
            // A string with more additions after this one, each of a constant or a local pushed
            // just before it (`s + "ab" + i`): the whole text is joined here at once, without a
            // string for every step, and the pushes and additions it took are passed over. The
            // pushes read nothing this addition changes. An operand whose text may run a script,
            // or a text too long for one string, goes step by step.
            if (operation == MATH_ADD && left->type == TypeString) {
                Value operands[MaxJoinedOperands];
                operands[0] = *right;
                int32_t count = 1;
                uint32_t* after = ip;
                // Verified code does not end in a push, so the word after one is there to read.
                while (count < MaxJoinedOperands) {
                    const uint32_t push = after[0];
                    const uint32_t pushOpcode = Instruction::opcode(push);
                    if (pushOpcode != OP_PUSH_CONST && pushOpcode != OP_PUSH_LOCAL) break;
                    const uint32_t addition = after[1];
                    if (Instruction::opcode(addition) != OP_MATH ||
                        Instruction::operand1(addition) != MATH_ADD)
                        break;
                    const uint32_t index = Instruction::operand1(push);
                    operands[count++] = pushOpcode == OP_PUSH_CONST ? constants[index] : locals[index];
                    after += 2;
                }
                if (count > 1 && joinOperands(*left, operands, count, left)) {
                    sp--;
                    ip = after;
                    DISPATCH();
                }
            }
            Value result = Value::makeNull();
            int32_t code = _doMath(&result, left, operation, right);
            if (code < 0) return code;
            sp--;
            sp[-1] = result;
            AFTER_CALL();
            DISPATCH();
        }

        OPCODE(OP_INDEX) {
            Value key = Instruction::hasConstantKey(word) ? constants[OPERAND1()] : *--sp;
            Value container = containerOf(sp[-1]);
            Value& result = sp[-1];
            bool soft = Instruction::isSoft(word);
            pendingMethod = nullptr;
            switch (container.type) {
            case TypeTable: {
                if (!isTableKey(key)) {
                    if (soft) break;
                    FAIL(ErrorIndexType, "Indexing table with non-string.");
                }
                Table* table = container.table();
                // Most keys are found in the table itself.
                if (const TableNode* node = table->findNode(key.string())) {
                    result = node->value;
                    if (Instruction::isMethod(word)) pendingMethod = table;
                    DISPATCH();
                }
                if ((soft ? table->get(key, &result) : tableLookup(table, key, &result)) != 0) {
                    if (soft) break;
                    FAIL(ErrorGeneral, "Can't find index %s.", textOf(key));
                }
                if (Instruction::isMethod(word)) pendingMethod = table;
                DISPATCH();
            }
            case TypeString: {
                if (!key.isNumber()) {
                    if (soft) break;
                    FAIL(ErrorBadCall, "String indexed with non-int.");
                }
                int32_t position = positionOf(key);
                const String* string = container.string();
                int32_t length = string != nullptr ? string->length : 0;
                if (position < 0 || position >= length) {
                    if (soft) break;
                    FAIL(ErrorBadCall, "String index %d out of range.", position);
                }
                result = Value::makeInt(static_cast<signed char>(string->text[position]));
                DISPATCH();
            }
            case TypeArray: {
                if (!key.isNumber()) {
                    if (soft) break;
                    FAIL(ErrorIndexType, "Indexing array with non-numeric value.");
                }
                int32_t position = positionOf(key);
                const Array* array = container.array();
                const Value* element = array != nullptr ? array->at(position) : nullptr;
                if (element == nullptr) {
                    if (soft) break;
                    FAIL(ErrorGeneral, "Index %d out of range.", position);
                }
                result = *element;
                DISPATCH();
            }
            case TypePoint:
                // Any other key gives null, soft or not.
                if (pointField(container, key, &result)) DISPATCH();
                break;
            default:
                if (!soft) FAIL(ErrorIndexType, "Indexing non-indexable '%s'", typeName(&container));
                break;
            }
            result = Value::makeNull();
            DISPATCH();
        }

        OPCODE(OP_ITERATE)
        OPCODE(OP_ITERATEKV) {
            Value container = containerOf(*--sp);
            Value& position = locals[OPERAND1()];
            bool withKeys = Instruction::opcode(word) == OP_ITERATEKV;
            int32_t at = positionOf(position);
            switch (container.type) {
            case TypeArray: {
                const Array* array = container.array();
                const Value* element = array != nullptr ? array->at(at) : nullptr;
                if (element == nullptr) break;
                setInt(&position, at + 1);
                *sp++ = *element;
                if (withKeys) setInt(sp++, at);
                DISPATCH();
            }
            case TypeTable: {
                String* key = nullptr;
                Value value;
                int32_t next = container.table()->next(at, &key, &value);
                if (next < 0) break;
                setInt(&position, next);
                if (withKeys) *sp++ = value;
                *sp++ = Value::makeString(key);
                DISPATCH();
            }
            case TypeNull:
                break;
            default:
                FAIL(ErrorIndexType, "Can't iterate over object type '%s'.", typeName(&container));
            }
            ip += Instruction::jumpOffset(word);
            DISPATCH();
        }

        OPCODE(OP_CALL)
        OPCODE(OP_FCALL) {
            Value callee = *--sp;
            auto n = static_cast<int32_t>(OPERAND1());
            bool wantsResult = Instruction::opcode(word) == OP_FCALL;
            if (callee.type == TypeClosure) {
                // The common call, built here in one go: exactly the parameters passed, verified
                // code with room for its frame, no call tracing and the callee's own spare frame
                // at hand. Everything else goes through callClosure, which also reports.
                FunctionClosure* closure = callee.closure();
                const FunctionProto* called = closure != nullptr ? closure->prototype : nullptr;
                // (An unverified prototype's depth of -1 is too deep as an unsigned number.)
                if (called != nullptr && n == called->parameterCount && n <= sp - valueStack &&
                    errorFrame != nullptr && frameCount < FrameCapacity &&
                    static_cast<uint32_t>(called->maxStackDepth) <=
                        static_cast<uint32_t>(valueStack + StackSize - (sp - n)) &&
                    (traceHook == nullptr || (traceFlags & TraceCalls) == 0)) {
                    if (FunctionClosure* activation = closure->takeOwnSpare()) {
                        frame->instructionPointer = ip;
                        frame->savedScopeTable = scope;
                        Value* callBase = sp - n;
                        if (pendingMethod != nullptr) activation->thisTable = pendingMethod;
                        Value* slots = activation->inlineSlots;
                        slots[0] = activation->thisTable != nullptr ? Value::makeTable(activation->thisTable)
                                                                    : Value::makeNull();
                        for (int32_t i = 0; i < n; i++)
                            slots[i + 1] = callBase[i];
                        // Code writes no inline slot past its frame's locals: only the slots the
                        // frame's last call used need clearing.
                        const int32_t slotCount = called->localCount;
                        const int32_t usedCount = std::max(slotCount, activation->localCount);
                        for (int32_t i = n + 1; i < usedCount; i++)
                            slots[i] = Value::makeNull();
                        activation->localCount = slotCount;
                        activation->resultsWanted = wantsResult ? 1 : 0;
                        frames[frameCount] = activation;
                        frameBases[frameCount] = callBase;
                        frameCount++;
                        frame = activation;
                        errorFrame = frame;
                        sp = callBase;
                        stackPointer = callBase;
                        // LOAD_FRAME for a frame that starts at its first word with no saved scope.
                        prototype = activation->prototype;
                        constants = prototype->constants.data();
                        locals = slots;
                        base = callBase;
                        ip = activation->codeStart;
                        if (prototype->records.size() != prototype->code.size()) [[unlikely]]
                            decodeCode(prototype);
                        recordBias = reinterpret_cast<uintptr_t>(prototype->records.data()) -
                                     (reinterpret_cast<uintptr_t>(ip) << 2);
                        scope = activation->thisTable;
                        pendingMethod = nullptr;
                        DISPATCH();
                    }
                }
                SAVE_STATE();
                frame->savedScopeTable = scope;
                int32_t code = callClosure(pendingMethod, callee.closure(), n, wantsResult ? 1 : 0);
                if (code < 0) return code;
                // A trace hook that raised an error is left to the run loop, which stops on it.
                if (machine->lastErrorCode != 0) [[unlikely]]
                    return ThreadFramePushed;
                // The run loop would execute the new frame next; it runs here instead.
                frame = frames[frameCount - 1];
                errorFrame = frame;
                sp = stackPointer;
                LOAD_FRAME();
                DISPATCH();
            }
            if (callee.type != TypeNative)
                FAIL(ErrorGeneral, "Calling function on non-function '%s'", typeName(&callee));
            callIndex = callee.nativeIndex();
            callCount = n;
            callPush = wantsResult;
            // Bind the call site to the native for good: the push of the name becomes a no-op and
            // the call a direct native call, so later runs skip the lookup. Only when every path
            // to the call comes through that push: a jump straight to the call brings a callee
            // the direct call would leave on the stack.
            auto callAt = static_cast<size_t>(ip - 1 - frame->codeStart);
            if (ip - 2 >= frame->codeStart && Instruction::opcode(ip[-2]) == OP_PUSH_VAR &&
                static_cast<uint32_t>(callIndex) <= Instruction::FieldMask &&
                callAt < prototype->jumpTargets.size() && !prototype->jumpTargets[callAt]) {
                ip[-2] = OP_NOP;
                ip[-1] = Instruction::nativeCall(wantsResult ? OP_FCALL_NATIVE : OP_CALL_NATIVE,
                                                 static_cast<uint32_t>(callIndex), static_cast<uint32_t>(n));
                redecodeWords(prototype, callAt - 1, callAt);
            }
            goto callNativeNow;
        }

        OPCODE(OP_CALL_NATIVE)
        OPCODE(OP_FCALL_NATIVE) {
            callIndex = static_cast<int32_t>(Instruction::nativeIndex(word));
            callCount = static_cast<int32_t>(OPERAND1());
            callPush = Instruction::opcode(word) == OP_FCALL_NATIVE;
        callNativeNow:
            SAVE_STATE();
            if (callNative(callIndex, callCount, callPush) < 0) return ErrorGeneral;
            sp = stackPointer;
            AFTER_CALL();
            DISPATCH();
        }

        OPCODE(OP_POP) {
            sp -= OPERAND1();
            DISPATCH();
        }

        OPCODE(OP_STORE_LOCAL) {
            locals[OPERAND1()] = *--sp;
            DISPATCH();
        }

        OPCODE(OP_STORE_UPVAR) {
            Value* slot = upvalueSlot(frame, OPERAND2(), OPERAND1());
            if (slot == nullptr)
                FAIL(ErrorBadCall, "Bad ref upvar slot %d", static_cast<int32_t>(OPERAND1()));
            *slot = *--sp;
            DISPATCH();
        }

        OPCODE(OP_STORE_ROOT) {
            const Value& name = constants[OPERAND1()];
            SAVE_STATE();
            Value value = *--sp;
            if (tableReplace(machine->root, name, &value, OPERAND2() != RootReplace) != 0)
                FAIL(ErrorGeneral, "Undefinded variable: %s", textOf(name));
            DISPATCH();
        }

        OPCODE(OP_STORE_VAR) {
            const Value& name = constants[OPERAND1()];
            Value* slot = nullptr;
            if (tableFindSlot(scope, name, &slot) != 0)
                FAIL(ErrorGeneral, "Undefinded variable: %s", textOf(name));
            *slot = *--sp;
            DISPATCH();
        }

        OPCODE(OP_STORE_INDEXED) {
            uint32_t mode = OPERAND1();
            Value key = *--sp;
            Value container = containerOf(*--sp);
            Value value = mode == StoreDelete ? Value::makeNull() : *--sp;
            if (container.type == TypeTable) {
                if (!isTableKey(key)) FAIL(ErrorIndexType, "Indexing table with non-string.");
                SAVE_STATE();
                Table* table = container.table();
                if (mode == StoreDelete) {
                    table->remove(key);
                    DISPATCH();
                }
                if (value.type == TypeClosure && value.payload != 0) value.closure()->thisTable = table;
                if (table->replace(key, &value, mode == StoreNewSlot) != 0)
                    FAIL(ErrorGeneral, "Can't find index %s.", textOf(key));
                DISPATCH();
            }
            if (container.type == TypeArray) {
                if (mode == StoreNewSlot) FAIL(ErrorIndexType, "Can't use <- on arrays.");
                if (!key.isNumber()) FAIL(ErrorIndexType, "Indexing array with non-numeric value.");
                int32_t position = positionOf(key);
                Array* array = container.array();
                if (array == nullptr || array->set(position, &value) == nullptr)
                    FAIL(ErrorGeneral, "Index %d out of range.", position);
                DISPATCH();
            }
            FAIL(ErrorIndexType, "Indexing non-indexable object.");
        }

        OPCODE(OP_SET_LOCAL) {
            locals[OPERAND2()] = constants[OPERAND1()];
            DISPATCH();
        }

        OPCODE(OP_NULL_LOCAL) {
            setNull(&locals[OPERAND1()]);
            DISPATCH();
        }

        OPCODE(OP_MATH_REF)
        OPCODE(OP_INC_REF)
        OPCODE(OP_DEC_REF) {
            Value reference = *--sp;
            uint32_t k = OPERAND1();
            Value operand = k == Instruction::StackOperand ? *--sp : constants[k];
            uint32_t opcode = Instruction::opcode(word);
            int32_t operation = opcode == OP_MATH_REF  ? static_cast<int32_t>(OPERAND2())
                                : opcode == OP_INC_REF ? '+'
                                                       : '-';
            if (reference.type != TypeReference || reference.payload == 0)
                FAIL(ErrorBadCall, "Updating a value that is not a variable (%s).", typeName(&reference));
            Value* target = reference.reference();
            if (target->isNumber() && operand.isNumber() &&
                (operation == '+' || operation == '-' || operation == '*')) {
                if (target->type == TypeInt && operand.type == TypeInt) {
                    int32_t step = operand.intValue();
                    int32_t current = target->intValue();
                    setInt(target, operation == '+'   ? IntegerRules::add(current, step)
                                   : operation == '-' ? IntegerRules::subtract(current, step)
                                                      : IntegerRules::multiply(current, step));
                } else {
                    // A float on either side makes the result a float.
                    float step = operand.numberAsFloat();
                    float current = target->numberAsFloat();
                    setFloat(target, operation == '+'   ? current + step
                                     : operation == '-' ? current - step
                                                        : current * step);
                }
                if (Instruction::isSoft(word)) *sp++ = *target;
                DISPATCH();
            }
            // The update may run a script that moves a table entry's slot, so target is not read
            // again afterwards.
            Value updated = Value::makeNull();
            SAVE_STATE();
            int32_t code = updateValue(this, target, operation, &operand, &updated);
            if (code < 0) return code;
            AFTER_CALL();
            if (Instruction::isSoft(word)) *sp++ = updated;
            DISPATCH();
        }

        OPCODE(OP_ADD_LOCAL) {
            Value& target = locals[OPERAND2()];
            const Value& step = constants[OPERAND1()];
            if (target.type == TypeInt && step.type == TypeInt) {
                setInt(&target, IntegerRules::add(target.intValue(), step.intValue()));
                DISPATCH();
            }
            SAVE_STATE();
            int32_t code = doUpdate(&target, '+', &step);
            if (code < 0) return code;
            AFTER_CALL();
            DISPATCH();
        }

        OPCODE(OP_JUMP) {
            ip += Instruction::jumpOffset(word);
            DISPATCH();
        }

        OPCODE(OP_JUMP_TRUE) {
            if (isTrue(*--sp)) ip += Instruction::jumpOffset(word);
            DISPATCH();
        }

        OPCODE(OP_JUMP_FALSE) {
            if (!isTrue(*--sp)) ip += Instruction::jumpOffset(word);
            DISPATCH();
        }

        OPCODE(OP_JUMP_TOPTRUE) {
            if (isTrue(sp[-1])) ip += Instruction::jumpOffset(word);
            DISPATCH();
        }

        OPCODE(OP_JUMP_TOPFALSE) {
            if (!isTrue(sp[-1])) ip += Instruction::jumpOffset(word);
            DISPATCH();
        }

        OPCODE(OP_TERNARY) {
            auto chosen = static_cast<int32_t>(isTrue(sp[-1]) ? OPERAND1() : OPERAND2());
            setInt(&sp[-1], chosen - 128);
            DISPATCH();
        }

        OPCODE(OP_NEW_TABLE) {
            if (OPERAND1() == TableBegin) {
                SAVE_STATE();
                auto* table = new Table(scope != nullptr ? scope : frame->thisTable);
                *sp++ = Value::makeTable(table);
                scope = table;
            } else if (containerOf(sp[-1]).type == TypeTable) {
                scope = sp[-1].table()->parent;
            }
            DISPATCH();
        }

        OPCODE(OP_NEW_ARRAY) {
            int32_t n = newArrayCount(constants[OPERAND1()]);
            SAVE_STATE();
            auto* array = new Array(n);
            sp -= n;
            for (int32_t i = 0; i < n; i++)
                *array->at(i) = sp[i];
            *sp++ = Value::makeArray(array);
            DISPATCH();
        }

        OPCODE(OP_NEW_SLOT) {
            Value key;
            Value container;
            Value value;
            if (OPERAND1() != Instruction::StackOperand) {
                value = *--sp;
                container = *--sp;
                key = constants[OPERAND1()];
            } else {
                key = *--sp;
                container = *--sp;
                value = *--sp;
            }
            container = containerOf(container);
            if (container.type != TypeTable) FAIL(ErrorIndexType, "Adding index non-indexable object.");
            SAVE_STATE();
            int32_t code = container.table()->set(key, &value);
            if (code != 0) FAIL(code, nullptr);
            DISPATCH();
        }

        OPCODE(OP_NEW_THIS_SLOT) {
            Value key = *--sp;
            Value value = *--sp;
            Table* table = OPERAND1() == ScopeTable ? scope : machine->root;
            if (table == nullptr) FAIL(ErrorBadCall, "Missing this table.");
            SAVE_STATE();
            int32_t code = table->set(key, &value);
            if (code != 0) FAIL(code, nullptr);
            DISPATCH();
        }

        OPCODE(OP_DELETE_SLOT) {
            Value key = *--sp;
            Table* table = OPERAND1() == ScopeTable ? scope : machine->root;
            if (table == nullptr) FAIL(ErrorBadCall, "Missing this table.");
            table->remove(key);
            DISPATCH();
        }

        OPCODE(OP_RETURN) {
            // The first returned value, or null, replaces everything the frame left on the stack
            // when the caller wants a result.
            uint32_t n = OPERAND1();
            Value result = n > 0 ? *(sp - n) : Value::makeNull();
            sp = base;
            if (frame->resultsWanted != 0) *sp++ = result;
            SAVE_STATE();
            // A return to a calling frame that the run loop would resume at once resumes here;
            // the run loop itself sees the frame that ends its run and the last frame.
            if (frameCount > 1 && frameCount != runDepth) {
                FunctionClosure* finished = frame;
                frameCount--;
                frames[frameCount] = nullptr;
                frame = frames[frameCount - 1];
                errorFrame = frame;
                FunctionClosure::recycleReturned(finished);
                LOAD_FRAME();
                DISPATCH();
            }
            return ThreadReturned;
        }

        OPCODE(OP_BREAKPOINT) {
            if (breakpointHook != nullptr) {
                SAVE_STATE();
                const LineRecord* record = frame->lineRecord();
                bool stop = breakpointHook(this, record != nullptr ? record->source : nullptr,
                                           record != nullptr ? record->line : 0,
                                           record != nullptr ? record->functionName : nullptr);
                if (stop) {
                    status = ThreadBreakpoint;
                    frame->savedScopeTable = scope;
                    return ThreadBreakpoint;
                }
                sp = stackPointer;
                AFTER_CALL();
            }
            DISPATCH();
        }

        // The fused forms. Each computes what its words would leave behind and moves past them,
        // or runs its first word plainly when the operands are not plain numbers (or a divisor is
        // zero). The fast paths never call out, allocate or fail, so nothing needs saving.
#define MATH_PUSH_BODY(operation, operands, targetSlot)                                                      \
    {                                                                                                        \
        Value* const target = (targetSlot);                                                                  \
        bool holds = false;                                                                                  \
        bool floatCondition = false;                                                                         \
        const FastMath outcome = numberMath((operation), operands, target, &holds, &floatCondition);         \
        if (outcome == FastMath::Slow) RUN_FIRST_WORD();                                                     \
        if (outcome == FastMath::Condition) setCondition(target, holds, floatCondition);                     \
        sp = target + 1;                                                                                     \
        ip += record->length - 1;                                                                            \
        DISPATCH();                                                                                          \
    }
#define MATH_STORE_BODY(operation, operands, popped)                                                         \
    {                                                                                                        \
        Value* const target = &locals[record->store];                                                        \
        bool holds = false;                                                                                  \
        bool floatCondition = false;                                                                         \
        const FastMath outcome = numberMath((operation), operands, target, &holds, &floatCondition);         \
        if (outcome == FastMath::Slow) RUN_FIRST_WORD();                                                     \
        if (outcome == FastMath::Condition) setCondition(target, holds, floatCondition);                     \
        sp -= (popped);                                                                                      \
        ip += record->length - 1;                                                                            \
        DISPATCH();                                                                                          \
    }
// The comparison's result, an int or float 1 or 0, would be true exactly when the comparison
// holds; the jump pops it at once, so it never reaches the stack.
#define MATH_JUMP_BODY(operation, operands, popped)                                                          \
    {                                                                                                        \
        Value unused;                                                                                        \
        bool holds = false;                                                                                  \
        bool floatCondition = false;                                                                         \
        if (numberMath((operation), operands, &unused, &holds, &floatCondition) != FastMath::Condition)      \
            RUN_FIRST_WORD();                                                                                \
        sp -= (popped);                                                                                      \
        ip += holds == (record->flag != 0) ? record->jump : record->length - 1;                              \
        DISPATCH();                                                                                          \
    }
#define FOR_LOOP_BODY(operation)                                                                             \
    {                                                                                                        \
        Value& counter = locals[record->left];                                                               \
        const Value& step = constants[record->right];                                                        \
        if (counter.type != TypeInt || step.type != TypeInt) RUN_FIRST_WORD();                               \
        const int32_t count = IntegerRules::add(counter.intValue(), step.intValue());                        \
        setInt(&counter, count);                                                                             \
        const Value& limit = constants[record->store];                                                       \
        /* A limit that is not an int leaves the test to its own record. */                                  \
        if (limit.type != TypeInt) {                                                                         \
            ip += record->body - DecodedLoopTestLength;                                                      \
            DISPATCH();                                                                                      \
        }                                                                                                    \
        Value unused;                                                                                        \
        bool holds = false;                                                                                  \
        sameKindMath((operation), count, limit.intValue(), &unused, &holds);                                 \
        ip += holds == (record->flag != 0) ? record->jump : record->body;                                    \
        DISPATCH();                                                                                          \
    }
#define LOCAL_LOCAL locals[record->left], locals[record->right]
#define LOCAL_CONST locals[record->left], constants[record->right]
#define TOP_LOCAL sp[-1], locals[record->right]
#define TOP_CONST sp[-1], constants[record->right]
#define STACK_PAIR sp[-2], sp[-1]

        // clang-format off
        FUSED(DecodedLocalLocalMath) MATH_PUSH_BODY(record->operation, LOCAL_LOCAL, sp)
        FUSED(DecodedLocalConstMath) MATH_PUSH_BODY(record->operation, LOCAL_CONST, sp)
        FUSED(DecodedTopLocalMath) MATH_PUSH_BODY(record->operation, TOP_LOCAL, sp - 1)
        FUSED(DecodedTopConstMath) MATH_PUSH_BODY(record->operation, TOP_CONST, sp - 1)
        FUSED(DecodedLocalLocalMathStore) MATH_STORE_BODY(record->operation, LOCAL_LOCAL, 0)
        FUSED(DecodedLocalConstMathStore) MATH_STORE_BODY(record->operation, LOCAL_CONST, 0)
        FUSED(DecodedTopLocalMathStore) MATH_STORE_BODY(record->operation, TOP_LOCAL, 1)
        FUSED(DecodedTopConstMathStore) MATH_STORE_BODY(record->operation, TOP_CONST, 1)
        FUSED(DecodedLocalLocalMathJump) MATH_JUMP_BODY(record->operation, LOCAL_LOCAL, 0)
        FUSED(DecodedLocalConstMathJump) MATH_JUMP_BODY(record->operation, LOCAL_CONST, 0)
        FUSED(DecodedTopLocalMathJump) MATH_JUMP_BODY(record->operation, TOP_LOCAL, 1)
        FUSED(DecodedTopConstMathJump) MATH_JUMP_BODY(record->operation, TOP_CONST, 1)
        FUSED(DecodedMathStore) MATH_STORE_BODY(record->operation, STACK_PAIR, 2)
        FUSED(DecodedForLoop) FOR_LOOP_BODY(record->operation)
        // clang-format on

        // The same forms for one operator each: with the operator a constant the operation's
        // switch folds away.
// clang-format off
#define FIXED_ARITHMETIC_HANDLERS(name, code, index)                                                         \
    FIXED(name##LocalLocal, ARITHMETIC_KIND(index, 0)) MATH_PUSH_BODY(code, LOCAL_LOCAL, sp)                 \
    FIXED(name##LocalConst, ARITHMETIC_KIND(index, 1)) MATH_PUSH_BODY(code, LOCAL_CONST, sp)                 \
    FIXED(name##TopLocal, ARITHMETIC_KIND(index, 2)) MATH_PUSH_BODY(code, TOP_LOCAL, sp - 1)                 \
    FIXED(name##TopConst, ARITHMETIC_KIND(index, 3)) MATH_PUSH_BODY(code, TOP_CONST, sp - 1)                 \
    FIXED(name##LocalLocalStore, ARITHMETIC_KIND(index, 4)) MATH_STORE_BODY(code, LOCAL_LOCAL, 0)            \
    FIXED(name##LocalConstStore, ARITHMETIC_KIND(index, 5)) MATH_STORE_BODY(code, LOCAL_CONST, 0)            \
    FIXED(name##TopLocalStore, ARITHMETIC_KIND(index, 6)) MATH_STORE_BODY(code, TOP_LOCAL, 1)                \
    FIXED(name##TopConstStore, ARITHMETIC_KIND(index, 7)) MATH_STORE_BODY(code, TOP_CONST, 1)                \
    FIXED(name##MathStore, ARITHMETIC_KIND(index, DecodedArithmeticMathStore))                               \
    MATH_STORE_BODY(code, STACK_PAIR, 2)
#define FIXED_COMPARISON_HANDLERS(name, code, index)                                                         \
    FIXED(name##LocalLocalJump, COMPARISON_KIND(index, 0)) MATH_JUMP_BODY(code, LOCAL_LOCAL, 0)              \
    FIXED(name##LocalConstJump, COMPARISON_KIND(index, 1)) MATH_JUMP_BODY(code, LOCAL_CONST, 0)              \
    FIXED(name##TopLocalJump, COMPARISON_KIND(index, 2)) MATH_JUMP_BODY(code, TOP_LOCAL, 1)                  \
    FIXED(name##TopConstJump, COMPARISON_KIND(index, 3)) MATH_JUMP_BODY(code, TOP_CONST, 1)                  \
    FIXED(name##ForLoop, COMPARISON_KIND(index, DecodedComparisonForLoop)) FOR_LOOP_BODY(code)
// A chain runs its first operator as its OP_MATH word would; when the second one cannot take its
// fast path the records from the push on carry on from there. The first result goes on to the
// second operator without a round trip through the stack, which would wait for the store.
#define CHAIN_BODY(first, second, rightOperand, stored)                                                      \
    {                                                                                                        \
        bool holds = false;                                                                                  \
        bool floatCondition = false;                                                                         \
        Value partial;                                                                                       \
        if (numberMath((first), sp[-2], sp[-1], &partial, &holds, &floatCondition) == FastMath::Slow)        \
            RUN_FIRST_WORD();                                                                                \
        sp--;                                                                                                \
        Value* const target = (stored) ? &locals[record->store] : sp - 1;                                    \
        if (numberMath((second), partial, (rightOperand), target, &holds, &floatCondition) ==                \
            FastMath::Slow) {                                                                                \
            sp[-1] = partial;                                                                                \
            DISPATCH();                                                                                      \
        }                                                                                                    \
        if (stored) sp--;                                                                                    \
        ip += record->length - 1;                                                                            \
        DISPATCH();                                                                                          \
    }
#define FIXED_CHAIN_HANDLERS(firstName, first, secondName, second, index)                                    \
    FIXED(firstName##secondName##TopLocal, CHAIN_KIND(index, 0))                                             \
    CHAIN_BODY(first, second, locals[record->right], false)                                                  \
    FIXED(firstName##secondName##TopConst, CHAIN_KIND(index, 1))                                             \
    CHAIN_BODY(first, second, constants[record->right], false)                                               \
    FIXED(firstName##secondName##TopLocalStore, CHAIN_KIND(index, 2))                                        \
    CHAIN_BODY(first, second, locals[record->right], true)                                                   \
    FIXED(firstName##secondName##TopConstStore, CHAIN_KIND(index, 3))                                        \
    CHAIN_BODY(first, second, constants[record->right], true)
        SPRIG_DECODED_ARITHMETIC(FIXED_ARITHMETIC_HANDLERS)
        SPRIG_DECODED_COMPARISONS(FIXED_COMPARISON_HANDLERS)
        SPRIG_DECODED_CHAINS(FIXED_CHAIN_HANDLERS)
#undef FIXED_ARITHMETIC_HANDLERS
#undef FIXED_COMPARISON_HANDLERS
#undef FIXED_CHAIN_HANDLERS
#undef CHAIN_BODY
#undef MATH_PUSH_BODY
#undef MATH_STORE_BODY
#undef MATH_JUMP_BODY
#undef FOR_LOOP_BODY
#undef LOCAL_LOCAL
#undef LOCAL_CONST
#undef TOP_LOCAL
#undef TOP_CONST
#undef STACK_PAIR

        FUSED(DecodedAddLocalJump) {
            Value& target = locals[record->left];
            const Value& step = constants[record->right];
            if (target.type != TypeInt || step.type != TypeInt) RUN_FIRST_WORD();
            setInt(&target, IntegerRules::add(target.intValue(), step.intValue()));
            ip += record->jump;
            DISPATCH();
        }

        FUSED(DecodedLocalIndex) {
            // A table's own entry for the key, as OP_INDEX finds it first; anything else goes the
            // plain way.
            const Value& container = locals[record->left];
            const Value& key = constants[record->right];
            if (container.type == TypeTable && container.payload != 0 && isTableKey(key)) {
                Table* table = container.table();
                if (const TableNode* node = table->findNode(key.string())) {
                    *sp++ = node->value;
                    pendingMethod = record->flag != 0 ? table : nullptr;
                    ip++;
                    DISPATCH();
                }
            }
            RUN_FIRST_WORD();
        }

        // clang-format on

        OPCODE_UNKNOWN {
            SAVE_STATE();
            PuxLogFatal("Unknown opcode: %d (%s)", static_cast<int32_t>(Instruction::opcode(word)),
                        opcodeName(word));
            return ErrorGeneral;
        }
    }

#undef SAVE_STATE
#undef LOAD_FRAME
#undef FAIL
#undef AFTER_CALL
#undef RECORD_AT
#undef RUN_FIRST_WORD
#undef FUSED
#undef FIXED
#undef ARITHMETIC_KIND
#undef COMPARISON_KIND
#undef CHAIN_KIND
#undef CONDITION_RESULT
#undef OPERAND1
#undef OPERAND2
#undef CHECK_STACK
#undef DISPATCH
#undef OPCODE
#undef OPCODE_UNKNOWN
}

} // namespace Sprig
