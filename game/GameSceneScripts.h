// The game scene's calls into the scripts: functions of the root table by their script key
// (game/ScriptKeys.h), with up to two arguments. Each does nothing and answers
// Sprig::invalidValue while no script machine runs.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

// The root table's function at the name; its result, invalidValue when there is none.
Sprig::Value GameCallScript(const Sprig::Value& key, const Sprig::Value* a1 = nullptr,
                            const Sprig::Value* a2 = nullptr);
// The same with one integer argument.
Sprig::Value GameCallScriptInt(const Sprig::Value& key, int32_t argument);
// Whether the machine runs with a root table.
bool GameScriptsRunning();
// Whether the debugger holds a script thread at a breakpoint.
bool GameThreadAtBreakpoint();
// A number result as an integer (a float truncated, a boolean 0 or 1); fallback otherwise.
int32_t GameScriptResultInt(const Sprig::Value& result, int32_t fallback);
