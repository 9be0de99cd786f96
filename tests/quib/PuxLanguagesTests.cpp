// Language codes, the system language read from the locale, the error messages in each system
// language, and string tables looked up by key.
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "quib/PuxLanguages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each test starts with the locale variables unset and the search paths holding only its temporary
// folder, and ends by restoring the environment and resetting the language state the library keeps
// between tests.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxResetSearchPaths();
        PuxAddSearchPathCString(folder.path.c_str());
        // LC_ALL, LC_MESSAGES and LANG are saved and then unset, so that detect() sees only the
        // LANG value it sets; an unset variable is saved as nullopt, so TearDown unsets it again
        // rather than setting it to an empty string.
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            saved.emplace_back(variable, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(variable);
        }
    }
    void TearDown() override {
        for (auto& [variable, value] : saved) {
            if (value)
                setenv(variable.c_str(), value->c_str(), 1);
            else
                unsetenv(variable.c_str());
        }
        // The language state is global, so it is set back to code 100 with no current language;
        // purging the string tables stops a table cached from this test's folder from reaching a
        // later test.
        PuxSetSystemLanguageCode(100);
        PuxSetCurrentLanguage(nullptr);
        PuxPurgeStringTables();
        PuxResetSearchPaths();
        PuxAutoreleasePoolDrainAll();
    }

    // Only LANG is set here, so an LC_ALL that a test has set stays in place and still takes
    // precedence.
    int32_t detect(const char* locale) {
        setenv("LANG", locale, 1);
        return PuxDetectSystemLanguage();
    }

    RecordingApp app;
    TemporaryFolder folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Wraps a C string in a new PuxString for the calls that take PuxString pointers.
PuxString* text(const char* value) {
    return PuxNew<PuxString>(value);
}

TEST_F(LanguageTest, CodesCompareBytesInOrder) {
    struct Case {
        const char* language;
        int32_t code;
    };
    // Codes 100 to 600 cover en, fr, it, de, es and ru; upper-case "EN", the unlisted "pt" and the
    // empty string all fall back to 100, so each case's canonical name equals the name for its
    // code.
    const Case cases[] = {{"en", 100}, {"fr", 200}, {"it", 300}, {"de", 400}, {"es", 500},
                          {"ru", 600}, {"EN", 100}, {"pt", 100}, {"", 100}};
    for (const Case& testCase : cases) {
        EXPECT_EQ(PuxLanguageCode(text(testCase.language)), testCase.code) << testCase.language;
        EXPECT_STREQ(PuxCanonicalLanguage(text(testCase.language))->cString(),
                     PuxLanguageForCode(testCase.code)->cString());
    }
    // A null language and the unknown code 700 also land on the English default.
    EXPECT_EQ(PuxLanguageCode(nullptr), 100);
    EXPECT_STREQ(PuxLanguageForCode(700)->cString(), "en");
    // This compares pointers: the canonical name is the very object that the code table returns.
    EXPECT_EQ(PuxCanonicalLanguage(text("fr")), PuxLanguageForCode(200)) << "the shared string";
    EXPECT_TRUE(PuxIsDefaultLanguage());
    // The current language is kept as given, not mapped through the code table, so "pt" stays "pt"
    // although its code is 100.
    PuxSetCurrentLanguage(text("pt"));
    EXPECT_STREQ(PuxCurrentLanguage()->cString(), "pt") << "any code may be current";
    EXPECT_FALSE(PuxIsDefaultLanguage());
}

TEST_F(LanguageTest, SystemLanguageComesFromTheLocale) {
    // With every locale variable unset, the system language is English.
    EXPECT_STREQ(PuxSystemLanguage()->cString(), "en");
    EXPECT_EQ(detect("fr_FR.UTF-8"), 200);
    EXPECT_STREQ(PuxSystemLanguage()->cString(), "fr");
    // Only the part before the underscore decides: "de_AT@euro" gives 400, while "pt_BR" and "C"
    // give the default 100.
    EXPECT_EQ(detect("de_AT@euro"), 400);
    EXPECT_EQ(detect("pt_BR.UTF-8"), 100);
    EXPECT_EQ(detect("C"), 100);
    setenv("LC_ALL", "es_ES.UTF-8", 1);
    EXPECT_EQ(detect("it_IT"), 500) << "LC_ALL wins over LANG";
    EXPECT_EQ(PuxSystemLanguageCode(), 500);
}

TEST_F(LanguageTest, ErrorMessagesFollowTheSystemLanguage) {
    const char* english =
        "You can continue without signing into a profile, but your progress and preferences "
        "won't be saved.  Would you like to continue?";
    // The English text for -1001 is a format string, returned with its %s unfilled.
    EXPECT_STREQ(PuxErrorMessageForCode(-1003), english);
    EXPECT_STREQ(PuxErrorMessageForCode(-1001), "Can't load puxpack %s.");

    detect("fr_FR.UTF-8");
    EXPECT_STREQ(PuxErrorMessageForCode(-1003),
                 "Vous pouvez poursuivre sans vous connecter à un profil, mais votre progression et vos "
                 "préférences ne seront pas sauvegardées.  Voulez-vous continuer ?");
    EXPECT_STREQ(PuxErrorMessageForCode(-1007), "Appuyez\npour commencer");
    // Codes without a message, such as -1011 or 0, give a "not found" text that names the code, in
    // English even while French is selected.
    EXPECT_STREQ(PuxErrorMessageForCode(-1011), "Error -1011 not found.");
    EXPECT_STREQ(PuxErrorMessageForCode(0), "Error 0 not found.");

    detect("de_DE");
    EXPECT_STREQ(PuxErrorMessageForCode(-1010), "Kein User angemeldet.");
    detect("es_ES");
    EXPECT_STREQ(PuxErrorMessageForCode(-1003),
                 "Puedes continuar sin conectarte a tu perfil, pero no se guardarán tu progreso ni las "
                 "preferencias. ¿Quieres continuar?");
    detect("it_IT");
    EXPECT_STREQ(PuxErrorMessageForCode(-1009), "Attendere.");

    // Russian is checked against English: the texts for -1000 down to -1010 are collected under
    // code 100, then each must match under code 600; the index -1000 - code maps -1000 to 0 and
    // -1010 to 10.
    PuxSetSystemLanguageCode(100);
    std::vector<std::string> englishTexts;
    for (int32_t code = -1000; code >= -1010; --code)
        englishTexts.emplace_back(PuxErrorMessageForCode(code));
    detect("ru_RU.UTF-8");
    EXPECT_EQ(PuxSystemLanguageCode(), 600);
    for (int32_t code = -1000; code >= -1010; --code)
        EXPECT_EQ(PuxErrorMessageForCode(code), englishTexts[size_t(-1000 - code)]) << code;
}

TEST_F(LanguageTest, StringTablesAreLoadedOnceAndLookedUpByKey) {
    // A nullptr table name reads from Strings.strings; a missing key comes back wrapped in "!!"
    // unless the flag is true, in which case the given fallback text is returned.
    folder.write("ui.strings", "{ title = \"Gloamrun\"; }");
    folder.write("Strings.strings", "{ ok = \"OK\"; }");
    EXPECT_STREQ(PuxLocalizedString(text("ui"), text("title"), nullptr, false)->cString(), "Gloamrun");
    EXPECT_STREQ(PuxLocalizedString(text("ui"), text("absent"), nullptr, false)->cString(), "!!absent!!");
    EXPECT_STREQ(PuxLocalizedString(text("ui"), text("absent"), text("fallback"), true)->cString(),
                 "fallback");
    EXPECT_STREQ(PuxLocalizedString(nullptr, text("ok"), nullptr, false)->cString(), "OK");
    EXPECT_STREQ(PuxLocalizedString(text("nothere"), text("ok"), nullptr, false)->cString(), "!!ok!!");

    // The file is rewritten, but the first load stays cached until PuxPurgeStringTables; only
    // after the purge is the new title read.
    folder.write("ui.strings", "{ title = \"changed\"; }");
    EXPECT_STREQ(PuxLocalizedString(text("ui"), text("title"), nullptr, false)->cString(), "Gloamrun")
        << "cached";
    EXPECT_NE(PuxCachedStringTable(text("ui")), nullptr);
    PuxPurgeStringTables();
    EXPECT_EQ(PuxCachedStringTable(text("ui")), nullptr);
    EXPECT_STREQ(PuxLocalizedString(text("ui"), text("title"), nullptr, false)->cString(), "changed");

    // The table is looked up by its file name with extension; the C-string form returns the same
    // table object, and null for a null name.
    ASSERT_NE(PuxStringTableForName(text("ui.strings")), nullptr);
    EXPECT_EQ(PuxStringTableNamed("ui.strings"), PuxStringTableForName(text("ui.strings")));
    EXPECT_EQ(PuxStringTableNamed(nullptr), nullptr);
}

} // namespace
