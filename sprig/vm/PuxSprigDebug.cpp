// The host's trace and breakpoint hooks, the break record, the watch slots and the user-widget
// list. The debug windows that show them belong to the application shell.
#include "sprig/vm/PuxSprigDebug.h"

#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstring>
#include <string>
#include <vector>

// While false, the breakpoint hook declines every break.
bool PuxSprigBreakpointsEnabled = false;
// Zero-initialised, so every slot starts unused and PuxSprigFindWatchSlot can hand out any of
// them.
PuxSprigWatchSlot PuxSprigWatchSlots[PuxSprigWatchSlotCount] = {};

namespace {

// Besides the call code, this is the only trace code the hook prints; it is handled as a single
// source-line step.
constexpr int32_t TraceCodeLine = 108;

// Set by the breakpoint hook and cleared by PuxSprigContinue; null while no thread is stopped.
PuxSprigThreadInfo* breakRecord = nullptr;
// Where the source window stands: the last traced or broken line.
std::string shownSource;
int32_t shownLine = 0;

std::vector<PuxSprigUserWidget> userWidgets;

void remember(const char* source, int32_t line) {
    shownSource = source != nullptr ? source : "";
    shownLine = line;
}

// Heap copy that includes the terminator; the caller must pass non-null text.
// PuxSprigClearUserWidgets frees it with delete[].
char* copyText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

// Does nothing without a console. For a call, it first writes one blank line for each frame beyond
// the first. For example, frameCount 3 gives depths 2 and 1, so two lines. It then writes the
// coloured call text only when line is non-zero.
void PuxSprigTraceHook(Sprig::Thread* thread, int32_t code, const char* source, int32_t line,
                       const char* text) {
    if (PuxRunningDebugConsole() == nullptr) return;
    if (source == nullptr) source = "";
    if (code == Sprig::TraceCodeCall) {
        for (int32_t depth = thread != nullptr ? thread->frameCount - 1 : 0; depth > 0; depth--)
            PuxSprigConsolePrintf(PuxLogLevelInfo, " ");
        if (line != 0)
            PuxSprigConsolePrintfWithColor(PuxLogLevelInfo, "%s(%d) %s", source, line,
                                           text != nullptr ? text : "");
        return;
    }
    if (code != TraceCodeLine) return;
    auto* lines = static_cast<PuxArray<PuxString*>*>(PuxSprigSourceLines()->objectForCStringKey(source));
    PuxObject* lineText = lines != nullptr ? lines->objectAtIndex(line - 1) : nullptr;
    if (lineText != nullptr && lineText->isString()) {
        remember(source, line);
        PuxSprigConsolePrintf(PuxLogLevelInfo, "%s(%d) - %@", source, line, lineText);
    } else {
        PuxSprigConsolePrintf(PuxLogLevelInfo, "%s(%d)", source, line);
    }
}

bool PuxSprigBreakpointHook(Sprig::Thread*, const char* source, int32_t line, const char* functionName) {
    // Breaks only when enabled and some source lines are loaded. It then traces source lines until
    // PuxSprigContinue clears the flag, records the current thread and tells the app the line and
    // function.
    if (!PuxSprigBreakpointsEnabled || PuxSprigSourceLines()->count() == 0) return false;
    Sprig::traceFlags |= PuxSprigTraceSource;
    remember(source, line);
    breakRecord = PuxSprigCurrentThreadInfo();
    PuxRunningApp()->extensionHookC("system/breakpoint", line, functionName != nullptr ? functionName : "");
    return true;
}

void PuxSprigContinue() {
    Sprig::traceFlags &= ~PuxSprigTraceSource;
    breakRecord = nullptr;
}

PuxSprigThreadInfo* PuxSprigBreakRecord() {
    return breakRecord;
}

Sprig::Thread* PuxSprigBreakpointThread() {
    return breakRecord != nullptr ? breakRecord->thread : nullptr;
}

const char* PuxSprigShownSource(int32_t* line) {
    if (line != nullptr) *line = shownLine;
    return shownSource.c_str();
}

// Takes an in-use slot with the same name first, so watching a name again reuses its slot.
// Otherwise it takes the first free slot, or returns null when every slot is used. The free slot
// is not marked used here. index is set to the slot's position.
PuxSprigWatchSlot* PuxSprigFindWatchSlot(const char* name) {
    if (name == nullptr) name = "";
    for (int32_t i = 0; i < PuxSprigWatchSlotCount; i++) {
        PuxSprigWatchSlot& slot = PuxSprigWatchSlots[i];
        if (slot.used != 0 && std::strcmp(slot.name, name) == 0) {
            slot.index = i;
            return &slot;
        }
    }
    for (int32_t i = 0; i < PuxSprigWatchSlotCount; i++) {
        PuxSprigWatchSlot& slot = PuxSprigWatchSlots[i];
        if (slot.used == 0) {
            slot.index = i;
            return &slot;
        }
    }
    return nullptr;
}

void PuxSprigSetWatchValue(PuxSprigWatchSlot* slot, const Sprig::Value& value) {
    if (slot == nullptr) return;
    // The new value is retained before the old one goes, in case they are the same object.
    Sprig::retainValue(&value);
    Sprig::releaseValue(&slot->value);
    slot->value = value;
    // From now on the slot holds a value rather than an expression.
    slot->used = 1;
    slot->isExpression = 0;
}

// Only the values are released and nulled; the used flags and names stay as they are.
void PuxSprigReleaseWatchValues() {
    for (PuxSprigWatchSlot& slot : PuxSprigWatchSlots) {
        Sprig::releaseValue(&slot.value);
        slot.value = Sprig::Value::makeNull();
    }
}

// Kinds are numbered from 1 in the order of Names, so "bool" is 1 and "point" is 7. Null or any
// other text gives PuxSprigWidgetNone.
int32_t PuxSprigWidgetKind(const char* text) {
    static constexpr const char* Names[] = {"bool", "button", "int", "float", "separator", "label", "point"};
    if (text == nullptr) return PuxSprigWidgetNone;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(Names)); i++) {
        if (std::strcmp(text, Names[i]) == 0) return i + 1;
    }
    return PuxSprigWidgetNone;
}

void PuxSprigAddUserWidget(int32_t kind, const char* label, Sprig::FunctionClosure* getter,
                           Sprig::FunctionClosure* setter) {
    // Each closure stays retained, and the label copied, until PuxSprigClearUserWidgets releases
    // them, so the caller's label need not outlive the call.
    if (getter != nullptr) Sprig::RefCounted::retain(getter);
    if (setter != nullptr) Sprig::RefCounted::retain(setter);
    userWidgets.push_back(
        PuxSprigUserWidget{0, kind, copyText(label != nullptr ? label : ""), getter, setter});
}

// Undoes exactly what PuxSprigAddUserWidget took: the label copy and one reference to each
// non-null closure.
void PuxSprigClearUserWidgets() {
    for (PuxSprigUserWidget& widget : userWidgets) {
        delete[] widget.label;
        if (widget.getter != nullptr) Sprig::RefCounted::release(widget.getter);
        if (widget.setter != nullptr) Sprig::RefCounted::release(widget.setter);
    }
    userWidgets.clear();
}

int32_t PuxSprigUserWidgetCount() {
    return static_cast<int32_t>(userWidgets.size());
}

// Null outside 0..count-1. The pointer points into a std::vector, so a later add can invalidate
// it.
const PuxSprigUserWidget* PuxSprigUserWidgetAt(int32_t index) {
    if (index < 0 || index >= PuxSprigUserWidgetCount()) return nullptr;
    return &userWidgets[static_cast<size_t>(index)];
}
