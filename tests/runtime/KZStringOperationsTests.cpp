// String operations: paths, substrings and search, edits and replace-all, URL escaping, splitting
// and combining, trimming, filtering, word wrapping and reading whole files.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZFile.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZPair.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds an immutable string and autoreleases it into the pool that SetUp pushes, so tests never
// release it themselves.
KZString* stringOperationsStr(const char* stringOperationsText) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), stringOperationsText)));
}

// Builds a mutable string from an explicit byte count, so the path and replace edits can change
// it.
KZString* mutableStr(const std::string& stringOperationsText) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithBytes(KZAlloc(KZMutableStringClass(), 0), stringOperationsText.data(),
                                            static_cast<int64_t>(stringOperationsText.size()))));
}

// Uses the byte length rather than NUL termination, so embedded NUL bytes such as those in the
// file test survive the conversion.
std::string stringOperationsText(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

// Converts every element of a list into text, treating each element as a KZString.
std::vector<std::string> pieceTexts(void* list) {
    std::vector<std::string> result;
    for (int64_t i = 0; i < KZListGetCount(list); i++)
        result.push_back(stringOperationsText(static_cast<KZString*>(KZListGetObjectAtIndex(list, i))));
    return result;
}

// The shared empty constant. Tests compare against it by pointer to check that an operation
// returns this object rather than a fresh empty string.
KZString* emptyConstant() {
    return KZStringGetConstantString("", true);
}

class KZStringOperationsTest : public ChannelRecorderTest {
protected:
    // The pool is pushed after the base setup and popped before the base teardown, so the two
    // nest.
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }
    // The error channel's messages without the default prefix "ERROR: " and the final newline.
    static std::vector<std::string> errors() {
        std::vector<std::string> messages;
        for (const std::string& message : texts(RecordedChannel::Error)) {
            // For example, "ERROR: x\n" has 9 characters, and substr(7, 1) keeps just "x". A
            // message without the prefix or the newline is kept whole.
            const bool framed =
                message.rfind("ERROR: ", 0) == 0 && !message.empty() && message.back() == '\n';
            messages.push_back(framed ? message.substr(7, message.size() - 8) : message);
        }
        return messages;
    }
};

// Appending drops a trailing slash, and deleting the last component of a single name leaves "".
// The root stays "/", and runs of slashes collapse, as in "//x///y//". A leading dot, as in
// ".profile", counts as an extension. Standardizing leaves "." and ".." in place.
TEST_F(KZStringOperationsTest, PathEditsOnMutableStrings) {
    const struct {
        const char* path;
        const char* appendedB;
        const char* lastDeleted;
        const char* extensionDeleted;
        const char* standardized;
    } cases[] = {
        {"a/", "a/b", "", "a", "a"},
        {"", "b", "", "", ""},
        {"/", "/b", "/", "/", "/"},
        {"a/b/c", "a/b/c/b", "a/b", "a/b/c", "a/b/c"},
        {"/a", "/a/b", "/", "/a", "/a"},
        {"a", "a/b", "", "a", "a"},
        {"a/b.txt", "a/b.txt/b", "a", "a/b", "a/b.txt"},
        {"a.b/c", "a.b/c/b", "a.b", "a.b/c", "a.b/c"},
        {".profile", ".profile/b", "", "", ".profile"},
        {"//x///y//", "/x/y/b", "/x", "/x/y", "/x/y"},
        {"./../a", "./../a/b", "./..", "./../a", "./../a"},
    };
    for (const auto& c : cases) {
        KZString* appended = mutableStr(c.path);
        KZStringAppendPathComponent(appended, stringOperationsStr("b"));
        EXPECT_EQ(stringOperationsText(appended), c.appendedB) << c.path;
        KZString* deleted = mutableStr(c.path);
        KZStringDeleteLastPathComponent(deleted);
        EXPECT_EQ(stringOperationsText(deleted), c.lastDeleted) << c.path;
        KZString* withoutExtension = mutableStr(c.path);
        KZStringDeletePathExtension(withoutExtension);
        EXPECT_EQ(stringOperationsText(withoutExtension), c.extensionDeleted) << c.path;
        KZString* standard = mutableStr(c.path);
        KZStringStandardizePath(standard);
        EXPECT_EQ(stringOperationsText(standard), c.standardized) << c.path;
    }
    // A trailing slash on the appended component is dropped as well.
    KZString* component = mutableStr("a");
    KZStringAppendPathComponent(component, stringOperationsStr("c/"));
    EXPECT_EQ(stringOperationsText(component), "a/c");
    // None of these edits reports anything, even for the empty path.
    EXPECT_TRUE(errors().empty());
}

// Each By form returns a new object whose class is exactly KZString, even though the same edits
// exist as mutating calls.
TEST_F(KZStringOperationsTest, ByFormsGiveImmutableCopiesAndLeaveTheSourceAlone) {
    KZString* source = stringOperationsStr("dir/name.txt");
    KZString* results[] = {
        KZStringByAppendingPathComponent(source, stringOperationsStr("x")),
        KZStringByAppendingPathExtension(source, stringOperationsStr("gz")),
        KZStringByDeletingLastPathComponent(source),
        KZStringByDeletingPathExtension(source),
    };
    const char* expected[] = {"dir/name.txt/x", "dir/name.txt.gz", "dir", "dir/name"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(stringOperationsText(results[i]), expected[i]);
        EXPECT_TRUE(KZIsMemberOfClass(results[i], KZStringClass())) << i;
    }
    EXPECT_EQ(stringOperationsText(source), "dir/name.txt");
    // A null source gives null back.
    EXPECT_EQ(KZStringByDeletingPathExtension(nullptr), nullptr);
}

TEST_F(KZStringOperationsTest, AppendingAnExtensionToAnEmptyPathOrTheRootIsReported) {
    // The append fails for each of these paths. "///" still comes back as "/", so the slashes are
    // collapsed even though no extension is added.
    for (const char* path : {"", "/", "///"}) {
        KZString* string = mutableStr(path);
        KZStringAppendPathExtension(string, stringOperationsStr("txt"));
        EXPECT_EQ(stringOperationsText(string), path[0] == '\0' ? "" : "/");
    }
    // One report per path. The first quotes the empty path.
    EXPECT_EQ(errors().size(), 3u);
    EXPECT_EQ(errors()[0], "KZStringAppendPathExtension: Cannot append path extension 'txt' to path ''");
    KZString* dotted = mutableStr("a");
    // An empty extension appends a lone dot.
    KZStringAppendPathExtension(dotted, stringOperationsStr(""));
    EXPECT_EQ(stringOperationsText(dotted), "a.");
}

TEST_F(KZStringOperationsTest, MutatingAnImmutableStringIsReportedAndChangesNothing) {
    KZString* immutable = stringOperationsStr("a/b.c");
    KZStringDeletePathExtension(immutable);
    // The range here would be valid on a mutable string. The report comes only from the class
    // check.
    KZStringDeleteSubstring(immutable, KZRange{0, 1});
    KZStringReplaceOccurrencesOfString(immutable, stringOperationsStr("b"), stringOperationsStr(""));
    EXPECT_EQ(stringOperationsText(immutable), "a/b.c");
    ASSERT_EQ(errors().size(), 3u);
    EXPECT_EQ(errors()[0],
              "KZStringDeletePathExtension: Expected kind of class KZMutableString, received KZString");
    // The replace-all call's report carries the name KZStringReplaceSubstring, so the class check
    // happens there.
    EXPECT_EQ(errors()[2],
              "KZStringReplaceSubstring: Expected kind of class KZMutableString, received KZString");
    // A null receiver is ignored without a report.
    KZStringDeletePathExtension(nullptr);
    EXPECT_EQ(errors().size(), 3u);
}

TEST_F(KZStringOperationsTest, PathQueries) {
    // The last component ignores one trailing slash; "/" gives "" but "//" gives "//". The
    // extension is whatever follows the last dot of the last component. It is empty when that dot
    // ends the name or when the only dot sits in a folder name. Multi-byte characters are handled
    // the same way.
    const struct {
        const char* path;
        const char* last;
        const char* extension;
    } cases[] = {
        {"a/b/", "b", ""},          {"a", "a", ""},     {"/", "", ""},
        {"//", "//", ""},           {"", "", ""},       {"archive.tar.gz", "archive.tar.gz", "gz"},
        {"dir.d/file", "file", ""}, {"x/y.", "y.", ""}, {"/é/ü.ß", "ü.ß", "ß"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringOperationsText(KZStringGetLastPathComponent(stringOperationsStr(c.path))), c.last)
            << c.path;
        EXPECT_EQ(stringOperationsText(KZStringGetPathExtension(stringOperationsStr(c.path))), c.extension)
            << c.path;
    }
    // Empty answers are the shared constant, not new strings.
    EXPECT_EQ(KZStringGetLastPathComponent(stringOperationsStr("/")), emptyConstant());
    EXPECT_EQ(KZStringGetPathExtension(stringOperationsStr("dir.d/file")), emptyConstant());
    EXPECT_TRUE(KZStringHasPathExtension(stringOperationsStr("a.png"), stringOperationsStr("png")));
    EXPECT_FALSE(KZStringHasPathExtension(stringOperationsStr("a.png"), stringOperationsStr("pn")));
    // A path with no extension matches the empty extension, but a null path matches nothing.
    EXPECT_TRUE(KZStringHasPathExtension(stringOperationsStr("a.d/b"), stringOperationsStr("")));
    EXPECT_FALSE(KZStringHasPathExtension(nullptr, stringOperationsStr("")));
    EXPECT_TRUE(KZStringIsAbsolutePath(stringOperationsStr("/a")));
    EXPECT_FALSE(KZStringIsAbsolutePath(stringOperationsStr("a/")));
}

TEST_F(KZStringOperationsTest, SubstringsCountCharacters) {
    // The string has 11 characters in 13 bytes, and every range and index here counts characters.
    // Range {1,4} therefore yields "éllo".
    KZString* string = stringOperationsStr("héllo wörld");
    auto copied = own<KZString>(KZStringCopySubstring(string, KZRange{1, 4}));
    EXPECT_EQ(stringOperationsText(copied.get()), "éllo");
    // A zero-length range gives null without a report. Only the three out-of-bounds calls below
    // are reported.
    EXPECT_EQ(KZStringCopySubstring(string, KZRange{1, 0}), nullptr);
    EXPECT_EQ(KZStringCopySubstring(string, KZRange{8, 4}), nullptr);
    auto from = own<KZString>(KZStringCopySubstringFromIndex(string, 7));
    EXPECT_EQ(stringOperationsText(from.get()), "örld");
    auto to = own<KZString>(KZStringCopySubstringToIndex(string, 2));
    EXPECT_EQ(stringOperationsText(to.get()), "hé");
    // Index 11, the end of the string, is still valid and yields the empty constant. Index 12 is
    // outside.
    EXPECT_EQ(KZStringCopySubstringFromIndex(string, 11), emptyConstant());
    EXPECT_EQ(KZStringCopySubstringToIndex(string, 0), emptyConstant());
    EXPECT_EQ(KZStringCopySubstringFromIndex(string, 12), nullptr);
    EXPECT_EQ(KZStringCopySubstringToIndex(string, -1), nullptr);
    const std::vector<std::string> expected = {
        "KZStringCopySubstring: Range 8,4 is outside 0,11",
        "KZStringCopySubstringFromIndex: Index 12 is outside 0,11",
        "KZStringCopySubstringToIndex: Index -1 is outside 0,11",
    };
    EXPECT_EQ(errors(), expected);
}

TEST_F(KZStringOperationsTest, SearchAnswersCharacterRanges) {
    // The string has 7 characters. Searching for "nï" from index 2 skips the first match at 1 and
    // finds the second at 5.
    KZString* string = stringOperationsStr("ünï ünï");
    const KZRange first = KZStringGetRangeOfString(string, stringOperationsStr("nï"), 0);
    EXPECT_EQ(first.location, 1);
    EXPECT_EQ(first.length, 2);
    EXPECT_EQ(KZStringGetRangeOfString(string, stringOperationsStr("nï"), 2).location, 5);
    EXPECT_EQ(KZStringGetRangeOfString(string, stringOperationsStr("x"), 0).location, -1);
    // An empty pattern finds nothing and is not reported. Only the start index 8, past length 7,
    // is.
    EXPECT_EQ(KZStringGetRangeOfString(string, stringOperationsStr(""), 0).location, -1);
    EXPECT_EQ(KZStringGetRangeOfString(string, stringOperationsStr("ü"), 8).location, -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"KZStringGetRangeOfString: Index 8 is outside 0,7"});
    EXPECT_TRUE(KZStringHasPrefix(string, stringOperationsStr("ün")));
    // An empty prefix never matches.
    EXPECT_FALSE(KZStringHasPrefix(string, stringOperationsStr("")));
    EXPECT_FALSE(KZStringHasPrefix(string, stringOperationsStr("nï")));
    EXPECT_TRUE(KZStringHasSuffix(string, stringOperationsStr("nï")));
    EXPECT_FALSE(KZStringHasSuffix(string, stringOperationsStr("ün")));
    EXPECT_FALSE(KZStringHasSuffix(stringOperationsStr("a"), stringOperationsStr("aa")));
    EXPECT_TRUE(KZStringHasSubstring(string, stringOperationsStr("ï ü")));
    // Characters are given as code points: 0xEF is ï and 0xFC is ü. The indexes returned count
    // characters.
    EXPECT_EQ(KZStringGetFirstIndexOfCharacter(string, 0xEF, 0), 2);
    EXPECT_EQ(KZStringGetFirstIndexOfCharacter(string, 0xEF, 3), 6);
    EXPECT_EQ(KZStringGetLastIndexOfCharacter(string, 0xFC, 0), 4);
    EXPECT_EQ(KZStringGetLastIndexOfCharacter(string, 'z', 0), -1);
    EXPECT_EQ(KZStringGetFirstIndexOfCharacter(nullptr, 'a', 0), -1);
}

TEST_F(KZStringOperationsTest, DeleteAndReplaceCountBytesAndKeepTheCursor) {
    // "héllo" is 6 bytes, with é taking two. Deleting range {1,2} removes exactly é's bytes, which
    // shows these ranges count bytes.
    KZString* string = mutableStr("héllo");
    KZStringSeek(string, 1, 0);
    KZStringDeleteSubstring(string, KZRange{1, 2});
    EXPECT_EQ(stringOperationsText(string), "hllo");
    // Replacing one byte with the 2-byte "ÿ" makes the string 5 bytes long. The cursor set by the
    // seek stays at 1 through both edits.
    KZStringReplaceSubstring(string, KZRange{0, 1}, stringOperationsStr("ÿ"));
    EXPECT_EQ(stringOperationsText(string), "ÿllo");
    EXPECT_EQ(KZStringTell(string), 1);
    // Range {3,3} ends at byte 6, past the 5-byte length, so it is reported and nothing changes.
    // The same holds for a negative location.
    KZStringReplaceSubstring(string, KZRange{3, 3}, stringOperationsStr("x"));
    KZStringDeleteSubstring(string, KZRange{-1, 1});
    EXPECT_EQ(stringOperationsText(string), "ÿllo");
    const std::vector<std::string> expected = {
        "KZStringReplaceSubstring: Range 3,3 is outside 0,5",
        "KZStringDeleteSubstring: Range -1,1 is outside 0,5",
    };
    EXPECT_EQ(errors(), expected);
}

TEST_F(KZStringOperationsTest, ReplaceAllNeverSearchesInsertedText) {
    // Scanning resumes after each inserted replacement. "aaa" with "a"→"ba" therefore ends, and
    // "banana" with "an" removed gives "ba". An empty source or an empty pattern leaves the text
    // as it is.
    const struct {
        const char* source;
        const char* pattern;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"banana", "a", "aa", "baanaanaa"},
        {"banana", "an", "", "ba"},
        {"aaa", "a", "ba", "bababa"},
        {"xyz", "q", "r", "xyz"},
        {"ééé", "é", "e", "eee"},
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
    };
    for (const auto& c : cases) {
        KZString* string = mutableStr(c.source);
        KZStringReplaceOccurrencesOfString(string, stringOperationsStr(c.pattern),
                                           stringOperationsStr(c.replacement));
        EXPECT_EQ(stringOperationsText(string), c.result) << c.source << " " << c.pattern;
    }
    KZString* nullReplacement = mutableStr("a-b-c");
    // A null replacement deletes each match.
    KZStringReplaceOccurrencesOfString(nullReplacement, stringOperationsStr("-"), nullptr);
    EXPECT_EQ(stringOperationsText(nullReplacement), "abc");
}

TEST_F(KZStringOperationsTest, URLEscapesRoundTrip) {
    // The table holds 26 entries and is the same object on every call. It maps single-character
    // strings to their escapes, and characters left unescaped, like "-", are absent.
    void* table = KZStringURLPercentEscapeTable();
    EXPECT_EQ(KZGetCount(table), 26);
    EXPECT_EQ(KZStringURLPercentEscapeTable(), table);
    EXPECT_EQ(
        stringOperationsText(static_cast<KZString*>(KZDictionaryGetObject(table, stringOperationsStr("\"")))),
        "%22");
    EXPECT_EQ(
        stringOperationsText(static_cast<KZString*>(KZDictionaryGetObject(table, stringOperationsStr("'")))),
        "%27");
    EXPECT_EQ(KZDictionaryGetObject(table, stringOperationsStr("-")), nullptr);
    const struct {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"50% off", "50%25%20off"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"%20", "%2520"},
        {"-._!*()az09é", "-._!*()az09é"},
        {"#$%&@`/:;<=>?[\\]^{|}~\"'+,",
         "%23%24%25%26%40%60%2F%3A%3B%3C%3D%3E%3F%5B%5C%5D%5E%7B%7C%7D%7E%22%27%2B%2C"},
    };
    for (const auto& c : cases) {
        KZString* escaped = KZStringByAddingURLPercentEscapes(stringOperationsStr(c.plain));
        EXPECT_EQ(stringOperationsText(escaped), c.escaped);
        EXPECT_EQ(stringOperationsText(KZStringByRemovingURLPercentEscapes(escaped)), c.plain);
    }
    EXPECT_EQ(KZStringByAddingURLPercentEscapes(nullptr), nullptr);
}

TEST_F(KZStringOperationsTest, SplitProducesNoEmptyPieces) {
    // Empty pieces between, before and after separators are dropped. An empty separator gives the
    // whole text as one piece, and a multi-byte separator like "→" works.
    const struct {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b", ",", {"a", "b"}}, {"a,,b,c", ",", {"a", "b", "c"}},
        {",a", ",", {"a"}},        {"a,", ",", {"a"}},
        {",,,", ",", {}},          {"", ",", {}},
        {"abc", "", {"abc"}},      {"a::b::::c", "::", {"a", "b", "c"}},
        {"é→ü→", "→", {"é", "ü"}},
    };
    for (const auto& c : cases) {
        void* pieces = KZStringSplit(stringOperationsStr(c.text), stringOperationsStr(c.separator));
        EXPECT_TRUE(KZIsMemberOfClass(pieces, KZMutableArrayClass()));
        EXPECT_EQ(pieceTexts(pieces), c.pieces) << c.text;
    }
    // A null string gives null, not an empty array.
    EXPECT_EQ(KZStringSplit(nullptr, stringOperationsStr(",")), nullptr);
}

TEST_F(KZStringOperationsTest, SplitOnceAtTheFirstSeparatorNotAtTheStart) {
    // Only the first separator splits. The rest of the text, "a=b", is kept whole.
    KZPair* pair = KZStringSplitOnce(stringOperationsStr("key=a=b"), stringOperationsStr("="));
    EXPECT_EQ(stringOperationsText(static_cast<KZString*>(KZPairGetFirstObject(pair))), "key");
    EXPECT_EQ(stringOperationsText(static_cast<KZString*>(KZPairGetSecondObject(pair))), "a=b");
    // When the only separator is at index 0, or there is none, the pair holds the original string
    // object and a null second.
    for (const char* whole : {"=x", "none"}) {
        KZString* string = stringOperationsStr(whole);
        KZPair* unsplit = KZStringSplitOnce(string, stringOperationsStr("="));
        EXPECT_EQ(KZPairGetFirstObject(unsplit), string);
        EXPECT_EQ(KZPairGetSecondObject(unsplit), nullptr);
    }
}

TEST_F(KZStringOperationsTest, CSSStylesAndQueryParameters) {
    // Keys and values are trimmed and empty entries skipped. "bad", which has no colon, and
    // "a:b:c", which has two, are both dropped, leaving 2 entries.
    void* styles = KZStringSplitCSSStyles(stringOperationsStr(" color : red;; width:10px ; bad; a:b:c"));
    EXPECT_EQ(KZGetCount(styles), 2);
    EXPECT_EQ(stringOperationsText(
                  static_cast<KZString*>(KZDictionaryGetObject(styles, stringOperationsStr("color")))),
              "red");
    EXPECT_EQ(stringOperationsText(
                  static_cast<KZString*>(KZDictionaryGetObject(styles, stringOperationsStr("width")))),
              "10px");
    EXPECT_EQ(KZStringSplitCSSStyles(stringOperationsStr("")), nullptr);

    // Keys and values are unescaped, so "d%3D" becomes key "d=" and "%20x" becomes " x". "c", with
    // no "=", counts toward the 4 entries but maps to null. For "d%3D=e=f" the value is "e", and
    // the text after the second "=" is not part of it.
    void* query = KZStringSplitQueryParameters(stringOperationsStr("a=1&b=%20x&c&d%3D=e=f"));
    EXPECT_EQ(KZGetCount(query), 4);
    EXPECT_EQ(
        stringOperationsText(static_cast<KZString*>(KZDictionaryGetObject(query, stringOperationsStr("a")))),
        "1");
    EXPECT_EQ(
        stringOperationsText(static_cast<KZString*>(KZDictionaryGetObject(query, stringOperationsStr("b")))),
        " x");
    EXPECT_EQ(KZDictionaryGetObject(query, stringOperationsStr("c")), nullptr);
    EXPECT_EQ(
        stringOperationsText(static_cast<KZString*>(KZDictionaryGetObject(query, stringOperationsStr("d=")))),
        "e");
    EXPECT_EQ(KZStringSplitQueryParameters(nullptr), nullptr);
}

TEST_F(KZStringOperationsTest, CombiningComponentsAndQueryParameters) {
    void* list =
        KZAutorelease(KZListInitWithObjects(KZAlloc(KZMutableArrayClass(), 0), stringOperationsStr("a"),
                                            stringOperationsStr("b"), stringOperationsStr("c"), nullptr));
    KZString* joined = KZStringCombineComponents(list, stringOperationsStr(", "));
    EXPECT_EQ(stringOperationsText(joined), "a, b, c");
    // The joined result is a mutable string. A null separator joins the pieces with nothing
    // between, and a null list gives "".
    EXPECT_TRUE(KZIsMemberOfClass(joined, KZMutableStringClass()));
    EXPECT_EQ(stringOperationsText(KZStringCombineComponents(list, nullptr)), "abc");
    EXPECT_EQ(stringOperationsText(KZStringCombineComponents(nullptr, stringOperationsStr(","))), "");

    void* single = KZAutorelease(KZDictionaryInitWithKeysAndObjects(KZAlloc(KZMutableHashTableClass(), 0),
                                                                    stringOperationsStr("k"),
                                                                    stringOperationsStr("a b"), nullptr));
    // Values are percent-escaped, so the space becomes %20. A null dictionary gives the shared
    // empty constant.
    EXPECT_EQ(stringOperationsText(KZStringCombineQueryParameters(single)), "k=a%20b");
    EXPECT_EQ(KZStringCombineQueryParameters(nullptr), emptyConstant());

    // Whatever the table's order, the text parses back to the same parameters.
    void* several = KZAutorelease(KZDictionaryInitWithKeysAndObjects(
        KZAlloc(KZMutableHashTableClass(), 0), stringOperationsStr("x&y"), stringOperationsStr("1=2"),
        stringOperationsStr("plain"), stringOperationsStr("v"), nullptr));
    // Setting null keeps "flag" as a key with no value. It is written as a bare key without "="
    // and parses back as a key mapped to null.
    KZDictionarySetObject(several, stringOperationsStr("flag"), nullptr);
    const std::string combined = stringOperationsText(KZStringCombineQueryParameters(several));
    EXPECT_NE(combined.find("flag"), std::string::npos) << combined;
    EXPECT_EQ(combined.find("flag="), std::string::npos) << combined;
    void* parsed = KZStringSplitQueryParameters(KZStringCombineQueryParameters(several));
    // The "&" in a key and the "=" in a value are escaped, so all 3 parameters survive the round
    // trip intact.
    EXPECT_EQ(KZGetCount(parsed), 3);
    EXPECT_EQ(KZDictionaryGetObject(parsed, stringOperationsStr("flag")), nullptr);
    EXPECT_EQ(stringOperationsText(
                  static_cast<KZString*>(KZDictionaryGetObject(parsed, stringOperationsStr("x&y")))),
              "1=2");
    EXPECT_EQ(stringOperationsText(
                  static_cast<KZString*>(KZDictionaryGetObject(parsed, stringOperationsStr("plain")))),
              "v");
}

TEST_F(KZStringOperationsTest, TrimmingRemovesOnlyTheCLibrarysWhiteSpace) {
    // Only ASCII space, tab, newline, vertical tab, form feed and carriage return are trimmed. The
    // no-break space C2 A0 and the em space E2 80 83 stay, and trailing space after a multi-byte
    // character is removed.
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  a b \t\n", "a b"},
        {"\v\f\rx", "x"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
        {"\xE2\x80\x83y", "\xE2\x80\x83y"},
        {"é ", "é"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringOperationsText(KZStringByTrimmingWhitespace(stringOperationsStr(c.text))), c.trimmed)
            << c.text;
    // Text made only of white space gives the shared empty constant.
    EXPECT_EQ(KZStringByTrimmingWhitespace(stringOperationsStr(" \t \n")), emptyConstant());
    KZString* clean = stringOperationsStr("clean");
    // When there is nothing to trim, the same object comes back.
    EXPECT_EQ(KZStringByTrimmingWhitespace(clean), clean);
    EXPECT_EQ(KZStringByTrimmingWhitespace(nullptr), nullptr);
}

// The callback records kept, the number of characters kept so far. It returns bit 1 to keep the
// character and bit 2 to stop filtering. bytes packs the character's UTF-8 bytes with the first
// byte lowest, zero-filled above them.
uint32_t keepVowelsStopAtX(int64_t, int64_t kept, uint64_t bytes, int32_t codePoint, void* context) {
    static_cast<std::vector<int64_t>*>(context)->push_back(kept);
    const bool vowel = codePoint == 'a' || codePoint == 'e' || codePoint == 0xE9;
    // The bytes C3 A9, then NUL bytes.
    if (codePoint == 0xE9) {
        EXPECT_EQ(bytes, 0xA9C3u);
    }
    return (vowel ? 1u : 0u) | (codePoint == 'x' ? 2u : 0u);
}

TEST_F(KZStringOperationsTest, FilteringKeepsAndStopsAsTheCallbackSays) {
    std::vector<int64_t> keptSoFar;
    // Tracing "bécaxe": b is dropped with kept 0, é is kept with 0, c is dropped with 1, a is kept
    // with 1, then x stops with kept 2. Because x returns only the stop bit it is not kept, and
    // the final e is never visited.
    EXPECT_EQ(stringOperationsText(KZStringByFilteringCharacters(stringOperationsStr("bécaxe"),
                                                                 keepVowelsStopAtX, &keptSoFar)),
              "éa");
    EXPECT_EQ(keptSoFar, (std::vector<int64_t>{0, 0, 1, 1, 2}));
}

TEST_F(KZStringOperationsTest, WordWrap) {
    const struct {
        const char* text;
        int64_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one two three", 7, {"one two", "three"}},
        {"a\nb", 10, {"a", "", "b"}},
        {"averyverylongword x", 4, {"averyverylongword", "x"}},
        {"a\r\n\nb", 5, {"a", "", "", "b"}},
        {"", 5, {}},
        {"héé hé", 3, {"héé", "hé"}},
        {"one two", -1, {"one two"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pieceTexts(KZStringWordWrap(stringOperationsStr(c.text), c.width)), c.lines) << c.text;
    // A null string gives null.
    EXPECT_EQ(KZStringWordWrap(nullptr, 3), nullptr);
}

// Adds a fresh temporary folder for each file test.
class KZStringFileTest : public KZStringOperationsTest {
protected:
    TemporaryFolder folder;
};

TEST_F(KZStringFileTest, AFileReadsAsExactlyItsBytes) {
    // The length is passed explicitly so the embedded NUL and the 0xFF 0xFE bytes stay among the
    // 15 bytes written.
    const std::string contents("line one\n\0\xFF\xFEraw", 15);
    folder.write("text.bin", contents);
    KZString* path = stringOperationsStr((folder / "text.bin").c_str());
    // The init result is wrapped in own rather than autoreleased. A mutable class given to the
    // same init yields a mutable string.
    auto string = own<KZString>(KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0), path));
    EXPECT_EQ(stringOperationsText(string.get()), contents);
    auto editable = own<KZString>(KZStringInitWithContentsOfFile(KZAlloc(KZMutableStringClass(), 0), path));
    EXPECT_TRUE(KZIsMemberOfClass(editable.get(), KZMutableStringClass()));
    EXPECT_EQ(stringOperationsText(editable.get()), contents);

    folder.write("empty.txt", "");
    // An empty file gives the shared empty constant, not a new string.
    EXPECT_EQ(KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0),
                                             stringOperationsStr((folder / "empty.txt").c_str())),
              emptyConstant());
}

TEST_F(KZStringFileTest, AnOpenFileIsReadFromItsPositionAndStaysOpen) {
    folder.write("open.txt", "0123456789");
    KZFile* file = KZFileOpen(stringOperationsStr((folder / "open.txt").c_str()), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(KZFileSeek(file, 4, SEEK_SET), 0);
    // An open file is read from its current position, byte 4, to the end.
    auto string = own<KZString>(KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0), file));
    // Only the bytes actually read are kept: six, though the file holds ten.
    EXPECT_EQ(stringOperationsText(string.get()), "456789");
    // Reading leaves the stream open, so the caller still closes it, and the close succeeds.
    EXPECT_NE(KZFileGetStream(file), nullptr);
    EXPECT_EQ(KZFileClose(file), 0);
}

TEST_F(KZStringFileTest, AMissingPathOrAFolderGivesNullAndAnotherObjectIsReported) {
    // A missing path or a folder gives null without any report, for both string classes.
    EXPECT_EQ(KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0),
                                             stringOperationsStr((folder / "missing").c_str())),
              nullptr);
    EXPECT_EQ(KZStringInitWithContentsOfFile(KZAlloc(KZMutableStringClass(), 0),
                                             stringOperationsStr((folder / "missing").c_str())),
              nullptr);
    EXPECT_EQ(
        KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0), stringOperationsStr(folder.path.c_str())),
        nullptr);
    EXPECT_TRUE(errors().empty());
    // Any object that is neither a path string nor a file is reported. The message starts with the
    // object's class name.
    void* notAFile = KZAutorelease(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    EXPECT_EQ(KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0), notAFile), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    const std::string message = errors()[0];
    EXPECT_EQ(message.rfind("KZStringInitWithContentsOfFile: 'KZMutableArray", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with("' is not a file.")) << message;
    // A null receiver gives null.
    EXPECT_EQ(KZStringInitWithContentsOfFile(nullptr, stringOperationsStr("x")), nullptr);
}

} // namespace
