// The debug menu: folders and gaps from dotted paths and their conflicts, the exact bytes of the
// rendered lines, browsing and editing by keys and the gamepad, stepping with wrap and clamp,
// choices from lists and enums, and the messages that reach a weakly held target.
#include "platform/QYDebugMenu.h"

#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeys.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZEnum.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/runtime/RuntimeObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Items are made through fixture helpers that autorelease each one and aim it at a recording
// target. That target's class answers both the item-changed selector and a test action selector by
// appending to `heard`. render() draws the menu into a mutable string, and tests compare it byte
// for byte with the expected ANSI colour sequences. event() synthesizes key, button and stick
// events and feeds them to QYDebugMenuHandleEvent, expecting each one to be claimed. SetUp clears
// `heard` and the report recorder before making a fresh menu and target, so each test sees only
// its own messages and reports.
KZString* debugMenuStr(const std::string& debugMenuText) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), debugMenuText.c_str())));
}

std::string debugMenuText(KZString* string) {
    // Null reads as "<null>" so it can be told apart from an empty string. An empty string is
    // returned without asking for a byte pointer.
    if (string == nullptr) return "<null>";
    if (KZStringGetByteLength(string) == 0) return "";
    return std::string(KZStringGetBytePtr(string, 0), static_cast<size_t>(KZStringGetByteLength(string)));
}

// One message a target received: which selector, which item, and the item's value then.
struct Heard {
    KZSelector* selector;
    QYDebugMenuItem* item;
    // The value is read when the message arrives. This shows whether an announcement carried the
    // stepped value or the restored one.
    int64_t value;
};

// This is shared by every test. SetUp clears it, and the stepping test passes a null target so
// that it adds nothing.
std::vector<Heard> heard;

KZSelector* testAction() {
    static KZLazySelector lazy;
    static const KZSelectorDefinition definition{"DebugMenuTestAction", sizeof(KZMsgHandler), nullptr, -1};
    // Tests compare a recorded selector with the result of this call by pointer, so every call
    // must return the same selector.
    return KZGetLazySelector(&lazy, definition);
}

intptr_t recordMessage(void*, KZSelector* selector, void* argument) {
    // The menu passes the item as the message argument. The handler records it together with its
    // current integer value and returns 1.
    auto* item = static_cast<QYDebugMenuItem*>(argument);
    heard.push_back({selector, item, QYDebugMenuItemGetInteger(item)});
    return 1;
}

// A target that answers both the change message and the test's action.
KZClass* recordingTargetClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "DebugMenuRecordingTarget", KZObjectClass, 0, 0, nullptr, nullptr, [](KZClass* cls) {
            // One handler serves both selectors. Tests tell the messages apart only by the
            // selector that was recorded.
            KZInstallMsgHandler(cls, KZSelector_QYDebugMenuItemChanged(), recordMessage);
            KZInstallMsgHandler(cls, testAction(), recordMessage);
        }};
    return KZGetLazyClass(&lazy, definition);
}

class DebugMenu : public ::testing::Test {
public:
    void SetUp() override {
        KZPushAutoreleasePool();
        heard.clear();
        QYReportRecorderClear();
        menu_ = own<QYDebugMenu>(KZInit(KZAlloc(QYDebugMenuClass(), 0)));
        // Items are given this target. MessagesToATargetThatIsGoneGoNowhere resets it while an
        // item still exists and expects messages to be dropped.
        target_ = own<void>(KZInit(KZAlloc(recordingTargetClass(), 0)));
    }
    void TearDown() override {
        // The menu and the target are released before the pool that holds the autoreleased items
        // pops.
        menu_.reset();
        target_.reset();
        KZPopAutoreleasePool();
    }

    QYDebugMenuItem* range(const char* path, int64_t value, int64_t minimum, int64_t maximum,
                           uint32_t flags = 0) {
        // The arguments are: path, flags, starting value, minimum, maximum, target. An item made
        // here exists even before it is added to any menu.
        return keep(QYDebugMenuItemInitWithRange(KZAlloc(QYDebugMenuItemClass(), 0), debugMenuStr(path),
                                                 flags, value, minimum, maximum, target_.get()));
    }
    QYDebugMenuItem* choices(const char* path, int64_t value, void* list, uint32_t flags = 0) {
        return keep(QYDebugMenuItemInitWithChoices(KZAlloc(QYDebugMenuItemClass(), 0), debugMenuStr(path),
                                                   flags, value, list, target_.get()));
    }
    QYDebugMenuItem* action(const char* path) {
        return keep(QYDebugMenuItemInitAction(KZAlloc(QYDebugMenuItemClass(), 0), debugMenuStr(path),
                                              target_.get(), testAction()));
    }
    // Returns the item now held by the menu for that path. That may be an earlier item with the
    // same path, or null when the path is refused or names only folders.
    QYDebugMenuItem* add(QYDebugMenuItem* item) { return QYDebugMenuAddItem(menu_.get(), item); }

    std::string render() {
        auto string = own<KZString>(KZInit(KZAlloc(KZMutableStringClass(), 0)));
        QYDebugMenuRender(menu_.get(), string.get());
        return debugMenuText(string.get());
    }

    void event(int32_t type, int32_t detail, uint32_t modifiers = 0, void* source = nullptr) {
        // The event's type selects which detail field is set. Every event, including ones that
        // change nothing, must report as handled.
        auto made = own<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), type, 0.0, source, source));
        if (type == QYEventKeyDown) QYEventSetKeyCode(made.get(), detail);
        if (type == QYEventGamepadButtonDown) QYEventSetGamepadButton(made.get(), detail);
        if (type == QYEventGamepadStickMoved) QYEventSetStick(made.get(), detail);
        QYEventSetModifiers(made.get(), modifiers);
        EXPECT_TRUE(QYDebugMenuHandleEvent(menu_.get(), made.get()));
    }
    void key(int32_t code, uint32_t modifiers = 0) { event(QYEventKeyDown, code, modifiers); }
    void button(int32_t number) { event(QYEventGamepadButtonDown, number); }

    KZOwned<QYDebugMenu> menu_;
    KZOwned<void> target_;

private:
    QYDebugMenuItem* keep(QYDebugMenuItem* item) {
        // Autoreleasing lets a test hold the raw pointer until the pool pops in TearDown.
        return static_cast<QYDebugMenuItem*>(KZAutorelease(item));
    }
};

void* stringList(std::initializer_list<const char*> texts) {
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    for (const char* entry : texts)
        KZListAppendObject(list, debugMenuStr(entry));
    return list;
}

// Folder lines start with one marker byte: 0x86 while collapsed and 0x87 while expanded. The name
// is in bold white (1;37) when selected and plain white (0;37) otherwise. On folder lines, the
// colour reset comes after the newline.
const std::string collapsedA = "\x86\033[1;37mA\n\033[0m";

// A line of an unselected, unedited item: indentation, name, gap, value.
std::string itemLine(const std::string& indent, const std::string& name, int gap, const std::string& value) {
    // The single space before the colour code follows any indentation. On item lines, the reset
    // comes before the newline.
    return indent + " \033[0;37m" + name + std::string(static_cast<size_t>(gap), ' ') + value + "\033[0m\n";
}

// --- Building ---------------------------------------------------------------------------------

TEST_F(DebugMenu, ItemsShareTheFolderOfTheirPathAndAlignTheirValuesByTheLongestName) {
    QYDebugMenuItem* b = range("A.B", 1, 0, 10);
    EXPECT_EQ(add(b), b);
    add(range("A.C", 2, 0, 10));
    EXPECT_EQ(render(), collapsedA);
    key(KeyRight);
    const std::string expanded = "\x87\033[1;37mA\n\033[0m";
    // The gap is the longest sibling name length minus this name's length, plus 3. With B and C
    // both one character long, that is 3.
    EXPECT_EQ(render(), expanded + itemLine("  ", "B", 3, "1") + itemLine("  ", "C", 3, "2"));

    add(range("A.Longer", 3, 0, 10));
    // Adding "Longer" (six characters) widens the gaps of B and C to 6 − 1 + 3 = 8. Longer itself
    // keeps a gap of 3.
    EXPECT_EQ(render(), expanded + itemLine("  ", "B", 8, "1") + itemLine("  ", "C", 8, "2") +
                            itemLine("  ", "Longer", 3, "3"));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DebugMenu, NestedFoldersTakeTheirDepthFromTheirPositionInThePath) {
    add(range("X.Y.Z", 4, 0, 10));
    add(range("Top", 5, 0, 10));
    // The keys expand X, move to Y, then expand Y. Each depth adds two spaces of indentation, so Z
    // at depth 2 gets four. "Top" stays at depth 0 after X's subtree.
    key(KeyRight);
    key(KeyDown);
    key(KeyRight);
    EXPECT_EQ(render(), "\x87\033[0;37mX\n\033[0m"
                        "  \x87\033[1;37mY\n\033[0m" +
                            itemLine("    ", "Z", 3, "4") + itemLine("", "Top", 3, "5"));
}

TEST_F(DebugMenu, PathConflictsAreReportedAndLeaveTheMenuUnchanged) {
    struct Case {
        const char* first;
        const char* second;
        const char* report;
    };
    // A path that runs through an existing item, or an item whose name is already a folder, is
    // refused. Either way, error 1010 is reported naming both paths.
    const Case cases[] = {
        {"A", "A.B", "Debug menu conflict between 'A.B' and 'A'."},
        {"A.B", "A", "Debug menu conflict between 'A' and folder 'A'."},
        {"A.B", "A.B.C", "Debug menu conflict between 'A.B.C' and 'A.B'."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.second);
        // Each case gets a fresh menu and a cleared recorder. Exactly one report is then counted
        // per conflict.
        menu_ = own<QYDebugMenu>(KZInit(KZAlloc(QYDebugMenuClass(), 0)));
        QYReportRecorderClear();
        add(range(test.first, 0, 0, 10));
        key(KeyRight);
        const std::string before = render();
        EXPECT_EQ(add(range(test.second, 0, 0, 10)), nullptr);
        EXPECT_EQ(render(), before);
        const auto reports = QYReportRecorderGetReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].level, QYReportLevelError);
        EXPECT_EQ(reports[0].code, 1010u);
        EXPECT_EQ(reports[0].text, test.report);
    }
}

TEST_F(DebugMenu, ASecondItemOfTheSamePathGivesBackTheFirst) {
    QYDebugMenuItem* first = range("A.B", 3, 0, 10);
    add(first);
    // The earlier item is returned and keeps its value of 3. The second item's 7 never appears in
    // the render.
    EXPECT_EQ(add(range("A.B", 7, 0, 10)), first);
    key(KeyRight);
    EXPECT_EQ(render(), "\x87\033[1;37mA\n\033[0m" + itemLine("  ", "B", 3, "3"));
}

TEST_F(DebugMenu, APathEndingInADotMakesItsFoldersAndAddsNoItem) {
    // "A." makes folder A and returns null. An empty path and a null item also return null, and
    // none of the three files a report.
    EXPECT_EQ(add(range("A.", 3, 0, 10)), nullptr);
    key(KeyRight);
    EXPECT_EQ(render(), "\x87\033[1;37mA\n\033[0m");
    EXPECT_EQ(add(range("", 3, 0, 10)), nullptr);
    EXPECT_EQ(add(nullptr), nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DebugMenu, EmptyPiecesOfAPathAreSkipped) {
    // The pieces ".." are skipped, so the item lands in folder A under the name B. Its path keeps
    // the original text, and a later "A.B" finds the same item.
    QYDebugMenuItem* item = range("..A..B", 6, 0, 10);
    EXPECT_EQ(add(item), item);
    EXPECT_EQ(debugMenuText(QYDebugMenuItemGetName(item)), "B");
    EXPECT_EQ(debugMenuText(QYDebugMenuItemGetPath(item)), "..A..B");
    EXPECT_EQ(add(range("A.B", 1, 0, 10)), item);
}

TEST_F(DebugMenu, ANullMenuDoesNothing) {
    // Every entry point tolerates a null menu or item, returning null or false where it returns
    // anything.
    EXPECT_EQ(QYDebugMenuAddItem(nullptr, range("A", 0, 0, 1)), nullptr);
    EXPECT_FALSE(QYDebugMenuHandleEvent(nullptr, nullptr));
    QYDebugMenuRender(nullptr, nullptr);
    QYDebugMenuCancelEdit(nullptr);
    EXPECT_EQ(QYDebugMenuItemGetName(nullptr), nullptr);
    EXPECT_EQ(QYDebugMenuItemGetValueObject(nullptr), nullptr);
}

// --- Rendering --------------------------------------------------------------------------------

TEST_F(DebugMenu, ARangeItemRendersToTheExactBytes) {
    add(range("A.B", 3, 0, 10));
    EXPECT_EQ(render(), "\x86\x1b[1;37mA\n\x1b[0m");
    key(KeyRight);
    // Under an expanded folder, the item line carries the folder indentation of two spaces plus
    // the item's own leading space.
    EXPECT_EQ(render(), "\x87\x1b[1;37mA\n\x1b[0m   \x1b[0;37mB   3\x1b[0m\n");
}

TEST_F(DebugMenu, EachKindOfItemShowsItsValueSelectedAndEdited) {
    struct Case {
        const char* name;
        QYDebugMenuItem* (*make)(DebugMenu*);
        std::string selected;
        std::string edited;
    };
    // When selected, each kind shows its value after the three-space gap. While edited, the value
    // is bold cyan (1;36). A check box shows its mark in green between brackets. An action shows a
    // marker byte after its name, and while edited it backs up two characters and prompts "Run
    // Action?".
    const Case cases[] = {
        {"range", [](DebugMenu* test) { return test->range("N", 7, 0, 10); }, " \033[1;37mN   7\033[0m\n",
         " \033[1;37mN   \033[1;36m7\033[0m\n"},
        {"percent", [](DebugMenu* test) { return test->range("N", 50, 0, 100, QYDebugMenuItemPercent); },
         " \033[1;37mN   50%\033[0m\n", " \033[1;37mN   \033[1;36m50%\033[0m\n"},
        {"check box", [](DebugMenu* test) { return test->range("N", 1, 0, 1, QYDebugMenuItemCheckBox); },
         " \033[1;37mN   \033[1;37m[\033[0;32m\xFC\033[1;37m]\033[0m\n",
         " \033[1;37mN   \033[1;37m[\033[1;32m\xFC\033[1;37m]\033[0m\n"},
        {"choice",
         [](DebugMenu* test) {
             // The choice value 1 picks index 1 of the list, so "high" is shown.
             return test->choices("N", 1, stringList({"low", "high"}));
         },
         " \033[1;37mN   high\033[0m\n", " \033[1;37mN   \033[1;36mhigh\033[0m\n"},
        {"action", [](DebugMenu* test) { return test->action("N"); }, " \033[1;37mN \x93   \033[0m\n",
         " \033[1;37mN \x93   \033[1;36m\b\bRun Action?\033[0m\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        menu_ = own<QYDebugMenu>(KZInit(KZAlloc(QYDebugMenuClass(), 0)));
        add(test.make(this));
        EXPECT_EQ(render(), test.selected);
        // KeyReturn begins editing the one selected item. KeyEscape ends the edit before the next
        // case replaces the menu.
        key(KeyReturn);
        EXPECT_EQ(render(), test.edited);
        key(KeyEscape);
    }
}

TEST_F(DebugMenu, AnUncheckedBoxShowsASpace) {
    add(range("A.N", 0, 0, 1, QYDebugMenuItemCheckBox));
    add(range("Z", 0, 0, 1));
    key(KeyDown);
    // After KeyDown moves past the collapsed folder A, Z is selected. Only the folder name loses
    // its bold.
    EXPECT_EQ(render(), "\x86\033[0;37mA\n\033[0m \033[1;37mZ   0\033[0m\n");
    key(KeyUp);
    key(KeyRight);
    // An unselected check box draws its brackets in plain white and shows a space inside when its
    // value is 0.
    EXPECT_EQ(render(),
              "\x87\033[1;37mA\n\033[0m   \033[0;37mN   \033[0;37m[\033[0;32m \033[0;37m]\033[0m\n" +
                  itemLine("", "Z", 3, "0"));
}

// --- Stepping ---------------------------------------------------------------------------------

TEST(DebugMenuStep, WrapsWithThePercentFlagAndClampsWithout) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    struct Case {
        uint32_t flags;
        int64_t minimum, maximum, value, delta, expected;
    };
    // The percent flag wraps within the inclusive range, and no flag clamps. For 0..10, stepping 5
    // by −10 gives −5; the range holds 11 values, so −5 + 11 = 6. For −5..5, 10^18 leaves
    // remainder 1 modulo 11, so 0 becomes 1. Stepping least..most past either end must neither
    // overflow nor leave the range.
    const Case cases[] = {
        {QYDebugMenuItemPercent, 0, 10, 10, 1, 0},
        {QYDebugMenuItemPercent, 0, 10, 0, -1, 10},
        {QYDebugMenuItemPercent, 0, 10, 5, -10, 6},
        {QYDebugMenuItemPercent, -5, 5, 0, 1000000000000000000, 1},
        {QYDebugMenuItemPercent, 3, 3, 3, 7, 3},
        {QYDebugMenuItemPercent, least, most, most, 1, least},
        {0, 0, 10, 10, 1, 10},
        {0, 0, 10, 0, -1, 0},
        {0, 0, 10, 4, 10, 10},
        {0, 0, 10, 4, -10, 0},
        {0, least, most, most, most, most},
        // An inverted range has nothing to wrap around: the value stays at the minimum.
        {QYDebugMenuItemPercent, 10, 0, 10, 1, 10},
        {0, 10, 0, 10, -1, 10},
    };
    // This test runs outside the fixture, so it makes its own pool. It also passes a null target,
    // so nothing is recorded.
    KZPushAutoreleasePool();
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.flags << ": " << test.minimum << ".." << test.maximum << ", "
                                        << test.value << " + " << test.delta);
        auto item = own<QYDebugMenuItem>(
            QYDebugMenuItemInitWithRange(KZAlloc(QYDebugMenuItemClass(), 0), debugMenuStr("I"), test.flags,
                                         test.value, test.minimum, test.maximum, nullptr));
        QYDebugMenuItemStep(item.get(), test.delta);
        EXPECT_EQ(QYDebugMenuItemGetInteger(item.get()), test.expected);
    }
    KZPopAutoreleasePool();
}

TEST_F(DebugMenu, RangeValuesStartClampedAndReadAsBoolAndPercent) {
    QYDebugMenuItem* item = range("Volume", 250, 0, 100);
    // A starting value of 250 is clamped to the maximum of 100. As a percent of 0..100 this reads
    // as 1.0, and as a bool it reads as true.
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 100);
    EXPECT_TRUE(QYDebugMenuItemGetBool(item));
    EXPECT_DOUBLE_EQ(QYDebugMenuItemGetPercent(item), 1.0);
    // Unlike the starting value, a value set here is not clamped, so −4 is read back unchanged.
    QYDebugMenuItemSetValue(item, -4);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), -4);
    void* number = QYDebugMenuItemGetValueObject(item);
    ASSERT_TRUE(KZIsKindOfClass(number, KZNumberClass()));
    EXPECT_EQ(KZGetInt64(number), -4);
    // A range item has no string form. Asking for one returns null and files the only warning,
    // code 1010.
    EXPECT_EQ(QYDebugMenuItemGetString(item), nullptr);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 1010u);
    EXPECT_EQ(reports[0].text, "Cannot resolve debug menu item 'Volume' to a string.");
}

TEST_F(DebugMenu, StepsAndSetsAreAnnouncedOnlyWithTheAnnounceFlag) {
    QYDebugMenuItem* quiet = range("Quiet", 0, 0, 10);
    QYDebugMenuItem* loud = range("Loud", 0, 0, 10, QYDebugMenuItemAnnounce);
    // Without QYDebugMenuItemAnnounce, stepping and setting stay silent. With it, each change
    // sends the changed message carrying the new value.
    QYDebugMenuItemStep(quiet, 1);
    QYDebugMenuItemSetValue(quiet, 5);
    EXPECT_TRUE(heard.empty());
    QYDebugMenuItemStep(loud, 1);
    QYDebugMenuItemSetValue(loud, 5);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].selector, KZSelector_QYDebugMenuItemChanged());
    EXPECT_EQ(heard[0].item, loud);
    EXPECT_EQ(heard[0].value, 1);
    EXPECT_EQ(heard[1].value, 5);
    // Committing sends the changed message even for the quiet item, carrying its value of 5.
    QYDebugMenuItemCommit(quiet);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].item, quiet);
    EXPECT_EQ(heard[2].value, 5);
}

TEST_F(DebugMenu, ActionItemsDoNotStepAndCommitTheirOwnMessage) {
    QYDebugMenuItem* item = action("Tools.Reload");
    // Stepping an action item leaves its value at 0. Commit sends the item's own action selector
    // instead of the changed message.
    QYDebugMenuItemStep(item, 3);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 0);
    QYDebugMenuItemCommit(item);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].selector, testAction());
    EXPECT_EQ(heard[0].item, item);
}

TEST_F(DebugMenu, MessagesToATargetThatIsGoneGoNowhere) {
    QYDebugMenuItem* item = range("A", 0, 0, 10, QYDebugMenuItemAnnounce);
    // With the target released, step and commit still run and change the value. No message arrives
    // anywhere.
    target_.reset();
    QYDebugMenuItemStep(item, 1);
    QYDebugMenuItemCommit(item);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 1);
}

// --- Choices ----------------------------------------------------------------------------------

TEST_F(DebugMenu, AListChoiceStartsAtItsClampedIndexAndGivesItsElement) {
    struct Case {
        int64_t initial;
        const char* element;
    };
    // The starting value is an index, clamped into the list: 5 becomes 2 ("c") and −2 becomes 0
    // ("a").
    for (const Case test : {Case{1, "b"}, Case{5, "c"}, Case{-2, "a"}}) {
        SCOPED_TRACE(test.initial);
        QYDebugMenuItem* item = choices("Pick", test.initial, stringList({"a", "b", "c"}));
        EXPECT_EQ(debugMenuText(static_cast<KZString*>(QYDebugMenuItemGetValueObject(item))), test.element);
        EXPECT_EQ(debugMenuText(QYDebugMenuItemGetString(item)), test.element);
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DebugMenu, AListOfNumbersResolvesToTheChosenNumber) {
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    for (int64_t value : {30, 60, 120}) {
        KZNumber* number = KZNewNumberWithInt64(value);
        KZListAppendObject(list, number);
        KZRelease(number);
    }
    QYDebugMenuItem* item = choices("Rate", 2, list);
    // Index 2 resolves to the number 120 stored there. Stepping past the last index without the
    // percent flag clamps, so the value stays 120.
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 120);
    QYDebugMenuItemStep(item, 1);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 120);
    // A value set from outside the list reads as no element rather than past its end.
    QYDebugMenuItemSetValue(item, 7);
    EXPECT_EQ(QYDebugMenuItemGetValueObject(item), nullptr);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 0);
    add(item);
    // The null element renders as the word "null".
    EXPECT_EQ(render(), " \033[1;37mRate   null\033[0m\n");
}

TEST_F(DebugMenu, AListElementWithoutANumberReadsAsZero) {
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    KZListAppendObject(list, stringList({"nested"}));
    QYDebugMenuItem* item = choices("Odd", 0, list);
    // The only element is a list, which has no number, so the integer reads as 0 and the bool as
    // false.
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 0);
    EXPECT_FALSE(QYDebugMenuItemGetBool(item));
}

TEST_F(DebugMenu, AnEnumChoiceOffersItsSortedNamesAndResolvesToTheEnumValue) {
    KZEnum* quality = static_cast<KZEnum*>(KZAutorelease(KZEnumInitWithCStringsAndValues(
        KZAlloc(KZEnumClass(), 0), "Medium", 5, "High", 9, "Low", 1, static_cast<const char*>(nullptr))));
    QYDebugMenuItem* item = choices("Quality", 5, quality);
    EXPECT_EQ(debugMenuText(QYDebugMenuItemGetString(item)), "Medium");
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 5);
    // Each step of −1 moves one place through the sorted names: Medium to Low (value 1), then Low
    // to High.
    QYDebugMenuItemStep(item, -1);
    EXPECT_EQ(debugMenuText(QYDebugMenuItemGetString(item)), "Low");
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 1);
    QYDebugMenuItemStep(item, -1);
    EXPECT_EQ(debugMenuText(QYDebugMenuItemGetString(item)), "High");

    // Value 42 matches no enum value, so the item shows the first sorted name, High.
    QYDebugMenuItem* unknown = choices("Unknown", 42, quality);
    EXPECT_EQ(debugMenuText(QYDebugMenuItemGetString(unknown)), "High");
}

TEST_F(DebugMenu, ChoicesThatAreNoListOrNoChoiceAtAllAreRefused) {
    struct Case {
        const char* name;
        void* choices;
    };
    // An empty list, a string and null are each refused. Init returns null and reports error 1006.
    const Case cases[] = {
        {"empty list", stringList({})},
        {"string", debugMenuStr("a,b")},
        {"null", nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QYReportRecorderClear();
        EXPECT_EQ(QYDebugMenuItemInitWithChoices(KZAlloc(QYDebugMenuItemClass(), 0), debugMenuStr("A"), 0, 0,
                                                 test.choices, target_.get()),
                  nullptr);
        const auto reports = QYReportRecorderGetReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].level, QYReportLevelError);
        EXPECT_EQ(reports[0].code, 1006u);
        EXPECT_EQ(reports[0].text, "Possible values for a debug menu item must be a KZEnum or KZList.");
    }
}

// --- Browsing and editing ---------------------------------------------------------------------

TEST_F(DebugMenu, CollapsingAndExpandingFoldersKeepsTheCursorInTheList) {
    add(range("A.B", 1, 0, 10));
    add(range("A.C", 2, 0, 10));
    add(range("D.E", 3, 0, 10));
    // The cursor starts on A. KeyDown moves it to the collapsed folder D.
    key(KeyDown);
    key(KeyRight); // D
    key(KeyDown);  // E, the last entry
    // E is the last entry, so KeyDown leaves the cursor on E, as the render shows.
    key(KeyDown);
    EXPECT_EQ(render(), "\x86\033[0;37mA\n\033[0m\x87\033[0;37mD\n\033[0m   \033[1;37mE   3\033[0m\n");
    key(KeyUp);
    key(KeyLeft); // collapses D, the cursor's folder and the end of the list
    EXPECT_EQ(render(), "\x86\033[0;37mA\n\033[0m\x86\033[1;37mD\n\033[0m");
    key(KeyUp);
    // Return on a folder toggles it, as Right and Left expand and collapse it.
    key(KeyReturn); // toggles A open
    EXPECT_EQ(render(), "\x87\033[1;37mA\n\033[0m" + itemLine("  ", "B", 3, "1") +
                            itemLine("  ", "C", 3, "2") + "\x86\033[0;37mD\n\033[0m");
    key(KeyDown);
    key(KeyDown);
    key(KeyDown); // on D
    key(KeyUp);
    key(KeyUp);
    key(KeyUp); // back on A
    key(KeyLeft);
    // After A collapses, KeyDown skips its hidden items and lands on D.
    key(KeyDown);
    EXPECT_EQ(render(), "\x86\033[0;37mA\n\033[0m\x86\033[1;37mD\n\033[0m");
}

TEST_F(DebugMenu, EditingStepsCommitsAndCancelsWithKeys) {
    QYDebugMenuItem* item = range("Volume", 5, 0, 100);
    add(item);
    // While browsing a menu of one item, Up finds nowhere to go and does not touch the value.
    key(KeyUp); // browsing: the cursor stays
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 5);
    key(KeyReturn);
    key(KeyUp);
    // Shift with Up and Shift with Down step by the same amount, so they cancel each other. The
    // five keys come to +1, giving 6.
    key(KeyUp, QYModifierRightShift);
    key(KeyDown, QYModifierLeftShift);
    key(KeyDown);
    key(KeyUp);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 6);
    EXPECT_TRUE(heard.empty());
    // Without the announce flag, nothing is heard while editing. Return commits the edit and sends
    // a single message carrying 6.
    key(KeyReturn);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value, 6);
    EXPECT_EQ(render(), " \033[1;37mVolume   6\033[0m\n");

    key(KeyReturn);
    key(KeyUp);
    // Escape undoes the step made during this edit. The value stays 6 and no message is sent.
    key(KeyEscape);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 6);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(render(), " \033[1;37mVolume   6\033[0m\n");
}

TEST_F(DebugMenu, EscapeRestoresTheEarlierValueAndAnAnnouncingTargetHearsOfIt) {
    QYDebugMenuItem* item = range("Gain", 3, 0, 10, QYDebugMenuItemAnnounce);
    add(item);
    key(KeyReturn);
    key(KeyUp);
    key(KeyUp);
    ASSERT_EQ(heard.size(), 2u);
    // Escape restores the value from before the edit, 3, and an announcing item reports that as a
    // third message.
    key(KeyEscape);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 3);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].value, 3);

    key(KeyReturn);
    key(KeyDown);
    // Cancelling from code restores the value in the same way as Escape and leaves editing, so the
    // render loses its cyan.
    QYDebugMenuCancelEdit(menu_.get());
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 3);
    EXPECT_EQ(render(), " \033[1;37mGain   3\033[0m\n");
}

TEST_F(DebugMenu, AddingItemsWhileEditingWaitsForTheEditToEnd) {
    QYDebugMenuItem* item = range("M", 3, 0, 10);
    add(item);
    key(KeyReturn);
    // The item added mid-edit is not rendered until the edit ends. It then appears after M, in the
    // order it was added.
    add(range("A", 1, 0, 10));
    EXPECT_EQ(render(), " \033[1;37mM   \033[1;36m3\033[0m\n");
    key(KeyUp);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 4);
    key(KeyReturn);
    EXPECT_EQ(render(), " \033[1;37mM   4\033[0m\n \033[0;37mA   1\033[0m\n");
}

TEST_F(DebugMenu, TheGamepadBrowsesAndEdits) {
    auto gamepad = own<QYGamepad>(KZInit(KZAlloc(QYGamepadClass(), 0)));
    QYDebugMenuItem* item = range("A.B", 50, 0, 100);
    add(item);
    add(range("C", 0, 0, 1));
    auto dpad = [&](int32_t x, int32_t y) {
        QYGamepadSetStickDirection(gamepad.get(), DirectionPad, x, y);
        event(QYEventGamepadStickMoved, DirectionPad, 0, gamepad.get());
    };
    // On the pad, right expands A, y = −1 moves down, and y = 0 releases the pad. Only a change of
    // direction counts as a new press.
    dpad(1, 0); // expands A
    dpad(0, -1);
    EXPECT_EQ(render(), "\x87\033[0;37mA\n\033[0m   \033[1;37mB   50\033[0m\n" + itemLine("", "C", 3, "0"));
    dpad(0, -1); // held down: no new press
    EXPECT_EQ(render(), "\x87\033[0;37mA\n\033[0m   \033[1;37mB   50\033[0m\n" + itemLine("", "C", 3, "0"));
    dpad(0, 0);
    // Another stick, or an event without a gamepad, moves nothing.
    QYGamepadSetStickDirection(gamepad.get(), LeftStick, 0, -1);
    // Both the left stick and a stick event with no gamepad source are claimed by the menu but
    // ignored.
    event(QYEventGamepadStickMoved, LeftStick, 0, gamepad.get());
    event(QYEventGamepadStickMoved, DirectionPad, 0, nullptr);

    // A starts the edit. One pad step moves the value by one, as the later 50 → 49 shows, so the
    // shoulders step by ten: 50 + 10 − 10 − 10 + 1 = 41.
    button(ButtonA);
    button(ButtonRightShoulder);
    button(ButtonLeftShoulder);
    button(ButtonLeftShoulder);
    dpad(0, 1);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 41);
    // B cancels the edit back to 50. The item does not announce, so nothing is heard.
    button(ButtonB);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 50);
    EXPECT_TRUE(heard.empty());
    dpad(0, 0);
    // A starts a new edit, the pad steps down to 49, and A again commits, sending one message with
    // 49.
    button(ButtonA);
    dpad(0, -1);
    button(ButtonA);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 49);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value, 49);
}

TEST_F(DebugMenu, OtherEventsAndAnEmptyMenuChangeNothing) {
    key(KeyDown);
    button(ButtonA);
    EXPECT_EQ(render(), "");
    QYDebugMenuItem* item = range("A", 2, 0, 10);
    add(item);
    // A key-up of Return is claimed but starts no edit. The following KeyUp therefore only
    // browses, and the value stays 2.
    auto made = own<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), QYEventKeyUp, 0.0, nullptr, nullptr));
    QYEventSetKeyCode(made.get(), KeyReturn);
    EXPECT_TRUE(QYDebugMenuHandleEvent(menu_.get(), made.get()));
    key(KeyUp);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 2);
    EXPECT_EQ(render(), " \033[1;37mA   2\033[0m\n");
}

} // namespace
