// The Win32 services on this machine: the current and resources directories (and the fallback for
// a directory too long for the Win32 buffer), the application-data folder under a temporary
// XDG_DATA_HOME and its failure report, system facts, and directory creation, which succeeds only
// when the whole path is a directory afterwards.
#include "platform/QYPlatformServices.h"

#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An environment variable set (or removed) for the scope, then put back.
class ScopedVariable {
public:
    // The old value is copied before setenv or unsetenv run, because the pointer from getenv may
    // not survive them; a null value removes the variable for the scope.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts the saved value back, or removes the variable when it was unset before.
    ~ScopedVariable() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Not copyable, so the restore happens exactly once.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Borrowed; the tests pass string literals, which outlive the object.
    const char* name_;
    // Empty when the variable was unset at construction.
    std::optional<std::string> previous_;
};

// The process's working directory for the scope.
class ScopedWorkingDirectory {
public:
    // The old directory is saved before switching, and the destructor switches back to it.
    explicit ScopedWorkingDirectory(const std::string& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~ScopedWorkingDirectory() { fs::current_path(previous_); }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    fs::path previous_;
};

// A null result turns into "(null)", so a comparison fails with readable text instead of building
// a std::string from a null pointer.
std::string platformServicesText(KZString* platformServicesString) {
    return platformServicesString != nullptr ? KZStringGetCStringPtr(platformServicesString) : "(null)";
}

KZString* platformServicesString(const char* platformServicesText) {
    return KZStringGetConstantString(platformServicesText, true);
}

class PlatformServices : public ::testing::Test {
protected:
    // The recorder is emptied on both sides, so each test sees only the reports it caused.
    void SetUp() override {
        KZPushAutoreleasePool();
        QYReportRecorderClear();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        QYReportRecorderClear();
    }
};

TEST_F(PlatformServices, CurrentAndResourcesDirectoriesFollowTheWorkingDirectory) {
    TemporaryFolder folder;
    const ScopedWorkingDirectory working(folder.path);
    const std::string current = fs::current_path().string();
    EXPECT_EQ(platformServicesText(QYGetCurrentDirectory()), current);
    KZString* resources = QYGetResourcesDirectory(platformServicesString("Game"));
    // The resources directory is the current directory plus "/", the name and ".resources"; a null
    // name gives null.
    EXPECT_EQ(platformServicesText(resources), current + "/Game.resources");
    KZRelease(resources);
    EXPECT_EQ(QYGetResourcesDirectory(nullptr), nullptr);
}

TEST_F(PlatformServices, ACurrentDirectoryTooLongForTheBufferIsDotSlash) {
    TemporaryFolder folder;
    // Three 100-character levels under the temporary folder make a path over 300 characters, so
    // both results fall back to "./".
    const std::string deep =
        folder / (std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c'));
    fs::create_directories(deep);
    const ScopedWorkingDirectory working(deep);
    EXPECT_EQ(platformServicesText(QYGetCurrentDirectory()), "./");
    KZString* resources = QYGetResourcesDirectory(platformServicesString("Game"));
    EXPECT_EQ(platformServicesText(resources), "./Game.resources");
    KZRelease(resources);
}

TEST_F(PlatformServices, AppDataIsTheXdgDataFolderMadeWhenMissing) {
    TemporaryFolder folder;
    // data/home does not exist yet; the first call creates it and answers its path, the second
    // answers the same path, and neither reports anything.
    const std::string dataHome = folder / "data/home";
    const ScopedVariable variable("XDG_DATA_HOME", dataHome.c_str());
    EXPECT_EQ(platformServicesText(QYGetAppDataDirectory()), dataHome);
    EXPECT_TRUE(fs::is_directory(dataHome));
    EXPECT_EQ(platformServicesText(QYGetUserAppDataDirectory()), dataHome);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(PlatformServices, AppDataFailureIsReportedAndAnswersNull) {
    // With XDG_DATA_HOME unset and HOME empty, both calls answer null and each leaves one error
    // report, two in all.
    const ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
    const ScopedVariable home("HOME", "");
    EXPECT_EQ(QYGetAppDataDirectory(), nullptr);
    EXPECT_EQ(QYGetUserAppDataDirectory(), nullptr);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 2u);
    for (const QYRecordedReport& report : reports) {
        EXPECT_EQ(report.level, QYReportLevelError);
        EXPECT_EQ(report.code, 12001u);
        EXPECT_EQ(report.flags, 0u);
        EXPECT_EQ(report.text, "Failed to locate the app data directory.");
    }
}

TEST_F(PlatformServices, SystemFactsAreTheMachines) {
    EXPECT_EQ(QYGetProcessorCount(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    // Installed memory is compared after rounding down to a whole multiple of 1024, so a total of
    // 1025 bytes would be expected as 1024.
    const uint64_t bytes = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_EQ(QYGetInstalledMemory(), bytes / 1024 * 1024);
}

TEST_F(PlatformServices, CreateDirectoryMakesEveryLevelAndAcceptsExistingOnes) {
    TemporaryFolder folder;
    const std::string base = folder.path;
    KZString* path = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), (base + "/a/b/c").c_str());
    EXPECT_TRUE(QYCreateDirectory(path));
    // A second call on a path that already exists still succeeds.
    EXPECT_TRUE(QYCreateDirectory(path));
    KZRelease(path);
    EXPECT_TRUE(fs::is_directory(folder / "a"));
    EXPECT_TRUE(fs::is_directory(folder / "a/b"));
    EXPECT_TRUE(fs::is_directory(folder / "a/b/c"));
}

TEST_F(PlatformServices, CreateDirectorySucceedsOnlyWhenTheWholePathIsADirectory) {
    TemporaryFolder folder;
    folder.write("file", "x");
    // Backslashes count as separators and a trailing slash is accepted; any path that passes
    // through or ends at a regular file fails, and the empty string succeeds.
    const struct {
        std::string path;
        bool created;
    } cases[] = {
        {folder / "back\\slash\\es", true}, {folder / "trailing/slash/", true},
        {folder / "file/below", false},     {folder / "file/below/deeper", false},
        {folder / "file", false},           {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KZString* path = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), c.path.c_str());
        EXPECT_EQ(QYCreateDirectory(path), c.created);
        KZRelease(path);
    }
    EXPECT_TRUE(fs::is_directory(folder / "back/slash/es"));
    EXPECT_TRUE(fs::is_directory(folder / "trailing/slash"));
    // The failed attempts leave the existing file as a regular file.
    EXPECT_TRUE(fs::is_regular_file(folder / "file"));
    EXPECT_FALSE(QYCreateDirectory(nullptr));
}

} // namespace
