// Keyboard messages: one table from SDL scancodes (key positions) to Win32 virtual keys and PC
// set-1 scan codes, read by the key translation, MapVirtualKeyW and GetKeyState, and the control
// characters TranslateMessage types. Letters and digits take their virtual key from the layout's
// key for the scancode, as Windows does; everything else keeps its US position.
#include "sys/win32/Win32Input.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/base/Win32Text.h"

using namespace Win32StandIn;

namespace {

// An extended key's scan code carries the 0xE0 prefix in its high byte.
constexpr WORD extendedPrefix = 0xE000;

// One physical key: its SDL scancode, the generic virtual key (VK_SHIFT for both Shift keys) and
// its set-1 scan code, with the 0xE0 prefix in the high byte for extended keys.
struct KeyEntry {
    SDL_Scancode scancode;
    BYTE virtualKey;
    // The left or right form that MapVirtualKeyW answers for Shift, Ctrl and Alt; 0 for the rest.
    BYTE sidedKey;
    WORD scanCode;
};

// Each scancode and each scan code appears once, but virtual keys repeat: VK_RETURN for both Enter
// keys, and VK_CONTROL, VK_SHIFT and VK_MENU for both sides. That is why GetKeyState walks every
// entry instead of stopping at the first match.
constexpr KeyEntry keyTable[] = {
    {SDL_SCANCODE_A, 'A', 0, 0x1E},
    {SDL_SCANCODE_B, 'B', 0, 0x30},
    {SDL_SCANCODE_C, 'C', 0, 0x2E},
    {SDL_SCANCODE_D, 'D', 0, 0x20},
    {SDL_SCANCODE_E, 'E', 0, 0x12},
    {SDL_SCANCODE_F, 'F', 0, 0x21},
    {SDL_SCANCODE_G, 'G', 0, 0x22},
    {SDL_SCANCODE_H, 'H', 0, 0x23},
    {SDL_SCANCODE_I, 'I', 0, 0x17},
    {SDL_SCANCODE_J, 'J', 0, 0x24},
    {SDL_SCANCODE_K, 'K', 0, 0x25},
    {SDL_SCANCODE_L, 'L', 0, 0x26},
    {SDL_SCANCODE_M, 'M', 0, 0x32},
    {SDL_SCANCODE_N, 'N', 0, 0x31},
    {SDL_SCANCODE_O, 'O', 0, 0x18},
    {SDL_SCANCODE_P, 'P', 0, 0x19},
    {SDL_SCANCODE_Q, 'Q', 0, 0x10},
    {SDL_SCANCODE_R, 'R', 0, 0x13},
    {SDL_SCANCODE_S, 'S', 0, 0x1F},
    {SDL_SCANCODE_T, 'T', 0, 0x14},
    {SDL_SCANCODE_U, 'U', 0, 0x16},
    {SDL_SCANCODE_V, 'V', 0, 0x2F},
    {SDL_SCANCODE_W, 'W', 0, 0x11},
    {SDL_SCANCODE_X, 'X', 0, 0x2D},
    {SDL_SCANCODE_Y, 'Y', 0, 0x15},
    {SDL_SCANCODE_Z, 'Z', 0, 0x2C},
    {SDL_SCANCODE_1, '1', 0, 0x02},
    {SDL_SCANCODE_2, '2', 0, 0x03},
    {SDL_SCANCODE_3, '3', 0, 0x04},
    {SDL_SCANCODE_4, '4', 0, 0x05},
    {SDL_SCANCODE_5, '5', 0, 0x06},
    {SDL_SCANCODE_6, '6', 0, 0x07},
    {SDL_SCANCODE_7, '7', 0, 0x08},
    {SDL_SCANCODE_8, '8', 0, 0x09},
    {SDL_SCANCODE_9, '9', 0, 0x0A},
    {SDL_SCANCODE_0, '0', 0, 0x0B},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0, 0x1C},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0, 0x01},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0, 0x0E},
    {SDL_SCANCODE_TAB, VK_TAB, 0, 0x0F},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0, 0x39},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0, 0x0C},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0, 0x1B},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0, 0x2B},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0, 0x27},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0, 0x28},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0, 0x29},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0, 0x33},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0, 0x34},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0, 0x35},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0, 0x56},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0, 0x3A},
    {SDL_SCANCODE_F1, VK_F1, 0, 0x3B},
    {SDL_SCANCODE_F2, VK_F2, 0, 0x3C},
    {SDL_SCANCODE_F3, VK_F3, 0, 0x3D},
    {SDL_SCANCODE_F4, VK_F4, 0, 0x3E},
    {SDL_SCANCODE_F5, VK_F5, 0, 0x3F},
    {SDL_SCANCODE_F6, VK_F6, 0, 0x40},
    {SDL_SCANCODE_F7, VK_F7, 0, 0x41},
    {SDL_SCANCODE_F8, VK_F8, 0, 0x42},
    {SDL_SCANCODE_F9, VK_F9, 0, 0x43},
    {SDL_SCANCODE_F10, VK_F10, 0, 0x44},
    {SDL_SCANCODE_F11, VK_F11, 0, 0x57},
    {SDL_SCANCODE_F12, VK_F12, 0, 0x58},
    {SDL_SCANCODE_F13, VK_F13, 0, 0x64},
    {SDL_SCANCODE_F14, VK_F14, 0, 0x65},
    {SDL_SCANCODE_F15, VK_F15, 0, 0x66},
    {SDL_SCANCODE_F16, VK_F16, 0, 0x67},
    {SDL_SCANCODE_F17, VK_F17, 0, 0x68},
    {SDL_SCANCODE_F18, VK_F18, 0, 0x69},
    {SDL_SCANCODE_F19, VK_F19, 0, 0x6A},
    {SDL_SCANCODE_F20, VK_F20, 0, 0x6B},
    {SDL_SCANCODE_F21, VK_F21, 0, 0x6C},
    {SDL_SCANCODE_F22, VK_F22, 0, 0x6D},
    {SDL_SCANCODE_F23, VK_F23, 0, 0x6E},
    {SDL_SCANCODE_F24, VK_F24, 0, 0x76},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0, extendedPrefix | 0x37},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0, 0x46},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0, 0x45},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0, extendedPrefix | 0x52},
    {SDL_SCANCODE_HOME, VK_HOME, 0, extendedPrefix | 0x47},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0, extendedPrefix | 0x49},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0, extendedPrefix | 0x53},
    {SDL_SCANCODE_END, VK_END, 0, extendedPrefix | 0x4F},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0, extendedPrefix | 0x51},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0, extendedPrefix | 0x4D},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0, extendedPrefix | 0x4B},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0, extendedPrefix | 0x50},
    {SDL_SCANCODE_UP, VK_UP, 0, extendedPrefix | 0x48},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0, extendedPrefix | 0x45},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0, extendedPrefix | 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0, 0x37},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0, 0x4A},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0, 0x4E},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0, extendedPrefix | 0x1C},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0, 0x51},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0, 0x4B},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0, 0x4D},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0, 0x49},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0, 0x53},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0, extendedPrefix | 0x5D},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL, 0x1D},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU, 0x38},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0, extendedPrefix | 0x5B},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, extendedPrefix | 0x1D},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU, extendedPrefix | 0x38},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0, extendedPrefix | 0x5C},
};

// A linear search; null for a scancode not in the table, and translateKey drops such keys.
const KeyEntry* findKey(SDL_Scancode scancode) {
    for (const KeyEntry& entry : keyTable)
        if (entry.scancode == scancode) return &entry;
    return nullptr;
}

bool isLetterOrDigit(int virtualKey) {
    return (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9');
}

// The keys whose virtual key follows the layout: the letters, the digits and the OEM keys.
bool followsLayout(int virtualKey) {
    // VK_OEM_1 through VK_OEM_3 covers the punctuation keys from semicolon to grave; VK_OEM_4
    // through VK_OEM_102 covers the brackets, backslash, apostrophe and the extra key beside left
    // Shift.
    return isLetterOrDigit(virtualKey) || (virtualKey >= VK_OEM_1 && virtualKey <= VK_OEM_3) ||
           (virtualKey >= VK_OEM_4 && virtualKey <= VK_OEM_102);
}

// A key that follows the layout takes its letter or digit from the layout's keycode.
// SDL_SCANCODE_Q reported with keycode 'a' posts 'A'. An OEM key whose keycode is a letter becomes
// that letter. When the keycode is punctuation, the table's US virtual key stays.
int layoutVirtualKey(const KeyEntry& entry, SDL_Keycode key) {
    if (!followsLayout(entry.virtualKey)) return entry.virtualKey;
    if (key >= 'a' && key <= 'z') return static_cast<int>(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return static_cast<int>(key);
    return entry.virtualKey;
}

// Inverse for GetKeyState's lookup: 'C' gives 'c', and digits stay as they are.
SDL_Keycode keycodeForLetterOrDigit(int virtualKey) {
    return virtualKey >= 'A' && virtualKey <= 'Z' ? static_cast<SDL_Keycode>(virtualKey - 'A' + 'a')
                                                  : static_cast<SDL_Keycode>(virtualKey);
}

} // namespace

namespace Win32StandIn {

// The message goes to the given window, or else to the focus window. Nothing is posted for an
// unknown scancode or when there is no target.
void translateKey(const KeyInput& key) {
    const KeyEntry* entry = findKey(key.scancode);
    const HWND target = key.window != nullptr ? key.window : input().focus;
    if (entry == nullptr || target == nullptr) return;
    const int virtualKey = layoutVirtualKey(*entry, key.key);
    // With Alt held, or for F10, the system messages are posted instead of the plain ones.
    const bool system = key.altHeld || virtualKey == VK_F10;
    const UINT message = key.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // lParam follows the key-message layout: repeat count 1 in the low word, the scan code's low
    // byte in bits 16 to 23, bit 24 for an extended key, bit 29 with Alt, bit 30 for a repeat or a
    // release, bit 31 on release. Releasing Right Ctrl without Alt: 1 | 0x1D << 16 | 1 << 24 | 1
    // << 30 | 1 << 31 = 0xC11D0001, sent as WM_KEYUP.
    DWORD bits = 1u | (static_cast<DWORD>(entry->scanCode & 0xFF) << 16);
    if ((entry->scanCode & extendedPrefix) == extendedPrefix) bits |= 1u << 24;
    if (key.altHeld) bits |= 1u << 29;
    if (key.repeat || !key.down) bits |= 1u << 30;
    if (!key.down) bits |= 1u << 31;
    postTo(target, message, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(bits), 0);
}

// One WM_CHAR is posted per UTF-16 unit, each with lParam 1, so a character outside the Basic
// Multilingual Plane arrives as two surrogate messages. Null text is ignored.
void translateText(HWND window, const char* utf8) {
    const HWND target = window != nullptr ? window : input().focus;
    if (target == nullptr || utf8 == nullptr) return;
    for (char16_t unit : Win32Utf8ToUtf16(utf8))
        postTo(target, WM_CHAR, unit, 1, 0);
}

} // namespace Win32StandIn

// The whole code is compared, prefix included, so 0x1D gives VK_LCONTROL and 0xE01D gives
// VK_RCONTROL. The sided key is answered when the entry has one; other keys answer their generic
// virtual key.
UINT MapVirtualKeyW(UINT uCode, UINT uMapType) {
    if (uMapType != MAPVK_VSC_TO_VK_EX) return 0;
    for (const KeyEntry& entry : keyTable)
        if (entry.scanCode == uCode) return entry.sidedKey != 0 ? entry.sidedKey : entry.virtualKey;
    return 0;
}

// With no back end, every key reads as up and unlocked.
SHORT GetKeyState(int nVirtKey) {
    BackEnd* current = backEnd();
    if (current == nullptr) return 0;
    bool down = false;
    bool locked = false;
    SDL_Scancode layoutScancode = SDL_SCANCODE_UNKNOWN;
    // A letter or digit is looked up through the layout: GetKeyState('Q') asks which scancode
    // types 'q'. When the back end knows, only that key's down bit is read and the lock bit stays
    // clear.
    if (isLetterOrDigit(nVirtKey))
        layoutScancode = current->scancodeForKey(keycodeForLetterOrDigit(nVirtKey));
    if (layoutScancode != SDL_SCANCODE_UNKNOWN) {
        down = current->keyDown(layoutScancode);
    } else {
        // Otherwise every entry whose generic or sided key matches counts. VK_SHIFT therefore
        // reads both Shift keys, while VK_LSHIFT reads only the left one. A letter the back end
        // cannot place falls back to its US position here.
        for (const KeyEntry& entry : keyTable) {
            if (entry.virtualKey != nVirtKey && entry.sidedKey != nVirtKey) continue;
            down = down || current->keyDown(entry.scancode);
            locked = locked || current->lockOn(entry.scancode);
        }
    }
    // 0x8000 makes the SHORT negative while the key is down, which is the test TranslateMessage
    // uses.
    return static_cast<SHORT>((down ? 0x8000 : 0) | (locked ? 1 : 0));
}

// Only WM_KEYDOWN can type here. Key-ups and the system key messages answer TRUE without posting
// anything, and any other message answers FALSE.
BOOL TranslateMessage(const MSG* lpMsg) {
    if (lpMsg == nullptr) return FALSE;
    switch (lpMsg->message) {
    case WM_KEYDOWN:
        break;
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
    const WPARAM virtualKey = lpMsg->wParam;
    WPARAM character = 0;
    // Ctrl is read from the current key state when the message is translated, not from when it was
    // posted. Ctrl+C gives 'C' - 'A' + 1 = 3.
    if (GetKeyState(VK_CONTROL) < 0 && virtualKey >= 'A' && virtualKey <= 'Z') {
        character = virtualKey - 'A' + 1;
    } else {
        // Without Ctrl, only these four keys type a control character. Printable text does not
        // come from here; it arrives through translateText.
        switch (virtualKey) {
        case VK_BACK:
            character = 8;
            break;
        case VK_TAB:
            character = 9;
            break;
        case VK_RETURN:
            character = 13;
            break;
        case VK_ESCAPE:
            character = 27;
            break;
        default:
            break;
        }
    }
    // The character is the next message taken, before any key message already queued behind it.
    if (character != 0) postFirst(lpMsg->hwnd, WM_CHAR, character, lpMsg->lParam);
    // Answers TRUE for every key-down, whether or not it typed a character.
    return TRUE;
}
