// The folder calls over getcwd, getenv and mkdir. Every failure leaves the Win32 error of its
// errno, so callers that read GetLastError see what Windows would report.
#include "sys/win32/base/Win32Files.h"

#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder id sits in the low byte of a CSIDL value, with flags above it: 0x801A & 0x00FF is
// 0x1A, CSIDL_APPDATA with CSIDL_FLAG_CREATE stripped.
constexpr int folderMask = 0x00FF;

// The low 16 bits of the Win32 code under 0x8007: ERROR_FILENAME_EXCED_RANGE (206, 0xCE) becomes
// 0x800700CE.
HRESULT hresultFromWin32(DWORD error) {
    return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A relative XDG_DATA_HOME is passed over for the HOME fallback; an empty result means no folder
// can be named. HOME "/home/u" gives "/home/u/.local/share", and HOME "/" gives "/.local/share"
// without a doubled slash.
std::string applicationDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0) return {};
    std::string folder = home;
    if (folder.back() != '/') folder += '/';
    return folder + ".local/share";
}

std::string desktopFolder() {
    const char* desktop = std::getenv("XDG_DESKTOP_DIR");
    if (desktop != nullptr && desktop[0] == '/') return desktop;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0) return {};
    std::string folder = home;
    if (folder.back() != '/') folder += '/';
    return folder + "Desktop";
}

// mkdir -p with private folders; errno is left as the failing mkdir set it.
bool createFolders(const std::string& path) {
    // Each prefix up to the next slash is made in turn, the whole path last when find returns
    // npos. Starting the search at 1 skips the root, so "/a/b" makes "/a" then "/a/b". EEXIST
    // counts as success only when the existing entry is a directory.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && (errno != EEXIST || !isDirectory(prefix)))
            return false;
        if (slash == std::string::npos) return true;
    }
}

// The UTF-8 path of a Win32 one, with backslashes as slashes; false when it is not valid UTF-16.
bool fileSystemPath(LPCWSTR widePath, std::string* path) {
    // The first call only measures, with WC_ERR_INVALID_CHARS so an ill-formed path fails; the
    // measured size includes the terminating NUL because the length is -1. The second call fills
    // the string and pop_back drops that NUL: L"a\b" measures 4 and ends as "a/b".
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, widePath, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0) return false;
    path->assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, widePath, -1, path->data(), size, nullptr, nullptr);
    path->pop_back();
    for (char& c : *path)
        if (c == '\\') c = '/';
    return true;
}

} // namespace

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::string folder(256, '\0');
    // getcwd fails with ERANGE while the buffer is too small, so it doubles until the path fits;
    // the resize then cuts at the first NUL.
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            SetLastError(Win32ErrorFromErrno(errno));
            return 0;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    const std::u16string wide = Win32Utf8ToUtf16(folder);
    const DWORD length = static_cast<DWORD>(wide.size());
    // The buffer must hold the length plus the NUL: for "/tmp", a size of 4 answers 5 and writes
    // nothing, a size of 5 writes it and answers 4.
    if (lpBuffer == nullptr || nBufferLength <= length) return length + 1;
    wide.copy(lpBuffer, wide.size());
    lpBuffer[length] = 0;
    return length;
}

HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
    if (pszPath == nullptr || (csidl & folderMask) != CSIDL_APPDATA) return E_INVALIDARG;
    // Cleared before any later failure, so a caller that ignores the HRESULT reads an empty string
    // rather than old contents.
    pszPath[0] = 0;
    const std::string folder = applicationDataFolder();
    if (folder.empty()) return E_FAIL;
    const std::u16string wide = Win32Utf8ToUtf16(folder);
    // MAX_PATH counts the NUL, so at most 259 units fit; this is checked before creation, so a
    // too-long path leaves the file system untouched.
    if (wide.size() >= MAX_PATH) return hresultFromWin32(ERROR_FILENAME_EXCED_RANGE);
    if ((csidl & CSIDL_FLAG_CREATE) != 0) {
        if (!createFolders(folder)) return hresultFromWin32(Win32ErrorFromErrno(errno));
    } else if (!isDirectory(folder)) {
        return E_FAIL;
    }
    wide.copy(pszPath, wide.size());
    pszPath[wide.size()] = 0;
    return S_OK;
}

const GUID FOLDERID_Desktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD, HANDLE, LPWSTR* ppszPath) {
    if (ppszPath == nullptr) return E_INVALIDARG;
    *ppszPath = nullptr;
    // The GUID is compared byte for byte, so only an exact FOLDERID_Desktop is accepted.
    if (std::memcmp(&rfid, &FOLDERID_Desktop, sizeof(GUID)) != 0) return E_INVALIDARG;
    const std::string folder = desktopFolder();
    if (folder.empty()) return E_FAIL;
    const std::u16string wide = Win32Utf8ToUtf16(folder);
    // Allocated with malloc so that CoTaskMemFree's free releases it.
    auto* copy = static_cast<LPWSTR>(std::malloc((wide.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return E_FAIL;
    wide.copy(copy, wide.size());
    copy[wide.size()] = 0;
    *ppszPath = copy;
    return S_OK;
}

void CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    // An empty or null name is refused before any conversion or system call.
    if (lpPathName == nullptr || lpPathName[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path;
    if (!fileSystemPath(lpPathName, &path)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (mkdir(path.c_str(), 0777) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    if (lpFileName == nullptr || lpFileName[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path;
    if (!fileSystemPath(lpFileName, &path)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // A missing path gives ENOENT, which Win32ErrorFromErrno maps to ERROR_PATH_NOT_FOUND.
        SetLastError(Win32ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}
