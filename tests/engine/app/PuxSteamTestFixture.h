// The fixture of the Steam and achievement suites: a temporary save folder with the file-backed
// preference stores, the Steam stand-in reading "SteamLocal.json" from that folder, a headless
// script host whose receiving functions record their calls in the global text `calls`, and the
// warnings logged meanwhile.
#pragma once

#include "SaveFolderTest.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxPreferenceStore.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sys/steam/SteamAPI.h"
#include "sys/steam/SteamLocal.h"

#include <string>
#include <vector>

// The log listener below captures nothing, so it reaches this list through the function's static;
// SetUp clears it, and each test sees only the warnings logged since its own start.
inline std::vector<std::string>& LoggedWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

class SteamServicesTest : public SaveFolderTest {
protected:
    void SetUp() override {
        SaveFolderTest::SetUp();
        // The base set-up runs first; only then are the file-backed preference stores installed.
        PuxInstallFilePreferences(1);
        LoggedWarnings().clear();
        PuxLogSetListener([](int32_t level, const char* text) {
            // Only warning-level messages are kept; other levels reach the listener and are
            // dropped.
            if (level == PuxLogLevelWarning) LoggedWarnings().push_back(text);
        });
        // Achievement definitions, the update queue, the leaderboard handles and the stats flag
        // outlive a test, so they are emptied here; the queue is drained by removing its head's
        // object until the head is null.
        achievementDefinitions()->removeAllObjects();
        while (achievementUpdateQueue()->head != nullptr)
            achievementUpdateQueue()->removeObject(achievementUpdateQueue()->head->object);
        PuxSteam::leaderboardHandles.clear();
        PuxSteam::statsReceivedFlag = false;
        SteamLocal_SetFolder(folder.path.c_str());
        PuxSprigStartVM(nullptr);
        // The script state starts with an empty `calls` text; each receiving function appends its
        // arguments separated by spaces and ends the entry with "|", and countRows and the tests'
        // expected strings rely on that shape.
        exec("calls <- \"\"\n"
             "function _receiveAchievement(name, desc, total, progress) {\n"
             "  calls += \"ach \" + name + \" \" + desc + \" \" + total + \" \" + progress + \"|\" }\n"
             "function _receiveUpdateAchievement(name, unlocked, value) {\n"
             "  calls += \"upd \" + name + \" \" + unlocked + \" \" + value + \"|\" }\n"
             "function receiveLeaderboard(name, rows) {\n"
             "  calls += \"board \" + name + \"|\"\n"
             "  foreach (local row in rows) {\n"
             "    calls += \"\" + row.rank + \" \" + row.player + \" \" + row.sid + \" \" + row.score + \" "
             "\" + row.level\n"
             "    calls += \" \" + row.extra1 + \" \" + row.extra2 + \" \" + row.extra3 + \" \" + row.extra4 "
             "+ \"|\"\n"
             "  }\n"
             "}\n");
    }

    // Pending saves are waited for before the file preferences are removed, and the script host
    // and Steam are stopped before the log listener goes.
    void TearDown() override {
        PuxSprigStopVM();
        SteamAPI_Shutdown();
        SteamLocal_SetFolder(nullptr);
        PuxLogSetListener(nullptr);
        service->waitUntilIdle();
        PuxRemoveFilePreferences();
        SaveFolderTest::TearDown();
    }

    // Runs the source in the script host started by SetUp and hands back the value it returns.
    Sprig::Value exec(const std::string& source) {
        return PuxSprigExecString(nullptr, source.c_str(), false, false, "test", 1);
    }

    // The calls recorded since the last look, and a fresh record.
    std::string takeCalls() {
        // A null text (no value to show) is read as the empty string rather than passed to
        // std::string.
        const char* text = Sprig::valueText(exec("return calls"));
        std::string calls = text != nullptr ? text : "";
        // Resetting the record makes the next takeCalls see only what arrived after this one.
        exec("calls <- \"\"");
        return calls;
    }

    // `fields` is spliced inside the JSON object after the owner id, so it must be empty or start
    // with ", " (boardFields does).
    bool startSteam(const std::string& fields) {
        folder.write("SteamLocal.json",
                     "{\"appId\": 480, \"userId\": 76561197960265744, \"persona\": \"Me\", "
                     "\"ownerId\": 76561197960265744" +
                         fields + "}");
        return SteamAPI_Init();
    }

    SteamLocal::Account steamFile() {
        const std::string text = folder.read("SteamLocal.json");
        SteamLocal::Account account;
        // A file that fails to parse fails the test but still yields a default-constructed
        // account.
        EXPECT_TRUE(SteamLocal::parseAccount(text.data(), text.size(), account, nullptr));
        return account;
    }

    // A null desc leaves the key out; the assertion only fails on an error when a desc was given,
    // so definitions without one may be refused without failing the test.
    void define(const char* name, int32_t total, const char* stat = nullptr, const char* desc = "Described") {
        PuxDictionary* table = PuxNew<PuxDictionary>();
        if (desc != nullptr) table->set(text("desc"), text(desc));
        if (stat != nullptr) table->set(text("stat"), text(stat));
        table->set(text("total"), PuxNumberWithInt(total));
        PuxObject* status = registerAchievement(text(name), table);
        ASSERT_FALSE(PuxIsError(status) && desc != nullptr);
    }

    void mark(const char* name, const char* item = nullptr) {
        // A null item is passed through as null rather than as an empty text.
        queueAchievementUpdate(text(name), item != nullptr ? text(item) : nullptr);
    }

    // The "achievements" dictionary as the enciphered "save.bin" holds it after the saves so far.
    PuxDictionary* savedAchievements() {
        // Waiting first lets queued saves reach "save.bin"; a separate store then reads the file
        // with storage mode 1.
        service->waitUntilIdle();
        PuxFilePreferences saved("save.bin");
        saved.setStorageMode(1);
        PuxDictionary* stored = saved.getObject("achievements", nullptr);
        return stored != nullptr ? PuxDictionaryWithDictionary(stored) : nullptr;
    }

    int32_t savedCount(const char* name) {
        PuxDictionary* stored = savedAchievements();
        // -99 stands for both a missing dictionary and a missing key, so neither can be taken for
        // a saved count of zero.
        return stored != nullptr ? stored->intForKey(name, -99) : -99;
    }
};
