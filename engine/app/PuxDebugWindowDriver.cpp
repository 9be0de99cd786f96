// The per-frame driver of the developer windows and the debug menu's callback: every window whose
// show flag is set, the Watch windows of the used watch slots, the console window (always while
// the application is frozen) and the script debugger while a breakpoint holds.
#include "engine/app/PuxDebugWindows.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxDebugConsole.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxString.h"
#include "sprig/debug/PuxSprigDebugWindows.h"
#include "sprig/vm/PuxDebugWindowFlags.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigThread.h"

#include <imgui.h>

#include <cstring>
#include <string>

namespace {

// Draws, once per frame, each developer window whose flag in PuxDebugWindowShown is set, a Watch
// window for every used watch slot, the console, and the source window while its trace bit is set;
// it also answers the debug menu's three kinds of request. The flags are passed by reference to
// Dear ImGui, so a window's close button or a menu check mark writes them directly. Watch windows
// evaluate their slot through the console's capture and render the captured lines as plain text or
// as a '|'-separated table sharing one filter buffer. While the application is frozen, the console
// is asked to draw even when its flag is off.
constexpr size_t FilterSize = 256;
constexpr int32_t MaxWatchRows = 2000;

char watchFilter[FilterSize] = {};
// This stays true until the console is first drawn; that frame clears window focus once.
bool focusReset = true;

// Returns a reference, so Begin and MenuItem can write the flag back.
bool& shown(PuxDebugWindow window) {
    return PuxDebugWindowShown[window];
}

// The captured output: a table when its first line starts with "|", else plain lines.
void capturedOutput(PuxArray<PuxString*>* lines) {
    const int32_t count = lines != nullptr ? lines->count() : 0;
    if (count == 0) return;
    const char* first = lines->objectAtIndex(0)->cString();
    // Only the first line decides the mode; the rows of a table are then split against the column
    // count taken from it.
    if (first[0] != '|') {
        for (int32_t i = 0; i < count; i++)
            ImGui::TextUnformatted(lines->objectAtIndex(i)->cString());
        return;
    }
    ImGui::InputText("Filter", watchFilter, FilterSize);
    ImGui::Separator();
    const PuxWatchTableLayout layout = PuxWatchTableLayoutOf(first);
    // With one column or fewer the Columns layout is skipped, and each field goes on its own line.
    if (layout.columns > 1) {
        ImGui::Columns(layout.columns, "watch_table", true);
        for (int32_t i = 0; i < layout.columns; i++)
            ImGui::SetColumnWidth(i, layout.widths[static_cast<size_t>(i)]);
    }
    // Row 0 is the header, which the filter never hides; rows past MaxWatchRows are not drawn.
    for (int32_t row = 0; row < count && row < MaxWatchRows; row++) {
        const std::vector<std::string> fields =
            PuxWatchRowFields(lines->objectAtIndex(row)->cString(), layout.columns);
        if (!PuxWatchRowShown(static_cast<size_t>(row), fields, watchFilter)) continue;
        for (const std::string& field : fields) {
            ImGui::TextUnformatted(field.c_str());
            if (layout.columns > 1) ImGui::NextColumn();
        }
        ImGui::Separator();
    }
    if (layout.columns > 1) ImGui::Columns(1);
}

void consoleWindow(PuxDebugConsole* console) {
    PuxBaseApp* app = PuxCurrentApp;
    const bool frozen = app != nullptr && app->isFrozen();
    // A frozen application forces the console up even when its flag is off.
    if (!shown(PuxDebugWindowConsole) && !frozen) return;
    const bool halted = app != nullptr && app->isHalted();
    // The part after "###" fixes the window ID, so the three titles share one window's position
    // and size.
    const char* title = frozen   ? "Debug Console - ERROR###console"
                        : halted ? "Debug Console - HALTED###console"
                                 : "Debug Console###console";
    // Frozen wins over halted: style 2 tints the title for errors and style 1 for a halt.
    console->drawWindow(title, frozen ? 2 : halted ? 1 : 0, &shown(PuxDebugWindowConsole));
    if (focusReset) {
        ImGui::SetWindowFocus(nullptr);
        focusReset = false;
    }
}

} // namespace

void PuxDrawWatchWindow(PuxSprigWatchSlot* slot) {
    // A slot's firstDrawing is 0 until its window has been drawn once, which gives the window
    // focus that frame. Closing the window releases the slot's value and frees the slot.
    if (slot == nullptr || !slot->used) return;
    const std::string title = std::string("Watch ") + slot->name;
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
    if (!slot->firstDrawing) {
        ImGui::SetNextWindowFocus();
        slot->firstDrawing = 1;
    }
    bool open = true;
    if (ImGui::Begin(title.c_str(), &open)) {
        PuxDebugConsole* console = PuxDebugConsole::shared();
        // A non-expression slot is dumped by name. An expression is run as "return <name>" while
        // the console captures, and its result is dumped only when the text holds no '('.
        if (!slot->isExpression) {
            PuxSprigDumpExpression(slot->name);
        } else if (console != nullptr) {
            console->setCapture(true);
            Sprig::Value result = Sprig::Value::makeNull();
            PuxSprigExecString(&result, (std::string("return ") + slot->name).c_str(), true, false, "exec",
                               1);
            console->setCapture(false);
            if (std::strchr(slot->name, '(') == nullptr)
                PuxSprigDumpValue(slot->name, result, slot->name, 0,
                                  PuxSprigDumpOpenTables | PuxSprigDumpEditable | PuxSprigDumpEntriesClosed);
        }
        ImGui::Separator();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
        capturedOutput(console != nullptr ? console->capturedLines(false) : nullptr);
        ImGui::PopStyleVar();
    }
    ImGui::End();
    if (!open) {
        Sprig::releaseValue(&slot->value);
        slot->value = Sprig::Value::makeNull();
        slot->used = 0;
        // A slot used again later is a new window, focused on its first drawing.
        slot->firstDrawing = 0;
    }
}

// Returns false and draws nothing without a shared console; the four arguments are not used.
bool PuxDrawDebugWindows(void*, void*, void*, void*) {
    PuxDebugConsole* console = PuxDebugConsole::shared();
    if (console == nullptr) return false;
    if (shown(PuxDebugWindowMetrics)) ImGui::ShowMetricsWindow(&shown(PuxDebugWindowMetrics));
    if (shown(PuxDebugWindowPerformance)) PuxDrawPerformanceWindow(&shown(PuxDebugWindowPerformance));
    if (shown(PuxDebugWindowRenderStats)) PuxDrawRenderStatsWindow(&shown(PuxDebugWindowRenderStats));
    if (shown(PuxDebugWindowCache)) PuxDrawCacheWindow(&shown(PuxDebugWindowCache));
    if (shown(PuxDebugWindowDemo)) {
        ImGui::SetNextWindowPos(ImVec2(650, 20), ImGuiCond_FirstUseEver);
        ImGui::ShowDemoWindow(&shown(PuxDebugWindowDemo));
    }
    if (shown(PuxDebugWindowSounds)) PuxDrawSoundsWindow(&shown(PuxDebugWindowSounds));
    if (shown(PuxDebugWindowLiveObjects)) PuxDrawLiveObjectsWindow(&shown(PuxDebugWindowLiveObjects));
    if (shown(PuxDebugWindowScriptThreads)) PuxSprigDrawThreadsWindow(&shown(PuxDebugWindowScriptThreads));
    if (shown(PuxDebugWindowScriptObjects)) PuxSprigDrawObjectsWindow(&shown(PuxDebugWindowScriptObjects));
    // Every used slot is drawn each frame, in slot order.
    for (PuxSprigWatchSlot& slot : PuxSprigWatchSlots)
        if (slot.used) PuxDrawWatchWindow(&slot);
    if (shown(PuxDebugWindowGlobals)) PuxSprigDrawGlobalsWindow(&shown(PuxDebugWindowGlobals));
    if (shown(PuxDebugWindowUserUI)) PuxSprigDrawUserWindow(&shown(PuxDebugWindowUserUI));
    consoleWindow(console);
    // The source window stays up while the trace bit is set, and its close button clears that bit.
    if (Sprig::traceFlags & PuxSprigTraceSource) {
        bool open = true;
        PuxSprigDrawSourceWindow(&open);
        if (!open) Sprig::traceFlags &= ~PuxSprigTraceSource;
    }
    return true;
}

// Kind 1 adds a right-click popup to the last item, with one check mark per window, and returns 1.
// Kinds 2 and 3 add inline controls on the current line and return 0, as does any other kind.
int32_t PuxDebugMenu(int32_t kind) {
    if (kind == 1) {
        if (ImGui::BeginPopupContextItem()) {
            static const struct {
                const char* label;
                PuxDebugWindow window;
            } Items[] = {
                {"Show Demo Window", PuxDebugWindowDemo},
                {"Show Metrics Window", PuxDebugWindowMetrics},
                {"Show Performance", PuxDebugWindowPerformance},
                {"Show Render Statistics", PuxDebugWindowRenderStats},
                {"Show Live Objects", PuxDebugWindowLiveObjects},
                {"Show Cache", PuxDebugWindowCache},
                {"Show Sounds", PuxDebugWindowSounds},
                {"Show Sprig Objects", PuxDebugWindowScriptObjects},
                {"Show VM Threads", PuxDebugWindowScriptThreads},
                {"Show Sprig Profiling", PuxDebugWindowScriptProfiling},
                {"Show Globals", PuxDebugWindowGlobals},
                {"Show User ImGUI", PuxDebugWindowUserUI},
            };
            for (const auto& item : Items)
                ImGui::MenuItem(item.label, nullptr, &shown(item.window));
            ImGui::EndPopup();
        }
        return 1;
    }
    if (kind == 2) {
        PuxBaseApp* app = PuxCurrentApp;
        const bool halted = app != nullptr && app->isHalted();
        // Without an application the button is still drawn but does nothing.
        if (ImGui::Button(halted ? "Run" : "Halt") && app != nullptr) app->setHalted(!halted);
        ImGui::SameLine();
        return 0;
    }
    if (kind == 3) {
        if (ImGui::Button("Trace...")) ImGui::OpenPopup("trace_popup");
        if (ImGui::BeginPopup("trace_popup")) {
            bool lines = (Sprig::traceFlags & PuxSprigTraceLines) != 0;
            bool functions = (Sprig::traceFlags & Sprig::TraceCalls) != 0;
            bool opcodes = (Sprig::traceFlags & PuxSprigTraceOpcodes) != 0;
            ImGui::MenuItem("Lines", nullptr, &lines);
            ImGui::MenuItem("Functions", nullptr, &functions);
            ImGui::MenuItem("Opcodes", nullptr, &opcodes);
            // The flags are rebuilt from the three check boxes in each frame the popup is open.
            Sprig::traceFlags = (lines ? PuxSprigTraceLines : 0) | (functions ? Sprig::TraceCalls : 0) |
                                (opcodes ? PuxSprigTraceOpcodes : 0);
            ImGui::EndPopup();
        }
        ImGui::SameLine();
        // Bound straight to the global, so the check mark toggles breakpoints.
        ImGui::MenuItem("Breakpoints", nullptr, &PuxSprigBreakpointsEnabled);
        return 0;
    }
    return 0;
}
