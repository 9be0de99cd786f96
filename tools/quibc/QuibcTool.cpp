// quibc: the dialogue compiler on the command line. `quibc list FILE.quib` prints one command
// description a line (or the compile errors); `quibc compile FILE.quib -o OUT` writes the
// compiled form that packs carry; `quibc read FILE` lists compiled data. The key defaults to the
// byte length of the dialogue name, as the runner reads it: the file's name without ".quib", or
// for read the name that --name gives. Errors go to standard error: status 1, or 2 for a wrong
// command line.
#include "tools/common/ToolApp.h"
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"

#include "quib/QuibCommand.h"
#include "quib/QuibCompiler.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Tools::ToolArguments;
using Tools::ToolOption;

// Prints the help to standard output and returns 0, so asking for help counts as success. Both the
// help before the command word and the help after it end here.
int usage() {
    std::printf("usage: quibc list FILE.quib                    one description per command\n"
                "       quibc compile FILE.quib -o OUT [--key N] the compiled form\n"
                "       quibc read FILE [--key N | --name NAME]  the commands of compiled data\n"
                "The key defaults to the byte length of the dialogue name: the file name without\n"
                "its directory and without \".quib\", as the game reads packed dialogue. A compiled\n"
                "file named otherwise (intro.bin) is read with the dialogue's name: --name intro.\n"
                "  -h, --help      this text\n"
                "  -v, --verbose   the engine's debug messages as well\n"
                "Exit status: 0 done, 1 failed (the reason on standard error), 2 a wrong command line.\n");
    return 0;
}

// Writes "quibc: message" to standard error and returns status 1, so callers can `return
// fail(...)`. readInput and compileFile call it only to print and drop the status.
int fail(const std::string& message) {
    std::fprintf(stderr, "quibc: %s\n", message.c_str());
    return 1;
}

// The dialogue name of a path: its last component without a ".quib" ending.
std::string dialogueName(const std::string& path) {
    // Only '/' separates components, and a path without one is taken whole. For example,
    // "dir/intro.quib" gives "intro", while "intro.bin" stays "intro.bin".
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string extension = ".quib";
    // The size test keeps compare inside names shorter than the ending. The ending is removed once
    // and only as an exact suffix, so "a.quib.quib" gives "a.quib".
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.erase(name.size() - extension.size());
    return name;
}

// The --key value, or the byte length of the dialogue name (--name, else the file's); false when
// the value is not a whole number.
bool keyOf(const ToolArguments& arguments, const std::string& path, int32_t* key) {
    // A null value means --key was not given, and then the key comes from a name's length.
    const char* given = arguments.value("--key");
    if (given == nullptr) {
        const char* name = arguments.value("--name");
        // --name takes precedence over the path. For example, `read intro.bin --name intro` gives
        // key 5, while without --name the name "intro.bin" gives 9.
        const size_t length = name != nullptr ? std::strlen(name) : dialogueName(path).size();
        *key = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
        return true;
    }
    char* end = nullptr;
    // errno is cleared so that a range error from strtol is seen, and not a value left by an
    // earlier call.
    errno = 0;
    const long value = std::strtol(given, &end, 10);
    // This rejects text with no digits (end == given), trailing characters such as "12x",
    // overflow, and longs outside int32_t. strtol accepts leading spaces and a sign, so " -7"
    // gives -7.
    if (end == given || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    *key = static_cast<int32_t>(value);
    return true;
}

// `text` asks for checkText as well, which compiled input skips because it is binary. On failure
// the reason has already been printed.
bool readInput(const std::string& path, bool text, std::string& bytes) {
    std::string error;
    if (!Tools::readWholeFile(path, bytes, error) || (text && !Tools::checkText(path, bytes, error))) {
        fail(error);
        return false;
    }
    // The bound is checked here for both commands, before lengths are narrowed to int32_t in
    // compileFile and uint32_t in read.
    if (bytes.size() > PuxDataMaxLength) {
        fail(path + ": too large");
        return false;
    }
    return true;
}

// The compiled list of a source file; null after the errors were reported.
PuxArray<QuibCommand*>* compileFile(const std::string& path) {
    std::string bytes;
    if (!readInput(path, true, bytes)) return nullptr;
    // The explicit byte count is passed, so the source is taken at its full length and is not
    // measured as a C string.
    PuxString* source = PuxNew<PuxString>(bytes.c_str(), static_cast<int32_t>(bytes.size()));
    // The compiler gets the same dialogue name that the default key is measured from.
    PuxString* name = PuxNew<PuxString>(dialogueName(path).c_str());
    PuxObject* error = nullptr;
    PuxArray<QuibCommand*>* commands = QuibCompileDialogueSource(source, name, &error);
    // A null result with no error object prints nothing, but the caller still exits with 1.
    if (commands == nullptr && error != nullptr) fail(PuxErrorMessage(error));
    return commands;
}

// Builds the whole listing first and writes it at once. The status comes from fflush, which
// reports errors in the buffered output. An empty list prints nothing and succeeds.
int printCommands(PuxArray<QuibCommand*>* commands) {
    std::string listing;
    for (QuibCommand* command : *commands) {
        listing += command->description()->cString();
        listing += '\n';
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

int list(const ToolArguments& arguments) {
    // operands[0] exists because runCommandLine lets a command run only with exactly one operand.
    PuxArray<QuibCommand*>* commands = compileFile(arguments.operands[0]);
    return commands == nullptr ? 1 : printCommands(commands);
}

int compile(const ToolArguments& arguments) {
    const std::string& path = arguments.operands[0];
    const char* output = arguments.value("-o");
    // -o is checked before anything is read, so a missing output is a usage error (status 2) and
    // not a compile failure.
    if (output == nullptr) return Tools::reportUsageError("quibc compile", "missing -o OUT");
    int32_t key = 0;
    // The key is checked before compiling, so a bad --key is reported as a usage error even when
    // the source also has errors.
    if (!keyOf(arguments, path, &key))
        return Tools::reportUsageError("quibc compile", "--key takes a whole number, not '" +
                                                            std::string(arguments.value("--key")) + "'");
    PuxArray<QuibCommand*>* commands = compileFile(path);
    if (commands == nullptr) return 1;
    // The compiled commands are written with the key. A null result is reported as lack of memory.
    PuxData* data = QuibCompiler::writeCompiled(commands, key);
    if (data == nullptr) return fail("out of memory");
    std::string error;
    return Tools::writeWholeFile(output, data->bytes, data->length, error) ? 0 : fail(error);
}

int read(const ToolArguments& arguments) {
    const std::string& path = arguments.operands[0];
    // Both options are refused together because keyOf would quietly prefer --key.
    if (arguments.value("--key") != nullptr && arguments.value("--name") != nullptr)
        return Tools::reportUsageError("quibc read", "--key and --name both set the key; give one");
    int32_t key = 0;
    if (!keyOf(arguments, path, &key))
        return Tools::reportUsageError("quibc read", "--key takes a whole number, not '" +
                                                         std::string(arguments.value("--key")) + "'");
    std::string bytes;
    if (!readInput(path, false, bytes)) return 1;
    // The cast is in range because readInput rejected anything longer than PuxDataMaxLength.
    PuxData* data = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
    if (data == nullptr) return fail("out of memory");
    // The copy is skipped for empty input, so no copy is made from an empty buffer.
    if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    PuxArray<QuibCommand*>* commands = QuibCompiler::readCompiled(data, key);
    // A path of "-" is named standard input in the message. The --name hint is added only when the
    // key came from the file's own name.
    if (commands == nullptr)
        return fail((path == "-" ? std::string("standard input") : path) +
                    ": not compiled dialogue data, or not scrambled with key " + std::to_string(key) +
                    (arguments.value("--key") == nullptr && arguments.value("--name") == nullptr
                         ? " (--name NAME reads it as the dialogue NAME)"
                         : ""));
    return printCommands(commands);
}

// One subcommand: the options parseToolArguments accepts after its word, and the function that is
// run with the parsed result.
struct Command {
    const char* name;
    std::vector<ToolOption> options;
    int (*run)(const ToolArguments&);
};

const std::vector<Command>& commands() {
    // The static table is built on first use. Its names are distinct, so the lookup below finds at
    // most one match.
    static const std::vector<Command> all = {
        {"list", {}, list},
        {"compile", {{"-o", nullptr, true}, {"--key", nullptr, true}}, compile},
        {"read", {{"--key", nullptr, true}, {"--name", nullptr, true}}, read},
    };
    return all;
}

int runCommandLine(int argc, char** argv) {
    ToolArguments leading;
    int index = Tools::findToolCommand(argc, argv, leading);
    // Debug messages are switched on before help or errors are handled, so -v takes effect even
    // then.
    if (leading.verbose) PuxLogSetDebugEnabled(true);
    // Help is checked before a leading error, so `quibc --help --bogus` prints the help.
    if (leading.help) return usage();
    if (!leading.error.empty()) return Tools::reportUsageError("quibc", leading.error);
    if (index >= argc) return Tools::reportUsageError("quibc", "missing command");
    const std::string name = argv[index++];
    const Command* command = nullptr;
    for (const Command& candidate : commands()) {
        if (name == candidate.name) command = &candidate;
    }
    if (command == nullptr) return Tools::reportUsageError("quibc", "unknown command '" + name + "'");
    const std::string program = "quibc " + name;
    const ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, index, command->options.data(), command->options.size());
    if (arguments.verbose) PuxLogSetDebugEnabled(true);
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program.c_str(), arguments.error);
    // Every command takes exactly one FILE, so both a missing operand and an extra one are usage
    // errors.
    if (arguments.operands.empty()) return Tools::reportUsageError(program.c_str(), "missing FILE");
    if (arguments.operands.size() > 1)
        return Tools::reportUsageError(program.c_str(),
                                       "unexpected argument '" + arguments.operands[1] + "'");
    return command->run(arguments);
}

} // namespace

int main(int argc, char** argv) {
    // The engine's runner is handed runCommandLine, and its status becomes the exit status.
    return Tools::RunEngineTool("quibc", argc, argv, runCommandLine);
}
