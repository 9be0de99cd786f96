// The key-name table and the two conversions between key codes and names. One table serves
// both directions: some names are only written (the stick directions, the brackets, which read
// back through the last-character rule) and some only read (aliases such as "num1" or "equal").
#include "engine/foundation/PuxKeyNames.h"

#include "engine/foundation/PuxString.h"

#include <cstring>

namespace {

// Bit flags: only rows marked Written can give a code its name in PuxKeyToString, and only rows
// marked Read can be matched by PuxStringToKey.
enum KeyNameUse : uint8_t {
    Written = 1,
    Read = 2,
    WrittenAndRead = Written | Read,
};

struct KeyName {
    uint32_t code;
    const char* name;
    KeyNameUse use;
};

// For writing, order matters: the first Written row for a code is its name, so "equals" names 61
// and "equal" only reads. For reading, order only settles ties between names of equal length, and
// the earlier row wins. Digits have Read-only rows, so 49 is written "1" by the letter-or-digit
// rule but reads back from "num1" or "1". "[" and "]" read back through the one-byte rule or the
// last-character fallback.
constexpr KeyName keyNames[] = {
    {PuxKeyBackspace, "backspace", WrittenAndRead},
    {PuxKeyTab, "tab", WrittenAndRead},
    {PuxKeyReturn, "return", WrittenAndRead},
    {PuxKeyEscape, "esc", WrittenAndRead},
    {PuxKeySpace, "space", WrittenAndRead},
    {39, "quote", WrittenAndRead},
    {44, "comma", WrittenAndRead},
    {45, "minus", WrittenAndRead},
    {46, "period", WrittenAndRead},
    {47, "slash", WrittenAndRead},
    {48, "num0", Read},
    {49, "num1", Read},
    {50, "num2", Read},
    {51, "num3", Read},
    {52, "num4", Read},
    {53, "num5", Read},
    {54, "num6", Read},
    {55, "num7", Read},
    {56, "num8", Read},
    {57, "num9", Read},
    {59, "semicolon", WrittenAndRead},
    {61, "equals", WrittenAndRead},
    {61, "equal", Read},
    {91, "[", Written},
    {92, "backslash", WrittenAndRead},
    {93, "]", Written},
    {96, "backtick", WrittenAndRead},
    {130, "keypad1", WrittenAndRead},
    {131, "keypad2", WrittenAndRead},
    {132, "keypad3", WrittenAndRead},
    {133, "keypad4", WrittenAndRead},
    {134, "keypad5", WrittenAndRead},
    {135, "keypad6", WrittenAndRead},
    {136, "keypad7", WrittenAndRead},
    {137, "keypad8", WrittenAndRead},
    {138, "keypad9", WrittenAndRead},
    {PuxKeyHome, "home", WrittenAndRead},
    {PuxKeyPageUp, "pageup", WrittenAndRead},
    {PuxKeyDelete, "delete", WrittenAndRead},
    {PuxKeyEnd, "end", WrittenAndRead},
    {PuxKeyPageDown, "pagedown", WrittenAndRead},
    {PuxKeyRight, "right", WrittenAndRead},
    {PuxKeyLeft, "left", WrittenAndRead},
    {PuxKeyDown, "down", WrittenAndRead},
    {PuxKeyUp, "up", WrittenAndRead},
    {PuxKeyPlus, "plus", WrittenAndRead},
    {PuxKeyButtonX, "buttonx", WrittenAndRead},
    {PuxKeyButtonA, "buttona", WrittenAndRead},
    {PuxKeyButtonB, "buttonb", WrittenAndRead},
    {PuxKeyButtonY, "buttony", WrittenAndRead},
    {PuxKeyBumperLeft, "bumperleft", WrittenAndRead},
    {PuxKeyBumperRight, "bumperright", WrittenAndRead},
    {PuxKeyTriggerRight, "triggerright", WrittenAndRead},
    {PuxKeyTriggerLeft, "triggerleft", WrittenAndRead},
    {PuxKeyButtonStart, "buttonstart", WrittenAndRead},
    {PuxKeyButtonBack, "buttonback", WrittenAndRead},
    {PuxKeyStickLeft, "stickleft", WrittenAndRead},
    {PuxKeyStickRight, "stickright", WrittenAndRead},
    {PuxKeyMouseLeft, "mouseleft", WrittenAndRead},
    {PuxKeyMouseMiddle, "mousemiddle", WrittenAndRead},
    {PuxKeyMouseRight, "mouseright", WrittenAndRead},
    {PuxKeyDpadUp, "dpadup", WrittenAndRead},
    {PuxKeyDpadUp, "buttonup", Read},
    {PuxKeyDpadRight, "dpadright", WrittenAndRead},
    {PuxKeyDpadRight, "buttonright", Read},
    {PuxKeyDpadDown, "dpaddown", WrittenAndRead},
    {PuxKeyDpadDown, "buttondown", Read},
    {PuxKeyDpadLeft, "dpadleft", WrittenAndRead},
    {PuxKeyDpadLeft, "buttonleft", Read},
    {PuxKeyLeftStickUp, "leftstickup", Written},
    {PuxKeyLeftStickRight, "leftstickright", Written},
    {PuxKeyLeftStickDown, "leftstickdown", Written},
    {PuxKeyLeftStickLeft, "leftstickleft", Written},
    {PuxKeyRightStickUp, "rightstickup", Written},
    {PuxKeyRightStickRight, "rightstickright", Written},
    {PuxKeyRightStickDown, "rightstickdown", Written},
    {PuxKeyRightStickLeft, "rightstickleft", Written},
};

// Room for every prefix twice over and the longest name.
char keyNameBuffer[64];

bool isAsciiLetterOrDigit(uint32_t code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

uint32_t asciiLowerCase(unsigned char character) {
    return (character >= 'A' && character <= 'Z') ? uint32_t(character - 'A' + 'a') : uint32_t(character);
}

// A piece that would not fit together with its terminating zero is dropped whole, leaving buffer
// and length unchanged. All four prefixes take 22 bytes and the longest name, "rightstickright",
// 15, so 38 bytes with the zero fit in 64.
void appendText(size_t& length, const char* text) {
    const size_t count = std::strlen(text);
    if (length + count >= sizeof keyNameBuffer) return;
    std::memcpy(keyNameBuffer + length, text, count);
    length += count;
    keyNameBuffer[length] = 0;
}

} // namespace

// Each call clears the buffer first, so the returned text holds only this code's name. Prefixes
// come in a fixed order whatever the bits: 0x30000 | 32 gives "shift+control+space".
const char* PuxKeyToString(uint32_t code) {
    size_t length = 0;
    keyNameBuffer[0] = 0;
    if (code & PuxKeyShift) appendText(length, "shift+");
    if (code & PuxKeyControl) appendText(length, "control+");
    if (code & PuxKeyAlt) appendText(length, "alt+");
    if (code & PuxKeyAltSecond) appendText(length, "alt+");
    // Only bits 16-19 are removed; higher bits stay in the key, which then matches no row and is
    // no letter or digit, so only the prefixes are written.
    const uint32_t key = code & ~PuxKeyModifierMask;
    for (const KeyName& entry : keyNames) {
        if (entry.code == key && (entry.use & Written)) {
            appendText(length, entry.name);
            return keyNameBuffer;
        }
    }
    // Fallback for codes without a Written row: 'k' gives "k". Other unnamed codes, such as '!' or
    // 0, give only the prefixes, or the empty text.
    if (isAsciiLetterOrDigit(key)) {
        const char character[2] = {char(key), 0};
        appendText(length, character);
    }
    return keyNameBuffer;
}

uint32_t PuxStringToKey(const char* text) {
    if (text == nullptr || text[0] == 0) return 0;
    const size_t length = std::strlen(text);
    // Safe to index length - 1: the text was checked to be non-empty above.
    const uint32_t lastCharacter = asciiLowerCase(static_cast<unsigned char>(text[length - 1]));
    // A one-byte text skips the modifier and table search, so "+" is 43 and "A" is 97.
    if (length == 1) return lastCharacter;

    uint32_t modifiers = 0;
    // The prefixes are looked for anywhere in the text, not only at its start, and in any order.
    // "option+", "alt+" and "command+" all set the same alt bit; PuxKeyAltSecond is never set
    // here.
    if (std::strstr(text, "control+") != nullptr) modifiers |= PuxKeyControl;
    if (std::strstr(text, "shift+") != nullptr) modifiers |= PuxKeyShift;
    if (std::strstr(text, "option+") != nullptr || std::strstr(text, "alt+") != nullptr ||
        std::strstr(text, "command+") != nullptr)
        modifiers |= PuxKeyAlt;

    // The longest name wins, so that "backspace" is not taken for "space" nor "backslash" for
    // "slash": every name a code is written with reads back as that code.
    const KeyName* match = nullptr;
    size_t matchLength = 0;
    for (const KeyName& entry : keyNames) {
        if (!(entry.use & Read)) continue;
        const size_t nameLength = std::strlen(entry.name);
        // Only strictly longer names are tried, so "space" is skipped once "backspace" has matched
        // "shift+backspace". A name longer than the text cannot be its tail.
        if (nameLength <= matchLength || nameLength > length) continue;
        // The byte comparison is case-sensitive: "Space" ends with no name and falls back to 'e'.
        if (std::memcmp(text + length - nameLength, entry.name, nameLength) == 0) {
            match = &entry;
            matchLength = nameLength;
        }
    }
    // With no matching name, the last byte decides: "control+S" gives 's' | PuxKeyControl.
    // "leftstickleft" ends with both "left" and "stickleft", and the longer one gives
    // PuxKeyStickLeft.
    return (match != nullptr ? match->code : lastCharacter) | modifiers;
}

uint32_t PuxStringToKeyCode(PuxString* string) {
    if (string == nullptr) return 0;
    return PuxStringToKey(string->cString());
}
