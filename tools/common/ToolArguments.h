// Command lines of the tools, parsed by the usual conventions: options stand before or after the
// operands, "--name value" or "--name=value", "--" ends the options, "-" alone is an operand;
// "--help"/"-h" and "--verbose"/"-v" are known to every command. Mistakes are reported as one
// line naming what was wrong, with a pointer to the help, and exit status 2.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Tools {

struct ToolOption {
    const char* name;      // the long form with its dashes: "--frames"
    const char* shortName; // "-o", or null
    bool takesValue;
};

struct ToolArguments {
    std::vector<std::pair<const ToolOption*, std::string>> given; // in command-line order
    std::vector<std::string> operands;
    bool help = false;
    bool verbose = false;
    std::string error; // what was wrong; empty when the line parsed

    // Whether the option (by its long name) was given, and the value given last, or null.
    bool has(const char* name) const;
    const char* value(const char* name) const;
};

// Parses argv[first] to argv[argc - 1] against the command's options.
ToolArguments parseToolArguments(int argc, char** argv, int first, const ToolOption* options,
                                 size_t optionCount);

// The index of the command: the first argument that is not an option. The options before it may
// only be the help and verbose switches, which are recorded; anything else becomes the error.
// Returns argc when there is no command.
int findToolCommand(int argc, char** argv, ToolArguments& leading);

// Prints "PROGRAM: WHAT (see 'PROGRAM --help')" on standard error; returns exit status 2.
int reportUsageError(const char* program, const std::string& what);

} // namespace Tools
