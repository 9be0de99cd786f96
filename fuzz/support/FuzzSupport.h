// What every fuzz target shares: the one-time start of the foundation with a quiet application
// (alerts taken silently, debug messages off, fatal errors either findings or taken), and the
// input as a C text in a block that ends exactly at its NUL, so that any read past it is reported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FuzzSupport {

// What the quiet application does on the fatal path.
enum class FatalErrors {
    // Prints the text and aborts: a fatal error is a finding of the target.
    EndTheRun,
    // Returns, and the run goes on: for targets whose inputs may rightly reach the fatal path
    // (damaged code, script errors).
    AreTaken,
};

// Starts the foundation and installs the quiet application; the later calls of a process do
// nothing. Called from each target's LLVMFuzzerInitialize.
void start(FatalErrors fatalErrors);

// The bytes up to the first NUL (or all of them), copied into a heap block of exactly their
// length and a NUL.
class ExactText {
public:
    ExactText(const uint8_t* bytes, size_t size);
    ~ExactText();
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;

    // Null only when the block could not be had.
    const char* text() const { return block; }
    size_t length() const { return count; }

private:
    char* block;
    size_t count;
};

} // namespace FuzzSupport
