// The Win32 services. Paths cross the Win32 boundary as UTF-16 and come back as runtime strings
// in UTF-8.
#include "platform/QYPlatformServices.h"

#include "platform/QYReport.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/base/Win32Files.h"
#include "sys/win32/base/Win32System.h"
#include "sys/win32/base/Win32Text.h"

#include <string>

namespace {

// +1 immutable string of a NUL-terminated wide text.
KZString* newStringFromWide(const WCHAR* text) {
    return KZStringInitWithWideString(KZAlloc(KZStringClass(), 0), text);
}

// +1: the current directory, "./" when the call fails or the directory is longer than the buffer
// (the call then answers the size it needs and leaves the buffer untouched).
KZString* newCurrentDirectory() {
    WCHAR buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH) return KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "./");
    return newStringFromWide(buffer);
}

KZString* appDataDirectory() {
    WCHAR buffer[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer) !=
        S_OK) {
        QYReport(QYReportLevelError, QYReportCodeAppDataDirectory, 0,
                 "Failed to locate the app data directory.");
        return nullptr;
    }
    return static_cast<KZString*>(KZAutorelease(newStringFromWide(buffer)));
}

bool isSeparator(WCHAR c) {
    return c == u'/' || c == u'\\';
}

} // namespace

KZString* QYGetCurrentDirectory() {
    return static_cast<KZString*>(KZAutorelease(newCurrentDirectory()));
}

KZString* QYGetResourcesDirectory(KZString* name) {
    if (name == nullptr) return nullptr;
    KZString* current = newCurrentDirectory();
    KZString* directory = KZStringMutableCopy(current);
    KZRelease(current);
    KZStringAppendPathComponent(directory, name);
    KZStringAppendPathExtension(directory, KZStringGetConstantString("resources", true));
    return directory;
}

KZString* QYGetAppDataDirectory() {
    return appDataDirectory();
}

KZString* QYGetUserAppDataDirectory() {
    return appDataDirectory();
}

uint32_t QYGetProcessorCount() {
    SYSTEM_INFO information{};
    GetSystemInfo(&information);
    return information.dwNumberOfProcessors;
}

uint64_t QYGetInstalledMemory() {
    ULONGLONG kilobytes = 0;
    if (!GetPhysicallyInstalledSystemMemory(&kilobytes)) return 0;
    return static_cast<uint64_t>(kilobytes) << 10;
}

// Each prefix is created in turn and its failure ignored, since most of them exist already;
// success is judged only by what stands at the whole path in the end, so that an existing
// directory counts and a regular file on the way does not.
bool QYCreateDirectory(KZString* path) {
    if (path == nullptr) return false;
    if (KZStringIsEmpty(path)) return true;
    const char* text = KZStringGetCStringPtr(path);
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units == 0) return false;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), units);
    wide.pop_back();
    for (size_t index = 1; index < wide.size(); index++) {
        if (isSeparator(wide[index])) CreateDirectoryW(wide.substr(0, index).c_str(), nullptr);
    }
    CreateDirectoryW(wide.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
