// The game natives' conventions and registration: the script host started with
// GameRegisterNatives over a small family of test natives, which read their arguments with the
// shared readers and record what they saw.
#include "tests/sprig/vm/PuxSprigHostTest.h"

#include "game/GameNativesHook.h"
#include "game/ScriptKeys.h"
#include "game/bindings/GameDevSearchPath.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameRegisterNatives.h"
#include "game/bindings/GameSchedulerHooks.h"

#include "sprig/compiler/SprigOptimizeFlags.h"
#include "sprig/vm/SprigNativeApi.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// What the test natives saw.
struct BindingsNativeLog {
    // probes counts calls made with a null thread, which registration makes; entered counts real
    // script calls.
    int32_t probes = 0;
    int32_t entered = 0;
    int32_t imageId = 0;
    int32_t pointStatus = 0;
    PuxPoint point = {0, 0};
    int32_t direction = 0;
    std::string text;
    std::vector<std::string> families;
};
// This log is shared by every test native and reset in SetUp.
BindingsNativeLog bindingsLog;

// A null thread marks the probe call, which is counted and returns at once.
int32_t bindingsCountingNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) {
        bindingsLog.probes++;
        return 0;
    }
    bindingsLog.entered++;
    return 0;
}

int32_t bindingsOtherNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The pushInt result is returned as the native's return count, so a call gives back 77.
    return Sprig::pushInt(thread, 77);
}

int32_t bindingsImageIdNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The arguments are (value, report flag): the id is read from -2, with reporting switched on
    // when -1 is non-zero.
    bindingsLog.imageId = GameImageIdFromStack(thread, -2, Sprig::argInt(thread, -1, 0) != 0);
    return 0;
}

// (value, direction seed): the point reader with a direction output that starts at the seed.
int32_t bindingsPointNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The point is seeded with (-5, -5) and the direction with the second argument, so any output
    // the reader leaves alone shows up in the log.
    bindingsLog.point = PuxPoint(-5, -5);
    bindingsLog.direction = Sprig::argInt(thread, -1, 0);
    bindingsLog.pointStatus = GamePointFromStack(thread, -2, &bindingsLog.point, &bindingsLog.direction);
    return 0;
}

int32_t bindingsPositionNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // With true, a non-point fails the call with "Point not on stack." and gives (0, 0), as
    // PositionsReportWhatIsNoPoint checks.
    bindingsLog.point = GamePositionFromStack(thread, -1, true);
    return 0;
}

int32_t bindingsStringNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    PuxString* string = GameStringFromStack(thread, -1);
    // The reader's shared empty string is recognised by identity, which separates it from a real
    // string that happens to have text.
    bindingsLog.text =
        string == PuxEmptyString() ? "<shared empty>" : std::string(string->text, string->length);
    return 0;
}

int32_t bindingsUsageNative(Sprig::Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The usage text becomes the call's error, and the script stops with GameNativeErrorCode.
    return GameUsageError(thread, "bindingsUsage(font_name_ttf,font_size[,outline])");
}

// Only the first two names use the counting native, so registration records two probes. The others
// return at once on the probe.
void bindingsRegisterTestFamily(Sprig::SprigVM* vm) {
    bindingsLog.families.push_back("test");
    vm->registerNativeExact("bindingsExact", 2, bindingsCountingNative);
    vm->registerNative("bindingsRange", 1, 3, bindingsCountingNative);
    vm->registerNativeExact("bindingsImageId", 2, bindingsImageIdNative);
    vm->registerNativeExact("bindingsPoint", 2, bindingsPointNative);
    vm->registerNativeExact("bindingsPosition", 1, bindingsPositionNative);
    vm->registerNativeExact("bindingsString", 1, bindingsStringNative);
    vm->registerNative("bindingsUsage", 0, 3, bindingsUsageNative);
}

// Registers a name a second time and one of the host's names again.
void bindingsRegisterReplacingFamily(Sprig::SprigVM* vm) {
    bindingsLog.families.push_back("replacing");
    // The replacement native takes no arguments and returns 77, so calls reach the new callback.
    vm->registerNativeExact("bindingsExact", 0, bindingsOtherNative);
    vm->registerNative("inputState", 0, 2, bindingsCountingNative);
}

// Reports every thread as still waiting, so any wake-up the test sees must come from the game's
// own hook.
int32_t bindingsAlwaysWaiting(PuxSprigThreadInfo*) {
    return 1;
}

void bindingsRecordFirst(Sprig::SprigVM*) {
    bindingsLog.families.push_back("first");
}

// The six families followed by the test's own, so that the real order runs first.
std::vector<GameNativeFamily> bindingsFamilies() {
    std::vector<GameNativeFamily> families(GameDefaultNativeFamilies().begin(),
                                           GameDefaultNativeFamilies().end());
    families.push_back({"test", bindingsRegisterTestFamily});
    return families;
}

class GameBindingsTest : public PuxSprigHostTest {
protected:
    // The design size is set before restart so that the script screen constants are built from it.
    void SetUp() override {
        bindingsLog = BindingsNativeLog();
        PuxAutoreleasePoolSetUpThread();
        PuxSetDebugConsole(&console);
        PuxSetScreenMetrics(&metrics);
        metrics.design = PuxPoint(1280, 720);
        restart();
    }

    // Families, hooks, metrics, the preference and the optimise flags are process-wide, so each is
    // reset here for the next test.
    void TearDown() override {
        PuxSprigHostTest::TearDown();
        GameSetNativeFamilies({});
        PuxSprigSetWakeHook(nullptr);
        PuxSprigSetReasonNameHook(nullptr);
        PuxSetScreenMetrics(nullptr);
        PuxPublicPreferences()->removeKey("sprigOptimize");
        Sprig::setOptimizeFlagsFromText(nullptr);
    }

    // A new VM with the game's registration over the given families.
    void restart(std::vector<GameNativeFamily> table = bindingsFamilies()) {
        // The table is kept in the fixture and installed before the VM starts, because the
        // families run during PuxSprigStartVM, as FamiliesRunInTheirOrderAfterTheHostsNatives
        // records.
        families = std::move(table);
        GameSetNativeFamilies(families);
        PuxSprigStartVM(GameRegisterNatives);
    }

    // Runs the source with any earlier error forgotten; the error message it left, or "".
    std::string run(const std::string& source) {
        // Clearing first ensures an error left over from an earlier run is not reported for this
        // one.
        PuxSprigHostVM()->clearLastError();
        exec(source);
        Sprig::SprigVM* vm = PuxSprigHostVM();
        // No error code, or a code with no message, both count as success and give "".
        if (vm->lastErrorCode == 0 || vm->lastErrorMessage == nullptr) return "";
        return vm->lastErrorMessage->text;
    }

    Sprig::Value global(const char* name) {
        Sprig::Value value{};
        PuxSprigHostVM()->root->getField(name, &value);
        return value;
    }

    PuxRecordingScreenMetrics metrics;
    std::vector<GameNativeFamily> families;
};

TEST_F(GameBindingsTest, OptimisationPassesFollowThePreference) {
    struct Case {
        std::optional<const char*> text;
        uint32_t flags;
    };
    const Case cases[] = {
        {"0js", 0x03},
        {"d1", Sprig::OptimizeAll},
        {"x", 0},
        {std::nullopt, Sprig::OptimizeAll},
        {"", 0},
        {"0d", 0x20},
        {"*n", Sprig::OptimizeAll},
        {"jsincd", 0x3F},
    };
    for (const Case& test : cases) {
        // The flags are reset from a fixed text before each case, so a case cannot pass on what
        // the previous case left behind.
        Sprig::setOptimizeFlagsFromText("j0");
        if (test.text.has_value()) {
            PuxPublicPreferences()->setString("sprigOptimize", PuxNew<PuxString>(*test.text));
        } else {
            PuxPublicPreferences()->removeKey("sprigOptimize");
        }
        restart();
        // An absent preference gives every pass, while an empty or unreadable text gives none.
        EXPECT_EQ(Sprig::optimizeFlags(), test.flags) << test.text.value_or("(absent)");
    }
}

TEST_F(GameBindingsTest, FamiliesRunInTheirOrderAfterTheHostsNatives) {
    const char* const names[] = {"thread", "image", "map", "sound", "game", "entity"};
    const std::span<const GameNativeFamily> defaults = GameDefaultNativeFamilies();
    // There are exactly six default families, and they must appear in this order.
    ASSERT_EQ(defaults.size(), std::size(names));
    for (size_t i = 0; i < defaults.size(); i++)
        EXPECT_STREQ(defaults[i].name, names[i]);

    bindingsLog.families.clear();
    // Only the two given families run, in table order, so "first" is recorded before "test".
    restart({{"first", bindingsRecordFirst}, {"test", bindingsRegisterTestFamily}});
    EXPECT_EQ(bindingsLog.families, (std::vector<std::string>{"first", "test"}));
    // The game's natives come after the host's and the standard ones.
    Sprig::SprigVM* vm = PuxSprigHostVM();
    // A higher native index means the name was registered later.
    EXPECT_GT(vm->nativeIndex("bindingsExact"), vm->nativeIndex("inputState"));
    EXPECT_GT(vm->nativeIndex("bindingsExact"), vm->nativeIndex("print"));
}

TEST_F(GameBindingsTest, RegisteringANameAgainReplacesItInPlaceWithoutAProbe) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    // The probe call with no thread came once for each of the two new names.
    EXPECT_EQ(bindingsLog.probes, 2);
    EXPECT_EQ(bindingsLog.entered, 0);
    const int32_t exactIndex = vm->nativeIndex("bindingsExact");
    const int32_t inputStateIndex = vm->nativeIndex("inputState");
    const int32_t count = vm->nativeCount();

    bindingsLog.probes = 0;
    // Registering the names again triggers no probe, keeps the count and keeps both indices, so
    // the entries change only in place.
    bindingsRegisterReplacingFamily(vm);
    EXPECT_EQ(bindingsLog.probes, 0);
    EXPECT_EQ(vm->nativeCount(), count);
    ASSERT_EQ(vm->nativeIndex("bindingsExact"), exactIndex);
    ASSERT_EQ(vm->nativeIndex("inputState"), inputStateIndex);
    Sprig::NativeFunction* exact = vm->nativeAt(exactIndex);
    EXPECT_EQ(exact->callback, bindingsOtherNative);
    EXPECT_EQ(exact->minimumArguments, 0);
    EXPECT_EQ(exact->maximumArguments, 0);
    Sprig::NativeFunction* inputState = vm->nativeAt(inputStateIndex);
    EXPECT_EQ(inputState->callback, bindingsCountingNative);
    EXPECT_EQ(inputState->maximumArguments, 2);
    // bindingsExact now takes no arguments and reaches bindingsOtherNative, which returns 77.
    EXPECT_EQ(run("::answer <- bindingsExact()"), "");
    EXPECT_EQ(global("answer").intValue(), 77);
}

TEST_F(GameBindingsTest, AWrongArgumentCountFailsBeforeTheNativeIsEntered) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"bindingsExact(1)", "bindingsExact passed 1 values, expected 2"},
        {"bindingsExact(1, 2, 3)", "bindingsExact passed 3 values, expected 2"},
        {"bindingsRange()", "bindingsRange passed 0 values, expected 1 to 3"},
        {"bindingsRange(1, 2, 3, 4)", "bindingsRange passed 4 values, expected 1 to 3"},
    };
    for (const Case& test : cases) {
        // The argument count is checked before entry, so each of these calls fails without
        // reaching the native.
        EXPECT_EQ(run(test.source), test.error);
    }
    EXPECT_EQ(bindingsLog.entered, 0);
    // Calls with 2, 1 and 3 arguments are within range, so each one enters.
    EXPECT_EQ(run("bindingsExact(1, 2)\nbindingsRange(1)\nbindingsRange(1, 2, 3)"), "");
    EXPECT_EQ(bindingsLog.entered, 3);
}

TEST_F(GameBindingsTest, AUsageErrorFailsTheCallWithItsText) {
    // The usage error ends the script before ::after is set, so the global stays null.
    EXPECT_EQ(run("bindingsUsage(1)\n::after <- 1"), "bindingsUsage(font_name_ttf,font_size[,outline])");
    EXPECT_EQ(PuxSprigHostVM()->lastErrorCode, GameNativeErrorCode);
    EXPECT_TRUE(global("after").isNull());
}

TEST_F(GameBindingsTest, ImageIds) {
    struct Case {
        const char* argument;
        bool report;
        int32_t id;
        const char* error;
    };
    const Case cases[] = {
        {"12", true, 12, ""},
        {"3.9", true, 3, ""},
        {"-2.5", true, -2, ""},
        {"null", true, 0, ""},
        {"{ _id = 4 }", true, -1, "image id is a table. Possible using an actor or object?"},
        {"\"7\"", true, -1, "image id must be an int."},
        {"[1]", true, -1, "image id must be an int."},
        {"{ _id = 4 }", false, 0, ""},
        {"\"7\"", false, 0, ""},
    };
    for (const Case& test : cases) {
        // The id is seeded with 99, so every case must overwrite it to pass.
        bindingsLog.imageId = 99;
        const std::string source =
            std::string("bindingsImageId(") + test.argument + ", " + (test.report ? "1" : "0") + ")";
        EXPECT_EQ(run(source), test.error) << source;
        EXPECT_EQ(bindingsLog.imageId, test.id) << source;
    }
}

TEST_F(GameBindingsTest, PointsFromPointsAndPointTables) {
    struct Case {
        const char* argument;
        int32_t status;
        PuxPoint point;
        int32_t direction;
    };
    // The reader leaves every output alone for a bad value: the native seeds (-5, -5) and 6.
    const Case cases[] = {
        {"point(1.5, -2)", 0, {1.5f, -2}, 6},
        {"{ point = point(3, 4) }", 0, {3, 4}, 6},
        {"{ point = point(3, 4), dir = 2.9 }", 0, {3, 4}, 2},
        {"{ point = point(3, 4), dir = 8 }", 0, {3, 4}, 8},
        {"{ point = point(3, 4), dir = \"left\" }", 0, {3, 4}, 6},
        {"{ point = 5, dir = 1 }", 0, {0, 0}, 1},
        {"{ x = 1, y = 2 }", 1, {-5, -5}, 6},
        {"{ _id = 3 }", 1, {-5, -5}, 6},
        {"7", 1, {-5, -5}, 6},
        {"null", 1, {-5, -5}, 6},
    };
    for (const Case& test : cases) {
        // The trailing 6 is the direction seed. A "dir" of 2.9 truncates to 2, a non-number "dir"
        // keeps the seed, and a table without "point" fails with status 1.
        const std::string source = std::string("bindingsPoint(") + test.argument + ", 6)";
        EXPECT_EQ(run(source), "") << source;
        EXPECT_EQ(bindingsLog.pointStatus, test.status) << source;
        EXPECT_EQ(bindingsLog.point.x, test.point.x) << source;
        EXPECT_EQ(bindingsLog.point.y, test.point.y) << source;
        EXPECT_EQ(bindingsLog.direction, test.direction) << source;
    }
}

TEST_F(GameBindingsTest, PositionsReportWhatIsNoPoint) {
    // The "point" key of a table is read as the position.
    EXPECT_EQ(run("bindingsPosition({ point = point(2, 3) })"), "");
    EXPECT_EQ(bindingsLog.point.x, 2);
    EXPECT_EQ(bindingsLog.point.y, 3);
    EXPECT_EQ(run("bindingsPosition(\"here\")"), "Point not on stack.");
    EXPECT_EQ(bindingsLog.point.x, 0);
    EXPECT_EQ(bindingsLog.point.y, 0);
}

TEST_F(GameBindingsTest, StringsBecomeEngineStrings) {
    struct Case {
        const char* argument;
        const char* text;
    };
    const Case cases[] = {
        {"\"caf\\u00e9 menu\"", "caf\xC3\xA9 menu"},
        {"\"\"", "<shared empty>"},
        {"null", "<shared empty>"},
        {"12", "<shared empty>"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(run(std::string("bindingsString(") + test.argument + ")"), "") << test.argument;
        EXPECT_EQ(bindingsLog.text, test.text) << test.argument;
    }
}

// A resource loader that says the assets come from packs.
class BindingsPackLoader : public PuxResourceLoader {
public:
    bool usingPackFiles() override { return true; }
};

TEST_F(GameBindingsTest, TheScriptConstants) {
    // A width of 1281 makes SCREEN_CENTER_X 640.5, showing that the centre is a float half and not
    // an integer division.
    PuxSetBuildNumber(133);
    metrics.design = PuxPoint(1281, 720);
    restart();
    struct Case {
        const char* name;
        int32_t type;
        float value;
    };
    const Case cases[] = {
        {"SCREEN_LEFT", Sprig::TypeInt, 0},
        {"SCREEN_RIGHT", Sprig::TypeFloat, 1281},
        {"SCREEN_TOP", Sprig::TypeFloat, 720},
        {"SCREEN_BOTTOM", Sprig::TypeInt, 0},
        {"SCREEN_WIDTH", Sprig::TypeFloat, 1281},
        {"SCREEN_HEIGHT", Sprig::TypeFloat, 720},
        {"SCREEN_CENTER_X", Sprig::TypeFloat, 640.5},
        {"SCREEN_CENTER_Y", Sprig::TypeFloat, 360},
        {"PLATFORM", Sprig::TypeInt, 2},
        {"GAME_BUILD_NUM", Sprig::TypeInt, 133},
        {"USING_PACKFILES", Sprig::TypeInt, 0},
    };
    // SCREEN_LEFT and SCREEN_BOTTOM are integer zeros, while the other screen constants are
    // floats.
    for (const Case& test : cases) {
        const Sprig::Value value = global(test.name);
        EXPECT_EQ(value.type, test.type) << test.name;
        EXPECT_EQ(value.numberAsFloat(), test.value) << test.name;
    }
    BindingsPackLoader packs;
    PuxSetResourceLoader(&packs);
    // The loader is read as the VM starts, so it is removed right after restart, and
    // USING_PACKFILES changes from 0 to 1.
    restart();
    PuxSetResourceLoader(nullptr);
    EXPECT_EQ(global("USING_PACKFILES").intValue(), 1);
    PuxSetBuildNumber(0);
}

TEST_F(GameBindingsTest, ScriptKeysRootTableAndSchedulerHooks) {
    EXPECT_STREQ(Sprig::valueText(ScriptKey._main), "_main");
    EXPECT_STREQ(Sprig::valueText(ScriptKey.dir), "dir");
    // The root table must have at least 5000 main positions.
    EXPECT_GE(PuxSprigHostVM()->root->mainPositionCount(), 5000);
    EXPECT_EQ(PuxSprigReasonName(), GameBreakReasonName);

    struct Case {
        int32_t kind;
        const char* name;
    };
    // Only the game's break kinds and the event kind have names. Running, none and the two unknown
    // numbers give null.
    const Case cases[] = {
        {PuxSprigBreakUntilEvent, "BREAKEVENT"},
        {GameBreakSound, "BREAKSOUND"},
        {GameBreakInputOff, "BREAKINPUTOFF"},
        {GameBreakTalking, "BREAKTALKING"},
        {GameBreakWalking, "BREAKWALKING"},
        {GameBreakQuibing, "BREAKQUIBING"},
        {GameBreakAnimating, "BREAKANIMATING"},
        {GameBreakCamera, "BREAKCAMERA"},
        {GameBreakCutscene, "BREAKCUTSCENE"},
        {PuxSprigBreakWhileRunning, nullptr},
        {PuxSprigBreakNone, nullptr},
        {108, nullptr},
        {99, nullptr},
    };
    for (const Case& test : cases) {
        PuxSprigThreadInfo record;
        record.breakKind = test.kind;
        const char* name = GameBreakReasonName(&record);
        EXPECT_STREQ(name, test.name) << test.kind;
        // A fresh record with only its kind set never counts as still waiting, whatever the kind.
        EXPECT_FALSE(GameBreakStillWaiting(&record)) << test.kind;
    }
    EXPECT_EQ(GameBreakReasonName(nullptr), nullptr);

    // The game's wake hook replaces whatever was installed before the VM started, and lets a
    // thread waiting on a game kind go on.
    PuxSprigSetWakeHook(bindingsAlwaysWaiting);
    restart();
    run("function bindingsWaiter() { breakhere(1)\n::woke <- 1 }\n::waiter <- startthread(bindingsWaiter)");
    PuxSprigThreadInfo* record = PuxSprigFindThread(global("waiter").intValue());
    ASSERT_NE(record, nullptr);
    // A break count of 0 with a game kind lets the game's hook wake the thread within two ticks,
    // although the hook installed earlier always says it is waiting.
    record->breakCount = 0;
    record->breakKind = GameBreakCamera;
    ticks(2);
    EXPECT_EQ(global("woke").intValue(), 1);
}

TEST(GameBindingsColorTest, ColoursBothWays) {
    struct Case {
        uint32_t argb;
        PuxColor color;
    };
    // Each colour must survive a round trip back to the same ARGB value.
    const Case cases[] = {
        {0xFFFF0000u, {1, 0, 0, 1}},
        {0x80336699u, {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0x80 / 255.0f}},
        {0x00000000u, {0, 0, 0, 0}},
        {0x01FEFDFCu, {0xFE / 255.0f, 0xFD / 255.0f, 0xFC / 255.0f, 1 / 255.0f}},
    };
    for (const Case& test : cases) {
        const PuxColor color = GameColorFromARGB(test.argb);
        EXPECT_FLOAT_EQ(color.r, test.color.r) << std::hex << test.argb;
        EXPECT_FLOAT_EQ(color.g, test.color.g) << std::hex << test.argb;
        EXPECT_FLOAT_EQ(color.b, test.color.b) << std::hex << test.argb;
        EXPECT_FLOAT_EQ(color.a, test.color.a) << std::hex << test.argb;
        EXPECT_EQ(GameARGBFromColor(color), test.argb) << std::hex << test.argb;
    }
    const PuxColor rgb = GameColorFromRGB(0x00336699u);
    EXPECT_FLOAT_EQ(rgb.a, 1.0f);
    EXPECT_FLOAT_EQ(rgb.r, 0x33 / 255.0f);
    // The top byte of an RGB value is ignored and alpha becomes 1: 0x12345678 gives 0xFF345678.
    EXPECT_EQ(GameARGBFromColor(GameColorFromRGB(0x12345678u)), 0xFF345678u);
    // Truncation toward zero, and channels outside 0..1 held at the ends instead of spilling
    // into their neighbours.
    EXPECT_EQ(GameARGBFromColor({0.999f, 0.5f, 0.0f, 1.0f}), 0xFFFE7F00u);
    // 1.5 and 2.0 are held at 0xFF and -0.5 at 0x00, so no channel spills into the next byte.
    EXPECT_EQ(GameARGBFromColor({1.5f, -0.5f, 2.0f, 1.0f}), 0xFFFF00FFu);
}

class GameBindingsSearchPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxResetSearchPaths();
    }
    void TearDown() override {
        GameSetDevelopmentFolder(nullptr);
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
        PuxAutoreleasePoolDrainAll();
    }

    static std::string firstSearchPath() {
        PuxArray<PuxString*>* paths = PuxSearchPaths();
        // An empty string stands for a missing or empty list of search paths.
        return paths != nullptr && paths->count() > 0 ? paths->objectAtIndex(0)->cString() : "";
    }
    static int32_t searchPathCount() {
        PuxArray<PuxString*>* paths = PuxSearchPaths();
        return paths != nullptr ? paths->count() : 0;
    }
};

TEST_F(GameBindingsSearchPathTest, FoldersOfTheDevelopmentTree) {
    // Without a development folder nothing is added.
    const int32_t before = searchPathCount();
    // With no development folder, a relative folder is not added.
    GameAddDevSearchPath(PuxNew<PuxString>("scripts/menus"));
    EXPECT_EQ(searchPathCount(), before);

    // A relative folder is joined onto the development folder and put first. An absolute one is
    // put first as it is. A null one adds nothing.
    GameSetDevelopmentFolder(PuxNew<PuxString>("/game/dev"));
    GameAddDevSearchPath(PuxNew<PuxString>("scripts/menus"));
    EXPECT_EQ(firstSearchPath(), "/game/dev/scripts/menus");
    GameAddDevSearchPath(PuxNew<PuxString>("/opt/shared"));
    EXPECT_EQ(firstSearchPath(), "/opt/shared");
    const int32_t count = searchPathCount();
    GameAddDevSearchPath(nullptr);
    EXPECT_EQ(searchPathCount(), count);

    BindingsPackLoader packs;
    PuxSetResourceLoader(&packs);
    // Once a pack loader is in use, development folders are no longer added.
    GameAddDevSearchPath(PuxNew<PuxString>("scripts/other"));
    EXPECT_EQ(searchPathCount(), count);
}

TEST_F(GameBindingsTest, LoadedScriptsAddDevelopmentFoldersOnceInstalled) {
    char folder[] = "/tmp/game-bindings-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates a folder unique to this run.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/boot.sprig";
    {
        std::ofstream file(script);
        file << "addfolder(\"levels\")\n::booted <- 1\n";
    }
    PuxResetSearchPaths();
    GameSetDevelopmentFolder(PuxNew<PuxString>("/game/dev"));
    // Installing the natives connects addfolder in loaded scripts to the development folder, so
    // "levels" becomes /game/dev/levels at the front of the search paths.
    GameInstallNatives();
    EXPECT_EQ(PuxSprigLoadFile(script.c_str(), false), 0);
    EXPECT_EQ(global("booted").intValue(), 1);
    PuxArray<PuxString*>* paths = PuxSearchPaths();
    ASSERT_NE(paths, nullptr);
    EXPECT_STREQ(paths->objectAtIndex(0)->cString(), "/game/dev/levels");

    // The install and the folder are process-wide, so they are undone before the temporary folder
    // is removed.
    GameSetNativesRegistration(nullptr);
    PuxSprigSetAddFolderCallback(nullptr);
    GameSetDevelopmentFolder(nullptr);
    PuxResetSearchPaths();
    std::filesystem::remove_all(folder);
}

TEST(GameBindingsInstallTest, TheExecutableInstallsTheRegistration) {
    // Before installation a registration callback already exists, and setting null afterwards
    // brings back that same one.
    const PuxSprigRegistrationCallback empty = GameNativesRegistration();
    ASSERT_NE(empty, nullptr);
    GameInstallNatives();
    EXPECT_EQ(GameNativesRegistration(), GameRegisterNatives);
    GameSetNativesRegistration(nullptr);
    PuxSprigSetAddFolderCallback(nullptr);
    EXPECT_EQ(GameNativesRegistration(), empty);
}

} // namespace
