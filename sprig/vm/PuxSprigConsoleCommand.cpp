// The debug console's command interpreter on the script host: watches, printing and running
// script text, the debug windows' show flags and the trace switches. Lines it does not know
// that look like calls run as script code.
#include "sprig/vm/PuxSprigDebug.h"

#include "sprig/vm/PuxDebugWindowFlags.h"
#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxLog.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The type-tag bits, in the tag's low byte, that mark a result the console reports as unknown
// (the failure value, tag 12, has both).
constexpr int32_t UnknownResultBits = 0x0c;

using Words = std::vector<std::string>;

Words splitWords(const char* line) {
    Words words;
    std::string word;
    for (const char* at = line;; at++) {
        const char c = *at;
        if (c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            if (c == 0) break;
        } else {
            word += c;
        }
    }
    return words;
}

// "@" and "!" lines are two words: the command and the whole rest of the line.
Words commandWords(const char* line) {
    if (line[0] == '@' || line[0] == '!') {
        Words words{line[0] == '@' ? "watch" : "exec"};
        if (line[1] != 0) words.emplace_back(line + 1);
        return words;
    }
    return splitWords(line);
}

bool looksLikeCall(const std::string& word) {
    return word.find('(') != std::string::npos && word.find(')') != std::string::npos;
}

// Runs the source quietly as the unit "exec"; true unless the result is one the console calls
// unknown. Nothing runs without a source or a running host.
bool runSource(const char* source) {
    if (source == nullptr || PuxSprigHostVM() == nullptr) return false;
    const Sprig::Value result = PuxSprigExecString(nullptr, source, true, false, "exec", 1);
    return ((result.type & 0xff) & UnknownResultBits) == 0;
}

void runOrWarn(const char* source, const char* shown) {
    if (!runSource(source)) PuxLogWarning("Unknown: %s", shown != nullptr ? shown : "(null)");
}

void copyWatchName(PuxSprigWatchSlot* slot, const std::string& name) {
    std::strncpy(slot->name, name.c_str(), PuxSprigWatchNameSize - 1);
    slot->name[PuxSprigWatchNameSize - 1] = 0;
}

void watch(const std::string& word) {
    PuxSprigWatchSlot* slot = PuxSprigFindWatchSlot(word.c_str());
    if (slot == nullptr) return;
    copyWatchName(slot, word);
    if (looksLikeCall(word)) {
        slot->used = 1;
        slot->isExpression = 1;
        return;
    }
    const std::string source = "watchvar(" + word + "," + std::to_string(slot->index) + ")";
    runOrWarn(source.c_str(), word.c_str());
}

void showWindow(const char* name, bool shown) {
    bool* flag = PuxDebugWindowFlagNamed(name);
    if (flag == nullptr) {
        PuxLogWarning("Unknown debug window: %s", name != nullptr ? name : "(null)");
        return;
    }
    *flag = shown;
}

void tracingOff() {
    PuxLogInfo("Tracing off");
    Sprig::traceFlags = 0;
}

void trace(const char* word) {
    if (word == nullptr) {
        if (Sprig::traceFlags != 0 || Sprig::traceHook == nullptr) {
            tracingOff();
        } else {
            PuxLogInfo("Tracing on");
            Sprig::traceFlags = PuxSprigTraceLines;
        }
        return;
    }
    const std::string choice = word;
    if (choice == "on") {
        PuxLogInfo("Tracing on");
        Sprig::traceFlags |= PuxSprigTraceLines;
    } else if (choice == "off") {
        tracingOff();
    } else if (choice == "calls" || choice == "closures") {
        PuxLogInfo("Tracing closures");
        Sprig::traceFlags |= Sprig::TraceCalls;
    } else if (choice == "source") {
        Sprig::traceFlags |= PuxSprigTraceSource;
    } else if (choice == "opcodes") {
        Sprig::traceFlags |= PuxSprigTraceOpcodes;
    }
}

} // namespace

int32_t PuxSprigConsoleCommand(const char* line) {
    if (line == nullptr) return 0;
    const Words words = commandWords(line);
    if (words.empty()) return 0;
    const std::string& command = words[0];
    const char* argument = words.size() > 1 ? words[1].c_str() : nullptr;
    if (command == "clear") {
        if (PuxDebugConsoleInterface* console = PuxRunningDebugConsole()) console->clear();
    } else if (command == "print") {
        if (argument != nullptr) runOrWarn(("dumpvar(" + words[1] + ")").c_str(), argument);
    } else if (command == "exec") {
        runOrWarn(argument, argument);
    } else if (command == "watch") {
        if (argument != nullptr) watch(words[1]);
    } else if (command == "show" || command == "hide") {
        showWindow(argument, command == "show");
    } else if (command == "trace") {
        trace(argument);
    } else if (looksLikeCall(command)) {
        runSource(command.c_str());
    } else {
        PuxLogWarning("Unknown: %s", command.c_str());
    }
    return 0;
}
