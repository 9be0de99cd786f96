// The game's debug-console command handler. The console runs its own commands (history, clear,
// quit, reruns) before it calls this; the help lists those and this one.
#include "game/GameApp.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigDebug.h"

puxstatus GameApp::consoleCommand(PuxString* line) {
    static PuxRegEx* const helpPattern = PuxMakeImmortal(new PuxRegEx("\\?\\s*$"));
    if (line == nullptr) return PuxStatusOk;
    if (helpPattern->match(line) != nullptr) {
        for (const char* text : {"Help:", "  h|history", "  clear", "  quit", "  ![0-9]", "  ?"})
            PuxLogInfo("%s", text);
    } else {
        PuxSprigConsoleCommand(line->cString());
    }
    return PuxStatusOk;
}
