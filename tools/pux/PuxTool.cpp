// pux: command-line access to the engine foundation's file forms. `pux version` prints the
// engine's version line; `pux pp FILE` prints the preprocessed source; `pux dict` converts and
// checks dictionary files in either form; the codec commands (b85, compress/decompress,
// gzip/gunzip, encrypt/decrypt) read a file or standard input. Every command writes standard
// output or, with -o, a file. Errors go to standard error: status 1, or 2 for a wrong command line.
#include "tools/common/ToolApp.h"
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Tools::ToolArguments;
using Tools::ToolOption;

// Prints to standard output and returns 0, so -h and --help count as a finished run rather than a
// wrong command line; runCommandLine reaches it from the leading options, from the word right
// after a command with subcommands, and from the command's own options.
int usage() {
    std::printf(
        "usage: pux version\n"
        "       pux pp FILE [-o OUT]                      the preprocessed source\n"
        "       pux dict text [--flags N] FILE [-o OUT]   either dictionary form in, the text form out\n"
        "       pux dict binary FILE -o OUT               either form in, the binary form out\n"
        "       pux dict check FILE                       ok, or the reader's error\n"
        "       pux b85 encode [--compress] [--escape] [FILE] [-o OUT]\n"
        "       pux b85 decode [--decompress] [FILE] [-o OUT]\n"
        "       pux compress|decompress|gzip|gunzip [FILE] [-o OUT]\n"
        "       pux encrypt|decrypt --key HEX [FILE] [-o OUT]   (HEX: 32 hexadecimal digits)\n"
        "Options may stand before or after FILE. A FILE of - means standard input, as does no FILE\n"
        "for the codec commands; without -o (or with -o -) the result goes to standard output.\n"
        "  -h, --help      this text\n"
        "  -v, --verbose   the engine's debug messages as well\n"
        "Exit status: 0 done, 1 failed (the reason on standard error), 2 a wrong command line.\n");
    return 0;
}

// Every failure message passes through here with the tool's name in front, and the returned 1 lets
// callers write return fail(...); wrong command lines go through Tools::reportUsageError instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "pux: %s\n", message.c_str());
    return 1;
}

// How many FILE operands a command takes: None allows no operand, Optional at most one with
// standard input as the default, Required exactly one; runCommandLine enforces these counts before
// the command runs.
enum class Input { None, Optional, Required };

struct Invocation;
using CommandRun = int (*)(const Invocation&);

// A row of the command table: options is handed to Tools::parseToolArguments, input sets the
// operand count, and run receives the finished Invocation.
struct Command {
    const char* name; // with its subcommand: "dict text"
    std::vector<ToolOption> options;
    Input input;
    CommandRun run;
};

// One run of a command: its parsed arguments, the input path ("-" for standard input) and the
// output path ("-" for standard output).
struct Invocation {
    // Points into the static table of commands(), so it stays valid for the whole run; cipherKey
    // reads its name to label usage errors.
    const Command* command;
    ToolArguments arguments;
    std::string input;
    std::string output;
};

// The options read with value() (-o, --flags, --key) are declared with true, the switches read
// with has() with false.
const ToolOption Output{"-o", nullptr, true};

// The whole input as a data object; null after reporting why it cannot be had. Text is refused
// when it holds a NUL byte, which the readers of text would take for its end.
PuxData* readInput(const std::string& path, bool text) {
    std::string bytes;
    std::string error;
    if (!Tools::readWholeFile(path, bytes, error)) {
        fail(error);
        return nullptr;
    }
    if (text && !Tools::checkText(path, bytes, error)) {
        fail(error);
        return nullptr;
    }
    // Checked before the narrowing cast below, so a larger input is refused instead of being cut
    // to a 32-bit length.
    if (bytes.size() > PuxDataMaxLength) {
        fail((path == "-" ? std::string("standard input") : path) + ": too large");
        return nullptr;
    }
    PuxData* data = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
    if (data == nullptr) {
        fail("out of memory");
        return nullptr;
    }
    // An empty input skips the copy and yields a data object of length zero; each caller decides
    // whether that is allowed.
    if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    return data;
}

// Returns 0 when every byte reached the output path ("-" writes standard output), otherwise
// reports the writer's error and returns 1.
int writeOutput(const Invocation& run, const void* bytes, size_t length) {
    std::string error;
    return Tools::writeWholeFile(run.output, bytes, length, error) ? 0 : fail(error);
}

// A null result from a codec is reported with the caller's failure text; otherwise the whole data
// object is written.
int writeData(const Invocation& run, PuxData* data, const char* failure) {
    if (data == nullptr) return fail(failure);
    return writeOutput(run, data->bytes, data->length);
}

// The name used in messages; the pointer is into run.input and lives as long as the Invocation.
const char* inputName(const Invocation& run) {
    return run.input == "-" ? "standard input" : run.input.c_str();
}

// Accepts either case: 'B' and 'b' both give 11; any other character gives -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 32 digits make the 16 key bytes, the first digit of each pair being the high half: "0f"
// gives 0x0F and "A0" gives 0xA0. A string of another length, or any non-hexadecimal character,
// returns false; in the latter case the bytes before it have already been written into key.
bool parseKey(const char* hex, PuxCipherKey* key) {
    if (hex == nullptr || std::strlen(hex) != 32) return false;
    for (int k = 0; k < 16; k++) {
        const int high = hexDigit(hex[2 * k]);
        const int low = hexDigit(hex[2 * k + 1]);
        if (high < 0 || low < 0) return false;
        key->bytes[k] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

int version(const Invocation&) {
    std::printf("Gloamrun engine foundation 1.0.0\n");
    // The flush makes a failed write to standard output show up as status 1.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

// Errors of the preprocessor reach standard error through the tool's application.
int preprocess(const Invocation& run) {
    // Read as text, so an input holding a NUL byte is refused before the preprocessor sees it.
    PuxData* source = readInput(run.input, true);
    if (source == nullptr) return 1;
    // The copy supplies the terminating NUL that the preprocessor's C string needs and the data
    // bytes do not carry.
    std::string text(reinterpret_cast<const char*>(source->bytes), source->length);
    // The input path, "-" for standard input, is passed along as the source's name.
    char* result = PuxPreprocess(text.c_str(), nullptr, 0, run.input.c_str());
    // Null means the preprocessor failed and its own error has already been written, so only the
    // status is returned.
    if (result == nullptr) return 1;
    // The status is taken before the buffer is freed, and the buffer is freed whether or not the
    // write worked.
    const int status = writeOutput(run, result, std::strlen(result));
    PuxTempBufferFree(result);
    return status;
}

bool isBinaryDictionary(PuxData* data) {
    static const uint8_t magic[] = {1, 2, 3, 4};
    // Input of four bytes or fewer is treated as text even when it starts with these bytes.
    return data->length > 4 && std::memcmp(data->bytes, magic, sizeof magic) == 0;
}

// Either dictionary form as its object; null after the reader's error went to standard error.
PuxObject* readDictionary(const Invocation& run) {
    // Read without the text check, because the binary form may hold NUL bytes; the text check is
    // applied below only when the magic is absent.
    PuxData* input = readInput(run.input, false);
    if (input == nullptr) return nullptr;
    std::string error;
    if (!isBinaryDictionary(input) &&
        !Tools::checkText(run.input, std::string(reinterpret_cast<const char*>(input->bytes), input->length),
                          error)) {
        fail(error);
        return nullptr;
    }
    // Both forms go to the same parser; the result is either the object or an error object, told
    // apart by PuxIsError.
    PuxObject* parsed = PuxParseData(input, nullptr);
    if (!PuxIsError(parsed)) return parsed;
    fail(std::string(inputName(run)) + ": " + PuxErrorMessage(parsed));
    return nullptr;
}

int dictionaryCheck(const Invocation& run) {
    // The parsed dictionary is discarded; "ok" is printed only when the reader accepted the input.
    if (readDictionary(run) == nullptr) return 1;
    std::printf("ok\n");
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

int dictionaryBinary(const Invocation& run) {
    // -o has to be named and is checked before any input is read; -o - still sends the binary form
    // to standard output.
    if (!run.arguments.has("-o")) return Tools::reportUsageError("pux dict binary", "missing -o OUT");
    PuxObject* parsed = readDictionary(run);
    if (parsed == nullptr) return 1;
    PuxData* data = PuxDictionaryToBinaryData(parsed, 100);
    return writeData(run, data, "the binary form cannot hold this data");
}

int dictionaryText(const Invocation& run) {
    // The default when --flags is absent; the array branch below clears this same bit.
    int32_t flags = PuxTextNoEnclosing;
    if (const char* given = run.arguments.value("--flags")) {
        char* end = nullptr;
        // Only a whole decimal number from 0 to 7 passes: "3x" stops strtol at 'x' and fails the
        // *end test, "" leaves end at given, and "-1" or "8" fail the range test, each a usage
        // error.
        const long value = std::strtol(given, &end, 10);
        if (end == given || *end != 0 || value < 0 || value > 7)
            return Tools::reportUsageError("pux dict text", "--flags takes a number from 0 to 7, not '" +
                                                                std::string(given) + "'");
        flags = static_cast<int32_t>(value);
    }
    PuxObject* parsed = readDictionary(run);
    if (parsed == nullptr) return 1;
    // A top-level array keeps its brackets: without them the text would read as a dictionary.
    PuxMutableString* written =
        parsed->typeId() == PuxTypeDictionary
            ? static_cast<PuxDictionary*>(parsed)->textWithIndent(0, flags)
            : static_cast<PuxArrayStorage*>(parsed)->textWithIndent(0, flags & ~PuxTextNoEnclosing);
    if (written == nullptr) return fail("out of memory");
    return writeOutput(run, written->text, static_cast<size_t>(written->length));
}

int base85Encode(const Invocation& run) {
    PuxData* input = readInput(run.input, false);
    if (input == nullptr) return 1;
    // An empty input writes nothing at all, not even the line end added below.
    if (input->length == 0) return writeOutput(run, "", 0);
    PuxString* text = input->encodeBase85(run.arguments.has("--compress"), run.arguments.has("--escape"));
    if (text == nullptr) return fail("cannot encode the input");
    std::string line(text->text, static_cast<size_t>(text->length));
    // The encoded text is written as one line ended by a newline, which base85Decode's scan stops
    // at.
    line += '\n';
    return writeOutput(run, line.data(), line.size());
}

int base85Decode(const Invocation& run) {
    // Read as text, so a NUL byte is refused; the decoder is given a C string.
    PuxData* input = readInput(run.input, true);
    if (input == nullptr) return 1;
    // The text ends at the first line end or space, so a trailing newline does not count.
    uint32_t end = 0;
    // Every byte from 0 to 32 ends the text, so only the first word of the input is decoded and
    // anything after it is ignored.
    while (end < input->length && input->bytes[end] > ' ')
        end++;
    const std::string text(reinterpret_cast<const char*>(input->bytes), end);
    PuxData* decoded = PuxNew<PuxData>();
    // A fresh empty data object receives the decoded bytes; if it cannot be made or decoding
    // fails, the message below is reported.
    if (decoded == nullptr || !decoded->decodeBase85(text.c_str(), run.arguments.has("--decompress")))
        return fail("the base85 text does not hold sound compressed data");
    return writeData(run, decoded, "cannot decode the input");
}

// The codecs that take bytes to bytes and refuse empty input.
PuxData* readCodecInput(const Invocation& run) {
    PuxData* input = readInput(run.input, false);
    // Unlike base85Encode, these codecs treat zero bytes of input as an error reported by name; a
    // null from readInput has already been reported and passes through.
    if (input != nullptr && input->length == 0) {
        fail(std::string(inputName(run)) + ": the input is empty");
        return nullptr;
    }
    return input;
}

// Each byte codec below has one shape: read non-empty input, run one PuxData method, and write its
// result, with a null result reported by the given text.
int compress(const Invocation& run) {
    PuxData* input = readCodecInput(run);
    return input == nullptr ? 1 : writeData(run, input->compressed(), "cannot compress the input");
}

int decompress(const Invocation& run) {
    PuxData* input = readCodecInput(run);
    return input == nullptr ? 1
                            : writeData(run, input->decompressed(), "the input is not sound compressed data");
}

int gzip(const Invocation& run) {
    PuxData* input = readCodecInput(run);
    return input == nullptr ? 1 : writeData(run, input->gzip(), "cannot gzip the input");
}

int gunzip(const Invocation& run) {
    PuxData* input = readCodecInput(run);
    return input == nullptr ? 1
                            : writeData(run, input->gunzip(), "the input is not a sound gzip or zlib stream");
}

// The key of encrypt and decrypt; false after reporting a missing or malformed one.
bool cipherKey(const Invocation& run, PuxCipherKey* key) {
    const char* hex = run.arguments.value("--key");
    // The label comes from the table entry, giving "pux encrypt" or "pux decrypt" in the message.
    std::string program = std::string("pux ") + run.command->name;
    // Both failures go to reportUsageError, so encrypt and decrypt return 2 rather than 1.
    if (hex == nullptr) {
        Tools::reportUsageError(program.c_str(), "missing --key HEX");
        return false;
    }
    if (!parseKey(hex, key)) {
        Tools::reportUsageError(program.c_str(), "--key takes 32 hexadecimal digits (16 bytes), not '" +
                                                     std::string(hex) + "'");
        return false;
    }
    return true;
}

int encrypt(const Invocation& run) {
    PuxCipherKey key{};
    // The key is checked before any input is read, so a bad --key fails with status 2 without
    // consuming standard input; an empty input then fails with status 1.
    if (!cipherKey(run, &key)) return 2;
    PuxData* input = readCodecInput(run);
    return input == nullptr ? 1 : writeData(run, input->encrypt(&key), "cannot encrypt the input");
}

int decrypt(const Invocation& run) {
    PuxCipherKey key{};
    // Same order as encrypt; a null result from decrypt is reported as a wrong key or damaged
    // data, the two not being told apart here.
    if (!cipherKey(run, &key)) return 2;
    PuxData* input = readCodecInput(run);
    return input == nullptr
               ? 1
               : writeData(run, input->decrypt(&key), "cannot decrypt the input: wrong key or damaged data");
}

const std::vector<Command>& commands() {
    // Built once, on the first call, and returned by reference, so each Invocation's command
    // pointer stays valid; the order here is the order subcommandsOf lists subcommands in, and
    // findCommand takes the first matching name.
    static const std::vector<Command> all = {
        {"version", {}, Input::None, version},
        {"pp", {Output}, Input::Required, preprocess},
        {"dict text", {Output, {"--flags", nullptr, true}}, Input::Required, dictionaryText},
        {"dict binary", {Output}, Input::Required, dictionaryBinary},
        {"dict check", {}, Input::Required, dictionaryCheck},
        {"b85 encode",
         {Output, {"--compress", nullptr, false}, {"--escape", nullptr, false}},
         Input::Optional,
         base85Encode},
        {"b85 decode", {Output, {"--decompress", nullptr, false}}, Input::Optional, base85Decode},
        {"compress", {Output}, Input::Optional, compress},
        {"decompress", {Output}, Input::Optional, decompress},
        {"gzip", {Output}, Input::Optional, gzip},
        {"gunzip", {Output}, Input::Optional, gunzip},
        {"encrypt", {Output, {"--key", nullptr, true}}, Input::Optional, encrypt},
        {"decrypt", {Output, {"--key", nullptr, true}}, Input::Optional, decrypt},
    };
    return all;
}

// The subcommands of a command that has them, as "a, b or c"; empty for a command without.
std::string subcommandsOf(const std::string& name) {
    std::vector<std::string> found;
    for (const Command& command : commands()) {
        const std::string full = command.name;
        // A name matches when it starts with the command and a space: for "dict", "dict text"
        // gives "text", while "decompress" never counts under "compress" for want of the space.
        if (full.size() > name.size() && full.compare(0, name.size() + 1, name + " ") == 0)
            found.push_back(full.substr(name.size() + 1));
    }
    std::string list;
    for (size_t index = 0; index < found.size(); index++) {
        // The last item is joined with " or ", the others with ", ": dict gives "text, binary or
        // check", b85 gives "encode or decode".
        if (index > 0) list += index + 1 == found.size() ? " or " : ", ";
        list += found[index];
    }
    return list;
}

// Exact match on the full name, subcommand included, as "dict text"; null for an unknown name.
const Command* findCommand(const std::string& name) {
    for (const Command& command : commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

int runCommandLine(int argc, char** argv) {
    ToolArguments leading;
    // Options before the command word go into leading; index is where the command word stands.
    int index = Tools::findToolCommand(argc, argv, leading);
    if (leading.verbose) PuxLogSetDebugEnabled(true);
    if (leading.help) return usage();
    if (!leading.error.empty()) return Tools::reportUsageError("pux", leading.error);
    if (index >= argc) return Tools::reportUsageError("pux", "missing command");

    std::string name = argv[index++];
    const std::string subcommands = subcommandsOf(name);
    // A command with subcommands, such as dict or b85, takes the next word as its subcommand,
    // unless that word is -h or --help, which prints usage, or another option, which is reported
    // as a missing subcommand.
    if (!subcommands.empty()) {
        if (index < argc && (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0))
            return usage();
        const std::string program = "pux " + name;
        if (index >= argc || argv[index][0] == '-')
            return Tools::reportUsageError(program.c_str(), "missing subcommand: " + subcommands);
        name += " ";
        name += argv[index++];
        // The combined name, as "dict text", has to be in the table; otherwise the word is
        // reported with the list of valid subcommands.
        if (findCommand(name) == nullptr)
            return Tools::reportUsageError(program.c_str(), "unknown subcommand '" +
                                                                std::string(argv[index - 1]) + "'; use " +
                                                                subcommands);
    }
    const Command* command = findCommand(name);
    // Reached for a plain name that is neither a command nor the first word of one with
    // subcommands.
    if (command == nullptr) return Tools::reportUsageError("pux", "unknown command '" + name + "'");

    const std::string program = "pux " + name;
    // Input and output both start as "-", standard input and standard output, and are replaced
    // below only by a FILE operand or -o.
    Invocation run{
        command,
        Tools::parseToolArguments(argc, argv, index, command->options.data(), command->options.size()), "-",
        "-"};
    const ToolArguments& arguments = run.arguments;
    if (arguments.verbose) PuxLogSetDebugEnabled(true);
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program.c_str(), arguments.error);
    // version takes no operand and every other command at most one: `pux gzip a b` is refused with
    // "unexpected argument 'b'".
    const size_t operandLimit = command->input == Input::None ? 0 : 1;
    if (arguments.operands.size() > operandLimit)
        return Tools::reportUsageError(program.c_str(),
                                       "unexpected argument '" + arguments.operands[operandLimit] + "'");
    // Required commands have no standard-input default, so FILE must be named; an explicit "-"
    // still means standard input.
    if (command->input == Input::Required && arguments.operands.empty())
        return Tools::reportUsageError(program.c_str(), "missing FILE");
    if (!arguments.operands.empty()) run.input = arguments.operands[0];
    if (const char* output = arguments.value("-o")) run.output = output;
    return command->run(run);
}

} // namespace

int main(int argc, char** argv) {
    // All of pux runs inside Tools::RunEngineTool with runCommandLine as its body.
    return Tools::RunEngineTool("pux", argc, argv, runCommandLine);
}
