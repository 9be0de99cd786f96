// The host's life cycle (start and stop in their fixed order), the per-frame tick, the full
// collection, the host error natives set, and the routing of the VM's printing, errors and
// compile errors to the debug console, the application and the log.
#include "sprig/vm/PuxSprigHost.h"

#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHostCompile.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigMotors.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t HostErrorBufferSize = 1000;
constexpr int32_t ErrorTextSize = 4096;

Sprig::SprigVM* hostVM = nullptr;

int32_t hostErrorCode = 0;
// Null until the first message is set.
char* hostErrorMessage = nullptr;

// The console's error category, for the stack dump that follows an error report.
void printErrorToConsole(const char* text) {
    if (PuxDebugConsoleInterface* console = PuxRunningDebugConsole())
        console->addLine(PuxLogLevelError, text != nullptr ? text : "");
}

void collectThread(PuxSprigThreadInfo* record, void* context) {
    static_cast<std::vector<Sprig::Thread*>*>(context)->push_back(record->thread);
}

// The console's log level from the public preference "debugLogLevel" (1 when absent).
void loadConsoleLogLevel(PuxDebugConsoleInterface* console) {
    console->logLevel = PuxPublicPreferences()->getInt("debugLogLevel", 1);
}

// The registry's engine-held leftovers after a stop, reported once.
void reportRemainingObjects() {
    const int32_t active = Sprig::liveObjectCount();
    const int32_t external = Sprig::externalObjectCount();
    if (active != 0 || external != 0)
        PuxLogError("Sprig: %d active, %d external references remaining after deinit", active, external);
}

int32_t startVM(PuxSprigRegistrationCallback registration) {
    if (hostVM != nullptr) PuxSprigStopVM();
    Sprig::resetLiveObjects();
    hostVM = Sprig::required(PuxNewKept<Sprig::SprigVM>());
    PuxSprigEmptyCompileCache();
    hostVM->createRootTable();
    PuxDebugConsoleInterface* console = PuxRunningDebugConsole();
    if (console != nullptr) PuxLogSetListener(PuxSprigLogListener);
    hostVM->setPrintCallback(PuxSprigPrintToConsole);
    hostVM->setErrorCallback(PuxSprigReportError);
    hostVM->setCompileErrorCallback(PuxSprigLogCompileError);
    Sprig::traceHook = PuxSprigTraceHook;
    Sprig::breakpointHook = PuxSprigBreakpointHook;
    if (console != nullptr) loadConsoleLogLevel(console);
    PuxSprigStopAllThreads();
    PuxSprigRegisterSystemNatives(hostVM);
    hostVM->registerStandardNatives();
    if (registration != nullptr) registration();
    return 0;
}

} // namespace

void PuxSprigReportOutOfMemory() {
    if (hostVM != nullptr) {
        hostVM->error(nullptr, Sprig::ErrorGeneral, "Out of memory");
    } else {
        PuxLogError("Out of memory");
    }
}

int32_t PuxSprigStartVM(PuxSprigRegistrationCallback registration) {
    return PuxSprigWithMemory(-1, [&] { return startVM(registration); });
}

int32_t PuxSprigStopVM() {
    if (hostVM == nullptr) return 0;
    PuxSprigStopAllThreads();
    PuxSprigContinue();
    // The host's own script references go before the count, like any engine holder's should.
    PuxSprigReleaseWatchValues();
    PuxSprigClearUserWidgets();
    // The motor slots are process-wide: a motor left running would call into a freed VM.
    Sprig::releaseMotorSlot(-1);
    hostVM->clear();
    PuxSprigCollectGarbage();
    // The last error message is an interned string: it goes with the purge, so the VM must not
    // give its reference back afterwards.
    Sprig::RefCounted::release(hostVM->lastErrorMessage);
    hostVM->lastErrorMessage = nullptr;
    hostVM->strings->purge();
    reportRemainingObjects();
    PuxSprigEmptyCompileCache();
    // Released while current: the VM frees whatever engine code failed to give back.
    hostVM = PuxRelease(hostVM);
    return 0;
}

Sprig::SprigVM* PuxSprigHostVM() {
    return hostVM;
}

int32_t PuxSprigTick(float seconds) {
    if (PuxSprigBreakRecord() != nullptr) return 0;
    const double start = PuxSprigSeconds();
    const int32_t result = PuxSprigWithMemory(0, [&] {
        Sprig::stepScriptMotors(seconds);
        return PuxSprigUpdateThreads(seconds);
    });
    PuxGetProfiler()->record(PuxProfilerScripts, static_cast<float>((PuxSprigSeconds() - start) * 1000.0));
    return result;
}

void PuxSprigCollectGarbage() {
    if (hostVM == nullptr) return;
    PuxSprigWithMemory(0, [] {
        std::vector<Sprig::Thread*> threads;
        PuxSprigForEachThreadInfo(collectThread, &threads);
        return Sprig::collectGarbage(hostVM, threads.data(), static_cast<int32_t>(threads.size()));
    });
}

int32_t PuxSprigSetLastError(int32_t code, const char* format, ...) {
    if (format == nullptr) return code;
    char* message = new char[HostErrorBufferSize];
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(message, HostErrorBufferSize, format, arguments);
    va_end(arguments);
    delete[] hostErrorMessage;
    hostErrorMessage = message;
    hostErrorCode = code;
    return code;
}

int32_t PuxSprigLastErrorCode() {
    return hostErrorCode;
}

const char* PuxSprigLastErrorMessage() {
    return hostErrorMessage;
}

void PuxSprigPrintToConsole(const char* text) {
    PuxDebugConsoleInterface* console = PuxRunningDebugConsole();
    if (console == nullptr) {
        PuxLogRaw(text);
        return;
    }
    console->addLine(PuxLogLevelInfo, text != nullptr ? text : "");
}

void PuxSprigReportError(Sprig::Thread* thread, const char* message, const char* source, int32_t line) {
    char text[ErrorTextSize];
    if (message == nullptr) message = "";
    if (source != nullptr && source[0] != 0) {
        PuxFormatBuffer(text, ErrorTextSize, "%s(%d) %s", source, line, message);
    } else {
        PuxFormatBuffer(text, ErrorTextSize, "%s", message);
    }
    Sprig::SprigVM* vm = thread != nullptr && thread->vm != nullptr ? thread->vm : hostVM;
    if (PuxRunningDebugConsole() != nullptr) {
        PuxLogError("%s", text);
        printErrorToConsole("Stack dump...\n");
        if (thread != nullptr && vm != nullptr) {
            // The call stack goes with the error, not with the script's own output.
            Sprig::PrintCallback scriptPrint = vm->printCallback;
            vm->setPrintCallback(printErrorToConsole);
            thread->dumpCallStack();
            vm->setPrintCallback(scriptPrint);
        }
    } else {
        PuxRunningApp()->scriptErrorOccurred(text);
        PuxLogFatal("%s", text);
    }
    if (vm != nullptr) vm->lastErrorCode = -1;
}

void PuxSprigLogCompileError(const char* message, const char* source, int32_t line) {
    if (message == nullptr) message = "";
    if (source != nullptr) {
        PuxLogError("%s(%d) %s", source, line, message);
    } else {
        PuxLogError("%s", message);
    }
}

void PuxSprigLogListener(int32_t level, const char* text) {
    PuxDebugConsoleInterface* console = PuxRunningDebugConsole();
    if (console == nullptr) return;
    if (text == nullptr) text = "";
    if (level == PuxLogLevelError) {
        console->setVisible(true);
        console->addLogText(PuxLogLevelError, text);
        if (hostVM != nullptr) hostVM->lastErrorCode = -1;
    } else {
        console->addLogText(level == PuxLogLevelWarning ? PuxLogLevelWarning : PuxLogLevelInfo, text);
    }
}

void PuxSprigFormatWithCommas(int64_t value, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    char digits[32];
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int32_t count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
    char grouped[48];
    int32_t used = 0;
    if (negative) grouped[used++] = '-';
    for (int32_t i = 0; i < count; i++) {
        if (i > 0 && (count - i) % 3 == 0) grouped[used++] = ',';
        grouped[used++] = digits[i];
    }
    grouped[used] = 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", grouped);
}
