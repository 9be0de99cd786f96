// The debug console's Dear ImGui window: the log-category menu, the script buttons, the clipped
// line view with its copy menu and the command input with history recall. The debug-window
// driver draws it inside a frame.
#include "engine/app/PuxDebugConsole.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <imgui.h>

#include <cstring>

namespace {

// Draws the console window each frame from the console's own state. It shows a popup of log
// categories whose toggles are saved at once, a row of up to PuxConsoleButtonCount script buttons
// whose commands go through enterCommand, the clipped line list with a per-line copy menu, and a
// command field that trims and enters typed text. Copy and clear choices are only recorded while
// the clipper walks the lines and are carried out after it finishes. The history callback moves
// historyCursor through the console's history, and scrollToBottom is a one-frame request cleared
// after every draw.
constexpr ImU32 HaltedTitleColour = 0xff0080ff;
constexpr ImU32 ErrorTitleColour = 0xff0000ff;

// What the copy menu chose; it runs once the line view is drawn, since clearing the lines while
// the clipper walks them would pull them from under it.
enum class LineAction { None, CopyLine, CopyVisible, CopyAll, Clear };

ImVec4 imColour(PuxColor colour) {
    return ImVec4(colour.r, colour.g, colour.b, colour.a);
}

// Called for each category by PuxLogForEachCategory. MenuItem returns true only on the click, so
// the flag flips at most once a frame and the list is saved right after. Clicking an enabled
// "error" gives !true || true, so it stays on.
void categoryMenuItem(PuxLogCategory* category, void*) {
    const bool enabled = category->enabled.load();
    if (!ImGui::MenuItem(category->name, nullptr, enabled)) return;
    // Errors always stay on.
    category->enabled.store(!enabled || std::strcmp(category->name, "error") == 0);
    PuxLogSaveEnabledCategories();
}

// Up shows the entry at historyCursor and then steps the cursor back. Down shows the entry two
// past the cursor and steps forward, which is the one after the entry last shown: with the cursor
// at 4, Up shows 4 (cursor 3), Up shows 3 (cursor 2), Down shows 4 (cursor 3). A null entry leaves
// cursor and text as they were.
int historyCallback(ImGuiInputTextCallbackData* data) {
    auto* console = static_cast<PuxDebugConsole*>(data->UserData);
    if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory) return 0;
    PuxString* entry = nullptr;
    if (data->EventKey == ImGuiKey_UpArrow) {
        entry = console->history.objectAtIndex(console->historyCursor);
        if (entry != nullptr) console->historyCursor--;
    } else if (data->EventKey == ImGuiKey_DownArrow) {
        entry = console->history.objectAtIndex(console->historyCursor + 2);
        if (entry != nullptr) console->historyCursor++;
    }
    if (entry == nullptr) return 0;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, entry->cString());
    data->SelectionStart = data->SelectionEnd = data->CursorPos = data->BufTextLen;
    return 0;
}

} // namespace

void PuxDebugConsole::drawWindow(const char* title, int32_t style, bool* openFlag) {
    if (!windowVisible) return;
    ImGui::SetNextWindowSize(ImVec2(520, 600), ImGuiCond_FirstUseEver);
    int32_t pushedColours = 0;
    // Styles 1 and 2 tint both title states. pushedColours records how many colours to pop, so
    // both exit paths below pop exactly what was pushed.
    if (style == 1 || style == 2) {
        const ImU32 colour = style == 1 ? HaltedTitleColour : ErrorTitleColour;
        ImGui::PushStyleColor(ImGuiCol_TitleBg, colour);
        ImGui::PushStyleColor(ImGuiCol_TitleBgActive, colour);
        pushedColours = 2;
    }
    // Dear ImGui needs End even when Begin returns false for a collapsed or hidden window.
    if (!ImGui::Begin(title, openFlag)) {
        ImGui::End();
        ImGui::PopStyleColor(pushedColours);
        return;
    }

    if (ImGui::Button("Log Category...")) ImGui::OpenPopup("log_category");
    if (ImGui::BeginPopup("log_category")) {
        PuxLogForEachCategory(categoryMenuItem, nullptr);
        ImGui::EndPopup();
    }

    PuxRef<PuxString> pressed;
    // Buttons fill slots from 0, so the first null label ends the row.
    for (int32_t slot = 0; slot < PuxConsoleButtonCount && buttons[slot].label != nullptr; slot++) {
        const PuxConsoleButton& button = buttons[slot];
        ImGui::SameLine();
        const PuxColor c = button.colour;
        // Opaque black counts as no colour and keeps the theme's button colours. Any other colour
        // scales saturation and value by 0.7 at rest, keeps them full when hovered and scales them
        // by 0.8 when held; pure red gives hue 0, so HSV(0, 0.7, 0.7) at rest.
        const bool coloured = !(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 1);
        if (coloured) {
            float h = 0, s = 0, v = 0;
            ImGui::ColorConvertRGBtoHSV(c.r, c.g, c.b, h, s, v);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(ImColor::HSV(h, 0.7f * s, 0.7f * v)));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(ImColor::HSV(h, s, v)));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(ImColor::HSV(h, 0.8f * s, 0.8f * v)));
        }
        ImGui::PushID(slot);
        if (ImGui::Button(button.label->cString())) pressed = button.command;
        ImGui::PopID();
        if (coloured) ImGui::PopStyleColor(3);
    }
    // Through the history like a typed command, so that "h" or "!n" on a button take back the
    // entry the button added and not the user's last typed one.
    if (pressed) enterCommand(pressed->cString());

    // A negative child height leaves this much room under the line view for the separator and the
    // command field.
    const float footer = ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("ScrollingRegion", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
    LineAction action = LineAction::None;
    PuxRef<PuxString> chosenLine;
    int32_t visibleStart = 0;
    int32_t visibleEnd = 0;
    ImGuiListClipper clipper;
    clipper.Begin(lines.count());
    while (clipper.Step()) {
        // Only the rows the clipper finds on screen are submitted, so a long log costs about one
        // visible page per frame.
        for (int32_t i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
            ConsoleLine* line = lines.objectAtIndex(i);
            if (line == nullptr) continue;
            const bool tinted = line->category == PuxConsoleError || line->category == PuxConsoleWarning;
            if (tinted)
                ImGui::PushStyleColor(
                    ImGuiCol_Text, imColour(line->category == PuxConsoleError ? errorColour : warningColour));
            ImGui::TextUnformatted(line->text->cString());
            if (tinted) ImGui::PopStyleColor();
            // Every line's popup is named "##copy", so the index on the ID stack keeps them apart;
            // BeginPopupContextItem binds the menu to the text just drawn.
            ImGui::PushID(i);
            if (ImGui::BeginPopupContextItem("##copy")) {
                if (ImGui::MenuItem("Copy line")) {
                    action = LineAction::CopyLine;
                    chosenLine = line->text;
                }
                if (ImGui::MenuItem("Copy visible")) {
                    action = LineAction::CopyVisible;
                    // The range is the clipper's current step, from DisplayStart up to DisplayEnd.
                    visibleStart = clipper.DisplayStart;
                    visibleEnd = clipper.DisplayEnd;
                }
                if (ImGui::MenuItem("Copy all")) action = LineAction::CopyAll;
                if (ImGui::MenuItem("Clear")) action = LineAction::Clear;
                ImGui::EndPopup();
            }
            ImGui::PopID();
        }
    }
    switch (action) {
    case LineAction::CopyLine:
        setClipboard(chosenLine.get());
        break;
    case LineAction::CopyVisible:
        copyLines(visibleStart, visibleEnd);
        break;
    case LineAction::CopyAll:
        copyAll();
        break;
    case LineAction::Clear:
        clear();
        break;
    case LineAction::None:
        break;
    }
    // This is placed after the last line so the view ends at the bottom. The flag is cleared every
    // frame, which makes it a one-time request.
    if (scrollToBottom) ImGui::SetScrollHereY(1.0f);
    scrollToBottom = false;
    ImGui::PopStyleVar();
    ImGui::EndChild();

    ImGui::Separator();
    const ImGuiInputTextFlags inputFlags = ImGuiInputTextFlags_EnterReturnsTrue |
                                           ImGuiInputTextFlags_CallbackCompletion |
                                           ImGuiInputTextFlags_CallbackHistory;
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool reclaimFocus = false;
    if (ImGui::InputText("##command_line", inputBuffer, sizeof inputBuffer, inputFlags, historyCallback,
                         this)) {
        // Trailing spaces are cut, so "help  " is entered as "help". A field of only spaces enters
        // nothing, though the view still scrolls and the field is cleared.
        size_t length = std::strlen(inputBuffer);
        while (length > 0 && inputBuffer[length - 1] == ' ')
            inputBuffer[--length] = 0;
        if (length > 0) enterCommand(inputBuffer);
        scrollToBottom = true;
        inputBuffer[0] = 0;
        reclaimFocus = true;
    }
    ImGui::SetItemDefaultFocus();
    // Focuses the field just drawn again, so typing can go on after Enter.
    if (reclaimFocus) ImGui::SetKeyboardFocusHere(-1);

    ImGui::End();
    ImGui::PopStyleColor(pushedColours);
}
