// The in-memory public preference store and the installer that replaces it.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPreferences.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

namespace {

// Each test sets up the thread's autorelease pool first and drains it last.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        // The installed store is cleared before the drain, so a store a test installs, such as the
        // stack object below, is never left in place after that test ends.
        PuxSetPublicPreferences(nullptr);
        PuxAutoreleasePoolDrainAll();
    }
};

TEST_F(PreferencesTest, DefaultStoreKeepsTextsUntilRemoved) {
    PuxPreferences* store = PuxPublicPreferences();
    ASSERT_NE(store, nullptr);
    const char* key = "test/memory-store";
    PuxString* fallback = PuxNew<PuxString>("fallback");
    // A missing key hands back the very fallback pointer, and a null fallback gives null.
    EXPECT_EQ(store->getString(key, fallback), fallback);
    EXPECT_EQ(store->getString(key, nullptr), nullptr);

    PuxString* stored = PuxNew<PuxString>("a,b,");
    EXPECT_EQ(store->setString(key, stored), stored);
    PuxString* read = store->getString(key, fallback);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->cString(), "a,b,");

    // An empty text is kept as a value and read back as "", not treated as a removal.
    store->setString(key, PuxNew<PuxString>(""));
    read = store->getString(key, fallback);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->cString(), "");

    // Setting null removes the key, so reads fall back again; a null key reads as missing too.
    EXPECT_EQ(store->setString(key, nullptr), nullptr);
    EXPECT_EQ(store->getString(key, fallback), fallback);
    EXPECT_EQ(store->getString(nullptr, fallback), fallback);
}

// Keeps nothing; it only gives the installer an object whose identity the test can compare.
class FixedPreferences : public PuxPreferences {
public:
    PuxString* getString(const char*, PuxString* defaultValue) override { return defaultValue; }
    PuxString* setString(const char*, PuxString* value) override { return value; }
};

TEST_F(PreferencesTest, InstalledStoreReplacesTheDefaultUntilCleared) {
    // Taken before installing, so the last check proves that clearing brings back this same
    // default object.
    PuxPreferences* fallbackStore = PuxPublicPreferences();
    FixedPreferences installed;
    PuxSetPublicPreferences(&installed);
    EXPECT_EQ(PuxPublicPreferences(), &installed);
    PuxSetPublicPreferences(nullptr);
    EXPECT_EQ(PuxPublicPreferences(), fallbackStore);
}

} // namespace
