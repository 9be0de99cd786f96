// The operators of the script language on dynamically typed values: Thread::_doMath computes the
// two-operand operators of OP_MATH, Thread::doUpdate the unary operators (into a fresh value) and
// the compound assignments (in place). The two follow different type rules on purpose: a string
// plus an int appends the digits in an expression, while `s += 1` is an error.
#include "sprig/vm/SprigThreadMath.h"

#include "sprig/vm/SprigThread.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"

#include "sprig/compiler/SprigIntegerRules.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxFormat.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace Sprig {

namespace {

// Room for the text of a number or a point.
constexpr int32_t NumberTextSize = 100;

bool isIntOrNull(const Value& value) {
    return value.type == TypeInt || value.isNull();
}

bool isNumberOrNull(const Value& value) {
    return value.isNumber() || value.isNull();
}

// An operand as an int: a float truncated (saturating, NaN 0), anything else the first word of
// its payload (0 for null).
int32_t asInt(const Value& value) {
    return value.type == TypeFloat ? truncateToInt(value.floatValue()) : value.intValue();
}

// An int or float as a float; null 0.
float asFloat(const Value& value) {
    if (value.type == TypeFloat) return value.floatValue();
    if (value.type == TypeInt) return static_cast<float>(value.intValue());
    return 0.0f;
}

// Zero as the modulo and logical operators read an operand: a float truncated, anything else
// the first word of its payload, except that an object is zero only as a null pointer (the low
// word of an object's address says nothing about the object).
bool isZeroWord(const Value& value) {
    if (value.isObject()) return value.payload == 0;
    return asInt(value) == 0;
}

// Division tests a float divisor by value, so -0.0 is zero too.
bool isZeroDivisor(const Value& value) {
    return value.type == TypeFloat ? value.floatValue() == 0.0f : isZeroWord(value);
}

// The four arithmetic operators of expressions and compound assignments.
enum class Arithmetic { Add, Subtract, Multiply, Divide };

Arithmetic arithmeticOfCode(int32_t operation) {
    switch (operation) {
    case MATH_SUB:
        return Arithmetic::Subtract;
    case MATH_MUL:
        return Arithmetic::Multiply;
    case MATH_DIV:
        return Arithmetic::Divide;
    default:
        return Arithmetic::Add;
    }
}

// The arithmetic of a compound assignment's operator character; false for the others.
bool arithmeticOfCharacter(int32_t operation, Arithmetic* out) {
    switch (operation) {
    case '+':
        *out = Arithmetic::Add;
        return true;
    case '-':
        *out = Arithmetic::Subtract;
        return true;
    case '*':
        *out = Arithmetic::Multiply;
        return true;
    case '/':
        *out = Arithmetic::Divide;
        return true;
    default:
        return false;
    }
}

// The language's integer rules; a divisor is not zero.
int32_t intArithmetic(Arithmetic operation, int32_t a, int32_t b) {
    switch (operation) {
    case Arithmetic::Add:
        return IntegerRules::add(a, b);
    case Arithmetic::Subtract:
        return IntegerRules::subtract(a, b);
    case Arithmetic::Multiply:
        return IntegerRules::multiply(a, b);
    case Arithmetic::Divide:
        return IntegerRules::divide(a, b);
    }
    return 0;
}

float floatArithmetic(Arithmetic operation, float a, float b) {
    switch (operation) {
    case Arithmetic::Add:
        return a + b;
    case Arithmetic::Subtract:
        return a - b;
    case Arithmetic::Multiply:
        return a * b;
    case Arithmetic::Divide:
        return a / b;
    }
    return 0.0f;
}

Value pointArithmetic(Arithmetic operation, const Value& point, float x, float y) {
    return Value::makePoint(floatArithmetic(operation, point.x(), x),
                            floatArithmetic(operation, point.y(), y));
}

template <class T>
bool compare(int32_t operation, T a, T b) {
    switch (operation) {
    case MATH_LT:
        return a < b;
    case MATH_GT:
        return a > b;
    case MATH_LE:
        return a <= b;
    default:
        return a >= b;
    }
}

const char* operatorText(int32_t operation) {
    switch (operation) {
    case MATH_ADD:
        return "+";
    case MATH_SUB:
        return "-";
    case MATH_MUL:
        return "*";
    case MATH_DIV:
        return "/";
    case MATH_LT:
        return "<";
    case MATH_GT:
        return ">";
    case MATH_LE:
        return "<=";
    case MATH_GE:
        return ">=";
    default:
        return "unknown";
    }
}

// The type error of arithmetic and comparisons: (2) for operands of one kind, (3) for two kinds.
int32_t operandError(Thread* thread, int32_t operation, const Value& left, const Value& right) {
    const char* format =
        left.type == right.type ? "%s between '%s' and '%s' (2)" : "%s between '%s' and '%s' (3)";
    return threadError(thread, ErrorOperands, format, operatorText(operation), typeName(&left),
                       typeName(&right));
}

// The type error of modulo, shifts and bitwise operators.
int32_t integerOperandError(Thread* thread, const Value& left, const Value& right) {
    return threadError(thread, ErrorOperands, "%s between '%s' and '%s' (4)", "unknown", typeName(&left),
                       typeName(&right));
}

// The type error of compound assignments, with the operator character.
int32_t updateError(Thread* thread, int32_t operation, const Value& destination, const Value& operand) {
    return threadError(thread, ErrorOperands, "%c between '%s' and '%s'", operation, typeName(&destination),
                       typeName(&operand));
}

// Bytes of text that concatenation joins; not necessarily zero-terminated.
struct Text {
    const char* bytes;
    int32_t length;
};

Text stringText(const String* string) {
    if (string == nullptr || string->text == nullptr) return {"", 0};
    return {string->text, string->length};
}

Text formatted(char* buffer, int32_t length) {
    return {buffer, length < 0 ? 0 : length};
}

// Whether the table's text comes from a script: a "_tostring" closure found through its chain.
bool textRunsScript(const Value& value) {
    if (value.type != TypeTable || value.payload == 0) return false;
    String* name = internString("_tostring");
    Value method = Value::makeNull();
    return name != nullptr && tableLookup(value.table(), Value::makeString(name), &method) == 0 &&
           method.type == TypeClosure;
}

// The text a value adds to a string: a string's bytes, "(null)", a point "(%g,%g)", an int
// "%d", a float "%g", "(array)", a table's text; nothing for the kinds that do not concatenate.
// Numbers are formatted into the caller's buffer of NumberTextSize bytes. A table's text may run
// a script.
Text operandText(Thread* thread, const Value& value, char* number) {
    switch (value.type) {
    case TypeString:
        return stringText(value.string());
    case TypeNull:
        return {"(null)", 6};
    case TypePoint:
        return formatted(number,
                         PuxFormatBuffer(number, NumberTextSize, "(%g,%g)", static_cast<double>(value.x()),
                                         static_cast<double>(value.y())));
    case TypeInt: {
        // The text of "%d", without the formatter's pass over a format.
        std::to_chars_result written = std::to_chars(number, number + NumberTextSize, value.intValue());
        return {number, static_cast<int32_t>(written.ptr - number)};
    }
    case TypeFloat:
        return formatted(
            number, PuxFormatBuffer(number, NumberTextSize, "%g", static_cast<double>(value.floatValue())));
    case TypeArray:
        return {"(array)", 7};
    case TypeTable:
        return stringText(tableToString(value.table(), thread));
    default:
        return {"", 0};
    }
}

// The string of the two texts joined (StringTable::join); null when no string can hold them.
// Throws std::bad_alloc when there is no memory for it.
String* joinTexts(Text left, Text right) {
    StringTable* strings = currentStringTable();
    if (strings == nullptr) return nullptr;
    return strings->join(left.bytes, left.length, right.bytes, right.length);
}

bool holds(const Value* first, int64_t count, const Value* slot) {
    auto begin = reinterpret_cast<uintptr_t>(first);
    auto at = reinterpret_cast<uintptr_t>(slot);
    return at >= begin && at - begin < static_cast<uint64_t>(count) * sizeof(Value);
}

// A value slot that stays valid across a script run. A table entry's slot does not: a run that
// grows or rebuilds the table frees or abandons its nodes, so an entry's slot is found again
// afterwards by its table and key. Activation locals (also those reached as upvalues), the
// thread's stack and values owned by engine code do not move while a script runs.
class SlotAnchor {
public:
    SlotAnchor(Thread* thread, Value* slot, bool scriptRuns) : slot(slot) {
        if (scriptRuns && !inActivation(thread)) findEntry();
    }

    // Stores into the slot, or into the entry's current node when the run moved it; an entry
    // that the run removed is added again, as the assignment completes after the run.
    void store(const Value& value) {
        if (table == nullptr) {
            *slot = value;
            return;
        }
        if (TableNode* node = table->findNode(key)) {
            node->value = value;
        } else {
            table->set(Value::makeString(key), &value);
        }
    }

private:
    bool inActivation(Thread* thread) const {
        for (int32_t i = 0; thread != nullptr && i < thread->frameCount; i++) {
            for (const FunctionClosure* frame = thread->frames[i]; frame != nullptr; frame = frame->parent) {
                int32_t slots =
                    frame->usesInlineSlots() ? FunctionClosure::InlineSlotCount : frame->localCount;
                if (holds(frame->locals, slots, slot)) return true;
            }
        }
        return thread != nullptr && holds(thread->valueStack, Thread::StackSize, slot);
    }

    void findEntry() {
        static_assert(offsetof(TableNode, value) == 0, "an entry's slot is the start of its node");
        auto at = reinterpret_cast<uintptr_t>(slot);
        for (int32_t i = 0; i < liveObjectCount(); i++) {
            RefCounted* object = liveObjectList()[i];
            if (object == nullptr || object->typeTag() != TypeTable) continue;
            auto* candidate = static_cast<Table*>(object);
            const TableNode* first = candidate->nodeAt(0);
            if (first == nullptr) continue;
            auto begin = reinterpret_cast<uintptr_t>(first);
            uint64_t span = static_cast<uint64_t>(candidate->nodeCount()) * sizeof(TableNode);
            if (at < begin || at - begin >= span || (at - begin) % sizeof(TableNode) != 0) continue;
            const TableNode* node = first + (at - begin) / sizeof(TableNode);
            if (node->key == nullptr) return;
            table = candidate;
            key = node->key;
            return;
        }
    }

    Value* slot;
    Table* table = nullptr;
    String* key = nullptr;
};

// String concatenation into *out: left's text followed by right's, also into *updated when it
// is not null. right is of a kind that operandText accepts.
int32_t concatenate(Thread* thread, Value* out, const Value& left, const Value& right,
                    Value* updated = nullptr) {
    SlotAnchor destination(thread, out, textRunsScript(right));
    char number[NumberTextSize];
    Text piece = operandText(thread, right, number);
    // The left string is immutable and nothing is collected while a script runs, so it is
    // still valid after a table's text was made.
    Text head = stringText(left.string());
    String* joined = joinTexts(head, piece);
    if (joined == nullptr) {
        return threadError(thread, ErrorOperands, "Can't make a string of %lld bytes.",
                           static_cast<long long>(head.length) + piece.length);
    }
    Value result = Value::makeString(joined);
    destination.store(result);
    if (updated != nullptr) *updated = result;
    return 0;
}

// Whether '+' appends the value to a string without running a script.
bool joinsWithoutScript(const Value& value) {
    return value.type == TypeString || value.type == TypeNull || value.type == TypePoint ||
           value.isNumber() || value.type == TypeArray;
}

// Rule of '+', '-', '*' and '/' in expressions.
int32_t expressionArithmetic(Thread* thread, Value* out, const Value& l, int32_t operation, const Value& r) {
    Arithmetic kind = arithmeticOfCode(operation);
    if (kind == Arithmetic::Divide && isZeroDivisor(r))
        return threadError(thread, ErrorOperands, "Divide by zero");
    if (l.type == r.type) {
        switch (l.type) {
        case TypeInt:
            *out = Value::makeInt(intArithmetic(kind, l.intValue(), r.intValue()));
            return 0;
        case TypeFloat:
            *out = Value::makeFloat(floatArithmetic(kind, l.floatValue(), r.floatValue()));
            return 0;
        case TypePoint:
            *out = pointArithmetic(kind, l, r.x(), r.y());
            return 0;
        default:
            return operandError(thread, operation, l, r);
        }
    }
    if (isIntOrNull(l) && isIntOrNull(r)) {
        *out = Value::makeInt(intArithmetic(kind, l.intValue(), r.intValue()));
    } else if (isNumberOrNull(l) && isNumberOrNull(r)) {
        // One side is a float, the other an int or null.
        *out = Value::makeFloat(floatArithmetic(kind, asFloat(l), asFloat(r)));
    } else if (l.type == TypePoint && r.isNumber()) {
        float number = asFloat(r);
        *out = pointArithmetic(kind, l, number, number);
    } else {
        return operandError(thread, operation, l, r);
    }
    return 0;
}

int32_t comparison(Thread* thread, Value* out, const Value& l, int32_t operation, const Value& r) {
    auto floatResult = [](bool condition) { return condition ? 1.0f : 0.0f; };
    if (l.type == r.type) {
        switch (l.type) {
        case TypeInt:
            *out = Value::makeInt(compare(operation, l.intValue(), r.intValue()) ? 1 : 0);
            return 0;
        case TypeFloat:
            *out = Value::makeFloat(floatResult(compare(operation, l.floatValue(), r.floatValue())));
            return 0;
        case TypePoint:
            *out = Value::makePoint(floatResult(compare(operation, l.x(), r.x())),
                                    floatResult(compare(operation, l.y(), r.y())));
            return 0;
        default:
            return operandError(thread, operation, l, r);
        }
    }
    if (isIntOrNull(l) && isIntOrNull(r)) {
        *out = Value::makeInt(compare(operation, l.intValue(), r.intValue()) ? 1 : 0);
    } else if (isNumberOrNull(l) && isNumberOrNull(r)) {
        *out = Value::makeFloat(floatResult(compare(operation, asFloat(l), asFloat(r))));
    } else if (l.type == TypePoint && r.isNumber()) {
        float number = asFloat(r);
        *out = Value::makePoint(floatResult(compare(operation, l.x(), number)),
                                floatResult(compare(operation, l.y(), number)));
    } else {
        return operandError(thread, operation, l, r);
    }
    return 0;
}

int32_t integerOperator(Thread* thread, Value* out, const Value& l, int32_t operation, const Value& r) {
    if (operation == MATH_MOD && isZeroWord(r)) return threadError(thread, ErrorOperands, "Mod by zero");
    if (!isNumberOrNull(l) || !isNumberOrNull(r)) return integerOperandError(thread, l, r);
    int32_t a = asInt(l);
    int32_t b = asInt(r);
    switch (operation) {
    case MATH_MOD:
        *out = Value::makeInt(IntegerRules::remainder(a, b));
        break;
    case MATH_SHL:
        *out = Value::makeInt(IntegerRules::shiftLeft(a, b));
        break;
    case MATH_SHR:
        *out = Value::makeInt(IntegerRules::shiftRight(a, b));
        break;
    case MATH_AND:
        *out = Value::makeInt(a & b);
        break;
    default:
        *out = Value::makeInt(a | b);
        break;
    }
    return 0;
}

// left in right.
int32_t membership(Thread* thread, Value* out, const Value& l, const Value& r) {
    switch (r.type) {
    case TypeTable:
        if (!isTableKey(l)) return threadError(thread, ErrorIndexType, "Indexing table with non-string.");
        *out = Value::makeInt(r.table() != nullptr && r.table()->get(l, nullptr) == 0 ? 1 : 0);
        return 0;
    case TypeArray:
        *out = Value::makeInt(r.array() != nullptr && r.array()->find(l) >= 0 ? 1 : 0);
        return 0;
    case TypeString: {
        if (l.type != TypeString) break;
        const String* haystack = r.string();
        const String* needle = l.string();
        bool found = haystack != nullptr && haystack->text != nullptr && needle != nullptr &&
                     needle->text != nullptr &&
                     std::string_view(haystack->text, static_cast<size_t>(haystack->length))
                             .find(std::string_view(needle->text, static_cast<size_t>(needle->length))) !=
                         std::string_view::npos;
        *out = Value::makeInt(found ? 1 : 0);
        return 0;
    }
    case TypeNull:
        *out = Value::makeInt(0);
        return 0;
    default:
        break;
    }
    return threadError(thread, ErrorOperands, "Using 'in' on non-table or array.");
}

} // namespace

int32_t Thread::_doMath(Value* out, const Value* left, int32_t operation, const Value* right) {
    if (out == nullptr || left == nullptr || right == nullptr)
        return threadError(this, ErrorBadCall, "_doMath null values.");
    // Copies: the result may be written over an operand.
    const Value l = *left;
    const Value r = *right;
    switch (operation) {
    case MATH_ADD: {
        // A string on the left concatenates these kinds; any other right operand is a type
        // error of the arithmetic below.
        bool concatenates =
            l.type == TypeString && (r.type == TypeString || r.type == TypeNull || r.type == TypePoint ||
                                     r.isNumber() || r.type == TypeArray || r.type == TypeTable);
        if (concatenates) return concatenate(this, out, l, r);
        return expressionArithmetic(this, out, l, operation, r);
    }
    case MATH_SUB:
    case MATH_MUL:
    case MATH_DIV:
        return expressionArithmetic(this, out, l, operation, r);
    case MATH_LT:
    case MATH_GT:
    case MATH_LE:
    case MATH_GE:
        return comparison(this, out, l, operation, r);
    case MATH_EQ:
    case MATH_NE:
        *out = Value::makeInt(valuesEqual(l, r) == (operation == MATH_EQ) ? 1 : 0);
        return 0;
    case MATH_MOD:
    case MATH_SHL:
    case MATH_SHR:
    case MATH_AND:
    case MATH_OR:
        return integerOperator(this, out, l, operation, r);
    case MATH_IN:
        return membership(this, out, l, r);
    case MATH_LAND:
        *out = Value::makeInt(!isZeroWord(l) && !isZeroWord(r) ? 1 : 0);
        return 0;
    case MATH_LOR:
        *out = Value::makeInt(!isZeroWord(l) || !isZeroWord(r) ? 1 : 0);
        return 0;
    default:
        return threadError(this, ErrorBadCall, "Bad math op %d", operation);
    }
}

int32_t Thread::doUpdate(Value* destination, int32_t operation, const Value* operand) {
    return updateValue(this, destination, operation, operand, nullptr);
}

bool joinOperands(const Value& left, const Value* operands, int32_t count, Value* out) {
    if (left.type != TypeString || count < 1 || count > MaxJoinedOperands) return false;
    for (int32_t i = 0; i < count; i++) {
        if (!joinsWithoutScript(operands[i])) return false;
    }
    StringTable* strings = currentStringTable();
    if (strings == nullptr) return false;
    char numbers[MaxJoinedOperands][NumberTextSize];
    TextPiece pieces[MaxJoinedOperands + 1];
    const Text head = stringText(left.string());
    pieces[0] = {head.bytes, head.length};
    for (int32_t i = 0; i < count; i++) {
        const Text piece = operandText(nullptr, operands[i], numbers[i]);
        pieces[i + 1] = {piece.bytes, piece.length};
    }
    // Too long for one string: step by step, the step that overflows reports it.
    String* joined = strings->join(pieces, count + 1);
    if (joined == nullptr) return false;
    *out = Value::makeString(joined);
    return true;
}

int32_t updateValue(Thread* thread, Value* destination, int32_t operation, const Value* operand,
                    Value* updated) {
    if (destination == nullptr || operand == nullptr)
        return threadError(thread, ErrorBadCall, "_doMath null values.");
    const Value o = *operand;
    auto store = [destination, updated](const Value& value) {
        *destination = value;
        if (updated != nullptr) *updated = value;
        return 0;
    };

    // The unary operators write a fresh destination.
    switch (operation) {
    case OP_UNOT:
        if (o.isNumber()) return store(Value::makeInt(asInt(o) == 0 ? 1 : 0));
        if (o.isNull()) return store(Value::makeInt(1));
        if (o.isObject()) return store(Value::makeInt(0));
        // A point, native, reference or "(nat)" goes on as a compound update of an int.
        return updateError(thread, operation, Value::makeInt(0), o);
    case OP_UMINUS:
        if (o.isNull()) return store(Value::makeNull());
        if (o.type == TypeInt) return store(Value::makeInt(IntegerRules::negate(o.intValue())));
        if (o.type == TypeFloat) return store(Value::makeFloat(-o.floatValue()));
        return threadError(thread, ErrorOperands, "- %s", typeName(&o));
    case OP_UONECOMP:
        if (o.isNull()) return store(Value::makeInt(-1));
        if (o.type == TypeInt) return store(Value::makeInt(~o.intValue()));
        if (o.type == TypeFloat)
            return store(Value::makeFloat(static_cast<float>(~truncateToInt(o.floatValue()))));
        return threadError(thread, ErrorOperands, "- %s", typeName(&o));
    default:
        break;
    }

    // Compound assignment. The update works on a copy, so a failure leaves the destination as
    // it was.
    Value d = *destination;
    if (d.isNull()) d = o.type == TypeFloat ? Value::makeFloat(0.0f) : Value::makeInt(0);
    Arithmetic kind = Arithmetic::Add;
    bool arithmetic = arithmeticOfCharacter(operation, &kind);

    if (!d.isNumber() || !isNumberOrNull(o)) {
        if (operation == '+' && d.type == TypeString &&
            (o.type == TypeString || o.type == TypeTable || o.type == TypePoint)) {
            return concatenate(thread, destination, d, o, updated);
        }
        if (arithmetic && d.type == TypePoint && o.type == TypePoint)
            return store(pointArithmetic(kind, d, o.x(), o.y()));
        return updateError(thread, operation, d, o);
    }

    if (d.type == TypeInt && o.type == TypeInt) {
        int32_t a = d.intValue();
        int32_t b = o.intValue();
        switch (operation) {
        case '/':
            if (b == 0) return threadError(thread, ErrorOperands, "Divide by zero");
            break;
        case '%':
            if (b == 0) return threadError(thread, ErrorOperands, "Mod by zero");
            return store(Value::makeInt(IntegerRules::remainder(a, b)));
        case '&':
            return store(Value::makeInt(a & b));
        case '|':
            return store(Value::makeInt(a | b));
        default:
            break;
        }
        if (!arithmetic) return updateError(thread, operation, d, o);
        return store(Value::makeInt(intArithmetic(kind, a, b)));
    }

    // Numbers with at least one float, or a number updated with null.
    switch (operation) {
    case '%': {
        int32_t b = asInt(o);
        if (b == 0) return threadError(thread, ErrorOperands, "Mod by zero");
        return store(Value::makeInt(IntegerRules::remainder(asInt(d), b)));
    }
    case '&':
        return store(Value::makeInt(asInt(d) & asInt(o)));
    case '|':
        return store(Value::makeInt(asInt(d) | asInt(o)));
    default:
        break;
    }
    if (!arithmetic) return updateError(thread, operation, d, o);
    // A float division by zero is not tested: it gives the IEEE-754 infinity or NaN.
    return store(Value::makeFloat(floatArithmetic(kind, asFloat(d), asFloat(o))));
}

} // namespace Sprig
