// Threads: pushing calls (argument counts, defaults, the frame and stack limits), the run loop
// over frames, native calls, the stack operations natives and the engine use, and the error
// report. The instruction loop itself is in SprigInterpreter.cpp.
#include "sprig/vm/SprigThread.h"

#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigCodeVerifier.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"

#include <cstdarg>
#include <new>

namespace Sprig {

namespace {

constexpr const char* OutOfMemoryMessage = "Out of memory";

} // namespace

int32_t traceFlags = 0;
TraceHook traceHook = nullptr;
BreakpointHook breakpointHook = nullptr;

Thread::Thread(SprigVM* vm) : vm(vm), stackPointer(valueStack), stackLimit(&valueStack[StackSize - 1]) {}

Thread::~Thread() = default;

// The checks of a call that the common case passes at a glance, each with its report, in the
// order a call makes them: the argument count, the arguments on the stack, damaged code, and the
// frame and value limits. 0 when the call may go on.
[[gnu::cold]] int32_t Thread::checkClosureCall(FunctionProto* prototype, int32_t n) {
    int32_t parameters = prototype->parameterCount;
    if (n != parameters && (n > parameters || parameters - n > prototype->defaultCount)) {
        return threadError(this, ErrorBadCall, "Passed %d values to %s, expected %d", n,
                           prototype->nameText(), parameters);
    }
    if (n < 0 || n > depth())
        return threadError(this, ErrorBadCall, "Call with %d missing arguments.", n - depth());
    // Loaded prototypes were verified at load; one made some other way is verified here once.
    const char* damage = nullptr;
    if (prototype->maxStackDepth < 0 && !verifyPrototypeCode(prototype, &damage)) {
        return threadError(this, ErrorBadCall, "Function %s has damaged code: %s", prototype->nameText(),
                           damage);
    }
    // The limits: a frame may hold up to its verified depth of values above its arguments'
    // place, and the frame stack has a fixed number of entries.
    Value* base = stackPointer - n;
    if (frameCount >= FrameCapacity)
        return threadError(this, ErrorGeneral, "Stack overflow: more than %d calls.", FrameCapacity);
    if (prototype->maxStackDepth > valueStack + StackSize - base)
        return threadError(this, ErrorGeneral, "Stack overflow: more than %d values.", StackSize);
    return 0;
}

int32_t Thread::callClosure(Table* thisTable, FunctionClosure* closure, int32_t n, int32_t resultsWanted) {
    if (closure == nullptr) [[unlikely]]
        return threadError(this, ErrorBadCall, "Call with a non-closure.");
    if (errorFrame == nullptr) errorFrame = closure;
    FunctionProto* prototype = closure->prototype;
    const int32_t parameters = prototype->parameterCount;
    // Exactly the parameters passed, all on the stack, verified code (a depth of -1 is not) and
    // room for the frame: nothing to report.
    const int32_t stackDepth = depth();
    if (n != parameters || static_cast<uint32_t>(n) > static_cast<uint32_t>(stackDepth) ||
        frameCount >= FrameCapacity || prototype->maxStackDepth < 0 ||
        prototype->maxStackDepth > StackSize - (stackDepth - n)) [[unlikely]] {
        if (int32_t code = checkClosureCall(prototype, n); code != 0) return code;
    }
    Value* base = stackPointer - n;

    FunctionClosure* activation = nullptr;
    try {
        activation = closure->newActivation();
    } catch (const std::bad_alloc&) {
        return threadOutOfMemory(this);
    }
    Value* slots = activation->locals;
    for (int32_t i = 0; i < n; i++)
        slots[i + 1] = base[i];
    // The missing trailing parameters take their defaults.
    int32_t firstDefaulted = parameters - prototype->defaultCount;
    for (int32_t i = n; i < parameters; i++) {
        int32_t index = prototype->defaultIndices[static_cast<size_t>(i - firstDefaulted)];
        slots[i + 1] = index < 0 ? Value::makeNull() : prototype->constants[static_cast<size_t>(index)];
    }
    if (thisTable != nullptr) activation->thisTable = thisTable;
    slots[0] = activation->thisTable != nullptr ? Value::makeTable(activation->thisTable) : Value::makeNull();
    stackPointer = base;
    activation->resultsWanted = resultsWanted != 0 ? 1 : 0;
    activation->instructionPointer = activation->codeStart;
    frames[frameCount] = activation;
    frameBases[frameCount] = base;
    frameCount++;

    if (traceHook != nullptr && (traceFlags & TraceCalls) != 0) {
        if (const LineRecord* record = activation->lineRecord())
            traceHook(this, TraceCodeCall, record->source, record->line, prototype->nameText());
    }
    return ThreadFramePushed;
}

int32_t Thread::call(Table* thisTable, FunctionClosure* closure, int32_t n, int32_t resultsWanted) {
    if (callClosure(thisTable, closure, n, resultsWanted) < 0) return ErrorGeneral;
    int32_t result = run(frameCount);
    switch (result) {
    case ThreadFinished:
    case ThreadYielded:
    case ThreadReturned:
    case ThreadBreakpoint:
        return result;
    default:
        return ErrorGeneral;
    }
}

namespace {

// Makes a run's depth the thread's innermost one for the length of the run: a native may run a
// script function on the same thread, and the outer run goes on afterwards.
class RunDepthScope {
public:
    RunDepthScope(Thread* thread, int32_t depth) : thread(thread), outer(thread->runDepth) {
        thread->runDepth = depth;
    }
    ~RunDepthScope() { thread->runDepth = outer; }
    RunDepthScope(const RunDepthScope&) = delete;
    RunDepthScope& operator=(const RunDepthScope&) = delete;

private:
    Thread* thread;
    int32_t outer;
};

} // namespace

int32_t Thread::run(int32_t depthToRun) {
    // A failed thread stays failed: its frames stopped in the middle of an instruction, so
    // nothing of them may run again.
    if (status < 0) return status;
    status = ThreadRunning;
    RunDepthScope depthScope(this, depthToRun);
    ThrowingContainers throwing;
    while (frameCount > 0) {
        // An error left by another thread stops this one without failing it.
        if (vm != nullptr && vm->lastErrorCode != 0) return vm->lastErrorCode;
        FunctionClosure* frame = frames[frameCount - 1];
        errorFrame = frame;
        int32_t result = ErrorGeneral;
        try {
            result = execute(frame);
        } catch (const std::bad_alloc&) {
            // The instruction saved the frame's state before it allocated.
            result = threadOutOfMemory(this);
        }
        switch (result) {
        case ThreadYielded:
            status = ThreadYielded;
            return ThreadYielded;
        case ThreadReturned: {
            int32_t before = frameCount;
            frameCount--;
            frames[frameCount] = nullptr;
            if (before == runDepth) return ThreadReturned;
            // The frame below runs next and becomes the error frame, so nothing names the
            // returned activation any more unless a closure was created in it.
            if (frameCount > 0) {
                errorFrame = frames[frameCount - 1];
                FunctionClosure::recycle(frame);
            }
            break;
        }
        case ThreadFramePushed:
            break;
        case ThreadBreakpoint:
            status = ThreadBreakpoint;
            return ThreadBreakpoint;
        default:
            status = result;
            return result;
        }
    }
    return ThreadFinished;
}

namespace {

// The argument-count error of a native called with n values outside its range.
int32_t nativeArgumentCountError(Thread* thread, const NativeFunction* native, int32_t n) {
    const char* name = native->name->cString();
    if (native->minimumArguments == native->maximumArguments) {
        return threadError(thread, ErrorArgumentCount, "%s passed %d values, expected %d", name, n,
                           native->minimumArguments);
    }
    return threadError(thread, ErrorArgumentCount, "%s passed %d values, expected %d to %d", name, n,
                       native->minimumArguments, native->maximumArguments);
}

} // namespace

int32_t Thread::callNative(int32_t index, int32_t n, bool pushResult) {
    NativeFunction* native =
        vm != nullptr && vm->natives != nullptr ? vm->natives->objectAtIndex(index) : nullptr;
    if (native == nullptr || native->callback == nullptr) [[unlikely]]
        return threadError(this, ErrorBadCall, "Bad native function pointer.");
    if (n < native->minimumArguments || n > native->maximumArguments) [[unlikely]]
        return nativeArgumentCountError(this, native, n);
    if (n < 0 || n > depth()) [[unlikely]]
        return threadError(this, ErrorBadCall, "%s called with missing arguments.", native->name->cString());

    // The native's arguments and whatever it leaves above them are replaced by its result, so
    // a native that pushes more or fewer values than it says cannot unbalance the stack.
    Value* arguments = stackPointer - n;
    stackOverflowed = false;
    int32_t result = 0;
    try {
        result = native->callback(this, n);
    } catch (const std::bad_alloc&) {
        stackOverflowed = false;
        stackPointer = arguments;
        return threadOutOfMemory(this);
    }
    if (stackOverflowed) [[unlikely]] {
        stackOverflowed = false;
        stackPointer = arguments;
        return threadError(this, ErrorGeneral, "Stack overflow: more than %d values.", StackSize);
    }
    if (result < 0) [[unlikely]] {
        stackPointer = arguments;
        return ErrorBadCall;
    }
    Value* top = stackPointer;
    stackPointer = arguments;
    if (!pushResult) return 0;
    // The usual case: the native left exactly its result where the first argument was.
    if (result > 0 && top == arguments + 1) {
        stackPointer = top;
        return 0;
    }
    const Value value = result > 0 && top > valueStack ? top[-1] : Value::makeNull();
    if (!pushValue(value)) {
        stackOverflowed = false;
        return threadError(this, ErrorGeneral, "Stack overflow: more than %d values.", StackSize);
    }
    return 0;
}

int32_t Thread::suspend() {
    status = ThreadYielded;
    return ThreadYielded;
}

void Thread::mark() {
    if (errorFrame != nullptr) errorFrame->mark();
    for (int32_t i = 0; i < frameCount; i++)
        frames[i]->mark();
    for (const Value* value = valueStack; value < stackPointer; value++) {
        if (value->isObject() && value->payload != 0) value->object()->mark();
    }
}

int32_t Thread::errorFromStatus(PuxObject* statusObject) {
    return threadError(this, ErrorGeneral, "%s", PuxErrorMessage(statusObject));
}

const LineRecord* Thread::errorLineRecord() const {
    return errorFrame != nullptr ? errorFrame->lineRecord() : nullptr;
}

void Thread::dumpCallStack() {
    SprigVM* machine = vm != nullptr ? vm : SprigVM::current();
    if (machine == nullptr) return;
    machine->print("Callstack:\n");
    for (int32_t i = frameCount - 1; i >= 0; i--) {
        const LineRecord* record = frames[i]->lineRecord();
        if (record != nullptr)
            machine->print("  %s @ %s(%d)\n", record->functionName, record->source, record->line);
    }
}

bool Thread::pop(Value* out) {
    if (stackPointer == valueStack) {
        if (out != nullptr) *out = Value::makeNull();
        return false;
    }
    stackPointer--;
    if (out != nullptr) *out = *stackPointer;
    return true;
}

bool Thread::pushCString(const char* text) {
    String* string = internString(text);
    return pushValue(string != nullptr ? Value::makeString(string) : Value::makeNull());
}

bool Thread::callMethodRestoring(Table* table, FunctionClosure* method, Value* result) {
    FunctionClosure* savedErrorFrame = errorFrame;
    const int32_t savedFrameCount = frameCount;
    Value* savedStackPointer = stackPointer;
    const int32_t savedStatus = status;
    const bool returned = call(table, method, 0, 1) == ThreadReturned;
    if (returned) pop(result);
    for (int32_t i = savedFrameCount; i < frameCount; i++)
        frames[i] = nullptr;
    frameCount = savedFrameCount;
    stackPointer = savedStackPointer;
    status = savedStatus;
    if (savedErrorFrame != nullptr) errorFrame = savedErrorFrame;
    return returned;
}

int32_t Thread::getStringAt(int32_t index, const char** out) {
    const Value* value = at(index);
    if (out == nullptr || value == nullptr) return -1;
    const char* text = valueText(*value);
    if (text == nullptr) return -1;
    *out = text;
    return 0;
}

int32_t threadOutOfMemory(Thread* thread) {
    if (thread != nullptr) return threadError(thread, ErrorGeneral, OutOfMemoryMessage);
    if (SprigVM* machine = SprigVM::current())
        return machine->error(nullptr, ErrorGeneral, OutOfMemoryMessage);
    return ErrorGeneral;
}

int32_t threadError(Thread* thread, int32_t code, const char* format, ...) {
    if (thread == nullptr || format == nullptr || thread->quiet) return code;
    SprigVM* machine = thread->vm != nullptr ? thread->vm : SprigVM::current();
    if (machine == nullptr) return code;
    va_list arguments;
    va_start(arguments, format);
    machine->reportError(thread, code, thread->errorLineRecord(), format, arguments);
    va_end(arguments);
    return code;
}

} // namespace Sprig
