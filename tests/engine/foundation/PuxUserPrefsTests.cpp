// The in-memory preference stores (group paths, change tracking, the typed setters and getters)
// and the installers that replace them.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <gtest/gtest.h>

namespace {

// Each test sets up the thread's autorelease pool first. TearDown clears the installed stores
// before resetting because tests install local objects already destroyed by then; after clearing,
// the getters return the default stores, which are reset so one test's keys, such as g/shared, do
// not reach the next. The pool is drained last.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        PuxSetPublicPreferences(nullptr);
        PuxSetPrivatePreferences(nullptr);
        PuxPublicPreferences()->reset();
        PuxPrivatePreferences()->reset();
        PuxAutoreleasePoolDrainAll();
    }
};

TEST_F(PreferencesTest, DefaultStoreKeepsTextsUntilRemoved) {
    PuxUserPrefs* store = PuxPublicPreferences();
    ASSERT_NE(store, nullptr);
    const char* key = "test/memory-store";
    PuxString* fallback = PuxNew<PuxString>("fallback");
    // A missing key returns the caller's default pointer itself, and a null default gives null.
    EXPECT_EQ(store->getString(key, fallback), fallback);
    EXPECT_EQ(store->getString(key, nullptr), nullptr);

    PuxString* stored = PuxNew<PuxString>("a,b,");
    // setString returns the value it was given.
    EXPECT_EQ(store->setString(key, stored), stored);
    PuxString* read = store->getString(key, fallback);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->cString(), "a,b,");
    EXPECT_STREQ(store->getCString(key, "none"), "a,b,");
    EXPECT_STREQ(store->getCString("test/missing", "none"), "none");

    // An empty string is a stored value, distinct from a missing key.
    store->setString(key, PuxNew<PuxString>(""));
    read = store->getString(key, fallback);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->cString(), "");

    // Setting null removes the key, so the default comes back; a null key reads as missing.
    EXPECT_EQ(store->setString(key, nullptr), nullptr);
    EXPECT_EQ(store->getString(key, fallback), fallback);
    EXPECT_EQ(store->getString(nullptr, fallback), fallback);
}

// Overrides only the two string calls; it serves as an installable store told apart from the
// default by its address.
class FixedPreferences : public PuxUserPrefs {
public:
    PuxString* getString(const char*, PuxString* defaultValue) override { return defaultValue; }
    PuxString* setString(const char*, PuxString* value) override { return value; }
};

TEST_F(PreferencesTest, InstalledStoreReplacesTheDefaultUntilCleared) {
    PuxUserPrefs* fallbackStore = PuxPublicPreferences();
    FixedPreferences installed;
    // Installing replaces what PuxPublicPreferences returns, and passing null brings back the same
    // default object seen before.
    PuxSetPublicPreferences(&installed);
    EXPECT_EQ(PuxPublicPreferences(), &installed);
    PuxSetPublicPreferences(nullptr);
    EXPECT_EQ(PuxPublicPreferences(), fallbackStore);
}

TEST_F(PreferencesTest, PathsNameAGroupAndAKey) {
    PuxUserPrefs store;
    store.setInt("video/width", 1280);
    store.setString("video/mode/name", PuxNew<PuxString>("window"));
    store.setInt("top", 3);
    EXPECT_TRUE(store.hasKey("video/width"));
    EXPECT_TRUE(store.hasKey("top"));
    // A group is itself a top-level value.
    EXPECT_TRUE(store.hasKey("video"));
    EXPECT_FALSE(store.hasKey("audio/width"));
    EXPECT_FALSE(store.hasKey("width"));
    EXPECT_FALSE(store.hasKey(nullptr));

    // Only the first '/' splits: the rest is the key name inside the group.
    PuxObject* group = store.getValue("video", nullptr);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->typeId(), PuxTypeDictionary);
    // The group holds width and mode/name, so its count is 2.
    EXPECT_EQ(static_cast<PuxDictionary*>(group)->count(), 2);
    EXPECT_STREQ(store.getString("video/mode/name", nullptr)->cString(), "window");

    // A top-level value is not a group: nothing is stored beneath it.
    store.setInt("top/inner", 1);
    EXPECT_FALSE(store.hasKey("top/inner"));
    // The refused nested set leaves the top-level integer as it was.
    EXPECT_EQ(store.getInt("top", 0), 3);
}

TEST_F(PreferencesTest, TypedGettersAndDefaults) {
    PuxUserPrefs store;
    store.setInt("g/int", 7);
    store.setFloat("g/float", 2.5f);
    store.setString("g/text", PuxNew<PuxString>("12"));
    store.setPoint("g/point", PuxPoint{1, 2});
    EXPECT_EQ(store.getInt("g/int", 0), 7);
    // getInt truncates the float 2.5 to 2 and parses the text "12"; a point has no integer
    // reading, so the default comes back.
    EXPECT_EQ(store.getInt("g/float", 0), 2);
    EXPECT_EQ(store.getInt("g/text", 0), 12);
    EXPECT_EQ(store.getInt("g/point", -1), -1);
    EXPECT_EQ(store.getInt("g/missing", -1), -1);
    PuxObject* number = store.getValue("g/float", nullptr);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isFloatNumber());
    EXPECT_EQ(store.getValue("g/point", nullptr)->typeId(), PuxTypePointObject);
    PuxString* fallback = PuxNew<PuxString>("fallback");
    // getString gives only strings.
    EXPECT_EQ(store.getString("g/int", fallback), fallback);
    // getValue returns any stored object, and the default only for a missing key.
    EXPECT_EQ(store.getValue("g/missing", fallback), fallback);
}

TEST_F(PreferencesTest, CStringsGiveNumbersAsTheirText) {
    PuxUserPrefs store;
    store.setInt("g/int", -42);
    store.setFloat("g/float", 2.5f);
    store.setString("g/text", PuxNew<PuxString>("word"));
    store.setPoint("g/point", PuxPoint{1, 2});
    store.setInt("top", 7);
    // Numbers come back as their text, a string as itself, and a point or a missing key as the
    // default.
    const std::pair<const char*, const char*> cases[] = {
        {"g/int", "-42"}, {"g/float", "2.5"},      {"g/text", "word"},
        {"top", "7"},     {"g/point", "fallback"}, {"g/missing", "fallback"},
    };
    for (const auto& [key, text] : cases) {
        const char* read = store.getCString(key, "fallback");
        ASSERT_NE(read, nullptr) << key;
        EXPECT_STREQ(read, text) << key;
    }
    // The text is the dictionary string getter's.
    PuxDictionary* values = PuxNew<PuxDictionary>();
    values->setFloatForKey("float", 2.5f);
    EXPECT_STREQ(store.getCString("g/float", nullptr), values->stringForKey("float", nullptr)->cString());
}

TEST_F(PreferencesTest, BooleansAndFloatsReadNumbersAndNumberText) {
    PuxUserPrefs store;
    store.setInt("g/one", 1);
    store.setInt("g/zero", 0);
    store.setFloat("g/half", 0.5f);
    store.setFloat("g/float", 2.5f);
    store.setString("g/text", PuxNew<PuxString>("3.25"));
    store.setString("g/word", PuxNew<PuxString>("yes"));
    store.setPoint("g/point", PuxPoint{1, 2});
    // A boolean is the integer reading: 0.5 truncates to 0, and text without digits reads 0.
    EXPECT_TRUE(store.getBool("g/one", false));
    EXPECT_FALSE(store.getBool("g/zero", true));
    EXPECT_FALSE(store.getBool("g/half", true));
    EXPECT_TRUE(store.getBool("g/text", false));
    EXPECT_FALSE(store.getBool("g/word", true));
    // A point and a missing key both give the supplied default, here true.
    EXPECT_TRUE(store.getBool("g/point", true));
    EXPECT_TRUE(store.getBool("g/missing", true));
    EXPECT_FLOAT_EQ(store.getFloat("g/float", 0), 2.5f);
    // getFloat widens the integer 1 and parses "3.25" from text.
    EXPECT_FLOAT_EQ(store.getFloat("g/one", 0), 1.0f);
    EXPECT_FLOAT_EQ(store.getFloat("g/text", 0), 3.25f);
    EXPECT_FLOAT_EQ(store.getFloat("g/point", -1), -1.0f);
    EXPECT_FLOAT_EQ(store.getFloat("g/missing", -1), -1.0f);
}

TEST_F(PreferencesTest, OnlyRealChangesMarkTheStore) {
    PuxUserPrefs store;
    struct Step {
        const char* what;
        void (*change)(PuxUserPrefs&);
        bool changes;
    };
    const Step steps[] = {
        {"first int", [](PuxUserPrefs& s) { s.setInt("g/i", 1); }, true},
        {"same int", [](PuxUserPrefs& s) { s.setInt("g/i", 1); }, false},
        {"int as float", [](PuxUserPrefs& s) { s.setFloat("g/i", 1.0f); }, true},
        {"same float", [](PuxUserPrefs& s) { s.setFloat("g/i", 1.0f); }, false},
        {"text", [](PuxUserPrefs& s) { s.setString("g/t", PuxNew<PuxString>("a")); }, true},
        {"same text", [](PuxUserPrefs& s) { s.setString("g/t", PuxNew<PuxString>("a")); }, false},
        {"point",
         [](PuxUserPrefs& s) {
             s.setPoint("g/p", PuxPoint{1, 2});
         },
         true},
        {"same point",
         [](PuxUserPrefs& s) {
             s.setPoint("g/p", PuxPoint{1, 2});
         },
         false},
        {"same value", [](PuxUserPrefs& s) { s.setValue("g/i", PuxNumberWithFloat(1.0f)); }, false},
        {"object", [](PuxUserPrefs& s) { s.setObject("g/i", PuxNumberWithFloat(1.0f)); }, true},
        {"remove", [](PuxUserPrefs& s) { s.removeKey("g/t"); }, true},
        {"remove missing", [](PuxUserPrefs& s) { s.removeKey("g/t"); }, false},
        {"null text", [](PuxUserPrefs& s) { s.setString("g/p", nullptr); }, true},
    };
    // After each step save(0) must succeed and clear the flag, so each step's changed() reflects
    // that step alone. A float 1.0 over an integer 1 counts as a change, setValue with an equal
    // float does not, setObject with that equal float does, removing a missing key does not, and
    // null text over the point removes it.
    for (const Step& step : steps) {
        step.change(store);
        EXPECT_EQ(store.changed(), step.changes) << step.what;
        EXPECT_TRUE(store.save(0));
        EXPECT_FALSE(store.changed());
    }
    // The null text in the last step removed the point.
    EXPECT_FALSE(store.hasKey("g/p"));
}

TEST_F(PreferencesTest, StoredValuesDoNotFollowTheCallersObjects) {
    PuxUserPrefs store;
    // mutableCopy(nullptr) starts an empty mutable string, which is changed after it is stored.
    PuxMutableString* text = PuxString::mutableCopy(nullptr);
    text->appendCString("before");
    store.setString("g/t", text);
    text->appendCString(" and after");
    // The store kept the text as it was when set, so the later append does not show.
    EXPECT_STREQ(store.getString("g/t", nullptr)->cString(), "before");

    // What a reader holds outlives a later change of the store.
    PuxString* held = store.getString("g/t", nullptr);
    store.setString("g/t", PuxNew<PuxString>("replaced"));
    store.reset();
    // The string read earlier still reads "before" after the replacement and reset, and reset
    // empties the store.
    EXPECT_STREQ(held->cString(), "before");
    EXPECT_FALSE(store.hasKey("g/t"));
}

TEST_F(PreferencesTest, PrivateStoreIsItsOwn) {
    // The public and private stores are separate: a key set in one is not seen in the other and
    // does not change its value.
    PuxPublicPreferences()->setInt("g/shared", 1);
    EXPECT_FALSE(PuxPrivatePreferences()->hasKey("g/shared"));
    PuxPrivatePreferences()->setInt("g/shared", 2);
    EXPECT_EQ(PuxPublicPreferences()->getInt("g/shared", 0), 1);

    PuxUserPrefs* fallbackStore = PuxPrivatePreferences();
    PuxUserPrefs installed;
    // Installing a private store changes only what PuxPrivatePreferences returns; clearing it
    // brings back the earlier default.
    PuxSetPrivatePreferences(&installed);
    EXPECT_EQ(PuxPrivatePreferences(), &installed);
    EXPECT_NE(PuxPublicPreferences(), &installed);
    PuxSetPrivatePreferences(nullptr);
    EXPECT_EQ(PuxPrivatePreferences(), fallbackStore);
}

} // namespace
