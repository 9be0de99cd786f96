// Script calls of the Steam and achievement services: the arguments are held as external
// references for the length of the call, so that a collection during the call keeps them.
#include "engine/app/PuxSteamScript.h"

#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigArray.h"

namespace PuxSteam {

ScriptCall::~ScriptCall() {
    for (int32_t index = 0; index < count; index++)
        Sprig::releaseValue(&values[index]);
}

ScriptCall& ScriptCall::text(PuxString* string) {
    return text(string != nullptr ? string->cString() : nullptr);
}

ScriptCall& ScriptCall::text(const char* string) {
    Sprig::Value value = Sprig::Value::makeNull();
    if (string != nullptr) Sprig::makeStringValue(&value, string);
    return add(value);
}

ScriptCall& ScriptCall::number(int32_t number) {
    return add(Sprig::Value::makeInt(number));
}

ScriptCall& ScriptCall::array(Sprig::Array* array) {
    return add(array != nullptr ? Sprig::Value::makeArray(array) : Sprig::Value::makeNull());
}

ScriptCall& ScriptCall::add(const Sprig::Value& value) {
    if (count == 4) return *this;
    values[count] = value;
    Sprig::retainValue(&values[count]);
    count++;
    return *this;
}

void ScriptCall::call(const char* functionName) {
    if (PuxSprigHostVM() == nullptr) return;
    Sprig::Value key = Sprig::Value::makeNull();
    Sprig::makeStringValue(&key, functionName);
    Sprig::retainValue(&key);
    const Sprig::Value* arguments[4] = {};
    for (int32_t index = 0; index < count; index++)
        arguments[index] = &values[index];
    PuxSprigCallGlobal(nullptr, key, arguments[0], arguments[1], arguments[2], arguments[3]);
    Sprig::releaseValue(&key);
}

} // namespace PuxSteam
