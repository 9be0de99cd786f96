// A call from the engine into the scripts: up to four arguments (strings, integers, an array) for a
// root-table function called by its interned name, the key the game's script-key table holds for
// it. Nothing happens without a running script VM on the host.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxString;

class PuxScriptCall {
public:
    PuxScriptCall() = default;
    ~PuxScriptCall();
    PuxScriptCall(const PuxScriptCall&) = delete;
    PuxScriptCall& operator=(const PuxScriptCall&) = delete;

    // A null string is passed as the null value.
    PuxScriptCall& text(PuxString* string);
    PuxScriptCall& text(const char* string);
    PuxScriptCall& number(int32_t number);
    PuxScriptCall& array(Sprig::Array* array);
    // Calls the function; its result is not used.
    void call(const char* functionName);
    // The same by an interned key that the caller keeps (a string value of the running VM).
    void call(const Sprig::Value& functionKey);

private:
    PuxScriptCall& add(const Sprig::Value& value);
    Sprig::Value values[4] = {};
    int32_t count = 0;
};
