// The host's 21 system natives: tracing, the thread scheduler's start, stop, pause and wait
// natives, logging into the debug console, the user window's widgets, the input state, watches
// and compiling a string into a closure. Registered after the core natives and before the
// standard ones, in the order of the table at the end.
#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigHostCompile.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxRandom.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cstring>

namespace {

using Sprig::Thread;
using Sprig::Value;

// Size of the argument copy in startThread; the start natives accept at most 99 arguments, and one
// of them is the function, so at most 98 are copied.
constexpr int32_t MaxThreadArguments = 99;
// How deep thread starts may nest inside first runs.
constexpr int32_t MaxNestedThreadStarts = 64;
// printlog's levels with their own meaning.
constexpr int32_t LogLevelToFile = -99;
constexpr int32_t LogLevelWarning = -1;

// The trace hook is installed only while the flags are non-zero. A non-number argument counts as
// 0, which turns tracing off.
int32_t traceNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Sprig::traceFlags = Sprig::argInt(thread, -1, 0);
    Sprig::traceHook = Sprig::traceFlags != 0 ? PuxSprigTraceHook : nullptr;
    return 0;
}

// startthread and startglobalthread: (function, arguments...) or (table, function, arguments...).
int32_t startThread(Thread* thread, int32_t argc, bool global) {
    Sprig::Table* table = nullptr;
    int32_t functionIndex = 0;
    if (Sprig::argType(thread, -argc) == Sprig::TypeTable && argc >= 2 &&
        Sprig::argType(thread, 1 - argc) == Sprig::TypeClosure) {
        table = Sprig::argTable(thread, -argc);
        functionIndex = 1;
    }
    const Value* function = Sprig::argValue(thread, functionIndex - argc);
    if (function == nullptr || function->type != Sprig::TypeClosure || function->closure() == nullptr)
        return Sprig::threadError(thread, Sprig::ErrorGeneral,
                                  "startthread(func,...) called with non-function.");
    Value arguments[MaxThreadArguments];
    int32_t count = 0;
    for (int32_t k = functionIndex + 1; k < argc; k++)
        arguments[count++] = *Sprig::argValue(thread, k - argc);
    // A thread's first run happens inside this call, so a function that starts itself nests
    // machine frames without end: past the limit the start fails as a script error.
    static int32_t nestedStarts = 0;
    // The counter is static, so it is shared by startthread and startglobalthread. It is lowered
    // again once the start returns, so only starts nested inside first runs count toward the
    // limit.
    if (nestedStarts >= MaxNestedThreadStarts)
        return Sprig::threadError(thread, Sprig::ErrorGeneral, "startthread nested more than %d deep.",
                                  MaxNestedThreadStarts);
    // With the default options the record goes to the front, is pausable, and is marked deleted
    // when its first run does not suspend. The script then gets 0 instead of an id.
    PuxSprigStartOptions options;
    options.global = global;
    nestedStarts++;
    const int32_t id = PuxSprigStartThread(table, function->closure(), arguments, count, options);
    nestedStarts--;
    return Sprig::pushInt(thread, id);
}

int32_t startthreadNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    return startThread(thread, argc, false);
}

int32_t startglobalthreadNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    return startThread(thread, argc, true);
}

// Id 0, which is also what a non-number argument gives, is skipped. An unknown id is ignored, and
// a found record is only marked deleted until the pass ends.
int32_t stopthreadNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const int32_t id = Sprig::argInt(thread, -1, 0);
    if (id != 0) PuxSprigStopThread(id);
    return 0;
}

int32_t stoplocalthreadsNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigStopLocalThreads();
    return 0;
}

// Pushes 0 when no scheduled thread is current.
int32_t threadidNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = PuxSprigCurrentThreadInfo();
    return Sprig::pushInt(thread, record != nullptr ? record->id : 0);
}

// The first argument is an id, or -1 for every pausable record but the current one. The second
// turns the pause on when it is non-zero.
int32_t threadpauseNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigPauseThread(Sprig::argInt(thread, -2, 0), Sprig::argInt(thread, -1, 0) != 0);
    return 0;
}

// Pushes how many global pausable records, apart from the current one, had their pause count
// changed.
int32_t threadpauseglobalNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return Sprig::pushInt(thread, PuxSprigPauseThreadsByScope(true, Sprig::argInt(thread, -1, 0) != 0));
}

int32_t threadpauselocalNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return Sprig::pushInt(thread, PuxSprigPauseThreadsByScope(false, Sprig::argInt(thread, -1, 0) != 0));
}

// Sets the flag on any record with that id, even one already marked deleted. Later pause calls
// then include or skip that record.
int32_t threadpauseableNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = PuxSprigFindThread(Sprig::argInt(thread, -2, 0));
    if (record != nullptr) record->pausable = Sprig::argInt(thread, -1, 0) != 0 ? 1 : 0;
    return 0;
}

// Pushes 1 for a record marked deleted that is still in the list. Such a record stays there until
// the end of the pass.
int32_t threadrunningNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const int32_t id = Sprig::argInt(thread, -1, 0);
    return Sprig::pushInt(thread, id != 0 && PuxSprigFindThread(id) != nullptr ? 1 : 0);
}

// The calling thread's record; without one the error is reported and null returned.
PuxSprigThreadInfo* waitingRecord(Thread* thread, const char* nativeName) {
    PuxSprigThreadInfo* record = PuxSprigFindThreadInfo(thread);
    if (record == nullptr)
        Sprig::threadError(thread, Sprig::ErrorGeneral,
                           "Calling %s() in function not started with startthread().", nativeName);
    return record;
}

int32_t breakhereNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitingRecord(thread, "breakhere");
    if (record == nullptr) return 0;
    int32_t frames = 1;
    // A non-number count falls back to 1. For breakhere(3) the pass lowers breakCount to 2, then
    // 1, and resumes on the third pass, when it reaches 0, unless the wake hook asks it to wait. A
    // count of 0 returns at once without suspending.
    if (argc > 0 && Sprig::getInt(thread, -1, &frames) != 0) frames = 1;
    if (frames == 0) return 0;
    record->breakCount = frames;
    record->breakTime = 0.0f;
    record->breakKind = PuxSprigBreakHere;
    thread->suspend();
    return 0;
}

// A draw from the engine's generator in [0, 1]: two steps, 15 bits of the first and 16 of the
// second, scaled by 2^-31 after conversion to float.
float randomFraction() {
    const uint32_t first = PuxRandomStep();
    const uint32_t second = PuxRandomStep();
    // The largest value, 0x7FFF * 65536 + 0xFFFF = 2147483647, rounds to 2^31 as a float. That is
    // why 1 itself can come out and the range is closed at 1.
    const uint32_t bits = ((first >> 16) & 0x7FFF) * 65536u + (second >> 16);
    return static_cast<float>(bits) * 0x1p-31f;
}

int32_t breaktimeNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitingRecord(thread, "breaktime");
    if (record == nullptr) return 0;
    float seconds = 0.0f;
    if (argc == 2) {
        const float minimum = Sprig::argFloat(thread, -2, 0);
        const float maximum = Sprig::argFloat(thread, -1, 0);
        // Example: breaktime(1, 3) with a fraction of 0.25 waits 1 + 0.25 * 2 = 1.5 seconds. A
        // single non-number argument waits 0 seconds, which resumes on the next pass.
        seconds = minimum + randomFraction() * (maximum - minimum);
    } else if (Sprig::getFloat(thread, -1, &seconds) != 0) {
        seconds = 0.0f;
    }
    record->breakTime = seconds;
    record->breakCount = 0;
    record->breakKind = PuxSprigBreakTime;
    thread->suspend();
    return 0;
}

int32_t breakwhilerunningNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitingRecord(thread, "breakwhilerunning");
    if (record == nullptr) return 0;
    // The pass keeps the thread waiting while any record with this id is listed, including one
    // marked deleted. Id 0, from a non-number argument, never holds the thread.
    record->breakKind = PuxSprigBreakWhileRunning;
    record->waitId = Sprig::argInt(thread, -1, 0);
    record->breakCount = 0;
    thread->suspend();
    return 0;
}

// The print form of one argument, through a copy pushed on top of the stack.
PuxString* argumentText(Thread* thread, int32_t index) {
    // Returns the empty string for a missing argument, a failed push or a null text. The pushed
    // copy is popped again, so the stack is left as it was.
    const Value* argument = Sprig::argValue(thread, index);
    if (argument == nullptr) return PuxEmptyString();
    const Value copy = *argument;
    if (!thread->pushValue(copy)) return PuxEmptyString();
    PuxString* text = thread->argsToString(1, 1);
    thread->popN(1);
    return text != nullptr ? text : PuxEmptyString();
}

int32_t printlogNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // A non-number level counts as 1. Level -99 writes only the second argument to the file log.
    // Level -1 joins the arguments from the second on into a console warning, or into an alert
    // when no console runs.
    const int32_t level = Sprig::argInt(thread, -argc, 1);
    PuxDebugConsoleInterface* console = PuxRunningDebugConsole();
    if (level == LogLevelToFile) {
        if (argc >= 2) PuxLogInfoToFile("%s", argumentText(thread, 1 - argc)->cString());
    } else if (level == LogLevelWarning) {
        PuxMutableString* text = thread->argsToString(argc, 2);
        if (console != nullptr) {
            PuxSprigConsolePrintfWithColor(PuxLogLevelWarning, "%@", text);
        } else {
            PuxRunningApp()->showWarningAlert(text != nullptr ? text->cString() : "");
        }
    } else if (console != nullptr && console->logLevel >= level) {
        thread->printArgs(argc, 2);
    }
    return 0;
}

int32_t loglevelNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // A level that is not a number leaves the console's level as it was.
    if (PuxDebugConsoleInterface* console = PuxRunningDebugConsole())
        console->logLevel = Sprig::argInt(thread, -1, console->logLevel);
    return 0;
}

int32_t addconsolebuttonNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxDebugConsoleInterface* console = PuxRunningDebugConsole();
    if (console == nullptr) return 0;
    // The arguments are (color, label, command). A missing label or command becomes an empty
    // string.
    const char* label = Sprig::argString(thread, -2);
    const char* command = Sprig::argString(thread, -1);
    console->addColoredLine(static_cast<uint32_t>(Sprig::argInt(thread, -3, 0)),
                            label != nullptr ? label : "", command != nullptr ? command : "");
    return 0;
}

// A label "::_group_name" shows as the text after its last underscore.
PuxString* widgetLabel(const char* label) {
    // The regex is built once and kept for the program's life. Because the first .+ is greedy,
    // "::_a_b_c" shows as "c".
    static PuxRegEx* scopedLabel = PuxMakeImmortal(new PuxRegEx("^::_.+_(.+)$"));
    PuxArray<PuxString*>* groups = scopedLabel != nullptr ? scopedLabel->matchCString(label) : nullptr;
    if (groups != nullptr && groups->count() > 0) return groups->objectAtIndex(0);
    // Any other label is shown whole.
    return Sprig::required(PuxNew<PuxString>(label));
}

Sprig::FunctionClosure* closureArgument(Thread* thread, int32_t index) {
    const Value* value = Sprig::argValue(thread, index);
    // A getter or setter that is not a function is passed on as null.
    return value != nullptr && value->type == Sprig::TypeClosure ? value->closure() : nullptr;
}

int32_t imGuiNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    const char* kind = Sprig::argString(thread, -argc);
    // "clear" removes the user widgets and needs no label. Every other kind needs a label as its
    // second argument, with an optional getter and setter after it.
    if (kind != nullptr && std::strcmp(kind, "clear") == 0) {
        PuxSprigClearUserWidgets();
        return 0;
    }
    const char* label = argc >= 2 ? Sprig::argString(thread, 1 - argc) : nullptr;
    if (label == nullptr) return 0;
    Sprig::FunctionClosure* getter = argc >= 3 ? closureArgument(thread, 2 - argc) : nullptr;
    Sprig::FunctionClosure* setter = argc >= 4 ? closureArgument(thread, 3 - argc) : nullptr;
    PuxSprigAddUserWidget(PuxSprigWidgetKind(kind), widgetLabel(label)->cString(), getter, setter);
    return 0;
}

int32_t inputStateNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // Called without an argument it reads the input state, and with one it sets it.
    if (argc == 0) return Sprig::pushInt(thread, PuxRunningApp()->inputState());
    PuxRunningApp()->setInputState(Sprig::argInt(thread, -1, 0));
    return 0;
}

int32_t watchvarNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    PuxSprigWatchSlot* slot = nullptr;
    if (argc == 1) {
        slot = PuxSprigFindWatchSlot("???");
    } else {
        const int32_t index = Sprig::argInt(thread, -1, -1);
        if (index >= 0 && index < PuxSprigWatchSlotCount) slot = &PuxSprigWatchSlots[index];
    }
    if (slot != nullptr) PuxSprigSetWatchValue(slot, *Sprig::argValue(thread, -argc));
    return 0;
}

int32_t compilestringNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Sprig::SprigVM* vm = thread->vm != nullptr ? thread->vm : Sprig::SprigVM::current();
    if (vm == nullptr) return Sprig::pushNull(thread);
    // Clears the VM's last error before compiling. Every failure step after it pushes null instead
    // of a closure.
    vm->clearLastError();
    const char* source = Sprig::argString(thread, -1);
    if (source == nullptr) return Sprig::pushNull(thread);
    char* preprocessed = PuxSprigPreprocessToScratch(source);
    if (preprocessed == nullptr) return Sprig::pushNull(thread);
    PuxData* unit = PuxSprigCompileText(preprocessed, "exec", 1, false, false);
    // The scratch buffer is freed as soon as the compile has returned, whether or not a unit was
    // produced.
    PuxTempBufferFree(preprocessed);
    Sprig::FunctionProto* prototype = unit != nullptr ? vm->loadUnit(unit) : nullptr;
    if (prototype == nullptr) return Sprig::pushNull(thread);
    // The new closure runs with the root table as its this-table.
    auto* closure = new Sprig::FunctionClosure(prototype, nullptr, vm->root);
    const Value result = Value::makeClosure(closure);
    return Sprig::pushValue(thread, &result);
}

// The argument counts registered for each native.
struct SystemNative {
    const char* name;
    int32_t minimumArguments;
    int32_t maximumArguments;
    Sprig::NativeCallback callback;
};

// Registration follows this order. The limit of 99 for the start natives matches
// MaxThreadArguments.
constexpr SystemNative SystemNatives[] = {
    {"trace", 1, 1, traceNative},
    {"startthread", 1, 99, startthreadNative},
    {"startglobalthread", 1, 99, startglobalthreadNative},
    {"stopthread", 1, 1, stopthreadNative},
    {"stoplocalthreads", 0, 0, stoplocalthreadsNative},
    {"threadid", 0, 0, threadidNative},
    {"threadpause", 2, 2, threadpauseNative},
    {"threadpauseglobal", 1, 1, threadpauseglobalNative},
    {"threadpauselocal", 1, 1, threadpauselocalNative},
    {"threadpauseable", 2, 2, threadpauseableNative},
    {"threadrunning", 1, 1, threadrunningNative},
    {"breakhere", 0, 1, breakhereNative},
    {"breaktime", 1, 2, breaktimeNative},
    {"breakwhilerunning", 1, 1, breakwhilerunningNative},
    {"printlog", 1, 99, printlogNative},
    {"loglevel", 1, 1, loglevelNative},
    {"addconsolebutton", 3, 3, addconsolebuttonNative},
    {"imGui", 1, 4, imGuiNative},
    {"inputState", 0, 1, inputStateNative},
    {"watchvar", 1, 2, watchvarNative},
    {"compilestring", 1, 1, compilestringNative},
};

} // namespace

void PuxSprigRegisterSystemNatives(Sprig::SprigVM* vm) {
    // A null VM registers nothing.
    if (vm == nullptr) return;
    for (const SystemNative& native : SystemNatives)
        vm->registerNative(native.name, native.minimumArguments, native.maximumArguments, native.callback);
}
