// The debug windows' show flags and the names the console commands give them. "performace" keeps
// the spelling that developers' start-up command lists already use.
#include "sprig/vm/PuxDebugWindowFlags.h"

#include <cstring>

bool PuxDebugWindowShown[PuxDebugWindowCount] = {};

namespace {

struct NamedWindow {
    const char* name;
    PuxDebugWindow window;
};

constexpr NamedWindow NamedWindows[] = {
    {"console", PuxDebugWindowConsole},
    {"sounds", PuxDebugWindowSounds},
    {"cache", PuxDebugWindowCache},
    {"performace", PuxDebugWindowPerformance},
    {"renderstats", PuxDebugWindowRenderStats},
    {"globals", PuxDebugWindowGlobals},
    {"imgui", PuxDebugWindowUserUI},
    {"threads", PuxDebugWindowScriptThreads},
};

} // namespace

bool* PuxDebugWindowFlagNamed(const char* name) {
    if (name == nullptr) return nullptr;
    for (const NamedWindow& named : NamedWindows)
        if (std::strcmp(named.name, name) == 0) return &PuxDebugWindowShown[named.window];
    return nullptr;
}
