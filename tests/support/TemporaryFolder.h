// A fresh folder under GoogleTest's temporary directory, removed with everything in it when the
// helper goes, with helpers to name, write and read files inside it. Every test that needs files
// makes its folders with this helper.
#pragma once

#include <string>

class TemporaryFolder {
public:
    // A failure to make the folder fails the running test and leaves the path empty.
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    // Writes the bytes to the named file, making its folders first.
    void write(const std::string& name, const std::string& bytes) const;
    // The bytes of the named file; empty when it cannot be read.
    std::string read(const std::string& name) const;

    std::string path;
};
