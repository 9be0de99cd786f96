// The tools' argument parser: one pass over the arguments, each matched against the command's
// table of options; the first mistake found is kept as the error and ends the pass.
#include "tools/common/ToolArguments.h"

#include <cstdio>
#include <cstring>

namespace Tools {

namespace {

// Both spellings are tested before a command's option table is searched, so a table entry named
// "--help" or "-h" would never be matched.
bool isHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVerbose(const char* argument) {
    return std::strcmp(argument, "--verbose") == 0 || std::strcmp(argument, "-v") == 0;
}

// A lone "-" fails the second test and stays an operand (standard input or output), and so does an
// empty argument, whose first byte is already the terminator.
bool isOption(const char* argument) {
    return argument[0] == '-' && argument[1] != 0;
}

// Linear search in which the first entry whose long name or non-null short name equals the text
// wins.
const ToolOption* findOption(const std::string& name, const ToolOption* options, size_t optionCount) {
    for (size_t index = 0; index < optionCount; index++) {
        const ToolOption& option = options[index];
        if (name == option.name || (option.shortName != nullptr && name == option.shortName)) return &option;
    }
    return nullptr;
}

} // namespace

// An option that takes no value is stored with an empty string, whose pointer is not null, so it
// still counts as given.
bool ToolArguments::has(const char* name) const {
    return value(name) != nullptr;
}

// Each stored pair is checked and the last match is kept, so "--read 4 --read 8" answers "8".
// Matching is by long name only, and the pointer lives as long as this object's stored strings.
const char* ToolArguments::value(const char* name) const {
    const char* found = nullptr;
    for (const auto& [option, text] : given) {
        if (std::strcmp(option->name, name) == 0) found = text.c_str();
    }
    return found;
}

ToolArguments parseToolArguments(int argc, char** argv, int first, const ToolOption* options,
                                 size_t optionCount) {
    ToolArguments parsed;
    bool optionsEnded = false;
    // The loop ends at the first error, so arguments after a mistake are neither checked nor
    // collected as operands.
    for (int index = first; index < argc && parsed.error.empty(); index++) {
        const char* argument = argv[index];
        // Once "--" has been seen, every later argument is an operand, including "-x" and a second
        // "--".
        if (optionsEnded || !isOption(argument)) {
            parsed.operands.emplace_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (isHelp(argument)) {
            parsed.help = true;
        } else if (isVerbose(argument)) {
            parsed.verbose = true;
        } else {
            std::string name = argument;
            std::string value;
            const size_t equals = name.find('=');
            // Only the long form splits at '=': "--write=3" becomes "--write" and "3", and
            // "--write=" gives an empty value. "-o=x" is looked up whole and is reported as
            // unknown.
            const bool inlineValue = name.rfind("--", 0) == 0 && equals != std::string::npos;
            if (inlineValue) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
            const ToolOption* option = findOption(name, options, optionCount);
            if (option == nullptr) {
                parsed.error = "unknown option '" + name + "'";
            } else if (!option->takesValue && inlineValue) {
                parsed.error = "option '" + name + "' takes no value";
            } else if (option->takesValue && !inlineValue && index + 1 >= argc) {
                parsed.error = "option '" + name + "' needs a value";
            } else {
                // The next argument is taken as the value even when it starts with a dash, so
                // "--read -1" yields "-1".
                if (option->takesValue && !inlineValue) value = argv[++index];
                parsed.given.emplace_back(option, value);
            }
        }
    }
    return parsed;
}

int findToolCommand(int argc, char** argv, ToolArguments& leading) {
    int index = 1;
    // Scanning starts after the program name. Only the first mistake is kept, but scanning goes
    // on, so a later "--help" is still recorded. A "--" here counts as an unknown option.
    for (; index < argc && isOption(argv[index]); index++) {
        if (isHelp(argv[index])) {
            leading.help = true;
        } else if (isVerbose(argv[index])) {
            leading.verbose = true;
        } else if (leading.error.empty()) {
            leading.error = "unknown option '" + std::string(argv[index]) + "' before the command";
        }
    }
    return index;
}

int reportUsageError(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s (see '%s --help')\n", program, what.c_str(), program);
    return 2;
}

} // namespace Tools
