// Typed table field access and the text of a table.
#include "sprig/vm/SprigTableFields.h"

#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"

#include "engine/foundation/PuxObject.h"

namespace Sprig {

namespace {

// Stays null until setTableMethodCaller is called; while it is null, tableToString never calls a
// method.
TableMethodCaller methodCaller = nullptr;

} // namespace

// Missing keys (looked up in the table and its delegate only) and values other than int, float or
// null give defaultValue; a stored null gives 0, not the default.
int32_t tableGetInt(Table* table, const Value& key, int32_t defaultValue) {
    Value value;
    if (table == nullptr || table->get(key, &value) != 0) return defaultValue;
    switch (value.type) {
    case TypeInt:
        return value.intValue();
    case TypeFloat:
        return truncateToInt(value.floatValue());
    case TypeNull:
        return 0;
    default:
        return defaultValue;
    }
}

float tableGetFloatOr(Table* table, const Value& key, float defaultValue) {
    Value value;
    if (table == nullptr || table->get(key, &value) != 0) return defaultValue;
    switch (value.type) {
    case TypeFloat:
        return value.floatValue();
    case TypeInt:
        return static_cast<float>(value.intValue());
    case TypeNull:
        return 0.0f;
    default:
        return defaultValue;
    }
}

// A missing key or null table gives 0; a float is truncated, and any other type is read through
// intValue.
int32_t tableIntField(Table* table, const Value& key) {
    Value value;
    if (table == nullptr || table->get(key, &value) != 0) return 0;
    return value.type == TypeFloat ? truncateToInt(value.floatValue()) : value.intValue();
}

float tableFloatField(Table* table, const Value& key) {
    Value value;
    if (table == nullptr || table->get(key, &value) != 0) return 0.0f;
    return value.type == TypeFloat ? value.floatValue() : static_cast<float>(value.intValue());
}

// A null table writes invalidValue, while a missing key or a non-string value writes null, so
// callers can tell the two apart.
void tableStringField(Value* out, Table* table, const Value& key) {
    if (out == nullptr) return;
    if (table == nullptr) {
        *out = invalidValue;
        return;
    }
    Value value;
    *out = table->get(key, &value) == 0 && value.type == TypeString ? value : Value::makeNull();
}

void tableStringFieldByObject(Value* out, Table* table, PuxObject* keyObject) {
    if (out == nullptr) return;
    if (table == nullptr) {
        *out = invalidValue;
        return;
    }
    // A null keyObject, or a name that cannot be interned (no current string table), gives null.
    String* name = keyObject != nullptr ? internString(keyObject->cString()) : nullptr;
    if (name == nullptr) {
        *out = Value::makeNull();
        return;
    }
    tableStringField(out, table, Value::makeString(name));
}

void tableField(Value* out, Table* table, const Value& key) {
    if (out == nullptr) return;
    if (table == nullptr) {
        *out = invalidValue;
        return;
    }
    // get writes out only on a hit, so a miss has to set null itself.
    if (table->get(key, out) != 0) *out = Value::makeNull();
}

int32_t tableSetChecked(Table* table, const Value& key, const Value* value) {
    return table != nullptr ? table->set(key, value) : TableKeyMissing;
}

bool tableHasFunction(Table* table, const Value& key) {
    Value value;
    // Only closures count; a present key holding any other value gives false.
    return table != nullptr && table->get(key, &value) == 0 && value.type == TypeClosure;
}

void setTableMethodCaller(TableMethodCaller caller) {
    methodCaller = caller;
}

String* tableToString(Table* table, Thread* thread) {
    String* methodName = internString("_tostring");
    Value method;
    // Unlike the field readers, the method search goes through parents and delegates via
    // tableLookup.
    if (table != nullptr && methodName != nullptr && methodCaller != nullptr &&
        tableLookup(table, Value::makeString(methodName), &method) == 0) {
        Value result = Value::makeNull();
        // The method's result is used only when the caller reports success and returns a real
        // string; otherwise the fixed text below is returned.
        if (methodCaller(thread, table, method, &result) && result.type == TypeString &&
            result.payload != 0) {
            return result.string();
        }
    }
    return internString("((table))");
}

} // namespace Sprig
