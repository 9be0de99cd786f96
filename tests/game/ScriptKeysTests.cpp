// The script keys: their fixed order, their renewal at every start of the script VM, and the
// Steam and achievement services calling back through them.
#include "game/ScriptKeys.h"

#include "tests/support/RecordingApp.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxServiceScriptKeys.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigStringTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Teardown stops the script VM, unregisters the services' key table and drains the pools, so
// nothing one test sets up reaches the next.
class ScriptKeysTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        PuxSprigStopVM();
        PuxSetServiceScriptKeys(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    static Sprig::Value scriptKeysExec(const std::string& source) {
        return PuxSprigExecString(nullptr, source.c_str(), false, false, "test", 1);
    }
    // Reads the script global calls, then resets it to empty so the next read holds only the
    // callbacks made since; a value with no text reads as an empty string.
    static std::string scriptKeysCalls() {
        const char* text = Sprig::valueText(scriptKeysExec("return calls"));
        scriptKeysExec("calls <- \"\"");
        return text != nullptr ? text : "";
    }

    RecordingApp app;
};

TEST_F(ScriptKeysTest, TheTableHoldsTheKeysInTheirFixedOrder) {
    ASSERT_EQ(ScriptKeyCount, 102);
    const std::pair<ScriptKeyIndex, const char*> named[] = {
        {ScriptKeyIndex::BOOT_PREFS, "BOOT_PREFS"},
        {ScriptKeyIndex::PLATFORM_NAME, "PLATFORM_NAME"},
        {ScriptKeyIndex::_id, "_id"},
        {ScriptKeyIndex::_main, "_main"},
        {ScriptKeyIndex::_receiveKeyDown, "_receiveKeyDown"},
        {ScriptKeyIndex::_sheet, "_sheet"},
        {ScriptKeyIndex::receiveAppLayoutDidChange, "receiveAppLayoutDidChange"},
        {ScriptKeyIndex::receivePostWFC, "receivePostWFC"},
        {ScriptKeyIndex::_receiveChangeLanguage, "_receiveChangeLanguage"},
    };
    // Parallel to named: the first key sits at 0 and _receiveChangeLanguage at 101, one below
    // ScriptKeyCount, so it is the last entry.
    const int32_t positions[] = {0, 22, 23, 25, 46, 63, 79, 94, 101};
    for (size_t index = 0; index < std::size(named); index++) {
        const auto [key, text] = named[index];
        EXPECT_EQ(static_cast<int32_t>(key), positions[index]) << text;
        EXPECT_STREQ(ScriptKeyNames[positions[index]], text);
        // The accessor, the pointer table and, below, the named members must all reach one and the
        // same entry.
        EXPECT_EQ(&scriptKey(key), ScriptKeyPointers[positions[index]]) << text;
    }
    EXPECT_EQ(ScriptKeyPointers[25], &ScriptKey._main);
    EXPECT_EQ(ScriptKeyPointers[101], &ScriptKey._receiveChangeLanguage);

    // Sets drop duplicates, so sizes equal to ScriptKeyCount prove that the 102 names and the 102
    // entry addresses are all distinct.
    std::set<std::string> texts(std::begin(ScriptKeyNames), std::end(ScriptKeyNames));
    std::set<const Sprig::Value*> entries(std::begin(ScriptKeyPointers), std::end(ScriptKeyPointers));
    EXPECT_EQ(texts.size(), size_t(ScriptKeyCount)) << "every key once";
    EXPECT_EQ(entries.size(), size_t(ScriptKeyCount)) << "every entry its own";
}

TEST_F(ScriptKeysTest, EveryVMStartRenewsTheKeysAsPermanentStringsOfThatVM) {
    // Two starts in a row: the second must intern the keys again in the new VM rather than keep
    // strings from the first.
    for (int start = 1; start <= 2; start++) {
        ASSERT_EQ(PuxSprigStartVM(internScriptKeys), 0);
        // A collection with nothing referring to them must leave the permanent strings alone.
        PuxSprigCollectGarbage();
        for (int32_t index = 0; index < ScriptKeyCount; index++) {
            const Sprig::Value& entry = *ScriptKeyPointers[index];
            ASSERT_EQ(entry.type, Sprig::TypeString) << ScriptKeyNames[index];
            EXPECT_STREQ(Sprig::valueText(entry), ScriptKeyNames[index]) << "start " << start;
            // Comparing with internString of the running VM demands the very string that VM
            // interned, not just equal text, so an entry left over from the first start would fail
            // on the second.
            EXPECT_EQ(entry.string(), Sprig::internString(ScriptKeyNames[index]))
                << ScriptKeyNames[index] << " is not the string of the running VM after start " << start;
        }
        scriptKeysExec("function _main() { return 7 }");
        EXPECT_TRUE(PuxSprigHasGlobalFunction(ScriptKey._main));
        // _quitGame is a key with no script function behind it, so the lookup must answer false
        // rather than find _main.
        EXPECT_FALSE(PuxSprigHasGlobalFunction(scriptKey(ScriptKeyIndex::_quitGame)));
        Sprig::Value result = Sprig::Value::makeNull();
        PuxSprigCallGlobal(&result, ScriptKey._main);
        EXPECT_EQ(result.type, Sprig::TypeInt);
        EXPECT_EQ(result.intValue(), 7);
        PuxSprigStopVM();
    }
}

TEST_F(ScriptKeysTest, TheAchievementServiceCallsBackThroughTheTable) {
    // Definitions and the update queue are process-wide; both are emptied first, the queue one
    // head object at a time, so earlier tests leave nothing to sync.
    achievementDefinitions()->removeAllObjects();
    while (achievementUpdateQueue()->head != nullptr)
        achievementUpdateQueue()->removeObject(achievementUpdateQueue()->head->object);
    ASSERT_EQ(PuxSprigStartVM(internScriptKeys), 0);
    scriptKeysExec(
        "calls <- \"\"\n"
        "function _receiveAchievement(name, desc, total, progress) { calls += \"ach \" + name + \"|\" }\n"
        "function _receiveUpdateAchievement(name, unlocked, value) {\n"
        "  calls += \"upd \" + name + \" \" + unlocked + \" \" + value + \"|\" }\n"
        "function renamedAchievement(name, desc, total, progress) { calls += \"renamed ach|\" }\n"
        "function renamedUpdate(name, unlocked, value) { calls += \"renamed upd \" + value + \"|\" }\n");
    PuxDictionary* definition = PuxNew<PuxDictionary>();
    definition->set(PuxStringIntern("desc"), PuxStringIntern("Described"));
    definition->set(PuxStringIntern("total"), PuxNumberWithInt(1));
    registerAchievement(PuxStringIntern("one"), definition);
    registerAchievement(PuxStringIntern("two"), definition);

    // Storing progress alone calls the update callback, as the fallback checks below show, and the
    // sync then calls the achievement callback, so the update comes before the achievement.
    storeAchievementProgress(PuxStringIntern("one"), 3);
    queueAchievementUpdate(PuxStringIntern("one"), nullptr);
    syncAchievements();
    EXPECT_EQ(scriptKeysCalls(), "upd one 0 3|ach one|");

    // Pointing the entries at other functions shows that the services read the table.
    Sprig::makeStringValue(&ScriptKey._receiveUpdateAchievement, "renamedUpdate");
    Sprig::makeStringValue(&ScriptKey._receiveAchievement, "renamedAchievement");
    storeAchievementProgress(PuxStringIntern("two"), 4);
    queueAchievementUpdate(PuxStringIntern("two"), nullptr);
    syncAchievements();
    EXPECT_EQ(scriptKeysCalls(), "renamed upd 4|renamed ach|");

    // An entry that holds no string falls back to the name, as does a process without the table.
    ScriptKey._receiveUpdateAchievement = Sprig::Value::makeNull();
    // With the entry null, the call still reaches _receiveUpdateAchievement by its name, hence
    // "upd" and not "renamed upd"; after the table is unregistered, value 6 goes the same way.
    storeAchievementProgress(PuxStringIntern("two"), 5);
    PuxSetServiceScriptKeys(nullptr);
    storeAchievementProgress(PuxStringIntern("two"), 6);
    EXPECT_EQ(scriptKeysCalls(), "upd two 0 5|upd two 0 6|");
    PuxSprigStopVM();
    achievementDefinitions()->removeAllObjects();
    // The message is built only when the check fails, that is when errors is non-empty, so front
    // is never read from an empty list.
    EXPECT_TRUE(app.errors.empty()) << app.errors.front();
}

} // namespace
