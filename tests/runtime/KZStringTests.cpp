// Strings: the choices the inits make through the placeholders, copies, the constant-string table,
// equality and the cached hash, conversions, whole-text mutation and the string as a Stream.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZInterface.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZStringPrivate.h"
#include "runtime/KZThreadContext.h"

#include "sys/win32/base/Win32Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Allocates through the immutable-string placeholder and lets the init return the real object,
// which `own` then releases at scope end.
KZOwned<KZString> stringNewString(const char* text) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text));
}

// The mutable class gets a real zeroed instance from `KZAlloc`, not a shared placeholder, so the
// init fills that same object.
KZOwned<KZString> newMutable(const char* text) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), text));
}

// Builds the result from the byte length rather than stopping at a NUL, so embedded zero bytes and
// zero padding set by `KZStringSetByteLength` show up in comparisons.
std::string stringBytesOf(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

// Passing true interns the empty text if it is not yet in the constant table, so every caller gets
// one shared object.
KZString* stringEmptyConstant() {
    return KZStringGetConstantString("", true);
}

// The null-text lookup must return the same object as the empty text, so both spellings of "no
// text" reach one interned constant.
TEST(KZString, EveryInitOfThePlaceholderWithEmptyTextGivesTheInternedEmptyString) {
    KZString* empty = stringEmptyConstant();
    EXPECT_TRUE(KZIsMemberOfClass(empty, KZConstantStringClass()));
    EXPECT_EQ(KZStringGetConstantString(nullptr, true), empty);
    const char16_t noWideText[] = u"";
    // Each entry tests one way to reach empty text: a zero length wins over non-null bytes, null
    // bytes win over a length of 5, and a capacity of 100 on the immutable class still yields the
    // constant. The constant placeholder and `KZStringCopy(nullptr)` join them.
    KZString* results[] = {
        static_cast<KZString*>(KZInit(KZAlloc(KZStringClass(), 0))),
        KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), "abc", 0),
        KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), nullptr, 5),
        KZStringInitWithCString(KZAlloc(KZStringClass(), 0), ""),
        KZStringInitWithCString(KZAlloc(KZStringClass(), 0), nullptr),
        KZStringInitWithString(KZAlloc(KZStringClass(), 0), nullptr),
        KZStringInitWithString(KZAlloc(KZStringClass(), 0), empty),
        KZStringInitWithWideString(KZAlloc(KZStringClass(), 0), noWideText),
        KZStringInitWithWideString(KZAlloc(KZStringClass(), 0), nullptr),
        KZStringInitWithCapacity(KZAlloc(KZStringClass(), 0), 100),
        KZStringInitWithCString(KZAlloc(KZConstantStringClass(), 0), ""),
        KZStringCopy(nullptr),
    };
    // The index goes into the failure message so a mismatch names the init that broke.
    for (size_t i = 0; i < sizeof results / sizeof results[0]; i++)
        EXPECT_EQ(results[i], empty) << "init " << i;
}

// The immutable layout is one allocation, with the text placed right after the `KZString` header.
TEST(KZString, AnImmutableStringIsOneBlockHoldingObjectAndText) {
    KZOwned<KZString> string = stringNewString("hello");
    EXPECT_TRUE(KZIsMemberOfClass(string.get(), KZStringClass()));
    // `string.get() + 1` is the first byte past the header, where the inline text must start.
    EXPECT_EQ(static_cast<const void*>(string->text.bytes), static_cast<const void*>(string.get() + 1));
    // A capacity of -1 is what the inline immutable form holds, unlike the growable buffers
    // checked further down.
    EXPECT_EQ(string->text.capacity, -1);
    EXPECT_EQ(stringBytesOf(string.get()), "hello");
    // Four zero bytes follow the five text bytes, so the text is NUL-terminated with extra zero
    // padding after it.
    EXPECT_EQ(std::memcmp(string->text.bytes + 5, "\0\0\0\0", 4), 0);
    // A hash of 0 means not yet computed; `KZStringHash` fills it on first use.
    EXPECT_EQ(string->hash, 0u);
    EXPECT_EQ(string->cursor, 0);
}

// A no-copy init keeps the caller's pointer, so that text must outlive the string; the static
// array here guarantees that.
TEST(KZString, ANoCopyStringPointsAtTheCallersText) {
    static const char text[] = "borrowed";
    KZOwned<KZString> string =
        own<KZString>(KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), text));
    EXPECT_TRUE(KZIsMemberOfClass(string.get(), KZStringClass()));
    EXPECT_EQ(KZStringGetCStringPtr(string.get()), text);
    EXPECT_EQ(KZStringGetByteLength(string.get()), 8);
    // Never a constant, even for empty text or a text that is interned.
    KZOwned<KZString> empty =
        own<KZString>(KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), nullptr));
    // Unlike the copying inits, a no-copy init of null text yields its own `KZStringClass` object,
    // not the interned empty constant.
    EXPECT_NE(empty.get(), stringEmptyConstant());
    EXPECT_TRUE(KZIsMemberOfClass(empty.get(), KZStringClass()));
    // A null receiver is passed through as null instead of being initialised.
    EXPECT_EQ(KZStringInitWithCStringNoCopy(nullptr, text), nullptr);
}

// The constant placeholder only looks up the table: a text already interned yields that constant,
// and any other text yields an ordinary immutable string.
TEST(KZString, TheConstantPlaceholderHandsBackAnInternedStringButNeverInterns) {
    static const char interned[] = "interned by the constant placeholder test";
    KZString* constant = KZStringGetConstantString(interned, true);
    KZString* same = KZStringInitWithCString(KZAlloc(KZConstantStringClass(), 0),
                                             "interned by the constant placeholder test");
    // The literal here is a different array from `interned`, so a match proves lookup by content,
    // not by pointer.
    EXPECT_EQ(same, constant);

    KZOwned<KZString> fresh = own<KZString>(
        KZStringInitWithCString(KZAlloc(KZConstantStringClass(), 0), "never interned by any test"));
    EXPECT_TRUE(KZIsMemberOfClass(fresh.get(), KZStringClass()));
    // The `false` lookup finds nothing, so the placeholder init above did not add the text to the
    // table.
    EXPECT_EQ(KZStringGetConstantString("never interned by any test", false), nullptr);

    // Bytes after an embedded NUL are kept: the constant's text is shorter.
    static const char withNul[] = "interned by the constant placeholder test\0tail";
    KZOwned<KZString> longer = own<KZString>(
        KZStringInitWithBytes(KZAlloc(KZConstantStringClass(), 0), withNul, sizeof withNul - 1));
    EXPECT_NE(longer.get(), constant);
    EXPECT_EQ(KZStringGetByteLength(longer.get()), static_cast<int64_t>(sizeof withNul - 1));
}

// `KZCopy` and `KZStringCopy` differ for an immutable string: the first returns the same object,
// while the second always builds a new one.
TEST(KZString, CopiesFollowMutability) {
    KZOwned<KZString> immutable = stringNewString("text");
    // `KZCopy` still returns a reference the caller owns, so the result is wrapped in `own` even
    // though it is the same pointer.
    KZOwned<void> retained = own<void>(KZCopy(immutable.get()));
    EXPECT_EQ(retained.get(), immutable.get());

    KZOwned<KZString> copy = own<KZString>(KZStringCopy(immutable.get()));
    EXPECT_NE(copy.get(), immutable.get());
    EXPECT_TRUE(KZIsMemberOfClass(copy.get(), KZStringClass()));
    EXPECT_EQ(stringBytesOf(copy.get()), "text");

    KZOwned<KZString> mutableString = newMutable("edit me");
    // Copying a mutable string freezes it into a separate immutable `KZStringClass` object with
    // the same text.
    KZOwned<KZString> frozen = own<KZString>(KZCopy(mutableString.get()));
    EXPECT_NE(frozen.get(), mutableString.get());
    EXPECT_TRUE(KZIsMemberOfClass(frozen.get(), KZStringClass()));
    EXPECT_EQ(stringBytesOf(frozen.get()), "edit me");

    KZOwned<KZString> editable = own<KZString>(KZStringMutableCopy(immutable.get()));
    EXPECT_TRUE(KZIsMemberOfClass(editable.get(), KZMutableStringClass()));
    // Appending to the mutable copy must leave the source unchanged, which shows the bytes were
    // duplicated rather than shared.
    KZStringAppendCString(editable.get(), "!");
    EXPECT_EQ(stringBytesOf(editable.get()), "text!");
    EXPECT_EQ(stringBytesOf(immutable.get()), "text");

    // A null source still gives a real, empty mutable string, not the immutable empty constant.
    KZOwned<KZString> emptyMutable = own<KZString>(KZStringMutableCopy(nullptr));
    EXPECT_TRUE(KZIsMemberOfClass(emptyMutable.get(), KZMutableStringClass()));
    EXPECT_EQ(KZStringGetByteLength(emptyMutable.get()), 0);
}

// Once `KZStringHash` has stored a hash on the source, each copy and init from it starts with that
// value instead of 0.
TEST(KZString, CopiesAndInitsFromAStringCarryItsCachedHash) {
    KZOwned<KZString> source = stringNewString("hashed once");
    const uint64_t hash = KZStringHash(source.get());
    KZOwned<KZString> copy = own<KZString>(KZStringCopy(source.get()));
    KZOwned<KZString> mutableCopy = own<KZString>(KZStringMutableCopy(source.get()));
    KZOwned<KZString> initialised =
        own<KZString>(KZStringInitWithString(KZAlloc(KZStringClass(), 0), source.get()));
    EXPECT_EQ(copy->hash, hash);
    EXPECT_EQ(mutableCopy->hash, hash);
    EXPECT_EQ(initialised->hash, hash);
}

// Making a string immutable changes its class in place and keeps the growable buffer, so the byte
// pointer taken before the call stays valid.
TEST(KZString, MakeImmutableSwapsTheClassAndKeepsTheStorage) {
    KZString* string = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 200);
    // The buffer may be larger than asked for, so only a lower bound is checked.
    EXPECT_GE(string->text.capacity, 200);
    KZStringAppendCString(string, "kept");
    const uint8_t* storage = string->text.bytes;
    EXPECT_EQ(KZStringMakeImmutable(string), string);
    EXPECT_TRUE(KZIsMemberOfClass(string, KZStringClass()));
    EXPECT_FALSE(KZIsMutable(string));
    EXPECT_EQ(string->text.bytes, storage);
    EXPECT_EQ(stringBytesOf(string), "kept");
    // Only an exact mutable string changes; NULL passes through.
    KZString* constant = KZStringGetConstantString("kept", true);
    EXPECT_EQ(KZStringMakeImmutable(constant), constant);
    EXPECT_TRUE(KZIsMemberOfClass(constant, KZConstantStringClass()));
    EXPECT_EQ(KZStringMakeImmutable(nullptr), nullptr);
    // The object is still the one allocated above, so one release frees it, now as an immutable
    // string.
    KZRelease(string);
}

// An interned constant keeps the caller's pointer as its text, and is marked static, so extra
// releases do not free it.
TEST(KZConstantString, InterningATextTwiceGivesOneStaticObjectThatKeepsTheText) {
    static const char text[] = "interned twice";
    KZString* first = KZStringGetConstantString(text, true);
    KZString* second = KZStringGetConstantString("interned twice", true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(KZStringGetConstantString(text, false), first);
    EXPECT_EQ(KZStringGetCStringPtr(first), text);
    // `countWordOf` is a test helper; the static bit in the count word is what makes the retain
    // and unbalanced releases below harmless.
    EXPECT_NE(countWordOf(first) & KZObjectStaticBit, 0u);
    KZRetain(first);
    KZRelease(first);
    KZRelease(first);
    EXPECT_EQ(stringBytesOf(first), "interned twice");
    // A `false` lookup never creates an entry, so text that was never interned gives null.
    EXPECT_EQ(KZStringGetConstantString("asked for but never made", false), nullptr);
}

// Eight threads intern the same 64 texts at once; every thread must get the same object for each
// text.
TEST(KZConstantString, ThreadsInterningTheSameTextsAgreeOnEachObject) {
    constexpr int threadCount = 8;
    constexpr int textCount = 64;
    // Interned texts must live as long as the process.
    static char texts[textCount][32];
    for (int i = 0; i < textCount; i++)
        std::snprintf(texts[i], sizeof texts[i], "raced text %d", i);
    std::atomic<bool> go{false};
    // Each thread writes only its own row, so `seen` needs no locking; `join` makes the rows
    // visible to the checks.
    std::vector<std::vector<KZString*>> seen(threadCount, std::vector<KZString*>(textCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        // Spinning on `go` holds each thread until all are created, so the calls overlap as much
        // as possible.
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < textCount; i++)
                seen[t][i] = KZStringGetConstantString(texts[i], true);
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < textCount; i++) {
        for (int t = 1; t < threadCount; t++)
            EXPECT_EQ(seen[t][i], seen[0][i]) << texts[i];
        // After the race, a lookup that may not create must find the same object the threads
        // agreed on.
        EXPECT_EQ(KZStringGetConstantString(texts[i], false), seen[0][i]);
    }
}

// Equality and hashing depend only on the text, not on the class, so a constant and a mutable
// string with the same text are equal both ways and hash the same.
TEST(KZString, AConstantAndAMutableStringOfOneTextAreEqualAndHashAlike) {
    KZString* constant = KZStringGetConstantString("same text", true);
    KZOwned<KZString> mutableString = newMutable("same text");
    EXPECT_TRUE(KZEqual(constant, mutableString.get()));
    EXPECT_TRUE(KZEqual(mutableString.get(), constant));
    EXPECT_EQ(KZHash(constant), KZHash(mutableString.get()));
    // `KZHash` stores the computed value on the mutable string.
    EXPECT_NE(mutableString->hash, 0u);

    KZStringAppendCString(mutableString.get(), "!");
    // Any mutation resets the cached hash to 0, so a stale value can never be returned for new
    // text.
    EXPECT_EQ(mutableString->hash, 0u);
    EXPECT_FALSE(KZEqual(constant, mutableString.get()));
    EXPECT_NE(KZHash(mutableString.get()), KZHash(constant));
    // `KZHash` then computes and stores the hash again for the new text.
    EXPECT_NE(mutableString->hash, 0u);

    // Every kind of change clears it.
    using Edit = void (*)(KZString*);
    // These cover every mutation path, including taking a mutable byte pointer, which clears the
    // hash because the caller may write through it.
    const Edit edits[] = {
        [](KZString* s) { KZStringAppendBytes(s, "x", 1); },
        [](KZString* s) { KZStringAppendString(s, KZStringGetConstantString("y", true)); },
        [](KZString* s) { KZStringSetBytes(s, "abc", 3); },
        [](KZString* s) { KZStringSetCString(s, "abcd"); },
        [](KZString* s) { KZStringSetString(s, KZStringGetConstantString("same text", true)); },
        [](KZString* s) { KZStringSetByteLength(s, 2); },
        [](KZString* s) { KZStringWrite(s, "zz", 1, 2); },
        [](KZString* s) { *KZStringGetMutableBytePtr(s, 0) = 'Q'; },
    };
    for (size_t i = 0; i < sizeof edits / sizeof edits[0]; i++) {
        // Each round first fills the cache so the edit has something to clear; the assert stops
        // the loop if the text is empty and hashes to 0.
        KZStringHash(mutableString.get());
        ASSERT_NE(mutableString->hash, 0u) << "edit " << i;
        edits[i](mutableString.get());
        EXPECT_EQ(mutableString->hash, 0u) << "edit " << i;
    }
}

// "abc\0def" has 7 bytes but only 3 characters are counted, and it compares and hashes as "abc";
// only `stringBytesOf` sees all 7 bytes.
TEST(KZString, HashAndEqualityStopAtTheFirstNulWhileByteLengthCountsEveryByte) {
    const char bytes[] = "abc\0def";
    KZOwned<KZString> string = own<KZString>(KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), bytes, 7));
    KZString* abc = KZStringGetConstantString("abc", true);
    EXPECT_EQ(KZStringGetByteLength(string.get()), 7);
    EXPECT_EQ(KZStringGetLength(string.get()), 3);
    EXPECT_TRUE(KZStringEqualToString(string.get(), abc));
    EXPECT_EQ(KZStringHash(string.get()), KZStringHash(abc));
    EXPECT_EQ(stringBytesOf(string.get()), std::string(bytes, 7));
}

// A non-string object or null is never equal to a string, and a null receiver is unequal even to
// itself.
TEST(KZString, EqualityAndHashingAnswerForNullAndOtherObjects) {
    KZOwned<KZString> string = stringNewString("abc");
    KZOwned<void> plain = own<void>(KZInit(KZAlloc(KZObjectClass(), 0)));
    EXPECT_FALSE(KZStringEqual(string.get(), plain.get()));
    EXPECT_FALSE(KZStringEqual(string.get(), nullptr));
    EXPECT_FALSE(KZStringEqual(nullptr, string.get()));
    EXPECT_FALSE(KZStringEqualToString(nullptr, string.get()));
    EXPECT_TRUE(KZStringEqualToString(string.get(), string.get()));
    EXPECT_EQ(KZStringHash(nullptr), 0u);
    // The empty text hashes to 0, the same value as an empty cache, so an empty string is hashed
    // again on every call.
    EXPECT_EQ(KZStringHash(stringEmptyConstant()), 0u);
    // The hash of the text: h = h * 31 + byte.
    EXPECT_EQ(KZStringHash(string.get()), (97u * 31 + 98) * 31 + 99);
}

// Comparison returns the difference at the first byte that differs. "abc" against "abd" gives
// 'c'−'d' = -1. "ab" against "abc" compares the terminator with 'c', giving 0−99 = -99.
TEST(KZString, ComparisonsOrderTextsAndPlaceNull) {
    KZOwned<KZString> abc = stringNewString("abc");
    KZOwned<KZString> abd = newMutable("abd");
    KZOwned<KZString> ab = stringNewString("ab");
    EXPECT_EQ(KZCompare(abc.get(), abd.get()), -1);
    EXPECT_EQ(KZCompare(ab.get(), abc.get()), -99);
    EXPECT_EQ(KZStringCompare(abc.get(), KZStringGetConstantString("abc", true)), 0);
    EXPECT_EQ(KZStringCompareCString(abc.get(), "abd"), -1);
    // A null side sorts low: null on the left gives -1 in each case shown, including null against
    // null, and a null right side gives 1.
    EXPECT_EQ(KZStringCompareCString(nullptr, "abd"), -1);
    EXPECT_EQ(KZStringCompareCString(abc.get(), nullptr), 1);
    EXPECT_EQ(KZStringCompareString(nullptr, nullptr), -1);
    EXPECT_EQ(KZStringCompareString(abc.get(), nullptr), 1);
    EXPECT_EQ(KZStringCompareString(abc.get(), abc.get()), 0);
    EXPECT_EQ(KZStringCompareString(abd.get(), abc.get()), 1);
    // The reverse forms negate the plain result, so "abc" against "abd" gives 1 here.
    EXPECT_EQ(KZStringReverseCompareCString(abc.get(), "abd"), 1);
    EXPECT_EQ(KZStringReverseCompareCString(nullptr, "abd"), 1);
    EXPECT_EQ(KZStringReverseCompareString(abc.get(), nullptr), -1);
    // Not a string: the order of the addresses.
    KZOwned<void> plain = own<void>(KZInit(KZAlloc(KZObjectClass(), 0)));
    // When the other object is not a string, the ordering falls back to the order of the two
    // addresses.
    EXPECT_EQ(KZStringCompare(abc.get(), plain.get()), KZPointerCompare(abc.get(), plain.get()));
}

// In this table, each true text starts with a nonzero digit, 't'/'T' or 'y'. Each false text
// starts with '0', '-', a space, 'n', 'F', or nothing.
TEST(KZString, ConversionsReadTheText) {
    struct BoolCase {
        const char* text;
        bool value;
    };
    const BoolCase bools[] = {{"1", true},    {"10", true},    {"T", true},    {"yes", true}, {"y", true},
                              {"true", true}, {"0", false},    {"01", false},  {"-1", false}, {"no", false},
                              {"", false},    {" yes", false}, {"0x1", false}, {"F", false}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(KZStringGetBool(stringNewString(c.text).get()), c.value) << c.text;
    EXPECT_FALSE(KZStringGetBool(nullptr));

    struct IntegerCase {
        const char* text;
        int32_t int32;
        int64_t int64;
    };
    // Integer parsing skips leading spaces and stops at junk (" -17xyz" gives -17). Values out of
    // range saturate: 3000000000 is INT32_MAX as int32 but exact as int64, and the 20-digit value
    // saturates both.
    const IntegerCase integers[] = {
        {"42", 42, 42},
        {" -17xyz", -17, -17},
        {"3000000000", INT32_MAX, 3000000000},
        {"-3000000000", INT32_MIN, -3000000000},
        {"99999999999999999999", INT32_MAX, INT64_MAX},
        {"abc", 0, 0},
        {"", 0, 0},
    };
    for (const IntegerCase& c : integers) {
        KZOwned<KZString> string = stringNewString(c.text);
        EXPECT_EQ(KZStringGetInt32(string.get()), c.int32) << c.text;
        EXPECT_EQ(KZStringGetInt64(string.get()), c.int64) << c.text;
    }
    EXPECT_EQ(KZStringGetInt32(nullptr), 0);
    EXPECT_EQ(KZStringGetInt64(nullptr), 0);
    EXPECT_FLOAT_EQ(KZStringGetFloat(stringNewString("2.5e1").get()), 25.0f);
    EXPECT_DOUBLE_EQ(KZStringGetDouble(stringNewString("-0.125").get()), -0.125);
    EXPECT_EQ(KZStringGetDouble(nullptr), 0.0);
    EXPECT_EQ(KZStringGetFloat(nullptr), 0.0f);
}

// The conversion interface forwards to the string conversions, and `getString` returns the string
// itself.
TEST(KZString, TheConversionAndDescriptionInterfacesServeStrings) {
    KZOwned<KZString> string = stringNewString("7");
    KZConversionInterface* conversion =
        reinterpret_cast<KZConversionInterface*>(KZGetInterface(string.get(), KZSelector_Conversion()));
    EXPECT_EQ(conversion->getString(string.get()), string.get());
    EXPECT_TRUE(conversion->getBool(string.get()));
    EXPECT_EQ(conversion->getInt32(string.get()), 7);
    EXPECT_EQ(conversion->getInt64(string.get()), 7);
    EXPECT_EQ(conversion->getDouble(string.get()), 7.0);

    KZDescriptionInterface* description =
        reinterpret_cast<KZDescriptionInterface*>(KZGetInterface(string.get(), KZSelector_Description()));
    EXPECT_EQ(description->getDescription(string.get()), string.get());
    // The size reported for "7" is 1, the byte length of the text.
    EXPECT_EQ(description->getSizeInBytes(string.get()), 1u);

    KZOwned<KZString> mutableString = newMutable("described");
    // For a mutable string, the description is a new immutable snapshot that is not released here,
    // so it is left to the autorelease pool pushed around it.
    KZPushAutoreleasePool();
    description = reinterpret_cast<KZDescriptionInterface*>(
        KZGetInterface(mutableString.get(), KZSelector_Description()));
    KZString* snapshot = description->getDescription(mutableString.get());
    EXPECT_NE(snapshot, mutableString.get());
    EXPECT_TRUE(KZIsMemberOfClass(snapshot, KZStringClass()));
    EXPECT_EQ(stringBytesOf(snapshot), "described");
    KZPopAutoreleasePool();
}

// The 8 bytes are 'a', 2-byte é, 3-byte €, a lone 0xFF byte, and 'b', giving 5 characters. The
// invalid byte counts as one character with code point -1.
TEST(KZString, CharactersAreCountedAndPickedByIndex) {
    KZOwned<KZString> string = stringNewString("a\xC3\xA9\xE2\x82\xAC\xFF"
                                               "b");
    EXPECT_EQ(KZStringGetByteLength(string.get()), 8);
    EXPECT_EQ(KZStringGetLength(string.get()), 5);
    struct Case {
        int64_t index;
        int32_t codePoint;
        const char* bytes;
    };
    // Each case expects the character's bytes copied into the buffer and NUL-terminated. An index
    // past the end, or a negative one, returns 0 and leaves an empty buffer, overwriting the
    // "junk".
    const Case cases[] = {{0, 'a', "a"},   {1, 0xE9, "\xC3\xA9"}, {2, 0x20AC, "\xE2\x82\xAC"},
                          {3, -1, "\xFF"}, {4, 'b', "b"},         {5, 0, ""},
                          {-1, 0, ""}};
    for (const Case& c : cases) {
        char buffer[8] = "junk";
        EXPECT_EQ(KZStringGetCharacterAtIndex(string.get(), c.index, buffer), c.codePoint) << c.index;
        EXPECT_STREQ(buffer, c.bytes) << c.index;
    }
    // A null buffer still returns the code point; only the copying is skipped.
    EXPECT_EQ(KZStringGetCharacterAtIndex(string.get(), 2, nullptr), 0x20AC);
    EXPECT_EQ(KZStringGetCharacterAtIndex(nullptr, 0, nullptr), 0);
}

// Each accessor and mutator accepts null and returns a neutral value. The C-string pointer is "",
// seek and tell give -1, and nothing is reported on the error channel.
TEST(KZString, NullStringsAnswerWithoutReports) {
    EXPECT_EQ(KZStringGetByteLength(nullptr), 0);
    EXPECT_EQ(KZStringGetLength(nullptr), 0);
    EXPECT_STREQ(KZStringGetCStringPtr(nullptr), "");
    EXPECT_EQ(KZStringGetBytePtr(nullptr, 0), nullptr);
    EXPECT_EQ(KZStringGetMutableBytePtr(nullptr, 0), nullptr);
    EXPECT_TRUE(KZStringIsEmpty(nullptr));
    EXPECT_TRUE(KZStringIsEmpty(stringEmptyConstant()));
    EXPECT_FALSE(KZStringIsEmpty(stringNewString("x").get()));
    EXPECT_EQ(KZStringInitWithBytes(nullptr, "x", 1), nullptr);
    KZStringAppendCString(nullptr, "x");
    KZStringSetByteLength(nullptr, 3);
    EXPECT_EQ(KZStringRead(nullptr, nullptr, 1, 1), 0u);
    EXPECT_EQ(KZStringWrite(nullptr, "x", 1, 1), 0u);
    EXPECT_EQ(KZStringSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(KZStringTell(nullptr), -1);
}

// UTF-16 input is stored as UTF-8 and converts back exactly, including the surrogate pair for the
// 4-byte emoji.
TEST(KZString, WideTextConvertsBothWaysUnchanged) {
    const char text[] = "\xC3\xA9\xE2\x82\xAC and \xF0\x9F\x98\x80";
    std::u16string wide = Win32Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"é€ and 😀");
    KZOwned<KZString> string =
        own<KZString>(KZStringInitWithWideString(KZAlloc(KZStringClass(), 0), wide.c_str()));
    EXPECT_EQ(stringBytesOf(string.get()), text);
    EXPECT_EQ(Win32Utf8ToUtf16(KZStringGetCStringPtr(string.get())), wide);

    // Through the mutable placeholder-free allocation the wide init keeps the mutable class
    // instead of returning an immutable string.
    KZOwned<KZString> mutableString =
        own<KZString>(KZStringInitWithWideString(KZAlloc(KZMutableStringClass(), 0), u"é€"));
    EXPECT_TRUE(KZIsMemberOfClass(mutableString.get(), KZMutableStringClass()));
    EXPECT_EQ(stringBytesOf(mutableString.get()), "\xC3\xA9\xE2\x82\xAC");

    // A lone surrogate becomes U+FFFD instead of breaking the text.
    const char16_t broken[] = {u'a', 0xD800, u'b', 0};
    KZOwned<KZString> replaced =
        own<KZString>(KZStringInitWithWideString(KZAlloc(KZStringClass(), 0), broken));
    EXPECT_EQ(stringBytesOf(replaced.get()), "a\xEF\xBF\xBD"
                                             "b");
}

// The fixture records the runtime's message channels, so tests can read back the reported errors
// through `texts`.
class KZStringMessages : public ChannelRecorderTest {};

// Every mutator called on an immutable or constant string reports one error and returns without
// writing, and the failing calls return null or 0.
TEST_F(KZStringMessages, MutatingAnImmutableStringIsReportedAndChangesNothing) {
    KZOwned<KZString> string = stringNewString("fixed");
    KZString* constant = KZStringGetConstantString("fixed", true);
    KZStringAppendCString(string.get(), "!");
    KZStringSetCString(constant, "other");
    KZStringSetByteLength(string.get(), 1);
    EXPECT_EQ(KZStringGetMutableBytePtr(string.get(), 0), nullptr);
    EXPECT_EQ(KZStringWrite(string.get(), "x", 1, 1), 0u);
    EXPECT_EQ(stringBytesOf(string.get()), "fixed");
    EXPECT_EQ(stringBytesOf(constant), "fixed");
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    const char* operations[] = {"KZStringAppendCString", "KZStringSetCString", "KZStringSetByteLength",
                                "KZStringGetMutableBytePtr", "KZStringWrite"};
    // Errors arrive in call order, one per refused operation, so index `i` matches
    // `operations[i]`.
    ASSERT_EQ(errors.size(), 5u);
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(errors[i].rfind(std::string("ERROR: ") + operations[i] + ": Expected kind of class ", 0),
                  0u)
            << errors[i];
}

// The stream and buffer interfaces refuse writes with their own immutable-access message, not the
// per-function kind check reported above.
TEST_F(KZStringMessages, WritingThroughTheStreamOfAnImmutableStringIsRefused) {
    KZOwned<KZString> string = stringNewString("fixed");
    KZStreamInterface* stream =
        reinterpret_cast<KZStreamInterface*>(KZGetInterface(string.get(), KZSelector_Stream()));
    EXPECT_EQ(stream->write(string.get(), "abc", 1, 3), 0u);
    KZBufferInterface* buffer =
        reinterpret_cast<KZBufferInterface*>(KZGetInterface(string.get(), KZSelector_Buffer()));
    buffer->setLength(string.get(), 1);
    EXPECT_EQ(buffer->getMutableBytePtr(string.get(), 0), nullptr);
    EXPECT_EQ(stringBytesOf(string.get()), "fixed");
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 3u);
    for (const std::string& error : errors)
        EXPECT_EQ(
            error.rfind(
                "ERROR: KZImmutableObjectAccessError: Trying to modify an instance of immutable class ", 0),
            0u)
            << error;
}

// Valid byte indexes run from 0 to length−1; index 3 of "abc" and index -1 are both reported with
// the range "0,3".
TEST_F(KZStringMessages, ByteIndexesOutsideTheTextAreReported) {
    KZOwned<KZString> string = newMutable("abc");
    EXPECT_EQ(*KZStringGetBytePtr(string.get(), 2), 'c');
    EXPECT_EQ(KZStringGetBytePtr(string.get(), 3), nullptr);
    EXPECT_EQ(KZStringGetMutableBytePtr(string.get(), -1), nullptr);
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "ERROR: KZStringGetBytePtr: Index 3 is outside 0,3\n");
    EXPECT_EQ(errors[1], "ERROR: KZStringGetMutableBytePtr: Index -1 is outside 0,3\n");
}

// Append and set both leave the cursor at the end of the new text. Using the string itself as the
// source gives the expected result: setting it to itself leaves "new", and appending it to itself
// gives "newnew".
TEST(KZMutableString, WholeTextMutationLeavesTheCursorAtTheEnd) {
    KZOwned<KZString> string = newMutable("");
    KZStringAppendBytes(string.get(), "ab\0c", 4);
    EXPECT_EQ(stringBytesOf(string.get()), std::string("ab\0c", 4));
    EXPECT_EQ(KZStringTell(string.get()), 4);
    KZStringAppendString(string.get(), stringNewString("de").get());
    // Appending null adds nothing.
    KZStringAppendString(string.get(), nullptr);
    EXPECT_EQ(stringBytesOf(string.get()), std::string("ab\0cde", 6));
    KZStringSetCString(string.get(), "new");
    EXPECT_EQ(stringBytesOf(string.get()), "new");
    EXPECT_EQ(KZStringTell(string.get()), 3);
    KZStringSetString(string.get(), string.get());
    EXPECT_EQ(stringBytesOf(string.get()), "new");
    KZStringAppendString(string.get(), string.get());
    EXPECT_EQ(stringBytesOf(string.get()), "newnew");
    KZStringSetString(string.get(), nullptr);
    EXPECT_EQ(stringBytesOf(string.get()), "");
    KZStringSetCString(string.get(), nullptr);
    EXPECT_EQ(KZStringGetByteLength(string.get()), 0);
    // Only the given 2 bytes are taken from "xyz", so the length argument wins over the C string's
    // own end.
    KZStringSetBytes(string.get(), "xyz", 2);
    EXPECT_EQ(stringBytesOf(string.get()), "xy");
    EXPECT_EQ(KZStringTell(string.get()), 2);
}

// Padding adds zero bytes up to the new length, and truncating writes a NUL at the new end. In
// both cases the cursor stays at 1.
TEST(KZMutableString, SetByteLengthPadsWithZerosOrTruncatesAndKeepsTheCursor) {
    KZOwned<KZString> string = newMutable("abc");
    KZStringSeek(string.get(), 1, 0);
    KZStringSetByteLength(string.get(), 8);
    EXPECT_EQ(stringBytesOf(string.get()), std::string("abc\0\0\0\0\0", 8));
    EXPECT_EQ(KZStringTell(string.get()), 1);
    KZStringSetByteLength(string.get(), 1);
    EXPECT_EQ(stringBytesOf(string.get()), "a");
    EXPECT_EQ(KZStringGetCStringPtr(string.get())[1], 0);
}

// Even a 1-byte mutable string gets at least 64 bytes of storage. Growing to 1001 bytes still
// leaves four zero bytes past the end.
TEST(KZMutableString, GrowingStorageTakesAtLeast64Bytes) {
    KZOwned<KZString> string = newMutable("x");
    EXPECT_GE(string->text.capacity, 64);
    const std::string longText(1000, 'q');
    KZStringAppendCString(string.get(), longText.c_str());
    EXPECT_EQ(KZStringGetByteLength(string.get()), 1001);
    EXPECT_EQ(std::memcmp(string->text.bytes + 1001, "\0\0\0\0", 4), 0);
}

TEST(KZStringStream, SeekClampsIntoTheText) {
    KZOwned<KZString> string = stringNewString("hello");
    struct Case {
        int32_t offset;
        int32_t origin;
        int32_t cursor;
    };
    // Origins 0, 1, 2 count from the start, the cursor and the end, and the result is clamped to
    // 0..5. Traced in order: 5−2 = 3; 10 clamps to 5; 5−10 clamps to 0; 0+2 = 2; 2+1 = 3; −1
    // clamps to 0.
    const Case cases[] = {{-2, 2, 3}, {10, 0, 5}, {-10, 1, 0}, {2, 1, 2}, {1, 1, 3}, {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(KZStringSeek(string.get(), c.offset, c.origin), 0);
        EXPECT_EQ(KZStringTell(string.get()), c.cursor) << c.offset << "," << c.origin;
    }
    // An unknown origin returns -1.
    EXPECT_EQ(KZStringSeek(string.get(), 0, 7), -1);
}

// Writes overwrite from the cursor and extend the text past its end. Writing "XYZ" at 2 replaces
// "llo" to give "heXYZ". Writing "abc" at 6 replaces one '!' and appends "bc".
TEST(KZStringStream, WritingOverwritesFromTheCursorThenExtends) {
    KZOwned<KZString> string = newMutable("hello");
    KZStringSeek(string.get(), 2, 0);
    EXPECT_EQ(KZStringWrite(string.get(), "XYZ", 1, 3), 3u);
    EXPECT_EQ(stringBytesOf(string.get()), "heXYZ");
    EXPECT_EQ(KZStringTell(string.get()), 5);
    // With element size 2 and count 1, one element (2 bytes) is written, and the return value
    // counts elements.
    EXPECT_EQ(KZStringWrite(string.get(), "!!", 2, 1), 1u);
    EXPECT_EQ(stringBytesOf(string.get()), "heXYZ!!");
    EXPECT_EQ(KZStringTell(string.get()), 7);
    KZStringSeek(string.get(), 6, 0);
    KZStringWrite(string.get(), "abc", 1, 3);
    EXPECT_EQ(stringBytesOf(string.get()), "heXYZ!abc");
    EXPECT_EQ(KZStringTell(string.get()), 9);
}

// Reads return whole elements. Element size 2 × count 2 copies "abcd" and returns 2.
TEST(KZStringStream, ReadingCopiesWholeElementsFromTheCursor) {
    KZOwned<KZString> string = stringNewString("abcdefg");
    char buffer[16] = {};
    EXPECT_EQ(KZStringRead(string.get(), buffer, 2, 2), 2u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(KZStringTell(string.get()), 4);
    // Three bytes remain: one whole element of two, and the cursor moves past all three.
    EXPECT_EQ(KZStringRead(string.get(), buffer, 2, 5), 1u);
    EXPECT_EQ(std::string(buffer, 3), "efg");
    EXPECT_EQ(KZStringTell(string.get()), 7);
    EXPECT_EQ(KZStringRead(string.get(), buffer, 1, 1), 0u);
    // At the end, a zero element size, or a size whose product with the count overflows, each
    // returns 0.
    EXPECT_EQ(KZStringRead(string.get(), buffer, 0, 1), 0u);
    EXPECT_EQ(KZStringRead(string.get(), buffer, SIZE_MAX, 2), 0u);
}

// Through the stream interface, length counts characters (5, é being one) while byte length is 6.
// Flush and status return 0, and seek with origin 2 goes to byte 6, so the write leaves the cursor
// at 7.
TEST(KZStringStream, TheStreamInterfaceCountsCharactersAndAnswersNoError) {
    KZOwned<KZString> string = newMutable("h\xC3\xA9llo");
    KZStreamInterface* stream =
        reinterpret_cast<KZStreamInterface*>(KZGetInterface(string.get(), KZSelector_Stream()));
    EXPECT_EQ(stream->getLength(string.get()), 5);
    EXPECT_EQ(KZStringGetByteLength(string.get()), 6);
    EXPECT_EQ(stream->flush(string.get()), 0);
    EXPECT_EQ(stream->getStatus(string.get()), 0);
    EXPECT_EQ(stream->seek(string.get(), 0, 2), 0);
    EXPECT_EQ(stream->write(string.get(), "!", 1, 1), 1u);
    EXPECT_EQ(stream->tell(string.get()), 7);
    EXPECT_EQ(stringBytesOf(string.get()), "h\xC3\xA9llo!");
}

TEST(KZStringDeathTest, InitializingAnythingButAStringEndsTheProcess) {
    // The "threadsafe" style re-runs the binary for each death check, which is needed because
    // other tests in this process have already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* plain = KZInit(KZAlloc(KZObjectClass(), 0));
            KZStringInitWithCString(plain, "x");
        },
        "FATAL ERROR: KZStringInit: Trying to initialize a non-string object\\.");
    // No-copy init is allowed only on the immutable class, so a real mutable instance is fatal.
    EXPECT_DEATH(
        {
            void* real = KZAlloc(KZMutableStringClass(), 0);
            KZStringInitWithCStringNoCopy(real, "x");
        },
        "FATAL ERROR: KZStringInitWithCStringNoCopy: Trying to initialize a non-immutable string object\\.");
    // The immutable placeholder was never initialised, so finalising it is fatal rather than
    // silently ignored.
    EXPECT_DEATH(KZStringFinalize(KZAlloc(KZStringClass(), 0)),
                 "FATAL ERROR: KZStringFinalize: Trying to finalize a string that was never initialized\\.");
}

// Each immutable class has one shared placeholder per class, whatever extra size is asked for. The
// constant class has its own placeholder.
TEST(KZString, AllocHandsOutPlaceholdersOnlyForTheImmutableClasses) {
    void* placeholder = KZAlloc(KZStringClass(), 0);
    EXPECT_EQ(KZAlloc(KZStringClass(), 64), placeholder);
    EXPECT_EQ(KZGetClass(placeholder), KZStringClass());
    void* constantPlaceholder = KZAlloc(KZConstantStringClass(), 0);
    EXPECT_NE(constantPlaceholder, placeholder);
    EXPECT_EQ(KZGetClass(constantPlaceholder), KZConstantStringClass());
    // Releasing or deallocating a placeholder leaves it alone.
    KZRelease(placeholder);
    KZStringDealloc(placeholder);
    EXPECT_EQ(KZAlloc(KZStringClass(), 0), placeholder);
    // Only string classes have a placeholder; another class or null gives null.
    EXPECT_EQ(KZStringAllocPlaceholder(KZObjectClass(), 0), nullptr);
    EXPECT_EQ(KZStringAllocPlaceholder(nullptr, 0), nullptr);
    KZOwned<void> real = own<void>(KZAlloc(KZMutableStringClass(), 0));
    EXPECT_NE(real.get(), nullptr);
    EXPECT_NE(real.get(), placeholder);
    // A fresh mutable instance is zeroed; its init makes it an empty string.
    KZOwned<KZString> initialised = own<KZString>(KZInit(real.release()));
    EXPECT_EQ(KZStringGetByteLength(initialised.get()), 0);
    EXPECT_STREQ(KZStringGetCStringPtr(initialised.get()), "");
}

} // namespace
