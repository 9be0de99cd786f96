// The script functions the Steam and achievement services call back, named by keys that the game
// installs from its script-key table, so that a call builds no name. Until keys are installed the
// services name the functions by their text, which serves the tools and the tests that run the
// services without the game.
#pragma once

class PuxScriptCall;

namespace Sprig {
struct Value;
} // namespace Sprig

// Pointers to string values of the running VM. The values are read at each call, so their owner
// may renew them in place when a new VM starts; a null pointer falls back to the name.
struct PuxServiceScriptKeys {
    const Sprig::Value* receiveAchievement;
    const Sprig::Value* receiveUpdateAchievement;
    const Sprig::Value* receiveLeaderboard;
};

// Installs the keys (kept, not copied); null goes back to calling by name. Main thread only.
void PuxSetServiceScriptKeys(const PuxServiceScriptKeys* keys);

enum class PuxServiceCallback { ReceiveAchievement, ReceiveUpdateAchievement, ReceiveLeaderboard };

// Makes the call to the service's script function: by its installed key when it holds a string,
// else by its name ("_receiveAchievement", "_receiveUpdateAchievement", "receiveLeaderboard").
void PuxCallServiceCallback(PuxScriptCall& call, PuxServiceCallback callback);
