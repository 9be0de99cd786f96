// The shell calls of the Win32 stand-in. The tables (icons, drops, global memory, the clipboard's
// owner) live here, shared by both back ends; what the user sees goes through the back end.
// Handles are table numbers, never pointers, so a stale handle is refused instead of followed.
#include "sys/win32/Win32Shell.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using namespace Win32StandIn;

namespace {

// LoadCursorW accepts only these ids, and the id itself becomes the HCURSOR, which SetCursor later
// hands back to the back end as a WORD.
constexpr WORD SystemCursors[] = {OCR_NORMAL, OCR_HAND,     OCR_IBEAM,    OCR_SIZEALL, OCR_SIZEWE,
                                  OCR_SIZENS, OCR_SIZENESW, OCR_SIZENWSE, OCR_NO};
// DragQueryFileA treats this index as a request for the number of paths in the drop rather than
// for one path.
constexpr UINT DropCountQuery = 0xFFFFFFFF;
// Both sides of a registered icon must lie in 1 to this, so one copied image holds at most 256 *
// 256 = 65536 pixels.
constexpr int LargestIcon = 256;

// One GlobalAlloc block: its zero-filled bytes, always at least one, and the count of GlobalLock
// calls not yet matched by GlobalUnlock.
struct GlobalBlock {
    std::vector<BYTE> bytes;
    int locks = 0;
};

// Every table sits behind the one mutex. Icon handles are an index plus one, so 0 stays null. Drop
// and block numbers come from counters starting at 1 that only grow, so a freed number is never
// handed out again.
struct ShellState {
    std::mutex lock;
    std::vector<IconImage> icons;
    // The icon each window last set, per kind, so that defaultSetIcon can answer the previous one.
    // An unknown icon is kept as null.
    std::map<HWND, HICON> smallIcons;
    std::map<HWND, HICON> bigIcons;
    // Keyed by the number posted as wParam of WM_DROPFILES. Each entry stays until DragFinish.
    std::map<uintptr_t, std::vector<std::string>> drops;
    uintptr_t nextDrop = 1;
    std::map<uintptr_t, GlobalBlock> blocks;
    uintptr_t nextBlock = 1;
    // The clipboard while a window holds it open: its text, read when opened, and whether it changed.
    bool clipboardOpen = false;
    // Set by EmptyClipboard and SetClipboardData. Only a changed clipboard is written back to the
    // back end at CloseClipboard.
    bool clipboardChanged = false;
    bool clipboardHasText = false;
    // The block the clipboard owns. Replacing or closing it erases the block, so handles obtained
    // from GetClipboardData then go stale.
    HGLOBAL clipboardMemory = nullptr;
    HCURSOR cursor = nullptr;
    // Tells "never set", where SetCursor answers OCR_NORMAL as the previous cursor, apart from a
    // cursor set to null.
    bool cursorSet = false;
    // The last continuous request. ES_CONTINUOUS alone means nothing is held awake.
    EXECUTION_STATE executionState = ES_CONTINUOUS;
};

// A function-local static, built on first use; since C++11 that construction is thread-safe.
ShellState& shell() {
    static ShellState state;
    return state;
}

// A null name never matches. Otherwise the name is read up to its terminating 0.
bool sameName(const std::u16string& name, LPCWSTR other) {
    return other != nullptr && name == std::u16string(reinterpret_cast<const char16_t*>(other));
}

// Values below 0x10000 are integer resource ids rather than string pointers, and icons are
// registered only under string names.
bool isResourceNumber(LPCWSTR name) {
    return reinterpret_cast<ULONG_PTR>(name) < 0x10000;
}

HGLOBAL blockHandle(uintptr_t number) {
    return reinterpret_cast<HGLOBAL>(number);
}

// Caller holds the lock.
GlobalBlock* findBlock(HGLOBAL handle) {
    const auto found = shell().blocks.find(reinterpret_cast<uintptr_t>(handle));
    return found == shell().blocks.end() ? nullptr : &found->second;
}

// The caller holds the lock. A size of 0 still yields one zero byte, so the block has a real
// address and GlobalSize answers 1. OpenClipboard passes text with its terminator: "hi" becomes 3
// units, 6 bytes.
HGLOBAL newBlock(const void* bytes, size_t size) {
    ShellState& state = shell();
    const uintptr_t number = state.nextBlock++;
    GlobalBlock& block = state.blocks[number];
    block.bytes.assign(std::max<size_t>(size, 1), 0);
    if (bytes != nullptr) std::memcpy(block.bytes.data(), bytes, size);
    return blockHandle(number);
}

// Caller holds the lock.
void freeClipboardMemory() {
    ShellState& state = shell();
    if (state.clipboardMemory != nullptr)
        state.blocks.erase(reinterpret_cast<uintptr_t>(state.clipboardMemory));
    state.clipboardMemory = nullptr;
}

// Caller holds the lock: the UTF-16 text, up to its first 0, of a block.
std::u16string blockText(HGLOBAL handle) {
    const GlobalBlock* block = findBlock(handle);
    if (block == nullptr) return {};
    const size_t units = block->bytes.size() / sizeof(char16_t);
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), block->bytes.data(), units * sizeof(char16_t));
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

} // namespace

namespace Win32StandIn {

// A drop on an unknown window, on a window that never called DragAcceptFiles, or with no paths, is
// discarded. The paths are stored before posting, so the receiver always finds its handle.
void translateDrop(HWND handle, std::vector<std::string> paths) {
    const auto window = findWindow(handle);
    if (!window || !window->acceptsFiles || paths.empty()) return;
    uintptr_t number = 0;
    {
        std::lock_guard<std::mutex> guard(shell().lock);
        number = shell().nextDrop++;
        shell().drops[number] = std::move(paths);
    }
    postTo(handle, WM_DROPFILES, static_cast<WPARAM>(number), 0, 0);
}

// The icon's image is copied under the lock and handed to the back end after the lock is released.
// The handle is an index plus one: handle 3 reads icons[2]. A handle outside the table counts as
// no icon.
LRESULT defaultSetIcon(HWND handle, WPARAM kind, LPARAM iconHandle) {
    const auto window = findWindow(handle);
    if (!window || (kind != ICON_SMALL && kind != ICON_BIG)) return 0;
    const HICON icon = reinterpret_cast<HICON>(iconHandle);
    IconImage image;
    bool known = false;
    HICON previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(shell().lock);
        // For a null handle the subtraction wraps to the largest size_t, but the null test rejects
        // it before the bounds test.
        const size_t index = reinterpret_cast<uintptr_t>(icon) - 1;
        if (icon != nullptr && index < shell().icons.size()) {
            image = shell().icons[index];
            known = true;
        }
        std::map<HWND, HICON>& icons = kind == ICON_SMALL ? shell().smallIcons : shell().bigIcons;
        // operator[] inserts null the first time a window is seen, so its first call answers null.
        previous = icons[handle];
        icons[handle] = known ? icon : nullptr;
    }
    if (BackEnd* current = backEnd()) current->setIcon(*window, kind, known ? &image : nullptr);
    return reinterpret_cast<LRESULT>(previous);
}

// Icons, pending drops, global blocks other than the clipboard's, and both counters survive a
// reset.
void resetShell() {
    std::lock_guard<std::mutex> guard(shell().lock);
    ShellState& state = shell();
    freeClipboardMemory();
    state.clipboardOpen = false;
    state.clipboardChanged = false;
    state.clipboardHasText = false;
    state.smallIcons.clear();
    state.bigIcons.clear();
    state.cursor = nullptr;
    state.cursorSet = false;
    state.executionState = ES_CONTINUOUS;
}

} // namespace Win32StandIn

// Registering under an existing name replaces the image in place. Its index, and so every HICON
// already handed out for it, stays valid. The pixel count is computed in size_t.
BOOL Win32RegisterIcon(LPCWSTR name, int width, int height, const uint32_t* pixels) {
    if (name == nullptr || isResourceNumber(name) || pixels == nullptr || width < 1 || height < 1 ||
        width > LargestIcon || height > LargestIcon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    IconImage image{reinterpret_cast<const char16_t*>(name), width, height,
                    std::vector<uint32_t>(pixels, pixels + size_t(width) * size_t(height))};
    std::lock_guard<std::mutex> guard(shell().lock);
    for (IconImage& icon : shell().icons)
        if (icon.name == image.name) {
            icon = std::move(image);
            return TRUE;
        }
    shell().icons.push_back(std::move(image));
    return TRUE;
}

// The instance is ignored. The handle is the position in registration order plus one.
HICON LoadIconW(HINSTANCE, LPCWSTR lpIconName) {
    std::lock_guard<std::mutex> guard(shell().lock);
    if (lpIconName != nullptr && !isResourceNumber(lpIconName))
        for (size_t index = 0; index < shell().icons.size(); ++index)
            if (sameName(shell().icons[index].name, lpIconName))
                return reinterpret_cast<HICON>(static_cast<uintptr_t>(index + 1));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// Only with a null instance and one of the listed system ids. Anything else fails.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    if (hInstance == nullptr &&
        std::find(std::begin(SystemCursors), std::end(SystemCursors), id) != std::end(SystemCursors))
        return reinterpret_cast<HCURSOR>(id);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// The back end receives the handle's low 16 bits, so a null cursor reaches it as 0.
HCURSOR SetCursor(HCURSOR hCursor) {
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(hCursor);
    HCURSOR previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(shell().lock);
        previous = shell().cursorSet ? shell().cursor : reinterpret_cast<HCURSOR>(ULONG_PTR(OCR_NORMAL));
        shell().cursor = hCursor;
        shell().cursorSet = true;
    }
    if (BackEnd* current = backEnd()) current->setCursor(static_cast<WORD>(id));
    return previous;
}

// ES_SYSTEM_REQUIRED counts like ES_DISPLAY_REQUIRED here: either one with ES_CONTINUOUS disables
// the screen saver. ES_CONTINUOUS alone enables it again.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags) {
    EXECUTION_STATE previous = 0;
    {
        std::lock_guard<std::mutex> guard(shell().lock);
        previous = shell().executionState;
        // Without ES_CONTINUOUS the request is a one-off reset of the idle timers: nothing stays.
        if ((esFlags & ES_CONTINUOUS) == 0) return previous;
        shell().executionState = esFlags;
    }
    const bool awake = (esFlags & (ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)) != 0;
    if (BackEnd* current = backEnd()) current->setScreenSaverEnabled(!awake);
    return previous;
}

// An unknown window is ignored without setting an error.
void DragAcceptFiles(HWND hWnd, BOOL fAccept) {
    if (const auto window = findWindow(hWnd)) window->acceptsFiles = fAccept != FALSE;
}

// Worked case: a path of 8 bytes with cch 5 copies 4 bytes and a 0, answering 4. A cch of 0 writes
// nothing.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    std::lock_guard<std::mutex> guard(shell().lock);
    const auto found = shell().drops.find(reinterpret_cast<uintptr_t>(hDrop));
    if (found == shell().drops.end()) return 0;
    const std::vector<std::string>& paths = found->second;
    if (iFile == DropCountQuery) return static_cast<UINT>(paths.size());
    if (iFile >= paths.size()) return 0;
    const std::string& path = paths[iFile];
    if (lpszFile == nullptr) return static_cast<UINT>(path.size());
    if (cch == 0) return 0;
    const size_t copied = std::min<size_t>(path.size(), cch - 1);
    std::memcpy(lpszFile, path.data(), copied);
    lpszFile[copied] = '\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP hDrop) {
    std::lock_guard<std::mutex> guard(shell().lock);
    shell().drops.erase(reinterpret_cast<uintptr_t>(hDrop));
}

// The back end's text is read before taking the lock, so the back end is never called while the
// lock is held. An empty text counts as no text. It is kept as UTF-16 with a terminator.
BOOL OpenClipboard(HWND) {
    BackEnd* current = backEnd();
    std::string text;
    const bool hasText = current != nullptr && current->clipboardText(text);
    std::lock_guard<std::mutex> guard(shell().lock);
    ShellState& state = shell();
    if (current == nullptr || state.clipboardOpen) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state.clipboardOpen = true;
    state.clipboardChanged = false;
    state.clipboardHasText = hasText && !text.empty();
    freeClipboardMemory();
    if (state.clipboardHasText) {
        const std::u16string wide = Win32Utf8ToUtf16(text);
        state.clipboardMemory = newBlock(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    }
    return TRUE;
}

// After EmptyClipboard with no SetClipboardData, the memory is null, so the back end receives an
// empty string. The back end is called only after the lock is released.
BOOL CloseClipboard() {
    std::string text;
    bool publish = false;
    {
        std::lock_guard<std::mutex> guard(shell().lock);
        ShellState& state = shell();
        if (!state.clipboardOpen) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        publish = state.clipboardChanged;
        if (publish && state.clipboardMemory != nullptr)
            text = Win32Utf16ToUtf8(blockText(state.clipboardMemory));
        freeClipboardMemory();
        state.clipboardOpen = false;
        state.clipboardChanged = false;
        state.clipboardHasText = false;
    }
    if (publish)
        if (BackEnd* current = backEnd()) current->setClipboardText(text);
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> guard(shell().lock);
    ShellState& state = shell();
    if (!state.clipboardOpen) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    freeClipboardMemory();
    state.clipboardHasText = false;
    state.clipboardChanged = true;
    return TRUE;
}

// While the clipboard is open, this answers from the snapshot taken at OpenClipboard. Otherwise it
// asks the back end directly.
BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_UNICODETEXT) return FALSE;
    {
        std::lock_guard<std::mutex> guard(shell().lock);
        if (shell().clipboardOpen) return shell().clipboardHasText ? TRUE : FALSE;
    }
    BackEnd* current = backEnd();
    std::string text;
    return current != nullptr && current->clipboardText(text) && !text.empty() ? TRUE : FALSE;
}

// The handle stays owned by the clipboard: it is erased at CloseClipboard, EmptyClipboard or
// SetClipboardData.
HANDLE GetClipboardData(UINT uFormat) {
    std::lock_guard<std::mutex> guard(shell().lock);
    ShellState& state = shell();
    if (!state.clipboardOpen) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    return uFormat == CF_UNICODETEXT && state.clipboardHasText ? state.clipboardMemory : nullptr;
}

// hMem must be a live block. The clipboard then owns it and erases the previous one, and the
// handle is answered as given.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    std::lock_guard<std::mutex> guard(shell().lock);
    ShellState& state = shell();
    if (!state.clipboardOpen) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (uFormat != CF_UNICODETEXT || findBlock(hMem) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    freeClipboardMemory();
    state.clipboardMemory = hMem;
    state.clipboardHasText = true;
    state.clipboardChanged = true;
    return hMem;
}

// The flags are ignored, and every block is zero-filled.
HGLOBAL GlobalAlloc(UINT, SIZE_T dwBytes) {
    std::lock_guard<std::mutex> guard(shell().lock);
    return newBlock(nullptr, dwBytes);
}

// The pointer stays valid until the block is freed: std::map nodes do not move when other blocks
// are added, and a block is never resized.
LPVOID GlobalLock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(shell().lock);
    GlobalBlock* block = findBlock(hMem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    block->locks += 1;
    return block->bytes.data();
}

// TRUE while locks remain. FALSE once the count reaches zero, and also for an unknown or unlocked
// block.
BOOL GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(shell().lock);
    GlobalBlock* block = findBlock(hMem);
    if (block == nullptr || block->locks == 0) return FALSE;
    block->locks -= 1;
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(shell().lock);
    if (findBlock(hMem) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    shell().blocks.erase(reinterpret_cast<uintptr_t>(hMem));
    return nullptr;
}

// 0 means an unknown handle, since every live block holds at least one byte.
SIZE_T GlobalSize(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(shell().lock);
    const GlobalBlock* block = findBlock(hMem);
    return block != nullptr ? block->bytes.size() : 0;
}
