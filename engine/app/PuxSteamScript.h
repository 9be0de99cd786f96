// Calls from the Steam and achievement services into the scripts: up to four arguments (strings,
// integers, an array) for a root-table function called by its interned name, the key the game's
// script-key table holds for it. Nothing happens without a running script VM.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxString;

namespace PuxSteam {

class ScriptCall {
public:
    ScriptCall() = default;
    ~ScriptCall();
    ScriptCall(const ScriptCall&) = delete;
    ScriptCall& operator=(const ScriptCall&) = delete;

    // A null string is passed as the null value.
    ScriptCall& text(PuxString* string);
    ScriptCall& text(const char* string);
    ScriptCall& number(int32_t number);
    ScriptCall& array(Sprig::Array* array);
    // Calls the function; its result is not used.
    void call(const char* functionName);

private:
    ScriptCall& add(const Sprig::Value& value);
    Sprig::Value values[4] = {};
    int32_t count = 0;
};

} // namespace PuxSteam
