// Keyboard messages of the Win32 stand-in under the headless back end: the shared key vectors,
// scan-code mapping, key state, the control characters of TranslateMessage and typed text.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

namespace {

// The key messages in the order they are taken, without the characters TranslateMessage adds.
std::vector<MSG> keyMessages() {
    std::vector<MSG> keys;
    for (const MSG& message : pumpMessages())
        if (message.message >= WM_KEYDOWN && message.message <= WM_SYSKEYUP && message.message != WM_CHAR)
            keys.push_back(message);
    return keys;
}

// Lets the key-vector test tell whether a vector's own key is Alt; if it is, no extra Left Alt
// press is injected before it.
bool isAlt(SDL_Scancode scancode) {
    return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT;
}

// Each vector names a key, whether it goes down or up, whether it is a repeat, and whether Alt is
// held, and gives the message, wParam and lParam expected for the last key message.
TEST_F(HeadlessWindows, KeysGiveTheirMessageVirtualKeyAndKeyData) {
    for (const KeyVector& vector : keyVectors) {
        SCOPED_TRACE(vector.name);
        // Restarting the back end per vector gives each one a fresh start, so keys left held by
        // one vector, such as an injected Alt, cannot shape the next vector's messages.
        Win32StopBackEnd();
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        const HWND window = createTestWindow(0, 0, 100, 100);
        SetFocus(window);
        // When Alt must be held but the vector's key is not Alt itself, Left Alt goes down first.
        // For an Alt vector, a second press would turn the key under test into a repeat.
        const bool extraAlt = vector.altHeld && !isAlt(vector.scancode);
        if (extraAlt) Win32HeadlessKey(window, SDL_SCANCODE_LALT, true);
        // A release or a repeat needs its key already down, so the first press is injected here.
        // keyMessages also returns that press and any Alt press, which is why only the last
        // message is checked.
        if (!vector.down || vector.repeat) Win32HeadlessKey(window, vector.scancode, true);
        Win32HeadlessKey(window, vector.scancode, vector.down, vector.repeat);
        const std::vector<MSG> keys = keyMessages();
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back().hwnd, window);
        EXPECT_EQ(keys.back().message, vector.message);
        EXPECT_EQ(keys.back().wParam, vector.wParam);
        EXPECT_EQ(keys.back().lParam, vector.lParam);
    }
}

TEST_F(HeadlessWindows, KeysGoToTheFocusWhenTheBackEndNamesNoWindow) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    // With no window named and no focus set, the key has nowhere to go and nothing reaches the
    // queue.
    Win32HeadlessKey(nullptr, SDL_SCANCODE_A, true);
    EXPECT_TRUE(keyMessages().empty());
    SetFocus(window);
    // Once a focus exists, a key naming no window is delivered to the focus window.
    Win32HeadlessKey(nullptr, SDL_SCANCODE_A, true);
    const std::vector<MSG> keys = keyMessages();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, window);
}

TEST(Win32Keyboard, ScanCodesMapToLeftAndRightVirtualKeys) {
    const struct {
        UINT scanCode;
        UINT virtualKey;
    } cases[] = {
        {0x2A, 0xA0},   {0x36, 0xA1}, {0x1D, 0xA2}, {0xE01D, 0xA3}, {0x38, 0xA4},
        {0xE038, 0xA5}, {0x1E, 'A'},  {0x1C, 0x0D}, {0xE05B, 0x5B}, {0x00, 0},
    };
    // MAPVK_VSC_TO_VK_EX tells left from right. A scan code carrying the 0xE0 prefix in its high
    // byte is the extended key, so 0x1D gives 0xA2 while 0xE01D gives 0xA3, and scan code 0 maps
    // to 0.
    for (const auto& mapping : cases) {
        SCOPED_TRACE(mapping.scanCode);
        EXPECT_EQ(MapVirtualKeyW(mapping.scanCode, MAPVK_VSC_TO_VK_EX), mapping.virtualKey);
    }
    // Mode 0 asks for the other direction, virtual key to scan code, and this implementation
    // answers 0 for this input.
    EXPECT_EQ(MapVirtualKeyW(0x2A, 0), 0u);
}

TEST_F(HeadlessWindows, KeyStateFollowsTheInjectedKeys) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    // No focus is set here: GetKeyState follows the injected keys whether or not a window has the
    // keyboard.
    Win32HeadlessKey(window, SDL_SCANCODE_LSHIFT, true);
    Win32HeadlessKey(window, SDL_SCANCODE_Q, true);
    // GetKeyState returns a SHORT whose high bit marks a held key, so a held key reads negative.
    // The generic VK_SHIFT follows the left key, while VK_RSHIFT stays 0.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_RSHIFT), 0);
    EXPECT_LT(GetKeyState('Q'), 0);
    EXPECT_EQ(GetKeyState(VK_LWIN), 0);
    Win32HeadlessKey(window, SDL_SCANCODE_LSHIFT, false);
    // Releasing the only Shift that was held also clears the generic VK_SHIFT.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    // Caps Lock toggles on each press: the low bit, beside the high bit while it is held.
    Win32HeadlessKey(window, SDL_SCANCODE_CAPSLOCK, true);
    // 0x8001 is the high held bit plus the low toggle bit. The cast is needed because 0x8001 does
    // not fit a positive SHORT.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), static_cast<SHORT>(0x8001));
    Win32HeadlessKey(window, SDL_SCANCODE_CAPSLOCK, false);
    // After the release only the toggle bit remains, so the state reads 1.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
    Win32HeadlessKey(window, SDL_SCANCODE_CAPSLOCK, true);
    Win32HeadlessKey(window, SDL_SCANCODE_CAPSLOCK, false);
    // The second press and release toggle Caps Lock off again, leaving 0.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
}

TEST_F(HeadlessWindows, TranslateMessageTypesControlCharactersRightAfterTheirKey) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    SetFocus(window);
    Win32HeadlessKey(window, SDL_SCANCODE_BACKSPACE, true);
    Win32HeadlessKey(window, SDL_SCANCODE_BACKSPACE, false);
    Win32HeadlessKey(window, SDL_SCANCODE_LCTRL, true);
    Win32HeadlessKey(window, SDL_SCANCODE_C, true);
    Win32HeadlessKey(window, SDL_SCANCODE_C, false);
    // Clearing after the injections and before the pump leaves the record with only what dispatch
    // delivers during this pump.
    clearRecorded();
    pumpMessages();
    std::vector<UINT> numbers;
    std::vector<WPARAM> characters;
    for (const RecordedMessage& message : recordedMessages()) {
        numbers.push_back(message.message);
        if (message.message == WM_CHAR) characters.push_back(message.wParam);
    }
    // The Ctrl press gives no character. C, typed while Ctrl is held, gives one, and each WM_CHAR
    // lands between its key's down and the next queued message.
    EXPECT_EQ(numbers,
              (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    // Backspace yields 8, and Ctrl+C yields 3, the letter's place in the alphabet.
    EXPECT_EQ(characters, (std::vector<WPARAM>{8, 3}));
    // The WM_CHAR keeps its key's lParam layout: a repeat count of 1 in the low word and scan code
    // 0x0E in bits 16 to 23.
    EXPECT_EQ(recordedOf(WM_CHAR)[0].lParam, 0x000E0001);
}

TEST_F(HeadlessWindows, TextArrivesAsOneCharacterPerUtf16Unit) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    // Win32HeadlessText takes UTF-8. As the expected units show, a character within 16 bits
    // becomes one WM_CHAR, while one beyond becomes two, the high surrogate 0xD83D and then the
    // low surrogate 0xDE00.
    Win32HeadlessText(window, "\xC3\xA9\xF0\x9F\x98\x80");
    std::vector<WPARAM> units;
    for (const MSG& message : pumpMessages()) {
        // Typed text comes as WM_CHAR alone, with no key down or up around it.
        EXPECT_EQ(message.message, WM_CHAR);
        units.push_back(message.wParam);
    }
    EXPECT_EQ(units, (std::vector<WPARAM>{0x00E9, 0xD83D, 0xDE00}));
}

} // namespace
