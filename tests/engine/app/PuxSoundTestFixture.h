// Shared set-up of the sound service's tests: the null output, the fixture pack that the build
// makes with soundbank and puxpack opened through the pack loader (so banks stream from it), the
// launch's id ranges, and the messages that reach the application and the log listener. Every
// test ends with the service shut down and the preferences it set removed.
#pragma once

#include "tests/support/RecordingApp.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include "sys/fmod/FmodCore.h"
#include "sys/fmod/FmodStandIn.h"
#include "sys/fmod/FmodStudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::string>& heardSoundLogs() {
    static std::vector<std::string> heard;
    return heard;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("GLOAMRUN_SOUND_OUTPUT", "null", 1);
        FmodStandIn_SetLogFunction([](const char*) {});
        PuxAutoreleasePoolSetUpThread();
        PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
        PuxResetPackFiles();
        PuxSetHotloadFolders(nullptr);
        PuxInstallPackResourceLoader();
        PuxResetSearchPaths();
        const std::string pack = GLOAMRUN_SOUND_PACK;
        PuxAddSearchPathCString(pack.substr(0, pack.rfind('/')).c_str());
        PuxSetCurrentLanguage(nullptr);
        ASSERT_FALSE(PuxIsError(PuxOpenPackFileNamed("Gloamrun.puxpack1", false)));
        heardSoundLogs().clear();
        PuxLogSetListener([](int32_t, const char* text) { heardSoundLogs().emplace_back(text); });
        PuxSetSoundIdRanges({3000000, 2147483647, 3000000}, {20000000, 29999999, 20000000});
    }

    void TearDown() override {
        PuxShutdownSound();
        PuxSoundLogLevel(0);
        PuxSetSoundEventWarnings(true);
        for (const char* key : {"soundLogLevel", "streamSounds", "FMODMaxChannels", "fmod_liveupdate"})
            PuxPublicPreferences()->removeKey(key);
        FmodStandIn_SetCreateFailure(FMOD_OK);
        PuxLogSetListener(nullptr);
        PuxResetPackFiles();
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
        PuxAutoreleasePoolDrainAll();
    }

    // Started with the "master" bank in slot 1.
    void startWithMaster() {
        ASSERT_EQ(PuxInitSound(true), 0);
        ASSERT_EQ(PuxLoadSoundBankNamed("master", 0), 1u);
        ASSERT_TRUE(PuxIsSoundAvailable());
    }

    int32_t play(const char* path, bool persistent = true) {
        return PuxPlaySoundEventDefault(PuxSoundEventIdNamed(path), persistent);
    }

    void update(int times = 1) {
        for (int i = 0; i < times; ++i)
            PuxUpdateSound();
    }

    // Whether a warning or a listener message holds the text.
    bool heard(const std::string& text) const {
        for (const std::vector<std::string>* list : {&app.warnings, &std::as_const(heardSoundLogs())})
            for (const std::string& line : *list)
                if (line.find(text) != std::string::npos) return true;
        return false;
    }

    RecordingApp app;
};
