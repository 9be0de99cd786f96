// The operators on numbers and null: the two-operand operators of OP_MATH (Thread::_doMath) and
// the unary operators and compound assignments (Thread::doUpdate). Strings, points and the 'in'
// operator are not handled here yet: they fail with the operators' type errors.
#include "sprig/vm/SprigThread.h"

#include "sprig/compiler/SprigOpcodes.h"

namespace Sprig {

namespace {

bool isNumberOrNull(const Value& value) {
    return value.isNumber() || value.isNull();
}

// An operand as an int: an int as it is, a float truncated, anything else the low 32 bits of
// its payload (0 for null).
int32_t asInt(const Value& value) {
    return value.type == TypeFloat ? truncateToInt(value.floatValue()) : value.intValue();
}

float asFloat(const Value& value) {
    if (value.type == TypeFloat) return value.floatValue();
    if (value.type == TypeInt) return static_cast<float>(value.intValue());
    return 0.0f;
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

int32_t wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Integer division and remainder that truncate toward zero; the smallest int divided by -1
// wraps instead of trapping.
int32_t divide(int32_t a, int32_t b) {
    return wrap(static_cast<int64_t>(a) / b);
}
int32_t remainder(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) % b);
}

int32_t intArithmetic(int32_t operation, int32_t a, int32_t b) {
    switch (operation) {
    case MATH_ADD:
        return wrap(static_cast<int64_t>(a) + b);
    case MATH_SUB:
        return wrap(static_cast<int64_t>(a) - b);
    case MATH_MUL:
        return wrap(static_cast<int64_t>(a) * b);
    default:
        return divide(a, b);
    }
}

float floatArithmetic(int32_t operation, float a, float b) {
    switch (operation) {
    case MATH_ADD:
        return a + b;
    case MATH_SUB:
        return a - b;
    case MATH_MUL:
        return a * b;
    default:
        return a / b;
    }
}

bool compare(int32_t operation, float a, float b) {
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

bool compare(int32_t operation, int32_t a, int32_t b) {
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

bool isIntOrNull(const Value& value) {
    return value.type == TypeInt || value.isNull();
}

} // namespace

int32_t Thread::_doMath(Value* out, const Value* left, int32_t operation, const Value* right) {
    if (out == nullptr || left == nullptr || right == nullptr)
        return threadError(this, ErrorBadCall, "_doMath null values.");
    const Value& l = *left;
    const Value& r = *right;
    switch (operation) {
    case MATH_ADD:
    case MATH_SUB:
    case MATH_MUL:
    case MATH_DIV:
    case MATH_LT:
    case MATH_GT:
    case MATH_LE:
    case MATH_GE: {
        bool arithmetic =
            operation == MATH_ADD || operation == MATH_SUB || operation == MATH_MUL || operation == MATH_DIV;
        if (operation == MATH_DIV) {
            bool zero = r.type == TypeFloat ? r.floatValue() == 0.0f : r.intValue() == 0;
            if (zero) return threadError(this, ErrorOperands, "Divide by zero");
        }
        if (!isNumberOrNull(l) || !isNumberOrNull(r) || (l.isNull() && r.isNull())) {
            const char* form =
                l.type == r.type ? "%s between '%s' and '%s' (2)" : "%s between '%s' and '%s' (3)";
            return threadError(this, ErrorOperands, form, operatorText(operation), typeName(&l),
                               typeName(&r));
        }
        if (isIntOrNull(l) && isIntOrNull(r)) {
            *out = arithmetic ? Value::makeInt(intArithmetic(operation, l.intValue(), r.intValue()))
                              : Value::makeInt(compare(operation, l.intValue(), r.intValue()) ? 1 : 0);
        } else {
            *out = arithmetic ? Value::makeFloat(floatArithmetic(operation, asFloat(l), asFloat(r)))
                              : Value::makeFloat(compare(operation, asFloat(l), asFloat(r)) ? 1.0f : 0.0f);
        }
        return 0;
    }
    case MATH_EQ:
    case MATH_NE: {
        bool equal = valuesEqual(l, r);
        *out = Value::makeInt((operation == MATH_EQ) == equal ? 1 : 0);
        return 0;
    }
    case MATH_MOD:
        if (asInt(r) == 0) return threadError(this, ErrorOperands, "Mod by zero");
        if (!isNumberOrNull(l) || !isNumberOrNull(r))
            return threadError(this, ErrorOperands, "%s between '%s' and '%s' (4)", "unknown", typeName(&l),
                               typeName(&r));
        *out = Value::makeInt(remainder(asInt(l), asInt(r)));
        return 0;
    case MATH_SHL:
    case MATH_SHR:
    case MATH_AND:
    case MATH_OR: {
        if (!isNumberOrNull(l) || !isNumberOrNull(r))
            return threadError(this, ErrorOperands, "%s between '%s' and '%s' (4)", "unknown", typeName(&l),
                               typeName(&r));
        int32_t a = asInt(l);
        int32_t b = asInt(r);
        uint32_t shift = static_cast<uint32_t>(b) & 31u;
        int32_t result = 0;
        if (operation == MATH_SHL) {
            result = static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
        } else if (operation == MATH_SHR) {
            result = a >> shift;
        } else if (operation == MATH_AND) {
            result = a & b;
        } else {
            result = a | b;
        }
        *out = Value::makeInt(result);
        return 0;
    }
    case MATH_LAND:
        *out = Value::makeInt(asInt(l) != 0 && asInt(r) != 0 ? 1 : 0);
        return 0;
    case MATH_LOR:
        *out = Value::makeInt(asInt(l) != 0 || asInt(r) != 0 ? 1 : 0);
        return 0;
    case MATH_IN:
        if (r.isNull()) {
            *out = Value::makeInt(0);
            return 0;
        }
        return threadError(this, ErrorOperands, "Using 'in' on non-table or array.");
    default:
        return threadError(this, ErrorBadCall, "Bad math op %d", operation);
    }
}

int32_t Thread::doUpdate(Value* destination, int32_t operation, const Value* operand) {
    if (destination == nullptr || operand == nullptr)
        return threadError(this, ErrorBadCall, "_doMath null values.");
    Value& d = *destination;
    const Value& o = *operand;
    switch (operation) {
    case OP_UNOT:
        if (o.isNumber()) {
            d = Value::makeInt(asInt(o) == 0 ? 1 : 0);
            return 0;
        }
        if (o.isNull()) {
            d = Value::makeInt(1);
            return 0;
        }
        if (o.isObject()) {
            d = Value::makeInt(0);
            return 0;
        }
        d = Value::makeInt(0);
        return threadError(this, ErrorOperands, "%c between '%s' and '%s'", operation, "int", typeName(&o));
    case OP_UMINUS:
        if (o.isNull()) {
            d = Value::makeNull();
        } else if (o.type == TypeInt) {
            d = Value::makeInt(wrap(-static_cast<int64_t>(o.intValue())));
        } else if (o.type == TypeFloat) {
            d = Value::makeFloat(-o.floatValue());
        } else {
            return threadError(this, ErrorOperands, "- %s", typeName(&o));
        }
        return 0;
    case OP_UONECOMP:
        if (o.isNull()) {
            d = Value::makeInt(-1);
        } else if (o.type == TypeInt) {
            d = Value::makeInt(~o.intValue());
        } else if (o.type == TypeFloat) {
            d = Value::makeFloat(static_cast<float>(~truncateToInt(o.floatValue())));
        } else {
            return threadError(this, ErrorOperands, "- %s", typeName(&o));
        }
        return 0;
    default:
        break;
    }

    if (d.isNull()) d = o.type == TypeFloat ? Value::makeFloat(0.0f) : Value::makeInt(0);
    if (!d.isNumber() || !isNumberOrNull(o))
        return threadError(this, ErrorOperands, "%c between '%s' and '%s'", operation, typeName(&d),
                           typeName(&o));
    if (d.type == TypeInt && o.type == TypeInt) {
        int32_t a = d.intValue();
        int32_t b = o.intValue();
        switch (operation) {
        case '+':
            d = Value::makeInt(wrap(static_cast<int64_t>(a) + b));
            return 0;
        case '-':
            d = Value::makeInt(wrap(static_cast<int64_t>(a) - b));
            return 0;
        case '*':
            d = Value::makeInt(wrap(static_cast<int64_t>(a) * b));
            return 0;
        case '/':
            if (b == 0) return threadError(this, ErrorOperands, "Divide by zero");
            d = Value::makeInt(divide(a, b));
            return 0;
        case '%':
            if (b == 0) return threadError(this, ErrorOperands, "Mod by zero");
            d = Value::makeInt(remainder(a, b));
            return 0;
        case '&':
            d = Value::makeInt(a & b);
            return 0;
        case '|':
            d = Value::makeInt(a | b);
            return 0;
        default:
            return threadError(this, ErrorOperands, "%c between '%s' and '%s'", operation, typeName(&d),
                               typeName(&o));
        }
    }
    switch (operation) {
    case '%':
        if (asInt(o) == 0) return threadError(this, ErrorOperands, "Mod by zero");
        d = Value::makeInt(remainder(asInt(d), asInt(o)));
        return 0;
    case '&':
        d = Value::makeInt(asInt(d) & asInt(o));
        return 0;
    case '|':
        d = Value::makeInt(asInt(d) | asInt(o));
        return 0;
    case '*':
    case '+':
    case '-':
    case '/': {
        float a = asFloat(d);
        float b = asFloat(o);
        d = Value::makeFloat(operation == '*'   ? a * b
                             : operation == '+' ? a + b
                             : operation == '-' ? a - b
                                                : a / b);
        return 0;
    }
    default:
        return threadError(this, ErrorOperands, "%c between '%s' and '%s'", operation, typeName(&d),
                           typeName(&o));
    }
}

} // namespace Sprig
