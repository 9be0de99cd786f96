// What every fuzz target shares: the one-time start of the foundation with a quiet application
// (alerts taken silently, debug messages off, fatal errors either findings or taken), and the
// input as a C text in a block that ends exactly at its NUL, so that any read past it is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Reads an input front to back for the targets that turn bytes into a run of calls; past its end
// every read gives zeros.
class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? bytes[at++] : 0; }
    // Four bytes, the first the highest.
    int32_t word();
    // The bits of a word as a float, so that every pattern (NaNs, infinities) comes up.
    float real();
    // A length byte taken modulo lengthLimit (at most 256), then that many bytes, fewer where the
    // input ends first. The bytes are kept as they are, NULs included.
    std::string text(size_t lengthLimit);

private:
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
};

} // namespace FuzzSupport
