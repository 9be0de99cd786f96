// sprig: compiles, lists and runs Sprig scripts headless. `sprig compile FILE.sprig -o FILE.sprk`
// writes the compiled unit, after defining the `--define` macros and compiling each `--prelude`
// file in order in the same process, so that their macros reach the unit as they do when the
// game loads its scripts; `sprig list FILE` prints the opcode listing of each function of a
// source file or a compiled unit; `sprig exec FILE` runs a source file or a compiled unit's root
// function; `sprig run FILE [--frames N] [--dt SECONDS]` runs either through the script host,
// starting `_main` and ticking frames. Errors go to standard error; a file, compile or run-time
// error exits with status 1, a wrong command line with status 2.
#include "SprigHostRun.h"
#include "SprigListing.h"
#include "SprigRun.h"
#include "SprigSources.h"

#include "tools/common/ToolApp.h"
#include "tools/common/ToolArguments.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage() {
    std::printf("usage: sprig compile FILE.sprig -o FILE.sprk [--define NAME=VALUE]... [--prelude FILE]...\n"
                "       sprig list FILE      (a source file or a compiled unit)\n"
                "       sprig exec FILE      (a source file or a compiled unit)\n"
                "       sprig run FILE [--frames N] [--dt SECONDS]   (a source file or a compiled unit)\n"
                "Options may stand before or after FILE.\n"
                "  -o FILE          where compile writes the unit\n"
                "  --define NAME=VALUE  compile: a macro defined before anything is compiled\n"
                "  --prelude FILE   compile: a source compiled first, in order, for its macros;\n"
                "                   the unit holds only FILE.sprig and its imports\n"
                "  --frames N       run stops after N frames (0 or more; default: when no thread is left)\n"
                "  --dt SECONDS     the step of each frame (above 0; default 1/60)\n"
                "  -h, --help       this text\n"
                "  -v, --verbose    the engine's debug messages as well\n"
                "Exit status: 0 done, 1 a file, compile or script error, 2 a wrong command line.\n");
    return 0;
}

struct Command {
    const char* name;
    std::vector<Tools::ToolOption> options;
    int (*run)(const std::string& file, const Tools::ToolArguments& arguments);
};

int compileCommand(const std::string& file, const Tools::ToolArguments& arguments) {
    const char* output = arguments.value("-o");
    if (output == nullptr) return Tools::reportUsageError("sprig compile", "missing -o FILE.sprk");
    // Every definition first, as the game defines its macros before it loads any script; a name
    // given twice keeps its first value, as the game's own definitions do.
    for (const auto& [option, value] : arguments.given) {
        if (std::strcmp(option->name, "--define") != 0) continue;
        const size_t equals = value.find('=');
        if (equals == 0 || equals == std::string::npos)
            return Tools::reportUsageError("sprig compile", "--define takes NAME=VALUE, not '" + value + "'");
        PuxDefineMacro(PuxNew<PuxString>(value.substr(0, equals).c_str()),
                       PuxNew<PuxString>(value.substr(equals + 1).c_str()));
    }
    SprigTool::PrintingErrorSink errors;
    for (const auto& [option, value] : arguments.given) {
        if (std::strcmp(option->name, "--prelude") == 0 && SprigTool::compileFile(value, &errors) == nullptr)
            return 1;
    }
    PuxData* unit = SprigTool::compileFile(file, &errors);
    if (unit == nullptr) return 1;
    return SprigTool::writeFile(output, unit->bytes, unit->length) ? 0 : 1;
}

int listCommand(const std::string& file, const Tools::ToolArguments&) {
    SprigTool::PrintingErrorSink errors;
    PuxData* unit = SprigTool::loadUnit(file, &errors);
    if (unit == nullptr) return 1;
    const bool listed = SprigTool::printListing(unit, stdout);
    if (std::fflush(stdout) != 0) return 1;
    return listed ? 0 : 1;
}

int execCommand(const std::string& file, const Tools::ToolArguments&) {
    return SprigTool::runFile(file);
}

// A whole decimal number of frames, at least 0.
bool parseFrames(const char* text, int64_t* out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || value < 0) return false;
    *out = value;
    return true;
}

// A finite number of seconds above 0.
bool parseSeconds(const char* text, float* out) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != 0 || !std::isfinite(value) || value <= 0.0f) return false;
    *out = value;
    return true;
}

int hostRunCommand(const std::string& file, const Tools::ToolArguments& arguments) {
    int64_t frames = -1;
    float dt = 1.0f / 60.0f;
    const char* text = arguments.value("--frames");
    if (text != nullptr && !parseFrames(text, &frames))
        return Tools::reportUsageError("sprig run", "--frames takes a whole number, 0 or more, not '" +
                                                        std::string(text) + "'");
    text = arguments.value("--dt");
    if (text != nullptr && !parseSeconds(text, &dt))
        return Tools::reportUsageError("sprig run", "--dt takes a number of seconds above 0, not '" +
                                                        std::string(text) + "'");
    return SprigTool::runScript(file, frames, dt);
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"compile",
         {{"-o", nullptr, true}, {"--define", nullptr, true}, {"--prelude", nullptr, true}},
         compileCommand},
        {"list", {}, listCommand},
        {"exec", {}, execCommand},
        {"run", {{"--frames", nullptr, true}, {"--dt", nullptr, true}}, hostRunCommand},
    };
    return all;
}

int runCommandLine(int argc, char** argv) {
    Tools::ToolArguments leading;
    const int index = Tools::findToolCommand(argc, argv, leading);
    if (leading.verbose) PuxLogSetDebugEnabled(true);
    if (leading.help) return usage();
    if (!leading.error.empty()) return Tools::reportUsageError("sprig", leading.error);
    if (index >= argc) return Tools::reportUsageError("sprig", "missing command");

    const std::string name = argv[index];
    const Command* command = nullptr;
    for (const Command& candidate : commands()) {
        if (name == candidate.name) command = &candidate;
    }
    if (command == nullptr) return Tools::reportUsageError("sprig", "unknown command '" + name + "'");
    const std::string program = "sprig " + name;
    const Tools::ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, index + 1, command->options.data(), command->options.size());
    if (arguments.verbose) PuxLogSetDebugEnabled(true);
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program.c_str(), arguments.error);
    if (arguments.operands.empty()) return Tools::reportUsageError(program.c_str(), "missing FILE");
    if (arguments.operands.size() > 1)
        return Tools::reportUsageError(program.c_str(),
                                       "unexpected argument '" + arguments.operands[1] + "'");
    return command->run(arguments.operands[0], arguments);
}

} // namespace

int main(int argc, char** argv) {
    return Tools::RunEngineTool("sprig", argc, argv, runCommandLine);
}
