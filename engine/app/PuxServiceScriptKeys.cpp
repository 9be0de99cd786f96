// The services' script callbacks: the installed keys with the by-name fallback.
#include "engine/app/PuxServiceScriptKeys.h"

#include "sprig/vm/PuxScriptCall.h"
#include "sprig/vm/SprigValue.h"

namespace {

// The installed key table; while null, each callback is called by its text name.
const PuxServiceScriptKeys* installedKeys = nullptr;

} // namespace

void PuxSetServiceScriptKeys(const PuxServiceScriptKeys* keys) {
    installedKeys = keys;
}

void PuxCallServiceCallback(PuxScriptCall& call, PuxServiceCallback callback) {
    const Sprig::Value* key = nullptr;
    const char* name = nullptr;
    switch (callback) {
    case PuxServiceCallback::ReceiveAchievement:
        key = installedKeys != nullptr ? installedKeys->receiveAchievement : nullptr;
        name = "_receiveAchievement";
        break;
    case PuxServiceCallback::ReceiveUpdateAchievement:
        key = installedKeys != nullptr ? installedKeys->receiveUpdateAchievement : nullptr;
        name = "_receiveUpdateAchievement";
        break;
    case PuxServiceCallback::ReceiveLeaderboard:
        key = installedKeys != nullptr ? installedKeys->receiveLeaderboard : nullptr;
        name = "receiveLeaderboard";
        break;
    }
    // A key counts only when it holds a string with text. For example, keys installed with a null
    // receiveLeaderboard still call "receiveLeaderboard" by name.
    if (key != nullptr && key->type == Sprig::TypeString && key->string() != nullptr) {
        call.call(*key);
    } else {
        call.call(name);
    }
}
