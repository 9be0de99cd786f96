// The name tables expand the lists of QYKeys.h. The two key-code maps are filled in static storage
// on first use without a lock: two threads that race fill in the same bytes, and the data pointer
// is published last with a release store, so a reader that sees it sees the whole map.
#include "platform/QYKeys.h"

#include <atomic>

// The range tables compute a key as firstKey plus an offset, so Key0-Key9, KeyA-KeyZ, KeyNumpad0-9
// and KeyF1-KeyF24 must stay consecutive; these asserts pin some of those numbers and fail the
// build if the list is reordered.
static_assert(QY_KEY_COUNT == 122 && KeyRightControl == 52 && Key0 == 53 && KeyA == 63 &&
              KeyNumberLock == 103 && KeyNumpad0 == 104 && KeyNumpadClear == 121);
static_assert(QY_GAMEPAD_BUTTON_COUNT == 19 && QY_GAMEPAD_STICK_COUNT == 5);

namespace {

// Both macros keep list order, so index n of each table holds the name of enum value n.
#define QY_NAME_IDENTIFIER(identifier, display) #identifier,
#define QY_NAME_DISPLAY(identifier, display) display,

const char* const kKeyNames[] = {QY_KEY_LIST(QY_NAME_IDENTIFIER)};
const char* const kKeyDisplayNames[] = {QY_KEY_LIST(QY_NAME_DISPLAY)};
const char* const kButtonNames[] = {QY_GAMEPAD_BUTTON_LIST(QY_NAME_IDENTIFIER)};
const char* const kButtonDisplayNames[] = {QY_GAMEPAD_BUTTON_LIST(QY_NAME_DISPLAY)};
const char* const kStickNames[] = {QY_GAMEPAD_STICK_LIST(QY_NAME_IDENTIFIER)};
const char* const kStickDisplayNames[] = {QY_GAMEPAD_STICK_LIST(QY_NAME_DISPLAY)};

#undef QY_NAME_IDENTIFIER
#undef QY_NAME_DISPLAY

// Compared unsigned, so negative numbers are out of range too.
const char* lookUpName(const char* const* names, uint32_t count, int32_t number, const char* invalid) {
    // -1 becomes 4294967295, which no count exceeds, so it gets the invalid name.
    const uint32_t index = static_cast<uint32_t>(number);
    return index < count ? names[index] : invalid;
}

constexpr uint32_t kModifierPairs[] = {
    QYModifierLeftShift | QYModifierRightShift,
    QYModifierLeftControl | QYModifierRightControl,
    QYModifierLeftAlt | QYModifierRightAlt,
    QYModifierLeftMeta | QYModifierRightMeta,
};
// Lock and function flags, each tested on its own rather than as part of a pair.
constexpr uint32_t kModifierSingles = QYModifierCapsLock | QYModifierNumberLock | QYModifierFunction;

bool modifierTestsPass(uint32_t flags, uint32_t required) {
    for (const uint32_t pair : kModifierPairs) {
        const uint32_t wanted = required & pair;
        // With required = both shifts plus LeftControl: the shift pair is wanted whole, so either
        // shift passes; control is wanted only in part, so LeftControl itself must be held.
        if (wanted == pair) {
            if (!(flags & pair)) return false;
        } else if (wanted && !(flags & wanted)) {
            return false;
        }
    }
    // Singles have no either-one rule: required CapsLock and NumberLock fail unless flags hold
    // both.
    const uint32_t singles = required & kModifierSingles;
    return (flags & singles) == singles;
}

struct CodeKey {
    uint8_t code;
    QYKey key;
};

// first and last are both inclusive.
struct CodeRange {
    uint8_t first;
    uint8_t last;
    QYKey firstKey;
};

// Virtual-key codes with no entry here or in a range keep byte 0, KeyNotFound.
const CodeKey kVirtualKeys[] = {
    {0x08, KeyBackspace},      {0x09, KeyTab},          {0x0C, KeyClear},
    {0x0D, KeyReturn},         {0x13, KeyPause},        {0x14, KeyCapsLock},
    {0x1B, KeyEscape},         {0x20, KeySpacebar},     {0x21, KeyPageUp},
    {0x22, KeyPageDown},       {0x23, KeyEnd},          {0x24, KeyHome},
    {0x25, KeyLeft},           {0x26, KeyUp},           {0x27, KeyRight},
    {0x28, KeyDown},           {0x2C, KeyPrintScreen},  {0x2D, KeyInsert},
    {0x2E, KeyDelete},         {0x5B, KeyLeftMeta},     {0x5C, KeyRightMeta},
    {0x6A, KeyNumpadMultiply}, {0x6B, KeyNumpadAdd},    {0x6D, KeyNumpadSubtract},
    {0x6E, KeyNumpadDecimal},  {0x6F, KeyNumpadDivide}, {0x90, KeyNumberLock},
    {0x91, KeyScrollLock},     {0xA0, KeyLeftShift},    {0xA1, KeyRightShift},
    {0xA2, KeyLeftControl},    {0xA3, KeyRightControl}, {0xA4, KeyLeftAlt},
    {0xA5, KeyRightAlt},       {0xBA, KeySemicolon},    {0xBB, KeyEqual},
    {0xBC, KeyComma},          {0xBD, KeyMinus},        {0xBE, KeyPeriod},
    {0xBF, KeySlash},          {0xC0, KeyTilde},        {0xDB, KeyLeftBracket},
    {0xDC, KeyBackslash},      {0xDD, KeyRightBracket}, {0xDE, KeyQuote},
};

// 0x70-0x87 is 24 codes, F1 to F24, so KeyF25 has no virtual key; 0x60-0x69 gives numbers 104-113.
const CodeRange kVirtualKeyRanges[] = {
    {0x30, 0x39, Key0},
    {0x41, 0x5A, KeyA},
    {0x60, 0x69, KeyNumpad0},
    {0x70, 0x87, KeyF1},
};

// Shifted and unshifted characters share a key: '!' and '1' both give Key1, and 10 and 13 both
// give KeyReturn.
const CodeKey kCharacters[] = {
    {8, KeyBackspace},
    {9, KeyTab},
    {10, KeyReturn},
    {13, KeyReturn},
    {27, KeyEscape},
    {32, KeySpacebar},
    {127, KeyDelete},
    {'!', Key1},
    {'@', Key2},
    {'#', Key3},
    {'$', Key4},
    {'%', Key5},
    {'^', Key6},
    {'&', Key7},
    {'*', Key8},
    {'(', Key9},
    {')', Key0},
    {'-', KeyMinus},
    {'_', KeyMinus},
    {'=', KeyEqual},
    {'+', KeyEqual},
    {'[', KeyLeftBracket},
    {'{', KeyLeftBracket},
    {']', KeyRightBracket},
    {'}', KeyRightBracket},
    {'\\', KeyBackslash},
    {'|', KeyBackslash},
    {';', KeySemicolon},
    {':', KeySemicolon},
    {'\'', KeyQuote},
    {'"', KeyQuote},
    {',', KeyComma},
    {'<', KeyComma},
    {'.', KeyPeriod},
    {'>', KeyPeriod},
    {'/', KeySlash},
    {'?', KeySlash},
    {'`', KeyTilde},
};

// Both letter cases map to the same keys: 'c' and 'C' each give KeyA + 2, which is 65.
const CodeRange kCharacterRanges[] = {
    {'0', '9', Key0},
    {'a', 'z', KeyA},
    {'A', 'Z', KeyA},
};

// No code in the singles appears in a range, so the order of the two loops does not change the
// result.
template <size_t Count, size_t Singles, size_t Ranges>
const QYKeyCodeMap* buildOnce(QYKeyCodeMap* map, uint8_t (&bytes)[Count], const CodeKey (&singles)[Singles],
                              const CodeRange (&ranges)[Ranges]) {
    std::atomic_ref<const uint8_t*> data(map->data);
    // Once the map is published, later calls return here without writing.
    if (data.load(std::memory_order_acquire)) return map;
    for (const CodeKey& entry : singles)
        bytes[entry.code] = static_cast<uint8_t>(entry.key);
    for (const CodeRange& range : ranges)
        for (uint32_t code = range.first; code <= range.last; ++code)
            bytes[code] = static_cast<uint8_t>(static_cast<uint32_t>(range.firstKey) + (code - range.first));
    data.store(bytes, std::memory_order_release);
    return map;
}

// Zero-initialised static storage, so every unmapped code reads 0.
uint8_t gVirtualKeyBytes[256];
uint8_t gCharacterBytes[128];
// Data stays null until built; a lookup on a map that was never built answers 0.
QYKeyCodeMap gVirtualKeyMap = {256, nullptr};
QYKeyCodeMap gCharacterMap = {128, nullptr};

} // namespace

const char* QYKeyGetName(int32_t key) {
    // A number out of range falls back to entry 0, the KeyNotFound names.
    return lookUpName(kKeyNames, QY_KEY_COUNT, key, kKeyNames[KeyNotFound]);
}

const char* QYKeyGetDisplayName(int32_t key) {
    return lookUpName(kKeyDisplayNames, QY_KEY_COUNT, key, kKeyDisplayNames[KeyNotFound]);
}

const char* QYGamepadButtonGetName(int32_t button) {
    return lookUpName(kButtonNames, QY_GAMEPAD_BUTTON_COUNT, button, "Invalid");
}

const char* QYGamepadButtonGetDisplayName(int32_t button) {
    return lookUpName(kButtonDisplayNames, QY_GAMEPAD_BUTTON_COUNT, button, "Invalid Button");
}

const char* QYGamepadStickGetName(int32_t stick) {
    return lookUpName(kStickNames, QY_GAMEPAD_STICK_COUNT, stick, "Invalid");
}

const char* QYGamepadStickGetDisplayName(int32_t stick) {
    return lookUpName(kStickDisplayNames, QY_GAMEPAD_STICK_COUNT, stick, "Invalid Stick");
}

bool QYModifiersMatch(uint32_t flags, uint32_t required) {
    // Flags LeftShift with required both shifts passes the pair test and shares bit 0x001, so it
    // matches.
    return modifierTestsPass(flags, required) && (flags & required) != 0;
}

bool QYModifiersMatchExactly(uint32_t flags, uint32_t required) {
    // Flags LeftShift | LeftControl against required both shifts fails here, since 0x004 lies
    // outside required.
    return QYModifiersMatch(flags, required) && !(flags & ~required);
}

const QYKeyCodeMap* QYKeyMapForVirtualKeys() {
    return buildOnce(&gVirtualKeyMap, gVirtualKeyBytes, kVirtualKeys, kVirtualKeyRanges);
}

const QYKeyCodeMap* QYKeyMapForCharacters() {
    return buildOnce(&gCharacterMap, gCharacterBytes, kCharacters, kCharacterRanges);
}

int32_t QYKeyMapLookup(int64_t code, const QYKeyCodeMap* map) {
    if (!map || code < 0) return 0;
    // A map is only ever published whole, so a data pointer seen here covers all count bytes.
    const uint8_t* data = std::atomic_ref<const uint8_t*>(const_cast<const uint8_t*&>(map->data))
                              .load(std::memory_order_acquire);
    // Code 200 against the character map's count of 128 answers 0 rather than reading past the
    // bytes.
    if (!data || static_cast<uint64_t>(code) >= map->count) return 0;
    return data[code];
}
