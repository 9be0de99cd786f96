// The script debug windows. They read the VM's registry, root table, scheduler records, source
// lines and user-widget list as they are at the moment of drawing and keep nothing between frames
// but their filters, the edit buffer and the break the source window last scrolled to.
#include "sprig/debug/PuxSprigDebugWindows.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <imgui.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Sprig::Value;

// The globals filter may hold up to 255 characters. An edit accepts up to 63 characters.
constexpr size_t FilterSize = 256;
constexpr size_t EditBufferSize = 64;
// With the 7-character "return " prefix, the text that PuxSprigDumpExpression runs is at most 255
// characters.
constexpr size_t ExpressionLimit = 248;

char globalsFilter[FilterSize] = {};
// One buffer is shared by every edit popup. It is cleared each time a popup appears, so text never
// carries over from another value.
char editBuffer[EditBufferSize] = {};

// The break the source window last scrolled to: it scrolls once after each new break.
const void* scrolledRecord = nullptr;
// The source name is kept as a copy, so the comparison still works when the pointer returned for
// the same source changes between frames.
std::string scrolledSource;
// The starting value -1 differs from any break line, including the 0 that PuxSprigShownSource
// leaves by default.
int32_t scrolledLine = -1;

// Whether the text contains the filter, ignoring case; an empty filter is in every text.
bool containsIgnoringCase(const char* text, const char* filter) {
    if (filter == nullptr || filter[0] == '\0') return true;
    if (text == nullptr) return false;
    const size_t length = std::strlen(filter);
    // The filter is compared at each start position of the text. Filter "lay" matches "Player" at
    // index 1.
    for (const char* start = text; *start != '\0'; start++) {
        size_t i = 0;
        // Matching also stops at the end of the text, so a match that would run past it fails.
        while (i < length && start[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(start[i])) ==
                   std::tolower(static_cast<unsigned char>(filter[i])))
            i++;
        if (i == length) return true;
    }
    return false;
}

// The format attribute lets the compiler check each call's arguments against its pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, pattern);
    // Output longer than 1023 characters is cut off by vsnprintf.
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

// "name = text" with a name, the text alone without one.
void showNamed(const char* name, const std::string& text) {
    if (name != nullptr) {
        ImGui::Text("%s = %s", name, text.c_str());
    } else {
        ImGui::TextUnformatted(text.c_str());
    }
}

// The text of a scalar as the tree shows it; empty for a value that is no scalar.
std::string scalarText(const Value& value) {
    switch (value.type) {
    case Sprig::TypeNull:
        return "null";
    case Sprig::TypeInt:
        return format("%d", value.intValue());
    case Sprig::TypeFloat:
        return format("%g", static_cast<double>(value.floatValue()));
    case Sprig::TypeString: {
        const char* text = Sprig::valueText(value);
        return text != nullptr ? text : "";
    }
    default:
        return {};
    }
}

void dumpArray(const char* name, const Value& value, const char* path, int32_t depth, int32_t flags,
               int32_t* result) {
    const ImGuiTreeNodeFlags nodeFlags =
        (flags & PuxSprigDumpOpenTables) ? ImGuiTreeNodeFlags_DefaultOpen : 0;
    // The path is the node's ImGui ID, so entries with the same name under different parents stay
    // separate nodes.
    const bool open = name != nullptr ? ImGui::TreeNodeEx(path, nodeFlags, "%s = [] ", name)
                                      : ImGui::TreeNodeEx(path, nodeFlags, "[]");
    if (!open) return;
    Sprig::Array* array = value.array();
    for (int32_t i = 0; array != nullptr && i < array->count; i++) {
        // The element path "name[i]" becomes both the child's ID and the assignment target if that
        // element is edited.
        const std::string elementPath = format("%s[%d]", path, i);
        const std::string elementName = format("[%d]", i);
        // An edit anywhere below this node marks the whole array as edited for the caller.
        if (PuxSprigDumpValue(elementName.c_str(), *array->at(i), elementPath.c_str(), depth + 1, flags) ==
            PuxSprigValueEdited)
            *result = PuxSprigValueEdited;
    }
    ImGui::TreePop();
}

void dumpTable(const char* name, const Value& value, const char* path, int32_t depth, int32_t flags,
               int32_t* result) {
    const ImGuiTreeNodeFlags nodeFlags =
        (flags & PuxSprigDumpOpenTables) ? ImGuiTreeNodeFlags_DefaultOpen : 0;
    const bool open = name != nullptr ? ImGui::TreeNodeEx(path, nodeFlags, "%s = {}", name)
                                      : ImGui::TreeNodeEx(path, nodeFlags, "{}");
    if (!open) return;
    // With PuxSprigDumpEntriesClosed, OpenTables is removed for this table's entries. This table
    // still opens by default, but nested tables start closed.
    const int32_t entryFlags = (flags & PuxSprigDumpEntriesClosed) ? flags & ~PuxSprigDumpOpenTables : flags;
    Sprig::Table* table = value.table();
    Sprig::String* key = nullptr;
    Value entry{};
    // next(0, ...) starts the walk and returns a negative index at the end, which ends the loop. A
    // null table starts at -1, so nothing is listed.
    for (int32_t index = table != nullptr ? table->next(0, &key, &entry) : -1; index >= 0;
         index = table->next(index, &key, &entry)) {
        const char* keyText = key != nullptr ? key->text : "";
        // This dotted path is what an edit assigns to. For example, the key "speed" under "config"
        // makes "config.speed = 3".
        const std::string entryPath = format("%s.%s", path, keyText);
        if (PuxSprigDumpValue(keyText, entry, entryPath.c_str(), depth + 1, entryFlags) ==
            PuxSprigValueEdited)
            *result = PuxSprigValueEdited;
    }
    ImGui::TreePop();
}

// The value tree of one global as the globals window shows it.
int32_t dumpEditable(const char* name, const Value& value, const char* path) {
    // The tree starts at depth 3, so it reaches the "(too deep)" cut-off three levels sooner than
    // a tree started at 0.
    return PuxSprigDumpValue(name, value, path, 3, PuxSprigDumpEditable);
}

void setUpColumn(const char* label, float width) {
    // A width of 0 makes the column stretch to fill the rest of the table; any positive width is
    // fixed.
    ImGui::TableSetupColumn(
        label, width > 0 ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch, width);
}

void nextCell(const std::string& text) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(text.c_str());
}

std::string objectSize(Sprig::RefCounted* object) {
    switch (object->typeTag()) {
    case Sprig::TypeString:
        return format("%d", static_cast<Sprig::String*>(object)->length);
    case Sprig::TypeArray:
        return format("[%d]", static_cast<Sprig::Array*>(object)->count);
    case Sprig::TypeTable:
        return format("{%d}", static_cast<Sprig::Table*>(object)->count());
    default:
        return {};
    }
}

std::string objectData(Sprig::RefCounted* object) {
    if (object->typeTag() == Sprig::TypeString) {
        const auto* string = static_cast<Sprig::String*>(object);
        // %.20s shows at most 20 characters of the string's text.
        return string->debugName != nullptr ? format("%.20s (%s)", string->text, string->debugName)
                                            : format("%.20s", string->text);
    }
    if (object->typeTag() == Sprig::TypeClosure) {
        const auto* closure = static_cast<Sprig::FunctionClosure*>(object);
        const Sprig::FunctionProto* prototype = closure->prototype;
        const char* source =
            prototype != nullptr && prototype->source != nullptr ? prototype->source->text : "";
        // The line shown is the one from the prototype's first line record, or 0 when it has none.
        const int32_t line =
            prototype != nullptr && !prototype->lineRecords.empty() ? prototype->lineRecords.front().line : 0;
        return format("%s (%s:%d)%s", prototype != nullptr ? prototype->nameText() : "(null)", source, line,
                      closure->isActivation ? " *" : "");
    }
    return {};
}

std::string threadType(PuxSprigThreadInfo* record) {
    // The cases are checked in order, so a deleted record shows DELETED even if it has a break
    // time. Without a reason hook the cell is empty. A hook that returns null shows the raw break
    // kind.
    if (record->deleted) return "DELETED";
    if (record->breakTime != 0.0f) return format("BREAKTIME(%g)", static_cast<double>(record->breakTime));
    if (record->breakCount != 0) return format("BREAKHERE(%d)", record->breakCount);
    PuxSprigReasonNameHook hook = PuxSprigReasonName();
    if (hook == nullptr) return {};
    const char* reason = hook(record);
    return reason != nullptr ? reason : format("UNKNOWN(%d)", record->breakKind);
}

std::string threadSource(PuxSprigThreadInfo* record) {
    // The location comes from the thread's errorFrame. "?" is shown when there is no thread, no
    // frame or no line record.
    Sprig::FunctionClosure* frame = record->thread != nullptr ? record->thread->errorFrame : nullptr;
    const Sprig::LineRecord* line = frame != nullptr ? frame->lineRecord() : nullptr;
    if (line == nullptr) return "?";
    return format("%s:%d", line->functionName != nullptr ? line->functionName : "", line->line);
}

void threadRow(PuxSprigThreadInfo* record, void*) {
    ImGui::TableNextRow();
    nextCell(format("%d", record->id));
    // A positive pauseCount overrides the global/local distinction.
    nextCell(record->pauseCount > 0 ? "PAUSED" : record->global ? "global" : "local");
    nextCell(threadType(record));
    nextCell(threadSource(record));
}

// The running frame's slots: "this", the parameters, the other locals. They are shown only: an
// edit runs an assignment by name, which would write a global of that name and not the slot.
void drawLocals(Sprig::FunctionClosure* frame) {
    const int32_t parameters = frame->prototype != nullptr ? frame->prototype->parameterCount : 0;
    for (int32_t slot = 0; slot < frame->localCount; slot++) {
        // With 2 parameters and localCount 5, the slots are labeled this, param, param, local,
        // local.
        const char* name = slot == 0 ? "this" : slot <= parameters ? "param" : "local";
        // An ID is pushed per slot because the labels repeat.
        ImGui::PushID(slot);
        // Flags 0 makes the slot read-only, and its tables start closed.
        PuxSprigDumpValue(name, frame->locals[slot], name, 3, 0);
        ImGui::PopID();
    }
}

void drawSourceLines() {
    int32_t breakLine = 0;
    const char* source = PuxSprigShownSource(&breakLine);
    PuxDictionary* sources = PuxSprigSourceLines();
    auto* lines = sources != nullptr
                      ? static_cast<PuxArray<PuxString*>*>(sources->objectForCStringKey(source))
                      : nullptr;
    const void* record = PuxSprigBreakRecord();
    // The window scrolls only when a break is active and the record, source or line differs from
    // the last scroll. This lets the user scroll freely while the same break stays in place.
    const bool scroll = record != nullptr &&
                        (record != scrolledRecord || scrolledSource != source || scrolledLine != breakLine);
    for (int32_t i = 0; lines != nullptr && i < lines->count(); i++) {
        // Source lines are numbered from 1, matching the break line.
        const int32_t number = i + 1;
        PuxString* text = lines->objectAtIndex(i);
        const char* line = text != nullptr ? text->cString() : "";
        if (number == breakLine) {
            ImGui::PushStyleColor(ImGuiCol_Text, 0xff8080ffu);
            ImGui::Text("%4d %s", number, line);
            ImGui::PopStyleColor();
            // The source child window is scrolled so the highlighted break line is in view.
            if (scroll) ImGui::SetScrollHereY();
        } else {
            ImGui::Text("%4d %s", number, line);
        }
    }
    if (scroll) {
        // The break is remembered even when its line is beyond the listed lines, so the scroll is
        // not retried every frame.
        scrolledRecord = record;
        scrolledSource = source;
        scrolledLine = breakLine;
    }
}

// Reads a widget's getter as a number; 0 without a getter or a number.
Value callGetter(const PuxSprigUserWidget* widget) {
    // The result stays null when there is no getter. Callers then treat any non-number as 0, false
    // or (0,0).
    Value result = Value::makeNull();
    if (widget->getter != nullptr) PuxSprigCallClosure(&result, widget->getter);
    return result;
}

void callSetter(const PuxSprigUserWidget* widget, const Value& value) {
    if (widget->setter != nullptr) PuxSprigCallClosure(nullptr, widget->setter, &value);
}

void drawUserWidget(const PuxSprigUserWidget* widget) {
    const char* label = widget->label != nullptr ? widget->label : "";
    switch (widget->kind) {
    case PuxSprigWidgetBool: {
        const Value current = callGetter(widget);
        // The number is truncated to an int, so 0.5 shows unchecked and any value that truncates
        // to nonzero shows checked.
        bool checked = current.isNumber() && Sprig::truncateToInt(current.numberAsFloat()) != 0;
        if (ImGui::Checkbox(label, &checked)) callSetter(widget, Value::makeInt(checked ? 1 : 0));
        break;
    }
    case PuxSprigWidgetButton:
        // A button's action is its getter closure; the result is thrown away.
        if (ImGui::Button(label)) callGetter(widget);
        break;
    case PuxSprigWidgetInt: {
        const Value current = callGetter(widget);
        int number = current.isNumber() ? Sprig::truncateToInt(current.numberAsFloat()) : 0;
        // The setter is called only when the slider changes the value. The slider offers the range
        // 1 to 100.
        if (ImGui::SliderInt(label, &number, 1, 100)) callSetter(widget, Value::makeInt(number));
        break;
    }
    case PuxSprigWidgetFloat: {
        const Value current = callGetter(widget);
        float number = current.isNumber() ? current.numberAsFloat() : 0.0f;
        // Step 0 shows no +/- buttons. The setter runs on every edit of the field.
        if (ImGui::InputFloat(label, &number, 0, 0, "%.3f")) callSetter(widget, Value::makeFloat(number));
        break;
    }
    case PuxSprigWidgetSeparator:
        ImGui::Separator();
        break;
    case PuxSprigWidgetLabel:
        ImGui::TextUnformatted(label);
        break;
    case PuxSprigWidgetPoint: {
        const Value current = callGetter(widget);
        float point[2] = {0, 0};
        // Only a point value fills the two fields; anything else shows (0,0).
        if (current.type == Sprig::TypePoint) {
            point[0] = current.x();
            point[1] = current.y();
        }
        if (ImGui::InputFloat2(label, point, "%.3f"))
            callSetter(widget, Value::makePoint(point[0], point[1]));
        break;
    }
    default:
        break;
    }
}

} // namespace

int32_t PuxSprigDumpValue(const char* name, const Value& value, const char* path, int32_t depth,
                          int32_t flags) {
    // Past the depth limit, nothing is pushed or drawn but "(too deep)", and the call never
    // reports an edit.
    if (depth >= PuxSprigDumpMaxDepth) {
        ImGui::TextUnformatted("(too deep)");
        return 0;
    }
    // The path is both the ImGui ID and the assignment target of an edit. It falls back to the
    // name, then to "".
    if (path == nullptr) path = name != nullptr ? name : "";
    int32_t result = 0;
    ImGui::PushID(path);
    switch (value.type) {
    case Sprig::TypeNull:
    case Sprig::TypeInt:
    case Sprig::TypeFloat:
    case Sprig::TypeString: {
        const std::string text = scalarText(value);
        const bool isString = value.type == Sprig::TypeString;
        if (flags & PuxSprigDumpEditable) {
            // Editable scalars show their raw text in the popup row. Read-only strings are shown
            // in quotes instead.
            result = PuxSprigEditValuePopup(name, text.c_str(), path, isString);
        } else {
            showNamed(name, isString ? "\"" + text + "\"" : text);
        }
        break;
    }
    // Points and closures are always shown read-only, even when PuxSprigDumpEditable is set.
    case Sprig::TypePoint:
        showNamed(name, format("(%g,%g)", static_cast<double>(value.x()), static_cast<double>(value.y())));
        break;
    case Sprig::TypeClosure:
        if (name != nullptr) {
            ImGui::Text("%s = %s()", name, "code");
        } else {
            ImGui::Text("%s()", "code");
        }
        break;
    case Sprig::TypeArray:
        dumpArray(name, value, path, depth, flags, &result);
        break;
    case Sprig::TypeTable:
        dumpTable(name, value, path, depth, flags, &result);
        break;
    default:
        showNamed(name, format("UNKNOWN(%d)", value.type));
        break;
    }
    ImGui::PopID();
    return result;
}

int32_t PuxSprigDumpExpression(const char* name) {
    const std::string expression = std::string(name != nullptr ? name : "").substr(0, ExpressionLimit);
    Value result = Value::makeNull();
    // The expression is evaluated by running it as a return statement. The name "player.hp" runs
    // "return player.hp".
    PuxSprigExecString(&result, ("return " + expression).c_str(), true, false, "exec", 1);
    // The trimmed expression is the path, so editing the shown value assigns to the expression
    // itself, such as "player.hp = 5".
    return PuxSprigDumpValue(name, result, expression.c_str(), 0, 7);
}

int32_t PuxSprigEditValuePopup(const char* name, const char* currentText, const char* path, bool isString) {
    ImGui::PushID(path != nullptr ? path : "");
    ImGui::Text("%s =", name != nullptr ? name : "");
    ImGui::SameLine();
    // Clicking the current value opens the popup. DontClosePopups keeps an enclosing popup, such
    // as the local-variables one, open.
    if (ImGui::Selectable(currentText != nullptr ? currentText : "", false,
                          ImGuiSelectableFlags_DontClosePopups,
                          ImGui::CalcTextSize(currentText != nullptr ? currentText : "")))
        ImGui::OpenPopup("popup");
    int32_t result = 0;
    if (ImGui::BeginPopup("popup")) {
        // On the popup's first frame, the buffer is cleared and keyboard focus is put in the
        // field.
        if (ImGui::IsWindowAppearing()) {
            editBuffer[0] = '\0';
            ImGui::SetKeyboardFocusHere();
        }
        // Only Enter submits. An empty submission is ignored and leaves the popup open.
        if (ImGui::InputText("##input_buffer", editBuffer, EditBufferSize,
                             ImGuiInputTextFlags_EnterReturnsTrue) &&
            editBuffer[0] != '\0') {
            const std::string assignment =
                isString ? format("%s = \"%s\"", path, editBuffer) : format("%s = %s", path, editBuffer);
            PuxSprigExecString(nullptr, assignment.c_str(), true, false, "exec", 1);
            ImGui::CloseCurrentPopup();
            result = PuxSprigValueEdited;
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return result;
}

void PuxSprigDrawObjectsWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Sprig Objects", open)) {
        ImGui::Text("Allocated: %d", Sprig::liveObjectCount());
        ImGui::Text("External: %d", Sprig::externalObjectCount());
        if (ImGui::BeginTable("objects", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_Resizable)) {
            setUpColumn("", 40);
            setUpColumn("Ref", 30);
            setUpColumn("Type", 60);
            setUpColumn("Size", 60);
            setUpColumn("Data", 0);
            ImGui::TableHeadersRow();
            Sprig::RefCounted** objects = Sprig::liveObjectList();
            // The count is read again on each pass. A null slot shows "EMPTY" and its other cells
            // are left blank.
            for (int32_t i = 0; i < Sprig::liveObjectCount(); i++) {
                ImGui::TableNextRow();
                nextCell(format("%d", i));
                Sprig::RefCounted* object = objects[i];
                if (object == nullptr) {
                    nextCell("EMPTY");
                    continue;
                }
                // A static object shows "X" in place of its external reference count.
                nextCell(object->isStatic() ? "X" : format("%d", object->externalRefs));
                nextCell(object->typeLabel());
                nextCell(objectSize(object));
                nextCell(objectData(object));
            }
            ImGui::EndTable();
        }
    }
    ImGui::End();
}

void PuxSprigDrawGlobalsWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(520, 600), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Globals", open)) {
        ImGui::InputText("Filter", globalsFilter, FilterSize);
        Sprig::SprigVM* vm = PuxSprigHostVM();
        Sprig::Table* root = vm != nullptr ? vm->root : nullptr;
        // The table is drawn only when the VM and its root table exist.
        if (root != nullptr && ImGui::BeginTable("globals", 2, ImGuiTableFlags_Resizable)) {
            Sprig::String* key = nullptr;
            Value value{};
            for (int32_t index = root->next(0, &key, &value); index >= 0;
                 index = root->next(index, &key, &value)) {
                const char* keyText = key != nullptr ? key->text : "";
                if (!containsIgnoringCase(keyText, globalsFilter)) continue;
                ImGui::TableNextRow();
                nextCell(keyText);
                ImGui::TableNextColumn();
                // The bare key is the path, so an edit runs "key = value" at the top level. That
                // assignment writes the global.
                dumpEditable("global", value, keyText);
            }
            ImGui::EndTable();
        }
    }
    ImGui::End();
}

void PuxSprigDrawSourceWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(520, 600), ImGuiCond_FirstUseEver);
    // Begin returns false when the window is collapsed, and the branch below treats that as a
    // request to resume.
    const bool expanded = ImGui::Begin("Source", open);
    if (!expanded) {
        // Collapsing the window lets the scripts run on.
        PuxSprigContinue();
    } else {
        if (ImGui::Button("Continue")) PuxSprigContinue();
        // The frame is the top of the break thread's frame stack, the function that is stopped.
        Sprig::Thread* thread = PuxSprigBreakRecord() != nullptr ? PuxSprigBreakpointThread() : nullptr;
        Sprig::FunctionClosure* frame =
            thread != nullptr && thread->frameCount > 0 ? thread->frames[thread->frameCount - 1] : nullptr;
        if (frame != nullptr) {
            ImGui::SameLine();
            if (ImGui::Button("Local vars...")) ImGui::OpenPopup("local_vars");
            if (ImGui::BeginPopup("local_vars")) {
                drawLocals(frame);
                ImGui::EndPopup();
            }
        }
        // The lines sit in their own child region, so they scroll on their own and SetScrollHereY
        // moves only that region.
        ImGui::BeginChild("source_code");
        drawSourceLines();
        ImGui::EndChild();
    }
    ImGui::End();
    // Closing the window ends tracing; a script stopped at a break would then have nothing left
    // to resume it, so it runs on as well.
    if (open != nullptr && !*open) {
        // Zeroing traceFlags turns off tracing before the stopped script is resumed.
        Sprig::traceFlags = 0;
        PuxSprigContinue();
    }
}

void PuxSprigDrawThreadsWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Threads", open)) {
        if (ImGui::BeginTable("threads", 4, ImGuiTableFlags_Borders | ImGuiTableFlags_Resizable)) {
            setUpColumn("Thread", 90);
            setUpColumn("State", 60);
            setUpColumn("Type", 140);
            setUpColumn("Source", 0);
            ImGui::TableHeadersRow();
            // The callback draws one row per thread record and receives no user data.
            PuxSprigForEachThreadInfo(threadRow, nullptr);
            ImGui::EndTable();
        }
    }
    ImGui::End();
}

void PuxSprigDrawUserWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(520, 600), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("User", open)) {
        for (int32_t i = 0; i < PuxSprigUserWidgetCount(); i++) {
            // An ID is pushed per index because widget labels may repeat.
            ImGui::PushID(i);
            drawUserWidget(PuxSprigUserWidgetAt(i));
            ImGui::PopID();
        }
    }
    ImGui::End();
}
