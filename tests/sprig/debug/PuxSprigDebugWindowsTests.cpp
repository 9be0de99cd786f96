// The script debug windows on Dear ImGui without a renderer, over the script host: the value tree's
// forms and its depth limit, the edit popup's assignment, and what the objects, globals and
// threads windows list. A window's text is read through Dear ImGui's logging.
#include "sprig/debug/PuxSprigDebugWindows.h"

#include "tests/sprig/vm/PuxSprigHostTest.h"
#include "tests/support/ImGuiHeadless.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigThread.h"

#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

// Counts non-overlapping matches by resuming each search just after the previous match.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

// Adds to the host fixture a headless Dear ImGui context, plus helpers to read a global, dump one
// value tree, click and press a key.
class SprigDebugWindowsTest : public PuxSprigHostTest {
protected:
    // Reads a global from the root table of the host's VM by key.
    Sprig::Value global(const char* name) {
        Sprig::Value value{};
        PuxSprigHostVM()->root->get(key(name), &value);
        return value;
    }

    // The text of a window of our own holding one value tree.
    std::string tree(const char* name, const Sprig::Value& value, int32_t depth, int32_t flags) {
        // The null name is still passed first, while the label argument falls back to "value".
        return ui.settled([&] {
            ImGui::Begin("Tree");
            PuxSprigDumpValue(name, value, name != nullptr ? name : "value", depth, flags);
            ImGui::End();
        });
    }

    // A press and a release of the left button at the point, each its own frame.
    void click(ImVec2 point, const std::function<void()>& draw) {
        // The mouse stays at the point after the release.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = point;
        io.MouseDown[0] = true;
        ui.frame(draw);
        io.MouseDown[0] = false;
        ui.frame(draw);
    }

    void pressEnter(const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        // Holds key index 38 down for a single frame. The release is left for the caller's next
        // frame to see.
        io.KeysDown[38] = true;
        ui.frame(draw);
        io.KeysDown[38] = false;
    }

    // Runs `stopper` with the argument 5 up to the break inside it: the scripts then stand still.
    void stopAtBreak() {
        // The source for "test" is registered before the script runs, as the lines of the string
        // "stopper".
        PuxSprigSourceLines()->set(PuxNew<PuxString>("test"), PuxNew<PuxString>("stopper")->splitLines());
        // Turned on so that the _breakpoint_ statement stops the thread.
        PuxSprigBreakpointsEnabled = true;
        exec(R"(
            function stopper(param) {
                local inner = 2
                _breakpoint_
                print("ran on ", param)
            }
        )");
        const Sprig::Value five = Sprig::Value::makeInt(5);
        // The argument 5 is what the locals popup later shows for param.
        startGlobal("stopper", &five);
        ASSERT_NE(PuxSprigBreakRecord(), nullptr);
        // One tick with no print shows the thread is held at the break rather than finishing.
        tick();
        ASSERT_EQ(console.output, "") << "held at the break";
    }
    // Continues any held script and turns breakpoints off before the host fixture tears down,
    // since PuxSprigBreakpointsEnabled is a global that outlives the test.
    void TearDown() override {
        PuxSprigContinue();
        PuxSprigBreakpointsEnabled = false;
        PuxSprigHostTest::TearDown();
    }

    ImGuiHeadless ui;
};

// Each value form prints as "name = text" with a name and as bare text without one; a closure
// shows as code().
TEST_F(SprigDebugWindowsTest, EachValueFormShowsWithAndWithoutAName) {
    Sprig::Value text{};
    Sprig::makeStringValue(&text, "hello");
    const Sprig::Value closure = exec("return function() { return 1 }");
    ASSERT_EQ(closure.type, Sprig::TypeClosure);
    const struct {
        Sprig::Value value;
        const char* named;
        const char* unnamed;
    } cases[] = {
        {Sprig::Value::makeNull(), "x = null", "null"},
        {Sprig::Value::makeInt(-12), "x = -12", "-12"},
        {Sprig::Value::makeFloat(2.5f), "x = 2.5", "2.5"},
        {Sprig::Value::makePoint(1.5f, -2), "x = (1.5,-2)", "(1.5,-2)"},
        {text, "x = \"hello\"", "\"hello\""},
        {closure, "x = code()", "code()"},
        {Sprig::Value{Sprig::TypeNative, 3}, "x = UNKNOWN(8)", "UNKNOWN(8)"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(tree("x", c.value, 0, 0).find(c.named), std::string::npos) << c.named;
        EXPECT_NE(tree(nullptr, c.value, 0, 0).find(c.unnamed), std::string::npos) << c.unnamed;
    }
}

TEST_F(SprigDebugWindowsTest, ATableNestedSevenDeepShowsTooDeepAtTheSeventhLevel) {
    // Seven levels: t is the first and the next five a tables show. The seventh level prints "(too
    // deep)" in place of its table, and the int 1 inside it never appears.
    const Sprig::Value nested = exec("return {a={a={a={a={a={a={a=1}}}}}}}");
    ASSERT_EQ(nested.type, Sprig::TypeTable);
    const std::string shown = tree("t", nested, 0, PuxSprigDumpOpenTables);
    EXPECT_NE(shown.find("t = {}"), std::string::npos) << shown;
    EXPECT_EQ(occurrences(shown, "a = {}"), 5u) << shown;
    EXPECT_EQ(occurrences(shown, "(too deep)"), 1u) << shown;
    EXPECT_EQ(shown.find("a = 1"), std::string::npos) << shown;

    // Without the open bit the nodes stay closed; bit 4 closes the entries of an open table.
    EXPECT_EQ(occurrences(tree("t", nested, 0, 0), "a = {}"), 0u);
    // With the entries-closed bit as well, t's own entries show but stay closed, so only the first
    // a appears.
    EXPECT_EQ(occurrences(tree("t", nested, 0, PuxSprigDumpOpenTables | PuxSprigDumpEntriesClosed), "a = {}"),
              1u);
}

TEST_F(SprigDebugWindowsTest, ArraysListTheirElementsByIndexPath) {
    const Sprig::Value array = exec("return [4, \"b\"]");
    ASSERT_EQ(array.type, Sprig::TypeArray);
    const std::string shown = tree("list", array, 0, PuxSprigDumpOpenTables);
    EXPECT_NE(shown.find("list = []"), std::string::npos) << shown;
    // Elements are labelled by their index in brackets, starting at 0.
    EXPECT_NE(shown.find("[0] = 4"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[1] = \"b\""), std::string::npos) << shown;
}

TEST_F(SprigDebugWindowsTest, EditingAnIntThroughThePopupRunsTheAssignmentAndReportsTwo) {
    exec("score <- 1");
    int32_t result = 0;
    ImRect field;
    // field takes the value's item rect only while no popup is open, so it keeps the rect from the
    // last frame before editing starts.
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("Edit");
        const int32_t answer = PuxSprigDumpValue("score", global("score"), "score", 0, PuxSprigDumpEditable);
        // PuxSprigDumpValue returns 0 on frames where nothing is edited, so only a nonzero answer
        // is kept.
        if (answer != 0) result = answer;
        if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
            field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
    };
    const std::string shown = ui.settled(draw);
    EXPECT_NE(shown.find("score ="), std::string::npos) << shown;
    click(field.GetCenter(), draw);
    // One empty frame after the click lets the popup appear before text is typed.
    ui.frame(draw);
    ImGui::GetIO().AddInputCharactersUTF8("42");
    ui.frame(draw);
    EXPECT_EQ(result, 0) << "nothing runs before Enter";
    pressEnter(draw);
    EXPECT_EQ(result, PuxSprigValueEdited);
    // The typed text became an int 42, not a string.
    EXPECT_EQ(global("score").type, Sprig::TypeInt);
    EXPECT_EQ(global("score").intValue(), 42);
}

TEST_F(SprigDebugWindowsTest, TheThreadsWindowNamesEachWait) {
    // The hook names only kind 100 and returns null for any other kind.
    PuxSprigSetReasonNameHook([](PuxSprigThreadInfo* record) -> const char* {
        return record->breakKind == 100 ? "GAMEWAIT" : nullptr;
    });
    std::vector<PuxSprigThreadInfo*> records;
    for (int i = 0; i < 5; i++) {
        Sprig::Thread* thread = Sprig::newThread();
        // Only the first thread gets true for the third argument.
        records.push_back(PuxSprigAddThread(thread, false, i == 0, true));
        PuxRelease(thread);
    }
    // Each record gets one distinct state: a timed break, a counted break, kind 7 that the hook
    // leaves unnamed, kind 100 that is also paused, and a deleted record.
    records[0]->breakTime = 0.5f;
    records[1]->breakCount = 3;
    records[2]->breakKind = 7;
    records[3]->breakKind = 100;
    records[3]->pauseCount = 1;
    records[4]->deleted = 1;
    bool open = true;
    const std::string shown = ui.settled([&] { PuxSprigDrawThreadsWindow(&open); });
    for (const char* part : {"BREAKTIME(0.5)", "BREAKHERE(3)", "UNKNOWN(7)", "GAMEWAIT", "DELETED", "PAUSED",
                             "global", "local", "Thread", "State", "Source"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
    // The window shows each thread's id.
    EXPECT_NE(shown.find(std::to_string(records[2]->id)), std::string::npos);

    PuxSprigSetReasonNameHook(nullptr);
    // With the hook cleared, no row contains UNKNOWN, neither kind 7's nor kind 100's.
    EXPECT_EQ(ui.settled([&] { PuxSprigDrawThreadsWindow(&open); }).find("UNKNOWN"), std::string::npos)
        << "without a hook a wait of the game has no name";
}

TEST_F(SprigDebugWindowsTest, TheGlobalsFilterIgnoresCase) {
    exec("PlayerHealth <- 3");
    exec("enemyCount <- 2");
    bool open = true;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        PuxSprigDrawGlobalsWindow(&open);
    };
    std::string shown = ui.settled(draw);
    EXPECT_NE(shown.find("PlayerHealth"), std::string::npos) << shown;
    EXPECT_NE(shown.find("enemyCount"), std::string::npos) << shown;
    EXPECT_NE(shown.find("global ="), std::string::npos) << shown;

    ImGuiWindow* window = ImGui::FindWindowByName("Globals");
    ASSERT_NE(window, nullptr);
    // The filter field is the window's first item. The click lands 20 pixels in and half a frame
    // height down from where its content starts.
    click(ImVec2(window->DC.CursorStartPos.x + 20, window->DC.CursorStartPos.y + ImGui::GetFrameHeight() / 2),
          draw);
    ImGui::GetIO().AddInputCharactersUTF8("HEALTH");
    // One frame takes the typed text and the next shows the filtered list.
    ui.frame(draw);
    shown = ui.frame(draw);
    EXPECT_NE(shown.find("PlayerHealth"), std::string::npos) << shown;
    // The uppercase HEALTH still matches PlayerHealth, while enemyCount lacks it and is hidden.
    EXPECT_EQ(shown.find("enemyCount"), std::string::npos) << shown;
}

TEST_F(SprigDebugWindowsTest, SprigObjectsCountsTheRegistryAndShowsEmptyForAFreeSlot) {
    exec("kept <- \"some text\"");
    bool open = true;
    std::string shown = ui.settled([&] { PuxSprigDrawObjectsWindow(&open); });
    // The Allocated line matches the registry's live count at draw time.
    EXPECT_NE(shown.find("Allocated: " + std::to_string(Sprig::liveObjectCount())), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("External: "), std::string::npos);
    EXPECT_NE(shown.find("some text"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("EMPTY"), std::string::npos);

    // A slot between an object's removal and the registry closing the gap.
    Sprig::RefCounted** slots = Sprig::liveObjectList();
    // Slot 0 is emptied for a single frame and restored straight after it.
    Sprig::RefCounted* held = slots[0];
    slots[0] = nullptr;
    shown = ui.frame([&] { PuxSprigDrawObjectsWindow(&open); });
    slots[0] = held;
    // A null slot is drawn as EMPTY rather than skipped.
    EXPECT_NE(shown.find("EMPTY"), std::string::npos) << shown;
}

TEST_F(SprigDebugWindowsTest, TheUserWindowCallsSettersWithTheNewValue) {
    exec("flag <- 0");
    exec("function getFlag() { return flag }");
    exec("function setFlag(v) { flag = v }");
    const Sprig::Value getter = global("getFlag");
    const Sprig::Value setter = global("setFlag");
    ASSERT_EQ(getter.type, Sprig::TypeClosure);
    // The bool widget reads through getFlag and writes through setFlag; the label has neither.
    PuxSprigAddUserWidget(PuxSprigWidgetBool, "Flag", getter.closure(), setter.closure());
    PuxSprigAddUserWidget(PuxSprigWidgetLabel, "A label", nullptr, nullptr);
    bool open = true;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        PuxSprigDrawUserWindow(&open);
    };
    const std::string shown = ui.settled(draw);
    EXPECT_NE(shown.find("A label"), std::string::npos) << shown;
    ImGuiWindow* window = ImGui::FindWindowByName("User");
    ASSERT_NE(window, nullptr);
    // The checkbox is the first item, so a click 5 pixels inside the content start toggles it, and
    // setFlag receives 1 in place of 0.
    click(ImVec2(window->DC.CursorStartPos.x + 5, window->DC.CursorStartPos.y + 5), draw);
    EXPECT_EQ(global("flag").intValue(), 1);
    // Removes the registered widgets so later draws of the user window start empty.
    PuxSprigClearUserWidgets();
}

TEST_F(SprigDebugWindowsTest, TheSourceWindowListsTheShownSourceAndClosingItClearsTheTraceFlags) {
    PuxSprigSourceLines()->set(PuxNew<PuxString>("demo.sprig"),
                               PuxNew<PuxString>("local a = 1\nlocal b = 2")->splitLines());
    PuxSprigTraceHook(nullptr, 108, "demo.sprig", 2, nullptr);
    bool open = true;
    const std::string shown = ui.settled([&] { PuxSprigDrawSourceWindow(&open); });
    EXPECT_NE(shown.find("Continue"), std::string::npos) << shown;
    // Each line's number sits in a four-character field before its text.
    EXPECT_NE(shown.find("   1 local a = 1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("   2 local b = 2"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Local vars..."), std::string::npos) << "no break record, no locals";

    // Both flags are set by hand so the close has something to clear.
    Sprig::traceFlags = PuxSprigTraceLines | PuxSprigTraceSource;
    open = false;
    // The window sees it is closed when open turns false, and that frame resets traceFlags to 0.
    ui.frame([&] { PuxSprigDrawSourceWindow(&open); });
    EXPECT_EQ(Sprig::traceFlags, 0);
}

TEST_F(SprigDebugWindowsTest, ClosingTheSourceWindowAtABreakLetsTheScriptRunOn) {
    stopAtBreak();
    bool open = true;
    ui.settled([&] { PuxSprigDrawSourceWindow(&open); });
    tick();
    EXPECT_EQ(console.output, "") << "still held while the window is open";
    open = false;
    ui.frame([&] { PuxSprigDrawSourceWindow(&open); });
    // Closing releases the break record at once.
    EXPECT_EQ(PuxSprigBreakRecord(), nullptr);
    // The thread resumes one pass later: its record still carries the resumed mark of the pass
    // the break interrupted.
    ticks(2);
    EXPECT_EQ(console.output, "ran on 5\n");
}

TEST_F(SprigDebugWindowsTest, TheLocalsOfTheBreakAreShownButNotEdited) {
    // A global named param lets a stray assignment from the locals popup show up as a change to
    // it.
    exec("param <- 0");
    stopAtBreak();
    bool open = true;
    auto draw = [&] { PuxSprigDrawSourceWindow(&open); };
    ui.settled(draw);
    ImGuiWindow* window = ImGui::FindWindowByName("Source");
    ASSERT_NE(window, nullptr);
    // The mouse is put inside the Source window, then the button is activated by its id, hashed
    // from its label within that window.
    ImGui::GetIO().MousePos = ImVec2(window->Pos.x + 200, window->Pos.y + 200);
    ImGui::ActivateItem(ImHashStr("Local vars...", 0, window->ID));
    ui.frame(draw);
    const std::string shown = ui.settled(draw);
    EXPECT_NE(shown.find("param = 5"), std::string::npos) << shown;
    EXPECT_NE(shown.find("local = 2"), std::string::npos) << shown;
    ImGuiContext& context = *ImGui::GetCurrentContext();
    // Only the locals popup is open.
    ASSERT_EQ(context.OpenPopupStack.Size, 1);
    ImGuiWindow* locals = context.OpenPopupStack[0].Window;
    ASSERT_NE(locals, nullptr);

    // The parameter's row, second after "this": a click where an editable value would sit opens
    // nothing, and what is typed then assigns nothing.
    const float row = ImGui::GetTextLineHeightWithSpacing();
    click(ImVec2(locals->DC.CursorStartPos.x + ImGui::CalcTextSize("param =").x + 12,
                 locals->DC.CursorStartPos.y + row + row / 2),
          draw);
    ui.frame(draw);
    // Still one popup: the click opened no edit popup on the parameter.
    EXPECT_EQ(context.OpenPopupStack.Size, 1);
    ImGui::GetIO().AddInputCharactersUTF8("7");
    ui.frame(draw);
    pressEnter(draw);
    ui.frame(draw);
    // Typing 7 and pressing Enter changed nothing, so the global param is still 0.
    EXPECT_EQ(global("param").intValue(), 0);
}

} // namespace
