// The foundation's start-up objects and string-key constants exist before main: this program's
// main records what the start-up made before it touches anything else, and the tests then check
// that record against the objects' own accessors, and that the objects stay immortal.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxStartup.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxStringKeys.h"
#include "tests/support/StringKeyEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A snapshot of one string key as it stood before main: the pointer, the hash word and the
// reference-count word. Later lookups therefore cannot change what the tests check.
struct KeyAtMain {
    PuxString* string;
    uint64_t hash;
    uint32_t countWord;
};

// What existed when main began.
struct AtMain {
    std::vector<PuxStartupRecord> records;
    std::vector<KeyAtMain> keys;
};
AtMain atMain;

// Copies the start-up record array and, for each string-key entry, reads the variable the entry
// points to. A null variable records 0 for the hash and the count, so the test reports it instead
// of crashing.
void recordWhatExists() {
    int32_t count = 0;
    const PuxStartupRecord* records = PuxStartupRecords(&count);
    atMain.records.assign(records, records + count);
    for (const StringKeyEntry& entry : StringKeyEntries) {
        PuxString* string = *entry.variable;
        atMain.keys.push_back(KeyAtMain{string, string != nullptr ? string->hashValue.load() : 0,
                                        string != nullptr ? string->refCount.load() : 0});
    }
}

// Finds a step by a linear search on its name. An unknown name adds a failure and returns null, so
// the caller's comparison fails as well.
const void* recorded(const char* name) {
    for (const PuxStartupRecord& record : atMain.records) {
        if (std::string(record.name) == name) return record.object;
    }
    ADD_FAILURE() << "no start-up step " << name;
    return nullptr;
}

class StartupTest : public ::testing::Test {
protected:
    // Each test gets an autorelease pool on its thread, and everything is drained at the end;
    // EverythingStaysImmortal autoreleases into this pool.
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

TEST_F(StartupTest, EveryStepRanInItsOrderBeforeMain) {
    const std::vector<std::string> expected = {
        "PuxNullObject",     "live-object table", "PuxEmptyString",
        "integer 0",         "integer 1",         "integer -1",
        "float 0",           "float 1",           "float -1",
        "status [ok]",       "status [error]",    "status [done]",
        "status [handled]",  "status [passed]",   "status [break]",
        "status [continue]", "status [abort]",    "log-category array",
        "PuxProfiler",       "macro table",       "string-key constants",
    };
    std::vector<std::string> names;
    for (const PuxStartupRecord& record : atMain.records)
        names.push_back(record.name);
    // Names are compared as a whole vector, so the order of the 21 steps is checked as well as
    // their set.
    EXPECT_EQ(names, expected);
    // Asking again makes nothing new.
    PuxStartupMakeObjects();
    // Calling PuxStartupMakeObjects again must leave the record count at 21, with nothing
    // appended.
    int32_t count = 0;
    PuxStartupRecords(&count);
    EXPECT_EQ(count, int32_t(expected.size()));
}

TEST_F(StartupTest, TheRecordedObjectsAreTheSharedOnes) {
    // Pairs each recorded step name with the accessor that must hand out the same object.
    struct Shared {
        const char* name;
        PuxObject* object;
    } shared[] = {
        {"PuxNullObject", PuxNull()},
        {"PuxEmptyString", PuxEmptyString()},
        {"integer 0", PuxNumberWithInt(0)},
        {"integer 1", PuxNumberWithInt(1)},
        {"integer -1", PuxNumberWithInt(-1)},
        {"float 0", PuxNumberWithFloat(0.0f)},
        {"float 1", PuxNumberWithFloat(1.0f)},
        {"float -1", PuxNumberWithFloat(-1.0f)},
        {"status [ok]", PuxErrorFromStatus(PuxStatusOk)},
        {"status [error]", PuxErrorFromStatus(PuxStatusError)},
        {"status [done]", PuxErrorFromStatus(PuxStatusDone)},
        {"status [handled]", PuxErrorFromStatus(PuxStatusHandled)},
        {"status [passed]", PuxErrorFromStatus(PuxStatusPassed)},
        {"status [break]", PuxErrorFromStatus(PuxStatusBreak)},
        {"status [continue]", PuxErrorFromStatus(PuxStatusContinue)},
        {"status [abort]", PuxErrorFromStatus(PuxStatusAbort)},
    };
    for (const Shared& s : shared) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(s.object, nullptr);
        EXPECT_EQ(recorded(s.name), s.object);
        EXPECT_TRUE(s.object->isImmortal());
        // An immortal object reports a retain count of 1 however it is used.
        EXPECT_EQ(s.object->retainCount(), 1u);
    }
    EXPECT_EQ(PuxNull()->typeId(), uint32_t(PuxTypeNullObject));
    EXPECT_EQ(PuxEmptyString()->length, 0);
    EXPECT_EQ(PuxNumberWithInt(-1)->intValue(), -1);
    EXPECT_TRUE(PuxNumberWithFloat(1.0f)->isFloatNumber());
    // The loop visits every status value from PuxStatusOk through PuxStatusAbort. Each shared
    // error carries its own status, error code −1 and no message.
    for (puxstatus status = PuxStatusOk; status <= PuxStatusAbort; status++) {
        _PuxError_class* error = PuxErrorFromStatus(status);
        EXPECT_EQ(error->status, status);
        EXPECT_EQ(error->errorCode, -1);
        EXPECT_EQ(error->message, nullptr);
    }
}

TEST_F(StartupTest, TheTablesStartEmpty) {
    EXPECT_EQ(recorded("PuxProfiler"), PuxGetProfiler());
    const char* const slotNames[] = {"Rendering", "Display", "Scripts", "Updates", "Script GC", "Savegame"};
    for (int32_t slot = 0; slot < PuxProfilerSlotCount; slot++) {
        EXPECT_STREQ(PuxGetProfiler()->name[slot], slotNames[slot]);
        EXPECT_FALSE(PuxGetProfiler()->active[slot]);
    }
    EXPECT_EQ(PuxMacroCount(), 0);
    EXPECT_TRUE(PuxLiveObjectsTable().empty());
    int32_t categories = 0;
    // The callback reaches the counter through its void* argument and adds one for each category.
    PuxLogForEachCategory([](PuxLogCategory*, void* count) { (*static_cast<int32_t*>(count))++; },
                          &categories);
    EXPECT_EQ(categories, 0);
}

TEST_F(StartupTest, EveryStringKeyExistedBeforeMain) {
    ASSERT_EQ(atMain.keys.size(), std::size(StringKeyEntries));
    // Keys were recorded in StringKeyEntries order, so index i of both refers to the same key.
    for (size_t i = 0; i < atMain.keys.size(); i++) {
        const StringKeyEntry& entry = StringKeyEntries[i];
        const KeyAtMain& key = atMain.keys[i];
        SCOPED_TRACE(entry.text);
        ASSERT_NE(key.string, nullptr);
        EXPECT_EQ(*entry.variable, key.string);
        EXPECT_STREQ(key.string->cString(), entry.text);
        // Made as the text alone: the hash waits for the first lookup.
        EXPECT_EQ(key.hash, 0u);
        // The immortal flag is a bit of the count word, tested here on the snapshot taken before
        // main.
        EXPECT_TRUE((key.countWord & PuxImmortalFlag) != 0);
    }
}

TEST_F(StartupTest, EverythingStaysImmortal) {
    std::vector<PuxObject*> objects = {PuxNull(), PuxEmptyString()};
    for (int32_t value : {0, 1, -1}) {
        objects.push_back(PuxNumberWithInt(value));
        objects.push_back(PuxNumberWithFloat(float(value)));
    }
    for (puxstatus status = PuxStatusOk; status <= PuxStatusAbort; status++)
        objects.push_back(PuxErrorFromStatus(status));
    for (const StringKeyEntry& entry : StringKeyEntries)
        objects.push_back(*entry.variable);

    // Tracking on: immortal objects still never enter the tracker.
    PuxLiveObjectsSetEnabled(true, true);
    std::vector<uint32_t> words;
    for (PuxObject* object : objects)
        words.push_back(object->refCount.load());
    // Each round does one retain, one autorelease and two releases. That is more releases than
    // retains, and only an immortal object comes through it with its count word unchanged.
    for (int round = 0; round < 100; round++) {
        for (PuxObject* object : objects) {
            PuxRetain(object);
            PuxAutorelease(object);
            PuxRelease(object);
            PuxRelease(object);
        }
    }
    // Draining runs the deferred releases; the pool is then set up again so TearDown drains a live
    // pool.
    PuxAutoreleasePoolDrainAll();
    PuxAutoreleasePoolSetUpThread();
    // The table is copied while tracking is still on, so an immortal object that had been tracked
    // would show up in it.
    PuxLiveObjectTable table = PuxLiveObjectsTable();
    PuxLiveObjectsSetEnabled(false, true);
    for (size_t i = 0; i < objects.size(); i++) {
        EXPECT_EQ(objects[i]->refCount.load(), words[i]) << i;
        EXPECT_TRUE(objects[i]->isImmortal()) << i;
        EXPECT_EQ(table.count(objects[i]), 0u) << i;
    }
    // Still the same shared objects afterwards.
    EXPECT_EQ(recorded("PuxNullObject"), PuxNull());
    EXPECT_EQ(recorded("integer 1"), PuxNumberWithInt(1));
    EXPECT_EQ(atMain.keys.front().string, *StringKeyEntries[0].variable);
}

} // namespace

// A custom main lets recordWhatExists run before InitGoogleTest, so gtest's own start cannot
// create or look up anything first.
int main(int argc, char** argv) {
    // First of all, before any test or gtest itself touches the foundation.
    recordWhatExists();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
