// kz: command-line access to the object runtime's text and archive forms. `kz json` reads a JSON
// document and writes it again, `kz xml` prints a document's element tree, `kz egg pack` and
// `kz egg unpack` turn a JSON document into an egg archive and back. Results go to standard
// output; the runtime's warnings and errors go to standard error. Status 1 means the input could
// not be read or did not parse, status 2 a wrong command line.
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"

#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZJSON.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Tools::ToolArguments;
using Tools::ToolOption;

// eggPack and eggUnpack use these defaults too, since only json accepts --read and --write.
constexpr uint32_t defaultReadOptions = KZJSONNumberVectors;
constexpr uint32_t defaultWriteOptions = KZJSONPrettyPrint | KZJSONSortedKeys | KZJSONNumberVectors;

// The help goes to standard output with status 0, so asking for help counts as success. Every
// command and subcommand prints this same text.
int usage() {
    std::printf("usage: kz json [--read N] [--write N] FILE   the document written again\n"
                "       kz xml FILE                           the document's element tree\n"
                "       kz egg pack FILE                      the egg archive of a JSON document\n"
                "       kz egg unpack FILE                    an egg archive's root object as JSON\n"
                "A FILE of - means standard input; the result goes to standard output.\n"
                "  --read N    JSON reader options (default 4): 4 number vectors, 8 with 32-bit elements\n"
                "  --write N   JSON writer options (default 7): 1 pretty, 2 sorted keys, 4 number vectors\n"
                "  -h, --help  this text\n"
                "Exit status: 0 done, 1 failed (the reason on standard error), 2 a wrong command line.\n");
    return 0;
}

// Answers 1, so that a caller can write "return fail(...)".
int fail(const std::string& message) {
    std::fprintf(stderr, "kz: %s\n", message.c_str());
    return 1;
}

// The runtime's channels write to standard output unless hooked; the tool keeps that for results.
int toStandardError(const char* format, va_list arguments) {
    return std::vfprintf(stderr, format, arguments);
}

// The name includes the subcommand so that findCommand can match the joined "egg pack". run gets
// the single operand and the arguments parsed after the command.
struct Command {
    const char* name; // with its subcommand: "egg pack"
    std::vector<ToolOption> options;
    int (*run)(const std::string& input, const ToolArguments& arguments);
};

std::string inputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// The whole input; false after reporting why it cannot be had. Text with a NUL byte is refused,
// since the readers would take the byte for its end.
bool readInput(const std::string& path, bool text, std::string& bytes) {
    std::string error;
    if (!Tools::readWholeFile(path, bytes, error) || (text && !Tools::checkText(path, bytes, error))) {
        fail(error);
        return false;
    }
    return true;
}

// The length is passed explicitly, so the string does not stop at a terminator. The result is
// autoreleased, so it lives until main pops its pool.
KZString* newText(const std::string& bytes) {
    return static_cast<KZString*>(KZAutorelease(KZStringInitWithBytes(
        KZAlloc(KZStringClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()))));
}

// Always writes to "-", that is standard output, and answers 0 or the 1 from fail.
int writeOutput(const void* bytes, size_t length) {
    std::string error;
    return Tools::writeWholeFile("-", bytes, length, error) ? 0 : fail(error);
}

// A number option from 0 to 15; false after reporting a bad one.
bool optionBits(const ToolArguments& arguments, const char* name, uint32_t* bits) {
    const char* given = arguments.value(name);
    if (given == nullptr) return true;
    char* end = nullptr;
    // The whole text must be a base-10 number from 0 to 15: "3" gives 3, while "", "3x" and "16"
    // are refused. The program name in the message is fixed to "kz json", the only command with
    // these options.
    const long value = std::strtol(given, &end, 10);
    if (end == given || *end != 0 || value < 0 || value > 15) {
        Tools::reportUsageError("kz json",
                                std::string(name) + " takes a number from 0 to 15, not '" + given + "'");
        return false;
    }
    *bits = static_cast<uint32_t>(value);
    return true;
}

// The parsed JSON document; false after the reader's message went to standard error.
bool readJSON(const std::string& path, uint32_t options, void** value) {
    std::string bytes;
    if (!readInput(path, true, bytes)) return false;
    KZString* error = nullptr;
    *value = KZJSONParse(newText(bytes), options, &error);
    if (error != nullptr) {
        fail(inputName(path) + ": " + KZStringGetCStringPtr(error));
        return false;
    }
    return true;
}

int writeJSON(void* value, uint32_t options) {
    KZString* text = static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0)));
    // The byte length is taken from the string rather than from a search for the terminator.
    KZJSONWrite(text, value, options);
    return writeOutput(KZStringGetCStringPtr(text), static_cast<size_t>(KZStringGetByteLength(text)));
}

int json(const std::string& input, const ToolArguments& arguments) {
    uint32_t readOptions = defaultReadOptions;
    uint32_t writeOptions = defaultWriteOptions;
    // Both options are checked before the input is opened, so a bad option gives status 2 without
    // the file being touched.
    if (!optionBits(arguments, "--read", &readOptions) || !optionBits(arguments, "--write", &writeOptions))
        return 2;
    void* value = nullptr;
    if (!readJSON(input, readOptions, &value)) return 1;
    return writeJSON(value, writeOptions);
}

int xml(const std::string& input, const ToolArguments&) {
    std::string bytes;
    if (!readInput(input, true, bytes)) return 1;
    // A malformed document has been reported on the error channel by the parser.
    KZXMLElement* root = KZXMLParse(newText(bytes), 0);
    // An empty input gets its own message here. Otherwise the status is 1 with no further message,
    // since the parser has already written to the error channel.
    if (root == nullptr) return bytes.empty() ? fail(inputName(input) + ": the document is empty") : 1;
    KZString* description = KZXMLElementGetDescription(root);
    return writeOutput(KZStringGetCStringPtr(description),
                       static_cast<size_t>(KZStringGetByteLength(description)));
}

int eggPack(const std::string& input, const ToolArguments&) {
    void* value = nullptr;
    if (!readJSON(input, defaultReadOptions, &value)) return 1;
    if (value == nullptr) return fail(inputName(input) + ": a null document has nothing to archive");
    // The archived data belongs to this archiver, so the output is written before the archiver is
    // released.
    KZEggArchiver* archiver = KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), value);
    KZData* data = KZEggArchiverGetArchivedData(archiver);
    const int status = writeOutput(KZDataGetBytePtr(data, 0), static_cast<size_t>(KZDataGetLength(data)));
    KZRelease(archiver);
    return status;
}

int eggUnpack(const std::string& input, const ToolArguments&) {
    std::string bytes;
    // Read as bytes, not text: an archive may contain NUL bytes, so checkText is skipped.
    if (!readInput(input, false, bytes)) return 1;
    KZData* data =
        KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()));
    KZEggUnarchiver* unarchiver = KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data);
    int status = 1;
    if (unarchiver == nullptr) {
        fail(inputName(input) + ": not an egg archive");
    } else if (void* root = KZEggGetRootObject(unarchiver); root == nullptr) {
        fail(inputName(input) + ": the archive's root object cannot be read");
    } else {
        status = writeJSON(root, defaultWriteOptions);
    }
    KZRelease(unarchiver);
    KZRelease(data);
    return status;
}

const std::vector<Command>& commands() {
    // Built once on first use; only json has its own options.
    static const std::vector<Command> all = {
        {"json", {{"--read", nullptr, true}, {"--write", nullptr, true}}, json},
        {"xml", {}, xml},
        {"egg pack", {}, eggPack},
        {"egg unpack", {}, eggUnpack},
    };
    return all;
}

const Command* findCommand(const std::string& name) {
    for (const Command& command : commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

int runCommandLine(int argc, char** argv) {
    ToolArguments leading;
    int index = Tools::findToolCommand(argc, argv, leading);
    // Help is checked before the error, so "kz --bogus --help" prints the usage rather than a
    // complaint.
    if (leading.help) return usage();
    if (!leading.error.empty()) return Tools::reportUsageError("kz", leading.error);
    if (index >= argc) return Tools::reportUsageError("kz", "missing command");

    std::string name = argv[index++];
    // "egg" takes a second word. Help directly after it prints the usage, a missing word or one
    // starting with a dash is a missing subcommand, and an unknown word is named alone: "kz egg
    // list" gives "unknown subcommand 'list'".
    if (name == "egg") {
        if (index < argc && (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0))
            return usage();
        if (index >= argc || argv[index][0] == '-')
            return Tools::reportUsageError("kz egg", "missing subcommand: pack or unpack");
        name += " ";
        name += argv[index++];
        if (findCommand(name) == nullptr)
            return Tools::reportUsageError("kz egg", "unknown subcommand '" + std::string(argv[index - 1]) +
                                                         "'; use pack or unpack");
    }
    const Command* command = findCommand(name);
    if (command == nullptr) return Tools::reportUsageError("kz", "unknown command '" + name + "'");

    const std::string program = "kz " + name;
    // Parsing starts after the command word (and after the subcommand word for egg), so options
    // may come before or after FILE.
    const ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, index, command->options.data(), command->options.size());
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program.c_str(), arguments.error);
    // Exactly one operand is accepted; a surplus is reported before a missing FILE is: "kz xml a
    // b" names 'b'.
    if (arguments.operands.size() > 1)
        return Tools::reportUsageError(program.c_str(),
                                       "unexpected argument '" + arguments.operands[1] + "'");
    if (arguments.operands.empty()) return Tools::reportUsageError(program.c_str(), "missing FILE");
    return command->run(arguments.operands[0], arguments);
}

} // namespace

int main(int argc, char** argv) {
    // The callbacks are set before any command runs, so runtime warnings never mix with results on
    // standard output. The pool frees the autoreleased strings once the command returns.
    KZRuntimeInit(1);
    KZSetWarningCallback(toStandardError);
    KZSetErrorCallback(toStandardError);
    KZPushAutoreleasePool();
    const int status = runCommandLine(argc, argv);
    KZPopAutoreleasePool();
    return status;
}
