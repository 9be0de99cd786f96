// The localized text table: loading a language's TSV file with and without reset, and the
// translation of script texts with every debug marker.
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "quib/TextTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxResetSearchPaths();
        PuxAddSearchPathCString(folder.path.c_str());
        // The French file uses CRLF line endings and a header row. Id 12 has an empty French cell,
        // and id 13's French cell begins with a brace tag.
        folder.write("text_fr.tsv", "text_id\ten\tfr\r\n12\tHello\t\r\n13\tBye\t{note}Salut\r\n");
        // Flags and table are process-wide and flags add up across calls, so both start empty here
        // and are emptied again in TearDown.
        SetTextDebugFlags(nullptr);
        PuxTextTable().clear();
    }
    void TearDown() override {
        SetTextDebugFlags(nullptr);
        PuxTextTable().clear();
        PuxResetSearchPaths();
        PuxAutoreleasePoolDrainAll();
    }

    PuxObject* loadTable(const char* language, bool reset) {
        return LoadTextTable(PuxNew<PuxString>(language), reset);
    }
    // A null result maps to "(null)" so that EXPECT_EQ can compare it as a std::string.
    std::string translate(const char* text) {
        const char* result = TranslateText(text);
        return result != nullptr ? result : "(null)";
    }

    RecordingApp app;
    TemporaryFolder folder;
};

TEST_F(TextTableTest, ScriptTextsTranslateThroughTheTable) {
    ASSERT_FALSE(PuxIsError(loadTable("fr", true)));
    struct Case {
        const char* text;
        const char* expected;
    };
    // For example, "@12:Hi" gives "?Hello" because the French cell is empty, so the English text
    // comes back marked with '?'. An unknown id keeps the text after the colon. A missing colon or
    // a non-numeric id marks the whole text "!&". A leading '^' passes the rest through
    // untranslated. A brace tag is stripped even when the id has no entry.
    const Case cases[] = {
        {"@12:Hi", "?Hello"},        {"@13:x", "Salut"}, {"@99:Hi", "Hi"},     {"@12 Hello", "!&@12 Hello"},
        {"^@12:Hello", "@12:Hello"}, {"@:Hi", "Hi"},     {"@0:Hi", "Hi"},      {"@14:{title}Hello", "Hello"},
        {"plain", "plain"},          {"", ""},           {"@x:Hi", "!&@x:Hi"},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(translate(testCase.text), testCase.expected) << testCase.text;
    EXPECT_EQ(TranslateText(nullptr), nullptr);
    // The id output is 13 for a table text and is set back to 0 for plain text.
    int32_t id = -1;
    TranslateText("@13:x", &id);
    EXPECT_EQ(id, 13);
    TranslateText("plain", &id);
    EXPECT_EQ(id, 0);
}

TEST_F(TextTableTest, DebugFlagsMarkTexts) {
    ASSERT_FALSE(PuxIsError(loadTable("fr", true)));
    struct Case {
        const char* letters;
        const char* text;
        const char* expected;
    };
    // The markers are: i prefixes "[id]", d marks an unknown id "!!", z marks id 0 "!~", u marks
    // untagged text "!$", and w shows the source text in angle brackets. A '^' text stays
    // unmarked.
    const Case cases[] = {
        {"i", "@12:Hi", "[12]?Hello"},
        {"d", "@99:Hi", "!!Hi"},
        {"z", "@0:Hi", "!~Hi"},
        {"u", "x", "!$x"},
        {"w", "@12:Hi", "<Hi>"},
        {"id", "@99:Hi", "[99]!!Hi"},
        {"u", "^x", "x"},
    };
    for (const Case& testCase : cases) {
        SetTextDebugFlags(nullptr);
        SetTextDebugFlags(testCase.letters);
        EXPECT_EQ(translate(testCase.text), testCase.expected) << testCase.letters << " " << testCase.text;
    }
    SetTextDebugFlags(nullptr);
    SetTextDebugFlags("i");
    SetTextDebugFlags("u");
    EXPECT_EQ(TextDebugFlagsWord(), uint32_t(TextDebugPrefixIds | TextDebugMarkLiterals));
    SetTextDebugFlags("uz");
    EXPECT_EQ(TextDebugFlagsWord(),
              uint32_t(TextDebugPrefixIds | TextDebugMarkLiterals | TextDebugMarkIdZero));
    SetTextDebugFlags(nullptr);
    EXPECT_EQ(TextDebugFlagsWord(), 0u);
    // With no flags set, the id prefix is left off.
    EXPECT_STREQ(TextWithIdPrefix(5, "t"), "t");
}

TEST_F(TextTableTest, LoadingKeepsOrReplacesEntries) {
    // This file uses LF endings. Id 20 has both cells empty, and id 21 appears twice.
    folder.write("text_de.tsv",
                 "text_id\ten\tde\n13\tBye\tTschuess\n20\t\t\n21\tOnly\t\n21\tAgain\tNochmal\n");
    ASSERT_FALSE(PuxIsError(loadTable("fr", true)));
    // Loading without reset merges into the French entries.
    ASSERT_FALSE(PuxIsError(loadTable("de", false)));
    EXPECT_STREQ(TextForId(12), "?Hello") << "ids the second file lacks stay";
    EXPECT_STREQ(TextForId(13), "Tschuess");
    EXPECT_EQ(TextForId(20), nullptr) << "both cells empty";
    EXPECT_STREQ(TextForId(21), "Nochmal") << "the later entry wins";

    ASSERT_FALSE(PuxIsError(loadTable("de", true)));
    EXPECT_EQ(TextForId(12), nullptr);
    EXPECT_STREQ(TextForId(21), "Nochmal");

    // A missing file answers nullptr, not an error value.
    EXPECT_EQ(loadTable("ru", true), nullptr) << "a missing file changes nothing";
    EXPECT_STREQ(TextForId(13), "Tschuess");
    EXPECT_EQ(LoadTextTable(nullptr, false), nullptr);
}

} // namespace
