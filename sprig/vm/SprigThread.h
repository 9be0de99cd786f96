// Sprig::Thread, the script coroutine: a fixed stack of 256 values, at most 100 call frames and a
// status. It runs compiled code until the code finishes, a native asks it to yield, a breakpoint
// stops it or an error occurs, and resumes exactly where it stopped. Also the error report of a
// thread and the process-wide trace and breakpoint hooks the interpreter calls.
#pragma once

#include "sprig/vm/SprigValue.h"

#include "sprig/compiler/SprigRunCodes.h"

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxMutableString;
struct PuxPoint;

namespace Sprig {

class FunctionClosure;
class FunctionProto;
class SprigVM;
class Table;
struct LineRecord;

// Error codes of the script side.
constexpr int32_t ErrorGeneral = -1;
constexpr int32_t ErrorTableKey = -1002;
constexpr int32_t ErrorBadCall = -1004;
constexpr int32_t ErrorOperands = -1006;
constexpr int32_t ErrorIndexType = -1007;
constexpr int32_t ErrorArgumentCount = -1008;
constexpr int32_t ErrorArgumentType = -1009;
constexpr int32_t ErrorRaised = -1010;

class Thread : public PuxObject {
public:
    static constexpr int32_t StackSize = 256;
    static constexpr int32_t FrameCapacity = 100;

    // Empty stacks, status ThreadCreated, not quiet.
    explicit Thread(SprigVM* vm = nullptr);
    // Frees only the thread: frames and values belong to the script heap.
    ~Thread() override;

    // Calls and running.

    // Makes an activation of the closure with the top n values as its arguments (defaults
    // fill missing trailing parameters) and pushes it as the running frame: ThreadFramePushed,
    // or a negative code after reporting the error (also "Out of memory" when there is no
    // memory for the activation). With a this-table the activation runs on it, else on the
    // closure's own. resultsWanted is 0 or 1.
    int32_t callClosure(Table* thisTable, FunctionClosure* closure, int32_t n, int32_t resultsWanted);
    // callClosure and run to the call's return: ThreadFinished, ThreadYielded, ThreadReturned or
    // ThreadBreakpoint, or -1. After ThreadReturned a wanted result is on top of the stack.
    int32_t call(Table* thisTable, FunctionClosure* closure, int32_t n, int32_t resultsWanted);
    // Runs a table's method with no arguments and leaves the thread as it found it: the call's
    // frames and values are gone afterwards whether it returned, failed or tried to yield. True
    // with the result when the call returned.
    bool callMethodRestoring(Table* table, FunctionClosure* method, Value* result);
    // Runs frames until the thread yields (ThreadYielded), stops at a breakpoint
    // (ThreadBreakpoint), fails (the negative code, frames left in place), empties its frame
    // stack (ThreadFinished) or the frame at the given depth returns (ThreadReturned). Depth 0
    // runs until the frame stack is empty. A failure becomes the thread's status, and a failed
    // thread runs nothing again: run and execute return its code at once. The machine's last
    // error stops the run without failing the thread. Running out of memory fails the thread
    // with "Out of memory" at the instruction that needed it; while the run lasts the engine's
    // containers throw instead of ending the program.
    int32_t run(int32_t depth);
    // The instruction loop of the running frame: ThreadYielded, ThreadReturned,
    // ThreadFramePushed, ThreadBreakpoint or a negative code; the status at once on a failed
    // thread.
    int32_t execute(FunctionClosure* frame);
    // Calls the native with the top n values as its arguments; they are replaced by its result
    // (null when it gave none) when pushResult is set, else dropped. 0 or a negative code; a
    // native that runs out of memory (throws std::bad_alloc) fails with "Out of memory".
    int32_t callNative(int32_t index, int32_t n, bool pushResult);
    // Makes the thread yield once the native that calls it returns. Returns ThreadYielded.
    int32_t suspend();

    // The operators. _doMath computes a two-operand operator; doUpdate a unary operator into a
    // fresh null destination (operations 14 to 16) or a compound assignment in place (the
    // operator's character). 0 or a negative code after reporting the error.
    int32_t _doMath(Value* out, const Value* left, int32_t operation, const Value* right);
    int32_t doUpdate(Value* destination, int32_t operation, const Value* operand);

    // Marks for the collector what the thread holds: its error frame, every frame on its frame
    // stack and every object on its value stack. Threads are not heap values, so whoever keeps
    // a thread marks it before a collection.
    void mark();

    // Errors and diagnostics.

    // Reports an engine status object's message with code -1; returns -1.
    int32_t errorFromStatus(PuxObject* status);
    // The line record of the error frame's current instruction, or null.
    const LineRecord* errorLineRecord() const;
    // "Callstack:" and one line per frame with a line record, running frame first, through the
    // machine's print operation.
    void dumpCallStack();

    // The print forms of arguments first to n (1-based) of the native call that has n
    // arguments on top of the stack, back to back, through the machine's print operation with
    // one newline after them. A table with a "_tostring" method is printed by running it.
    void printArgs(int32_t n, int32_t first);
    // The same texts, without the newline, in a new autoreleased string.
    PuxMutableString* argsToString(int32_t n, int32_t first);

    // Stack operations. Indices count from the top: -1 is the top value. Pushes onto a full
    // stack store nothing, return false and mark the thread as overflowed, which fails the
    // native call that pushed; pops from an empty stack give null.

    bool pop(Value* out);
    void popN(int32_t n) {
        if (n <= 0) return;
        stackPointer = n < depth() ? stackPointer - n : valueStack;
    }
    bool pushNull() { return pushValue(Value::makeNull()); }
    bool pushInt(int32_t number) { return pushValue(Value::makeInt(number)); }
    bool pushFloat(float number) { return pushValue(Value::makeFloat(number)); }
    bool pushRef(Value* slot) { return pushValue(Value::makeReference(slot)); }
    // The interned string of the text; null when interning gives none.
    bool pushCString(const char* text);
    // A copy of the value; null for a null pointer.
    bool pushValue(const Value* value) { return pushValue(value != nullptr ? *value : Value::makeNull()); }
    bool pushValue(const Value& value) {
        if (stackPointer > stackLimit) {
            stackOverflowed = true;
            return false;
        }
        *stackPointer++ = value;
        return true;
    }
    // The address of the value at the index; null when the index names no value on the stack.
    Value* at(int32_t index) { return index < 0 && index >= -depth() ? stackPointer + index : nullptr; }
    // The tag at the index; 0 (null) when there is no value there.
    int32_t typeAt(int32_t index) {
        const Value* value = at(index);
        return value != nullptr ? value->type : TypeNull;
    }
    // 0 and a copy; -1 for a null out or no value there.
    int32_t copyAt(int32_t index, Value* out) {
        const Value* value = at(index);
        if (out == nullptr || value == nullptr) return -1;
        *out = *value;
        return 0;
    }
    // An int converted, a float as it is, null as 0; -1 for other tags, no value or a null out.
    int32_t getFloatAt(int32_t index, float* out) {
        const Value* value = at(index);
        if (out == nullptr || value == nullptr) return -1;
        switch (value->type) {
        case TypeInt:
            *out = static_cast<float>(value->intValue());
            return 0;
        case TypeFloat:
            *out = value->floatValue();
            return 0;
        case TypeNull:
            *out = 0.0f;
            return 0;
        default:
            return -1;
        }
    }
    // A float truncated, an int as it is, null as 0; -1 otherwise.
    int32_t getIntAt(int32_t index, int32_t* out) {
        const Value* value = at(index);
        if (out == nullptr || value == nullptr) return -1;
        switch (value->type) {
        case TypeInt:
            *out = value->intValue();
            return 0;
        case TypeFloat:
            *out = truncateToInt(value->floatValue());
            return 0;
        case TypeNull:
            *out = 0;
            return 0;
        default:
            return -1;
        }
    }
    // The text of a string; -1 for any other value or a null out.
    int32_t getStringAt(int32_t index, const char** out);
    // The number of values on the stack.
    int32_t depth() const { return static_cast<int32_t>(stackPointer - valueStack); }
    // A position argument: a point gives its x and y; a table its "x" and "y" fields (found
    // through tableLookup, numbers read as numbers, anything else as 0) and, when facing is not
    // null, its "facing" field as a facing code. 0, or -1 for any other value or a null out.
    int32_t getPosition(int32_t index, PuxPoint* out, int32_t* facing);

    // Not retained; set by whoever creates the thread.
    SprigVM* vm = nullptr;
    // The frame whose current line is attached to error reports.
    FunctionClosure* errorFrame = nullptr;
    int32_t frameCount = 0;
    int32_t frameCapacity = FrameCapacity;
    // The next free value slot and the last slot.
    Value* stackPointer;
    Value* stackLimit;
    int32_t status = ThreadCreated;
    // Failures are not reported (their codes are still returned).
    bool quiet = false;
    Value valueStack[StackSize] = {};
    // The running frame is the last one.
    FunctionClosure* frames[FrameCapacity] = {};
    // Where each frame's part of the value stack begins: its return leaves the result there.
    Value* frameBases[FrameCapacity] = {};
    // Set by a push onto a full stack.
    bool stackOverflowed = false;
    // The depth of the innermost run under way (0 outside one): the frame at this depth returns
    // to the run loop, which ends the run there.
    int32_t runDepth = 0;

private:
    // The argument-count, stack and limit checks of callClosure with their reports, for a call
    // that does not pass them at a glance; 0 when the call may go on.
    int32_t checkClosureCall(FunctionProto* prototype, int32_t n);
};

// Reports a printf-style message (with "%@") with the code through the thread's machine, with
// the source and line of the thread's error frame, unless the format is null or the thread is
// quiet. Returns the code.
int32_t threadError(Thread* thread, int32_t code, const char* format, ...);
// The error of work that ran out of memory (std::bad_alloc): reports "Out of memory" for the
// thread, or through the current machine without one, and returns ErrorGeneral. Allocates
// nothing beyond what any report does.
int32_t threadOutOfMemory(Thread* thread);

// The process-wide hooks. The trace hook receives every closure call (code 99) while
// traceFlags has TraceCalls set; the breakpoint hook decides whether a breakpoint instruction
// stops its thread.
constexpr int32_t TraceCalls = 0x2;
constexpr int32_t TraceCodeCall = 99;
using TraceHook = void (*)(Thread* thread, int32_t code, const char* source, int32_t line, const char* text);
using BreakpointHook = bool (*)(Thread* thread, const char* source, int32_t line, const char* functionName);
extern int32_t traceFlags;
extern TraceHook traceHook;
extern BreakpointHook breakpointHook;

} // namespace Sprig
