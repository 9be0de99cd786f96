// The fixture of the runner tests: a headless script host whose six dialogue callbacks record
// their calls in the global text `calls`, an in-memory resource loader (loose files or packs),
// the game clock at 1, empty once memories, and a game scene that asks the scripts'
// `_receiveIsChatting` whether a conversation plays (it answers `state.chatting` and counts the
// questions in `state.asked`), as the game's scene does.
#pragma once

#include "QuibTestSupport.h"

#include "quib/Quib.h"

#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigValue.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"

#include <cstring>
#include <map>

class QuibMemoryLoader : public PuxResourceLoader {
public:
    QuibMemoryLoader() { PuxSetResourceLoader(this); }
    ~QuibMemoryLoader() override { PuxSetResourceLoader(nullptr); }

    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        auto found = name != nullptr ? files.find(name->cString()) : files.end();
        if (found == files.end()) return PuxErrorWithFormat("File %@ not found.", name);
        PuxData* data = PuxDataWithLength(uint32_t(found->second.size()));
        if (!found->second.empty()) std::memcpy(data->bytes, found->second.data(), found->second.size());
        return data;
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && files.count(name->cString()) != 0;
    }
    bool usingPackFiles() override { return packs; }

    std::map<std::string, std::string> files;
    bool packs = false;
};

class QuibRunnerTest : public QuibTest {
protected:
    void SetUp() override {
        QuibTest::SetUp();
        PuxSprigStartVM(nullptr);
        PuxGameTime = 1.0;
        QuibResetChoiceMemory();
        exec(
            "calls <- \"\"\n"
            "state <- { chatting = 0, asked = 0 }\n"
            "function _receiveIsChatting() { state.asked += 1\n return state.chatting }\n"
            "function _receiveQuibSayLine(actor, text) { calls += \"say \" + actor + \" \" + text + \"|\" }\n"
            "function _receiveBeginQuibChoices() { calls += \"begin|\" }\n"
            "function _receiveAddQuibChoice(number, index, text, target) {\n"
            "  calls += \"add \" + number + \" \" + index + \" \" + text + \" \" + target + \"|\" }\n"
            "function _receiveShowQuibChoices() { calls += \"show|\" }\n"
            "function _receiveEndQuibChoices() { calls += \"end|\" }\n"
            "function _receiveQuibChoice(slot, text) { calls += \"choice \" + slot + \" \" + text + \"|\" "
            "}\n");
        scene.chatting = [] {
            Sprig::Value key = Sprig::Value::makeNull();
            Sprig::makeStringValue(&key, "_receiveIsChatting");
            Sprig::retainValue(&key);
            const Sprig::Value answer = PuxSprigCallGlobal(nullptr, key);
            Sprig::releaseValue(&key);
            return answer.type == Sprig::TypeInt && answer.intValue() != 0;
        };
    }
    void TearDown() override {
        for (Quib* runner : runners)
            PuxRelease(runner);
        PuxSprigStopVM();
        QuibTest::TearDown();
    }

    Sprig::Value exec(const std::string& source) {
        return PuxSprigExecString(nullptr, source.c_str(), false, false, "test", 1);
    }

    // The calls recorded since the last look, and a fresh record.
    std::string takeCalls() {
        const char* text = Sprig::valueText(exec("return calls"));
        std::string calls = text != nullptr ? text : "";
        exec("calls <- \"\"");
        return calls;
    }

    // Loads the dialogue from the loader's files; null after a failure, whose error is kept.
    Quib* load(const char* name) {
        loadError = nullptr;
        Quib* runner = Quib::load(PuxNew<PuxString>("bob"), PuxNew<PuxString>("amy"), PuxNew<PuxString>(name),
                                  &loadError);
        if (runner != nullptr) runners.push_back(runner);
        return runner;
    }
    // Stores the source as "<name>.quib" and loads it.
    Quib* loadSource(const char* name, const std::string& source) {
        loader.files[std::string(name) + ".quib"] = source;
        return load(name);
    }
    // Loads, goes to the node and runs; the runner (the run's result in lastRun).
    Quib* start(const char* name, const std::string& source, const char* node = "start") {
        Quib* runner = loadSource(name, source);
        EXPECT_NE(runner, nullptr);
        if (runner == nullptr) return nullptr;
        EXPECT_FALSE(PuxIsError(runner->gotoLabel(PuxNew<PuxString>(node))));
        lastRun = runner->run(false);
        return runner;
    }

    QuibMemoryLoader loader;
    QuibTestScene scene;
    std::vector<Quib*> runners;
    PuxObject* loadError = nullptr;
    PuxObject* lastRun = nullptr;
};
