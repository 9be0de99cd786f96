// The run command: the script host started headless with a console that writes script output to
// standard output and errors, stack dumps and log lines to standard error; files are found
// through the resource search paths, the script's own folder first.
#include "SprigHostRun.h"

#include "SprigSources.h"

#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>

namespace SprigTool {

namespace {

// The console of the run: script output on standard output, everything else on standard error.
class StreamConsole : public PuxDebugConsole {
public:
    void addLine(int32_t category, const char* text) override {
        std::FILE* stream = category == 1 ? stderr : stdout;
        if (stream == stderr) std::fflush(stdout);
        std::fputs(text != nullptr && text[0] != 0 ? text : "\n", stream);
    }
    void addLogText(int32_t, const char* text) override {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    }
    // Buttons and the window belong to an interactive console; a headless run has neither.
    void addColoredLine(uint32_t, const char*, const char*) override {}
    void setVisible(bool) override {}
    void clear() override {}
};

// Installs the console and starts the host for the scope of the run; stopping the host gives
// every script object back before the console goes.
class HostSession {
public:
    explicit HostSession(PuxDebugConsole* console) {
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

} // namespace

int runScript(const std::string& path, int64_t frameLimit, float dt) {
    std::string bytes;
    if (!readFile(path, bytes)) {
        std::fprintf(stderr, "sprig: cannot read %s\n", path.c_str());
        return 1;
    }
    const size_t slash = path.find_last_of('/');
    mainFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    PuxAddSearchPathCString(mainFolder.empty() ? "." : mainFolder.c_str());
    std::string unused;
    const bool withDefines = readFile(mainFolder + "defines.sprig", unused);

    StreamConsole console;
    HostSession session(&console);
    PuxSprigSetAddFolderCallback(addSearchFolder);
    int32_t loaded = 0;
    if (withDefines) {
        loaded = PuxSprigLoadFileWithDefines(path.c_str(), false);
    } else {
        loaded = PuxSprigLoadFile(path.c_str(), false);
        PuxSprigScriptsLoaded = 1;
    }
    if (loaded != 0) return 1;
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
        if (PuxSprigGCPressure() >= 1.0f) PuxSprigCollectGarbage();
    }
    std::fflush(stdout);
    return scriptsStopped() ? 1 : 0;
}

} // namespace SprigTool
