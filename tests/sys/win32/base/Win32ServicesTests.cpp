// The services of the Win32 stand-in's base: folders (current, application data, creation), system
// facts, the COM apartment calls and their test switch, and the UTF-8 / UTF-16 conversions.
#include "sys/win32/base/Win32Com.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Files.h"
#include "sys/win32/base/Win32System.h"
#include "sys/win32/base/Win32Text.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An environment variable pointing where the test says, undone at the end.
class ScopedVariable {
public:
    // The old value, if any, is saved before setenv overwrites it (last argument 1), so the
    // destructor can put it back.
    ScopedVariable(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    // Restores the saved value, or removes the variable if it was unset when the object was made.
    ~ScopedVariable() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name string must outlive this object; the tests pass string
    // literals.
    const char* name;
    // Empty when the variable was unset at construction, which tells the destructor to unset it
    // instead of restoring it.
    std::optional<std::string> previous;
};

std::u16string wide(const std::string& text) {
    return Win32Utf8ToUtf16(text);
}

// The buffer starts zeroed, and the tests expect an empty string whenever the call fails.
std::string applicationData(int csidl, HRESULT* result) {
    WCHAR path[MAX_PATH] = {};
    *result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return Win32Utf16ToUtf8(path);
}

// Without CSIDL_FLAG_CREATE a missing folder makes the call fail with E_FAIL; with the flag the
// folder is made with owner-only permissions, and later plain queries then succeed.
TEST(Win32Files, ApplicationDataIsTheXdgDataFolderCreatedOnRequest) {
    TemporaryFolder folder;
    const std::string dataHome = folder / "data/home";
    ScopedVariable variable("XDG_DATA_HOME", dataHome);
    HRESULT result = S_OK;
    EXPECT_EQ(applicationData(CSIDL_APPDATA, &result), "");
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(applicationData(CSIDL_APPDATA | CSIDL_FLAG_CREATE, &result), dataHome);
    EXPECT_EQ(result, S_OK);
    EXPECT_TRUE(fs::is_directory(dataHome));
    EXPECT_EQ(fs::status(dataHome).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(applicationData(CSIDL_APPDATA, &result), dataHome);
    EXPECT_EQ(result, S_OK);
    // A null output buffer with a different folder id is refused with E_INVALIDARG.
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, 0, nullptr), E_INVALIDARG);
}

// An XDG_DATA_HOME that is not absolute is ignored, and the folder becomes .local/share under
// HOME.
TEST(Win32Files, ARelativeXdgDataFolderFallsBackToHome) {
    TemporaryFolder folder;
    ScopedVariable home("HOME", folder.path);
    ScopedVariable dataHome("XDG_DATA_HOME", "relative/data");
    HRESULT result = E_FAIL;
    EXPECT_EQ(applicationData(CSIDL_APPDATA | CSIDL_FLAG_CREATE, &result), folder / ".local/share");
    EXPECT_EQ(result, S_OK);
}

// A 300-character component pushes the path past MAX_PATH, so the call fails with this HRESULT and
// leaves the buffer empty.
TEST(Win32Files, ApplicationDataFailsWhenItsPathIsTooLong) {
    TemporaryFolder folder;
    ScopedVariable dataHome("XDG_DATA_HOME", folder / std::string(300, 'x'));
    HRESULT result = S_OK;
    EXPECT_EQ(applicationData(CSIDL_APPDATA | CSIDL_FLAG_CREATE, &result), "");
    EXPECT_EQ(static_cast<uint32_t>(result), 0x800700CEu);
}

// Both slash kinds work as separators: the backslash path a\b creates the folder a/b on disk.
TEST(Win32Files, CreateDirectoryReportsWhatWentWrong) {
    TemporaryFolder folder;
    const std::string base = folder.path;
    EXPECT_TRUE(CreateDirectoryW(wide(base + "/a").c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryW(wide(base + "\\a\\b").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(folder / "a/b"));
    const struct {
        std::u16string path;
        DWORD error;
    } failures[] = {
        {wide(base + "/a"), ERROR_ALREADY_EXISTS},
        {wide(base + "/missing/c"), ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
        {wide(base) + u"/\xD800", ERROR_INVALID_NAME},
    };
    // The last error is reset before each call, so a code left over from an earlier call cannot
    // pass for the expected one.
    for (const auto& failure : failures) {
        SetLastError(ERROR_SUCCESS);
        // The last table entry appends a lone high surrogate, which cannot become UTF-8, so that
        // path fails with ERROR_INVALID_NAME rather than a not-found error.
        EXPECT_FALSE(CreateDirectoryW(failure.path.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), failure.error);
    }
}

// A folder reports only FILE_ATTRIBUTE_DIRECTORY and a plain file reports FILE_ATTRIBUTE_NORMAL; a
// path that continues below a file is reported as not found.
TEST(Win32Files, AttributesTellADirectoryFromAFile) {
    TemporaryFolder folder;
    folder.write("a/file", "x");
    const std::string base = folder.path;
    EXPECT_EQ(GetFileAttributesW(wide(base + "\\a").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(wide(base + "/a/file").c_str()), FILE_ATTRIBUTE_NORMAL);
    const struct {
        std::u16string path;
        DWORD error;
    } failures[] = {
        {wide(base + "/missing"), ERROR_PATH_NOT_FOUND},
        {wide(base + "/a/file/below"), ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
        {wide(base) + u"/\xD800", ERROR_INVALID_NAME},
    };
    // As in the folder test, the error is cleared first so that each failure must set its own
    // code.
    for (const auto& failure : failures) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetFileAttributesW(failure.path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), failure.error);
    }
}

// A zero-sized query returns the length including the NUL; a buffer one short returns that same
// need again; a big enough buffer returns the length without the NUL. For "/tmp": 5, then 5, then
// 4.
TEST(Win32Files, CurrentDirectoryAnswersItsLengthOrTheSizeItNeeds) {
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    const std::u16string folder = wide(expected);
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    EXPECT_EQ(needed, folder.size() + 1);
    std::u16string buffer(needed, u'?');
    EXPECT_EQ(GetCurrentDirectoryW(needed - 1, buffer.data()), needed);
    EXPECT_EQ(GetCurrentDirectoryW(needed, buffer.data()), needed - 1);
    // The buffer was sized exactly, so the call's terminating NUL must fill its last place and
    // every '?' placeholder must be overwritten.
    EXPECT_EQ(buffer, folder + u'\0');
}

// Processor count, page size and memory all come from sysconf; memory is physical pages times page
// size, divided by 1024 to give kilobytes.
TEST(Win32System, FactsComeFromTheSystem) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    ULONGLONG kilobytes = 0;
    ASSERT_TRUE(GetPhysicallyInstalledSystemMemory(&kilobytes));
    EXPECT_EQ(kilobytes, static_cast<ULONGLONG>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 1024);
    // A null output pointer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetPhysicallyInstalledSystemMemory(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The switch forces E_FAIL only while it is on; turning it off restores S_OK on the next call.
TEST(Win32Com, CoInitializeFailsOnlyWhileTheTestSwitchIsOn) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    Win32SetCoInitializeFailure(true);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), E_FAIL);
    Win32SetCoInitializeFailure(false);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

// Bytes that can never begin a valid sequence are each replaced (C0 AF gives two U+FFFD, the
// encoded surrogate three, the value past U+10FFFF four), while a valid prefix cut short becomes a
// single U+FFFD and the ASCII byte after it survives.
TEST(Win32Text, Utf8BecomesUtf16WithOneReplacementPerMalformedPart) {
    const struct {
        const char* name;
        std::string input;
        std::u16string lenient;
        bool valid;
    } cases[] = {
        {"plain", "abc", u"abc", true},
        {"two and four bytes", "\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600", true},
        {"stray continuation", "a\x80z", u"a\uFFFDz", false},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"truncated", "\xE2\x82", u"\uFFFD", false},
        {"truncated before ASCII", "\xF0\x9F\x98!", u"\uFFFD!", false},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    };
    for (const auto& conversion : cases) {
        SCOPED_TRACE(conversion.name);
        const int size = static_cast<int>(conversion.input.size());
        // A null output with size 0 asks only for the count; the second call must fill exactly
        // that many units.
        const int needed = MultiByteToWideChar(CP_UTF8, 0, conversion.input.data(), size, nullptr, 0);
        ASSERT_EQ(needed, static_cast<int>(conversion.lenient.size()));
        std::u16string out(static_cast<size_t>(needed), u'\0');
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, conversion.input.data(), size, out.data(), needed), needed);
        EXPECT_EQ(out, conversion.lenient);
        EXPECT_EQ(Win32Utf8ToUtf16(conversion.input), conversion.lenient);
        // The error is cleared first because valid input must leave ERROR_SUCCESS in place, while
        // strict mode on malformed input returns 0 and sets ERROR_NO_UNICODE_TRANSLATION.
        SetLastError(ERROR_SUCCESS);
        const int strict =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, conversion.input.data(), size, nullptr, 0);
        EXPECT_EQ(strict, conversion.valid ? needed : 0);
        EXPECT_EQ(GetLastError(), conversion.valid ? ERROR_SUCCESS : ERROR_NO_UNICODE_TRANSLATION);
    }
}

// Lone or reversed surrogates each become U+FFFD, which is three bytes in UTF-8; a proper pair
// becomes one four-byte sequence.
TEST(Win32Text, Utf16BecomesUtf8WithLoneSurrogatesReplaced) {
    const struct {
        const char* name;
        std::u16string input;
        std::string lenient;
        bool valid;
    } cases[] = {
        {"pair", u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80", true},
        {"high alone", u"\xD83D", "\xEF\xBF\xBD", false},
        {"low alone", u"\xDE00x", "\xEF\xBF\xBDx", false},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    };
    for (const auto& conversion : cases) {
        SCOPED_TRACE(conversion.name);
        const int size = static_cast<int>(conversion.input.size());
        // The input length excludes any NUL, so the call writes none; the zero fill lets
        // std::string stop at the end of the output, and the longest expected output, 6 bytes,
        // fits.
        char out[16] = {};
        EXPECT_EQ(
            WideCharToMultiByte(CP_UTF8, 0, conversion.input.data(), size, out, sizeof out, nullptr, nullptr),
            static_cast<int>(conversion.lenient.size()));
        EXPECT_EQ(std::string(out), conversion.lenient);
        EXPECT_EQ(Win32Utf16ToUtf8(conversion.input), conversion.lenient);
        const int strict = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, conversion.input.data(), size,
                                               nullptr, 0, nullptr, nullptr);
        // Strict mode is checked only as success versus failure.
        EXPECT_EQ(strict != 0, conversion.valid);
    }
}

TEST(Win32Text, ConversionsCheckTheirArguments) {
    char16_t small[2];
    // A length of -1 means NUL-terminated input, and the count then includes the terminator: "abc"
    // needs 4 units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    // Two units cannot hold the 4 needed, so the call returns 0 and reports
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // U+00E9 takes two UTF-8 bytes, and the terminator makes 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    const struct {
        const char* name;
        std::function<int()> call;
        DWORD error;
    } cases[] = {
        {"another code page", [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 0); },
         ERROR_INVALID_PARAMETER},
        {"unknown flag", [] { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, nullptr, 0); },
         ERROR_INVALID_FLAGS},
        {"empty input", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, nullptr, 0); },
         ERROR_INVALID_PARAMETER},
        {"null output with a size", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"default character",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
    };
    // Each refused call returns 0 and leaves its own error, checked against a freshly cleared last
    // error.
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(failure.call(), 0);
        EXPECT_EQ(GetLastError(), failure.error);
    }
}

} // namespace
