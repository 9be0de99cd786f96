// Everything GameRegisterNatives registers, accounted for registration by registration: the six
// families in their order with their counts, the thread family's names, the names the game
// family registers twice and the host's name it replaces.
#include "tests/sprig/vm/PuxSprigHostTest.h"

#include "game/bindings/GameRegisterNatives.h"

#include "sprig/vm/SprigNativeRegistration.h"

#include "engine/foundation/PuxGraphicsServices.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct RegCountEntry {
    int32_t family;
    std::string name;
    bool appended;
};

// The family whose registrar runs; -1 outside the six.
int32_t regCountFamily = -1;
std::vector<RegCountEntry> regCountLog;

void regCountObserve(const char* name, bool appended) {
    if (regCountFamily >= 0) regCountLog.push_back({regCountFamily, name, appended});
}

// Each default family behind a registrar that marks which family is registering.
template <int32_t Index>
void regCountRegistrar(Sprig::SprigVM* vm) {
    regCountFamily = Index;
    GameDefaultNativeFamilies()[Index].registrar(vm);
    regCountFamily = -1;
}

const GameNativeFamily regCountFamilies[] = {
    {"thread", regCountRegistrar<0>}, {"image", regCountRegistrar<1>}, {"map", regCountRegistrar<2>},
    {"sound", regCountRegistrar<3>},  {"game", regCountRegistrar<4>},  {"entity", regCountRegistrar<5>},
};

class RegCountTest : public PuxSprigHostTest {
protected:
    void SetUp() override {
        regCountLog.clear();
        PuxAutoreleasePoolSetUpThread();
        PuxSetDebugConsole(&console);
        PuxSetScreenMetrics(&metrics);
        metrics.design = PuxPoint(1280, 720);
        ASSERT_EQ(GameDefaultNativeFamilies().size(), std::size(regCountFamilies));
        GameSetNativeFamilies(regCountFamilies);
        Sprig::setNativeRegistrationObserver(regCountObserve);
        PuxSprigStartVM(GameRegisterNatives);
        Sprig::setNativeRegistrationObserver(nullptr);
    }

    void TearDown() override {
        Sprig::setNativeRegistrationObserver(nullptr);
        PuxSprigHostTest::TearDown();
        GameSetNativeFamilies({});
        PuxSetScreenMetrics(nullptr);
    }

    PuxRecordingScreenMetrics metrics;
};

TEST_F(RegCountTest, EveryFamilyRegistersItsCountInOrder) {
    ASSERT_EQ(regCountLog.size(), 236u);
    // The log runs family by family: 11, 45, 52, 16, 55, 57.
    const size_t expected[] = {11, 45, 52, 16, 55, 57};
    std::vector<size_t> counts(std::size(expected), 0);
    int32_t last = 0;
    for (const RegCountEntry& entry : regCountLog) {
        EXPECT_GE(entry.family, last) << entry.name;
        last = entry.family;
        counts[size_t(entry.family)]++;
    }
    for (size_t i = 0; i < std::size(expected); i++)
        EXPECT_EQ(counts[i], expected[i]) << regCountFamilies[i].name;

    std::vector<std::string> thread;
    for (const RegCountEntry& entry : regCountLog)
        if (entry.family == 0) thread.push_back(entry.name);
    EXPECT_EQ(thread, (std::vector<std::string>{"breakwhilesound", "breakwhilewalking", "breakwhileinputoff",
                                                "breakwhilequibing", "breakwhilecamera", "breakuntilevent",
                                                "triggerevent", "getuserdata", "gameprop", "quitgame",
                                                "_restartgame"}));
}

TEST_F(RegCountTest, OnlyTheGameFamilyRepeatsNamesAndOnlyInputStateWasTheHosts) {
    // Per family, the names seen more than once; across all, the first registrations that
    // found their name already there.
    std::map<int32_t, std::set<std::string>> repeated;
    std::map<int32_t, std::set<std::string>> names;
    std::set<std::string> seen;
    std::set<std::string> replacedEarlier;
    for (const RegCountEntry& entry : regCountLog) {
        if (!names[entry.family].insert(entry.name).second) {
            repeated[entry.family].insert(entry.name);
            // A repeat replaces itself in place: no new entry, no probe.
            EXPECT_FALSE(entry.appended) << entry.name;
        } else if (!seen.insert(entry.name).second) {
            ADD_FAILURE() << entry.name << " is registered by two families";
        } else if (!entry.appended) {
            replacedEarlier.insert(entry.name);
        }
    }
    EXPECT_EQ(repeated, (std::map<int32_t, std::set<std::string>>{{4, {"getLanguage", "isPreloading"}}}));
    EXPECT_EQ(names[4].size(), 53u);
    EXPECT_EQ(replacedEarlier, std::set<std::string>{"inputState"});
    EXPECT_EQ(seen.size(), 234u);
}

} // namespace
