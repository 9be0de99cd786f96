// Engine key codes and their names: a 32-bit code holds the key in its low 16 bits and the
// modifier keys in bits 16-19. Key bindings, preferences and scripts name keys as text such as
// "shift+space", "control+s" or "buttona"; these functions convert in both directions.
#pragma once

#include <cstdint>

class PuxString;

// Modifier bits. The second alt bit is written as "alt+" like the first but never read.
constexpr uint32_t PuxKeyShift = 0x10000;
constexpr uint32_t PuxKeyControl = 0x20000;
constexpr uint32_t PuxKeyAlt = 0x40000;
constexpr uint32_t PuxKeyAltSecond = 0x80000;
constexpr uint32_t PuxKeyModifierMask = 0xF0000;

// Mouse buttons and game-controller controls carry this bit in the key part.
constexpr uint32_t PuxKeyDeviceFlag = 0x4000;

// Keys with a code of their own. Printable keys, letters and digits use their ASCII code.
enum PuxKey : uint32_t {
    PuxKeyBackspace = 8,
    PuxKeyTab = 9,
    PuxKeyReturn = 10,
    PuxKeyEscape = 27,
    PuxKeySpace = 32,
    PuxKeyKeypad1 = 130, // keypad 1 to 9 are 130 to 138
    PuxKeyKeypad9 = 138,
    PuxKeyHome = 139,
    PuxKeyPageUp = 140,
    PuxKeyDelete = 141,
    PuxKeyEnd = 142,
    PuxKeyPageDown = 143,
    PuxKeyRight = 144,
    PuxKeyLeft = 145,
    PuxKeyDown = 146,
    PuxKeyUp = 147,
    PuxKeyPlus = 166,
    PuxKeyButtonX = 0x4001,
    PuxKeyButtonA = 0x4002,
    PuxKeyButtonB = 0x4003,
    PuxKeyButtonY = 0x4004,
    PuxKeyBumperLeft = 0x4005,
    PuxKeyBumperRight = 0x4006,
    PuxKeyTriggerRight = 0x4007,
    PuxKeyTriggerLeft = 0x4008,
    PuxKeyButtonStart = 0x4009,
    PuxKeyButtonBack = 0x400A,
    PuxKeyStickLeft = 0x400B,
    PuxKeyStickRight = 0x400C,
    PuxKeyMouseLeft = 0x400D,
    PuxKeyMouseMiddle = 0x400E,
    PuxKeyMouseRight = 0x400F,
    PuxKeyDpadUp = 0x4010,
    PuxKeyDpadRight = 0x4011,
    PuxKeyDpadDown = 0x4012,
    PuxKeyDpadLeft = 0x4013,
    // The stick directions have names for display only; reading those names gives other keys.
    PuxKeyLeftStickUp = 0x4014,
    PuxKeyLeftStickRight = 0x4015,
    PuxKeyLeftStickDown = 0x4016,
    PuxKeyLeftStickLeft = 0x4017,
    PuxKeyRightStickUp = 0x4018,
    PuxKeyRightStickRight = 0x4019,
    PuxKeyRightStickDown = 0x401A,
    PuxKeyRightStickLeft = 0x401B,
};

// The name of a code: "shift+", "control+", "alt+" (and "alt+" again for the second alt bit),
// then the key's name, or nothing for a key without one. The text lives in one static buffer
// that the next call overwrites; main thread only.
const char* PuxKeyToString(uint32_t code);

// The code of a name: modifier prefixes anywhere in the text add their bits, and the key is the
// longest key name the text ends with (names are case-sensitive), else the text's last byte in
// ASCII lower case. A one-byte text is that byte in lower case; null or the empty text gives 0.
uint32_t PuxStringToKey(const char* text);
// PuxStringToKey of the string's text; 0 for null.
uint32_t PuxStringToKeyCode(PuxString* string);
