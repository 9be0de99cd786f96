// The debug console: lines and their continuation, log text, scrolling, the font, capture,
// buttons, the in-game command line, commands and the history with its file, the clipboard, the
// script host writing through it, and its Dear ImGui window in a headless frame.
#include "PuxAppTestFixture.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxDebugWindows.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxPoint.h"
#include "engine/scene/PuxTextSprite.h"
#include "sprig/vm/PuxDebugWindowFlags.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigThread.h"
#include "tests/support/ImGuiHeadless.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>

namespace {

// The tests that load this font assert on the load, so they stop there if the file is missing from
// the machine.
constexpr const char* TestFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Key codes and the modifier bit as handleKey receives them; typed text is passed separately with
// key 0.
constexpr int32_t KeyBackspace = 8;
constexpr int32_t KeyReturn = 10;
constexpr int32_t KeyV = 118;
constexpr int32_t KeyDelete = 141;
constexpr int32_t KeyRight = 144;
constexpr int32_t KeyLeft = 145;
constexpr int32_t KeyDown = 146;
constexpr int32_t KeyUp = 147;
constexpr uint32_t ModifierMeta = 0x80000;

// The handler is a plain function pointer and cannot capture, so the commands it receives go into
// this static list, which SetUp clears before each test.
std::vector<std::string>& handledCommands() {
    static std::vector<std::string> commands;
    return commands;
}

// Records each command the console hands on and reports it as passed.
puxstatus recordCommand(PuxString* command) {
    handledCommands().emplace_back(command->cString());
    return PuxStatusPassed;
}

// The recording application with a clipboard that answers what was last put on it, and halted
// and frozen states a test sets.
class ClipboardApp : public RecordingTestApp {
public:
    // Hands back the last text the test or copyLines put on the clipboard, so pasting can be
    // driven from a test.
    PuxString* clipboardText() override { return PuxNew<PuxString>(clipboard.c_str()); }
    bool isHalted() override { return halted; }
    bool isFrozen() override { return frozen; }
    void setHalted(bool on) override { halted = on; }
    bool halted = false;
    bool frozen = false;
};

// Swaps the fixture's app for a ClipboardApp, sets a 1280 by 720 design size and opens a console
// wired to recordCommand. TearDown clears the shared console and the console window flag because
// both are globals that would leak into later tests.
class DebugConsoleTest : public PuxAppTest {
protected:
    void SetUp() override {
        PuxAppTest::SetUp();
        delete app;
        app = PuxCreateApp<ClipboardApp>();
        // The design height drives the console's line count. The expected counts of 49 at height
        // 14 and 34 at height 20 both fit floor(720 / lineHeight) - 2.
        metrics.design = PuxPoint{1280, 720};
        PuxSetScreenMetrics(&metrics);
        handledCommands().clear();
        console = PuxNewKept<PuxDebugConsole>();
        console->open();
        console->commandHandler = recordCommand;
    }
    void TearDown() override {
        PuxDebugConsole::setShared(nullptr);
        console = PuxRelease(console);
        PuxDebugWindowShown[PuxDebugWindowConsole] = false;
        PuxSetScreenMetrics(nullptr);
        PuxAppTest::TearDown();
    }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    std::vector<std::string> lineTexts() const {
        std::vector<std::string> texts;
        for (ConsoleLine* line : console->lines)
            texts.emplace_back(line->text->cString());
        return texts;
    }
    std::vector<std::string> historyTexts() const {
        std::vector<std::string> texts;
        for (PuxString* entry : console->history)
            texts.emplace_back(entry->cString());
        return texts;
    }
    // Types the command on the in-game command line and presses Return.
    void enter(const char* command) {
        // Typed characters arrive as text with key 0, and Return arrives as a key with no text.
        console->handleKey(command, 0, 0);
        console->handleKey(nullptr, KeyReturn, 0);
    }
    std::string commandLine() const { return console->commandLine->cString(); }

    PuxRecordingScreenMetrics metrics;
    PuxDebugConsole* console = nullptr;
};

using Lines = std::vector<std::string>;

// With echo on, the unfinished "x" prints nothing; once the line feed completes it, "xy" is
// written to stderr exactly once.
TEST_F(DebugConsoleTest, TextWithoutALineFeedContinuesTheLastLineAndEchoesOnceComplete) {
    console->echo = true;
    ::testing::internal::CaptureStderr();
    console->addLine(PuxConsoleText, text("x"));
    const std::string afterFirst = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    console->addLine(PuxConsoleText, text("y\n"));
    const std::string afterSecond = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineTexts(), Lines{"xy"});
    EXPECT_FALSE(console->continuing);
    EXPECT_EQ(afterFirst.find('x'), std::string::npos) << afterFirst;
    const size_t echoed = afterSecond.find("xy");
    ASSERT_NE(echoed, std::string::npos) << afterSecond;
    EXPECT_EQ(afterSecond.find("xy", echoed + 1), std::string::npos) << afterSecond;
}

// Line feeds, CR LF pairs and lone carriage returns each end a line, and a lone line feed makes
// one empty line. continuing is reset by hand so each case starts on a fresh line.
TEST_F(DebugConsoleTest, AddedTextSplitsAtEveryLineEnd) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\n", {"a", "b"}},
        {"a\rb\n", {"a", "b"}},
        {"\n", {""}},
    };
    for (const Case& item : cases) {
        console->clear();
        console->continuing = false;
        console->addLine(PuxConsoleError, text(item.text));
        EXPECT_EQ(lineTexts(), item.lines) << item.text;
        EXPECT_EQ(console->lines.objectAtIndex(0)->category, PuxConsoleError) << item.text;
    }
    // Text of several lines leaves no line open, even without a final line feed.
    console->clear();
    console->addLine(PuxConsoleText, text("a\nb"));
    console->addLine(PuxConsoleText, text("c"));
    EXPECT_EQ(lineTexts(), (Lines{"a", "b", "c"}));
}

// Log text always makes complete lines, each with the given category, and leaves no line open. It
// also asks the view to scroll to the bottom.
TEST_F(DebugConsoleTest, LogTextMakesCompleteLinesOfItsCategory) {
    console->addLogText(PuxConsoleWarning, text("a\nb"));
    EXPECT_EQ(lineTexts(), (Lines{"a", "b"}));
    EXPECT_EQ(console->lines.objectAtIndex(0)->category, PuxConsoleWarning);
    EXPECT_EQ(console->lines.objectAtIndex(1)->category, PuxConsoleWarning);
    EXPECT_FALSE(console->continuing);
    console->addLogText(PuxConsoleText, text("c\r\nd"));
    EXPECT_EQ(lineTexts(), (Lines{"a", "b", "c", "d"}));
    // An unfinished printed line takes the first piece.
    console->addLine(PuxConsoleText, text("e"));
    console->addLogText(PuxConsoleText, text("f\ng"));
    EXPECT_EQ(lineTexts(), (Lines{"a", "b", "c", "d", "ef", "g"}));
    EXPECT_TRUE(console->scrollToBottom);
}

// With 3 visible lines and 5 lines held, the offset is 5 - 3 = 2. Scrolling is clamped to the
// range 0 to 2. A new line moves the view back to the bottom, 6 - 3 = 3, even after scrolling up.
// With 10 visible lines the highest offset is 0.
TEST_F(DebugConsoleTest, ScrollingStaysWithinTheLines) {
    console->visibleLines = 3;
    for (const char* line : {"1\n", "2\n", "3\n", "4\n", "5\n"})
        console->addLine(PuxConsoleText, text(line));
    EXPECT_EQ(console->scrollOffset, 2);
    console->scroll(-5);
    EXPECT_EQ(console->scrollOffset, 0);
    console->scroll(100);
    EXPECT_EQ(console->scrollOffset, 2);
    console->scroll(-1);
    console->addLine(PuxConsoleText, text("6\n"));
    EXPECT_EQ(console->scrollOffset, 3);
    console->visibleLines = 10;
    console->scroll(1);
    EXPECT_EQ(console->scrollOffset, 0);
}

// A console that was never opened drops all three kinds of text.
TEST_F(DebugConsoleTest, TextBeforeOpenIsDropped) {
    PuxRef<PuxDebugConsole> closed;
    closed.adopt(PuxNewKept<PuxDebugConsole>());
    closed->addLine(PuxConsoleText, text("lost\n"));
    closed->addLogText(PuxConsoleText, text("lost"));
    closed->printf(PuxConsoleText, "%d", 1);
    EXPECT_EQ(closed->lines.count(), 0);
}

// Data that is not a font returns 1 and leaves the console inactive with no font. A good font
// returns 0 and sets the line height, the line count and a history cursor of -1. A missing file
// returns 1 and keeps the height of the last good font.
TEST_F(DebugConsoleTest, TheFontSetsTheLineCountFromTheDesignHeight) {
    PuxRef<PuxDebugConsole> fresh;
    fresh.adopt(PuxNewKept<PuxDebugConsole>());
    static uint8_t notAFont[] = "not a font";
    EXPECT_EQ(fresh->setFont(PuxNew<PuxData>(notAFont, uint32_t(sizeof notAFont), true), 14), 1);
    EXPECT_FALSE(fresh->active);
    EXPECT_EQ(fresh->font, nullptr);
    PuxData* data = PuxLoadDataFromFile(PuxNew<PuxString>(TestFontFile), nullptr, 0, -1);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(fresh->setFont(data, 14), 0);
    EXPECT_TRUE(fresh->active);
    EXPECT_NE(fresh->font, nullptr);
    EXPECT_EQ(fresh->lineHeight, 14);
    EXPECT_EQ(fresh->visibleLines, 49);
    EXPECT_EQ(fresh->historyCursor, -1);
    fresh->addLine(PuxConsoleText, text("kept\n"));
    EXPECT_EQ(fresh->lines.count(), 1);
    EXPECT_EQ(fresh->setFontFile(PuxNew<PuxString>(TestFontFile), 20), 0);
    EXPECT_EQ(fresh->visibleLines, 34);
    EXPECT_EQ(fresh->setFontFile(PuxNew<PuxString>("/no/such/font.ttf"), 20), 1);
    EXPECT_EQ(fresh->lineHeight, 20);
}

// %@ formats a PuxString argument. The printfLog text becomes its own complete line after the line
// ended by the printed "\n".
TEST_F(DebugConsoleTest, FormattedText) {
    console->printf(PuxConsoleText, "%d %@", 7, text("seven"));
    console->printf(PuxConsoleText, "\n");
    console->printfLog(PuxConsoleWarning, "%s", "warned");
    EXPECT_EQ(lineTexts(), (Lines{"7 seven", "warned"}));
    EXPECT_STREQ(console->lastLineText()->cString(), "warned");
}

// While capturing, printed pieces join into one string that keeps its line feed, log text becomes
// a separate string without one, and no lines are added. Passing true returns the same array and
// takes it away, so the next call yields null.
TEST_F(DebugConsoleTest, CaptureCollectsStringsInsteadOfLines) {
    console->setCapture(true);
    console->addLine(PuxConsoleText, text("x"));
    console->addLine(PuxConsoleText, text("y\n"));
    console->addLogText(PuxConsoleText, text("z"));
    console->setCapture(false);
    EXPECT_EQ(console->lines.count(), 0);
    PuxArray<PuxString*>* captured = console->capturedLines(false);
    ASSERT_NE(captured, nullptr);
    ASSERT_EQ(captured->count(), 2);
    EXPECT_STREQ(captured->objectAtIndex(0)->cString(), "xy\n");
    EXPECT_STREQ(captured->objectAtIndex(1)->cString(), "z");
    EXPECT_EQ(console->capturedLines(true), captured);
    EXPECT_EQ(console->capturedLines(false), nullptr);
    // Switching on again starts afresh.
    console->setCapture(true);
    EXPECT_EQ(console->capturedLines(false)->count(), 0);
}

// Each added button returns its 1-based slot until all PuxConsoleButtonCount slots are used, then
// 0. The colour 0xff8000 splits into red 1, green 128/255 and blue 0, with opaque alpha.
TEST_F(DebugConsoleTest, TenButtonsAtMost) {
    for (int32_t i = 1; i <= PuxConsoleButtonCount; i++)
        EXPECT_EQ(console->addButton(0xff8000, text("b"), text("cmd")), i);
    EXPECT_EQ(console->addButton(0, text("eleventh"), text("cmd")), 0);
    EXPECT_EQ(console->buttons[PuxConsoleButtonCount].label, nullptr);
    const PuxColor colour = console->buttons[0].colour;
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.b, 0.0f);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
    console->clearButtons();
    EXPECT_EQ(console->addButton(0, text("again"), text("cmd")), 1);
    // A button without a label still holds its slot.
    EXPECT_EQ(console->addButton(0, nullptr, text("cmd")), 2);
    EXPECT_EQ(console->addButton(0, text("third"), nullptr), 3);
}

// "!1" reruns history entry 1 and stores it again at the end. "h" lists the entries numbered from
// 1, and neither it nor "history " with a trailing space is stored. The references !7 and !0 and
// one too large for an integer run nothing and store nothing.
TEST_F(DebugConsoleTest, ReferencesRerunHistoryEntries) {
    enter("A");
    enter("B");
    handledCommands().clear();
    enter("!1");
    EXPECT_EQ(handledCommands(), Lines{"A"});
    EXPECT_EQ(historyTexts(), (Lines{"A", "B", "A"}));
    console->clear();
    enter("h");
    EXPECT_EQ(lineTexts(), (Lines{"1: A", "2: B", "3: A"}));
    EXPECT_EQ(historyTexts(), (Lines{"A", "B", "A"}));
    enter("history ");
    EXPECT_EQ(historyTexts(), (Lines{"A", "B", "A"}));
    for (const char* outOfRange : {"!7", "!0", "!99999999999999999999"}) {
        enter(outOfRange);
        EXPECT_EQ(historyTexts(), (Lines{"A", "B", "A"})) << outOfRange;
    }
    EXPECT_EQ(handledCommands(), Lines{"A"});
}

// With two entries, "!3" would name the entry it is about to become, so nothing runs and nothing
// is stored.
TEST_F(DebugConsoleTest, AReferenceThatLeadsBackToItselfEnds) {
    enter("A");
    enter("B");
    handledCommands().clear();
    enter("!3");
    EXPECT_TRUE(handledCommands().empty());
    EXPECT_EQ(historyTexts(), (Lines{"A", "B"}));
}

// A command repeated straight after itself runs both times but is stored once, leaving the cursor
// on index 0.
TEST_F(DebugConsoleTest, TheSameCommandTwiceIsStoredOnce) {
    enter("look");
    enter("look");
    EXPECT_EQ(historyTexts(), Lines{"look"});
    EXPECT_EQ(handledCommands(), (Lines{"look", "look"}));
    EXPECT_EQ(console->historyCursor, 0);
}

// "clear" is handled inside the console: it empties the lines but keeps the buttons, and it is not
// passed to the handler.
TEST_F(DebugConsoleTest, ClearRemovesLinesAndKeepsButtons) {
    console->addLine(PuxConsoleText, text("a\nb\n"));
    console->addButton(0xff0000, text("Reset"), text("reset()"));
    enter("clear");
    EXPECT_EQ(console->lines.count(), 0);
    ASSERT_NE(console->buttons[0].label, nullptr);
    EXPECT_STREQ(console->buttons[0].label->cString(), "Reset");
    EXPECT_TRUE(handledCommands().empty());
}

// "quit" runs the app's terminate steps, which are seen as the willTerminate event, the
// terminating flag and a recorded exit with code 0, and it never reaches the handler.
TEST_F(DebugConsoleTest, QuitRunsTheApplicationsTerminateSteps) {
    enter("quit");
    EXPECT_TRUE(std::find(app->events.begin(), app->events.end(), "willTerminate") != app->events.end());
    EXPECT_EQ(app->isTerminating, 1);
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{0});
    EXPECT_TRUE(handledCommands().empty());
}

// Only the exact word quits, so "quitting" goes to the handler. With no handler, a command is
// still stored in the history.
TEST_F(DebugConsoleTest, OtherTextGoesToTheHandler) {
    enter("spawn(goblin)");
    enter("quitting");
    EXPECT_EQ(handledCommands(), (Lines{"spawn(goblin)", "quitting"}));
    console->commandHandler = nullptr;
    enter("nobody");
    EXPECT_EQ(historyTexts(), (Lines{"spawn(goblin)", "quitting", "nobody"}));
}

// Before anything is saved there is no file to load. The saved file mentions "history". Loading it
// into another console replaces that console's "old" entry, keeps the escaped quotes, and sets the
// cursor to the last index, 2.
TEST_F(DebugConsoleTest, TheHistoryFileRoundTrips) {
    EXPECT_FALSE(console->loadHistory());
    for (const char* command : {"first", "say \"hi\"", "third"})
        enter(command);
    console->saveHistory();
    const std::string written = folder.read("DebugHistory.json");
    EXPECT_NE(written.find("history"), std::string::npos) << written;

    PuxRef<PuxDebugConsole> other;
    other.adopt(PuxNewKept<PuxDebugConsole>());
    other->pushHistory(text("old"));
    ASSERT_TRUE(other->loadHistory());
    std::vector<std::string> loaded;
    for (PuxString* entry : other->history)
        loaded.emplace_back(entry->cString());
    EXPECT_EQ(loaded, (Lines{"first", "say \"hi\"", "third"}));
    EXPECT_EQ(other->historyCursor, 2);
}

// A wrong value type, a cut-off list, binary bytes and a file without a history key each make
// loading fail and leave the stored entry as it was.
TEST_F(DebugConsoleTest, ABadHistoryFileLeavesTheHistory) {
    enter("kept");
    for (const char* content : {"history = 5", "history = [", "\x01\x02\x03", "other = [a]"}) {
        std::ofstream(folder / "DebugHistory.json") << content;
        EXPECT_FALSE(console->loadHistory()) << content;
        EXPECT_EQ(historyTexts(), Lines{"kept"}) << content;
    }
}

// copyLines copies the lines from the start index up to, but not including, the end index, ending
// each with CR LF, and copyAll copies every line.
TEST_F(DebugConsoleTest, CopiedLinesEndInCarriageReturnLineFeed) {
    console->addLine(PuxConsoleText, text("one\ntwo\nthree\n"));
    console->copyLines(0, 2);
    EXPECT_EQ(app->clipboard, "one\r\ntwo\r\n");
    console->copyLines(2, 4);
    EXPECT_EQ(app->clipboard, "three\r\n\r\n");
    console->copyAll();
    EXPECT_EQ(app->clipboard, "one\r\ntwo\r\nthree\r\n");
}

// Up walks from the newest entry to the oldest and stops at the oldest; Down walks back and stops
// at the newest. V pastes only with the meta modifier, and Return hands the line to the handler
// and clears it.
TEST_F(DebugConsoleTest, TheCommandLineEditsAndWalksTheHistory) {
    for (const char* command : {"A", "B", "C"})
        enter(command);
    EXPECT_EQ(console->historyCursor, 2);
    const std::pair<int32_t, const char*> walk[] = {
        {KeyUp, "C"},   {KeyUp, "B"},   {KeyUp, "A"},   {KeyUp, "A"},
        {KeyDown, "B"}, {KeyDown, "C"}, {KeyDown, "C"},
    };
    for (const auto& [key, expected] : walk) {
        EXPECT_TRUE(console->handleKey(nullptr, key, 0));
        EXPECT_EQ(commandLine(), expected) << console->historyCursor;
    }
    console->handleKey("xyz", 0, 0);
    for (int32_t key : {KeyBackspace, KeyDelete, KeyLeft, KeyRight})
        console->handleKey(nullptr, key, 0);
    EXPECT_EQ(commandLine(), "C");
    app->clipboard = "pasted";
    console->handleKey(nullptr, KeyV, ModifierMeta);
    console->handleKey(nullptr, KeyV, 0);
    EXPECT_EQ(commandLine(), "Cpasted");
    console->handleKey(nullptr, KeyReturn, 0);
    EXPECT_EQ(handledCommands().back(), "Cpasted");
    EXPECT_EQ(commandLine(), "");
}

// "h", "!9" and "!3" take back their own history entry, yet Up still starts at the newest stored
// entry. Backspace removes the recalled "B" so the next command is typed on an empty line.
TEST_F(DebugConsoleTest, UpRecallsTheLastEntryAfterACommandThatTookItsEntryBack) {
    for (const char* command : {"A", "B"})
        enter(command);
    for (const char* leaving : {"h", "!9", "!3"}) {
        enter(leaving);
        EXPECT_EQ(historyTexts(), (Lines{"A", "B"})) << leaving;
        console->handleKey(nullptr, KeyUp, 0);
        EXPECT_EQ(commandLine(), "B") << leaving;
        console->handleKey(nullptr, KeyUp, 0);
        EXPECT_EQ(commandLine(), "A") << leaving;
        console->handleKey(nullptr, KeyDown, 0);
        EXPECT_EQ(commandLine(), "B") << leaving;
        console->handleKey(nullptr, KeyBackspace, 0);
    }
}

// A paste is cut at the first line feed or carriage return, so the "quit" after it never runs and
// the app is never terminated. Return is pressed only when something was pasted, because an empty
// line would not be a command.
TEST_F(DebugConsoleTest, APasteStopsAtTheFirstLineBreak) {
    const struct {
        const char* clipboard;
        const char* line;
    } cases[] = {
        {"look\nquit", "look"}, {"look\r\nquit\r\n", "look"}, {"look\rquit", "look"},
        {"\nquit", ""},         {"one line", "one line"},
    };
    for (const auto& c : cases) {
        app->clipboard = c.clipboard;
        console->handleKey(nullptr, KeyV, ModifierMeta);
        EXPECT_EQ(commandLine(), c.line) << c.clipboard;
        if (c.line[0] != 0) console->handleKey(nullptr, KeyReturn, 0);
    }
    EXPECT_EQ(app->isTerminating, 0);
    EXPECT_TRUE(recordedExits().empty());
    EXPECT_EQ(handledCommands(), (Lines{"look", "look", "look", "one line"}));
}

// handleKey declines keys while the console is closed or while its window is shown. Showing the
// window also sets the shared window flag; hiding it gives the keys back to the command line.
TEST_F(DebugConsoleTest, TheCommandLineIsIdleWhileClosedOrWindowed) {
    PuxRef<PuxDebugConsole> closed;
    closed.adopt(PuxNewKept<PuxDebugConsole>());
    EXPECT_FALSE(closed->handleKey("a", 0, 0));
    console->setVisible(true);
    EXPECT_TRUE(PuxDebugWindowShown[PuxDebugWindowConsole]);
    EXPECT_FALSE(console->handleKey("a", 0, 0));
    console->setVisible(false);
    EXPECT_TRUE(console->handleKey("a", 0, 0));
}

// The game face: text sprites of the console font on the recording graphics device.
class DebugConsoleSpriteTest : public DebugConsoleTest {
protected:
    // Loading a real font makes the console build text sprites for its lines and its command line.
    void SetUp() override {
        DebugConsoleTest::SetUp();
        ASSERT_TRUE(graphics.ready);
        PuxData* data = PuxLoadDataFromFile(PuxNew<PuxString>(TestFontFile), nullptr, 0, -1);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(console->setFont(data, 14), 0);
    }

    // "(null)" stands in for a sprite that holds no text, so such a sprite still shows up in the
    // comparison.
    std::vector<std::string> spriteTexts() const {
        std::vector<std::string> texts;
        for (PuxTextSprite* sprite : console->lineSprites)
            texts.emplace_back(sprite->text() != nullptr ? sprite->text()->cString() : "(null)");
        return texts;
    }

    PuxRecordingGraphicsFixture graphics;
};

// With room for 3 lines, all four lines are kept but only the newest three have sprites. Each
// sprite uses the console font, and text lines are drawn with green at full strength.
TEST_F(DebugConsoleSpriteTest, TheOldestSpriteGoesOnceTheScreenIsFull) {
    console->visibleLines = 3;
    for (const char* line : {"1\n", "2\n", "3\n", "4\n"})
        console->addLine(PuxConsoleText, text(line));
    EXPECT_EQ(lineTexts(), (Lines{"1", "2", "3", "4"}));
    EXPECT_EQ(spriteTexts(), (Lines{"2", "3", "4"}));
    for (PuxTextSprite* sprite : console->lineSprites) {
        EXPECT_EQ(sprite->font, console->font);
        EXPECT_EQ(sprite->color().g, 1.0f);
    }
}

// A printed continuation rebuilds the line's sprite with the whole text. Log text that continues
// "p" changes only the line to "pq"; its sprite still shows "p".
TEST_F(DebugConsoleSpriteTest, AContinuedLineShowsItsWholeText) {
    console->addLine(PuxConsoleText, text("x"));
    console->addLine(PuxConsoleText, text("y\n"));
    EXPECT_EQ(spriteTexts(), Lines{"xy"});
    // Log text continuing a line leaves its sprite as it was.
    console->addLine(PuxConsoleText, text("p"));
    console->addLogText(PuxConsoleText, text("q"));
    EXPECT_EQ(spriteTexts(), (Lines{"xy", "p"}));
    EXPECT_EQ(lineTexts(), (Lines{"xy", "pq"}));
}

// The command sprite shows the line between "> " and a trailing "_", and it is empty again once
// Return has run the command.
TEST_F(DebugConsoleSpriteTest, TheCommandSpriteShowsTheCommandLine) {
    ASSERT_NE(console->commandSprite, nullptr);
    EXPECT_EQ(console->commandSprite->color().g, 0.0f);
    console->handleKey("look", 0, 0);
    EXPECT_STREQ(console->commandSprite->text()->cString(), "> look_");
    console->handleKey(nullptr, KeyReturn, 0);
    EXPECT_STREQ(console->commandSprite->text()->cString(), "> _");
}

// Records where it is drawn instead of drawing.
class PlacedSprite : public PuxTextSprite {
public:
    explicit PlacedSprite(std::vector<PuxPoint>* places) : places(places) {}
    void renderAt(PuxPoint point) override { places->push_back(point); }
    std::vector<PuxPoint>* places;
};

TEST_F(DebugConsoleSpriteTest, RenderStacksTheLinesDownFromTheTopAndTheCommandLineUnderThem) {
    std::vector<PuxPoint> places;
    // The sprites made so far are removed so that only the recording sprites get placed.
    while (console->lineSprites.count() > 0)
        console->lineSprites.removeObject(*console->lineSprites.begin());
    for (int i = 0; i < 3; i++) {
        PuxRef<PlacedSprite> sprite;
        sprite.adopt(PuxNewKept<PlacedSprite>(&places));
        console->lineSprites.addObject(sprite.get());
    }
    PuxRef<PlacedSprite> command;
    command.adopt(PuxNewKept<PlacedSprite>(&places));
    PuxAssign(console->commandSprite, command.get());
    console->render();
    // The top row sits one line height below the design height, at 720 - 14 = 706, and each
    // further line is 14 lower at x 5: 706, 692, 678. The command sprite is placed only in mode 2,
    // at 706 - 14 * 49 = 20. With the window shown, nothing is placed.
    const float top = 720 - 14;
    ASSERT_EQ(places.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(places[i].x, 5) << i;
        EXPECT_EQ(places[i].y, top - 14.0f * float(i)) << i;
    }
    console->mode = 2;
    places.clear();
    console->render();
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[3].y, top - 14.0f * 49.0f);
    places.clear();
    console->setVisible(true);
    console->render();
    EXPECT_TRUE(places.empty());
}

// Lines added while the window is shown are kept, but no sprites are made for them.
TEST_F(DebugConsoleSpriteTest, NoSpritesWhileTheWindowIsShown) {
    console->setVisible(true);
    console->addLine(PuxConsoleText, text("windowed\n"));
    EXPECT_EQ(console->lines.count(), 1);
    EXPECT_EQ(console->lineSprites.count(), 0);
}

// The console as the script host's installed console.
class DebugConsoleHostTest : public DebugConsoleTest {
protected:
    // Installs the console as the shared console before the script VM starts. TearDown stops the
    // VM and clears the log listener so neither outlives the console.
    void SetUp() override {
        DebugConsoleTest::SetUp();
        PuxDebugConsole::setShared(console);
        PuxSprigStartVM(nullptr);
    }
    void TearDown() override {
        PuxSprigStopVM();
        PuxLogSetListener(nullptr);
        DebugConsoleTest::TearDown();
    }
    static void run(const char* source) { PuxSprigExecString(nullptr, source, false, false, "test", 1); }
};

TEST_F(DebugConsoleHostTest, TheSharedConsoleIsTheHostsConsole) {
    EXPECT_EQ(PuxDebugConsole::shared(), console);
    EXPECT_EQ(PuxRunningDebugConsole(), console);
}

// Writing a field of null fails in the script. The error becomes the first line, in the error
// category, carrying the chunk name "test" given by run, and it opens the console window.
TEST_F(DebugConsoleHostTest, AScriptErrorIsAnErrorLine) {
    run("local broken = null\nbroken.field = 1");
    ASSERT_GT(console->lines.count(), 0);
    EXPECT_EQ(console->lines.objectAtIndex(0)->category, PuxConsoleError);
    EXPECT_NE(std::string(console->lines.objectAtIndex(0)->text->cString()).find("test("), std::string::npos);
    EXPECT_TRUE(console->windowVisible);
}

// Only printlog levels at or below the console's log level appear; the script's loglevel call
// raises it to 3, so level 3 text then shows.
TEST_F(DebugConsoleHostTest, PrintlogFollowsTheLogLevel) {
    console->logLevel = 2;
    run("printlog(2, \"shown\")\nprintlog(3, \"hidden\")");
    EXPECT_EQ(lineTexts(), Lines{"shown"});
    run("loglevel(3)\nprintlog(3, \"now\")");
    EXPECT_EQ(console->logLevel, 3);
    EXPECT_EQ(lineTexts(), (Lines{"shown", "now"}));
}

// The script's colour 0x00ff00 gives green 1 and red 0, and its label and command fill the first
// slot.
TEST_F(DebugConsoleHostTest, AddconsolebuttonMakesAButton) {
    run("addconsolebutton(0x00ff00, \"Heal\", \"heal()\")");
    ASSERT_NE(console->buttons[0].label, nullptr);
    EXPECT_STREQ(console->buttons[0].label->cString(), "Heal");
    EXPECT_STREQ(console->buttons[0].command->cString(), "heal()");
    EXPECT_FLOAT_EQ(console->buttons[0].colour.g, 1.0f);
    EXPECT_FLOAT_EQ(console->buttons[0].colour.r, 0.0f);
}

// The window in a Dear ImGui frame without a renderer; texts are read through the UI's own text
// logging, which hands them to the clipboard hook.
class DebugConsoleWindowTest : public DebugConsoleTest {
protected:
    // The font atlas must be built before the first NewFrame, and no ini file is read or written.
    // The clipboard hook keeps whatever text ImGui's logging hands over, so tests can read back
    // what was drawn.
    void SetUp() override {
        DebugConsoleTest::SetUp();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.KeyMap[ImGuiKey_Enter] = EnterIndex;
        io.KeyMap[ImGuiKey_UpArrow] = UpIndex;
        io.SetClipboardTextFn = [](void*, const char* text) { loggedText() = text; };
        // The console is opened again after the context exists.
        console->open();
        loggedText().clear();
    }
    void TearDown() override {
        ImGui::DestroyContext();
        DebugConsoleTest::TearDown();
    }

    static std::string& loggedText() {
        static std::string text;
        return text;
    }

    // One frame with the window; with log the texts drawn are logged.
    void frame(bool log = false) {
        ImGui::NewFrame();
        if (log) ImGui::LogToClipboard();
        // The "###console" suffix fixes the window's ID to that part alone, so the title can
        // change while the window stays the same one that FindWindowByName looks up.
        console->drawWindow("Debug Console###console", 0, &console->windowVisible);
        if (log) ImGui::LogFinish();
        ImGui::Render();
    }
    // Clicks into the command input, the window's last row.
    void activateInput() {
        ImGuiWindow* window = ImGui::FindWindowByName("Debug Console###console");
        ASSERT_NE(window, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGuiIO& io = ImGui::GetIO();
        // Aims at the horizontal middle of the input row, which is half a frame height above the
        // bottom padding of the window.
        io.MousePos =
            ImVec2(window->Pos.x + window->Size.x / 2,
                   window->Pos.y + window->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2);
        // The button is held for one frame and released in the next, which ImGui takes as a click.
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    // A key held for one frame.
    void press(int index) {
        ImGui::GetIO().KeysDown[index] = true;
        frame();
        ImGui::GetIO().KeysDown[index] = false;
        frame();
    }

    // Free key slots that KeyMap ties to Enter and the up arrow, pressed through KeysDown.
    static constexpr int EnterIndex = 10;
    static constexpr int UpIndex = 11;
};

// While hidden, the window is never created, so no line text is logged.
TEST_F(DebugConsoleWindowTest, NothingIsDrawnWhileHidden) {
    console->addLine(PuxConsoleText, text("hidden line\n"));
    frame(true);
    EXPECT_EQ(ImGui::FindWindowByName("Debug Console###console"), nullptr);
    EXPECT_EQ(loggedText().find("hidden line"), std::string::npos);
}

// The lines appear in the order they were added, whatever their category, and drawing the window
// uses up the request to scroll to the bottom.
TEST_F(DebugConsoleWindowTest, TheLinesAppearInOrder) {
    console->setVisible(true);
    console->addLine(PuxConsoleText, text("first line\n"));
    console->addLogText(PuxConsoleError, text("second line"));
    console->addLogText(PuxConsoleWarning, text("third line"));
    frame(true);
    const std::string& logged = loggedText();
    const size_t first = logged.find("first line");
    const size_t second = logged.find("second line");
    const size_t third = logged.find("third line");
    ASSERT_NE(first, std::string::npos) << logged;
    ASSERT_NE(second, std::string::npos) << logged;
    ASSERT_NE(third, std::string::npos) << logged;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_FALSE(console->scrollToBottom);
}

// The typed text ends in spaces, but the command is stored and run without them, and the input
// buffer is emptied. Up recalls the entry; running it again calls the handler twice but stores it
// once.
TEST_F(DebugConsoleWindowTest, EnterRunsTheCommandOnceAndUpRecallsIt) {
    console->setVisible(true);
    frame();
    activateInput();
    ImGui::GetIO().AddInputCharactersUTF8("look around  ");
    frame();
    press(EnterIndex);
    EXPECT_EQ(handledCommands(), Lines{"look around"});
    EXPECT_EQ(historyTexts(), Lines{"look around"});
    EXPECT_EQ(console->inputBuffer[0], 0);
    press(UpIndex);
    EXPECT_STREQ(console->inputBuffer, "look around");
    press(EnterIndex);
    EXPECT_EQ(handledCommands(), (Lines{"look around", "look around"}));
    EXPECT_EQ(historyTexts(), Lines{"look around"});
}

// The window opens at 520 by 600. The button's ID hashes the slot number into the window ID and
// then the label, matching a button drawn under a pushed integer ID; two frames let the activation
// turn into a press.
TEST_F(DebugConsoleWindowTest, AButtonRunsItsCommand) {
    console->setVisible(true);
    console->addButton(0x3366cc, text("Go"), text("go()"));
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Debug Console###console");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Size.x, 520);
    EXPECT_EQ(window->Size.y, 600);
    // The button's id: its label under its slot number inside the window.
    const int slot = 0;
    ImGui::ActivateItem(ImHashStr("Go", 0, ImHashData(&slot, sizeof slot, window->ID)));
    frame();
    frame();
    EXPECT_EQ(handledCommands(), Lines{"go()"});
    EXPECT_EQ(historyTexts(), Lines{"go()"});
}

// The button's "h" lists the typed history without adding to it, and the cursor stays on the
// newest of the two entries.
TEST_F(DebugConsoleWindowTest, AHistoryButtonKeepsTheTypedHistory) {
    enter("A");
    enter("B");
    console->setVisible(true);
    console->addButton(0x3366cc, text("List"), text("h"));
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Debug Console###console");
    ASSERT_NE(window, nullptr);
    const int slot = 0;
    ImGui::ActivateItem(ImHashStr("List", 0, ImHashData(&slot, sizeof slot, window->ID)));
    frame();
    frame();
    EXPECT_EQ(historyTexts(), (Lines{"A", "B"}));
    EXPECT_EQ(lineTexts(), (Lines{"1: A", "2: B"}));
    EXPECT_EQ(console->historyCursor, 1);
}

// The per-frame driver and the debug menu over the host's console, in a headless UI.
class DebugWindowDriverTest : public DebugConsoleHostTest {
protected:
    // The trace flags and the watch slots are globals, so each slot's value is released and nulled
    // and the slot is freed before the next test.
    void TearDown() override {
        Sprig::traceFlags = 0;
        for (PuxSprigWatchSlot& slot : PuxSprigWatchSlots) {
            Sprig::releaseValue(&slot.value);
            slot.value = Sprig::Value::makeNull();
            slot.used = 0;
        }
        DebugConsoleHostTest::TearDown();
    }
    // SetUp in DebugConsoleTest created the app as a ClipboardApp, which is why this cast is made.
    ClipboardApp* testApp() const { return static_cast<ClipboardApp*>(app); }
    // The console window's title bar as one frame of the driver shows it, "" when not drawn.
    std::string consoleTitle() {
        const std::string shown =
            ui.frame([] { EXPECT_TRUE(PuxDrawDebugWindows(nullptr, nullptr, nullptr, nullptr)); });
        const size_t start = shown.find("Debug Console");
        return start == std::string::npos ? "" : shown.substr(start, shown.find('\n', start) - start);
    }

    ImGuiHeadless ui;
};

// Frozen takes precedence over halted, giving the ERROR suffix; halted alone gives HALTED; neither
// leaves the plain title. Without a shared console the driver draws nothing and returns false.
TEST_F(DebugWindowDriverTest, TheConsoleTitleFollowsTheFrozenAndHaltedStates) {
    EXPECT_EQ(consoleTitle(), "") << "hidden while its flag is off";

    console->setVisible(true);
    testApp()->frozen = true;
    testApp()->halted = true;
    EXPECT_EQ(consoleTitle(), "Debug Console - ERROR");
    testApp()->frozen = false;
    EXPECT_EQ(consoleTitle(), "Debug Console - HALTED");
    testApp()->halted = false;
    EXPECT_EQ(consoleTitle(), "Debug Console");

    PuxDebugConsole::setShared(nullptr);
    ui.frame([] { EXPECT_FALSE(PuxDrawDebugWindows(nullptr, nullptr, nullptr, nullptr)); });
}

TEST_F(DebugWindowDriverTest, TheTracePopupRewritesTheTraceWordFromItsThreeItemsAlone) {
    // The word mixes the three named bits with two unnamed ones. Once the popup is open, the
    // expected word holds only the opcodes and lines bits, so the popup rebuilds it from its items
    // and keeps none of the other bits.
    const int32_t before = 0x20 | PuxSprigTraceSource | 0x4 | PuxSprigTraceOpcodes | PuxSprigTraceLines;
    Sprig::traceFlags = before;
    bool openPopup = false;
    const auto draw = [&] {
        ImGui::Begin("menu");
        if (openPopup) ImGui::OpenPopup("trace_popup");
        EXPECT_EQ(PuxDebugMenu(3), 0);
        ImGui::End();
    };
    ui.frame(draw);
    EXPECT_EQ(Sprig::traceFlags, before) << "untouched while the popup is closed";
    openPopup = true;
    ui.frame(draw);
    EXPECT_EQ(Sprig::traceFlags, PuxSprigTraceOpcodes | PuxSprigTraceLines);
}

TEST_F(DebugWindowDriverTest, AWatchExpressionWithACallShowsNoValueTree) {
    // Gives the script a variable holding 41 for the watch slot to show.
    run("watched <- 41");
    // Fills the first watch slot as an expression with the given text, bounded to the slot's name
    // buffer, and returns what the settled windows show.
    const auto watch = [&](const char* expression) {
        PuxSprigWatchSlot& slot = PuxSprigWatchSlots[0];
        slot.used = 1;
        slot.isExpression = 1;
        std::snprintf(slot.name, sizeof slot.name, "%s", expression);
        return ui.settled([] { PuxDrawDebugWindows(nullptr, nullptr, nullptr, nullptr); });
    };
    const std::string plain = watch("watched");
    EXPECT_NE(plain.find("41"), std::string::npos) << plain;
    // In parentheses the expression is a call, so the watch shows its header but no value tree and
    // no 41.
    const std::string call = watch("(watched)");
    EXPECT_NE(call.find("Watch (watched)"), std::string::npos) << call;
    EXPECT_EQ(call.find("41"), std::string::npos) << call;
}

} // namespace
