// The log's paths (error, warning, fatal and the plain outputs), the listener and its thread
// rule, the alert lock on every exit, the log file in a temporary save folder, and categories
// with their preference text.
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Patterns of whole outputs: '#' stands for any digit, every other byte for itself.
const char* const TimeStamp = "[##:##:##] ";
// Log file lines carry this longer stamp, while debug output lines carry TimeStamp; dated and
// stamped below build whole expected lines from them.
const char* const DateStamp = "[##/##/## ##:##:##] ";

// The log file's path is built once per process, so every test shares one save folder.
class SaveFolder : public ::testing::Environment {
public:
    // The folder object is made on the first call and kept, so every test and the log path share
    // one folder until the environment's TearDown runs.
    static const std::string& path() {
        if (folder == nullptr) folder = new TemporaryFolder;
        return folder->path;
    }
    // gtest calls a global environment's TearDown after the tests of a run. Resetting the pointer
    // lets a later path() call make a new folder instead of using a deleted one.
    void TearDown() override {
        delete folder;
        folder = nullptr;
    }

private:
    // Owned by this class: made in path() and deleted in TearDown.
    static inline TemporaryFolder* folder = nullptr;
};
// gtest takes ownership of the environment. The variable is never read; it exists so that
// registration happens during static initialisation, before any test runs.
[[maybe_unused]] ::testing::Environment* const saveFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new SaveFolder);

// Binary mode keeps the "\r\n" line ends exactly as written. A file that does not exist yet reads
// as an empty string, so SetUp records a start of 0.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Global because a listener is a plain function with no context argument. SetUp clears it before
// each test.
std::vector<std::pair<int32_t, std::string>> heard;

void recordingListener(int32_t level, const char* text) {
    // The text is copied into a std::string, so the recorded entry does not depend on the logger's
    // buffer after the call.
    heard.emplace_back(level, text);
}

// Logs from inside the listener: the nested message finds the listener lock held.
void nestingListener(int32_t level, const char* text) {
    heard.emplace_back(level, text);
    // The test below expects this nested line on the debug output alone, so heard ends up holding
    // only the outer message.
    PuxLogInfo("nested %d", 2);
}

class LogTest : public ::testing::Test {
protected:
    // The steps run in this order: start the foundation, set the save folder, then switch file
    // logging on. The version set here is what adds " [1.0.57]" to error texts.
    void SetUp() override {
        PuxFoundationStart();
        // The folder path is the same for every test, so all tests append to one Log.txt.
        PuxSetSaveFolder(PuxNew<PuxString>(SaveFolder::path().c_str()));
        PuxLogSetFileLogging(true);
        PuxSetVersion(1, 0, 57);
        PuxLogSetListener(nullptr);
        heard.clear();
        // The log file outlives each test, so its current size is recorded here; logged() then
        // shows only what this test adds.
        logStart = readFile(logPath()).size();
    }
    // Listener and file logging are switched off so that tests outside this fixture, such as
    // LogTimestamp, start from quiet state. Draining then collects the objects made with PuxNew
    // during the test.
    void TearDown() override {
        PuxLogSetListener(nullptr);
        PuxLogSetFileLogging(false);
        PuxAutoreleasePoolDrainAll();
    }

    static std::string logPath() { return SaveFolder::path() + "/Log.txt"; }
    // What the log file gained since the test began.
    std::string logged() const { return readFile(logPath()).substr(logStart); }

    // The tests read this object's records (errors, warnings, fatals, fatalHooks, fullscreenCalls)
    // to see which application hooks each message reached.
    RecordingApp app;
    std::size_t logStart = 0;
};

// TimeStamp already ends in a space and one more is added, so a debug line reads "[##:##:##]  bad
// 1\r\n" with two spaces before the message.
std::string stamped(const std::string& message) {
    return std::string(TimeStamp) + " " + message + "\r\n";
}

// The date stamp is followed directly by the message. Every expectation of a file line has no
// version suffix.
std::string dated(const std::string& message) {
    return std::string(DateStamp) + message + "\r\n";
}

// Lengths must match exactly, and '#' accepts only '0' to '9'. For example "[09:41:07] " matches
// TimeStamp, while "[9:41:07] " fails on length. Used through EXPECT_PRED2, so a failure prints
// both strings.
bool matches(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); i++) {
        const bool same = pattern[i] == '#' ? text[i] >= '0' && text[i] <= '9' : text[i] == pattern[i];
        if (!same) return false;
    }
    return true;
}

// With no listener and the alert passing the error on, every step is taken: file line, alert hook,
// debug output and fatals. Only the debug output and fatals carry the version suffix.
TEST_F(LogTest, UnhandledErrorReachesFileDebugOutputAndFatalHook) {
    testing::internal::CaptureStderr();
    PuxLogError("disk %s failed %d", "C", 7);
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_PRED2(matches, logged(), dated("disk C failed 7"));
    EXPECT_PRED2(matches, output, stamped("disk C failed 7 [1.0.57]"));
    EXPECT_EQ(app.errors, std::vector<std::string>{"disk C failed 7"});
    EXPECT_EQ(app.fatals, std::vector<std::string>{"disk C failed 7 [1.0.57]"});
    // No listener is installed, so nothing can be heard.
    EXPECT_TRUE(heard.empty());
}

// On the main thread, a listener that takes the error prevents only the fatals step. The file
// line, the alert and the debug output still happen.
TEST_F(LogTest, ErrorTakenByListenerOnMainThreadNeverReachesFatalHook) {
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    PuxLogError("bad %d", 1);
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::string>>{{PuxLogLevelError, "bad 1"}}));
    EXPECT_PRED2(matches, output, stamped("bad 1 [1.0.57]"));
    EXPECT_PRED2(matches, logged(), dated("bad 1"));
    EXPECT_EQ(app.errors, std::vector<std::string>{"bad 1"});
    EXPECT_TRUE(app.fatals.empty());
}

// The file line is written before the alert is shown. Once the alert reports the error handled,
// neither the debug output nor the listener nor fatals is reached.
TEST_F(LogTest, ErrorHandledByAlertStopsAfterTheFileLine) {
    app.errorAnswer = PuxStatusHandled;
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    PuxLogError("shown");
    // Empty output shows that handling stops before the debug output step.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_PRED2(matches, logged(), dated("shown"));
    EXPECT_EQ(app.errors, std::vector<std::string>{"shown"});
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(app.fatals.empty());
}

// For a warning, unlike an error, a listener that takes it also removes the debug output line. No
// step of the warning path writes to the log file.
TEST_F(LogTest, WarningGoesToListenerElseDebugOutputAndNeverToFile) {
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    PuxLogWarning("low %s", "fuel");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::string>>{{PuxLogLevelWarning, "low fuel"}}));
    // The warning alert hook sees the message before the listener does.
    EXPECT_EQ(app.warnings, std::vector<std::string>{"low fuel"});

    PuxLogSetListener(nullptr);
    testing::internal::CaptureStderr();
    PuxLogWarning("still %s", "low");
    // Without a listener the warning reaches the debug output, with no version suffix.
    EXPECT_PRED2(matches, testing::internal::GetCapturedStderr(), stamped("still low"));
    EXPECT_EQ(logged(), "");
    EXPECT_TRUE(app.fatals.empty());
}

// A warning reported handled by the alert reaches neither the listener nor the debug output.
TEST_F(LogTest, WarningHandledByAlertGoesNowhereElse) {
    app.warningAnswer = PuxStatusHandled;
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    // The object form takes the text as it is, so "%" is not read as a format.
    PuxLogWarningObject(PuxNew<PuxString>("100% sure"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(app.warnings, std::vector<std::string>{"100% sure"});
    EXPECT_TRUE(heard.empty());
}

// Fatal takes every step: debug output (no version suffix), file line, listener at error level,
// one fullscreen call with false, the fatal hook, then fatals.
TEST_F(LogTest, FatalTakesEveryStepWhateverTheListenerDoes) {
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    PuxLogFatal("gone %d", 3);
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_PRED2(matches, output, stamped("gone 3"));
    EXPECT_PRED2(matches, logged(), dated("gone 3"));
    // The listener gets fatal messages at PuxLogLevelError; the log has no separate fatal level.
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::string>>{{PuxLogLevelError, "gone 3"}}));
    EXPECT_EQ(app.fullscreenCalls, std::vector<bool>{false});
    EXPECT_EQ(app.fatalHooks, std::vector<std::string>{"gone 3"});
    EXPECT_EQ(app.fatals, std::vector<std::string>{"gone 3"});
}

// Each path leaves through a different step; afterwards both alert hooks are reached again.
TEST_F(LogTest, AlertLockIsFreeAfterEveryExit) {
    // A named scenario. The name feeds SCOPED_TRACE so a failure shows which exit left the lock
    // held.
    struct Exit {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Exit> exits = {
        {"error handled by the alert",
         [this] {
             app.errorAnswer = PuxStatusHandled;
             PuxLogError("e");
         }},
        {"error taken by the listener",
         [] {
             PuxLogSetListener(recordingListener);
             PuxLogError("e");
         }},
        {"error ending in the fatal hook", [] { PuxLogError("e"); }},
        {"warning handled by the alert",
         [this] {
             app.warningAnswer = PuxStatusHandled;
             PuxLogWarning("w");
         }},
        {"warning taken by the listener",
         [] {
             PuxLogSetListener(recordingListener);
             PuxLogWarning("w");
         }},
        {"warning to the debug output", [] { PuxLogWarning("w"); }},
        {"fatal", [] { PuxLogFatal("f"); }},
    };
    // Captured once around the whole loop only to keep the noise off the console. The text is
    // discarded at the end.
    testing::internal::CaptureStderr();
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.name);
        // Each scenario starts with both alerts passing and no listener. The listener cases
        // install theirs inside run.
        app.errorAnswer = PuxStatusPassed;
        app.warningAnswer = PuxStatusPassed;
        PuxLogSetListener(nullptr);
        exit.run();
        // Records are cleared after the scenario so the checks below count only the probes.
        app.errors.clear();
        app.warnings.clear();
        app.fatalHooks.clear();
        // As the hooks test below shows, a message raised while the lock is held skips the hooks.
        // If any exit left the lock held, these vectors would stay empty. The probe error also
        // reaches fatals, which is not cleared or checked here.
        PuxLogError("probe");
        PuxLogWarning("probe");
        PuxLogFatal("probe");
        EXPECT_EQ(app.errors, std::vector<std::string>{"probe"});
        EXPECT_EQ(app.warnings, std::vector<std::string>{"probe"});
        // The error path never appends to fatalHooks, so the single entry comes from PuxLogFatal
        // alone.
        EXPECT_EQ(app.fatalHooks, std::vector<std::string>{"probe"});
    }
    testing::internal::GetCapturedStderr();
}

// An application whose hooks log: what they raise skips the hooks and takes the other steps.
class LoggingFromHooksApp : public RecordingApp {
public:
    // Records the alert first, then logs while still inside the error alert hook.
    puxstatus showErrorAlert(const char* text) override {
        puxstatus answer = RecordingApp::showErrorAlert(text);
        PuxLogError("inner error");
        PuxLogWarning("inner warning");
        return answer;
    }
    // Records the hook first, then raises a fatal from inside it.
    void fatalErrorOccurred(const char* text) override {
        RecordingApp::fatalErrorOccurred(text);
        PuxLogFatal("inner fatal");
    }
};

TEST_F(LogTest, MessagesRaisedInsideAHookSkipTheHooks) {
    LoggingFromHooksApp hooks;
    testing::internal::CaptureStderr();
    // Inside the alert, "inner error" skips the hooks and runs to fatals at once. "inner warning"
    // goes to the debug output. Only after that does "outer" take its own fatals step.
    PuxLogError("outer");
    EXPECT_EQ(hooks.errors, std::vector<std::string>{"outer"});
    EXPECT_TRUE(hooks.warnings.empty());
    // The order shows that the inner error finished before the outer one reached fatals.
    EXPECT_EQ(hooks.fatals, (std::vector<std::string>{"inner error [1.0.57]", "outer [1.0.57]"}));

    // The fatal hook runs before the fatals step. The inner fatal raised from the hook therefore
    // lands in fatals just ahead of "outer fatal".
    PuxLogFatal("outer fatal");
    EXPECT_EQ(hooks.fatalHooks, std::vector<std::string>{"outer fatal"});
    EXPECT_EQ(hooks.fatals.back(), "outer fatal");
    EXPECT_EQ(hooks.fatals[hooks.fatals.size() - 2], "inner fatal");

    // Both hooks receive messages again once the outer messages have finished.
    PuxLogError("after");
    PuxLogWarning("after");
    std::string output = testing::internal::GetCapturedStderr();
    // Two spaces and the line end show that the skipped warning was written as a normal debug
    // line.
    EXPECT_NE(output.find("  inner warning\r\n"), std::string::npos);
    EXPECT_EQ(hooks.errors, (std::vector<std::string>{"outer", "after"}));
    EXPECT_EQ(hooks.warnings, std::vector<std::string>{"after"});
}

// Messages logged on a thread other than the main one go past the listener to the debug output.
// The error still gains the version suffix and reaches fatals.
TEST_F(LogTest, WorkerThreadMessagesNeverReachTheListener) {
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    std::thread worker([] {
        PuxLogInfo("worker info");
        PuxLogWarning("worker warning");
        PuxLogError("worker error");
    });
    // Joined before reading heard and the captured output, neither of which is synchronised with
    // the worker.
    worker.join();
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(heard.empty());
    EXPECT_PRED2(matches, output,
                 stamped("worker info") + stamped("worker warning") + stamped("worker error [1.0.57]"));
    EXPECT_EQ(app.fatals, std::vector<std::string>{"worker error [1.0.57]"});
}

// The listener takes "outer 1", so it never reaches the debug output. The nested message finds the
// listener busy and falls back to the debug output.
TEST_F(LogTest, ListenerThatLogsGetsTheFallbackForItsOwnMessage) {
    PuxLogSetListener(nestingListener);
    testing::internal::CaptureStderr();
    PuxLogInfo("outer %d", 1);
    EXPECT_PRED2(matches, testing::internal::GetCapturedStderr(), stamped("nested 2"));
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::string>>{{PuxLogLevelInfo, "outer 1"}}));
}

// The plain outputs, each with and without a listener.
TEST_F(LogTest, PlainOutputsReachTheirPlaces) {
    // One kind of output, with what each destination should receive with and without a listener.
    struct Case {
        const char* name;
        void (*log)();
        bool listened;         // offered to the listener, which takes it
        std::string alone;     // debug output without a listener (a pattern)
        std::string withHeard; // debug output while the listener takes its messages
        std::string file;      // what the log file gains
    };
    // "raw" and "append to file" expect the text as written, with "%d" kept: neither one formats.
    // Raw has a leading space and no stamp or line end. Message and debug print even while a
    // listener is installed; info and info to file do not.
    const std::vector<Case> cases = {
        {"info", [] { PuxLogInfo("i%d", 1); }, true, stamped("i1"), "", ""},
        {"info to file", [] { PuxLogInfoToFile("f%d", 2); }, true, stamped("f2"), "", dated("f2")},
        {"message", [] { PuxLogMessage("m%d", 3); }, true, stamped("m3"), stamped("m3"), ""},
        {"debug", [] { PuxLogDebug("d%d", 4); }, false, stamped("d4"), stamped("d4"), ""},
        {"raw", [] { PuxLogRaw("r%d"); }, false, " r%d", " r%d", ""},
        {"append to file", [] { PuxLogAppendToFile("a%d"); }, false, "", "", "a%d\r\n"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case runs once without and once with the listener, so both columns are checked.
        for (bool withListener : {false, true}) {
            PuxLogSetListener(withListener ? recordingListener : nullptr);
            heard.clear();
            // logged() counts from the test's start, so cutting at fileBefore leaves only what
            // this single call added.
            std::size_t fileBefore = logged().size();
            testing::internal::CaptureStderr();
            entry.log();
            std::string output = testing::internal::GetCapturedStderr();
            EXPECT_PRED2(matches, output, withListener ? entry.withHeard : entry.alone);
            EXPECT_PRED2(matches, logged().substr(fileBefore), entry.file);
            // A message is heard only when a listener exists and the output is one the listener is
            // offered.
            EXPECT_EQ(heard.size(), withListener && entry.listened ? 1u : 0u);
            if (!heard.empty()) {
                // Every plain output offered to the listener arrives at info level.
                EXPECT_EQ(heard[0].first, PuxLogLevelInfo);
            }
        }
    }
    // None of the plain outputs reach the error alert or fatals.
    EXPECT_TRUE(app.errors.empty());
    EXPECT_TRUE(app.fatals.empty());
}

// Switched off, debug messages vanish while every other output keeps its place.
TEST_F(LogTest, DebugMessagesOnlyWhileSwitchedOn) {
    testing::internal::CaptureStderr();
    // Only PuxLogDebug is silenced; PuxLogMessage below still prints.
    PuxLogSetDebugEnabled(false);
    PuxLogDebug("hidden %d", 1);
    PuxLogMessage("shown %d", 2);
    // Switched back on before the end, because later tests expect debug lines to print.
    PuxLogSetDebugEnabled(true);
    PuxLogDebug("shown %d", 3);
    EXPECT_PRED2(matches, testing::internal::GetCapturedStderr(), stamped("shown 2") + stamped("shown 3"));
}

// A null format or text ends each call before any output, listener or hook.
TEST_F(LogTest, NullFormatsAndTextsDoNothing) {
    PuxLogSetListener(recordingListener);
    // The "!" prefix registers the category enabled, so the null-format category call below would
    // print if the null check did not stop it.
    PuxLogRegisterCategory("!nullformat", false);
    testing::internal::CaptureStderr();
    PuxLogError(nullptr);
    PuxLogFatal(nullptr);
    PuxLogWarning(nullptr);
    PuxLogWarningObject(nullptr);
    PuxLogInfo(nullptr);
    PuxLogInfoToFile(nullptr);
    PuxLogMessage(nullptr);
    PuxLogDebug(nullptr);
    PuxLogRaw(nullptr);
    PuxLogAppendToFile(nullptr);
    PuxLogCategoryMessage(nullptr, "x");
    PuxLogCategoryMessage("nullformat", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(logged(), "");
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(app.errors.empty() && app.warnings.empty() && app.fatals.empty() && app.fatalHooks.empty());
    EXPECT_TRUE(app.fullscreenCalls.empty());
}

TEST_F(LogTest, LogFileNeedsASaveFolderAndFileLogging) {
    testing::internal::CaptureStderr();
    // With file logging off, the error below writes no file line.
    PuxLogSetFileLogging(false);
    EXPECT_FALSE(PuxLogFileLoggingEnabled());
    PuxLogError("switched off");
    PuxLogSetFileLogging(true);
    EXPECT_TRUE(PuxLogFileLoggingEnabled());
    // With no save folder, file logging has nowhere to write, even while switched on.
    PuxSetSaveFolder(nullptr);
    PuxLogError("no folder");
    PuxLogAppendToFile("no folder");
    // The folder is restored so later tests write to the shared log file again.
    PuxSetSaveFolder(PuxNew<PuxString>(SaveFolder::path().c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged(), "");
    // Both errors still reached fatals; only the file step was skipped.
    EXPECT_EQ(app.fatals.size(), 2u);
}

// Messages longer than the buffer are cut, but the line end is kept. The debug output loses more
// of the text than the listener and the file do.
TEST_F(LogTest, LongMessagesAreCutAndKeepTheirLineEnd) {
    const std::string huge(5000, 'x');
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    PuxLogDebug("%s", huge.c_str());
    PuxLogError("%s", huge.c_str());
    std::string output = testing::internal::GetCapturedStderr();

    // The listener and the file receive the first 4095 characters of the 5000.
    const std::string kept(4095, 'x');
    // The first entry heard is the error, because debug messages are not offered to the listener.
    EXPECT_EQ(heard.at(0).second, kept);
    // The whole debug line is cut to 4095 bytes. The stamp takes 11, the extra space 1 and "\r\n"
    // 2, which leaves 4081 'x'. The error's version suffix is cut off too.
    const std::string cut(4095 - 12 - 2, 'x');
    EXPECT_PRED2(matches, output, stamped(cut) + stamped(cut));
    // The file line holds all 4095 kept characters after its date stamp.
    EXPECT_PRED2(matches, logged(), dated(kept));
}

TEST(LogTimestamp, IsTheLocalClockInBrackets) {
    EXPECT_PRED2(matches, std::string(PuxLogTimestamp()), TimeStamp);
    std::string other;
    // Copied into other while still on the worker, so the check below shows the stamp has the same
    // shape on another thread.
    std::thread([&other] { other = PuxLogTimestamp(); }).join();
    EXPECT_PRED2(matches, other, TimeStamp);
}

// Categories are process-wide and never removed, so tests that need a fresh category take a
// name no earlier test (or earlier repetition) has used.
std::string freshName(const char* stem) {
    // Static, so the count carries on through repeated runs. Successive calls give "net-1", then
    // "order-2", and so on.
    static int serial = 0;
    return std::string(stem) + "-" + std::to_string(++serial);
}

std::vector<std::string> enabledCategoryNames() {
    std::vector<std::string> names;
    // The callback is a capture-free lambda, so it converts to a plain function pointer. The
    // vector reaches it through the context pointer.
    PuxLogForEachCategory(
        [](PuxLogCategory* category, void* context) {
            if (category->enabled) static_cast<std::vector<std::string>*>(context)->push_back(category->name);
        },
        &names);
    return names;
}

TEST_F(LogTest, RegisterKeepsTheFirstFlagUnlessTheNameAsksForEnabled) {
    const std::string net = freshName("net");
    // The "!" prefix is removed from the stored name and makes the category enabled, even though
    // false was passed.
    PuxLogCategory* category = PuxLogRegisterCategory(("!" + net).c_str(), false);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->name, net);
    EXPECT_TRUE(category->enabled);
    // Registering an existing name returns the same category whatever flag is passed.
    EXPECT_EQ(PuxLogRegisterCategory(net.c_str(), true), category);
    // Lookup removes the "!" prefix in the same way.
    EXPECT_EQ(PuxLogFindCategory(("!" + net).c_str()), category);

    const std::string quiet = freshName("quiet");
    PuxLogCategory* silent = PuxLogRegisterCategory(quiet.c_str(), false);
    // An existing disabled category stays disabled whether registered again with true or with the
    // "!" prefix.
    EXPECT_EQ(PuxLogRegisterCategory(quiet.c_str(), true), silent);
    EXPECT_FALSE(silent->enabled);
    EXPECT_EQ(PuxLogRegisterCategory(("!" + quiet).c_str(), false), silent);
    EXPECT_FALSE(silent->enabled);
    // Changing only the case of the first letter, "quiet-N" to "Quiet-N", finds nothing, so names
    // are matched by case.
    EXPECT_EQ(PuxLogFindCategory(("Q" + quiet.substr(1)).c_str()), nullptr);
    EXPECT_EQ(PuxLogFindCategory(nullptr), nullptr);
    EXPECT_EQ(PuxLogRegisterCategory(nullptr, true), nullptr);
}

TEST_F(LogTest, CategoryMessagesPrintOnlyWhenEnabled) {
    const std::string name = freshName("ghost");
    // The listener is installed so that a message reaching it would show, not just a message
    // reaching the debug output.
    PuxLogSetListener(recordingListener);
    testing::internal::CaptureStderr();
    PuxLogCategoryMessage(name.c_str(), "boo %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(heard.empty());
    // The first message to an unknown name registers that name, disabled.
    PuxLogCategory* ghost = PuxLogFindCategory(name.c_str());
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->enabled);

    testing::internal::CaptureStderr();
    // Still disabled, so the second message is dropped as well.
    PuxLogCategoryMessage(name.c_str(), "boo %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(heard.empty());

    // Setting the field directly is enough to enable the category.
    ghost->enabled = true;
    PuxLogCategoryMessage(name.c_str(), "boo %d", 3);
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::string>>{{PuxLogLevelInfo, "boo 3"}}));
    PuxLogSetListener(nullptr);
    testing::internal::CaptureStderr();
    // Without a listener, an enabled category's message goes to the debug output.
    PuxLogCategoryMessage(name.c_str(), "boo %d", 4);
    EXPECT_PRED2(matches, testing::internal::GetCapturedStderr(), stamped("boo 4"));
}

TEST_F(LogTest, ForEachVisitsInRegistrationOrder) {
    const std::vector<std::string> registered = {freshName("order"), freshName("order"), freshName("order")};
    for (const std::string& name : registered)
        PuxLogRegisterCategory(name.c_str(), false);
    std::vector<std::string> names;
    PuxLogForEachCategory(
        [](PuxLogCategory* category, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(category->name);
        },
        &names);
    // Earlier tests registered categories of their own, so only the last three visited are
    // compared.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), registered);
}

// A public store that keeps texts, installed for one test.
class TextPreferences : public PuxUserPrefs {
public:
    // Installed for the object's lifetime and removed in the destructor, so the store lasts
    // exactly one test.
    TextPreferences() { PuxSetPublicPreferences(this); }
    ~TextPreferences() override { PuxSetPublicPreferences(nullptr); }
    PuxString* getString(const char* key, PuxString* defaultValue) override {
        auto found = values.find(key);
        // A missing key returns the caller's default.
        return found == values.end() ? defaultValue : PuxNew<PuxString>(found->second.c_str());
    }
    PuxString* setString(const char* key, PuxString* value) override {
        // A null value erases the key, so a stored empty text is different from no entry.
        if (value == nullptr) {
            values.erase(key);
        } else {
            values[key] = value->cString();
        }
        return value;
    }
    std::map<std::string, std::string> values;
};

TEST_F(LogTest, EnabledCategoriesRoundTripThroughThePreference) {
    TextPreferences preferences;
    // Every category left by earlier tests is switched off, so the enabled set is known.
    PuxLogForEachCategory([](PuxLogCategory* category, void*) { category->enabled = false; }, nullptr);
    // Registers "error", or finds it if it exists, then forces it on.
    PuxLogRegisterCategory("error", true)->enabled = true;

    // With no "debug/logs" entry, loading changes nothing, and "error" stays the only enabled
    // category.
    PuxLogLoadEnabledCategories();
    EXPECT_EQ(enabledCategoryNames(), std::vector<std::string>{"error"});

    // Empty items between commas are skipped. "net" and "audio" are created if needed and enabled.
    preferences.values["debug/logs"] = "net,,audio,";
    PuxLogLoadEnabledCategories();
    ASSERT_NE(PuxLogFindCategory("net"), nullptr);
    ASSERT_NE(PuxLogFindCategory("audio"), nullptr);
    EXPECT_TRUE(PuxLogFindCategory("net")->enabled);
    EXPECT_TRUE(PuxLogFindCategory("audio")->enabled);

    PuxLogSaveEnabledCategories();
    // Each saved name ends in a comma. "error" stays enabled but does not appear in the saved
    // text.
    EXPECT_EQ(preferences.values["debug/logs"], "net,audio,");

    PuxLogFindCategory("net")->enabled = false;
    PuxLogFindCategory("audio")->enabled = false;
    // Even with none to list, the key is written with empty text rather than erased.
    PuxLogSaveEnabledCategories();
    ASSERT_EQ(preferences.values.count("debug/logs"), 1u);
    EXPECT_EQ(preferences.values["debug/logs"], "");
    EXPECT_EQ(enabledCategoryNames(), std::vector<std::string>{"error"});
}

TEST_F(LogTest, LoadingEnablesKnownAndNewCategoriesAlike) {
    TextPreferences preferences;
    const std::string knownName = freshName("known");
    const std::string freshOne = freshName("fresh");
    PuxLogCategory* known = PuxLogRegisterCategory(knownName.c_str(), false);
    // A leading empty item is skipped, and the last name is read without a trailing comma.
    preferences.values["debug/logs"] = "," + knownName + "," + freshOne;
    PuxLogLoadEnabledCategories();
    EXPECT_TRUE(known->enabled);
    ASSERT_NE(PuxLogFindCategory(freshOne.c_str()), nullptr);
    EXPECT_TRUE(PuxLogFindCategory(freshOne.c_str())->enabled);
}

} // namespace
