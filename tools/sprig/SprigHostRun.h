// The sprig tool's run command: runs a script the way the game does, through the script host,
// headless: load, start `_main` as a script thread, then tick frames.
#pragma once

#include <cstdint>
#include <string>

namespace SprigTool {

// Starts the host without game natives, loads the source file or compiled unit (after
// "defines.sprig" when its folder holds one), starts `_main` and ticks frames of dt seconds,
// collecting garbage after each, until no script thread is left, a script error stops the
// scripts or, when frameLimit is not negative, that many frames have run. Script output goes to
// standard output; errors, with the script's call stack, to standard error. Returns the exit
// status: 0, or 1 after a file, load, compile or script error.
int runScript(const std::string& path, int64_t frameLimit, float dt);

} // namespace SprigTool
