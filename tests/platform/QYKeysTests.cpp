// Key, gamepad button and stick names with their out-of-range answers, modifier matching, and the
// two key-code maps.
#include "platform/QYKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct NameCase {
    int32_t number;
    const char* name;
    const char* display;
};

// Rows pin the ends of each run in the key list, 0, and numbers past either end; every
// out-of-range number, INT32_MIN included, gets the same pair of strings as 0.
TEST(QYKeys, KeyNames) {
    const NameCase cases[] = {
        {0, "KeyNotFound", "Key Not Found"},
        {1, "KeyEscape", "Escape"},
        {2, "KeyF1", "F1"},
        {26, "KeyF25", "F25"},
        {27, "KeyTilde", "Tilde"},
        {32, "KeyLeftBracket", "Left Bracket"},
        {37, "KeyQuote", "Quote"},
        {51, "KeyRightAlt", "Right Alt"},
        {52, "KeyRightControl", "Right Control"},
        {53, "Key0", "0"},
        {62, "Key9", "9"},
        {63, "KeyA", "A"},
        {88, "KeyZ", "Z"},
        {93, "KeyPrintScreen", "Print Screen"},
        {100, "KeyPageUp", "Page Up"},
        {103, "KeyNumberLock", "Number Lock"},
        {104, "KeyNumpad0", "Number Pad 0"},
        {114, "KeyNumpadDivide", "Number Pad Divide"},
        {121, "KeyNumpadClear", "Number Pad Clear"},
        {122, "KeyNotFound", "Key Not Found"},
        {-1, "KeyNotFound", "Key Not Found"},
        {INT32_MIN, "KeyNotFound", "Key Not Found"},
    };
    for (const NameCase& c : cases) {
        // The number is streamed after each check so that a failing row names itself.
        EXPECT_STREQ(QYKeyGetName(c.number), c.name) << c.number;
        EXPECT_STREQ(QYKeyGetDisplayName(c.number), c.display) << c.number;
    }
}

// A slip in the list would show as a repeated name or one without its prefix.
TEST(QYKeys, EveryKeyHasItsOwnNames) {
    std::set<std::string> names, displays;
    // Walks from 0, KeyNotFound included, up to QY_KEY_COUNT; since 122 answers KeyNotFound above,
    // a count past 122 would repeat that name and fail the uniqueness check.
    for (int32_t key = 0; key < QY_KEY_COUNT; ++key) {
        const std::string name = QYKeyGetName(key);
        // rfind from position 0 can match only at the start, so it returns 0 only when the name
        // begins with Key.
        EXPECT_EQ(name.rfind("Key", 0), 0u) << key;
        // insert reports false in .second when the string is already in the set, which is how a
        // repeat shows.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(displays.insert(QYKeyGetDisplayName(key)).second) << QYKeyGetDisplayName(key);
    }
}

// Buttons and sticks answer out-of-range numbers with Invalid, not with the NotFound entry that
// button 0 holds.
TEST(QYKeys, GamepadNames) {
    const NameCase buttons[] = {
        {0, "ButtonNotFound", "Not Found"},
        {1, "ButtonStart", "Start"},
        {5, "ButtonA", "A"},
        {9, "ButtonLeftStick", "L-Stick"},
        {14, "ButtonRightTrigger", "R-Trigger"},
        {18, "ButtonPaddle4", "Paddle 4"},
        {19, "Invalid", "Invalid Button"},
        {-1, "Invalid", "Invalid Button"},
    };
    for (const NameCase& c : buttons) {
        EXPECT_STREQ(QYGamepadButtonGetName(c.number), c.name) << c.number;
        EXPECT_STREQ(QYGamepadButtonGetDisplayName(c.number), c.display) << c.number;
    }
    // Sticks have no not-found entry: 0 is the direction pad, and 5 and −1 lie outside the range.
    const NameCase sticks[] = {
        {0, "DirectionPad", "D-Pad"},           {1, "LeftStick", "L-Stick"},
        {2, "RightStick", "R-Stick"},           {3, "TouchpadPrimary", "Touchpad 1"},
        {4, "TouchpadSecondary", "Touchpad 2"}, {5, "Invalid", "Invalid Stick"},
        {-1, "Invalid", "Invalid Stick"},
    };
    for (const NameCase& c : sticks) {
        EXPECT_STREQ(QYGamepadStickGetName(c.number), c.name) << c.number;
        EXPECT_STREQ(QYGamepadStickGetDisplayName(c.number), c.display) << c.number;
    }
}

// One modifier row: the held flags, the required mask, and the expected answers of
// QYModifiersMatch and QYModifiersMatchExactly.
struct ModifierCase {
    uint32_t flags;
    uint32_t required;
    bool match;
    bool exactly;
};

TEST(QYModifiers, Matching) {
    // By these rows, 0x003 accepts either of its two bits, 0x00F wants one held from the shift
    // pair and a control, and 0x100 and 0x200 must each be held; Exactly also fails when any held
    // bit lies outside the required mask, as 0x005 against 0x003 shows.
    const ModifierCase cases[] = {
        {0x001, 0x003, true, true}, // either shift for "shift"
        {0x002, 0x003, true, true},   {0x003, 0x003, true, true},
        {0x005, 0x003, true, false},                                // shift with a control held too
        {0x001, 0x001, true, true},   {0x002, 0x001, false, false}, // the right shift is not the left one
        {0x003, 0x001, true, false},  {0x004, 0x00F, false, false}, // "shift and control" without a shift
        {0x005, 0x00F, true, true},   {0x010, 0x003, false, false},
        {0x100, 0x300, false, false}, // every lock named must be held
        {0x300, 0x300, true, true},   {0x101, 0x103, true, true},
        {0x001, 0x103, false, false}, {0x400, 0x400, true, true},
        {0x000, 0x000, false, false}, // a required mask of 0 never matches
        {0x001, 0x000, false, false}, {0x000, 0x003, false, false},
    };
    for (const ModifierCase& c : cases) {
        // Masks are streamed in hex so a failing row reads as it is written in the table.
        EXPECT_EQ(QYModifiersMatch(c.flags, c.required), c.match) << std::hex << c.flags << " " << c.required;
        EXPECT_EQ(QYModifiersMatchExactly(c.flags, c.required), c.exactly)
            << std::hex << c.flags << " " << c.required;
    }
}

// One code and the key number its lookup should give, 0 meaning no key.
struct LookupCase {
    int64_t code;
    int32_t key;
};

TEST(QYKeyMap, VirtualKeys) {
    const QYKeyCodeMap* map = QYKeyMapForVirtualKeys();
    ASSERT_NE(map, nullptr);
    // One entry for each code from 0 to 255; 256 and above, and negatives down to INT64_MIN, must
    // answer 0 without reading past the table.
    EXPECT_EQ(map->count, 256u);
    // A second call returns the same pointer, so the map can be fetched once and kept.
    EXPECT_EQ(QYKeyMapForVirtualKeys(), map);
    // The first two rows use raw numbers that KeyNames ties to KeyA and KeyRightAlt, so the enum
    // values are checked along with the map; 0x10, 0x6C and 0x88 are in range but map to no key.
    const LookupCase cases[] = {
        {0x41, 63},
        {0xA5, 51},
        {0x5A, KeyZ},
        {0x30, Key0},
        {0x39, Key9},
        {0x60, KeyNumpad0},
        {0x69, KeyNumpad9},
        {0x6F, KeyNumpadDivide},
        {0x70, KeyF1},
        {0x87, KeyF24},
        {0x88, 0},
        {0x6C, 0},
        {0x0C, KeyClear},
        {0xC0, KeyTilde},
        {0xDE, KeyQuote},
        {0x10, 0},
        {0xFF, 0},
        {256, 0},
        {-1, 0},
        {INT64_MIN, 0},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(QYKeyMapLookup(c.code, map), c.key) << std::hex << c.code;
}

TEST(QYKeyMap, NoVirtualKeyReachesTheKeysWithoutOne) {
    const QYKeyCodeMap* map = QYKeyMapForVirtualKeys();
    // Keys that no code from 0 to 255 may give.
    const std::set<int32_t> unreachable = {KeyF25,          KeyFunction,    KeyMenu,
                                           KeyNumpadEquals, KeyNumpadEnter, KeyNumpadClear};
    std::set<int32_t> reached;
    for (int64_t code = 0; code < 256; ++code) {
        const int32_t key = QYKeyMapLookup(code, map);
        EXPECT_EQ(unreachable.count(key), 0u) << code;
        // Zero is skipped so that the not-found answer does not count as a reached key.
        if (key) reached.insert(key);
    }
    // The check above keeps the two sets disjoint, so equal counts mean every key except
    // KeyNotFound is either reached or listed as unreachable.
    EXPECT_EQ(reached.size() + unreachable.size(), static_cast<size_t>(QY_KEY_COUNT - 1));
}

TEST(QYKeyMap, Characters) {
    const QYKeyCodeMap* map = QYKeyMapForCharacters();
    ASSERT_NE(map, nullptr);
    // The character map covers codes 0 to 127.
    EXPECT_EQ(map->count, 128u);
    // Shifted and unshifted characters share one key, so 'A' and ')' land on KeyA and Key0; '~'
    // maps to nothing while '`' does, and both 10 and 13 give KeyReturn.
    const LookupCase cases[] = {
        {'a', 63},
        {'A', 63},
        {'"', 37},
        {'~', 0},
        {'z', KeyZ},
        {'Z', KeyZ},
        {'0', Key0},
        {')', Key0},
        {'@', Key2},
        {'_', KeyMinus},
        {'+', KeyEqual},
        {'{', KeyLeftBracket},
        {'|', KeyBackslash},
        {':', KeySemicolon},
        {'\'', KeyQuote},
        {'<', KeyComma},
        {'?', KeySlash},
        {'`', KeyTilde},
        {' ', KeySpacebar},
        {10, KeyReturn},
        {13, KeyReturn},
        {8, KeyBackspace},
        {127, KeyDelete},
        {0, 0},
        {128, 0},
        {-1, 0},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(QYKeyMapLookup(c.code, map), c.key) << c.code;
}

// Lookup answers 0 both for a null map and for a map whose table pointer is null, whatever its
// count says.
TEST(QYKeyMap, NullMapAnswersZero) {
    EXPECT_EQ(QYKeyMapLookup(0x41, nullptr), 0);
    const QYKeyCodeMap unbuilt = {256, nullptr};
    EXPECT_EQ(QYKeyMapLookup(0x41, &unbuilt), 0);
}

} // namespace
