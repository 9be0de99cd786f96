// The fixture of the save-data and preference suites: a temporary save folder, a service of the
// test's own with hooks that record what ran and on which thread, a recording application for the
// logged errors, and test key records that stand in for the built-in ones.
#pragma once

#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingHooks : public PuxSaveDataHooks {
public:
    struct Call {
        std::string what;
        std::thread::id thread;
    };
    void saveDataBegan() override { record("began"); }
    void saveDataSucceeded() override { record("succeeded"); }
    void saveDataFailed() override { record("failed"); }
    std::vector<Call> taken() {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(calls, {});
    }

private:
    void record(const char* what) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back({what, std::this_thread::get_id()});
    }
    std::mutex lock;
    std::vector<Call> calls;
};

inline PuxCipherKey TestKeyRecord(uint8_t first) {
    PuxCipherKey key{};
    for (int index = 0; index < 16; ++index)
        key.bytes[index] = uint8_t(first + index * 13);
    key.bytes[PuxCipherKeyModeIndex] = 2;
    return key;
}

// The key record as the independent reader takes it: 32 hex digits.
inline std::string KeyRecordHex(const PuxCipherKey& key) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : key.bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Runs the independent reader of tests/tools/savefiles.py; its standard output, and its exit
// status through status.
inline std::string RunSaveFilesReader(const std::string& arguments, int* status) {
    const std::string command =
        std::string("python3 ") + GLOAMRUN_SAVEFILES_READER + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[512];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        ASSERT_FALSE(folder.path.empty());
        // A logged error is shown and taken, as the application's alert does.
        app.errorAnswer = PuxStatusHandled;
        PuxSetSaveFolder(PuxNew<PuxString>(folder.path.c_str()));
        service = new PuxSaveData(&hooks);
        PuxSetSharedSaveData(service);
        first = TestKeyRecord(3);
        second = TestKeyRecord(101);
        PuxSetBuiltInCipherKey(0, &first);
        PuxSetBuiltInCipherKey(1, &second);
    }
    void TearDown() override {
        PuxSetSharedSaveData(nullptr);
        delete service;
        PuxSetSaveFolder(nullptr);
        PuxSetBuiltInCipherKey(0, nullptr);
        PuxSetBuiltInCipherKey(1, nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    PuxString* text(const char* value) { return PuxNew<PuxString>(value); }
    bool exists(const std::string& name) { return PuxFileExists((folder / name).c_str()); }

    TemporaryFolder folder;
    RecordingApp app;
    RecordingHooks hooks;
    PuxSaveData* service = nullptr;
    PuxCipherKey first{};
    PuxCipherKey second{};
};
