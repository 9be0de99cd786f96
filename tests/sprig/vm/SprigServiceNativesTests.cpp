// The service natives run from script source: preference round trips with their conversion
// rules, the private store's counters, the clocks, the clipboard, appending lines to files in a
// temporary save folder, asset existence and the loaders on small files in a temporary folder.
#include "tests/sprig/vm/SprigNativeResultText.h"
#include "tests/sprig/vm/SprigScriptTest.h"
#include "tests/support/TemporaryFolder.h"

#include "sprig/vm/SprigSpriteSheetQuery.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One script and the result text it should produce.
struct ScriptCase {
    const char* source;
    const char* expected;
};

// Every preference store, hook and clock the tests change is reset or cleared before the base
// TearDown releases the VM, so no global state reaches the next test.
class ServiceNativesTest : public SprigScriptTest {
protected:
    void SetUp() override {
        SprigScriptTest::SetUp();
        PuxPublicPreferences()->reset();
        PuxPrivatePreferences()->reset();
    }
    void TearDown() override {
        PuxPublicPreferences()->reset();
        PuxPrivatePreferences()->reset();
        PuxSetPublicPreferences(nullptr);
        PuxSetPrivatePreferences(nullptr);
        PuxSetSaveFolder(nullptr);
        Sprig::setSpriteSheetHasImage(nullptr);
        PuxGameTime = 0.0;
        PuxAppTotalTime = 0.0;
        PuxFrameTime = 0.0f;
        SprigScriptTest::TearDown();
    }

    // Result text writes ints plainly, floats with an f suffix, strings in single quotes and
    // points as (x,y).
    std::string evaluate(const std::string& source) { return resultText(run(source)); }
    // Each case runs on empty preference stores.
    void expectCases(const std::vector<ScriptCase>& cases) {
        // Both stores are emptied before each case, so a key set by an earlier case cannot change
        // a later answer.
        for (const ScriptCase& scriptCase : cases) {
            PuxPublicPreferences()->reset();
            PuxPrivatePreferences()->reset();
            EXPECT_EQ(evaluate(scriptCase.source), scriptCase.expected) << scriptCase.source;
        }
    }
    // A script string literal of the text (paths of the temporary folder have no quotes).
    static std::string quoted(const std::string& text) { return "\"" + text + "\""; }
};

// The stored value keeps its own type whatever default is given; the only exception is a string
// default, which turns a stored number into its text.
TEST_F(ServiceNativesTest, UserPreferencesRoundTripWithTheirConversions) {
    const std::vector<ScriptCase> cases = {
        {"setuserpref(\"g/k\", 5)\nreturn getuserpref(\"g/k\")", "5"},
        {"setuserpref(\"g/k\", 2.5)\nreturn getuserpref(\"g/k\")", "2.5f"},
        {"setuserpref(\"g/k\", 3.0)\nreturn getuserpref(\"g/k\", 1)", "3f"},
        {"setuserpref(\"g/k\", \"hi\")\nreturn getuserpref(\"g/k\", 1)", "'hi'"},
        {"setuserpref(\"g/k\", \"\")\nreturn getuserpref(\"g/k\")", "''"},
        {"setuserpref(\"g/k\", point(1, 2))\nreturn getuserpref(\"g/k\")", "(1,2)"},
        {"setuserpref(\"g/k\", [1, \"a\", [2.5]])\nreturn getuserpref(\"g/k\")", "[1, 'a', [2.5f]]"},
        {"setuserpref(\"g/k\", {a = 1, b = {c = \"d\"}})\nreturn getuserpref(\"g/k\")",
         "{a: 1, b: {c: 'd'}}"},
        {"setuserpref(\"top\", 9)\nreturn getuserpref(\"top\")", "9"},
        // A number read with a string default comes back as its text.
        {"setuserpref(\"g/k\", 3)\nreturn getuserpref(\"g/k\", \"x\")", "'3'"},
        {"setuserpref(\"g/k\", 2.5)\nreturn getuserpref(\"g/k\", \"x\")", "'2.5'"},
        // Missing keys give the default argument as it is.
        {"return getuserpref(\"g/missing\", 5)", "5"},
        {"return getuserpref(\"g/missing\", 1.5)", "1.5f"},
        {"return getuserpref(\"g/missing\", \"d\")", "'d'"},
        {"return getuserpref(\"g/missing\", point(1, 2))", "(1,2)"},
        {"return getuserpref(\"g/missing\")", "null"},
        // setuserpref hands the value back; null removes the key.
        {"return setuserpref(\"g/k\", 7)", "7"},
        {"setuserpref(\"g/k\", 7)\nreturn hasuserpref(\"g/k\")", "1"},
        {"setuserpref(\"g/k\", 7)\nsetuserpref(\"g/k\", null)\nreturn hasuserpref(\"g/k\")", "0"},
        {"return hasuserpref(5)", "0"},
    };
    expectCases(cases);
    EXPECT_TRUE(errors().empty()) << errors().size();
}

TEST_F(ServiceNativesTest, PreferenceErrorsAreReported) {
    // A function value cannot be stored: the error text is matched exactly, and the key must not
    // appear.
    run("function f() {}\nsetuserpref(\"g/f\", f)\n");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "Saving unreconized value to Prefs.");
    EXPECT_FALSE(PuxPublicPreferences()->hasKey("g/f"));
    errors().clear();

    // A non-string key gets the same usage message from the user and the private getter, and the
    // call gives null.
    for (const char* source : {"return getuserpref(5)", "return getprivatepref(null, 1)"}) {
        EXPECT_EQ(evaluate(source), "null") << source;
        ASSERT_EQ(errors().size(), 1u) << source;
        EXPECT_EQ(errors()[0], "Use getUserPref(string,[default_value])");
        errors().clear();
    }
}

TEST_F(ServiceNativesTest, PrivateStoreIsSeparateAndCounts) {
    // Each add returns the new total, 2 then 4; with no amount given the stored 4 comes back
    // unchanged.
    EXPECT_EQ(evaluate("return addprivatepref(\"stats/kills\", 2)"), "2");
    EXPECT_EQ(evaluate("return addprivatepref(\"stats/kills\", 2)"), "4");
    EXPECT_EQ(evaluate("return addprivatepref(\"stats/kills\")"), "4");
    EXPECT_EQ(PuxPrivatePreferences()->getInt("stats/kills", 0), 4);
    // Keys in the private store are not visible through the user-preference natives.
    EXPECT_EQ(evaluate("return hasuserpref(\"stats/kills\")"), "0");

    // A value that is not a number starts the count afresh.
    EXPECT_EQ(evaluate("setprivatepref(\"stats/name\", \"x\")\nreturn addprivatepref(\"stats/name\", 3)"),
              "3");
    // Unlike setuserpref, setprivatepref returns null rather than the value it stored.
    EXPECT_EQ(evaluate("return setprivatepref(\"p/v\", point(3, 4))"), "null");
    EXPECT_EQ(evaluate("return getprivatepref(\"p/v\")"), "(3,4)");
    EXPECT_EQ(evaluate("return getuserpref(\"p/v\")"), "null");
    EXPECT_TRUE(errors().empty());
}

// Counts the saves it is asked for, in the order they come.
class SaveRecordingPreferences : public PuxUserPrefs {
public:
    // Keeps the log pointer and the name pointer without copying them, so both must outlive the
    // object; in the test they are locals and literals in the same scope.
    SaveRecordingPreferences(std::vector<std::string>* log, const char* name) : log(log), name(name) {}
    // Records "name:flags" and then calls the base save, after which the test expects changed() to
    // be false.
    bool save(int32_t flags) override {
        log->push_back(std::string(name) + ":" + std::to_string(flags));
        return PuxUserPrefs::save(flags);
    }
    std::vector<std::string>* log;
    const char* name;
};

TEST_F(ServiceNativesTest, SyncprefsSavesTheUserStoreThenThePrivateStore) {
    std::vector<std::string> saves;
    SaveRecordingPreferences user(&saves, "user");
    SaveRecordingPreferences secret(&saves, "private");
    // Test-owned stores replace the global ones and are unset again before these locals go out of
    // scope.
    PuxSetPublicPreferences(&user);
    PuxSetPrivatePreferences(&secret);
    run("setuserpref(\"a/b\", 1)\nsetprivatepref(\"c/d\", 2)\nsyncprefs()\n");
    // syncprefs saves the user store first and the private store second, each with flags 0.
    EXPECT_EQ(saves, (std::vector<std::string>{"user:0", "private:0"}));
    EXPECT_FALSE(user.changed());
    EXPECT_EQ(user.getInt("a/b", 0), 1);
    EXPECT_EQ(secret.getInt("c/d", 0), 2);
    PuxSetPublicPreferences(nullptr);
    PuxSetPrivatePreferences(nullptr);
}

TEST_F(ServiceNativesTest, ClocksReadAndSetTheGlobals) {
    PuxGameTime = 3.5;
    PuxAppTotalTime = 12.25;
    PuxFrameTime = 0.5f;
    EXPECT_EQ(evaluate("return gametime()"), "3.5f");
    EXPECT_EQ(evaluate("return globaltime()"), "12.25f");
    EXPECT_EQ(evaluate("return frametime()"), "0.5f");
    // Given an argument, gametime sets the global clock and returns the new value as a float.
    EXPECT_EQ(evaluate("return gametime(10)"), "10f");
    EXPECT_EQ(PuxGameTime, 10.0);
    EXPECT_EQ(evaluate("return trapinfiniteloops(1)"), "null");

    // Only the type and the non-decreasing order of two readings are checked, since the actual
    // values depend on the machine.
    Sprig::Value first = run("return microtime()");
    Sprig::Value second = run("return microtime()");
    ASSERT_EQ(first.type, Sprig::TypeFloat);
    ASSERT_EQ(second.type, Sprig::TypeFloat);
    EXPECT_GE(first.floatValue(), 0.0f);
    EXPECT_GE(second.floatValue(), first.floatValue());
    EXPECT_EQ(run("return systemtime()").type, Sprig::TypeInt);
}

TEST_F(ServiceNativesTest, ClipboardTakesTheTextOrTheEmptyString) {
    EXPECT_EQ(evaluate("return clipboard(\"copied\")"), "'copied'");
    ASSERT_NE(app.clipboardText(), nullptr);
    EXPECT_STREQ(app.clipboardText()->cString(), "copied");
    // A non-string argument sets the clipboard to the empty string and makes the call give null; a
    // call with no argument reports "Unknown cmd".
    EXPECT_EQ(evaluate("return clipboard(5)"), "null");
    ASSERT_NE(app.clipboardText(), nullptr);
    EXPECT_STREQ(app.clipboardText()->cString(), "");
    EXPECT_TRUE(errors().empty());

    run("clipboard()\n");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "Unknown cmd");
}

TEST_F(ServiceNativesTest, AppendfileWritesLinesIntoTheSaveFolder) {
    TemporaryFolder folder;
    // %PREFS% expands to the save folder, which must already exist.
    std::filesystem::create_directories(folder / "save");
    PuxSetSaveFolder(PuxNew<PuxString>((folder / "save").c_str()));

    run("appendfile(\"%PREFS%/notes.txt\", \"one\")\nappendfile(\"%PREFS%/notes.txt\", \"two\")\n"
        "appendfile(\"%PREFS%/notes.txt\", 5)\n");
    // Each call appends one line ending in CRLF; the call with the number 5 writes nothing.
    EXPECT_EQ(folder.read("save/notes.txt"), "one\r\ntwo\r\n");

    // A path without the marker goes where it says.
    run("appendfile(" + quoted(folder / "plain.txt") + ", \"line\")\n");
    EXPECT_EQ(folder.read("plain.txt"), "line\r\n");

    // A path that names the save folder may not climb out of it.
    run("appendfile(\"%PREFS%/../escaped.txt\", \"out\")\nappendfile(\"%PREFS%\\\\..\\\\escaped.txt\", "
        "\"out\")\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "escaped.txt"));
    // Both the slash form and the backslash form of the climb are refused, each with one warning.
    EXPECT_EQ(app.warnings.size(), 2u);

    // Without a save folder the marker leads nowhere.
    PuxSetSaveFolder(nullptr);
    run("appendfile(\"%PREFS%/lost.txt\", \"x\")\n");
    // Checks that with no save folder the marker does not expand to an empty prefix that would put
    // the file at the filesystem root.
    EXPECT_FALSE(std::filesystem::exists("/lost.txt"));
    EXPECT_TRUE(errors().empty());
}

// A sprite-sheet hook that treats any sheet path ending in "sheet" as holding exactly one image,
// "hero".
bool knownSheetImage(PuxString* sheet, PuxString* image) {
    return std::string(sheet->cString()).ends_with("sheet") && std::string(image->cString()) == "hero";
}

// "sheet:hero" names a sheet and an image with one colon, and a second colon makes the lookup
// fail; the two-argument form also needs the sheet file to exist.
TEST_F(ServiceNativesTest, AssetexistsAsksTheResourcesAndTheSpriteSheets) {
    TemporaryFolder folder;
    folder.write("sheet", "frames");
    const std::string sheet = quoted(folder / "sheet");
    const std::string missing = quoted(folder / "missing");
    Sprig::setSpriteSheetHasImage(knownSheetImage);
    const std::vector<ScriptCase> cases = {
        {"return assetexists(SHEET)", "1"},
        {"return assetexists(MISSING)", "0"},
        {"return assetexists(5)", "0"},
        {"return assetexists(\"sheet:hero\")", "1"},
        {"return assetexists(\"sheet:villain\")", "0"},
        {"return assetexists(\"sheet:hero:extra\")", "0"},
        {"return assetexists(SHEET, \"hero\")", "1"},
        {"return assetexists(SHEET, \"villain\")", "0"},
        // The sheet must exist as a resource as well.
        {"return assetexists(MISSING_SHEET, \"hero\")", "0"},
    };
    for (const ScriptCase& scriptCase : cases) {
        std::string source = scriptCase.source;
        // MISSING_SHEET is replaced first because it contains both SHEET and MISSING; replacing
        // those first would leave a broken token.
        for (auto [name, value] : {std::pair{"MISSING_SHEET", quoted(folder / "missingsheet")},
                                   std::pair{"SHEET", sheet}, std::pair{"MISSING", missing}}) {
            // Searches again from the start after each replacement, so every occurrence is
            // replaced.
            for (size_t at = source.find(name); at != std::string::npos; at = source.find(name))
                source.replace(at, std::string(name).size(), value);
        }
        EXPECT_EQ(evaluate(source), scriptCase.expected) << scriptCase.source;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(ServiceNativesTest, LoadersReadLinesTablesAndDictionaries) {
    TemporaryFolder folder;
    folder.write("lines.txt", "a\r\nb\n\nc");
    folder.write("rows.tsv", "x\ty\n1\t\t2\n");
    folder.write("items.tsv", "name\tshare\nsword\t50%\n");
    folder.write("table.tsv", "id\tcost\nk1\t3\n-skipped\t4\n");
    folder.write("data.json", "{\"a\": 1, \"b\": [1, 2.5, \"c\"], \"d\": {\"e\": \"f\"}}");
    folder.write("list.json", "[1, 2]");
    auto call = [&](const std::string& native, const std::string& file, const std::string& more = "") {
        return evaluate("return " + native + "(" + quoted(folder / file) + more + ")");
    };
    // Lines split on both CRLF and LF, and an empty line stays as an empty string.
    EXPECT_EQ(call("loadarray", "lines.txt"), "['a', 'b', '', 'c']");
    // The empty field between two tabs is dropped, so row "1\t\t2" gives two cells.
    EXPECT_EQ(call("loadtsv", "rows.tsv"), "[['x', 'y'], ['1', '2']]");
    // The header row supplies the keys, and "50%" is read as the float 0.5.
    EXPECT_EQ(call("loadtsvarray", "items.tsv", ", 1"), "[{name: 'sword', share: 0.5f}]");
    // Rows are keyed by column 0, the row starting with '-' is skipped, and numeric cells become
    // ints.
    EXPECT_EQ(call("loadtsvtable", "table.tsv", ", 0"), "{k1: {cost: 3, id: 'k1'}}");
    EXPECT_EQ(call("loadjson", "data.json"), "{a: 1, b: [1, 2.5f, 'c'], d: {e: 'f'}}");
    EXPECT_EQ(call("loadjson", "data.json", ", 1"), "{a: 1, b: [1, 2.5f, 'c'], d: {e: 'f'}}");
    // A JSON file whose top level is an array gives null.
    EXPECT_EQ(call("loadjson", "list.json"), "null");
    EXPECT_TRUE(errors().empty());
}

TEST_F(ServiceNativesTest, LoadersOfMissingFilesGiveNullOrTheLoadError) {
    TemporaryFolder folder;
    // The recording app answers the load error as handled, so a missing file gives a result rather
    // than a fatal error.
    app.errorAnswer = PuxStatusHandled;
    for (const char* native : {"loadarray", "loadtsv"}) {
        EXPECT_EQ(evaluate(std::string("return ") + native + "(" + quoted(folder / "none.txt") + ")"), "null")
            << native;
    }
    EXPECT_EQ(evaluate("return loadtsvarray(" + quoted(folder / "none.tsv") + ", 0)"), "null");
    EXPECT_EQ(evaluate("return loadtsvtable(5, 0)"), "null");
    // loadjson hands back the loader's message rather than null.
    Sprig::Value message = run("return loadjson(" + quoted(folder / "none.json") + ")");
    // Only the string type of the message is checked, not its text.
    EXPECT_EQ(message.type, Sprig::TypeString);
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(app.fatals.empty());
}

} // namespace
