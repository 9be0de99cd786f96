// MessageBoxW over SDL_ShowSimpleMessageBox, with the unattended answer for tests and headless
// runs: a fatal error must never wait for a click that nobody will give.
#include "sys/win32/Win32MessageBox.h"

#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/base/Win32Text.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

// logLock serializes the appends made by MessageBoxW and the takes made by
// Win32HeadlessTakeMessageBoxes on the shared headlessLog.
std::mutex logLock;
std::vector<Win32MessageBoxRecord> headlessLog;

// Keeps only the icon bits of the type; for example, uType 0x31 masks to 0x30, which is
// MB_ICONWARNING.
constexpr UINT IconMask = 0x000000F0;

std::string utf8(LPCWSTR text) {
    if (text == nullptr) return {};
    return Win32Utf16ToUtf8(std::u16string_view(text));
}

// MB_ICONINFORMATION, a zero icon and any unknown bits all fall to the information style.
Uint32 sdlFlags(UINT icon) {
    switch (icon) {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

// The checks run in order: the headless back end, then the environment variable being present with
// any value, then no SDL back end running or no display attached.
bool unattended() {
    if (Win32HeadlessBackEndRunning()) return true;
    if (std::getenv("GLOAMRUN_UNATTENDED") != nullptr) return true;
    return !Win32SdlBackEndRunning() || SDL_GetNumVideoDisplays() < 1;
}

} // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // The caption falls back before conversion, so a null caption reads "Error", while utf8 turns
    // a null text into an empty string.
    Win32MessageBoxRecord record{lpCaption != nullptr ? utf8(lpCaption) : std::string("Error"), utf8(lpText),
                                 uType & IconMask, hWnd};
    // Only the headless back end logs, and it also counts as unattended, so its boxes are both
    // logged and printed.
    if (Win32HeadlessBackEndRunning()) {
        std::lock_guard<std::mutex> guard(logLock);
        headlessLog.push_back(record);
    }
    if (unattended()) {
        // The flush puts the line out at once, before anything that may end the process.
        std::fprintf(stderr, "%s: %s\n", record.title.c_str(), record.text.c_str());
        std::fflush(stderr);
        return IDOK;
    }
    // The owner's SDL window parents the box; SDL's result is not consulted, and the answer is
    // IDOK either way.
    SDL_ShowSimpleMessageBox(sdlFlags(record.icon), record.title.c_str(), record.text.c_str(),
                             Win32GetSdlWindow(hWnd));
    return IDOK;
}

std::vector<Win32MessageBoxRecord> Win32HeadlessTakeMessageBoxes() {
    std::lock_guard<std::mutex> guard(logLock);
    // exchange hands out the whole log and leaves it empty under the lock, so each box is taken
    // exactly once.
    return std::exchange(headlessLog, {});
}
