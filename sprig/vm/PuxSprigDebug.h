// The script host's debugging state that the system natives and the interpreter reach: the trace
// and breakpoint hooks, the break record that freezes the scheduler, the five watch slots and
// the user-widget list that the debug windows draw. Main thread only.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

struct PuxSprigThreadInfo;

namespace Sprig {
class FunctionClosure;
class Thread;
} // namespace Sprig

// Runs one debug-console command line: "@name" watches, "!code" runs code, and the commands
// "clear", "print", "exec", "watch", "show", "hide" and "trace"; a first word that looks like a
// call runs as script code, anything else is logged as unknown. Always 0.
int32_t PuxSprigConsoleCommand(const char* line);

// Trace flag bits beside the interpreter's call tracing (Sprig::TraceCalls).
constexpr int32_t PuxSprigTraceLines = 0x1;
constexpr int32_t PuxSprigTraceOpcodes = 0x8;
constexpr int32_t PuxSprigTraceSource = 0x10;

// The trace hook: with the debug console, a call (code 99) prints an indented "source(line)
// function" line and a line event (code 108) the line's text.
void PuxSprigTraceHook(Sprig::Thread* thread, int32_t code, const char* source, int32_t line,
                       const char* text);
// The breakpoint hook: when breakpoints are enabled and source text has been loaded, makes the
// current record the break record, tells the application and returns true to stop the thread.
bool PuxSprigBreakpointHook(Sprig::Thread* thread, const char* source, int32_t line,
                            const char* functionName);
// Ends a breakpoint: clears the source trace bit and the break record.
void PuxSprigContinue();
// The record held at a breakpoint (null when none) and its thread; while set nothing runs.
PuxSprigThreadInfo* PuxSprigBreakRecord();
Sprig::Thread* PuxSprigBreakpointThread();
// The source and line the source window shows: the last breakpoint or traced line ("" and 0
// before any).
const char* PuxSprigShownSource(int32_t* line);
// Owned by the debug menu; off until it turns breakpoints on.
extern bool PuxSprigBreakpointsEnabled;

constexpr int32_t PuxSprigWatchSlotCount = 5;
constexpr int32_t PuxSprigWatchNameSize = 256;

struct PuxSprigWatchSlot {
    int32_t index;
    uint8_t used;
    uint8_t firstDrawing;
    // 1 when the name is an expression to evaluate.
    int32_t isExpression;
    char name[PuxSprigWatchNameSize];
    // Holds one external reference on an object value.
    Sprig::Value value;
};

extern PuxSprigWatchSlot PuxSprigWatchSlots[PuxSprigWatchSlotCount];
// The used slot of that name, else the first free slot (its index field set); null when all
// five are used.
PuxSprigWatchSlot* PuxSprigFindWatchSlot(const char* name);
// Stores the value in the slot (used, not an expression), retaining it and releasing the value
// the slot held before.
void PuxSprigSetWatchValue(PuxSprigWatchSlot* slot, const Sprig::Value& value);
// Releases every slot's value and leaves null in its place (the VM stopping).
void PuxSprigReleaseWatchValues();

// Widget kinds of the user window.
enum : int32_t {
    PuxSprigWidgetNone = 0,
    PuxSprigWidgetBool = 1,
    PuxSprigWidgetButton = 2,
    PuxSprigWidgetInt = 3,
    PuxSprigWidgetFloat = 4,
    PuxSprigWidgetSeparator = 5,
    PuxSprigWidgetLabel = 6,
    PuxSprigWidgetPoint = 7,
};

struct PuxSprigUserWidget {
    int32_t reserved;
    int32_t kind;
    // Owned copy.
    char* label;
    // Null, or a closure holding one external reference.
    Sprig::FunctionClosure* getter;
    Sprig::FunctionClosure* setter;
};

// The kind code of a widget-kind text; 0 for any text not in the table (null included).
int32_t PuxSprigWidgetKind(const char* text);
// Appends a widget, copying the label and retaining the closures.
void PuxSprigAddUserWidget(int32_t kind, const char* label, Sprig::FunctionClosure* getter,
                           Sprig::FunctionClosure* setter);
// Frees every label and releases every closure.
void PuxSprigClearUserWidgets();
int32_t PuxSprigUserWidgetCount();
const PuxSprigUserWidget* PuxSprigUserWidgetAt(int32_t index);
