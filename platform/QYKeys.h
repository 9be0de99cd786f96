// Key, gamepad button and stick numbers with their identifier and display names, the keyboard
// modifier flags with their matching rule, and the two static key-code maps that turn Windows
// virtual keys and US-layout characters into key numbers.
#pragma once

#include <cstdint>

// Every key once, in number order: identifier, display name.
// clang-format off
#define QY_KEY_LIST(KEY) \
    KEY(KeyNotFound, "Key Not Found") /* 0 */ \
    KEY(KeyEscape, "Escape") /* 1 */ \
    KEY(KeyF1, "F1") /* 2 */ \
    KEY(KeyF2, "F2") /* 3 */ \
    KEY(KeyF3, "F3") /* 4 */ \
    KEY(KeyF4, "F4") /* 5 */ \
    KEY(KeyF5, "F5") /* 6 */ \
    KEY(KeyF6, "F6") /* 7 */ \
    KEY(KeyF7, "F7") /* 8 */ \
    KEY(KeyF8, "F8") /* 9 */ \
    KEY(KeyF9, "F9") /* 10 */ \
    KEY(KeyF10, "F10") /* 11 */ \
    KEY(KeyF11, "F11") /* 12 */ \
    KEY(KeyF12, "F12") /* 13 */ \
    KEY(KeyF13, "F13") /* 14 */ \
    KEY(KeyF14, "F14") /* 15 */ \
    KEY(KeyF15, "F15") /* 16 */ \
    KEY(KeyF16, "F16") /* 17 */ \
    KEY(KeyF17, "F17") /* 18 */ \
    KEY(KeyF18, "F18") /* 19 */ \
    KEY(KeyF19, "F19") /* 20 */ \
    KEY(KeyF20, "F20") /* 21 */ \
    KEY(KeyF21, "F21") /* 22 */ \
    KEY(KeyF22, "F22") /* 23 */ \
    KEY(KeyF23, "F23") /* 24 */ \
    KEY(KeyF24, "F24") /* 25 */ \
    KEY(KeyF25, "F25") /* 26 */ \
    KEY(KeyTilde, "Tilde") /* 27 */ \
    KEY(KeyMinus, "Minus") /* 28 */ \
    KEY(KeyEqual, "Equal") /* 29 */ \
    KEY(KeyBackspace, "Backspace") /* 30 */ \
    KEY(KeyTab, "Tab") /* 31 */ \
    KEY(KeyLeftBracket, "Left Bracket") /* 32 */ \
    KEY(KeyRightBracket, "Right Bracket") /* 33 */ \
    KEY(KeyBackslash, "Backslash") /* 34 */ \
    KEY(KeyCapsLock, "Caps Lock") /* 35 */ \
    KEY(KeySemicolon, "Semicolon") /* 36 */ \
    KEY(KeyQuote, "Quote") /* 37 */ \
    KEY(KeyReturn, "Return") /* 38 */ \
    KEY(KeyLeftShift, "Left Shift") /* 39 */ \
    KEY(KeyComma, "Comma") /* 40 */ \
    KEY(KeyPeriod, "Period") /* 41 */ \
    KEY(KeySlash, "Slash") /* 42 */ \
    KEY(KeyRightShift, "Right Shift") /* 43 */ \
    KEY(KeyFunction, "Function") /* 44 */ \
    KEY(KeyMenu, "Menu") /* 45 */ \
    KEY(KeyLeftControl, "Left Control") /* 46 */ \
    KEY(KeyLeftAlt, "Left Alt") /* 47 */ \
    KEY(KeyLeftMeta, "Left Meta") /* 48 */ \
    KEY(KeySpacebar, "Spacebar") /* 49 */ \
    KEY(KeyRightMeta, "Right Meta") /* 50 */ \
    KEY(KeyRightAlt, "Right Alt") /* 51 */ \
    KEY(KeyRightControl, "Right Control") /* 52 */ \
    KEY(Key0, "0") /* 53 */ \
    KEY(Key1, "1") /* 54 */ \
    KEY(Key2, "2") /* 55 */ \
    KEY(Key3, "3") /* 56 */ \
    KEY(Key4, "4") /* 57 */ \
    KEY(Key5, "5") /* 58 */ \
    KEY(Key6, "6") /* 59 */ \
    KEY(Key7, "7") /* 60 */ \
    KEY(Key8, "8") /* 61 */ \
    KEY(Key9, "9") /* 62 */ \
    KEY(KeyA, "A") /* 63 */ \
    KEY(KeyB, "B") /* 64 */ \
    KEY(KeyC, "C") /* 65 */ \
    KEY(KeyD, "D") /* 66 */ \
    KEY(KeyE, "E") /* 67 */ \
    KEY(KeyF, "F") /* 68 */ \
    KEY(KeyG, "G") /* 69 */ \
    KEY(KeyH, "H") /* 70 */ \
    KEY(KeyI, "I") /* 71 */ \
    KEY(KeyJ, "J") /* 72 */ \
    KEY(KeyK, "K") /* 73 */ \
    KEY(KeyL, "L") /* 74 */ \
    KEY(KeyM, "M") /* 75 */ \
    KEY(KeyN, "N") /* 76 */ \
    KEY(KeyO, "O") /* 77 */ \
    KEY(KeyP, "P") /* 78 */ \
    KEY(KeyQ, "Q") /* 79 */ \
    KEY(KeyR, "R") /* 80 */ \
    KEY(KeyS, "S") /* 81 */ \
    KEY(KeyT, "T") /* 82 */ \
    KEY(KeyU, "U") /* 83 */ \
    KEY(KeyV, "V") /* 84 */ \
    KEY(KeyW, "W") /* 85 */ \
    KEY(KeyX, "X") /* 86 */ \
    KEY(KeyY, "Y") /* 87 */ \
    KEY(KeyZ, "Z") /* 88 */ \
    KEY(KeyUp, "Up") /* 89 */ \
    KEY(KeyDown, "Down") /* 90 */ \
    KEY(KeyLeft, "Left") /* 91 */ \
    KEY(KeyRight, "Right") /* 92 */ \
    KEY(KeyPrintScreen, "Print Screen") /* 93 */ \
    KEY(KeyScrollLock, "Scroll Lock") /* 94 */ \
    KEY(KeyPause, "Pause") /* 95 */ \
    KEY(KeyInsert, "Insert") /* 96 */ \
    KEY(KeyDelete, "Delete") /* 97 */ \
    KEY(KeyHome, "Home") /* 98 */ \
    KEY(KeyEnd, "End") /* 99 */ \
    KEY(KeyPageUp, "Page Up") /* 100 */ \
    KEY(KeyPageDown, "Page Down") /* 101 */ \
    KEY(KeyClear, "Clear") /* 102 */ \
    KEY(KeyNumberLock, "Number Lock") /* 103 */ \
    KEY(KeyNumpad0, "Number Pad 0") /* 104 */ \
    KEY(KeyNumpad1, "Number Pad 1") /* 105 */ \
    KEY(KeyNumpad2, "Number Pad 2") /* 106 */ \
    KEY(KeyNumpad3, "Number Pad 3") /* 107 */ \
    KEY(KeyNumpad4, "Number Pad 4") /* 108 */ \
    KEY(KeyNumpad5, "Number Pad 5") /* 109 */ \
    KEY(KeyNumpad6, "Number Pad 6") /* 110 */ \
    KEY(KeyNumpad7, "Number Pad 7") /* 111 */ \
    KEY(KeyNumpad8, "Number Pad 8") /* 112 */ \
    KEY(KeyNumpad9, "Number Pad 9") /* 113 */ \
    KEY(KeyNumpadDivide, "Number Pad Divide") /* 114 */ \
    KEY(KeyNumpadMultiply, "Number Pad Multiply") /* 115 */ \
    KEY(KeyNumpadSubtract, "Number Pad Subtract") /* 116 */ \
    KEY(KeyNumpadAdd, "Number Pad Add") /* 117 */ \
    KEY(KeyNumpadEquals, "Number Pad Equals") /* 118 */ \
    KEY(KeyNumpadEnter, "Number Pad Enter") /* 119 */ \
    KEY(KeyNumpadDecimal, "Number Pad Decimal") /* 120 */ \
    KEY(KeyNumpadClear, "Number Pad Clear") /* 121 */
// clang-format on

enum QYKey : int32_t {
#define QY_KEY_ENUM(identifier, display) identifier,
    QY_KEY_LIST(QY_KEY_ENUM)
#undef QY_KEY_ENUM
        QY_KEY_COUNT
};

// clang-format off
#define QY_GAMEPAD_BUTTON_LIST(BUTTON) \
    BUTTON(ButtonNotFound, "Not Found") /* 0 */ \
    BUTTON(ButtonStart, "Start") /* 1 */ \
    BUTTON(ButtonSelect, "Select") /* 2 */ \
    BUTTON(ButtonHome, "Home") /* 3 */ \
    BUTTON(ButtonShare, "Share") /* 4 */ \
    BUTTON(ButtonA, "A") /* 5 */ \
    BUTTON(ButtonB, "B") /* 6 */ \
    BUTTON(ButtonX, "X") /* 7 */ \
    BUTTON(ButtonY, "Y") /* 8 */ \
    BUTTON(ButtonLeftStick, "L-Stick") /* 9 */ \
    BUTTON(ButtonLeftShoulder, "L-Shoulder") /* 10 */ \
    BUTTON(ButtonLeftTrigger, "L-Trigger") /* 11 */ \
    BUTTON(ButtonRightStick, "R-Stick") /* 12 */ \
    BUTTON(ButtonRightShoulder, "R-Shoulder") /* 13 */ \
    BUTTON(ButtonRightTrigger, "R-Trigger") /* 14 */ \
    BUTTON(ButtonPaddle1, "Paddle 1") /* 15 */ \
    BUTTON(ButtonPaddle2, "Paddle 2") /* 16 */ \
    BUTTON(ButtonPaddle3, "Paddle 3") /* 17 */ \
    BUTTON(ButtonPaddle4, "Paddle 4") /* 18 */

// A stick's positive x is right and its positive y is up.
#define QY_GAMEPAD_STICK_LIST(STICK) \
    STICK(DirectionPad, "D-Pad") /* 0 */ \
    STICK(LeftStick, "L-Stick") /* 1 */ \
    STICK(RightStick, "R-Stick") /* 2 */ \
    STICK(TouchpadPrimary, "Touchpad 1") /* 3 */ \
    STICK(TouchpadSecondary, "Touchpad 2") /* 4 */
// clang-format on

enum QYGamepadButton : int32_t {
#define QY_GAMEPAD_BUTTON_ENUM(identifier, display) identifier,
    QY_GAMEPAD_BUTTON_LIST(QY_GAMEPAD_BUTTON_ENUM)
#undef QY_GAMEPAD_BUTTON_ENUM
        QY_GAMEPAD_BUTTON_COUNT
};

enum QYGamepadStick : int32_t {
#define QY_GAMEPAD_STICK_ENUM(identifier, display) identifier,
    QY_GAMEPAD_STICK_LIST(QY_GAMEPAD_STICK_ENUM)
#undef QY_GAMEPAD_STICK_ENUM
        QY_GAMEPAD_STICK_COUNT
};

// Constant C text. A number out of range (compared unsigned, so negative ones too) gives
// "KeyNotFound" / "Key Not Found", "Invalid" / "Invalid Button" or "Invalid" / "Invalid Stick".
const char* QYKeyGetName(int32_t key);
const char* QYKeyGetDisplayName(int32_t key);
const char* QYGamepadButtonGetName(int32_t button);
const char* QYGamepadButtonGetDisplayName(int32_t button);
const char* QYGamepadStickGetName(int32_t stick);
const char* QYGamepadStickGetDisplayName(int32_t stick);

// One bit per modifier key held; Caps Lock and Number Lock follow the key, not the lock light.
enum : uint32_t {
    QYModifierLeftShift = 0x001,
    QYModifierRightShift = 0x002,
    QYModifierLeftControl = 0x004,
    QYModifierRightControl = 0x008,
    QYModifierLeftAlt = 0x010,
    QYModifierRightAlt = 0x020,
    QYModifierLeftMeta = 0x040,
    QYModifierRightMeta = 0x080,
    QYModifierCapsLock = 0x100,
    QYModifierNumberLock = 0x200,
    QYModifierFunction = 0x400,
};

// Where required names both keys of a left/right pair, either one held will do; where it names
// one, that one must be held; the lock and function flags it names must all be held. The flags
// must then share a bit with required, so a required mask of 0 never matches.
bool QYModifiersMatch(uint32_t flags, uint32_t required);
// The same, and no flag outside required may be held.
bool QYModifiersMatchExactly(uint32_t flags, uint32_t required);

// Byte i is the key number for code i, 0 for none.
struct QYKeyCodeMap {
    uint64_t count;
    const uint8_t* data;
};

// Static maps that live for the whole run, filled on the first call: 256 entries indexed by
// Windows virtual-key code, and 128 indexed by the character a US layout types, shifted or not.
const QYKeyCodeMap* QYKeyMapForVirtualKeys();
const QYKeyCodeMap* QYKeyMapForCharacters();
// 0 for a null map, a negative code or a code not below the count.
int32_t QYKeyMapLookup(int64_t code, const QYKeyCodeMap* map);
