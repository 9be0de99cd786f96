// The run command: the script host started headless with a console that writes script output to
// standard output and errors, stack dumps and log lines to standard error; files are found
// through the resource search paths, the script's own folder first. A compiled unit is loaded as
// the host loads one from the packs. Garbage is collected between frames.
#include "SprigHostRun.h"

#include "SprigSources.h"

#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>
#include <sys/stat.h>

namespace SprigTool {

namespace {

// The console of the run: script output on standard output, everything else on standard error.
class StreamConsole : public PuxDebugConsoleInterface {
public:
    void addLine(int32_t category, const char* text) override {
        std::FILE* stream = category == PuxLogLevelError ? stderr : stdout;
        if (stream == stderr) std::fflush(stdout);
        std::fputs(text != nullptr && text[0] != 0 ? text : "\n", stream);
    }
    void addLogText(int32_t, const char* text) override {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    }
    // Buttons and the window belong to an interactive console; a headless run has neither.
    int32_t addColoredLine(uint32_t, const char*, const char*) override { return 0; }
    void setVisible(bool) override {}
    void clear() override {}
};

// Installs the console and starts the host for the scope of the run; stopping the host gives
// every script object back before the console goes.
class HostSession {
public:
    explicit HostSession(PuxDebugConsoleInterface* console) {
        PuxSetDebugConsole(console);
        PuxSprigStartVM(nullptr);
    }
    ~HostSession() {
        PuxSprigStopVM();
        PuxSetDebugConsole(nullptr);
        PuxSprigSetAddFolderCallback(nullptr);
    }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
};

std::string mainFolder;

// addfolder in a loaded script: the folder, beside the main script, joins the search paths.
void addSearchFolder(PuxString* folder) {
    if (folder == nullptr) return;
    PuxAddSearchPathCString((mainFolder + folder->cString()).c_str());
}

bool scriptsStopped() {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    return vm == nullptr || vm->lastErrorCode != 0;
}

// What the host's loader does with a unit from the packs: its root function runs at once and,
// should it suspend, stays as a global thread. 0, or -1 for a unit the machine refuses.
int32_t loadUnit(const std::string& path, PuxData* unit) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    Sprig::FunctionProto* first = vm->loadUnit(unit);
    if (first == nullptr) {
        std::fprintf(stderr, "sprig: %s holds no sound compiled unit\n", path.c_str());
        return -1;
    }
    if (Sprig::Thread* thread = vm->runPrototype(first, nullptr, false)) {
        PuxSprigAddThread(thread, false, true, true);
        PuxRelease(thread);
    }
    return 0;
}

// The script itself, after "defines.sprig" when there is one, as the game loads its scripts.
int32_t loadScripts(const std::string& path, PuxData* unit, bool withDefines) {
    PuxSprigScriptsLoaded = 0;
    if (withDefines) PuxSprigLoadFile("defines.sprig", false);
    const int32_t loaded = unit != nullptr ? loadUnit(path, unit) : PuxSprigLoadFile(path.c_str(), false);
    PuxSprigScriptsLoaded = 1;
    return loaded;
}

// Whether the folder holds "defines.sprig"; false after reporting one that is there but
// cannot be read or is not text.
bool findDefines(const std::string& path, bool* found) {
    struct stat status {};
    *found = ::stat(path.c_str(), &status) == 0;
    std::string bytes;
    return !*found || (readFile(path, bytes) && checkSourceText(path, bytes));
}

} // namespace

int runScript(const std::string& path, int64_t frameLimit, float dt) {
    std::string bytes;
    if (!readFile(path, bytes)) return 1;
    PuxData* unit = nullptr;
    if (isCompiledUnit(bytes)) {
        unit = unitFromBytes(path, bytes);
        if (unit == nullptr) return 1;
    } else if (!checkSourceText(path, bytes)) {
        return 1;
    }
    const size_t slash = path.find_last_of('/');
    mainFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    PuxAddSearchPathCString(mainFolder.empty() ? "." : mainFolder.c_str());
    bool withDefines = false;
    if (!findDefines(mainFolder + "defines.sprig", &withDefines)) return 1;

    StreamConsole console;
    HostSession session(&console);
    PuxSprigSetAddFolderCallback(addSearchFolder);
    if (loadScripts(path, unit, withDefines) != 0) return 1;
    if (!scriptsStopped()) {
        Sprig::Value mainKey{};
        Sprig::makeStringValue(&mainKey, "_main");
        if (PuxSprigStartGlobalFunction(mainKey) != 0) {
            std::fprintf(stderr, "sprig: %s has no function _main\n", path.c_str());
            return 1;
        }
    }
    for (int64_t frame = 0; (frameLimit < 0 || frame < frameLimit) && PuxSprigThreadCount() > 0; frame++) {
        if (scriptsStopped()) break;
        PuxAutoreleaseScope pool;
        PuxSprigTick(dt);
        PuxSprigCollectGarbage();
    }
    std::fflush(stdout);
    return scriptsStopped() ? 1 : 0;
}

} // namespace SprigTool
