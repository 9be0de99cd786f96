// The fixture of the script heap tests: an autorelease pool, a recording application for logged
// errors, a fresh registry, a current string table and a captured VM print handler. Tear-down
// frees whatever a test left on the heap, so every test starts and ends with an empty heap.
#pragma once

#include "sprig/vm/SprigPrint.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigValue.h"
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>

class SprigHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        Sprig::resetLiveObjects();
        strings = new Sprig::StringTable;
        Sprig::setCurrentStringTable(strings);
        printed().clear();
        Sprig::setVMPrintHandler([](const char* text) { printed() += text; });
    }

    void TearDown() override {
        destroyLiveObjects();
        delete strings;
        Sprig::setVMPrintHandler(nullptr);
        Sprig::objectTraceLevel = 0;
        PuxAutoreleasePoolDrainAll();
        EXPECT_TRUE(app.errors.empty()) << "unexpected logged error: " << app.errors.front();
    }

    // Frees every registered object, the way a collection with no roots would.
    static void destroyLiveObjects() {
        while (Sprig::liveObjectCount() > 0) {
            Sprig::RefCounted::destroy(Sprig::liveObjectList()[Sprig::liveObjectCount() - 1]);
        }
    }

    static std::string& printed() {
        static std::string text;
        return text;
    }

    static Sprig::Value key(const char* text) { return Sprig::Value::makeString(Sprig::internString(text)); }

    RecordingApp app;
    Sprig::StringTable* strings = nullptr;
};
