// The folder calls of the Win32 stand-in: the current directory, the per-user application-data
// folder (the XDG data folder on Linux), directory creation and file attributes, over POSIX. Paths
// are UTF-16 on the Win32 side and UTF-8 on the file system; a backslash counts as a slash.
#pragma once

#include "sys/win32/base/Win32Types.h"

constexpr DWORD MAX_PATH = 260;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// The working directory (getcwd) with its NUL when it fits, answering its length without the NUL;
// when the buffer is too small, the size it needs with the NUL. 0 on failure, with the error set.
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);

// CSIDL_APPDATA only: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, written
// into pszPath (MAX_PATH units). With CSIDL_FLAG_CREATE the folder and its parents are created
// (mode 0700) when missing. E_INVALIDARG for another folder, E_FAIL when neither variable names a
// folder or (without the create flag) the folder does not exist, and the Win32 error as an
// HRESULT when creation fails or the path is longer than MAX_PATH. The window, token and flags
// are not read.
HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);

// The known folders the program asks for by id; only the desktop is known here.
typedef const GUID& REFKNOWNFOLDERID;
extern const GUID FOLDERID_Desktop;

// FOLDERID_Desktop only: $XDG_DESKTOP_DIR when it is an absolute path, else $HOME/Desktop, as a
// new UTF-16 string that the caller frees with CoTaskMemFree (null on failure). E_INVALIDARG for
// another folder or a null out pointer, E_FAIL when no folder can be named. The folder is not
// created or tested; the flags and token are not read.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, LPWSTR* ppszPath);
// Frees a block that a stand-in call handed out; null does nothing.
void CoTaskMemFree(LPVOID pv);

// One directory (mkdir, mode 0777 less the umask); the security attributes are not read. An
// existing one fails with ERROR_ALREADY_EXISTS, a missing parent with ERROR_PATH_NOT_FOUND, a
// path that is not valid UTF-16 with ERROR_INVALID_NAME.
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_NORMAL for anything else (stat, links
// followed); INVALID_FILE_ATTRIBUTES with the error set when nothing is there or the path is not
// valid UTF-16 (ERROR_INVALID_NAME).
DWORD GetFileAttributesW(LPCWSTR lpFileName);
