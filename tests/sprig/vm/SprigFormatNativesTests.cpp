// The format engine through the "format" and "logf" natives run from Sprig source: conversions,
// widths, positional values, value texts, the error texts, and logging to categories.
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/vm/SprigFormat.h"

#include "engine/foundation/PuxLog.h"

namespace {

// An argument list spliced into a format call as Sprig source, and the text expected: the printed
// result between brackets for format, or the single error message for failure.
struct Case {
    const char* arguments;
    std::string text;
};

} // namespace

// Runs one-line scripts that call the format native and hands back what they printed or the one
// error they raised; failure also keeps the VM's last error code for the test to check.
class FormatNativesTest : public SprigScriptTest {
protected:
    // What format gives for the arguments, printed between brackets.
    std::string format(const std::string& arguments) {
        // Clearing first keeps text printed by earlier runs in the same test out of this result.
        printed().clear();
        // print joins its values with no separator, so the brackets frame the formatted text and
        // make an empty result show as "[]".
        run("print(\"[\", format(" + arguments + "), \"]\")\n");
        std::string text = printed();
        // print ends its output with a newline, which is dropped so cases compare against the
        // bracketed text alone: "[3 items]" followed by a newline becomes "[3 items]".
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // The one error message the arguments give, and the code in errorCode.
    std::string failure(const std::string& arguments) {
        // Cleared so the count below covers this run only.
        errors().clear();
        run("print(format(" + arguments + "))\n");
        // Read right after the run so errorCode belongs to this call and can be checked after
        // failure returns.
        errorCode = vm->lastErrorCode;
        // Any count other than one gives a text such as "(0 errors)" or "(2 errors)", so a
        // mismatch shows how many errors came instead of a message.
        return errors().size() == 1 ? errors()[0] : "(" + std::to_string(errors().size()) + " errors)";
    }

    // The last error code seen by failure; it stays 0 until failure is first called in a test.
    int32_t errorCode = 0;
};

TEST_F(FormatNativesTest, Conversions) {
    // Among the cases, %d cuts a float toward zero (3.9 gives 3, -3.9 gives -3) and null reads as
    // 0. %t shows seconds as minutes and seconds (125 gives 02:05, 59.9 gives 00:59). A format
    // that is not a string gives empty text. %@ prints any value, and the widths in "%5@" and
    // "%-9.3t" leave the output unpadded.
    const Case cases[] = {
        {"\"%d items\", 3", "[3 items]"},
        {"\"%d items\", 3.9", "[3 items]"},
        {"\"%d items\", -3.9", "[-3 items]"},
        {"\"%i|%d\", null, 7", "[0|7]"},
        {"\"%x %X %o %u\", 255, 255, 8, 5", "[ff FF 10 5]"},
        {"\"%c%c\", 72, 105", "[Hi]"},
        {"\"%5.1f\", 2", "[  2.0]"},
        {"\"%e|%g|%G\", 1.5, 0.25, 100000000", "[1.500000e+00|0.25|1E+08]"},
        {"\"%f\", null", "[0.000000]"},
        {"\"%-6s|\", [1]", "[(array)|]"},
        {"\"%s\", point(1, 2.5)", "[1,2.5]"},
        {"\"%s %s %s %s\", null, 4, 1.5, \"t\"", "[(null) 4 1.5 t]"},
        {"\"%s\", {}", "[(table)]"},
        {"\"%.2s|%5s\", \"abcdef\", \"ab\"", "[ab|   ab]"},
        {"\"%05d|%-4d|%+d|% d|%#x\", 42, 7, 3, 3, 255", "[00042|7   |+3| 3|0xff]"},
        {"\"%99d\", 1", "[" + std::string(98, ' ') + "1]"},
        {"\"%.99f\", 1", "[1." + std::string(99, '0') + "]"},
        {"\"%t\", 125", "[02:05]"},
        {"\"%t\", 59.9", "[00:59]"},
        {"\"%-9.3t|\", 3600", "[60:00|]"},
        {"\"100%% of %d\", 3", "[100% of 3]"},
        {"\"plain\"", "[plain]"},
        {"\"\"", "[]"},
        {"5", "[]"},
        {"\"%5@|%@\", \"a\", 2", "[a|2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(format(c.arguments), c.text);
        // The streamed message is built only when the expectation fails, so front() is read only
        // when an error exists.
        EXPECT_TRUE(errors().empty()) << errors().front();
        // format does not clear errors itself, so each case clears them for the next.
        errors().clear();
    }
}

TEST_F(FormatNativesTest, PositionalValues) {
    // %@ followed by a digit from 1 to the number of values picks that value and can repeat it. A
    // plain conversion after it takes the value following the one picked: "%@2 %s" with a, b, c
    // gives "b c". A digit past the count, or 0, is not a position, so "%@9" with a, b prints a
    // and then a literal 9.
    const Case cases[] = {
        {"\"%@2 %@1\", \"a\", \"b\"", "[b a]"},
        {"\"%@2 %s\", \"a\", \"b\", \"c\"", "[b c]"},
        {"\"%@9\", \"a\", \"b\"", "[a9]"},
        {"\"%@1%@1%@1\", \"x\"", "[xxx]"},
        {"\"%@3\", 1, 2, 3", "[3]"},
        {"\"%@3\", 1, 2", "[13]"},
        {"\"%@0\", 1", "[10]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(format(c.arguments), c.text);
        EXPECT_TRUE(errors().empty()) << errors().front();
        errors().clear();
    }
}

TEST_F(FormatNativesTest, TablesPrintThroughTostring) {
    printed().clear();
    run("local parent = { function _tostring() { return \"I am \" + this.name } }\n"
        "local t = { name = \"t\" }\n"
        "setdelegate(t, parent)\n"
        "print(format(\"<%s> <%@>\", t, { function _tostring() { return \"inline\" } }))\n");
    EXPECT_EQ(printed(), "<I am t> <inline>\n");
    EXPECT_TRUE(errors().empty());
    // A _tostring returning a number fails the call with the string-expected text.
    EXPECT_EQ(failure("\"%s\", { function _tostring() { return 5 } }"),
              "string expected for the specified format");
    // A _tostring entry that is not a function is passed over, and the table prints as (table)
    // with no error.
    EXPECT_EQ(format("\"%s\", { _tostring = 5 }"), "[(table)]");
}

TEST_F(FormatNativesTest, ValueErrorsFailTheCallWithTheirTexts) {
    // A value of the wrong kind, a missing value, or an unknown or unsupported conversion each
    // fails the whole call with one error. The last case shows that the string "%n" counts only as
    // a value of the wrong kind for %d and is not read as a format.
    const Case cases[] = {
        {"\"%d items\", \"x\"", "integer expected for the specified format"},
        {"\"%x\", point(1, 2)", "integer expected for the specified format"},
        {"\"%f\", [1]", "float expected for the specified format"},
        {"\"%t\", \"1\"", "float expected for the %t format"},
        {"\"%@\", @(x) { return x }", "string expected for the specified format"},
        {"\"%d %d\", 1", "not enough paramters for the given format string"},
        {"\"%s\"", "not enough paramters for the given format string"},
        {"\"%ld\", 1", "invalid format"},
        {"\"%n\", 1", "invalid format"},
        {"\"%p\", 1", "invalid format"},
        {"\"%*d\", 1, 2", "invalid format"},
        {"\"%y then %d\", 1, 2", "invalid format"},
        {"\"ends in %\", 1", "invalid format"},
        {"\"ends in %-0\", 1", "invalid format"},
        {"\"%d%d\", 1, \"%n\"", "integer expected for the specified format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure(c.arguments), c.text);
        // Every such failure leaves ErrorGeneral as the VM's last error code.
        EXPECT_EQ(errorCode, Sprig::ErrorGeneral);
    }
}

// A value's text is never read as a format, and an error text is reported as it stands.
TEST_F(FormatNativesTest, ValueTextsAreNeverFormats) {
    // The values' % signs are copied as text, so "%d%n%s" and "%x" come out unchanged.
    EXPECT_EQ(format("\"%s|%@\", \"%d%n%s\", \"%x\""), "[%d%n%s|%x]");
}

TEST_F(FormatNativesTest, SyntaxErrorsAreReportedByTheEngineAndGiveNull) {
    // Width 123 and precision 234 each have three digits, which is too many. The last two cases
    // run the flags and sizes past the allowed length.
    const Case cases[] = {
        {"\"%123d\", 1", "width format too long"},
        {"\"%1.234f\", 1", "precision format too long"},
        {"\"%---------------------d\", 1", "format too long"},
        {"\"%-+ #0-+ #0-+ #0-+ #0-+ 12.34f\", 1", "format too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure(c.arguments), c.text);
        EXPECT_EQ(errorCode, Sprig::ErrorGeneral);
    }
    // Twenty characters before the conversion character are allowed.
    EXPECT_EQ(format("\"%-+ #0-+ #0-+ #0-12.3f\", 1"), "[+1.000      ]");
}

TEST_F(FormatNativesTest, EngineWithoutThreadOrFormat) {
    // Starts non-empty so the checks show that formatArgs replaces the text rather than appending
    // to it.
    std::string text = "old";
    // Zeroed buffer of FormatErrorSize chars that formatArgs fills with its message on failure.
    char error[Sprig::FormatErrorSize] = {};
    // With no thread and no format, the call succeeds and leaves the text empty.
    EXPECT_TRUE(Sprig::formatArgs(nullptr, 1, nullptr, text, error));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(Sprig::formatArgs(nullptr, 1, "100%%", text, error));
    EXPECT_EQ(text, "100%");
    // With no thread, %d fails and the error buffer gets the not-enough text.
    EXPECT_FALSE(Sprig::formatArgs(nullptr, 3, "%d", text, error));
    EXPECT_STREQ(error, "not enough paramters for the given format string");
}

namespace {

// Lines the log listener received. It is a function-local static so the captureless listener
// lambda can reach it, and each SetUp clears it.
std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

class LogfNativeTest : public FormatNativesTest {
protected:
    // Clears lines left by earlier tests, then installs a listener that keeps only Info-level
    // lines.
    void SetUp() override {
        FormatNativesTest::SetUp();
        logged().clear();
        PuxLogSetListener([](int32_t level, const char* text) {
            if (level == PuxLogLevelInfo) logged().push_back(text);
        });
    }
    void TearDown() override {
        // Removed before the base teardown so later tests do not append to logged.
        PuxLogSetListener(nullptr);
        FormatNativesTest::TearDown();
    }

    // Runs the source and returns what it printed, less the final newline.
    std::string shown(const std::string& source) {
        printed().clear();
        run(source);
        std::string text = printed();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
};

TEST_F(LogfNativeTest, ChannelsAreQueriedAndRegistered) {
    // Given a name only, logf returns whether the channel is enabled: 0 for an unknown one, which
    // it does not register.
    EXPECT_EQ(shown("print(logf(\"fmtNeverSeen\"))\n"), "0");
    EXPECT_EQ(PuxLogFindCategory("fmtNeverSeen"), nullptr);
    // A second argument that is not a format registers the channel: disabled, or enabled by "!".
    EXPECT_EQ(shown("print(logf(\"fmtQuiet\", 0), logf(\"fmtQuiet\"))\n"), "(null)0");
    ASSERT_NE(PuxLogFindCategory("fmtQuiet"), nullptr);
    // The "!" prefix is also accepted when querying: "!fmtLoud" reads the same channel as
    // "fmtLoud".
    EXPECT_EQ(shown("print(logf(\"!fmtLoud\", 0), logf(\"fmtLoud\"), logf(\"!fmtLoud\"))\n"), "(null)11");
    // Registering an existing channel changes nothing.
    run("logf(\"!fmtQuiet\", 1)\n");
    EXPECT_FALSE(PuxLogFindCategory("fmtQuiet")->enabled);
    EXPECT_TRUE(errors().empty());
    // No call in this test sends a message, so the listener got nothing.
    EXPECT_TRUE(logged().empty());
}

TEST_F(LogfNativeTest, MessagesReachEnabledChannelsOnly) {
    // Registered under "!fmtOn" with enabled true; the script names it fmtOn.
    PuxLogRegisterCategory("!fmtOn", true);
    PuxLogRegisterCategory("fmtOff", false);
    // Only fmtOn is enabled. fmtNew is unknown, so its call registers it disabled and logs
    // nothing. The "100%" value is printed as it stands.
    run("logf(\"fmtOn\", \"%d apples and %s\", 3, \"100%\")\n"
        "logf(\"fmtOff\", \"hidden %d\", 1)\n"
        "logf(\"fmtNew\", \"hidden too\")\n");
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(logged().size(), 1u);
    // Checked by search, so the logged line may carry more than the message.
    EXPECT_NE(logged()[0].find("3 apples and 100%"), std::string::npos) << logged()[0];
    ASSERT_NE(PuxLogFindCategory("fmtNew"), nullptr);
    EXPECT_FALSE(PuxLogFindCategory("fmtNew")->enabled);
}

TEST_F(LogfNativeTest, ANonStringChannelIsGeneral) {
    // The enabled flag of general is saved and restored around the run so other tests see it as
    // before.
    PuxLogCategory* general = PuxLogRegisterCategory("general", false);
    const bool wasEnabled = general->enabled;
    general->enabled = true;
    // A channel given as the number 5 logs to general.
    run("logf(5, \"to general %@\", 1)\n");
    general->enabled = wasEnabled;
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged()[0].find("to general 1"), std::string::npos);
}

TEST_F(LogfNativeTest, FormatErrorsFailTheCallAndLogNothing) {
    PuxLogRegisterCategory("!fmtErrors", true);
    // The failing logf stops the script, so "after" is never printed.
    EXPECT_EQ(shown("logf(\"fmtErrors\", \"%d\", \"x\")\nprint(\"after\")\n"), "");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "integer expected for the specified format");
    EXPECT_EQ(vm->lastErrorCode, Sprig::ErrorGeneral);
    errors().clear();
    // A format syntax error fails the call the same way, and nothing reaches the log.
    run("logf(\"fmtErrors\", \"%123d\", 1)\n");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "width format too long");
    EXPECT_TRUE(logged().empty());
}
