// Typed reads and checked writes of table fields for engine code and natives, and the text of a
// table (its "_tostring" method when it has one). Every read goes through Sprig::Table::get: the
// table, then its delegate.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxObject;

namespace Sprig {

class Thread;

// An int unchanged, a float truncated towards zero, null as 0; the default when the key is
// missing, the value of another type or the table null.
int32_t tableGetInt(Table* table, const Value& key, int32_t defaultValue);
// A float unchanged, an int or null converted; the default otherwise.
float tableGetFloatOr(Table* table, const Value& key, float defaultValue);
// 0 for a null table or a missing key; a float truncated, any other value's first payload word.
int32_t tableIntField(Table* table, const Value& key);
// 0 for a null table or a missing key; a float unchanged, any other value's first payload word
// converted from int.
float tableFloatField(Table* table, const Value& key);
// The value when it is a string, else null; Sprig::invalidValue for a null table.
void tableStringField(Value* out, Table* table, const Value& key);
// The same with the key interned from an engine object's text.
void tableStringFieldByObject(Value* out, Table* table, PuxObject* keyObject);
// The value or null; Sprig::invalidValue for a null table.
void tableField(Value* out, Table* table, const Value& key);
// Sprig::Table::set when the table is not null; -1 for a null table.
int32_t tableSetChecked(Table* table, const Value& key, const Value* value);
// Whether the table or its delegate holds a closure at the key.
bool tableHasFunction(Table* table, const Value& key);

// Calls method as a method of table with no arguments on thread, runs it to completion and
// stores its result; false when the call fails. The interpreter installs it; until then every
// call fails.
using TableMethodCaller = bool (*)(Thread* thread, Table* table, const Value& method, Value* result);
void setTableMethodCaller(TableMethodCaller caller);

// The string that the table's "_tostring" method (found through the parent chain) returns,
// else the interned "((table))".
String* tableToString(Table* table, Thread* thread);

} // namespace Sprig
