// File access shared by the command-line tools: whole files read with the system's reason for a
// failure, the check that keeps binary bytes out of text readers, and outputs that replace their
// target only once complete. A path of "-" names standard input or standard output.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Tools {

// The whole file (or standard input). On failure, error reads "cannot read PATH: reason".
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Text readers stop at a NUL byte, so text holding one would be cut short without a word. False,
// with error reading "PATH: NUL byte at offset N, not a text file", when the bytes hold one.
bool checkText(const std::string& path, const std::string& bytes, std::string& error);

// Writes the bytes to the file (or standard output). A regular file, or one not yet there, is
// written beside its target under a temporary name and renamed over it once whole, so a failed
// run leaves no half-written output; a device or pipe is written in place. On failure, error
// reads "cannot write PATH: reason".
bool writeWholeFile(const std::string& path, const void* bytes, size_t length, std::string& error);

// Writes files that belong together (a picture and its description): each is written whole under
// a temporary name beside its target, and only then are they renamed over their targets, so that
// a failed write leaves none of them changed. Paths name regular files (or files not yet there).
// On failure, error reads "cannot write PATH: reason".
bool writeFilesTogether(const std::vector<std::pair<std::string, std::string>>& files, std::string& error);

} // namespace Tools
