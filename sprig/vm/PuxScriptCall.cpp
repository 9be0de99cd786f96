// Calls into the scripts: the arguments are held as external references from the moment each is
// made until the call has returned, so that a collection in between keeps them.
#include "sprig/vm/PuxScriptCall.h"

#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigArray.h"

// Releases only the first count slots, since those are the only ones add retained.
PuxScriptCall::~PuxScriptCall() {
    for (int32_t index = 0; index < count; index++)
        Sprig::releaseValue(&values[index]);
}

PuxScriptCall& PuxScriptCall::text(PuxString* string) {
    return text(string != nullptr ? string->cString() : nullptr);
}

// A null string is passed as the null value, and that value still takes one of the four argument
// slots.
PuxScriptCall& PuxScriptCall::text(const char* string) {
    Sprig::Value value = Sprig::Value::makeNull();
    if (string != nullptr) Sprig::makeStringValue(&value, string);
    return add(value);
}

PuxScriptCall& PuxScriptCall::number(int32_t number) {
    return add(Sprig::Value::makeInt(number));
}

PuxScriptCall& PuxScriptCall::array(Sprig::Array* array) {
    return add(array != nullptr ? Sprig::Value::makeArray(array) : Sprig::Value::makeNull());
}

// Arguments after the fourth are dropped silently: with count at 4 the call chain goes on
// unchanged. The slot's own copy is retained, so it stays referenced until the destructor.
PuxScriptCall& PuxScriptCall::add(const Sprig::Value& value) {
    if (count == 4) return *this;
    values[count] = value;
    Sprig::retainValue(&values[count]);
    count++;
    return *this;
}

// The key built from the name is retained only for the duration of the call, then released.
void PuxScriptCall::call(const char* functionName) {
    if (PuxSprigHostVM() == nullptr) return;
    Sprig::Value key = Sprig::Value::makeNull();
    Sprig::makeStringValue(&key, functionName);
    Sprig::retainValue(&key);
    call(key);
    Sprig::releaseValue(&key);
}

void PuxScriptCall::call(const Sprig::Value& functionKey) {
    if (PuxSprigHostVM() == nullptr) return;
    // Unfilled positions stay null pointers; with two arguments, the third and fourth are passed
    // as null.
    const Sprig::Value* arguments[4] = {};
    for (int32_t index = 0; index < count; index++)
        arguments[index] = &values[index];
    PuxSprigCallGlobal(nullptr, functionKey, arguments[0], arguments[1], arguments[2], arguments[3]);
}
