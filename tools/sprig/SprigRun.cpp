// The exec command: a fresh virtual machine with its root table, core and standard natives loads
// the unit, runs the root function and, should it suspend, resumes it until it ends, collecting
// garbage between resumptions whenever the collector's threshold is passed. What scripts print
// goes to standard output; compile and run-time errors go to standard error as
// "source(line) message".
#include "SprigRun.h"

#include "SprigSources.h"

#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxObject.h"

#include <cstdio>

namespace SprigTool {

namespace {

bool runtimeErrorReported = false;

void printText(const char* text) {
    if (text != nullptr) std::fputs(text, stdout);
}

void reportRuntimeError(Sprig::Thread*, const char* message, const char* source, int32_t line) {
    runtimeErrorReported = true;
    std::fflush(stdout);
    if (source != nullptr && source[0] != '\0') {
        std::fprintf(stderr, "%s(%d) %s\n", source, line, message != nullptr ? message : "");
    } else {
        std::fprintf(stderr, "%s\n", message != nullptr ? message : "");
    }
}

// Owns the machine for the run. It is released while still current, so that it frees every
// object left on the script heap.
class Machine {
public:
    Machine() : vm(PuxNewKept<Sprig::SprigVM>()) {
        vm->createRootTable();
        vm->registerStandardNatives();
        vm->setPrintCallback(printText);
        vm->setErrorCallback(reportRuntimeError);
    }
    ~Machine() { PuxRelease(vm); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Sprig::SprigVM* vm;
};

} // namespace

int runFile(const std::string& path) {
    runtimeErrorReported = false;
    Machine machine;
    PrintingErrorSink errors;
    PuxData* unit = loadUnit(path, &errors);
    if (unit == nullptr) return 1;
    Sprig::FunctionProto* root = machine.vm->loadUnit(unit);
    if (root == nullptr) {
        std::fprintf(stderr, "sprig: %s holds no sound compiled unit\n", path.c_str());
        return 1;
    }
    if (!runtimeErrorReported && machine.vm->lastErrorCode == 0) {
        Sprig::Thread* thread = machine.vm->runPrototype(root, nullptr, false);
        if (thread != nullptr) {
            int32_t result = Sprig::ThreadYielded;
            while (result == Sprig::ThreadYielded && machine.vm->lastErrorCode == 0) {
                // The threshold is set by the first collection, so a suspended script gets one.
                if (PuxSprigGCThreshold() <= 0 || PuxSprigGCPressure() >= 1.0f)
                    Sprig::collectGarbage(machine.vm, &thread, 1);
                result = thread->run(0);
            }
            PuxRelease(thread);
        }
    }
    std::fflush(stdout);
    return runtimeErrorReported || machine.vm->lastErrorCode != 0 ? 1 : 0;
}

} // namespace SprigTool
