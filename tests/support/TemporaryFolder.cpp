// The temporary folder helper; its file-system work stays here, out of the test units.
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed; on failure
// ADD_FAILURE marks the test failed but lets it go on with an empty path.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = ::testing::TempDir() + "gloamrun_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        path = pattern;
    } else {
        ADD_FAILURE() << "no temporary folder could be made under " << ::testing::TempDir();
    }
}

// The error_code overload keeps remove_all from throwing in a destructor, and an empty path skips
// removal entirely.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// Making the parent folders first lets names such as "a/b.txt" work; the temporary stream writes
// and closes within the statement.
void TemporaryFolder::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file(*this / name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// An unopened file leaves the string stream empty, so the result is "".
std::string TemporaryFolder::read(const std::string& name) const {
    std::ifstream file(*this / name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
