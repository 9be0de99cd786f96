// The fixture of the function-builder and opcode-list tests: an autorelease pool, an application
// that records logged errors, and a log listener that keeps every message, so that listings and
// compile errors (logged, since no compile is running) can be read back in order.
#pragma once

#include "sprig/compiler/SprigOpcodeList.h"
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class BuilderTest : public ::testing::Test {
protected:
    // Every thread of a test counts as the main thread, which the log listener needs.
    class App : public RecordingApp {
    public:
        bool isMainThread() override { return true; }
    };

    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        logged().clear();
        PuxLogSetListener([](int32_t level, const char* text) { logged().emplace_back(level, text); });
    }

    void TearDown() override {
        PuxLogSetListener(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    static std::vector<std::pair<int32_t, std::string>>& logged() {
        static std::vector<std::pair<int32_t, std::string>> messages;
        return messages;
    }

    // The information lines logged so far (listings and dumps).
    static std::vector<std::string> infoLines() {
        std::vector<std::string> lines;
        for (const auto& [level, text] : logged()) {
            if (level == PuxLogLevelInfo) lines.push_back(text);
        }
        return lines;
    }

    // The compile errors reported so far.
    std::vector<std::string> errors() const { return app.errors; }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    // The opcode words of a list, in order.
    static std::vector<uint32_t> words(const Sprig::OpcodeList& list) {
        std::vector<uint32_t> result;
        for (Sprig::Opcode* opcode : list.opcodes)
            result.push_back(opcode->word);
        return result;
    }

    // The texts of a list's opcodes, "" where there is none.
    static std::vector<std::string> texts(const Sprig::OpcodeList& list) {
        std::vector<std::string> result;
        for (Sprig::Opcode* opcode : list.opcodes)
            result.push_back(opcode->text != nullptr ? opcode->text->cString() : "");
        return result;
    }

    App app;
};
