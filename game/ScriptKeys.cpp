// The script-key table and its interning. The entries are overwritten in place at every VM start,
// so the pointers handed out (to the services and to any caller) stay the same for the process.
#include "game/ScriptKeys.h"

#include "engine/app/PuxServiceScriptKeys.h"
#include "sprig/vm/SprigStringTable.h"

ScriptKeyTable ScriptKey;

Sprig::Value* const ScriptKeyPointers[ScriptKeyCount] = {
#define GLOAMRUN_SCRIPT_KEY_POINTER(name) &ScriptKey.name,
    GLOAMRUN_SCRIPT_KEYS(GLOAMRUN_SCRIPT_KEY_POINTER)
#undef GLOAMRUN_SCRIPT_KEY_POINTER
};

const char* const ScriptKeyNames[ScriptKeyCount] = {
#define GLOAMRUN_SCRIPT_KEY_NAME(name) #name,
    GLOAMRUN_SCRIPT_KEYS(GLOAMRUN_SCRIPT_KEY_NAME)
#undef GLOAMRUN_SCRIPT_KEY_NAME
};

static_assert(ScriptKeyCount == 102, "the script keys are a fixed vocabulary shared with the scripts");

namespace {

const PuxServiceScriptKeys serviceKeys = {
    &ScriptKey._receiveAchievement,
    &ScriptKey._receiveUpdateAchievement,
    &ScriptKey.receiveLeaderboard,
};

} // namespace

void internScriptKeys() {
    for (int32_t index = 0; index < ScriptKeyCount; index++) {
        Sprig::String* string = Sprig::internPermanentString(ScriptKeyNames[index], -1);
        *ScriptKeyPointers[index] =
            string != nullptr ? Sprig::Value::makeString(string) : Sprig::Value::makeNull();
    }
    PuxSetServiceScriptKeys(&serviceKeys);
}
