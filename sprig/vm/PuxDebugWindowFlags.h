// The show flags of the debug windows, one process-wide table: the debug-window driver of the
// application shell reads them, the debug menu and the script console's "show" and "hide" set
// them, and the console window's open flag is among them. Main thread only.
#pragma once

#include <cstdint>

enum PuxDebugWindow : int32_t {
    PuxDebugWindowDemo,
    PuxDebugWindowMetrics,
    PuxDebugWindowPerformance,
    PuxDebugWindowRenderStats,
    PuxDebugWindowLiveObjects,
    PuxDebugWindowCache,
    PuxDebugWindowSounds,
    PuxDebugWindowScriptObjects,
    PuxDebugWindowScriptThreads,
    PuxDebugWindowScriptProfiling,
    PuxDebugWindowGlobals,
    PuxDebugWindowUserUI,
    // The debug console's window.
    PuxDebugWindowConsole,
    PuxDebugWindowCount
};

// All false at start.
extern bool PuxDebugWindowShown[PuxDebugWindowCount];

// The flag of a window by the name the console commands use ("console", "sounds", "cache",
// "performace", "renderstats", "globals", "imgui", "threads"); null for any other name or null.
bool* PuxDebugWindowFlagNamed(const char* name);
