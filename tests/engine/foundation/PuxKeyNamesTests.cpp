// Key names in both directions (prefixes, aliases, the names that only display, round trips of
// every named code with every modifier set) and the null-safe value and string helpers.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxKeyNames.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxValueHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests key-code naming in both directions, plus the value and string helpers. In these codes the
// key sits below 0x10000 and modifier flags sit above it: 0x10000 is written shift+, 0x20000
// control+, and 0x40000 and 0x80000 each alt+, in that order. PuxStringToKey reads the prefixes in
// any order, reads command and option as alt, and matches a key name at the end of the text.
// PuxKeyToString writes into one shared buffer, so its text lasts only until the next call.
// ValueHelpersTest covers numeric reading with defaults, percent values, integer parsing with
// saturation, null-aware equality, search, suffixes and bounded copying.
class KeyNamesTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

// Every code that has a name that reads back as the same code.
std::vector<uint32_t> namedKeyCodes() {
    // The fixed list plus the ranges 130 to 147, 0x4001 to 0x4013, digits and lower-case letters;
    // upper-case letters are left out because they read back in lower case.
    std::vector<uint32_t> codes = {8, 9, 10, 27, 32, 39, 44, 45, 46, 47, 59, 61, 91, 92, 93, 96, 166};
    for (uint32_t code = 130; code <= 147; ++code)
        codes.push_back(code);
    for (uint32_t code = 0x4001; code <= 0x4013; ++code)
        codes.push_back(code);
    for (uint32_t code = '0'; code <= '9'; ++code)
        codes.push_back(code);
    for (uint32_t code = 'a'; code <= 'z'; ++code)
        codes.push_back(code);
    return codes;
}

TEST_F(KeyNamesTest, NamesCarryModifierPrefixesInOrder) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // Each flag adds its word before the key name, so 0x30020 is shift 0x10000 plus control
    // 0x20000 plus 32, space. A key part with no name still gets its prefixes, which is why shift
    // with 43 gives only shift+.
    const Case cases[] = {
        {0x30020, "shift+control+space"},
        {0x60061, "control+alt+a"},
        {0x10000, "shift+"},
        {0, ""},
        {0x4002, "buttona"},
        {91, "["},
        {93, "]"},
        {0xF0000 | PuxKeyBackspace, "shift+control+alt+alt+backspace"},
        {0x80000 | 'q', "alt+q"},
        {65, "A"},
        {'7', "7"},
        {PuxKeyKeypad1 + 4, "keypad5"},
        {PuxKeyRightStickRight, "rightstickright"},
        {0x10000 | 43, "shift+"}, // '+' has no name of its own
        {200, ""},                // neither a letter, a digit nor in the table
        {0x4000, ""},             // the device bit alone
        {0x100000 | 'a', ""},     // bits above the modifiers leave no key with a name
        {0xFFFFFFFF, "shift+control+alt+alt+"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PuxKeyToString(c.code), c.name) << std::hex << c.code;
}

TEST_F(KeyNamesTest, NameBufferIsSharedAndOverwritten) {
    const char* first = PuxKeyToString(PuxKeySpace);
    const char* second = PuxKeyToString(PuxKeyTab);
    // Both pointers are the same buffer, so the first result now reads as the second name; callers
    // must copy the text before calling again.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "tab");
}

TEST_F(KeyNamesTest, ReadingNames) {
    struct Case {
        const char* text;
        uint32_t code;
    };
    // A lone upper-case letter reads as its lower-case code, so S gives 115. In longer text with
    // no matching name the last character is taken, so SPACE gives 101. The text shift+ reads as
    // shift with key 43, the same text that 0x1002B is written as.
    const Case cases[] = {
        {"control+shift+s", 0x30073},
        {"shift+control+s", 0x30073},
        {"S", 115},
        {"Esc", 99}, // names are case-sensitive: the last character is taken
        {"command+q", 0x40071},
        {"alt+q", 0x40071},
        {"option+q", 0x40071},
        {"alt+command+option+q", 0x40071},
        {"control+s", 0x20073},
        {"shift+space", 0x10020},
        {"backspace", 8},
        {"shift+backspace", 0x10008},
        {"backslash", 92},
        {"slash", 47},
        {"quote", 39},
        {"num0", 48},
        {"num9", 57},
        {"equal", 61},
        {"equals", 61},
        {"buttonup", 0x4010},
        {"buttonright", 0x4011},
        {"buttondown", 0x4012},
        {"buttonleft", 0x4013},
        {"pagedown", 143},
        {"keypad3", 132},
        {"[", 91},
        {"shift+]", 0x1005D},
        {"+", 43},
        {"shift+", 0x1002B},
        {"x", 120},
        {"Q", 113},
        {"SPACE", 101},
        {"xyzspace", 32},            // a name is matched at the end of any text
        {"shift+\xC3\xA9", 0x100A9}, // a high byte is taken as its unsigned value
        {"\xFF", 0xFF},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PuxStringToKey(c.text), c.code) << (c.text != nullptr ? c.text : "(null)");
}

// Each stick direction is written with its own name, but up and down read back as the plain up and
// down keys, and left and right as PuxKeyStickLeft and PuxKeyStickRight, so these codes do not
// round trip.
TEST_F(KeyNamesTest, StickDirectionsAreWrittenButReadAsOtherKeys) {
    struct Case {
        uint32_t code;
        const char* name;
        uint32_t readBack;
    };
    const Case cases[] = {
        {PuxKeyLeftStickUp, "leftstickup", PuxKeyUp},
        {PuxKeyLeftStickRight, "leftstickright", PuxKeyStickRight},
        {PuxKeyLeftStickDown, "leftstickdown", PuxKeyDown},
        {PuxKeyLeftStickLeft, "leftstickleft", PuxKeyStickLeft},
        {PuxKeyRightStickUp, "rightstickup", PuxKeyUp},
        {PuxKeyRightStickRight, "rightstickright", PuxKeyStickRight},
        {PuxKeyRightStickDown, "rightstickdown", PuxKeyDown},
        {PuxKeyRightStickLeft, "rightstickleft", PuxKeyStickLeft},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(PuxKeyToString(c.code), c.name);
        EXPECT_EQ(PuxStringToKey(c.name), c.readBack) << c.name;
    }
}

TEST_F(KeyNamesTest, EveryNamedCodeRoundTripsWithEveryModifierSet) {
    // Modifier values 0 to 7 cover shift, control and the first alt bit; 0x80000 is left out
    // because it reads back as the first alt bit.
    for (uint32_t modifiers = 0; modifiers <= 7; ++modifiers) {
        for (uint32_t key : namedKeyCodes()) {
            const uint32_t code = key | (modifiers << 16);
            const std::string name = PuxKeyToString(code);
            EXPECT_EQ(PuxStringToKey(name.c_str()), code) << std::hex << code << " named " << name;
        }
    }
}

TEST_F(KeyNamesTest, CodesThatDoNotRoundTrip) {
    // Upper-case letters read back in lower case, and the second alt bit reads as the first.
    EXPECT_EQ(PuxStringToKey(PuxKeyToString('A')), uint32_t('a'));
    EXPECT_EQ(PuxStringToKey(PuxKeyToString(PuxKeyShift | 'Z')), PuxKeyShift | 'z');
    EXPECT_EQ(PuxStringToKey(PuxKeyToString(PuxKeyAltSecond | PuxKeyUp)), PuxKeyAlt | PuxKeyUp);
}

TEST_F(KeyNamesTest, KeyCodeOfStringObject) {
    // PuxStringToKeyCode reads a string object the same way, turning null and empty into 0 and
    // accepting a mutable string.
    EXPECT_EQ(PuxStringToKeyCode(nullptr), 0u);
    EXPECT_EQ(PuxStringToKeyCode(PuxNew<PuxString>("")), 0u);
    EXPECT_EQ(PuxStringToKeyCode(PuxNew<PuxString>("control+s")), 0x20073u);
    EXPECT_EQ(PuxStringToKeyCode(PuxNew<PuxString>("command+q")), 0x40071u);
    EXPECT_EQ(PuxStringToKeyCode(PuxNew<PuxMutableString>("mouseright")), uint32_t(PuxKeyMouseRight));
}

// Reuses the autorelease-pool setup of KeyNamesTest.
class ValueHelpersTest : public KeyNamesTest {};

TEST_F(ValueHelpersTest, NumberValuesOfNumbersAndStrings) {
    PuxObject* number = PuxNumberWithFloat(2.5f);
    PuxObject* text = PuxNew<PuxString>("7.75");
    PuxObject* other = PuxNull();
    // Numbers and numeric strings give their value, with the fraction dropped in the int form (2.5
    // to 2, 7.75 to 7). Other objects and null give the default, and the OrZero forms use 0 as
    // that default.
    EXPECT_EQ(PuxObjectFloatValue(number, -1.0f), 2.5f);
    EXPECT_EQ(PuxObjectIntValue(number, -1), 2);
    EXPECT_EQ(PuxObjectFloatValue(text, -1.0f), 7.75f);
    EXPECT_EQ(PuxObjectIntValue(text, -1), 7);
    EXPECT_EQ(PuxObjectIntValue(PuxNew<PuxMutableString>("12"), -1), 12);
    EXPECT_EQ(PuxObjectFloatValue(other, -1.0f), -1.0f);
    EXPECT_EQ(PuxObjectIntValue(other, -1), -1);
    EXPECT_EQ(PuxObjectFloatValue(nullptr, 3.0f), 3.0f);
    EXPECT_EQ(PuxObjectIntValue(nullptr, 3), 3);
    EXPECT_EQ(PuxObjectFloatValueOrZero(text), 7.75f);
    EXPECT_EQ(PuxObjectIntValueOrZero(number), 2);
    EXPECT_EQ(PuxObjectFloatValueOrZero(other), 0.0f);
    EXPECT_EQ(PuxObjectIntValueOrZero(nullptr), 0);
    // A string without a number in it has the value 0, not the default.
    EXPECT_EQ(PuxObjectIntValue(PuxNew<PuxString>("wide"), -1), 0);
}

TEST_F(ValueHelpersTest, FloatOrPercent) {
    struct Case {
        PuxObject* object;
        float value;
        bool percent;
    };
    // A trailing percent sign divides by 100 and sets the flag, so 50% gives 0.5 and a lone %
    // gives 0. A % elsewhere ends the number, so 5%0 is 5 with no flag. A null flag pointer is
    // allowed.
    const Case cases[] = {
        {PuxNew<PuxString>("50%"), 0.5f, true},
        {PuxNew<PuxString>("%"), 0.0f, true},
        {PuxNew<PuxString>("50"), 50.0f, false},
        {PuxNew<PuxString>("5%0"), 5.0f, false},
        {PuxNumberWithInt(50), 50.0f, false},
        {PuxNull(), 0.0f, false},
        {nullptr, 0.0f, false},
    };
    for (const Case& c : cases) {
        bool percent = !c.percent; // the flag is written either way
        EXPECT_FLOAT_EQ(PuxObjectFloatOrPercent(c.object, &percent), c.value);
        EXPECT_EQ(percent, c.percent);
    }
    EXPECT_FLOAT_EQ(PuxObjectFloatOrPercent(PuxNew<PuxString>("25%"), nullptr), 0.25f);
}

TEST_F(ValueHelpersTest, ParseInt) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // A leading # or lower-case 0x reads hexadecimal and caps at 2147483647, so #FFFFFFFF and
    // 0x80000000 both saturate. Decimal saturates in both directions, and text with no digits
    // gives 0; the -5 default comes back only for null.
    const Case cases[] = {
        {"#ff", 255},
        {"0x1F", 31},
        {"0X1F", 0}, // decimal reading stops at the X
        {"12px", 12},
        {"-42", -42},
        {"#FFFFFFFF", 2147483647}, // hexadecimal saturates
        {"0x80000000", 2147483647},
        {"#7fffffff", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"#", 0},
        {"0x", 0},
        {"#zz", 0},
        {"", 0},
        {"px", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PuxObjectParseInt(PuxNew<PuxString>(c.text), -5), c.value) << c.text;
    EXPECT_EQ(PuxObjectParseInt(nullptr, -5), -5);
    // Numbers give their value with the fraction dropped.
    EXPECT_EQ(PuxObjectParseInt(PuxNumberWithInt(300), -5), 300);
    EXPECT_EQ(PuxObjectParseInt(PuxNumberWithFloat(2.75f), -5), 2);
    EXPECT_EQ(PuxObjectParseInt(PuxNull(), -5), 0); // its text is its class name
}

TEST_F(ValueHelpersTest, StringEquality) {
    PuxString* a = PuxNew<PuxString>("same");
    PuxString* b = PuxNew<PuxString>("same");
    PuxString* empty = PuxNew<PuxString>("");
    // Equality compares contents, is sensitive to case and trailing spaces, and works across
    // mutable and immutable strings; two nulls are equal, but null never equals an empty string.
    EXPECT_TRUE(PuxStringEqual(a, b));
    EXPECT_TRUE(PuxStringEqual(a, PuxNew<PuxMutableString>("same")));
    EXPECT_TRUE(PuxStringEqual(nullptr, nullptr));
    EXPECT_TRUE(PuxStringEqual(empty, PuxEmptyString()));
    EXPECT_TRUE(PuxStringEqual(empty, PuxNew<PuxMutableString>()));
    EXPECT_FALSE(PuxStringEqual(empty, nullptr));
    EXPECT_FALSE(PuxStringEqual(nullptr, a));
    EXPECT_FALSE(PuxStringEqual(a, PuxNew<PuxString>("sama")));
    EXPECT_FALSE(PuxStringEqual(a, PuxNew<PuxString>("same ")));
    EXPECT_FALSE(PuxStringEqual(a, PuxNew<PuxString>("Same")));

    EXPECT_TRUE(PuxStringEqualsCString(a, "same"));
    EXPECT_TRUE(PuxStringEqualsCString(nullptr, nullptr));
    EXPECT_TRUE(PuxStringEqualsCString(empty, ""));
    EXPECT_FALSE(PuxStringEqualsCString(nullptr, ""));
    EXPECT_FALSE(PuxStringEqualsCString(empty, nullptr));
    EXPECT_FALSE(PuxStringEqualsCString(a, "sam"));

    EXPECT_TRUE(PuxCStringEqualsObject("same", a));
    EXPECT_TRUE(PuxCStringEqualsObject(nullptr, nullptr));
    // The comparison uses the object's text, which for a number is its class name rather than its
    // value.
    EXPECT_TRUE(PuxCStringEqualsObject("PuxNumber", PuxNumberWithInt(3)));
    EXPECT_FALSE(PuxCStringEqualsObject("3", PuxNumberWithInt(3)));
    EXPECT_FALSE(PuxCStringEqualsObject(nullptr, empty));
    EXPECT_FALSE(PuxCStringEqualsObject("", nullptr));
}

TEST_F(ValueHelpersTest, LengthSearchAndSuffix) {
    PuxString* text = PuxNew<PuxString>("key=value=more");
    EXPECT_EQ(PuxStringLength(text), 14);
    EXPECT_EQ(PuxStringLength(nullptr), 0);
    // Search returns a pointer into the string's own text at the first match, so both searches
    // land 3 bytes in. An empty needle matches at the start, and a null on either side gives null.
    EXPECT_EQ(PuxStringFindCString(text, "=value"), text->cString() + 3);
    EXPECT_EQ(PuxStringFindCString(text, "="), text->cString() + 3);
    EXPECT_EQ(PuxStringFindCString(text, ""), text->cString());
    EXPECT_EQ(PuxStringFindCString(text, "absent"), nullptr);
    EXPECT_EQ(PuxStringFindCString(nullptr, "key"), nullptr);
    EXPECT_EQ(PuxStringFindCString(text, nullptr), nullptr);

    struct Case {
        const char* text;
        const char* suffix;
        bool result;
    };
    // A suffix must match the end exactly, case included. An empty suffix matches any text, even
    // empty text, and null on either side gives false.
    const Case cases[] = {
        {"backspace", "space", true},
        {"space", "backspace", false},
        {"abc", "", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "C", false},
        {nullptr, "a", false},
        {"a", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PuxCStringHasSuffix(c.text, c.suffix), c.result);
}

TEST_F(ValueHelpersTest, CopyStringToBufferStaysInsideTheBuffer) {
    PuxString* text = PuxNew<PuxString>("hello");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The copy writes at most capacity bytes including the terminator and returns the buffer it
    // was given.
    EXPECT_EQ(PuxCopyStringToBuffer(buffer, sizeof buffer, text), buffer);
    EXPECT_STREQ(buffer, "hello");

    std::memset(buffer, 'x', sizeof buffer);
    // A capacity of 4 keeps three characters plus the terminator.
    PuxCopyStringToBuffer(buffer, 4, text);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(buffer[4], 'x'); // nothing written past the capacity

    std::memset(buffer, 'x', sizeof buffer);
    // A capacity of 1 leaves room only for the terminator.
    PuxCopyStringToBuffer(buffer, 1, text);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // Zero capacity or a null string writes nothing, which leaves the x at buffer[0]; a null
    // buffer gives null.
    EXPECT_EQ(PuxCopyStringToBuffer(buffer, 0, text), buffer);
    EXPECT_EQ(PuxCopyStringToBuffer(buffer, sizeof buffer, nullptr), buffer);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(PuxCopyStringToBuffer(nullptr, sizeof buffer, text), nullptr);

    // An empty mutable string still writes the terminator.
    PuxCopyStringToBuffer(buffer, sizeof buffer, PuxNew<PuxMutableString>());
    EXPECT_STREQ(buffer, "");
}

} // namespace
