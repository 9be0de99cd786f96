// The string-key constants: each variable holds its own text, all are distinct immortal strings,
// and their hashes match those of any string with the same text, so they find dictionary entries
// made from ordinary strings. That they exist before main is checked in the start-up suite.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxStringKeys.h"
#include "tests/support/StringKeyEntries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Key = StringKeyEntry;
const auto& keys = StringKeyEntries;

class StringKeysTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

TEST_F(StringKeysTest, EachConstantIsAnImmortalStringOfItsText) {
    std::set<std::string> texts;
    std::set<PuxString*> strings;
    for (const Key& key : keys) {
        SCOPED_TRACE(key.text);
        PuxString* string = *key.variable;
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(string->type, uint32_t(PuxTypeString));
        EXPECT_STREQ(string->cString(), key.text);
        EXPECT_EQ(string->length, int32_t(std::strlen(key.text)));
        EXPECT_TRUE(string->isImmortal());
        texts.insert(key.text);
        strings.insert(string);
    }
    EXPECT_EQ(texts.size(), std::size(keys));
    EXPECT_EQ(strings.size(), std::size(keys));
    // Upper and lower case are different keys.
    EXPECT_NE(PuxStringKey_UNKNOWN, PuxStringKey_unknown);
}

TEST_F(StringKeysTest, MakingAgainChangesNothing) {
    std::vector<PuxString*> before;
    for (const Key& key : keys)
        before.push_back(*key.variable);
    PuxStringKeysMake();
    for (size_t i = 0; i < std::size(keys); i++)
        EXPECT_EQ(*keys[i].variable, before[i]) << keys[i].text;
}

TEST_F(StringKeysTest, HashesMatchOrdinaryStringsFromAnyThread) {
    std::vector<uint64_t> expected;
    for (const Key& key : keys)
        expected.push_back(PuxNew<PuxString>(key.text)->hash());
    // Several threads fill in the lazy hashes at once; all see the same values.
    std::vector<std::thread> threads;
    std::vector<std::vector<uint64_t>> seen(4);
    for (auto& hashes : seen) {
        threads.emplace_back([&hashes] {
            for (const Key& key : keys)
                hashes.push_back((*key.variable)->hash());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& hashes : seen)
        EXPECT_EQ(hashes, expected);
    for (size_t i = 0; i < std::size(keys); i++)
        EXPECT_EQ((*keys[i].variable)->hashValue.load(), expected[i]) << keys[i].text;
}

TEST_F(StringKeysTest, CountingLeavesThemAlone) {
    for (const Key& key : keys) {
        PuxString* string = *key.variable;
        const uint32_t word = string->refCount.load();
        PuxRetain(string);
        PuxAutorelease(string);
        PuxRelease(string);
        PuxRelease(string);
        PuxAutoreleasePoolDrain();
        EXPECT_EQ(string->refCount.load(), word) << key.text;
        EXPECT_EQ(string->autoreleaseCount.load(), 0) << key.text;
        EXPECT_STREQ(string->cString(), key.text);
    }
}

} // namespace
